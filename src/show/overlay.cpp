// Overlay text: the frame-rate counter and the text routines behind it and
// the pause label.  Positions are show-plane points, not window pixels.
#include "platform.h"
#include "show.h"

#include "../tool/tool.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstring>

unsigned int m_framecount;
unsigned int m_prevsecond;
unsigned int m_fps;

void draw_string(float x, float y, char const* s)
{
    size_t const len = strlen(s);
    glRasterPos2f(x, y);
    for (size_t i = 0; i < len; ++i) {
        platform_glyph(static_cast<unsigned char>(s[i]));
    }
}

void draw_string_center(float x, float y, char const* s)
{
    unsigned int const len = static_cast<unsigned int>(strlen(s));
    // Assumes 10 units a character, whatever the glyphs really are.
    float xc = static_cast<float>(static_cast<double>(x) - len * 10 / 2);
    for (unsigned int i = 0; i < len; ++i) {
        int const c = static_cast<unsigned char>(s[i]);
        // Each character has a raster position, and is clipped, by itself.
        glRasterPos2f(xc, y);
        platform_glyph(c);
        xc = static_cast<float>(static_cast<double>(xc) + platform_glyph_width(c));
    }
}

void calc_fps()
{
    // Counted before the test: the frame that sees the new second belongs
    // to the second that ended.
    ++m_framecount;
    unsigned int const s = timeGetTime() / 1000;
    if (s != m_prevsecond) {
        m_prevsecond = s;
        m_fps = m_framecount;
        m_framecount = 0;
    }
}

void show_fps()
{
    char buf[256];
    snprintf(buf, sizeof buf, "%d fps", static_cast<int>(m_fps));
    glColor4f(1, 1, 1, 1);
    draw_string(100, 150, buf);
}
