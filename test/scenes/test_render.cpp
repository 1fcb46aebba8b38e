// voska-render end to end: the real program with the build's tex/, under a
// private X server, its PNG files read back and probed; and its refusals.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Both paths must be absolute: render() changes directory before it uses them, and a relative
// symlink target would resolve from the run directory.
std::string const build_dir = VOSKA_BUILD_DIR;
std::string const source_dir = VOSKA_SOURCE_DIR;

std::string temp_dir()
{
    // mkdtemp overwrites the X's in place, so this has to be a writable array; the result is
    // copied into the returned string before the array goes. Failure gives an empty string, which
    // SetUp checks.
    char pattern[] = "/tmp/voska-render-test.XXXXXX";
    char* dir = mkdtemp(pattern);
    return dir != nullptr ? dir : "";
}

// Runs voska-render with the arguments, in dir, under its own X server.
int render(std::string const& dir, std::string const& args)
{
    // args goes to the shell unquoted so that it splits into words; a caller quotes its own file
    // patterns. The stderr file lands in the parent, outside the run directory.
    std::string const cmd = "cd '" + dir + "' && '" + source_dir +
                            "/scripts/with-xvfb' 1024x1024x24 '" + build_dir +
                            "/tools/render/voska-render' " + args +
                            " >/dev/null 2>'" + dir + "/../render-stderr'";
    int const status = std::system(cmd.c_str());
    // A shell that could not start or died from a signal gives -1, which matches no expected
    // status.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct image {
    unsigned int width = 0, height = 0;
    std::vector<unsigned char> rgb;  // top row first

    // Show-plane unit (x, y), y upwards.
    unsigned int at(int x, int y, int channel) const
    {
        // Rows are stored from the top, so y is flipped: in a picture 1024 high, y = 382 reads row
        // 641. There is no range check; x and y must lie inside the picture.
        return rgb[((height - 1 - y) * width + x) * 3 + channel];
    }
    bool is(int x, int y, int r, int g, int b) const
    {
        return at(x, y, 0) == static_cast<unsigned int>(r) &&
               at(x, y, 1) == static_cast<unsigned int>(g) &&
               at(x, y, 2) == static_cast<unsigned int>(b);
    }
};

bool read_png(std::string const& path, image* img)
{
    png_image p{};
    p.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&p, path.c_str())) {
        return false;
    }
    // Set after the header is read, which fills in the file's own format, and before
    // PNG_IMAGE_SIZE, which depends on it: three bytes a pixel. The row stride of 0 below means
    // packed rows, as at() assumes.
    p.format = PNG_FORMAT_RGB;
    img->width = p.width;
    img->height = p.height;
    img->rgb.resize(PNG_IMAGE_SIZE(p));
    return png_image_finish_read(&p, nullptr, img->rgb.data(), 0, nullptr) != 0;
}

class voska_render : public ::testing::Test {
protected:
    void SetUp() override
    {
        parent = temp_dir();
        ASSERT_FALSE(parent.empty());
        dir = parent + "/run";
        ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    }
    void TearDown() override
    {
        // rm removes the tex link itself and does not follow it into the build's pictures.
        std::system(("rm -rf '" + parent + "'").c_str());
    }
    std::string parent, dir;
};

// 5100: all 27 cells of the draining bar; low byte 236 shakes the frame by
// (-1.137, -1.702), rounded (-1, -2).  50: picture 5 inside its black margin.
TEST_F(voska_render, draws_the_show_times_asked_for)
{
    // The run directory starts without tex/; the no_pictures refusal relies on that.
    ASSERT_EQ(symlink((build_dir + "/tex").c_str(), (dir + "/tex").c_str()), 0);
    ASSERT_EQ(render(dir, "--seed 5 'out-%05u.png' 5100 50"), 0);

    image bar;
    ASSERT_TRUE(read_png(dir + "/out-05100.png", &bar));
    ASSERT_EQ(bar.width, 1024u);
    ASSERT_EQ(bar.height, 1024u);
    for (int k = 0; k < 27; ++k) {
        EXPECT_TRUE(bar.is(252 + 20 * k - 1, 384 - 2, 255, 255, 255)) << "cell " << k;
        EXPECT_TRUE(bar.is(261 + 20 * k - 1, 384 - 2, 0, 0, 0)) << "gap " << k;
    }
    EXPECT_TRUE(bar.is(237, 382, 255, 255, 255));  // frame, 235..239
    EXPECT_TRUE(bar.is(100, 100, 0, 0, 0));

    image five;
    ASSERT_TRUE(read_png(dir + "/out-00050.png", &five));
    // At 50 the shake rounds to (-1, +1), so the picture covers 9..1013 by 11..1015 and these four
    // probes fall in the margin.
    EXPECT_TRUE(five.is(4, 512, 0, 0, 0));
    EXPECT_TRUE(five.is(1019, 512, 0, 0, 0));
    EXPECT_TRUE(five.is(512, 4, 0, 0, 0));
    EXPECT_TRUE(five.is(512, 1019, 0, 0, 0));
    EXPECT_FALSE(five.is(30, 30, 0, 0, 0));
}

TEST_F(voska_render, a_directory_gets_frame_files)
{
    ASSERT_EQ(symlink((build_dir + "/tex").c_str(), (dir + "/tex").c_str()), 0);
    ASSERT_EQ(render(dir, "--seed 5 . 9000"), 0);
    image img;
    EXPECT_TRUE(read_png(dir + "/frame-09000.png", &img));
}

struct refusal {
    char const* name;
    char const* args;
    int status;
};

void PrintTo(refusal const& c, std::ostream* os)
{
    *os << c.name;
}

refusal const refusals[] = {
    {"time_16000", "out 16000", 2},
    {"time_below_zero", "out -500", 2},
    {"not_a_time", "out 12x", 2},
    {"no_time", "out", 2},
    {"two_conversions", "'a%u-%u.png' 100", 2},
    {"wrong_conversion", "'a%s.png' 100", 2},
    {"seed_missing", "--seed", 2},
    {"no_pictures", "out 100", 1},  // no tex/ in the run directory
};

class voska_render_refuses : public voska_render,
                             public ::testing::WithParamInterface<refusal> {
    void SetUp() override { voska_render::SetUp(); }
};

TEST_P(voska_render_refuses, with_a_status_and_no_file)
{
    refusal const& r = GetParam();
    EXPECT_EQ(render(dir, r.args), r.status);
    EXPECT_NE(access((dir + "/out").c_str(), F_OK), 0);
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(render, voska_render_refuses, ::testing::ValuesIn(refusals),
                         [](auto const& info) { return std::string(info.param.name); });

}  // namespace
