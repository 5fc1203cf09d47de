// Bounded printf-style formatting.
#include "util/bounded_printf.h"

#include <stdio.h>

// Formats into a bounded buffer and returns the complete text's length, or -1 on error: "abcdef"
// with size 5 stores "abcd" and returns 6.
int32_t util_bounded_vprintf(char *buffer, size_t size, const char *format, va_list args) {
    va_list copy;
    // Each vsnprintf pass uses up its list, so args is kept for a second one.
    va_copy(copy, args);
    int n = vsnprintf(size == 0 ? nullptr : buffer, size, format, copy);
    va_end(copy);
    if (n < 0) {
        if (size != 0) buffer[0] = '\0';
        return -1;
    }
    if (static_cast<size_t>(n) >= size && size != 0) {
        // Cut: count the complete text once more without a buffer.
        va_copy(copy, args);
        n = vsnprintf(nullptr, 0, format, copy);
        va_end(copy);
    }
    return n;
}

int32_t util_bounded_printf(char *buffer, size_t size, const char *format, ...) {
    va_list args;
    va_start(args, format);
    int32_t n = util_bounded_vprintf(buffer, size, format, args);
    va_end(args);
    return n;
}
