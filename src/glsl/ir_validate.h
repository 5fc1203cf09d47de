// A debugging check of the IR's structural invariants: the first violation is printed to
// standard output and ends the process. Nothing runs it unless a developer asks for it.
#pragma once
#include "glsl/ir.h"

// Walks the instruction list with the validator.
void ir_validate_tree(exec_node_list *instructions);
// Reports a bare error value (without ending the process).
void ir_report_untyped_node(ir_instruction *node);
