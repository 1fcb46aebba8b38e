// voska-icon PICTURE SIZE OUT
//
// Writes the program's icon, SIZE pixels a side, as an RGBA PNG file OUT,
// made from PICTURE, a square numbered picture of the show (texgen's
// 5.bmp), so the icon is drawn by the project's own code like the show.
#include "icon.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#define STBI_FAILURE_USERMSG
#include <stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int fail(char const* path, char const* why)
{
    fprintf(stderr, "voska-icon: %s: %s\n", path, why);
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: voska-icon PICTURE SIZE OUT\n");
        return 2;
    }
    char const* in = argv[1];
    char const* out = argv[3];
    char* end = nullptr;
    long const size = strtol(argv[2], &end, 10);
    if (*argv[2] == '\0' || *end != '\0' || size < 16 || size > 1024) {
        fprintf(stderr, "voska-icon: %s: a size is 16 to 1024 pixels\n", argv[2]);
        return 2;
    }

    FILE* fp = fopen(in, "rb");
    if (fp == nullptr) {
        return fail(in, strerror(errno));
    }
    int w = 0, h = 0, n = 0;
    unsigned char* data = stbi_load_from_file(fp, &w, &h, &n, 3);
    fclose(fp);
    if (data == nullptr) {
        return fail(in, stbi_failure_reason());
    }
    std::vector<unsigned char> rgb(data, data + static_cast<size_t>(w) * h * 3);
    stbi_image_free(data);
    if (w != h || w < size) {
        return fail(in, "not a square picture at least as large as the icon");
    }

    std::vector<unsigned char> icon;
    int const side = static_cast<int>(size);
    icon_make(icon, side, rgb, w);
    if (stbi_write_png(out, side, side, 4, icon.data(), side * 4) == 0) {
        return fail(out, "cannot write the icon");
    }
    return 0;
}
