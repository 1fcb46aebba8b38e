// The input of the BMP fuzz target: one selector byte, then the file.
//   bits 0-1: 0 GL_RGB, 1 GL_LUMINANCE, 2 GL_ALPHA, 3 a texmode the loader
//             refuses, picked by bits 3-7 from fuzz_refused_modes;
//   bit 2:    the caller leaves the unpack state changed before the load.
// Shared with the corpus maker, so that the seeds mean what they say.
#ifndef VOSKA_FUZZ_INPUT_H
#define VOSKA_FUZZ_INPUT_H

#include <GL/gl.h>

#include <cstdint>

unsigned int const fuzz_taken_modes[3] = {GL_RGB, GL_LUMINANCE, GL_ALPHA};

unsigned int const fuzz_refused_modes[8] = {
    GL_RGBA, GL_LUMINANCE_ALPHA, GL_BGR, GL_BGRA, GL_RED, GL_RGB8, 0, 0xffffffff,
};

inline unsigned int fuzz_texmode(uint8_t selector)
{
    unsigned int const kind = selector & 3u;
    return kind < 3 ? fuzz_taken_modes[kind] : fuzz_refused_modes[(selector >> 3) % 8];
}

inline bool fuzz_unpack_changed(uint8_t selector)
{
    return (selector & 4u) != 0;
}

// Selector bytes for the seeds.
uint8_t const fuzz_select_rgb = 0;
uint8_t const fuzz_select_luminance = 1;
uint8_t const fuzz_select_alpha = 2;
uint8_t const fuzz_select_rgba = 3;  // the first refused mode
uint8_t const fuzz_select_unpack = 4;

#endif
