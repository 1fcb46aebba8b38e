// The window's X class, which docks and task bars match to the menu entry
// (its StartupWMClass).  freeglut sets none, and has no call for it, so it
// is set on the window of the current GL context.
#include "window.h"

#include <GL/glx.h>
#include <X11/Xutil.h>

#include <string>

void set_window_class(char const* name)
{
    Display* display = glXGetCurrentDisplay();
    GLXDrawable const window = glXGetCurrentDrawable();
    if (display == nullptr || window == 0) {
        return;
    }
    std::string text = name;
    XClassHint hint;
    hint.res_name = text.data();
    hint.res_class = text.data();
    XSetClassHint(display, window, &hint);
    XFlush(display);
}
