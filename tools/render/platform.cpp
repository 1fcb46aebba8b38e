// The show's platform in the recorder: no window, no event loop and no
// keys.  The recorder sets the show time of every frame it draws and reads
// each back itself, so redraw requests and idle have nothing to drive.
#include "render.h"

#include "headless.h"
#include "platform.h"

#include <cstdio>
#include <cstdlib>

namespace {

// The frame-rate counter and the pause label are never recorded, and the
// recorder has no font.  Text asked for is a fault to stop at, not a frame
// to write without it.
[[noreturn]] void no_text(int c)
{
    fprintf(stderr, "voska-render: the show asked for text (character %d), which a "
                    "recording cannot draw\n", c);
    platform_exit(1);
}

}  // namespace

void platform_post_redisplay()
{
}

void platform_idle(bool)
{
}

void platform_swap_buffers()
{
    headless_swap();
}

void platform_glyph(int c)
{
    no_text(c);
}

int platform_glyph_width(int c)
{
    no_text(c);
}

void platform_exit(int status)
{
    // A failed load ends the run here (my_exit): the loader's reports, held
    // until now, say why.
    quiet_load_pass_on();
    exit(status);
}
