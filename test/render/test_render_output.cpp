// Where voska-render's files go: what a killed run left on the same names
// is removed by the next run, and only that; every name that would refuse
// the output (a folder, another user's file in a sticky folder) is refused
// before anything is loaded or drawn; names of 248 to 255 bytes, whose
// temporaries must be cut to fit, are written; an output that is a
// symbolic link is replaced by the file, as mv does, and what it led to
// stays as it was.
#include "other_user.h"
#include "process.h"
#include "render_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

void write_text(std::string const& path, std::string const& text)
{
    FILE* fp = fopen(path.c_str(), "w");
    ASSERT_NE(fp, nullptr) << path;
    fputs(text.c_str(), fp);
    ASSERT_EQ(fclose(fp), 0);
}

using render_output = render_test;

// SIGKILL once the temporary has begun to grow: it stays (nothing can
// remove it then), and the next run on show.mp4 removes it.  Files that only
// look alike, another output's temporary, one that a living run holds and a
// folder of such a name are left alone.
TEST_F(render_output, the_next_run_removes_what_a_killed_run_left_and_only_that)
{
    pid_t const pid = start({"--size", "640x360", "show.mp4"});
    ASSERT_GT(pid, 0);
    std::string temp;
    double const deadline = seconds_now() + 120;
    while (temp.empty() && seconds_now() < deadline && !wait_child(pid, 0).ended) {
        for (std::string const& n : listing()) {
            struct stat st;
            if (n.rfind(".show.mp4.", 0) == 0 && stat((dir + "/" + n).c_str(), &st) == 0 &&
                st.st_size > 0) {
                temp = n;
            }
        }
        sleep_seconds(0.005);
    }
    ASSERT_FALSE(temp.empty()) << slurp(parent + "/stderr");
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    child_end const e = wait_child(pid, 60);
    ASSERT_TRUE(e.ended);
    ASSERT_EQ(listing(), std::vector<std::string>{temp});

    std::vector<std::string> const others = {".show.mp4.abc", ".show.mp4.AbC1234",
                                             ".other.mp4.AbC123", ".show.mp4.HeLd12"};
    for (std::string const& o : others) {
        write_text(dir + "/" + o, "not a leftover\n");
    }
    ASSERT_EQ(mkdir((dir + "/.show.mp4.DiR123").c_str(), 0700), 0);
    int const held = open((dir + "/.show.mp4.HeLd12").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);

    render_result const r = render("--size 64x36 --to 100 show.mp4");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<std::string> want = others;
    want.push_back(".show.mp4.DiR123");
    want.push_back("show.mp4");
    std::sort(want.begin(), want.end());
    EXPECT_EQ(listing(), want);
    for (std::string const& o : others) {
        EXPECT_EQ(slurp(dir + "/" + o), "not a leftover\n") << o;
    }
    close(held);
}

// The same for PNG files: each frame's name is looked after.
TEST_F(render_output, leftovers_of_png_frames_go_with_the_next_run_on_them)
{
    ASSERT_EQ(mkdir((dir + "/frames").c_str(), 0700), 0);
    write_text(dir + "/frames/.frame-00100.png.AbC123", "left by a killed run");
    write_text(dir + "/frames/.frame-00200.png.AbC123", "another frame's");
    render_result const r = render("--size 64x36 frames 100");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(listing("frames"),
              (std::vector<std::string>{".frame-00200.png.AbC123", "frame-00100.png"}));
}

// A later frame's name is a folder: refused before anything is drawn, so no
// frame is written (and with no pictures here, before they are loaded).
TEST_F(render_output, a_folder_where_any_frame_goes_is_refused_first)
{
    ASSERT_EQ(unlink((dir + "/tex").c_str()), 0);
    ASSERT_EQ(mkdir((dir + "/f").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((dir + "/f/200.png").c_str(), 0700), 0);
    render_result const r = render("--size 64x36 f/%u.png 100 200");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "voska-render: f/200.png: Is a directory\n");
    EXPECT_EQ(listing("f"), std::vector<std::string>{"200.png"});

    // A link to a folder likewise.
    ASSERT_EQ(symlink("f", (dir + "/show.mp4").c_str()), 0);
    render_result const v = render("--size 64x36 show.mp4");
    EXPECT_EQ(v.status, 1);
    EXPECT_EQ(v.err, "voska-render: show.mp4: Is a directory\n");
    EXPECT_EQ(listing(), (std::vector<std::string>{"f", "show.mp4"}));
}

class render_long_name : public render_test, public ::testing::WithParamInterface<size_t> {};

// A name of 248 bytes or more is legal, but ".NAME.XXXXXX" would not be:
// the temporary's name is cut to fit.
TEST_P(render_long_name, is_written)
{
    size_t const length = GetParam();
    std::string const name = std::string(length - 4, 'n') + ".png";
    render_result const r = render_argv({"--size", "64x36", name, "100"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(listing(), std::vector<std::string>{name});
    image img;
    EXPECT_TRUE(read_png(dir + "/" + name, &img));
}

INSTANTIATE_TEST_SUITE_P(render, render_long_name, ::testing::Values(247, 248, 251, 255),
                         [](auto const& info) { return "bytes_" + std::to_string(info.param); });

// A video under a 255-byte name whose cut falls inside a two-byte letter:
// the temporary is cut before the letter.
TEST_F(render_output, a_video_of_the_longest_name_is_written)
{
    std::string const name = std::string(246, 'v') + "\xc3\xa9" + "vvv.mp4";
    ASSERT_EQ(name.size(), 255u);
    render_result const r = render_argv({"--size", "64x36", "--to", "100", name});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(listing(), std::vector<std::string>{name});
}

// A link that another user planted in a sticky, world-writable folder
// (s/out -> a private folder of root's) is not followed, on the way to a
// file, to a pattern's frames, or as the frames folder itself: refused
// before anything is drawn, the folder it leads to untouched.  Needs root,
// to give the link to the user nobody.
struct planted_case {
    char const* name;
    char const* args;
};

void PrintTo(planted_case const& c, std::ostream* os)
{
    *os << c.name;
}

class render_planted_link : public render_test,
                            public ::testing::WithParamInterface<planted_case> {};

TEST_P(render_planted_link, is_not_followed)
{
    passwd const* nobody = getpwnam("nobody");
    if (geteuid() != 0 || nobody == nullptr) {
        GTEST_SKIP() << "needs root, to give a link to the user nobody";
    }
    ASSERT_EQ(mkdir((dir + "/private").c_str(), 0700), 0);
    write_text(dir + "/private/mine.txt", "mine\n");
    ASSERT_EQ(mkdir((dir + "/s").c_str(), 0777), 0);
    ASSERT_EQ(chmod((dir + "/s").c_str(), 01777), 0);
    ASSERT_EQ(symlink("../private", (dir + "/s/out").c_str()), 0);
    ASSERT_EQ(lchown((dir + "/s/out").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    render_result const r = render(GetParam().args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "voska-render: s/out: a link owned by another user, in a folder anyone "
                     "may write to: not followed\n");
    EXPECT_EQ(listing("private"), std::vector<std::string>{"mine.txt"});
    EXPECT_EQ(listing("s"), std::vector<std::string>{"out"});
}

INSTANTIATE_TEST_SUITE_P(render, render_planted_link,
                         ::testing::Values(planted_case{"file", "--size 64x36 s/out/show.png 100"},
                                           planted_case{"pattern", "--size 64x36 s/out/%u.png 100"},
                                           planted_case{"frames_folder", "--size 64x36 s/out 100"}),
                         [](auto const& info) { return std::string(info.param.name); });

// show.png is a link to a file elsewhere: the recording replaces the link
// (rename, as mv does) and the file it led to stays as it was.
TEST_F(render_output, a_link_as_the_output_is_replaced)
{
    write_text(parent + "/elsewhere.png", "someone's picture\n");
    ASSERT_EQ(symlink("../elsewhere.png", (dir + "/show.png").c_str()), 0);
    render_result const r = render("--size 64x36 show.png 100");
    EXPECT_EQ(r.status, 0) << r.err;
    struct stat st;
    ASSERT_EQ(lstat((dir + "/show.png").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    image img;
    EXPECT_TRUE(read_png(dir + "/show.png", &img));
    EXPECT_EQ(slurp(parent + "/elsewhere.png"), "someone's picture\n");
}

// In a shared sticky folder, a show.mp4 of root's may not be replaced by
// the user nobody: refused at once, before anything is loaded (there are no
// pictures here either); once the file is nobody's own, the run gets past
// the output (to the missing pictures).  Root is not held back by the
// sticky bit, so this needs root, to run the recorder as nobody.
TEST(render_sticky, another_users_file_is_refused_before_anything_is_loaded)
{
    passwd const* nobody = getpwnam("nobody");
    if (geteuid() != 0 || nobody == nullptr) {
        GTEST_SKIP() << "needs root, to run voska-render as the user nobody beside root's file";
    }
    char place[] = "/tmp/voska-render-sticky-XXXXXX";
    ASSERT_NE(mkdtemp(place), nullptr);
    std::string const shared = place;
    ASSERT_EQ(chmod(shared.c_str(), 0755), 0);
    std::string const program = shared + "/voska-render";
    ASSERT_TRUE(copy_file(render_program(), program, 0755));
    std::string const folder = shared + "/shared";
    ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
    ASSERT_EQ(chmod(folder.c_str(), 01777), 0);
    write_text(folder + "/show.mp4", "root's\n");
    std::string const own = shared + "/own";
    ASSERT_EQ(mkdir(own.c_str(), 0755), 0);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        if (strncmp(*e, "DISPLAY=", 8) != 0 && strncmp(*e, "HOME=", 5) != 0 &&
            strncmp(*e, "LD_PRELOAD=", 11) != 0 && strncmp(*e, "XDG_CACHE_HOME=", 15) != 0 &&
            strncmp(*e, "LSAN_OPTIONS=", 13) != 0) {
            env.push_back(*e);
        }
    }
    for (std::string const& v : other_user_env(own, nobody->pw_uid)) {
        env.push_back(v);
    }
    auto run_as_nobody = [&]() {
        std::vector<std::string> argv = {program, "--size", "64x36", "show.mp4"};
        std::vector<char*> args = c_strings(argv);
        std::vector<char*> envp = c_strings(env);
        std::string const err = shared + "/stderr";
        pid_t const pid = fork();
        if (pid == 0) {
            int const e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (e < 0 || dup2(e, 2) < 0 || chdir(folder.c_str()) != 0 ||
                setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 ||
                setuid(nobody->pw_uid) != 0) {
                _exit(126);
            }
            execve(args[0], args.data(), envp.data());
            _exit(127);
        }
        child_end const end = wait_child(pid, 120);
        if (!end.ended) {
            kill_child(pid);
        }
        return std::make_pair(end, read_file(err));
    };
    auto const refused = run_as_nobody();
    EXPECT_TRUE(refused.first.ended && !refused.first.signalled);
    EXPECT_EQ(refused.first.status, 1);
    EXPECT_EQ(refused.second,
              "voska-render: show.mp4: belongs to another user in a sticky folder: "
              "voska-render may not replace it\n");
    EXPECT_EQ(read_file(folder + "/show.mp4"), "root's\n");

    ASSERT_EQ(chown((folder + "/show.mp4").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    auto const past = run_as_nobody();
    EXPECT_EQ(past.first.status, 1);
    // Past the output's checks: no show there to record.
    EXPECT_EQ(past.second,
              "voska-render: no tex/ here, and no pictures are installed: run it where a "
              "show's tex/ is, or make one with texgen\n");
    EXPECT_EQ(read_file(folder + "/show.mp4"), "root's\n");
    run_command({"rm", "-rf", shared}, 60);
}

}  // namespace
