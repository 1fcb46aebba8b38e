// my_init without its loading reports: four lines a picture are the show's
// business, not a recording's.  They are held in a scratch file while the
// pictures load and passed on only if a load fails, when my_exit ends the
// program through the recorder's platform_exit and the reports say why,
// after one line of ours that says what to do about it.
#include "render.h"

#include "show.h"

#include <cstdio>
#include <string>

#include <unistd.h>

namespace {

int saved_stderr = -1;
FILE* held;
std::string from_folder;  // "" for the working directory

// Said before the loader's own report, which names the file but not the way
// out.
void say_what_to_do()
{
    if (!from_folder.empty()) {
        fprintf(stderr,
                "voska-render: the installed pictures in %s/tex do not load: install voska "
                "again, or run voska-render where your show's tex/ is\n",
                from_folder.c_str());
    } else {
        fputs("voska-render: a picture in tex/ does not load: make the set again with "
              "texgen, or run voska-render where the show's tex/ is\n",
              stderr);
    }
}

void restore(bool pass_on)
{
    if (saved_stderr < 0) {
        return;
    }
    dup2(saved_stderr, 2);
    close(saved_stderr);
    saved_stderr = -1;
    if (pass_on) {
        say_what_to_do();
        fflush(stderr);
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

void quiet_my_init(std::string const& folder)
{
    from_folder = folder;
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
