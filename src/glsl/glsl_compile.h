// The compile entry that glCompileShader calls.
#pragma once

struct gl_context_record;
struct gl_shader;
struct glsl_compile_state;

// Compiles the shader's current source; the outcome (status, info log, version, layout) is
// in the shader.
void glsl_compile_shader_source(gl_context_record *ctx, gl_shader *shader);
void glsl_copy_layout_to_shader(gl_shader *shader, const glsl_compile_state *state);
// Process-exit release of the compiler's process-wide data: the type system's caches of
// array, structure and interface types. (The built-in function shader joins this when the
// built-in function library lands.)
void glsl_release_compiler_globals();
