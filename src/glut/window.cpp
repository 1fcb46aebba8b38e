// The show's window: made full screen with its callbacks, before anything
// touches GL.
#include "window.h"

#include "show.h"

#include <GL/freeglut.h>

#include <string>

#include <unistd.h>

namespace {

int made_w, made_h;  // the window as freeglut made it
bool sized;

void draw_nothing()
{
}

void note_size(int width, int height)
{
    reshape(width, height);
    sized = sized || width != made_w || height != made_h ||
            (width == glutGet(GLUT_SCREEN_WIDTH) && height == glutGet(GLUT_SCREEN_HEIGHT));
}

// freeglut sends the full-screen request only when its loop next runs, left
// to itself after the loading and the wait; and Mesa's software GL gives a
// window's buffers a new size only at a swap.  So the first frames of the
// show were drawn at freeglut's default size, in a corner.  Here the loop
// runs until the server or the window manager has sized the window, with
// nothing of the show drawn and no key acted on (a key of that moment is
// lost), and a swap of a cleared frame gives the buffers that size.  No
// size or position is asked for.
void take_full_screen()
{
    glutDisplayFunc(draw_nothing);  // the loop wants one
    glutReshapeFunc(note_size);
    glutKeyboardFunc(nullptr);
    glutSpecialFunc(nullptr);
    made_w = glutGet(GLUT_WINDOW_WIDTH);
    made_h = glutGet(GLUT_WINDOW_HEIGHT);
    // Up to 5 s for a busy server or window manager; a window that nothing
    // sizes plays at the size it has.
    for (int i = 0; i < 5000 && !sized; ++i) {
        glutMainLoopEvent();
        if (!sized) {
            usleep(1000);
        }
    }
    glClear(GL_COLOR_BUFFER_BIT);
    glutSwapBuffers();
    glutDisplayFunc(display);
    glutReshapeFunc(reshape);
    glutKeyboardFunc(keyboard);
    glutSpecialFunc(special);
}

}  // namespace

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
    take_full_screen();
}
