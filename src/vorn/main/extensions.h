// The extension table, the VORN_EXTENSION_OVERRIDE variable and the extension string.
#pragma once
#include <stdint.h>

#include "vorn/main/extension_flags.h"

struct gl_context_record;

// API-mask bits of a table row and of a context.
enum : uint8_t {
    EXT_API_COMPAT = 1,
    EXT_API_ES1 = 2,
    EXT_API_ES2 = 4,
    EXT_API_CORE = 8,
    EXT_API_ES3 = 16,
    EXT_API_ES31 = 32,
};

struct vorn_extension_row {
    const char *name;
    uint16_t flag;
    uint8_t api_mask;
    uint16_t year;
};

// The 309 rows in table order, then a row with a null name.
extern const vorn_extension_row vorn_extension_table[];

// Flag of the first row with that name; 0 for an unknown or null name.
uint32_t _vorn_find_extension_flag(const char *name);
// All flags off, then the always-on flag and the 3-D texture flag on.
void _vorn_init_extension_flags(gl_extensions *ext);
void _vorn_enable_sw_extensions(gl_context_record *ctx);
// One-time parse of VORN_EXTENSION_OVERRIDE (run under the one-time lock).
void _vorn_parse_extension_override();
// Applies the override to the context's flags; returns the unknown names to append (owned,
// possibly empty), or null when that text cannot be allocated.
char *_vorn_apply_extension_override(gl_context_record *ctx);
// The sorted extension string (owned by the caller), or null.
char *_vorn_make_extension_string(gl_context_record *ctx);
uint32_t _vorn_get_extension_count(gl_context_record *ctx);
const char *_vorn_get_enabled_extension(gl_context_record *ctx, uint32_t index);
// The API mask a context's rows must meet.
uint8_t _vorn_context_api_mask(const gl_context_record *ctx);
