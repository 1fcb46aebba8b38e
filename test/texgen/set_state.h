// What a folder holds, for the tests that stop, race and recover texgen's
// writing: a whole set or not, the user's entries beside it, hidden work
// folders.  No entry is ever opened unless it is a regular file (the
// fixtures hold FIFOs).
#ifndef VOSKA_TEST_SET_STATE_H
#define VOSKA_TEST_SET_STATE_H

#include <map>
#include <string>
#include <vector>

// The path of out_set_driver, texgen's writing with small files.
extern std::string const out_set_driver;

// Twelve small files of a set, each "TAG NAME\n", as out_set_driver writes.
void write_tagged_set(std::string const& folder, std::string const& tag);
// The tag of a whole such set, or "" when the twelve are not all there from
// one run.
std::string set_tag(std::string const& folder);

// Whether the folder holds twelve whole pictures of texgen's (BMP files of
// their sizes).
bool whole_pictures(std::string const& folder);

// The names in a folder, hidden ones too, sorted.
std::vector<std::string> names_in(std::string const& folder);
// Those that begin with a dot.
std::vector<std::string> hidden_in(std::string const& folder);
bool is_picture(std::string const& name);
// The user's entries of a folder (all but the twelve), each as a snapshot
// of its tree.
std::map<std::string, std::map<std::string, std::string>> user_entries(std::string const& folder);

#endif
