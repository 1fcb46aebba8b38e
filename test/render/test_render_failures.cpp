// What a failed or interrupted run leaves: a message and status 1, or the
// signal's own end; never a file under the output's name, no temporary, and
// an older file of that name untouched.
#include "pictures.h"
#include "process.h"
#include "render_run.h"
#include "show_folders.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

void write_text(std::string const& path, std::string const& text)
{
    FILE* fp = fopen(path.c_str(), "w");
    ASSERT_NE(fp, nullptr);
    fputs(text.c_str(), fp);
    ASSERT_EQ(fclose(fp), 0);
}

using render_fails = render_test;

struct place {
    char const* name;
    char const* args;
    char const* make;     // made first: "file NAME" or "folder NAME"
    char const* message;  // all of stderr
};

void PrintTo(place const& c, std::ostream* os)
{
    *os << c.name;
}

// Each is refused before anything is loaded (the refusal comes first on
// stderr, and nothing else follows).
place const places[] = {
    {"video_folder_missing", "nope/show.mp4", "", "voska-render: nope: No such file or directory\n"},
    {"video_folder_is_a_file", "plain/show.webm", "file plain",
     "voska-render: plain: Not a directory\n"},
    {"video_name_is_a_folder", "x.gif", "folder x.gif", "voska-render: x.gif: Is a directory\n"},
    {"png_parent_missing", "a/b 100", "", "voska-render: a/b: No such file or directory\n"},
    {"png_folder_is_a_file", "plain 100", "file plain", "voska-render: plain: Not a directory\n"},
    {"pattern_folder_missing", "nope/%u.png 100", "",
     "voska-render: nope: No such file or directory\n"},
};

class render_refuses_the_place : public render_test,
                                 public ::testing::WithParamInterface<place> {
};

TEST_P(render_refuses_the_place, with_status_1_before_loading)
{
    place const& c = GetParam();
    std::string const make = c.make;
    std::vector<std::string> before;
    if (make.rfind("file ", 0) == 0) {
        write_text(dir + "/" + make.substr(5), "x");
        before.push_back(make.substr(5));
    } else if (make.rfind("folder ", 0) == 0) {
        ASSERT_EQ(mkdir((dir + "/" + make.substr(7)).c_str(), 0700), 0);
        before.push_back(make.substr(7));
    }
    // No pictures either: a refusal after loading would show the loader's.
    ASSERT_EQ(unlink((dir + "/tex").c_str()), 0);
    render_result const r = render(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(listing(), before);
}

INSTANTIATE_TEST_SUITE_P(render, render_refuses_the_place, ::testing::ValuesIn(places),
                         [](auto const& info) { return std::string(info.param.name); });

std::string const bad_picture_line =
    "voska-render: a picture in tex/ does not load: make the set again with texgen, or run "
    "voska-render where the show's tex/ is\n";
std::string const no_tex_line =
    "voska-render: no tex/ here, and no pictures are installed: run it where a show's tex/ "
    "is, or make one with texgen\n";

// stderr is the line, then the loader's own report, which names the file.
void expect_load_failure(render_result const& r, std::string const& line)
{
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.substr(0, line.size()), line) << r.err;
    EXPECT_EQ(r.err.find("tex/5.bmp:", line.size()), line.size()) << r.err;
}

// Whether tex/ here is a show, by the rule voska and voska-web follow too:
// the build's recorder has no installed pictures to fall back on, so a
// folder that is none gets the one line and status 1, before anything is
// loaded or written.
class render_show_folder : public render_test,
                           public ::testing::WithParamInterface<show_folder_case> {};

TEST_P(render_show_folder, one_line_and_status_1_unless_tex_here_is_a_show)
{
    show_folder_case const& c = GetParam();
    ASSERT_EQ(unlink((dir + "/tex").c_str()), 0);
    ASSERT_TRUE(make_show_folder(dir, c, build_dir() + "/tex"));
    render_result const r = render("--size 64x36 still.png 50");
    if (std::string(c.why).empty()) {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(listing(), std::vector<std::string>{"still.png"});
    } else {
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, std::string("voska-render: ") + c.why +
                             ", and no pictures are installed: run it where a show's tex/ is, "
                             "or make one with texgen\n");
        EXPECT_EQ(listing(), std::vector<std::string>());
    }
}

INSTANTIATE_TEST_SUITE_P(folders, render_show_folder, ::testing::ValuesIn(show_folder_cases()),
                         [](auto const& info) { return std::string(info.param.name); });

// A failed load ends the run inside the show's my_init: a line saying what
// to do and the loader's message reach stderr, and neither the temporary nor a
// new file is left; an older show.mp4 stays as it was, and a PNG folder the
// run made goes.
TEST_F(render_fails, when_a_picture_does_not_load)
{
    // A show by its names, of pictures that are no BMP.
    ASSERT_EQ(unlink((dir + "/tex").c_str()), 0);
    ASSERT_EQ(mkdir((dir + "/tex").c_str(), 0700), 0);
    for (my_picture const& p : my_pictures) {
        write_text(dir + "/tex/" + p.name, "x");
    }
    write_text(dir + "/show.mp4", "older");
    render_result r = render("--size 64x36 show.mp4");
    expect_load_failure(r, bad_picture_line);
    EXPECT_EQ(listing(), std::vector<std::string>{"show.mp4"});
    EXPECT_EQ(slurp(dir + "/show.mp4"), "older");

    r = render("--size 64x36 frames 100");
    expect_load_failure(r, bad_picture_line);
    EXPECT_EQ(listing(), std::vector<std::string>{"show.mp4"});

    // With no tex/ at all the build's recorder has nothing else to take (an
    // installed one takes the installed pictures): the one line, and no load.
    ASSERT_EQ(run_command({"rm", "-r", dir + "/tex"}, 60), 0);
    r = render("--size 64x36 show.mp4");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, no_tex_line);
    EXPECT_EQ(listing(), std::vector<std::string>{"show.mp4"});
    EXPECT_EQ(slurp(dir + "/show.mp4"), "older");
}

struct missing_codec {
    char const* name;
    char const* out;
    char const* message;
};

void PrintTo(missing_codec const& c, std::ostream* os)
{
    *os << c.name;
}

missing_codec const codecs[] = {
    {"h264", "show.mp4", "voska-render: this FFmpeg has no H.264 encoder (libx264)\n"},
    {"vp9", "show.webm", "voska-render: this FFmpeg has no VP9 encoder (libvpx-vp9)\n"},
    {"gif", "show.gif", "voska-render: this FFmpeg has no GIF encoder (gif)\n"},
};

class render_without : public render_test, public ::testing::WithParamInterface<missing_codec> {
};

// The encoders are taken away by a preloaded library (no_encoder.c).
TEST_P(render_without, an_encoder_says_so_with_status_1)
{
    missing_codec const& c = GetParam();
    char const* old = getenv("LD_PRELOAD");
    std::string preload = NO_ENCODER_SHIM;
    if (old != nullptr && *old != '\0') {
        preload += std::string(":") + old;
    }
    render_result const r =
        render_argv({"--size", "64x36", c.out}, {"LD_PRELOAD=" + preload});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(listing(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(render, render_without, ::testing::ValuesIn(codecs),
                         [](auto const& info) { return std::string(info.param.name); });

struct full_disk {
    char const* name;
    char const* out;
    char const* message;  // the start of stderr
};

void PrintTo(full_disk const& c, std::ostream* os)
{
    *os << c.name;
}

full_disk const full_disks[] = {
    {"mp4", "show.mp4", "voska-render: show.mp4: can't write: File too large\n"},
    {"webm", "show.webm", "voska-render: show.webm: can't write: File too large\n"},
    {"gif", "show.gif", "voska-render: show.gif: can't write: File too large\n"},
    {"png_folder", "frames", "voska-render: frames/frame-00000.png: File too large\n"},
};

class render_on_a_full_disk : public render_test, public ::testing::WithParamInterface<full_disk> {
};

// Files may grow to 20000 bytes only, so writes fail as they would on a
// full disk (a video's once its 256 KiB buffer fills: the whole show at
// 640x360 is 0.7 MB and more): status 1 at the first, one message naming the
// output and the cause, and nothing left (the folder the run made goes too).
TEST_P(render_on_a_full_disk, fails_and_leaves_nothing)
{
    full_disk const& c = GetParam();
    render_result const r =
        render_argv({"--size", "640x360", c.out}, {}, 20000);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(listing(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(render, render_on_a_full_disk, ::testing::ValuesIn(full_disks),
                         [](auto const& info) { return std::string(info.param.name); });

struct interrupt {
    char const* name;
    int sig;
};

void PrintTo(interrupt const& c, std::ostream* os)
{
    *os << c.name;
}

interrupt const interrupts[] = {
    {"sigterm", SIGTERM}, {"sigint", SIGINT}, {"sighup", SIGHUP}, {"sigpipe", SIGPIPE},
    {"sigquit", SIGQUIT}};

class render_interrupted : public render_test, public ::testing::WithParamInterface<interrupt> {
};

// Signalled in mid-recording, once the temporary has begun to grow (the
// video reaches it 256 KiB at a time, and the whole show at 640x360 is 0.7
// MB): the program ends by that signal, the temporary is gone and the older
// file is what it was.
TEST_P(render_interrupted, leaves_nothing_behind)
{
    interrupt const& c = GetParam();
    write_text(dir + "/show.mp4", "older");
    pid_t const pid = start({"--size", "640x360", "show.mp4"});
    ASSERT_GT(pid, 0);
    std::string temp;
    double const deadline = seconds_now() + 120;
    while (temp.empty() && seconds_now() < deadline) {
        for (std::string const& n : listing()) {
            struct stat st;
            if (n.rfind(".show.mp4.", 0) == 0 && stat((dir + "/" + n).c_str(), &st) == 0 &&
                st.st_size > 0) {
                temp = n;
            }
        }
        if (!wait_child(pid, 0).ended) {
            sleep_seconds(0.005);
        } else {
            break;
        }
    }
    ASSERT_FALSE(temp.empty()) << slurp(parent + "/stderr");
    ASSERT_EQ(kill(pid, c.sig), 0);
    child_end const e = wait_child(pid, 60);
    if (!e.ended) {
        kill_child(pid);
    }
    ASSERT_TRUE(e.ended);
    EXPECT_TRUE(e.signalled);
    EXPECT_EQ(e.status, c.sig);
    EXPECT_EQ(listing(), std::vector<std::string>{"show.mp4"});
    EXPECT_EQ(slurp(dir + "/show.mp4"), "older");
}

INSTANTIATE_TEST_SUITE_P(render, render_interrupted, ::testing::ValuesIn(interrupts),
                         [](auto const& info) { return std::string(info.param.name); });

}  // namespace
