// texgen: makes every picture in memory, then puts the whole set in the
// output folder at once (out_set.cpp), so a failed run leaves an existing
// tex/ as it was.
#include "palette.h"
#include "texgen.h"

#include <cstdio>
#include <new>
#include <string>

namespace {

struct picture {
    std::string name;  // file name in the output directory
    texgen_image image;
};

int run(texgen_options const& opts)
{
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
    int const failed = strings_make(string1.image, string2.image, opts.fin, opts.soredake,
                                    opts.lines, opts.line_names) != 0 ||
                       numbers_make(numbers) != 0;
    font_close();
    if (failed) {
        return 1;
    }
    for (int i = 0; i < texgen_number_count; ++i) {
        pictures[i].name = std::string(texgen_number_name[i]) + ".bmp";
        pictures[i].image = std::move(numbers[i]);
    }
    if (opts.photo.empty()) {
        photo_landscape(photo.image, texgen_number_side);
    }
    std::vector<texgen_file> files(pictures.size());
    for (size_t i = 0; i < pictures.size(); ++i) {
        files[i].name = pictures[i].name;
        bmp_encode(files[i].bytes, pictures[i].image);
        pictures[i].image = texgen_image();
    }
    return out_set_write(opts.out_dir, files);
}

}  // namespace

int main(int argc, char** argv)
{
    out_set_catch_signals();
    // Out of memory, wherever it happens (the C libraries' failures are
    // turned into the same exception), ends the run with one line; the
    // folder changes only in out_set_write, which cleans up after itself.
    try {
        texgen_options opts;
        int const status = options_parse(opts, argc, argv);
        if (status != -1) {
            return status;
        }
        return run(opts);
    } catch (std::bad_alloc const&) {
        fputs("texgen: out of memory\n", stderr);
        return 1;
    }
}
