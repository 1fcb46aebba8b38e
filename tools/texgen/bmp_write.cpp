// The BMP subset that the show's loader reads: 14-byte file header,
// 40-byte information header, no compression, rows bottom first and padded
// to 4 bytes.  8-bit files carry a 256-entry grey colour table, so image
// viewers show the coverage as grey levels.
#include "texgen.h"

namespace {

void put16(std::vector<unsigned char>& out, unsigned int v)
{
    out.push_back(static_cast<unsigned char>(v & 0xff));
    out.push_back(static_cast<unsigned char>(v >> 8 & 0xff));
}

void put32(std::vector<unsigned char>& out, unsigned int v)
{
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

}  // namespace

void image_make(texgen_image& img, int width, int height, int channels)
{
    img.width = width;
    img.height = height;
    img.channels = channels;
    img.pixels.assign(static_cast<size_t>(width) * height * channels, 0);
}

void bmp_encode(std::vector<unsigned char>& out, texgen_image const& img)
{
    unsigned int const bits = img.channels == 3 ? 24 : 8;
    unsigned int const row_size = (img.width * img.channels + 3) / 4 * 4;
    unsigned int const table = bits == 8 ? 256 * 4 : 0;
    unsigned int const offset = 14 + 40 + table;
    unsigned int const image_size = row_size * img.height;

    out.clear();
    out.reserve(offset + image_size);
    out.push_back('B');
    out.push_back('M');
    put32(out, offset + image_size);
    put16(out, 0);
    put16(out, 0);
    put32(out, offset);

    put32(out, 40);
    put32(out, img.width);
    put32(out, img.height);  // positive: bottom row first
    put16(out, 1);
    put16(out, bits);
    put32(out, 0);  // BI_RGB
    put32(out, image_size);
    put32(out, 2835);  // 72 dpi
    put32(out, 2835);
    put32(out, bits == 8 ? 256 : 0);
    put32(out, 0);
    for (unsigned int i = 0; i < table / 4; ++i) {
        out.push_back(static_cast<unsigned char>(i));
        out.push_back(static_cast<unsigned char>(i));
        out.push_back(static_cast<unsigned char>(i));
        out.push_back(0);
    }

    size_t const stride = static_cast<size_t>(img.width) * img.channels;
    for (int r = img.height - 1; r >= 0; --r) {
        unsigned char const* p = img.pixels.data() + r * stride;
        if (img.channels == 3) {
            for (int c = 0; c < img.width; ++c, p += 3) {
                out.push_back(p[2]);  // BGR on disk
                out.push_back(p[1]);
                out.push_back(p[0]);
            }
        } else {
            out.insert(out.end(), p, p + stride);
        }
        out.resize(out.size() + (row_size - stride), 0);
    }
}
