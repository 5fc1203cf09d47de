// The GL context record: every per-context state block, the dispatch tables and the hooks.
//
// Each state block has its own header, included below, and sits in the record at its place
// in the documented block order. A new block: the include, the member in its group, and one
// init line in _vorn_init_context_state (context_init.cpp).
#pragma once
#include <stdint.h>

#include "dispatch/current.h"
#include "gl/vorn_gl.h"
#include "os/os.h"
#include "vorn/main/driver_hooks.h"
#include "vorn/main/extension_flags.h"
#include "vorn/main/limits.h"
#include "vorn/main/new_state.h"
#include "vorn/main/visual.h"
// Fixed-function and per-fragment state blocks.
#include "vorn/main/accum.h"
#include "vorn/main/attrib.h"
#include "vorn/main/buffer_binding.h"
#include "vorn/main/dlist_state.h"
#include "vorn/main/blend.h"
#include "vorn/main/feedback.h"
#include "vorn/main/fog.h"
#include "vorn/main/hint.h"
#include "vorn/main/light.h"
#include "vorn/main/pixel_store.h"
#include "vorn/main/matrix_stack.h"
#include "vorn/main/polygon.h"
#include "vorn/main/raster_pos.h"
#include "vorn/main/stencil.h"
#include "vorn/main/texenv.h"
#include "vorn/main/image_units.h"
#include "vorn/main/texture_state.h"
#include "vorn/main/viewport.h"
// Pixel store, pixel transfer and pixel maps.
#include "vorn/main/pixel.h"
#include "vorn/main/pixel_store.h"
// Object state blocks: queries, transform feedback, monitors, sampler bindings.
#include "vorn/main/perf_monitor.h"
#include "vorn/main/program_pipeline.h"
#include "vorn/main/query.h"
#include "vorn/main/sampler.h"
#include "vorn/main/stage_program.h"
#include "vorn/main/transform_feedback.h"
#include "vorn/main/vdpau.h"
// Vertex arrays, primitive restart, draw inputs and evaluators.
#include "vorn/vbo/context_blocks.h"

struct dispatch_table;
struct gl_shared_objects;
struct gl_frame_buffer;
struct gl_render_buffer;
struct gl_debug_state;
struct vbo_module_context;
struct st_tracker_context;
struct gl_array_element_state;

constexpr uint32_t VORN_ATTRIB_COUNT = 33;       // current vertex attributes
constexpr uint32_t VORN_FORMAT_ID_COUNT = 222;   // vorn_format_id values
constexpr uint32_t VORN_MAX_VIEWPORTS = 16;

// Indexes of current_attribs.
enum : uint32_t {
    VERT_ATTRIB_POS = 0,
    VERT_ATTRIB_WEIGHT = 1,
    VERT_ATTRIB_NORMAL = 2,
    VERT_ATTRIB_COLOR0 = 3,
    VERT_ATTRIB_COLOR1 = 4,
    VERT_ATTRIB_FOG = 5,
    VERT_ATTRIB_COLOR_INDEX = 6,
    VERT_ATTRIB_EDGEFLAG = 7,
    VERT_ATTRIB_TEX0 = 8,
    VERT_ATTRIB_POINT_SIZE = 16,
    VERT_ATTRIB_GENERIC0 = 17,
};

// The GL context. Allocated zero-filled by its creator; blocks keep the documented order.
// The patch defaults of tessellation (glPatchParameteri, glPatchParameterfv).
struct gl_patch_state {
    int32_t vertices;                // GL_PATCH_VERTICES
    float default_outer_level[4];    // GL_PATCH_DEFAULT_OUTER_LEVEL
    float default_inner_level[2];    // GL_PATCH_DEFAULT_INNER_LEVEL
};

struct gl_context_record {
    gl_shared_objects *shared;  // counted reference
    uint32_t api;

    // Dispatch: execute, outside-begin/end, save (display-list compile), begin/end, current.
    dispatch_table *exec_table;
    dispatch_table *outside_begin_end_table;
    dispatch_table *save_table;
    dispatch_table *begin_end_table;
    dispatch_table *current_table;

    gl_visual_config visual;

    // Counted framebuffer references (set-reference operation of the framebuffer code).
    gl_frame_buffer *draw_buffer;
    gl_frame_buffer *read_buffer;
    gl_frame_buffer *winsys_draw_buffer;
    gl_frame_buffer *winsys_read_buffer;
    gl_render_buffer *bound_renderbuffer;  // counted

    gl_driver_hooks driver;
    gl_limits limits;

    // Matrix stacks.
    gl_matrix_state matrix;  // matrix_stack.h

    // Display-list compile state, list base and extension opcodes (dlist_state.h).
    gl_list_compile_state list;

    // Extensions and version.
    gl_extensions extensions;
    char *extension_string;      // owned; built at the first make-current
    uint32_t extension_count;    // 0 until first computed
    uint32_t version;            // major*10 + minor, 0 until known
    char *version_string;        // owned, 100 bytes

    // Attribute stacks, accumulation and colour-buffer blocks.
    gl_attrib_stack_state attrib;  // attrib.h: server and client attribute stacks
    gl_accum_state accum;          // accum.h
    gl_color_state color;          // blend.h: colour-buffer group

    // Current vertex attributes: slots of eight words, the first four used for a float vec4.
    float current_attribs[VORN_ATTRIB_COUNT][8];

    // Pixel store, buffer bindings, vertex arrays, evaluators and pixel transfer.
    gl_pixel_packing pack;             // pixel_store.h: layout of pixels the GL writes to the client
    gl_pixel_packing unpack;           // layout of client pixels the GL reads
    gl_pixel_packing default_packing;  // tightly packed data of the core's own
    gl_buffer_bindings buffers;        // buffer_binding.h: generic and indexed buffer bindings

    gl_array_state array;  // vbo/context_blocks.h: vertex-array objects, restart, draw inputs
    gl_eval_state eval;    // vbo/context_blocks.h: evaluator maps, enables and grids
    gl_pixel_attrib pixel;                           // pixel.h: transfer parameters and zoom
    gl_pixel_map pixel_maps[VORN_PIXEL_MAP_COUNT];   // pixel.h: the ten pixel maps

    // Programs: the assembly-program error text (owned by the program state).
    const char *program_error_string;
    gl_program_state program;  // stage_program.h: current, effective and generated programs

    // GLSL state and program pipelines.
    gl_glsl_state glsl;          // program_pipeline.h: the context's own pipeline record
    gl_pipeline_state pipeline;  // program_pipeline.h: pipeline objects and the current pipeline
    gl_raster_pos_state raster;          // raster_pos.h
    gl_depth_state depth;                // viewport.h
    gl_fog_state fog;                    // fog.h
    gl_hint_state hint;                  // hint.h
    gl_light_state light;                // light.h: light block
    gl_lighting_space lighting;          // light.h: context-wide lighting values
    gl_line_state line;                  // polygon.h
    gl_multisample_state multisample;    // hint.h
    gl_point_state point;                // polygon.h
    gl_polygon_state polygon;            // polygon.h
    gl_scissor_state scissor;            // viewport.h
    gl_stencil_state stencil;            // stencil.h
    gl_transform_state transform;        // matrix_stack.h: matrix mode, clip planes, clip control
    gl_viewport_rect viewports[VORN_MAX_VIEWPORT_SLOTS];  // viewport.h
    gl_patch_state patch;
    uint8_t vertex_program_overridden;   // a pixel operation draws its own rectangle
    // Environment and texture-generation blocks of the units with fixed-function state
    // (texenv.h), beside the texture-unit records of the texture state.
    gl_texture_unit_env texture_env[VORN_MAX_TEXTURE_ENV_UNITS];
    gl_texture_state texture;  // texture_state.h: units, bindings, proxies, the active unit
    gl_image_unit image_units[VORN_MAX_IMAGE_UNITS];  // image_units.h
    gl_vdpau_state vdpau;  // vdpau.h: video device and registered surfaces

    gl_query_state query;                 // query.h
    gl_xfb_state xfb;                     // transform_feedback.h
    gl_perf_monitor_state perfmon;        // perf_monitor.h
    gl_sampler_bindings sampler_bindings; // sampler.h: the sampler of each texture unit

    // Errors and debug output.
    GLenum error_value;
    const char *error_debug_fmt;  // compared by identity
    int32_t error_debug_count;
    CRITICAL_SECTION debug_lock;
    gl_debug_state *debug_state;

    // Render mode.
    gl_feedback_state feedback;  // feedback.h: render mode, feedback and selection

    // Derived-state bookkeeping.
    uint32_t new_state;
    uint64_t driver_dirty_bits;
    uint32_t pixel_transfer_ops;
    uint64_t varying_vertex_inputs;
    uint32_t texture_stamp;  // copy of the shared texture stamp
    uint8_t two_side_lighting;  // derived: two-sided lighting in effect

    uint8_t first_time_current;
    uint8_t has_visual;
    uint8_t have_dxtn_library;
    uint8_t format_supported[VORN_FORMAT_ID_COUNT];
    uint8_t maintain_texenv_program;
    uint8_t maintain_tnl_program;
    uint8_t viewport_initialized;  // the once-only viewport and scissor set-up has run

    uint8_t rasterizer_discard;  // GL_RASTERIZER_DISCARD (enable.cpp)

    // Module contexts.
    vbo_module_context *vbo_context;
    gl_array_element_state *array_element;  // glArrayElement's lists (owned by the module)
    st_tracker_context *st_context;

    uint8_t share_group_reset_seen;
};

// The calling thread's current context, or null.
inline gl_context_record *vorn_current() { return dispatch_current_context(); }
gl_context_record *_vorn_get_current_context();

// True between glBegin and glEnd.
inline bool vorn_inside_begin_end(const gl_context_record *ctx) {
    return ctx->driver.exec_primitive[0] != VORN_OUTSIDE_BEGIN_END;
}
// Flushes queued immediate-mode vertices (bit value 1 of pending_flush) before a state change.
inline void vorn_flush_stored_vertices(gl_context_record *ctx) {
    if (ctx->driver.pending_flush[0] & VORN_FLUSH_STORED_VERTICES)
        ctx->driver.FlushVertices(ctx, VORN_FLUSH_STORED_VERTICES);
}
// Flushes pending current attribute values (bit value 2) before reading them.
inline void vorn_flush_current(gl_context_record *ctx) {
    if (ctx->driver.pending_flush[0] & VORN_FLUSH_UPDATE_CURRENT)
        ctx->driver.FlushVertices(ctx, VORN_FLUSH_UPDATE_CURRENT);
}
inline bool vorn_is_desktop(const gl_context_record *ctx) {
    return ctx->api == API_OPENGL_COMPAT || ctx->api == API_OPENGL_CORE;
}
inline bool vorn_is_gles(const gl_context_record *ctx) {
    return ctx->api == API_OPENGLES || ctx->api == API_OPENGLES2;
}

// ---- lifecycle (context.cpp) ----

// The caller passes a zero-filled record and a complete hook table.
bool _vorn_setup_context(gl_context_record *ctx, uint32_t api, const gl_visual_config *visual,
                         gl_context_record *share, const gl_driver_hooks *hooks);
// Sets up the caller's record (allocated with calloc); frees it and returns null on failure.
gl_context_record *_vorn_create_context(uint32_t api, const gl_visual_config *visual,
                                        gl_context_record *share, const gl_driver_hooks *hooks,
                                        gl_context_record *ctx);
void _vorn_teardown_context(gl_context_record *ctx);
// Tears down and frees with free(); null tolerated.
void _vorn_destroy_context(gl_context_record *ctx);
void _vorn_copy_context_state(const gl_context_record *src, gl_context_record *dst, GLbitfield mask);
bool _vorn_make_current(gl_context_record *ctx, gl_frame_buffer *draw, gl_frame_buffer *read);
bool _vorn_switch_shared_state(gl_context_record *ctx, gl_context_record *other);
void _vorn_flush_context(gl_context_record *ctx);
bool _vorn_validate_draw_state(gl_context_record *ctx, const char *where);
// The dual-source blending test of the draw check on its own.
bool _vorn_check_dual_source_blend(gl_context_record *ctx);
void _vorn_install_dispatch_tables(gl_context_record *ctx);
dispatch_table *_vorn_new_noop_table();
// The no-op layer's handler: records "%s(invalid call)" on the current context.
void _vorn_invalid_call_handler(const char *name);
// glFlush of a no-op table: does nothing and records no error.
void GLAPIENTRY _vorn_noop_flush(void);
dispatch_table *_vorn_new_beginend_table(gl_context_record *ctx);
// Copies the entries that stay callable between glBegin and glEnd from exec_table.
void _vorn_copy_beginend_entries(gl_context_record *ctx, dispatch_table *table);
bool _vorn_visuals_compatible(const gl_context_record *ctx, const gl_frame_buffer *fb);
void _vorn_init_viewport_once(gl_context_record *ctx, GLsizei width, GLsizei height);
void _vorn_first_make_current(gl_context_record *ctx);
// The one-time process-wide set-up, run by every context set-up.
void _vorn_one_time_init(gl_context_record *ctx);
// 256 floats, entry i = i / 255.
extern float ubyte_to_float_table[256];

void GLAPIENTRY _vorn_Finish(void);
void GLAPIENTRY _vorn_Flush(void);
