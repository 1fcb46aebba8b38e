// A show without tex/: the fixed GL state that my_init sets, and textures
// of known colours in place of the pictures.  Each test sets the show state,
// draws one frame at a show time and probes the pixels.
#ifndef VOSKA_SCENE_FIXTURE_H
#define VOSKA_SCENE_FIXTURE_H

#include "gl_test.h"

#include <vector>

// The colours of the numbered pictures 5, 4, ..., -3, in timeline order.
extern rgb const picture_colour[9];

// The photo: left half photo_left, right half photo_right.
extern rgb const photo_left;
extern rgb const photo_right;

rgb const black = {0, 0, 0};
rgb const white = {255, 255, 255};

// Seven lines are drawn at most; the fixture puts line i (0 to 7) at
// (line_x(i), 900), 40 by 20 units, angle 0.
float line_x(int i);
float const line_y = 900;

// The screen shake of show time t rounded to whole units.  With these the
// first lit column of an edge at x is x + dx, and a probe point shifts
// with the picture.
struct shift {
    int dx, dy;
};
shift shake_shift(unsigned int t);

// The whole frame last read, for comparing two frames.
std::vector<rgb> whole_frame();

class scene : public ::testing::Test {
protected:
    void SetUp() override;
};

#endif
