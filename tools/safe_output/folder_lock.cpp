// One run at a time on a folder: flock on the folder itself, which never
// moves (the output beside it may be swapped), and which the kernel lets go
// when the run ends however it ends.
#include "safe_output.h"

#include <sys/file.h>

#include <cerrno>
#include <cstdio>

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
