// What a replaced folder must keep, given and read back alike by the
// tools' tests: its mode, a user extended attribute and ACLs.
#ifndef VOSKA_TEST_FOLDER_ATTRS_H
#define VOSKA_TEST_FOLDER_ATTRS_H

#include <string>

// Gives the folder user.voska = "kept", ACLs for user 12345 (numeric, so no
// such user need exist: r-x, and rwx by default) and mode 0770.  "" when it
// has them all, else why this file system takes none (a test skips then).
std::string give_folder_attrs(std::string const& path);

// Its ACLs as getfacl prints them, without the header that names it, or
// "(getfacl failed)".
std::string acl_text(std::string const& path);

// The value of the extended attribute name, or "(none: why)".
std::string attr_text(std::string const& path, char const* name = "user.voska");

#endif
