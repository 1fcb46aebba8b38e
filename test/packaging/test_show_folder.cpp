// The installed voska, voska-render and voska-web judge a folder alike: a
// tex/ that is no show (LaTeX's, one with a picture missing) gets the same
// one line from each, and each then takes the installed pictures.  The
// launcher runs a stand-in for the show that says where it was started,
// since which folder it plays is what is judged here (the launcher's own
// tests play the real show).  And the installed names are the show's.
#include "package_files.h"
#include "pictures.h"
#include "process.h"
#include "show_folders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string real(std::string const& path)
{
    char buf[PATH_MAX];
    return realpath(path.c_str(), buf) != nullptr ? buf : path;
}

class InstalledShowFolder : public ::testing::TestWithParam<show_folder_case> {
protected:
    void SetUp() override
    {
        scratch = make_temp_dir();
        ASSERT_NE(scratch, "");
        folder = scratch + "/here";
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        ASSERT_TRUE(make_show_folder(folder, GetParam(), installed_tex()));
        before = files_below(folder);
    }
    void TearDown() override { remove_tree(scratch); }

    static std::string installed_tex() { return package_root() + "/usr/share/voska/tex"; }
    // The line a program says for this case, or "" for a show.
    std::string line(char const* program, std::string const& pictures) const
    {
        std::string const why = GetParam().why;
        if (why.empty()) {
            return "";
        }
        return std::string(program) + ": " + why + ", using the installed pictures in " +
               pictures + "/tex\n";
    }
    std::string scratch, folder;
    std::vector<std::string> before;
};

TEST_P(InstalledShowFolder, TheLauncher)
{
    // The installed launcher, beside a stand-in for the show and the
    // installed pictures.
    std::string const tree = scratch + "/tree/usr";
    for (char const* d : {"", "/games", "/libexec", "/libexec/voska", "/share", "/share/voska"}) {
        ASSERT_EQ(run_command({"mkdir", "-p", tree + d}, 60), 0) << d;
    }
    ASSERT_EQ(run_command({"cp", package_root() + "/usr/games/voska", tree + "/games/voska"}, 60),
              0);
    std::string const stub = "#!/bin/sh\npwd -P\n";
    ASSERT_TRUE(write_file(tree + "/libexec/voska/voska", {stub.begin(), stub.end()}));
    ASSERT_EQ(chmod((tree + "/libexec/voska/voska").c_str(), 0755), 0);
    ASSERT_EQ(symlink(installed_tex().c_str(), (tree + "/share/voska/tex").c_str()), 0);

    captured const r = capture({"env", "-C", folder, tree + "/games/voska"}, 120);
    std::string const pictures = real(tree + "/share/voska");
    EXPECT_EQ(r.status, 0) << r.err;
    if (std::string(GetParam().why).empty()) {
        EXPECT_EQ(r.err, "voska: playing tex/ of the current folder\n");
        EXPECT_EQ(r.out, real(folder) + "\n");
    } else {
        EXPECT_EQ(r.err, line("voska", pictures));
        EXPECT_EQ(r.out, pictures + "\n");
    }
    EXPECT_EQ(files_below(folder), before);
}

TEST_P(InstalledShowFolder, TheRecorder)
{
    captured const r = capture({"env", "-C", folder, "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY",
                                "-u", "XAUTHORITY", "LIBGL_ALWAYS_SOFTWARE=1",
                                package_root() + "/usr/bin/voska-render", "--size", "64x64",
                                "still.png", "50"},
                               300);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, line("voska-render", real(package_root() + "/usr/share/voska")));
    std::vector<std::string> after = before;
    after.push_back("still.png");
    std::sort(after.begin(), after.end());
    EXPECT_EQ(files_below(folder), after);
}

TEST_P(InstalledShowFolder, ThePublisher)
{
    captured const r =
        capture({"env", "-C", folder, package_root() + "/usr/bin/voska-web", "page"}, 300);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, line("voska-web", real(package_root() + "/usr/share/voska")));
    struct stat st;
    EXPECT_EQ(stat((folder + "/page/index.html").c_str(), &st), 0);
}

INSTANTIATE_TEST_SUITE_P(Folders, InstalledShowFolder, ::testing::ValuesIn(show_folder_cases()),
                         [](::testing::TestParamInfo<show_folder_case> const& i) {
                             return std::string(i.param.name);
                         });

// What the install wrote from the show's table: the list beside the
// pictures, and the launcher's.
TEST(InstalledShowFiles, TheListAndTheLauncherNameTheShowsPictures)
{
    std::string list, words;
    for (my_picture const& p : my_pictures) {
        list += std::string(p.name) + "\n";
        words += (words.empty() ? "" : " ") + std::string(p.name);
    }
    EXPECT_EQ(read_file(package_root() + "/usr/share/voska/show-files"), list);
    std::string const launcher = read_file(package_root() + "/usr/games/voska");
    EXPECT_NE(launcher.find("  for name in " + words + "; do\n"), std::string::npos);
    EXPECT_EQ(launcher.find('@'), std::string::npos) << "a name left unsubstituted";
}

}  // namespace
