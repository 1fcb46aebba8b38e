// voska-web [--tex DIR] OUT: the show of DIR (default ./tex when that is a
// show, else the installed pictures) as a folder of static files that plays
// in a browser, or, for an OUT that ends in .html, as one file that holds it
// all; voska-web --maker OUT: the maker, where a show is made in the browser.
#include "options.h"
#include "path.h"
#include "pictures.h"
#include "show_folder.h"
#include "web.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include <sys/stat.h>

namespace {

char const usage_text[] =
    "Usage: voska-web [--tex DIR] OUT\n"
    "       voska-web --maker OUT\n"
    "Writes the show as the folder OUT: index.html and the files it loads, for\n"
    "any static web server or to open from disk.  An OUT ending in .html is one\n"
    "file that holds it all, to mail or copy alone.\n"
    "  --tex DIR   the pictures (default: tex/ here, else the installed ones)\n"
    "  --maker     the maker instead: a page that makes a show from words and a\n"
    "              photo, plays it, saves it as one file or records a video\n"
    "  --help      this text\n"
    "  --version   the version\n"
    "Exit status: 0 on success, 1 on failure, 2 for a bad command line.\n";

int const opt_tex = 256;
int const opt_maker = 257;
command_line const web_command = {"voska-web", usage_text,
                                  {{"tex", true, opt_tex}, {"maker", false, opt_maker}}};

// The command line into tex, maker and out: -1 to go on, else the exit
// status.
int read_command_line(std::string* tex, bool* maker, std::string* out, int argc, char** argv)
{
    bool tex_given = false;
    int status = command_read(web_command, argc, argv, [&](int key, char const* value) {
        if (key == opt_tex) {
            *tex = value;
            tex_given = true;
            return std::string(tex->empty() ? "--tex wants a folder" : "");
        }
        if (key == opt_maker) {
            *maker = true;
            return std::string();
        }
        if (!out->empty()) {
            return std::string("one OUT only; also given: ") + value;
        }
        *out = value;
        return std::string();
    });
    if (status == -1 && *maker && tex_given) {
        return command_refuse("voska-web", "--maker makes its own pictures; no --tex with it");
    }
    if (status == -1 && out->empty()) {
        return command_refuse("voska-web", "no OUT folder given");
    }
    return status;
}

bool is_folder(std::string const& path)
{
    // stat follows links, so a link to a folder counts as one.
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
    // The first place that holds the needed entry wins; a folder that exists without it is passed
    // over.
    for (; *relative != nullptr; ++relative) {
        std::string const p = folder + "/" + *relative;
        struct stat st;
        if (stat((p + "/" + needs).c_str(), &st) == 0) {
            // realpath resolves links and ".." and allocates its result. If it fails, the
            // unresolved path is used, and free(nullptr) does nothing.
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

// One file as a script that hands it, packed, to call.
bool pack(std::string* script, std::string const& call, std::vector<unsigned char> const& raw,
          std::string const& path)
{
    std::string b64;
    if (!packed(&b64, raw, path)) {
        return false;
    }
    *script = call + b64 + "\");\n";
    return true;
}

bool embed(std::string* script, std::string const& call, std::string const& path)
{
    std::vector<unsigned char> raw;
    return read_named(&raw, path) && pack(script, call, raw, path);
}

// OUT's temporary is made and not yet put in place or removed: what running
// out of memory must remove.
bool out_begun;

int publish(std::string tex, bool maker, std::string const& out)
{
    std::string const runtime = find_from_program(runtime_places, "voska.js");
    if (runtime.empty()) {
        fprintf(stderr, "voska-web: the browser's runtime (voska.js, voska.wasm) is not beside "
                        "this program, nor where it is installed\n");
        return 1;
    }
    if (maker) {
        return publish_maker(out, runtime);
    }
    if (tex.empty()) {
        std::string installed;
        if (!show_folder_choose(&installed, "voska-web",
                                find_from_program(picture_places, "tex"))) {
            return 1;
        }
        tex = installed.empty() ? "tex" : installed + "/tex";
    } else if (!is_folder(tex)) {
        fprintf(stderr, "voska-web: %s: not a folder\n", tex.c_str());
        return 1;
    } else {
        std::string const lacks = show_folder_lacks(tex);
        if (!lacks.empty()) {
            fprintf(stderr, "voska-web: %s is no show (%s)\n", tex.c_str(), lacks.c_str());
            return 1;
        }
    }

    // Everything is read, checked and packed before the folder is begun.
    std::vector<std::vector<unsigned char>> pictures;
    if (!read_pictures(&pictures, tex)) {
        return 1;
    }
    std::vector<std::string> scripts;
    for (int i = 0; i < my_picture_count; ++i) {
        std::string s;
        std::string const name = std::string("tex/") + my_pictures[i].name;
        if (!pack(&s, "voska_picture(\"" + name + "\", \"", pictures[i],
                  tex + "/" + my_pictures[i].name)) {
            return 1;
        }
        pictures[i] = std::vector<unsigned char>();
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
    out_begun = true;
    bool ok = out_write("index.html", std::string(page.begin(), page.end())) &&
              out_write("voska.css", std::string(style.begin(), style.end())) &&
              out_write("voska.js", std::string(code.begin(), code.end())) &&
              out_write("voska-wasm.js", module);
    for (int i = 0; ok && i < my_picture_count; ++i) {
        ok = out_write(std::string("tex/") + my_pictures[i].name + ".js", scripts[i]);
    }
    out_begun = false;
    if (!ok) {
        out_abandon();
        return 1;
    }
    return out_commit() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string tex, out;
    bool maker = false;
    int const status = read_command_line(&tex, &maker, &out, argc, argv);
    if (status != -1) {
        return status;
    }
    while (out.size() > 1 && out.back() == '/') {
        out.pop_back();
    }

    // Out of memory anywhere (a picture, its packing, the runtime) is one
    // line, with nothing written.
    try {
        return publish(tex, maker, out);
    } catch (std::bad_alloc const&) {
        if (out_begun) {
            out_abandon();
        }
        fputs("voska-web: out of memory\n", stderr);
        return 1;
    }
}
