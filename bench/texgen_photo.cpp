// texgen with photos of growing size and kind: wall time and peak memory of
// the whole run (wait4's rusage), medians of a few rounds, against two
// floors of the same run: texgen with no photo (it draws its own sunset)
// and with a 1024 x 1024 photo, the least any photo costs.
//
//   bench_texgen_photo TEXGEN ROUNDS
#include "photo_files.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The cost of one texgen run, or the medians over several, in which case the two figures may come
// from different runs.
struct measure {
    double seconds;
    long peak_kib;
};

// Takes words by value because it puts the program's path in front and lends the strings' own
// buffers to argv. From the loop below until execv, words must not grow or change, or those
// pointers would dangle.
measure run(std::string const& texgen, std::vector<std::string> words)
{
    words.insert(words.begin(), texgen);
    std::vector<char*> argv;
    for (std::string& w : words) {
        argv.push_back(&w[0]);
    }
    argv.push_back(nullptr);
    auto const start = std::chrono::steady_clock::now();
    pid_t const pid = fork();
    if (pid == 0) {
        execv(argv[0], argv.data());
        // Reached only if execv fails. _exit keeps the child from flushing stdio buffers copied
        // from the parent, and 127 makes the parent report a failure.
        _exit(127);
    }
    int st = 0;
    rusage ru{};
    // wait4 gives the usage of this one child; RUSAGE_CHILDREN would keep the largest peak of all
    // the runs so far.
    wait4(pid, &st, 0, &ru);
    double const s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) {
        fprintf(stderr, "bench_texgen_photo: texgen failed on %s\n", words.back().c_str());
        exit(1);
    }
    return {s, ru.ru_maxrss};
}

// Slow gradients with a little grain in the first channel, repeatable from run to run. The grain
// is 0 to 15, and sums over 255 wrap in the cast: at x = 8, y = 1 the low four bits of v are 15,
// so k[0] is 1 + 15 = 16.
test_picture noise(int w, int h)
{
    return picture_of(w, h, 3, [](int x, int y, unsigned char* k) {
        unsigned int v = static_cast<unsigned int>(x) * 2654435761u ^ static_cast<unsigned int>(y) * 40503u;
        k[0] = static_cast<unsigned char>(x / 8 + (v & 15)), k[1] = static_cast<unsigned char>(y / 8);
        k[2] = static_cast<unsigned char>((x ^ y) / 16);
    });
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: bench_texgen_photo TEXGEN ROUNDS\n");
        return 2;
    }
    std::string const texgen = argv[1];
    // atoi gives 0 for text that is no number; at least one round keeps median from indexing an
    // empty vector.
    int const rounds = std::max(1, atoi(argv[2]));
    // A writable array, since mkdtemp replaces the X's in place.
    char tmpl[] = "/tmp/bench-texgen-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
        return 1;
    }
    std::string const dir = tmpl;

    // Each fixture is written and let go at once: a forked texgen's peak
    // counts what its parent held at the fork.
    struct entry {
        std::string name, file;
        double mb;
    };
    std::vector<entry> photos;
    auto add = [&](char const* name, char const* file, std::string const& bytes) {
        FILE* f = fopen((dir + "/" + file).c_str(), "wb");
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
        photos.push_back({name, file, bytes.size() / 1e6});
    };
    jpeg_options progressive;
    progressive.progressive = true;
    png_options interlaced;
    interlaced.interlaced = true;
    // Must stay the first photo added: the table loop divides every peak by that of the first
    // entry.
    add("floor: 1024x1024 JPEG", "floor.jpg", jpeg_bytes(noise(1024, 1024)));
    add("4000x3000 JPEG", "12.jpg", jpeg_bytes(noise(4000, 3000)));
    add("4000x3000 progressive JPEG", "12p.jpg", jpeg_bytes(noise(4000, 3000), progressive));
    add("4000x3000 PNG", "12.png", png_bytes(noise(4000, 3000)));
    add("4000x3000 interlaced PNG", "12i.png", png_bytes(noise(4000, 3000), interlaced));
    add("8000x6000 JPEG", "48.jpg", jpeg_bytes(noise(8000, 6000)));
    add("8000x6000 progressive JPEG", "48p.jpg", jpeg_bytes(noise(8000, 6000), progressive));
    add("8000x6000 PNG", "48.png", png_bytes(noise(8000, 6000)));
    add("8000x6000 interlaced PNG", "48i.png", png_bytes(noise(8000, 6000), interlaced));

    printf("| photo | file MB | time s | peak MiB | peak / floor |\n|---|---|---|---|---|\n");
    std::vector<std::string> const out = {"--out", dir + "/tex"};
    // Sorts times and peaks separately and takes element size / 2: the middle of an odd count, the
    // upper of the middle two of an even one (the third smallest of 4).
    auto median = [&](std::vector<std::string> const& extra) {
        std::vector<double> s;
        std::vector<long> m;
        for (int r = 0; r < rounds; ++r) {
            std::vector<std::string> words = extra;
            words.insert(words.end(), out.begin(), out.end());
            measure const x = run(texgen, words);
            s.push_back(x.seconds);
            m.push_back(x.peak_kib);
        }
        std::sort(s.begin(), s.end());
        std::sort(m.begin(), m.end());
        return measure{s[s.size() / 2], m[m.size() / 2]};
    };
    measure const none = median({});
    printf("| floor: none (texgen's sunset) | - | %.2f | %.1f | |\n", none.seconds, none.peak_kib / 1024.0);
    double floor_mib = 0;
    for (entry const& e : photos) {
        measure const x = median({"--photo", dir + "/" + e.file});
        double const mib = x.peak_kib / 1024.0;
        // Zero means no floor yet, so the first photo sets it and shows a ratio of 1.00.
        if (floor_mib == 0) {
            floor_mib = mib;
        }
        printf("| %s | %.1f | %.2f | %.1f | %.2f |\n", e.name.c_str(), e.mb, x.seconds,
               mib, mib / floor_mib);
    }
    // The directory name comes from the fixed template above, so it holds no quote that could end
    // the quoting early.
    std::string const rm = "rm -rf '" + dir + "'";
    return system(rm.c_str()) == 0 ? 0 : 1;
}
