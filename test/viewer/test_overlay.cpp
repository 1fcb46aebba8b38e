// The overlay as drawn: the frame-rate figure and where and in what colour
// the frame-rate text and the pause label appear, compared pixel for pixel
// with the same text drawn from hand-worked window positions.
#include "viewer_scene.h"

#include "fake_clock.h"
#include "show.h"

#include <algorithm>
#include <ostream>
#include <string>

namespace {

rgb const white = {255, 255, 255};
rgb const black = {0, 0, 0};
rgb const fin_grey = {204, 204, 204};  // 0.8 of 255

class ViewerOverlay : public ::testing::Test {
protected:
    void SetUp() override
    {
        viewer_scene();
        viewer_reset_counter();
        m_pause = false;
        m_show_fps = false;
        fake_clock_now = 100000;
    }
    void TearDown() override
    {
        reshape(gl_test_width(), gl_test_height());
    }
};

// ---- frame-rate counter, through the frame cycle ----

struct fps_step {
    char const* what;
    unsigned int clock;  // ms
    bool on;             // frame-rate text on for this frame
    unsigned int fps;    // m_fps after the frame
    unsigned int count;  // m_framecount after the frame
    char const* text;    // text expected at (100, 150), or nullptr
};

// Wall-clock seconds 5 to 9; each row is one frame.
fps_step const fps_steps[] = {
    {"first frame rolls over at once", 5000, true, 1, 0, "1 fps"},
    {"same second, counted", 5400, true, 1, 1, "1 fps"},
    {"last ms of the second", 5999, true, 1, 2, nullptr},
    {"new second: 5400, 5999 and this one", 6000, true, 3, 0, "3 fps"},
    {"partial second", 6100, true, 3, 1, nullptr},
    {"partial second", 6500, true, 3, 2, nullptr},
    {"partial second", 6700, true, 3, 3, nullptr},
    {"off: not counted", 7200, false, 3, 3, ""},
    {"off over a new second", 8300, false, 3, 3, ""},
    {"on again: the partial count plus one", 9100, true, 4, 0, "4 fps"},
    {"next frame", 9200, true, 4, 1, "4 fps"},
};

TEST_F(ViewerOverlay, CounterAcrossRollovers)
{
    for (fps_step const& s : fps_steps) {
        SCOPED_TRACE(std::string(s.what) + " at " + std::to_string(s.clock));
        fake_clock_now = s.clock;
        m_show_fps = s.on;
        gl_test_frame(9500);  // the ending: identity matrix, flat grey
        EXPECT_EQ(m_fps, s.fps);
        EXPECT_EQ(m_framecount, s.count);
        EXPECT_EQ(m_prevsecond, s.on ? s.clock / 1000 : 6u);
        if (s.text != nullptr) {
            patch const box{96, 146, 160, 162, {}};
            patch const frame = capture(96, 146, 160, 162);
            if (*s.text == 0) {
                EXPECT_EQ(count_colour(0, 0, 1024, 1024, white), 0);
            } else {
                EXPECT_TRUE(same_text(frame,
                                      reference_text(1024, 1024, 100, 150, s.text, box),
                                      white));
            }
        }
    }
}

TEST_F(ViewerOverlay, CounterInSecondZeroDoesNotRollOver)
{
    // m_prevsecond starts at 0, so only a clock past 999 ms is a new second.
    fake_clock_now = 700;
    m_show_fps = true;
    gl_test_frame(9500);
    EXPECT_EQ(m_fps, 0u);
    EXPECT_EQ(m_framecount, 1u);
    EXPECT_EQ(m_prevsecond, 0u);
}

// ---- frame-rate text against the window's aspect ----

struct aspect_case {
    char const* name;
    int height;  // of a viewport 1024 wide
    int row;     // pixel row of y = 150, or -1 where it lies below the view
};

// The view's bottom is 512 - height / 2, so y = 150 is row 150 - 512 + h / 2.
void PrintTo(aspect_case const& c, std::ostream* os)
{
    *os << c.name;
}

aspect_case const aspects[] = {
    {"square", 1024, 150},
    {"four_three", 768, 22},
    {"just_inside", 730, 3},
    {"just_below", 720, -1},
    {"sixteen_ten", 640, -1},
    {"sixteen_nine", 576, -1},
};

class ViewerFpsText : public ViewerOverlay, public ::testing::WithParamInterface<aspect_case> {};

TEST_P(ViewerFpsText, AtHundredHundredFiftyOrNotAtAll)
{
    aspect_case const& c = GetParam();
    reshape(1024, c.height);
    m_show_fps = true;
    m_fps = 42;
    m_prevsecond = fake_clock_now / 1000;  // no rollover: the figure stays
    gl_test_frame(9500);
    if (c.row < 0) {
        EXPECT_EQ(count_colour(0, 0, 1024, c.height, white), 0);
        return;
    }
    patch const box{96, c.row - 4, 160, c.row + 12, {}};
    patch const frame = capture(box.x0, std::max(box.y0, 0), box.x1, box.y1);
    patch const clipped{box.x0, std::max(box.y0, 0), box.x1, box.y1, {}};
    EXPECT_TRUE(same_text(frame,
                          reference_text(1024, c.height, 100, c.row, "42 fps", clipped),
                          white));
    // Nothing else on the screen is white.
    int const inside = count_colour(clipped.x0, clipped.y0, clipped.x1, clipped.y1, white);
    EXPECT_GT(inside, 0);
    EXPECT_EQ(count_colour(0, 0, 1024, c.height, white), inside);
}

INSTANTIATE_TEST_SUITE_P(Aspects, ViewerFpsText, ::testing::ValuesIn(aspects),
                         [](auto const& info) { return std::string(info.param.name); });

TEST_F(ViewerOverlay, FpsTextShakesWithTheCountdown)
{
    // t = 512: low byte 0, shake (-2, +2); the bar scene leaves (100, 150)
    // black.
    m_show_fps = true;
    m_fps = 7;
    m_prevsecond = fake_clock_now / 1000;
    gl_test_frame(512);
    patch const box{90, 140, 160, 165, {}};
    EXPECT_TRUE(same_text(capture(90, 140, 160, 165),
                          reference_text(1024, 1024, 98, 152, "7 fps", box), white));
}

// ---- the pause label ----

struct shake_case {
    char const* name;
    unsigned int t;  // countdown, loading bar showing, black behind the label
    int x, y;        // window pixel of the first character
};

void PrintTo(shake_case const& c, std::ostream* os)
{
    *os << c.name;
}

// Before the shake the label starts at 512 - 5 x 9 = 467, 512.
shake_case const shakes[] = {
    {"byte_0", 512, 465, 514},     // (-2, +2)
    {"byte_255", 767, 469, 510},   // (+2, -2)
    {"byte_15", 527, 468, 513},    // (+1.7647, +1.7647), floored
    {"byte_128", 640, 465, 511},   // (-1.9843, -0.0078)
};

class ViewerPauseLabel : public ViewerOverlay, public ::testing::WithParamInterface<shake_case> {};

TEST_P(ViewerPauseLabel, PlacedFromFourSixtySevenWithTheShake)
{
    shake_case const& c = GetParam();
    m_pause = true;
    gl_test_frame(c.t);
    patch const box{440, 500, 580, 530, {}};
    patch const frame = capture(440, 500, 580, 530);
    EXPECT_TRUE(same_text(frame, reference_text(1024, 1024, c.x, c.y, "- pause -", box),
                          white));
}

INSTANTIATE_TEST_SUITE_P(Shakes, ViewerPauseLabel, ::testing::ValuesIn(shakes),
                         [](auto const& info) { return std::string(info.param.name); });

TEST_F(ViewerOverlay, PauseLabelMovesBetweenShowTimes)
{
    m_pause = true;
    gl_test_frame(512);
    patch const a = capture(440, 500, 580, 530);
    gl_test_frame(767);
    patch const b = capture(440, 500, 580, 530);
    int differ = 0;
    for (size_t i = 0; i < a.px.size(); ++i) {
        differ += a.px[i].r != b.px[i].r;
    }
    EXPECT_GT(differ, 0);
}

struct colour_case {
    char const* name;
    unsigned int t;
    bool fps;  // frame-rate text drawn in the same frame
    rgb ink;
};

void PrintTo(colour_case const& c, std::ostream* os)
{
    *os << c.name;
}

// No colour of its own: the last one set in the frame.
colour_case const colours[] = {
    {"countdown_white", 512, false, white},
    {"fin_caption_grey", 10000, false, fin_grey},
    {"soredake_white", 12000, false, white},
    {"fade_black", 15000, false, black},
    {"fade_with_fps_white", 15000, true, white},
};

class ViewerLabelColour : public ViewerOverlay, public ::testing::WithParamInterface<colour_case> {};

TEST_P(ViewerLabelColour, TakesTheCurrentColour)
{
    colour_case const& c = GetParam();
    m_pause = true;
    m_show_fps = c.fps;
    // The ending has no shake: the label starts at (467, 512).
    int const x = c.t < 9000 ? 465 : 467;
    int const y = c.t < 9000 ? 514 : 512;
    gl_test_frame(c.t);
    patch const box{440, 500, 580, 530, {}};
    patch const frame = capture(440, 500, 580, 530);
    EXPECT_TRUE(same_text(frame, reference_text(1024, 1024, x, y, "- pause -", box), c.ink));
}

INSTANTIATE_TEST_SUITE_P(Colours, ViewerLabelColour, ::testing::ValuesIn(colours),
                         [](auto const& info) { return std::string(info.param.name); });

}  // namespace
