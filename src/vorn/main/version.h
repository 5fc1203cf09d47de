// The context's GL version: environment overrides, computation from the extension flags
// and limits, and the version string.
#pragma once
#include <stdint.h>

struct gl_context_record;
struct gl_extensions;
struct gl_limits;

// The cached override of an API kind (read once per kind; ES 1 never has one).
void _vorn_read_version_override(uint32_t api, int32_t *version, bool *forward_compatible,
                                 bool *compatibility);
// Applies the override: may switch compatibility and core. False when there is none.
bool _vorn_override_version(gl_limits *limits, uint32_t *api, uint32_t *version);
// The override step of context set-up: stores the version and builds the string at once.
void _vorn_apply_version_override(gl_context_record *ctx);
uint32_t _vorn_compute_desktop_version(const gl_extensions *ext, const gl_limits *limits, uint32_t api);
uint32_t _vorn_compute_es1_version(const gl_extensions *ext);
uint32_t _vorn_compute_es2_version(const gl_extensions *ext);
uint32_t _vorn_compute_version(const gl_extensions *ext, gl_limits *limits, uint32_t api);
// Called by the state tracker once it set the extension flags and limits.
void _vorn_settle_version(gl_context_record *ctx);
// "%s%u.%u%s Vorn 11.0.7" with the prefix and " (Core Profile)" for core contexts.
void _vorn_build_version_string(gl_context_record *ctx, const char *prefix);
