// Open-addressing hash set and hash table: double hashing over a fixed row of prime sizes.
//
// Both containers are pool blocks whose slot arrays are child blocks, so pool_free of the
// container (or of its parent) releases everything. Keys and data are never owned. Removed
// slots are marked deleted and reused by later insertions; a same-size rehash clears them
// out when they pile up. No locks: each user guards a shared container with its own lock.
#pragma once
#include <stddef.h>
#include <stdint.h>

typedef uint32_t (*open_hash_key_hash_fn)(const void *key);
typedef bool (*open_hash_key_equal_fn)(const void *a, const void *b);

struct open_hash_set_entry {
    uint32_t hash;
    const void *key;  // null: never used; the set marker: deleted; else a live key
};

struct open_hash_table_entry {
    uint32_t hash;
    const void *key;  // null: never used; the table's deleted key: deleted; else a live key
    void *data;
};

struct open_hash_set {
    open_hash_set_entry *table;
    open_hash_key_hash_fn key_hash_function;
    open_hash_key_equal_fn key_equals_function;
    uint32_t size;
    uint32_t rehash;
    uint32_t max_entries;
    uint32_t size_index;
    uint32_t entries;
    uint32_t deleted_entries;
};

struct open_hash_table {
    open_hash_table_entry *table;
    open_hash_key_hash_fn key_hash_function;
    open_hash_key_equal_fn key_equals_function;
    const void *deleted_key;
    uint32_t size;
    uint32_t rehash;
    uint32_t max_entries;
    uint32_t size_index;
    uint32_t entries;
    uint32_t deleted_entries;
};

// One row of the size table: the live-entry limit, the slot count and the second modulus.
struct open_hash_size_row {
    uint32_t max_entries, size, rehash;
};
inline constexpr uint32_t open_hash_size_rows = 31;
extern const open_hash_size_row open_hash_size_table[open_hash_size_rows];

// The marker key of deleted set slots, shared by all sets.
extern const void *const open_hash_set_deleted_marker;

// Sets: root pool blocks with pointer identity as key equality.
open_hash_set *open_hash_set_create(open_hash_key_hash_fn key_hash);
void open_hash_set_destroy(open_hash_set *set, void (*callback)(open_hash_set_entry *entry));
open_hash_set_entry *open_hash_set_search(const open_hash_set *set, const void *key);
open_hash_set_entry *open_hash_set_search_hashed(const open_hash_set *set, uint32_t hash,
                                                 const void *key);
open_hash_set_entry *open_hash_set_add(open_hash_set *set, const void *key);
open_hash_set_entry *open_hash_set_add_hashed(open_hash_set *set, uint32_t hash, const void *key);
void open_hash_set_remove_entry(open_hash_set *set, open_hash_set_entry *entry);
open_hash_set_entry *open_hash_set_next_entry(const open_hash_set *set, open_hash_set_entry *entry);
open_hash_set_entry *open_hash_set_random_entry(const open_hash_set *set,
                                                bool (*predicate)(open_hash_set_entry *entry));

// Tables: pool blocks under the given parent (a root for null). A table created without a
// hash function is used only through the pre-hashed forms.
open_hash_table *open_hash_table_create(const void *parent, open_hash_key_hash_fn key_hash,
                                        open_hash_key_equal_fn key_equal);
void open_hash_table_destroy(open_hash_table *table,
                             void (*callback)(open_hash_table_entry *entry));
// Used right after creation, before any insertion.
void open_hash_table_set_deleted_key(open_hash_table *table, const void *deleted_key);
open_hash_table_entry *open_hash_table_search(const open_hash_table *table, const void *key);
open_hash_table_entry *open_hash_table_search_hashed(const open_hash_table *table, uint32_t hash,
                                                     const void *key);
open_hash_table_entry *open_hash_table_insert(open_hash_table *table, const void *key, void *data);
open_hash_table_entry *open_hash_table_insert_hashed(open_hash_table *table, uint32_t hash,
                                                     const void *key, void *data);
void open_hash_table_remove_entry(open_hash_table *table, open_hash_table_entry *entry);
open_hash_table_entry *open_hash_table_next_entry(const open_hash_table *table,
                                                  open_hash_table_entry *entry);
open_hash_table_entry *open_hash_table_random_entry(
    const open_hash_table *table, bool (*predicate)(open_hash_table_entry *entry));

// Slot tests.
inline bool open_hash_set_entry_is_free(const open_hash_set_entry *e) { return e->key == nullptr; }
inline bool open_hash_set_entry_is_deleted(const open_hash_set_entry *e) {
    return e->key == open_hash_set_deleted_marker;
}
inline bool open_hash_set_entry_is_present(const open_hash_set_entry *e) {
    return e->key != nullptr && e->key != open_hash_set_deleted_marker;
}
inline bool open_hash_table_entry_is_free(const open_hash_table_entry *e) {
    return e->key == nullptr;
}
inline bool open_hash_table_entry_is_deleted(const open_hash_table *t,
                                             const open_hash_table_entry *e) {
    return e->key == t->deleted_key;
}
inline bool open_hash_table_entry_is_present(const open_hash_table *t,
                                             const open_hash_table_entry *e) {
    return e->key != nullptr && e->key != t->deleted_key;
}

// Hash and equality functions for callers to pass.
uint32_t fnv1a_hash_string(const void *key);
uint32_t fnv1a_hash_pointer(const void *key);
uint32_t fnv1a_hash_8_bytes(const void *key);
uint32_t fnv1a_hash_bytes(uint32_t hash, const void *data, size_t size);
bool keys_equal_string(const void *a, const void *b);
bool keys_equal_pointer(const void *a, const void *b);
