// Helpers of the packaging tests: where the fixture lies, commands run with
// their output caught (no shell, so no path is ever parsed), scratch
// folders.
#ifndef VOSKA_PACKAGE_FILES_H
#define VOSKA_PACKAGE_FILES_H

#include "palette.h"

#include <string>
#include <vector>

// VOSKA_PACKAGE_DIR: what make_package.cmake made.
std::string package_dir();
std::string first_build();   // the first build's folder: sources, .debs, .changes
std::string second_build();  // the second's, made elsewhere
// The one file in folder whose name starts with prefix and ends with
// suffix, or "" if there is none or more than one.
std::string file_in(std::string const& folder, std::string const& prefix,
                    std::string const& suffix);
// The binary package `name` of the first build ("voska", "voska-data").
std::string package_deb(std::string const& name);
std::string package_root();  // both packages unpacked

// The prefix of the `cmake --install` tree (as in make_package.cmake), and
// that tree's folder for it below DESTDIR.
extern char const* const odd_prefix;
std::string odd_tree();

struct captured {
    int status = -1;  // exit status; -1 if it did not run or was killed
    std::string out, err;
};
// Runs argv (looked up in PATH) to its end, within `seconds`; env entries
// ("NAME=value") are added to this process's environment.
captured capture(std::vector<std::string> const& argv, double seconds = 120,
                 std::vector<std::string> const& env = {});

std::string make_temp_dir();  // a fresh folder below TMPDIR or /tmp
void remove_tree(std::string const& dir);
bool write_file(std::string const& path, std::vector<unsigned char> const& bytes);
std::vector<std::string> lines_of(std::string const& text);
// Every regular file and symlink below dir, as paths relative to it.
std::vector<std::string> files_below(std::string const& dir);

// Picture 5 of the tests' own shows: a colour texgen never uses.
extern texgen_colour const own_five;
// A show of one's own in folder/tex: made with the installed texgen, its
// picture 5 then replaced by one all of own_five.  Empty on success,
// otherwise what went wrong.
std::string make_own_show(std::string const& folder);

#endif
