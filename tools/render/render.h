// voska-render: frames of the show at chosen show times, as PNG files.
#ifndef VOSKA_RENDER_H
#define VOSKA_RENDER_H

#include <string>
#include <vector>

// The show's full-screen window, mapped at the screen's size, with no idle
// callback and a display callback that draws nothing: the frames are drawn
// only when asked.  Returns false (after a message) if it never got there.
bool render_window(int* width, int* height);

// Rows bottom first, as glReadPixels gives them; RGB, tightly packed.
// Returns false after a message naming the file.
bool png_write(std::string const& path, int width, int height,
               std::vector<unsigned char> const& rgb);

#endif
