// A text as its glyphs, in the order a text editor shows them.  FriBidi
// gives every character its embedding level, the paragraph's direction
// coming from its first strong character; the text is cut into runs of one
// level, one script and one font, each run shaped by HarfBuzz with the
// whole text as context (so Arabic joins across a change of font), and the
// runs put in visual order by the reordering rule L2.
#include "font.h"

#include <fribidi.h>

#include <algorithm>
#include <cstdio>
#include <map>

namespace {

// Code points of UTF-8 text; false when the bytes are not well-formed
// UTF-8 (overlong forms and surrogates included).
bool decode_utf8(std::string const& s, std::vector<unsigned long>& out)
{
    out.clear();
    for (size_t i = 0; i < s.size();) {
        unsigned char const c = static_cast<unsigned char>(s[i]);
        int const n = c < 0x80 ? 0 : c >> 5 == 6 ? 1 : c >> 4 == 14 ? 2 : c >> 3 == 30 ? 3 : -1;
        if (n < 0 || i + static_cast<size_t>(n) >= s.size()) {
            return false;
        }
        unsigned long cp = n == 0 ? c : c & (0x3f >> n);
        for (int k = 1; k <= n; ++k) {
            unsigned char const d = static_cast<unsigned char>(s[i + k]);
            if (d >> 6 != 2) {
                return false;
            }
            cp = cp << 6 | (d & 0x3f);
        }
        unsigned long const least[4] = {0, 0x80, 0x800, 0x10000};
        if (cp < least[n] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) {
            return false;
        }
        out.push_back(cp);
        i += n + 1;
    }
    return true;
}

void encode_utf8(std::string& out, unsigned long cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xc0 | cp >> 6);
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xe0 | cp >> 12);
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | cp >> 18);
        out += static_cast<char>(0x80 | (cp >> 12 & 0x3f));
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    }
}

// Characters that HarfBuzz draws as nothing when no font has them (Unicode's
// Default_Ignorable_Code_Point): joiners, direction marks, variation
// selectors and the like.
bool is_ignorable(unsigned long c)
{
    return c == 0xad || c == 0x34f || c == 0x61c || (c >= 0x115f && c <= 0x1160) ||
           (c >= 0x17b4 && c <= 0x17b5) || (c >= 0x180b && c <= 0x180f) ||
           (c >= 0x200b && c <= 0x200f) || (c >= 0x202a && c <= 0x202e) ||
           (c >= 0x2060 && c <= 0x206f) || c == 0x3164 || (c >= 0xfe00 && c <= 0xfe0f) ||
           c == 0xfeff || c == 0xffa0 || (c >= 0xfff0 && c <= 0xfff8) ||
           (c >= 0x1bca0 && c <= 0x1bca3) || (c >= 0x1d173 && c <= 0x1d17a) ||
           (c >= 0xe0000 && c <= 0xe0fff);
}

bool is_mark(unsigned long c)
{
    hb_unicode_general_category_t const g =
        hb_unicode_general_category(hb_unicode_funcs_get_default(), static_cast<hb_codepoint_t>(c));
    return g == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK ||
           g == HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK ||
           g == HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK;
}

// Whether a cut before character k would part it from what comes before.
bool clings(std::vector<unsigned long> const& cps, size_t k)
{
    return is_mark(cps[k]) || cps[k] == 0x200d || cps[k - 1] == 0x200d ||
           (cps[k] >= 0xfe00 && cps[k] <= 0xfe0f);
}

struct run {
    size_t start, len;
    texgen_font* font;
    FriBidiLevel level;
    hb_script_t script;
};

// The script of each character; common and inherited characters take the
// script of the run they stand in.
std::vector<hb_script_t> scripts_of(std::vector<unsigned long> const& cps)
{
    hb_unicode_funcs_t* uf = hb_unicode_funcs_get_default();
    std::vector<hb_script_t> s(cps.size(), HB_SCRIPT_COMMON);
    hb_script_t last = HB_SCRIPT_INVALID;
    for (size_t i = 0; i < cps.size(); ++i) {
        hb_script_t const own = hb_unicode_script(uf, static_cast<hb_codepoint_t>(cps[i]));
        bool const real = own != HB_SCRIPT_COMMON && own != HB_SCRIPT_INHERITED &&
                          own != HB_SCRIPT_UNKNOWN;
        if (real) {
            if (last == HB_SCRIPT_INVALID) {
                std::fill(s.begin(), s.begin() + i, own);  // the leading common ones
            }
            last = own;
        }
        s[i] = real ? own : last == HB_SCRIPT_INVALID ? HB_SCRIPT_COMMON : last;
    }
    return s;
}

// Rule L2: from the highest level down to the lowest odd one, reverse every
// stretch of runs at that level or higher.
void reorder(std::vector<run>& runs)
{
    FriBidiLevel high = 0, low = 255;
    for (run const& r : runs) {
        high = std::max(high, r.level);
        low = std::min(low, r.level);
    }
    if (low % 2 == 0) {
        ++low;
    }
    for (int level = high; level >= low; --level) {
        for (size_t i = 0; i < runs.size();) {
            if (runs[i].level < level) {
                ++i;
                continue;
            }
            size_t j = i;
            while (j < runs.size() && runs[j].level >= level) {
                ++j;
            }
            std::reverse(runs.begin() + static_cast<long>(i), runs.begin() + static_cast<long>(j));
            i = j;
        }
    }
}

std::string code_point_name(unsigned long cp)
{
    char buf[16];
    snprintf(buf, sizeof buf, "U+%04lX", cp);
    std::string s = buf;
    s += " (";
    encode_utf8(s, cp);
    s += ")";
    return s;
}

}  // namespace

std::string text_quote(std::string const& text, size_t max)
{
    if (text.size() <= max) {
        return text;
    }
    std::vector<unsigned long> cps;
    if (!decode_utf8(text, cps)) {
        return text.substr(0, max > 3 ? max - 3 : 0) + "...";  // quoted only after a check
    }
    size_t k = 0, bytes = 0;
    for (; k < cps.size(); ++k) {
        std::string one;
        encode_utf8(one, cps[k]);
        if (bytes + one.size() + 3 > max) {
            break;
        }
        bytes += one.size();
    }
    while (k > 0 && k < cps.size() && clings(cps, k)) {
        --k;
    }
    std::string out;
    for (size_t i = 0; i < k; ++i) {
        encode_utf8(out, cps[i]);
    }
    return out + "...";
}

int text_shape(shaped_text& out, std::string const& text, char const* what)
{
    out.glyphs.clear();
    if (text.size() > text_max_bytes) {
        fprintf(stderr, "texgen: %s: text is longer than any place can hold (over %zu bytes)\n",
                what, text_max_bytes);
        return 1;
    }
    std::vector<unsigned long> cps;
    if (!decode_utf8(text, cps)) {
        fprintf(stderr, "texgen: %s: text is not UTF-8\n", what);
        return 1;
    }
    size_t const n = cps.size();

    // A font for every character; marks and invisible characters stay with
    // the character they belong to where its font has them.
    std::vector<texgen_font*> fonts(n, nullptr);
    std::map<texgen_font*, std::vector<unsigned long>> stand_ins;
    for (size_t i = 0; i < n; ++i) {
        unsigned long const c = cps[i];
        if (c < 0x20 || (c >= 0x7f && c < 0xa0) || c == 0x2028 || c == 0x2029) {
            fprintf(stderr, "texgen: %s: control character U+%04lX in text\n", what, c);
            return 1;
        }
        texgen_font* prev = i > 0 ? fonts[i - 1] : nullptr;
        if (prev != nullptr && (is_mark(c) || is_ignorable(c)) && font_has(prev, c)) {
            fonts[i] = prev;
        } else if (is_ignorable(c) && !font_has(font_main(), c)) {
            fonts[i] = prev != nullptr ? prev : font_main();
        } else {
            fonts[i] = font_for(c);
        }
        if (fonts[i] == nullptr) {
            fprintf(stderr, "texgen: %s: no installed font has %s\n", what,
                    code_point_name(c).c_str());
            return 1;
        }
        if (fonts[i] != font_main() && !font_has(font_main(), c)) {
            std::vector<unsigned long>& list = stand_ins[fonts[i]];
            if (std::find(list.begin(), list.end(), c) == list.end()) {
                list.push_back(c);
            }
        }
    }
    for (auto const& s : stand_ins) {
        std::string more;
        if (s.second.size() > 1) {
            more = " and " + std::to_string(s.second.size() - 1) + " more characters";
        }
        fprintf(stderr, "texgen: %s: %s%s not in %s: drawn with %s\n", what,
                code_point_name(s.second[0]).c_str(), more.c_str(), font_main()->path.c_str(),
                s.first->path.c_str());
    }
    if (n == 0) {
        return 0;
    }

    std::vector<FriBidiChar> str(cps.begin(), cps.end());
    std::vector<FriBidiCharType> types(n);
    std::vector<FriBidiBracketType> brackets(n);
    std::vector<FriBidiLevel> levels(n);
    fribidi_get_bidi_types(str.data(), static_cast<FriBidiStrIndex>(n), types.data());
    fribidi_get_bracket_types(str.data(), static_cast<FriBidiStrIndex>(n), types.data(),
                              brackets.data());
    FriBidiParType base = FRIBIDI_PAR_ON;
    if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(),
                                            static_cast<FriBidiStrIndex>(n), &base,
                                            levels.data()) == 0) {
        fprintf(stderr, "texgen: %s: cannot order the text\n", what);
        return 1;
    }

    std::vector<hb_script_t> const scripts = scripts_of(cps);
    std::vector<run> runs;
    for (size_t i = 0; i < n; ++i) {
        if (!runs.empty() && runs.back().font == fonts[i] && runs.back().level == levels[i] &&
            runs.back().script == scripts[i]) {
            ++runs.back().len;
        } else {
            runs.push_back({i, 1, fonts[i], levels[i], scripts[i]});
        }
    }
    reorder(runs);

    std::vector<hb_codepoint_t> const all(cps.begin(), cps.end());
    hb_buffer_t* buf = hb_buffer_create();
    double pen = 0;
    for (run const& r : runs) {
        hb_buffer_clear_contents(buf);
        hb_buffer_add_codepoints(buf, all.data(), static_cast<int>(n),
                                 static_cast<unsigned int>(r.start), static_cast<int>(r.len));
        hb_buffer_set_direction(buf, r.level % 2 ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
        if (r.script != HB_SCRIPT_COMMON) {
            hb_buffer_set_script(buf, r.script);
        }
        hb_buffer_set_language(buf, hb_language_get_default());
        hb_buffer_guess_segment_properties(buf);
        unsigned int flags = HB_BUFFER_FLAG_DEFAULT;
        if (r.start == 0) {
            flags |= HB_BUFFER_FLAG_BOT;
        }
        if (r.start + r.len == n) {
            flags |= HB_BUFFER_FLAG_EOT;
        }
        hb_buffer_set_flags(buf, static_cast<hb_buffer_flags_t>(flags));
        hb_shape(r.font->hb, buf, nullptr, 0);
        unsigned int count = 0;
        hb_glyph_info_t const* info = hb_buffer_get_glyph_infos(buf, &count);
        hb_glyph_position_t const* pos = hb_buffer_get_glyph_positions(buf, &count);
        double const unit = 1.0 / r.font->upem;
        for (unsigned int g = 0; g < count; ++g) {
            out.glyphs.push_back({r.font, info[g].codepoint, pen + pos[g].x_offset * unit,
                                  pos[g].y_offset * unit});
            pen += pos[g].x_advance * unit;
        }
    }
    hb_buffer_destroy(buf);
    return 0;
}
