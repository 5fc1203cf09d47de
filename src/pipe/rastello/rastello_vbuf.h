// rastello_vbuf_backend: the vbuf_backend through which the draw module hands batches of
// post-transform vertices to Rastello's primitive setup.
#pragma once
#include <stdint.h>

#include "pipe/draw/draw_vbuf.h"
#include "pipe/draw/draw_vertex.h"

struct rastello_context;
struct rastello_setup_context;

struct rastello_vbuf_backend {
    vbuf_backend base;
    rastello_context *ctx;
    rastello_setup_context *setup;
    uint32_t prim;
    uint16_t vertex_size;
    uint16_t vertex_count;
    uint32_t allocated;
    uint8_t *vertices;  // 16-byte aligned
    draw_emit_layout layout;  // the emitted layout
};

rastello_vbuf_backend *rastello_vbuf_create(rastello_context *ctx);
void rastello_vbuf_destroy(rastello_vbuf_backend *backend);
inline vbuf_backend *rastello_vbuf_base(rastello_vbuf_backend *b) { return &b->base; }
// Rebuilds the emitted and setup layouts when the derived-state update marked them stale.
void rastello_update_vertex_layouts(rastello_context *ctx);
// Runs a batch of vertices (rows of 4-float attributes, attribute 0 the window position)
// through the primitive walk of the type.
void rastello_vbuf_walk_sequential(rastello_vbuf_backend *b, uint32_t first, uint32_t count);
void rastello_vbuf_walk_indexed(rastello_vbuf_backend *b, const uint16_t *indices, uint32_t count);
