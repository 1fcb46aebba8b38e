/*
 * Splits paths at the last slash as plain text, without asking the file system; program_folder
 * applies the same split to the target of a link.
 */
#include "path.h"

#include <climits>

#include <unistd.h>

std::string path_folder(std::string const& path)
{
    size_t const slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string path_name(std::string const& path)
{
    size_t const slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string program_folder()
{
    char buf[PATH_MAX];
    // readlink writes no terminating zero, so the returned length bounds the string.
    ssize_t const n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) {
        return "";
    }
    return path_folder(std::string(buf, static_cast<size_t>(n)));
}
