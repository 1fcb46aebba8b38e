// Temporaries: made new beside their final place, held with flock while the
// run lives, renamed into place or removed, with what was made in them.
#include "names.h"
#include "safe_output.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

int const tries = 100;

// Takes the new temporary's lock.  false when another run, sweeping for
// leftovers, caught it before we did and removes it: then it is not ours.
bool hold_new(int fd)
{
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        return false;
    }
    // Where flock is not to be had (some network file systems) the
    // temporary is written all the same, only no other run can tell it is
    // alive.
    struct stat st;
    return fstat(fd, &st) == 0 && st.st_nlink > 0;
}

// The new file or folder, open; -1 with errno EEXIST where another name is
// to be tried, or -1.
int create(int dirfd, char const* name, bool folder)
{
    if (!folder) {
        return openat(dirfd, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    }
    if (mkdirat(dirfd, name, 0700) != 0) {
        return -1;
    }
    int const fd = openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        errno = EEXIST;  // taken away already by a run sweeping for leftovers
    }
    return fd;
}

int make_temp(safe_temp& t, int dirfd, std::string const& stem, bool folder)
{
    for (int i = 0; i < tries; ++i) {
        std::string const name = stem + random_tail();
        // Made and listed with the signals held: a handler never sees the
        // name before it is ours, nor what is ours unlisted.
        safe_signals_held held;
        int const fd = create(dirfd, name.c_str(), folder);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            return -1;
        }
        if (!hold_new(fd)) {
            close(fd);
            continue;
        }
        t.dirfd = dirfd;
        t.name = name;
        t.fd = fd;
        t.slot = safe_cleanup_add(dirfd, name.c_str(), folder);
        return 0;
    }
    errno = EEXIST;
    return -1;
}

void let_go(safe_temp& t)
{
    for (safe_temp::entry const& e : t.made) {
        safe_cleanup_drop(e.slot);
    }
    safe_cleanup_drop(t.slot);
    if (t.fd >= 0) {
        close(t.fd);  // after the name is gone or final: the lock goes with it
    }
    t = safe_temp();
}

}  // namespace

int safe_temp_file(safe_temp& t, int dirfd, std::string const& stem)
{
    return make_temp(t, dirfd, stem, false);
}

int safe_temp_folder(safe_temp& t, int dirfd, std::string const& stem)
{
    return make_temp(t, dirfd, stem, true);
}

int safe_temp_add_file(safe_temp& t, char const* name, mode_t mode)
{
    // Made and listed with the signals held, as the temporary itself.
    safe_signals_held held;
    int const fd = openat(t.fd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) {
        t.made.push_back({name, false, safe_cleanup_add(t.fd, name, false)});
    }
    return fd;
}

int safe_temp_add_folder(safe_temp& t, char const* name, mode_t mode)
{
    safe_signals_held held;
    if (mkdirat(t.fd, name, mode) != 0) {
        return -1;
    }
    t.made.push_back({name, true, safe_cleanup_add(t.fd, name, true)});
    return 0;
}

int safe_commit(safe_temp& t, int to_dirfd, char const* to, unsigned int flags)
{
    safe_signals_held held;
    if (safe_rename(t.dirfd, t.name.c_str(), to_dirfd, to, flags) != 0) {
        return -1;
    }
    let_go(t);
    return 0;
}

void safe_discard(safe_temp& t)
{
    if (t.fd < 0) {
        return;
    }
    safe_signals_held held;
    // Newest first: what lies in a folder goes before it.
    for (auto e = t.made.rbegin(); e != t.made.rend(); ++e) {
        unlinkat(t.fd, e->name.c_str(), e->folder ? AT_REMOVEDIR : 0);
    }
    struct stat st;
    bool const folder = fstat(t.fd, &st) == 0 && S_ISDIR(st.st_mode);
    unlinkat(t.dirfd, t.name.c_str(), folder ? AT_REMOVEDIR : 0);
    let_go(t);
}

void safe_release(safe_temp& t)
{
    if (t.fd >= 0) {
        safe_signals_held held;
        let_go(t);
    }
}
