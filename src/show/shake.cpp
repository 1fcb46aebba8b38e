// The countdown's screen shake, up to 2 units each way, from the low byte
// of the show time: y sweeps down every 256 ms, x jumps about with the
// byte's bits reversed.
#include "show.h"

namespace {

unsigned int reverse_bits(unsigned int b)
{
    b = ((b & 0xf0u) >> 4 | (b & 0x0fu) << 4) & 0xffu;
    b = ((b & 0xccu) >> 2 | (b & 0x33u) << 2) & 0xffu;
    b = ((b & 0xaau) >> 1 | (b & 0x55u) << 1) & 0xffu;
    return b;
}

}  // namespace

void shake_offset(float* dx, float* dy, unsigned int t)
{
    unsigned int const b = t % 256u;
    unsigned int const r = reverse_bits(b);
    float const rx = static_cast<float>(r / 255.0);
    float const ry = static_cast<float>(b / 255.0);
    *dx = static_cast<float>((rx - 0.5) * 4.0);
    *dy = static_cast<float>(-(ry - 0.5) * 4.0);
}
