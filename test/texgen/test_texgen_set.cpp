// The set of twelve pictures changes all at once or not at all.  Hostile
// folders, a full disk, a signal in the middle of writing and names planted
// by another user leave the output folder byte for byte as it was (names,
// bytes, modes) and nothing new beside it; a run that succeeds keeps every
// other file of the folder.
#include "folder_attrs.h"
#include "other_user.h"
#include "texgen_run.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace {

bool is_bmp(std::string const& bytes, size_t size)
{
    return bytes.size() == size && bytes.compare(0, 2, "BM") == 0;
}

class TexgenSet : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = scratch_dir();
        tex = dir + "/tex";
    }
    void TearDown() override
    {
        for (auto it = mounts.rbegin(); it != mounts.rend(); ++it) {
            umount2(it->c_str(), MNT_DETACH);
        }
        remove_tree(dir);
    }

    // An earlier set of pictures in tex/ (any bytes will do).
    void earlier_set(std::string const& at)
    {
        ASSERT_EQ(mkdir(at.c_str(), 0755), 0);
        for (std::string const& name : texgen_file_names()) {
            write_file(at + "/" + name, "earlier " + name + "\n");
        }
    }

    // A small tmpfs at path, for a disk that fills up; root only.
    bool mount_tmpfs(std::string const& path, char const* options)
    {
        mkdir(path.c_str(), 0755);
        if (mount("tmpfs", path.c_str(), "tmpfs", 0, options) != 0) {
            return false;
        }
        mounts.push_back(path);
        return true;
    }

    // A run that succeeds over a folder with other things in it: the twelve are
    // new, everything else is as it was, the folder keeps its mode, and no
    // hidden folder is left beside it.
    void replaces_the_set_and_keeps_everything_else(texgen_how const& how)
    {
        earlier_set(tex);
        write_file(tex + "/notes.txt", "my notes\n");
        chmod((tex + "/notes.txt").c_str(), 0600);
        ASSERT_EQ(mkdir((tex + "/old").c_str(), 0700), 0);
        write_file(tex + "/old/first.bmp", "an older photo\n");
        ASSERT_EQ(symlink("notes.txt", (tex + "/link").c_str()), 0);
        ASSERT_EQ(mkfifo((tex + "/pipe").c_str(), 0640), 0);
        ASSERT_EQ(chmod(tex.c_str(), 0750), 0);
        auto before = tree_snapshot(dir);

        texgen_result const r = texgen_run({"--out", tex}, how);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");

        auto after = tree_snapshot(dir);
        for (std::string const& name : texgen_file_names()) {
            std::string const big = name.rfind("string", 0) == 0 ? "" : "x";
            EXPECT_TRUE(is_bmp(read_file(tex + "/" + name), big.empty() ? 1049654 : 3145782))
                << name;
            before.erase("/tex/" + name);
            after.erase("/tex/" + name);
        }
        EXPECT_TRUE(after == before);  // the folder's mode among them
        struct stat st;
        ASSERT_EQ(stat((tex + "/notes.txt").c_str(), &st), 0);
        EXPECT_EQ(st.st_nlink, 1u);  // no second name left anywhere
        EXPECT_EQ(dir_contents(dir).size(), 1u);
    }

    std::string dir, tex;
    std::vector<std::string> mounts;
};

// Hands a tree to another user, links included (not what they point to).
int chown_tree(std::string const& path, uid_t uid, gid_t gid)
{
    if (lchown(path.c_str(), uid, gid) != 0) {
        return -1;
    }
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return 0;
    }
    DIR* d = opendir(path.c_str());
    if (d == nullptr) {
        return -1;
    }
    int r = 0;
    while (dirent* e = readdir(d)) {
        std::string const name = e->d_name;
        if (name != "." && name != ".." && chown_tree(path + "/" + name, uid, gid) != 0) {
            r = -1;
        }
    }
    closedir(d);
    return r;
}

TEST_F(TexgenSet, ReplacesTheSetAndKeepsEverythingElse)
{
    replaces_the_set_and_keeps_everything_else(texgen_how());
}

// Where the two folders cannot be swapped in one step, two renames do it,
// to the same end; a folder that is not there yet is still made.
TEST_F(TexgenSet, WithoutTheSwapTwoRenamesDoTheSame)
{
    texgen_how how;
    how.without_renameat2 = true;
    replaces_the_set_and_keeps_everything_else(how);

    std::string const fresh = dir + "/new";
    texgen_result const r = texgen_run({"--out", fresh}, how);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir_contents(fresh).size(), texgen_file_names().size());
    EXPECT_EQ(dir_contents(dir).size(), 2u);
}

// Through a symbolic link: the link stays, the folder it names gets the set.
TEST_F(TexgenSet, FollowsALinkToTheFolder)
{
    std::string const real = dir + "/real";
    earlier_set(real);
    write_file(real + "/mine.txt", "mine\n");
    ASSERT_EQ(symlink("real", tex.c_str()), 0);
    texgen_result const r = texgen_run({"--out", tex});
    ASSERT_EQ(r.status, 0) << r.err;
    struct stat st;
    ASSERT_EQ(lstat(tex.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_TRUE(is_bmp(read_file(real + "/5.bmp"), 3145782));
    EXPECT_EQ(read_file(real + "/mine.txt"), "mine\n");
    EXPECT_EQ(dir_contents(dir).size(), 2u);
}

// The replaced folder keeps what the old one had: its mode, a user
// extended attribute and its ACLs (set with setfacl, compared as getfacl
// prints them), with the swap and with the two renames that stand in for
// it.
class TexgenKeeps : public TexgenSet, public ::testing::WithParamInterface<bool> {};

TEST_P(TexgenKeeps, TheFoldersModeAttributesAndAcls)
{
    earlier_set(tex);
    std::string const lacks = give_folder_attrs(tex);
    if (!lacks.empty()) {
        GTEST_SKIP() << lacks;
    }
    std::string const before = acl_text(tex);
    ASSERT_NE(before.find("user:12345:r-x"), std::string::npos) << before;
    texgen_how how;
    how.without_renameat2 = GetParam();
    texgen_result const r = texgen_run({"--out", tex}, how);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(is_bmp(read_file(tex + "/5.bmp"), 3145782));
    struct stat st;
    ASSERT_EQ(stat(tex.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0770u);
    EXPECT_EQ(attr_text(tex), "kept");
    EXPECT_EQ(acl_text(tex), before);
}

INSTANTIATE_TEST_SUITE_P(Ways, TexgenKeeps, ::testing::Bool(),
                         [](::testing::TestParamInfo<bool> const& i) {
                             return std::string(i.param ? "two_renames" : "swap");
                         });

// A link that another user planted in a sticky, world-writable folder, as
// the output or on the way to it, is not followed: root's texgen would
// otherwise replace the contents of a private folder of root's.
struct planted_case {
    char const* name;
    char const* link;  // in s/, to ../private
    char const* out;   // below the scratch folder
    char const* named;
};

void PrintTo(planted_case const& c, std::ostream* os)
{
    *os << c.name;
}

class TexgenPlantedLink : public TexgenSet, public ::testing::WithParamInterface<planted_case> {};

TEST_P(TexgenPlantedLink, IsNotFollowed)
{
    planted_case const& c = GetParam();
    passwd const* nobody = getpwnam("nobody");
    if (geteuid() != 0 || nobody == nullptr) {
        GTEST_SKIP() << "needs root, to give a link to the user nobody";
    }
    std::string const priv = dir + "/private";
    ASSERT_EQ(mkdir(priv.c_str(), 0700), 0);
    write_file(priv + "/secret.txt", "secret\n");
    earlier_set(priv + "/tex");
    std::string const s = dir + "/s";
    ASSERT_EQ(mkdir(s.c_str(), 0777), 0);
    ASSERT_EQ(chmod(s.c_str(), 01777), 0);
    std::string const link = s + "/" + c.link;
    ASSERT_EQ(symlink(std::string(c.link) == "tex" ? "../private/tex" : "../private", link.c_str()),
              0);
    ASSERT_EQ(lchown(link.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    auto const before = tree_snapshot(dir);
    texgen_result const r = texgen_run({"--out", dir + "/" + c.out});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "texgen: " + dir + "/" + c.named + ": a link owned by another user, in a "
                     "folder anyone may write to: not followed\n");
    EXPECT_TRUE(tree_snapshot(dir) == before);

    // Once the link is root's own, it is followed.
    ASSERT_EQ(lchown(link.c_str(), 0, 0), 0);
    texgen_result const again = texgen_run({"--out", dir + "/" + c.out});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_TRUE(is_bmp(read_file(priv + "/tex/5.bmp"), 3145782));
    EXPECT_EQ(read_file(priv + "/secret.txt"), "secret\n");
}

INSTANTIATE_TEST_SUITE_P(Links, TexgenPlantedLink,
                         ::testing::Values(planted_case{"as_the_output", "tex", "s/tex", "s/tex"},
                                           planted_case{"on_the_way", "out", "s/out/tex",
                                                        "s/out"}),
                         [](::testing::TestParamInfo<planted_case> const& i) {
                             return std::string(i.param.name);
                         });

struct hostile_case {
    char const* name;
    std::function<void(std::string const& dir, std::string const& tex)> setup;
    std::string out;  // --out below the scratch directory
    long file_size_limit;
    char const* message;
    bool non_root_only;  // root passes permission checks
};

void PrintTo(hostile_case const& c, std::ostream* os)
{
    *os << c.name;
}

void plain_set(std::string const& tex)
{
    mkdir(tex.c_str(), 0755);
    for (std::string const& name : texgen_file_names()) {
        write_file(tex + "/" + name, "earlier " + name + "\n");
    }
}

std::string const deep = [] {
    std::string s;
    for (int i = 0; i < 20; ++i) {
        s += "/" + std::string(250, 'd');
    }
    return s + "/tex";
}();

hostile_case const hostile[] = {
    {"directory_where_a_picture_goes",
     [](std::string const&, std::string const& tex) {
         plain_set(tex);
         unlink((tex + "/string2.bmp").c_str());
         mkdir((tex + "/string2.bmp").c_str(), 0755);
         write_file(tex + "/string2.bmp/keep.txt", "keep\n");
     },
     "/tex", -1, "tex/string2.bmp: is a directory, where a picture belongs", false},
    {"fifo_where_a_picture_goes",
     [](std::string const&, std::string const& tex) {
         plain_set(tex);
         unlink((tex + "/photo.bmp").c_str());
         mkfifo((tex + "/photo.bmp").c_str(), 0644);
     },
     "/tex", -1, "tex/photo.bmp: is not a regular file, where a picture belongs", false},
    {"disk_full_while_writing",
     [](std::string const&, std::string const& tex) { plain_set(tex); }, "/tex", 1 << 20,
     "tex: cannot write 5.bmp: File too large", false},
    {"disk_full_below_new_folders", [](std::string const&, std::string const&) {},
     "/new/deeper/tex", 1 << 20, "deeper/tex: cannot write 5.bmp: File too large", false},
    {"path_too_long", [](std::string const&, std::string const&) {}, deep, -1,
     "File name too long", false},
    {"folder_read_only",
     [](std::string const&, std::string const& tex) {
         plain_set(tex);
         chmod(tex.c_str(), 0555);
     },
     "/tex", -1, "tex: Permission denied", true},
    {"parent_read_only",
     [](std::string const& dir, std::string const& tex) {
         mkdir((dir + "/shut").c_str(), 0755);
         plain_set(dir + "/shut" + tex.substr(dir.size()));
         chmod((dir + "/shut").c_str(), 0555);
     },
     "/shut/tex", -1, "shut/tex: cannot make a folder beside it: Permission denied", true},
};

class TexgenHostile : public TexgenSet, public ::testing::WithParamInterface<hostile_case> {};

TEST_P(TexgenHostile, FailsAndChangesNothing)
{
    hostile_case const& c = GetParam();
    texgen_how how;
    how.file_size_limit = c.file_size_limit;
    std::string at = dir;
    std::string shared;
    // Permissions do not hold root back, so root runs these as the user
    // nobody, in a place of their own that nobody can reach.
    if (c.non_root_only && geteuid() == 0) {
        passwd const* nobody = getpwnam("nobody");
        if (nobody == nullptr) {
            GTEST_SKIP() << "root is not held back by permissions and there is no user nobody";
        }
        char place[] = "/tmp/texgen-hostile-XXXXXX";
        ASSERT_NE(mkdtemp(place), nullptr);
        shared = place;
        chmod(shared.c_str(), 0755);
        how.program = shared + "/texgen";
        write_file(how.program, read_file(TEXGEN_PATH));
        chmod(how.program.c_str(), 0755);
        at = shared + "/work";
        ASSERT_EQ(mkdir(at.c_str(), 0755), 0);
        c.setup(at, at + "/tex");
        ASSERT_EQ(chown_tree(at, nobody->pw_uid, nobody->pw_gid), 0);
        how.env = other_user_env(shared, nobody->pw_uid);
        how.uid = nobody->pw_uid;
    } else {
        c.setup(dir, tex);
    }
    auto const before = tree_snapshot(at);
    texgen_result const r = texgen_run({"--out", at + c.out}, how);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("texgen: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    EXPECT_TRUE(tree_snapshot(at) == before);
    if (!shared.empty()) {
        remove_tree(shared);
    }
}

INSTANTIATE_TEST_SUITE_P(Folders, TexgenHostile, ::testing::ValuesIn(hostile),
                         [](::testing::TestParamInfo<hostile_case> const& i) {
                             return std::string(i.param.name);
                         });

// A real full disk: a tmpfs with room for one set but not two.
TEST_F(TexgenSet, FullDiskLeavesTheOldSet)
{
    if (!mount_tmpfs(dir + "/disk", "size=48m")) {
        GTEST_SKIP() << "mounting a tmpfs needs root (" << strerror(errno)
                     << "); the file size limit cases show the same without it";
    }
    std::string const at = dir + "/disk/tex";
    texgen_result const first = texgen_run({"--out", at});
    ASSERT_EQ(first.status, 0) << first.err;
    write_file(at + "/mine.txt", "mine\n");
    auto const before = tree_snapshot(dir);
    texgen_result const r = texgen_run({"--out", at, "--fin", "again"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("disk/tex: cannot write "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
    EXPECT_TRUE(tree_snapshot(dir) == before);
}

// A read-only file system holds back root too.
TEST_F(TexgenSet, ReadOnlyFileSystemIsRefused)
{
    if (!mount_tmpfs(dir + "/disk", "size=8m")) {
        GTEST_SKIP() << "mounting a tmpfs needs root (" << strerror(errno)
                     << "); the read-only folder case covers others";
    }
    plain_set(dir + "/disk/tex");
    ASSERT_EQ(mount("tmpfs", (dir + "/disk").c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr), 0);
    auto const before = tree_snapshot(dir);
    texgen_result const r = texgen_run({"--out", dir + "/disk/tex"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("disk/tex: Read-only file system"), std::string::npos) << r.err;
    EXPECT_TRUE(tree_snapshot(dir) == before);
}

// In a shared sticky folder, a picture that belongs to someone else may not
// be replaced: texgen refuses before changing anything; once the file is
// the user's own, the same run succeeds.
TEST_F(TexgenSet, StickyFolderWithAnotherUsersPicture)
{
    passwd const* nobody = getpwnam("nobody");
    if (geteuid() != 0 || nobody == nullptr) {
        GTEST_SKIP() << "needs root, to run texgen as the user nobody beside root's file";
    }
    // Somewhere nobody can reach, whatever the clone's or TMPDIR's mode.
    char place[] = "/tmp/texgen-sticky-XXXXXX";
    ASSERT_NE(mkdtemp(place), nullptr);
    std::string const shared = place;
    chmod(shared.c_str(), 0777);
    std::string const copy = shared + "/texgen";
    write_file(copy, read_file(TEXGEN_PATH));
    chmod(copy.c_str(), 0755);
    std::string const folder = shared + "/tex";
    plain_set(folder);
    chmod(folder.c_str(), 01777);
    for (std::string const& name : texgen_file_names()) {
        if (name != "string2.bmp") {
            ASSERT_EQ(chown((folder + "/" + name).c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        }
    }
    auto const before = tree_snapshot(folder);
    texgen_how how;
    how.uid = nobody->pw_uid;
    how.program = copy;
    std::string const own = shared + "/own";
    ASSERT_EQ(mkdir(own.c_str(), 0755), 0);
    how.env = other_user_env(own, nobody->pw_uid);
    texgen_result const r = texgen_run({"--out", folder}, how);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("tex/string2.bmp: belongs to another user in a sticky folder"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(tree_snapshot(folder) == before);
    EXPECT_EQ(dir_contents(shared).size(), 3u);  // texgen, own/ and tex/: nothing new

    ASSERT_EQ(chown((folder + "/string2.bmp").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    texgen_result const again = texgen_run({"--out", folder}, how);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_TRUE(is_bmp(read_file(folder + "/string2.bmp"), 1049654));
    remove_tree(shared);
}

// Names planted where the temporaries used to go, by a user who can write
// in the folder, lead nowhere: texgen writes only files it has just made.
TEST_F(TexgenSet, PlantedLinksAreNotFollowed)
{
    earlier_set(tex);
    write_file(dir + "/victim", "precious\n");
    // The child plants links named for its own process id, then becomes
    // texgen (exec keeps the id).
    std::string plant = "for n in";
    for (std::string const& name : texgen_file_names()) {
        plant += " " + name;
    }
    plant += "; do ln -s \"$1\" \"$2/.$n.texgen-$$.tmp\"; ln -s \"$1\" \"$3/.$n.texgen-$$.tmp\"; done;"
             " shift 3; exec \"$@\"";
    texgen_how how;
    how.before = {"sh", "-c", plant, "sh", dir + "/victim", tex, dir};
    texgen_result const r = texgen_run({"--out", tex}, how);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir + "/victim"), "precious\n");
    EXPECT_TRUE(is_bmp(read_file(tex + "/5.bmp"), 3145782));
}

// Every file texgen creates near the output folder is created new
// (O_EXCL) and never through a link (O_NOFOLLOW): the twelve, and the mark
// of its work folder.
TEST_F(TexgenSet, CreatesFilesOnlyExclusively)
{
    earlier_set(tex);
    std::string const traces = scratch_dir();
    std::string const trace = traces + "/trace";
    texgen_how how;
    how.before = {"strace", "-f", "-y", "-qq", "-e", "trace=openat,open,creat", "-o", trace};
    texgen_result const r = texgen_run({"--out", tex}, how);
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(read_file(trace));
    remove_tree(traces);
    int creates = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.find(dir) == std::string::npos ||
            (line.find("O_CREAT") == std::string::npos && line.find("creat(") == std::string::npos)) {
            continue;
        }
        ++creates;
        EXPECT_NE(line.find("O_EXCL"), std::string::npos) << line;
        EXPECT_NE(line.find("O_NOFOLLOW"), std::string::npos) << line;
    }
    EXPECT_EQ(creates, 13);
}

// The process id that texgen's first fsync in an strace log names (the log
// begins with it), waited for; 0 if it never comes (the wait bounds a hang).
pid_t first_fsync_pid(std::string const& trace)
{
    for (int i = 0; i < 60000; ++i) {
        std::string const t = read_file(trace);
        if (t.find("fsync(") != std::string::npos) {
            return static_cast<pid_t>(std::atol(t.c_str()));
        }
        usleep(1000);
    }
    return 0;
}

// A signal while the pictures are being written: the run ends by that
// signal (the exit status tells), with the folder as it was and nothing
// beside it.  Each fsync is held for seconds under strace, so the signal
// surely comes while writing.
class TexgenSignal : public TexgenSet, public ::testing::WithParamInterface<int> {};

TEST_P(TexgenSignal, CleansUpAndEndsBySignal)
{
    int const sig = GetParam();
    earlier_set(tex);
    write_file(tex + "/mine.txt", "mine\n");
    auto const before = tree_snapshot(dir);
    std::string const runs = scratch_dir();
    std::string const trace = runs + "/trace";
    texgen_how how;
    how.before = {"strace", "-f", "-o", trace, "-e", "trace=fsync", "-e",
                  "inject=fsync:delay_enter=2000000"};
    pid_t const pid = texgen_start({"--out", tex}, runs, how);
    pid_t const target = first_fsync_pid(trace);
    ASSERT_GT(target, 0) << "texgen never reached its first fsync";
    ASSERT_EQ(kill(target, sig), 0);
    texgen_result const r = texgen_wait(pid, runs, 60);
    std::string const log = read_file(trace);
    EXPECT_NE(log.find(std::string("+++ killed by SIG") + sigabbrev_np(sig) + " "),
              std::string::npos)
        << log;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(tree_snapshot(dir) == before);
    remove_tree(runs);
}

INSTANTIATE_TEST_SUITE_P(Signals, TexgenSignal,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT),
                         [](::testing::TestParamInfo<int> const& i) {
                             return std::string(sigabbrev_np(i.param));
                         });

// A signal that was ignored when texgen started (nohup; SIGINT in a shell's
// background job) stays ignored: sent while the pictures are being written,
// it changes nothing, and the run ends with its set in place.  The first
// fsync is held for seconds under strace, so the signal surely comes then.
class TexgenIgnoredSignal : public TexgenSet, public ::testing::WithParamInterface<int> {};

TEST_P(TexgenIgnoredSignal, IsStillIgnored)
{
    int const sig = GetParam();
    earlier_set(tex);
    write_file(tex + "/mine.txt", "mine\n");
    std::string const runs = scratch_dir();
    std::string const trace = runs + "/trace";
    texgen_how how;
    how.before = {"sh", "-c", std::string("trap '' ") + sigabbrev_np(sig) + "; exec \"$@\"",
                  "sh", "strace", "-f", "-o", trace, "-e", "trace=fsync", "-e",
                  "inject=fsync:delay_enter=2000000:when=1"};
    pid_t const pid = texgen_start({"--out", tex}, runs, how);
    pid_t const target = first_fsync_pid(trace);
    ASSERT_GT(target, 0) << "texgen never reached its first fsync";
    ASSERT_EQ(kill(target, sig), 0);
    texgen_result const r = texgen_wait(pid, runs, 120);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(trace).find("+++ killed by"), std::string::npos);
    EXPECT_TRUE(is_bmp(read_file(tex + "/5.bmp"), 3145782));
    EXPECT_EQ(read_file(tex + "/mine.txt"), "mine\n");
    EXPECT_EQ(dir_contents(dir).size(), 1u);
    remove_tree(runs);
}

INSTANTIATE_TEST_SUITE_P(Signals, TexgenIgnoredSignal, ::testing::Values(SIGHUP, SIGINT),
                         [](::testing::TestParamInfo<int> const& i) {
                             return std::string(sigabbrev_np(i.param));
                         });

}  // namespace
