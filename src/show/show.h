// The show's shared state and the functions that the show shell and the
// scenes call across files.  Everything is global and lives for the run.
// What the show needs of the machine it runs on is in platform.h.
#ifndef VOSKA_SHOW_H
#define VOSKA_SHOW_H

#include "pictures.h"  // the pictures below tex/ that my_init loads

// Show clock and flags (start-up, frame cycle, keyboard).  The show time
// is read here and written only through show_time_set and show_time_add.
extern unsigned int m_lapsetime;  // show time in ms; wraps, never clamped
extern unsigned int m_prevtime;   // clock reading of the last update
extern bool m_pause;
extern bool m_show_fps;

// Frame-rate counter.
extern unsigned int m_framecount;
extern unsigned int m_prevsecond;
extern unsigned int m_fps;

// Assets, made once by my_init.
extern bool my_photo;
extern unsigned int my_tex_positive[6];  // pictures 0..5, index = number
extern unsigned int my_tex_negative[3];  // pictures -1, -2, -3
extern unsigned int my_tex_photo;
extern unsigned int my_tex_string[2];    // string.bmp, string2.bmp

// Text sprites: pixel rect, rect about its own centre, texture rect, place.
extern unsigned int const my_string_fin_bmp[2][2];
extern float my_string_fin_pos[2][2];
extern float my_string_fin_tex[2][2];
extern float my_string_fin_base[2];
extern unsigned int const my_string_soredake_bmp[2][2];
extern float my_string_soredake_pos[2][2];
extern float my_string_soredake_tex[2][2];
extern float my_string_soredake_base[2];
extern unsigned int const my_string2_strings_bmp[8][2][2];
extern float my_string2_strings_pos[8][2][2];
extern float my_string2_strings_tex[8][2][2];
extern float my_string2_strings_base[8][2];
extern float my_string2_strings_angle[8];

// The show time (show_time.cpp): set to t, or moved on by delta modulo
// 2^32 (a step back is a huge delta).
void show_time_set(unsigned int t);
void show_time_add(unsigned int delta);

// Start-up (startup.cpp), after the platform's window and my_init.
void init2();

// Frame cycle (frame.cpp).  render_frame is display without the swap.
void render_frame();
void display();
void reshape(int width, int height);
void idle();

// The single way out (exit.cpp).
[[noreturn]] void my_exit(int status);

// Overlay text (overlay.cpp).
void draw_string(float x, float y, char const* s);
void draw_string_center(float x, float y, char const* s);
void calc_fps();
void show_fps();

// Keyboard (keyboard.cpp).
void keyboard(unsigned char key, int x, int y);
void special(int key, int x, int y);

// Assets and text layout (assets.cpp, layout.cpp).
void my_init();
void my_init_gl_state();  // the GL state that never changes, set by my_init
int my_rand();  // 0 to 32767
// The lines laid out again from seed, as every run with that seed lays
// them (after my_init).
void my_seed_lines(unsigned int seed);
void layout_captions(unsigned int size);
void layout_lines(unsigned int size);

// Timeline and scenes (timeline.cpp, shake.cpp, countdown.cpp,
// loading_bar.cpp, ending.cpp).
void my_draw();
void shake_offset(float* dx, float* dy, unsigned int t);
void draw_countdown(unsigned int t);
void draw_numbered_picture(unsigned int t);
void draw_loading_bar(unsigned int t);
void draw_ending(unsigned int t);

// Motion of the ending (motion.cpp): pure functions of the show time.
float flight_time(unsigned int t);
float drop_of(float t);
float toss_height(float t);
float turn_angle(float t);
void line_flight(float* d, float* w, float const* base, float t);
float fade_alpha(unsigned int t);

#endif
