// The show time: the one place that writes it.  The clock, the keys and
// the programs that draw chosen times (the recorder, the page, the tests)
// all go through here.
#include "show.h"

unsigned int m_lapsetime;

void show_time_set(unsigned int t)
{
    m_lapsetime = t;
}

void show_time_add(unsigned int delta)
{
    m_lapsetime += delta;  // modulo 2^32: below 0 wraps past the end
}
