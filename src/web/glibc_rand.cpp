// glibc's default generator (random's type 3): an additive lagged Fibonacci
// generator, r[i] = r[i - 3] + r[i - 31] modulo 2^32, each output r[i] >> 1.
// The seed s fills r[0..30]: r[0] = s (1 for 0), then r[i] = 16807 r[i - 1]
// modulo 2^31 - 1, worked with Schrage's method in a 32-bit signed word as
// the C library does (so seeds of 2^31 and more give what glibc gives);
// the first 310 outputs are thrown away.  Before any srand, the state of
// srand(1).
#include "glibc_rand.h"

#include <cstdint>

namespace {

int const degree = 31;
int const separation = 3;

uint32_t my_state[degree];
int my_front;  // r[i - 3]'s slot, which becomes r[i]
int my_rear;   // r[i - 31]'s slot
bool my_seeded;

uint32_t next()
{
    my_state[my_front] += my_state[my_rear];
    uint32_t const out = my_state[my_front] >> 1;
    my_front = (my_front + 1) % degree;
    my_rear = (my_rear + 1) % degree;
    return out;
}

}  // namespace

void glibc_srand(unsigned int seed)
{
    if (seed == 0) {
        seed = 1;
    }
    int32_t word = static_cast<int32_t>(seed);
    my_state[0] = static_cast<uint32_t>(word);
    for (int i = 1; i < degree; ++i) {
        // 16807 * word mod (2^31 - 1) without overflow: 2^31 - 1 is
        // 127773 * 16807 + 2836.  Truncating division, as in C.
        int64_t const hi = word / 127773;
        int64_t const lo = word % 127773;
        int64_t w = 16807 * lo - 2836 * hi;
        if (w < 0) {
            w += 2147483647;
        }
        word = static_cast<int32_t>(static_cast<uint32_t>(w));
        my_state[i] = static_cast<uint32_t>(word);
    }
    my_front = separation;
    my_rear = 0;
    for (int i = 0; i < 10 * degree; ++i) {
        next();
    }
    my_seeded = true;
}

int glibc_rand()
{
    if (!my_seeded) {
        glibc_srand(1);
    }
    return static_cast<int>(next());
}
