// The centre square of a photo, scaled to the picture's side as the rows
// arrive from the decoder.  Shrinking averages the source pixels under each
// target pixel (box filter over exact areas); enlarging interpolates
// bilinearly.  Both filters are symmetric, so scaling the stored square and
// then turning it gives what turning first would.
#include "texgen.h"

#include <algorithm>
#include <cmath>

namespace {

struct tap {
    int k;     // source sample
    double w;  // its weight
};

// The taps of output sample i when n samples become m.
void taps_of(std::vector<tap>& out, int i, int n, int m)
{
    out.clear();
    double const step = static_cast<double>(n) / m;
    if (n >= m) {
        double const a = i * step, b = (i + 1) * step;
        int const k0 = static_cast<int>(std::floor(a));
        int const k1 = std::min(n - 1, static_cast<int>(std::ceil(b)) - 1);
        for (int k = k0; k <= k1; ++k) {
            out.push_back({k, (std::min(b, k + 1.0) - std::max(a, static_cast<double>(k))) / step});
        }
    } else if (n == 1) {
        out.push_back({0, 1.0});
    } else {
        double const u = std::min(n - 1.0, std::max(0.0, (i + 0.5) * step - 0.5));
        int const k = std::min(n - 2, static_cast<int>(u));
        double const f = u - k;
        out.push_back({k, 1 - f});
        out.push_back({k + 1, f});
    }
}

// Where pixel (x, y) of the picture as shown lies in the picture as stored
// (w x h), for each EXIF orientation.
void stored_at(int orientation, int x, int y, int w, int h, int& sx, int& sy)
{
    switch (orientation) {
    case 2: sx = w - 1 - x, sy = y; break;
    case 3: sx = w - 1 - x, sy = h - 1 - y; break;
    case 4: sx = x, sy = h - 1 - y; break;
    case 5: sx = y, sy = x; break;
    case 6: sx = y, sy = h - 1 - x; break;
    case 7: sx = w - 1 - y, sy = h - 1 - x; break;
    case 8: sx = w - 1 - y, sy = x; break;
    default: sx = x, sy = y; break;
    }
}

unsigned char to_byte(float v)
{
    return static_cast<unsigned char>(std::lround(std::min(255.0f, std::max(0.0f, v))));
}

}  // namespace

void square_begin(photo_square& sq, int width, int height, int orientation, int side)
{
    sq.width = width;
    sq.height = height;
    sq.orientation = orientation >= 1 && orientation <= 8 ? orientation : 1;
    sq.side = side;
    sq.crop = std::min(width, height);
    // The centre square of the picture as shown, found in the stored one.
    bool const turned = sq.orientation >= 5;
    int const shown_w = turned ? height : width, shown_h = turned ? width : height;
    int const dx = (shown_w - sq.crop) / 2, dy = (shown_h - sq.crop) / 2;
    int ax, ay, bx, by;
    stored_at(sq.orientation, dx, dy, width, height, ax, ay);
    stored_at(sq.orientation, dx + sq.crop - 1, dy + sq.crop - 1, width, height, bx, by);
    sq.x0 = std::min(ax, bx);
    sq.y0 = std::min(ay, by);
    size_t const rows = sq.crop >= side ? side : sq.crop;
    sq.acc.assign(rows * side * 3, 0.0f);
    sq.row.assign(static_cast<size_t>(side) * 3, 0.0f);
}

void square_row(photo_square& sq, unsigned char const* rgb, int y)
{
    int const k = y - sq.y0;  // row within the square
    if (k < 0 || k >= sq.crop) {
        return;
    }
    std::vector<tap> t;
    for (int i = 0; i < sq.side; ++i) {
        taps_of(t, i, sq.crop, sq.side);
        double s[3] = {0, 0, 0};
        for (tap const& p : t) {
            unsigned char const* px = rgb + static_cast<size_t>(sq.x0 + p.k) * 3;
            s[0] += px[0] * p.w, s[1] += px[1] * p.w, s[2] += px[2] * p.w;
        }
        for (int c = 0; c < 3; ++c) {
            sq.row[static_cast<size_t>(i) * 3 + c] = static_cast<float>(s[c]);
        }
    }
    size_t const stride = static_cast<size_t>(sq.side) * 3;
    if (sq.crop < sq.side) {
        // Enlarging: keep the scaled row; the columns are made at the end.
        std::copy(sq.row.begin(), sq.row.end(), sq.acc.begin() + static_cast<long>(k * stride));
        return;
    }
    // Shrinking: the row adds to the one or two output rows it lies under.
    double const step = static_cast<double>(sq.crop) / sq.side;
    int const first = std::max(0, static_cast<int>(std::floor(k / step)) - 1);
    int const last = std::min(sq.side - 1, static_cast<int>(std::floor((k + 1) / step)) + 1);
    for (int i = first; i <= last; ++i) {
        taps_of(t, i, sq.crop, sq.side);
        for (tap const& p : t) {
            if (p.k != k) {
                continue;
            }
            float* dst = &sq.acc[static_cast<size_t>(i) * stride];
            for (size_t j = 0; j < stride; ++j) {
                dst[j] += static_cast<float>(sq.row[j] * p.w);
            }
        }
    }
}

void square_finish(photo_square& sq, texgen_image& out)
{
    int const side = sq.side;
    size_t const stride = static_cast<size_t>(side) * 3;
    std::vector<unsigned char> stored(stride * side);
    if (sq.crop >= side) {
        for (size_t j = 0; j < stored.size(); ++j) {
            stored[j] = to_byte(sq.acc[j]);
        }
    } else {
        std::vector<tap> t;
        for (int i = 0; i < side; ++i) {
            taps_of(t, i, sq.crop, side);
            for (size_t j = 0; j < stride; ++j) {
                double v = 0;
                for (tap const& p : t) {
                    v += sq.acc[static_cast<size_t>(p.k) * stride + j] * p.w;
                }
                stored[static_cast<size_t>(i) * stride + j] = to_byte(static_cast<float>(v));
            }
        }
    }
    sq.acc = std::vector<float>();
    image_make(out, side, side, 3);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            int sx, sy;
            stored_at(sq.orientation, x, y, side, side, sx, sy);
            unsigned char const* s = &stored[(static_cast<size_t>(sy) * side + sx) * 3];
            unsigned char* d = &out.pixels[(static_cast<size_t>(y) * side + x) * 3];
            d[0] = s[0], d[1] = s[1], d[2] = s[2];
        }
    }
}
