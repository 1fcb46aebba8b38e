#include "drive.h"

#include "palette.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

double now_s()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

void pause_s(double s)
{
    usleep(static_cast<useconds_t>(s * 1e6));
}

bool wait_end(show& s, double timeout)
{
    double const until = now_s() + timeout;
    while (s.status < 0) {
        int st = 0;
        if (waitpid(s.pid, &st, WNOHANG) == s.pid) {
            s.status = st;
            s.ended = now_s();
            break;
        }
        if (now_s() > until) {
            return false;
        }
        usleep(5000);
    }
    return true;
}

bool exited_zero(show const& s)
{
    return s.status >= 0 && WIFEXITED(s.status) && WEXITSTATUS(s.status) == 0;
}

void kill_show(show& s)
{
    if (s.pid > 0 && s.status < 0) {
        kill(s.pid, SIGKILL);
        wait_end(s, 30);
    }
}

void key(char const* name)
{
    std::string const cmd = std::string("xdotool key ") + name + " 2>/dev/null";
    if (system(cmd.c_str()) != 0) {
        ADD_FAILURE() << "xdotool failed: " << cmd;
    }
}

shot wait_for(show& s, std::function<bool(shot const&)> const& want, char const* what)
{
    double const until = now_s() + hang_s;
    for (;;) {
        shot last = screenshot();
        if (want(last)) {
            return last;
        }
        if (wait_end(s, 0)) {
            ADD_FAILURE() << what << ": the show ended first (status " << s.status << ")";
            return last;
        }
        if (now_s() > until) {
            ADD_FAILURE() << what << ": not on the screen within " << hang_s << " s";
            return last;
        }
        pause_s(0.05);
    }
}

shot settle(show& s, shot last)
{
    double const until = now_s() + hang_s;
    for (;;) {
        pause_s(0.15);
        shot next = screenshot();
        if (next == last) {
            return next;
        }
        if (now_s() > until || wait_end(s, 0)) {
            ADD_FAILURE() << "the screen never stood still";
            return next;
        }
        last = std::move(next);
    }
}

shot redrawn(show& s, shot const& before, char const* what)
{
    return settle(s, wait_for(s, [&](shot const& x) { return !(x == before); }, what));
}

// Paused on a numbered picture (whose numeral may hide the label) it steps
// 100 ms on to the bar; paused in the ending (a very slow start) a second
// back at a time.
shot pause_show(show& s, picture_fn picture)
{
    key("space");
    double const until = now_s() + hang_s;
    for (;;) {
        shot const now = settle(s, screenshot());
        if (bar_phase(now) && labelled(now)) {
            return now;
        }
        if (wait_end(s, 0) || now_s() > until) {
            ADD_FAILURE() << "no paused frame with the label";
            return now;
        }
        // Still running (a frame may stand a while on a loaded machine), or
        // paused where the label does not show.
        if (picture(now) >= 0) {
            key("Down");
        } else if (ending(now, picture)) {
            key("Left");
        }
    }
}

// Down until a numbered picture shows (at most ten steps of 100 ms; each
// redraws, and stays paused), then Left a second at a time, each the
// picture before, to picture "5".
shot to_first_picture(show& s, shot now, picture_fn picture)
{
    int downs = 0;
    while (picture(now) < 0) {
        if (downs++ == 10 || ::testing::Test::HasFailure()) {
            ADD_FAILURE() << "no numbered picture after ten steps of 100 ms";
            return now;
        }
        if (ending(now, picture)) {
            key("Left");  // paused in the last 100 ms of the countdown
        } else {
            key("Down");
        }
        now = redrawn(s, now, "the frame after Down");
        if (bar_phase(now)) {
            EXPECT_TRUE(labelled(now)) << "not paused after Down";
        }
    }
    for (int k = picture(now); k > 0 && !::testing::Test::HasFailure(); --k) {
        key("Left");
        now = redrawn(s, now, "the frame after Left");
        EXPECT_EQ(picture(now), k - 1) << "Left from picture " << texgen_number_name[k];
    }
    return now;
}
