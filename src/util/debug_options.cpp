// Environment option readers and the read-once caches.
#include "util/debug_options.h"

#include <ctype.h>
#include <inttypes.h>
#include <stdlib.h>
#include <string.h>

#include "util/debug_log.h"

namespace {

debug_once_bool print_options_cache;

}  // namespace

bool debug_get_bool_option_once(debug_once_bool *cache, const char *name) {
    if (cache->first_use.load(std::memory_order_relaxed)) {
        cache->first_use.store(false, std::memory_order_relaxed);
        bool value = debug_get_bool_option(name);
        cache->value.store(value, std::memory_order_relaxed);
        return value;
    }
    return cache->value.load(std::memory_order_relaxed);
}

bool debug_print_options_enabled() {
    return debug_get_bool_option_once(&print_options_cache, "TARSINE_PRINT_OPTIONS");
}

const char *debug_get_option(const char *name, const char *default_value) {
    const char *value = getenv(name);
    const char *result = value != nullptr ? value : default_value;
    if (debug_print_options_enabled())
        debug_trace("%s: %s = %s\n", "debug_get_option", name, result != nullptr ? result : "(null)");
    return result;
}

bool debug_get_bool_option(const char *name) {
    static constexpr const char *false_words[] = {"n", "no", "0", "f", "F", "false", "FALSE"};
    const char *value = getenv(name);
    bool result = value != nullptr;
    if (value != nullptr)
        for (const char *w : false_words)
            if (strcmp(value, w) == 0) result = false;
    if (debug_print_options_enabled())
        debug_trace("%s: %s = %s\n", "debug_get_bool_option", name, result ? "TRUE" : "FALSE");
    return result;
}

int32_t debug_get_num_option(const char *name, int32_t default_value) {
    const char *value = getenv(name);
    int32_t result = default_value;
    if (value != nullptr) {
        // Digits after an optional '-', wrapping in 32 bits; no white space, no '+'.
        uint32_t sign = 1;
        const char *p = value;
        if (*p == '-') {
            sign = UINT32_MAX;
            ++p;
        }
        uint32_t n = 0;
        for (; *p >= '0' && *p <= '9'; ++p) n = n * 10u + static_cast<uint32_t>(*p - '0');
        result = static_cast<int32_t>(n * sign);
    }
    if (debug_print_options_enabled())
        debug_trace("%s: %s = %li\n", "debug_get_num_option", name, static_cast<long>(result));
    return result;
}

bool debug_option_has_word(const char *value, const char *word) {
    if (*value == '\0') return false;
    if (strcmp(value, "all") == 0) return true;
    const size_t word_len = strlen(word);
    const char *p = value;
    while (*p != '\0') {
        auto is_word_char = [](char c) {
            return isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
        };
        if (!is_word_char(*p)) {
            ++p;
            continue;
        }
        const char *start = p;
        while (*p != '\0' && is_word_char(*p)) ++p;
        if (static_cast<size_t>(p - start) == word_len && memcmp(start, word, word_len) == 0)
            return true;
    }
    return false;
}

uint64_t debug_get_flags_option(const char *name, const debug_flag_entry *flags,
                                uint64_t default_value) {
    const char *value = getenv(name);
    uint64_t result;
    if (value == nullptr) {
        result = default_value;
    } else if (strcmp(value, "help") == 0) {
        result = default_value;
        debug_log_printf("%s: help for %s:\n", "debug_get_flags_option", name);
        int width = 0;
        for (const debug_flag_entry *f = flags; f->name != nullptr; ++f) {
            int len = static_cast<int>(strlen(f->name));
            if (len > width) width = len;
        }
        for (const debug_flag_entry *f = flags; f->name != nullptr; ++f)
            debug_log_printf("| %*s [0x%016" PRIx64 "]%s%s\n", width, f->name, f->value,
                             f->desc != nullptr ? " " : "", f->desc != nullptr ? f->desc : "");
    } else {
        result = 0;
        for (const debug_flag_entry *f = flags; f->name != nullptr; ++f)
            if (debug_option_has_word(value, f->name)) result |= f->value;
    }
    if (debug_print_options_enabled())
        debug_trace("%s: %s = 0x%" PRIx64 "%s%s%s\n", "debug_get_flags_option", name, result,
                    value != nullptr ? " (" : "", value != nullptr ? value : "",
                    value != nullptr ? ")" : "");
    return result;
}

// The system's options.

namespace {

debug_once_bool option_caches[static_cast<size_t>(debug_option::count)];

constexpr bool table_in_order() {
    for (size_t i = 0; i < static_cast<size_t>(debug_option::count); ++i)
        if (static_cast<size_t>(debug_option_table[i].id) != i) return false;
    return true;
}
static_assert(table_in_order(), "rows are indexed by their id");

}  // namespace

const char *debug_option_text(debug_option id) {
    const debug_option_desc &d = debug_option_info(id);
    return debug_get_option(d.name, d.default_text);
}

bool debug_option_bool(debug_option id) {
    if (id == debug_option::tarsine_print_options) return debug_print_options_enabled();
    const debug_option_desc &d = debug_option_info(id);
    if (!d.read_once) return debug_get_bool_option(d.name);
    return debug_get_bool_option_once(&option_caches[static_cast<size_t>(id)], d.name);
}
