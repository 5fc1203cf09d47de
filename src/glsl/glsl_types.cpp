// Type records: construction, the type memory context, the unique-record caches and the
// lookups of built-in and run-time types.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "gl/vorn_gl.h"
#include "glsl/glsl_types.h"
#include "util/open_hash.h"
#include "util/pool.h"
#include "util/pool_string.h"
#include "util/scoped_lock.h"

namespace {

// One recursive lock for the memory context and the caches; no run-time set-up needed.
os_static_lock type_cache_lock = OS_STATIC_LOCK_INIT;
// Parent of the run-time type records, their names, member arrays and array cache keys. It is
// created on first use and freed at exit, so a type pointer stays valid for the life of the
// process.
void *type_mem_ctx = nullptr;
open_hash_table *array_cache = nullptr;
open_hash_table *struct_cache = nullptr;
open_hash_table *interface_cache = nullptr;
open_hash_table *subroutine_cache = nullptr;

void release_type_memory() {
    util_scoped_lock guard(&type_cache_lock);
    // The caches are children of nothing: drop them before their records go.
    open_hash_table_destroy(array_cache, nullptr);
    open_hash_table_destroy(struct_cache, nullptr);
    open_hash_table_destroy(interface_cache, nullptr);
    open_hash_table_destroy(subroutine_cache, nullptr);
    // The accessors create a cache when its pointer is null, so a stale pointer left here would be
    // used as a live table.
    array_cache = struct_cache = interface_cache = subroutine_cache = nullptr;
    pool_free(type_mem_ctx);
    type_mem_ctx = nullptr;
}

// Called with the lock held.
void *memory_context_locked() {
    if (type_mem_ctx == nullptr) {
        type_mem_ctx = pool_new_context();
        // Registered only when a context was really created, which happens once as long as the
        // pointer stays set. A failed allocation leaves the pointer null, and the next call tries
        // again.
        if (type_mem_ctx != nullptr) atexit(release_type_memory);
    }
    return type_mem_ctx;
}

char *copy_name(const char *name) {
    // The lock must be held because the pool context is shared between threads. It is recursive,
    // so callers that already hold it may call this too.
    util_scoped_lock guard(&type_cache_lock);
    return pool_strdup(memory_context_locked(), name);
}

// Member copies in the type memory context; names are children of the copied array.
glsl_struct_field *copy_members(const glsl_struct_field *members, unsigned count) {
    util_scoped_lock guard(&type_cache_lock);
    // A record without members gets a null member array, so code that walks members must be
    // bounded by length.
    if (count == 0) return nullptr;
    auto *copy = static_cast<glsl_struct_field *>(
        pool_zalloc_array(memory_context_locked(), sizeof(glsl_struct_field), count));
    if (copy == nullptr) return nullptr;
    for (unsigned i = 0; i < count; ++i) {
        copy[i].type = members[i].type;
        // Hanging the name on the copied array, not on the context, ties its lifetime to that
        // array.
        copy[i].name = pool_strdup(copy, members[i].name);
        copy[i].location = members[i].location;
        copy[i].interpolation = members[i].interpolation;
        copy[i].centroid = members[i].centroid;
        copy[i].sample = members[i].sample;
        copy[i].matrix_layout = members[i].matrix_layout;
        copy[i].patch = members[i].patch;
        copy[i].precision = members[i].precision;
        // The stream is not taken from the source, and glsl_type_struct_equal does not compare it,
        // so it plays no part in which record a lookup returns.
        copy[i].stream = 0;
    }
    return copy;
}

void clear_bits(glsl_type_desc *t) {
    t->sampler_dim = 0;
    t->is_shadow = 0;
    t->is_arrayed = 0;
    t->sampled_kind = 0;
    t->block_packing = 0;
}

// With copy false the record borrows the caller's name and members. That makes a cheap search key
// for the stack, valid only while the caller's data lives; a record that goes into a cache must be
// built with copy true.
void init_record(glsl_type_desc *t, uint32_t kind, const glsl_struct_field *members,
                 unsigned count, uint32_t packing, const char *name, bool copy) {
    t->gl_type_enum = 0;
    t->base_kind = kind;
    clear_bits(t);
    // Must follow clear_bits, which zeroes this field. Only the low two bits of the packing are
    // kept.
    t->block_packing = packing & 3u;
    t->rows = 0;
    t->columns = 0;
    t->length = count;
    t->name = copy ? copy_name(name) : name;
    t->members = copy ? copy_members(members, count) : members;
}

uint32_t array_key_hash(const void *key) { return fnv1a_hash_string(key); }

// The array cache key "<element address in hex>[<length>]", written without the formatted
// output routines: the lookup runs for every array and matrix layout query.
void format_array_key(char key[64], const void *element, unsigned length) {
    // For an element at address 0x1f40 and length 12 the key is "0x1f40[12]". The address can
    // stand for the element type because records are unique and are not freed before exit.
    static const char digits[] = "0123456789abcdef";
    char *p = key;
    *p++ = '0';
    *p++ = 'x';
    uintptr_t address = reinterpret_cast<uintptr_t>(element);
    // Digits come out lowest first and are then written backwards. The buffer serves both numbers,
    // since the first copy loop brings n back to 0; 16 hex digits of a 64-bit address and 10
    // decimal digits both fit.
    char reversed[24];
    int n = 0;
    do {
        reversed[n++] = digits[address & 15u];
        address >>= 4;
    } while (address != 0);
    while (n > 0) *p++ = reversed[--n];
    *p++ = '[';
    // Testing after the first digit makes a length of 0 print as "0" instead of nothing.
    do {
        reversed[n++] = static_cast<char>('0' + length % 10);
        length /= 10;
    } while (length != 0);
    while (n > 0) *p++ = reversed[--n];
    *p++ = ']';
    *p = '\0';
}

// Called with the lock held.
open_hash_table *array_cache_locked() {
    // The table has no pool parent, so it must be destroyed explicitly. A failed creation returns
    // null, which callers turn into the error type.
    if (array_cache == nullptr) array_cache = open_hash_table_create(nullptr, array_key_hash, keys_equal_string);
    return array_cache;
}

// Called with the lock held.
open_hash_table *record_cache(open_hash_table **slot) {
    // The slot is passed by address because the cache may not exist yet, and the new table has to
    // be stored in the global variable.
    if (*slot == nullptr) {
        *slot = open_hash_table_create(nullptr, glsl_type_record_key_hash, glsl_type_record_key_equal);
    }
    return *slot;
}

// Search, and on a miss build outside the lock and insert after searching again, so two
// threads that miss together still end with one record for the key.
template <typename Build>
const glsl_type_desc *lookup_record(open_hash_table **slot, const glsl_type_desc *key, Build build) {
    // The hash is computed once from the borrowed key and used again for the built record. This
    // holds only if build reproduces the key's length and member types exactly.
    const uint32_t hash = glsl_type_record_key_hash(key);
    {
        util_scoped_lock guard(&type_cache_lock);
        open_hash_table *cache = record_cache(slot);
        if (cache == nullptr) return &glsl_type_error;
        if (open_hash_table_entry *e = open_hash_table_search_hashed(cache, hash, key))
            return static_cast<const glsl_type_desc *>(e->data);
    }
    // From here to the second guard the lock is not held throughout, so another thread may insert
    // an equal record. The losing record is not freed; it stays in the type context until exit.
    glsl_type_desc *t = glsl_type_alloc();
    if (t == nullptr) return &glsl_type_error;
    build(t);
    util_scoped_lock guard(&type_cache_lock);
    open_hash_table *cache = record_cache(slot);
    if (cache == nullptr) return &glsl_type_error;
    if (open_hash_table_entry *e = open_hash_table_search_hashed(cache, hash, key))
        return static_cast<const glsl_type_desc *>(e->data);  // another thread won
    // The record is both key and value. The search key cannot be stored, as it lives on the
    // caller's stack and points at the caller's names.
    if (open_hash_table_insert_hashed(cache, hash, t, t) == nullptr) return &glsl_type_error;
    return t;
}

constexpr const glsl_type_desc *float_vecs[4] = {&glsl_type_float, &glsl_type_vec2, &glsl_type_vec3,
                                                 &glsl_type_vec4};
constexpr const glsl_type_desc *double_vecs[4] = {&glsl_type_double, &glsl_type_dvec2,
                                                  &glsl_type_dvec3, &glsl_type_dvec4};
constexpr const glsl_type_desc *int_vecs[4] = {&glsl_type_int, &glsl_type_ivec2, &glsl_type_ivec3,
                                               &glsl_type_ivec4};
constexpr const glsl_type_desc *uint_vecs[4] = {&glsl_type_uint, &glsl_type_uvec2, &glsl_type_uvec3,
                                                &glsl_type_uvec4};
constexpr const glsl_type_desc *bool_vecs[4] = {&glsl_type_bool, &glsl_type_bvec2, &glsl_type_bvec3,
                                                &glsl_type_bvec4};
// [columns - 2][rows - 2]
constexpr const glsl_type_desc *float_mats[3][3] = {
    {&glsl_type_mat2, &glsl_type_mat2x3, &glsl_type_mat2x4},
    {&glsl_type_mat3x2, &glsl_type_mat3, &glsl_type_mat3x4},
    {&glsl_type_mat4x2, &glsl_type_mat4x3, &glsl_type_mat4}};
constexpr const glsl_type_desc *double_mats[3][3] = {
    {&glsl_type_dmat2, &glsl_type_dmat2x3, &glsl_type_dmat2x4},
    {&glsl_type_dmat3x2, &glsl_type_dmat3, &glsl_type_dmat3x4},
    {&glsl_type_dmat4x2, &glsl_type_dmat4x3, &glsl_type_dmat4}};

// Counts outside 1 to 4 give the error type, so callers can pass an unchecked size and never
// receive null.
const glsl_type_desc *vec_from(const glsl_type_desc *const table[4], unsigned n) {
    return n >= 1 && n <= 4 ? table[n - 1] : &glsl_type_error;
}

}  // namespace

void *glsl_type_memory_context() {
    util_scoped_lock guard(&type_cache_lock);
    return memory_context_locked();
}

void glsl_type_init_numeric(glsl_type_desc *t, uint32_t gl_enum, uint32_t kind, unsigned rows,
                            unsigned columns, const char *name) {
    // The fields are set one by one, and the name is copied, so the caller's string may be
    // temporary.
    t->gl_type_enum = gl_enum;
    t->base_kind = kind;
    clear_bits(t);
    t->rows = static_cast<uint8_t>(rows);
    t->columns = static_cast<uint8_t>(columns);
    t->length = 0;
    t->name = copy_name(name);
    t->members = nullptr;
}

void glsl_type_init_sampler(glsl_type_desc *t, uint32_t gl_enum, uint32_t kind, uint32_t dim,
                            bool shadow, bool arrayed, uint32_t sampled_kind, const char *name) {
    t->gl_type_enum = gl_enum;
    t->base_kind = kind;
    clear_bits(t);
    // Set after clear_bits, which would erase these fields. The masks keep the low three bits of
    // the dimension and the low two of the sampled kind.
    t->sampler_dim = dim & 7u;
    t->is_shadow = shadow;
    t->is_arrayed = arrayed;
    t->sampled_kind = sampled_kind & 3u;
    // Rows and columns are 0 for a sampler and 1 for the other kind passed here, so code that
    // reads the shape treats the two differently.
    const uint8_t shape = kind == GLSL_KIND_SAMPLER ? 0 : 1;
    t->rows = shape;
    t->columns = shape;
    t->length = 0;
    t->name = copy_name(name);
    t->members = nullptr;
}

void glsl_type_init_struct(glsl_type_desc *t, const glsl_struct_field *members, unsigned count,
                           const char *name) {
    init_record(t, GLSL_KIND_STRUCT, members, count, 0, name, true);
}

void glsl_type_init_interface(glsl_type_desc *t, const glsl_struct_field *members, unsigned count,
                              uint32_t packing, const char *block_name) {
    init_record(t, GLSL_KIND_INTERFACE, members, count, packing, block_name, true);
}

void glsl_type_init_subroutine(glsl_type_desc *t, const char *name) {
    t->gl_type_enum = 0;
    t->base_kind = GLSL_KIND_SUBROUTINE;
    clear_bits(t);
    t->rows = 1;
    t->columns = 0;
    t->length = 0;
    t->name = copy_name(name);
    t->members = nullptr;
}

void glsl_type_init_array(glsl_type_desc *t, const glsl_type_desc *element, unsigned length) {
    // The array reports the GL enum of its element; through nested arrays this is the enum of the
    // innermost type.
    t->gl_type_enum = element->gl_type_enum;
    t->base_kind = GLSL_KIND_ARRAY;
    clear_bits(t);
    t->rows = 0;
    t->columns = 0;
    t->length = length;
    t->element = element;
    const size_t element_len = strlen(element->name);
    // The longest suffix is 12 characters, for the largest 32-bit length, plus one for the
    // terminator.
    const size_t size = element_len + 13;  // "[4294967295]" and the terminator
    char *name;
    {
        util_scoped_lock guard(&type_cache_lock);
        name = static_cast<char *>(pool_alloc(memory_context_locked(), size));
    }
    t->name = name;
    // A null name is the sign of failure: glsl_type_lookup_array checks it and does not put the
    // record in the cache.
    if (name == nullptr) return;
    // An array of arrays puts the new outer size first: 2 of float[3] is float[2][3].
    const char *bracket = strchr(element->name, '[');
    if (length == 0) {
        snprintf(name, size, "%s[]", element->name);
    } else if (bracket != nullptr) {
        snprintf(name, size, "%.*s[%u]%s", static_cast<int>(bracket - element->name), element->name,
                 length, bracket);
    } else {
        snprintf(name, size, "%s[%u]", element->name, length);
    }
}

// The record comes back zeroed and belongs to the type context, so callers must not free it.
glsl_type_desc *glsl_type_alloc() {
    util_scoped_lock guard(&type_cache_lock);
    return static_cast<glsl_type_desc *>(pool_zalloc(memory_context_locked(), sizeof(glsl_type_desc)));
}

const glsl_type_desc *glsl_type_float_vec(unsigned n) { return vec_from(float_vecs, n); }
const glsl_type_desc *glsl_type_double_vec(unsigned n) { return vec_from(double_vecs, n); }
const glsl_type_desc *glsl_type_int_vec(unsigned n) { return vec_from(int_vecs, n); }
const glsl_type_desc *glsl_type_uint_vec(unsigned n) { return vec_from(uint_vecs, n); }
const glsl_type_desc *glsl_type_bool_vec(unsigned n) { return vec_from(bool_vecs, n); }

const glsl_type_desc *glsl_type_vec_of_kind(uint32_t kind, unsigned n) {
    switch (kind) {
    case GLSL_KIND_UINT: return glsl_type_uint_vec(n);
    case GLSL_KIND_INT: return glsl_type_int_vec(n);
    case GLSL_KIND_FLOAT: return glsl_type_float_vec(n);
    case GLSL_KIND_DOUBLE: return glsl_type_double_vec(n);
    case GLSL_KIND_BOOL: return glsl_type_bool_vec(n);
    default: return &glsl_type_error;
    }
}

const glsl_type_desc *glsl_type_lookup_numeric(uint32_t kind, unsigned rows, unsigned columns) {
    if (kind == GLSL_KIND_VOID) return &glsl_type_void;
    // The range check protects the table indices below. Void is answered before it, whatever shape
    // is passed.
    if (rows < 1 || rows > 4 || columns < 1 || columns > 4) return &glsl_type_error;
    if (columns == 1) return glsl_type_vec_of_kind(kind, rows);
    if (rows == 1) return &glsl_type_error;
    // Columns select first: 2 columns and 3 rows read float_mats[0][1], which is mat2x3. Sizes of
    // 1 have been dealt with above, so neither subtraction can wrap.
    if (kind == GLSL_KIND_FLOAT) return float_mats[columns - 2][rows - 2];
    if (kind == GLSL_KIND_DOUBLE) return double_mats[columns - 2][rows - 2];
    return &glsl_type_error;
}

const glsl_type_desc *glsl_type_lookup_sampler(uint32_t dim, bool shadow, bool arrayed,
                                               uint32_t sampled_kind) {
    // A linear scan over the built-in records, which returns the first sampler matching in all
    // four properties. Image records are skipped by the kind test.
    for (const glsl_type_desc *t : glsl_builtin_type_records) {
        if (t->base_kind == GLSL_KIND_SAMPLER && t->sampler_dim == dim && t->is_shadow == shadow &&
            t->is_arrayed == arrayed && t->sampled_kind == sampled_kind)
            return t;
    }
    return &glsl_type_error;
}

const glsl_type_desc *glsl_type_scalar_type(const glsl_type_desc *t) {
    return t->is_numeric() ? glsl_type_vec_of_kind(t->base_kind, 1) : &glsl_type_error;
}

const glsl_type_desc *glsl_type_element_scalar_type(const glsl_type_desc *t) {
    const glsl_type_desc *e = t->without_array();
    // Unlike glsl_type_scalar_type, this strips arrays first and hands a non-numeric element back
    // as it is: vec3[4] gives float, and an array of structures gives the structure.
    return e->is_numeric() ? glsl_type_vec_of_kind(e->base_kind, 1) : e;
}

const glsl_type_desc *glsl_type_column_type(const glsl_type_desc *t) {
    // A column has as many components as the matrix has rows: for mat2x3 the column is vec3 and
    // the row is vec2.
    return t->is_matrix() ? glsl_type_vec_of_kind(t->base_kind, t->rows) : &glsl_type_error;
}

const glsl_type_desc *glsl_type_row_type(const glsl_type_desc *t) {
    return t->is_matrix() ? glsl_type_vec_of_kind(t->base_kind, t->columns) : &glsl_type_error;
}

int glsl_type_field_index(const glsl_type_desc *t, const char *name) {
    // Non-records and records without a member array report -1, the same answer as an unknown
    // name.
    if (!t->is_record() || t->members == nullptr) return -1;
    for (unsigned i = 0; i < t->length; ++i) {
        if (strcmp(t->members[i].name, name) == 0) return static_cast<int>(i);
    }
    return -1;
}

const glsl_type_desc *glsl_type_field_type(const glsl_type_desc *t, const char *name) {
    const int i = glsl_type_field_index(t, name);
    return i < 0 ? &glsl_type_error : t->members[i].type;
}

// Equal element and length give the same record, which is what lets the rest of the code compare
// types by address. This requires the element itself to be a built-in or cached record.
const glsl_type_desc *glsl_type_lookup_array(const glsl_type_desc *element, unsigned length) {
    char key[64];
    format_array_key(key, element, length);
    // Must be the same function that array_key_hash wraps, because the hashed search and insert
    // take this value as given.
    const uint32_t hash = fnv1a_hash_string(key);
    {
        util_scoped_lock guard(&type_cache_lock);
        open_hash_table *cache = array_cache_locked();
        if (cache == nullptr) return &glsl_type_error;
        if (open_hash_table_entry *e = open_hash_table_search_hashed(cache, hash, key))
            return static_cast<const glsl_type_desc *>(e->data);
    }
    glsl_type_desc *t = glsl_type_alloc();
    if (t == nullptr) return &glsl_type_error;
    glsl_type_init_array(t, element, length);
    if (t->name == nullptr) return &glsl_type_error;
    // Search again under the lock before inserting: another thread may have built the same
    // array meanwhile, and inserting by replacement would leave two records for one type.
    util_scoped_lock guard(&type_cache_lock);
    open_hash_table *cache = array_cache_locked();
    if (cache == nullptr) return &glsl_type_error;
    if (open_hash_table_entry *e = open_hash_table_search_hashed(cache, hash, key))
        return static_cast<const glsl_type_desc *>(e->data);
    // The key buffer is on the stack, so the cache needs a copy that lives as long as the table.
    // It is made only now, once a new entry is certain.
    char *stored_key = pool_strdup(memory_context_locked(), key);
    if (stored_key == nullptr) return &glsl_type_error;
    if (open_hash_table_insert_hashed(cache, hash, stored_key, t) == nullptr)
        return &glsl_type_error;
    return t;
}

const glsl_type_desc *glsl_type_lookup_struct(const glsl_struct_field *members, unsigned count,
                                              const char *name) {
    glsl_type_desc key{};
    // The key borrows the caller's members, so a hit costs no copying. Only a miss runs the build
    // function, which makes lasting copies.
    init_record(&key, GLSL_KIND_STRUCT, members, count, 0, name, false);
    return lookup_record(&struct_cache, &key,
                         [&](glsl_type_desc *t) { glsl_type_init_struct(t, members, count, name); });
}

const glsl_type_desc *glsl_type_lookup_interface(const glsl_struct_field *members,
                                                 unsigned count, uint32_t packing,
                                                 const char *block_name) {
    glsl_type_desc key{};
    // Packing is part of the identity: two blocks with equal members but different packing hash
    // alike, and the comparison then keeps them as separate records.
    init_record(&key, GLSL_KIND_INTERFACE, members, count, packing, block_name, false);
    return lookup_record(&interface_cache, &key, [&](glsl_type_desc *t) {
        glsl_type_init_interface(t, members, count, packing, block_name);
    });
}

const glsl_type_desc *glsl_type_lookup_subroutine(const char *name) {
    // Subroutine types have no members, so with length 0 they all hash to 0 and are told apart by
    // name alone.
    glsl_type_desc key{};
    key.base_kind = GLSL_KIND_SUBROUTINE;
    key.rows = 1;
    key.name = name;
    return lookup_record(&subroutine_cache, &key,
                         [&](glsl_type_desc *t) { glsl_type_init_subroutine(t, name); });
}

void glsl_type_release_caches() {
    util_scoped_lock guard(&type_cache_lock);
    open_hash_table_destroy(array_cache, nullptr);
    open_hash_table_destroy(struct_cache, nullptr);
    open_hash_table_destroy(interface_cache, nullptr);
    // Only the tables go; the records stay in the type context, so pointers already handed out
    // remain valid. A later lookup builds a new record, which no longer compares equal by address
    // to one obtained before.
    array_cache = struct_cache = interface_cache = nullptr;
}

uint32_t glsl_type_record_key_hash(const void *key) {
    const auto *t = static_cast<const glsl_type_desc *>(key);
    // Covers only the member count and the addresses of the member types. Names and qualifiers are
    // left to the comparison, so equal records hash alike, while records differing only in names
    // collide. The upper half is folded in so that high address bits still count.
    uint64_t h = t->length;
    for (unsigned i = 0; i < t->length; ++i) {
        h = h * 13u + reinterpret_cast<uintptr_t>(t->members[i].type);
    }
    return static_cast<uint32_t>((h >> 32) ^ h);
}

bool glsl_type_record_key_equal(const void *a, const void *b) {
    const auto *x = static_cast<const glsl_type_desc *>(a);
    const auto *y = static_cast<const glsl_type_desc *>(b);
    // The name is compared even for anonymous structures, where glsl_type_struct_equal ignores it.
    // Two anonymous structures with different names thus keep separate records.
    return strcmp(x->name, y->name) == 0 && glsl_type_struct_equal(x, y);
}

// A "#" cannot occur in a GLSL identifier, so no declared structure name can start with this
// prefix.
bool glsl_type_is_anonymous(const glsl_type_desc *t) { return strncmp(t->name, "#anon", 5) == 0; }

bool glsl_type_struct_equal(const glsl_type_desc *a, const glsl_type_desc *b) {
    if (a->length != b->length || a->block_packing != b->block_packing) return false;
    // Names matter only when both types are named; one anonymous side is enough to compare by
    // members alone.
    if (!glsl_type_is_anonymous(a) && !glsl_type_is_anonymous(b) && strcmp(a->name, b->name) != 0)
        return false;
    for (unsigned i = 0; i < a->length; ++i) {
        const glsl_struct_field &x = a->members[i];
        const glsl_struct_field &y = b->members[i];
        // Member types are compared by address, which relies on the caches holding one record per
        // type.
        if (x.type != y.type || strcmp(x.name, y.name) != 0 || x.matrix_layout != y.matrix_layout ||
            x.location != y.location || x.interpolation != y.interpolation ||
            x.centroid != y.centroid || x.sample != y.sample || x.patch != y.patch || x.precision != y.precision)
            return false;
    }
    return true;
}

bool glsl_type_equal_but_precision(const glsl_type_desc *a, const glsl_type_desc *b) {
    if (a == b) return true;
    // Structures that differ only in precision are separate records, so address comparison is not
    // enough here. Arrays and nested members are therefore walked down to the leaves, where the
    // types must be identical.
    if (a->is_array() && b->is_array())
        return a->length == b->length && glsl_type_equal_but_precision(a->element, b->element);
    if (!a->is_record() || !b->is_record() || a->length != b->length || a->block_packing != b->block_packing ||
        strcmp(a->name, b->name) != 0)
        return false;
    for (unsigned i = 0; i < a->length; ++i) {
        const glsl_struct_field &x = a->members[i];
        const glsl_struct_field &y = b->members[i];
        if (!glsl_type_equal_but_precision(x.type, y.type) || strcmp(x.name, y.name) != 0 ||
            x.matrix_layout != y.matrix_layout || x.location != y.location || x.interpolation != y.interpolation ||
            x.centroid != y.centroid || x.sample != y.sample || x.patch != y.patch)
            return false;
    }
    return true;
}

const glsl_type_desc *glsl_type_product_type(const glsl_type_desc *a, const glsl_type_desc *b) {
    if (a == b) return a;
    if (a->is_matrix() && b->is_matrix()) {
        // The columns of a must match the rows of b, and comparing vector types checks the base
        // kind too. mat2x3 times mat4x2 compares vec2 with vec2 and yields 3 rows and 4 columns,
        // mat4x3.
        if (glsl_type_row_type(a) != glsl_type_column_type(b)) return &glsl_type_error;
        return glsl_type_lookup_numeric(a->base_kind, a->rows, b->columns);
    }
    if (a->is_matrix()) {
        // The vector on the right is a column with one component per matrix column: mat2x3 times
        // vec2 gives vec3.
        if (glsl_type_row_type(a) != b) return &glsl_type_error;
        return glsl_type_vec_of_kind(a->base_kind, a->rows);
    }
    // The vector on the left is a row with one component per matrix row: vec3 times mat2x3 gives
    // vec2.
    if (!b->is_matrix() || glsl_type_column_type(b) != a) return &glsl_type_error;
    return glsl_type_vec_of_kind(a->base_kind, b->columns);
}

bool glsl_state_has_doubles(const glsl_language_state *state) {
    return state->ARB_gpu_shader_fp64_enable ||
           (!state->es_shader && state->effective_version() >= 400);
}

bool glsl_type_converts_implicitly_to(const glsl_type_desc *from, const glsl_type_desc *to,
                                      const glsl_language_state *state) {
    if (from == to) return true;
    // Matrices convert only to themselves, which the identity test above has already accepted.
    if (from->columns > 1 || to->columns > 1) return false;
    if (from->rows != to->rows) return false;
    if (to->base_kind == GLSL_KIND_FLOAT && from->is_integer()) return true;
    if (to->base_kind == GLSL_KIND_UINT && from->base_kind == GLSL_KIND_INT) {
        // A null state skips the version and extension checks, so every conversion that depends on
        // the language version is allowed. Otherwise int to uint needs desktop GLSL 4.00 or
        // ARB_gpu_shader5.
        return state == nullptr || (!state->es_shader && state->effective_version() >= 400) ||
               state->ARB_gpu_shader5_enable;
    }
    // Conversion never narrows: a double is not accepted as the source of any other type.
    if (from->base_kind == GLSL_KIND_DOUBLE) return false;
    if (to->base_kind == GLSL_KIND_DOUBLE &&
        (from->base_kind == GLSL_KIND_FLOAT || from->is_integer())) {
        return state == nullptr || glsl_state_has_doubles(state);
    }
    return false;
}
