// voska-web [--tex DIR] OUT: the show of DIR (default ./tex, or else the
// installed pictures) as a folder of static files that plays in a browser,
// or, for an OUT that ends in .html, as one file that holds it all;
// voska-web --maker OUT: the maker, where a show is made in the browser.
#include "path.h"
#include "web.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>

namespace {

char const usage_text[] =
    "usage: voska-web [--tex DIR] OUT\n"
    "       voska-web --maker OUT\n"
    "Writes the show as the folder OUT: index.html and the files it loads, for\n"
    "any static web server or to open from disk.  An OUT ending in .html is one\n"
    "file that holds it all, to mail or copy alone.\n"
    "  --tex DIR   the pictures (default: tex/ here, else the installed ones)\n"
    "  --maker     the maker instead: a page that makes a show from words and a\n"
    "              photo, plays it, saves it as one file or records a video\n"
    "  --help      this text\n";

int usage_error(char const* what, char const* arg)
{
    fprintf(stderr, "voska-web: %s%s\n", what, arg);
    fputs(usage_text, stderr);
    return 2;
}

bool is_folder(std::string const& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// from the program's folder: the installed place first, then the build's.
std::string find_from_program(char const* const* relative, char const* needs)
{
    std::string const folder = program_folder();
    if (folder.empty()) {
        return "";
    }
    for (; *relative != nullptr; ++relative) {
        std::string const p = folder + "/" + *relative;
        struct stat st;
        if (stat((p + "/" + needs).c_str(), &st) == 0) {
            char* real = realpath(p.c_str(), nullptr);
            std::string r = real != nullptr ? real : p;
            free(real);
            return r;
        }
    }
    return "";
}

char const* const runtime_places[] = {VOSKA_WEB_TO_RUNTIME, VOSKA_WEB_BUILD_RUNTIME, nullptr};
char const* const picture_places[] = {VOSKA_WEB_TO_PICTURES, nullptr};

bool read_named(std::vector<unsigned char>* out, std::string const& path)
{
    struct stat st;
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

bool embed(std::string* script, std::string const& call, std::string const& path)
{
    std::vector<unsigned char> raw, packed;
    if (!read_named(&raw, path)) {
        return false;
    }
    if (!gzip_bytes(&packed, raw)) {
        fprintf(stderr, "voska-web: %s: could not compress\n", path.c_str());
        return false;
    }
    *script = call + base64(packed) + "\");\n";
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string tex, out;
    bool maker = false;
    for (int i = 1; i < argc; ++i) {
        std::string const a = argv[i];
        if (a == "--help") {
            fputs(usage_text, stdout);
            return 0;
        } else if (a == "--tex") {
            if (i + 1 >= argc) {
                return usage_error("--tex wants a folder", "");
            }
            tex = argv[++i];
        } else if (a.compare(0, 6, "--tex=") == 0) {
            tex = a.substr(6);
        } else if (a == "--maker") {
            maker = true;
        } else if (a.size() > 1 && a[0] == '-' && a != "-") {
            return usage_error("unknown option ", a.c_str());
        } else if (out.empty()) {
            out = a;
        } else {
            return usage_error("one OUT only; also given: ", a.c_str());
        }
    }
    if (out.empty()) {
        return usage_error("no OUT folder given", "");
    }
    while (out.size() > 1 && out.back() == '/') {
        out.pop_back();
    }

    std::string const runtime = find_from_program(runtime_places, "voska.js");
    if (runtime.empty()) {
        fprintf(stderr, "voska-web: the browser's runtime (voska.js, voska.wasm) is not beside "
                        "this program, nor where it is installed\n");
        return 1;
    }
    if (maker) {
        if (!tex.empty()) {
            return usage_error("--maker makes its own pictures; no --tex with it", "");
        }
        return publish_maker(out, runtime);
    }
    if (tex.empty()) {
        if (is_folder("tex")) {
            tex = "tex";
        } else {
            std::string const installed = find_from_program(picture_places, "tex");
            if (installed.empty()) {
                fprintf(stderr, "voska-web: no tex/ here; give the pictures with --tex DIR\n");
                return 1;
            }
            tex = installed + "/tex";
            fprintf(stderr, "voska-web: no tex/ here, publishing the installed pictures in %s\n",
                    tex.c_str());
        }
    } else if (!is_folder(tex)) {
        fprintf(stderr, "voska-web: %s: not a folder\n", tex.c_str());
        return 1;
    }

    // Everything is read and packed before the folder is begun.
    std::vector<std::string> scripts;
    for (int i = 0; i < web_picture_count; ++i) {
        std::string s;
        std::string const name = std::string("tex/") + web_pictures[i];
        if (!embed(&s, "voska_picture(\"" + name + "\", \"", tex + "/" + web_pictures[i])) {
            return 1;
        }
        scripts.push_back(s);
    }
    std::string module;
    if (!embed(&module, "voska_module(\"", runtime + "/voska.wasm")) {
        return 1;
    }
    std::vector<unsigned char> page, style, code;
    if (!read_named(&page, runtime + "/index.html") || !read_named(&style, runtime + "/voska.css") ||
        !read_named(&code, runtime + "/voska.js")) {
        return 1;
    }

    if (one_file_out(out)) {
        return one_file_publish(out, runtime, std::string(page.begin(), page.end()),
                                std::string(style.begin(), style.end()),
                                std::string(code.begin(), code.end()), module, scripts)
                   ? 0
                   : 1;
    }
    if (!out_begin(out)) {
        return 1;
    }
    bool ok = out_write("index.html", std::string(page.begin(), page.end())) &&
              out_write("voska.css", std::string(style.begin(), style.end())) &&
              out_write("voska.js", std::string(code.begin(), code.end())) &&
              out_write("voska-wasm.js", module);
    for (int i = 0; ok && i < web_picture_count; ++i) {
        ok = out_write(std::string("tex/") + web_pictures[i] + ".js", scripts[i]);
    }
    if (!ok) {
        out_abandon();
        return 1;
    }
    return out_commit() ? 0 : 1;
}
