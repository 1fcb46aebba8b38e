// Shaped text through FreeType: unhinted outlines, so that the ink scales
// linearly with the size and a text can be sized to fill a box exactly;
// glyph positions keep their fractions, so spacing stays even at every
// size.
#include "font.h"

#include FT_BBOX_H
#include FT_OUTLINE_H

#include <cmath>
#include <cstdio>

namespace {

FT_Int32 const load_flags = FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;

void set_size(texgen_font* f, double size)
{
    if (f->size != size) {
        FT_Set_Char_Size(f->face, 0, static_cast<FT_F26Dot6>(std::lround(size * 64)), 72, 72);
        f->size = size;
    }
}

FT_Pos to_26_6(double v)
{
    return static_cast<FT_Pos>(std::lround(v * 64));
}

enum placed { placed_ink, placed_blank, placed_failed };

// Loads a glyph's outline at the size, moved to its place plus (dx, dy)
// pixels.
placed place_glyph(shaped_glyph const& g, double size, double dx, double dy)
{
    set_size(g.font, size);
    FT_Error const e = FT_Load_Glyph(g.font->face, g.index, load_flags);
    if (e == FT_Err_Out_Of_Memory) {
        out_of_memory();
    }
    if (e != 0) {
        return placed_failed;
    }
    FT_GlyphSlot slot = g.font->face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE || slot->outline.n_points == 0) {
        return placed_blank;  // a space
    }
    FT_Outline_Translate(&slot->outline, to_26_6(g.x * size + dx), to_26_6(g.y * size + dy));
    return placed_ink;
}

}  // namespace

bool text_ink_box(shaped_text const& text, double size, double (&box)[4])
{
    bool any = false;
    for (shaped_glyph const& g : text.glyphs) {
        if (place_glyph(g, size, 0, 0) != placed_ink) {
            continue;
        }
        FT_BBox b;
        FT_Outline_Get_BBox(&g.font->face->glyph->outline, &b);
        if (b.xMin >= b.xMax && b.yMin >= b.yMax) {
            continue;
        }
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

double text_fit_size(shaped_text const& text, double w, double h)
{
    double const probe = 100;
    double b[4];
    if (!text_ink_box(text, probe, b)) {
        return 0;
    }
    double const iw = b[2] - b[0], ih = b[3] - b[1];
    double size = probe * std::fmin(iw > 0 ? w / iw : HUGE_VAL, ih > 0 ? h / ih : HUGE_VAL);
    // Rounding of the outline points may make the ink a hair larger than
    // linear scaling says; back off until it fits.
    for (int i = 0; i < 100 && text_ink_box(text, size, b); ++i) {
        if (b[2] - b[0] <= w && b[3] - b[1] <= h) {
            break;
        }
        size *= 0.995;
    }
    return size;
}

int text_draw(texgen_image& mask, shaped_text const& text, double size, texgen_box box)
{
    double b[4];
    if (!text_ink_box(text, size, b)) {
        return 0;
    }
    // Whole-pixel offsets keep the baseline and stems on the pixel grid.
    double const ox = std::round((box.left + box.right) * 0.5 - (b[0] + b[2]) * 0.5);
    double const oy = std::round(-(box.top + box.bottom) * 0.5 - (b[1] + b[3]) * 0.5);

    for (shaped_glyph const& g : text.glyphs) {
        placed const p = place_glyph(g, size, ox, oy);
        if (p == placed_failed) {
            // Shaping has loaded every glyph already; this one fails at this size.
            fprintf(stderr, "texgen: %s: glyph %u does not load at %.1f px\n",
                    g.font->path.c_str(), g.index, size);
            return 1;
        }
        if (p == placed_blank) {
            continue;
        }
        FT_GlyphSlot slot = g.font->face->glyph;
        FT_Error const e = FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL);
        if (e != 0) {
            if (e == FT_Err_Out_Of_Memory) {
                out_of_memory();
            }
            fprintf(stderr, "texgen: %s: glyph %u does not render at %.1f px\n",
                    g.font->path.c_str(), g.index, size);
            return 1;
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
    return 0;
}
