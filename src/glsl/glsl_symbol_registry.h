// The scoped symbol table of one compilation: variables, functions, named types and
// interface blocks in one name space, each declaration an entry that may hold one of each.
#pragma once
#include "glsl/ir.h"

struct _vorn_symbol_table;

struct glsl_symbol_entry {
    ir_variable *variable;
    ir_function *function;
    const glsl_type_desc *type;
    const glsl_type_desc *uniform_block;
    const glsl_type_desc *buffer_block;
    const glsl_type_desc *input_block;
    const glsl_type_desc *output_block;
};

struct glsl_symbol_registry {
    // A function and a variable of one name may share a scope (GLSL 1.10).
    bool functions_share_names;
    _vorn_symbol_table *table;
    void *mem_ctx;  // owns every entry
    // Entries are handed out from blocks of mem_ctx: one allocation per block, not per entry.
    glsl_symbol_entry *spare_entries;
    uint32_t spare_count, next_block_entries;

    // A registry under the parent block, destroyed with it; null when memory runs out.
    static glsl_symbol_registry *create(void *parent);
    static void destroy(glsl_symbol_registry *registry);

    void push_scope();
    void pop_scope();
    bool declared_in_current_scope(const char *name);

    bool add_variable(ir_variable *v);
    bool add_type(const char *name, const glsl_type_desc *t);
    // mode: ir_var_uniform, ir_var_buffer, ir_var_shader_in or ir_var_shader_out.
    bool add_interface(const char *name, const glsl_type_desc *t, unsigned mode);
    bool add_function(ir_function *f);
    void add_global_function(ir_function *f);

    ir_variable *get_variable(const char *name);
    const glsl_type_desc *get_type(const char *name);
    ir_function *get_function(const char *name);
    const glsl_type_desc *get_interface(const char *name, unsigned mode);
    glsl_symbol_entry *get_entry(const char *name);
    void disable_variable(const char *name);
};
