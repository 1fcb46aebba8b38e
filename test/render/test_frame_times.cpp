// Which show times a recording holds: floor(i * 1000 / fps) for the frames
// whose time lies in [from, to).
#include "render.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

struct grid {
    unsigned int fps, from, to;
    unsigned long long first, count;
    std::vector<unsigned int> some;  // the first few times
};

void PrintTo(grid const& g, std::ostream* os)
{
    *os << g.fps << " fps, " << g.from << " to " << g.to;
}

grid const grids[] = {
    {60, 0, 16000, 0, 960, {0, 16, 33, 50, 66, 83, 100}},
    {30, 1000, 1100, 30, 3, {1000, 1033, 1066}},
    {30, 1001, 1100, 31, 2, {1033, 1066}},
    {25, 0, 16000, 0, 400, {0, 40, 80}},
    {10, 2050, 3150, 21, 11, {2100, 2200}},  // 2050 is not on a 10 fps frame
    {7, 0, 1000, 0, 7, {0, 142, 285, 428, 571, 714, 857}},
    {1000, 15990, 16000, 15990, 10, {15990, 15991}},
    {1, 100, 900, 1, 0, {}},
    {60, 15984, 16000, 960, 0, {}},  // 15983.3 is the last frame before 16000
    {60, 15983, 16000, 959, 1, {15983}},
};

class frame_grid : public ::testing::TestWithParam<grid> {
};

TEST_P(frame_grid, holds_the_times_the_show_clock_reads)
{
    grid const& g = GetParam();
    unsigned long long first = 99, count = 99;
    frame_range(&first, &count, g.from, g.to, g.fps);
    EXPECT_EQ(first, g.first);
    EXPECT_EQ(count, g.count);
    for (size_t k = 0; k < g.some.size(); ++k) {
        EXPECT_EQ(frame_time(first + k, g.fps), g.some[k]) << "frame " << first + k;
    }
    // Every frame of the range lies inside it, and its neighbours outside.
    if (count > 0) {
        EXPECT_GE(frame_time(first, g.fps), g.from);
        EXPECT_LT(frame_time(first + count - 1, g.fps), g.to);
        EXPECT_GE(frame_time(first + count, g.fps), g.to);
    }
    if (first > 0) {
        EXPECT_LT(frame_time(first - 1, g.fps), g.from);
    }
}

INSTANTIATE_TEST_SUITE_P(render, frame_grid, ::testing::ValuesIn(grids));

}  // namespace
