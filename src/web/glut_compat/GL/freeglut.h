// Until the show's core calls its platform seam directly: the few GLUT
// calls of the core, mapped onto the seam that the web platform serves.
// Only for the wasm build; the window set-up of startup.cpp is left out.
#ifndef VOSKA_WEB_GLUT_COMPAT_H
#define VOSKA_WEB_GLUT_COMPAT_H

#include <GL/gl.h>

void platform_post_redisplay();
void platform_idle(bool on);
void platform_swap_buffers();
void platform_glyph(int c);
int platform_glyph_width(int c);

#define GLUT_BITMAP_HELVETICA_10 nullptr
#define GLUT_KEY_LEFT 100
#define GLUT_KEY_UP 101
#define GLUT_KEY_RIGHT 102
#define GLUT_KEY_DOWN 103

inline void glutPostRedisplay() { platform_post_redisplay(); }
inline void glutIdleFunc(void (*f)()) { platform_idle(f != nullptr); }
inline void glutSwapBuffers() { platform_swap_buffers(); }
inline void glutBitmapCharacter(void*, int c) { platform_glyph(c); }
inline int glutBitmapWidth(void*, int c) { return platform_glyph_width(c); }

// initglut's calls; the page makes the canvas and calls the callbacks.
#define GLUT_RGBA 0
#define GLUT_DOUBLE 2
#define GLUT_ALPHA 8
#define GLUT_DEPTH 16
#define GLUT_CURSOR_NONE 101
inline void glutInit(int*, char**) {}
inline void glutInitDisplayMode(unsigned int) {}
inline int glutCreateWindow(char const*) { return 1; }
inline void glutFullScreen() {}
inline void glutDisplayFunc(void (*)()) {}
inline void glutReshapeFunc(void (*)(int, int)) {}
inline void glutKeyboardFunc(void (*)(unsigned char, int, int)) {}
inline void glutSpecialFunc(void (*)(int, int, int)) {}
inline void glutSetCursor(int) {}

#endif
