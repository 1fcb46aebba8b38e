// A millisecond clock that tests set by hand, linked in place of the real
// one.  Sleep advances it instead of waiting.
#ifndef VOSKA_FAKE_CLOCK_H
#define VOSKA_FAKE_CLOCK_H

extern unsigned int fake_clock_now;
extern unsigned int fake_clock_slept;  // total ms asked of Sleep

#endif
