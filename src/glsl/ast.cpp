// Syntax-tree nodes: construction, rings, operator texts, anonymous names and the printer.
#include "glsl/ast.h"

#include <atomic>
#include <vector>

#include "glsl/glsl_compile_state.h"
#include "glsl/glsl_types.h"
#include "util/pool.h"
#include "util/pool_slab.h"
#include "util/pool_string.h"

namespace {

const char *const operator_texts[] = {
    "=",   "+",   "-",  "+",  "-",  "*",  "/",  "%",  "<<", ">>", "<",  ">",  "<=", ">=",
    "==",  "!=",  "&",  "^",  "|",  "~",  "&&", "^^", "||", "!",  "*=", "/=", "%=", "+=",
    "-=",  "<<=", ">>=", "&=", "^=", "|=", "?:", "++", "--", "++", "--", ".",
};
static_assert(sizeof(operator_texts) / sizeof(operator_texts[0]) == 40,
              "one text per operator code 0..39");

std::atomic<uint32_t> anonymous_struct_counter{0};

void dump_list(FILE *out, const exec_node_list &list, const char *separator) {
    bool first = true;
    for (const exec_node *n = list.head(); !n->is_tail_sentinel(); n = n->next) {
        if (!first && separator) fputs(separator, out);
        first = false;
        static_cast<const ast_node *>(n)->dump(out);
    }
}

void dump_optional(FILE *out, const ast_node *node) {
    if (node) node->dump(out);
}

}  // namespace

const char *glsl_operator_text(int32_t op) {
    if (op < 0 || op >= 40) return nullptr;
    return operator_texts[op];
}

void *ast_node_alloc(glsl_compile_state *state, size_t size, size_t align) {
    return pool_slab_alloc(&state->ast_slab, state, size, align);
}

void ast_node::dump(FILE *out) const { fputs("unhandled node ", out); }

ir_rvalue *ast_node::emit_ir(exec_node_list *, glsl_compile_state *) { return nullptr; }

void ast_node::set_location(const glsl_source_location &loc) {
    source = loc.source;
    first_line = loc.first_line;
    first_column = loc.first_column;
    last_line = loc.last_line;
    last_column = loc.last_column;
}

void ast_node::set_location_range(const glsl_source_location &begin,
                                  const glsl_source_location &end) {
    source = begin.source;
    first_line = begin.first_line;
    first_column = begin.first_column;
    last_line = end.last_line;
    last_column = end.last_column;
}

glsl_source_location ast_node::get_location() const {
    return {first_line, first_column, last_line, last_column, source};
}

void ast_ring_start(ast_node *node) {
    node->next = node;
    node->prev = node;
}

void ast_ring_append(ast_node *first, ast_node *node) {
    // Linked before the first node: at the end of the ring.
    node->next = first;
    node->prev = first->prev;
    first->prev->next = node;
    first->prev = node;
}

void ast_list_from_ring(exec_node_list *list, ast_node *ring) {
    list->make_empty();
    if (!ring) return;
    exec_node *first = ring;
    exec_node *last = ring->prev;
    list->head_sentinel.next = first;
    first->prev = &list->head_sentinel;
    last->next = &list->tail_sentinel;
    list->tail_sentinel.prev = last;
}

const char *ast_qualifier_set::interpolation_keyword() const {
    if (has(AST_Q_SMOOTH)) return "smooth";
    if (has(AST_Q_FLAT)) return "flat";
    if (has(AST_Q_NOPERSPECTIVE)) return "noperspective";
    return nullptr;
}

const char *glsl_anonymous_struct_name(void *mem_ctx) {
    uint32_t n = anonymous_struct_counter.fetch_add(1, std::memory_order_relaxed);
    return pool_asprintf(mem_ctx, "#anon_struct_%04x", n);
}

ast_expression::ast_expression(int32_t oper, ast_expression *a, ast_expression *b,
                               ast_expression *c)
    : oper(oper), subexpressions{a, b, c}, primary_expression{} {}

ast_expression_bin::ast_expression_bin(int32_t oper, ast_expression *left, ast_expression *right)
    : ast_expression(oper, left, right, nullptr) {}

ast_function_expression::ast_function_expression(ast_expression *callee, bool is_constructor)
    : ast_expression(ast_function_call, callee, nullptr, nullptr), cons(is_constructor) {}

ast_function_expression::ast_function_expression(ast_type_specifier *type)
    : ast_expression(ast_function_call, nullptr, nullptr, nullptr), cons(1) {
    callee_type = type;
}

ast_compound_statement::ast_compound_statement(int32_t new_scope, ast_node *ring)
    : new_scope(new_scope) {
    ast_list_from_ring(&statements, ring);
}

ast_array_specifier::ast_array_specifier(ast_expression *dim) : is_unsized(dim == nullptr) {
    if (dim) array_dimensions.append_node(dim);
}

ast_type_specifier::ast_type_specifier(ast_struct_specifier *s)
    : type_name(s->name), structure(s) {}

ast_struct_specifier::ast_struct_specifier(const char *name, ast_declarator_list *members)
    : name(name) {
    ast_list_from_ring(&declarations, members);
}

void ast_print_qualifiers(FILE *out, const ast_qualifier_set &q) {
    if (q.has(AST_Q_SUBROUTINE)) fputs("subroutine ", out);
    if (q.has(AST_Q_SUBROUTINE_DEF)) {
        fputs("subroutine (", out);
        dump_optional(out, reinterpret_cast<const ast_node *>(q.subroutine_list));
        fputs(")", out);
    }
    if (q.has(AST_Q_CONST)) fputs("const ", out);
    if (q.has(AST_Q_INVARIANT)) fputs("invariant ", out);
    if (q.has(AST_Q_ATTRIBUTE)) fputs("attribute ", out);
    if (q.has(AST_Q_VARYING)) fputs("varying ", out);
    if (q.has(AST_Q_IN) && q.has(AST_Q_OUT)) {
        fputs("inout ", out);
    } else {
        if (q.has(AST_Q_IN)) fputs("in ", out);
        if (q.has(AST_Q_OUT)) fputs("out ", out);
    }
    if (q.has(AST_Q_CENTROID)) fputs("centroid ", out);
    if (q.has(AST_Q_SAMPLE)) fputs("sample ", out);
    if (q.has(AST_Q_PATCH)) fputs("patch ", out);
    if (q.has(AST_Q_UNIFORM)) fputs("uniform ", out);
    if (q.has(AST_Q_BUFFER)) fputs("buffer ", out);
    if (q.has(AST_Q_SMOOTH)) fputs("smooth ", out);
    if (q.has(AST_Q_FLAT)) fputs("flat ", out);
    if (q.has(AST_Q_NOPERSPECTIVE)) fputs("noperspective ", out);
}

void ast_expression::dump(FILE *out) const {
    switch (oper) {
    case ast_assign:
    case ast_mul_assign:
    case ast_div_assign:
    case ast_mod_assign:
    case ast_add_assign:
    case ast_sub_assign:
    case ast_ls_assign:
    case ast_rs_assign:
    case ast_and_assign:
    case ast_xor_assign:
    case ast_or_assign:
        dump_optional(out, subexpressions[0]);
        fprintf(out, "%s ", glsl_operator_text(oper));
        dump_optional(out, subexpressions[1]);
        break;
    case ast_plus:
    case ast_neg:
    case ast_bit_not:
    case ast_logic_not:
    case ast_pre_inc:
    case ast_pre_dec:
        fprintf(out, "%s ", glsl_operator_text(oper));
        dump_optional(out, subexpressions[0]);
        break;
    case ast_post_inc:
    case ast_post_dec:
        dump_optional(out, subexpressions[0]);
        fprintf(out, "%s ", glsl_operator_text(oper));
        break;
    case ast_conditional:
        dump_optional(out, subexpressions[0]);
        fputs("? ", out);
        dump_optional(out, subexpressions[1]);
        fputs(": ", out);
        dump_optional(out, subexpressions[2]);
        break;
    case ast_field_selection:
        dump_optional(out, subexpressions[0]);
        fprintf(out, ". %s ", primary_expression.identifier);
        break;
    case ast_array_index:
        dump_optional(out, subexpressions[0]);
        fputs("[ ", out);
        dump_optional(out, subexpressions[1]);
        fputs("] ", out);
        break;
    case ast_function_call:
        if (callee_type)
            callee_type->dump(out);
        else
            dump_optional(out, subexpressions[0]);
        fputs("( ", out);
        dump_list(out, expressions, ", ");
        fputs(") ", out);
        break;
    case ast_identifier: fprintf(out, "%s ", primary_expression.identifier); break;
    case ast_int_constant: fprintf(out, "%d ", primary_expression.int_constant); break;
    case ast_uint_constant: fprintf(out, "%u ", primary_expression.uint_constant); break;
    case ast_float_constant:
        fprintf(out, "%f ", static_cast<double>(primary_expression.float_constant));
        break;
    case ast_bool_constant:
        fprintf(out, "%s ", primary_expression.bool_constant ? "true" : "false");
        break;
    case ast_double_constant: fprintf(out, "%f ", primary_expression.double_constant); break;
    case ast_sequence:
        fputs("( ", out);
        dump_list(out, expressions, ", ");
        fputs(") ", out);
        break;
    case ast_aggregate:
        fputs("{ ", out);
        dump_list(out, expressions, ", ");
        fputs("} ", out);
        break;
    default: break;
    }
}

void ast_expression_bin::dump(FILE *out) const {
    dump_optional(out, subexpressions[0]);
    fprintf(out, "%s ", glsl_operator_text(oper));
    dump_optional(out, subexpressions[1]);
}

void ast_compound_statement::dump(FILE *out) const {
    fputs("{\n", out);
    dump_list(out, statements, nullptr);
    fputs("}\n", out);
}

void ast_expression_statement::dump(FILE *out) const {
    dump_optional(out, expression);
    fputs("; ", out);
}

void ast_declaration::dump(FILE *out) const {
    fprintf(out, "%s ", identifier);
    dump_optional(out, array_specifier);
    if (initializer) {
        fputs("= ", out);
        initializer->dump(out);
    }
}

void ast_array_specifier::dump(FILE *out) const {
    if (is_unsized) fputs("[ ] ", out);
    for (const exec_node *n = array_dimensions.head(); !n->is_tail_sentinel(); n = n->next) {
        fputs("[ ", out);
        static_cast<const ast_node *>(n)->dump(out);
        fputs("] ", out);
    }
}

void ast_type_specifier::dump(FILE *out) const {
    if (structure)
        structure->dump(out);
    else
        fprintf(out, "%s ", type_name);
    dump_optional(out, array_specifier);
}

void ast_fully_specified_type::dump(FILE *out) const {
    ast_print_qualifiers(out, qualifier);
    dump_optional(out, specifier);
}

void ast_declarator_list::dump(FILE *out) const {
    if (type)
        type->dump(out);
    else
        fputs(invariant ? "invariant " : "precise ", out);
    dump_list(out, declarations, ", ");
    fputs("; ", out);
}

void ast_struct_specifier::dump(FILE *out) const {
    fprintf(out, "struct %s { ", name);
    dump_list(out, declarations, nullptr);
    fputs("} ", out);
}

void ast_parameter_declarator::dump(FILE *out) const {
    dump_optional(out, type);
    if (identifier) fprintf(out, "%s ", identifier);
    dump_optional(out, array_specifier);
}

void ast_function::dump(FILE *out) const {
    dump_optional(out, return_type);
    fprintf(out, " %s (", identifier);
    dump_list(out, parameters, nullptr);
    fputs(")", out);
}

void ast_function_definition::dump(FILE *out) const {
    prototype->dump(out);
    fputs("{\n", out);
    if (body) dump_list(out, body->statements, nullptr);
    fputs("}\n", out);
}

void ast_selection_statement::dump(FILE *out) const {
    fputs("if ( ", out);
    dump_optional(out, condition);
    fputs(") ", out);
    dump_optional(out, then_statement);
    if (else_statement) {
        fputs("else ", out);
        else_statement->dump(out);
    }
}

void ast_switch_statement::dump(FILE *out) const {
    fputs("switch ( ", out);
    dump_optional(out, test_expression);
    fputs(") ", out);
    dump_optional(out, body);
}

void ast_switch_body::dump(FILE *out) const {
    fputs("{\n", out);
    if (stmts) dump_list(out, stmts->cases, nullptr);
    fputs("}\n", out);
}

void ast_case_label::dump(FILE *out) const {
    if (!test_value) {
        fputs("default: ", out);
        return;
    }
    fputs("case ", out);
    test_value->dump(out);
    fputs(": ", out);
}

void ast_case_label_list::dump(FILE *out) const {
    dump_list(out, labels, nullptr);
    fputs("\n", out);
}

void ast_case_statement::dump(FILE *out) const {
    dump_optional(out, labels);
    for (const exec_node *n = stmts.head(); !n->is_tail_sentinel(); n = n->next) {
        fputs("\n", out);
        static_cast<const ast_node *>(n)->dump(out);
    }
    fputs("\n", out);
}

void ast_case_statement_list::dump(FILE *out) const { dump_list(out, cases, nullptr); }

void ast_iteration_statement::dump(FILE *out) const {
    switch (mode) {
    case ast_for:
        fputs("for( ", out);
        dump_optional(out, init_statement);
        fputs("; ", out);
        dump_optional(out, condition);
        fputs("; ", out);
        dump_optional(out, rest_expression);
        fputs(") ", out);
        dump_optional(out, body);
        break;
    case ast_while:
        fputs("while ( ", out);
        dump_optional(out, condition);
        fputs(") ", out);
        dump_optional(out, body);
        break;
    case ast_do_while:
        fputs("do ", out);
        dump_optional(out, body);
        fputs("while ( ", out);
        dump_optional(out, condition);
        fputs("); ", out);
        break;
    default: break;
    }
}

void ast_jump_statement::dump(FILE *out) const {
    switch (mode) {
    case ast_continue: fputs("continue; ", out); break;
    case ast_break: fputs("break; ", out); break;
    case ast_return:
        fputs("return ", out);
        dump_optional(out, opt_return_value);
        fputs("; ", out);
        break;
    case ast_discard: fputs("discard; ", out); break;
    default: break;
    }
}

void ast_subroutine_list::dump(FILE *out) const {
    bool first = true;
    for (const exec_node *n = declarations.head(); !n->is_tail_sentinel(); n = n->next) {
        if (!first) fputs(", ", out);
        first = false;
        fputs(static_cast<const ast_declaration *>(static_cast<const ast_node *>(n))->identifier,
              out);
    }
}

bool ast_expression::has_comma_sequence() const {
    // An explicit stack: an operator chain may be as long as the source allows.
    std::vector<const ast_expression *> pending{this};
    while (!pending.empty()) {
        const ast_expression *x = pending.back();
        pending.pop_back();
        if (x->oper == ast_sequence) return true;
        for (const ast_expression *e : x->subexpressions)
            if (e) pending.push_back(e);
        // Call arguments and initializer list elements.
        for (const exec_node *n = x->expressions.head(); !n->is_tail_sentinel(); n = n->next)
            pending.push_back(static_cast<const ast_expression *>(static_cast<const ast_node *>(n)));
    }
    return false;
}

void glsl_set_aggregate_type(const glsl_type_desc *type, ast_aggregate_initializer *aggregate) {
    aggregate->constructor_type = type;
    auto element_at = [](exec_node *n) {
        auto *e = static_cast<ast_expression *>(static_cast<ast_node *>(n));
        return e->oper == ast_aggregate ? static_cast<ast_aggregate_initializer *>(e) : nullptr;
    };
    exec_node_list &elements = aggregate->expressions;
    if (type->is_array()) {
        for (exec_node *n = elements.head(); !n->is_tail_sentinel(); n = n->next)
            if (ast_aggregate_initializer *a = element_at(n)) glsl_set_aggregate_type(type->element, a);
    } else if (type->is_struct()) {
        // Elements beyond the structure's members stay untyped; the conversion reports them.
        uint32_t i = 0;
        for (exec_node *n = elements.head(); !n->is_tail_sentinel() && i < type->length;
             n = n->next, i++)
            if (ast_aggregate_initializer *a = element_at(n))
                glsl_set_aggregate_type(type->members[i].type, a);
    } else if (type->is_matrix()) {
        const glsl_type_desc *column = glsl_type_column_type(type);
        for (exec_node *n = elements.head(); !n->is_tail_sentinel(); n = n->next)
            if (ast_aggregate_initializer *a = element_at(n)) glsl_set_aggregate_type(column, a);
    }
}
