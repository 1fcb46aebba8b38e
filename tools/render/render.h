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

struct render_options {
    std::string out;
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
// status (0 after --help, 2 after a message and the usage).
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
// The final name of a PNG frame at show time t.
std::string output_png_path(render_options const& o, unsigned int t);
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

// png_write.cpp.  Writes the frame into the open file fd (closed on every
// path; path is for messages); the alpha byte is not written.  false after
// a message.
bool png_write(int fd, std::string const& path, int width, int height,
               unsigned char const* bgra);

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
bool video_has_encoder(out_kind kind);
bool video_open(std::string const& path, render_options const& o,
                uint32_t const* palette);
// A frame, shown at pts (frames of 1/fps).
bool video_frame(unsigned char const* bgra, long long pts);
// Flushes the encoder and finishes the file.
bool video_close();
// Frees everything after a failure; the file is left to output_abandon.
void video_abandon();

// pipeline.cpp.  draw(bgra, k) for k = 0 .. count - 1 on the calling thread,
// into buffers of frame_bytes that write(bgra, k) takes in the same order on
// a thread of its own.  Stops at the first write that fails (false).
bool pipeline_run(unsigned long long count, size_t frame_bytes,
                  void (*draw)(unsigned char* bgra, unsigned long long k),
                  bool (*write)(unsigned char const* bgra, unsigned long long k));

// progress.cpp: one line on stderr, rewritten, when stderr is a terminal.
void progress_start(char const* what, unsigned long long total);
void progress_step(unsigned long long done);
void progress_end();

// quiet_load.cpp: my_init with the loader's reports held back; they reach
// stderr only when a picture fails to load (then my_exit ends the run).
void quiet_my_init();
// What is held, to stderr, and stderr back in place; nothing if nothing is
// held.  The recorder's platform_exit (platform.cpp) calls it.
void quiet_load_pass_on();

// pictures.cpp.  The folder whose tex/ is recorded: "" for the working
// directory's own; when it has none, the installed pictures at
// program_to_pictures from the program's folder, if they are there, said in
// one line on stderr.
std::string choose_pictures(char const* program_to_pictures);
// quiet_my_init in that folder, then back in the working directory; a failed
// load ends the program there.  false after a message.
bool load_pictures(std::string const& folder);

#endif
