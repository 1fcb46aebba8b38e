// Programs under measurement, for the benchmarks that time a whole process:
// started with swap_stamp preloaded, their stamps read back, their ends
// reaped with the resources they used.
#ifndef VOSKA_BENCH_CHILD_H
#define VOSKA_BENCH_CHILD_H

#include <sys/types.h>

#include <string>
#include <vector>

long long now_ns();  // CLOCK_MONOTONIC, as swap_stamp notes it
void sleep_ms(long ms);
double median(std::vector<double> v);

// What swap_stamp noted (ns, -1 where not yet).
struct stamp {
    long long first_ns, last_ns, swaps, exit_call_ns, exit_ns, sleep_end_ns;
    long long end_frame_ns, first_delete_ns;
};

// Makes the private folder of the stamp file; false if it cannot.
bool stamp_open();
void stamp_close();
bool read_stamp(stamp* s);

// Starts args[0] with the shim preloaded; stdout and stderr go to `log`.
// `env` adds variables ("NAME=value") to this process's own.
pid_t start(std::vector<std::string> const& args, std::string const& shim,
            bool exit_at_swap, char const* log = "/dev/null",
            std::vector<std::string> const& env = {});

struct outcome {
    int status;         // exit status, or 128 + signal
    long max_rss_kb;
    long long gone_ns;  // when wait4 returned
    stamp s;
    bool stamped;
};
outcome finish(pid_t pid);

// Waits for the first swap, up to timeout_ms.
bool wait_first_swap(long timeout_ms, stamp* s);

// start() without the swap stop, then a wait of up to 20 s for the first
// swap; if none comes, says "WHO: PROGRAM drew no frame", kills and reaps
// the program and gives -1.
pid_t start_to_first_swap(std::vector<std::string> const& args, std::string const& shim,
                          char const* who, std::vector<std::string> const& env = {});

// Runs args to its end (PATH searched); its exit status or -1.
int run(std::vector<std::string> args);

#endif
