#include "fake_platform.h"

#include "platform.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>

int fake_redisplays;
int fake_swaps;
std::vector<bool> fake_idle;
std::vector<fake_glyph> fake_glyphs;
void (*fake_on_swap)();

void fake_platform_reset()
{
    fake_redisplays = 0;
    fake_swaps = 0;
    fake_idle.clear();
    fake_glyphs.clear();
    fake_on_swap = nullptr;
}

int fake_glyph_advance(int c)
{
    return 4 + c % 3;
}

void platform_post_redisplay()
{
    ++fake_redisplays;
}

void platform_idle(bool on)
{
    fake_idle.push_back(on);
}

void platform_swap_buffers()
{
    if (fake_on_swap != nullptr) {
        fake_on_swap();
    }
    ++fake_swaps;
}

void platform_glyph(int c)
{
    GLfloat pos[4] = {0, 0, 0, 0};
    GLboolean valid = GL_FALSE;
    glGetFloatv(GL_CURRENT_RASTER_POSITION, pos);
    glGetBooleanv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
    fake_glyphs.push_back({c, pos[0], pos[1], valid == GL_TRUE});
    // A bitmap, as a real font's glyph is: drawn in the raster colour, and
    // not at all from an invalid position.  Rows of 4 bytes suit any unpack
    // alignment.
    std::vector<GLubyte> const ones(fake_glyph_height * 4, 0xff);
    int const w = fake_glyph_advance(c);
    glBitmap(w - 1, fake_glyph_height, 0, 0, static_cast<GLfloat>(w), 0, ones.data());
}

int platform_glyph_width(int c)
{
    return fake_glyph_advance(c);
}

void platform_exit(int status)
{
    fprintf(stderr, "platform_exit %d\n", status);
    exit(status);
}
