// Bounded printf-style formatting into a caller's buffer.
#pragma once
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

// Lets the compiler check printf-style arguments (the same checks on both builds).
#define UTIL_PRINTF_FORMAT(fmt, first) __attribute__((format(gnu_printf, fmt, first)))

// Stores at most size - 1 characters and a NUL (nothing when size is 0) and returns the
// length of the complete text, whether or not it fitted; -1 on a formatting error.
int32_t util_bounded_vprintf(char *buffer, size_t size, const char *format, va_list args)
    UTIL_PRINTF_FORMAT(3, 0);
int32_t util_bounded_printf(char *buffer, size_t size, const char *format, ...)
    UTIL_PRINTF_FORMAT(3, 4);
