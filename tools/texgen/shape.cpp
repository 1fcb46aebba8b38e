// A text as its glyphs, in the order a text editor shows them.  FriBidi
// gives every character its embedding level, the paragraph's direction
// coming from its first strong character; the text is cut into runs of one
// level, one script and one font, each run shaped by HarfBuzz with the
// whole text as context (so Arabic joins across a change of font), and the
// runs put in visual order by the reordering rule L2.  A cluster whose
// glyphs would not draw (the missing-glyph box, a glyph FreeType cannot
// load, no ink for a letter) sends its characters to the next font that
// has them, and the text is shaped again.
#include "font.h"

#include <fribidi.h>

#include <algorithm>
#include <cstdio>
#include <limits>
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

// Whether a character shows ink in any font that draws it.
bool shows_ink(unsigned long c)
{
    if (is_ignorable(c) || c == 0x2800) {  // U+2800: the blank Braille pattern
        return false;
    }
    hb_unicode_general_category_t const g =
        hb_unicode_general_category(hb_unicode_funcs_get_default(), static_cast<hb_codepoint_t>(c));
    return g != HB_UNICODE_GENERAL_CATEGORY_SPACE_SEPARATOR &&
           g != HB_UNICODE_GENERAL_CATEGORY_LINE_SEPARATOR &&
           g != HB_UNICODE_GENERAL_CATEGORY_PARAGRAPH_SEPARATOR &&
           g != HB_UNICODE_GENERAL_CATEGORY_CONTROL && g != HB_UNICODE_GENERAL_CATEGORY_FORMAT;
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
    std::vector<FriBidiLevel> levels;
    for (run const& r : runs) {
        levels.push_back(r.level);
    }
    int const high = levels.empty() ? 0 : *std::max_element(levels.begin(), levels.end());
    int const low = bidi_lowest_odd_level(levels);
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

// What fits in every place, in UTF-8, with no control character.
int check_text(std::vector<unsigned long>& cps, std::string const& text, char const* what)
{
    if (text.size() > text_max_bytes) {
        fprintf(stderr, "texgen: %s: text is longer than any place can hold (over %zu bytes)\n",
                what, text_max_bytes);
        return 1;
    }
    if (!decode_utf8(text, cps)) {
        fprintf(stderr, "texgen: %s: text is not UTF-8\n", what);
        return 1;
    }
    for (unsigned long const c : cps) {
        if (c < 0x20 || (c >= 0x7f && c < 0xa0) || c == 0x2028 || c == 0x2029) {
            fprintf(stderr, "texgen: %s: control character U+%04lX in text\n", what, c);
            return 1;
        }
    }
    return 0;
}

void say_no_font(unsigned long c, char const* what)
{
    std::vector<font_miss> const& misses = font_misses(c);
    if (misses.empty()) {
        fprintf(stderr, "texgen: %s: no installed font has %s\n", what, code_point_name(c).c_str());
        return;
    }
    std::string why;
    for (font_miss const& m : misses) {
        why += (why.empty() ? "" : "; ") + m.path + ": " + glyph_fault_text(m.why);
    }
    fprintf(stderr, "texgen: %s: no installed font can draw %s: %s\n", what,
            code_point_name(c).c_str(), why.c_str());
}

// A font for every character; marks and invisible characters stay with the
// character they belong to where its font has them.  0, or 1 after a
// message naming a character that no font draws.
int pick_fonts(std::vector<texgen_font*>& fonts, std::vector<unsigned long> const& cps,
               char const* what)
{
    fonts.assign(cps.size(), nullptr);
    for (size_t i = 0; i < cps.size(); ++i) {
        unsigned long const c = cps[i];
        texgen_font* prev = i > 0 ? fonts[i - 1] : nullptr;
        if (prev != nullptr && (is_mark(c) || is_ignorable(c)) && font_has(prev, c)) {
            fonts[i] = prev;
        } else if (is_ignorable(c) && !font_has(font_main(), c)) {
            fonts[i] = prev != nullptr ? prev : font_main();
        } else {
            fonts[i] = font_for(c);
        }
        if (fonts[i] == nullptr) {
            say_no_font(c, what);
            return 1;
        }
    }
    return 0;
}

// Says which fonts stand in for the chosen one, for which characters and
// why: the chosen font lacks them, or has glyphs for them that do not draw.
void say_stand_ins(std::vector<texgen_font*> const& fonts, std::vector<unsigned long> const& cps,
                   char const* what)
{
    texgen_font const* main = font_main();
    std::map<std::pair<texgen_font*, glyph_fault>, std::vector<unsigned long>> stand_ins;
    for (size_t i = 0; i < cps.size(); ++i) {
        unsigned long const c = cps[i];
        if (fonts[i] == main || font_has(main, c)) {
            continue;
        }
        auto const broken = main->broken.find(c);
        glyph_fault const why = broken != main->broken.end() ? broken->second : glyph_fine;
        std::vector<unsigned long>& list = stand_ins[{fonts[i], why}];
        if (std::find(list.begin(), list.end(), c) == list.end()) {
            list.push_back(c);
        }
    }
    for (auto const& s : stand_ins) {
        std::string more;
        if (s.second.size() > 1) {
            more = " and " + std::to_string(s.second.size() - 1) + " more characters";
        }
        std::string const first = code_point_name(s.second[0]);
        if (s.first.second == glyph_fine) {
            fprintf(stderr, "texgen: %s: %s%s not in %s: drawn with %s\n", what, first.c_str(),
                    more.c_str(), main->path.c_str(), s.first.first->path.c_str());
        } else {
            fprintf(stderr, "texgen: %s: %s%s not drawable with %s (%s): drawn with %s\n", what,
                    first.c_str(), more.c_str(), main->path.c_str(),
                    glyph_fault_text(s.first.second), s.first.first->path.c_str());
        }
    }
}

// A character of a cluster that a font cannot draw.
struct fault {
    texgen_font* font;
    size_t at;  // the cluster's first character
    size_t end;
    glyph_fault why;
};

// Shapes one run after the others, with the whole text as context; notes
// each cluster whose glyphs do not draw: the missing-glyph box, a glyph that
// does not load, or no ink where a character shows some.
void shape_run(shaped_text& out, double& pen, std::vector<fault>& faults, hb_buffer_t* buf,
               run const& r, std::vector<hb_codepoint_t> const& all)
{
    size_t const n = all.size();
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
    if (!hb_buffer_allocation_successful(buf)) {
        out_of_memory();
    }
    unsigned int count = 0;
    hb_glyph_info_t const* info = hb_buffer_get_glyph_infos(buf, &count);
    hb_glyph_position_t const* pos = hb_buffer_get_glyph_positions(buf, &count);
    double const unit = 1.0 / r.font->upem;

    // Each cluster's glyphs: loaded, and with ink where its characters show some.
    std::map<size_t, std::pair<glyph_fault, bool>> clusters;  // first character: fault, inked
    for (unsigned int g = 0; g < count; ++g) {
        bool inked = false;
        glyph_fault const why = font_glyph_check(r.font, info[g].codepoint, inked);
        auto& c = clusters[info[g].cluster];
        if (c.first == glyph_fine) {
            c.first = why;
        }
        c.second = c.second || inked;
        out.glyphs.push_back({r.font, info[g].codepoint, pen + pos[g].x_offset * unit,
                              pos[g].y_offset * unit});
        pen += pos[g].x_advance * unit;
    }
    for (auto it = clusters.begin(); it != clusters.end(); ++it) {
        auto const next = std::next(it);
        size_t const end = next == clusters.end() ? r.start + r.len : next->first;
        glyph_fault why = it->second.first;
        if (why == glyph_fine && !it->second.second &&
            std::any_of(all.begin() + static_cast<long>(it->first),
                        all.begin() + static_cast<long>(end), shows_ink)) {
            why = font_is_colour(r.font) ? glyph_colour : glyph_empty;
        }
        if (why != glyph_fine) {
            faults.push_back({r.font, it->first, end, why});
        }
    }
}

// The text's glyphs in visual order, each run in its font; faults as above.
void shape_all(shaped_text& out, std::vector<fault>& faults, std::vector<unsigned long> const& cps,
              std::vector<texgen_font*> const& fonts, std::vector<FriBidiLevel> const& levels)
{
    size_t const n = cps.size();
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
    if (!hb_buffer_allocation_successful(buf)) {
        out_of_memory();
    }
    out.glyphs.clear();
    faults.clear();
    double pen = 0;
    for (run const& r : runs) {
        shape_run(out, pen, faults, buf, r, all);
    }
    hb_buffer_destroy(buf);
}

// Each character's embedding level, the paragraph's direction from its
// first strong character.
void bidi_levels(std::vector<FriBidiLevel>& levels, std::vector<unsigned long> const& cps)
{
    size_t const n = cps.size();
    std::vector<FriBidiChar> str(cps.begin(), cps.end());
    std::vector<FriBidiCharType> types(n);
    std::vector<FriBidiBracketType> brackets(n);
    levels.assign(n, 0);
    fribidi_get_bidi_types(str.data(), static_cast<FriBidiStrIndex>(n), types.data());
    fribidi_get_bracket_types(str.data(), static_cast<FriBidiStrIndex>(n), types.data(),
                              brackets.data());
    FriBidiParType base = FRIBIDI_PAR_ON;
    if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(),
                                            static_cast<FriBidiStrIndex>(n), &base,
                                            levels.data()) == 0) {
        // FriBidi fails only when it cannot allocate.
        out_of_memory();
    }
}

}  // namespace

FriBidiLevel bidi_lowest_odd_level(std::vector<FriBidiLevel> const& levels)
{
    int low = std::numeric_limits<int>::max();
    for (FriBidiLevel const l : levels) {
        low = std::min(low, static_cast<int>(l));
    }
    if (levels.empty()) {
        low = 1;
    }
    return static_cast<FriBidiLevel>(low % 2 == 0 ? low + 1 : low);
}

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
    size_t const fits = k;
    while (k > 0 && k < cps.size() && clings(cps, k)) {
        --k;
    }
    // Marks with nothing to cling to: cut between them rather than quote nothing.
    if (k == 0) {
        k = fits;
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
    std::vector<unsigned long> cps;
    if (check_text(cps, text, what) != 0) {
        return 1;
    }
    std::vector<FriBidiLevel> levels;
    if (!cps.empty()) {
        bidi_levels(levels, cps);
    }
    // Glyphs that do not draw send their characters to the next font that
    // has them, until every cluster draws or a character has no font left.
    std::vector<texgen_font*> fonts;
    std::vector<fault> faults;
    for (;;) {
        if (pick_fonts(fonts, cps, what) != 0) {
            return 1;
        }
        if (cps.empty()) {
            return 0;
        }
        shape_all(out, faults, cps, fonts, levels);
        if (faults.empty()) {
            break;
        }
        bool moved = false;
        for (fault const& f : faults) {
            for (size_t i = f.at; i < f.end; ++i) {
                if (fonts[i] == f.font && font_has(f.font, cps[i])) {
                    font_mark_broken(f.font, cps[i], f.why);
                    moved = true;
                }
            }
        }
        if (!moved) {
            fault const& f = faults[0];
            fprintf(stderr, "texgen: %s: %s cannot draw %s: %s\n", what, f.font->path.c_str(),
                    code_point_name(cps[f.at]).c_str(), glyph_fault_text(f.why));
            out.glyphs.clear();
            return 1;
        }
    }
    say_stand_ins(fonts, cps, what);
    return 0;
}
