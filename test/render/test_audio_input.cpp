// --audio FILE opens that one file: watched with strace.  A playlist
// (HLS, DASH) or a list of files (ffconcat) that names other files is
// refused without any of them being opened, as is a FIFO (which would hold
// the open), a device or a folder; a sound file is opened once, and nothing
// else is opened beside what a run without --audio opens.
#include "sound.h"

#include "process.h"
#include "render_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

struct input_case {
    char const* name;
    char const* audio;    // what --audio names
    int status;
    char const* message;  // all of stderr
    int named_opens;      // how often the named file is opened
};

void PrintTo(input_case const& c, std::ostream* os)
{
    *os << c.name;
}

input_case const inputs[] = {
    {"hls", "list.m3u8", 1, "voska-render: list.m3u8: a format --audio does not take (hls)\n",
     1},
    {"dash", "list.mpd", 1, "voska-render: list.mpd: a format --audio does not take (dash)\n",
     1},
    {"ffconcat", "list.ffconcat", 1,
     "voska-render: list.ffconcat: a format --audio does not take (concat)\n", 1},
    {"ffconcat_of_itself", "self.ffconcat", 1,
     "voska-render: self.ffconcat: a format --audio does not take (concat)\n", 1},
    // Never opened: opening a FIFO waits for a writer, and a device may do
    // something when opened.
    {"fifo", "song.fifo", 1, "voska-render: song.fifo: not a regular file (a FIFO)\n", 0},
    {"folder", "sounds", 1, "voska-render: sounds: not a regular file (a folder)\n", 0},
    {"device", "/dev/zero", 1, "voska-render: /dev/zero: not a regular file (a device)\n", 0},
    {"wav", "tone.wav", 0, "", 1},
};

void write_text(std::string const& path, std::string const& text)
{
    std::ofstream f(path, std::ios::binary);
    f << text;
    ASSERT_TRUE(f.good()) << path;
}

// The paths a traced run tried to open (open, openat, openat2, creat), as
// it named them, in order.
std::vector<std::string> opened(std::string const& trace)
{
    std::vector<std::string> paths;
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);) {
        bool const open_call =
            line.find(" open(") != std::string::npos || line.find(" openat(") != std::string::npos ||
            line.find(" openat2(") != std::string::npos || line.find(" creat(") != std::string::npos;
        size_t const q = line.find('"');
        size_t const end = q == std::string::npos ? q : line.find('"', q + 1);
        if (open_call && end != std::string::npos) {
            paths.push_back(line.substr(q + 1, end - q - 1));
        }
    }
    return paths;
}

class audio_opens : public render_test, public ::testing::WithParamInterface<input_case> {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(render_test::SetUp());
        sound const t = tone(48000, 2, 1.0);
        // What the lists name: a file in a folder beside the test's, by its
        // full name and as ../, and one in the same folder.
        secret = parent + "/secret";
        ASSERT_EQ(mkdir(secret.c_str(), 0700), 0);
        ASSERT_EQ(write_sound(secret + "/private.ts", "mpegts", "mp2", t), "");
        ASSERT_EQ(write_sound(dir + "/private.wav", "wav", "pcm_s16le", t), "");
        ASSERT_EQ(write_sound(dir + "/tone.wav", "wav", "pcm_s16le", t), "");
        ASSERT_NO_FATAL_FAILURE(write_text(dir + "/list.m3u8",
                                           "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n"
                                           "#EXTINF:1.0,\n" +
                                               secret +
                                               "/private.ts\n"
                                               "#EXTINF:1.0,\n../secret/private.ts\n"
                                               "#EXT-X-ENDLIST\n"));
        ASSERT_NO_FATAL_FAILURE(write_text(
            dir + "/list.mpd",
            "<?xml version=\"1.0\"?>\n"
            "<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" type=\"static\" "
            "mediaPresentationDuration=\"PT1S\" minBufferTime=\"PT1S\" "
            "profiles=\"urn:mpeg:dash:profile:isoff-on-demand:2011\">\n"
            " <Period><AdaptationSet mimeType=\"audio/mp2t\">"
            "<Representation id=\"a\" bandwidth=\"128000\">"
            "<BaseURL>../secret/private.ts</BaseURL></Representation></AdaptationSet></Period>\n"
            "</MPD>\n"));
        ASSERT_NO_FATAL_FAILURE(
            write_text(dir + "/list.ffconcat", "ffconcat version 1.0\nfile private.wav\n"));
        ASSERT_NO_FATAL_FAILURE(write_text(
            dir + "/self.ffconcat",
            "ffconcat version 1.0\nfile self.ffconcat\nfile self.ffconcat\n"));
        ASSERT_EQ(mkfifo((dir + "/song.fifo").c_str(), 0600), 0);
        ASSERT_EQ(mkdir((dir + "/sounds").c_str(), 0700), 0);
    }

    // The run under strace: its result, and the paths it opened that are
    // in the test's folders (not libraries, locales, caches), the output's
    // temporaries left out.
    render_result traced(std::vector<std::string> const& args, std::vector<std::string>* paths)
    {
        std::string const trace = parent + "/trace";
        render_how how;
        how.before = {"strace", "-f", "-qq", "-s", "4096", "-o", trace, "-e",
                      "trace=open,openat,openat2,creat"};
        render_result const r = render_with(args, how);
        paths->clear();
        for (std::string const& p : opened(read_file(trace))) {
            std::string const name = p.substr(p.find_last_of('/') + 1);
            bool const ours = p[0] != '/' || p.rfind(parent + "/", 0) == 0;
            if (ours && name.rfind(".s.mp4.", 0) != 0) {
                paths->push_back(p);
            }
        }
        return r;
    }

    std::string secret;
};

TEST_P(audio_opens, only_the_file_named)
{
    input_case const& c = GetParam();
    std::vector<std::string> const args = {"--size", "64x36", "--fps", "20", "--to", "500"};

    std::vector<std::string> plain;
    std::vector<std::string> with_out = args;
    with_out.push_back("s.mp4");
    render_result const base = traced(with_out, &plain);
    ASSERT_EQ(base.status, 0) << base.err;
    ASSERT_FALSE(plain.empty());  // the trace is read: tex/ at least

    std::vector<std::string> audio = args;
    audio.insert(audio.end(), {"--audio", c.audio, "s.mp4"});
    std::vector<std::string> paths;
    render_result const r = traced(audio, &paths);
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.message);

    std::set<std::string> const known(plain.begin(), plain.end());
    int named = 0;
    for (std::string const& p : paths) {
        if (p == c.audio) {
            ++named;
            continue;
        }
        EXPECT_EQ(p.find("private"), std::string::npos) << p;
        EXPECT_EQ(known.count(p), 1u) << p << ": not opened without --audio";
    }
    EXPECT_EQ(named, c.named_opens);
    // /dev/zero is outside the test's folders: asked of the whole trace.
    if (c.audio[0] == '/') {
        for (std::string const& p : opened(read_file(parent + "/trace"))) {
            EXPECT_NE(p, c.audio);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(render, audio_opens, ::testing::ValuesIn(inputs),
                         [](auto const& info) { return std::string(info.param.name); });

}  // namespace
