// Chained hash table: circular bucket lists on the heap, newest node first.
#include "util/hash_table.h"

#include <stdlib.h>
#include <string.h>

#include <new>

#include "gl/vorn_gl.h"
#include "util/gl_error_hook.h"

namespace {

hash_table_node *node_of(hash_table_link *link) { return reinterpret_cast<hash_table_node *>(link); }

hash_table_link *bucket_for(hash_table *t, const void *key) {
    return &t->buckets()[t->hash(key) % t->num_buckets];
}

hash_table_node *find_in(hash_table *t, hash_table_link *head, const void *key) {
    for (hash_table_link *l = head->next; l != head; l = l->next)
        if (t->compare(node_of(l)->key, key) == 0) return node_of(l);
    return nullptr;
}

void unlink(hash_table_link *l) {
    l->next->previous = l->previous;
    l->previous->next = l->next;
    l->next = l;
    l->previous = l;
}

// Links a new node at the front of the bucket; false when it can't be allocated.
bool link_new(hash_table_link *head, void *data, const void *key) {
    auto *node = static_cast<hash_table_node *>(calloc(1, sizeof(hash_table_node)));
    if (node == nullptr) return false;
    node->key = key;
    node->data = data;
    node->link.previous = head;
    node->link.next = head->next;
    head->next->previous = &node->link;
    head->next = &node->link;
    return true;
}

}  // namespace

hash_table *hash_table_create(uint32_t num_buckets, hash_table_hash_fn hash,
                              hash_table_compare_fn compare) {
    uint32_t count = num_buckets < 16 ? 16 : num_buckets;
    size_t bytes = sizeof(hash_table) + sizeof(hash_table_link) * size_t(count);
    void *block = malloc(bytes);
    if (block == nullptr) return nullptr;
    auto *t = new (block) hash_table{hash, compare, count};
    hash_table_link *heads = t->buckets();
    for (uint32_t i = 0; i < count; ++i) new (&heads[i]) hash_table_link{&heads[i], &heads[i]};
    return t;
}

void hash_table_destroy(hash_table *table) {
    if (table == nullptr) return;
    hash_table_clear(table);
    free(table);
}

void hash_table_clear(hash_table *table) {
    hash_table_link *heads = table->buckets();
    for (uint32_t i = 0; i < table->num_buckets; ++i) {
        hash_table_link *head = &heads[i];
        for (hash_table_link *l = head->next; l != head;) {
            hash_table_link *next = l->next;
            free(node_of(l));
            l = next;
        }
        *head = {head, head};
    }
}

hash_table_node *hash_table_find_node(hash_table *table, const void *key) {
    return find_in(table, bucket_for(table, key), key);
}

void *hash_table_find(hash_table *table, const void *key) {
    hash_table_node *n = find_in(table, bucket_for(table, key), key);
    return n == nullptr ? nullptr : n->data;
}

void hash_table_insert(hash_table *table, void *data, const void *key) {
    if (!link_new(bucket_for(table, key), data, key))
        util_record_gl_error(GL_OUT_OF_MEMORY, "out of memory in %s", "hash_table_insert");
}

bool hash_table_replace(hash_table *table, void *data, const void *key) {
    hash_table_link *head = bucket_for(table, key);
    if (hash_table_node *n = find_in(table, head, key)) {
        n->data = data;
        return true;
    }
    if (!link_new(head, data, key))
        util_record_gl_error(GL_OUT_OF_MEMORY, "out of memory in %s", "hash_table_replace");
    return false;
}

void hash_table_remove(hash_table *table, const void *key) {
    if (hash_table_node *n = find_in(table, bucket_for(table, key), key)) {
        unlink(&n->link);
        free(n);
    }
}

void hash_table_for_each(hash_table *table,
                         void (*callback)(const void *key, void *data, void *closure),
                         void *closure) {
    hash_table_link *heads = table->buckets();
    for (uint32_t i = 0; i < table->num_buckets; ++i) {
        hash_table_link *head = &heads[i];
        for (hash_table_link *l = head->next; l != head;) {
            hash_table_link *next = l->next;  // the callback may release this node
            callback(node_of(l)->key, node_of(l)->data, closure);
            l = next;
        }
    }
}

uint32_t hash_table_hash_string(const void *key) {
    uint32_t hash = 5381;
    for (const char *p = static_cast<const char *>(key); *p != '\0'; ++p)
        hash = hash * 33u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(*p)));
    return hash;
}

uint32_t hash_table_hash_pointer(const void *key) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key) >> 3);
}

int hash_table_pointers_differ(const void *a, const void *b) { return a == b ? 0 : 1; }

int hash_table_string_compare(const void *stored_key, const void *key) {
    return strcmp(static_cast<const char *>(stored_key), static_cast<const char *>(key));
}
