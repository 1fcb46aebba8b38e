#include "fake_gl.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>

std::vector<std::string> fake_gl_calls;
std::vector<unsigned char> fake_gl_pixels;

namespace {

void record(char const* what, unsigned a, unsigned b, unsigned c = 0)
{
    char line[64];
    snprintf(line, sizeof line, "%s %u %u %u", what, a, b, c);
    fake_gl_calls.emplace_back(line);
}

}  // namespace

void fake_gl_reset()
{
    fake_gl_calls.clear();
    fake_gl_pixels.clear();
}

void GLAPIENTRY glBindTexture(GLenum target, GLuint texture)
{
    record("bind", target, texture);
}

void GLAPIENTRY glTexParameteri(GLenum target, GLenum pname, GLint param)
{
    record("param", target, pname, static_cast<unsigned>(param));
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
    size_t const row = (static_cast<size_t>(width) * per_pixel + 3) / 4 * 4;
    unsigned char const* p = static_cast<unsigned char const*>(pixels);
    fake_gl_pixels.assign(p, p + row * static_cast<size_t>(height));
}
