// The random part of temporaries' names, shared by the files that make
// temporaries and the one that finds those of killed runs.
#ifndef VOSKA_SAFE_OUTPUT_NAMES_H
#define VOSKA_SAFE_OUTPUT_NAMES_H

#include <string>

// safe_random_size characters of [A-Za-z0-9], as mkstemp uses.
std::string random_tail();
bool is_random_tail(char const* s, size_t n);

#endif
