// libFuzzer target: any bytes, as a file, through bmp_read with both
// texmodes the show uses.  Besides AddressSanitizer's and UBSan's findings,
// every run must keep the loader's contract: result 0 or 1; on failure one
// message line that starts with the path and a colon and no GL call; on
// success the three GL calls and the four report lines; no descriptor left
// open.
#include "fake_gl.h"
#include "tool.h"

#include <GL/gl.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int data_fd = -1;
char path[64];
char messages[4096];

int lowest_free_fd()
{
    int const fd = dup(0);
    close(fd);
    return fd;
}

void check(bool ok, char const* what)
{
    if (!ok) {
        fprintf(stderr, "contract broken: %s\nmessages:\n%s\n", what, messages);
        abort();
    }
}

size_t count_lines(char const* s)
{
    size_t n = 0;
    for (; *s != '\0'; ++s) {
        n += *s == '\n';
    }
    return n;
}

void run_one(unsigned int texmode)
{
    fake_gl_reset();
    int const free_before = lowest_free_fd();

    // The loader's messages go to memory; libFuzzer and the sanitizers keep
    // writing to the real standard error.
    memset(messages, 0, sizeof messages);
    FILE* const real_stderr = stderr;
    FILE* const mem = fmemopen(messages, sizeof messages - 1, "w");
    check(mem != nullptr, "fmemopen");
    stderr = mem;
    int const result = bmp_read(5, path, texmode);
    stderr = real_stderr;
    fclose(mem);

    check(lowest_free_fd() == free_before, "a descriptor left open");
    if (result == 1) {
        size_t const path_len = strlen(path);
        check(strncmp(messages, path, path_len) == 0,
              "failure message does not start with the path");
        check(messages[path_len] == ':', "no colon after the path");
        check(count_lines(messages) == 1, "not exactly one message line");
        check(messages[strlen(messages) - 1] == '\n', "message not ended");
        check(fake_gl_calls.empty(), "GL call on failure");
        return;
    }
    check(result == 0, "result neither 0 nor 1");
    std::string const first = std::string("file   : ") + path + "\n";
    check(strncmp(messages, first.c_str(), first.size()) == 0, "report line 1");
    check(count_lines(messages) == 4, "not four report lines");
    check(fake_gl_calls.size() == 4, "not four GL calls");
    check(fake_gl_calls[0] == "bind 3553 5 0", "bind");
    if (texmode == GL_ALPHA) {
        check(fake_gl_calls[3].find(" 6406 5121") != std::string::npos,
              "alpha not uploaded as alpha");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    data_fd = memfd_create("bmp", MFD_CLOEXEC);
    if (data_fd < 0) {
        perror("memfd_create");
        abort();
    }
    snprintf(path, sizeof path, "/proc/self/fd/%d", data_fd);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (ftruncate(data_fd, 0) != 0 ||
        pwrite(data_fd, data, size, 0) != static_cast<ssize_t>(size)) {
        perror("memfd write");
        abort();
    }
    run_one(GL_RGB);
    run_one(GL_ALPHA);
    return 0;
}
