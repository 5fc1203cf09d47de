// rastello_context: Rastello's pipe_context. It keeps the bound state, owns the machinery that
// turns draws into pixels and recomputes derived state before a draw from its dirty bits.
#pragma once
#include <stdint.h>

#include "pipe/p_context.h"
#include "pipe/p_state.h"
#include "pipe/rastello/rastello_quad.h"
#include "pipe/rastello/rastello_setup.h"
#include "pipe/rastello/rastello_texture.h"
#include "pipe/rastello/rastello_tile_cache.h"
#include "pipe/zirc/zirc_scan.h"

struct u_blitter_ctx;
struct rastello_vbuf_backend;
struct draw_prim_stage;
struct rastello_fs_variant;

// Dirty bits: which bound state changed since the last derived-state update.
constexpr uint32_t RASTELLO_NEW_VIEWPORT = 0x1;
constexpr uint32_t RASTELLO_NEW_RASTERIZER = 0x2;
constexpr uint32_t RASTELLO_NEW_FS = 0x4;
constexpr uint32_t RASTELLO_NEW_BLEND = 0x8;
constexpr uint32_t RASTELLO_NEW_SCISSOR = 0x20;
constexpr uint32_t RASTELLO_NEW_STIPPLE = 0x40;
constexpr uint32_t RASTELLO_NEW_FRAMEBUFFER = 0x80;
constexpr uint32_t RASTELLO_NEW_DEPTH_STENCIL_ALPHA = 0x100;
constexpr uint32_t RASTELLO_NEW_CONSTANTS = 0x200;
constexpr uint32_t RASTELLO_NEW_SAMPLER = 0x400;
constexpr uint32_t RASTELLO_NEW_TEXTURE = 0x800;
constexpr uint32_t RASTELLO_NEW_VERTEX = 0x1000;
constexpr uint32_t RASTELLO_NEW_VS = 0x2000;
constexpr uint32_t RASTELLO_NEW_QUERY = 0x4000;
constexpr uint32_t RASTELLO_NEW_GS = 0x8000;

// Debug flags.
constexpr uint32_t RASTELLO_DEBUG_DUMP_FS = 0x1;
constexpr uint32_t RASTELLO_DEBUG_DUMP_GS = 0x2;
constexpr uint32_t RASTELLO_DEBUG_NO_RAST = 0x4;
constexpr uint32_t RASTELLO_DEBUG_NO_REJECT = 0x8;  // the setup draws hidden triangles too

// What the early stage's fused run compares (rastello_context.early_fused).
constexpr uint8_t RASTELLO_EARLY_FUSED = 0x1;
constexpr uint8_t RASTELLO_EARLY_LEQUAL = 0x2;  // else LESS
constexpr uint8_t RASTELLO_EARLY_Z32F = 0x4;    // else the low 24 bits of 32-bit words

// Pipeline-statistics counters in their query order.
enum rastello_stat : uint32_t {
    RASTELLO_STAT_IA_VERTICES,
    RASTELLO_STAT_IA_PRIMITIVES,
    RASTELLO_STAT_VS_INVOCATIONS,
    RASTELLO_STAT_GS_INVOCATIONS,
    RASTELLO_STAT_GS_PRIMITIVES,
    RASTELLO_STAT_C_INVOCATIONS,
    RASTELLO_STAT_C_PRIMITIVES,
    RASTELLO_STAT_PS_INVOCATIONS,
    RASTELLO_STAT_HS_INVOCATIONS,
    RASTELLO_STAT_DS_INVOCATIONS,
    RASTELLO_STAT_CS_INVOCATIONS,
    RASTELLO_STAT_COUNT,
};

constexpr uint32_t RASTELLO_TEX_STAGES = 3;  // vertex, fragment, geometry

// A shader object of any stage: the token copy, the description, the draw module's program
// and (fragment shaders) the list of variants.
struct rastello_shader {
    pipe_shader_desc desc;  // tokens point at the copy (null for a stream-output-only geometry shader)
    zirc_token *tokens;
    zirc_shader_summary summary;
    void *draw_program;  // the draw module's record for this shader
    rastello_fs_variant *variants;
    int32_t max_sampler;  // highest sampler index the program uses, -1 without
};

struct rastello_vertex_layout {
    uint32_t count;
    pipe_vertex_attribute attributes[PIPE_MAX_ATTRIBS];
};

struct rastello_mapping;
constexpr uint32_t RASTELLO_SPARE_MAPPINGS = 8;

struct rastello_context {
    pipe_context base;
    // The hooks as installed, which the guarded ones of base run (rastello_guard_hooks).
    pipe_context unguarded;

    // Mapping records of finished mappings, reused so that a map allocates nothing.
    rastello_mapping *spare_mappings[RASTELLO_SPARE_MAPPINGS];
    uint32_t num_spare_mappings;

    // Bound objects.
    const pipe_blend_desc *blend;
    const pipe_depth_stencil_alpha_desc *depth_stencil;
    const pipe_raster_desc *rasterizer;
    rastello_shader *fs;
    rastello_fs_variant *fs_variant;
    rastello_shader *vs;
    rastello_shader *gs;
    rastello_vertex_layout *vertex_layout;

    rastello_sampler *samplers[PIPE_MAX_SHADER_STAGES][PIPE_MAX_SAMPLERS];
    uint32_t sampler_count[PIPE_MAX_SHADER_STAGES];

    float blend_color[4];
    float blend_color_clamped[4];
    uint8_t stencil_ref[2];

    pipe_resource *constants[PIPE_MAX_SHADER_STAGES][PIPE_MAX_CONSTANT_BUFFERS];
    const void *const_data[PIPE_MAX_SHADER_STAGES][PIPE_MAX_CONSTANT_BUFFERS];
    uint32_t const_size[PIPE_MAX_SHADER_STAGES][PIPE_MAX_CONSTANT_BUFFERS];

    uint32_t fb_width, fb_height, nr_cbufs;
    pipe_surface *cbufs[PIPE_MAX_COLOR_BUFS];
    pipe_surface *zsbuf;

    uint32_t stipple[PIPE_MAX_STIPPLE_ROWS];
    pipe_scissor_rect scissor;

    pipe_sampler_view *views[PIPE_MAX_SHADER_STAGES][PIPE_MAX_SHADER_SAMPLER_VIEWS];
    uint32_t view_count[PIPE_MAX_SHADER_STAGES];

    pipe_viewport_transform viewport;

    pipe_vertex_buffer_binding vertex_buffers[PIPE_MAX_VERTEX_BUFFERS];
    uint32_t vertex_buffer_count;
    uint32_t vertex_buffer_mask;
    pipe_index_binding index;

    pipe_stream_output_target *so_targets[PIPE_MAX_SO_BUFFERS];
    uint32_t so_count;

    uint64_t so_primitives_written;
    uint64_t so_primitives_generated;
    uint64_t stats[RASTELLO_STAT_COUNT];
    uint64_t samples_passed;
    uint32_t active_statistics_queries;
    uint32_t active_queries;

    uint32_t dirty;

    rastello_vertex_info setup_layout;
    uint8_t setup_layout_stale;
    void *emit_layout;  // the layout the vbuf back end asks the draw module for

    pipe_prim reduced_api_prim;
    pipe_prim reduced_prim;

    pipe_scissor_rect clip;

    pipe_query *render_cond_query;
    uint32_t render_cond_mode;
    uint8_t render_cond_cond;

    pipe_resource *stipple_texture;
    void *default_sampler;
    pipe_sampler_view *stipple_view;

    rastello_quad_stage *shade_stage;
    rastello_quad_stage *depth_stage;
    rastello_quad_stage *blend_stage;
    rastello_quad_stage *early_stage;
    rastello_quad_stage *first_stage;
    // Set by the early stage when the first batch after its begin chose a fused run, cleared
    // at the begin: the setup then rejects triangles whose every pixel fails that depth test.
    uint8_t early_fused;

    rastello_stage_sampler *stage_samplers[PIPE_MAX_SHADER_STAGES];

    zirc_interp *fs_machine;
    rastello_vbuf_backend *vbuf_backend;
    rastello_setup_context *setup;  // owned by the back end once the draw module exists
    draw_prim_stage *vbuf_stage;
    u_blitter_ctx *blitter;

    uint8_t render_cache_dirty;

    rastello_tile_cache *cbuf_cache[PIPE_MAX_COLOR_BUFS];
    rastello_tile_cache *zsbuf_cache;
    rastello_texture_tile_cache *tex_cache[RASTELLO_TEX_STAGES][PIPE_MAX_SHADER_SAMPLER_VIEWS];
    pipe_resource *sampling_refs[2][PIPE_MAX_SHADER_SAMPLER_VIEWS];  // vertex, geometry

    uint32_t debug;
};

// What a context reads while null is bound: every test, blend and raster flag off (depth
// clipping on).
extern const pipe_blend_desc rastello_default_blend;
extern const pipe_depth_stencil_alpha_desc rastello_default_dsa;
extern const pipe_raster_desc rastello_default_raster;

inline rastello_context *rastello_context_of(pipe_context *p) { return reinterpret_cast<rastello_context *>(p); }

pipe_context *rastello_new_context(pipe_driver *driver, void *priv);
void rastello_update_derived(rastello_context *ctx, pipe_prim reduced);
// Once per draw: the tiles of a bound texture written since they were read (a draw into it
// through another framebuffer, a clear, a blit, a copy, a mapping) are dropped, whatever state
// changed or did not.
void rastello_check_texture_writes(rastello_context *ctx);
// The draw module flush with the back-end flag: queued primitives use the old state; bins held
// for a primitive that goes on are drawn.
void rastello_flush_draw(rastello_context *ctx);

// Hooks installed by their own files.
void rastello_init_state_hooks(rastello_context *ctx);
void rastello_init_query_hooks(rastello_context *ctx);
void rastello_init_clear_hooks(rastello_context *ctx);
void rastello_init_draw_hooks(rastello_context *ctx);
// The internal flush; with the texture flag every texture tile cache forgets its tiles.
// keep_depth: the depth-stencil cache may keep its tiles (rastello_tile_cache_keep).
void rastello_flush(rastello_context *ctx, bool textures, pipe_fence_handle **fence, bool keep_depth = false);
// Before a draw or a clear: the tiles other contexts kept of the bound surfaces (and of the
// sampled textures, with views) are written, the depth cache's own kept tiles taken back.
void rastello_settle_bound(rastello_context *ctx, bool views);
// Whether the render condition skips the operation.
bool rastello_check_render_cond(rastello_context *ctx);
// The resource flush check before a mapping; false when blocking was refused.
bool rastello_flush_resource(rastello_context *ctx, pipe_resource *resource, bool read_only, bool do_not_block);
