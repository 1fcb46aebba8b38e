// The show's pictures as voska-web takes them: each read through the file
// it opened, and published only when the show's own loader would load it
// (bmp_check) and a browser can draw it.  A picture may not lead out of the
// show's folder, but by a link of the caller's own to a file of the
// caller's own: a link that someone else put in a folder one publishes
// could otherwise hand out whatever the caller may read.
#include "web.h"

#include "pictures.h"
#include "tool.h"

#include <GL/gl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct fd_closer {
    int fd = -1;
    ~fd_closer()
    {
        if (fd >= 0) {
            close(fd);
        }
    }
};

bool fail(std::string const& shown, char const* why)
{
    fprintf(stderr, "voska-web: %s: %s\n", shown.c_str(), why);
    return false;
}

// The real path of path ("" with errno set when there is none).
std::string real_path(std::string const& path)
{
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr) {
        return "";
    }
    std::string r = real;
    free(real);
    return r;
}

bool inside(std::string const& path, std::string const& folder)
{
    std::string const prefix = folder == "/" ? "/" : folder + "/";
    return path.compare(0, prefix.size(), prefix) == 0;
}

// Opens the picture name of the folder dir (real path real_dir), never
// blocking on it (a FIFO, a device); fd < 0 after a message.
int open_picture(int dir, std::string const& real_dir, std::string const& tex, char const* name,
                 std::string const& shown)
{
    int const flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    int fd = openat(dir, name, flags);
    if (fd >= 0 || errno != ELOOP) {
        if (fd < 0) {
            fail(shown, strerror(errno));
        }
        return fd;
    }
    // A link: followed to its end, which must be a file of the show's
    // folder, or else the caller's own by the caller's own link.
    struct stat link;
    if (fstatat(dir, name, &link, AT_SYMLINK_NOFOLLOW) != 0) {
        fail(shown, strerror(errno));
        return -1;
    }
    std::string const target = real_path(tex + "/" + name);
    if (target.empty()) {
        fail(shown, strerror(errno));
        return -1;
    }
    bool const outside = !inside(target, real_dir);
    if (outside && link.st_uid != geteuid()) {
        fail(shown, ("a link out of the show's folder (to " + target +
                     ") that is not yours; not published").c_str());
        return -1;
    }
    fd = open(target.c_str(), flags);
    if (fd < 0) {
        fail(shown, strerror(errno));
        return -1;
    }
    struct stat st;
    if (outside && (fstat(fd, &st) != 0 || st.st_uid != geteuid())) {
        close(fd);
        fail(shown, ("a link out of the show's folder to " + target +
                     ", a file that is not yours; not published").c_str());
        return -1;
    }
    return fd;
}

// Reads the whole regular file open as fd, up to web_picture_max_bytes.
bool read_picture(std::vector<unsigned char>* out, int fd, std::string const& shown)
{
    struct stat st;
    if (fstat(fd, &st) != 0) {
        return fail(shown, strerror(errno));
    }
    if (!S_ISREG(st.st_mode)) {
        return fail(shown, "not a plain file");
    }
    char too_large[128];
    snprintf(too_large, sizeof too_large, "larger than the %d MiB a picture may be",
             static_cast<int>(web_picture_max_bytes >> 20));
    if (st.st_size > web_picture_max_bytes) {
        return fail(shown, too_large);
    }
    out->clear();
    out->reserve(static_cast<size_t>(st.st_size));
    unsigned char buf[65536];
    for (;;) {
        ssize_t const n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return fail(shown, strerror(errno));
        }
        if (n == 0) {
            return true;
        }
        if (out->size() + static_cast<size_t>(n) > static_cast<size_t>(web_picture_max_bytes)) {
            return fail(shown, too_large);  // it grew while read
        }
        out->insert(out->end(), buf, buf + n);
    }
}

// What the show asks of the picture, beyond what its loader takes, and
// what a browser draws.
bool fits(my_picture const& p, unsigned int width, unsigned int height, unsigned int bits,
          std::string const& shown)
{
    char why[160];
    if (width > web_picture_max_side || height > web_picture_max_side) {
        snprintf(why, sizeof why, "%u x %u pixels, more than the %d x %d a browser is sure to draw",
                 width, height, web_picture_max_side, web_picture_max_side);
        return fail(shown, why);
    }
    if (p.texmode == GL_ALPHA && (bits != 8 || width != height)) {
        snprintf(why, sizeof why,
                 "%u x %u at %u bits a pixel; the show takes %s 8-bit and square", width, height,
                 bits, p.name);
        return fail(shown, why);
    }
    return true;
}

}  // namespace

bool read_pictures(std::vector<std::vector<unsigned char>>* out, std::string const& tex)
{
    fd_closer dir;
    dir.fd = open(tex.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::string const real_dir = real_path(tex);
    if (dir.fd < 0 || real_dir.empty()) {
        return fail(tex, strerror(errno));
    }
    out->assign(my_picture_count, {});
    for (int i = 0; i < my_picture_count; ++i) {
        my_picture const& p = my_pictures[i];
        std::string const shown = tex + "/" + p.name;
        fd_closer file;
        file.fd = open_picture(dir.fd, real_dir, tex, p.name, shown);
        if (file.fd < 0 || !read_picture(&(*out)[i], file.fd, shown)) {
            return false;
        }
        // The loader's own words, after the program's name.
        std::vector<unsigned char> const& bytes = (*out)[i];
        unsigned int width = 0, height = 0, bits = 0;
        if (bmp_check(&width, &height, &bits, bytes.data(), bytes.size(),
                      ("voska-web: " + shown).c_str()) != 0 ||
            !fits(p, width, height, bits, shown)) {
            return false;
        }
    }
    return true;
}
