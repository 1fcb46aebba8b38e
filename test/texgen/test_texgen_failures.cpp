// A run that cannot make every picture says why on stderr, exits non-zero,
// and leaves an existing tex/ exactly as it was, with no temporary file.
#include "texgen_run.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

namespace {

struct failure_case {
    char const* name;
    std::vector<std::string> args;  // "@" stands for the scratch directory
    int status;
    char const* message;            // part of what stderr must say
};

void PrintTo(failure_case const& c, std::ostream* os)
{
    *os << c.name;
}

std::string const too_long(400, 'w');

failure_case const failures[] = {
    {"unknown_option", {"--bogus"}, 2, "unknown option '--bogus'"},
    {"unknown_short_option", {"-x"}, 2, "unknown option '-x'"},
    {"option_without_value", {"--font"}, 2, "option '--font' needs a value"},
    {"stray_argument", {"tex"}, 2, "unexpected argument 'tex'"},
    {"line_number_out_of_range", {"--line", "8=hello"}, 2, "N from 0 to 7"},
    {"line_without_text", {"--line", "3"}, 2, "N from 0 to 7"},
    {"missing_font", {"--font", "@/no-such-font.ttf"}, 1, "no-such-font.ttf: cannot open font"},
    {"not_a_font", {"--font", "@/words.txt"}, 1, "words.txt: not a scalable font"},
    {"missing_photo", {"--photo", "@/no-such-photo.png"}, 1, "no-such-photo.png: cannot read photo"},
    {"not_a_photo", {"--photo", "@/words.txt"}, 1, "words.txt: cannot read photo"},
    {"missing_lines_file", {"--lines", "@/no-such-lines"}, 1, "cannot open lines file"},
    {"nine_lines", {"--lines", "@/nine.txt"}, 1, "more than 8 lines"},
    {"text_too_long", {"--soredake", too_long}, 1, "soredake caption: \"www"},
    {"empty_text", {"--fin", ""}, 1, "fin caption: text is empty"},
    {"no_glyph", {"--line", "2=\xe6\x97\xa5\xe6\x9c\xac"}, 1, "line 2: the font has no glyph for U+65E5"},
    {"not_utf8", {"--fin", "caf\xe9"}, 1, "fin caption: text is not UTF-8"},
    {"out_is_a_file", {"--out", "@/words.txt"}, 1, "words.txt: not a directory"},
};

class TexgenFailure : public ::testing::TestWithParam<failure_case> {
protected:
    void SetUp() override
    {
        dir = scratch_dir();
        write_file(dir + "/words.txt", "not a font, not a picture\n");
        write_file(dir + "/nine.txt", "1\n2\n3\n4\n5\n6\n7\n8\n9\n");
        // An existing tex/ of an earlier run.
        ASSERT_EQ(mkdir((dir + "/tex").c_str(), 0777), 0);
        for (std::string const& name : texgen_file_names()) {
            write_file(dir + "/tex/" + name, "earlier " + name + "\n");
        }
    }
    void TearDown() override { remove_tree(dir); }

    std::string dir;
};

TEST_P(TexgenFailure, SaysWhyAndLeavesTexAlone)
{
    failure_case const& c = GetParam();
    // The case's own words last, so that they win and a value can be missing.
    std::vector<std::string> args = {"--out", dir + "/tex"};
    for (std::string a : c.args) {
        if (a[0] == '@') {
            a = dir + a.substr(1);
        }
        args.push_back(a);
    }
    auto const before = dir_contents(dir + "/tex");
    texgen_result const r = texgen_run(args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err.rfind("texgen: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(dir_contents(dir + "/tex") == before);
}

INSTANTIATE_TEST_SUITE_P(Cases, TexgenFailure, ::testing::ValuesIn(failures),
                         [](::testing::TestParamInfo<failure_case> const& i) {
                             return std::string(i.param.name);
                         });

TEST(TexgenHelp, PrintsUsageAndWritesNothing)
{
    std::string const dir = scratch_dir();
    texgen_result const r = texgen_run({"--help", "--out", dir + "/tex"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("Usage: texgen [OPTION]...\n", 0), 0u) << r.out;
    for (char const* opt : {"--out", "--font", "--photo", "--fin", "--soredake", "--line",
                            "--lines", "--help"}) {
        EXPECT_NE(r.out.find(opt), std::string::npos) << opt;
    }
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(dir_contents(dir).size(), 0u);
    remove_tree(dir);
}

}  // namespace
