// Which show times a recording holds.
#include "render.h"

// Floor, not round: the show clock adds up whole elapsed milliseconds, so i/fps
// seconds into the show it reads the last whole millisecond before that.
unsigned int frame_time(unsigned long long i, unsigned int fps)
{
    return static_cast<unsigned int>(i * 1000 / fps);
}

// floor(i * 1000 / fps) >= from  <=>  i >= from * fps / 1000, and likewise
// for < to, so both ends are the ceilings of those quotients.
void frame_range(unsigned long long* first, unsigned long long* count,
                 unsigned int from, unsigned int to, unsigned int fps)
{
    unsigned long long const a = (static_cast<unsigned long long>(from) * fps + 999) / 1000;
    unsigned long long const b = (static_cast<unsigned long long>(to) * fps + 999) / 1000;
    *first = a;
    *count = b > a ? b - a : 0;
}
