/*
 * Takes one stream of a media file from opening to its last decoded frame, in three calls that
 * share one av_decoder. av_open_file fills fmt, av_open_stream adds the codec context, frame and
 * packet, and av_decode_all runs packets and frames through them. A call that fails returns a text
 * and leaves whatever was already allocated to the destructor.
 */
#include "av_decode.h"

std::string av_text(int err)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = "";
    av_strerror(err, buf, sizeof buf);
    return buf;
}

// FFmpeg's free functions accept a pointer that holds null, so a decoder abandoned half way
// through opening is released the same way.
av_decoder::~av_decoder()
{
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&dec);
    avformat_close_input(&fmt);
}

std::string av_open_file(av_decoder* d, std::string const& path)
{
    av_log_set_level(AV_LOG_ERROR);
    int const ret = avformat_open_input(&d->fmt, path.c_str(), nullptr, nullptr);
    return ret < 0 ? "open: " + av_text(ret) : "";
}

std::string av_open_stream(av_decoder* d, int index,
                           std::function<void(AVCodecContext*)> const& tune)
{
    AVStream const* st = d->fmt->streams[index];
    AVCodec const* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (codec == nullptr) {
        return "no decoder";
    }
    d->dec = avcodec_alloc_context3(codec);
    d->frame = av_frame_alloc();
    d->pkt = av_packet_alloc();
    if (d->dec == nullptr || d->frame == nullptr || d->pkt == nullptr) {
        return "out of memory";
    }
    avcodec_parameters_to_context(d->dec, st->codecpar);
    // The copied parameters hold no time base, and the decoder needs one to interpret packet
    // timestamps.
    d->dec->pkt_timebase = st->time_base;
    if (tune) {
        tune(d->dec);
    }
    int const ret = avcodec_open2(d->dec, codec, nullptr);
    if (ret < 0) {
        return "decoder: " + av_text(ret);
    }
    d->index = index;
    return "";
}

namespace {

// EAGAIN means the decoder wants another packet and EOF that its flush is complete; neither is an
// error.
std::string drain(av_decoder* d, std::function<std::string(AVFrame const*)> const& keep)
{
    for (;;) {
        int const ret = avcodec_receive_frame(d->dec, d->frame);
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) {
            return "";
        }
        if (ret < 0) {
            return "decoding: " + av_text(ret);
        }
        std::string const why = keep(d->frame);
        // The frame is reused for the next one, so keep must copy whatever it wants to retain.
        av_frame_unref(d->frame);
        if (!why.empty()) {
            return why;
        }
    }
}

}  // namespace

std::string av_decode_all(av_decoder* d, std::function<void(AVPacket const*)> const& on_packet,
                          std::function<std::string(AVFrame const*)> const& keep)
{
    int ret;
    while ((ret = av_read_frame(d->fmt, d->pkt)) >= 0) {
        if (d->pkt->stream_index == d->index) {
            if (on_packet) {
                on_packet(d->pkt);
            }
            ret = avcodec_send_packet(d->dec, d->pkt);
            if (ret < 0) {
                av_packet_unref(d->pkt);
                return "decoding: " + av_text(ret);
            }
        }
        av_packet_unref(d->pkt);
        std::string const why = drain(d, keep);
        if (!why.empty()) {
            return why;
        }
    }
    if (ret != AVERROR_EOF) {
        return "reading: " + av_text(ret);
    }
    // A null packet starts the flush, which releases frames the decoder was still holding back.
    avcodec_send_packet(d->dec, nullptr);
    return drain(d, keep);
}
