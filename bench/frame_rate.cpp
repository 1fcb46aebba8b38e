// Frame rate of the show's frame cycle (display: render_frame and the swap)
// at one show time of each phase, against a floor drawn by the same process
// on the same window: the least GL work that phase needs, and the swap.
//
//   loading bar (2500)      floor: clear
//   numbered picture (3050) floor: clear, one full-screen textured quad
//   ending (13600)          floor: that and one blended full-screen quad
//   fade (14800)            floor: that and two blended full-screen quads
//
// Show and floor alternate in rounds, the order flipping every round, so
// that drift of the machine falls on both alike.  Run from a directory with
// tex/, under an X server; prints one line per phase:
//   phase t show floor floor+depth floor+depth+attrib ratio ratio_min
// (frames per second; the last two floors add what the frame cycle itself
// must do, the depth clear and the save and restore of all attributes, to
// show what those cost; the ratio is against the plain floor).
#include "show.h"
#include "still_window.h"
#include "tool.h"

#include <GL/freeglut.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

int my_win_w, my_win_h;

double now_s()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

// One full-screen quad under the floors' identity matrices.
void full_quad()
{
    texbox(-1, -1, 1, 1);
}

// The floor frame: clear, the textured quad if any, then `blended` quads of
// half-transparent black, and the swap.  Identity matrices, so each quad
// covers the whole window whatever its shape.
void floor_frame(bool textured, int blended, bool clear_depth, bool attribs)
{
    if (attribs) {
        glPushAttrib(0x000fffff);  // the twenty groups of OpenGL 1.1
    }
    glClear(clear_depth ? GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT
                        : GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    if (textured) {
        glBindTexture(GL_TEXTURE_2D, my_tex_photo);
        glEnable(GL_TEXTURE_2D);
        glColor4f(1, 1, 1, 1);
        full_quad();
        glDisable(GL_TEXTURE_2D);
    }
    if (blended > 0) {
        glEnable(GL_BLEND);
        glColor4f(0, 0, 0, 0.5f);
        for (int i = 0; i < blended; ++i) {
            full_quad();
        }
        glDisable(GL_BLEND);
    }
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    if (attribs) {
        glPopAttrib();
    }
    glutSwapBuffers();
}

struct phase {
    char const* name;
    unsigned int t;
    bool textured;
    int blended;
};

phase const my_phases[] = {
    {"loading-bar", 2500, false, 0},
    {"numbered-picture", 3050, true, 0},
    {"ending", 13600, true, 1},
    {"fade", 14800, true, 2},
};

// Frames per second of one block of at least `seconds`.
double show_block(unsigned int t, double seconds)
{
    int frames = 0;
    double const start = now_s();
    double end = start;
    do {
        show_time_set(t);
        display();
        ++frames;
        end = now_s();
    } while (end - start < seconds);
    glFinish();
    return frames / (now_s() - start);
}

// level 0: the floor; 1: and the depth clear; 2: and the attribute save.
double floor_block(phase const& p, int level, double seconds)
{
    int frames = 0;
    double const start = now_s();
    double end = start;
    do {
        floor_frame(p.textured, p.blended, level >= 1, level >= 2);
        ++frames;
        end = now_s();
    } while (end - start < seconds);
    glFinish();
    return frames / (now_s() - start);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    size_t const n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void open_window(char const* title)
{
    if (!still_window(title, &my_win_w, &my_win_h)) {
        exit(1);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    int const rounds = argc > 1 ? atoi(argv[1]) : 9;
    double const block = argc > 2 ? atof(argv[2]) : 0.3;
    open_window(argv[0]);
    my_init();
    m_pause = false;
    m_show_fps = false;

    printf("# %dx%d %s\n", my_win_w, my_win_h,
           reinterpret_cast<char const*>(glGetString(GL_RENDERER)));
    // Warm-up: every texture touched once, caches and JIT filled.
    for (phase const& p : my_phases) {
        show_block(p.t, 0.1);
        floor_block(p, 2, 0.1);
    }
    for (phase const& p : my_phases) {
        std::vector<double> show, floor[3], ratio;
        for (int r = 0; r < rounds; ++r) {
            double f[3];
            double s = 0;
            if (r % 2 == 0) {
                s = show_block(p.t, block);
            }
            for (int k = 0; k < 3; ++k) {
                int const level = r % 2 == 0 ? k : 2 - k;
                f[level] = floor_block(p, level, block);
            }
            if (r % 2 == 1) {
                s = show_block(p.t, block);
            }
            show.push_back(s);
            for (int k = 0; k < 3; ++k) {
                floor[k].push_back(f[k]);
            }
            ratio.push_back(s / f[0]);
            glutMainLoopEvent();
        }
        printf("%s %u %.1f %.1f %.1f %.1f %.3f %.3f\n", p.name, p.t, median(show),
               median(floor[0]), median(floor[1]), median(floor[2]), median(ratio),
               *std::min_element(ratio.begin(), ratio.end()));
        fflush(stdout);
    }
    return 0;
}
