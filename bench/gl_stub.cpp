// A GL and a platform that do nothing but count calls, linked in place of
// the real ones so that the show's own code can be counted instruction by
// instruction, without any driver.
#include "platform.h"

#include <GL/gl.h>

#include <cstdlib>

unsigned long long stub_gl_calls;

namespace {

// The same 1024 that bench/frame_instructions.cpp passes to the layout functions.
GLint stub_width = 1024;

}  // namespace

extern "C" {

void glBegin(GLenum) { ++stub_gl_calls; }
void glEnd() { ++stub_gl_calls; }
void glVertex2f(GLfloat, GLfloat) { ++stub_gl_calls; }
void glTexCoord2f(GLfloat, GLfloat) { ++stub_gl_calls; }
void glColor4f(GLfloat, GLfloat, GLfloat, GLfloat) { ++stub_gl_calls; }
void glBindTexture(GLenum, GLuint) { ++stub_gl_calls; }
void glEnable(GLenum) { ++stub_gl_calls; }
void glDisable(GLenum) { ++stub_gl_calls; }
void glPushMatrix() { ++stub_gl_calls; }
void glPopMatrix() { ++stub_gl_calls; }
void glTranslatef(GLfloat, GLfloat, GLfloat) { ++stub_gl_calls; }
void glRotatef(GLfloat, GLfloat, GLfloat, GLfloat) { ++stub_gl_calls; }
void glPushAttrib(GLbitfield) { ++stub_gl_calls; }
void glPopAttrib() { ++stub_gl_calls; }
void glClear(GLbitfield) { ++stub_gl_calls; }
void glLoadIdentity() { ++stub_gl_calls; }
void glRasterPos2f(GLfloat, GLfloat) { ++stub_gl_calls; }
void glMatrixMode(GLenum) { ++stub_gl_calls; }
void glViewport(GLint, GLint, GLsizei, GLsizei) { ++stub_gl_calls; }
void glFrustum(GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble)
{
    ++stub_gl_calls;
}
void glClearColor(GLclampf, GLclampf, GLclampf, GLclampf) { ++stub_gl_calls; }
void glBlendFunc(GLenum, GLenum) { ++stub_gl_calls; }
void glTexEnvi(GLenum, GLenum, GLint) { ++stub_gl_calls; }
void glTexParameteri(GLenum, GLenum, GLint) { ++stub_gl_calls; }
void glTexImage2D(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum,
                  GLvoid const*)
{
    ++stub_gl_calls;
}
void glGenTextures(GLsizei n, GLuint* names)
{
    // Starts at 1 because GL keeps 0 for the default texture. Names are not reused after
    // glDeleteTextures: a first request for 12 gets 1 to 12, and the next begins at 13.
    static GLuint next = 1;
    for (GLsizei i = 0; i < n; ++i) {
        names[i] = next++;
    }
    // One call counts once, however many names it made.
    ++stub_gl_calls;
}
void glDeleteTextures(GLsizei, GLuint const*) { ++stub_gl_calls; }
// The parameter asked for is ignored, so a query for the height would also give 1024.
void glGetTexLevelParameteriv(GLenum, GLint, GLenum, GLint* v)
{
    *v = stub_width;
    ++stub_gl_calls;
}

}  // extern "C"

void platform_glyph(int) { ++stub_gl_calls; }
int platform_glyph_width(int)
{
    ++stub_gl_calls;
    // Every glyph has the same width, so ten of them measure 60 and text layout needs no font.
    return 6;
}
void platform_swap_buffers() { ++stub_gl_calls; }
void platform_post_redisplay() { ++stub_gl_calls; }
void platform_idle(bool) { ++stub_gl_calls; }
void platform_exit(int status)
{
    // Ends the process without counting, so nothing after the call runs.
    exit(status);
}
