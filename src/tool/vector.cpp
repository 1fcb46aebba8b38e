// 3-vectors for the flight of the ending's lines.
#include "tool.h"

#include <cmath>

void normalize(float* dst, float* src)
{
    double const x = src[0], y = src[1], z = src[2];
    double const s = x * x + y * y + z * z;
    float const f = static_cast<float>(1.0 / std::sqrt(s));
    // All of src is read above, so dst may be src.
    dst[0] = static_cast<float>(x * f);
    dst[1] = static_cast<float>(y * f);
    dst[2] = static_cast<float>(z * f);
}

void multiply(float* v, float k)
{
    v[0] = static_cast<float>(static_cast<double>(v[0]) * k);
    v[1] = static_cast<float>(static_cast<double>(v[1]) * k);
    v[2] = static_cast<float>(static_cast<double>(v[2]) * k);
}

void crossproduct(float* r, float* a, float* b)
{
    double const a0 = a[0], a1 = a[1], a2 = a[2];
    double const b0 = b[0], b1 = b[1], b2 = b[2];
    r[0] = static_cast<float>(a1 * b2 - a2 * b1);
    r[1] = static_cast<float>(a2 * b0 - a0 * b2);
    r[2] = static_cast<float>(a0 * b1 - a1 * b0);
}
