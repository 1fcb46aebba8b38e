// The recorder's pipeline: every frame drawn, worked on and written once,
// written in order, never more frames in flight than the ring holds, and a
// failing stage stops the run (a hang here is caught by the test's timeout).
#include "render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ostream>
#include <thread>
#include <vector>

namespace {

// The pipeline takes plain functions: what they see is kept here.
std::atomic<unsigned long long> drawn{0}, worked{0}, written{0};
std::atomic<unsigned long long> worst_in_flight{0};
std::atomic<bool> mismatch{false}, out_of_order{false};
// ~0ULL is a frame number no run reaches, so it means that the stage never fails.
unsigned long long fail_work_at = ~0ULL, fail_write_at = ~0ULL;
// Sized before the run starts and not resized while it lasts, so the stages may index it from
// several threads.
std::vector<unsigned long long> work_result;  // by slot
bool with_work = false;

unsigned long long held(unsigned char const* frame)
{
    unsigned long long v = 0;
    memcpy(&v, frame, sizeof v);
    return v;
}

void draw_frame(unsigned char* frame, unsigned long long k)
{
    // Counts the frames drawn but not yet written, without frame k itself: with k = 5 and 3
    // written, frames 3 and 4 are in flight, which gives 2.
    unsigned long long const in_flight = k - written.load();
    if (in_flight > worst_in_flight.load()) {
        worst_in_flight = in_flight;
    }
    // The frame's number is its whole picture, so the later stages can tell from the buffer alone
    // whose frame they were handed.
    memcpy(frame, &k, sizeof k);
    ++drawn;
}

bool work_frame(unsigned char const* frame, unsigned long long k, size_t slot)
{
    if (k == fail_work_at) {
        return false;
    }
    if (held(frame) != k) {
        mismatch = true;
    }
    if (k % 3 == 0) {
        std::this_thread::yield();  // let later frames finish first
    }
    work_result[slot] = k * 3;
    ++worked;
    return true;
}

bool write_frame(unsigned char const* frame, unsigned long long k, size_t slot)
{
    if (k == fail_write_at) {
        return false;
    }
    // Without workers nothing fills work_result, so it is compared only when with_work is set.
    if (held(frame) != k || (with_work && work_result[slot] != k * 3)) {
        mismatch = true;
    }
    // Frames count from 0, so the number written so far is also the next one due: after 0, 1 and 2
    // it is 3, and a 4 arriving then is out of order.
    if (k != written.load()) {
        out_of_order = true;
    }
    ++written;
    return true;
}

struct run_case {
    unsigned int workers;
    unsigned long long count;
    unsigned long long fail_work, fail_write;  // ~0: none
};

void PrintTo(run_case const& c, std::ostream* os)
{
    *os << c.workers << " workers, " << c.count << " frames";
    if (c.fail_work != ~0ULL) {
        *os << ", work fails at " << c.fail_work;
    }
    if (c.fail_write != ~0ULL) {
        *os << ", write fails at " << c.fail_write;
    }
}

class pipeline : public ::testing::TestWithParam<run_case> {
protected:
    bool run()
    {
        run_case const& c = GetParam();
        // The stages' state is global and outlives a case, so each run has to start by clearing
        // it.
        drawn = worked = written = worst_in_flight = 0;
        mismatch = out_of_order = false;
        fail_work_at = c.fail_work;
        fail_write_at = c.fail_write;
        with_work = c.workers > 0;
        // ~0ULL is not k * 3 for any frame number used here, so a slot whose work was skipped
        // shows up as a mismatch.
        work_result.assign(pipeline_slots(c.workers), ~0ULL);
        return pipeline_run(c.count, sizeof(unsigned long long), c.workers, draw_frame,
                            with_work ? work_frame : nullptr, write_frame);
    }
};

run_case const whole_runs[] = {
    {0, 0, ~0ULL, ~0ULL},  {4, 0, ~0ULL, ~0ULL},  {0, 1, ~0ULL, ~0ULL},  {0, 500, ~0ULL, ~0ULL},
    {1, 1, ~0ULL, ~0ULL},  {1, 500, ~0ULL, ~0ULL}, {3, 2, ~0ULL, ~0ULL},
    {4, 500, ~0ULL, ~0ULL}, {16, 5, ~0ULL, ~0ULL}, {16, 2000, ~0ULL, ~0ULL},
};

class pipeline_whole : public pipeline {
};

TEST_P(pipeline_whole, writes_every_frame_once_in_order)
{
    run_case const& c = GetParam();
    ASSERT_TRUE(run());
    EXPECT_EQ(drawn, c.count);
    EXPECT_EQ(written, c.count);
    EXPECT_EQ(worked, c.workers > 0 ? c.count : 0);
    EXPECT_FALSE(mismatch) << "a stage saw another frame's buffer or work";
    EXPECT_FALSE(out_of_order);
    // Strictly less, because the count leaves out the frame being drawn, which needs a slot of its
    // own.
    EXPECT_LT(worst_in_flight, pipeline_slots(c.workers));
}

INSTANTIATE_TEST_SUITE_P(runs, pipeline_whole, ::testing::ValuesIn(whole_runs));

run_case const failing_runs[] = {
    {1, 100, 0, ~0ULL},   {4, 500, 37, ~0ULL},  {16, 500, 499, ~0ULL},
    {0, 100, ~0ULL, 0},   {0, 500, ~0ULL, 37},  {4, 500, ~0ULL, 37},
    {16, 500, ~0ULL, 499}, {16, 500, 200, 100},
};

class pipeline_failing : public pipeline {
};

TEST_P(pipeline_failing, stops_at_the_first_failure)
{
    run_case const& c = GetParam();
    EXPECT_FALSE(run());
    unsigned long long const first = std::min(c.fail_work, c.fail_write);
    // Nothing from the failed frame on is written; drawing stops within a
    // ring of it.
    EXPECT_LE(written, first);
    EXPECT_LE(drawn, first + pipeline_slots(c.workers));
    EXPECT_FALSE(mismatch);
    EXPECT_FALSE(out_of_order);
}

INSTANTIATE_TEST_SUITE_P(runs, pipeline_failing, ::testing::ValuesIn(failing_runs));

}  // namespace
