/* wasi-libc of Debian 12 has no setjmp, and the wasm32 code here is built
 * without exception handling: setjmp returns 0 once, and a longjmp stops the
 * module with a trap.  The page catches the trap and makes a fresh module;
 * whoever jumps says what went wrong first (texgen's decoders print their
 * message).  Only error paths jump in what texgen uses, and FreeType's
 * rasteriser is given a pool large enough never to jump. */
#ifndef VOSKA_WASM_SETJMP_H
#define VOSKA_WASM_SETJMP_H

/* Code that must speak before it jumps asks for this. */
#define VOSKA_LONGJMP_TRAPS 1

typedef long jmp_buf[1];

#define setjmp(env) ((void)(env), 0)

#ifdef __cplusplus
extern "C" {
#endif
__attribute__((noreturn)) static inline void longjmp(jmp_buf env, int value)
{
    (void)env;
    (void)value;
    __builtin_trap();
}
#ifdef __cplusplus
}
#endif

#endif
