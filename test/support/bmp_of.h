// A BMP the show's loader takes, for tests that need pictures but not
// their look.
#ifndef VOSKA_TEST_BMP_OF_H
#define VOSKA_TEST_BMP_OF_H

#include <cstddef>
#include <string>

// width x height at bits a pixel (24 or 8), its pixels a ramp, with text in
// the gap between the headers and the pixels, which the loader skips.
inline std::string bmp_of(unsigned width, unsigned height, unsigned bits,
                          std::string const& text = "")
{
    std::string b(54, '\0');
    auto const put = [&](size_t at, unsigned v, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            b[at + i] = static_cast<char>(v >> (8 * i) & 0xff);
        }
    };
    size_t const offset = 54 + text.size();
    size_t const row = (width * (bits / 8) + 3) / 4 * 4;
    b[0] = 'B';
    b[1] = 'M';
    put(2, static_cast<unsigned>(offset + row * height), 4);
    put(10, static_cast<unsigned>(offset), 4);
    put(14, 40, 4);
    put(18, width, 4);
    put(22, height, 4);
    put(26, 1, 2);
    put(28, bits, 2);
    std::string pixels(row * height, '\0');
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<char>(i * 7);
    }
    return b + text + pixels;
}

#endif
