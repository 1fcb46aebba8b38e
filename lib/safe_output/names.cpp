// Temporaries' names: the stem from the final name, the random tail.
#include "names.h"
#include "safe_output.h"

#include <limits.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace {

char const alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
size_t const alphabet_size = sizeof alphabet - 1;

bool is_continuation(unsigned char c)
{
    return (c & 0xc0) == 0x80;
}

}  // namespace

std::string safe_stem(std::string const& final_name, std::string const& tail)
{
    size_t const room = NAME_MAX - 1 - tail.size() - safe_random_size;
    size_t keep = final_name.size();
    if (keep > room) {
        keep = room;
        // Back to the start of the character that would be cut.
        while (keep > 0 && is_continuation(static_cast<unsigned char>(final_name[keep]))) {
            --keep;
        }
    }
    return "." + final_name.substr(0, keep) + tail;
}

std::string random_tail()
{
    unsigned char bytes[safe_random_size];
    if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        // No entropy yet (early boot): the time, the process and a count
        // still make a clash rare, and O_EXCL makes one harmless.
        static std::atomic<unsigned long> count{0};
        timespec ts;
        clock_gettime(CLOCK_REALTIME, &ts);
        unsigned long long v = static_cast<unsigned long long>(ts.tv_nsec) ^
                               (static_cast<unsigned long long>(getpid()) << 30) ^
                               (count.fetch_add(1) * 0x9e3779b97f4a7c15ull);
        for (unsigned char& b : bytes) {
            b = static_cast<unsigned char>(v);
            v = v * 6364136223846793005ull + 1442695040888963407ull;
        }
    }
    std::string s(safe_random_size, 'x');
    for (size_t i = 0; i < safe_random_size; ++i) {
        s[i] = alphabet[bytes[i] % alphabet_size];
    }
    return s;
}

bool is_random_tail(char const* s, size_t n)
{
    if (n != safe_random_size) {
        return false;
    }
    for (size_t i = 0; i < n; ++i) {
        if (std::strchr(alphabet, s[i]) == nullptr || s[i] == '\0') {
            return false;
        }
    }
    return true;
}
