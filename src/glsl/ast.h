// Syntax-tree classes of the shading language, the qualifier record and the printer.
//
// Nodes are blocks of the compile state's pool, built by the parser and never freed one by
// one (their destructors never run). Each node sits in at most one list through its
// exec_node base.
#pragma once
#include <stdint.h>
#include <stdio.h>

#include <new>

#include "glsl/ir_list.h"

struct glsl_compile_state;
struct glsl_type_desc;
class ir_rvalue;
class ir_function_signature;
class ast_subroutine_list;

// Location of a token or grammar symbol; lines and columns count from 1.
struct glsl_source_location {
    uint32_t first_line;
    uint32_t first_column;
    uint32_t last_line;
    uint32_t last_column;
    uint32_t source;
};

// Expression operator codes.
enum ast_operator : int32_t {
    ast_assign = 0, ast_plus, ast_neg, ast_add, ast_sub, ast_mul, ast_div, ast_mod, ast_lshift,
    ast_rshift, ast_less, ast_greater, ast_lequal, ast_gequal, ast_equal, ast_nequal,
    ast_bit_and, ast_bit_xor, ast_bit_or, ast_bit_not, ast_logic_and, ast_logic_xor,
    ast_logic_or, ast_logic_not, ast_mul_assign, ast_div_assign, ast_mod_assign, ast_add_assign,
    ast_sub_assign, ast_ls_assign, ast_rs_assign, ast_and_assign, ast_xor_assign, ast_or_assign,
    ast_conditional, ast_pre_inc, ast_pre_dec, ast_post_inc, ast_post_dec, ast_field_selection,
    ast_array_index, ast_function_call, ast_identifier, ast_int_constant, ast_uint_constant,
    ast_float_constant, ast_bool_constant, ast_double_constant, ast_sequence, ast_aggregate,
};

// The left-associative binary operators: a + b + c is a chain along the left operand, which
// the parser does not count as nesting and the conversion walks without recursion.
constexpr bool ast_is_chain_operator(int32_t op) {
    return (op >= ast_add && op <= ast_bit_or) || op == ast_logic_and || op == ast_logic_xor || op == ast_logic_or;
}

// The printed text of operators 0 to 39; null beyond.
const char *glsl_operator_text(int32_t op);

// Qualifier flags: the low word, then the high word.
enum : uint64_t {
    AST_Q_INVARIANT = 1ull << 0, AST_Q_PRECISE = 1ull << 1, AST_Q_CONST = 1ull << 2,
    AST_Q_ATTRIBUTE = 1ull << 3, AST_Q_VARYING = 1ull << 4, AST_Q_IN = 1ull << 5,
    AST_Q_OUT = 1ull << 6, AST_Q_CENTROID = 1ull << 7, AST_Q_SAMPLE = 1ull << 8,
    AST_Q_PATCH = 1ull << 9, AST_Q_UNIFORM = 1ull << 10, AST_Q_BUFFER = 1ull << 11,
    AST_Q_SMOOTH = 1ull << 12, AST_Q_FLAT = 1ull << 13, AST_Q_NOPERSPECTIVE = 1ull << 14,
    AST_Q_ORIGIN_UPPER_LEFT = 1ull << 15, AST_Q_PIXEL_CENTER_INTEGER = 1ull << 16,
    AST_Q_EXPLICIT_LOCATION = 1ull << 17, AST_Q_EXPLICIT_INDEX = 1ull << 18,
    AST_Q_EXPLICIT_BINDING = 1ull << 19, AST_Q_EXPLICIT_OFFSET = 1ull << 20,
    AST_Q_DEPTH_ANY = 1ull << 21, AST_Q_DEPTH_GREATER = 1ull << 22, AST_Q_DEPTH_LESS = 1ull << 23,
    AST_Q_DEPTH_UNCHANGED = 1ull << 24, AST_Q_STD140 = 1ull << 25, AST_Q_SHARED = 1ull << 26,
    AST_Q_PACKED = 1ull << 27, AST_Q_COLUMN_MAJOR = 1ull << 28, AST_Q_ROW_MAJOR = 1ull << 29,
    AST_Q_PRIM_TYPE = 1ull << 30, AST_Q_MAX_VERTICES = 1ull << 31,
    AST_Q_LOCAL_SIZE_X = 1ull << 32, AST_Q_LOCAL_SIZE_Y = 1ull << 33,
    AST_Q_LOCAL_SIZE_Z = 1ull << 34, AST_Q_EARLY_FRAGMENT_TESTS = 1ull << 35,
    AST_Q_EXPLICIT_IMAGE_FORMAT = 1ull << 36, AST_Q_COHERENT = 1ull << 37,
    AST_Q_VOLATILE = 1ull << 38, AST_Q_RESTRICT = 1ull << 39, AST_Q_READ_ONLY = 1ull << 40,
    AST_Q_WRITE_ONLY = 1ull << 41, AST_Q_INVOCATIONS = 1ull << 42, AST_Q_STREAM = 1ull << 43,
    AST_Q_EXPLICIT_STREAM = 1ull << 44, AST_Q_VERTEX_SPACING = 1ull << 45,
    AST_Q_ORDERING = 1ull << 46, AST_Q_POINT_MODE = 1ull << 47, AST_Q_VERTICES = 1ull << 48,
    AST_Q_SUBROUTINE = 1ull << 49, AST_Q_SUBROUTINE_DEF = 1ull << 50,
};

constexpr uint64_t AST_Q_INTERPOLATION = AST_Q_SMOOTH | AST_Q_FLAT | AST_Q_NOPERSPECTIVE;
// The fifteen flags from origin_upper_left to row_major.
constexpr uint64_t AST_Q_LAYOUT = ((1ull << 30) - 1) & ~((1ull << 15) - 1);
constexpr uint64_t AST_Q_AUXILIARY = AST_Q_CENTROID | AST_Q_SAMPLE | AST_Q_PATCH;
constexpr uint64_t AST_Q_STORAGE = AST_Q_CONST | AST_Q_ATTRIBUTE | AST_Q_VARYING | AST_Q_IN |
                                   AST_Q_OUT | AST_Q_UNIFORM | AST_Q_BUFFER;
constexpr uint64_t AST_Q_MEMORY =
    AST_Q_COHERENT | AST_Q_VOLATILE | AST_Q_RESTRICT | AST_Q_READ_ONLY | AST_Q_WRITE_ONLY;

// Precision codes.
enum : int32_t { ast_precision_none = 0, ast_precision_high, ast_precision_medium, ast_precision_low };

// The qualifiers of one declaration: flags and the values some of them carry. A plain
// record, copied by value.
struct ast_qualifier_set {
    uint64_t flags;
    int32_t precision;
    int32_t invocations;
    int32_t location;
    int32_t index;
    int32_t max_vertices;
    int32_t stream;
    uint32_t prim_type;
    int32_t binding;
    int32_t offset;
    uint32_t local_size[3];
    uint32_t vertex_spacing;
    uint32_t ordering;
    uint8_t point_mode;
    int32_t vertices;
    uint32_t image_format;
    uint32_t image_base_type;
    ast_subroutine_list *subroutine_list;

    bool has(uint64_t mask) const { return (flags & mask) != 0; }
    bool has_interpolation_qualifier() const { return has(AST_Q_INTERPOLATION); }
    bool has_layout_qualifier() const { return has(AST_Q_LAYOUT); }
    bool has_storage_qualifier() const { return has(AST_Q_STORAGE); }
    bool has_auxiliary_storage_qualifier() const { return has(AST_Q_AUXILIARY); }
    const char *interpolation_keyword() const;

    // Merges q into this set; false after a reported conflict (the set is partly updated).
    bool merge(const glsl_source_location *loc, glsl_compile_state *state,
               const ast_qualifier_set &q);
    bool merge_output_layout(const glsl_source_location *loc, glsl_compile_state *state,
                             const ast_qualifier_set &q, class ast_node **node);
    bool merge_input_layout(const glsl_source_location *loc, glsl_compile_state *state,
                            const ast_qualifier_set &q, class ast_node **node);
};

// Constructs a zero-filled node carved from the state's slab (nodes go with the state, never
// alone); null when memory runs out.
void *ast_node_alloc(glsl_compile_state *state, size_t size, size_t align);
template <typename T, typename... Args>
T *ast_new(glsl_compile_state *state, Args &&...args) {
    void *storage = ast_node_alloc(state, sizeof(T), alignof(T));
    return storage ? ::new (storage) T(static_cast<Args &&>(args)...) : nullptr;
}

class ast_node : public exec_node {
public:
    uint32_t source = 0, first_line = 0, first_column = 0, last_line = 0, last_column = 0;
    // Height of the subtree below this node, kept by the parser to bound the nesting.
    uint32_t depth = 1;

    virtual void dump(FILE *out) const;
    virtual ir_rvalue *emit_ir(exec_node_list *instructions, glsl_compile_state *state);
    virtual bool has_comma_sequence() const { return false; }

    void set_location(const glsl_source_location &loc);
    void set_location_range(const glsl_source_location &begin, const glsl_source_location &end);
    glsl_source_location get_location() const;

protected:
    ast_node() = default;
    ~ast_node() = default;
};

// Builds the list of a ring the parser linked through the first node (first node first).
void ast_list_from_ring(exec_node_list *list, ast_node *ring);
// Links node into the ring started by first (a ring of one when first is the node itself).
void ast_ring_append(ast_node *first, ast_node *node);
void ast_ring_start(ast_node *node);

class ast_array_specifier;

class ast_expression : public ast_node {
public:
    ast_expression(int32_t oper, ast_expression *a, ast_expression *b, ast_expression *c);
    void dump(FILE *out) const override;
    // True when the expression is or contains a comma sequence.
    bool has_comma_sequence() const override;

    int32_t oper;
    ast_expression *subexpressions[3];
    union {
        const char *identifier;
        int32_t int_constant;
        uint32_t uint_constant;
        float float_constant;
        bool bool_constant;
        double double_constant;
    } primary_expression;
    exec_node_list expressions;
    const char *non_lvalue_description = nullptr;
    // Written in parentheses: a nesting level when it is an operator chain's left operand or
    // stands in parentheses again (the parser's nesting bound).
    bool parenthesized = false;
    // The callee of a constructor call: the type specifier stands where the callee
    // expression stands for other calls.
    class ast_type_specifier *callee_type = nullptr;
};

class ast_expression_bin : public ast_expression {
public:
    ast_expression_bin(int32_t oper, ast_expression *left, ast_expression *right);
    void dump(FILE *out) const override;
};

class ast_function_expression : public ast_expression {
public:
    ast_function_expression(ast_expression *callee, bool is_constructor);
    ast_function_expression(class ast_type_specifier *type);
    uint8_t cons;  // 1 for a constructor (the callee is a type specifier)
};

class ast_aggregate_initializer : public ast_expression {
public:
    ast_aggregate_initializer() : ast_expression(ast_aggregate, nullptr, nullptr, nullptr) {}
    const glsl_type_desc *constructor_type = nullptr;
};

class ast_compound_statement : public ast_node {
public:
    ast_compound_statement(int32_t new_scope, ast_node *statements);
    void dump(FILE *out) const override;
    int32_t new_scope;
    exec_node_list statements;
};

class ast_expression_statement : public ast_node {
public:
    explicit ast_expression_statement(ast_expression *e) : expression(e) {}
    void dump(FILE *out) const override;
    ast_expression *expression;
};

class ast_declaration : public ast_node {
public:
    ast_declaration(const char *identifier, ast_array_specifier *array, ast_expression *init)
        : identifier(identifier), array_specifier(array), initializer(init) {}
    void dump(FILE *out) const override;
    const char *identifier;
    ast_array_specifier *array_specifier;
    ast_expression *initializer;
};

class ast_struct_specifier;

class ast_array_specifier : public ast_node {
public:
    // An unsized outer dimension without a dimension, or one sized dimension.
    explicit ast_array_specifier(ast_expression *dim);
    void add_dimension(ast_expression *dim) { array_dimensions.append_node(dim); }
    void dump(FILE *out) const override;
    uint8_t is_unsized;
    exec_node_list array_dimensions;
};

class ast_type_specifier : public ast_node {
public:
    explicit ast_type_specifier(const char *name) : type_name(name) {}
    explicit ast_type_specifier(ast_struct_specifier *s);
    void dump(FILE *out) const override;
    const char *type_name;
    ast_struct_specifier *structure = nullptr;
    ast_array_specifier *array_specifier = nullptr;
    int32_t default_precision = ast_precision_none;
    const glsl_type_desc *type = nullptr;  // set by the conversion
};

class ast_fully_specified_type : public ast_node {
public:
    ast_fully_specified_type() = default;
    void dump(FILE *out) const override;
    bool has_any_qualifier() const {
        return (qualifier.flags & ~(AST_Q_SUBROUTINE | AST_Q_SUBROUTINE_DEF)) != 0;
    }
    ast_qualifier_set qualifier{};
    ast_type_specifier *specifier = nullptr;
};

class ast_declarator_list : public ast_node {
public:
    explicit ast_declarator_list(ast_fully_specified_type *type) : type(type) {}
    void dump(FILE *out) const override;
    ast_fully_specified_type *type;
    exec_node_list declarations;
    uint8_t invariant = 0;
    uint8_t precise = 0;
};

class ast_struct_specifier : public ast_node {
public:
    ast_struct_specifier(const char *name, ast_declarator_list *members);
    void dump(FILE *out) const override;
    const char *name;
    exec_node_list declarations;
    uint8_t is_declaration = 1;
};

class ast_parameter_declarator : public ast_node {
public:
    ast_parameter_declarator() = default;
    void dump(FILE *out) const override;
    ast_fully_specified_type *type = nullptr;
    const char *identifier = nullptr;
    ast_array_specifier *array_specifier = nullptr;
    uint8_t formal_parameter = 0;
    uint8_t is_void = 0;
};

class ast_function : public ast_node {
public:
    ast_function(ast_fully_specified_type *return_type, const char *identifier)
        : return_type(return_type), identifier(identifier) {}
    void dump(FILE *out) const override;
    ast_fully_specified_type *return_type;
    const char *identifier;
    exec_node_list parameters;
    uint8_t is_definition = 0;
    ir_function_signature *signature = nullptr;
};

class ast_function_definition : public ast_node {
public:
    ast_function_definition(ast_function *prototype, ast_compound_statement *body)
        : prototype(prototype), body(body) {}
    void dump(FILE *out) const override;
    ast_function *prototype;
    ast_compound_statement *body;
};

class ast_selection_statement : public ast_node {
public:
    ast_selection_statement(ast_expression *c, ast_node *t, ast_node *e)
        : condition(c), then_statement(t), else_statement(e) {}
    void dump(FILE *out) const override;
    ast_expression *condition;
    ast_node *then_statement;
    ast_node *else_statement;
};

class ast_case_statement_list;

class ast_switch_body : public ast_node {
public:
    explicit ast_switch_body(ast_case_statement_list *stmts) : stmts(stmts) {}
    void dump(FILE *out) const override;
    ast_case_statement_list *stmts;
};

class ast_switch_statement : public ast_node {
public:
    ast_switch_statement(ast_expression *test, ast_switch_body *body)
        : test_expression(test), body(body) {}
    void dump(FILE *out) const override;
    ast_expression *test_expression;
    ast_switch_body *body;
};

class ast_case_label : public ast_node {
public:
    explicit ast_case_label(ast_expression *test) : test_value(test) {}
    void dump(FILE *out) const override;
    ast_expression *test_value;  // null for default
};

class ast_case_label_list : public ast_node {
public:
    void dump(FILE *out) const override;
    exec_node_list labels;
};

class ast_case_statement : public ast_node {
public:
    explicit ast_case_statement(ast_case_label_list *labels) : labels(labels) {}
    void dump(FILE *out) const override;
    ast_case_label_list *labels;
    exec_node_list stmts;
};

class ast_case_statement_list : public ast_node {
public:
    void dump(FILE *out) const override;
    exec_node_list cases;
};

class ast_iteration_statement : public ast_node {
public:
    enum { ast_for = 0, ast_while = 1, ast_do_while = 2 };
    ast_iteration_statement(int32_t mode, ast_node *init, ast_node *condition,
                            ast_expression *rest, ast_node *body)
        : mode(mode), init_statement(init), condition(condition), rest_expression(rest),
          body(body) {}
    void dump(FILE *out) const override;
    int32_t mode;
    ast_node *init_statement;
    ast_node *condition;
    ast_expression *rest_expression;
    ast_node *body;
};

class ast_jump_statement : public ast_node {
public:
    enum { ast_continue = 0, ast_break = 1, ast_return = 2, ast_discard = 3 };
    ast_jump_statement(int32_t mode, ast_expression *value)
        : mode(mode), opt_return_value(mode == ast_return ? value : nullptr) {}
    void dump(FILE *out) const override;
    int32_t mode;
    ast_expression *opt_return_value;
};

class ast_subroutine_list : public ast_node {
public:
    void dump(FILE *out) const override;
    exec_node_list declarations;
};

class ast_interface_block : public ast_node {
public:
    ast_interface_block(const ast_qualifier_set &layout, const char *instance_name,
                        ast_array_specifier *array)
        : layout(layout), instance_name(instance_name), array_specifier(array) {}
    ast_qualifier_set layout;
    const char *block_name = nullptr;
    const char *instance_name;
    exec_node_list declarations;
    ast_array_specifier *array_specifier;
    // The layout groups written before the block, combined while the parser reduces them
    // (innermost first) and merged into the layout once the declaration is complete.
    ast_qualifier_set layout_groups{};
    glsl_source_location layout_groups_location{};
    bool has_layout_groups = false;
};

class ast_tcs_output_layout : public ast_node {
public:
    ast_tcs_output_layout(const glsl_source_location &loc, uint32_t vertices) : vertices(vertices) {
        set_location(loc);
    }
    ir_rvalue *emit_ir(exec_node_list *instructions, glsl_compile_state *state) override;
    uint32_t vertices;
};

class ast_gs_input_layout : public ast_node {
public:
    ast_gs_input_layout(const glsl_source_location &loc, uint32_t prim_type)
        : prim_type(prim_type) {
        set_location(loc);
    }
    ir_rvalue *emit_ir(exec_node_list *instructions, glsl_compile_state *state) override;
    uint32_t prim_type;
};

class ast_cs_input_layout : public ast_node {
public:
    ast_cs_input_layout(const glsl_source_location &loc, const uint32_t size[3]) {
        set_location(loc);
        for (int i = 0; i < 3; i++) local_size[i] = size[i];
    }
    ir_rvalue *emit_ir(exec_node_list *instructions, glsl_compile_state *state) override;
    uint32_t local_size[3];
};

// The name of the next anonymous structure ("#anon_struct_%04x"), in the given pool.
const char *glsl_anonymous_struct_name(void *mem_ctx);
// Gives an aggregate initializer its type and, recursively, its nested aggregates theirs
// (array elements, structure members in order, matrix columns).
void glsl_set_aggregate_type(const glsl_type_desc *type, ast_aggregate_initializer *aggregate);
// Prints the qualifier words of a set (layout qualifiers and precise are not printed).
void ast_print_qualifiers(FILE *out, const ast_qualifier_set &q);
