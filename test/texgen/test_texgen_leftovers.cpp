// What a run that was stopped left beside the output folder is put right by
// the next run, and only that: a folder named as texgen names its work
// folders, this user's, that no living program holds.  Look-alikes, a work
// folder another run still holds, another user's, and a file of that name
// stay as they are; what the output folder now has another of is kept and
// named.
#include "set_state.h"
#include "texgen_run.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

class TexgenLeftovers : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = memory_scratch_dir();
        tex = dir + "/tex";
        ASSERT_EQ(mkdir(tex.c_str(), 0755), 0);
        write_tagged_set(tex, "old");
        write_file(tex + "/notes.txt", "notes\n");
    }
    void TearDown() override { remove_tree(dir); }

    // A work folder as a stopped run leaves it: part of its own set, a
    // second name of one of tex/'s files.
    std::string stopped_run_folder(std::string const& name)
    {
        std::string const at = dir + "/" + name;
        EXPECT_EQ(mkdir(at.c_str(), 0700), 0);
        write_file(at + "/5.bmp", "stopped 5.bmp\n");
        write_file(at + "/4.bmp", "stop");
        EXPECT_EQ(link((tex + "/notes.txt").c_str(), (at + "/notes.txt").c_str()), 0);
        return at;
    }

    texgen_result run()
    {
        texgen_how how;
        how.program = out_set_driver;
        return texgen_run({tex, "new"}, how);
    }

    std::string dir, tex;
};

TEST_F(TexgenLeftovers, OnlyWhatStoppedRunsLeftIsTakenAway)
{
    std::string const stopped = stopped_run_folder(".tex.texgen-AbC123");
    ASSERT_EQ(mkdir((stopped + "/moved").c_str(), 0750), 0);
    write_file(stopped + "/moved/mine.txt", "mine\n");

    // Bystanders, each with something in it.
    std::vector<std::string> const others = {".tex.texgen-abc", ".tex.texgen-AbC1234",
                                             ".other.texgen-QwErTy", ".tex.texgen-HeLd12",
                                             ".tex.texgen-NoBoDy"};
    for (std::string const& o : others) {
        ASSERT_EQ(mkdir((dir + "/" + o).c_str(), 0700), 0);
        write_file(dir + "/" + o + "/x", "x\n");
    }
    write_file(dir + "/.tex.texgen-FiLe12", "a file\n");
    // One still held, as a living run holds its work folder.
    int const held = open((dir + "/.tex.texgen-HeLd12").c_str(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    // One another user's (only root can make one).
    passwd const* nobody = getpwnam("nobody");
    if (geteuid() == 0 && nobody != nullptr) {
        ASSERT_EQ(chown((dir + "/.tex.texgen-NoBoDy").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    } else {
        remove_tree(dir + "/.tex.texgen-NoBoDy");
    }
    auto before = tree_snapshot(dir);
    for (auto it = before.begin(); it != before.end();) {
        bool const theirs = it->first == "/.tex.texgen-AbC123" ||
                            it->first.rfind("/.tex.texgen-AbC123/", 0) == 0 ||
                            it->first.rfind("/tex", 0) == 0;
        it = theirs ? before.erase(it) : std::next(it);
    }

    texgen_result const r = run();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "texgen: warning: " + tex + ": put back moved, which a run that was "
                     "stopped had moved to " + dir + "/.tex.texgen-AbC123\n");
    EXPECT_EQ(set_tag(tex), "new");
    EXPECT_EQ(read_file(tex + "/moved/mine.txt"), "mine\n");
    EXPECT_EQ(read_file(tex + "/notes.txt"), "notes\n");
    struct stat st;
    ASSERT_EQ(stat((tex + "/notes.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_nlink, 1u);
    EXPECT_EQ(names_in(tex).size(), texgen_file_names().size() + 2);
    auto after = tree_snapshot(dir);
    for (auto it = after.begin(); it != after.end();) {
        it = it->first.rfind("/tex", 0) == 0 ? after.erase(it) : std::next(it);
    }
    EXPECT_TRUE(after == before);  // the bystanders, and nothing else
    close(held);
}

// The folder has a sub/ of its own now, and so had the stopped run's work
// folder: neither is lost, and texgen says where the other is.
TEST_F(TexgenLeftovers, KeepsWhatTheFolderHasAnotherOf)
{
    std::string const stopped = stopped_run_folder(".tex.texgen-XyZ789");
    ASSERT_EQ(mkdir((stopped + "/sub").c_str(), 0755), 0);
    write_file(stopped + "/sub/first.txt", "the first sub\n");
    ASSERT_EQ(mkdir((tex + "/sub").c_str(), 0755), 0);
    write_file(tex + "/sub/second.txt", "the second sub\n");

    texgen_result const r = run();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "texgen: warning: " + stopped + " is kept, left by a run that was "
                     "stopped: it holds sub, and " + tex + " has another of that name\n");
    EXPECT_EQ(set_tag(tex), "new");
    EXPECT_EQ(read_file(tex + "/sub/second.txt"), "the second sub\n");
    // What was texgen's own in it is gone; the sub-folder stays.
    EXPECT_EQ(names_in(stopped), std::vector<std::string>{"sub"});
    EXPECT_EQ(read_file(stopped + "/sub/first.txt"), "the first sub\n");

    // Once the user has moved it themselves, the next run takes the rest.
    ASSERT_EQ(rename((stopped + "/sub").c_str(), (tex + "/sub-first").c_str()), 0);
    texgen_result const again = run();
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.err, "");
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"tex"});
}

}  // namespace
