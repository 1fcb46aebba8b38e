// A photo of the user's own, PNG or JPEG whatever its name says (the first
// bytes tell), opened like every input (no FIFO, no device) and no larger
// than a photo can reasonably be.
#include "texgen.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

size_t const photo_max_bytes = size_t(256) << 20;
char const* my_path = "";  // the photo being read, for photo_report

}  // namespace

void photo_report(char const* why)
{
    fprintf(stderr, "texgen: %s: cannot read photo: %s\n", my_path, why);
}

int photo_load(texgen_image& out, char const* path, int side)
{
    my_path = path;
    int const fd = input_open(path, "photo");
    if (fd < 0) {
        return 1;
    }
    struct stat st;
    if (fstat(fd, &st) == 0 && static_cast<size_t>(st.st_size) > photo_max_bytes) {
        fprintf(stderr, "texgen: %s: cannot read photo: larger than %zu MB\n", path,
                photo_max_bytes >> 20);
        close(fd);
        return 1;
    }
    FILE* fp = fdopen(fd, "rb");
    if (fp == nullptr) {
        fprintf(stderr, "texgen: %s: cannot read photo: %s\n", path, strerror(errno));
        close(fd);
        return 1;
    }
    unsigned char head[8] = {0};
    size_t const got = fread(head, 1, sizeof head, fp);
    rewind(fp);
    static unsigned char const png_sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::string why;
    photo_square sq;
    int r = 1;
    if (got == 8 && std::memcmp(head, png_sig, 8) == 0) {
        r = png_decode(sq, fp, side, why);
    } else if (got >= 3 && head[0] == 0xff && head[1] == 0xd8 && head[2] == 0xff) {
        r = jpeg_decode(sq, fp, side, why);
    } else {
        why = got == 0 ? "the file is empty" : "not a PNG or JPEG file";
    }
    fclose(fp);
    if (r != 0) {
        photo_report(why.c_str());
        return 1;
    }
    square_finish(sq, out);
    return 0;
}
