// Chained hash table: circular bucket lists, newest node first, nodes carved from owned blocks.
#include "util/hash_table.h"

#include <stdlib.h>
#include <string.h>

#include <new>

#include "gl/vorn_gl.h"
#include "util/gl_error_hook.h"

// A block of nodes; the nodes follow the block's header.
struct hash_table_node_block {
    hash_table_node_block *next;
    uint32_t count;
};

namespace {

constexpr uint32_t FIRST_BLOCK_NODES = 8, LARGEST_BLOCK_NODES = 512;
constexpr size_t BLOCK_HEADER_BYTES =
    (sizeof(hash_table_node_block) + alignof(hash_table_node) - 1) & ~(alignof(hash_table_node) - 1);

hash_table_node *block_nodes(hash_table_node_block *b) {
    return reinterpret_cast<hash_table_node *>(reinterpret_cast<unsigned char *>(b) + BLOCK_HEADER_BYTES);
}

// A zero-filled node: a reused one, the next of the newest block, or the first of a new block.
hash_table_node *new_node(hash_table *t) {
    if (hash_table_node *n = t->free_nodes) {
        t->free_nodes = static_cast<hash_table_node *>(const_cast<void *>(n->key));
        *n = hash_table_node{};
        return n;
    }
    if (t->block_nodes_left == 0) {
        const uint32_t count = t->next_block_nodes;
        auto *b = static_cast<hash_table_node_block *>(malloc(BLOCK_HEADER_BYTES + sizeof(hash_table_node) * count));
        if (b == nullptr) return nullptr;
        b->next = t->node_blocks;
        b->count = count;
        t->node_blocks = b;
        t->block_nodes_left = count;
        if (t->next_block_nodes < LARGEST_BLOCK_NODES) t->next_block_nodes *= 2;
    }
    hash_table_node *n = &block_nodes(t->node_blocks)[t->node_blocks->count - t->block_nodes_left];
    --t->block_nodes_left;
    *n = hash_table_node{};
    return n;
}

void release_node(hash_table *t, hash_table_node *n) {
    n->key = t->free_nodes;
    n->data = nullptr;
    t->free_nodes = n;
}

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

void link_front(hash_table_link *head, hash_table_link *l) {
    l->previous = head;
    l->next = head->next;
    head->next->previous = l;
    head->next = l;
}

// Links a new node at the front of the bucket; false when it can't be allocated.
bool link_new(hash_table *t, hash_table_link *head, void *data, const void *key) {
    hash_table_node *node = new_node(t);
    if (node == nullptr) return false;
    node->key = key;
    node->data = data;
    link_front(head, &node->link);
    return true;
}

// Four times the buckets once there are twice as many entries as buckets. Each old bucket is
// taken from its oldest node on, so equal keys keep their newest-first order. A table whose
// new heads can't be allocated keeps its buckets: it stays correct, only slower.
void grow_if_crowded(hash_table *t) {
    if (t->num_entries <= 2u * t->num_buckets || t->num_buckets > (UINT32_MAX >> 3)) return;
    const uint32_t count = t->num_buckets * 4u;
    auto *heads = static_cast<hash_table_link *>(malloc(sizeof(hash_table_link) * size_t(count)));
    if (heads == nullptr) return;
    for (uint32_t i = 0; i < count; ++i) heads[i] = {&heads[i], &heads[i]};
    hash_table_link *old = t->heads;
    for (uint32_t i = 0; i < t->num_buckets; ++i) {
        hash_table_link *head = &old[i];
        for (hash_table_link *l = head->previous; l != head;) {
            hash_table_link *older_next = l->previous;
            link_front(&heads[t->hash(node_of(l)->key) % count], l);
            l = older_next;
        }
    }
    if (!t->heads_inline()) free(old);
    t->heads = heads;
    t->num_buckets = count;
}

bool insert_new(hash_table *t, void *data, const void *key) {
    if (!link_new(t, bucket_for(t, key), data, key)) return false;
    ++t->num_entries;
    grow_if_crowded(t);
    return true;
}

}  // namespace

hash_table *hash_table_create(uint32_t num_buckets, hash_table_hash_fn hash,
                              hash_table_compare_fn compare) {
    uint32_t count = num_buckets < 16 ? 16 : num_buckets;
    size_t bytes = sizeof(hash_table) + sizeof(hash_table_link) * size_t(count);
    void *block = malloc(bytes);
    if (block == nullptr) return nullptr;
    auto *t = new (block) hash_table{hash, compare, count, 0, nullptr, nullptr, nullptr, 0, FIRST_BLOCK_NODES};
    t->heads = reinterpret_cast<hash_table_link *>(t + 1);
    hash_table_link *heads = t->buckets();
    for (uint32_t i = 0; i < count; ++i) new (&heads[i]) hash_table_link{&heads[i], &heads[i]};
    return t;
}

void hash_table_destroy(hash_table *table) {
    if (table == nullptr) return;
    for (hash_table_node_block *b = table->node_blocks; b != nullptr;) {
        hash_table_node_block *next = b->next;
        free(b);
        b = next;
    }
    if (!table->heads_inline()) free(table->heads);
    free(table);
}

void hash_table_clear(hash_table *table) {
    hash_table_link *heads = table->buckets();
    for (uint32_t i = 0; i < table->num_buckets; ++i) {
        hash_table_link *head = &heads[i];
        for (hash_table_link *l = head->next; l != head;) {
            hash_table_link *next = l->next;
            release_node(table, node_of(l));
            l = next;
        }
        *head = {head, head};
    }
    table->num_entries = 0;
}

hash_table_node *hash_table_find_node(hash_table *table, const void *key) {
    return find_in(table, bucket_for(table, key), key);
}

void *hash_table_find(hash_table *table, const void *key) {
    hash_table_node *n = find_in(table, bucket_for(table, key), key);
    return n == nullptr ? nullptr : n->data;
}

void hash_table_insert(hash_table *table, void *data, const void *key) {
    if (!insert_new(table, data, key))
        util_record_gl_error(GL_OUT_OF_MEMORY, "out of memory in %s", "hash_table_insert");
}

bool hash_table_replace(hash_table *table, void *data, const void *key) {
    if (hash_table_node *n = find_in(table, bucket_for(table, key), key)) {
        n->data = data;
        return true;
    }
    if (!insert_new(table, data, key))
        util_record_gl_error(GL_OUT_OF_MEMORY, "out of memory in %s", "hash_table_replace");
    return false;
}

void hash_table_remove(hash_table *table, const void *key) {
    if (hash_table_node *n = find_in(table, bucket_for(table, key), key)) {
        unlink(&n->link);
        release_node(table, n);
        --table->num_entries;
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
