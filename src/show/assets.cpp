// Asset set-up: the GL state that never changes, the texture names and the
// twelve pictures under tex/, then the text layout.
#include "show.h"

#include "../tool/tool.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>

bool my_photo;
unsigned int my_tex_positive[6];
unsigned int my_tex_negative[3];
unsigned int my_tex_photo;
unsigned int my_tex_string[2];

namespace {

unsigned int* const groups[] = {my_tex_positive, my_tex_negative, &my_tex_photo, my_tex_string};

void load(my_picture const& p)
{
    char path[64];
    snprintf(path, sizeof path, "tex/%s", p.name);
    if (bmp_read(groups[p.group][p.index], path, p.texmode) != 0) {
        my_exit(1);  // later files are never opened
    }
}

// Width of level 0 of the texture bmp_read left bound.
unsigned int bound_texture_width()
{
    GLint width = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    return static_cast<unsigned int>(width);
}

}  // namespace

void my_init_gl_state()
{
    glClearColor(0, 0, 0, 0);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void my_init()
{
    my_photo = true;
    my_init_gl_state();

    // Every name exists before the first load, so my_exit can delete them
    // all whichever load fails.
    glGenTextures(6, my_tex_positive);
    glGenTextures(3, my_tex_negative);
    glGenTextures(1, &my_tex_photo);
    glGenTextures(2, my_tex_string);

    for (my_picture const& p : my_pictures) {
        if (p.group == my_group_photo && !my_photo) {
            continue;
        }
        load(p);
        if (p.group != my_group_string) {
            continue;
        }
        // Each string bitmap's sprites are sized by its width as loaded.
        unsigned int const size = bound_texture_width();
        if (p.index == 0) {
            layout_captions(size);
        } else {
            srand(timeGetTime());  // a new scatter of the lines every run
            layout_lines(size);
        }
    }
}

void my_seed_lines(unsigned int seed)
{
    glBindTexture(GL_TEXTURE_2D, my_tex_string[1]);
    srand(seed);
    layout_lines(bound_texture_width());
}
