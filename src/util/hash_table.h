// Chained hash table on the process heap: entries never move. The bucket count starts at the
// count asked for and grows fourfold once the table holds twice as many entries as buckets,
// so a search stays short however many entries a shader-sized table gathers. Nodes come from
// blocks the table owns, and removed nodes are reused: inserting is not an allocator call
// per entry.
//
// Owns neither keys nor data. When a node can't be allocated, insert and replace record
// GL_OUT_OF_MEMORY "out of memory in %s" on the current GL context through the hook of
// util/gl_error_hook.h.
#pragma once
#include <stdint.h>

typedef uint32_t (*hash_table_hash_fn)(const void *key);
// (stored key, key) -> 0 when equal.
typedef int (*hash_table_compare_fn)(const void *stored_key, const void *key);

struct hash_table_link {
    hash_table_link *next;
    hash_table_link *previous;
};

struct hash_table_node {
    hash_table_link link;  // first, so a link and its node share one address
    const void *key;
    void *data;
};

struct hash_table_node_block;

struct hash_table {
    hash_table_hash_fn hash;
    hash_table_compare_fn compare;
    uint32_t num_buckets;
    uint32_t num_entries;
    // The first list heads follow the record in the same heap block; a grown table's heads
    // are a block of their own.
    hash_table_link *heads;
    hash_table_node_block *node_blocks;  // the newest first
    hash_table_node *free_nodes;         // linked through key
    uint32_t block_nodes_left;           // unused nodes at the end of the newest block
    uint32_t next_block_nodes;
    hash_table_link *buckets() { return heads; }
    bool heads_inline() const { return heads == reinterpret_cast<const hash_table_link *>(this + 1); }
};

// max(count, 16) empty buckets; null on exhaustion.
hash_table *hash_table_create(uint32_t num_buckets, hash_table_hash_fn hash,
                              hash_table_compare_fn compare);
void hash_table_destroy(hash_table *table);
void hash_table_clear(hash_table *table);
// The newest node whose key compares equal, or null.
hash_table_node *hash_table_find_node(hash_table *table, const void *key);
// The data of the newest node whose key compares equal, or null.
void *hash_table_find(hash_table *table, const void *key);
// Adds a node at the front of the key's bucket without looking for the key.
void hash_table_insert(hash_table *table, void *data, const void *key);
// True when an equal key was present and only its data was replaced.
bool hash_table_replace(hash_table *table, void *data, const void *key);
void hash_table_remove(hash_table *table, const void *key);
// The callback may remove the node it is given, but no other.
void hash_table_for_each(hash_table *table,
                         void (*callback)(const void *key, void *data, void *closure),
                         void *closure);

uint32_t hash_table_hash_string(const void *key);
uint32_t hash_table_hash_pointer(const void *key);
int hash_table_pointers_differ(const void *a, const void *b);
// Standard byte-wise comparison of two NUL-terminated strings, as a compare function.
int hash_table_string_compare(const void *stored_key, const void *key);
