// The process-wide built-in functions: one built-in shader holding every built-in function
// and intrinsic as IR, built on first use under one lock and shared by every compilation.
//
// Compiled IR points at the built-in signatures, and the linker reads the built-in shader
// without the lock, so the shader is reference counted: the builder holds one reference and
// every holder (a compiled shader that called built-ins, a lock-free reader) one more. A
// release drops the builder's reference; the IR goes only with the last one.
#pragma once
#include "glsl/glsl_language_state.h"
#include "glsl/ir.h"

struct glsl_symbol_registry;

struct glsl_builtin_shader_data {
    glsl_symbol_registry *symbols;  // every built-in function and the two variables
    ir_variable *model_view_projection;  // "gl_ModelViewProjectionMatrix", mat4 uniform
    ir_variable *vertex;                 // "gl_Vertex", vec4 function-in
    void *pool;                          // owns all of the above
    int references;                      // under the built-ins lock
};

// A pool block holding one reference to a built-in shader: freeing the block drops it. A
// compilation takes one under its owner at its first built-in lookup, and a compiled shader
// keeps it as long as its instructions call into that built-in shader.
struct glsl_builtin_reference {
    glsl_builtin_shader_data *shader;
};

// Builds the built-in shader when it is not built; a build that runs out of memory frees what
// it made and leaves it not built.
void glsl_builtin_functions_setup();
// Drops the builder's reference: the next setup builds a new shader.
void glsl_builtin_functions_release();
// The built-in overload a call resolves to in this compilation, or null; sets the state's
// uses-built-in byte on every call. A state with a built-in owner resolves against the
// built-in shader it holds a reference to, taking one (under the owner) on its first call; a
// state without one against the current built-in shader.
ir_function_signature *glsl_builtin_match_signature(glsl_language_state *state, const char *name,
                                                    const exec_node_list *actual_parameters);
// The built-in function of that name, public or intrinsic, whatever its availability.
ir_function *glsl_builtin_lookup_function(const char *name);
// The same in the built-in shader the compilation resolves against (a state with an owner
// takes its reference as matching does).
ir_function *glsl_builtin_state_lookup_function(glsl_language_state *state, const char *name);
// The current built-in shader, or null; takes no lock.
glsl_builtin_shader_data *glsl_builtin_shader();
// Sets up and takes one reference to the current shader (null when it cannot be built).
glsl_builtin_shader_data *glsl_builtin_shader_acquire();
// Drops a reference taken by acquire; the last one frees the shader.
void glsl_builtin_shader_unref(glsl_builtin_shader_data *shader);

// The public built-in function names in registration order.
extern const char *const glsl_builtin_function_names[];
extern const unsigned glsl_builtin_function_name_count;
