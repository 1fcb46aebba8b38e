// Output that appears whole or not at all, for texgen, voska-render and
// voska-web.
//
// What a program writes goes first into a temporary of its own beside the
// final place: a file or a folder named "." + the final name + a tail and six
// random characters, created new (O_EXCL), never through a link
// (O_NOFOLLOW), and held with flock(2) for as long as the program lives.  A
// failure, an exit or a signal that ends the run removes it; once complete
// it is renamed into place.  A run killed outright (SIGKILL, a crash) leaves
// it behind: the next run on the same output finds it by its name, sees that
// no living program holds it, and takes it away, and only that.
//
// Names are taken relative to open folders (the *at calls), so that a path
// longer than PATH_MAX once a temporary's name is added still works, and so
// that a change of working directory does not change what a name means.
#ifndef VOSKA_SAFE_OUTPUT_H
#define VOSKA_SAFE_OUTPUT_H

#include <sys/stat.h>
#include <sys/types.h>

#include <csignal>
#include <string>
#include <vector>

// The random characters that end every temporary's name.
size_t const safe_random_size = 6;

// The start of a temporary's name for final_name: "." and the name, cut
// (never inside a UTF-8 character) so that it, the tail and the random
// characters fit in one name of NAME_MAX bytes.  "show.mp4", "." ->
// ".show.mp4.".
std::string safe_stem(std::string const& final_name, std::string const& tail);

// Signals.  SIGINT, SIGTERM, SIGHUP and SIGQUIT (and SIGPIPE when asked) end
// the run as they would have, after removing what the clean-up list holds; a
// signal that was ignored when the program started (nohup, a shell's
// background job) stays ignored.  exit() runs the list too.
void safe_catch_signals(bool sigpipe_too);
// While one lives, those signals wait, so that steps that belong together
// are not parted by a handler.
class safe_signals_held {
public:
    safe_signals_held();
    ~safe_signals_held();
    safe_signals_held(safe_signals_held const&) = delete;
    safe_signals_held& operator=(safe_signals_held const&) = delete;

private:
    sigset_t old_;
};

// The clean-up list: a name relative to the folder open as dirfd (AT_FDCWD
// for a path), removed as a folder (only while empty) or as a file.  dirfd
// must stay open while the entry is listed.  The slot, or -1 when the list
// is full or the name too long (then nothing will remove it: a leftover for
// the next run).
int safe_cleanup_add(int dirfd, char const* name, bool folder);
void safe_cleanup_drop(int slot);
// Removes what is listed, newest first, and empties the list.
void safe_cleanup();

// A temporary of this run's.
struct safe_temp {
    int dirfd = -1;    // the folder it lies in (the caller's, kept open)
    std::string name;  // its name there
    int fd = -1;       // open, and holding the flock, while it is ours
    int slot = -1;     // in the clean-up list
    // A folder's: what safe_temp_add_file and safe_temp_add_folder made in
    // it, oldest first.
    struct entry {
        std::string name;
        bool folder;
        int slot;
    };
    std::vector<entry> made;
};
// A new empty file stem + six random characters in dirfd, mode 0600, read
// and write.  0, or -1 with errno.
int safe_temp_file(safe_temp& t, int dirfd, std::string const& stem);
// A new empty folder likewise, mode 0700; t.fd is the folder open.
int safe_temp_folder(safe_temp& t, int dirfd, std::string const& stem);
// In a temporary folder: a new file or folder, name relative to it (a folder
// made so first where the name has one), created new (O_EXCL), never
// through a link, mode as open(2) and mkdir(2) take it.  Listed with the
// temporary: removed when it is, and let go when it is.  The file comes back
// open for writing: the descriptor, or -1 with errno; the folder 0, or -1.
int safe_temp_add_file(safe_temp& t, char const* name, mode_t mode);
int safe_temp_add_folder(safe_temp& t, char const* name, mode_t mode);
// Renames the temporary to `to` in to_dirfd (flags as safe_rename's) and
// lets it go, with what was made in it.  0, or -1 with errno, the temporary
// still ours.
int safe_commit(safe_temp& t, int to_dirfd, char const* to, unsigned int flags);
// Removes it (a folder: what was made in it, then the folder, once empty)
// and lets it go.
void safe_discard(safe_temp& t);
// Lets it go as it is, where it is: off the clean-up list, unlocked, closed.
void safe_release(safe_temp& t);

// Temporaries that runs killed outright left in dirfd: names of one of the
// stems followed by six random characters, folders or regular files as
// asked, of this user, that no living program holds.  Each comes back open
// and held, so that no other run takes it while the caller deals with it;
// close the descriptors when done.
struct safe_leftover {
    std::string name;
    int fd;
};
void safe_leftovers(std::vector<safe_leftover>& out, int dirfd,
                    std::vector<std::string> const& stems, bool folders);
// Removes leftover files (as found by safe_leftovers) and closes them.
void safe_remove_leftover_files(int dirfd, std::vector<safe_leftover>& files);
// Removes leftover folders (as found by safe_leftovers, or an old output
// renamed aside) that hold only what their run writes: in each, the files
// named (paths inside it, as "tex/a.js"), then the folders they lie in,
// then the folder itself.  One that holds anything else stays where it is,
// with that, and its name goes into kept.  Closes them.
void safe_remove_leftover_folders(std::vector<std::string>& kept, int dirfd,
                                  std::vector<safe_leftover>& folders,
                                  std::vector<std::string> const& files);

// A folder open for the *at calls and for its lock.  Where it may be
// written but not read, open as O_PATH, and *readable false: then there is
// no lock to take and no leftovers to list.  The descriptor, or -1 with
// errno.
int safe_open_folder(bool* readable, char const* path);
// The run's turn on a folder: flock on the folder itself, held until fd is
// closed.  When another program holds it, prints `waiting` on stderr and
// waits for it.  0, or -1 with errno.
int safe_lock_folder(int dirfd, char const* waiting);

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif
#ifndef RENAME_EXCHANGE
#define RENAME_EXCHANGE (1 << 1)
#endif
// renameat, or renameat2 with RENAME_NOREPLACE or RENAME_EXCHANGE.  Where the
// kernel or the file system has no renameat2, NOREPLACE falls back to a check
// and a plain rename, and EXCHANGE fails with EINVAL.  0, or -1 with errno.
int safe_rename(int from_dirfd, char const* from, int to_dirfd, char const* to,
                unsigned int flags);

// Whether a sticky folder keeps this user from replacing or removing an entry
// that belongs to owner.
bool safe_sticky_forbids(struct stat const& folder, uid_t owner);

#endif
