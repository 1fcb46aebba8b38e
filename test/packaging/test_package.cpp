// The Debian package as dpkg, man, lintian and a desktop see it, and the
// `cmake --install` tree beside it.
#include "package_files.h"
#include "pictures.h"
#include "process.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

int const icon_sizes[] = {48, 64, 128, 256};

struct packaged {
    std::string path;  // below /, without the leading "./"
    char const* mode;
};

// What each binary package installs.  Another program or file of a
// package goes into its list here.
std::vector<packaged> voska_files()
{
    std::vector<packaged> files = {
        {"usr/games/voska", "-rwxr-xr-x"},
        {"usr/libexec/voska/voska", "-rwxr-xr-x"},
        {"usr/bin/texgen", "-rwxr-xr-x"},
        {"usr/bin/voska-render", "-rwxr-xr-x"},
        {"usr/share/applications/voska.desktop", "-rw-r--r--"},
        {"usr/share/doc/voska/README.md.gz", "-rw-r--r--"},
        {"usr/share/doc/voska/copyright", "-rw-r--r--"},
        {"usr/share/doc/voska/changelog.Debian.gz", "-rw-r--r--"},
        {"usr/share/lintian/overrides/voska", "-rw-r--r--"},
        {"usr/share/man/man6/voska.6.gz", "-rw-r--r--"},
        {"usr/share/man/man1/texgen.1.gz", "-rw-r--r--"},
        {"usr/share/man/man1/voska-render.1.gz", "-rw-r--r--"},
        {"usr/bin/voska-web", "-rwxr-xr-x"},
        {"usr/share/man/man1/voska-web.1.gz", "-rw-r--r--"},
    };
    for (int s : icon_sizes) {
        std::string const d = std::to_string(s) + "x" + std::to_string(s);
        files.push_back({"usr/share/icons/hicolor/" + d + "/apps/voska.png", "-rw-r--r--"});
    }
    return files;
}

std::vector<packaged> voska_data_files()
{
    std::vector<packaged> files = {
        {"usr/share/doc/voska-data/copyright", "-rw-r--r--"},
        {"usr/share/doc/voska-data/changelog.Debian.gz", "-rw-r--r--"},
        {"usr/share/lintian/overrides/voska-data", "-rw-r--r--"},
        {"usr/share/voska/web/index.html", "-rw-r--r--"},
        {"usr/share/voska/web/voska.css", "-rw-r--r--"},
        {"usr/share/voska/web/voska.js", "-rw-r--r--"},
        {"usr/share/voska/web/voska.wasm", "-rw-r--r--"},
        {"usr/share/voska/show-files", "-rw-r--r--"},
    };
    // The maker's own files (texgen for the browser is not built offline).
    for (char const* n : {"index.html", "maker.js", "maker.css", "player.js", "one_file.js",
                          "mediabunny.js", "mediabunny-LICENSE.txt"}) {
        files.push_back({std::string("usr/share/voska/web/maker/") + n, "-rw-r--r--"});
    }
    for (my_picture const& p : my_pictures) {
        files.push_back({std::string("usr/share/voska/tex/") + p.name, "-rw-r--r--"});
    }
    return files;
}

struct binary_package {
    char const* name;
    std::vector<packaged> (*files)();
    bool all;  // Architecture: all
};
binary_package const binary_packages[] = {
    {"voska", voska_files, false},
    {"voska-data", voska_data_files, true},
};

// The binary packages the programs need, as dpkg-shlibdeps names them on
// Debian 12 and 13 (the t64 names of 13), texgen's default font, and the
// pictures of this very version.
std::vector<std::string> const expected_depends = {
    "voska-data",
    // the show: GL and GLUT, and X for its window's class
    "libgl1", "libglut3\\.12", "libx11-6",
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
    {"libavcodec59", "libavformat59", "libavutil57", "libswresample4", "libswscale6"},
    {"libavcodec61", "libavformat61", "libavutil59", "libswresample5", "libswscale8"},
};

std::string field(std::string const& deb, std::string const& name)
{
    captured const c = capture({"dpkg-deb", "-f", deb, name});
    EXPECT_EQ(c.status, 0) << c.err;
    std::string v = c.out;
    while (!v.empty() && v.back() == '\n') {
        v.pop_back();
    }
    return v;
}

std::string field(std::string const& name)
{
    return field(package_deb("voska"), name);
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

// NAME=value of /etc/os-release, unquoted.
std::string os_release(std::string const& name)
{
    for (std::string line : lines_of(read_file("/etc/os-release"))) {
        if (line.rfind(name + "=", 0) == 0) {
            line = line.substr(name.size() + 1);
            if (line.size() >= 2 && (line[0] == '"' || line[0] == '\'')) {
                line = line.substr(1, line.size() - 2);
            }
            return line;
        }
    }
    return "";
}

// The version of this build: the changelog's, and on Debian N the
// release's own ~debNu1, so that 12's sorts before 13's and both before
// the plain version.
std::string expected_version()
{
    std::string const id = os_release("VERSION_ID");
    bool const numbered = os_release("ID") == "debian" && !id.empty() && id.size() <= 2 &&
                          std::all_of(id.begin(), id.end(), ::isdigit);
    return std::string(VOSKA_VERSION "-1") + (numbered ? "~deb" + id + "u1" : "");
}

// Names of a Depends-style field, without versions and profiles.
std::vector<std::string> names_of(std::string const& relations)
{
    std::vector<std::string> names;
    std::regex const item("\\s*([a-z0-9][a-z0-9.+-]*)(:any)?(\\s*\\([^)]*\\))?(\\s*<[^>]*>)?\\s*");
    size_t at = 0;
    while (at < relations.size()) {
        size_t const comma = std::min(relations.find(',', at), relations.size());
        std::smatch m;
        std::string const one = relations.substr(at, comma - at);
        if (one.find_first_not_of(" \n") != std::string::npos) {
            EXPECT_TRUE(std::regex_match(one, m, item)) << "'" << one << "' in " << relations;
            names.push_back(m[1].str());
        }
        at = comma + 1;
    }
    return names;
}

class Package : public testing::Test {
protected:
    void SetUp() override
    {
        for (binary_package const& p : binary_packages) {
            ASSERT_NE(package_deb(p.name), "") << "no " << p.name << " in " << first_build();
        }
    }
};

TEST_F(Package, BothAreNamedForTheirVersionAndArchitecture)
{
    for (binary_package const& p : binary_packages) {
        std::string const deb = package_deb(p.name);
        std::string const arch = p.all ? "all" : architecture();
        std::string const name = deb.substr(deb.rfind('/') + 1);
        EXPECT_EQ(name, std::string(p.name) + "_" + expected_version() + "_" + arch + ".deb");
        EXPECT_EQ(field(deb, "Package"), p.name);
        EXPECT_EQ(field(deb, "Source"), p.all ? "voska" : "");
        EXPECT_EQ(field(deb, "Version"), expected_version());
        EXPECT_EQ(field(deb, "Architecture"), arch);
        EXPECT_EQ(field(deb, "Section"), "games");
        EXPECT_EQ(field(deb, "Priority"), "optional");
        EXPECT_EQ(field(deb, "Maintainer"),
                  "voska maintainers <maintainers@users.noreply.c-seed-fe55b629.example>");
        std::vector<std::string> const description = lines_of(field(deb, "Description"));
        ASSERT_GE(description.size(), 3u);
        EXPECT_EQ(description[0].rfind("sixteen-second countdown and ending show, full screen", 0),
                  0u)
            << description[0];
        for (size_t i = 1; i < description.size(); ++i) {
            EXPECT_EQ(description[i].substr(0, 1), " ") << description[i];
        }
    }
    EXPECT_EQ(field(package_deb("voska-data"), "Multi-Arch"), "foreign");
}

TEST_F(Package, EachHoldsExactlyItsFilesOwnedByRoot)
{
    for (binary_package const& p : binary_packages) {
        captured const c = capture({"dpkg-deb", "-c", package_deb(p.name)});
        ASSERT_EQ(c.status, 0) << c.err;
        std::vector<packaged> const want = p.files();
        std::set<std::string> seen;
        for (std::string const& line : lines_of(c.out)) {
            // drwxr-xr-x root/root 0 2026-12-21 14:16 ./usr/bin/
            std::smatch m;
            ASSERT_TRUE(
                std::regex_match(line, m, std::regex("(\\S+) (\\S+) +\\d+ \\S+ \\S+ \\./(.*)")))
                << line;
            EXPECT_EQ(m[2].str(), "root/root") << line;
            std::string const path = m[3].str();
            if (m[1].str()[0] == 'd') {
                EXPECT_EQ(m[1].str(), "drwxr-xr-x") << line;
                continue;
            }
            seen.insert(path);
            auto const f = std::find_if(want.begin(), want.end(),
                                        [&](packaged const& w) { return w.path == path; });
            if (f == want.end()) {
                ADD_FAILURE() << p.name << ": unexpected file " << path;
            } else {
                EXPECT_EQ(m[1].str(), f->mode) << path;
            }
        }
        for (packaged const& f : want) {
            EXPECT_EQ(seen.count(f.path), 1u) << p.name << ": missing " << f.path;
        }
    }
}

TEST_F(Package, VoskaDependsOnItsPicturesAndTheLibrariesOfItsPrograms)
{
    std::string const depends = field("Depends");
    std::vector<std::string> const names = names_of(depends);
    for (std::string const& want : expected_depends) {
        int matches = 0;
        for (std::string const& n : names) {
            matches += std::regex_match(n, std::regex(want));
        }
        EXPECT_EQ(matches, 1) << want << " in " << depends;
    }
    // The pictures of this very build: a newer voska with older pictures
    // (or the other way round) is no pair.
    EXPECT_NE(depends.find("voska-data (= " + expected_version() + ")"), std::string::npos)
        << depends;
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

    // The pictures need nothing, and are of use to voska alone.
    std::string const data = package_deb("voska-data");
    EXPECT_EQ(field(data, "Depends"), "");
    EXPECT_EQ(field(data, "Enhances"), "voska");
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
    EXPECT_EQ(launcher.substr(0, 12), "#!/bin/bash\n");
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
    // StartupWMClass: the window's class, which docks match to the entry.
    for (char const* want : {"[Desktop Entry]", "Type=Application", "Exec=/usr/games/voska",
                             "Icon=voska", "Terminal=false", "StartupWMClass=voska",
                             "Categories=Game;Amusement;"}) {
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

TEST_F(Package, EachDocumentsItsCopyrightAndChangelogAsDebianWants)
{
    for (binary_package const& p : binary_packages) {
        std::string const doc = package_root() + "/usr/share/doc/" + p.name + "/";
        std::vector<std::string> const copyright = lines_of(read_file(doc + "copyright"));
        ASSERT_FALSE(copyright.empty()) << p.name;
        EXPECT_EQ(copyright[0],
                  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/");
        EXPECT_EQ(std::count(copyright.begin(), copyright.end(), "Files: *"), 1);
        EXPECT_EQ(std::count(copyright.begin(), copyright.end(), "Files: debian/*"), 1);
        EXPECT_EQ(std::count(copyright.begin(), copyright.end(), "License: Expat"), 3);
        std::vector<std::string> const changelog = lines_of(gunzip(doc + "changelog.Debian.gz"));
        ASSERT_FALSE(changelog.empty()) << p.name;
        std::string const release = os_release("VERSION_CODENAME");
        EXPECT_EQ(changelog[0], "voska (" + expected_version() + ") " +
                                    (expected_version() == VOSKA_VERSION "-1" ? "unstable"
                                                                              : release) +
                                    "; urgency=medium");
    }
    // The README as Debian ships documents: compressed.
    EXPECT_NE(gunzip(package_root() + "/usr/share/doc/voska/README.md.gz").find("# voska"),
              std::string::npos);
}

// Lintian at its most thorough on the upload, the pedantic and the
// informational tags too: the source package and both binaries.  Tags that
// stay are overridden in debian/, each with its reason, and show only as O:.
TEST_F(Package, LintianFindsNothingButItsOverrides)
{
    std::string const changes = file_in(first_build(), "voska_", ".changes");
    ASSERT_NE(changes, "");
    captured const l = capture({"lintian", "--no-cfg", "--pedantic", "--display-info", "--info",
                                "--show-overrides", changes},
                               280);
    EXPECT_EQ(l.status, 0) << l.out << l.err;
    std::set<std::string> overridden;
    for (std::string const& line : lines_of(l.out)) {
        if (line.rfind("N:", 0) == 0) {
            continue;  // the explanations --info adds
        }
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, std::regex("O: (voska[^:]*): (\\S+).*"))) << line;
        overridden.insert(m[1].str() + ": " + m[2].str());
    }
    EXPECT_EQ(overridden, (std::set<std::string>{
                              "voska source: debian-watch-file-is-missing",
                              "voska source: no-homepage-field",
                              "voska source: source-contains-prebuilt-javascript-object",
                              "voska: package-section-games-but-has-usr-bin",
                              "voska-data: package-contains-documentation-outside-usr-share-doc",
                          }));
}

// Whether the C library's start files carry the x86 control-flow property
// (IBT and shadow stack): where they lack it, the linker drops it from
// every program, so no program built here can show it.
bool start_files_have_cf_protection()
{
    captured const cc = capture({"gcc", "-print-file-name=Scrt1.o"});
    std::string const path = lines_of(cc.out).empty() ? "" : lines_of(cc.out)[0];
    captured const notes = capture({"readelf", "-n", path});
    EXPECT_EQ(notes.status, 0) << path << ": " << notes.err;
    return notes.out.find("x86 feature: IBT, SHSTK") != std::string::npos;
}

TEST_F(Package, EveryProgramPassesHardeningCheck)
{
    // hardening-check asks every program for the x86 control-flow property
    // and (Debian 13's) the AArch64 branch protection one, whatever the
    // architecture: each is waived where it cannot be, and the x86 one also
    // where the C library's start files lack it (Debian 12's and 13's: not
    // even /bin/ls passes it there).  Every other check holds.
    std::vector<std::string> check = {"hardening-check"};
    std::string const arch = architecture();
    bool const x86 = arch == "amd64" || arch == "i386";
    if (!x86 || !start_files_have_cf_protection()) {
        check.push_back("--nocfprotection");
    }
    captured const help = capture({"hardening-check", "--help"});
    std::string const options = help.out + help.err;
    if (arch != "arm64" && options.find("--nobranchprotection") != std::string::npos) {
        check.push_back("--nobranchprotection");
    }
    for (char const* program :
         {"usr/libexec/voska/voska", "usr/bin/texgen", "usr/bin/voska-render"}) {
        std::vector<std::string> argv = check;
        argv.push_back(package_root() + "/" + program);
        captured const h = capture(argv, 120);
        EXPECT_EQ(h.status, 0) << program << ":\n" << h.out << h.err;
        for (char const* want : {" Position Independent Executable: yes", " Stack protected: yes",
                                 " Fortify Source functions: yes", " Read-only relocations: yes",
                                 " Immediate binding: yes"}) {
            EXPECT_NE(h.out.find(want), std::string::npos) << program << ": " << want << "\n"
                                                           << h.out;
        }
    }
}

// Every file of the two builds, the second made in another place, in
// another time zone and later: the same bytes.
TEST_F(Package, TwoBuildsAreByteForByteTheSame)
{
    std::vector<std::string> const first = files_below(first_build());
    std::vector<std::string> compared;
    for (std::string const& name : first) {
        bool const made = name.find('/') == std::string::npos &&
                          (name.size() > 4 && (name.compare(name.size() - 4, 4, ".deb") == 0 ||
                                               name.compare(name.size() - 4, 4, ".dsc") == 0 ||
                                               name.find(".tar.") != std::string::npos));
        if (!made) {
            continue;
        }
        compared.push_back(name);
        std::string const a = read_file(first_build() + "/" + name);
        std::string const b = read_file(second_build() + "/" + name);
        EXPECT_FALSE(a.empty()) << name;
        EXPECT_TRUE(a == b) << name << " differs: " << a.size() << " and " << b.size() << " bytes";
    }
    // Both .debs, the symbols, the .dsc and the two tarballs.
    EXPECT_EQ(compared.size(), 6u) << testing::PrintToString(first);
}

// The source package as dpkg-source made it; its Build-Depends: what the
// build needs, and the test tools only without the nocheck profile.
TEST_F(Package, SourcePackageNeedsNoTestToolWithNocheck)
{
    std::string const dsc = file_in(first_build(), "voska_", ".dsc");
    ASSERT_NE(dsc, "");
    std::string const text = "\n" + read_file(dsc);
    EXPECT_NE(text.find("\nFormat: 3.0 (quilt)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nVersion: " + expected_version() + "\n"), std::string::npos);
    EXPECT_NE(text.find("\nPackage-List:\n voska deb games optional arch=any\n"
                        " voska-data deb games optional arch=all\n"),
              std::string::npos)
        << text;
    size_t const at = text.find("\nBuild-Depends: ");
    ASSERT_NE(at, std::string::npos);
    size_t const end = text.find('\n', at + 1);
    std::string const depends = text.substr(at + 16, end - at - 16);
    std::set<std::string> always, checks;
    size_t from = 0;
    while (from < depends.size()) {
        size_t const comma = std::min(depends.find(',', from), depends.size());
        std::string const one = depends.substr(from, comma - from);
        std::vector<std::string> const name = names_of(one);
        ASSERT_EQ(name.size(), 1u) << one;
        (one.find("<!nocheck>") != std::string::npos ? checks : always).insert(name[0]);
        from = comma + 1;
    }
    EXPECT_EQ(always, (std::set<std::string>{
                          "debhelper-compat", "cmake", "pkgconf", "fonts-dejavu-core",
                          "libegl-dev", "libexif-dev", "libfontconfig-dev", "libfreetype-dev",
                          "libfribidi-dev", "libgl-dev", "libglut-dev", "libopengl-dev", "libharfbuzz-dev",
                          "libjpeg-dev", "libx11-dev", "libpng-dev", "libavcodec-dev",
                          "libavformat-dev", "libavutil-dev", "libswscale-dev",
                          "libswresample-dev", "zlib1g-dev", "clang", "lld", "wasi-libc",
                          "libc++-dev-wasm32", "libclang-rt-dev-wasm32", "esbuild"}));
    for (char const* tool : {"libgtest-dev", "libgmock-dev", "xvfb", "xauth", "xdotool"}) {
        EXPECT_EQ(checks.count(tool), 1u) << tool << " in " << depends;
    }
    // scripts/setup installs all of them, so the clone can build the
    // package with its checks.
    std::string const setup = read_file(std::string(getenv("VOSKA_SOURCE")) + "/scripts/setup");
    std::set<std::string> installed;
    for (std::string const& line : lines_of(setup)) {
        if (line.rfind("need ", 0) == 0) {
            std::string rest = line.substr(5);
            size_t i = 0;
            while (i < rest.size()) {
                size_t const sp = std::min(rest.find(' ', i), rest.size());
                installed.insert(rest.substr(i, sp - i));
                i = sp + 1;
            }
        }
    }
    for (std::set<std::string> const* group : {&always, &checks}) {
        for (std::string const& name : *group) {
            if (name != "debhelper-compat") {
                EXPECT_EQ(installed.count(name), 1u) << name << " is not in scripts/setup";
            }
        }
    }
    EXPECT_EQ(installed.count("debhelper"), 1u);
}

// `cmake --install` with DESTDIR and a prefix whose name needs quoting:
// the same programs, pages and pictures as the two packages, the upstream
// documents in place of Debian's, and pages that name the paths of this
// install.
TEST(InstallTree, HoldsThePackagesFilesBelowItsPrefix)
{
    std::vector<std::string> const got = files_below(odd_tree());
    std::vector<std::string> want = {"share/doc/voska/README.md", "share/doc/voska/LICENSE"};
    for (binary_package const& p : binary_packages) {
        for (packaged const& f : p.files()) {
            if (f.path.rfind("usr/share/doc/", 0) != 0 &&
                f.path.rfind("usr/share/lintian/", 0) != 0) {
                want.push_back(f.path.substr(4));  // without "usr/"
            }
        }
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


// The maintainer of a build comes from DEBFULLNAME and DEBEMAIL, as
// Debian's own tools take them; what cannot be a maintainer is refused
// before anything is made.  Source packages only: no compiling.
struct maintainer_case {
    std::vector<std::string> env;
    int status;
    std::string maintainer;  // in the .dsc and the changelog's latest entry
};

TEST(PackageMaintainer, ComesFromTheDebianSettings)
{
    maintainer_case const cases[] = {
        {{"DEBFULLNAME=Ada Lovelace", "DEBEMAIL=ada@example.org"}, 0,
         "Ada Lovelace <ada@example.org>"},
        {{"DEBEMAIL=Grace Hopper <grace@example.org>"}, 0, "Grace Hopper <grace@example.org>"},
        {{"DEBEMAIL=eve@example.org\nBuild-Depends: evil"}, 2, ""},
        {{"DEBFULLNAME=Mallory <m@example.org>, x", "DEBEMAIL=m@example.org"}, 2, ""},
    };
    for (maintainer_case const& c : cases) {
        std::string const out = make_temp_dir();
        ASSERT_NE(out, "");
        // The folder may hold other things, which a build leaves alone.
        ASSERT_EQ(mkdir((out + "/made").c_str(), 0755), 0);
        ASSERT_TRUE(write_file(out + "/made/mine.txt", {'m', 'y'}));
        // Only the settings of the case, whatever this process has.
        std::vector<std::string> argv = {"env", "-u", "DEBEMAIL", "-u", "DEBFULLNAME", "-u",
                                         "EMAIL"};
        argv.insert(argv.end(), c.env.begin(), c.env.end());
        argv.insert(argv.end(), {std::string(getenv("VOSKA_SOURCE")) + "/scripts/package",
                                 "--out", out + "/made", "--nocheck", "-S", "-d"});
        captured const r = capture(argv, 280);
        std::string const what = testing::PrintToString(c.env);
        EXPECT_EQ(r.status, c.status) << what << "\n" << r.err;
        std::string const dsc = file_in(out + "/made", "voska_", ".dsc");
        if (c.status == 0) {
            EXPECT_NE(read_file(dsc).find("\nMaintainer: " + c.maintainer + "\n"),
                      std::string::npos)
                << what;
            captured const log = capture({"dpkg-parsechangelog", "-l",
                                          out + "/made/voska-" VOSKA_VERSION "/debian/changelog",
                                          "-SMaintainer"});
            EXPECT_EQ(log.out, c.maintainer + "\n") << what;
            EXPECT_EQ(read_file(out + "/made/mine.txt"), "my");
        } else {
            EXPECT_NE(r.err.find("is not of the form Name <address>"), std::string::npos)
                << r.err;
            EXPECT_EQ(dsc, "") << what;
        }
        remove_tree(out);
    }
}

}  // namespace
