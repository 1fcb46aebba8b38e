// lib/safe_output in process: the names temporaries get (cut to fit, never
// inside a character), temporaries held while they are ours and found as
// leftovers only when nothing holds them, what is made in a temporary folder
// going with it, leftover folders emptied of their run's files only, renames
// that do not replace or that swap, a folder that may be written but not
// read, and the signals that remove temporaries (in child processes, which
// end by the signal; an ignored signal stays ignored).
#include "safe_output.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

struct stem_case {
    char const* name;
    std::string final_name;
    std::string tail;
    std::string stem;
};

void PrintTo(stem_case const& c, std::ostream* os)
{
    *os << c.name;
}

std::string const e_acute = "\xc3\xa9";       // two bytes
std::string const snowman = "\xe2\x98\x83";    // three
std::string const emoji = "\xf0\x9f\x8e\x89";  // four

std::vector<stem_case> stem_cases()
{
    std::string const a247(247, 'a');
    return {
        {"short", "show.mp4", ".", ".show.mp4."},
        {"fits_exactly", a247, ".", "." + a247 + "."},
        {"one_byte_over", a247 + "b", ".", "." + a247 + "."},
        {"longest_name", a247 + std::string(8, 'b'), ".", "." + a247 + "."},
        {"cut_inside_two_bytes", std::string(246, 'a') + e_acute + "z", ".",
         "." + std::string(246, 'a') + "."},
        {"cut_inside_three_bytes", std::string(245, 'a') + snowman + "z", ".",
         "." + std::string(245, 'a') + "."},
        {"cut_inside_four_bytes", std::string(244, 'a') + emoji + "zz", ".",
         "." + std::string(244, 'a') + "."},
        {"cut_after_a_whole_letter", std::string(245, 'a') + e_acute + "zz", ".",
         "." + std::string(245, 'a') + e_acute + "."},
        {"longer_tail", std::string(250, 't'), ".texgen-old-",
         "." + std::string(236, 't') + ".texgen-old-"},
    };
}

class SafeStem : public ::testing::TestWithParam<stem_case> {};

TEST_P(SafeStem, FitsInOneNameWithItsRandomPart)
{
    stem_case const& c = GetParam();
    std::string const stem = safe_stem(c.final_name, c.tail);
    EXPECT_EQ(stem, c.stem);
    EXPECT_LE(stem.size() + safe_random_size, static_cast<size_t>(NAME_MAX));
}

INSTANTIATE_TEST_SUITE_P(Names, SafeStem, ::testing::ValuesIn(stem_cases()),
                         [](::testing::TestParamInfo<stem_case> const& i) {
                             return std::string(i.param.name);
                         });

class SafeOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        char const* tmp = getenv("TMPDIR");
        std::string templ = std::string(tmp != nullptr ? tmp : "/tmp") + "/safe-output-XXXXXX";
        ASSERT_NE(mkdtemp(&templ[0]), nullptr);
        dir = templ;
        fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
    }
    void TearDown() override
    {
        close(fd);
        std::string const cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
    }

    std::vector<std::string> names() const
    {
        std::vector<std::string> n;
        DIR* d = opendir(dir.c_str());
        while (dirent* e = d != nullptr ? readdir(d) : nullptr) {
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
                n.push_back(e->d_name);
            }
        }
        if (d != nullptr) {
            closedir(d);
        }
        std::sort(n.begin(), n.end());
        return n;
    }
    void make_file(std::string const& name, char const* text = "x")
    {
        int const f = openat(fd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(f, 0) << name;
        ASSERT_EQ(write(f, text, std::strlen(text)), static_cast<ssize_t>(std::strlen(text)));
        close(f);
    }
    // Whether another open file takes the lock of a name (it does not while
    // a temporary's run holds it).
    bool lockable(std::string const& name) const
    {
        int const f = openat(fd, name.c_str(), O_RDONLY | O_CLOEXEC);
        bool const free = f >= 0 && flock(f, LOCK_EX | LOCK_NB) == 0;
        if (f >= 0) {
            close(f);
        }
        return free;
    }

    std::string dir;
    int fd = -1;
};

TEST_F(SafeOutput, ATemporaryIsNewPrivateAndHeldUntilCommitted)
{
    make_file("show.mp4", "older");
    safe_temp t;
    ASSERT_EQ(safe_temp_file(t, fd, ".show.mp4."), 0);
    EXPECT_EQ(t.name.rfind(".show.mp4.", 0), 0u);
    EXPECT_EQ(t.name.size(), std::string(".show.mp4.").size() + safe_random_size);
    struct stat st;
    ASSERT_EQ(fstatat(fd, t.name.c_str(), &st, AT_SYMLINK_NOFOLLOW), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_FALSE(lockable(t.name));
    ASSERT_EQ(write(t.fd, "new", 3), 3);

    std::string const name = t.name;
    ASSERT_EQ(safe_commit(t, fd, "show.mp4", 0), 0);
    EXPECT_EQ(t.fd, -1);
    EXPECT_EQ(names(), std::vector<std::string>{"show.mp4"});
    char buf[8] = {};
    int const f = openat(fd, "show.mp4", O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(read(f, buf, sizeof buf), 3);
    close(f);
    EXPECT_STREQ(buf, "new");
}

TEST_F(SafeOutput, ADiscardedTemporaryIsGoneAndTheCleanUpListEmpty)
{
    safe_temp file, folder;
    ASSERT_EQ(safe_temp_file(file, fd, ".a."), 0);
    ASSERT_EQ(safe_temp_folder(folder, fd, ".b.texgen-"), 0);
    EXPECT_EQ(names().size(), 2u);
    safe_discard(file);
    safe_discard(folder);
    EXPECT_EQ(names(), std::vector<std::string>{});

    // What is listed is what a clean-up removes: a file, then its folder.
    safe_temp kept;
    ASSERT_EQ(safe_temp_folder(kept, fd, ".c.texgen-"), 0);
    int const slot = safe_cleanup_add(kept.fd, "inside", false);
    ASSERT_GE(slot, 0);
    int const f = openat(kept.fd, "inside", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(f, 0);
    close(f);
    safe_cleanup();
    EXPECT_EQ(names(), std::vector<std::string>{});
    safe_release(kept);
}

TEST_F(SafeOutput, LeftoversAreOnlyThoseNothingHolds)
{
    make_file(".show.mp4.AbC123", "dead");    // a killed run's
    make_file(".show.mp4.abc", "too short");  // look-alikes
    make_file(".show.mp4.Ab-123", "not random");
    make_file(".other.mp4.AbC123", "another output's");
    ASSERT_EQ(mkdirat(fd, ".show.mp4.DiR123", 0700), 0);  // a folder, not a file
    safe_temp live;
    ASSERT_EQ(safe_temp_file(live, fd, ".show.mp4."), 0);  // a living run's

    std::vector<safe_leftover> found;
    safe_leftovers(found, fd, {".show.mp4."}, false);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, ".show.mp4.AbC123");
    EXPECT_FALSE(lockable(".show.mp4.AbC123"));  // held while being dealt with
    safe_remove_leftover_files(fd, found);
    std::vector<std::string> want = {".other.mp4.AbC123", ".show.mp4.Ab-123",
                                     ".show.mp4.DiR123", ".show.mp4.abc", live.name};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(names(), want);

    std::vector<safe_leftover> folders;
    safe_leftovers(folders, fd, {".show.mp4."}, true);
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0].name, ".show.mp4.DiR123");
    close(folders[0].fd);
    safe_discard(live);
}

TEST_F(SafeOutput, WhatIsMadeInATemporaryFolderGoesWithIt)
{
    safe_temp t;
    ASSERT_EQ(safe_temp_folder(t, fd, ".site.w-"), 0);
    ASSERT_EQ(safe_temp_add_folder(t, "tex", 0777), 0);
    EXPECT_EQ(safe_temp_add_folder(t, "tex", 0777), -1);
    EXPECT_EQ(errno, EEXIST);
    for (char const* name : {"tex/a.js", "index.html"}) {
        int const f = safe_temp_add_file(t, name, 0666);
        ASSERT_GE(f, 0) << name;
        ASSERT_EQ(write(f, "x", 1), 1);
        close(f);
    }
    // Made new, never through a link.
    EXPECT_EQ(safe_temp_add_file(t, "index.html", 0666), -1);
    EXPECT_EQ(errno, EEXIST);
    ASSERT_EQ(symlinkat("index.html", t.fd, "link"), 0);
    EXPECT_EQ(safe_temp_add_file(t, "link", 0666), -1);
    ASSERT_EQ(unlinkat(t.fd, "link", 0), 0);
    EXPECT_EQ(t.made.size(), 3u);
    safe_discard(t);
    EXPECT_EQ(names(), std::vector<std::string>{});
    EXPECT_EQ(t.fd, -1);
    EXPECT_TRUE(t.made.empty());
}

// Once a temporary folder has been swapped into place, what the clean-up
// list held of it (names relative to the folder, which now has the final
// name) is let go: a clean-up then removes nothing of the new output.
TEST_F(SafeOutput, ACommittedFolderLetsGoOfWhatIsInIt)
{
    ASSERT_EQ(mkdirat(fd, "site", 0755), 0);
    make_file("site/old.txt", "old");
    safe_temp t;
    ASSERT_EQ(safe_temp_folder(t, fd, ".site.w-"), 0);
    ASSERT_EQ(safe_temp_add_folder(t, "tex", 0777), 0);
    int const f = safe_temp_add_file(t, "tex/new.js", 0666);
    ASSERT_GE(f, 0);
    close(f);
    std::string const temp_name = t.name;
    int const temp_fd = t.fd;
    if (safe_commit(t, fd, "site", RENAME_EXCHANGE) != 0) {
        GTEST_SKIP() << "this file system cannot swap two names: " << strerror(errno);
    }
    // The new output open under the number the temporary had: an entry
    // still listed against that number would now name what is in it.
    int const site = openat(fd, "site", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(site, temp_fd);
    safe_cleanup();
    close(site);
    struct stat st;
    EXPECT_EQ(fstatat(fd, "site/tex/new.js", &st, 0), 0);
    EXPECT_EQ(fstatat(fd, (temp_name + "/old.txt").c_str(), &st, 0), 0);
    EXPECT_TRUE(lockable(temp_name));  // let go
}

TEST_F(SafeOutput, LeftoverFoldersLoseTheirRunsFilesOnly)
{
    std::vector<std::string> const files = {"index.html", "tex/a.js", "tex/b.js", "deep/er/c.js"};
    auto const run_left = [&](std::string const& name) {
        ASSERT_EQ(mkdirat(fd, name.c_str(), 0700), 0);
        ASSERT_EQ(mkdirat(fd, (name + "/tex").c_str(), 0700), 0);
        ASSERT_EQ(mkdirat(fd, (name + "/deep").c_str(), 0700), 0);
        ASSERT_EQ(mkdirat(fd, (name + "/deep/er").c_str(), 0700), 0);
        for (std::string const& f : files) {
            make_file(name + "/" + f);
        }
    };
    run_left(".site.w-Whole1");  // all of it goes
    run_left(".site.w-Part12");  // only some of the files were written
    unlinkat(fd, ".site.w-Part12/tex/b.js", 0);
    unlinkat(fd, ".site.w-Part12/deep/er/c.js", 0);
    run_left(".site.w-Mine12");  // something of the user's stays, and the folder with it
    make_file(".site.w-Mine12/tex/mine.txt", "mine");
    // A link in place of a folder is not followed: what it points at stays.
    ASSERT_EQ(mkdirat(fd, "elsewhere", 0700), 0);
    make_file("elsewhere/a.js", "not the run's");
    ASSERT_EQ(mkdirat(fd, ".site.w-Link12", 0700), 0);
    make_file(".site.w-Link12/index.html");
    ASSERT_EQ(symlinkat("../elsewhere", fd, ".site.w-Link12/tex"), 0);
    // A folder where a file should be is not the run's either.
    ASSERT_EQ(mkdirat(fd, ".site.w-Kind12", 0700), 0);
    ASSERT_EQ(mkdirat(fd, ".site.w-Kind12/index.html", 0700), 0);

    std::vector<safe_leftover> found;
    safe_leftovers(found, fd, {".site.w-"}, true);
    ASSERT_EQ(found.size(), 5u);
    std::vector<std::string> kept;
    safe_remove_leftover_folders(kept, fd, found, files);
    EXPECT_TRUE(found.empty());
    EXPECT_EQ(kept, (std::vector<std::string>{".site.w-Kind12", ".site.w-Link12",
                                              ".site.w-Mine12"}));
    EXPECT_EQ(names(), (std::vector<std::string>{".site.w-Kind12", ".site.w-Link12",
                                                 ".site.w-Mine12", "elsewhere"}));
    struct stat st;
    EXPECT_EQ(fstatat(fd, ".site.w-Mine12/tex/mine.txt", &st, 0), 0);
    EXPECT_NE(fstatat(fd, ".site.w-Mine12/tex/a.js", &st, 0), 0);
    EXPECT_NE(fstatat(fd, ".site.w-Mine12/deep", &st, 0), 0);
    EXPECT_NE(fstatat(fd, ".site.w-Mine12/index.html", &st, 0), 0);
    EXPECT_EQ(fstatat(fd, "elsewhere/a.js", &st, 0), 0);
    EXPECT_EQ(fstatat(fd, ".site.w-Kind12/index.html", &st, AT_SYMLINK_NOFOLLOW), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// A folder that may be written and searched but not read (mode 0333):
// open all the same, said not readable, and temporaries made in it.  Run
// as the user nobody where the test is root, whom permissions do not hold
// back.
TEST_F(SafeOutput, AFolderThatMayNotBeReadIsOpenForNamesOnly)
{
    passwd const* nobody = getpwnam("nobody");
    if (geteuid() == 0 && nobody == nullptr) {
        GTEST_SKIP() << "root reads any folder, and there is no user nobody to run as";
    }
    std::string const folder = dir + "/dropbox";
    ASSERT_EQ(mkdir(folder.c_str(), 0333), 0);
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(folder.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    pid_t const pid = fork();
    if (pid == 0) {
        if (geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 ||
             setuid(nobody->pw_uid) != 0)) {
            _exit(2);
        }
        bool readable = true;
        int const f = safe_open_folder(&readable, folder.c_str());
        if (f < 0 || readable) {
            _exit(3);
        }
        safe_temp t;
        if (safe_temp_file(t, f, ".a.") != 0) {
            _exit(4);
        }
        std::string const name = t.name;
        if (safe_commit(t, f, "a", 0) != 0 || faccessat(f, "a", F_OK, 0) != 0) {
            _exit(5);
        }
        // The lock needs a folder that may be read.
        _exit(safe_lock_folder(f, "") == 0 ? 6 : 0);
    }
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 0);
    bool readable = false;
    int const f = safe_open_folder(&readable, dir.c_str());
    EXPECT_GE(f, 0);
    EXPECT_TRUE(readable);
    close(f);
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    struct stat a;
    EXPECT_EQ(stat((folder + "/a").c_str(), &a), 0);
}

TEST_F(SafeOutput, RenamesThatDoNotReplaceOrThatSwap)
{
    make_file("a", "A");
    make_file("b", "B");
    EXPECT_EQ(safe_rename(fd, "a", fd, "b", RENAME_NOREPLACE), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(safe_rename(fd, "a", fd, "c", RENAME_NOREPLACE), 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"b", "c"}));

    ASSERT_EQ(mkdirat(fd, "one", 0700), 0);
    ASSERT_EQ(mkdirat(fd, "two", 0700), 0);
    ASSERT_EQ(renameat(fd, "b", fd, "one/b"), 0);
    if (safe_rename(fd, "one", fd, "two", RENAME_EXCHANGE) != 0) {
        GTEST_SKIP() << "this file system cannot swap two names: " << strerror(errno);
    }
    struct stat st;
    EXPECT_EQ(fstatat(fd, "two/b", &st, 0), 0);
    EXPECT_NE(fstatat(fd, "one/b", &st, 0), 0);
}

// A child with a temporary of its own gets the signal: it removes the
// temporary and ends by that signal; or, where the signal was ignored when
// it started, it goes on, its temporary still there.
struct signal_case {
    char const* name;
    int sig;
    bool ignored;
};

void PrintTo(signal_case const& c, std::ostream* os)
{
    *os << c.name;
}

class SafeSignals : public SafeOutput, public ::testing::WithParamInterface<signal_case> {};

TEST_P(SafeSignals, RemoveTheTemporaryOrStayIgnored)
{
    signal_case const& c = GetParam();
    pid_t const pid = fork();
    if (pid == 0) {
        rlimit const no_core = {0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        signal(c.sig, c.ignored ? SIG_IGN : SIG_DFL);
        safe_catch_signals(true);
        safe_temp t, folder;
        if (safe_temp_file(t, fd, ".show.mp4.") != 0) {
            _exit(3);
        }
        // And a folder with what was made in it.
        int const f = safe_temp_folder(folder, fd, ".site.w-") != 0 ||
                              safe_temp_add_folder(folder, "tex", 0777) != 0
                          ? -1
                          : safe_temp_add_file(folder, "tex/a.js", 0666);
        if (f < 0 || close(f) != 0) {
            _exit(3);
        }
        raise(c.sig);
        struct stat st;
        _exit(fstatat(fd, t.name.c_str(), &st, 0) == 0 &&
                      fstatat(folder.fd, "tex/a.js", &st, 0) == 0
                  ? 0
                  : 4);
    }
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    if (c.ignored) {
        ASSERT_TRUE(WIFEXITED(st));
        EXPECT_EQ(WEXITSTATUS(st), 0);
        EXPECT_EQ(names().size(), 2u);  // the child's, never removed: it ended with _exit
    } else {
        ASSERT_TRUE(WIFSIGNALED(st));
        EXPECT_EQ(WTERMSIG(st), c.sig);
        EXPECT_EQ(names(), std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Signals, SafeSignals,
    ::testing::Values(signal_case{"sigint", SIGINT, false}, signal_case{"sigterm", SIGTERM, false},
                      signal_case{"sighup", SIGHUP, false}, signal_case{"sigquit", SIGQUIT, false},
                      signal_case{"sigpipe", SIGPIPE, false},
                      signal_case{"sighup_ignored", SIGHUP, true},
                      signal_case{"sigint_ignored", SIGINT, true},
                      signal_case{"sigquit_ignored", SIGQUIT, true}),
    [](::testing::TestParamInfo<signal_case> const& i) { return std::string(i.param.name); });

}  // namespace
