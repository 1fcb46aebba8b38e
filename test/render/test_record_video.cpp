// Recordings read back with FFmpeg's demuxers and decoders: one video
// stream of the right codec, size, rate and frame count, colour tagged in
// the stream and the container, and each frame the renderer's own PNG of
// its show time, within what the codec loses.
#include "video_read.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct kind {
    char const* name;
    char const* ext;
    char const* format;  // the demuxer's name
    char const* codec;
    bool yuv;            // 4:2:0, tagged BT.709 at limited range
    double psnr;         // a frame against its still, at least (dB)
};

void PrintTo(kind const& k, std::ostream* os)
{
    *os << k.name;
}

// The bounds lie a few dB under the least that the default settings gave
// at these sizes (34 dB for H.264 and VP9, where 4:2:0 halves the colour
// of the numbered pictures' sharp edges; 48 dB for the GIF, whose palette
// loses only in the photo's gradients).  A frame of another time scores
// about 17 dB mid-flight, and one of another picture 9.5 dB.
kind const kinds[] = {
    {"mp4", "mp4", "mov,mp4,m4a,3gp,3g2,mj2", "h264", true, 30},
    {"webm", "webm", "matroska,webm", "vp9", true, 30},
    {"gif", "gif", "gif", "gif", false, 40},
};

class record : public render_test {
protected:
    // Records into NAME and reads it back.
    void record_and_read(std::string const& args, std::string const& name, video_file* v)
    {
        render_result const r = render(args + " " + name);
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(r.err, "");
        std::string const why = read_video(dir + "/" + name, v);
        ASSERT_EQ(why, "");
    }
    // The renderer's PNG of each time, at the same size and seed.
    void stills(std::string const& args, std::vector<unsigned int> const& times)
    {
        std::string cmd = args + " stills";
        for (unsigned int t : times) {
            cmd += " " + std::to_string(t);
        }
        render_result const r = render(cmd);
        ASSERT_EQ(r.status, 0) << r.err;
        for (unsigned int t : times) {
            char name[64];
            snprintf(name, sizeof name, "/stills/frame-%05u.png", t);
            ASSERT_TRUE(read_png(dir + name, &still[t])) << name;
        }
    }
    std::map<unsigned int, image> still;
};

class record_kind : public record, public ::testing::WithParamInterface<kind> {
};

void expect_bt709(colour_tags const& c, bool with_primaries, char const* where)
{
    if (with_primaries) {
        EXPECT_EQ(c.primaries, tag_bt709) << where;
        EXPECT_EQ(c.transfer, tag_bt709) << where;
    }
    EXPECT_EQ(c.matrix, tag_bt709) << where;
    EXPECT_EQ(c.range, tag_limited) << where;
}

// 2050 is picture 3 and 3050 picture 2 (each second's first 100 ms), so the
// two ends of the clip are different pictures.
TEST_P(record_kind, a_clip_is_one_stream_from_its_first_to_its_last_frame)
{
    kind const& k = GetParam();
    std::string const args = "--size 320x180 --seed 7";
    video_file v;
    ASSERT_NO_FATAL_FAILURE(
        record_and_read(args + " --fps 20 --from 2050 --to 3100", std::string("clip.") + k.ext, &v));
    EXPECT_EQ(v.format, k.format);
    EXPECT_EQ(v.streams, 1);
    EXPECT_EQ(v.video_streams, 1);
    EXPECT_EQ(v.codec, k.codec);
    EXPECT_EQ(v.width, 320);
    EXPECT_EQ(v.height, 180);
    EXPECT_EQ(v.rate_num, 20);
    EXPECT_EQ(v.rate_den, 1);
    ASSERT_EQ(v.frames.size(), 21u);
    EXPECT_NEAR(v.duration, 21 / 20.0, 1e-3);
    for (size_t i = 0; i < v.seconds.size(); ++i) {
        EXPECT_NEAR(v.seconds[i], i / 20.0, 1e-3) << "frame " << i;
    }
    if (std::string(k.codec) == "h264") {
        // The index (moov) before the frames (mdat), so it streams.
        auto const moov = std::find(v.boxes.begin(), v.boxes.end(), "moov");
        auto const mdat = std::find(v.boxes.begin(), v.boxes.end(), "mdat");
        EXPECT_TRUE(moov < mdat && mdat != v.boxes.end()) << ::testing::PrintToString(v.boxes);
    }
    if (k.yuv) {
        EXPECT_EQ(v.pix_fmt, "yuv420p");
        expect_bt709(v.container, true, "container");
        // VP9's own header carries the matrix and the range only.
        expect_bt709(v.stream, std::string(k.codec) == "h264", "stream");
    }

    ASSERT_NO_FATAL_FAILURE(stills(args, {2050, 3050}));
    EXPECT_GE(psnr(still[2050], v.frames.front()), k.psnr);
    EXPECT_GE(psnr(still[3050], v.frames.back()), k.psnr);
    EXPECT_LT(psnr(still[3050], v.frames.front()), k.psnr - 10);
}

// Mid-flight everything moves: each frame is nearest the still of its own
// time (floor(i * 1000 / 30)), not of its neighbours 33 ms away.
TEST_P(record_kind, frames_follow_the_show_clock)
{
    kind const& k = GetParam();
    std::string const args = "--size 320x180 --seed 7";
    video_file v;
    ASSERT_NO_FATAL_FAILURE(
        record_and_read(args + " --fps 30 --from 13300 --to 13400", std::string("m.") + k.ext, &v));
    ASSERT_EQ(v.frames.size(), 3u);
    std::vector<unsigned int> const times = {13266, 13300, 13333, 13366, 13400};
    ASSERT_NO_FATAL_FAILURE(stills(args, times));
    for (size_t i = 0; i < 3; ++i) {
        image const& f = v.frames[i];
        double const own = psnr(still[times[i + 1]], f);
        EXPECT_GE(own, k.psnr) << "frame " << i;
        EXPECT_GT(own, psnr(still[times[i]], f) + 3) << "frame " << i;
        EXPECT_GT(own, psnr(still[times[i + 2]], f) + 3) << "frame " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(render, record_kind, ::testing::ValuesIn(kinds),
                         [](auto const& info) { return std::string(info.param.name); });

// MP4 and WebM: 4:2:0 video.
class record_video_kind : public record_kind {
};

bool black(image const& img, int tolerance)
{
    for (unsigned char c : img.rgb) {
        if (c > tolerance) {
            return false;
        }
    }
    return true;
}

// fps frames of black, then the show from 0 ms one second in.
TEST_F(record, lead_in_is_one_second_of_black)
{
    std::string const args = "--size 256x144 --seed 7";
    video_file v;
    ASSERT_NO_FATAL_FAILURE(record_and_read(args + " --fps 10 --to 300 --lead-in", "l.mp4", &v));
    ASSERT_EQ(v.frames.size(), 13u);
    for (size_t i = 0; i < 10; ++i) {
        // Y 16, Cb Cr 128 come back as 0 within the conversion's rounding.
        EXPECT_TRUE(black(v.frames[i], 2)) << "frame " << i;
    }
    EXPECT_NEAR(v.seconds[10], 1.0, 1e-3);
    ASSERT_NO_FATAL_FAILURE(stills(args, {0, 200}));
    EXPECT_FALSE(black(still[0], 2));
    EXPECT_GE(psnr(still[0], v.frames[10]), kinds[0].psnr);
    EXPECT_GE(psnr(still[200], v.frames[12]), kinds[0].psnr);
}

// The whole show: 16 s of frames at 10 a second.  A WebM this long is
// encoded in two-second pieces, several at once, its frames drawn out of
// order: the pieces join up in time, each frame at its place, the frames on
// either side of a join too.
TEST_P(record_video_kind, the_whole_show_at_a_small_size)
{
    kind const& k = GetParam();
    std::string const args = "--size 256x144 --seed 7";
    video_file v;
    ASSERT_NO_FATAL_FAILURE(record_and_read(args + " --fps 10", std::string("w.") + k.ext, &v));
    ASSERT_EQ(v.frames.size(), 160u);
    EXPECT_NEAR(v.duration, 16.0, 1e-3);
    for (size_t i = 0; i < v.seconds.size(); ++i) {
        EXPECT_NEAR(v.seconds[i], i / 10.0, 1e-3) << "frame " << i;
    }
    std::vector<unsigned int> const times = {0, 1900, 2000, 9500, 13900, 14000, 15900};
    ASSERT_NO_FATAL_FAILURE(stills(args, times));
    for (unsigned int t : times) {
        EXPECT_GE(psnr(still[t], v.frames[t / 100]), k.psnr) << t;
    }
    // 13.9 and 14 s lie on either side of a join, mid-flight: each frame is
    // its own time's, not its neighbour's.
    EXPECT_GT(psnr(still[13900], v.frames[139]), psnr(still[14000], v.frames[139]) + 3);
    EXPECT_GT(psnr(still[14000], v.frames[140]), psnr(still[13900], v.frames[140]) + 3);
}

INSTANTIATE_TEST_SUITE_P(render, record_video_kind, ::testing::ValuesIn(kinds, kinds + 2),
                         [](auto const& info) { return std::string(info.param.name); });

// A GIF's delays are hundredths of a second: 4 at the default 25 frames a
// second.  Its palette comes from the frames themselves, so the flat
// colours come through exactly: where the still is black or white, so is
// the GIF.
TEST_F(record, a_gif_keeps_its_rate_and_its_flat_colours)
{
    std::string const args = "--size 256x144 --seed 7";
    video_file v;
    ASSERT_NO_FATAL_FAILURE(record_and_read(args + " --from 5000 --to 5400", "s.gif", &v));
    EXPECT_EQ(v.rate_num, 25);
    EXPECT_EQ(v.rate_den, 1);
    ASSERT_EQ(v.frames.size(), 10u);
    for (size_t i = 0; i < v.frames.size(); ++i) {
        EXPECT_NEAR(v.seconds[i], i * 0.04, 1e-6) << "frame " << i;
        EXPECT_NEAR(v.durations[i], 0.04, 1e-6) << "frame " << i;
    }
    // 5000: picture 0; 5120: the draining bar.
    ASSERT_NO_FATAL_FAILURE(stills(args, {5000, 5120}));
    for (auto [t, f] : {std::pair<unsigned int, size_t>{5000, 0}, {5120, 3}}) {
        image const& s = still[t];
        image const& g = v.frames[f];
        int flat = 0, kept = 0;
        for (size_t p = 0; p + 2 < s.rgb.size(); p += 3) {
            bool const is_black = s.rgb[p] == 0 && s.rgb[p + 1] == 0 && s.rgb[p + 2] == 0;
            bool const is_white = s.rgb[p] == 255 && s.rgb[p + 1] == 255 && s.rgb[p + 2] == 255;
            if (is_black || is_white) {
                ++flat;
                kept += g.rgb[p] == s.rgb[p] && g.rgb[p + 1] == s.rgb[p + 1] &&
                        g.rgb[p + 2] == s.rgb[p + 2];
            }
        }
        EXPECT_GT(flat, 0) << t;
        EXPECT_EQ(kept, flat) << t;
        EXPECT_GE(psnr(s, g), kinds[2].psnr) << t;
    }
}

// The fade to black gets its share of the bits: the dark frames of 15 and
// 15.5 s score no lower against the screen's own picture than the bright
// ones of the ending before it.
TEST_F(record, the_fade_to_black_is_as_close_to_the_screen_as_the_bright_frames)
{
    std::string const args = "--size 640x360 --seed 7";
    video_file v;
    ASSERT_NO_FATAL_FAILURE(record_and_read(args + " --from 9000", "fade.mp4", &v));
    std::vector<unsigned int> const bright = {9500, 12000, 13500};
    std::vector<unsigned int> const dark = {15000, 15500};
    std::vector<unsigned int> all = bright;
    all.insert(all.end(), dark.begin(), dark.end());
    ASSERT_NO_FATAL_FAILURE(stills(args, all));
    ASSERT_EQ(v.frames.size(), 420u);
    // Frame i of the part from 9000 ms shows floor((540 + i) * 1000 / 60) ms.
    auto frame_of = [&](unsigned int t) -> image const& {
        return v.frames[(t * 60 + 999) / 1000 - 540];
    };
    double worst_bright = 99;
    for (unsigned int t : bright) {
        worst_bright = std::min(worst_bright, psnr(still[t], frame_of(t)));
    }
    EXPECT_GE(worst_bright, kinds[0].psnr);
    for (unsigned int t : dark) {
        EXPECT_GE(psnr(still[t], frame_of(t)), worst_bright) << t;
    }
}

// 4:2:0 VP9 and the GIF take odd sizes as they are.
TEST_F(record, odd_sizes_where_the_codec_takes_them)
{
    for (char const* name : {"odd.webm", "odd.gif"}) {
        video_file v;
        ASSERT_NO_FATAL_FAILURE(record_and_read("--size 255x143 --fps 10 --to 300", name, &v));
        EXPECT_EQ(v.width, 255) << name;
        EXPECT_EQ(v.height, 143) << name;
        EXPECT_EQ(v.frames.size(), 3u) << name;
    }
}

}  // namespace
