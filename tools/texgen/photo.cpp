// The default photo: a sunset over layered hills and a still lake, made from
// value noise so that it needs no picture from anywhere.  It is shown at
// half brightness behind light text, so it keeps its middle soft and calm.
#include "texgen.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

struct colour {
    double r, g, b;
};

colour lerp(colour a, colour b, double t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

colour scale(colour a, double k)
{
    return {a.r * k, a.g * k, a.b * k};
}

colour add(colour a, colour b)
{
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}

double clamp01(double v)
{
    return v < 0 ? 0 : v > 1 ? 1 : v;
}

double smoothstep(double e0, double e1, double x)
{
    double const t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

// Lattice hash to [0, 1).
double hash(int x, int y, int seed)
{
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
                 static_cast<uint32_t>(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return (h & 0xffffff) / 16777216.0;
}

double noise(double x, double y, int seed)
{
    int const xi = static_cast<int>(std::floor(x)), yi = static_cast<int>(std::floor(y));
    double const fx = x - xi, fy = y - yi;
    double const sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    double const a = hash(xi, yi, seed), b = hash(xi + 1, yi, seed);
    double const c = hash(xi, yi + 1, seed), d = hash(xi + 1, yi + 1, seed);
    return a + (b - a) * sx + (c - a) * sy + (a - b - c + d) * sx * sy;
}

double fbm(double x, double y, int seed, int octaves)
{
    double sum = 0, amp = 0.5, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += noise(x, y, seed + o * 17) * amp;
        norm += amp;
        x *= 2.03;
        y *= 2.03;
        amp *= 0.5;
    }
    return sum / norm;
}

// Sharp-crested noise for rocky ridges.
double ridged(double x, int seed, int octaves)
{
    double sum = 0, amp = 0.5, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        double const n = 1 - std::fabs(noise(x, 0.5, seed + o * 31) * 2 - 1);
        sum += n * n * amp;
        norm += amp;
        x *= 2.1;
        amp *= 0.48;
    }
    return sum / norm;
}

double const horizon = 0.70;  // the lake's edge, as a fraction from the top
double const sun_u = 0.66, sun_v = 0.50, sun_r = 0.032;

colour sky(double u, double v)
{
    struct stop {
        double at;
        colour c;
    };
    stop const stops[] = {
        {0.00, {30, 46, 104}},   {0.40, {78, 92, 164}},  {0.68, {186, 120, 150}},
        {0.86, {246, 160, 118}}, {1.00, {255, 210, 150}},
    };
    double const t = clamp01(v / horizon);
    colour c = stops[0].c;
    for (int i = 1; i < 5; ++i) {
        if (t <= stops[i].at) {
            c = lerp(stops[i - 1].c, stops[i].c,
                     (t - stops[i - 1].at) / (stops[i].at - stops[i - 1].at));
            break;
        }
    }
    // Glow around the sun, wider and fainter outwards.
    double const dx = u - sun_u, dy = (v - sun_v) * 1.3;
    double const d = std::sqrt(dx * dx + dy * dy);
    c = add(c, scale(colour{255, 170, 100}, 0.50 * std::exp(-d / 0.06) + 0.22 * std::exp(-d / 0.25)));

    // Long thin clouds, lit warm from below near the sun.
    double const n = fbm(u * 2.6, v * 13, 7, 5);
    double const band = smoothstep(0.12, 0.30, v) * (1 - smoothstep(0.50, 0.62, v));
    double const cloud = smoothstep(0.52, 0.72, n) * band;
    colour const lit = lerp(colour{120, 86, 128}, colour{255, 176, 150},
                            std::exp(-std::fabs(u - sun_u) / 0.30) * smoothstep(0.2, 0.55, v));
    c = lerp(c, lit, cloud * 0.85);

    // A few faint stars where the sky is still dark.
    int const sx = static_cast<int>(u * 1024), sy = static_cast<int>(v * 1024);
    double const star = hash(sx, sy, 4242);
    if (star > 0.9985) {
        double const fade = 1 - smoothstep(0.05, 0.30, v);
        c = lerp(c, colour{235, 235, 255}, fade * (star - 0.9985) / 0.0015 * 0.8);
    }

    // The disc itself, anti-aliased over one pixel.
    double const disc = clamp01((sun_r - std::sqrt(dx * dx + (v - sun_v) * (v - sun_v))) * 1024 + 0.5);
    return lerp(c, colour{255, 246, 226}, disc);
}

struct layer {
    double base, amp, freq;
    int seed;
    bool rocky;
    colour top, bottom;
};

// Far to near: each nearer ridge darker and less hazy.
layer const layers[] = {
    {0.600, 0.20, 2.2, 101, true, {178, 122, 148}, {200, 140, 150}},
    {0.640, 0.13, 3.1, 202, true, {124, 84, 124}, {150, 100, 130}},
    {0.675, 0.08, 4.0, 303, false, {74, 52, 90}, {96, 70, 104}},
    {0.698, 0.05, 5.5, 404, false, {38, 30, 56}, {52, 42, 70}},
};

// Height of each ridge (v of its crest) at column u.  The far ranges dip
// where the sun sets, so it sits in a saddle rather than behind rock.
double ridge_at(layer const& l, double u)
{
    double const h = l.rocky ? ridged(u * l.freq, l.seed, 6) : fbm(u * l.freq, 0.5, l.seed, 5);
    double const du = (u - sun_u) / 0.16;
    double const saddle = l.rocky ? 1 - 0.55 * std::exp(-du * du) : 1;
    return l.base - l.amp * h * saddle;
}

int const layer_count = sizeof layers / sizeof layers[0];

// The scene above the lake line at (u, v), with the ridge crests of its
// column.
colour land(double u, double v, double const* ridges)
{
    colour c = sky(u, v);
    for (int i = 0; i < layer_count; ++i) {
        layer const& l = layers[i];
        double const ridge = ridges[i];
        double const cover = clamp01((v - ridge) * 1024 + 0.5);
        if (cover <= 0) {
            continue;
        }
        double const depth = clamp01((v - ridge) / (horizon - ridge + 1e-6));
        colour lc = lerp(l.top, l.bottom, depth);
        // Mist gathers just above the water.
        lc = lerp(lc, colour{230, 160, 140}, 0.30 * smoothstep(horizon - 0.05, horizon, v));
        c = lerp(c, lc, cover);
    }
    return c;
}

unsigned char to_byte(double v)
{
    return static_cast<unsigned char>(std::lround(v < 0 ? 0 : v > 255 ? 255 : v));
}

}  // namespace

void photo_landscape(texgen_image& out, int side)
{
    image_make(out, side, side, 3);
    int const lake_row = static_cast<int>(horizon * side);
    // What depends on the column alone, once per column.
    std::vector<double> ridges(static_cast<size_t>(side) * layer_count), shores(side);
    for (int x = 0; x < side; ++x) {
        double const u = (x + 0.5) / side;
        for (int i = 0; i < layer_count; ++i) {
            ridges[static_cast<size_t>(x) * layer_count + i] = ridge_at(layers[i], u);
        }
        shores[x] = 0.955 - 0.035 * fbm(u * 5, 0.3, 909, 5);
    }
    std::vector<colour> above(static_cast<size_t>(lake_row) * side);
    for (int y = 0; y < lake_row; ++y) {
        for (int x = 0; x < side; ++x) {
            above[static_cast<size_t>(y) * side + x] =
                land((x + 0.5) / side, (y + 0.5) / side, &ridges[static_cast<size_t>(x) * layer_count]);
        }
    }

    colour const water = {24, 30, 60};
    for (int y = 0; y < side; ++y) {
        double const v = (y + 0.5) / side;
        for (int x = 0; x < side; ++x) {
            double const u = (x + 0.5) / side;
            colour c;
            if (y < lake_row) {
                c = above[static_cast<size_t>(y) * side + x];
            } else {
                // Mirror with ripples that grow towards the viewer.
                double const t = (v - horizon) / (1 - horizon);
                double const wobble = (fbm(u * 40, v * 160, 55, 3) - 0.5) * (2 + 30 * t);
                int const ry = std::max(0, std::min(lake_row - 1, 2 * lake_row - 1 - y +
                                                                     static_cast<int>(wobble * 0.3)));
                int const rx = std::max(0, std::min(side - 1, x + static_cast<int>(wobble)));
                // Water darkens and cools the mirror image, more so nearer.
                colour const r = above[static_cast<size_t>(ry) * side + rx];
                double const k = 0.88 - 0.32 * t;
                c = add(colour{r.r * k, r.g * k * 0.96, r.b * k * 0.98}, scale(water, 0.15 + 0.45 * t));
                // The sun's path on the water, broken by the ripples.
                double const path = std::exp(-std::fabs(u - sun_u) / (0.02 + 0.05 * t)) *
                                    smoothstep(0.55, 0.8, fbm(u * 30, v * 220, 77, 3));
                c = add(c, scale(colour{255, 190, 120}, 0.6 * path * (1 - 0.6 * t)));
            }
            // A dark shore in the foreground.
            double const sc = clamp01((v - shores[x]) * side + 0.5);
            c = lerp(c, colour{12, 12, 22}, sc);
            // A gentle vignette and a little grain, as a lens and film give.
            double const dx = u - 0.5, dy = v - 0.5;
            double const vig = 1 - 0.35 * smoothstep(0.25, 0.75, std::sqrt(dx * dx + dy * dy));
            double const grain = (hash(x, y, 999) - 0.5) * 5;
            unsigned char* p = &out.pixels[(static_cast<size_t>(y) * side + x) * 3];
            p[0] = to_byte(c.r * vig + grain);
            p[1] = to_byte(c.g * vig + grain);
            p[2] = to_byte(c.b * vig + grain);
        }
    }
}
