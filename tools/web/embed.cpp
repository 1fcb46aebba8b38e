// gzip and base64 for the page's scripts.
#include "web.h"

#include <sys/stat.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

// Turns files into text that a script can carry. read_named checks and reads a file and reports
// what went wrong; packed compresses the bytes with gzip_bytes and encodes them with base64.
// gzip_bytes and read_file print nothing, so their callers word the message. On success the output
// replaces what the caller's vector held.
bool gzip_bytes(std::vector<unsigned char>* out, std::vector<unsigned char> const& in)
{
    z_stream z{};
    // 16 + 15: a gzip wrapper, which DecompressionStream("gzip") takes; no
    // name and a zero time, so the same input gives the same bytes.
    int r = deflateInit2(&z, 9, Z_DEFLATED, 16 + 15, 9, Z_DEFAULT_STRATEGY);
    if (r == Z_MEM_ERROR) {
        throw std::bad_alloc();
    }
    if (r != Z_OK) {
        return false;
    }
    // zlib counts in uInt: the input goes in pieces that it can count, and
    // the output grows as it comes.
    uInt const piece = 1u << 20;
    out->clear();
    size_t done = 0;
    unsigned char buf[65536];
    do {
        size_t const left = in.size() - done;
        z.next_in = const_cast<unsigned char*>(in.data() + done);
        z.avail_in = static_cast<uInt>(left < piece ? left : piece);
        done += z.avail_in;
        // Z_FINISH goes with the piece that uses up the input, so an empty input still becomes a
        // complete gzip stream. 2.5 MiB goes as 1, 1 and 0.5 MiB, the last one with Z_FINISH.
        int const flush = done == in.size() ? Z_FINISH : Z_NO_FLUSH;
        // A full buf may mean that more output waits, so deflate runs again until it leaves room;
        // only then is the piece wholly taken and next_in free to move on.
        do {
            z.next_out = buf;
            z.avail_out = sizeof buf;
            r = deflate(&z, flush);
            if (r == Z_STREAM_ERROR) {
                deflateEnd(&z);
                return false;
            }
            try {
                out->insert(out->end(), buf, buf + (sizeof buf - z.avail_out));
            } catch (...) {
                deflateEnd(&z);
                throw;
            }
        } while (z.avail_out == 0);
    } while (r != Z_STREAM_END);
    deflateEnd(&z);
    return true;
}

std::string base64(std::vector<unsigned char> const& in)
{
    static char const digits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string s;
    s.reserve((in.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        // Three bytes make 24 bits, cut into four digits of 6: "Man" is 0x4D616E, which gives 19,
        // 22, 5, 46, or "TWFu".
        unsigned const v = in[i] << 16 | in[i + 1] << 8 | in[i + 2];
        s += digits[v >> 18];
        s += digits[v >> 12 & 63];
        s += digits[v >> 6 & 63];
        s += digits[v & 63];
    }
    // One byte left over fills two digits, the low bits zero, and "==" completes the four: "M"
    // gives "TQ==".
    if (i + 1 == in.size()) {
        unsigned const v = in[i] << 16;
        s += digits[v >> 18];
        s += digits[v >> 12 & 63];
        s += "==";
    } else if (i + 2 == in.size()) {
        unsigned const v = in[i] << 16 | in[i + 1] << 8;
        s += digits[v >> 18];
        s += digits[v >> 12 & 63];
        s += digits[v >> 6 & 63];
        s += '=';
    }
    return s;
}

bool read_file(std::vector<unsigned char>* out, std::string const& path)
{
    FILE* fp = fopen(path.c_str(), "rb");
    if (fp == nullptr) {
        return false;
    }
    out->clear();
    unsigned char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, fp)) > 0) {
        out->insert(out->end(), buf, buf + n);
    }
    bool const ok = ferror(fp) == 0;
    // Saved before fclose, which may change errno.
    int const err = errno;
    fclose(fp);
    errno = ok ? 0 : (err != 0 ? err : EIO);
    return ok;
}

bool read_named(std::vector<unsigned char>* out, std::string const& path)
{
    struct stat st;
    // Looked at before opening, since opening a FIFO could block. A stat that fails is left to
    // read_file, whose errno gives the reason.
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        fprintf(stderr, "voska-web: %s: not a plain file\n", path.c_str());
        return false;
    }
    if (!read_file(out, path)) {
        fprintf(stderr, "voska-web: %s: %s\n", path.c_str(), strerror(errno));
        return false;
    }
    return true;
}

bool packed(std::string* out, std::vector<unsigned char> const& raw, std::string const& path)
{
    std::vector<unsigned char> gz;
    if (!gzip_bytes(&gz, raw)) {
        fprintf(stderr, "voska-web: %s: could not compress\n", path.c_str());
        return false;
    }
    *out = base64(gz);
    return true;
}
