// The Debian package as dpkg, man, lintian and a desktop see it, and the
// `cmake --install` tree beside it.
#include "package_files.h"
#include "process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

std::string const tex_names[] = {"5",     "4",      "3",      "2",      "1",
                                 "0",     "-1",     "-2",     "-3",     "photo",
                                 "string", "string2"};
int const icon_sizes[] = {48, 64, 128, 256};

struct packaged {
    std::string path;  // below /, without the leading "./"
    char const* mode;
};

// Everything the package installs.  Another program or file of the package
// goes here too.
std::vector<packaged> expected_files()
{
    std::vector<packaged> files = {
        {"usr/games/voska", "-rwxr-xr-x"},
        {"usr/libexec/voska/voska", "-rwxr-xr-x"},
        {"usr/bin/texgen", "-rwxr-xr-x"},
        {"usr/bin/voska-render", "-rwxr-xr-x"},
        {"usr/share/applications/voska.desktop", "-rw-r--r--"},
        {"usr/share/doc/voska/README.md", "-rw-r--r--"},
        {"usr/share/doc/voska/LICENSE", "-rw-r--r--"},
        {"usr/share/doc/voska/copyright", "-rw-r--r--"},
        {"usr/share/doc/voska/changelog.gz", "-rw-r--r--"},
        {"usr/share/man/man6/voska.6.gz", "-rw-r--r--"},
        {"usr/share/man/man1/texgen.1.gz", "-rw-r--r--"},
        {"usr/share/man/man1/voska-render.1.gz", "-rw-r--r--"},
        {"usr/bin/voska-web", "-rwxr-xr-x"},
        {"usr/share/man/man1/voska-web.1.gz", "-rw-r--r--"},
        {"usr/share/voska/web/index.html", "-rw-r--r--"},
        {"usr/share/voska/web/voska.js", "-rw-r--r--"},
        {"usr/share/voska/web/voska.wasm", "-rw-r--r--"},
    };
    for (std::string const& n : tex_names) {
        files.push_back({"usr/share/voska/tex/" + n + ".bmp", "-rw-r--r--"});
    }
    for (int s : icon_sizes) {
        std::string const d = std::to_string(s) + "x" + std::to_string(s);
        files.push_back({"usr/share/icons/hicolor/" + d + "/apps/voska.png", "-rw-r--r--"});
    }
    return files;
}

// The binary packages the programs need, as dpkg-shlibdeps names them on
// Debian 12 and 13 (the t64 names of 13), and texgen's default font.
std::vector<std::string> const expected_depends = {
    // the show: GL and GLUT
    "libgl1", "libglut3\\.12",
    // the recorder: headless GL through libglvnd, and FFmpeg (below)
    "libegl1", "libopengl0",
    // texgen: fonts, shaping, text order, photos
    "fonts-dejavu-core", "libfreetype6", "libfontconfig1", "libharfbuzz0b", "libfribidi0",
    "libpng16-16(t64)?", "libjpeg62-turbo", "libexif12",
    // voska-web: gzip
    "zlib1g",
    // every program: the C and C++ runtimes
    "libc6", "libgcc-s1", "libstdc\\+\\+6",
};

// FFmpeg's libraries, named for their sonames, all of one release: 5.1 on
// Debian 12, 7.1 on Debian 13.
std::vector<std::vector<std::string>> const ffmpeg_depends = {
    {"libavcodec59", "libavformat59", "libavutil57", "libswscale6"},
    {"libavcodec61", "libavformat61", "libavutil59", "libswscale8"},
};

// Lintian warnings that stay, each for its reason:
// - package-section-games-but-has-usr-bin: the show is a game-like toy and
//   lives in /usr/games (section 6); texgen and voska-render are tools for
//   making shows, with section 1 pages, so they belong in /usr/bin.
std::set<std::string> const allowed_warnings = {"package-section-games-but-has-usr-bin"};

std::string field(std::string const& name)
{
    captured const c = capture({"dpkg-deb", "-f", package_deb(), name});
    EXPECT_EQ(c.status, 0) << c.err;
    std::string v = c.out;
    while (!v.empty() && v.back() == '\n') {
        v.pop_back();
    }
    return v;
}

std::string architecture()
{
    captured const c = capture({"dpkg", "--print-architecture"});
    return lines_of(c.out).empty() ? "" : lines_of(c.out)[0];
}

std::string gunzip(std::string const& path)
{
    captured const c = capture({"gzip", "-dc", path});
    EXPECT_EQ(c.status, 0) << path << ": " << c.err;
    return c.out;
}

class Package : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(package_deb(), "") << "no package in " << package_dir();
    }
};

TEST_F(Package, IsNamedForItsVersionAndArchitecture)
{
    std::string const deb = package_deb();
    std::string const name = deb.substr(deb.rfind('/') + 1);
    EXPECT_EQ(name, "voska_" VOSKA_VERSION "_" + architecture() + ".deb");
    EXPECT_EQ(field("Package"), "voska");
    EXPECT_EQ(field("Version"), VOSKA_VERSION);
    EXPECT_EQ(field("Architecture"), architecture());
    EXPECT_EQ(field("Section"), "games");
    EXPECT_EQ(field("Priority"), "optional");
    EXPECT_TRUE(std::regex_match(field("Maintainer"), std::regex("[^<>]+ <[^<>@ ]+@[^<>@ ]+>")))
        << field("Maintainer");
    std::vector<std::string> const description = lines_of(field("Description"));
    ASSERT_GE(description.size(), 3u);
    EXPECT_EQ(description[0], "sixteen-second countdown and ending show, full screen");
    for (size_t i = 1; i < description.size(); ++i) {
        EXPECT_EQ(description[i].substr(0, 1), " ") << description[i];
    }
}

TEST_F(Package, HoldsExactlyTheInstalledFilesOwnedByRoot)
{
    captured const c = capture({"dpkg-deb", "-c", package_deb()});
    ASSERT_EQ(c.status, 0) << c.err;
    std::vector<std::string> seen;
    std::set<std::string> seen_set;
    for (std::string const& line : lines_of(c.out)) {
        // drwxr-xr-x root/root 0 2026-12-21 14:16 ./usr/bin/
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, std::regex("(\\S+) (\\S+) +\\d+ \\S+ \\S+ \\./(.*)")))
            << line;
        EXPECT_EQ(m[2].str(), "root/root") << line;
        std::string const path = m[3].str();
        if (m[1].str()[0] == 'd') {
            EXPECT_EQ(m[1].str(), "drwxr-xr-x") << line;
            continue;
        }
        seen_set.insert(path);
        bool known = false;
        for (packaged const& f : expected_files()) {
            if (f.path == path) {
                known = true;
                EXPECT_EQ(m[1].str(), f.mode) << path;
            }
        }
        EXPECT_TRUE(known) << "unexpected file " << path;
    }
    for (packaged const& f : expected_files()) {
        EXPECT_EQ(seen_set.count(f.path), 1u) << "missing " << f.path;
    }
}

TEST_F(Package, DependsOnTheLibrariesOfItsPrograms)
{
    std::string const depends = field("Depends");
    std::vector<std::string> names;
    std::regex const item("\\s*([a-z0-9][a-z0-9.+-]*)(\\s*\\([^)]*\\))?\\s*");
    size_t at = 0;
    while (at <= depends.size()) {
        size_t const comma = std::min(depends.find(',', at), depends.size());
        std::smatch m;
        std::string const one = depends.substr(at, comma - at);
        ASSERT_TRUE(std::regex_match(one, m, item)) << "'" << one << "' in " << depends;
        names.push_back(m[1].str());
        at = comma + 1;
    }
    for (std::string const& want : expected_depends) {
        int matches = 0;
        for (std::string const& n : names) {
            matches += std::regex_match(n, std::regex(want));
        }
        EXPECT_EQ(matches, 1) << want << " in " << depends;
    }
    std::vector<std::string> ffmpeg;
    for (std::string const& n : names) {
        if (n.rfind("libav", 0) == 0 || n.rfind("libsw", 0) == 0) {
            ffmpeg.push_back(n);
        }
    }
    std::sort(ffmpeg.begin(), ffmpeg.end());
    EXPECT_EQ(std::count(ffmpeg_depends.begin(), ffmpeg_depends.end(), ffmpeg), 1) << depends;
    EXPECT_EQ(names.size(), expected_depends.size() + ffmpeg.size()) << depends;
    // Fonts for scripts that the system's own fonts lack: texgen finds
    // them through fontconfig when they are there.
    EXPECT_EQ(field("Suggests"), "fonts-noto-core | fonts-freefont-ttf");
    EXPECT_EQ(field("Recommends"), "");
}

TEST_F(Package, ProgramsAreStrippedOfDebugInformation)
{
    for (char const* program :
         {"usr/libexec/voska/voska", "usr/bin/texgen", "usr/bin/voska-render", "usr/bin/voska-web"}) {
        std::string const path = package_root() + "/" + program;
        captured const f = capture({"file", "-b", path});
        EXPECT_NE(f.out.find("ELF"), std::string::npos) << program << ": " << f.out;
        EXPECT_NE(f.out.find(", stripped"), std::string::npos) << program << ": " << f.out;
        captured const s = capture({"readelf", "-S", "-W", path});
        EXPECT_EQ(s.status, 0) << s.err;
        EXPECT_EQ(s.out.find(".debug_"), std::string::npos) << program;
        EXPECT_EQ(s.out.find(".symtab"), std::string::npos) << program;
    }
    // The command itself is the launcher script.
    std::string const launcher = read_file(package_root() + "/usr/games/voska");
    EXPECT_EQ(launcher.substr(0, 10), "#!/bin/sh\n");
}

struct page {
    char const* file;  // below usr/share/man
    char const* whatis;
    char const* must_say;  // a line the rendered page holds
};

TEST_F(Package, ManualPagesRenderWithoutWarnings)
{
    page const pages[] = {
        {"man6/voska.6.gz", "voska - a sixteen-second countdown and ending show, full screen",
         "/usr/share/voska/tex/"},
        {"man1/texgen.1.gz", "texgen - make the pictures of a voska show", "-o, --out dir"},
        {"man1/voska-render.1.gz",
         "voska-render - record a voska show as a video or as PNG files",
         "/usr/share/voska/tex/"},
        {"man1/voska-web.1.gz", "voska-web - publish a voska show as a web page",
         "/usr/share/voska/web"},
    };
    for (page const& p : pages) {
        std::string const path = package_root() + "/usr/share/man/" + p.file;
        // As lintian checks them: groff's warnings on.
        captured const r = capture({"man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", path},
                                   60, {"LC_ALL=C.UTF-8", "MANWIDTH=80"});
        EXPECT_EQ(r.status, 0) << p.file << ": " << r.err;
        EXPECT_EQ(r.err, "") << p.file;
        EXPECT_FALSE(r.out.empty()) << p.file;
        // As a reader sees it: ASCII, so the hyphens are plain.
        captured const text = capture({"man", "-l", "-P", "cat", path}, 60,
                                      {"LC_ALL=C", "MANWIDTH=100"});
        EXPECT_EQ(text.status, 0) << text.err;
        EXPECT_NE(text.out.find(p.must_say), std::string::npos) << p.file << ":\n" << text.out;
        EXPECT_NE(text.out.find("voska " VOSKA_VERSION), std::string::npos) << p.file;
        captured const w = capture({"lexgrog", path});
        EXPECT_EQ(w.status, 0) << w.err;
        EXPECT_EQ(w.out, path + ": \"" + p.whatis + "\"\n");
    }
}

// Width and height from a PNG's IHDR, and its colour type.
bool png_size(std::string const& bytes, unsigned* w, unsigned* h, int* colour)
{
    if (bytes.size() < 26 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
        bytes.compare(12, 4, "IHDR") != 0) {
        return false;
    }
    auto be = [&](size_t at) {
        return (unsigned(static_cast<unsigned char>(bytes[at])) << 24) |
               (unsigned(static_cast<unsigned char>(bytes[at + 1])) << 16) |
               (unsigned(static_cast<unsigned char>(bytes[at + 2])) << 8) |
               unsigned(static_cast<unsigned char>(bytes[at + 3]));
    };
    *w = be(16);
    *h = be(20);
    *colour = static_cast<unsigned char>(bytes[25]);
    return true;
}

TEST_F(Package, DesktopEntryIsValidAndRunsTheCommandWithItsIcon)
{
    std::string const entry = package_root() + "/usr/share/applications/voska.desktop";
    captured const v = capture({"desktop-file-validate", entry});
    EXPECT_EQ(v.status, 0) << v.out << v.err;
    EXPECT_EQ(v.out + v.err, "");
    std::vector<std::string> const lines = lines_of(read_file(entry));
    std::set<std::string> const have(lines.begin(), lines.end());
    for (char const* want : {"[Desktop Entry]", "Type=Application", "Exec=/usr/games/voska",
                             "Icon=voska", "Terminal=false", "Categories=Game;Amusement;"}) {
        EXPECT_EQ(have.count(want), 1u) << want;
    }
    for (int s : icon_sizes) {
        std::string const d = std::to_string(s) + "x" + std::to_string(s);
        unsigned w = 0, h = 0;
        int colour = -1;
        ASSERT_TRUE(png_size(read_file(package_root() + "/usr/share/icons/hicolor/" + d +
                                       "/apps/voska.png"),
                             &w, &h, &colour))
            << d;
        EXPECT_EQ(w, unsigned(s));
        EXPECT_EQ(h, unsigned(s));
        EXPECT_EQ(colour, 6) << d << ": not RGBA";
    }
}

TEST_F(Package, DocumentsItsCopyrightAndChangelogAsDebianWants)
{
    std::string const doc = package_root() + "/usr/share/doc/voska/";
    std::vector<std::string> const copyright = lines_of(read_file(doc + "copyright"));
    ASSERT_FALSE(copyright.empty());
    EXPECT_EQ(copyright[0],
              "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/");
    std::set<std::string> const have(copyright.begin(), copyright.end());
    EXPECT_EQ(have.count("Files: *"), 1u);
    EXPECT_EQ(std::count(copyright.begin(), copyright.end(), "License: Expat"), 2);
    std::vector<std::string> const changelog = lines_of(gunzip(doc + "changelog.gz"));
    ASSERT_FALSE(changelog.empty());
    EXPECT_EQ(changelog[0], "voska (" VOSKA_VERSION ") unstable; urgency=medium");
    EXPECT_NE(read_file(doc + "LICENSE").find("MIT License"), std::string::npos);
}

TEST_F(Package, LintianFindsNoErrorAndOnlyTheKnownWarnings)
{
    captured const l = capture({"lintian", "--no-cfg", "-E", "--pedantic", package_deb()}, 280);
    // 0: clean or only warnings below the fail level; 1: a tag at the fail
    // level (errors, by default) or a failure of lintian itself.
    EXPECT_EQ(l.status, 0) << l.out << l.err;
    for (std::string const& line : lines_of(l.out)) {
        std::smatch m;
        if (!std::regex_match(line, m, std::regex("([A-Z]): voska[^:]*: (\\S+).*"))) {
            continue;
        }
        EXPECT_NE(m[1].str(), "E") << line;
        if (m[1].str() == "W") {
            EXPECT_EQ(allowed_warnings.count(m[2].str()), 1u) << line;
        }
    }
}

// `cmake --install` with DESTDIR and a prefix whose name needs quoting:
// the same files as the package, and pages that name the paths of this
// install.
TEST(InstallTree, HoldsThePackagesFilesBelowItsPrefix)
{
    std::vector<std::string> const got = files_below(odd_tree());
    std::vector<std::string> want;
    for (packaged const& f : expected_files()) {
        want.push_back(f.path.substr(4));  // without "usr/"
    }
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);

    captured const man = capture({"man", "-l", "-P", "cat", odd_tree() + "/share/man/man6/voska.6.gz"},
                                 60, {"LC_ALL=C", "MANWIDTH=200"});
    EXPECT_EQ(man.status, 0) << man.err;
    EXPECT_NE(man.out.find(std::string(odd_prefix) + "/share/voska/tex/"), std::string::npos)
        << man.out;
    captured const v = capture({"desktop-file-validate", odd_tree() + "/share/applications/voska.desktop"});
    EXPECT_EQ(v.status, 0) << v.out << v.err;
    EXPECT_NE(read_file(odd_tree() + "/share/applications/voska.desktop")
                  .find("Exec=\"/opt/it's a \\\\\"voska\\\\\" \\\\$x; -n/games/voska\"\n"),
              std::string::npos);
}

}  // namespace
