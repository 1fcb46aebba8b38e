// Finding what runs killed outright left: their temporaries, which no
// living program holds any more.
#include "names.h"
#include "safe_output.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <set>

namespace {

bool has_stem(std::vector<std::string> const& stems, char const* name, size_t size)
{
    if (size <= safe_random_size || !is_random_tail(name + size - safe_random_size,
                                                    safe_random_size)) {
        return false;
    }
    size_t const stem_size = size - safe_random_size;
    for (std::string const& s : stems) {
        if (s.size() == stem_size && std::memcmp(s.data(), name, stem_size) == 0) {
            return true;
        }
    }
    return false;
}

// The entry open and locked when it is of the kind asked for, ours, and no
// one else holds it; -1 otherwise.
int hold_dead(int dirfd, char const* name, bool folder)
{
    struct stat st;
    if (fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != geteuid() ||
        (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))) {
        return -1;
    }
    int const fd = openat(dirfd, name,
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC |
                              (folder ? O_DIRECTORY : 0));
    if (fd < 0) {
        return -1;
    }
    struct stat held;
    // Held by a living run, or no lock to be had here: not ours to take.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || fstat(fd, &held) != 0 ||
        held.st_dev != st.st_dev || held.st_ino != st.st_ino || held.st_nlink == 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The folder at path inside fd ("" for fd itself), reached through no
// link; -1 when it is not there so.
int open_inside(int fd, std::string const& path)
{
    int at = openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (size_t start = 0; at >= 0 && start < path.size();) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        std::string const part = path.substr(start, end - start);
        int const next =
            openat(at, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        close(at);
        at = next;
        start = end + 1;
    }
    return at;
}

// Removes the entry at path inside fd: a plain file, or an empty folder.
void remove_inside(int fd, std::string const& path, bool folder)
{
    size_t const slash = path.rfind('/');
    std::string const name = slash == std::string::npos ? path : path.substr(slash + 1);
    int const at = open_inside(fd, slash == std::string::npos ? "" : path.substr(0, slash));
    if (at < 0) {
        return;
    }
    struct stat st;
    if (folder) {
        unlinkat(at, name.c_str(), AT_REMOVEDIR);
    } else if (fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
        unlinkat(at, name.c_str(), 0);
    }
    close(at);
}

// Whether name in dirfd still is the entry held open as fd.
bool still_named(int dirfd, std::string const& name, int fd)
{
    struct stat held, now;
    return fstat(fd, &held) == 0 &&
           fstatat(dirfd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
           held.st_dev == now.st_dev && held.st_ino == now.st_ino;
}

}  // namespace

void safe_leftovers(std::vector<safe_leftover>& out, int dirfd,
                    std::vector<std::string> const& stems, bool folders)
{
    std::vector<std::string> all, names;
    if (safe_folder_names(all, dirfd) != 0 && all.empty()) {
        return;  // a folder we may not list holds nothing we could find
    }
    for (std::string const& n : all) {
        if (has_stem(stems, n.c_str(), n.size())) {
            names.push_back(n);
        }
    }
    std::sort(names.begin(), names.end());
    for (std::string const& name : names) {
        int const fd = hold_dead(dirfd, name.c_str(), folders);
        if (fd >= 0) {
            out.push_back({name, fd});
        }
    }
}

void safe_remove_leftover_files(int dirfd, std::vector<safe_leftover>& files)
{
    for (safe_leftover& f : files) {
        if (still_named(dirfd, f.name, f.fd)) {
            unlinkat(dirfd, f.name.c_str(), 0);
        }
        close(f.fd);
        f.fd = -1;
    }
    files.clear();
}

void safe_remove_leftover_folders(std::vector<std::string>& kept, int dirfd,
                                  std::vector<safe_leftover>& folders,
                                  std::vector<std::string> const& files)
{
    // The folders the files lie in, deepest first.
    std::set<std::string> inner;
    for (std::string const& f : files) {
        for (size_t slash = f.find('/'); slash != std::string::npos; slash = f.find('/', slash + 1)) {
            inner.insert(f.substr(0, slash));
        }
    }
    std::vector<std::string> deepest(inner.begin(), inner.end());
    std::sort(deepest.begin(), deepest.end(), [](std::string const& a, std::string const& b) {
        return a.size() > b.size();
    });
    for (safe_leftover& l : folders) {
        for (std::string const& f : files) {
            remove_inside(l.fd, f, false);
        }
        for (std::string const& d : deepest) {
            remove_inside(l.fd, d, true);
        }
        if (still_named(dirfd, l.name, l.fd) &&
            unlinkat(dirfd, l.name.c_str(), AT_REMOVEDIR) != 0) {
            kept.push_back(l.name);
        }
        close(l.fd);
        l.fd = -1;
    }
    folders.clear();
}
