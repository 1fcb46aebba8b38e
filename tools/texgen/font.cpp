// Fonts: the chosen one, read once into memory, and for characters it
// lacks (or cannot draw) the fallbacks (font_installed.cpp or
// font_shipped.cpp), tried in their order.  HarfBuzz
// shapes through FreeType's reading of each font, so that whatever
// FreeType opens is shaped as it is drawn: WOFF and WOFF2 unpacked, Type 1
// and bare CFF through FreeType's own glyph and advance calls.
#include "font.h"

#include FT_TRUETYPE_TABLES_H
#include FT_BBOX_H

#include <hb-ft.h>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

FT_Library my_library = nullptr;
std::vector<std::unique_ptr<texgen_font>> my_fonts;  // [0] is the chosen font
std::map<unsigned long, texgen_font*> my_font_of;  // fallback choice per character
// Installed fonts that could not be used, by file and face index.
std::map<std::pair<std::string, int>, glyph_fault> my_refused;
std::map<unsigned long, std::vector<font_miss>> my_misses;

size_t const font_max_bytes = size_t(64) << 20;

// Out of memory ends the run, whichever library ran out (main says so).
void check_memory(FT_Error e)
{
    if (e == FT_Err_Out_Of_Memory) {
        out_of_memory();
    }
}

void font_free(texgen_font& f)
{
    if (f.hb != nullptr) {
        hb_font_destroy(f.hb);
    }
    if (f.face != nullptr) {
        FT_Done_Face(f.face);
    }
}

// OpenType fonts (WOFF and WOFF2 too, which FreeType unpacks): HarfBuzz's
// own layout over the tables FreeType holds.  Fonts without such tables
// (Type 1, bare CFF): HarfBuzz asks FreeType for glyphs and advances, on a
// face of their own set to one font unit per 26.6 unit, so that the
// drawing face's sizes never meet the shaping.
hb_font_t* shaping_font(texgen_font const& f, int index)
{
    hb_font_t* font = nullptr;
    if (FT_IS_SFNT(f.face)) {
        hb_face_t* hface = hb_ft_face_create_referenced(f.face);
        font = hb_font_create(hface);
        hb_face_destroy(hface);
        hb_font_set_scale(font, static_cast<int>(f.upem), static_cast<int>(f.upem));
    } else {
        FT_Face own = nullptr;
        FT_Error const e =
            FT_New_Memory_Face(my_library, reinterpret_cast<FT_Byte const*>(f.data.data()),
                               static_cast<FT_Long>(f.data.size()), index, &own);
        check_memory(e);
        if (e != 0) {
            return nullptr;
        }
        check_memory(FT_Set_Char_Size(own, 0, static_cast<FT_F26Dot6>(f.upem), 72, 72));
        font = hb_ft_font_create_referenced(own);
        FT_Done_Face(own);  // the font holds a reference of its own
    }
    if (font == hb_font_get_empty()) {
        out_of_memory();
    }
    return font;
}

// Opens a font file; nullptr after a message when report is set, with why
// (when given) saying what kept it out.
texgen_font* font_load(char const* path, int index, bool report, glyph_fault* why = nullptr)
{
    int const fd = report ? input_open(path, "font file") : open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    auto f = std::make_unique<texgen_font>();
    f->path = path;
    int const r = input_read(f->data, fd, path, "font file", font_max_bytes);
    close(fd);
    if (r != 0) {
        return nullptr;
    }
    FT_Face face = nullptr;
    FT_Error const e =
        FT_New_Memory_Face(my_library, reinterpret_cast<FT_Byte const*>(f->data.data()),
                           static_cast<FT_Long>(f->data.size()), index, &face);
    check_memory(e);
    if (e != 0 || !FT_IS_SCALABLE(face) || face->units_per_EM == 0) {
        bool const colour = e == 0 && FT_HAS_COLOR(face);
        if (face != nullptr) {
            FT_Done_Face(face);
        }
        if (why != nullptr) {
            *why = colour ? glyph_colour : glyph_unloadable;
        }
        if (report) {
            fprintf(stderr, "texgen: %s: not a scalable font%s\n", path,
                    colour ? " (its glyphs are colour pictures; texgen draws outlines in one colour)"
                           : "");
        }
        return nullptr;
    }
    f->face = face;
    f->upem = face->units_per_EM;
    f->hb = shaping_font(*f, index);
    if (f->hb == nullptr) {
        if (report) {
            fprintf(stderr, "texgen: %s: not a scalable font\n", path);
        }
        font_free(*f);
        return nullptr;
    }
    my_fonts.push_back(std::move(f));
    return my_fonts.back().get();
}

void note_miss(unsigned long code_point, std::string const& path, glyph_fault why)
{
    std::vector<font_miss>& list = my_misses[code_point];
    for (font_miss const& m : list) {
        if (m.path == path) {
            return;
        }
    }
    list.push_back({path, why});
}

texgen_font* open_fallback(char const* file, int index, unsigned long code_point)
{
    for (auto& f : my_fonts) {
        if (f->path == file && f->face->face_index == index) {
            return f.get();
        }
    }
    auto const key = std::make_pair(std::string(file), index);
    auto const refused = my_refused.find(key);
    glyph_fault why = glyph_unloadable;
    if (refused != my_refused.end()) {
        why = refused->second;
    } else {
        texgen_font* f = font_load(file, index, false, &why);
        if (f != nullptr) {
            return f;
        }
        my_refused[key] = why;
    }
    // A colour font is worth naming: it is why a character seems to be
    // installed.  Any other unreadable file is someone else's trouble.
    if (why == glyph_colour) {
        note_miss(code_point, file, why);
    }
    return nullptr;
}

}  // namespace

int font_open(char const* path)
{
    if (FT_Init_FreeType(&my_library) != 0) {
        fprintf(stderr, "texgen: cannot start FreeType\n");
        return 1;
    }
    if (font_load(path, 0, true) == nullptr) {
        font_close();
        return 1;
    }
    return 0;
}

void font_close()
{
    for (auto& f : my_fonts) {
        font_free(*f);
    }
    my_fonts.clear();
    my_font_of.clear();
    my_refused.clear();
    my_misses.clear();
    fallback_close();
    if (my_library != nullptr) {
        FT_Done_FreeType(my_library);
        my_library = nullptr;
    }
}

texgen_font* font_main()
{
    return my_fonts[0].get();
}

bool font_has(texgen_font const* f, unsigned long code_point)
{
    return FT_Get_Char_Index(f->face, code_point) != 0 && f->broken.count(code_point) == 0;
}

bool font_has_glyph(unsigned long code_point)
{
    return font_has(font_main(), code_point);
}

texgen_font* font_for(unsigned long code_point)
{
    if (font_has(font_main(), code_point)) {
        return font_main();
    }
    auto const known = my_font_of.find(code_point);
    if (known != my_font_of.end()) {
        return known->second;
    }
    std::vector<font_candidate> candidates;
    fallback_candidates(candidates, font_main()->face, code_point);
    texgen_font* found = nullptr;
    for (size_t i = 0; i < candidates.size() && found == nullptr; ++i) {
        texgen_font* f = open_fallback(candidates[i].file.c_str(), candidates[i].index, code_point);
        if (f != nullptr && font_has(f, code_point)) {
            found = f;
        }
    }
    my_font_of[code_point] = found;
    return found;
}

glyph_fault font_glyph_check(texgen_font const* f, unsigned int index, bool& inked)
{
    inked = false;
    if (index == 0) {
        return glyph_missing;
    }
    FT_Error const e = FT_Load_Glyph(f->face, index, FT_LOAD_NO_SCALE);
    check_memory(e);
    if (e != 0) {
        return glyph_unloadable;
    }
    FT_GlyphSlot const slot = f->face->glyph;
    inked = slot->format == FT_GLYPH_FORMAT_OUTLINE && slot->outline.n_points > 0;
    return glyph_fine;
}

bool font_is_colour(texgen_font const* f)
{
    return FT_HAS_COLOR(f->face);
}

void font_mark_broken(texgen_font* f, unsigned long code_point, glyph_fault why)
{
    f->broken[code_point] = why;
    auto const known = my_font_of.find(code_point);
    if (known != my_font_of.end() && known->second == f) {
        my_font_of.erase(known);
    }
    note_miss(code_point, f->path, why);
}

std::vector<font_miss> const& font_misses(unsigned long code_point)
{
    return my_misses[code_point];
}

char const* glyph_fault_text(glyph_fault why)
{
    switch (why) {
    case glyph_missing: return "the missing-glyph box";
    case glyph_unloadable: return "a glyph that does not load";
    case glyph_empty: return "an empty glyph";
    case glyph_colour: return "in colour only, and texgen draws text in one colour";
    case glyph_fine: break;
    }
    return "";
}

std::string const& font_file(texgen_font const* font)
{
    return font->path;
}

unsigned int font_units_per_em(texgen_font const* font)
{
    return font->upem;
}

double font_x_height()
{
    texgen_font const* f = font_main();
    TT_OS2 const* os2 = static_cast<TT_OS2 const*>(FT_Get_Sfnt_Table(f->face, FT_SFNT_OS2));
    if (os2 != nullptr && os2->version >= 2 && os2->sxHeight > 0) {
        return static_cast<double>(os2->sxHeight) / f->upem;
    }
    // Older fonts: the ink of the letter x.
    FT_UInt const gi = FT_Get_Char_Index(f->face, 'x');
    if (gi != 0 && FT_Load_Glyph(f->face, gi, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) == 0) {
        FT_BBox b;
        FT_Outline_Get_BBox(&f->face->glyph->outline, &b);
        if (b.yMax > 0) {
            return static_cast<double>(b.yMax) / f->upem;
        }
    }
    return 0.5;
}
