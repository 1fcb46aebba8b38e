// The fonts of a run, as font.cpp, shape.cpp and text.cpp share them.
#ifndef VOSKA_TEXGEN_FONT_H
#define VOSKA_TEXGEN_FONT_H

#include "texgen.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <fcntl.h>

#include <string>

struct texgen_font {
    std::string path;
    std::string data;  // the file's bytes, which FreeType and HarfBuzz read
    FT_Face face = nullptr;
    hb_font_t* hb = nullptr;  // scaled to font units
    unsigned int upem = 0;
    double size = -1;  // pixel size the FreeType face is set to
};

texgen_font* font_main();
// The chosen font when it has the character, else the nearest installed
// font that has it; nullptr when none has.
texgen_font* font_for(unsigned long code_point);
bool font_has(texgen_font const* font, unsigned long code_point);

#endif
