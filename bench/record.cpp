// The recorder against its floors.  Run from a directory with tex/.
//
//   bench_record floor WxH FPS
//       the draw floor: every frame of the whole show drawn headless by the
//       show's frame code and read back, as voska-render draws them, and
//       nothing else (no conversion, no encoding, no file).  Prints
//       "renderer NAME" and "floor SECONDS FRAMES PEAK_RSS_KIB CPU_SECONDS".
//   bench_record frames WxH FPS FILE
//       the same frames as raw BGR0, top row first, into FILE: what the
//       encoders' floors are fed (not timed).
//   bench_record png FILE WxH FOLDER LEVEL STRATEGY FILTERS
//       the PNG floor: the frames of FILE compressed by libpng at zlib LEVEL
//       and STRATEGY (zlib's number: 3 is Z_RLE) with FILTERS (libpng's
//       bits), a frame a thread on every CPU this process may use, written
//       into FOLDER.  Prints "png SECONDS FRAMES
//       PEAK_RSS_KIB CPU_SECONDS THREADS".
//   bench_record run CMD...
//       CMD run to its end: "run SECONDS PEAK_RSS_KIB STATUS CPU_SECONDS"
//       (peak RSS and CPU from wait4).
#include "headless.h"
#include "show.h"

#include <GL/gl.h>
#include <png.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>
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

double cpu_seconds()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
}

int floor_run(int w, int h, unsigned int fps)
{
    if (!headless_open("bench_record", w, h)) {
        return 1;
    }
    reshape(w, h);
    printf("renderer %s\n", reinterpret_cast<char const*>(glGetString(GL_RENDERER)));
    my_init();
    my_seed_lines(1);  // as voska-render --seed 1 lays them
    m_pause = false;
    m_show_fps = false;
    std::vector<unsigned char> bgra(static_cast<size_t>(w) * h * 4);
    unsigned long long const frames = 16ULL * fps;
    double const start = now_s();
    double const cpu_before = cpu_seconds();
    for (unsigned long long i = 0; i < frames; ++i) {
        show_time_set(static_cast<unsigned int>(i * 1000 / fps));
        render_frame();
        glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, bgra.data());
    }
    double const seconds = now_s() - start;
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    double const cpu = cpu_seconds() - cpu_before;
    printf("floor %.3f %llu %ld %.3f\n", seconds, frames, ru.ru_maxrss, cpu);
    headless_close();
    return 0;
}

// Every frame of the whole show as raw BGR0, top row first, into path:
// what an encoder alone is fed to measure it without the drawing.
int frames_run(int w, int h, unsigned int fps, char const* path)
{
    FILE* out = fopen(path, "wb");
    if (out == nullptr) {
        fprintf(stderr, "bench_record: %s: %s\n", path, strerror(errno));
        return 1;
    }
    if (!headless_open("bench_record", w, h)) {
        return 1;
    }
    reshape(w, h);
    my_init();
    m_pause = false;
    m_show_fps = false;
    my_seed_lines(1);  // as voska-render --seed 1 lays them
    size_t const stride = static_cast<size_t>(w) * 4;
    std::vector<unsigned char> bgra(stride * h);
    unsigned long long const frames = 16ULL * fps;
    for (unsigned long long i = 0; i < frames; ++i) {
        show_time_set(static_cast<unsigned int>(i * 1000 / fps));
        render_frame();
        glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, bgra.data());
        for (int y = h - 1; y >= 0; --y) {
            if (fwrite(bgra.data() + y * stride, 1, stride, out) != stride) {
                fprintf(stderr, "bench_record: %s: %s\n", path, strerror(errno));
                return 1;
            }
        }
    }
    headless_close();
    return fclose(out) == 0 ? 0 : 1;
}

// The PNG floor: frames of a raw file (as frames_run writes them)
// compressed by libpng at the recorder's settings, one frame a thread at a
// time on every CPU, and written into folder: nothing drawn.
bool png_frame(std::string const& path, unsigned char const* bgr0, int w, int h, int level,
               int strategy, int filters)
{
    FILE* fp = fopen(path.c_str(), "wb");
    if (fp == nullptr) {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(fp);
        return false;
    }
    png_init_io(png, fp);
    png_set_compression_level(png, level);
    png_set_compression_strategy(png, strategy);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, filters);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (int y = 0; y < h; ++y) {
        png_write_row(png, bgr0 + static_cast<size_t>(y) * w * 4);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return fclose(fp) == 0;
}

int png_run(char const* raw, int w, int h, char const* folder, int level, int strategy,
            int filters)
{
    int const fd = open(raw, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        fprintf(stderr, "bench_record: %s: %s\n", raw, strerror(errno));
        return 1;
    }
    size_t const bytes = static_cast<size_t>(w) * h * 4;
    struct stat st;
    fstat(fd, &st);
    unsigned long long const frames = static_cast<unsigned long long>(st.st_size) / bytes;
    std::atomic<unsigned long long> next{0};
    std::atomic<bool> failed{false};
    cpu_set_t set;
    unsigned int threads = 1;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        threads = static_cast<unsigned int>(std::max(1, CPU_COUNT(&set)));  // as taskset allows
    }
    double const start = now_s();
    std::vector<std::thread> pool;
    for (unsigned int t = 0; t < threads; ++t) {
        pool.emplace_back([&] {
            std::vector<unsigned char> frame(bytes);
            for (unsigned long long k; (k = next++) < frames;) {
                char name[64];
                snprintf(name, sizeof name, "/frame-%05llu.png", k);
                if (pread(fd, frame.data(), bytes, static_cast<off_t>(k * bytes)) !=
                        static_cast<ssize_t>(bytes) ||
                    !png_frame(folder + std::string(name), frame.data(), w, h, level, strategy,
                               filters)) {
                    failed = true;
                }
            }
        });
    }
    for (std::thread& t : pool) {
        t.join();
    }
    double const seconds = now_s() - start;
    close(fd);
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    printf("png %.3f %llu %ld %.3f %u\n", seconds, frames, ru.ru_maxrss, cpu_seconds(), threads);
    return failed ? 1 : 0;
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
    double const cpu = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                       (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
    printf("run %.3f %ld %d %.3f\n", seconds, ru.ru_maxrss,
           WIFEXITED(st) ? WEXITSTATUS(st) : -1, cpu);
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
    if (argc == 5 && strcmp(argv[1], "frames") == 0 && sscanf(argv[2], "%dx%d", &w, &h) == 2 &&
        sscanf(argv[3], "%u", &fps) == 1 && fps > 0) {
        return frames_run(w, h, fps, argv[4]);
    }
    int level = 0, strategy = 0, filters = 0;
    if (argc == 8 && strcmp(argv[1], "png") == 0 && sscanf(argv[3], "%dx%d", &w, &h) == 2 &&
        sscanf(argv[5], "%d", &level) == 1 && sscanf(argv[6], "%d", &strategy) == 1 &&
        sscanf(argv[7], "%i", &filters) == 1) {
        return png_run(argv[2], w, h, argv[4], level, strategy, filters);
    }
    if (argc >= 3 && strcmp(argv[1], "run") == 0) {
        return command_run(argv + 2);
    }
    fprintf(stderr, "usage: bench_record floor WxH FPS | frames WxH FPS FILE |\n"
                    "       png FILE WxH FOLDER LEVEL STRATEGY FILTERS | run CMD...\n");
    return 2;
}
