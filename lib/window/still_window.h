// The show's own window (initglut) held still, for the programs and tests
// that draw chosen show times: no idle callback, so only the caller moves
// the show time, and no drawing until asked.
#ifndef VOSKA_STILL_WINDOW_H
#define VOSKA_STILL_WINDOW_H

// Returns once the window covers the screen and its buffers have that size,
// with the projection set and the back buffer selected for reading; false,
// after a message on stderr, if the server never sizes it (20 s).
bool still_window(char const* title, int* width, int* height);

#endif
