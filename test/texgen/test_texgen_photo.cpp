// A photo comes out as an image viewer shows it: every PNG and JPEG kind
// decoded, the EXIF orientation applied before the centre square is taken,
// transparency over black; broken files are refused with the library's
// reason, never turned into a picture.
#include "photo_files.h"
#include "texgen_run.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <algorithm>
#include <functional>
#include <sstream>
#include <string>

namespace {

struct colour {
    int r, g, b;
};

colour const red = {200, 30, 40};
colour const blue = {30, 60, 200};
colour const green = {20, 220, 20};
colour const yellow = {230, 210, 30};
colour const white = {250, 250, 250};
colour const grey_dark = {60, 60, 60};
colour const grey_light = {190, 190, 190};

// photo.bmp as written: 24-bit, bottom row first, no filler at 1024 wide.
struct photo_bmp {
    std::string bytes;
    colour at(int x, int y_from_top) const
    {
        size_t const at = 54 + (static_cast<size_t>(1023 - y_from_top) * 1024 + x) * 3;
        return {static_cast<unsigned char>(bytes[at + 2]), static_cast<unsigned char>(bytes[at + 1]),
                static_cast<unsigned char>(bytes[at])};
    }
};

::testing::AssertionResult near(colour got, colour want, int tol)
{
    if (std::abs(got.r - want.r) <= tol && std::abs(got.g - want.g) <= tol &&
        std::abs(got.b - want.b) <= tol) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "got (" << got.r << ", " << got.g << ", " << got.b
                                         << ") want (" << want.r << ", " << want.g << ", "
                                         << want.b << ") within " << tol;
}

class TexgenPhotoFile : public ::testing::Test {
protected:
    void SetUp() override { dir = scratch_dir(); }
    void TearDown() override { remove_tree(dir); }

    // texgen with the photo; the run must succeed.
    photo_bmp make(std::string const& name, std::string const& bytes)
    {
        write_file(dir + "/" + name, bytes);
        texgen_result const r = texgen_run({"--photo", dir + "/" + name, "--out", dir + "/tex"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        return {read_file(dir + "/tex/photo.bmp")};
    }

    std::string dir;
};

// A picture split down the middle of its centre square, a then b, with
// green outside the square.
void split(int w, int h, colour a, colour b, int x, int y, unsigned char* c)
{
    int const side = std::min(w, h);
    int const along = w >= h ? x - (w - side) / 2 : y - (h - side) / 2;
    colour const k = along < 0 || along >= side ? green : along < side / 2 ? a : b;
    c[0] = static_cast<unsigned char>(k.r), c[1] = static_cast<unsigned char>(k.g);
    c[2] = static_cast<unsigned char>(k.b), c[3] = 255;
}

struct kind_case {
    char const* name;
    char const* file;  // its name: the contents decide, not the extension
    int w, h;
    colour a, b;
    int tol;  // JPEG's quantisation moves flat colours a little
    std::function<std::string(test_picture const&)> encode;
    int channels;
};

void PrintTo(kind_case const& c, std::ostream* os)
{
    *os << c.name;
}

png_options png_with(int depth, bool palette, bool interlaced)
{
    png_options o;
    o.bit_depth = depth, o.palette = palette, o.interlaced = interlaced;
    return o;
}

jpeg_options jpeg_with(bool progressive, bool cmyk, bool adobe)
{
    jpeg_options o;
    o.progressive = progressive, o.cmyk = cmyk, o.adobe = adobe;
    return o;
}

// Sizes of 256 by 320 and up split on a 16-pixel boundary, so JPEG's blocks
// stay flat.
kind_case const kinds[] = {
    {"png_rgb", "a.png", 320, 256, red, blue, 0,
     [](test_picture const& p) { return png_bytes(p); }, 3},
    {"png_rgba_opaque", "a.png", 320, 256, red, blue, 0,
     [](test_picture const& p) { return png_bytes(p); }, 4},
    {"png_16_bit", "a.png", 320, 256, red, blue, 0,
     [](test_picture const& p) { return png_bytes(p, png_with(16, false, false)); }, 3},
    {"png_palette", "a.png", 320, 256, red, blue, 0,
     [](test_picture const& p) { return png_bytes(p, png_with(8, true, false)); }, 3},
    {"png_interlaced", "a.png", 320, 256, red, blue, 0,
     [](test_picture const& p) { return png_bytes(p, png_with(8, false, true)); }, 3},
    {"png_grey", "a.png", 320, 256, grey_dark, grey_light, 0,
     [](test_picture const& p) { return png_bytes(p); }, 1},
    {"png_grey_alpha", "a.png", 320, 256, grey_dark, grey_light, 0,
     [](test_picture const& p) { return png_bytes(p); }, 2},
    {"png_grey_16_bit_interlaced", "a.png", 320, 256, grey_dark, grey_light, 0,
     [](test_picture const& p) { return png_bytes(p, png_with(16, false, true)); }, 1},
    {"png_named_jpg", "a.jpg", 320, 256, red, blue, 0,
     [](test_picture const& p) { return png_bytes(p); }, 3},
    {"jpeg_baseline", "a.jpg", 320, 256, red, blue, 6,
     [](test_picture const& p) { return jpeg_bytes(p); }, 3},
    {"jpeg_progressive", "a.jpeg", 320, 256, red, blue, 6,
     [](test_picture const& p) { return jpeg_bytes(p, jpeg_with(true, false, false)); }, 3},
    // As many scans as texgen reads: the last of four, 96 more times.
    {"jpeg_100_scans", "a.jpg", 320, 256, red, blue, 6,
     [](test_picture const& p) {
         jpeg_options o;
         o.repeated_scans = 96;
         return jpeg_bytes(p, o);
     },
     3},
    // Text chunks are skipped, not refused.
    {"png_with_text", "a.png", 320, 256, red, blue, 0,
     [](test_picture const& p) {
         std::string s = png_bytes(p);
         return s.insert(s.find("IDAT") - 4, png_chunk("tEXt", std::string("Title\0mine", 10)));
     },
     3},
    {"jpeg_grey", "a.jpg", 320, 256, grey_dark, grey_light, 3,
     [](test_picture const& p) { return jpeg_bytes(p); }, 1},
    {"jpeg_named_png", "a.png", 320, 256, red, blue, 6,
     [](test_picture const& p) { return jpeg_bytes(p); }, 3},
};

class TexgenPhotoKind : public TexgenPhotoFile, public ::testing::WithParamInterface<kind_case> {};

TEST_P(TexgenPhotoKind, DecodesToItsColours)
{
    kind_case const& c = GetParam();
    test_picture const p = picture_of(c.w, c.h, c.channels, [&](int x, int y, unsigned char* k) {
        split(c.w, c.h, c.a, c.b, x, y, k);
    });
    photo_bmp const out = make(c.file, c.encode(p));
    ASSERT_EQ(out.bytes.size(), 54u + 1024 * 1024 * 3);
    // Clear of the edge between the halves, which the scaling blends, and of
    // the square's edge, where JPEG's chroma upsampling reaches the green
    // beyond it by a pixel.
    for (int y : {0, 300, 1023}) {
        for (int x : {8, 200, 500}) {
            EXPECT_TRUE(near(out.at(x, y), c.a, c.tol)) << x << "," << y;
            EXPECT_TRUE(near(out.at(1023 - x, y), c.b, c.tol)) << 1023 - x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, TexgenPhotoKind, ::testing::ValuesIn(kinds),
                         [](::testing::TestParamInfo<kind_case> const& i) {
                             return std::string(i.param.name);
                         });

// CMYK JPEG, plain and as Adobe's software stores it (YCCK, inverted); the
// colours given as ink amounts come out as their RGB.
struct cmyk_case {
    char const* name;
    bool adobe;
};

class TexgenPhotoCmyk : public TexgenPhotoFile, public ::testing::WithParamInterface<cmyk_case> {};

TEST_P(TexgenPhotoCmyk, InkBecomesItsColour)
{
    // Cyan and a little black, then magenta and yellow: (255 - C)(255 - K) / 255.
    unsigned char const left[4] = {200, 0, 0, 40}, right[4] = {0, 180, 180, 0};
    colour const want_left = {47, 215, 215}, want_right = {255, 75, 75};
    test_picture const p = picture_of(256, 256, 4, [&](int x, int, unsigned char* k) {
        unsigned char const* src = x < 128 ? left : right;
        std::copy(src, src + 4, k);
    });
    jpeg_options o;
    o.cmyk = true, o.adobe = GetParam().adobe;
    photo_bmp const out = make("cmyk.jpg", jpeg_bytes(p, o));
    EXPECT_TRUE(near(out.at(100, 500), want_left, 8));
    EXPECT_TRUE(near(out.at(900, 500), want_right, 8));
}

INSTANTIATE_TEST_SUITE_P(Kinds, TexgenPhotoCmyk,
                         ::testing::Values(cmyk_case{"plain", false}, cmyk_case{"adobe", true}),
                         [](::testing::TestParamInfo<cmyk_case> const& i) {
                             return std::string(i.param.name);
                         });

// The smallest picture, and one so wide that its square is a sliver.
TEST_F(TexgenPhotoFile, OnePixelAndVeryWide)
{
    test_picture const one = picture_of(1, 1, 3, [](int, int, unsigned char* k) {
        k[0] = 10, k[1] = 120, k[2] = 230;
    });
    photo_bmp const a = make("one.png", png_bytes(one));
    for (int at : {0, 511, 1023}) {
        EXPECT_TRUE(near(a.at(at, at), {10, 120, 230}, 0)) << at;
    }
    // 6000 x 4: green but for the 4 x 4 square in the middle.
    test_picture const wide = picture_of(6000, 4, 3, [](int x, int, unsigned char* k) {
        bool const mid = x >= 2998 && x < 3002;
        k[0] = mid ? 250 : 20, k[1] = mid ? 250 : 220, k[2] = mid ? 250 : 20;
    });
    photo_bmp const b = make("wide.png", png_bytes(wide));
    for (int at : {0, 511, 1023}) {
        EXPECT_TRUE(near(b.at(at, at), white, 0)) << at;
        EXPECT_TRUE(near(b.at(1023 - at, at), white, 0)) << at;
    }
}

// Transparent parts show black, the show's background, whatever colour
// they hide; half transparent is half as bright.
TEST_F(TexgenPhotoFile, TransparencyIsOverBlack)
{
    test_picture const p = picture_of(256, 256, 4, [](int x, int y, unsigned char* k) {
        bool const left = x < 128;
        k[0] = left ? 200 : 0, k[1] = left ? 100 : 255, k[2] = left ? 40 : 0;
        k[3] = left ? (y < 128 ? 255 : 128) : 0;  // the right half hides green
    });
    photo_bmp const out = make("alpha.png", png_bytes(p));
    EXPECT_TRUE(near(out.at(200, 200), {200, 100, 40}, 0));
    EXPECT_TRUE(near(out.at(200, 800), {100, 50, 20}, 1));
    EXPECT_TRUE(near(out.at(800, 200), {0, 0, 0}, 0));
    EXPECT_TRUE(near(out.at(800, 800), {0, 0, 0}, 0));
}

// EXIF orientation 1 to 8 on a 600 x 400 picture whose centre square has
// four coloured quarters (white beyond it): the quarters land where a
// viewer shows them.
struct orientation_case {
    int orientation;
    colour tl, tr, bl, br;  // as shown
};

void PrintTo(orientation_case const& c, std::ostream* os)
{
    *os << "orientation " << c.orientation;
}

// Stored: red top left, green top right, blue bottom left, yellow bottom
// right.
orientation_case const orientations[] = {
    {1, red, green, blue, yellow},  {2, green, red, yellow, blue},
    {3, yellow, blue, green, red},  {4, blue, yellow, red, green},
    {5, red, blue, green, yellow},  {6, blue, red, yellow, green},
    {7, yellow, green, blue, red},  {8, green, yellow, red, blue},
};

test_picture quarters()
{
    return picture_of(600, 400, 3, [](int x, int y, unsigned char* k) {
        colour c = white;
        if (x >= 100 && x < 500) {
            bool const right = x >= 300, bottom = y >= 200;
            c = bottom ? (right ? yellow : blue) : (right ? green : red);
        }
        k[0] = static_cast<unsigned char>(c.r), k[1] = static_cast<unsigned char>(c.g);
        k[2] = static_cast<unsigned char>(c.b);
    });
}

class TexgenOrientation : public TexgenPhotoFile,
                          public ::testing::WithParamInterface<orientation_case> {};

void expect_quarters(photo_bmp const& out, orientation_case const& c, int tol)
{
    for (int e : {4, 256, 500}) {
        EXPECT_TRUE(near(out.at(e, e), c.tl, tol)) << "top left " << e;
        EXPECT_TRUE(near(out.at(1023 - e, e), c.tr, tol)) << "top right " << e;
        EXPECT_TRUE(near(out.at(e, 1023 - e), c.bl, tol)) << "bottom left " << e;
        EXPECT_TRUE(near(out.at(1023 - e, 1023 - e), c.br, tol)) << "bottom right " << e;
    }
}

TEST_P(TexgenOrientation, JpegIsTurnedAsItsExifSays)
{
    jpeg_options o;
    o.orientation = GetParam().orientation;
    expect_quarters(make("phone.jpg", jpeg_bytes(quarters(), o)), GetParam(), 8);
}

INSTANTIATE_TEST_SUITE_P(Values, TexgenOrientation, ::testing::ValuesIn(orientations),
                         [](::testing::TestParamInfo<orientation_case> const& i) {
                             return "o" + std::to_string(i.param.orientation);
                         });

// PNG carries EXIF in its eXIf chunk; it is honoured there too.
TEST_F(TexgenPhotoFile, PngExifChunkIsHonoured)
{
    std::string png = png_bytes(quarters());
    // An eXIf chunk (raw TIFF, without "Exif\0\0") before the first IDAT.
    std::vector<unsigned char> const exif = exif_block(6);
    std::string const tiff(exif.begin() + 6, exif.end());
    std::string const chunk = png_chunk("eXIf", tiff);
    png.insert(png.find("IDAT") - 4, chunk);
    expect_quarters(make("phone.png", png), orientations[5], 0);
}

// Broken files are refused, naming the file and what is wrong.
struct broken_case {
    char const* name;
    std::function<std::string()> bytes;
    char const* reason;
};

void PrintTo(broken_case const& c, std::ostream* os)
{
    *os << c.name;
}

test_picture flat(int w, int h)
{
    return picture_of(w, h, 3, [](int x, int y, unsigned char* k) {
        k[0] = static_cast<unsigned char>(x * 7), k[1] = static_cast<unsigned char>(y * 5);
        k[2] = static_cast<unsigned char>(x ^ y);
    });
}

std::string cut(std::string s, double keep)
{
    return s.substr(0, static_cast<size_t>(s.size() * keep));
}

// Flips a byte some way into the first chunk of the given type.
std::string corrupt_chunk(std::string s, char const* type, size_t into)
{
    size_t const at = s.find(type);
    s[at + 4 + into] = static_cast<char>(s[at + 4 + into] ^ 0x55);
    return s;
}

// Flips a byte of the CRC of the first chunk of the given type.
std::string corrupt_crc(std::string s, char const* type)
{
    size_t const at = s.find(type);
    size_t const length = static_cast<unsigned char>(s[at - 2]) << 8 |
                          static_cast<unsigned char>(s[at - 1]);
    s[at + 4 + length] = static_cast<char>(s[at + 4 + length] ^ 0x55);
    return s;
}

// A 16 x 16 PNG whose header claims another size.
std::string png_claiming(unsigned int width, unsigned int height)
{
    std::string const s = png_bytes(flat(16, 16));
    return s.substr(0, 8) + png_chunk("IHDR", png_header(width, height)) + s.substr(33);
}

jpeg_options claiming(int height, int width = 0)
{
    jpeg_options o;
    o.claimed_height = height, o.claimed_width = width;
    return o;
}

broken_case const broken[] = {
    {"jpeg_cut_at_90_percent", [] { return cut(jpeg_bytes(flat(400, 400)), 0.9); },
     "Premature end of JPEG file"},
    {"jpeg_claims_more_rows_than_it_holds",
     [] { return jpeg_bytes(flat(400, 400), claiming(800)); },
     "Corrupt JPEG data: premature end of data segment"},
    {"jpeg_progressive_cut", [] {
         jpeg_options o;
         o.progressive = true;
         return cut(jpeg_bytes(flat(400, 400), o), 0.6);
     },
     "Premature end of JPEG file"},
    {"jpeg_header_only", [] { return cut(jpeg_bytes(flat(64, 64)), 0.1); }, "JPEG"},
    {"jpeg_too_many_pixels", [] { return jpeg_bytes(flat(16, 16), claiming(60000, 60000)); },
     "60000x60000 pixels is more than texgen reads"},
    {"png_cut_at_90_percent", [] { return cut(png_bytes(flat(400, 400)), 0.9); },
     "the file is cut short"},
    {"png_image_data_crc", [] { return corrupt_crc(png_bytes(flat(64, 64)), "IDAT"); },
     "IDAT: CRC error"},
    {"png_image_data_garbled", [] { return corrupt_chunk(png_bytes(flat(64, 64)), "IDAT", 10); },
     "IDAT: "},
    {"png_text_chunk_crc", [] {
         std::string s = png_bytes(flat(64, 64));
         s.insert(s.find("IDAT") - 4, png_chunk("tEXt", std::string("Comment\0hello", 13)));
         return corrupt_chunk(s, "tEXt", 9);
     },
     "tEXt: CRC error"},
    {"png_too_many_pixels", [] { return png_claiming(30000, 30000); },
     "30000x30000 pixels is more than texgen reads (at most 400 million pixels)"},
    {"png_huge_header", [] { return png_claiming(100000, 100000); },
     "100000x100000 pixels is more than texgen reads (at most 65535 a side)"},
    {"png_side_over_65535", [] { return png_claiming(65536, 100); },
     "65536x100 pixels is more than texgen reads (at most 65535 a side)"},
    {"jpeg_too_many_scans", [] {
         jpeg_options o;
         o.repeated_scans = 97;
         return jpeg_bytes(flat(64, 64), o);
     },
     "a progressive JPEG of over 100 scans is more than texgen reads"},
    // 400 megapixels in all, but its coefficients would take 1.2 GB.
    {"jpeg_progressive_over_decoder_memory", [] {
         jpeg_options o = claiming(20000, 20000);
         o.progressive = true;
         return jpeg_bytes(flat(16, 16), o);
     },
     "20000x20000 pixels is more than texgen reads progressive (at most 1024 MB while decoding)"},
};

class TexgenBrokenPhoto : public TexgenPhotoFile,
                          public ::testing::WithParamInterface<broken_case> {};

TEST_P(TexgenBrokenPhoto, IsRefusedWithTheReason)
{
    broken_case const& c = GetParam();
    std::string const path = dir + "/broken";
    write_file(path, c.bytes());
    texgen_result const r = texgen_run({"--photo", path, "--out", dir + "/tex"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("texgen: " + path + ": cannot read photo: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    EXPECT_EQ(access((dir + "/tex").c_str(), F_OK), -1);
}

INSTANTIATE_TEST_SUITE_P(Files, TexgenBrokenPhoto, ::testing::ValuesIn(broken),
                         [](::testing::TestParamInfo<broken_case> const& i) {
                             return std::string(i.param.name);
                         });

// A file over the size cap is refused without being read: a sparse file of
// 300 MB costs no disk.
TEST_F(TexgenPhotoFile, HugeFileIsRefused)
{
    std::string const path = dir + "/huge.png";
    write_file(path, png_bytes(flat(16, 16)));
    ASSERT_EQ(truncate(path.c_str(), 300L << 20), 0);
    texgen_result const r = texgen_run({"--photo", path, "--out", dir + "/tex"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(path + ": cannot read photo: larger than 256 MB"), std::string::npos)
        << r.err;
}

}  // namespace

namespace {

// A 52-byte PNG whose text chunk claims 2 GB: refused as cut short, and
// nothing near that size is ever asked of the system (each mmap traced).
TEST(TexgenPhotoChunk, ClaimedLengthIsNotAllocated)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer maps its shadow memory in huge pieces";
#endif
    std::string const dir = scratch_dir();
    std::string const head = png_bytes(picture_of(16, 16, 3, [](int, int, unsigned char* k) {
                                           k[0] = k[1] = k[2] = 9;
                                       })).substr(0, 33);
    std::string const claim("\x7f\xff\xff\xff" "tEXt" "Comment\0\0\0\0", 19);
    std::string const path = dir + "/claim.png";
    write_file(path, head + claim);
    ASSERT_EQ(read_file(path).size(), 52u);
    texgen_how how;
    how.before = {"strace", "-f", "-o", dir + "/trace", "-e", "trace=mmap,mremap,brk"};
    texgen_result const r = texgen_run({"--photo", path, "--out", dir + "/tex"}, how);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(path + ": cannot read photo: the file is cut short"), std::string::npos)
        << r.err;
    std::istringstream trace(read_file(dir + "/trace"));
    long largest = 0;
    int calls = 0;
    for (std::string line; std::getline(trace, line);) {
        size_t const at = line.find("mmap(NULL, ");
        if (at != std::string::npos) {
            largest = std::max(largest, std::atol(line.c_str() + at + 11));
            ++calls;
        }
    }
    EXPECT_GT(calls, 0) << "no mmap traced";
    EXPECT_LT(largest, 256L << 20);
    remove_tree(dir);
}

}  // namespace
