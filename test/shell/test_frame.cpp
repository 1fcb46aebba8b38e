// The frame cycle drawn for real: show time 0 right after init2, the
// attribute save and restore around the scene, and a clear every frame.
#include "fake_clock.h"
#include "gl_test.h"
#include "show.h"
#include "tool.h"

#include <GL/gl.h>

#include <dlfcn.h>

#include <vector>

// Every glPushAttrib of this process passes through here on its way to the
// GL, so the test sees the mask that the frame cycle asks for.
std::vector<GLbitfield> pushed_masks;

extern "C" void glPushAttrib(GLbitfield mask)
{
    using push_fn = void (*)(GLbitfield);
    static push_fn const real =
        reinterpret_cast<push_fn>(dlsym(RTLD_NEXT, "glPushAttrib"));
    pushed_masks.push_back(mask);
    real(mask);
}

namespace {

rgb const black = {0, 0, 0};
rgb const red = {255, 0, 0};
rgb const white = {255, 255, 255};

unsigned int solid(unsigned char r, unsigned char g, unsigned char b)
{
    return gl_test_texture(2, 2, GL_RGB, std::vector<unsigned char>{
                                             r, g, b, r, g, b, r, g, b, r, g, b});
}

class frame_cycle : public ::testing::Test {
protected:
    void SetUp() override
    {
        gl_test_window();
        m_show_fps = false;
        m_pause = false;
    }
};

TEST_F(frame_cycle, frame_before_any_idle_shows_show_time_0)
{
    my_tex_positive[5] = solid(255, 0, 0);  // show time 0 to 99
    my_tex_positive[2] = solid(0, 255, 0);  // 3000 to 3099
    show_time_set(3050);                     // left over from before the wait
    fake_clock_now = 500;
    init2();
    render_frame();
    gl_test_read();
    // Picture 5 covers 10..1014 each way, shaken at time 0 by (-2, +2).
    EXPECT_TRUE(probe_rect(9, 13, 1011, 1015, red));
    EXPECT_TRUE(probe_pixel(512, 11, black));
    EXPECT_TRUE(probe_pixel(1013, 512, black));
    EXPECT_TRUE(probe_pixel(7, 512, black));
    EXPECT_TRUE(probe_pixel(512, 1017, black));
}

struct restore_case {
    char const* name;
    unsigned int t;
};

void PrintTo(restore_case const& c, std::ostream* os)
{
    *os << c.name;
}

// Each scene changes colour, texturing and binding; the ending blends.
restore_case const restore_cases[] = {
    {"numbered_picture", 50},
    {"loading_bar", 2500},
    {"ending", 12000},
    {"fade", 15000},
};

class frame_restores : public frame_cycle,
                       public ::testing::WithParamInterface<restore_case> {};

TEST_P(frame_restores, state_the_scene_changed)
{
    unsigned int const mine = solid(1, 2, 3);
    glBindTexture(GL_TEXTURE_2D, mine);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glColor4f(0.25f, 0.5f, 0.75f, 1.0f);
    glMatrixMode(GL_MODELVIEW);

    pushed_masks.clear();
    gl_test_frame(GetParam().t);

    // The twenty groups of OpenGL 1.1, once, and popped again.
    ASSERT_FALSE(pushed_masks.empty());
    EXPECT_EQ(pushed_masks[0], 0x000fffffu);
    GLint depth = -1;
    glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 0);

    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<unsigned int>(bound), mine);
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_EQ(colour[0], 0.25f);
    EXPECT_EQ(colour[1], 0.5f);
    EXPECT_EQ(colour[2], 0.75f);
    EXPECT_EQ(colour[3], 1.0f);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    glDeleteTextures(1, &mine);
}

INSTANTIATE_TEST_SUITE_P(shell, frame_restores, ::testing::ValuesIn(restore_cases),
                         [](auto const& info) { return info.param.name; });

float depth_at(int x, int y)
{
    GLfloat d = -1;
    glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &d);
    return d;
}

TEST_F(frame_cycle, clears_colour_and_depth_every_frame)
{
    my_tex_positive[5] = solid(255, 0, 0);
    // The previous frame: white everywhere, with depths written.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    glColor4f(1, 1, 1, 1);
    box(0, 0, 1024, 1024);
    glDisable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    gl_test_read();
    ASSERT_TRUE(probe_pixel(3, 3, white));
    ASSERT_LT(depth_at(3, 3), 1.0f);  // control: the plane is not at the far plane

    gl_test_frame(0);
    // Outside picture 5 nothing is drawn: only the clear can blank it.
    EXPECT_TRUE(probe_rect(0, 0, 1024, 11, black));
    EXPECT_TRUE(probe_rect(1013, 0, 1024, 1024, black));
    EXPECT_TRUE(probe_pixel(512, 512, red));
    EXPECT_EQ(depth_at(3, 3), 1.0f);
    EXPECT_EQ(depth_at(512, 512), 1.0f);  // depth test off: the picture writes none
}

TEST_F(frame_cycle, reshape_to_no_area_keeps_the_projection)
{
    int const w = gl_test_width(), h = gl_test_height();
    reshape(w, h);
    GLfloat before[16], after[16];
    GLint view_before[4], view_after[4];
    glMatrixMode(GL_PROJECTION);
    glGetFloatv(GL_PROJECTION_MATRIX, before);
    glGetIntegerv(GL_VIEWPORT, view_before);
    glMatrixMode(GL_MODELVIEW);

    int const sizes[][2] = {{0, 0}, {0, h}, {w, 0}};
    for (auto const& s : sizes) {
        SCOPED_TRACE(std::to_string(s[0]) + "x" + std::to_string(s[1]));
        reshape(s[0], s[1]);
        glGetFloatv(GL_PROJECTION_MATRIX, after);
        glGetIntegerv(GL_VIEWPORT, view_after);
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(after[i], before[i]) << "element " << i;
        }
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(view_after[i], view_before[i]);
        }
        GLint mode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        EXPECT_EQ(mode, GL_MODELVIEW);
    }
    // Still the show plane at one unit a pixel.
    my_tex_positive[5] = solid(255, 0, 0);
    gl_test_frame(0);
    EXPECT_TRUE(probe_pixel(9, 13, red));
    EXPECT_TRUE(probe_pixel(7, 13, black));
}

}  // namespace
