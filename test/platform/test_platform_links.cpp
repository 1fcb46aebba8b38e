// Which shared libraries each program asks for by name (its DT_NEEDED
// entries): the recorder and the show's core with a fake platform name no
// window toolkit, X or GLX library; the desktop show names freeglut.
#include <gtest/gtest.h>

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<char> read_all(char const* path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

// The DT_NEEDED names of a 64-bit ELF file, in order; a failure names what
// is wrong with the file.
::testing::AssertionResult needed_of(char const* path, std::vector<std::string>* out)
{
    std::vector<char> const f = read_all(path);
    Elf64_Ehdr eh;
    if (f.size() < sizeof eh || memcmp(f.data(), ELFMAG, SELFMAG) != 0 ||
        f[EI_CLASS] != ELFCLASS64) {
        return ::testing::AssertionFailure() << path << ": not a 64-bit ELF file";
    }
    memcpy(&eh, f.data(), sizeof eh);
    auto section = [&](size_t i, Elf64_Shdr* sh) {
        size_t const at = eh.e_shoff + i * sizeof *sh;
        if (i >= eh.e_shnum || at + sizeof *sh > f.size()) {
            return false;
        }
        memcpy(sh, f.data() + at, sizeof *sh);
        return sh->sh_offset + sh->sh_size <= f.size();
    };
    for (size_t i = 0; i < eh.e_shnum; ++i) {
        Elf64_Shdr dyn, str;
        if (!section(i, &dyn) || dyn.sh_type != SHT_DYNAMIC) {
            continue;
        }
        if (!section(dyn.sh_link, &str)) {
            return ::testing::AssertionFailure() << path << ": no string table";
        }
        for (size_t k = 0; (k + 1) * sizeof(Elf64_Dyn) <= dyn.sh_size; ++k) {
            Elf64_Dyn d;
            memcpy(&d, f.data() + dyn.sh_offset + k * sizeof d, sizeof d);
            if (d.d_tag == DT_NULL) {
                break;
            }
            if (d.d_tag == DT_NEEDED && d.d_un.d_val < str.sh_size) {
                out->push_back(f.data() + str.sh_offset + d.d_un.d_val);
            }
        }
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << path << ": no dynamic section";
}

// freeglut, X and its protocol libraries, and libGL (which brings GLX, and
// with it X).
bool is_window_library(std::string const& name)
{
    for (char const* prefix : {"libglut.", "libX", "libxcb", "libGL.", "libGLX", "libwayland"}) {
        if (name.compare(0, strlen(prefix), prefix) == 0) {
            return true;
        }
    }
    return false;
}

std::string joined(std::vector<std::string> const& names)
{
    std::string s;
    for (auto const& n : names) {
        s += (s.empty() ? "" : " ") + n;
    }
    return s;
}

struct program {
    char const* name;
    char const* path;
    char const* must_have;  // a name it must list, so the list is real
    bool window;            // lists a window library
};

void PrintTo(program const& p, std::ostream* os)
{
    *os << p.name;
}

program const programs[] = {
    {"recorder", RENDER_PATH, "libEGL.so.1", false},
    {"core_with_a_fake_platform", CORE_TEST_PATH, "libEGL.so.1", false},
    {"desktop_show", VOSKA_PATH, "libglut.so.3", true},
};

class platform_links : public ::testing::TestWithParam<program> {};

TEST_P(platform_links, window_libraries_only_where_there_is_a_window)
{
    program const& p = GetParam();
    std::vector<std::string> names;
    ASSERT_TRUE(needed_of(p.path, &names));
    bool listed = false, window = false;
    for (auto const& n : names) {
        listed = listed || n.compare(0, strlen(p.must_have), p.must_have) == 0;
        window = window || is_window_library(n);
    }
    EXPECT_TRUE(listed) << p.must_have << " not in: " << joined(names);
    EXPECT_EQ(window, p.window) << joined(names);
}

INSTANTIATE_TEST_SUITE_P(programs, platform_links, ::testing::ValuesIn(programs),
                         [](auto const& info) { return info.param.name; });

}  // namespace
