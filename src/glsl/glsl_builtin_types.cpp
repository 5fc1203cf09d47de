// Which built-in type names a compilation sees: by language version, profile and extensions.
#include "glsl/glsl_symbol_registry.h"
#include "glsl/glsl_types.h"

bool glsl_state_at_least_420_or_es310(const glsl_language_state *state) {
    return state->ARB_shader_atomic_counters_enable || state->is_version(420, 310);
}

void glsl_state_add_builtin_types(glsl_language_state *state) {
    glsl_symbol_registry *symbols = state->symbols;
    const unsigned version = state->effective_version();
    for (const glsl_builtin_type_row &row : glsl_builtin_type_table) {
        const unsigned minimum = state->es_shader ? row.min_es_version : row.min_desktop_version;
        if (minimum != 0 && version >= minimum) symbols->add_type(row.type->name, row.type);
    }
    // The legacy structures follow the declared version: a forced version does not hide them.
    if (!state->es_shader && state->language_version < 140) {
        for (const glsl_type_desc *t : glsl_legacy_uniform_structs) symbols->add_type(t->name, t);
    }
    // A name already declared (atomic_uint from the table) is refused silently.
    for (const glsl_builtin_type_group &group : glsl_builtin_type_groups) {
        const bool enabled = group.enable != nullptr ? state->*group.enable
                                                     : glsl_state_at_least_420_or_es310(state);
        if (!enabled) continue;
        for (unsigned i = 0; i < group.count; ++i) symbols->add_type(group.types[i]->name, group.types[i]);
    }
}
