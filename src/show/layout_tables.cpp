// Where the captions and lines lie in string.bmp and string2.bmp, laid out
// for 1024 x 1024 bitmaps.  The picture generator draws into the same rects.
#include "show.h"

unsigned int const my_string_fin_bmp[2][2] = {{328, 379}, {693, 615}};
unsigned int const my_string_soredake_bmp[2][2] = {{312, 745}, {1008, 847}};

// Bands 64 high, tops 66 apart from row 1, each from column 1.  Line 6 runs
// to column 1025, one past the edge; its texture coordinates wrap.
unsigned int const my_string2_strings_bmp[8][2][2] = {
    {{1, 1}, {577, 65}},    {{1, 67}, {257, 131}},  {{1, 133}, {961, 197}},
    {{1, 199}, {705, 263}}, {{1, 265}, {449, 329}}, {{1, 331}, {833, 395}},
    {{1, 397}, {1025, 461}}, {{1, 463}, {769, 527}},
};
