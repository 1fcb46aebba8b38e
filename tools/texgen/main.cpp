// texgen: makes every picture in memory, then puts the whole set in the
// output folder at once (out_set.cpp), so a failed run leaves an existing
// tex/ as it was.
#include "palette.h"
#include "pictures.h"
#include "texgen.h"

#include <cstdio>
#include <new>
#include <string>

namespace {

int run(texgen_options const& opts)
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
    // Each picture of the show by its name, in the show's order; the
    // numbered ones come in the order numbers_make draws them.
    std::vector<texgen_file> files(my_picture_count);
    size_t number = 0;
    for (int i = 0; i < my_picture_count; ++i) {
        my_picture const& p = my_pictures[i];
        texgen_image* image = &photo;
        if (p.group == my_group_positive || p.group == my_group_negative) {
            image = &numbers.at(number++);
        } else if (p.group == my_group_string) {
            image = p.index == 0 ? &string1 : &string2;
        }
        files[i].name = p.name;
        bmp_encode(files[i].bytes, *image);
        *image = texgen_image();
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
