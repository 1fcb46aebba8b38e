// The command line, in the manner of GNU tools (lib/options): long options
// with a value after a space or an '=', short forms for the common ones.
#include "options.h"
#include "texgen.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef TEXGEN_DEFAULT_FONT
// A build may define this first. It has to be a string literal, because usage_text pastes it
// between its own literals to show the path in the help.
#define TEXGEN_DEFAULT_FONT "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
#endif

namespace {

// Closing words whose natural widths suit their bands (576, 256, 960, 704,
// 448, 832, 1023 and 768 pixels at 64 high).
char const* const default_lines[8] = {
    "thanks, everyone",
    "bye!",
    "hope you enjoyed the show",
    "thanks for watching",
    "see you soon",
    "made with OpenGL 1.1",
    "every ending is a new start",
    "take care out there",
};

// The defaults for --out, --fin and --soredake are repeated here by hand, so a change to them in
// options_parse needs the same change in this text.
char const usage_text[] =
    "Usage: texgen [OPTION]...\n"
    "Make the twelve pictures of the voska show: the numbered pictures\n"
    "5 to -3, the photo and the two string bitmaps, as BMP files.\n"
    "\n"
    "  -o, --out DIR        write into DIR, made if missing (default: tex)\n"
    "  -f, --font FILE      font for all text, any FreeType reads (TrueType,\n"
    "                       OpenType, WOFF, WOFF2, Type 1; default:\n"
    "                       " TEXGEN_DEFAULT_FONT ")\n"
    "  -p, --photo FILE     the photo behind the ending, a PNG or JPEG;\n"
    "                       turned as its EXIF orientation says, its\n"
    "                       transparent parts black, its centre square\n"
    "                       used (default: a sunset of texgen's own)\n"
    "      --fin TEXT       the first caption (default: \"fin\")\n"
    "      --soredake TEXT  the second caption (default: \"that\xe2\x80\x99s all\")\n"
    "      --line N=TEXT    line N, 0 to 7, of the lines that fly away\n"
    "      --lines FILE     lines 0, 1, ... from FILE, one a line; lines\n"
    "                       it does not reach keep their defaults\n"
    "  -h, --help           show this help and exit\n"
    "      --version        show the version and exit\n"
    "\n"
    "Text is read as UTF-8 whatever the locale, in any script, right to\n"
    "left where the script reads so.  Characters the font lacks, or has no\n"
    "drawable glyph for, are drawn with an installed font that has them,\n"
    "named on stderr.  Text is sized to fill its place: text too long\n"
    "is made smaller, with a warning when the show would draw it too small\n"
    "to read, and refused below 8 pixels.  Line 7 is made but never shown.\n"
    "\n"
    "The twelve files in DIR are replaced all at once, or not at all if\n"
    "anything fails.  Other files and folders in DIR are kept: DIR is swapped\n"
    "for a new folder with the same permissions that holds them too.\n"
    "\n"
    "Exit status: 0 on success, 1 on failure, 2 for a bad command line.\n";

// --line N=TEXT, N a single digit 0 to 7: "" or what is wrong.
std::string line_check(char const* arg)
{
    // The order of the tests keeps an empty argument in bounds: its NUL is below '0', so arg[1] is
    // not read. "12=x" fails because arg[1] is '2', while "3=" passes and sets an empty line.
    if (arg[0] < '0' || arg[0] > '7' || arg[1] != '=') {
        return std::string("--line wants N=TEXT with N from 0 to 7, not '") + arg + "'";
    }
    return "";
}

void set_line(texgen_options& opts, char const* arg)
{
    int const n = arg[0] - '0';
    opts.lines[n] = arg + 2;
    // Replaces the file name and line number that an earlier --lines may have left for this line.
    opts.line_names[n] = "line " + std::to_string(n);
}

// Lines from a file: false after a message.
bool read_lines(texgen_options& opts, char const* path)
{
    std::vector<std::string> lines;
    // The limit is the eight lines that opts holds. lines_read fails on more, so the copy below
    // cannot run past the end.
    if (lines_read(lines, path, opts.lines.size()) != 0) {
        return false;
    }
    std::copy(lines.begin(), lines.end(), opts.lines.begin());
    for (size_t i = 0; i < lines.size(); ++i) {
        opts.line_names[i] = std::string(path) + ": line " + std::to_string(i + 1);
    }
    return true;
}

// Numbered from 256, above the letters used as keys, so that a long-only option cannot be taken
// for a short one.
enum { opt_fin = 256, opt_soredake, opt_line, opt_lines };

// The last value of each entry is the key that the switch in options_parse sees; a new option
// needs a case there too.
command_line const texgen_command = {
    "texgen",
    usage_text,
    {
        {"out", true, 'o'},
        {"font", true, 'f'},
        {"photo", true, 'p'},
        {"fin", true, opt_fin},
        {"soredake", true, opt_soredake},
        {"line", true, opt_line},
        {"lines", true, opt_lines},
    },
    'h',
    false,
};

}  // namespace

// Fills opts with the defaults, then lays the command line over them. Returns -1 when the run
// should go on, otherwise the exit status, with opts perhaps only partly set. With no arguments it
// just gives the defaults, which is how maker.cpp uses it.
int options_parse(texgen_options& opts, int argc, char** argv)
{
    opts.out_dir = "tex";
    opts.font = TEXGEN_DEFAULT_FONT;
    opts.photo.clear();
    opts.fin = "fin";
    opts.soredake = "that\xe2\x80\x99s all";  // with a typographic apostrophe
    // set_line and read_lines index into these eight entries and never grow them.
    opts.lines.assign(default_lines, default_lines + 8);
    opts.line_names.clear();
    for (int i = 0; i < 8; ++i) {
        opts.line_names.push_back("line " + std::to_string(i));
    }

    // Tells an empty --photo value, which is refused, from no --photo at all; opts.photo is empty
    // in both cases.
    bool photo_given = false;
    // --line and --lines in their order, a later one over an earlier; the
    // files are read once the whole command line is known to be good.
    std::vector<std::pair<int, char const*>> line_edits;
    int const status = command_read(texgen_command, argc, argv, [&](int key, char const* value) {
        switch (key) {
        case 'o': opts.out_dir = value; break;
        case 'f': opts.font = value; break;
        case 'p': opts.photo = value, photo_given = true; break;
        case opt_fin: opts.fin = value; break;
        case opt_soredake: opts.soredake = value; break;
        case opt_line: line_edits.emplace_back(key, value); return line_check(value);
        case opt_lines: line_edits.emplace_back(key, value); break;
        default: return std::string("unexpected argument '") + value + "'";  // a word
        }
        return std::string();
    });
    if (status != -1) {
        return status;
    }
    // Empty values are judged after the whole command line, so only the last value given for an
    // option counts.
    if (opts.out_dir.empty()) {
        return command_refuse("texgen", "--out wants a directory");
    }
    if (opts.font.empty()) {
        return command_refuse("texgen", "--font wants a file");
    }
    if (photo_given && opts.photo.empty()) {
        return command_refuse("texgen", "--photo wants a file");
    }
    for (auto const& edit : line_edits) {
        if (edit.first == opt_line) {
            set_line(opts, edit.second);
        } else if (!read_lines(opts, edit.second)) {
            return 1;
        }
    }
    return -1;
}
