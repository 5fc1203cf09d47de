// Conversion of the syntax tree into shader IR: the entry over a translation unit and its
// top-level declarations. The conversion of each kind of node lives in the ast_to_ir_*.cpp files.
#include "glsl/ast_to_ir.h"

#include "glsl/ast_to_ir_internal.h"

#include "glsl/glsl_builtin_variables.h"
#include "glsl/glsl_symbol_registry.h"

namespace ast_conversion {

namespace {

// Picks the converter by the node's dynamic type. The classes tested are siblings below ast_node,
// so at most one branch matches, and a bare type specifier at the top level is taken as a
// precision statement.
void external_to_ir(conversion *c, exec_node_list *ins, ast_node *node) {
    if (auto *def = dynamic_cast<ast_function_definition *>(node)) {
        function_definition_to_ir(c, ins, def);
    } else if (auto *fn = dynamic_cast<ast_function *>(node)) {
        function_to_ir(c, ins, fn);
    } else if (auto *dl = dynamic_cast<ast_declarator_list *>(node)) {
        declarator_list_to_ir(c, ins, dl);
    } else if (auto *ib = dynamic_cast<ast_interface_block *>(node)) {
        interface_block_to_ir(c, ins, ib);
    } else if (auto *ts = dynamic_cast<ast_type_specifier *>(node)) {
        precision_statement_to_ir(c, ins, ts);
    } else if (dynamic_cast<ast_gs_input_layout *>(node) || dynamic_cast<ast_tcs_output_layout *>(node) ||
               dynamic_cast<ast_cs_input_layout *>(node)) {
        // These layout nodes override emit_ir and convert themselves; the returned value is
        // ignored.
        node->emit_ir(ins, c->st);
    } else {
        report_internal_error(c, node, "unknown declaration");
    }
}

}  // namespace

}  // namespace ast_conversion

using namespace ast_conversion;

void ast_translation_unit_to_ir(exec_node_list *instructions, glsl_compile_state *state) {
    conversion c{state};
    glsl_declare_builtin_variables(instructions, state);
    state->symbols->functions_share_names = state->language_version == 110;
    // Null means global scope: the redeclaration lookup then accepts names from outer scopes, such
    // as the built-ins.
    state->current_function = nullptr;
    state->toplevel_ir = instructions;
    state->gs_input_prim_type_specified = 0;
    state->tcs_output_vertices_specified = 0;
    state->cs_input_local_size_specified = 0;
    // The built-ins were declared before this push, so the shader's globals get a scope of their
    // own inside theirs.
    state->symbols->push_scope();
    for (exec_node *n = state->translation_unit.head(); !n->is_tail_sentinel(); n = n->next)
        external_to_ir(&c, instructions, static_cast<ast_node *>(n));
    // Has to follow the loop, since converting assignments in function bodies is what sets the
    // assigned bits it relies on.
    check_fragment_output_conflicts(state, instructions);
    drop_untouched_per_vertex_block(&c, instructions, ir_var_shader_in);
    drop_untouched_per_vertex_block(&c, instructions, ir_var_shader_out);
    state->toplevel_ir = nullptr;
    state->current_function = nullptr;
    if (ir_variable *frag_coord = state->symbols->get_variable("gl_FragCoord"))
        state->fs_uses_gl_fragcoord = frag_coord->has_bit(ir_var_bits::used);
    // Every top-level variable moves ahead of the other instructions.
    for (exec_node *n = instructions->head(); !n->is_tail_sentinel();) {
        // Saved first, because prepending rewrites the node's links. Moved nodes land behind the
        // walk and are not met again; their order is reversed: a, f, b, g with variables a and b
        // becomes b, a, f, g.
        exec_node *next = n->next;
        if (ir_instruction::from_link(n)->as_variable()) {
            n->unlink();
            instructions->prepend_node(n);
        }
        n = next;
    }
}
