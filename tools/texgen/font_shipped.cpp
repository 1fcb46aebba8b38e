// Fallbacks from a fixed list of font files, in the list's order: the
// fonts that the browser's page carries, where there is no fontconfig.
// Each is opened (and kept) the first time a character is looked for in it.
#include "font.h"

namespace {

std::vector<std::string> my_shipped;

}  // namespace

void font_ship(std::vector<std::string> const& files)
{
    my_shipped = files;
}

void fallback_candidates(std::vector<font_candidate>& out, FT_Face, unsigned long)
{
    out.clear();
    for (std::string const& f : my_shipped) {
        out.push_back({f, 0});
    }
}

void fallback_close()
{
}
