// Font files for texgen's tests, made from the system's DejaVu fonts or from
// text in the tests (no binary font is kept in the tree), and private
// fontconfig set-ups that offer only the fonts a test names.
#ifndef VOSKA_TEXGEN_FONT_FILES_H
#define VOSKA_TEXGEN_FONT_FILES_H

#include <string>
#include <vector>

std::string const dejavu_sans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
std::string const dejavu_sans_bold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
std::string const noto_colour_emoji = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";

// A TrueType font packed as WOFF 1.0: each table deflated with zlib (or
// stored where that is no smaller).
std::string woff_bytes(std::string const& sfnt);

// The font at path packed by woff2_compress into dir; the new file's path,
// or "" after a test failure.
std::string woff2_file(std::string const& path, std::string const& dir);

// How a glyph of a TrueType font is spoilt.
enum glyph_damage {
    damage_unloadable,  // its header claims 32767 contours: FreeType refuses it
    damage_empty,       // its data is cut to nothing: it loads with no outline
};
// A copy of a TrueType font with the glyphs of the characters spoilt.
std::string damaged_font(std::string const& sfnt, std::vector<unsigned long> const& chars,
                         glyph_damage how);

// A Type 1 font (PFB, assembled by t1asm into dir) with a space 250 units
// wide and a letter I: a 300 x 700 unit block 100 units from its origin,
// 500 units of advance, in an em of 1000.  Its path, or "" after a test
// failure.
std::string type1_font(std::string const& dir);

// A fontconfig set-up in dir that knows only the given font files and
// keeps its cache there: "FONTCONFIG_FILE=..." for a run's environment.
std::string private_fontconfig(std::string const& dir, std::vector<std::string> const& fonts);

#endif
