// Chained hash table from 32-bit keys to untyped pointers, used to cache objects by description.
#pragma once
#include <stddef.h>
#include <stdint.h>

// Every chain ends with a link to the table's header, whose own link is null; a real
// node's link is never null. An empty bucket holds the header itself.
struct cso_chained_hash_link {
    cso_chained_hash_link *next;
};

struct cso_chained_hash_node {
    cso_chained_hash_link link;  // first: a node is reached through its link
    uint32_t key;
    void *value;  // owned by the caller
};

struct cso_chained_hash_data {
    cso_chained_hash_link end;  // end marker; end.next is always null
    cso_chained_hash_link **buckets;
    int32_t node_count;
    int32_t node_size;
    int16_t min_bits;
    int16_t bits;
    int32_t bucket_count;
};

// The handle; it never changes after creation.
struct cso_chained_hash {
    cso_chained_hash_data *d;
};

// At the end when node is the header's end link; a null node means there is no node
// (the result of a failed insertion).
struct cso_chained_hash_iter {
    cso_chained_hash *hash;
    cso_chained_hash_link *node;
};

// Bucket count for bit count k is 2^k + cso_prime_deltas[k].
extern const uint8_t cso_prime_deltas[32];

cso_chained_hash *cso_chained_hash_new();
void cso_chained_hash_free(cso_chained_hash *hash);
cso_chained_hash_iter cso_chained_hash_insert(cso_chained_hash *hash, uint32_t key, void *value);
cso_chained_hash_iter cso_chained_hash_find(cso_chained_hash *hash, uint32_t key);
bool cso_chained_hash_contains(cso_chained_hash *hash, uint32_t key);
void *cso_chained_hash_find_key(cso_chained_hash *hash, uint32_t key, const void *bytes,
                                size_t length);
void *cso_chained_hash_take(cso_chained_hash *hash, uint32_t key);
cso_chained_hash_iter cso_chained_hash_erase(cso_chained_hash *hash, cso_chained_hash_iter it);
cso_chained_hash_iter cso_chained_hash_first(cso_chained_hash *hash);
cso_chained_hash_iter cso_chained_hash_next(cso_chained_hash_iter it);
uint32_t cso_chained_hash_iter_key(cso_chained_hash_iter it);
void *cso_chained_hash_iter_value(cso_chained_hash_iter it);
bool cso_chained_hash_iter_at_end(cso_chained_hash_iter it);
int32_t cso_chained_hash_size(const cso_chained_hash *hash);
// Rehashes to bit count k (at least 4); exposed for the table's own growth and for tests.
void cso_chained_hash_rehash(cso_chained_hash *hash, int k);
int32_t cso_chained_hash_bucket_count(const cso_chained_hash *hash);

// Exclusive-or of the whole little-endian 32-bit words of the bytes; trailing bytes ignored.
uint32_t cso_hash_key_words(const void *bytes, size_t length);
