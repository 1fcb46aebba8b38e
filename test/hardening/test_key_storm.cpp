// Thousands of random key events sent with xdotool to the real voska on an
// X server of its own, while the show runs: every key of both tables but
// the two that quit, and others (letters, digits, F-keys, shifted keys).
// The show must neither crash nor hang, must echo exactly the keys without
// a function, in order, and must end by itself with status 0.
//
// The arrows are drawn so that their sum stays within 0 to +2000 ms: the
// show time never goes below the time that has run.  Each batch leaves the
// show paused (a space is added where its own left it running), and where
// the screen then shows that the countdown is over, five Lefts take the
// show time back five seconds: however slow the machine, the show cannot
// run out during the storm.  Once it is over a last space lets it run out.
#include "process.h"
#include "screen.h"

#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

enum effect { echo_key, echo_special, pause_toggle, fps_toggle, step };

struct storm_key {
    std::string name;  // as xdotool names it
    effect what;
    int code;          // character, special key code or show-time step
    bool shifted;      // Shift_L comes first, a special key of its own
};

std::vector<storm_key> key_table()
{
    std::vector<storm_key> keys;
    for (char c = 'a'; c <= 'z'; ++c) {
        if (c == 'q') {
            continue;  // quits
        }
        keys.push_back({std::string(1, c), c == 'f' ? fps_toggle : echo_key, c, false});
        keys.push_back({std::string("shift+") + c, echo_key, c - 'a' + 'A', true});
    }
    keys.push_back({"shift+q", echo_key, 'Q', true});
    for (char c = '0'; c <= '9'; ++c) {
        keys.push_back({std::string(1, c), echo_key, c, false});
    }
    for (int f = 1; f <= 12; ++f) {
        keys.push_back({"F" + std::to_string(f), echo_special, f, false});
    }
    keys.push_back({"shift+F5", echo_special, GLUT_KEY_F5, true});
    keys.push_back({"Home", echo_special, GLUT_KEY_HOME, false});
    keys.push_back({"End", echo_special, GLUT_KEY_END, false});
    keys.push_back({"Prior", echo_special, GLUT_KEY_PAGE_UP, false});
    keys.push_back({"Next", echo_special, GLUT_KEY_PAGE_DOWN, false});
    keys.push_back({"Insert", echo_special, GLUT_KEY_INSERT, false});
    keys.push_back({"Return", echo_key, 13, false});
    keys.push_back({"Tab", echo_key, 9, false});
    keys.push_back({"BackSpace", echo_key, 8, false});
    keys.push_back({"minus", echo_key, '-', false});
    keys.push_back({"period", echo_key, '.', false});
    keys.push_back({"comma", echo_key, ',', false});
    keys.push_back({"slash", echo_key, '/', false});
    keys.push_back({"space", pause_toggle, 0, false});
    keys.push_back({"shift+space", pause_toggle, 0, true});
    keys.push_back({"Left", step, -1000, false});
    keys.push_back({"Right", step, 1000, false});
    keys.push_back({"Up", step, -100, false});
    keys.push_back({"Down", step, 100, false});
    keys.push_back({"shift+Right", step, 1000, true});
    return keys;
}

// What the show writes on stdout for one key.
std::string echo_of(storm_key const& k)
{
    std::string s;
    char buf[64];
    if (k.shifted) {
        snprintf(buf, sizeof buf, "special: %d\n", GLUT_KEY_SHIFT_L);
        s += buf;
    }
    if (k.what == echo_key) {
        snprintf(buf, sizeof buf, "key: %c(%u)\n", static_cast<char>(k.code),
                 static_cast<unsigned int>(k.code));
        s += buf;
    } else if (k.what == echo_special) {
        snprintf(buf, sizeof buf, "special: %d\n", k.code);
        s += buf;
    }
    return s;
}

bool is_strerror_line(std::string const& line)
{
    for (int e = 1; e < 256; ++e) {
        if (line == std::string(strerror(e)) + "\n") {
            return true;
        }
    }
    return false;
}

// The show's window, mapped and as large as the screen.
bool window_covers_screen()
{
    FILE* p = popen("xdotool search --onlyvisible --name voska getwindowgeometry 2>/dev/null",
                    "r");
    if (p == nullptr) {
        return false;
    }
    std::string out;
    char buf[256];
    while (fgets(buf, sizeof buf, p) != nullptr) {
        out += buf;
    }
    pclose(p);
    return out.find("Geometry: 1024x1024") != std::string::npos;
}

// The paused show's screen once it stands still (two shots alike), or the
// last shot after a minute.
shot settled_screen()
{
    shot last = screenshot();
    for (double const until = seconds_now() + 60; seconds_now() < until;) {
        sleep_seconds(0.15);
        shot next = screenshot();
        if (next == last) {
            return next;
        }
        last = std::move(next);
    }
    return last;
}

// The server and the show go away on every path out of the test.
class KeyStorm : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (pid > 0 && !wait_child(pid, 0).ended) {
            kill_child(pid);
        }
        stop_x_server(&x);
        if (!dir.empty() && !HasFailure()) {
            run_command({"rm", "-rf", dir}, 60);
        } else if (!dir.empty()) {
            std::cout << "outputs kept in " << dir << "\n";
        }
    }

    x_server x{-1, ""};
    pid_t pid = -1;
    std::string dir;
};

TEST_F(KeyStorm, ThousandsOfKeysThenTheShowEndsWithStatusZero)
{
    x = start_x_server("1024x1024x24");
    ASSERT_GT(x.pid, 0) << "no X server";
    setenv("DISPLAY", x.display.c_str(), 1);  // for xdotool
    char tmpl[] = "/tmp/voska-storm-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;

    pid = start_child({build_dir() + "/voska"}, build_dir(), x,
                                  dir + "/stdout", dir + "/stderr");
    // Loaded when the twelfth report is out; the window exists before that.
    ASSERT_TRUE(wait_loaded(pid, dir + "/stderr", 60)) << read_file(dir + "/stderr");
    // Keys reach the window once it covers the screen under the pointer,
    // which it does from before the loading; the storm starts once the show
    // plays (the countdown on the screen), so that no step back meets the
    // wait before show time 0.
    double const window_deadline = seconds_now() + 60;
    while (!window_covers_screen() && seconds_now() < window_deadline) {
        sleep_seconds(0.05);
    }
    ASSERT_TRUE(window_covers_screen()) << "the window never covered the screen";
    bool playing = false;
    for (double const until = seconds_now() + 60;
         !(playing = countdown(screenshot())) && seconds_now() < until;) {
        ASSERT_FALSE(wait_child(pid, 0).ended) << "voska ended before the countdown";
        sleep_seconds(0.05);
    }
    ASSERT_TRUE(playing) << "no countdown on the screen";

    std::vector<storm_key> const table = key_table();
    std::mt19937 gen(20261221);
    std::uniform_int_distribution<size_t> pick(0, table.size() - 1);
    int offset = 0;  // sum of the arrows' steps, kept within 0 to 2000
    bool paused = false;
    std::string expected;
    int sent = 0;
    int by_kind[5] = {0, 0, 0, 0, 0};
    int rewinds = 0;
    for (int batch = 0; batch < 48; ++batch) {
        std::vector<std::string> argv = {"xdotool", "key", "--delay", "0"};
        for (int i = 0; i < 100; ++i) {
            storm_key const* k = &table[pick(gen)];
            while (k->what == step && (offset + k->code < 0 || offset + k->code > 2000)) {
                k = &table[pick(gen)];
            }
            if (k->what == step) {
                offset += k->code;
            }
            if (k->what == pause_toggle) {
                paused = !paused;
            }
            argv.push_back(k->name);
            expected += echo_of(*k);
            ++by_kind[k->what];
        }
        if (!paused) {
            argv.push_back("space");
            paused = true;
            ++by_kind[pause_toggle];
        }
        FILE* log = fopen((dir + "/keys").c_str(), "a");
        if (log != nullptr) {
            for (size_t i = 4; i < argv.size(); ++i) {
                fprintf(log, "%s\n", argv[i].c_str());
            }
            fclose(log);
        }
        ASSERT_EQ(run_command(argv, 60), 0) << "xdotool failed";
        sent += static_cast<int>(argv.size()) - 4;
        ASSERT_FALSE(wait_child(pid, 0).ended) << "voska ended during the storm";
        // Past the countdown (at least 9 s of show time, less the 2 s the
        // rest of the batch may step back): five seconds back stays above 0.
        for (int back = 0; back < 3 && !countdown(settled_screen()); ++back) {
            ASSERT_EQ(run_command({"xdotool", "key", "--delay", "0", "Left", "Left", "Left",
                                   "Left", "Left"},
                                  60),
                      0);
            sent += 5;
            by_kind[step] += 5;
            ++rewinds;
        }
    }
    ASSERT_EQ(run_command({"xdotool", "key", "space"}, 60), 0);
    ++sent;
    ++by_kind[pause_toggle];
    std::cout << "storm: " << sent << " keys; echoed "
              << by_kind[echo_key] + by_kind[echo_special] << ", pause "
              << by_kind[pause_toggle] << ", f " << by_kind[fps_toggle] << ", arrows "
              << by_kind[step] << " (" << rewinds << " times five Lefts)\n";

    FILE* fp = fopen((dir + "/expected").c_str(), "wb");
    if (fp != nullptr) {
        fwrite(expected.data(), 1, expected.size(), fp);
        fclose(fp);
    }

    // At most 16 s of show time are left; the wait bounds a hang.
    child_end const e = wait_child(pid, 120);
    if (e.ended) {
        pid = -1;  // reaped
    }
    ASSERT_TRUE(e.ended) << "voska still running 120 s after the storm";
    EXPECT_FALSE(e.signalled) << "signal " << e.status;
    EXPECT_EQ(e.status, 0);
    std::string const out = read_file(dir + "/stdout");
    EXPECT_TRUE(out == expected) << "stdout has " << out.size() << " bytes, "
                                 << expected.size() << " expected";
    std::string const err = read_file(dir + "/stderr");
    size_t const last = err.rfind("texmode: ");
    std::string const after =
        last == std::string::npos ? err : err.substr(err.find('\n', last) + 1);
    EXPECT_TRUE(after.empty() || is_strerror_line(after)) << "stderr ends with:\n" << after;
}

}  // namespace
