// safe_replace_folder in a child process of the test (it catches signals
// and writes on stderr): a table of crafted folders, each with the status,
// the message and the tree it must leave, and nothing left beside.  The
// tools' own tests (texgen's, voska-web's) stop it at every step.
#include "process.h"
#include "safe_output.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Runs one folder replacement per table row and compares exit status, stderr text and resulting
// tree exactly. A row's setup builds the starting tree under a scratch folder in the parent, then
// a forked child enters that folder and runs the job with the row's output path, which is relative
// except for the root row. The two processes share only the file system and the exit status: the
// child's stderr goes to a file beside the scratch folder, which the parent reads after waiting.
// Folder contents are flattened into a map from relative path to bytes, so a missing, extra or
// stale entry makes the maps differ.
void write_text(std::string const& path, std::string const& text)
{
    FILE* f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr) << path;
    fputs(text.c_str(), f);
    fclose(f);
}

// Every entry below folder by its path ("sub/" for a folder), a file with
// its bytes, a link as "-> target".
std::map<std::string, std::string> tree(std::string const& folder, std::string const& prefix = "")
{
    std::map<std::string, std::string> t;
    DIR* d = opendir((folder + "/" + prefix).c_str());
    while (dirent* e = d != nullptr ? readdir(d) : nullptr) {
        std::string const n = e->d_name;
        if (n == "." || n == "..") {
            continue;
        }
        std::string const path = prefix + n;
        struct stat st;
        // lstat, not stat: a link must be recorded as a link, and a link to a folder must not be
        // walked into.
        lstat((folder + "/" + path).c_str(), &st);
        if (S_ISDIR(st.st_mode)) {
            t[path + "/"] = "";
            // The prefix grows with each level while folder stays the same, so keys stay relative
            // to the top: "out/" is stored, then the call with prefix "out/" adds "out/sub/", and
            // the next adds "out/sub/b.txt". An empty folder leaves just its own key.
            auto const inner = tree(folder, path + "/");
            t.insert(inner.begin(), inner.end());
        } else if (S_ISLNK(st.st_mode)) {
            char buf[256];
            // readlink writes no terminating zero, so the string is built from the returned
            // length; a failure gives -1 and leaves a bare "-> ".
            ssize_t const k = readlink((folder + "/" + path).c_str(), buf, sizeof buf);
            t[path] = "-> " + std::string(buf, k > 0 ? static_cast<size_t>(k) : 0);
        } else {
            t[path] = read_file(folder + "/" + path);
        }
    }
    if (d != nullptr) {
        closedir(d);
    }
    return t;
}

// The check handed to the job: returns 1 at the first name in the folder outside the new set,
// after printing it, else 0. Only the top level is read, so sub/b.txt is covered by allowing
// "sub".
int refuse_others(int fd, std::string const& shown)
{
    // closedir also closes the descriptor under the stream, so a duplicate is used and the
    // caller's fd stays open.
    DIR* d = fdopendir(dup(fd));
    int r = 0;
    while (dirent* e = d != nullptr ? readdir(d) : nullptr) {
        std::string const n = e->d_name;
        if (n != "." && n != ".." && n != "a.txt" && n != "sub") {
            fprintf(stderr, "t: %s holds %s\n", shown.c_str(), n.c_str());
            r = 1;
            break;
        }
    }
    if (d != nullptr) {
        closedir(d);
    }
    return r;
}

// Rows are filled by position, so the order of the fields matters, above all the two bools side by
// side. setup is a plain function pointer, so its lambdas can capture nothing. An '@' in err
// stands for the scratch folder's path.
struct replace_case {
    char const* name;
    void (*setup)(std::string const& dir);
    char const* out;
    bool keep_others;  // and the files all at the top: a.txt and b.txt
    bool check;
    int status;
    std::string err;
    std::map<std::string, std::string> after;  // the whole scratch folder
};

void PrintTo(replace_case const& c, std::ostream* os)
{
    *os << c.name;
}

std::map<std::string, std::string> const new_set = {
    {"out/", ""}, {"out/a.txt", "new a\n"}, {"out/sub/", ""}, {"out/sub/b.txt", "new b\n"}};

// The same paths as the new set with different bytes, so a file that was not replaced shows in the
// comparison.
void old_set(std::string const& dir)
{
    mkdir((dir + "/out").c_str(), 0755);
    mkdir((dir + "/out/sub").c_str(), 0755);
    write_text(dir + "/out/a.txt", "old a\n");
    write_text(dir + "/out/sub/b.txt", "old b\n");
}

std::vector<replace_case> cases()
{
    return {
        {"made_where_missing_with_its_parents", [](std::string const&) {}, "up/out", false, false,
         0, "",
         {{"up/", ""}, {"up/out/", ""}, {"up/out/a.txt", "new a\n"}, {"up/out/sub/", ""},
          {"up/out/sub/b.txt", "new b\n"}}},
        {"an_earlier_set_replaced", old_set, "out", false, true, 0, "", new_set},
        {"the_users_entries_carried_over",
         [](std::string const& dir) {
             mkdir((dir + "/out").c_str(), 0755);
             write_text(dir + "/out/a.txt", "old a\n");
             write_text(dir + "/out/mine.txt", "mine\n");
             mkdir((dir + "/out/folder").c_str(), 0700);
             // Shares its last name with the new b.txt but lies in a subfolder, so both must be
             // there afterwards, each with its own bytes.
             write_text(dir + "/out/folder/b.txt", "my b\n");
             symlink("mine.txt", (dir + "/out/link").c_str());
         },
         "out", true, false, 0, "",
         {{"out/", ""}, {"out/a.txt", "new a\n"}, {"out/b.txt", "new b\n"},
          {"out/mine.txt", "mine\n"}, {"out/folder/", ""}, {"out/folder/b.txt", "my b\n"},
          {"out/link", "-> mine.txt"}}},
        {"the_tools_check_refuses",
         [](std::string const& dir) {
             old_set(dir);
             write_text(dir + "/out/mine.txt", "mine\n");
         },
         "out", false, true, 1, "t: out holds mine.txt\n",
         {{"out/", ""}, {"out/a.txt", "old a\n"}, {"out/mine.txt", "mine\n"}, {"out/sub/", ""},
          {"out/sub/b.txt", "old b\n"}}},
        {"through_a_link_of_ours",
         [](std::string const& dir) {
             // The set is moved to "real" and "out" becomes a link to it: the link itself must
             // survive and the folder behind it get the new files.
             old_set(dir);
             rename((dir + "/out").c_str(), (dir + "/real").c_str());
             symlink("real", (dir + "/out").c_str());
         },
         "out", false, false, 0, "",
         {{"out", "-> real"}, {"real/", ""}, {"real/a.txt", "new a\n"}, {"real/sub/", ""},
          {"real/sub/b.txt", "new b\n"}}},
        {"a_link_to_nothing",
         [](std::string const& dir) { symlink("gone", (dir + "/out").c_str()); },
         "out", false, false, 1, "t: out: a symbolic link to nothing\n", {{"out", "-> gone"}}},
        {"a_file", [](std::string const& dir) { write_text(dir + "/out", "a file\n"); }, "out",
         false,
         false, 1, "t: out: Not a directory\n", {{"out", "a file\n"}}},
        {"a_folder_where_a_file_goes",
         [](std::string const& dir) {
             old_set(dir);
             // The old file has to go first, as mkdir fails on a name that exists. sub/b.txt must
             // still hold its old bytes afterwards: a refused job changes nothing.
             unlink((dir + "/out/a.txt").c_str());
             mkdir((dir + "/out/a.txt").c_str(), 0755);
         },
         "out", false, false, 1, "t: @/out/a.txt: is a directory, where a file belongs\n",
         {{"out/", ""}, {"out/a.txt/", ""}, {"out/sub/", ""}, {"out/sub/b.txt", "old b\n"}}},
        {"the_root_folder", [](std::string const&) {}, "/", false, false, 1,
         "t: /: t does not replace the root folder\n", {}},
    };
}

class SafeReplace : public ::testing::TestWithParam<replace_case> {};

TEST_P(SafeReplace, LeavesTheFolderWholeAndNothingBeside)
{
    replace_case const& c = GetParam();
    char const* tmp = getenv("TMPDIR");
    std::string templ = std::string(tmp != nullptr ? tmp : "/tmp") + "/safe-replace-XXXXXX";
    ASSERT_NE(mkdtemp(&templ[0]), nullptr);
    // One expected message holds an absolute path and is compared byte for byte, so links in the
    // temporary path are resolved first.
    char* real = realpath(templ.c_str(), nullptr);
    ASSERT_NE(real, nullptr);
    std::string const dir = real;
    free(real);
    // A level of its own, so that the err file beside it does not appear in the tree.
    std::string const scratch = dir + "/scratch";
    ASSERT_EQ(mkdir(scratch.c_str(), 0755), 0);
    c.setup(scratch);
    std::string const err_path = dir + "/err";

    pid_t const pid = fork();
    if (pid == 0) {
        int const e = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (e < 0 || dup2(e, 2) < 0 || chdir(scratch.c_str()) != 0) {
            // Differs from the 0 and 1 the table expects, so a failed preparation cannot pass for
            // a result.
            _exit(126);
        }
        // The job gets bare pointers into these strings, with sizes, so they must outlive the
        // call.
        static std::string const a = "new a\n", b = "new b\n";
        safe_folder_job job;
        job.program = "t";
        job.out = c.out;
        job.files = {{"a.txt", reinterpret_cast<unsigned char const*>(a.data()), a.size()},
                     {c.keep_others ? "b.txt" : "sub/b.txt",
                      reinterpret_cast<unsigned char const*>(b.data()), b.size()}};
        job.tail = ".t-";
        job.keep_others = c.keep_others;
        job.make_parents = true;
        // No row expects this text, so a job that prints it fails the stderr comparison.
        job.waiting = "t: waiting\n";
        job.check = c.check ? refuse_others : nullptr;
        // _exit skips the exit handlers and buffered output the child inherited from the test
        // process.
        _exit(safe_replace_folder(job));
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    std::string want_err = c.err;
    size_t const at = want_err.find('@');
    if (at != std::string::npos) {
        // Replaces just the one character: "@/out/a.txt" becomes the scratch path followed by
        // "/out/a.txt".
        want_err.replace(at, 1, scratch);
    }
    EXPECT_EQ(read_file(err_path), want_err);
    EXPECT_EQ(tree(scratch), c.after);  // hidden work folders would show here
    std::string const cmd = "rm -rf '" + dir + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
}

INSTANTIATE_TEST_SUITE_P(Folders, SafeReplace, ::testing::ValuesIn(cases()),
                         [](::testing::TestParamInfo<replace_case> const& i) {
                             // Becomes part of the test's name, so row names must be unique and
                             // use only letters, digits and underscores.
                             return std::string(i.param.name);
                         });

}  // namespace
