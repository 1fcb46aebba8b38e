// The viewer's keys.  Every event the toolkit delivers, repeats included,
// acts once; keys without a function are echoed on stdout.
#include "show.h"

#include "../tool/tool.h"

#include <GL/freeglut.h>

#include <cstdio>

namespace {

void toggle_pause()
{
    m_pause = !m_pause;
    if (m_pause) {
        // No idle callback at all: a paused show costs nothing.
        glutIdleFunc(nullptr);
        glutPostRedisplay();  // one frame with the pause label
    } else {
        // A fresh reading keeps the pause out of the show time.
        m_prevtime = timeGetTime();
        glutIdleFunc(idle);
    }
}

void step(unsigned int delta)
{
    m_lapsetime += delta;  // modulo 2^32: below 0 wraps past the end
    glutPostRedisplay();
}

}  // namespace

void keyboard(unsigned char key, int, int)
{
    switch (key) {
    case 27:
    case 'q':
        my_exit(0);
    case ' ':
        toggle_pause();
        break;
    case 'f':
        m_show_fps = !m_show_fps;
        break;
    default:
        printf("key: %c(%u)\n", key, static_cast<unsigned int>(key));
        break;
    }
}

void special(int key, int, int)
{
    switch (key) {
    case GLUT_KEY_LEFT:
        step(0u - 1000u);
        break;
    case GLUT_KEY_UP:  // Up steps back in time
        step(0u - 100u);
        break;
    case GLUT_KEY_RIGHT:
        step(1000u);
        break;
    case GLUT_KEY_DOWN:
        step(100u);
        break;
    default:
        printf("special: %d\n", key);
        break;
    }
}
