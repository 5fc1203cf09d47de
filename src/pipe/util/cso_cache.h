// Cache of constant pipe state objects, one bounded chained hash table per kind of state.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "pipe/util/cso_hash.h"

struct pipe_context;

enum cso_state_kind : int {
    CSO_KIND_RASTERIZER = 0,
    CSO_KIND_BLEND = 1,
    CSO_KIND_DEPTH_STENCIL_ALPHA = 2,
    CSO_KIND_SAMPLER = 3,
    CSO_KIND_VERTEX_ELEMENTS = 4,
};
constexpr int CSO_KIND_COUNT = 5;

// Bytes of the description area at the start of a record, per kind: raster 32, blend 36,
// depth-stencil-alpha 28, sampler 32, vertex elements (count word + 32 attributes) 516.
constexpr size_t cso_description_bytes[CSO_KIND_COUNT] = {32, 36, 28, 32, 516};

typedef void (*cso_free_hook)(pipe_context *context, void *object);

// What follows the description area of a record.
struct cso_state_record_tail {
    void *object;             // the driver object
    cso_free_hook free_hook;  // frees objects of the record's kind
    pipe_context *context;    // passed to the free hook
};

// Opaque: a description area of the kind's size followed by a cso_state_record_tail.
struct cso_state_record;

typedef void (*cso_trim_callback)(cso_chained_hash *table, cso_state_kind kind, int32_t max_size,
                                  void *user_data);

struct cso_state_cache {
    cso_chained_hash *tables[CSO_KIND_COUNT];
    int32_t max_size;
    cso_trim_callback trim;
    void *trim_data;
};

// A zeroed record for the kind, or null; free it with cso_state_record_free.
cso_state_record *cso_state_record_alloc(cso_state_kind kind);
cso_state_record_tail *cso_state_record_tail_of(cso_state_record *record, cso_state_kind kind);
inline void *cso_state_record_description(cso_state_record *record) {
    return record;
}
// Frees the driver object through the record's hook (when set), then the record.
void cso_state_record_free(cso_state_record *record, cso_state_kind kind);

cso_state_cache *cso_state_cache_new();
void cso_state_cache_free(cso_state_cache *cache);
cso_chained_hash_iter cso_state_cache_insert(cso_state_cache *cache, uint32_t hash,
                                             cso_state_kind kind, cso_state_record *record);
cso_chained_hash_iter cso_cache_find_template(cso_state_cache *cache, uint32_t hash,
                                              cso_state_kind kind, const void *description,
                                              size_t length);
cso_chained_hash_iter cso_state_cache_find(cso_state_cache *cache, uint32_t hash,
                                           cso_state_kind kind);
void *cso_state_cache_take(cso_state_cache *cache, cso_state_kind kind, uint32_t hash);
void cso_state_cache_for_each(cso_state_cache *cache, cso_state_kind kind,
                              void (*function)(void *record, void *user_data), void *user_data);
void cso_state_cache_set_max_size(cso_state_cache *cache, int32_t max_size);
int32_t cso_state_cache_max_size(const cso_state_cache *cache);
void cso_state_cache_set_trim_callback(cso_state_cache *cache, cso_trim_callback callback,
                                       void *user_data);
// Removes n / 4 + (n - max) entries, lowest buckets first, when the table holds n > max.
void cso_state_cache_default_trim(cso_chained_hash *table, cso_state_kind kind, int32_t max_size,
                                  void *user_data);
// The same count of removals, walking the table in order and sparing records whose driver
// object the owner still uses (the walk stops at the end of the table).
void cso_state_cache_trim_sparing(cso_chained_hash *table, cso_state_kind kind, int32_t max_size,
                                  bool (*in_use)(cso_state_kind kind, const void *object, void *data),
                                  void *data);
