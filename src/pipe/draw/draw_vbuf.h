// The back-end interface through which the module hands finished vertices to a driver,
// and the "vbuf" stage that ends the primitive pipeline in front of it.
#pragma once
#include <stdint.h>

#include "pipe/draw/draw_pipe.h"
#include "pipe/draw/draw_vertex.h"
#include "pipe/p_state.h"

struct draw_pipeline_statistics;

// Owned by the driver; destroyed through its own hook by its owner (the vbuf stage when
// one was made over it).
struct vbuf_backend {
    uint32_t max_indices;  // largest index count of one draw_indexed call
    uint32_t max_vertex_buffer_bytes;  // reserve_vertices must provide up to this many bytes

    /* 0 */ bool (*needs_pipeline)(vbuf_backend *backend, const pipe_raster_desc *raster,
                                   uint32_t prim);  // may be null
    // The layout for the primitive type set last; valid until the next set_primitive_type.
    /* 1 */ const draw_emit_layout *(*emit_layout)(vbuf_backend *backend);
    /* 2 */ bool (*reserve_vertices)(vbuf_backend *backend, uint16_t vertex_size, uint16_t count);
    /* 3 */ void *(*map_vertices)(vbuf_backend *backend);
    /* 4 */ void (*unmap_vertices)(vbuf_backend *backend, uint16_t first, uint16_t last);
    /* 5 */ void (*set_primitive_type)(vbuf_backend *backend, uint32_t prim);
    /* 6 */ void (*draw_indexed)(vbuf_backend *backend, const uint16_t *indices, uint32_t count);
    /* 7 */ void (*draw_sequential)(vbuf_backend *backend, uint32_t first, uint32_t count);
    /* 8 */ void (*release_vertices)(vbuf_backend *backend);
    /* 9 */ void (*destroy_backend)(vbuf_backend *backend);
    /* 10 */ void (*add_stream_output_counts)(vbuf_backend *backend, uint32_t primitives_written,
                                              uint32_t primitives_generated);
    /* 11 */ void (*add_pipeline_statistics)(vbuf_backend *backend,
                                             const draw_pipeline_statistics *statistics);
};

// The final stage over a back end; null when an allocation fails (the back end is then
// destroyed as well).
draw_prim_stage *draw_new_vbuf_stage(draw_module *draw, vbuf_backend *backend);
