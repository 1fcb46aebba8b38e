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
// The names in the folder open as fd but "." and "..", read through a
// descriptor of their own (fd keeps its place).  0, or -1 with errno.
int safe_folder_names(std::vector<std::string>& names, int fd);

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

// Links.  A path with every link in it followed, as realpath(3) gives it,
// except that a missing end is kept as it is written (made later, as by
// mkdir -p).  A link in a sticky or a world-writable folder is followed only
// when it belongs to this user, to root or to the folder's owner, as the
// kernel's protected_symlinks has it; otherwise *refused names it (as it was
// reached) and the result is -1 with errno EPERM.  A link to nothing is -1
// with ENOENT (nothing is made through it).  0, or -1 with errno.
int safe_resolve(std::string* real, std::string* refused, std::string const& path);
// What is said of such a link.
extern char const safe_link_refusal[];

// A folder's mode, owner and group, and extended attributes (its ACLs among
// them: system.posix_acl_access and _default), given to another: the
// attributes first (those the new one has and the old one lacks, an ACL
// inherited from the folder around it, taken away), the owner where this
// user may give it, the mode last.  What could not be given goes into lost,
// a phrase each ("its owner, user 1000: Operation not permitted").
void safe_copy_folder_attrs(std::vector<std::string>& lost, int from_fd, int to_fd);

// Work folders.  Each folder a run works in beside its output holds a mark,
// a file "mark" with the folder's own name and a random token, written
// before anything else goes in; a leftover is taken for a run's only with
// that mark there (a regular file, not a link, this user's, that content).
// Makes the mark in the temporary folder t (listed with it).  0, or -1 with
// errno.
int safe_work_mark(safe_temp& t);
// Work folders that runs killed outright left in dirfd (names of the stem
// and six random characters, as safe_leftovers finds them), marked; each
// comes back open and held.  One holding nothing, or only a mark that was
// never written, is removed on the way (nothing is lost with it); any other
// without the mark is left alone entirely.
void safe_work_leftovers(std::vector<safe_leftover>& out, int dirfd, std::string const& stem);

// Replacing a folder whole, for texgen's tex/ and voska-web's OUT.  One run
// at a time takes the folder around it (its lock), first puts right what
// runs killed outright left (their work folders, marked), then refuses what
// would fail later, and writes one of two ways:
//
// - Swapped in: the files go into a work folder beside it,
//   "." + name + tail + XXXXXX, as its "folder"; with keep_others, the old
//   folder's other entries are linked in (moved where a link cannot be
//   made); the new folder gets the old one's mode, owner, ACLs and extended
//   attributes; then renameat2(RENAME_EXCHANGE) swaps it with the old one,
//   which lands in the work folder and is emptied and removed.  Where the
//   file system cannot swap, two renames do it, the old folder parked as
//   the work folder's "old".
// - Put in inside, where the folder cannot move (a mount point) or should
//   keep its identity (the working directory): the files go into a work
//   folder inside it (tail + XXXXXX), a file "done" says when all are on
//   disk, then each is renamed over its old self; a run killed after that
//   is finished by the next.
//
// What a killed run left is dealt with by the same rule as a run's own work
// folder when done with: its files go, a second name of a file the folder
// has goes, and with keep_others anything else goes back into the folder;
// without, anything else is kept there, with a warning.
struct safe_file_data {
    std::string path;  // inside the folder ("index.html", "tex/5.bmp.js")
    unsigned char const* data;
    size_t size;
};
struct safe_folder_job {
    std::string program;             // messages begin "program: "
    std::string out;                 // the folder, as given
    std::vector<safe_file_data> files;
    std::string tail;                // of the work folders' names (".texgen-")
    bool keep_others = false;        // carry the folder's other entries over
                                     // (the files then all at the top of it)
    bool make_parents = false;       // make the folders around it, as mkdir -p
    std::string noun = "a file";     // one of the files, in messages ("a picture")
    std::string set = "the new files";  // all of them ("the new pictures")
    std::string a_run = "a run";     // one run, in messages ("a publish")
    std::string another = "another run";  // another at work ("another texgen")
    std::string waiting;             // said while another holds the folder
    // The tool's own refusal of a folder that is there (open as fd), after
    // the lock and the clean-up: 0, or 1 after a message.
    int (*check)(int fd, std::string const& shown) = nullptr;
};
// 0, or 1 after a message, with the folder as it was.
int safe_replace_folder(safe_folder_job const& job);

#endif
