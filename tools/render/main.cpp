// voska-render [--seed N] OUT TIME...
//
// Draws the show at each show time (ms, 0 to 15999) with its own code and
// the pictures under tex/ (run it in the build directory, under an X
// server), and writes each frame as a PNG file.  OUT is a directory, which
// gets frame-TTTTT.png files, or a file pattern with one %u for the time.
// --seed N lays the lines out from srand(N) instead of the clock, so that
// a set of frames can be made again.
#include "render.h"

#include "show.h"
#include "still_window.h"
#include "tool.h"

#include <GL/gl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void usage()
{
    fprintf(stderr,
            "usage: voska-render [--seed N] OUT TIME...\n"
            "  OUT   a directory (frame-TTTTT.png) or a pattern with one %%u\n"
            "  TIME  show time in ms, 0 to 15999\n");
}

bool parse_unsigned(char const* s, unsigned long limit, unsigned long* out)
{
    if (*s < '0' || *s > '9') {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    unsigned long const v = strtoul(s, &end, 10);
    if (errno != 0 || *end != '\0' || v > limit) {
        return false;
    }
    *out = v;
    return true;
}

bool is_pattern(std::string const& out)
{
    return out.find('%') != std::string::npos;
}

// One %u (with an optional width) and no other conversion, since the
// pattern is handed to snprintf.
bool pattern_ok(std::string const& out)
{
    int conversions = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] != '%') {
            continue;
        }
        size_t j = i + 1;
        if (j < out.size() && out[j] == '%') {
            i = j;
            continue;
        }
        while (j < out.size() && (out[j] == '0' || (out[j] >= '1' && out[j] <= '9'))) {
            ++j;
        }
        if (j >= out.size() || out[j] != 'u') {
            return false;
        }
        ++conversions;
        i = j;
    }
    return conversions == 1;
}

std::string frame_path(std::string const& out, unsigned int t)
{
    char buf[4096];
    if (is_pattern(out)) {
        snprintf(buf, sizeof buf, out.c_str(), t);
    } else {
        snprintf(buf, sizeof buf, "%s/frame-%05u.png", out.c_str(), t);
    }
    return buf;
}

unsigned int texture_width(unsigned int tex)
{
    GLint width = 0;
    glBindTexture(GL_TEXTURE_2D, tex);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    return static_cast<unsigned int>(width);
}

}  // namespace

int main(int argc, char** argv)
{
    int arg = 1;
    bool seeded = false;
    unsigned long seed = 0;
    if (arg < argc && strcmp(argv[arg], "--seed") == 0) {
        if (arg + 1 >= argc || !parse_unsigned(argv[arg + 1], 0xffffffffUL, &seed)) {
            fprintf(stderr, "voska-render: --seed wants a number\n");
            usage();
            return 2;
        }
        seeded = true;
        arg += 2;
    }
    if (argc - arg < 2) {
        usage();
        return 2;
    }
    std::string const out = argv[arg++];
    if (is_pattern(out) && !pattern_ok(out)) {
        fprintf(stderr, "voska-render: %s: the pattern wants exactly one %%u\n",
                out.c_str());
        return 2;
    }
    // 16000 and later end the show inside the frame, so they have no picture.
    std::vector<unsigned int> times;
    for (; arg < argc; ++arg) {
        unsigned long t = 0;
        if (!parse_unsigned(argv[arg], 15999, &t)) {
            fprintf(stderr, "voska-render: %s: a show time is 0 to 15999 ms\n",
                    argv[arg]);
            return 2;
        }
        times.push_back(static_cast<unsigned int>(t));
    }

    int width = 0, height = 0;
    if (!still_window("voska-render", &width, &height)) {
        return 1;
    }
    my_init();  // ends the program with status 1 if a picture fails to load
    if (seeded) {
        srand(static_cast<unsigned int>(seed));
        layout_lines(texture_width(my_tex_string[1]));
    }
    m_pause = false;
    m_show_fps = false;

    std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
    for (unsigned int t : times) {
        m_lapsetime = t;
        render_frame();
        glFinish();
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        std::string const path = frame_path(out, t);
        if (!png_write(path, width, height, rgb)) {
            return 1;
        }
        printf("%s\n", path.c_str());
    }
    return 0;
}
