// The platform clock and sleep, against the system's monotonic clock.
#include "tool.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <ctime>

#include <sys/time.h>

namespace {

unsigned long long mono_us()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<unsigned long long>(ts.tv_sec) * 1000000u +
           static_cast<unsigned long long>(ts.tv_nsec) / 1000u;
}

// Milliseconds of the monotonic clock, cut to 32 bits as timeGetTime is.
unsigned int mono_ms32()
{
    return static_cast<unsigned int>(mono_us() / 1000u);
}

TEST(clock, reads_milliseconds_of_the_monotonic_clock)
{
    for (int i = 0; i < 5; ++i) {
        unsigned int const before = mono_ms32();
        unsigned int const got = timeGetTime();
        unsigned int const after = mono_ms32();
        // Modulo 2^32: got lies in [before, after], give or take 2 ms.
        EXPECT_LE(got - (before - 2u), (after - before) + 4u)
            << "before " << before << " got " << got << " after " << after;
        struct timespec pause = {0, 20 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

TEST(clock, differences_follow_elapsed_time)
{
    // Each reading is bracketed, so a preemption widens the bounds instead
    // of failing the test.
    unsigned long long const u0 = mono_us();
    unsigned int const t0 = timeGetTime();
    unsigned long long const u0b = mono_us();
    struct timespec pause = {0, 120 * 1000 * 1000};
    nanosleep(&pause, nullptr);
    unsigned long long const u1a = mono_us();
    unsigned int const t1 = timeGetTime();
    unsigned long long const u1 = mono_us();
    long long const diff = static_cast<long long>(t1 - t0);
    // Whole milliseconds: each reading may lose up to 1 ms to truncation.
    EXPECT_GE(diff, static_cast<long long>((u1a - u0b) / 1000) - 1);
    EXPECT_LE(diff, static_cast<long long>((u1 - u0) / 1000) + 1);
    EXPECT_GE(diff, 119);
}

class sleep_for : public ::testing::TestWithParam<unsigned int> {};

TEST_P(sleep_for, blocks_at_least_that_long)
{
    unsigned int const ms = GetParam();
    unsigned long long const u0 = mono_us();
    Sleep(ms);
    unsigned long long const u1 = mono_us();
    EXPECT_GE(u1 - u0, ms * 1000ull);
}

INSTANTIATE_TEST_SUITE_P(clock, sleep_for, ::testing::Values(0u, 1u, 30u, 250u, 1000u));

void on_alarm(int)
{
}

TEST(clock, sleep_outlasts_a_signal_and_keeps_errno)
{
    struct sigaction sa = {};
    sa.sa_handler = on_alarm;  // no SA_RESTART: the signal interrupts nanosleep
    ASSERT_EQ(sigaction(SIGALRM, &sa, nullptr), 0);
    itimerval it = {{0, 0}, {0, 40 * 1000}};
    ASSERT_EQ(setitimer(ITIMER_REAL, &it, nullptr), 0);

    unsigned long long const u0 = mono_us();
    errno = ENOENT;
    Sleep(200);
    int const after = errno;
    unsigned long long const u1 = mono_us();

    EXPECT_GE(u1 - u0, 200000ull);
    // The exit report names the last real error, not the interruption.
    EXPECT_EQ(after, ENOENT);
    signal(SIGALRM, SIG_DFL);
}

}  // namespace
