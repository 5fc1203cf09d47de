// The draw module: creation, destruction, the flush rule, state setters and output queries.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "pipe/draw/draw_private.h"
#include "pipe/draw/translate.h"
#include "pipe/format/u_format.h"
#include "pipe/p_driver.h"
#include "pipe/util/u_cpu_detect.h"
#include "pipe/util/u_draw.h"
#include "util/debug_options.h"

namespace {

// Each row is a plane to be dotted with a clip-space position (x, y, z, w). In order, the rows
// give w-x, w+x, w-y, w+y, w+z and w-z, and all six are non-negative inside the volume -w..w.
// These rows fill planes 0 to 5, and draw_set_clip_planes writes behind them from row 6.
constexpr float k_default_planes[6][4] = {
    {-1, 0, 0, 1}, {1, 0, 0, 1}, {0, -1, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {0, 0, -1, 1},
};

// Returns at the first failure without undoing anything. Whatever was already made stays reachable
// through the module, and draw_free_module releases it.
bool init_middle_ends(draw_module *draw) {
    draw->fse_forced = debug_option_bool(debug_option::draw_fse);
    draw->fse_disabled = debug_option_bool(debug_option::draw_no_fse);
    draw->frontend = draw_new_frontend(draw);
    if (!draw->frontend) return false;
    draw->middle[DRAW_ME_FETCH_EMIT] = draw_new_fetch_emit_middle_end(draw);
    draw->middle[DRAW_ME_FUSED] = draw_new_fused_middle_end(draw);
    draw->middle[DRAW_ME_SHADE] = draw_new_shade_middle_end(draw);
    if (!draw->middle[DRAW_ME_FETCH_EMIT] || !draw->middle[DRAW_ME_FUSED] || !draw->middle[DRAW_ME_SHADE]) return false;
    // Linking needs both middle ends to exist, so it comes after the null checks.
    draw_fused_set_fallback(draw->middle[DRAW_ME_FUSED], draw->middle[DRAW_ME_SHADE]);
    return true;
}

// Makes all the objects first and tests them together at the end. On failure some members can be
// set and others null, and the caller gets only false.
bool init_vertex_machinery(draw_module *draw) {
    draw->dump_vs = debug_option_bool(debug_option::tarsine_dump_vs);
    draw->vs_machine = zirc_interp_new();
    draw->fetch_cache = translate_cache_create();
    draw->emit_cache = translate_cache_create();
    draw->assembler = draw_new_prim_assembler(draw);
    draw->gs_machine = zirc_interp_new();
    draw->gs_primitive_counts = static_cast<uint32_t *>(calloc(DRAW_GS_PRIMITIVE_COUNTS, sizeof(uint32_t)));
    return draw->vs_machine && draw->fetch_cache && draw->emit_cache && draw->gs_machine && draw->gs_primitive_counts &&
           draw->assembler;
}

// Expects a zero-filled module with draw->pipe already set, because the driver is reached through
// it below. A false result leaves a partly built module for draw_free_module.
bool draw_init_module(draw_module *draw) {
    memcpy(draw->planes, k_default_planes, sizeof k_default_planes);
    draw->clip_xy = 1;
    draw->clip_z = 1;
    draw->plane = draw->planes;
    // Until draw_set_index_data supplies a real size, the limit is the largest 32-bit value, so it
    // excludes nothing.
    draw->max_elt_position = 0xFFFFFFFFu;
    if (!draw_create_prim_stages(draw) || !init_middle_ends(draw) || !init_vertex_machinery(draw)) return false;
    pipe_driver *driver = draw->pipe ? draw->pipe->driver : nullptr;
    // A context, its driver or the query hook may be absent. quads_last then keeps the zero from
    // allocation, the same value as when the driver reports a nonzero capability.
    if (driver && driver->query_cap)
        draw->quads_last = driver->query_cap(driver, PIPE_CAP_QUADS_FOLLOW_PROVOKING_VERTEX) == 0;
    draw->float_depth = 0;
    return true;
}

// A setter's flush: state change by default, parameter change for constants and viewports.
void flush_state(draw_module *draw) { draw_flush_module(draw, DRAW_FLUSH_STATE_CHANGE); }
// Lighter than flush_state: the current stage chain and the prepared front end survive, and
// draw_flush_module only sets rebind_parameters on top of the flush.
void flush_parameters(draw_module *draw) { draw_flush_module(draw, DRAW_FLUSH_PARAMETER_CHANGE); }

}  // namespace

draw_module *draw_new_module(pipe_context *pipe) {
    // The zero fill matters beyond the defaults. If initialisation stops halfway, draw_free_module
    // tells made objects from unmade ones by null pointers.
    auto *draw = static_cast<draw_module *>(calloc(1, sizeof(draw_module)));
    if (!draw) return nullptr;
    util_detect_cpu_features();
    draw->pipe = pipe;
    if (!draw_init_module(draw)) {
        draw_free_module(draw);
        return nullptr;
    }
    return draw;
}

// Serves both normal destruction and the failure path of draw_new_module, so the stages' middle
// ends and the front end are tested for null before their destroy hooks are called. A null module
// is ignored.
void draw_free_module(draw_module *draw) {
    if (!draw) return;
    // The cached variants were created by the pipe context and must go back to it, which means the
    // context has to outlive the module.
    for (auto &row : draw->raster_variants)
        for (void *&v : row) {
            if (v && draw->pipe && draw->pipe->free_raster_state) draw->pipe->free_raster_state(draw->pipe, v);
            v = nullptr;
        }
    // Builds a mask with one bit per slot below vertex_buffer_count: a count of 3 gives binary
    // 111. Shifting a 32-bit value by 32 is undefined in C++, so a full count takes the constant
    // instead.
    uint32_t mask = draw->vertex_buffer_count >= 32 ? 0xFFFFFFFFu : (1u << draw->vertex_buffer_count) - 1u;
    util_assign_vertex_buffers_mask(draw->vertex_buffers, &mask, nullptr, 0, draw->vertex_buffer_count);
    draw_destroy_prim_stages(draw);
    const draw_middle_slot order[] = {DRAW_ME_SHADE, DRAW_ME_FETCH_EMIT, DRAW_ME_FUSED};
    for (draw_middle_slot s : order)
        if (draw->middle[s]) draw->middle[s]->destroy(draw->middle[s]);
    if (draw->frontend) draw->frontend->destroy(draw->frontend);
    translate_cache_free(draw->fetch_cache);
    translate_cache_free(draw->emit_cache);
    zirc_interp_free(draw->vs_machine);
    zirc_interp_free(draw->gs_machine);
    draw_free_prim_assembler(draw->assembler);
    free(draw->gs_primitive_counts);
    free(draw);
}

// Pushes out buffered work before state changes under it. The stage chain is flushed first, then
// the prepared front end. A state change also forgets both choices, so later drawing has to
// validate and prepare again, while a parameter change keeps them.
void draw_flush_module(draw_module *draw, uint32_t flags) {
    // draw_bind_stage_raster raises this flag around a driver call. Setters reached from inside
    // that call then store their values without flushing.
    if (draw->suspend_flushing) return;
    draw->flushing = 1;
    if (draw->first) draw->first->flush_stage(draw->first, flags);
    // Must follow the flush above, which has to go through the chain that holds the old
    // primitives. Afterwards the validate stage is the entry point again.
    if (flags & DRAW_FLUSH_STATE_CHANGE) draw->first = draw->stages[DRAW_STAGE_VALIDATE];
    if (draw->prepared_frontend) {
        draw->prepared_frontend->flush(draw->prepared_frontend, flags);
        if (flags & DRAW_FLUSH_STATE_CHANGE) draw->prepared_frontend = nullptr;
    }
    if (flags & DRAW_FLUSH_PARAMETER_CHANGE) draw->rebind_parameters = 1;
    draw->flushing = 0;
}

// ---- clip flags and derived state ----

bool draw_vs_window_space_position(const draw_module *draw) {
    // Without a vertex shader the answer is false, so callers need no check of their own.
    return draw->vs && draw->vs->info.property_values[ZIRC_PROPERTY_VS_WINDOW_SPACE_POSITION] != 0;
}

// Recomputes every derived clip flag from the bypass requests, the raster description and the
// vertex shader, so it must run again after one of these inputs changes. Positions already in
// window space turn off xy, z and user-plane clipping. With no raster description, flags is 0 and
// both clip_z and clip_user come out false.
void draw_update_clip_flags(draw_module *draw) {
    const bool window = draw_vs_window_space_position(draw);
    const uint32_t flags = draw->raster ? draw->raster->flags : 0;
    draw->clip_xy = !draw->bypass_clip_xy && !window;
    draw->guard_band_xy = !draw->bypass_clip_xy && draw->guard_band_xy_requested;
    draw->clip_z = !draw->bypass_clip_z && (flags & PIPE_RASTER_DEPTH_CLIP) && !window;
    draw->clip_user = draw->raster && draw->raster->clip_plane_enable != 0 && !window;
    // Points use the guard band whenever xy does. Otherwise they need both the bypass request and
    // the raster flag: bypass_clip_points alone leaves this false.
    draw->guard_band_points = draw->guard_band_xy || (draw->bypass_clip_points && (flags & PIPE_RASTER_POINT_TRI_CLIP));
}

// ---- setters ----

void draw_use_raster_state(draw_module *draw, const pipe_raster_desc *raster, void *handle) {
    // The flush has to come before the assignment, so that primitives already queued are drawn
    // with the old description. The other flushing setters rely on the same order.
    flush_state(draw);
    // Only the pointer is stored, so the description must stay alive for as long as it is bound.
    draw->raster = raster;
    draw->raster_handle = handle;
    draw_update_clip_flags(draw);
}

// Stores the requests, not the results. guard_band_xy_requested is kept apart from guard_band_xy
// so that the request survives while bypass_clip_xy suppresses the derived flag.
void draw_set_clip_bypass(draw_module *draw, bool bypass_xy, bool bypass_z, bool guard_band_xy, bool bypass_points) {
    flush_state(draw);
    draw->bypass_clip_xy = bypass_xy;
    draw->bypass_clip_z = bypass_z;
    draw->guard_band_xy_requested = guard_band_xy;
    draw->bypass_clip_points = bypass_points;
    draw_update_clip_flags(draw);
}

void draw_set_final_stage(draw_module *draw, draw_prim_stage *stage) {
    // Runs while the old stage is still chained, so its pending primitives reach it before it is
    // replaced.
    flush_state(draw);
    draw->final_stage = stage;
    // The validate stage flushes the final stage it last chained: never the one replaced,
    // which its owner may free now.
    if (draw_prim_stage *validate = draw->stages[DRAW_STAGE_VALIDATE]) validate->next = stage;
}

// Copies all PIPE_MAX_CLIP_PLANES rows whatever the number enabled, so the caller's array must be
// full length. Which planes count is decided by clip_plane_enable in the raster description.
void draw_set_clip_planes(draw_module *draw, const float planes[PIPE_MAX_CLIP_PLANES][4]) {
    flush_parameters(draw);
    memcpy(&draw->planes[6], planes, sizeof(float) * 4 * PIPE_MAX_CLIP_PLANES);
}

void draw_set_viewports(draw_module *draw, uint32_t first, uint32_t count, const pipe_viewport_transform *viewports) {
    flush_parameters(draw);
    // This test must precede the subtraction below, which is unsigned and would wrap for a larger
    // first. With first two below the limit and a count of 5, count becomes 2.
    if (first >= PIPE_MAX_VIEWPORTS) return;
    if (count > PIPE_MAX_VIEWPORTS - first) count = PIPE_MAX_VIEWPORTS - first;
    static_assert(sizeof(draw_viewport) == sizeof(pipe_viewport_transform));
    memcpy(&draw->viewports[first], viewports, sizeof(draw_viewport) * count);
    const pipe_viewport_transform &v = viewports[0];
    // Identity is claimed only when a single viewport is set with scale (1, 1, 1) and translation
    // (0, 0, 0). The comparison is exact, so a translation of 0.5 on one axis keeps the transform
    // on.
    draw->identity_viewport = count == 1 && v.scale[0] == 1.0f && v.scale[1] == 1.0f && v.scale[2] == 1.0f &&
                              v.translate[0] == 0.0f && v.translate[1] == 0.0f && v.translate[2] == 0.0f;
    // The window-space part is sampled from the vertex shader bound at this moment.
    draw->bypass_viewport = draw->identity_viewport || draw_vs_window_space_position(draw);
}

void draw_bind_vertex_buffers(draw_module *draw, uint32_t first, uint32_t count,
                              const pipe_vertex_buffer_binding *buffers) {
    if (first >= PIPE_MAX_VERTEX_BUFFERS) return;
    if (count > PIPE_MAX_VERTEX_BUFFERS - first) count = PIPE_MAX_VERTEX_BUFFERS - first;
    // Rebuilds the occupancy mask from the count alone, so every slot below vertex_buffer_count is
    // treated as occupied, including holes left by earlier binds.
    uint32_t mask = draw->vertex_buffer_count >= 32 ? 0xFFFFFFFFu : (1u << draw->vertex_buffer_count) - 1u;
    util_assign_vertex_buffers_mask(draw->vertex_buffers, &mask, buffers, first, count);
    uint32_t n = 0;
    // Finds the position of the highest set bit plus one, not the number of set bits. A mask of
    // binary 10111 gives 5, so slot 4 stays inside the count despite the hole at slot 3.
    for (uint32_t m = mask; m != 0; m >>= 1) ++n;
    draw->vertex_buffer_count = n;
}

// The attributes are copied, so the caller may reuse its array. Entries past the new count keep
// old contents, and layout_count is what marks them as not in use.
void draw_set_vertex_layout(draw_module *draw, uint32_t count, const pipe_vertex_attribute *attributes) {
    flush_state(draw);
    if (count > PIPE_MAX_ATTRIBS) count = PIPE_MAX_ATTRIBS;
    memcpy(draw->layout, attributes, sizeof(pipe_vertex_attribute) * count);
    draw->layout_count = count;
}

// Records a borrowed pointer and its size for one slot. The memory stays the caller's and must
// remain valid while draws read it. A slot out of range is ignored.
void draw_set_vertex_data(draw_module *draw, uint32_t slot, const void *data, uint32_t size) {
    if (slot >= PIPE_MAX_VERTEX_BUFFERS) return;
    draw->vertex_data[slot] = {data, size};
}

void draw_set_index_data(draw_module *draw, const void *data, uint32_t index_size, uint32_t size) {
    draw->index_data = data;
    draw->index_size = index_size;
    // Counts whole indices only: 10 bytes of 4-byte indices give 2. An index size of 0 means no
    // index data and avoids the division.
    draw->max_elt_position = index_size != 0 ? size / index_size : 0;
}

// Keeps the pointer without copying the data. The flush happens before the checks, so a slot out
// of range or a stage other than vertex and geometry still flushes but stores nothing.
void draw_bind_constant_data(draw_module *draw, pipe_shader_stage stage, uint32_t slot, const void *data,
                             uint32_t size) {
    flush_parameters(draw);
    if (slot >= PIPE_MAX_CONSTANT_BUFFERS) return;
    if (stage == PIPE_SHADER_VERTEX) {
        draw->vs_constants[slot] = data;
        draw->vs_constant_sizes[slot] = size;
    } else if (stage == PIPE_SHADER_GEOMETRY) {
        draw->gs_constants[slot] = data;
        draw->gs_constant_sizes[slot] = size;
    }
}

void draw_set_wide_point_threshold(draw_module *draw, float threshold) {
    flush_state(draw);
    draw->wide_point_threshold = threshold;
}

void draw_set_wide_line_threshold(draw_module *draw, float threshold) {
    flush_state(draw);
    // The stored threshold is a whole number: 1.4 becomes 1 and 2.5 becomes 3, where rounding to
    // even would give 2.
    draw->wide_line_threshold = roundf(threshold);  // halves away from zero
}

// One-way: no setter here clears the flag again.
void draw_set_wide_point_sprites(draw_module *draw) {
    flush_state(draw);
    draw->wide_point_sprites = 1;
}

void draw_set_line_stipple_enabled(draw_module *draw, bool enabled) {
    flush_state(draw);
    draw->line_stipple = enabled;
}

void draw_set_point_sprites_enabled(draw_module *draw, bool enabled) {
    flush_state(draw);
    draw->point_sprites = enabled;
}

void draw_set_force_passthrough(draw_module *draw, bool enabled) {
    flush_state(draw);
    draw->force_passthrough = enabled;
}

void draw_bind_sampler_views(draw_module *draw, pipe_shader_stage stage, pipe_sampler_view *const *views,
                             uint32_t count) {
    flush_state(draw);
    if (stage >= PIPE_SHADER_TYPES) return;
    if (count > PIPE_MAX_SHADER_SAMPLER_VIEWS) count = PIPE_MAX_SHADER_SAMPLER_VIEWS;
    // Rewrites the whole row, not just count entries, so no pointer from a longer earlier binding
    // survives. With a count of 2, slots 0 and 1 are taken and the rest become null; with 0, views
    // is never read. The pointers are stored without taking a reference.
    for (uint32_t i = 0; i < PIPE_MAX_SHADER_SAMPLER_VIEWS; ++i)
        draw->sampler_views[stage][i] = i < count ? views[i] : nullptr;
    draw->sampler_view_count[stage] = count;
}

void draw_bind_samplers(draw_module *draw, pipe_shader_stage stage, void *const *samplers, uint32_t count) {
    flush_state(draw);
    if (stage >= PIPE_SHADER_TYPES) return;
    if (count > PIPE_MAX_SAMPLERS) count = PIPE_MAX_SAMPLERS;
    // Clears the tail in the same way as the sampler views above.
    for (uint32_t i = 0; i < PIPE_MAX_SAMPLERS; ++i) draw->samplers[stage][i] = i < count ? samplers[i] : nullptr;
    draw->sampler_count[stage] = count;
}

void draw_set_stream_output_targets(draw_module *draw, uint32_t count, pipe_stream_output_target *const *targets) {
    if (count > PIPE_MAX_SO_BUFFERS) count = PIPE_MAX_SO_BUFFERS;
    // Slots past the count become null, so a count of 0 unbinds every target and targets may then
    // be null.
    for (uint32_t i = 0; i < PIPE_MAX_SO_BUFFERS; ++i) draw->so_targets[i] = i < count ? targets[i] : nullptr;
    draw->so_target_count = count;
}

void draw_set_vbuf_backend(draw_module *draw, vbuf_backend *backend) { draw->backend = backend; }

void draw_set_zirc_sampler(draw_module *draw, bool geometry, zirc_sampler *sampler) {
    if (geometry) draw->gs_sampler = sampler;
    else draw->vs_sampler = sampler;
}

void draw_set_collect_statistics(draw_module *draw, bool enabled) { draw->collect_statistics = enabled; }

// Derives two depth properties from the format: whether depth is floating point, and mrd, one step
// of a normalized integer depth channel.
void draw_set_depth_format_info(draw_module *draw, pipe_format depth_format) {
    const util_format_desc *d = util_format_get_desc(depth_format);
    // The first swizzle entry names the channel that holds depth. Values of 4 and up do not index
    // a stored channel, so c stays null and the defaults below apply.
    const util_format_channel_desc *c =
        d && d->swizzle[0] < 4 ? &d->channel[d->swizzle[0]] : nullptr;
    draw->float_depth = d && d->layout == UTIL_FORMAT_LAYOUT_PLAIN && c && c->type == UTIL_FORMAT_TYPE_FLOAT;
    // For 16 bits this gives 1/65535. The size limit keeps the 64-bit shift defined. Float
    // formats, unknown formats and the rest fall back to the step of a 24-bit channel, since
    // 16777215 is 2^24 - 1.
    if (c && c->type == UTIL_FORMAT_TYPE_UNSIGNED && c->normalized && c->size > 0 && c->size < 64)
        draw->mrd = 1.0 / static_cast<double>((uint64_t{1} << c->size) - 1);
    else
        draw->mrd = 1.0 / 16777215.0;
}

// ---- fragment info ----

draw_fragment_info *draw_new_fragment_info(draw_module *, const pipe_shader_desc *desc) {
    auto *info = static_cast<draw_fragment_info *>(calloc(1, sizeof(draw_fragment_info)));
    if (!info) return nullptr;
    // A shallow copy: the token pointer is shared with the caller's description, and
    // draw_delete_fragment_info frees only the struct. Without tokens the scan is skipped and the
    // summary stays all zero.
    info->desc = *desc;
    if (desc->tokens) zirc_scan_shader(desc->tokens, &info->info);
    return info;
}

void draw_use_fragment_shader(draw_module *draw, draw_fragment_info *info) {
    flush_state(draw);
    draw->fs = info;
}

// Does not touch draw->fs, so the caller must bind something else before deleting the bound info.
void draw_delete_fragment_info(draw_module *, draw_fragment_info *info) { free(info); }

// ---- output queries ----

// With a geometry program bound, it is the last vertex stage.
const zirc_shader_summary *draw_output_summary(const draw_module *draw) {
    if (draw->gs) return &draw->gs->info;
    return draw->vs ? &draw->vs->info : nullptr;
}
// The vertex count comes from the module's vs_outputs, not from the shader object as in the
// geometry case. Extra outputs are excluded; draw_total_outputs adds them.
uint32_t draw_num_outputs(const draw_module *draw) {
    if (draw->gs) return draw->gs->num_outputs;
    return draw->vs ? draw->vs_outputs : 0;
}
uint32_t draw_total_outputs(const draw_module *draw) { return draw_num_outputs(draw) + draw->extra_count; }
// DRAW_SLOT_NONE is the answer when no shader is bound, here and in the slot queries below, so
// callers must test for it before indexing a vertex.
uint32_t draw_position_output(const draw_module *draw) {
    if (draw->gs) return draw->gs->position_output;
    return draw->vs ? draw->vs->position_output : DRAW_SLOT_NONE;
}
uint32_t draw_viewport_index_output(const draw_module *draw) {
    if (draw->gs) return draw->gs->viewport_index_output;
    return draw->vs ? draw->vs->viewport_index_output : DRAW_SLOT_NONE;
}
bool draw_writes_viewport_index(const draw_module *draw) { return draw_viewport_index_output(draw) != DRAW_SLOT_NONE; }
uint32_t draw_clipvertex_output(const draw_module *draw) {
    if (draw->gs) return draw->gs->position_output;  // a geometry program's position stands for its clip vertex
    return draw->vs ? draw->vs->clipvertex_output : DRAW_SLOT_NONE;
}
uint32_t draw_clipdistance_output(const draw_module *draw, uint32_t index) {
    // The slot arrays have two entries, so a larger index is answered before either shader is
    // looked at.
    if (index >= 2) return DRAW_SLOT_NONE;
    if (draw->gs) return draw->gs->clipdistance_output[index];
    return draw->vs ? draw->vs->clipdistance_output[index] : DRAW_SLOT_NONE;
}
uint32_t draw_num_clipdistances(const draw_module *draw) {
    const zirc_shader_summary *s = draw_output_summary(draw);
    return s ? s->clip_distance_count : 0;
}
uint32_t draw_culldistance_output(const draw_module *draw, uint32_t index) {
    if (index >= 2) return DRAW_SLOT_NONE;
    if (draw->gs) return draw->gs->culldistance_output[index];
    return draw->vs ? draw->vs->culldistance_output[index] : DRAW_SLOT_NONE;
}
uint32_t draw_num_culldistances(const draw_module *draw) {
    const zirc_shader_summary *s = draw_output_summary(draw);
    return s ? s->cull_distance_count : 0;
}
bool draw_vs_window_space(const draw_module *draw) { return draw_vs_window_space_position(draw); }

// Sized from the total, so the result changes when extra outputs are added and must be asked for
// again after draw_prepare_extra_outputs.
uint32_t draw_current_vertex_size(const draw_module *draw) { return draw_vertex_size(draw_total_outputs(draw)); }

// ---- extra outputs ----

int32_t draw_find_output_slot(const draw_module *draw, uint32_t name, uint32_t index) {
    if (const zirc_shader_summary *s = draw_output_summary(draw)) {
        // The second bound keeps the loop inside the summary's arrays even if output_count is
        // larger.
        for (uint32_t i = 0; i < s->output_count && i < ZIRC_SCAN_MAX_IO; ++i)
            if (s->output_names[i] == name && s->output_name_indices[i] == index) return static_cast<int32_t>(i);
    }
    for (uint32_t j = 0; j < draw->extra_count; ++j)
        if (draw->extra_names[j] == name && draw->extra_indices[j] == index)
            return static_cast<int32_t>(draw->extra_slots[j]);
    return -1;
}

// Asking twice for the same name and index yields the same slot, so several users can share one
// output. Returns -1 when the table is full, and callers must handle that.
int32_t draw_add_extra_output(draw_module *draw, uint32_t name, uint32_t index) {
    const int32_t found = draw_find_output_slot(draw, name, index);
    if (found >= 0) return found;
    if (draw->extra_count >= DRAW_MAX_EXTRA_OUTPUTS) return -1;
    // Extras are packed directly behind the shader's outputs: with 5 shader outputs the first
    // extra gets slot 5 and the next gets 6. The number is fixed here, so it goes stale if the
    // shader's output count changes.
    const uint32_t slot = draw_num_outputs(draw) + draw->extra_count;
    draw->extra_names[draw->extra_count] = name;
    draw->extra_indices[draw->extra_count] = index;
    draw->extra_slots[draw->extra_count] = slot;
    ++draw->extra_count;
    return static_cast<int32_t>(slot);
}

void draw_prepare_extra_outputs(draw_module *draw) {
    // Starting from zero drops slots computed for an earlier shader. The assembler and the stages
    // then ask for theirs again, and the order of these calls decides the order of the slots.
    draw->extra_count = 0;
    if (draw->assembler) draw_prim_assembler_id_slot(draw->assembler);
    if (draw->stages[DRAW_STAGE_UNFILLED]) draw_unfilled_face_slot(draw, draw->stages[DRAW_STAGE_UNFILLED]);
    if (draw->stages[DRAW_STAGE_AAPOINT]) draw_aapoint_output_slots(draw, draw->stages[DRAW_STAGE_AAPOINT]);
    if (draw->stages[DRAW_STAGE_AALINE]) draw_aaline_output_slots(draw, draw->stages[DRAW_STAGE_AALINE]);
}

// ---- raster variants ----

void *draw_raster_variant(draw_module *draw, bool scissor, bool flatshade) {
    // The variants keep the application's pixel centres, orientation, depth range and
    // rasterizer discard: a variant made under other values of these is made again.
    const uint32_t kept_mask = PIPE_RASTER_HALF_PIXEL_CENTER | PIPE_RASTER_WINDOW_ORIENTATION |
                               PIPE_RASTER_CLIP_HALFZ | PIPE_RASTER_DISCARD;
    const uint32_t kept = draw->raster ? draw->raster->flags & kept_mask : 0;
    // One cached object exists for each combination of scissor and flatshade. These are
    // references, so the assignments below update the cache itself.
    void *&slot = draw->raster_variants[scissor][flatshade];
    uint32_t &slot_kept = draw->raster_variant_kept[scissor][flatshade];
    // If the application switches on rasterizer discard, for example, kept differs from slot_kept,
    // and the old object is released and rebuilt.
    if (slot && slot_kept == kept) return slot;
    if (!draw->pipe || !draw->pipe->new_raster_state) return nullptr;
    if (slot && draw->pipe->free_raster_state) draw->pipe->free_raster_state(draw->pipe, slot);
    // Cleared before creation so that the cache does not hold the released pointer. If creation
    // returns null, the slot stays null and the next call tries again.
    slot = nullptr;
    pipe_raster_desc desc{};
    desc.flags = (scissor ? PIPE_RASTER_SCISSOR : 0) | (flatshade ? PIPE_RASTER_FLATSHADE : 0) |
                 PIPE_RASTER_FRONT_CCW | kept;
    slot = draw->pipe->new_raster_state(draw->pipe, &desc);
    slot_kept = kept;
    return slot;
}

void draw_bind_stage_raster(draw_module *draw, void *handle) {
    pipe_context *pipe = draw->pipe;
    // A module without a driver object for its description (the tracker's feedback module)
    // feeds no driver rasterizer: a variant bound for it would stay on the pipe context with
    // nothing to put back.
    if (!handle || !draw->raster_handle || !pipe || !pipe->use_raster_state) return;
    const pipe_raster_desc *raster = draw->raster;
    void *raster_handle = draw->raster_handle;
    // Saves the earlier value instead of assuming 0, so a call made while flushing is already
    // suspended does not lift the suspension early.
    const uint8_t was = draw->suspend_flushing;
    // The driver's hook can come back into draw_use_raster_state, whose flush would otherwise run
    // in the middle of the drawing that asked for this rasterizer.
    draw->suspend_flushing = 1;
    pipe->use_raster_state(pipe, handle);
    draw->suspend_flushing = was;
    // The driver's hook hands the object to draw_use_raster_state; the stages keep drawing
    // with the application's description (its line width, point size, stipple), so it stays.
    draw->raster = raster;
    draw->raster_handle = raster_handle;
    // The hook's call may have derived the clip flags from the variant's description, so they are
    // computed again from the restored one.
    draw_update_clip_flags(draw);
}

// Chooses the variant that matches the application's own scissor and flatshade bits. If none can
// be made, the null handle makes draw_bind_stage_raster return with nothing changed.
void draw_bind_raster_variant(draw_module *draw) {
    const uint32_t f = draw->raster ? draw->raster->flags : 0;
    const bool scissor = (f & PIPE_RASTER_SCISSOR) != 0, flatshade = (f & PIPE_RASTER_FLATSHADE) != 0;
    draw_bind_stage_raster(draw, draw_raster_variant(draw, scissor, flatshade));
}

// True when triangles are being drawn and at least one side has a nonzero fill mode. Relies on
// prepared_prim, so it is meaningful only once a primitive type has been prepared.
bool draw_unfilled_adds_face(const draw_module *draw) {
    if (!draw->raster || pipe_reduced_prim(draw->prepared_prim) != PIPE_PRIM_TRIANGLES) return false;
    const uint32_t f = draw->raster->flags;
    // Each side's mode is a two-bit field, hence the mask of 3. A front field of 0 with a back
    // field of 1 is enough for true.
    return ((f >> PIPE_RASTER_FILL_FRONT_SHIFT) & 3u) != 0 || ((f >> PIPE_RASTER_FILL_BACK_SHIFT) & 3u) != 0;
}
