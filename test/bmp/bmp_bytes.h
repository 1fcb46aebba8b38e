// Builds BMP files byte by byte: a file header, an information header of
// any length, an optional colour table and a pixel array.  Used by the loader
// tests and by the fuzz corpus maker, so that no binary file is committed.
#ifndef VOSKA_BMP_BYTES_H
#define VOSKA_BMP_BYTES_H

#include <cstddef>
#include <cstdint>
#include <vector>

struct bmp_header {
    int32_t width = 1;
    int32_t height = 1;
    uint16_t bit_count = 24;
    uint32_t compression = 0;
    uint32_t info_size = 40;    // bytes of information header written
    uint32_t palette = 0;       // colour table entries (4 bytes each)
    int64_t off_bits = -1;      // -1: right after the headers and the table
    char type[2] = {'B', 'M'};
};

// The usual header with these fields changed.
inline bmp_header header(int32_t w, int32_t h, uint16_t bits, uint32_t compression = 0)
{
    bmp_header hd;
    hd.width = w;
    hd.height = h;
    hd.bit_count = bits;
    hd.compression = compression;
    return hd;
}

inline void put_le(std::vector<unsigned char>& out, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
    }
}

// The headers and the colour table (entry i is {255 - i, 255 - i, 255 - i,
// 0}: an inverted grey ramp, so a loader that used it would show it).
inline std::vector<unsigned char> bmp_headers(bmp_header const& h)
{
    uint32_t const table = 4 * h.palette;
    uint32_t const off = h.off_bits >= 0 ? static_cast<uint32_t>(h.off_bits)
                                          : 14 + h.info_size + table;
    std::vector<unsigned char> out;
    out.push_back(static_cast<unsigned char>(h.type[0]));
    out.push_back(static_cast<unsigned char>(h.type[1]));
    put_le(out, 0, 4);  // bfSize: not used
    put_le(out, 0, 2);
    put_le(out, 0, 2);
    put_le(out, off, 4);
    put_le(out, h.info_size, 4);
    put_le(out, static_cast<uint32_t>(h.width), 4);
    put_le(out, static_cast<uint32_t>(h.height), 4);
    put_le(out, 1, 2);
    put_le(out, h.bit_count, 2);
    put_le(out, h.compression, 4);
    put_le(out, 0, 4);
    put_le(out, 2835, 4);
    put_le(out, 2835, 4);
    put_le(out, h.palette, 4);
    put_le(out, 0, 4);
    // The rest of a longer information header: bytes the loader must skip.
    while (out.size() < 14 + h.info_size) {
        out.push_back(0xa5);
    }
    for (uint32_t i = 0; i < h.palette; ++i) {
        unsigned char const g = static_cast<unsigned char>(255 - i);
        out.insert(out.end(), {g, g, g, 0});
    }
    return out;
}

// Bytes of one stored row: width * bytes a pixel, rounded up to 4.
inline size_t bmp_row_size(int width, int bit_count)
{
    return (static_cast<size_t>(width) * (bit_count / 8) + 3) / 4 * 4;
}

// The byte at offset i of a test pixel array: varied, never the filler.
inline unsigned char bmp_pixel_byte(size_t i)
{
    return static_cast<unsigned char>((i * 37 + 11) % 251);
}

unsigned char const bmp_filler = 0xfe;

// A whole file: headers, then height rows of test bytes with filler.
inline std::vector<unsigned char> bmp_file(bmp_header const& h)
{
    std::vector<unsigned char> out = bmp_headers(h);
    size_t const row = bmp_row_size(h.width, h.bit_count);
    size_t const used = static_cast<size_t>(h.width) * (h.bit_count / 8);
    for (int r = 0; r < h.height; ++r) {
        for (size_t b = 0; b < row; ++b) {
            out.push_back(b < used ? bmp_pixel_byte(r * row + b) : bmp_filler);
        }
    }
    return out;
}

#endif
