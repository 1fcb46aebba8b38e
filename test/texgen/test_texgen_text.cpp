// Text set as a text editor sets it: glyphs and positions as HarfBuzz's own
// hb-shape gives them, right-to-left scripts in visual order, mixed scripts
// in their logical order, Arabic joined, characters the chosen font lacks
// drawn from an installed font that has them.
#include "texgen.h"
#include "texgen_run.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

std::string const dejavu_bold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
std::string const dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
std::string const free_sans = "/usr/share/fonts/truetype/freefont/FreeSans.ttf";
std::string const free_serif = "/usr/share/fonts/truetype/freefont/FreeSerif.ttf";

// What a program writes on stdout.
std::string output_of(std::vector<std::string> words)
{
    int fds[2];
    if (pipe(fds) != 0) {
        return "";
    }
    pid_t const pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        std::vector<char*> argv;
        for (std::string& w : words) {
            argv.push_back(&w[0]);
        }
        argv.push_back(nullptr);
        // hb-shape takes its words in the locale's charset: UTF-8 ones need
        // a UTF-8 locale, whatever the caller's (a package build's is C).
        setenv("LC_ALL", "C.UTF-8", 1);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) {
        out.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    return out;
}

// A glyph as hb-shape places it: index, origin in font units.
struct placed {
    unsigned int index;
    long x, y;
    bool operator==(placed const& o) const { return index == o.index && x == o.x && y == o.y; }
};

std::ostream& operator<<(std::ostream& os, placed const& p)
{
    return os << p.index << "@" << p.x << "," << p.y;
}

// hb-shape's "[g@x,y+a|...]", advances summed into origins.
std::vector<placed> hb_shape(std::string const& font, std::string const& text)
{
    std::string out = output_of({"hb-shape", "--no-glyph-names", "--no-clusters", font, text});
    std::vector<placed> glyphs;
    size_t const open = out.find('['), close = out.rfind(']');
    if (open == std::string::npos || close == std::string::npos) {
        ADD_FAILURE() << "hb-shape said: " << out;
        return glyphs;
    }
    std::istringstream items(out.substr(open + 1, close - open - 1));
    long pen = 0;
    for (std::string item; std::getline(items, item, '|');) {
        unsigned int index = 0;
        long dx = 0, dy = 0, adv = 0;
        char const* p = item.c_str();
        char* end = nullptr;
        index = static_cast<unsigned int>(std::strtoul(p, &end, 10));
        if (*end == '@') {
            dx = std::strtol(end + 1, &end, 10);
            dy = std::strtol(end + 1, &end, 10);
        }
        if (*end == '+') {
            adv = std::strtol(end + 1, &end, 10);
        }
        glyphs.push_back({index, pen + dx, dy});
        pen += adv;
    }
    return glyphs;
}

// texgen's own shaping of the text, in the same units.
std::vector<placed> ours(shaped_text const& t)
{
    std::vector<placed> glyphs;
    for (shaped_glyph const& g : t.glyphs) {
        double const upem = font_units_per_em(g.font);
        glyphs.push_back({g.index, std::lround(g.x * upem), std::lround(g.y * upem)});
    }
    return glyphs;
}

class TexgenText : public ::testing::Test {
protected:
    void TearDown() override { font_close(); }

    void open(std::string const& font) { ASSERT_EQ(font_open(font.c_str()), 0); }

    shaped_text shape(std::string const& text)
    {
        shaped_text t;
        ::testing::internal::CaptureStderr();
        int const r = text_shape(t, text, "test");
        said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(r, 0) << said;
        return t;
    }

    // The text drawn at 40 px, centred in a band 1024 x 64.
    std::vector<unsigned char> drawn(std::string const& text)
    {
        texgen_image img;
        image_make(img, 1024, 64, 1);
        text_draw(img, shape(text), 40, {0, 0, 1024, 64});
        return img.pixels;
    }

    std::string said;  // stderr of the last shaping
};

struct oracle_case {
    char const* name;
    std::string font;
    char const* text;
};

void PrintTo(oracle_case const& c, std::ostream* os)
{
    *os << c.name;
}

oracle_case const oracle_cases[] = {
    {"latin_kerning", dejavu_bold, "AVATAR Tavern, WAVE"},
    {"hebrew", free_sans, "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xd7\xa2\xd7\x95\xd7\x9c\xd7\x9d"},
    {"arabic", dejavu,
     "\xd8\xa7\xd9\x84\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85 \xd8\xb9\xd9\x84\xd9\x8a\xd9\x83\xd9\x85"},
    {"devanagari", free_sans,
     "\xe0\xa4\xb9\xe0\xa4\xbf\xe0\xa4\xa8\xe0\xa5\x8d\xe0\xa4\xa6\xe0\xa5\x80 "
     "\xe0\xa4\xa8\xe0\xa4\xae\xe0\xa4\xb8\xe0\xa5\x8d\xe0\xa4\xa4\xe0\xa5\x87"},
    {"thai", free_serif,
     "\xe0\xb8\xaa\xe0\xb8\xa7\xe0\xb8\xb1\xe0\xb8\xaa\xe0\xb8\x94\xe0\xb8\xb5"
     "\xe0\xb8\x84\xe0\xb8\xa3\xe0\xb8\xb1\xe0\xb8\x9a"},
    // q with a dot below and a circumflex: no precomposed form, so the marks
    // are placed by the font's anchors, one above, one below.
    {"stacked_marks", dejavu, "q\xcc\xa3\xcc\x82 a\xcc\x81\xcc\x88"},
};

class TexgenShaping : public TexgenText, public ::testing::WithParamInterface<oracle_case> {};

TEST_P(TexgenShaping, MatchesHbShape)
{
    oracle_case const& c = GetParam();
    open(c.font);
    std::vector<placed> const want = hb_shape(c.font, c.text);
    shaped_text const t = shape(c.text);
    EXPECT_EQ(said, "");  // the font has every character
    EXPECT_EQ(ours(t), want);
    ASSERT_FALSE(want.empty());
}

INSTANTIATE_TEST_SUITE_P(Words, TexgenShaping, ::testing::ValuesIn(oracle_cases),
                         [](::testing::TestParamInfo<oracle_case> const& i) {
                             return std::string(i.param.name);
                         });

// Marks really are moved: the stacked case is not just glyphs side by side.
TEST_F(TexgenText, MarksAreOffsetFromTheirBase)
{
    open(dejavu);
    shaped_text const t = shape("q\xcc\xa3\xcc\x82");
    ASSERT_EQ(t.glyphs.size(), 3u);
    EXPECT_NE(t.glyphs[1].y, t.glyphs[2].y);
    EXPECT_LT(t.glyphs[1].x, t.glyphs[0].x + 0.7);  // over the q, not after it
}

// Right-to-left text drawn as it reads: the same picture as its letters
// reversed and forced left to right (U+202D, LEFT-TO-RIGHT OVERRIDE), and
// not the picture of the letters forced left to right in stored order.
struct order_case {
    char const* name;
    char const* text;
    char const* same;       // forced into the order the text must show
    char const* not_same;   // forced into the order of the bytes
};

void PrintTo(order_case const& c, std::ostream* os)
{
    *os << c.name;
}

#define LRO "\xe2\x80\xad"
#define SHALOM "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d"
#define SHALOM_REVERSED "\xd7\x9d\xd7\x95\xd7\x9c\xd7\xa9"

order_case const order_cases[] = {
    {"hebrew_word", SHALOM, LRO SHALOM_REVERSED, LRO SHALOM},
    // A left-to-right line keeps its words in logical order around the
    // Hebrew one.
    {"hebrew_inside_english", "abc " SHALOM " def", LRO "abc " SHALOM_REVERSED " def",
     LRO "abc " SHALOM " def"},
    // A right-to-left line (its first strong letter is Hebrew) puts the
    // English word at its left end, as read.
    {"english_inside_hebrew", SHALOM " abc", LRO "abc " SHALOM_REVERSED, LRO SHALOM " abc"},
};

class TexgenOrder : public TexgenText, public ::testing::WithParamInterface<order_case> {};

TEST_P(TexgenOrder, ReadsInVisualOrder)
{
    order_case const& c = GetParam();
    open(dejavu_bold);
    std::vector<unsigned char> const got = drawn(c.text);
    EXPECT_TRUE(got == drawn(c.same));
    EXPECT_FALSE(got == drawn(c.not_same));
    int inked = 0;
    for (unsigned char v : got) {
        inked += v == 255;
    }
    EXPECT_GT(inked, 200);
}

INSTANTIATE_TEST_SUITE_P(Lines, TexgenOrder, ::testing::ValuesIn(order_cases),
                         [](::testing::TestParamInfo<order_case> const& i) {
                             return std::string(i.param.name);
                         });

// Columns of the band without ink between the first and last inked one,
// counted as gaps.
int ink_gaps(std::vector<unsigned char> const& band)
{
    int gaps = 0, first = -1;
    bool was_inked = false;
    for (int col = 0; col < 1024; ++col) {
        bool inked = false;
        for (int row = 0; row < 64; ++row) {
            inked = inked || band[static_cast<size_t>(row) * 1024 + col] != 0;
        }
        if (inked && first >= 0 && !was_inked) {
            ++gaps;
        }
        if (inked && first < 0) {
            first = col;
        }
        was_inked = inked;
    }
    return gaps;
}

// Arabic letters join: beh, yeh, teh as one connected stroke; with
// ZERO WIDTH NON-JOINER between them they stand apart.
TEST_F(TexgenText, ArabicLettersJoin)
{
    open(dejavu_bold);
    std::string const beh = "\xd8\xa8", yeh = "\xd9\x8a", teh = "\xd8\xaa", zwnj = "\xe2\x80\x8c";
    EXPECT_EQ(ink_gaps(drawn(beh + yeh + teh)), 0);
    EXPECT_GE(ink_gaps(drawn(beh + zwnj + yeh + zwnj + teh)), 2);
}

// Characters the chosen font lacks come from an installed font that has
// them, which stderr names; that font shapes them as hb-shape does.
TEST_F(TexgenText, MissingCharactersComeFromAFontThatHasThem)
{
    open(dejavu_bold);
    // "namaste": DejaVu has no Devanagari.
    std::string const namaste = "\xe0\xa4\xa8\xe0\xa4\xae\xe0\xa4\xb8\xe0\xa5\x8d\xe0\xa4\xa4\xe0\xa5\x87";
    ASSERT_FALSE(font_has_glyph(0x928));
    shaped_text const t = shape(namaste);
    ASSERT_FALSE(t.glyphs.empty());
    std::string const used = font_file(t.glyphs[0].font);
    EXPECT_NE(used, dejavu_bold);
    for (shaped_glyph const& g : t.glyphs) {
        EXPECT_EQ(font_file(g.font), used);
    }
    EXPECT_EQ(said, "texgen: test: U+0928 (\xe0\xa4\xa8) and 5 more characters not in " +
                        dejavu_bold + ": drawn with " + used + "\n");
    EXPECT_EQ(ours(t), hb_shape(used, namaste));
}

// Latin from the chosen font and Devanagari from another on one line: the
// English word stays at the left, before every glyph of the other font.
TEST_F(TexgenText, MixedFontsKeepTheirOrder)
{
    open(dejavu_bold);
    shaped_text const t =
        shape("ab \xe0\xa4\xa8\xe0\xa4\xae\xe0\xa4\xb8\xe0\xa5\x8d\xe0\xa4\xa4\xe0\xa5\x87");
    ASSERT_GE(t.glyphs.size(), 5u);
    double latin_right = -1, other_left = 1e9;
    int others = 0;
    for (shaped_glyph const& g : t.glyphs) {
        if (font_file(g.font) == dejavu_bold) {
            latin_right = std::fmax(latin_right, g.x);
        } else {
            other_left = std::fmin(other_left, g.x);
            ++others;
        }
    }
    EXPECT_GT(others, 2);
    EXPECT_LT(latin_right, other_left);
}

struct quote_case {
    char const* name;
    std::string text;
    std::string want;
};

void PrintTo(quote_case const& c, std::ostream* os)
{
    *os << c.name;
}

std::string times(std::string const& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i) {
        out += s;
    }
    return out;
}

quote_case const quote_cases[] = {
    {"short_whole", "hello", "hello"},
    {"forty_whole", std::string(40, 'w'), std::string(40, 'w')},
    {"long_ascii", std::string(400, 'w'), std::string(37, 'w') + "..."},
    // Two bytes a letter: 18 whole letters, never half of one.
    {"two_byte_letters", times("\xc3\xa9", 30), times("\xc3\xa9", 18) + "..."},
    // e and a combining acute: cut before a whole pair.
    {"letters_with_marks", times("e\xcc\x81", 20), times("e\xcc\x81", 12) + "..."},
    {"four_byte", times("\xf0\x9f\x99\x82", 20), times("\xf0\x9f\x99\x82", 9) + "..."},
};

class TexgenQuote : public ::testing::TestWithParam<quote_case> {};

TEST_P(TexgenQuote, CutsOnlyBetweenCharacters)
{
    EXPECT_EQ(text_quote(GetParam().text, 40), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(Texts, TexgenQuote, ::testing::ValuesIn(quote_cases),
                         [](::testing::TestParamInfo<quote_case> const& i) {
                             return std::string(i.param.name);
                         });

}  // namespace
