// texgen in the browser: the exports that the page's maker (texgen.js)
// calls on a fresh wasm32 module for each set of pictures.  The fonts and
// the photo are files of its in-memory WASI folder; messages come out on
// stderr, in texgen's words, as the command's do.  Everything else is the
// command's own code: its defaults, checks, drawing and BMP files.
#include "texgen.h"

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

// No exceptions in this build: running out of memory says so and traps.
void* operator new(size_t n)
{
    void* p = std::malloc(n == 0 ? 1 : n);
    if (p == nullptr) {
        out_of_memory();
    }
    return p;
}
void* operator new[](size_t n)
{
    return operator new(n);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept
{
    std::free(p);
}

namespace {

texgen_options my_opts;
bool my_started = false;
std::vector<std::string> my_shipped;
std::vector<texgen_file> my_files;

// texgen's own defaults, as its command line starts with them.
texgen_options& opts()
{
    if (!my_started) {
        char name[] = "texgen";
        char* argv[] = {name, nullptr};
        options_parse(my_opts, 1, argv);
        my_started = true;
    }
    return my_opts;
}

// Field 0 is the fin caption, 1 the soredake caption, 2 to 9 lines 0 to 7.
std::string* field(int f)
{
    texgen_options& o = opts();
    if (f == 0) {
        return &o.fin;
    }
    if (f == 1) {
        return &o.soredake;
    }
    if (f >= 2 && f < 10) {
        return &o.lines[static_cast<size_t>(f - 2)];
    }
    return nullptr;
}

}  // namespace

#define MAKER_EXPORT(name) extern "C" __attribute__((export_name(#name)))

MAKER_EXPORT(maker_alloc) void* maker_alloc(size_t n)
{
    return std::malloc(n == 0 ? 1 : n);
}

MAKER_EXPORT(maker_free) void maker_free(void* p)
{
    std::free(p);
}

// A field's text, NUL-terminated; nullptr for no such field.
MAKER_EXPORT(maker_get) char const* maker_get(int f)
{
    std::string const* s = field(f);
    return s == nullptr ? nullptr : s->c_str();
}

// 0, or 1 for no such field.
MAKER_EXPORT(maker_set) int maker_set(int f, char const* text, size_t n)
{
    std::string* s = field(f);
    if (s == nullptr) {
        return 1;
    }
    s->assign(text, n);
    return 0;
}

// The fonts the page carries, one call each, in the order they are tried.
MAKER_EXPORT(maker_ship) void maker_ship(char const* file, size_t n)
{
    my_shipped.emplace_back(file, n);
}

MAKER_EXPORT(maker_font) void maker_font(char const* file, size_t n)
{
    opts().font.assign(file, n);
}

// The photo's file; none for texgen's own landscape.
MAKER_EXPORT(maker_photo) void maker_photo(char const* file, size_t n)
{
    opts().photo.assign(file, n);
}

// Makes the twelve pictures: 0, or 1 after texgen's message.
MAKER_EXPORT(maker_run) int maker_run()
{
    font_ship(my_shipped);
    return pictures_make(my_files, opts());
}

MAKER_EXPORT(maker_count) int maker_count()
{
    return static_cast<int>(my_files.size());
}

MAKER_EXPORT(maker_name) char const* maker_name(int i)
{
    return my_files[static_cast<size_t>(i)].name.c_str();
}

MAKER_EXPORT(maker_data) unsigned char const* maker_data(int i)
{
    return my_files[static_cast<size_t>(i)].bytes.data();
}

MAKER_EXPORT(maker_size) size_t maker_size(int i)
{
    return my_files[static_cast<size_t>(i)].bytes.size();
}
