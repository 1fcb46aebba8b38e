// Fonts: the chosen one, read once into memory, and for characters it
// lacks the installed fonts that fontconfig ranks nearest to it (by family,
// weight and slant), tried in that order.  Each font is open both in
// FreeType (outlines) and in HarfBuzz (shaping) from the same bytes.
#include "font.h"

#include <fontconfig/fontconfig.h>
#include <fontconfig/fcfreetype.h>
#include FT_TRUETYPE_TABLES_H
#include FT_BBOX_H

#include <hb-ot.h>

#include <cstdio>
#include <map>
#include <memory>
#include <unistd.h>

namespace {

FT_Library my_library = nullptr;
std::vector<std::unique_ptr<texgen_font>> my_fonts;  // [0] is the chosen font
FcFontSet* my_fallbacks = nullptr;
bool my_fallbacks_sorted = false;
std::map<unsigned long, texgen_font*> my_font_of;  // fallback choice per character

size_t const font_max_bytes = size_t(64) << 20;

void font_free(texgen_font& f)
{
    if (f.hb != nullptr) {
        hb_font_destroy(f.hb);
    }
    if (f.face != nullptr) {
        FT_Done_Face(f.face);
    }
}

// Opens a font file; nullptr after a message when report is set.
texgen_font* font_load(char const* path, int index, bool report)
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
    if (FT_New_Memory_Face(my_library, reinterpret_cast<FT_Byte const*>(f->data.data()),
                           static_cast<FT_Long>(f->data.size()), index, &face) != 0 ||
        !FT_IS_SCALABLE(face) || face->units_per_EM == 0) {
        if (face != nullptr) {
            FT_Done_Face(face);
        }
        if (report) {
            fprintf(stderr, "texgen: %s: not a scalable font\n", path);
        }
        return nullptr;
    }
    f->face = face;
    hb_blob_t* blob = hb_blob_create(f->data.data(), static_cast<unsigned int>(f->data.size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* hface = hb_face_create(blob, static_cast<unsigned int>(index));
    hb_blob_destroy(blob);
    f->hb = hb_font_create(hface);
    hb_face_destroy(hface);
    // In font units: the layout is made once and scaled to any size.
    f->upem = face->units_per_EM;
    hb_font_set_scale(f->hb, static_cast<int>(f->upem), static_cast<int>(f->upem));
    my_fonts.push_back(std::move(f));
    return my_fonts.back().get();
}

// The installed fonts nearest to the chosen one, best first.
void sort_fallbacks()
{
    my_fallbacks_sorted = true;
    FcPattern* pat = FcPatternCreate();
    FT_Face const main = my_fonts[0]->face;
    if (main->family_name != nullptr) {
        FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<FcChar8 const*>(main->family_name));
    }
    FcPatternAddInteger(pat, FC_WEIGHT,
                        (main->style_flags & FT_STYLE_FLAG_BOLD) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT,
                        (main->style_flags & FT_STYLE_FLAG_ITALIC) ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res;
    my_fallbacks = FcFontSort(nullptr, pat, FcFalse, nullptr, &res);
    FcPatternDestroy(pat);
}

texgen_font* open_fallback(char const* file, int index)
{
    for (auto& f : my_fonts) {
        if (f->path == file && f->face->face_index == index) {
            return f.get();
        }
    }
    return font_load(file, index, false);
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
    if (my_fallbacks != nullptr) {
        FcFontSetDestroy(my_fallbacks);
        my_fallbacks = nullptr;
    }
    if (my_fallbacks_sorted) {
        FcFini();
        my_fallbacks_sorted = false;
    }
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
    return FT_Get_Char_Index(f->face, code_point) != 0;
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
    if (!my_fallbacks_sorted) {
        sort_fallbacks();
    }
    texgen_font* found = nullptr;
    for (int i = 0; my_fallbacks != nullptr && i < my_fallbacks->nfont && found == nullptr; ++i) {
        FcPattern* p = my_fallbacks->fonts[i];
        FcCharSet* cs = nullptr;
        FcChar8* file = nullptr;
        int index = 0;
        if (FcPatternGetCharSet(p, FC_CHARSET, 0, &cs) != FcResultMatch ||
            !FcCharSetHasChar(cs, static_cast<FcChar32>(code_point)) ||
            FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch) {
            continue;
        }
        FcPatternGetInteger(p, FC_INDEX, 0, &index);
        texgen_font* f = open_fallback(reinterpret_cast<char const*>(file), index);
        if (f != nullptr && font_has(f, code_point)) {
            found = f;
        }
    }
    my_font_of[code_point] = found;
    return found;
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
