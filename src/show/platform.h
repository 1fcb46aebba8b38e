// What the show needs of the machine it runs on.  The show itself names no
// window toolkit: every program that plays it (the GLUT window, the headless
// recorder, the browser) provides all of these, and calls the show's
// display, reshape, keyboard, special and idle as its callbacks.  The clock
// and the sleep are timeGetTime and Sleep of tool.h.
#ifndef VOSKA_PLATFORM_H
#define VOSKA_PLATFORM_H

// Asks for one display() soon; requests before it comes make one frame.
void platform_post_redisplay();

// idle() called between frames while on; never while off.
void platform_idle(bool on);

// Shows the frame that display() has just drawn.
void platform_swap_buffers();

// One glyph of GLUT's 10-pixel Helvetica at the current raster position,
// which it moves on by the glyph's advance; and that advance in pixels.
void platform_glyph(int c);
int platform_glyph_width(int c);

// The end of my_exit: the process ends with the status.
[[noreturn]] void platform_exit(int status);

// The special keys special() acts on, by their GLUT codes, which every
// platform passes on as they are; other codes are only echoed.
int const platform_key_left = 100;
int const platform_key_up = 101;
int const platform_key_right = 102;
int const platform_key_down = 103;

#endif
