// The steps of writing the set (out_set.cpp), shared by its parts: finding
// and locking the folder (out_place.cpp), and putting back what a run that
// was stopped left (out_recover.cpp).
#ifndef VOSKA_TEXGEN_OUT_SET_H
#define VOSKA_TEXGEN_OUT_SET_H

#include "texgen.h"

#include <sys/stat.h>

#include <string>
#include <vector>

// The output folder and the folder around it.
struct out_place {
    std::string dir;     // as given, for messages
    std::string target;  // the folder itself, a link to it resolved
    std::string parent;  // the folder around it
    std::string base;    // its name there
    bool exists = false;
    struct stat st;       // the folder's, when it exists
    int parent_fd = -1;   // open and locked from out_place_lock on
    std::vector<int> made;  // clean-up slots of the parents this run made
};

// Work folders beside the output folder: the new set while it is written
// (".tex.texgen-XXXXXX"), and the old folder held for a moment where the two
// cannot be swapped in one step (".tex.texgen-old-XXXXXX").  Inside it, a new
// set on its way in where the folder itself cannot be replaced
// (".texgen-XXXXXX", with a file ".done" once the whole set is on disk).
std::string out_fresh_stem(out_place const& p);
std::string out_old_stem(out_place const& p);
extern char const out_inside_stem[];
extern char const out_done_name[];

// out_place.cpp.  Each returns 0, or 1 after a message.
// Where the folder is: links resolved, the root refused.
int out_place_find(out_place& p, std::string const& dir);
// The missing folders around it made, like mkdir -p, and listed for removal.
int out_place_make_parents(out_place& p);
// The folder around it open, and this run's turn on it taken.
int out_place_lock(out_place& p);
// Whether the folder is there now, and its state.
void out_place_refresh(out_place& p);
// The folder open (O_DIRECTORY), or -1.
int out_place_open(out_place const& p);
// Whether the folder must keep its identity: a mount point, which cannot be
// swapped with a folder beside it, or this program's working directory,
// where the shell that started it would be left in a removed folder.
bool out_place_keep_folder(out_place const& p);
void out_place_close(out_place& p);

bool out_is_set_name(std::vector<texgen_file> const& files, char const* name);

// out_recover.cpp.
struct out_settled {
    int put_back = 0;        // entries moved back into the output folder
    std::string first;       // the first of them
    std::vector<std::string> kept;  // left in the work folder: the folder has another
    bool gone = false;       // the work folder is removed
    int err = 0;             // why not, when nothing was kept
};
// Puts what the work folder `name` beside the output folder holds where it
// belongs: the pictures go (the output folder holds a whole set without
// them), a second name of a file that the output folder has goes, and
// anything else, the user's, goes back into the output folder (made again if
// it is missing).  What the output folder has another of stays where it is.
// Then the work folder goes, if it is empty.
out_settled out_settle(out_place& p, int work_fd, std::string const& name,
                       std::vector<texgen_file> const& files);
// What runs that were stopped left, found and dealt with: an output folder
// parted from its name put back, the user's entries put back from work
// folders and those removed, a set being put in place inside the folder
// finished.  Says on stderr what it put back.
void out_recover(out_place& p, std::vector<texgen_file> const& files);

#endif
