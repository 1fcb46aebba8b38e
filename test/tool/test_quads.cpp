// The quad primitives and the projection, drawn for real and read back.
#include "gl_test.h"

#include "show.h"
#include "tool.h"

#include <GL/gl.h>

namespace {

rgb const black = {0, 0, 0};
rgb const white = {255, 255, 255};
rgb const red = {255, 0, 0};
rgb const blue = {0, 0, 255};

// Gives each test a black window, an identity matrix and plain white drawing, so no test depends
// on the state that an earlier one left behind.
class Quads : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes first because the GL calls below need a current context.
        gl_test_window();
        // Undoes the viewport of a previous test that called reshape with another size.
        reshape(gl_test_width(), gl_test_height());
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glLoadIdentity();
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_BLEND);
        glColor4f(1, 1, 1, 1);
    }
};

// A 2 x 2 texture: bottom row red, blue; top row white, black.
unsigned int four_colour_texture()
{
    // Three bytes a pixel, bottom row first as GL takes it, each row from left to right.
    return gl_test_texture(2, 2, GL_RGB,
                           {255, 0, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0});
}

// The probes take exclusive upper bounds: 788 ends the white area and begins the black strip
// beside it. The four strips, one pixel wide, catch an edge that is off by a single unit.
TEST_F(Quads, BoxCoversExactlyItsUnits)
{
    box(236, 276, 788, 492);
    gl_test_read();
    EXPECT_TRUE(probe_rect(236, 276, 788, 492, white));
    EXPECT_TRUE(probe_rect(235, 276, 236, 492, black));
    EXPECT_TRUE(probe_rect(788, 276, 789, 492, black));
    EXPECT_TRUE(probe_rect(236, 275, 788, 276, black));
    EXPECT_TRUE(probe_rect(236, 492, 788, 493, black));
}

TEST_F(Quads, BoxOverWholePlaneFillsWindow)
{
    box(0, 0, 1024, 1024);
    gl_test_read();
    EXPECT_TRUE(probe_rect(0, 0, 1024, 1024, white));
}

TEST_F(Quads, TexboxPutsTextureUpright)
{
    glBindTexture(GL_TEXTURE_2D, four_colour_texture());
    glEnable(GL_TEXTURE_2D);
    texbox(100, 100, 300, 300);
    gl_test_read();
    // Each texel covers 100 x 100 pixels, with seams at 200. The probes stay two pixels clear of
    // seams and edges, so they check the placement of the colours and not the exact seam.
    EXPECT_TRUE(probe_rect(102, 102, 198, 198, red));
    EXPECT_TRUE(probe_rect(202, 102, 298, 198, blue));
    EXPECT_TRUE(probe_rect(102, 202, 198, 298, white));
    EXPECT_TRUE(probe_rect(202, 202, 298, 298, black));
    EXPECT_TRUE(probe_pixel(99, 150, black));
}

TEST_F(Quads, TexboxWithSwappedXMirrors)
{
    glBindTexture(GL_TEXTURE_2D, four_colour_texture());
    glEnable(GL_TEXTURE_2D);
    // The left edge of the texture goes to the first x, 300, so red lands on the right while the
    // rows keep their order. The swap also reverses the quad's winding, so back-face culling would
    // treat it differently from an unswapped one.
    texbox(300, 100, 100, 300);
    gl_test_read();
    EXPECT_TRUE(probe_rect(102, 102, 198, 198, blue));
    EXPECT_TRUE(probe_rect(202, 102, 298, 198, red));
    EXPECT_TRUE(probe_rect(102, 202, 198, 298, black));
    EXPECT_TRUE(probe_rect(202, 202, 298, 298, white));
}

TEST_F(Quads, Texbox2MapsTexRectCornerForCorner)
{
    glBindTexture(GL_TEXTURE_2D, four_colour_texture());
    glEnable(GL_TEXTURE_2D);
    // The right half of the texture (blue below black) over a wide rect.
    float pos[2][2] = {{400, 500}, {800, 700}};
    float tex[2][2] = {{0.5f, 0}, {1, 1}};
    texbox2(pos, tex);
    gl_test_read();
    EXPECT_TRUE(probe_rect(402, 502, 798, 598, blue));
    EXPECT_TRUE(probe_rect(402, 602, 798, 698, black));
    // Height 550 lies in the blue half, where a spill past the edge would show. Beside the black
    // half it would not.
    EXPECT_TRUE(probe_pixel(399, 550, black));
    EXPECT_TRUE(probe_pixel(801, 550, black));
    // And the bottom-left quarter, red, on its own.
    float tex2[2][2] = {{0, 0}, {0.5f, 0.5f}};
    float pos2[2][2] = {{10, 10}, {50, 50}};
    texbox2(pos2, tex2);
    gl_test_read();
    // Probed without a margin: the last column samples s = 39.5 / 40 * 0.5, about 0.494, and must
    // still be pure red with no blue mixed in.
    EXPECT_TRUE(probe_rect(10, 10, 50, 50, red));
}

// The visible y range of a viewport w x h: 512 -+ 512 h / w.
struct Aspect {
    int w, h;
    int y_low, y_high;
};

// Quads is already a Test, so only the parameter interface is added. Its SetUp clears the window
// before the test sets its own viewport.
class Projection : public Quads, public ::testing::WithParamInterface<Aspect> {
};

TEST_P(Projection, VisibleYRangeFollowsAspect)
{
    Aspect const a = GetParam();
    reshape(a.w, a.h);
    // Bands of the plane one unit high at the edges of the range.
    glColor4f(1, 0, 0, 1);
    // All the viewports are 1024 wide, so one unit is one pixel. For 1024 x 576, y_low = 512 - 288
    // = 224 must fall on row 0; a range shifted by one unit would lose a band or leave an edge row
    // black.
    box(0, static_cast<float>(a.y_low), 1024, static_cast<float>(a.y_low + 1));
    glColor4f(0, 0, 1, 1);
    box(0, static_cast<float>(a.y_high - 1), 1024, static_cast<float>(a.y_high));
    gl_test_read();
    EXPECT_TRUE(probe_rect(0, 0, a.w, 1, red));
    EXPECT_TRUE(probe_rect(0, a.h - 1, a.w, a.h, blue));
    EXPECT_TRUE(probe_rect(0, 1, a.w, a.h - 1, black));
}

INSTANTIATE_TEST_SUITE_P(Viewports, Projection,
                         ::testing::Values(Aspect{1024, 1024, 0, 1024},
                                           Aspect{1024, 576, 224, 800},
                                           Aspect{1024, 768, 128, 896}),
                         [](auto const& info) {
                             return std::to_string(info.param.w) + "x" +
                                    std::to_string(info.param.h);
                         });

TEST_F(Quads, ProjectionOnTallViewportShowsMoreThan1024)
{
    reshape(512, 1024);  // y from -512 to 1536 at half a pixel a unit
    // Lies wholly below y = 0 and still shows: row (-256 + 512) / 2 = 128 up to row (0 + 512) / 2
    // = 256.
    box(0, -256, 1024, 0);
    gl_test_read();
    EXPECT_TRUE(probe_rect(0, 128, 512, 256, white));
    EXPECT_TRUE(probe_rect(0, 257, 512, 1024, black));
}

}  // namespace
