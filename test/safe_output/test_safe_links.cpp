// safe_resolve against links planted in crafted folders: a link is followed
// as realpath would follow it, except one that another user owns in a
// sticky or world-writable folder (not root's, nor the folder owner's),
// anywhere along the path; a missing end is kept as written, a link to
// nothing is ENOENT.  Links of another user need root to make (lchown);
// without root those cases are skipped, the rest still run.
#include "safe_output.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

struct link_case {
    char const* name;
    mode_t folder_mode;   // of the folder the link lies in, "s"
    bool folder_theirs;   // that folder is the other user's
    bool link_theirs;     // the link is the other user's
    char const* path;     // resolved, below the scratch folder
    char const* real;     // what it comes to, below it; nullptr when refused or failed
    char const* refused;  // the link named, below it, when refused
    int err;              // errno when it fails
};

void PrintTo(link_case const& c, std::ostream* os)
{
    *os << c.name;
}

link_case const cases[] = {
    // The sticky /tmp case: root following nobody's link to its own folder.
    {"theirs_in_a_sticky_folder", 01777, false, true, "s/out", nullptr, "s/out", EPERM},
    {"theirs_in_a_world_writable_folder", 0777, false, true, "s/out", nullptr, "s/out", EPERM},
    {"theirs_on_the_way", 01777, false, true, "s/out/tex", nullptr, "s/out", EPERM},
    {"theirs_in_a_folder_of_ours", 0755, false, true, "s/out", "private", nullptr, 0},
    {"theirs_in_their_own_sticky_folder", 01777, true, true, "s/out", "private", nullptr, 0},
    {"ours_in_a_sticky_folder", 01777, false, false, "s/out", "private", nullptr, 0},
    {"ours_on_the_way_with_a_missing_end", 01777, false, false, "s/out/new/tex",
     "private/new/tex", nullptr, 0},
    {"through_dot_dot", 0755, false, false, "s/../s/out/.", "private", nullptr, 0},
    {"to_nothing", 0755, false, false, "s/gone", nullptr, nullptr, ENOENT},
    {"a_file_on_the_way", 0755, false, false, "s/file/tex", nullptr, nullptr, ENOTDIR},
};

class SafeResolve : public ::testing::TestWithParam<link_case> {
protected:
    void SetUp() override
    {
        char const* tmp = getenv("TMPDIR");
        std::string templ = std::string(tmp != nullptr ? tmp : "/tmp") + "/safe-links-XXXXXX";
        ASSERT_NE(mkdtemp(&templ[0]), nullptr);
        char* real = realpath(templ.c_str(), nullptr);
        ASSERT_NE(real, nullptr);
        dir = real;
        free(real);
    }
    void TearDown() override
    {
        std::string const cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
    }
    std::string dir;
};

TEST_P(SafeResolve, FollowsOnlyLinksItMayTrust)
{
    link_case const& c = GetParam();
    passwd const* nobody = getpwnam("nobody");
    bool const other = c.folder_theirs || c.link_theirs;
    if (other && (geteuid() != 0 || nobody == nullptr)) {
        GTEST_SKIP() << "a link of another user's needs root (lchown) and the user nobody";
    }
    std::string const s = dir + "/s";
    ASSERT_EQ(mkdir((dir + "/private").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(s.c_str(), 0755), 0);
    ASSERT_EQ(symlink((dir + "/private").c_str(), (s + "/out").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", (s + "/gone").c_str()), 0);
    FILE* f = fopen((s + "/file").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    if (c.link_theirs) {
        ASSERT_EQ(lchown((s + "/out").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    if (c.folder_theirs) {
        ASSERT_EQ(chown(s.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    ASSERT_EQ(chmod(s.c_str(), c.folder_mode), 0);

    std::string real = "unchanged", refused = "unchanged";
    errno = 0;
    int const r = safe_resolve(&real, &refused, dir + "/" + c.path);
    if (c.real != nullptr) {
        EXPECT_EQ(r, 0) << strerror(errno);
        EXPECT_EQ(real, dir + "/" + c.real);
        EXPECT_EQ(refused, "");
    } else {
        EXPECT_EQ(r, -1);
        EXPECT_EQ(errno, c.err);
        EXPECT_EQ(refused, c.refused != nullptr ? dir + "/" + c.refused : "");
    }
}

INSTANTIATE_TEST_SUITE_P(Links, SafeResolve, ::testing::ValuesIn(cases),
                         [](::testing::TestParamInfo<link_case> const& i) {
                             return std::string(i.param.name);
                         });

// A relative path is taken from the working directory, and a refused link
// is named as it was written.
TEST(SafeResolveRelative, NamesTheLinkAsWritten)
{
    passwd const* nobody = getpwnam("nobody");
    if (geteuid() != 0 || nobody == nullptr) {
        GTEST_SKIP() << "a link of another user's needs root (lchown) and the user nobody";
    }
    char const* tmp = getenv("TMPDIR");
    std::string templ = std::string(tmp != nullptr ? tmp : "/tmp") + "/safe-links-XXXXXX";
    ASSERT_NE(mkdtemp(&templ[0]), nullptr);
    std::string const dir = templ;
    ASSERT_EQ(mkdir((dir + "/s").c_str(), 01777), 0);
    ASSERT_EQ(chmod((dir + "/s").c_str(), 01777), 0);
    ASSERT_EQ(symlink("/", (dir + "/s/tex").c_str()), 0);
    ASSERT_EQ(lchown((dir + "/s/tex").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    char* back = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    std::string real, refused;
    EXPECT_EQ(safe_resolve(&real, &refused, "s/tex"), -1);
    EXPECT_EQ(refused, "s/tex");
    EXPECT_EQ(safe_resolve(&real, &refused, "s"), 0);
    char* here = realpath(".", nullptr);
    ASSERT_NE(here, nullptr);
    EXPECT_EQ(real, std::string(here) + "/s");
    free(here);
    ASSERT_EQ(chdir(back), 0);
    free(back);
    std::string const cmd = "rm -rf '" + dir + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
}

}  // namespace
