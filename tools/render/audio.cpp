// The user's music under a video: --audio FILE, a sound or video file that
// FFmpeg's libraries read (audio_input.cpp), becomes AAC in an MP4 or Opus
// in a WebM.
//
// The sound runs with the recording from its first frame, the lead-in's
// black included, and a part of the show (--from) takes the sound from as
// far into it, so parts of a recording carry the sound that the whole has
// there.  It is cut to the video's length with a short fade-out at the end;
// a shorter sound is followed by silence.
//
// All of it is decoded, resampled (libswresample) and encoded before the
// first frame is drawn: a file that cannot be used is refused before any
// work is done, and the packets, a few hundred KiB for the whole show, wait
// in memory to be interleaved with the video's.  Only as much sound as the
// recording needs is resampled, a slice at a time: what a file's header
// claims (a rate of 1 Hz makes a short file hours long at 48 kHz) does not
// size anything.
#include "render.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

int const rate = 48000;  // what video players and both codecs expect
int const channels = 2;
double const fade_seconds = 1.0;

AVCodecContext* enc;
std::vector<AVPacket*> packets;
size_t next_packet;
AVStream* stream;
// What the sound's time stamps are moved by (samples): a WebM cannot start
// a stream before 0, where the encoder's priming would lie, and would move
// the pictures instead; the priming is told in the file and taken off again
// by players.
long long pts_shift;

struct decoder {
    sound_file file;
    AVCodecContext* dec = nullptr;
    SwrContext* swr = nullptr;
    AVPacket* pkt = nullptr;
    AVFrame* frame = nullptr;

    ~decoder()
    {
        av_frame_free(&frame);
        av_packet_free(&pkt);
        swr_free(&swr);
        avcodec_free_context(&dec);
    }
};

char const* encoder_name(out_kind kind)
{
    return kind == out_mp4 ? "aac" : "libopus";
}

char const* codec_label(out_kind kind)
{
    return kind == out_mp4 ? "AAC" : "Opus";
}

bool fail(std::string const& path, std::string const& what)
{
    fprintf(stderr, "voska-render: %s: %s\n", path.c_str(), what.c_str());
    audio_abandon();
    return false;
}

// Resampled sound, one vector a channel, from the file's first sample.
struct pcm {
    std::vector<float> ch[channels];
    size_t size() const { return ch[0].size(); }
};

// At most about this many samples out of one call to the resampler.
int const slice_out = 4096;

// Converts what the resampler gives for n input samples (none: the flush).
// (in as FFmpeg 5.1 declares it; 7.1 takes it too.)
bool resample(decoder* d, pcm* out, uint8_t const** in, int n)
{
    // The caller's slices keep this near slice_out: at most one input
    // sample's worth more (48000 at 1 Hz), and what the filter held back.
    int const room = swr_get_out_samples(d->swr, n);
    if (room < 0) {
        return false;
    }
    size_t const at = out->size();
    for (std::vector<float>& c : out->ch) {
        c.resize(at + static_cast<size_t>(room));
    }
    uint8_t* dst[channels];
    for (int c = 0; c < channels; ++c) {
        dst[c] = reinterpret_cast<uint8_t*>(out->ch[c].data() + at);
    }
    int const got = swr_convert(d->swr, dst, room, in, n);
    if (got < 0) {
        return false;
    }
    for (std::vector<float>& c : out->ch) {
        c.resize(at + static_cast<size_t>(got));
    }
    return true;
}

// A decoded frame through the resampler, in slices of the input that
// each give about slice_out samples at most (one sample, at the least), until
// want samples are there.
bool resample_frame(decoder* d, pcm* out, AVFrame const* f, size_t want)
{
    AVSampleFormat const format = static_cast<AVSampleFormat>(f->format);
    bool const planar = av_sample_fmt_is_planar(format) != 0;
    int const planes = planar ? f->ch_layout.nb_channels : 1;
    size_t const step = static_cast<size_t>(av_get_bytes_per_sample(format)) *
                        static_cast<size_t>(planar ? 1 : f->ch_layout.nb_channels);
    long long const per_slice =
        std::max(1LL, static_cast<long long>(slice_out) * f->sample_rate / rate);
    std::vector<uint8_t const*> in(static_cast<size_t>(planes));
    for (int at = 0; at < f->nb_samples && out->size() < want;) {
        int const n = static_cast<int>(std::min<long long>(per_slice, f->nb_samples - at));
        for (int p = 0; p < planes; ++p) {
            in[static_cast<size_t>(p)] = f->extended_data[p] + static_cast<size_t>(at) * step;
        }
        if (!resample(d, out, in.data(), n)) {
            return false;
        }
        at += n;
    }
    return true;
}

// The resampler made for the frame's format, and made again should the
// format change on the way.
bool ready_resampler(decoder* d, AVFrame const* f)
{
    AVChannelLayout in_layout;
    if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        av_channel_layout_default(&in_layout, f->ch_layout.nb_channels);
    } else if (av_channel_layout_copy(&in_layout, &f->ch_layout) < 0) {
        return false;
    }
    AVChannelLayout out_layout;
    av_channel_layout_default(&out_layout, channels);
    swr_free(&d->swr);
    int ret = swr_alloc_set_opts2(&d->swr, &out_layout, AV_SAMPLE_FMT_FLTP, rate, &in_layout,
                                  static_cast<AVSampleFormat>(f->format), f->sample_rate, 0,
                                  nullptr);
    av_channel_layout_uninit(&in_layout);
    av_channel_layout_uninit(&out_layout);
    if (ret >= 0) {
        ret = swr_init(d->swr);
    }
    return ret >= 0;
}

// Decodes the file from its start until want samples (at 48 kHz) are there
// or the sound ends.  false after a message.
bool decode(pcm* out, std::string const& path, size_t want)
{
    decoder d;
    if (!sound_file_open(&d.file, path)) {
        audio_abandon();
        return false;
    }
    AVFormatContext* const fmt = d.file.fmt;
    int ret = avformat_find_stream_info(fmt, nullptr);
    if (ret < 0) {
        return fail(path, av_text(ret));
    }
    ret = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (ret < 0) {
        return fail(path, "no sound in it");
    }
    AVStream const* st = fmt->streams[ret];
    int const index = ret;
    AVCodec const* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (codec == nullptr) {
        return fail(path, std::string("this FFmpeg cannot decode its sound (") +
                              avcodec_get_name(st->codecpar->codec_id) + ")");
    }
    d.dec = avcodec_alloc_context3(codec);
    d.pkt = av_packet_alloc();
    d.frame = av_frame_alloc();
    if (d.dec == nullptr || d.pkt == nullptr || d.frame == nullptr) {
        return fail(path, "out of memory");
    }
    avcodec_parameters_to_context(d.dec, st->codecpar);
    d.dec->pkt_timebase = st->time_base;
    ret = avcodec_open2(d.dec, codec, nullptr);
    if (ret < 0) {
        return fail(path, "can't decode the sound: " + av_text(ret));
    }
    int in_rate = 0, in_format = -1;
    AVChannelLayout in_layout{};
    bool flushed = false;
    while (out->size() < want && !flushed) {
        ret = av_read_frame(fmt, d.pkt);
        if (ret == AVERROR_EOF) {
            avcodec_send_packet(d.dec, nullptr);  // the decoder's last frames
            flushed = true;
        } else if (ret < 0) {
            av_channel_layout_uninit(&in_layout);
            return fail(path, "can't read the sound: " + av_text(ret));
        } else if (d.pkt->stream_index == index) {
            ret = avcodec_send_packet(d.dec, d.pkt);
            av_packet_unref(d.pkt);
            // A damaged packet is skipped, as players skip it.
            if (ret < 0 && ret != AVERROR_INVALIDDATA) {
                av_channel_layout_uninit(&in_layout);
                return fail(path, "can't decode the sound: " + av_text(ret));
            }
        } else {
            av_packet_unref(d.pkt);
            continue;
        }
        while ((ret = avcodec_receive_frame(d.dec, d.frame)) >= 0) {
            AVFrame const* f = d.frame;
            if (d.swr == nullptr || f->sample_rate != in_rate || f->format != in_format ||
                av_channel_layout_compare(&f->ch_layout, &in_layout) != 0) {
                // What the old resampler still holds comes out first.
                bool const flushed_ok = d.swr == nullptr || resample(&d, out, nullptr, 0);
                in_rate = f->sample_rate;
                in_format = f->format;
                av_channel_layout_uninit(&in_layout);
                if (!flushed_ok || av_channel_layout_copy(&in_layout, &f->ch_layout) < 0 ||
                    !ready_resampler(&d, f)) {
                    av_channel_layout_uninit(&in_layout);
                    return fail(path, "can't resample the sound");
                }
            }
            // Once want samples are there, the decoder's last frames come
            // out but go no further.
            if (!resample_frame(&d, out, f, want)) {
                av_channel_layout_uninit(&in_layout);
                return fail(path, "can't resample the sound");
            }
            av_frame_unref(d.frame);
        }
        if (ret != AVERROR(EAGAIN) && ret != AVERROR_EOF && ret != AVERROR_INVALIDDATA) {
            av_channel_layout_uninit(&in_layout);
            return fail(path, "can't decode the sound: " + av_text(ret));
        }
    }
    av_channel_layout_uninit(&in_layout);
    if (d.swr != nullptr && out->size() < want && !resample(&d, out, nullptr, 0)) {
        return fail(path, "can't resample the sound");
    }
    return true;
}

// Sends samples [at, at + n) of the sound to the encoder and keeps what it
// gives back; n == 0 flushes it.
bool encode(pcm const& sound, size_t at, int n, std::string const& path)
{
    int ret = 0;
    if (n > 0) {
        AVFrame* f = av_frame_alloc();
        if (f == nullptr) {
            return fail(path, "out of memory");
        }
        f->format = enc->sample_fmt;
        f->nb_samples = n;
        f->sample_rate = rate;
        av_channel_layout_copy(&f->ch_layout, &enc->ch_layout);
        f->pts = static_cast<long long>(at) + pts_shift;
        ret = av_frame_get_buffer(f, 0);
        if (ret < 0) {
            av_frame_free(&f);
            return fail(path, "out of memory");
        }
        for (int i = 0; i < n; ++i) {
            for (int c = 0; c < channels; ++c) {
                float const v = sound.ch[c][at + static_cast<size_t>(i)];
                if (enc->sample_fmt == AV_SAMPLE_FMT_FLTP) {
                    reinterpret_cast<float*>(f->extended_data[c])[i] = v;
                } else {
                    reinterpret_cast<float*>(f->data[0])[i * channels + c] = v;
                }
            }
        }
        ret = avcodec_send_frame(enc, f);
        av_frame_free(&f);
    } else {
        ret = avcodec_send_frame(enc, nullptr);
    }
    if (ret < 0) {
        return fail(path, "can't encode the sound: " + av_text(ret));
    }
    for (;;) {
        AVPacket* p = av_packet_alloc();
        if (p == nullptr) {
            return fail(path, "out of memory");
        }
        ret = avcodec_receive_packet(enc, p);
        if (ret < 0) {
            av_packet_free(&p);
            if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) {
                return true;
            }
            return fail(path, "can't encode the sound: " + av_text(ret));
        }
        packets.push_back(p);
    }
}

}  // namespace

bool audio_has_encoder(out_kind kind)
{
    if (avcodec_find_encoder_by_name(encoder_name(kind)) == nullptr) {
        fprintf(stderr, "voska-render: this FFmpeg has no %s encoder (%s)\n", codec_label(kind),
                encoder_name(kind));
        return false;
    }
    return true;
}

bool audio_prepare(render_options const& o, unsigned long long frames)
{
    std::string const& path = o.audio;
    // The video's length in samples, and where in the sound it starts.
    size_t const length = static_cast<size_t>(frames * rate / o.fps);
    size_t const skip = static_cast<size_t>(o.from) * (rate / 1000);
    pcm sound;
    if (!decode(&sound, path, skip + length)) {
        return false;
    }
    for (std::vector<float>& c : sound.ch) {
        c.erase(c.begin(), c.begin() + static_cast<long>(std::min(skip, c.size())));
        c.resize(length, 0.0f);  // silence after a shorter sound
    }
    // A half cosine from full to nothing over the last second.
    size_t const fade = std::min(length, static_cast<size_t>(fade_seconds * rate));
    for (size_t i = 0; i < fade; ++i) {
        double const x = static_cast<double>(i + 1) / static_cast<double>(fade);
        float const gain = static_cast<float>(0.5 * (1 + std::cos(M_PI * x)));
        for (std::vector<float>& c : sound.ch) {
            c[length - fade + i] *= gain;
        }
    }

    AVCodec const* codec = avcodec_find_encoder_by_name(encoder_name(o.kind));
    if (codec == nullptr) {
        return audio_has_encoder(o.kind);
    }
    enc = avcodec_alloc_context3(codec);
    if (enc == nullptr) {
        return fail(path, "out of memory");
    }
    // Each codec's own first choice: planar float for FFmpeg's AAC,
    // interleaved float for libopus.
    enc->sample_fmt = o.kind == out_mp4 ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_FLT;
    enc->sample_rate = rate;
    av_channel_layout_default(&enc->ch_layout, channels);
    enc->bit_rate = o.kind == out_mp4 ? 192000 : 128000;
    enc->time_base = AVRational{1, rate};
    // Both muxers keep the codec's set-up in the header.
    enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int const ret = avcodec_open2(enc, codec, nullptr);
    if (ret < 0) {
        return fail(path, "can't open the sound's encoder: " + av_text(ret));
    }
    pts_shift = o.kind == out_webm ? enc->initial_padding : 0;
    size_t const step = enc->frame_size > 0 ? static_cast<size_t>(enc->frame_size) : 1024;
    bool const small_last = (codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) != 0;
    for (size_t at = 0; at < length; at += step) {
        size_t const n = std::min(step, length - at);
        if (n < step && !small_last) {
            for (std::vector<float>& c : sound.ch) {
                c.resize(at + step, 0.0f);
            }
        }
        if (!encode(sound, at, static_cast<int>(small_last ? n : step), path)) {
            return false;
        }
    }
    return encode(sound, 0, 0, path);
}

bool audio_add_stream(AVFormatContext* fmt)
{
    if (enc == nullptr) {
        return true;
    }
    stream = avformat_new_stream(fmt, nullptr);
    if (stream == nullptr || avcodec_parameters_from_context(stream->codecpar, enc) < 0) {
        return false;
    }
    stream->time_base = enc->time_base;
    return true;
}

int audio_write_until(AVFormatContext* fmt, long long ts, int tb_num, int tb_den)
{
    AVRational const tb{tb_num, tb_den};
    if (stream == nullptr) {
        return 0;
    }
    while (next_packet < packets.size()) {
        AVPacket* p = packets[next_packet];
        if (ts != AV_NOPTS_VALUE && av_compare_ts(p->pts, enc->time_base, ts, tb) > 0) {
            break;
        }
        av_packet_rescale_ts(p, enc->time_base, stream->time_base);
        p->stream_index = stream->index;
        ++next_packet;
        int const ret = av_interleaved_write_frame(fmt, p);  // takes the packet's data
        av_packet_free(&packets[next_packet - 1]);
        if (ret < 0) {
            return ret;
        }
    }
    return 0;
}

void audio_abandon()
{
    for (AVPacket*& p : packets) {
        av_packet_free(&p);
    }
    packets.clear();
    next_packet = 0;
    stream = nullptr;
    avcodec_free_context(&enc);
}
