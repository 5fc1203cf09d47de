// Feedback, selection and raster position through the tracker's draw module: the stages that
// record transformed vertices, and the feeding of vertex and index data to the module.
#include "vorn/tracker/st_cb_feedback.h"

#include <stdlib.h>
#include <string.h>

#include "pipe/draw/draw_context.h"
#include "pipe/draw/draw_pipe.h"
#include "pipe/format/u_format.h"
#include "pipe/p_context.h"
#include "pipe/p_refcount.h"
#include "vorn/main/buffer_object.h"
#include "vorn/main/context.h"
#include "vorn/main/errors.h"
#include "vorn/main/feedback.h"
#include "vorn/main/framebuffer.h"
#include "vorn/tracker/st_atom.h"
#include "vorn/tracker/st_atom_array.h"
#include "vorn/tracker/st_cb_bufferobjects.h"
#include "vorn/tracker/st_context.h"
#include "vorn/tracker/st_draw.h"
#include "vorn/tracker/st_program.h"
#include "vorn/vbo/context_blocks.h"
#include "vorn/vbo/prim_utils.h"
#include "vorn/vbo/vbo_context.h"

namespace {

// Runs vertices through the draw module on the CPU and ends the pipeline in one of three stages
// that write to context state instead of drawing pixels. Changing the render mode swaps the
// context's draw function and sets the matching final stage; later draws then map their vertex and
// index data, hand it to the module and come back as point, line or triangle callbacks. Setting
// the raster position borrows the same path for a single point and afterwards puts back the stage
// of the current mode. The stages are created on first use, cached in the tracker context and
// freed on release. Mapped data must stay mapped until the module's final flush.
constexpr uint32_t SLOT_COL0 = 1, SLOT_COL1 = 2, SLOT_TEX0 = 4;

// The stage must stay the first member and ctx the second: the module hands callbacks a
// draw_prim_stage pointer that is cast back to this type, and stage_ctx reads ctx at the same
// place for all three stage types.
struct st_feedback_stage {
    draw_prim_stage stage;
    gl_context_record *ctx;
    // Set when the module restarts the stipple and cleared by the next line, so it marks one
    // segment only.
    uint8_t reset_stipple;
};

struct st_select_stage {
    draw_prim_stage stage;
    gl_context_record *ctx;
};

// Besides the stage, this holds a ready-made draw of one point: a view for each attribute, the
// table of pointers the draw path expects, and the draw record. It is filled once; afterwards only
// the position pointer changes per call.
struct st_rastpos_stage {
    draw_prim_stage stage;
    gl_context_record *ctx;
    gl_client_array_view array[VORN_ATTRIB_COUNT];
    // Points into array above, so the struct must not be moved or copied once it is filled.
    const gl_client_array_view *arrays[VORN_ATTRIB_COUNT];
    vbo_draw_prim prim;
};

// Casts every stage to the selection type, which works only because all three structs begin with
// the stage followed by ctx.
gl_context_record *stage_ctx(draw_prim_stage *s) { return reinterpret_cast<st_select_stage *>(s)->ctx; }

// The output of a varying slot in the current vertex program's vertices, or null.
const float *slot_value(gl_context_record *ctx, draw_vertex *v, uint32_t varying) {
    // Uses the program of the last state sync, whose result_to_output maps a varying to its place
    // in the transformed vertex. An entry of ~0u means the program does not write that varying;
    // callers then fall back to the context's current attribute.
    const auto *vp = reinterpret_cast<const st_vertex_program *>(ctx->st_context->last_programs[0]);
    if (vp == nullptr || varying > ST_VARYING_SLOTS || vp->result_to_output[varying] == ~0u) return nullptr;
    return draw_vertex_slot(v, vp->result_to_output[varying]);
}

const float *position(gl_context_record *ctx, draw_vertex *v) {
    return draw_vertex_slot(v, draw_position_output(ctx->st_context->draw));
}

// Window y counts from the bottom for window-system framebuffers.
float window_y(gl_context_record *ctx, float y) {
    // Framebuffer name 0 is the window-system one. With a height of 480, y = 100 becomes 380
    // there; for other framebuffers, or none, y passes through unchanged.
    const gl_frame_buffer *fb = ctx->draw_buffer;
    return fb != nullptr && fb->name == 0 ? static_cast<float>(fb->height) - y : y;
}

// Builds one feedback vertex from the transformed position, color and first texture coordinate.
// The fourth window component is the reciprocal of the one in the vertex, unlike the raster
// position, which stores it as it is.
void feedback_vertex(gl_context_record *ctx, draw_vertex *v) {
    const float *p = position(ctx, v);
    const float win[4] = {p[0], window_y(ctx, p[1]), p[2], 1.0f / p[3]};
    const float *color = slot_value(ctx, v, SLOT_COL0);
    const float *tex = slot_value(ctx, v, SLOT_TEX0);
    _vorn_write_feedback_vertex(ctx, win, color != nullptr ? color : ctx->current_attribs[VERT_ATTRIB_COLOR0],
                                tex != nullptr ? tex : ctx->current_attribs[VERT_ATTRIB_TEX0]);
}

void feedback_point(draw_prim_stage *s, draw_prim_header *h) {
    gl_context_record *ctx = stage_ctx(s);
    _vorn_feedback_token(ctx, static_cast<float>(GL_POINT_TOKEN));
    feedback_vertex(ctx, h->v[0]);
}

void feedback_line(draw_prim_stage *s, draw_prim_header *h) {
    auto *fs = reinterpret_cast<st_feedback_stage *>(s);
    gl_context_record *ctx = fs->ctx;
    // The first segment after the stipple restarts (each independent segment, the first of a
    // strip or loop, the first edge of a polygon in line mode) is marked as a reset.
    const bool reset = fs->reset_stipple || (h->flags & DRAW_PRIM_RESET_STIPPLE) != 0;
    _vorn_feedback_token(ctx, static_cast<float>(reset ? GL_LINE_RESET_TOKEN : GL_LINE_TOKEN));
    // Cleared once the token is written, so the following segments of the same strip are plain
    // line tokens until the module restarts the stipple again.
    fs->reset_stipple = 0;
    feedback_vertex(ctx, h->v[0]);
    feedback_vertex(ctx, h->v[1]);
}

void feedback_triangle(draw_prim_stage *s, draw_prim_header *h) {
    gl_context_record *ctx = stage_ctx(s);
    _vorn_feedback_token(ctx, static_cast<float>(GL_POLYGON_TOKEN));
    // The polygon token is followed by its vertex count. The module delivers triangles, so a
    // larger polygon that it splits is recorded as several polygons of three vertices.
    _vorn_feedback_token(ctx, 3.0f);
    for (draw_vertex *v : h->v) feedback_vertex(ctx, v);
}

void feedback_reset_stipple(draw_prim_stage *s) { reinterpret_cast<st_feedback_stage *>(s)->reset_stipple = 1; }

// Passes the window depth of each of the first n vertices to the hit record, which is how a
// primitive that reaches this stage counts as a hit. The position output must exist, as it is read
// without a null check.
void select_vertices(draw_prim_stage *s, draw_prim_header *h, uint32_t n) {
    gl_context_record *ctx = stage_ctx(s);
    for (uint32_t i = 0; i < n; ++i) _vorn_select_hit_update(ctx, position(ctx, h->v[i])[2]);
}
void select_point(draw_prim_stage *s, draw_prim_header *h) { select_vertices(s, h, 1); }
void select_line(draw_prim_stage *s, draw_prim_header *h) { select_vertices(s, h, 2); }
void select_triangle(draw_prim_stage *s, draw_prim_header *h) { select_vertices(s, h, 3); }

// Receives the single point that st_RasterPos draws and copies its transformed values into the
// raster state. Varyings the program does not write are taken from the current attributes.
void rastpos_point(draw_prim_stage *s, draw_prim_header *h) {
    gl_context_record *ctx = stage_ctx(s);
    gl_raster_pos_state &r = ctx->raster;
    draw_vertex *v = h->v[0];
    // st_RasterPos clears this flag before the draw, so it ends up set only if the point actually
    // reached this stage. A point that is clipped away leaves the raster position invalid.
    r.raster_pos_valid = 1;
    const float *p = position(ctx, v);
    r.raster_pos[0] = p[0];
    r.raster_pos[1] = window_y(ctx, p[1]);
    r.raster_pos[2] = p[2];
    r.raster_pos[3] = p[3];
    const float *c0 = slot_value(ctx, v, SLOT_COL0);
    const float *c1 = slot_value(ctx, v, SLOT_COL1);
    memcpy(r.raster_color, c0 != nullptr ? c0 : ctx->current_attribs[VERT_ATTRIB_COLOR0], sizeof r.raster_color);
    memcpy(r.raster_secondary_color, c1 != nullptr ? c1 : ctx->current_attribs[VERT_ATTRIB_COLOR1],
           sizeof r.raster_secondary_color);
    const uint32_t units = static_cast<uint32_t>(ctx->limits.max_texture_coord_units);
    // Bounded both by the context's unit limit and by the size of the raster state's array,
    // whichever is smaller.
    for (uint32_t i = 0; i < units && i < VORN_MAX_RASTER_TEX_COORDS; ++i) {
        const float *t = slot_value(ctx, v, SLOT_TEX0 + i);
        memcpy(r.raster_tex_coords[i], t != nullptr ? t : ctx->current_attribs[VERT_ATTRIB_TEX0 + i],
               sizeof r.raster_tex_coords[i]);
    }
    // In selection mode the raster position itself counts as a hit at its depth. The selection
    // stage is not installed during this draw, so the update has to be made here.
    if (ctx->feedback.render_mode == GL_SELECT) _vorn_select_hit_update(ctx, r.raster_pos[2]);
}

// Placeholders for the hooks a stage does not use, so that each hook set by new_stage can be
// called without a null check.
void no_prim(draw_prim_stage *, draw_prim_header *) {}
void no_flush(draw_prim_stage *, uint32_t) {}
void no_restart(draw_prim_stage *) {}
void free_stage(draw_prim_stage *s) { free(s); }

// Allocates a zeroed stage with do-nothing hooks, which the caller then overrides for the
// primitives it handles. T must begin with the stage, because free_stage frees the whole
// allocation through that pointer.
template <typename T>
T *new_stage(st_tracker_context *st) {
    auto *s = static_cast<T *>(calloc(1, sizeof(T)));
    if (s == nullptr) return nullptr;
    s->stage.draw = st->draw;
    s->stage.emit_point = no_prim;
    s->stage.emit_line = no_prim;
    s->stage.emit_triangle = no_prim;
    s->stage.flush_stage = no_flush;
    s->stage.restart_line_stipple = no_restart;
    s->stage.destroy_stage = free_stage;
    s->ctx = st->ctx;
    return s;
}

// Creates the stage on the first call and returns the cached one afterwards. A failed allocation
// leaves the cache null, so a later call tries again.
draw_prim_stage *feedback_stage(st_tracker_context *st) {
    if (st->feedback_stage == nullptr) {
        auto *s = new_stage<st_feedback_stage>(st);
        if (s == nullptr) return nullptr;
        s->stage.emit_point = feedback_point;
        s->stage.emit_line = feedback_line;
        s->stage.emit_triangle = feedback_triangle;
        s->stage.restart_line_stipple = feedback_reset_stipple;
        st->feedback_stage = &s->stage;
    }
    return st->feedback_stage;
}

draw_prim_stage *select_stage(st_tracker_context *st) {
    if (st->select_stage == nullptr) {
        auto *s = new_stage<st_select_stage>(st);
        if (s == nullptr) return nullptr;
        s->stage.emit_point = select_point;
        s->stage.emit_line = select_line;
        s->stage.emit_triangle = select_triangle;
        st->select_stage = &s->stage;
    }
    return st->select_stage;
}

// Creates the stage together with its one-point draw. The views are set up once and stay valid
// because they point at the context's own attribute storage.
st_rastpos_stage *rastpos_stage(st_tracker_context *st) {
    if (st->rastpos_stage == nullptr) {
        auto *s = new_stage<st_rastpos_stage>(st);
        if (s == nullptr) return nullptr;
        s->stage.emit_point = rastpos_point;
        gl_context_record *ctx = st->ctx;
        for (uint32_t i = 0; i < VORN_ATTRIB_COUNT; ++i) {
            gl_client_array_view &a = s->array[i];
            a.size = 4;
            a.type = GL_FLOAT;
            a.format = GL_RGBA;
            // Four floats of four bytes each. The stride stays zero from the allocation.
            a.element_size = 16;
            // Points at the live current values rather than a copy, so a color or texture
            // coordinate set later is picked up by the next raster position without refreshing the
            // view.
            a.pointer = reinterpret_cast<const uint8_t *>(ctx->current_attribs[i]);
            a.enabled = 1;
            a.normalized = 1;
            a.buffer = nullptr;
            s->arrays[i] = &a;
        }
        // Together with the zeroed start, this describes one complete point primitive made of
        // vertex 0.
        s->prim.flags = PIPE_PRIM_POINTS | VBO_PRIM_BEGIN | VBO_PRIM_END;
        s->prim.count = 1;
        s->prim.num_instances = 1;
        st->rastpos_stage = &s->stage;
    }
    return reinterpret_cast<st_rastpos_stage *>(st->rastpos_stage);
}

// The final stage the render mode needs.
void install_mode_stage(st_tracker_context *st) {
    // Puts back the stage that st_RasterPos displaced. In GL_RENDER neither condition holds and
    // the raster position stage stays set, which does no harm because ordinary draws then use
    // st_draw_prims and not the module.
    const GLenum mode = st->ctx->feedback.render_mode;
    if (mode == GL_SELECT && st->select_stage != nullptr) draw_set_final_stage(st->draw, st->select_stage);
    if (mode == GL_FEEDBACK && st->feedback_stage != nullptr) draw_set_final_stage(st->draw, st->feedback_stage);
}

// Switches between the normal draw function and the one that goes through the draw module.
// Returning to GL_RENDER changes only the function pointer; the cached stages are kept for the
// next switch.
void st_RenderMode(gl_context_record *ctx, GLenum mode) {
    st_tracker_context *st = ctx->st_context;
    if (mode == GL_RENDER) {
        ctx->vbo_context->draw_prims = st_draw_prims;
        return;
    }
    draw_prim_stage *stage = st->draw == nullptr ? nullptr : mode == GL_SELECT ? select_stage(st) : feedback_stage(st);
    if (stage == nullptr) {
        // The mode cannot be entered: drawing goes on as before.
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glRenderMode");
        return;
    }
    // The stage is set before the draw function is swapped, so no draw can enter the module
    // without a final stage for this mode.
    draw_set_final_stage(st->draw, stage);
    ctx->vbo_context->draw_prims = st_draw_via_draw_module;
    // Marks the vertex program for revalidation at the next state sync, since the feedback stage
    // reads color and texture outputs as well as the position.
    if (mode == GL_FEEDBACK) st->dirty |= ST_NEW_VERTEX_PROGRAM;
}

// Transforms the position by drawing it as one point through the module into the raster position
// stage. The bound draw inputs and the mode's stage are replaced for the call and restored at the
// end. On allocation failure nothing has been changed yet, so the old raster position survives.
void st_RasterPos(gl_context_record *ctx, const GLfloat position_in[4]) {
    st_tracker_context *st = ctx->st_context;
    const gl_client_array_view *const *saved = ctx->array.draw_inputs;
    st_rastpos_stage *rs = st->draw != nullptr ? rastpos_stage(st) : nullptr;
    if (rs == nullptr) {
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glRasterPos");
        return;
    }
    draw_set_final_stage(st->draw, &rs->stage);
    st_sync_pipe_state(st);
    ctx->raster.raster_pos_valid = 0;
    // Attribute 0 is the position and reads straight from the caller's four floats; the other
    // attributes come from the current values.
    rs->array[0].pointer = reinterpret_cast<const uint8_t *>(position_in);
    ctx->array.draw_inputs = rs->arrays;
    st_draw_via_draw_module(ctx, &rs->prim, 1, nullptr, 1, 0, 0, nullptr, 0, nullptr);
    // The caller's array need not outlive the call, so the view must not keep pointing at it.
    rs->array[0].pointer = nullptr;
    ctx->array.draw_inputs = saved;
    install_mode_stage(st);
}

}  // namespace

// Draws the records on the CPU: sync state, give shader, viewport and clip planes to the module,
// map or point at the vertex and index data, run each record, flush, then undo the bindings. If
// any data cannot be mapped, nothing is drawn, but the cleanup at the end still runs for what was
// set up.
void st_draw_via_draw_module(gl_context_record *ctx, const vbo_draw_prim *prims, uint32_t count,
                             const vbo_index_info *ib, uint8_t index_bounds_valid, uint32_t min_index,
                             uint32_t max_index, gl_xfb_object *, uint32_t, gl_buffer *) {
    st_tracker_context *st = ctx->st_context;
    draw_module *draw = st->draw;
    if (draw == nullptr) return;
    const gl_client_array_view *const *arrays = ctx->array.draw_inputs;
    // Must come before the variant and program are read, because the sync is what selects them.
    st_sync_pipe_state(st);
    auto *variant = static_cast<st_vertex_variant *>(st->current_variants[0]);
    const auto *vp = reinterpret_cast<const st_vertex_program *>(st->last_programs[0]);
    if (variant == nullptr || vp == nullptr || arrays == nullptr) return;
    // Without caller-supplied bounds the indices have to be scanned, since max_index decides how
    // much client memory the module may read.
    if (ib != nullptr && !index_bounds_valid) vbo_scan_index_bounds(ctx, prims, ib, &min_index, &max_index, count);
    if (ib == nullptr) {
        // The largest vertex the records reach.
        max_index = 0;
        // Records starting at 4 with 3 vertices and at 0 with 5 give 6 and 4, so the result is 6.
        // Empty records are skipped, because count - 1 would wrap around for them.
        for (uint32_t i = 0; i < count; ++i)
            if (prims[i].count > 0 && prims[i].start + prims[i].count - 1 > max_index)
                max_index = prims[i].start + prims[i].count - 1;
    }
    // The module's form of the shader is created at the first draw with this variant and kept
    // there for later ones.
    if (variant->draw_shader == nullptr) variant->draw_shader = draw_new_vertex_shader(draw, &variant->desc);
    if (variant->draw_shader == nullptr) return;
    draw_set_viewports(draw, 0, 1, &st->viewports[0]);
    draw_set_clip_planes(draw, st->clip_planes.ucp);
    draw_use_raster_state(draw, &st->rasterizer, nullptr);
    draw_use_vertex_shader(draw, variant->draw_shader);

    const uint32_t inputs = variant->num_inputs < ST_VERTEX_ATTRIBS ? variant->num_inputs : ST_VERTEX_ATTRIBS;
    // Finds the lowest pointer among the inputs. For buffer objects the pointer is a byte offset,
    // so with offsets 64 and 76 the base is 64, and the inputs get source offsets 0 and 12 on top
    // of a buffer offset of 64.
    const uint8_t *low = inputs > 0 ? arrays[vp->index_to_input[0]]->pointer : nullptr;
    for (uint32_t j = 1; j < inputs; ++j)
        if (arrays[vp->index_to_input[j]]->pointer < low) low = arrays[vp->index_to_input[j]]->pointer;
    pipe_vertex_buffer_binding bindings[ST_VERTEX_ATTRIBS]{};
    pipe_vertex_attribute elements[ST_VERTEX_ATTRIBS]{};
    pipe_mapping *mappings[ST_VERTEX_ATTRIBS] = {};
    pipe_context *pipe = st->pipe;
    bool ok = true;
    // Each input gets its own binding slot j, even when several share one buffer, so the same
    // buffer may be mapped more than once.
    for (uint32_t j = 0; j < inputs; ++j) {
        const gl_client_array_view *a = arrays[vp->index_to_input[j]];
        bindings[j].stride = static_cast<uint32_t>(a->byte_stride);
        elements[j] = pipe_vertex_attribute{0, 0, j, st_pipe_vertex_format(a->type, a->size, a->format, a->normalized,
                                                                         a->integer)};
        if (vorn_is_named_buffer(a->buffer)) {
            pipe_resource *r = st_buffer_resource(a->buffer);
            const pipe_region whole{0, 0, 0, r != nullptr ? static_cast<int32_t>(r->width) : 0, 1, 1};
            const void *map = r != nullptr ? pipe->map_resource(pipe, r, 0, PIPE_MAP_READ, &whole, &mappings[j]) : nullptr;
            // Stops at the first failure. The later slots keep their null mapping and null buffer,
            // which the cleanup loop accepts.
            if (map == nullptr) {
                ok = false;
                break;
            }
            // The binding holds its own reference until the cleanup loop drops it, so the resource
            // lives through the draw.
            pipe_resource_set_ref(&bindings[j].buffer, r);
            bindings[j].buffer_offset = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(low));
            elements[j].src_offset = static_cast<uint32_t>(a->pointer - low);
            draw_set_vertex_data(draw, j, map, r->width);
        } else {
            // Client memory holds exactly the vertices the records reach.
            bindings[j].user_buffer = a->pointer;
            // The last vertex needs only its element, not a full stride: stride 16, element size
            // 12 and max_index 6 give 108 bytes. The sum is made in 64 bits so it cannot wrap,
            // then capped. A zero stride, as for the raster position, gives one element.
            const uint64_t bytes = uint64_t{bindings[j].stride} * max_index + a->element_size;
            draw_set_vertex_data(draw, j, a->pointer, bytes < UINT32_MAX ? static_cast<uint32_t>(bytes) : UINT32_MAX);
        }
    }
    pipe_mapping *index_mapping = nullptr;
    pipe_resource *index_resource = nullptr;
    if (ok) {
        draw_bind_vertex_buffers(draw, 0, inputs, bindings);
        draw_flush_module(draw, DRAW_FLUSH_STATE_CHANGE);
        draw_set_vertex_layout(draw, inputs, elements);
        if (ib != nullptr) {
            const uint32_t size = st_index_size(ib->type);
            const uint8_t *indices = nullptr;
            uint64_t bytes = uint64_t{ib->count} * size;
            // A size of zero means the index type is not usable, and the draw is skipped.
            if (size == 0) {
                ok = false;
            } else if (vorn_is_named_buffer(ib->buffer)) {
                index_resource = st_buffer_resource(ib->buffer);
                const pipe_region whole{0, 0, 0, index_resource != nullptr ? static_cast<int32_t>(index_resource->width) : 0, 1, 1};
                const auto *map = index_resource != nullptr ? static_cast<const uint8_t *>(pipe->map_resource(
                                                                  pipe, index_resource, 0, PIPE_MAP_READ, &whole, &index_mapping))
                                                            : nullptr;
                // With a buffer bound, the index pointer is a byte offset into it. An offset past
                // the end is refused, while one exactly at the end leaves zero readable bytes.
                const uintptr_t offset = reinterpret_cast<uintptr_t>(ib->pointer);
                if (map == nullptr || offset > index_resource->width) {
                    ok = false;
                } else {
                    indices = map + offset;
                    // The module may read up to the end of the buffer: with a width of 1000 and an
                    // offset of 200 that is 800 bytes.
                    bytes = index_resource->width - offset;
                }
            } else {
                indices = static_cast<const uint8_t *>(ib->pointer);
            }
            if (ok) draw_set_index_data(draw, indices, size, bytes < UINT32_MAX ? static_cast<uint32_t>(bytes) : UINT32_MAX);
        }
    }
    if (ok) {
        draw_flush_module(draw, DRAW_FLUSH_PARAMETER_CHANGE);
        draw_bind_constant_data(draw, PIPE_SHADER_VERTEX, 0, st->constants[PIPE_SHADER_VERTEX].values,
                                st->constants[PIPE_SHADER_VERTEX].size);
        for (uint32_t i = 0; i < count; ++i) {
            pipe_draw_request req{};
            req.mode = static_cast<pipe_prim>(vbo_prim_mode(prims[i]));
            req.start = prims[i].start;
            req.count = prims[i].count;
            req.instance_count = 1;
            req.indexed = ib != nullptr;
            // Indexed draws share the bounds of all records, while others use their own range:
            // start 4 and count 3 give 4 to 6. A count of zero gives start for both ends instead
            // of wrapping.
            req.min_index = ib != nullptr ? min_index : prims[i].start;
            req.max_index = ib != nullptr ? max_index : prims[i].start + (prims[i].count > 0 ? prims[i].count - 1 : 0);
            draw_vbo(draw, &req);
        }
        // Pushes everything still queued through the final stage. It must happen before the
        // unmapping below, since queued work may still read the mapped vertices and indices.
        draw_flush_module(draw, DRAW_FLUSH_BACKEND);
    }
    if (ib != nullptr) {
        draw_set_index_data(draw, nullptr, 0, 0);
        if (index_mapping != nullptr) pipe->unmap_resource(pipe, index_mapping);
    }
    // Runs after success and failure alike, and clears the module's data pointers so that none is
    // left to unmapped or client memory.
    for (uint32_t j = 0; j < inputs; ++j) {
        if (mappings[j] != nullptr) pipe->unmap_resource(pipe, mappings[j]);
        draw_set_vertex_data(draw, j, nullptr, 0);
        pipe_resource_set_ref(&bindings[j].buffer, nullptr);
    }
    if (inputs > 0) draw_bind_vertex_buffers(draw, 0, inputs, nullptr);
}

void st_install_feedback_hooks(gl_driver_hooks *h) {
    h->RenderMode = st_RenderMode;
    h->RasterPos = st_RasterPos;
}

// The module's final stage is reset before a stage is freed, so the module never holds a pointer
// to freed memory. Freeing through the stage pointer releases the whole struct because the stage
// is its first member. The cached pointers become null, so a second call does nothing.
void st_feedback_release(st_tracker_context *st) {
    for (draw_prim_stage **s : {&st->feedback_stage, &st->select_stage, &st->rastpos_stage}) {
        if (*s == nullptr) continue;
        if (st->draw != nullptr) draw_set_final_stage(st->draw, nullptr);
        free(*s);
        *s = nullptr;
    }
}
