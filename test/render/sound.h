// Sound for the recorder's --audio tests: files written with FFmpeg's own
// muxers and encoders, and the sound of a recording decoded back.
#ifndef VOSKA_SOUND_H
#define VOSKA_SOUND_H

#include <string>
#include <vector>

// Samples from -1 to 1, one vector a channel.
struct sound {
    int rate = 0;
    std::vector<std::vector<float>> ch;
    size_t size() const { return ch.empty() ? 0 : ch[0].size(); }
};

// The test tone: each channel steps through a few pitches, a new one every
// quarter of a second (the phase carried on, so there is no click), left
// and right apart, so that a sound moved in time or with its channels
// swapped no longer matches.  seconds long, at rate, with channels (1: the
// left's alone).
sound tone(int rate, int channels, double seconds);

// Writes s with a muxer and an encoder by name ("wav", "pcm_s16le";
// "flac", "flac").  Empty on success, otherwise what went wrong.
std::string write_sound(std::string const& path, char const* muxer, char const* encoder,
                        sound const& s);

struct sound_track {
    int audio_streams = 0;
    std::string codec;
    int channels = 0;
    sound pcm;  // every sample the decoder gave, as players get them
};

// The first audio stream of a file, decoded.  Empty on success.
std::string read_sound(std::string const& path, sound_track* t);

// Signal to noise of got against want over [from, from + n) samples of
// each channel, in dB (99 when equal).
double snr(sound const& want, sound const& got, size_t from, size_t n);
// Root mean square of channel c over [from, from + n).
double rms(sound const& s, int c, size_t from, size_t n);

#endif
