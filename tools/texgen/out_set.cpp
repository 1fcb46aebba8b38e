// Writing the set: the folder replaced whole by lib/safe_output, the
// user's other entries of it carried over, in texgen's words.
#include "safe_output.h"
#include "texgen.h"

void out_set_catch_signals()
{
    safe_catch_signals(false);
}

int out_set_write(std::string const& dir, std::vector<texgen_file> const& files)
{
    safe_folder_job job;
    job.program = "texgen";
    job.out = dir;
    for (texgen_file const& f : files) {
        job.files.push_back({f.name, f.bytes.data(), f.bytes.size()});
    }
    job.tail = ".texgen-";
    job.keep_others = true;
    job.make_parents = true;
    job.noun = "a picture";
    job.set = "the new pictures";
    job.another = "another texgen";
    std::string d = dir;
    while (d.size() > 1 && d.back() == '/') {
        d.pop_back();
    }
    job.waiting = "texgen: " + d + ": another texgen is at work there; waiting for it to finish\n";
    return safe_replace_folder(job);
}
