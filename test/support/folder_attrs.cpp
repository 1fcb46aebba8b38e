/*
 * Marks a folder with an attribute, ACLs and a mode and reads the first two back as text, with
 * errors returned as strings for the caller to judge.
 */
#include "folder_attrs.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

std::string give_folder_attrs(std::string const& path)
{
    if (setxattr(path.c_str(), "user.voska", "kept", 4, 0) != 0) {
        return std::string("no user extended attributes here: ") + strerror(errno);
    }
    std::string const acl = "setfacl -m u:12345:r-x -d -m u:12345:rwx '" + path + "'";
    if (system(acl.c_str()) != 0) {
        return "no ACLs here (setfacl failed)";
    }
    // Last, because setfacl can change the group bits: on a folder with ACLs they hold the mask,
    // which 0770 sets to rwx.
    return chmod(path.c_str(), 0770) == 0 ? "" : std::string("chmod: ") + strerror(errno);
}

std::string acl_text(std::string const& path)
{
    std::string const cmd = "getfacl -c -p '" + path + "' 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) {
        return "(getfacl failed)";
    }
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) {
        out.append(buf, n);
    }
    return pclose(p) == 0 ? out : "(getfacl failed)";
}

std::string attr_text(std::string const& path, char const* name)
{
    char buf[256];
    // A value longer than 256 bytes fails with ERANGE and so reads as "(none: ...)".
    ssize_t const n = getxattr(path.c_str(), name, buf, sizeof buf);
    return n < 0 ? "(none: " + std::string(strerror(errno)) + ")" : std::string(buf, n);
}
