/*
 * The call counter doubles as the index into the script, so a test resets both; an empty script
 * yields 0.
 */
#include "scripted_rand.h"

#include "show.h"

std::vector<int> scripted_rand_values;
unsigned int scripted_rand_calls;

int my_rand()
{
    unsigned int const i = scripted_rand_calls++;
    if (scripted_rand_values.empty()) {
        return 0;
    }
    return i < scripted_rand_values.size() ? scripted_rand_values[i]
                                           : scripted_rand_values.back();
}
