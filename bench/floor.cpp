// The least a program can do for the figures of the start-up benchmark,
// built the way the show is built but without any of its own work:
//
//   bench_floor window   an empty full-screen GLUT window, one cleared frame
//   bench_floor load     that, after reading the twelve pictures under tex/
//                        with one read each and uploading them as they lie
//                        in the file (no conversion)
//   bench_floor idle     an empty window in the event loop with no idle
//                        callback, drawing only when asked (the paused floor)
//   bench_floor picture  as load, but the first frame also draws the first
//                        picture over the window, as the show's first frame
//                        does (to see what the first textured draw costs)
//
// The first swap is timed by the preloaded swap_stamp, as for the show.
#include "pictures.h"
#include "tool.h"

#include <GL/freeglut.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {


unsigned int le32(unsigned char const* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<unsigned int>(p[3]) << 24;
}

// One read of the whole file, one upload of its pixel array.
void load(unsigned int tex, char const* path, bool alpha)
{
    FILE* fp = fopen(path, "rb");
    struct stat st;
    if (fp == nullptr || fstat(fileno(fp), &st) != 0 || st.st_size < 54) {
        fprintf(stderr, "%s: cannot read\n", path);
        exit(1);
    }
    std::vector<unsigned char> buf(static_cast<size_t>(st.st_size));
    if (fread(buf.data(), 1, buf.size(), fp) != buf.size()) {
        fprintf(stderr, "%s: short read\n", path);
        exit(1);
    }
    fclose(fp);
    unsigned int const off = le32(&buf[10]);
    int const w = static_cast<int>(le32(&buf[18]));
    int const h = static_cast<int>(le32(&buf[22]));
    int const bits = buf[28] | buf[29] << 8;
    GLenum const format = bits == 24 ? GL_RGB : alpha ? GL_ALPHA : GL_LUMINANCE;
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), w, h, 0, format,
                 GL_UNSIGNED_BYTE, &buf[off]);
}

unsigned int my_first_tex;
bool my_draw_picture;

void clear_and_swap()
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (my_draw_picture) {
        glBindTexture(GL_TEXTURE_2D, my_first_tex);
        glEnable(GL_TEXTURE_2D);
        texbox(-1, -1, 1, 1);
        glDisable(GL_TEXTURE_2D);
    }
    glutSwapBuffers();
}

void reshape(int w, int h)
{
    glViewport(0, 0, w, h);
}

}  // namespace

int main(int argc, char** argv)
{
    char const* mode = argc > 1 ? argv[1] : "window";
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_ALPHA | GLUT_DEPTH);
    glutCreateWindow(argv[0]);
    glutFullScreen();
    glutDisplayFunc(clear_and_swap);
    glutReshapeFunc(reshape);
    glutSetCursor(GLUT_CURSOR_NONE);
    if (strcmp(mode, "load") == 0 || strcmp(mode, "picture") == 0) {
        unsigned int tex[my_picture_count];
        glGenTextures(my_picture_count, tex);
        for (int i = 0; i < my_picture_count; ++i) {
            std::string const path = std::string("tex/") + my_pictures[i].name;
            load(tex[i], path.c_str(), my_pictures[i].texmode == GL_ALPHA);
        }
        my_first_tex = tex[0];
        my_draw_picture = strcmp(mode, "picture") == 0;
    } else if (strcmp(mode, "window") != 0 && strcmp(mode, "idle") != 0) {
        fprintf(stderr, "usage: %s window|load|idle\n", argv[0]);
        return 2;
    }
    glutMainLoop();
    return 0;
}
