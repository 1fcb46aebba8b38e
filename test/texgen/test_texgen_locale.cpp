// texgen reads its words as UTF-8 whatever the caller's locale: with no
// locale variable at all, the C locale, C.UTF-8, a Latin-1 locale and
// others, the same words give the same pictures, messages and status.
// texgen never asks the C library for a locale, so a locale need not be
// installed for its variables to be tried: they reach only what reads
// them itself (fontconfig does).
#include "texgen_run.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::vector<std::string> const no_locale = {"LANG", "LANGUAGE", "LC_ALL", "LC_CTYPE",
                                             "LC_MESSAGES", "LC_COLLATE", "FC_LANG"};

struct locale_case {
    char const* name;
    std::vector<std::string> env;  // set after every locale variable is unset
};

locale_case const locales[] = {
    {"posix", {"LC_ALL=C"}},
    {"c_utf8", {"LANG=C.UTF-8"}},
    {"latin1", {"LC_ALL=en_US.ISO-8859-1"}},
    {"turkish", {"LANG=tr_TR.UTF-8"}},
    {"japanese_ctype_hindi_messages", {"LC_CTYPE=ja_JP.UTF-8", "LC_MESSAGES=hi_IN.UTF-8"}},
};

// The words, as argument bytes and in a lines file: Hebrew in the chosen
// font, Devanagari from a stand-in, accented Latin.
std::vector<std::string> words(std::string const& dir, std::string const& fin)
{
    return {"--fin", fin, "--lines", dir + "/lines.txt", "--line",
            "4=\xe0\xa4\xa8\xe0\xa4\xae\xe0\xa4\xb8\xe0\xa5\x8d\xe0\xa4\xa4\xe0\xa5\x87"};
}

std::string const fin = "\xc3\xa0 bient\xc3\xb4t";  // à bientôt

texgen_result make(std::string const& dir, std::vector<std::string> const& env,
                   std::string const& sub, std::string const& text)
{
    texgen_how how;
    how.env = no_locale;
    how.env.insert(how.env.end(), env.begin(), env.end());
    std::vector<std::string> args = words(dir, text);
    args.insert(args.end(), {"--out", dir + "/" + sub});
    return texgen_run(args, how);
}

// One case for all locales: each run of texgen costs a second or more.
TEST(TexgenLocale, SameWordsSameResult)
{
    std::string const dir = scratch_dir();
    write_file(dir + "/lines.txt",
               "caf\xc3\xa9 cr\xc3\xa8me\n\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d\n");
    texgen_result const plain = make(dir, {}, "plain", fin);
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_NE(plain.err.find(": drawn with "), std::string::npos) << plain.err;
    for (locale_case const& c : locales) {
        SCOPED_TRACE(c.name);
        std::string const sub = std::string("tex-") + c.name;
        texgen_result const r = make(dir, c.env, sub, fin);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, plain.err);
        for (std::string const& name : texgen_file_names()) {
            EXPECT_TRUE(read_file(dir + "/" + sub + "/" + name) ==
                        read_file(dir + "/plain/" + name))
                << name;
        }
        // Bytes that are not UTF-8 are refused alike, even where the
        // locale's own character set would take them (é in Latin-1).
        texgen_result const refused = make(dir, c.env, "refused", "caf\xe9");
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.err, "texgen: fin caption: text is not UTF-8\n");
    }
    remove_tree(dir);
}

}  // namespace
