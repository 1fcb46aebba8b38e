// Running the built texgen into scratch directories, and reading what it
// wrote back through the show's own loader.
#ifndef VOSKA_TEXGEN_RUN_H
#define VOSKA_TEXGEN_RUN_H

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

struct texgen_result {
    int status;  // exit status, or -1 when it did not exit normally
    int signal;  // the signal that ended it, or 0
    std::string out, err;
};

// How to run it, beyond the arguments.
struct texgen_how {
    long file_size_limit = -1;  // RLIMIT_FSIZE in bytes, SIGXFSZ ignored
    long address_space_limit = -1;  // RLIMIT_AS in bytes: what it may map in all
    uid_t uid = static_cast<uid_t>(-1);  // run as this user (needs root)
    std::string program;        // another copy of texgen
    std::vector<std::string> before;  // words before the program (strace ...)
    std::vector<std::string> env;     // "NAME=value" set for the run, "NAME" unset
    // renameat2 answered with EINVAL, as on file systems that cannot swap
    // two names (a seccomp filter; the run fails with 126 if it cannot be set)
    bool without_renameat2 = false;
};

// From here on renameat2 fails with EINVAL, as on file systems that cannot
// swap two names, and every other call is let be (a seccomp filter).  false
// if the filter could not be set.
bool refuse_renameat2();

// Runs texgen with the arguments; stdout and stderr are kept.
texgen_result texgen_run(std::vector<std::string> const& args,
                         texgen_how const& how = texgen_how());
// Starts it with stdout and stderr into files under dir; the caller waits.
pid_t texgen_start(std::vector<std::string> const& args, std::string const& dir,
                   texgen_how const& how = texgen_how());
// Waits for a started run, at most limit_s seconds (then kills it).
texgen_result texgen_wait(pid_t pid, std::string const& dir, double limit_s);

// A fresh directory under the system's temporary directory, and its removal.
std::string scratch_dir();
// The same in memory (/dev/shm) where the machine has it, so that the many
// fsyncs of tests that run texgen's writing hundreds of times cost nothing.
std::string memory_scratch_dir();
void remove_tree(std::string const& path);

void write_file(std::string const& path, std::string const& bytes);
std::string read_file(std::string const& path);

// Every entry of a directory (hidden ones too), name to contents.
std::map<std::string, std::string> dir_contents(std::string const& dir);

// Everything below a folder, for telling that nothing changed: path to
// type, mode, owner and contents (or link target).
std::map<std::string, std::string> tree_snapshot(std::string const& dir);

// The twelve file names that texgen writes.
std::vector<std::string> const& texgen_file_names();

// A picture loaded by bmp_read into a new texture and read back with
// glGetTexImage: 3 bytes a pixel for GL_RGB, 1 for GL_ALPHA, rows bottom
// first.  Needs gl_test_window().
struct loaded_picture {
    int result;
    std::string report;  // what bmp_read wrote on stderr
    int width, height, format;
    std::vector<unsigned char> pixels;
};
loaded_picture load_picture(std::string const& path, unsigned int texmode);

#endif
