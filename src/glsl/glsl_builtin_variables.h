// Declaration of the built-in variables a shader's stage, version and extensions allow.
#pragma once
#include <stdint.h>

struct exec_node_list;
struct glsl_compile_state;

// Appends every built-in variable to the list and enters it in the state's symbol registry.
void glsl_declare_builtin_variables(exec_node_list *instructions, glsl_compile_state *state);
// The extension named by a variable's warn-extension index; null for 0 and unknown indexes.
const char *glsl_builtin_warn_extension_name(uint32_t index);
