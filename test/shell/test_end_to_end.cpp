// The built program run end to end.  Each case runs under an X server of
// its own (see CMakeLists.txt), so the only window on it is the show's.
#include "pictures.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

std::string build_dir()
{
    char const* b = getenv("VOSKA_BUILD");
    return b != nullptr ? b : ".";
}

double now_s()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

std::string read_file(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> lines_of(std::string const& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        out.push_back(line);
    }
    return out;
}

// The line of `xwininfo -root -tree` that names a window with this title,
// or "" if there is none.
std::string window_line(std::string const& title)
{
    FILE* p = popen("xwininfo -root -tree 2>/dev/null", "r");
    if (p == nullptr) {
        return "";
    }
    std::string const key = "\"" + title + "\"";
    std::string found;
    char buf[1024];
    while (fgets(buf, sizeof buf, p) != nullptr) {
        if (found.empty() && strstr(buf, key.c_str()) != nullptr) {
            found = buf;
        }
    }
    pclose(p);
    return found;
}

struct run {
    std::string dir;                // working directory
    std::vector<std::string> argv;  // argv[0] is the program's first word
    std::string program;            // file to execute
    std::string title;              // window title to look for while it runs
    int stop_after_lines = 0;       // > 0: SIGTERM once stderr has that many
    bool quit_when_full_screen = false;  // press q once the window fills the screen

    int status = -1;  // exit status, or -signal
    double seconds = 0;
    std::string err;
    std::string window;  // the window's last line of xwininfo, if seen
    bool full_screen = false;  // seen at the screen's size at some point
};

void start_and_wait(run& r)
{
    static int serial;
    std::string const err_path = ::testing::TempDir() + "voska_e2e_" +
                                 std::to_string(getpid()) + "_" +
                                 std::to_string(serial++);
    double const t0 = now_s();
    pid_t const pid = fork();
    if (pid == 0) {
        if (chdir(r.dir.c_str()) != 0) {
            _exit(126);
        }
        int const fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int const null = open("/dev/null", O_RDWR);
        dup2(fd, 2);
        dup2(null, 1);
        dup2(null, 0);
        std::vector<char*> args;
        for (auto& a : r.argv) {
            args.push_back(a.data());
        }
        args.push_back(nullptr);
        execv(r.program.c_str(), args.data());
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    int ws = 0;
    for (;;) {
        pid_t const w = waitpid(pid, &ws, WNOHANG);
        if (w == pid) {
            break;
        }
        // Only a bound for a hang: the show itself takes 17 s.
        double const t = now_s() - t0;
        if (t > 150) {
            kill(pid, SIGKILL);
            waitpid(pid, &ws, 0);
            ADD_FAILURE() << "still running after 150 s";
            break;
        }
        if (!r.title.empty()) {
            // The window is made at a default size and then goes full screen.
            std::string const line = window_line(r.title);
            if (!line.empty()) {
                r.window = line;
                r.full_screen |= line.find(" 1024x1024+") != std::string::npos;
            }
            if (r.full_screen && r.quit_when_full_screen) {
                // The window has the keyboard: nothing else is on this X server.
                EXPECT_EQ(system("xdotool key q"), 0);
                r.quit_when_full_screen = false;
            }
        }
        if (r.stop_after_lines > 0 &&
            lines_of(read_file(err_path)).size() >=
                static_cast<size_t>(r.stop_after_lines)) {
            kill(pid, SIGTERM);
            r.stop_after_lines = 0;
        }
        usleep(100 * 1000);
    }
    r.seconds = now_s() - t0;
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -WTERMSIG(ws);
    r.err = read_file(err_path);
    unlink(err_path.c_str());
}


// The four report lines that loading picture i writes, worked out from the
// file's own header: its size, rows padded to 4 bytes, and the texture kind
// (numbered pictures and photo: 24-bit RGB 1907 or 8-bit grey 1909; the
// string bitmaps: alpha 1906).
std::vector<std::string> report_for(std::string const& tex_dir, int i)
{
    std::string const file = std::string("tex/") + my_pictures[i].name;
    std::string const bytes = read_file(tex_dir + "/" + my_pictures[i].name);
    auto u32 = [&](size_t at) {
        unsigned int v = 0;
        for (int k = 3; k >= 0; --k) {
            v = v << 8 | static_cast<unsigned char>(bytes.at(at + k));
        }
        return v;
    };
    unsigned int const w = u32(18), h = u32(22);
    unsigned int const bits = static_cast<unsigned char>(bytes.at(28));
    unsigned int const row = (w * (bits / 8) + 3) / 4 * 4;
    char const* mode = my_pictures[i].texmode == GL_ALPHA ? "00001906"
                       : bits == 24                        ? "00001907"
                                                           : "00001909";
    return {"file   : " + file,
            "size   : " + std::to_string(w) + ", " + std::to_string(h),
            "bufsize: " + std::to_string(row * h), std::string("texmode: ") + mode};
}

std::string voska()
{
    return build_dir() + "/voska";
}

bool display_exists(int n)
{
    struct stat st;
    return stat(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), &st) == 0;
}

class end_to_end : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(getenv("DISPLAY"), nullptr);
        struct stat st;
        ASSERT_EQ(stat(voska().c_str(), &st), 0) << voska();
        ASSERT_EQ(stat((build_dir() + "/tex/string2.bmp").c_str(), &st), 0)
            << "no pictures in " << build_dir() << "/tex";
    }
};

TEST_F(end_to_end, ends_by_itself_with_status_0_after_the_wait_and_the_show)
{
    run r;
    r.dir = build_dir();
    r.program = voska();
    r.argv = {voska()};
    r.title = voska();
    start_and_wait(r);
    EXPECT_EQ(r.status, 0) << r.err;
    // 1 s of waiting and 16 s of show clock cannot take less: only a show
    // cut short fails this, never a slow machine.
    EXPECT_GE(r.seconds, 16.5);
    // The 48 load reports, then at most the errno report: whatever runtime
    // call last failed during the run (the event loop's reads may leave
    // EAGAIN), since nothing clears errno.
    EXPECT_LE(lines_of(r.err).size(), 49u) << r.err;
    // The title is the program's first word, on a full-screen window.
    EXPECT_NE(r.window, "") << "no window named " << r.title;
    EXPECT_TRUE(r.full_screen) << r.window;
}

TEST_F(end_to_end, command_line_arguments_change_nothing)
{
    // A display that does not exist: were it used, the program would fail.
    int bad = 99;
    while (display_exists(bad)) {
        ++bad;
    }
    run r;
    r.dir = build_dir();
    r.program = voska();
    r.argv = {"voska-with-arguments", "-display", ":" + std::to_string(bad),
              "-geometry", "10x10+5+5"};
    r.title = "voska-with-arguments";
    // The arguments matter at start only: once the window is up, q ends it
    // (that the show plays to its end is the case above).
    r.quit_when_full_screen = true;
    start_and_wait(r);
    EXPECT_EQ(r.status, 0) << r.err;
    // On $DISPLAY, titled with the first word, and not 10 x 10.
    EXPECT_NE(r.window, "") << "no window named " << r.title;
    EXPECT_TRUE(r.full_screen) << r.window;
}

TEST_F(end_to_end, reports_every_picture_in_load_order)
{
    run r;
    r.dir = build_dir();
    r.program = voska();
    r.argv = {voska()};
    r.stop_after_lines = 48;
    start_and_wait(r);
    std::vector<std::string> want;
    for (int i = 0; i < my_picture_count; ++i) {
        for (auto const& l : report_for(build_dir() + "/tex", i)) {
            want.push_back(l);
        }
    }
    std::vector<std::string> got = lines_of(r.err);
    ASSERT_GE(got.size(), 48u) << r.err;
    got.resize(48);
    EXPECT_EQ(got, want);
}

// tex/ with every picture but 3.bmp, as links to the generated ones.
std::string tex_without_3()
{
    std::string dir = ::testing::TempDir() + "voska_no3_XXXXXX";
    if (mkdtemp(dir.data()) == nullptr) {
        return "";
    }
    mkdir((dir + "/tex").c_str(), 0755);
    for (my_picture const& p : my_pictures) {
        if (strcmp(p.name, "3.bmp") != 0) {
            std::string const name = std::string("/tex/") + p.name;
            if (symlink((build_dir() + name).c_str(), (dir + name).c_str()) != 0) {
                return "";
            }
        }
    }
    return dir;
}

void remove_tree(std::string const& dir)
{
    for (my_picture const& p : my_pictures) {
        unlink((dir + "/tex/" + p.name).c_str());
    }
    rmdir((dir + "/tex").c_str());
    unlink((dir + "/trace").c_str());
    rmdir(dir.c_str());
}

TEST_F(end_to_end, missing_picture_ends_with_status_1_before_any_later_file)
{
    std::string const dir = tex_without_3();
    ASSERT_NE(dir, "");
    run r;
    r.dir = dir;
    r.program = "/usr/bin/strace";
    // LeakSanitizer cannot work under ptrace; in a sanitizer build it would
    // say so on stderr.
    char const* asan = getenv("ASAN_OPTIONS");
    r.argv = {"strace", "-f", "-e", "trace=openat,open", "-o", dir + "/trace", "-E",
              std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") +
                  ":detect_leaks=0",
              voska()};
    start_and_wait(r);
    std::string const trace = read_file(dir + "/trace");

    EXPECT_EQ(r.status, 1) << r.err;
    std::vector<std::string> want = report_for(build_dir() + "/tex", 0);
    for (auto const& l : report_for(build_dir() + "/tex", 1)) {
        want.push_back(l);
    }
    want.push_back("tex/3.bmp:can't open file.");
    want.push_back("No such file or directory");
    EXPECT_EQ(lines_of(r.err), want);

    // The files of tex/ that were opened, in order.
    std::vector<std::string> opened;
    for (auto const& l : lines_of(trace)) {
        size_t const at = l.find("\"tex/");
        if (at != std::string::npos) {
            opened.push_back(l.substr(at + 1, l.find('"', at + 1) - at - 1));
        }
    }
    EXPECT_EQ(opened, (std::vector<std::string>{"tex/5.bmp", "tex/4.bmp", "tex/3.bmp"}))
        << trace;
    remove_tree(dir);
}

}  // namespace
