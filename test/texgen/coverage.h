// Looking at the coverage of a string bitmap read back from GL: rows bottom
// first there, pixel rects top first here.
#ifndef VOSKA_TEXGEN_COVERAGE_H
#define VOSKA_TEXGEN_COVERAGE_H

#include <cstddef>
#include <vector>

struct pixel_box {
    int left, top, right, bottom;  // columns [left, right), rows [top, bottom)
    int width() const { return right - left; }
    int height() const { return bottom - top; }
};

// A table's pixel rect, cut at the edge of a side x side bitmap.
inline pixel_box rect_box(unsigned int const (*bmp)[2], int side)
{
    int const right = static_cast<int>(bmp[1][0]) < side ? static_cast<int>(bmp[1][0]) : side;
    int const bottom = static_cast<int>(bmp[1][1]) < side ? static_cast<int>(bmp[1][1]) : side;
    return {static_cast<int>(bmp[0][0]), static_cast<int>(bmp[0][1]), right, bottom};
}

// Coverage at (column, row from the top) of a side x side GL_ALPHA read-back.
inline unsigned char cover_at(std::vector<unsigned char> const& px, int side, int col, int row)
{
    return px[static_cast<size_t>(side - 1 - row) * side + col];
}

// Bounds of the lit pixels inside a box; empty (right <= left) if none.
inline pixel_box lit_bounds(std::vector<unsigned char> const& px, int side, pixel_box b)
{
    pixel_box lit = {b.right, b.bottom, b.left, b.top};
    for (int row = b.top; row < b.bottom; ++row) {
        for (int col = b.left; col < b.right; ++col) {
            if (cover_at(px, side, col, row) != 0) {
                lit.left = col < lit.left ? col : lit.left;
                lit.right = col + 1 > lit.right ? col + 1 : lit.right;
                lit.top = row < lit.top ? row : lit.top;
                lit.bottom = row + 1 > lit.bottom ? row + 1 : lit.bottom;
            }
        }
    }
    return lit;
}

// The coverage bytes of a box, row by row.
inline std::vector<unsigned char> cover_of(std::vector<unsigned char> const& px, int side,
                                           pixel_box b)
{
    std::vector<unsigned char> out;
    for (int row = b.top; row < b.bottom; ++row) {
        for (int col = b.left; col < b.right; ++col) {
            out.push_back(cover_at(px, side, col, row));
        }
    }
    return out;
}

#endif
