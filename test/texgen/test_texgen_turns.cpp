// Two texgens on one folder take turns: the second waits for the first's
// lock (and says so), so each finds the folder whole, and the folder ends
// with one whole set and every file and folder of the user's, nothing beside
// it.  Pairs race on out_set_driver (texgen's writing with small files) over
// a folder of 5000 files and a sub-folder, and once on texgen itself.
#include "set_state.h"
#include "texgen_run.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

int const user_files = 5000;

class TexgenTurns : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = memory_scratch_dir();
        tex = dir + "/tex";
        ASSERT_EQ(mkdir(tex.c_str(), 0755), 0);
        write_tagged_set(tex, "old");
        for (int i = 0; i < user_files; ++i) {
            write_file(tex + "/" + file_name(i), "file " + std::to_string(i) + "\n");
        }
        ASSERT_EQ(mkdir((tex + "/sub").c_str(), 0755), 0);
        write_file(tex + "/sub/inner.txt", "inner\n");
    }
    void TearDown() override { remove_tree(dir); }

    static std::string file_name(int i) { return "mine-" + std::to_string(i) + ".txt"; }

    // Every file and folder of the user's is there, as it was, and nothing
    // else but the twelve; nothing lies beside the folder.
    void all_there()
    {
        std::vector<std::string> const names = names_in(tex);
        EXPECT_EQ(names.size(), texgen_file_names().size() + user_files + 1);
        int wrong = 0;
        for (int i = 0; i < user_files; ++i) {
            wrong += read_file(tex + "/" + file_name(i)) != "file " + std::to_string(i) + "\n";
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(read_file(tex + "/sub/inner.txt"), "inner\n");
        EXPECT_EQ(names_in(dir), std::vector<std::string>{"tex"});
    }

    std::string dir, tex;
};

// Holding the lock as another run would: texgen says it waits, changes
// nothing while it waits, and writes its set once the lock is free.
TEST_F(TexgenTurns, WaitsForTheLockAndChangesNothingMeanwhile)
{
    // Not inherited: the run must not hold it too.
    int const held = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    auto const before = tree_snapshot(dir);
    std::string const logs = memory_scratch_dir();
    texgen_how how;
    how.program = out_set_driver;
    pid_t const pid = texgen_start({tex, "new"}, logs, how);
    std::string const waiting =
        "texgen: " + tex + ": another texgen is at work there; waiting for it to finish\n";
    // Bounds a hang only: the line comes as soon as the run gets going.
    for (int i = 0; i < 60000 && read_file(logs + "/stderr") != waiting; ++i) {
        usleep(1000);
    }
    EXPECT_EQ(read_file(logs + "/stderr"), waiting);
    EXPECT_TRUE(tree_snapshot(dir) == before);
    close(held);
    texgen_result const r = texgen_wait(pid, logs, 120);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, waiting);
    EXPECT_EQ(set_tag(tex), "new");
    all_there();
    remove_tree(logs);
}

TEST_F(TexgenTurns, PairsStartedTogetherEndWithOneWholeSet)
{
    std::string const logs_a = memory_scratch_dir(), logs_b = memory_scratch_dir();
    texgen_how how;
    how.program = out_set_driver;
    for (int pair = 0; pair < 20; ++pair) {
        SCOPED_TRACE("pair " + std::to_string(pair));
        std::string const a = "a" + std::to_string(pair), b = "b" + std::to_string(pair);
        pid_t const pa = texgen_start({tex, a}, logs_a, how);
        pid_t const pb = texgen_start({tex, b}, logs_b, how);
        texgen_result const ra = texgen_wait(pa, logs_a, 120);
        texgen_result const rb = texgen_wait(pb, logs_b, 120);
        EXPECT_EQ(ra.status, 0) << ra.err;
        EXPECT_EQ(rb.status, 0) << rb.err;
        for (texgen_result const* r : {&ra, &rb}) {
            EXPECT_TRUE(r->err.empty() || r->err == "texgen: " + tex +
                                                         ": another texgen is at work there; "
                                                         "waiting for it to finish\n")
                << r->err;
        }
        std::string const tag = set_tag(tex);
        EXPECT_TRUE(tag == a || tag == b) << tag;
        all_there();
        if (HasFailure()) {
            break;
        }
    }
    remove_tree(logs_a);
    remove_tree(logs_b);
}

// The same with texgen itself and the pictures it draws.
TEST_F(TexgenTurns, TwoTexgensTogether)
{
    std::string const logs_a = memory_scratch_dir(), logs_b = memory_scratch_dir();
    pid_t const pa = texgen_start({"--out", tex, "--fin", "first"}, logs_a);
    pid_t const pb = texgen_start({"--out", tex, "--fin", "second"}, logs_b);
    texgen_result const ra = texgen_wait(pa, logs_a, 300);
    texgen_result const rb = texgen_wait(pb, logs_b, 300);
    EXPECT_EQ(ra.status, 0) << ra.err;
    EXPECT_EQ(rb.status, 0) << rb.err;
    EXPECT_TRUE(whole_pictures(tex));
    all_there();
    remove_tree(logs_a);
    remove_tree(logs_b);
}

}  // namespace
