// my_init without its loading reports: four lines a picture are the show's
// business, not a recording's.  They are held in a scratch file while the
// pictures load and passed on only if a load fails, when my_exit ends the
// program through the recorder's platform_exit and the reports say why.
#include "render.h"

#include "show.h"

#include <cstdio>

#include <unistd.h>

namespace {

int saved_stderr = -1;
FILE* held;

void restore(bool pass_on)
{
    if (saved_stderr < 0) {
        return;
    }
    dup2(saved_stderr, 2);
    close(saved_stderr);
    saved_stderr = -1;
    if (pass_on) {
        rewind(held);
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, held)) > 0) {
            if (write(2, buf, n) < 0) {
                break;
            }
        }
    }
    fclose(held);
    held = nullptr;
}

}  // namespace

void quiet_load_pass_on()
{
    restore(true);
}

void quiet_my_init()
{
    held = tmpfile();
    if (held != nullptr) {
        fflush(stderr);
        saved_stderr = dup(2);
        if (saved_stderr < 0 || dup2(fileno(held), 2) < 0) {
            fclose(held);
            held = nullptr;
            if (saved_stderr >= 0) {
                close(saved_stderr);
                saved_stderr = -1;
            }
        }
    }
    my_init();  // a failed load ends the program here, through my_exit(1)
    if (held != nullptr) {
        restore(false);
    }
}
