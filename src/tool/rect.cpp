// Conversions between pixel rects (y down), position rects and texture rects
// (y up) of a square bitmap.  Arithmetic is done in double and rounded to
// float when stored, so the layout is the same on every compiler.
#include "tool.h"

void bmp2pos(float (*pos)[2], unsigned int const (*bmp)[2], unsigned int size)
{
    unsigned int const m = size - 1;
    // y flips about the last row index, not about size.
    pos[0][0] = static_cast<float>(bmp[0][0]);
    pos[0][1] = static_cast<float>(m - bmp[1][1]);
    pos[1][0] = static_cast<float>(bmp[1][0]);
    pos[1][1] = static_cast<float>(m - bmp[0][1]);
}

void pos2tex(float (*tex)[2], float const (*pos)[2], unsigned int size)
{
    double const m = static_cast<double>(size - 1);
    tex[0][0] = static_cast<float>(pos[0][0] / m);
    tex[0][1] = static_cast<float>(pos[0][1] / m);
    tex[1][0] = static_cast<float>(pos[1][0] / m);
    tex[1][1] = static_cast<float>(pos[1][1] / m);
}

void bmp2tex(float (*tex)[2], unsigned int const (*bmp)[2], unsigned int size)
{
    unsigned int const m = size - 1;
    double const dm = static_cast<double>(m);
    tex[0][0] = static_cast<float>(bmp[0][0] / dm);
    tex[0][1] = static_cast<float>((m - bmp[1][1]) / dm);
    tex[1][0] = static_cast<float>(bmp[1][0] / dm);
    tex[1][1] = static_cast<float>((m - bmp[0][1]) / dm);
}

void centerize_pos(float* center, float (*pos)[2])
{
    double const x0 = pos[0][0], y0 = pos[0][1];
    double const x1 = pos[1][0], y1 = pos[1][1];
    center[0] = static_cast<float>(x0 + (x1 - x0) * 0.5);
    center[1] = static_cast<float>(y0 + (y1 - y0) * 0.5);
    // Relative to the stored (rounded) centre, so base + pos is exact.
    pos[0][0] = static_cast<float>(x0 - center[0]);
    pos[1][0] = static_cast<float>(x1 - center[0]);
    pos[0][1] = static_cast<float>(y0 - center[1]);
    pos[1][1] = static_cast<float>(y1 - center[1]);
}

void multiply_pos(float (*pos)[2], float k)
{
    pos[0][0] = static_cast<float>(static_cast<double>(pos[0][0]) * k);
    pos[0][1] = static_cast<float>(static_cast<double>(pos[0][1]) * k);
    pos[1][0] = static_cast<float>(static_cast<double>(pos[1][0]) * k);
    pos[1][1] = static_cast<float>(static_cast<double>(pos[1][1]) * k);
}
