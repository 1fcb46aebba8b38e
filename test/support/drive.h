// A running voska driven as a viewer drives it, for the tests that play
// the built or the installed show from outside: keys through the X server
// (xdotool, XTEST), the screen read back (screen.h).  Every wait only
// bounds a hang: a loaded machine may be slow to draw and to take
// screenshots, never wrong.  Failures are reported to GoogleTest.
#ifndef VOSKA_DRIVE_H
#define VOSKA_DRIVE_H

#include "screen.h"

#include <sys/types.h>

#include <functional>

double now_s();  // monotonic seconds
void pause_s(double s);

// The bound of every wait, in seconds.
double const hang_s = 60;

// The process of a show, and how it ended once it has.
struct show {
    pid_t pid = -1;
    int status = -1;   // wait status once ended
    double ended = 0;  // now_s() when its end was seen
};
// Waits up to timeout seconds; true once the process has ended.
bool wait_end(show& s, double timeout);
bool exited_zero(show const& s);
void kill_show(show& s);  // SIGKILL and reap, if it still runs

// A key as a keyboard gives it, to the window under the pointer, which the
// full-screen window covers.
void key(char const* name);
// The key pressed, and released `seconds` later: what a busy machine may make
// of key() by keeping xdotool or the X server from running in between.
void key_held(char const* name, double seconds);

// Screenshots until one meets `want`: that one, or a failure (and the last
// shot) once the show has ended or after hang_s.
shot wait_for(show& s, std::function<bool(shot const&)> const& want, char const* what);
// The screen once it stands still: two shots alike in a row.
shot settle(show& s, shot last);
// A failure unless the screen still shows `before`; what differs is said,
// and both frames are kept in a folder the failure names.
void expect_unchanged(shot const& before, char const* what);
// The redraw a key asks of a paused show: the screen has changed from
// `before` and stands still again.
shot redrawn(show& s, shot const& before, char const* what);

// Pauses the running show (the countdown or the ending on the screen) and
// returns the paused frame, one of the bar, where the label stands alone
// on black.
shot pause_show(show& s, picture_fn picture = picture_of);
// From a paused frame of the bar, to picture "5" (show time under 100 ms),
// each step checked; that frame, or the last one after a failure.
shot to_first_picture(show& s, shot now, picture_fn picture = picture_of);

#endif
