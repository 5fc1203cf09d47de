// st_tracker_context: the tracker's half of every GL context, its creation and destruction,
// the driver hooks it installs into the core, and flush.
#pragma once
#include <stdint.h>

#include "pipe/p_state.h"
#include "vorn/tracker/st_api.h"
#include "vorn/tracker/st_cb_clear.h"

struct gl_context_record;
struct gl_driver_hooks;
struct gl_visual_config;
struct util_uploader;
struct st_frame_buffer;
struct draw_module;
struct gl_stage_program;

// Tracker dirty bits.
enum : uint64_t {
    ST_NEW_CORE = 0x1,
    ST_NEW_FRAGMENT_PROGRAM = 0x2,
    ST_NEW_VERTEX_PROGRAM = 0x4,
    ST_NEW_FRAMEBUFFER = 0x8,
    ST_NEW_TESS_STATE = 0x10,
    ST_NEW_GEOMETRY_PROGRAM = 0x20,
    ST_NEW_VERTEX_ARRAYS = 0x40,
    ST_NEW_RASTERIZER = 0x80,
    ST_NEW_UNIFORM_BUFFER = 0x100,
    ST_NEW_TESSCTRL_PROGRAM = 0x200,
    ST_NEW_TESSEVAL_PROGRAM = 0x400,
    ST_NEW_SAMPLER_VIEWS = 0x800,
};

constexpr uint32_t ST_ATOM_COUNT = 34;

struct st_tracker_context {
    st_context_public iface;  // first: the window-system view
    gl_context_record *ctx;
    pipe_context *pipe;
    util_uploader *vertex_uploader;
    util_uploader *index_uploader;     // null when the driver takes user index data
    util_uploader *constant_uploader;  // null when the driver takes user constants
    draw_module *draw;  // private vertex pipeline for selection, feedback and raster position
    struct draw_prim_stage *feedback_stage, *select_stage, *rastpos_stage;  // its final stages, made on first use
    uint8_t clamp_frag_color_in_shader;  // the driver does not clamp fragment colours itself
    uint8_t clamp_vert_color_in_shader;  // nor vertex colours
    uint8_t invalidate_on_viewport;
    uint8_t vertex_setup_failed;  // set by the vertex-array atom; draws are skipped meanwhile
    uint32_t num_vertex_buffers;  // vertex buffers the vertex-array atom bound last

    pipe_blend_desc blend;  // as last built by the atoms
    pipe_depth_stencil_alpha_desc depth_stencil_alpha;
    pipe_raster_desc rasterizer;
    float blend_color[4];
    uint8_t blend_color_sent;
    uint8_t edgeflag_culls_prims;  // the edge-flag key the rasterizer reads
    uint8_t edgeflags_from_array;  // the edge-flag key the vertex program reads
    uint8_t fb_orientation;        // 1 window-system framebuffer, 2 user framebuffer or none

    pipe_framebuffer_desc framebuffer;  // referenced surfaces, as last bound
    pipe_viewport_transform viewports[16];
    pipe_scissor_rect scissors[16];
    uint32_t sample_mask;
    uint32_t polygon_stipple[32];  // as last sent, unflipped
    pipe_clip_planes clip_planes;
    uint8_t stipple_sent;
    uint32_t stipple_height;  // framebuffer height the pattern was last sent for

    st_clear_state clear;
    struct st_drawtex_vs_cache *drawtex_cache;  // made at the first glDrawTexOES
    struct st_pixel_state *pixel;  // glBitmap, glDrawPixels and glCopyPixels state

    // Sampler views (counted) and sampler descriptions bound per pipe stage by the texture
    // and sampler atoms.
    pipe_sampler_view *sampler_views[5][PIPE_MAX_SAMPLERS];
    uint32_t num_sampler_views[5];
    pipe_sampler_desc samplers[5][PIPE_MAX_SAMPLERS];
    uint32_t num_samplers[5];

    char vendor[100];
    char renderer[100];

    uint32_t dirty_core;  // core new-state bits not yet validated
    uint64_t dirty;       // tracker dirty bits
    uint32_t atom_runs[ST_ATOM_COUNT];  // times each atom has run (diagnostics and tests)

    // Last validated programs (counted), in the order vertex, fragment, geometry, tessellation
    // control, tessellation evaluation, and the variants bound for them.
    gl_stage_program *last_programs[5];
    void *current_variants[5];
    // The programs holding at least one variant this context made (not counted): the
    // context frees its variants from these at destruction, whether or not the program is
    // still in the shared table.
    gl_stage_program **variant_programs;
    uint32_t num_variant_programs, cap_variant_programs;
    const int32_t *vertex_input_map;  // the bound vertex program's attribute-to-input map
    struct {
        const void *values;
        uint32_t size;
    } constants[5];  // last uploaded parameter lists per pipe stage
    uint8_t cap_texcoord_semantic;
    uint8_t prefer_blit_transfers;  // the driver converts read-backs faster by blitting
    uint8_t etc_probed, has_etc1, has_etc2;  // the driver samples ETC1 / ETC2 itself
    uint8_t has_time_elapsed;  // the driver measures time-elapsed queries itself

    pipe_texture_target internal_target;
    cso_binder *cso;
    int32_t draw_stamp, read_stamp;
    st_config_options options;
};


// Creates the GL context and its tracker context on the pipe context; null on failure
// (the pipe context is left to the caller then).
st_tracker_context *st_new_gl_context(uint32_t api, pipe_context *pipe, const gl_visual_config *visual,
                                      st_tracker_context *shared, const st_config_options *options);
void st_destroy_context(st_tracker_context *st);
void st_flush_context(st_tracker_context *st, pipe_fence_handle **fence, uint32_t flags);
void st_finish_context(st_tracker_context *st);
void st_install_driver_hooks(pipe_driver *driver, gl_driver_hooks *hooks);
