// The layout's random numbers.  A file of its own so that tests can link a
// scripted generator in its place.
#include "show.h"

#include <cstdlib>

// glibc's rand runs to 2^31 - 1; its top 15 bits give the 0 to 32767 that
// the layout's divisor expects.
int my_rand()
{
    return rand() >> 16;
}
