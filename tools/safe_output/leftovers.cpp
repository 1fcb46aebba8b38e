// Finding what runs killed outright left: their temporaries, which no
// living program holds any more.
#include "names.h"
#include "safe_output.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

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

}  // namespace

void safe_leftovers(std::vector<safe_leftover>& out, int dirfd,
                    std::vector<std::string> const& stems, bool folders)
{
    int const list_fd = openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = list_fd < 0 ? nullptr : fdopendir(list_fd);
    if (d == nullptr) {
        if (list_fd >= 0) {
            close(list_fd);
        }
        return;  // a folder we may not list holds nothing we could find
    }
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
        if (has_stem(stems, e->d_name, std::strlen(e->d_name))) {
            names.push_back(e->d_name);
        }
    }
    closedir(d);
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
        struct stat held, now;
        // Still the file we hold under that name.
        if (fstat(f.fd, &held) == 0 &&
            fstatat(dirfd, f.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
            held.st_dev == now.st_dev && held.st_ino == now.st_ino) {
            unlinkat(dirfd, f.name.c_str(), 0);
        }
        close(f.fd);
        f.fd = -1;
    }
    files.clear();
}
