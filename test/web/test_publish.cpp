// voska-web as a user runs it: what it writes, what it refuses (each with
// its status and message, and nothing made or changed), an earlier publish
// replaced in one step, and the packing of the files (gzip, then base64)
// undone by the system's own tools.  Then its output's guarantees: killed
// outright at every step (ptrace picks the step), OUT is whole and the next
// publish removes what the killed one left beside it, and only that; a
// signal removes the temporary, and one ignored when it started stays
// ignored; two publishes to one OUT take turns.
#include "other_user.h"
#include "process.h"
#include "syscall_stop.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <ftw.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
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
        {{"--maker", "--tex", "tex", "site"}, 2,
         "voska-web: --maker makes its own pictures; no --tex with it"},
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
                               "index.html", "maker.css", "maker.js", "mediabunny-LICENSE.txt",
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
// picture it is: voska-web packs pictures as they are, so a publish takes
// the same steps, only quickly.
void small_show(std::string const& folder, std::string const& tag)
{
    mkdir(folder.c_str(), 0755);
    for (char const* p : pictures) {
        write(folder + "/" + p + ".bmp", tag + " " + p + "\n");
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
};

void PrintTo(stop_case const& c, std::ostream* os)
{
    *os << c.name;
}

class PublishStops : public SmallShows, public ::testing::WithParamInterface<stop_case> {};

TEST_P(PublishStops, AtEveryStepOutIsWholeAndTheNextPublishTidiesUp)
{
    bool const earlier = GetParam().earlier;
    auto const old_tree = show("old"), new_tree = show("new"), again_tree = show("again");
    std::string const site = work + "/site";
    auto const start = [&] {
        remove_tree(site);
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
        // OUT never holds half a show: the old one (or none), or the new.
        auto const now = tree(site);
        EXPECT_TRUE(now == new_tree || (earlier ? now == old_tree : !exists(site)))
            << now.size() << " entries";

        result const next = publish(work, {"--tex", "again", "site"});
        EXPECT_EQ(next.status, 0) << next.err;
        EXPECT_EQ(next.err, "");
        EXPECT_TRUE(tree(site) == again_tree);
        EXPECT_EQ(names_in(work), beside);
        if (HasFailure()) {
            break;  // one step's story is enough
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Before, PublishStops,
                         ::testing::Values(stop_case{"first_publish", false},
                                           stop_case{"over_an_earlier_publish", true}),
                         [](::testing::TestParamInfo<stop_case> const& i) {
                             return std::string(i.param.name);
                         });

// A folder as a publish killed outright leaves it beside OUT: the files a
// publish writes, in a folder that nothing holds.
void killed_publish(std::string const& folder)
{
    mkdir(folder.c_str(), 0755);
    mkdir((folder + "/tex").c_str(), 0755);
    write(folder + "/index.html", "<html>");
    write(folder + "/voska.js", "js");
    for (char const* p : pictures) {
        write(folder + "/tex/" + p + ".bmp.js", p);
    }
}

TEST_F(SmallShows, TheNextPublishRemovesWhatKilledOnesOfThatOutLeftAndOnlyThat)
{
    auto const new_tree = show("new");
    killed_publish(work + "/.site.voska-web-Dead01");
    killed_publish(work + "/.site.voska-web-Dead02");
    // One that also holds something of the user's: only a publish's files go.
    killed_publish(work + "/.site.voska-web-Mine03");
    write(work + "/.site.voska-web-Mine03/notes.txt", "mine");
    write(work + "/.site.voska-web-Mine03/tex/my.bmp", "mine too");
    // What the next publish leaves alone: a living run's (it holds the
    // lock), another OUT's, names that are no temporary's, a file.
    killed_publish(work + "/.site.voska-web-Live04");
    int const held =
        open((work + "/.site.voska-web-Live04").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    killed_publish(work + "/.other.voska-web-Dead05");
    killed_publish(work + "/.site.voska-web-Ab");
    killed_publish(work + "/.site.voska-web-Ab-123");
    write(work + "/.site.voska-web-File06", "a file");
    std::vector<std::string> const alone = {".other.voska-web-Dead05", ".site.voska-web-Ab",
                                            ".site.voska-web-Ab-123", ".site.voska-web-Live04"};
    std::map<std::string, std::map<std::string, std::string>> before;
    for (std::string const& a : alone) {
        before[a] = tree(work + "/" + a);
    }

    result const r = publish(work, {"--tex", "new", "site"});
    close(held);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "voska-web: warning: ./.site.voska-web-Mine03 is kept, left by a publish "
                     "that was stopped: it holds files that a publish does not write\n");
    EXPECT_TRUE(tree(work + "/site") == new_tree);
    EXPECT_EQ(names_in(work),
              (std::vector<std::string>{".other.voska-web-Dead05", ".site.voska-web-Ab",
                                        ".site.voska-web-Ab-123", ".site.voska-web-File06",
                                        ".site.voska-web-Live04", ".site.voska-web-Mine03", "new",
                                        "refs", "site"}));
    EXPECT_EQ(tree(work + "/.site.voska-web-Mine03"),
              (std::map<std::string, std::string>{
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
    for (char const* p : pictures) {
        ASSERT_EQ(chmod((work + "/new/" + p + ".bmp").c_str(), 0644), 0);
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
