// Where the set goes: the output folder found (a link to it followed), the
// folders around it made, and this run's turn on it.
#include "out_set.h"
#include "path.h"
#include "safe_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Resolves the named output folder, where it exists, and splits it into parent and base, makes the
// missing folders above it, and locks the parent, since the folder itself may be absent or swapped
// for another. The state builds up in one out_place, so order matters: find, make parents, lock,
// refresh. Opening and testing the folder then go by base under parent_fd, and out_place_close
// comes last.
char const out_inside_stem[] = ".texgen-";
char const out_done_name[] = ".done";

std::string out_fresh_stem(out_place const& p)
{
    return safe_stem(p.base, ".texgen-");
}

std::string out_old_stem(out_place const& p)
{
    return safe_stem(p.base, ".texgen-old-");
}

bool out_is_set_name(std::vector<texgen_file> const& files, char const* name)
{
    for (texgen_file const& f : files) {
        if (f.name == name) {
            return true;
        }
    }
    return false;
}

int out_place_find(out_place& p, std::string const& dir_arg)
{
    p.dir = dir_arg;
    // lstat would follow a link written with a slash at its end, so "pics//" becomes "pics"; a
    // lone "/" is left.
    while (p.dir.size() > 1 && p.dir.back() == '/') {
        p.dir.pop_back();
    }
    struct stat st;
    // lstat sees the link itself, so a link to nothing is refused at realpath and not mistaken for
    // a folder still to be made.
    if (lstat(p.dir.c_str(), &st) == 0) {
        char* real = realpath(p.dir.c_str(), nullptr);
        if (real == nullptr) {
            fprintf(stderr, "texgen: %s: %s\n", p.dir.c_str(),
                    errno == ENOENT ? "a symbolic link to nothing" : strerror(errno));
            return 1;
        }
        p.target = real;
        free(real);
        if (stat(p.target.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            fprintf(stderr, "texgen: %s: not a directory\n", p.dir.c_str());
            return 1;
        }
    } else if (errno == ENOENT) {
        p.target = p.dir;
    } else {
        fprintf(stderr, "texgen: %s: %s\n", p.dir.c_str(), strerror(errno));
        return 1;
    }
    if (p.target == "/") {
        fprintf(stderr, "texgen: %s: texgen does not replace the root folder\n", p.dir.c_str());
        return 1;
    }
    p.parent = path_folder(p.target);
    p.base = path_name(p.target);
    return 0;
}

namespace {

int make_folder(out_place& p, std::string const& dir)
{
    struct stat st;
    if (stat(dir.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            return 0;
        }
        fprintf(stderr, "texgen: %s: not a directory\n", dir.c_str());
        return 1;
    }
    if (errno != ENOENT) {
        fprintf(stderr, "texgen: %s: %s\n", dir.c_str(), strerror(errno));
        return 1;
    }
    std::string const up = path_folder(dir);
    if (up != dir && make_folder(p, up) != 0) {
        return 1;
    }
    // Spans mkdir and the listing after it, so that no signal can end the run with a folder made
    // but not yet listed.
    safe_signals_held held;
    if (mkdir(dir.c_str(), 0777) != 0) {
        fprintf(stderr, "texgen: %s: %s\n", dir.c_str(), strerror(errno));
        return 1;
    }
    p.made.push_back(safe_cleanup_add(AT_FDCWD, dir.c_str(), true));
    return 0;
}

}  // namespace

int out_place_make_parents(out_place& p)
{
    return make_folder(p, p.parent);
}

int out_place_lock(out_place& p)
{
    bool readable = true;
    p.parent_fd = safe_open_folder(&readable, p.parent.c_str());
    if (p.parent_fd < 0) {
        fprintf(stderr, "texgen: %s: %s\n", p.parent.c_str(), strerror(errno));
        return 1;
    }
    if (!readable) {
        // Writable but not readable: the set can be written, only there is
        // no lock to take and no listing to find what stopped runs left.
        fprintf(stderr,
                "texgen: warning: %s: may not be read, so texgen can neither wait for "
                "another texgen there nor tidy up after one that was stopped\n",
                p.parent.c_str());
        return 0;
    }
    std::string const waiting =
        "texgen: " + p.dir + ": another texgen is at work there; waiting for it to finish\n";
    if (safe_lock_folder(p.parent_fd, waiting.c_str()) != 0) {
        fprintf(stderr, "texgen: %s: cannot take its lock: %s\n", p.parent.c_str(),
                strerror(errno));
        return 1;
    }
    return 0;
}

// Has to follow the lock and out_recover, as a run waited for or the recovery may have changed
// what stands under this name. p.st is to be used only when p.exists is true.
void out_place_refresh(out_place& p)
{
    p.exists = fstatat(p.parent_fd, p.base.c_str(), &p.st, AT_SYMLINK_NOFOLLOW) == 0 &&
               S_ISDIR(p.st.st_mode);
}

int out_place_open(out_place const& p)
{
    return openat(p.parent_fd, p.base.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool out_place_keep_folder(out_place const& p)
{
    struct statx sx;
    // The mask says whether the attribute is reported at all; without it a clear bit proves
    // nothing, and the device numbers decide below.
    if (statx(p.parent_fd, p.base.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &sx) == 0 &&
        (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
        (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0) {
        return true;
    }
    struct stat up, here;
    if (fstat(p.parent_fd, &up) == 0 && up.st_dev != p.st.st_dev) {
        return true;  // a kernel that does not say: another file system
    }
    // A working directory follows the folder, not its name: after a swap, a shell standing here
    // would be left in the old folder, which is then removed.
    return stat(".", &here) == 0 && here.st_dev == p.st.st_dev && here.st_ino == p.st.st_ino;
}

void out_place_close(out_place& p)
{
    if (p.parent_fd >= 0) {
        close(p.parent_fd);  // the lock goes with it
        p.parent_fd = -1;
    }
}
