// Child processes for the tests and benchmarks that run programs whole: a
// private X server, the real voska with its output in files, waits with a
// deadline.
#ifndef VOSKA_TEST_PROCESS_H
#define VOSKA_TEST_PROCESS_H

#include <sys/types.h>

#include <string>
#include <vector>

// An Xvfb of its own (as scripts/with-xvfb starts it): nothing else draws
// on it or takes its keyboard, and a key held down does not repeat, so a
// key that a test presses is one key event however late its release comes.
struct x_server {
    pid_t pid;
    std::string display;  // ":N"
};
x_server start_x_server(char const* screen);  // e.g. "1024x1024x24"
void stop_x_server(x_server* x);

// Starts argv in cwd with DISPLAY set to x and Mesa's software GL; stdout and
// stderr go to the given files.  Other variables come from this process,
// except those that `env` sets ("NAME=value" each).
pid_t start_child(std::vector<std::string> const& argv, std::string const& cwd,
                  x_server const& x, std::string const& out_path,
                  std::string const& err_path,
                  std::vector<std::string> const& env = {});

struct child_end {
    bool ended;       // false: still running at the deadline
    bool signalled;
    int status;       // exit status, or the signal number
};
child_end wait_child(pid_t pid, double seconds);
void kill_child(pid_t pid);  // SIGKILL and reap

// The null-terminated array that exec and posix_spawn take; it points into
// `strings`, which must outlive it.
std::vector<char*> c_strings(std::vector<std::string>& strings);

// Runs argv to its end (up to `seconds`, then killed); status or -1.
int run_command(std::vector<std::string> const& argv, double seconds);

std::string read_file(std::string const& path);
// The names in a folder, sorted, folders too; none for a folder that
// cannot be read.
std::vector<std::string> names_in(std::string const& folder);
int count_of(std::string const& text, std::string const& what);

// Waits until voska has reported all twelve pictures on the stderr file
// (true), or has ended or the time is up (false).
bool wait_loaded(pid_t pid, std::string const& err_path, double seconds);
std::string build_dir();   // VOSKA_BUILD, where voska and tex/ are
std::string source_dir();  // VOSKA_SOURCE
double seconds_now();
void sleep_seconds(double s);

#endif
