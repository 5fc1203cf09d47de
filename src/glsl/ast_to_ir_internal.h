// The conversion state and the helpers that the files of the syntax-tree conversion share.
#pragma once
#include <stdint.h>

#include <vector>

#include "glsl/ast.h"
#include "glsl/glsl_compile_state.h"
#include "glsl/glsl_types.h"
#include "glsl/glsl_version.h"
#include "glsl/ir.h"
#include "util/pool.h"

namespace ast_conversion {

struct conversion {
    glsl_compile_state *st;
    unsigned loop_depth = 0;
    // Innermost breakable construct is a switch (its lowering loop takes the break).
    bool in_switch = false;
    // The rest expression of the innermost for loop, run before each continue.
    ast_expression *loop_rest = nullptr;
    // The condition of the innermost loop when it is a do-while loop: tested before each continue.
    ast_node *loop_exit = nullptr;
    // Set by a continue inside the innermost switch; the switch continues the loop after it.
    ir_variable *switch_continue = nullptr;
};

inline glsl_source_location loc_of(const ast_node *n) { return n->get_location(); }

inline ir_rvalue *error_value(conversion *c) { return ir_rvalue::make_error_value(c->st); }

// Declaration origin of a built-in redeclared inside a gl_PerVertex block.
constexpr uint32_t kDeclaredInBlock = 1;

// The name a subroutine uniform is declared under: a prefix of the stage keeps it apart from
// the functions and variables of the shader.
inline const char *glsl_subroutine_prefix(int32_t stage) {
    static const char *const prefixes[6] = {"__subu_v", "__subu_t", "__subu_e", "__subu_g", "__subu_f", "__subu_c"};
    return stage >= 0 && stage < 6 ? prefixes[stage] : nullptr;
}

inline ir_variable *new_temp(conversion *c, exec_node_list *ins, const glsl_type_desc *t, const char *name) {
    ir_variable *v = ir_new<ir_variable>(c->st, t, name, ir_var_temporary);
    ins->append_node(v);
    return v;
}

inline ir_dereference_variable *deref(conversion *c, ir_variable *v) {
    return ir_new<ir_dereference_variable>(c->st, v);
}

inline void assign(conversion *c, exec_node_list *ins, ir_variable *v, ir_rvalue *value) {
    ins->append_node(ir_new<ir_assignment>(c->st, deref(c, v), value, nullptr));
}

// A construct the parser never produces reached the conversion: the compile fails with a
// message instead of keeping a half-converted shader.
inline void report_internal_error(conversion *c, const ast_node *n, const char *what) {
    glsl_source_location loc = loc_of(n);
    glsl_report_error(&loc, c->st, "internal error: %s", what);
}

// Appends an entry to a list in the compile state; false when memory runs out.
template <typename T>
bool append_to_state_list(glsl_compile_state *st, T **&list, uint32_t &count, T *item) {
    T **grown = static_cast<T **>(pool_realloc_array(st, list, sizeof(T *), count + 1));
    if (!grown) return false;
    list = grown;
    list[count++] = item;
    return true;
}

// ast_to_ir_types.cpp
void glsl_process_member_declarations(conversion *c, exec_node_list *ins, exec_node_list *declarations, const glsl_source_location *loc,
                                      bool is_block, uint32_t block_layout, bool redeclaring, ir_variable_mode block_mode,
                                      std::vector<glsl_struct_field> &fields);
const glsl_type_desc *struct_to_type(conversion *c, exec_node_list *ins, ast_struct_specifier *ss);
const glsl_type_desc *resolve_type(conversion *c, exec_node_list *ins, ast_type_specifier *ts);
// The array type of the specifier's dimensions around base: the error type after a reported
// error; a dimension that fails to evaluate leaves its array unsized.
const glsl_type_desc *glsl_array_type_from_specifier(conversion *c, exec_node_list *ins, const glsl_type_desc *base,
                                                     ast_array_specifier *array_spec);

// ast_to_ir_qualifiers.cpp
bool glsl_validate_binding(glsl_compile_state *st, const glsl_source_location *loc, const glsl_type_desc *t,
                           const ast_qualifier_set &q);
uint8_t default_precision(conversion *c, const glsl_type_desc *bare);
uint8_t effective_precision(conversion *c, int32_t declared, const glsl_type_desc *t);
void check_precision(conversion *c, ast_fully_specified_type *ft, const glsl_type_desc *t);
ir_variable_mode storage_mode(conversion *c, const ast_qualifier_set &q, bool global);
void set_atomic_counter_offset(conversion *c, const glsl_type_desc *t, const ast_qualifier_set &q);
bool is_stage_interface(const glsl_compile_state *st, const ir_variable *v);
bool has_explicit_attrib_location(const glsl_compile_state *st);
void glsl_apply_explicit_location(conversion *c, const glsl_source_location *loc, ir_variable *v, const ast_qualifier_set &q);
ir_interp_mode glsl_interpolation_from_qualifiers(conversion *c, const glsl_source_location *loc, const ast_qualifier_set &q,
                                                  ir_variable_mode mode);
void glsl_apply_qualifiers_to_variable(conversion *c, const glsl_source_location *loc, const ast_qualifier_set &q, ir_variable *v);

// ast_to_ir_builtin_vars.cpp
void glsl_check_fragment_output_conflicts(glsl_compile_state *st, exec_node_list *ins);
void record_frag_coord_layout(conversion *c, const glsl_source_location *loc, const ast_qualifier_set &q);
void glsl_check_builtin_array_max_size(conversion *c, const glsl_source_location *loc, const char *name, uint32_t size);
// The earlier variable a declaration redeclares, or null. With allow_all (the members of a
// gl_PerVertex redeclaration) any built-in may be redeclared, in its own type and mode.
ir_variable *glsl_find_redeclared_variable(conversion *c, const glsl_source_location *loc, ir_variable *v,
                                           bool allow_all = false);

// ast_to_ir_declarations.cpp
void precision_statement_to_ir(conversion *c, exec_node_list *ins, ast_type_specifier *ts);
const glsl_type_desc *per_vertex_array_type(conversion *c, const glsl_source_location *loc, const glsl_type_desc *t,
                                            uint32_t required, uint32_t &recorded, const char *what);
uint32_t geometry_input_size(const glsl_compile_state *st);
uint32_t tess_ctrl_output_size(const glsl_compile_state *st);
ir_rvalue *declarator_list_to_ir(conversion *c, exec_node_list *ins, ast_declarator_list *dl);
void glsl_check_identifier(conversion *c, const glsl_source_location *loc, const char *name);

// ast_to_ir_expressions.cpp
int glsl_conversion_operation(uint32_t to, uint32_t from, const glsl_compile_state *st);
bool glsl_apply_implicit_conversion(conversion *c, const glsl_type_desc *target, ir_rvalue *&value);
void mark_read_whole(ir_rvalue *value);
ir_rvalue *ast_expression_to_ir(conversion *c, exec_node_list *ins, ast_expression *e, bool needs_value);

// ast_to_ir_assignments.cpp
ir_rvalue *glsl_validate_assignment(conversion *c, const glsl_source_location *loc, const glsl_type_desc *lhs,
                                    ir_rvalue *rhs, bool is_initializer);
bool glsl_emit_assignment(conversion *c, exec_node_list *ins, const char *non_lvalue, ir_rvalue *lhs, ir_rvalue *rhs,
                          ir_rvalue **value, bool needs_value, const glsl_source_location *loc);

// ast_to_ir_indexing.cpp
ir_rvalue *glsl_field_selection_to_ir(conversion *c, exec_node_list *ins, ast_expression *e, bool *operand_failed);
ir_rvalue *glsl_array_index_to_ir(conversion *c, ir_rvalue *a, ir_rvalue *index, const glsl_source_location *loc,
                                  const glsl_source_location *index_loc);
ir_rvalue *glsl_method_call_to_ir(conversion *c, exec_node_list *ins, ast_function_expression *call);

// ast_to_ir_constructors.cpp
ir_rvalue *out_of_memory(conversion *c);
ir_rvalue *glsl_convert_scalar_kind(conversion *c, ir_rvalue *v, const glsl_type_desc *to);
bool glsl_process_call_arguments(conversion *c, exec_node_list *ins, ast_expression *call, std::vector<ir_rvalue *> *out);
ir_rvalue *constructor(conversion *c, exec_node_list *ins, ast_function_expression *call);
ir_rvalue *aggregate_to_ir(conversion *c, exec_node_list *ins, ast_aggregate_initializer *list);

// ast_to_ir_calls.cpp
ir_rvalue *function_call(conversion *c, exec_node_list *ins, ast_function_expression *call);
ir_function_signature *function_to_ir(conversion *c, exec_node_list *ins, ast_function *fn);
void function_definition_to_ir(conversion *c, exec_node_list *ins, ast_function_definition *def);

// ast_to_ir_control_flow.cpp
void statement_to_ir(conversion *c, exec_node_list *ins, ast_node *node);

// ast_to_ir_interface_blocks.cpp
void interface_block_to_ir(conversion *c, exec_node_list *ins, ast_interface_block *ib);
void glsl_drop_untouched_per_vertex_block(conversion *c, exec_node_list *ins, ir_variable_mode mode);

}  // namespace ast_conversion
