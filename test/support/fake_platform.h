// A platform (platform.h) that records what the show asks of it, for tests of
// the show's core with no window toolkit: linked with show_fake.
#ifndef VOSKA_FAKE_PLATFORM_H
#define VOSKA_FAKE_PLATFORM_H

#include <vector>

// A glyph asked for, with the raster position it was asked at (window
// pixels) and whether that position was valid.
struct fake_glyph {
    int c;
    float x, y;
    bool valid;
};

extern int fake_redisplays;          // platform_post_redisplay calls
extern int fake_swaps;               // platform_swap_buffers calls
extern std::vector<bool> fake_idle;  // each platform_idle, in order
extern std::vector<fake_glyph> fake_glyphs;
// Called at each swap, before it is counted (the frame is still there).
extern void (*fake_on_swap)();

// Every call forgotten; no swap hook.
void fake_platform_reset();

// The fake's glyphs are solid blocks 8 pixels high and one pixel narrower
// than their advance, which differs from character to character.
int const fake_glyph_height = 8;
int fake_glyph_advance(int c);

// platform_exit writes "platform_exit STATUS\n" on stderr, then exits.

#endif
