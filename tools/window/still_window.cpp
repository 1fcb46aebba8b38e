#include "still_window.h"

#include "show.h"
#include "window.h"

#include <GL/freeglut.h>

#include <cstdio>

#include <unistd.h>

namespace {

int seen_w, seen_h;

void no_display()
{
}

void track_reshape(int w, int h)
{
    seen_w = w;
    seen_h = h;
    reshape(w, h);
}

}  // namespace

bool still_window(char const* title, int* width, int* height)
{
    initglut(title);
    glutIdleFunc(nullptr);
    glutDisplayFunc(no_display);
    glutReshapeFunc(track_reshape);
    int const want_w = glutGet(GLUT_SCREEN_WIDTH);
    int const want_h = glutGet(GLUT_SCREEN_HEIGHT);
    // Up to 20 s for the server to map and size the window under load.
    for (int i = 0; i < 20000 && (seen_w != want_w || seen_h != want_h); ++i) {
        glutMainLoopEvent();
        usleep(1000);
    }
    if (seen_w != want_w || seen_h != want_h) {
        fprintf(stderr, "%s: the window is %dx%d, the screen %dx%d\n", title,
                seen_w, seen_h, want_w, want_h);
        return false;
    }
    // Mesa's software buffers take the window's new size at a swap.
    glutSwapBuffers();
    glFinish();
    reshape(seen_w, seen_h);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    *width = seen_w;
    *height = seen_h;
    return true;
}
