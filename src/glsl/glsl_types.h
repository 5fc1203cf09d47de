// Shader types: one immutable record per type, compared by address everywhere.
//
// The built-in records are static data (glsl_builtin_types.h, generated from
// builtin_types.txt). Arrays, structures, interface blocks and subroutine types are built on
// demand and kept unique by process-wide caches under one recursive lock; their records and
// names live in the type memory context, a pool root released once at process exit.
#pragma once
#include <stdint.h>

#include "glsl/glsl_language_state.h"

enum glsl_base_kind : uint32_t {
    GLSL_KIND_UINT = 0,
    GLSL_KIND_INT = 1,
    GLSL_KIND_FLOAT = 2,
    GLSL_KIND_DOUBLE = 3,
    GLSL_KIND_BOOL = 4,
    GLSL_KIND_SAMPLER = 5,
    GLSL_KIND_IMAGE = 6,
    GLSL_KIND_ATOMIC_UINT = 7,
    GLSL_KIND_STRUCT = 8,
    GLSL_KIND_INTERFACE = 9,
    GLSL_KIND_ARRAY = 10,
    GLSL_KIND_VOID = 11,
    GLSL_KIND_SUBROUTINE = 12,
    GLSL_KIND_ERROR = 13,
};

enum glsl_sampler_dim : uint32_t {
    GLSL_SAMPLER_DIM_1D = 0,
    GLSL_SAMPLER_DIM_2D = 1,
    GLSL_SAMPLER_DIM_3D = 2,
    GLSL_SAMPLER_DIM_CUBE = 3,
    GLSL_SAMPLER_DIM_RECT = 4,
    GLSL_SAMPLER_DIM_BUF = 5,
    GLSL_SAMPLER_DIM_EXTERNAL = 6,
    GLSL_SAMPLER_DIM_MS = 7,
};

enum glsl_block_packing : uint32_t {
    GLSL_PACKING_STD140 = 0,
    GLSL_PACKING_SHARED = 1,
    GLSL_PACKING_PACKED = 2,
};

enum glsl_matrix_layout : uint32_t {
    GLSL_MATRIX_LAYOUT_INHERITED = 0,
    GLSL_MATRIX_LAYOUT_COLUMN_MAJOR = 1,
    GLSL_MATRIX_LAYOUT_ROW_MAJOR = 2,
};

struct glsl_type_desc;

// One member of a structure or interface block.
struct glsl_struct_field {
    const glsl_type_desc *type;
    const char *name;
    int32_t location;            // -1 when none
    uint32_t interpolation : 2;  // ir_interp_mode
    uint32_t centroid : 1;
    uint32_t sample : 1;
    uint32_t matrix_layout : 2;  // glsl_matrix_layout
    uint32_t patch : 1;
    int32_t stream;  // -1 when none
    // The precision an ES shader gives the member (ast precision: 0 none, 1 high, 2 medium,
    // 3 low); structures that differ in it are different types. Desktop shaders leave it 0.
    uint8_t precision = 0;
};

struct glsl_type_desc {
    uint32_t gl_type_enum;  // GL_FLOAT_VEC4, ...; GL_INVALID_ENUM for void and error; 0 records
    uint32_t base_kind;     // glsl_base_kind
    uint32_t sampler_dim : 3;
    uint32_t is_shadow : 1;
    uint32_t is_arrayed : 1;
    uint32_t sampled_kind : 2;   // uint, int or float
    uint32_t block_packing : 2;  // glsl_block_packing of an interface block
    uint8_t rows;     // components of a scalar or vector, rows of a matrix
    uint8_t columns;  // columns of a matrix; 1 for scalars and vectors
    uint32_t length;  // array length (0 unsized) or member count
    const char *name;
    union {
        const glsl_struct_field *members;  // structures and interface blocks
        const glsl_type_desc *element;     // arrays
    };

    bool is_numeric() const { return base_kind <= GLSL_KIND_BOOL; }
    bool is_scalar() const { return rows == 1 && is_numeric(); }
    bool is_vector() const { return rows >= 2 && rows <= 4 && columns == 1 && is_numeric(); }
    bool is_matrix() const {
        return columns >= 2 && (base_kind == GLSL_KIND_FLOAT || base_kind == GLSL_KIND_DOUBLE);
    }
    bool is_integer() const { return base_kind == GLSL_KIND_UINT || base_kind == GLSL_KIND_INT; }
    bool is_float() const { return base_kind == GLSL_KIND_FLOAT; }
    bool is_double() const { return base_kind == GLSL_KIND_DOUBLE; }
    bool is_boolean() const { return base_kind == GLSL_KIND_BOOL; }
    bool is_sampler() const { return base_kind == GLSL_KIND_SAMPLER; }
    bool is_image() const { return base_kind == GLSL_KIND_IMAGE; }
    bool is_array() const { return base_kind == GLSL_KIND_ARRAY; }
    bool is_struct() const { return base_kind == GLSL_KIND_STRUCT; }
    bool is_interface() const { return base_kind == GLSL_KIND_INTERFACE; }
    bool is_record() const { return is_struct() || is_interface(); }
    bool is_void() const { return base_kind == GLSL_KIND_VOID; }
    bool is_error() const { return base_kind == GLSL_KIND_ERROR; }
    bool is_subroutine() const { return base_kind == GLSL_KIND_SUBROUTINE; }
    // rows x columns: the value components of a scalar, vector or matrix.
    unsigned components() const { return unsigned(rows) * unsigned(columns); }
    // The type with every array level removed.
    const glsl_type_desc *without_array() const {
        const glsl_type_desc *t = this;
        while (t->is_array()) t = t->element;
        return t;
    }
};

// Construction (also used for the temporary search keys of the lookups).
void glsl_type_init_numeric(glsl_type_desc *t, uint32_t gl_enum, uint32_t kind, unsigned rows,
                            unsigned columns, const char *name);
void glsl_type_init_sampler(glsl_type_desc *t, uint32_t gl_enum, uint32_t kind, uint32_t dim,
                            bool shadow, bool arrayed, uint32_t sampled_kind, const char *name);
void glsl_type_init_struct(glsl_type_desc *t, const glsl_struct_field *members, unsigned count,
                           const char *name);
void glsl_type_init_interface(glsl_type_desc *t, const glsl_struct_field *members, unsigned count,
                              uint32_t packing, const char *block_name);
void glsl_type_init_subroutine(glsl_type_desc *t, const char *name);
void glsl_type_init_array(glsl_type_desc *t, const glsl_type_desc *element, unsigned length);
// A zero-filled record in the type memory context; null when memory is exhausted.
glsl_type_desc *glsl_type_alloc();
// The process-wide pool root that owns run-time records and names.
void *glsl_type_memory_context();

// Built-in lookups (no lock: static tables).
const glsl_type_desc *glsl_type_float_vec(unsigned n);
const glsl_type_desc *glsl_type_double_vec(unsigned n);
const glsl_type_desc *glsl_type_int_vec(unsigned n);
const glsl_type_desc *glsl_type_uint_vec(unsigned n);
const glsl_type_desc *glsl_type_bool_vec(unsigned n);
// The scalar or vector of n components of a numeric kind; error for other kinds or n.
const glsl_type_desc *glsl_type_vec_of_kind(uint32_t kind, unsigned n);
const glsl_type_desc *glsl_type_lookup_numeric(uint32_t kind, unsigned rows, unsigned columns);
const glsl_type_desc *glsl_type_lookup_sampler(uint32_t dim, bool shadow, bool arrayed,
                                               uint32_t sampled_kind);
const glsl_type_desc *glsl_type_scalar_type(const glsl_type_desc *t);
const glsl_type_desc *glsl_type_element_scalar_type(const glsl_type_desc *t);
const glsl_type_desc *glsl_type_column_type(const glsl_type_desc *t);
const glsl_type_desc *glsl_type_row_type(const glsl_type_desc *t);
const glsl_type_desc *glsl_type_field_type(const glsl_type_desc *t, const char *name);
int glsl_type_field_index(const glsl_type_desc *t, const char *name);

// Unique records built on demand; the error type when memory runs out.
const glsl_type_desc *glsl_type_lookup_array(const glsl_type_desc *element, unsigned length);
const glsl_type_desc *glsl_type_lookup_struct(const glsl_struct_field *members, unsigned count,
                                              const char *name);
const glsl_type_desc *glsl_type_lookup_interface(const glsl_struct_field *members,
                                                 unsigned count, uint32_t packing,
                                                 const char *block_name);
const glsl_type_desc *glsl_type_lookup_subroutine(const char *name);
// Drops the array, structure and interface caches (records stay valid).
void glsl_type_release_caches();

// Type algebra.
const glsl_type_desc *glsl_type_product_type(const glsl_type_desc *a, const glsl_type_desc *b);
// The state may be null, which allows every conversion the rule knows.
bool glsl_type_converts_implicitly_to(const glsl_type_desc *from, const glsl_type_desc *to,
                                      const glsl_language_state *state);
bool glsl_type_struct_equal(const glsl_type_desc *a, const glsl_type_desc *b);
// The same type, or types that differ only in the precisions of structure members.
bool glsl_type_equal_but_precision(const glsl_type_desc *a, const glsl_type_desc *b);
bool glsl_type_is_anonymous(const glsl_type_desc *t);
uint32_t glsl_type_record_key_hash(const void *key);
bool glsl_type_record_key_equal(const void *a, const void *b);

// Queries.
bool glsl_type_has_sampler(const glsl_type_desc *t);
bool glsl_type_has_integer(const glsl_type_desc *t);
bool glsl_type_has_double(const glsl_type_desc *t);
bool glsl_type_has_image(const glsl_type_desc *t);
bool glsl_type_has_subroutine(const glsl_type_desc *t);
bool glsl_type_has_opaque(const glsl_type_desc *t);
bool glsl_type_holds_atomic_counters(const glsl_type_desc *t);
unsigned glsl_type_atomic_counter_bytes(const glsl_type_desc *t);
unsigned glsl_type_component_slots(const glsl_type_desc *t);
unsigned glsl_type_uniform_location_count(const glsl_type_desc *t);
unsigned glsl_type_location_slots(const glsl_type_desc *t);
// The most four-component registers a local or plain global variable may take: the back end
// numbers registers with 16 signed bits.
inline constexpr unsigned glsl_max_private_slots = 32767;
unsigned glsl_type_coordinate_components(const glsl_type_desc *t);
int glsl_type_sampler_target_index(const glsl_type_desc *t);
// 0xFFFFFFFF for types without a std140 layout.
unsigned glsl_type_std140_alignment(const glsl_type_desc *t, bool row_major);
unsigned glsl_type_std140_size(const glsl_type_desc *t, bool row_major);

// ARB_gpu_shader_fp64 enabled, or desktop GLSL 4.00 or later.
bool glsl_state_has_doubles(const glsl_language_state *state);
// ARB_shader_atomic_counters enabled, or desktop 4.20 / ES 3.10 or later.
bool glsl_state_at_least_420_or_es310(const glsl_language_state *state);
// Puts the built-in type names the state allows into its symbol registry.
void glsl_state_add_builtin_types(glsl_language_state *state);

// The static built-in records: glsl_type_float, glsl_type_vec4, glsl_type_error, ...
#include "glsl/glsl_builtin_types.h"
