// Mesa's own allocations under LeakSanitizer; see mesa_leaks.cpp.
#ifndef VOSKA_MESA_LEAKS_H
#define VOSKA_MESA_LEAKS_H

// Call once the window is made, when the GL driver is loaded.
void keep_modules_loaded();

#endif
