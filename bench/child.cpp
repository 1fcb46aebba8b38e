/*
 * A temporary folder holds one stamp file, whose path reaches the child through BENCH_STAMP. start
 * clears that file and spawns the child, wait_first_swap polls it during the run, and finish reaps
 * the child before parsing it. All children share the path, so one must be finished before the
 * next is started. stamp_open has to come first and stamp_close last.
 */
#include "child.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

std::string my_stamp_dir;
std::string my_stamp_path;

}  // namespace

long long now_ns()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

void sleep_ms(long ms)
{
    // 2500 ms becomes 2 s and 500000000 ns, as tv_nsec must stay below one second. An interrupted
    // nanosleep writes the remaining time back into ts, so the retry sleeps only the rest.
    timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    size_t const n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

bool stamp_open()
{
    char tmpl[] = "/tmp/bench-stamp-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
        perror("mkdtemp");
        return false;
    }
    my_stamp_dir = tmpl;
    my_stamp_path = my_stamp_dir + "/stamp";
    return true;
}

void stamp_close()
{
    // rmdir removes only an empty folder, so both file names have to go first.
    unlink(my_stamp_path.c_str());
    unlink((my_stamp_path + ".tmp").c_str());
    rmdir(my_stamp_dir.c_str());
}

bool read_stamp(stamp* s)
{
    FILE* fp = fopen(my_stamp_path.c_str(), "r");
    if (fp == nullptr) {
        return false;
    }
    int const n = fscanf(fp, "%lld %lld %lld %lld %lld %lld %lld %lld", &s->first_ns,
                         &s->last_ns, &s->swaps, &s->exit_call_ns, &s->exit_ns,
                         &s->sleep_end_ns, &s->end_frame_ns, &s->first_delete_ns);
    fclose(fp);
    // Fewer than eight numbers counts as no stamp, though *s may already be partly overwritten.
    return n == 8;
}

pid_t start(std::vector<std::string> const& args, std::string const& shim,
            bool exit_at_swap, char const* log, std::vector<std::string> const& env)
{
    // A stamp left by the previous run would otherwise pass for this child's first swap.
    unlink(my_stamp_path.c_str());
    std::vector<std::string> env_strings;
    for (char** e = environ; *e != nullptr; ++e) {
        bool replaced = strncmp(*e, "LD_PRELOAD=", 11) == 0 || strncmp(*e, "BENCH_", 6) == 0;
        for (std::string const& v : env) {
            // The compared length takes in the '=', so A=1 replaces an inherited A=2 but leaves
            // AB=2.
            replaced |= strncmp(*e, v.c_str(), v.find('=') + 1) == 0;
        }
        if (!replaced) {
            env_strings.push_back(*e);
        }
    }
    env_strings.insert(env_strings.end(), env.begin(), env.end());
    env_strings.push_back("LD_PRELOAD=" + shim);
    env_strings.push_back("BENCH_STAMP=" + my_stamp_path);
    if (exit_at_swap) {
        env_strings.push_back("BENCH_EXIT_AT_SWAP=1");
    }
    // Pointers are taken only once env_strings is complete, as a later push_back could move the
    // strings.
    std::vector<char*> envp, argv;
    for (std::string& s : env_strings) {
        envp.push_back(s.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> args_copy = args;
    for (std::string& s : args_copy) {
        argv.push_back(s.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, log, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Comes after the open, so that stderr shares the log's file offset and neither stream
    // overwrites the other.
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    pid_t pid = -1;
    int const rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) {
        fprintf(stderr, "bench: cannot start %s: %s\n", argv[0], strerror(rc));
        exit(1);
    }
    return pid;
}

outcome finish(pid_t pid)
{
    outcome o{};
    int st = 0;
    rusage ru{};
    while (wait4(pid, &st, 0, &ru) < 0 && errno == EINTR) {
    }
    // Taken before the stamp is read, so that parsing adds nothing to the time.
    o.gone_ns = now_ns();
    o.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    o.max_rss_kb = ru.ru_maxrss;
    o.stamped = read_stamp(&o.s);
    return o;
}

bool wait_first_swap(long timeout_ms, stamp* s)
{
    // Counts only the nominal sleeps, so 20000 ms means 4000 tries and the real wait runs somewhat
    // longer.
    for (long waited = 0; waited < timeout_ms; waited += 5) {
        if (read_stamp(s) && s->first_ns >= 0) {
            return true;
        }
        sleep_ms(5);
    }
    return false;
}

pid_t start_to_first_swap(std::vector<std::string> const& args, std::string const& shim,
                          char const* who, std::vector<std::string> const& env)
{
    pid_t const pid = start(args, shim, false, "/dev/null", env);
    stamp s{};
    if (wait_first_swap(20000, &s)) {
        return pid;
    }
    fprintf(stderr, "%s: %s drew no frame\n", who, args[0].c_str());
    kill(pid, SIGKILL);
    finish(pid);
    return -1;
}

int run(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (std::string& s : args) {
        argv.push_back(s.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    int st = 0;
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    // Death by a signal gives -1, the same as a failed spawn.
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}
