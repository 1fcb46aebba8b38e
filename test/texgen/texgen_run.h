// Running the built texgen into scratch directories, and reading what it
// wrote back through the show's own loader.
#ifndef VOSKA_TEXGEN_RUN_H
#define VOSKA_TEXGEN_RUN_H

#include <map>
#include <string>
#include <vector>

struct texgen_result {
    int status;  // exit status, or -1 when it did not exit normally
    std::string out, err;
};

// Runs texgen with the arguments; stdout and stderr are kept.
texgen_result texgen_run(std::vector<std::string> const& args);

// A fresh directory under the system's temporary directory, and its removal.
std::string scratch_dir();
void remove_tree(std::string const& path);

void write_file(std::string const& path, std::string const& bytes);
std::string read_file(std::string const& path);

// Every entry of a directory (hidden ones too), name to contents.
std::map<std::string, std::string> dir_contents(std::string const& dir);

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
