// Each of the twelve pictures in turn broken in one way: the real voska, on
// an X server of its own and traced for the files it opens, must give the
// loader's one message (and the errno report where errno tells the cause),
// end with status 1, and open no picture after the broken one.
#include "other_user.h"
#include "pictures.h"
#include "process.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {


enum fault { missing, cut_to_20_bytes, cut_in_pixels, directory, unreadable };

char const* const fault_names[] = {"missing", "cut_to_20_bytes", "cut_in_pixels",
                                   "directory", "unreadable"};

struct header {
    unsigned int off_bits, width, height, bits;
};

std::string slurp(std::string const& path)
{
    return read_file(path);
}

unsigned int le(std::string const& b, size_t at, int bytes)
{
    unsigned int v = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        v = v << 8 | static_cast<unsigned char>(b[at + static_cast<size_t>(i)]);
    }
    return v;
}

header header_of(std::string const& bytes)
{
    return {le(bytes, 10, 4), le(bytes, 18, 4), le(bytes, 22, 4), le(bytes, 28, 2)};
}

unsigned int buffer_size(header const& h)
{
    return h.height * ((h.width * (h.bits / 8) + 3) / 4 * 4);
}

// The four report lines of a good load: a string bitmap is asked for as
// GL_ALPHA (0x1906), a picture as GL_RGB (0x1907), which an 8-bit picture
// turns into GL_LUMINANCE (0x1909).
std::string report_of(int index, header const& h)
{
    unsigned int const mode = my_pictures[index].texmode == GL_ALPHA ? 0x1906
                              : h.bits == 8                             ? 0x1909
                                                                        : 0x1907;
    char buf[512];
    snprintf(buf, sizeof buf,
             "file   : tex/%s\nsize   : %u, %u\nbufsize: %u\ntexmode: %08x\n",
             my_pictures[index].name, h.width, h.height, buffer_size(h), mode);
    return buf;
}

bool write_bytes(std::string const& path, std::string const& bytes)
{
    FILE* fp = fopen(path.c_str(), "wb");
    if (fp == nullptr) {
        return false;
    }
    bool const ok = fwrite(bytes.data(), 1, bytes.size(), fp) == bytes.size();
    return fclose(fp) == 0 && ok;
}

// Paths of tex/*.bmp in the openat lines of an strace log, in order.
std::vector<std::string> opened_pictures(std::string const& log)
{
    std::vector<std::string> names;
    size_t at = 0;
    while ((at = log.find("\"tex/", at)) != std::string::npos) {
        size_t const end = log.find('"', at + 1);
        if (end == std::string::npos) {
            break;
        }
        std::string const path = log.substr(at + 1, end - at - 1);
        size_t const line = log.rfind('\n', at);
        std::string const head =
            log.substr(line == std::string::npos ? 0 : line + 1, at - (line + 1));
        if (head.find("open") != std::string::npos) {
            names.push_back(path);
        }
        at = end;
    }
    return names;
}

bool is_strerror_line(std::string const& line)
{
    for (int e = 1; e < 256; ++e) {
        if (line == std::string(strerror(e)) + "\n") {
            return true;
        }
    }
    return false;
}

struct fault_case {
    int index;
    fault kind;
};

void PrintTo(fault_case const& c, std::ostream* os)
{
    *os << "tex/" << my_pictures[c.index].name << " " << fault_names[c.kind];
}

bool readable(std::string const& path)
{
    int const fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) {
        return false;
    }
    close(fd);
    return true;
}

// The user that the unreadable cases run as when this process would read
// a file of mode 000 (root does).
unsigned int const other_uid = 65534;
char const* const setpriv = "/usr/bin/setpriv";

std::vector<std::string> as_other_user()
{
    std::string const id = std::to_string(other_uid);
    return {setpriv, "--reuid=" + id, "--regid=" + id, "--clear-groups"};
}

// Whether and how the unreadable cases can run here: "" when they can, else
// why not.  Sets *other when they must run as another user.
std::string unreadable_runs(std::string const& dir, bool* other)
{
    std::string const probe = dir + "/probe";
    if (!write_bytes(probe, "x") || chmod(probe.c_str(), 0) != 0) {
        return "cannot make a file of mode 000 in " + dir;
    }
    bool const reads = readable(probe);
    unlink(probe.c_str());
    *other = reads;
    if (!reads) {
        return "";
    }
    if (geteuid() != 0) {
        return "this user reads files of mode 000 (a capability?) and cannot run "
               "voska as another user";
    }
    std::vector<std::string> argv = as_other_user();
    argv.push_back("/bin/true");
    if (run_command(argv, 60) != 0) {
        return "cannot run as user " + std::to_string(other_uid) + " with " + setpriv;
    }
    return "";
}

class LoadFault : public ::testing::TestWithParam<fault_case> {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/voska-fault-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        // A run as another user must reach the directory.
        ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
        ASSERT_EQ(mkdir((dir + "/tex").c_str(), 0755), 0);
        ASSERT_EQ(chmod((dir + "/tex").c_str(), 0755), 0);
        x = start_x_server("1024x1024x24");
        ASSERT_GT(x.pid, 0) << "no X server";
        // In a sanitizer build: LeakSanitizer cannot work under ptrace, and
        // would say so on stderr.  Nothing else of ASan changes.
        char const* asan = getenv("ASAN_OPTIONS");
        std::string const options =
            std::string(asan != nullptr ? asan : "") + ":detect_leaks=0";
        setenv("ASAN_OPTIONS", options.c_str(), 1);
    }

    void TearDown() override
    {
        stop_x_server(&x);
        if (!dir.empty()) {
            run_command({"rm", "-rf", dir}, 60);
        }
    }

    // Makes what a run as another user needs reachable from dir alone, which
    // is world-readable wherever the build lies: voska, the libraries in
    // LD_PRELOAD (the sanitizer run keeps Mesa loaded with one) and a home
    // of its own, where Mesa may keep its shader cache.  Returns the
    // program to run and sets the variables it needs in *env.
    std::string prepare_other_user(std::vector<std::string>* env)
    {
        std::string const program = dir + "/voska";
        EXPECT_TRUE(copy_file(build_dir() + "/voska", program, 0755));
        std::vector<std::string> const own = other_user_env(dir, other_uid);
        env->insert(env->end(), own.begin(), own.end());
        return program;
    }

    std::string dir;
    x_server x{-1, ""};
};

TEST_P(LoadFault, OneMessageStatusOneNothingLaterOpened)
{
    fault_case const c = GetParam();
    bool other = false;
    if (c.kind == unreadable) {
        std::string const why = unreadable_runs(dir, &other);
        if (!why.empty()) {
            GTEST_SKIP() << why;
        }
    }
    std::string const tex = build_dir() + "/tex/";
    std::string expected_err;
    for (int i = 0; i < my_picture_count; ++i) {
        std::string const from = tex + my_pictures[i].name;
        std::string const to = dir + "/tex/" + my_pictures[i].name;
        std::string const bytes = slurp(from);
        ASSERT_GE(bytes.size(), 54u) << from;
        header const h = header_of(bytes);
        if (i != c.index) {
            // Another user may not reach the build tree through a link.
            if (other) {
                ASSERT_TRUE(write_bytes(to, bytes) && chmod(to.c_str(), 0644) == 0) << to;
            } else {
                ASSERT_EQ(symlink(from.c_str(), to.c_str()), 0) << to;
            }
            if (i < c.index) {
                expected_err += report_of(i, h);
            }
            continue;
        }
        std::string const shown = std::string("tex/") + my_pictures[i].name;
        switch (c.kind) {
        case missing:
            expected_err += shown + ":can't open file.\n" + strerror(ENOENT) + "\n";
            break;
        case cut_to_20_bytes:
            // "BM" and the file header are there; the information header is
            // cut after 6 of its 40 bytes.
            ASSERT_TRUE(write_bytes(to, bytes.substr(0, 20)));
            expected_err += shown + ":bmih read fail.\n";
            break;
        case cut_in_pixels: {
            ASSERT_TRUE(write_bytes(to, bytes.substr(0, h.off_bits + 1000)));
            char msg[256];
            snprintf(msg, sizeof msg, ":size illegal rd(1000) != size(%u)\n",
                     buffer_size(h));
            expected_err += shown + msg;
            break;
        }
        case directory:
            ASSERT_EQ(mkdir(to.c_str(), 0755), 0);
            expected_err += shown + ": bmfh read fail.\n" + strerror(EISDIR) + "\n";
            break;
        case unreadable:
            ASSERT_TRUE(write_bytes(to, bytes));
            ASSERT_EQ(chmod(to.c_str(), 0), 0);
            expected_err += shown + ":can't open file.\n" + strerror(EACCES) + "\n";
            break;
        }
    }

    std::vector<std::string> argv = {"/usr/bin/strace", "-f", "-qq", "-e",
                                     "trace=open,openat", "-o", dir + "/trace"};
    // Mesa keeps a shader cache and says so on stderr when it cannot make
    // one: give every run a cache folder it can write.
    std::string const cache = dir + "/cache";
    ASSERT_EQ(mkdir(cache.c_str(), 0700), 0);
    std::vector<std::string> env = {"XDG_CACHE_HOME=" + cache};
    std::string program = build_dir() + "/voska";
    if (other) {
        env.clear();  // its own cache, in its own home
        program = prepare_other_user(&env);
        ASSERT_FALSE(HasFailure());
        for (std::string const& a : as_other_user()) {
            argv.push_back(a);
        }
    }
    argv.push_back(program);
    pid_t const pid =
        start_child(argv, dir, x, dir + "/stdout", dir + "/stderr", env);
    child_end const e = wait_child(pid, 60);
    if (!e.ended) {
        kill_child(pid);
    }
    ASSERT_TRUE(e.ended) << "voska still running after 60 s";
    EXPECT_FALSE(e.signalled) << "signal " << e.status;
    EXPECT_EQ(e.status, 1);

    std::string const err = slurp(dir + "/stderr");
    if (c.kind == cut_to_20_bytes || c.kind == cut_in_pixels) {
        // A short read sets no errno: the report, if any, is whatever an
        // earlier call left, one line of strerror text.
        ASSERT_EQ(err.compare(0, expected_err.size(), expected_err), 0)
            << "stderr:\n" << err << "expected to begin with:\n" << expected_err;
        std::string const rest = err.substr(expected_err.size());
        EXPECT_TRUE(rest.empty() || is_strerror_line(rest)) << "after the message: " << rest;
    } else {
        EXPECT_EQ(err, expected_err);
    }
    EXPECT_EQ(slurp(dir + "/stdout"), "");

    std::vector<std::string> want;
    for (int i = 0; i <= c.index; ++i) {
        want.push_back(std::string("tex/") + my_pictures[i].name);
    }
    EXPECT_EQ(opened_pictures(slurp(dir + "/trace")), want);
}

std::vector<fault_case> all_cases()
{
    std::vector<fault_case> cases;
    for (int i = 0; i < my_picture_count; ++i) {
        for (fault f : {missing, cut_to_20_bytes, cut_in_pixels, directory, unreadable}) {
            cases.push_back({i, f});
        }
    }
    return cases;
}

std::string case_name(::testing::TestParamInfo<fault_case> const& info)
{
    std::string file = my_pictures[info.param.index].name;
    file = file.substr(0, file.find('.'));
    if (file[0] == '-') {
        file = "minus" + file.substr(1);
    }
    return file + "_" + fault_names[info.param.kind];
}

INSTANTIATE_TEST_SUITE_P(EveryPicture, LoadFault, ::testing::ValuesIn(all_cases()),
                         case_name);

}  // namespace
