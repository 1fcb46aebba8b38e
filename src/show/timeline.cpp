// The timeline: which scene a show time draws, and where the show ends.
#include "show.h"

void my_draw()
{
    unsigned int const t = m_lapsetime;  // unsigned: a time below 0 is huge
    if (t <= 8999u) {
        draw_countdown(t);
    } else if (t <= 15999u) {
        draw_ending(t);
    } else {
        my_exit(0);
    }
}
