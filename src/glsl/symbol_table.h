// A scoped name table with name spaces: names map to caller data, inner scopes shadow outer
// ones, and global declarations sit behind every local one. Owns its records and its name
// copies, never the data. One table belongs to one thread.
#pragma once

struct _vorn_symbol_table;

// Null when memory is exhausted.
_vorn_symbol_table *_vorn_symbol_table_create();
void _vorn_symbol_table_destroy(_vorn_symbol_table *table);
void _vorn_symbol_table_push_scope(_vorn_symbol_table *table);
void _vorn_symbol_table_pop_scope(_vorn_symbol_table *table);
// 0, or -1 when the name is declared in that name space in the current scope (or on failure).
int _vorn_symbol_table_add_symbol(_vorn_symbol_table *table, int name_space, const char *name,
                                  void *data);
// 0, or -1 when the name already has a global declaration (or on failure).
int _vorn_symbol_table_add_global_symbol(_vorn_symbol_table *table, const char *name, void *data);
// The data of the innermost symbol of the name in the name space (any for -1), or null.
void *_vorn_symbol_table_find_symbol(_vorn_symbol_table *table, int name_space, const char *name);
// 0 for the current scope, negative for enclosing ones, -1 for an unknown name.
int _vorn_symbol_table_symbol_scope(_vorn_symbol_table *table, int name_space, const char *name);
