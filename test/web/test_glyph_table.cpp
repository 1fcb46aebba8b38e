// The browser's font table (web/glyphs.js, read out of freeglut at build
// time) against what freeglut itself draws: every one of the 256 glyphs of
// GLUT_BITMAP_HELVETICA_10 drawn with glutBitmapCharacter on the X server
// and read back, bit for bit, with its advance and glutBitmapWidth.
#include "gl_test.h"

#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct font_table {
    int height = 0, xorig = 0, yorig = 0;
    std::vector<std::vector<int>> glyphs;
};

font_table read_table()
{
    char const* build = getenv("VOSKA_BUILD");
    std::ifstream in(std::string(build != nullptr ? build : ".") + "/web/glyphs.js");
    std::stringstream ss;
    ss << in.rdbuf();
    std::string const text = ss.str();
    font_table t;
    std::smatch m;
    if (std::regex_search(text, m, std::regex("height: (\\d+), xorig: (-?\\d+), yorig: (-?\\d+)"))) {
        t.height = std::stoi(m[1]);
        t.xorig = std::stoi(m[2]);
        t.yorig = std::stoi(m[3]);
    }
    std::regex const row("\\n\\[([0-9,]+)\\]");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), row);
         it != std::sregex_iterator(); ++it) {
        std::vector<int> g;
        std::stringstream vs((*it)[1].str());
        std::string v;
        while (std::getline(vs, v, ',')) {
            g.push_back(std::stoi(v));
        }
        t.glyphs.push_back(g);
    }
    return t;
}

int const cell = 40;  // each glyph in a cell of its own, 16 a row

TEST(GlyphTable, IsWhatFreeglutDraws)
{
    font_table const t = read_table();
    ASSERT_EQ(t.glyphs.size(), 256u);
    ASSERT_GT(t.height, 0);

    gl_test_window();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, gl_test_width(), 0, gl_test_height(), -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor4f(1, 1, 1, 1);
    for (int c = 0; c < 256; ++c) {
        int const x = 20 + (c % 16) * cell;
        int const y = 20 + (c / 16) * cell;
        glRasterPos2i(x, y);
        glutBitmapCharacter(GLUT_BITMAP_HELVETICA_10, c);
        GLfloat pos[4];
        glGetFloatv(GL_CURRENT_RASTER_POSITION, pos);
        // Character 0 draws nothing and has no width in freeglut, whatever
        // its slot holds; the page does the same.
        int const width = c == 0 ? 0 : t.glyphs[c][0];
        EXPECT_EQ(pos[0], static_cast<float>(x + width)) << "advance of " << c;
        EXPECT_EQ(glutBitmapWidth(GLUT_BITMAP_HELVETICA_10, c), width) << "width of " << c;
    }
    gl_test_read();

    int lit = 0;
    for (int c = 0; c < 256; ++c) {
        std::vector<int> const& g = t.glyphs[c];
        int const per_row = (g[0] + 7) / 8;
        ASSERT_EQ(static_cast<int>(g.size()), 1 + per_row * t.height) << "glyph " << c;
        int const w = c == 0 ? 0 : g[0];
        int const x0 = 20 + (c % 16) * cell - t.xorig;
        int const y0 = 20 + (c / 16) * cell - t.yorig;
        // The whole cell: the table's bits, and black around them.
        for (int j = -4; j < cell - 4; ++j) {
            for (int i = -4; i < cell - 4; ++i) {
                bool bit = false;
                if (i >= 0 && i < w && j >= 0 && j < t.height) {
                    bit = (g[1 + j * per_row + i / 8] >> (7 - i % 8) & 1) != 0;
                }
                lit += bit ? 1 : 0;
                rgb const want = bit ? rgb{255, 255, 255} : rgb{0, 0, 0};
                ASSERT_TRUE(probe_pixel(x0 + i, y0 + j, want)) << "glyph " << c << " at " << i << ", " << j;
            }
        }
    }
    // The font draws something: the digits, letters and signs of Latin-1.
    EXPECT_GT(lit, 2000);
}

}  // namespace
