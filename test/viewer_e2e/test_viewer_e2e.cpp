// The built voska used as a viewer uses it: keys typed through the X server
// (xdotool, XTEST), the screen read back by screenshots (xwd), the exit
// status, standard output and the CPU time taken from the outside.  Each
// case runs under an X server of its own (see CMakeLists.txt), so the
// show's window is the only one and nothing covers it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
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

// ---- the screen ----

struct shot {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    bool operator==(shot const& o) const { return w == o.w && h == o.h && rgb == o.rgb; }
};

shot screenshot()
{
    shot s;
    FILE* p = popen("xwd -root -silent | convert xwd:- -depth 8 ppm:-", "r");
    if (p == nullptr) {
        return s;
    }
    // P6, width, height, maxval, with '#' comments (convert names its
    // source), then one whitespace byte before the pixels.
    int fields[3] = {0, 0, 0};
    int n = 0;
    bool ok = fgetc(p) == 'P' && fgetc(p) == '6';
    while (ok && n < 3) {
        int c = fgetc(p);
        if (c == '#') {
            while (c != '\n' && c != EOF) {
                c = fgetc(p);
            }
        } else if (c >= '0' && c <= '9') {
            ungetc(c, p);
            ok = fscanf(p, "%d", &fields[n++]) == 1;
        } else if (c == EOF) {
            ok = false;
        }
    }
    s.w = fields[0];
    s.h = fields[1];
    if (ok && fields[2] == 255 && fgetc(p) != EOF) {
        s.rgb.resize(static_cast<size_t>(s.w) * s.h * 3);
        if (fread(s.rgb.data(), 1, s.rgb.size(), p) != s.rgb.size()) {
            s.rgb.clear();
        }
    }
    pclose(p);
    return s;
}

// The full-screen window stands at (1, 1) of the screen with the screen's
// size (there is no window manager).  Show-plane unit (x, y) on a window
// 1024 wide is one pixel: y counts up from the view's bottom at
// 512 - h / 2.
struct plane {
    shot const& s;
    int at(int x, int y, int c) const
    {
        int const row = s.h - (y - (512 - s.h / 2));  // 1 + (h - 1 - py)
        int const col = x + 1;
        if (col < 0 || row < 0 || col >= s.w || row >= s.h) {
            return -1;
        }
        return s.rgb[(static_cast<size_t>(row) * s.w + col) * 3 + c];
    }
    bool white(int x, int y) const
    {
        return at(x, y, 0) >= 200 && at(x, y, 1) >= 200 && at(x, y, 2) >= 200;
    }
    // White-ish pixels of the plane rect [x0, x1) x [y0, y1).
    int whites(int x0, int y0, int x1, int y1) const
    {
        int n = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                n += white(x, y);
            }
        }
        return n;
    }
};

// The pause label: 9 characters from x = 467 on the line y = 512, shaken
// by up to 2 units; glyphs stand about 8 units above the line and the
// hyphens and letters reach x = 520 or so.
int label_whites(shot const& s)
{
    return plane{s}.whites(463, 508, 540, 524);
}

// The loading bar's white frame, 236..788 x 276..492, shaken.
int bar_whites(shot const& s)
{
    return plane{s}.whites(230, 270, 795, 498);
}

// The screen once it has stopped changing (a paused show, after a key's
// redraw has reached it): two shots in a row alike, within 5 s.
shot settled()
{
    shot last = screenshot();
    for (int i = 0; i < 25; ++i) {
        usleep(150000);
        shot next = screenshot();
        if (next == last) {
            return next;
        }
        last = std::move(next);
    }
    ADD_FAILURE() << "the screen never settled";
    return last;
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
        wait_end(s, 5);
    }
    if (!s.tmp.empty()) {
        unlink(s.out.c_str());
        unlink(s.err.c_str());
        rmdir(s.tmp.c_str());
    }
}

// Waits until the countdown is on the screen: the bar's frame is there.
// Returns now_s() at that moment, or 0.
double wait_for_countdown(show& s)
{
    double const until = now_s() + 30;
    while (now_s() < until) {
        if (bar_whites(screenshot()) > 2000) {
            return now_s();
        }
        if (wait_end(s, 0)) {
            return 0;
        }
        usleep(20000);
    }
    return 0;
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

// utime + stime in clock ticks.
long cpu_ticks(pid_t pid)
{
    std::string const stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    size_t const close = stat.rfind(')');
    if (close == std::string::npos) {
        return -1;
    }
    std::istringstream in(stat.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    // Fields after the name start at 3 (state); utime is 14, stime 15.
    for (int i = 3; i <= 15 && in >> field; ++i) {
        if (i == 14) {
            utime = std::stol(field);
        } else if (i == 15) {
            stime = std::stol(field);
        }
    }
    return utime + stime;
}

// Share of one core used over s seconds.
double cpu_share(pid_t pid, double s)
{
    long const t0 = cpu_ticks(pid);
    double const w0 = now_s();
    pause_s(s);
    long const t1 = cpu_ticks(pid);
    double const w1 = now_s();
    return (t1 - t0) / static_cast<double>(sysconf(_SC_CLK_TCK)) / (w1 - w0);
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
    double const shown = wait_for_countdown(s);
    ASSERT_GT(shown, 0) << read_file(s.err);
    ASSERT_TRUE(wait_end(s, 40));
    EXPECT_TRUE(exited_zero(s)) << "status " << s.status;
    // 16 s of show from the first frame to the end; the countdown is seen
    // up to a second late on a loaded machine.
    double const played = s.ended - shown;
    printf("start to end %.2f s, countdown seen to end %.2f s\n", s.ended - t0, played);
    EXPECT_GT(played, 14.5);
    EXPECT_LT(played, 17.0);
    EXPECT_EQ(read_file(s.out), "");
}

class ViewerE2eQuit : public ViewerE2e, public ::testing::WithParamInterface<char const*> {};

TEST_P(ViewerE2eQuit, EndsAtOnceWithStatusZero)
{
    s = start(false);
    ASSERT_GT(wait_for_countdown(s), 0);
    double const t = now_s();
    key(GetParam());
    ASSERT_TRUE(wait_end(s, 5));
    EXPECT_TRUE(exited_zero(s)) << "status " << s.status;
    EXPECT_LT(s.ended - t, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Keys, ViewerE2eQuit, ::testing::Values("Escape", "q"),
                         [](auto const& info) { return std::string(info.param); });

TEST_F(ViewerE2e, KeysWithoutFunctionAreEchoed)
{
    s = start(false);
    ASSERT_GT(wait_for_countdown(s), 0);
    // freeglut reports Shift as a special key of its own (112), then the
    // shifted letter.
    for (char const* k : {"a", "F1", "shift+q", "shift+f", "Return", "Home"}) {
        key(k);
    }
    key("q");
    ASSERT_TRUE(wait_end(s, 5));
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
    double const shown = wait_for_countdown(s);
    ASSERT_GT(shown, 0);
    shot const running = screenshot();
    key("space");
    double const paused_at = now_s();
    shot const a = settled();
    pause_s(1.0);
    shot const b = screenshot();
    EXPECT_TRUE(a == b) << "the screen moved while paused";
    EXPECT_GT(label_whites(a), 40) << "no pause label";
    if (bar_whites(running) > 2000) {  // not a numbered picture
        EXPECT_EQ(label_whites(running), 0) << "label before the pause";
    }
    pause_s(2.0);
    key("space");
    double const resumed_at = now_s();
    // On a loaded machine the first frame after the resume may take a while
    // to reach the screen: wait for it, up to 5 s.
    shot c = screenshot();
    for (int i = 0; i < 50 && (c == b || label_whites(c) != 0); ++i) {
        pause_s(0.1);
        c = screenshot();
    }
    EXPECT_FALSE(c == b) << "the show did not run on";
    EXPECT_EQ(label_whites(c), 0) << "label after resuming";
    ASSERT_TRUE(wait_end(s, 30));
    EXPECT_TRUE(exited_zero(s));
    // The pause never counts: 16 s of show plus the pause itself.  Had the
    // paused time entered the show time, about 12.5 s would be left.
    double const pause = resumed_at - paused_at;
    double const played = s.ended - shown - pause;
    printf("paused %.2f s; show time played %.2f s\n", pause, played);
    EXPECT_GT(played, 14.5);
    EXPECT_LT(played, 17.0);
}

// A numbered picture on the screen: in the bar phase the plane above the
// label is black.
bool numbered_picture(shot const& s)
{
    int lit = 0;
    for (int y = 600; y < 1000; y += 8) {
        for (int x = 20; x < 1000; x += 8) {
            lit += plane{s}.at(x, y, 0) + plane{s}.at(x, y, 1) + plane{s}.at(x, y, 2) > 0;
        }
    }
    return lit > 100;
}

TEST_F(ViewerE2e, SteppingWhilePausedRedrawsAndPastTheEndQuits)
{
    s = start(false);
    ASSERT_GT(wait_for_countdown(s), 0);
    key("space");
    shot prev = settled();
    EXPECT_GT(label_whites(prev), 40);
    // Down until a numbered picture shows (at most ten steps of 100 ms).
    // Each step moves the bar's fill, or changes the scene.
    for (int downs = 0; downs < 10 && !numbered_picture(prev); ++downs) {
        key("Down");
        shot const next = settled();
        EXPECT_FALSE(next == prev) << "Down did not redraw";
        EXPECT_GT(label_whites(next), 40) << "not paused after Down";
        prev = next;
    }
    ASSERT_TRUE(numbered_picture(prev));
    // A second on: the next picture (the shake alone can stay below a pixel,
    // so the step is judged where the picture itself changes).
    key("Right");
    shot const right = settled();
    EXPECT_FALSE(right == prev) << "Right did not redraw";
    EXPECT_GT(label_whites(right), 40) << "not paused after Right";
    pause_s(0.5);
    EXPECT_TRUE(screenshot() == right) << "moving after Right";
    key("Left");
    EXPECT_TRUE(settled() == prev) << "Left did not come back to the same frame";
    key("Up");
    shot const up = settled();
    EXPECT_FALSE(up == prev) << "Up did not redraw";
    EXPECT_FALSE(numbered_picture(up)) << "Up did not go back 100 ms";
    for (int i = 0; i < 16 && !wait_end(s, 0); ++i) {
        key("Right");
        pause_s(0.05);
    }
    ASSERT_TRUE(wait_end(s, 3)) << "sixteen seconds forward did not end the show";
    EXPECT_TRUE(exited_zero(s));
}

TEST_F(ViewerE2e, LeftBelowZeroEndsTheShow)
{
    s = start(false);
    ASSERT_GT(wait_for_countdown(s), 0);
    key("space");
    pause_s(0.3);
    // Paused within the first seconds: a few steps back take the show time
    // below 0, where it wraps past the end.  Paused, only a key can end it.
    int lefts = 0;
    while (lefts < 10 && !wait_end(s, 0.3)) {
        key("Left");
        ++lefts;
    }
    ASSERT_TRUE(wait_end(s, 3));
    EXPECT_TRUE(exited_zero(s));
    printf("%d Left keys ended the show\n", lefts);
    EXPECT_GE(lefts, 1);
    EXPECT_LE(lefts, 4);
}

TEST_F(ViewerE2e, PausedShowUsesAlmostNoCpu)
{
    s = start(false);
    ASSERT_GT(wait_for_countdown(s), 0);
    double const running = cpu_share(s.pid, 2.0);
    key("space");
    pause_s(0.5);
    double const paused = cpu_share(s.pid, 3.0);
    printf("CPU of one core: running %.1f %%, paused %.1f %%\n", running * 100,
           paused * 100);
    EXPECT_LT(paused, 0.10);
    // The contrast that makes the bound mean something: running, the idle
    // callback draws frames flat out.
    EXPECT_GT(running, 0.5);
    key("q");
    ASSERT_TRUE(wait_end(s, 5));
    EXPECT_TRUE(exited_zero(s));
}

// Screen 1024 x 768: the view shows y 128..896, so (100, 150) is inside.
TEST_F(ViewerE2e, FrameRateTextOnFourThreeAndF)
{
    s = start(true);
    ASSERT_GT(wait_for_countdown(s), 0);
    pause_s(1.5);  // a full second counted
    key("space");
    shot first = settled();
    ASSERT_EQ(first.h, 768);
    // A numbered picture covers the plane for 100 ms of each second; step
    // to the bar, which leaves the lower left corner black.
    if (plane{first}.at(60, 600, 0) != 0) {
        key("Down");
        first = settled();
    }
    // "N fps" from (100, 150): glyphs up to 8 units high, 5 or 6 apart.
    int const on = plane{first}.whites(98, 146, 150, 162);
    EXPECT_GT(on, 15) << "no frame-rate text near (100, 150)";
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
    shot const off = settled();
    EXPECT_EQ(plane{off}.whites(98, 146, 150, 162), 0) << "text still on after f";
    EXPECT_GT(label_whites(off), 40);
    key("f");
    key("Down");
    key("Up");
    EXPECT_GT(plane{settled()}.whites(98, 146, 150, 162), 15) << "text not back after f";
    key("Escape");
    ASSERT_TRUE(wait_end(s, 5));
    EXPECT_TRUE(exited_zero(s));
}

}  // namespace
