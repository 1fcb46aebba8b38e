// The first frame of the show covers the whole screen, on an X server with
// no window manager and under one (openbox): voska's own start-up, with the
// show clock held at 0 and the program stopped after its first swap
// (first_frame.cpp), the screen read back then.  Each case starts an X
// server of its own; every wait only bounds a hang.
#include "drive.h"
#include "process.h"
#include "screen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

struct first_frame_case {
    char const* name;
    bool window_manager;
};

void PrintTo(first_frame_case const& c, std::ostream* os)
{
    *os << c.name;
}

class first_frame : public ::testing::TestWithParam<first_frame_case> {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/voska-first-frame-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        tmp = tmpl;
        x = start_x_server("1024x1024x24");
        ASSERT_GT(x.pid, 0) << "no Xvfb";
        setenv("DISPLAY", x.display.c_str(), 1);  // for the screenshots
    }
    void TearDown() override
    {
        kill_show(voska);
        if (wm_pid > 0) {
            kill_child(wm_pid);
        }
        stop_x_server(&x);
        for (char const* f : {"/wm.out", "/wm.err", "/show.out", "/show.err", "/rc.xml"}) {
            unlink((tmp + f).c_str());
        }
        rmdir(tmp.c_str());
    }

    // openbox with a configuration of its own and a home of its own, so
    // nothing of the caller's is read or written; once it has taken the
    // screen (it names itself on the root window).
    void start_window_manager()
    {
        FILE* rc = fopen((tmp + "/rc.xml").c_str(), "w");
        ASSERT_NE(rc, nullptr);
        fputs("<openbox_config xmlns=\"http://openbox.org/3.4/rc\"></openbox_config>\n", rc);
        fclose(rc);
        wm_pid = start_child(
            {"/usr/bin/env", "openbox", "--sm-disable", "--config-file", tmp + "/rc.xml"}, tmp,
            x, tmp + "/wm.out", tmp + "/wm.err",
            {"HOME=" + tmp, "XDG_CONFIG_HOME=" + tmp, "XDG_CACHE_HOME=" + tmp});
        ASSERT_GT(wm_pid, 0);
        double const deadline = now_s() + hang_s;
        while (run_command({"/bin/sh", "-c",
                            "xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | "
                            "grep -q 'window id'"},
                           hang_s) != 0) {
            ASSERT_FALSE(wait_child(wm_pid, 0).ended) << read_file(tmp + "/wm.err");
            ASSERT_LT(now_s(), deadline) << "openbox never took the screen";
            pause_s(0.05);
        }
    }

    std::string tmp;
    x_server x{-1, ""};
    pid_t wm_pid = -1;
    show voska;
};

TEST_P(first_frame, covers_the_whole_screen)
{
    if (GetParam().window_manager) {
        ASSERT_NO_FATAL_FAILURE(start_window_manager());
    }
    std::string const first_frame_program = build_dir() + "/test/shell/first_frame";
    voska.pid = start_child({first_frame_program}, build_dir(), x, tmp + "/show.out",
                            tmp + "/show.err");
    ASSERT_GT(voska.pid, 0);
    double const deadline = now_s() + hang_s;
    std::string said;
    while ((said = read_file(tmp + "/show.out")).find('\n') == std::string::npos) {
        ASSERT_FALSE(wait_end(voska, 0)) << read_file(tmp + "/show.err");
        ASSERT_LT(now_s(), deadline) << "no frame drawn";
        pause_s(0.05);
    }
    EXPECT_EQ(said, "first frame 1024x1024\n");
    // Show time 0: picture "5" over the whole plane, so in the four corners
    // of the screen; a window at freeglut's default size covers none.
    shot const s = settle(voska, screenshot());
    ASSERT_EQ(s.w, 1024);
    ASSERT_EQ(s.h, 1024);
    EXPECT_EQ(picture_of(s), 0);
}

INSTANTIATE_TEST_SUITE_P(shell, first_frame,
                         ::testing::Values(first_frame_case{"bare_x_server", false},
                                           first_frame_case{"under_openbox", true}),
                         [](auto const& info) { return info.param.name; });

}  // namespace
