// What the browser's module (web/voska.wasm) asks of the page: GL calls of
// the subset the page's GL layer serves, the web platform's few functions
// and WASI; no window toolkit.  Read from the module's import section.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Without VOSKA_BUILD the module is looked up under the current directory, so the test then
// depends on where it is started.
std::string build()
{
    char const* b = getenv("VOSKA_BUILD");
    return b != nullptr ? b : ".";
}

// A cursor over bytes it does not own: the vector must outlive it. Once ok turns false nothing
// sets it back, so a caller may read several values and test ok once at the end.
struct reader {
    std::vector<unsigned char> const& b;
    size_t at;
    bool ok = true;

    // Unsigned LEB128: seven bits a byte, lowest first, the top bit set while more follow. Bytes
    // 0x80 0x02 give 0 | 2 << 7 = 256. A number that has not ended after five bytes fails, as does
    // one cut off by the end of the data.
    uint32_t leb()
    {
        uint32_t v = 0;
        for (int shift = 0; shift < 35; shift += 7) {
            if (at >= b.size()) {
                ok = false;
                return 0;
            }
            unsigned char const c = b[at++];
            v |= static_cast<uint32_t>(c & 0x7f) << shift;
            if ((c & 0x80) == 0) {
                return v;
            }
        }
        ok = false;
        return 0;
    }
    std::string name()
    {
        uint32_t const n = leb();
        if (!ok || at + n > b.size()) {
            ok = false;
            return "";
        }
        std::string s(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n));
        at += n;
        return s;
    }
};

// (module, name) of every import, or a failure naming what is wrong.
::testing::AssertionResult imports_of(std::string const& path,
                                      std::vector<std::pair<std::string, std::string>>* out)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> const b((std::istreambuf_iterator<char>(in)), {});
    // Four bytes of magic and four of version; sections begin at offset 8, where the reader
    // starts.
    if (b.size() < 8 || b[0] != 0 || b[1] != 'a' || b[2] != 's' || b[3] != 'm' || b[4] != 1) {
        return ::testing::AssertionFailure() << path << ": not a wasm module";
    }
    reader r{b, 8};
    while (r.ok && r.at < b.size()) {
        unsigned char const id = b[r.at++];
        uint32_t const size = r.leb();
        size_t const end = r.at + size;
        // A section running past the file ends the walk, which then reports that no import section
        // was found.
        if (!r.ok || end > b.size()) {
            break;
        }
        // Section 2 holds the imports; the others are skipped whole by their size.
        if (id == 2) {
            uint32_t const count = r.leb();
            for (uint32_t i = 0; r.ok && i < count; ++i) {
                std::string const module = r.name();
                std::string const field = r.name();
                // Kind 0 is a function. An entry cut short gets 0xff, so it fails here rather than
                // passing for one.
                unsigned char const kind = r.at < end ? b[r.at++] : 0xff;
                if (kind != 0) {
                    return ::testing::AssertionFailure() << path << ": imports " << module << "."
                                                         << field << ", which is no function";
                }
                r.leb();  // the function's type
                out->push_back({module, field});
            }
            // A count larger than the entries present leaves ok false, so a partly filled list is
            // never reported as success.
            return r.ok ? ::testing::AssertionSuccess()
                        : ::testing::AssertionFailure() << path << ": a broken import section";
        }
        r.at = end;
    }
    return ::testing::AssertionFailure() << path << ": no import section";
}

// Blank lines are dropped and repeats collapse. An unreadable file gives an empty set, which the
// test's size check catches.
std::set<std::string> lines_of_file(std::string const& path)
{
    std::set<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) {
            lines.insert(line);
        }
    }
    return lines;
}

TEST(WasmModule, ImportsGlThePlatformAndWasiOnly)
{
    std::vector<std::pair<std::string, std::string>> imports;
    ASSERT_TRUE(imports_of(build() + "/web/voska.wasm", &imports));
    char const* source = getenv("VOSKA_SOURCE");
    ASSERT_NE(source, nullptr);
    std::set<std::string> const gl = lines_of_file(std::string(source) + "/src/web/gl_imports.txt");
    ASSERT_GT(gl.size(), 20u);
    std::set<std::string> const platform = {"post_redisplay", "idle", "glyph", "glyph_width",
                                            "now"};
    std::set<std::string> gl_seen, platform_seen;
    for (auto const& [module, name] : imports) {
        EXPECT_EQ(name.find("glut"), std::string::npos) << module << "." << name;
        if (module == "env") {
            // The list is an upper bound: the module may leave listed calls unused, but may import
            // none outside it.
            EXPECT_EQ(gl.count(name), 1u) << "a GL call the page does not serve: " << name;
            gl_seen.insert(name);
        } else if (module == "voska") {
            EXPECT_EQ(platform.count(name), 1u) << name;
            platform_seen.insert(name);
        } else {
            EXPECT_EQ(module, "wasi_snapshot_preview1") << name;
        }
    }
    // The show's frame code is in there: it draws quads and glyphs.
    EXPECT_EQ(gl_seen.count("glBegin"), 1u);
    EXPECT_EQ(gl_seen.count("glRasterPos2f"), 1u);
    // Equality works both ways here: an unused platform function fails the test just as an unknown
    // one does.
    EXPECT_EQ(platform_seen, platform);
}

}  // namespace
