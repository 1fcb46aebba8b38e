/*
 * Judges a folder by stat alone, without opening a picture. Each check hands back its complaint as
 * text, empty for success, and the chooser prints that text as the reason for falling back or
 * giving up.
 */
#include "show_folder.h"

#include "pictures.h"

#include <cstdio>
#include <string>

#include <sys/stat.h>

std::string show_folder_lacks(std::string const& tex)
{
    for (my_picture const& p : my_pictures) {
        struct stat st;
        // stat follows links, so a link to a regular file passes; a folder that may not be
        // searched also reads as lacking the picture.
        if (stat((tex + "/" + p.name).c_str(), &st) != 0) {
            return std::string("it has no ") + p.name;
        }
        if (!S_ISREG(st.st_mode)) {
            return std::string("its ") + p.name + " is not a plain file";
        }
    }
    return "";
}

std::string show_folder_here()
{
    struct stat st;
    if (stat("tex", &st) != 0 || !S_ISDIR(st.st_mode)) {
        return "no tex/ here";
    }
    std::string const lacks = show_folder_lacks("tex");
    return lacks.empty() ? "" : "tex/ here is no show (" + lacks + ")";
}

bool show_folder_choose(std::string* folder, char const* program, std::string const& installed)
{
    // Cleared first, so both the working folder's success and the failure leave it empty;
    // installed must be a different string, or this would empty it too.
    folder->clear();
    std::string const why = show_folder_here();
    if (why.empty()) {
        return true;
    }
    if (installed.empty()) {
        fprintf(stderr,
                "%s: %s, and no pictures are installed: run it where a show's tex/ is, or make "
                "one with texgen\n",
                program, why.c_str());
        return false;
    }
    fprintf(stderr, "%s: %s, using the installed pictures in %s/tex\n", program, why.c_str(),
            installed.c_str());
    *folder = installed;
    return true;
}
