// The show on the desktop: its window and event loop on freeglut, and the
// platform of platform.h on them.
#ifndef VOSKA_GLUT_WINDOW_H
#define VOSKA_GLUT_WINDOW_H

// The full-screen window titled title, with the show's callbacks and no
// pointer.  Nothing is drawn yet.
void initglut(char const* title);

// The X class of the current GL context's window, which docks and task bars
// match to the menu entry (window_class.cpp).
void set_window_class(char const* name);

#endif
