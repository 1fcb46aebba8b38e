// Putting things where they belong: a work folder of this run's once it is
// done with, and whatever runs that were stopped outright (SIGKILL, a crash)
// left beside the output folder or inside it.  The rule is the same for
// every work folder, before the swap or after it: the pictures in it go,
// second names of the output folder's files go, and everything else is the
// user's and goes back.
#include "out_set.h"
#include "path.h"
#include "safe_output.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

std::vector<std::string> folder_names(int fd)
{
    std::vector<std::string> names;
    int const list_fd = openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = list_fd < 0 ? nullptr : fdopendir(list_fd);
    if (d == nullptr) {
        if (list_fd >= 0) {
            close(list_fd);
        }
        return names;
    }
    while (dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
            names.push_back(e->d_name);
        }
    }
    closedir(d);
    return names;
}

bool same_file(struct stat const& a, struct stat const& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A work folder's path for messages, beside the folder as it was named.
std::string beside(out_place const& p, std::string const& name)
{
    std::string const up = path_folder(p.dir);
    return up == "." && p.dir.compare(0, 2, "./") != 0 ? name : up + "/" + name;
}

std::string and_more(std::string const& first, size_t count)
{
    return count > 1 ? first + " and " + std::to_string(count - 1) + " more" : first;
}

void say_recovered(out_place const& p, std::string const& name, out_settled const& s)
{
    if (s.put_back > 0) {
        fprintf(stderr,
                "texgen: warning: %s: put back %s, which a run that was stopped had moved "
                "to %s\n",
                p.dir.c_str(), and_more(s.first, static_cast<size_t>(s.put_back)).c_str(),
                beside(p, name).c_str());
    }
    if (!s.kept.empty()) {
        fprintf(stderr,
                "texgen: warning: %s is kept, left by a run that was stopped: it holds %s, "
                "and %s has another of that name\n",
                beside(p, name).c_str(), and_more(s.kept[0], s.kept.size()).c_str(),
                p.dir.c_str());
    }
}

// A set that a stopped run was putting in place inside the folder: finished
// when all of it was on disk (".done"), removed otherwise.
void finish_inside(out_place const& p, int tex_fd, safe_leftover const& l,
                   std::vector<texgen_file> const& files)
{
    struct stat st;
    bool const whole = fstatat(l.fd, out_done_name, &st, AT_SYMLINK_NOFOLLOW) == 0;
    int moved = 0;
    for (texgen_file const& f : files) {
        char const* name = f.name.c_str();
        if (fstatat(l.fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
            continue;
        }
        if (!whole) {
            unlinkat(l.fd, name, 0);
        } else if (renameat(l.fd, name, tex_fd, name) == 0) {
            ++moved;
        }
    }
    if (whole) {
        fsync(tex_fd);
        unlinkat(l.fd, out_done_name, 0);
    }
    if (moved > 0) {
        fprintf(stderr,
                "texgen: warning: %s: a run that was stopped while putting its pictures in "
                "place had put in %zu of %d; the other %d are in place now\n",
                p.dir.c_str(), files.size() - static_cast<size_t>(moved),
                static_cast<int>(files.size()), moved);
    }
    if (unlinkat(tex_fd, l.name.c_str(), AT_REMOVEDIR) != 0) {
        fprintf(stderr, "texgen: warning: %s/%s is kept, left by a run that was stopped: %s\n",
                p.dir.c_str(), l.name.c_str(), strerror(errno));
    }
}

}  // namespace

out_settled out_settle(out_place& p, int work_fd, std::string const& name,
                       std::vector<texgen_file> const& files)
{
    out_settled s;
    int tex_fd = out_place_open(p);
    for (std::string const& e : folder_names(work_fd)) {
        char const* entry = e.c_str();
        struct stat here, there;
        if (fstatat(work_fd, entry, &here, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        if (out_is_set_name(files, entry) && !S_ISDIR(here.st_mode)) {
            unlinkat(work_fd, entry, 0);
            continue;
        }
        if (tex_fd < 0 && mkdirat(p.parent_fd, p.base.c_str(), 0777) == 0) {
            tex_fd = out_place_open(p);  // gone since: made again for what is the user's
        }
        if (tex_fd >= 0 && fstatat(tex_fd, entry, &there, AT_SYMLINK_NOFOLLOW) == 0) {
            if (same_file(here, there) && !S_ISDIR(here.st_mode)) {
                unlinkat(work_fd, entry, 0);  // a second name of the folder's own file
            } else {
                s.kept.push_back(e);
            }
        } else if (tex_fd >= 0 &&
                   safe_rename(work_fd, entry, tex_fd, entry, RENAME_NOREPLACE) == 0) {
            if (s.put_back++ == 0) {
                s.first = e;
            }
        } else {
            s.kept.push_back(e);
        }
    }
    if (tex_fd >= 0) {
        fsync(tex_fd);
        close(tex_fd);
    }
    s.gone = unlinkat(p.parent_fd, name.c_str(), AT_REMOVEDIR) == 0;
    s.err = s.gone ? 0 : errno;
    return s;
}

void out_recover(out_place& p, std::vector<texgen_file> const& files)
{
    std::string const old_stem = out_old_stem(p);
    std::vector<safe_leftover> found;
    safe_leftovers(found, p.parent_fd, {out_fresh_stem(p), old_stem}, true);
    struct stat st;
    if (!found.empty() && fstatat(p.parent_fd, p.base.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 &&
        errno == ENOENT) {
        // Stopped between the two renames that stand in for a swap: the
        // old folder goes back under its name.
        for (auto l = found.begin(); l != found.end(); ++l) {
            if (l->name.compare(0, old_stem.size(), old_stem) == 0 &&
                safe_rename(p.parent_fd, l->name.c_str(), p.parent_fd, p.base.c_str(),
                            RENAME_NOREPLACE) == 0) {
                fprintf(stderr,
                        "texgen: warning: %s: put back from %s, where a run that was stopped "
                        "had moved it\n",
                        p.dir.c_str(), beside(p, l->name).c_str());
                close(l->fd);
                found.erase(l);
                break;
            }
        }
    }
    for (safe_leftover& l : found) {
        say_recovered(p, l.name, out_settle(p, l.fd, l.name, files));
        close(l.fd);
    }
    int const tex_fd = out_place_open(p);
    if (tex_fd < 0) {
        return;
    }
    std::vector<safe_leftover> inside;
    safe_leftovers(inside, tex_fd, {out_inside_stem}, true);
    for (safe_leftover& l : inside) {
        finish_inside(p, tex_fd, l, files);
        close(l.fd);
    }
    close(tex_fd);
}
