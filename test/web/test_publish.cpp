// voska-web as a user runs it: what it writes, what it refuses (each with
// its status and message, and nothing made or changed), an earlier publish
// replaced in one step, and the packing of the files (gzip, then base64)
// undone by the system's own tools.  Then its output's guarantees: killed
// outright at every step (ptrace picks the step), OUT is whole and the next
// publish removes what the killed one left beside it, and only that; a
// signal removes the temporary, and one ignored when it started stays
// ignored; two publishes to one OUT take turns.
#include "bmp_of.h"
#include "folder_attrs.h"
#include "other_user.h"
#include "pictures.h"
#include "process.h"
#include "show_folders.h"
#include "syscall_stop.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <fcntl.h>
#include <ftw.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <climits>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

struct result {
    int status = -1;
    std::string out, err;
};

std::string voska_web()
{
    return build_dir() + "/tools/web/voska-web";
}

std::string new_temp_dir(char const* what)
{
    std::string name = std::string("/tmp/voska-web-") + what + "-XXXXXX";
    return mkdtemp(&name[0]) != nullptr ? name : "";
}

// Another user and copy of voska-web to run as, with variables of its own.
struct run_as {
    std::string program = voska_web();
    uid_t uid = static_cast<uid_t>(-1);
    std::vector<std::string> env;  // "NAME=value" each
};

// Starts voska-web in folder with args, its output caught in logs/.
pid_t start_publish(std::string const& folder, std::vector<std::string> const& args,
                    std::string const& logs, run_as const& as = run_as())
{
    std::string const out = logs + "/stdout", err = logs + "/stderr";
    std::vector<std::string> argv = {"env", "-C", folder, as.program};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_t const pid = fork();
    if (pid == 0) {
        int const o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int const e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(o, 1);
        dup2(e, 2);
        // Set here rather than by env's arguments: env itself must start
        // with them (a preload the other user can read, say).
        for (std::string const& v : as.env) {
            size_t const eq = v.find('=');
            setenv(v.substr(0, eq).c_str(), v.substr(eq + 1).c_str(), 1);
        }
        if (as.uid != static_cast<uid_t>(-1) &&
            (setgroups(0, nullptr) != 0 || setgid(as.uid) != 0 || setuid(as.uid) != 0)) {
            _exit(126);
        }
        std::vector<char*> a = c_strings(argv);
        execvp(a[0], a.data());
        _exit(127);
    }
    return pid;
}

result finish_publish(pid_t pid, std::string const& logs)
{
    result r;
    child_end const end = wait_child(pid, 300);
    if (end.ended && !end.signalled) {
        r.status = end.status;
    }
    r.out = read_file(logs + "/stdout");
    r.err = read_file(logs + "/stderr");
    return r;
}

int remove_entry(char const* path, struct stat const*, int, FTW*)
{
    return remove(path) == 0 || errno == ENOENT ? 0 : -1;
}

void remove_tree(std::string const& path)
{
    nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

// Runs voska-web in folder with args to its end.
result publish(std::string const& folder, std::vector<std::string> const& args)
{
    std::string const logs = new_temp_dir("logs");
    result const r = finish_publish(start_publish(folder, args, logs), logs);
    remove_tree(logs);
    return r;
}

void write(std::string const& path, std::string const& text)
{
    std::ofstream(path, std::ios::binary) << text;
}



class Publish : public ::testing::Test {
protected:
    void SetUp() override
    {
        char name[] = "/tmp/voska-web-publish-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        work = name;
        // A show of its own: the build's pictures, one of them changed.
        ASSERT_EQ(mkdir((work + "/tex").c_str(), 0755), 0);
        for (my_picture const& p : my_pictures) {
            std::string const n = p.name;
            write(work + "/tex/" + n, read_file(build_dir() + "/tex/" + n));
        }
    }
    void TearDown() override
    {
        run_command({"rm", "-rf", work}, 60);
    }
    std::string work;
};

// What a script packs, unpacked by base64 and gzip.
std::string unpacked(std::string const& script_path)
{
    std::string const s = read_file(script_path);
    size_t const end = s.rfind('"');
    size_t const begin = s.rfind('"', end - 1);
    std::string const b64 = script_path + ".b64", raw = script_path + ".raw";
    write(b64, s.substr(begin + 1, end - begin - 1));
    run_command({"sh", "-c", "base64 -d < \"$1\" | gzip -dc > \"$2\"", "sh", b64, raw}, 60);
    std::string const bytes = read_file(raw);
    unlink(b64.c_str());
    unlink(raw.c_str());
    return bytes;
}

std::vector<std::string> const published = {"index.html", "tex", "voska-wasm.js", "voska.css",
                                             "voska.js"};

TEST_F(Publish, WritesThePageTheRuntimeAndEveryPicture)
{
    result const r = publish(work, {"site"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(names_in(work), (std::vector<std::string>{"site", "tex"}));
    EXPECT_EQ(names_in(work + "/site"), published);
    EXPECT_EQ(names_in(work + "/site/tex").size(), 12u);
    EXPECT_EQ(read_file(work + "/site/index.html"), read_file(build_dir() + "/web/index.html"));
    EXPECT_EQ(read_file(work + "/site/voska.css"), read_file(build_dir() + "/web/voska.css"));
    EXPECT_EQ(read_file(work + "/site/voska.js"), read_file(build_dir() + "/web/voska.js"));
    EXPECT_EQ(unpacked(work + "/site/voska-wasm.js"), read_file(build_dir() + "/web/voska.wasm"));
    for (my_picture const& p : my_pictures) {
        std::string const n = p.name;
        std::string const script = read_file(work + "/site/tex/" + n + ".js");
        EXPECT_EQ(script.rfind("voska_picture(\"tex/" + n + "\", \"", 0), 0u) << n;
        EXPECT_EQ(unpacked(work + "/site/tex/" + n + ".js"), read_file(work + "/tex/" + n)) << n;
    }
    // For a web server: readable by all (the umask allowing).
    mode_t const mask = umask(0);
    umask(mask);
    struct stat st;
    ASSERT_EQ(stat((work + "/site").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0777 & ~mask);
}

TEST_F(Publish, TexOptionAndTrailingSlash)
{
    ASSERT_EQ(rename((work + "/tex").c_str(), (work + "/mine").c_str()), 0);
    result const r = publish(work, {"--tex", "mine", "site/"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(unpacked(work + "/site/tex/photo.bmp.js"), read_file(work + "/mine/photo.bmp"));
    result const r2 = publish(work, {"--tex=mine", "site2"});
    ASSERT_EQ(r2.status, 0) << r2.err;
    EXPECT_EQ(names_in(work), (std::vector<std::string>{"mine", "site", "site2"}));
}

struct refusal {
    std::vector<std::string> args;
    int status;
    std::string first_line;
};

TEST_F(Publish, RefusesWithAMessageAndMakesNothing)
{
    unlink((work + "/tex/3.bmp").c_str());
    ASSERT_EQ(mkdir((work + "/dir.bmp").c_str(), 0755), 0);
    std::vector<refusal> const cases = {
        {{}, 2, "voska-web: no OUT folder given"},
        {{"--bogus", "site"}, 2, "voska-web: unrecognized option '--bogus'"},
        {{"a", "b"}, 2, "voska-web: one OUT only; also given: b"},
        {{"--tex"}, 2, "voska-web: option '--tex' requires an argument"},
        {{"--tex", "nowhere", "site"}, 1, "voska-web: nowhere: not a folder"},
        {{"site"}, 1,
         "voska-web: tex/ here is no show (it has no 3.bmp), and no pictures are installed: "
         "run it where a show's tex/ is, or make one with texgen"},
        {{"--tex", "tex", "site"}, 1, "voska-web: tex is no show (it has no 3.bmp)"},
        {{"--maker", "--tex", "tex", "site"}, 2,
         "voska-web: --maker makes its own pictures; no --tex with it"},
    };
    for (refusal const& c : cases) {
        result const r = publish(work, c.args);
        EXPECT_EQ(r.status, c.status) << c.first_line;
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.first_line);
        if (c.status == 2) {
            EXPECT_EQ(r.err, c.first_line + "\nTry 'voska-web --help' for more information.\n");
        }
        EXPECT_EQ(names_in(work), (std::vector<std::string>{"dir.bmp", "tex"})) << c.first_line;
    }
    // A picture that is a folder, not a file.
    ASSERT_EQ(rmdir((work + "/dir.bmp").c_str()), 0);
    ASSERT_EQ(mkdir((work + "/tex/3.bmp").c_str(), 0755), 0);
    result const r = publish(work, {"site"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "voska-web: tex/ here is no show (its 3.bmp is not a plain file), and no "
                     "pictures are installed: run it where a show's tex/ is, or make one with "
                     "texgen\n");
    EXPECT_EQ(names_in(work), std::vector<std::string>{"tex"});
}

// Whether tex/ here is a show, by the rule voska and voska-render follow
// too: the build's voska-web has no installed pictures to fall back on, so
// a folder that is none gets the one line and status 1, and nothing is
// written.
class PublishShowFolder : public ::testing::TestWithParam<show_folder_case> {};

TEST_P(PublishShowFolder, OneLineAndStatus1UnlessTexHereIsAShow)
{
    show_folder_case const& c = GetParam();
    std::string const work = new_temp_dir("folder");
    ASSERT_FALSE(work.empty());
    ASSERT_TRUE(make_show_folder(work, c, build_dir() + "/tex"));
    std::vector<std::string> const before = names_in(work);
    result const r = publish(work, {"site"});
    if (std::string(c.why).empty()) {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(names_in(work + "/site"), published);
    } else {
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, std::string("voska-web: ") + c.why +
                             ", and no pictures are installed: run it where a show's tex/ is, "
                             "or make one with texgen\n");
        EXPECT_EQ(names_in(work), before);
    }
    remove_tree(work);
}

INSTANTIATE_TEST_SUITE_P(Folders, PublishShowFolder, ::testing::ValuesIn(show_folder_cases()),
                         [](::testing::TestParamInfo<show_folder_case> const& i) {
                             return std::string(i.param.name);
                         });

// Pictures that voska-web must not publish, each in a show of the build's
// pictures given with --tex: one line naming the picture and why, status
// 1, nothing written; and links it follows.
struct crafted {
    char const* name;
    std::function<bool(std::string const& work)> make;  // the show is work/show
    std::string err;  // the whole of stderr, with @ for work's real path
    bool err_is_prefix = false;  // what follows depends on the user
    bool needs_root = false;     // to own a file as another user
    char const* published = nullptr;  // accepted: this picture, as the file at work/ + this
};

void PrintTo(crafted const& c, std::ostream* os)
{
    *os << c.name;
}

// b with the 32-bit field at `at` set to v.
std::string patched(std::string b, size_t at, unsigned v)
{
    char const le[4] = {static_cast<char>(v & 0xff), static_cast<char>(v >> 8 & 0xff),
                        static_cast<char>(v >> 16 & 0xff), static_cast<char>(v >> 24 & 0xff)};
    return b.replace(at, 4, le, 4);
}

bool put(std::string const& path, std::string const& bytes)
{
    write(path, bytes);
    return read_file(path) == bytes;
}

uid_t nobody_uid()
{
    passwd const* nobody = getpwnam("nobody");
    return nobody != nullptr ? nobody->pw_uid : static_cast<uid_t>(-1);
}

std::vector<crafted> crafted_cases()
{
    std::string const not_yours = "a link out of the show's folder";
    return {
        {"not_bmp",
         [](std::string const& w) {
             return put(w + "/show/3.bmp", "\x89PNG\r\n\x1a\n" + std::string(64, '\0'));
         },
         "voska-web: show/3.bmp:this file is not BMP.\n"},
        {"truncated",
         [](std::string const& w) {
             return put(w + "/show/3.bmp", bmp_of(1, 1, 24).substr(0, 56));
         },
         "voska-web: show/3.bmp:size illegal rd(2) != size(4)\n"},
        {"header_claims_more_than_the_file_holds",
         [](std::string const& w) {
             std::string const claims = patched(patched(bmp_of(1, 1, 24), 18, 16384), 22, 16384);
             return put(w + "/show/3.bmp", claims);
         },
         "voska-web: show/3.bmp:size illegal rd(4) != size(805306368)\n"},
        {"wider_than_a_browser_draws",
         [](std::string const& w) { return put(w + "/show/3.bmp", bmp_of(4097, 1, 8)); },
         "voska-web: show/3.bmp: 4097 x 1 pixels, more than the 4096 x 4096 a browser is sure "
         "to draw\n"},
        {"file_larger_than_a_picture_may_be",
         [](std::string const& w) {
             std::string const path = w + "/show/3.bmp";
             return put(path, bmp_of(1, 1, 24)) && truncate(path.c_str(), (64 << 20) + 1) == 0;
         },
         "voska-web: show/3.bmp: larger than the 64 MiB a picture may be\n"},
        {"string_bitmap_in_colour",
         [](std::string const& w) { return put(w + "/show/string.bmp", bmp_of(1, 1, 24)); },
         "voska-web: show/string.bmp: 1 x 1 at 24 bits a pixel; the show takes string.bmp 8-bit "
         "and square\n"},
        {"string_bitmap_not_square",
         [](std::string const& w) { return put(w + "/show/string2.bmp", bmp_of(2, 1, 8)); },
         "voska-web: show/string2.bmp: 2 x 1 at 8 bits a pixel; the show takes string2.bmp 8-bit "
         "and square\n"},
        {"fifo",
         [](std::string const& w) {
             std::string const path = w + "/show/3.bmp";
             return unlink(path.c_str()) == 0 && mkfifo(path.c_str(), 0644) == 0;
         },
         "voska-web: show is no show (its 3.bmp is not a plain file)\n"},
        {"folder",
         [](std::string const& w) {
             std::string const path = w + "/show/3.bmp";
             return unlink(path.c_str()) == 0 && mkdir(path.c_str(), 0755) == 0;
         },
         "voska-web: show is no show (its 3.bmp is not a plain file)\n"},
        {"link_out_to_a_file_of_ones_own_that_is_no_bmp",
         [](std::string const& w) {
             std::string const link = w + "/show/string2.bmp";
             return put(w + "/outside/notes.txt", "my notes, which are no picture\n") &&
                    unlink(link.c_str()) == 0 &&
                    symlink((w + "/outside/notes.txt").c_str(), link.c_str()) == 0;
         },
         "voska-web: show/string2.bmp:this file is not BMP.\n"},
        {"link_out_to_etc_shadow",
         [](std::string const& w) {
             std::string const link = w + "/show/string2.bmp";
             return unlink(link.c_str()) == 0 && symlink("/etc/shadow", link.c_str()) == 0;
         },
         "voska-web: show/string2.bmp:", true},
        {"link_out_that_is_not_yours",
         [](std::string const& w) {
             std::string const link = w + "/show/string2.bmp";
             return put(w + "/outside/s.bmp", bmp_of(4, 4, 8)) && unlink(link.c_str()) == 0 &&
                    symlink((w + "/outside/s.bmp").c_str(), link.c_str()) == 0 &&
                    lchown(link.c_str(), nobody_uid(), static_cast<gid_t>(-1)) == 0;
         },
         "voska-web: show/string2.bmp: " + not_yours +
             " (to @/outside/s.bmp) that is not yours; not published\n",
         false, true},
        {"link_out_to_a_file_that_is_not_yours",
         [](std::string const& w) {
             std::string const link = w + "/show/string2.bmp";
             return put(w + "/outside/s.bmp", bmp_of(4, 4, 8)) &&
                    chown((w + "/outside/s.bmp").c_str(), nobody_uid(), static_cast<gid_t>(-1)) ==
                        0 &&
                    unlink(link.c_str()) == 0 &&
                    symlink((w + "/outside/s.bmp").c_str(), link.c_str()) == 0;
         },
         "voska-web: show/string2.bmp: " + not_yours +
             " to @/outside/s.bmp, a file that is not yours; not published\n",
         false, true},
        {"link_out_to_a_bmp_of_ones_own",
         [](std::string const& w) {
             std::string const link = w + "/show/string2.bmp";
             return put(w + "/outside/s.bmp", bmp_of(4, 4, 8)) && unlink(link.c_str()) == 0 &&
                    symlink((w + "/outside/s.bmp").c_str(), link.c_str()) == 0;
         },
         "", false, false, "outside/s.bmp"},
        {"link_inside_the_show",
         [](std::string const& w) {
             std::string const link = w + "/show/4.bmp";
             return unlink(link.c_str()) == 0 && symlink("5.bmp", link.c_str()) == 0;
         },
         "", false, false, "show/5.bmp"},
    };
}

class PublishCrafted : public ::testing::TestWithParam<crafted> {};

TEST_P(PublishCrafted, RefusedWithOneLineAndNothingWrittenOrFollowed)
{
    crafted const& c = GetParam();
    if (c.needs_root && (geteuid() != 0 || nobody_uid() == static_cast<uid_t>(-1))) {
        GTEST_SKIP() << "needs root and the user nobody, to own a file as another user";
    }
    std::string const work = new_temp_dir("crafted");
    ASSERT_FALSE(work.empty());
    char real[PATH_MAX];
    ASSERT_NE(realpath(work.c_str(), real), nullptr);
    ASSERT_EQ(mkdir((work + "/show").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((work + "/outside").c_str(), 0755), 0);
    for (my_picture const& p : my_pictures) {
        write(work + "/show/" + p.name, read_file(build_dir() + "/tex/" + p.name));
    }
    ASSERT_TRUE(c.make(work));
    std::vector<std::string> const before = names_in(work);

    result const r = publish(work, {"--tex", "show", "site"});
    std::string want = c.err;
    for (size_t at; (at = want.find('@')) != std::string::npos;) {
        want.replace(at, 1, real);
    }
    if (c.published != nullptr) {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        std::string const script = work + "/site/tex/" +
                                   (std::string(c.name) == "link_inside_the_show" ? "4.bmp"
                                                                                  : "string2.bmp") +
                                   ".js";
        EXPECT_EQ(unpacked(script), read_file(work + "/" + c.published));
    } else {
        EXPECT_EQ(r.status, 1);
        if (c.err_is_prefix) {
            EXPECT_EQ(r.err.rfind(want, 0), 0u) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        } else {
            EXPECT_EQ(r.err, want);
        }
        EXPECT_EQ(names_in(work), before);
    }
    remove_tree(work);
}

INSTANTIATE_TEST_SUITE_P(Pictures, PublishCrafted, ::testing::ValuesIn(crafted_cases()),
                         [](::testing::TestParamInfo<crafted> const& i) {
                             return std::string(i.param.name);
                         });

// Out of memory, here for a picture of 48 MiB in an address space of 32
// MiB, is one line and status 1, and nothing is written.
TEST(PublishMemory, OutOfMemoryIsOneLineAndNothingWritten)
{
#ifdef VOSKA_TEST_SANITIZED
    GTEST_SKIP() << "the sanitizers' shadow memory takes more address space than the limit";
#endif
    std::string const work = new_temp_dir("memory");
    ASSERT_FALSE(work.empty());
    ASSERT_EQ(mkdir((work + "/show").c_str(), 0755), 0);
    for (my_picture const& p : my_pictures) {
        write(work + "/show/" + p.name, read_file(build_dir() + "/tex/" + p.name));
    }
    write(work + "/show/photo.bmp", bmp_of(4096, 4096, 24));
    std::vector<std::string> const before = names_in(work);
    run_as as;
    as.program = "prlimit";
    std::string const logs = new_temp_dir("logs");
    result const r = finish_publish(
        start_publish(work,
                      {"--as=" + std::to_string(32 << 20), voska_web(), "--tex", "show", "site"},
                      logs, as),
        logs);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "voska-web: out of memory\n");
    EXPECT_EQ(names_in(work), before);
    // The same show with room enough is published: the limit is what failed.
    result const roomy = publish(work, {"--tex", "show", "site"});
    EXPECT_EQ(roomy.status, 0) << roomy.err;
    remove_tree(logs);
    remove_tree(work);
}

// A base64 string of a script, unpacked by base64 and gzip.
std::string unpacked_text(std::string const& work, std::string const& b64)
{
    std::string const in = work + "/unpack.b64", raw = work + "/unpack.raw";
    write(in, b64);
    run_command({"sh", "-c", "base64 -d < \"$1\" | gzip -dc > \"$2\"", "sh", in, raw}, 60);
    std::string const bytes = read_file(raw);
    unlink(in.c_str());
    unlink(raw.c_str());
    return bytes;
}

// The quoted strings of a script's line, in order.
std::vector<std::string> quoted_strings(std::string const& line)
{
    std::vector<std::string> out;
    for (size_t at = line.find('"'); at != std::string::npos;) {
        size_t const end = line.find('"', at + 1);
        out.push_back(line.substr(at + 1, end - at - 1));
        at = line.find('"', end + 1);
    }
    return out;
}

TEST_F(Publish, MakerWritesItsPageThePlayerTexgenAndItsFonts)
{
    std::string const web = build_dir() + "/web";
    if (read_file(web + "/texgen.wasm").empty()) {
        GTEST_SKIP() << "this build has no texgen for the browser";
    }
    for (int round = 0; round < 2; ++round) {  // the second replaces the first
        result const r = publish(work, {"--maker", "maker"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
    }
    std::string const m = work + "/maker";
    EXPECT_EQ(names_in(m), (std::vector<std::string>{
                               "fonts-LICENSES.txt", "index.html", "maker.css", "maker.js",
                               "mediabunny-LICENSE.txt",
                               "mediabunny.js", "one_file.js", "player-files.js", "player.html",
                               "player.js", "texgen-wasm.js", "texgen.js", "voska-wasm.js",
                               "voska.css", "voska.js"}));
    for (char const* f : {"index.html", "maker.js", "maker.css", "player.js", "one_file.js",
                          "mediabunny.js"}) {
        EXPECT_EQ(read_file(m + "/" + f), read_file(web + "/maker/" + f)) << f;
    }
    EXPECT_EQ(read_file(m + "/voska.js"), read_file(web + "/voska.js"));
    EXPECT_EQ(read_file(m + "/voska.css"), read_file(web + "/voska.css"));
    EXPECT_EQ(read_file(m + "/texgen.js"), read_file(web + "/texgen.js"));
    // Each shipped font's licence beside it.
    std::string const licences = read_file(m + "/fonts-LICENSES.txt");
    EXPECT_EQ(licences, read_file(web + "/fonts/LICENSES.txt"));
    for (char const* font : {"DejaVuSans-Bold.ttf", "NotoSansHebrew-Bold.ttf"}) {
        EXPECT_NE(licences.find(font), std::string::npos) << font;
    }
    EXPECT_NE(licences.find("SIL Open Font License"), std::string::npos);
    EXPECT_EQ(unpacked(m + "/voska-wasm.js"), read_file(web + "/voska.wasm"));
    // The player's own page, with the module and the maker's script after its own.
    std::string page = read_file(web + "/index.html");
    std::string const line = "<script src=\"voska.js\"></script>\n";
    ASSERT_NE(page.find(line), std::string::npos);
    page.insert(page.find(line) + line.size(),
                "<script src=\"voska-wasm.js\"></script>\n<script src=\"player.js\"></script>\n");
    EXPECT_EQ(read_file(m + "/player.html"), page);
    // texgen's module, then each font of fonts/order, in that order.
    std::string const texgen = read_file(m + "/texgen-wasm.js");
    std::vector<std::string> lines;
    for (size_t at = 0; at < texgen.size();) {
        size_t const end = texgen.find('\n', at);
        lines.push_back(texgen.substr(at, end - at));
        at = end == std::string::npos ? texgen.size() : end + 1;
    }
    std::string const order = read_file(web + "/fonts/order");
    std::vector<std::string> fonts;
    for (size_t at = 0; at < order.size();) {
        size_t const end = order.find('\n', at);
        fonts.push_back(order.substr(at, end - at));
        at = end == std::string::npos ? order.size() : end + 1;
    }
    ASSERT_GE(fonts.size(), 2u);
    ASSERT_EQ(lines.size(), fonts.size() + 1);
    ASSERT_EQ(lines[0].rfind("voska_maker_texgen(\"", 0), 0u);
    EXPECT_EQ(unpacked_text(work, quoted_strings(lines[0]).at(0)), read_file(web + "/texgen.wasm"));
    for (size_t i = 0; i < fonts.size(); ++i) {
        std::vector<std::string> const q = quoted_strings(lines[i + 1]);
        ASSERT_EQ(lines[i + 1].rfind("voska_maker_font(\"", 0), 0u) << fonts[i];
        ASSERT_EQ(q.size(), 2u);
        EXPECT_EQ(q[0], fonts[i]);
        EXPECT_EQ(unpacked_text(work, q[1]), read_file(web + "/fonts/" + fonts[i])) << fonts[i];
    }
    EXPECT_EQ(read_file(m + "/player-files.js").rfind("voska_maker_player({\"index.html\": \"", 0), 0u);
}

TEST_F(Publish, HelpOnStandardOutput)
{
    result const r = publish(work, {"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("Usage: voska-web [--tex DIR] OUT\n", 0), 0u);
    EXPECT_EQ(r.err, "");
}

TEST_F(Publish, ReplacesAnEarlierPublishOrAnEmptyFolderOnly)
{
    ASSERT_EQ(publish(work, {"site"}).status, 0);
    // A new photo, published over the old folder: swapped in whole.
    std::string photo = read_file(work + "/tex/photo.bmp");
    photo[200] = static_cast<char>(photo[200] ^ 0x55);
    write(work + "/tex/photo.bmp", photo);
    result const again = publish(work, {"site"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(unpacked(work + "/site/tex/photo.bmp.js"), photo);
    EXPECT_EQ(names_in(work), (std::vector<std::string>{"site", "tex"}));
    EXPECT_EQ(names_in(work + "/site"), published);

    ASSERT_EQ(mkdir((work + "/empty").c_str(), 0755), 0);
    EXPECT_EQ(publish(work, {"empty"}).status, 0);
    EXPECT_EQ(names_in(work + "/empty"), published);

    // Anything else in the way is left as it is.
    write(work + "/site/notes.txt", "mine");
    write(work + "/file", "a file");
    ASSERT_EQ(mkdir((work + "/other").c_str(), 0755), 0);
    write(work + "/other/tex", "not a folder");
    struct {
        char const* out;
        char const* message;
    } const blocked[] = {
        {"site", "voska-web: site holds site/notes.txt, which a publish does not write; not "
                 "replaced (name a new folder, or an earlier publish)\n"},
        {"file", "voska-web: file: Not a directory\n"},
        {"/", "voska-web: /: voska-web does not replace the root folder\n"},
        {"other", "voska-web: other holds other/tex, which a publish does not write; not "
                  "replaced (name a new folder, or an earlier publish)\n"},
    };
    for (auto const& b : blocked) {
        result const r = publish(work, {b.out});
        EXPECT_EQ(r.status, 1) << b.out;
        EXPECT_EQ(r.err, b.message);
    }
    EXPECT_EQ(read_file(work + "/site/notes.txt"), "mine");
    EXPECT_EQ(read_file(work + "/file"), "a file");
    EXPECT_EQ(names_in(work), (std::vector<std::string>{"empty", "file", "other", "site", "tex"}));
}

// A republished OUT keeps what the old one had: mode 0770 (a folder shared
// with a web server's group, say), a user extended attribute and its ACLs.
TEST_F(Publish, AReplacedOutKeepsItsModeAttributesAndAcls)
{
    std::string const site = work + "/site";
    ASSERT_EQ(publish(work, {"site"}).status, 0);
    std::string const lacks = give_folder_attrs(site);
    if (!lacks.empty()) {
        GTEST_SKIP() << lacks;
    }
    std::string const before = acl_text(site);
    ASSERT_NE(before.find("default:user:12345:rwx"), std::string::npos) << before;
    struct stat st;
    ASSERT_EQ(stat(site.c_str(), &st), 0);
    ino_t const old_folder = st.st_ino;

    result const r = publish(work, {"site"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(stat(site.c_str(), &st), 0);
    EXPECT_NE(st.st_ino, old_folder);  // a new folder, swapped in
    EXPECT_EQ(st.st_mode & 07777, 0770u);
    EXPECT_EQ(attr_text(site), "kept");
    EXPECT_EQ(acl_text(site), before);
    EXPECT_EQ(names_in(site), published);
}

// A link that another user planted in a sticky, world-writable folder is
// not followed: root's voska-web would otherwise replace what a private
// folder of root's holds.  Once the link is root's own, it is.
TEST_F(Publish, APlantedLinkIsNotFollowed)
{
    passwd const* nobody = getpwnam("nobody");
    if (geteuid() != 0 || nobody == nullptr) {
        GTEST_SKIP() << "needs root, to give a link to the user nobody";
    }
    ASSERT_EQ(publish(work, {"private"}).status, 0);
    ASSERT_EQ(chmod((work + "/private").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((work + "/s").c_str(), 0777), 0);
    ASSERT_EQ(chmod((work + "/s").c_str(), 01777), 0);
    std::string const link = work + "/s/site";
    ASSERT_EQ(symlink("../private", link.c_str()), 0);
    ASSERT_EQ(lchown(link.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    struct stat st;
    ASSERT_EQ(stat((work + "/private").c_str(), &st), 0);
    ino_t const before = st.st_ino;
    result const r = publish(work, {"s/site"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "voska-web: s/site: a link owned by another user, in a folder anyone may "
                     "write to: not followed\n");
    ASSERT_EQ(stat((work + "/private").c_str(), &st), 0);
    EXPECT_EQ(st.st_ino, before);
    EXPECT_EQ(names_in(work + "/s"), std::vector<std::string>{"site"});

    ASSERT_EQ(lchown(link.c_str(), 0, 0), 0);
    result const again = publish(work, {"s/site"});
    EXPECT_EQ(again.status, 0) << again.err;
    ASSERT_EQ(stat((work + "/private").c_str(), &st), 0);
    EXPECT_NE(st.st_ino, before);
    EXPECT_EQ(names_in(work), (std::vector<std::string>{"private", "s", "tex"}));
}

// An OUT that is a mount point cannot be swapped with a folder beside it:
// the page is written inside it, empty or holding an earlier publish, and
// nothing is left inside or beside.  A tmpfs, mounted as root.
TEST_F(Publish, AMountPointGetsThePageInsideIt)
{
    std::string const site = work + "/site";
    ASSERT_EQ(mkdir(site.c_str(), 0755), 0);
    if (mount("tmpfs", site.c_str(), "tmpfs", 0, "size=16m") != 0) {
        GTEST_SKIP() << "mounting a tmpfs needs root (" << strerror(errno) << ")";
    }
    // Whatever the test comes to, nothing stays mounted.
    struct unmount_at_end {
        std::string path;
        ~unmount_at_end() { umount2(path.c_str(), MNT_DETACH); }
    } const unmount{site};
    struct stat up, st;
    ASSERT_EQ(stat(work.c_str(), &up), 0);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "empty" : "over an earlier publish");
        result const r = publish(work, {"site"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(names_in(site), published);
        EXPECT_EQ(names_in(site + "/tex").size(), 12u);
        EXPECT_EQ(read_file(site + "/voska.js"), read_file(build_dir() + "/web/voska.js"));
        EXPECT_EQ(names_in(work), (std::vector<std::string>{"site", "tex"}));
        ASSERT_EQ(stat(site.c_str(), &st), 0);
        EXPECT_NE(st.st_dev, up.st_dev);  // still the mount
    }
    // What is not a publish's is left as it is there too.
    write(site + "/notes.txt", "mine");
    result const r = publish(work, {"site"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "voska-web: site holds site/notes.txt, which a publish does not write; not "
                     "replaced (name a new folder, or an earlier publish)\n");
    EXPECT_EQ(read_file(site + "/notes.txt"), "mine");
}

// Every file and folder below folder, by its path inside it ("tex/"
// for a folder), with a file's bytes.
std::map<std::string, std::string> tree(std::string const& folder,
                                        std::string const& prefix = "")
{
    std::map<std::string, std::string> t;
    for (std::string const& n : names_in(folder + "/" + prefix)) {
        std::string const path = prefix + n;
        struct stat st;
        if (lstat((folder + "/" + path).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            t[path + "/"] = "";
            std::map<std::string, std::string> const inner = tree(folder, path + "/");
            t.insert(inner.begin(), inner.end());
        } else {
            t[path] = read_file(folder + "/" + path);
        }
    }
    return t;
}

// Makes in folder the files and folders of a tree as tree() gives it.
void put_tree(std::string const& folder, std::map<std::string, std::string> const& t)
{
    mkdir(folder.c_str(), 0755);
    for (auto const& e : t) {  // a folder's name sorts before what is in it
        if (!e.first.empty() && e.first.back() == '/') {
            mkdir((folder + "/" + e.first).c_str(), 0755);
        } else {
            write(folder + "/" + e.first, e.second);
        }
    }
}

bool exists(std::string const& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Small stand-ins for a show's pictures, each saying which show and which
// picture it is: a publish takes the same steps, only quickly.
void small_show(std::string const& folder, std::string const& tag)
{
    mkdir(folder.c_str(), 0755);
    for (my_picture const& p : my_pictures) {
        write(folder + "/" + p.name,
              bmp_of(1, 1, p.texmode == GL_ALPHA ? 8 : 24, tag + " " + p.name + "\n"));
    }
}

// Small shows to publish ("old", "new", ...) in work, and what a publish of
// each is, made into work/refs/.
class SmallShows : public ::testing::Test {
protected:
    void SetUp() override
    {
        work = new_temp_dir("small");
        logs = new_temp_dir("logs");
        ASSERT_FALSE(work.empty() || logs.empty());
        ASSERT_EQ(mkdir((work + "/refs").c_str(), 0755), 0);
    }
    void TearDown() override
    {
        remove_tree(work);
        remove_tree(logs);
    }
    // A show named tag, and the tree that publishing it makes.
    std::map<std::string, std::string> show(std::string const& tag)
    {
        small_show(work + "/" + tag, tag);
        result const r = publish(work, {"--tex", tag, "refs/" + tag});
        EXPECT_EQ(r.status, 0) << r.err;
        return tree(work + "/refs/" + tag);
    }
    std::string work, logs;
};

struct stop_case {
    char const* name;
    bool earlier;  // OUT holds an earlier publish; else there is none
    bool mounted;  // OUT is a tmpfs of its own (root only): written inside
};

void PrintTo(stop_case const& c, std::ostream* os)
{
    *os << c.name;
}

class PublishStops : public SmallShows, public ::testing::WithParamInterface<stop_case> {
protected:
    void TearDown() override
    {
        if (mounted) {
            umount2((work + "/site").c_str(), MNT_DETACH);
        }
        SmallShows::TearDown();
    }
    bool mounted = false;
};

// A tree without the work folders a publish makes inside OUT, and whether
// one of those was marked done (all of the new page on disk, being put in
// place).
std::map<std::string, std::string> without_work(std::map<std::string, std::string> const& t,
                                                bool* done)
{
    std::map<std::string, std::string> rest;
    *done = false;
    for (auto const& e : t) {
        if (e.first.rfind(".voska-web-", 0) != 0) {
            rest.insert(e);
        } else if (e.first.size() > 5 && e.first.compare(e.first.size() - 5, 5, "/done") == 0) {
            *done = true;
        }
    }
    return rest;
}

TEST_P(PublishStops, AtEveryStepOutIsWholeAndTheNextPublishTidiesUp)
{
    bool const earlier = GetParam().earlier;
    if (GetParam().mounted && geteuid() != 0) {
        GTEST_SKIP() << "mounting a tmpfs on OUT needs root";
    }
    auto const old_tree = show("old"), new_tree = show("new"), again_tree = show("again");
    std::string const site = work + "/site";
    auto const start = [&] {
        if (mounted) {
            ASSERT_EQ(umount2(site.c_str(), MNT_DETACH), 0);
            mounted = false;
        }
        remove_tree(site);
        if (GetParam().mounted) {
            ASSERT_EQ(mkdir(site.c_str(), 0755), 0);
            ASSERT_EQ(mount("tmpfs", site.c_str(), "tmpfs", 0, "size=16m"), 0) << strerror(errno);
            mounted = true;
        }
        if (earlier) {
            put_tree(site, old_tree);
        }
    };
    std::vector<std::string> const argv = {voska_web(), "--tex", "new", "site"};
    std::vector<std::string> const beside = {"again", "new", "old", "refs", "site"};

    start();
    stopped_run const all = run_stopped_at(argv, work, logs + "/out", logs + "/err", 0);
    ASSERT_TRUE(all.ended);
    ASSERT_EQ(all.status, 0) << read_file(logs + "/err");
    ASSERT_TRUE(tree(site) == new_tree);
    // The folder's turn, the temporary made and held, the fifteen files
    // made, written and synced, the rename; and the old folder removed.
    ASSERT_GT(all.calls, earlier ? 60 : 45);

    for (long k = 1; k <= all.calls; ++k) {
        SCOPED_TRACE("killed at step " + std::to_string(k) + " of " + std::to_string(all.calls));
        start();
        stopped_run const killed = run_stopped_at(argv, work, logs + "/out", logs + "/err", k);
        ASSERT_TRUE(killed.killed) << read_file(logs + "/err");
        // OUT never holds half a show: the old one (or none), or the new;
        // inside a mount point, a mix only while a work folder marked done
        // holds the rest.
        bool done = false;
        auto const now = GetParam().mounted ? without_work(tree(site), &done) : tree(site);
        bool const before = earlier ? now == old_tree
                                    : GetParam().mounted ? now.empty() : !exists(site);
        EXPECT_TRUE(now == new_tree || before || done) << now.size() << " entries";

        result const next = publish(work, {"--tex", "again", "site"});
        EXPECT_EQ(next.status, 0) << next.err;
        if (done) {
            EXPECT_EQ(next.err.rfind("voska-web: warning: site: a publish that was stopped while "
                                     "putting its files in place had put in ",
                                     0),
                      next.err.empty() ? std::string::npos : 0u)
                << next.err;
        } else {
            EXPECT_EQ(next.err, "");
        }
        EXPECT_TRUE(tree(site) == again_tree);
        EXPECT_EQ(names_in(work), beside);
        if (HasFailure()) {
            break;  // one step's story is enough
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Before, PublishStops,
    ::testing::Values(stop_case{"first_publish", false, false},
                      stop_case{"over_an_earlier_publish", true, false},
                      stop_case{"into_an_empty_mount_point", false, true},
                      stop_case{"over_an_earlier_publish_in_a_mount_point", true, true}),
    [](::testing::TestParamInfo<stop_case> const& i) { return std::string(i.param.name); });

// A folder with what a publish writes, as a look-alike of one that a
// publish killed outright leaves beside OUT, but made by no publish.
void look_alike(std::string const& folder)
{
    mkdir(folder.c_str(), 0755);
    mkdir((folder + "/tex").c_str(), 0755);
    write(folder + "/index.html", "<html>");
    write(folder + "/voska.js", "js");
    for (my_picture const& p : my_pictures) {
        write(folder + "/tex/" + p.name + ".js", p.name);
    }
}

// The names in folder that were not in before.
std::vector<std::string> new_names(std::string const& folder,
                                   std::vector<std::string> const& before)
{
    std::vector<std::string> added;
    for (std::string const& n : names_in(folder)) {
        if (std::find(before.begin(), before.end(), n) == before.end()) {
            added.push_back(n);
        }
    }
    return added;
}

// A publish of show to out killed outright as it renames its folder into
// place: what it leaves beside out, by name.
std::string killed_publish(std::string const& work, std::string const& logs,
                           std::string const& show, std::string const& out)
{
    std::vector<std::string> const before = names_in(work);
    stop_how how;
    how.only = {SYS_renameat2};
    stopped_run const r = run_stopped_at({voska_web(), "--tex", show, out}, work, logs + "/out",
                                         logs + "/err", 1, how);
    EXPECT_TRUE(r.killed) << read_file(logs + "/err");
    std::vector<std::string> const left = new_names(work, before);
    EXPECT_EQ(left.size(), 1u);
    return left.empty() ? "" : left[0];
}

TEST_F(SmallShows, TheNextPublishRemovesWhatKilledOnesOfThatOutLeftAndOnlyThat)
{
    auto const new_tree = show("new");
    killed_publish(work, logs, "new", "site");
    killed_publish(work, logs, "new", "site");
    // One that also holds something of the user's: only a publish's files go.
    std::string const mine = killed_publish(work, logs, "new", "site");
    std::string const mine_new = work + "/" + mine + "/folder";
    ASSERT_TRUE(exists(mine_new + "/index.html"));
    write(mine_new + "/notes.txt", "mine");
    write(mine_new + "/tex/my.bmp", "mine too");
    // What the next publish leaves alone: a living run's (it holds the
    // lock), another OUT's, look-alikes by name, one named right but made by
    // no publish, a file.
    std::string const live = killed_publish(work, logs, "new", "site");
    int const held = open((work + "/" + live).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    std::string const other = killed_publish(work, logs, "new", "other");
    look_alike(work + "/.site.voska-web-Ab");
    look_alike(work + "/.site.voska-web-Ab-123");
    look_alike(work + "/.site.voska-web-Look07");
    look_alike(work + "/.site.voska-web-Look07/folder");  // as a run lays its folder out
    write(work + "/.site.voska-web-File06", "a file");
    std::vector<std::string> const alone = {other, ".site.voska-web-Ab", ".site.voska-web-Ab-123",
                                            ".site.voska-web-Look07", live};
    std::map<std::string, std::map<std::string, std::string>> before;
    for (std::string const& a : alone) {
        before[a] = tree(work + "/" + a);
    }

    result const r = publish(work, {"--tex", "new", "site"});
    close(held);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "voska-web: warning: " + mine + " is kept, left by a publish that was "
                     "stopped: it holds files that a publish does not write\n");
    EXPECT_TRUE(tree(work + "/site") == new_tree);
    std::vector<std::string> left = {".site.voska-web-Ab", ".site.voska-web-Ab-123",
                                     ".site.voska-web-File06", ".site.voska-web-Look07",
                                     live, mine, other, "new", "refs", "site"};
    std::sort(left.begin(), left.end());
    EXPECT_EQ(names_in(work), left);
    EXPECT_EQ(tree(mine_new), (std::map<std::string, std::string>{
                                  {"notes.txt", "mine"}, {"tex/", ""}, {"tex/my.bmp", "mine too"}}));
    for (std::string const& a : alone) {
        EXPECT_EQ(tree(work + "/" + a), before[a]) << a;
    }
    EXPECT_EQ(read_file(work + "/.site.voska-web-File06"), "a file");
}

// A signal as the third file is written: caught, the temporary goes and
// the run ends by it, OUT as it was; ignored when voska-web started (nohup,
// a shell's background job), the publish goes on to its end.
struct signal_case {
    char const* name;
    int sig;
    bool ignored;
};

void PrintTo(signal_case const& c, std::ostream* os)
{
    *os << c.name;
}

int my_ignored;  // the signal the child starts with ignored, or 0

void child_setup()
{
    rlimit const no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    if (my_ignored != 0) {
        signal(my_ignored, SIG_IGN);
    }
}

class PublishSignals : public SmallShows, public ::testing::WithParamInterface<signal_case> {};

TEST_P(PublishSignals, RemoveTheTemporaryOrStayIgnored)
{
    signal_case const& c = GetParam();
    auto const old_tree = show("old"), new_tree = show("new");
    put_tree(work + "/site", old_tree);
    my_ignored = c.ignored ? c.sig : 0;
    stop_how how;
    how.only = {SYS_write};
    how.sig = c.sig;
    how.in_child = child_setup;
    stopped_run const r = run_stopped_at({voska_web(), "--tex", "new", "site"}, work,
                                         logs + "/out", logs + "/err", 3, how);
    std::string const err = read_file(logs + "/err");
    ASSERT_TRUE(r.killed) << err;
    ASSERT_TRUE(r.ended) << err;
    if (c.ignored) {
        EXPECT_EQ(r.end_signal, 0);
        EXPECT_EQ(r.status, 0) << err;
        EXPECT_TRUE(tree(work + "/site") == new_tree);
    } else {
        EXPECT_EQ(r.end_signal, c.sig);
        EXPECT_TRUE(tree(work + "/site") == old_tree);
    }
    EXPECT_EQ(err, "");
    EXPECT_EQ(names_in(work), (std::vector<std::string>{"new", "old", "refs", "site"}));
}

INSTANTIATE_TEST_SUITE_P(
    Signals, PublishSignals,
    ::testing::Values(signal_case{"sigint", SIGINT, false}, signal_case{"sigterm", SIGTERM, false},
                      signal_case{"sighup", SIGHUP, false}, signal_case{"sigquit", SIGQUIT, false},
                      signal_case{"sighup_ignored", SIGHUP, true},
                      signal_case{"sigint_ignored", SIGINT, true},
                      signal_case{"sigquit_ignored", SIGQUIT, true}),
    [](::testing::TestParamInfo<signal_case> const& i) { return std::string(i.param.name); });

std::string const waiting =
    "voska-web: site: another run is writing beside it; waiting for it to finish\n";

// Holding the folder's lock as another run would: voska-web says it waits,
// changes nothing meanwhile, and publishes once the lock is free.
TEST_F(SmallShows, WaitsForTheFoldersTurnAndChangesNothingMeanwhile)
{
    auto const old_tree = show("old");
    auto const new_tree = show("new");
    put_tree(work + "/site", old_tree);
    int const held = open(work.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    auto const before = tree(work);
    pid_t const pid = start_publish(work, {"--tex", "new", "site"}, logs);
    // Bounds a hang only: the line comes as soon as the run gets going.
    for (int i = 0; i < 60000 && read_file(logs + "/stderr") != waiting; ++i) {
        usleep(1000);
    }
    EXPECT_EQ(read_file(logs + "/stderr"), waiting);
    EXPECT_TRUE(tree(work) == before);
    close(held);
    result const r = finish_publish(pid, logs);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, waiting);
    EXPECT_TRUE(tree(work + "/site") == new_tree);
}

// Two publishes to one OUT started together: each ends well, one after the
// other, and OUT is one of the two, whole, with nothing beside it.
TEST_F(SmallShows, TwoPublishesToOneOutTakeTurns)
{
    auto const a_tree = show("a"), b_tree = show("b");
    std::string const logs_b = new_temp_dir("logs");
    ASSERT_FALSE(logs_b.empty());
    for (int pair = 0; pair < 10; ++pair) {
        SCOPED_TRACE("pair " + std::to_string(pair));
        pid_t const pa = start_publish(work, {"--tex", "a", "site"}, logs);
        pid_t const pb = start_publish(work, {"--tex", "b", "site"}, logs_b);
        result const ra = finish_publish(pa, logs);
        result const rb = finish_publish(pb, logs_b);
        for (result const* r : {&ra, &rb}) {
            EXPECT_EQ(r->status, 0) << r->err;
            EXPECT_TRUE(r->err.empty() || r->err == waiting) << r->err;
        }
        auto const now = tree(work + "/site");
        EXPECT_TRUE(now == a_tree || now == b_tree);
        EXPECT_EQ(names_in(work), (std::vector<std::string>{"a", "b", "refs", "site"}));
        if (HasFailure()) {
            break;
        }
    }
    remove_tree(logs_b);
}

// A folder around OUT that may be written and searched but not read (mode
// 0333): the show is published all the same, with a warning that there is
// no turn to take nor anything of a killed run to find.  Run as the user
// nobody, whom permissions hold back, with a copy of voska-web and its
// runtime that nobody may read.
TEST_F(SmallShows, AFolderThatMayNotBeReadGetsTheShowWithAWarning)
{
    passwd const* nobody = getpwnam("nobody");
    if (geteuid() != 0 || nobody == nullptr) {
        GTEST_SKIP() << "needs root, to run as the user nobody (root reads any folder)";
    }
    auto const new_tree = show("new");
    ASSERT_EQ(chmod(work.c_str(), 0755), 0);
    run_as as;
    for (char const* d : {"/tools", "/tools/web", "/web", "/own"}) {
        ASSERT_EQ(mkdir((work + d).c_str(), 0755), 0) << d;
    }
    as.program = work + "/tools/web/voska-web";
    ASSERT_TRUE(copy_file(voska_web(), as.program, 0755));
    for (char const* f : {"index.html", "voska.css", "voska.js", "voska.wasm"}) {
        ASSERT_TRUE(copy_file(build_dir() + "/web/" + f, work + "/web/" + f, 0644)) << f;
    }
    for (my_picture const& p : my_pictures) {
        ASSERT_EQ(chmod((work + "/new/" + p.name).c_str(), 0644), 0);
    }
    as.uid = nobody->pw_uid;
    as.env = other_user_env(work + "/own", nobody->pw_uid);
    std::string const folder = work + "/dropbox";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(chown(folder.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0333), 0);

    result const r =
        finish_publish(start_publish(work, {"--tex", "new", folder + "/site"}, logs, as), logs);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "voska-web: warning: " + folder + ": may not be read, so voska-web can "
                     "neither wait for another run there nor tidy up after one that was "
                     "stopped\n");
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"site"});
    EXPECT_TRUE(tree(folder + "/site") == new_tree);
}

}  // namespace
