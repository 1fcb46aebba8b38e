// What a replaced folder keeps and how work folders are told from
// look-alikes: safe_copy_folder_attrs gives a new folder the old one's mode,
// extended attributes and ACLs (set with setfacl, read back with getfacl),
// on the build's file system and on a tmpfs, and says what it could not
// give; safe_work_leftovers takes only folders with their run's mark, as a
// table of crafted folders.
#include "folder_attrs.h"
#include "process.h"
#include "safe_output.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// TMPDIR decides when it is set, so the cases not on a tmpfs can be moved to another file system
// by setting it.
std::string temp_root()
{
    char const* tmp = getenv("TMPDIR");
    return tmp != nullptr ? tmp : "/tmp";
}

// mkdtemp writes the final name over the X's, so it needs a writable string, and templ is the real
// path once it succeeds. The folder starts as 0700. An empty result means failure, which callers
// check before they use the path.
std::string made_dir(std::string const& in)
{
    std::string templ = in + "/safe-folder-XXXXXX";
    return mkdtemp(&templ[0]) != nullptr ? templ : "";
}

// The path goes to the shell between single quotes, so it may hold spaces but no single quote. A
// failed removal is reported without ending the test.
void remove_all(std::string const& dir)
{
    std::string const cmd = "rm -rf '" + dir + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
}

// A command's standard output, or "!" when it failed.
std::string output_of(std::string const& cmd)
{
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) {
        return "!";
    }
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) {
        out.append(buf, n);
    }
    // pclose waits for the command and gives its exit status, so output already read is dropped
    // when the command fails. A command that succeeds in silence gives an empty string, which
    // stays distinct from "!".
    return pclose(p) == 0 ? out : "!";
}

struct attrs_case {
    char const* name;
    bool memory;        // on a tmpfs rather than the build's file system
    bool with_acls;     // the old folder has ACLs; else the new one inherits some it must lose
};

void PrintTo(attrs_case const& c, std::ostream* os)
{
    *os << c.name;
}

// Each case works in a scratch folder of its own, on the file system its parameter asks for.
class SafeFolderAttrs : public ::testing::TestWithParam<attrs_case> {
protected:
    void SetUp() override
    {
        bool const memory = GetParam().memory;
        struct stat st;
        if (memory && (stat("/dev/shm", &st) != 0 || access("/dev/shm", W_OK) != 0)) {
            GTEST_SKIP() << "no /dev/shm to write in";
        }
        dir = made_dir(memory ? "/dev/shm" : temp_root());
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override
    {
        // TearDown also runs when SetUp skipped or failed, and then there is no folder to remove.
        if (!dir.empty()) {
            remove_all(dir);
        }
    }
    std::string dir;
};

TEST_P(SafeFolderAttrs, TheNewFolderGetsModeAttributesAndAcls)
{
    attrs_case const& c = GetParam();
    std::string const old = dir + "/old", around = dir + "/around", fresh = around + "/new";
    ASSERT_EQ(mkdir(old.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(around.c_str(), 0755), 0);
    // This sets up the attribute to be copied and also probes the file system: where user
    // attributes are refused, the case is skipped. The length 4 leaves out the terminating zero,
    // so the value read back is exactly "kept".
    if (setxattr(old.c_str(), "user.voska", "kept", 4, 0) != 0) {
        GTEST_SKIP() << "no user extended attributes here: " << strerror(errno);
    }
    // Numeric ids: no such user need exist.
    std::string const acl_set = c.with_acls ? "setfacl -m u:12345:r-x,g::rwx -d -m u:12345:rwx '" +
                                                  old + "'"
                                            : "setfacl -d -m u:23456:rwx '" + around + "'";
    // setfacl prints nothing when it succeeds, so only its failure shows here.
    if (output_of(acl_set) == "!") {
        GTEST_SKIP() << "no ACLs here (setfacl failed)";
    }
    // The mode is set after the ACL because chmod on a folder with an ACL also rewrites the ACL's
    // mask. With 02770 the mask becomes rwx, and the set-group-ID bit gives the copy something
    // beyond plain permissions to carry over.
    ASSERT_EQ(chmod(old.c_str(), 02770), 0);
    // This must come after setfacl: a default ACL is inherited only at creation. Without
    // with_acls, the new folder picks up the entry for 23456 from the folder around it, which the
    // copy then has to take away.
    ASSERT_EQ(mkdir(fresh.c_str(), 0700), 0);
    // Without this a copy that did nothing could pass the ACL comparison below.
    ASSERT_NE(acl_text(fresh), acl_text(old)) << "the two must start apart";

    int const from = open(old.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int const to = open(fresh.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(from, 0);
    ASSERT_GE(to, 0);
    std::vector<std::string> lost;
    safe_copy_folder_attrs(lost, from, to);
    close(from);
    close(to);
    EXPECT_EQ(lost, std::vector<std::string>{});

    struct stat a, b;
    ASSERT_EQ(stat(old.c_str(), &a), 0);
    ASSERT_EQ(stat(fresh.c_str(), &b), 0);
    // The mask drops the file type and keeps the permissions with the set-ID and sticky bits, so
    // the leading 2 is compared too.
    EXPECT_EQ(b.st_mode & 07777, 02770u);
    EXPECT_EQ(b.st_uid, a.st_uid);
    EXPECT_EQ(b.st_gid, a.st_gid);
    EXPECT_EQ(attr_text(fresh, "user.voska"), "kept");
    std::string const acl = acl_text(old);
    EXPECT_EQ(acl_text(fresh), acl);
    // Comparing "was it found" with with_acls checks both ways: the entry must be there when it
    // was set and absent when it was not. The next line does the same for the default ACL.
    EXPECT_EQ(acl.find("user:12345:r-x") != std::string::npos, c.with_acls) << acl;
    EXPECT_EQ(acl.find("default:user:12345:rwx") != std::string::npos, c.with_acls) << acl;
    EXPECT_EQ(acl.find("23456"), std::string::npos) << acl;  // none inherited
}

INSTANTIATE_TEST_SUITE_P(
    Places, SafeFolderAttrs,
    ::testing::Values(attrs_case{"with_acls", false, true},
                      attrs_case{"losing_inherited_acls", false, false},
                      attrs_case{"with_acls_on_tmpfs", true, true},
                      attrs_case{"losing_inherited_acls_on_tmpfs", true, false}),
    [](::testing::TestParamInfo<attrs_case> const& i) { return std::string(i.param.name); });

// Not root: the owner cannot be given, nor a group this user is not in, and
// both are said.  Root runs it as the user nobody on a folder of root's.
TEST(SafeFolderAttrsNotRoot, SaysWhatItCannotGive)
{
    passwd const* nobody = getpwnam("nobody");
    if (geteuid() != 0 || nobody == nullptr) {
        GTEST_SKIP() << "needs root and the user nobody, for a folder of another user's";
    }
    std::string const dir = made_dir("/tmp");
    ASSERT_FALSE(dir.empty());
    // mkdtemp made the folder 0700, which would stop the child from reaching the two folders
    // inside it.
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    std::string const old = dir + "/old", fresh = dir + "/new";
    ASSERT_EQ(mkdir(old.c_str(), 0705), 0);  // nobody may read it
    // mkdir's mode is cut by the umask, so chmod sets the exact bits that are compared at the end.
    ASSERT_EQ(chmod(old.c_str(), 0705), 0);
    ASSERT_EQ(chown(old.c_str(), 0, 0), 0);
    ASSERT_EQ(mkdir(fresh.c_str(), 0700), 0);
    // The new folder belongs to nobody, and an owner may change the mode; that is why the mode
    // still gets across while owner and group do not.
    ASSERT_EQ(chown(fresh.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t const pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // The group has to go first: after setuid the process no longer has the right to change
        // it.
        if (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) {
            _exit(126);
        }
        int const from = open(old.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int const to = open(fresh.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        std::vector<std::string> lost;
        safe_copy_folder_attrs(lost, from, to);
        std::string text;
        for (std::string const& l : lost) {
            text += l + "\n";
        }
        ssize_t const w = write(fds[1], text.data(), text.size());
        // _exit skips the exit handlers and stdio buffers inherited from the test program, so
        // nothing is printed twice. A short write gives status 1, which the parent reports.
        _exit(w == static_cast<ssize_t>(text.size()) ? 0 : 1);
    }
    // While the parent holds its own copy of the write end, read would never see the end of the
    // data and the loop below would hang.
    close(fds[1]);
    std::string said;
    char buf[512];
    ssize_t n;
    // The pipe is emptied before waitpid, so the child cannot block on a full pipe while the
    // parent waits for it.
    while ((n = read(fds[0], buf, sizeof buf)) > 0) {
        said.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The order counts as well: the group is reported before the owner, each with the id it should
    // have had and the system's reason.
    EXPECT_EQ(said, "its group, 0: Operation not permitted\n"
                    "its owner, user 0: Operation not permitted\n");
    struct stat st;
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0705u);  // the mode it could give
    remove_all(dir);
}

// Work folders, crafted one by one, and which of them safe_work_leftovers
// takes for a killed run's.
struct mark_case {
    char const* name;
    std::string (*make)(int dirfd, std::string const& dir);
    bool taken;     // found, held, for the caller to deal with
    bool removed;   // gone on the way (nothing was in it)
    bool root_only;
};

void PrintTo(mark_case const& c, std::ostream* os)
{
    *os << c.name;
}

// The same prefix is used to make the work folders and to search for them. It has to be defined
// before crafted, which is built from it when the program starts.
std::string const stem = ".out.test-";

// A work folder as a killed run leaves it: made, marked, let go.
std::string killed_run(int dirfd)
{
    safe_temp t;
    if (safe_temp_folder(t, dirfd, stem) != 0 || safe_work_mark(t) != 0) {
        // ASSERT macros return without a value, so they cannot be used in a function that returns
        // a string; the failure is recorded and the function goes on.
        ADD_FAILURE() << strerror(errno);
    }
    // The name is copied first, so the result does not depend on what releasing does to t.
    std::string const name = t.name;
    safe_release(t);
    return name;
}

// Opening with "w" empties an existing file, and an empty text still leaves a file of zero length,
// which the cases with an unwritten mark need. fputs stops at a zero byte, so this is for text
// only.
void write_text(std::string const& path, std::string const& text)
{
    FILE* f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs(text.c_str(), f);
    fclose(f);
}

std::string const crafted = stem + "Craft1";

// Each case makes its folder in dir and gives its name.
mark_case const marks[] = {
    {"marked_by_its_run",
     [](int fd, std::string const& dir) {
         std::string const real = killed_run(fd);
         // The extra file shows that a folder with real contents is handed over and not deleted on
         // the way.
         write_text(dir + "/" + real + "/5.bmp", "a picture");
         return real;
     },
     true, false, false},
    {"empty",
     [](int, std::string const& dir) {
         mkdir((dir + "/" + crafted).c_str(), 0700);
         return crafted;
     },
     false, true, false},
    {"only_a_mark_never_written",
     [](int, std::string const& dir) {
         mkdir((dir + "/" + crafted).c_str(), 0700);
         write_text(dir + "/" + crafted + "/mark", "");
         return crafted;
     },
     false, true, false},
    {"an_unwritten_mark_and_more",
     [](int, std::string const& dir) {
         mkdir((dir + "/" + crafted).c_str(), 0700);
         write_text(dir + "/" + crafted + "/mark", "");
         // One file more than in the case before turns the outcome from removed to left alone.
         write_text(dir + "/" + crafted + "/index.html", "mine");
         return crafted;
     },
     false, false, false},
    {"no_mark",
     [](int, std::string const& dir) {
         mkdir((dir + "/" + crafted).c_str(), 0700);
         write_text(dir + "/" + crafted + "/index.html", "mine");
         return crafted;
     },
     false, false, false},
    {"a_mark_that_is_a_link",
     [](int fd, std::string const& dir) {
         std::string const real = killed_run(fd);
         mkdir((dir + "/" + crafted).c_str(), 0700);
         write_text(dir + "/" + crafted + "/index.html", "mine");
         // A relative link target is looked up from the folder the link lies in, hence the step up
         // before the other folder's name.
         symlink(("../" + real + "/mark").c_str(), (dir + "/" + crafted + "/mark").c_str());
         return crafted;
     },
     false, false, false},
    {"a_mark_copied_from_another",
     [](int fd, std::string const& dir) {
         std::string const real = killed_run(fd);
         mkdir((dir + "/" + crafted).c_str(), 0700);
         write_text(dir + "/" + crafted + "/index.html", "mine");
         // The bytes are those of a genuine mark, but in a folder it was not written for, so
         // matching contents alone must not be enough.
         write_text(dir + "/" + crafted + "/mark", read_file(dir + "/" + real + "/mark"));
         return crafted;
     },
     false, false, false},
    {"a_mark_with_more_in_it",
     [](int fd, std::string const& dir) {
         std::string const real = killed_run(fd);
         std::string const mark = dir + "/" + real + "/mark";
         // read_file finishes before write_text opens the file and empties it, so the old mark is
         // kept in front of the added line.
         write_text(mark, read_file(mark) + "and more\n");
         return real;
     },
     false, false, false},
    {"a_mark_of_another_user",
     [](int fd, std::string const& dir) {
         std::string const real = killed_run(fd);
         passwd const* nobody = getpwnam("nobody");
         if (nobody == nullptr ||
             chown((dir + "/" + real + "/mark").c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
             ADD_FAILURE() << "chown: " << strerror(errno);
         }
         return real;
     },
     false, false, true},
};

class SafeWorkMarks : public ::testing::TestWithParam<mark_case> {};

// What a folder holds, by name, with each file's bytes.
std::map<std::string, std::string> contents(std::string const& dir)
{
    // A map is sorted by name, so two snapshots compare equal whatever order readdir gives. A
    // folder that cannot be opened yields an empty map.
    std::map<std::string, std::string> c;
    DIR* d = opendir(dir.c_str());
    while (dirent* e = d != nullptr ? readdir(d) : nullptr) {
        std::string const n = e->d_name;
        if (n == "." || n == "..") {
            continue;
        }
        struct stat st;
        // lstat looks at a link itself, so it is recorded as "link" and its target is never read.
        lstat((dir + "/" + n).c_str(), &st);
        c[n] = S_ISREG(st.st_mode) ? read_file(dir + "/" + n) : S_ISLNK(st.st_mode) ? "link" : "?";
    }
    if (d != nullptr) {
        closedir(d);
    }
    return c;
}

TEST_P(SafeWorkMarks, OnlyMarkedFoldersAreTaken)
{
    mark_case const& c = GetParam();
    if (c.root_only && (geteuid() != 0 || getpwnam("nobody") == nullptr)) {
        GTEST_SKIP() << "a file of another user's needs root and the user nobody";
    }
    std::string const dir = made_dir(temp_root());
    ASSERT_FALSE(dir.empty());
    int const fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::string const name = c.make(fd, dir);
    // The runs the cases made to copy from are not what is looked at.
    DIR* d = opendir(dir.c_str());
    while (dirent* e = d != nullptr ? readdir(d) : nullptr) {
        std::string const n = e->d_name;
        // For a_mark_copied_from_another, for example, the folder the mark came from is deleted
        // here and only the crafted one is left to be searched.
        if (n != "." && n != ".." && n != name) {
            std::string const cmd = "rm -rf '" + dir + "/" + n + "'";
            EXPECT_EQ(system(cmd.c_str()), 0);
        }
    }
    if (d != nullptr) {
        closedir(d);
    }
    auto const before = contents(dir + "/" + name);

    std::vector<safe_leftover> found;
    safe_work_leftovers(found, fd, stem);
    EXPECT_EQ(found.size(), c.taken ? 1u : 0u);
    for (safe_leftover& l : found) {
        EXPECT_EQ(l.name, name);
        // Each leftover comes with an open descriptor that is now the caller's to close.
        close(l.fd);
    }
    struct stat st;
    // lstat fails once the folder is gone, so a failure is expected exactly when removed is set.
    EXPECT_EQ(lstat((dir + "/" + name).c_str(), &st) != 0, c.removed);
    if (!c.removed) {
        EXPECT_EQ(contents(dir + "/" + name), before);  // nothing in it touched
    }
    close(fd);
    remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Folders, SafeWorkMarks, ::testing::ValuesIn(marks),
                         [](::testing::TestParamInfo<mark_case> const& i) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names and wants them unique, which binds the name of any new case
                             // in the table.
                             return std::string(i.param.name);
                         });

// A marked folder that a living run still holds is not taken.
TEST(SafeWorkMarksHeld, AHeldFolderIsNotTaken)
{
    std::string const dir = made_dir(temp_root());
    ASSERT_FALSE(dir.empty());
    int const fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    safe_temp t;
    ASSERT_EQ(safe_temp_folder(t, fd, stem), 0);
    ASSERT_EQ(safe_work_mark(t), 0);
    std::vector<safe_leftover> found;
    // The holder is this same process, so the hold has to work against a search from within it
    // too.
    safe_work_leftovers(found, fd, stem);
    EXPECT_TRUE(found.empty());
    std::string const name = t.name;
    safe_release(t);  // as if killed: the lock goes
    safe_work_leftovers(found, fd, stem);
    // This has to be an ASSERT because found[0] is used next. The folder holds nothing but its
    // mark, yet it is handed over and not removed, unlike the case whose mark was never written.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, name);
    close(found[0].fd);
    close(fd);
    remove_all(dir);
}

}  // namespace
