// The command line: options anywhere, OUT, then TIMEs.
#include "path.h"
#include "render.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>

namespace {

char const usage_text[] =
    "usage: voska-render [OPTION...] OUT [TIME...]\n"
    "Draws the show from tex/ below the working directory, with no display;\n"
    "installed, it draws the installed pictures where there is no tex/.\n"
    "  OUT          show.mp4 (H.264), show.webm (VP9), show.gif, a folder for\n"
    "               frame-TTTTT.png files, a pattern with one %u, or one .png\n"
    "  TIME         only these show times (ms, 0 to 15999), as PNG files;\n"
    "               without TIME, the frames from --from to --to at --fps\n"
    "  --size WxH   frame size (default 1920x1080)\n"
    "  --fps N      frames a second, 1 to 1000 (default 60; a GIF 25, at most 50)\n"
    "  --from MS    first show time (default 0)\n"
    "  --to MS      end of the recording, not included (default 16000)\n"
    "  --lead-in    one second of black before the first frame (videos)\n"
    "  --seed N     lay the lines out from srand(N), to make the same frames again\n"
    "  --crf N      quality, lower is better: .mp4 0 to 51 (default 18),\n"
    "               .webm 0 to 63 (default 31)\n"
    "  --audio FILE the sound of a .mp4 or .webm, from its start, cut to the\n"
    "               recording and faded out at its end\n"
    "  --help       this text\n";

// One line that says what is wrong, and where the usage is: the whole
// usage would bury the line that matters.
int usage_error(char const* fmt, char const* arg)
{
    fputs("voska-render: ", stderr);
    fprintf(stderr, fmt, arg);
    fputs("\ntry voska-render --help\n", stderr);
    return 2;
}

bool parse_unsigned(char const* s, unsigned long limit, unsigned long* out)
{
    if (*s < '0' || *s > '9') {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    unsigned long const v = strtoul(s, &end, 10);
    if (errno != 0 || *end != '\0' || v > limit) {
        return false;
    }
    *out = v;
    return true;
}

bool parse_size(char const* s, int* w, int* h)
{
    char const* x = strchr(s, 'x');
    if (x == nullptr) {
        return false;
    }
    std::string const ws(s, x);
    unsigned long a = 0, b = 0;
    if (!parse_unsigned(ws.c_str(), 16384, &a) || !parse_unsigned(x + 1, 16384, &b) ||
        a == 0 || b == 0) {
        return false;
    }
    *w = static_cast<int>(a);
    *h = static_cast<int>(b);
    return true;
}

// One %u (with an optional width) and no other conversion, since the
// pattern is handed to snprintf.
bool pattern_ok(std::string const& out)
{
    int conversions = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] != '%') {
            continue;
        }
        size_t j = i + 1;
        if (j < out.size() && out[j] == '%') {
            i = j;
            continue;
        }
        while (j < out.size() && out[j] >= '0' && out[j] <= '9') {
            ++j;
        }
        if (j >= out.size() || out[j] != 'u') {
            return false;
        }
        ++conversions;
        i = j;
    }
    return conversions == 1;
}

// The width of the pattern's %u, read without overflowing (more than 10
// is all that matters).
unsigned long pattern_width(std::string const& out)
{
    unsigned long width = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] != '%') {
            continue;
        }
        if (i + 1 < out.size() && out[i + 1] == '%') {
            ++i;
            continue;
        }
        for (size_t j = i + 1; j < out.size() && out[j] >= '0' && out[j] <= '9'; ++j) {
            width = std::min(width * 10 + static_cast<unsigned long>(out[j] - '0'), 1000UL);
        }
        break;
    }
    return width;
}

// The extension of the last part of the path, lower case ("" for none).
std::string extension(std::string const& path)
{
    std::string const name = path_name(path);
    size_t const dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0) {
        return "";
    }
    std::string ext = name.substr(dot + 1);
    for (char& c : ext) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return ext;
}

bool is_directory(std::string const& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool kind_of(out_kind* kind, std::string const& out)
{
    std::string const ext = extension(out);
    bool const pattern = out.find('%') != std::string::npos;
    if (ext == "mp4") {
        *kind = out_mp4;
    } else if (ext == "webm") {
        *kind = out_webm;
    } else if (ext == "gif") {
        *kind = out_gif;
    } else if (ext == "png") {
        *kind = pattern ? out_png_pattern : out_png_file;
    } else if (ext.empty() || is_directory(out)) {
        *kind = pattern ? out_png_pattern : out_png_folder;
    } else {
        return false;
    }
    return true;
}

// --name VALUE or --name=VALUE; *value is null when the value is missing.
bool take_option(char const** value, char const* name, int argc, char** argv, int* i)
{
    size_t const n = strlen(name);
    char const* a = argv[*i];
    if (strncmp(a, name, n) != 0) {
        return false;
    }
    if (a[n] == '=') {
        *value = a + n + 1;
        return true;
    }
    if (a[n] != '\0') {
        return false;
    }
    *value = *i + 1 < argc ? argv[++*i] : nullptr;
    return true;
}

}  // namespace

bool is_video(out_kind kind)
{
    return kind == out_mp4 || kind == out_webm || kind == out_gif;
}

int parse_options(render_options* o, int argc, char** argv)
{
    std::vector<char const*> words;
    bool fps_given = false, range_given = false;
    bool options_end = false;
    for (int i = 1; i < argc; ++i) {
        char const* a = argv[i];
        char const* v = nullptr;
        unsigned long n = 0;
        if (options_end || a[0] != '-' || a[1] == '\0' || (a[1] >= '0' && a[1] <= '9')) {
            words.push_back(a);  // a negative number is a TIME, refused below
        } else if (strcmp(a, "--") == 0) {
            options_end = true;
        } else if (strcmp(a, "--help") == 0) {
            fputs(usage_text, stdout);
            return 0;
        } else if (strcmp(a, "--lead-in") == 0) {
            o->lead_in = true;
        } else if (take_option(&v, "--size", argc, argv, &i)) {
            if (v == nullptr || !parse_size(v, &o->width, &o->height)) {
                return usage_error("--size wants WIDTHxHEIGHT, each 1 to 16384", nullptr);
            }
        } else if (take_option(&v, "--fps", argc, argv, &i)) {
            if (v == nullptr || !parse_unsigned(v, 1000, &n) || n == 0) {
                return usage_error("--fps wants a number from 1 to 1000", nullptr);
            }
            o->fps = static_cast<unsigned int>(n);
            fps_given = true;
        } else if (take_option(&v, "--from", argc, argv, &i)) {
            if (v == nullptr || !parse_unsigned(v, 15999, &n)) {
                return usage_error("--from wants a show time from 0 to 15999 ms", nullptr);
            }
            o->from = static_cast<unsigned int>(n);
            range_given = true;
        } else if (take_option(&v, "--to", argc, argv, &i)) {
            if (v == nullptr || !parse_unsigned(v, 16000, &n) || n == 0) {
                return usage_error("--to wants a show time from 1 to 16000 ms", nullptr);
            }
            o->to = static_cast<unsigned int>(n);
            range_given = true;
        } else if (take_option(&v, "--seed", argc, argv, &i)) {
            if (v == nullptr || !parse_unsigned(v, 0xffffffffUL, &n)) {
                return usage_error("--seed wants a number from 0 to 4294967295", nullptr);
            }
            o->seed = static_cast<unsigned int>(n);
            o->seeded = true;
        } else if (take_option(&v, "--audio", argc, argv, &i)) {
            if (v == nullptr || *v == '\0') {
                return usage_error("--audio wants a sound file", nullptr);
            }
            o->audio = v;
        } else if (take_option(&v, "--crf", argc, argv, &i)) {
            if (v == nullptr || !parse_unsigned(v, 63, &n)) {
                return usage_error("--crf wants a number from 0 to 63", nullptr);
            }
            o->crf = static_cast<int>(n);
        } else {
            return usage_error("%s: unknown option", a);
        }
    }

    if (words.empty()) {
        return usage_error("no OUT", nullptr);
    }
    o->out = words[0];
    if (!kind_of(&o->kind, o->out)) {
        return usage_error("%s: unknown kind of output (.mp4, .webm, .gif, .png, a folder "
                           "or a pattern with %%u)",
                           o->out.c_str());
    }
    if (o->kind == out_png_pattern && !pattern_ok(o->out)) {
        return usage_error("%s: the pattern wants exactly one %%u", o->out.c_str());
    }
    size_t const slash = o->out.find_last_of('/');
    if (o->kind == out_png_pattern && slash != std::string::npos &&
        o->out.find('%') < slash) {
        return usage_error("%s: the %%u goes in the file name, not in the folder",
                           o->out.c_str());
    }
    // 10 digits print any unsigned number; a wider %u only pads, and once
    // past what snprintf can count it made a name cut short.
    if (o->kind == out_png_pattern && pattern_width(o->out) > 10) {
        return usage_error("%s: the width of the %%u is at most 10", o->out.c_str());
    }
    // A name the system cannot take is refused before anything is drawn,
    // not cut: the longest of the run's, at the last show time.
    std::string longest;
    if (!output_png_path(&longest, *o, 15999)) {
        return usage_error("%s: the file names cannot be made from it", o->out.c_str());
    }
    static_assert(NAME_MAX == 255 && PATH_MAX == 4096, "the messages say so");
    if (path_name(longest).size() > NAME_MAX) {
        return usage_error("%s: a file name is at most 255 bytes", o->out.c_str());
    }
    if (longest.size() >= PATH_MAX) {
        return usage_error("%s: a path is at most 4095 bytes", o->out.c_str());
    }
    // 16000 and later end the show inside the frame, so they have no picture.
    for (size_t k = 1; k < words.size(); ++k) {
        unsigned long t = 0;
        if (!parse_unsigned(words[k], 15999, &t)) {
            return usage_error("%s: a show time is 0 to 15999 ms", words[k]);
        }
        o->times.push_back(static_cast<unsigned int>(t));
    }

    bool const video = is_video(o->kind);
    if (!o->times.empty() && video) {
        return usage_error("%s: TIME arguments make PNG files; a video takes --from and --to",
                           o->out.c_str());
    }
    if (!o->times.empty() && (fps_given || range_given || o->lead_in)) {
        return usage_error("--fps, --from, --to and --lead-in make a recording; TIME "
                           "arguments draw those times only",
                           nullptr);
    }
    if (o->lead_in && !video) {
        return usage_error("--lead-in is for a video (.mp4, .webm, .gif)", nullptr);
    }
    if (!o->audio.empty() && o->kind != out_mp4 && o->kind != out_webm) {
        return usage_error("--audio is for a video with sound (.mp4, .webm); a GIF or PNG "
                           "files have none",
                           nullptr);
    }
    if (o->crf >= 0 && o->kind != out_mp4 && o->kind != out_webm) {
        return usage_error("--crf is for .mp4 and .webm", nullptr);
    }
    if (o->crf > 51 && o->kind == out_mp4) {
        return usage_error("--crf is 0 to 51 for an .mp4", nullptr);
    }
    // x264 codes 4:2:0 in whole 2x2 blocks only.
    if (o->kind == out_mp4 && (o->width % 2 != 0 || o->height % 2 != 0)) {
        return usage_error("an .mp4 wants an even width and height", nullptr);
    }
    if (!fps_given) {
        o->fps = o->kind == out_gif ? 25 : 60;
    }
    // GIF delays are whole hundredths of a second, and players slow down
    // delays under 2/100 s.
    if (o->kind == out_gif && o->fps > 50) {
        return usage_error("a GIF plays at most 50 frames a second", nullptr);
    }
    if (o->from >= o->to) {
        return usage_error("--from must come before --to", nullptr);
    }
    unsigned long long first = 0, count = 0;
    frame_range(&first, &count, o->from, o->to, o->fps);
    if (o->times.empty() && count == 0) {
        return usage_error("no frame lies between --from and --to at this --fps", nullptr);
    }
    unsigned long long const frames = o->times.empty() ? count : o->times.size();
    if (o->kind == out_png_file && frames != 1) {
        return usage_error("%s: one .png file holds one frame; use a folder or a %%u "
                           "pattern",
                           o->out.c_str());
    }
    return -1;
}
