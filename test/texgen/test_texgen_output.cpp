// What texgen writes by default, read back through the show's own loader:
// the kind and size of each picture, the palette of the numbered pictures,
// and text that fills its rects and nothing else.
#include "coverage.h"
#include "gl_test.h"
#include "palette.h"
#include "show.h"
#include "texgen_run.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string made_dir;  // the default run's tex/

class TexgenOutput : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        gl_test_window();
        made_dir = scratch_dir();
        // A tex/ two levels below a missing directory: texgen makes both.
        texgen_result const r = texgen_run({"--out", made_dir + "/made/tex"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
    }
    static void TearDownTestSuite() { remove_tree(made_dir); }

    static std::string path(std::string const& name) { return made_dir + "/made/tex/" + name; }
};

TEST_F(TexgenOutput, WritesTheTwelveFilesAndNothingElse)
{
    auto const files = dir_contents(made_dir + "/made/tex");
    std::vector<std::string> names;
    for (auto const& f : files) {
        names.push_back(f.first);
    }
    std::vector<std::string> want = texgen_file_names();
    std::sort(want.begin(), want.end());
    EXPECT_EQ(names, want);
}

struct kind_case {
    char const* file;
    unsigned int texmode;  // as the show asks for it
    int format;            // what the GL then holds
};

void PrintTo(kind_case const& k, std::ostream* os)
{
    *os << k.file;
}

kind_case const kinds[] = {
    {"5.bmp", GL_RGB, GL_RGB},     {"4.bmp", GL_RGB, GL_RGB},
    {"3.bmp", GL_RGB, GL_RGB},     {"2.bmp", GL_RGB, GL_RGB},
    {"1.bmp", GL_RGB, GL_RGB},     {"0.bmp", GL_RGB, GL_RGB},
    {"-1.bmp", GL_RGB, GL_RGB},    {"-2.bmp", GL_RGB, GL_RGB},
    {"-3.bmp", GL_RGB, GL_RGB},    {"photo.bmp", GL_RGB, GL_RGB},
    {"string.bmp", GL_ALPHA, GL_ALPHA}, {"string2.bmp", GL_ALPHA, GL_ALPHA},
};

class TexgenKind : public TexgenOutput, public ::testing::WithParamInterface<kind_case> {};

TEST_P(TexgenKind, LoadsAsItsKindAt1024Square)
{
    kind_case const& k = GetParam();
    std::string const p = path(k.file);
    loaded_picture const pic = load_picture(p, k.texmode);
    ASSERT_EQ(pic.result, 0) << pic.report;
    // 24-bit rows of 3072 bytes, 8-bit rows of 1024: no filler either way.
    int const bytes = k.format == GL_RGB ? 3 : 1;
    char want[256];
    snprintf(want, sizeof want,
             "file   : %s\nsize   : 1024, 1024\nbufsize: %d\ntexmode: %08x\n", p.c_str(),
             1024 * 1024 * bytes, k.format);
    EXPECT_EQ(pic.report, want);
    EXPECT_EQ(pic.width, 1024);
    EXPECT_EQ(pic.height, 1024);
    EXPECT_EQ(pic.format, k.format);
}

INSTANTIATE_TEST_SUITE_P(Files, TexgenKind, ::testing::ValuesIn(kinds),
                         [](::testing::TestParamInfo<kind_case> const& i) {
                             std::string n = i.param.file;
                             n = n.substr(0, n.size() - 4);
                             return n[0] == '-' ? "minus" + n.substr(1) : "file_" + n;
                         });

// Each numbered picture: its corners are its own palette colour throughout,
// and the fully covered part of its numeral is centred.
TEST_F(TexgenOutput, NumberedPicturesShowTheirPaletteAndACentredNumeral)
{
    int const side = texgen_number_side;
    int const m = texgen_corner_margin;
    for (int i = 0; i < texgen_number_count; ++i) {
        std::string const name = std::string(texgen_number_name[i]) + ".bmp";
        SCOPED_TRACE(name);
        loaded_picture const pic = load_picture(path(name), GL_RGB);
        ASSERT_EQ(pic.result, 0) << pic.report;
        texgen_colour const bg = texgen_number_colour[i];
        texgen_colour const fg = texgen_numeral_colour;
        int off_corner = 0, lit = 0;
        int x0 = side, x1 = -1, y0 = side, y1 = -1;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                unsigned char const* p = &pic.pixels[(static_cast<size_t>(y) * side + x) * 3];
                bool const corner = (x < m || x >= side - m) && (y < m || y >= side - m);
                if (corner && (p[0] != bg.r || p[1] != bg.g || p[2] != bg.b)) {
                    ++off_corner;
                }
                if (p[0] == fg.r && p[1] == fg.g && p[2] == fg.b) {
                    ++lit;
                    x0 = std::min(x0, x), x1 = std::max(x1, x);
                    y0 = std::min(y0, y), y1 = std::max(y1, y);
                }
            }
        }
        EXPECT_EQ(off_corner, 0);
        // A large numeral: tens of thousands of fully covered pixels.
        EXPECT_GT(lit, 20000);
        EXPECT_NEAR((x0 + x1 + 1) / 2.0, side / 2.0, 2.0);
        EXPECT_NEAR((y0 + y1 + 1) / 2.0, side / 2.0, 2.0);
        // Clear of the corner squares by a wide margin.
        EXPECT_GE(x0, m);
        EXPECT_LT(x1, side - m);
    }
}

// One probed pixel tells any two numbered pictures apart, and none of them
// is the numeral's colour.
TEST(TexgenPalette, EveryBackgroundIsFarFromEveryOther)
{
    auto far = [](texgen_colour a, texgen_colour b) {
        return std::abs(a.r - b.r) >= 40 || std::abs(a.g - b.g) >= 40 ||
               std::abs(a.b - b.b) >= 40;
    };
    for (int i = 0; i < texgen_number_count; ++i) {
        EXPECT_TRUE(far(texgen_number_colour[i], texgen_numeral_colour)) << i;
        for (int j = i + 1; j < texgen_number_count; ++j) {
            EXPECT_TRUE(far(texgen_number_colour[i], texgen_number_colour[j])) << i << " " << j;
        }
    }
}

// Lit pixels of a string bitmap lie in its rects only, and in each rect the
// text spans most of the rect's width or height.
struct strings_case {
    char const* file;
    std::vector<pixel_box> rects;
};

void PrintTo(strings_case const& c, std::ostream* os)
{
    *os << c.file;
}

std::vector<strings_case> strings_cases()
{
    std::vector<pixel_box> lines;
    for (int i = 0; i < 8; ++i) {
        lines.push_back(rect_box(my_string2_strings_bmp[i], 1024));
    }
    return {
        {"string.bmp",
         {rect_box(my_string_fin_bmp, 1024), rect_box(my_string_soredake_bmp, 1024)}},
        {"string2.bmp", lines},
    };
}

class TexgenStrings : public TexgenOutput,
                      public ::testing::WithParamInterface<strings_case> {};

TEST_P(TexgenStrings, TextFillsItsRectsAndNothingElse)
{
    strings_case const& c = GetParam();
    loaded_picture const pic = load_picture(path(c.file), GL_ALPHA);
    ASSERT_EQ(pic.result, 0) << pic.report;
    int outside = 0;
    for (int row = 0; row < 1024; ++row) {
        for (int col = 0; col < 1024; ++col) {
            if (cover_at(pic.pixels, 1024, col, row) == 0) {
                continue;
            }
            bool in = false;
            for (pixel_box const& b : c.rects) {
                in = in || (col >= b.left && col < b.right && row >= b.top && row < b.bottom);
            }
            outside += in ? 0 : 1;
        }
    }
    EXPECT_EQ(outside, 0);
    int full = 0;
    for (size_t i = 0; i < c.rects.size(); ++i) {
        SCOPED_TRACE("rect " + std::to_string(i));
        pixel_box const b = c.rects[i];
        pixel_box const lit = lit_bounds(pic.pixels, 1024, b);
        ASSERT_GT(lit.width(), 0);
        EXPECT_TRUE(lit.width() >= 0.8 * b.width() || lit.height() >= 0.8 * b.height())
            << "lit " << lit.width() << "x" << lit.height() << " of " << b.width() << "x"
            << b.height();
        for (unsigned char v : cover_of(pic.pixels, 1024, b)) {
            full += v == 255;
        }
    }
    // Solid strokes, not a faint smear.
    EXPECT_GT(full, 1000);
}

INSTANTIATE_TEST_SUITE_P(Bitmaps, TexgenStrings, ::testing::ValuesIn(strings_cases()),
                         [](::testing::TestParamInfo<strings_case> const& i) {
                             return i.param.file[6] == '2' ? "string2" : "string";
                         });

}  // namespace
