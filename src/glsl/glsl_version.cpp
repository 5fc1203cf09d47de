// Versions, #version and #extension handling, and the compiler's diagnostics.
#include "glsl/glsl_version.h"

#include <string.h>

#include "glsl/glsl_compiler_context.h"
#include "util/pool.h"
#include "util/pool_string.h"

// Decides which language features a shader may use and records what goes wrong on the way. A
// #version directive fixes the dialect and number in the compile state, and #extension directives
// then set enable and warn bytes for rows that pass both the table's dialect column and the
// context's flag byte. The glsl_state_has_* queries combine those bytes with the version. Code
// that writes extension_enable must run sync_language_flags afterwards, because the IR core reads
// copies. Errors and warnings meet in glsl_format_message, which extends the info log and calls
// the context's log callback.
const glsl_extension_entry glsl_extension_table[GLSL_EXT_COUNT] = {
#define GLSL_EXTENSION(name, desktop, es, flag) \
    {"GL_" #name, desktop, es, EXT_##flag, GLSL_EXT_##name},
#include "glsl/glsl_extensions.def"
#undef GLSL_EXTENSION
};

namespace {

// A non-zero forced version wins over the stored one. Version queries go through here, so they
// follow the override whether or not a #version directive has already copied it into
// language_version.
uint32_t effective_version(const glsl_compile_state *state) {
    return state->forced_language_version ? state->forced_language_version
                                          : state->language_version;
}

// The IR core reads its own copies of some enable bytes.
void sync_language_flags(glsl_compile_state *s) {
    // The copies are overwritten on each call, so a value written straight into one of them is
    // lost at the next sync. A further flag read by the IR core needs its own line here, or
    // #extension would not reach it.
    s->ARB_gpu_shader5_enable = s->extension_enable[GLSL_EXT_ARB_gpu_shader5];
    s->ARB_gpu_shader_fp64_enable = s->extension_enable[GLSL_EXT_ARB_gpu_shader_fp64];
    s->ARB_shader_atomic_counters_enable = s->extension_enable[GLSL_EXT_ARB_shader_atomic_counters];
    s->ARB_shader_image_load_store_enable =
        s->extension_enable[GLSL_EXT_ARB_shader_image_load_store];
    s->ARB_texture_cube_map_array_enable = s->extension_enable[GLSL_EXT_ARB_texture_cube_map_array];
    s->ARB_texture_multisample_enable = s->extension_enable[GLSL_EXT_ARB_texture_multisample];
    s->ARB_texture_rectangle_enable = s->extension_enable[GLSL_EXT_ARB_texture_rectangle];
    s->OES_EGL_image_external_enable = s->extension_enable[GLSL_EXT_OES_EGL_image_external];
    s->OES_texture_3D_enable = s->extension_enable[GLSL_EXT_OES_texture_3D];
    s->EXT_texture_array_enable = s->extension_enable[GLSL_EXT_EXT_texture_array];
    s->AMD_shader_trinary_minmax_enable = s->extension_enable[GLSL_EXT_AMD_shader_trinary_minmax];
    s->ARB_derivative_control_enable = s->extension_enable[GLSL_EXT_ARB_derivative_control];
    s->ARB_shader_bit_encoding_enable = s->extension_enable[GLSL_EXT_ARB_shader_bit_encoding];
    s->ARB_shader_image_size_enable = s->extension_enable[GLSL_EXT_ARB_shader_image_size];
    s->ARB_shader_texture_lod_enable = s->extension_enable[GLSL_EXT_ARB_shader_texture_lod];
    s->ARB_shading_language_packing_enable = s->extension_enable[GLSL_EXT_ARB_shading_language_packing];
    s->ARB_texture_gather_enable = s->extension_enable[GLSL_EXT_ARB_texture_gather];
    s->ARB_texture_query_levels_enable = s->extension_enable[GLSL_EXT_ARB_texture_query_levels];
    s->ARB_texture_query_lod_enable = s->extension_enable[GLSL_EXT_ARB_texture_query_lod];
    s->EXT_shader_integer_mix_enable = s->extension_enable[GLSL_EXT_EXT_shader_integer_mix];
    s->OES_standard_derivatives_enable = s->extension_enable[GLSL_EXT_OES_standard_derivatives];
}

}  // namespace

// The array is indexed by stage number, 0 for vertex up to 5 for compute. A number outside that
// range gives "vertex" and not null, so the result can go straight into a %s.
const char *glsl_stage_display_name(int32_t stage) {
    static const char *const names[] = {"vertex",   "tess ctrl", "tess eval",
                                        "geometry", "fragment",  "compute"};
    return stage >= 0 && stage < 6 ? names[stage] : names[0];
}

// Keeps the order and the fallback of the display names: stage 4 gives "FS", stage -1 gives "VS".
const char *glsl_stage_abbreviation(int32_t stage) {
    static const char *const names[] = {"VS", "TCS", "TES", "GS", "FS", "CS"};
    return stage >= 0 && stage < 6 ? names[stage] : names[0];
}

// A required number of 0 means that the dialect does not have the feature in any version. With
// (420, 0) a desktop 4.20 shader passes, while an ES 3.10 shader fails; without the test for 0 it
// would pass, since 310 >= 0.
bool glsl_state_is_version(const glsl_compile_state *state, uint32_t desktop, uint32_t es) {
    uint32_t required = state->es_shader ? es : desktop;
    return required != 0 && effective_version(state) >= required;
}

// The number holds the major version times 100 plus the minor one: 430 gives "GLSL 4.30", and 100
// with es gives "GLSL ES 1.00", where %02d keeps both zeros. The string is allocated from the
// parent pool.
const char *glsl_version_text(void *parent, bool es, uint32_t version) {
    return pool_asprintf(parent, "GLSL%s %d.%02d", es ? " ES" : "", static_cast<int>(version / 100),
                         static_cast<int>(version % 100));
}

// Prints language_version as stored and does not consult forced_language_version. The text is
// allocated from the state's pool, so callers do not free it.
const char *glsl_state_version_text(glsl_compile_state *state) {
    return glsl_version_text(state, state->es_shader, state->language_version);
}

// On failure, builds one error from the caller's text, the shader's version and the version that
// would do. For (430, 310) it ends in "(GLSL 4.30 or GLSL ES 3.10 required)", for (420, 0) in
// "(GLSL 4.20 required)"; with two zeros there is no hint.
bool glsl_check_version(glsl_compile_state *state, uint32_t desktop, uint32_t es,
                        const glsl_source_location *loc, const char *format, ...) {
    if (glsl_state_is_version(state, desktop, es)) return true;
    va_list args;
    va_start(args, format);
    // The caller's text is expanded first and later passed as a %s argument, so a percent sign in
    // the result is not read as a conversion.
    char *problem = pool_vasprintf(state, format, args);
    va_end(args);
    const char *requirement = "";
    if (desktop && es)
        requirement = pool_asprintf(state, " (%s or %s required)",
                                    glsl_version_text(state, false, desktop),
                                    glsl_version_text(state, true, es));
    else if (desktop || es)
        requirement = pool_asprintf(state, " (%s required)",
                                    glsl_version_text(state, es != 0, desktop ? desktop : es));
    // A failed pool allocation leaves problem or requirement null; an empty string takes its place
    // and the error is still reported.
    glsl_report_error(loc, state, "%s in %s%s", problem ? problem : "",
                      glsl_state_version_text(state), requirement ? requirement : "");
    return false;
}

void glsl_process_version_directive(glsl_compile_state *state, const glsl_source_location *loc,
                                    int32_t version, const char *profile) {
    // Without a profile word the shader is a desktop one, except for version 100 below. Errors
    // about the profile do not end the function: dialect and version are still set, so that
    // compilation can go on and find more errors.
    bool es = false;
    if (profile) {
        if (strcmp(profile, "es") == 0) {
            // The word is accepted with any number here; whether the pair exists is left to the
            // search of the supported versions.
            es = true;
        } else if (version < 150) {
            glsl_report_error(loc, state, "illegal text following version number");
        } else if (strcmp(profile, "compatibility") == 0) {
            glsl_report_error(loc, state, "the compatibility profile is not supported");
        } else if (strcmp(profile, "core") != 0) {
            glsl_report_error(loc, state,
                              "\"%s\" is not a valid shading language profile; if present, it "
                              "must be \"core\"",
                              profile);
        }
    }
    // Version 100 selects ES by its number alone, so it takes no profile word.
    if (version == 100) {
        if (es)
            glsl_report_error(loc, state, "GLSL 1.00 ES should be selected using `#version 100'");
        else
            es = true;
    }
    // A word "es" together with 100 leaves a desktop shader, as the message says.
    if (version == 100 && profile && strcmp(profile, "es") == 0) es = false;
    state->es_shader = es;
    // This write must come before the sync, which copies the byte to the flag the IR core reads.
    if (es) state->extension_enable[GLSL_EXT_ARB_texture_rectangle] = 0;
    sync_language_flags(state);
    // A negative number becomes 0; a bare cast would turn -1 into 4294967295, which would pass
    // every version test.
    const uint32_t declared = version < 0 ? 0u : static_cast<uint32_t>(version);
    state->language_version = state->forced_language_version ? state->forced_language_version
                                                             : declared;
    // Number and dialect must both match: an entry for ES 300 does not admit a desktop shader that
    // declares 300.
    for (uint32_t i = 0; i < state->num_supported_versions; i++)
        if (state->supported_versions[i].version == state->language_version &&
            (state->supported_versions[i].es != 0) == state->es_shader)
            return;
    glsl_report_error(loc, state, "%s is not supported. Supported versions are: %s",
                      glsl_state_version_text(state), state->supported_version_string);
    // After the error, a usable number replaces the rejected one, so that later version tests have
    // something to work with: 100 for the ES 2 API, the context's limit for other APIs. Without a
    // context the rejected number stays.
    if (state->ctx && state->ctx->api != API_OPENGLES2)
        state->language_version = state->ctx->limits.glsl_version;
    else if (state->ctx)
        state->language_version = 100;
}

// Compares whole names, including the "GL_" prefix the table adds. An unknown name gives null,
// which the directive code handles just like an extension that is known but not available.
const glsl_extension_entry *glsl_find_extension_entry(const char *name) {
    for (const glsl_extension_entry &e : glsl_extension_table)
        if (strcmp(e.name, name) == 0) return &e;
    return nullptr;
}

// The table row must allow the dialect and the context must have switched the extension on. With
// no flag array in the state, nothing is available.
bool glsl_extension_available(const glsl_extension_entry *row, const glsl_compile_state *state) {
    if (!(state->es_shader ? row->es : row->desktop)) return false;
    return state->extension_flags && state->extension_flags[row->context_flag] != 0;
}

// Warn sets both bytes, enable and require set only the first, and disable clears both.
// Availability is not tested here, so callers check it beforehand.
void glsl_extension_set_behaviour(const glsl_extension_entry *row, glsl_compile_state *state,
                                  glsl_extension_behaviour behaviour) {
    state->extension_enable[row->row] = behaviour != GLSL_EXT_DISABLE;
    state->extension_warn[row->row] = behaviour == GLSL_EXT_WARN;
    sync_language_flags(state);
}

// Returns false exactly when an error was reported. An unsupported extension that only earns a
// warning still returns true.
bool glsl_process_extension_directive(const char *name, const glsl_source_location *name_loc,
                                      const char *behaviour_word,
                                      const glsl_source_location *behaviour_loc,
                                      glsl_compile_state *state) {
    glsl_extension_behaviour behaviour;
    if (strcmp(behaviour_word, "warn") == 0) {
        behaviour = GLSL_EXT_WARN;
    } else if (strcmp(behaviour_word, "require") == 0) {
        behaviour = GLSL_EXT_REQUIRE;
    } else if (strcmp(behaviour_word, "enable") == 0) {
        behaviour = GLSL_EXT_ENABLE;
    } else if (strcmp(behaviour_word, "disable") == 0) {
        behaviour = GLSL_EXT_DISABLE;
    } else {
        glsl_report_error(behaviour_loc, state, "unknown extension behavior `%s'", behaviour_word);
        return false;
    }
    // "all" may only be combined with warn or disable; enable and require are refused before any
    // row is touched.
    if (strcmp(name, "all") == 0) {
        if (behaviour == GLSL_EXT_ENABLE || behaviour == GLSL_EXT_REQUIRE) {
            glsl_report_error(name_loc, state, "cannot %s all extensions",
                              behaviour == GLSL_EXT_ENABLE ? "enable" : "require");
            return false;
        }
        // Rows the shader cannot have are passed over, so "all : warn" does not switch on an
        // extension that the dialect or context lacks.
        for (const glsl_extension_entry &e : glsl_extension_table)
            if (glsl_extension_available(&e, state))
                glsl_extension_set_behaviour(&e, state, behaviour);
        return true;
    }
    const glsl_extension_entry *row = glsl_find_extension_entry(name);
    if (row && glsl_extension_available(row, state)) {
        glsl_extension_set_behaviour(row, state, behaviour);
        return true;
    }
    // Only require turns a missing extension into an error. Enable, warn and disable fall through
    // to the warning, and the shader goes on without the extension.
    if (behaviour == GLSL_EXT_REQUIRE) {
        glsl_report_error(name_loc, state, "extension `%s' unsupported in %s shader", name,
                          glsl_stage_display_name(state->stage));
        return false;
    }
    glsl_report_warning(name_loc, state, "extension `%s' unsupported in %s shader", name,
                        glsl_stage_display_name(state->stage));
    return true;
}

// Kind 0 is printed as "error" and other kinds as "warning"; the number itself is also handed to
// the log callback. A null location is printed as 0:0(0).
void glsl_format_message(const glsl_source_location *loc, glsl_compile_state *state,
                         uint32_t kind, const char *format, va_list args) {
    static const glsl_source_location none{};
    if (!loc) loc = &none;
    // The log is created on first use. If even the empty string cannot be allocated, the message
    // is dropped.
    if (!state->info_log) state->info_log = pool_strdup(state->owner, "");
    if (!state->info_log) return;
    // Kept as an offset and not as a pointer, because the appends below receive the address of
    // info_log and may move the buffer.
    const size_t start = strlen(state->info_log);
    pool_append_printf(&state->info_log, "%u:%u(%u): %s: ", loc->source, loc->first_line,
                       loc->first_column, kind == 0 ? "error" : "warning");
    pool_append_vprintf(&state->info_log, format, args);
    const size_t end = strlen(state->info_log);
    // The callback gets only the current message, as a pointer into the log with its length. It
    // runs before the line end is added, so the newline is not part of what it sees.
    if (state->ctx && state->ctx->log_message) {
        uint32_t id = 0;
        state->ctx->log_message(state->ctx->core, kind, &id, state->info_log + start,
                                static_cast<int32_t>(end - start));
    }
    // Grow by the line end; on failure the log stays as it was, without it.
    char *grown = static_cast<char *>(pool_resize(state->info_log, end + 2));
    if (!grown) return;
    grown[end] = '\n';
    grown[end + 1] = 0;
    state->info_log = grown;
}

// The error mark is set before any formatting, so the compile counts as failed even if the log
// cannot grow.
void glsl_report_error(const glsl_source_location *loc, glsl_compile_state *state,
                       const char *format, ...) {
    state->error = 1;
    va_list args;
    va_start(args, format);
    glsl_format_message(loc, state, 0, format, args);
    va_end(args);
}

// Leaves state->error alone, so a shader with nothing but warnings still compiles. Kind 5 selects
// the "warning" label.
void glsl_report_warning(const glsl_source_location *loc, glsl_compile_state *state,
                         const char *format, ...) {
    va_list args;
    va_start(args, format);
    glsl_format_message(loc, state, 5, format, args);
    va_end(args);
}

bool glsl_state_has_separate_shader_objects(const glsl_compile_state *state) {
    return glsl_ext_enabled(state, GLSL_EXT_ARB_separate_shader_objects) ||
           glsl_state_is_version(state, 410, 310) ||
           glsl_ext_enabled(state, GLSL_EXT_EXT_separate_shader_objects);
}

// The ES number is 0, so an ES shader can pass only through the enable byte.
bool glsl_state_has_420pack(const glsl_compile_state *state) {
    return glsl_ext_enabled(state, GLSL_EXT_ARB_shading_language_420pack) ||
           glsl_state_is_version(state, 420, 0);
}

// Arrays of arrays (float a[2][3], float[3] a[2]) are part of desktop 4.30 and ES 3.10.
bool glsl_state_has_arrays_of_arrays(const glsl_compile_state *state) {
    return glsl_ext_enabled(state, GLSL_EXT_ARB_arrays_of_arrays) ||
           glsl_state_is_version(state, 430, 310);
}

bool glsl_state_has_uniform_buffer_objects(const glsl_compile_state *state) {
    return glsl_ext_enabled(state, GLSL_EXT_ARB_uniform_buffer_object) ||
           glsl_state_is_version(state, 140, 300);
}

bool glsl_state_has_shader_storage_buffer_objects(const glsl_compile_state *state) {
    return glsl_ext_enabled(state, GLSL_EXT_ARB_shader_storage_buffer_object) ||
           glsl_state_is_version(state, 430, 0);
}

bool glsl_state_has_compute_shader(const glsl_compile_state *state) {
    return glsl_ext_enabled(state, GLSL_EXT_ARB_compute_shader) ||
           glsl_state_is_version(state, 430, 310);
}

// Equal to a version test with (400, 0): ES shaders need the extension byte whatever their number.
bool glsl_state_has_explicit_stream(const glsl_compile_state *state) {
    return glsl_ext_enabled(state, GLSL_EXT_ARB_gpu_shader5) ||
           (!state->es_shader && effective_version(state) >= 400);
}

// Reports the error itself, so a caller that gets false need not add a message.
bool glsl_state_check_explicit_stream(glsl_compile_state *state, const glsl_source_location *loc) {
    if (glsl_state_has_explicit_stream(state)) return true;
    glsl_report_error(loc, state, "explicit stream requires %s",
                      "GL_ARB_gpu_shader5 extension or GLSL 4.00");
    return false;
}
