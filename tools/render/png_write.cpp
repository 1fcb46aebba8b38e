// PNG files through libpng: 8-bit RGB, top row first in the file.
#include "render.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {

// libpng's own handlers print; the message here says what failed instead.
void on_png_error(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp)
{
}

}  // namespace

bool png_write(int fd, std::string const& path, int width, int height,
               unsigned char const* bgra)
{
    FILE* fp = fdopen(fd, "wb");
    if (fp == nullptr) {
        fprintf(stderr, "voska-render: %s: %s\n", path.c_str(), strerror(errno));
        close(fd);
        return false;
    }
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, on_png_error, on_png_warning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        fclose(fp);
        fprintf(stderr, "voska-render: %s: out of memory\n", path.c_str());
        return false;
    }
    // libpng reports its errors by longjmp; nothing here needs unwinding.
    // A failed write leaves its cause in errno.
    errno = 0;
    if (setjmp(png_jmpbuf(png))) {
        int const err = errno;
        png_destroy_write_struct(&png, &info);
        fclose(fp);
        if (err != 0) {
            fprintf(stderr, "voska-render: %s: %s\n", path.c_str(), strerror(err));
        } else {
            fprintf(stderr, "voska-render: %s: can't write the PNG file\n", path.c_str());
        }
        return false;
    }
    png_init_io(png, fp);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width),
                 static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The rows hold B, G, R and a filler byte, which is dropped.
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    size_t const stride = static_cast<size_t>(width) * 4;
    for (int y = height - 1; y >= 0; --y) {
        png_write_row(png, bgra + static_cast<size_t>(y) * stride);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // A full disk shows up as late as the last flush.
    bool ok = fflush(fp) == 0 && ferror(fp) == 0;
    int err = errno;
    if (fclose(fp) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        fprintf(stderr, "voska-render: %s: %s\n", path.c_str(), strerror(err));
    }
    return ok;
}
