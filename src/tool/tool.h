// The tool library: quad primitives, rect conversions, 3-vectors, the BMP
// texture loader and the platform clock.
//
// Every function is stateless, takes its outputs first, returns nothing
// (bmp_read and bmp_check excepted) and checks nothing.  The drawing
// functions use the colour, texture binding and enable state that the
// caller has set.
#ifndef VOSKA_TOOL_H
#define VOSKA_TOOL_H

#include <cstddef>

// Quads, one glBegin/glEnd each, corners counter-clockwise from (x0, y0).
void box(float x0, float y0, float x1, float y1);
void texbox(float x0, float y0, float x1, float y1);
void texbox2(float (*pos)[2], float (*tex)[2]);

// Rects.  A pixel rect is {{left, top}, {right, bottom}} with y downwards;
// position and texture rects are {{x0, y0}, {x1, y1}} with y upwards.  size is
// the side of a square bitmap; every conversion works with size - 1.
void bmp2pos(float (*pos)[2], unsigned int const (*bmp)[2], unsigned int size);
void pos2tex(float (*tex)[2], float const (*pos)[2], unsigned int size);
void bmp2tex(float (*tex)[2], unsigned int const (*bmp)[2], unsigned int size);
void centerize_pos(float* center, float (*pos)[2]);
void multiply_pos(float (*pos)[2], float k);

// 3-vectors.  normalize may work in place; crossproduct may not.
void normalize(float* dst, float* src);
void multiply(float* v, float k);
void crossproduct(float* r, float* a, float* b);

// Loads a BMP file (24-bit colour or 8-bit grey/alpha, uncompressed, bottom
// row first) into level 0 of the texture name tex and leaves it bound.
// texmode is GL_RGB, GL_LUMINANCE or GL_ALPHA; the caller's unpack state
// plays no part.  Returns 0, or 1 after one message on stderr and no GL call.
int bmp_read(unsigned int tex, char const* path, unsigned int texmode);
// What bmp_read makes of the file whose length bytes are at file, with no
// GL and no allocation: 0 and the picture's size and depth when it would
// load, else 1 after bmp_read's own message for it, which begins with path.
int bmp_check(unsigned int* width, unsigned int* height, unsigned int* bit_count,
              unsigned char const* file, size_t length, char const* path);

// Platform: a millisecond count that wraps modulo 2^32, and a sleep.
unsigned int timeGetTime();
void Sleep(unsigned int ms);

#endif
