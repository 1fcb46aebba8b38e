#include "screen.h"

#include "palette.h"

#include <cstdio>
#include <cstdlib>

namespace {

shot read_screen()
{
    shot s;
    // ImageMagick in a locale of its own: it names formats in the caller's
    // (under a Turkish locale, IM 7 reads no GIF).
    FILE* p = popen("xwd -root -silent | LC_ALL=C convert xwd:- -depth 8 ppm:-", "r");
    if (p == nullptr) {
        return s;
    }
    // P6, width, height, maxval, with '#' comments (convert names its
    // source), then one whitespace byte before the pixels.
    int fields[3] = {0, 0, 0};
    int n = 0;
    bool ok = fgetc(p) == 'P' && fgetc(p) == '6';
    while (ok && n < 3) {
        int c = fgetc(p);
        if (c == '#') {
            while (c != '\n' && c != EOF) {
                c = fgetc(p);
            }
        } else if (c >= '0' && c <= '9') {
            ungetc(c, p);
            ok = fscanf(p, "%d", &fields[n++]) == 1;
        } else if (c == EOF) {
            ok = false;
        }
    }
    s.w = fields[0];
    s.h = fields[1];
    if (ok && fields[2] == 255 && fgetc(p) != EOF) {
        s.rgb.resize(static_cast<size_t>(s.w) * s.h * 3);
        if (fread(s.rgb.data(), 1, s.rgb.size(), p) != s.rgb.size()) {
            s.rgb.clear();
        }
    }
    pclose(p);
    return s;
}

}  // namespace

// xwd fails now and then when a window goes while it reads the tree (the
// show ending), which says nothing about the screen: read it again.
shot screenshot()
{
    shot s;
    for (int tries = 0; tries < 3 && s.rgb.empty(); ++tries) {
        s = read_screen();
    }
    return s;
}

int plane::at(int x, int y, int c) const
{
    int const row = s.h - (y - (512 - s.h / 2));  // 1 + (h - 1 - py)
    int const col = x + 1;
    if (col < 0 || row < 0 || col >= s.w || row >= s.h) {
        return -1;
    }
    return s.rgb[(static_cast<size_t>(row) * s.w + col) * 3 + c];
}

bool plane::white(int x, int y) const
{
    return at(x, y, 0) >= 200 && at(x, y, 1) >= 200 && at(x, y, 2) >= 200;
}

int plane::whites(int x0, int y0, int x1, int y1) const
{
    int n = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            n += white(x, y);
        }
    }
    return n;
}

// The pause label: 9 characters from x = 467 on the line y = 512, shaken
// by up to 2 units; glyphs stand about 8 units above the line and the
// hyphens and letters reach x = 520 or so.
int label_whites(shot const& s)
{
    return plane{s}.whites(463, 508, 540, 524);
}

bool labelled(shot const& s)
{
    return label_whites(s) > 40;
}

// The loading bar's white frame, 236..788 x 276..492, shaken.
int bar_whites(shot const& s)
{
    return plane{s}.whites(230, 270, 795, 498);
}

// Lit samples of the plane above the bar and the label (inside the view of
// a 4:3 screen too), in x0 <= x < x1: 35 rows of samples 8 units apart.
int lit_above(shot const& s, int x0, int x1)
{
    int lit = 0;
    for (int y = 600; y < 880; y += 8) {
        for (int x = x0; x < x1; x += 8) {
            lit += plane{s}.at(x, y, 0) + plane{s}.at(x, y, 1) + plane{s}.at(x, y, 2) > 0;
        }
    }
    return lit;
}

// The countdown's loading bar: its frame on black, nothing above it.
bool bar_phase(shot const& s)
{
    return bar_whites(s) > 2000 && lit_above(s) == 0;
}

bool corners_are(shot const& s, texgen_colour c)
{
    int const points[4][2] = {{60, 150}, {964, 150}, {60, 870}, {964, 870}};
    int const want[3] = {c.r, c.g, c.b};
    for (auto const& p : points) {
        for (int k = 0; k < 3; ++k) {
            if (std::abs(plane{s}.at(p[0], p[1], k) - want[k]) > 8) {
                return false;
            }
        }
    }
    return true;
}

// Which numbered picture is on the screen (0 for "5" ... 8 for "-3"), by
// its background in the four corners, or -1.
int picture_of(shot const& s)
{
    for (int i = 0; i < texgen_number_count; ++i) {
        if (corners_are(s, texgen_number_colour[i])) {
            return i;
        }
    }
    return -1;
}

bool countdown(shot const& s, picture_fn picture)
{
    return bar_phase(s) || picture(s) >= 0;
}

// The photo under its captions (the ending before the fade has gone far),
// lit across the whole plane: not the first picture drawn at the window's
// size before it goes full screen.
bool ending(shot const& s, picture_fn picture)
{
    return !countdown(s, picture) && lit_above(s, 20, 500) > 1500 && lit_above(s, 520, 1000) > 1500;
}

// Nothing lit anywhere: the last moments of the fade, label included (it
// takes the fade's black).
bool all_black(shot const& s)
{
    for (size_t i = 0; i < s.rgb.size(); i += 3 * 3) {
        if (s.rgb[i] > 8 || s.rgb[i + 1] > 8 || s.rgb[i + 2] > 8) {
            return false;
        }
    }
    return !s.rgb.empty();
}

