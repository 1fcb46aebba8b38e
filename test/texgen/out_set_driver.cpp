// texgen's way of writing its set, with a set of small files in place of the
// pictures, so that a test can stop it at every step in little time:
//
//   out_set_driver DIR TAG    the twelve names, each holding "TAG NAME\n"
#include "pictures.h"
#include "texgen.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: out_set_driver DIR TAG\n");
        return 2;
    }
    out_set_catch_signals();
    std::vector<texgen_file> files;
    for (my_picture const& p : my_pictures) {
        char const* name = p.name;
        std::string const text = std::string(argv[2]) + " " + name + "\n";
        files.push_back({name, std::vector<unsigned char>(text.begin(), text.end())});
    }
    return out_set_write(argv[1], files);
}
