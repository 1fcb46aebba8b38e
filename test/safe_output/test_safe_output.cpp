// tools/safe_output in process: the names temporaries get (cut to fit, never
// inside a character), temporaries held while they are ours and found as
// leftovers only when nothing holds them, renames that do not replace or
// that swap, and the signals that remove temporaries (in child processes,
// which end by the signal; an ignored signal stays ignored).
#include "safe_output.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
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
        safe_temp t;
        if (safe_temp_file(t, fd, ".show.mp4.") != 0) {
            _exit(3);
        }
        raise(c.sig);
        struct stat st;
        _exit(fstatat(fd, t.name.c_str(), &st, 0) == 0 ? 0 : 4);
    }
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    if (c.ignored) {
        ASSERT_TRUE(WIFEXITED(st));
        EXPECT_EQ(WEXITSTATUS(st), 0);
        EXPECT_EQ(names().size(), 1u);  // the child's, never removed: it ended with _exit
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
