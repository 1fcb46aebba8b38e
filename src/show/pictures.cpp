// The show's pictures: every program and test around the show takes their
// names, order and formats from here.
#include "show.h"

#include <GL/gl.h>

my_picture const my_pictures[my_picture_count] = {
    {"5.bmp", my_group_positive, 5, GL_RGB},
    {"4.bmp", my_group_positive, 4, GL_RGB},
    {"3.bmp", my_group_positive, 3, GL_RGB},
    {"2.bmp", my_group_positive, 2, GL_RGB},
    {"1.bmp", my_group_positive, 1, GL_RGB},
    {"0.bmp", my_group_positive, 0, GL_RGB},
    {"-1.bmp", my_group_negative, 0, GL_RGB},
    {"-2.bmp", my_group_negative, 1, GL_RGB},
    {"-3.bmp", my_group_negative, 2, GL_RGB},
    {"photo.bmp", my_group_photo, 0, GL_RGB},
    {"string.bmp", my_group_string, 0, GL_ALPHA},
    {"string2.bmp", my_group_string, 1, GL_ALPHA},
};
