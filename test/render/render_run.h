// voska-render run for real, with no display: DISPLAY (and the other ways
// to a window system) taken out of its environment, Mesa's software GL, in a
// scratch folder of its own that links the build's tex/.
#ifndef VOSKA_RENDER_RUN_H
#define VOSKA_RENDER_RUN_H

#include <gtest/gtest.h>

#include <sys/types.h>

#include <string>
#include <vector>

struct render_result {
    bool ended;      // false: killed at the deadline
    bool signalled;  // status is then the signal
    int status;
    std::string out, err;
};

// How to run it, beyond the arguments.
struct render_how {
    std::vector<std::string> env;     // more variables, "NAME=value"
    std::vector<std::string> before;  // words before the program (strace ...)
    // When not 0, the largest file (bytes) the program may write
    // (RLIMIT_FSIZE, with SIGXFSZ ignored, so that a write past it fails as
    // on a full disk).
    long file_limit = 0;
    // When not 0, what it may map in all (RLIMIT_AS, bytes), with 8 MiB
    // stacks; and cpus, when not 0, keeps it to so many of this process's
    // CPUs, since threads (stacks, malloc arenas) take address space.
    long address_space_limit = 0;
    unsigned int cpus = 0;
};

// A scratch folder per test: dir, with tex -> the build's tex/ unless the
// test takes it away.
class render_test : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // voska-render with the words (split at spaces, no quoting) in dir.
    render_result render(std::string const& args);
    // env: more variables; file_limit: when not 0, the largest file (bytes)
    // the program may write (RLIMIT_FSIZE, with SIGXFSZ ignored, so that a
    // write past it fails as on a full disk).
    render_result render_argv(std::vector<std::string> const& args,
                              std::vector<std::string> const& env = {}, long file_limit = 0);
    render_result render_with(std::vector<std::string> const& args, render_how const& how);
    // With stdin, stdout and stderr on a terminal of its own (a pty): out
    // gets all it wrote, err stays empty.
    render_result render_on_terminal(std::string const& args);
    // Started and left running; stdout and stderr go to files in parent.
    pid_t start(std::vector<std::string> const& args);
    // The names in dir, sorted, tex left out.
    std::vector<std::string> listing(std::string const& sub = "") const;

    std::string parent, dir;
};

std::string render_program();
std::vector<std::string> words(std::string const& s);
std::string slurp(std::string const& path);

// A PNG as 8-bit RGB, top row first.
struct image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;

    // Pixel (x, y) from the lower left, as the show plane counts.
    unsigned char const* at(int x, int y) const
    {
        return &rgb[(static_cast<size_t>(height - 1 - y) * width + x) * 3];
    }
    bool is(int x, int y, int r, int g, int b) const
    {
        unsigned char const* p = at(x, y);
        return p[0] == r && p[1] == g && p[2] == b;
    }
};

bool read_png(std::string const& path, image* img);
// Peak signal to noise ratio of b against a, in dB (99 when equal).
double psnr(image const& a, image const& b);

#endif
