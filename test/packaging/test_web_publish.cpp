// The installed voska-web, with no build tree: from a folder with no tex/ it
// publishes the installed pictures with the installed runtime and says so
// in one line; the folder holds the page, the runtime as installed and every
// picture, packed as the page unpacks it (gzip, then base64).
#include "package_files.h"
#include "pictures.h"
#include "process.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string real(std::string const& path)
{
    char buf[PATH_MAX];
    return realpath(path.c_str(), buf) != nullptr ? buf : path;
}

// What voska-web packed into a script: the quoted base64 after the name,
// decoded and gunzipped by the system's own tools.
std::string unpacked(std::string const& script, std::string const& work)
{
    size_t const end = script.rfind('"');
    size_t const begin = script.rfind('"', end - 1);
    if (begin == std::string::npos || end == std::string::npos) {
        return "";
    }
    std::string const b64 = work + "/packed.b64";
    std::vector<unsigned char> bytes(script.begin() + begin + 1, script.begin() + end);
    if (!write_file(b64, bytes)) {
        return "";
    }
    captured const r = capture({"sh", "-c", "base64 -d < \"$1\" | gzip -dc", "sh", b64}, 60);
    return r.status == 0 ? r.out : "";
}

TEST(InstalledWeb, PublishesTheInstalledShow)
{
    std::string const root = package_root();
    std::string const work = make_temp_dir();
    ASSERT_FALSE(work.empty());
    captured const r = capture({"env", "-C", work, root + "/usr/bin/voska-web", "page"}, 300);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "voska-web: no tex/ here, using the installed pictures in " +
                         real(root + "/usr/share") + "/voska/tex\n");

    std::string const page = work + "/page";
    std::string const runtime = root + "/usr/share/voska/web";
    EXPECT_EQ(read_file(page + "/index.html"), read_file(runtime + "/index.html"));
    EXPECT_EQ(read_file(page + "/voska.css"), read_file(runtime + "/voska.css"));
    EXPECT_EQ(read_file(page + "/voska.js"), read_file(runtime + "/voska.js"));
    std::string const wasm = read_file(runtime + "/voska.wasm");
    ASSERT_GT(wasm.size(), 1000u);
    EXPECT_EQ(unpacked(read_file(page + "/voska-wasm.js"), work), wasm);
    for (my_picture const& p : my_pictures) {
        std::string const name = p.name;
        std::string const script = read_file(page + "/tex/" + name + ".js");
        EXPECT_EQ(script.rfind("voska_picture(\"tex/" + name + "\", \"", 0), 0u) << name;
        EXPECT_EQ(unpacked(script, work), read_file(root + "/usr/share/voska/tex/" + name))
            << name;
    }
    // Nothing beside it: the temporary was renamed into place.
    std::vector<std::string> const left = files_below(work);
    for (std::string const& f : left) {
        EXPECT_TRUE(f.rfind("page/", 0) == 0 || f == "packed.b64") << f;
    }
    remove_tree(work);
}

// The one-file show of the installed runtime: the folder's files, each
// written into the page whole.
TEST(InstalledWeb, OneFileOfTheInstalledShow)
{
    std::string const root = package_root();
    std::string const work = make_temp_dir();
    ASSERT_FALSE(work.empty());
    for (char const* out : {"page", "show.html"}) {
        captured const r = capture({"env", "-C", work, root + "/usr/bin/voska-web", out}, 300);
        ASSERT_EQ(r.status, 0) << out << ": " << r.err;
    }
    std::string const one = read_file(work + "/show.html");
    std::string const page = work + "/page";
    EXPECT_NE(one.find("\n<meta name=\"generator\" content=\"voska-web\">\n<style>" +
                       read_file(page + "/voska.css") + "</style>\n"),
              std::string::npos);
    std::vector<std::string> parts = {"voska.js", "voska-wasm.js"};
    for (my_picture const& p : my_pictures) {
        parts.push_back(std::string("tex/") + p.name + ".js");
    }
    size_t at = 0;
    for (std::string const& p : parts) {
        size_t const found = one.find("<script>" + read_file(page + "/" + p) + "</script>", at);
        EXPECT_NE(found, std::string::npos) << p << ", in its order";
        at = found == std::string::npos ? at : found;
    }
    EXPECT_EQ(one.find("<script src"), std::string::npos);
    remove_tree(work);
}

}  // namespace
