// Replacing a folder whole: the steps, in the order that keeps the folder
// whole at every instant (safe_output.h says how).  A run stopped outright
// at any point leaves its work folder, marked, which the next run finds
// (nothing holds it any more) and puts right.
#include "folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

// Returned by a way of writing that cannot work here, after undoing
// everything it did: the other way is tried.
int const cannot_swap_here = 2;

// Whether an error says the folder or an entry of it cannot move.
bool is_fixed_in_place(int err)
{
    return err == EXDEV || err == EBUSY;
}

std::string sticky_refusal(folder_place const& p)
{
    return ": belongs to another user in a sticky folder: " + p.job->program +
           " may not replace it";
}

// The checks that can be made before anything changes: each failure here
// would otherwise come after the swap.
int check_target(folder_place const& p)
{
    if (faccessat(p.parent_fd, p.base.c_str(), W_OK | X_OK, 0) != 0) {
        say(p, p.target + why(errno));
        return 1;
    }
    struct stat pst;
    if (fstat(p.parent_fd, &pst) == 0 && safe_sticky_forbids(pst, p.st.st_uid)) {
        say(p, p.target + sticky_refusal(p));
        return 1;
    }
    for (safe_file_data const& f : p.job->files) {
        std::string const path = p.target + "/" + f.path;
        struct stat st;
        if (fstatat(p.parent_fd, (p.base + "/" + f.path).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT || errno == ENOTDIR) {
                continue;
            }
            say(p, path + why(errno));
            return 1;
        }
        if (S_ISDIR(st.st_mode)) {
            say(p, path + ": is a directory, where " + p.job->noun + " belongs");
            return 1;
        }
        if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
            say(p, path + ": is not a regular file, where " + p.job->noun + " belongs");
            return 1;
        }
        if (f.path.find('/') == std::string::npos && safe_sticky_forbids(p.st, st.st_uid)) {
            say(p, path + sticky_refusal(p));
            return 1;
        }
    }
    if (p.job->check == nullptr) {
        return 0;
    }
    int const fd = place_open(p);
    if (fd < 0) {
        say(p, p.dir + why(errno));
        return 1;
    }
    int const r = p.job->check(fd, p.dir);
    close(fd);
    return r;
}

int write_fully(int fd, unsigned char const* data, size_t size)
{
    size_t done = 0;
    while (done < size) {
        ssize_t const n = write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return -1;
        }
        done += static_cast<size_t>(n);
    }
    return 0;
}

// The job's files in a new folder, and the folders they lie in: listed for
// removal while the run may still fail.
struct new_set {
    int dir_fd = -1;
    struct made {
        std::string path;
        bool folder;
        int slot;
    };
    std::vector<made> entries;  // oldest first

    // Forgets them: they are in place, or about to be.
    void keep()
    {
        for (made const& m : entries) {
            safe_cleanup_drop(m.slot);
        }
        entries.clear();
    }
    // Removes those made so far.
    void remove()
    {
        for (auto m = entries.rbegin(); m != entries.rend(); ++m) {
            unlinkat(dir_fd, m->path.c_str(), m->folder ? AT_REMOVEDIR : 0);
        }
        keep();
    }
    // The folders a path lies in, made where missing.  0, or -1 with errno.
    int folders_for(std::string const& path)
    {
        for (size_t slash = path.find('/'); slash != std::string::npos;
             slash = path.find('/', slash + 1)) {
            std::string const up = path.substr(0, slash);
            safe_signals_held held;
            if (mkdirat(dir_fd, up.c_str(), 0777) == 0) {
                entries.push_back({up, true, safe_cleanup_add(dir_fd, up.c_str(), true)});
            } else if (errno != EEXIST) {
                return -1;
            }
        }
        return 0;
    }
};

// Each file created new (never through a link), written whole and synced.
int write_files(new_set& set, folder_place const& p)
{
    for (safe_file_data const& f : p.job->files) {
        char const* name = f.path.c_str();
        int fd = -1;
        if (set.folders_for(f.path) == 0) {
            safe_signals_held held;
            fd = openat(set.dir_fd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        0666);
            if (fd >= 0) {
                set.entries.push_back({f.path, false, safe_cleanup_add(set.dir_fd, name, false)});
            }
        }
        int err = fd < 0 ? errno : 0;
        if (fd >= 0 && (write_fully(fd, f.data, f.size) != 0 || fsync(fd) != 0)) {
            err = errno;
        }
        if (fd >= 0 && close(fd) != 0 && err == 0) {
            err = errno;
        }
        if (err != 0) {
            say(p, p.dir + ": cannot write " + f.path + why(err));
            return 1;
        }
    }
    fsync(set.dir_fd);
    return 0;
}

// The user's other entries of the folder, into the new one: a second name
// for each file, the rest moved.  0, or the errno of the entry that could
// not be kept (named on stderr unless it only cannot move).
int carry_over(folder_place const& p, int fresh_fd)
{
    int const out_fd = place_open(p);
    std::vector<std::string> all, names;
    if (out_fd < 0 || safe_folder_names(all, out_fd) != 0) {
        int const err = errno;
        say(p, p.dir + why(err));
        if (out_fd >= 0) {
            close(out_fd);
        }
        return err;
    }
    for (std::string const& name : all) {
        if (!is_top_file(p, name.c_str())) {
            names.push_back(name);
        }
    }
    int err = 0;
    for (size_t i = 0; err == 0 && i < names.size(); ++i) {
        char const* name = names[i].c_str();
        if (linkat(out_fd, name, fresh_fd, name, 0) == 0 ||
            renameat(out_fd, name, fresh_fd, name) == 0) {
            continue;  // moved: a folder, or a file that cannot be linked
        }
        err = errno;
        if (!is_fixed_in_place(err)) {
            say(p, p.dir + "/" + name + ": cannot keep it beside " + p.job->set + why(err));
        }
    }
    close(out_fd);
    return err;
}

// The new folder gets what the old one had; what it cannot get is said.
void take_on_folder(folder_place const& p, int fresh_fd)
{
    int const out_fd = place_open(p);
    std::vector<std::string> lost;
    if (out_fd < 0) {
        lost.push_back("its mode and owner" + why(errno));
    } else {
        safe_copy_folder_attrs(lost, out_fd, fresh_fd);
        close(out_fd);
    }
    for (std::string const& l : lost) {
        say(p, "warning: " + p.dir + ": the new folder cannot keep " + l);
    }
}

// The work folder of this run beside the folder, marked, with its new
// folder in it, open as fresh_fd.
struct work_folder {
    safe_temp t;
    int fresh_fd = -1;
    ~work_folder()
    {
        if (fresh_fd >= 0) {
            close(fresh_fd);
        }
    }
};

int make_work(work_folder& w, folder_place const& p, int in_fd, std::string const& stem,
              std::string const& where)
{
    if (safe_temp_folder(w.t, in_fd, stem) != 0 || safe_work_mark(w.t) != 0 ||
        safe_temp_add_folder(w.t, work_new, 0700) != 0 ||
        (w.fresh_fd = openat(w.t.fd, work_new, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) <
            0) {
        say(p, p.dir + ": cannot make a folder " + where + why(errno));
        safe_discard(w.t);
        return 1;
    }
    return 0;
}

// The work folder done with: what is in it settled, then itself removed.
// Says what stays.
void finish_work(folder_place& p, work_folder& w, char const* sub, bool replaced)
{
    std::string const where = p.shown_parent + "/" + w.t.name;
    settled const s = settle(p, w.t.fd, sub);
    if (s.gone && remove_work(p.parent_fd, w.t.name, w.t.fd)) {
        safe_release(w.t);
        return;
    }
    std::string why_kept;
    if (!s.kept.empty() && p.job->keep_others) {
        why_kept = "it holds " + s.kept[0] + ", which " + p.dir + " has another of";
    } else if (!s.kept.empty()) {
        why_kept = "it holds files that " + p.job->a_run + " does not write";
    } else {
        why_kept = strerror(s.gone ? errno : s.err);
    }
    if (replaced) {
        say(p, "warning: " + p.dir + ": the new folder is in place, but the old one is kept in " +
                   where + ": " + why_kept);
    } else {
        say(p, "warning: " + p.dir + ": could not put back all of it; the rest is in " +
                   where + ": " + why_kept);
    }
    safe_release(w.t);
}

// Where the file system cannot swap: the old folder into the work folder,
// the new one into place, the first undone if the second fails.
int swap_by_renames(folder_place const& p, work_folder& w)
{
    if (renameat(p.parent_fd, p.base.c_str(), w.t.fd, work_old) != 0) {
        return -1;
    }
    if (renameat(w.t.fd, work_new, p.parent_fd, p.base.c_str()) != 0) {
        int const err = errno;
        renameat(w.t.fd, work_old, p.parent_fd, p.base.c_str());
        errno = err;
        return -1;
    }
    return 0;
}

// Where there was no folder: the new one takes its name, unless one has
// appeared there since.
int place_new_folder(folder_place& p, work_folder& w, new_set& set)
{
    mode_t const mask = umask(0);
    umask(mask);
    fchmod(w.fresh_fd, 0777 & ~mask);  // what mkdir would have given
    if (safe_rename(w.t.fd, work_new, p.parent_fd, p.base.c_str(), RENAME_NOREPLACE) != 0) {
        say(p, p.dir + ": cannot put " + p.job->set + " in place" + why(errno));
        set.remove();
        safe_discard(w.t);
        return 1;
    }
    set.keep();
    fsync(p.parent_fd);
    finish_work(p, w, work_new, true);
    return 0;
}

int write_by_swap(folder_place& p)
{
    work_folder w;
    if (make_work(w, p, p.parent_fd, place_stem(p), "beside it") != 0) {
        return 1;
    }
    new_set set;
    set.dir_fd = w.fresh_fd;
    if (write_files(set, p) != 0) {
        set.remove();
        safe_discard(w.t);
        return 1;
    }

    safe_signals_held held;
    if (!p.exists) {
        return place_new_folder(p, w, set);
    }
    int const carried = p.job->keep_others ? carry_over(p, w.fresh_fd) : 0;
    if (carried != 0) {
        set.remove();
        finish_work(p, w, work_new, false);
        return is_fixed_in_place(carried) ? cannot_swap_here : 1;
    }
    take_on_folder(p, w.fresh_fd);
    fsync(w.fresh_fd);
    char const* old = work_new;
    int swapped = safe_rename(w.t.fd, work_new, p.parent_fd, p.base.c_str(), RENAME_EXCHANGE);
    if (swapped != 0 && errno == EINVAL) {
        swapped = swap_by_renames(p, w);
        old = work_old;
    }
    if (swapped != 0) {
        int const err = errno;
        set.remove();
        finish_work(p, w, work_new, false);
        if (is_fixed_in_place(err)) {
            return cannot_swap_here;
        }
        say(p, p.dir + ": cannot put " + p.job->set + " in place" + why(err));
        return 1;
    }
    // The new files are in place: from here on nothing of them is to be
    // removed.
    set.keep();
    fsync(p.parent_fd);
    finish_work(p, w, old, true);
    return 0;
}

// The mark that the whole set is on disk in the work folder.
int mark_whole(safe_temp& t)
{
    int const fd = openat(t.fd, work_done, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          0600);
    if (fd < 0) {
        return -1;
    }
    if (fsync(fd) != 0 || close(fd) != 0 || fsync(t.fd) != 0) {
        int const err = errno;
        unlinkat(t.fd, work_done, 0);
        errno = err;
        return -1;
    }
    return 0;
}

// Renames a file of the set from the new folder to its place, making the
// folders it lies in.  0, or -1 with errno.
int put_in_place(int from_fd, int to_fd, std::string const& path)
{
    int at_from = from_fd, at_to = to_fd;
    size_t const slash = path.rfind('/');
    std::string const name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (slash != std::string::npos) {
        std::string const up = path.substr(0, slash);
        at_from = openat(from_fd, up.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        mkdirat(to_fd, up.c_str(), 0777);
        at_to = openat(to_fd, up.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    int const r = at_from < 0 || at_to < 0 ? -1 : renameat(at_from, name.c_str(), at_to,
                                                            name.c_str());
    int const err = errno;
    if (at_from != from_fd && at_from >= 0) {
        close(at_from);
    }
    if (at_to != to_fd && at_to >= 0) {
        close(at_to);
    }
    errno = err;
    return r;
}

// The set written into a work folder inside the folder, marked whole once
// on disk, then renamed into place file by file.
int write_in_place(folder_place& p)
{
    int const out_fd = place_open(p);
    if (out_fd < 0) {
        say(p, p.dir + why(errno));
        return 1;
    }
    work_folder w;
    if (make_work(w, p, out_fd, p.job->tail, "in it") != 0) {
        close(out_fd);
        return 1;
    }
    new_set set;
    set.dir_fd = w.fresh_fd;
    int status = write_files(set, p);
    safe_signals_held held;
    if (status == 0 && mark_whole(w.t) != 0) {
        say(p, p.dir + ": cannot write " + work_done + why(errno));
        status = 1;
    }
    if (status != 0) {
        set.remove();
        safe_discard(w.t);
        close(out_fd);
        return 1;
    }
    // All on disk and marked so: from here on a stopped run is finished by
    // the next one.
    set.keep();
    for (safe_file_data const& f : p.job->files) {
        if (put_in_place(w.fresh_fd, out_fd, f.path) != 0) {
            say(p, p.dir + ": cannot put " + f.path + " in place" + why(errno) +
                       "; the next run will try again");
            safe_release(w.t);
            close(out_fd);
            return 1;
        }
    }
    fsync(out_fd);
    unlinkat(w.t.fd, work_done, 0);
    // The new folder holds only the folders the files lay in now.
    std::vector<safe_leftover> one = {{work_new, w.fresh_fd}};
    w.fresh_fd = -1;
    std::vector<std::string> kept;
    std::vector<std::string> paths;
    for (safe_file_data const& f : p.job->files) {
        paths.push_back(f.path);
    }
    safe_remove_leftover_folders(kept, w.t.fd, one, paths);
    safe_discard(w.t);
    close(out_fd);
    return 0;
}

}  // namespace

int safe_replace_folder(safe_folder_job const& job)
{
    safe_catch_signals(false);
    folder_place p;
    if (place_find(p, job) != 0) {
        return 1;
    }
    for (safe_file_data const& f : job.files) {
        if (job.keep_others && f.path.find('/') != std::string::npos) {
            // The user's entries are carried over at the top only.
            say(p, p.dir + ": cannot keep other entries beside " + f.path + why(EINVAL));
            return 1;
        }
    }
    int status = place_make_parents(p);
    if (status == 0) {
        status = place_lock(p);
    }
    if (status == 0) {
        recover(p);
        place_refresh(p);
        status = p.exists ? check_target(p) : 0;
    }
    if (status == 0) {
        status = p.exists && place_keep_folder(p) ? cannot_swap_here : write_by_swap(p);
        if (status == cannot_swap_here) {
            status = write_in_place(p);
        }
    }
    if (status != 0) {
        safe_cleanup();  // the folders made for it, if it was missing
    } else {
        for (int s : p.made) {
            safe_cleanup_drop(s);
        }
    }
    place_close(p);
    return status;
}
