// PNG through libpng: every bit depth and colour type becomes 8-bit RGB,
// alpha is laid over black, and a CRC error in any chunk, like every error
// libpng reports, refuses the file.
#include "texgen.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

struct png_state {
    FILE* fp;
    char why[256];
};

void on_error(png_structp png, png_const_charp msg)
{
    png_state* s = static_cast<png_state*>(png_get_error_ptr(png));
    snprintf(s->why, sizeof s->why, "%s", msg);
#ifdef VOSKA_LONGJMP_TRAPS
    photo_report(s->why);
#endif
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp)
{
    // Only what libpng itself forgives; data errors are errors (see
    // png_set_crc_action below).
}

void on_read(png_structp png, png_bytep data, png_size_t length)
{
    png_state* s = static_cast<png_state*>(png_get_error_ptr(png));
    if (fread(data, 1, length, s->fp) != length) {
        png_error(png, ferror(s->fp) ? strerror(errno) : "the file is cut short");
    }
}

// Over black: each channel times its alpha.
void flatten(unsigned char* rgb, unsigned char const* src, int width, int channels)
{
    for (int x = 0; x < width; ++x) {
        unsigned char const* p = src + static_cast<size_t>(x) * channels;
        unsigned int const a = channels == 4 ? p[3] : 255;
        for (int c = 0; c < 3; ++c) {
            rgb[x * 3 + c] = static_cast<unsigned char>((p[c] * a + 127) / 255);
        }
    }
}

// Kept apart from the setjmp frame: nothing here is live across a longjmp
// except through these pointers.
struct png_buffers {
    std::vector<unsigned char> row, rgb, image;
    std::vector<png_bytep> rows;
    std::vector<unsigned char> exif;
};

int decode(png_structp png, png_infop info, png_state& st, photo_square& sq, int side,
           png_buffers& b)
{
    if (setjmp(png_jmpbuf(png))) {
        return 1;
    }
    png_set_read_fn(png, &st, on_read);
    png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
    // libpng would refuse a large header only as "Invalid IHDR data": let
    // it pass whatever the format allows, and say below what texgen reads.
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    // libpng reads a text chunk whole into memory of the length the file
    // claims, before it knows the file holds that much: skip the ancillary
    // chunks texgen has no use for (text, colour profiles, ...), and with
    // them that allocation.  eXIf is read (in pieces, as it arrives).
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    static png_byte const used[] = {'e', 'X', 'I', 'f', '\0'};
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_AS_DEFAULT, used, 1);
    png_read_info(png, info);

    png_uint_32 const w = png_get_image_width(png, info);
    png_uint_32 const h = png_get_image_height(png, info);
    int const interlace = png_get_interlace_type(png, info);
    double const pixels = static_cast<double>(w) * h;
    char const* limit = nullptr;
    if (w > photo_max_side || h > photo_max_side) {
        limit = "at most 65535 a side";
    } else if (pixels > photo_max_pixels) {
        limit = "at most 400 million pixels";
    } else if (interlace != PNG_INTERLACE_NONE && pixels > photo_max_pixels / 8) {
        limit = "at most 50 million pixels interlaced";
    }
    if (limit != nullptr) {
        snprintf(st.why, sizeof st.why, "%ux%u pixels is more than texgen reads (%s)", w, h,
                 limit);
        return 1;
    }
    int orientation = 1;
    png_uint_32 exif_size = 0;
    png_bytep exif = nullptr;
    if (png_get_eXIf_1(png, info, &exif_size, &exif) != 0 && exif != nullptr) {
        b.exif = {'E', 'x', 'i', 'f', 0, 0};
        b.exif.insert(b.exif.end(), exif, exif + exif_size);
        orientation = exif_orientation(b.exif.data(), b.exif.size());
    }

    png_set_expand(png);  // palette and small grey to 8 bits, tRNS to alpha
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    int const passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    int const channels = png_get_channels(png, info);
    if (channels != 3 && channels != 4) {
        snprintf(st.why, sizeof st.why, "unexpected colour layout");
        return 1;
    }
    size_t const row_bytes = static_cast<size_t>(w) * channels;
    b.rgb.resize(static_cast<size_t>(w) * 3);
    square_begin(sq, static_cast<int>(w), static_cast<int>(h), orientation, side);
    if (passes == 1) {
        b.row.resize(row_bytes);
        for (png_uint_32 y = 0; y < h; ++y) {
            png_read_row(png, b.row.data(), nullptr);
            flatten(b.rgb.data(), b.row.data(), static_cast<int>(w), channels);
            square_row(sq, b.rgb.data(), static_cast<int>(y));
        }
    } else {
        // Interlaced rows are complete only after the last pass.
        b.image.resize(row_bytes * h);
        b.rows.resize(h);
        for (png_uint_32 y = 0; y < h; ++y) {
            b.rows[y] = b.image.data() + y * row_bytes;
        }
        png_read_image(png, b.rows.data());
        for (png_uint_32 y = 0; y < h; ++y) {
            flatten(b.rgb.data(), b.rows[y], static_cast<int>(w), channels);
            square_row(sq, b.rgb.data(), static_cast<int>(y));
        }
    }
    png_read_end(png, nullptr);
    return 0;
}

}  // namespace

int png_decode(photo_square& sq, void* file, int side, std::string& why)
{
    png_state st;
    st.fp = static_cast<FILE*>(file);
    st.why[0] = '\0';
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &st, on_error, on_warning);
    png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        why = "out of memory";
        return 1;
    }
    png_buffers b;
    int const r = decode(png, info, st, sq, side, b);
    png_destroy_read_struct(&png, &info, nullptr);
    if (r != 0) {
        why = st.why;
    }
    return r;
}
