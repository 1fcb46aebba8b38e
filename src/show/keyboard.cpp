// The viewer's keys.  Every event the toolkit delivers, repeats included,
// acts once; keys without a function are echoed on stdout.
#include "platform.h"
#include "show.h"

#include "../tool/tool.h"

#include <cstdio>

namespace {

void toggle_pause()
{
    m_pause = !m_pause;
    if (m_pause) {
        // No idle callback at all: a paused show costs nothing.
        platform_idle(false);
        platform_post_redisplay();  // one frame with the pause label
    } else {
        // A fresh reading keeps the pause out of the show time.
        m_prevtime = timeGetTime();
        platform_idle(true);
    }
}

void step(unsigned int delta)
{
    show_time_add(delta);
    platform_post_redisplay();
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
    case platform_key_left:
        step(0u - 1000u);
        break;
    case platform_key_up:  // Up steps back in time
        step(0u - 100u);
        break;
    case platform_key_right:
        step(1000u);
        break;
    case platform_key_down:
        step(100u);
        break;
    default:
        printf("special: %d\n", key);
        break;
    }
}
