// texgen: makes every picture in memory, then puts the whole set in the
// output folder at once (out_set.cpp), so a failed run leaves an existing
// tex/ as it was.
#include "texgen.h"

#include <cstdio>
#include <new>
#include <string>

namespace {

int run(texgen_options const& opts)
{
    std::vector<texgen_file> files;
    if (pictures_make(files, opts) != 0) {
        return 1;
    }
    return out_set_write(opts.out_dir, files);
}

}  // namespace

int main(int argc, char** argv)
{
    out_set_catch_signals();
    // Out of memory, wherever it happens (the C libraries' failures are
    // turned into the same exception), ends the run with one line; the
    // folder changes only in out_set_write, which cleans up after itself.
    try {
        texgen_options opts;
        int const status = options_parse(opts, argc, argv);
        if (status != -1) {
            return status;
        }
        return run(opts);
    } catch (std::bad_alloc const&) {
        fputs("texgen: out of memory\n", stderr);
        return 1;
    }
}
