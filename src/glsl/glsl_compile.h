// The compile entry that glCompileShader calls.
#pragma once

struct glsl_compiler_context;
struct gl_shader;
struct glsl_compile_state;

// Compiles the shader's current source; the outcome (status, info log, version, layout) is
// in the shader.
void glsl_compile_shader_source(glsl_compiler_context *ctx, gl_shader *shader);
void glsl_copy_layout_to_shader(gl_shader *shader, const glsl_compile_state *state);
// Process-exit release of the compiler's process-wide data: the built-in function shader
// (as glReleaseShaderCompiler drops it) and the type system's caches of array, structure and
// interface types.
void glsl_release_compiler_globals();
