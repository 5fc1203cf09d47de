// The program lookup cache: generated programs keyed by a byte string of the state they serve.
#pragma once
#include <cstdint>

struct gl_context_record;
struct gl_stage_program;
struct gl_glsl_program;

struct gl_program_cache_entry {
    uint32_t hash;
    uint32_t key_size;
    void *key;                 // owned copy
    gl_stage_program *program; // one reference, held by the cache
    gl_glsl_program *shader_program;  // or a generated GLSL program, owned by the cache
    gl_program_cache_entry *next;
};

struct gl_program_lookup_cache {
    gl_program_cache_entry **buckets;
    gl_program_cache_entry *last_hit;
    uint32_t bucket_count;
    uint32_t entry_count;
};

// A cache of 17 empty buckets, or null.
gl_program_lookup_cache *_vorn_program_cache_create();
// The cached program for the key, or null; the reference count is not changed.
gl_stage_program *_vorn_program_cache_find(gl_program_lookup_cache *cache, const void *key, uint32_t key_size);
// Inserts the program, taking over the caller's reference. False when the entry cannot be
// made: the caller keeps its reference and nothing is cached.
[[nodiscard]] bool _vorn_program_cache_add(gl_context_record *ctx, gl_program_lookup_cache *cache,
                                           const void *key, uint32_t key_size, gl_stage_program *prog);
// The same for generated GLSL programs: the cache owns each one and deletes it through
// gl_driver_hooks.DeleteProgramObject when it drops the entry.
gl_glsl_program *_vorn_shader_program_cache_find(gl_program_lookup_cache *cache, const void *key, uint32_t key_size);
[[nodiscard]] bool _vorn_shader_program_cache_add(gl_context_record *ctx, gl_program_lookup_cache *cache,
                                                  const void *key, uint32_t key_size, gl_glsl_program *prog);
// Drops every entry (releasing its program) and frees the cache.
void _vorn_program_cache_destroy(gl_context_record *ctx, gl_program_lookup_cache *cache);
// The key hash: whole 32-bit words only.
uint32_t _vorn_program_cache_hash(const void *key, uint32_t key_size);
