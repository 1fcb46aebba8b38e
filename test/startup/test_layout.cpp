// The text layout at 1024 (and one other size): the captions where they lie
// in string.bmp, the eight lines of string2.bmp with the draws of a scripted
// generator.  Expected numbers are worked out by hand from the pixel rects;
// floats are compared exactly, since the rounding is part of the rule.
#include "scripted_rand.h"
#include "show.h"

#include <gtest/gtest.h>

namespace {

// n / d as a double, rounded once to float.
float q(double n, double d)
{
    return static_cast<float>(n / d);
}

struct caption_case {
    char const* name;
    unsigned int size;
    float fin_pos[2][2], fin_tex[2][2], fin_base[2];
    float sore_pos[2][2], sore_tex[2][2], sore_base[2];
};

// fin: columns 328..693, rows 379..615; soredake: 312..1008, 745..847.
// y flips about size - 1.
caption_case const caption_cases[] = {
    {"at_1024", 1024,
     {{-182.5f, -118}, {182.5f, 118}},
     {{q(328, 1023), q(408, 1023)}, {q(693, 1023), q(644, 1023)}},
     {510.5f, 526},
     {{-348, -51}, {348, 51}},
     {{q(312, 1023), q(176, 1023)}, {q(1008, 1023), q(278, 1023)}},
     {660, 227}},
    // The same rects in a bitmap twice as large: rows count from 2047.
    {"at_2048", 2048,
     {{-182.5f, -118}, {182.5f, 118}},
     {{q(328, 2047), q(1432, 2047)}, {q(693, 2047), q(1668, 2047)}},
     {510.5f, 1550},
     {{-348, -51}, {348, 51}},
     {{q(312, 2047), q(1200, 2047)}, {q(1008, 2047), q(1302, 2047)}},
     {660, 1251}},
};

void expect_rect(float const (*got)[2], float const (*want)[2], char const* what)
{
    SCOPED_TRACE(what);
    EXPECT_EQ(got[0][0], want[0][0]);
    EXPECT_EQ(got[0][1], want[0][1]);
    EXPECT_EQ(got[1][0], want[1][0]);
    EXPECT_EQ(got[1][1], want[1][1]);
}

class captions : public ::testing::TestWithParam<caption_case> {};

TEST_P(captions, lie_where_they_are_in_the_bitmap)
{
    caption_case const& c = GetParam();
    layout_captions(c.size);
    expect_rect(my_string_fin_pos, c.fin_pos, "fin pos");
    expect_rect(my_string_fin_tex, c.fin_tex, "fin tex");
    EXPECT_EQ(my_string_fin_base[0], c.fin_base[0]);
    EXPECT_EQ(my_string_fin_base[1], c.fin_base[1]);
    expect_rect(my_string_soredake_pos, c.sore_pos, "soredake pos");
    expect_rect(my_string_soredake_tex, c.sore_tex, "soredake tex");
    EXPECT_EQ(my_string_soredake_base[0], c.sore_base[0]);
    EXPECT_EQ(my_string_soredake_base[1], c.sore_base[1]);
}

INSTANTIATE_TEST_SUITE_P(layout, captions, ::testing::ValuesIn(caption_cases),
                         [](auto const& info) { return info.param.name; });

// The lines of string2.bmp: extent w, bands 64 high, tops 66 apart from 1.
struct line_rect {
    int w, top, bottom;
};
line_rect const lines[8] = {
    {576, 1, 65},    {256, 67, 131},  {960, 133, 197}, {704, 199, 263},
    {448, 265, 329}, {832, 331, 395}, {1024, 397, 461}, {768, 463, 527},
};

// The rules, in the test's own arithmetic.
float scale_rule(int v)
{
    return static_cast<float>(v / 32767.0 * 0.5 + 0.25);
}
float fraction(int v)
{
    return static_cast<float>(v / 32767.0);
}
float angle_rule(int v)
{
    return static_cast<float>(fraction(v) * 360.0);
}
float place_rule(int v)
{
    return static_cast<float>(fraction(v) * 512.0 + 256.0);
}

// Texture rect of line i at 1024: s from column 1, t from the flipped rows.
void expect_line_tex(int i)
{
    line_rect const& l = lines[i];
    float const want[2][2] = {{q(1, 1023), q(1023 - l.bottom, 1023)},
                              {q(1 + l.w, 1023), q(1023 - l.top, 1023)}};
    expect_rect(my_string2_strings_tex[i], want, "tex");
}

class lines_layout : public ::testing::Test {
protected:
    void run(std::vector<int> values)
    {
        scripted_rand_values = std::move(values);
        scripted_rand_calls = 0;
        layout_lines(1024);
    }
};

struct extreme_case {
    char const* name;
    int value;
    float scale, angle, place;
};

// The generator's two ends map to the ends of each range.
extreme_case const extremes[] = {
    {"all_zero", 0, 0.25f, 0, 256},
    {"all_32767", 32767, 0.75f, 360, 768},
};

class lines_at_extremes : public lines_layout,
                          public ::testing::WithParamInterface<extreme_case> {};

TEST_P(lines_at_extremes, fill_every_line_with_the_range_ends)
{
    extreme_case const& c = GetParam();
    run({c.value});
    EXPECT_EQ(scripted_rand_calls, 32u);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE("line " + std::to_string(i));
        // The rect stays centred on its own middle; these scales are exact.
        float const hw = lines[i].w / 2.0f * c.scale;
        float const hh = 32 * c.scale;
        float const want_pos[2][2] = {{-hw, -hh}, {hw, hh}};
        expect_rect(my_string2_strings_pos[i], want_pos, "pos");
        expect_line_tex(i);
        EXPECT_EQ(my_string2_strings_angle[i], c.angle);
        EXPECT_EQ(my_string2_strings_base[i][0], c.place);
        EXPECT_EQ(my_string2_strings_base[i][1], c.place);
    }
}

INSTANTIATE_TEST_SUITE_P(layout, lines_at_extremes, ::testing::ValuesIn(extremes),
                         [](auto const& info) { return info.param.name; });

TEST_F(lines_layout, line_6_texture_runs_past_the_edge)
{
    run({0});
    EXPECT_EQ(my_string2_strings_tex[6][1][0], q(1025, 1023));
    EXPECT_GT(my_string2_strings_tex[6][1][0], 1.0f);
}

TEST_F(lines_layout, draws_scale_angle_x_y_of_each_line_in_turn)
{
    // 32 distinct values, and a 33rd that must never be drawn.
    std::vector<int> values;
    for (int k = 0; k < 32; ++k) {
        values.push_back(1021 * k + 13);
    }
    values.push_back(32767);
    run(values);
    EXPECT_EQ(scripted_rand_calls, 32u);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE("line " + std::to_string(i));
        float const s = scale_rule(values[4 * i]);
        double const hw = lines[i].w / 2.0;
        float const want_pos[2][2] = {
            {static_cast<float>(-hw * s), static_cast<float>(-32.0 * s)},
            {static_cast<float>(hw * s), static_cast<float>(32.0 * s)}};
        expect_rect(my_string2_strings_pos[i], want_pos, "pos");
        expect_line_tex(i);
        EXPECT_EQ(my_string2_strings_angle[i], angle_rule(values[4 * i + 1]));
        EXPECT_EQ(my_string2_strings_base[i][0], place_rule(values[4 * i + 2]));
        EXPECT_EQ(my_string2_strings_base[i][1], place_rule(values[4 * i + 3]));
    }
}

TEST_F(lines_layout, rounds_the_scale_once_and_the_fraction_first_elsewhere)
{
    // Values where the two rounding orders give different floats (a small
    // search in the arithmetic above found 32 for the scale and the place,
    // 13 for the angle); the test checks that they do differ.
    int const vs = 32, va = 13, vp = 32;
    float const scale_other = static_cast<float>(fraction(vs) * 0.5 + 0.25);
    float const angle_other = static_cast<float>(va / 32767.0 * 360.0);
    float const place_other = static_cast<float>(vp / 32767.0 * 512.0 + 256.0);
    ASSERT_NE(scale_rule(vs), scale_other);
    ASSERT_NE(angle_rule(va), angle_other);
    ASSERT_NE(place_rule(vp), place_other);

    run({vs, va, vp, vp});
    // 32 * scale is exact in float, so the rect's half height shows the scale.
    EXPECT_EQ(my_string2_strings_pos[0][1][1], 32 * scale_rule(vs));
    EXPECT_EQ(my_string2_strings_angle[0], angle_rule(va));
    EXPECT_EQ(my_string2_strings_base[0][0], place_rule(vp));
    EXPECT_EQ(my_string2_strings_base[0][1], place_rule(vp));
}

}  // namespace
