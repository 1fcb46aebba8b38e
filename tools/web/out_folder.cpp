// The published folder, made whole in a temporary beside OUT
// (lib/safe_output) and then put in its place.
#include "path.h"
#include "safe_output.h"
#include "web.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

char const* const web_runtime_files[] = {"index.html", "voska.css", "voska.js", "voska-wasm.js",
                                         nullptr};
char const* const web_pictures[] = {"5.bmp",  "4.bmp",     "3.bmp",      "2.bmp",
                                    "1.bmp",  "0.bmp",     "-1.bmp",     "-2.bmp",
                                    "-3.bmp", "photo.bmp", "string.bmp", "string2.bmp"};

namespace {

std::string my_out;      // as given, for messages
std::string my_folder;   // the folder around it
std::string my_name;     // its name there
int my_folder_fd = -1;   // open, and this run's turn on it held
safe_temp my_temp;

bool fail(std::string const& what, int err)
{
    fprintf(stderr, "voska-web: %s: %s\n", what.c_str(), strerror(err));
    return false;
}

// Every file a publish writes, by its path inside the folder.
std::vector<std::string> publish_files()
{
    std::vector<std::string> files;
    for (char const* const* f = web_runtime_files; *f != nullptr; ++f) {
        files.push_back(*f);
    }
    for (int i = 0; i < web_picture_count; ++i) {
        files.push_back(std::string("tex/") + web_pictures[i] + ".js");
    }
    for (char const* const* f = web_maker_files; *f != nullptr; ++f) {
        files.push_back(*f);
    }
    return files;
}

std::string temp_stem()
{
    return safe_stem(my_name, ".voska-web-");
}

// Whether an entry of a folder (inside the published one at prefix, "" or
// "tex/") is one a publish writes: one of its files, or the folder they
// lie in.
bool is_ours(int fd, std::string const& prefix, char const* name, bool* folder)
{
    struct stat st;
    if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return false;
    }
    *folder = S_ISDIR(st.st_mode);
    std::string const path = prefix + name;
    for (std::string const& f : publish_files()) {
        if (*folder ? f.compare(0, path.size() + 1, path + "/") == 0 : f == path) {
            return true;
        }
    }
    return false;
}

// The first entry below the folder fd (shown as `shown`) that a publish did
// not write, or "" when there is none.  false with errno when it cannot be
// read.
bool foreign_entry(std::string* found, int fd, std::string const& shown,
                   std::string const& prefix)
{
    int const list_fd = openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = list_fd < 0 ? nullptr : fdopendir(list_fd);
    if (d == nullptr) {
        int const err = errno;
        if (list_fd >= 0) {
            close(list_fd);
        }
        errno = err;
        return false;
    }
    bool ok = true;
    while (dirent* e = readdir(d)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) {
            continue;
        }
        bool folder = false;
        if (!is_ours(fd, prefix, e->d_name, &folder)) {
            *found = shown + "/" + e->d_name;
            break;
        }
        if (folder) {
            int const inner =
                openat(fd, e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            ok = inner >= 0 && foreign_entry(found, inner, shown + "/" + e->d_name,
                                             prefix + e->d_name + "/");
            int const err = errno;
            if (inner >= 0) {
                close(inner);
            }
            errno = err;
            if (!ok || !found->empty()) {
                break;
            }
        }
    }
    int const err = errno;
    closedir(d);
    errno = err;
    return ok;
}

// An OUT that is there may be replaced only when it is a folder holding
// nothing but what a publish writes.
bool check_out()
{
    struct stat st;
    if (fstatat(my_folder_fd, my_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT || fail(my_out, errno);
    }
    if (!S_ISDIR(st.st_mode)) {
        return fail(my_out, ENOTDIR);
    }
    int const fd =
        openat(my_folder_fd, my_name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    std::string other;
    bool const read = fd >= 0 && foreign_entry(&other, fd, my_out, "");
    int const err = errno;
    if (fd >= 0) {
        close(fd);
    }
    if (!read) {
        return fail(my_out, err);
    }
    if (!other.empty()) {
        fprintf(stderr,
                "voska-web: %s holds %s, which a publish does not write; not replaced "
                "(name a new folder, or an earlier publish)\n",
                my_out.c_str(), other.c_str());
        return false;
    }
    return true;
}

// Folders beside OUT, emptied of what a publish writes and removed; any
// that holds something else is kept, and said.
void remove_publishes(std::vector<safe_leftover>& folders, bool replaced)
{
    std::vector<std::string> kept;
    safe_remove_leftover_folders(kept, my_folder_fd, folders, publish_files());
    for (std::string const& k : kept) {
        std::string const where = my_folder + "/" + k;
        if (replaced) {
            fprintf(stderr,
                    "voska-web: warning: %s is in place, but the folder it replaced is kept as "
                    "%s: it holds files that a publish does not write\n",
                    my_out.c_str(), where.c_str());
        } else {
            fprintf(stderr,
                    "voska-web: warning: %s is kept, left by a publish that was stopped: it "
                    "holds files that a publish does not write\n",
                    where.c_str());
        }
    }
}

void close_folder()
{
    if (my_folder_fd >= 0) {
        close(my_folder_fd);  // the turn goes with it
        my_folder_fd = -1;
    }
}

}  // namespace

bool out_begin(std::string const& out)
{
    safe_catch_signals(false);
    my_out = out;
    my_folder = path_folder(out);
    my_name = path_name(out);
    bool readable = true;
    my_folder_fd = safe_open_folder(&readable, my_folder.c_str());
    if (my_folder_fd < 0) {
        return fail(my_folder, errno);
    }
    if (!readable) {
        fprintf(stderr,
                "voska-web: warning: %s: may not be read, so voska-web can neither wait for "
                "another run there nor tidy up after one that was stopped\n",
                my_folder.c_str());
    } else {
        std::string const waiting =
            "voska-web: " + out + ": another run is writing beside it; waiting for it to finish\n";
        if (safe_lock_folder(my_folder_fd, waiting.c_str()) != 0) {
            fail(my_folder, errno);
            close_folder();
            return false;
        }
    }
    // What publishes to OUT that were killed outright left beside it.
    std::vector<safe_leftover> left;
    safe_leftovers(left, my_folder_fd, {temp_stem()}, true);
    remove_publishes(left, false);

    if (!check_out()) {
        close_folder();
        return false;
    }
    if (safe_temp_folder(my_temp, my_folder_fd, temp_stem()) != 0) {
        fail(my_folder, errno);
        close_folder();
        return false;
    }
    return true;
}

bool out_write(std::string const& name, std::string const& text)
{
    std::string const shown = my_folder + "/" + my_temp.name + "/" + name;
    size_t const slash = name.find('/');
    if (slash != std::string::npos) {
        std::string const dir = name.substr(0, slash);
        struct stat st;
        if (fstatat(my_temp.fd, dir.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 &&
            safe_temp_add_folder(my_temp, dir.c_str(), 0777) != 0) {
            return fail(my_out + "/" + dir, errno);
        }
    }
    int const fd = safe_temp_add_file(my_temp, name.c_str(), 0666);
    if (fd < 0) {
        return fail(shown, errno);
    }
    size_t done = 0;
    while (done < text.size()) {
        ssize_t const n = write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            int const err = errno;
            close(fd);
            return fail(shown, err);
        }
        done += static_cast<size_t>(n);
    }
    if (fsync(fd) != 0 || close(fd) != 0) {
        return fail(shown, errno);
    }
    return true;
}

bool out_commit()
{
    // A folder for a web server: readable by all, as the umask allows.
    mode_t const mask = umask(0);
    umask(mask);
    fchmod(my_temp.fd, 0777 & ~mask);
    std::string const temp_name = my_temp.name;
    int status = safe_commit(my_temp, my_folder_fd, my_name.c_str(), RENAME_NOREPLACE);
    if (status != 0 && (errno == EEXIST || errno == ENOTEMPTY)) {
        // An empty folder or an earlier publish (checked in out_begin):
        // swapped in one step, then the old one removed.  The signals wait
        // meanwhile, so that the old one is not left under the temporary's
        // name.
        safe_signals_held held;
        status = safe_commit(my_temp, my_folder_fd, my_name.c_str(), RENAME_EXCHANGE);
        if (status == 0) {
            int const old_fd = openat(my_folder_fd, temp_name.c_str(),
                                      O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            std::vector<safe_leftover> old;
            if (old_fd >= 0) {
                old.push_back({temp_name, old_fd});
            }
            remove_publishes(old, true);
        } else if (errno == EINVAL) {
            // No swap here: a plain rename, which takes the name only while
            // it is an empty folder.
            status = safe_commit(my_temp, my_folder_fd, my_name.c_str(), 0);
        }
    }
    if (status != 0) {
        int const err = errno;
        out_abandon();
        return fail(my_out, err);
    }
    close_folder();
    return true;
}

void out_abandon()
{
    safe_discard(my_temp);
    close_folder();
}
