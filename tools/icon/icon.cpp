/*
 * Shrinks the square around the picture's disc to the icon by area averaging. The square is
 * centred, so one list of weights from spans serves both rows and columns, and icon_make
 * multiplies a row weight by a column weight for each source pixel. A second factor, how far that
 * pixel lies inside the disc, cuts the icon round and gives the alpha.
 */
#include "icon.h"

#include <algorithm>
#include <cmath>

namespace {

struct tap {
    int from;  // source index
    double weight;
};

// Each of `size` output pixels covers an equal span of [start, start +
// length) on the source; its taps weigh each source pixel by the overlap.
std::vector<std::vector<tap>> spans(int size, double start, double length, int side)
{
    std::vector<std::vector<tap>> out(size);
    double const step = length / size;
    for (int i = 0; i < size; ++i) {
        double const a = start + i * step, b = a + step;
        // With side 1024 and size 16, start is 76 and step 54.5, so output 0 spans 76 to 130.5:
        // sources 76 to 129 weigh 1 and source 130 weighs 0.5.
        int const first = std::max(0, static_cast<int>(std::floor(a)));
        int const last = std::min(side - 1, static_cast<int>(std::ceil(b)) - 1);
        for (int j = first; j <= last; ++j) {
            double const w = std::min(b, j + 1.0) - std::max(a, double(j));
            if (w > 0) {
                out[i].push_back({j, w});
            }
        }
    }
    return out;
}

}  // namespace

void icon_make(std::vector<unsigned char>& out, int size,
               std::vector<unsigned char> const& rgb, int side)
{
    double const centre = side / 2.0;
    double const radius = side * icon_disc;
    std::vector<std::vector<tap>> const taps =
        spans(size, centre - radius, 2 * radius, side);

    out.assign(static_cast<size_t>(size) * size * 4, 0);
    for (int oy = 0; oy < size; ++oy) {
        for (int ox = 0; ox < size; ++ox) {
            // Colour weighed by coverage, so the transparent outside does
            // not darken the edge.
            double sum[3] = {0, 0, 0}, covered = 0, area = 0;
            for (tap const& ty : taps[oy]) {
                for (tap const& tx : taps[ox]) {
                    double const dx = tx.from + 0.5 - centre, dy = ty.from + 0.5 - centre;
                    double const d = std::sqrt(dx * dx + dy * dy);
                    // Falls from 1 to 0 over one source pixel across the rim; a pixel centre
                    // exactly at radius counts 0.5.
                    double const cover = std::clamp(radius - d + 0.5, 0.0, 1.0);
                    double const w = tx.weight * ty.weight;
                    unsigned char const* p =
                        &rgb[(static_cast<size_t>(ty.from) * side + tx.from) * 3];
                    for (int c = 0; c < 3; ++c) {
                        sum[c] += w * cover * p[c];
                    }
                    covered += w * cover;
                    area += w;
                }
            }
            unsigned char* q = &out[(static_cast<size_t>(oy) * size + ox) * 4];
            // With nothing covered the division is skipped and the colour stays at the zeros from
            // assign.
            for (int c = 0; c < 3 && covered > 0; ++c) {
                q[c] = static_cast<unsigned char>(std::lround(sum[c] / covered));
            }
            q[3] = static_cast<unsigned char>(std::lround(255 * covered / area));
        }
    }
}
