// glBitmap in the tracker: a bitmap becomes a byte texture (0 draw, 0xff discard) drawn as a
// quad at the raster position by a fragment variant that kills the discarded texels and
// colours the rest with the raster colour. Runs of bitmaps of one colour and depth collect
// in a 512 x 32 cache texture first, drawn by one quad when something needs it flushed.
#include <algorithm>
#include <math.h>
#include <stdint.h>
#include <string.h>

#include "pipe/format/u_format.h"
#include "pipe/p_context.h"
#include "pipe/p_driver.h"
#include "pipe/p_refcount.h"
#include "pipe/util/cso_binder.h"
#include "pipe/util/u_uploader.h"
#include "pipe/zirc/zirc_simple_shaders.h"
#include "pipe/zirc/zirc_token.h"
#include "vorn/main/client_image.h"
#include "vorn/main/context.h"
#include "vorn/main/pbo.h"
#include "vorn/main/shared.h"
#include "vorn/main/stage_program_ops.h"
#include "vorn/program/prog_instruction.h"
#include "vorn/tracker/st_atom.h"
#include "vorn/tracker/st_cb_drawpixels.h"
#include "vorn/tracker/st_context.h"
#include "vorn/tracker/st_glsl_to_zirc.h"
#include "vorn/tracker/st_program.h"
#include "vorn/tracker/st_texture.h"

namespace {

// Collects, uploads and draws glBitmap images, and builds the fragment programs that do the
// discarding. st_Bitmap first offers an image to cache_add and, on refusal, gives it a texture of
// its own. Both routes lead to draw_bitmap_quad, the cached one through st_bitmap_cache_flush.
// They share st->pixel: st_bitmap_init must have chosen the texel format and samplers before the
// first bitmap, and the cache there goes from empty to mapped and filled, then at a flush is
// unmapped, drawn and given a new empty texture.
constexpr uint32_t KEY_BITMAP = 0x1;
constexpr uint32_t KEY_CLAMP_COLOR = 0x40;
// Serves both as the input register index and as a bit position in inputs_read, where 1 << 4 gives
// 0x10.
constexpr int32_t TEXCOORD0 = 4;

pipe_resource *new_bitmap_texture(st_tracker_context *st, uint32_t width, uint32_t height) {
    const pipe_format format = st->pixel->bitmap_format;
    // st_bitmap_init leaves the format at none when the driver can sample none of its candidates;
    // the cache then has no texture and cache_add refuses each bitmap.
    if (format == PIPE_FORMAT_NONE) return nullptr;
    return st_texture_create(st, st->internal_target, format, 0, width, height, 1, 1, 0, PIPE_BIND_SAMPLER_VIEW);
}

// Overwrites the texture pointer without releasing it, so the caller must already have dropped the
// old reference and mapping, as st_bitmap_cache_flush does. If creation fails, the cache stays
// empty without a texture; a flush of an empty cache returns at once, so later bitmaps keep taking
// the separate-texture path.
void cache_reset(st_tracker_context *st) {
    st_bitmap_cache &c = st->pixel->cache;
    c.empty = true;
    c.texture = new_bitmap_texture(st, ST_BITMAP_CACHE_WIDTH, ST_BITMAP_CACHE_HEIGHT);
}

// Maps the cache texture for writing on the first add after a reset, every texel discarded.
bool cache_map(st_tracker_context *st) {
    st_bitmap_cache &c = st->pixel->cache;
    // The mapping stays open between adds, so a run of bitmaps maps and fills the texture once.
    if (c.mapping != nullptr) return true;
    if (c.texture == nullptr) return false;
    pipe_region box{0, 0, 0, static_cast<int32_t>(ST_BITMAP_CACHE_WIDTH), static_cast<int32_t>(ST_BITMAP_CACHE_HEIGHT), 1};
    void *p = st->pipe->map_resource(st->pipe, c.texture, 0, PIPE_MAP_WRITE, &box, &c.mapping);
    if (p == nullptr) {
        // Whatever the failed call left here must not pass for a live mapping in the test at the
        // top.
        c.mapping = nullptr;
        return false;
    }
    c.bytes = static_cast<uint8_t *>(p);
    // Has to come before the first bitmap is written, or it would erase it. Gaps between bitmaps
    // keep this value and are killed when the quad is drawn.
    memset(c.bytes, 0xff, size_t{c.mapping->stride} * ST_BITMAP_CACHE_HEIGHT);
    return true;
}

// Returns at once when nothing is mapped, so flush and release can call it unconditionally.
// Clearing both pointers makes the next cache_map start afresh.
void cache_unmap(st_tracker_context *st) {
    st_bitmap_cache &c = st->pixel->cache;
    if (c.mapping == nullptr) return;
    st->pipe->unmap_resource(st->pipe, c.mapping);
    c.mapping = nullptr;
    c.bytes = nullptr;
}

// A bitmap's own texture, or null (an unmappable pixel buffer or texture draws nothing).
pipe_resource *make_bitmap_texture(st_tracker_context *st, int32_t width, int32_t height,
                                   const gl_pixel_packing *unpack, const GLubyte *bitmap) {
    gl_context_record *ctx = st->ctx;
    // Mapped before the texture is created, so a failure here leaves no texture to free.
    const auto *bits = static_cast<const GLubyte *>(_vorn_pbo_map_for_unpack(ctx, unpack, bitmap));
    if (bits == nullptr) return nullptr;
    pipe_resource *tex = new_bitmap_texture(st, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    pipe_mapping *mapping = nullptr;
    void *dst = st_pixel_map_new_texture(st, &tex, unpack, &mapping);
    if (dst == nullptr) return nullptr;
    // Rows follow the mapping's stride, which can exceed the width; the conversion below is given
    // the same stride so that its rows line up.
    memset(dst, 0xff, size_t{mapping->stride} * static_cast<uint32_t>(height));
    _vorn_bitmap_to_byte_mask(width, height, unpack, bits, static_cast<GLubyte *>(dst),
                              static_cast<GLint>(mapping->stride));
    _vorn_pbo_unmap_for_unpack(ctx, unpack);
    st->pipe->unmap_resource(st->pipe, mapping);
    return tex;
}

// Guards the cast to st_fragment_program in draw_bitmap_quad: null or a program of another target
// draws nothing.
bool is_fragment_program(const gl_stage_program *p) {
    return p != nullptr && (p->target == GL_FRAGMENT_PROGRAM_ARB || p->target == GL_FRAGMENT_PROGRAM_NV);
}

// Draws the texels (tx, ty) .. (tx + width, ty + height) of the bitmap texture with their
// lower-left corner at window position (x, y).
void draw_bitmap_quad(st_tracker_context *st, int32_t x, int32_t y, float z, uint32_t tx, uint32_t ty, uint32_t width,
                      uint32_t height, pipe_sampler_view *view, const float color[4]) {
    gl_context_record *ctx = st->ctx;
    cso_binder *cso = st->cso;
    st_pixel_state *px = st->pixel;
    gl_stage_program *fp = st->last_programs[1];
    if (!is_fragment_program(fp) || px->bitmap_vs == nullptr) return;
    st_fragment_key key{};
    key.st = st;
    key.flags = KEY_BITMAP;
    // The clamp joins the key only when the tracker does it in the shader and the context asks for
    // it; otherwise the variant without it is looked up.
    if (st->clamp_frag_color_in_shader && ctx->color.clamp_fragment_effective) key.flags |= KEY_CLAMP_COLOR;
    st_fragment_variant *v = st_find_fragment_variant(st, reinterpret_cast<st_fragment_program *>(fp), &key);
    if (v == nullptr || v->driver_shader == nullptr || v->bitmap_sampler < 0) return;

    // The variant's constants see the bitmap colour as the current colour.
    float *current = ctx->current_attribs[VERT_ATTRIB_COLOR0];
    float saved[4];
    memcpy(saved, current, sizeof saved);
    memcpy(current, color, sizeof saved);
    st_pixel_upload_constants(st, v);
    // The application's current colour goes back right after the upload, before any of the early
    // returns below can leave the bitmap's colour in its place.
    memcpy(current, saved, sizeof saved);

    const float W = static_cast<float>(st->framebuffer.width), H = static_cast<float>(st->framebuffer.height);
    if (W <= 0.0f || H <= 0.0f) return;
    // Texture coordinates in texels for a rectangle texture, else normalized.
    const bool rect = view->texture->target == PIPE_TARGET_RECT;
    const float sw = rect ? 1.0f : static_cast<float>(view->texture->width);
    const float sh = rect ? 1.0f : static_cast<float>(view->texture->height);
    const float s0 = static_cast<float>(tx) / sw, s1 = static_cast<float>(tx + width) / sw;
    const float t0 = static_cast<float>(ty) / sh, t1 = static_cast<float>(ty + height) / sh;
    // Maps window pixels to clip space -1..1. With W = 800, x = 100 gives 100 / 800 * 2 - 1 =
    // -0.75, and a width of 8 puts the right edge at 108 / 800 * 2 - 1 = -0.73.
    const float x0 = static_cast<float>(x) / W * 2.0f - 1.0f;
    const float x1 = (static_cast<float>(x) + static_cast<float>(width)) / W * 2.0f - 1.0f;
    const float y0 = static_cast<float>(y) / H * 2.0f - 1.0f;
    const float y1 = (static_cast<float>(y) + static_cast<float>(height)) / H * 2.0f - 1.0f;
    const float corners[4][4] = {{x0, y0, s0, t0}, {x1, y0, s1, t0}, {x1, y1, s1, t1}, {x0, y1, s0, t1}};
    uint32_t offset = 0;
    pipe_resource *vbuf = nullptr;
    // Comes before the state save, so a failed vertex upload can return with nothing to restore.
    if (!st_pixel_quad_vertices(st, corners, z, color, true, &vbuf, &offset)) return;

    st_pixel_quad_save(cso, false);
    pipe_raster_desc raster = px->bitmap_raster;
    // Bit 0 is the scissor enable of viewport 0.
    if (ctx->scissor.scissor_enable_flags & 1) raster.flags |= PIPE_RASTER_SCISSOR;
    cso_bind_rasterizer(cso, &raster);
    // The application's samplers and views stay; the bitmap takes its own slot.
    const uint32_t slot = static_cast<uint32_t>(v->bitmap_sampler);
    // The counts grow to reach the bitmap's slot. With 2 samplers in use and slot 5, 6 entries are
    // sent: 0 and 1 from the application, 2 to 4 null, 5 for the bitmap. The views below are built
    // the same way.
    const uint32_t n = st->num_samplers[PIPE_SHADER_FRAGMENT];
    const pipe_sampler_desc *descs[PIPE_MAX_SAMPLERS] = {};
    for (uint32_t i = 0; i < n && i < PIPE_MAX_SAMPLERS; ++i) descs[i] = &st->samplers[PIPE_SHADER_FRAGMENT][i];
    descs[slot] = rect ? &px->bitmap_sampler_unnormalized : &px->bitmap_sampler_normalized;
    cso_bind_samplers(cso, PIPE_SHADER_FRAGMENT, std::max(n, slot + 1), descs);
    pipe_sampler_view *views[PIPE_MAX_SAMPLERS] = {};
    const uint32_t nv = st->num_sampler_views[PIPE_SHADER_FRAGMENT];
    for (uint32_t i = 0; i < nv && i < PIPE_MAX_SAMPLERS; ++i) views[i] = st->sampler_views[PIPE_SHADER_FRAGMENT][i];
    views[slot] = view;
    cso_bind_sampler_views(cso, PIPE_SHADER_FRAGMENT, std::max(nv, slot + 1), views);
    st_pixel_quad_draw(cso, px->bitmap_vs, v->driver_shader, W, H, st->fb_orientation == 1, vbuf, offset,
                       PIPE_PRIM_TRIANGLE_FAN);
    // Drops the reference st_pixel_quad_vertices handed out, once the draw has been issued.
    pipe_resource_set_ref(&vbuf, nullptr);
    st_pixel_quad_restore(cso, false);
}

// Adds the bitmap to the cache, flushing it first when the bitmap does not fit or differs in
// colour or depth; false when the bitmap is too large or the cache cannot take it.
bool cache_add(st_tracker_context *st, int32_t x, int32_t y, int32_t width, int32_t height,
               const gl_pixel_packing *unpack, const GLubyte *bitmap) {
    gl_context_record *ctx = st->ctx;
    st_bitmap_cache &c = st->pixel->cache;
    if (width > static_cast<int32_t>(ST_BITMAP_CACHE_WIDTH) || height > static_cast<int32_t>(ST_BITMAP_CACHE_HEIGHT))
        return false;
    if (c.texture == nullptr) return false;  // no cache texture: every bitmap is drawn alone
    // Positions far off the window are drawn alone: the cache's offsets must not overflow.
    constexpr int32_t kFar = 1 << 29;
    if (x < -kFar || x > kFar || y < -kFar || y > kFar) return false;
    const float *color = ctx->raster.raster_color;
    const float z = ctx->raster.raster_pos[2];
    int32_t px = 0, py = 0;
    if (!c.empty) {
        // Offset of the bitmap inside the cache. The limit on x and y keeps the difference near
        // 2^30 at most, so adding a width or height below still fits 32 bits.
        px = x - c.x;
        py = y - c.y;
        // An unordered comparison (NaN) counts as a difference.
        const bool same_color = color[0] == c.color[0] && color[1] == c.color[1] && color[2] == c.color[2] &&
                                color[3] == c.color[3];
        if (px < 0 || px + width > static_cast<int32_t>(ST_BITMAP_CACHE_WIDTH) || py < 0 ||
            py + height > static_cast<int32_t>(ST_BITMAP_CACHE_HEIGHT) || !same_color || !(fabsf(z - c.z) <= 1e-6f))
            st_bitmap_cache_flush(st);
        // The flush above may have failed to create a new cache texture.
        if (c.texture == nullptr) return false;
    }
    // Also taken right after a flush, so a bitmap that did not fit starts the new cache and the px
    // and py computed above are replaced.
    if (c.empty) {
        px = 0;
        // The first bitmap is centred vertically, leaving room for later ones a little lower or
        // higher. A height of 13 gives py = (32 - 13) / 2 = 9 and c.y = y - 9, so a following
        // bitmap at y - 3 lands at row 6.
        py = (static_cast<int32_t>(ST_BITMAP_CACHE_HEIGHT) - height) / 2;
        c.x = x;
        c.y = y - py;
        c.z = z;
        memcpy(c.color, color, sizeof c.color);
        c.empty = false;
        // Starts as an inverted rectangle: the first min and max take the bitmap's own bounds, and
        // if the add fails before that, the flush sees no covered area and draws nothing.
        c.used_x0 = c.used_y0 = INT32_MAX;
        c.used_x1 = c.used_y1 = 0;
    }
    if (!cache_map(st)) return false;
    const auto *bits = static_cast<const GLubyte *>(_vorn_pbo_map_for_unpack(ctx, unpack, bitmap));
    if (bits == nullptr) return false;
    _vorn_bitmap_to_byte_mask(width, height, unpack, bits, c.bytes + px + py * ST_BITMAP_CACHE_WIDTH,
                              static_cast<GLint>(ST_BITMAP_CACHE_WIDTH));
    _vorn_pbo_unmap_for_unpack(ctx, unpack);
    // Grows the covered rectangle. An 8 x 13 bitmap at (0, 9) gives 0..8 by 9..22; another of that
    // size at (9, 9) widens it to 0..17 by 9..22.
    c.used_x0 = std::min(c.used_x0, px);
    c.used_y0 = std::min(c.used_y0, py);
    c.used_x1 = std::max(c.used_x1, px + width);
    c.used_y1 = std::max(c.used_y1, py + height);
    return true;
}

void st_Bitmap(gl_context_record *ctx, GLint x, GLint y, GLsizei width, GLsizei height,
               const gl_pixel_packing *unpack, const GLubyte *bitmap) {
    st_tracker_context *st = ctx->st_context;
    if (width <= 0 || height <= 0) return;
    // draw_bitmap_quad takes the fragment program, samplers, views and framebuffer size from the
    // tracker, so these are brought up to date first.
    st_sync_pipe_state(st);
    st_pixel_state *px = st->pixel;
    // Built on first use and kept until st_bitmap_release. It must exist before cache_add, which
    // may flush and so draw. The three outputs match the position, colour and texture coordinate
    // of the quad's vertices.
    if (px->bitmap_vs == nullptr) {
        const uint32_t names[3] = {ZIRC_SEMANTIC_POSITION, ZIRC_SEMANTIC_COLOR,
                                   st->cap_texcoord_semantic ? ZIRC_SEMANTIC_TEXCOORD : ZIRC_SEMANTIC_GENERIC};
        const uint32_t indices[3] = {0, 0, 0};
        px->bitmap_vs = util_shader_vs_passthrough(st->pipe, 3, names, indices, nullptr);
    }
    if (cache_add(st, x, y, width, height, unpack, bitmap)) return;
    pipe_resource *tex = make_bitmap_texture(st, width, height, unpack, bitmap);
    if (tex == nullptr) return;
    pipe_sampler_view *view = st_view_for_resource(st->pipe, tex, tex->format);
    if (view != nullptr) {
        draw_bitmap_quad(st, x, y, ctx->raster.raster_pos[2], 0, 0, static_cast<uint32_t>(width),
                         static_cast<uint32_t>(height), view, ctx->raster.raster_color);
        // The view and then the texture give up the references taken here; neither is kept for a
        // later bitmap.
        pipe_sampler_view_set_ref(&view, nullptr);
    }
    pipe_resource_set_ref(&tex, nullptr);
}

// TEX of the bitmap at the unit, then KIL of its negation: texel 0 keeps the fragment.
gl_stage_program *bitmap_asm_program(st_tracker_context *st, uint32_t unit) {
    gl_context_record *ctx = st->ctx;
    gl_stage_program *p = ctx->driver.NewProgram(ctx, GL_FRAGMENT_PROGRAM_ARB, 0);
    if (p == nullptr) return nullptr;
    // Makes room for the three instructions below; on failure the half-built program is released
    // here because the caller only sees null.
    if (!_vorn_insert_instructions(p, 0, 3)) {
        _vorn_release_program(ctx, p);
        return nullptr;
    }
    gl_program_instruction *inst = p->instructions;
    inst[0].opcode = OPCODE_TEX;
    inst[0].src[0] = prog_src_reg(PROGRAM_INPUT, TEXCOORD0);
    prog_set_dst(&inst[0], PROGRAM_TEMP, 0);
    inst[0].flags.tex_unit = unit;
    inst[0].flags.tex_target = TEXTURE_2D_INDEX;
    inst[1].opcode = OPCODE_KIL;
    // An L8 texel samples as (L, L, L, 1), and its constant alpha, once negated, would kill every
    // fragment, so x is replicated. I8 carries the value in all channels and A8 in alpha with
    // zeros elsewhere, so they need no swizzle.
    inst[1].src[0] = prog_src_reg(PROGRAM_TEMP, 0,
                                  st->pixel->bitmap_format == PIPE_FORMAT_L8_UNORM ? swizzle_replicate(SWIZZLE_X)
                                                                                   : SWIZZLE_NOOP,
                                  NEGATE_XYZW);
    inst[2].opcode = OPCODE_END;
    // These fields are filled in by hand and must agree with the instructions above: unit 2, for
    // example, gives samplers_used = 0x4.
    p->inputs_read = uint64_t{1} << TEXCOORD0;
    p->outputs_written = 0;
    p->samplers_used = 1u << unit;
    p->textures_used[unit] = 1u << TEXTURE_2D_INDEX;
    p->num_temporaries = 1;
    static_cast<gl_fragment_stage_program *>(p)->uses_kill = 1;
    return p;
}

}  // namespace

pipe_sampler_view *st_view_for_resource(pipe_context *pipe, pipe_resource *resource, pipe_format format) {
    pipe_sampler_view templ{};
    templ.format = format;
    templ.target = resource->target;
    templ.u.tex.first_level = 0;
    templ.u.tex.last_level = resource->last_level;
    templ.u.tex.first_layer = 0;
    // A 3D texture counts its slices in depth, other targets in array_size. Six layers give
    // last_layer 5, and zero gives 0 instead of wrapping to 65535.
    const uint32_t layers = resource->target == PIPE_TARGET_3D ? resource->depth : resource->array_size;
    templ.u.tex.last_layer = static_cast<uint16_t>(layers > 0 ? layers - 1 : 0);
    templ.swizzle = PIPE_SWIZZLE_IDENTITY;
    const util_format_desc *desc = util_format_get_desc(format);
    if (format != PIPE_FORMAT_A8_UNORM && desc != nullptr) {
        // The view's swizzle packs three bits per channel, green at bit 3 and blue at bit 6. A
        // channel the format defines as zero is requested as constant zero.
        if (desc->swizzle[1] == PIPE_SWIZZLE_0) templ.swizzle = (templ.swizzle & ~(7u << 3)) | PIPE_SWIZZLE_0 << 3;
        if (desc->swizzle[2] == PIPE_SWIZZLE_0) templ.swizzle = (templ.swizzle & ~(7u << 6)) | PIPE_SWIZZLE_0 << 6;
    }
    return pipe->new_sampler_view(pipe, resource, &templ);
}

bool st_bitmap_init(st_tracker_context *st) {
    st_pixel_state *px = st->pixel;
    uint32_t word = 0;
    word = pipe_bits_set(word, PIPE_SAMPLER_WRAP_S, PIPE_TEX_WRAP_CLAMP);
    word = pipe_bits_set(word, PIPE_SAMPLER_WRAP_T, PIPE_TEX_WRAP_CLAMP);
    word = pipe_bits_set(word, PIPE_SAMPLER_WRAP_R, PIPE_TEX_WRAP_CLAMP);
    word = pipe_bits_set(word, PIPE_SAMPLER_MIN_FILTER, PIPE_TEX_FILTER_NEAREST);
    word = pipe_bits_set(word, PIPE_SAMPLER_MAG_FILTER, PIPE_TEX_FILTER_NEAREST);
    word = pipe_bits_set(word, PIPE_SAMPLER_MIP_FILTER, PIPE_TEX_MIPFILTER_NONE);
    px->bitmap_sampler_unnormalized.word = word;
    // Same word as the unnormalized sampler plus one bit; draw_bitmap_quad picks between the two
    // by the texture's target.
    px->bitmap_sampler_normalized.word = pipe_bits_set(word, PIPE_SAMPLER_NORMALIZED_COORDS, 1);
    px->bitmap_raster.flags = PIPE_RASTER_HALF_PIXEL_CENTER | PIPE_RASTER_WINDOW_ORIENTATION | PIPE_RASTER_DEPTH_CLIP;
    pipe_driver *d = st->pipe->driver;
    px->bitmap_format = PIPE_FORMAT_NONE;
    // The first supported format in this order wins, and bitmap_asm_program adapts its swizzle to
    // the choice.
    for (pipe_format f : {PIPE_FORMAT_I8_UNORM, PIPE_FORMAT_A8_UNORM, PIPE_FORMAT_L8_UNORM})
        if (d->supports_format(d, f, PIPE_TARGET_2D, 0, PIPE_BIND_SAMPLER_VIEW)) {
            px->bitmap_format = f;
            break;
        }
    // Comes after the format choice because it creates the cache texture in that format.
    cache_reset(st);
    return true;
}

void st_bitmap_release(st_tracker_context *st) {
    st_pixel_state *px = st->pixel;
    if (px->bitmap_vs != nullptr) cso_free_vertex_shader(st->cso, px->bitmap_vs);
    px->bitmap_vs = nullptr;
    // Unmaps before the texture reference goes. Bitmaps still waiting in the cache are dropped,
    // not drawn.
    cache_unmap(st);
    pipe_resource_set_ref(&px->cache.texture, nullptr);
}

void st_bitmap_cache_flush(st_tracker_context *st) {
    st_pixel_state *px = st->pixel;
    if (px == nullptr || px->cache.empty) return;
    st_bitmap_cache &c = px->cache;
    // The writes have to be finished and unmapped before the quad samples the texture.
    cache_unmap(st);
    // The area is empty when the cache was started but no bitmap was written, for instance after a
    // failed map.
    if (c.texture != nullptr && c.used_x1 > c.used_x0 && c.used_y1 > c.used_y0) {
        pipe_sampler_view *view = st_view_for_resource(st->pipe, c.texture, c.texture->format);
        if (view != nullptr) {
            // Only the part the bitmaps cover is drawn: the rest of the cache discards anyway.
            draw_bitmap_quad(st, c.x + c.used_x0, c.y + c.used_y0, c.z, static_cast<uint32_t>(c.used_x0),
                             static_cast<uint32_t>(c.used_y0), static_cast<uint32_t>(c.used_x1 - c.used_x0),
                             static_cast<uint32_t>(c.used_y1 - c.used_y0), view, c.color);
            pipe_sampler_view_set_ref(&view, nullptr);
        }
    }
    // The drawn texture is let go and replaced, not refilled, so the next bitmaps do not write
    // into one that a queued draw may still read.
    pipe_resource_set_ref(&c.texture, nullptr);
    cache_reset(st);
}

// Returns a program that adds the bitmap test to the given one, which is left to its owner, and
// stores the sampler unit of the bitmap. Null means failure; the unit may already be set by then,
// so test the result and not the unit.
gl_stage_program *st_bitmap_program_for(st_tracker_context *st, gl_stage_program *program, int32_t *unit) {
    gl_context_record *ctx = st->ctx;
    *unit = -1;
    // Takes the lowest unit the program does not sample: samplers_used = 0xb (units 0, 1 and 3)
    // gives unit 2. With all 32 in use there is no place for the bitmap and the function fails.
    for (int32_t u = 0; u < 32; ++u)
        if (!(program->samplers_used & (1u << u))) {
            *unit = u;
            break;
        }
    if (*unit < 0) return nullptr;
    // A program with a GLSL visitor gets its variant from that visitor; one without is combined at
    // instruction level with the small kill program below.
    glsl_to_zirc_visitor **visitor = st_program_glsl_to_zirc(program);
    if (visitor != nullptr && *visitor != nullptr) {
        gl_stage_program *p = ctx->driver.NewProgram(ctx, GL_FRAGMENT_PROGRAM_ARB, 0);
        if (p == nullptr) return nullptr;
        if (!st_glsl_bitmap_variant(p, *visitor, static_cast<uint32_t>(*unit), st->pixel->bitmap_format)) {
            _vorn_release_program(ctx, p);
            return nullptr;
        }
        return p;
    }
    gl_stage_program *bitmap = bitmap_asm_program(st, static_cast<uint32_t>(*unit));
    if (bitmap == nullptr) return nullptr;
    // The bitmap program is passed first, ahead of the application's. It was just an ingredient,
    // so it is released whether or not combining worked.
    gl_stage_program *combined = _vorn_combine_programs(ctx, bitmap, program);
    _vorn_release_program(ctx, bitmap);
    return combined;
}

// st_Bitmap has internal linkage, so the rest of the driver reaches it through this hook.
void st_install_bitmap_hook(gl_driver_hooks *h) { h->Bitmap = st_Bitmap; }
