// Mesa's software driver keeps blocks for the life of the context, which the
// show never destroys, and unloads itself at exit before LeakSanitizer
// looks.  Its blocks would then be reported as leaks of an "<unknown
// module>", which no suppression can name.  So every shared object loaded
// once the window exists is held to the end, and the driver's blocks, named
// by their module, are suppressed.  Nothing of ours is allocated from there.
#include "mesa_leaks.h"

#include <dlfcn.h>
#include <link.h>

namespace {

int keep_module(dl_phdr_info* info, size_t, void*)
{
    if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0') {
        dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    }
    return 0;
}

}  // namespace

void keep_modules_loaded()
{
    dl_iterate_phdr(keep_module, nullptr);
}

// Mesa 22 (Debian 12) has its driver in swrast_dri.so; Mesa 25 (Debian 13)
// in libgallium-<version>.so, reached through libGLX_mesa.so.0.  The same
// as test/hardening/lsan.supp.
extern "C" char const* __lsan_default_suppressions()
{
    return "leak:swrast_dri.so\nleak:libgallium-\nleak:libGLX_mesa.so\n";
}
