// Axis-aligned quads in immediate mode, corners counter-clockwise from
// (x0, y0) on the y-up show plane.
#include "tool.h"

#include <GL/gl.h>

void box(float x0, float y0, float x1, float y1)
{
    glBegin(GL_QUADS);
    glVertex2f(x0, y0);
    glVertex2f(x1, y0);
    glVertex2f(x1, y1);
    glVertex2f(x0, y1);
    glEnd();
}

// The texture coordinates run with the corners, (0, 0) at (x0, y0) to (1, 1) at (x1, y1), so the
// whole texture covers the quad once.
void texbox(float x0, float y0, float x1, float y1)
{
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(x0, y0);
    glTexCoord2f(1, 0);
    glVertex2f(x1, y0);
    glTexCoord2f(1, 1);
    glVertex2f(x1, y1);
    glTexCoord2f(0, 1);
    glVertex2f(x0, y1);
    glEnd();
}

// Each array holds two opposite corners; the other two are mixed from them, so pos {{-2, -1}, {2,
// 1}} draws (-2, -1), (2, -1), (2, 1), (-2, 1).
void texbox2(float (*pos)[2], float (*tex)[2])
{
    glBegin(GL_QUADS);
    glTexCoord2f(tex[0][0], tex[0][1]);
    glVertex2f(pos[0][0], pos[0][1]);
    glTexCoord2f(tex[1][0], tex[0][1]);
    glVertex2f(pos[1][0], pos[0][1]);
    glTexCoord2f(tex[1][0], tex[1][1]);
    glVertex2f(pos[1][0], pos[1][1]);
    glTexCoord2f(tex[0][0], tex[1][1]);
    glVertex2f(pos[0][0], pos[1][1]);
    glEnd();
}
