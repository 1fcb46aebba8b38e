// The icon as a PNG file, through libpng's simplified API: 8-bit RGBA
// rows are written as they are, and a failed write removes the file.
#include "icon.h"

#include <png.h>

#include <cstdio>

int icon_png_write(char const* path, std::vector<unsigned char> const& rgba, int size)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(size);
    image.height = static_cast<png_uint_32>(size);
    image.format = PNG_FORMAT_RGBA;
    if (png_image_write_to_file(&image, path, 0, rgba.data(), 0, nullptr) == 0) {
        fprintf(stderr, "voska-icon: %s: %s\n", path, image.message);
        return 1;
    }
    return 0;
}
