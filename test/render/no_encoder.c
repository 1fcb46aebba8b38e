/* Preloaded into voska-render by the tests: an FFmpeg that lacks codecs, as
 * a machine without libx264, libvpx or libopus would.  With NO_ENCODERS set
 * (names split by commas) only those encoders are missing, otherwise all
 * are; with NO_DECODERS set, every decoder is missing too. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>

struct AVCodec;

static int listed(const char* list, const char* name)
{
    size_t const n = strlen(name);
    for (const char* p = list; (p = strstr(p, name)) != 0; p += n) {
        if ((p == list || p[-1] == ',') && (p[n] == ',' || p[n] == '\0')) {
            return 1;
        }
    }
    return 0;
}

const struct AVCodec* avcodec_find_encoder_by_name(const char* name)
{
    const char* only = getenv("NO_ENCODERS");
    if (only == 0 || listed(only, name)) {
        return 0;
    }
    const struct AVCodec* (*real)(const char*) =
        (const struct AVCodec* (*)(const char*))dlsym(RTLD_NEXT, "avcodec_find_encoder_by_name");
    return real(name);
}

const struct AVCodec* avcodec_find_decoder(int id)
{
    if (getenv("NO_DECODERS") != 0) {
        return 0;
    }
    const struct AVCodec* (*real)(int) =
        (const struct AVCodec* (*)(int))dlsym(RTLD_NEXT, "avcodec_find_decoder");
    return real(id);
}
