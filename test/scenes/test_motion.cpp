// The motion of the ending as numbers: flight time, the toss of the soredake
// caption, the flight and tumble of a line, and the fade's alpha.  Expected
// values are worked by hand from the rules (to the digits shown).
#include "show.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct time_case {
    unsigned int t;
    float seconds;
};

void PrintTo(time_case const& c, std::ostream* os)
{
    *os << c.t;
}

time_case const time_cases[] = {
    {13000, 0}, {13001, 0.001f}, {13500, 0.5f}, {14000, 1}, {15999, 2.999f},
};

class flight_times : public ::testing::TestWithParam<time_case> {};

// The quotient in double, rounded once: the nearest float to it.
TEST_P(flight_times, are_seconds_since_13000)
{
    EXPECT_EQ(flight_time(GetParam().t), GetParam().seconds);
}

INSTANTIATE_TEST_SUITE_P(motion, flight_times, ::testing::ValuesIn(time_cases),
                         [](auto const& info) {
                             return "t" + std::to_string(info.param.t);
                         });

// h = 512 t - 313.6 t^2, a = 360 t.
struct toss_case {
    unsigned int t;
    float h, tol;
    float angle;
};

void PrintTo(toss_case const& c, std::ostream* os)
{
    *os << c.t;
}

toss_case const toss_cases[] = {
    {13000, 0, 1e-6f, 0},
    {13500, 177.6f, 1e-3f, 180},
    {13816, 208.9796f, 1e-3f, 293.76f},  // t = 0.816, highest
    {14000, 198.4f, 1e-3f, 360},
    {14632, 0.3342f, 2e-3f, 587.52f},
    {14633, -0.1777f, 2e-3f, 587.88f},
    {15999, -1285.031f, 1e-2f, 1079.64f},
};

class toss : public ::testing::TestWithParam<toss_case> {};

TEST_P(toss, rises_and_falls_while_turning_over)
{
    toss_case const& c = GetParam();
    float const t = flight_time(c.t);
    EXPECT_NEAR(toss_height(t), c.h, c.tol);
    EXPECT_NEAR(turn_angle(t), c.angle, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(motion, toss, ::testing::ValuesIn(toss_cases),
                         [](auto const& info) {
                             return "t" + std::to_string(info.param.t);
                         });

// The vertex of 512 t - 313.6 t^2 lies at t = 0.81633: among whole
// milliseconds 13816 is the highest; 14633 is the first below the start.
TEST(toss, highest_at_13816_and_back_below_from_14633)
{
    unsigned int top = 13000;
    for (unsigned int t = 13000; t <= 14000; ++t) {
        if (toss_height(flight_time(t)) > toss_height(flight_time(top))) {
            top = t;
        }
    }
    EXPECT_EQ(top, 13816u);
    for (unsigned int t = 13001; t <= 14632; ++t) {
        ASSERT_GT(toss_height(flight_time(t)), 0) << "t = " << t;
    }
    EXPECT_LT(toss_height(flight_time(14633)), 0);
}

TEST(drop, is_313_6_t_squared)
{
    EXPECT_NEAR(drop_of(0), 0, 1e-6);
    EXPECT_NEAR(drop_of(0.5f), 78.4f, 1e-4);
    EXPECT_NEAR(drop_of(1), 313.6f, 1e-4);
    EXPECT_NEAR(drop_of(2), 1254.4f, 1e-3);
}

// Direction u = v / |v| with v = (x - 512, y - 256, -128); tumble axis
// (u1, -u0, 0); offset at t: 512 t u less 313.6 t^2 in y.
struct line_case {
    char const* name;
    float base[2];
    float t;
    float u[3];
    float d[3];
};

void PrintTo(line_case const& c, std::ostream* os)
{
    *os << c.name;
}

line_case const line_cases[] = {
    // v = (256, 512, -128), |v| = 586.5663
    {"at_768_768_t1", {768, 768}, 1, {0.43644f, 0.87287f, -0.21822f},
     {223.4551f, 133.3102f, -111.7276f}},
    {"at_768_768_t0", {768, 768}, 0, {0.43644f, 0.87287f, -0.21822f}, {0, 0, 0}},
    // v = (-256, 0, -128), |v| = 286.2167
    {"at_256_256_t2", {256, 256}, 2, {-0.89443f, 0, -0.44721f},
     {-915.8934f, -1254.4f, -457.9467f}},
    // v = (0, 0, -128): straight away from the viewer; the axis is zero.
    {"at_512_256_t_half", {512, 256}, 0.5f, {0, 0, -1}, {0, -78.4f, -256}},
    // v = (-256, 512, -128), t = 0.5: 256 u less 78.4 in y
    {"at_256_768_t_half", {256, 768}, 0.5f, {-0.43644f, 0.87287f, -0.21822f},
     {-111.7276f, 145.0551f, -55.8638f}},
};

class line_flight_cases : public ::testing::TestWithParam<line_case> {};

TEST_P(line_flight_cases, flies_out_from_512_256_and_away)
{
    line_case const& c = GetParam();
    float d[3] = {99, 99, 99}, w[3] = {99, 99, 99};
    line_flight(d, w, c.base, c.t);
    EXPECT_NEAR(w[0], c.u[1], 1e-5);
    EXPECT_NEAR(w[1], -c.u[0], 1e-5);
    EXPECT_NEAR(w[2], 0, 1e-7);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(d[k], c.d[k], 2e-3) << "d[" << k << "]";
    }
    // At t = 1 the offset in z is 512 u2 alone: the direction's z.
    if (c.t == 1) {
        EXPECT_NEAR(d[2] / 512, c.u[2], 1e-5);
        EXPECT_NEAR(d[0] / 512, c.u[0], 1e-5);
    }
}

INSTANTIATE_TEST_SUITE_P(motion, line_flight_cases, ::testing::ValuesIn(line_cases),
                         [](auto const& info) { return std::string(info.param.name); });

struct fade_case {
    unsigned int t;
    float alpha, tol;
};

void PrintTo(fade_case const& c, std::ostream* os)
{
    *os << c.t;
}

fade_case const fade_cases[] = {
    {14000, 0, 0},
    {14500, 0.38268f, 1e-5f},  // sin(pi / 8)
    {15000, 0.70711f, 1e-5f},  // sin(pi / 4)
    {15999, 0.9999997f, 0},    // sin(0.9995 pi / 2) = 0.99999969, as a float
};

class fade_alphas : public ::testing::TestWithParam<fade_case> {};

TEST_P(fade_alphas, rise_along_a_quarter_sine)
{
    fade_case const& c = GetParam();
    if (c.tol == 0) {
        EXPECT_EQ(fade_alpha(c.t), c.alpha);
    } else {
        EXPECT_NEAR(fade_alpha(c.t), c.alpha, c.tol);
    }
}

INSTANTIATE_TEST_SUITE_P(motion, fade_alphas, ::testing::ValuesIn(fade_cases),
                         [](auto const& info) {
                             return "t" + std::to_string(info.param.t);
                         });

}  // namespace
