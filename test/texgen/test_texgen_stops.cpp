// texgen killed outright (SIGKILL) at every step of writing its set: at each
// instant the output folder holds a whole set, the old or the new, and each
// of the user's files and folders is in it or in a work folder beside it;
// the next run puts everything back, removes what the killed run left, and
// writes its own set.  The steps are counted and chosen with ptrace (the
// n-th call that changes files is never carried out), on out_set_driver,
// texgen's own writing with small files in place of the pictures, and at a
// few chosen steps on texgen itself.
#include "set_state.h"
#include "syscall_stop.h"
#include "texgen_run.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

namespace {

enum class way { swap, two_renames, inside, first_run };

struct stop_case {
    char const* name;
    way how;
};

void PrintTo(stop_case const& c, std::ostream* os)
{
    *os << c.name;
}

void no_renameat2()
{
    if (!refuse_renameat2()) {
        _exit(126);
    }
}

class TexgenStops : public ::testing::TestWithParam<stop_case> {
protected:
    void SetUp() override
    {
        dir = memory_scratch_dir();
        logs = memory_scratch_dir();
        way const w = GetParam().how;
        tex = w == way::first_run ? dir + "/made/tex" : dir + "/tex";
        how.in_child = w == way::two_renames ? no_renameat2 : nullptr;
    }
    void TearDown() override
    {
        remove_tree(dir);
        remove_tree(logs);
    }

    // An earlier set and the user's things beside it: a file, a folder with
    // a folder in it, a link and a FIFO.
    void fixture()
    {
        remove_tree(dir);
        ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
        if (GetParam().how == way::first_run) {
            return;
        }
        ASSERT_EQ(mkdir(tex.c_str(), 0750), 0);
        write_tagged_set(tex, "old");
        write_file(tex + "/notes.txt", "my notes\n");
        ASSERT_EQ(mkdir((tex + "/sub").c_str(), 0700), 0);
        ASSERT_EQ(mkdir((tex + "/sub/deeper").c_str(), 0755), 0);
        write_file(tex + "/sub/deeper/first.bmp", "an older photo\n");
        ASSERT_EQ(symlink("notes.txt", (tex + "/link").c_str()), 0);
        ASSERT_EQ(mkfifo((tex + "/pipe").c_str(), 0640), 0);
    }

    stopped_run run(long n, std::string const& tag)
    {
        bool const inside = GetParam().how == way::inside;
        return run_stopped_at({out_set_driver, inside ? "." : tex, tag}, inside ? tex : dir,
                              logs + "/out", logs + "/err", n, how);
    }

    // What must hold at the instant of the kill.
    void whole_at_the_kill(std::map<std::string, std::map<std::string, std::string>> const& user,
                           bool& moved_aside)
    {
        way const w = GetParam().how;
        std::string const set = set_tag(tex);
        std::string const folder = path_of_set(w);
        if (w == way::first_run) {
            EXPECT_TRUE(set == "new" || access(tex.c_str(), F_OK) != 0) << set;
        } else if (w == way::inside && set.empty()) {
            // Renaming into place: a work folder marked whole has the rest.
            bool marked = false;
            for (std::string const& h : hidden_in(tex)) {
                marked = marked || access((tex + "/" + h + "/done").c_str(), F_OK) == 0;
            }
            EXPECT_TRUE(marked) << "a mixed set with no mark";
        } else {
            EXPECT_TRUE(set_tag(folder) == "old" || set_tag(folder) == "new")
                << folder << ": " << set_tag(folder);
        }
        // Each of the user's entries is in tex/ or in a work folder beside it
        // (in the new folder there, or in the old one parked there).
        moved_aside = false;
        for (auto const& u : user) {
            bool found = tree_snapshot(tex + "/" + u.first) == u.second;
            if (!found) {
                moved_aside = true;
                for (std::string const& h : hidden_in(path_of_parent())) {
                    for (char const* in : {"/folder/", "/old/"}) {
                        found = found || tree_snapshot(path_of_parent() + "/" + h + in +
                                                       u.first) == u.second;
                    }
                }
            }
            EXPECT_TRUE(found) << u.first << " is nowhere";
        }
    }

    // Where the whole set is at an instant: tex/, or the old folder parked
    // in the work folder while the two renames are parted.
    std::string path_of_set(way w)
    {
        if (w != way::two_renames || access(tex.c_str(), F_OK) == 0) {
            return tex;
        }
        for (std::string const& h : hidden_in(dir)) {
            if (access((dir + "/" + h + "/old").c_str(), F_OK) == 0) {
                return dir + "/" + h + "/old";
            }
        }
        return tex;
    }
    std::string path_of_parent() { return tex.substr(0, tex.rfind('/')); }

    std::string dir, logs, tex;
    stop_how how;
};

TEST_P(TexgenStops, EveryStepLeavesAWholeSetAndTheNextRunPutsAllBack)
{
    fixture();
    auto const user = user_entries(tex);
    stopped_run const all = run(0, "new");
    ASSERT_TRUE(all.ended) << read_file(logs + "/err");
    ASSERT_EQ(all.status, 0) << read_file(logs + "/err");
    ASSERT_EQ(set_tag(tex), "new");
    // Dozens of steps: the twelve made, written and synced, the user's
    // entries carried over, the swap, the old folder emptied.
    ASSERT_GT(all.calls, 40);

    for (long k = 1; k <= all.calls; ++k) {
        SCOPED_TRACE("killed at step " + std::to_string(k) + " of " + std::to_string(all.calls));
        fixture();
        stopped_run const killed = run(k, "new");
        ASSERT_TRUE(killed.killed) << read_file(logs + "/err");
        bool moved_aside = false;
        whole_at_the_kill(user, moved_aside);

        stopped_run const next = run(0, "again");
        std::string const err = read_file(logs + "/err");
        ASSERT_TRUE(next.ended);
        EXPECT_EQ(next.status, 0) << err;
        EXPECT_EQ(set_tag(tex), "again");
        EXPECT_TRUE(user_entries(tex) == user) << err;
        // Nothing left beside tex/ or inside it.
        EXPECT_EQ(hidden_in(path_of_parent()), std::vector<std::string>{});
        EXPECT_EQ(hidden_in(tex), std::vector<std::string>{});
        if (moved_aside) {
            EXPECT_NE(err.find("texgen: warning: "), std::string::npos) << err;
            EXPECT_NE(err.find("put back "), std::string::npos) << err;
        } else if (GetParam().how != way::inside) {
            EXPECT_EQ(err, "");
        }
        if (HasFailure()) {
            break;  // one step's story is enough
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, TexgenStops,
                         ::testing::Values(stop_case{"swap", way::swap},
                                           stop_case{"two_renames", way::two_renames},
                                           stop_case{"inside_the_working_directory", way::inside},
                                           stop_case{"first_run", way::first_run}),
                         [](::testing::TestParamInfo<stop_case> const& i) {
                             return std::string(i.param.name);
                         });

// texgen itself, killed where a folder of the user's used to be lost: with
// a sub-folder moved aside into the work folder, just after the swap, and
// half-way through removing the old set.  The next texgen puts the folder
// back and writes a whole set.
struct texgen_step {
    char const* name;
    long call;       // SYS_...
    long n;          // killed as it enters its n-th time
    bool sub_aside;  // sub/ is in the work folder then, not in tex/
};

void PrintTo(texgen_step const& s, std::ostream* os)
{
    *os << s.name;
}

class TexgenItselfStopped : public ::testing::TestWithParam<texgen_step> {};

TEST_P(TexgenItselfStopped, TheNextRunPutsTheFolderBack)
{
    texgen_step const& s = GetParam();
    std::string const dir = scratch_dir();
    std::string const logs = scratch_dir();
    std::string const tex = dir + "/tex";
    ASSERT_EQ(texgen_run({"--out", tex}).status, 0);
    ASSERT_EQ(mkdir((tex + "/sub").c_str(), 0755), 0);
    write_file(tex + "/sub/mine.txt", "mine\n");
    write_file(tex + "/notes.txt", "notes\n");
    auto const user = user_entries(tex);

    stop_how how;
    how.only = {s.call};
    stopped_run const killed = run_stopped_at({TEXGEN_PATH, "--out", tex, "--fin", "stopped"},
                                              dir, logs + "/out", logs + "/err", s.n, how);
    ASSERT_TRUE(killed.killed) << read_file(logs + "/err");
    EXPECT_TRUE(whole_pictures(tex));
    EXPECT_EQ(access((tex + "/sub").c_str(), F_OK) != 0, s.sub_aside);
    EXPECT_EQ(hidden_in(dir).size(), 1u);

    texgen_result const next = texgen_run({"--out", tex, "--fin", "again"});
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(next.err.find("put back sub") != std::string::npos, s.sub_aside) << next.err;
    EXPECT_TRUE(user_entries(tex) == user) << next.err;
    EXPECT_TRUE(whole_pictures(tex));
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"tex"});
    EXPECT_EQ(names_in(tex).size(), texgen_file_names().size() + 2);
    remove_tree(dir);
    remove_tree(logs);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, TexgenItselfStopped,
    ::testing::Values(texgen_step{"with_the_sub_folder_moved_aside", SYS_fchown, 1, true},
                      texgen_step{"just_after_the_swap", SYS_unlinkat, 1, false},
                      texgen_step{"half_way_through_removing_the_old_set", SYS_unlinkat, 7,
                                  false}),
    [](::testing::TestParamInfo<texgen_step> const& i) { return std::string(i.param.name); });

// A folder of 20,000 files of the user's and a sub-folder, texgen killed
// half-way through giving the files their second names: every file is still
// in tex/, and the next run finishes with all of them and nothing beside.
TEST(TexgenItselfStoppedLarge, HalfWayThroughTwentyThousandFiles)
{
    std::string const dir = memory_scratch_dir();
    std::string const logs = memory_scratch_dir();
    std::string const tex = dir + "/tex";
    ASSERT_EQ(texgen_run({"--out", tex}).status, 0);
    int const count = 20000;
    for (int i = 0; i < count; ++i) {
        write_file(tex + "/f" + std::to_string(i), std::to_string(i));
    }
    ASSERT_EQ(mkdir((tex + "/sub").c_str(), 0755), 0);
    write_file(tex + "/sub/mine.txt", "mine\n");

    stop_how how;
    how.only = {SYS_linkat};
    stopped_run const killed = run_stopped_at({TEXGEN_PATH, "--out", tex}, dir, logs + "/out",
                                              logs + "/err", count / 2, how);
    ASSERT_TRUE(killed.killed) << read_file(logs + "/err");
    EXPECT_TRUE(whole_pictures(tex));
    EXPECT_EQ(hidden_in(dir).size(), 1u);

    texgen_result const next = texgen_run({"--out", tex});
    EXPECT_EQ(next.status, 0) << next.err;
    int wrong = 0;
    for (int i = 0; i < count; ++i) {
        wrong += read_file(tex + "/f" + std::to_string(i)) != std::to_string(i);
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(read_file(tex + "/sub/mine.txt"), "mine\n");
    EXPECT_EQ(names_in(tex).size(), texgen_file_names().size() + count + 1);
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"tex"});
    EXPECT_TRUE(whole_pictures(tex));
    remove_tree(dir);
    remove_tree(logs);
}

}  // namespace
