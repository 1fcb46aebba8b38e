// A show scene from synthetic pictures, so the viewer's tests need no tex/:
// a white photo, mid-grey numbered pictures and fully transparent string
// bitmaps (captions and lines draw nothing), so every background is flat.
// Also a reference drawing of a text from window pixels, to compare the
// show's overlay with.
#ifndef VOSKA_VIEWER_SCENE_H
#define VOSKA_VIEWER_SCENE_H

#include "gl_test.h"

#include <vector>

// The window, the fixed GL state and the textures and layout; once per
// process.  Leaves the projection for the whole window.
void viewer_scene();

// Resets the frame-rate counter to its state at program start.
void viewer_reset_counter();

// A rectangle of the last read frame, [x0, x1) x [y0, y1).
struct patch {
    int x0, y0, x1, y1;
    std::vector<rgb> px;
    rgb at(int x, int y) const
    {
        return px[static_cast<size_t>(y - y0) * (x1 - x0) + (x - x0)];
    }
};
patch capture(int x0, int y0, int x1, int y1);

// s in GLUT_BITMAP_HELVETICA_10, white on black, from window pixel (x, y) of
// a viewport of vw x vh, one raster position for the whole text; then the
// region of box read back.  Leaves the show's projection for vw x vh.
patch reference_text(int vw, int vh, int x, int y, char const* s,
                     patch const& box);

// The frame region shows the reference's glyphs in colour ink and nothing
// but the flat background (its corner pixel) elsewhere.
::testing::AssertionResult same_text(patch const& frame, patch const& ref,
                                     rgb ink);

// Pixels of exactly colour c in the last read frame within the rect.
int count_colour(int x0, int y0, int x1, int y1, rgb c);

#endif
