// Type-derived counts (components, locations, uniform slots, atomic-counter bytes), the
// recursive kind queries and the std140 layout rules.
#include "glsl/glsl_types.h"

namespace {

// After stripping arrays: a structure holds the kind when any member does.
template <typename Pred>
bool contains(const glsl_type_desc *t, Pred pred) {
    // Stripping covers the arrays around this type only; arrays inside a structure are stripped
    // when the recursive call reaches each member. The predicate therefore sees neither arrays nor
    // records.
    t = t->without_array();
    if (t->is_record()) {
        for (unsigned i = 0; i < t->length; ++i) {
            if (contains(t->members[i].type, pred)) return true;
        }
        return false;
    }
    return pred(t);
}

// Sum over members for records, element x length for arrays, `leaf` otherwise.
template <typename Leaf>
unsigned aggregate_count(const glsl_type_desc *t, Leaf leaf) {
    if (t->is_record()) {
        unsigned sum = 0;
        for (unsigned i = 0; i < t->length; ++i) sum += aggregate_count(t->members[i].type, leaf);
        return sum;
    }
    if (t->is_array()) return aggregate_count(t->element, leaf) * t->length;
    return leaf(t);
}

// Returned by both std140 functions for a type the layout rules do not cover. Being the largest
// unsigned value, it also survives the maximum taken over members in glsl_type_std140_alignment.
constexpr unsigned no_layout = 0xFFFFFFFFu;

// The division drops the remainder, so 20 rounded to 16 is 35 / 16 * 16 = 32, while 32 stays 32. A
// zero alignment returns the value unchanged instead of dividing by zero.
unsigned round_up(unsigned value, unsigned alignment) {
    return alignment == 0 ? value : (value + alignment - 1) / alignment * alignment;
}

// A member's own qualifier wins over the one inherited from the enclosing structure or block; an
// unqualified member passes the inherited order on to its own members.
bool member_row_major(const glsl_struct_field &f, bool inherited) {
    if (f.matrix_layout == GLSL_MATRIX_LAYOUT_ROW_MAJOR) return true;
    if (f.matrix_layout == GLSL_MATRIX_LAYOUT_COLUMN_MAJOR) return false;
    return inherited;
}

bool scalar_vector_or_matrix(const glsl_type_desc *t) {
    return t->is_scalar() || t->is_vector() || t->is_matrix();
}

}  // namespace

bool glsl_type_has_sampler(const glsl_type_desc *t) {
    return contains(t, [](const glsl_type_desc *e) { return e->is_sampler(); });
}
bool glsl_type_has_integer(const glsl_type_desc *t) {
    return contains(t, [](const glsl_type_desc *e) { return e->is_integer(); });
}
bool glsl_type_has_double(const glsl_type_desc *t) {
    return contains(t, [](const glsl_type_desc *e) { return e->is_double(); });
}
bool glsl_type_has_image(const glsl_type_desc *t) {
    return contains(t, [](const glsl_type_desc *e) { return e->is_image(); });
}
bool glsl_type_has_subroutine(const glsl_type_desc *t) {
    return contains(t, [](const glsl_type_desc *e) { return e->is_subroutine(); });
}

bool glsl_type_has_opaque(const glsl_type_desc *t) {
    switch (t->base_kind) {
    case GLSL_KIND_SAMPLER:
    case GLSL_KIND_IMAGE:
    case GLSL_KIND_ATOMIC_UINT: return true;
    case GLSL_KIND_STRUCT:
        for (unsigned i = 0; i < t->length; ++i) {
            if (glsl_type_has_opaque(t->members[i].type)) return true;
        }
        return false;
    case GLSL_KIND_ARRAY: return glsl_type_has_opaque(t->element);
    default: return false;
    }
}

// Each array level multiplies the four bytes of one counter: atomic_uint[2][3] gives 2 * 3 * 4 =
// 24.
unsigned glsl_type_atomic_counter_bytes(const glsl_type_desc *t) {
    if (t->base_kind == GLSL_KIND_ATOMIC_UINT) return 4;
    if (t->is_array()) return glsl_type_atomic_counter_bytes(t->element) * t->length;
    return 0;
}

// An array counts only when it has a non-zero byte size, so an array of counters with length 0
// answers false.
bool glsl_type_holds_atomic_counters(const glsl_type_desc *t) {
    if (t->base_kind == GLSL_KIND_ATOMIC_UINT) return true;
    return t->is_array() && glsl_type_atomic_counter_bytes(t) != 0;
}

// Doubles take two components each: a structure of a vec3 and a double[2] counts 3 + 2 * 2 = 7.
// Samplers fall to the default and add nothing.
unsigned glsl_type_component_slots(const glsl_type_desc *t) {
    return aggregate_count(t, [](const glsl_type_desc *e) -> unsigned {
        switch (e->base_kind) {
        case GLSL_KIND_UINT:
        case GLSL_KIND_INT:
        case GLSL_KIND_FLOAT:
        case GLSL_KIND_BOOL: return e->components();
        case GLSL_KIND_DOUBLE: return e->components() * 2;
        case GLSL_KIND_IMAGE:
        case GLSL_KIND_SUBROUTINE: return 1;
        default: return 0;
        }
    });
}

unsigned glsl_type_uniform_location_count(const glsl_type_desc *t) {
    return aggregate_count(t, [](const glsl_type_desc *e) -> unsigned {
        // The range test depends on the order of the kind constants, so a kind inserted before
        // GLSL_KIND_IMAGE starts to take a location. A leaf takes one location whatever its shape:
        // mat4[3] needs 3, not 12.
        return e->base_kind <= GLSL_KIND_IMAGE || e->is_subroutine() ? 1 : 0;
    });
}

// Counts one slot per matrix column, so a structure of a vec2 and a mat3[2] takes 1 + 3 * 2 = 7.
unsigned glsl_type_location_slots(const glsl_type_desc *t) {
    return aggregate_count(t, [](const glsl_type_desc *e) -> unsigned {
        return e->is_numeric() ? e->columns : 0;
    });
}

// A 2D array sampler needs 2 + 1 = 3 coordinates and a cube array sampler 3 + 1 = 4, but a cube
// array image stays at 3.
unsigned glsl_type_coordinate_components(const glsl_type_desc *t) {
    unsigned n;
    switch (t->sampler_dim) {
    case GLSL_SAMPLER_DIM_1D:
    case GLSL_SAMPLER_DIM_BUF: n = 1; break;
    case GLSL_SAMPLER_DIM_3D:
    case GLSL_SAMPLER_DIM_CUBE: n = 3; break;
    default: n = 2; break;
    }
    // An arrayed cube image addresses its layer-faces with the third coordinate.
    if (t->is_arrayed && !(t->is_image() && t->sampler_dim == GLSL_SAMPLER_DIM_CUBE)) ++n;
    return n;
}

int glsl_type_sampler_target_index(const glsl_type_desc *t) {
    // An array record has its sampler bits cleared, so the dimension and the arrayed flag must be
    // read from the element type.
    t = t->without_array();
    const bool arrayed = t->is_arrayed;
    switch (t->sampler_dim) {
    case GLSL_SAMPLER_DIM_MS: return arrayed ? 1 : 0;
    case GLSL_SAMPLER_DIM_CUBE: return arrayed ? 2 : 7;
    case GLSL_SAMPLER_DIM_BUF: return 3;
    case GLSL_SAMPLER_DIM_2D: return arrayed ? 4 : 10;
    case GLSL_SAMPLER_DIM_1D: return arrayed ? 5 : 11;
    case GLSL_SAMPLER_DIM_EXTERNAL: return 6;
    case GLSL_SAMPLER_DIM_3D: return 8;
    default: return 9;  // rect
    }
}

unsigned glsl_type_std140_alignment(const glsl_type_desc *t, bool row_major) {
    const unsigned n = t->is_double() ? 8 : 4;
    if (t->is_scalar()) return n;
    // A three-component vector aligns like a four-component one: vec3 to 16 and dvec3 to 32, while
    // vec2 aligns to 8.
    if (t->is_vector()) return t->rows == 2 ? 2 * n : 4 * n;
    if (t->is_array()) {
        const glsl_type_desc *e = t->element;
        if (scalar_vector_or_matrix(e)) {
            const unsigned a = glsl_type_std140_alignment(e, row_major);
            // Array elements align to at least 16 bytes: float[4] gives 16, and dvec3[2] keeps 32.
            return a <= 16 ? 16 : a;
        }
        return glsl_type_std140_alignment(e, row_major);
    }
    if (t->is_matrix()) {
        // A matrix is laid out as an array of its columns, or of its rows when row major. mat2x3
        // becomes vec3[2] or vec2[3]. The array lookup takes the type cache lock and may add a
        // record, so this query is not a pure computation.
        const glsl_type_desc *vec = row_major ? glsl_type_vec_of_kind(t->base_kind, t->columns)
                                              : glsl_type_vec_of_kind(t->base_kind, t->rows);
        const unsigned count = row_major ? t->rows : t->columns;
        return glsl_type_std140_alignment(glsl_type_lookup_array(vec, count), false);
    }
    if (t->is_struct()) {
        unsigned a = 16;
        for (unsigned i = 0; i < t->length; ++i) {
            const unsigned m = glsl_type_std140_alignment(t->members[i].type,
                                                          member_row_major(t->members[i], row_major));
            if (m > a) a = m;
        }
        return a;
    }
    return no_layout;
}

unsigned glsl_type_std140_size(const glsl_type_desc *t, bool row_major) {
    const unsigned n = t->is_double() ? 8 : 4;
    if (t->is_scalar() || t->is_vector()) return t->rows * n;
    if (t->is_array() && t->element->is_array())
        return t->length * glsl_type_std140_size(t->element, row_major);
    if (t->is_matrix() || (t->is_array() && t->element->is_matrix())) {
        const glsl_type_desc *m = t->is_matrix() ? t : t->element;
        const unsigned count = t->is_matrix() ? 1 : t->length;
        // An array of matrices is flattened into one array of vectors: a column-major mat3[2]
        // becomes vec3[6], which is 6 * 16 = 96 bytes.
        const glsl_type_desc *vec = glsl_type_vec_of_kind(m->base_kind, row_major ? m->columns : m->rows);
        const unsigned vectors = count * (row_major ? m->rows : m->columns);
        return glsl_type_std140_size(glsl_type_lookup_array(vec, vectors), false);
    }
    if (t->is_array() && t->element->is_struct())
        return t->length * glsl_type_std140_size(t->element, row_major);
    if (t->is_array() && (t->element->is_scalar() || t->element->is_vector())) {
        // The alignment serves as the stride, as no scalar or vector is larger than its own
        // alignment: float[3] takes 3 * 16 = 48 bytes.
        const unsigned a = glsl_type_std140_alignment(t->element, row_major);
        return t->length * (a <= 16 ? 16 : a);
    }
    if (t->is_struct()) {
        unsigned offset = 0;
        unsigned largest = 0;
        for (unsigned i = 0; i < t->length; ++i) {
            const glsl_struct_field &f = t->members[i];
            const bool rm = member_row_major(f, row_major);
            const unsigned a = glsl_type_std140_alignment(f.type, rm);
            const unsigned s = glsl_type_std140_size(f.type, rm);
            if (a == no_layout || s == no_layout) return no_layout;
            // Padding goes before the member, so for a float followed by a vec3 the offset goes 0
            // to 4, then up to 16, then to 28. With the two swapped, the float fits at 12 and the
            // offset ends at 16.
            offset = round_up(offset, a) + s;
            if (a > largest) largest = a;
            if (f.type->is_struct() && i + 1 < t->length) offset = round_up(offset, 16);
        }
        // Tail padding makes the size a multiple of the structure's alignment, which lets arrays
        // of structures multiply it by their length: 28 becomes 32.
        return round_up(offset, largest > 16 ? largest : 16);
    }
    return no_layout;
}
