// Whether a folder is a show: every one of the show's pictures
// (src/show/pictures.cpp) is in it as a plain file.  tex/ of another kind,
// LaTeX's say, is not.  The voska launcher applies the same rule in shell,
// with the same words.
#ifndef VOSKA_SHOW_FOLDER_H
#define VOSKA_SHOW_FOLDER_H

#include <string>

// "" when the folder tex is a show; else why not, of the first picture in
// the show's order that fails: "it has no 5.bmp" (not there, or a link to
// nothing) or "its 5.bmp is not a plain file".
std::string show_folder_lacks(std::string const& tex);

// Why tex/ of the working folder is no show ("no tex/ here", or "tex/ here
// is no show (it has no 5.bmp)"), "" when it is one.
std::string show_folder_here();

// Sets folder to the one whose tex/ a tool takes when given none: "" for
// the working folder's own, when that is a show; else installed (a folder
// holding the installed tex/), after one line on stderr:
//   PROGRAM: WHY, using the installed pictures in INSTALLED/tex
// With no installed pictures (installed is "") the line says so instead
// and the result is false: the tool stops with status 1.
bool show_folder_choose(std::string* folder, char const* program, std::string const& installed);

#endif
