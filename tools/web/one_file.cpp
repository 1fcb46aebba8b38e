// The show as one HTML file (an OUT that ends in .html): the page with its
// stylesheet and scripts written into it, assembled by the rule of
// src/web/one_file.js, and written through lib/safe_output as the folder
// is: a temporary beside OUT, renamed into place.
#include "path.h"
#include "safe_output.h"
#include "web.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Builds one HTML text from a page, its stylesheet and its scripts, and puts it at OUT by way of a
// temporary file. one_file_publish orders the scripts, has one_file_page assemble the page in
// memory, and only then calls one_file_write, so a page that cannot be assembled touches nothing
// on disk. The marker that one_file_page writes just before the style is what is_ours later looks
// for, and it decides whether a file already at OUT may be replaced.
char const style_line[] = "<link rel=\"stylesheet\" href=\"voska.css\">";
char const script_line[] = "<script src=\"voska.js\"></script>";
// Changing this text makes is_ours refuse the files written with the old one.
char const marker_line[] = "<meta name=\"generator\" content=\"voska-web\">";

// Whether text at i is lower (lower case ASCII) in any case: ASCII's case
// alone, as HTML's parser folds it, whatever the locale.
bool folded_at(std::string const& text, size_t i, char const* lower)
{
    for (; *lower != '\0'; ++lower, ++i) {
        if (i >= text.size()) {
            return false;
        }
        // In ASCII a capital and its small letter are 32 apart: 'S' is 83 and 's' is 115.
        char const c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] + 32) : text[i];
        if (c != *lower) {
            return false;
        }
    }
    return true;
}

bool has_folded(std::string const& text, char const* lower)
{
    for (size_t i = 0; i < text.size(); ++i) {
        if (folded_at(text, i, lower)) {
            return true;
        }
    }
    return false;
}

// "</script", in any case, as "<\/script" with the letters as they were.
std::string escaped(std::string const& part)
{
    std::string s;
    s.reserve(part.size());
    size_t from = 0;
    for (size_t i = 0; i < part.size(); ++i) {
        if (folded_at(part, i, "</script")) {
            // Copies up to and including the '<', so that the backslash lands before the slash:
            // "a</SCRIPT>" becomes "a<\/SCRIPT>". Inside a JavaScript string "\/" still means "/",
            // but HTML's parser no longer sees an end tag.
            s.append(part, from, i + 1 - from);
            s += '\\';
            from = i + 1;
        }
    }
    s.append(part, from, std::string::npos);
    return s;
}

// Takes the error as an argument because clean-up before the call may change errno; the constant
// false lets callers report and return in one statement.
bool fail(std::string const& what, int err)
{
    fprintf(stderr, "voska-web: %s: %s\n", what.c_str(), strerror(err));
    return false;
}

// Whether the regular file name in dirfd is a one-file show of ours: the
// marker line in its head, before the style.  false with errno when it
// cannot be read.
bool is_ours(bool* ours, int dirfd, std::string const& name)
{
    // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps the open from waiting if the name
    // has become a FIFO since the caller looked.
    int const fd = openat(dirfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // Only the first 65536 bytes are searched; a file whose marker or style starts beyond them
    // counts as not ours.
    std::string head(65536, '\0');
    size_t got = 0;
    while (got < head.size()) {
        ssize_t const n = read(fd, &head[got], head.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            int const err = errno;
            close(fd);
            errno = err;
            return false;
        }
        if (n == 0) {
            break;
        }
        got += static_cast<size_t>(n);
    }
    close(fd);
    head.resize(got);
    head.insert(0, "\n");  // the first line is a line too
    // The marker must be a whole line, newline on both sides, so the same words inside a longer
    // line do not count.
    size_t const marker = head.find(std::string("\n") + marker_line + "\n");
    size_t const style = head.find("\n<style>");
    *ours = marker != std::string::npos && style != std::string::npos && marker < style;
    return true;
}

}  // namespace

bool one_file_out(std::string const& out)
{
    std::string const name = path_name(out);
    // Case matters, and something must stand before the ending: "a.html" is one file, ".html" and
    // "a.HTML" are not.
    return name.size() > 5 && name.compare(name.size() - 5, 5, ".html") == 0;
}

bool one_file_page(std::string* page, std::string* error, std::string const& index_html,
                   std::string const& css, std::vector<std::string> const& js_parts)
{
    // The stylesheet goes in unescaped, so this text would end the style element early. It is
    // refused before page is touched, as are the other failures below.
    if (has_folded(css, "</style")) {
        *error = "the stylesheet holds \"</style\"";
        return false;
    }
    std::vector<std::string> lines;
    for (size_t from = 0;;) {
        size_t const nl = index_html.find('\n', from);
        // A final newline gives an empty last line, so joining the lines with newlines restores
        // the text: "a\n" is split into "a" and "".
        lines.push_back(index_html.substr(from, nl == std::string::npos ? nl : nl - from));
        if (nl == std::string::npos) {
            break;
        }
        from = nl + 1;
    }
    // Lines are compared whole, so one with an indent or a trailing carriage return does not
    // match. Exactly one of each means that the style and the scripts go in once.
    for (char const* wanted : {style_line, script_line}) {
        int n = 0;
        for (std::string const& l : lines) {
            n += l == wanted;
        }
        if (n != 1) {
            *error = std::string("the page holds the line ") + wanted + " " + std::to_string(n) +
                     " times, not once";
            return false;
        }
    }
    std::string scripts;
    for (size_t i = 0; i < js_parts.size(); ++i) {
        // After "<!--" a later "<script" can make HTML's parser pass over the closing tag. escaped
        // does not alter this text, so such a script is refused.
        if (js_parts[i].find("<!--") != std::string::npos) {
            *error = "script " + std::to_string(i) + " holds \"<!--\"";
            return false;
        }
        scripts += (i > 0 ? "\n<script>" : "<script>") + escaped(js_parts[i]) + "</script>";
    }
    page->clear();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            *page += '\n';
        }
        if (lines[i] == style_line) {
            *page += std::string(marker_line) + "\n<style>" + css + "</style>";
        } else if (lines[i] == script_line) {
            *page += scripts;
        } else {
            *page += lines[i];
        }
    }
    return true;
}

namespace {

// The order matters: take the folder's lock, clear leftovers, check what is at OUT, write and sync
// the temporary, then rename it. All of it works through dirfd, so the steps stay in the same
// folder even if its path is renamed meanwhile.
bool one_file_write(std::string const& out, std::string const& page)
{
    safe_catch_signals(false);
    std::string const folder = path_folder(out), name = path_name(out);
    std::string const stem = safe_stem(name, ".voska-web-");
    bool readable = true;
    int const dirfd = safe_open_folder(&readable, folder.c_str());
    if (dirfd < 0) {
        return fail(folder, errno);
    }
    // Closes dirfd on every return below, early ones included.
    struct closer {
        int fd;
        ~closer() { close(fd); }  // the folder's turn goes with it
    } const hold{dirfd};
    if (!readable) {
        fprintf(stderr,
                "voska-web: warning: %s: may not be read, so voska-web can neither wait for "
                "another run there nor tidy up after one that was stopped\n",
                folder.c_str());
    } else {
        std::string const waiting =
            "voska-web: " + out + ": another run is writing beside it; waiting for it to finish\n";
        if (safe_lock_folder(dirfd, waiting.c_str()) != 0) {
            return fail(folder, errno);
        }
        // What runs to OUT that were killed outright left beside it.
        std::vector<safe_leftover> left;
        // Done only with the lock held; before that, a file with this stem could belong to a run
        // still writing.
        safe_leftovers(left, dirfd, {stem}, false);
        safe_remove_leftover_files(dirfd, left);
    }

    // An OUT that is there is replaced only when it is one of ours.
    bool replace = false;
    struct stat st;
    // Looks at a symbolic link itself, not its target, so a link at OUT is refused below as not a
    // plain file.
    if (fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(st.st_mode)) {
            fprintf(stderr,
                    "voska-web: %s: a folder, and an OUT that ends in .html is written as one "
                    "file; not replaced\n",
                    out.c_str());
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            fprintf(stderr, "voska-web: %s: not a plain file; not replaced\n", out.c_str());
            return false;
        }
        if (!is_ours(&replace, dirfd, name)) {
            return fail(out, errno);
        }
        if (!replace) {
            fprintf(stderr,
                    "voska-web: %s is not a show that voska-web wrote (it lacks the line %s); "
                    "not replaced (name a new file, or an earlier one-file show)\n",
                    out.c_str(), marker_line);
            return false;
        }
    } else if (errno != ENOENT) {
        // ENOENT is the ordinary case of a new file and leaves replace false; after any other
        // error it is unknown what is there, so nothing is written.
        return fail(out, errno);
    }

    safe_temp temp;
    if (safe_temp_file(temp, dirfd, stem) != 0) {
        return fail(folder, errno);
    }
    std::string const shown = folder + "/" + temp.name;
    // write may take fewer bytes than offered, so the loop goes on from done.
    for (size_t done = 0; done < page.size();) {
        ssize_t const n = write(temp.fd, page.data() + done, page.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            int const err = errno;
            safe_discard(temp);
            return fail(shown, err);
        }
        done += static_cast<size_t>(n);
    }
    // Readable by all, as the umask allows, like any page.
    mode_t const mask = umask(0);
    // The umask can be read only by setting it, so it is put back at once. With 022 the file's
    // mode becomes 0644.
    umask(mask);
    // Synced before the rename, so that after a crash OUT does not name a file whose contents
    // never reached the disk.
    if (fchmod(temp.fd, 0666 & ~mask) != 0 || fsync(temp.fd) != 0) {
        int const err = errno;
        safe_discard(temp);
        return fail(shown, err);
    }
    // If nothing was at OUT when checked, RENAME_NOREPLACE makes the commit fail should a file
    // have appeared since, instead of overwriting it.
    if (safe_commit(temp, dirfd, name.c_str(), replace ? 0 : RENAME_NOREPLACE) != 0) {
        int const err = errno;
        safe_discard(temp);
        return fail(out, err);
    }
    return true;
}

}  // namespace

bool one_file_publish(std::string const& out, std::string const& runtime,
                      std::string const& index_html, std::string const& css,
                      std::string const& code, std::string const& module,
                      std::vector<std::string> const& pictures)
{
    // This order is that of the script elements and of the numbers in one_file_page's errors: 0 is
    // the code, 1 the module, and the pictures start at 2.
    std::vector<std::string> parts = {code, module};
    parts.insert(parts.end(), pictures.begin(), pictures.end());
    std::string page, error;
    if (!one_file_page(&page, &error, index_html, css, parts)) {
        fprintf(stderr, "voska-web: %s/index.html: %s\n", runtime.c_str(), error.c_str());
        return false;
    }
    return one_file_write(out, page);
}
