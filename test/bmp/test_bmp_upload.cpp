// bmp_read linked with a recording GL: the exact calls in their order and the
// exact bytes handed to the upload, filler included, which a real GL never
// shows.
#include "bmp_bytes.h"
#include "bmp_test_files.h"
#include "fake_gl.h"
#include "tool.h"

#include <GL/gl.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <tuple>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>

// With this set, fstat fails, as it would for a file whose length is not
// known: the loader then allocates and lets the read find the file short.
bool fstat_fails = false;
int fstat_failed;

extern "C" int fstat(int fd, struct stat* st)
{
    if (fstat_fails) {
        ++fstat_failed;
        errno = EIO;
        return -1;
    }
    return fstatat(fd, "", st, AT_EMPTY_PATH);
}

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

struct upload_case {
    char const* name;
    int width, height, bits;
    unsigned int texmode;
    char const* image_call;
};

upload_case const upload_cases[] = {
    {"Rgb3Wide", 3, 2, 24, GL_RGB, "image 3553 0 6407 3 2 0 6407 5121"},
    {"Rgb4Wide", 4, 3, 24, GL_RGB, "image 3553 0 6407 4 3 0 6407 5121"},
    {"Rgb1Wide", 1, 3, 24, GL_RGB, "image 3553 0 6407 1 3 0 6407 5121"},
    {"GreyAsLuminance", 10, 2, 8, GL_RGB, "image 3553 0 6409 10 2 0 6409 5121"},
    {"GreyAsAlpha", 3, 3, 8, GL_ALPHA, "image 3553 0 6406 3 3 0 6406 5121"},
    {"GreyLuminanceAsked", 5, 2, 8, GL_LUMINANCE,
     "image 3553 0 6409 5 2 0 6409 5121"},
    // Pairings the show never asks for: one byte a pixel out of three.
    {"RgbAsAlpha", 3, 2, 24, GL_ALPHA, "image 3553 0 6406 3 2 0 6406 5121"},
    {"RgbAsLuminance", 2, 2, 24, GL_LUMINANCE, "image 3553 0 6409 2 2 0 6409 5121"},
};

// What the caller left in the unpack state before the load.
struct caller_state {
    char const* name;
    fake_gl_unpack_state unpack;
};

caller_state const caller_states[] = {
    {"Defaults", {4, 0, 0, 0}},
    // Under these, a loader that kept them would read past every file here.
    {"Align8RowLength20", {8, 20, 0, 0}},
    {"Align1Skips", {1, 0, 3, 5}},
    {"Align2AllSet", {2, 7, 1, 2}},
};

void set_unpack(fake_gl_unpack_state const& u)
{
    glPixelStorei(GL_UNPACK_ALIGNMENT, u.alignment);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, u.row_length);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, u.skip_rows);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, u.skip_pixels);
}

}  // namespace

// Outside the anonymous namespace, where the failure messages look for it.
std::ostream& operator<<(std::ostream& os, fake_gl_unpack_state const& u)
{
    return os << "{alignment " << u.alignment << ", row length " << u.row_length
              << ", skip rows " << u.skip_rows << ", skip pixels " << u.skip_pixels
              << "}";
}

namespace {

void PrintTo(upload_case const& c, std::ostream* os)
{
    *os << c.name;
}

void PrintTo(caller_state const& c, std::ostream* os)
{
    *os << c.name;
}

using upload_param = std::tuple<upload_case, caller_state>;

class BmpUpload : public testing::TestWithParam<upload_param> {
protected:
    void SetUp() override
    {
        dir = make_test_dir();
        fake_gl_reset();
    }
    void TearDown() override { remove_test_dir(dir); }
    std::string dir;
};

TEST_P(BmpUpload, CallsAndBytesAsTheFileSays)
{
    upload_case const& c = std::get<0>(GetParam());
    fake_gl_unpack_state const& caller = std::get<1>(GetParam()).unpack;
    bmp_header h;
    h.width = c.width;
    h.height = c.height;
    h.bit_count = static_cast<uint16_t>(c.bits);
    std::vector<unsigned char> const file = bmp_file(h);
    std::string const path = dir + "/" + c.name + ".bmp";
    write_file(path, file);
    ASSERT_TRUE(!HasFatalFailure());

    set_unpack(caller);
    fake_gl_calls.clear();
    CaptureStderr();
    int const result = bmp_read(7, path.c_str(), c.texmode);
    GetCapturedStderr();
    ASSERT_EQ(result, 0);

    // 3317 GL_UNPACK_ALIGNMENT, 3314 _ROW_LENGTH, 3315 _SKIP_ROWS,
    // 3316 _SKIP_PIXELS: read, set to the defaults around the upload alone,
    // and given back.
    auto const store = [](unsigned pname, int v) {
        return "store " + std::to_string(pname) + " " + std::to_string(v) + " 0";
    };
    std::vector<std::string> const calls = {
        "bind 3553 7 0",
        "param 3553 10240 9729",  // GL_TEXTURE_MAG_FILTER, GL_LINEAR
        "param 3553 10241 9729",  // GL_TEXTURE_MIN_FILTER, GL_LINEAR
        "get 3317 0 0",
        "get 3314 0 0",
        "get 3315 0 0",
        "get 3316 0 0",
        store(3317, 4),
        store(3314, 0),
        store(3315, 0),
        store(3316, 0),
        c.image_call,
        store(3317, caller.alignment),
        store(3314, caller.row_length),
        store(3315, caller.skip_rows),
        store(3316, caller.skip_pixels),
    };
    EXPECT_EQ(fake_gl_calls, calls);
    EXPECT_EQ(fake_gl_unpack_used, fake_gl_unpack_state());
    EXPECT_EQ(fake_gl_unpack, caller);

    // The pixel array as stored, each pixel's first and third byte swapped
    // in a colour file, every filler byte as it was.  An upload of one byte
    // a pixel from a colour file reads less than the buffer, never more.
    size_t const row = bmp_row_size(c.width, c.bits);
    std::vector<unsigned char> want(file.end() - row * c.height, file.end());
    if (c.bits == 24) {
        for (int r = 0; r < c.height; ++r) {
            for (int x = 0; x < c.width; ++x) {
                std::swap(want[r * row + 3 * x], want[r * row + 3 * x + 2]);
            }
        }
    }
    if (c.bits == 24 && c.texmode != GL_RGB) {
        want.resize(bmp_row_size(c.width, 8) * c.height);
    }
    EXPECT_EQ(fake_gl_pixels, want);
}

INSTANTIATE_TEST_SUITE_P(
    Files, BmpUpload,
    testing::Combine(testing::ValuesIn(upload_cases), testing::ValuesIn(caller_states)),
    [](testing::TestParamInfo<upload_param> const& i) {
        return std::string(std::get<0>(i.param).name) + "_" + std::get<1>(i.param).name;
    });

// Any other texmode is refused before the file is opened, whatever the
// file: not one GL call, not even a query, and the message names the mode.
TEST(BmpUploadRefused, OtherTexmodesMakeNoCall)
{
    unsigned int const modes[] = {
        GL_RGBA, GL_LUMINANCE_ALPHA, GL_BGR, GL_BGRA, GL_RGB8, GL_RED,
        GL_COLOR_INDEX, GL_DEPTH_COMPONENT, 0, 3, 0xffffffff,
    };
    std::string const dir = make_test_dir();
    std::string const grey = dir + "/grey.bmp";
    std::string const colour = dir + "/colour.bmp";
    write_file(grey, bmp_file(header(64, 64, 8)));
    write_file(colour, bmp_file(header(4, 4, 24)));
    std::string const paths[] = {grey, colour, dir + "/missing.bmp"};
    for (unsigned int mode : modes) {
        for (std::string const& path : paths) {
            SCOPED_TRACE(path + " as " + std::to_string(mode));
            fake_gl_reset();
            int const fds = open_fd_count();
            CaptureStderr();
            errno = 0;
            int const result = bmp_read(1, path.c_str(), mode);
            int const saved_errno = errno;
            std::string const err = GetCapturedStderr();
            char want[96];
            snprintf(want, sizeof want, ":Texmode(%08x) is not supported.\n", mode);
            EXPECT_EQ(result, 1);
            EXPECT_EQ(err, path + want);
            EXPECT_TRUE(fake_gl_calls.empty());
            EXPECT_EQ(open_fd_count(), fds);
            EXPECT_EQ(saved_errno, 0) << "the file was opened";
        }
    }
    remove_test_dir(dir);
}

// Row size 12 for three colour pixels: bytes 9 to 11 of every row are
// filler and come through unchanged, the rest swapped in threes.
TEST(BmpUploadFiller, ThreeWideRowsByHand)
{
    std::string const dir = make_test_dir();
    std::string const path = dir + "/three.bmp";
    bmp_header h;
    h.width = 3;
    h.height = 2;
    std::vector<unsigned char> file = bmp_headers(h);
    unsigned char const pixels[24] = {
        1, 2, 3, 4, 5, 6, 7, 8, 9, 90, 91, 92,            // bottom row
        10, 11, 12, 13, 14, 15, 16, 17, 18, 93, 94, 95,  // top row
    };
    file.insert(file.end(), pixels, pixels + 24);
    write_file(path, file);
    fake_gl_reset();
    CaptureStderr();
    EXPECT_EQ(bmp_read(1, path.c_str(), GL_RGB), 0);
    GetCapturedStderr();
    std::vector<unsigned char> const want = {
        3, 2, 1, 6, 5, 4, 9, 8, 7, 90, 91, 92,
        12, 11, 10, 15, 14, 13, 18, 17, 16, 93, 94, 95,
    };
    EXPECT_EQ(fake_gl_pixels, want);
    remove_test_dir(dir);
}

// The read itself still finds a file short when its length was not known
// beforehand, and releases the buffer (LeakSanitizer watches).
struct short_case {
    char const* name;
    int64_t off_bits;
    size_t drop;
    char const* message;
};

short_case const short_cases[] = {
    {"OneByteShort", -1, 1, ":size illegal rd(23) != size(24)\n"},
    {"OffsetPastEnd", 4096, 0, ":size illegal rd(0) != size(24)\n"},
};

TEST(BmpShortRead, FoundByTheReadWhenTheLengthIsUnknown)
{
    std::string const dir = make_test_dir();
    for (short_case const& c : short_cases) {
        SCOPED_TRACE(c.name);
        bmp_header h;
        h.width = 3;
        h.height = 2;
        h.off_bits = c.off_bits;
        std::vector<unsigned char> file = bmp_file(h);
        file.resize(file.size() - c.drop);
        std::string const path = dir + "/" + c.name + ".bmp";
        write_file(path, file);
        fake_gl_reset();
        int const fds = open_fd_count();
        fstat_fails = true;
        fstat_failed = 0;
        CaptureStderr();
        int const result = bmp_read(1, path.c_str(), GL_RGB);
        std::string const err = GetCapturedStderr();
        fstat_fails = false;
        EXPECT_GT(fstat_failed, 0) << "the loader did not ask for the length";
        EXPECT_EQ(result, 1);
        EXPECT_EQ(err, path + c.message);
        EXPECT_TRUE(fake_gl_calls.empty());
        EXPECT_EQ(open_fd_count(), fds);
    }
    remove_test_dir(dir);
}

}  // namespace
