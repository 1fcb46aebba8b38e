// The installed voska-render run as a user runs it, with no display at all
// (DISPLAY and the other ways to a window system out of its environment):
// from a folder with no tex/ it records the installed pictures and says so
// in one line, from a folder with a show of its own it records that, and a
// broken installed picture ends the run with nothing left behind.
#include "package_files.h"
#include "palette.h"
#include "pictures.h"
#include "process.h"
#include "render_run.h"
#include "video_read.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The recorder at program, run in folder with no display.
captured record(std::string const& program, std::string const& folder,
                std::vector<std::string> const& args)
{
    std::vector<std::string> argv = {"env", "-C", folder, "-u", "DISPLAY", "-u",
                                     "WAYLAND_DISPLAY", "-u", "XAUTHORITY",
                                     "LIBGL_ALWAYS_SOFTWARE=1", program};
    argv.insert(argv.end(), args.begin(), args.end());
    return capture(argv, 300);
}

std::string installed_recorder()
{
    return package_root() + "/usr/bin/voska-render";
}

std::string real(std::string const& path)
{
    char buf[PATH_MAX];
    return realpath(path.c_str(), buf) != nullptr ? buf : path;
}

std::string fallback_line(std::string const& share)
{
    return "voska-render: no tex/ here, using the installed pictures in " + real(share) +
           "/voska/tex\n";
}

// A still of show time 50 ms (picture 5), square so that the whole plane is
// in it: its corners, clear of the numeral and the rings, are of colour five.
void record_picture_5(std::string const& folder, std::string const& want_err,
                      texgen_colour five)
{
    captured const r = record(installed_recorder(), folder, {"--size", "256x256", "still.png", "50"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, want_err);
    EXPECT_EQ(r.out, "still.png\n");
    image still;
    ASSERT_TRUE(read_png(folder + "/still.png", &still));
    ASSERT_EQ(still.width, 256);
    ASSERT_EQ(still.height, 256);
    int const want[3] = {five.r, five.g, five.b};
    for (auto const& p : {std::pair{60, 150}, {964, 150}, {60, 870}, {964, 870}}) {
        unsigned char const* got = still.at(p.first / 4, p.second / 4);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(got[k], want[k], 8) << "plane (" << p.first << ", " << p.second
                                            << "), channel " << k;
        }
    }
}

class InstalledRecorder : public testing::Test {
protected:
    void SetUp() override
    {
        scratch = make_temp_dir();
        ASSERT_NE(scratch, "");
    }
    void TearDown() override { remove_tree(scratch); }
    std::string scratch;
};

TEST_F(InstalledRecorder, RecordsTheInstalledPicturesFromAFolderWithoutATex)
{
    record_picture_5(scratch, fallback_line(package_root() + "/usr/share"),
                     texgen_number_colour[0]);

    // A clip through the packaged FFmpeg: half a second at 60 frames a second.
    captured const r =
        record(installed_recorder(), scratch, {"--size", "64x36", "--to", "500", "clip.mp4"});
    ASSERT_EQ(r.status, 0) << r.err;
    video_file v;
    ASSERT_EQ(read_video(scratch + "/clip.mp4", &v), "");
    EXPECT_EQ(v.streams, 1);
    EXPECT_EQ(v.codec, "h264");
    EXPECT_EQ(v.width, 64);
    EXPECT_EQ(v.height, 36);
    EXPECT_EQ(v.frames.size(), 30u);
    EXPECT_EQ(names_in(scratch), (std::vector<std::string>{"clip.mp4", "still.png"}));
}

TEST_F(InstalledRecorder, RecordsTheShowOfTheFolderItRunsIn)
{
    ASSERT_EQ(make_own_show(scratch), "");
    record_picture_5(scratch, "", own_five);
}

// The installed tree copied with its picture 5 cut short: the run stops at
// that picture, after the loads from the pictures' folder, and removes what
// it had begun in the working folder.
TEST_F(InstalledRecorder, ABrokenInstalledPictureLeavesNothingBehind)
{
    std::string const tree = scratch + "/tree", work = scratch + "/work";
    std::string const tex = tree + "/share/voska/tex";
    for (std::string const& d : {tree, tree + "/bin", tree + "/share", tree + "/share/voska", tex, work}) {
        ASSERT_EQ(mkdir(d.c_str(), 0755), 0) << d;
    }
    ASSERT_EQ(run_command({"cp", installed_recorder(), tree + "/bin/"}, 60), 0);
    std::string const installed = package_root() + "/usr/share/voska/tex/";
    // Every picture but the first, which is cut short.
    std::string const first = my_pictures[0].name;
    for (my_picture const& p : my_pictures) {
        std::string const file = p.name;
        if (file != first) {
            ASSERT_EQ(symlink((installed + file).c_str(), (tex + "/" + file).c_str()), 0);
        }
    }
    std::string const five = read_file(installed + first);
    ASSERT_GT(five.size(), 100u);
    ASSERT_TRUE(write_file(tex + "/" + first, {five.begin(), five.begin() + 100}));
    ASSERT_TRUE(write_file(work + "/show.mp4", {'o', 'l', 'd'}));

    for (char const* out : {"show.mp4", "frames"}) {
        captured const r = record(tree + "/bin/voska-render", work, {"--size", "64x36", out});
        EXPECT_EQ(r.status, 1) << out;
        std::vector<std::string> const lines = lines_of(r.err);
        ASSERT_GE(lines.size(), 3u) << r.err;
        EXPECT_EQ(lines[0] + "\n", fallback_line(tree + "/share"));
        EXPECT_EQ(lines[1], "voska-render: the installed pictures in " + real(tree + "/share") +
                                "/voska/tex do not load: install voska again, or run "
                                "voska-render where your show's tex/ is")
            << r.err;
        EXPECT_EQ(lines[2].rfind("tex/" + first + ":", 0), 0u) << r.err;
        EXPECT_EQ(names_in(work), std::vector<std::string>{"show.mp4"}) << out;
        EXPECT_EQ(read_file(work + "/show.mp4"), "old");
    }
}

}  // namespace
