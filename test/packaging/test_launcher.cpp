// The installed voska command played as a user plays it, each run under an
// X server of its own: from an empty folder it plays the installed
// pictures, from a folder with a tex/ of its own it plays that.  Which set
// it played shows in the first numbered picture: the show is paused, stepped
// to it (drive.h) and the screen read back.
#include "drive.h"
#include "package_files.h"
#include "palette.h"
#include "process.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Picture 5 of either set is picture 0; the others are texgen's.
int picture_of_either(shot const& s)
{
    return corners_are(s, own_five) ? 0 : picture_of(s);
}

struct play_case {
    std::vector<std::string> argv;  // the command as typed; argv[0] is run
    std::string folder;             // the working directory
    std::string first_line;         // what the command says on stderr
    texgen_colour five;             // the colour of the first picture it plays
    std::vector<std::string> also;  // lines it says on stderr besides
};

// The one window of class voska, its class and title as xprop reads them.
std::string window_properties()
{
    captured const found = capture({"xdotool", "search", "--class", "^voska$"}, 60);
    std::vector<std::string> const ids = lines_of(found.out);
    if (ids.size() != 1) {
        return "windows of class voska: " + found.out;
    }
    return capture({"xprop", "-id", ids[0], "WM_CLASS", "WM_NAME"}, 60).out;
}

// Plays the command, pauses it on its first numbered picture and checks the
// set by that picture's colour, then quits it with q: status 0 (the show's
// own end is proved by the end-to-end tests).
void play(play_case const& c)
{
    x_server x = start_x_server("1024x1024x24");
    ASSERT_GT(x.pid, 0) << "no Xvfb";
    setenv("DISPLAY", x.display.c_str(), 1);
    std::string const logs = make_temp_dir();
    std::string const out = logs + "/out", err = logs + "/err";
    show s;
    s.pid = start_child(c.argv, c.folder, x, out, err);

    // Full screen, under the pointer, and taking keys: any frame of the show.
    wait_for(s,
             [](shot const& now) {
                 return countdown(now, picture_of_either) || ending(now, picture_of_either);
             },
             "the show");
    if (!testing::Test::HasFailure()) {
        shot const first = to_first_picture(s, pause_show(s, picture_of_either), picture_of_either);
        if (!testing::Test::HasFailure()) {
            int const seen[3] = {plane{first}.at(60, 150, 0), plane{first}.at(60, 150, 1),
                                 plane{first}.at(60, 150, 2)};
            EXPECT_TRUE(corners_are(first, c.five))
                << "played a picture 5 of " << seen[0] << "," << seen[1] << "," << seen[2];
            EXPECT_EQ(window_properties(),
                      "WM_CLASS(STRING) = \"voska\", \"voska\"\nWM_NAME(STRING) = \"voska\"\n");
            key("q");
        }
    }
    if (!testing::Test::HasFailure()) {
        EXPECT_TRUE(wait_end(s, hang_s)) << "still running after " << hang_s << " s";
        EXPECT_TRUE(exited_zero(s)) << "wait status " << s.status << "\n" << read_file(err);
        std::string const log = read_file(err);
        EXPECT_EQ(log.substr(0, log.find('\n')), c.first_line);
        std::vector<std::string> const said = lines_of(log);
        for (std::string const& line : c.also) {
            EXPECT_EQ(std::count(said.begin(), said.end(), line), 1) << line << "\nin:\n" << log;
        }
        EXPECT_EQ(count_of(log, "texmode: "), 12);
    } else {
        printf("standard error of the run:\n%s", read_file(err).c_str());
    }
    kill_show(s);
    stop_x_server(&x);
    remove_tree(logs);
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

// Its arguments (--help, --version, refusals) are test/commands' cases.
TEST_F(Launcher, EmptyFolderPlaysTheInstalledPictures)
{
    std::string const launcher = package_root() + "/usr/games/voska";
    play({{launcher},
          scratch,
          "voska: no tex/ here, using the installed pictures in " + package_root() +
              "/usr/share/voska/tex",
          texgen_number_colour[0],
          {}});
}

TEST_F(Launcher, FolderWithATexOfItsOwnPlaysIt)
{
    ASSERT_EQ(make_own_show(scratch), "");
    play({{package_root() + "/usr/games/voska"},
          scratch,
          "voska: playing tex/ of the current folder",
          own_five,
          {}});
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
          "voska: no tex/ here, using the installed pictures in " + odd_tree() +
              "/share/voska/tex",
          texgen_number_colour[0],
          {}});
    EXPECT_EQ(files_below(folder), std::vector<std::string>());
    EXPECT_EQ(access((scratch + "/gotcha").c_str(), F_OK), -1);
}


std::string installed_line(std::string const& why)
{
    return "voska: " + why + ", using the installed pictures in " + package_root() +
           "/usr/share/voska/tex";
}

// A tex/ that is not a whole show, LaTeX's say, is left alone: the
// installed pictures play, and the first line says why.
TEST_F(Launcher, FolderWithATexOfSomethingElsePlaysTheInstalledPictures)
{
    ASSERT_EQ(mkdir((scratch + "/tex").c_str(), 0755), 0);
    ASSERT_TRUE(write_file(scratch + "/tex/main.tex", {'%', '\n'}));
    play({{package_root() + "/usr/games/voska"},
          scratch,
          installed_line("tex/ here is no show (it has no 5.bmp)"),
          texgen_number_colour[0],
          {}});
}

TEST_F(Launcher, AShowWithAPictureMissingIsNoShow)
{
    ASSERT_EQ(make_own_show(scratch), "");
    ASSERT_EQ(unlink((scratch + "/tex/string2.bmp").c_str()), 0);
    play({{package_root() + "/usr/games/voska"},
          scratch,
          installed_line("tex/ here is no show (it has no string2.bmp)"),
          texgen_number_colour[0],
          {}});
}

// Started with no terminal for its messages (here standard error is a
// file, as a menu's is the session's log), a show of the folder that fails
// to load gives way to the installed pictures, and a line says so.
TEST_F(Launcher, AShowThatFailsToLoadWithNoTerminalGivesWayToTheInstalledPictures)
{
    ASSERT_EQ(make_own_show(scratch), "");
    ASSERT_TRUE(write_file(scratch + "/tex/5.bmp", {'B', 'M', 0, 0}));
    play({{package_root() + "/usr/games/voska"},
          scratch,
          "voska: playing tex/ of the current folder",
          texgen_number_colour[0],
          {installed_line("tex/ here failed to load (status 1)")}});
}

}  // namespace
