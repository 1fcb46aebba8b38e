// voska-web --maker OUT: the maker, a folder of static files where a show is
// made from words and a photo in the browser, played, saved as one HTML file
// or recorded as a video.  Everything it needs is in the folder, carried in
// classic scripts so that it opens from disk too.
#include "web.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

char const* const web_maker_files[] = {
    "index.html", "maker.js",      "maker.css",     "player.html",
    "player.js",  "voska.css",     "voska.js",      "voska-wasm.js",
    "mediabunny.js", "mediabunny-LICENSE.txt", "texgen.js", "texgen-wasm.js",
    "player-files.js", "one_file.js", "fonts-LICENSES.txt", nullptr};

namespace {

// The maker's own files, copied as they are from the runtime's maker/.
char const* const page_files[] = {"index.html", "maker.js", "maker.css", "player.js",
                                  "mediabunny.js", "mediabunny-LICENSE.txt", "one_file.js",
                                  nullptr};

bool read_text(std::string* out, std::string const& path)
{
    std::vector<unsigned char> raw;
    if (!read_named(&raw, path)) {
        return false;
    }
    out->assign(raw.begin(), raw.end());
    return true;
}

bool packed_file(std::string* out, std::string const& path)
{
    std::vector<unsigned char> raw;
    return read_named(&raw, path) && packed(out, raw, path);
}

// A JavaScript string literal (JSON's escapes) of any text.
std::string js_string(std::string const& s)
{
    std::string r = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            r += '\\';
            r += static_cast<char>(c);
        } else if (c == '\n') {
            r += "\\n";
        } else if (c < 0x20 || c == '<') {
            // '<' too, so no "</script>" can appear if this is ever inlined
            char e[8];
            snprintf(e, sizeof e, "\\u%04x", c);
            r += e;
        } else {
            r += static_cast<char>(c);
        }
    }
    return r + "\"";
}

bool exists(std::string const& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

}  // namespace

int publish_maker(std::string const& out, std::string const& runtime)
{
    std::string const maker = runtime + "/maker";
    if (!exists(runtime + "/texgen.wasm") || !exists(runtime + "/texgen.js") ||
        !exists(maker + "/maker.js") || !exists(maker + "/mediabunny.js")) {
        fprintf(stderr, "voska-web: this build has no maker: texgen was not built for the "
                        "browser (%s/texgen.wasm)\n",
                runtime.c_str());
        return 1;
    }

    // Everything is read and packed before the folder is begun.
    std::vector<std::pair<std::string, std::string>> files;
    for (char const* const* f = page_files; *f != nullptr; ++f) {
        std::string text;
        if (!read_text(&text, maker + "/" + *f)) {
            return 1;
        }
        files.emplace_back(*f, text);
    }
    std::string code, texgen_code, module, texgen, player_page, player_css;
    if (!read_text(&code, runtime + "/voska.js") || !read_text(&player_page, runtime + "/index.html") ||
        !read_text(&player_css, runtime + "/voska.css") ||
        !read_text(&texgen_code, runtime + "/texgen.js") || !packed_file(&module, runtime + "/voska.wasm") ||
        !packed_file(&texgen, runtime + "/texgen.wasm")) {
        return 1;
    }
    // The player in its frame: the player's own page, with the module and
    // the script that takes the maker's pictures after the player's.
    std::string const script_line = "<script src=\"voska.js\"></script>\n";
    size_t const at = player_page.find(script_line);
    if (at == std::string::npos) {
        fprintf(stderr, "voska-web: %s/index.html: no line %s", runtime.c_str(), script_line.c_str());
        return 1;
    }
    std::string frame_page = player_page;
    frame_page.insert(at + script_line.size(),
                      "<script src=\"voska-wasm.js\"></script>\n<script src=\"player.js\"></script>\n");
    files.emplace_back("player.html", frame_page);
    files.emplace_back("voska.css", player_css);
    files.emplace_back("voska.js", code);
    files.emplace_back("voska-wasm.js", "voska_module(\"" + module + "\");\n");
    files.emplace_back("texgen.js", texgen_code);
    // The fonts the maker carries (fonts/order names them, the default
    // first): texgen in the page has these and no others.
    std::string fonts_script = "voska_maker_texgen(\"" + texgen + "\");\n";
    std::string order;
    if (!read_text(&order, runtime + "/fonts/order")) {
        return 1;
    }
    for (size_t from = 0; from < order.size();) {
        size_t const end = std::min(order.find('\n', from), order.size());
        std::string const name = order.substr(from, end - from);
        from = end + 1;
        if (name.empty()) {
            continue;
        }
        std::string font_data;
        if (!packed_file(&font_data, runtime + "/fonts/" + name)) {
            return 1;
        }
        fonts_script += "voska_maker_font(" + js_string(name) + ", \"" + font_data + "\");\n";
    }
    files.emplace_back("texgen-wasm.js", fonts_script);
    // The fonts' licences go with them.
    std::string licences;
    if (!read_text(&licences, runtime + "/fonts/LICENSES.txt")) {
        return 1;
    }
    files.emplace_back("fonts-LICENSES.txt", licences);
    // The player's page and script, for the show saved as one file.
    files.emplace_back("player-files.js", "voska_maker_player({\"index.html\": " +
                                              js_string(player_page) + ",\n\"voska.css\": " +
                                              js_string(player_css) + ",\n\"voska.js\": " +
                                              js_string(code) + "});\n");

    if (!out_begin(out)) {
        return 1;
    }
    bool ok = true;
    for (auto const& f : files) {
        ok = ok && out_write(f.first, f.second);
    }
    if (!ok) {
        out_abandon();
        return 1;
    }
    return out_commit() ? 0 : 1;
}
