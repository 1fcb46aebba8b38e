// Photo files for texgen's tests, made with libpng, libjpeg and libexif
// themselves (no binary file is kept in the tree).
#ifndef VOSKA_TEXGEN_PHOTO_FILES_H
#define VOSKA_TEXGEN_PHOTO_FILES_H

#include <string>
#include <vector>

// Pixels top row first, 8 bits a channel; channels 1 (grey), 2 (grey and
// alpha), 3 (RGB) or 4 (RGBA).
struct test_picture {
    int width, height, channels;
    std::vector<unsigned char> pixels;
};

// Every pixel from a function of (x, y) giving RGBA.
template <class F>
test_picture picture_of(int w, int h, int channels, F colour)
{
    test_picture p = {w, h, channels, {}};
    p.pixels.reserve(static_cast<size_t>(w) * h * channels);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            unsigned char c[4];
            colour(x, y, c);
            if (channels <= 2) {
                p.pixels.push_back(c[0]);
                if (channels == 2) {
                    p.pixels.push_back(c[3]);
                }
            } else {
                p.pixels.insert(p.pixels.end(), c, c + channels);
            }
        }
    }
    return p;
}

struct png_options {
    int bit_depth = 8;      // 8 or 16 (each byte repeated)
    bool palette = false;   // RGB pictures only, as a palette of their colours
    bool interlaced = false;
};
// The bytes of a PNG file.
std::string png_bytes(test_picture const& p, png_options const& o = png_options());

struct jpeg_options {
    int quality = 95;
    bool progressive = false;
    bool cmyk = false;   // channels 4 read as C, M, Y, K (not inverted)
    bool adobe = false;  // with Adobe's marker: CMYK stored inverted
    int orientation = 0; // an EXIF block with this orientation, 0 for none
    // A frame header that claims another size than the data has (0: as is).
    int claimed_height = 0;
    int claimed_width = 0;
    // Progressive, with every scan at full precision (which a decoder takes
    // again without complaint), and the last scan this many more times.
    int repeated_scans = 0;
};
std::string jpeg_bytes(test_picture const& p, jpeg_options const& o = jpeg_options());

// A PNG chunk: length, type, data and CRC.
std::string png_chunk(char const* type, std::string const& data);
// The 13 bytes of an IHDR chunk for 8-bit RGB.
std::string png_header(unsigned int width, unsigned int height);

// An EXIF block ("Exif\0\0" and a TIFF header) holding one orientation.
std::vector<unsigned char> exif_block(int orientation);

#endif
