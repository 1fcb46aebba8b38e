// Output folders that cannot be handled by path alone: absolute paths near
// PATH_MAX once a work folder's name is added, a folder that is a mount
// point (which no rename may move), and the working directory itself (which
// must keep its identity, or the shell that ran texgen is left in a removed
// folder).  Each gets its set, keeps the user's files and leaves nothing.
#include "other_user.h"
#include "set_state.h"
#include "texgen_run.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Folders below base, made one at a time (each name is short enough, the
// whole is not for every call), so that base + the result + "/tex" is
// exactly `length` characters.
std::string deep_folder(std::string const& base, size_t length)
{
    int fd = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::string path = base;
    size_t const want = length - 4;  // "/tex"
    while (fd >= 0 && path.size() < want) {
        size_t const left = want - path.size() - 1;
        size_t const n = left > 200 + 20 ? 200 : left;  // leave room for a last name
        std::string const name(n, 'd');
        mkdirat(fd, name.c_str(), 0755);
        int const next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        fd = next;
        path += "/" + name;
    }
    if (fd >= 0) {
        close(fd);
    }
    return path;
}

// Removes a tree too deep for paths: from the inside out, by descriptors.
void remove_deep(int parent_fd, char const* name)
{
    int const fd = openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        unlinkat(parent_fd, name, 0);
        return;
    }
    int const list = dup(fd);
    DIR* d = fdopendir(list);
    std::vector<std::string> names;
    while (dirent* e = d == nullptr ? nullptr : readdir(d)) {
        std::string const n = e->d_name;
        if (n != "." && n != "..") {
            names.push_back(n);
        }
    }
    if (d != nullptr) {
        closedir(d);
    }
    for (std::string const& n : names) {
        remove_deep(fd, n.c_str());
    }
    close(fd);
    unlinkat(parent_fd, name, AT_REMOVEDIR);
}

// In a folder while it lives: names inside a folder this deep are past
// PATH_MAX from anywhere else.
class in_folder {
public:
    explicit in_folder(std::string const& path) : back_(open(".", O_RDONLY | O_DIRECTORY))
    {
        EXPECT_EQ(chdir(path.c_str()), 0) << path;
    }
    ~in_folder()
    {
        EXPECT_EQ(fchdir(back_), 0);
        close(back_);
    }

private:
    int back_;
};

class TexgenLongPath : public ::testing::TestWithParam<size_t> {};

// 4070 to 4081 used to leave the old folder behind on every run, as the
// names inside it went past PATH_MAX; 4095 is the longest path there is.
TEST_P(TexgenLongPath, ReplacesTheSetAndLeavesNothing)
{
    size_t const length = GetParam();
    std::string const base = memory_scratch_dir();
    std::string const folder = deep_folder(base, length);
    std::string const tex = folder + "/tex";
    ASSERT_EQ(tex.size(), length);
    texgen_how how;
    how.program = out_set_driver;
    texgen_result const first = texgen_run({tex, "first"}, how);
    ASSERT_EQ(first.status, 0) << first.err;
    int const fd = open(tex.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    int const mine = openat(fd, "mine.txt", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(mine, 0);
    ASSERT_EQ(write(mine, "mine\n", 5), 5);
    close(mine);
    close(fd);

    texgen_result const again = texgen_run({tex, "again"}, how);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.err, "");
    {
        in_folder here(folder);
        EXPECT_EQ(set_tag("tex"), "again");
        EXPECT_EQ(read_file("tex/mine.txt"), "mine\n");
        EXPECT_EQ(names_in("."), std::vector<std::string>{"tex"});
        EXPECT_EQ(names_in("tex").size(), texgen_file_names().size() + 1);
    }
    remove_deep(AT_FDCWD, base.c_str());
}

INSTANTIATE_TEST_SUITE_P(Lengths, TexgenLongPath, ::testing::Values(4070, 4081, 4095),
                         [](::testing::TestParamInfo<size_t> const& i) {
                             return "length_" + std::to_string(i.param);
                         });

// The same with texgen itself, at a length the issue was seen at.
TEST(TexgenLongPathItself, At4081)
{
    std::string const base = memory_scratch_dir();
    std::string const folder = deep_folder(base, 4081);
    std::string const tex = folder + "/tex";
    ASSERT_EQ(texgen_run({"--out", tex}).status, 0);
    texgen_result const again = texgen_run({"--out", tex, "--fin", "again"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.err, "");
    {
        in_folder here(folder);
        EXPECT_TRUE(whole_pictures("tex"));
        EXPECT_EQ(names_in("."), std::vector<std::string>{"tex"});
    }
    remove_deep(AT_FDCWD, base.c_str());
}

// A tmpfs on tex/, or a folder bound onto it: neither can be renamed, so
// the set is put in inside it; the user's files stay, and nothing is left
// inside or beside.
struct mount_case {
    char const* name;
    bool bind;
};

void PrintTo(mount_case const& c, std::ostream* os)
{
    *os << c.name;
}

class TexgenMountPoint : public ::testing::TestWithParam<mount_case> {
protected:
    void SetUp() override
    {
        dir = scratch_dir();
        tex = dir + "/tex";
    }
    // Whatever the test came to, nothing stays mounted.
    void TearDown() override
    {
        if (mounted) {
            umount2(tex.c_str(), MNT_DETACH);
        }
        remove_tree(dir);
    }

    std::string dir, tex;
    bool mounted = false;
};

TEST_P(TexgenMountPoint, GetsTheSetInsideIt)
{
    ASSERT_EQ(mkdir(tex.c_str(), 0755), 0);
    std::string const elsewhere = dir + "/elsewhere";
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
    mounted = (GetParam().bind ? mount(elsewhere.c_str(), tex.c_str(), nullptr, MS_BIND, nullptr)
                               : mount("tmpfs", tex.c_str(), "tmpfs", 0, "size=128m")) == 0;
    if (!mounted) {
        GTEST_SKIP() << "mounting needs root (" << strerror(errno) << ")";
    }
    ASSERT_EQ(texgen_run({"--out", tex}).status, 0);
    write_file(tex + "/notes.txt", "notes\n");
    ASSERT_EQ(mkdir((tex + "/sub").c_str(), 0755), 0);
    write_file(tex + "/sub/mine.txt", "mine\n");
    auto const user = user_entries(tex);
    struct stat before;
    ASSERT_EQ(stat(tex.c_str(), &before), 0);

    texgen_result const r = texgen_run({"--out", tex, "--fin", "again"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(whole_pictures(tex));
    EXPECT_TRUE(user_entries(tex) == user);
    struct stat after;
    ASSERT_EQ(stat(tex.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_dev, before.st_dev);
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"elsewhere", "tex"}));
}

INSTANTIATE_TEST_SUITE_P(Mounts, TexgenMountPoint,
                         ::testing::Values(mount_case{"tmpfs", false}, mount_case{"bind", true}),
                         [](::testing::TestParamInfo<mount_case> const& i) {
                             return std::string(i.param.name);
                         });

// `cd tex && texgen --out .`: the folder the shell is in keeps its identity,
// and so shows the new set.
TEST(TexgenWorkingDirectory, KeepsItsIdentity)
{
    std::string const dir = scratch_dir();
    std::string const tex = dir + "/tex";
    ASSERT_EQ(texgen_run({"--out", tex}).status, 0);
    write_file(tex + "/notes.txt", "notes\n");
    struct stat before;
    ASSERT_EQ(stat(tex.c_str(), &before), 0);
    std::string const old_string = read_file(tex + "/string.bmp");

    texgen_how how;
    how.before = {"sh", "-c", "cd \"$1\" && shift && exec \"$@\"", "sh", tex};
    texgen_result const r = texgen_run({"--out", ".", "--fin", "again"}, how);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    struct stat after;
    ASSERT_EQ(stat(tex.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_TRUE(whole_pictures(tex));
    EXPECT_NE(read_file(tex + "/string.bmp"), old_string);
    EXPECT_EQ(read_file(tex + "/notes.txt"), "notes\n");
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"tex"});
    EXPECT_EQ(names_in(tex).size(), texgen_file_names().size() + 1);
    remove_tree(dir);
}

// A folder around tex/ that may be written and searched but not read (mode
// 0333): the set is written all the same, with a warning that no lock can
// be taken there.  Run as the user nobody, whom permissions hold back.
TEST(TexgenUnreadableParent, GetsTheSetWithAWarning)
{
    passwd const* nobody = getpwnam("nobody");
    if (geteuid() != 0 || nobody == nullptr) {
        GTEST_SKIP() << "needs root, to run as the user nobody (root reads any folder)";
    }
    char place[] = "/tmp/texgen-unreadable-XXXXXX";
    ASSERT_NE(mkdtemp(place), nullptr);
    std::string const shared = place;
    ASSERT_EQ(chmod(shared.c_str(), 0755), 0);
    texgen_how how;
    how.program = shared + "/out_set_driver";
    ASSERT_TRUE(copy_file(out_set_driver, how.program, 0755));
    std::string const own = shared + "/own";
    ASSERT_EQ(mkdir(own.c_str(), 0755), 0);
    how.env = other_user_env(own, nobody->pw_uid);
    how.uid = nobody->pw_uid;
    std::string const folder = shared + "/dropbox";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(chown(folder.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    std::string const tex = folder + "/tex";
    ASSERT_EQ(mkdir(tex.c_str(), 0755), 0);
    write_tagged_set(tex, "old");
    write_file(tex + "/mine.txt", "mine\n");
    for (std::string const& name : names_in(tex)) {
        ASSERT_EQ(chown((tex + "/" + name).c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    ASSERT_EQ(chown(tex.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0333), 0);

    texgen_result const r = texgen_run({tex, "new"}, how);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "texgen: warning: " + folder + ": may not be read, so texgen can neither "
                     "wait for another texgen there nor tidy up after one that was stopped\n");
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    EXPECT_EQ(set_tag(tex), "new");
    EXPECT_EQ(read_file(tex + "/mine.txt"), "mine\n");
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"tex"});
    remove_tree(shared);
}

}  // namespace
