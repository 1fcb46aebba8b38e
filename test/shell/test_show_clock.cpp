// The show clock with a clock under the test's control: idle adds the true
// elapsed time across the 2^32 wrap and asks for a frame; init2 takes
// VOSKA_SHOW_FPS, waits one second and starts the show at 0.
#include "fake_clock.h"
#include "gl_test.h"
#include "show.h"

#include <GL/freeglut.h>

#include <cstdlib>

#include <dlfcn.h>

// Every redraw request of this process passes through here on its way to
// freeglut.  Counting calls, not drawn frames: freeglut holds back the
// frames of a window that another test's window covers.
int redisplays_posted;

extern "C" void glutPostRedisplay()
{
    using post_fn = void (*)();
    static post_fn const real =
        reinterpret_cast<post_fn>(dlsym(RTLD_NEXT, "glutPostRedisplay"));
    ++redisplays_posted;
    real();
}

namespace {

struct idle_case {
    char const* name;
    unsigned int prev, now, lapse_before, lapse_after;
};

void PrintTo(idle_case const& c, std::ostream* os)
{
    *os << c.name;
}

idle_case const idle_cases[] = {
    {"plain", 1000, 1250, 0, 250},
    {"no_time", 5, 5, 7, 7},
    // 0xfffffff0 to 0x10 is 0x20 ms, across the clock's wrap.
    {"clock_wraps", 0xfffffff0u, 0x10u, 100, 132},
    {"clock_at_max", 0xffffffffu, 0, 8999, 9000},
    // The show time itself wraps too; nothing clamps it.
    {"show_time_wraps", 0, 10, 0xfffffffbu, 5},
};

class show_clock : public ::testing::TestWithParam<idle_case> {
protected:
    void SetUp() override { gl_test_window(); }
};

TEST_P(show_clock, idle_adds_elapsed_time_and_asks_for_a_frame)
{
    idle_case const& c = GetParam();
    m_prevtime = c.prev;
    show_time_set(c.lapse_before);
    fake_clock_now = c.now;

    redisplays_posted = 0;
    idle();
    EXPECT_EQ(m_lapsetime, c.lapse_after);
    EXPECT_EQ(m_prevtime, c.now);
    EXPECT_EQ(redisplays_posted, 1);
}

INSTANTIATE_TEST_SUITE_P(shell, show_clock, ::testing::ValuesIn(idle_cases),
                         [](auto const& info) { return info.param.name; });

class show_clock_steps : public ::testing::Test {
protected:
    void SetUp() override { gl_test_window(); }
};

TEST_F(show_clock_steps, two_idles_add_up)
{
    // Each call measures from the previous one, so nothing is counted twice.
    m_prevtime = 0xffffff00u;
    show_time_set(0);
    fake_clock_now = 0xffffff64u;  // +100
    idle();
    fake_clock_now = 0x00000064u;  // +256
    idle();
    EXPECT_EQ(m_lapsetime, 356u);
}

struct fps_case {
    char const* name;
    char const* value;  // nullptr: the variable is absent
    bool was, want;
};

void PrintTo(fps_case const& c, std::ostream* os)
{
    *os << c.name;
}

fps_case const fps_cases[] = {
    {"absent", nullptr, true, false},
    {"empty", "", false, true},
    {"zero", "0", false, true},
    {"one", "1", false, true},
};

class init2_env : public ::testing::TestWithParam<fps_case> {};

TEST_P(init2_env, any_value_of_voska_show_fps_turns_the_counter_on)
{
    fps_case const& c = GetParam();
    if (c.value == nullptr) {
        unsetenv("VOSKA_SHOW_FPS");
    } else {
        setenv("VOSKA_SHOW_FPS", c.value, 1);
    }
    m_show_fps = c.was;
    init2();
    EXPECT_EQ(m_show_fps, c.want);
    unsetenv("VOSKA_SHOW_FPS");
}

INSTANTIATE_TEST_SUITE_P(shell, init2_env, ::testing::ValuesIn(fps_cases),
                         [](auto const& info) { return info.param.name; });

struct start_case {
    char const* name;
    unsigned int clock;
};

void PrintTo(start_case const& c, std::ostream* os)
{
    *os << c.name;
}

start_case const start_cases[] = {
    {"plain", 12345},
    // The wait runs the clock past 2^32: the show still starts at the
    // reading after it.
    {"clock_wraps_in_the_wait", 0xffffff00u},
};

class init2_start : public ::testing::TestWithParam<start_case> {};

TEST_P(init2_start, waits_one_second_then_starts_at_zero)
{
    start_case const& c = GetParam();
    m_pause = true;
    show_time_set(4321);
    m_prevtime = 77;
    fake_clock_now = c.clock;
    fake_clock_slept = 0;
    init2();
    EXPECT_FALSE(m_pause);
    EXPECT_EQ(fake_clock_slept, 1000u);
    EXPECT_EQ(m_lapsetime, 0u);
    EXPECT_EQ(m_prevtime, c.clock + 1000u);
}

INSTANTIATE_TEST_SUITE_P(shell, init2_start, ::testing::ValuesIn(start_cases),
                         [](auto const& info) { return info.param.name; });

}  // namespace
