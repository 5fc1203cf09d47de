// gl_list_names: the display-list names glGenLists reserved, as ranges of names, so that a
// range of any width costs one record; a name gets its list record when it is first compiled.
#pragma once
#include <stdint.h>

#include "gl/vorn_gl.h"

struct gl_name_table;

struct gl_list_name_range {
    GLuint first, last;  // inclusive: the last name of the space fits
};

// Sorted by first and disjoint. Guarded by the display-list table's lock (_vorn_HashLock), so
// that "stored or reserved" is one answer.
struct gl_list_names {
    gl_list_name_range *ranges;
    uint32_t count, capacity;
    GLuint highest;  // the highest name ever reserved, never lowered
};

// Whether glGenLists reserved the name and glDeleteLists has not freed it since.
bool list_names_reserved(const gl_list_names *names, GLuint name);
// Reserves `count` (> 0) names that are neither reserved nor stored in `table` and returns the
// first in *first (0 when there is no such run of names). False: out of memory, nothing
// reserved.
[[nodiscard]] bool list_names_reserve(gl_list_names *names, gl_name_table *table, GLuint count, GLuint *first);
// Frees the reserved names in first .. last. False: out of memory to split a range around
// them (the names stay reserved).
[[nodiscard]] bool list_names_release(gl_list_names *names, GLuint first, GLuint last);
void list_names_free(gl_list_names *names);
