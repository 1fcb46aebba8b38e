// Following the links of a path one part at a time, so that each link can
// be asked who made it and where it lies before it is followed: in /tmp and
// the like, anyone may plant one.
#include "safe_output.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <deque>

char const safe_link_refusal[] =
    "a link owned by another user, in a folder anyone may write to: not followed";

namespace {

int const max_links = 40;  // as the kernel's own limit

// A part of a path, and whether a link's text gave it.
struct part_of {
    std::string name;
    bool from_link;
};

std::deque<part_of> parts_of(std::string const& path, bool from_link)
{
    std::deque<part_of> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        if (end > start) {
            parts.push_back({path.substr(start, end - start), from_link});
        }
        start = end + 1;
    }
    return parts;
}

std::string joined(std::string const& folder, std::string const& name)
{
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// Whether a link of this owner, in this folder, may be followed.
bool may_follow(struct stat const& folder, uid_t owner)
{
    bool const open_to_all = (folder.st_mode & (S_ISVTX | S_IWOTH)) != 0;
    return !open_to_all || owner == geteuid() || owner == 0 || owner == folder.st_uid;
}

}  // namespace

int safe_resolve(std::string* real, std::string* refused, std::string const& path)
{
    refused->clear();
    if (path.empty()) {
        errno = ENOENT;
        return -1;
    }
    std::string at;
    if (path[0] == '/') {
        at = "/";
    } else {
        char* cwd = getcwd(nullptr, 0);
        if (cwd == nullptr) {
            return -1;
        }
        at = cwd;
        free(cwd);
    }
    // The path as reached so far, for naming a refused link.
    std::string shown = path[0] == '/' ? "" : ".";
    std::deque<part_of> todo = parts_of(path, false);
    int links = 0;
    while (!todo.empty()) {
        std::string const part = todo.front().name;
        bool const from_link = todo.front().from_link;
        todo.pop_front();
        if (part == ".") {
            continue;
        }
        if (part == "..") {
            size_t const slash = at.find_last_of('/');
            at = slash == 0 || slash == std::string::npos ? "/" : at.substr(0, slash);
            shown += "/..";
            continue;
        }
        std::string const next = joined(at, part);
        shown = shown.empty() ? "/" + part : shown + "/" + part;
        struct stat st;
        if (lstat(next.c_str(), &st) != 0) {
            if (errno != ENOENT) {
                return -1;
            }
            if (from_link) {
                errno = ENOENT;  // a link to nothing: not to be made
                return -1;
            }
            // Missing from here on: the rest as written.
            std::string rest = next;
            for (part_of const& p : todo) {
                rest += "/" + p.name;
            }
            *real = rest;
            return 0;
        }
        if (S_ISLNK(st.st_mode)) {
            struct stat folder;
            if (stat(at.c_str(), &folder) != 0) {
                return -1;
            }
            if (!may_follow(folder, st.st_uid)) {
                *refused = shown.compare(0, 2, "./") == 0 ? shown.substr(2) : shown;
                errno = EPERM;
                return -1;
            }
            if (++links > max_links) {
                errno = ELOOP;
                return -1;
            }
            std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1,
                               '\0');
            ssize_t const n = readlink(next.c_str(), &target[0], target.size());
            if (n < 0) {
                return -1;
            }
            if (static_cast<size_t>(n) >= target.size()) {
                errno = ENAMETOOLONG;  // grew meanwhile
                return -1;
            }
            target.resize(static_cast<size_t>(n));
            std::deque<part_of> more = parts_of(target, true);
            todo.insert(todo.begin(), more.begin(), more.end());
            if (!target.empty() && target[0] == '/') {
                at = "/";
            }
            continue;
        }
        if (!S_ISDIR(st.st_mode) && !todo.empty()) {
            errno = ENOTDIR;
            return -1;
        }
        at = next;
    }
    *real = at;
    return 0;
}
