// The platform's millisecond clock and sleep.  Kept apart from the rest of
// the library so that tests can link a clock of their own instead.
#include "tool.h"

#include <cerrno>
#include <ctime>

unsigned int timeGetTime()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    unsigned long long const ms =
        static_cast<unsigned long long>(ts.tv_sec) * 1000u +
        static_cast<unsigned long long>(ts.tv_nsec) / 1000000u;
    return static_cast<unsigned int>(ms);  // wraps modulo 2^32
}

void Sleep(unsigned int ms)
{
    timespec left = {static_cast<time_t>(ms / 1000),
                     static_cast<long>(ms % 1000) * 1000000L};
    // A signal must not cut the wait short, nor leave EINTR in errno for
    // the exit report to show.
    int const saved = errno;
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
    errno = saved;
}
