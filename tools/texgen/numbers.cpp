// The numbered pictures: a white numeral over a flat colour of its own, in a
// pair of thin rings like a film leader.  All nine numerals share one size,
// so the countdown does not jump from 0 to -1.
#include "palette.h"
#include "texgen.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

// The numerals' ink fits this box, centred; the rings lie around it.
double const numeral_w = 640;
double const numeral_h = 460;
double const ring_outer = 424;  // radius of the outer ring's middle
double const ring_outer_half = 7;
double const ring_inner = 396;
double const ring_inner_half = 2;
double const ring_tint = 0.28;        // towards the numeral colour
int const shadow_offset = 10;         // pixels down and right
double const shadow_depth = 0.30;     // towards black

// "-3" is drawn with a true minus sign where the font has one: a hyphen is
// short and sits too high beside a digit.
std::string numeral_text(char const* name)
{
    std::string s(name);
    if (!s.empty() && s[0] == '-' && font_has_glyph(0x2212)) {
        s = "\xe2\x88\x92" + s.substr(1);
    }
    return s;
}

// Coverage of a ring of the given middle radius and half width at a pixel.
double ring_cover(double d, double radius, double half)
{
    double const e = half - std::fabs(d - radius);  // >0 inside the band
    return std::fmin(1.0, std::fmax(0.0, e + 0.5));
}

unsigned char to_byte(double v)
{
    return static_cast<unsigned char>(std::lround(std::fmin(255.0, std::fmax(0.0, v))));
}

}  // namespace

int numbers_make(std::vector<texgen_image>& out)
{
    int const side = texgen_number_side;
    double size = 0;
    std::vector<shaped_text> shaped(texgen_number_count);
    for (int i = 0; i < texgen_number_count; ++i) {
        std::string const t = numeral_text(texgen_number_name[i]);
        if (text_shape(shaped[i], t, "numbered picture") != 0) {
            return 1;
        }
        double const s = text_fit_size(shaped[i], numeral_w, numeral_h);
        size = i == 0 ? s : std::fmin(size, s);
    }
    if (size < text_min_size) {
        fprintf(stderr, "texgen: the numerals do not fit their pictures\n");
        return 1;
    }

    int const mid = side / 2;
    texgen_box const box = {mid - int(numeral_w) / 2, mid - int(numeral_h) / 2,
                            mid + int(numeral_w) / 2, mid + int(numeral_h) / 2};
    texgen_box const shadow_box = {box.left + shadow_offset, box.top + shadow_offset,
                                   box.right + shadow_offset, box.bottom + shadow_offset};

    out.assign(texgen_number_count, texgen_image());
    for (int i = 0; i < texgen_number_count; ++i) {
        texgen_image mask, shadow;
        image_make(mask, side, side, 1);
        image_make(shadow, side, side, 1);
        if (text_draw(mask, shaped[i], size, box) != 0 ||
            text_draw(shadow, shaped[i], size, shadow_box) != 0) {
            return 1;
        }

        texgen_colour const bg = texgen_number_colour[i];
        texgen_colour const fg = texgen_numeral_colour;
        texgen_image& img = out[i];
        image_make(img, side, side, 3);
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                double const dx = x + 0.5 - mid, dy = y + 0.5 - mid;
                double const d = std::sqrt(dx * dx + dy * dy);
                double const ring = std::fmax(ring_cover(d, ring_outer, ring_outer_half),
                                              ring_cover(d, ring_inner, ring_inner_half));
                size_t const at = static_cast<size_t>(y) * side + x;
                double const a = mask.pixels[at] / 255.0;
                double const s = shadow.pixels[at] / 255.0 * shadow_depth;
                double rgb[3] = {double(bg.r), double(bg.g), double(bg.b)};
                double const f[3] = {double(fg.r), double(fg.g), double(fg.b)};
                for (int c = 0; c < 3; ++c) {
                    double v = rgb[c] + (f[c] - rgb[c]) * ring_tint * ring;
                    v *= 1 - s;
                    v += (f[c] - v) * a;
                    img.pixels[at * 3 + c] = to_byte(v);
                }
            }
        }
    }
    return 0;
}
