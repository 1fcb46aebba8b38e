// The browser's maker (web/texgen.js over web/texgen.wasm) under node, held
// against the native texgen on the same words, photos and font files: the
// twelve pictures, and every message, in texgen's words.  The native run
// sees only the case's fonts (a fontconfig configuration of its own), so
// that both pick their stand-in fonts among the same files.
#include "photo_files.h"
#include "texgen_run.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

std::string build()
{
    char const* b = getenv("VOSKA_BUILD");
    return b != nullptr ? b : ".";
}

std::string fonts_dir()
{
    return build() + "/web/fonts";
}

struct maker_result {
    texgen_result run;  // node's
    bool ok = false;
    std::map<std::string, std::string> pictures;
    std::vector<std::string> problems;  // severity \t field \t message
    std::vector<std::string> defaults;
};

std::vector<std::string> lines_of(std::string const& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        out.push_back(l);
    }
    return out;
}

// The case's words and photo, as texgen's options name them.
struct words {
    std::vector<std::string> fonts;  // file names in web/fonts, in order
    std::string chosen;              // empty: the first
    std::vector<std::pair<std::string, std::string>> texts;  // option, text
    std::string photo;               // the photo's bytes; empty for none
};

// The words and the photo onto args as texgen's options, the photo written
// to photo_path; the maker's driver takes them as texgen does.
void add_words(std::vector<std::string>& args, words const& w, std::string const& photo_path)
{
    for (auto const& t : w.texts) {
        args.push_back("--" + t.first);
        args.push_back(t.second);
    }
    if (!w.photo.empty()) {
        write_file(photo_path, w.photo);
        args.push_back("--photo");
        args.push_back(photo_path);
    }
}

maker_result run_maker(words const& w, std::vector<std::string> extra = {})
{
    std::string const out = scratch_dir();
    std::vector<std::string> args = {MAKER_DRIVER, build(), out};
    for (std::string const& f : w.fonts) {
        args.push_back("--font");
        args.push_back(f + "=" + fonts_dir() + "/" + f);
    }
    if (!w.chosen.empty()) {
        args.push_back("--choose");
        args.push_back(w.chosen);
    }
    add_words(args, w, out + "/.photo");
    args.insert(args.end(), extra.begin(), extra.end());
    texgen_how how;
    how.program = NODE_PATH;
    maker_result r;
    r.run = texgen_run(args, how);
    std::map<std::string, std::string> files = dir_contents(out);
    r.ok = files["status"].rfind("ok ", 0) == 0;
    r.problems = lines_of(files["problems"]);
    r.defaults = lines_of(files["defaults"]);
    for (std::string const& n : texgen_file_names()) {
        if (files.count(n) != 0) {
            r.pictures[n] = files[n];
        }
    }
    remove_tree(out);
    return r;
}

struct native_result {
    texgen_result run;
    std::map<std::string, std::string> pictures;
    std::vector<std::string> messages;  // paths as the maker names the files
};

void replace_all(std::string& s, std::string const& from, std::string const& to)
{
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
        s.replace(at, from.size(), to);
    }
}

native_result run_native(words const& w)
{
    std::string const dir = scratch_dir();
    std::string const fonts = dir + "/fonts";
    mkdir(fonts.c_str(), 0755);
    for (std::string const& f : w.fonts) {
        EXPECT_EQ(symlink((fonts_dir() + "/" + f).c_str(), (fonts + "/" + f).c_str()), 0);
    }
    write_file(dir + "/fonts.conf",
               "<?xml version=\"1.0\"?>\n<fontconfig>\n<dir>" + fonts + "</dir>\n<cachedir>" +
                   dir + "/cache</cachedir>\n</fontconfig>\n");
    std::string const chosen = w.chosen.empty() ? w.fonts.at(0) : w.chosen;
    std::vector<std::string> args = {"--out", dir + "/tex", "--font", fonts + "/" + chosen};
    add_words(args, w, dir + "/photo");
    texgen_how how;
    how.env = {"FONTCONFIG_FILE=" + dir + "/fonts.conf", "FONTCONFIG_PATH"};
    native_result r;
    r.run = texgen_run(args, how);
    std::string err = r.run.err;
    replace_all(err, fonts + "/", "");
    replace_all(err, dir + "/photo", "photo");
    r.messages = lines_of(err);
    std::map<std::string, std::string> files = dir_contents(dir + "/tex");
    for (std::string const& n : texgen_file_names()) {
        if (files.count(n) != 0) {
            r.pictures[n] = files[n];
        }
    }
    remove_tree(dir);
    return r;
}

std::vector<std::string> messages_of(maker_result const& r)
{
    std::vector<std::string> out;
    for (std::string const& p : r.problems) {
        out.push_back(p.substr(p.find('\t', p.find('\t') + 1) + 1));
    }
    return out;
}

// How far apart two BMP files of texgen's are: their headers must match
// byte for byte; then the largest difference of a pixel's level and the
// PSNR over all pixel bytes.
struct difference {
    bool same_header;
    int max_level;
    double psnr;  // infinity when equal
    size_t differing;  // bytes
};

difference compare_bmp(std::string const& a, std::string const& b)
{
    difference d = {false, 255, 0, 0};
    if (a.size() < 54 || a.size() != b.size()) {
        return d;
    }
    size_t const offset = static_cast<unsigned char>(a[10]) |
                          static_cast<unsigned char>(a[11]) << 8 |
                          static_cast<unsigned char>(a[12]) << 16;
    d.same_header = a.compare(0, offset, b, 0, offset) == 0;
    d.max_level = 0;
    double squares = 0;
    for (size_t i = offset; i < a.size(); ++i) {
        int const e = static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]);
        d.max_level = std::max(d.max_level, std::abs(e));
        d.differing += e != 0;
        squares += e * e;
    }
    double const mse = squares / static_cast<double>(a.size() - offset);
    d.psnr = mse == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / mse);
    return d;
}

test_picture test_photo(int w, int h)
{
    return picture_of(w, h, 3, [w, h](int x, int y, unsigned char* c) {
        c[0] = static_cast<unsigned char>(x * 255 / (w - 1));
        c[1] = static_cast<unsigned char>(y * 255 / (h - 1));
        c[2] = static_cast<unsigned char>((x / 8 + y / 8) % 2 ? 200 : 40);
        c[3] = 255;
    });
}

std::string jpeg_turned()
{
    jpeg_options o;
    o.orientation = 6;
    return jpeg_bytes(test_photo(120, 80), o);
}

std::string png_with_alpha()
{
    return png_bytes(picture_of(70, 100, 4, [](int x, int y, unsigned char* c) {
        c[0] = static_cast<unsigned char>(x * 3);
        c[1] = 90;
        c[2] = static_cast<unsigned char>(y * 2);
        c[3] = static_cast<unsigned char>(x < 35 ? 255 : 128);
    }));
}

struct same_case {
    char const* name;
    words w;
};

class MakerSame : public testing::TestWithParam<same_case> {};

// The same pictures as the native texgen's, byte for byte: both run the
// same FreeType, HarfBuzz and decoders (FreeType's curves flattened the
// same way: scripts/wasm-libs) on the same bytes.  And the same messages.
TEST_P(MakerSame, PicturesAndMessagesAsNative)
{
    words const& w = GetParam().w;
    native_result const n = run_native(w);
    ASSERT_EQ(n.run.status, 0) << n.run.err;
    maker_result const m = run_maker(w);
    ASSERT_EQ(m.run.status, 0) << m.run.err;
    ASSERT_TRUE(m.ok) << testing::PrintToString(m.problems);
    EXPECT_EQ(messages_of(m), n.messages);
    ASSERT_EQ(m.pictures.size(), 12u);
    for (auto const& p : n.pictures) {
        ASSERT_EQ(m.pictures.count(p.first), 1u) << p.first;
        difference const d = compare_bmp(p.second, m.pictures.at(p.first));
        EXPECT_TRUE(d.same_header) << p.first;
        EXPECT_EQ(d.max_level, 0) << p.first << ": PSNR " << d.psnr << " dB, " << d.differing
                                  << " bytes differ";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Words, MakerSame,
    testing::Values(
        same_case{"Defaults", {{"DejaVuSans-Bold.ttf"}, "", {}, ""}},
        // Hebrew and Arabic from the chosen font, Devanagari from a stand-in;
        // a JPEG to be turned a quarter (EXIF orientation 6).
        same_case{"Scripts",
                  {{"DejaVuSans-Bold.ttf", "NotoSansDevanagari-Bold.ttf"},
                   "",
                   {{"fin", "\xd7\xa1\xd7\x95\xd7\xa3"},
                    {"soredake", "\xd9\x85\xd8\xb9 \xd8\xa7\xd9\x84\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85\xd8\xa9"},
                    {"line", "0=\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d, world"},
                    {"line", "2=\xe0\xa4\xa8\xe0\xa4\xae\xe0\xa4\xb8\xe0\xa5\x8d\xe0\xa4\xa4\xe0\xa5\x87 "
                             "\xe0\xa4\xa6\xe0\xa5\x81\xe0\xa4\xa8\xe0\xa4\xbf\xe0\xa4\xaf\xe0\xa4\xbe"}},
                   jpeg_turned()}},
        // Another chosen font, Latin from the one after it; a PNG with
        // transparency.
        same_case{"ChosenArabic",
                  {{"NotoSansArabic-Bold.ttf", "DejaVuSans-Bold.ttf"},
                   "",
                   {{"soredake", "\xd8\xb4\xd9\x83\xd8\xb1\xd8\xa7 (thanks)"}},
                   png_with_alpha()}}),
    [](testing::TestParamInfo<same_case> const& i) { return std::string(i.param.name); });

// The defaults the page shows are texgen's: giving them as words makes the
// very pictures that giving nothing makes.
TEST(Maker, DefaultsAreTexgens)
{
    words const w = {{"DejaVuSans-Bold.ttf"}, "", {}, ""};
    maker_result const none = run_maker(w);
    maker_result const given = run_maker(w, {"--explicit-defaults"});
    ASSERT_TRUE(none.ok && given.ok) << none.run.err << given.run.err;
    ASSERT_EQ(none.defaults.size(), 10u);
    EXPECT_EQ(none.defaults[0], "fin");
    EXPECT_EQ(none.pictures, given.pictures);
    // And a changed line changes them: the words do reach texgen.
    words changed = w;
    changed.texts = {{"line", "0=" + none.defaults[0] + " and more"}};
    EXPECT_NE(run_maker(changed).pictures.at("string2.bmp"), none.pictures.at("string2.bmp"));
}

std::string truncated(std::string s)
{
    s.resize(s.size() / 2);
    return s;
}

// A PNG whose image data has one byte changed: its CRC no longer matches.
std::string png_damaged()
{
    std::string s = png_bytes(test_photo(40, 40));
    size_t const idat = s.find("IDAT");
    s[idat + 10] = static_cast<char>(s[idat + 10] ^ 0x55);
    return s;
}

std::string jpeg_claiming(int w, int h)
{
    jpeg_options o;
    o.claimed_width = w;
    o.claimed_height = h;
    return jpeg_bytes(test_photo(32, 32), o);
}

struct bad_case {
    char const* name;
    words w;
    bool ok;            // pictures all the same (warnings only)
    char const* field;  // the last problem's
};

class MakerBad : public testing::TestWithParam<bad_case> {};

// No trap escapes and no exception: every bad input ends with texgen's own
// message, the native one's word for word, naming the field it is about.
TEST_P(MakerBad, TexgensWordsForTheField)
{
    bad_case const& c = GetParam();
    native_result const n = run_native(c.w);
    ASSERT_EQ(n.run.status, c.ok ? 0 : 1) << n.run.err;
    maker_result const m = run_maker(c.w);
    ASSERT_EQ(m.run.status, 0) << m.run.err;
    EXPECT_EQ(m.ok, c.ok);
    EXPECT_EQ(m.pictures.size(), c.ok ? 12u : 0u);
    ASSERT_FALSE(m.problems.empty());
    EXPECT_EQ(messages_of(m), n.messages);
    std::string const& last = m.problems.back();
    EXPECT_EQ(last.substr(0, last.find('\t')), c.ok ? "warning" : "error") << last;
    EXPECT_EQ(last.substr(last.find('\t') + 1, last.find('\t', last.find('\t') + 1) - last.find('\t') - 1),
              c.field)
        << last;
}

std::string jpeg_scans(int repeated)
{
    jpeg_options o;
    o.progressive = true;
    o.repeated_scans = repeated;
    return jpeg_bytes(test_photo(32, 32), o);
}

std::string const dejavu = "DejaVuSans-Bold.ttf";

INSTANTIATE_TEST_SUITE_P(
    Inputs, MakerBad,
    testing::Values(
        bad_case{"LineTooLongForItsPlace",
                 {{dejavu}, "", {{"line", "1=" + std::string(60, 'w') + " and still more words"}}, ""},
                 false, "line1"},
        bad_case{"HardToRead",
                 {{dejavu}, "", {{"line", "4=a line that is rather long for the band it flies in"}}, ""},
                 true, "line4"},
        bad_case{"OverAnyPlace", {{dejavu}, "", {{"fin", std::string(5000, 'x')}}, ""}, false, "fin"},
        bad_case{"ControlCharacter", {{dejavu}, "", {{"soredake", "a\tb"}}, ""}, false, "soredake"},
        bad_case{"NoShippedFontHasIt",
                 {{dejavu, "NotoSansHebrew-Bold.ttf"}, "", {{"line", "5=\xe4\xb8\x80"}}, ""},
                 false, "line5"},
        bad_case{"UnknownFont", {{dejavu}, "Missing.ttf", {}, ""}, false, "font"},
        bad_case{"JpegCutShort", {{dejavu}, "", {}, truncated(jpeg_turned())}, false, "photo"},
        bad_case{"JpegTooManyScans", {{dejavu}, "", {}, jpeg_scans(150)}, false, "photo"},
        bad_case{"PngDamaged", {{dejavu}, "", {}, png_damaged()}, false, "photo"},
        bad_case{"PngCutShort", {{dejavu}, "", {}, truncated(png_with_alpha())}, false, "photo"},
        bad_case{"NotAPicture", {{dejavu}, "", {}, "GIF89a, or so it says"}, false, "photo"},
        bad_case{"PhotoTooManyPixels", {{dejavu}, "", {}, jpeg_claiming(30000, 20000)}, false,
                 "photo"}),
    [](testing::TestParamInfo<bad_case> const& i) { return std::string(i.param.name); });

// Inputs far larger than texgen takes, which the native one meets only
// from files: a text of megabytes has the same words as one just over the
// limit, and a photo file over 256 MB is refused before it is read.
TEST(Maker, HugeInputs)
{
    std::string const dir = scratch_dir();
    write_file(dir + "/line", std::string(8 << 20, 'y'));
    maker_result const text = run_maker({{dejavu}, "", {}, ""}, {"--line-file", "3=" + dir + "/line"});
    native_result const native = run_native({{dejavu}, "", {{"line", "3=" + std::string(4097, 'y')}}, ""});
    EXPECT_FALSE(text.ok);
    EXPECT_EQ(messages_of(text), native.messages);

    std::string const big = dir + "/big.jpg";
    {
        std::ofstream f(big, std::ios::binary);
        f << jpeg_turned();
    }
    ASSERT_EQ(truncate(big.c_str(), (256L << 20) + 1), 0);
    maker_result const photo = run_maker({{dejavu}, "", {}, ""}, {"--photo", big});
    texgen_result const native_photo =
        texgen_run({"--out", dir + "/tex", "--font", fonts_dir() + "/" + dejavu, "--photo", big});
    std::string said = native_photo.err;
    replace_all(said, big, "photo");
    EXPECT_EQ(native_photo.status, 1);
    EXPECT_FALSE(photo.ok);
    ASSERT_EQ(photo.problems.size(), 1u);
    EXPECT_EQ(photo.problems[0], "error\tphoto\t" + said.substr(0, said.size() - 1));
    remove_tree(dir);
}

unsigned int be16(std::string const& s, size_t at)
{
    return static_cast<unsigned char>(s[at]) << 8 | static_cast<unsigned char>(s[at + 1]);
}

unsigned int be32(std::string const& s, size_t at)
{
    return be16(s, at) << 16 | be16(s, at + 2);
}

// A font whose character map FreeType's validator refuses (a format 4
// table claiming 32767 segments, more than it holds): the validator jumps
// out, and here a jump traps
// with no word from texgen.  Only the page's own fonts are read, so this
// is no input of a person's; still the run ends in an error, not a throw.
TEST(Maker, TrapWithoutMessageIsAnError)
{
    std::string font = read_file(fonts_dir() + "/" + dejavu);
    size_t cmap = 0;
    for (unsigned int i = 0, n = be16(font, 4); i < n; ++i) {
        if (font.compare(12 + 16 * i, 4, "cmap") == 0) {
            cmap = be32(font, 12 + 16 * i + 8);
        }
    }
    ASSERT_NE(cmap, 0u);
    bool broken = false;
    for (unsigned int i = 0, n = be16(font, cmap + 2); i < n && !broken; ++i) {
        size_t const sub = cmap + be32(font, cmap + 4 + 8 * i + 4);
        if (be16(font, sub) == 4) {
            font[sub + 6] = static_cast<char>(0xff);  // segCountX2
            font[sub + 7] = static_cast<char>(0xfe);
            broken = true;
        }
    }
    ASSERT_TRUE(broken);
    std::string const dir = scratch_dir();
    write_file(dir + "/Broken.ttf", font);
    maker_result const m = run_maker({{}, "", {}, ""}, {"--font", "Broken.ttf=" + dir + "/Broken.ttf"});
    remove_tree(dir);
    ASSERT_EQ(m.run.status, 0) << m.run.err;
    EXPECT_FALSE(m.ok);
    EXPECT_TRUE(m.pictures.empty());
    ASSERT_EQ(m.problems.size(), 1u);
    EXPECT_EQ(m.problems[0].rfind("error\t-\ttexgen stopped without a message", 0), 0u)
        << m.problems[0];
}

}  // namespace
