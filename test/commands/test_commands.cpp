// The four commands, as installed, answer --help, --version and a bad
// command line alike: the usage or the version on stdout with status 0, or
// one line that says what is wrong and one that points to --help on stderr
// with status 2.  They run with no display from an empty folder, so that a
// command that went on to play or record fails at once instead.
#include "process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct command {
    char const* name;
    char const* folder;  // below the prefix
    // A value-taking option given without its value, and one given a bad
    // value with the line that says so; none for a command without values.
    std::vector<std::string> missing;
    std::string missing_line;
    std::vector<std::string> bad_value;
    std::string bad_value_line;
    std::vector<std::string> stray;  // words where the command takes none (more)
    std::string stray_line;
};

std::vector<command> const commands = {
    {"texgen", COMMANDS_BINDIR, {"--out", "o", "--font"}, "option '--font' requires an argument",
     {"--line", "9=far"}, "--line wants N=TEXT with N from 0 to 7, not '9=far'",
     {"tex"}, "unexpected argument 'tex'"},
    {"voska-render", COMMANDS_BINDIR, {"show.mp4", "--size"},
     "option '--size' requires an argument",
     {"--size", "640", "show.mp4"}, "--size wants WIDTHxHEIGHT, each 1 to 16384",
     {"show.mp4", "100"}, "show.mp4: TIME arguments make PNG files; a video takes --from and --to"},
#if COMMANDS_WEB
    {"voska-web", COMMANDS_BINDIR, {"site", "--tex"}, "option '--tex' requires an argument",
     {"--tex=", "site"}, "--tex wants a folder",
     {"a", "b"}, "one OUT only; also given: b"},
#endif
    {"voska", COMMANDS_GAMESDIR, {}, "", {}, "", {"tex"}, "unexpected argument 'tex'"},
};

struct run_case {
    std::string label;  // for the case's name
    std::string name;   // the command
    std::string path;
    std::vector<std::string> args;
    int status;
    std::string out_begins;  // what stdout begins with (all of it for a refusal: "")
    std::string err_line;    // a refusal's first line, without "NAME: "
};

void PrintTo(run_case const& c, std::ostream* os)
{
    *os << c.name << " " << c.label;
}

std::string version_text(std::string const& name)
{
    return name + " (voska) " VOSKA_VERSION
                  "\nCopyright (c) 2026 the voska developers.\n"
                  "MIT License: free to use, change and share, with no warranty.\n";
}

std::vector<run_case> all_cases()
{
    std::vector<run_case> cases;
    for (command const& c : commands) {
        std::string const path = std::string(COMMANDS_PREFIX) + "/" + c.folder + "/" + c.name;
        auto add = [&](char const* label, std::vector<std::string> args, int status,
                       std::string out, std::string err) {
            if (!args.empty()) {
                cases.push_back({label, c.name, path, args, status, out, err});
            }
        };
        add("help", {"--help"}, 0, std::string("Usage: ") + c.name + " ", "");
        add("help_shortened", {"--he"}, 0, std::string("Usage: ") + c.name + " ", "");
        add("version", {"--version"}, 0, version_text(c.name), "");
        // What comes after them is not looked at.
        add("version_first", {"--version", "--bogus"}, 0, version_text(c.name), "");
        add("bogus", {"--bogus"}, 2, "", "unrecognized option '--bogus'");
        add("bogus_with_value", {"--bogus=1"}, 2, "", "unrecognized option '--bogus'");
        add("bogus_before_help", {"--bogus", "--help"}, 2, "", "unrecognized option '--bogus'");
        add("bogus_letter", {"-Z"}, 2, "", "invalid option -- 'Z'");
        add("value_for_version", {"--version=2"}, 2, "",
            "option '--version' doesn't allow an argument");
        add("missing_value", c.missing, 2, "", c.missing_line);
        add("bad_value", c.bad_value, 2, "", c.bad_value_line);
        add("stray_word", c.stray, 2, "", c.stray_line);
    }
    return cases;
}

struct ran {
    bool ended = false;
    int status = -1;  // -1: killed by a signal
    std::string out, err;
};

// Runs the command from an empty folder with no display and nothing on
// stdin; the wait only bounds a hang.
ran run(std::string const& path, std::vector<std::string> const& args)
{
    char const* const tmp = getenv("TMPDIR");
    std::string folder = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                         "/voska-commands-XXXXXX";
    std::vector<char> name(folder.begin(), folder.end());
    name.push_back('\0');
    ran r;
    if (mkdtemp(name.data()) == nullptr) {
        ADD_FAILURE() << "mkdtemp: " << folder;
        return r;
    }
    folder = name.data();
    std::string const out = folder + "/.out", err = folder + "/.err";
    std::vector<std::string> words = {path};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv = c_strings(words);
    pid_t const pid = fork();
    if (pid == 0) {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        int const in = open("/dev/null", O_RDONLY);
        int const o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int const e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || o < 0 || e < 0 || chdir(folder.c_str()) != 0 || dup2(in, 0) < 0 ||
            dup2(o, 1) < 0 || dup2(e, 2) < 0) {
            _exit(126);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    child_end const end = wait_child(pid, 120);
    if (!end.ended) {
        kill_child(pid);
    }
    r.ended = end.ended;
    r.status = end.signalled ? -1 : end.status;
    r.out = read_file(out);
    r.err = read_file(err);
    unlink(out.c_str());
    unlink(err.c_str());
    // The folder must be as empty as it was: nothing made, nothing recorded.
    EXPECT_EQ(names_in(folder), std::vector<std::string>{}) << path;
    run_command({"rm", "-rf", "--", folder}, 60);
    return r;
}

class Command : public testing::TestWithParam<run_case> {
};

TEST_P(Command, AnswersAsEveryCommandDoes)
{
    run_case const& c = GetParam();
    ran const r = run(c.path, c.args);
    ASSERT_TRUE(r.ended) << "still running after 120 s";
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.status == 0) {
        EXPECT_EQ(r.out.rfind(c.out_begins, 0), 0u) << r.out;
        EXPECT_EQ(r.err, "");
        if (c.label.rfind("help", 0) == 0) {
            // The usage names both options and the exit status.
            EXPECT_NE(r.out.find("--help"), std::string::npos) << r.out;
            EXPECT_NE(r.out.find("--version"), std::string::npos) << r.out;
            EXPECT_NE(r.out.find("2 for a bad command line"), std::string::npos) << r.out;
        } else {
            EXPECT_EQ(r.out, c.out_begins);
        }
    } else {
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.name + ": " + c.err_line + "\nTry '" + c.name +
                             " --help' for more information.\n");
    }
}

INSTANTIATE_TEST_SUITE_P(All, Command, testing::ValuesIn(all_cases()),
                         [](testing::TestParamInfo<run_case> const& i) {
                             std::string n = i.param.name + "_" + i.param.label;
                             for (char& ch : n) {
                                 ch = ch == '-' ? '_' : ch;
                             }
                             return n;
                         });

// Options after other words are options still, whatever POSIXLY_CORRECT
// asks of getopt.
TEST(Command, TakesOptionsAfterWordsUnderPosixlyCorrect)
{
    struct late {
        char const* name;
        std::vector<std::string> args;
    };
    std::vector<late> const cases = {
        {"voska-render", {"show.mp4", "--bogus"}},
#if COMMANDS_WEB
        {"voska-web", {"site", "--bogus"}},
#endif
    };
    setenv("POSIXLY_CORRECT", "1", 1);
    for (late const& c : cases) {
        ran const r = run(std::string(COMMANDS_PREFIX) + "/" COMMANDS_BINDIR "/" + c.name, c.args);
        EXPECT_EQ(r.status, 2) << c.name;
        EXPECT_EQ(r.err, std::string(c.name) + ": unrecognized option '--bogus'\nTry '" + c.name +
                             " --help' for more information.\n");
    }
    unsetenv("POSIXLY_CORRECT");
}

// The version the commands print is CMake's project version, which must be
// the upstream part of the package's: "voska (EPOCH:UPSTREAM-REVISION)".
TEST(Version, IsTheUpstreamVersionOfTheDebianChangelog)
{
    std::ifstream changelog(source_dir() + "/debian/changelog");
    std::string first;
    ASSERT_TRUE(std::getline(changelog, first)) << source_dir();
    size_t const open = first.find(" (");
    size_t const close = first.find(')');
    ASSERT_EQ(first.substr(0, open), "voska") << first;
    ASSERT_NE(close, std::string::npos) << first;
    std::string version = first.substr(open + 2, close - open - 2);
    size_t const colon = version.find(':');
    if (colon != std::string::npos) {
        version.erase(0, colon + 1);
    }
    size_t const dash = version.rfind('-');
    ASSERT_NE(dash, std::string::npos) << "no Debian revision in " << first;
    EXPECT_EQ(version.substr(0, dash), VOSKA_VERSION) << first;
}

}  // namespace
