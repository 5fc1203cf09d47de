// The translate cache: converters keyed by their whole description.
#include <stdlib.h>
#include <string.h>

#include "pipe/draw/translate.h"
#include "pipe/util/cso_hash.h"

// Finds or builds converters by description: a lookup hashes the used bytes and then compares
// whole descriptions under that hash key. On a miss the generated-code form is tried before the
// generic one, and the result is stored so that later lookups return the same pointer. The cache
// owns the converters it stores and releases them when it is freed, so callers must neither
// release them nor use them after translate_cache_free.
uint32_t translate_desc_hash(const translate_desc &desc) {
    return cso_hash_key_words(&desc, translate_desc_key_size(desc));
}

bool translate_desc_key_equal(const translate_desc &a, const translate_desc &b) {
    // The counts are compared first because they set the memcmp length: two elements give 8 + 48 =
    // 56 bytes.
    return a.nr_elements == b.nr_elements && memcmp(&a, &b, translate_desc_key_size(a)) == 0;
}

translate *translate_create(const translate_desc *desc) {
    if (desc->nr_elements > TRANSLATE_MAX_ELEMENTS) return nullptr;
    if (translate *t = translate_sse_create(desc)) return t;
    return translate_generic_create(desc);
}

translate_cache *translate_cache_create() {
    auto *cache = static_cast<translate_cache *>(calloc(1, sizeof(translate_cache)));
    if (!cache) return nullptr;
    cache->hash = cso_chained_hash_new();
    if (!cache->hash) {
        free(cache);
        return nullptr;
    }
    return cache;
}

translate *translate_cache_find(translate_cache *cache, const translate_desc *desc) {
    if (desc->nr_elements > TRANSLATE_MAX_ELEMENTS) return nullptr;
    const uint32_t key = translate_desc_hash(*desc);
    // The whole 800 bytes are compared: the desc copy sits first in every translate.
    if (void *found = cso_chained_hash_find_key(cache->hash, key, desc, TRANSLATE_DESC_SIZE))
        return static_cast<translate *>(found);
    translate *t = translate_create(desc);
    if (!t) return nullptr;
    const cso_chained_hash_iter it = cso_chained_hash_insert(cache->hash, key, t);
    // Without a node the cache would not own the converter, and nothing would release it later.
    if (!it.node) {
        t->release(t);
        return nullptr;
    }
    return t;
}

void translate_cache_free(translate_cache *cache) {
    if (!cache) return;
    for (cso_chained_hash_iter it = cso_chained_hash_first(cache->hash); !cso_chained_hash_iter_at_end(it);
         it = cso_chained_hash_next(it)) {
        if (auto *t = static_cast<translate *>(cso_chained_hash_iter_value(it))) t->release(t);
    }
    cso_chained_hash_free(cache->hash);
    free(cache);
}
