// The whole X screen read back (xwd) and what the show has on it, for the
// tests that drive the built voska from outside.  The full-screen window
// stands at (1, 1) of a screen 1024 wide, so one show-plane unit is one
// pixel; y counts up from the view's bottom at 512 - h / 2.
#ifndef VOSKA_SCREEN_H
#define VOSKA_SCREEN_H

#include <vector>

struct shot {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    bool operator==(shot const& o) const { return w == o.w && h == o.h && rgb == o.rgb; }
};

shot screenshot();  // of $DISPLAY; empty on failure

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
int picture_of(shot const& s);    // 0 ("5") .. 8 ("-3"), or -1
bool countdown(shot const& s);    // the bar or a numbered picture
bool ending(shot const& s);       // the photo across the whole plane
bool all_black(shot const& s);    // nothing lit: the end of the fade

#endif
