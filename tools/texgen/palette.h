// The colours of the numbered pictures, shared by the generator and the
// tests: one probed background pixel tells which number a picture shows.
#ifndef VOSKA_TEXGEN_PALETTE_H
#define VOSKA_TEXGEN_PALETTE_H

struct texgen_colour {
    unsigned char r, g, b;
};

// The numbers in show order; texgen_number_colour[i] is the background of
// texgen_number_name[i].
int const texgen_number_count = 9;
char const* const texgen_number_name[texgen_number_count] = {
    "5", "4", "3", "2", "1", "0", "-1", "-2", "-3"};

// Far enough apart that no two agree within 40 in every channel.
texgen_colour const texgen_number_colour[texgen_number_count] = {
    {196, 52, 56},   // 5  red
    {226, 122, 32},  // 4  orange
    {196, 164, 24},  // 3  mustard
    {60, 150, 76},   // 2  green
    {24, 138, 150},  // 1  teal
    {38, 86, 176},   // 0  blue
    {104, 64, 176},  // -1 violet
    {172, 48, 128},  // -2 magenta
    {62, 66, 80},    // -3 slate
};

// The numeral itself.
texgen_colour const texgen_numeral_colour = {255, 255, 255};

// Side of the numbered pictures and the photo, in pixels.
int const texgen_number_side = 1024;

// What the numbered pictures keep pure background: a square this many
// pixels a side in each corner (the numeral and its ring stay clear of it).
int const texgen_corner_margin = 160;

#endif
