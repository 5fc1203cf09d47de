// The 2x2 quad of fragments and the quad-stage record of the fragment pipeline.
//
// Lanes of a quad: pixel 0 (x0, y0), 1 (x0+1, y0), 2 (x0, y0+1), 3 (x0+1, y0+1). Colours are
// channel-major: four lanes of red, then green, blue, alpha.
#pragma once
#include <stdint.h>

#include "os/os_vector_calls.h"
#include "pipe/p_defines.h"
#include "pipe/zirc/zirc_interp.h"

struct rastello_context;

struct alignas(16) rastello_quad {
    // input
    int32_t x0, y0;  // both even
    uint32_t layer;
    uint32_t facing;  // 0 front, 1 back
    float coverage[4];
    // inout
    uint32_t mask;  // bit i: pixel i alive
    // output (aligned: the stages move its channels as whole vectors)
    alignas(16) float color[PIPE_MAX_COLOR_BUFS][4][4];
    float depth[4];
    uint8_t stencil[4];
    const zirc_plane_coef *pos_coef;  // shared by every quad of the setup
    const zirc_plane_coef *coef;
};

struct rastello_quad_stage {
    rastello_context *ctx;
    rastello_quad_stage *next;
    // Called once before a batch of primitives; each calls the next stage's begin.
    void (*begin)(rastello_quad_stage *stage);
    // Called for every batch of a primitive's quads, from the setup's per-triangle chain.
    void (OS_VECTOR_CALLS *run)(rastello_quad_stage *stage, rastello_quad **quads, uint32_t count);
    void (*destroy)(rastello_quad_stage *stage);
};

// The stages, made with the context. The early stage heads the early-depth chain: it does the
// work of the depth, shading and blend stages itself for their commonest state, and passes
// every other state on to them.
rastello_quad_stage *rastello_new_shade_stage(rastello_context *ctx);
rastello_quad_stage *rastello_new_depth_test_stage(rastello_context *ctx);
rastello_quad_stage *rastello_new_blend_stage(rastello_context *ctx);
rastello_quad_stage *rastello_new_early_stage(rastello_context *ctx);
// A triangle's pixels as rows of spans, for rastello_early_rows: row k (y + k) covers the
// pixels [window + l, window + r) where spans[k] = l | r << 16 (l, r at most 32; none where
// it is 0), the leftmost from least, the rightmost to reach. Rows lie in the clip rectangle
// and in at most two tile rows, spans in its columns and in at most two tile columns.
struct rastello_span_rows {
    const zirc_plane_coef *pos_coef, *coef;  // the planes the triangle's quads would carry
    uint32_t layer;
    int32_t window, y, rows;  // window and y even
    int32_t least, reach;
    const int32_t *spans;
};
// The span rows through the early stage's fused run where the stage is settled on a state it
// runs that way (the same results as the triangle's quads in its batches, tile by tile);
// false, with nothing done, elsewhere.
OS_VECTOR_CALLS bool rastello_early_rows(rastello_context *ctx, const rastello_span_rows &rows);
// Rebuilds the chain: early depth test when the shader cannot change depth or coverage.
void rastello_choose_quad_chain(rastello_context *ctx);

// Choices the stages make at their first batch after a begin, which the early stage repeats.
// True when the depth stage only tests and writes depth (no alpha or stencil test, no query,
// depth clipping on, depth from the position plane, a function other than NEVER).
bool rastello_depth_writes_only(const rastello_context *ctx);
// The byte order (rastello_packed8_order) of buffer 0's packed tiles when the blend stage
// stores colour 0 into them without blending, logic op or colour mask; 0 otherwise.
uint32_t rastello_blend_store8_order(const rastello_context *ctx);
// How the blend stage writes colour 0 into buffer 0's packed 8-bit tiles: by the additive or
// the alpha blend of rastello_blend8::blend_pair, or stored without reading the pixels (which
// gives the bytes of rastello_blend8::blend_words' plain store for colours in [+0, 1]).
enum rastello_blend8_mode : uint8_t { RASTELLO_BLEND8_ADD, RASTELLO_BLEND8_ALPHA, RASTELLO_BLEND8_STORE };
// What the stages chose at their first batch, for a stage that does their work itself: the
// depth stage passes its quads on unchanged; the blend stage writes colour 0 into buffer 0's
// RGBA8 or BGRA8 packed tiles (order) by mode (a rastello_blend8_mode).
bool rastello_depth_passes_through(const rastello_quad_stage *s);
bool rastello_blend_runs_pairs8(const rastello_quad_stage *s, uint32_t *order, uint32_t *mode);

inline uint32_t rastello_mask_count(uint32_t mask) { return static_cast<uint32_t>(__builtin_popcount(mask & 0xFu)); }
