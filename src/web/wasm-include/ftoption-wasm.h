/* FreeType's options for the wasm32 build: its own, with a rendering pool
 * large enough that the rasteriser never runs out of cells (it would
 * longjmp to split the band, and longjmp stops the module; see setjmp.h).
 * The pool is on the stack: the module is linked with a stack to fit. */
#include <freetype/config/ftoption.h>
#undef FT_RENDER_POOL_SIZE
#define FT_RENDER_POOL_SIZE (4L << 20)
