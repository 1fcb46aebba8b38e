// Asset set-up: the GL state that never changes, the texture names and the
// twelve pictures under tex/, then the text layout.
#include "show.h"

#include "../tool/tool.h"

#include <GL/gl.h>

#include <cstdlib>

bool my_photo;
unsigned int my_tex_positive[6];
unsigned int my_tex_negative[3];
unsigned int my_tex_photo;
unsigned int my_tex_string[2];

namespace {

void load(unsigned int tex, char const* path, unsigned int texmode)
{
    if (bmp_read(tex, path, texmode) != 0) {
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

    load(my_tex_positive[5], "tex/5.bmp", GL_RGB);
    load(my_tex_positive[4], "tex/4.bmp", GL_RGB);
    load(my_tex_positive[3], "tex/3.bmp", GL_RGB);
    load(my_tex_positive[2], "tex/2.bmp", GL_RGB);
    load(my_tex_positive[1], "tex/1.bmp", GL_RGB);
    load(my_tex_positive[0], "tex/0.bmp", GL_RGB);
    load(my_tex_negative[0], "tex/-1.bmp", GL_RGB);
    load(my_tex_negative[1], "tex/-2.bmp", GL_RGB);
    load(my_tex_negative[2], "tex/-3.bmp", GL_RGB);
    if (my_photo) {
        load(my_tex_photo, "tex/photo.bmp", GL_RGB);
    }

    load(my_tex_string[0], "tex/string.bmp", GL_ALPHA);
    layout_captions(bound_texture_width());

    load(my_tex_string[1], "tex/string2.bmp", GL_ALPHA);
    unsigned int const size2 = bound_texture_width();
    srand(timeGetTime());  // a new scatter of the lines every run
    layout_lines(size2);
}

void my_seed_lines(unsigned int seed)
{
    glBindTexture(GL_TEXTURE_2D, my_tex_string[1]);
    srand(seed);
    layout_lines(bound_texture_width());
}
