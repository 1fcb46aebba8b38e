// The show's pictures below tex/, in the order my_init loads them
// (pictures.cpp): the texture each goes into and its texmode.  GL_RGB:
// 24-bit colour or 8-bit grey; GL_ALPHA: 8-bit and square, laid out for
// 1024 x 1024, its bytes the alpha of the text sprites.  The one list of
// them: the programs and tests around the show include this header, and
// what cannot (the launcher, the page) gets a list the build writes from it.
#ifndef VOSKA_PICTURES_H
#define VOSKA_PICTURES_H

enum my_texture_group { my_group_positive, my_group_negative, my_group_photo, my_group_string };
struct my_picture {
    char const* name;  // below tex/
    my_texture_group group;  // my_tex_positive, my_tex_negative, my_tex_photo, my_tex_string
    int index;  // in the group's array
    unsigned int texmode;
};
int const my_picture_count = 12;
extern my_picture const my_pictures[my_picture_count];

#endif
