/*
 * Folders are judged by reading back each file that texgen_file_names lists and giving up at the
 * first one that does not fit. The listing functions all rest on tree_snapshot: names_in keeps its
 * top level, and the others filter that.
 */
#include "set_state.h"

#include "texgen_run.h"

std::string const out_set_driver = OUT_SET_DRIVER;

void write_tagged_set(std::string const& folder, std::string const& tag)
{
    for (std::string const& name : texgen_file_names()) {
        write_file(folder + "/" + name, tag + " " + name + "\n");
    }
}

std::string set_tag(std::string const& folder)
{
    std::string tag;
    for (std::string const& name : texgen_file_names()) {
        std::string const text = read_file(folder + "/" + name);
        std::string const end = " " + name + "\n";
        // A file with nothing before its ending is refused too, so an empty tag can only mean
        // failure, and the subtraction below cannot wrap.
        if (text.size() <= end.size() ||
            text.compare(text.size() - end.size(), end.size(), end) != 0) {
            return "";
        }
        std::string const t = text.substr(0, text.size() - end.size());
        // The tag is empty only at the first file, which sets what the rest must match.
        if (!tag.empty() && t != tag) {
            return "";
        }
        tag = t;
    }
    return tag;
}

bool whole_pictures(std::string const& folder)
{
    for (std::string const& name : texgen_file_names()) {
        std::string const bytes = read_file(folder + "/" + name);
        size_t const size = name.rfind("string", 0) == 0 ? 1049654 : 3145782;
        if (bytes.size() != size || bytes.compare(0, 2, "BM") != 0) {
            return false;
        }
    }
    return true;
}

std::vector<std::string> names_in(std::string const& folder)
{
    std::vector<std::string> names;
    for (auto const& e : tree_snapshot(folder)) {
        // A key "/a" gives "a"; "/a/b" has a second slash and lies deeper, and the empty key has
        // no name to give.
        if (!e.first.empty() && e.first.find('/', 1) == std::string::npos) {
            names.push_back(e.first.substr(1));
        }
    }
    return names;
}

std::vector<std::string> hidden_in(std::string const& folder)
{
    std::vector<std::string> names;
    for (std::string const& name : names_in(folder)) {
        if (name[0] == '.') {
            names.push_back(name);
        }
    }
    return names;
}

bool is_picture(std::string const& name)
{
    for (std::string const& n : texgen_file_names()) {
        if (n == name) {
            return true;
        }
    }
    return false;
}

std::map<std::string, std::map<std::string, std::string>> user_entries(std::string const& folder)
{
    std::map<std::string, std::map<std::string, std::string>> m;
    for (std::string const& name : names_in(folder)) {
        // Hidden names pass this test as well, so a work folder left behind shows up among the
        // entries.
        if (!is_picture(name)) {
            m[name] = tree_snapshot(folder + "/" + name);
        }
    }
    return m;
}
