// Progress while stderr is a terminal: one line rewritten with a carriage
// return, frames done of all, frames a second and the time left, ended by a
// line with the total; nothing at all when stderr is not a terminal.
#include "render_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using render_progress = render_test;

// The lines between carriage returns, "\r\n" (the terminal's newline) cut off.
std::vector<std::string> updates(std::string const& text)
{
    std::vector<std::string> u;
    size_t i = text.find('\r');
    while (i != std::string::npos) {
        size_t const j = text.find('\r', i + 1);
        std::string line = text.substr(i + 1, j == std::string::npos ? std::string::npos : j - i - 1);
        if (!line.empty() && line != "\n") {
            u.push_back(line);
        }
        i = j;
    }
    return u;
}

TEST_F(render_progress, on_a_terminal_rewrites_one_line)
{
    render_result const r = render_on_terminal("--size 320x180 --to 8000 p.mp4");
    ASSERT_TRUE(r.ended);
    ASSERT_EQ(r.status, 0) << r.out;
    std::vector<std::string> const u = updates(r.out);
    ASSERT_GE(u.size(), 3u) << r.out;
    EXPECT_EQ(u.front().rfind("voska-render: 0/480 frames", 0), 0u) << u.front();

    // Some in between, each with a rate and the time left, and counts that
    // only grow; at least one every tenth of the way.
    int middle = 0;
    unsigned long last = 0;
    for (size_t k = 1; k + 1 < u.size(); ++k) {
        unsigned long done = 0, total = 0;
        double rate = 0, left = 0;
        ASSERT_EQ(sscanf(u[k].c_str(), "voska-render: %lu/%lu frames, %lf frames/s, %lf s left",
                         &done, &total, &rate, &left),
                  4)
            << u[k];
        EXPECT_EQ(total, 480u);
        EXPECT_GE(done, last);
        EXPECT_GT(rate, 0);
        EXPECT_GE(left, 0);
        last = done;
        ++middle;
    }
    EXPECT_GE(middle, 9);

    unsigned long done = 0, total = 0;
    double rate = 0, seconds = 0;
    char end[8] = "";
    ASSERT_EQ(sscanf(u.back().c_str(), "voska-render: %lu/%lu frames, %lf frames/s, %lf s%7s",
                     &done, &total, &rate, &seconds, end),
              4)
        << u.back();
    EXPECT_EQ(done, 480u);
    EXPECT_EQ(total, 480u);
    EXPECT_EQ(r.out.substr(r.out.size() - 2), "\r\n");
}

// What a terminal shows of text: a carriage return goes back to the start
// of the line and what follows overwrites it; trailing spaces are cut.
std::vector<std::string> screen(std::string const& text)
{
    std::vector<std::string> lines(1);
    size_t col = 0;
    for (char c : text) {
        if (c == '\r') {
            col = 0;
        } else if (c == '\n') {
            lines.emplace_back();
            col = 0;
        } else {
            std::string& l = lines.back();
            if (col < l.size()) {
                l[col] = c;
            } else {
                l.push_back(c);
            }
            ++col;
        }
    }
    for (std::string& l : lines) {
        l.erase(l.find_last_not_of(' ') + 1);
    }
    if (lines.back().empty()) {
        lines.pop_back();
    }
    return lines;
}

// stdout and stderr on one terminal: each PNG's name on a line of its own,
// in order, and the progress line below them, ending with the total.
TEST_F(render_progress, png_names_keep_off_the_progress_line)
{
    render_result const r = render_on_terminal("--size 64x36 --fps 10 --to 3000 frames");
    ASSERT_TRUE(r.ended);
    ASSERT_EQ(r.status, 0) << r.out;
    std::vector<std::string> const shown = screen(r.out);
    ASSERT_EQ(shown.size(), 31u) << r.out;
    for (unsigned int i = 0; i < 30; ++i) {
        char name[64];
        snprintf(name, sizeof name, "frames/frame-%05u.png", i * 100);
        EXPECT_EQ(shown[i], name) << "line " << i;
    }
    EXPECT_EQ(shown.back().rfind("voska-render: 30/30 frames, ", 0), 0u) << shown.back();
}

TEST_F(render_progress, is_quiet_when_stderr_is_not_a_terminal)
{
    render_result const r = render("--size 64x36 --to 2000 q.mp4");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "");
}

}  // namespace
