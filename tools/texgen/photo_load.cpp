// A photo of the user's own: any PNG or JPEG that stb_image reads, cropped to
// its centre square and scaled to the picture's side.  Shrinking averages
// the source pixels under each target pixel (box filter over exact areas);
// enlarging interpolates bilinearly.
#include "texgen.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_FAILURE_USERMSG
// The header is not ours; keep its warnings out of the build's.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb_image.h>
#pragma GCC diagnostic pop

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// m samples to dst (dst_stride apart) from n of src (src_stride apart).
void resample_line(float* dst, int m, int dst_stride, float const* src, int n,
                   int src_stride)
{
    double const step = static_cast<double>(n) / m;
    for (int i = 0; i < m; ++i) {
        double v;
        if (n >= m) {
            double const a = i * step, b = (i + 1) * step;
            int const k0 = static_cast<int>(std::floor(a));
            int const k1 = std::min(n - 1, static_cast<int>(std::ceil(b)) - 1);
            double sum = 0;
            for (int k = k0; k <= k1; ++k) {
                double const w = std::min(b, k + 1.0) - std::max(a, static_cast<double>(k));
                sum += src[static_cast<long>(k) * src_stride] * w;
            }
            v = sum / step;
        } else {
            double const u = std::min(n - 1.0, std::max(0.0, (i + 0.5) * step - 0.5));
            int const k = std::min(n - 2, static_cast<int>(u));
            double const f = n == 1 ? 0 : u - k;
            double const s0 = src[static_cast<long>(std::max(k, 0)) * src_stride];
            double const s1 = n == 1 ? s0 : src[static_cast<long>(k + 1) * src_stride];
            v = s0 + (s1 - s0) * f;
        }
        dst[static_cast<long>(i) * dst_stride] = static_cast<float>(v);
    }
}

}  // namespace

int photo_load(texgen_image& out, char const* path, int side)
{
    // stb_image says only "Unable to open file"; the system says why.
    FILE* fp = fopen(path, "rb");
    if (fp == nullptr) {
        fprintf(stderr, "texgen: %s: cannot read photo: %s\n", path, strerror(errno));
        return 1;
    }
    int w = 0, h = 0, n = 0;
    unsigned char* data = stbi_load_from_file(fp, &w, &h, &n, 3);
    fclose(fp);
    if (data == nullptr) {
        fprintf(stderr, "texgen: %s: cannot read photo: %s\n", path, stbi_failure_reason());
        return 1;
    }
    int const c = std::min(w, h);
    int const x0 = (w - c) / 2, y0 = (h - c) / 2;

    // Rows first, into c rows of side pixels; then columns.
    std::vector<float> src(static_cast<size_t>(c) * 3);
    std::vector<float> rows(static_cast<size_t>(c) * side * 3);
    for (int y = 0; y < c; ++y) {
        unsigned char const* p = data + (static_cast<size_t>(y0 + y) * w + x0) * 3;
        std::copy(p, p + static_cast<size_t>(c) * 3, src.begin());
        for (int ch = 0; ch < 3; ++ch) {
            resample_line(&rows[static_cast<size_t>(y) * side * 3 + ch], side, 3, &src[ch], c, 3);
        }
    }
    stbi_image_free(data);

    std::vector<float> col(static_cast<size_t>(side));
    image_make(out, side, side, 3);
    for (int x = 0; x < side; ++x) {
        for (int ch = 0; ch < 3; ++ch) {
            resample_line(col.data(), side, 1, &rows[static_cast<size_t>(x) * 3 + ch], c, side * 3);
            for (int y = 0; y < side; ++y) {
                float const v = std::min(255.0f, std::max(0.0f, col[y]));
                out.pixels[(static_cast<size_t>(y) * side + x) * 3 + ch] =
                    static_cast<unsigned char>(std::lround(v));
            }
        }
    }
    return 0;
}
