// What a program run as another user needs, made reachable from a
// world-readable folder of its own, wherever the build lies and whoever
// owns it.
#ifndef VOSKA_TEST_OTHER_USER_H
#define VOSKA_TEST_OTHER_USER_H

#include <sys/types.h>

#include <string>
#include <vector>

// A copy of a file with the given mode; false if it could not be made.
bool copy_file(std::string const& from, std::string const& to, mode_t mode);

// The environment such a run needs beside this process's own, with what it
// points to made in dir: copies of the libraries in LD_PRELOAD (the
// sanitizer run preloads one from the build), of the leak suppressions that
// LSAN_OPTIONS names, and a home of its own owned by uid, where Mesa and
// fontconfig may keep their caches.  "NAME=value" each;
// a failure is a test failure.
std::vector<std::string> other_user_env(std::string const& dir, uid_t uid);

#endif
