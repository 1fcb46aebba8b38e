/*
 * Runs a program under ptrace, counts the file-changing system calls it enters and sends it a
 * signal at the n-th. The child asks to be traced and stops itself; the parent sets its options in
 * that stop and then resumes the child from one stop to the next until it ends. Each system call
 * stop is read with the kernel's call record and filtered by changes_files and counted. A
 * hang_bound thread runs beside the loop and kills the child if it takes too long, which also
 * wakes the blocking waitpid.
 */
#include "syscall_stop.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace {

// The kernel's struct ptrace_syscall_info, as far as the entry goes (glibc
// and the kernel's header cannot both be included).
struct call_info {
    // The layout must match the kernel's byte for byte: the padding puts arch at offset 4, which
    // leaves nr at 24 and the arguments from 32.
    uint8_t op;
    uint8_t pad[3];
    uint32_t arch;
    uint64_t instruction_pointer;
    uint64_t stack_pointer;
    uint64_t nr;
    uint64_t args[6];
    uint64_t more[2];
};
unsigned char const call_entry = 1;  // PTRACE_SYSCALL_INFO_ENTRY
int const get_call_info = 0x420e;    // PTRACE_GET_SYSCALL_INFO

bool creates(uint64_t flags)
{
    return (flags & O_CREAT) != 0;
}

// Whether the call about to run changes a file or a folder.
bool changes_files(call_info const& c)
{
    long const nr = static_cast<long>(c.nr);
    switch (nr) {
    case SYS_mkdirat:
    case SYS_unlinkat:
    case SYS_linkat:
    case SYS_renameat:
    case SYS_renameat2:
    case SYS_fsync:
    case SYS_fdatasync:
    case SYS_fchmod:
    case SYS_fchmodat:
    case SYS_fchown:
    case SYS_fchownat:
    case SYS_flock:
    case SYS_ftruncate:
        return true;
    case SYS_openat:
        // The flags are the third argument here, after the folder and the path; in plain open
        // below they are the second.
        return creates(c.args[2]);
    case SYS_write:
    case SYS_pwrite64:
        return c.args[0] > 2;  // not the standard streams
#ifdef SYS_mkdir
    // The older calls without a folder argument, which some architectures do not have at all.
    case SYS_mkdir:
    case SYS_rmdir:
    case SYS_unlink:
    case SYS_link:
    case SYS_rename:
    case SYS_creat:
        return true;
    case SYS_open:
        return creates(c.args[1]);
#endif
    default:
        return false;
    }
}

bool counted(std::vector<long> const& only, call_info const& c)
{
    if (only.empty()) {
        return true;
    }
    for (long nr : only) {
        if (static_cast<uint64_t>(nr) == c.nr) {
            return true;
        }
    }
    return false;
}

// Kills the child when the time is up, unless told first that it ended.
class hang_bound {
public:
    hang_bound(pid_t pid, double seconds)
        : thread_([this, pid, seconds] {
              std::unique_lock<std::mutex> lock(mutex_);
              // The predicate is checked before waiting and after each wake, so an end announced
              // before the thread got here is not missed and a spurious wake does not count as the
              // end.
              if (!done_.wait_for(lock, std::chrono::duration<double>(seconds),
                                  [this] { return over_; })) {
                  fired_ = true;
                  kill(pid, SIGKILL);
              }
          })
    {
    }
    ~hang_bound()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            over_ = true;
        }
        done_.notify_all();
        thread_.join();
    }
    bool fired() const { return fired_; }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool over_ = false;
    std::atomic<bool> fired_{false};
    // Declared last because members are built in this order: the thread uses the mutex, the
    // condition and both flags as soon as it starts.
    std::thread thread_;
};

}  // namespace

stopped_run run_stopped_at(std::vector<std::string> const& argv, std::string const& cwd,
                           std::string const& out_path, std::string const& err_path, long n,
                           stop_how const& how)
{
    stopped_run r = {0, false, false, -1, 0};
    std::vector<std::string> words = argv;
    std::vector<char*> args;
    for (std::string& w : words) {
        args.push_back(&w[0]);
    }
    args.push_back(nullptr);
    pid_t const pid = fork();
    if (pid == 0) {
        // Close-on-exec drops these descriptors at exec, while the copies that dup2 makes on 1 and
        // 2 stay open.
        int const o = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        int const e = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0 || chdir(cwd.c_str()) != 0) {
            _exit(126);
        }
        // LeakSanitizer cannot run under ptrace (the sanitized build).
        char const* asan = getenv("ASAN_OPTIONS");
        // Appended at the end because a later option overrides an earlier one, so the caller's
        // other options are kept.
        setenv("ASAN_OPTIONS", (std::string(asan != nullptr ? asan : "") + ":detect_leaks=0").c_str(),
               1);
        if (how.in_child != nullptr) {
            how.in_child();
        }
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) {
            _exit(126);
        }
        // Stops here so that the parent can set the trace options before exec.
        raise(SIGSTOP);
        execvp(args[0], args.data());
        _exit(127);
    }
    if (pid < 0) {
        return r;
    }
    hang_bound bound(pid, how.limit_s);
    int st = 0;
    // A child whose set-up failed has exited with 126 instead of stopping; the result then keeps
    // ended false and status -1.
    if (waitpid(pid, &st, 0) != pid || !WIFSTOPPED(st)) {
        return r;
    }
    // TRACESYSGOOD adds 0x80 to the signal of a system call stop, which tells it from a real
    // SIGTRAP. EXITKILL takes the child down with this process. No fork or clone option is set, so
    // processes and threads that the program starts are not counted.
    ptrace(PTRACE_SETOPTIONS, pid, nullptr,
           reinterpret_cast<void*>(static_cast<long>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL |
                                                     PTRACE_O_TRACEEXEC)));
    bool execed = false;
    int pass = 0;  // a signal to hand on to the child
    for (;;) {
        if (ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(pass))) !=
                0 &&
            errno == ESRCH) {
            // Gone already (killed): reaped below.
        }
        pass = 0;
        if (waitpid(pid, &st, 0) != pid) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (WIFEXITED(st) || WIFSIGNALED(st)) {
            // An end by our own SIGKILL or by the time bound is not the program's own, so ended
            // stays false. After a SIGTERM at the n-th call, ended is true, with status -1 if the
            // signal killed it.
            if ((!r.killed || how.sig != SIGKILL) && !bound.fired()) {
                r.ended = true;
                r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
            }
            r.end_signal = WIFSIGNALED(st) ? WTERMSIG(st) : 0;
            break;
        }
        if (!WIFSTOPPED(st)) {
            continue;
        }
        int const sig = WSTOPSIG(st);
        if (sig == (SIGTRAP | 0x80)) {
            call_info c{};
            // A call stops twice, on entry and on exit, and only the entry counts; calls before
            // exec belong to the set-up. The increment stands last so that only calls passing each
            // test are counted. With n = 0 it never matches and the run goes to its end; with n =
            // 3 the signal goes out once, at the third.
            if (execed &&
                ptrace(static_cast<__ptrace_request>(get_call_info), pid,
                       reinterpret_cast<void*>(sizeof c), &c) > 0 &&
                c.op == call_entry && changes_files(c) && counted(how.only, c) &&
                ++r.calls == n) {
                r.killed = true;
                // Any other signal is reported back to us and handed on below.
                kill(pid, how.sig);
            }
        } else if (sig == SIGTRAP && (st >> 16) == PTRACE_EVENT_EXEC) {
            execed = true;
        } else if (sig != SIGTRAP) {
            // Kept for the next resume, since a traced child receives a signal only if the tracer
            // hands it on. The first SIGSTOP was consumed before the loop and is not passed.
            pass = sig;
        }
    }
    return r;
}
