// The steps of replacing a folder whole (folder_replace.cpp), shared by its
// parts: finding and locking the place (folder_place.cpp), and putting right
// what a work folder holds once done with, or once a killed run left it
// (folder_settle.cpp).
#ifndef VOSKA_SAFE_OUTPUT_FOLDER_H
#define VOSKA_SAFE_OUTPUT_FOLDER_H

#include "safe_output.h"

#include <sys/stat.h>

#include <string>
#include <vector>

// Inside every work folder: the folder to go in place (or, after the swap,
// the old one), the old one parked while two renames stand in for a swap,
// and the mark that a set put in inside is all on disk.
extern char const work_new[];
extern char const work_old[];
extern char const work_done[];
extern char const work_mark_name[];

// The folder and the folder around it.
struct folder_place {
    safe_folder_job const* job = nullptr;
    std::string dir;     // as given, for messages
    std::string target;  // the folder itself, links resolved
    std::string parent;  // the folder around it
    std::string shown_parent;  // the same, for messages: as given, unless the folder is a link
    std::string base;    // its name there
    bool exists = false;
    struct stat st;        // the folder's, when it exists
    int parent_fd = -1;    // open and locked from place_lock on
    std::vector<int> made;  // clean-up slots of the parents this run made
};

// A line on stderr, "program: " and the text.
void say(folder_place const& p, std::string const& text);
std::string why(int err);

// folder_place.cpp.  Each returns 0, or 1 after a message.
int place_find(folder_place& p, safe_folder_job const& job);
int place_make_parents(folder_place& p);
int place_lock(folder_place& p);
void place_refresh(folder_place& p);
// The folder open (O_DIRECTORY, no link), or -1.
int place_open(folder_place const& p);
// A mount point, which cannot be swapped with a folder beside it, or this
// program's working directory, where the shell that started it would be
// left in a removed folder.
bool place_keep_folder(folder_place const& p);
void place_close(folder_place& p);
std::string place_stem(folder_place const& p);
bool is_top_file(folder_place const& p, char const* name);

// folder_settle.cpp.
struct settled {
    int put_back = 0;               // entries moved back into the folder
    std::string first;              // the first of them
    std::vector<std::string> kept;  // left in the work folder
    bool gone = false;              // the folder settled is removed
    int err = 0;                    // why not, when nothing was kept
};
// What the folder `name` inside the work folder work_fd holds, put where it
// belongs: the job's files go, a second name of a file the output folder has
// goes, and anything else goes back into the output folder with
// keep_others (made again if it is missing), or stays.  Then it goes, if
// empty.
settled settle(folder_place& p, int work_fd, char const* name);
// The work folder itself, once all in it is settled: its mark and itself.
// false with errno when something is still in it.
bool remove_work(int dirfd, std::string const& name, int work_fd);
// What killed runs left beside the folder and inside it, put right, and
// said on stderr.
void recover(folder_place& p);

#endif
