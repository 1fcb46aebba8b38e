// The folder and the last name of a path, as the tools that write files
// beside their output take them apart, and the running program's folder.
#ifndef VOSKA_PATH_H
#define VOSKA_PATH_H

#include <string>

// "a/b/c" -> "a/b"; "c" -> "."; "/c" -> "/".
std::string path_folder(std::string const& path);
// "a/b/c" -> "c"; "c" -> "c".
std::string path_name(std::string const& path);
// The folder of the running program, symlinks resolved ("" if unknown):
// where an installed tool finds what was installed beside it.
std::string program_folder();

#endif
