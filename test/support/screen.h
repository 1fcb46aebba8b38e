// The whole X screen read back (xwd) and what the show has on it, for the
// tests that drive the built voska from outside.  The full-screen window
// stands at (1, 1) of a screen 1024 wide, so one show-plane unit is one
// pixel; y counts up from the view's bottom at 512 - h / 2.
#ifndef VOSKA_SCREEN_H
#define VOSKA_SCREEN_H

#include "palette.h"

#include <vector>

struct shot {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    bool operator==(shot const& o) const { return w == o.w && h == o.h && rgb == o.rgb; }
};

shot screenshot();  // of $DISPLAY, tried three times; empty if all fail

struct plane {
    shot const& s;
    int at(int x, int y, int c) const;  // channel c at plane unit (x, y), or -1
    bool white(int x, int y) const;
    // White-ish pixels of the plane rect [x0, x1) x [y0, y1).
    int whites(int x0, int y0, int x1, int y1) const;
};

int label_whites(shot const& s);  // in the pause label's place
bool labelled(shot const& s);     // the pause label is there
int bar_whites(shot const& s);    // in the loading bar's place
// Lit samples above the bar and the label, 35 rows 8 units apart.
int lit_above(shot const& s, int x0 = 20, int x1 = 1000);
bool bar_phase(shot const& s);    // the loading bar on black
// The plane's four corners, clear of the numeral, the rings, the label
// and the shake, all of colour c (within 8 in each channel).
bool corners_are(shot const& s, texgen_colour c);
int picture_of(shot const& s);    // 0 ("5") .. 8 ("-3") by texgen's colours, or -1
// Which numbered picture a shot shows, 0 to 8, or -1: picture_of, or a
// test's own way for pictures of its own.
using picture_fn = int (*)(shot const&);
// The bar or a numbered picture.
bool countdown(shot const& s, picture_fn picture = picture_of);
// The photo across the whole plane.
bool ending(shot const& s, picture_fn picture = picture_of);
bool all_black(shot const& s);    // nothing lit: the end of the fade

#endif
