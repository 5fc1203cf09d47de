// The validation pass over the atom list, and the core's state-change notification.
#include "vorn/tracker/st_atom.h"

#include <string.h>

#include "vorn/main/context.h"
#include "vorn/main/state_update.h"
#include "vorn/tracker/st_atom_updates.h"
#include "vorn/tracker/st_cb_drawpixels.h"
#include "vorn/tracker/st_context.h"
#include "vorn/tracker/st_framebuffer.h"
#include "vorn/vbo/vbo_context.h"
#include "vorn/vbo/vbo_types.h"

const st_state_atom st_atom_list[ST_ATOM_COUNT] = {
    {"st_update_depth_stencil", 0x408018, 0, st_update_depth_stencil},
    {"st_update_clip", 0x20002, 0x4, st_update_clip},
    {"st_update_fp", 0x1400000, 0x2, st_update_fp},
    {"st_update_gp", 0, 0x20, st_update_gp},
    {"st_update_tep", 0, 0x400, st_update_tep},
    {"st_update_tcp", 0, 0x200, st_update_tcp},
    {"st_update_vp", 0, 0x4, st_update_vp},
    {"st_update_rasterizer", 0x25425b00, 0x84, st_update_rasterizer},
    {"st_update_polygon_stipple", 0x402000, 0, st_update_polygon_stipple},
    {"st_update_viewport", 0x440000, 0, st_update_viewport},
    {"st_update_scissor", 0x404000, 0, st_update_scissor},
    {"st_update_blend", 0x1000008, 0, st_update_blend},
    {"st_update_vertex_texture", 0x10000, 0x804, st_update_vertex_texture},
    {"st_update_texture", 0x10000, 0x802, st_update_texture},
    {"st_update_geometry_texture", 0x10000, 0x820, st_update_geometry_texture},
    {"st_update_tessctrl_texture", 0x10000, 0xa00, st_update_tessctrl_texture},
    {"st_update_tesseval_texture", 0x10000, 0xc00, st_update_tesseval_texture},
    {"st_update_sampler", 0x10000, 0, st_update_sampler},
    {"st_update_framebuffer", 0x400000, 0x8, st_update_framebuffer},
    {"st_update_msaa", 0x1400000, 0x8, st_update_msaa},
    {"st_update_sample_shading", 0x5400000, 0xa, st_update_sample_shading},
    {"st_update_vs_constants", 0x8000000, 0x4, st_update_vs_constants},
    {"st_update_tcs_constants", 0x8000000, 0x200, st_update_tcs_constants},
    {"st_update_tes_constants", 0x8000000, 0x400, st_update_tes_constants},
    {"st_update_gs_constants", 0x8000000, 0x20, st_update_gs_constants},
    {"st_update_fs_constants", 0x8000000, 0x2, st_update_fs_constants},
    {"st_bind_vs_ubos", 0, 0x104, st_bind_vs_ubos},
    {"st_bind_tcs_ubos", 0, 0x300, st_bind_tcs_ubos},
    {"st_bind_tes_ubos", 0, 0x500, st_bind_tes_ubos},
    {"st_bind_fs_ubos", 0, 0x102, st_bind_fs_ubos},
    {"st_bind_gs_ubos", 0, 0x120, st_bind_gs_ubos},
    {"st_update_pixel_transfer", 0x400, 0, st_update_pixel_transfer},
    {"update_tess", 0, 0x10, st_update_tess},
    {"st_update_array", 0x800000, 0x44, st_update_array},
};

int32_t st_atom_index(const char *name) {
    for (uint32_t i = 0; i < ST_ATOM_COUNT; ++i)
        if (strcmp(st_atom_list[i].name, name) == 0) return static_cast<int32_t>(i);
    return -1;
}

void st_note_dirty_state(gl_context_record *ctx, uint32_t bits) {
    st_tracker_context *st = ctx->st_context;
    if (st == nullptr) return;
    // Colour clamping done in the shader changes the shaders, not the rasterizer.
    if (st->clamp_frag_color_in_shader && (bits & DIRTY_FRAG_CLAMP)) {
        st->dirty |= ST_NEW_FRAGMENT_PROGRAM;
        bits &= ~uint32_t{DIRTY_FRAG_CLAMP};
    }
    if (st->clamp_vert_color_in_shader && (bits & DIRTY_LIGHT)) st->dirty |= ST_NEW_VERTEX_PROGRAM;
    // Array, program and evaluator changes mark the vertex module's draw inputs, array-element
    // lists and evaluator maps for rebuilding before the next draw reads them.
    vbo_exec_note_state_change(ctx, bits);
    st->dirty_core |= bits;
    st->dirty |= ST_NEW_CORE;
}

void st_update_edgeflag_keys(st_tracker_context *st) {
    const gl_context_record *ctx = st->ctx;
    const gl_client_array_view *const *arrays = ctx->array.draw_inputs;
    if (arrays == nullptr) return;
    const bool unfilled = ctx->polygon.polygon_front_mode != GL_FILL || ctx->polygon.polygon_back_mode != GL_FILL;
    const gl_client_array_view *flags = arrays[VERT_ATTRIB_EDGEFLAG];
    // Per-vertex flags pass through the vertex program to the polygon stage.
    const uint8_t from_array = unfilled && flags != nullptr && flags->byte_stride != 0;
    if (from_array != st->edgeflags_from_array) {
        st->edgeflags_from_array = from_array;
        st->dirty |= ST_NEW_VERTEX_PROGRAM;
    }
    // One flag of 0 for every vertex hides every edge: unfilled polygons draw nothing.
    const uint8_t culls = unfilled && !from_array && ctx->current_attribs[VERT_ATTRIB_EDGEFLAG][0] == 0.0f;
    if (culls != st->edgeflag_culls_prims) {
        st->edgeflag_culls_prims = culls;
        st->dirty |= ST_NEW_RASTERIZER;
    }
}

void st_sync_pipe_state(st_tracker_context *st) {
    gl_context_record *ctx = st->ctx;
    // A drawable resized since the last pass re-sizes its framebuffer here, which the core's
    // derived state (drawing bounds) and the framebuffer-height atoms must see in this pass.
    st_validate_window_framebuffers(st);
    if (ctx->new_state != 0) _vorn_update_state(ctx);
    st->dirty |= ctx->driver_dirty_bits;
    ctx->driver_dirty_bits = 0;
    st_update_edgeflag_keys(st);
    // Cached bitmaps are drawn with the state they were added under.
    if (st->dirty_core != 0) st_bitmap_cache_flush(st);
    if (st->last_programs[0] != ctx->program.vertex.effective) st->dirty |= ST_NEW_VERTEX_PROGRAM;
    if (st->last_programs[1] != ctx->program.fragment.effective) st->dirty |= ST_NEW_FRAGMENT_PROGRAM;
    if (st->dirty == 0) return;
    for (uint32_t i = 0; i < ST_ATOM_COUNT; ++i) {
        const st_state_atom &a = st_atom_list[i];
        if ((st->dirty_core & a.core_mask) || (st->dirty & a.tracker_mask)) {
            a.update(st);
            ++st->atom_runs[i];
        }
    }
    st->dirty_core = 0;
    st->dirty = 0;
}
