// The viewer's keys: every row of the two key tables with its effect on the
// show state, on standard output and on redraws; quitting; pause and resume
// with the toolkit's own event loop running.
#include "viewer_scene.h"

#include "fake_clock.h"
#include "show.h"

#include <GL/freeglut.h>

#include <cerrno>
#include <cstdio>
#include <ostream>
#include <string>

#include <unistd.h>

namespace {

}  // namespace

// Redraws posted, counted on their way to the toolkit (linked with
// --wrap=glutPostRedisplay).  Whether the toolkit then draws depends on the
// window being visible, which other windows on the test server can spoil.
int posted;

extern "C" void __real_glutPostRedisplay();
extern "C" void __wrap_glutPostRedisplay()
{
    ++posted;
    __real_glutPostRedisplay();
}

namespace {

// Redraws to wait for before the report: on a loaded machine the timer may
// come due before the loop has called idle even once.
int report_after_posts;

void report(int)
{
    if (posted < report_after_posts) {
        glutTimerFunc(10, report, 0);  // the test's timeout bounds a hang
        return;
    }
    fprintf(stderr, "lapsetime %u prevtime %u posted %d\n", m_lapsetime,
            m_prevtime, posted);
    fflush(stderr);
    _exit(0);
}

// The toolkit's own loop for ms of real time (with an idle callback it calls
// it over and over; without one it sleeps until the timer), and at least
// until `posts` redraws have been asked for; then the state on stderr and
// the end of the process.  freeglut tears itself down when its loop
// returns, so this runs in a death test's child.
[[noreturn]] void run_loop(unsigned int ms, int posts = 0)
{
    report_after_posts = posts;
    glutTimerFunc(ms, report, 0);
    glutMainLoop();
    abort();
}

class ViewerKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        viewer_scene();
        glutIdleFunc(nullptr);
        posted = 0;
        m_pause = false;
        m_show_fps = false;
        show_time_set(5000);
        fake_clock_now = 70000;
        m_prevtime = 69990;
    }
    void TearDown() override
    {
        glutIdleFunc(nullptr);
    }
};

unsigned int const wrap = 0;  // 0u - x is 2^32 - x

struct key_case {
    char const* name;
    bool special;          // special (else keyboard)
    int code;
    unsigned int t_before;
    unsigned int t_after;
    bool fps_after;        // m_show_fps starts false
    std::string out;       // standard output
    bool redraw;
};

void PrintTo(key_case const& c, std::ostream* os)
{
    *os << c.name;
}

key_case const keys[] = {
    {"f_toggles_without_redraw", false, 'f', 5000, 5000, true, "", false},
    {"upper_F_is_echoed", false, 'F', 5000, 5000, false, "key: F(70)\n", false},
    {"upper_Q_is_echoed", false, 'Q', 5000, 5000, false, "key: Q(81)\n", false},
    {"a_is_echoed", false, 'a', 5000, 5000, false, "key: a(97)\n", false},
    {"enter_written_raw", false, 13, 5000, 5000, false, "key: \r(13)\n", false},
    {"tab_written_raw", false, 9, 5000, 5000, false, "key: \t(9)\n", false},
    {"nul_written_raw", false, 0, 5000, 5000, false, std::string("key: \0(0)\n", 10), false},
    {"code_128_unsigned", false, 128, 5000, 5000, false, "key: \x80(128)\n", false},
    {"code_200_unsigned", false, 200, 5000, 5000, false, "key: \xc8(200)\n", false},
    {"code_255_unsigned", false, 255, 5000, 5000, false, "key: \xff(255)\n", false},
    {"left_back_1000", true, GLUT_KEY_LEFT, 5000, 4000, false, "", true},
    {"up_back_100", true, GLUT_KEY_UP, 5000, 4900, false, "", true},
    {"right_forward_1000", true, GLUT_KEY_RIGHT, 5000, 6000, false, "", true},
    {"down_forward_100", true, GLUT_KEY_DOWN, 5000, 5100, false, "", true},
    {"left_below_zero_wraps", true, GLUT_KEY_LEFT, 500, wrap - 500, false, "", true},
    {"up_below_zero_wraps", true, GLUT_KEY_UP, 50, wrap - 50, false, "", true},
    {"left_from_zero_wraps", true, GLUT_KEY_LEFT, 0, wrap - 1000, false, "", true},
    {"right_past_top_wraps", true, GLUT_KEY_RIGHT, wrap - 300, 700, false, "", true},
    {"right_past_the_end", true, GLUT_KEY_RIGHT, 15500, 16500, false, "", true},
    {"f1_echoed", true, GLUT_KEY_F1, 5000, 5000, false, "special: 1\n", false},
    {"f12_echoed", true, GLUT_KEY_F12, 5000, 5000, false, "special: 12\n", false},
    {"home_echoed", true, GLUT_KEY_HOME, 5000, 5000, false, "special: 106\n", false},
    {"shift_echoed", true, GLUT_KEY_SHIFT_L, 5000, 5000, false, "special: 112\n", false},
    {"ctrl_echoed", true, GLUT_KEY_CTRL_L, 5000, 5000, false, "special: 114\n", false},
    {"code_99_below_arrows", true, 99, 5000, 5000, false, "special: 99\n", false},
    {"code_104_above_arrows", true, 104, 5000, 5000, false, "special: 104\n", false},
    {"negative_code", true, -1, 5000, 5000, false, "special: -1\n", false},
};

class ViewerKeyTable : public ViewerKeys, public ::testing::WithParamInterface<key_case> {};

TEST_P(ViewerKeyTable, EffectOutputAndRedraw)
{
    key_case const& c = GetParam();
    show_time_set(c.t_before);
    ::testing::internal::CaptureStdout();
    if (c.special) {
        special(c.code, 300, 400);
    } else {
        keyboard(static_cast<unsigned char>(c.code), 300, 400);
    }
    fflush(stdout);
    std::string const out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(m_lapsetime, c.t_after);
    EXPECT_EQ(m_show_fps, c.fps_after);
    EXPECT_FALSE(m_pause);
    EXPECT_EQ(m_prevtime, 69990u);  // only a resume takes a reading
    EXPECT_EQ(posted, c.redraw ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, ViewerKeyTable, ::testing::ValuesIn(keys),
                         [](auto const& info) { return std::string(info.param.name); });

TEST_F(ViewerKeys, FTwiceRestores)
{
    keyboard('f', 0, 0);
    keyboard('f', 0, 0);
    EXPECT_FALSE(m_show_fps);
}

TEST_F(ViewerKeys, HeldRightStepsOncePerEvent)
{
    for (int i = 0; i < 3; ++i) {
        special(GLUT_KEY_RIGHT, 0, 0);
    }
    EXPECT_EQ(m_lapsetime, 8000u);
}

// ---- quitting ----

struct quit_case {
    char const* name;
    unsigned char key;
    int error;      // errno before the key
    char const* err;  // standard error must match
};

void PrintTo(quit_case const& c, std::ostream* os)
{
    *os << c.name;
}

quit_case const quits[] = {
    {"escape", 27, 0, "^$"},
    {"q", 'q', 0, "^$"},
    {"escape_reports_errno", 27, ENOENT, "^No such file or directory\n$"},
};

class ViewerQuit : public ViewerKeys, public ::testing::WithParamInterface<quit_case> {};

TEST_P(ViewerQuit, EndsWithStatusZero)
{
    quit_case const& c = GetParam();
    EXPECT_EXIT(
        {
            errno = c.error;
            keyboard(c.key, 0, 0);
        },
        ::testing::ExitedWithCode(0), c.err);
}

INSTANTIATE_TEST_SUITE_P(ViewerKeys, ViewerQuit, ::testing::ValuesIn(quits),
                         [](auto const& info) { return std::string(info.param.name); });

struct step_out_case {
    char const* name;
    int key;
    unsigned int t;
};

void PrintTo(step_out_case const& c, std::ostream* os)
{
    *os << c.name;
}

step_out_case const step_outs[] = {
    {"left_at_500", GLUT_KEY_LEFT, 500},
    {"up_at_50", GLUT_KEY_UP, 50},
    {"right_at_15000", GLUT_KEY_RIGHT, 15000},
    {"down_at_15900", GLUT_KEY_DOWN, 15900},
};

class ViewerStepOut : public ViewerKeys, public ::testing::WithParamInterface<step_out_case> {};

// The step itself does not end the show; the next frame does, paused or not.
TEST_P(ViewerStepOut, NextFrameEndsTheShow)
{
    step_out_case const& c = GetParam();
    show_time_set(c.t);
    keyboard(' ', 0, 0);
    special(c.key, 0, 0);
    EXPECT_TRUE(m_pause);
    EXPECT_EXIT(render_frame(), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(ViewerKeys, ViewerStepOut, ::testing::ValuesIn(step_outs),
                         [](auto const& info) { return std::string(info.param.name); });

// ---- pause and resume, with the toolkit's loop ----

TEST_F(ViewerKeys, RunningLoopAdvancesShowTime)
{
    // The baseline the pause test stands on: with idle installed, the
    // loop brings the show time up to the clock and asks for frames.
    glutIdleFunc(idle);
    fake_clock_now = 70100;
    EXPECT_EXIT(run_loop(50, 1), ::testing::ExitedWithCode(0),
                "^lapsetime 5110 prevtime 70100 posted [1-9][0-9]*\n$");
}

TEST_F(ViewerKeys, PauseRemovesIdleAndAsksForOneFrame)
{
    glutIdleFunc(idle);
    keyboard(' ', 0, 0);
    EXPECT_TRUE(m_pause);
    fake_clock_now = 75000;  // the clock runs on while paused
    // The loop sleeps: the show time stands and the only redraw asked for
    // is the one with the label.
    EXPECT_EXIT(run_loop(100), ::testing::ExitedWithCode(0),
                "^lapsetime 5000 prevtime 69990 posted 1\n$");
}

TEST_F(ViewerKeys, ResumeTakesFreshClockWithoutRedraw)
{
    glutIdleFunc(idle);
    keyboard(' ', 0, 0);
    posted = 0;
    fake_clock_now = 90000;  // twenty seconds of pause
    keyboard(' ', 0, 0);
    EXPECT_FALSE(m_pause);
    EXPECT_EQ(m_prevtime, 90000u);
    EXPECT_EQ(m_lapsetime, 5000u);
    EXPECT_EQ(posted, 0);  // the first idle call asks for the next frame
    fake_clock_now = 90040;
    // No jump: the pause never counts.
    EXPECT_EXIT(run_loop(50, 1), ::testing::ExitedWithCode(0),
                "^lapsetime 5040 prevtime 90040 posted [1-9][0-9]*\n$");
}

TEST_F(ViewerKeys, SteppingWhilePausedRedrawsAndStaysPaused)
{
    glutIdleFunc(idle);
    keyboard(' ', 0, 0);
    posted = 0;
    special(GLUT_KEY_RIGHT, 0, 0);
    special(GLUT_KEY_UP, 0, 0);
    EXPECT_EQ(posted, 2);  // one per step
    EXPECT_EQ(m_lapsetime, 5900u);
    EXPECT_TRUE(m_pause);
    fake_clock_now = 80000;
    // Still paused: the loop neither moves the show time nor asks for more.
    EXPECT_EXIT(run_loop(50), ::testing::ExitedWithCode(0),
                "^lapsetime 5900 prevtime 69990 posted 2\n$");
}

TEST_F(ViewerKeys, FWhilePausedWaitsForTheNextRedraw)
{
    keyboard(' ', 0, 0);
    posted = 0;
    keyboard('f', 0, 0);
    EXPECT_TRUE(m_show_fps);
    EXPECT_EQ(posted, 0);
}

}  // namespace
