// voska-show-files: writes the names of the show's pictures, in their
// order, for what cannot take them from the C++ table: the installed list
// that the launcher and the package's tests read, and the page's script.
// Run at build time.
//
//   voska-show-files list OUT   one name a line
//   voska-show-files js OUT     var voska_show_files = ['5.bmp', ...];
#include "pictures.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Names are checked before they are written into a script or a shell
// list: letters, digits, '.', '-' and '_' only, and no leading '.'.
bool plain_name(char const* name)
{
    if (name[0] == '\0' || name[0] == '.') {
        return false;
    }
    for (char const* c = name; *c != '\0'; ++c) {
        if (strchr("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-_", *c) ==
            nullptr) {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || (strcmp(argv[1], "list") != 0 && strcmp(argv[1], "js") != 0)) {
        fputs("usage: voska-show-files list|js OUT\n", stderr);
        return 2;
    }
    bool const js = strcmp(argv[1], "js") == 0;
    std::string text = js ? "var voska_show_files = [" : "";
    for (int i = 0; i < my_picture_count; ++i) {
        char const* name = my_pictures[i].name;
        if (!plain_name(name)) {
            fprintf(stderr, "voska-show-files: a picture's name that no list may hold: %s\n",
                    name);
            return 1;
        }
        if (js) {
            text += std::string(i > 0 ? ", '" : "'") + name + "'";
        } else {
            text += std::string(name) + "\n";
        }
    }
    if (js) {
        text += "];\n";
    }
    FILE* fp = fopen(argv[2], "w");
    if (fp == nullptr) {
        perror(argv[2]);
        return 1;
    }
    bool const ok = fwrite(text.data(), 1, text.size(), fp) == text.size();
    if (fclose(fp) != 0 || !ok) {
        perror(argv[2]);
        return 1;
    }
    return 0;
}
