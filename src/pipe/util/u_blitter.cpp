// The blitter: creation, shaders, format checks, blits and region copies.
#include "pipe/util/u_blitter.h"

#include <stdlib.h>
#include <string.h>

#include <initializer_list>

#include "pipe/format/u_format.h"
#include "pipe/p_context.h"
#include "pipe/p_driver.h"
#include "pipe/p_refcount.h"
#include "pipe/util/u_blitter_internal.h"
#include "pipe/util/u_framebuffer.h"
#include "pipe/util/u_uploader.h"
#include "pipe/zirc/zirc_simple_shaders.h"
#include "pipe/zirc/zirc_token.h"
#include "util/debug_log.h"

namespace {

// Holds the state objects and shaders used to draw blits and clears, puts the caller's state back
// afterwards, and tells which formats can be drawn. Fixed states are built at creation, while
// shaders are made on first request and cached in the context. Saved pointers and counts carry a
// not-saved marker, distinct from null because null is itself a binding that may have to be
// restored; the restore steps rebind what was saved and reset the markers. Rectangles go through a
// default draw hook that fills the shared vertex array, uploads it and draws a fan.
bool saved(const void *p) {
    return p != U_BLITTER_NOT_SAVED;
}

// A stored count of 0 means single-sampled, the same as 1.
uint32_t samples_of(const pipe_resource *r) {
    return r->nr_samples ? r->nr_samples : 1;
}

// Fills the word of render target 0 alone; the caller passes a zeroed descriptor, so the other
// words stay 0.
void set_blend_rt0(pipe_blend_desc *d, uint32_t mask, bool blending) {
    uint32_t w = pipe_bits_set(0, PIPE_BLEND_RT_COLORMASK, mask);
    if (blending) {
        w = pipe_bits_set(w, PIPE_BLEND_RT_ENABLE, 1);
        w = pipe_bits_set(w, PIPE_BLEND_RT_RGB_SRC, 0x3);  // source alpha
        w = pipe_bits_set(w, PIPE_BLEND_RT_RGB_DST, 0x13);  // one minus source alpha
        w = pipe_bits_set(w, PIPE_BLEND_RT_ALPHA_SRC, 0x3);
        w = pipe_bits_set(w, PIPE_BLEND_RT_ALPHA_DST, 0x13);
    }
    d->rt[0] = w;
}

// Rounds down: 8 gives 3, 6 gives 2, and both 0 and 1 give 0.
uint32_t floor_log2(uint32_t v) {
    uint32_t r = 0;
    while (v >>= 1) ++r;
    return r;
}

const util_format_desc *desc_of(pipe_format f) {
    return util_format_get_desc(f);
}

// In a depth-stencil format swizzle[0] stands for depth and swizzle[1] for stencil. A format
// without a description counts as having neither.
bool desc_has_depth(const util_format_desc *d) {
    return d != nullptr && d->colorspace == UTIL_FORMAT_COLORSPACE_ZS &&
           d->swizzle[0] != UTIL_FORMAT_SWIZZLE_NONE;
}
bool desc_has_stencil(const util_format_desc *d) {
    return d != nullptr && d->colorspace == UTIL_FORMAT_COLORSPACE_ZS &&
           d->swizzle[1] != UTIL_FORMAT_SWIZZLE_NONE;
}

}  // namespace

// ---- Shared steps ----

void u_blitter_enter(u_blitter_ctx *b) {
    // Nesting is reported but not stopped. The state is a flag and not a counter, so the inner
    // leave clears it and the outer leave then logs as well.
    if (b->running) debug_log_printf("u_blitter:%i: Caught recursion. This is a driver bug.\n", 525);
    b->running = 1;
}

void u_blitter_leave(u_blitter_ctx *b) {
    if (!b->running) debug_log_printf("u_blitter:%i: Caught recursion. This is a driver bug.\n", 534);
    b->running = 0;
}

void u_blitter_pause_render_condition(u_blitter_ctx *b) {
    // The saved query is kept here, since u_blitter_resume_render_condition needs it to bind the
    // condition again.
    if (b->saved_rc_query != nullptr) b->pipe->set_conditional_render(b->pipe, nullptr, false, 0);
}

void u_blitter_resume_render_condition(u_blitter_ctx *b) {
    if (b->saved_rc_query == nullptr) return;
    b->pipe->set_conditional_render(b->pipe, b->saved_rc_query, b->saved_rc_cond != 0,
                                    b->saved_rc_mode);
    // Cleared so that a later operation without a saved condition neither pauses nor resumes
    // anything.
    b->saved_rc_query = nullptr;
}

// A piece that the caller did not save is left as it is: binding the not-saved marker
// would hand the driver a pointer to nothing.
void u_blitter_restore_vertex_side(u_blitter_ctx *b) {
    pipe_context *p = b->pipe;
    // The vertex buffer has no marker and is bound each time; when nothing was saved, its buffer
    // pointer is null.
    p->bind_vertex_buffers(p, b->vb_slot, 1, &b->saved_vertex_buffer);
    // The saved reference is dropped after the bind, so the buffer stays alive throughout that
    // call.
    pipe_resource_set_ref(&b->saved_vertex_buffer.buffer, nullptr);
    if (saved(b->saved_vertex_layout)) p->use_vertex_layout(p, b->saved_vertex_layout);
    if (saved(b->saved_vs)) p->use_vertex_shader(p, b->saved_vs);
    // The capability flags guard the same stages as in u_blitter_unbind_other_stages, so what that
    // step unbinds is what can be restored here.
    if (b->has_geometry_shaders && saved(b->saved_gs)) p->use_geometry_shader(p, b->saved_gs);
    if (b->has_tessellation) {
        if (saved(b->saved_tcs)) p->use_tess_control_shader(p, b->saved_tcs);
        if (saved(b->saved_tes)) p->use_tess_eval_shader(p, b->saved_tes);
    }
    // A saved count of 0 still makes the call and so leaves no targets bound; the marker alone
    // skips it.
    if (b->has_stream_output && b->saved_so_count != U_BLITTER_COUNT_NOT_SAVED) {
        // Clamped because the offsets array has room for PIPE_MAX_SO_BUFFERS entries.
        uint32_t n = b->saved_so_count < PIPE_MAX_SO_BUFFERS ? b->saved_so_count : PIPE_MAX_SO_BUFFERS;
        uint32_t offsets[PIPE_MAX_SO_BUFFERS] = {~0u, ~0u, ~0u, ~0u};  // append
        p->bind_stream_output_targets(p, n, b->saved_so_targets, offsets);
        for (uint32_t i = 0; i < n; ++i) pipe_stream_output_target_set_ref(&b->saved_so_targets[i], nullptr);
        // The targets were released above, so without the marker a second restore would bind null
        // targets.
        b->saved_so_count = U_BLITTER_COUNT_NOT_SAVED;
    }
    if (saved(b->saved_raster)) p->use_raster_state(p, b->saved_raster);
    // Back to the marker, so that an operation whose caller saves less does not bring back objects
    // from an earlier one.
    b->saved_vertex_layout = b->saved_vs = b->saved_gs = U_BLITTER_NOT_SAVED;
    b->saved_tcs = b->saved_tes = b->saved_raster = U_BLITTER_NOT_SAVED;
}

void u_blitter_restore_fragment_side(u_blitter_ctx *b) {
    pipe_context *p = b->pipe;
    // Goes through the hook stored at creation and not through the context directly, as does the
    // freeing of fragment shaders.
    if (saved(b->saved_fs)) b->use_fs(p, b->saved_fs);
    if (saved(b->saved_dsa)) p->use_depth_stencil_alpha_state(p, b->saved_dsa);
    if (saved(b->saved_blend)) p->use_blend_state(p, b->saved_blend);
    b->saved_fs = b->saved_dsa = b->saved_blend = U_BLITTER_NOT_SAVED;
    // A separate flag is needed because the mask is a plain number with no value set aside as a
    // marker.
    if (b->sample_mask_saved) {
        p->set_coverage_mask(p, b->saved_sample_mask);
        b->sample_mask_saved = 0;
    }
    // Stencil references and the viewport have no marker: whatever the saved fields hold is set,
    // so they must be saved before each operation that ends here.
    p->set_stencil_refs(p, b->saved_stencil_ref);
    p->set_viewport_transforms(p, 0, 1, &b->saved_viewport);
}

void u_blitter_restore_sampling(u_blitter_ctx *b) {
    pipe_context *p = b->pipe;
    // Samplers and views are tracked by separate counts, so either can be restored without the
    // other. Each count is clamped to the size of the saved arrays.
    if (b->saved_sampler_count != U_BLITTER_COUNT_NOT_SAVED) {
        uint32_t n = b->saved_sampler_count < U_BLITTER_MAX_SAVED_SAMPLERS ? b->saved_sampler_count
                                                                           : U_BLITTER_MAX_SAVED_SAMPLERS;
        p->use_sampler_states(p, PIPE_SHADER_FRAGMENT, 0, n, b->saved_samplers);
        b->saved_sampler_count = U_BLITTER_COUNT_NOT_SAVED;
    }
    if (b->saved_view_count != U_BLITTER_COUNT_NOT_SAVED) {
        uint32_t n = b->saved_view_count < U_BLITTER_MAX_SAVED_SAMPLERS ? b->saved_view_count
                                                                        : U_BLITTER_MAX_SAVED_SAMPLERS;
        p->bind_sampler_views(p, PIPE_SHADER_FRAGMENT, 0, n, b->saved_views);
        // Views hold references and must be released one by one; the sampler states above are
        // plain pointers and need no such step.
        for (uint32_t i = 0; i < n; ++i) pipe_sampler_view_set_ref(&b->saved_views[i], nullptr);
        b->saved_view_count = U_BLITTER_COUNT_NOT_SAVED;
    }
}

void u_blitter_restore_framebuffer(u_blitter_ctx *b) {
    // The colour buffer count doubles as the marker for the whole saved framebuffer.
    if (b->saved_fb.nr_cbufs == U_BLITTER_COUNT_NOT_SAVED) return;
    b->pipe->set_render_targets(b->pipe, &b->saved_fb);
    util_release_framebuffer_state(&b->saved_fb);
    // Written after the release, which still works on the saved state with its real count.
    b->saved_fb.nr_cbufs = U_BLITTER_COUNT_NOT_SAVED;
}

// Left bound, these stages would process the blitter's own vertices, and active stream-output
// targets would record them. The matching restore is u_blitter_restore_vertex_side.
void u_blitter_unbind_other_stages(u_blitter_ctx *b) {
    pipe_context *p = b->pipe;
    if (b->has_geometry_shaders) p->use_geometry_shader(p, nullptr);
    if (b->has_tessellation) {
        p->use_tess_control_shader(p, nullptr);
        p->use_tess_eval_shader(p, nullptr);
    }
    if (b->has_stream_output) p->bind_stream_output_targets(p, 0, nullptr, nullptr);
}

void u_blitter_place_rect(u_blitter_ctx *b, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                          float depth) {
    // The destination size must be set and non-zero before this, since both coordinates are
    // divided by it.
    float w = static_cast<float>(b->dst_width), h = static_cast<float>(b->dst_height);
    // The corners run around the rectangle, (x1,y1), (x2,y1), (x2,y2), (x1,y2), as the triangle
    // fan in u_blitter_draw_quad needs.
    const int32_t xs[4] = {x1, x2, x2, x1}, ys[4] = {y1, y1, y2, y2};
    for (int i = 0; i < 4; ++i) {
        // Pixels become clip coordinates that the viewport below turns back: with width 200, x =
        // 50 gives 50 / 200 * 2 - 1 = -0.5, and -0.5 * 100 + 100 is 50 again.
        b->vertices[i][0] = static_cast<float>(xs[i]) / w * 2.0f - 1.0f;
        b->vertices[i][1] = static_cast<float>(ys[i]) / h * 2.0f - 1.0f;
        b->vertices[i][2] = depth;
    }
    // The z scale of 1 and offset of 0 pass the depth through unchanged.
    b->viewport = {{w / 2.0f, h / 2.0f, 1.0f}, {w / 2.0f, h / 2.0f, 0.0f}};
    b->pipe->set_viewport_transforms(b->pipe, 0, 1, &b->viewport);
}

void u_blitter_draw_quad(u_blitter_ctx *b, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                         float depth, uint32_t instances) {
    u_blitter_place_rect(b, x1, y1, x2, y2, depth);
    // Creation can succeed without an uploader; the viewport is then still set, but nothing is
    // drawn.
    if (b->uploader == nullptr) return;
    uint32_t offset;
    pipe_resource *buffer = nullptr;
    void *p;
    if (util_uploader_alloc(b->uploader, 0, sizeof b->vertices, &offset, &buffer, &p) == 0)
        memcpy(p, b->vertices, sizeof b->vertices);
    // Without a buffer the draw is dropped silently; the function has no way to report it.
    if (buffer == nullptr) return;
    // Unmapped before the draw, which reads the vertices just written.
    util_uploader_unmap(b->uploader);
    // The stride is one whole vertex, covering the position and the second attribute at byte 16.
    pipe_vertex_buffer_binding vb{sizeof b->vertices[0], offset, buffer, nullptr};
    b->pipe->bind_vertex_buffers(b->pipe, b->vb_slot, 1, &vb);
    pipe_draw_request r{};
    // Four corners make two triangles that share the first one.
    r.mode = PIPE_PRIM_TRIANGLE_FAN;
    r.start = 0;
    r.count = 4;
    r.instance_count = instances;
    r.min_index = 0;
    r.max_index = 3;
    b->pipe->draw(b->pipe, &r);
    // Drops the local reference that came with the allocation.
    pipe_resource_set_ref(&buffer, nullptr);
}

void u_blitter_put_clear_color(u_blitter_ctx *b, const uint32_t *color) {
    for (auto &v : b->vertices) {
        // Copied as raw bits, so float and integer colours take the same path. The four corners
        // get equal values, so interpolation cannot change the colour.
        if (color != nullptr) memcpy(&v[4], color, 16);
        else memset(&v[4], 0, 16);
    }
}

void u_blitter_default_draw_rect(u_blitter_ctx *b, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                 float depth, u_blitter_value_kind kind, const void *values) {
    // For a kind other than these two the second attribute keeps what the vertices already hold,
    // so a caller can fill it beforehand.
    if (kind == U_BLITTER_VALUES_COLOR) {
        u_blitter_put_clear_color(b, static_cast<const uint32_t *>(values));
    } else if (kind == U_BLITTER_VALUES_COORDS) {
        float c[4];
        // The values are four floats: left, top, right and bottom in the same corner order as the
        // position.
        memcpy(c, values, sizeof c);
        const float xs[4] = {c[0], c[2], c[2], c[0]}, ys[4] = {c[1], c[1], c[3], c[3]};
        for (int i = 0; i < 4; ++i) {
            // Elements 6 and 7 of the vertex are not touched here, so coordinates beyond the first
            // two must be set elsewhere.
            b->vertices[i][4] = xs[i];
            b->vertices[i][5] = ys[i];
        }
    }
    u_blitter_draw_quad(b, x1, y1, x2, y2, depth, 1);
}

pipe_surface *u_blitter_default_next_layer(pipe_context *pipe, pipe_surface *surface) {
    pipe_surface templ{};
    templ.format = surface->format;
    templ.u.tex.level = surface->u.tex.level;
    // First and last layer move together, so the new surface spans as many layers as the old one.
    // The old surface is not released here.
    templ.u.tex.first_layer = static_cast<uint16_t>(surface->u.tex.first_layer + 1);
    templ.u.tex.last_layer = static_cast<uint16_t>(surface->u.tex.last_layer + 1);
    return pipe->new_surface(pipe, surface->texture, &templ);
}

// ---- Shaders ----

uint32_t u_blitter_zirc_target(pipe_texture_target target, uint32_t samples) {
    switch (target) {
    case PIPE_TARGET_BUFFER: return ZIRC_TEXTURE_BUFFER;
    case PIPE_TARGET_1D: return ZIRC_TEXTURE_1D;
    // 2D and 2D arrays are the two targets with a multisampled form; for the rest the sample count
    // is ignored. Counts of 0 and 1 both mean single-sampled.
    case PIPE_TARGET_2D: return samples >= 2 ? ZIRC_TEXTURE_2D_MSAA : ZIRC_TEXTURE_2D;
    case PIPE_TARGET_3D: return ZIRC_TEXTURE_3D;
    case PIPE_TARGET_CUBE: return ZIRC_TEXTURE_CUBE;
    case PIPE_TARGET_RECT: return ZIRC_TEXTURE_RECT;
    case PIPE_TARGET_1D_ARRAY: return ZIRC_TEXTURE_1D_ARRAY;
    case PIPE_TARGET_2D_ARRAY: return samples >= 2 ? ZIRC_TEXTURE_2D_ARRAY_MSAA : ZIRC_TEXTURE_2D_ARRAY;
    case PIPE_TARGET_CUBE_ARRAY: return ZIRC_TEXTURE_CUBE_ARRAY;
    default: return ZIRC_TEXTURE_UNKNOWN;
    }
}

void *u_blitter_get_vs_plain(u_blitter_ctx *b) {
    // Null means not made yet. If creation fails, null stays in the slot and the next call tries
    // again; the other shader getters work the same way.
    if (b->vs_plain == nullptr) {
        // The two outputs line up with the two attributes of quad_layout.
        const uint32_t names[2] = {ZIRC_SEMANTIC_POSITION, ZIRC_SEMANTIC_GENERIC};
        const uint32_t indices[2] = {0, 0};
        b->vs_plain = util_shader_vs_passthrough(b->pipe, 2, names, indices, nullptr);
    }
    return b->vs_plain;
}

void *u_blitter_get_vs_layered(u_blitter_ctx *b) {
    if (b->vs_layered == nullptr) b->vs_layered = util_shader_vs_set_layer(b->pipe);
    return b->vs_layered;
}

void *u_blitter_get_vs_stream_out(u_blitter_ctx *b) {
    if (b->vs_stream_out == nullptr) {
        const uint32_t names[1] = {ZIRC_SEMANTIC_POSITION};
        const uint32_t indices[1] = {0};
        // The stream-output layout is part of the shader at creation, which is why this one is
        // cached apart from vs_plain.
        pipe_stream_output_info so{};
        so.num_outputs = 1;
        so.stride[0] = 1;
        so.output[0] = pipe_so_entry(0, 0, 1, 0, 0);
        b->vs_stream_out = util_shader_vs_passthrough(b->pipe, 1, names, indices, &so);
    }
    return b->vs_stream_out;
}

void *u_blitter_get_fs_empty(u_blitter_ctx *b) {
    if (b->fs_empty == nullptr) b->fs_empty = util_shader_fs_empty(b->pipe);
    return b->fs_empty;
}

// Differs from u_blitter_get_fs_all_colors in the last creation argument, so the two need separate
// slots.
void *u_blitter_get_fs_one_color(u_blitter_ctx *b) {
    if (b->fs_one_color == nullptr)
        b->fs_one_color = util_shader_fs_passthrough(b->pipe, ZIRC_SEMANTIC_GENERIC, false);
    return b->fs_one_color;
}

void *u_blitter_get_fs_all_colors(u_blitter_ctx *b) {
    if (b->fs_all_colors == nullptr)
        b->fs_all_colors = util_shader_fs_passthrough(b->pipe, ZIRC_SEMANTIC_GENERIC, true);
    return b->fs_all_colors;
}

void *u_blitter_color_fetch_shader(u_blitter_ctx *b, pipe_format format, pipe_texture_target target,
                                   uint32_t src_samples, uint32_t dst_samples, uint32_t filter) {
    // The target indexes the caches below, so out-of-range values must stop here.
    if (target >= U_BLITTER_TARGETS) return nullptr;
    // Pure integer formats need their own shaders; the remaining formats, normalised ones
    // included, share the float class 0.
    int cls = util_format_test_pure_uint(format) ? 1 : util_format_test_pure_sint(format) ? 2 : 0;
    uint32_t rtype = cls == 1 ? ZIRC_RETURN_UINT : cls == 2 ? ZIRC_RETURN_SINT : ZIRC_RETURN_FLOAT;
    uint32_t ztarget = u_blitter_zirc_target(target, src_samples);
    // For a single-sampled source the destination's sample count and the filter play no part in
    // the choice.
    if (src_samples <= 1) {
        void *&slot = b->fs_color[cls][target];
        if (slot == nullptr) slot = util_shader_fs_sample_texture(b->pipe, ztarget, rtype);
        return slot;
    }
    // Both sides are multisampled, so samples are fetched and not resolved. One slot serves the
    // sample counts from 2 up, because the shader target is the same for them.
    if (dst_samples >= 2) {
        void *&slot = b->fs_color_msaa[cls][target];
        if (slot == nullptr) slot = util_shader_fs_fetch_msaa_color(b->pipe, ztarget, rtype);
        return slot;
    }
    // Resolve: one shader per target, sample class and filter.
    uint32_t sample_class = floor_log2(src_samples) - 1;
    // The source has at least 2 samples here, so the subtraction cannot wrap: 2 gives class 0, 4
    // gives 1, 8 gives 2 and 16 gives 3.
    if (sample_class >= U_BLITTER_SAMPLE_CLASSES) return nullptr;
    // Packs three choices into one index: 8 samples with filter 1 give target * 10 + 2 * 2 + 1.
    // The 10 must equal U_BLITTER_SAMPLE_CLASSES * 2, or the index no longer fits the layout that
    // u_blitter_free walks.
    uint32_t index = target * 10 + sample_class * 2 + (filter == 1 ? 1 : 0);
    void **cache = cls == 0 ? b->fs_resolve_float : cls == 2 ? b->fs_resolve_sint : b->fs_resolve_uint;
    if (cache[index] == nullptr)
        cache[index] = filter == 1
                           ? util_shader_fs_resolve_msaa_linear(b->pipe, ztarget, src_samples, rtype)
                           : util_shader_fs_resolve_msaa(b->pipe, ztarget, src_samples, rtype);
    return cache[index];
}

void *u_blitter_depth_fetch_shader(u_blitter_ctx *b, pipe_texture_target target, uint32_t samples) {
    if (target >= U_BLITTER_TARGETS) return nullptr;
    // The same target value is used for 2 samples and more, so one multisampled slot per target is
    // enough.
    uint32_t zt = u_blitter_zirc_target(target, samples);
    if (samples <= 1) {
        if (b->fs_depth[target] == nullptr) b->fs_depth[target] = util_shader_fs_copy_depth(b->pipe, zt);
        return b->fs_depth[target];
    }
    // The multisampled variant writes the fetched value to the z component of the position output,
    // which replaces the fragment's depth.
    if (b->fs_depth_msaa[target] == nullptr)
        b->fs_depth_msaa[target] = util_shader_fs_fetch_msaa(b->pipe, zt, "FLOAT", "POSITION", ".z");
    return b->fs_depth_msaa[target];
}

void *u_blitter_depth_stencil_fetch_shader(u_blitter_ctx *b, pipe_texture_target target,
                                           uint32_t samples) {
    if (target >= U_BLITTER_TARGETS) return nullptr;
    uint32_t zt = u_blitter_zirc_target(target, samples);
    // Combined copies have their own slots because one shader has to output both parts in a single
    // draw.
    if (samples <= 1) {
        if (b->fs_depth_stencil[target] == nullptr)
            b->fs_depth_stencil[target] = util_shader_fs_copy_depth_stencil(b->pipe, zt);
        return b->fs_depth_stencil[target];
    }
    if (b->fs_depth_stencil_msaa[target] == nullptr)
        b->fs_depth_stencil_msaa[target] = util_shader_fs_fetch_msaa_depth_stencil(b->pipe, zt);
    return b->fs_depth_stencil_msaa[target];
}

void *u_blitter_stencil_fetch_shader(u_blitter_ctx *b, pipe_texture_target target, uint32_t samples) {
    if (target >= U_BLITTER_TARGETS) return nullptr;
    uint32_t zt = u_blitter_zirc_target(target, samples);
    if (samples <= 1) {
        if (b->fs_stencil[target] == nullptr) b->fs_stencil[target] = util_shader_fs_copy_stencil(b->pipe, zt);
        return b->fs_stencil[target];
    }
    // Stencil is fetched as unsigned integers and leaves through the y component of the stencil
    // output, unlike the float depth variant.
    if (b->fs_stencil_msaa[target] == nullptr)
        b->fs_stencil_msaa[target] = util_shader_fs_fetch_msaa(b->pipe, zt, "UINT", "STENCIL", ".y");
    return b->fs_stencil_msaa[target];
}

// ---- Creation and destruction ----

u_blitter_ctx *u_blitter_new(pipe_context *pipe) {
    // Zeroed memory marks the shader slots as not made and optional states as absent, which the
    // getters and u_blitter_free rely on.
    auto *b = static_cast<u_blitter_ctx *>(calloc(1, sizeof(u_blitter_ctx)));
    if (b == nullptr) return nullptr;
    b->pipe = pipe;
    b->draw_rect = u_blitter_default_draw_rect;
    b->next_layer = u_blitter_default_next_layer;
    b->use_fs = pipe->use_fragment_shader;
    b->free_fs = pipe->free_fragment_shader;

    // Needed after the zeroing: a null here would count as saved, and the first restore would
    // unbind the caller's state.
    b->saved_blend = b->saved_dsa = b->saved_vertex_layout = b->saved_raster = U_BLITTER_NOT_SAVED;
    b->saved_fs = b->saved_vs = b->saved_gs = b->saved_tcs = b->saved_tes = U_BLITTER_NOT_SAVED;
    b->saved_fb.nr_cbufs = U_BLITTER_COUNT_NOT_SAVED;
    b->saved_sampler_count = U_BLITTER_COUNT_NOT_SAVED;
    b->saved_view_count = U_BLITTER_COUNT_NOT_SAVED;
    b->saved_so_count = U_BLITTER_COUNT_NOT_SAVED;

    pipe_driver *drv = pipe->driver;
    // A stage counts as present when the driver reports a non-zero instruction limit for it.
    b->has_geometry_shaders =
        drv->query_shader_cap(drv, PIPE_SHADER_GEOMETRY, PIPE_SHADER_CAP_MAX_INSTRUCTIONS) > 0;
    b->has_tessellation =
        drv->query_shader_cap(drv, PIPE_SHADER_TESS_CTRL, PIPE_SHADER_CAP_MAX_INSTRUCTIONS) > 0;
    b->has_stream_output = drv->query_cap(drv, PIPE_CAP_MAX_STREAM_OUTPUT_BUFFERS) != 0;
    b->has_stencil_export = drv->query_cap(drv, PIPE_CAP_SHADER_STENCIL_EXPORT) != 0;
    b->has_msaa_texturing = drv->query_cap(drv, PIPE_CAP_TEXTURE_MULTISAMPLE) != 0;

    // One state for each of the 16 channel masks, with and without blending, so a draw picks
    // blend[mask][blending] directly.
    for (uint32_t m = 0; m < 16; ++m)
        for (uint32_t blending = 0; blending < 2; ++blending) {
            pipe_blend_desc d{};
            set_blend_rt0(&d, m, blending != 0);
            b->blend[m][blending] = pipe->new_blend_state(pipe, &d);
        }

    // With depth and stencil both disabled, a draw leaves the depth-stencil buffer as it is.
    pipe_depth_stencil_alpha_desc keep{};
    b->dsa_keep = pipe->new_depth_stencil_alpha_state(pipe, &keep);
    pipe_depth_stencil_alpha_desc zw{};
    // The test is enabled although it passes everywhere, because depth is not written while the
    // test is off.
    zw.depth = pipe_bits_set(pipe_bits_set(pipe_bits_set(0, PIPE_DEPTH_ENABLED, 1),
                                           PIPE_DEPTH_WRITEMASK, 1),
                             PIPE_DEPTH_FUNC, PIPE_FUNC_ALWAYS);
    b->dsa_write_depth = pipe->new_depth_stencil_alpha_state(pipe, &zw);
    uint32_t st = pipe_bits_set(0, PIPE_STENCIL_ENABLED, 1);
    st = pipe_bits_set(st, PIPE_STENCIL_FUNC, PIPE_FUNC_ALWAYS);
    // Replace is set for all three outcomes, so the stencil value is written whatever the tests
    // decide.
    st = pipe_bits_set(st, PIPE_STENCIL_FAIL_OP, PIPE_STENCIL_OP_REPLACE);
    st = pipe_bits_set(st, PIPE_STENCIL_ZPASS_OP, PIPE_STENCIL_OP_REPLACE);
    st = pipe_bits_set(st, PIPE_STENCIL_ZFAIL_OP, PIPE_STENCIL_OP_REPLACE);
    st = pipe_bits_set(st, PIPE_STENCIL_VALUEMASK, 0xFF);
    st = pipe_bits_set(st, PIPE_STENCIL_WRITEMASK, 0xFF);
    pipe_depth_stencil_alpha_desc zsw = zw;
    zsw.stencil[0] = st;
    b->dsa_write_depth_stencil = pipe->new_depth_stencil_alpha_state(pipe, &zsw);
    // Copied from the combined state, so the stencil setup is the same and the depth word alone is
    // replaced.
    pipe_depth_stencil_alpha_desc sw = zsw;
    sw.depth = pipe_bits_set(0, PIPE_DEPTH_FUNC, PIPE_FUNC_ALWAYS);  // test and writes off
    b->dsa_write_stencil = pipe->new_depth_stencil_alpha_state(pipe, &sw);

    // Bit 0 of the index selects linear filtering, and indices 2 and 3 take unnormalised
    // coordinates: sampler 3 is linear with texel coordinates.
    for (uint32_t i = 0; i < 4; ++i) {
        pipe_sampler_desc s{};
        // Clamping keeps linear filtering at the edge from blending in texels of the opposite
        // side.
        uint32_t w = pipe_bits_set(0, PIPE_SAMPLER_WRAP_S, PIPE_TEX_WRAP_CLAMP_TO_EDGE);
        w = pipe_bits_set(w, PIPE_SAMPLER_WRAP_T, PIPE_TEX_WRAP_CLAMP_TO_EDGE);
        w = pipe_bits_set(w, PIPE_SAMPLER_WRAP_R, PIPE_TEX_WRAP_CLAMP_TO_EDGE);
        uint32_t filter = (i & 1) ? PIPE_TEX_FILTER_LINEAR : PIPE_TEX_FILTER_NEAREST;
        w = pipe_bits_set(w, PIPE_SAMPLER_MIN_FILTER, filter);
        w = pipe_bits_set(w, PIPE_SAMPLER_MAG_FILTER, filter);
        w = pipe_bits_set(w, PIPE_SAMPLER_MIP_FILTER, PIPE_TEX_MIPFILTER_NEAREST);
        w = pipe_bits_set(w, PIPE_SAMPLER_NORMALIZED_COORDS, i < 2 ? 1 : 0);
        s.word = w;
        b->samplers[i] = pipe->new_sampler_state(pipe, &s);
    }

    pipe_raster_desc r{};
    r.flags = PIPE_RASTER_FLATSHADE | PIPE_RASTER_HALF_PIXEL_CENTER | PIPE_RASTER_WINDOW_ORIENTATION |
              PIPE_RASTER_DEPTH_CLIP;
    b->raster_plain = pipe->new_raster_state(pipe, &r);
    // The scissor variant copies the plain state, so a flag added above reaches both, and the
    // discard state as well.
    pipe_raster_desc rs = r;
    rs.flags |= PIPE_RASTER_SCISSOR;
    b->raster_scissor = pipe->new_raster_state(pipe, &rs);
    // raster_discard stays null without stream output, and u_blitter_free skips it.
    if (b->has_stream_output) {
        pipe_raster_desc rd = r;
        rd.flags |= PIPE_RASTER_DISCARD;
        b->raster_discard = pipe->new_raster_state(pipe, &rd);
    }

    b->vb_slot = 0;
    // Two four-float attributes at bytes 0 and 16 match elements 0 to 3 and 4 to 7 of each entry
    // in the vertex array.
    pipe_vertex_attribute quad[2] = {{0, 0, 0, PIPE_FORMAT_R32G32B32A32_FLOAT},
                                     {16, 0, 0, PIPE_FORMAT_R32G32B32A32_FLOAT}};
    b->quad_layout = pipe->new_vertex_layout(pipe, 2, quad);
    if (b->has_stream_output) {
        static constexpr pipe_format read_formats[4] = {PIPE_FORMAT_R32_UINT, PIPE_FORMAT_R32G32_UINT,
                                                        PIPE_FORMAT_R32G32B32_UINT,
                                                        PIPE_FORMAT_R32G32B32A32_UINT};
        // Entry i reads i + 1 components of 32 bits. Integer formats pass the bits through without
        // conversion.
        for (uint32_t i = 0; i < 4; ++i) {
            pipe_vertex_attribute a{0, 0, 0, read_formats[i]};
            b->buffer_read_layouts[i] = pipe->new_vertex_layout(pipe, 1, &a);
        }
    }

    // Layered drawing needs both: the instance number to tell the layers apart and a vertex shader
    // that may choose the layer.
    b->has_layered = drv->query_cap(drv, PIPE_CAP_INSTANCE_ID) != 0 &&
                     drv->query_cap(drv, PIPE_CAP_VS_LAYER_VIEWPORT) != 0;
    // Sets the position's w once; u_blitter_place_rect writes x, y and z and relies on this 1.
    for (auto &v : b->vertices) v[3] = 1.0f;
    // The result is not checked here; u_blitter_draw_quad tests for a null uploader.
    b->uploader = util_uploader_new(pipe, 65536, 4, PIPE_BIND_VERTEX_BUFFER);
    return b;
}

void u_blitter_set_msaa_texturing(u_blitter_ctx *b, bool enabled) {
    // Overrides the driver's answer from creation. It affects the format checks and
    // u_blitter_prepare_shaders, so set it before preparing.
    b->has_msaa_texturing = enabled ? 1 : 0;
}

void u_blitter_prepare_shaders(u_blitter_ctx *b) {
    // Calls the getters for their side effect of filling the caches, so that later draws find
    // their shaders ready. Skipping this step is allowed, as the getters create on demand.
    pipe_driver *drv = b->pipe->driver;
    bool arrays = drv->query_cap(drv, PIPE_CAP_MAX_TEXTURE_ARRAY_LAYERS) != 0;
    bool cube_arrays = drv->query_cap(drv, PIPE_CAP_CUBE_MAP_ARRAYS) != 0;
    // Pass 2 stands for multisampling in general, since the fetch shaders do not depend on the
    // exact count.
    uint32_t max_samples = b->has_msaa_texturing ? 2 : 1;
    for (uint32_t s = 1; s <= max_samples; ++s) {
        for (uint32_t t = PIPE_TARGET_1D; t <= PIPE_TARGET_CUBE_ARRAY; ++t) {
            auto target = static_cast<pipe_texture_target>(t);
            if (!arrays && (target == PIPE_TARGET_1D_ARRAY || target == PIPE_TARGET_2D_ARRAY)) continue;
            if (!cube_arrays && target == PIPE_TARGET_CUBE_ARRAY) continue;
            // Matches u_blitter_zirc_target, where these two targets alone have a multisampled
            // form.
            if (s > 1 && target != PIPE_TARGET_2D && target != PIPE_TARGET_2D_ARRAY) continue;
            // The three formats merely stand for the float, unsigned and signed classes; the cache
            // does not look at the format beyond that.
            u_blitter_color_fetch_shader(b, PIPE_FORMAT_R32_FLOAT, target, s, s, 0);
            u_blitter_color_fetch_shader(b, PIPE_FORMAT_R32_UINT, target, s, s, 0);
            u_blitter_color_fetch_shader(b, PIPE_FORMAT_R32_SINT, target, s, s, 0);
            u_blitter_depth_fetch_shader(b, target, s);
            // These shaders output stencil, which the driver must support.
            if (b->has_stencil_export) {
                u_blitter_depth_stencil_fetch_shader(b, target, s);
                u_blitter_stencil_fetch_shader(b, target, s);
            }
            if (s > 1) {
                // Resolve shaders do depend on the source count. The upper limit of 31 keeps the
                // sample class at 3 or below.
                for (uint32_t n = 2; n <= 31; ++n) {
                    // Support is asked for the float format alone and taken to cover the integer
                    // variants too.
                    if (!drv->supports_format(drv, PIPE_FORMAT_R32_FLOAT, target, n, PIPE_BIND_SAMPLER_VIEW))
                        continue;
                    for (uint32_t f = 0; f < 2; ++f) {
                        u_blitter_color_fetch_shader(b, PIPE_FORMAT_R32_FLOAT, target, n, 1, f);
                        u_blitter_color_fetch_shader(b, PIPE_FORMAT_R32_UINT, target, n, 1, f);
                        u_blitter_color_fetch_shader(b, PIPE_FORMAT_R32_SINT, target, n, 1, f);
                    }
                }
            }
        }
    }
    // Independent of target and sample count, so they are made once outside the loops.
    u_blitter_get_fs_empty(b);
    u_blitter_get_fs_one_color(b);
    u_blitter_get_fs_all_colors(b);
}

void u_blitter_free(u_blitter_ctx *b) {
    if (b == nullptr) return;
    // The objects are released through the context's own hooks, so the context must still be
    // alive.
    pipe_context *p = b->pipe;
    auto free_if = [p](void *o, void (*hook)(pipe_context *, void *)) {
        // Many slots are legitimately null: shaders never requested and states that depend on a
        // missing capability.
        if (o != nullptr) hook(p, o);
    };
    for (auto &pair : b->blend)
        for (void *o : pair) free_if(o, p->free_blend_state);
    for (void *o : b->clear_blend) free_if(o, p->free_blend_state);
    free_if(b->dsa_write_depth_stencil, p->free_depth_stencil_alpha_state);
    free_if(b->dsa_write_depth, p->free_depth_stencil_alpha_state);
    free_if(b->dsa_keep, p->free_depth_stencil_alpha_state);
    free_if(b->dsa_write_stencil, p->free_depth_stencil_alpha_state);
    free_if(b->raster_plain, p->free_raster_state);
    free_if(b->raster_scissor, p->free_raster_state);
    free_if(b->raster_discard, p->free_raster_state);
    free_if(b->vs_plain, p->free_vertex_shader);
    free_if(b->vs_stream_out, p->free_vertex_shader);
    free_if(b->vs_layered, p->free_vertex_shader);
    free_if(b->quad_layout, p->free_vertex_layout);
    for (void *o : b->buffer_read_layouts) free_if(o, p->free_vertex_layout);
    for (auto &row : b->fs_color) for (void *o : row) free_if(o, b->free_fs);
    for (auto &row : b->fs_color_msaa) for (void *o : row) free_if(o, b->free_fs);
    for (void **arr : {b->fs_depth, b->fs_depth_stencil, b->fs_stencil, b->fs_depth_msaa,
                       b->fs_depth_stencil_msaa, b->fs_stencil_msaa})
        for (uint32_t i = 0; i < U_BLITTER_TARGETS; ++i) free_if(arr[i], b->free_fs);
    // The limit is the full size of each resolve cache, in which u_blitter_color_fetch_shader
    // fills scattered entries.
    for (void **arr : {b->fs_resolve_float, b->fs_resolve_sint, b->fs_resolve_uint})
        for (uint32_t i = 0; i < U_BLITTER_TARGETS * U_BLITTER_SAMPLE_CLASSES * 2; ++i)
            free_if(arr[i], b->free_fs);
    free_if(b->fs_empty, b->free_fs);
    free_if(b->fs_one_color, b->free_fs);
    free_if(b->fs_all_colors, b->free_fs);
    for (void *o : b->samplers) free_if(o, p->free_sampler_state);
    // References the caller saved but that no operation consumed.
    pipe_resource_set_ref(&b->saved_vertex_buffer.buffer, nullptr);
    for (auto &v : b->saved_views) pipe_sampler_view_set_ref(&v, nullptr);
    for (auto &t : b->saved_so_targets) pipe_stream_output_target_set_ref(&t, nullptr);
    // The check is needed because the marker sits in the buffer count and must not be taken for a
    // number of surfaces.
    if (b->saved_fb.nr_cbufs != U_BLITTER_COUNT_NOT_SAVED) util_release_framebuffer_state(&b->saved_fb);
    util_uploader_free(b->uploader);
    free(b);
}

// ---- Formats ----

pipe_format util_format_stencil_part(pipe_format format) {
    // Maps a combined format to one that exposes its stencil part for sampling with the same
    // memory layout. NONE means there is no stencil part to read.
    switch (format) {
    case PIPE_FORMAT_Z24_UNORM_S8_UINT: return PIPE_FORMAT_X24S8_UINT;
    case PIPE_FORMAT_S8_UINT_Z24_UNORM: return PIPE_FORMAT_S8X24_UINT;
    case PIPE_FORMAT_Z32_FLOAT_S8X24_UINT: return PIPE_FORMAT_X32_S8X24_UINT;
    // Already stencil-only and returned unchanged, which lets u_blitter_formats_ok skip a second
    // query for the same format.
    case PIPE_FORMAT_S8_UINT:
    case PIPE_FORMAT_X24S8_UINT:
    case PIPE_FORMAT_S8X24_UINT:
    case PIPE_FORMAT_X32_S8X24_UINT: return format;
    default: return PIPE_FORMAT_NONE;
    }
}

pipe_format util_format_linear_twin(pipe_format format) {
    // The twin has the same bit layout without the sRGB conversion, so a copy through it keeps the
    // stored values. Other formats come back unchanged, so applying it twice does no harm.
    switch (format) {
    case PIPE_FORMAT_L8_SRGB: return PIPE_FORMAT_L8_UNORM;
    case PIPE_FORMAT_L8A8_SRGB: return PIPE_FORMAT_L8A8_UNORM;
    case PIPE_FORMAT_R8G8B8_SRGB: return PIPE_FORMAT_R8G8B8_UNORM;
    case PIPE_FORMAT_A8B8G8R8_SRGB: return PIPE_FORMAT_A8B8G8R8_UNORM;
    case PIPE_FORMAT_X8B8G8R8_SRGB: return PIPE_FORMAT_X8B8G8R8_UNORM;
    case PIPE_FORMAT_B8G8R8A8_SRGB: return PIPE_FORMAT_B8G8R8A8_UNORM;
    case PIPE_FORMAT_B8G8R8X8_SRGB: return PIPE_FORMAT_B8G8R8X8_UNORM;
    case PIPE_FORMAT_A8R8G8B8_SRGB: return PIPE_FORMAT_A8R8G8B8_UNORM;
    case PIPE_FORMAT_X8R8G8B8_SRGB: return PIPE_FORMAT_X8R8G8B8_UNORM;
    case PIPE_FORMAT_R8G8B8A8_SRGB: return PIPE_FORMAT_R8G8B8A8_UNORM;
    case PIPE_FORMAT_DXT1_SRGB: return PIPE_FORMAT_DXT1_RGB;
    case PIPE_FORMAT_DXT1_SRGBA: return PIPE_FORMAT_DXT1_RGBA;
    case PIPE_FORMAT_DXT3_SRGBA: return PIPE_FORMAT_DXT3_RGBA;
    case PIPE_FORMAT_DXT5_SRGBA: return PIPE_FORMAT_DXT5_RGBA;
    case PIPE_FORMAT_R8G8B8X8_SRGB: return PIPE_FORMAT_R8G8B8X8_UNORM;
    case PIPE_FORMAT_B5G6R5_SRGB: return PIPE_FORMAT_B5G6R5_UNORM;
    case PIPE_FORMAT_BPTC_SRGBA: return PIPE_FORMAT_BPTC_RGBA_UNORM;
    default: return format;
    }
}

bool u_blitter_formats_ok(u_blitter_ctx *b, const pipe_resource *dst, pipe_format dst_format,
                          const pipe_resource *src, pipe_format src_format, uint32_t mask) {
    pipe_driver *drv = b->pipe->driver;
    // A null resource skips its half, so the function can check a destination or a source alone.
    if (dst != nullptr) {
        const util_format_desc *d = desc_of(dst_format);
        // Drawn stencil values come from the fragment shader, so stencil export is a precondition
        // once the mask asks for stencil.
        if ((mask & PIPE_MASK_S) && desc_has_stencil(d) && !b->has_stencil_export) return false;
        // Having either depth or stencil makes the destination a depth-stencil attachment instead
        // of a colour target.
        uint32_t bind = (desc_has_depth(d) || desc_has_stencil(d)) ? PIPE_BIND_DEPTH_STENCIL
                                                                    : PIPE_BIND_RENDER_TARGET;
        if (!drv->supports_format(drv, dst_format, dst->target, dst->nr_samples, bind)) return false;
    }
    if (src != nullptr) {
        if (samples_of(src) > 1 && !b->has_msaa_texturing) return false;
        if (!drv->supports_format(drv, src_format, src->target, src->nr_samples, PIPE_BIND_SAMPLER_VIEW))
            return false;
        if ((mask & PIPE_MASK_S) && desc_has_stencil(desc_of(src_format))) {
            // Stencil is sampled through its own view format, so a combined source needs driver
            // support for both formats.
            pipe_format stencil = util_format_stencil_part(src_format);
            if (stencil != src_format &&
                !drv->supports_format(drv, stencil, src->target, src->nr_samples, PIPE_BIND_SAMPLER_VIEW))
                return false;
        }
    }
    return true;
}

bool u_blitter_copy_formats_ok(u_blitter_ctx *b, const pipe_resource *dst, const pipe_resource *src) {
    // Uses the formats the resources were created with, whereas u_blitter_blit_formats_ok takes
    // the formats and the mask named in the request.
    return u_blitter_formats_ok(b, dst, dst->format, src, src->format, 63);
}

bool u_blitter_blit_formats_ok(u_blitter_ctx *b, const pipe_blit_request *blit) {
    return u_blitter_formats_ok(b, blit->dst.resource, blit->dst.format, blit->src.resource,
                                blit->src.format, blit->mask);
}
