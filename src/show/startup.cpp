// Start-up: the window with its callbacks, and the wait before the show.
#include "show.h"

#include "../tool/tool.h"

#include <GL/freeglut.h>

#include <cstdlib>
#include <string>

unsigned int m_lapsetime;
unsigned int m_prevtime;
bool m_pause;
bool m_show_fps;

void initglut(char const* title)
{
    // freeglut needs glutInit before the first window.  It sees the program
    // path alone, so no -display, -geometry or other word reaches it.
    std::string path = title;
    char* argv[] = {path.data(), nullptr};
    int argc = 1;
    glutInit(&argc, argv);

    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_ALPHA | GLUT_DEPTH);
    glutCreateWindow(title);
    set_window_class("voska");
    glutFullScreen();
    glutDisplayFunc(display);
    glutReshapeFunc(reshape);
    glutKeyboardFunc(keyboard);
    glutSpecialFunc(special);
    glutIdleFunc(idle);
    glutSetCursor(GLUT_CURSOR_NONE);
}

void init2()
{
    m_pause = false;
    m_show_fps = getenv("VOSKA_SHOW_FPS") != nullptr;  // any value, even ""
    Sleep(1000);
    // Show time 0 is now: window, loading and the wait never count.
    m_lapsetime = 0;
    m_prevtime = timeGetTime();
}
