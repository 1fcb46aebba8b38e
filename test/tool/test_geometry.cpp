// Rect conversions and 3-vectors, as one table of cases each.
#include "tool.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <string>

namespace {

// Compares four floats for exact equality. The first index picks the corner, the second x or y.
// EXPECT_EQ does not stop the test, so one run reports each element that differs.
void expect_rect(float const (*got)[2], float const (*want)[2])
{
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
            EXPECT_EQ(got[i][j], want[i][j]) << "element [" << i << "][" << j << "]";
        }
    }
}

// One rectangle in its three coordinate systems. Bitmap rows count down from the top and pos
// counts y up from the bottom, so y becomes size - 1 - row. The flip would leave the corners
// upside down, so the lower pos corner takes its y from the second bitmap corner: 1023 - 615 =
// 408, and 1023 - 379 = 644.
struct Conversion {
    char const* name;
    unsigned int bmp[2][2];
    unsigned int size;
    float pos[2][2];
    float tex[2][2];  // from pos2tex after bmp2pos
};

float const m1023 = 1023.0f;

// The expected texture values are divided in double by size - 1 and rounded to float once. The
// checks are exact, so the conversions must round to the same floats.
Conversion const conversions[] = {
    {"fin caption", {{328, 379}, {693, 615}}, 1024,
     {{328, 408}, {693, 644}},
     {{float(328 / 1023.0), float(408 / 1023.0)},
      {float(693 / 1023.0), float(644 / 1023.0)}}},
    {"soredake caption", {{312, 745}, {1008, 847}}, 1024,
     {{312, 176}, {1008, 278}},
     {{float(312 / 1023.0), float(176 / 1023.0)},
      {float(1008 / 1023.0), float(278 / 1023.0)}}},
    // Top row maps to y = size - 1, t = 1; the last row to 0; the last
    // column to s = 1.
    {"top row, last column", {{0, 0}, {1023, 1023}}, 1024,
     {{0, 0}, {1023, 1023}}, {{0, 0}, {1, 1}}},
    // Nothing clamps a right edge of size: s just above 1.
    {"right edge at size", {{1, 397}, {1025, 461}}, 1024,
     {{1, 562}, {1025, 626}},
     {{float(1 / 1023.0), float(562 / 1023.0)},
      {float(1025 / 1023.0), float(626 / 1023.0)}}},
    {"small bitmap", {{1, 2}, {3, 4}}, 8, {{1, 3}, {3, 5}},
     {{float(1 / 7.0), float(3 / 7.0)}, {float(3 / 7.0), float(5 / 7.0)}}},
};

class Conversions : public ::testing::TestWithParam<Conversion> {
};

// The second step works on the pos that the first one produced, so a wrong bmp2pos result also
// shows up as a tex failure.
TEST_P(Conversions, Bmp2posThenPos2tex)
{
    Conversion const& c = GetParam();
    float pos[2][2], tex[2][2];
    bmp2pos(pos, c.bmp, c.size);
    expect_rect(pos, c.pos);
    pos2tex(tex, pos, c.size);
    expect_rect(tex, c.tex);
}

TEST_P(Conversions, Bmp2texMatchesTheTwoSteps)
{
    // Exact here, since every pos value is an integer float.
    Conversion const& c = GetParam();
    float tex[2][2];
    bmp2tex(tex, c.bmp, c.size);
    expect_rect(tex, c.tex);
}

INSTANTIATE_TEST_SUITE_P(Table, Conversions, ::testing::ValuesIn(conversions),
                         [](auto const& info) {
                             // Test names may hold only letters, digits and underscores, and must
                             // differ within the suite. "top row, last column" becomes
                             // top_row__last_column, so new rows need names that still differ
                             // after this replacement.
                             std::string s = info.param.name;
                             for (char& ch : s) {
                                 // The cast keeps a negative char from reaching isalnum, where it
                                 // would be undefined behaviour.
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return s;
                         });

TEST(Rects, Pos2texOfSizeOneIsNotFinite)
{
    float pos[2][2] = {{0, 0}, {1, 1}};
    float tex[2][2];
    // The divisor size - 1 is 0 here: the corner at 0 gives 0 / 0, a NaN, and the corner at 1
    // gives 1 / 0, an infinity.
    pos2tex(tex, pos, 1);
    EXPECT_TRUE(std::isnan(tex[0][0]));
    EXPECT_TRUE(std::isinf(tex[1][1]));
}

TEST(Rects, CenterizeFinRect)
{
    float pos[2][2] = {{328, 408}, {693, 644}};
    float center[2];
    // Writes the midpoint to center and moves pos itself so that it lies around the origin: (328 +
    // 693) / 2 = 510.5, and 328 - 510.5 = -182.5.
    centerize_pos(center, pos);
    EXPECT_EQ(center[0], 510.5f);
    EXPECT_EQ(center[1], 526.0f);
    float const want[2][2] = {{-182.5f, -118}, {182.5f, 118}};
    expect_rect(pos, want);
}

TEST(Rects, CenterizeRoundsCentreOnceThenSubtractsIt)
{
    // In float, x0 + (x1 - x0) * 0.5 loses the low bits of x1 - x0 that
    // double keeps.
    float const x0 = 1.0f, x1 = 16777216.0f + 2.0f;  // 2^24 + 2
    float pos[2][2] = {{x0, 0}, {x1, 1}};
    float center[2];
    centerize_pos(center, pos);
    double const exact = 1.0 + (16777218.0 - 1.0) * 0.5;  // 8388609.5
    // Floats near 2^23 are 1 apart, so 8388609.5 is a tie and rounds to the even 8388610. Pure
    // float arithmetic would round the width 16777217 to 16777216 and end at 8388609.
    EXPECT_EQ(center[0], static_cast<float>(exact));
    // The rounded centre is what gets subtracted: 1 - 8388610 = -8388609. Subtracting the
    // unrounded 8388609.5 would give -8388608 as a float.
    EXPECT_EQ(pos[0][0], static_cast<float>(1.0 - center[0]));
    EXPECT_EQ(pos[1][0], static_cast<float>(16777218.0 - center[0]));
}

TEST(Rects, MultiplyPosScalesAboutCentre)
{
    float pos[2][2] = {{-288, -32}, {288, 32}};
    // Scales in place about the origin, so a rectangle keeps its centre only if it was centred
    // there first, as this one is.
    multiply_pos(pos, 0.25f);
    float const want[2][2] = {{-72, -8}, {72, 8}};
    expect_rect(pos, want);
}

TEST(Rects, MultiplyPosRoundsProductOnce)
{
    // 3 * (1/3 as float) in double rounds to 1; a float-by-float product
    // with a fused or float intermediate may not.
    float const third = 1.0f / 3.0f;
    float pos[2][2] = {{3, 3}, {3, 3}};
    multiply_pos(pos, third);
    EXPECT_EQ(pos[0][0], static_cast<float>(3.0 * static_cast<double>(third)));
}

TEST(Vectors, NormalizeInPlaceAndApart)
{
    float src[3] = {3, 0, -4};
    float dst[3];
    normalize(dst, src);
    EXPECT_FLOAT_EQ(dst[0], 0.6f);
    EXPECT_EQ(dst[1], 0.0f);
    EXPECT_FLOAT_EQ(dst[2], -0.8f);
    // Source and destination are the same array here. The results must equal the separate run bit
    // for bit, so no component may be overwritten before the length has been taken from it.
    normalize(src, src);
    EXPECT_EQ(src[0], dst[0]);
    EXPECT_EQ(src[1], dst[1]);
    EXPECT_EQ(src[2], dst[2]);
}

TEST(Vectors, NormalizeRoundsFactorToFloatFirst)
{
    // f is rounded to float before the products; the results follow that.
    float v[3] = {1, 1, 1};
    normalize(v, v);
    // Each component is 1, so the product with the factor is exact and the result is the rounded
    // factor itself.
    float const f = static_cast<float>(1.0 / std::sqrt(3.0));
    EXPECT_EQ(v[0], f);
    EXPECT_EQ(v[2], f);
}

TEST(Vectors, NormalizeOfZeroIsNan)
{
    float v[3] = {0, 0, 0};
    normalize(v, v);
    // A zero vector has length 0, so the factor is infinite and 0 times infinity is NaN. Callers
    // get no error, only NaN in all three components.
    EXPECT_TRUE(std::isnan(v[0]) && std::isnan(v[1]) && std::isnan(v[2]));
}

TEST(Vectors, Multiply)
{
    float v[3] = {1, -2, 0.5f};
    multiply(v, 4);
    EXPECT_EQ(v[0], 4.0f);
    EXPECT_EQ(v[1], -8.0f);
    EXPECT_EQ(v[2], 2.0f);
}

// The expected r is a x b in that order. For (2, 3, 5) and (0, 0, 1) that is (3 * 1 - 5 * 0, 5 * 0
// - 2 * 1, 0) = (3, -2, 0).
struct Cross {
    char const* name;
    float a[3], b[3], r[3];
};

class Crossproducts : public ::testing::TestWithParam<Cross> {
};

TEST_P(Crossproducts, Table)
{
    Cross c = GetParam();
    float r[3];
    crossproduct(r, c.a, c.b);
    EXPECT_EQ(r[0], c.r[0]);
    EXPECT_EQ(r[1], c.r[1]);
    EXPECT_EQ(r[2], c.r[2]);
}

// A cross product with the z axis drops the z of a and gives (ay, -ax, 0), which is exact even for
// the fractional row. The last two rows differ only in operand order and catch a flipped sign.
INSTANTIATE_TEST_SUITE_P(
    Table, Crossproducts,
    ::testing::Values(Cross{"with_z_axis", {2, 3, 5}, {0, 0, 1}, {3, -2, 0}},
                      Cross{"flight_axis", {0.43644f, 0.87287f, -0.21822f},
                            {0, 0, 1}, {0.87287f, -0.43644f, 0}},
                      Cross{"x_by_y", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                      Cross{"y_by_x", {0, 1, 0}, {1, 0, 0}, {0, 0, -1}}),
    [](auto const& info) { return std::string(info.param.name); });

}  // namespace
