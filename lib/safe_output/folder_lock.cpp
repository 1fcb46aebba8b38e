// The folder that output goes into, and one run at a time on it: flock on
// the folder itself, which never moves (the output beside it may be
// swapped), and which the kernel lets go when the run ends however it ends.
#include "safe_output.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <cstdio>

int safe_open_folder(bool* readable, char const* path)
{
    *readable = true;
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) {
        // Names in it can still be made and renamed through an O_PATH one.
        *readable = false;
        fd = open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    return fd;
}

int safe_lock_folder(int dirfd, char const* waiting)
{
    if (flock(dirfd, LOCK_EX | LOCK_NB) == 0) {
        return 0;
    }
    if (errno != EWOULDBLOCK) {
        return -1;
    }
    fputs(waiting, stderr);
    while (flock(dirfd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return 0;
}
