/*
 * Reads a video back into a video_file: what the container says, what the stream says, and each
 * decoded frame as packed RGB with its time. read_video copies the container's colour tags first,
 * then lets libavformat probe, opens the decoder and hands packets and frames to two callbacks,
 * the second of which calls keep. Errors travel as text, and an empty string means success. Lists
 * and counts in the video_file are added to, so it has to come in fresh.
 */
#include "video_read.h"

#include "av_decode.h"

extern "C" {
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <cstdio>
#include <cstring>

int const tag_bt709 = AVCOL_SPC_BT709;  // the same value (1) in all three enums
int const tag_limited = AVCOL_RANGE_MPEG;

namespace {

static_assert(AVCOL_PRI_BT709 == 1 && AVCOL_TRC_BT709 == 1 && AVCOL_SPC_BT709 == 1,
              "BT.709 is 1 in every colour enum");

struct reader {
    av_decoder d;
    SwsContext* sws = nullptr;
    int sws_format = -1;

    // sws is still null when reading stops before the first frame; sws_freeContext accepts that.
    ~reader() { sws_freeContext(sws); }
};

std::string keep(reader* r, AVFrame const* f, AVStream const* st, video_file* v)
{
    // Only the first frame sets the stream's tags and pixel format; frames stops being empty at
    // the end of this call.
    if (v->frames.empty()) {
        v->stream = {f->color_primaries, f->color_trc, f->colorspace, f->color_range};
        char const* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(f->format));
        v->pix_fmt = name != nullptr ? name : "";
    }
    // The converter is kept from frame to frame and rebuilt when the pixel format changes; the
    // initial -1 matches no real format.
    if (r->sws == nullptr || r->sws_format != f->format) {
        sws_freeContext(r->sws);
        r->sws = sws_getContext(f->width, f->height, static_cast<AVPixelFormat>(f->format),
                                f->width, f->height, AV_PIX_FMT_RGB24,
                                SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT,
                                nullptr, nullptr, nullptr);
        if (r->sws == nullptr) {
            return "no conversion to RGB";
        }
        r->sws_format = f->format;
        AVPixFmtDescriptor const* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(f->format));
        // Left alone, swscale would take YUV as BT.601 and shift the colours. RGB and palette
        // formats have no such matrix to set.
        if (d != nullptr && !(d->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL))) {
            int const* bt709 = sws_getCoefficients(SWS_CS_ITU709);
            // BT.709 is used whatever the frame's tag says. Only AVCOL_RANGE_JPEG counts as full
            // range, so an untagged frame is read as limited. The output is full range, with
            // brightness 0 and contrast and saturation at 1.0 (1 << 16).
            sws_setColorspaceDetails(r->sws, bt709, f->color_range == AVCOL_RANGE_JPEG, bt709,
                                     1, 0, 1 << 16, 1 << 16);
        }
    }
    image img;
    img.width = f->width;
    img.height = f->height;
    img.rgb.resize(static_cast<size_t>(f->width) * f->height * 3);
    uint8_t* dst[1] = {img.rgb.data()};
    int const dst_stride[1] = {f->width * 3};
    sws_scale(r->sws, f->data, f->linesize, 0, f->height, dst, dst_stride);
    v->frames.push_back(std::move(img));
    long long const ts = f->best_effort_timestamp;
    // -1 stands for a frame without a time; pushing it keeps seconds and frames the same length.
    v->seconds.push_back(ts == AV_NOPTS_VALUE ? -1 : ts * av_q2d(st->time_base));
    return "";
}

// The four-letter types of the boxes at the top of an ISO media file.
std::vector<std::string> top_boxes(std::string const& path)
{
    std::vector<std::string> types;
    FILE* fp = fopen(path.c_str(), "rb");
    if (fp == nullptr) {
        return types;
    }
    long long at = 0;
    unsigned char h[16];
    // A box's size counts its own header, so adding it leads to the next box: after one of 32
    // bytes at 0 comes the one at 32. A short read at the end of the file ends the loop.
    while (fseek(fp, static_cast<long>(at), SEEK_SET) == 0 && fread(h, 1, 8, fp) == 8) {
        unsigned long long size = static_cast<unsigned long long>(h[0]) << 24 | h[1] << 16 |
                                  h[2] << 8 | h[3];
        types.emplace_back(reinterpret_cast<char*>(h + 4), 4);
        // A size of 1 means that the real one follows the type as 64 bits, high byte first.
        if (size == 1 && fread(h + 8, 1, 8, fp) == 8) {
            size = 0;
            for (int i = 8; i < 16; ++i) {
                size = size << 8 | h[i];
            }
        }
        // Size 0 means that the box runs to the end of the file, so nothing follows it; without
        // this stop the same header would be read forever.
        if (size < 8) {
            break;
        }
        at += static_cast<long long>(size);
    }
    fclose(fp);
    return types;
}

}  // namespace

std::string read_video(std::string const& path, video_file* v)
{
    reader r;
    std::string const opened = av_open_file(&r.d, path);
    if (!opened.empty()) {
        return opened;
    }
    v->format = r.d.fmt->iformat->name;
    v->streams = static_cast<int>(r.d.fmt->nb_streams);
    int index = -1;
    for (unsigned int i = 0; i < r.d.fmt->nb_streams; ++i) {
        AVCodecParameters const* p = r.d.fmt->streams[i]->codecpar;
        if (p->codec_type == AVMEDIA_TYPE_VIDEO) {
            ++v->video_streams;
            if (index < 0) {
                index = static_cast<int>(i);
                // Read now, before probing the stream could fill them in
                // from the codec's own headers.
                v->container = {p->color_primaries, p->color_trc, p->color_space,
                                p->color_range};
            }
        }
    }
    if (index < 0) {
        return "no video stream";
    }
    int const ret = avformat_find_stream_info(r.d.fmt, nullptr);
    if (ret < 0) {
        return "stream info: " + av_text(ret);
    }
    AVStream const* st = r.d.fmt->streams[index];
    // libavformat counts this in microseconds: 2000000 becomes 2 seconds. -1 means unknown.
    v->duration = r.d.fmt->duration != AV_NOPTS_VALUE ? r.d.fmt->duration / 1e6 : -1;
    if (v->format.find("mp4") != std::string::npos) {
        v->boxes = top_boxes(path);
    }
    v->codec = avcodec_get_name(st->codecpar->codec_id);
    v->width = st->codecpar->width;
    v->height = st->codecpar->height;
    v->rate_num = st->avg_frame_rate.num;
    v->rate_den = st->avg_frame_rate.den;

    std::string const why = av_open_stream(&r.d, index, [](AVCodecContext* dec) {
        // Only what the stream itself says, in the frames' tags.
        dec->color_primaries = AVCOL_PRI_UNSPECIFIED;
        dec->color_trc = AVCOL_TRC_UNSPECIFIED;
        dec->colorspace = AVCOL_SPC_UNSPECIFIED;
        dec->color_range = AVCOL_RANGE_UNSPECIFIED;
    });
    if (!why.empty()) {
        return why;
    }
    // Packets come in decoding order, which differs from the order of showing when frames are
    // reordered, so durations[i] need not belong to frames[i].
    return av_decode_all(
        &r.d,
        [&](AVPacket const* pkt) { v->durations.push_back(pkt->duration * av_q2d(st->time_base)); },
        [&](AVFrame const* f) { return keep(&r, f, st, v); });
}
