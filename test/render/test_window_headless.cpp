// The same show times drawn in the show's own window on the X server and by
// voska-render with no display: the same pixels.  Both are Mesa's llvmpipe
// drawing the same calls into 8-bit RGBA with the same projection, so
// nothing may differ at all.
#include "gl_test.h"
#include "render_run.h"
#include "show.h"

#include <GL/gl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

unsigned int const seed = 11;

// Every phase: picture, bar, photo and caption, lines popping up, lines in
// flight, the fade.
unsigned int const times[] = {50, 5100, 9500, 11850, 13400, 14800};

class window_and_headless : public render_test {
protected:
    // The window first: without an X server it aborts, before the scratch
    // folder exists.
    void SetUp() override
    {
        gl_test_window();
        render_test::SetUp();
    }
};

TEST_F(window_and_headless, draw_the_same_pixels)
{
    gl_test_load_show();
    srand(seed);
    GLint size2 = 0;
    glBindTexture(GL_TEXTURE_2D, my_tex_string[1]);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &size2);
    layout_lines(static_cast<unsigned int>(size2));
    m_pause = false;
    m_show_fps = false;

    int const w = gl_test_width(), h = gl_test_height();
    std::string args = "--size " + std::to_string(w) + "x" + std::to_string(h) +
                       " --seed " + std::to_string(seed) + " frames";
    for (unsigned int t : times) {
        args += " " + std::to_string(t);
    }
    render_result const r = render(args);
    ASSERT_EQ(r.status, 0) << r.err;

    for (unsigned int t : times) {
        char name[64];
        snprintf(name, sizeof name, "/frames/frame-%05u.png", t);
        image img;
        ASSERT_TRUE(read_png(dir + name, &img)) << name;
        ASSERT_EQ(img.width, w);
        ASSERT_EQ(img.height, h);
        gl_test_frame(t);
        long differ = 0;
        int worst = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                rgb const p = gl_test_pixel(x, y);
                unsigned char const* q = img.at(x, y);
                int const d = std::max({std::abs(p.r - q[0]), std::abs(p.g - q[1]),
                                        std::abs(p.b - q[2])});
                differ += d != 0;
                worst = std::max(worst, d);
            }
        }
        EXPECT_EQ(differ, 0) << t << " ms: " << differ << " pixels differ, by up to " << worst;
    }
}

}  // namespace
