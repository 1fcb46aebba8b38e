/* Preloaded into every process of the sanitizer run: dlclose does nothing.
 * Mesa unloads its driver during exit, before LeakSanitizer looks; the
 * driver's blocks, which it keeps for the life of the context, would then
 * be reported with "<unknown module>" frames that no suppression can name.
 * With the driver still mapped they are named, and lsan.supp suppresses
 * them by module. */
int dlclose(void* handle)
{
    (void)handle;
    return 0;
}
