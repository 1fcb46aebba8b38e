// voska: a sixteen-second countdown and ending, full screen.
#include "window.h"

#include "show.h"

#include <GL/freeglut.h>

int main(int argc, char** argv)
{
    // The program's path becomes the title; no argument is interpreted.
    initglut(argc > 0 && argv[0] != nullptr ? argv[0] : "voska");
    my_init();
    init2();
    glutMainLoop();
    return 0;
}
