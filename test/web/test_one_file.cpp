// voska-web's one-file show (an OUT that ends in .html): the page's
// assembly (the stylesheet and scripts written in, "</script" escaped, what
// it refuses) the same byte for byte as src/web/one_file.js under node;
// the file voska-web writes, holding no reference to another file and
// packing every picture and the module; replacing only a one-file show of
// its own; whole or not at all when killed at any step, the next run
// tidying up; a signal removing the temporary.
#include "process.h"
#include "syscall_stop.h"
#include "web.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <ftw.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Replaces whatever the file held. The stream is a temporary that is closed at the end of the
// statement, so the bytes are in the file before a command started afterwards reads it.
void write(std::string const& path, std::string const& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Gives an empty string when no folder could be made; the fixtures assert on that before they
// build paths from it. mkdtemp writes the unique suffix over the six X's, hence the writable
// buffer.
std::string new_temp_dir(char const* what)
{
    std::string name = std::string("/tmp/voska-one-file-") + what + "-XXXXXX";
    return mkdtemp(&name[0]) != nullptr ? name : "";
}

// Callback for nftw, where zero means carry on and any other value ends the walk. An entry that
// has already gone counts as removed.
int remove_entry(char const* path, struct stat const*, int, FTW*)
{
    return remove(path) == 0 || errno == ENOENT ? 0 : -1;
}

void remove_tree(std::string const& path)
{
    // FTW_DEPTH visits a folder after its contents, so each folder is empty when remove() reaches
    // it. FTW_PHYS keeps the walk from following symbolic links: a link is removed, not what it
    // points to.
    nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

struct result {
    int status = -1;
    std::string out, err;
};

// Runs argv in folder to its end.
result run_in(std::string const& folder, std::vector<std::string> const& argv)
{
    std::string const logs = new_temp_dir("logs");
    // In the script $0 is the logs folder and $1 the working folder; after the shift "$@" is
    // exactly argv, so no argument needs quoting. exec puts the command in the shell's place,
    // which makes the status its own. The logs lie outside the working folder, so a listing of
    // that folder shows only what the command left there.
    std::vector<std::string> a = {"sh", "-c", "cd \"$1\" && shift && exec \"$@\" >\"$0/out\" 2>\"$0/err\"",
                                  logs, folder};
    a.insert(a.end(), argv.begin(), argv.end());
    result r;
    r.status = run_command(a, 300);
    r.out = read_file(logs + "/out");
    r.err = read_file(logs + "/err");
    remove_tree(logs);
    return r;
}

std::string voska_web()
{
    return build_dir() + "/tools/web/voska-web";
}

// Relative names in args, OUT among them, are resolved in folder, and the expected messages quote
// them in that relative form.
result publish(std::string const& folder, std::vector<std::string> const& args)
{
    std::vector<std::string> argv = {voska_web()};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_in(folder, argv);
}

// src/web/one_file.js on the same inputs, under node: the page, or the
// refusal's message (ok false).
struct js_result {
    bool ok;
    std::string text;
};

// Hands the inputs over as files: index.html, style.css and part-0, part-1 and so on, numbered in
// the order the scripts must take in the page. Status 0 means the page is in out.html; any other
// status makes the text what node wrote to stderr, with its final newline.
js_result one_file_js(std::string const& index_html, std::string const& css,
                      std::vector<std::string> const& parts)
{
    std::string const dir = new_temp_dir("js");
    write(dir + "/index.html", index_html);
    write(dir + "/style.css", css);
    for (size_t i = 0; i < parts.size(); ++i) {
        write(dir + "/part-" + std::to_string(i), parts[i]);
    }
    result const r = run_in(dir, {VOSKA_NODE, source_dir() + "/test/web/one_file_cli.js",
                                  source_dir() + "/src/web/one_file.js", dir});
    js_result j{r.status == 0, r.status == 0 ? read_file(dir + "/out.html") : r.err};
    remove_tree(dir);
    return j;
}

// The smallest page with both lines that the assembly replaces, each alone on its line: the
// stylesheet link and the script reference.
char const page[] =
    "<!DOCTYPE html>\n<head>\n<link rel=\"stylesheet\" href=\"voska.css\">\n</head>\n"
    "<body>\n<script src=\"voska.js\"></script>\n</body>\n";

struct page_case {
    char const* name;
    std::string index_html, css;
    std::vector<std::string> parts;
    bool ok;
    std::string want;  // the page, or the start of the refusal
};

// The link line turns into the generator line and a style element, the script line into one script
// element per part, or into nothing when there are no parts. A part's own final newline is kept,
// so "one();\n" puts its end tag on the next line. "</script" gains a backslash in whatever letter
// case it has, while "</scrip" and "<//script>" stay as they are. Only a whole line matches: two
// leading spaces or a carriage return make the count 0. "</style" in the stylesheet is refused,
// not escaped, and refusals number scripts from 0.
std::vector<page_case> const page_cases = {
    {"in_place", page, "a { b: c }\n", {"one();\n", "two();"}, true,
     "<!DOCTYPE html>\n<head>\n<meta name=\"generator\" content=\"voska-web\">\n"
     "<style>a { b: c }\n</style>\n</head>\n<body>\n<script>one();\n</script>\n"
     "<script>two();</script>\n</body>\n"},
    {"escaped", page, "",
     {"s = '</script>' + '</SCRIPT' + \"</ScRiPt x\" + `<script>` + '</scrip' + '<//script>'"
      " // </script\n",
      "x = /</script/i; </script"},
     true,
     "<!DOCTYPE html>\n<head>\n<meta name=\"generator\" content=\"voska-web\">\n"
     "<style></style>\n</head>\n<body>\n"
     "<script>s = '<\\/script>' + '<\\/SCRIPT' + \"<\\/ScRiPt x\" + `<script>` + '</scrip' + "
     "'<//script>' // <\\/script\n</script>\n"
     "<script>x = /<\\/script/i; <\\/script</script>\n</body>\n"},
    {"no_parts", "<link rel=\"stylesheet\" href=\"voska.css\">\n<script src=\"voska.js\"></script>",
     "", {}, true, "<meta name=\"generator\" content=\"voska-web\">\n<style></style>\n"},
    {"no_style_line", "<!DOCTYPE html>\n<script src=\"voska.js\"></script>\n", "", {"a"}, false,
     "the page holds the line <link rel=\"stylesheet\" href=\"voska.css\"> 0 times, not once"},
    {"style_line_twice", std::string(page) + "<link rel=\"stylesheet\" href=\"voska.css\">\n", "",
     {"a"}, false,
     "the page holds the line <link rel=\"stylesheet\" href=\"voska.css\"> 2 times, not once"},
    {"script_line_inside_another", "<link rel=\"stylesheet\" href=\"voska.css\">\n"
     "  <script src=\"voska.js\"></script>\n", "", {"a"}, false,
     "the page holds the line <script src=\"voska.js\"></script> 0 times, not once"},
    {"crlf_lines", "<link rel=\"stylesheet\" href=\"voska.css\">\r\n<script src=\"voska.js\"></script>\r\n",
     "", {"a"}, false,
     "the page holds the line <link rel=\"stylesheet\" href=\"voska.css\"> 0 times, not once"},
    {"style_end_in_css", page, "a {} </StYlE> b {}", {"a"}, false,
     "the stylesheet holds \"</style\""},
    {"comment_opener_in_a_part", page, "", {"a", "b = '<!--';"}, false,
     "script 1 holds \"<!--\""},
};

class OneFilePage : public ::testing::TestWithParam<page_case> {};

// Holds both implementations to the same literal expectation and then to each other, so a change
// of the page's form has to be made in the C++, in the JavaScript and in page_cases together.
TEST_P(OneFilePage, AsTheJavaScriptAssemblesIt)
{
    page_case const& c = GetParam();
    std::string got, error;
    bool const ok = one_file_page(&got, &error, c.index_html, c.css, c.parts);
    ASSERT_EQ(ok, c.ok) << error;
    // Compares the full text in both outcomes; a refusal's wording has to match to the last
    // character.
    EXPECT_EQ(ok ? got : error, c.want);
    js_result const js = one_file_js(c.index_html, c.css, c.parts);
    ASSERT_EQ(js.ok, c.ok) << js.text;
    if (c.ok) {
        EXPECT_EQ(js.text, got);
    } else {
        // The message arrives through stderr and ends in a newline, which the C++ error does not
        // have.
        EXPECT_EQ(js.text, c.want + "\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, OneFilePage, ::testing::ValuesIn(page_cases),
                         [](::testing::TestParamInfo<page_case> const& i) {
                             // The names become part of the test names, where googletest takes
                             // only letters, digits and underscores and wants each one unique.
                             return std::string(i.param.name);
                         });

// What JavaScript makes of a script, under node.
std::string evaluated(std::string const& script)
{
    // Gives the JSON of the script's completion value, that is, of its last expression statement;
    // a script therefore has to end in the value to look at, as the part below ends in "a". The
    // script runs through eval from a file, so its text needs no quoting for the shell.
    std::string const dir = new_temp_dir("eval");
    write(dir + "/s.js", script);
    result const r = run_in(dir, {VOSKA_NODE, "-e",
                                  "process.stdout.write(JSON.stringify(eval(require('fs')"
                                  ".readFileSync('s.js', 'latin1'))))"});
    remove_tree(dir);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

// Evaluates the script before and after it is written into a page and expects equal results. In
// the class [</script] the added backslash only escapes the slash, so the set of characters is
// unchanged: on 'x</script>' it still matches "</script", stopping at ">". The last expression is
// true since "cript>" at the end matches, though the class holds a capital S and no small one.
TEST(OneFileEscape, MeansTheSameToJavaScript)
{
    // In strings, templates, regular expressions and comments alike.
    std::string const part =
        "var a = ['</script>', \"</SCRIPT \", `</Script`, /[</script]+/.exec('x</script>')[0],"
        " /[</Script>]+$/.test('</script>')]; // </script\n"
        "/* </script> */ a";
    std::string page_out, error;
    ASSERT_TRUE(one_file_page(&page_out, &error, page, "", {part}));
    // 8 is the length of "<script>". The text is cut at the first end tag, as a browser would cut
    // it, so an end tag left unescaped would shorten the script and change what it evaluates to.
    size_t const begin = page_out.find("<script>") + 8;
    std::string const inlined = page_out.substr(begin, page_out.find("</script>", begin) - begin);
    EXPECT_EQ(inlined.find("</script"), std::string::npos);
    EXPECT_EQ(inlined.find("</SCRIPT"), std::string::npos);
    // Makes sure that the escape changed something; otherwise the comparison of the two results
    // would prove nothing.
    EXPECT_NE(inlined, part);
    std::string const want = evaluated(part);
    EXPECT_EQ(want, "[\"</script>\",\"</SCRIPT \",\"</Script\",\"</script\",true]");
    EXPECT_EQ(evaluated(inlined), want);
}

// The order matters: picture i is expected in the page's script 2 + i, after voska.js and the
// module. "photo" is at index 9 and so in script 11.
char const* const pictures[] = {"5", "4", "3", "2", "1", "0", "-1", "-2", "-3",
                                "photo", "string", "string2"};

// The build's page and pictures, in a folder of the test's own.
class OneFileOut : public ::testing::Test {
protected:
    // Copies the pictures, so that a test can change one in its own folder and leave the build's
    // files alone.
    void SetUp() override
    {
        work = new_temp_dir("out");
        ASSERT_FALSE(work.empty());
        ASSERT_EQ(mkdir((work + "/tex").c_str(), 0755), 0);
        for (char const* p : pictures) {
            std::string const n = std::string(p) + ".bmp";
            write(work + "/tex/" + n, read_file(build_dir() + "/tex/" + n));
        }
    }
    void TearDown() override { remove_tree(work); }
    std::string work;
};

// The elements of a kind in html, in order: (what lies between the tags,
// where the element begins).
std::vector<std::pair<std::string, size_t>> elements(std::string const& html, std::string const& tag)
{
    std::vector<std::pair<std::string, size_t>> found;
    std::string const open = "<" + tag + ">", close = "</" + tag + ">";
    // An element's text ends at the first end tag, as the parser reads it.
    for (size_t at = html.find(open); at != std::string::npos;
         at = html.find(open, at + open.size())) {
        size_t const end = html.find(close, at);
        if (end == std::string::npos) {
            break;
        }
        found.push_back({html.substr(at + open.size(), end - at - open.size()), at});
        // The search goes on at end + open.size(). The end tag is one character longer than the
        // start tag, so this still lies within the end tag and cannot skip an element that follows
        // directly.
        at = end;
    }
    return found;
}

// What a packed script (gzip, base64, in its call's last string) holds.
std::string unpacked(std::string const& script)
{
    // Searches from the back, because a picture's call holds its file name before the data. Base64
    // has no quotation mark in its alphabet, so the last two quotes enclose exactly the data.
    size_t const end = script.rfind('"');
    size_t const begin = script.rfind('"', end - 1);
    std::string const dir = new_temp_dir("unpack");
    write(dir + "/b64", script.substr(begin + 1, end - begin - 1));
    run_command({"sh", "-c", "base64 -d < \"$1/b64\" | gzip -dc > \"$1/raw\"", "sh", dir}, 60);
    std::string const bytes = read_file(dir + "/raw");
    remove_tree(dir);
    return bytes;
}

TEST_F(OneFileOut, OneFileThatHoldsEverythingAndNamesNoOther)
{
    result const r = publish(work, {"show.html"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(names_in(work), (std::vector<std::string>{"show.html", "tex"}));
    std::string const html = read_file(work + "/show.html");
    // rfind with position 0 can match only at the very start, which makes it a test for a prefix;
    // the checks of the calls' names below use it the same way.
    EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_EQ(count_of(html, "\n<meta name=\"generator\" content=\"voska-web\">\n"), 1);

    // Outside its scripts and its style, nothing that names a file: no
    // src, no href, no data: URL, no link; the scripts are all inline.
    auto const scripts = elements(html, "script");
    // voska.js and the module, then one script for each of the twelve pictures.
    ASSERT_EQ(scripts.size(), 2u + 12u);
    std::string markup = html;
    for (auto const* kind : {"script", "style"}) {
        std::string const open = std::string("<") + kind + ">", close = std::string("</") + kind + ">";
        // Cuts out each element together with its tags, so that text inside scripts and styles
        // cannot trip the search for words below. Each pass starts again from the front and ends
        // once no start tag is left; a start tag with attributes would stay and be caught by
        // "<script" or "<style".
        for (size_t at; (at = markup.find(open)) != std::string::npos;) {
            markup.erase(at, markup.find(close, at) + close.size() - at);
        }
    }
    for (char const* word : {"src=", "href=", "data:", "<link", "<script", "<style", "@import",
                             "url("}) {
        EXPECT_EQ(markup.find(word), std::string::npos) << word << " in:\n" << markup;
    }
    EXPECT_EQ(elements(html, "style").size(), 1u);
    EXPECT_EQ(elements(html, "style")[0].first, read_file(build_dir() + "/web/voska.css"));

    // voska.js as built (it holds no "</script"), then the module and each
    // picture, as they were.
    ASSERT_EQ(read_file(build_dir() + "/web/voska.js").find("</script"), std::string::npos);
    EXPECT_EQ(scripts[0].first, read_file(build_dir() + "/web/voska.js"));
    EXPECT_EQ(scripts[1].first.rfind("voska_module(\"", 0), 0u);
    EXPECT_EQ(unpacked(scripts[1].first), read_file(build_dir() + "/web/voska.wasm"));
    for (size_t i = 0; i < 12; ++i) {
        std::string const n = std::string(pictures[i]) + ".bmp";
        EXPECT_EQ(scripts[2 + i].first.rfind("voska_picture(", 0), 0u) << n;
        EXPECT_NE(scripts[2 + i].first.find(n), std::string::npos) << n;
        EXPECT_EQ(unpacked(scripts[2 + i].first), read_file(work + "/tex/" + n)) << n;
    }

    // Readable by all, as the umask allows.
    mode_t const mask = umask(0);
    umask(mask);
    struct stat st;
    ASSERT_EQ(stat((work + "/show.html").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);
}

// Publishes the same pictures as a folder and as one file, then has the JavaScript assemble the
// folder's files. The parts have to be in the page's order: voska.js, the module, and the pictures
// as listed in the array.
TEST_F(OneFileOut, TheSameBytesAsTheJavaScriptMakesOfTheFoldersFiles)
{
    ASSERT_EQ(publish(work, {"site"}).status, 0);
    ASSERT_EQ(publish(work, {"show.html"}).status, 0);
    std::vector<std::string> parts = {read_file(work + "/site/voska.js"),
                                      read_file(work + "/site/voska-wasm.js")};
    for (char const* p : pictures) {
        parts.push_back(read_file(work + "/site/tex/" + p + ".bmp.js"));
    }
    js_result const js = one_file_js(read_file(work + "/site/index.html"),
                                     read_file(work + "/site/voska.css"), parts);
    ASSERT_TRUE(js.ok) << js.text;
    std::string const mine = read_file(work + "/show.html");
    EXPECT_EQ(js.text.size(), mine.size());
    // A plain truth check keeps a failure from printing two whole pages; the sizes compared before
    // it give the first hint.
    EXPECT_TRUE(js.text == mine);
}

TEST_F(OneFileOut, ReplacesOnlyAOneFileShowOfItsOwn)
{
    ASSERT_EQ(publish(work, {"show.html"}).status, 0);
    // A new photo over the earlier show: replaced.
    std::string photo = read_file(work + "/tex/photo.bmp");
    // XOR with a value other than zero always changes the byte, so the new photo surely differs
    // from the one in the earlier show.
    photo[200] = static_cast<char>(photo[200] ^ 0x55);
    write(work + "/tex/photo.bmp", photo);
    result const again = publish(work, {"show.html"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.err, "");
    // Script 11 is 2 + 9, the photo's place in the list of pictures.
    EXPECT_EQ(unpacked(elements(read_file(work + "/show.html"), "script")[11].first), photo);
    EXPECT_EQ(names_in(work), (std::vector<std::string>{"show.html", "tex"}));

    // Known by the line alone, on the first line too.
    std::string const marker = "<meta name=\"generator\" content=\"voska-web\">";
    // Two lines are enough to be taken for an earlier show. The result equals show.html, as the
    // pictures are the same and the page does not depend on OUT's name.
    write(work + "/first.html", marker + "\n<style></style>\n");
    result const first = publish(work, {"first.html"});
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(read_file(work + "/first.html"), read_file(work + "/show.html"));
    // Removed again because the listing at the end of the test names every entry of the folder.
    ASSERT_EQ(unlink((work + "/first.html").c_str()), 0);

    // Anything else is left as it is.
    write(work + "/mine.html", "<!DOCTYPE html>\n<p>my own page</p>\n");
    // Holds the marker line, but only after the style and the end of the head, where it does not
    // count.
    write(work + "/late.html", "<!DOCTYPE html>\n<head>\n<style>p {}</style>\n</head>\n" +
                                   marker + "\n");
    write(work + "/empty.html", "");
    ASSERT_EQ(mkdir((work + "/dir.html").c_str(), 0755), 0);
    // Points to a genuine show and is refused all the same; both the link and its target have to
    // survive.
    ASSERT_EQ(symlink("show.html", (work + "/link.html").c_str()), 0);
    std::string const not_ours =
        " is not a show that voska-web wrote (it lacks the line " + marker +
        "); not replaced (name a new file, or an earlier one-file show)\n";
    struct {
        char const* out;
        std::string message;
    } const blocked[] = {
        {"mine.html", "voska-web: mine.html" + not_ours},
        {"late.html", "voska-web: late.html" + not_ours},
        {"empty.html", "voska-web: empty.html" + not_ours},
        {"dir.html", "voska-web: dir.html: a folder, and an OUT that ends in .html is written "
                     "as one file; not replaced\n"},
        {"link.html", "voska-web: link.html: not a plain file; not replaced\n"},
        {"nowhere/show.html", "voska-web: nowhere: No such file or directory\n"},
    };
    std::string const show = read_file(work + "/show.html");
    for (auto const& b : blocked) {
        result const r = publish(work, {b.out});
        EXPECT_EQ(r.status, 1) << b.out;
        EXPECT_EQ(r.err, b.message);
    }
    EXPECT_EQ(read_file(work + "/mine.html"), "<!DOCTYPE html>\n<p>my own page</p>\n");
    EXPECT_EQ(read_file(work + "/empty.html"), "");
    EXPECT_EQ(read_file(work + "/show.html"), show);
    char link[64] = {};
    // 9 is the length of "show.html", so the link is still a link with its old target.
    EXPECT_EQ(readlink((work + "/link.html").c_str(), link, sizeof link - 1), 9);
    EXPECT_EQ(names_in(work),
              (std::vector<std::string>{"dir.html", "empty.html", "late.html", "link.html",
                                        "mine.html", "show.html", "tex"}));
}

// Small stand-ins for a show's pictures: packed as they are, they make a
// one-file show as any other, only quickly.
void small_show(std::string const& folder, std::string const& tag)
{
    mkdir(folder.c_str(), 0755);
    for (char const* p : pictures) {
        write(folder + "/" + p + ".bmp", tag + " " + p + "\n");
    }
}

// The parameter says whether an earlier show stands at OUT when the run to be killed starts.
class OneFileStops : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        work = new_temp_dir("stops");
        logs = new_temp_dir("logs");
        ASSERT_FALSE(work.empty() || logs.empty());
        for (char const* tag : {"old", "new", "again"}) {
            small_show(work + "/" + tag, tag);
            // Published undisturbed, these three pages are what the test later compares OUT with:
            // shows[0] is old, shows[1] new and shows[2] again. Their folders and files stay in
            // work and so belong in every listing of it.
            ASSERT_EQ(publish(work, {"--tex", tag, std::string(tag) + ".html"}).status, 0);
            shows.push_back(read_file(work + "/" + tag + ".html"));
        }
    }
    void TearDown() override
    {
        remove_tree(work);
        remove_tree(logs);
    }
    std::string work, logs;
    std::vector<std::string> shows;  // old, new, again
};

// lstat does not follow links, so a link whose target is missing counts as existing too.
bool exists(std::string const& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// One undisturbed run counts the steps; then each step gets a run of its own that is killed there,
// followed by a normal run that has to succeed without a message and leave no temporary behind.
TEST_P(OneFileStops, AtEveryStepOutIsWholeAndTheNextRunTidiesUp)
{
    bool const earlier = GetParam();
    std::string const out = work + "/show.html";
    // Puts only OUT back to its starting state. What a killed run left beside it is for the next
    // ordinary run to clear away, which the listing checks.
    auto const start = [&] {
        unlink(out.c_str());
        if (earlier) {
            write(out, shows[0]);
        }
    };
    std::vector<std::string> const argv = {voska_web(), "--tex", "new", "show.html"};
    // The whole expected contents of work, in the order names_in gives. That listing includes
    // names with a leading dot, so a leftover temporary would show up.
    std::vector<std::string> const beside = {"again",     "again.html", "new", "new.html",
                                             "old",       "old.html",   "show.html"};
    start();
    // With 0 as the step the run is expected to reach its own end; its number of calls is the
    // upper bound of the loop below.
    stopped_run const all = run_stopped_at(argv, work, logs + "/out", logs + "/err", 0);
    ASSERT_TRUE(all.ended);
    ASSERT_EQ(all.status, 0) << read_file(logs + "/err");
    ASSERT_EQ(read_file(out), shows[1]);
    // The folder's turn, the temporary made, written, synced, renamed.
    ASSERT_GE(all.calls, 5);

    for (long k = 1; k <= all.calls; ++k) {
        SCOPED_TRACE("killed at step " + std::to_string(k) + " of " + std::to_string(all.calls));
        start();
        stopped_run const killed = run_stopped_at(argv, work, logs + "/out", logs + "/err", k);
        ASSERT_TRUE(killed.killed) << read_file(logs + "/err");
        // OUT is never half a show: the old one (or none), or the new.
        bool const whole = exists(out) ? read_file(out) == shows[1] ||
                                             (earlier && read_file(out) == shows[0])
                                       : !earlier;
        EXPECT_TRUE(whole);

        // Uses a third set of pictures, so that finding shows[2] proves this run wrote OUT and
        // that it is not the killed run's work.
        result const next = publish(work, {"--tex", "again", "show.html"});
        EXPECT_EQ(next.status, 0) << next.err;
        EXPECT_EQ(next.err, "");
        EXPECT_EQ(read_file(out), shows[2]);
        EXPECT_EQ(names_in(work), beside);
        // Stops at the first step that fails, since the runs after it would start from a folder in
        // an unknown state.
        if (HasFailure()) {
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Before, OneFileStops, ::testing::Values(false, true),
                         [](::testing::TestParamInfo<bool> const& i) {
                             return std::string(i.param ? "over_an_earlier_show" : "first_show");
                         });

TEST_F(OneFileOut, ASignalRemovesTheTemporaryAndLeavesOutAsItWas)
{
    std::string const logs = new_temp_dir("logs");
    // Removes the logs folder on every way out, including the early return of a failed ASSERT; the
    // fixture's TearDown knows only work.
    struct gone {
        std::string path;
        ~gone() { remove_tree(path); }
    } const logs_go{logs};
    ASSERT_EQ(publish(work, {"show.html"}).status, 0);
    std::string const before = read_file(work + "/show.html");
    // Makes the interrupted show differ from the one in place; with the same photo, a replaced OUT
    // would look untouched.
    write(work + "/tex/photo.bmp", "another photo");
    stop_how how;
    // Counts write calls alone and stops at the first. SIGTERM, unlike SIGKILL, can be handled by
    // the program, so here the run itself has to clear up, not the next one.
    how.only = {SYS_write};
    how.sig = SIGTERM;
    stopped_run const r = run_stopped_at({voska_web(), "show.html"}, work, logs + "/out",
                                         logs + "/err", 1, how);
    std::string const err = read_file(logs + "/err");
    ASSERT_TRUE(r.killed) << err;
    ASSERT_TRUE(r.ended) << err;
    // After clearing up, the program still has to end by the signal, not by an ordinary exit, so
    // that its caller can see what stopped it.
    EXPECT_EQ(r.end_signal, SIGTERM);
    EXPECT_EQ(err, "");
    EXPECT_EQ(read_file(work + "/show.html"), before);
    EXPECT_EQ(names_in(work), (std::vector<std::string>{"show.html", "tex"}));
}

// A temporary is named after its OUT: a dot, OUT's name, ".voska-web-" and a suffix. Of the three
// planted here only Dead01 may go, as it belongs to show.html and nobody holds a lock on it.
TEST_F(OneFileOut, TheNextRunRemovesWhatKilledOnesOfThatOutLeftAndOnlyThat)
{
    write(work + "/.show.html.voska-web-Dead01", "half a show");
    write(work + "/.show.html.voska-web-Live02", "a living run's");
    // The lock stands for a run still at work. O_CLOEXEC keeps the descriptor from passing to the
    // programs started below, so the lock is held by this test alone.
    int const held = open((work + "/.show.html.voska-web-Live02").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    // Not locked, yet it has to stay, because its name belongs to a different OUT.
    write(work + "/.other.html.voska-web-Dead03", "another OUT's");
    result const r = publish(work, {"show.html"});
    // Closing the descriptor gives up the lock, so it has to wait until the run is over; earlier,
    // Live02 would look like a dead run's leftover.
    close(held);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(names_in(work),
              (std::vector<std::string>{".other.html.voska-web-Dead03",
                                        ".show.html.voska-web-Live02", "show.html", "tex"}));
}

}  // namespace
