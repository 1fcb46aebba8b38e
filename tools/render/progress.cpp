// Progress on stderr, one line rewritten in place, only for a person
// watching: when stderr is not a terminal nothing is written.
#include "render.h"

#include <chrono>
#include <cstdio>

#include <unistd.h>

namespace {

using clock_type = std::chrono::steady_clock;

bool on;
bool out_on_terminal;  // stdout too: its lines must not land on ours
char const* label;
unsigned long long total;
clock_type::time_point start, shown;
int shown_len;
char shown_line[160];
unsigned long long shown_tenth;

double since(clock_type::time_point t)
{
    return std::chrono::duration<double>(clock_type::now() - t).count();
}

void show(unsigned long long done, bool last)
{
    double const elapsed = since(start);
    double const rate = elapsed > 0 ? done / elapsed : 0;
    char line[160];
    int n;
    if (last) {
        n = snprintf(line, sizeof line, "%s %llu/%llu frames, %.1f frames/s, %.1f s", label,
                     done, total, rate, elapsed);
    } else if (done == 0 || rate <= 0) {
        n = snprintf(line, sizeof line, "%s %llu/%llu frames", label, done, total);
    } else {
        double const left = (total - done) / rate;
        n = snprintf(line, sizeof line, "%s %llu/%llu frames, %.1f frames/s, %.0f s left",
                     label, done, total, rate, left + 0.5);
    }
    // Spaces over what is left of a longer line before.
    int const pad = shown_len > n ? shown_len - n : 0;
    fprintf(stderr, "\r%s%*s%s", line, pad, "", last ? "\n" : "");
    shown_len = last ? 0 : n;
    snprintf(shown_line, sizeof shown_line, "%s", last ? "" : line);
}

}  // namespace

void progress_start(char const* what, unsigned long long frames)
{
    on = isatty(2) != 0;
    out_on_terminal = isatty(1) != 0;
    label = what;
    total = frames;
    start = shown = clock_type::now();
    shown_len = 0;
    shown_line[0] = '\0';
    shown_tenth = 0;
    if (on) {
        show(0, false);
    }
}

void progress_step(unsigned long long done)
{
    // A few times a second is enough to read, and every tenth of the way,
    // so that a quick run shows some too.
    if (!on || done >= total) {
        return;  // the end has a line of its own
    }
    unsigned long long const tenth = total > 0 ? done * 10 / total : 0;
    if (since(shown) < 0.25 && tenth == shown_tenth) {
        return;
    }
    shown = clock_type::now();
    shown_tenth = tenth;
    show(done, false);
}

void progress_end()
{
    if (on) {
        show(total, true);
    }
    on = false;
}

void progress_print(char const* text)
{
    if (!on || !out_on_terminal || shown_len == 0) {
        printf("%s\n", text);
        return;
    }
    // The line ours is on is wiped first, and ours comes back below.
    fprintf(stderr, "\r%*s\r", shown_len, "");
    printf("%s\n", text);
    fflush(stdout);
    fprintf(stderr, "%s", shown_line);
}
