// The show's platform on freeglut.
#include "platform.h"

#include "show.h"

#include <GL/freeglut.h>

#include <cstdlib>

// Passes each platform call straight to one freeglut or C library function, holding no state.
static_assert(platform_key_left == GLUT_KEY_LEFT && platform_key_up == GLUT_KEY_UP &&
                  platform_key_right == GLUT_KEY_RIGHT &&
                  platform_key_down == GLUT_KEY_DOWN,
              "special() gets freeglut's codes as they are");

void platform_post_redisplay()
{
    glutPostRedisplay();
}

void platform_idle(bool on)
{
    // Null unregisters the callback, so the loop waits for events and m_lapsetime stands still.
    glutIdleFunc(on ? idle : nullptr);
}

void platform_swap_buffers()
{
    glutSwapBuffers();
}

void platform_glyph(int c)
{
    glutBitmapCharacter(GLUT_BITMAP_HELVETICA_10, c);
}

int platform_glyph_width(int c)
{
    // Must be platform_glyph's font: draw_string_center spaces its characters by this width.
    return glutBitmapWidth(GLUT_BITMAP_HELVETICA_10, c);
}

void platform_exit(int status)
{
    // exit flushes stdio, so key echoes still buffered reach stdout.
    exit(status);
}
