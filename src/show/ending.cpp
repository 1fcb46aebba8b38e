// The ending: the dimmed photo with the fin caption; the soredake caption
// from 11000 ms; the lines popping up from 11600 ms; from 13000 ms the toss
// and the flight; from 14000 ms the fade to black.
#include "show.h"

#include "../tool/tool.h"

#include <GL/gl.h>

namespace {

void draw_photo()
{
    glBindTexture(GL_TEXTURE_2D, my_tex_photo);
    glEnable(GL_TEXTURE_2D);
    glColor4f(1, 1, 1, 1);
    texbox(0, 0, 1024, 1024);
    glDisable(GL_TEXTURE_2D);
}

// Texture string.bmp is bound and enabled by the caller.
void draw_captions(unsigned int t)
{
    glColor4f(0.8f, 0.8f, 0.8f, 1);
    glPushMatrix();
    glTranslatef(my_string_fin_base[0], my_string_fin_base[1], 0);
    texbox2(my_string_fin_pos, my_string_fin_tex);
    glPopMatrix();

    if (t >= 11000u) {
        glColor4f(1, 1, 1, 1);
        glPushMatrix();
        glTranslatef(my_string_soredake_base[0], my_string_soredake_base[1], 0);
        if (t >= 13000u) {
            float const ft = flight_time(t);
            glTranslatef(0, toss_height(ft), 0);
            glRotatef(turn_angle(ft), 1, 0, 0);  // over its horizontal midline
        }
        texbox2(my_string_soredake_pos, my_string_soredake_tex);
        glPopMatrix();
    }
}

// One line every 100 ms from 11600 ms; seven at most, so line 7 never shows.
void draw_lines(unsigned int t)
{
    glBindTexture(GL_TEXTURE_2D, my_tex_string[1]);
    glEnable(GL_TEXTURE_2D);
    unsigned int const n = (t - 11500u) / 100u;
    for (unsigned int i = 0; i < n && i < 7u; ++i) {
        float const* base = my_string2_strings_base[i];
        glPushMatrix();
        glTranslatef(base[0], base[1], 0);
        if (t >= 13000u) {
            float const ft = flight_time(t);
            float d[3], w[3];
            line_flight(d, w, base, ft);
            glTranslatef(d[0], d[1], d[2]);
            glRotatef(turn_angle(ft), w[0], w[1], w[2]);
        }
        glRotatef(my_string2_strings_angle[i], 0, 0, 1);
        glColor4f(1, 1, 1, 1);
        texbox2(my_string2_strings_pos[i], my_string2_strings_tex[i]);
        glPopMatrix();
    }
    glDisable(GL_TEXTURE_2D);
}

}  // namespace

void draw_ending(unsigned int t)
{
    if (my_photo) {
        draw_photo();  // blending is off: it replaces the black
    }
    glEnable(GL_BLEND);
    if (my_photo) {
        glColor4f(0, 0, 0, 0.5f);  // half brightness
        box(0, 0, 1024, 1024);
    }

    glBindTexture(GL_TEXTURE_2D, my_tex_string[0]);
    glEnable(GL_TEXTURE_2D);
    draw_captions(t);
    glDisable(GL_TEXTURE_2D);

    if (t >= 11500u) {
        draw_lines(t);
    }
    if (t >= 14000u) {
        glColor4f(0, 0, 0, fade_alpha(t));
        box(0, 0, 1024, 1024);
    }
    glDisable(GL_BLEND);
}
