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
//       16000 ms, the frame interval, peak RSS, exit status, how long the
//       process took to be gone after exit(), and exec to gone.
//   bench_startup paused SHOW FLOOR SHIM
//       CPU over 5 s of pause (space sent with xdotool) against 5 s of an
//       idle GLUT window, and over 2 s of the running show.
#include "child.h"
#include "pictures.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <dirent.h>

namespace {

// Bytes the twelve pictures upload: height x row size of each file.
long long texture_bytes()
{
    long long sum = 0;
    for (my_picture const& p : my_pictures) {
        std::string const path = std::string("tex/") + p.name;
        char const* f = path.c_str();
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
        //   exec_to_gone_ms
        printf("%d %.1f %.1f %.2f %lld %.1f %.1f %.1f %.1f %.1f %.2f %.1f %.1f\n", o.status,
               (o.s.first_ns - t0) / 1e6 - 1000,
               (o.s.exit_call_ns - o.s.first_ns) / 1e6, frame_ms, o.s.swaps,
               o.max_rss_kb / 1024.0, (o.s.last_ns - o.s.first_ns) / 1e6,
               (o.gone_ns - o.s.exit_call_ns) / 1e6,
               (o.s.exit_call_ns - o.s.sleep_end_ns) / 1e6,
               (o.s.first_ns - o.s.sleep_end_ns) / 1e6, o.s.end_frame_ns / 1e6,
               (o.s.first_delete_ns - o.s.sleep_end_ns) / 1e6, (o.gone_ns - t0) / 1e6);
        fflush(stdout);
    }
    return 0;
}

int cmd_paused(std::string const& show, std::string const& floor,
               std::string const& shim)
{
    pid_t const pid = start_to_first_swap({show}, shim, "bench_startup");
    if (pid < 0) {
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

    pid_t const fpid = start_to_first_swap({floor, "idle"}, shim, "bench_startup");
    if (fpid < 0) {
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
    if (!stamp_open()) {
        return 1;
    }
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
    stamp_close();
    return rc;
}
