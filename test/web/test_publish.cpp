// voska-web as a user runs it: what it writes, what it refuses (each with
// its status and message, and nothing made or changed), an earlier publish
// replaced in one step, and the packing of the files (gzip, then base64)
// undone by the system's own tools.
#include "process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct result {
    int status = -1;
    std::string out, err;
};

// Runs voska-web in folder with args, its output caught in files.
result publish(std::string const& folder, std::vector<std::string> const& args)
{
    std::string const out = folder + "/.stdout", err = folder + "/.stderr";
    std::vector<std::string> argv = {"env", "-C", folder, build_dir() + "/tools/web/voska-web"};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_t const pid = fork();
    if (pid == 0) {
        int const o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int const e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(o, 1);
        dup2(e, 2);
        std::vector<char*> a = c_strings(argv);
        execvp(a[0], a.data());
        _exit(127);
    }
    result r;
    child_end const end = wait_child(pid, 300);
    if (end.ended && !end.signalled) {
        r.status = end.status;
    }
    r.out = read_file(out);
    r.err = read_file(err);
    unlink(out.c_str());
    unlink(err.c_str());
    return r;
}

void write(std::string const& path, std::string const& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

char const* const pictures[] = {"5", "4", "3", "2", "1", "0", "-1", "-2", "-3",
                                "photo", "string", "string2"};

class Publish : public ::testing::Test {
protected:
    void SetUp() override
    {
        char name[] = "/tmp/voska-web-publish-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        work = name;
        // A show of its own: the build's pictures, one of them changed.
        ASSERT_EQ(mkdir((work + "/tex").c_str(), 0755), 0);
        for (char const* p : pictures) {
            std::string const n = std::string(p) + ".bmp";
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

std::vector<std::string> const published = {"index.html", "tex", "voska-wasm.js", "voska.js"};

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
    EXPECT_EQ(read_file(work + "/site/voska.js"), read_file(build_dir() + "/web/voska.js"));
    EXPECT_EQ(unpacked(work + "/site/voska-wasm.js"), read_file(build_dir() + "/web/voska.wasm"));
    for (char const* p : pictures) {
        std::string const n = std::string(p) + ".bmp";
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
        {{"--bogus", "site"}, 2, "voska-web: unknown option --bogus"},
        {{"a", "b"}, 2, "voska-web: one OUT only; also given: b"},
        {{"--tex"}, 2, "voska-web: --tex wants a folder"},
        {{"--tex", "nowhere", "site"}, 1, "voska-web: nowhere: not a folder"},
        {{"site"}, 1, "voska-web: tex/3.bmp: No such file or directory"},
    };
    for (refusal const& c : cases) {
        result const r = publish(work, c.args);
        EXPECT_EQ(r.status, c.status) << c.first_line;
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.first_line);
        if (c.status == 2) {
            EXPECT_NE(r.err.find("usage: voska-web [--tex DIR] OUT"), std::string::npos);
        }
        EXPECT_EQ(names_in(work), (std::vector<std::string>{"dir.bmp", "tex"})) << c.first_line;
    }
    // A picture that is a folder, not a file.
    ASSERT_EQ(rmdir((work + "/dir.bmp").c_str()), 0);
    ASSERT_EQ(mkdir((work + "/tex/3.bmp").c_str(), 0755), 0);
    result const r = publish(work, {"site"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "voska-web: tex/3.bmp: not a plain file\n");
    EXPECT_EQ(names_in(work), std::vector<std::string>{"tex"});
}

TEST_F(Publish, HelpOnStandardOutput)
{
    result const r = publish(work, {"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("usage: voska-web [--tex DIR] OUT\n", 0), 0u);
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

}  // namespace
