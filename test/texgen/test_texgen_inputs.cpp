// The user's own photo and words come out in the pictures: a photo's colours
// survive the crop and scaling, and new words change the coverage of their
// own rects only.
#include "coverage.h"
#include "gl_test.h"
#include "show.h"
#include "texgen_run.h"

#include <GL/gl.h>

#include "photo_files.h"

#include <cstdlib>
#include <string>

namespace {

struct colour3 {
    unsigned char r, g, b;
};

colour3 const red = {200, 30, 40};
colour3 const blue = {30, 60, 200};
colour3 const green = {20, 220, 20};  // only where the crop cuts away

class TexgenInputs : public ::testing::Test {
protected:
    static void SetUpTestSuite() { gl_test_window(); }
    void SetUp() override { dir = scratch_dir(); }
    void TearDown() override { remove_tree(dir); }

    // texgen into dir/tex; the run must succeed.
    void make(std::vector<std::string> args, std::string const& sub = "tex")
    {
        args.push_back("--out");
        args.push_back(dir + "/" + sub);
        texgen_result const r = texgen_run(args);
        ASSERT_EQ(r.status, 0) << r.err;
    }

    std::string dir;
};

// A picture whose centre square is split in half across its long axis, a
// then b, with green beyond the square.
std::vector<unsigned char> split_picture(int w, int h, colour3 a, colour3 b)
{
    std::vector<unsigned char> px(static_cast<size_t>(w) * h * 3);
    bool const wide = w >= h;
    int const side = wide ? h : w;
    int const start = ((wide ? w : h) - side) / 2;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int const along = (wide ? x : y) - start;
            colour3 const c = along < 0 || along >= side ? green : along < side / 2 ? a : b;
            unsigned char* p = &px[(static_cast<size_t>(y) * w + x) * 3];
            p[0] = c.r, p[1] = c.g, p[2] = c.b;
        }
    }
    return px;
}

struct photo_case {
    char const* name;
    int w, h;
    int guard;  // pixels either side of the split that filtering may blend
    int tol;
};

void PrintTo(photo_case const& c, std::ostream* os)
{
    *os << c.name;
}

// 2048 to 1024 halves exactly, so the box filter keeps the edge sharp;
// 100 to 1024 enlarges, and the bilinear blend spans a few pixels only.
photo_case const photo_cases[] = {
    {"wide_shrunk", 2560, 2048, 0, 0},
    {"tall_enlarged", 100, 160, 8, 1},
};

class TexgenPhoto : public TexgenInputs, public ::testing::WithParamInterface<photo_case> {};

TEST_P(TexgenPhoto, CentreSquareFillsThePhoto)
{
    photo_case const& c = GetParam();
    std::string const src = dir + "/in.png";
    write_file(src, png_bytes({c.w, c.h, 3, split_picture(c.w, c.h, red, blue)}));
    make({"--photo", src});

    loaded_picture const pic = load_picture(dir + "/tex/photo.bmp", GL_RGB);
    ASSERT_EQ(pic.result, 0) << pic.report;
    ASSERT_EQ(pic.width, 1024);
    bool const wide = c.w >= c.h;
    int bad = 0;
    for (int y = 0; y < 1024; ++y) {
        int const row = 1023 - y;  // from the top, as in the source
        for (int x = 0; x < 1024; ++x) {
            int const along = wide ? x : row;
            if (std::abs(along - 512) < c.guard) {
                continue;
            }
            colour3 const want = along < 512 ? red : blue;
            unsigned char const* p = &pic.pixels[(static_cast<size_t>(y) * 1024 + x) * 3];
            bad += std::abs(p[0] - want.r) > c.tol || std::abs(p[1] - want.g) > c.tol ||
                   std::abs(p[2] - want.b) > c.tol;
        }
    }
    EXPECT_EQ(bad, 0);
}

INSTANTIATE_TEST_SUITE_P(Sources, TexgenPhoto, ::testing::ValuesIn(photo_cases),
                         [](::testing::TestParamInfo<photo_case> const& i) {
                             return std::string(i.param.name);
                         });

TEST_F(TexgenInputs, JpegPhotoKeepsItsColour)
{
    colour3 const teal = {40, 160, 150};
    std::vector<unsigned char> px;
    for (int i = 0; i < 96 * 64; ++i) {
        px.insert(px.end(), {teal.r, teal.g, teal.b});
    }
    std::string const src = dir + "/in.jpg";
    write_file(src, jpeg_bytes({96, 64, 3, px}));
    make({"--photo", src});
    loaded_picture const pic = load_picture(dir + "/tex/photo.bmp", GL_RGB);
    ASSERT_EQ(pic.result, 0) << pic.report;
    // JPEG's colour conversion moves a flat colour by a step or two.
    for (int at : {0, 512 * 1024 + 512, 1024 * 1024 - 1}) {
        unsigned char const* p = &pic.pixels[static_cast<size_t>(at) * 3];
        EXPECT_NEAR(p[0], teal.r, 4) << at;
        EXPECT_NEAR(p[1], teal.g, 4) << at;
        EXPECT_NEAR(p[2], teal.b, 4) << at;
    }
}

// The coverage of each rect of a string bitmap.
std::vector<std::vector<unsigned char>> rect_covers(std::string const& path, bool lines)
{
    loaded_picture const pic = load_picture(path, GL_ALPHA);
    EXPECT_EQ(pic.result, 0) << pic.report;
    std::vector<std::vector<unsigned char>> out;
    if (pic.result != 0) {
        return out;
    }
    if (lines) {
        for (int i = 0; i < 8; ++i) {
            out.push_back(cover_of(pic.pixels, 1024, rect_box(my_string2_strings_bmp[i], 1024)));
        }
    } else {
        out.push_back(cover_of(pic.pixels, 1024, rect_box(my_string_fin_bmp, 1024)));
        out.push_back(cover_of(pic.pixels, 1024, rect_box(my_string_soredake_bmp, 1024)));
    }
    return out;
}

// Words given change their own rect and leave every other as by default.
TEST_F(TexgenInputs, OwnWordsChangeTheirRectsOnly)
{
    make({}, "default");
    write_file(dir + "/lines.txt", "first of all\nsecond\n");
    // --line after --lines wins for its line.
    make({"--soredake", "the end", "--lines", dir + "/lines.txt", "--line", "5=five"});

    auto const d1 = rect_covers(dir + "/default/string.bmp", false);
    auto const o1 = rect_covers(dir + "/tex/string.bmp", false);
    ASSERT_EQ(d1.size(), 2u);
    ASSERT_EQ(o1.size(), 2u);
    EXPECT_EQ(o1[0], d1[0]);  // fin kept
    EXPECT_NE(o1[1], d1[1]);  // soredake given

    auto const d2 = rect_covers(dir + "/default/string2.bmp", true);
    auto const o2 = rect_covers(dir + "/tex/string2.bmp", true);
    ASSERT_EQ(d2.size(), 8u);
    ASSERT_EQ(o2.size(), 8u);
    for (int i = 0; i < 8; ++i) {
        bool const given = i == 0 || i == 1 || i == 5;
        EXPECT_EQ(o2[i] != d2[i], given) << "line " << i;
    }
}

// Text longer than its band is made smaller to fit, whole: still inside the
// rect, still spanning its width, and lower than the default's.
TEST_F(TexgenInputs, LongTextShrinksToFitItsBand)
{
    make({}, "default");
    make({"--line", "1=thank you all for watching this little show"});
    pixel_box const band = rect_box(my_string2_strings_bmp[1], 1024);
    loaded_picture const d = load_picture(dir + "/default/string2.bmp", GL_ALPHA);
    loaded_picture const o = load_picture(dir + "/tex/string2.bmp", GL_ALPHA);
    ASSERT_EQ(d.result, 0);
    ASSERT_EQ(o.result, 0);
    pixel_box const was = lit_bounds(d.pixels, 1024, band);
    pixel_box const now = lit_bounds(o.pixels, 1024, band);
    // The band's neighbours (one clear row each side) stay clear.
    pixel_box const around = {0, band.top - 1, 1024, band.bottom + 1};
    pixel_box const all = lit_bounds(o.pixels, 1024, around);
    EXPECT_GE(all.top, band.top);
    EXPECT_LE(all.bottom, band.bottom);
    EXPECT_LE(all.right, band.right);
    EXPECT_GE(now.width(), 0.8 * band.width());
    EXPECT_LT(now.height(), was.height() / 2);
}

}  // namespace

namespace {

// A lines file as editors leave it: a trailing empty line is no line, and
// Windows line ends are no part of the text.
struct lines_case {
    char const* name;
    char const* bytes;
};

void PrintTo(lines_case const& c, std::ostream* os)
{
    *os << c.name;
}

lines_case const lines_cases[] = {
    {"eight_and_a_blank_line", "l0\nl1\nl2\nl3\nl4\nl5\nl6\nl7\n\n"},
    {"eight_without_a_last_line_end", "l0\nl1\nl2\nl3\nl4\nl5\nl6\nl7"},
    {"windows_line_ends", "l0\r\nl1\r\nl2\r\nl3\r\nl4\r\nl5\r\nl6\r\nl7\r\n\r\n"},
};

class TexgenLines : public TexgenInputs, public ::testing::WithParamInterface<lines_case> {};

TEST_P(TexgenLines, SameAsTheLinesGivenOneByOne)
{
    write_file(dir + "/lines.txt", GetParam().bytes);
    make({"--lines", dir + "/lines.txt"}, "from_file");
    std::vector<std::string> each;
    for (int i = 0; i < 8; ++i) {
        each.push_back("--line");
        each.push_back(std::to_string(i) + "=l" + std::to_string(i));
    }
    make(each, "one_by_one");
    EXPECT_EQ(read_file(dir + "/from_file/string2.bmp"), read_file(dir + "/one_by_one/string2.bmp"));
}

INSTANTIATE_TEST_SUITE_P(Files, TexgenLines, ::testing::ValuesIn(lines_cases),
                         [](::testing::TestParamInfo<lines_case> const& i) {
                             return std::string(i.param.name);
                         });

// A line so long that the show would draw it too small to read is made,
// with one warning naming it and the size its letters will have; a line of
// ordinary length, a long caption with room, and the never shown line 7
// get none.
TEST_F(TexgenInputs, WarnsOfTextTooSmallToRead)
{
    std::string const long_line =
        "thank you all so much for coming tonight and for every kind word, see you all again "
        "next year!";
    ASSERT_EQ(long_line.size(), 94u);
    std::vector<std::string> args = {"--line", "6=" + long_line, "--line", "7=" + long_line,
                                     "--line", "2=a line of a fair length, read with ease",
                                     "--out", dir + "/tex"};
    texgen_result const r = texgen_run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string const start = "texgen: warning: line 6: \"" + long_line.substr(0, 37) +
                              "...\" will be hard to read: its letters will be ";
    ASSERT_EQ(r.err.rfind(start, 0), 0u) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one warning: " << r.err;
    double const px = std::atof(r.err.c_str() + start.size());
    EXPECT_GT(px, 1.0);
    EXPECT_LT(px, 6.0);
    EXPECT_NE(r.err.find("px high (x-height) on a 1920x1080 screen"), std::string::npos);
}

}  // namespace
