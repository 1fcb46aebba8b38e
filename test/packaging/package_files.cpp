/*
 * Finds what the package builds left under one base folder, runs external commands with their
 * output caught, and handles the files and scratch folders the tests need. The path helpers build
 * on one another, so moving the base folder moves them all. Failures come back as values, such as
 * an empty string, false or a nonzero status, and the caller has to check them. A captured run
 * goes through a scratch folder of its own, which is removed once its output has been read.
 */
#include "package_files.h"
#include "bmp_bytes.h"
#include "process.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

// Starts with a slash, so it can be appended to a DESTDIR as it stands.
char const* const odd_prefix = "/opt/it's a \"voska\" $x; -n";

std::string package_dir()
{
    char const* d = getenv("VOSKA_PACKAGE_DIR");
    return d != nullptr ? d : "packaging-test";
}

std::string first_build()
{
    return package_dir() + "/first";
}

std::string second_build()
{
    return package_dir() + "/second/elsewhere";
}

std::string file_in(std::string const& folder, std::string const& prefix,
                    std::string const& suffix)
{
    std::string found;
    int count = 0;
    DIR* d = opendir(folder.c_str());
    if (d == nullptr) {
        return found;
    }
    while (dirent* e = readdir(d)) {
        std::string const name = e->d_name;
        // The size check keeps prefix and suffix from sharing characters, and the subtraction
        // below it from wrapping round.
        if (name.size() >= prefix.size() + suffix.size() && name.rfind(prefix, 0) == 0 &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            found = folder + "/" + name;
            ++count;
        }
    }
    closedir(d);
    // readdir gives no fixed order, so with two matches the last one found would be arbitrary.
    return count == 1 ? found : "";
}

std::string package_deb(std::string const& name)
{
    // The underscore keeps the packages apart: "voska_" does not match a name that starts
    // "voska-data_".
    return file_in(first_build(), name + "_", ".deb");
}

std::string package_root()
{
    return package_dir() + "/root";
}

std::string odd_tree()
{
    return package_dir() + "/destdir" + odd_prefix;
}

captured capture(std::vector<std::string> const& argv, double seconds,
                 std::vector<std::string> const& env)
{
    captured c;
    std::string const dir = make_temp_dir();
    std::string const out = dir + "/out", err = dir + "/err";
    std::vector<std::string> all_env;
    for (char** e = environ; *e != nullptr; ++e) {
        all_env.push_back(*e);
    }
    all_env.insert(all_env.end(), env.begin(), env.end());
    // exec wants writable, null-terminated arrays of char*. These point into args and all_env, so
    // neither may grow or be reassigned until the child has started.
    std::vector<char*> argp, envp;
    std::vector<std::string> args = argv;
    for (std::string& s : args) {
        argp.push_back(s.data());
    }
    argp.push_back(nullptr);
    for (std::string& s : all_env) {
        envp.push_back(s.data());
    }
    envp.push_back(nullptr);

    pid_t const pid = fork();
    if (pid == 0) {
        int const o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int const e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // A command that reads its input gets end of file at once instead of waiting on the tests'
        // own.
        int const in = open("/dev/null", O_RDONLY);
        if (o < 0 || e < 0 || in < 0) {
            _exit(127);
        }
        dup2(o, 1);
        dup2(e, 2);
        dup2(in, 0);
        // Returns only on failure. Descriptor 2 is the err file by then, so the reason lands in
        // c.err and the status is 127.
        execvpe(argp[0], argp.data(), envp.data());
        fprintf(stderr, "%s: %s\n", argp[0], strerror(errno));
        _exit(127);
    }
    if (pid > 0) {
        child_end const end = wait_child(pid, seconds);
        // Past the time limit, or after death by a signal, status keeps its initial -1.
        if (!end.ended) {
            kill_child(pid);
        } else if (!end.signalled) {
            c.status = end.status;
        }
    }
    // Output went to files, not pipes, so a command with much to say can't block on a full pipe
    // while its parent waits.
    c.out = read_file(out);
    c.err = read_file(err);
    remove_tree(dir);
    return c;
}

std::string make_temp_dir()
{
    char const* t = getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp fills in the X's in place, so tmpl ends up as the
    // folder's name.
    std::string tmpl = std::string(t != nullptr && *t != '\0' ? t : "/tmp") +
                       "/voska-package-XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) {
        return "";
    }
    return tmpl;
}

void remove_tree(std::string const& dir)
{
    // make_temp_dir returns "" on failure, and callers may pass that on here.
    if (!dir.empty()) {
        run_command({"rm", "-rf", "--", dir}, 60);
    }
}

bool write_file(std::string const& path, std::vector<unsigned char> const& bytes)
{
    FILE* fp = fopen(path.c_str(), "wb");
    if (fp == nullptr) {
        return false;
    }
    bool const ok = fwrite(bytes.data(), 1, bytes.size(), fp) == bytes.size();
    // Closes the file even after a short write. Buffered bytes may only fail to reach the disk at
    // this point, so both results count.
    return fclose(fp) == 0 && ok;
}

// Blank lines are kept, but a final newline adds none: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> lines_of(std::string const& text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t const nl = text.find('\n', at);
        size_t const end = nl == std::string::npos ? text.size() : nl;
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

namespace {

// rel is empty or starts with a slash, so root + rel is a path at every depth. A folder that can't
// be opened adds nothing.
void walk(std::string const& root, std::string const& rel, std::vector<std::string>& out)
{
    DIR* d = opendir((root + rel).c_str());
    if (d == nullptr) {
        return;
    }
    while (dirent* e = readdir(d)) {
        std::string const name = e->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        std::string const path = rel + "/" + name;
        struct stat st;
        // lstat does not follow symlinks: one that points to a folder is listed as an entry, and a
        // loop of links can't trap the walk.
        if (lstat((root + path).c_str(), &st) != 0) {
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            walk(root, path, out);
        } else {
            out.push_back(path.substr(1));
        }
    }
    closedir(d);
}

}  // namespace

std::vector<std::string> files_below(std::string const& dir)
{
    std::vector<std::string> out;
    walk(dir, "", out);
    // Gives a stable order, so callers can compare the result with a sorted list.
    std::sort(out.begin(), out.end());
    return out;
}

texgen_colour const own_five = {0, 255, 0};

std::string make_own_show(std::string const& folder)
{
    captured const made = capture({package_root() + "/usr/bin/texgen", "--out", folder + "/tex"});
    if (made.status != 0) {
        return "texgen: status " + std::to_string(made.status) + ": " + made.err;
    }
    // 24 bits, rows of 64 pixels: no padding.
    int const side = 64;
    std::vector<unsigned char> bytes = bmp_headers(header(side, side, 24));
    for (int i = 0; i < side * side; ++i) {
        // BMP stores blue first. A row is 64 * 3 = 192 bytes, already a multiple of four.
        bytes.insert(bytes.end(), {own_five.b, own_five.g, own_five.r});
    }
    if (!write_file(folder + "/tex/5.bmp", bytes)) {
        return "can't write " + folder + "/tex/5.bmp";
    }
    return "";
}
