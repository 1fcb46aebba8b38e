// Where a replaced folder is: found (links followed where that is safe),
// the folders around it made, and this run's turn on it.
#include "folder.h"
#include "path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

// Turns the output path into an absolute place to work at: the folder, the one around it and its
// name there, all held in one folder_place. The stages must run in order: place_find fills the
// paths, place_make_parents creates what is missing, place_lock opens parent_fd, and place_refresh
// looks the folder up through it. place_open and place_keep_folder then rely on that descriptor,
// until place_close gives it up. The stages that can fail say why on stderr and return 1.
char const work_new[] = "folder";
char const work_old[] = "old";
char const work_done[] = "done";

namespace {

// Recurses up to the nearest folder that exists, then creates downwards. With only /a there,
// /a/b/c lists /a/b first and /a/b/c second; in an empty clean-up list the deeper one gets the
// higher slot, so run_list removes it first.
int make_folder(folder_place& p, std::string const& dir)
{
    struct stat st;
    if (stat(dir.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            return 0;
        }
        say(p, dir + why(ENOTDIR));
        return 1;
    }
    if (errno != ENOENT) {
        say(p, dir + why(errno));
        return 1;
    }
    std::string const up = path_folder(dir);
    if (up != dir && make_folder(p, up) != 0) {
        return 1;
    }
    // Held from mkdir until the slot is taken: a signal between the two would end the run with a
    // folder nobody has listed.
    safe_signals_held held;
    if (mkdir(dir.c_str(), 0777) != 0) {
        say(p, dir + why(errno));
        return 1;
    }
    // The slot is -1 when the list is full; safe_cleanup_drop ignores that.
    p.made.push_back(safe_cleanup_add(AT_FDCWD, dir.c_str(), true));
    return 0;
}

}  // namespace

void say(folder_place const& p, std::string const& text)
{
    std::string const line = p.job->program + ": " + text + "\n";
    fputs(line.c_str(), stderr);
}

std::string why(int err)
{
    return std::string(": ") + strerror(err);
}

std::string place_stem(folder_place const& p)
{
    return safe_stem(p.base, p.job->tail);
}

// Compares whole paths, so a job file "a/b" matches no entry name, not even "a".
bool is_top_file(folder_place const& p, char const* name)
{
    for (safe_file_data const& f : p.job->files) {
        if (f.path == name) {
            return true;
        }
    }
    return false;
}

int place_find(folder_place& p, safe_folder_job const& job)
{
    // Set before anything can fail, since say reads the program name through it. Only the pointer
    // is kept: the job must outlive p.
    p.job = &job;
    p.dir = job.out;
    // "out//" becomes "out", while "/" stays. The lstat below needs this, as a trailing slash
    // would make it follow a link.
    while (p.dir.size() > 1 && p.dir.back() == '/') {
        p.dir.pop_back();
    }
    std::string refused;
    if (safe_resolve(&p.target, &refused, p.dir) != 0) {
        if (!refused.empty()) {
            say(p, refused + ": " + safe_link_refusal);
        } else {
            char const* what = errno == ENOENT ? "a symbolic link to nothing" : strerror(errno);
            say(p, p.dir + ": " + what);
        }
        return 1;
    }
    struct stat st;
    if (stat(p.target.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) {
            say(p, p.dir + why(ENOTDIR));
            return 1;
        }
    } else if (errno != ENOENT) {
        // ENOENT is no failure: the folder is then made new.
        say(p, p.dir + why(errno));
        return 1;
    }
    if (p.target == "/") {
        say(p, p.dir + ": " + job.program + " does not replace the root folder");
        return 1;
    }
    p.parent = path_folder(p.target);
    p.base = path_name(p.target);
    struct stat named;
    bool const linked = lstat(p.dir.c_str(), &named) == 0 && S_ISLNK(named.st_mode);
    p.shown_parent = linked ? p.parent : path_folder(p.dir);
    return 0;
}

int place_make_parents(folder_place& p)
{
    return p.job->make_parents ? make_folder(p, p.parent) : 0;
}

int place_lock(folder_place& p)
{
    bool readable = true;
    p.parent_fd = safe_open_folder(&readable, p.parent.c_str());
    if (p.parent_fd < 0) {
        say(p, p.shown_parent + why(errno));
        return 1;
    }
    if (!readable) {
        // Writable but not readable: the folder can be written, only there
        // is no lock to take and no listing to find what killed runs left.
        say(p, "warning: " + p.shown_parent + ": may not be read, so " + p.job->program +
                   " can neither wait for " + p.job->another +
                   " there nor tidy up after one that was stopped");
        return 0;
    }
    if (safe_lock_folder(p.parent_fd, p.job->waiting.c_str()) != 0) {
        say(p, p.shown_parent + ": cannot take its lock" + why(errno));
        return 1;
    }
    return 0;
}

void place_refresh(folder_place& p)
{
    // Looked up only after the lock and recover, which may change what is there. A link or a plain
    // file counts as no folder; p.st is meaningful only when exists is true.
    p.exists = fstatat(p.parent_fd, p.base.c_str(), &p.st, AT_SYMLINK_NOFOLLOW) == 0 &&
               S_ISDIR(p.st.st_mode);
}

int place_open(folder_place const& p)
{
    return openat(p.parent_fd, p.base.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool place_keep_folder(folder_place const& p)
{
    struct statx sx;
    // The mask tells whether the kernel reports this attribute at all; without it, a clear bit
    // proves nothing.
    if (statx(p.parent_fd, p.base.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &sx) == 0 &&
        (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
        (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0) {
        return true;
    }
    struct stat up, here;
    if (fstat(p.parent_fd, &up) == 0 && up.st_dev != p.st.st_dev) {
        return true;  // a kernel that does not say: another file system
    }
    // Device and inode together identify the folder, whatever path led to it.
    return stat(".", &here) == 0 && here.st_dev == p.st.st_dev && here.st_ino == p.st.st_ino;
}

void place_close(folder_place& p)
{
    if (p.parent_fd >= 0) {
        close(p.parent_fd);  // the lock goes with it
        p.parent_fd = -1;
    }
}
