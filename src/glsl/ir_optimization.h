// Entry points of the IR optimisation passes. Each builds its visitor on the stack, walks the
// instruction list and returns whether it changed anything.
#pragma once
#include <stdint.h>

#include "glsl/glsl_compiler_context.h"
#include "glsl/ir.h"
#include "util/open_hash.h"

// The hash of the node-keyed tables of the passes: FNV-1a over the pointer's eight bytes.
inline uint32_t hash_pointer_fnv1a(const void *key) { return fnv1a_hash_pointer(key); }

// Calls fn(formal, actual) for each formal parameter and actual argument of the call, in step
// up to the end of the shorter list, until fn returns true. The next argument is read first,
// so fn may replace the one it is given.
template <typename Fn>
void ir_for_each_call_argument(ir_call *call, Fn fn) {
    exec_node *formal = call->callee->parameters.head();
    for (exec_node *actual = call->parameters.head(); !actual->is_tail_sentinel() && !formal->is_tail_sentinel();) {
        exec_node *next_actual = actual->next;
        if (fn(static_cast<ir_variable *>(ir_instruction::from_link(formal)),
               static_cast<ir_rvalue *>(ir_instruction::from_link(actual))))
            return;
        actual = next_actual;
        formal = formal->next;
    }
}
inline bool ir_param_is_written(const ir_variable *param) {
    return param->mode() == ir_var_function_out || param->mode() == ir_var_function_inout;
}
inline bool ir_param_is_read_only_input(const ir_variable *param) {
    return param->mode() == ir_var_function_in || param->mode() == ir_var_const_in;
}

// Scalars and one-column vectors of the numeric kinds: the values the passes track by component.
inline bool ir_type_is_trackable(const glsl_type_desc *t) {
    return t->is_numeric() && t->columns == 1 && t->rows >= 1 && t->rows <= 4;
}
// The assignment writes its variable whole: a plain dereference of the whole variable and,
// for a vector, a write mask covering every component.
bool ir_assignment_writes_whole_variable(const ir_assignment *a);

struct gl_compiler_options;

// Options may be null: nothing forbidden, nothing preferred. beyond_inversions (when given):
// set when a rewrite other than !(a < b) to a >= b (any comparison) happened.
bool do_algebraic(exec_node_list *instructions, bool native_integers, const gl_compiler_options *options,
                  bool *beyond_inversions = nullptr);

// Replaces *place by its constant when every operand already is one (textures only when
// asked); true when it did.
bool ir_fold_rvalue(ir_rvalue **place, bool fold_textures);
// Runs the pass on the body of every signature of every function of the list.
bool ir_run_on_function_bodies(exec_node_list *instructions, bool (*pass)(exec_node_list *));

bool do_constant_folding(exec_node_list *instructions);
bool do_constant_propagation(exec_node_list *instructions);
bool do_constant_variables(exec_node_list *instructions);
bool do_constant_variables_in_functions(exec_node_list *instructions);

bool do_dead_code(exec_node_list *instructions, bool uniform_locations_assigned);
bool do_dead_code_in_functions(exec_node_list *instructions);
bool do_dead_code_local(exec_node_list *instructions);

// The deepest expression tree grafting builds: the front end's nesting bound, so that the
// recursive passes over grafted trees stay within their stack.
inline constexpr unsigned ir_max_graft_depth = 256;
bool do_tree_grafting(exec_node_list *instructions);
// The same, setting *left_declarations when a grafted variable's declaration stays,
// unreferenced (a global's; a local of a body goes with its write).
bool do_tree_grafting_noting_declarations(exec_node_list *instructions, bool *left_declarations);

bool do_if_simplification(exec_node_list *instructions);
bool do_flatten_nested_ifs(exec_node_list *instructions);
bool do_conditional_discard(exec_node_list *instructions);
bool do_remove_redundant_jumps(exec_node_list *instructions);

bool do_minmax_prune(exec_node_list *instructions);
bool do_rebalance_tree(exec_node_list *instructions);
// What the rebalance pass needs to know of a tree before reshaping it: whether it is one
// reduction chain (one associative operation and type throughout, no matrices, no array or
// record accesses, at most one constant), its links and whether a constant is among its leaves.
struct ir_reduction_chain_facts {
    bool is_reduction = false;
    int links = 0;
    bool contains_constant = false;
};
ir_reduction_chain_facts ir_reduction_chain_of(ir_expression *root);
// Reshapes a reduction chain into a balanced tree of the same leaves in the same order and
// returns its new root (the rebalance pass's reshaping, for one chain).
ir_rvalue *ir_balance_reduction_chain(ir_expression *root);

bool do_copy_propagation(exec_node_list *instructions);
bool do_copy_propagation_elements(exec_node_list *instructions);
// Signatures main cannot reach through calls go; main and every function main calls, directly
// or not, stay.
bool do_dead_functions(exec_node_list *instructions);
// Calls fn for each signature main reaches through calls, main's own included; false (and no
// call) when the list has no main or holds calls outside every function.
bool ir_for_each_reachable_signature(exec_node_list *instructions, void (*fn)(ir_function_signature *, void *),
                                     void *data);

// The most nodes inlining lets a program grow to; calls it would expand past that stay, and
// *budget_exceeded (when given) tells the caller to fail the link.
inline constexpr unsigned ir_max_inlined_nodes = 1u << 18;
bool do_function_inlining(exec_node_list *instructions, bool *budget_exceeded = nullptr);

bool do_cse(exec_node_list *instructions);

// Arrays longer than this stay whole: splitting would make as many variables.
inline constexpr unsigned ir_max_split_array_length = 64;
bool do_split_arrays(exec_node_list *instructions, bool linked);
// Local structures used only field by field (or copied whole between such variables) become
// one variable per field.
bool do_split_structures(exec_node_list *instructions);

bool do_vectorize(exec_node_list *instructions);
bool do_merge_swizzles(exec_node_list *instructions);
bool do_drop_noop_swizzles(exec_node_list *instructions);

// Stage: 0 vertex, 1 tessellation control, 2 tessellation evaluation, 3 geometry, 4 fragment,
// 5 compute.
bool lower_variable_index_to_cond_assign(int stage, exec_node_list *instructions, bool lower_inputs,
                                         bool lower_outputs, bool lower_temps, bool lower_uniforms);

// Flattens ifs nested deeper than max_depth (-1: none) whose branches are straight-line code.
bool lower_if_to_cond_assign(exec_node_list *instructions, int max_depth);
bool lower_discard(exec_node_list *instructions);
bool lower_packing_builtins(exec_node_list *instructions);

// Expressions with a matrix operand move into temporaries of their own.
void do_expression_flattening(exec_node_list *instructions);
// Matrix-valued operations become column and scalar assignments.
bool lower_mat_op_to_vec(exec_node_list *instructions);
// Outputs are read and written through temporaries copied out before returns, vertex
// emissions and the end of main; nothing changes in tessellation control (stage 1).
void lower_output_reads(int stage, exec_node_list *instructions);
// A discard inside a loop also sets "discarded", which breaks the loop.
void lower_discard_flow(exec_node_list *instructions);
// Built-in matrix-times-vector products become vector-times-transpose products.
bool do_flip_matrices(exec_node_list *instructions);
// Removes unused built-in variables of modes auto, uniform, system value and other_mode
// (shader in for vertex shaders, shader out for fragment shaders, 11 for none).
void do_drop_unused_builtins(exec_node_list *instructions, uint32_t other_mode);

struct glsl_compile_state;
struct gl_shader;
// Block member reads as "ubo_load" or "__intrinsic_load_ssbo" at std140 offsets, storage
// block writes as "__intrinsic_store_ssbo"; blocks are found among the stage's linked blocks.
void lower_ubo_reference(gl_shader *stage, exec_node_list *instructions);
// gl_ClipDistance as an array of vec4 "gl_ClipDistanceVORN".
bool lower_clip_distance(gl_shader *shader);
// gl_TessLevelOuter/Inner as a vec4 and a vec2 (tessellation stages only).
bool lower_tess_level(gl_shader *shader);
// Reads of the vertex identifier as gl_VertexIDVORN + gl_BaseVertex (vertex stage only).
bool lower_vertex_id(gl_shader *shader);
// Named input and output block instances become one variable per member (new nodes in
// mem_ctx); uniform and buffer blocks stay.
void lower_named_interface_blocks(void *mem_ctx, exec_node_list *instructions);
// Each indexing of a constant array reads a hidden uniform holding the constant.
bool lower_const_arrays_to_uniforms(exec_node_list *instructions);
// A gather with an array of four offsets becomes four gathers.
bool lower_offset_arrays(exec_node_list *instructions);
// vector_extract with a constant index becomes a one-component swizzle (index clamped).
bool lower_vec_index_to_swizzle(exec_node_list *instructions);
// A call through a subroutine variable becomes ifs over the subroutine index.
void lower_subroutine(exec_node_list *instructions, glsl_compile_state *state);

// "vector_insert" as assignments to a temporary; variable indices only when asked.
bool lower_vector_insert(exec_node_list *instructions, bool lower_nonconstant_index);
// "vector" as masked assignments; extended swizzles (one variable, constants 0, 1, -1) stay
// when asked.
bool lower_vector_constructors(exec_node_list *instructions, bool keep_extended_swizzles);
// "noise" is zero.
bool lower_noise(exec_node_list *instructions);

// What a list holds that the lowering passes act on: the expression operations present, and
// whether an expression has a matrix operand, a gather takes an array of offsets, a block
// member is read or written, a discard is present. A pass none of whose operations or nodes
// is present finds nothing to lower; a census holds until some pass changes the list.
struct ir_census {
    uint64_t operations[(ir_expression_operation_count + 63) / 64] = {};
    bool matrix_operand = false;
    bool gather_offset_array = false;
    bool block_member_read = false;
    bool discard = false;
    void set_operation(int op) { operations[op / 64] |= uint64_t(1) << (op % 64); }
    bool has(int op) const { return (operations[op / 64] >> (op % 64) & 1) != 0; }
    template <typename... Ops>
    bool has_any(Ops... ops) const { return (has(ops) || ...); }
};
ir_census ir_take_census(exec_node_list *instructions);
// Whether the list the census describes holds an operation the lowering rewrites.
bool lower_instructions_may_act(const ir_census &census);
bool lower_packing_builtins_may_act(const ir_census &census);

// Operations lower_instructions rewrites, by mask bit.
enum lower_instructions_bits : uint32_t {
    LOWER_INSTR_SUB = 0x0001,                   // "-" as "+" of a negation
    LOWER_INSTR_FDIV = 0x0002,                  // float and double "/" as "*" of a reciprocal
    LOWER_INSTR_EXP = 0x0004,                   // exp through exp2
    LOWER_INSTR_POW = 0x0008,                   // pow through exp2 and log2
    LOWER_INSTR_LOG = 0x0010,                   // log through log2
    LOWER_INSTR_MOD = 0x0020,                   // float and double "%" through floor
    LOWER_INSTR_IDIV = 0x0040,                  // integer "/" through float reciprocals
    LOWER_INSTR_BITFIELD_INSERT = 0x0080,       // bitfield_insert as bfm and bfi
    LOWER_INSTR_LDEXP = 0x0100,                 // float ldexp through bit operations
    LOWER_INSTR_CARRY = 0x0200,
    LOWER_INSTR_BORROW = 0x0400,
    LOWER_INSTR_SAT = 0x0800,                   // sat as min and max
    LOWER_INSTR_DOUBLE_ROUNDING = 0x1000,       // double sign, trunc, ceil, floor, round_even
    LOWER_INSTR_DOUBLE_FREXP_LDEXP = 0x2000,    // double frexp and ldexp through word operations
};
// Rewrites the operations selected by the mask; double dot and lrp always become fused
// multiply-adds. True when anything changed.
bool lower_instructions(exec_node_list *instructions, uint32_t mask);
bool lower_vec_index_to_cond_assign(exec_node_list *instructions);

// Pulls jumps out of ifs, removes code after jumps, lowers returns in functions other than
// main, and as asked returns in main, continues and breaks.
bool lower_jumps(exec_node_list *instructions, bool lower_main_return, bool lower_continue, bool lower_break);

// What the rounds of one fixed-point loop over one list know of each other. Every pass is a
// function of the IR alone, so a pass whose last run changed nothing, on IR that nothing has
// changed since (or only in a way that gives it nothing to do), would change nothing again:
// the round does not run it. The loop's own passes outside the round report their changes
// with changed().
struct glsl_passes_memo {
    static constexpr unsigned kSlots = 32;
    // Runs that changed the IR so far.
    uint32_t changes = 0;
    // Per pass of the round: changes + 1 as it was after the pass's last run, when that run
    // changed nothing; 0 when the pass must run.
    uint32_t quiet_at[kSlots] = {};
    // Per pass whose whole-list form (after linking) is another pass than its compile form:
    // set when its last run was the compile form. A quiet run of one form says nothing of the
    // other, so that a link may start from the memo its shader's compile left.
    uint32_t compile_forms = 0;
    // A change that may give work only to the passes of the `wakes` slots: the others quiet
    // before it stay quiet.
    void changed(uint32_t wakes = ~uint32_t(0)) {
        const uint32_t quiet = changes + 1;
        ++changes;
        for (unsigned s = 0; s < kSlots; ++s)
            if ((wakes >> s & 1) == 0 && quiet_at[s] == quiet) quiet_at[s] = changes + 1;
    }
};

// A digest of every node of the list as it is in memory (a moved or rebuilt node counts as a
// change), with its variables' constants. Left out is what the linker sets after its rounds
// and no pass of the rounds reads: a variable's location and unmatched mark. Equal digests of
// one list taken at two moments mean that the passes see the same list.
uint64_t ir_list_digest(exec_node_list *instructions);
// A digest of what the passes of the rounds act on: the list's code and the declarations it
// refers to, each node by its contents and children (its links to its neighbours in a list are
// left to the walk's order), leaving out the list's own declarations that nothing refers to.
// The compile's rounds and the linker's forms of the passes that do not look at such
// declarations are quiet on lists of equal code digests alike; the linker sizes, moves and
// removes such declarations before its rounds.
uint64_t ir_list_code_digest(exec_node_list *instructions);

// Where a fixed-point loop over a list ended: its memo and the list's digest then. A later
// loop over the same list with the same passes and options starts from that memo when the
// digest still holds, and so runs no pass that could only find nothing again.
struct glsl_settled_rounds {
    glsl_passes_memo memo;
    // ir_list_digest; for the compile's rounds carried into a link, ir_list_code_digest of the
    // linker's copy
    uint64_t digest;
    bool linked;  // the rounds' form: the linker's (whole list) or the compile's
    gl_compiler_options options;
    bool native_integers;
    bool uniform_locations_assigned;
};

// One round of the common optimisation passes over a list (linked: the whole-list forms; the
// options may be null); true when any of them changed the IR. Callers repeat it until it
// answers false, with one memo for the whole loop (or none: every pass runs).
bool glsl_common_passes_round(exec_node_list *ir, bool linked, bool uniform_locations_assigned,
                              const gl_compiler_options *options, bool native_integers,
                              glsl_passes_memo *memo = nullptr);
