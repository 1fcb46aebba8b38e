// One stream of a media file decoded frame by frame through FFmpeg, for the
// tests that read back what the recorder wrote (its video, its sound).
#ifndef VOSKA_AV_DECODE_H
#define VOSKA_AV_DECODE_H

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <functional>
#include <string>

// FFmpeg's words for a negative status.
std::string av_text(int err);

// An open file and the decoder of one of its streams; frees what it holds.
struct av_decoder {
    AVFormatContext* fmt = nullptr;
    AVCodecContext* dec = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* pkt = nullptr;
    int index = -1;

    av_decoder() = default;
    av_decoder(av_decoder const&) = delete;
    av_decoder& operator=(av_decoder const&) = delete;
    ~av_decoder();
};

// Opens the file at path into d->fmt, FFmpeg saying errors only.  Empty on
// success, else what failed.
std::string av_open_file(av_decoder* d, std::string const& path);

// Opens the decoder of stream `index` of d->fmt (already open); `tune` may
// set the context before it is opened.  Empty on success, else what failed.
std::string av_open_stream(av_decoder* d, int index,
                           std::function<void(AVCodecContext*)> const& tune = {});

// Reads the whole file: each packet of the stream goes to `on_packet` (if
// given) before it is decoded, each decoded frame to `keep`, whose non-empty
// answer stops the reading with that answer; the decoder is flushed at the end.
std::string av_decode_all(av_decoder* d, std::function<void(AVPacket const*)> const& on_packet,
                          std::function<std::string(AVFrame const*)> const& keep);

#endif
