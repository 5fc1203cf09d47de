// rastello_vbuf_backend: the vbuf_backend through which the draw module hands batches of
// post-transform vertices to Rastello's primitive setup.
#pragma once
#include <stdint.h>

#include "pipe/draw/draw_vbuf.h"
#include "pipe/draw/draw_vertex.h"

struct rastello_context;
struct rastello_setup_context;

// The triangles of one 64x64 tile in a binned draw, in the order they were submitted: each
// its three vertices in a row (bin_stride bytes each, 16-byte aligned), so that the tile's
// triangles are read in the order they lie in memory. Where the setup reads no attribute but
// the position of any vertex other than the provoking one (every input flat or the window
// position), a triangle is its provoking vertex whole and then the positions of the other two
// in their order after it (bin_stride + 32 bytes).
struct rastello_bin {
    uint8_t *tris;
    uint32_t bytes, capacity;  // held, allocated
};

struct rastello_vbuf_backend {
    vbuf_backend base;
    rastello_context *ctx;
    rastello_setup_context *setup;
    uint32_t prim;
    uint16_t vertex_size;
    uint16_t vertex_count;
    uint32_t allocated;
    uint8_t *vertices;  // 16-byte aligned
    uint8_t *mapped;    // the batch's vertices
    draw_emit_layout layout;  // the emitted layout
    // Binning of a large draw (rastello_vbuf_begin_bins): each triangle of the batches goes, its
    // vertices copied, to the bin of every tile its bounds touch; the flush draws tile by tile,
    // so a tile stays in the caches while every triangle of the draw over it is drawn. All
    // storage only grows, and goes with the back end.
    bool binning;
    // Binning left on by a draw whose primitive goes on in the next (rastello_vbuf_end_held_bins).
    bool held;
    uint32_t bin_stride;  // bytes of each vertex of the binned triangles
    uint32_t bin_entry;   // bytes of each binned triangle: 3 bin_stride, or bin_stride + 32 (compact)
    bool bin_provoking_last;  // compact: the provoking vertex is the triangle's last
    rastello_bin *bins;  // bin_columns x bin_rows tiles from the origin, row by row
    uint32_t bin_capacity, bin_columns, bin_rows;
    uint32_t binned;  // bin entries held
    size_t binned_bytes;  // bytes of them
    uint32_t bin_first_capacity;  // triangles of a bin's first storage
    // Where the bins' first storage comes from (bin_slab_take): bytes in all, bytes taken.
    uint8_t *bin_slab;
    size_t bin_slab_bytes, bin_slab_used;
    // Of the draw's first triangles: how many, how many started in another bin than the one
    // before, and the last one's first bin.
    uint32_t probe_triangles, probe_moves, probe_bin;
    // The vertices of the eight triangles of a list binned at once, three a triangle (kept here
    // rather than in the walk's frame, where MinGW GCC 12 fails on the walk's entries).
    const uint8_t *bin_group[3 * 8];
    // Of the draw's clip rectangle, for each triangle's bounds (x, y of the low corner, then of
    // the high one): the pixel offsets of its first and last columns and rows, the least and
    // greatest tile columns and rows, and the range the bounds must reach into.
    alignas(16) float bin_offsets[4];
    alignas(16) float bin_first[4];
    alignas(16) float bin_last[4];
    alignas(16) float bin_reach_lo[4];
    alignas(16) float bin_reach_hi[4];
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
// Whether a draw of this many vertices under the bound state is binned: large enough (or a
// part of a primitive that wraps over several draws, wraps), only filled triangles, and
// nothing whose result depends on the order of the tiles (fragment shaders that store or
// count in memory, primitive counts, layers, a geometry stage).
bool rastello_vbuf_bins_suit(const rastello_context *ctx, uint64_t vertices, bool wraps);
// Starts binning the triangles that follow over the tiles of the clip rectangle, for a draw of
// about this many vertices (which sizes the storage); false (nothing changed) when the records
// of the bins cannot be had.
bool rastello_vbuf_begin_bins(rastello_vbuf_backend *b, uint64_t vertices);
// Draws the binned triangles, tile by tile, each tile's in their order; binning goes on.
void rastello_vbuf_flush_bins(rastello_vbuf_backend *b);
// The flush, and binning stops.
void rastello_vbuf_end_bins(rastello_vbuf_backend *b);
// The bins a draw whose primitive goes on in the next draw left binning (PIPE_DRAW_WRAP_NEXT)
// are drawn, and binning stops: before anything but that next draw uses the context's state,
// targets or queries (rastello_guard_hooks), or a draw that does not go on from it.
void rastello_vbuf_end_held_bins(rastello_context *ctx);
