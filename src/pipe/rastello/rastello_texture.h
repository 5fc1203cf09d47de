// Texture sampling records: sampler objects with their chosen wrap and mip functions, sampler
// views, the per-stage zirc_sampler, and the texture tile cache the texel lookups read.
#pragma once
#include <math.h>
#include <stdint.h>

#include <bit>

#include "pipe/format/u_format_conv.h"
#include "pipe/p_context.h"
#include "pipe/p_state.h"
#include "pipe/rastello/rastello_driver.h"
#include "pipe/rastello/rastello_resource.h"
#include "os/os_vector_calls.h"
#include "pipe/util/u_math.h"
#include "pipe/zirc/zirc_interp.h"

struct rastello_context;
struct rastello_sampler;
struct rastello_sampler_view;
struct rastello_stage_sampler;

// ---- texture tile cache ----

constexpr uint32_t RASTELLO_TEX_TILE_SIZE = 32;
// A buffer texture's elements, in rows of this many: the tile key's 9-bit column field then
// covers every element of a row, and the rows take the key's row field.
constexpr uint32_t RASTELLO_TEX_BUFFER_ROW = RASTELLO_TEX_TILE_SIZE * 512;
constexpr uint32_t RASTELLO_TEX_TILE_ENTRIES = 16;
// The entries form this many sets of RASTELLO_TEX_TILE_ENTRIES / RASTELLO_TEX_TILE_SETS ways:
// set k holds the entries k, k + SETS, k + 2 SETS, ...; a key's home entry is one of its set's.
constexpr uint32_t RASTELLO_TEX_TILE_SETS = 4;
constexpr uint64_t RASTELLO_TEX_KEY_INVALID = uint64_t{1} << 36;

struct alignas(16) rastello_tex_tile {
    uint64_t key;
    uint64_t used;  // the cache's use count at this tile's last lookup
    float texels[RASTELLO_TEX_TILE_SIZE * RASTELLO_TEX_TILE_SIZE][4];  // or 32-bit integers
};

struct rastello_texture_tile_cache {
    pipe_context *context;
    pipe_resource *texture;  // counted reference
    uint32_t seen_modified;
    pipe_mapping *mapping;
    const uint8_t *data;
    uint32_t mapped_level;
    int32_t mapped_layer;  // -1 forces a new mapping
    uint32_t swizzle[4];
    pipe_format format;
    uint8_t depth_stencil;
    uint8_t pure_uint, pure_sint;
    rastello_tex_tile *last_tile;  // rastello_tex_no_tile until a tile is loaded
    uint64_t uses;  // tile lookups past the last-tile shortcut, which the ways' replacement orders
    // The RASTELLO_TEX_TILE_ENTRIES tiles (256 KB), allocated at the first tile load: most of
    // a context's caches are never read.
    rastello_tex_tile *entries;
};

// The tile a cache without entries names as its last tile: its key is invalid, so no lookup
// matches it, and its texels (zero) are what a tile load gives when memory runs out.
extern rastello_tex_tile rastello_tex_no_tile;

constexpr uint64_t rastello_tex_key(uint32_t x, uint32_t y, uint32_t z, uint32_t level) {
    return uint64_t((x / RASTELLO_TEX_TILE_SIZE) & 0x1FFu) | (uint64_t((y / RASTELLO_TEX_TILE_SIZE) & 0x1FFu) << 9) |
           (uint64_t(z & 0x3FFFu) << 18) | (uint64_t(level & 0xFu) << 32);
}
constexpr uint32_t rastello_tex_key_slot(uint64_t key) {
    const uint32_t col = key & 0x1FFu, row = (key >> 9) & 0x1FFu, z = (key >> 18) & 0x3FFFu, lvl = (key >> 32) & 0xFu;
    return (col + 9 * row + z + 7 * lvl) % RASTELLO_TEX_TILE_ENTRIES;
}

// Texels of a view of this format hold depth (a depth-stencil format read as depth), or 32-bit
// integers (pure integer formats, stencil views included) in the tiles.
bool rastello_tex_format_reads_depth(pipe_format format);
bool rastello_tex_format_reads_integers(pipe_format format);
rastello_texture_tile_cache *rastello_tex_cache_create(pipe_context *context);
void rastello_tex_cache_destroy(rastello_texture_tile_cache *tc);
void rastello_tex_cache_set_view(rastello_texture_tile_cache *tc, const pipe_sampler_view *view);
bool rastello_tex_cache_matches_view(const rastello_texture_tile_cache *tc, const pipe_sampler_view *view);
rastello_tex_tile *rastello_tex_cache_get_tile(rastello_texture_tile_cache *tc, uint64_t key);
void rastello_tex_cache_invalidate(rastello_texture_tile_cache *tc);
// The stored texels of one level and layer through the cache's mapping (rows stride bytes
// apart), or null when that level cannot be mapped.
const uint8_t *rastello_tex_cache_remap(rastello_texture_tile_cache *tc, uint32_t level, uint32_t z, uint32_t *stride);
inline const uint8_t *rastello_tex_cache_map(rastello_texture_tile_cache *tc, uint32_t level, uint32_t z,
                                             uint32_t *stride) {
    if (!(tc->data && tc->mapped_level == level && tc->mapped_layer == int32_t(z)))
        return rastello_tex_cache_remap(tc, level, z, stride);
    *stride = tc->mapping->stride;
    return tc->data;
}
// The texel (x, y) of level and z, through the last-tile shortcut.
inline const float *rastello_tex_cache_texel(rastello_texture_tile_cache *tc, uint32_t x, uint32_t y, uint32_t z,
                                             uint32_t level) {
    const uint64_t key = rastello_tex_key(x, y, z, level);
    rastello_tex_tile *t = tc->last_tile->key == key ? tc->last_tile : rastello_tex_cache_get_tile(tc, key);
    return t->texels[(y % RASTELLO_TEX_TILE_SIZE) * RASTELLO_TEX_TILE_SIZE + (x % RASTELLO_TEX_TILE_SIZE)];
}

// ---- sampling functions ----

// Per lane: coordinates, level, face, offsets and the gather request of one image filter call.
struct rastello_img_args {
    float s, t, p;
    uint32_t level;
    uint32_t face;
    const int8_t *offsets;
    uint8_t gather;
    uint8_t gather_comp;
};
struct rastello_filter_args {
    zirc_sample_control control;
    const int8_t *offsets;
    const float (*derivatives)[2][4];  // explicit d/dx, d/dy per coordinate and lane (control 4), or null
    // The coordinates the quad's implicit derivatives are taken of (a cube's one face for the
    // whole quad), or null: the sampled s and t.
    const float *deriv_s = nullptr, *deriv_t = nullptr;
};

using rastello_wrap_nearest_fn = int32_t (*)(float s, int32_t size, int32_t offset);
using rastello_wrap_linear_fn = void (*)(float s, int32_t size, int32_t offset, int32_t *i0, int32_t *i1, float *w);
using rastello_img_filter_fn = void (*)(rastello_sampler_view *view, const rastello_sampler *sampler,
                                        const rastello_img_args *args, float rgba[4]);
// The per-quad sampling chain (sample function, mip filter, the quad kernels under them) calls
// in the vector convention: it is entered once per batch from the texture fragment variant, or
// once per quad from the stage sampler's hook, and each of its out-of-line levels would else
// save and restore the vector registers it uses (os_vector_calls.h).
using rastello_mip_filter_fn = void (OS_VECTOR_CALLS *)(rastello_sampler_view *view, const rastello_sampler *sampler,
                                        rastello_img_filter_fn min, rastello_img_filter_fn mag, const float s[4],
                                        const float t[4], const float p[4], const float c0[4], const float c1[4],
                                        const rastello_filter_args *args, float rgba[4][4]);
using rastello_lambda_fn = float (*)(const rastello_sampler_view *view, const float s[4], const float t[4],
                                     const float p[4]);
using rastello_sample_fn = void (OS_VECTOR_CALLS *)(rastello_sampler_view *view, const rastello_sampler *sampler, const float s[4],
                                    const float t[4], const float p[4], const float c0[4], const float c1[4],
                                    const rastello_filter_args *args, float rgba[4][4]);

struct rastello_sampler {
    pipe_sampler_desc desc;
    // The texture's and the unit's LOD bias (desc.lod_bias) clamped to the largest bias; a
    // shader's bias joins desc.lod_bias before that clamp.
    float lod_bias;
    uint8_t min_mag_equal_repeat_linear;
    uint8_t min_mag_equal;
    uint32_t min_img_filter;  // 0 nearest, 1 linear
    rastello_wrap_nearest_fn nearest_texcoord_s, nearest_texcoord_t, nearest_texcoord_p;
    rastello_wrap_linear_fn linear_texcoord_s, linear_texcoord_t, linear_texcoord_p;
    rastello_mip_filter_fn mip_filter;
    // Normalized coordinates, no mipmaps, one image filter, no compare, wrap s and t each
    // repeat or clamp to edge: with a view of 8-bit texels (texel8) the quad filter reads the
    // stored texels directly.
    uint8_t direct2d;
    uint8_t direct_repeat_linear;  // direct2d with linear filtering and both wraps repeat
    uint8_t direct_repeat_nearest;  // direct2d with nearest filtering and both wraps repeat
    uint8_t direct_edge_nearest;  // direct2d with nearest filtering and both wraps clamp to edge
};

// The 8-bit layouts the direct quad filter reads: 2D views of four 8-bit unorm channels
// without a swizzle.
enum rastello_texel8 : uint8_t { RASTELLO_TEXEL8_NONE, RASTELLO_TEXEL8_RGBA, RASTELLO_TEXEL8_BGRA };

// The layouts of four 8-bit unorm channels a texel that the mip filters read from the stored
// bytes for every wrap mode and size (2D, 2D array and cube views): by layout, the bit shift of
// red, green, blue and alpha in a stored texel, or RASTELLO_BYTES4_ONE for an X channel.
enum rastello_bytes4 : uint8_t { RASTELLO_BYTES4_NONE, RASTELLO_BYTES4_RGBA, RASTELLO_BYTES4_BGRA, RASTELLO_BYTES4_RGBX,
                                 RASTELLO_BYTES4_BGRX };
constexpr uint32_t RASTELLO_BYTES4_ONE = 32;
constexpr uint32_t rastello_bytes4_shift[5][4] = {
    {0, 0, 0, 0}, {0, 8, 16, 24}, {16, 8, 0, 24}, {0, 8, 16, RASTELLO_BYTES4_ONE}, {16, 8, 0, RASTELLO_BYTES4_ONE}};

struct rastello_sampler_view {
    pipe_sampler_view base;
    uint32_t xpot, ypot;
    uint8_t need_swizzle;
    uint8_t pot2d;
    rastello_texel8 texel8;
    rastello_bytes4 bytes4;
    uint8_t vector_format;  // the vector path's layout of the view (rastello_vector_format_of), or 0
    rastello_sample_fn sample;
    uint32_t faces[4];
    float one;  // what the one swizzle gives: 1.0, or the bits of integer 1 for integer texels
    rastello_texture_tile_cache *cache;  // set in the stage sampler's copy
    rastello_lambda_fn compute_lambda;  // set in the stage sampler's copy
};

// The first level of a texel8 view as the single-level paths read it: its mapped texels, row
// stride, size and the instruction's texel offsets; for the nearest lookups clamped to the
// edge, also their terms in four lanes each: the sizes and offsets as floats, the upper clamps
// (size - 0.5), and, when the width, the height and the row stride are below 2^15, the
// multipliers (4 in the low 16 bits, the stride in the high ones) that turn a lane's column
// (low half) and row (high half) into its byte offset in one 16-bit multiply-add (else 0).
struct rastello_texel8_level {
    const uint8_t *data;
    uint32_t level, stride;
    int32_t w, h, o0, o1;
    alignas(16) float scale_s[4];
    float scale_t[4];
    float off_s[4], off_t[4];
    float high_s[4], high_t[4];
    int32_t madd[4];
};

// What a unit's bytes4 quad fetch reads, found once for a batch: the stage sampler and unit (for
// the quads it hands to the sample hook's chain), the view's layout, its wrap (the same on both
// axes), its filters and mip filter, its levels' stored texels, and the border colour's bits.
struct rastello_bytes4_level {
    const uint8_t *data;
    int32_t w, h, stride;
    uint32_t image_stride;  // the bytes from one layer (or cube face) of the level to the next
    float inv_w, inv_h;     // 1 / w and 1 / h, for the repeat wrap's quotients
    float fw, fh;           // w and h as floats
};
struct rastello_bytes4_fetch {
    rastello_stage_sampler *stage;
    uint32_t unit;
    rastello_sampler_view *view;
    const rastello_sampler *sampler;
    uint32_t first, last;  // the view's levels
    uint8_t min_linear, mag_linear;
    uint8_t select;  // the level of detail chooses between the magnification and minification filters
    uint8_t lambda_2d;  // the view's lambda function is rastello_lambda_2d
    // A cube map's or 2-D array's fetch (zirc_quad_fetch::fetch_dir): the levels are those of
    // layer 0, and a quad reads the layer its lanes share (a cube's first layer and face).
    uint32_t first_layer;
    alignas(16) float border[4];
    rastello_bytes4_level levels[RASTELLO_MAX_LEVELS];
};

// One stored level of a 2D view as the vector path's kernels read it: its texels, its size,
// the texel size in the low 16 bits of madd and the row stride in the high ones.
struct rastello_vector_level {
    const uint8_t *base;
    int32_t w, h, madd;
};
// What every quad of a unit's vector-path quad fetch reads (rastello_vector_quad_fetch; the
// record zirc_quad_fetch::level points at): the stage sampler's copy of its view, its sampler,
// the mip filter the path chose for them and whether its pass filter is the F16C one. Where the
// path's kernels read the quads, also the wraps, the view's first level (base .. madd, all the
// one-level kernel reads), the filters either side and the levels first .. last the mip kernel
// reads.
struct rastello_vector_state {
    rastello_sampler_view *view;
    const rastello_sampler *sampler;
    uint8_t mip, f16c;
    uint8_t pot_repeat;  // both wraps repeat over a power-of-two 2D view
    uint8_t min_linear, mag_linear;
    uint8_t lambda_2d;  // the view's lambda function is rastello_lambda_2d
    const uint8_t *base;
    int32_t w, h, madd;
    uint32_t ws, wt;
    uint32_t first, last;
    const rastello_vector_level *levels;  // indexed by level, first .. last
};
// A unit's vector-path quad fetch: its state and the levels the state points at.
struct rastello_vector_fetch {
    rastello_vector_state state;
    rastello_vector_level levels[RASTELLO_MAX_LEVELS];
};

// What a unit's cube-map or 2-D array quad fetch reads (zirc_quad_fetch::fetch_dir): the stage
// sampler's copy of its view and its sampler.
struct rastello_dir_fetch {
    rastello_sampler_view *view;
    const rastello_sampler *sampler;
};

struct rastello_stage_sampler {
    zirc_sampler base;
    rastello_sampler *samplers[PIPE_MAX_SAMPLERS];
    rastello_sampler_view views[PIPE_MAX_SHADER_SAMPLER_VIEWS];
    // base.direct, and what its records read, unit by unit, while base.direct_mask is set.
    zirc_quad_fetch direct[ZIRC_INTERP_SAMPLER_VIEWS];
    rastello_texel8_level direct_levels[ZIRC_INTERP_SAMPLER_VIEWS];
    rastello_bytes4_fetch direct_bytes4[ZIRC_INTERP_SAMPLER_VIEWS];
    rastello_vector_fetch direct_vector[ZIRC_INTERP_SAMPLER_VIEWS];
    rastello_dir_fetch direct_dir[ZIRC_INTERP_SAMPLER_VIEWS];
};

// Wrap functions by wrap code (normalized) and by behaviour (unnormalized).
rastello_wrap_nearest_fn rastello_get_nearest_wrap(uint32_t wrap, bool normalized);
rastello_wrap_linear_fn rastello_get_linear_wrap(uint32_t wrap, bool normalized);
// The integer floor, exact for every x held to the bounds: the truncation, one less where it
// rounded a negative value up (as the four-lane form in the texel kernels computes it).
// Coordinates are unbounded (any float, NaN and infinities included), so x is first held to
// +-(2^22 - 1), NaN going to the low end: every result is an index that the wrap and clamp
// functions can still add an offset to and bring into the image.
inline int32_t rastello_ifloor(float x) {
    constexpr float limit = 4194303.0f;
    x = x > -limit ? x : -limit;  // written so that NaN takes the bound
    x = x < limit ? x : limit;
    const int32_t t = static_cast<int32_t>(x);
    return static_cast<float>(t) > x ? t - 1 : t;
}
// log2 of a positive finite x by the process's table; -127 for x <= 0 and NaN.
inline float rastello_fast_log2(float x) {
    if (!(x > 0.0f)) return -127.0f;
    return util_log2_lookup(x);
}
// The scale factor of one axis of a quad's coordinates on a level of size texels: the larger
// derivative taken at lane 2 (d/dx = lane 3 - lane 2, d/dy = lane 0 - lane 2).
inline float rastello_rho_axis(const float *c, uint32_t size) {
    const float dx = fabsf(c[3] - c[2]), dy = fabsf(c[0] - c[2]);
    return (dx > dy ? dx : dy) * float(size);
}
// The level of detail's lambda of a 2-D quad over a first level of w x h texels.
inline float rastello_quad_lambda_2d(const float *s, const float *t, uint32_t w, uint32_t h) {
    const float rs = rastello_rho_axis(s, w), rt = rastello_rho_axis(t, h);
    return rastello_fast_log2(rs > rt ? rs : rt);
}
float rastello_lambda_1d(const rastello_sampler_view *, const float *, const float *, const float *);
float rastello_lambda_2d(const rastello_sampler_view *, const float *, const float *, const float *);
float rastello_lambda_3d(const rastello_sampler_view *, const float *, const float *, const float *);
float rastello_lambda_zero(const rastello_sampler_view *, const float *, const float *, const float *);
// The level of detail of one lane from its explicit derivatives over the view's dimensions.
float rastello_lambda_explicit(const rastello_sampler_view *view, const float (*derivatives)[2][4], int lane);
// A sum of LOD biases clamped to [-RASTELLO_MAX_LOD_BIAS, RASTELLO_MAX_LOD_BIAS] (NaN kept).
inline float rastello_clamp_lod_bias(float bias) {
    return bias > RASTELLO_MAX_LOD_BIAS ? RASTELLO_MAX_LOD_BIAS : (bias < -RASTELLO_MAX_LOD_BIAS ? -RASTELLO_MAX_LOD_BIAS : bias);
}
// A level of detail held to the sampler's [min_lod, max_lod]. A NaN range (the application's
// parameters) or coordinate leaves no order to clamp by: such a level of detail is 0, so the
// filters read the view's first level.
inline float rastello_clamp_lod(const rastello_sampler *sampler, float v) {
    const float lo = sampler->desc.min_lod, hi = sampler->desc.max_lod;
    const float l = v < lo ? lo : (v < hi ? v : hi);
    return l == l ? l : 0.0f;
}
void rastello_compute_lod(const rastello_sampler *sampler, zirc_sample_control control, float lambda,
                          const float c1[4], float lod[4]);
// The level of detail of a quad's four lanes as the mip filters take it: from the explicit
// derivatives lane by lane, else the view's lambda of the quad, then the sampler's biases and
// clamps (rastello_compute_lod).
void rastello_quad_lod(rastello_sampler_view *view, const rastello_sampler *sampler, const float *s, const float *t,
                       const float *p, const float *c1, const rastello_filter_args *args, float lod[4]);
// The layer a 2-D array lookup at coordinate c reads: the nearest integer, held to the view's layers.
inline int32_t rastello_array_layer(const rastello_sampler_view *v, float c) {
    const int32_t l = util_trunc_to_i32_sat(util_floorf(c + 0.5f));
    const int32_t lo = v->base.u.tex.first_layer, hi = v->base.u.tex.last_layer;
    return l < lo ? lo : (l > hi ? hi : l);
}
// A cube-map quad's lookups of directions (s, t, p): lane j reads face faces[j] (by its major
// axis) at (fs[j], ft[j]); (qs[j], qt[j]) are its direction's coordinates on the one face of the
// quad's mean direction, whose implicit derivatives give the quad's level of detail.
void rastello_cube_quad(const float s[4], const float t[4], const float p[4], uint32_t faces[4], float fs[4], float ft[4],
                        float qs[4], float qt[4]);
OS_VECTOR_CALLS void rastello_sample_cube(rastello_sampler_view *view, const rastello_sampler *sampler, const float s[4],
                          const float t[4], const float p[4], const float c0[4], const float c1[4],
                          const rastello_filter_args *args, float rgba[4][4]);
OS_VECTOR_CALLS void rastello_sample_mip(rastello_sampler_view *view, const rastello_sampler *sampler, const float s[4],
                         const float t[4], const float p[4], const float c0[4], const float c1[4],
                         const rastello_filter_args *args, float rgba[4][4]);

rastello_img_filter_fn rastello_get_img_filter(const rastello_sampler_view *view, const rastello_sampler *sampler,
                                               uint32_t filter, bool gather);
OS_VECTOR_CALLS void rastello_mip_filter_none(rastello_sampler_view *, const rastello_sampler *, rastello_img_filter_fn,
                              rastello_img_filter_fn, const float *, const float *, const float *, const float *,
                              const float *, const rastello_filter_args *, float (*)[4]);
OS_VECTOR_CALLS void rastello_mip_filter_none_no_select(rastello_sampler_view *, const rastello_sampler *, rastello_img_filter_fn,
                                        rastello_img_filter_fn, const float *, const float *, const float *,
                                        const float *, const float *, const rastello_filter_args *, float (*)[4]);
OS_VECTOR_CALLS void rastello_mip_filter_nearest(rastello_sampler_view *, const rastello_sampler *, rastello_img_filter_fn,
                                 rastello_img_filter_fn, const float *, const float *, const float *, const float *,
                                 const float *, const rastello_filter_args *, float (*)[4]);
OS_VECTOR_CALLS void rastello_mip_filter_linear(rastello_sampler_view *, const rastello_sampler *, rastello_img_filter_fn,
                                rastello_img_filter_fn, const float *, const float *, const float *, const float *,
                                const float *, const rastello_filter_args *, float (*)[4]);
OS_VECTOR_CALLS void rastello_mip_filter_linear_2d_pot(rastello_sampler_view *, const rastello_sampler *, rastello_img_filter_fn,
                                       rastello_img_filter_fn, const float *, const float *, const float *,
                                       const float *, const float *, const rastello_filter_args *, float (*)[4]);
OS_VECTOR_CALLS void rastello_mip_filter_linear_aniso(rastello_sampler_view *, const rastello_sampler *, rastello_img_filter_fn,
                                      rastello_img_filter_fn, const float *, const float *, const float *,
                                      const float *, const float *, const rastello_filter_args *, float (*)[4]);
// The mip-less power-of-two repeat bilinear filter: the four lanes of a quad at once, with the
// bits of the per-lane image filter.
OS_VECTOR_CALLS void rastello_mip_filter_none_pot_linear(rastello_sampler_view *, const rastello_sampler *, rastello_img_filter_fn,
                                         rastello_img_filter_fn, const float *, const float *, const float *,
                                         const float *, const float *, const rastello_filter_args *, float (*)[4]);
bool rastello_img_filter_is_pot_repeat_linear(rastello_img_filter_fn f);
// The quad of a view with texel8 set through a sampler with direct2d set, read from the
// stored 8-bit texels with the general filters' arithmetic; false (nothing written) when the
// level cannot be mapped.
OS_VECTOR_CALLS bool rastello_sample_texel8(rastello_sampler_view *view, const rastello_sampler *sampler,
                                            const float s[4], const float t[4], const int8_t *offsets, float rgba[4][4]);
void rastello_create_filter_table();
// The quad fetch of a view and sampler that one kernel serves for a whole batch without another
// choice (nearest texels clamped to the edge of a mapped texel8 level, no offsets), reading
// *level, which it fills; false when the pair needs the sample hook's choices.
bool rastello_texel8_quad_fetch(rastello_sampler_view *view, const rastello_sampler *sampler,
                                rastello_texel8_level *level, zirc_quad_fetch *fetch);
// The quad fetch of a 2D bytes4 view through a sampler of normalized coordinates, one wrap on
// both axes (repeat, clamp to edge, mirrored repeat or clamp to border), nearest or linear
// filters, no mipmaps or either mip filter, no compare and no swizzle, over stored levels whose
// rows the 16-bit offset arithmetic covers: the whole batch read from the stored bytes in
// vectors, reading *record, which it fills; false when the pair needs the sample hook's choices.
bool rastello_bytes4_quad_fetch(rastello_stage_sampler *ss, uint32_t unit, rastello_bytes4_fetch *record,
                                zirc_quad_fetch *fetch);
// The fetch_dir of a unit whose view is a bytes4 cube map (not seamless) or 2-D array, through
// a sampler as rastello_bytes4_quad_fetch takes it: the quads whose lanes read one face or layer
// from the stored bytes in vectors, the others through the view's sample function, reading
// *record, which it fills; false when the pair needs the sample hook's choices.
bool rastello_bytes4_dir_fetch(rastello_stage_sampler *ss, uint32_t unit, rastello_bytes4_fetch *record, zirc_quad_fetch *fetch);
// One quad of a bytes4 view at one layer, level and filter (blended with the next level by f
// where f is not 0), without texel offsets, by the vector kernels of the bytes4 quad fetch:
// what the mip filters' stored-byte path gives for four lanes of those choices. False, with
// nothing written, where the kernels do not serve the view, the sampler or the lanes.
bool rastello_bytes4_quad_at(const rastello_sampler_view *view, const rastello_sampler *sampler, uint32_t layer, uint32_t level,
                             bool linear, float f, const float s[4], const float t[4], float rgba[4][4]);
// Sets the stage sampler's quad fetches for those of units (a program's zirc_interp::direct_units)
// that rastello_texel8_quad_fetch, rastello_bytes4_quad_fetch or rastello_vector_quad_fetch
// serves, and the fetch_dir of the cube-map and 2-D array units among them; the runs of one batch
// take them, and rastello_end_quad_fetches clears them after it.
void rastello_begin_quad_fetches(rastello_stage_sampler *ss, uint32_t units);
inline void rastello_end_quad_fetches(rastello_stage_sampler *ss) { ss->base.direct_mask = 0; }

// The zirc_sampler hooks of a stage sampler.
void rastello_init_stage_sampler(rastello_stage_sampler *ss);
// The sample hook's path past its direct 8-bit texel lookups, in the sampling chain's vector
// convention: the checks of the view and sampler units, then the view's sample function.
OS_VECTOR_CALLS void rastello_stage_sample_view(rastello_stage_sampler *ss, uint32_t view_unit, uint32_t sampler_unit,
                                                const float s[4], const float t[4], const float p[4], const float c0[4],
                                                const float c1[4], const float (*derivatives)[2][4], const int8_t offsets[3],
                                                zirc_sample_control control, float rgba[4][4]);
// The sample hook (slot 0) of a stage sampler; its record starts the stage sampler.
OS_VECTOR_CALLS void rastello_stage_sample_quad(zirc_sampler *sampler, uint32_t view_unit, uint32_t sampler_unit,
                                                const float s[4], const float t[4], const float p[4], const float c0[4],
                                                const float c1[4], const float (*derivatives)[2][4], const int8_t offsets[3],
                                                zirc_sample_control control, float rgba[4][4]);

// Context hooks (slots 11-13, 48, 54-56, 64, 65).
void *rastello_new_sampler_state(pipe_context *ctx, const pipe_sampler_desc *desc);
void rastello_free_sampler_state(pipe_context *ctx, void *state);
void rastello_bind_sampler_states(pipe_context *ctx, pipe_shader_stage stage, uint32_t first, uint32_t count,
                                  void **states);
pipe_sampler_view *rastello_new_sampler_view(pipe_context *ctx, pipe_resource *resource,
                                             const pipe_sampler_view *templ);
void rastello_free_sampler_view(pipe_context *ctx, pipe_sampler_view *view);
void rastello_bind_sampler_views(pipe_context *ctx, pipe_shader_stage stage, uint32_t first, uint32_t count,
                                 pipe_sampler_view **views);
pipe_stream_output_target *rastello_new_so_target(pipe_context *ctx, pipe_resource *buffer, uint32_t offset,
                                                  uint32_t size);
void rastello_free_so_target(pipe_context *ctx, pipe_stream_output_target *target);
void rastello_bind_so_targets(pipe_context *ctx, uint32_t count, pipe_stream_output_target **targets,
                              const uint32_t *offsets);
