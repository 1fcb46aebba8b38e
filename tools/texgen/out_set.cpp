// Writing the set.  The files go into a fresh folder made with mkdtemp
// beside the output folder; the user's other entries of the output folder
// are hard-linked into it (moved, where a link cannot be made); then one
// renameat2(RENAME_EXCHANGE) swaps the two folders and the old set is
// removed.  Until the swap the output folder is as it was; after it, the
// new set is all there.  A crash before the swap leaves a hidden folder
// beside it, after the swap the old pictures there; nothing is lost.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include "path.h"
#include "texgen.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif
#ifndef RENAME_EXCHANGE
#define RENAME_EXCHANGE (1 << 1)
#endif

namespace {

// What a signal handler removes, newest first: files, then folders.  Plain
// arrays, filled before they are counted, so the handler reads only what
// is complete.
struct cleanup_entry {
    char path[PATH_MAX];
    bool dir;
};
int const cleanup_capacity = 24;
cleanup_entry my_cleanup[cleanup_capacity];
volatile sig_atomic_t my_cleanup_count = 0;
// The deepest folder made for the output folder's parents, and how many
// levels of it were made.
char my_made_dirs[PATH_MAX];
volatile sig_atomic_t my_made_levels = 0;

void cleanup_push(std::string const& path, bool dir)
{
    int const n = my_cleanup_count;
    if (n >= cleanup_capacity || path.size() >= PATH_MAX) {
        return;  // too long to have been made
    }
    std::memcpy(my_cleanup[n].path, path.c_str(), path.size() + 1);
    my_cleanup[n].dir = dir;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    my_cleanup_count = n + 1;
}

// Async-signal-safe: unlink, rmdir and plain loops only.
void cleanup_run()
{
    for (int i = my_cleanup_count - 1; i >= 0; --i) {
        if (my_cleanup[i].dir) {
            rmdir(my_cleanup[i].path);
        } else {
            unlink(my_cleanup[i].path);
        }
    }
    my_cleanup_count = 0;
    char path[PATH_MAX];
    std::memcpy(path, my_made_dirs, sizeof path);
    for (int level = my_made_levels; level > 0; --level) {
        rmdir(path);
        char* slash = nullptr;
        for (char* p = path; *p != '\0'; ++p) {
            if (*p == '/') {
                slash = p;
            }
        }
        if (slash == nullptr) {
            break;
        }
        *slash = '\0';
    }
    my_made_levels = 0;
}

void on_signal(int sig)
{
    int const saved = errno;
    cleanup_run();
    errno = saved;
    // SA_RESETHAND has put back the default action: the exit status tells.
    raise(sig);
}

int const caught_signals[] = {SIGINT, SIGTERM, SIGHUP};

// Signals wait while the set changes, so that a handler never runs between
// the steps that must go together.
struct signals_held {
    sigset_t old;
    signals_held()
    {
        sigset_t set;
        sigemptyset(&set);
        for (int s : caught_signals) {
            sigaddset(&set, s);
        }
        sigprocmask(SIG_BLOCK, &set, &old);
    }
    ~signals_held() { sigprocmask(SIG_SETMASK, &old, nullptr); }
};

int rename2(char const* from, char const* to, unsigned int flags)
{
#ifdef SYS_renameat2
    return static_cast<int>(syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, flags));
#else
    errno = ENOSYS;
    return -1;
#endif
}

// Makes the missing folders of dir, like mkdir -p, and notes them for
// removal should the run fail.
int make_parents(std::string const& dir)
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
    if (up != dir && make_parents(up) != 0) {
        return 1;
    }
    if (mkdir(dir.c_str(), 0777) != 0) {
        fprintf(stderr, "texgen: %s: %s\n", dir.c_str(), strerror(errno));
        return 1;
    }
    if (dir.size() < PATH_MAX) {
        std::memcpy(my_made_dirs, dir.c_str(), dir.size() + 1);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        my_made_levels = my_made_levels + 1;
    }
    return 0;
}

int write_fully(int fd, std::vector<unsigned char> const& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t const n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return -1;
        }
        done += static_cast<size_t>(n);
    }
    return 0;
}

bool is_set_name(std::vector<texgen_file> const& files, char const* name)
{
    for (texgen_file const& f : files) {
        if (f.name == name) {
            return true;
        }
    }
    return false;
}

// Whether the sticky bit of a folder keeps us from removing or renaming an
// entry with the given owner.
bool sticky_forbids(struct stat const& dir, uid_t owner)
{
    uid_t const me = geteuid();
    return (dir.st_mode & S_ISVTX) != 0 && me != 0 && owner != me && dir.st_uid != me;
}

// The checks that can be made before anything changes: each failure here
// would otherwise come after the swap.
int check_target(std::string const& target, struct stat const& tst, std::string const& parent,
                 std::vector<texgen_file> const& files)
{
    if (access(target.c_str(), W_OK | X_OK) != 0) {
        fprintf(stderr, "texgen: %s: %s\n", target.c_str(), strerror(errno));
        return 1;
    }
    struct stat pst;
    if (stat(parent.c_str(), &pst) == 0 && sticky_forbids(pst, tst.st_uid)) {
        fprintf(stderr,
                "texgen: %s: belongs to another user in a sticky folder: texgen may not "
                "replace it\n",
                target.c_str());
        return 1;
    }
    for (texgen_file const& f : files) {
        std::string const path = target + "/" + f.name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) {
            if (errno == ENOENT) {
                continue;
            }
            fprintf(stderr, "texgen: %s: %s\n", path.c_str(), strerror(errno));
            return 1;
        }
        if (S_ISDIR(st.st_mode)) {
            fprintf(stderr, "texgen: %s: is a directory, where a picture belongs\n",
                    path.c_str());
            return 1;
        }
        if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
            fprintf(stderr, "texgen: %s: is not a regular file, where a picture belongs\n",
                    path.c_str());
            return 1;
        }
        if (sticky_forbids(tst, st.st_uid)) {
            fprintf(stderr,
                    "texgen: %s: belongs to another user in a sticky folder: texgen may "
                    "not replace it\n",
                    path.c_str());
            return 1;
        }
    }
    return 0;
}

struct carried {
    std::vector<std::string> linked;  // hard links in the fresh folder
    std::vector<std::string> moved;   // entries moved there
};

// Puts back what carry_over did.
void carry_back(carried const& c, int target_fd, int fresh_fd)
{
    for (std::string const& name : c.moved) {
        renameat(fresh_fd, name.c_str(), target_fd, name.c_str());
    }
    for (std::string const& name : c.linked) {
        unlinkat(fresh_fd, name.c_str(), 0);
    }
}

// The user's other entries of the output folder, into the fresh one.
int carry_over(carried& c, std::string const& target, int target_fd, int fresh_fd,
               std::vector<texgen_file> const& files)
{
    int const list_fd = openat(target_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = list_fd < 0 ? nullptr : fdopendir(list_fd);
    if (d == nullptr) {
        fprintf(stderr, "texgen: %s: %s\n", target.c_str(), strerror(errno));
        if (list_fd >= 0) {
            close(list_fd);
        }
        return 1;
    }
    int status = 0;
    errno = 0;
    while (dirent* e = readdir(d)) {
        char const* name = e->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0 ||
            is_set_name(files, name)) {
            errno = 0;
            continue;
        }
        if (linkat(target_fd, name, fresh_fd, name, 0) == 0) {
            c.linked.push_back(name);
        } else if (renameat(target_fd, name, fresh_fd, name) == 0) {
            c.moved.push_back(name);  // a folder, or a file that cannot be linked
        } else {
            fprintf(stderr, "texgen: %s/%s: cannot keep it beside the new pictures: %s\n",
                    target.c_str(), name, strerror(errno));
            status = 1;
            break;
        }
        errno = 0;
    }
    if (status == 0 && errno != 0) {
        fprintf(stderr, "texgen: %s: %s\n", target.c_str(), strerror(errno));
        status = 1;
    }
    closedir(d);
    if (status != 0) {
        carry_back(c, target_fd, fresh_fd);
    }
    return status;
}

// Swaps fresh and target; where the file system cannot swap, two renames
// through a name of our own, undone if the second fails.
int swap_folders(std::string const& fresh, std::string const& target, std::string const& parent,
                 std::string const& base, std::string& old_at)
{
    if (rename2(fresh.c_str(), target.c_str(), RENAME_EXCHANGE) == 0) {
        old_at = fresh;
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        return 1;
    }
    std::string hold = parent + "/." + base + ".texgen-old-XXXXXX";
    if (mkdtemp(&hold[0]) == nullptr) {
        return 1;
    }
    // An empty folder of our own is replaced by the rename.
    if (rename(target.c_str(), hold.c_str()) != 0) {
        int const err = errno;
        rmdir(hold.c_str());
        errno = err;
        return 1;
    }
    if (rename(fresh.c_str(), target.c_str()) != 0) {
        int const err = errno;
        rename(hold.c_str(), target.c_str());
        errno = err;
        return 1;
    }
    old_at = hold;
    return 0;
}

// Moves a new folder into place, never over one that has appeared since.
int place_folder(std::string const& fresh, std::string const& target)
{
    if (rename2(fresh.c_str(), target.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        return 1;
    }
    return rename(fresh.c_str(), target.c_str());
}

// Removes the old set and the links to what was kept; what cannot go is
// named, but the new set is in place.
void remove_old(std::string const& old_at, std::vector<texgen_file> const& files,
                carried const& c)
{
    int failed = 0;
    int err = 0;
    for (texgen_file const& f : files) {
        std::string const p = old_at + "/" + f.name;
        if (unlink(p.c_str()) != 0 && errno != ENOENT) {
            failed = 1, err = errno;
        }
    }
    for (std::string const& name : c.linked) {
        std::string const p = old_at + "/" + name;
        if (unlink(p.c_str()) != 0 && errno != ENOENT) {
            failed = 1, err = errno;
        }
    }
    if (rmdir(old_at.c_str()) != 0) {
        failed = 1, err = errno;
    }
    if (failed) {
        fprintf(stderr, "texgen: warning: the new pictures are in place, but the old folder %s "
                        "could not be removed: %s\n",
                old_at.c_str(), strerror(err));
    }
}

void forget_made()
{
    my_cleanup_count = 0;
    my_made_levels = 0;
}

}  // namespace

void out_set_catch_signals()
{
    for (int s : caught_signals) {
        struct sigaction sa;
        std::memset(&sa, 0, sizeof sa);
        sa.sa_handler = on_signal;
        sa.sa_flags = SA_RESETHAND | SA_NODEFER;
        sigemptyset(&sa.sa_mask);
        sigaction(s, &sa, nullptr);
    }
}

int out_set_write(std::string const& dir_arg, std::vector<texgen_file> const& files)
{
    std::string dir = dir_arg;
    while (dir.size() > 1 && dir.back() == '/') {
        dir.pop_back();
    }

    // The folder itself, where a symbolic link leads.
    std::string target;
    bool exists = false;
    struct stat tst;
    if (lstat(dir.c_str(), &tst) == 0) {
        char* real = realpath(dir.c_str(), nullptr);
        if (real == nullptr) {
            fprintf(stderr, "texgen: %s: %s\n", dir.c_str(),
                    errno == ENOENT ? "a symbolic link to nothing" : strerror(errno));
            return 1;
        }
        target = real;
        free(real);
        if (stat(target.c_str(), &tst) != 0 || !S_ISDIR(tst.st_mode)) {
            fprintf(stderr, "texgen: %s: not a directory\n", dir.c_str());
            return 1;
        }
        exists = true;
    } else if (errno == ENOENT) {
        target = dir;
    } else {
        fprintf(stderr, "texgen: %s: %s\n", dir.c_str(), strerror(errno));
        return 1;
    }
    if (target == "/") {
        fprintf(stderr, "texgen: %s: texgen does not replace the root folder\n", dir.c_str());
        return 1;
    }
    std::string const parent = path_folder(target);
    std::string const base = path_name(target);
    if (exists && check_target(target, tst, parent, files) != 0) {
        return 1;
    }
    if (!exists && make_parents(parent) != 0) {
        cleanup_run();
        return 1;
    }

    int status = 1;
    std::string fresh = parent + "/." + base + ".texgen-XXXXXX";
    if (mkdtemp(&fresh[0]) == nullptr) {
        fprintf(stderr, "texgen: %s: cannot make a folder beside it: %s\n", dir.c_str(),
                strerror(errno));
        cleanup_run();
        return 1;
    }
    cleanup_push(fresh, true);
    int const fresh_fd = open(fresh.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int target_fd = -1;
    char const* failed_name = nullptr;
    int err = 0;
    if (fresh_fd < 0) {
        err = errno;
    }
    for (size_t i = 0; fresh_fd >= 0 && i < files.size() && failed_name == nullptr; ++i) {
        texgen_file const& f = files[i];
        cleanup_push(fresh + "/" + f.name, false);
        int const fd = openat(fresh_fd, f.name.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 || write_fully(fd, f.bytes) != 0 || fsync(fd) != 0) {
            failed_name = f.name.c_str();
            err = errno;
        }
        if (fd >= 0 && close(fd) != 0 && failed_name == nullptr) {
            failed_name = f.name.c_str();
            err = errno;
        }
    }
    if (fresh_fd < 0 || failed_name != nullptr) {
        fprintf(stderr, "texgen: %s: cannot write %s: %s\n", dir.c_str(),
                failed_name != nullptr ? failed_name : "the new pictures", strerror(err));
    } else {
        // The new folder gets what the old one had, or what mkdir gives.
        if (exists) {
            if (fchown(fresh_fd, geteuid() == 0 ? tst.st_uid : static_cast<uid_t>(-1),
                       tst.st_gid) != 0) {
                // Not ours to give: it keeps our own group.
            }
            fchmod(fresh_fd, tst.st_mode & 07777);
        } else {
            mode_t const mask = umask(0);
            umask(mask);
            fchmod(fresh_fd, 0777 & ~mask);
        }

        signals_held held;
        carried kept;
        if (exists) {
            target_fd = open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        }
        if (exists && target_fd < 0) {
            fprintf(stderr, "texgen: %s: %s\n", dir.c_str(), strerror(errno));
        } else if (!exists || carry_over(kept, dir, target_fd, fresh_fd, files) == 0) {
            fsync(fresh_fd);
            std::string old_at;
            int const swapped = exists ? swap_folders(fresh, target, parent, base, old_at)
                                       : place_folder(fresh, target);
            if (swapped != 0) {
                fprintf(stderr, "texgen: %s: cannot put the new pictures in place: %s\n",
                        dir.c_str(), strerror(errno));
                if (exists) {
                    carry_back(kept, target_fd, fresh_fd);
                }
            } else {
                forget_made();
                int const parent_fd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                if (parent_fd >= 0) {
                    fsync(parent_fd);
                    close(parent_fd);
                }
                if (exists) {
                    remove_old(old_at, files, kept);
                }
                status = 0;
            }
        }
    }
    if (target_fd >= 0) {
        close(target_fd);
    }
    if (fresh_fd >= 0) {
        close(fresh_fd);
    }
    if (status != 0) {
        cleanup_run();
    }
    return status;
}
