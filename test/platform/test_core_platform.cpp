// The show's core with the fake platform, drawn headless: no X server and no
// window toolkit in the process.  What the frame cycle, the keys, the overlay
// text and the exit ask of their platform, and the frames they draw.
#include "fake_clock.h"
#include "fake_platform.h"
#include "headless.h"
#include "platform.h"
#include "show.h"

#include <GL/gl.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> read_frame()
{
    std::vector<unsigned char> px(1024 * 1024 * 4);
    glReadPixels(0, 0, 1024, 1024, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
}

std::vector<unsigned char> frame_at_swap;

void keep_frame_at_swap()
{
    frame_at_swap = read_frame();
}

// The GL and the pictures, once a process, for the cases that draw; the keys
// and the clock need neither.
void load_show()
{
    static bool loaded;
    if (!loaded) {
        loaded = true;
        ASSERT_TRUE(headless_open("test", 1024, 1024));
        my_init();
    }
    reshape(1024, 1024);
}

class core : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake_platform_reset();
        m_pause = false;
        m_show_fps = false;
    }
};

TEST_F(core, display_draws_the_frame_then_swaps_once)
{
    ASSERT_NO_FATAL_FAILURE(load_show());
    // Blue beforehand, which no frame of the show has everywhere.
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0, 0, 0, 0);
    fake_on_swap = keep_frame_at_swap;
    show_time_set(50);
    display();
    EXPECT_EQ(fake_swaps, 1);
    EXPECT_EQ(fake_redisplays, 0);
    EXPECT_TRUE(fake_idle.empty());

    render_frame();
    std::vector<unsigned char> const drawn = read_frame();
    ASSERT_EQ(frame_at_swap.size(), drawn.size());
    EXPECT_TRUE(frame_at_swap == drawn) << "the swap came before the frame was drawn";
    // Picture 5 in its black margin.
    size_t const margin = (512 * 1024 + 4) * 4, picture = (30 * 1024 + 30) * 4;
    EXPECT_EQ(drawn[margin] + drawn[margin + 1] + drawn[margin + 2], 0);
    EXPECT_NE(drawn[picture] + drawn[picture + 1] + drawn[picture + 2], 0);
}

TEST_F(core, idle_asks_for_one_frame)
{
    show_time_set(100);
    m_prevtime = 1000;
    fake_clock_now = 1040;
    idle();
    EXPECT_EQ(m_lapsetime, 140u);
    EXPECT_EQ(fake_redisplays, 1);
    EXPECT_EQ(fake_swaps, 0);
}

struct key_case {
    char const* name;
    bool special;
    int code;
    bool paused;            // before the key
    int redisplays;         // asked for by the key
    std::vector<bool> idle;  // what the key asked of platform_idle
    unsigned int lapse_after;
};

void PrintTo(key_case const& c, std::ostream* os)
{
    *os << c.name;
}

key_case const key_cases[] = {
    {"space_pauses", false, ' ', false, 1, {false}, 5000},
    {"space_resumes", false, ' ', true, 0, {true}, 5000},
    {"left", true, platform_key_left, false, 1, {}, 4000},
    {"up", true, platform_key_up, true, 1, {}, 4900},
    {"right", true, platform_key_right, false, 1, {}, 6000},
    {"down", true, platform_key_down, true, 1, {}, 5100},
    {"f", false, 'f', false, 0, {}, 5000},
    {"echoed_key", false, 'a', false, 0, {}, 5000},
    {"echoed_special", true, 1, false, 0, {}, 5000},
};

class core_keys : public core, public ::testing::WithParamInterface<key_case> {};

TEST_P(core_keys, ask_the_platform_for_frames_and_idle)
{
    key_case const& c = GetParam();
    m_pause = c.paused;
    show_time_set(5000);
    m_prevtime = 1;
    fake_clock_now = 77000;
    testing::internal::CaptureStdout();
    if (c.special) {
        special(c.code, 0, 0);
    } else {
        keyboard(static_cast<unsigned char>(c.code), 0, 0);
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(fake_redisplays, c.redisplays);
    EXPECT_EQ(fake_idle, c.idle);
    EXPECT_EQ(fake_swaps, 0);
    EXPECT_EQ(m_lapsetime, c.lapse_after);
    if (c.idle == std::vector<bool>{true}) {
        EXPECT_EQ(m_prevtime, 77000u);  // the pause is left out of the show time
    }
}

INSTANTIATE_TEST_SUITE_P(keys, core_keys, ::testing::ValuesIn(key_cases),
                         [](auto const& info) { return info.param.name; });

// The pause label at 9500 ms (the ending: no shake), placed glyph by glyph
// from x 467 by the platform's own advances, in the fin caption's grey.
TEST_F(core, pause_label_is_placed_by_the_platforms_glyph_widths)
{
    ASSERT_NO_FATAL_FAILURE(load_show());
    m_pause = true;
    show_time_set(9500);
    render_frame();
    char const* const label = "- pause -";
    ASSERT_EQ(fake_glyphs.size(), strlen(label));
    float x = 467;
    std::vector<unsigned char> const px = read_frame();
    for (size_t i = 0; i < fake_glyphs.size(); ++i) {
        fake_glyph const& g = fake_glyphs[i];
        EXPECT_EQ(g.c, label[i]);
        EXPECT_TRUE(g.valid) << i;
        EXPECT_NEAR(g.x, x, 0.01) << i;
        EXPECT_NEAR(g.y, 512, 0.01) << i;
        // Inside the block, clear of its edges.
        size_t const at = ((512 + 3) * 1024 + static_cast<size_t>(x) + 1) * 4;
        EXPECT_EQ(px[at], 204) << i;
        EXPECT_EQ(px[at + 1], 204) << i;
        EXPECT_EQ(px[at + 2], 204) << i;
        x += static_cast<float>(fake_glyph_advance(g.c));
    }
}

struct fps_case {
    char const* name;
    int height;
    bool fps_shown;  // at y 150, below the view on screens wider than 512:362
};

void PrintTo(fps_case const& c, std::ostream* os)
{
    *os << c.name;
}

class core_fps : public core, public ::testing::WithParamInterface<fps_case> {};

// The frame-rate text from one raster position: each glyph where the one
// before it moved the position; the label beside it on every screen.
TEST_P(core_fps, text_follows_the_platforms_advances_where_in_view)
{
    fps_case const& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(load_show());
    reshape(1024, c.height);
    m_framecount = 0;
    m_prevsecond = 0;
    m_fps = 0;
    fake_clock_now = 5000;  // a new second: the figure becomes 1
    m_show_fps = true;
    m_pause = true;
    show_time_set(9500);
    render_frame();
    std::string const text = "1 fps";
    ASSERT_EQ(fake_glyphs.size(), text.size() + strlen("- pause -"));
    float x = 100;
    for (size_t i = 0; i < text.size(); ++i) {
        fake_glyph const& g = fake_glyphs[i];
        EXPECT_EQ(g.c, text[i]);
        EXPECT_EQ(g.valid, c.fps_shown) << i;
        if (c.fps_shown) {
            EXPECT_NEAR(g.x, x, 0.01) << i;
            EXPECT_NEAR(g.y, 150, 0.01) << i;
        }
        x += static_cast<float>(fake_glyph_advance(g.c));
    }
    for (size_t i = text.size(); i < fake_glyphs.size(); ++i) {
        EXPECT_TRUE(fake_glyphs[i].valid) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(screens, core_fps,
                         ::testing::Values(fps_case{"square", 1024, true},
                                           fps_case{"wide_16_9", 576, false}),
                         [](auto const& info) { return info.param.name; });

TEST_F(core, my_exit_ends_through_the_platform_after_the_errno_report)
{
    EXPECT_EXIT(
        {
            errno = EACCES;
            my_exit(42);
        },
        ::testing::ExitedWithCode(42), "Permission denied\nplatform_exit 42\n$");
}

}  // namespace

int main(int argc, char** argv)
{
    // Nothing here could reach a window system: none can be found.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    ::testing::InitGoogleTest(&argc, argv);
    // The re-executed child of a death test opens its own GL.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    return RUN_ALL_TESTS();
}
