// The countdown: each second a numbered picture for 100 ms, then the
// loading bar, all of it shaken.
#include "show.h"

#include "../tool/tool.h"

#include <GL/gl.h>

void draw_countdown(unsigned int t)
{
    float dx, dy;
    shake_offset(&dx, &dy, t);
    // No push: the shake stays for the overlay text drawn after the scene.
    glTranslatef(dx, dy, 0);
    if (t % 1000u <= 99u) {
        draw_numbered_picture(t);
    } else {
        draw_loading_bar(t);
    }
}

void draw_numbered_picture(unsigned int t)
{
    unsigned int const* const pictures[9] = {
        &my_tex_positive[5], &my_tex_positive[4], &my_tex_positive[3],
        &my_tex_positive[2], &my_tex_positive[1], &my_tex_positive[0],
        &my_tex_negative[0], &my_tex_negative[1], &my_tex_negative[2],
    };
    glBindTexture(GL_TEXTURE_2D, *pictures[t / 1000u]);
    glEnable(GL_TEXTURE_2D);
    glColor4f(1, 1, 1, 1);
    texbox(10, 10, 1014, 1014);
    glDisable(GL_TEXTURE_2D);
}
