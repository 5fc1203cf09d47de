// Writes IR as parenthesised text, with variable names unique within one printer.
#pragma once
#include <stdio.h>

#include "glsl/ir_visitor.h"

struct open_hash_table;
struct _vorn_symbol_table;

class ir_print_visitor : public ir_visitor {
public:
    explicit ir_print_visitor(FILE *out);
    ~ir_print_visitor() override;
    ir_print_visitor(const ir_print_visitor &) = delete;
    ir_print_visitor &operator=(const ir_print_visitor &) = delete;

    void visit_barrier(ir_barrier *) override;
    void visit_end_primitive(ir_end_primitive *) override;
    void visit_emit_vertex(ir_emit_vertex *) override;
    void visit_loop_jump(ir_loop_jump *) override;
    void visit_loop(ir_loop *) override;
    void visit_if(ir_if *) override;
    void visit_discard(ir_discard *) override;
    void visit_return(ir_return *) override;
    void visit_call(ir_call *) override;
    void visit_constant(ir_constant *) override;
    void visit_assignment(ir_assignment *) override;
    void visit_dereference_record(ir_dereference_record *) override;
    void visit_dereference_array(ir_dereference_array *) override;
    void visit_dereference_variable(ir_dereference_variable *) override;
    void visit_swizzle(ir_swizzle *) override;
    void visit_texture(ir_texture *) override;
    void visit_expression(ir_expression *) override;
    void visit_function(ir_function *) override;
    void visit_function_signature(ir_function_signature *) override;
    void visit_variable(ir_variable *) override;
    void visit_rvalue(ir_rvalue *) override;

private:
    void indent();
    void newline_indent();
    // Each node on its own line at the current indentation.
    void print_lines(exec_node_list *list);
    const char *unique_name(ir_variable *var);

    open_hash_table *printable_names_;
    _vorn_symbol_table *symbols_;
    void *mem_ctx_;
    FILE *out_;
    int indentation_ = 0;
};

void ir_print_type(FILE *out, const glsl_type_desc *type);
void ir_print_to_stdout(ir_instruction *node);
void ir_print_to_stream(ir_instruction *node, FILE *out);
// Every user structure of the state (when given), then the list, each top-level instruction
// with a fresh printer.
void ir_print_with_types(FILE *out, exec_node_list *instructions, const glsl_language_state *state);
