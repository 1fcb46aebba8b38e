// A run that cannot make every picture says why on stderr, exits non-zero,
// and leaves an existing tex/ exactly as it was, with no temporary file.
#include "texgen_run.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <string>

namespace {

// One command line that must fail, with the exit status and the words it must give.
struct failure_case {
    char const* name;
    std::vector<std::string> args;  // "@" stands for the scratch directory
    // In the table, 2 goes with a command line that cannot be used as given, and 1 with a font,
    // photo, text or output folder that is refused later.
    int status;
    // Searched for anywhere in stderr, so it may leave out the "texgen: " prefix, which the test
    // checks for itself.
    char const* message;            // part of what stderr must say
};

// gtest finds this by the argument's namespace and prints the name in its reports in place of the
// struct's raw bytes.
void PrintTo(failure_case const& c, std::ostream* os)
{
    *os << c.name;
}

// 400 bytes is well under the 4096-byte limit, so this text is refused with a message that quotes
// it. The 5000-byte text in the table meets the limit instead. It must stand before the table,
// which copies it during static initialization.
std::string const too_long(400, 'w');

failure_case const failures[] = {
    {"unknown_option", {"--bogus"}, 2, "texgen: unrecognized option '--bogus'\n"},
    {"unknown_option_with_value", {"--bogus=1"}, 2, "texgen: unrecognized option '--bogus'\n"},
    {"unknown_short_option", {"-x"}, 2, "texgen: invalid option -- 'x'\n"},
    {"help_with_a_value", {"--help=x"}, 2, "option '--help' doesn't allow an argument"},
    {"option_without_value", {"--font"}, 2, "option '--font' requires an argument"},
    {"short_option_without_value", {"-o"}, 2, "texgen: option requires an argument -- 'o'\n"},
    {"ambiguous_option", {"--li", "3=x"}, 2,
     "texgen: option '--li' is ambiguous; possibilities: '--line' '--lines'\n"},
    {"stray_argument", {"tex"}, 2, "unexpected argument 'tex'"},
    {"line_number_out_of_range", {"--line", "8=hello"}, 2, "N from 0 to 7"},
    {"line_without_text", {"--line", "3"}, 2, "N from 0 to 7"},
    {"empty_photo_name", {"--photo", ""}, 2, "--photo wants a file"},
    {"empty_font_name", {"--font", ""}, 2, "--font wants a file"},
    {"missing_font", {"--font", "@/no-such-font.ttf"}, 1,
     "no-such-font.ttf: cannot read font file: No such file or directory"},
    {"not_a_font", {"--font", "@/words.txt"}, 1, "words.txt: not a scalable font"},
    {"font_is_a_directory", {"--font", "@/sub"}, 1, "sub: cannot read font file: is a directory"},
    {"font_is_a_fifo", {"--font", "@/fifo"}, 1, "fifo: cannot read font file: is not a regular file"},
    {"missing_photo", {"--photo", "@/no-such-photo.png"}, 1,
     "no-such-photo.png: cannot read photo: No such file or directory"},
    {"not_a_photo", {"--photo", "@/words.txt"}, 1, "words.txt: cannot read photo: not a PNG or JPEG"},
    {"empty_photo", {"--photo", "@/empty"}, 1, "empty: cannot read photo: the file is empty"},
    {"photo_is_a_directory", {"--photo", "@/sub"}, 1, "sub: cannot read photo: is a directory"},
    {"photo_is_a_fifo", {"--photo", "@/fifo"}, 1, "fifo: cannot read photo: is not a regular file"},
    {"photo_is_a_device", {"--photo", "/dev/null"}, 1,
     "/dev/null: cannot read photo: is not a regular file"},
    {"missing_lines_file", {"--lines", "@/no-such-lines"}, 1,
     "no-such-lines: cannot read lines file: No such file or directory"},
    {"lines_file_is_a_directory", {"--lines", "@/sub"}, 1,
     "sub: cannot read lines file: is a directory"},
    {"lines_file_is_a_fifo", {"--lines", "@/fifo"}, 1,
     "fifo: cannot read lines file: is not a regular file"},
    // A regular file whose reading fails: texgen's own memory from address 0.
    {"lines_file_read_error", {"--lines", "/proc/self/mem"}, 1,
     "/proc/self/mem: cannot read lines file: Input/output error"},
    // A lines file's line is named by the file and its line number from 1,
    // in every message.
    {"nine_lines", {"--lines", "@/nine.txt"}, 1, "nine.txt: line 9: more than 8 lines"},
    {"text_after_blank_lines", {"--lines", "@/late.txt"}, 1,
     "late.txt: line 11: more than 8 lines"},
    {"lines_file_line_too_long", {"--lines", "@/long.txt"}, 1,
     "long.txt: line 2: text is longer than any place can hold (over 4096 bytes)"},
    {"lines_file_empty_line", {"--lines", "@/gap.txt"}, 1, "gap.txt: line 2: text is empty"},
    {"lines_file_control_character", {"--lines", "@/tab.txt"}, 1,
     "tab.txt: line 3: control character U+0009 in text"},
    {"lines_file_not_utf8", {"--lines", "@/latin1.txt"}, 1, "latin1.txt: line 1: text is not UTF-8"},
    // --line after --lines: the line is the option's again.
    {"line_over_lines_file", {"--lines", "@/gap.txt", "--line", "1=", "--line", "3=x"}, 1,
     "texgen: line 1: text is empty"},
    {"text_too_long", {"--soredake", too_long}, 1, "soredake caption: \"www"},
    {"text_longer_than_any_place", {"--fin", std::string(5000, 'i')}, 1,
     "fin caption: text is longer than any place can hold"},
    {"empty_text", {"--fin", ""}, 1, "fin caption: text is empty"},
    {"only_spaces", {"--fin", "   "}, 1, "fin caption: text is empty"},
    // A no-break space and a zero-width space: nothing would show.
    {"invisible_text", {"--line", "4=\xc2\xa0\xe2\x80\x8b"}, 1, "line 4: text is empty"},
    {"control_character", {"--line", "1=a\tb"}, 1, "line 1: control character U+0009"},
    // Plane 15 is private use: no font of any system has it.
    {"no_font_has_it", {"--line", "2=a\xf3\xb0\x80\x80"}, 1,
     "line 2: no installed font has U+F0000 (\xf3\xb0\x80\x80)"},
    {"not_utf8", {"--fin", "caf\xe9"}, 1, "fin caption: text is not UTF-8"},
    {"overlong_utf8", {"--fin", "\xc0\xaf"}, 1, "fin caption: text is not UTF-8"},
    {"out_is_a_file", {"--out", "@/words.txt"}, 1, "words.txt: Not a directory"},
    {"out_below_a_file", {"--out", "@/words.txt/tex"}, 1, "words.txt/tex: Not a directory"},
    {"out_is_a_dangling_link", {"--out", "@/dangling"}, 1, "dangling: a symbolic link to nothing"},
};

// gtest makes a new fixture object for each case, so the cases share no folder and may run in any
// order.
class TexgenFailure : public ::testing::TestWithParam<failure_case> {
protected:
    // Lays out the files that the table names with "@". A failed ASSERT here skips the test's
    // body, but TearDown still runs.
    void SetUp() override
    {
        dir = scratch_dir();
        write_file(dir + "/words.txt", "not a font, not a picture\n");
        write_file(dir + "/nine.txt", "1\n2\n3\n4\n5\n6\n7\n8\n9\n");
        write_file(dir + "/late.txt", "1\n2\n3\n4\n5\n6\n7\n8\n\n\nlate\n");
        // The long line comes second, so the expected message proves that lines are counted from
        // 1.
        write_file(dir + "/long.txt", "short\n" + std::string(5000, 'w') + "\n");
        write_file(dir + "/gap.txt", "one\n\nthree\n");
        write_file(dir + "/tab.txt", "one\ntwo\nthr\tee\n");
        // The byte E9 opens a three-byte UTF-8 sequence, but a newline follows it.
        write_file(dir + "/latin1.txt", "caf\xe9\n");
        write_file(dir + "/empty", "");
        ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0777), 0);
        // A plain open of a FIFO for reading waits for a writer, and none comes here, so these
        // cases also show that the run does not hang.
        ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0666), 0);
        ASSERT_EQ(symlink("nowhere", (dir + "/dangling").c_str()), 0);
        // An existing tex/ of an earlier run.
        ASSERT_EQ(mkdir((dir + "/tex").c_str(), 0777), 0);
        // Each file holds its own name, so the snapshot would show files exchanged with each other
        // as well as files rewritten.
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
    // Taken by value, since the "@" is replaced in the copy and the table stays as it is.
    for (std::string a : c.args) {
        // "@/sub" becomes the scratch path followed by "/sub". An empty argument is passed on
        // unchanged: a[0] of an empty string is the null character.
        if (a[0] == '@') {
            a = dir + a.substr(1);
        }
        args.push_back(a);
    }
    // Taken after SetUp and over the whole scratch folder, so a work file left next to tex/ would
    // show as well as one inside it.
    auto const before = tree_snapshot(dir);
    texgen_result const r = texgen_run(args);
    EXPECT_EQ(r.status, c.status);
    // rfind from position 0 can match only at the start, so this asks whether stderr begins with
    // the prefix.
    EXPECT_EQ(r.err.rfind("texgen: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    if (c.status == 2) {
        // One line, then where to look.
        std::string const pointer = "\nTry 'texgen --help' for more information.\n";
        // The pointer starts with the newline that ends the message, so the first newline must be
        // the pointer's own. For "--bogus" the message has 37 characters and the pointer 43: the
        // newline is at 37, which is 80 - 43. A second message line would put one earlier.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - pointer.size()) << r.err;
        // The same position for the whole pointer means that nothing follows it.
        EXPECT_EQ(r.err.find(pointer), r.err.size() - pointer.size()) << r.err;
    }
    EXPECT_EQ(r.out, "");
    // Nothing changed, nothing new beside tex/ either.
    EXPECT_TRUE(tree_snapshot(dir) == before);
}

// ValuesIn copies the table, so this must come after it in the file.
INSTANTIATE_TEST_SUITE_P(Cases, TexgenFailure, ::testing::ValuesIn(failures),
                         [](::testing::TestParamInfo<failure_case> const& i) {
                             // The name becomes part of the test's name, where gtest takes
                             // letters, digits and underscores and wants no duplicates.
                             return std::string(i.param.name);
                         });

// Help is a success: status 0, the text on stdout and nothing on stderr, even with an output
// folder given.
TEST(TexgenHelp, PrintsUsageAndWritesNothing)
{
    std::string const dir = scratch_dir();
    texgen_result const r = texgen_run({"--help", "--out", dir + "/tex"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("Usage: texgen [OPTION]...\n", 0), 0u) << r.out;
    for (char const* opt : {"--out", "--font", "--photo", "--fin", "--soredake", "--line",
                            "--lines", "--help", "--version"}) {
        EXPECT_NE(r.out.find(opt), std::string::npos) << opt;
    }
    // What happens to a photo's transparency and to the folder's other files.
    EXPECT_NE(r.out.find("transparent parts black"), std::string::npos);
    // These phrases are matched as unbroken text, so a line break put inside one of them in the
    // help fails the test.
    EXPECT_NE(r.out.find("replaced all at once"), std::string::npos);
    EXPECT_NE(r.out.find("Text is read as UTF-8 whatever the locale"), std::string::npos);
    EXPECT_NE(r.out.find("WOFF, WOFF2, Type 1"), std::string::npos);
    EXPECT_NE(r.out.find("Other files and folders in DIR are kept"), std::string::npos);
    EXPECT_EQ(r.err, "");
    // The scratch folder started empty, so not even tex/ may have been made.
    EXPECT_EQ(dir_contents(dir).size(), 0u);
    remove_tree(dir);
}

}  // namespace

namespace {

// A lines file of one 20 MB line is refused as soon as the line passes what
// any place can hold: texgen reads only a little of it.
TEST(TexgenLinesFile, HugeLineIsRefusedAfterReadingLittle)
{
    std::string const dir = scratch_dir();
    // 20 << 20 is 20971520 bytes, about 5000 times the limit of 4096.
    write_file(dir + "/huge.txt", std::string(20 << 20, 'w') + "\n");
    texgen_how how;
    // strace writes to a file of its own, which keeps its lines out of the stderr checked below,
    // and records read calls alone.
    how.before = {"strace", "-o", dir + "/trace", "-e", "trace=read"};
    texgen_result const r = texgen_run({"--lines", dir + "/huge.txt", "--out", dir + "/tex"}, how);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("huge.txt: line 1: text is longer than any place can hold (over 4096 "
                         "bytes)"),
              std::string::npos)
        << r.err;
    // Add up what every read returned.
    std::istringstream trace(read_file(dir + "/trace"));
    long total = 0;
    for (std::string line; std::getline(trace, line);) {
        // A trace line looks like read(3, "www"..., 4096) = 4096. The last ") = " is taken because
        // the quoted data could hold the same characters.
        size_t const eq = line.rfind(") = ");
        if (line.rfind("read(", 0) == 0 && eq != std::string::npos) {
            // Skips the four characters of ") = " to reach the result. A failed read gives -1,
            // which max turns into 0 so that it takes nothing off the sum.
            total += std::max(0L, std::atol(line.c_str() + eq + 4));
        }
    }
    // The line must be read past 4096 bytes before it can be refused. A smaller total would mean
    // that the trace missed those reads.
    EXPECT_GT(total, 4096);
    // The bound is 1048576 bytes, a twentieth of the file, which leaves room for what else the
    // process reads, such as library headers at its start.
    EXPECT_LT(total, 1L << 20);
    // The refusal must come before the output folder is made.
    EXPECT_EQ(access((dir + "/tex").c_str(), F_OK), -1);
    remove_tree(dir);
}

}  // namespace
