// The built voska used as a viewer uses it: keys typed through the X server
// (xdotool, XTEST), the screen read back by screenshots (xwd), the exit
// status, standard output and the process's state taken from the outside.
// Each case is judged by what the show draws and does, never by how soon:
// waits only bound a hang.  Each case runs under an X server of its own (see CMakeLists.txt), so the
// show's window is the only one and nothing covers it.
#include "palette.h"
#include "screen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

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

std::string read_file(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// ---- the program ----

struct show {
    pid_t pid = -1;
    std::string tmp;       // directory of the two files below
    std::string out, err;  // files for standard output and error
    int status = -1;       // wait status once ended
    double ended = 0;      // now_s() when its end was seen
};

show start(bool fps)
{
    char const* b = getenv("VOSKA_BUILD");
    std::string const dir = b != nullptr ? b : ".";
    char tmpl[] = "/tmp/voska-viewer-XXXXXX";
    std::string const tmp = mkdtemp(tmpl);
    show s;
    s.tmp = tmp;
    s.out = tmp + "/stdout";
    s.err = tmp + "/stderr";
    s.pid = fork();
    if (s.pid == 0) {
        int const o = open(s.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int const e = open(s.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(o, 1);
        dup2(e, 2);
        if (chdir(dir.c_str()) != 0) {
            _exit(126);
        }
        if (fps) {
            setenv("VOSKA_SHOW_FPS", "", 1);
        } else {
            unsetenv("VOSKA_SHOW_FPS");
        }
        execl("./voska", "./voska", static_cast<char*>(nullptr));
        _exit(127);
    }
    return s;
}

// Waits up to timeout seconds; true once the process has ended.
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

void finish(show& s)
{
    if (s.pid > 0 && s.status < 0) {
        kill(s.pid, SIGKILL);
        wait_end(s, 30);
    }
    if (!s.tmp.empty()) {
        unlink(s.out.c_str());
        unlink(s.err.c_str());
        rmdir(s.tmp.c_str());
    }
}

// Every wait below only bounds a hang: a loaded machine may be slow to draw
// and to take screenshots, never wrong.
double const hang_s = 60;

// Screenshots until one meets `want`: that one, or a failure (and the last
// shot) once the show has ended or after hang_s.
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

// The screen once it stands still: two shots alike in a row.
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

// The redraw a key asks of a paused show: the screen has changed from
// `before` and stands still again.
shot redrawn(show& s, shot const& before, char const* what)
{
    return settle(s, wait_for(s, [&](shot const& x) { return !(x == before); }, what));
}

// A key as a keyboard gives it: XTEST, to the window under the pointer,
// which the full-screen window covers.
void key(char const* name)
{
    std::string const cmd = std::string("xdotool key ") + name + " 2>/dev/null";
    if (system(cmd.c_str()) != 0) {
        ADD_FAILURE() << "xdotool failed: " << cmd;
    }
}

shot wait_for_countdown(show& s)
{
    return wait_for(s, countdown, "the countdown");
}

// Pauses the running show and returns the paused frame, one of the bar,
// where the label stands alone on black.  Paused on a numbered picture
// (whose numeral may hide the label) it steps 100 ms on to the bar; paused
// in the ending (a very slow start) a second back.
shot pause_show(show& s)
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
        if (picture_of(now) >= 0) {
            key("Down");
        } else if (ending(now)) {
            key("Left");
        }
    }
}

// From a paused frame of the bar: Down until a numbered picture shows (at
// most ten steps of 100 ms; each redraws, and stays paused), then Left a
// second at a time, each the picture before, to picture "5": show time
// under 100 ms.  Returns that frame, or the last one after a failure.
shot to_first_picture(show& s, shot now)
{
    int downs = 0;
    while (picture_of(now) < 0) {
        if (downs++ == 10 || ::testing::Test::HasFailure()) {
            ADD_FAILURE() << "no numbered picture after ten steps of 100 ms";
            return now;
        }
        if (ending(now)) {
            key("Left");  // paused in the last 100 ms of the countdown
        } else {
            key("Down");
        }
        now = redrawn(s, now, "the frame after Down");
        if (bar_phase(now)) {
            EXPECT_TRUE(labelled(now)) << "not paused after Down";
        }
    }
    for (int k = picture_of(now); k > 0 && !::testing::Test::HasFailure(); --k) {
        key("Left");
        now = redrawn(s, now, "the frame after Left");
        EXPECT_EQ(picture_of(now), k - 1) << "Left from picture " << texgen_number_name[k];
    }
    return now;
}

// The phases the screen showed until the show ended, in order, each once a
// run: 'c' countdown, 'e' ending.
std::string watch_to_end(show& s)
{
    std::string seen;
    double const until = now_s() + hang_s;
    while (!wait_end(s, 0) && now_s() < until) {
        shot const now = screenshot();
        char const phase = countdown(now) ? 'c' : ending(now) ? 'e' : 0;
        if (phase != 0 && (seen.empty() || seen.back() != phase)) {
            seen += phase;
        }
    }
    return seen;
}

// 'R' (running or waiting for a CPU), 'S' (asleep) ... for the process's
// main thread, or 0.
char state_of(pid_t pid)
{
    std::string const stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    size_t const close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : 0;
}

// Samples of the state over s seconds that found it running.
int running_samples(pid_t pid, double s)
{
    int n = 0;
    for (double const until = now_s() + s; now_s() < until;) {
        n += state_of(pid) == 'R';
        pause_s(0.01);
    }
    return n;
}

class ViewerE2e : public ::testing::Test {
protected:
    show s;
    void TearDown() override { finish(s); }
};

// ---- the cases ----

TEST_F(ViewerE2e, PlaysToTheEndAndExitsZero)
{
    double const t0 = now_s();
    s = start(false);
    std::string const seen = watch_to_end(s);
    ASSERT_TRUE(wait_end(s, 0)) << "still running after " << hang_s << " s";
    EXPECT_TRUE(exited_zero(s)) << "status " << s.status << "\n" << read_file(s.err);
    // The countdown, then the ending, and never back.
    EXPECT_EQ(seen, "ce");
    // One second of waiting and sixteen of show clock cannot take less: only
    // a show cut short fails this.
    EXPECT_GE(s.ended - t0, 16.5);
    EXPECT_EQ(read_file(s.out), "");
}

struct quit_case {
    char const* key;
    bool paused;
};

class ViewerE2eQuit : public ViewerE2e, public ::testing::WithParamInterface<quit_case> {};

TEST_P(ViewerE2eQuit, EndsTheShowWithStatusZero)
{
    s = start(false);
    wait_for_countdown(s);
    ASSERT_FALSE(HasFailure());
    if (GetParam().paused) {
        pause_show(s);
        ASSERT_FALSE(HasFailure());
    }
    key(GetParam().key);
    if (GetParam().paused) {
        // Paused, the show cannot end by itself.
        ASSERT_TRUE(wait_end(s, hang_s)) << "still running";
    } else {
        // Quit in the countdown: the ending never comes.
        EXPECT_EQ(watch_to_end(s).find('e'), std::string::npos)
            << "the show went on into its ending";
        ASSERT_TRUE(wait_end(s, 0)) << "still running";
    }
    EXPECT_TRUE(exited_zero(s)) << "status " << s.status;
    EXPECT_EQ(read_file(s.out), "");
}

INSTANTIATE_TEST_SUITE_P(Keys, ViewerE2eQuit,
                         ::testing::Values(quit_case{"Escape", false}, quit_case{"q", false},
                                           quit_case{"Escape", true}, quit_case{"q", true}),
                         [](auto const& info) {
                             return std::string(info.param.key) +
                                    (info.param.paused ? "_paused" : "_running");
                         });

TEST_F(ViewerE2e, KeysWithoutFunctionAreEchoed)
{
    s = start(false);
    wait_for_countdown(s);
    ASSERT_FALSE(HasFailure());
    // freeglut reports Shift as a special key of its own (112), then the
    // shifted letter.
    for (char const* k : {"a", "F1", "shift+q", "shift+f", "Return", "Home"}) {
        key(k);
    }
    key("q");
    ASSERT_TRUE(wait_end(s, hang_s));
    EXPECT_TRUE(exited_zero(s));
    EXPECT_EQ(read_file(s.out),
              "key: a(97)\n"
              "special: 1\n"
              "special: 112\n"
              "key: Q(81)\n"
              "special: 112\n"
              "key: F(70)\n"
              "key: \r(13)\n"
              "special: 106\n");
}

TEST_F(ViewerE2e, PauseFreezesShowsLabelAndResumesWithoutJump)
{
    s = start(false);
    shot const running = wait_for(s, bar_phase, "the loading bar");
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(label_whites(running), 0) << "label before the pause";
    shot const paused = pause_show(s);
    ASSERT_FALSE(HasFailure());
    pause_s(1.0);
    EXPECT_TRUE(screenshot() == paused) << "the screen moved while paused";
    // Back to show time under 100 ms, then ten seconds of pause: had they
    // counted, the show would resume in its ending, or end at once.
    shot const first = to_first_picture(s, paused);
    ASSERT_FALSE(HasFailure());
    pause_s(10.0);
    EXPECT_TRUE(screenshot() == first) << "the screen moved while paused";
    key("space");
    wait_for(s, [](shot const& x) { return bar_phase(x) && label_whites(x) == 0; },
             "the countdown running on, without the label");
    ASSERT_FALSE(HasFailure());
    // And then the rest of the show, to its end.
    EXPECT_EQ(watch_to_end(s), "ce");
    ASSERT_TRUE(wait_end(s, 0)) << "still running";
    EXPECT_TRUE(exited_zero(s));
}

TEST_F(ViewerE2e, SteppingWhilePausedRedrawsAndPastTheEndQuits)
{
    s = start(false);
    wait_for_countdown(s);
    shot const first = to_first_picture(s, pause_show(s));  // "5", under 100 ms
    ASSERT_FALSE(HasFailure());
    key("Right");
    shot const right = redrawn(s, first, "the frame after Right");
    EXPECT_EQ(picture_of(right), 1) << "Right did not go a second on";
    pause_s(0.5);
    EXPECT_TRUE(screenshot() == right) << "moving after Right";
    key("Left");
    EXPECT_TRUE(redrawn(s, right, "the frame after Left") == first)
        << "Left did not come back to the same frame";
    key("Right");
    EXPECT_TRUE(redrawn(s, first, "the frame after Right") == right)
        << "the same show time drew another frame";
    key("Up");
    shot const up = redrawn(s, right, "the frame after Up");
    EXPECT_TRUE(bar_phase(up) && labelled(up)) << "Up did not go back 100 ms to the bar";
    ASSERT_FALSE(HasFailure());
    // From 900..999 ms, fifteen seconds on is the last 100 ms of the fade,
    // still paused; the sixteenth second is past the end.
    for (int i = 0; i < 15; ++i) {
        key("Right");
    }
    settle(s, wait_for(s, all_black, "the end of the fade"));
    ASSERT_FALSE(wait_end(s, 0)) << "the show ended before 16 s of show time";
    key("Right");
    ASSERT_TRUE(wait_end(s, hang_s)) << "sixteen seconds forward did not end the show";
    EXPECT_TRUE(exited_zero(s));
}

TEST_F(ViewerE2e, LeftBelowZeroEndsTheShow)
{
    s = start(false);
    wait_for_countdown(s);
    // Picture "5": a second back from there is below 0, where the show time
    // wraps past the end.  Paused, only a key can end the show.
    to_first_picture(s, pause_show(s));
    ASSERT_FALSE(HasFailure());
    ASSERT_FALSE(wait_end(s, 0)) << "ended before the last Left";
    key("Left");
    ASSERT_TRUE(wait_end(s, hang_s)) << "Left below zero did not end the show";
    EXPECT_TRUE(exited_zero(s));
}

TEST_F(ViewerE2e, PausedShowSleeps)
{
    s = start(false);
    wait_for_countdown(s);
    ASSERT_FALSE(HasFailure());
    // Running, the idle callback draws frames flat out: the main thread is
    // seen running.  Paused there is no idle callback and nothing to draw,
    // so it sleeps in the event loop.
    int const running = running_samples(s.pid, 2.0);
    pause_show(s);
    ASSERT_FALSE(HasFailure());
    int const paused = running_samples(s.pid, 3.0);
    printf("samples running: %d while running, %d while paused\n", running, paused);
    EXPECT_GT(running, 0);
    EXPECT_EQ(paused, 0);
    key("q");
    ASSERT_TRUE(wait_end(s, hang_s));
    EXPECT_TRUE(exited_zero(s));
}

// Screen 1024 x 768: the view shows y 128..896, so (100, 150) is inside.
TEST_F(ViewerE2e, FrameRateTextOnFourThreeAndF)
{
    s = start(true);
    wait_for_countdown(s);
    ASSERT_FALSE(HasFailure());
    pause_s(1.5);  // a full second counted
    // Paused in the bar, which leaves the lower left corner black.
    shot const first = pause_show(s);
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(first.h, 768);
    auto const fps_whites = [](shot const& x) { return plane{x}.whites(98, 146, 150, 162); };
    // "N fps" from (100, 150): glyphs up to 8 units high, 5 or 6 apart.
    EXPECT_GT(fps_whites(first), 15) << "no frame-rate text near (100, 150)";
    EXPECT_EQ(plane{first}.whites(0, 128, 96, 300) + plane{first}.whites(155, 128, 230, 270), 0)
        << "white outside the text";
    if (char const* keep = getenv("VOSKA_E2E_SAVE")) {
        // For reading the figure by eye.
        std::string const cmd = std::string("xwd -root -silent | convert xwd:- -crop 120x30+90+730 -scale 400% ") + keep;
        EXPECT_EQ(system(cmd.c_str()), 0);
    }
    // f posts no redraw; Down and Up redraw the same show time.
    key("f");
    pause_s(0.3);
    EXPECT_TRUE(screenshot() == first) << "f alone changed the screen";
    key("Down");
    key("Up");
    shot const off = settle(s, wait_for(s, [&](shot const& x) { return fps_whites(x) == 0; },
                                        "the frame without the text after f"));
    EXPECT_EQ(fps_whites(off), 0) << "text still on after f";
    EXPECT_TRUE(labelled(off));
    key("f");
    key("Down");
    key("Up");
    shot const on = settle(s, wait_for(s, [&](shot const& x) { return fps_whites(x) > 15; },
                                       "the text back after f"));
    EXPECT_GT(fps_whites(on), 15) << "text not back after f";
    key("Escape");
    ASSERT_TRUE(wait_end(s, hang_s));
    EXPECT_TRUE(exited_zero(s));
}

}  // namespace
