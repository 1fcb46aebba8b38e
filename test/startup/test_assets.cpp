// my_init in the show's own window with the generated tex/: the fixed GL
// state, the twelve texture names, the captions sized by the width the GL
// reports, and the lines drawn from a generator seeded with the clock.
#include "fake_clock.h"
#include "gl_test.h"
#include "show.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs my_init in a real GL window and checks what it leaves in the GL state and in the layout
// globals. The fixture makes sure the pictures can be reached from the working directory, then
// opens the window, because my_init needs both. For the random lines a test sets the fake clock,
// calls my_init, then replays the same seed through rand to get the expected numbers. The last
// test runs my_init from a temporary folder where one picture has another size.
std::string build_dir()
{
    char const* b = getenv("VOSKA_BUILD");
    return b != nullptr ? b : ".";
}

class assets : public ::testing::Test {
protected:
    void SetUp() override
    {
        struct stat st;
        ASSERT_EQ(stat("tex/string2.bmp", &st), 0) << "run where tex/ is";
        gl_test_window();
    }
};

TEST_F(assets, fixed_gl_state)
{
    // Changed first, so that my_init has to set each of them.
    glClearColor(0.5f, 0.5f, 0.5f, 0.5f);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_BLEND);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glBlendFunc(GL_ONE, GL_ZERO);
    my_init();

    EXPECT_TRUE(my_photo);
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    for (float c : clear) {
        EXPECT_EQ(c, 0.0f);
    }
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    GLint v = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &v);
    EXPECT_EQ(v, GL_MODULATE);
    glGetIntegerv(GL_BLEND_SRC, &v);
    EXPECT_EQ(v, GL_SRC_ALPHA);
    glGetIntegerv(GL_BLEND_DST, &v);
    EXPECT_EQ(v, GL_ONE_MINUS_SRC_ALPHA);
}

TEST_F(assets, twelve_distinct_textures_of_their_kinds)
{
    my_init();
    struct named {
        unsigned int tex;
        GLint format;
    };
    named const all[12] = {
        {my_tex_positive[0], GL_RGB}, {my_tex_positive[1], GL_RGB},
        {my_tex_positive[2], GL_RGB}, {my_tex_positive[3], GL_RGB},
        {my_tex_positive[4], GL_RGB}, {my_tex_positive[5], GL_RGB},
        {my_tex_negative[0], GL_RGB}, {my_tex_negative[1], GL_RGB},
        {my_tex_negative[2], GL_RGB}, {my_tex_photo, GL_RGB},
        {my_tex_string[0], GL_ALPHA}, {my_tex_string[1], GL_ALPHA},
    };
    std::set<unsigned int> names;
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE("texture " + std::to_string(i));
        names.insert(all[i].tex);
        // Fatal, because binding a name that is no texture would create one, and the queries below
        // would then look at that empty texture.
        ASSERT_TRUE(glIsTexture(all[i].tex));
        glBindTexture(GL_TEXTURE_2D, all[i].tex);
        GLint w = 0, format = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT,
                                 &format);
        EXPECT_GT(w, 0);
        // The numbered pictures may be grey files, which load as luminance.
        if (all[i].format == GL_RGB) {
            EXPECT_TRUE(format == GL_RGB || format == GL_LUMINANCE) << format;
        } else {
            EXPECT_EQ(format, GL_ALPHA);
        }
    }
    // A name used twice enters the set once, so two variables sharing a texture would leave fewer
    // than 12.
    EXPECT_EQ(names.size(), 12u);
}

// The generator as my_init must leave it: seeded with the clock, 0..32767.
struct draw {
    int scale, angle, x, y;
};
draw draws_after_seed(unsigned int seed, int line)
{
    srand(seed);
    draw d = {};
    for (int i = 0; i <= line; ++i) {
        // glibc's rand gives 31 bits, so the shift leaves 15 of them.
        d.scale = rand() >> 16;
        d.angle = rand() >> 16;
        d.x = rand() >> 16;
        d.y = rand() >> 16;
    }
    return d;
}

class seeded : public assets, public ::testing::WithParamInterface<unsigned int> {};

TEST_P(seeded, lines_come_from_the_clock_reading)
{
    unsigned int const seed = GetParam();
    fake_clock_now = seed;
    my_init();
    for (int line : {0, 7}) {
        SCOPED_TRACE("line " + std::to_string(line));
        draw const d = draws_after_seed(seed, line);
        // The scale is rounded to float once, at the end; the other three are rounded as fractions
        // and again after scaling. The comparisons are exact, so this order must match. A draw of
        // 0 gives scale 0.25, and 32767 gives 0.75.
        float const scale = static_cast<float>(d.scale / 32767.0 * 0.5 + 0.25);
        float const f_angle = static_cast<float>(d.angle / 32767.0);
        float const f_x = static_cast<float>(d.x / 32767.0);
        float const f_y = static_cast<float>(d.y / 32767.0);
        EXPECT_EQ(my_string2_strings_pos[line][1][1], 32 * scale);
        EXPECT_EQ(my_string2_strings_angle[line],
                  static_cast<float>(f_angle * 360.0));
        EXPECT_EQ(my_string2_strings_base[line][0],
                  static_cast<float>(f_x * 512.0 + 256.0));
        EXPECT_EQ(my_string2_strings_base[line][1],
                  static_cast<float>(f_y * 512.0 + 256.0));
    }
}

// The last seed has its top bit set, which covers a clock reading beyond the signed range.
INSTANTIATE_TEST_SUITE_P(startup, seeded, ::testing::Values(1u, 4242u, 0xfffffff0u));

// An 8-bit BMP of side n, all bytes 255, with a grey palette.
void write_grey_bmp(std::string const& path, unsigned int n)
{
    FILE* fp = fopen(path.c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    // File header, info header and 256 palette entries of 4 bytes put the pixels at 1078; with n =
    // 2048 the file is 4195382 bytes.
    unsigned int const off = 14 + 40 + 1024;
    unsigned int const size = off + n * n;
    auto u16 = [&](unsigned int v) {
        fputc(v & 0xff, fp);
        fputc(v >> 8 & 0xff, fp);
    };
    auto u32 = [&](unsigned int v) {
        u16(v & 0xffff);
        u16(v >> 16);
    };
    fputc('B', fp);
    fputc('M', fp);
    u32(size);
    u32(0);
    u32(off);
    u32(40);
    u32(n);
    u32(n);
    u16(1);
    u16(8);
    u32(0);
    u32(n * n);
    u32(2835);
    u32(2835);
    u32(256);
    u32(0);
    for (int i = 0; i < 256; ++i) {
        u32(static_cast<unsigned int>(i) * 0x010101u);
    }
    // BMP rows are padded to 4 bytes and no padding is written here, so n has to be a multiple of
    // 4, as 2048 is.
    std::string const row(n, '\xff');
    for (unsigned int r = 0; r < n; ++r) {
        fwrite(row.data(), 1, n, fp);
    }
    ASSERT_EQ(fclose(fp), 0);
}

TEST_F(assets, captions_take_the_width_the_gl_reports)
{
    // string.bmp twice as large; everything else the generated pictures.
    char tmpl[] = "/tmp/voska-assets-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string const dir = tmpl;
    ASSERT_EQ(mkdir((dir + "/tex").c_str(), 0755), 0);
    for (my_picture const& p : my_pictures) {
        std::string const name = std::string("/tex/") + p.name;
        if (name != "/tex/string.bmp") {
            // A relative link target is resolved from the link's own folder, so the build folder
            // has to be an absolute path for these links to reach the pictures.
            ASSERT_EQ(symlink((build_dir() + name).c_str(), (dir + name).c_str()), 0);
        }
    }
    write_grey_bmp(dir + "/tex/string.bmp", 2048);

    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    my_init();
    // Back before anything is checked or removed, since later tests look for tex/ from the
    // original folder.
    ASSERT_EQ(chdir(here), 0);
    std::string const cmd = "rm -rf '" + dir + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);

    // Rows flip about 2047: the fin caption's rows 379..615 centre on 1550.
    EXPECT_EQ(my_string_fin_base[0], 510.5f);
    EXPECT_EQ(my_string_fin_base[1], 1550.0f);
    EXPECT_EQ(my_string_fin_tex[1][0], static_cast<float>(693.0 / 2047));
    // Rows 745..847 centre on 796, and 2047 - 796 = 1251.
    EXPECT_EQ(my_string_soredake_base[1], 1251.0f);
    // string2.bmp is still 1024: line 0's band ends at t = 1022/1023.
    EXPECT_EQ(my_string2_strings_tex[0][1][1], static_cast<float>(1022.0 / 1023));
}

}  // namespace
