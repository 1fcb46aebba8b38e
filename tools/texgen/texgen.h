// texgen: makes the twelve pictures of the show (tex/*.bmp) from a font, an
// optional photo and the words of the captions and lines.
//
// Every picture is made in memory first; only when all twelve exist are they
// written, each to a temporary name and then renamed into place.
#ifndef VOSKA_TEXGEN_H
#define VOSKA_TEXGEN_H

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
};

// Fills opts from argv.  Returns -1 to go on, or an exit status (0 after
// --help, 2 after a message for a bad command line).
int options_parse(texgen_options& opts, int argc, char** argv);

// bmp_write.cpp: 3 channels as 24-bit, 1 channel as 8-bit with a grey colour
// table.  0, or 1 after a message on stderr.
int bmp_write(char const* path, texgen_image const& img);

// text.cpp: FreeType on one font for the whole run.
int text_open_font(char const* path);
void text_close_font();
bool text_has_glyph(unsigned long code_point);
// Checks that the font has a glyph for every character; 0, or 1 after a
// message naming what (e.g. "line 3").
int text_check(std::string const& text, char const* what);
// The largest pixel size at which the text's ink fits inside w x h.
double text_fit_size(std::string const& text, double w, double h);
// Draws the text at the pixel size with its ink centred in the box, into a
// one-channel coverage picture (covering what is there).
void text_draw(texgen_image& mask, std::string const& text, double size,
               texgen_box box);
// Below this pixel size text is not worth showing: texgen refuses it.
double const text_min_size = 8.0;

// numbers.cpp: the nine numbered pictures, in the palette's order.
int numbers_make(std::vector<texgen_image>& out);

// photo.cpp: a sunset over hills and a lake, side x side.
void photo_landscape(texgen_image& out, int side);
// photo_load.cpp: a PNG or JPEG scaled and centre-cropped to side x side.
int photo_load(texgen_image& out, char const* path, int side);

// strings.cpp: string.bmp (fin and soredake captions) and string2.bmp (eight
// lines).  0, or 1 after a message when a text would be unreadably small.
int strings_make(texgen_image& string1, texgen_image& string2,
                 std::string const& fin, std::string const& soredake,
                 std::vector<std::string> const& lines);

// Side of the string bitmaps, for which their rects are laid out.
int const strings_side = 1024;

#endif
