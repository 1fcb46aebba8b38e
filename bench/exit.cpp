// How soon the show goes when it is told to or loses its display, each
// against a floor of the same run.  Runs programs with swap_stamp preloaded;
// run from a directory with tex/.
//
//   bench_exit quit SHOW SHIM ROUNDS        (under an X server)
//       Escape and q in turn, sent with xdotool a second into the show:
//       from the start of the xdotool command to the show's exit() call
//       and to the process being gone.  Floor: the xdotool command itself.
//   bench_exit x-gone SHOW FLOOR SHIM ROUNDS
//       an X server of its own for each run, killed two seconds into the
//       show: from the kill to exit() (Xlib's handler calls it) and to the
//       process being gone.  Floor: the same for `FLOOR idle`, a window
//       asleep in the event loop.
#include "child.h"
#include "process.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

int cmd_quit(std::string const& show, std::string const& shim, int rounds)
{
    char const* const keys[2] = {"Escape", "q"};
    std::vector<double> xdotool_ms[2], exit_ms[2], gone_ms[2];
    for (int r = 0; r < rounds; ++r) {
        for (int k = 0; k < 2; ++k) {
            pid_t const pid = start_to_first_swap({show}, shim, "bench_exit");
            if (pid < 0) {
                return 1;
            }
            sleep_ms(1000);
            long long const t0 = now_ns();
            run({"xdotool", "key", keys[k]});
            long long const t1 = now_ns();
            outcome const o = finish(pid);
            if (o.status != 0 || !o.stamped || o.s.exit_call_ns < 0) {
                fprintf(stderr, "bench_exit: %s ended the show with %d\n", keys[k], o.status);
                return 1;
            }
            xdotool_ms[k].push_back((t1 - t0) / 1e6);
            exit_ms[k].push_back((o.s.exit_call_ns - t0) / 1e6);
            gone_ms[k].push_back((o.gone_ns - t0) / 1e6);
        }
    }
    // key xdotool_ms to_exit_call_ms to_gone_ms (medians)
    for (int k = 0; k < 2; ++k) {
        printf("%s %.1f %.1f %.1f\n", keys[k], median(xdotool_ms[k]), median(exit_ms[k]),
               median(gone_ms[k]));
    }
    return 0;
}

// One run: the program on a server of its own, the server killed two
// seconds after the first frame.  kill_to_exit_ms kill_to_gone_ms status,
// or false.
bool x_gone_once(std::vector<std::string> const& args, std::string const& shim,
                 double* to_exit, double* to_gone, int* status)
{
    x_server const x = start_x_server("1920x1080x24");
    if (x.pid < 0) {
        fprintf(stderr, "bench_exit: no X server\n");
        return false;
    }
    pid_t const pid = start_to_first_swap(args, shim, "bench_exit",
                                          {"DISPLAY=" + x.display, "LIBGL_ALWAYS_SOFTWARE=1"});
    if (pid < 0) {
        kill(x.pid, SIGKILL);
        waitpid(x.pid, nullptr, 0);
        return false;
    }
    sleep_ms(2000);
    long long const t0 = now_ns();
    kill(x.pid, SIGKILL);
    outcome const o = finish(pid);
    waitpid(x.pid, nullptr, 0);
    *to_exit = o.stamped && o.s.exit_call_ns >= t0 ? (o.s.exit_call_ns - t0) / 1e6 : -1;
    *to_gone = (o.gone_ns - t0) / 1e6;
    *status = o.status;
    return true;
}

int cmd_x_gone(std::string const& show, std::string const& floor, std::string const& shim,
               int rounds)
{
    std::vector<std::string> const progs[2] = {{show}, {floor, "idle"}};
    char const* const names[2] = {"show", "floor-idle"};
    std::vector<double> exit_ms[2], gone_ms[2];
    int statuses[2] = {-1, -1};
    for (int r = 0; r < rounds; ++r) {
        for (int k0 = 0; k0 < 2; ++k0) {
            int const k = (k0 + r) % 2;  // alternate which goes first
            double e = 0, g = 0;
            if (!x_gone_once(progs[k], shim, &e, &g, &statuses[k])) {
                return 1;
            }
            exit_ms[k].push_back(e);
            gone_ms[k].push_back(g);
        }
    }
    // name kill_to_exit_call_ms kill_to_gone_ms last_status (medians)
    for (int k = 0; k < 2; ++k) {
        printf("%s %.1f %.1f %d\n", names[k], median(exit_ms[k]), median(gone_ms[k]),
               statuses[k]);
    }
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
    if (cmd == "quit" && argc == 5) {
        rc = cmd_quit(argv[2], argv[3], atoi(argv[4]));
    } else if (cmd == "x-gone" && argc == 6) {
        rc = cmd_x_gone(argv[2], argv[3], argv[4], atoi(argv[5]));
    } else {
        fprintf(stderr, "usage: see the head of bench/exit.cpp\n");
    }
    stamp_close();
    return rc;
}
