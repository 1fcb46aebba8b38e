// The fonts of a run, as font.cpp, shape.cpp and text.cpp share them.
#ifndef VOSKA_TEXGEN_FONT_H
#define VOSKA_TEXGEN_FONT_H

#include "texgen.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>
#include <fribidi.h>

#include <fcntl.h>

#include <map>
#include <string>
#include <vector>

// font_installed.cpp (the installed fonts, through fontconfig) or
// font_shipped.cpp (a fixed list, for the browser): the fonts to try for a
// character that the chosen font lacks, best first.
struct font_candidate {
    std::string file;
    int index;  // face in the file
};
// The fallbacks that may have the character; the chosen face guides their
// order.
void fallback_candidates(std::vector<font_candidate>& out, FT_Face chosen,
                         unsigned long code_point);
// Forgets what the run's fallbacks found.
void fallback_close();

// Why a font that has a character cannot draw it.
enum glyph_fault {
    glyph_fine,
    glyph_missing,    // shaped as the missing-glyph box (glyph 0)
    glyph_unloadable, // FreeType cannot load it
    glyph_empty,      // no outline, for a character that shows ink
    glyph_colour,     // in colour only (bitmaps or layers), and texgen draws in one colour
};

struct texgen_font {
    std::string path;
    std::string data;  // the file's bytes, which FreeType reads
    FT_Face face = nullptr;   // outlines, for drawing
    hb_font_t* hb = nullptr;  // shaping, scaled to font units
    unsigned int upem = 0;
    double size = -1;  // pixel size the FreeType face is set to
    // Characters its cmap has but whose glyphs do not draw.
    std::map<unsigned long, glyph_fault> broken;
};

texgen_font* font_main();
// The chosen font when it has the character and draws it, else the first
// fallback that does; nullptr when none does.
texgen_font* font_for(unsigned long code_point);
// Whether the font maps the character to a glyph that draws.
bool font_has(texgen_font const* font, unsigned long code_point);

// Whether FreeType loads a glyph that shaping gave (glyph 0 is the
// missing-glyph box); inked tells whether it has an outline to draw.
glyph_fault font_glyph_check(texgen_font const* font, unsigned int index, bool& inked);
bool font_is_colour(texgen_font const* font);
// From now on the font is not asked for the character.
void font_mark_broken(texgen_font* font, unsigned long code_point, glyph_fault why);

// The fonts that have a character and cannot draw it, and why, for a
// message when no font draws it.
struct font_miss {
    std::string path;
    glyph_fault why;
};
std::vector<font_miss> const& font_misses(unsigned long code_point);
char const* glyph_fault_text(glyph_fault why);

// Rule L2 reverses runs from the highest level down to this one: the
// lowest odd level among them (1 for none).
FriBidiLevel bidi_lowest_odd_level(std::vector<FriBidiLevel> const& levels);

#endif
