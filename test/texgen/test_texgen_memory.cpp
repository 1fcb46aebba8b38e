// Out of memory, wherever a run meets it, is one line and status 1, and the
// folder is as it was: texgen is run with less and less address space
// (RLIMIT_AS), so that it fails in one step after another of its work.
#include "photo_files.h"
#include "texgen_run.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

namespace {

std::vector<std::string> lines_of(std::string const& text)
{
    std::vector<std::string> out;
    for (size_t at = 0; at < text.size();) {
        size_t const end = text.find('\n', at);
        out.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
}

std::string last_line(std::string const& text)
{
    std::vector<std::string> const all = lines_of(text);
    return all.empty() ? "" : all.back();
}

class TexgenMemory : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = scratch_dir();
        // An earlier set, with a file and a folder of the user's beside it.
        ASSERT_EQ(mkdir((dir + "/tex").c_str(), 0777), 0);
        for (std::string const& name : texgen_file_names()) {
            write_file(dir + "/tex/" + name, "earlier " + name + "\n");
        }
        write_file(dir + "/tex/notes.txt", "mine\n");
        ASSERT_EQ(mkdir((dir + "/tex/sub").c_str(), 0777), 0);
        write_file(dir + "/tex/sub/more.txt", "mine too\n");
        // A progressive photo, which is held whole while it decodes.
        test_picture const p = picture_of(1600, 1200, 3, [](int x, int y, unsigned char* k) {
            k[0] = static_cast<unsigned char>(x), k[1] = static_cast<unsigned char>(y);
            k[2] = static_cast<unsigned char>(x ^ y);
        });
        jpeg_options o;
        o.progressive = true;
        write_file(dir + "/photo.jpg", jpeg_bytes(p, o));
    }
    void TearDown() override { remove_tree(dir); }

    texgen_result run_with(long bytes)
    {
        texgen_how how;
        how.address_space_limit = bytes;
        return texgen_run({"--photo", dir + "/photo.jpg", "--line", "3=\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d "
                           "\xe0\xa4\xa8\xe0\xa4\xae\xe0\xa4\xb8\xe0\xa5\x8d\xe0\xa4\xa4\xe0\xa5\x87",
                           "--out", dir + "/tex"},
                          how);
    }

    std::string dir;
};

TEST_F(TexgenMemory, OutOfMemoryIsOneLineAndChangesNothing)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer cannot run under an address-space limit";
#endif
    auto const before = tree_snapshot(dir);
    int out_of_memory = 0;
    // Whether a run under the limit succeeded; either way it kept its
    // promise, and the earlier set is put back after a success.
    auto judge = [&](long bytes) {
        texgen_result const r = run_with(bytes);
        std::string const at = "under " + std::to_string(bytes >> 10) + " KiB: ";
        EXPECT_EQ(r.signal, 0) << at << r.err;
        if (r.status == 0) {
            EXPECT_EQ(read_file(dir + "/tex/notes.txt"), "mine\n") << at;
            EXPECT_EQ(read_file(dir + "/tex/sub/more.txt"), "mine too\n") << at;
            EXPECT_EQ(read_file(dir + "/tex/string.bmp").size(), 1078u + 1024 * 1024) << at;
            for (std::string const& name : texgen_file_names()) {
                write_file(dir + "/tex/" + name, "earlier " + name + "\n");
            }
        } else if (r.err.find("error while loading shared libraries") != std::string::npos) {
            EXPECT_EQ(r.status, 127) << at << r.err;  // the loader's, before texgen runs
        } else {
            // One line says why, after the notes of fonts standing in.
            EXPECT_EQ(r.status, 1) << at << r.err;
            std::string const last = last_line(r.err);
            EXPECT_EQ(last.rfind("texgen: ", 0), 0u) << at << r.err;
            for (std::string const& note : lines_of(r.err.substr(0, r.err.size() - last.size() - 1))) {
                EXPECT_NE(note.find(": drawn with "), std::string::npos) << at << r.err;
            }
            out_of_memory += last == "texgen: out of memory";
        }
        EXPECT_TRUE(tree_snapshot(dir) == before) << at << "the folder is not as it was";
        return r.status == 0;
    };

    // Up in steps of 4 MiB until a run succeeds; then the 4 MiB below that
    // again in steps of 512 KiB, where the last steps of a run fail.
    long const mib = 1L << 20;
    long enough = 0;
    for (long limit = 8 * mib; limit <= 512 * mib && enough == 0; limit += 4 * mib) {
        if (judge(limit)) {
            enough = limit;
        }
    }
    ASSERT_GT(enough, 0) << "no run succeeded under 512 MiB";
    for (long limit = enough - 4 * mib; limit < enough; limit += mib / 2) {
        judge(limit);
    }
    EXPECT_GT(out_of_memory, 0);
}

}  // namespace
