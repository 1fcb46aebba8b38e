// The published folder, made whole beside OUT and then put in its place.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include "path.h"
#include "web.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif
#ifndef RENAME_EXCHANGE
#define RENAME_EXCHANGE (1 << 1)
#endif

char const* const web_runtime_files[] = {"index.html", "voska.js", "voska-wasm.js", nullptr};
char const* const web_pictures[] = {"5.bmp",  "4.bmp",     "3.bmp",      "2.bmp",
                                    "1.bmp",  "0.bmp",     "-1.bmp",     "-2.bmp",
                                    "-3.bmp", "photo.bmp", "string.bmp", "string2.bmp"};

namespace {

// What the signal handler removes: the files written, newest last, then
// tex/ and the folder.  Filled before counted, read only when complete.
int const capacity = 20;
char my_made[capacity][PATH_MAX];
volatile sig_atomic_t my_made_count = 0;
std::string my_out;
std::string my_temp;

void remember(std::string const& path)
{
    int const n = my_made_count;
    if (n < capacity && path.size() < PATH_MAX) {
        memcpy(my_made[n], path.c_str(), path.size() + 1);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        my_made_count = n + 1;
    }
}

// Async-signal-safe: unlink and rmdir, newest first.
void remove_made()
{
    for (int i = my_made_count - 1; i >= 0; --i) {
        if (unlink(my_made[i]) != 0) {
            rmdir(my_made[i]);
        }
    }
    my_made_count = 0;
}

void on_signal(int sig)
{
    remove_made();
    signal(sig, SIG_DFL);
    raise(sig);
}

bool fail(std::string const& what, int err)
{
    fprintf(stderr, "voska-web: %s: %s\n", what.c_str(), strerror(err));
    return false;
}

int rename2(char const* from, char const* to, unsigned int flags)
{
    return static_cast<int>(syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, flags));
}

bool is_ours(std::string const& folder, char const* name, bool in_tex)
{
    if (in_tex) {
        for (int i = 0; i < web_picture_count; ++i) {
            if (std::string(web_pictures[i]) + ".js" == name) {
                return true;
            }
        }
        return false;
    }
    for (char const* const* f = web_runtime_files; *f != nullptr; ++f) {
        if (strcmp(*f, name) == 0) {
            return true;
        }
    }
    struct stat st;
    return strcmp(name, "tex") == 0 && lstat((folder + "/tex").c_str(), &st) == 0 &&
           S_ISDIR(st.st_mode);
}

// The names in a folder that a publish did not write ("" when none).
std::string foreign_entry(std::string const& folder, bool in_tex)
{
    DIR* d = opendir(folder.c_str());
    if (d == nullptr) {
        return folder;
    }
    std::string found;
    while (dirent* e = readdir(d)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) {
            continue;
        }
        if (!is_ours(folder, e->d_name, in_tex)) {
            found = folder + "/" + e->d_name;
            break;
        }
        if (!in_tex && strcmp(e->d_name, "tex") == 0) {
            found = foreign_entry(folder + "/tex", true);
            if (!found.empty()) {
                break;
            }
        }
    }
    closedir(d);
    return found;
}

void remove_publish(std::string const& folder)
{
    for (int i = 0; i < web_picture_count; ++i) {
        unlink((folder + "/tex/" + web_pictures[i] + ".js").c_str());
    }
    rmdir((folder + "/tex").c_str());
    for (char const* const* f = web_runtime_files; *f != nullptr; ++f) {
        unlink((folder + "/" + *f).c_str());
    }
    rmdir(folder.c_str());
}

}  // namespace

bool out_begin(std::string const& out)
{
    my_out = out;
    struct stat st;
    if (lstat(out.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) {
            return fail(out, ENOTDIR);
        }
        std::string const other = foreign_entry(out, false);
        if (!other.empty()) {
            fprintf(stderr,
                    "voska-web: %s holds %s, which a publish does not write; not replaced "
                    "(name a new folder, or an earlier publish)\n",
                    out.c_str(), other.c_str());
            return false;
        }
    } else if (errno != ENOENT) {
        return fail(out, errno);
    }
    std::string const name = path_name(out);
    std::string temp = path_folder(out) + "/." + name + ".voska-web-XXXXXX";
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        signal(sig, on_signal);
    }
    if (mkdtemp(&temp[0]) == nullptr) {
        return fail(path_folder(out), errno);
    }
    my_temp = temp;
    remember(temp);
    // A folder for a web server: readable by all, as the umask allows.
    mode_t const mask = umask(0);
    umask(mask);
    chmod(temp.c_str(), 0777 & ~mask);
    return true;
}

bool out_write(std::string const& name, std::string const& text)
{
    std::string const path = my_temp + "/" + name;
    size_t const slash = name.find('/');
    if (slash != std::string::npos) {
        std::string const dir = my_temp + "/" + name.substr(0, slash);
        if (mkdir(dir.c_str(), 0777) == 0) {
            remember(dir);
        } else if (errno != EEXIST) {
            return fail(path_name(my_out) + "/" + name.substr(0, slash), errno);
        }
    }
    int const fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        return fail(path, errno);
    }
    remember(path);
    size_t done = 0;
    while (done < text.size()) {
        ssize_t const n = write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            int const err = errno;
            close(fd);
            return fail(path, err);
        }
        done += static_cast<size_t>(n);
    }
    if (fsync(fd) != 0 || close(fd) != 0) {
        return fail(path, errno);
    }
    return true;
}

bool out_commit()
{
    if (rename2(my_temp.c_str(), my_out.c_str(), RENAME_NOREPLACE) == 0) {
        my_made_count = 0;
        return true;
    }
    if (errno == EEXIST || errno == ENOTEMPTY) {
        // An earlier publish (checked in out_begin): swapped in one step,
        // then the old one removed.
        if (rename2(my_temp.c_str(), my_out.c_str(), RENAME_EXCHANGE) == 0) {
            my_made_count = 0;
            remove_publish(my_temp);
            return true;
        }
    } else if (errno == ENOSYS || errno == EINVAL) {
        // No renameat2 here: a plain rename, which takes the name only
        // while it is free or an empty folder.
        if (rename(my_temp.c_str(), my_out.c_str()) == 0) {
            my_made_count = 0;
            return true;
        }
    }
    int const err = errno;
    out_abandon();
    return fail(my_out, err);
}

void out_abandon()
{
    remove_made();
}
