// The show's own frame code against a GL that does nothing (gl_stub.cpp),
// for counting its instructions with callgrind:
//
//   valgrind --tool=callgrind --collect-atstart=no
//       --toggle-collect=render_frame bench_frame_instructions T FRAMES [fps]
//
// Without valgrind it prints the GL calls per frame.  The layout is made as
// my_init makes it, from string bitmaps 1024 wide, without reading files.
#include "show.h"

#include <cstdio>
#include <cstdlib>

extern unsigned long long stub_gl_calls;

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: %s T FRAMES [fps]\n", argv[0]);
        return 2;
    }
    unsigned int const t = static_cast<unsigned int>(strtoul(argv[1], nullptr, 10));
    int const frames = atoi(argv[2]);
    my_photo = true;
    layout_captions(1024);
    srand(1);
    layout_lines(1024);
    m_show_fps = argc > 3;
    m_pause = false;
    unsigned long long const before = stub_gl_calls;
    for (int i = 0; i < frames; ++i) {
        show_time_set(t);
        render_frame();
    }
    printf("%u %.1f\n", t, static_cast<double>(stub_gl_calls - before) / frames);
    return 0;
}
