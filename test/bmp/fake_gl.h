// The GL calls of the loader, defined here in place of libGL: each call is
// recorded, the unpack parameters are kept as a GL keeps them, and the upload
// copies every byte that a real GL would read from the caller's buffer under
// them (whole rows, padded to the unpack alignment), so a buffer too short
// is an AddressSanitizer finding.
#ifndef VOSKA_FAKE_GL_H
#define VOSKA_FAKE_GL_H

#include <string>
#include <vector>

// The unpack parameters that place a 2D upload's bytes.
struct fake_gl_unpack_state {
    int alignment = 4;
    int row_length = 0;
    int skip_rows = 0;
    int skip_pixels = 0;
};

extern std::vector<std::string> fake_gl_calls;   // "bind 3553 7 0", ...
extern std::vector<unsigned char> fake_gl_pixels;  // the last upload
extern fake_gl_unpack_state fake_gl_unpack;        // now
extern fake_gl_unpack_state fake_gl_unpack_used;   // at the last upload

inline bool operator==(fake_gl_unpack_state const& a, fake_gl_unpack_state const& b)
{
    return a.alignment == b.alignment && a.row_length == b.row_length &&
           a.skip_rows == b.skip_rows && a.skip_pixels == b.skip_pixels;
}

// Forgets the calls and the last upload and sets the GL defaults again.
void fake_gl_reset();

#endif
