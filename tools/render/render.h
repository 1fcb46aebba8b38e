// voska-render: the show drawn off screen by its own frame code, written as
// a video (MP4, WebM, GIF) or as PNG files.
#ifndef VOSKA_RENDER_H
#define VOSKA_RENDER_H

#include <cstdint>
#include <string>
#include <vector>

// What OUT names, by its extension.
enum out_kind {
    out_mp4,          // H.264, 4:2:0
    out_webm,         // VP9, 4:2:0
    out_gif,          // 256 colours
    out_png_folder,   // frame-TTTTT.png files in a folder
    out_png_pattern,  // a file name with one %u for the show time
    out_png_file      // one .png file: one frame only
};

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVIOContext;
struct AVPacket;

struct render_options {
    std::string out;
    std::string audio;  // --audio FILE: the sound of an MP4 or a WebM
    out_kind kind = out_png_folder;
    std::vector<unsigned int> times;  // TIME arguments: those stills only
    int width = 1920;
    int height = 1080;
    unsigned int fps = 0;  // 0 until parsed: the default depends on the kind
    unsigned int from = 0;
    unsigned int to = 16000;
    bool lead_in = false;
    bool seeded = false;
    unsigned int seed = 0;
    int crf = -1;  // -1: the codec's default below
};

int const default_crf_mp4 = 18;
int const default_crf_webm = 31;

// options.cpp.  Returns -1 when the run should go on; otherwise the exit
// status (0 after --help or --version, 2 after a refusal on stderr).
int parse_options(render_options* o, int argc, char** argv);
bool is_video(out_kind kind);

// frame_times.cpp.  Frame i of a recording at fps frames a second shows
// floor(i * 1000 / fps) ms: what the show clock, which counts whole
// milliseconds, reads i / fps seconds after it started.
unsigned int frame_time(unsigned long long i, unsigned int fps);
// The frames with from <= time < to: [*first, *first + *count).
void frame_range(unsigned long long* first, unsigned long long* count,
                 unsigned int from, unsigned int to, unsigned int fps);

// output.cpp: where the files go.  Nothing is ever half-written under a
// final name: each file is written to a temporary beside it (made with
// exclusive creation) and renamed into place when complete; a failure, an
// exit or SIGINT/SIGTERM/SIGHUP/SIGPIPE removes the temporary.
//
// Checks (and for a PNG folder, makes) the place before anything is loaded.
// Returns false after a message.
bool output_prepare(render_options const& o);
// The final name of a file of the run: a PNG frame's at show time t, or
// OUT.  Never cut short: false when it cannot be made whole.
bool output_png_path(std::string* path, render_options const& o, unsigned int t);
// Creates the temporary for a final name: returns its descriptor (the file
// is empty, with the mode a new file gets) and its path, or -1 after a
// message.  One temporary at a time.
int output_begin(std::string* temp_path, std::string const& final_path);
// Renames the temporary into place (false after a message; the temporary is
// removed).
bool output_commit(std::string const& final_path);
// Removes the temporary, if any.
void output_abandon();
// The run succeeded: a folder it made stays even if empty.
void output_finished();

// Frames travel as glReadPixels gives them fastest (Mesa keeps its colour
// buffers so): rows bottom first, 4 bytes a pixel in the order B, G, R, A.

// png_write.cpp.  Compresses the frame into out (the alpha byte is not
// written); false only when libpng runs out of memory.
bool png_encode(std::vector<unsigned char>* out, int width, int height,
                unsigned char const* bgra);
// Writes a compressed frame into the open file fd, which it closes on every
// path (path is for messages).  false after a message.
bool png_save(int fd, std::string const& path, std::vector<unsigned char> const& data);

// gif_palette.cpp.  One palette for the whole GIF, so colours hold still
// from frame to frame: colour counts gathered over every frame, cut by
// median cut into at most 255 colours (index 255 is left transparent for
// the encoder's frame differencing), each pixel mapped to the nearest.
void gif_palette_reset();
void gif_palette_count(unsigned char const* bgra, size_t pixels);
// ARGB entries as FFmpeg's PAL8 wants them.
void gif_palette_make(uint32_t* palette /* [256] */);
// Maps a frame to palette indices, rows top first.
void gif_palette_map(unsigned char* out, int out_stride, unsigned char const* bgra,
                     int width, int height);

// video.cpp: FFmpeg's libraries.  Returns false after a message.
// FFmpeg's words for a negative status (the sound's messages too).
std::string av_text(int err);
bool video_has_encoder(out_kind kind);
// frames: how many the recording has; slots: the pipeline's.
bool video_open(std::string const& path, render_options const& o,
                uint32_t const* palette, unsigned long long frames, size_t slots);
// The order to draw (and hand to video_frame) the recording's frames in: in
// time, but for a WebM in pieces (pieces.cpp).
std::vector<size_t> video_draw_order(render_options const& o, unsigned long long frames);
// Converts a frame for the encoder into the slot's frame: on a worker, so
// it touches nothing the writer uses, and frees nothing when it fails.
bool video_convert(unsigned char const* bgra, size_t slot);
// The slot's converted frame to the encoder, shown at pts (frames of 1/fps).
bool video_frame(long long pts, size_t slot);
// Flushes the encoder and finishes the file.
bool video_close();
// Frees everything after a failure; the file is left to output_abandon.
void video_abandon();

// pieces.cpp: a WebM's VP9 in pieces of a group of pictures (gop frames)
// each, at_once of them encoded at the same time on threads of their own.
// How many at once for a recording of frames (1: no pieces).
unsigned int pieces_lanes(unsigned long long frames, unsigned long long gop);
// The frames in the order the pieces take them: at_once pieces at a time,
// a frame of each in turn.
std::vector<size_t> pieces_order(unsigned long long frames, unsigned long long gop,
                                 unsigned int at_once);
// Starts the encoders' threads; open makes an encoder with threads threads.
void pieces_start(unsigned int at_once, unsigned long long frames, unsigned long long gop,
                  AVCodecContext* (*open)(int threads, int* err));
// Hands a frame (its pts: its place in the recording) to its piece's
// encoder, which frees it.  FFmpeg's error from any encoder, or 0.
int pieces_frame(AVFrame* f);
// Waits for every piece; their packets, in order, into out (the caller's to
// free).  FFmpeg's error, or 0.
int pieces_finish(std::vector<AVPacket*>* out);
// Stops the encoders and frees what they hold.
void pieces_abandon();

// audio.cpp: the user's music, AAC in MP4, Opus in WebM.  Returns false
// after one message.
bool audio_has_encoder(out_kind kind);
// Decodes, resamples, fades and encodes the sound for a recording of frames
// frames (--from and --lead-in as in o), into packets kept for the muxer.
bool audio_prepare(render_options const& o, unsigned long long frames);
// Adds the sound's stream to a file being set up, if there is a sound.
// false when it cannot be added.
bool audio_add_stream(AVFormatContext* fmt);
// Writes the sound's packets up to time stamp ts (in tb_num / tb_den
// seconds; AV_NOPTS_VALUE: all that are left).  FFmpeg's error, or 0.
int audio_write_until(AVFormatContext* fmt, long long ts, int tb_num, int tb_den);
// Frees the sound.
void audio_abandon();

// audio_input.cpp: the --audio file, opened as the one file it names (a
// regular file, not a FIFO, a device or a folder), read by FFmpeg through
// our descriptor with no protocol and nothing else opened, by a demuxer of
// a single file (no playlists or lists of files).
struct sound_file {
    AVFormatContext* fmt = nullptr;
    AVIOContext* io = nullptr;
    int fd = -1;
    ~sound_file();
};
// Opens path into f, the demuxer chosen and its header read.  false after
// a message.
bool sound_file_open(sound_file* f, std::string const& path);

// pipeline.cpp.  draw(bgra, k) for k = 0 .. count - 1 on the calling
// thread into buffers of frame_bytes; work(bgra, k, slot) on one of workers
// threads (none: no work stage); write(bgra, k, slot) on a thread of its
// own, in the order of k, after the frame's work.  slot tells the buffer,
// for what work leaves for write.  Stops at the first work or write that
// fails (false).
bool pipeline_run(unsigned long long count, size_t frame_bytes, unsigned int workers,
                  void (*draw)(unsigned char* bgra, unsigned long long k),
                  bool (*work)(unsigned char const* bgra, unsigned long long k, size_t slot),
                  bool (*write)(unsigned char const* bgra, unsigned long long k, size_t slot));
// How many workers for frames of frame_bytes: one a CPU this process may
// run on, as far as a fixed budget for the frames in flight allows.
unsigned int pipeline_workers(size_t frame_bytes);
// The buffers of the ring with so many workers: the slots work and write see.
size_t pipeline_slots(unsigned int workers);
// The CPUs this process may run on (its affinity, as taskset sets it).
unsigned int cpu_count();

// progress.cpp: one line on stderr, rewritten, when stderr is a terminal.
void progress_start(char const* what, unsigned long long total);
void progress_step(unsigned long long done);
void progress_end();
// A line on stdout (the PNG names) that, on the same terminal, takes a line
// of its own above the progress line rather than landing on it.
void progress_print(char const* text);

// quiet_load.cpp: my_init with the loader's reports held back; they reach
// stderr only when a picture fails to load (then my_exit ends the run),
// after a line that says what to do.  folder: where the pictures are, ""
// for the working directory.
void quiet_my_init(std::string const& folder);
// What is held, to stderr, and stderr back in place; nothing if nothing is
// held.  The recorder's platform_exit (platform.cpp) calls it.
void quiet_load_pass_on();

// pictures.cpp.  Sets folder to the one whose tex/ is recorded: "" for the
// working directory's own, when it is a show; else the installed pictures
// at program_to_pictures from the program's folder, said in one line on
// stderr.  false after that line when there are none.
bool choose_pictures(std::string* folder, char const* program_to_pictures);
// quiet_my_init in that folder, then back in the working directory; a failed
// load ends the program there.  false after a message.
bool load_pictures(std::string const& folder);

#endif
