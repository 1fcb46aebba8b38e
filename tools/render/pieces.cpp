// A WebM's VP9 encoded in pieces, several at once.
//
// libvpx threads only within a frame, and on the show's flat frames that
// keeps about two CPUs busy, whatever its settings.  So the recording is cut
// into pieces of one group of pictures each (two seconds, a key frame at
// the start of each, as a single encoder would put them), and a few pieces
// are encoded at once, each by an encoder of its own on a thread of its own.
// The frames are drawn in the order the pieces need them, a frame of each in
// turn (the show's frames follow from their time alone), and the pieces'
// packets are kept (a few MiB for the whole show) and written in order at
// the end.
#include "render.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Frames waiting for each encoder: enough to ride out pieces of uneven cost.
size_t const queue_frames = 8;
// At most so many encoders at once (each holds some 200 MiB at 1920x1080).
unsigned int const most_lanes = 6;

struct lane {
    std::thread thread;
    std::deque<AVFrame*> queue;  // nullptr ends a piece
    AVCodecContext* enc = nullptr;
};

std::vector<lane> lanes;
std::vector<std::vector<AVPacket*>> packets;  // each piece's, in order
std::mutex m;
std::condition_variable cv;
bool stopping;
int error;  // FFmpeg's first error in a lane
unsigned long long total;
unsigned long long piece_frames;
AVCodecContext* (*open_encoder)(int threads, int* err);
int lane_threads;

unsigned long long piece_of(long long pts)
{
    return static_cast<unsigned long long>(pts) / piece_frames;
}

// Takes what the encoder has ready into the piece's list.
int take_packets(AVCodecContext* enc, unsigned long long piece)
{
    for (;;) {
        AVPacket* p = av_packet_alloc();
        if (p == nullptr) {
            return AVERROR(ENOMEM);
        }
        int const ret = avcodec_receive_packet(enc, p);
        if (ret < 0) {
            av_packet_free(&p);
            return ret == AVERROR(EAGAIN) || ret == AVERROR_EOF ? 0 : ret;
        }
        std::lock_guard<std::mutex> lock(m);
        packets[piece].push_back(p);
    }
}

void run_lane(lane* l)
{
    unsigned long long piece = 0;
    for (;;) {
        AVFrame* f = nullptr;
        {
            std::unique_lock<std::mutex> lock(m);
            cv.wait(lock, [&] { return stopping || !l->queue.empty(); });
            if (l->queue.empty()) {
                return;
            }
            f = l->queue.front();
            l->queue.pop_front();
            cv.notify_all();
        }
        int ret = 0;
        if (f == nullptr) {
            // The piece is whole: the encoder's last frames, then a new one.
            if (l->enc != nullptr) {
                ret = avcodec_send_frame(l->enc, nullptr);
                if (ret >= 0) {
                    ret = take_packets(l->enc, piece);
                }
                avcodec_free_context(&l->enc);
            }
        } else {
            piece = piece_of(f->pts);
            if (l->enc == nullptr) {
                l->enc = open_encoder(lane_threads, &ret);
            }
            if (l->enc != nullptr) {
                ret = avcodec_send_frame(l->enc, f);
                if (ret >= 0) {
                    ret = take_packets(l->enc, piece);
                }
            }
            av_frame_free(&f);
        }
        if (ret < 0) {
            std::lock_guard<std::mutex> lock(m);
            if (error == 0) {
                error = ret;
            }
            cv.notify_all();
        }
    }
}

}  // namespace

unsigned int pieces_lanes(unsigned long long frames, unsigned long long gop)
{
    unsigned long long const pieces = (frames + gop - 1) / gop;
    unsigned int const by_cpus = std::max(1u, cpu_count() / 2);
    return static_cast<unsigned int>(
        std::max<unsigned long long>(1, std::min<unsigned long long>({pieces, by_cpus, most_lanes})));
}

std::vector<size_t> pieces_order(unsigned long long frames, unsigned long long gop,
                                 unsigned int at_once)
{
    std::vector<size_t> order;
    unsigned long long const pieces = (frames + gop - 1) / gop;
    for (unsigned long long first = 0; first < pieces; first += at_once) {
        for (unsigned long long i = 0; i < gop; ++i) {
            for (unsigned long long p = first; p < first + at_once && p < pieces; ++p) {
                if (p * gop + i < frames) {
                    order.push_back(static_cast<size_t>(p * gop + i));
                }
            }
        }
    }
    return order;
}

void pieces_start(unsigned int at_once, unsigned long long frames, unsigned long long gop,
                  AVCodecContext* (*open)(int threads, int* err))
{
    total = frames;
    piece_frames = gop;
    open_encoder = open;
    lane_threads = static_cast<int>(std::max(1u, cpu_count() / at_once));
    stopping = false;
    error = 0;
    packets.assign(static_cast<size_t>((frames + gop - 1) / gop), {});
    lanes = std::vector<lane>(at_once);
    for (lane& l : lanes) {
        l.thread = std::thread(run_lane, &l);
    }
}

int pieces_frame(AVFrame* f)
{
    unsigned long long const piece = piece_of(f->pts);
    lane& l = lanes[piece % lanes.size()];
    bool const last = static_cast<unsigned long long>(f->pts) + 1 ==
                      std::min(total, (piece + 1) * piece_frames);
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return error != 0 || l.queue.size() < queue_frames; });
    if (error != 0) {
        av_frame_free(&f);
        return error;
    }
    l.queue.push_back(f);
    if (last) {
        l.queue.push_back(nullptr);
    }
    cv.notify_all();
    return 0;
}

int pieces_finish(std::vector<AVPacket*>* out)
{
    {
        std::lock_guard<std::mutex> lock(m);
        stopping = true;
        cv.notify_all();
    }
    for (lane& l : lanes) {
        if (l.thread.joinable()) {
            l.thread.join();
        }
    }
    int const ret = error;
    for (std::vector<AVPacket*>& piece : packets) {
        out->insert(out->end(), piece.begin(), piece.end());
        piece.clear();
    }
    pieces_abandon();
    return ret;
}

void pieces_abandon()
{
    {
        std::lock_guard<std::mutex> lock(m);
        stopping = true;
        if (error == 0) {
            error = AVERROR_EXIT;  // no more frames are taken
        }
        for (lane& l : lanes) {
            for (AVFrame* f : l.queue) {
                av_frame_free(&f);
            }
            l.queue.clear();
        }
        cv.notify_all();
    }
    for (lane& l : lanes) {
        if (l.thread.joinable()) {
            l.thread.join();
        }
        avcodec_free_context(&l.enc);
    }
    lanes.clear();
    for (std::vector<AVPacket*>& piece : packets) {
        for (AVPacket* p : piece) {
            av_packet_free(&p);
        }
    }
    packets.clear();
}
