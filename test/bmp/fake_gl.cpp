/*
 * Calls append their text to one log in the order they come, and share one unpack state:
 * glPixelStorei writes it, glGetIntegerv reads it back, and glTexImage2D works out from it how
 * many bytes to copy. An unpack name, upload format or image size outside what is handled here
 * aborts the test program at once. The log and the state are global, so a test that relies on
 * either has to call fake_gl_reset first.
 */
#include "fake_gl.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>

std::vector<std::string> fake_gl_calls;
std::vector<unsigned char> fake_gl_pixels;
fake_gl_unpack_state fake_gl_unpack;
fake_gl_unpack_state fake_gl_unpack_used;

namespace {

// A call with two arguments still logs a third number, 0. Five letters and three ten-digit numbers
// with their spaces make 38 characters, so the line is not cut.
void record(char const* what, unsigned a, unsigned b, unsigned c = 0)
{
    char line[64];
    snprintf(line, sizeof line, "%s %u %u %u", what, a, b, c);
    fake_gl_calls.emplace_back(line);
}

// The kept parameter of that name; anything else is a call no loader makes.
int* unpack_param(GLenum pname)
{
    switch (pname) {
    case GL_UNPACK_ALIGNMENT:
        return &fake_gl_unpack.alignment;
    case GL_UNPACK_ROW_LENGTH:
        return &fake_gl_unpack.row_length;
    case GL_UNPACK_SKIP_ROWS:
        return &fake_gl_unpack.skip_rows;
    case GL_UNPACK_SKIP_PIXELS:
        return &fake_gl_unpack.skip_pixels;
    }
    abort();
}

}  // namespace

void fake_gl_reset()
{
    fake_gl_calls.clear();
    fake_gl_pixels.clear();
    fake_gl_unpack = fake_gl_unpack_state();
    fake_gl_unpack_used = fake_gl_unpack_state();
}

void GLAPIENTRY glBindTexture(GLenum target, GLuint texture)
{
    record("bind", target, texture);
}

void GLAPIENTRY glTexParameteri(GLenum target, GLenum pname, GLint param)
{
    record("param", target, pname, static_cast<unsigned>(param));
}

void GLAPIENTRY glGetIntegerv(GLenum pname, GLint* params)
{
    record("get", pname, 0);
    *params = *unpack_param(pname);
}

void GLAPIENTRY glPixelStorei(GLenum pname, GLint param)
{
    record("store", pname, static_cast<unsigned>(param));
    // glTexImage2D divides by the stored alignment, so a 0 must not get in here.
    if (pname == GL_UNPACK_ALIGNMENT && param != 1 && param != 2 && param != 4 &&
        param != 8) {
        abort();  // GL_INVALID_VALUE in a real GL
    }
    *unpack_param(pname) = param;
}

void GLAPIENTRY glTexImage2D(GLenum target, GLint level, GLint internal,
                             GLsizei width, GLsizei height, GLint border,
                             GLenum format, GLenum type, GLvoid const* pixels)
{
    char line[128];
    snprintf(line, sizeof line, "image %u %d %d %d %d %d %u %u", target, level,
             internal, width, height, border, format, type);
    fake_gl_calls.emplace_back(line);
    size_t per_pixel = 0;
    switch (format) {
    case GL_RGB:
        per_pixel = 3;
        break;
    case GL_LUMINANCE:
    case GL_ALPHA:
        per_pixel = 1;
        break;
    default:
        abort();  // the loader only ever uploads these three
    }
    if (width <= 0 || height <= 0 || type != GL_UNSIGNED_BYTE) {
        abort();
    }
    // Where the GL finds the rows: a row of row_length pixels (width when
    // 0), padded to the alignment, after skip_rows rows and skip_pixels
    // pixels.
    fake_gl_unpack_state const& u = fake_gl_unpack;
    // A copy, since a loader that puts the caller's parameters back after the upload changes
    // fake_gl_unpack again.
    fake_gl_unpack_used = u;
    size_t const align = static_cast<size_t>(u.alignment);
    size_t const pixels_a_row =
        static_cast<size_t>(u.row_length > 0 ? u.row_length : width);
    // Five GL_RGB pixels at alignment 4 are 15 bytes, so the stride is 16; skipping one row and
    // two pixels then adds 16 + 6 = 22 bytes.
    size_t const stride = (pixels_a_row * per_pixel + align - 1) / align * align;
    size_t const skip = static_cast<size_t>(u.skip_rows) * stride +
                        static_cast<size_t>(u.skip_pixels) * per_pixel;
    unsigned char const* p = static_cast<unsigned char const*>(pixels);
    // The copy begins at pixels itself, so skipped bytes stay at the front and the first pixel is
    // at index skip. With the numbers above and height 2, 22 + 32 = 54 bytes are read.
    fake_gl_pixels.assign(p, p + skip + stride * static_cast<size_t>(height));
}
