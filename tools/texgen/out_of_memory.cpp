// Running out of memory, wherever it happens (the C libraries' failures
// too): natively an exception that main turns into one line; where C++ has
// no exceptions (the browser's build), the line at once and a trap, which
// the page catches.
#include "texgen.h"

#include <cstdio>
#include <new>

void out_of_memory()
{
#if defined(__cpp_exceptions)
    throw std::bad_alloc();
#else
    fputs("texgen: out of memory\n", stderr);
    __builtin_trap();
#endif
}
