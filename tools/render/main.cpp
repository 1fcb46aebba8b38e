// voska-render [OPTION...] OUT [TIME...]
//
// Draws the show with its own frame code and the pictures under tex/ (when
// the working directory has none, an installed recorder takes the installed
// ones), with no display (EGL, surfaceless), and writes the frames as a video (.mp4,
// .webm, .gif) or as PNG files.  With TIME arguments it draws those show
// times only; without, every frame from --from to --to at --fps.  The
// frame-rate counter and the pause label are never drawn.
#include "render.h"

#include "headless.h"
#include "show.h"

#include <GL/gl.h>

#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

render_options opt;
std::string video_temp;
// Show time of each frame in order; -1 for a frame of the lead-in's black.
std::vector<long long> plan;
// Which frame of the plan is drawn k-th (the order a WebM's pieces take).
std::vector<size_t> order;

void make_plan()
{
    if (!opt.times.empty()) {
        plan.assign(opt.times.begin(), opt.times.end());
        return;
    }
    if (opt.lead_in) {
        plan.assign(opt.fps, -1);  // one second, as the show waits before 0 ms
    }
    unsigned long long first = 0, count = 0;
    frame_range(&first, &count, opt.from, opt.to, opt.fps);
    for (unsigned long long i = first; i < first + count; ++i) {
        plan.push_back(frame_time(i, opt.fps));
    }
}

void draw(unsigned char* bgra, unsigned long long k)
{
    long long const t = plan[order[k]];
    if (t < 0) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);  // my_init's black
    } else {
        show_time_set(static_cast<unsigned int>(t));
        render_frame();
    }
    glReadPixels(0, 0, opt.width, opt.height, GL_BGRA, GL_UNSIGNED_BYTE, bgra);
}

// Each slot's PNG, compressed by a worker, for the writer.
std::vector<std::vector<unsigned char>> png_data;

bool compress_png(unsigned char const* bgra, unsigned long long, size_t slot)
{
    if (!png_encode(&png_data[slot], opt.width, opt.height, bgra)) {
        fprintf(stderr, "voska-render: out of memory for a PNG\n");
        return false;
    }
    return true;
}

bool write_png(unsigned char const*, unsigned long long k, size_t slot)
{
    std::string path;
    if (!output_png_path(&path, opt, static_cast<unsigned int>(plan[k]))) {
        fprintf(stderr, "voska-render: %s: the file names cannot be made from it\n",
                opt.out.c_str());
        return false;
    }
    std::string temp;
    int const fd = output_begin(&temp, path);
    if (fd < 0 || !png_save(fd, path, png_data[slot]) || !output_commit(path)) {
        output_abandon();
        return false;
    }
    progress_print(path.c_str());
    progress_step(k + 1);
    return true;
}

// A video's colours are converted on a worker of their own while the writer
// hands the frame before to the encoder: on the writer, the conversion took
// as long as the encoding and kept x264's threads waiting.
unsigned int const video_workers = 1;

bool convert_video(unsigned char const* bgra, unsigned long long, size_t slot)
{
    return video_convert(bgra, slot);
}

bool write_video(unsigned char const*, unsigned long long k, size_t slot)
{
    if (!video_frame(static_cast<long long>(order[k]), slot)) {
        return false;
    }
    progress_step(k + 1);
    return true;
}

bool count_colours(unsigned char const* bgra, unsigned long long k, size_t)
{
    gif_palette_count(bgra, static_cast<size_t>(opt.width) * opt.height);
    progress_step(k + 1);
    return true;
}

bool run(bool (*write)(unsigned char const*, unsigned long long, size_t), char const* label)
{
    size_t const bytes = static_cast<size_t>(opt.width) * opt.height * 4;
    // PNGs are compressed on every CPU; a video's encoder has threads of its own.
    bool const png = write == write_png;
    bool const video = write == write_video;
    unsigned int const workers = png ? pipeline_workers(bytes) : video ? video_workers : 0;
    if (png) {
        png_data.assign(pipeline_slots(workers), {});
    }
    progress_start(label, plan.size());
    bool const ok = pipeline_run(plan.size(), bytes, workers, draw,
                                 png ? compress_png : video ? convert_video : nullptr, write);
    if (ok) {
        progress_end();
    } else if (isatty(2)) {
        fputc('\n', stderr);
    }
    return ok;
}

bool record_video()
{
    uint32_t palette[256] = {};
    if (opt.kind == out_gif) {
        // Two passes over the same frames: the colours of all of them first.
        gif_palette_reset();
        if (!run(count_colours, "voska-render: colours")) {
            return false;
        }
        gif_palette_make(palette);
    }
    if (!video_open(video_temp, opt, palette, plan.size(), pipeline_slots(video_workers))) {
        return false;
    }
    order = video_draw_order(opt, plan.size());
    if (!run(write_video, "voska-render:")) {
        video_abandon();
        return false;
    }
    return video_close() && output_commit(opt.out);
}

}  // namespace

int main(int argc, char** argv)
{
    int const status = parse_options(&opt, argc, argv);
    if (status >= 0) {
        return status;
    }
    // Everything that can be refused is refused before anything is loaded.
    if (is_video(opt.kind) && !video_has_encoder(opt.kind)) {
        return 1;
    }
    if (!opt.audio.empty() && !audio_has_encoder(opt.kind)) {
        return 1;
    }
    if (!output_prepare(opt)) {
        return 1;
    }
    make_plan();
    // In time, until a video says otherwise.
    order.resize(plan.size());
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    // The whole sound is made now, so that a file that cannot be used stops
    // the run before a frame is drawn.
    if (!opt.audio.empty() && !audio_prepare(opt, plan.size())) {
        return 1;
    }
    if (is_video(opt.kind)) {
        // The temporary is the file being written, from now on; any way out
        // but the end removes it.
        int const fd = output_begin(&video_temp, opt.out);
        if (fd < 0) {
            return 1;
        }
        close(fd);
    }
    if (!headless_open("voska-render", opt.width, opt.height)) {
        return 1;
    }
    reshape(opt.width, opt.height);
    // A failed load ends the program here, with status 1.
    std::string pictures;
    if (!choose_pictures(&pictures, VOSKA_RENDER_TO_PICTURES) || !load_pictures(pictures)) {
        headless_close();
        return 1;
    }
    if (opt.seeded) {
        my_seed_lines(opt.seed);
    }
    m_pause = false;
    m_show_fps = false;

    bool const ok = is_video(opt.kind) ? record_video() : run(write_png, "voska-render:");
    headless_close();
    if (!ok) {
        return 1;
    }
    output_finished();
    return 0;
}
