// Whatever font FreeType reads is drawn, and no picture is ever written with
// a glyph that does not draw: packed fonts (WOFF, WOFF2) give the pictures
// of the font they pack, a Type 1 font is shaped and drawn, spoilt glyphs
// come from another font or stop the run naming the character and the
// font, and a colour-only font is named for what it is.
#include "coverage.h"
#include "font.h"
#include "font_files.h"
#include "gl_test.h"
#include "show.h"
#include "texgen_run.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

namespace {

class TexgenFonts : public ::testing::Test {
protected:
    static void SetUpTestSuite() { gl_test_window(); }
    void SetUp() override { dir = scratch_dir(); }
    void TearDown() override { remove_tree(dir); }

    // texgen into dir/sub.
    texgen_result make(std::vector<std::string> args, std::string const& sub,
                       std::vector<std::string> env = {})
    {
        args.push_back("--out");
        args.push_back(dir + "/" + sub);
        texgen_how how;
        how.env = env;
        return texgen_run(args, how);
    }

    // The fin caption's rect of dir/sub/string.bmp, read back through the
    // show's loader.
    std::vector<unsigned char> fin_cover(std::string const& sub)
    {
        loaded_picture const pic = load_picture(dir + "/" + sub + "/string.bmp", GL_ALPHA);
        EXPECT_EQ(pic.result, 0) << pic.report;
        return pic.result == 0 ? cover_of(pic.pixels, 1024, fin_box()) : std::vector<unsigned char>();
    }

    static pixel_box fin_box() { return rect_box(my_string_fin_bmp, 1024); }

    std::string dir;
};

// Runs of columns of a box's coverage (rows top first) that hold ink of at
// least the given coverage, as [first, last + 1).
std::vector<std::pair<int, int>> ink_columns(std::vector<unsigned char> const& cover, pixel_box b,
                                             int least = 1)
{
    std::vector<std::pair<int, int>> runs;
    bool in = false;
    for (int col = 0; col < b.width(); ++col) {
        bool inked = false;
        for (int row = 0; row < b.height(); ++row) {
            inked = inked || cover[static_cast<size_t>(row) * b.width() + col] >= least;
        }
        if (inked && !in) {
            runs.push_back({col, col + 1});
        } else if (inked) {
            runs.back().second = col + 1;
        }
        in = inked;
    }
    return runs;
}

long ink_sum(std::vector<unsigned char> const& cover)
{
    long sum = 0;
    for (unsigned char v : cover) {
        sum += v;
    }
    return sum;
}

// A packed font gives every picture of the font it packs, byte for byte:
// the same glyphs, placed the same way (kerning, Arabic joining).
struct packed_case {
    char const* name;
    std::function<std::string(std::string const& dir)> make;  // the packed font's path
};

void PrintTo(packed_case const& c, std::ostream* os)
{
    *os << c.name;
}

packed_case const packed_cases[] = {
    {"woff",
     [](std::string const& dir) {
         std::string const path = dir + "/DejaVuSans-Bold.woff";
         write_file(path, woff_bytes(read_file(dejavu_sans_bold)));
         return path;
     }},
    {"woff2", [](std::string const& dir) { return woff2_file(dejavu_sans_bold, dir); }},
};

class TexgenPackedFont : public TexgenFonts, public ::testing::WithParamInterface<packed_case> {};

TEST_P(TexgenPackedFont, DrawsWhatTheFontItPacksDraws)
{
    std::string const font = GetParam().make(dir);
    ASSERT_NE(font, "");
    ASSERT_NE(read_file(font).substr(0, 4), read_file(dejavu_sans_bold).substr(0, 4));
    std::vector<std::string> const words = {
        "--fin", "AVATAR Tavern",
        "--line", "2=\xd8\xa7\xd9\x84\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85 \xd8\xb9\xd9\x84\xd9\x8a\xd9\x83\xd9\x85"};
    std::vector<std::string> with_packed = words, with_plain = words;
    with_packed.insert(with_packed.end(), {"--font", font});
    with_plain.insert(with_plain.end(), {"--font", dejavu_sans_bold});
    texgen_result const packed = make(with_packed, "packed");
    texgen_result const plain = make(with_plain, "plain");
    ASSERT_EQ(packed.status, 0) << packed.err;
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(packed.err, "");
    for (std::string const& name : texgen_file_names()) {
        EXPECT_TRUE(read_file(dir + "/packed/" + name) == read_file(dir + "/plain/" + name))
            << name;
    }
    EXPECT_GT(ink_sum(fin_cover("packed")), 255L * 2000);
}

INSTANTIATE_TEST_SUITE_P(Formats, TexgenPackedFont, ::testing::ValuesIn(packed_cases),
                         [](::testing::TestParamInfo<packed_case> const& i) {
                             return std::string(i.param.name);
                         });

// A Type 1 font has no tables for HarfBuzz: its glyphs and advances come
// through FreeType.  "II I" is three solid blocks 300 x 700 units, 200
// units apart, and 450 where the space (250 wide) stands.
TEST_F(TexgenFonts, Type1FontIsShapedAndDrawn)
{
    std::string const font = type1_font(dir);
    ASSERT_NE(font, "");
    texgen_result const r = make({"--font", font, "--fin", "II I"}, "tex");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("fin caption"), std::string::npos) << r.err;  // all its own

    pixel_box const box = fin_box();
    std::vector<unsigned char> const cover = fin_cover("tex");
    ASSERT_FALSE(cover.empty());
    // Edges where the coverage passes one half, as the outline's own edges.
    auto const blocks = ink_columns(cover, box, 128);
    ASSERT_EQ(blocks.size(), 3u);
    double const w = blocks[0].second - blocks[0].first;
    for (auto const& b : blocks) {
        EXPECT_NEAR(b.second - b.first, w, 1.0);
    }
    double const gap1 = blocks[1].first - blocks[0].second;
    double const gap2 = blocks[2].first - blocks[1].second;
    EXPECT_NEAR(gap1 / w, 200.0 / 300, 0.03);
    EXPECT_NEAR(gap2 / gap1, 450.0 / 200, 0.08);
    // Each block is solid, and as tall as the glyph says.
    int top = box.height(), bottom = 0;
    for (int row = 0; row < box.height(); ++row) {
        int const mid_col = (blocks[0].first + blocks[0].second) / 2;
        if (cover[static_cast<size_t>(row) * box.width() + mid_col] >= 128) {
            top = std::min(top, row);
            bottom = row + 1;
        }
    }
    EXPECT_NEAR((bottom - top) / w, 700.0 / 300, 0.05);
    for (auto const& b : blocks) {
        int const mid_col = (b.first + b.second) / 2, mid_row = (top + bottom) / 2;
        for (int row = top + 1; row < bottom - 1; ++row) {
            ASSERT_EQ(cover[static_cast<size_t>(row) * box.width() + mid_col], 255) << row;
        }
        for (int col = b.first + 1; col < b.second - 1; ++col) {
            ASSERT_EQ(cover[static_cast<size_t>(mid_row) * box.width() + col], 255) << col;
        }
    }
}

// A copy of DejaVu Sans Bold whose i and n are spoilt: "nine lives" is
// drawn whole, those two letters from the font fontconfig offers, and
// stderr says so; with no font to offer, the run stops naming the letter
// and the font, and changes nothing.
struct damage_case {
    char const* name;
    glyph_damage how;
    char const* why;
};

void PrintTo(damage_case const& c, std::ostream* os)
{
    *os << c.name;
}

damage_case const damage_cases[] = {
    {"unloadable", damage_unloadable, "a glyph that does not load"},
    {"empty", damage_empty, "an empty glyph"},
};

class TexgenSpoiltGlyphs : public TexgenFonts, public ::testing::WithParamInterface<damage_case> {
protected:
    void SetUp() override
    {
        TexgenFonts::SetUp();
        spoilt = dir + "/spoilt.ttf";
        write_file(spoilt, damaged_font(read_file(dejavu_sans_bold), {'i', 'n'}, GetParam().how));
    }
    std::string spoilt;
};

TEST_P(TexgenSpoiltGlyphs, AnotherFontDrawsThem)
{
    std::string const env = private_fontconfig(dir + "/fc", {dejavu_sans_bold});
    texgen_result const r = make({"--font", spoilt, "--fin", "nine lives"}, "spoilt", {env});
    texgen_result const whole =
        make({"--font", dejavu_sans_bold, "--fin", "nine lives"}, "whole", {env});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(whole.status, 0) << whole.err;
    std::string const said = "texgen: fin caption: U+006E (n) and 1 more characters not drawable with " +
                             spoilt + " (" + GetParam().why + "): drawn with " + dir +
                             "/fc/fonts/DejaVuSans-Bold.ttf\n";
    EXPECT_EQ(r.err.rfind(said, 0), 0u) << r.err;

    // Every letter is there: as many strokes as the whole font draws, and
    // about as much ink (kerning across a change of font may differ).
    std::vector<unsigned char> const got = fin_cover("spoilt"), want = fin_cover("whole");
    ASSERT_FALSE(want.empty());
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(ink_columns(got, fin_box()).size(), ink_columns(want, fin_box()).size());
    EXPECT_NEAR(static_cast<double>(ink_sum(got)) / ink_sum(want), 1.0, 0.02);
}

TEST_P(TexgenSpoiltGlyphs, WithNoOtherFontTheRunStopsNamingThem)
{
    ASSERT_EQ(mkdir((dir + "/tex").c_str(), 0777), 0);
    for (std::string const& name : texgen_file_names()) {
        write_file(dir + "/tex/" + name, "earlier " + name + "\n");
    }
    std::string const env = private_fontconfig(dir + "/fc", {});
    auto const before = tree_snapshot(dir + "/tex");
    texgen_result const r = make({"--font", spoilt, "--fin", "nine lives"}, "tex", {env});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "texgen: fin caption: no installed font can draw U+006E (n): " + spoilt +
                         ": " + GetParam().why + "\n");
    EXPECT_TRUE(tree_snapshot(dir + "/tex") == before);
}

INSTANTIATE_TEST_SUITE_P(Damage, TexgenSpoiltGlyphs, ::testing::ValuesIn(damage_cases),
                         [](::testing::TestParamInfo<damage_case> const& i) {
                             return std::string(i.param.name);
                         });

// An emoji that only a colour font has: texgen says that, not that no font
// has it; where no font at all has it, it says that.
TEST_F(TexgenFonts, ColourOnlyFontIsNamedForWhatItIs)
{
    ASSERT_EQ(access(noto_colour_emoji.c_str(), R_OK), 0)
        << "fonts-noto-color-emoji (installed by scripts/setup) is missing";
    std::string const party = "2=party \xf0\x9f\x8e\x89";
    std::string const with = private_fontconfig(dir + "/with", {dejavu_sans_bold, noto_colour_emoji});
    std::string const without = private_fontconfig(dir + "/without", {dejavu_sans_bold});
    texgen_result const r = make({"--line", party}, "tex", {with});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "texgen: line 2: no installed font can draw U+1F389 (\xf0\x9f\x8e\x89): " + dir +
                         "/with/fonts/NotoColorEmoji.ttf: in colour only, and texgen draws text "
                         "in one colour\n");
    texgen_result const none = make({"--line", party}, "tex", {without});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "texgen: line 2: no installed font has U+1F389 (\xf0\x9f\x8e\x89)\n");
    EXPECT_EQ(access((dir + "/tex").c_str(), F_OK), -1);
}

// Rule L2 reverses from the highest level down to the lowest odd one; the
// levels FriBidi gives are signed chars, so the search must start above
// any of them.
struct odd_case {
    char const* name;
    std::vector<FriBidiLevel> levels;
    FriBidiLevel want;
};

void PrintTo(odd_case const& c, std::ostream* os)
{
    *os << c.name;
}

odd_case const odd_cases[] = {
    {"left_to_right_only", {0, 0}, 1},
    {"right_to_left_inside", {0, 1, 0}, 1},
    {"right_to_left_only", {1, 1}, 1},
    {"embedded_two_deep", {2, 3, 2}, 3},
    {"even_lowest", {4, 6, 5}, 5},
    {"deepest_embedding", {125, 124}, 125},
    {"none", {}, 1},
};

class TexgenBidiLevels : public ::testing::TestWithParam<odd_case> {};

TEST_P(TexgenBidiLevels, LowestOddLevel)
{
    EXPECT_EQ(bidi_lowest_odd_level(GetParam().levels), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(Levels, TexgenBidiLevels, ::testing::ValuesIn(odd_cases),
                         [](::testing::TestParamInfo<odd_case> const& i) {
                             return std::string(i.param.name);
                         });

// A text of combining marks alone has nothing for them to cling to: its
// quote is cut between marks rather than left empty.
TEST(TexgenQuoteMarks, OnlyMarksAreQuotedAsMarks)
{
    std::string marks;
    for (int i = 0; i < 30; ++i) {
        marks += "\xcc\x81";  // COMBINING ACUTE ACCENT
    }
    std::string want;
    for (int i = 0; i < 18; ++i) {
        want += "\xcc\x81";
    }
    EXPECT_EQ(text_quote(marks, 40), want + "...");
}

}  // namespace
