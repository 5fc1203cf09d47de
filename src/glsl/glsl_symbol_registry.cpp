// The compilation's symbol registry over the scoped name table: every declaration is an entry
// of the registry's memory context; all of them live in name space -1.
#include "glsl/glsl_symbol_registry.h"

#include "glsl/symbol_table.h"
#include "util/pool.h"

namespace {

// Keeps the names of a compilation, with one entry able to hold a variable, a function, a type and
// up to four interface blocks under the same name. The add methods either fill a free field of an
// entry already in the table or enter a new one. The getters look up one entry and read one field,
// so null means either an unknown name or a name of another kind. Entries live until the registry
// is destroyed, not until their scope is popped. The functions_share_names flag decides whether
// variables and functions may meet in one entry.
constexpr int registry_name_space = -1;

void run_destroy(void *registry) { glsl_symbol_registry::destroy(static_cast<glsl_symbol_registry *>(registry)); }

constexpr uint32_t FIRST_ENTRY_BLOCK = 16, LARGEST_ENTRY_BLOCK = 256;

// A zero-filled entry from the registry's current block, or a new block's first.
glsl_symbol_entry *new_entry(glsl_symbol_registry *r) {
    // The registry starts zero-filled, so the first request lands here too. A failed allocation
    // changes no field, and the next request tries again.
    if (r->spare_count == 0) {
        const uint32_t n = r->next_block_entries != 0 ? r->next_block_entries : FIRST_ENTRY_BLOCK;
        auto *block = static_cast<glsl_symbol_entry *>(pool_zalloc_array(r->mem_ctx, sizeof(glsl_symbol_entry), n));
        if (block == nullptr) return nullptr;
        r->spare_entries = block;
        r->spare_count = n;
        // Blocks double up to the limit: 16, 32, 64, 128, 256, then 256 each time.
        r->next_block_entries = n < LARGEST_ENTRY_BLOCK ? 2 * n : n;
    }
    // Entries are never handed back: one whose add fails stays used up until mem_ctx is freed.
    --r->spare_count;
    return r->spare_entries++;
}

// Maps a block's mode to its own field, so an input and an output block can share a name. Other
// modes give null, which callers must check before dereferencing.
const glsl_type_desc **block_field(glsl_symbol_entry *e, unsigned mode) {
    switch (mode) {
    case ir_var_uniform: return &e->uniform_block;
    case ir_var_buffer: return &e->buffer_block;
    case ir_var_shader_in: return &e->input_block;
    case ir_var_shader_out: return &e->output_block;
    default: return nullptr;
    }
}

}  // namespace

glsl_symbol_registry *glsl_symbol_registry::create(void *parent) {
    auto *r = static_cast<glsl_symbol_registry *>(pool_zalloc(parent, sizeof(glsl_symbol_registry)));
    if (r == nullptr) return nullptr;
    r->table = _vorn_symbol_table_create();
    r->mem_ctx = pool_new_context();
    // Set before the check below, so that freeing r after a partial failure also releases
    // whichever of the two was created. mem_ctx has no parent and would not go with r by itself.
    pool_set_destructor(r, run_destroy);
    if (r->table == nullptr || r->mem_ctx == nullptr) {
        pool_free(r);
        return nullptr;
    }
    return r;
}

void glsl_symbol_registry::destroy(glsl_symbol_registry *registry) {
    // The table's symbols point at entries in mem_ctx, so the table goes first.
    _vorn_symbol_table_destroy(registry->table);
    registry->table = nullptr;
    pool_free(registry->mem_ctx);
    registry->mem_ctx = nullptr;
    registry->spare_entries = nullptr;
    registry->spare_count = 0;
}

void glsl_symbol_registry::push_scope() { _vorn_symbol_table_push_scope(table); }
void glsl_symbol_registry::pop_scope() { _vorn_symbol_table_pop_scope(table); }

bool glsl_symbol_registry::declared_in_current_scope(const char *name) {
    // Scope 0 is the current one; a name found only further out does not count.
    return _vorn_symbol_table_symbol_scope(table, registry_name_space, name) == 0;
}

glsl_symbol_entry *glsl_symbol_registry::get_entry(const char *name) {
    return static_cast<glsl_symbol_entry *>(
        _vorn_symbol_table_find_symbol(table, registry_name_space, name));
}

bool glsl_symbol_registry::add_variable(ir_variable *v) {
    // Without sharing, the variable gets an entry of its own and the table alone decides whether
    // the name can be added.
    if (!functions_share_names) {
        glsl_symbol_entry *e = new_entry(this);
        if (e == nullptr) return false;
        e->variable = v;
        return _vorn_symbol_table_add_symbol(table, registry_name_space, v->name, e) == 0;
    }
    glsl_symbol_entry *existing = get_entry(v->name);
    if (declared_in_current_scope(v->name)) {
        // With a function f in this scope, a variable f joins its entry; a second variable f, or a
        // type f, makes this fail.
        if (existing->variable != nullptr || existing->type != nullptr) return false;
        existing->variable = v;  // shares the entry with a function or block of that name
        return true;
    }
    glsl_symbol_entry *e = new_entry(this);
    if (e == nullptr) return false;
    e->variable = v;
    // The outer function stays callable although the variable hides its entry.
    if (existing != nullptr) e->function = existing->function;
    _vorn_symbol_table_add_symbol(table, registry_name_space, v->name, e);
    return true;
}

bool glsl_symbol_registry::add_type(const char *name, const glsl_type_desc *t) {
    glsl_symbol_entry *e = new_entry(this);
    if (e == nullptr) return false;
    e->type = t;
    return _vorn_symbol_table_add_symbol(table, registry_name_space, name, e) == 0;
}

bool glsl_symbol_registry::add_interface(const char *name, const glsl_type_desc *t, unsigned mode) {
    // The lookup is not limited to the current scope. After a uniform block B, a buffer block B
    // fills another field of the same entry, while a second uniform block B returns false.
    if (glsl_symbol_entry *existing = get_entry(name)) {
        const glsl_type_desc **field = block_field(existing, mode);
        if (field == nullptr || *field != nullptr) return false;
        *field = t;
        return true;
    }
    glsl_symbol_entry *e = new_entry(this);
    if (e == nullptr) return false;
    const glsl_type_desc **field = block_field(e, mode);
    // A mode without a block field is refused before the table is touched.
    if (field == nullptr) return false;
    *field = t;
    return _vorn_symbol_table_add_symbol(table, registry_name_space, name, e) == 0;
}

bool glsl_symbol_registry::add_function(ir_function *f) {
    if (functions_share_names && declared_in_current_scope(f->name)) {
        glsl_symbol_entry *existing = get_entry(f->name);
        // If the entry already holds a function or a type, control falls through and the table's
        // answer to a new entry becomes the result.
        if (existing->function == nullptr && existing->type == nullptr) {
            existing->function = f;
            return true;
        }
    }
    glsl_symbol_entry *e = new_entry(this);
    if (e == nullptr) return false;
    e->function = f;
    return _vorn_symbol_table_add_symbol(table, registry_name_space, f->name, e) == 0;
}

// Enters the function in the global scope however deeply scopes are nested at the call, unlike
// add_function.
void glsl_symbol_registry::add_global_function(ir_function *f) {
    glsl_symbol_entry *e = new_entry(this);
    if (e == nullptr) return;
    e->function = f;
    _vorn_symbol_table_add_global_symbol(table, f->name, e);
}

// Reads only the entry that the lookup finds: if that entry has no variable, the result is null
// even when an outer scope declares one.
ir_variable *glsl_symbol_registry::get_variable(const char *name) {
    glsl_symbol_entry *e = get_entry(name);
    return e != nullptr ? e->variable : nullptr;
}

const glsl_type_desc *glsl_symbol_registry::get_type(const char *name) {
    glsl_symbol_entry *e = get_entry(name);
    return e != nullptr ? e->type : nullptr;
}

ir_function *glsl_symbol_registry::get_function(const char *name) {
    glsl_symbol_entry *e = get_entry(name);
    return e != nullptr ? e->function : nullptr;
}

const glsl_type_desc *glsl_symbol_registry::get_interface(const char *name, unsigned mode) {
    glsl_symbol_entry *e = get_entry(name);
    if (e == nullptr) return nullptr;
    const glsl_type_desc **field = block_field(e, mode);
    return field != nullptr ? *field : nullptr;
}

// Clears one field and leaves the entry in the table. A function or block of that name is still
// found, the name still counts as declared, and an outer variable stays hidden.
void glsl_symbol_registry::disable_variable(const char *name) {
    if (glsl_symbol_entry *e = get_entry(name)) e->variable = nullptr;
}
