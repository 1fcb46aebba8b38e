// The names in a folder, read through a descriptor of its own so that the
// caller's keeps its place.
#include "safe_output.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

int safe_folder_names(std::vector<std::string>& names, int fd)
{
    names.clear();
    int const list_fd = openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = list_fd < 0 ? nullptr : fdopendir(list_fd);
    if (d == nullptr) {
        int const err = errno;
        if (list_fd >= 0) {
            close(list_fd);
        }
        errno = err;
        return -1;
    }
    errno = 0;
    while (dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
            names.push_back(e->d_name);
        }
        errno = 0;
    }
    int const err = errno;
    closedir(d);
    errno = err;
    return err == 0 ? 0 : -1;
}
