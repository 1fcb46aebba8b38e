// voska-glyphs: writes GLUT_BITMAP_HELVETICA_10 as the installed freeglut
// has it, as a table for the browser's runtime, so that the page draws the
// very glyphs the desktop draws.  Run at build time; reads the font out of
// the library, so it needs no X server.
//
//   voska-glyphs OUT.js
//
// freeglut keeps each bitmap font in an exported struct: its name, the
// number of characters, the height of every glyph, a table of glyphs and
// the origin.  A glyph is its advance in pixels (also its bitmap's width)
// followed by height rows of (width + 7) / 8 bytes, bottom row first, most
// significant bit leftmost: what glBitmap takes with an unpack alignment of 1.
// Everything read is checked before it is trusted; a library laid out
// otherwise stops the build with a message rather than writing nonsense.
#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct bitmap_font {
    char const* name;
    int quantity;
    int height;
    unsigned char const** characters;
    float xorig;
    float yorig;
};

}  // namespace

extern "C" bitmap_font fgFontHelvetica10;

namespace {

int fail(char const* what)
{
    fprintf(stderr, "voska-glyphs: the installed freeglut's Helvetica 10: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: voska-glyphs OUT.js\n");
        return 2;
    }
    bitmap_font const& f = fgFontHelvetica10;
    if (f.name == nullptr || strstr(f.name, "helvetica") == nullptr ||
        strstr(f.name, "-10-") == nullptr) {
        return fail("no font of that name where it was expected");
    }
    if (f.quantity != 256 || f.height <= 0 || f.height > 64 || f.characters == nullptr) {
        return fail("not 256 glyphs of a sane height");
    }
    if (f.xorig != static_cast<float>(static_cast<int>(f.xorig)) ||
        f.yorig != static_cast<float>(static_cast<int>(f.yorig)) || f.xorig < -64 ||
        f.xorig > 64 || f.yorig < -64 || f.yorig > 64) {
        return fail("an origin that is not a small whole number");
    }

    std::string out;
    char buf[64];
    out += "// GLUT_BITMAP_HELVETICA_10, read from the installed freeglut at build\n";
    out += "// time by voska-glyphs.  A glyph: its advance (its bitmap's width), then\n";
    out += "// height rows of (width + 7) >> 3 bytes, bottom row first, MSB leftmost.\n";
    snprintf(buf, sizeof buf, "var voska_font = {height: %d, xorig: %d, yorig: %d, glyphs: [\n",
             f.height, static_cast<int>(f.xorig), static_cast<int>(f.yorig));
    out += buf;
    for (int c = 0; c < 256; ++c) {
        unsigned char const* g = f.characters[c];
        if (g == nullptr) {
            return fail("a glyph is missing");
        }
        int const width = g[0];
        if (width > 32) {
            return fail("a glyph wider than 32 pixels");
        }
        int const bytes = (width + 7) / 8 * f.height;
        out += "[";
        out += std::to_string(width);
        for (int i = 0; i < bytes; ++i) {
            snprintf(buf, sizeof buf, ",%d", g[1 + i]);
            out += buf;
        }
        out += c == 255 ? "]\n" : "],\n";
    }
    out += "]};\n";

    FILE* fp = fopen(argv[1], "wb");
    if (fp == nullptr) {
        perror(argv[1]);
        return 1;
    }
    bool const ok = fwrite(out.data(), 1, out.size(), fp) == out.size();
    if (fclose(fp) != 0 || !ok) {
        perror(argv[1]);
        return 1;
    }
    return 0;
}
