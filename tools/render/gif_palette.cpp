// The GIF's palette: median cut over the colours of every frame.
//
// Colours are counted in cells of 6 bits a channel, each cell keeping the
// sum of the true colours that fell in it, so a cell of one flat colour
// (black, the white bar) keeps that colour exactly.  Boxes of cells are cut
// where the cut leaves the least squared error, the box with the most error
// first, until there are 255; each box's colour is the mean of its pixels.
// Pixels map to the nearest palette colour through a table of cells.  No
// dithering: its noise would crawl from frame to frame and spoil the
// encoder's frame differencing, and the show is mostly flat colour.
#include "render.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

int const cell_bits = 6;
int const cells = 1 << (3 * cell_bits);
int const colours = 255;  // index 255 stays transparent

struct cell {
    unsigned long long n, r, g, b;
};

std::vector<cell> hist;
std::vector<unsigned char> lut;  // cell -> palette index
std::vector<unsigned int> pal_rgb;  // 0xRRGGBB, colours entries

int cell_of(unsigned int r, unsigned int g, unsigned int b)
{
    int const s = 8 - cell_bits;
    return static_cast<int>((r >> s) << (2 * cell_bits) | (g >> s) << cell_bits | (b >> s));
}

// A cell with its mean colour, as the boxes see it.
struct point {
    double c[3];
    double n;
};

struct box {
    size_t begin, end;  // range of points
    double error;       // sum of n * squared distance to the mean
    double mean[3];
};

void measure(box* bx, std::vector<point> const& pts)
{
    double n = 0, s[3] = {0, 0, 0}, q = 0;
    for (size_t i = bx->begin; i < bx->end; ++i) {
        point const& p = pts[i];
        n += p.n;
        for (int k = 0; k < 3; ++k) {
            s[k] += p.n * p.c[k];
            q += p.n * p.c[k] * p.c[k];
        }
    }
    double sq = 0;
    for (int k = 0; k < 3; ++k) {
        bx->mean[k] = n > 0 ? s[k] / n : 0;
        sq += s[k] * bx->mean[k];
    }
    bx->error = bx->end - bx->begin > 1 ? q - sq : 0;
}

// Splits the box along its widest channel where the two halves' squared
// errors add up least; false when it cannot be split.
bool split(box* a, box* b, std::vector<point>* pts)
{
    if (a->end - a->begin < 2) {
        return false;
    }
    double var[3] = {0, 0, 0};
    for (size_t i = a->begin; i < a->end; ++i) {
        for (int k = 0; k < 3; ++k) {
            double const d = (*pts)[i].c[k] - a->mean[k];
            var[k] += (*pts)[i].n * d * d;
        }
    }
    int const axis = static_cast<int>(std::max_element(var, var + 3) - var);
    std::sort(pts->begin() + static_cast<long>(a->begin),
              pts->begin() + static_cast<long>(a->end),
              [axis](point const& p, point const& q) { return p.c[axis] < q.c[axis]; });
    // Along the sorted run, the cut that maximises n_l*n_r/(n) * (m_l - m_r)^2
    // on that axis, i.e. takes out the most error.
    double total_n = 0, total_s = 0;
    for (size_t i = a->begin; i < a->end; ++i) {
        total_n += (*pts)[i].n;
        total_s += (*pts)[i].n * (*pts)[i].c[axis];
    }
    double ln = 0, ls = 0, best = -1;
    size_t cut = a->begin + 1;
    for (size_t i = a->begin; i + 1 < a->end; ++i) {
        ln += (*pts)[i].n;
        ls += (*pts)[i].n * (*pts)[i].c[axis];
        double const rn = total_n - ln;
        if (ln <= 0 || rn <= 0) {
            continue;
        }
        double const d = ls / ln - (total_s - ls) / rn;
        double const gain = ln * rn * d * d;
        if (gain > best) {
            best = gain;
            cut = i + 1;
        }
    }
    b->begin = cut;
    b->end = a->end;
    a->end = cut;
    measure(a, *pts);
    measure(b, *pts);
    return true;
}

}  // namespace

void gif_palette_reset()
{
    hist.assign(cells, cell{0, 0, 0, 0});
    lut.clear();
    pal_rgb.clear();
}

void gif_palette_count(unsigned char const* bgra, size_t pixels)
{
    for (size_t i = 0; i < pixels; ++i, bgra += 4) {
        cell& c = hist[cell_of(bgra[2], bgra[1], bgra[0])];
        ++c.n;
        c.r += bgra[2];
        c.g += bgra[1];
        c.b += bgra[0];
    }
}

void gif_palette_make(uint32_t* palette)
{
    std::vector<point> pts;
    for (cell const& c : hist) {
        if (c.n != 0) {
            double const n = static_cast<double>(c.n);
            pts.push_back(point{{c.r / n, c.g / n, c.b / n}, n});
        }
    }
    std::vector<box> boxes;
    if (!pts.empty()) {
        boxes.push_back(box{0, pts.size(), 0, {0, 0, 0}});
        measure(&boxes[0], pts);
    }
    while (boxes.size() < static_cast<size_t>(colours)) {
        auto worst = std::max_element(boxes.begin(), boxes.end(),
                                      [](box const& p, box const& q) { return p.error < q.error; });
        if (worst == boxes.end() || worst->error <= 0) {
            break;
        }
        box b{};
        if (!split(&*worst, &b, &pts)) {
            break;
        }
        boxes.push_back(b);
    }
    pal_rgb.clear();
    memset(palette, 0, 256 * sizeof *palette);
    for (size_t i = 0; i < boxes.size(); ++i) {
        unsigned int rgb = 0;
        for (int k = 0; k < 3; ++k) {
            unsigned int const v = static_cast<unsigned int>(boxes[i].mean[k] + 0.5);
            rgb = rgb << 8 | std::min(v, 255u);
        }
        pal_rgb.push_back(rgb);
        palette[i] = 0xff000000u | rgb;
    }
    if (pal_rgb.empty()) {
        pal_rgb.push_back(0);
        palette[0] = 0xff000000u;
    }
    // Each cell to the palette colour nearest its pixels' mean (an unseen
    // cell: its centre).
    lut.assign(cells, 0);
    int const half = 1 << (7 - cell_bits);
    for (int i = 0; i < cells; ++i) {
        cell const& c = hist[i];
        int v[3];
        if (c.n != 0) {
            v[0] = static_cast<int>((c.r + c.n / 2) / c.n);
            v[1] = static_cast<int>((c.g + c.n / 2) / c.n);
            v[2] = static_cast<int>((c.b + c.n / 2) / c.n);
        } else {
            int const s = 8 - cell_bits, m = (1 << cell_bits) - 1;
            v[0] = ((i >> (2 * cell_bits)) & m) << s | half;
            v[1] = ((i >> cell_bits) & m) << s | half;
            v[2] = (i & m) << s | half;
        }
        long best = -1;
        for (size_t k = 0; k < pal_rgb.size(); ++k) {
            int const dr = v[0] - static_cast<int>(pal_rgb[k] >> 16);
            int const dg = v[1] - static_cast<int>(pal_rgb[k] >> 8 & 0xff);
            int const db = v[2] - static_cast<int>(pal_rgb[k] & 0xff);
            long const d = static_cast<long>(dr) * dr + static_cast<long>(dg) * dg +
                           static_cast<long>(db) * db;
            if (best < 0 || d < best) {
                best = d;
                lut[i] = static_cast<unsigned char>(k);
            }
        }
    }
}

void gif_palette_map(unsigned char* out, int out_stride, unsigned char const* bgra,
                     int width, int height)
{
    for (int y = 0; y < height; ++y) {
        unsigned char const* src = bgra + static_cast<size_t>(height - 1 - y) * width * 4;
        unsigned char* dst = out + static_cast<size_t>(y) * out_stride;
        for (int x = 0; x < width; ++x, src += 4) {
            dst[x] = lut[cell_of(src[2], src[1], src[0])];
        }
    }
}
