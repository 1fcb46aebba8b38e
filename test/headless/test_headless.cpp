// The headless GL in this process, with DISPLAY taken away first: a
// pbuffer of the asked size and formats, the show drawn into it by its
// own frame code and probed, and the refusals.
#include "headless.h"
#include "platform.h"
#include "show.h"

#include <GL/gl.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

struct rgba {
    int r, g, b, a;
};

rgba pixel(int x, int y)
{
    unsigned char p[4] = {0, 0, 0, 0};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2], p[3]};
}

bool is(rgba p, int r, int g, int b)
{
    return p.r == r && p.g == g && p.b == b;
}

struct size_case {
    int w, h;
};

void PrintTo(size_case const& c, std::ostream* os)
{
    *os << c.w << "x" << c.h;
}

class headless : public ::testing::TestWithParam<size_case> {
protected:
    void TearDown() override { headless_close(); }
};

// What the show's window asks for (GLUT_RGBA | GLUT_ALPHA | GLUT_DEPTH), at
// sizes even and odd, wide and tall.
TEST_P(headless, gives_a_pbuffer_of_the_size_with_alpha_and_depth)
{
    size_case const c = GetParam();
    ASSERT_EQ(getenv("DISPLAY"), nullptr);
    ASSERT_TRUE(headless_open("test", c.w, c.h));
    GLint bits[3] = {0, 0, 0};
    glGetIntegerv(GL_RED_BITS, &bits[0]);
    glGetIntegerv(GL_ALPHA_BITS, &bits[1]);
    glGetIntegerv(GL_DEPTH_BITS, &bits[2]);
    EXPECT_EQ(bits[0], 8);
    EXPECT_EQ(bits[1], 8);
    EXPECT_GE(bits[2], 24);
    // Cleared white, it is white exactly to its last row and column, and
    // nothing lies beyond.
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    std::vector<unsigned char> all(static_cast<size_t>(c.w) * c.h * 4, 0);
    glReadPixels(0, 0, c.w, c.h, GL_RGBA, GL_UNSIGNED_BYTE, all.data());
    for (size_t i = 0; i < all.size(); ++i) {
        ASSERT_EQ(all[i], 255) << "byte " << i;
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(sizes, headless,
                         ::testing::Values(size_case{64, 36}, size_case{1, 1},
                                           size_case{255, 143}, size_case{100, 300}));

class headless_show : public ::testing::Test {
protected:
    void TearDown() override { headless_close(); }
};

// The show from the build's tex/ (the tests run in the build directory):
// at 1024x1024 a unit is a pixel.  5100: the draining bar's 27 cells, shaken
// by (-1, -2); 50: picture 5 inside its black margin.
TEST_F(headless_show, draws_the_show_with_its_own_frame_code)
{
    ASSERT_TRUE(headless_open("test", 1024, 1024));
    reshape(1024, 1024);
    my_init();
    m_pause = false;
    m_show_fps = false;

    show_time_set(5100);
    render_frame();
    for (int k = 0; k < 27; ++k) {
        EXPECT_TRUE(is(pixel(252 + 20 * k - 1, 384 - 2), 255, 255, 255)) << "cell " << k;
        EXPECT_TRUE(is(pixel(261 + 20 * k - 1, 384 - 2), 0, 0, 0)) << "gap " << k;
    }
    EXPECT_TRUE(is(pixel(100, 100), 0, 0, 0));

    show_time_set(50);
    render_frame();
    EXPECT_TRUE(is(pixel(4, 512), 0, 0, 0));
    EXPECT_TRUE(is(pixel(1019, 512), 0, 0, 0));
    EXPECT_FALSE(is(pixel(30, 30), 0, 0, 0));
}

TEST_F(headless_show, opens_again_after_closing_at_another_size)
{
    ASSERT_TRUE(headless_open("test", 32, 32));
    headless_close();
    ASSERT_TRUE(headless_open("test", 48, 16));
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_TRUE(is(pixel(47, 15), 0, 0, 255));
}

struct refusal {
    int w, h;
    char const* message;
};

void PrintTo(refusal const& c, std::ostream* os)
{
    *os << c.w << "x" << c.h;
}

class headless_refuses : public ::testing::TestWithParam<refusal> {
};

TEST_P(headless_refuses, a_size_it_cannot_draw)
{
    refusal const& c = GetParam();
    testing::internal::CaptureStderr();
    bool const ok = headless_open("who", c.w, c.h);
    std::string const err = testing::internal::GetCapturedStderr();
    headless_close();
    EXPECT_FALSE(ok);
    EXPECT_EQ(err.substr(0, err.find(" (")), c.message) << err;
}

INSTANTIATE_TEST_SUITE_P(sizes, headless_refuses,
                         ::testing::Values(
                             refusal{0, 10, "who: no headless GL: a 0x10 frame has no pixels\n"},
                             refusal{1000000, 10, "who: 1000000x10 is larger than this GL draws"}));

// The recorder's platform has no font: text is refused loudly, never drawn
// as nothing.
TEST(recorder_platform, refuses_text_with_a_message)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(platform_glyph('a'), ::testing::ExitedWithCode(1),
                "^voska-render: the show asked for text \\(character 97\\), which a "
                "recording cannot draw\n$");
    EXPECT_EXIT(platform_glyph_width(' '), ::testing::ExitedWithCode(1),
                "\\(character 32\\)");
}

}  // namespace

int main(int argc, char** argv)
{
    // Proof that no window system is needed: none can be found.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
