// bmp_read against files made byte by byte, in the show's own window: every
// refusal with its exact message and no trace in the GL, and good files read
// back from the texture they became.
#include "bmp_bytes.h"
#include "bmp_test_files.h"
#include "gl_test.h"
#include "mesa_leaks.h"
#include "tool.h"

#include <GL/gl.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <tuple>

#include <sys/resource.h>

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

enum file_kind { bytes, directory, missing, fifo_alone, fifo_with_header };

struct bad_case {
    char const* name;
    file_kind kind;
    std::vector<unsigned char> data;
    char const* message;  // after "<path>"
    unsigned int texmode = GL_RGB;
};

std::vector<unsigned char> bm_then_zeros(size_t n)
{
    std::vector<unsigned char> v(n, 0);
    if (n >= 2) {
        v[0] = 'B';
        v[1] = 'M';
    }
    return v;
}

std::vector<unsigned char> truncated(std::vector<unsigned char> v, size_t drop)
{
    v.resize(v.size() - drop);
    return v;
}

std::vector<unsigned char> png_signature()
{
    std::vector<unsigned char> v = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n',
                                    0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    v.resize(64, 0);
    return v;
}

std::vector<unsigned char> offset_past_end()
{
    bmp_header h = header(2, 2, 24);
    h.off_bits = 4096;
    return bmp_file(h);
}

// The old OS/2 form: a 12-byte header of 16-bit sizes, a colour table of
// three-byte entries.  Read as a 40-byte header, the table's first entries
// land where the compression would be.
std::vector<unsigned char> os2_file(uint16_t w, uint16_t h, uint16_t bits)
{
    uint32_t const table = bits == 8 ? 3 * 256 : 0;
    std::vector<unsigned char> v = {'B', 'M'};
    put_le(v, 0, 4);
    put_le(v, 0, 4);
    put_le(v, 14 + 12 + table, 4);
    put_le(v, 12, 4);
    put_le(v, w, 2);
    put_le(v, h, 2);
    put_le(v, 1, 2);
    put_le(v, bits, 2);
    for (uint32_t i = 0; i < table / 3; ++i) {
        v.insert(v.end(), {static_cast<unsigned char>(i), static_cast<unsigned char>(i),
                           static_cast<unsigned char>(i)});
    }
    v.resize(v.size() + bmp_row_size(w, bits) * h, 0x33);
    return v;
}

// 40 bytes of information header whose biSize field says size.
std::vector<unsigned char> header_size_says(uint32_t size, uint32_t compression = 0)
{
    std::vector<unsigned char> v = bmp_file(header(4, 4, 8, compression));
    v[14] = static_cast<unsigned char>(size);
    v[15] = static_cast<unsigned char>(size >> 8);
    v[16] = static_cast<unsigned char>(size >> 16);
    v[17] = static_cast<unsigned char>(size >> 24);
    return v;
}

bad_case const bad_cases[] = {
    {"Empty", bytes, {}, ": bmfh read fail.\n"},
    {"Thirteen", bytes, bm_then_zeros(13), ": bmfh read fail.\n"},
    {"Fourteen", bytes, bm_then_zeros(14), ":bmih read fail.\n"},
    {"FiftyThree", bytes, truncated(bmp_file(header(1, 1, 24)), 4 + 1),
     ":bmih read fail.\n"},
    {"Png", bytes, png_signature(), ":this file is not BMP.\n"},
    {"Rle8", bytes, bmp_file(header(4, 4, 8, 1)),
     ":Compression mode(1) is not supported.\n"},
    {"CompressionAllOnes", bytes, bmp_headers(header(4, 4, 24, 0xffffffff)),
     ":Compression mode(-1) is not supported.\n"},
    // Compression is looked at before the size.
    {"Rle8ZeroWidth", bytes, bmp_headers(header(0, 4, 8, 1)),
     ":Compression mode(1) is not supported.\n"},
    // Seeking past the end succeeds; the read then gets nothing.
    {"OffsetPastEnd", bytes, offset_past_end(),
     ":size illegal rd(0) != size(16)\n"},
    {"OneByteShort", bytes, truncated(bmp_file(header(3, 2, 24)), 1),
     ":size illegal rd(23) != size(24)\n"},
    {"LargestClaimShort", bytes, bmp_headers(header(16384, 16384, 24)),
     ":size illegal rd(0) != size(805306368)\n"},
    {"GreyRowMissing", bytes, truncated(bmp_file(header(10, 3, 8)), 12),
     ":size illegal rd(24) != size(36)\n"},
    {"ZeroWidth", bytes, bmp_file(header(0, 4, 24)),
     ":Size(0, 4) is not supported.\n"},
    {"ZeroHeight", bytes, bmp_file(header(4, 0, 8)),
     ":Size(4, 0) is not supported.\n"},
    {"NegativeHeight", bytes, bmp_headers(header(4, -4, 24)),
     ":Size(4, -4) is not supported.\n"},
    {"NegativeWidth", bytes, bmp_headers(header(-1, 4, 8)),
     ":Size(-1, 4) is not supported.\n"},
    {"MostNegativeWidth", bytes, bmp_headers(header(INT32_MIN, 1, 8)),
     ":Size(-2147483648, 1) is not supported.\n"},
    {"WidthOverMax", bytes, bmp_headers(header(16385, 1, 8)),
     ":Size(16385, 1) is not supported.\n"},
    {"HeightOverMax", bytes, bmp_headers(header(1, 16385, 8)),
     ":Size(1, 16385) is not supported.\n"},
    // 65536 * 65536 * 3 would wrap 32 bits; refused before any allocation.
    {"ProductOverflows", bytes, bmp_headers(header(65536, 65536, 24)),
     ":Size(65536, 65536) is not supported.\n"},
    {"Depth16", bytes, bmp_file(header(4, 4, 16)),
     ":Bit count(16) is not supported.\n"},
    {"Depth32", bytes, bmp_file(header(4, 4, 32)),
     ":Bit count(32) is not supported.\n"},
    {"Depth1", bytes, bmp_headers(header(4, 4, 1)),
     ":Bit count(1) is not supported.\n"},
    {"Depth0", bytes, bmp_headers(header(4, 4, 0)),
     ":Bit count(0) is not supported.\n"},
    // The size is looked at before the depth.
    {"ZeroWidthDepth16", bytes, bmp_headers(header(0, 4, 16)),
     ":Size(0, 4) is not supported.\n"},
    // fopen would succeed on a directory; its first read fails.
    {"Directory", directory, {}, ": bmfh read fail.\n"},
    {"Missing", missing, {}, ":can't open file.\n"},
    // Neither a FIFO without a writer nor one that is never written to may
    // block the loader; a FIFO cannot seek.
    {"FifoNoWriter", fifo_alone, {}, ": bmfh read fail.\n"},
    {"FifoHeaderOnly", fifo_with_header, bmp_headers(header(2, 2, 24)),
     ":seek fail.\n"},
    // Information headers shorter than 40 bytes, before their compression.
    {"Os2Grey", bytes, os2_file(4, 4, 8), ":Header size(12) is not supported.\n"},
    {"Os2Colour", bytes, os2_file(4, 3, 24), ":Header size(12) is not supported.\n"},
    {"HeaderSize0", bytes, header_size_says(0), ":Header size(0) is not supported.\n"},
    {"HeaderSize16", bytes, header_size_says(16),
     ":Header size(16) is not supported.\n"},
    {"HeaderSize39Rle8", bytes, header_size_says(39, 1),
     ":Header size(39) is not supported.\n"},
    // Under 54 bytes in all, 40 bytes of header cannot be read: the read
    // fails before the size is looked at.
    {"Os2Under54", bytes, os2_file(3, 2, 24), ":bmih read fail.\n"},
    // Texmodes with more bytes a pixel than the file holds, and any other
    // but the three: refused before the file is opened.
    {"RgbaGrey64", bytes, bmp_file(header(64, 64, 8)),
     ":Texmode(00001908) is not supported.\n", GL_RGBA},
    {"LuminanceAlphaGrey", bytes, bmp_file(header(64, 64, 8)),
     ":Texmode(0000190a) is not supported.\n", GL_LUMINANCE_ALPHA},
    {"RgbaColour", bytes, bmp_file(header(4, 4, 24)),
     ":Texmode(00001908) is not supported.\n", GL_RGBA},
    {"SizedRgb8", bytes, bmp_file(header(4, 4, 24)),
     ":Texmode(00008051) is not supported.\n", GL_RGB8},
    {"ModeZeroMissing", missing, {}, ":Texmode(00000000) is not supported.\n", 0},
    {"ModeAllOnesOs2", bytes, os2_file(4, 4, 8),
     ":Texmode(ffffffff) is not supported.\n", 0xffffffff},
};

// Test names show the case name, not the bytes.
void PrintTo(bad_case const& c, std::ostream* os)
{
    *os << c.name;
}

class BmpRefused : public testing::TestWithParam<bad_case> {
protected:
    void SetUp() override
    {
        gl_test_window();
        keep_modules_loaded();
        dir = make_test_dir();
    }
    void TearDown() override
    {
        if (writer >= 0) {
            close(writer);
        }
        remove_test_dir(dir);
    }
    std::string dir;
    int writer = -1;
};

GLint bound_param(GLenum pname)
{
    GLint v = -1;
    glGetTexParameteriv(GL_TEXTURE_2D, pname, &v);
    return v;
}

GLint level0(GLenum pname)
{
    GLint v = -1;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, pname, &v);
    return v;
}

TEST_P(BmpRefused, OneMessageNoGlCallNothingLeftOpen)
{
    bad_case const& c = GetParam();
    std::string const path = dir + "/" + c.name + ".bmp";
    switch (c.kind) {
    case bytes:
        write_file(path, c.data);
        break;
    case directory:
        ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
        break;
    case missing:
        break;
    case fifo_alone:
    case fifo_with_header:
        ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
        if (c.kind == fifo_with_header) {
            // Read and write end at once, so the open does not wait.
            writer = open(path.c_str(), O_RDWR);
            ASSERT_GE(writer, 0);
            ASSERT_EQ(write(writer, c.data.data(), c.data.size()),
                      static_cast<ssize_t>(c.data.size()));
        }
        break;
    }
    ASSERT_TRUE(!HasFatalFailure());

    // A texture bound before the call, whose filters a stray call would set.
    GLuint fresh = 0;
    glGenTextures(1, &fresh);
    unsigned int const other = gl_test_texture(1, 1, GL_RGB, {1, 2, 3});
    while (glGetError() != GL_NO_ERROR) {
    }

    int const fds = open_fd_count();
    alarm(10);  // a loader that blocks fails here instead of hanging ctest
    CaptureStderr();
    errno = 0;
    int const result = bmp_read(fresh, path.c_str(), c.texmode);
    int const saved_errno = errno;
    std::string const err = GetCapturedStderr();
    alarm(0);

    EXPECT_EQ(result, 1);
    EXPECT_EQ(err, path + c.message);
    EXPECT_EQ(open_fd_count(), fds);
    if (c.kind == missing) {
        // Only a file the loader tried to open.
        EXPECT_EQ(saved_errno, c.texmode == GL_RGB ? ENOENT : 0);
    }

    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    GLint binding = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &binding);
    EXPECT_EQ(binding, static_cast<GLint>(other));
    EXPECT_EQ(bound_param(GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    EXPECT_EQ(bound_param(GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, fresh);
    EXPECT_EQ(level0(GL_TEXTURE_WIDTH), 0);
    // Still the default filters of a name never touched.
    EXPECT_EQ(bound_param(GL_TEXTURE_MIN_FILTER), GL_NEAREST_MIPMAP_LINEAR);
    EXPECT_EQ(bound_param(GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    GLuint names[2] = {fresh, other};
    glDeleteTextures(2, names);
}

INSTANTIATE_TEST_SUITE_P(Files, BmpRefused, testing::ValuesIn(bad_cases),
                         [](testing::TestParamInfo<bad_case> const& i) {
                             return std::string(i.param.name);
                         });

struct good_case {
    char const* name;
    bmp_header header;
    unsigned int texmode;
    unsigned int uploaded;  // the texture's format
    char const* report;     // the lines after "file   : <path>\n"
};

bmp_header long_header(int32_t w, int32_t h, uint16_t bits, uint32_t info,
                       uint32_t palette)
{
    bmp_header hd = header(w, h, bits);
    hd.info_size = info;
    hd.palette = palette;
    return hd;
}

good_case const good_cases[] = {
    // Row size 12 of which 9 are pixels.
    {"Rgb3Wide", header(3, 2, 24), GL_RGB, GL_RGB,
     "size   : 3, 2\nbufsize: 24\ntexmode: 00001907\n"},
    {"Rgb4Wide", header(4, 2, 24), GL_RGB, GL_RGB,
     "size   : 4, 2\nbufsize: 24\ntexmode: 00001907\n"},
    {"GreyAsLuminance", header(10, 3, 8), GL_RGB, GL_LUMINANCE,
     "size   : 10, 3\nbufsize: 36\ntexmode: 00001909\n"},
    {"GreyAsAlpha", header(5, 4, 8), GL_ALPHA, GL_ALPHA,
     "size   : 5, 4\nbufsize: 32\ntexmode: 00001906\n"},
    {"Grey1024", header(1024, 1024, 8), GL_ALPHA, GL_ALPHA,
     "size   : 1024, 1024\nbufsize: 1048576\ntexmode: 00001906\n"},
    // A 124-byte information header and a colour table, both seeked over:
    // the texture holds the indices, not the inverted ramp of the table.
    {"Header124WithTable", long_header(6, 2, 8, 124, 256), GL_RGB, GL_LUMINANCE,
     "size   : 6, 2\nbufsize: 16\ntexmode: 00001909\n"},
    {"Header108Rgb", long_header(3, 3, 24, 108, 0), GL_RGB, GL_RGB,
     "size   : 3, 3\nbufsize: 36\ntexmode: 00001907\n"},
    // The largest side taken.
    {"WidestTaken", header(16384, 1, 8), GL_ALPHA, GL_ALPHA,
     "size   : 16384, 1\nbufsize: 16384\ntexmode: 00001906\n"},
};

void PrintTo(good_case const& c, std::ostream* os)
{
    *os << c.name;
}

// The unpack parameters a caller may have left set before the load.
struct unpack_state {
    char const* name;
    GLint alignment, row_length, skip_rows, skip_pixels;
};

unpack_state const unpack_states[] = {
    {"Defaults", 4, 0, 0, 0},
    {"Align8RowLength20", 8, 20, 0, 0},
    {"Align1Skips", 1, 0, 2, 3},
    {"Align2AllSet", 2, 2000, 1, 1},
};

void PrintTo(unpack_state const& u, std::ostream* os)
{
    *os << u.name;
}

GLenum const unpack_names[4] = {GL_UNPACK_ALIGNMENT, GL_UNPACK_ROW_LENGTH,
                                GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS};

void set_unpack(unpack_state const& u)
{
    GLint const v[4] = {u.alignment, u.row_length, u.skip_rows, u.skip_pixels};
    for (int i = 0; i < 4; ++i) {
        glPixelStorei(unpack_names[i], v[i]);
    }
}

std::vector<GLint> get_unpack()
{
    std::vector<GLint> v(4, -1);
    for (int i = 0; i < 4; ++i) {
        glGetIntegerv(unpack_names[i], &v[i]);
    }
    return v;
}

using loaded_param = std::tuple<good_case, unpack_state>;

class BmpLoaded : public testing::TestWithParam<loaded_param> {
protected:
    void SetUp() override
    {
        gl_test_window();
        keep_modules_loaded();
        dir = make_test_dir();
    }
    void TearDown() override
    {
        set_unpack(unpack_states[0]);
        remove_test_dir(dir);
    }
    std::string dir;
};

// Whatever the caller left in the unpack state, the texture holds what the
// file holds, no byte past the buffer is read (AddressSanitizer watches),
// and the caller's state is back afterwards.
TEST_P(BmpLoaded, TextureHoldsThePicture)
{
    good_case const& c = std::get<0>(GetParam());
    unpack_state const& caller = std::get<1>(GetParam());
    bmp_header const& h = c.header;
    std::string const path = dir + "/" + c.name + ".bmp";
    std::vector<unsigned char> const file = bmp_file(h);
    write_file(path, file);
    ASSERT_TRUE(!HasFatalFailure());

    GLuint tex = 0;
    glGenTextures(1, &tex);
    unsigned int const other = gl_test_texture(1, 1, GL_RGB, {1, 2, 3});
    set_unpack(caller);
    while (glGetError() != GL_NO_ERROR) {
    }
    int const fds = open_fd_count();
    CaptureStderr();
    int const result = bmp_read(tex, path.c_str(), c.texmode);
    std::string const err = GetCapturedStderr();

    EXPECT_EQ(result, 0);
    std::vector<GLint> const caller_values = {caller.alignment, caller.row_length,
                                              caller.skip_rows, caller.skip_pixels};
    EXPECT_EQ(get_unpack(), caller_values);
    EXPECT_EQ(err, "file   : " + path + "\n" + c.report);
    EXPECT_EQ(open_fd_count(), fds);
    GLint binding = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &binding);
    EXPECT_EQ(binding, static_cast<GLint>(tex));
    EXPECT_EQ(level0(GL_TEXTURE_WIDTH), h.width);
    EXPECT_EQ(level0(GL_TEXTURE_HEIGHT), h.height);
    EXPECT_EQ(level0(GL_TEXTURE_INTERNAL_FORMAT), static_cast<GLint>(c.uploaded));
    EXPECT_EQ(bound_param(GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    EXPECT_EQ(bound_param(GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // Expected texels straight from the file: row r of the texture is stored
    // row r, and a colour pixel's bytes are blue, green, red.
    size_t const per = c.uploaded == GL_RGB ? 3 : 1;
    size_t const row = bmp_row_size(h.width, h.bit_count);
    size_t const off = file.size() - row * h.height;
    std::vector<unsigned char> want;
    for (int r = 0; r < h.height; ++r) {
        for (int x = 0; x < h.width; ++x) {
            unsigned char const* p = &file[off + r * row + x * per];
            if (per == 3) {
                want.insert(want.end(), {p[2], p[1], p[0]});
            } else {
                want.push_back(p[0]);
            }
        }
    }
    std::vector<unsigned char> got(want.size() + 16, 0x5a);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, c.uploaded, GL_UNSIGNED_BYTE, got.data());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Nothing past the picture written.
    EXPECT_EQ(got[want.size()], 0x5a);
    got.resize(want.size());
    EXPECT_TRUE(got == want) << "texels differ from the file";

    GLuint names[2] = {tex, other};
    glDeleteTextures(2, names);
}

INSTANTIATE_TEST_SUITE_P(
    Files, BmpLoaded,
    testing::Combine(testing::ValuesIn(good_cases), testing::ValuesIn(unpack_states)),
    [](testing::TestParamInfo<loaded_param> const& i) {
        return std::string(std::get<0>(i.param).name) + "_" + std::get<1>(i.param).name;
    });

#if defined(__SANITIZE_ADDRESS__)
bool const under_asan = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
bool const under_asan = true;
#else
bool const under_asan = false;
#endif
#else
bool const under_asan = false;
#endif

// bmp_check, the loader's checks on a file in memory: of every file above
// that the loader refuses by its bytes (with a texmode it takes), the same
// message and result; of every good one, no message and the header's size
// and depth.
TEST(BmpCheck, SaysWhatTheLoaderSaysOfTheSameBytes)
{
    int checked = 0;
    for (bad_case const& c : bad_cases) {
        if (c.kind != bytes || c.texmode != GL_RGB) {
            continue;
        }
        SCOPED_TRACE(c.name);
        std::string const path = std::string("tex/") + c.name + ".bmp";
        unsigned int w = 0, h = 0, bits = 0;
        CaptureStderr();
        int const result = bmp_check(&w, &h, &bits, c.data.data(), c.data.size(), path.c_str());
        EXPECT_EQ(GetCapturedStderr(), path + c.message);
        EXPECT_EQ(result, 1);
        ++checked;
    }
    EXPECT_GT(checked, 30);
    for (good_case const& c : good_cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> const file = bmp_file(c.header);
        unsigned int w = 0, h = 0, bits = 0;
        CaptureStderr();
        int const result = bmp_check(&w, &h, &bits, file.data(), file.size(), "tex/good.bmp");
        EXPECT_EQ(GetCapturedStderr(), "");
        EXPECT_EQ(result, 0);
        EXPECT_EQ(w, static_cast<unsigned int>(c.header.width));
        EXPECT_EQ(h, static_cast<unsigned int>(c.header.height));
        EXPECT_EQ(bits, c.header.bit_count);
    }
}


// Size of this process's address space in bytes, from /proc/self/statm.
long long address_space()
{
    FILE* fp = fopen("/proc/self/statm", "r");
    long long pages = 0;
    if (fp == nullptr || fscanf(fp, "%lld", &pages) != 1) {
        pages = -1;
    }
    if (fp != nullptr) {
        fclose(fp);
    }
    return pages * sysconf(_SC_PAGESIZE);
}

// Loads path with 256 MiB of address space to spare, then removes dir.
// Returns 3 when the limit cannot be set, 4 when a descriptor was left open.
int load_in_little_room(std::string const& path, std::string const& dir)
{
    long long const room = address_space() + (256LL << 20);
    rlimit lim;
    lim.rlim_cur = static_cast<rlim_t>(room);
    lim.rlim_max = static_cast<rlim_t>(room);
    if (room <= 0 || setrlimit(RLIMIT_AS, &lim) != 0) {
        return 3;
    }
    int const fds = open_fd_count();
    int const result = bmp_read(1, path.c_str(), GL_RGB);
    int const left = open_fd_count();
    remove_test_dir(dir);
    return left == fds ? result : 4;
}

// The largest picture needs 16384 * 49152 = 805306368 bytes, and with
// 256 MiB of address space to spare its allocation fails.  A file of the
// full length (sparse) gets that far and says so; a file of headers alone is
// refused by its length before any allocation is tried.
TEST(BmpNoMemory, LargestPictureWithLittleRoom)
{
    if (under_asan) {
        GTEST_SKIP() << "AddressSanitizer reserves the address space itself";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    off_t const full = 54 + 805306368LL;
    // The re-run child makes its own directory, hence the patterns.
    std::string const dir = make_test_dir();
    std::string const whole = dir + "/whole.bmp";
    std::string const headers = dir + "/headers.bmp";
    write_file(whole, bmp_headers(header(16384, 16384, 24)));
    write_file(headers, bmp_headers(header(16384, 16384, 24)));
    ASSERT_EQ(truncate(whole.c_str(), full), 0);
    EXPECT_EXIT(_exit(load_in_little_room(whole, dir)), testing::ExitedWithCode(1),
                "^/tmp/voska-bmp-[^/]*/whole\\.bmp:buf is NULL\\.\n$");
    EXPECT_EXIT(_exit(load_in_little_room(headers, dir)), testing::ExitedWithCode(1),
                "^/tmp/voska-bmp-[^/]*/headers\\.bmp:size illegal rd\\(0\\) != "
                "size\\(805306368\\)\n$");
    remove_test_dir(dir);
}

}  // namespace
