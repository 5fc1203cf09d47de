// Pool strings: copies, appends and printf-style building in pool blocks.
#include "util/pool_string.h"

#include <string.h>

#include "util/pool.h"

namespace {

// Full length of the formatted text; negative on a formatting error.
int pool_printf_length(const char *format, va_list args) {
    va_list copy;
    // Formatting consumes a va_list, and callers format the same args again after measuring, so
    // the measuring pass works on a copy.
    va_copy(copy, args);
    int n = util_bounded_vprintf(nullptr, 0, format, copy);
    va_end(copy);
    return n;
}

char *copy_n(const void *parent, const char *str, size_t n) {
    // One byte more than n for the terminator; str must have n readable bytes.
    auto *s = static_cast<char *>(pool_alloc(parent, static_cast<uint64_t>(n) + 1));
    if (s == nullptr) return nullptr;
    memcpy(s, str, n);
    s[n] = '\0';
    return s;
}

}  // namespace

char *pool_strdup(const void *parent, const char *str) {
    if (str == nullptr) return nullptr;
    return copy_n(parent, str, strlen(str));
}

char *pool_strndup(const void *parent, const char *str, uint64_t max) {
    if (str == nullptr) return nullptr;
    // Narrows the 64-bit limit to size_t without wrapping. strnlen then stops at the terminator or
    // the limit, so "abcdef" with max 3 gives "abc".
    size_t limit = max < SIZE_MAX ? static_cast<size_t>(max) : SIZE_MAX;
    return copy_n(parent, str, strnlen(str, limit));
}

bool pool_str_append_n(char **str, const char *text, uint64_t n) {
    size_t old_len = strlen(*str);
    // Guarantees that old_len + n + 1 cannot wrap.
    if (n > UINT64_MAX - old_len - 1) return false;
    // The resize may move the string, so text must not point into *str. The caller's pointer is
    // replaced only after success.
    auto *s = static_cast<char *>(pool_resize(*str, old_len + n + 1));
    if (s == nullptr) return false;
    memcpy(s + old_len, text, static_cast<size_t>(n));
    s[old_len + n] = '\0';
    *str = s;
    return true;
}

bool pool_strcat(char **str, const char *text) { return pool_str_append_n(str, text, strlen(text)); }

bool pool_strncat(char **str, const char *text, uint64_t n) {
    size_t limit = n < SIZE_MAX ? static_cast<size_t>(n) : SIZE_MAX;
    return pool_str_append_n(str, text, strnlen(text, limit));
}

char *pool_vasprintf(const void *parent, const char *format, va_list args) {
    // Two passes: the first finds the length, the second writes into a block of exactly that size
    // plus the terminator.
    int n = pool_printf_length(format, args);
    if (n < 0) return nullptr;
    auto *s = static_cast<char *>(pool_alloc(parent, static_cast<uint64_t>(n) + 1));
    if (s == nullptr) return nullptr;
    va_list copy;
    va_copy(copy, args);
    util_bounded_vprintf(s, static_cast<size_t>(n) + 1, format, copy);
    va_end(copy);
    return s;
}

char *pool_asprintf(const void *parent, const char *format, ...) {
    va_list args;
    va_start(args, format);
    char *s = pool_vasprintf(parent, format, args);
    va_end(args);
    return s;
}

bool pool_vprintf_at(char **str, uint64_t *offset, const char *format, va_list args) {
    if (*str == nullptr) {
        *str = pool_vasprintf(nullptr, format, args);
        return true;
    }
    // With "abcdef", offset 3 and the text "XY", n is 2, the block is resized to 6 bytes, the
    // result is "abcXY" and the offset becomes 5.
    int n = pool_printf_length(format, args);
    if (n < 0) return false;
    // Keeps the sum of offset, text and terminator within 64 bits.
    if (*offset > UINT64_MAX - static_cast<uint64_t>(n) - 1) return false;
    auto *s = static_cast<char *>(pool_resize(*str, *offset + static_cast<uint64_t>(n) + 1));
    if (s == nullptr) return false;
    va_list copy;
    va_copy(copy, args);
    // Writes over the old terminator or tail; the terminator written here becomes the new end.
    util_bounded_vprintf(s + *offset, static_cast<size_t>(n) + 1, format, copy);
    va_end(copy);
    *str = s;
    *offset += static_cast<uint64_t>(n);
    return true;
}

bool pool_printf_at(char **str, uint64_t *offset, const char *format, ...) {
    va_list args;
    va_start(args, format);
    bool ok = pool_vprintf_at(str, offset, format, args);
    va_end(args);
    return ok;
}

bool pool_append_vprintf(char **str, const char *format, va_list args) {
    // The offset is found by scanning on each call and its advanced value is dropped. A caller
    // that appends often can keep its own offset with pool_printf_at and avoid the scan.
    uint64_t offset = *str == nullptr ? 0 : strlen(*str);
    return pool_vprintf_at(str, &offset, format, args);
}

bool pool_append_printf(char **str, const char *format, ...) {
    va_list args;
    va_start(args, format);
    bool ok = pool_append_vprintf(str, format, args);
    va_end(args);
    return ok;
}
