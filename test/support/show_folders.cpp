/*
 * Builds the folder tree of a named case, each paired with the reason expected for it.
 * make_show_folder chooses what to build by the case's name, so a name in the table and the branch
 * that tests for it must change together. A name that no branch knows gets all the pictures
 * copied, which is how whole_show is made.
 */
#include "show_folders.h"

#include "pictures.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

void PrintTo(show_folder_case const& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<show_folder_case> show_folder_cases()
{
    return {
        {"no_tex", "no tex/ here"},
        {"tex_is_a_file", "no tex/ here"},
        {"latex_tex", "tex/ here is no show (it has no 5.bmp)"},
        {"string2_missing", "tex/ here is no show (it has no string2.bmp)"},
        {"picture_is_a_folder", "tex/ here is no show (its 3.bmp is not a plain file)"},
        {"link_to_nothing", "tex/ here is no show (it has no photo.bmp)"},
        {"whole_show", ""},
    };
}

namespace {

bool copy(std::string const& from, std::string const& to)
{
    std::ifstream in(from, std::ios::binary);
    std::string const bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // An empty picture counts as a failure, so a bad source folder cannot pass for a made case.
    if (!in || bytes.empty()) {
        return false;
    }
    std::ofstream out(to, std::ios::binary);
    out << bytes;
    // Flushing here brings a write error into the result; the destructor would drop it.
    return static_cast<bool>(out.flush());
}

}  // namespace

bool make_show_folder(std::string const& folder, show_folder_case const& c,
                      std::string const& pictures)
{
    std::string const name = c.name;
    std::string const tex = folder + "/tex";
    // Nothing to make: the folder is already without tex/.
    if (name == "no_tex") {
        return true;
    }
    if (name == "tex_is_a_file") {
        return static_cast<bool>(std::ofstream(tex) << "a file\n");
    }
    if (mkdir(tex.c_str(), 0755) != 0) {
        return false;
    }
    if (name == "latex_tex") {
        return mkdir((tex + "/chapters").c_str(), 0755) == 0 &&
               static_cast<bool>(std::ofstream(tex + "/main.tex") << "\\documentclass{article}\n");
    }
    for (my_picture const& p : my_pictures) {
        std::string const to = tex + "/" + p.name;
        bool made;
        // Leaving the picture out is the case itself, so it counts as made.
        if (name == "string2_missing" && strcmp(p.name, "string2.bmp") == 0) {
            made = true;
        } else if (name == "picture_is_a_folder" && strcmp(p.name, "3.bmp") == 0) {
            made = mkdir(to.c_str(), 0755) == 0;
        } else if (name == "link_to_nothing" && strcmp(p.name, "photo.bmp") == 0) {
            // symlink does not look for its target, so this succeeds although the name leads
            // nowhere.
            made = symlink("no-such-photo.bmp", to.c_str()) == 0;
        } else {
            made = copy(pictures + "/" + p.name, to);
        }
        if (!made) {
            return false;
        }
    }
    return true;
}
