// The icon: the disc of a numbered picture, scaled down by area and cut
// round.  icon_make on pictures whose every output pixel is known; the
// voska-icon tool, good and bad; the icons the build made.  PNG files are
// read back with libpng.
#include "icon.h"
#include "palette.h"
#include "process.h"

#include <png.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct pixel {
    int r, g, b, a;
};

pixel at(std::vector<unsigned char> const& icon, int size, int x, int y)
{
    unsigned char const* p = &icon[(static_cast<size_t>(y) * size + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// A picture of side x side whose pixel (x, y) is f(x, y).
template <typename F>
std::vector<unsigned char> picture(int side, F f)
{
    std::vector<unsigned char> rgb(static_cast<size_t>(side) * side * 3);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            pixel const c = f(x, y);
            unsigned char* p = &rgb[(static_cast<size_t>(y) * side + x) * 3];
            p[0] = static_cast<unsigned char>(c.r);
            p[1] = static_cast<unsigned char>(c.g);
            p[2] = static_cast<unsigned char>(c.b);
        }
    }
    return rgb;
}

// Of an icon pixel's centre, the distance from the icon's centre in radii.
double radii(int size, int x, int y)
{
    double const dx = x + 0.5 - size / 2.0, dy = y + 0.5 - size / 2.0;
    return std::sqrt(dx * dx + dy * dy) / (size / 2.0);
}

class IconMake : public testing::TestWithParam<int> {};

TEST_P(IconMake, SolidPictureGivesOneColourInsideASoftEdgedDisc)
{
    int const size = GetParam();
    std::vector<unsigned char> icon;
    icon_make(icon, size, picture(1024, [](int, int) { return pixel{196, 52, 56, 0}; }), 1024);
    ASSERT_EQ(icon.size(), static_cast<size_t>(size) * size * 4);
    int edge = 0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            pixel const p = at(icon, size, x, y);
            // Partly covered only within 1.5 pixels of the rim: half a
            // pixel's diagonal and the soft edge of the source.
            double const d = radii(size, x, y);
            double const band = 1.5 / (size / 2.0);
            if (d < 1 - band) {
                EXPECT_EQ(p.a, 255) << x << "," << y;
            } else if (d > 1 + band) {
                EXPECT_EQ(p.a, 0) << x << "," << y;
            } else {
                edge += p.a > 0 && p.a < 255;
            }
            if (p.a > 0) {
                // Colour is weighed by coverage: no darkening at the edge.
                EXPECT_EQ(p.r, 196);
                EXPECT_EQ(p.g, 52);
                EXPECT_EQ(p.b, 56);
            }
        }
    }
    EXPECT_GT(edge, size) << "the edge is not soft";
}

TEST_P(IconMake, AveragesEverySourcePixelItCovers)
{
    // One-pixel black and white columns: a point sample would give black
    // or white; each icon pixel must be the share of white in its span.
    int const size = GetParam();
    std::vector<unsigned char> icon;
    icon_make(icon, size, picture(1024, [](int x, int) {
                  int const v = x % 2 == 0 ? 0 : 255;
                  return pixel{v, v, v, 0};
              }),
              1024);
    double const radius = 1024 * icon_disc, step = 2 * radius / size;
    int greys = 0;
    for (int x = size / 4; x < size * 3 / 4; ++x) {
        double const a = 512 - radius + x * step, b = a + step;
        double white = 0;
        for (int j = static_cast<int>(a); j < b; ++j) {
            if (j % 2 == 1) {
                white += std::min(b, j + 1.0) - std::max(a, double(j));
            }
        }
        pixel const c = at(icon, size, x, size / 2);
        EXPECT_NEAR(c.r, 255 * white / step, 1) << x;
        EXPECT_EQ(c.a, 255);
        greys += c.r > 60 && c.r < 195;
    }
    EXPECT_EQ(greys, size / 2);
}

TEST_P(IconMake, KeepsTheDiscCentredAndTheRestOut)
{
    // Left half red, right half blue, and a green frame outside the disc
    // that must not show.
    int const size = GetParam();
    double const r = 1024 * icon_disc;
    std::vector<unsigned char> icon;
    icon_make(icon, size, picture(1024, [r](int x, int y) {
                  double const dx = x + 0.5 - 512, dy = y + 0.5 - 512;
                  if (std::sqrt(dx * dx + dy * dy) > r + 2) {
                      return pixel{0, 255, 0, 0};
                  }
                  return x < 512 ? pixel{255, 0, 0, 0} : pixel{0, 0, 255, 0};
              }),
              1024);
    for (int y = size / 4; y < size * 3 / 4; ++y) {
        pixel const left = at(icon, size, size / 2 - 1, y);
        pixel const right = at(icon, size, size / 2, y);
        EXPECT_EQ(left.r, 255) << y;
        EXPECT_EQ(left.b, 0) << y;
        EXPECT_EQ(right.r, 0) << y;
        EXPECT_EQ(right.b, 255) << y;
    }
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            pixel const p = at(icon, size, x, y);
            if (p.a > 0) {
                EXPECT_EQ(p.g, 0) << x << "," << y << " shows the frame";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, IconMake, testing::Values(48, 64, 128, 256));

std::string scratch()
{
    char tmpl[] = "/tmp/voska-icon-XXXXXX";
    char const* d = mkdtemp(tmpl);
    return d != nullptr ? d : "";
}

// A PNG file as libpng reads it, 8-bit RGBA, rows top first.
struct png_file {
    bool ok = false;
    int w = 0, h = 0;
    bool rgba = false;  // stored as 8-bit RGBA
    std::vector<unsigned char> pixels;
};

png_file png_read(std::string const& path)
{
    png_file f;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        return f;
    }
    f.w = static_cast<int>(image.width);
    f.h = static_cast<int>(image.height);
    f.rgba = image.format == PNG_FORMAT_RGBA;
    image.format = PNG_FORMAT_RGBA;
    f.pixels.resize(PNG_IMAGE_SIZE(image));
    f.ok = png_image_finish_read(&image, nullptr, f.pixels.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return f;
}

// Runs voska-icon with stderr in a file; the status, and the message.
int run_icon(std::vector<std::string> const& args, std::string const& dir, std::string* err)
{
    std::vector<std::string> argv = {VOSKA_ICON_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    x_server none{-1, ""};
    pid_t const pid = start_child(argv, dir, none, dir + "/out", dir + "/err");
    child_end const end = wait_child(pid, 60);
    if (!end.ended) {
        kill_child(pid);
    }
    *err = read_file(dir + "/err");
    return end.ended && !end.signalled ? end.status : -1;
}

void write(std::string const& path, std::vector<unsigned char> const& bytes)
{
    FILE* fp = fopen(path.c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    EXPECT_EQ(fwrite(bytes.data(), 1, bytes.size(), fp), bytes.size());
    fclose(fp);
}

// The look of an icon of picture 5: its red between the numeral and the
// rings (three quarters of the way out, above the centre), transparent
// corners.
void expect_picture_five(std::vector<unsigned char> const& icon, int size)
{
    pixel const c = at(icon, size, size / 2, size / 2 - size * 3 / 8);
    texgen_colour const five = texgen_number_colour[0];
    EXPECT_NEAR(c.r, five.r, 3) << size;
    EXPECT_NEAR(c.g, five.g, 3) << size;
    EXPECT_NEAR(c.b, five.b, 3) << size;
    EXPECT_EQ(c.a, 255) << size;
    for (int corner : {0, size - 1}) {
        EXPECT_EQ(at(icon, size, corner, corner).a, 0) << size;
        EXPECT_EQ(at(icon, size, corner, size - 1 - corner).a, 0) << size;
    }
}

TEST(IconTool, WritesPictureFiveAsAnRgbaPngOfTheSize)
{
    std::string const dir = scratch();
    std::string err;
    ASSERT_EQ(run_icon({TEXGEN_FONT, "100", dir + "/icon.png"}, dir, &err), 0) << err;
    EXPECT_EQ(err, "");
    png_file const png = png_read(dir + "/icon.png");
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.w, 100);
    EXPECT_EQ(png.h, 100);
    EXPECT_TRUE(png.rgba);
    // Byte for byte the icon of the picture texgen draws, made here.
    std::vector<unsigned char> rgb, icon;
    int side = 0;
    ASSERT_EQ(icon_picture(rgb, side, TEXGEN_FONT), 0);
    ASSERT_EQ(side, texgen_number_side);
    icon_make(icon, 100, rgb, side);
    EXPECT_TRUE(png.pixels == icon) << "the file is not the icon drawn";
    expect_picture_five(png.pixels, 100);
    run_command({"rm", "-rf", dir}, 30);
}

struct bad_run {
    char const* name;
    std::vector<std::string> args;  // "@" stands for the scratch folder
    int status;
    char const* message;  // with "@" for the scratch folder
};

TEST(IconTool, RefusesWithOneMessage)
{
    // Font failures are texgen's own messages: its library reads the font.
    bad_run const cases[] = {
        {"missing font", {"@/none.ttf", "48", "@/o.png"}, 1,
         "texgen: @/none.ttf: cannot read font file: No such file or directory\n"},
        {"not a font", {"@/text.ttf", "48", "@/o.png"}, 1,
         "texgen: @/text.ttf: not a scalable font\n"},
        {"size not a number", {TEXGEN_FONT, "4x", "@/o.png"}, 2,
         "voska-icon: 4x: a size is 16 to 1024 pixels\n"},
        {"size too small", {TEXGEN_FONT, "8", "@/o.png"}, 2,
         "voska-icon: 8: a size is 16 to 1024 pixels\n"},
        {"size too large", {TEXGEN_FONT, "1025", "@/o.png"}, 2,
         "voska-icon: 1025: a size is 16 to 1024 pixels\n"},
        {"cannot write", {TEXGEN_FONT, "16", "@/no/such/o.png"}, 1,
         "voska-icon: @/no/such/o.png: No such file or directory\n"},
        {"too few words", {TEXGEN_FONT, "48"}, 2, "usage: voska-icon FONT SIZE OUT\n"},
    };
    std::string const dir = scratch();
    write(dir + "/text.ttf", {'h', 'e', 'l', 'l', 'o', '\n'});
    auto fill = [&dir](std::string s) {
        for (size_t at = s.find('@'); at != std::string::npos; at = s.find('@', at + 1)) {
            s.replace(at, 1, dir);
        }
        return s;
    };
    for (bad_run const& c : cases) {
        std::vector<std::string> args;
        for (std::string const& a : c.args) {
            args.push_back(fill(a));
        }
        std::string err;
        EXPECT_EQ(run_icon(args, dir, &err), c.status) << c.name;
        EXPECT_EQ(err, fill(c.message)) << c.name;
        EXPECT_NE(access((dir + "/o.png").c_str(), F_OK), 0) << c.name << " wrote an icon";
    }
    run_command({"rm", "-rf", dir}, 30);
}

// The icons the build made: the show's picture 5.
TEST(BuiltIcon, ShowsTheFirstNumberedPicture)
{
    for (int size : {48, 64, 128, 256}) {
        std::string const path =
            build_dir() + "/packaging/icons/voska-" + std::to_string(size) + ".png";
        png_file const png = png_read(path);
        ASSERT_TRUE(png.ok) << path;
        ASSERT_EQ(png.w, size);
        ASSERT_EQ(png.h, size);
        EXPECT_TRUE(png.rgba) << path;
        expect_picture_five(png.pixels, size);
    }
}

}  // namespace
