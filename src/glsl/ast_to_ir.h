// Conversion of a parsed translation unit into shader IR.
#pragma once
#include <string>

#include "glsl/ir_list.h"

struct glsl_compile_state;
struct glsl_type_desc;

// Declares the stage's built-in variables, then converts every top-level node into the list
// (allocated in the state's pool). Problems are reported through the state's info log and
// error byte; after an error the list is to be discarded.
void ast_translation_unit_to_ir(exec_node_list *instructions, glsl_compile_state *state);

// The return type, a blank, the name and the parenthesised parameter types of a signature.
std::string glsl_signature_text(const glsl_type_desc *return_type, const char *name,
                                const exec_node_list *parameters);
