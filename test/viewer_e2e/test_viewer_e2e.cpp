// The built voska used as a viewer uses it: keys typed through the X server
// (xdotool, XTEST), the screen read back by screenshots (xwd), the exit
// status, standard output and the process's state taken from the outside.
// Each case is judged by what the show draws and does, never by how soon:
// waits only bound a hang (drive.h).  Each case runs under an X server of
// its own (see CMakeLists.txt), so the show's window is the only one and
// nothing covers it.
#include "drive.h"
#include "process.h"
#include "screen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

std::string read_file(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// ---- the program ----

struct viewer_show : show {
    std::string tmp;       // directory of the two files below
    std::string out, err;  // files for standard output and error
};

viewer_show start(bool fps)
{
    char const* b = getenv("VOSKA_BUILD");
    std::string const dir = b != nullptr ? b : ".";
    char tmpl[] = "/tmp/voska-viewer-XXXXXX";
    std::string const tmp = mkdtemp(tmpl);
    viewer_show s;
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

void finish(viewer_show& s)
{
    kill_show(s);
    if (!s.tmp.empty()) {
        unlink(s.out.c_str());
        unlink(s.err.c_str());
        rmdir(s.tmp.c_str());
    }
}

shot wait_for_countdown(show& s)
{
    return wait_for(s, [](shot const& x) { return countdown(x); }, "the countdown");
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
    viewer_show s;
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

// The tests' X servers do not repeat keys: a key that xdotool presses and
// releases is one key event even when a loaded machine holds it down longer
// than the repeat delay (660 ms), which would otherwise repeat it: a pause
// resumed, a step taken twice.  Held here for a second, under the server the
// test runs in (scripts/with-xvfb) and under one of start_x_server's.
class ViewerE2eHeld : public ViewerE2e, public ::testing::WithParamInterface<bool> {
protected:
    x_server own{-1, ""};
    std::string const display = getenv("DISPLAY") != nullptr ? getenv("DISPLAY") : "";
    void TearDown() override
    {
        finish(s);
        stop_x_server(&own);
        setenv("DISPLAY", display.c_str(), 1);
    }
};

TEST_P(ViewerE2eHeld, AKeyHeldLongIsOneKeyEvent)
{
    if (GetParam()) {
        own = start_x_server("1024x1024x24");
        ASSERT_GT(own.pid, 0) << "no Xvfb";
        setenv("DISPLAY", own.display.c_str(), 1);  // for the show and xdotool
    }
    s = start(false);
    wait_for_countdown(s);
    ASSERT_FALSE(HasFailure());
    pause_show(s);  // so that the show outlasts the key
    ASSERT_FALSE(HasFailure());
    key_held("a", 1.0);
    key("q");
    ASSERT_TRUE(wait_end(s, hang_s)) << "still running";
    EXPECT_TRUE(exited_zero(s)) << "status " << s.status;
    EXPECT_EQ(read_file(s.out), "key: a(97)\n");
}

INSTANTIATE_TEST_SUITE_P(Key, ViewerE2eHeld, ::testing::Values(false, true),
                         [](auto const& info) {
                             return std::string(info.param ? "start_x_server" : "with_xvfb");
                         });

TEST_F(ViewerE2e, PauseFreezesShowsLabelAndResumesWithoutJump)
{
    s = start(false);
    shot const running = wait_for(s, bar_phase, "the loading bar");
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(label_whites(running), 0) << "label before the pause";
    shot const paused = pause_show(s);
    ASSERT_FALSE(HasFailure());
    pause_s(1.0);
    expect_unchanged(paused, "the screen moved while paused");
    // Back to show time under 100 ms, then ten seconds of pause: had they
    // counted, the show would resume in its ending, or end at once.
    shot const first = to_first_picture(s, paused);
    ASSERT_FALSE(HasFailure());
    pause_s(10.0);
    expect_unchanged(first, "the screen moved while paused");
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
    expect_unchanged(right, "moving after Right");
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
        std::string const cmd = std::string("xwd -root -silent | LC_ALL=C convert xwd:- -crop 120x30+90+730 -scale 400% ") + keep;
        EXPECT_EQ(system(cmd.c_str()), 0);
    }
    // f posts no redraw; Down and Up redraw the same show time.
    key("f");
    pause_s(0.3);
    expect_unchanged(first, "f alone changed the screen");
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
