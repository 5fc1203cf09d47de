// The scoped name table: one header per distinct name holding the chain of its symbols,
// innermost first, and one record per open scope holding the symbols declared in it.
//
// Headers (with their name copies), symbols and scopes are carved from chunks the table owns,
// and popped symbols and scopes are kept for reuse: a compile declares hundreds of names, and
// one heap block per record made every compile hundreds of allocator calls.
#include "glsl/symbol_table.h"

#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include "gl/vorn_gl.h"
#include "util/gl_error_hook.h"
#include "util/open_hash.h"

namespace {

struct symbol_header;

struct symbol {
    symbol *next_with_name;
    symbol *next_in_scope;  // also the link of the free list
    symbol_header *header;
    int name_space;  // -1 for global declarations
    unsigned depth;  // 0 for global declarations
    void *data;
};

struct symbol_header {
    symbol *symbols;  // innermost first
    char *name;       // copied just behind the header
};

struct scope {
    scope *next;  // the enclosing scope; also the link of the free list
    symbol *symbols;
};

// A block of records; the records follow the chunk's own header.
struct chunk {
    chunk *next;
    size_t size, used;
};

constexpr size_t CHUNK_ALIGN = alignof(max_align_t);
constexpr size_t FIRST_CHUNK_BYTES = 1024, LARGEST_CHUNK_BYTES = 64 * 1024;
constexpr size_t CHUNK_HEADER_BYTES = (sizeof(chunk) + CHUNK_ALIGN - 1) & ~(CHUNK_ALIGN - 1);

void out_of_memory(const char *function) {
    util_record_gl_error(GL_OUT_OF_MEMORY, "out of memory in %s", function);
}

}  // namespace

struct _vorn_symbol_table {
    open_hash_table *names;  // name -> symbol_header
    scope *current_scope;
    unsigned depth;
    chunk *chunks;  // the newest first; records are carved from its tail
    size_t next_chunk_bytes;
    symbol *free_symbols;
    scope *free_scopes;
};

namespace {

// Zero-filled storage for size bytes from the table's chunks; null when memory is exhausted.
void *carve(_vorn_symbol_table *table, size_t size) {
    size = (size + CHUNK_ALIGN - 1) & ~(CHUNK_ALIGN - 1);
    chunk *c = table->chunks;
    if (c == nullptr || c->size - c->used < size) {
        size_t bytes = table->next_chunk_bytes;
        while (bytes < size) bytes *= 2;
        c = static_cast<chunk *>(malloc(CHUNK_HEADER_BYTES + bytes));
        if (c == nullptr) return nullptr;
        c->next = table->chunks;
        c->size = bytes;
        c->used = 0;
        table->chunks = c;
        if (table->next_chunk_bytes < LARGEST_CHUNK_BYTES) table->next_chunk_bytes *= 2;
    }
    unsigned char *p = reinterpret_cast<unsigned char *>(c) + CHUNK_HEADER_BYTES + c->used;
    c->used += size;
    memset(p, 0, size);
    return p;
}

symbol *new_symbol(_vorn_symbol_table *table) {
    symbol *sym = table->free_symbols;
    if (sym == nullptr) return static_cast<symbol *>(carve(table, sizeof(symbol)));
    table->free_symbols = sym->next_in_scope;
    *sym = symbol{};
    return sym;
}

symbol_header *find_header(_vorn_symbol_table *table, const char *name) {
    open_hash_table_entry *e = open_hash_table_search(table->names, name);
    return e != nullptr ? static_cast<symbol_header *>(e->data) : nullptr;
}

symbol_header *find_or_add_header(_vorn_symbol_table *table, const char *name) {
    if (symbol_header *h = find_header(table, name)) return h;
    const size_t length = strlen(name) + 1;
    auto *h = static_cast<symbol_header *>(carve(table, sizeof(symbol_header) + length));
    if (h == nullptr) return nullptr;
    h->name = reinterpret_cast<char *>(h + 1);
    memcpy(h->name, name, length);
    // A header whose slot cannot be made stays in its chunk, unreachable, until the table goes.
    if (open_hash_table_insert(table->names, h->name, h) == nullptr) return nullptr;
    return h;
}

}  // namespace

_vorn_symbol_table *_vorn_symbol_table_create() {
    auto *table = static_cast<_vorn_symbol_table *>(calloc(1, sizeof(_vorn_symbol_table)));
    if (table == nullptr) return nullptr;
    table->next_chunk_bytes = FIRST_CHUNK_BYTES;
    table->names = open_hash_table_create(nullptr, fnv1a_hash_string, keys_equal_string);
    if (table->names != nullptr) _vorn_symbol_table_push_scope(table);
    if (table->current_scope == nullptr) {
        _vorn_symbol_table_destroy(table);
        return nullptr;
    }
    return table;
}

void _vorn_symbol_table_destroy(_vorn_symbol_table *table) {
    if (table == nullptr) return;
    open_hash_table_destroy(table->names, nullptr);
    for (chunk *c = table->chunks; c != nullptr;) {
        chunk *next = c->next;
        free(c);
        c = next;
    }
    free(table);
}

void _vorn_symbol_table_push_scope(_vorn_symbol_table *table) {
    scope *s = table->free_scopes;
    if (s != nullptr) {
        table->free_scopes = s->next;
        *s = scope{};
    } else {
        s = static_cast<scope *>(carve(table, sizeof(scope)));
    }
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
        sym->next_in_scope = table->free_symbols;
        table->free_symbols = sym;
        sym = next;
    }
    s->next = table->free_scopes;
    table->free_scopes = s;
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
    symbol *sym = new_symbol(table);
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
    symbol *sym = new_symbol(table);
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
