// voska as it starts (the desktop's own main, linked with this file), with
// the show clock held still and the first frame held on the screen: the
// wait before the show is real, no time passes for the show, and the first
// swap in the event loop is the last.  It then writes "first frame WxH" (the viewport it was
// drawn in) on stdout and waits to be killed, so that a test can read the
// screen as that frame left it.
#include "tool.h"

#include <GL/gl.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include <unistd.h>

unsigned int timeGetTime()
{
    return 0;
}

void Sleep(unsigned int ms)
{
    timespec left = {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

// Linked with --wrap=glutMainLoop and --wrap=glutSwapBuffers: the show's
// frames are the swaps inside the loop.
bool looping;

extern "C" void __real_glutMainLoop();
extern "C" void __wrap_glutMainLoop()
{
    looping = true;
    __real_glutMainLoop();
}

extern "C" void __real_glutSwapBuffers();
extern "C" void __wrap_glutSwapBuffers()
{
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    __real_glutSwapBuffers();
    if (!looping) {
        return;
    }
    glFinish();
    printf("first frame %dx%d\n", viewport[2], viewport[3]);
    fflush(stdout);
    for (;;) {
        pause();
    }
}
