// A small reader of IR text for the pass tests: the printer's S-expression forms in, IR out.
//
// Forms (whitespace free, names resolved in scope):
//   (declare (qualifiers) type name)          qualifiers: uniform shader_in shader_out in out
//                                             inout const_in temporary shader_storage sys
//   (assign [condition] (xyzw) lhs rhs)
//   (if condition (then ...) (else ...))  (loop (body ...))  break  continue
//   (return [value])  (discard [condition])  (barrier)  (emit-vertex value)  (end-primitive value)
//   (call name [(var_ref result)] (arguments ...))
//   (function name (signature type (parameters declarations...) (body ...)))
//   (var_ref name)  (array_ref array index)  (record_ref record field)  (swiz xyzw value)
//   (expression type operation operands...)  (constant type (values ...))
// Types: built-in names ("vec4", "float", "sampler2D", ...), (array type length) and
// (struct name (type field)...), which prints as name@address.
#pragma once
#include <string>

#include "glsl/ir.h"

// Reads the text into the list (nodes under mem_ctx); false with a message on any fault.
bool ir_test_read(void *mem_ctx, const char *text, exec_node_list *out, std::string *error);
// The printer's text of a list, with runs of whitespace folded to one space and none after
// "(" or before ")", so that expectations can be written freely.
std::string ir_test_print(exec_node_list *list);
// Reads and prints the text: the canonical form of an expectation.
std::string ir_test_canonical(const char *text);
