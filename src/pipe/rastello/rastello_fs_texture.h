// The texture fragment-shader variant: programs of the fixed-function "texture, or texture
// times colour" shape run without the machine.
#pragma once
#include <stdint.h>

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

// The batch run and the blend stage's work at once, for a blend stage that blends by
// rastello_blend8::blend_pair (order and alpha as rastello_blend_runs_pairs8 gives them)
// into tile cache tc's packed tiles, after a depth stage that passes the quads on: the same
// bytes as the two stages. False, with nothing done, for a batch it does not take (those of
// the vector kernels' kinds, by the linear rule, with a colour).
// columns: the caller's record of recent tile columns' texture coordinates (one per context,
// from rastello_new_fs_texture_columns), or null.
struct rastello_fs_texture_columns;
using rastello_fs_blend8_fn = bool (*)(rastello_fs_variant *v, zirc_interp *m, rastello_quad **quads, uint32_t count,
                                       rastello_tile_cache *tc, uint32_t order, bool alpha, rastello_fs_texture_columns *columns);
#if RASTELLO_FS_TEXTURE_AVX2
bool rastello_fs_texture_blend8_avx2(rastello_fs_variant *v, zirc_interp *m, rastello_quad **quads, uint32_t count,
                                     rastello_tile_cache *tc, uint32_t order, bool alpha, rastello_fs_texture_columns *columns);
#endif
// A record for the fused run (null when out of memory), and its release.
rastello_fs_texture_columns *rastello_new_fs_texture_columns();
void rastello_free_fs_texture_columns(rastello_fs_texture_columns *c);
// The fused run for this processor, or null where there is none.
rastello_fs_blend8_fn rastello_fs_texture_blend8_for_cpu();
