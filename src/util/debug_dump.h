// Dumps that turn enumerated values and flag masks into text.
//
// Results point into process-wide static buffers or at constant texts and stay valid until
// the next call that uses the same buffer.
#pragma once
#include <stdint.h>

#include "util/debug_options.h"

// The primitive names, PIPE_PRIM_POINTS (0) to PIPE_PRIM_TRIANGLE_STRIP_ADJACENCY (13).
extern const debug_flag_entry debug_prim_names[];

// The first row's name with that value, else "0x%08lx" of the value.
const char *debug_enum_name(const debug_flag_entry *table, uint32_t value);
const char *debug_prim_name(uint32_t value);
// As debug_enum_name, without the leading characters a found name shares with the prefix.
const char *debug_enum_name_after_prefix(const debug_flag_entry *table, const char *prefix,
                                         uint32_t value);
// "A|B|0x00000008" style text of a mask; "0" when nothing matched and no bits remain.
const char *debug_flags_text(const debug_flag_entry *table, uint32_t value);
