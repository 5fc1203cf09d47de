// Dumps of enumerated values and flag masks into text.
#include "util/debug_dump.h"

#include <string.h>

#include "util/bounded_printf.h"

const debug_flag_entry debug_prim_names[] = {
    {"PIPE_PRIM_POINTS", 0, nullptr},
    {"PIPE_PRIM_LINES", 1, nullptr},
    {"PIPE_PRIM_LINE_LOOP", 2, nullptr},
    {"PIPE_PRIM_LINE_STRIP", 3, nullptr},
    {"PIPE_PRIM_TRIANGLES", 4, nullptr},
    {"PIPE_PRIM_TRIANGLE_STRIP", 5, nullptr},
    {"PIPE_PRIM_TRIANGLE_FAN", 6, nullptr},
    {"PIPE_PRIM_QUADS", 7, nullptr},
    {"PIPE_PRIM_QUAD_STRIP", 8, nullptr},
    {"PIPE_PRIM_POLYGON", 9, nullptr},
    {"PIPE_PRIM_LINES_ADJACENCY", 10, nullptr},
    {"PIPE_PRIM_LINE_STRIP_ADJACENCY", 11, nullptr},
    {"PIPE_PRIM_TRIANGLES_ADJACENCY", 12, nullptr},
    {"PIPE_PRIM_TRIANGLE_STRIP_ADJACENCY", 13, nullptr},
    {nullptr, 0, nullptr},
};

namespace {

char enum_buffer[64];
char after_prefix_buffer[64];
char flags_buffer[4096];
char rest_buffer[256];

const char *find_name(const debug_flag_entry *table, uint32_t value) {
    for (const debug_flag_entry *e = table; e->name != nullptr; ++e)
        if (e->value == value) return e->name;
    return nullptr;
}

const char *hex_into(char *buffer, size_t size, uint32_t value) {
    util_bounded_printf(buffer, size, "0x%08lx", static_cast<unsigned long>(value));
    return buffer;
}

// Appends as much of the text as keeps the output NUL-terminated.
void append(char *out, size_t size, const char *text) {
    size_t len = strlen(out);
    size_t n = strlen(text);
    if (n > size - 1 - len) n = size - 1 - len;
    memcpy(out + len, text, n);
    out[len + n] = '\0';
}

}  // namespace

const char *debug_enum_name(const debug_flag_entry *table, uint32_t value) {
    if (const char *name = find_name(table, value)) return name;
    return hex_into(enum_buffer, sizeof enum_buffer, value);
}

const char *debug_prim_name(uint32_t value) { return debug_enum_name(debug_prim_names, value); }

const char *debug_enum_name_after_prefix(const debug_flag_entry *table, const char *prefix,
                                         uint32_t value) {
    const char *name = find_name(table, value);
    if (name == nullptr) return hex_into(after_prefix_buffer, sizeof after_prefix_buffer, value);
    while (*name != '\0' && *prefix != '\0' && *name == *prefix) {
        ++name;
        ++prefix;
    }
    return name;
}

const char *debug_flags_text(const debug_flag_entry *table, uint32_t value) {
    uint64_t bits = value;
    bool matched = false;
    flags_buffer[0] = '\0';
    for (const debug_flag_entry *e = table; e->name != nullptr; ++e) {
        if ((bits & e->value) != e->value) continue;
        if (matched) append(flags_buffer, sizeof flags_buffer, "|");
        append(flags_buffer, sizeof flags_buffer, e->name);
        matched = true;
        bits &= ~e->value;
    }
    if (bits != 0) {
        if (matched) append(flags_buffer, sizeof flags_buffer, "|");
        append(flags_buffer, sizeof flags_buffer,
               hex_into(rest_buffer, sizeof rest_buffer, static_cast<uint32_t>(bits)));
        matched = true;
    }
    return matched ? flags_buffer : "0";
}
