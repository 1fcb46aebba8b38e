/*
 * Copies what a program takes from its environment into one given folder, and returns the
 * variables that point at the copies. Libraries, leak suppressions and a home are made in turn,
 * with copy_file making the files. A step that fails is recorded by EXPECT, and the steps after it
 * still run.
 */
#include "other_user.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

bool copy_file(std::string const& from, std::string const& to, mode_t mode)
{
    std::ifstream in(from, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // A source that could not be opened fails here, and so does an empty one, before the target is
    // touched.
    if (!in || bytes.str().empty()) {
        return false;
    }
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out << bytes.str();
    out.close();
    // Closing first lets a failed last write show in good(). chmod sets the exact mode, whatever
    // the umask or an older file's mode.
    return out.good() && chmod(to.c_str(), mode) == 0;
}

std::vector<std::string> other_user_env(std::string const& dir, uid_t uid)
{
    std::vector<std::string> env;
    if (char const* preload = getenv("LD_PRELOAD")) {
        std::string const all = preload;
        std::string list;
        int n = 0;
        // Splits at colons and spaces. "a.so:b.so" has size 9: end is 4, then 9, and at becomes
        // 10, which ends the loop.
        for (size_t at = 0; at <= all.size();) {
            size_t end = all.find_first_of(": ", at);
            if (end == std::string::npos) {
                end = all.size();
            }
            std::string const lib = all.substr(at, end - at);
            at = end + 1;
            if (lib.empty()) {
                continue;
            }
            // The number keeps apart libraries that share a file name.
            std::string const copy = dir + "/preload" + std::to_string(n++) + ".so";
            EXPECT_TRUE(copy_file(lib, copy, 0644)) << lib;
            list += (list.empty() ? "" : ":") + copy;
        }
        env.push_back("LD_PRELOAD=" + list);
    }
    // The sanitized suite's leak suppressions, where the build's own copy
    // may lie in a home that user may not read.
    if (char const* lsan = getenv("LSAN_OPTIONS")) {
        std::string options = lsan;
        std::string const key = "suppressions=";
        size_t const at = options.find(key);
        if (at != std::string::npos) {
            size_t const from = at + key.size();
            // With no further option find gives npos, and min turns that into the string's end.
            size_t const end = std::min(options.find(':', from), options.size());
            std::string const copy = dir + "/lsan.supp";
            EXPECT_TRUE(copy_file(options.substr(from, end - from), copy, 0644));
            options.replace(from, end - from, copy);
        }
        env.push_back("LSAN_OPTIONS=" + options);
    }
    std::string const home = dir + "/home";
    // mkdir fails if home exists, so each call needs a dir without one.
    EXPECT_EQ(mkdir(home.c_str(), 0700), 0) << home;
    EXPECT_EQ(chown(home.c_str(), uid, uid), 0) << home;
    env.push_back("HOME=" + home);
    env.push_back("XDG_CACHE_HOME=" + home + "/.cache");
    return env;
}
