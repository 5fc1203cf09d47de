// Helpers of the assembly-program grammar's actions: error reports, instruction nodes,
// declarations, operands and the parameter bindings of PARAM initialisers.
#pragma once
#include <cstdint>
#include <cstring>

#include "vorn/program/arb_parse_state.h"
#include "vorn/program/prog_statevars.h"

// Marks a shadow target in a texTarget value (the low bits hold the target index).
constexpr int32_t ARB_TEX_SHADOW = 0x10;

void arb_parse_errorf(const arb_location *loc, arb_parse_state *state, const char *format, ...)
    __attribute__((format(gnu_printf, 3, 4)));
// GL_OUT_OF_MEMORY "glProgramStringARB(out of memory)", and the error position and string.
void arb_parse_out_of_memory(const arb_location *loc, arb_parse_state *state);

// A new zeroed node with the template's opcode and flag bits, the destination (null: none)
// and up to three sources; null when it cannot be allocated.
arb_instruction *arb_copy_instruction(const arb_inst_template *tmpl, const gl_program_dst_reg *dst,
                                      const arb_src_operand *src0, const arb_src_operand *src1,
                                      const arb_src_operand *src2);
void arb_free_instruction(arb_instruction *inst);
// Appends a parsed instruction statement to the state's list.
void arb_append_instruction(arb_parse_state *state, arb_instruction *inst);
// Sets the unit and target of a sampling instruction; false when the unit is already sampled
// with another target (or shadow form).
bool arb_set_texture(arb_parse_state *state, arb_instruction *inst, int32_t unit, int32_t target);

// A destination register with a full write mask and the condition "always".
gl_program_dst_reg arb_dst_reg(uint32_t file, uint32_t index);
// Operand swizzle s read through suffix t: zero and one selectors of t stay, others pick s.
uint32_t arb_compose_swizzle(uint32_t s, uint32_t t);
// A parameter index fits the operand's index field.
inline bool arb_index_fits(int32_t index) { return index >= 0 && index < 4096; }
// One-letter SWZ selectors; false for anything else.
bool arb_ext_swizzle_selector(const char *name, arb_ext_swiz_comp *out);
// The condition code of a two-letter name, 0 when it names none.
int32_t arb_condition_code(const char *name);
// Marks an input read (~0u: none) and tests the generic/conventional aliasing rule.
bool arb_read_input(arb_parse_state *state, uint32_t input);

// Declares name (taking it) with the kind; null after reporting an error (name freed).
arb_symbol *arb_declare_variable(arb_parse_state *state, char *name, uint32_t kind, const arb_location *loc);
// Declares an alias of target; false after reporting an error. The name stays the caller's.
bool arb_declare_alias(arb_parse_state *state, const char *name, arb_symbol *target,
                       const arb_location *name_loc, const arb_location *target_loc);

// PARAM initialisers into the program's parameter list; false when the list cannot grow.
bool arb_symbol_from_state(arb_parse_state *state, arb_param_binding *sym, const int32_t tokens[5]);
bool arb_symbol_from_program_param(arb_parse_state *state, arb_param_binding *sym, const int32_t tokens[5]);
bool arb_symbol_from_const(arb_parse_state *state, arb_param_binding *sym, const arb_const_vector *vec,
                           bool allow_swizzle);

inline void arb_copy_state(int32_t (&dst)[5], const int32_t (&src)[5]) { std::memcpy(dst, src, sizeof dst); }
inline void arb_set_state(int32_t (&dst)[5], int32_t a, int32_t b = 0, int32_t c = 0, int32_t d = 0,
                          int32_t e = 0) {
    dst[0] = a;
    dst[1] = b;
    dst[2] = c;
    dst[3] = d;
    dst[4] = e;
}

int arb_lexer_next(arb_value *value, arb_location *loc, void *scanner);
// The generated parser's state count.
int arb_parser_state_count();
