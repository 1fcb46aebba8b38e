// The mark in each work folder: a run's folder is told from a look-alike of
// the user's (a folder that happens to have such a name) by what is in it,
// not by its name alone, before anything in it is removed.
#include "folder.h"
#include "names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

char const work_mark_name[] = "mark";

namespace {

char const* const mark_name = work_mark_name;
char const mark_start[] = "voska work folder ";
size_t const token_size = 4 * safe_random_size;

std::string mark_text(std::string const& folder_name, std::string const& token)
{
    return mark_start + folder_name + " " + token + "\n";
}

bool is_token(std::string const& s)
{
    if (s.size() != token_size) {
        return false;
    }
    for (size_t i = 0; i < s.size(); i += safe_random_size) {
        if (!is_random_tail(s.data() + i, safe_random_size)) {
            return false;
        }
    }
    return true;
}

enum class kind { marked, empty, foreign };

// The names in a folder other than "." and "..", up to two.
int count_entries(int fd)
{
    std::vector<std::string> names;
    if (safe_folder_names(names, fd) != 0) {
        return 2;  // not to be read: nothing to be sure of
    }
    return names.size() < 2 ? static_cast<int>(names.size()) : 2;
}

// What the folder open as fd, named name, is: marked by a run, empty (or
// holding only a mark never written), or someone else's.
kind what_is(int fd, std::string const& name)
{
    int const m = openat(fd, mark_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (m < 0) {
        return errno == ENOENT && count_entries(fd) == 0 ? kind::empty : kind::foreign;
    }
    struct stat st, folder;
    std::string text;
    bool const plain = fstat(m, &st) == 0 && fstat(fd, &folder) == 0 && S_ISREG(st.st_mode) &&
                       st.st_uid == geteuid() && st.st_dev == folder.st_dev && st.st_nlink == 1 &&
                       st.st_size < 1024;
    if (plain) {
        text.assign(static_cast<size_t>(st.st_size), '\0');
        if (!text.empty() && read(m, &text[0], text.size()) != static_cast<ssize_t>(text.size())) {
            text = "?";
        }
    }
    close(m);
    if (!plain) {
        return kind::foreign;
    }
    if (text.empty()) {
        // Killed before its mark was written: ours only while it is all there is.
        return count_entries(fd) == 1 ? kind::empty : kind::foreign;
    }
    std::string const start = mark_start + name + " ";
    if (text.size() != start.size() + token_size + 1 || text.compare(0, start.size(), start) != 0 ||
        text.back() != '\n' || !is_token(text.substr(start.size(), token_size))) {
        return kind::foreign;
    }
    return kind::marked;
}

}  // namespace

int safe_work_mark(safe_temp& t)
{
    std::string token;
    while (token.size() < token_size) {
        token += random_tail();
    }
    std::string const text = mark_text(t.name, token);
    int const fd = safe_temp_add_file(t, mark_name, 0600);
    if (fd < 0) {
        return -1;
    }
    // One write: a mark is all there or empty, never half.
    ssize_t const n = write(fd, text.data(), text.size());
    int err = n == static_cast<ssize_t>(text.size()) ? 0 : n < 0 ? errno : ENOSPC;
    if (err == 0 && fsync(fd) != 0) {
        err = errno;
    }
    if (close(fd) != 0 && err == 0) {
        err = errno;
    }
    errno = err;
    return err == 0 ? 0 : -1;
}

void safe_work_leftovers(std::vector<safe_leftover>& out, int dirfd, std::string const& stem)
{
    std::vector<safe_leftover> found;
    safe_leftovers(found, dirfd, {stem}, true);
    for (safe_leftover& l : found) {
        switch (what_is(l.fd, l.name)) {
        case kind::marked:
            out.push_back(l);
            continue;
        case kind::empty:
            unlinkat(l.fd, mark_name, 0);
            unlinkat(dirfd, l.name.c_str(), AT_REMOVEDIR);
            break;
        case kind::foreign:
            break;
        }
        close(l.fd);
    }
}
