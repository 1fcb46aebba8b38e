// The twelve pictures as BMP files in memory, as texgen writes them: each
// by its name, in the show's order.
#include "palette.h"
#include "pictures.h"
#include "texgen.h"

int pictures_make(std::vector<texgen_file>& out, texgen_options const& opts)
{
    texgen_image photo, string1, string2;
    // The photo first: a wrong path is the quickest thing to report.
    if (!opts.photo.empty()) {
        if (photo_load(photo, opts.photo.c_str(), texgen_number_side) != 0) {
            return 1;
        }
    }
    if (font_open(opts.font.c_str()) != 0) {
        return 1;
    }
    std::vector<texgen_image> numbers;
    int const failed = strings_make(string1, string2, opts.fin, opts.soredake, opts.lines,
                                    opts.line_names) != 0 ||
                       numbers_make(numbers) != 0;
    font_close();
    if (failed) {
        return 1;
    }
    if (opts.photo.empty()) {
        photo_landscape(photo, texgen_number_side);
    }
    // The numbered ones come in the order numbers_make draws them.
    out.assign(my_picture_count, texgen_file());
    size_t number = 0;
    for (int i = 0; i < my_picture_count; ++i) {
        my_picture const& p = my_pictures[i];
        texgen_image* image = &photo;
        if (p.group == my_group_positive || p.group == my_group_negative) {
            image = &numbers.at(number++);
        } else if (p.group == my_group_string) {
            image = p.index == 0 ? &string1 : &string2;
        }
        out[i].name = p.name;
        bmp_encode(out[i].bytes, *image);
        *image = texgen_image();
    }
    return 0;
}
