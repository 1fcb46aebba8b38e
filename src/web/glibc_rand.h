// The GNU C library's rand and srand, as its manual and the published
// analyses of it describe them, for platforms whose own C library draws
// other numbers (the browser's wasi-libc): the same seed must lay the
// flying lines out as on the desktop.
#ifndef VOSKA_GLIBC_RAND_H
#define VOSKA_GLIBC_RAND_H

void glibc_srand(unsigned int seed);
int glibc_rand();  // 0 to 2^31 - 1

#endif
