// The names of the files written: a pattern's %u takes a width of at most
// 10, and no name longer than the system takes (255 bytes a name, 4095 a
// path) is ever made, nor cut short onto another file: refused with status
// 2 before anything is written.
#include "render_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct name_case {
    char const* name;
    std::string pattern;
    std::vector<std::string> files;  // what the run writes for times 0 and 5000
    char const* message;             // the first line on stderr when refused, with OUT
};

void PrintTo(name_case const& c, std::ostream* os)
{
    *os << c.name;
}

std::string const n246(246, 'n');

name_case const names[] = {
    {"width_none", "report%u.png", {"report0.png", "report5000.png"}, nullptr},
    {"width_0", "report%0u.png", {"report0.png", "report5000.png"}, nullptr},
    {"width_5", "report%05u.png", {"report00000.png", "report05000.png"}, nullptr},
    {"width_10", "report%010u.png", {"report0000000000.png", "report0000005000.png"}, nullptr},
    {"width_10_in_many_zeros", "report%00000000000000000010u.png",
     {"report0000000000.png", "report0000005000.png"}, nullptr},
    {"width_11", "report%011u.png", {}, "the width of the %u is at most 10"},
    {"width_huge", "report%99999999999u.png", {}, "the width of the %u is at most 10"},
    {"width_past_any_number", "report%184467440737095516160000u.png", {},
     "the width of the %u is at most 10"},
    // 246 + 5 digits + ".png": 255 bytes, then 256.
    {"name_max", n246 + "%05u.png", {n246 + "00000.png", n246 + "05000.png"}, nullptr},
    {"name_max_and_one", n246 + "n%05u.png", {}, "a file name is at most 255 bytes"},
    // The widest time makes the longest name: 246 + "15999.png" with no
    // width is 255 too, 247 is not.
    {"name_max_at_the_last_time", n246 + "n%u.png", {}, "a file name is at most 255 bytes"},
    {"path_past_path_max", std::string(4200, '/') + "report%u.png", {},
     "a path is at most 4095 bytes"},
};

class render_names : public render_test, public ::testing::WithParamInterface<name_case> {
};

// The user's file "report" beside it, which a name cut short at the %u
// once overwrote.
TEST_P(render_names, are_made_whole_or_refused_before_anything_is_written)
{
    name_case const& c = GetParam();
    FILE* f = fopen((dir + "/report").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("the user's own\n", f);
    ASSERT_EQ(fclose(f), 0);

    render_result const r = render_argv({"--size", "64x48", c.pattern, "0", "5000"});
    ASSERT_TRUE(r.ended);
    std::vector<std::string> want = c.files;
    want.push_back("report");
    std::sort(want.begin(), want.end());
    if (c.message == nullptr) {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, c.files[0] + "\n" + c.files[1] + "\n");
        image img;
        for (std::string const& name : c.files) {
            EXPECT_TRUE(read_png(dir + "/" + name, &img)) << name;
            EXPECT_EQ(img.width, 64);
        }
    } else {
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "voska-render: " + c.pattern + ": " + c.message +
                             "\nTry 'voska-render --help' for more information.\n");
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(listing(), want);
    EXPECT_EQ(slurp(dir + "/report"), "the user's own\n");
}

INSTANTIATE_TEST_SUITE_P(render, render_names, ::testing::ValuesIn(names),
                         [](auto const& info) { return std::string(info.param.name); });

// A video's or one PNG's name, as long as a name may be and one longer.
TEST_F(render_test, a_name_too_long_for_the_system_is_refused_before_the_drawing)
{
    std::string const name(251, 'v');
    render_result const ok = render_argv({"--size", "64x48", name + ".png", "0"});
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(listing(), std::vector<std::string>{name + ".png"});

    std::string const longer = name + "v.gif";
    render_result const r = render_argv({"--size", "64x48", "--to", "200", longer});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "voska-render: " + longer +
                         ": a file name is at most 255 bytes\nTry 'voska-render --help' for more information.\n");
    EXPECT_EQ(listing(), std::vector<std::string>{name + ".png"});
}

}  // namespace
