// JPEG through libjpeg-turbo.  Its errors end the decoding, and so do its
// corrupt-data warnings (a file cut short, data missing or out of place),
// which the library would otherwise paper over with grey.  CMYK and YCCK
// come out as CMYK and are turned to RGB here; Adobe's files store CMYK
// inverted.
#include "texgen.h"

#include <cstdio>
// jpeglib.h needs size_t and FILE first.
#include <jpeglib.h>
#include <jerror.h>

#include <csetjmp>
#include <cstring>

namespace {

// Progressive files hold every coefficient while they decode; bound what
// that may take.
long const jpeg_max_memory = 1024L * 1024 * 1024;
// Each scan of a progressive file goes over the whole picture, however few
// bytes it has: thousands of scans take minutes.  Encoders write about ten;
// libjpeg's own djpeg offers a cap (-maxscans) for files from anywhere.
int const jpeg_max_scans = 100;

struct jpeg_fail {
    jpeg_error_mgr mgr;
    jmp_buf jump;
    char why[JMSG_LENGTH_MAX + 128];
};

[[noreturn]] void on_error(j_common_ptr cinfo)
{
    jpeg_fail* f = reinterpret_cast<jpeg_fail*>(cinfo->err);
    if (cinfo->err->msg_code == JERR_NO_BACKING_STORE && cinfo->is_decompressor) {
        // It would spill to a file, which this libjpeg cannot: say why.
        j_decompress_ptr d = reinterpret_cast<j_decompress_ptr>(cinfo);
        snprintf(f->why, sizeof f->why,
                 "%ux%u pixels is more than texgen reads progressive (at most %ld MB while "
                 "decoding)",
                 d->image_width, d->image_height, jpeg_max_memory >> 20);
    } else {
        cinfo->err->format_message(cinfo, f->why);
    }
#ifdef VOSKA_LONGJMP_TRAPS
    photo_report(f->why);
#endif
    longjmp(f->jump, 1);
}

void on_progress(j_common_ptr cinfo)
{
    j_decompress_ptr d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (cinfo->is_decompressor && d->input_scan_number > jpeg_max_scans) {
        jpeg_fail* f = reinterpret_cast<jpeg_fail*>(cinfo->err);
        snprintf(f->why, sizeof f->why,
                 "a progressive JPEG of over %d scans is more than texgen reads (encoders "
                 "write about ten)",
                 jpeg_max_scans);
#ifdef VOSKA_LONGJMP_TRAPS
        photo_report(f->why);
#endif
        longjmp(f->jump, 1);
    }
}

// Level -1 is a warning about the data itself: refused like an error.
// Other levels are trace messages.
void on_message(j_common_ptr cinfo, int level)
{
    if (level < 0) {
        on_error(cinfo);
    }
}

struct jpeg_buffers {
    std::vector<unsigned char> row, rgb;
};

int decode(jpeg_decompress_struct& cinfo, jpeg_fail& fail, photo_square& sq, int side,
           jpeg_buffers& b)
{
    if (setjmp(fail.jump)) {
        return 1;
    }
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xffff);
    cinfo.mem->max_memory_to_use = jpeg_max_memory;
    jpeg_read_header(&cinfo, TRUE);
    double const pixels = static_cast<double>(cinfo.image_width) * cinfo.image_height;
    if (pixels > photo_max_pixels) {
        snprintf(fail.why, sizeof fail.why,
                 "%ux%u pixels is more than texgen reads (at most 400 million pixels)",
                 cinfo.image_width, cinfo.image_height);
        return 1;
    }
    int orientation = 1;
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m != nullptr; m = m->next) {
        if (m->marker == JPEG_APP0 + 1 && m->data_length >= 6 &&
            std::memcmp(m->data, "Exif\0\0", 6) == 0) {
            orientation = exif_orientation(m->data, m->data_length);
            break;
        }
    }
    bool const cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&cinfo);
    int const w = static_cast<int>(cinfo.output_width);
    int const comps = cinfo.output_components;
    b.row.resize(static_cast<size_t>(w) * comps);
    b.rgb.resize(static_cast<size_t>(w) * 3);
    bool const inverted = cinfo.saw_Adobe_marker;
    square_begin(sq, w, static_cast<int>(cinfo.output_height), orientation, side);
    while (cinfo.output_scanline < cinfo.output_height) {
        int const y = static_cast<int>(cinfo.output_scanline);
        JSAMPROW rows[1] = {b.row.data()};
        jpeg_read_scanlines(&cinfo, rows, 1);
        unsigned char const* src = b.row.data();
        if (cmyk) {
            for (int x = 0; x < w; ++x) {
                unsigned char const* p = src + x * 4;
                unsigned int const k = inverted ? p[3] : 255 - p[3];
                for (int c = 0; c < 3; ++c) {
                    unsigned int const v = inverted ? p[c] : 255 - p[c];
                    b.rgb[x * 3 + c] = static_cast<unsigned char>((v * k + 127) / 255);
                }
            }
            src = b.rgb.data();
        }
        square_row(sq, src, y);
    }
    jpeg_finish_decompress(&cinfo);
    return 0;
}

}  // namespace

int jpeg_decode(photo_square& sq, void* file, int side, std::string& why)
{
    jpeg_decompress_struct cinfo;
    jpeg_fail fail;
    cinfo.err = jpeg_std_error(&fail.mgr);
    fail.mgr.error_exit = on_error;
    fail.mgr.emit_message = on_message;
    fail.why[0] = '\0';
    jpeg_create_decompress(&cinfo);
    jpeg_progress_mgr progress;
    progress.progress_monitor = on_progress;
    cinfo.progress = &progress;
    jpeg_stdio_src(&cinfo, static_cast<FILE*>(file));
    jpeg_buffers b;
    int const r = decode(cinfo, fail, sq, side, b);
    jpeg_destroy_decompress(&cinfo);
    if (r != 0) {
        why = fail.why;
    }
    return r;
}
