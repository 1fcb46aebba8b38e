// The loading bar: a white frame around 27 cell places, 16 wide at a pitch
// of 20.  It fills from the left over the first five seconds and empties
// from the left over the last four.
#include "show.h"

#include "../tool/tool.h"

#include <GL/gl.h>

void draw_loading_bar(unsigned int t)
{
    unsigned int const m = t % 1000u;
    float const p = static_cast<float>((static_cast<float>(m) - 100.0) / 900.0);

    glColor4f(1, 1, 1, 1);
    box(236, 276, 788, 492);
    glColor4f(0, 0, 0, 1);
    box(240, 280, 784, 488);
    glColor4f(1, 1, 1, 1);

    // Fill length, 0 to 535 units of the bar's 536.
    unsigned int const n = static_cast<unsigned int>(p * 536.0);
    // Filling, a cell is lit once the fill passes its left edge; draining,
    // the cell where the fill ends and all right of it stay lit.
    unsigned int const first = t <= 4999u ? 0u : n - n % 20u;
    unsigned int const end = t <= 4999u ? n : 536u;
    for (unsigned int i = first; i < end; i += 20u) {
        box(static_cast<float>(244u + i), 284, static_cast<float>(260u + i),
            484);
    }
}
