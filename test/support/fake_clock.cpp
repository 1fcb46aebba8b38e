/*
 * Sleep raises both counters, unsigned and so wrapping past 0xffffffff; timeGetTime only reads.
 */
#include "fake_clock.h"

#include "tool.h"

unsigned int fake_clock_now;
unsigned int fake_clock_slept;

unsigned int timeGetTime()
{
    return fake_clock_now;
}

void Sleep(unsigned int ms)
{
    fake_clock_slept += ms;
    fake_clock_now += ms;
}
