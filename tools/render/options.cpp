// The command line: options anywhere, OUT, then TIMEs.
#include "options.h"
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

// The limits and defaults named here are plain text. The set_ functions, the rules table and
// parse_options enforce their own numbers, so a change to one of those needs the same change here.
char const usage_text[] =
    "Usage: voska-render [OPTION...] OUT [TIME...]\n"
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
    "  --help       this text\n"
    "  --version    the version\n"
    "Exit status: 0 on success, 1 on failure, 2 for a bad command line.\n";

// Accepts decimal digits alone, from 0 up to and including limit, and writes *out only on success,
// so a caller's value survives a bad argument.
bool parse_unsigned(char const* s, unsigned long limit, unsigned long* out)
{
    // strtoul itself would skip leading blanks and take a sign, turning "-1" into a huge number,
    // so the first character must already be a digit. This turns away the empty string too.
    if (*s < '0' || *s > '9') {
        return false;
    }
    // strtoul sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would look like a failure.
    errno = 0;
    char* end = nullptr;
    unsigned long const v = strtoul(s, &end, 10);
    // The end check refuses trailing text, as in "60fps", where end stops at the "f".
    if (errno != 0 || *end != '\0' || v > limit) {
        return false;
    }
    *out = v;
    return true;
}

// Splits at the first "x": "1920x1080" gives 1920 and 1080, while "1x2x3" fails because "2x3" is
// not a number. Both sides are checked before either is stored, and the limit of 16384 keeps the
// casts to int exact.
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
        // "%%" prints a plain percent sign and takes no argument. Both characters are stepped
        // over, or the second would be read as the start of a conversion: "a%%u.png" holds no
        // conversion, "a%05u.png" holds one.
        if (j < out.size() && out[j] == '%') {
            i = j;
            continue;
        }
        while (j < out.size() && out[j] >= '0' && out[j] <= '9') {
            ++j;
        }
        // Only digits may stand between the percent sign and the "u". "%s" or "%lu" would make
        // snprintf read an argument of another type than the unsigned int it is given, and a "%"
        // at the very end is incomplete.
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
            // The cap is applied after each digit, so width never passes 1000 and the next
            // multiplication cannot overflow, however many digits there are. "%05u" goes 0, then
            // 5.
            width = std::min(width * 10 + static_cast<unsigned long>(out[j] - '0'), 1000UL);
        }
        // The first conversion is enough, since check_out has already refused a pattern that has
        // more than one.
        break;
    }
    return width;
}

// The extension of the last part of the path, lower case ("" for none).
std::string extension(std::string const& path)
{
    std::string const name = path_name(path);
    size_t const dot = name.find_last_of('.');
    // A name whose only dot comes first, such as ".png", is a hidden file without an extension,
    // not a PNG.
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

// stat follows symbolic links, so a link to a folder counts as one. A path that does not exist, or
// cannot be examined, gives false.
bool is_directory(std::string const& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A known extension wins over what is on disk, so an existing folder called "a.mp4" still means a
// video. A name without an extension is a folder even before it exists, but one with an unknown
// extension, like "shots.d", must already be a folder. A percent sign matters only for PNG output.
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

// What the command line has given, beyond the options themselves.
struct reading {
    render_options* o;
    std::vector<char const*> words;  // OUT, then the TIMEs
    // Whether the option was typed cannot be told from the value, because fps gets a default later
    // and "--from 0" may equal the default. The rule against mixing these options with TIME
    // arguments needs to know.
    bool fps_given = false;
    bool range_given = false;
};

// Each option's check of its value, which stores it: false for a bad one.
bool set_size(reading& r, char const* v)
{
    return parse_size(v, &r.o->width, &r.o->height);
}

bool set_fps(reading& r, char const* v)
{
    unsigned long n = 0;
    // Zero must not get through, as frame_time divides by fps.
    if (!parse_unsigned(v, 1000, &n) || n == 0) {
        return false;
    }
    r.o->fps = static_cast<unsigned int>(n);
    r.fps_given = true;
    return true;
}

bool set_from(reading& r, char const* v)
{
    unsigned long n = 0;
    // from is not compared with to here, since the two options may come in either order; the rules
    // table does it once both are known.
    if (!parse_unsigned(v, 15999, &n)) {
        return false;
    }
    r.o->from = static_cast<unsigned int>(n);
    r.range_given = true;
    return true;
}

bool set_to(reading& r, char const* v)
{
    unsigned long n = 0;
    // The end is not included, so 16000 is allowed here and makes 15999 the last possible show
    // time. Zero would leave no room for any from below it.
    if (!parse_unsigned(v, 16000, &n) || n == 0) {
        return false;
    }
    r.o->to = static_cast<unsigned int>(n);
    r.range_given = true;
    return true;
}

bool set_lead_in(reading& r, char const*)
{
    r.o->lead_in = true;
    return true;
}

bool set_seed(reading& r, char const* v)
{
    unsigned long n = 0;
    if (!parse_unsigned(v, 0xffffffffUL, &n)) {
        return false;
    }
    r.o->seed = static_cast<unsigned int>(n);
    // Zero is a valid seed, so a separate flag tells main whether to call my_seed_lines at all.
    r.o->seeded = true;
    return true;
}

bool set_crf(reading& r, char const* v)
{
    unsigned long n = 0;
    // OUT may not have been read yet, so this takes the wider .webm range; the rules table later
    // holds an .mp4 to 51. A negative crf means that none was given, which parse_unsigned cannot
    // produce.
    if (!parse_unsigned(v, 63, &n)) {
        return false;
    }
    r.o->crf = static_cast<int>(n);
    return true;
}

bool set_audio(reading& r, char const* v)
{
    // An empty name is how the rest of the program recognises a run without sound, so it cannot
    // stand for a file.
    if (*v == '\0') {
        return false;
    }
    r.o->audio = v;
    return true;
}

struct render_option {
    char const* name;
    bool takes_value;
    bool (*set)(reading& r, char const* value);
    char const* wants;  // the line for a bad value
};

// A row's position is its key: "seed" at index 5 gets key 261. render_command and take both work
// from this table, so a new option needs only a row and its set function to be parsed.
render_option const render_options_table[] = {
    {"size", true, set_size, "--size wants WIDTHxHEIGHT, each 1 to 16384"},
    {"fps", true, set_fps, "--fps wants a number from 1 to 1000"},
    {"from", true, set_from, "--from wants a show time from 0 to 15999 ms"},
    {"to", true, set_to, "--to wants a show time from 1 to 16000 ms"},
    {"lead-in", false, set_lead_in, ""},
    {"seed", true, set_seed, "--seed wants a number from 0 to 4294967295"},
    {"crf", true, set_crf, "--crf wants a number from 0 to 63"},
    {"audio", true, set_audio, "--audio wants a sound file"},
};
int const render_option_count = sizeof render_options_table / sizeof render_options_table[0];
int const first_key = 256;  // the table's keys: first_key + index

command_line render_command()
{
    command_line line{"voska-render", usage_text, {}};
    for (int i = 0; i < render_option_count; ++i) {
        line.options.push_back({render_options_table[i].name, render_options_table[i].takes_value,
                                first_key + i});
    }
    line.numbers_are_words = true;  // a negative TIME is refused as a time
    return line;
}

// Returns an empty string when the argument is accepted, otherwise the line that says what was
// wanted.
std::string take(reading& r, int key, char const* value)
{
    // Plain words must be handled first, because command_word is not one of the table's keys and
    // would give a wrong index below.
    if (key == command_word) {
        r.words.push_back(value);
        return "";
    }
    render_option const& o = render_options_table[key - first_key];
    return o.set(r, value) ? "" : o.wants;
}

// OUT: its kind, and a pattern's one %u, in the file name.
std::string check_out(render_options* o)
{
    if (!kind_of(&o->kind, o->out)) {
        return o->out + ": unknown kind of output (.mp4, .webm, .gif, .png, a folder or a "
                        "pattern with %u)";
    }
    if (o->kind != out_png_pattern) {
        return "";
    }
    if (!pattern_ok(o->out)) {
        return o->out + ": the pattern wants exactly one %u";
    }
    size_t const slash = o->out.find_last_of('/');
    // find gives the first percent sign, even one of a "%%", so none may stand before the last
    // slash. In "%u/a.png" it is at 0 and the slash at 2, which is refused.
    if (slash != std::string::npos && o->out.find('%') < slash) {
        return o->out + ": the %u goes in the file name, not in the folder";
    }
    return "";
}

// 16000 and later end the show inside the frame, so they have no picture.
std::string take_times(render_options* o, std::vector<char const*> const& words)
{
    // Word 0 is OUT. The times keep the order they were given in, repeats included.
    for (size_t k = 1; k < words.size(); ++k) {
        unsigned long t = 0;
        if (!parse_unsigned(words[k], 15999, &t)) {
            return std::string(words[k]) + ": a show time is 0 to 15999 ms";
        }
        o->times.push_back(static_cast<unsigned int>(t));
    }
    return "";
}

// Counts show frames without the lead-in. A short range can hold none: from 1 to 2 at 60 fps both
// ends round up to frame 1, so the count is 0.
unsigned long long frames_of(render_options const& o)
{
    unsigned long long first = 0, count = 0;
    frame_range(&first, &count, o.from, o.to, o.fps);
    return o.times.empty() ? count : o.times.size();
}

bool has_sound(out_kind kind)
{
    return kind == out_mp4 || kind == out_webm;
}

// What does not go together, in the order it is checked; the line begins
// with OUT where names_out is set.
struct rule {
    bool (*broken)(reading const& r);
    bool names_out;
    char const* message;
};

// Only the first broken rule is reported, so order matters: from >= to also yields no frames, and
// its own message must come before the general one.
rule const rules[] = {
    {[](reading const& r) { return !r.o->times.empty() && is_video(r.o->kind); }, true,
     "TIME arguments make PNG files; a video takes --from and --to"},
    {[](reading const& r) {
         return !r.o->times.empty() && (r.fps_given || r.range_given || r.o->lead_in);
     },
     false,
     "--fps, --from, --to and --lead-in make a recording; TIME arguments draw those times only"},
    {[](reading const& r) { return r.o->lead_in && !is_video(r.o->kind); }, false,
     "--lead-in is for a video (.mp4, .webm, .gif)"},
    {[](reading const& r) { return !r.o->audio.empty() && !has_sound(r.o->kind); }, false,
     "--audio is for a video with sound (.mp4, .webm); a GIF or PNG files have none"},
    {[](reading const& r) { return r.o->crf >= 0 && !has_sound(r.o->kind); }, false,
     "--crf is for .mp4 and .webm"},
    {[](reading const& r) { return r.o->crf > 51 && r.o->kind == out_mp4; }, false,
     "--crf is 0 to 51 for an .mp4"},
    // x264 codes 4:2:0 in whole 2x2 blocks only.
    {[](reading const& r) {
         return r.o->kind == out_mp4 && (r.o->width % 2 != 0 || r.o->height % 2 != 0);
     },
     false, "an .mp4 wants an even width and height"},
    // GIF delays are whole hundredths of a second, and players slow down
    // delays under 2/100 s.
    {[](reading const& r) { return r.o->kind == out_gif && r.o->fps > 50; }, false,
     "a GIF plays at most 50 frames a second"},
    {[](reading const& r) { return r.o->from >= r.o->to; }, false,
     "--from must come before --to"},
    {[](reading const& r) { return frames_of(*r.o) == 0; }, false,
     "no frame lies between --from and --to at this --fps"},
    {[](reading const& r) { return r.o->kind == out_png_file && frames_of(*r.o) != 1; }, true,
     "one .png file holds one frame; use a folder or a %u pattern"},
};

// A name the system cannot take is refused before anything is drawn, not
// cut: the longest of the run's, at the last show time.  10 digits print
// any unsigned number; a wider %u only pads, and once past what snprintf
// can count it made a name cut short.
std::string check_names(render_options const& o)
{
    if (o.kind == out_png_pattern && pattern_width(o.out) > 10) {
        return o.out + ": the width of the %u is at most 10";
    }
    std::string longest;
    // 15999 is the largest show time and has the most digits, so no other frame of the run gets a
    // longer name.
    if (!output_png_path(&longest, o, 15999)) {
        return o.out + ": the file names cannot be made from it";
    }
    static_assert(NAME_MAX == 255 && PATH_MAX == 4096, "the messages say so");
    // NAME_MAX does not count the terminating zero but PATH_MAX does, hence ">" here and ">=" for
    // the whole path.
    if (path_name(longest).size() > NAME_MAX) {
        return o.out + ": a file name is at most 255 bytes";
    }
    if (longest.size() >= PATH_MAX) {
        return o.out + ": a path is at most 4095 bytes";
    }
    return "";
}

std::string check_rules(reading const& r)
{
    for (rule const& k : rules) {
        if (k.broken(r)) {
            return k.names_out ? r.o->out + ": " + k.message : std::string(k.message);
        }
    }
    return "";
}

}  // namespace


bool is_video(out_kind kind)
{
    return kind == out_mp4 || kind == out_webm || kind == out_gif;
}

// Returns -1 when the run should go on; main exits with any other result. Words are only collected
// while the command line is read and judged afterwards, since options may follow OUT. Each later
// check runs only if the ones before it found nothing wrong.
int parse_options(render_options* o, int argc, char** argv)
{
    reading r{o, {}};
    int const status = command_read(render_command(), argc, argv, [&r](int key, char const* v) {
        return take(r, key, v);
    });
    if (status != -1) {
        return status;
    }
    if (r.words.empty()) {
        return command_refuse("voska-render", "no OUT");
    }
    o->out = r.words[0];
    std::string wrong = check_out(o);
    if (wrong.empty()) {
        wrong = take_times(o, r.words);
    }
    // The default depends on the kind, which check_out has just set, and must be in place before
    // check_rules, whose GIF limit and frame count use fps.
    if (!r.fps_given) {
        o->fps = o->kind == out_gif ? 25 : 60;
    }
    if (wrong.empty()) {
        wrong = check_rules(r);
    }
    if (wrong.empty()) {
        wrong = check_names(*o);
    }
    return wrong.empty() ? -1 : command_refuse("voska-render", wrong);
}
