/* Preloaded into voska-render by the tests: an FFmpeg that has no encoder
 * at all, as a machine without libx264 or libvpx would have. */
struct AVCodec;

const struct AVCodec* avcodec_find_encoder_by_name(const char* name)
{
    (void)name;
    return 0;
}
