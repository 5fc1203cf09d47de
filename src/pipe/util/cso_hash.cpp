// Chained hash table: buckets sized just above powers of two, equal keys kept adjacent.
#include "pipe/util/cso_hash.h"

#include <stdlib.h>
#include <string.h>

// Maps 32-bit keys to untyped pointers and lets one key have several nodes. Insert, find and take
// go through find_link, which yields the address of the link to change, so splicing needs no
// pointer to the previous node. Creation allocates no buckets; the first insertion does, so the
// lookups test for a zero bucket count before the modulus. Insertion may grow the table and take
// may shrink it, both through the rehash, which relinks nodes without moving them in memory:
// iterators stay on their nodes, but the walk order can change.
const uint8_t cso_prime_deltas[32] = {0, 0, 1, 3, 1, 5, 3, 3, 1, 9,  7,  5,  3, 9, 25, 3,
                                      1, 21, 3, 21, 7, 15, 9, 5, 3, 29, 15, 0, 0, 0, 0, 0};

namespace {

constexpr int16_t kMinBits = 4;

cso_chained_hash_node *as_node(cso_chained_hash_link *link) {
    // The link is the node's first member, so the two addresses are interconvertible.
    return reinterpret_cast<cso_chained_hash_node *>(link);
}

// Divides by the bucket count, so the bucket array must exist before the call.
uint32_t bucket_of(const cso_chained_hash_data *d, uint32_t key) {
    return key % static_cast<uint32_t>(d->bucket_count);
}

// Link that points at the first node with the key in its chain, or at the chain's end.
cso_chained_hash_link **find_link(cso_chained_hash_data *d, uint32_t key) {
    // The result points into the bucket array or into a node, so it goes stale at the next rehash
    // or when that node is freed.
    cso_chained_hash_link **link = &d->buckets[bucket_of(d, key)];
    while (*link != &d->end && as_node(*link)->key != key) link = &(*link)->next;
    return link;
}

// Works before the first bucket array exists, since the end link sits inside the table data.
cso_chained_hash_iter end_of(cso_chained_hash *hash) {
    return {hash, &hash->d->end};
}

}  // namespace

cso_chained_hash *cso_chained_hash_new() {
    cso_chained_hash *hash = static_cast<cso_chained_hash *>(calloc(1, sizeof(cso_chained_hash)));
    if (hash == nullptr) return nullptr;
    // Zeroed memory gives end.next its required null and a bucket count of 0.
    hash->d = static_cast<cso_chained_hash_data *>(calloc(1, sizeof(cso_chained_hash_data)));
    if (hash->d == nullptr) {
        free(hash);
        return nullptr;
    }
    hash->d->node_size = static_cast<int32_t>(sizeof(cso_chained_hash_node));
    hash->d->min_bits = kMinBits;
    return hash;
}

void cso_chained_hash_free(cso_chained_hash *hash) {
    if (hash == nullptr) return;
    cso_chained_hash_data *d = hash->d;
    for (int32_t b = 0; b < d->bucket_count; ++b) {
        cso_chained_hash_link *link = d->buckets[b];
        while (link != &d->end) {
            // Read before the free, as the link lies inside the node being released.
            cso_chained_hash_link *next = link->next;
            free(as_node(link));
            link = next;
        }
    }
    free(d->buckets);
    free(d);
    free(hash);
}

void cso_chained_hash_rehash(cso_chained_hash *hash, int k) {
    cso_chained_hash_data *d = hash->d;
    // The first insertion asks for 1 bit and is raised to 4 here, which gives 16 + 1 = 17 buckets.
    if (k < d->min_bits) k = d->min_bits;
    if (k > 31) k = 31;
    if (k == d->bits) return;
    int32_t count = static_cast<int32_t>((1u << k) + cso_prime_deltas[k]);
    cso_chained_hash_link **buckets =
        static_cast<cso_chained_hash_link **>(malloc(sizeof(cso_chained_hash_link *) * count));
    if (buckets == nullptr) return;  // keep the old array and bit count
    for (int32_t b = 0; b < count; ++b) buckets[b] = &d->end;

    cso_chained_hash_link **old = d->buckets;
    int32_t old_count = d->bucket_count;
    d->buckets = buckets;
    d->bucket_count = count;
    d->bits = static_cast<int16_t>(k);
    for (int32_t b = 0; b < old_count; ++b) {
        cso_chained_hash_link *link = old[b];
        while (link != &d->end) {
            // Move the run of equal keys as a whole, keeping its inner order.
            uint32_t key = as_node(link)->key;
            cso_chained_hash_link *last = link;
            while (last->next != &d->end && as_node(last->next)->key == key) last = last->next;
            // Kept aside because last->next is overwritten below.
            cso_chained_hash_link *rest = last->next;
            // Appending at the tail cannot split the run of another key that already moved here.
            cso_chained_hash_link **tail = &d->buckets[bucket_of(d, key)];
            while (*tail != &d->end) tail = &(*tail)->next;
            *tail = link;
            last->next = &d->end;
            link = rest;
        }
    }
    // Null on the first rehash, when the loop above had no old buckets to visit.
    free(old);
}

cso_chained_hash_iter cso_chained_hash_insert(cso_chained_hash *hash, uint32_t key, void *value) {
    cso_chained_hash_data *d = hash->d;
    // Grows at one node per bucket: with 17 buckets full, the 18th insertion first moves to 32 + 5
    // = 37. If that allocation fails, the old array serves on with longer chains.
    if (d->node_count >= d->bucket_count) cso_chained_hash_rehash(hash, d->bits + 1);
    if (d->bucket_count == 0) return {hash, nullptr};  // the first bucket array failed
    // Looked up after the possible rehash, which frees the array an earlier link could point into.
    cso_chained_hash_link **link = find_link(d, key);
    cso_chained_hash_node *node = static_cast<cso_chained_hash_node *>(malloc(d->node_size));
    if (node == nullptr) return {hash, nullptr};
    node->key = key;
    node->value = value;
    // Before every older node of the same key, or last in the chain for a new key.
    node->link.next = *link;
    *link = &node->link;
    ++d->node_count;
    return {hash, &node->link};
}

// Among equal keys this gives the newest node, because insertion puts it in front.
cso_chained_hash_iter cso_chained_hash_find(cso_chained_hash *hash, uint32_t key) {
    cso_chained_hash_data *d = hash->d;
    if (d->bucket_count == 0) return end_of(hash);
    return {hash, *find_link(d, key)};
}

bool cso_chained_hash_contains(cso_chained_hash *hash, uint32_t key) {
    return !cso_chained_hash_iter_at_end(cso_chained_hash_find(hash, key));
}

void *cso_chained_hash_find_key(cso_chained_hash *hash, uint32_t key, const void *bytes,
                                size_t length) {
    // After the nodes of this key the walk goes on through the rest of the table.
    for (cso_chained_hash_iter it = cso_chained_hash_find(hash, key);
         !cso_chained_hash_iter_at_end(it); it = cso_chained_hash_next(it)) {
        // The comparison reads length bytes of each non-null value it reaches, including values
        // stored under other keys, so they must be at least that long.
        void *value = as_node(it.node)->value;
        if (value != nullptr && memcmp(value, bytes, length) == 0) return value;
    }
    return nullptr;
}

// Removes the newest node of the key. A null result means either a missing key or a stored null
// value.
void *cso_chained_hash_take(cso_chained_hash *hash, uint32_t key) {
    cso_chained_hash_data *d = hash->d;
    if (d->bucket_count == 0) return nullptr;
    cso_chained_hash_link **link = find_link(d, key);
    if (*link == &d->end) return nullptr;
    cso_chained_hash_node *node = as_node(*link);
    void *value = node->value;
    *link = node->link.next;
    free(node);
    --d->node_count;
    // Shrinks at one eighth full, by up to two bits: with 7 bits, 131 >> 3 is 16, so falling to 16
    // nodes leads to 5 bits and 37 buckets.
    if (d->node_count <= (d->bucket_count >> 3) && d->bits > d->min_bits)
        cso_chained_hash_rehash(hash, d->bits - 2 > d->min_bits ? d->bits - 2 : d->min_bits);
    return value;
}

cso_chained_hash_iter cso_chained_hash_erase(cso_chained_hash *hash, cso_chained_hash_iter it) {
    if (it.node == nullptr || cso_chained_hash_iter_at_end(it)) return it;
    // Found first, since it reads the node that is freed below. Erasing does not rehash, so a walk
    // can go on from the result in unchanged order.
    cso_chained_hash_iter next = cso_chained_hash_next(it);
    cso_chained_hash_data *d = hash->d;
    cso_chained_hash_link **link = &d->buckets[bucket_of(d, as_node(it.node)->key)];
    while (*link != it.node) {
        if (*link == &d->end) return next;  // not in this table
        link = &(*link)->next;
    }
    *link = it.node->next;
    free(as_node(it.node));
    --d->node_count;
    return next;
}

cso_chained_hash_iter cso_chained_hash_first(cso_chained_hash *hash) {
    cso_chained_hash_data *d = hash->d;
    for (int32_t b = 0; b < d->bucket_count; ++b)
        if (d->buckets[b] != &d->end) return {hash, d->buckets[b]};
    return end_of(hash);
}

cso_chained_hash_iter cso_chained_hash_next(cso_chained_hash_iter it) {
    if (it.node == nullptr) return it;
    cso_chained_hash_link *link = it.node->next;
    if (link == nullptr) return {it.hash, nullptr};  // it.node was the end
    if (link->next != nullptr) return {it.hash, link};
    // The link is the header: continue with the next non-empty bucket.
    cso_chained_hash_data *d = it.hash->d;
    for (int32_t b = static_cast<int32_t>(bucket_of(d, as_node(it.node)->key)) + 1;
         b < d->bucket_count; ++b)
        if (d->buckets[b] != &d->end) return {it.hash, d->buckets[b]};
    return end_of(it.hash);
}

uint32_t cso_chained_hash_iter_key(cso_chained_hash_iter it) {
    // 0 can also be a real key, so callers that must tell the two apart test the iterator first.
    if (it.node == nullptr || cso_chained_hash_iter_at_end(it)) return 0;
    return as_node(it.node)->key;
}

void *cso_chained_hash_iter_value(cso_chained_hash_iter it) {
    if (it.node == nullptr || cso_chained_hash_iter_at_end(it)) return nullptr;
    return as_node(it.node)->value;
}

// False for a null node, which cso_chained_hash_next also returns unchanged, so a loop on this
// test must not start from a failed insertion.
bool cso_chained_hash_iter_at_end(cso_chained_hash_iter it) {
    return it.node == &it.hash->d->end;
}

int32_t cso_chained_hash_size(const cso_chained_hash *hash) {
    return hash->d->node_count;
}

int32_t cso_chained_hash_bucket_count(const cso_chained_hash *hash) {
    return hash->d->bucket_count;
}

uint32_t cso_hash_key_words(const void *bytes, size_t length) {
    const unsigned char *p = static_cast<const unsigned char *>(bytes);
    size_t words = length / 4;
    uint32_t acc[8] = {};
    size_t i = 0;
    // Folded eight words at a time; the order of the words does not matter.
    for (; i + 8 <= words; i += 8)
        for (int j = 0; j < 8; ++j) {
            uint32_t w;
            // Copied bytewise, so the input needs no alignment.
            memcpy(&w, p + (i + j) * 4, 4);
            acc[j] ^= w;
        }
    uint32_t h = 0;
    // Takes the words left over: 40 bytes are 10 words, 8 folded above and 2 here.
    for (; i < words; ++i) {
        uint32_t w;
        memcpy(&w, p + i * 4, 4);
        h ^= w;
    }
    for (uint32_t a : acc) h ^= a;
    return h;
}
