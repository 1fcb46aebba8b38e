// A program killed with SIGKILL as it enters a chosen system call: the n-th
// of the calls that change files (made, written, synced, linked, renamed,
// removed, locked).  The call is never carried out, so the files are as the
// calls before it left them: what a crash or the OOM killer leaves at that
// instant, chosen by step rather than by time.  Or sent another signal
// there, which the program handles as it has it (the call may still run).
// Driven with ptrace.
#ifndef VOSKA_TEST_SYSCALL_STOP_H
#define VOSKA_TEST_SYSCALL_STOP_H

#include <csignal>
#include <string>
#include <vector>

struct stopped_run {
    long calls;      // calls that change files, entered before the end or the kill
    bool killed;     // killed at the n-th (or sent the signal asked for there)
    bool ended;      // ended by itself, or by a signal other than SIGKILL sent
                     // at the n-th (then status holds its exit status, or -1)
    int status;
    int end_signal;  // the signal that ended it, or 0
};

struct stop_how {
    std::vector<long> only;       // count only these calls (SYS_...); empty: all that change files
    void (*in_child)() = nullptr;  // called in the child before exec
    double limit_s = 300;          // only bounds a hang: killed then, counted as neither
    int sig = SIGKILL;             // sent at the n-th call
};

// Runs argv in cwd, stdout and stderr into the files.  n < 1: runs to the
// end, counting.
stopped_run run_stopped_at(std::vector<std::string> const& argv, std::string const& cwd,
                           std::string const& out_path, std::string const& err_path, long n,
                           stop_how const& how = stop_how());

#endif
