// Enum-name lookup over the generated table, sorted by unsigned value.
#include "vorn/main/enums.h"

#include <stdio.h>
#include <stdlib.h>

namespace {

// name_offset is the start of the name within enum_name_pool; with 16 bits it reaches the first
// 65,536 characters at most.
struct enum_name_entry {
    uint16_t name_offset;
    uint16_t pad;
    uint32_t value;
};
static_assert(sizeof(enum_name_entry) == 8, "entries are eight bytes");

#include "vorn/main/enum_name_table.inc"

// The key is a bare uint32_t, not an entry. Values are compared rather than subtracted, since a
// difference such as 0x80000000 - 0 does not fit an int.
int compare_entry(const void *key, const void *element) {
    const uint32_t a = *static_cast<const uint32_t *>(key);
    const uint32_t b = static_cast<const enum_name_entry *>(element)->value;
    return a < b ? -1 : (a > b ? 1 : 0);
}

constexpr const char *primitive_names[17] = {
    "GL_POINTS", "GL_LINES", "GL_LINE_LOOP", "GL_LINE_STRIP", "GL_TRIANGLES",
    "GL_TRIANGLE_STRIP", "GL_TRIANGLE_FAN", "GL_QUADS", "GL_QUAD_STRIP", "GL_POLYGON",
    "GL_LINES_ADJACENCY", "GL_LINE_STRIP_ADJACENCY", "GL_TRIANGLES_ADJACENCY",
    "GL_TRIANGLE_STRIP_ADJACENCY", "GL_PATCHES", "outside begin/end", "unknown state",
};

}  // namespace

const char *_vorn_lookup_enum_name(uint32_t value) {
    // bsearch needs the table in ascending unsigned order; an entry out of place could make
    // present names look unknown.
    const void *hit = bsearch(&value, enum_name_entries, VORN_ENUM_NAME_COUNT,
                              sizeof(enum_name_entry), compare_entry);
    if (hit != nullptr) return enum_name_pool + static_cast<const enum_name_entry *>(hit)->name_offset;
    // One miss buffer per thread: a miss here must not rewrite a text another thread formats.
    thread_local char miss[20];
    // The longest text, 0xffffffff, takes 10 characters and so is never cut.
    snprintf(miss, 19, "0x%x", value);
    miss[19] = '\0';
    return miss;
}

const char *_vorn_primitive_name(uint32_t mode) {
    return mode < 17 ? primitive_names[mode] : "invalid mode";
}
