// What a video file holds, read back with FFmpeg's own demuxers and
// decoders: its streams, the container's colour tags, and every frame as
// 8-bit RGB (4:2:0 converted back with BT.709 at limited range).
#ifndef VOSKA_VIDEO_READ_H
#define VOSKA_VIDEO_READ_H

#include "render_run.h"

#include <string>
#include <vector>

struct colour_tags {
    int primaries = -1, transfer = -1, matrix = -1, range = -1;  // FFmpeg's enums
};

struct video_file {
    int streams = 0;
    int video_streams = 0;
    std::string format;  // the demuxer's name
    std::string codec;   // "h264", "vp9", "gif"
    std::string pix_fmt;
    int width = 0, height = 0;
    int rate_num = 0, rate_den = 0;  // the stream's average frame rate
    double duration = 0;             // the file's, in seconds
    std::vector<std::string> boxes;  // an MP4's top-level boxes, in order
    colour_tags container;           // as the container says
    colour_tags stream;              // as the decoder found them in the first frame
    std::vector<image> frames;
    std::vector<double> seconds;     // each frame's time stamp
    std::vector<double> durations;   // each packet's duration (s), in file order
};

// Empty on success, otherwise what went wrong.
std::string read_video(std::string const& path, video_file* v);

// FFmpeg's enum values for BT.709 and for limited ("MPEG", "tv") range.
extern int const tag_bt709;
extern int const tag_limited;

#endif
