// Loop analysis: per loop, the variables it reads and writes, which are loop-constant, which
// are basic induction variables, and the leading exit tests with their iteration counts.
#pragma once
#include "glsl/ir_visitor.h"

struct hash_table;
struct gl_compiler_options;

struct loop_var_info : exec_node {
    ir_variable *var;
    bool read_before_write;
    bool rhs_clean;               // every variable the first assignment reads is loop-constant
    bool conditional_or_nested;   // an assignment under a condition, an if or an inner loop
    ir_assignment *first_assignment;
    unsigned assignment_count;
    ir_rvalue *increment;  // set only for basic induction variables

    bool is_loop_constant() const;
    bool is_induction_var() const { return increment != nullptr; }
};

struct loop_exit_test : exec_node {
    ir_if *if_stmt;
    int iteration_count;  // -1 when no count was found
};

struct loop_info : exec_node {
    exec_node_list variables;  // not (yet) classified
    exec_node_list constants;
    exec_node_list induction_variables;
    exec_node_list exit_tests;  // in body order
    loop_exit_test *limiting_exit_test;
    hash_table *var_table;  // ir_variable -> loop_var_info
    int jump_count;         // loop jumps met while this loop was the innermost one
    bool contains_calls;

    loop_var_info *get(ir_variable *var);
    loop_var_info *get_or_insert(ir_variable *var, bool assignment_target);
};

struct loop_analysis_result {
    bool loops_found;
    hash_table *loop_table;  // ir_loop -> loop_info
    void *mem_ctx;

    loop_info *get(ir_loop *loop);
};

loop_analysis_result *analyze_loops(exec_node_list *instructions);
void destroy_loop_analysis(loop_analysis_result *result);
// The value the variable holds when the loop starts, from the assignments right before it.
ir_rvalue *loop_initial_value(ir_loop *loop, ir_variable *var);
// Iterations until the exit test (counter op limit) holds, or -1.
int loop_iteration_count(ir_rvalue *from, ir_rvalue *to, ir_rvalue *increment, int op);

bool do_set_loop_controls(exec_node_list *instructions, loop_analysis_result *loops);
// At most this many nodes come out of unrolling one loop, whatever forces it.
inline constexpr int ir_max_unrolled_nodes = 4096;
bool do_unroll_loops(exec_node_list *instructions, loop_analysis_result *loops, const gl_compiler_options *options);
