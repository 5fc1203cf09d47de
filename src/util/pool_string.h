// Pool strings: NUL-terminated strings kept in pool blocks and grown in place.
//
// The length is not stored: operations that need it scan for the terminator. Growing
// operations may move the string and write the new address back through the caller's
// pointer. Failures are results (null or false) and leave the string as it was.
#pragma once
#include <stdarg.h>
#include <stdint.h>

#include "util/bounded_printf.h"

// A new pool string under the parent; null for a null string or on exhaustion.
char *pool_strdup(const void *parent, const char *str);
// At most max characters of the string.
char *pool_strndup(const void *parent, const char *str, uint64_t max);
// Appends exactly n bytes of text (NULs included as they are); *str must not be null.
bool pool_str_append_n(char **str, const char *text, uint64_t n);
bool pool_strcat(char **str, const char *text);
bool pool_strncat(char **str, const char *text, uint64_t n);
// A new pool string holding the formatted text; null on exhaustion or a formatting error.
char *pool_asprintf(const void *parent, const char *format, ...) UTIL_PRINTF_FORMAT(2, 3);
char *pool_vasprintf(const void *parent, const char *format, va_list args) UTIL_PRINTF_FORMAT(2, 0);
// Appends formatted text at the end of *str; a null *str becomes a new root string.
bool pool_append_printf(char **str, const char *format, ...) UTIL_PRINTF_FORMAT(2, 3);
bool pool_append_vprintf(char **str, const char *format, va_list args) UTIL_PRINTF_FORMAT(2, 0);
// Writes formatted text at *offset, discarding what lay beyond it, and advances *offset.
bool pool_printf_at(char **str, uint64_t *offset, const char *format, ...) UTIL_PRINTF_FORMAT(3, 4);
bool pool_vprintf_at(char **str, uint64_t *offset, const char *format, va_list args)
    UTIL_PRINTF_FORMAT(3, 0);
