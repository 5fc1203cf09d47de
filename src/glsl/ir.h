// The shader IR: the instruction and value node classes and their small operations.
//
// Nodes are pool blocks. A node made from other nodes lives in their memory context (their
// parent block), strings a node owns are child blocks of the node, destructors free nothing,
// and a whole tree is released by freeing its memory context. Nodes link into exec_node_lists
// through their exec_node base; passes that drop a node unlink it and leave it in its pool.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <new>
#include <utility>

#include "glsl/glsl_types.h"
#include "glsl/ir_list.h"
#include "glsl/ir_operations.h"

struct hash_table;
class ir_visitor;
class ir_hierarchical_visitor;

class ir_rvalue;
class ir_variable;
class ir_constant;
class ir_expression;
class ir_swizzle;
class ir_texture;
class ir_dereference;
class ir_dereference_variable;
class ir_dereference_array;
class ir_dereference_record;
class ir_assignment;
class ir_call;
class ir_function;
class ir_function_signature;
class ir_if;
class ir_loop;
class ir_return;
class ir_discard;
class ir_loop_jump;
class ir_emit_vertex;
class ir_end_primitive;
class ir_barrier;

enum ir_node_kind : int32_t {
    ir_kind_dereference_array = 0,
    ir_kind_dereference_record = 1,
    ir_kind_dereference_variable = 2,
    ir_kind_constant = 3,
    ir_kind_expression = 4,
    ir_kind_swizzle = 5,
    ir_kind_texture = 6,
    ir_kind_variable = 7,
    ir_kind_assignment = 8,
    ir_kind_call = 9,
    ir_kind_function = 10,
    ir_kind_function_signature = 11,
    ir_kind_if = 12,
    ir_kind_loop = 13,
    ir_kind_loop_jump = 14,
    ir_kind_return = 15,
    ir_kind_discard = 16,
    ir_kind_emit_vertex = 17,
    ir_kind_end_primitive = 18,
    ir_kind_barrier = 19,
    ir_kind_unset = 20,  // the bare error value
};

// What a hierarchical visit tells the walk.
enum ir_visitor_status : int {
    walk_continue = 0,
    walk_continue_with_parent = 1,  // skip the children (from enter) or the rest of the siblings
    walk_stop = 2,
};

enum ir_variable_mode : uint32_t {
    ir_var_auto = 0,  // globals and locals
    ir_var_uniform = 1,
    ir_var_buffer = 2,
    ir_var_shader_in = 3,
    ir_var_shader_out = 4,
    ir_var_function_in = 5,
    ir_var_function_out = 6,
    ir_var_function_inout = 7,
    ir_var_const_in = 8,
    ir_var_system_value = 9,
    ir_var_temporary = 10,
};

// Declaration origins of a variable (ir_var_bits::origin_mask).
enum ir_var_declaration_origin : uint32_t {
    ir_var_declared_normally = 0,
    ir_var_declared_implicitly = 2,  // a built-in the shader did not redeclare
};

enum ir_interp_mode : uint32_t {
    ir_interp_none = 0,
    ir_interp_smooth = 1,
    ir_interp_flat = 2,
    ir_interp_noperspective = 3,
};

enum ir_loop_jump_mode : int32_t { ir_jump_break = 0, ir_jump_continue = 1 };

// A zero-filled block of `size` bytes under mem_ctx (a root for null) whose destructor hook is
// an empty function; null when memory is exhausted.
void *ir_node_alloc(void *mem_ctx, size_t size);
// The memory context of a node: its parent block.
void *ir_node_context(const void *node);
// Constructs a node in a fresh block of mem_ctx; null when memory is exhausted.
template <typename T, typename... Args>
T *ir_new(void *mem_ctx, Args &&...args) {
    void *storage = ir_node_alloc(mem_ctx, sizeof(T));
    if (storage == nullptr) return nullptr;
    return ::new (storage) T(std::forward<Args>(args)...);
}

// Temporaries keep their given names instead of "compiler_temp" once this is set.
extern std::atomic<int> ir_temporaries_keep_names;
// Sets the flag once (0 to 1); it is never cleared.
void ir_set_temporaries_keep_names();
extern const char ir_compiler_temp_name[];  // "compiler_temp"

class ir_instruction : public exec_node {
public:
    ir_node_kind kind;

    // Frees this node's block (and the blocks it owns) alone.
    virtual void destroy();
    virtual ir_visitor_status accept_hierarchical(ir_hierarchical_visitor *v) = 0;
    virtual void accept(ir_visitor *v) = 0;
    // A deep copy in mem_ctx; variables and signatures record (old, new) in remap when given.
    virtual ir_instruction *clone(void *mem_ctx, hash_table *remap) const = 0;
    // Structural equality; only swizzles look at the ignored kind.
    virtual bool equals(const ir_instruction *other, ir_node_kind ignore = ir_kind_unset) const;

    static ir_instruction *from_link(exec_node *n) { return static_cast<ir_instruction *>(n); }

    bool is_rvalue() const { return kind <= ir_kind_texture || kind == ir_kind_unset; }
    bool is_dereference() const { return kind < ir_kind_constant; }
    ir_rvalue *as_rvalue();
    ir_dereference *as_dereference();
    ir_dereference_array *as_dereference_array();
    ir_dereference_record *as_dereference_record();
    ir_dereference_variable *as_dereference_variable();
    ir_constant *as_constant();
    ir_expression *as_expression();
    ir_swizzle *as_swizzle();
    ir_texture *as_texture();
    ir_variable *as_variable();
    ir_assignment *as_assignment();
    ir_call *as_call();
    ir_function *as_function();
    ir_function_signature *as_function_signature();
    ir_if *as_if();
    ir_loop *as_loop();
    ir_return *as_return();
    ir_discard *as_discard();
    ir_loop_jump *as_loop_jump();
    ir_emit_vertex *as_emit_vertex();
    ir_end_primitive *as_end_primitive();
    ir_barrier *as_barrier();
    const ir_rvalue *as_rvalue() const { return const_cast<ir_instruction *>(this)->as_rvalue(); }
    const ir_constant *as_constant() const {
        return const_cast<ir_instruction *>(this)->as_constant();
    }
    const ir_variable *as_variable() const {
        return const_cast<ir_instruction *>(this)->as_variable();
    }

protected:
    explicit ir_instruction(ir_node_kind k) : kind(k) {}
    ~ir_instruction() = default;  // never run: the pool releases nodes
};

class ir_rvalue : public ir_instruction {
public:
    const glsl_type_desc *type = &glsl_type_error;

    ir_rvalue() : ir_instruction(ir_kind_unset) {}
    // A bare error value of the error type (the value of a failed expression).
    static ir_rvalue *make_error_value(void *mem_ctx);

    ir_visitor_status accept_hierarchical(ir_hierarchical_visitor *v) override;
    void accept(ir_visitor *v) override;
    ir_instruction *clone(void *mem_ctx, hash_table *remap) const override;

    // The constant this value computes, or null (table: variable -> ir_constant, or null).
    virtual ir_constant *evaluate_constant(hash_table *variable_context = nullptr);
    virtual bool is_lvalue() const { return false; }
    virtual ir_variable *referenced_variable() const { return nullptr; }
    virtual ir_variable *whole_variable() const { return nullptr; }
    virtual bool all_zero() const { return false; }
    virtual bool all_one() const { return false; }
    virtual bool all_minus_one() const { return false; }
    virtual bool fits_uint16() const { return false; }

    ir_rvalue *clone_rvalue(void *mem_ctx, hash_table *remap) const {
        return static_cast<ir_rvalue *>(clone(mem_ctx, remap));
    }

protected:
    explicit ir_rvalue(ir_node_kind k) : ir_instruction(k) {}
};

class ir_dereference : public ir_rvalue {
public:
    // The variable is writable and the type holds no sampler, image or atomic counter.
    bool is_lvalue() const override;
    ir_dereference *clone_deref(void *mem_ctx, hash_table *remap) const {
        return static_cast<ir_dereference *>(clone(mem_ctx, remap));
    }

protected:
    explicit ir_dereference(ir_node_kind k) : ir_rvalue(k) {}
};

class ir_dereference_variable : public ir_dereference {
public:
    ir_variable *var;

    explicit ir_dereference_variable(ir_variable *variable);
    ir_visitor_status accept_hierarchical(ir_hierarchical_visitor *v) override;
    void accept(ir_visitor *v) override;
    ir_instruction *clone(void *mem_ctx, hash_table *remap) const override;
    bool equals(const ir_instruction *other, ir_node_kind ignore) const override;
    ir_constant *evaluate_constant(hash_table *variable_context = nullptr) override;
    ir_variable *referenced_variable() const override { return var; }
    ir_variable *whole_variable() const override { return var; }
};

class ir_dereference_array : public ir_dereference {
public:
    ir_rvalue *array = nullptr;
    ir_rvalue *index;

    ir_dereference_array(ir_rvalue *array_value, ir_rvalue *index_value);  // from_rvalue
    ir_dereference_array(ir_variable *variable, ir_rvalue *index_value);   // from_variable
    // Stores the array operand and derives the element, column or component type.
    void set_array(ir_rvalue *value);

    ir_visitor_status accept_hierarchical(ir_hierarchical_visitor *v) override;
    void accept(ir_visitor *v) override;
    ir_instruction *clone(void *mem_ctx, hash_table *remap) const override;
    bool equals(const ir_instruction *other, ir_node_kind ignore) const override;
    ir_constant *evaluate_constant(hash_table *variable_context = nullptr) override;
    ir_variable *referenced_variable() const override;
};

class ir_dereference_record : public ir_dereference {
public:
    ir_rvalue *record;
    const char *field_name = nullptr;

    ir_dereference_record(ir_rvalue *record_value, const char *name);  // from_rvalue
    ir_dereference_record(ir_variable *variable, const char *name);    // from_variable

    ir_visitor_status accept_hierarchical(ir_hierarchical_visitor *v) override;
    void accept(ir_visitor *v) override;
    ir_instruction *clone(void *mem_ctx, hash_table *remap) const override;
    ir_constant *evaluate_constant(hash_table *variable_context = nullptr) override;
    ir_variable *referenced_variable() const override;
};

// Swizzle mask word: component i in bits 2i..2i+1, the count in bits 8-10, bit 11 set when
// a component is selected twice.
namespace ir_swizzle_mask {
inline constexpr uint32_t count_shift = 8;
inline constexpr uint32_t duplicate_bit = 1u << 11;
constexpr unsigned component(uint32_t mask, unsigned i) { return (mask >> (2 * i)) & 3u; }
constexpr unsigned count(uint32_t mask) { return (mask >> count_shift) & 7u; }
}  // namespace ir_swizzle_mask

class ir_swizzle : public ir_rvalue {
public:
    ir_rvalue *val;
    uint32_t mask = 0;

    ir_swizzle(ir_rvalue *value, unsigned x, unsigned y, unsigned z, unsigned w, unsigned count);
    ir_swizzle(ir_rvalue *value, const unsigned components[4], unsigned count);
    // Stores the word unchanged and derives the type from its count.
    ir_swizzle(ir_rvalue *value, uint32_t mask_word);
    // Parses an xyzw / rgba / stpq selector; null on any bad selector.
    static ir_swizzle *from_string(ir_rvalue *value, const char *text, unsigned width);

    void init_mask(const unsigned components[4], unsigned count);
    unsigned count() const { return ir_swizzle_mask::count(mask); }
    unsigned component(unsigned i) const { return ir_swizzle_mask::component(mask, i); }
    bool has_duplicates() const { return (mask & ir_swizzle_mask::duplicate_bit) != 0; }

    ir_visitor_status accept_hierarchical(ir_hierarchical_visitor *v) override;
    void accept(ir_visitor *v) override;
    ir_instruction *clone(void *mem_ctx, hash_table *remap) const override;
    bool equals(const ir_instruction *other, ir_node_kind ignore) const override;
    ir_constant *evaluate_constant(hash_table *variable_context = nullptr) override;
    bool is_lvalue() const override;
    ir_variable *referenced_variable() const override;
};

class ir_expression : public ir_rvalue {
public:
    int32_t operation;
    ir_rvalue *operands[4] = {nullptr, nullptr, nullptr, nullptr};

    // Explicit type: everything stored unchanged.
    ir_expression(int op, const glsl_type_desc *result_type, ir_rvalue *op0, ir_rvalue *op1 = nullptr,
                  ir_rvalue *op2 = nullptr, ir_rvalue *op3 = nullptr);
    // The result type is derived from the operands.
    ir_expression(int op, ir_rvalue *op0);
    ir_expression(int op, ir_rvalue *op0, ir_rvalue *op1);
    ir_expression(int op, ir_rvalue *op0, ir_rvalue *op1, ir_rvalue *op2);

    // Operands this expression uses ("vector": its type's component count).
    unsigned num_operands() const;
    static unsigned operand_count_of(int op);
    const char *operator_string() const { return operator_string(operation); }
    static const char *operator_string(int op);
    // The code of a printed name, or -1.
    static int operation_by_name(const char *name);

    ir_visitor_status accept_hierarchical(ir_hierarchical_visitor *v) override;
    void accept(ir_visitor *v) override;
    ir_instruction *clone(void *mem_ctx, hash_table *remap) const override;
    bool equals(const ir_instruction *other, ir_node_kind ignore) const override;
    ir_constant *evaluate_constant(hash_table *variable_context = nullptr) override;
};
unsigned ir_expression_operand_count(const ir_expression *e);

class ir_texture : public ir_rvalue {
public:
    int32_t op;
    ir_dereference *sampler = nullptr;
    ir_rvalue *coordinate = nullptr;
    ir_rvalue *projector = nullptr;
    ir_rvalue *shadow_comparator = nullptr;
    ir_rvalue *offset = nullptr;
    ir_rvalue *level_info = nullptr;    // bias, lod, sample, component or the x derivative
    ir_rvalue *derivative_y = nullptr;  // txd only

    explicit ir_texture(int texture_op) : ir_rvalue(ir_kind_texture), op(texture_op) {}
    const char *opcode_string() const { return opcode_string(op); }
    static const char *opcode_string(int texture_op);
    static int opcode_by_name(const char *name);
    // The operations that read level_info (txb, txl, txf, txf_ms, txs, tg4) and txd.
    bool uses_level_info() const;

    ir_visitor_status accept_hierarchical(ir_hierarchical_visitor *v) override;
    void accept(ir_visitor *v) override;
    ir_instruction *clone(void *mem_ctx, hash_table *remap) const override;
    bool equals(const ir_instruction *other, ir_node_kind ignore) const override;
    ir_constant *evaluate_constant(hash_table *) override { return nullptr; }
};

// The value of a constant: 16 components of the type's base kind; matrices column by column.
// The widest view comes first: an empty initializer clears all 128 bytes.
union ir_constant_data {
    double d[16];
    uint32_t u[16];
    int32_t i[16];
    float f[16];
    uint8_t b[16];  // bools, one byte each (0 or 1)
};
static_assert(sizeof(ir_constant_data) == 128);

class ir_constant : public ir_rvalue {
public:
    ir_constant_data value{};
    ir_constant **elements = nullptr;  // arrays: one constant per element, owned
    exec_node_list members;            // structures: one constant per member

    ir_constant() : ir_rvalue(ir_kind_constant) {}
    ir_constant(const glsl_type_desc *t, const ir_constant_data *data);  // from_data
    // Vectors of n components holding the value (error type for n outside 1-4).
    static ir_constant *from_float(void *mem_ctx, float v, unsigned n = 1);
    static ir_constant *from_double(void *mem_ctx, double v, unsigned n = 1);
    static ir_constant *from_uint(void *mem_ctx, uint32_t v, unsigned n = 1);
    static ir_constant *from_int(void *mem_ctx, int32_t v, unsigned n = 1);
    static ir_constant *from_bool(void *mem_ctx, bool v);
    // A scalar holding component i of c.
    static ir_constant *from_component(void *mem_ctx, const ir_constant *c, unsigned i);
    // Builds a value of type t from a list of constants (used, not copied; the list ends
    // empty for structures). The list must match the type.
    static ir_constant *from_list(void *mem_ctx, const glsl_type_desc *t, exec_node_list *list);
    static ir_constant *zero_of_type(void *mem_ctx, const glsl_type_desc *t);

    bool get_bool_component(unsigned i) const;
    float get_float_component(unsigned i) const;
    double get_double_component(unsigned i) const;
    int32_t get_int_component(unsigned i) const;
    uint32_t get_uint_component(unsigned i) const;
    // Clamped: a negative index gives element 0, one past the end the last element.
    ir_constant *get_array_element(int i) const;
    ir_constant *get_record_field(const char *name) const;

    void copy_offset(const ir_constant *src, unsigned offset);
    void copy_masked_offset(const ir_constant *src, unsigned offset, unsigned mask);
    bool same_value_as(const ir_constant *other) const;

    virtual bool all_equal(float f, int i) const;
    bool all_zero() const override { return all_equal(0.0f, 0); }
    bool all_one() const override { return all_equal(1.0f, 1); }
    bool all_minus_one() const override { return all_equal(-1.0f, -1); }
    bool fits_uint16() const override;

    ir_visitor_status accept_hierarchical(ir_hierarchical_visitor *v) override;
    void accept(ir_visitor *v) override;
    ir_instruction *clone(void *mem_ctx, hash_table *remap) const override;
    bool equals(const ir_instruction *other, ir_node_kind ignore) const override;
    ir_constant *evaluate_constant(hash_table *) override { return this; }
};

// One built-in uniform state reference: five state tokens and a swizzle.
struct ir_state_slot {
    int32_t tokens[5];
    int32_t swizzle;
};
static_assert(sizeof(ir_state_slot) == 24);

// Bits of ir_variable::qualifiers (the rest belong to the front end and the linker).
namespace ir_var_bits {
inline constexpr uint32_t read_only = 1u << 0;
inline constexpr uint32_t centroid = 1u << 1;
inline constexpr uint32_t sample = 1u << 2;
inline constexpr uint32_t patch = 1u << 3;
inline constexpr uint32_t invariant = 1u << 4;
inline constexpr uint32_t precise = 1u << 5;
inline constexpr uint32_t used = 1u << 6;  // the shader reads or writes the variable
inline constexpr uint32_t assigned = 1u << 7;  // the shader writes the variable
// How the variable came to be declared (2 bits).
inline constexpr uint32_t origin_shift = 8;
inline constexpr uint32_t origin_mask = 3u << origin_shift;
inline constexpr uint32_t mode_shift = 10;
inline constexpr uint32_t mode_mask = 0xFu << mode_shift;
inline constexpr uint32_t interp_shift = 14;
inline constexpr uint32_t interp_mask = 3u << interp_shift;
inline constexpr uint32_t explicit_location = 1u << 18;
inline constexpr uint32_t explicit_binding = 1u << 20;
inline constexpr uint32_t has_initializer = 1u << 21;
// Bits the linker reads and writes.
inline constexpr uint32_t unmatched = 1u << 22;        // a generic varying without a partner yet
inline constexpr uint32_t dual_source_index = 1u << 25;
inline constexpr uint32_t from_named_ifc_block = 1u << 26;
inline constexpr uint32_t from_named_ifc_array = 1u << 27;
inline constexpr uint32_t location_component_shift = 28;  // two bits: first component 0-3
inline constexpr uint32_t location_component_mask = 3u << location_component_shift;
inline constexpr uint32_t matrix_layout_shift = 30;       // two bits: glsl_matrix_layout
inline constexpr uint32_t matrix_layout_mask = 3u << matrix_layout_shift;
// Bits of qualifiers2: the depth layout of gl_FragDepth (3 bits).
inline constexpr uint32_t depth_layout_mask = 7u;
// Bits of qualifiers2: image memory qualifiers, and the argument must be a shader input
// (the interpolation functions' interpolant).
inline constexpr uint32_t image_read_only = 1u << 3;
inline constexpr uint32_t image_write_only = 1u << 4;
inline constexpr uint32_t image_coherent = 1u << 5;
inline constexpr uint32_t image_volatile = 1u << 6;
inline constexpr uint32_t image_restrict = 1u << 7;
inline constexpr uint32_t must_be_shader_input = 1u << 8;
}  // namespace ir_var_bits

class ir_variable : public ir_instruction {
public:
    const glsl_type_desc *type;
    const char *name = nullptr;  // owned copy, or the shared ir_compiler_temp_name
    uint32_t qualifiers = 0;
    uint32_t qualifiers2 = 0;
    uint8_t warn_extension = 0;
    // ES shaders: the declared or default precision (ast precision values); 0 elsewhere.
    uint8_t precision = 0;
    uint16_t state_slot_count = 0;
    int16_t binding = 0;
    int32_t location = -1;
    int32_t stream = 0;
    int32_t counter_offset = 0;
    int32_t max_access = 0;  // highest constant index used on an array variable
    ir_constant *constant_val = nullptr;
    ir_constant *constant_init = nullptr;
    // Interface instances: one i32 per block member; other variables: state slots.
    union {
        int32_t *member_max_access;
        ir_state_slot *state_slots;
    };
    const glsl_type_desc *iface_type = nullptr;

    ir_variable(const glsl_type_desc *t, const char *variable_name, ir_variable_mode mode);

    ir_variable_mode mode() const {
        return ir_variable_mode((qualifiers & ir_var_bits::mode_mask) >> ir_var_bits::mode_shift);
    }
    void set_mode(ir_variable_mode m) {
        qualifiers = (qualifiers & ~ir_var_bits::mode_mask) | (uint32_t(m) << ir_var_bits::mode_shift);
    }
    ir_interp_mode interpolation() const {
        return ir_interp_mode((qualifiers & ir_var_bits::interp_mask) >> ir_var_bits::interp_shift);
    }
    void set_interpolation(ir_interp_mode m) {
        qualifiers = (qualifiers & ~ir_var_bits::interp_mask) | (uint32_t(m) << ir_var_bits::interp_shift);
    }
    uint32_t declaration_origin() const { return (qualifiers & ir_var_bits::origin_mask) >> ir_var_bits::origin_shift; }
    void set_declaration_origin(uint32_t origin) {
        qualifiers = (qualifiers & ~ir_var_bits::origin_mask) | ((origin << ir_var_bits::origin_shift) & ir_var_bits::origin_mask);
    }
    bool has_bit(uint32_t bit) const { return (qualifiers & bit) != 0; }
    void set_bit(uint32_t bit, bool on) { qualifiers = on ? (qualifiers | bit) : (qualifiers & ~bit); }
    bool read_only() const { return has_bit(ir_var_bits::read_only); }
    void set_read_only(bool on) { set_bit(ir_var_bits::read_only, on); }
    // The depth layout of gl_FragDepth (0 none, 1 any, 2 greater, 3 less, 4 unchanged), read
    // unsigned: a signed 3-bit field could not hold 4.
    int depth_layout() const { return int(qualifiers2 & ir_var_bits::depth_layout_mask); }
    void set_depth_layout(int layout) {
        qualifiers2 = (qualifiers2 & ~ir_var_bits::depth_layout_mask) | (uint32_t(layout) & ir_var_bits::depth_layout_mask);
    }

    unsigned location_component() const {
        return (qualifiers & ir_var_bits::location_component_mask) >> ir_var_bits::location_component_shift;
    }
    void set_location_component(unsigned c) {
        qualifiers = (qualifiers & ~ir_var_bits::location_component_mask) |
                     ((c & 3u) << ir_var_bits::location_component_shift);
    }
    unsigned matrix_layout() const {
        return (qualifiers & ir_var_bits::matrix_layout_mask) >> ir_var_bits::matrix_layout_shift;
    }
    void set_matrix_layout(unsigned layout) {
        qualifiers = (qualifiers & ~ir_var_bits::matrix_layout_mask) |
                     ((layout & 3u) << ir_var_bits::matrix_layout_shift);
    }
    unsigned dual_source_index() const { return has_bit(ir_var_bits::dual_source_index) ? 1u : 0u; }

    bool is_interface_instance() const;
    bool is_in_buffer_block() const;
    void attach_interface_type(const glsl_type_desc *block);
    void set_warn_extension(const char *extension_name);
    const char *warn_extension_name() const;
    ir_interp_mode interpolation_for_shading(bool flat_shade) const;

    ir_visitor_status accept_hierarchical(ir_hierarchical_visitor *v) override;
    void accept(ir_visitor *v) override;
    ir_instruction *clone(void *mem_ctx, hash_table *remap) const override;
};

const char *ir_variable_mode_string(const ir_variable *v);
const char *glsl_interp_qualifier_string(unsigned interpolation);
const char *ir_depth_layout_string(int layout);

class ir_assignment : public ir_instruction {
public:
    ir_dereference *lhs;
    ir_rvalue *rhs;
    ir_rvalue *condition;
    uint32_t write_mask;  // low four bits

    // Everything stored unchanged.
    ir_assignment(ir_dereference *lhs_value, ir_rvalue *rhs_value, ir_rvalue *cond, unsigned mask);
    // Folds swizzles of the left side into the write mask and the right side (from_lhs_rhs).
    ir_assignment(ir_rvalue *lhs_value, ir_rvalue *rhs_value, ir_rvalue *cond = nullptr);
    void set_lhs(ir_rvalue *lhs_value);
    // The whole variable written, or null (also for a vector only partly written).
    ir_variable *whole_variable_written() const;

    ir_visitor_status accept_hierarchical(ir_hierarchical_visitor *v) override;
    void accept(ir_visitor *v) override;
    ir_instruction *clone(void *mem_ctx, hash_table *remap) const override;
    virtual ir_constant *evaluate_constant(hash_table *) { return nullptr; }
};

class ir_function_signature : public ir_instruction {
public:
    const glsl_type_desc *return_type;
    exec_node_list parameters;  // ir_variable
    bool defined = false;
    // A prototype without a body was declared (the front end refuses a second one in GLSL ES 1.00).
    bool prototyped = false;
    uint8_t intrinsic = 0;
    exec_node_list body;
    glsl_builtin_avail_check availability;
    ir_function *function = nullptr;
    const ir_function_signature *origin = nullptr;  // the signature this one was cloned from

    ir_function_signature(const glsl_type_desc *ret, glsl_builtin_avail_check avail = nullptr);
    const char *function_name() const;
    bool is_builtin() const { return availability != nullptr; }
    bool is_available(const glsl_language_state *state) const {
        return availability == nullptr || availability(state);
    }
    // The name of the first parameter whose qualifiers differ from the other list's.
    const char *first_mismatched_parameter(const exec_node_list *other) const;
    // Takes every node of the list as the new parameter list.
    void replace_parameters(exec_node_list *list);
    ir_function_signature *clone_header(void *mem_ctx, hash_table *remap) const;
    // Runs a built-in's body on constant arguments; null when it cannot.
    ir_constant *evaluate_constant_call(exec_node_list *actual_parameters,
                                        hash_table *variable_context);

    ir_visitor_status accept_hierarchical(ir_hierarchical_visitor *v) override;
    void accept(ir_visitor *v) override;
    ir_instruction *clone(void *mem_ctx, hash_table *remap) const override;
};

bool ir_modes_match(unsigned a, unsigned b);

class ir_function : public ir_instruction {
public:
    const char *name = nullptr;
    exec_node_list signatures;  // ir_function_signature
    uint8_t is_subroutine = 0;
    int32_t subroutine_type_count = 0;
    const glsl_type_desc **subroutine_types = nullptr;

    explicit ir_function(const char *function_name);
    void add_signature(ir_function_signature *sig);
    bool has_user_signature() const;

    // Overload resolution: an exact match when one exists, else the best inexact match.
    ir_function_signature *matching_signature(const glsl_language_state *state,
                                              const exec_node_list *actual_parameters,
                                              bool allow_builtins, bool *is_exact);
    ir_function_signature *matching_signature(const glsl_language_state *state,
                                              const exec_node_list *actual_parameters,
                                              bool allow_builtins);
    ir_function_signature *find_exact_signature(const glsl_language_state *state,
                                                    const exec_node_list *actual_parameters);

    ir_visitor_status accept_hierarchical(ir_hierarchical_visitor *v) override;
    void accept(ir_visitor *v) override;
    ir_instruction *clone(void *mem_ctx, hash_table *remap) const override;
};

class ir_call : public ir_instruction {
public:
    ir_dereference_variable *return_storage;
    ir_function_signature *callee;
    exec_node_list parameters;  // ir_rvalue
    bool calls_builtin;
    ir_variable *subroutine_var = nullptr;
    ir_rvalue *subroutine_index = nullptr;

    // Takes every node of the list (the caller's list ends empty).
    ir_call(ir_function_signature *sig, ir_dereference_variable *storage, exec_node_list *params);
    const char *callee_name() const { return callee->function_name(); }

    ir_visitor_status accept_hierarchical(ir_hierarchical_visitor *v) override;
    void accept(ir_visitor *v) override;
    ir_instruction *clone(void *mem_ctx, hash_table *remap) const override;
    virtual ir_constant *evaluate_constant(hash_table *variable_context = nullptr);
};

class ir_if : public ir_instruction {
public:
    ir_rvalue *condition;
    exec_node_list then_list;
    exec_node_list else_list;

    explicit ir_if(ir_rvalue *cond) : ir_instruction(ir_kind_if), condition(cond) {}
    ir_visitor_status accept_hierarchical(ir_hierarchical_visitor *v) override;
    void accept(ir_visitor *v) override;
    ir_instruction *clone(void *mem_ctx, hash_table *remap) const override;
};

class ir_loop : public ir_instruction {
public:
    exec_node_list body;

    ir_loop() : ir_instruction(ir_kind_loop) {}
    ir_visitor_status accept_hierarchical(ir_hierarchical_visitor *v) override;
    void accept(ir_visitor *v) override;
    ir_instruction *clone(void *mem_ctx, hash_table *remap) const override;
};

class ir_jump : public ir_instruction {
protected:
    explicit ir_jump(ir_node_kind k) : ir_instruction(k) {}
};

class ir_return : public ir_jump {
public:
    ir_rvalue *value;

    explicit ir_return(ir_rvalue *v = nullptr) : ir_jump(ir_kind_return), value(v) {}
    ir_visitor_status accept_hierarchical(ir_hierarchical_visitor *v) override;
    void accept(ir_visitor *v) override;
    ir_instruction *clone(void *mem_ctx, hash_table *remap) const override;
};

class ir_discard : public ir_jump {
public:
    ir_rvalue *condition;  // null: unconditional

    explicit ir_discard(ir_rvalue *cond = nullptr) : ir_jump(ir_kind_discard), condition(cond) {}
    ir_visitor_status accept_hierarchical(ir_hierarchical_visitor *v) override;
    void accept(ir_visitor *v) override;
    ir_instruction *clone(void *mem_ctx, hash_table *remap) const override;
};

class ir_loop_jump : public ir_jump {
public:
    int32_t mode;  // ir_loop_jump_mode

    explicit ir_loop_jump(int m) : ir_jump(ir_kind_loop_jump), mode(m) {}
    bool is_break() const { return mode == ir_jump_break; }
    bool is_continue() const { return mode == ir_jump_continue; }
    ir_visitor_status accept_hierarchical(ir_hierarchical_visitor *v) override;
    void accept(ir_visitor *v) override;
    ir_instruction *clone(void *mem_ctx, hash_table *remap) const override;
};

class ir_emit_vertex : public ir_instruction {
public:
    ir_rvalue *stream;

    explicit ir_emit_vertex(ir_rvalue *s) : ir_instruction(ir_kind_emit_vertex), stream(s) {}
    ir_visitor_status accept_hierarchical(ir_hierarchical_visitor *v) override;
    void accept(ir_visitor *v) override;
    ir_instruction *clone(void *mem_ctx, hash_table *remap) const override;
};

class ir_end_primitive : public ir_instruction {
public:
    ir_rvalue *stream;

    explicit ir_end_primitive(ir_rvalue *s) : ir_instruction(ir_kind_end_primitive), stream(s) {}
    ir_visitor_status accept_hierarchical(ir_hierarchical_visitor *v) override;
    void accept(ir_visitor *v) override;
    ir_instruction *clone(void *mem_ctx, hash_table *remap) const override;
};

class ir_barrier : public ir_instruction {
public:
    ir_barrier() : ir_instruction(ir_kind_barrier) {}
    ir_visitor_status accept_hierarchical(ir_hierarchical_visitor *v) override;
    void accept(ir_visitor *v) override;
    ir_instruction *clone(void *mem_ctx, hash_table *remap) const override;
};

// Small operations on nodes.
bool ir_nullable_equals(const ir_rvalue *a, const ir_rvalue *b, ir_node_kind ignore);
unsigned ir_vertices_per_primitive(unsigned gl_primitive);
// A clamp to [0, 1] written as min(max(x, 0), 1) or max(min(x, 1), 0): x, else null.
ir_rvalue *ir_match_saturate(ir_rvalue *value);
// min(x, 1) or min(1, x): x, else null.
ir_rvalue *ir_match_min_one(ir_rvalue *value);
// max(x, 0) or max(0, x): x, else null.
ir_rvalue *ir_match_max_zero(ir_rvalue *value);
// Moves every node of the list, with what it owns, under mem_ctx.
void ir_list_move_to_context(exec_node_list *list, void *mem_ctx);
// Clones every instruction of source into destination, repointing calls between the copies.
void ir_list_clone_into(void *mem_ctx, exec_node_list *destination, const exec_node_list *source);

// The expression's matrix or vector shape helpers used by the typing rules.
const glsl_type_desc *ir_expression_unop_type(int op, const ir_rvalue *op0);
const glsl_type_desc *ir_expression_binop_type(int op, const ir_rvalue *op0, const ir_rvalue *op1);
const glsl_type_desc *ir_expression_triop_type(int op, const ir_rvalue *op0, const ir_rvalue *op1);

// Signature matching helpers.
enum ir_params_match_kind_value : int { ir_params_no_match = 0, ir_params_exact = 1, ir_params_inexact = 2 };
int ir_params_match_kind(const glsl_language_state *state, const exec_node_list *formals,
                         const exec_node_list *actuals);
int ir_param_conversion_rank(const ir_variable *formal, const ir_rvalue *actual);
bool ir_conversion_rank_better(int a, int b);
bool ir_signature_is_best_inexact(const exec_node_list *actuals, ir_function_signature *const *candidates,
                                  unsigned count, const ir_function_signature *s);
ir_function_signature *ir_choose_best_inexact(const glsl_language_state *state,
                                              const exec_node_list *actuals,
                                              ir_function_signature *const *candidates,
                                              unsigned count);
bool ir_param_lists_equal_types(const exec_node_list *a, const exec_node_list *b);

// Constant evaluation of a body (the interpreter of built-in functions).
bool evaluate_constant_body(void *mem_ctx, exec_node_list *body, hash_table *variable_context,
                            ir_constant **result);
bool resolve_constant_target(ir_dereference *deref, hash_table *variable_context,
                             ir_constant **store, int *offset);
float constant_dot_float(const ir_constant *a, const ir_constant *b);
double constant_dot_double(const ir_constant *a, const ir_constant *b);
