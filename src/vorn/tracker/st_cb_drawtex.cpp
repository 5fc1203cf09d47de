// glDrawTexOES in the tracker: a textured rectangle drawn with the application's fragment
// state through a passthrough vertex shader and a viewport of its own.
#include "vorn/tracker/st_cb_drawtex.h"

#include <stdlib.h>
#include <string.h>

#include "pipe/format/u_format.h"
#include "pipe/p_context.h"
#include "pipe/p_refcount.h"
#include "pipe/util/cso_binder.h"
#include "pipe/util/u_uploader.h"
#include "pipe/zirc/zirc_simple_shaders.h"
#include "pipe/zirc/zirc_token.h"
#include "vorn/main/context.h"
#include "vorn/main/framebuffer.h"
#include "vorn/main/texture_image.h"
#include "vorn/main/texture_object.h"
#include "vorn/main/texture_state.h"
#include "vorn/tracker/st_atom.h"
#include "vorn/tracker/st_context.h"
#include "vorn/tracker/st_cso_stages.h"

namespace {

// Tested against inputs_read of the effective fragment program; when the bit is set, each vertex
// also carries a colour.
constexpr uint64_t kReadsColor0 = 1u << 1;

// A NaN fails both comparisons and comes back unchanged.
float clamp01(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

// Works in three steps: choose the vertex attributes, write four interleaved vertices into
// uploader memory, then swap in its own vertex stages and viewport for one draw. x, y, width and
// height are in framebuffer pixels from the lower left. The early returns all come before any
// state is saved, so they need no restore.
void st_DrawTex(gl_context_record *ctx, GLfloat x, GLfloat y, GLfloat z, GLfloat width, GLfloat height) {
    st_tracker_context *st = ctx->st_context;
    cso_binder *cso = st->cso;
    st_sync_pipe_state(st);
    // The cache is made on the first draw. calloc leaves its count at 0, which the lookup takes as
    // empty; when the allocation fails, the rectangle is not drawn.
    if (st->drawtex_cache == nullptr) {
        st->drawtex_cache = static_cast<st_drawtex_vs_cache *>(calloc(1, sizeof(st_drawtex_vs_cache)));
        if (st->drawtex_cache == nullptr) return;
    }
    uint32_t names[ST_DRAWTEX_MAX_ATTRIBS], indexes[ST_DRAWTEX_MAX_ATTRIBS];
    uint32_t units[ST_DRAWTEX_MAX_ATTRIBS];
    uint32_t n = 0, num_units = 0;
    // The order set here is position, then colour if read, then texture coordinates. The vertex
    // writes below must follow the same order, since shader inputs and layout go by attribute
    // number.
    names[n] = ZIRC_SEMANTIC_POSITION;
    indexes[n++] = 0;
    const gl_stage_program *fp = ctx->program.fragment.effective;
    const bool color = fp != nullptr && (fp->inputs_read & kReadsColor0);
    if (color) {
        names[n] = ZIRC_SEMANTIC_COLOR;
        indexes[n++] = 0;
    }
    // A skipped unit leaves no gap in the attributes, but later units keep their own index. With
    // 2-D textures on units 0 and 2 and no colour, attributes 1 and 2 carry indexes 0 and 2.
    const uint32_t limit = static_cast<uint32_t>(ctx->limits.max_texture_units);
    for (uint32_t u = 0; u < limit && u < VORN_MAX_TEXTURE_UNITS && n < ST_DRAWTEX_MAX_ATTRIBS; ++u) {
        const gl_tex_object *tex = ctx->texture.units[u].current;
        if (tex == nullptr || tex->target != GL_TEXTURE_2D) continue;
        // Unit u is texture-coordinate set u, as the fixed-function fragment program reads it.
        names[n] = st->cap_texcoord_semantic ? ZIRC_SEMANTIC_TEXCOORD : ZIRC_SEMANTIC_GENERIC;
        indexes[n++] = u;
        units[num_units++] = u;
    }

    uint32_t offset = 0;
    pipe_resource *buffer = nullptr;
    void *memory = nullptr;
    // Four vertices of n attributes at 16 bytes each make n * 64 bytes; position, colour and one
    // texture need 192. The buffer reference received here is dropped after the draw.
    if (util_uploader_alloc(st->vertex_uploader, 0, n * 64, &offset, &buffer, &memory) != 0) return;
    const gl_frame_buffer *fb = ctx->draw_buffer;
    const float w = static_cast<float>(fb->width), h = static_cast<float>(fb->height);
    // Maps pixels to clip space, 0 to -1 and the full size to 1. In a framebuffer 800 wide, x =
    // 200 and width = 400 give x0 = -0.5 and x1 = 0.5.
    const float x0 = x / w * 2.0f - 1.0f, x1 = (x + width) / w * 2.0f - 1.0f;
    const float y0 = y / h * 2.0f - 1.0f, y1 = (y + height) / h * 2.0f - 1.0f;
    const float depth = clamp01(z);
    auto *v = static_cast<float *>(memory);
    // The corners run around the rectangle from the lower left, as the triangle fan needs;
    // st_corner below must keep the same order.
    const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    for (uint32_t i = 0; i < 4; ++i) {
        float *vert = v + size_t{i} * n * 4;
        const float pos[4] = {corners[i][0], corners[i][1], depth, 1.0f};
        memcpy(vert, pos, sizeof pos);
        uint32_t a = 1;
        if (color) memcpy(vert + 4 * a++, ctx->current_attribs[VERT_ATTRIB_COLOR0], 4 * sizeof(float));
        for (uint32_t k = 0; k < num_units; ++k, ++a) {
            const gl_tex_object *tex = ctx->texture.units[units[k]].current;
            // With a base level out of range or no image there, the divisors fall back to 1, which
            // avoids a null access and a division by zero.
            const gl_tex_image *image = tex->base_level >= 0 && tex->base_level < static_cast<int32_t>(VORN_MAX_TEXTURE_LEVELS)
                                            ? tex->images[0][tex->base_level]
                                            : nullptr;
            const float iw = image != nullptr && image->width > 0 ? static_cast<float>(image->width) : 1.0f;
            const float ih = image != nullptr && image->height > 0 ? static_cast<float>(image->height) : 1.0f;
            // crop_rect holds x, y, width and height in texels. For a 64 x 64 image, {16, 0, 32,
            // 64} gives s from 0.25 to 0.75 and t from 0 to 1. A negative width or height mirrors
            // the image, because the second edge then lies below the first.
            const float s0 = static_cast<float>(tex->crop_rect[0]) / iw;
            const float t0 = static_cast<float>(tex->crop_rect[1]) / ih;
            const float s1 = (static_cast<float>(tex->crop_rect[0]) + static_cast<float>(tex->crop_rect[2])) / iw;
            const float t1 = (static_cast<float>(tex->crop_rect[1]) + static_cast<float>(tex->crop_rect[3])) / ih;
            const float st_corner[4][2] = {{s0, t0}, {s1, t0}, {s1, t1}, {s0, t1}};
            const float tc[4] = {st_corner[i][0], st_corner[i][1], 0.0f, 1.0f};
            memcpy(vert + 4 * a, tc, sizeof tc);
        }
    }
    util_uploader_unmap(st->vertex_uploader);

    // Saves what is replaced below; both restores at the end must be reached. The fragment shader
    // is not touched, so the draw uses the one already bound.
    cso_save_viewport(cso);
    st_save_vertex_stages(cso);

    cso_bind_vertex_shader(cso, st_drawtex_vs_lookup(st->pipe, st->drawtex_cache, n, names, indexes));
    cso_bind_tess_control_shader(cso, nullptr);
    cso_bind_tess_eval_shader(cso, nullptr);
    cso_bind_geometry_shader(cso, nullptr);
    pipe_vertex_attribute layout[ST_DRAWTEX_MAX_ATTRIBS];
    // Attribute i starts at byte i * 16 of a vertex, matching the stride of n * 16 set on the
    // buffer binding.
    for (uint32_t i = 0; i < n; ++i)
        layout[i] = {i * 16, 0, cso_aux_vertex_buffer_slot(cso), PIPE_FORMAT_R32G32B32A32_FLOAT};
    cso_bind_vertex_elements(cso, n, layout);
    cso_bind_stream_outputs(cso, 0, nullptr, nullptr);
    pipe_viewport_transform vp{};
    vp.scale[0] = w * 0.5f;
    // Framebuffer 0 is the window's and gets y flipped. At height 600, clip y = -1 lands on row
    // 600 there and on row 0 in a framebuffer object.
    vp.scale[1] = fb->name == 0 ? h * -0.5f : h * 0.5f;
    // With scale 1 and the translation left at 0, the clamped z passes through the viewport
    // unchanged.
    vp.scale[2] = 1.0f;
    vp.translate[0] = w * 0.5f;
    vp.translate[1] = h * 0.5f;
    cso_bind_viewport(cso, &vp);
    pipe_vertex_buffer_binding vb{};
    vb.stride = n * 16;
    vb.buffer_offset = offset;
    vb.buffer = buffer;
    cso_bind_vertex_buffers(cso, cso_aux_vertex_buffer_slot(cso), 1, &vb);
    pipe_draw_request req{};
    req.mode = PIPE_PRIM_TRIANGLE_FAN;
    req.count = 4;
    req.instance_count = 1;
    req.max_index = 3;
    cso_draw(cso, &req);
    pipe_resource_set_ref(&buffer, nullptr);

    cso_restore_viewport(cso);
    st_restore_vertex_stages(cso);
}

}  // namespace

void *st_drawtex_vs_lookup(pipe_context *pipe, st_drawtex_vs_cache *cache, uint32_t count, const uint32_t *names,
                           const uint32_t *indexes) {
    for (uint32_t i = 0; i < cache->count; ++i) {
        const st_drawtex_vs_cache::entry &e = cache->entries[i];
        // Counts are compared first, so memcmp looks only at the filled part of the arrays. The
        // order of attributes matters: the same semantics in another order are a different shader.
        if (e.count == count && memcmp(e.names, names, count * sizeof(uint32_t)) == 0 &&
            memcmp(e.indexes, indexes, count * sizeof(uint32_t)) == 0)
            return e.shader;
    }
    // Made before anything is evicted, so a failure leaves the cache as it was.
    void *shader = util_shader_vs_passthrough(pipe, count, names, indexes, nullptr);
    if (shader == nullptr) return nullptr;
    if (cache->count == ST_DRAWTEX_CACHE_SIZE) {
        // A full cache gives up its oldest shader (bound only while a DrawTex draws).
        pipe->free_vertex_shader(pipe, cache->entries[0].shader);
        // The ranges overlap, hence memmove. Closing the gap at the front keeps the entries in
        // order of age, and the new one goes last.
        memmove(&cache->entries[0], &cache->entries[1], (ST_DRAWTEX_CACHE_SIZE - 1) * sizeof(cache->entries[0]));
        --cache->count;
    }
    st_drawtex_vs_cache::entry &e = cache->entries[cache->count++];
    e.shader = shader;
    e.count = count;
    memcpy(e.names, names, count * sizeof(uint32_t));
    memcpy(e.indexes, indexes, count * sizeof(uint32_t));
    return shader;
}

void st_drawtex_release(st_tracker_context *st) {
    st_drawtex_vs_cache *cache = st->drawtex_cache;
    // Null when no DrawTex has run on this context. The pointer is cleared at the end, so a second
    // release does nothing.
    if (cache == nullptr) return;
    // The shaders are freed through the state binder, so st->cso must still exist when this runs.
    for (uint32_t i = 0; i < cache->count; ++i) cso_free_vertex_shader(st->cso, cache->entries[i].shader);
    free(cache);
    st->drawtex_cache = nullptr;
}

void st_install_drawtex_hook(gl_driver_hooks *h) { h->DrawTex = st_DrawTex; }
