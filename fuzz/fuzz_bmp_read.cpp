// libFuzzer target: the first byte picks the texmode and whether the caller
// left the unpack state changed (fuzz_input.h); the rest, as a file, goes
// through bmp_read.  Besides AddressSanitizer's and UBSan's findings, every
// run must keep the loader's contract: result 0 or 1; on failure one message
// line that starts with the path and a colon and no GL call, and a refused
// texmode refused as such; on success the GL calls of an upload under the
// unpack defaults, the caller's unpack state given back, the format asked
// for (GL_RGB of an 8-bit file as GL_LUMINANCE) and the four report lines;
// no descriptor left open.  And bmp_check, given the same bytes, must say
// what bmp_read says of the file: the same result, the same refusal.
#include "fake_gl.h"
#include "fuzz_input.h"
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

// What a careless caller may leave set.
fake_gl_unpack_state const changed_unpack = {8, 20, 1, 2};

void set_unpack(fake_gl_unpack_state const& u)
{
    glPixelStorei(GL_UNPACK_ALIGNMENT, u.alignment);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, u.row_length);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, u.skip_rows);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, u.skip_pixels);
}

bool taken(unsigned int texmode)
{
    return texmode == GL_RGB || texmode == GL_LUMINANCE || texmode == GL_ALPHA;
}

void run_one(uint8_t selector, uint8_t const* file, size_t file_size)
{
    unsigned int const texmode = fuzz_texmode(selector);
    fake_gl_reset();
    fake_gl_unpack_state const caller =
        fuzz_unpack_changed(selector) ? changed_unpack : fake_gl_unpack_state();
    set_unpack(caller);
    fake_gl_calls.clear();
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
    if (taken(texmode)) {
        static char checked[4096];
        memset(checked, 0, sizeof checked);
        FILE* const check_mem = fmemopen(checked, sizeof checked - 1, "w");
        check(check_mem != nullptr, "fmemopen");
        stderr = check_mem;
        unsigned int w = 0, h = 0, b = 0;
        int const check_result = bmp_check(&w, &h, &b, file, file_size, path);
        stderr = real_stderr;
        fclose(check_mem);
        check(check_result == result, "bmp_check and bmp_read disagree");
        check(result == 0 ? checked[0] == '\0' : strcmp(checked, messages) == 0,
              "bmp_check's message is not bmp_read's");
    }
    check(fake_gl_unpack == caller, "the caller's unpack state not given back");
    if (result == 1) {
        size_t const path_len = strlen(path);
        check(strncmp(messages, path, path_len) == 0,
              "failure message does not start with the path");
        check(messages[path_len] == ':', "no colon after the path");
        check(count_lines(messages) == 1, "not exactly one message line");
        check(messages[strlen(messages) - 1] == '\n', "message not ended");
        check(fake_gl_calls.empty(), "GL call on failure");
        check(taken(texmode) == (strstr(messages, ":Texmode(") == nullptr),
              "texmode refusal wrong");
        return;
    }
    check(result == 0, "result neither 0 nor 1");
    check(taken(texmode), "a refused texmode loaded");
    std::string const first = std::string("file   : ") + path + "\n";
    check(strncmp(messages, first.c_str(), first.size()) == 0, "report line 1");
    check(count_lines(messages) == 4, "not four report lines");
    // bind, two filters, four unpack reads, four sets, the image, four
    // restores.
    check(fake_gl_calls.size() == 16, "not sixteen GL calls");
    check(fake_gl_calls[0] == "bind 3553 5 0", "bind");
    check(fake_gl_unpack_used == fake_gl_unpack_state(), "upload not under the defaults");
    std::string const& image = fake_gl_calls[11];
    check(image.rfind("image ", 0) == 0, "upload not in its place");
    // A file that loads holds its whole information header.
    check(file_size >= 54, "loaded without the headers");
    unsigned int const bits = file[28] | file[29] << 8;
    check(bits == 8 || bits == 24, "loaded another bit depth");
    unsigned int const uploaded = texmode == GL_RGB && bits == 8 ? GL_LUMINANCE : texmode;
    std::string const format = " " + std::to_string(uploaded) + " 5121";
    check(image.size() > format.size() &&
              image.compare(image.size() - format.size(), format.size(), format) == 0,
          "uploaded in another format than asked");
    char reported[32];
    snprintf(reported, sizeof reported, "texmode: %08x\n", uploaded);
    check(strstr(messages, reported) != nullptr, "another texmode reported");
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
    if (size == 0) {
        return 0;
    }
    size_t const file_size = size - 1;
    if (ftruncate(data_fd, 0) != 0 ||
        pwrite(data_fd, data + 1, file_size, 0) != static_cast<ssize_t>(file_size)) {
        perror("memfd write");
        abort();
    }
    run_one(data[0], data + 1, file_size);
    return 0;
}
