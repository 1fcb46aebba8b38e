// What a run that was stopped left beside the output folder is put right by
// the next run, and only that: a folder named as texgen names its work
// folders, this user's, that no living program holds, with the mark its run
// wrote in it.  Look-alikes (by name, or named right but without the mark or
// with a forged one), a work folder another run still holds, another
// user's, and a file of that name stay as they are; what the output folder
// now has another of is kept and named.  The leftovers are real: texgen's
// writing (out_set_driver) killed as it swaps the folders.
#include "set_state.h"
#include "syscall_stop.h"
#include "texgen_run.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

class TexgenLeftovers : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = memory_scratch_dir();
        logs = memory_scratch_dir();
        tex = dir + "/tex";
        ASSERT_EQ(mkdir(tex.c_str(), 0755), 0);
        write_tagged_set(tex, "old");
        write_file(tex + "/notes.txt", "notes\n");
    }
    void TearDown() override
    {
        remove_tree(dir);
        remove_tree(logs);
    }

    // A run on tex/ killed as it swaps the folders: its work folder holds
    // the new set, a second name of notes.txt and the sub-folders of tex/.
    // Its name.
    std::string killed_run(std::string const& on_tex)
    {
        std::vector<std::string> const before = hidden_in(dir);
        stop_how how;
        how.only = {SYS_renameat2};
        stopped_run const r = run_stopped_at({out_set_driver, on_tex, "stopped"}, dir,
                                             logs + "/out", logs + "/err", 1, how);
        EXPECT_TRUE(r.killed) << read_file(logs + "/err");
        for (std::string const& h : hidden_in(dir)) {
            if (std::find(before.begin(), before.end(), h) == before.end()) {
                return h;
            }
        }
        ADD_FAILURE() << "no work folder left";
        return "";
    }
    // One made on another tex/ and brought here, to stand by.
    std::string killed_elsewhere()
    {
        std::string const other = dir + "/elsewhere";
        mkdir(other.c_str(), 0755);
        mkdir((other + "/tex").c_str(), 0755);
        write_tagged_set(other + "/tex", "other");
        std::vector<std::string> const before = hidden_in(other);
        stop_how how;
        how.only = {SYS_renameat2};
        stopped_run const r = run_stopped_at({out_set_driver, other + "/tex", "stopped"}, other,
                                             logs + "/out", logs + "/err", 1, how);
        EXPECT_TRUE(r.killed) << read_file(logs + "/err");
        std::string name;
        for (std::string const& h : hidden_in(other)) {
            if (std::find(before.begin(), before.end(), h) == before.end()) {
                name = h;
            }
        }
        EXPECT_FALSE(name.empty());
        EXPECT_EQ(rename((other + "/" + name).c_str(), (dir + "/" + name).c_str()), 0);
        remove_tree(other);
        return name;
    }

    texgen_result run()
    {
        texgen_how how;
        how.program = out_set_driver;
        return texgen_run({tex, "new"}, how);
    }

    std::string dir, logs, tex;
};

// A folder named as a work folder would be, not made by a run: what the
// user keeps there (pictures among them) is theirs.
void look_alike(std::string const& at)
{
    ASSERT_EQ(mkdir(at.c_str(), 0700), 0);
    write_file(at + "/5.bmp", "my own 5.bmp\n");
    ASSERT_EQ(mkdir((at + "/folder").c_str(), 0700), 0);
    write_file(at + "/folder/4.bmp", "my own 4.bmp\n");
}

TEST_F(TexgenLeftovers, OnlyWhatStoppedRunsLeftIsTakenAway)
{
    // The one to put right: tex/ had a folder of the user's, moved aside.
    ASSERT_EQ(mkdir((tex + "/moved").c_str(), 0750), 0);
    write_file(tex + "/moved/mine.txt", "mine\n");
    std::string const stopped = killed_run(tex);
    ASSERT_NE(access((dir + "/" + stopped + "/folder/moved").c_str(), F_OK), -1);
    ASSERT_NE(access((tex + "/moved").c_str(), F_OK), 0);

    // Then bystanders, each with something in it: one still held, as a
    // living run holds its work folder; one another user's (only root can
    // make one).
    std::string const held_name = killed_elsewhere();
    std::string const theirs = killed_elsewhere();
    int const held = open((dir + "/" + held_name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    passwd const* nobody = getpwnam("nobody");
    if (geteuid() == 0 && nobody != nullptr) {
        ASSERT_EQ(chown((dir + "/" + theirs).c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    } else {
        remove_tree(dir + "/" + theirs);
    }
    for (char const* o : {".tex.texgen-abc", ".tex.texgen-AbC1234", ".other.texgen-QwErTy"}) {
        look_alike(dir + "/" + o);
    }
    // Named right, but no run's: no mark, a mark of nothing, a mark that is
    // a link to a real one, a mark naming another folder.
    look_alike(dir + "/.tex.texgen-NoMark");
    look_alike(dir + "/.tex.texgen-Empty1");
    write_file(dir + "/.tex.texgen-Empty1/mark", "");
    look_alike(dir + "/.tex.texgen-Linked");
    ASSERT_EQ(symlink(("../" + held_name + "/mark").c_str(),
                      (dir + "/.tex.texgen-Linked/mark").c_str()),
              0);
    look_alike(dir + "/.tex.texgen-Copied");
    write_file(dir + "/.tex.texgen-Copied/mark", read_file(dir + "/" + held_name + "/mark"));
    write_file(dir + "/.tex.texgen-FiLe12", "a file\n");

    auto before = tree_snapshot(dir);
    for (auto it = before.begin(); it != before.end();) {
        bool const gone = it->first.rfind("/" + stopped, 0) == 0 || it->first.rfind("/tex", 0) == 0;
        it = gone ? before.erase(it) : std::next(it);
    }

    texgen_result const r = run();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "texgen: warning: " + tex + ": put back moved, which a run that was "
                     "stopped had moved to " + dir + "/" + stopped + "\n");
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
    ASSERT_EQ(mkdir((tex + "/sub").c_str(), 0755), 0);
    write_file(tex + "/sub/first.txt", "the first sub\n");
    std::string const stopped = dir + "/" + killed_run(tex);
    ASSERT_EQ(mkdir((tex + "/sub").c_str(), 0755), 0);
    write_file(tex + "/sub/second.txt", "the second sub\n");

    texgen_result const r = run();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "texgen: warning: " + stopped + " is kept, left by a run that was "
                     "stopped: it holds sub, and " + tex + " has another of that name\n");
    EXPECT_EQ(set_tag(tex), "new");
    EXPECT_EQ(read_file(tex + "/sub/second.txt"), "the second sub\n");
    // What was texgen's own in it is gone; the sub-folder stays, and the
    // mark that says whose folder it is.
    EXPECT_EQ(names_in(stopped), (std::vector<std::string>{"folder", "mark"}));
    EXPECT_EQ(names_in(stopped + "/folder"), std::vector<std::string>{"sub"});
    EXPECT_EQ(read_file(stopped + "/folder/sub/first.txt"), "the first sub\n");

    // Once the user has moved it themselves, the next run takes the rest.
    ASSERT_EQ(rename((stopped + "/folder/sub").c_str(), (tex + "/sub-first").c_str()), 0);
    texgen_result const again = run();
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.err, "");
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"tex"});
}

}  // namespace
