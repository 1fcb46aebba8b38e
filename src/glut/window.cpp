// The show's window: made full screen with its callbacks, before anything
// touches GL.
#include "window.h"

#include "show.h"

#include <GL/freeglut.h>

#include <string>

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
    glutFullScreen();
    glutDisplayFunc(display);
    glutReshapeFunc(reshape);
    glutKeyboardFunc(keyboard);
    glutSpecialFunc(special);
    glutIdleFunc(idle);
    glutSetCursor(GLUT_CURSOR_NONE);
}
