// Putting things where they belong: a work folder of this run's once it is
// done with, and whatever runs killed outright (SIGKILL, a crash) left
// beside the folder or inside it.  The rule is the same for every work
// folder, before the swap or after it: the run's files go, second names of
// the folder's own files go, and everything else is the user's: it goes
// back into the folder where the run carries the user's entries over, and
// stays where it is otherwise.
#include "folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

std::vector<std::string> folder_names(int fd)
{
    std::vector<std::string> names;
    safe_folder_names(names, fd);  // one that cannot be read holds nothing to settle
    return names;
}

bool same_file(struct stat const& a, struct stat const& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::vector<std::string> job_paths(folder_place const& p)
{
    std::vector<std::string> paths;
    for (safe_file_data const& f : p.job->files) {
        paths.push_back(f.path);
    }
    return paths;
}

// A work folder's path for messages, beside the folder as it was named.
std::string beside(folder_place const& p, std::string const& name)
{
    size_t const slash = p.dir.find_last_of('/');
    if (slash == std::string::npos) {
        return name;
    }
    return (slash == 0 ? "" : p.dir.substr(0, slash)) + "/" + name;
}

std::string and_more(std::string const& first, size_t count)
{
    return count > 1 ? first + " and " + std::to_string(count - 1) + " more" : first;
}

void say_recovered(folder_place const& p, std::string const& name, settled const& s)
{
    if (s.put_back > 0) {
        say(p, "warning: " + p.dir + ": put back " +
                   and_more(s.first, static_cast<size_t>(s.put_back)) + ", which " +
                   p.job->a_run + " that was stopped had moved to " + beside(p, name));
    }
    if (s.kept.empty()) {
        return;
    }
    if (p.job->keep_others) {
        say(p, "warning: " + beside(p, name) + " is kept, left by " + p.job->a_run +
                   " that was stopped: it holds " + and_more(s.kept[0], s.kept.size()) +
                   ", and " + p.dir + " has another of that name");
    } else {
        say(p, "warning: " + beside(p, name) + " is kept, left by " + p.job->a_run +
                   " that was stopped: it holds files that " + p.job->a_run +
                   " does not write");
    }
}

// Renames from inside one folder to the same path inside another, making
// the folders on the way.  0, or -1 with errno.
int rename_inside(int from_fd, int to_fd, std::string const& path)
{
    size_t const slash = path.rfind('/');
    if (slash == std::string::npos) {
        return renameat(from_fd, path.c_str(), to_fd, path.c_str());
    }
    std::string const up = path.substr(0, slash);
    int const from = openat(from_fd, up.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (from < 0) {
        return -1;
    }
    int to = openat(to_fd, up.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (to < 0 && errno == ENOENT && mkdirat(to_fd, up.c_str(), 0777) == 0) {
        to = openat(to_fd, up.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    int r = -1;
    if (to >= 0) {
        std::string const name = path.substr(slash + 1);
        r = renameat(from, name.c_str(), to, name.c_str());
        int const err = errno;
        close(to);
        errno = err;
    }
    int const err = errno;
    close(from);
    errno = err;
    return r;
}

// A set that a stopped run was putting in place inside the folder:
// finished when all of it was on disk ("done"), removed otherwise.
void finish_inside(folder_place const& p, int out_fd, safe_leftover const& l)
{
    struct stat st;
    bool const whole = fstatat(l.fd, work_done, &st, AT_SYMLINK_NOFOLLOW) == 0;
    int const set_fd = openat(l.fd, work_new, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    size_t moved = 0;
    if (set_fd >= 0 && whole) {
        for (safe_file_data const& f : p.job->files) {
            if (rename_inside(set_fd, out_fd, f.path) == 0) {
                ++moved;
            }
        }
        fsync(out_fd);
    }
    if (set_fd >= 0) {
        // What is left of an unfinished set, and its folders.
        std::vector<safe_leftover> one = {{work_new, set_fd}};
        std::vector<std::string> kept;
        safe_remove_leftover_folders(kept, l.fd, one, job_paths(p));
    }
    if (moved > 0) {
        size_t const all = p.job->files.size();
        say(p, "warning: " + p.dir + ": " + p.job->a_run +
                   " that was stopped while putting its files in place had put in " +
                   std::to_string(all - moved) + " of " + std::to_string(all) + "; the other " +
                   std::to_string(moved) + " are in place now");
    }
    unlinkat(l.fd, work_done, 0);
    if (!remove_work(out_fd, l.name, l.fd)) {
        say(p, "warning: " + p.dir + "/" + l.name + " is kept, left by " + p.job->a_run +
                   " that was stopped" + why(errno));
    }
}

}  // namespace

bool remove_work(int dirfd, std::string const& name, int work_fd)
{
    // The mark goes only with the rest, so that what stays is still known
    // for a run's.
    std::vector<std::string> names;
    if (safe_folder_names(names, work_fd) != 0) {
        return false;
    }
    bool others = false;
    for (std::string const& n : names) {
        others = others || n != work_mark_name;
    }
    if (others) {
        errno = ENOTEMPTY;
        return false;
    }
    unlinkat(work_fd, work_mark_name, 0);
    return unlinkat(dirfd, name.c_str(), AT_REMOVEDIR) == 0;
}

settled settle(folder_place& p, int work_fd, char const* name)
{
    settled s;
    int const fd = openat(work_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        s.gone = errno == ENOENT;
        s.err = errno;
        return s;
    }
    if (!p.job->keep_others) {
        std::vector<safe_leftover> one = {{name, fd}};
        std::vector<std::string> kept;
        safe_remove_leftover_folders(kept, work_fd, one, job_paths(p));
        s.gone = kept.empty();
        if (!s.gone) {
            s.kept.push_back(name);
        }
        return s;
    }
    int out_fd = place_open(p);
    for (std::string const& e : folder_names(fd)) {
        char const* entry = e.c_str();
        struct stat here, there;
        if (fstatat(fd, entry, &here, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        if (is_top_file(p, entry) && !S_ISDIR(here.st_mode)) {
            unlinkat(fd, entry, 0);
            continue;
        }
        if (out_fd < 0 && mkdirat(p.parent_fd, p.base.c_str(), 0777) == 0) {
            out_fd = place_open(p);  // gone since: made again for what is the user's
        }
        if (out_fd >= 0 && fstatat(out_fd, entry, &there, AT_SYMLINK_NOFOLLOW) == 0) {
            if (same_file(here, there) && !S_ISDIR(here.st_mode)) {
                unlinkat(fd, entry, 0);  // a second name of the folder's own file
            } else {
                s.kept.push_back(e);
            }
        } else if (out_fd >= 0 && safe_rename(fd, entry, out_fd, entry, RENAME_NOREPLACE) == 0) {
            if (s.put_back++ == 0) {
                s.first = e;
            }
        } else {
            s.kept.push_back(e);
        }
    }
    if (out_fd >= 0) {
        fsync(out_fd);
        close(out_fd);
    }
    close(fd);
    s.gone = unlinkat(work_fd, name, AT_REMOVEDIR) == 0;
    s.err = s.gone ? 0 : errno;
    return s;
}

void recover(folder_place& p)
{
    std::vector<safe_leftover> found;
    safe_work_leftovers(found, p.parent_fd, place_stem(p));
    for (safe_leftover& l : found) {
        struct stat st;
        if (fstatat(l.fd, work_old, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            fstatat(p.parent_fd, p.base.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 &&
            errno == ENOENT && safe_rename(l.fd, work_old, p.parent_fd, p.base.c_str(),
                                           RENAME_NOREPLACE) == 0) {
            // Stopped between the two renames that stand in for a swap: the
            // old folder goes back under its name.
            say(p, "warning: " + p.dir + ": put back from " + beside(p, l.name) +
                       ", where " + p.job->a_run + " that was stopped had moved it");
        }
        settled all;
        for (char const* sub : {work_new, work_old}) {
            settled const s = settle(p, l.fd, sub);
            all.put_back += s.put_back;
            if (all.first.empty()) {
                all.first = s.first;
            }
            all.kept.insert(all.kept.end(), s.kept.begin(), s.kept.end());
        }
        unlinkat(l.fd, work_done, 0);
        remove_work(p.parent_fd, l.name, l.fd);
        say_recovered(p, l.name, all);
        close(l.fd);
    }
    int const out_fd = place_open(p);
    if (out_fd < 0) {
        return;
    }
    std::vector<safe_leftover> inside;
    safe_work_leftovers(inside, out_fd, p.job->tail);
    for (safe_leftover& l : inside) {
        finish_inside(p, out_fd, l);
        close(l.fd);
    }
    close(out_fd);
}
