// --audio: the recording read back with FFmpeg's demuxers and decoders.  One
// sound stream of the codec the container wants, as long as the pictures
// within a frame, the source's own sound from where the recording starts,
// silence after a sound that ends early, and a fade at the end; every file
// that cannot be used refused with one line before anything is written.
#include "sound.h"
#include "video_read.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace {

int const rate = 48000;

struct source {
    char const* name;  // the file, in the test's folder
    char const* muxer;
    char const* encoder;
    int rate;
    int channels;
};

source const wav_stereo = {"tone.wav", "wav", "pcm_s16le", 44100, 2};
source const flac_mono = {"tone.flac", "flac", "flac", 22050, 1};
// Read through the recorder's own file reading, which the Ogg demuxer seeks
// in (to the end, for the length).
source const ogg_stereo = {"tone.oga", "ogg", "flac", 32000, 2};

struct sound_case {
    char const* name;
    char const* args;
    char const* out;
    char const* codec;
    source const* from;
    unsigned int start_ms;  // where in the source the recording's sound starts
    unsigned int frames;
    unsigned int fps;
};

void PrintTo(sound_case const& c, std::ostream* os)
{
    *os << c.name;
}

// Each 2 s long: the first second before the fade, the last one the fade.
sound_case const cases[] = {
    {"mp4", "--size 64x36 --fps 20 --to 2000", "s.mp4", "aac", &wav_stereo, 0, 40, 20},
    {"webm_part", "--size 64x36 --fps 20 --from 3000 --to 5000", "s.webm", "opus", &flac_mono,
     3000, 40, 20},
    // The lead-in's black has the sound before --from under it, as the
    // whole recording with its lead-in would have.
    {"mp4_lead_in", "--size 64x36 --fps 25 --lead-in --from 2000 --to 3000", "s.mp4", "aac",
     &flac_mono, 2000, 50, 25},
    {"mp4_from_ogg", "--size 64x36 --fps 20 --from 1000 --to 3000", "s.mp4", "aac",
     &ogg_stereo, 1000, 40, 20},
    {"webm_lead_in_60", "--size 64x36 --fps 60 --lead-in --to 1000", "s.webm", "opus",
     &wav_stereo, 0, 120, 60},
};

class sound_test : public render_test {
protected:
    void make_source(source const& s, double seconds)
    {
        ASSERT_EQ(write_sound(dir + "/" + s.name, s.muxer, s.encoder,
                              tone(s.rate, s.channels, seconds)),
                  "");
    }
};

class record_sound : public sound_test, public ::testing::WithParamInterface<sound_case> {
};

// What the recording should sound like: the tone at 48 kHz from start_ms,
// a mono source on both sides at -3 dB, as FFmpeg spreads a centre channel.
sound expected(source const& s, unsigned int start_ms, size_t n)
{
    sound t = tone(rate, s.channels, 6.0);
    sound want;
    want.rate = rate;
    for (int c = 0; c < 2; ++c) {
        std::vector<float> const& from = t.ch[s.channels == 1 ? 0 : c];
        std::vector<float> ch(n, 0.0f);
        size_t const skip = start_ms * (rate / 1000);
        for (size_t i = 0; i < n && skip + i < from.size(); ++i) {
            ch[i] = from[skip + i] * (s.channels == 1 ? static_cast<float>(M_SQRT1_2) : 1.0f);
        }
        want.ch.push_back(ch);
    }
    return want;
}

TEST_P(record_sound, has_the_source_from_its_start_cut_to_the_pictures_and_faded)
{
    sound_case const& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(make_source(*c.from, 6.0));
    render_result const r = render(std::string(c.args) + " --audio " + c.from->name + " " + c.out);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");

    video_file v;
    ASSERT_EQ(read_video(dir + "/" + c.out, &v), "");
    EXPECT_EQ(v.streams, 2);
    EXPECT_EQ(v.video_streams, 1);
    EXPECT_EQ(v.frames.size(), c.frames);
    EXPECT_NEAR(v.seconds.front(), 0.0, 1e-3);  // the pictures start at 0, not after the sound's priming

    sound_track t;
    ASSERT_EQ(read_sound(dir + "/" + c.out, &t), "");
    EXPECT_EQ(t.audio_streams, 1);
    EXPECT_EQ(t.codec, c.codec);
    ASSERT_EQ(t.channels, 2);
    ASSERT_EQ(t.pcm.rate, rate);
    double const seconds = static_cast<double>(c.frames) / c.fps;
    EXPECT_NEAR(static_cast<double>(t.pcm.size()) / rate, seconds, 1.0 / c.fps);

    // The first second, before the fade: the source, as far as the codec
    // keeps it (27 to 41 dB here).  Half a millisecond off in time, or the
    // wrong part of the source, scores under 6 dB.
    sound const want = expected(*c.from, c.start_ms, t.pcm.size());
    EXPECT_GE(snr(want, t.pcm, 0, rate), 22.0);

    // The fade: a half cosine over the last second, 100 ms at a time.
    size_t const end = static_cast<size_t>(seconds * rate);
    size_t const window = rate / 10;
    for (int k = 0; k < 10; ++k) {
        size_t const at = end - rate + k * window;
        double mean_gain = 0;
        for (size_t i = 0; i < window; ++i) {
            double const x = static_cast<double>(k * window + i + 1) / rate;
            mean_gain += 0.5 * (1 + std::cos(M_PI * x)) / window;
        }
        for (int ch = 0; ch < 2; ++ch) {
            double const ratio = rms(t.pcm, ch, at, window) / rms(want, ch, at, window);
            EXPECT_NEAR(ratio, mean_gain, 0.05) << "100 ms window " << k << ", channel " << ch;
        }
    }
    EXPECT_LT(rms(t.pcm, 0, end - rate / 100, rate / 100), 0.01);
}

INSTANTIATE_TEST_SUITE_P(render, record_sound, ::testing::ValuesIn(cases),
                         [](auto const& info) { return std::string(info.param.name); });

using record_sound_once = sound_test;

// Half a second of sound under a 1.5 s recording: then silence.
TEST_F(record_sound_once, a_shorter_sound_is_followed_by_silence)
{
    ASSERT_NO_FATAL_FAILURE(make_source(wav_stereo, 0.5));
    render_result const r = render("--size 64x36 --fps 20 --to 1500 --audio tone.wav s.mp4");
    ASSERT_EQ(r.status, 0) << r.err;
    sound_track t;
    ASSERT_EQ(read_sound(dir + "/s.mp4", &t), "");
    ASSERT_EQ(t.channels, 2);
    EXPECT_NEAR(static_cast<double>(t.pcm.size()) / rate, 1.5, 1.0 / 20);
    sound const want = expected(wav_stereo, 0, t.pcm.size());
    EXPECT_GE(snr(want, t.pcm, 0, rate * 4 / 10), 22.0);
    EXPECT_GT(rms(t.pcm, 0, rate / 10, rate / 10), 0.2);
    for (int ch = 0; ch < 2; ++ch) {
        EXPECT_LT(rms(t.pcm, ch, rate * 6 / 10, t.pcm.size() - rate * 6 / 10), 0.003) << ch;
    }
}

// A WAV header as a file may claim it: 16-bit stereo at any rate, the
// data of so many bytes.
std::string wav_header(unsigned int rate, unsigned int data_bytes)
{
    std::string h;
    auto le = [&h](unsigned int v, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            h += static_cast<char>((v >> (8 * i)) & 0xff);
        }
    };
    h += "RIFF";
    le(36 + data_bytes, 4);
    h += "WAVEfmt ";
    le(16, 4);
    le(1, 2);  // PCM
    le(2, 2);
    le(rate, 4);
    le(rate * 4, 4);
    le(4, 2);
    le(16, 2);
    h += "data";
    le(data_bytes, 4);
    return h;
}

// 16 KB that say 1 sample a second: over an hour of sound, which at
// 48 kHz would be gigabytes.  The recording takes 2 s of it, in an address
// space of 1 GiB, which an ordinary sound's run fits with room to spare
// (550 to 600 MiB on two CPUs, where this file's took over 2000 MiB
// when each packet was resampled whole).
TEST_F(record_sound_once, needs_memory_for_the_recording_not_for_what_the_file_claims)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer maps terabytes of shadow memory itself";
#endif
    ASSERT_NO_FATAL_FAILURE(make_source(wav_stereo, 2.0));
    std::string samples;
    for (unsigned int i = 0; i < 16000; ++i) {
        samples += static_cast<char>((i * 37) & 0xff);
    }
    FILE* f = fopen((dir + "/slow.wav").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::string const file = wav_header(1, 16000) + samples;
    ASSERT_EQ(fwrite(file.data(), 1, file.size(), f), file.size());
    ASSERT_EQ(fclose(f), 0);

    render_how how;
    how.address_space_limit = 1L << 30;
    // Threads take address space (stacks, malloc's arenas): so few, that
    // the need does not grow with the machine.
    how.cpus = 2;
    how.env = {"MALLOC_ARENA_MAX=2", "LP_NUM_THREADS=2"};
    for (char const* name : {"tone.wav", "slow.wav"}) {
        render_result const r =
            render_with({"--size", "64x36", "--fps", "20", "--to", "2000", "--audio", name,
                         "s.mp4"},
                        how);
        ASSERT_TRUE(r.ended) << name;
        ASSERT_EQ(r.status, 0) << name << ": " << r.err;
        sound_track t;
        ASSERT_EQ(read_sound(dir + "/s.mp4", &t), "") << name;
        EXPECT_NEAR(static_cast<double>(t.pcm.size()) / rate, 2.0, 1.0 / 20) << name;
    }
}

struct unusable {
    char const* name;
    char const* audio;  // what --audio names
    char const* out;
    char const* env;     // for the preloaded FFmpeg without codecs, or ""
    char const* message;
};

void PrintTo(unusable const& c, std::ostream* os)
{
    *os << c.name;
}

unusable const unusables[] = {
    {"missing", "nope.wav", "s.mp4", "", "voska-render: nope.wav: No such file or directory\n"},
    {"not_a_sound", "junk.txt", "s.webm", "",
     "voska-render: junk.txt: Invalid data found when processing input\n"},
    {"no_sound_in_it", "quiet.mp4", "s.mp4", "", "voska-render: quiet.mp4: no sound in it\n"},
    {"no_aac_encoder", "tone.wav", "s.mp4", "NO_ENCODERS=aac",
     "voska-render: this FFmpeg has no AAC encoder (aac)\n"},
    {"no_opus_encoder", "tone.wav", "s.webm", "NO_ENCODERS=libopus",
     "voska-render: this FFmpeg has no Opus encoder (libopus)\n"},
    {"no_decoder", "tone.wav", "s.mp4", "NO_DECODERS=1",
     "voska-render: tone.wav: this FFmpeg cannot decode its sound (pcm_s16le)\n"},
};

class record_sound_refuses : public sound_test, public ::testing::WithParamInterface<unusable> {
};

// Status 1, one line, and nothing made: the sound is made before the first
// frame is drawn.
TEST_P(record_sound_refuses, with_one_line_and_nothing_written)
{
    unusable const& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(make_source(wav_stereo, 1.0));
    FILE* junk = fopen((dir + "/junk.txt").c_str(), "w");
    ASSERT_NE(junk, nullptr);
    fputs("this is no sound\n", junk);
    ASSERT_EQ(fclose(junk), 0);
    ASSERT_EQ(render("--size 64x36 --to 200 quiet.mp4").status, 0);
    std::vector<std::string> const before = listing();

    std::vector<std::string> env;
    std::string const e = c.env;
    if (!e.empty()) {
        char const* old = getenv("LD_PRELOAD");
        std::string preload = NO_ENCODER_SHIM;
        if (old != nullptr && *old != '\0') {
            preload += std::string(":") + old;
        }
        env = {"LD_PRELOAD=" + preload, e};
        if (e.rfind("NO_ENCODERS=", 0) != 0) {
            env.push_back("NO_ENCODERS=");  // every encoder there
        }
    }
    render_result const r =
        render_argv({"--size", "64x36", "--to", "500", "--audio", c.audio, c.out}, env);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(listing(), before);
}

INSTANTIATE_TEST_SUITE_P(render, record_sound_refuses, ::testing::ValuesIn(unusables),
                         [](auto const& info) { return std::string(info.param.name); });

}  // namespace
