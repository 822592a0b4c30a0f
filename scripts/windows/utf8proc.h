/* The part of utf8proc's interface the program uses, for the Windows build
 * (see utf8proc_shim.c): same names, types and results as the library. */
#ifndef UTF8PROC_H
#define UTF8PROC_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int8_t utf8proc_int8_t;
typedef uint8_t utf8proc_uint8_t;
typedef int16_t utf8proc_int16_t;
typedef uint16_t utf8proc_uint16_t;
typedef int32_t utf8proc_int32_t;
typedef uint32_t utf8proc_uint32_t;
typedef ptrdiff_t utf8proc_ssize_t;
typedef size_t utf8proc_size_t;
typedef int utf8proc_bool;

#define UTF8PROC_ERROR_INVALIDUTF8 -3

utf8proc_ssize_t utf8proc_iterate(const utf8proc_uint8_t* str, utf8proc_ssize_t strlen,
                                  utf8proc_int32_t* codepoint_ref);
int utf8proc_charwidth(utf8proc_int32_t codepoint);

#ifdef __cplusplus
}
#endif

#endif
