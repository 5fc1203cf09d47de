// The scoped name table: one header per distinct name holding the chain of its symbols,
// innermost first, and one record per open scope holding the symbols declared in it.
#include "glsl/symbol_table.h"

#include <stdlib.h>
#include <string.h>

#include "gl/vorn_gl.h"
#include "util/gl_error_hook.h"
#include "util/hash_table.h"

namespace {

struct symbol_header;

struct symbol {
    symbol *next_with_name;
    symbol *next_in_scope;
    symbol_header *header;
    int name_space;  // -1 for global declarations
    unsigned depth;  // 0 for global declarations
    void *data;
};

struct symbol_header {
    symbol_header *next;
    char *name;
    symbol *symbols;  // innermost first
};

struct scope {
    scope *next;  // the enclosing scope
    symbol *symbols;
};

char *copy_text(const char *text) {
    const size_t size = strlen(text) + 1;
    char *copy = static_cast<char *>(malloc(size));
    if (copy != nullptr) memcpy(copy, text, size);
    return copy;
}

void out_of_memory(const char *function) {
    util_record_gl_error(GL_OUT_OF_MEMORY, "out of memory in %s", function);
}

}  // namespace

struct _vorn_symbol_table {
    hash_table *names;
    scope *current_scope;
    symbol_header *headers;
    unsigned depth;
};

namespace {

symbol_header *find_header(_vorn_symbol_table *table, const char *name) {
    return static_cast<symbol_header *>(hash_table_find(table->names, name));
}

symbol_header *find_or_add_header(_vorn_symbol_table *table, const char *name) {
    if (symbol_header *h = find_header(table, name)) return h;
    auto *h = static_cast<symbol_header *>(calloc(1, sizeof(symbol_header)));
    if (h == nullptr) return nullptr;
    h->name = copy_text(name);
    if (h->name == nullptr) {
        free(h);
        return nullptr;
    }
    hash_table_insert(table->names, h, h->name);
    if (hash_table_find(table->names, h->name) != h) {  // the node could not be allocated
        free(h->name);
        free(h);
        return nullptr;
    }
    h->next = table->headers;
    table->headers = h;
    return h;
}

}  // namespace

_vorn_symbol_table *_vorn_symbol_table_create() {
    auto *table = static_cast<_vorn_symbol_table *>(calloc(1, sizeof(_vorn_symbol_table)));
    if (table == nullptr) return nullptr;
    table->names = hash_table_create(32, hash_table_hash_string, hash_table_string_compare);
    if (table->names == nullptr) {
        free(table);
        return nullptr;
    }
    _vorn_symbol_table_push_scope(table);
    if (table->current_scope == nullptr) {
        hash_table_destroy(table->names);
        free(table);
        return nullptr;
    }
    return table;
}

void _vorn_symbol_table_destroy(_vorn_symbol_table *table) {
    if (table == nullptr) return;
    while (table->current_scope != nullptr) _vorn_symbol_table_pop_scope(table);
    for (symbol_header *h = table->headers; h != nullptr;) {
        symbol_header *next = h->next;
        free(h->name);
        free(h);
        h = next;
    }
    hash_table_destroy(table->names);
    free(table);
}

void _vorn_symbol_table_push_scope(_vorn_symbol_table *table) {
    auto *s = static_cast<scope *>(calloc(1, sizeof(scope)));
    if (s == nullptr) {
        out_of_memory("_vorn_symbol_table_push_scope");
        return;
    }
    s->next = table->current_scope;
    table->current_scope = s;
    ++table->depth;
}

void _vorn_symbol_table_pop_scope(_vorn_symbol_table *table) {
    scope *s = table->current_scope;
    if (s == nullptr) return;
    table->current_scope = s->next;
    --table->depth;
    for (symbol *sym = s->symbols; sym != nullptr;) {
        symbol *next = sym->next_in_scope;
        // Globals declared while this scope was open sit at the tail of their chain and
        // in the outermost scope, so every symbol here is at its header's front.
        sym->header->symbols = sym->next_with_name;
        free(sym);
        sym = next;
    }
    free(s);
}

int _vorn_symbol_table_add_symbol(_vorn_symbol_table *table, int name_space, const char *name,
                                  void *data) {
    symbol_header *h = find_or_add_header(table, name);
    if (h == nullptr) {
        out_of_memory("_vorn_symbol_table_add_symbol");
        return -1;
    }
    for (symbol *sym = h->symbols; sym != nullptr; sym = sym->next_with_name) {
        if (sym->name_space != name_space) continue;
        if (sym->depth == table->depth) return -1;
        break;
    }
    auto *sym = static_cast<symbol *>(calloc(1, sizeof(symbol)));
    if (sym == nullptr) {
        out_of_memory("_vorn_symbol_table_add_symbol");
        return -1;
    }
    sym->next_with_name = h->symbols;
    sym->next_in_scope = table->current_scope->symbols;
    sym->header = h;
    sym->name_space = name_space;
    sym->depth = table->depth;
    sym->data = data;
    h->symbols = sym;
    table->current_scope->symbols = sym;
    return 0;
}

int _vorn_symbol_table_add_global_symbol(_vorn_symbol_table *table, const char *name, void *data) {
    symbol_header *h = find_or_add_header(table, name);
    if (h == nullptr) {
        out_of_memory("_vorn_symbol_table_add_global_symbol");
        return -1;
    }
    for (symbol *sym = h->symbols; sym != nullptr; sym = sym->next_with_name) {
        if (sym->name_space != -1) continue;
        if (sym->depth == 0) return -1;
        break;
    }
    auto *sym = static_cast<symbol *>(calloc(1, sizeof(symbol)));
    if (sym == nullptr) {
        out_of_memory("_vorn_symbol_table_add_global_symbol");
        return -1;
    }
    sym->header = h;
    sym->name_space = -1;
    sym->depth = 0;
    sym->data = data;
    symbol **tail = &h->symbols;
    while (*tail != nullptr) tail = &(*tail)->next_with_name;
    *tail = sym;
    scope *outermost = table->current_scope;
    while (outermost->next != nullptr) outermost = outermost->next;
    sym->next_in_scope = outermost->symbols;
    outermost->symbols = sym;
    return 0;
}

void *_vorn_symbol_table_find_symbol(_vorn_symbol_table *table, int name_space, const char *name) {
    symbol_header *h = find_header(table, name);
    if (h == nullptr) return nullptr;
    for (symbol *sym = h->symbols; sym != nullptr; sym = sym->next_with_name) {
        if (name_space == -1 || sym->name_space == name_space) return sym->data;
    }
    return nullptr;
}

int _vorn_symbol_table_symbol_scope(_vorn_symbol_table *table, int, const char *name) {
    symbol_header *h = find_header(table, name);
    if (h == nullptr || h->symbols == nullptr) return -1;
    return static_cast<int>(h->symbols->depth) - static_cast<int>(table->depth);
}
