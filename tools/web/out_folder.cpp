// The published folder, replaced whole by lib/safe_output: made in a work
// folder beside OUT and put in its place in one step.  What is voska-web's
// own: an OUT that is there is replaced only when it holds nothing but what
// a publish writes, and the words.
#include "pictures.h"
#include "safe_output.h"
#include "web.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

char const* const web_runtime_files[] = {"index.html", "voska.css", "voska.js", "voska-wasm.js",
                                         nullptr};

namespace {

std::string my_out;  // as given
std::vector<std::pair<std::string, std::string>> my_files;  // path inside, bytes

// Every file a publish writes, by its path inside the folder.
std::vector<std::string> publish_files()
{
    std::vector<std::string> files;
    for (char const* const* f = web_runtime_files; *f != nullptr; ++f) {
        files.push_back(*f);
    }
    for (my_picture const& p : my_pictures) {
        files.push_back(std::string("tex/") + p.name + ".js");
    }
    for (char const* const* f = web_maker_files; *f != nullptr; ++f) {
        files.push_back(*f);
    }
    return files;
}

// Whether an entry of a folder (inside the published one at prefix, "" or
// "tex/") is one a publish writes: one of its files, or the folder they
// lie in.
bool is_ours(int fd, std::string const& prefix, char const* name, bool* folder)
{
    struct stat st;
    if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return false;
    }
    *folder = S_ISDIR(st.st_mode);
    std::string const path = prefix + name;
    for (std::string const& f : publish_files()) {
        if (*folder ? f.compare(0, path.size() + 1, path + "/") == 0 : f == path) {
            return true;
        }
    }
    return false;
}

// The first entry below the folder fd (shown as `shown`) that a publish did
// not write, or "" when there is none.  false with errno when it cannot be
// read.
bool foreign_entry(std::string* found, int fd, std::string const& shown,
                   std::string const& prefix)
{
    std::vector<std::string> names;
    if (safe_folder_names(names, fd) != 0) {
        return false;
    }
    bool ok = true;
    for (std::string const& name : names) {
        bool folder = false;
        if (!is_ours(fd, prefix, name.c_str(), &folder)) {
            *found = shown + "/" + name;
            break;
        }
        if (folder) {
            int const inner =
                openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            ok = inner >= 0 && foreign_entry(found, inner, shown + "/" + name,
                                             prefix + name + "/");
            int const err = errno;
            if (inner >= 0) {
                close(inner);
            }
            errno = err;
            if (!ok || !found->empty()) {
                break;
            }
        }
    }
    return ok;
}

// An OUT that is there may be replaced only when it holds nothing but what
// a publish writes.
int check_out(int fd, std::string const& shown)
{
    std::string other;
    if (!foreign_entry(&other, fd, shown, "")) {
        fprintf(stderr, "voska-web: %s: %s\n", shown.c_str(), strerror(errno));
        return 1;
    }
    if (!other.empty()) {
        fprintf(stderr,
                "voska-web: %s holds %s, which a publish does not write; not replaced "
                "(name a new folder, or an earlier publish)\n",
                shown.c_str(), other.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

bool out_begin(std::string const& out)
{
    safe_catch_signals(false);
    my_out = out;
    my_files.clear();
    return true;
}

bool out_write(std::string const& name, std::string const& text)
{
    my_files.push_back({name, text});
    return true;
}

bool out_commit()
{
    safe_folder_job job;
    job.program = "voska-web";
    job.out = my_out;
    for (auto const& f : my_files) {
        job.files.push_back({f.first, reinterpret_cast<unsigned char const*>(f.second.data()),
                             f.second.size()});
    }
    job.tail = ".voska-web-";
    job.noun = "a file of the page";
    job.set = "the new page";
    job.a_run = "a publish";
    job.waiting = "voska-web: " + my_out + ": another run is writing beside it; waiting for it to "
                  "finish\n";
    job.check = check_out;
    int const status = safe_replace_folder(job);
    my_files.clear();
    return status == 0;
}

void out_abandon()
{
    my_files.clear();
}
