// Files named on the command line.  They are opened without blocking and
// checked before anything is read, so a FIFO or a device cannot hang the
// run; what is read is bounded.
#include "texgen.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

int input_open(char const* path, char const* what)
{
    int const fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        fprintf(stderr, "texgen: %s: cannot read %s: %s\n", path, what, strerror(errno));
        return -1;
    }
    struct stat st;
    char const* why = nullptr;
    if (fstat(fd, &st) != 0) {
        why = strerror(errno);
    } else if (S_ISDIR(st.st_mode)) {
        why = "is a directory";
    } else if (!S_ISREG(st.st_mode)) {
        why = "is not a regular file";
    } else {
        int const flags = fcntl(fd, F_GETFL);
        if (flags == -1 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
            why = strerror(errno);
        }
    }
    if (why != nullptr) {
        fprintf(stderr, "texgen: %s: cannot read %s: %s\n", path, what, why);
        close(fd);
        return -1;
    }
    return fd;
}

int input_read(std::string& out, int fd, char const* path, char const* what, size_t cap)
{
    out.clear();
    char buf[65536];
    for (;;) {
        ssize_t const n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            fprintf(stderr, "texgen: %s: cannot read %s: %s\n", path, what, strerror(errno));
            return 1;
        }
        if (n == 0) {
            return 0;
        }
        if (out.size() + static_cast<size_t>(n) > cap) {
            fprintf(stderr, "texgen: %s: cannot read %s: larger than %zu MB\n", path, what,
                    cap >> 20);
            return 1;
        }
        out.append(buf, static_cast<size_t>(n));
    }
}

int lines_read(std::vector<std::string>& out, char const* path, size_t max_lines)
{
    out.clear();
    int const fd = input_open(path, "lines file");
    if (fd < 0) {
        return 1;
    }
    // Lines are taken as they come, so a huge line or too many lines are
    // refused as soon as they are seen, not after reading everything.
    std::string line;
    size_t blanks = 0;  // empty lines not yet known to be trailing
    int status = 0;
    bool done = false;
    char buf[65536];
    while (!done && status == 0) {
        ssize_t const n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            fprintf(stderr, "texgen: %s: cannot read lines file: %s\n", path, strerror(errno));
            status = 1;
            break;
        }
        done = n == 0;
        for (ssize_t i = 0; i <= n && status == 0; ++i) {
            bool const end = i == n ? done && !line.empty() : buf[i] == '\n';
            if (!end) {
                if (i < n) {
                    line.push_back(buf[i]);
                }
                if (line.size() > text_max_bytes + 1) {  // + 1: a CR may end it
                    fprintf(stderr,
                            "texgen: %s: line %zu: text is longer than any place can hold "
                            "(over %zu bytes)\n",
                            path, out.size() + blanks + 1, text_max_bytes);
                    status = 1;
                }
                continue;
            }
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            if (line.empty()) {
                ++blanks;
            } else {
                out.insert(out.end(), blanks, std::string());
                blanks = 0;
                out.push_back(line);
                line.clear();
            }
            // Empty lines past the last place are harmless unless text
            // follows them; but do not read an endless run of them.
            if (out.size() > max_lines || out.size() + blanks > max_lines + 1024) {
                fprintf(stderr, "texgen: %s: line %zu: more than %zu lines\n", path,
                        out.size() + blanks, max_lines);
                status = 1;
            }
        }
    }
    close(fd);
    return status;
}
