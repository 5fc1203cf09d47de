// Versions, #version and #extension handling, and the compiler's diagnostics.
#pragma once
#include <stdarg.h>
#include <stdint.h>

#include "glsl/glsl_compile_state.h"
#include "util/bounded_printf.h"

// Declares the interface between the directive parser, the feature queries and the diagnostics. A
// directive's behaviour word becomes one of these values, and glsl_extension_set_behaviour stores
// it as two bytes per table row, one for enabled and one for warn, which glsl_ext_enabled and
// glsl_ext_warn read back. Enable and require therefore look alike afterwards; they differ only in
// how a missing extension is reported.
enum glsl_extension_behaviour : uint32_t {
    GLSL_EXT_DISABLE = 0,
    GLSL_EXT_ENABLE = 1,
    GLSL_EXT_REQUIRE = 2,
    GLSL_EXT_WARN = 3,
};

// One row of the extension table.
struct glsl_extension_entry {
    // Full name as written in the directive, with the "GL_" prefix.
    const char *name;
    // Non-zero if desktop shaders may use the extension; es is the same for ES shaders.
    uint8_t desktop;
    uint8_t es;
    uint16_t context_flag;  // index into the context's extension flag bytes
    uint32_t row;           // index of the enable and warn bytes of the compile state
};

extern const glsl_extension_entry glsl_extension_table[GLSL_EXT_COUNT];

const char *glsl_stage_display_name(int32_t stage);
const char *glsl_stage_abbreviation(int32_t stage);

// Pass 0 for a dialect that lacks the feature in every version.
bool glsl_state_is_version(const glsl_compile_state *state, uint32_t desktop, uint32_t es);
// Returns true without a message if the version suffices, otherwise reports an error and returns
// false.
bool glsl_check_version(glsl_compile_state *state, uint32_t desktop, uint32_t es,
                        const glsl_source_location *loc, const char *format, ...)
    UTIL_PRINTF_FORMAT(5, 6);
const char *glsl_state_version_text(glsl_compile_state *state);
const char *glsl_version_text(void *parent, bool es, uint32_t version);
void glsl_process_version_directive(glsl_compile_state *state, const glsl_source_location *loc,
                                    int32_t version, const char *profile);

// Null if the table has no such name.
const glsl_extension_entry *glsl_find_extension_entry(const char *name);
bool glsl_extension_available(const glsl_extension_entry *row, const glsl_compile_state *state);
// Does not test availability; call glsl_extension_available first.
void glsl_extension_set_behaviour(const glsl_extension_entry *row, glsl_compile_state *state,
                                  glsl_extension_behaviour behaviour);
bool glsl_process_extension_directive(const char *name, const glsl_source_location *name_loc,
                                      const char *behaviour,
                                      const glsl_source_location *behaviour_loc,
                                      glsl_compile_state *state);
// Also true for an extension set to warn, so a use that should be reported needs glsl_ext_warn as
// well.
inline bool glsl_ext_enabled(const glsl_compile_state *state, glsl_extension_row row) {
    return state->extension_enable[row] != 0;
}
inline bool glsl_ext_warn(const glsl_compile_state *state, glsl_extension_row row) {
    return state->extension_warn[row] != 0;
}

void glsl_report_error(const glsl_source_location *loc, glsl_compile_state *state,
                       const char *format, ...) UTIL_PRINTF_FORMAT(3, 4);
void glsl_report_warning(const glsl_source_location *loc, glsl_compile_state *state,
                         const char *format, ...) UTIL_PRINTF_FORMAT(3, 4);
// The 0 in the format attribute tells the compiler that the arguments come as a va_list and cannot
// be checked against the format.
void glsl_format_message(const glsl_source_location *loc, glsl_compile_state *state,
                         uint32_t kind, const char *format, va_list args) UTIL_PRINTF_FORMAT(4, 0);

// Availability queries shared by the lexer and the parser.
bool glsl_state_has_separate_shader_objects(const glsl_compile_state *state);
bool glsl_state_has_420pack(const glsl_compile_state *state);
bool glsl_state_has_arrays_of_arrays(const glsl_compile_state *state);
bool glsl_state_has_uniform_buffer_objects(const glsl_compile_state *state);
bool glsl_state_has_shader_storage_buffer_objects(const glsl_compile_state *state);
bool glsl_state_has_compute_shader(const glsl_compile_state *state);
bool glsl_state_has_explicit_stream(const glsl_compile_state *state);
bool glsl_state_check_explicit_stream(glsl_compile_state *state, const glsl_source_location *loc);
