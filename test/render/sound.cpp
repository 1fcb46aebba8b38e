/*
 * Makes test sounds, writes them to files and reads a file's first audio stream back as float
 * samples. write_sound keeps its FFmpeg objects in a writer and passes the samples through frame,
 * encoder and muxer. read_sound relies on the av_decoder functions, which hand each decoded frame
 * to keep, and keep appends it to the sound_track. snr and rms then measure a range of samples,
 * counting those past the end of a channel as silence.
 */
#include "sound.h"

#include "av_decode.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>

namespace {

// Owns what write_sound allocates, so each early return there releases it. st belongs to fmt and
// isn't freed separately; the file behind pb is closed first, since freeing the context doesn't
// close it.
struct writer {
    AVFormatContext* fmt = nullptr;
    AVCodecContext* enc = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* pkt = nullptr;
    AVStream* st = nullptr;

    ~writer()
    {
        av_packet_free(&pkt);
        av_frame_free(&frame);
        avcodec_free_context(&enc);
        if (fmt != nullptr) {
            avio_closep(&fmt->pb);
            avformat_free_context(fmt);
        }
    }

    // Writes out each packet the encoder has ready; EAGAIN means it wants more samples, EOF that
    // the flush is done.
    std::string drain()
    {
        for (;;) {
            int ret = avcodec_receive_packet(enc, pkt);
            if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) {
                return "";
            }
            if (ret < 0) {
                return "encoding: " + av_text(ret);
            }
            // The encoder counts in samples, but writing the header may have given the stream
            // another time base. With 1/1000 there, sample 24000 at 48000 Hz becomes 500.
            av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
            pkt->stream_index = 0;
            // This call takes over the packet's data and leaves pkt blank, so the loop needs no
            // unref.
            ret = av_interleaved_write_frame(fmt, pkt);
            if (ret < 0) {
                return "writing: " + av_text(ret);
            }
        }
    }
};

struct reader {
    av_decoder d;
    SwrContext* swr = nullptr;

    ~reader() { swr_free(&swr); }
};

// Appends one frame to t as floats, one plane a channel. The first frame sets up the converter,
// the channel count and the rate; later frames are converted with the same settings.
std::string keep(reader* r, AVFrame const* f, sound_track* t)
{
    if (r->swr == nullptr) {
        AVChannelLayout layout;
        // The same layout is used for input and output, so channels are neither mixed nor
        // reordered.
        av_channel_layout_default(&layout, f->ch_layout.nb_channels);
        int ret = swr_alloc_set_opts2(&r->swr, &layout, AV_SAMPLE_FMT_FLTP, f->sample_rate,
                                      &layout, static_cast<AVSampleFormat>(f->format),
                                      f->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&layout);
        if (ret >= 0) {
            ret = swr_init(r->swr);
        }
        if (ret < 0) {
            return "no conversion: " + av_text(ret);
        }
        t->channels = f->ch_layout.nb_channels;
        t->pcm.rate = f->sample_rate;
        t->pcm.ch.assign(static_cast<size_t>(t->channels), {});
    }
    // Taken before the loop, because size() looks at channel 0, which the first round already
    // lengthens.
    size_t const at = t->pcm.size();
    std::vector<uint8_t*> out;
    for (std::vector<float>& c : t->pcm.ch) {
        c.resize(at + static_cast<size_t>(f->nb_samples));
        // Taken after the resize, which may move the channel's samples.
        out.push_back(reinterpret_cast<uint8_t*>(c.data() + at));
    }
    int const got = swr_convert(r->swr, out.data(), f->nb_samples,
                                const_cast<uint8_t const**>(f->extended_data), f->nb_samples);
    // With equal rates nothing is resampled or held back, so any other count is a failure.
    if (got != f->nb_samples) {
        return "conversion failed";
    }
    return "";
}

}  // namespace

// channels must be 1 or 2, as the tables have two rows.
sound tone(int rate, int channels, double seconds)
{
    static double const pitches[2][6] = {{330, 440, 550, 660, 495, 385},
                                         {262, 349, 415, 523, 294, 370}};
    static double const level[2] = {0.4, 0.3};
    sound s;
    s.rate = rate;
    size_t const n = static_cast<size_t>(seconds * rate + 0.5);
    s.ch.assign(static_cast<size_t>(channels), std::vector<float>(n));
    for (int c = 0; c < channels; ++c) {
        double phase = 0;
        for (size_t i = 0; i < n; ++i) {
            // At 48000 Hz the second pitch starts at sample 12000, and sample 72000 (1.5 seconds)
            // wraps round to the first.
            size_t const step = static_cast<size_t>(4.0 * i / rate) % 6;
            s.ch[c][i] = static_cast<float>(level[c] * std::sin(phase));
            phase += 2 * M_PI * pitches[c][step] / rate;
        }
    }
    return s;
}

std::string write_sound(std::string const& path, char const* muxer, char const* encoder,
                        sound const& s)
{
    writer w;
    int ret = avformat_alloc_output_context2(&w.fmt, nullptr, muxer, path.c_str());
    if (ret < 0) {
        return "muxer: " + av_text(ret);
    }
    AVCodec const* codec = avcodec_find_encoder_by_name(encoder);
    if (codec == nullptr) {
        return std::string("no encoder ") + encoder;
    }
    w.st = avformat_new_stream(w.fmt, nullptr);
    w.enc = avcodec_alloc_context3(codec);
    w.frame = av_frame_alloc();
    w.pkt = av_packet_alloc();
    if (w.st == nullptr || w.enc == nullptr || w.frame == nullptr || w.pkt == nullptr) {
        return "out of memory";
    }
    int const channels = static_cast<int>(s.ch.size());
    // Interleaved 16-bit samples are what the loop below fills in, so the named encoder must
    // accept them.
    w.enc->sample_fmt = AV_SAMPLE_FMT_S16;
    w.enc->sample_rate = s.rate;
    av_channel_layout_default(&w.enc->ch_layout, channels);
    w.enc->time_base = AVRational{1, s.rate};
    ret = avcodec_open2(w.enc, codec, nullptr);
    if (ret < 0) {
        return "encoder: " + av_text(ret);
    }
    // Done after the encoder is opened, which can add header data the muxer needs, and before the
    // header is written.
    avcodec_parameters_from_context(w.st->codecpar, w.enc);
    w.st->time_base = w.enc->time_base;
    ret = avio_open(&w.fmt->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (ret < 0) {
        return "open: " + av_text(ret);
    }
    ret = avformat_write_header(w.fmt, nullptr);
    if (ret < 0) {
        return "header: " + av_text(ret);
    }
    // A frame_size of 0 means the encoder takes any length, as PCM does. With 1024, a sound of
    // 2500 samples goes out as 1024, 1024 and 452.
    int const step = w.enc->frame_size > 0 ? w.enc->frame_size : 1024;
    for (size_t at = 0; at < s.size(); at += static_cast<size_t>(step)) {
        int const n = static_cast<int>(std::min(static_cast<size_t>(step), s.size() - at));
        // Unref resets the frame after each round, so its format, length, rate and layout are set
        // again before a new buffer is requested.
        w.frame->format = w.enc->sample_fmt;
        w.frame->nb_samples = n;
        w.frame->sample_rate = s.rate;
        av_channel_layout_copy(&w.frame->ch_layout, &w.enc->ch_layout);
        ret = av_frame_get_buffer(w.frame, 0);
        if (ret < 0) {
            return "frame: " + av_text(ret);
        }
        int16_t* data = reinterpret_cast<int16_t*>(w.frame->data[0]);
        for (int i = 0; i < n; ++i) {
            for (int c = 0; c < channels; ++c) {
                // Scales 1 to 32767, so 0.4 becomes 13107; a sample outside -1 to 1 wouldn't fit
                // in 16 bits.
                data[i * channels + c] =
                    static_cast<int16_t>(std::lround(s.ch[c][at + i] * 32767.0));
            }
        }
        // The encoder's time base is one sample, so the offset serves directly as the timestamp.
        w.frame->pts = static_cast<long long>(at);
        ret = avcodec_send_frame(w.enc, w.frame);
        av_frame_unref(w.frame);
        if (ret < 0) {
            return "encoding: " + av_text(ret);
        }
        std::string const why = w.drain();
        if (!why.empty()) {
            return why;
        }
    }
    // A null frame makes the encoder give up what it still holds, which must be written before the
    // trailer.
    avcodec_send_frame(w.enc, nullptr);
    std::string const why = w.drain();
    if (!why.empty()) {
        return why;
    }
    ret = av_write_trailer(w.fmt);
    return ret < 0 ? "trailer: " + av_text(ret) : "";
}

// Expects a fresh t, since audio_streams is added to and not reset.
std::string read_sound(std::string const& path, sound_track* t)
{
    reader r;
    std::string const opened = av_open_file(&r.d, path);
    if (!opened.empty()) {
        return opened;
    }
    int const ret = avformat_find_stream_info(r.d.fmt, nullptr);
    if (ret < 0) {
        return "stream info: " + av_text(ret);
    }
    int index = -1;
    for (unsigned int i = 0; i < r.d.fmt->nb_streams; ++i) {
        if (r.d.fmt->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            ++t->audio_streams;
            // Keeps the first audio stream but goes on, so that all of them are counted.
            if (index < 0) {
                index = static_cast<int>(i);
            }
        }
    }
    if (index < 0) {
        return "no audio stream";
    }
    AVStream const* st = r.d.fmt->streams[index];
    t->codec = avcodec_get_name(st->codecpar->codec_id);
    std::string const why = av_open_stream(&r.d, index);
    if (!why.empty()) {
        return why;
    }
    return av_decode_all(&r.d, nullptr, [&](AVFrame const* f) { return keep(&r, f, t); });
}

// Sums over the channels both sounds have and gives one ratio for them together; an extra channel
// on either side is ignored. If got is want at half amplitude, noise is a quarter of signal and
// the result is about 6 dB; if got is silent, 0 dB.
double snr(sound const& want, sound const& got, size_t from, size_t n)
{
    double signal = 0, noise = 0;
    for (size_t c = 0; c < want.ch.size() && c < got.ch.size(); ++c) {
        for (size_t i = from; i < from + n; ++i) {
            double const w = i < want.ch[c].size() ? want.ch[c][i] : 0;
            double const g = i < got.ch[c].size() ? got.ch[c][i] : 0;
            signal += w * w;
            noise += (w - g) * (w - g);
        }
    }
    return noise == 0 ? 99 : 10 * std::log10(signal / noise);
}

// c must be an existing channel. The sum is divided by n even where samples are missing, so a
// range past the end reads quieter. A sine of amplitude 0.4 over whole periods gives about 0.283.
double rms(sound const& s, int c, size_t from, size_t n)
{
    double sum = 0;
    for (size_t i = from; i < from + n; ++i) {
        double const v = i < s.ch[c].size() ? s.ch[c][i] : 0;
        sum += v * v;
    }
    return n == 0 ? 0 : std::sqrt(sum / static_cast<double>(n));
}
