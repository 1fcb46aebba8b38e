// A random generator that tests script, linked in place of the show's own.
// Values are handed out in order; past the end of the script it repeats the
// last one.  Every call is counted.
#ifndef VOSKA_SCRIPTED_RAND_H
#define VOSKA_SCRIPTED_RAND_H

#include <vector>

extern std::vector<int> scripted_rand_values;
extern unsigned int scripted_rand_calls;

#endif
