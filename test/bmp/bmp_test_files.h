// Files on disk for the loader tests: a private directory per test, and the
// count of open file descriptors.
#ifndef VOSKA_BMP_TEST_FILES_H
#define VOSKA_BMP_TEST_FILES_H

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

inline std::string make_test_dir()
{
    // mkdtemp writes the name over the X's, so this must be a writable array; the returned string
    // is a copy that outlives it.
    char tmpl[] = "/tmp/voska-bmp-XXXXXX";
    char* dir = mkdtemp(tmpl);
    if (dir == nullptr) {
        ADD_FAILURE() << "mkdtemp failed";
        return "/tmp";
    }
    return dir;
}

inline void remove_test_dir(std::string const& dir)
{
    std::string const cmd = "rm -rf '" + dir + "'";
    // The prefix is tested first, so the "/tmp" that make_test_dir falls back to never reaches rm.
    if (dir.rfind("/tmp/voska-bmp-", 0) == 0 && system(cmd.c_str()) != 0) {
        ADD_FAILURE() << "could not remove " << dir;
    }
}

// A failed ASSERT leaves only this function; the calling test runs on.
inline void write_file(std::string const& path,
                       std::vector<unsigned char> const& bytes)
{
    FILE* fp = fopen(path.c_str(), "wb");
    ASSERT_NE(fp, nullptr) << path;
    if (!bytes.empty()) {
        ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), fp), bytes.size());
    }
    ASSERT_EQ(fclose(fp), 0);
}

// Counts "." and ".." and the descriptor opendir itself holds, so only the difference between two
// calls means anything. Gives -1 where /proc cannot be read.
inline int open_fd_count()
{
    DIR* d = opendir("/proc/self/fd");
    if (d == nullptr) {
        return -1;
    }
    int n = 0;
    while (readdir(d) != nullptr) {
        ++n;
    }
    closedir(d);
    return n;
}

#endif
