// Writes the seed corpus of the BMP fuzz target into the directory given:
// small good files of each kind the loader takes, and one of each refusal,
// each behind the selector bytes of fuzz_input.h (the three texmodes taken,
// a changed unpack state, a refused texmode).
#include "bmp_bytes.h"
#include "fuzz_input.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

bool write(std::string const& dir, std::string const& name,
           std::vector<unsigned char> const& bytes)
{
    std::string const path = dir + "/" + name;
    FILE* fp = fopen(path.c_str(), "wb");
    if (fp == nullptr) {
        perror(path.c_str());
        return false;
    }
    bool const ok = bytes.empty() ||
                    fwrite(bytes.data(), 1, bytes.size(), fp) == bytes.size();
    // fclose comes first so that the file is closed even after a short fwrite, and its result
    // counts because buffered bytes may fail to reach the disk only then.
    return fclose(fp) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    std::string const dir = argv[1];

    bmp_header with_table = header(6, 2, 8);
    with_table.info_size = 124;
    with_table.palette = 16;
    bmp_header past_end = header(2, 2, 24);
    past_end.off_bits = 4096;
    std::vector<unsigned char> short_by_one = bmp_file(header(3, 2, 24));
    short_by_one.pop_back();
    std::vector<unsigned char> headers_cut = bmp_headers(header(1, 1, 24));
    headers_cut.pop_back();
    std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // Padded beyond the 54 bytes of BMP headers, so that the file is wrong by its signature and
    // not by being short.
    png.resize(64, 0);
    // An OS/2 file: 12 bytes of header, 16-bit sizes, 4 x 4 at 24 bits.
    std::vector<unsigned char> os2 = {'B', 'M'};
    put_le(os2, 0, 8);
    // The pixels start after the 14-byte file header and the 12-byte information header, at 26,
    // which is just what the fields written here add up to.
    put_le(os2, 14 + 12, 4);
    put_le(os2, 12, 4);
    put_le(os2, 4, 2);
    put_le(os2, 4, 2);
    put_le(os2, 1, 2);
    put_le(os2, 24, 2);
    // Four rows of 4 x 3 = 12 bytes, already a multiple of four, so no padding: 48 bytes of
    // pixels, 74 in the whole file.
    os2.resize(os2.size() + 48, 0x33);

    // Seeds made by bmp_headers alone carry no pixels, which keeps the huge sizes cheap to store.
    // The overflow seed asks for 65536 x 65536 x 3 bytes, exactly 3 x 2^32, which would wrap to 0
    // in 32 bits; 16384 x 16384 x 3 = 805306368 still fits.
    struct seed {
        char const* name;
        std::vector<unsigned char> bytes;
    } const seeds[] = {
        {"rgb_1x1", bmp_file(header(1, 1, 24))},
        {"rgb_3x2", bmp_file(header(3, 2, 24))},
        {"rgb_4x2", bmp_file(header(4, 2, 24))},
        {"grey_10x3", bmp_file(header(10, 3, 8))},
        {"grey_16x16", bmp_file(header(16, 16, 8))},
        {"grey_124_table", bmp_file(with_table)},
        {"empty", {}},
        {"bm_only", {'B', 'M'}},
        {"headers_cut", headers_cut},
        {"png", png},
        {"rle8", bmp_file(header(4, 4, 8, 1))},
        {"past_end", bmp_file(past_end)},
        {"short_by_one", short_by_one},
        {"zero_width", bmp_headers(header(0, 4, 24))},
        {"top_down", bmp_headers(header(4, -4, 24))},
        {"depth16", bmp_file(header(4, 4, 16))},
        {"depth32", bmp_file(header(2, 2, 32))},
        {"largest", bmp_headers(header(16384, 16384, 24))},
        {"overflow", bmp_headers(header(65536, 65536, 24))},
        {"os2", os2},
    };
    struct selector {
        char const* suffix;
        uint8_t byte;
    } const selectors[] = {
        {"rgb", fuzz_select_rgb},
        {"luminance", fuzz_select_luminance},
        {"alpha", fuzz_select_alpha},
        {"rgb_unpack", fuzz_select_rgb | fuzz_select_unpack},
        {"rgba", fuzz_select_rgba},
    };
    // Crosses each of the 20 seeds with each of the 5 selectors, 100 files named like
    // rgb_1x1.alpha. The first failed write ends the run and leaves the earlier files in place.
    for (seed const& s : seeds) {
        for (selector const& k : selectors) {
            // The fuzz target takes byte 0 as the selector and the rest as the file, so the empty
            // seed still becomes a one-byte input and reaches the loader as a file of no bytes.
            std::vector<unsigned char> input = {k.byte};
            input.insert(input.end(), s.bytes.begin(), s.bytes.end());
            if (!write(dir, std::string(s.name) + "." + k.suffix, input)) {
                return 1;
            }
        }
    }
    return 0;
}
