// voska-render: frames of the show at chosen show times, as PNG files.
#ifndef VOSKA_RENDER_H
#define VOSKA_RENDER_H

#include <string>
#include <vector>

// Rows bottom first, as glReadPixels gives them; RGB, tightly packed.
// Returns false after a message naming the file.
bool png_write(std::string const& path, int width, int height,
               std::vector<unsigned char> const& rgb);

#endif
