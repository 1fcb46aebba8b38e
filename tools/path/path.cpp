/*
 * Splits a path at its last slash, by its text alone.
 */
#include "path.h"

std::string path_folder(std::string const& path)
{
    size_t const slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    // For "/a" the cut would leave an empty folder.
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string path_name(std::string const& path)
{
    size_t const slash = path.find_last_of('/');
    // "a/" gives an empty name.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
