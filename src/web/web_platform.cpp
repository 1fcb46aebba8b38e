// The browser's platform: what the show asks of the machine, served by the
// page (voska.js) through the functions it gives the module, and the entry
// points the page calls.  The page runs one frame loop on
// requestAnimationFrame: idle() while the show runs, display() when a
// redraw was asked for.
#include "platform.h"
#include "show.h"

#include "../tool/tool.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>

#define WEB_IMPORT(name) __attribute__((import_module("voska"), import_name(#name)))

extern "C" {
WEB_IMPORT(post_redisplay) void web_post_redisplay();
WEB_IMPORT(idle) void web_idle(int on);
WEB_IMPORT(glyph) void web_glyph(int c);
WEB_IMPORT(glyph_width) int web_glyph_width(int c);
WEB_IMPORT(now) unsigned int web_now();  // ms, modulo 2^32
}

// page.js passes GLUT's special-key codes, as special() takes them.
static_assert(platform_key_left == 100 && platform_key_up == 101 && platform_key_right == 102 &&
                  platform_key_down == 103,
              "the page's codes for the arrow keys");

namespace {

// The one-second wait of init2 must not block the page: Sleep sets a wake
// time, the clock reads no earlier than it, and the page starts the frame
// loop only once the wake time has come.
unsigned int my_wake;
bool my_waiting;

}  // namespace

void platform_post_redisplay()
{
    web_post_redisplay();
}

void platform_idle(bool on)
{
    web_idle(on ? 1 : 0);
}

void platform_swap_buffers()
{
    // The browser shows the canvas when the frame's task ends.
}

void platform_glyph(int c)
{
    web_glyph(c);
}

int platform_glyph_width(int c)
{
    return web_glyph_width(c);
}

void platform_exit(int status)
{
    // exit flushes stdout and stderr, then WASI's proc_exit, which the page
    // turns into the end of the show (status 0) or its failure.
    exit(status);
}

unsigned int timeGetTime()
{
    unsigned int const now = web_now();
    if (my_waiting) {
        if (static_cast<int>(now - my_wake) < 0) {
            return my_wake;
        }
        my_waiting = false;
    }
    return now;
}

void Sleep(unsigned int ms)
{
    my_wake = timeGetTime() + ms;
    my_waiting = true;
}

// Entry points for the page.
extern "C" {

// my_init and init2, the lines laid out again from seed when the page was
// given one (as voska-render's --seed does).  A picture that fails to load
// ends the module here, through my_exit(1).
__attribute__((export_name("web_start"))) void web_start(int seeded, unsigned int seed)
{
    my_init();
    if (seeded) {
        my_seed_lines(seed);
    }
    init2();
}

// Milliseconds until the wake time of the wait (0 once it has come).
__attribute__((export_name("web_wait_left"))) unsigned int web_wait_left()
{
    if (!my_waiting) {
        return 0;
    }
    int const left = static_cast<int>(my_wake - web_now());
    if (left <= 0) {
        my_waiting = false;
        return 0;
    }
    return static_cast<unsigned int>(left);
}

__attribute__((export_name("web_idle"))) void web_idle_cb()
{
    idle();
}

__attribute__((export_name("web_display"))) void web_display()
{
    display();
}

__attribute__((export_name("web_reshape"))) void web_reshape(int width, int height)
{
    reshape(width, height);
}

__attribute__((export_name("web_keyboard"))) void web_keyboard(int key)
{
    keyboard(static_cast<unsigned char>(key), 0, 0);
}

__attribute__((export_name("web_special"))) void web_special(int key)
{
    special(key, 0, 0);
}

// Whether the show is paused: the page pauses it while the tab is hidden
// or the context lost, as space does, and leaves a viewer's pause alone.
__attribute__((export_name("web_paused"))) int web_paused()
{
    return m_pause ? 1 : 0;
}

// The show time, for the page's tests.
__attribute__((export_name("web_show_time"))) unsigned int web_show_time()
{
    return m_lapsetime;
}

// For the page's tests: the show time set, as the arrow keys step it, and
// a redraw asked for.
__attribute__((export_name("web_seek"))) void web_seek(unsigned int t)
{
    show_time_set(t);
    platform_post_redisplay();
}

// The frame at show time t drawn at once, the clock left out, as
// voska-render steps the show: for recording a video in the page.
__attribute__((export_name("web_draw_at"))) void web_draw_at(unsigned int t)
{
    m_lapsetime = t;
    render_frame();
}

}
