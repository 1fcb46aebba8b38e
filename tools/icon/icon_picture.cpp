// Picture "5" drawn in memory by texgen's own code, so the icon is the
// build's first numbered picture without a file read back.
#include "icon.h"

#include "texgen.h"

int icon_picture(std::vector<unsigned char>& rgb, int& side, char const* font)
{
    if (font_open(font) != 0) {
        return 1;
    }
    std::vector<texgen_image> numbers;
    int const failed = numbers_make(numbers);
    font_close();
    if (failed != 0) {
        return 1;
    }
    side = numbers[0].width;
    rgb = std::move(numbers[0].pixels);
    return 0;
}
