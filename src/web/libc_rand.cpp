// In the wasm build, the C library's rand and srand are glibc's, so that a
// seed lays the show out as on the desktop.  Defining both keeps the
// linker from taking wasi-libc's.
#include "glibc_rand.h"

#include <cstdlib>

extern "C" void srand(unsigned int seed)
{
    glibc_srand(seed);
}

extern "C" int rand()
{
    return glibc_rand();
}
