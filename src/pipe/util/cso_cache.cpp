// State-object cache: records keep the description they were made from, compared in place.
#include "pipe/util/cso_cache.h"

#include <stdlib.h>
#include <string.h>

namespace {

// Stores driver state objects in one hash table per kind, each in a record that is a single zeroed
// block: the description bytes first, then a tail with the object, its free hook and its context.
// Lookup narrows by hash and then compares description bytes, so a hash collision cannot return
// the wrong record. Insertion runs the trim callback on the table before adding to it. Whatever
// removes a record for good must pass it to cso_state_record_free, which releases the driver
// object along with the memory.
constexpr size_t align8(size_t n) {
    return (n + 7) & ~size_t{7};
}

// Rounding up keeps the tail's pointers aligned: a 36-byte blend description puts the tail at 40,
// and the 516 bytes of vertex elements put it at 520.
constexpr size_t tail_offset(cso_state_kind kind) {
    return align8(cso_description_bytes[kind]);
}

// The kind travels inside the user_data pointer as an integer; it is never dereferenced.
void free_record_of_kind(void *record, void *kind) {
    cso_state_record_free(static_cast<cso_state_record *>(record),
                          static_cast<cso_state_kind>(reinterpret_cast<intptr_t>(kind)));
}

}  // namespace

// Zeroing matters: a record dropped before its hook is set can still be freed, and description
// bytes nobody wrote compare as zero.
cso_state_record *cso_state_record_alloc(cso_state_kind kind) {
    return static_cast<cso_state_record *>(
        calloc(1, tail_offset(kind) + sizeof(cso_state_record_tail)));
}

cso_state_record_tail *cso_state_record_tail_of(cso_state_record *record, cso_state_kind kind) {
    return reinterpret_cast<cso_state_record_tail *>(reinterpret_cast<unsigned char *>(record) +
                                                     tail_offset(kind));
}

// The kind must be the one used for allocation, because it alone locates the tail; another kind
// would read the hook from the wrong offset.
void cso_state_record_free(cso_state_record *record, cso_state_kind kind) {
    if (record == nullptr) return;
    cso_state_record_tail *tail = cso_state_record_tail_of(record, kind);
    if (tail->free_hook != nullptr) tail->free_hook(tail->context, tail->object);
    free(record);
}

cso_state_cache *cso_state_cache_new() {
    cso_state_cache *cache = static_cast<cso_state_cache *>(calloc(1, sizeof(cso_state_cache)));
    if (cache == nullptr) return nullptr;
    for (int k = 0; k < CSO_KIND_COUNT; ++k) {
        cache->tables[k] = cso_chained_hash_new();
        if (cache->tables[k] == nullptr) {
            // A cache with a missing table would fail on first use: give up cleanly.
            for (int j = 0; j < k; ++j) cso_chained_hash_free(cache->tables[j]);
            free(cache);
            return nullptr;
        }
    }
    // The limit applies to each table separately, not to the cache as a whole.
    cache->max_size = 4096;
    cache->trim = cso_state_cache_default_trim;
    cache->trim_data = nullptr;
    return cache;
}

void cso_state_cache_free(cso_state_cache *cache) {
    if (cache == nullptr) return;
    static constexpr cso_state_kind order[] = {CSO_KIND_BLEND, CSO_KIND_DEPTH_STENCIL_ALPHA,
                                               CSO_KIND_RASTERIZER, CSO_KIND_SAMPLER,
                                               CSO_KIND_VERTEX_ELEMENTS};
    // Records go before the tables, which are needed to reach them. The hooks run here, so the
    // contexts held in the records must still be alive.
    for (cso_state_kind kind : order)
        cso_state_cache_for_each(cache, kind, free_record_of_kind,
                                 reinterpret_cast<void *>(static_cast<intptr_t>(kind)));
    for (int k = 0; k < CSO_KIND_COUNT; ++k) cso_chained_hash_free(cache->tables[k]);
    free(cache);
}

cso_chained_hash_iter cso_state_cache_insert(cso_state_cache *cache, uint32_t hash,
                                             cso_state_kind kind, cso_state_record *record) {
    cso_chained_hash *table = cache->tables[kind];
    // Trimming first means the new record cannot be evicted by its own insertion. A table may
    // therefore reach max_size + 1 entries: with 4096 present nothing is trimmed, and the 4097th
    // is added.
    if (cache->trim != nullptr) cache->trim(table, kind, cache->max_size, cache->trim_data);
    return cso_chained_hash_insert(table, hash, record);
}

cso_chained_hash_iter cso_cache_find_template(cso_state_cache *cache, uint32_t hash,
                                              cso_state_kind kind, const void *description,
                                              size_t length) {
    cso_chained_hash *table = cache->tables[kind];
    cso_chained_hash_iter it = cso_chained_hash_find(table, hash);
    while (!cso_chained_hash_iter_at_end(it)) {
        void *value = cso_chained_hash_iter_value(it);
        // Padding inside the description is compared too, so callers need to zero it for equal
        // states to match. A miss returns the end iterator.
        if (value != nullptr && memcmp(value, description, length) == 0) return it;
        it = cso_chained_hash_next(it);
    }
    return it;
}

// Matches on the hash alone; the caller must still compare descriptions.
cso_chained_hash_iter cso_state_cache_find(cso_state_cache *cache, uint32_t hash,
                                           cso_state_kind kind) {
    return cso_chained_hash_find(cache->tables[kind], hash);
}

// The record is handed over unfreed.
void *cso_state_cache_take(cso_state_cache *cache, cso_state_kind kind, uint32_t hash) {
    return cso_chained_hash_take(cache->tables[kind], hash);
}

void cso_state_cache_for_each(cso_state_cache *cache, cso_state_kind kind,
                              void (*function)(void *record, void *user_data), void *user_data) {
    cso_chained_hash *table = cache->tables[kind];
    cso_chained_hash_iter it = cso_chained_hash_first(table);
    while (!cso_chained_hash_iter_at_end(it)) {
        void *record = cso_chained_hash_iter_value(it);
        // Step first: the function may free the record.
        it = cso_chained_hash_next(it);
        if (record != nullptr) function(record, user_data);
    }
}

void cso_state_cache_set_max_size(cso_state_cache *cache, int32_t max_size) {
    cache->max_size = max_size;
    // Without a callback the new limit is only stored, and insertion does not enforce it either.
    if (cache->trim == nullptr) return;
    for (int k = 0; k < CSO_KIND_COUNT; ++k)
        cache->trim(cache->tables[k], static_cast<cso_state_kind>(k), max_size, cache->trim_data);
}

int32_t cso_state_cache_max_size(const cso_state_cache *cache) {
    return cache->max_size;
}

void cso_state_cache_set_trim_callback(cso_state_cache *cache, cso_trim_callback callback,
                                       void *user_data) {
    cache->trim = callback;
    cache->trim_data = user_data;
}

void cso_state_cache_default_trim(cso_chained_hash *table, cso_state_kind kind, int32_t max_size,
                                  void *user_data) {
    int32_t n = cso_chained_hash_size(table);
    if (n <= max_size) return;
    // Removing an extra quarter leaves room, so the next insertions do not each trim again: 100
    // entries with a maximum of 80 lose 25 + 20 = 45, leaving 55.
    int32_t to_remove = n / 4 + (n - max_size);
    // Stop early should the table run empty (possible only with a very small maximum).
    while (to_remove-- > 0 && cso_chained_hash_size(table) > 0) {
        cso_chained_hash_iter first = cso_chained_hash_first(table);
        void *record = cso_chained_hash_take(table, cso_chained_hash_iter_key(first));
        cso_state_record_free(static_cast<cso_state_record *>(record), kind);
    }
}

void cso_state_cache_trim_sparing(cso_chained_hash *table, cso_state_kind kind, int32_t max_size,
                                  bool (*in_use)(cso_state_kind kind, const void *object, void *data),
                                  void *data) {
    int32_t n = cso_chained_hash_size(table);
    if (n <= max_size) return;
    int32_t to_remove = n / 4 + (n - max_size);
    cso_chained_hash_iter it = cso_chained_hash_first(table);
    while (to_remove > 0 && !cso_chained_hash_iter_at_end(it)) {
        auto *record = static_cast<cso_state_record *>(cso_chained_hash_iter_value(it));
        // Spared records do not lower to_remove, so later entries are taken instead, and a table
        // full of objects in use can stay above the maximum.
        if (record != nullptr && in_use(kind, cso_state_record_tail_of(record, kind)->object, data)) {
            it = cso_chained_hash_next(it);
            continue;
        }
        cso_state_record_free(record, kind);
        // Erasing yields the next position; the old iterator must not be advanced once its entry
        // is gone.
        it = cso_chained_hash_erase(table, it);
        --to_remove;
    }
}
