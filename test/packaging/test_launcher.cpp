// The installed voska command played as a user plays it, each run under an
// X server of its own: from an empty folder it plays the installed
// pictures, from a folder with a tex/ of its own it plays that.  Which set
// it played shows in the first numbered picture: the show is paused on it
// and the screen read back (xwd).
#include "bmp_bytes.h"
#include "package_files.h"
#include "palette.h"
#include "process.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int const screen_side = 1024;

struct rgb {
    int r, g, b;
};

// Picture 5 of the test's own tex/: a colour texgen never uses.
rgb const own_five = {0, 255, 0};
rgb const texgen_five = {texgen_number_colour[0].r, texgen_number_colour[0].g,
                         texgen_number_colour[0].b};

bool near(rgb a, rgb b)
{
    return std::abs(a.r - b.r) <= 10 && std::abs(a.g - b.g) <= 10 && std::abs(a.b - b.b) <= 10;
}

// The whole screen as RGB bytes, rows top first; empty on failure.
std::vector<unsigned char> screenshot()
{
    std::vector<unsigned char> px(static_cast<size_t>(screen_side) * screen_side * 3);
    FILE* p = popen("xwd -root -silent | convert xwd:- -depth 8 rgb:-", "r");
    if (p == nullptr) {
        return {};
    }
    size_t const n = fread(px.data(), 1, px.size(), p);
    char extra;
    bool const more = fread(&extra, 1, 1, p) == 1;
    pclose(p);
    return n == px.size() && !more ? px : std::vector<unsigned char>();
}

// The numbered pictures keep pure background in their corners, clear of
// the pause label in the middle and of the two-unit shake.
bool corner_colour(std::vector<unsigned char> const& px, rgb* out)
{
    int const at[4][2] = {{60, 60}, {963, 60}, {60, 963}, {963, 963}};
    rgb first = {0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        size_t const k = (static_cast<size_t>(at[i][1]) * screen_side + at[i][0]) * 3;
        rgb const c = {px[k], px[k + 1], px[k + 2]};
        if (i == 0) {
            first = c;
        } else if (!near(c, first)) {
            return false;
        }
    }
    *out = first;
    return true;
}

// The colour of the full-screen picture that the paused show stands on:
// two shots in a row alike, with one colour in the corners that is not the
// black of the screen before the show draws.  False after 15 s without.
bool still_picture(rgb* colour)
{
    std::vector<unsigned char> last = screenshot();
    double const deadline = seconds_now() + 15;
    while (seconds_now() < deadline) {
        sleep_seconds(0.2);
        std::vector<unsigned char> next = screenshot();
        if (!next.empty() && next == last && corner_colour(next, colour) &&
            !near(*colour, {0, 0, 0})) {
            return true;
        }
        last = std::move(next);
    }
    return false;
}

// A 24-bit BMP of one colour (rows of 64 pixels, no padding needed).
std::vector<unsigned char> solid_bmp(rgb c)
{
    int const side = 64;
    std::vector<unsigned char> bytes = bmp_headers(header(side, side, 24));
    for (int i = 0; i < side * side; ++i) {
        bytes.insert(bytes.end(), {static_cast<unsigned char>(c.b), static_cast<unsigned char>(c.g),
                                   static_cast<unsigned char>(c.r)});
    }
    return bytes;
}

struct play_case {
    std::vector<std::string> argv;  // the command as typed; argv[0] is run
    std::string folder;             // the working directory
    std::string first_line;         // what the command says on stderr
    rgb five;                       // the colour of the first picture it plays
};

// Did the run pause on the first numbered picture and end with status 0?
// A pause key that arrives after the first 100 ms of the show (a machine
// too busy to deliver it during the loading and the one-second wait)
// cannot show it: `caught` stays false and the run is worth another try.
void play_once(play_case const& c, bool* caught, std::string* why)
{
    *caught = false;
    x_server x = start_x_server("1024x1024x24");
    ASSERT_GT(x.pid, 0) << "no Xvfb";
    setenv("DISPLAY", x.display.c_str(), 1);
    std::string const logs = make_temp_dir();
    std::string const out = logs + "/out", err = logs + "/err";
    pid_t const pid = start_child(c.argv, c.folder, x, out, err);

    // The show reports its first picture once the window is up; the key
    // then waits in the queue until the show's event loop takes it, at
    // show time 0.
    double const deadline = seconds_now() + 60;
    bool loading = false;
    while (!loading && seconds_now() < deadline && !wait_child(pid, 0).ended) {
        loading = read_file(err).find("file   : tex/5.bmp") != std::string::npos;
        sleep_seconds(0.005);
    }
    EXPECT_TRUE(loading) << read_file(err);
    if (loading) {
        // Until the event loop runs, the window is small and the pointer
        // outside it: give it the keyboard.
        EXPECT_EQ(run_command({"xdotool", "search", "--sync", "--name", "voska", "windowfocus",
                               "--sync", "key", "space"},
                              30),
                  0);
        rgb seen = {-1, -1, -1};
        if (!still_picture(&seen)) {
            *why = "no picture stood still on the screen";
        } else if (near(seen, own_five) || near(seen, texgen_five)) {
            *caught = true;
            EXPECT_TRUE(near(seen, c.five))
                << "played a picture 5 of " << seen.r << "," << seen.g << "," << seen.b;
        } else {
            *why = "paused on a picture of " + std::to_string(seen.r) + "," +
                   std::to_string(seen.g) + "," + std::to_string(seen.b);
        }
        EXPECT_EQ(run_command({"xdotool", "key", "space"}, 30), 0);
    }
    child_end const end = wait_child(pid, 60);
    if (!end.ended) {
        kill_child(pid);
    }
    if (!*caught) {
        *why += ", with on standard error:\n" + read_file(err);
    } else {
        EXPECT_TRUE(end.ended && !end.signalled && end.status == 0)
            << "ended " << end.ended << " signalled " << end.signalled << " status "
            << end.status << "\n" << read_file(err);
        std::string const log = read_file(err);
        EXPECT_EQ(log.substr(0, log.find('\n')), c.first_line);
        EXPECT_EQ(count_of(log, "texmode: "), 12);
    }
    stop_x_server(&x);
    remove_tree(logs);
}

void play(play_case const& c)
{
    bool caught = false;
    std::string why;
    for (int attempt = 0; attempt < 3 && !caught && !testing::Test::HasFailure(); ++attempt) {
        play_once(c, &caught, &why);
    }
    EXPECT_TRUE(caught) << "the pause never landed on the first picture: " << why;
}

class Launcher : public testing::Test {
protected:
    void SetUp() override
    {
        unsetenv("VOSKA_SHOW_FPS");
        scratch = make_temp_dir();
        ASSERT_NE(scratch, "");
    }
    void TearDown() override { remove_tree(scratch); }
    std::string scratch;
};

TEST_F(Launcher, EmptyFolderPlaysTheInstalledPicturesAndIgnoresArguments)
{
    std::string const launcher = package_root() + "/usr/games/voska";
    play({{launcher, "--help", "-display", ":4711", "-geometry", "10x10+0+0", "tex"},
          scratch,
          "voska: no tex/ here, playing the installed pictures in " + package_root() +
              "/usr/share/voska/tex",
          texgen_five});
}

TEST_F(Launcher, FolderWithATexOfItsOwnPlaysIt)
{
    // A show made with the installed texgen, its picture 5 then replaced by
    // one of a colour texgen never makes.
    captured const made = capture({package_root() + "/usr/bin/texgen", "--out", scratch + "/tex"});
    ASSERT_EQ(made.status, 0) << made.err;
    ASSERT_TRUE(write_file(scratch + "/tex/5.bmp", solid_bmp(own_five)));
    play({{package_root() + "/usr/games/voska"},
          scratch,
          "voska: playing tex/ of the current folder",
          own_five});
}

TEST_F(Launcher, AnyFolderNamesAndASymlinkToTheCommand)
{
    // The command reached through a symlink elsewhere, played from a
    // folder whose name a careless script would split, expand or take
    // for an option; the tree has such a prefix too.
    std::string const links = scratch + "/my bin";
    std::string const folder = scratch + "/-e $(touch gotcha) 'x\n;";
    ASSERT_EQ(mkdir(links.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(symlink((odd_tree() + "/games/voska").c_str(), (links + "/voska").c_str()), 0);
    play({{links + "/voska"},
          folder,
          "voska: no tex/ here, playing the installed pictures in " + odd_tree() +
              "/share/voska/tex",
          texgen_five});
    EXPECT_EQ(files_below(folder), std::vector<std::string>());
    EXPECT_EQ(access((scratch + "/gotcha").c_str(), F_OK), -1);
}

}  // namespace
