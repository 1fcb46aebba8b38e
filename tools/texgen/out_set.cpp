// Writing the set.  One run at a time takes the folder around the output
// folder (a lock), first puts right what runs that were stopped left, then
// checks what could refuse the set, and writes it one of two ways:
//
// - Swapped in (the usual way): the files go into a fresh folder beside the
//   output folder; the user's other entries of the output folder are
//   hard-linked into it (moved, where a link cannot be made); then one
//   renameat2(RENAME_EXCHANGE) swaps the two folders and the old one is
//   emptied and removed.  Until the swap the output folder is as it was;
//   after it, the new set is all there.
// - Put in inside, where the folder cannot be swapped (a mount point) or
//   should keep its identity (the working directory): the files go into a
//   work folder inside it, a mark says they are all on disk, and each is
//   renamed over its old self; a run stopped after the mark is finished by
//   the next.
//
// A run stopped outright at any point leaves its work folder, which the
// next run finds (nothing holds it any more) and puts right.
#include "out_set.h"
#include "safe_output.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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

// The checks that can be made before anything changes: each failure here
// would otherwise come after the swap.
int check_target(out_place const& p, std::vector<texgen_file> const& files)
{
    if (faccessat(p.parent_fd, p.base.c_str(), W_OK | X_OK, 0) != 0) {
        fprintf(stderr, "texgen: %s: %s\n", p.target.c_str(), strerror(errno));
        return 1;
    }
    struct stat pst;
    if (fstat(p.parent_fd, &pst) == 0 && safe_sticky_forbids(pst, p.st.st_uid)) {
        fprintf(stderr,
                "texgen: %s: belongs to another user in a sticky folder: texgen may not "
                "replace it\n",
                p.target.c_str());
        return 1;
    }
    for (texgen_file const& f : files) {
        std::string const path = p.target + "/" + f.name;
        struct stat st;
        if (fstatat(p.parent_fd, (p.base + "/" + f.name).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) {
                continue;
            }
            fprintf(stderr, "texgen: %s: %s\n", path.c_str(), strerror(errno));
            return 1;
        }
        if (S_ISDIR(st.st_mode)) {
            fprintf(stderr, "texgen: %s: is a directory, where a picture belongs\n",
                    path.c_str());
            return 1;
        }
        if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
            fprintf(stderr, "texgen: %s: is not a regular file, where a picture belongs\n",
                    path.c_str());
            return 1;
        }
        if (safe_sticky_forbids(p.st, st.st_uid)) {
            fprintf(stderr,
                    "texgen: %s: belongs to another user in a sticky folder: texgen may "
                    "not replace it\n",
                    path.c_str());
            return 1;
        }
    }
    return 0;
}

int write_fully(int fd, std::vector<unsigned char> const& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t const n = write(fd, bytes.data() + done, bytes.size() - done);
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

// The pictures of this run, in a work folder: listed for removal while the
// run may still fail.
struct new_set {
    int dir_fd = -1;
    size_t written = 0;  // files made so far, in the set's order
    std::vector<int> slots;

    // Forgets them: they are in place, or about to be.
    void keep()
    {
        for (int s : slots) {
            safe_cleanup_drop(s);
        }
        slots.clear();
    }
    // Removes those made so far.
    void remove(std::vector<texgen_file> const& files)
    {
        for (size_t i = 0; i < written && i < files.size(); ++i) {
            unlinkat(dir_fd, files[i].name.c_str(), 0);
        }
        written = 0;
        keep();
    }
};

// Each file created new (never through a link), written whole and synced.
int write_pictures(new_set& set, out_place const& p, std::vector<texgen_file> const& files)
{
    for (texgen_file const& f : files) {
        int fd;
        {
            safe_signals_held held;
            fd = openat(set.dir_fd, f.name.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd >= 0) {
                set.slots.push_back(safe_cleanup_add(set.dir_fd, f.name.c_str(), false));
                ++set.written;
            }
        }
        int err = fd < 0 ? errno : 0;
        if (fd >= 0 && (write_fully(fd, f.bytes) != 0 || fsync(fd) != 0)) {
            err = errno;
        }
        if (fd >= 0 && close(fd) != 0 && err == 0) {
            err = errno;
        }
        if (err != 0) {
            fprintf(stderr, "texgen: %s: cannot write %s: %s\n", p.dir.c_str(), f.name.c_str(),
                    strerror(err));
            return 1;
        }
    }
    fsync(set.dir_fd);
    return 0;
}

// The user's other entries of the output folder, into the fresh one: a
// second name for each file, the rest moved.  0, or the errno of the entry
// that could not be kept (named on stderr unless it only cannot move).
int carry_over(out_place const& p, int fresh_fd, std::vector<texgen_file> const& files)
{
    int const tex_fd = out_place_open(p);
    int const list_fd = tex_fd < 0 ? -1 : openat(tex_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = list_fd < 0 ? nullptr : fdopendir(list_fd);
    if (d == nullptr) {
        int const err = errno;
        fprintf(stderr, "texgen: %s: %s\n", p.dir.c_str(), strerror(err));
        if (list_fd >= 0) {
            close(list_fd);
        }
        if (tex_fd >= 0) {
            close(tex_fd);
        }
        return err;
    }
    std::vector<std::string> names;
    errno = 0;
    while (dirent* e = readdir(d)) {
        char const* name = e->d_name;
        if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 &&
            !out_is_set_name(files, name)) {
            names.push_back(name);
        }
        errno = 0;
    }
    int err = errno;
    closedir(d);
    if (err != 0) {
        fprintf(stderr, "texgen: %s: %s\n", p.dir.c_str(), strerror(err));
    }
    for (size_t i = 0; err == 0 && i < names.size(); ++i) {
        char const* name = names[i].c_str();
        if (linkat(tex_fd, name, fresh_fd, name, 0) == 0 ||
            renameat(tex_fd, name, fresh_fd, name) == 0) {
            continue;  // moved: a folder, or a file that cannot be linked
        }
        err = errno;
        if (!is_fixed_in_place(err)) {
            fprintf(stderr, "texgen: %s/%s: cannot keep it beside the new pictures: %s\n",
                    p.dir.c_str(), name, strerror(err));
        }
    }
    close(tex_fd);
    return err;
}

// The fresh folder gets what the old one had: its mode, and as root its
// owner (otherwise its group, where we may give it).
void take_on_folder(int fresh_fd, struct stat const& old)
{
    if (fchown(fresh_fd, geteuid() == 0 ? old.st_uid : static_cast<uid_t>(-1), old.st_gid) != 0) {
        // Not ours to give: it keeps our own group.
    }
    fchmod(fresh_fd, old.st_mode & 07777);
}

// Where the file system cannot swap: the old folder to a name of our own,
// the fresh one into place, the first undone if the second fails.  The old
// folder's name then, in old_name.
int swap_by_renames(out_place const& p, safe_temp& fresh, std::string& old_name)
{
    safe_temp hold;
    if (safe_temp_folder(hold, p.parent_fd, out_old_stem(p)) != 0) {
        return -1;
    }
    // The empty folder of our own is replaced by the rename.
    if (renameat(p.parent_fd, p.base.c_str(), p.parent_fd, hold.name.c_str()) != 0) {
        int const err = errno;
        safe_discard(hold);
        errno = err;
        return -1;
    }
    old_name = hold.name;
    safe_release(hold);
    if (renameat(p.parent_fd, fresh.name.c_str(), p.parent_fd, p.base.c_str()) != 0) {
        int const err = errno;
        renameat(p.parent_fd, old_name.c_str(), p.parent_fd, p.base.c_str());
        errno = err;
        return -1;
    }
    return 0;
}

// Puts back into the output folder what carry_over moved from it, removes
// the fresh folder, and says what could not be put back.
void undo_fresh(out_place& p, safe_temp& fresh, std::vector<texgen_file> const& files)
{
    out_settled const s = out_settle(p, fresh.fd, fresh.name, files);
    if (!s.kept.empty()) {
        fprintf(stderr, "texgen: warning: %s: could not put back %s; it is in %s/%s\n",
                p.dir.c_str(), s.kept[0].c_str(), p.parent.c_str(), fresh.name.c_str());
    }
    safe_release(fresh);
}

// Where there was no folder: the fresh one takes its name, unless one has
// appeared there since.
int place_new_folder(out_place& p, safe_temp& fresh, new_set& set,
                     std::vector<texgen_file> const& files)
{
    mode_t const mask = umask(0);
    umask(mask);
    fchmod(fresh.fd, 0777 & ~mask);  // what mkdir would have given
    if (safe_rename(p.parent_fd, fresh.name.c_str(), p.parent_fd, p.base.c_str(),
                    RENAME_NOREPLACE) != 0) {
        fprintf(stderr, "texgen: %s: cannot put the new pictures in place: %s\n", p.dir.c_str(),
                strerror(errno));
        set.remove(files);
        safe_discard(fresh);
        return 1;
    }
    set.keep();
    safe_release(fresh);
    fsync(p.parent_fd);
    return 0;
}

// The old folder, swapped out, emptied of the old set and of the second
// names, anything new of the user's in it put back, and removed.
void remove_old_folder(out_place& p, std::string const& old_name,
                       std::vector<texgen_file> const& files)
{
    int const old_fd =
        openat(p.parent_fd, old_name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    out_settled const s = out_settle(p, old_fd, old_name, files);
    if (old_fd >= 0) {
        close(old_fd);
    }
    if (!s.gone) {
        std::string const why =
            s.kept.empty() ? strerror(s.err)
                           : "it holds " + s.kept[0] + ", which " + p.dir + " has another of";
        fprintf(stderr,
                "texgen: warning: the new pictures are in place, but the old folder %s/%s is "
                "kept: %s\n",
                p.parent.c_str(), old_name.c_str(), why.c_str());
    }
}

int write_by_swap(out_place& p, std::vector<texgen_file> const& files)
{
    safe_temp fresh;
    if (safe_temp_folder(fresh, p.parent_fd, out_fresh_stem(p)) != 0) {
        fprintf(stderr, "texgen: %s: cannot make a folder beside it: %s\n", p.dir.c_str(),
                strerror(errno));
        return 1;
    }
    new_set set;
    set.dir_fd = fresh.fd;
    if (write_pictures(set, p, files) != 0) {
        set.remove(files);
        safe_discard(fresh);
        return 1;
    }

    safe_signals_held held;
    if (!p.exists) {
        return place_new_folder(p, fresh, set, files);
    }
    int const carried = carry_over(p, fresh.fd, files);
    if (carried != 0) {
        set.remove(files);
        undo_fresh(p, fresh, files);
        return is_fixed_in_place(carried) ? cannot_swap_here : 1;
    }
    take_on_folder(fresh.fd, p.st);
    fsync(fresh.fd);
    std::string old_name = fresh.name;
    int swapped = safe_rename(p.parent_fd, fresh.name.c_str(), p.parent_fd, p.base.c_str(),
                              RENAME_EXCHANGE);
    if (swapped != 0 && errno == EINVAL) {
        swapped = swap_by_renames(p, fresh, old_name);
    }
    if (swapped != 0) {
        int const err = errno;
        set.remove(files);
        undo_fresh(p, fresh, files);
        if (is_fixed_in_place(err)) {
            return cannot_swap_here;
        }
        fprintf(stderr, "texgen: %s: cannot put the new pictures in place: %s\n", p.dir.c_str(),
                strerror(err));
        return 1;
    }
    // The new set is in place: from here on nothing of it is to be removed.
    set.keep();
    safe_release(fresh);
    fsync(p.parent_fd);
    remove_old_folder(p, old_name, files);
    return 0;
}

// The mark that the whole set is on disk in the work folder.
int mark_whole(int work_fd)
{
    int const fd =
        openat(work_fd, out_done_name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return -1;
    }
    if (fsync(fd) != 0 || close(fd) != 0 || fsync(work_fd) != 0) {
        int const err = errno;
        unlinkat(work_fd, out_done_name, 0);
        errno = err;
        return -1;
    }
    return 0;
}

// The set written into a work folder inside the output folder, marked whole
// once on disk, then renamed into place file by file.
int write_in_place(out_place& p, std::vector<texgen_file> const& files)
{
    int const tex_fd = out_place_open(p);
    safe_temp work;
    if (tex_fd < 0 || safe_temp_folder(work, tex_fd, out_inside_stem) != 0) {
        fprintf(stderr, "texgen: %s: cannot make a folder in it: %s\n", p.dir.c_str(),
                strerror(errno));
        if (tex_fd >= 0) {
            close(tex_fd);
        }
        return 1;
    }
    new_set set;
    set.dir_fd = work.fd;
    int status = write_pictures(set, p, files);
    safe_signals_held held;
    if (status == 0 && mark_whole(work.fd) != 0) {
        fprintf(stderr, "texgen: %s: cannot write %s: %s\n", p.dir.c_str(), out_done_name,
                strerror(errno));
        status = 1;
    }
    if (status != 0) {
        set.remove(files);
        safe_discard(work);
        close(tex_fd);
        return 1;
    }
    // All on disk and marked so: from here on a stopped run is finished by
    // the next one.
    set.keep();
    for (texgen_file const& f : files) {
        char const* name = f.name.c_str();
        if (renameat(work.fd, name, tex_fd, name) != 0) {
            fprintf(stderr, "texgen: %s: cannot put %s in place: %s; the next run will try again\n",
                    p.dir.c_str(), name, strerror(errno));
            safe_release(work);
            close(tex_fd);
            return 1;
        }
    }
    fsync(tex_fd);
    unlinkat(work.fd, out_done_name, 0);
    safe_discard(work);
    close(tex_fd);
    return 0;
}

}  // namespace

void out_set_catch_signals()
{
    safe_catch_signals(false);
}

int out_set_write(std::string const& dir, std::vector<texgen_file> const& files)
{
    out_place p;
    if (out_place_find(p, dir) != 0) {
        return 1;
    }
    int status = out_place_make_parents(p);
    if (status == 0) {
        status = out_place_lock(p);
    }
    if (status == 0) {
        out_recover(p, files);
        out_place_refresh(p);
        status = p.exists ? check_target(p, files) : 0;
    }
    if (status == 0) {
        status = p.exists && out_place_keep_folder(p) ? cannot_swap_here
                                                      : write_by_swap(p, files);
        if (status == cannot_swap_here) {
            status = write_in_place(p, files);
        }
    }
    if (status != 0) {
        safe_cleanup();  // the folders made for it, if it was missing
    } else {
        for (int s : p.made) {
            safe_cleanup_drop(s);
        }
    }
    out_place_close(p);
    return status;
}
