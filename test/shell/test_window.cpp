// The window that initglut makes: double-buffered RGBA with alpha and depth,
// full screen, no pointer.
#include "gl_test.h"

#include <GL/freeglut.h>

namespace {

TEST(window, has_the_buffers_the_show_asks_for)
{
    gl_test_window();
    GLboolean dbl = GL_FALSE;
    glGetBooleanv(GL_DOUBLEBUFFER, &dbl);
    EXPECT_TRUE(dbl);
    GLint bits = 0;
    glGetIntegerv(GL_ALPHA_BITS, &bits);
    EXPECT_GT(bits, 0);
    glGetIntegerv(GL_DEPTH_BITS, &bits);
    EXPECT_GT(bits, 0);
    glGetIntegerv(GL_RED_BITS, &bits);
    EXPECT_EQ(bits, 8);
    EXPECT_EQ(glutGet(GLUT_WINDOW_RGBA), 1);
}

TEST(window, fills_the_screen_without_a_pointer)
{
    gl_test_window();
    EXPECT_EQ(glutGet(GLUT_WINDOW_WIDTH), glutGet(GLUT_SCREEN_WIDTH));
    EXPECT_EQ(glutGet(GLUT_WINDOW_HEIGHT), glutGet(GLUT_SCREEN_HEIGHT));
    EXPECT_EQ(glutGet(GLUT_WINDOW_CURSOR), GLUT_CURSOR_NONE);
}

}  // namespace
