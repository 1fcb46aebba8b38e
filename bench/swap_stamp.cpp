// Preloaded into the program under measurement: notes when the first and the
// last buffer swap of the GLUT event loop returned (the frames: a swap before
// the loop only readies the window), how many there were, when the program
// called exit() and when the last destructor ran, when its last sleep of a second
// or more ended (the show's clock starts there) and when it first deleted
// textures (the show's exit path begins so), all on CLOCK_MONOTONIC so that another process can compare them
// with its own readings.  The program itself is not changed.
//
// BENCH_STAMP=path       where the line is written (at the first swap, and
//                        again at exit)
// BENCH_EXIT_AT_SWAP=1   end the process right after the first swap (for
//                        start-up figures only)
#include <GL/glx.h>

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

long long first_ns = -1;
long long last_ns = -1;
long long swaps = 0;
long long exit_call_ns = -1;
long long sleep_end_ns = -1;
long long first_delete_ns = -1;
long long recent_ns[11];  // the last swaps, a ring indexed by the swap count
bool looping;             // in glutMainLoop

long long now_ns()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// Mean interval of the last ten frames (ns), or -1.
long long end_frame_ns()
{
    if (swaps < 11) {
        return -1;
    }
    return (recent_ns[(swaps - 1) % 11] - recent_ns[swaps % 11]) / 10;
}

// Rewrites the whole stamp file: first last swaps exit-call destructor
// sleep-end end-frame first-delete (ns, -1 if not yet).
void put_stamp(char const* path, long long exit_ns)
{
    char line[128];
    int const n = snprintf(line, sizeof line, "%lld %lld %lld %lld %lld %lld %lld %lld\n",
                           first_ns, last_ns, swaps, exit_call_ns, exit_ns,
                           sleep_end_ns, end_frame_ns(), first_delete_ns);
    // Written to a side file and renamed, so a reader never sees half a line.
    char tmp[4096];
    snprintf(tmp, sizeof tmp, "%s.tmp", path);
    int const fd = open(tmp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return;
    }
    ssize_t const w = write(fd, line, static_cast<size_t>(n));
    close(fd);
    if (w == n) {
        rename(tmp, path);
    }
}

void write_stamp(long long exit_ns)
{
    char const* path = getenv("BENCH_STAMP");
    if (path == nullptr) {
        return;
    }
    // The program reports errno at exit: leave it as the program left it.
    int const saved_errno = errno;
    put_stamp(path, exit_ns);
    errno = saved_errno;
}

__attribute__((destructor)) void at_exit()
{
    write_stamp(now_ns());
}

}  // namespace

extern "C" int nanosleep(timespec const* req, timespec* rem)
{
    using sleep_fn = int (*)(timespec const*, timespec*);
    static sleep_fn real = reinterpret_cast<sleep_fn>(dlsym(RTLD_NEXT, "nanosleep"));
    bool const long_one = req != nullptr && req->tv_sec >= 1;
    int const r = real(req, rem);
    if (long_one || (sleep_end_ns >= 0 && first_ns < 0)) {
        sleep_end_ns = now_ns();  // an interrupted wait ends at its last part
    }
    return r;
}

extern "C" void glDeleteTextures(GLsizei n, GLuint const* names)
{
    using delete_fn = void (*)(GLsizei, GLuint const*);
    static delete_fn real =
        reinterpret_cast<delete_fn>(dlsym(RTLD_NEXT, "glDeleteTextures"));
    if (first_delete_ns < 0) {
        first_delete_ns = now_ns();
    }
    real(n, names);
}

// The moment the program calls exit, before the libraries tear down.
extern "C" void exit(int status) noexcept
{
    using exit_fn = void (*)(int);
    exit_call_ns = now_ns();
    reinterpret_cast<exit_fn>(dlsym(RTLD_NEXT, "exit"))(status);
    __builtin_unreachable();
}

extern "C" void glutMainLoop()
{
    using loop_fn = void (*)();
    looping = true;
    reinterpret_cast<loop_fn>(dlsym(RTLD_NEXT, "glutMainLoop"))();
}

extern "C" void glXSwapBuffers(Display* dpy, GLXDrawable drawable)
{
    using swap_fn = void (*)(Display*, GLXDrawable);
    static swap_fn real =
        reinterpret_cast<swap_fn>(dlsym(RTLD_NEXT, "glXSwapBuffers"));
    real(dpy, drawable);
    if (!looping) {
        return;
    }
    last_ns = now_ns();
    recent_ns[swaps % 11] = last_ns;
    if (swaps++ == 0) {
        first_ns = last_ns;
        write_stamp(-1);
        if (getenv("BENCH_EXIT_AT_SWAP") != nullptr) {
            _exit(0);
        }
    }
}
