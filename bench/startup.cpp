// Start-up, memory, clock and pause figures of the real show, each against
// a floor measured in the same run.  Runs programs with swap_stamp preloaded
// and reads its stamps; run from a directory with tex/, under an X server.
//
//   bench_startup startup SHOW FLOOR SHIM ROUNDS
//       exec to first swap and peak RSS of the show (ended at its first
//       swap), of `FLOOR load`, `FLOOR window` and `FLOOR picture`,
//       alternating.
//   bench_startup full SHOW SHIM RUNS
//       whole shows: start-up, first swap to the call of exit() against
//       16000 ms, the frame interval, peak RSS, exit status, and how long
//       the process took to be gone after exit().
//   bench_startup paused SHOW FLOOR SHIM
//       CPU over 5 s of pause (space sent with xdotool) against 5 s of an
//       idle GLUT window, and over 2 s of the running show.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

long long now_ns()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

void sleep_ms(long ms)
{
    timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

struct stamp {
    long long first_ns, last_ns, swaps, exit_call_ns, exit_ns, sleep_end_ns;
    long long end_frame_ns, first_delete_ns;
};

bool read_stamp(std::string const& path, stamp* s)
{
    FILE* fp = fopen(path.c_str(), "r");
    if (fp == nullptr) {
        return false;
    }
    int const n = fscanf(fp, "%lld %lld %lld %lld %lld %lld %lld %lld", &s->first_ns,
                         &s->last_ns, &s->swaps, &s->exit_call_ns, &s->exit_ns,
                         &s->sleep_end_ns, &s->end_frame_ns, &s->first_delete_ns);
    fclose(fp);
    return n == 8;
}

std::string my_stamp_path;

// Starts prog with the shim preloaded; output goes to `log` (or nowhere).
pid_t start(std::vector<std::string> const& args, std::string const& shim,
            bool exit_at_swap, char const* log = "/dev/null")
{
    unlink(my_stamp_path.c_str());
    std::vector<std::string> env_strings;
    for (char** e = environ; *e != nullptr; ++e) {
        if (strncmp(*e, "LD_PRELOAD=", 11) != 0 && strncmp(*e, "BENCH_", 6) != 0) {
            env_strings.push_back(*e);
        }
    }
    env_strings.push_back("LD_PRELOAD=" + shim);
    env_strings.push_back("BENCH_STAMP=" + my_stamp_path);
    if (exit_at_swap) {
        env_strings.push_back("BENCH_EXIT_AT_SWAP=1");
    }
    std::vector<char*> env, argv;
    for (std::string& s : env_strings) {
        env.push_back(s.data());
    }
    env.push_back(nullptr);
    std::vector<std::string> args_copy = args;
    for (std::string& s : args_copy) {
        argv.push_back(s.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, log, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    pid_t pid = -1;
    int const rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) {
        fprintf(stderr, "bench_startup: cannot start %s: %s\n", argv[0], strerror(rc));
        exit(1);
    }
    return pid;
}

struct outcome {
    int status;        // exit status, or 128 + signal
    long max_rss_kb;
    long long gone_ns;  // when wait4 returned
    stamp s;
    bool stamped;
};

outcome finish(pid_t pid)
{
    outcome o{};
    int st = 0;
    rusage ru{};
    while (wait4(pid, &st, 0, &ru) < 0 && errno == EINTR) {
    }
    o.gone_ns = now_ns();
    o.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    o.max_rss_kb = ru.ru_maxrss;
    o.stamped = read_stamp(my_stamp_path, &o.s);
    return o;
}

bool wait_first_swap(long timeout_ms, stamp* s)
{
    for (long waited = 0; waited < timeout_ms; waited += 5) {
        if (read_stamp(my_stamp_path, s) && s->first_ns >= 0) {
            return true;
        }
        sleep_ms(5);
    }
    return false;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    size_t const n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Bytes the twelve pictures upload: height x row size of each file.
long long texture_bytes()
{
    char const* const files[12] = {
        "tex/5.bmp", "tex/4.bmp", "tex/3.bmp", "tex/2.bmp", "tex/1.bmp",
        "tex/0.bmp", "tex/-1.bmp", "tex/-2.bmp", "tex/-3.bmp", "tex/photo.bmp",
        "tex/string.bmp", "tex/string2.bmp"};
    long long sum = 0;
    for (char const* f : files) {
        unsigned char h[54];
        FILE* fp = fopen(f, "rb");
        if (fp == nullptr || fread(h, 1, 54, fp) != 54) {
            fprintf(stderr, "bench_startup: cannot read %s\n", f);
            exit(1);
        }
        fclose(fp);
        long long const w = h[18] | h[19] << 8 | h[20] << 16 | h[21] << 24;
        long long const hh = h[22] | h[23] << 8 | h[24] << 16 | h[25] << 24;
        int const bits = h[28] | h[29] << 8;
        sum += hh * ((w * (bits / 8) + 3) / 4 * 4);
    }
    return sum;
}

// Nanoseconds on a CPU of every thread of pid, from the scheduler.
long long cpu_ns(pid_t pid)
{
    std::string const dir = "/proc/" + std::to_string(pid) + "/task";
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) {
        return -1;
    }
    long long sum = 0;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') {
            continue;
        }
        FILE* fp = fopen((dir + "/" + e->d_name + "/schedstat").c_str(), "r");
        long long run = 0;
        if (fp != nullptr) {
            if (fscanf(fp, "%lld", &run) == 1) {
                sum += run;
            }
            fclose(fp);
        }
    }
    closedir(d);
    return sum;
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
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// Space to the show: with no window manager the keyboard follows the
// pointer, which rests over the full-screen window.
void send_space()
{
    run({"xdotool", "key", "space"});
}

int cmd_startup(std::string const& show, std::string const& floor,
                std::string const& shim, int rounds)
{
    char const* names[4] = {"show", "floor-load", "floor-window", "floor-picture"};
    char const* modes[4] = {"", "load", "window", "picture"};
    std::vector<double> ms[4], rss[4];
    for (int r = 0; r < rounds; ++r) {
        for (int k0 = 0; k0 < 4; ++k0) {
            int const k = (k0 + r) % 4;  // rotate the order every round
            std::vector<std::string> args =
                k == 0 ? std::vector<std::string>{show}
                       : std::vector<std::string>{floor, modes[k]};
            long long const t0 = now_ns();
            outcome const o = finish(start(args, shim, true));
            if (o.status != 0 || !o.stamped) {
                fprintf(stderr, "bench_startup: %s ended with %d\n", names[k], o.status);
                return 1;
            }
            double m = (o.s.first_ns - t0) / 1e6;
            if (k == 0) {
                m -= 1000;  // the show's one-second wait is not start-up
            }
            ms[k].push_back(m);
            rss[k].push_back(o.max_rss_kb / 1024.0);
        }
    }
    for (int k = 0; k < 4; ++k) {
        printf("%s %.1f %.1f\n", names[k], median(ms[k]), median(rss[k]));
    }
    printf("texture-bytes %lld\n", texture_bytes());
    return 0;
}

int cmd_full(std::string const& show, std::string const& shim, int runs)
{
    for (int r = 0; r < runs; ++r) {
        long long const t0 = now_ns();
        outcome const o = finish(start({show}, shim, false));
        if (!o.stamped || o.s.exit_call_ns < 0) {
            fprintf(stderr, "bench_startup: no stamp (status %d)\n", o.status);
            return 1;
        }
        double const frame_ms =
            o.s.swaps > 1 ? (o.s.last_ns - o.s.first_ns) / 1e6 / (o.s.swaps - 1) : 0;
        // status startup_ms exit_call_ms frame_ms frames peak_rss_mb
        //   last_swap_ms teardown_ms (all but start-up from the first swap)
        //   clock_start_to_exit_ms first_frame_ms (from the end of the wait)
        //   end_frame_ms (mean of the last ten frame intervals)
        //   clock_start_to_exit_path_ms (my_exit's first texture deletion)
        printf("%d %.1f %.1f %.2f %lld %.1f %.1f %.1f %.1f %.1f %.2f %.1f\n", o.status,
               (o.s.first_ns - t0) / 1e6 - 1000,
               (o.s.exit_call_ns - o.s.first_ns) / 1e6, frame_ms, o.s.swaps,
               o.max_rss_kb / 1024.0, (o.s.last_ns - o.s.first_ns) / 1e6,
               (o.gone_ns - o.s.exit_call_ns) / 1e6,
               (o.s.exit_call_ns - o.s.sleep_end_ns) / 1e6,
               (o.s.first_ns - o.s.sleep_end_ns) / 1e6, o.s.end_frame_ns / 1e6,
               (o.s.first_delete_ns - o.s.sleep_end_ns) / 1e6);
        fflush(stdout);
    }
    return 0;
}

int cmd_paused(std::string const& show, std::string const& floor,
               std::string const& shim)
{
    stamp s{};
    pid_t const pid = start({show}, shim, false);
    if (!wait_first_swap(20000, &s)) {
        fprintf(stderr, "bench_startup: the show drew no frame\n");
        kill(pid, SIGKILL);
        finish(pid);
        return 1;
    }
    sleep_ms(1000);
    long long const c0 = cpu_ns(pid);
    long long const w0 = now_ns();
    sleep_ms(2000);
    long long const c1 = cpu_ns(pid);
    long long const w1 = now_ns();
    send_space();
    sleep_ms(300);  // the one frame with the label
    long long const c2 = cpu_ns(pid);
    long long const w2 = now_ns();
    sleep_ms(5000);
    long long const c3 = cpu_ns(pid);
    long long const w3 = now_ns();
    send_space();
    outcome const o = finish(pid);

    pid_t const fpid = start({floor, "idle"}, shim, false);
    if (!wait_first_swap(20000, &s)) {
        fprintf(stderr, "bench_startup: the floor drew no frame\n");
        kill(fpid, SIGKILL);
        finish(fpid);
        return 1;
    }
    sleep_ms(300);
    long long const f0 = cpu_ns(fpid);
    long long const v0 = now_ns();
    sleep_ms(5000);
    long long const f1 = cpu_ns(fpid);
    long long const v1 = now_ns();
    kill(fpid, SIGTERM);
    finish(fpid);

    // running_cpu_ms_per_s paused_cpu_ms paused_wall_ms floor_cpu_ms floor_wall_ms status
    printf("%.1f %.3f %.0f %.3f %.0f %d\n", (c1 - c0) / 1e6 / ((w1 - w0) / 1e9),
           (c3 - c2) / 1e6, (w3 - w2) / 1e6, (f1 - f0) / 1e6, (v1 - v0) / 1e6,
           o.status);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    char tmpl[] = "/tmp/bench-stamp-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
        perror("mkdtemp");
        return 1;
    }
    my_stamp_path = std::string(tmpl) + "/stamp";
    std::string const cmd = argc > 1 ? argv[1] : "";
    int rc = 2;
    if (cmd == "startup" && argc == 6) {
        rc = cmd_startup(argv[2], argv[3], argv[4], atoi(argv[5]));
    } else if (cmd == "full" && argc == 5) {
        rc = cmd_full(argv[2], argv[3], atoi(argv[4]));
    } else if (cmd == "paused" && argc == 5) {
        rc = cmd_paused(argv[2], argv[3], argv[4]);
    } else {
        fprintf(stderr, "usage: see the head of bench/startup.cpp\n");
    }
    unlink(my_stamp_path.c_str());
    unlink((my_stamp_path + ".tmp").c_str());
    rmdir(tmpl);
    return rc;
}
