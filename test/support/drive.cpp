/*
 * Plays a running show through xdotool and judges it by screenshots. After a key, wait_for polls
 * until a condition holds and settle until two shots match; redrawn joins the two, and pause_show
 * and to_first_picture step the show with them. The show's end is passed around in its status
 * field, which wait_end fills and the polling loops consult, so a show that has died ends a wait
 * early. Failures are recorded and not thrown: a frame comes back even then, and a caller has to
 * ask GoogleTest whether it is the one it wanted.
 */
#include "drive.h"

#include "palette.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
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

// status stays -1 until waitpid has reaped the show, so a later call returns true without waiting
// again for a pid that is gone. With timeout 0 it still polls once, which the screen loops use as
// a quick check.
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
    // A pid of -1 would make kill signal every process the user may reach, and the pid of a reaped
    // show may belong to another process by now, so both are ruled out first.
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

void key_held(char const* name, double seconds)
{
    std::string const down = std::string("xdotool keydown ") + name + " 2>/dev/null";
    std::string const up = std::string("xdotool keyup ") + name + " 2>/dev/null";
    if (system(down.c_str()) != 0) {
        ADD_FAILURE() << "xdotool failed: " << down;
    }
    pause_s(seconds);
    // Sent even after a failed keydown, so that the key is not left pressed for what follows.
    if (system(up.c_str()) != 0) {
        ADD_FAILURE() << "xdotool failed: " << up;
    }
}

shot wait_for(show& s, std::function<bool(shot const&)> const& want, char const* what)
{
    double const until = now_s() + hang_s;
    for (;;) {
        // The shot is judged before the end is checked, so a last frame that meets want still
        // counts if the show ends meanwhile.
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
        // Two failed screenshots are both empty and may compare equal, so an empty shot is not
        // taken as a still screen.
        if (next == last && !next.rgb.empty()) {
            return next;
        }
        if (now_s() > until || wait_end(s, 0)) {
            ADD_FAILURE() << "the screen never stood still";
            return next;
        }
        last = std::move(next);
    }
}

namespace {

bool write_ppm(std::string const& path, shot const& x)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    fprintf(f, "P6\n%d %d\n255\n", x.w, x.h);
    bool const ok = fwrite(x.rgb.data(), 1, x.rgb.size(), f) == x.rgb.size();
    return fclose(f) == 0 && ok;
}

// What tells two shots of one size apart: how many pixels differ and where.
std::string difference(shot const& a, shot const& b)
{
    if (a.w != b.w || a.h != b.h) {
        return "sizes " + std::to_string(a.w) + "x" + std::to_string(a.h) + " and " +
               std::to_string(b.w) + "x" + std::to_string(b.h);
    }
    // The box starts inside out, so the first differing pixel sets all four sides: a single one at
    // (3, 5) gives x 3..3, y 5..5.
    int n = 0, x0 = a.w, y0 = a.h, x1 = -1, y1 = -1;
    for (int y = 0; y < a.h; ++y) {
        for (int x = 0; x < a.w; ++x) {
            size_t const i = (static_cast<size_t>(y) * a.w + x) * 3;
            if (a.rgb[i] != b.rgb[i] || a.rgb[i + 1] != b.rgb[i + 1] ||
                a.rgb[i + 2] != b.rgb[i + 2]) {
                ++n;
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
        }
    }
    return std::to_string(n) + " pixels differ, within x " + std::to_string(x0) + ".." +
           std::to_string(x1) + ", y " + std::to_string(y0) + ".." + std::to_string(y1) +
           " from the top left";
}

std::string described(shot const& x)
{
    return "picture " + std::to_string(picture_of(x)) + ", bar " + std::to_string(bar_phase(x)) +
           ", label " + std::to_string(labelled(x));
}

}  // namespace

void expect_unchanged(shot const& before, char const* what)
{
    shot const now = screenshot();
    if (now.rgb.empty()) {
        ADD_FAILURE() << what << ": no screenshot (xwd failed three times)";
        return;
    }
    if (now == before) {
        return;
    }
    // Both frames kept, to be looked at.
    char dir[] = "/tmp/voska-e2e-moved-XXXXXX";
    std::string kept = "not kept";
    if (mkdtemp(dir) != nullptr && write_ppm(std::string(dir) + "/before.ppm", before) &&
        write_ppm(std::string(dir) + "/after.ppm", now)) {
        kept = std::string("kept in ") + dir;
    }
    ADD_FAILURE() << what << ": " << difference(before, now) << "; before: " << described(before)
                  << "; after: " << described(now) << "; both " << kept;
}

shot redrawn(show& s, shot const& before, char const* what)
{
    // Waits for a change first: settle alone could return the old frame if the show has not drawn
    // yet.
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
        // A still screen does not prove a pause, so the label is required too, on a bar frame.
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
        // HasFailure covers the whole current test, so a failure from before this call stops the
        // steps as well.
        if (::testing::Test::HasFailure()) {
            return now;  // said already
        }
        // The count is compared before it is raised: ten keys are sent, and an eleventh pass gives
        // up.
        if (downs++ == 10) {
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
    // The picture's index falls by one with each Left until 0, which is picture "5": from index 3
    // that is three keys, expected to show 2, 1 and 0.
    for (int k = picture(now); k > 0 && !::testing::Test::HasFailure(); --k) {
        key("Left");
        now = redrawn(s, now, "the frame after Left");
        EXPECT_EQ(picture(now), k - 1) << "Left from picture " << texgen_number_name[k];
    }
    return now;
}
