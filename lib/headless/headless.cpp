/*
 * Keeps one EGL display, context and pbuffer for the whole process in three file-level handles,
 * which also record how far the setup got. headless_open fills them in the order display, context,
 * surface. A step that fails once EGL is in use ends in headless_close, which undoes whatever
 * exists and resets the handles. Close before opening again, since headless_open overwrites the
 * handles without looking at them.
 */
#include "headless.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>

#include <cstdio>
#include <cstring>

namespace {

EGLDisplay dpy = EGL_NO_DISPLAY;
EGLContext ctx = EGL_NO_CONTEXT;
EGLSurface surface = EGL_NO_SURFACE;

// Matches whole words only: strstr also hits inside longer names, so a hit counts only between
// spaces or the ends of the list. A null list gives false.
bool has_word(char const* list, char const* word)
{
    size_t const n = strlen(word);
    for (char const* p = list; p != nullptr && (p = strstr(p, word)) != nullptr; p += n) {
        bool const starts = p == list || p[-1] == ' ';
        if (starts && (p[n] == ' ' || p[n] == '\0')) {
            return true;
        }
    }
    return false;
}

bool fail(char const* who, char const* what)
{
    // Read before headless_close, whose own EGL calls would replace the error code.
    EGLint const error = eglGetError();
    if (error != EGL_SUCCESS) {
        fprintf(stderr, "%s: no headless GL: %s (EGL error 0x%x)\n", who, what,
                static_cast<unsigned int>(error));
    } else {
        fprintf(stderr, "%s: no headless GL: %s\n", who, what);
    }
    headless_close();
    return false;
}

}  // namespace

bool headless_open(char const* who, int width, int height)
{
    if (width <= 0 || height <= 0) {
        fprintf(stderr, "%s: no headless GL: a %dx%d frame has no pixels\n", who, width,
                height);
        return false;
    }
    char const* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!has_word(client, "EGL_MESA_platform_surfaceless")) {
        return fail(who, "EGL has no surfaceless platform (Mesa's)");
    }
    dpy = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, nullptr, nullptr);
    if (dpy == EGL_NO_DISPLAY || !eglInitialize(dpy, nullptr, nullptr)) {
        return fail(who, "the surfaceless EGL display does not start");
    }
    if (!eglBindAPI(EGL_OPENGL_API)) {
        return fail(who, "EGL has no desktop OpenGL");
    }
    // What the show's window asks for: RGBA with alpha, and depth.
    EGLint const want[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
                           EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                           EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8,
                           EGL_ALPHA_SIZE, 8, EGL_DEPTH_SIZE, 24,
                           EGL_NONE};
    EGLConfig config = nullptr;
    EGLint n = 0;
    if (!eglChooseConfig(dpy, want, &config, 1, &n) || n < 1) {
        return fail(who, "no 8-bit RGBA pbuffer with depth");
    }
    EGLint max_w = 0, max_h = 0;
    eglGetConfigAttrib(dpy, config, EGL_MAX_PBUFFER_WIDTH, &max_w);
    eglGetConfigAttrib(dpy, config, EGL_MAX_PBUFFER_HEIGHT, &max_h);
    // Checked here because a pbuffer over the limit would otherwise fail later with a less telling
    // message.
    if (width > max_w || height > max_h) {
        fprintf(stderr, "%s: %dx%d is larger than this GL draws (%dx%d)\n", who, width, height,
                static_cast<int>(max_w), static_cast<int>(max_h));
        headless_close();
        return false;
    }
    EGLint const attribs[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                              EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
    ctx = eglCreateContext(dpy, config, EGL_NO_CONTEXT, attribs);
    if (ctx == EGL_NO_CONTEXT) {
        return fail(who, "no OpenGL compatibility context");
    }
    EGLint const size[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    surface = eglCreatePbufferSurface(dpy, config, size);
    if (surface == EGL_NO_SURFACE) {
        return fail(who, "no pbuffer of that size");
    }
    if (!eglMakeCurrent(dpy, surface, surface, ctx)) {
        return fail(who, "the context does not become current");
    }
    glReadBuffer(GL_BACK);
    // With the default alignment of 4, glReadPixels pads rows: 5 RGB pixels would take 16 bytes
    // instead of 15.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    return true;
}

void headless_close()
{
    // Makes a second close, or one after a failure before the display was obtained, do nothing.
    if (dpy == EGL_NO_DISPLAY) {
        return;
    }
    // Released first, because EGL puts off destroying a surface or context that is still current.
    eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (surface != EGL_NO_SURFACE) {
        eglDestroySurface(dpy, surface);
        surface = EGL_NO_SURFACE;
    }
    if (ctx != EGL_NO_CONTEXT) {
        eglDestroyContext(dpy, ctx);
        ctx = EGL_NO_CONTEXT;
    }
    eglTerminate(dpy);
    dpy = EGL_NO_DISPLAY;
}

void headless_swap()
{
    if (dpy != EGL_NO_DISPLAY && surface != EGL_NO_SURFACE) {
        eglSwapBuffers(dpy, surface);
    }
}
