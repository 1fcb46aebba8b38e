// Text through FreeType: unhinted outlines, so that the ink scales linearly
// with the size and a text can be sized to fill a box exactly; pen positions
// keep their fractions, so spacing stays even at every size.
#include "texgen.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_BBOX_H
#include FT_OUTLINE_H

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

FT_Library my_library = nullptr;
FT_Face my_face = nullptr;

FT_Int32 const load_flags = FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;

// Code points of UTF-8 text; false when the bytes are not UTF-8.
bool decode_utf8(std::string const& s, std::vector<unsigned long>& out)
{
    out.clear();
    for (size_t i = 0; i < s.size();) {
        unsigned char const c = static_cast<unsigned char>(s[i]);
        int n = c < 0x80 ? 0 : c >> 5 == 6 ? 1 : c >> 4 == 14 ? 2 : c >> 3 == 30 ? 3 : -1;
        if (n < 0 || i + n >= s.size()) {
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
        out.push_back(cp);
        i += n + 1;
    }
    return true;
}

struct placed_glyph {
    FT_UInt index;
    double pen;  // pixels from the text's origin
};

// Glyphs and pen positions of the text at the current size.
void lay_out(std::string const& text, double size, std::vector<placed_glyph>& out)
{
    std::vector<unsigned long> cps;
    decode_utf8(text, cps);
    double const unit = size / my_face->units_per_EM;
    out.clear();
    double pen = 0;
    FT_UInt prev = 0;
    for (unsigned long cp : cps) {
        FT_UInt const gi = FT_Get_Char_Index(my_face, cp);
        if (prev != 0 && FT_HAS_KERNING(my_face)) {
            FT_Vector k;
            if (FT_Get_Kerning(my_face, prev, gi, FT_KERNING_UNSCALED, &k) == 0) {
                pen += k.x * unit;
            }
        }
        out.push_back({gi, pen});
        FT_Fixed adv = 0;
        FT_Get_Advance(my_face, gi, FT_LOAD_NO_SCALE, &adv);
        pen += adv * unit;
        prev = gi;
    }
}

void set_size(double size)
{
    FT_Set_Char_Size(my_face, 0, static_cast<FT_F26Dot6>(std::lround(size * 64)), 72, 72);
}

FT_Pos to_26_6(double v)
{
    return static_cast<FT_Pos>(std::lround(v * 64));
}

// Ink bounds in pixels, y up from the baseline; false when nothing is inked.
bool ink_box(std::string const& text, double size, double (&box)[4])
{
    set_size(size);
    std::vector<placed_glyph> glyphs;
    lay_out(text, size, glyphs);
    bool any = false;
    for (placed_glyph const& g : glyphs) {
        if (FT_Load_Glyph(my_face, g.index, load_flags) != 0) {
            continue;
        }
        FT_Outline& outline = my_face->glyph->outline;
        if (outline.n_points == 0) {
            continue;  // a space
        }
        FT_Outline_Translate(&outline, to_26_6(g.pen), 0);
        FT_BBox b;
        FT_Outline_Get_BBox(&outline, &b);
        double const x0 = b.xMin / 64.0, y0 = b.yMin / 64.0;
        double const x1 = b.xMax / 64.0, y1 = b.yMax / 64.0;
        if (!any) {
            box[0] = x0, box[1] = y0, box[2] = x1, box[3] = y1;
            any = true;
        } else {
            box[0] = std::fmin(box[0], x0), box[1] = std::fmin(box[1], y0);
            box[2] = std::fmax(box[2], x1), box[3] = std::fmax(box[3], y1);
        }
    }
    return any;
}

}  // namespace

int text_open_font(char const* path)
{
    if (FT_Init_FreeType(&my_library) != 0) {
        fprintf(stderr, "texgen: cannot start FreeType\n");
        return 1;
    }
    FILE* fp = fopen(path, "rb");  // for a plain message when it is missing
    if (fp == nullptr) {
        fprintf(stderr, "texgen: %s: cannot open font file: %s\n", path, strerror(errno));
        text_close_font();
        return 1;
    }
    fclose(fp);
    if (FT_New_Face(my_library, path, 0, &my_face) != 0 || !FT_IS_SCALABLE(my_face)) {
        fprintf(stderr, "texgen: %s: not a scalable font\n", path);
        text_close_font();
        return 1;
    }
    return 0;
}

void text_close_font()
{
    if (my_face != nullptr) {
        FT_Done_Face(my_face);
        my_face = nullptr;
    }
    if (my_library != nullptr) {
        FT_Done_FreeType(my_library);
        my_library = nullptr;
    }
}

bool text_has_glyph(unsigned long code_point)
{
    return FT_Get_Char_Index(my_face, code_point) != 0;
}

int text_check(std::string const& text, char const* what)
{
    std::vector<unsigned long> cps;
    if (!decode_utf8(text, cps)) {
        fprintf(stderr, "texgen: %s: text is not UTF-8\n", what);
        return 1;
    }
    bool inked = false;
    for (unsigned long cp : cps) {
        if (cp < 0x20 || cp == 0x7f) {
            fprintf(stderr, "texgen: %s: control character U+%04lX in text\n", what, cp);
            return 1;
        }
        if (FT_Get_Char_Index(my_face, cp) == 0) {
            fprintf(stderr, "texgen: %s: the font has no glyph for U+%04lX\n", what, cp);
            return 1;
        }
        inked = inked || cp != ' ';
    }
    if (!inked) {
        fprintf(stderr, "texgen: %s: text is empty\n", what);
        return 1;
    }
    return 0;
}

double text_fit_size(std::string const& text, double w, double h)
{
    double const probe = 100;
    double b[4];
    if (!ink_box(text, probe, b)) {
        return 0;
    }
    double size = probe * std::fmin(w / (b[2] - b[0]), h / (b[3] - b[1]));
    // Rounding of the outline points may make the ink a hair larger than
    // linear scaling says; back off until it fits.
    for (int i = 0; i < 100 && ink_box(text, size, b); ++i) {
        if (b[2] - b[0] <= w && b[3] - b[1] <= h) {
            break;
        }
        size *= 0.995;
    }
    return size;
}

void text_draw(texgen_image& mask, std::string const& text, double size, texgen_box box)
{
    double b[4];
    if (!ink_box(text, size, b)) {
        return;
    }
    // Whole-pixel offsets keep the baseline and stems on the pixel grid.
    double const ox = std::round((box.left + box.right) * 0.5 - (b[0] + b[2]) * 0.5);
    double const oy = std::round(-(box.top + box.bottom) * 0.5 - (b[1] + b[3]) * 0.5);

    set_size(size);
    std::vector<placed_glyph> glyphs;
    lay_out(text, size, glyphs);
    for (placed_glyph const& g : glyphs) {
        if (FT_Load_Glyph(my_face, g.index, load_flags) != 0) {
            continue;
        }
        FT_GlyphSlot slot = my_face->glyph;
        if (slot->outline.n_points == 0) {
            continue;
        }
        FT_Outline_Translate(&slot->outline, to_26_6(g.pen + ox), to_26_6(oy));
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) {
            continue;
        }
        FT_Bitmap const& bm = slot->bitmap;
        // y grows upwards with row 0's top edge at 0: row = -y.
        int const row0 = -slot->bitmap_top;
        int const col0 = slot->bitmap_left;
        for (unsigned int j = 0; j < bm.rows; ++j) {
            int const row = row0 + static_cast<int>(j);
            if (row < 0 || row >= mask.height) {
                continue;
            }
            unsigned char const* src = bm.buffer + static_cast<long>(j) * bm.pitch;
            for (unsigned int i = 0; i < bm.width; ++i) {
                int const col = col0 + static_cast<int>(i);
                if (col < 0 || col >= mask.width || src[i] == 0) {
                    continue;
                }
                unsigned char& d = mask.pixels[static_cast<size_t>(row) * mask.width + col];
                int const a = d, c = src[i];
                d = static_cast<unsigned char>(a + c - (a * c + 127) / 255);
            }
        }
    }
}
