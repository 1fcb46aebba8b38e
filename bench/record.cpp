// The recorder against its floors.  Run from a directory with tex/.
//
//   bench_record floor WxH FPS
//       the floor: every frame of the whole show drawn headless by the
//       show's frame code and read back, as voska-render draws them, and
//       nothing else (no conversion, no encoding, no file).  Prints
//       "renderer NAME" and "floor SECONDS FRAMES PEAK_RSS_KIB".
//   bench_record run CMD...
//       CMD run to its end: "run SECONDS PEAK_RSS_KIB STATUS" (the peak RSS
//       from wait4).
#include "headless.h"
#include "show.h"

#include <GL/gl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

namespace {

double now_s()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

int floor_run(int w, int h, unsigned int fps)
{
    if (!headless_open("bench_record", w, h)) {
        return 1;
    }
    reshape(w, h);
    printf("renderer %s\n", reinterpret_cast<char const*>(glGetString(GL_RENDERER)));
    my_init();
    m_pause = false;
    m_show_fps = false;
    std::vector<unsigned char> bgra(static_cast<size_t>(w) * h * 4);
    unsigned long long const frames = 16ULL * fps;
    double const start = now_s();
    for (unsigned long long i = 0; i < frames; ++i) {
        m_lapsetime = static_cast<unsigned int>(i * 1000 / fps);
        render_frame();
        glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, bgra.data());
    }
    double const seconds = now_s() - start;
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    printf("floor %.3f %llu %ld\n", seconds, frames, ru.ru_maxrss);
    headless_close();
    return 0;
}

int command_run(char** argv)
{
    double const start = now_s();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv, environ) != 0) {
        fprintf(stderr, "bench_record: %s: %s\n", argv[0], strerror(errno));
        return 1;
    }
    int st = 0;
    rusage ru{};
    while (wait4(pid, &st, 0, &ru) < 0 && errno == EINTR) {
    }
    double const seconds = now_s() - start;
    printf("run %.3f %ld %d\n", seconds, ru.ru_maxrss, WIFEXITED(st) ? WEXITSTATUS(st) : -1);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    int w = 0, h = 0;
    unsigned int fps = 0;
    if (argc == 4 && strcmp(argv[1], "floor") == 0 && sscanf(argv[2], "%dx%d", &w, &h) == 2 &&
        sscanf(argv[3], "%u", &fps) == 1 && fps > 0) {
        return floor_run(w, h, fps);
    }
    if (argc >= 3 && strcmp(argv[1], "run") == 0) {
        return command_run(argv + 2);
    }
    fprintf(stderr, "usage: bench_record floor WxH FPS | run CMD...\n");
    return 2;
}
