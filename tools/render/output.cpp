// Where the files go, and the temporaries that keep a final name from ever
// holding half a file (lib/safe_output).  Everything that could refuse the
// output is asked before anything is loaded or drawn.
#include "path.h"
#include "render.h"
#include "safe_output.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The folder the files go into, open, so that names in it mean the same
// while the pictures load from another folder (the installed ones).
std::string out_folder;
int out_folder_fd = -1;
// The temporary being written.
safe_temp my_temp;
// A PNG folder this run made: removed again, if still empty, when the run
// fails.
int made_slot = -1;
mode_t file_mode = 0644;

bool fail(std::string const& path, int err)
{
    fprintf(stderr, "voska-render: %s: %s\n", path.c_str(), strerror(err));
    return false;
}

// The names kept are absolute, so that they still name their files while
// the working directory is another.
std::string absolute(std::string const& path)
{
    if (!path.empty() && path[0] == '/') {
        return path;
    }
    char* cwd = getcwd(nullptr, 0);
    if (cwd == nullptr) {
        return path;  // no way back here by name; the files are made relative to it anyway
    }
    std::string full = cwd;
    free(cwd);
    if (path != ".") {
        full += (full == "/" ? "" : "/") + path;
    }
    return full;
}

std::string temp_stem(std::string const& final_name)
{
    return safe_stem(final_name, ".");
}

bool no_name(render_options const& o)
{
    fprintf(stderr, "voska-render: %s: the file names cannot be made from it\n", o.out.c_str());
    return false;
}

// The final paths of the run's files, all in one folder.  false after a
// message.
bool final_paths(std::vector<std::string>* paths, render_options const& o)
{
    if (o.kind != out_png_folder && o.kind != out_png_pattern) {
        paths->push_back(o.out);
        return true;
    }
    std::vector<unsigned int> times = o.times;
    if (times.empty()) {
        unsigned long long first = 0, count = 0;
        frame_range(&first, &count, o.from, o.to, o.fps);
        for (unsigned long long i = first; i < first + count; ++i) {
            times.push_back(frame_time(i, o.fps));
        }
    }
    for (unsigned int t : times) {
        std::string path;
        if (!output_png_path(&path, o, t)) {
            return no_name(o);
        }
        paths->push_back(path);
    }
    return true;
}

bool open_folder(std::string const& folder)
{
    out_folder = folder;
    // No way through a link that someone else planted where anyone may.
    std::string real, refused;
    if (safe_resolve(&real, &refused, folder) != 0 && !refused.empty()) {
        fprintf(stderr, "voska-render: %s: %s\n", refused.c_str(), safe_link_refusal);
        return false;
    }
    // Writable but not readable: files can be made in it, only no leftovers
    // of earlier runs can be looked for.
    bool readable = true;
    out_folder_fd = safe_open_folder(&readable, real.empty() ? folder.c_str() : real.c_str());
    return out_folder_fd >= 0 || fail(folder, errno);
}

// What earlier runs on the same names left when they were killed outright.
void remove_leftovers(std::vector<std::string> const& paths)
{
    std::vector<std::string> stems;
    for (std::string const& p : paths) {
        stems.push_back(temp_stem(path_name(p)));
    }
    std::vector<safe_leftover> found;
    safe_leftovers(found, out_folder_fd, stems, false);
    safe_remove_leftover_files(out_folder_fd, found);
}

// Each final name must be one the run may put a file on: not a folder (nor
// a link to one), nor another user's in a sticky folder.
bool check_names(std::vector<std::string> const& paths)
{
    struct stat folder;
    if (fstat(out_folder_fd, &folder) != 0) {
        return fail(out_folder, errno);
    }
    for (std::string const& path : paths) {
        std::string const n = path_name(path);
        struct stat st;
        if (fstatat(out_folder_fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) {
                continue;
            }
            return fail(path, errno);
        }
        struct stat to;
        bool const folder_there =
            S_ISDIR(st.st_mode) ||
            (S_ISLNK(st.st_mode) && fstatat(out_folder_fd, n.c_str(), &to, 0) == 0 &&
             S_ISDIR(to.st_mode));
        if (folder_there) {
            return fail(path, EISDIR);
        }
        if (safe_sticky_forbids(folder, st.st_uid)) {
            fprintf(stderr,
                    "voska-render: %s: belongs to another user in a sticky folder: "
                    "voska-render may not replace it\n",
                    path.c_str());
            return false;
        }
    }
    return true;
}

// Whether files can be made in the folder: by making a temporary there.
bool check_place(std::string const& final_path)
{
    std::string temp;
    int const fd = output_begin(&temp, final_path);
    if (fd < 0) {
        return false;
    }
    close(fd);
    output_abandon();
    return true;
}

}  // namespace

bool output_prepare(render_options const& o)
{
    // SIGPIPE too: a listing piped into head ends the run that way.
    safe_catch_signals(true);
    // The mode a plain new file would get; the temporary's is 0600.
    mode_t const mask = umask(0);
    umask(mask);
    file_mode = 0666 & ~mask;

    std::string folder;
    if (o.kind == out_png_folder) {
        std::string real, refused;
        if (safe_resolve(&real, &refused, o.out) != 0 && !refused.empty()) {
            fprintf(stderr, "voska-render: %s: %s\n", refused.c_str(), safe_link_refusal);
            return false;
        }
        struct stat st;
        if (stat(o.out.c_str(), &st) != 0) {
            int const err = errno;
            if (err != ENOENT) {
                return fail(o.out, err);
            }
            safe_signals_held held;
            if (mkdir(o.out.c_str(), 0777) != 0) {
                return fail(o.out, errno);
            }
            made_slot = safe_cleanup_add(AT_FDCWD, absolute(o.out).c_str(), true);
        } else if (!S_ISDIR(st.st_mode)) {
            return fail(o.out, ENOTDIR);
        }
        folder = o.out;
    } else {
        // A pattern's folder holds no %u (the options see to that), so any
        // frame's name tells it.
        std::string first;
        if (!output_png_path(&first, o, 0)) {
            return no_name(o);
        }
        folder = path_folder(first);
    }
    if (!open_folder(folder)) {
        return false;
    }
    std::vector<std::string> paths;
    if (!final_paths(&paths, o)) {
        return false;
    }
    if (paths.empty()) {
        std::string path;
        if (!output_png_path(&path, o, o.from)) {
            return no_name(o);
        }
        paths.push_back(path);
    }
    remove_leftovers(paths);
    return check_names(paths) && check_place(paths[0]);
}

void output_finished()
{
    safe_cleanup_drop(made_slot);
    made_slot = -1;
}

bool output_png_path(std::string* path, render_options const& o, unsigned int t)
{
    if (o.kind == out_png_folder) {
        char name[32];
        int const n = snprintf(name, sizeof name, "frame-%05u.png", t);
        if (n < 0 || static_cast<size_t>(n) >= sizeof name) {
            return false;
        }
        *path = o.out + "/" + name;
        return true;
    }
    if (o.kind != out_png_pattern) {
        *path = o.out;
        return true;
    }
    // The options let through one %u, its width at most 10; the name is
    // made whole, in a buffer of its size, or not at all.
    int const n = snprintf(nullptr, 0, o.out.c_str(), t);
    if (n < 0) {
        return false;
    }
    std::vector<char> buf(static_cast<size_t>(n) + 1);
    if (snprintf(buf.data(), buf.size(), o.out.c_str(), t) != n) {
        return false;
    }
    path->assign(buf.data(), static_cast<size_t>(n));
    return true;
}

int output_begin(std::string* temp_path, std::string const& final_path)
{
    output_abandon();
    std::string const folder = path_folder(final_path);
    if (out_folder_fd < 0 || folder != out_folder) {
        if (out_folder_fd >= 0) {
            close(out_folder_fd);
        }
        if (!open_folder(folder)) {
            return -1;
        }
    }
    if (safe_temp_file(my_temp, out_folder_fd, temp_stem(path_name(final_path))) != 0) {
        int const err = errno;
        return fail(err == ENOENT || err == ENOTDIR ? folder : final_path, err), -1;
    }
    int const fd = fcntl(my_temp.fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        int const err = errno;
        output_abandon();
        return fail(final_path, err), -1;
    }
    *temp_path = absolute(folder) + "/" + my_temp.name;
    return fd;
}

bool output_commit(std::string const& final_path)
{
    if (my_temp.fd < 0) {
        return false;
    }
    fchmod(my_temp.fd, file_mode);
    if (safe_commit(my_temp, out_folder_fd, path_name(final_path).c_str(), 0) != 0) {
        int const err = errno;
        output_abandon();
        return fail(final_path, err);
    }
    return true;
}

void output_abandon()
{
    safe_discard(my_temp);
}
