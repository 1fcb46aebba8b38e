// The ending, drawn: the dimmed photo and the fin caption, the soredake
// caption at rest and tossed, the lines popping up and flying off, and the
// fade.  The fixture's photo is two-tone, its captions and lines opaque
// bands (the soredake caption only in its top half, to show a turn).
#include "scene_fixture.h"

#include "show.h"

#include <ostream>
#include <string>

namespace {

// The photo halved by the dimming quad.
rgb const dim_left = {100, 60, 20};
rgb const dim_right = {20, 80, 120};
rgb const fin_grey = {204, 204, 204};  // 0.8 of white

// Fin caption 328..693 by 408..644, soredake 312..1008 by 176..278 with its
// opaque half above y 227; probes keep 4 units inside.
TEST_F(scene, photo_dimmed_to_half_under_the_grey_fin_caption)
{
    for (unsigned int t : {9000u, 10999u}) {
        SCOPED_TRACE("t = " + std::to_string(t));
        gl_test_frame(t);
        EXPECT_TRUE(probe_rect(0, 0, 320, 1024, dim_left, 1));
        EXPECT_TRUE(probe_rect(700, 0, 1024, 1024, dim_right, 1));
        EXPECT_TRUE(probe_rect(320, 0, 512, 404, dim_left, 1));
        EXPECT_TRUE(probe_rect(512, 648, 700, 1024, dim_right, 1));
        EXPECT_TRUE(probe_rect(332, 412, 690, 641, fin_grey, 1));
    }
}

TEST_F(scene, without_the_photo_the_fin_caption_stands_on_black)
{
    my_photo = false;
    gl_test_frame(9000);
    my_photo = true;
    EXPECT_TRUE(probe_rect(0, 0, 1024, 404, black));
    EXPECT_TRUE(probe_rect(0, 648, 1024, 1024, black));
    EXPECT_TRUE(probe_rect(0, 404, 324, 648, black));
    EXPECT_TRUE(probe_rect(697, 404, 1024, 648, black));
    EXPECT_TRUE(probe_rect(332, 412, 690, 641, fin_grey, 1));
}

TEST_F(scene, soredake_caption_joins_in_white_at_11000)
{
    gl_test_frame(10999);
    EXPECT_TRUE(probe_rect(320, 180, 500, 275, dim_left, 1));
    EXPECT_TRUE(probe_rect(520, 180, 1000, 275, dim_right, 1));

    gl_test_frame(11000);
    EXPECT_TRUE(probe_rect(320, 232, 1000, 275, white, 1));
    EXPECT_TRUE(probe_rect(320, 180, 500, 223, dim_left, 1));   // bottom half
    EXPECT_TRUE(probe_rect(520, 180, 1000, 223, dim_right, 1)); // transparent
    EXPECT_TRUE(probe_rect(332, 412, 690, 641, fin_grey, 1));
}

// Line i pops up at 11600 + 100 i; line 7 never does.
struct pop_case {
    unsigned int t;
    int lines;
};

void PrintTo(pop_case const& c, std::ostream* os)
{
    *os << c.t;
}

pop_case const pop_cases[] = {
    {11500, 0}, {11599, 0}, {11600, 1}, {11699, 1}, {11700, 2},
    {12000, 5}, {12199, 6}, {12200, 7}, {12999, 7},
};

class pop_up : public scene, public ::testing::WithParamInterface<pop_case> {
    void SetUp() override { scene::SetUp(); }
};

TEST_P(pop_up, one_line_more_every_100_ms)
{
    pop_case const& c = GetParam();
    gl_test_frame(c.t);
    for (int i = 0; i < 8; ++i) {
        int const x = static_cast<int>(line_x(i));
        int const y = static_cast<int>(line_y);
        rgb const want = i < c.lines ? white : dim_right;
        // 40 by 20 about (x, y).
        EXPECT_TRUE(probe_rect(x - 14, y - 6, x + 14, y + 6, want, 1)) << "line " << i;
    }
    // Between the lines the photo.
    EXPECT_TRUE(probe_rect(600, 880, 604, 920, dim_right, 1));
}

INSTANTIATE_TEST_SUITE_P(ending, pop_up, ::testing::ValuesIn(pop_cases),
                         [](auto const& info) {
                             return "t" + std::to_string(info.param.t);
                         });

TEST_F(scene, line_turned_by_its_own_angle_about_its_centre)
{
    my_string2_strings_angle[3] = 90;  // stands up: 20 wide, 40 high
    gl_test_frame(12000);
    int const x = static_cast<int>(line_x(3));
    int const y = static_cast<int>(line_y);
    EXPECT_TRUE(probe_rect(x - 6, y - 16, x + 6, y + 16, white, 1));
    EXPECT_TRUE(probe_rect(x - 18, y - 6, x - 13, y + 6, dim_right, 1));
    EXPECT_TRUE(probe_rect(x + 13, y - 6, x + 18, y + 6, dim_right, 1));
}

// t = 0 at 13000: no toss, no flight, no turn yet.
TEST_F(scene, the_toss_and_the_flight_start_from_rest)
{
    gl_test_frame(12999);
    auto const before = whole_frame();
    gl_test_frame(13000);
    auto const at = whole_frame();
    ASSERT_EQ(before.size(), at.size());
    size_t differ = 0;
    for (size_t k = 0; k < at.size(); ++k) {
        differ += before[k].r != at[k].r || before[k].g != at[k].g ||
                  before[k].b != at[k].b;
    }
    EXPECT_EQ(differ, 0u);
}

// At 13500 the caption is 177.6 up (centre y 404.6) and upside down: its
// opaque half now below the centre.  At 14000, 198.4 up (centre 425.4) and
// upright again.  x from 700 keeps clear of the fin caption.
TEST_F(scene, soredake_caption_tossed_and_turned_over)
{
    gl_test_frame(13500);
    EXPECT_TRUE(probe_rect(320, 358, 1000, 400, white, 1));
    EXPECT_TRUE(probe_rect(700, 410, 1000, 451, dim_right, 1));
    EXPECT_TRUE(probe_rect(700, 180, 1000, 275, dim_right, 1));  // gone from rest

    gl_test_frame(14000);
    EXPECT_TRUE(probe_rect(700, 430, 1000, 472, white, 1));
    EXPECT_TRUE(probe_rect(700, 380, 1000, 421, dim_right, 1));
    EXPECT_TRUE(probe_rect(700, 180, 1000, 275, dim_right, 1));
}

// A line placed at (768, 768) flies along (0.43644, 0.87287, -0.21822) at
// 512 a second and drops 313.6 t^2.  At 14000 (t = 1, one whole turn) its
// centre is at (991.46, 901.31, -111.73), seen at 512 / 623.73 of the
// distance from the middle: (905.6, 831.6), the 40 x 20 line 32.8 x 16.4.
// At 13500 (half a turn) at (879.73, 913.05, -55.86), seen at (843.6, 873.6).
struct flight_case {
    unsigned int t;
    int x, y;       // centre seen on the screen
    int half_w, half_h;  // an inner margin of the seen line
};

void PrintTo(flight_case const& c, std::ostream* os)
{
    *os << c.t;
}

flight_case const flight_cases[] = {
    {13000, 768, 768, 14, 6},
    {13500, 843, 873, 4, 4},
    {14000, 905, 831, 12, 5},
};

class flight : public scene, public ::testing::WithParamInterface<flight_case> {
    void SetUp() override { scene::SetUp(); }
};

TEST_P(flight, line_flies_out_and_away)
{
    flight_case const& c = GetParam();
    my_string2_strings_base[0][0] = 768;
    my_string2_strings_base[0][1] = 768;
    gl_test_frame(c.t);
    EXPECT_TRUE(probe_rect(c.x - c.half_w, c.y - c.half_h, c.x + c.half_w + 1,
                           c.y + c.half_h + 1, white, 1));
    if (c.t != 13000) {
        EXPECT_TRUE(probe_rect(760, 760, 777, 777, dim_right, 1));  // left its place
    }
    if (c.t == 14000) {
        EXPECT_TRUE(probe_pixel(c.x - 24, c.y, dim_right, 1));
        EXPECT_TRUE(probe_pixel(c.x + 24, c.y, dim_right, 1));
        EXPECT_TRUE(probe_pixel(c.x, c.y - 14, dim_right, 1));
        EXPECT_TRUE(probe_pixel(c.x, c.y + 14, dim_right, 1));
    }
}

INSTANTIATE_TEST_SUITE_P(ending, flight, ::testing::ValuesIn(flight_cases),
                         [](auto const& info) {
                             return "t" + std::to_string(info.param.t);
                         });

// The fade quad over a known colour c leaves c (1 - alpha): alpha 0 at
// 14000, 0.38268 at 14500, 0.70711 at 15000, 0.9999997 at 15999.  The
// probes stand where neither the tossed caption nor the lines pass.
struct fade_case {
    unsigned int t;
    rgb fin;    // 204 (1 - alpha)
    rgb photo;  // (100, 60, 20) (1 - alpha)
};

void PrintTo(fade_case const& c, std::ostream* os)
{
    *os << c.t;
}

fade_case const fade_cases[] = {
    {14000, {204, 204, 204}, {100, 60, 20}},
    {14500, {126, 126, 126}, {62, 37, 12}},  // 125.93; 61.73, 37.04, 12.35
    {15000, {60, 60, 60}, {29, 18, 6}},      // 59.75; 29.29, 17.57, 5.86
    {15999, {0, 0, 0}, {0, 0, 0}},
};

class fade : public scene, public ::testing::WithParamInterface<fade_case> {
    void SetUp() override { scene::SetUp(); }
};

TEST_P(fade, darkens_along_a_quarter_sine)
{
    fade_case const& c = GetParam();
    gl_test_frame(c.t);
    EXPECT_TRUE(probe_rect(340, 500, 460, 630, c.fin, 1));
    // The photo itself is blended twice, so one step more.
    EXPECT_TRUE(probe_rect(100, 600, 250, 800, c.photo, 2));
}

INSTANTIATE_TEST_SUITE_P(ending, fade, ::testing::ValuesIn(fade_cases),
                         [](auto const& info) {
                             return "t" + std::to_string(info.param.t);
                         });

}  // namespace
