// The loader alone, in one process with one window: bmp_read of the twelve
// pictures against the floor of reading each file with one read and
// uploading its pixel array as it lies (no conversion), alternating.
// Prints: loader_ms floor_ms (medians of all rounds).  Run from a
// directory with tex/, under an X server.
#include "pictures.h"
#include "tool.h"

#include <GL/freeglut.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

struct picture {
    std::string path;
    unsigned int texmode;
};

// The show's pictures, as my_init loads them.
std::vector<picture> show_pictures()
{
    std::vector<picture> all;
    for (my_picture const& p : my_pictures) {
        all.push_back({std::string("tex/") + p.name, p.texmode});
    }
    return all;
}

double now_ms()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + ts.tv_nsec * 1e-6;
}

unsigned int le32(unsigned char const* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<unsigned int>(p[3]) << 24;
}

void floor_load(unsigned int tex, picture const& pic)
{
    FILE* fp = fopen(pic.path.c_str(), "rb");
    struct stat st;
    if (fp == nullptr || fstat(fileno(fp), &st) != 0 || st.st_size < 54) {
        fprintf(stderr, "%s: cannot read\n", pic.path.c_str());
        exit(1);
    }
    std::vector<unsigned char> buf(static_cast<size_t>(st.st_size));
    if (fread(buf.data(), 1, buf.size(), fp) != buf.size()) {
        exit(1);
    }
    fclose(fp);
    int const bits = buf[28] | buf[29] << 8;
    GLenum const format = bits == 24 ? GL_RGB : pic.texmode == GL_ALPHA ? GL_ALPHA
                                                                       : GL_LUMINANCE;
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format),
                 static_cast<GLsizei>(le32(&buf[18])), static_cast<GLsizei>(le32(&buf[22])),
                 0, format, GL_UNSIGNED_BYTE, &buf[le32(&buf[10])]);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One round: twelve fresh names, loaded by `show` (bmp_read) or the floor.
double round_ms(bool show)
{
    static std::vector<picture> const pictures = show_pictures();
    unsigned int tex[my_picture_count];
    glGenTextures(my_picture_count, tex);
    glFinish();
    double const start = now_ms();
    for (int i = 0; i < my_picture_count; ++i) {
        if (show) {
            if (bmp_read(tex[i], pictures[i].path.c_str(), pictures[i].texmode) != 0) {
                exit(1);
            }
        } else {
            floor_load(tex[i], pictures[i]);
        }
    }
    glFinish();
    double const ms = now_ms() - start;
    glDeleteTextures(my_picture_count, tex);
    return ms;
}

}  // namespace

int main(int argc, char** argv)
{
    int const rounds = argc > 1 ? atoi(argv[1]) : 15;
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_ALPHA | GLUT_DEPTH);
    glutCreateWindow(argv[0]);
    // bmp_read's four report lines a picture would swamp the figures.
    if (freopen("/dev/null", "w", stderr) == nullptr) {
        return 1;
    }
    round_ms(true);
    round_ms(false);
    std::vector<double> show, floor;
    for (int r = 0; r < rounds; ++r) {
        if (r % 2 == 0) {
            show.push_back(round_ms(true));
            floor.push_back(round_ms(false));
        } else {
            floor.push_back(round_ms(false));
            show.push_back(round_ms(true));
        }
    }
    printf("%.1f %.1f\n", median(show), median(floor));
    return 0;
}
