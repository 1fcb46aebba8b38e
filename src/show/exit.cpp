// The one way the show ends.
#include "platform.h"
#include "show.h"

#include <GL/gl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

void my_exit(int status)
{
    glDeleteTextures(6, my_tex_positive);
    glDeleteTextures(3, my_tex_negative);
    glDeleteTextures(1, &my_tex_photo);
    glDeleteTextures(2, my_tex_string);
    // Nothing clears errno, so this names the last error of the whole run:
    // for a picture that would not open, the reason.
    if (errno != 0) {
        fprintf(stderr, "%s\n", strerror(errno));
    }
    platform_exit(status);
}
