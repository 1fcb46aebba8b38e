// The two string bitmaps: coverage bytes (0 clear, 255 covered) that the
// show uploads as alpha.  Each text is sized to fill its pixel rect, less a
// small margin, and centred in it; nothing is drawn outside the rects.
#include "show.h"
#include "texgen.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

struct margin {
    int x, y;
};

margin const caption_margin = {10, 8};
margin const line_margin = {8, 4};

texgen_box inner_box(unsigned int const (*bmp)[2], margin m)
{
    // A rect may run past the bitmap (line 6 ends at column 1025): its text
    // stays inside the columns that exist.
    int const right = std::min(static_cast<int>(bmp[1][0]), strings_side);
    int const bottom = std::min(static_cast<int>(bmp[1][1]), strings_side);
    return {static_cast<int>(bmp[0][0]) + m.x, static_cast<int>(bmp[0][1]) + m.y,
            right - m.x, bottom - m.y};
}

// How the show draws its text: the captions at one unit per bitmap pixel,
// the lines at a quarter to three quarters of that.  On a 1920x1080 screen
// one unit of the show plane is 1920 / 1024 = 1.875 pixels.
double const screen_pixels_per_unit = 1920.0 / 1024.0;
double const line_smallest_scale = 0.25;
// Letters whose x-height is under 6 screen pixels (the x-height of an
// 11-pixel desktop font, about the smallest text people read on a screen)
// are hard to read, the more so as they fly past.
double const readable_x_height = 6.0;

int fill_box(texgen_image& img, std::string const& text, texgen_box box, char const* what,
             double smallest_scale)
{
    shaped_text shaped;
    if (text_shape(shaped, text, what) != 0) {
        return 1;
    }
    int const w = box.right - box.left, h = box.bottom - box.top;
    double const size = text_fit_size(shaped, w, h);
    if (size == 0) {
        fprintf(stderr, "texgen: %s: text is empty\n", what);
        return 1;
    }
    // Quote the start only: the text may be very long indeed.
    std::string const shown = text_quote(text, 40);
    if (size < text_min_size) {
        fprintf(stderr,
                "texgen: %s: \"%s\" is too long for its %dx%d rect: it would be "
                "%.1f px, under %.0f\n",
                what, shown.c_str(), w, h, size, text_min_size);
        return 1;
    }
    double const on_screen = size * font_x_height() * smallest_scale * screen_pixels_per_unit;
    if (smallest_scale > 0 && on_screen < readable_x_height) {
        fprintf(stderr,
                "texgen: warning: %s: \"%s\" will be hard to read: its letters will be "
                "%.1f px high (x-height) on a 1920x1080 screen where the show draws it "
                "smallest; %.0f px reads well\n",
                what, shown.c_str(), on_screen, readable_x_height);
    }
    return text_draw(img, shaped, size, box);
}

}  // namespace

int strings_make(texgen_image& string1, texgen_image& string2,
                 std::string const& fin, std::string const& soredake,
                 std::vector<std::string> const& lines,
                 std::vector<std::string> const& line_names)
{
    image_make(string1, strings_side, strings_side, 1);
    image_make(string2, strings_side, strings_side, 1);
    if (fill_box(string1, fin, inner_box(my_string_fin_bmp, caption_margin), "fin caption",
                 1.0) != 0 ||
        fill_box(string1, soredake, inner_box(my_string_soredake_bmp, caption_margin),
                 "soredake caption", 1.0) != 0) {
        return 1;
    }
    for (int i = 0; i < 8; ++i) {
        // Line 7 is never shown: no warning for it.
        if (fill_box(string2, lines[i], inner_box(my_string2_strings_bmp[i], line_margin),
                     line_names[i].c_str(), i == 7 ? 0.0 : line_smallest_scale) != 0) {
            return 1;
        }
    }
    return 0;
}
