// Drawing and writing overlap: frames are drawn and read back on the
// calling thread, which holds the GL context, into a ring of a few buffers
// that a second thread converts, encodes and writes.
#include "render.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Enough to ride out an uneven frame or two on either side.
size_t const ring_size = 3;

}  // namespace

bool pipeline_run(unsigned long long count, size_t frame_bytes,
                  void (*draw)(unsigned char* bgra, unsigned long long k),
                  bool (*write)(unsigned char const* bgra, unsigned long long k))
{
    std::vector<std::vector<unsigned char>> ring(ring_size,
                                                 std::vector<unsigned char>(frame_bytes));
    std::mutex m;
    std::condition_variable cv;
    unsigned long long drawn = 0, written = 0;
    bool failed = false;

    std::thread writer([&] {
        for (unsigned long long k = 0; k < count; ++k) {
            {
                std::unique_lock<std::mutex> lock(m);
                cv.wait(lock, [&] { return drawn > k; });
            }
            bool const ok = write(ring[k % ring_size].data(), k);
            std::lock_guard<std::mutex> lock(m);
            if (!ok) {
                failed = true;
                cv.notify_all();
                return;
            }
            written = k + 1;
            cv.notify_all();
        }
    });
    for (unsigned long long k = 0; k < count; ++k) {
        {
            std::unique_lock<std::mutex> lock(m);
            cv.wait(lock, [&] { return failed || k - written < ring_size; });
            if (failed) {
                break;
            }
        }
        draw(ring[k % ring_size].data(), k);
        std::lock_guard<std::mutex> lock(m);
        drawn = k + 1;
        cv.notify_all();
    }
    writer.join();
    return !failed;
}
