// Text layout: the captions where they lie in string.bmp, and the eight
// lines of string2.bmp at random sizes, angles and places.
#include "show.h"

#include "../tool/tool.h"

float my_string_fin_pos[2][2];
float my_string_fin_tex[2][2];
float my_string_fin_base[2];
float my_string_soredake_pos[2][2];
float my_string_soredake_tex[2][2];
float my_string_soredake_base[2];
float my_string2_strings_pos[8][2][2];
float my_string2_strings_tex[8][2][2];
float my_string2_strings_base[8][2];
float my_string2_strings_angle[8];

namespace {

// The texture rect follows the region's place in the bitmap, so it is taken
// before the rect is centred.
void lay_sprite(float (*pos)[2], float (*tex)[2], float* base,
                unsigned int const (*bmp)[2], unsigned int size)
{
    bmp2pos(pos, bmp, size);
    pos2tex(tex, pos, size);
    centerize_pos(base, pos);
}

// A random fraction from 0 to 1, both included, rounded to float.
float fraction()
{
    return static_cast<float>(my_rand() / 32767.0);
}

}  // namespace

void layout_captions(unsigned int size)
{
    lay_sprite(my_string_fin_pos, my_string_fin_tex, my_string_fin_base,
               my_string_fin_bmp, size);
    lay_sprite(my_string_soredake_pos, my_string_soredake_tex,
               my_string_soredake_base, my_string_soredake_bmp, size);
}

void layout_lines(unsigned int size)
{
    // Four draws a line, in the order scale, angle, x, y.
    for (int i = 0; i < 8; ++i) {
        lay_sprite(my_string2_strings_pos[i], my_string2_strings_tex[i],
                   my_string2_strings_base[i], my_string2_strings_bmp[i], size);
        // The scale is worked from the integer and rounded once; the others
        // round the fraction first.
        float const scale =
            static_cast<float>(my_rand() / 32767.0 * 0.5 + 0.25);
        multiply_pos(my_string2_strings_pos[i], scale);
        float const angle = static_cast<float>(fraction() * 360.0);
        // In float: fraction * 512 is exact, so the one rounding of the sum
        // is the rule's.  The same sum in double lost the fraction's
        // rounding to GCC 12's SLP vectorizer at -O2 (x and y done as a pair).
        float const x = fraction() * 512.0f + 256.0f;
        float const y = fraction() * 512.0f + 256.0f;
        my_string2_strings_angle[i] = angle;
        my_string2_strings_base[i][0] = x;
        my_string2_strings_base[i][1] = y;
    }
}
