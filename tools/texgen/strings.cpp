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

int fill_box(texgen_image& img, std::string const& text, texgen_box box,
             char const* what)
{
    if (text_check(text, what) != 0) {
        return 1;
    }
    int const w = box.right - box.left, h = box.bottom - box.top;
    double const size = text_fit_size(text, w, h);
    if (size < text_min_size) {
        // Quote the start only: the text may be very long indeed.
        std::string shown = text.size() > 40 ? text.substr(0, 36) : text;
        while (!shown.empty() && (static_cast<unsigned char>(shown.back()) & 0xc0) == 0x80) {
            shown.pop_back();  // no cut UTF-8 sequence
        }
        if (shown.size() < text.size()) {
            if (!shown.empty() && static_cast<unsigned char>(shown.back()) >= 0xc0) {
                shown.pop_back();
            }
            shown += "...";
        }
        fprintf(stderr,
                "texgen: %s: \"%s\" is too long for its %dx%d rect: it would be "
                "%.1f px, under %.0f\n",
                what, shown.c_str(), w, h, size, text_min_size);
        return 1;
    }
    text_draw(img, text, size, box);
    return 0;
}

}  // namespace

int strings_make(texgen_image& string1, texgen_image& string2,
                 std::string const& fin, std::string const& soredake,
                 std::vector<std::string> const& lines)
{
    image_make(string1, strings_side, strings_side, 1);
    image_make(string2, strings_side, strings_side, 1);
    if (fill_box(string1, fin, inner_box(my_string_fin_bmp, caption_margin),
                 "fin caption") != 0 ||
        fill_box(string1, soredake, inner_box(my_string_soredake_bmp, caption_margin),
                 "soredake caption") != 0) {
        return 1;
    }
    for (int i = 0; i < 8; ++i) {
        std::string const what = "line " + std::to_string(i);
        if (fill_box(string2, lines[i], inner_box(my_string2_strings_bmp[i], line_margin),
                     what.c_str()) != 0) {
            return 1;
        }
    }
    return 0;
}
