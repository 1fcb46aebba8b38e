// What a replaced folder keeps: the new one takes over the old one's
// extended attributes (ACLs are two of them), owner, group and mode, so
// that a folder shared with a group or served by a web server stays so.
#include "safe_output.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

namespace {

// The folder's attributes by name; false with errno where they cannot be
// listed (a file system without them lists none).
bool attributes(std::map<std::string, std::string>& out, int fd)
{
    std::string names;
    for (;;) {
        ssize_t const size = flistxattr(fd, nullptr, 0);
        if (size < 0) {
            return errno == ENOTSUP;
        }
        names.assign(static_cast<size_t>(size), '\0');
        ssize_t const n = flistxattr(fd, &names[0], names.size());
        if (n >= 0) {
            names.resize(static_cast<size_t>(n));
            break;
        }
        if (errno != ERANGE) {
            return false;
        }
        // ERANGE: more came meanwhile; asked again.
    }
    for (size_t at = 0; at < names.size();) {
        std::string const name = names.c_str() + at;
        at += name.size() + 1;
        std::string value;
        for (;;) {
            ssize_t const size = fgetxattr(fd, name.c_str(), nullptr, 0);
            if (size < 0) {
                break;  // gone meanwhile, or not ours to read
            }
            value.assign(static_cast<size_t>(size), '\0');
            ssize_t const n = fgetxattr(fd, name.c_str(), &value[0], value.size());
            if (n >= 0) {
                value.resize(static_cast<size_t>(n));
                out[name] = value;
                break;
            }
            if (errno != ERANGE) {
                break;
            }
        }
    }
    return true;
}

std::string why(int err)
{
    return std::string(": ") + strerror(err);
}

}  // namespace

void safe_copy_folder_attrs(std::vector<std::string>& lost, int from_fd, int to_fd)
{
    struct stat old;
    if (fstat(from_fd, &old) != 0) {
        lost.push_back("its mode and owner" + why(errno));
        return;
    }
    std::map<std::string, std::string> have, had;
    if (!attributes(had, from_fd)) {
        lost.push_back("its extended attributes" + why(errno));
    }
    attributes(have, to_fd);
    for (auto const& h : have) {
        if (had.count(h.first) == 0 && fremovexattr(to_fd, h.first.c_str()) != 0 &&
            errno != ENODATA) {
            lost.push_back("not " + h.first + why(errno));
        }
    }
    for (auto const& h : had) {
        auto const there = have.find(h.first);
        if (there != have.end() && there->second == h.second) {
            continue;  // the same already (a security label, say)
        }
        if (fsetxattr(to_fd, h.first.c_str(), h.second.data(), h.second.size(), 0) != 0) {
            lost.push_back("its " + h.first + why(errno));
        }
    }
    // Root gives the owner; anyone may give a group of theirs.
    uid_t const me = geteuid();
    if (fchown(to_fd, me == 0 ? old.st_uid : static_cast<uid_t>(-1), old.st_gid) != 0) {
        lost.push_back("its group, " + std::to_string(old.st_gid) + why(errno));
    }
    if (me != 0 && old.st_uid != me) {
        lost.push_back("its owner, user " + std::to_string(old.st_uid) + why(EPERM));
    }
    if (fchmod(to_fd, old.st_mode & 07777) != 0) {
        lost.push_back("its mode" + why(errno));
    }
}
