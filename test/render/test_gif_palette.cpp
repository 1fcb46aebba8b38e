// The GIF palette: median cut over counted colours, then nearest colour.
#include "render.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>

namespace {

// Rows of the given colours ({r, g, b}), count pixels each, stored as the
// recorder's frames are: B, G, R, A.
std::vector<unsigned char> pixels(std::vector<std::vector<int>> const& colours, int count)
{
    std::vector<unsigned char> p;
    for (auto const& c : colours) {
        for (int i = 0; i < count; ++i) {
            p.insert(p.end(), {static_cast<unsigned char>(c[2]), static_cast<unsigned char>(c[1]),
                               static_cast<unsigned char>(c[0]), 255});
        }
    }
    return p;
}

uint32_t argb(std::vector<int> const& c)
{
    return 0xff000000u | static_cast<uint32_t>(c[0]) << 16 | static_cast<uint32_t>(c[1]) << 8 |
           static_cast<uint32_t>(c[2]);
}

// A few colours, fewer than the palette holds: each comes through exactly
// and maps to itself, and index 255 stays transparent.
TEST(gif_palette, keeps_few_colours_exactly)
{
    std::vector<std::vector<int>> const colours = {
        {0, 0, 0}, {255, 255, 255}, {128, 128, 128}, {200, 30, 40}, {1, 2, 3}, {254, 255, 255}};
    std::vector<unsigned char> const p = pixels(colours, 50);
    gif_palette_reset();
    gif_palette_count(p.data(), p.size() / 4);
    uint32_t palette[256];
    gif_palette_make(palette);
    EXPECT_EQ(palette[255] >> 24, 0u);

    // Colours in one cell of 6 bits a channel ({0,0,0} and {1,2,3};
    // {255,255,255} and {254,255,255}) share the cell's mean.
    std::vector<unsigned char> index(colours.size() * 50);
    gif_palette_map(index.data(), static_cast<int>(colours.size() * 50), p.data(),
                    static_cast<int>(colours.size() * 50), 1);
    for (size_t c : {2u, 3u}) {
        EXPECT_EQ(palette[index[c * 50]], argb(colours[c])) << c;
    }
    EXPECT_EQ(index[0], index[4 * 50]);
    EXPECT_EQ(palette[index[0]], argb({1, 1, 2}));  // (0+1)/2, (0+2)/2, (0+3)/2 rounded
}

// A gradient of 1024 greys in 64 cells, heavy at both ends: 255 colours at
// most, black and white kept exact for the many pixels that have them, and
// no grey more than a cell's width from its colour.
TEST(gif_palette, cuts_many_colours_to_255)
{
    std::vector<std::vector<int>> colours;
    for (int r = 0; r < 256; r += 1) {
        for (int b = 0; b < 256; b += 64) {
            colours.push_back({r, 255 - r, b});
        }
    }
    std::vector<unsigned char> p = pixels(colours, 1);
    std::vector<unsigned char> const ends = pixels({{0, 0, 0}, {255, 255, 255}}, 5000);
    p.insert(p.end(), ends.begin(), ends.end());
    gif_palette_reset();
    gif_palette_count(p.data(), p.size() / 4);
    uint32_t palette[256];
    gif_palette_make(palette);

    int const n = static_cast<int>(p.size() / 4);
    std::vector<unsigned char> index(static_cast<size_t>(n));
    gif_palette_map(index.data(), n, p.data(), n, 1);
    std::set<int> used(index.begin(), index.end());
    EXPECT_LE(used.size(), 255u);
    EXPECT_EQ(used.count(255), 0u);
    EXPECT_EQ(palette[index[colours.size()]], argb({0, 0, 0}));
    EXPECT_EQ(palette[index[colours.size() + 5000]], argb({255, 255, 255}));
    for (int i = 0; i < static_cast<int>(colours.size()); ++i) {
        uint32_t const c = palette[index[static_cast<size_t>(i)]];
        int const d[3] = {static_cast<int>(c >> 16 & 255) - colours[i][0],
                          static_cast<int>(c >> 8 & 255) - colours[i][1],
                          static_cast<int>(c & 255) - colours[i][2]};
        for (int k = 0; k < 3; ++k) {
            EXPECT_LE(std::abs(d[k]), 24) << i << " channel " << k;
        }
    }
}

}  // namespace
