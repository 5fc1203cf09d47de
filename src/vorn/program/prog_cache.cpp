// The program lookup cache: chained buckets, a one-entry memory of the last hit, growth by
// three and clearing once large.
#include "vorn/program/prog_cache.h"

#include <cstdlib>
#include <cstring>

#include "vorn/main/context.h"
#include "vorn/main/stage_program.h"

namespace {

// A hash table from key bytes to generated programs, with collisions chained through the entries.
// Lookups try the last hit first, then the bucket chosen by the hash. An add copies the key, makes
// room if the table is crowded and pushes the entry on its chain. The table grows while it is
// small and is emptied once it is large, so an add can release programs that earlier lookups
// returned.
constexpr uint32_t INITIAL_BUCKETS = 17;

// Frees the entry without unlinking it, so the caller must drop the pointers that lead to it. Each
// add function fills only one of the two program fields, and the null checks pick the matching
// release.
void drop_entry(gl_context_record *ctx, gl_program_cache_entry *e) {
    free(e->key);
    if (e->program != nullptr) _vorn_release_program(ctx, e->program);
    if (e->shader_program != nullptr && ctx->driver.DeleteProgramObject != nullptr)
        ctx->driver.DeleteProgramObject(ctx, e->shader_program);
    free(e);
}

// The bucket array stays allocated, so the cache can be used again straight away.
void clear_entries(gl_context_record *ctx, gl_program_lookup_cache *cache) {
    for (uint32_t b = 0; b < cache->bucket_count; ++b) {
        gl_program_cache_entry *e = cache->buckets[b];
        while (e != nullptr) {
            gl_program_cache_entry *next = e->next;
            drop_entry(ctx, e);
            e = next;
        }
        cache->buckets[b] = nullptr;
    }
    cache->entry_count = 0;
    // The remembered entry has just been freed, and the next lookup would read its key.
    cache->last_hit = nullptr;
}

// Relinks every entry into three times as many buckets; unchanged when the array cannot grow.
void grow(gl_program_lookup_cache *cache) {
    // Sizes run 17, 51, 153, 459, 1377. The caller stops growing at 1000 buckets or more, so 1377
    // is the last.
    const uint32_t count = cache->bucket_count * 3;
    auto **buckets = static_cast<gl_program_cache_entry **>(calloc(count, sizeof(gl_program_cache_entry *)));
    if (buckets == nullptr) return;
    for (uint32_t b = 0; b < cache->bucket_count; ++b) {
        gl_program_cache_entry *e = cache->buckets[b];
        while (e != nullptr) {
            gl_program_cache_entry *next = e->next;
            // The full hash is stored in the entry, so moving it needs no second pass over the
            // key.
            const uint32_t at = e->hash % count;
            e->next = buckets[at];
            buckets[at] = e;
            e = next;
        }
    }
    free(cache->buckets);
    cache->buckets = buckets;
    cache->bucket_count = count;
    cache->last_hit = nullptr;
}

}  // namespace

// Trailing bytes that do not fill a word are left out: a 6-byte key hashes its first 4 bytes, and
// a key under 4 bytes hashes to 0. Keys that differ only in the tail share a bucket and are told
// apart by the full comparison in the lookup.
uint32_t _vorn_program_cache_hash(const void *key, uint32_t key_size) {
    const auto *bytes = static_cast<const unsigned char *>(key);
    uint32_t h = 0;
    for (uint32_t i = 0; i + 4 <= key_size; i += 4) {
        uint32_t w;
        // Copying the word out avoids any demand on the key's alignment.
        std::memcpy(&w, bytes + i, 4);
        h += w;
        h *= 1025u;
        h ^= h >> 6;
    }
    return h;
}

gl_program_lookup_cache *_vorn_program_cache_create() {
    auto *cache = static_cast<gl_program_lookup_cache *>(calloc(1, sizeof(gl_program_lookup_cache)));
    if (cache == nullptr) return nullptr;
    cache->buckets = static_cast<gl_program_cache_entry **>(calloc(INITIAL_BUCKETS, sizeof(gl_program_cache_entry *)));
    if (cache->buckets == nullptr) {
        free(cache);
        return nullptr;
    }
    cache->bucket_count = INITIAL_BUCKETS;
    return cache;
}

namespace {

gl_program_cache_entry *find_entry(gl_program_lookup_cache *cache, const void *key, uint32_t key_size) {
    gl_program_cache_entry *hit = cache->last_hit;
    // A repeated lookup of the same key ends here without computing the hash.
    if (hit != nullptr && hit->key_size == key_size && std::memcmp(hit->key, key, key_size) == 0) return hit;
    const uint32_t h = _vorn_program_cache_hash(key, key_size);
    for (gl_program_cache_entry *e = cache->buckets[h % cache->bucket_count]; e != nullptr; e = e->next) {
        if (e->hash == h && e->key_size == key_size && std::memcmp(e->key, key, key_size) == 0) {
            cache->last_hit = e;
            return e;
        }
    }
    return nullptr;
}

bool add_entry(gl_context_record *ctx, gl_program_lookup_cache *cache, const void *key, uint32_t key_size,
               gl_stage_program *prog, gl_glsl_program *shader_program) {
    auto *e = static_cast<gl_program_cache_entry *>(calloc(1, sizeof(gl_program_cache_entry)));
    // malloc(0) may return null, which would look like a failure for an empty key, so at least one
    // byte is requested.
    void *copy = malloc(key_size > 0 ? key_size : 1);
    if (e == nullptr || copy == nullptr) {
        free(e);
        free(copy);
        return false;
    }
    std::memcpy(copy, key, key_size);
    e->hash = _vorn_program_cache_hash(key, key_size);
    e->key_size = key_size;
    e->key = copy;
    e->program = prog;
    e->shader_program = shader_program;
    // The test counts entries before the new one. With 17 buckets the limit is 25.5, so the add
    // that finds 26 entries triggers growth.
    if (static_cast<double>(cache->entry_count) > 1.5 * static_cast<double>(cache->bucket_count)) {
        if (cache->bucket_count < 1000)
            grow(cache);
        else
            clear_entries(ctx, cache);
    }
    cache->entry_count++;
    // The bucket is chosen after the resize, because growth changes the bucket count and with it
    // the remainder.
    const uint32_t at = e->hash % cache->bucket_count;
    e->next = cache->buckets[at];
    cache->buckets[at] = e;
    return true;
}

}  // namespace

// Both kinds of program share one key space. A key added with a GLSL program is found here too,
// but gives null because its stage program field is empty.
gl_stage_program *_vorn_program_cache_find(gl_program_lookup_cache *cache, const void *key, uint32_t key_size) {
    const gl_program_cache_entry *e = find_entry(cache, key, key_size);
    return e != nullptr ? e->program : nullptr;
}

gl_glsl_program *_vorn_shader_program_cache_find(gl_program_lookup_cache *cache, const void *key, uint32_t key_size) {
    const gl_program_cache_entry *e = find_entry(cache, key, key_size);
    return e != nullptr ? e->shader_program : nullptr;
}

bool _vorn_program_cache_add(gl_context_record *ctx, gl_program_lookup_cache *cache, const void *key,
                             uint32_t key_size, gl_stage_program *prog) {
    return add_entry(ctx, cache, key, key_size, prog, nullptr);
}

bool _vorn_shader_program_cache_add(gl_context_record *ctx, gl_program_lookup_cache *cache, const void *key,
                                    uint32_t key_size, gl_glsl_program *prog) {
    return add_entry(ctx, cache, key, key_size, nullptr, prog);
}

void _vorn_program_cache_destroy(gl_context_record *ctx, gl_program_lookup_cache *cache) {
    clear_entries(ctx, cache);
    free(cache->buckets);
    free(cache);
}
