// The timeline: which scene a show time draws, the numbered pictures of the
// countdown, and the end of the show at 16000 ms or below zero.
#include "scene_fixture.h"

#include "show.h"

#include <GL/gl.h>

#include <ostream>
#include <string>

namespace {

struct picture_case {
    unsigned int t;
    int picture;  // index into picture_colour: 0 is picture 5, 8 is -3
};

void PrintTo(picture_case const& c, std::ostream* os)
{
    *os << c.t;
}

picture_case const picture_cases[] = {
    {0, 0},    {99, 0},   {1000, 1}, {1099, 1}, {2000, 2}, {2050, 2},
    {3000, 3}, {4000, 4}, {4099, 4}, {5000, 5}, {6000, 6}, {6099, 6},
    {7000, 7}, {8000, 8}, {8099, 8},
};

class pictures : public scene, public ::testing::WithParamInterface<picture_case> {
    void SetUp() override { scene::SetUp(); }
};

// The picture covers 10..1014, shaken by up to 2: inside 12..1012 it is
// always the picture, outside 8..1016 always black.
TEST_P(pictures, numbered_picture_of_the_second_fills_the_square)
{
    picture_case const& c = GetParam();
    gl_test_frame(c.t);
    rgb const want = picture_colour[c.picture];
    EXPECT_TRUE(probe_rect(12, 12, 1012, 1012, want));
    EXPECT_TRUE(probe_rect(0, 0, 1024, 8, black));
    EXPECT_TRUE(probe_rect(0, 1016, 1024, 1024, black));
    EXPECT_TRUE(probe_rect(0, 8, 8, 1016, black));
    EXPECT_TRUE(probe_rect(1016, 8, 1024, 1016, black));
}

INSTANTIATE_TEST_SUITE_P(timeline, pictures, ::testing::ValuesIn(picture_cases),
                         [](auto const& info) {
                             return "t" + std::to_string(info.param.t);
                         });

// Every picture edge sits at 10 or 1014 plus the rounded shake.
TEST_F(scene, picture_edges_follow_the_shake)
{
    unsigned int const t = 0;  // shake (-2, +2)
    gl_test_frame(t);
    shift const s = shake_shift(t);
    ASSERT_EQ(s.dx, -2);
    ASSERT_EQ(s.dy, 2);
    rgb const five = picture_colour[0];
    EXPECT_TRUE(probe_pixel(8, 500, five));
    EXPECT_TRUE(probe_pixel(7, 500, black));
    EXPECT_TRUE(probe_pixel(1011, 500, five));
    EXPECT_TRUE(probe_pixel(1012, 500, black));
    EXPECT_TRUE(probe_pixel(500, 12, five));
    EXPECT_TRUE(probe_pixel(500, 11, black));
    EXPECT_TRUE(probe_pixel(500, 1015, five));
    EXPECT_TRUE(probe_pixel(500, 1016, black));
}

TEST_F(scene, first_bar_frame_shows_both_boxes_and_no_cell)
{
    unsigned int const t = 100;
    gl_test_frame(t);
    shift const s = shake_shift(t);
    // Outer frame white, inside it black all over: no cell is lit.
    EXPECT_TRUE(probe_pixel(238 + s.dx, 384 + s.dy, white));
    EXPECT_TRUE(probe_pixel(786 + s.dx, 384 + s.dy, white));
    EXPECT_TRUE(probe_pixel(512 + s.dx, 278 + s.dy, white));
    EXPECT_TRUE(probe_pixel(512 + s.dx, 490 + s.dy, white));
    EXPECT_TRUE(probe_rect(243, 283, 781, 485, black));
    // Nothing of a picture outside the bar.
    EXPECT_TRUE(probe_rect(0, 0, 1024, 270, black));
    EXPECT_TRUE(probe_rect(0, 500, 1024, 1024, black));
}

TEST_F(scene, last_countdown_frame_shows_the_rightmost_cell_alone)
{
    unsigned int const t = 8999;
    gl_test_frame(t);
    shift const s = shake_shift(t);
    EXPECT_TRUE(probe_pixel(772 + s.dx, 384 + s.dy, white));  // cell 764..780
    EXPECT_TRUE(probe_rect(243, 283, 760, 485, black));
    EXPECT_TRUE(probe_pixel(238 + s.dx, 384 + s.dy, white));
}

// Both ends of the ending: the dimmed photo at 9000; at 15999 the photo all
// but faded, no bar, and the show still running (the colour the fade leaves
// is checked in the table below).
TEST_F(scene, ending_runs_from_9000_to_15999)
{
    gl_test_frame(9000);
    EXPECT_TRUE(probe_pixel(150, 150, {100, 60, 20}, 1));
    EXPECT_TRUE(probe_pixel(900, 150, {20, 80, 120}, 1));
    gl_test_frame(8999);
    EXPECT_TRUE(probe_pixel(150, 150, black));
    gl_test_frame(15999);
    EXPECT_TRUE(probe_rect(0, 0, 1024, 1024, black, 1));
}

// What the scene leaves for the overlay: the colour, the enables and the
// model-view matrix (the countdown's shake stays applied).
struct after_case {
    unsigned int t;
    float colour[4];
    float tx, ty;  // translation left in the model-view matrix
};

void PrintTo(after_case const& c, std::ostream* os)
{
    *os << c.t;
}

after_case const after_cases[] = {
    {0, {1, 1, 1, 1}, -2, 2},
    {255, {1, 1, 1, 1}, 2, -2},       // bar, low byte 255
    // 5100: low byte 236 = 11101100b, reversed 00110111b = 55.
    {5100, {1, 1, 1, 1}, -1.13725f, -1.70196f},
    {10000, {0.8f, 0.8f, 0.8f, 1}, 0, 0},
    {12000, {1, 1, 1, 1}, 0, 0},
    {15000, {0, 0, 0, 0.70711f}, 0, 0},
    {15999, {0, 0, 0, 0.9999997f}, 0, 0},
};

class after_scene : public scene, public ::testing::WithParamInterface<after_case> {
    void SetUp() override { scene::SetUp(); }
};

TEST_P(after_scene, leaves_colour_and_matrix_for_the_overlay)
{
    after_case const& c = GetParam();
    glLoadIdentity();
    show_time_set(c.t);
    my_draw();
    float colour[4], m[16];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(colour[k], c.colour[k], 1e-5) << "channel " << k;
    }
    EXPECT_NEAR(m[12], c.tx, 1e-4);
    EXPECT_NEAR(m[13], c.ty, 1e-4);
    EXPECT_FLOAT_EQ(m[14], 0);
    EXPECT_FLOAT_EQ(m[0], 1);
    EXPECT_FLOAT_EQ(m[5], 1);
    glLoadIdentity();
    glColor4f(1, 1, 1, 1);
}

INSTANTIATE_TEST_SUITE_P(timeline, after_scene, ::testing::ValuesIn(after_cases),
                         [](auto const& info) {
                             return "t" + std::to_string(info.param.t);
                         });

// The end: at 16000, and at a show time stepped below zero, the program
// ends with status 0 in the frame that sees it.
class end_of_show : public scene, public ::testing::WithParamInterface<unsigned int> {
    void SetUp() override { scene::SetUp(); }
};

TEST_P(end_of_show, exits_with_status_0)
{
    unsigned int const t = GetParam();
    EXPECT_EXIT(gl_test_frame(t), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(timeline_death, end_of_show,
                         ::testing::Values(16000u, 16001u, 20000u,
                                           4294967296u - 500u, 4294967295u),
                         [](auto const& info) {
                             return "t" + std::to_string(info.param);
                         });

}  // namespace
