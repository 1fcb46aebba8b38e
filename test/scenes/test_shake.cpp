// The countdown's screen shake: offsets from the low byte of the show time
// (x from the byte's bits reversed), applied to the whole frame and left in
// force for the overlay drawn after the scene.
#include "scene_fixture.h"

#include "show.h"

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

struct offset_case {
    unsigned int t;
    float dx, dy;
};

void PrintTo(offset_case const& c, std::ostream* os)
{
    *os << c.t;
}

// dx = 4 r / 255 - 2 with r the reversed byte, dy = 2 - 4 b / 255.
offset_case const offset_cases[] = {
    {0, -2, 2},
    {1, 0.0078f, 1.9843f},         // r = 128
    {15, 1.7647f, 1.7647f},        // r = 240
    {128, -1.9843f, -0.0078f},     // r = 1
    {255, 2, -2},
    {2, -0.9961f, 1.9686f},        // r = 64
    {53, 0.6980f, 1.1686f},        // 00110101b reversed 10101100b = 172
    {256, -2, 2},                  // the offsets repeat every 256 ms
    {8999, 1.5765f, 1.3882f},      // b = 39 = 00100111b, r = 11100100b = 228
    {4294967295u, 2, -2},          // low byte 255 whatever the rest
};

class offsets : public ::testing::TestWithParam<offset_case> {};

TEST_P(offsets, follow_the_low_byte)
{
    offset_case const& c = GetParam();
    float dx = 99, dy = 99;
    shake_offset(&dx, &dy, c.t);
    EXPECT_NEAR(dx, c.dx, 1e-4);
    EXPECT_NEAR(dy, c.dy, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(shake, offsets, ::testing::ValuesIn(offset_cases),
                         [](auto const& info) {
                             return "t" + std::to_string(info.param.t);
                         });

TEST(shake, x_is_positive_at_odd_and_negative_at_even_times)
{
    for (unsigned int t = 0; t < 512; ++t) {
        float dx, dy;
        shake_offset(&dx, &dy, t);
        if (t % 2 == 1) {
            ASSERT_GT(dx, 0) << "t = " << t;
        } else {
            ASSERT_LT(dx, 0) << "t = " << t;
        }
    }
}

// The outer box of the bar (236..788 by 276..492) seen shifted: bar times
// with the low bytes of the table, and the offsets rounded by hand.
struct edge_case {
    unsigned int t;
    int dx, dy;
};

void PrintTo(edge_case const& c, std::ostream* os)
{
    *os << c.t;
}

edge_case const edge_cases[] = {
    {256, -2, 2},  // b = 0
    {257, 0, 2},   // b = 1: (+0.0078, +1.9843)
    {271, 2, 2},   // b = 15: (+1.7647, +1.7647)
    {384, -2, 0},  // b = 128: (-1.9843, -0.0078)
    {255, 2, -2},  // b = 255
};

class edges : public scene, public ::testing::WithParamInterface<edge_case> {
    void SetUp() override { scene::SetUp(); }
};

TEST_P(edges, outer_box_moves_by_the_rounded_offset)
{
    edge_case const& c = GetParam();
    gl_test_frame(c.t);
    int const y = 384 + c.dy, x = 512 + c.dx;
    EXPECT_TRUE(probe_pixel(235 + c.dx, y, black));
    EXPECT_TRUE(probe_pixel(236 + c.dx, y, white));
    EXPECT_TRUE(probe_pixel(787 + c.dx, y, white));
    EXPECT_TRUE(probe_pixel(788 + c.dx, y, black));
    EXPECT_TRUE(probe_pixel(x, 275 + c.dy, black));
    EXPECT_TRUE(probe_pixel(x, 276 + c.dy, white));
    EXPECT_TRUE(probe_pixel(x, 491 + c.dy, white));
    EXPECT_TRUE(probe_pixel(x, 492 + c.dy, black));
}

INSTANTIATE_TEST_SUITE_P(shake, edges, ::testing::ValuesIn(edge_cases),
                         [](auto const& info) {
                             return "t" + std::to_string(info.param.t);
                         });

// Lit pixels of the region above the bar where the pause label stands.
std::vector<std::pair<int, int>> lit_above_bar()
{
    std::vector<std::pair<int, int>> lit;
    for (int y = 500; y < 560; ++y) {
        for (int x = 400; x < 640; ++x) {
            if (gl_test_pixel(x, y).r > 0) {
                lit.emplace_back(x, y);
            }
        }
    }
    return lit;
}

// Shakes (-2, +2) at 256 and (+2, -2) at 255: the label moves by (+4, -4).
TEST_F(scene, pause_label_shakes_with_the_scene)
{
    m_pause = true;
    gl_test_frame(256);
    auto const a = lit_above_bar();
    gl_test_frame(255);
    auto const b = lit_above_bar();
    m_pause = false;
    ASSERT_GT(a.size(), 20u);
    std::vector<std::pair<int, int>> moved;
    for (auto const& p : a) {
        moved.emplace_back(p.first + 4, p.second - 4);
    }
    std::sort(moved.begin(), moved.end());
    auto sorted_b = b;
    std::sort(sorted_b.begin(), sorted_b.end());
    EXPECT_EQ(moved, sorted_b);
}

}  // namespace
