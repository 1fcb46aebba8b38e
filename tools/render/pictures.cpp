// Which pictures are recorded: tex/ of the working directory, as the show
// loads them, when it is a show (lib/show_folder), or else, for an
// installed recorder, the installed pictures, found from the program's own
// place as the voska launcher finds them.  The build tree has nothing at
// that place, so the build's recorder takes ./tex only, and stops without
// it.
#include "path.h"
#include "render.h"
#include "show_folder.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool is_folder(std::string const& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The installed pictures' folder, or "" when this recorder has none there.
std::string installed_pictures(char const* program_to_pictures)
{
    std::string const folder = program_folder();
    if (folder.empty()) {
        return "";
    }
    char* real = realpath((folder + "/" + program_to_pictures).c_str(), nullptr);
    if (real == nullptr) {
        return "";
    }
    std::string const pictures = real;
    free(real);
    return is_folder(pictures + "/tex") ? pictures : "";
}

}  // namespace

bool choose_pictures(std::string* folder, char const* program_to_pictures)
{
    return show_folder_choose(folder, "voska-render", installed_pictures(program_to_pictures));
}

bool load_pictures(std::string const& folder)
{
    if (folder.empty()) {
        quiet_my_init(folder);
        return true;
    }
    // The show loads tex/ below the working directory: load from the
    // pictures' folder and come back, since OUT is named from here.
    int const here = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (here < 0) {
        fprintf(stderr, "voska-render: the working folder: %s\n", strerror(errno));
        return false;
    }
    if (chdir(folder.c_str()) != 0) {
        fprintf(stderr, "voska-render: %s: %s\n", folder.c_str(), strerror(errno));
        close(here);
        return false;
    }
    quiet_my_init(folder);
    bool const back = fchdir(here) == 0;
    if (!back) {
        fprintf(stderr, "voska-render: back to the working folder: %s\n", strerror(errno));
    }
    close(here);
    return back;
}
