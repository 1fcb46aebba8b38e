// PNG files through libpng: 8-bit RGB, top row first in the file.
//
// Compressed in memory, on as many threads as there are CPUs (the pipeline's
// workers), and written out one at a time.  The Up filter on every row and
// zlib's run-length strategy (matches only with the byte before: the runs a
// still or slowly moving picture leaves after the filter): on the whole show
// at 1920x1080 the compression takes 26 CPU-s for 450 MB, where zlib's usual
// matching at level 2 took 32 CPU-s for 527 MB, run-lengths with a filter
// chosen for each row 53 for 420 MB, and libpng's defaults (level 6, a
// filter chosen for each row) 161 for 411 MB.
#include "render.h"

#include <png.h>
#include <zlib.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {

// Any level above 0 is the same with Z_RLE; 2 keeps the zlib header's
// speed mark of earlier files.
int const zlib_level = 2;
int const zlib_strategy = Z_RLE;

// libpng's own handlers print; the message here says what failed instead.
void on_png_error(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp)
{
}

void to_memory(png_structp png, png_bytep data, size_t n)
{
    auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

void flush_nothing(png_structp)
{
}

}  // namespace

bool png_encode(std::vector<unsigned char>* out, int width, int height,
                unsigned char const* bgra)
{
    out->clear();
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, on_png_error, on_png_warning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // libpng reports its errors by longjmp; nothing here needs unwinding.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, to_memory, flush_nothing);
    png_set_compression_level(png, zlib_level);
    png_set_compression_strategy(png, zlib_strategy);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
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
    return true;
}

bool png_save(int fd, std::string const& path, std::vector<unsigned char> const& data)
{
    size_t at = 0;
    while (at < data.size()) {
        ssize_t const n = write(fd, data.data() + at, data.size() - at);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            int const err = n < 0 ? errno : ENOSPC;
            fprintf(stderr, "voska-render: %s: %s\n", path.c_str(), strerror(err));
            close(fd);
            return false;
        }
        at += static_cast<size_t>(n);
    }
    if (close(fd) != 0) {
        fprintf(stderr, "voska-render: %s: %s\n", path.c_str(), strerror(errno));
        return false;
    }
    return true;
}
