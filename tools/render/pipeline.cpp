// Drawing, the work on each frame and the writing overlap.  Frames are drawn
// and read back on the calling thread, which holds the GL context, into a
// ring of buffers; worker threads each take the next frame drawn and work
// on it (a PNG's compression, which is all on one core otherwise; a video's
// colour conversion), and one more thread writes the frames out in their
// order (a video's encoding, which has threads of its own).  With no
// workers the writer does all the work (the GIF's count of colours).
#include "render.h"

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <sched.h>

namespace {

// Enough to ride out an uneven frame or two on either side of the workers.
size_t const spare_frames = 3;
// The frames in flight stay under this, whatever the number of CPUs: at
// 1920x1080 that is room for 32 frames, at 3840x2160 for 8.
size_t const ring_budget = 256u << 20;

}  // namespace

unsigned int cpu_count()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0) {
        return 1;
    }
    return static_cast<unsigned int>(std::max(1, CPU_COUNT(&set)));
}

size_t pipeline_slots(unsigned int workers)
{
    return workers + spare_frames;
}

unsigned int pipeline_workers(size_t frame_bytes)
{
    size_t const room = ring_budget / std::max<size_t>(frame_bytes, 1);
    size_t const fit = room > spare_frames ? room - spare_frames : 1;
    return static_cast<unsigned int>(std::max<size_t>(1, std::min<size_t>(cpu_count(), fit)));
}

bool pipeline_run(unsigned long long count, size_t frame_bytes, unsigned int workers,
                  void (*draw)(unsigned char* bgra, unsigned long long k),
                  bool (*work)(unsigned char const* bgra, unsigned long long k, size_t slot),
                  bool (*write)(unsigned char const* bgra, unsigned long long k, size_t slot))
{
    size_t const ring_size = pipeline_slots(workers);
    std::vector<std::vector<unsigned char>> ring(ring_size,
                                                 std::vector<unsigned char>(frame_bytes));
    // Which frame each slot's work has finished for.
    std::vector<unsigned long long> worked(ring_size, ULLONG_MAX);
    std::mutex m;
    // One for each kind of waiter: a frame drawn wakes one worker, not all
    // of them and the writer, which then queued for the lock ahead of the
    // drawing thread.
    std::condition_variable to_work, to_write, to_draw;
    unsigned long long drawn = 0, taken = 0, written = 0;
    bool failed = false;

    auto fail = [&] {
        std::lock_guard<std::mutex> lock(m);
        failed = true;
        to_work.notify_all();
        to_write.notify_all();
        to_draw.notify_all();
    };
    std::vector<std::thread> pool;
    for (unsigned int w = 0; w < workers; ++w) {
        pool.emplace_back([&] {
            for (;;) {
                unsigned long long k = 0;
                {
                    std::unique_lock<std::mutex> lock(m);
                    to_work.wait(lock, [&] { return failed || taken == count || taken < drawn; });
                    if (failed || taken == count) {
                        return;
                    }
                    k = taken++;
                }
                size_t const slot = k % ring_size;
                if (!work(ring[slot].data(), k, slot)) {
                    fail();
                    return;
                }
                std::lock_guard<std::mutex> lock(m);
                worked[slot] = k;
                to_write.notify_one();
            }
        });
    }
    pool.emplace_back([&] {
        for (unsigned long long k = 0; k < count; ++k) {
            size_t const slot = k % ring_size;
            {
                std::unique_lock<std::mutex> lock(m);
                to_write.wait(lock, [&] {
                    return failed || (workers == 0 ? drawn > k : worked[slot] == k);
                });
                if (failed) {
                    return;
                }
            }
            if (!write(ring[slot].data(), k, slot)) {
                fail();
                return;
            }
            std::lock_guard<std::mutex> lock(m);
            written = k + 1;
            to_draw.notify_one();
        }
    });
    for (unsigned long long k = 0; k < count; ++k) {
        {
            std::unique_lock<std::mutex> lock(m);
            to_draw.wait(lock, [&] { return failed || k - written < ring_size; });
            if (failed) {
                break;
            }
        }
        draw(ring[k % ring_size].data(), k);
        std::lock_guard<std::mutex> lock(m);
        drawn = k + 1;
        if (workers == 0) {
            to_write.notify_one();
        } else if (drawn == count) {
            to_work.notify_all();  // the workers left waiting have nothing to take
        } else {
            to_work.notify_one();
        }
    }
    for (std::thread& t : pool) {
        t.join();
    }
    return !failed;
}
