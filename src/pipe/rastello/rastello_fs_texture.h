// The texture fragment-shader variant: programs of the fixed-function "texture, or texture
// times colour" shape run without the machine.
#pragma once
#include <stdint.h>

#include "os/os_vector_calls.h"
#include "pipe/rastello/rastello_texture.h"
#include "pipe/zirc/zirc_interp.h"

struct rastello_fs_variant;
struct rastello_quad;
struct rastello_tile_cache;
struct zirc_interp;

// The plan of a texture program: one projected 2-D sample of an interpolated coordinate,
// optionally multiplied by an interpolated colour, into colour 0.
struct rastello_fs_texture {
    uint16_t coord_reg;  // input register of the coordinate (s, t and the divisor q in w)
    uint16_t color_reg;  // input register of the colour, or its constant (modulate only)
    uint8_t coord_mode;  // ZIRC_INTERPOLATE_CONSTANT, LINEAR, PERSPECTIVE or COLOR
    uint8_t color_mode;
    uint8_t modulate;     // the texel is multiplied by the colour
    uint8_t perspective;  // some input may be divided by w
    uint8_t color_constant;  // the colour is register color_reg of constant buffer 0
    uint32_t unit;        // sampler view and sampler unit
    uint32_t input_end;   // one past the highest input register read
};

// Fills v->texture and returns true when the variant's program has exactly one of the shapes
// the fixed-function generator emits for a 2-D texture with GL_REPLACE or GL_MODULATE:
//   MOV TEMP[a].xy, IN[t].xyyy; MOV TEMP[a].w, IN[t].wwww; TXP TEMP[a], TEMP[a], SAMP[u], 2D;
//   [MUL TEMP[a], TEMP[a], IN[c] or CONST[c];] MOV OUT[colour 0], TEMP[a]; END
// (or RECT for 2D), with no modifiers, saturation, predicates or texel offsets.
bool rastello_plan_fs_texture(rastello_fs_variant *v);

// The run of a planned texture program: the inputs interpolated, the coordinate divided and
// sampled, the texel multiplied, each as the machine does it. No pixel is killed.
using rastello_fs_run_fn = bool (*)(rastello_fs_variant *v, zirc_interp *m, rastello_quad *q);
bool rastello_fs_texture_run(rastello_fs_variant *v, zirc_interp *m, rastello_quad *q);
#if defined(__x86_64__) || defined(__i386__)
#define RASTELLO_FS_TEXTURE_AVX2 1
// The same run compiled for processors with AVX2 (only to be called on one), same bits.
bool rastello_fs_texture_run_avx2(rastello_fs_variant *v, zirc_interp *m, rastello_quad *q);
#else
#define RASTELLO_FS_TEXTURE_AVX2 0
#endif
// The run for this processor.
rastello_fs_run_fn rastello_fs_texture_run_for_cpu();

// The run over a batch of one primitive's quads, with the same results quad for quad: the
// quads that go on are put in kept (the first always) and their count returned.
using rastello_fs_batch_fn = uint32_t (*)(rastello_fs_variant *v, zirc_interp *m, rastello_quad **quads, uint32_t count,
                                          rastello_quad **kept);
uint32_t rastello_fs_texture_batch(rastello_fs_variant *v, zirc_interp *m, rastello_quad **quads, uint32_t count,
                                   rastello_quad **kept);
#if RASTELLO_FS_TEXTURE_AVX2
uint32_t rastello_fs_texture_batch_avx2(rastello_fs_variant *v, zirc_interp *m, rastello_quad **quads, uint32_t count,
                                        rastello_quad **kept);
#endif
// The batch run for this processor.
rastello_fs_batch_fn rastello_fs_texture_batch_for_cpu();

// The batch run and the blend stage's work at once, for a blend stage that writes by
// rastello_blend8::blend_words (order and mode as rastello_blend_runs_pairs8 gives them)
// into tile cache tc's packed tiles, after a depth stage that passes the quads on: the same
// bytes as the two stages. False, with nothing done, for a batch it does not take (those of
// the vector kernels' kinds, by the linear rule, with a colour).
// What it finds for a batch from the primitive's planes, the sampled level and the blend is
// kept in found (one record per context, its valid flag cleared at every begin of the quad
// stages, which every state change comes before) and taken as it is by the next batches
// whose planes, machine records and texture mapping are the ones it was found from.
// columns: the caller's record of recent tile columns' texture coordinates (one per context,
// from rastello_new_fs_texture_columns), or null.
struct rastello_fs_texture_found;
struct rastello_fs_texture_columns;
using rastello_fs_blend8_fn = bool(OS_VECTOR_CALLS *)(rastello_fs_variant *v, zirc_interp *m, rastello_quad **quads,
                                                      uint32_t count, rastello_tile_cache *tc, uint32_t order, uint32_t mode,
                                                      rastello_fs_texture_found *found,
                                                      rastello_fs_texture_columns *columns);
#if RASTELLO_FS_TEXTURE_AVX2
OS_VECTOR_CALLS bool rastello_fs_texture_blend8_avx2(rastello_fs_variant *v, zirc_interp *m, rastello_quad **quads,
                                                     uint32_t count, rastello_tile_cache *tc, uint32_t order, uint32_t mode,
                                                     rastello_fs_texture_found *found,
                                                     rastello_fs_texture_columns *columns);
#endif
// A record for the fused run (null when out of memory), and its release.
rastello_fs_texture_columns *rastello_new_fs_texture_columns();
void rastello_free_fs_texture_columns(rastello_fs_texture_columns *c);

// The record of rastello_fs_blend8_fn: what was found (level, colour, planes, the run and
// where the coordinates are bounded) and what from (the key: the variant, the blend, the
// machine's plane records, the bytes of the planes read and the texture cache's mapping).
union rastello_tile;
struct rastello_tile_packed8;
struct rastello_texture_tile_cache;
using rastello_fs_pair_blend_fn = void(OS_VECTOR_CALLS *)(const rastello_fs_texture_found &f, rastello_quad **quads,
                                                          uint32_t count, rastello_tile *tile,
                                                          const rastello_tile_packed8 &pk);
// The run of a separable batch by tile rows; false, with nothing done, for a batch it does not take.
using rastello_fs_rows_blend_fn = bool(OS_VECTOR_CALLS *)(const rastello_fs_texture_found &f, rastello_quad **quads,
                                                          uint32_t count, rastello_tile *tile,
                                                          const rastello_tile_packed8 &pk,
                                                          rastello_fs_texture_columns *columns);
struct pipe_resource;
struct rastello_fs_texture_found {
    bool valid;  // false: nothing found since the begin
    // The key.
    const rastello_fs_variant *variant;
    const zirc_plane_coef *coefs, *pos;
    uint32_t plane_count;
    uint8_t flat, order, mode;
    uint8_t planes_read;  // the machine's records cover the inputs: planes holds what they held
    zirc_plane_coef planes[3];  // coordinate, colour and position planes as read
    const rastello_texture_tile_cache *texture;  // null: no mapping read
    const uint8_t *mapped;
    uint32_t mapped_level, mapped_stride;
    int32_t mapped_layer;
    // What was found; taken false: the batches go the stages' way.
    bool taken;
    uint8_t kind, color;
    const uint8_t *data;
    int32_t W, H, stride;
    const pipe_resource *resource;  // the sampled texture, and its count of writes when found
    uint32_t modified;
    alignas(16) float same[4];
    // The runs with the floor's bounds kept (0) and left out (1, only when the colour lies in
    // [+0, 1]); every quad at 0 <= x0 < bounded_x, 0 <= y0 < bounded_y has bounded coordinates.
    rastello_fs_pair_blend_fn run[2];
    // Null, or the run by rows of a batch with bounded coordinates whose s does not change
    // along y nor t along x (the colour the same everywhere, in [+0, 1]).
    rastello_fs_rows_blend_fn rows;
    uint32_t bounded_x, bounded_y;
    // A mipmapped view's (the mipmapped kinds'): its sampler, whose level of detail picks the
    // levels, the view's levels first..last, and whether the mip filter is linear.
    const rastello_sampler *sampler;
    uint32_t first_level, last_level;
    uint8_t mip_linear;
    rastello_bytes4_level levels[RASTELLO_MAX_LEVELS];
};
// The fused run for this processor, or null where there is none.
rastello_fs_blend8_fn rastello_fs_texture_blend8_for_cpu();
