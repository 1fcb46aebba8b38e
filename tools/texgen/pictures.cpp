// The twelve pictures as BMP files in memory, as texgen writes them.
#include "palette.h"
#include "texgen.h"

#include <utility>

namespace {

struct picture {
    std::string name;  // file name in the output directory
    texgen_image image;
};

}  // namespace

// Returns 0 with out replaced, or 1 with out untouched, as it is assigned only after the last step
// that can fail.
int pictures_make(std::vector<texgen_file>& out, texgen_options const& opts)
{
    // Indices 0 to 8 are the numbers, 9 the photo, 10 and 11 the strings; the references below
    // hold only while this vector is not resized.
    std::vector<picture> pictures(texgen_number_count + 3);
    picture& photo = pictures[texgen_number_count];
    picture& string1 = pictures[texgen_number_count + 1];
    picture& string2 = pictures[texgen_number_count + 2];
    photo.name = "photo.bmp";
    string1.name = "string.bmp";
    string2.name = "string2.bmp";

    // The photo first: a wrong path is the quickest thing to report.
    if (!opts.photo.empty()) {
        if (photo_load(photo.image, opts.photo.c_str(), texgen_number_side) != 0) {
            return 1;
        }
    }
    if (font_open(opts.font.c_str()) != 0) {
        return 1;
    }
    std::vector<texgen_image> numbers;
    // A failure in strings_make skips numbers_make, yet both outcomes still reach font_close
    // before returning.
    int const failed = strings_make(string1.image, string2.image, opts.fin, opts.soredake,
                                    opts.lines, opts.line_names) != 0 ||
                       numbers_make(numbers) != 0;
    font_close();
    if (failed) {
        return 1;
    }
    for (int i = 0; i < texgen_number_count; ++i) {
        pictures[i].name = std::string(texgen_number_name[i]) + ".bmp";
        // Relies on numbers_make giving at least texgen_number_count images, in the order of
        // texgen_number_name.
        pictures[i].image = std::move(numbers[i]);
    }
    if (opts.photo.empty()) {
        photo_landscape(photo.image, texgen_number_side);
    }
    out.assign(pictures.size(), texgen_file());
    for (size_t i = 0; i < pictures.size(); ++i) {
        out[i].name = pictures[i].name;
        bmp_encode(out[i].bytes, pictures[i].image);
        // Drops each picture's pixels once encoded, so raw and BMP copies of the whole set never
        // coexist.
        pictures[i].image = texgen_image();
    }
    return 0;
}
