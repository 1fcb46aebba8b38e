// Where the files go, and the temporaries that keep a final name from ever
// holding half a file.
#include "path.h"
#include "render.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The temporary being written, for the exit and signal paths: they may run
// on any thread, so the name is published through an atomic pointer.
char temp_buf[4096];
std::atomic<char const*> temp_active{nullptr};
// A PNG folder this run made, removed again (if still empty) when the run
// fails.
char made_folder[4096];
std::atomic<bool> folder_made{false};
std::atomic<bool> run_done{false};
mode_t file_mode = 0644;

void remove_leftovers()
{
    char const* t = temp_active.exchange(nullptr);
    if (t != nullptr) {
        unlink(t);
    }
    if (folder_made.load() && !run_done.load()) {
        rmdir(made_folder);
    }
}

void remove_at_exit()
{
    remove_leftovers();
}

void on_signal(int sig)
{
    remove_leftovers();
    // SA_RESETHAND put the default action back: the signal, pending until
    // this handler returns, ends the process as it would have.
    raise(sig);
}

void catch_signals()
{
    static bool done;
    if (done) {
        return;
    }
    done = true;
    atexit(remove_at_exit);
    // SIGPIPE too: a listing piped into head ends the run that way.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        struct sigaction old;
        sigaction(sig, nullptr, &old);
        if (old.sa_handler == SIG_IGN) {
            continue;  // nohup and the like: stay deaf to it
        }
        struct sigaction sa;
        memset(&sa, 0, sizeof sa);
        sa.sa_handler = on_signal;
        sa.sa_flags = SA_RESETHAND;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, nullptr);
    }
    // The mode a plain new file would get; mkstemp's is 0600.
    mode_t const mask = umask(0);
    umask(mask);
    file_mode = 0666 & ~mask;
}

// The names kept for removal are absolute, so that they still name their
// files while the pictures load from another folder (the installed ones).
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

bool fail(std::string const& path, int err)
{
    fprintf(stderr, "voska-render: %s: %s\n", path.c_str(), strerror(err));
    return false;
}

// The folder a file goes into must be a folder we can make files in; the
// name itself must not be a folder.  Tried by making a temporary there.
bool check_place(std::string const& final_path)
{
    struct stat st;
    if (stat(final_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        return fail(final_path, EISDIR);
    }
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
    catch_signals();
    if (o.kind != out_png_folder) {
        // A pattern's folder holds no %u (the options see to that), so any
        // frame's name tells it.
        std::string const probe =
            o.kind == out_png_pattern ? output_png_path(o, 0) : o.out;
        return check_place(probe);
    }
    struct stat st;
    if (stat(o.out.c_str(), &st) != 0) {
        int const err = errno;
        std::string const made = absolute(o.out);
        if (err != ENOENT || made.size() >= sizeof made_folder) {
            return fail(o.out, err == ENOENT ? ENAMETOOLONG : err);
        }
        if (mkdir(o.out.c_str(), 0777) != 0) {
            return fail(o.out, errno);
        }
        memcpy(made_folder, made.c_str(), made.size() + 1);
        folder_made = true;
    } else if (!S_ISDIR(st.st_mode)) {
        return fail(o.out, ENOTDIR);
    }
    return check_place(output_png_path(o, 0));
}

void output_finished()
{
    run_done = true;
}

std::string output_png_path(render_options const& o, unsigned int t)
{
    char buf[4096];
    if (o.kind == out_png_pattern) {
        snprintf(buf, sizeof buf, o.out.c_str(), t);
    } else if (o.kind == out_png_folder) {
        snprintf(buf, sizeof buf, "%s/frame-%05u.png", o.out.c_str(), t);
    } else {
        return o.out;
    }
    return buf;
}

int output_begin(std::string* temp_path, std::string const& final_path)
{
    std::string const folder = path_folder(final_path);
    std::string const temp = absolute(folder) + "/." + path_name(final_path) + ".XXXXXX";
    if (temp.size() >= sizeof temp_buf) {
        fail(final_path, ENAMETOOLONG);
        return -1;
    }
    temp_active = nullptr;
    memcpy(temp_buf, temp.c_str(), temp.size() + 1);
    // Published before mkstemp fills in the name: a signal in between
    // unlinks a name that does not exist yet, which does nothing.
    temp_active = temp_buf;
    int const fd = mkostemp(temp_buf, O_CLOEXEC);
    if (fd < 0) {
        int const err = errno;
        temp_active = nullptr;
        fail(err == ENOENT || err == ENOTDIR ? folder : final_path, err);
        return -1;
    }
    fchmod(fd, file_mode);
    *temp_path = temp_buf;
    return fd;
}

bool output_commit(std::string const& final_path)
{
    char const* t = temp_active.load();
    if (t == nullptr) {
        return false;
    }
    if (rename(t, final_path.c_str()) != 0) {
        int const err = errno;
        output_abandon();
        return fail(final_path, err);
    }
    temp_active = nullptr;
    return true;
}

void output_abandon()
{
    char const* t = temp_active.exchange(nullptr);
    if (t != nullptr) {
        unlink(t);
    }
}
