// The icon: a numbered picture's disc, inside its rings, scaled down by
// area and cut round.
#ifndef VOSKA_ICON_H
#define VOSKA_ICON_H

#include <vector>

// Of a numbered picture's side, the radius of the disc kept: just outside
// the outer ring, so the icon keeps the film-leader look.
double const icon_disc = 436.0 / 1024.0;

// rgb: side x side pixels, rows top first.  out: size x size RGBA, rows top
// first, transparent outside the disc and soft at its edge.
void icon_make(std::vector<unsigned char>& out, int size,
               std::vector<unsigned char> const& rgb, int side);

// icon_picture.cpp: picture "5" of the show as texgen draws it with the
// font, RGB, rows top first, side pixels a side.  0, or 1 after texgen's
// message.
int icon_picture(std::vector<unsigned char>& rgb, int& side, char const* font);

// icon_png.cpp: size x size RGBA, rows top first, as an 8-bit RGBA PNG
// file.  0, or 1 after "voska-icon: PATH: REASON", with no file left.
int icon_png_write(char const* path, std::vector<unsigned char> const& rgba, int size);

#endif
