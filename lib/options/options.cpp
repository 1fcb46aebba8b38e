// getopt_long with its own messages off (opterr = 0): the messages are
// printed here, so that they read the same under any C library and locale.
#include "options.h"

#include <getopt.h>

#include <cstdio>
#include <cstring>

namespace {

int const key_help = 0x10000;
int const key_version = 0x10001;

struct reader {
    command_line const& line;
    command_take const& take;
    std::vector<option> longs;
    std::string shorts;
};

void print_version(char const* program)
{
    printf("%s (voska) %s\n"
           "Copyright (c) 2026 the voska developers.\n"
           "MIT License: free to use, change and share, with no warranty.\n",
           program, VOSKA_VERSION);
}

// The long name of the option with this key ("" for none).
std::string long_name(reader const& r, int key)
{
    for (option const& o : r.longs) {
        if (o.name != nullptr && o.val == key) {
            return o.name;
        }
    }
    return "";
}

// The long options that "--word" (up to any '=') may stand for: the one it
// names in full, else every one it begins.
std::vector<option const*> long_matches(reader const& r, char const* word)
{
    std::string const name(word + 2, std::strcspn(word + 2, "="));
    std::vector<option const*> found;
    for (option const& o : r.longs) {
        if (o.name != nullptr && name == o.name) {
            return {&o};
        }
    }
    for (option const& o : r.longs) {
        if (o.name != nullptr && !name.empty() &&
            std::strncmp(o.name, name.c_str(), name.size()) == 0) {
            found.push_back(&o);
        }
    }
    return found;
}

std::string quoted_flag(int letter)
{
    return std::string("'") + static_cast<char>(letter) + "'";
}

std::string missing_value(reader const& r, char const* word)
{
    if (std::strncmp(word, "--", 2) == 0) {
        return "option '--" + long_name(r, optopt) + "' requires an argument";
    }
    return "option requires an argument -- " + quoted_flag(optopt);
}

// getopt's '?': an unknown or ambiguous long option, a value given to one
// that takes none, or an unknown letter.
std::string bad_option(reader const& r, char const* word)
{
    bool const long_word = std::strncmp(word, "--", 2) == 0;
    if (optopt != 0 && !(long_word && std::strchr(word, '=') != nullptr)) {
        return "invalid option -- " + quoted_flag(optopt);
    }
    std::string const typed(word, std::strcspn(word, "="));
    std::vector<option const*> const found = long_matches(r, word);
    if (found.size() == 1) {
        return "option '--" + std::string(found[0]->name) + "' doesn't allow an argument";
    }
    if (found.empty()) {
        return "unrecognized option '" + typed + "'";
    }
    std::string message = "option '" + typed + "' is ambiguous; possibilities:";
    for (option const* o : found) {
        message += " '--" + std::string(o->name) + "'";
    }
    return message;
}

void make_tables(reader& r)
{
    // '-': words in order, as key 1, whatever POSIXLY_CORRECT says; ':' to
    // tell a missing value from an unknown option.
    r.shorts = "-:";
    for (command_option const& o : r.line.options) {
        int const has_arg = o.takes_value ? required_argument : no_argument;
        r.longs.push_back({o.name, has_arg, nullptr, o.key});
        if (o.key > 0 && o.key < 256) {
            r.shorts += static_cast<char>(o.key);
            r.shorts += o.takes_value ? ":" : "";
        }
    }
    if (r.line.help_letter != 0) {
        r.shorts += r.line.help_letter;
    }
    if (r.line.numbers_are_words) {
        r.shorts += "0123456789";
    }
    r.longs.push_back({"help", no_argument, nullptr, key_help});
    r.longs.push_back({"version", no_argument, nullptr, key_version});
    r.longs.push_back({nullptr, 0, nullptr, 0});
}

// One answer of getopt: -1 to go on, else the status to end with.
int answer(reader const& r, int c, char const* word)
{
    std::string wrong;
    if (c == 1) {
        wrong = r.take(command_word, optarg);
    } else if (c == ':') {
        wrong = missing_value(r, word);
    } else if (c == '?') {
        wrong = bad_option(r, word);
    } else if (c == key_help || (c == r.line.help_letter && c != 0)) {
        fputs(r.line.usage, stdout);
        return 0;
    } else if (c == key_version) {
        print_version(r.line.program);
        return 0;
    } else {
        wrong = r.take(c, optarg);
    }
    return wrong.empty() ? -1 : command_refuse(r.line.program, wrong);
}

}  // namespace

int command_refuse(char const* program, std::string const& message)
{
    fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", program, message.c_str(),
            program);
    return 2;
}

int command_read(command_line const& line, int argc, char** argv, command_take const& take)
{
    reader r{line, take, {}, {}};
    make_tables(r);
    opterr = 0;
    optind = 0;  // a fresh start, for a second reading in one process
    // getopt goes through a word of letters one call at a time: which word a
    // call begins, and the word of digits being passed over, if any.
    bool word_begins = true;
    int skipped = -1;
    for (;;) {
        int const at = optind == 0 ? 1 : optind;
        int const c = getopt_long(argc, argv, r.shorts.c_str(), r.longs.data(), nullptr);
        if (c == -1) {
            break;
        }
        bool const begun = word_begins;
        word_begins = optind != at;
        if (at == skipped) {
            continue;  // the rest of a number
        }
        int status = -1;
        if (line.numbers_are_words && begun && c >= '0' && c <= '9') {
            skipped = at;
            std::string const wrong = take(command_word, argv[at]);
            status = wrong.empty() ? -1 : command_refuse(line.program, wrong);
        } else {
            status = answer(r, c, argv[at]);
        }
        if (status != -1) {
            return status;
        }
    }
    for (int i = optind; i < argc; ++i) {
        std::string const wrong = take(command_word, argv[i]);
        if (!wrong.empty()) {
            return command_refuse(line.program, wrong);
        }
    }
    return -1;
}
