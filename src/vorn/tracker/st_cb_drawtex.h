// glDrawTexOES: a screen-aligned rectangle textured by every unit whose texture is 2-D.
#pragma once
#include <stdint.h>

struct gl_driver_hooks;
struct pipe_context;
struct st_tracker_context;

constexpr uint32_t ST_DRAWTEX_CACHE_SIZE = 64;
constexpr uint32_t ST_DRAWTEX_MAX_ATTRIBS = 32;

// Passthrough vertex shaders by attribute semantics, oldest first.
struct st_drawtex_vs_cache {
    struct entry {
        void *shader;
        uint32_t count;
        uint32_t names[ST_DRAWTEX_MAX_ATTRIBS];
        uint32_t indexes[ST_DRAWTEX_MAX_ATTRIBS];
    } entries[ST_DRAWTEX_CACHE_SIZE];
    uint32_t count;
};

// The cached shader of these semantics, made when missing; a full cache gives up its oldest
// entry. Null only when the shader cannot be made.
void *st_drawtex_vs_lookup(pipe_context *pipe, st_drawtex_vs_cache *cache, uint32_t count, const uint32_t *names,
                           const uint32_t *indexes);
void st_drawtex_release(st_tracker_context *st);
void st_install_drawtex_hook(gl_driver_hooks *hooks);
