// voska-icon FONT SIZE OUT
//
// Writes the program's icon, SIZE pixels a side, as an RGBA PNG file OUT:
// the show's picture "5" drawn with FONT by texgen's own code, so the icon
// is drawn by the project like the show's pictures.
#include "icon.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: voska-icon FONT SIZE OUT\n");
        return 2;
    }
    char* end = nullptr;
    long const size = strtol(argv[2], &end, 10);
    if (*argv[2] == '\0' || *end != '\0' || size < 16 || size > 1024) {
        fprintf(stderr, "voska-icon: %s: a size is 16 to 1024 pixels\n", argv[2]);
        return 2;
    }

    std::vector<unsigned char> rgb;
    int side = 0;
    if (icon_picture(rgb, side, argv[1]) != 0) {
        return 1;
    }
    std::vector<unsigned char> icon;
    icon_make(icon, static_cast<int>(size), rgb, side);
    return icon_png_write(argv[3], icon, static_cast<int>(size));
}
