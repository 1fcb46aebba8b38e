// Videos through FFmpeg's libraries: H.264 in MP4, VP9 in WebM, GIF.
//
// H.264 and VP9 get 4:2:0 in BT.709 at limited range, converted from the
// GL's RGB by libswscale with those coefficients and tagged so in both the
// stream and the container, which is what players assume for HD video
// anyway.  The GIF takes the frames as they are, through the palette.
#include "render.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

AVFormatContext* fmt;
AVCodecContext* enc;
AVStream* stream;
SwsContext* sws;
AVFrame* frame;      // what every frame handed to an encoder is made like
AVFrame* rgb_frame;  // the GL's pixels, wrapped for libswscale
// The converted frames, one for each slot of the pipeline: a frame is
// converted on a worker while the writer hands the one before to the
// encoder.
std::vector<AVFrame*> converted;
AVPacket* pkt;
std::string out_path;
render_options opts;
bool global_header;
// A WebM long enough is encoded in pieces, so many at once (pieces.cpp);
// 1: one encoder, enc, for the whole.
unsigned int at_once = 1;
AVRational enc_time_base;
uint32_t gif_colours[256];
bool header_written;

// x264's preset.  On the whole show at 1920x1080 and CRF 18, "veryfast" made
// the smallest file of the presets from "superfast" to "medium" (2.5 MB
// against 2.9 for "fast"), at the same PSNR against a lossless recording
// (53 dB) and with the least CPU time but for the two fastest, whose files
// are 2.7 and 3.1 times as big.
char const x264_preset[] = "veryfast";
// libvpx's VP9 in "good" mode at speed 5 (the fastest there), with rows
// encoded on several threads (row-mt) and four tile columns (tile-columns 2,
// the most 1920 pixels allow): what is usually picked for sharing.  On the
// whole show at 1920x1080 FFmpeg's own VP9 took 86 CPU-s against 139 at
// speed 4 without tiles, for a file 7 % bigger, but hardly less time: libvpx
// threads within a frame only, and on the show's flat frames kept about two
// CPUs busy (the "realtime" deadline at speed 8: 29 s, a file 1.7 times as
// big).  So a WebM is encoded in pieces, several at once (pieces.cpp).
char const vp9_cpu_used[] = "5";

// x264's frame threads, which hold most of the recorder's memory: x264 takes
// 1.5 a CPU by default, each with frames of its own (about 24 MiB at
// 1920x1080, 59 at 3840x2160, with some 700 MiB more of lookahead at 4K).
// On 15 CPUs the encoder alone (FFmpeg's own, same frames and settings)
// took 7.6 to 8.5 s with 10 threads, 7.0 with 12, 6.2 with 16 and 6.4 to
// 9.4 with 22, on a shared machine; the recorder's peak was 629, 675 and 910
// MiB with 10, 12 and 22.  So: at most 10, and fewer for frames larger than
// 1920x1080 (6 at 3840x2160), whatever the number of CPUs.
int x264_threads(int width, int height)
{
    double const pixels = static_cast<double>(width) * height;
    int const by_size = static_cast<int>(6 * 3840.0 * 2160.0 / pixels);
    int const by_cpus = static_cast<int>(cpu_count()) * 3 / 2;
    return std::max(1, std::min({10, by_size, std::max(1, by_cpus)}));
}

char const* encoder_name(out_kind kind)
{
    return kind == out_mp4 ? "libx264" : kind == out_webm ? "libvpx-vp9" : "gif";
}

char const* codec_label(out_kind kind)
{
    return kind == out_mp4 ? "H.264" : kind == out_webm ? "VP9" : "GIF";
}

char const* muxer_name(out_kind kind)
{
    return kind == out_mp4 ? "mp4" : kind == out_webm ? "webm" : "gif";
}

// While the pipeline runs, a failure only says so: the other threads may
// still be using what video_abandon frees, which the caller does after.
bool say(char const* what, int err)
{
    fprintf(stderr, "voska-render: %s: %s: %s\n", out_path.c_str(), what, av_text(err).c_str());
    return false;
}

bool fail(char const* what, int err)
{
    say(what, err);
    video_abandon();
    return false;
}

bool write_packet(AVPacket* p);

// Moves whatever the encoder has ready into the file.
bool drain()
{
    for (;;) {
        int ret = avcodec_receive_packet(enc, pkt);
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) {
            return true;
        }
        if (ret < 0) {
            return say("encoding failed", ret);
        }
        if (!write_packet(pkt)) {
            return false;
        }
    }
}

void tag_colours(AVCodecContext* c)
{
    c->color_primaries = AVCOL_PRI_BT709;
    c->color_trc = AVCOL_TRC_BT709;
    c->colorspace = AVCOL_SPC_BT709;
    c->color_range = AVCOL_RANGE_MPEG;
    c->chroma_sample_location = AVCHROMA_LOC_LEFT;
}

// An encoder opened with the recorder's settings for o (threads: 0 for its
// own choice), or null with *err set.
AVCodecContext* make_encoder(render_options const& o, uint32_t const* palette, int threads,
                             int* err)
{
    AVCodec const* codec = avcodec_find_encoder_by_name(encoder_name(o.kind));
    AVCodecContext* c = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
    if (c == nullptr) {
        *err = codec == nullptr ? AVERROR_ENCODER_NOT_FOUND : AVERROR(ENOMEM);
        return nullptr;
    }
    int const fps = static_cast<int>(o.fps);
    c->width = o.width;
    c->height = o.height;
    c->time_base = AVRational{1, fps};
    c->framerate = AVRational{fps, 1};
    c->sample_aspect_ratio = AVRational{1, 1};
    c->thread_count = 0;  // as many as the machine has
    if (global_header) {
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    AVDictionary* codec_opts = nullptr;
    if (o.kind == out_gif) {
        c->pix_fmt = AV_PIX_FMT_PAL8;
        memcpy(gif_colours, palette, sizeof gif_colours);
    } else {
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        tag_colours(c);
        // A key frame every two seconds, for seeking and streams.
        c->gop_size = 2 * fps;
        int const crf = o.crf >= 0 ? o.crf : o.kind == out_mp4 ? default_crf_mp4 : default_crf_webm;
        av_dict_set_int(&codec_opts, "crf", crf, 0);
        if (o.kind == out_mp4) {
            av_dict_set(&codec_opts, "preset", x264_preset, 0);
            c->thread_count = x264_threads(o.width, o.height);
            // x264's lookahead (the pass that picks frame types for its rate
            // control) gets threads / 6 threads of its own by default; on the
            // show's flat frames that one thread held the encoder to about
            // 70 frames a second at 1920x1080.  With 4 (a third of the CPUs
            // at most), the whole show took 11.3 s instead of 14.6 on 15.
            int const lookahead = std::min(4, std::max(1, static_cast<int>(cpu_count()) / 3));
            // x264's own adaptive quantisation is kept: in the fade to black
            // the dark frames already score higher against the screen than
            // the bright ones, and aq-mode 3 (its bias to dark scenes),
            // stronger AQ, qcomp 0.8, smaller dead zones, no mb-tree or a
            // tune moved their error by 1 dB at most, for up to 22 % more
            // bytes.
            av_dict_set(&codec_opts, "x264-params",
                        ("lookahead-threads=" + std::to_string(lookahead)).c_str(), 0);
        } else {
            c->bit_rate = 0;  // constant quality
            av_dict_set(&codec_opts, "deadline", "good", 0);
            av_dict_set(&codec_opts, "cpu-used", vp9_cpu_used, 0);
            av_dict_set(&codec_opts, "row-mt", "1", 0);
            av_dict_set(&codec_opts, "tile-columns", "2", 0);
        }
    }
    if (threads > 0) {
        c->thread_count = threads;
    }
    *err = avcodec_open2(c, codec, &codec_opts);
    av_dict_free(&codec_opts);
    if (*err < 0) {
        avcodec_free_context(&c);
    }
    return c;
}

AVCodecContext* open_piece_encoder(int threads, int* err)
{
    return make_encoder(opts, nullptr, threads, err);
}

unsigned long long gop_frames(render_options const& o)
{
    return 2ULL * o.fps;  // the encoders' gop_size
}

// Writes a packet of the pictures, in the encoder's time base, with the
// sound that goes before it.
bool write_packet(AVPacket* p)
{
    if (p->duration == 0) {
        p->duration = 1;  // one frame; the GIF's last delay comes from it
    }
    av_packet_rescale_ts(p, enc_time_base, stream->time_base);
    p->stream_index = stream->index;
    int ret = audio_write_until(fmt, p->dts, stream->time_base.num, stream->time_base.den);
    if (ret >= 0) {
        ret = av_interleaved_write_frame(fmt, p);
    }
    // The file's errors wait in its buffer; stop at the first.
    if (ret >= 0 && fmt->pb->error < 0) {
        ret = fmt->pb->error;
    }
    if (ret < 0) {
        return say("can't write", ret);
    }
    return true;
}

}  // namespace

std::string av_text(int err)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = "";
    av_strerror(err, buf, sizeof buf);
    return buf;
}

std::vector<size_t> video_draw_order(render_options const& o, unsigned long long frames)
{
    if (o.kind == out_webm) {
        unsigned int const n = pieces_lanes(frames, gop_frames(o));
        if (n > 1) {
            return pieces_order(frames, gop_frames(o), n);
        }
    }
    std::vector<size_t> order(static_cast<size_t>(frames));
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    return order;
}

bool video_has_encoder(out_kind kind)
{
    // Errors only: the libraries' notes and statistics are not for users.
    av_log_set_level(AV_LOG_ERROR);
    if (avcodec_find_encoder_by_name(encoder_name(kind)) == nullptr) {
        fprintf(stderr, "voska-render: this FFmpeg has no %s encoder (%s)\n", codec_label(kind),
                encoder_name(kind));
        return false;
    }
    if (av_guess_format(muxer_name(kind), nullptr, nullptr) == nullptr) {
        fprintf(stderr, "voska-render: this FFmpeg cannot write %s files\n", muxer_name(kind));
        return false;
    }
    return true;
}

bool video_open(std::string const& path, render_options const& o, uint32_t const* palette,
                unsigned long long frames, size_t slots)
{
    out_path = o.out;
    opts = o;
    global_header = false;
    int ret = avformat_alloc_output_context2(&fmt, nullptr, muxer_name(o.kind), nullptr);
    if (ret < 0) {
        return fail("no muxer", ret);
    }
    // "file:" and nothing but files: a name with a colon in it is a name.
    std::string const url = "file:" + path;
    fmt->url = av_strdup(url.c_str());
    av_opt_set(fmt, "protocol_whitelist", "file", 0);
    global_header = (fmt->oformat->flags & AVFMT_GLOBALHEADER) != 0;
    stream = avformat_new_stream(fmt, nullptr);
    pkt = av_packet_alloc();
    frame = av_frame_alloc();
    if (fmt->url == nullptr || stream == nullptr || pkt == nullptr || frame == nullptr) {
        return fail("out of memory", AVERROR(ENOMEM));
    }

    enc = make_encoder(o, palette, 0, &ret);
    if (enc == nullptr) {
        return fail("can't open the encoder", ret);
    }
    ret = avcodec_parameters_from_context(stream->codecpar, enc);
    if (ret < 0) {
        return fail("can't set up the stream", ret);
    }
    stream->time_base = enc->time_base;
    stream->avg_frame_rate = enc->framerate;
    enc_time_base = enc->time_base;
    at_once = o.kind == out_webm ? pieces_lanes(frames, gop_frames(o)) : 1;
    if (!audio_add_stream(fmt)) {
        return fail("can't set up the sound's stream", AVERROR(ENOMEM));
    }

    AVDictionary* io_opts = nullptr;
    av_dict_set(&io_opts, "protocol_whitelist", "file", 0);
    ret = avio_open2(&fmt->pb, fmt->url, AVIO_FLAG_WRITE, nullptr, &io_opts);
    av_dict_free(&io_opts);
    if (ret < 0) {
        return fail("can't open", ret);
    }
    AVDictionary* mux_opts = nullptr;
    if (o.kind == out_mp4) {
        // The index at the front, so that playing can start before the end
        // has arrived.
        av_dict_set(&mux_opts, "movflags", "+faststart", 0);
    }
    ret = avformat_write_header(fmt, &mux_opts);
    av_dict_free(&mux_opts);
    if (ret < 0) {
        return fail("can't write the header", ret);
    }
    header_written = true;

    frame->format = enc->pix_fmt;
    frame->width = o.width;
    frame->height = o.height;
    frame->color_primaries = enc->color_primaries;
    frame->color_trc = enc->color_trc;
    frame->colorspace = enc->colorspace;
    frame->color_range = enc->color_range;
    converted.assign(slots, nullptr);
    if (o.kind != out_gif) {
        // In slices on as many threads as there are CPUs: one thread
        // converts 1920x1080 at about 80 frames a second, too few.
        sws = sws_alloc_context();
        rgb_frame = av_frame_alloc();
        if (sws == nullptr || rgb_frame == nullptr) {
            return fail("out of memory", AVERROR(ENOMEM));
        }
        av_opt_set_int(sws, "srcw", o.width, 0);
        av_opt_set_int(sws, "srch", o.height, 0);
        av_opt_set_int(sws, "src_format", AV_PIX_FMT_BGR0, 0);
        av_opt_set_int(sws, "dstw", o.width, 0);
        av_opt_set_int(sws, "dsth", o.height, 0);
        av_opt_set_int(sws, "dst_format", AV_PIX_FMT_YUV420P, 0);
        av_opt_set_int(sws, "sws_flags", SWS_BILINEAR | SWS_ACCURATE_RND, 0);
        av_opt_set_int(sws, "threads", 0, 0);
        ret = sws_init_context(sws, nullptr, nullptr);
        if (ret < 0) {
            return fail("no colour conversion", ret);
        }
        // From full-range RGB to BT.709 at limited range.
        int const* bt709 = sws_getCoefficients(SWS_CS_ITU709);
        sws_setColorspaceDetails(sws, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
        rgb_frame->format = AV_PIX_FMT_BGR0;
        rgb_frame->width = o.width;
        rgb_frame->height = o.height;
    }
    if (at_once > 1) {
        // The pieces' encoders do the work; this one only told the stream.
        avcodec_free_context(&enc);
        pieces_start(at_once, frames, gop_frames(o), open_piece_encoder);
    }
    return true;
}

bool video_convert(unsigned char const* bgra, size_t slot)
{
    // A piece's encoder keeps the frame, so it gets a new one each time;
    // otherwise the slot's frame is used again.
    AVFrame*& target = converted[slot];
    int ret = 0;
    if (target == nullptr) {
        target = av_frame_alloc();
        if (target == nullptr || av_frame_copy_props(target, frame) < 0) {
            av_frame_free(&target);
            return say("out of memory", AVERROR(ENOMEM));
        }
        target->format = frame->format;
        target->width = frame->width;
        target->height = frame->height;
        ret = av_frame_get_buffer(target, 0);
    } else {
        ret = av_frame_make_writable(target);
    }
    if (ret < 0) {
        return say("out of memory", ret);
    }
    if (sws != nullptr) {
        // The GL's rows run bottom first: start at the last, step backwards.
        int const stride = target->width * 4;
        rgb_frame->data[0] = const_cast<uint8_t*>(bgra) + static_cast<size_t>(target->height - 1) * stride;
        rgb_frame->linesize[0] = -stride;
        ret = sws_scale_frame(sws, target, rgb_frame);
    } else {
        gif_palette_map(target->data[0], target->linesize[0], bgra, target->width,
                        target->height);
        memcpy(target->data[1], gif_colours, sizeof gif_colours);
    }
    return ret >= 0 ? true : say("colour conversion failed", ret);
}

bool video_frame(long long pts, size_t slot)
{
    AVFrame* target = converted[slot];
    target->pts = pts;
    if (at_once > 1) {
        converted[slot] = nullptr;
        int const ret = pieces_frame(target);  // which frees it
        return ret >= 0 ? true : say("encoding failed", ret);
    }
    int const ret = avcodec_send_frame(enc, target);
    if (ret < 0) {
        return say("encoding failed", ret);
    }
    return drain();
}

bool video_close()
{
    int ret = 0;
    if (at_once > 1) {
        std::vector<AVPacket*> all;
        ret = pieces_finish(&all);
        bool ok = ret >= 0;
        for (AVPacket*& p : all) {
            ok = ok && write_packet(p);
            av_packet_free(&p);
        }
        if (ret < 0) {
            return fail("encoding failed", ret);
        }
        if (!ok) {
            video_abandon();
            return false;
        }
    } else {
        ret = avcodec_send_frame(enc, nullptr);
        if (ret < 0) {
            return fail("encoding failed", ret);
        }
        if (!drain()) {
            video_abandon();
            return false;
        }
    }
    ret = audio_write_until(fmt, AV_NOPTS_VALUE, 1, 1);
    if (ret >= 0 && fmt->pb->error < 0) {
        ret = fmt->pb->error;
    }
    if (ret < 0) {
        return fail("can't write", ret);
    }
    ret = av_write_trailer(fmt);
    header_written = false;
    if (ret < 0) {
        return fail("can't finish the file", ret);
    }
    // A full disk may show only at the last flush.
    avio_flush(fmt->pb);
    ret = fmt->pb->error;
    if (ret >= 0) {
        ret = avio_closep(&fmt->pb);
    }
    if (ret < 0) {
        return fail("can't write", ret);
    }
    video_abandon();
    return true;
}

void video_abandon()
{
    // Only the trailer frees what a muxer holds back (the GIF's last frame),
    // so it is written even into a file that is about to go.
    if (header_written) {
        av_write_trailer(fmt);
        header_written = false;
    }
    if (fmt != nullptr) {
        avio_closep(&fmt->pb);
        avformat_free_context(fmt);
        fmt = nullptr;
    }
    stream = nullptr;
    avcodec_free_context(&enc);
    av_frame_free(&frame);
    for (AVFrame*& f : converted) {
        av_frame_free(&f);
    }
    converted.clear();
    if (rgb_frame != nullptr) {
        rgb_frame->data[0] = nullptr;  // not ours
    }
    av_frame_free(&rgb_frame);
    av_packet_free(&pkt);
    sws_freeContext(sws);
    sws = nullptr;
    pieces_abandon();
    at_once = 1;
    audio_abandon();
}
