#include "scene_fixture.h"

#include "show.h"

#include <GL/gl.h>

#include <cmath>

rgb const picture_colour[9] = {
    {255, 0, 0},   {0, 255, 0},  {0, 0, 255},   {255, 255, 0}, {255, 0, 255},
    {0, 255, 255}, {128, 64, 0}, {0, 128, 64},  {64, 0, 128},
};
rgb const photo_left = {200, 120, 40};
rgb const photo_right = {40, 160, 240};

float line_x(int i)
{
    return 560.0f + 64.0f * static_cast<float>(i);
}

namespace {

int const side = 1024;

// Makes image rows [top, bottom) and columns [left, right) of a pixel rect
// opaque, rows counted from the top as in the bitmap; the texture's rows
// run bottom first.
void fill(std::vector<unsigned char>& alpha, unsigned int const (*bmp)[2],
          unsigned int top, unsigned int bottom)
{
    unsigned int const right = bmp[1][0] < side ? bmp[1][0] : side;
    for (unsigned int row = top; row < bottom; ++row) {
        unsigned int const gl_row = side - 1 - row;
        for (unsigned int col = bmp[0][0]; col < right; ++col) {
            alpha[gl_row * side + col] = 255;
        }
    }
}

struct textures {
    unsigned int positive[6], negative[3], photo, string[2];
};

textures make_textures()
{
    textures t;
    for (int k = 0; k < 9; ++k) {
        rgb const c = picture_colour[k];
        unsigned int const name = gl_test_texture(
            1, 1, GL_RGB,
            {static_cast<unsigned char>(c.r), static_cast<unsigned char>(c.g),
             static_cast<unsigned char>(c.b)});
        // Timeline order 5, 4, ..., 0, -1, -2, -3.
        if (k < 6) {
            t.positive[5 - k] = name;
        } else {
            t.negative[k - 6] = name;
        }
    }
    auto byte = [](int v) { return static_cast<unsigned char>(v); };
    t.photo = gl_test_texture(
        2, 1, GL_RGB,
        {byte(photo_left.r), byte(photo_left.g), byte(photo_left.b),
         byte(photo_right.r), byte(photo_right.g), byte(photo_right.b)});

    // string.bmp: the fin caption opaque, the soredake caption only in its
    // top half, so that a turn upside down shows.
    std::vector<unsigned char> a(side * side, 0);
    fill(a, my_string_fin_bmp, my_string_fin_bmp[0][1], my_string_fin_bmp[1][1]);
    unsigned int const s_top = my_string_soredake_bmp[0][1];
    unsigned int const s_mid = s_top + (my_string_soredake_bmp[1][1] - s_top) / 2;
    fill(a, my_string_soredake_bmp, s_top, s_mid);
    t.string[0] = gl_test_texture(side, side, GL_ALPHA, a);

    // string2.bmp: every line's band opaque.
    std::vector<unsigned char> b(side * side, 0);
    for (int i = 0; i < 8; ++i) {
        fill(b, my_string2_strings_bmp[i], my_string2_strings_bmp[i][0][1],
             my_string2_strings_bmp[i][1][1]);
    }
    t.string[1] = gl_test_texture(side, side, GL_ALPHA, b);
    // The show's own pictures filter linearly; the probes keep away from
    // edges, so nearest (gl_test_texture's choice) changes nothing they see.
    return t;
}

}  // namespace

shift shake_shift(unsigned int t)
{
    unsigned int const b = t % 256u;
    unsigned int r = 0;
    for (int k = 0; k < 8; ++k) {
        if (b & (1u << k)) {
            r |= 1u << (7 - k);
        }
    }
    // dx = 4 r / 255 - 2, dy = 2 - 4 b / 255.
    return {static_cast<int>(std::lround((4.0 * r - 510.0) / 255.0)),
            static_cast<int>(std::lround((510.0 - 4.0 * b) / 255.0))};
}

std::vector<rgb> whole_frame()
{
    std::vector<rgb> all;
    all.reserve(static_cast<size_t>(gl_test_width()) * gl_test_height());
    for (int y = 0; y < gl_test_height(); ++y) {
        for (int x = 0; x < gl_test_width(); ++x) {
            all.push_back(gl_test_pixel(x, y));
        }
    }
    return all;
}

void scene::SetUp()
{
    gl_test_window();
    ASSERT_EQ(gl_test_width(), 1024);
    ASSERT_EQ(gl_test_height(), 1024);
    reshape(gl_test_width(), gl_test_height());

    // The state my_init leaves for every frame.
    my_init_gl_state();
    glDisable(GL_TEXTURE_2D);
    glColor4f(1, 1, 1, 1);
    glLoadIdentity();

    static textures const tex = make_textures();
    for (int k = 0; k < 6; ++k) {
        my_tex_positive[k] = tex.positive[k];
    }
    for (int k = 0; k < 3; ++k) {
        my_tex_negative[k] = tex.negative[k];
    }
    my_tex_photo = tex.photo;
    my_tex_string[0] = tex.string[0];
    my_tex_string[1] = tex.string[1];

    my_photo = true;
    m_pause = false;
    m_show_fps = false;

    layout_captions(1024);
    // The lines' texture rects from the layout; size, place and angle fixed
    // here, in a row along the top of the plane.
    layout_lines(1024);
    for (int i = 0; i < 8; ++i) {
        my_string2_strings_pos[i][0][0] = -20;
        my_string2_strings_pos[i][0][1] = -10;
        my_string2_strings_pos[i][1][0] = 20;
        my_string2_strings_pos[i][1][1] = 10;
        my_string2_strings_base[i][0] = line_x(i);
        my_string2_strings_base[i][1] = line_y;
        my_string2_strings_angle[i] = 0;
    }
}
