// my_exit, the one way out: the errno report on stderr (nothing when errno
// is 0, else exactly strerror and a newline), the status given, the texture
// names deleted and stdout flushed.  Each case dies in a child process.
#include "gl_test.h"
#include "show.h"

#include <GL/gl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace {

struct exit_case {
    char const* name;
    int err;
    int status;
    char const* stderr_regex;
};

void PrintTo(exit_case const& c, std::ostream* os)
{
    *os << c.name;
}

// The texts are glibc's.
exit_case const exit_cases[] = {
    {"no_error_status_0", 0, 0, "^$"},
    {"no_error_status_1", 0, 1, "^$"},
    {"enoent_status_1", ENOENT, 1, "^No such file or directory\n$"},
    {"eisdir_status_0", EISDIR, 0, "^Is a directory\n$"},
    {"eacces_status_42", EACCES, 42, "^Permission denied\n$"},
};

class my_exit_reports : public ::testing::TestWithParam<exit_case> {
protected:
    void SetUp() override { gl_test_window(); }
};

TEST_P(my_exit_reports, errno_then_exits_with_the_status)
{
    exit_case const& c = GetParam();
    EXPECT_EXIT(
        {
            errno = c.err;  // gtest itself may leave errno set
            my_exit(c.status);
        },
        ::testing::ExitedWithCode(c.status), c.stderr_regex);
}

INSTANTIATE_TEST_SUITE_P(shell, my_exit_reports, ::testing::ValuesIn(exit_cases),
                         [](auto const& info) { return info.param.name; });

unsigned int* groups[] = {my_tex_positive, my_tex_negative, &my_tex_photo,
                          my_tex_string};
int const group_sizes[] = {6, 3, 1, 2};

// Runs inside exit(), after my_exit has done its part.
void count_live_names()
{
    int live = 0;
    for (int g = 0; g < 4; ++g) {
        for (int i = 0; i < group_sizes[g]; ++i) {
            live += glIsTexture(groups[g][i]) ? 1 : 0;
        }
    }
    fprintf(stderr, "live %d\n", live);
}

// Makes all twelve names real textures, checks that they are, then exits
// with a hook that counts the ones left.
[[noreturn]] void exit_with_live_textures()
{
    unsigned char const texel[4] = {9, 9, 9, 9};
    for (int g = 0; g < 4; ++g) {
        glGenTextures(group_sizes[g], groups[g]);
        for (int i = 0; i < group_sizes[g]; ++i) {
            glBindTexture(GL_TEXTURE_2D, groups[g][i]);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA,
                         GL_UNSIGNED_BYTE, texel);
        }
    }
    count_live_names();  // control: "live 12" before the exit
    atexit(count_live_names);
    errno = 0;
    my_exit(0);
}

// Leaves text in a fully buffered stdout redirected to the file, then exits.
[[noreturn]] void exit_with_buffered_stdout(std::string const& path)
{
    if (freopen(path.c_str(), "w", stdout) == nullptr) {
        abort();
    }
    setvbuf(stdout, nullptr, _IOFBF, 4096);
    printf("key: x(120)");  // no newline, still in the buffer
    errno = 0;
    my_exit(0);
}

class my_exit_cleans_up : public ::testing::Test {
protected:
    void SetUp() override { gl_test_window(); }
};

TEST_F(my_exit_cleans_up, deletes_every_texture_name_group)
{
    EXPECT_EXIT(exit_with_live_textures(), ::testing::ExitedWithCode(0),
                "^live 12\nlive 0\n$");
}

// A folder of this run's own, made once and found again by the death test's
// re-run child through the environment (no other run, of this user or
// another, shares it).
std::string exit_stdout_path()
{
    char const* const name = "VOSKA_TEST_EXIT_DIR";
    if (getenv(name) == nullptr) {
        char tmpl[] = "/tmp/voska-exit-XXXXXX";
        if (mkdtemp(tmpl) == nullptr) {
            return "";
        }
        setenv(name, tmpl, 1);
    }
    return std::string(getenv(name)) + "/stdout";
}

TEST_F(my_exit_cleans_up, flushes_buffered_stdout)
{
    std::string const path = exit_stdout_path();
    ASSERT_NE(path, "");
    EXPECT_EXIT(exit_with_buffered_stdout(path), ::testing::ExitedWithCode(0),
                "^$");
    std::ifstream in(path);
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), "key: x(120)");
    unlink(path.c_str());
    rmdir(getenv("VOSKA_TEST_EXIT_DIR"));
}

}  // namespace
