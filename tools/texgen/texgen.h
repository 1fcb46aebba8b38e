// texgen: makes the twelve pictures of the show (tex/*.bmp) from a font, an
// optional photo and the words of the captions and lines.
//
// Every picture is made in memory first; then the whole set is written into
// a fresh folder beside the output folder, which is swapped with it in one
// step, so a failed run leaves an existing tex/ exactly as it was.
#ifndef VOSKA_TEXGEN_H
#define VOSKA_TEXGEN_H

#include <cstddef>
#include <string>
#include <vector>

// A picture in memory: rows top first, channels 3 (RGB) or 1 (coverage).
struct texgen_image {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<unsigned char> pixels;
};

void image_make(texgen_image& img, int width, int height, int channels);

// A box in pixels of a picture: columns [left, right), rows [top, bottom),
// rows counted from the top.
struct texgen_box {
    int left, top, right, bottom;
};

// options.cpp: what the command line asks for.
struct texgen_options {
    std::string out_dir;
    std::string font;
    std::string photo;  // empty: the landscape of our own
    std::string fin;
    std::string soredake;
    std::vector<std::string> lines;  // eight
    // What messages call each line: "line N" as --line numbers them, or
    // "FILE: line K" for line K (from 1) of a lines file.
    std::vector<std::string> line_names;
};

// Fills opts from argv.  Returns -1 to go on, or an exit status (0 after
// --help, 1 after a message for an unreadable --lines file, 2 after a
// message for a bad command line).
int options_parse(texgen_options& opts, int argc, char** argv);

// input.cpp: files named on the command line.  Each is opened without
// blocking, so that a FIFO or a device is refused rather than waited on.
// The descriptor, or -1 after "texgen: PATH: cannot read WHAT: REASON".
int input_open(char const* path, char const* what);
// All of fd, or 1 after a message when it holds more than cap bytes or
// cannot be read.
int input_read(std::string& out, int fd, char const* path, char const* what, size_t cap);
// The lines of a lines file, without their line ends and without trailing
// empty lines; 0, or 1 after a message.
int lines_read(std::vector<std::string>& out, char const* path, size_t max_lines);

// No place of the show holds a text longer than this, even at the smallest
// size texgen accepts.
size_t const text_max_bytes = 4096;

// bmp_write.cpp: 3 channels as 24-bit, 1 channel as 8-bit with a grey colour
// table, as the bytes of a BMP file.
void bmp_encode(std::vector<unsigned char>& out, texgen_image const& img);

// out_of_memory.cpp: ends the run when memory runs out (main says so).
[[noreturn]] void out_of_memory();

// out_set.cpp: the set of files replaces what the folder held under those
// names, all at once; other files in the folder stay.  One run at a time
// (a lock on the folder around it), after putting right what a run killed
// outright left.  0, or 1 after a message, with the set as it was.
struct texgen_file {
    std::string name;
    std::vector<unsigned char> bytes;
};
int out_set_write(std::string const& dir, std::vector<texgen_file> const& files);

// Removes what a run has made so far when SIGINT, SIGTERM, SIGHUP or SIGQUIT
// ends it; a signal ignored when texgen started stays ignored.
void out_set_catch_signals();

// pictures.cpp: the twelve pictures as the BMP files texgen writes, named
// for the output folder; 0, or 1 after a message.
int pictures_make(std::vector<texgen_file>& out, texgen_options const& opts);

// font.cpp: the chosen font, and fallbacks for the characters it lacks:
// the installed fonts through fontconfig (font_installed.cpp), or in the
// browser's build a fixed list (font_shipped.cpp, set by font_ship).
struct texgen_font;
int font_open(char const* path);
void font_close();
bool font_has_glyph(unsigned long code_point);  // in the chosen font
void font_ship(std::vector<std::string> const& files);  // font_shipped.cpp
// The chosen font's x-height as a fraction of its em.
double font_x_height();
// A font's file and its units per em.
std::string const& font_file(texgen_font const* font);
unsigned int font_units_per_em(texgen_font const* font);

// shape.cpp: a text as glyphs in visual order, laid out by FriBidi (the
// paragraph's direction from its first strong character) and HarfBuzz.
struct shaped_glyph {
    texgen_font* font;
    unsigned int index;  // glyph index in its font
    double x, y;         // glyph origin in ems from the text's origin, y up
};
struct shaped_text {
    std::vector<shaped_glyph> glyphs;
};
// Checks and shapes a text; 0, or 1 after a message naming what (e.g.
// "line 3").  Says on stderr which fonts stand in for the chosen one.
int text_shape(shaped_text& out, std::string const& text, char const* what);
// The text's first characters, for a message: at most max bytes, never cut
// inside a character or between a character and its marks.
std::string text_quote(std::string const& text, size_t max);

// text.cpp: FreeType renders the shaped glyphs, unhinted, so that the ink
// scales linearly with the size.
// Ink bounds at a pixel size, in pixels, y up from the baseline; false when
// nothing is inked.
bool text_ink_box(shaped_text const& text, double size, double (&box)[4]);
// The largest pixel size at which the text's ink fits inside w x h; 0 when
// nothing is inked.
double text_fit_size(shaped_text const& text, double w, double h);
// Draws the text at the pixel size with its ink centred in the box, into a
// one-channel coverage picture (covering what is there).  0, or 1 after a
// message when a glyph fails to load or render at that size.
int text_draw(texgen_image& mask, shaped_text const& text, double size, texgen_box box);
// Below this pixel size text is not worth showing: texgen refuses it.
double const text_min_size = 8.0;

// numbers.cpp: the nine numbered pictures, in the palette's order.
int numbers_make(std::vector<texgen_image>& out);

// photo.cpp: a sunset over hills and a lake, side x side.
void photo_landscape(texgen_image& out, int side);

// photo_load.cpp: a PNG or JPEG as a viewer shows it (EXIF orientation
// applied, transparency over black), centre-cropped and scaled to
// side x side.  0, or 1 after a message naming the file.
int photo_load(texgen_image& out, char const* path, int side);
// Where longjmp never comes back (the browser's build, whose longjmp traps:
// VOSKA_LONGJMP_TRAPS), a decoder says why with this before it jumps, in
// photo_load's words.
void photo_report(char const* why);

// photo_square.cpp: the centre square of a picture, taken row by row as a
// decoder gives them (stored order, RGB), scaled to side x side and then
// turned to the EXIF orientation (1 to 8; anything else is 1).  Memory
// stays near side x side whatever the picture's size.
struct photo_square {
    int width, height, orientation, side;
    int crop, x0, y0;  // the stored picture's part that becomes the square
    std::vector<float> acc;  // side x side x 3 sums, or crop rows when enlarging
    std::vector<float> row;  // one row scaled to side
};
void square_begin(photo_square& sq, int width, int height, int orientation, int side);
void square_row(photo_square& sq, unsigned char const* rgb, int y);
void square_finish(photo_square& sq, texgen_image& out);

// photo_png.cpp, photo_jpeg.cpp: the decoders.  Each refuses what its
// library reports as an error or as corrupt data; 0, or 1 with the reason
// in why.
int png_decode(photo_square& sq, void* file, int side, std::string& why);
int jpeg_decode(photo_square& sq, void* file, int side, std::string& why);
// The orientation in an EXIF block ("Exif\0\0" and a TIFF header), 1 when
// it has none.
int exif_orientation(unsigned char const* data, size_t size);
// The largest picture texgen decodes, in pixels, and its longest side.
double const photo_max_pixels = 400e6;
unsigned int const photo_max_side = 65535;

// strings.cpp: string.bmp (fin and soredake captions) and string2.bmp (eight
// lines).  0, or 1 after a message when a text would be unreadably small.
// Warns on stderr about text that the show will draw too small to read.
int strings_make(texgen_image& string1, texgen_image& string2,
                 std::string const& fin, std::string const& soredake,
                 std::vector<std::string> const& lines,
                 std::vector<std::string> const& line_names);

// Side of the string bitmaps, for which their rects are laid out.
int const strings_side = 1024;

#endif
