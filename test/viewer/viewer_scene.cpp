/*
 * Builds the flat test scene once per process and compares text in a drawn frame with a reference
 * drawing. Pixel reads go through the last frame that gl_test_read fetched, which all the helpers
 * share. Since reference_text draws and reads a frame of its own, a region of the show's frame
 * must be captured before it is called. The two patches then go to same_text, which needs the same
 * rectangle in both.
 */
#include "viewer_scene.h"

#include "show.h"

#include <GL/freeglut.h>

namespace {

bool made;

unsigned int flat_rgb(unsigned char v)
{
    // 2 x 2 texels of 3 channels make the 12 bytes.
    return gl_test_texture(2, 2, GL_RGB, std::vector<unsigned char>(12, v));
}

bool same(rgb a, rgb b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

}  // namespace

void viewer_scene()
{
    gl_test_window();
    // Runs on every call, ahead of the early return, so a projection changed by an earlier test is
    // put back.
    reshape(gl_test_width(), gl_test_height());
    if (made) {
        return;
    }
    made = true;
    // The fixed state that my_init sets.
    my_init_gl_state();

    my_photo = true;
    for (unsigned int& t : my_tex_positive) {
        t = flat_rgb(100);
    }
    for (unsigned int& t : my_tex_negative) {
        t = flat_rgb(100);
    }
    my_tex_photo = flat_rgb(255);
    for (unsigned int& t : my_tex_string) {
        t = gl_test_texture(4, 4, GL_ALPHA, std::vector<unsigned char>(16, 0));
    }
    layout_captions(1024);
    layout_lines(1024);
}

void viewer_reset_counter()
{
    m_framecount = 0;
    m_prevsecond = 0;
    m_fps = 0;
}

patch capture(int x0, int y0, int x1, int y1)
{
    patch p{x0, y0, x1, y1, {}};
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            // Row by row with x fastest, the order patch::at indexes: in a box 4 wide from (10,
            // 5), pixel (12, 6) is px[1 * 4 + 2].
            p.px.push_back(gl_test_pixel(x, y));
        }
    }
    return p;
}

patch reference_text(int vw, int vh, int x, int y, char const* s,
                     patch const& box)
{
    glViewport(0, 0, vw, vh);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, vw, 0, vh, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glClear(GL_COLOR_BUFFER_BIT);
    // Must precede glRasterPos2i, which latches the current colour for the bitmaps.
    glColor4f(1, 1, 1, 1);
    glRasterPos2i(x, y);
    for (char const* c = s; *c != 0; ++c) {
        glutBitmapCharacter(GLUT_BITMAP_HELVETICA_10, static_cast<unsigned char>(*c));
    }
    gl_test_read();
    reshape(vw, vh);
    return capture(box.x0, box.y0, box.x1, box.y1);
}

::testing::AssertionResult same_text(patch const& frame, patch const& ref,
                                     rgb ink)
{
    rgb const white = {255, 255, 255};
    // The corner must lie outside the text, and the patch must not be empty.
    rgb const ground = frame.at(frame.x0, frame.y0);
    int glyph = 0, bad = 0, fx = 0, fy = 0;
    for (int y = frame.y0; y < frame.y1; ++y) {
        for (int x = frame.x0; x < frame.x1; ++x) {
            bool const in = same(ref.at(x, y), white);
            glyph += in;
            // bad++ runs only on a mismatch, so it counts them all while fx, fy keep the first.
            if (!same(frame.at(x, y), in ? ink : ground) && bad++ == 0) {
                fx = x;
                fy = y;
            }
        }
    }
    // Without this, a blank reference would match any flat frame.
    if (glyph == 0) {
        return ::testing::AssertionFailure() << "the reference drew no glyph";
    }
    // Text in the background's colour would otherwise match while invisible.
    if (same(ground, ink)) {
        return ::testing::AssertionFailure() << "background has the ink colour";
    }
    if (bad == 0) {
        return ::testing::AssertionSuccess() << glyph << " glyph pixels";
    }
    rgb const got = frame.at(fx, fy);
    bool const in = same(ref.at(fx, fy), white);
    return ::testing::AssertionFailure()
           << bad << " of " << frame.px.size() << " pixels differ (" << glyph
           << " glyph pixels); first (" << fx << ", " << fy << ") is (" << got.r
           << ", " << got.g << ", " << got.b << "), want "
           << (in ? "ink" : "background") << " ("
           << (in ? ink.r : ground.r) << ", " << (in ? ink.g : ground.g) << ", "
           << (in ? ink.b : ground.b) << ")";
}

int count_colour(int x0, int y0, int x1, int y1, rgb c)
{
    int n = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            n += same(gl_test_pixel(x, y), c);
        }
    }
    return n;
}
