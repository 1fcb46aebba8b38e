// Start-up after the pictures are loaded: the wait before the show, and the
// show clock's start.
#include "show.h"

#include "../tool/tool.h"

#include <cstdlib>

unsigned int m_prevtime;
bool m_pause;
bool m_show_fps;

void init2()
{
    m_pause = false;
    m_show_fps = getenv("VOSKA_SHOW_FPS") != nullptr;  // any value, even ""
    Sleep(1000);
    // Show time 0 is now: window, loading and the wait never count.
    show_time_set(0);
    m_prevtime = timeGetTime();
}
