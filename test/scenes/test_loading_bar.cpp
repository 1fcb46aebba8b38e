// The loading bar: 27 cell places at a pitch of 20 inside a white frame,
// filling from the left before 5000 ms and emptying from the left after.
// Every probe point moves with the frame's rounded shake.
#include "scene_fixture.h"

#include "show.h"

#include <GL/gl.h>

#include <ostream>
#include <string>

namespace {

struct bar_case {
    unsigned int m;  // millisecond within the second
    int filling;     // cells lit, from the left
    int draining;    // cells lit, from the right
};

void PrintTo(bar_case const& c, std::ostream* os)
{
    *os << c.m;
}

bar_case const bar_cases[] = {
    {100, 0, 27}, {101, 0, 27}, {102, 1, 27}, {134, 1, 26}, {136, 2, 26},
    {550, 14, 14}, {974, 26, 1}, {975, 27, 1}, {999, 27, 1},
};

// Cell k covers 244 + 20 k .. 260 + 20 k; the 4-unit gap after it is black,
// and so is the 4-unit strip between the last place and the frame.
void expect_cells(unsigned int t, int first_lit, int end_lit)
{
    SCOPED_TRACE("t = " + std::to_string(t));
    shift const s = shake_shift(t);
    for (int k = 0; k < 27; ++k) {
        bool const lit = k >= first_lit && k < end_lit;
        rgb const want = lit ? white : black;
        int const centre = 252 + 20 * k + s.dx;
        EXPECT_TRUE(probe_pixel(centre, 384 + s.dy, want)) << "cell " << k;
        EXPECT_TRUE(probe_pixel(centre - 6, 288 + s.dy, want)) << "cell " << k;
        EXPECT_TRUE(probe_pixel(centre + 6, 480 + s.dy, want)) << "cell " << k;
        EXPECT_TRUE(probe_pixel(261 + 20 * k + s.dx, 384 + s.dy, black))
            << "gap after cell " << k;
    }
    // Black field above and below the cells, white frame around it.
    EXPECT_TRUE(probe_pixel(512 + s.dx, 282 + s.dy, black));
    EXPECT_TRUE(probe_pixel(512 + s.dx, 486 + s.dy, black));
    EXPECT_TRUE(probe_pixel(242 + s.dx, 384 + s.dy, black));
    EXPECT_TRUE(probe_pixel(238 + s.dx, 384 + s.dy, white));
    EXPECT_TRUE(probe_pixel(786 + s.dx, 384 + s.dy, white));
    EXPECT_TRUE(probe_pixel(512 + s.dx, 278 + s.dy, white));
    EXPECT_TRUE(probe_pixel(512 + s.dx, 490 + s.dy, white));
    EXPECT_TRUE(probe_pixel(230, 384, black));
    EXPECT_TRUE(probe_pixel(794, 384, black));
}

class bar : public scene, public ::testing::WithParamInterface<bar_case> {
    void SetUp() override { scene::SetUp(); }
};

TEST_P(bar, fills_before_5000)
{
    bar_case const& c = GetParam();
    for (unsigned int second : {0u, 4u}) {
        unsigned int const t = second * 1000 + c.m;
        gl_test_frame(t);
        expect_cells(t, 0, c.filling);
    }
}

TEST_P(bar, drains_from_5000)
{
    bar_case const& c = GetParam();
    for (unsigned int second : {5u, 8u}) {
        unsigned int const t = second * 1000 + c.m;
        gl_test_frame(t);
        expect_cells(t, 27 - c.draining, 27);
    }
}

INSTANTIATE_TEST_SUITE_P(countdown, bar, ::testing::ValuesIn(bar_cases),
                         [](auto const& info) {
                             return "m" + std::to_string(info.param.m);
                         });

// One row through the cells for every millisecond of a bar second: the
// cells lit match the fill length n = (m - 100) * 536 / 900 in integers,
// ceil(n / 20) from the left while filling, 27 - floor(n / 20) from the
// right while draining.
void sweep(unsigned int second, bool filling)
{
    std::vector<unsigned char> row(1024 * 3);
    for (unsigned int m = 100; m <= 999; ++m) {
        unsigned int const t = second * 1000 + m;
        shift const s = shake_shift(t);
        show_time_set(t);
        render_frame();
        glFinish();
        glReadPixels(0, 384 + s.dy, 1024, 1, GL_RGB, GL_UNSIGNED_BYTE, row.data());
        unsigned int const n = (m - 100) * 536 / 900;
        int const want = filling ? static_cast<int>((n + 19) / 20)
                                 : 27 - static_cast<int>(n / 20);
        int const first = filling ? 0 : 27 - want;
        int const end = filling ? want : 27;
        for (int k = 0; k < 27; ++k) {
            bool const lit = row[(252 + 20 * k + s.dx) * 3] == 255;
            ASSERT_EQ(lit, k >= first && k < end) << "t = " << t << ", cell " << k;
        }
    }
}

TEST_F(scene, every_millisecond_of_a_filling_second)
{
    sweep(2, true);
}

TEST_F(scene, every_millisecond_of_a_draining_second)
{
    sweep(6, false);
}

}  // namespace
