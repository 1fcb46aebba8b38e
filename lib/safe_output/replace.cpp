// Renames that do not replace, or that swap, and what a sticky folder
// allows.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include "safe_output.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Tries the kernel's flagged rename first and, only when that is unsupported, imitates the
// no-replace case with a lookup and a plain rename; a separate test judges sticky folders from
// ownership alone.
int rename2(int from_dirfd, char const* from, int to_dirfd, char const* to, unsigned int flags)
{
#ifdef SYS_renameat2
    return static_cast<int>(syscall(SYS_renameat2, from_dirfd, from, to_dirfd, to, flags));
#else
    errno = ENOSYS;
    return -1;
#endif
}

bool unsupported(int err)
{
    return err == EINVAL || err == ENOSYS || err == ENOTSUP;
}

}  // namespace

int safe_rename(int from_dirfd, char const* from, int to_dirfd, char const* to,
                unsigned int flags)
{
    if (flags == 0) {
        return renameat(from_dirfd, from, to_dirfd, to);
    }
    if (rename2(from_dirfd, from, to_dirfd, to, flags) == 0) {
        return 0;
    }
    // Any other error, such as EEXIST for a taken name, is the real answer and must not reach the
    // fallback.
    if (!unsupported(errno)) {
        return -1;
    }
    // Two names cannot be swapped by one plain rename, so ENOSYS and ENOTSUP also become EINVAL
    // here.
    if ((flags & RENAME_EXCHANGE) != 0) {
        errno = EINVAL;
        return -1;
    }
    struct stat st;
    if (fstatat(to_dirfd, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    return renameat(from_dirfd, from, to_dirfd, to);
}

bool safe_sticky_forbids(struct stat const& folder, uid_t owner)
{
    uid_t const me = geteuid();
    // With folder mode 1777 owned by root, user 1001 is forbidden an entry of user 1000.
    return (folder.st_mode & S_ISVTX) != 0 && me != 0 && owner != me && folder.st_uid != me;
}
