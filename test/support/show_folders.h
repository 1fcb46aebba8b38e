// Folders that are a show or not, as voska, voska-render and voska-web are
// all to judge them, each with the reason all three give in their one line.
#ifndef VOSKA_TEST_SHOW_FOLDERS_H
#define VOSKA_TEST_SHOW_FOLDERS_H

#include <ostream>
#include <string>
#include <vector>

struct show_folder_case {
    char const* name;
    char const* why;  // "" for a show
};
void PrintTo(show_folder_case const& c, std::ostream* os);

// Every case: no tex/, tex/ a plain file, LaTeX's tex/, one picture
// missing, a picture that is a folder, a link to nothing, a whole show.
std::vector<show_folder_case> show_folder_cases();

// Makes the case in folder (which exists and is empty) with the pictures
// of the folder pictures (a show's tex/); false when it cannot.
bool make_show_folder(std::string const& folder, show_folder_case const& c,
                      std::string const& pictures);

#endif
