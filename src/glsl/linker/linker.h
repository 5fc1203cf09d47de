// The shading-language linker: links the compiled shaders of a program stage by stage and
// across stages and fills the program's link results (gl_glsl_program).
#pragma once
#include <stdint.h>

#include "util/bounded_printf.h"

struct glsl_compiler_context;
struct gl_glsl_program;
struct gl_shader;
struct gl_stage_program;
struct glsl_compile_state;
struct glsl_symbol_registry;
struct exec_node_list;
class ir_function_signature;

// Links the program's attached shaders; the outcome is the program's link status and log.
void link_program_shaders(glsl_compiler_context *ctx, gl_glsl_program *program);
// Rebuilds the program's interface resource list from the link results.
void link_build_resource_list(glsl_compiler_context *ctx, gl_glsl_program *program);

// Appends "error: " and the message to the info log and clears the link status.
void link_report_error(gl_glsl_program *program, const char *format, ...) UTIL_PRINTF_FORMAT(2, 3);
// Appends "warning: " and the message; the status is left alone.
void link_report_warning(gl_glsl_program *program, const char *format, ...) UTIL_PRINTF_FORMAT(2, 3);

// The defined, non-built-in "main" taking no parameters, or null.
ir_function_signature *glsl_find_main_signature(glsl_symbol_registry *symbols);
// Reports every function of the list that lies on a call cycle through the compiler's log.
void glsl_report_static_recursion(glsl_compile_state *state, exec_node_list *instructions);
// Declares every top-level function and non-temporary variable of the list in the registry.
void link_declare_toplevel_symbols(glsl_symbol_registry *symbols, exec_node_list *instructions);

// The value of a valid trailing "[n]" and the position of its "[", or LINK_NO_SUBSCRIPT.
constexpr uint32_t LINK_NO_SUBSCRIPT = ~0u;
uint32_t link_parse_subscript_suffix(const char *name, uint32_t *out_position, uint32_t length);

// Records the slots the stage's code reads and writes in its program record.
void ir_record_program_inouts(exec_node_list *instructions, gl_stage_program *program, uint32_t stage);
