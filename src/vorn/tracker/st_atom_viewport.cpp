// Viewport, scissor, user clip, polygon stipple, sample mask and default tessellation atoms.
// Each keeps what it last sent and calls the pipe context only on a change.
#include <algorithm>
#include <string.h>

#include "pipe/p_context.h"
#include "pipe/util/cso_binder.h"
#include "vorn/main/context.h"
#include "vorn/main/framebuffer.h"
#include "vorn/main/stage_program_ops.h"
#include "vorn/main/viewport.h"
#include "vorn/tracker/st_atom_updates.h"
#include "vorn/tracker/st_context.h"

namespace {

// Window-system framebuffers keep their top row first: y is flipped for them.
bool flipped(const gl_context_record *ctx) {
    return ctx->draw_buffer != nullptr && ctx->draw_buffer->name == 0;
}

uint32_t viewport_limit(const gl_context_record *ctx) {
    return std::clamp<uint32_t>(static_cast<uint32_t>(ctx->limits.max_viewports), 1u, 16u);
}

}  // namespace

void st_update_viewport(st_tracker_context *st) {
    gl_context_record *ctx = st->ctx;
    const bool flip = flipped(ctx);
    const float fb_height = ctx->draw_buffer != nullptr ? static_cast<float>(ctx->draw_buffer->height) : 0.0f;
    const uint32_t n = viewport_limit(ctx);
    for (uint32_t i = 0; i < n; ++i) {
        // The core's transform (clip origin and depth mode applied), then the window flip.
        pipe_viewport_transform &t = st->viewports[i];
        _vorn_viewport_transform(ctx, i, t.scale, t.translate);
        if (flip) {
            t.scale[1] = -t.scale[1];
            t.translate[1] = fb_height - t.translate[1];
        }
    }
    cso_bind_viewport(st->cso, &st->viewports[0]);
    if (n > 1) st->pipe->set_viewport_transforms(st->pipe, 1, n - 1, &st->viewports[1]);
}

void st_update_scissor(st_tracker_context *st) {
    gl_context_record *ctx = st->ctx;
    const gl_frame_buffer *fb = ctx->draw_buffer;
    const int64_t fw = fb != nullptr ? fb->width : 0, fh = fb != nullptr ? fb->height : 0;
    const uint32_t n = viewport_limit(ctx);
    bool changed = false;
    for (uint32_t i = 0; i < n; ++i) {
        int64_t minx = 0, miny = 0, maxx = fw, maxy = fh;
        if (ctx->scissor.scissor_enable_flags & (1u << i)) {
            const gl_scissor_rect &s = ctx->scissor.scissor_rect[i];
            if (s.x > 0) minx = s.x;
            if (s.y > 0) miny = s.y;
            maxx = std::min(fw, std::max<int64_t>(int64_t{s.x} + s.width, 0));
            maxy = std::min(fh, std::max<int64_t>(int64_t{s.y} + s.height, 0));
            if (minx >= maxx || miny >= maxy) minx = miny = maxx = maxy = 0;
        }
        // An empty box stays all zero rather than becoming an empty box at the top.
        if (flipped(ctx) && maxx > minx) {
            const int64_t old_min = miny;
            miny = fh - maxy;
            maxy = fh - old_min;
        }
        const pipe_scissor_rect r{static_cast<uint16_t>(minx), static_cast<uint16_t>(miny),
                                  static_cast<uint16_t>(maxx), static_cast<uint16_t>(maxy)};
        if (memcmp(&r, &st->scissors[i], sizeof r) != 0) {
            st->scissors[i] = r;
            changed = true;
        }
    }
    if (changed) st->pipe->set_scissor_rects(st->pipe, 0, n, st->scissors);
}

void st_update_clip(st_tracker_context *st) {
    // A shading-language vertex program clips against gl_ClipVertex in eye space; every other
    // vertex stage gets the planes in clip space.
    const gl_transform_state &t = st->ctx->transform;
    const bool eye = st->current_variants[0] != nullptr && st->ctx->glsl.effective[STAGE_VERTEX] != nullptr;
    pipe_clip_planes planes{};
    static_assert(sizeof planes.ucp == sizeof t.clip_planes[0] * 8 && sizeof t.eye_planes[0] == sizeof t.clip_planes[0]);
    memcpy(planes.ucp, eye ? t.eye_planes : t.clip_planes, sizeof planes.ucp);
    if (memcmp(&planes, &st->clip_planes, sizeof planes) == 0) return;
    st->clip_planes = planes;
    st->pipe->set_user_clip_planes(st->pipe, &planes);
}

void st_update_polygon_stipple(st_tracker_context *st) {
    gl_context_record *ctx = st->ctx;
    const uint32_t h = ctx->draw_buffer != nullptr ? static_cast<uint32_t>(ctx->draw_buffer->height) : 0;
    // The sent rows depend on the height: a change of height alone resends the pattern, or
    // the pattern would stay anchored to the old bottom row.
    if (st->stipple_sent && h == st->stipple_height &&
        memcmp(st->polygon_stipple, ctx->polygon.polygon_stipple, sizeof st->polygon_stipple) == 0)
        return;
    memcpy(st->polygon_stipple, ctx->polygon.polygon_stipple, sizeof st->polygon_stipple);
    st->stipple_sent = 1;
    st->stipple_height = h;
    pipe_poly_stipple pattern{};
    for (uint32_t i = 0; i < 32; ++i)
        pattern.stipple[i] = ctx->polygon.polygon_stipple[((int64_t{h} - i - 1) % 32 + 32) % 32];
    st->pipe->set_polygon_stipple_pattern(st->pipe, &pattern);
}

void st_update_msaa(st_tracker_context *st) {
    gl_context_record *ctx = st->ctx;
    uint32_t count = 1;
    const pipe_framebuffer_desc &fb = st->framebuffer;
    for (uint32_t i = 0; i < fb.nr_cbufs; ++i)
        if (fb.cbufs[i] != nullptr && fb.cbufs[i]->texture != nullptr) {
            count = fb.cbufs[i]->texture->nr_samples;
            break;
        }
    if (fb.nr_cbufs == 0 && fb.zsbuf != nullptr && fb.zsbuf->texture != nullptr) count = fb.zsbuf->texture->nr_samples;
    uint32_t mask = ~0u;
    const gl_multisample_state &ms = ctx->multisample;
    if (ms.multisample_enabled && count > 1) {
        if (ms.sample_coverage) {
            const uint32_t k = static_cast<uint32_t>(static_cast<float>(count) * ms.sample_coverage_value);
            mask = k >= 32 ? ~0u : (1u << k) - 1;
            if (ms.sample_coverage_invert) mask = ~mask;
        }
        if (ms.sample_mask_enabled) mask &= ms.sample_mask_value;
    }
    if (mask == st->sample_mask) return;
    st->sample_mask = mask;
    st->pipe->set_coverage_mask(st->pipe, mask);
}

void st_update_sample_shading(st_tracker_context *st) {
    gl_context_record *ctx = st->ctx;
    if (st->current_variants[1] == nullptr || !ctx->extensions.ARB_sample_shading) return;
    cso_bind_min_samples(st->cso, _vorn_min_sample_shading_invocations(ctx, ctx->program.fragment.effective, false));
}

void st_update_tess(st_tracker_context *st) {
    pipe_context *pipe = st->pipe;
    if (pipe->set_default_tess_levels == nullptr) return;
    pipe->set_default_tess_levels(pipe, st->ctx->patch.default_outer_level, st->ctx->patch.default_inner_level);
}
