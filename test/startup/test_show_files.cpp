// The show's pictures in one table: the table is the show's twelve, in the
// order they load, into the textures they load into; and what the build
// wrote from it for what cannot include it (the list the install reads for
// the launcher and installs, the page's show_files.js), and texgen's
// numbered pictures, say the same.
#include "palette.h"
#include "show.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace {

std::string build_dir()
{
    char const* b = getenv("VOSKA_BUILD");
    return b != nullptr ? b : ".";
}

std::string slurp(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> table_names()
{
    std::vector<std::string> names;
    for (my_picture const& p : my_pictures) {
        names.push_back(p.name);
    }
    return names;
}

TEST(show_files, the_table_is_the_shows_pictures_in_their_order)
{
    struct row {
        char const* name;
        unsigned int* texture;  // where my_init loads it
        unsigned int texmode;
    };
    row const want[] = {
        {"5.bmp", &my_tex_positive[5], GL_RGB},  {"4.bmp", &my_tex_positive[4], GL_RGB},
        {"3.bmp", &my_tex_positive[3], GL_RGB},  {"2.bmp", &my_tex_positive[2], GL_RGB},
        {"1.bmp", &my_tex_positive[1], GL_RGB},  {"0.bmp", &my_tex_positive[0], GL_RGB},
        {"-1.bmp", &my_tex_negative[0], GL_RGB}, {"-2.bmp", &my_tex_negative[1], GL_RGB},
        {"-3.bmp", &my_tex_negative[2], GL_RGB}, {"photo.bmp", &my_tex_photo, GL_RGB},
        {"string.bmp", &my_tex_string[0], GL_ALPHA}, {"string2.bmp", &my_tex_string[1], GL_ALPHA},
    };
    unsigned int* const groups[] = {my_tex_positive, my_tex_negative, &my_tex_photo,
                                    my_tex_string};
    ASSERT_EQ(my_picture_count, 12);
    for (int i = 0; i < my_picture_count; ++i) {
        my_picture const& p = my_pictures[i];
        EXPECT_STREQ(p.name, want[i].name) << i;
        EXPECT_EQ(&groups[p.group][p.index], want[i].texture) << p.name;
        EXPECT_EQ(p.texmode, want[i].texmode) << p.name;
    }
}

TEST(show_files, the_list_for_the_install_and_the_launcher_is_the_table)
{
    std::string want;
    for (std::string const& n : table_names()) {
        want += n + "\n";
    }
    EXPECT_EQ(slurp(build_dir() + "/show-files"), want);
}

TEST(show_files, the_pages_list_is_the_table)
{
#ifndef VOSKA_TEST_WEB
    GTEST_SKIP() << "this build has no web runtime";
#endif
    std::string const js = slurp(build_dir() + "/web/show_files.js");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(js, m, std::regex("var voska_show_files = \\[(.*)\\];\n")))
        << js;
    std::vector<std::string> names;
    std::string const items = m[1];
    std::regex const item("'([^']*)'(, )?");
    for (auto it = std::sregex_iterator(items.begin(), items.end(), item);
         it != std::sregex_iterator(); ++it) {
        names.push_back((*it)[1]);
    }
    EXPECT_EQ(names, table_names());
    // And the page's script holds it, ahead of the page's own code.
    std::string const joined = slurp(build_dir() + "/web/voska.js");
    EXPECT_NE(joined.find(js), std::string::npos);
}

TEST(show_files, texgen_draws_each_numbered_picture_under_its_name)
{
    int k = 0;
    for (my_picture const& p : my_pictures) {
        if (p.group == my_group_positive || p.group == my_group_negative) {
            ASSERT_LT(k, texgen_number_count);
            EXPECT_EQ(std::string(texgen_number_name[k]) + ".bmp", p.name);
            ++k;
        }
    }
    EXPECT_EQ(k, texgen_number_count);
}

}  // namespace
