// The three GL calls of the loader, defined here in place of libGL: each
// call is recorded, and the upload copies every byte that a real GL would
// read from the caller's buffer (rows padded to the default unpack alignment
// of 4), so a buffer too short is an AddressSanitizer finding.
#ifndef VOSKA_FAKE_GL_H
#define VOSKA_FAKE_GL_H

#include <string>
#include <vector>

extern std::vector<std::string> fake_gl_calls;   // "bind 3553 7", ...
extern std::vector<unsigned char> fake_gl_pixels;  // the last upload

void fake_gl_reset();

#endif
