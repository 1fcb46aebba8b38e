// The command line of voska's tools, read as GNU programs read theirs
// (getopt_long): long options that may be shortened while they stay
// unambiguous, a value after a space or an '=', options and other words in
// any order ("--" ends the options), --help and --version.  A mistake gets
// one line "PROG: what is wrong", a line that points to --help, and status
// 2; the words are the program's own, whatever the C library's or the
// locale's.
#ifndef VOSKA_OPTIONS_H
#define VOSKA_OPTIONS_H

#include <functional>
#include <string>
#include <vector>

// One option of a command; --help and --version come with every command.
struct command_option {
    char const* name;  // the long name, without "--"
    bool takes_value;
    int key;           // its short letter, or 256 and up for a long name only
};

struct command_line {
    char const* program;  // "texgen": the first word of every message
    char const* usage;    // what --help prints
    std::vector<command_option> options;
    char help_letter = 0;  // a short --help ('h'), if any
    // "-500" is a word of its own (a number, to be refused as such), not the
    // options -5, -0 and -0.  For commands with no short option only.
    bool numbers_are_words = false;
};

// A word that is no option, as take sees it.
int const command_word = 0;

// What is done with each option (value null for one without) and each
// other word (key command_word), in order: "" to go on, else what is
// wrong with it.
using command_take = std::function<std::string(int key, char const* value)>;

// Reads argv[1...]: -1 when every word was taken, 0 after --help or
// --version (printed on stdout), 2 after a refusal (on stderr).
int command_read(command_line const& line, int argc, char** argv, command_take const& take);

// "PROG: message" and the pointer to --help on stderr; returns 2.
int command_refuse(char const* program, std::string const& message);

#endif
