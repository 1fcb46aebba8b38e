// The X server killed at about 3 s of show time: voska must go, not hang
// and not spin.  The show sets no handler of its own: Xlib's default one for
// a lost connection says so and exits with status 1.  How soon it goes is a
// figure of the benchmarks (bench/x_gone.cpp); here the wait only bounds a
// hang.
#include "process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace {

// The server and the show go away on every path out of the test.
class XServerGone : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (pid > 0 && !wait_child(pid, 0).ended) {
            kill_child(pid);
        }
        stop_x_server(&x);
        if (!dir.empty()) {
            run_command({"rm", "-rf", dir}, 60);
        }
    }

    x_server x{-1, ""};
    pid_t pid = -1;
    std::string dir;
};

TEST_F(XServerGone, VoskaEndsWithXlibsStatus)
{
    x = start_x_server("1024x1024x24");
    ASSERT_GT(x.pid, 0) << "no X server";
    char tmpl[] = "/tmp/voska-xgone-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    pid = start_child({build_dir() + "/voska"}, build_dir(), x,
                                  dir + "/stdout", dir + "/stderr");
    ASSERT_TRUE(wait_loaded(pid, dir + "/stderr", 60)) << read_file(dir + "/stderr");
    // The one-second wait, then three seconds of show.
    sleep_seconds(4);
    ASSERT_FALSE(wait_child(pid, 0).ended) << "voska ended before the server went";

    std::string const display = x.display;
    kill(x.pid, SIGKILL);
    stop_x_server(&x);  // reaps it
    child_end const e = wait_child(pid, 60);
    if (e.ended) {
        pid = -1;  // reaped
    }
    ASSERT_TRUE(e.ended) << "voska still running 60 s after its X server died";
    std::string const err = read_file(dir + "/stderr");
    EXPECT_FALSE(e.signalled) << "signal " << e.status << "\n" << err;
    EXPECT_EQ(e.status, 1) << err;
    // Xlib's own words for a connection that broke.
    EXPECT_NE(err.find("X connection to " + display + " broken"), std::string::npos)
        << err.substr(err.size() > 400 ? err.size() - 400 : 0);
}

}  // namespace
