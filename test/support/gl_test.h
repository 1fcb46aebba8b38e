// Drawing tests against a real X server and Mesa: one full-screen window of
// the show per process, a frame drawn at a chosen show time without a swap,
// and pixels read back from the back buffer and probed.
//
// Pixel (x, y) counts from the lower left of the window, so on the
// 1024 x 1024 test screen it is the show-plane unit from (x, y) to
// (x + 1, y + 1).
#ifndef VOSKA_GL_TEST_H
#define VOSKA_GL_TEST_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct rgb {
    int r, g, b;
};

// Makes the show's window (initglut) once and waits until it is mapped at
// its full-screen size.  The idle callback is removed, so nothing moves the
// show time but the test.  Death tests re-run in a fresh process.
void gl_test_window();
int gl_test_width();
int gl_test_height();

// my_init from the build directory's tex/ (the tests run there).
void gl_test_load_show();

// The frame cycle at show time t, without the swap; then reads the frame.
void gl_test_frame(unsigned int t);

// Reads the back buffer (or the given viewport size) into the cache that
// the probes use.  gl_test_frame calls it.
void gl_test_read();

rgb gl_test_pixel(int x, int y);

// Expected colour at a pixel, each channel within tol.
::testing::AssertionResult probe_pixel(int x, int y, rgb want, int tol = 0);
// Every pixel of [x0, x1) x [y0, y1) within tol of want.
::testing::AssertionResult probe_rect(int x0, int y0, int x1, int y1, rgb want,
                                      int tol = 0);

// Saves the last read frame as a binary PPM, for looking at a failure.
void gl_test_save_ppm(std::string const& path);

// A GL texture from rows of bytes, bottom row first, tightly packed.
unsigned int gl_test_texture(int width, int height, unsigned int format,
                             std::vector<unsigned char> const& bytes);

#endif
