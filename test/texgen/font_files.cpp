/*
 * Makes font files for tests out of an existing font or from text: WOFF and WOFF2 packings, a font
 * with chosen glyphs spoiled, a small Type 1 font, and a fontconfig set-up that lists only given
 * fonts. The sfnt work goes through tables_of, which reads the table directory, and the big-endian
 * helpers that read, append or overwrite numbers. WOFF is put together here with zlib, while WOFF2
 * and Type 1 come from outside tools, whose failure is a test failure and gives an empty path.
 */
#include "font_files.h"

#include "texgen_run.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>
#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace {

// Reads a big-endian number; at + 3 must lie inside s. Each byte goes through unsigned char
// because a signed char of 0xff would become -1 and fill the higher bits. The bytes 00 01 00 00
// give 65536.
uint32_t be32(std::string const& s, size_t at)
{
    return static_cast<uint32_t>(static_cast<unsigned char>(s[at])) << 24 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 1])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 2])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 3]));
}

unsigned int be16(std::string const& s, size_t at)
{
    return static_cast<unsigned int>(static_cast<unsigned char>(s[at])) << 8 |
           static_cast<unsigned char>(s[at + 1]);
}

void put32(std::string& s, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        s += static_cast<char>(v >> shift & 0xff);
    }
}

void put16(std::string& s, unsigned int v)
{
    s += static_cast<char>(v >> 8 & 0xff);
    s += static_cast<char>(v & 0xff);
}

// Overwrites four bytes with four, so the string keeps its length and the table offsets stay
// right.
void set32(std::string& s, size_t at, uint32_t v)
{
    std::string b;
    put32(b, v);
    s.replace(at, 4, b);
}

void set16(std::string& s, size_t at, unsigned int v)
{
    std::string b;
    put16(b, v);
    s.replace(at, 2, b);
}

struct table {
    std::string tag;
    uint32_t checksum, offset, length;
};

std::vector<table> tables_of(std::string const& sfnt)
{
    std::vector<table> out;
    unsigned int const n = be16(sfnt, 4);
    for (unsigned int i = 0; i < n; ++i) {
        // The directory follows a 12-byte header in records of 16 bytes: tag, checksum, offset,
        // length. The third record (i = 2) starts at 44.
        size_t const at = 12 + 16 * i;
        out.push_back({sfnt.substr(at, 4), be32(sfnt, at + 4), be32(sfnt, at + 8),
                       be32(sfnt, at + 12)});
    }
    return out;
}

// The pointer leads into `tables`, so it holds only while that vector lives unchanged.
table const* find_table(std::vector<table> const& tables, char const* tag)
{
    for (table const& t : tables) {
        if (t.tag == tag) {
            return &t;
        }
    }
    ADD_FAILURE() << "the font has no " << tag << " table";
    return nullptr;
}

// Runs a program with its output thrown away; its exit status.
int run_quietly(std::vector<std::string> words)
{
    std::vector<char*> argv;
    for (std::string& w : words) {
        argv.push_back(&w[0]);
    }
    argv.push_back(nullptr);
    pid_t const pid = fork();
    if (pid == 0) {
        int const null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

std::string base_name(std::string const& path)
{
    // Without a slash rfind gives npos, and npos + 1 is 0, so the whole path is the name.
    return path.substr(path.rfind('/') + 1);
}

}  // namespace

std::string woff_bytes(std::string const& sfnt)
{
    std::vector<table> tables = tables_of(sfnt);
    // WOFF wants its directory in ascending order of tags; the data is laid down in the same
    // order.
    std::sort(tables.begin(), tables.end(),
              [](table const& a, table const& b) { return a.tag < b.tag; });
    // The size of the font once unpacked: header, directory and each table padded to four bytes.
    // Two tables of 10 and 8 bytes give 12 + 32 + 12 + 8 = 64.
    uint32_t total_sfnt = 12 + 16 * static_cast<uint32_t>(tables.size());
    std::string dir, data;
    // Offsets count from the start of the file, so the room for the 44-byte header and 20 bytes
    // per entry is reckoned first: 84 for two tables.
    uint32_t const data_start = 44 + 20 * static_cast<uint32_t>(tables.size());
    for (table const& t : tables) {
        std::string const raw = sfnt.substr(t.offset, t.length);
        uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
        std::string packed(packed_size, '\0');
        compress2(reinterpret_cast<Bytef*>(&packed[0]), &packed_size,
                  reinterpret_cast<Bytef const*>(raw.data()), static_cast<uLong>(raw.size()), 9);
        packed.resize(packed_size);
        // A reader takes equal stored and original lengths to mean uncompressed data, so the
        // packed form is used only when it is really shorter.
        std::string const& stored = packed.size() < raw.size() ? packed : raw;
        dir += t.tag;
        put32(dir, data_start + static_cast<uint32_t>(data.size()));
        put32(dir, static_cast<uint32_t>(stored.size()));
        put32(dir, t.length);
        put32(dir, t.checksum);
        data += stored;
        // Pads to the next multiple of four, 10 to 12. The entry above already holds the stored
        // size without this padding.
        data.resize((data.size() + 3) & ~size_t(3), '\0');
        total_sfnt += (t.length + 3) & ~uint32_t(3);
    }
    // After the signature comes the sfnt's own version tag, which tells a reader what kind of
    // outlines are packed.
    std::string out = "wOFF" + sfnt.substr(0, 4);
    put32(out, data_start + static_cast<uint32_t>(data.size()));
    put16(out, static_cast<unsigned int>(tables.size()));
    put16(out, 0);
    put32(out, total_sfnt);
    put16(out, 1);  // font version 1.0
    put16(out, 0);
    for (int i = 0; i < 5; ++i) {
        put32(out, 0);  // no metadata, no private data
    }
    return out + dir + data;
}

// The tool writes its result beside its input, so it is given a copy in dir: x/a.ttf becomes
// dir/a.ttf and then dir/a.woff2.
std::string woff2_file(std::string const& path, std::string const& dir)
{
    std::string const copy = dir + "/" + base_name(path);
    write_file(copy, read_file(path));
    EXPECT_EQ(run_quietly({"woff2_compress", copy}), 0)
        << "woff2_compress (Debian's woff2, installed by scripts/setup) failed";
    std::string const packed = copy.substr(0, copy.rfind('.')) + ".woff2";
    return access(packed.c_str(), R_OK) == 0 ? packed : "";
}

// Offsets are read from sfnt and changes go to out, so spoiling one glyph does not shift what is
// read for the next, even when they are neighbours. Without the three tables the font comes back
// unchanged.
std::string damaged_font(std::string const& sfnt, std::vector<unsigned long> const& chars,
                         glyph_damage how)
{
    std::string out = sfnt;
    std::vector<table> const tables = tables_of(sfnt);
    table const* head = find_table(tables, "head");
    table const* loca = find_table(tables, "loca");
    table const* glyf = find_table(tables, "glyf");
    if (head == nullptr || loca == nullptr || glyf == nullptr) {
        return out;
    }
    // The field at byte 50 of head gives the form of loca: nonzero for 4-byte offsets, zero for
    // 2-byte ones that hold half the offset, so a stored 50 means byte 100.
    bool const long_loca = be16(sfnt, head->offset + 50) != 0;
    auto loca_at = [&](unsigned int g) -> uint32_t {
        return long_loca ? be32(sfnt, loca->offset + 4 * g) : be16(sfnt, loca->offset + 2 * g) * 2;
    };

    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    FT_Init_FreeType(&lib);
    // FreeType reads a memory face in place without copying it, so sfnt must stay alive until
    // FT_Done_Face.
    EXPECT_EQ(FT_New_Memory_Face(lib, reinterpret_cast<FT_Byte const*>(sfnt.data()),
                                 static_cast<FT_Long>(sfnt.size()), 0, &face),
              0);
    for (unsigned long c : chars) {
        FT_UInt const g = face != nullptr ? FT_Get_Char_Index(face, c) : 0;
        EXPECT_NE(g, 0u) << "the font lacks U+" << std::hex << c;
        if (g == 0) {
            continue;
        }
        // A glyph's data runs from its own offset to the next one's. loca has one entry more than
        // there are glyphs, so g + 1 is there for the last glyph too. The 10 bytes asked for below
        // are the glyph header.
        uint32_t const start = loca_at(g), end = loca_at(g + 1);
        EXPECT_GE(end - start, 10u) << "glyph " << g << " has no outline to spoil";
        if (how == damage_unloadable) {
            // The glyph's first two bytes are its contour count; 32767 contours are far more than
            // an ordinary outline's data can hold, so loading it fails.
            set16(out, glyf->offset + start, 0x7fff);
        } else if (long_loca) {
            // Start equal to end means a glyph with no outline, which still loads but draws
            // nothing. The same entry also ends glyph g - 1, whose range grows by these bytes.
            set32(out, loca->offset + 4 * g, end);
        } else {
            set16(out, loca->offset + 2 * g, end / 2);
        }
    }
    if (face != nullptr) {
        FT_Done_Face(face);
    }
    FT_Done_FreeType(lib);
    return out;
}

std::string type1_font(std::string const& dir)
{
    // The clear text of a Type 1 program, as t1disasm shows one.
    std::string const text = R"(%!PS-AdobeFont-1.0: VoskaTest 001.000
11 dict begin
/FontInfo 6 dict dup begin
/version (001.000) readonly def
/FullName (Voska Test) readonly def
/FamilyName (Voska Test) readonly def
/Weight (Regular) readonly def
/ItalicAngle 0 def
/isFixedPitch false def
end readonly def
/FontName /VoskaTest def
/Encoding StandardEncoding def
/PaintType 0 def
/FontType 1 def
/FontMatrix [0.001 0 0 0.001 0 0] readonly def
/FontBBox {0 0 1000 800} readonly def
currentdict end
currentfile eexec
dup /Private 8 dict dup begin
/RD{string currentfile exch readstring pop}executeonly def
/ND{noaccess def}executeonly def
/NP{noaccess put}executeonly def
/BlueValues [] def
/MinFeature {16 16} def
/password 5839 def
/lenIV 4 def
2 index /CharStrings 3 dict dup begin
/.notdef {
	0 500 hsbw
	endchar
	} ND
/space {
	0 250 hsbw
	endchar
	} ND
/I {
	0 500 hsbw
	100 0 rmoveto
	300 0 rlineto
	0 700 rlineto
	-300 0 rlineto
	closepath
	endchar
	} ND
end
end
readonly put
noaccess put
dup /FontName get exch definefont pop
mark currentfile closefile
)";
    std::string const source = dir + "/voska-test.t1a", font = dir + "/voska-test.pfb";
    write_file(source, text);
    EXPECT_EQ(run_quietly({"t1asm", "-b", source, font}), 0)
        << "t1asm (Debian's t1utils, installed by scripts/setup) failed";
    return access(font.c_str(), R_OK) == 0 ? font : "";
}

std::string private_fontconfig(std::string const& dir, std::vector<std::string> const& fonts)
{
    std::string const fonts_dir = dir + "/fonts";
    // The order matters, since the two folders lie inside dir. mkdir fails on a folder that
    // exists, so dir must be new.
    for (std::string const& d : {dir, fonts_dir, dir + "/cache"}) {
        EXPECT_EQ(mkdir(d.c_str(), 0700), 0) << d;
    }
    // A link's target is kept as written and a relative one would count from the fonts folder, so
    // the paths should be absolute. Two fonts with the same base name collide, and the second is a
    // test failure.
    for (std::string const& f : fonts) {
        EXPECT_EQ(symlink(f.c_str(), (fonts_dir + "/" + base_name(f)).c_str()), 0) << f;
    }
    std::string const conf = dir + "/fonts.conf";
    // No other folder or configuration is included, so the system's fonts stay out of sight and
    // the caches stay in dir.
    write_file(conf, "<?xml version=\"1.0\"?>\n"
                     "<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                     "<fontconfig>\n  <dir>" + fonts_dir + "</dir>\n  <cachedir>" + dir +
                         "/cache</cachedir>\n</fontconfig>\n");
    return "FONTCONFIG_FILE=" + conf;
}
