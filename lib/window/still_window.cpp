#include "still_window.h"

#include "show.h"
#include "window.h"

#include <GL/freeglut.h>

#include <cstdio>

#include <unistd.h>

namespace {

void no_display()
{
}

}  // namespace

bool still_window(char const* title, int* width, int* height)
{
    initglut(title);  // returns once the window has been sized, or has not in 5 s
    glutIdleFunc(nullptr);
    glutDisplayFunc(no_display);
    int const want_w = glutGet(GLUT_SCREEN_WIDTH);
    int const want_h = glutGet(GLUT_SCREEN_HEIGHT);
    int seen_w = glutGet(GLUT_WINDOW_WIDTH);
    int seen_h = glutGet(GLUT_WINDOW_HEIGHT);
    // Up to 20 s more for the server to map and size the window under load.
    for (int i = 0; i < 20000 && (seen_w != want_w || seen_h != want_h); ++i) {
        glutMainLoopEvent();
        usleep(1000);
        seen_w = glutGet(GLUT_WINDOW_WIDTH);
        seen_h = glutGet(GLUT_WINDOW_HEIGHT);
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
