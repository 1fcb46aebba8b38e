/*
 * Pictures are encoded in memory by libpng and libjpeg and handed back as byte strings. The JPEG
 * path lets the library finish a proper file first and then edits its bytes: the last scan is
 * repeated, and after that the size in the frame header is overwritten. The PNG chunk functions
 * work without libpng, from raw fields and zlib's CRC.
 */
#include "photo_files.h"

#include <libexif/exif-data.h>
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
// jpeglib.h needs size_t and FILE first.
#include <jpeglib.h>

namespace {

// The io pointer is the string given to png_set_write_fn, which must outlive every write call.
void png_append(png_structp png, png_bytep data, png_size_t n)
{
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), n);
}

// With a null flush function libpng would fall back on its own, which takes the io pointer for a
// FILE.
void png_no_flush(png_structp) {}

}  // namespace

std::string png_bytes(test_picture const& p, png_options const& o)
{
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, png_append, png_no_flush);
    // Indexed by the number of channels, 1 to 4; entry 0 only fills the place.
    int const types[5] = {0, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                          PNG_COLOR_TYPE_RGBA};
    int type = types[p.channels];
    std::vector<unsigned char> data = p.pixels;
    int depth = o.bit_depth;
    int bytes = p.channels;
    if (o.palette) {
        // Every colour of the picture becomes an entry.
        std::map<unsigned int, int> index;
        std::vector<png_color> colours;
        data.clear();
        for (size_t i = 0; i < p.pixels.size(); i += 3) {
            // Packed as 0xRRGGBB, so equal colours share a key: 255, 128, 0 gives 0xff8000.
            unsigned int const key = p.pixels[i] << 16 | p.pixels[i + 1] << 8 | p.pixels[i + 2];
            auto it = index.find(key);
            if (it == index.end()) {
                // The size is taken before the colour is added, so the first colour gets index 0,
                // the next new one 1.
                it = index.emplace(key, static_cast<int>(colours.size())).first;
                colours.push_back({p.pixels[i], p.pixels[i + 1], p.pixels[i + 2]});
            }
            data.push_back(static_cast<unsigned char>(it->second));
        }
        type = PNG_COLOR_TYPE_PALETTE;
        depth = 8;
        bytes = 1;
        png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
    } else if (depth == 16) {
        std::vector<unsigned char> wide;
        // Repeating a byte multiplies it by 257, which maps 0 to 0 and 255 to 65535 exactly; the
        // byte order cannot matter, as both halves are equal.
        for (unsigned char v : p.pixels) {
            wide.push_back(v);
            wide.push_back(v);
        }
        data = wide;
        bytes *= 2;
    }
    png_set_IHDR(png, info, p.width, p.height, depth, type,
                 o.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_bytep> rows(p.height);
    for (int y = 0; y < p.height; ++y) {
        // Rows are packed without padding: in a 16-bit RGB picture 10 wide, at 6 bytes a pixel,
        // row 2 starts at byte 120. All the pointers must stay valid together, because an
        // interlaced picture is written in several passes over the rows.
        rows[y] = data.data() + static_cast<size_t>(y) * p.width * bytes;
    }
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<unsigned char> exif_block(int orientation)
{
    ExifData* ed = exif_data_new();
    // This order goes into the TIFF header and must match the one used for the value below, or
    // orientation 6 would read back as 0x0600.
    exif_data_set_byte_order(ed, EXIF_BYTE_ORDER_MOTOROLA);
    ExifEntry* e = exif_entry_new();
    // The entry must belong to a directory before it is initialized: libexif does nothing for an
    // entry without a parent, and e->data would stay null.
    exif_content_add_entry(ed->ifd[EXIF_IFD_0], e);
    exif_entry_initialize(e, EXIF_TAG_ORIENTATION);
    exif_set_short(e->data, EXIF_BYTE_ORDER_MOTOROLA, static_cast<ExifShort>(orientation));
    // The directory holds its own reference, so this drops only ours; the entry goes when ed does.
    exif_entry_unref(e);
    unsigned char* buf = nullptr;
    unsigned int len = 0;
    exif_data_save_data(ed, &buf, &len);
    std::vector<unsigned char> out(buf, buf + len);
    free(buf);
    exif_data_unref(ed);
    return out;
}

std::string jpeg_bytes(test_picture const& p, jpeg_options const& o)
{
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    // Starting from a null buffer, libjpeg allocates one and replaces it as it grows; mem and size
    // are final only after jpeg_finish_compress, and the buffer is ours to free.
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = static_cast<JDIMENSION>(p.width);
    c.image_height = static_cast<JDIMENSION>(p.height);
    c.input_components = p.channels;
    c.in_color_space = p.channels == 1 ? JCS_GRAYSCALE : p.channels == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&c);
    if (o.cmyk) {
        // Adobe's files are YCCK; a bare four-channel file is plain CMYK.
        jpeg_set_colorspace(&c, o.adobe ? JCS_YCCK : JCS_CMYK);
    }
    // Both flags are set after the colour space, since jpeg_set_colorspace resets them.
    c.write_Adobe_marker = o.adobe ? TRUE : FALSE;
    c.write_JFIF_header = o.orientation == 0 && !o.adobe ? TRUE : FALSE;
    jpeg_set_quality(&c, o.quality, TRUE);
    if (o.progressive) {
        jpeg_simple_progression(&c);
    }
    // The DC of all components, then each component's AC, none refined.
    jpeg_scan_info const full_scans[4] = {
        {c.num_components, {0, 1, 2, 3}, 0, 0, 0, 0},
        {1, {0, 0, 0, 0}, 1, 63, 0, 0},
        {1, {1, 0, 0, 0}, 1, 63, 0, 0},
        {1, {2, 0, 0, 0}, 1, 63, 0, 0},
    };
    if (o.repeated_scans > 0) {
        // The script replaces one from jpeg_simple_progression, and its split into DC and AC makes
        // the file progressive even when that option is off. libjpeg keeps the pointer, so the
        // table must last until compression ends.
        c.scan_info = full_scans;
        // Three components take 4 scans; grey takes 2 and leaves the later rows unread.
        c.num_scans = 1 + c.num_components;
    }
    jpeg_start_compress(&c, TRUE);
    if (o.orientation != 0) {
        std::vector<unsigned char> const exif = exif_block(o.orientation);
        // A marker can be written only between jpeg_start_compress and the first scanline.
        jpeg_write_marker(&c, JPEG_APP0 + 1, exif.data(), static_cast<unsigned int>(exif.size()));
    }
    std::vector<unsigned char> row(static_cast<size_t>(p.width) * p.channels);
    for (int y = 0; y < p.height; ++y) {
        std::memcpy(row.data(), p.pixels.data() + static_cast<size_t>(y) * row.size(), row.size());
        if (o.cmyk && o.adobe) {
            for (unsigned char& v : row) {
                v = static_cast<unsigned char>(255 - v);  // Adobe's inverted CMYK
            }
        }
        JSAMPROW r[1] = {row.data()};
        jpeg_write_scanlines(&c, r, 1);
    }
    jpeg_finish_compress(&c);
    std::string out(reinterpret_cast<char*>(mem), size);
    jpeg_destroy_compress(&c);
    free(mem);
    if (o.repeated_scans > 0) {
        // Entropy-coded data never holds 0xff 0xda: the last one starts the
        // last scan, which runs to the end-of-image marker.
        size_t const sos = out.rfind("\xff\xda");
        // Two bytes are left off for the end-of-image marker: with 1000 bytes and the scan at 700,
        // this takes 298.
        std::string const scan = out.substr(sos, out.size() - 2 - sos);
        std::string more;
        for (int i = 0; i < o.repeated_scans; ++i) {
            more += scan;
        }
        // The copies go in before the end marker, where a decoder still reads them; 3 copies turn
        // those 1000 bytes into 1894.
        out.insert(out.size() - 2, more);
    }
    // A claimed width takes effect only along with a claimed height.
    if (o.claimed_height > 0) {
        // The frame header's height, after its 0xffc0/0xffc2 marker,
        // length (2) and precision (1).
        for (size_t i = 2; i + 9 < out.size(); ++i) {
            unsigned char const m = static_cast<unsigned char>(out[i + 1]);
            if (static_cast<unsigned char>(out[i]) == 0xff && (m == 0xc0 || m == 0xc2)) {
                // High byte first: 40000 is 0x9c40 and is stored as 0x9c, 0x40.
                out[i + 5] = static_cast<char>(o.claimed_height >> 8);
                out[i + 6] = static_cast<char>(o.claimed_height & 0xff);
                if (o.claimed_width > 0) {
                    out[i + 7] = static_cast<char>(o.claimed_width >> 8);
                    out[i + 8] = static_cast<char>(o.claimed_width & 0xff);
                }
                break;
            }
        }
    }
    return out;
}

namespace {

// Big-endian, as PNG wants its integers: 300 becomes 00 00 01 2c.
void put32(std::string& s, unsigned long v)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        s += static_cast<char>(v >> shift & 0xff);
    }
}

}  // namespace

// The type must have at least four characters. The CRC covers type and data but not the length,
// and a chunk with no data comes to 12 bytes.
std::string png_chunk(char const* type, std::string const& data)
{
    std::string body = std::string(type, 4) + data;
    std::string out;
    put32(out, data.size());
    out += body;
    put32(out, crc32(0, reinterpret_cast<Bytef const*>(body.data()),
                      static_cast<uInt>(body.size())));
    return out;
}

std::string png_header(unsigned int width, unsigned int height)
{
    std::string s;
    put32(s, width);
    put32(s, height);
    // The length is given because the text holds zero bytes; without it the string would end after
    // two characters.
    s += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB, no interlace
    return s;
}
