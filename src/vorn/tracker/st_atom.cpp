// The validation pass over the atom list, and the core's state-change notification.
#include "vorn/tracker/st_atom.h"

#include <string.h>

#include "vorn/main/context.h"
#include "vorn/main/new_state.h"
#include "vorn/main/state_update.h"
#include "vorn/tracker/st_atom_updates.h"
#include "vorn/tracker/st_cb_drawpixels.h"
#include "vorn/tracker/st_context.h"
#include "vorn/tracker/st_framebuffer.h"
#include "vorn/vbo/vbo_context.h"
#include "vorn/vbo/vbo_types.h"

// Brings the driver's state up to date before drawing by running the table's update functions
// whose inputs changed. Core changes arrive through st_note_dirty_state, which collects them in
// dirty_core and raises tracker bits in dirty; st_sync_pipe_state adds changes it detects itself,
// walks the table once in order and clears both masks. An atom runs if either of its masks
// matches. For example, ST_NEW_VERTEX_PROGRAM alone runs the clip, vertex program, rasterizer,
// vertex texture, vertex constant, vertex uniform buffer and array atoms. A row's position is also
// its index in atom_runs.
const st_state_atom st_atom_list[ST_ATOM_COUNT] = {
    {"st_update_depth_stencil", DIRTY_COLOR | DIRTY_DEPTH | DIRTY_STENCIL | DIRTY_BUFFERS, 0, st_update_depth_stencil},
    {"st_update_clip", DIRTY_PROJECTION | DIRTY_TRANSFORM, ST_NEW_VERTEX_PROGRAM, st_update_clip},
    {"st_update_fp", DIRTY_BUFFERS | DIRTY_MULTISAMPLE, ST_NEW_FRAGMENT_PROGRAM, st_update_fp},
    {"st_update_gp", 0, ST_NEW_GEOMETRY_PROGRAM, st_update_gp},
    {"st_update_tep", 0, ST_NEW_TESSEVAL_PROGRAM, st_update_tep},
    {"st_update_tcp", 0, ST_NEW_TESSCTRL_PROGRAM, st_update_tcp},
    {"st_update_vp", 0, ST_NEW_VERTEX_PROGRAM, st_update_vp},
    {"st_update_rasterizer",
     DIRTY_LIGHT | DIRTY_LINE | DIRTY_POINT | DIRTY_POLYGON | DIRTY_SCISSOR | DIRTY_TRANSFORM | DIRTY_BUFFERS |
         DIRTY_MULTISAMPLE | DIRTY_PROGRAM | DIRTY_FRAG_CLAMP,
     ST_NEW_VERTEX_PROGRAM | ST_NEW_RASTERIZER, st_update_rasterizer},
    {"st_update_polygon_stipple", DIRTY_POLYGON_STIPPLE | DIRTY_BUFFERS, 0, st_update_polygon_stipple},
    {"st_update_viewport", DIRTY_VIEWPORT | DIRTY_BUFFERS, 0, st_update_viewport},
    {"st_update_scissor", DIRTY_SCISSOR | DIRTY_BUFFERS, 0, st_update_scissor},
    {"st_update_blend", DIRTY_COLOR | DIRTY_MULTISAMPLE, 0, st_update_blend},
    {"st_update_vertex_texture", DIRTY_TEXTURE, ST_NEW_VERTEX_PROGRAM | ST_NEW_SAMPLER_VIEWS, st_update_vertex_texture},
    {"st_update_texture", DIRTY_TEXTURE, ST_NEW_FRAGMENT_PROGRAM | ST_NEW_SAMPLER_VIEWS, st_update_texture},
    {"st_update_geometry_texture", DIRTY_TEXTURE, ST_NEW_GEOMETRY_PROGRAM | ST_NEW_SAMPLER_VIEWS, st_update_geometry_texture},
    {"st_update_tessctrl_texture", DIRTY_TEXTURE, ST_NEW_TESSCTRL_PROGRAM | ST_NEW_SAMPLER_VIEWS, st_update_tessctrl_texture},
    {"st_update_tesseval_texture", DIRTY_TEXTURE, ST_NEW_TESSEVAL_PROGRAM | ST_NEW_SAMPLER_VIEWS, st_update_tesseval_texture},
    {"st_update_sampler", DIRTY_TEXTURE, 0, st_update_sampler},
    {"st_update_framebuffer", DIRTY_BUFFERS, ST_NEW_FRAMEBUFFER, st_update_framebuffer},
    {"st_update_msaa", DIRTY_BUFFERS | DIRTY_MULTISAMPLE, ST_NEW_FRAMEBUFFER, st_update_msaa},
    {"st_update_sample_shading", DIRTY_BUFFERS | DIRTY_MULTISAMPLE | DIRTY_PROGRAM,
     ST_NEW_FRAGMENT_PROGRAM | ST_NEW_FRAMEBUFFER, st_update_sample_shading},
    {"st_update_vs_constants", DIRTY_PROGRAM_CONSTANTS, ST_NEW_VERTEX_PROGRAM, st_update_vs_constants},
    {"st_update_tcs_constants", DIRTY_PROGRAM_CONSTANTS, ST_NEW_TESSCTRL_PROGRAM, st_update_tcs_constants},
    {"st_update_tes_constants", DIRTY_PROGRAM_CONSTANTS, ST_NEW_TESSEVAL_PROGRAM, st_update_tes_constants},
    {"st_update_gs_constants", DIRTY_PROGRAM_CONSTANTS, ST_NEW_GEOMETRY_PROGRAM, st_update_gs_constants},
    {"st_update_fs_constants", DIRTY_PROGRAM_CONSTANTS, ST_NEW_FRAGMENT_PROGRAM, st_update_fs_constants},
    {"st_bind_vs_ubos", 0, ST_NEW_VERTEX_PROGRAM | ST_NEW_UNIFORM_BUFFER, st_bind_vs_ubos},
    {"st_bind_tcs_ubos", 0, ST_NEW_UNIFORM_BUFFER | ST_NEW_TESSCTRL_PROGRAM, st_bind_tcs_ubos},
    {"st_bind_tes_ubos", 0, ST_NEW_UNIFORM_BUFFER | ST_NEW_TESSEVAL_PROGRAM, st_bind_tes_ubos},
    {"st_bind_fs_ubos", 0, ST_NEW_FRAGMENT_PROGRAM | ST_NEW_UNIFORM_BUFFER, st_bind_fs_ubos},
    {"st_bind_gs_ubos", 0, ST_NEW_GEOMETRY_PROGRAM | ST_NEW_UNIFORM_BUFFER, st_bind_gs_ubos},
    {"st_update_pixel_transfer", DIRTY_PIXEL, 0, st_update_pixel_transfer},
    {"update_tess", 0, ST_NEW_TESS_STATE, st_update_tess},
    {"st_update_array", DIRTY_CURRENT_ATTRIB, ST_NEW_VERTEX_PROGRAM | ST_NEW_VERTEX_ARRAYS, st_update_array},
};

// The match is exact, against the table's strings: "st_update_clip" gives 1, while an unknown name
// gives -1. Reordering the table changes the results.
int32_t st_atom_index(const char *name) {
    for (uint32_t i = 0; i < ST_ATOM_COUNT; ++i)
        if (strcmp(st_atom_list[i].name, name) == 0) return static_cast<int32_t>(i);
    return -1;
}

void st_note_dirty_state(gl_context_record *ctx, uint32_t bits) {
    st_tracker_context *st = ctx->st_context;
    // With no tracker attached the bits are dropped, not kept for later.
    if (st == nullptr) return;
    // Colour clamping done in the shader changes the shaders, not the rasterizer.
    if (st->clamp_frag_color_in_shader && (bits & DIRTY_FRAG_CLAMP)) {
        // The bit is removed before the vertex module and dirty_core see it, so it does not wake
        // the rasterizer atom; the fragment program atoms run instead.
        st->dirty |= ST_NEW_FRAGMENT_PROGRAM;
        bits &= ~uint32_t{DIRTY_FRAG_CLAMP};
    }
    // DIRTY_LIGHT stays in bits, unlike the fragment clamp bit, because the rasterizer atom still
    // depends on it.
    if (st->clamp_vert_color_in_shader && (bits & DIRTY_LIGHT)) st->dirty |= ST_NEW_VERTEX_PROGRAM;
    // Array, program and evaluator changes mark the vertex module's draw inputs, array-element
    // lists and evaluator maps for rebuilding before the next draw reads them.
    vbo_exec_note_state_change(ctx, bits);
    st->dirty_core |= bits;
    // Raised together with the core bits, since st_sync_pipe_state tests only dirty when it
    // decides whether to leave early.
    st->dirty |= ST_NEW_CORE;
}

// Derives two keys from the polygon modes and the edge flag input, and raises tracker bits only
// when a key changes, so steady drawing causes no extra atom runs. Filled polygons on both faces
// make both keys 0.
void st_update_edgeflag_keys(st_tracker_context *st) {
    const gl_context_record *ctx = st->ctx;
    const gl_client_array_view *const *arrays = ctx->array.draw_inputs;
    // Before any draw inputs are set, the previous keys stand.
    if (arrays == nullptr) return;
    const bool unfilled = ctx->polygon.polygon_front_mode != GL_FILL || ctx->polygon.polygon_back_mode != GL_FILL;
    // A view with stride 0 repeats one value for every vertex, so it counts as a constant and not
    // as per-vertex flags.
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
    // Taken over after the core update, so that bits raised during it are handled in this pass;
    // zeroing them keeps the next pass from repeating the work.
    st->dirty |= ctx->driver_dirty_bits;
    ctx->driver_dirty_bits = 0;
    st_update_edgeflag_keys(st);
    // Cached bitmaps are drawn with the state they were added under.
    if (st->dirty_core != 0) st_bitmap_cache_flush(st);
    // Comparing pointers catches a changed effective program even when no dirty bit reports it.
    if (st->last_programs[0] != ctx->program.vertex.effective) st->dirty |= ST_NEW_VERTEX_PROGRAM;
    if (st->last_programs[1] != ctx->program.fragment.effective) st->dirty |= ST_NEW_FRAGMENT_PROGRAM;
    if (st->dirty == 0) return;
    for (uint32_t i = 0; i < ST_ATOM_COUNT; ++i) {
        const st_state_atom &a = st_atom_list[i];
        // Both masks are read afresh for each row, so a bit raised by one atom can still trigger a
        // later atom in this pass.
        if ((st->dirty_core & a.core_mask) || (st->dirty & a.tracker_mask)) {
            a.update(st);
            ++st->atom_runs[i];
        }
    }
    // Clearing comes after the whole walk. A bit that an atom raises for an earlier row is
    // therefore lost here, so an atom that feeds another must stand before it in the table.
    st->dirty_core = 0;
    st->dirty = 0;
}
