// The command line, in the manner of GNU tools: long options with a value
// after a space or an '=', short forms for the common ones, --help.
#include "texgen.h"

#include <getopt.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef TEXGEN_DEFAULT_FONT
// Fills a texgen_options from argv: options_parse sets the defaults first, then each option
// getopt_long finds overwrites its field, so the last of two wins. The helpers share its return
// convention: -1 to go on, anything else an exit status handed straight back, 0 after help, 1
// after a lines file that failed, 2 after a bad command line. Empty folder, font and photo values
// are refused only after the loop, so just the final ones count.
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

void usage(FILE* to)
{
    // The font macro is joined in by the compiler, so it must be a string literal, and since the
    // whole text is the printf format, it must hold no percent sign.
    fprintf(to,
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
            "Exit status: 0 on success, 1 on failure, 2 for a bad command line.\n");
}

// fmt must hold exactly one %s, which takes what; a message with nothing to fill in goes in as
// what, under a bare "%s".
int bad(char const* fmt, char const* what)
{
    fprintf(stderr, "texgen: ");
    fprintf(stderr, fmt, what);
    fprintf(stderr, "\nTry 'texgen --help' for more information.\n");
    return 2;
}

int set_line(texgen_options& opts, char const* arg)
{
    // N=TEXT with N a single digit 0 to 7.
    if (arg[0] < '0' || arg[0] > '7' || arg[1] != '=') {
        return bad("--line wants N=TEXT with N from 0 to 7, not '%s'", arg);
    }
    int const n = arg[0] - '0';
    opts.lines[n] = arg + 2;
    // An earlier --lines may have named this line after its file; the text no longer comes from
    // there, so the name is set back.
    opts.line_names[n] = "line " + std::to_string(n);
    return -1;
}

// Lines from a file: -1 to go on, 1 after a message.
int read_lines(texgen_options& opts, char const* path)
{
    std::vector<std::string> lines;
    if (lines_read(lines, path, opts.lines.size()) != 0) {
        return 1;
    }
    // Nothing in opts changes until the whole file is read. The copy has no bound of its own: it
    // relies on lines_read keeping to the count it was given.
    std::copy(lines.begin(), lines.end(), opts.lines.begin());
    for (size_t i = 0; i < lines.size(); ++i) {
        opts.line_names[i] = std::string(path) + ": line " + std::to_string(i + 1);
    }
    return -1;
}

// Whether word is a long option ("--name" or "--name=value", name perhaps
// shortened) whose value in the table is val.
bool long_option_is(option const* longs, char const* word, int val)
{
    if (std::strncmp(word, "--", 2) != 0) {
        return false;
    }
    std::string const name(word + 2, std::strcspn(word + 2, "="));
    for (option const* o = longs; o->name != nullptr; ++o) {
        // An empty name would match every entry, as strncmp over no characters finds them equal; a
        // shortened one such as "he" matches "help".
        if (o->val == val && !name.empty() && std::strncmp(o->name, name.c_str(), name.size()) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

int options_parse(texgen_options& opts, int argc, char** argv)
{
    opts.out_dir = "tex";
    opts.font = TEXGEN_DEFAULT_FONT;
    opts.photo.clear();
    opts.fin = "fin";
    opts.soredake = "that\xe2\x80\x99s all";  // with a typographic apostrophe
    opts.lines.assign(default_lines, default_lines + 8);
    opts.line_names.clear();
    for (int i = 0; i < 8; ++i) {
        opts.line_names.push_back("line " + std::to_string(i));
    }

    // Starting above 255 keeps these values clear of the letters that stand for the short options.
    enum { opt_fin = 256, opt_soredake, opt_line, opt_lines };
    option const longs[] = {
        {"out", required_argument, nullptr, 'o'},
        {"font", required_argument, nullptr, 'f'},
        {"photo", required_argument, nullptr, 'p'},
        {"fin", required_argument, nullptr, opt_fin},
        {"soredake", required_argument, nullptr, opt_soredake},
        {"line", required_argument, nullptr, opt_line},
        {"lines", required_argument, nullptr, opt_lines},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    // An empty opts.photo already means that no photo was named, so this flag is what tells
    // --photo '' from no --photo at all.
    bool photo_given = false;
    opterr = 0;  // our own messages
    optind = 1;
    for (;;) {
        // The leading ':' makes getopt return ':' for a missing value instead of '?', which lets
        // the two get different messages.
        int const c = getopt_long(argc, argv, ":o:f:p:h", longs, nullptr);
        if (c == -1) {
            break;
        }
        int r = -1;
        switch (c) {
        case 'o': opts.out_dir = optarg; break;
        case 'f': opts.font = optarg; break;
        case 'p': opts.photo = optarg, photo_given = true; break;
        case opt_fin: opts.fin = optarg; break;
        case opt_soredake: opts.soredake = optarg; break;
        case opt_line: r = set_line(opts, optarg); break;
        case opt_lines: r = read_lines(opts, optarg); break;
        case 'h': usage(stdout); return 0;
        // getopt has moved past the option by now, so it is the word before optind: for "texgen
        // --font" optind is 2 and argv[1] is named.
        case ':': r = bad("option '%s' needs a value", argv[optind - 1]); break;
        // optopt tells the cases apart: "--help=x" leaves 'h' there and "-x" leaves 'x', while an
        // unknown long option leaves 0.
        default: {
            char const* const word = argv[optind - 1];
            if (optopt != 0 && long_option_is(longs, word, optopt)) {
                // A known long option with a value it does not take.
                std::string const name(word, std::strcspn(word, "="));
                r = bad("option '%s' takes no value", name.c_str());
            } else if (optopt != 0) {
                // The letter comes from optopt, not from word: in "-xh" getopt is still inside the
                // cluster at x, and word is the argument before it.
                char const flag[3] = {'-', static_cast<char>(optopt), '\0'};
                r = bad("unknown option '%s'", flag);
            } else {
                std::string const name(word, std::strcspn(word, "="));
                r = bad("unknown option '%s'", name.c_str());
            }
            break;
        }
        }
        if (r != -1) {
            return r;
        }
    }
    // By default GNU getopt moves plain words behind the options, so the first one left over sits
    // at optind.
    if (optind < argc) {
        return bad("unexpected argument '%s'", argv[optind]);
    }
    if (opts.out_dir.empty()) {
        return bad("%s", "--out wants a directory");
    }
    if (opts.font.empty()) {
        return bad("%s", "--font wants a file");
    }
    if (photo_given && opts.photo.empty()) {
        return bad("%s", "--photo wants a file");
    }
    return -1;
}
