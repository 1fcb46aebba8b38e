// Fallbacks from the installed fonts: those that fontconfig ranks nearest
// to the chosen one (by family, weight and slant), sorted once a run, the
// first time a character needs them.
#include "font.h"

#include <fontconfig/fontconfig.h>

namespace {

FcFontSet* my_fallbacks = nullptr;
bool my_fallbacks_sorted = false;

// The language is set, so that the caller's locale (which fontconfig would
// take) never changes the choice.
void sort_fallbacks(FT_Face chosen)
{
    my_fallbacks_sorted = true;
    FcPattern* pat = FcPatternCreate();
    if (pat == nullptr) {
        out_of_memory();
    }
    if (chosen->family_name != nullptr) {
        FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<FcChar8 const*>(chosen->family_name));
    }
    FcPatternAddInteger(pat, FC_WEIGHT,
                        (chosen->style_flags & FT_STYLE_FLAG_BOLD) ? FC_WEIGHT_BOLD
                                                                   : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT,
                        (chosen->style_flags & FT_STYLE_FLAG_ITALIC) ? FC_SLANT_ITALIC
                                                                     : FC_SLANT_ROMAN);
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    FcPatternAddString(pat, FC_LANG, reinterpret_cast<FcChar8 const*>("und"));
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res = FcResultMatch;
    my_fallbacks = FcFontSort(nullptr, pat, FcFalse, nullptr, &res);
    FcPatternDestroy(pat);
    if (my_fallbacks == nullptr && res == FcResultOutOfMemory) {
        out_of_memory();
    }
}

}  // namespace

void fallback_candidates(std::vector<font_candidate>& out, FT_Face chosen,
                         unsigned long code_point)
{
    out.clear();
    if (!my_fallbacks_sorted) {
        sort_fallbacks(chosen);
    }
    for (int i = 0; my_fallbacks != nullptr && i < my_fallbacks->nfont; ++i) {
        FcPattern* p = my_fallbacks->fonts[i];
        FcCharSet* cs = nullptr;
        FcChar8* file = nullptr;
        int index = 0;
        if (FcPatternGetCharSet(p, FC_CHARSET, 0, &cs) != FcResultMatch ||
            !FcCharSetHasChar(cs, static_cast<FcChar32>(code_point)) ||
            FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch) {
            continue;
        }
        FcPatternGetInteger(p, FC_INDEX, 0, &index);
        out.push_back({reinterpret_cast<char const*>(file), index});
    }
}

void fallback_close()
{
    if (my_fallbacks != nullptr) {
        FcFontSetDestroy(my_fallbacks);
        my_fallbacks = nullptr;
    }
    if (my_fallbacks_sorted) {
        FcFini();
        my_fallbacks_sorted = false;
    }
}
