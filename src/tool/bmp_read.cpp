// BMP texture loader, and the same checks with no GL for a file already in
// memory (bmp_check).  Accepts the plain Windows subset: a 14-byte file
// header, a 40-byte information header (longer ones are skipped by the seek
// to the pixels), no compression, bottom row first, 24 or 8 bits a pixel,
// uploaded as GL_RGB, GL_LUMINANCE or GL_ALPHA.
//
// The texmode and every header field that sizes memory are checked before
// they are trusted; each failure writes one message that starts with the
// path, makes no GL call and leaves nothing open or allocated.
#include "tool.h"

#include <GL/gl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Larger than any side a GL takes for a texture, and small enough to keep
// height * row size (at most 805306368) inside 31 bits.
long long const max_side = 16384;

// Reads one little-endian field of the given width; returns the bytes read.
size_t read_field(FILE* fp, uint16_t* v)
{
    unsigned char b[2] = {0, 0};
    size_t const n = fread(b, 1, sizeof b, fp);
    *v = static_cast<uint16_t>(b[0] | b[1] << 8);
    return n;
}

size_t read_field(FILE* fp, uint32_t* v)
{
    unsigned char b[4] = {0, 0, 0, 0};
    size_t const n = fread(b, 1, sizeof b, fp);
    *v = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
         static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
    return n;
}

// fopen(path, "rb"), except that a FIFO or a terminal can neither block the
// open (a FIFO with no writer) nor a read: O_NONBLOCK turns waiting into a
// short read, which fails like any other.  Regular files and directories
// behave as with fopen.
FILE* open_rb(char const* path)
{
    int const fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    FILE* fp = fdopen(fd, "rb");
    if (fp == nullptr) {
        close(fd);
    }
    return fp;
}

// Bytes from offset to the end of a regular file; -1 when the length is not
// known.  A pseudo-file (procfs) gives a length of 0 although its 54 bytes of
// headers have just been read.
long long bytes_left(FILE* fp, uint32_t offset)
{
    struct stat st;
    if (fstat(fileno(fp), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 54) {
        return -1;
    }
    long long const end = st.st_size;
    return end > offset ? end - offset : 0;
}

// The formats the loader uploads: 3 or 1 bytes a pixel, never more than the
// file holds (an 8-bit file asked for as GL_RGB goes up as GL_LUMINANCE).
// GL_RGBA or GL_LUMINANCE_ALPHA would make the GL read past the buffer.
bool texmode_taken(unsigned int texmode)
{
    return texmode == GL_RGB || texmode == GL_LUMINANCE || texmode == GL_ALPHA;
}

// The unpack parameters that decide which bytes glTexImage2D reads; the
// others (byte swapping, bit order, 3D images) do not touch a 2D upload of
// unsigned bytes.
struct unpack_param {
    GLenum name;
    GLint value;  // the default, which the buffer's layout needs
};
unpack_param const unpack_params[] = {
    {GL_UNPACK_ALIGNMENT, 4},
    {GL_UNPACK_ROW_LENGTH, 0},
    {GL_UNPACK_SKIP_ROWS, 0},
    {GL_UNPACK_SKIP_PIXELS, 0},
};
int const unpack_count = sizeof unpack_params / sizeof unpack_params[0];

// glTexImage2D with the unpack defaults, whatever the caller had set, and
// the caller's values put back afterwards.  Read and restored rather than
// pushed, so a full client attribute stack cannot undo it.
void upload(GLint texmode, GLsizei width, GLsizei height, void const* pixels)
{
    GLint saved[unpack_count];
    for (int i = 0; i < unpack_count; ++i) {
        glGetIntegerv(unpack_params[i].name, &saved[i]);
    }
    for (int i = 0; i < unpack_count; ++i) {
        glPixelStorei(unpack_params[i].name, unpack_params[i].value);
    }
    glTexImage2D(GL_TEXTURE_2D, 0, texmode, width, height, 0,
                 static_cast<GLenum>(texmode), GL_UNSIGNED_BYTE, pixels);
    for (int i = 0; i < unpack_count; ++i) {
        glPixelStorei(unpack_params[i].name, saved[i]);
    }
}

// The fields that decide whether a file loads, and how.
struct bmp_fields {
    uint16_t bf_type;
    uint32_t bf_off_bits;
    uint32_t bi_size, bi_width, bi_height, bi_compression;
    uint16_t bi_bit_count;
};

// The file header, of which got bytes were read.
bool file_header_ok(char const* path, size_t got, bmp_fields const& f)
{
    if (got != 14) {
        fprintf(stderr, "%s: bmfh read fail.\n", path);
        return false;
    }
    if (f.bf_type != ('B' | 'M' << 8)) {
        fprintf(stderr, "%s:this file is not BMP.\n", path);
        return false;
    }
    return true;
}

// The information header, of which got bytes were read; the picture's
// size and the bytes of its pixels when it is one the loader takes.
bool info_header_ok(long long* width, long long* height, size_t* size, char const* path,
                    size_t got, bmp_fields const& f)
{
    if (got != 40) {
        fprintf(stderr, "%s:bmih read fail.\n", path);
        return false;
    }
    // An older, shorter header (OS/2, 12 bytes) lays out other fields, and
    // its colour table or pixels would be taken for the compression.
    if (f.bi_size < 40) {
        fprintf(stderr, "%s:Header size(%u) is not supported.\n", path,
                static_cast<unsigned int>(f.bi_size));
        return false;
    }
    if (f.bi_compression != 0) {
        fprintf(stderr, "%s:Compression mode(%d) is not supported.\n", path,
                static_cast<int>(f.bi_compression));
        return false;
    }
    // Signed on disk: a negative height is a top-down file, refused here.
    *width = static_cast<int32_t>(f.bi_width);
    *height = static_cast<int32_t>(f.bi_height);
    if (*width <= 0 || *height <= 0 || *width > max_side || *height > max_side) {
        fprintf(stderr, "%s:Size(%lld, %lld) is not supported.\n", path, *width, *height);
        return false;
    }
    // Only these two have a conversion; 1, 4 and 16 bits would also make the
    // upload read past the buffer.
    if (f.bi_bit_count != 24 && f.bi_bit_count != 8) {
        fprintf(stderr, "%s:Bit count(%d) is not supported.\n", path,
                static_cast<int>(f.bi_bit_count));
        return false;
    }
    long long const bytes_per_pixel = f.bi_bit_count / 8;
    long long const row_size = (*width * bytes_per_pixel + 3) / 4 * 4;
    *size = static_cast<size_t>(*height * row_size);
    return true;
}

// The seek to the pixels, as fseek on a regular file takes the offset: it
// fails only where a long cannot hold it.
bool seek_ok(char const* path, uint32_t offset)
{
    long const at = static_cast<long>(offset);
    if (at < 0) {
        fprintf(stderr, "%s:seek fail.\n", path);
        return false;
    }
    return true;
}

void short_read(char const* path, long long got, size_t size)
{
    fprintf(stderr, "%s:size illegal rd(%d) != size(%d)\n", path, static_cast<int>(got),
            static_cast<int>(size));
}

int fail(FILE* fp, unsigned char* buf)
{
    free(buf);
    fclose(fp);
    return 1;
}

}  // namespace

int bmp_read(unsigned int tex, char const* path, unsigned int texmode)
{
    // A fault of the call, not of the file: refused before the file is
    // touched.
    if (!texmode_taken(texmode)) {
        fprintf(stderr, "%s:Texmode(%08x) is not supported.\n", path, texmode);
        return 1;
    }

    FILE* fp = open_rb(path);
    if (fp == nullptr) {
        fprintf(stderr, "%s:can't open file.\n", path);
        return 1;
    }

    bmp_fields f;
    uint16_t bf_reserved1, bf_reserved2;
    uint32_t bf_size;
    size_t got = read_field(fp, &f.bf_type);
    got += read_field(fp, &bf_size);
    got += read_field(fp, &bf_reserved1);
    got += read_field(fp, &bf_reserved2);
    got += read_field(fp, &f.bf_off_bits);
    if (!file_header_ok(path, got, f)) {
        return fail(fp, nullptr);
    }

    uint32_t bi_size_image, bi_x_pels, bi_y_pels, bi_clr_used, bi_clr_important;
    uint16_t bi_planes;
    got = read_field(fp, &f.bi_size);
    got += read_field(fp, &f.bi_width);
    got += read_field(fp, &f.bi_height);
    got += read_field(fp, &bi_planes);
    got += read_field(fp, &f.bi_bit_count);
    got += read_field(fp, &f.bi_compression);
    got += read_field(fp, &bi_size_image);
    got += read_field(fp, &bi_x_pels);
    got += read_field(fp, &bi_y_pels);
    got += read_field(fp, &bi_clr_used);
    got += read_field(fp, &bi_clr_important);
    long long width, height;
    size_t size;
    if (!info_header_ok(&width, &height, &size, path, got, f)) {
        return fail(fp, nullptr);
    }

    if (fseek(fp, static_cast<long>(f.bf_off_bits), SEEK_SET) != 0) {
        fprintf(stderr, "%s:seek fail.\n", path);
        return fail(fp, nullptr);
    }

    // A header may claim up to 805 MB from a file of 54 bytes.  A regular
    // file's length says what the read would get, so a file too short gets
    // the short-read message, with the very count, without the allocation.
    long long const left = bytes_left(fp, f.bf_off_bits);
    if (left >= 0 && left < static_cast<long long>(size)) {
        short_read(path, left, size);
        return fail(fp, nullptr);
    }
    unsigned char* buf = static_cast<unsigned char*>(malloc(size));
    if (buf == nullptr) {
        fprintf(stderr, "%s:buf is NULL.\n", path);
        return fail(fp, nullptr);
    }
    size_t const rd = fread(buf, 1, size, fp);
    if (rd != size) {
        short_read(path, static_cast<long long>(rd), size);
        return fail(fp, buf);
    }

    if (f.bi_bit_count == 24) {
        long long const row_size = static_cast<long long>(size) / height;
        for (long long r = 0; r < height; ++r) {
            unsigned char* p = buf + r * row_size;
            for (long long c = 0; c < width; ++c, p += 3) {
                unsigned char const blue = p[0];  // BGR on disk
                p[0] = p[2];
                p[2] = blue;
            }
        }
    } else if (texmode == GL_RGB) {
        texmode = GL_LUMINANCE;  // one grey byte a pixel
    }

    glBindTexture(GL_TEXTURE_2D, tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    // Rows are 4-byte aligned and bottom first, as GL's unpack defaults and
    // texture origin expect: the buffer goes up exactly as read.
    upload(static_cast<GLint>(texmode), static_cast<GLsizei>(width),
           static_cast<GLsizei>(height), buf);

    fprintf(stderr, "file   : %s\n", path);
    fprintf(stderr, "size   : %d, %d\n", static_cast<int>(width),
            static_cast<int>(height));
    fprintf(stderr, "bufsize: %d\n", static_cast<int>(size));
    fprintf(stderr, "texmode: %08x\n", texmode);

    free(buf);
    fclose(fp);
    return 0;
}

int bmp_check(unsigned int* width, unsigned int* height, unsigned int* bit_count,
              unsigned char const* file, size_t length, char const* path)
{
    // The fields as read_field reads them from a file of this length.
    auto const field = [&](size_t at, int bytes) {
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i) {
            if (at + i < length) {
                v |= static_cast<uint32_t>(file[at + i]) << (8 * i);
            }
        }
        return v;
    };
    bmp_fields f;
    f.bf_type = static_cast<uint16_t>(field(0, 2));
    f.bf_off_bits = field(10, 4);
    if (!file_header_ok(path, length < 14 ? length : 14, f)) {
        return 1;
    }
    f.bi_size = field(14, 4);
    f.bi_width = field(18, 4);
    f.bi_height = field(22, 4);
    f.bi_bit_count = static_cast<uint16_t>(field(28, 2));
    f.bi_compression = field(30, 4);
    long long w, h;
    size_t size;
    if (!info_header_ok(&w, &h, &size, path, length - 14 < 40 ? length - 14 : 40, f) ||
        !seek_ok(path, f.bf_off_bits)) {
        return 1;
    }
    long long const left =
        length > f.bf_off_bits ? static_cast<long long>(length - f.bf_off_bits) : 0;
    if (left < static_cast<long long>(size)) {
        short_read(path, left, size);
        return 1;
    }
    *width = static_cast<unsigned int>(w);
    *height = static_cast<unsigned int>(h);
    *bit_count = f.bi_bit_count;
    return 0;
}
