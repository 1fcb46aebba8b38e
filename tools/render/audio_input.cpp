// The --audio file: the one file named, and nothing else.  FFmpeg's own
// opening would take a playlist or a list of files (HLS, DASH, concat) and
// read every file or stream it names, or wait forever on a FIFO; so the
// file is opened here, must be a regular file, and the demuxer reads it
// through our descriptor, with no protocol, and may open nothing more.
// Only demuxers of a single file are used.
#include "render.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
#include <libavutil/mem.h>
}

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Containers that hold their sound in themselves: none of them reads
// another file or a stream by name.  (Names that FFmpeg 5.1 and 7.1 share;
// a demuxer's name may list several, "mov,mp4,m4a,3gp,3g2,mj2".)
char const single_file_formats[] =
    "wav,w64,mp3,ogg,flac,matroska,mov,aac,aiff,au,caf,wv,ape,tta,ac3,eac3,dts,truehd,amr,"
    "asf,avi,flv,mpeg,mpegts,voc,mpc,mpc8,tak,dsf,xwma";

size_t const buffer_size = 64 * 1024;

bool say(std::string const& path, std::string const& what)
{
    fprintf(stderr, "voska-render: %s: %s\n", path.c_str(), what.c_str());
    return false;
}

char const* kind_of_file(mode_t mode)
{
    if (S_ISDIR(mode)) {
        return "a folder";
    }
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "a device";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return "of another kind";
}

int read_fd(void* opaque, uint8_t* buf, int size)
{
    int const fd = *static_cast<int*>(opaque);
    for (;;) {
        ssize_t const n = read(fd, buf, static_cast<size_t>(size));
        if (n > 0) {
            return static_cast<int>(n);
        }
        if (n == 0) {
            return AVERROR_EOF;
        }
        if (errno != EINTR) {
            return AVERROR(errno);
        }
    }
}

int64_t seek_fd(void* opaque, int64_t offset, int whence)
{
    int const fd = *static_cast<int*>(opaque);
    if ((whence & AVSEEK_SIZE) != 0) {
        struct stat st;
        return fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : AVERROR(errno);
    }
    off_t const at = lseek(fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : static_cast<int64_t>(at);
}

// What a demuxer would open beside the file (a playlist's parts, a
// reference to another file): nothing.
int refuse_open(AVFormatContext*, AVIOContext**, char const*, int, AVDictionary**)
{
    return AVERROR(EPERM);
}

}  // namespace

sound_file::~sound_file()
{
    avformat_close_input(&fmt);  // leaves our AVIOContext to us
    if (io != nullptr) {
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
    if (fd >= 0) {
        close(fd);
    }
}

bool sound_file_open(sound_file* f, std::string const& path)
{
    // Asked first, so that a device is never opened (opening some does
    // something); asked again of what was opened, in case it changed.
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        return say(path, strerror(errno));
    }
    if (!S_ISREG(st.st_mode)) {
        return say(path, std::string("not a regular file (") + kind_of_file(st.st_mode) + ")");
    }
    // O_NONBLOCK: a FIFO put in its place cannot hold the open.  Reads of
    // a regular file do not heed it.
    f->fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (f->fd < 0) {
        return say(path, strerror(errno));
    }
    if (fstat(f->fd, &st) != 0) {
        return say(path, strerror(errno));
    }
    if (!S_ISREG(st.st_mode)) {
        return say(path, std::string("not a regular file (") + kind_of_file(st.st_mode) + ")");
    }

    unsigned char* buffer = static_cast<unsigned char*>(av_malloc(buffer_size));
    if (buffer != nullptr) {
        f->io = avio_alloc_context(buffer, static_cast<int>(buffer_size), 0, &f->fd, read_fd,
                                   nullptr, seek_fd);
    }
    f->fmt = avformat_alloc_context();
    if (f->io == nullptr || f->fmt == nullptr) {
        if (f->io == nullptr) {
            av_free(buffer);
        }
        return say(path, "out of memory");
    }
    f->fmt->pb = f->io;
    f->fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    f->fmt->io_open = refuse_open;

    // The name helps the guess by its extension; it is never opened.
    AVInputFormat const* found = nullptr;
    int ret = av_probe_input_buffer2(f->io, &found, path.c_str(), nullptr, 0, 0);
    if (ret < 0) {
        return say(path, av_text(ret));
    }
    if (av_match_list(found->name, single_file_formats, ',') <= 0) {
        return say(path, std::string("a format --audio does not take (") + found->name + ")");
    }
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "format_whitelist", single_file_formats, 0);
    ret = avformat_open_input(&f->fmt, path.c_str(), found, &opts);
    av_dict_free(&opts);
    if (ret < 0) {
        return say(path, av_text(ret));  // the context is freed
    }
    return true;
}
