// texgen: makes every picture in memory, then writes them all under
// temporary names in the output directory and renames them into place, so a
// failed run leaves an existing tex/ as it was.
#include "palette.h"
#include "texgen.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct picture {
    std::string name;  // file name in the output directory
    texgen_image image;
};

// Makes the directory and its missing parents, like mkdir -p.
int make_dir(std::string const& dir)
{
    struct stat st;
    if (stat(dir.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            return 0;
        }
        fprintf(stderr, "texgen: %s: not a directory\n", dir.c_str());
        return 1;
    }
    size_t const slash = dir.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && make_dir(dir.substr(0, slash)) != 0) {
        return 1;
    }
    if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
        fprintf(stderr, "texgen: %s: %s\n", dir.c_str(), strerror(errno));
        return 1;
    }
    return 0;
}

int write_all(std::string const& dir, std::vector<picture> const& pictures)
{
    if (make_dir(dir) != 0) {
        return 1;
    }
    std::string const tag = ".texgen-" + std::to_string(getpid()) + ".tmp";
    std::vector<std::string> temps;
    int failed = 0;
    for (picture const& p : pictures) {
        std::string const temp = dir + "/." + p.name + tag;
        temps.push_back(temp);
        if (bmp_write(temp.c_str(), p.image) != 0) {
            failed = 1;
            break;
        }
    }
    for (size_t i = 0; i < temps.size() && !failed; ++i) {
        std::string const final_path = dir + "/" + pictures[i].name;
        if (rename(temps[i].c_str(), final_path.c_str()) != 0) {
            fprintf(stderr, "texgen: %s: %s\n", final_path.c_str(), strerror(errno));
            failed = 1;
        }
    }
    for (std::string const& t : temps) {
        unlink(t.c_str());  // only those not renamed are still there
    }
    return failed;
}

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
    if (text_open_font(opts.font.c_str()) != 0) {
        return 1;
    }
    std::vector<texgen_image> numbers;
    int const failed = strings_make(string1.image, string2.image, opts.fin, opts.soredake,
                                    opts.lines) != 0 ||
                       numbers_make(numbers) != 0;
    text_close_font();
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
    return write_all(opts.out_dir, pictures);
}

}  // namespace

int main(int argc, char** argv)
{
    texgen_options opts;
    int const status = options_parse(opts, argc, argv);
    if (status != -1) {
        return status;
    }
    return run(opts);
}
