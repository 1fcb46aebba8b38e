/*
 * Starts programs with fork and exec, waits for them by polling against a monotonic deadline, and
 * reads back what they left in files. A child is reaped in wait_child or kill_child, so a caller
 * whose wait ran out still has to call kill_child. start_x_server comes first, since its display
 * number goes into the environment that start_child builds. wait_loaded then follows the child's
 * progress through its stderr file.
 */
#include "process.h"

#include <algorithm>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Ends a forked child that could not exec. _exit skips the exit handlers and stdio buffers copied
// from the parent, which would otherwise run or be written twice; 127 is the shell's status for a
// command that could not be found.
[[noreturn]] void child_fail(char const* what)
{
    fprintf(stderr, "child: %s: %s\n", what, strerror(errno));
    _exit(127);
}

}  // namespace

std::vector<char*> c_strings(std::vector<std::string>& strings)
{
    std::vector<char*> p;
    for (std::string& s : strings) {
        p.push_back(s.data());
    }
    p.push_back(nullptr);
    return p;
}

double seconds_now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

void sleep_seconds(double s)
{
    // Whole seconds and the rest in nanoseconds: 0.02 gives {0, 20000000}. An interrupted
    // nanosleep writes the time left into ts, so the loop sleeps only the remainder.
    timespec ts = {static_cast<time_t>(s),
                   static_cast<long>((s - static_cast<time_t>(s)) * 1e9)};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

std::string build_dir()
{
    char const* b = getenv("VOSKA_BUILD");
    return b != nullptr ? b : ".";
}

std::string source_dir()
{
    char const* s = getenv("VOSKA_SOURCE");
    return s != nullptr ? s : "..";
}

x_server start_x_server(char const* screen)
{
    x_server x{-1, ""};
    int fds[2];
    if (pipe(fds) != 0) {
        return x;
    }
    pid_t const pid = fork();
    if (pid == 0) {
        // -displayfd picks a free display and writes its number when ready.
        close(fds[0]);
        dup2(fds[1], 3);
        // If the pipe's write end is already 3, dup2 did nothing and closing it would close the
        // only copy.
        if (fds[1] != 3) {
            close(fds[1]);
        }
        int const null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        setpgid(0, 0);  // a ctrl-C at the terminal is for the test alone
        // -r: no autorepeat, as in scripts/with-xvfb.
        execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", screen,
               "-nolisten", "tcp", "-noreset", "-r", static_cast<char*>(nullptr));
        child_fail("Xvfb");
    }
    // The parent must drop its write end, or the read below would never see end of file when Xvfb
    // dies early and the loop would last until the deadline.
    close(fds[1]);
    std::string number;
    pollfd p = {fds[0], POLLIN, 0};
    double const deadline = seconds_now() + 20;
    // The number may come in pieces, so only the newline shows it is whole: "12\n" becomes ":12".
    // Polling for 100 ms at a time keeps the deadline checked.
    while (seconds_now() < deadline && number.find('\n') == std::string::npos) {
        if (poll(&p, 1, 100) > 0) {
            char buf[32];
            ssize_t const n = read(fds[0], buf, sizeof buf);
            if (n <= 0) {
                break;
            }
            number.append(buf, static_cast<size_t>(n));
        }
    }
    close(fds[0]);
    size_t const nl = number.find('\n');
    if (nl == std::string::npos || nl == 0) {
        kill_child(pid);
        return x;
    }
    x.pid = pid;
    x.display = ":" + number.substr(0, nl);
    return x;
}

// SIGTERM lets the server remove its lock file and socket; SIGKILL follows only after ten seconds.
// With pid set to -1, a second call does nothing.
void stop_x_server(x_server* x)
{
    if (x->pid > 0) {
        kill(x->pid, SIGTERM);
        if (!wait_child(x->pid, 10).ended) {
            kill_child(x->pid);
        }
        x->pid = -1;
    }
}

pid_t start_child(std::vector<std::string> const& argv, std::string const& cwd,
                  x_server const& x, std::string const& out_path,
                  std::string const& err_path, std::vector<std::string> const& set)
{
    std::vector<std::string> own = set;
    own.push_back("DISPLAY=" + x.display);
    own.push_back("LIBGL_ALWAYS_SOFTWARE=1");
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        bool replaced = false;
        for (std::string const& o : own) {
            size_t const eq = o.find('=');
            // The comparison takes in the '=', so an entry for HOME replaces "HOME=/x" but leaves
            // "HOMEDIR=/x" alone.
            replaced |= strncmp(*e, o.c_str(), eq + 1) == 0;
        }
        if (!replaced) {
            env.push_back(*e);
        }
    }
    env.insert(env.end(), own.begin(), own.end());
    std::vector<std::string> args = argv;
    std::vector<char*> envp = c_strings(env);
    std::vector<char*> argp = c_strings(args);
    pid_t const pid = fork();
    if (pid == 0) {
        // The files are opened before chdir, so relative output paths count from the caller's
        // folder. A relative program path counts from cwd, and execve does not search PATH.
        int const out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int const err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || chdir(cwd.c_str()) != 0) {
            child_fail("child set-up");
        }
        dup2(out, 1);
        dup2(err, 2);
        int const in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        execve(argp[0], argp.data(), envp.data());
        child_fail(argp[0]);
    }
    return pid;
}

// Looks every 10 ms without blocking, at least once, so seconds = 0 is a plain check. Once it
// reports ended by exit or signal, the child is reaped and its pid must not be used again.
child_end wait_child(pid_t pid, double seconds)
{
    double const deadline = seconds_now() + seconds;
    for (;;) {
        int st = 0;
        pid_t const r = waitpid(pid, &st, WNOHANG);
        if (r == pid) {
            if (WIFSIGNALED(st)) {
                return {true, true, WTERMSIG(st)};
            }
            return {true, false, WEXITSTATUS(st)};
        }
        // There is no such child to wait for, for example because it was reaped before: reported
        // as ended, with -1 in place of a signal number.
        if (r < 0 && errno != EINTR) {
            return {true, true, -1};
        }
        if (seconds_now() >= deadline) {
            return {false, false, 0};
        }
        sleep_seconds(0.01);
    }
}

void kill_child(pid_t pid)
{
    kill(pid, SIGKILL);
    int st = 0;
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
}

int run_command(std::vector<std::string> const& argv, double seconds)
{
    std::vector<std::string> args = argv;
    std::vector<char*> argp = c_strings(args);
    pid_t const pid = fork();
    if (pid == 0) {
        execvp(argp[0], argp.data());
        child_fail(argp[0]);
    }
    child_end const e = wait_child(pid, seconds);
    if (!e.ended) {
        kill_child(pid);
        return -1;
    }
    // A death by signal and a timeout both give -1; a program that could not be started gives 127.
    return e.signalled ? -1 : e.status;
}

std::vector<std::string> names_in(std::string const& folder)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string const n = e->d_name;
            if (n != "." && n != "..") {
                names.push_back(n);
            }
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string read_file(std::string const& path)
{
    std::string s;
    FILE* fp = fopen(path.c_str(), "rb");
    if (fp == nullptr) {
        return s;
    }
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, fp)) > 0) {
        s.append(buf, n);
    }
    fclose(fp);
    return s;
}

int count_of(std::string const& text, std::string const& what)
{
    int n = 0;
    // The search moves on by one character, so overlapping matches count: "aa" is found twice in
    // "aaa".
    for (size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

bool wait_loaded(pid_t pid, std::string const& err_path, double seconds)
{
    double const deadline = seconds_now() + seconds;
    // The whole file is read again each round, so a line caught half written is counted once
    // complete, and a file not there yet counts as 0. The count is tested before the child, so
    // twelve reports win over an exit just after. If the child has ended, this wait reaps it and
    // its status is lost to the caller.
    while (count_of(read_file(err_path), "texmode: ") < 12) {
        if (seconds_now() >= deadline || wait_child(pid, 0).ended) {
            return false;
        }
        sleep_seconds(0.02);
    }
    return true;
}
