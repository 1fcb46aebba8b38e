// A GL context with no display at all, for the programs and tests that draw
// the show off screen: EGL on Mesa's surfaceless platform, a desktop-GL
// compatibility context (the show draws with the fixed-function pipeline),
// and a pbuffer of the asked size with what the show's window asks for:
// 8-bit RGBA colour and a depth buffer.  No X server, no DISPLAY.
//
// A pbuffer rather than a framebuffer object: Mesa draws into it as into a
// window, the same way up, so a frame comes out the same to the last bit as
// in the show's window (a framebuffer object, drawn the other way up, gave
// edge pixels off by one).
//
// The show's GL calls go through libGL; glvnd dispatches them to whichever
// context is current on the thread, this one included.
#ifndef VOSKA_HEADLESS_H
#define VOSKA_HEADLESS_H

// Makes the context current on the calling thread with the pbuffer to draw
// in and read from (GL_BACK) and a pack alignment of 1.  The viewport and
// the projection are the caller's (the show's reshape).  Returns false after
// one message on stderr that starts with who.
bool headless_open(char const* who, int width, int height);

// Destroys the pbuffer and the context; headless_open may follow again.
void headless_close();

// eglSwapBuffers on the pbuffer, which leaves its one buffer as it is.
void headless_swap();

#endif
