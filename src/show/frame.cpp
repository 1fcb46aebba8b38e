// The frame cycle, the projection of the show plane and the show clock.
#include "platform.h"
#include "show.h"

#include "../tool/tool.h"

#include <GL/gl.h>

namespace {
// The twenty attribute groups of OpenGL 1.1.  Mesa's GL_ALL_ATTRIB_BITS has
// all 32 bits set, which is not the same mask.
GLbitfield const all_attrib_bits_1_1 = 0x000fffff;
}  // namespace

void render_frame()
{
    glPushAttrib(all_attrib_bits_1_1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    my_draw();
    // The overlay takes the matrix and colour the scene left, so the text
    // shakes with the countdown.
    if (m_show_fps) {
        calc_fps();
        show_fps();
    }
    if (m_pause) {
        draw_string_center(512, 512, "- pause -");
    }
    glPopAttrib();
}

void display()
{
    render_frame();
    platform_swap_buffers();
}

void reshape(int width, int height)
{
    // A window with no area keeps the projection it had.
    if (width <= 0 || height <= 0) {
        return;
    }
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    float const r = static_cast<float>(static_cast<double>(height) / width);
    glFrustum(-1, 1, -r, r, 1, 1000);
    // The plane's z = 0 lies 512 in front of the eye, where the frustum is
    // 1024 wide.  In the projection, so each frame's glLoadIdentity keeps it.
    glTranslatef(-512, -512, -512);
    glMatrixMode(GL_MODELVIEW);
}

void idle()
{
    unsigned int const now = timeGetTime();
    show_time_add(now - m_prevtime);  // modulo 2^32, so the clock may wrap
    platform_post_redisplay();
    m_prevtime = now;
}
