/*
 * Keeps one window for the whole process and a copy of the last frame read from it. gl_test_frame
 * sets the time, renders and calls gl_test_read, which fills that copy; the probes and the PPM
 * writer use the copy and do not touch GL. A test that draws by itself therefore has to call
 * gl_test_read before it probes.
 */
#include "gl_test.h"

#include "show.h"
#include "still_window.h"

#include <GL/freeglut.h>

#include <cstdio>
#include <cstdlib>

namespace {

bool made;
int win_w, win_h;
// Size of the cached frame, zero until the first read, so that an early probe falls outside it.
int read_w, read_h;
std::vector<unsigned char> pixels;

}  // namespace

void gl_test_window()
{
    // The re-executed child of a death test makes its own window.  Set on
    // every call: gtest restores its flags after each test.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (made) {
        return;
    }
    // Can be set before the window exists, because both failures below abort the process.
    made = true;
    if (getenv("DISPLAY") == nullptr) {
        fprintf(stderr, "gl_test: DISPLAY is not set; run under scripts/with-xvfb\n");
        abort();
    }
    if (!still_window("voska-test", &win_w, &win_h)) {
        abort();
    }
    glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);
}

int gl_test_width()
{
    return win_w;
}

int gl_test_height()
{
    return win_h;
}

void gl_test_load_show()
{
    gl_test_window();
    my_init();
}

void gl_test_frame(unsigned int t)
{
    show_time_set(t);
    render_frame();
    gl_test_read();
}

void gl_test_read()
{
    glFinish();
    read_w = win_w;
    read_h = win_h;
    pixels.assign(static_cast<size_t>(read_w) * read_h * 3, 0);
    // Rows arrive without gaps only if 3 * width fits the pack alignment; at the default of 4, a
    // width of 1024 gives 3072 bytes, which does.
    glReadPixels(0, 0, read_w, read_h, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
}

rgb gl_test_pixel(int x, int y)
{
    if (x < 0 || y < 0 || x >= read_w || y >= read_h) {
        // No real channel is -1, so with tol 0 a probe outside the frame fails instead of reading
        // past the cache.
        return {-1, -1, -1};
    }
    unsigned char const* p = &pixels[(static_cast<size_t>(y) * read_w + x) * 3];
    return {p[0], p[1], p[2]};
}

namespace {

bool near(rgb a, rgb b, int tol)
{
    return abs(a.r - b.r) <= tol && abs(a.g - b.g) <= tol && abs(a.b - b.b) <= tol;
}

}  // namespace

::testing::AssertionResult probe_pixel(int x, int y, rgb want, int tol)
{
    rgb const got = gl_test_pixel(x, y);
    if (near(got, want, tol)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "pixel (" << x << ", " << y << ") is (" << got.r << ", " << got.g
           << ", " << got.b << "), want (" << want.r << ", " << want.g << ", "
           << want.b << ") within " << tol;
}

::testing::AssertionResult probe_rect(int x0, int y0, int x1, int y1, rgb want,
                                      int tol)
{
    // Counts every differing pixel but keeps the place of the first, going up from the bottom row.
    // An empty rectangle succeeds.
    int bad = 0;
    int fx = 0, fy = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            if (!near(gl_test_pixel(x, y), want, tol)) {
                if (bad++ == 0) {
                    fx = x;
                    fy = y;
                }
            }
        }
    }
    if (bad == 0) {
        return ::testing::AssertionSuccess();
    }
    rgb const got = gl_test_pixel(fx, fy);
    return ::testing::AssertionFailure()
           << bad << " pixels of [" << x0 << ", " << x1 << ") x [" << y0 << ", "
           << y1 << ") differ; first (" << fx << ", " << fy << ") is (" << got.r
           << ", " << got.g << ", " << got.b << "), want (" << want.r << ", "
           << want.g << ", " << want.b << ") within " << tol;
}

void gl_test_save_ppm(std::string const& path)
{
    FILE* fp = fopen(path.c_str(), "wb");
    if (fp == nullptr) {
        return;
    }
    fprintf(fp, "P6\n%d %d\n255\n", read_w, read_h);
    // PPM stores the top row first and the cache the bottom row first, so the rows go out
    // backwards.
    for (int y = read_h - 1; y >= 0; --y) {
        fwrite(&pixels[static_cast<size_t>(y) * read_w * 3], 1,
               static_cast<size_t>(read_w) * 3, fp);
    }
    fclose(fp);
}

unsigned int gl_test_texture(int width, int height, unsigned int format,
                             std::vector<unsigned char> const& bytes)
{
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // The default minifying filter wants mipmaps; with level 0 alone the texture would be
    // incomplete and not be applied.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    // Tightly packed rows need alignment 1: at 4, a row of 3 alpha bytes would be read as 4. The
    // default is put back after the upload.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), width, height, 0,
                 format, GL_UNSIGNED_BYTE, bytes.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    return tex;
}
