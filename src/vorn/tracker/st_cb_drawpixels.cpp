// glDrawPixels in the tracker: the client image becomes a texture drawn as one zoomed screen
// quad at the raster position. Colour images go through a fragment variant applying the
// pixel-transfer operations, depth and stencil images through a program writing the sampled
// values as fragment depth and stencil; without shader stencil export stencil is written on
// the CPU into the mapped stencil buffer. Also the per-context pixel state's life.
#include "vorn/tracker/st_cb_drawpixels.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "pipe/format/u_format.h"
#include "pipe/p_context.h"
#include "pipe/p_driver.h"
#include "pipe/p_refcount.h"
#include "pipe/util/cso_binder.h"
#include "pipe/util/u_blitter.h"
#include "pipe/util/u_uploader.h"
#include "pipe/zirc/zirc_simple_shaders.h"
#include "pipe/zirc/zirc_token.h"
#include "vorn/main/client_image.h"
#include "vorn/main/context.h"
#include "vorn/main/errors.h"
#include "vorn/main/format_classes.h"
#include "vorn/main/formats.h"
#include "vorn/main/framebuffer.h"
#include "vorn/main/pbo.h"
#include "vorn/main/pixel_clip.h"
#include "vorn/main/shared.h"
#include "vorn/main/span.h"
#include "vorn/main/stage_program_ops.h"
#include "vorn/main/texstore.h"
#include "vorn/program/prog_cache.h"
#include "vorn/program/prog_instruction.h"
#include "vorn/program/prog_parameter.h"
#include "vorn/tracker/st_atom.h"
#include "vorn/tracker/st_atom_updates.h"
#include "vorn/tracker/st_context.h"
#include "vorn/tracker/st_cso_stages.h"
#include "vorn/tracker/st_format.h"
#include "vorn/tracker/st_glsl_to_zirc.h"
#include "vorn/tracker/st_program.h"
#include "vorn/tracker/st_renderbuffer.h"
#include "vorn/tracker/st_texture.h"

namespace {

// Bits of the variant key, OR-ed together by st_drawpix_color_variant and st_drawpix_zs_variant. A
// draw writing both depth and stencil asks for 0x2 | 0x10 | 0x20 = 0x32, a colour draw with only a
// scale set for 0x2 | 0x4 = 0x6.
constexpr uint8_t KEY_DRAWPIX = 0x2, KEY_SCALE_BIAS = 0x4, KEY_MAP_COLOR = 0x8;
constexpr uint8_t KEY_WRITE_DEPTH = 0x10, KEY_WRITE_STENCIL = 0x20, KEY_CLAMP_COLOR = 0x40;
// Register numbers that also serve as bit positions: the inputs_read mask built from them in
// st_drawpix_zs_program is (1 << 1) | (1 << 4) = 0x12. The result numbers below work the same way
// for outputs_written, so depth plus colour gives 0x5.
constexpr int32_t TEXCOORD0 = 4, COLOR0 = 1;
constexpr uint32_t RESULT_DEPTH = 0, RESULT_STENCIL = 1, RESULT_COLOR = 2;

// True as soon as one colour channel departs from the identity of scale 1 and bias 0. The compare
// is exact, so a red bias of 0.001 already selects the scale-and-bias variant. Depth and stencil
// transfer settings are not looked at here.
bool scale_or_bias(const gl_context_record *ctx) {
    const gl_pixel_attrib &p = ctx->pixel;
    return !(p.red_bias == 0.0f && p.green_bias == 0.0f && p.blue_bias == 0.0f && p.alpha_bias == 0.0f &&
             p.red_scale == 1.0f && p.green_scale == 1.0f && p.blue_scale == 1.0f && p.alpha_scale == 1.0f);
}

// Looks up the variant of the fragment program last in use for the given key bits. Null when there
// is no such program or its target is not one of the two fragment targets; the target test has to
// come before the cast to st_fragment_program. Callers must be ready for null, as st_DrawPixels
// is.
st_fragment_variant *find_variant(st_tracker_context *st, uint8_t flags) {
    gl_stage_program *fp = st->last_programs[1];
    if (fp == nullptr || (fp->target != GL_FRAGMENT_PROGRAM_ARB && fp->target != GL_FRAGMENT_PROGRAM_NV))
        return nullptr;
    // Value-initialised so that the key fields not set here are zero rather than leftover stack
    // contents, which could make equal requests look different.
    st_fragment_key key{};
    key.st = st;
    key.flags = flags;
    return st_find_fragment_variant(st, reinterpret_cast<st_fragment_program *>(fp), &key);
}

// Internal format handed to st_choose_pipe_format when no pipe format matches the client layout
// directly. Apart from depth, stencil and integer images, only the type decides: GL_RED with
// GL_UNSIGNED_BYTE ends in the default and gives GL_RGBA8, just as GL_RGBA would.
GLenum drawpix_internal_format(const gl_context_record *ctx, GLenum format, GLenum type) {
    const gl_extensions &e = ctx->extensions;
    switch (format) {
    case GL_STENCIL_INDEX: return GL_STENCIL_INDEX;
    case GL_DEPTH_COMPONENT:
        switch (type) {
        case GL_UNSIGNED_SHORT: return GL_DEPTH_COMPONENT16;
        case GL_UNSIGNED_INT: return GL_DEPTH_COMPONENT32;
        case GL_FLOAT: return e.ARB_depth_buffer_float ? GL_DEPTH_COMPONENT32F : GL_DEPTH_COMPONENT;
        default: return GL_DEPTH_COMPONENT;
        }
    case GL_DEPTH_STENCIL:
        return type == GL_FLOAT_32_UNSIGNED_INT_24_8_REV ? GL_DEPTH32F_STENCIL8 : GL_DEPTH24_STENCIL8;
    default: break;
    }
    // Integer formats are settled before the type switch below, because the same types there
    // select normalized or float formats: GL_INT gives GL_RGBA32I here but a 16-bit normalized
    // format further down.
    if (_vorn_gl_format_is_integer(format)) {
        switch (type) {
        case GL_BYTE: return GL_RGBA8I;
        case GL_UNSIGNED_BYTE: return GL_RGBA8UI;
        case GL_SHORT: return GL_RGBA16I;
        case GL_UNSIGNED_SHORT: return GL_RGBA16UI;
        case GL_INT: return GL_RGBA32I;
        case GL_UNSIGNED_INT: return GL_RGBA32UI;
        default: return GL_RGBA_INTEGER;
        }
    }
    // Fallback for signed and floating types, 16 bits per channel, signed only with
    // EXT_texture_snorm. A GL_FLOAT image without ARB_texture_float lands here too, so it then
    // loses range and precision.
    const GLenum as_short = e.EXT_texture_snorm ? GL_RGBA16_SNORM : GL_RGBA16;
    switch (type) {
    case GL_BYTE: return e.EXT_texture_snorm ? GL_RGBA8_SNORM : GL_RGBA8;
    case GL_UNSIGNED_SHORT:
    case GL_UNSIGNED_INT: return GL_RGBA16;
    case GL_FLOAT:
    case GL_DOUBLE: return e.ARB_texture_float ? GL_RGBA32F : as_short;
    case GL_SHORT:
    case GL_INT: return as_short;
    case GL_HALF_FLOAT: return e.ARB_texture_float ? GL_RGBA16F : as_short;
    case GL_UNSIGNED_BYTE_3_3_2:
    case GL_UNSIGNED_BYTE_2_3_3_REV: return GL_R3_G3_B2;
    case GL_UNSIGNED_SHORT_4_4_4_4:
    case GL_UNSIGNED_SHORT_4_4_4_4_REV: return GL_RGBA4;
    case GL_UNSIGNED_SHORT_5_5_5_1:
    case GL_UNSIGNED_SHORT_1_5_5_5_REV: return GL_RGB5_A1;
    case GL_UNSIGNED_INT_10_10_10_2:
    case GL_UNSIGNED_INT_2_10_10_10_REV: return GL_RGB10_A2;
    case GL_UNSIGNED_SHORT_5_6_5:
    case GL_UNSIGNED_SHORT_5_6_5_REV: return GL_RGB565;
    case GL_UNSIGNED_INT_5_9_9_9_REV: return GL_RGB9_E5;
    case GL_UNSIGNED_INT_10F_11F_11F_REV: return GL_R11F_G11F_B10F;
    default: return GL_RGBA8;
    }
}

// The client image in a texture of a format matching it, the transfer operations left to
// the fragment variant; null when no format fits or the image cannot be read.
pipe_resource *make_texture(st_tracker_context *st, int32_t width, int32_t height, GLenum format, GLenum type,
                            const gl_pixel_packing *unpack, const void *pixels) {
    gl_context_record *ctx = st->ctx;
    pipe_format pf = st_find_layout_match_format(st, PIPE_BIND_SAMPLER_VIEW, format, type, unpack->swap_bytes);
    if (pf == PIPE_FORMAT_NONE)
        pf = st_choose_pipe_format(st, drawpix_internal_format(ctx, format, type), format, type, PIPE_TARGET_2D, 0,
                                   PIPE_BIND_SAMPLER_VIEW, false);
    if (pf == PIPE_FORMAT_NONE) return nullptr;
    const auto core = static_cast<int32_t>(st_pipe_format_to_vorn(pf));
    const GLenum base = _vorn_format_base_format_of(core);
    // From here until the unpack buffer is unmapped, each exit has to release this mapping. A null
    // result returns before the texture is created, so there is nothing to undo at that point.
    const void *src = _vorn_pbo_map_for_unpack(ctx, unpack, pixels);
    if (src == nullptr) return nullptr;
    pipe_resource *tex = st_drawpix_alloc_texture(st, static_cast<uint32_t>(width), static_cast<uint32_t>(height), pf,
                                                  PIPE_BIND_SAMPLER_VIEW);
    pipe_mapping *mapping = nullptr;
    // On failure this call has already unmapped the unpack buffer and released the texture, so the
    // return below must not do either again.
    void *dst = st_pixel_map_new_texture(st, &tex, unpack, &mapping);
    if (dst == nullptr) return nullptr;
    // The transfer operations are context state shared with other calls, so they are cleared only
    // around the store and put back right after. Left set, scale and bias would be applied once by
    // the store and a second time by the shader.
    const uint32_t saved_ops = ctx->pixel_transfer_ops;
    ctx->pixel_transfer_ops = 0;  // the fragment variant applies them
    auto *slice = static_cast<GLubyte *>(dst);
    (void)_vorn_texstore_dispatch(ctx, 2, base, core, static_cast<int32_t>(mapping->stride), &slice, width, height, 1,
                                  format, type, src, unpack);
    ctx->pixel_transfer_ops = saved_ops;
    st->pipe->unmap_resource(st->pipe, mapping);
    _vorn_pbo_unmap_for_unpack(ctx, unpack);
    return tex;
}

// Creates a fragment program with room for count instructions, which the caller fills in,
// including the closing OPCODE_END. Returns null if either step fails; the half-built program is
// released first, so nothing is left to the caller.
gl_stage_program *new_fragment_program(gl_context_record *ctx, uint32_t count) {
    gl_stage_program *p = ctx->driver.NewProgram(ctx, GL_FRAGMENT_PROGRAM_ARB, 0);
    if (p == nullptr) return nullptr;
    if (!_vorn_insert_instructions(p, 0, count)) {
        _vorn_release_program(ctx, p);
        return nullptr;
    }
    return p;
}

// The stencil values of one destination pixel stored into a depth-stencil word.
void store_stencil_row(pipe_format format, uint8_t *dst, const uint8_t *stencil, const uint32_t *depth,
                       uint32_t width) {
    // Depth is null when only stencil is to change. The packed formats then read the old word back
    // and keep its 24 depth bits, which is why the buffer must have been mapped for reading in
    // that case. A format not listed leaves the row untouched.
    for (uint32_t i = 0; i < width; ++i) {
        switch (format) {
        case PIPE_FORMAT_Z24_UNORM_S8_UINT: {
            uint32_t w;
            memcpy(&w, dst + 4 * i, 4);
            // Stencil sits in the top byte. With stencil 0x7f and no depth, an old word 0xaa123456
            // becomes 0x7f123456; with depth 0x000001 it becomes 0x7f000001.
            w = depth != nullptr ? (uint32_t{stencil[i]} << 24) | (depth[i] & 0xffffff)
                                 : (w & 0xffffff) | (uint32_t{stencil[i]} << 24);
            memcpy(dst + 4 * i, &w, 4);
            break;
        }
        case PIPE_FORMAT_S8_UINT_Z24_UNORM: {
            uint32_t w;
            memcpy(&w, dst + 4 * i, 4);
            // The mirrored layout with stencil in the low byte: depth 0x123456 and stencil 0x7f
            // give 0x1234567f. The shift pushes out the top byte of the depth word, so no mask is
            // needed.
            w = depth != nullptr ? (depth[i] << 8) | stencil[i] : (w & 0xffffff00u) | stencil[i];
            memcpy(dst + 4 * i, &w, 4);
            break;
        }
        case PIPE_FORMAT_S8_UINT: dst[i] = stencil[i]; break;
        case PIPE_FORMAT_Z32_FLOAT_S8X24_UINT: {
            // Eight bytes per pixel: the depth float first, then a 32-bit word holding the
            // stencil. For this format the depth array carries float bits, not 24-bit integers, so
            // they are copied unchanged. Without depth the first four bytes are simply not
            // written.
            if (depth != nullptr) memcpy(dst + 8 * i, &depth[i], 4);
            const uint32_t s = stencil[i];
            memcpy(dst + 8 * i + 4, &s, 4);
            break;
        }
        default: return;
        }
    }
}

// Stencil (and depth) written on the CPU into the mapped stencil buffer. The rectangle is
// clipped to the buffer in every case; with a zoom the rows are written unzoomed.
void stencil_on_cpu(st_tracker_context *st, int32_t x, int32_t y, int32_t width, int32_t height, GLenum format,
                    GLenum type, const gl_pixel_packing *unpack_in, const void *pixels) {
    gl_context_record *ctx = st->ctx;
    gl_frame_buffer *fb = ctx->draw_buffer;
    gl_render_buffer *rb = fb->attachment[BUFFER_INDEX_STENCIL].renderbuffer;
    if (rb == nullptr) return;
    st_tracker_renderbuffer *srb = st_renderbuffer_of(rb);
    if (srb->texture == nullptr || srb->surface == nullptr) return;
    // A private copy, since clipping below moves the skips and fills in row_length, and the
    // caller's packing is const.
    gl_pixel_packing unpack = *unpack_in;
    const bool zoom = !(ctx->pixel.zoom_x == 1.0f && ctx->pixel.zoom_y == 1.0f);
    // Unzoomed rows are clipped to the draw framebuffer's bounds; in every case the rectangle
    // is then clipped to the stencil buffer itself, so no row is written past it.
    if (!zoom && !_vorn_clip_draw_pixels_rect(ctx, &x, &y, &width, &height, &unpack)) return;
    // A row_length of 0 means rows as wide as the image, so it is fixed before st_pixel_clip_rect
    // narrows width. If a 10-pixel row were cut to 7 with row_length still 0, the source would be
    // stepped 7 pixels per row and the image would come out sheared.
    if (unpack.row_length == 0) unpack.row_length = width;
    if (!st_pixel_clip_rect(&x, &y, &width, &height, rb->width, rb->height, &unpack.skip_pixels, &unpack.skip_rows))
        return;
    // Framebuffer name 0 is the window system's, whose rows are stored top down while GL counts
    // from the bottom. With a buffer 100 high, y = 10 and height = 20, the mapped box starts at
    // row 70.
    const bool winsys = fb->name == 0;
    const int32_t map_y = winsys ? static_cast<int32_t>(rb->height) - y - height : y;
    // Writing stencil alone into a combined buffer has to preserve the depth bits sharing each
    // word, so the old contents must be readable. In the other cases the mapping is for writing
    // only.
    const uint32_t usage =
        format == GL_STENCIL_INDEX && rb->base_format == GL_DEPTH_STENCIL ? PIPE_MAP_READ_WRITE : PIPE_MAP_WRITE;
    pipe_region box{x, map_y, static_cast<int32_t>(srb->surface->u.tex.first_layer), width, height, 1};
    pipe_mapping *mapping = nullptr;
    auto *dst = static_cast<uint8_t *>(
        st->pipe->map_resource(st->pipe, srb->texture, srb->surface->u.tex.level, usage, &box, &mapping));
    if (dst == nullptr) return;
    const void *src = _vorn_pbo_map_for_unpack(ctx, &unpack, pixels);
    // The stencil buffer is already mapped here, so a failed source mapping has to undo it before
    // leaving.
    if (src == nullptr) {
        st->pipe->unmap_resource(st->pipe, mapping);
        return;
    }
    // One row of each, reused for every line; width is at least 1 after clipping. The depth
    // elements are 4 bytes so that the same memory can hold either floats or 24-bit integers,
    // depending on the buffer's format.
    auto *stencil = static_cast<uint8_t *>(malloc(static_cast<size_t>(width)));
    auto *depth = static_cast<uint32_t *>(malloc(static_cast<size_t>(width) * 4));
    if (stencil == nullptr || depth == nullptr) {
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glDrawPixels()");
    } else {
        const pipe_format rf = srb->texture->format;
        for (int32_t i = 0; i < height; ++i) {
            // Address of source row i, counted after the skips in the local packing. The clipped
            // width goes in, but the distance between rows comes from the row_length fixed above.
            const int64_t offset = _vorn_client_image_address(2, &unpack, width, height, format, type, 0, i, 0);
            const auto *row = static_cast<const uint8_t *>(src) + offset;
            // No shader is involved on this path, so the pixel-transfer operations are passed to
            // the unpacking here, whereas make_texture switches them off.
            _vorn_unpack_stencil_span(ctx, static_cast<uint32_t>(width), GL_UNSIGNED_BYTE, stencil, type, row,
                                      &unpack, ctx->pixel_transfer_ops);
            const bool with_depth = format == GL_DEPTH_STENCIL;
            if (with_depth) {
                // The depth row is unpacked in the form store_stencil_row expects: floats for the
                // 32-bit float buffer, otherwise integers scaled so that 1.0 becomes 0xffffff.
                if (rf == PIPE_FORMAT_Z32_FLOAT_S8X24_UINT)
                    _vorn_unpack_depth_span(ctx, static_cast<uint32_t>(width), GL_FLOAT, depth, 0, type, row, &unpack);
                else
                    _vorn_unpack_depth_span(ctx, static_cast<uint32_t>(width), GL_UNSIGNED_INT, depth, 0xffffff, type,
                                            row, &unpack);
            }
            if (zoom) _vorn_report_implementation_error(ctx, "Tarsine glDrawPixels(GL_STENCIL) with zoom not complete");
            // Second half of the flip begun with map_y. In the example of 100 rows with y = 10 and
            // height = 20, source row 0 goes to mapped row 19, which is buffer row 70 + 19 = 89,
            // the tenth row above the bottom one.
            const int32_t dst_row = winsys ? height - 1 - i : i;
            store_stencil_row(rf, dst + size_t{mapping->stride} * static_cast<uint32_t>(dst_row), stencil,
                              with_depth ? depth : nullptr, static_cast<uint32_t>(width));
        }
    }
    // Reached after a failed allocation as well as after a full copy. free accepts null, so it
    // does not matter which of the two allocations failed, and both mappings are released either
    // way.
    free(stencil);
    free(depth);
    _vorn_pbo_unmap_for_unpack(ctx, &unpack);
    st->pipe->unmap_resource(st->pipe, mapping);
}

// Driver hook for glDrawPixels. It picks a fragment variant and vertex shader by format, puts the
// image in a texture and draws it through st_drawpix_textured_quad. Failures after the variant is
// chosen fall through to the common release at the end; nothing is drawn and no GL error is raised
// here.
void st_DrawPixels(gl_context_record *ctx, GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                   GLenum type, const gl_pixel_packing *unpack_in, const void *pixels) {
    st_tracker_context *st = ctx->st_context;
    st_sync_pipe_state(st);
    gl_pixel_packing unpack = *unpack_in;
    pipe_driver *driver = st->pipe->driver;
    const int32_t levels = driver->query_cap(driver, PIPE_CAP_MAX_TEXTURE_2D_LEVELS);
    // A full mipmap chain of n levels starts at 2^(n-1) texels, so 15 levels allow 16384. The
    // range check keeps the shift defined for an int; an odd answer from the driver falls back to
    // 1.
    const int32_t max = levels >= 1 && levels <= 31 ? 1 << (levels - 1) : 1;
    // The part beyond the largest texture is not drawn; rows keep the caller's length.
    if (width > max) {
        // Must happen before width is cut: with row_length 0 the reduced width would otherwise be
        // taken as the length of the client's rows.
        if (unpack.row_length == 0) unpack.row_length = width;
        width = max;
    }
    if (height > max) height = max;

    st_fragment_variant *v = nullptr;
    void *vs = nullptr;
    const float *color = nullptr;
    bool write_depth = false, write_stencil = false;
    pipe_sampler_view *views[2] = {};
    uint32_t num_views = 1;
    if (format == GL_DEPTH_STENCIL || format == GL_STENCIL_INDEX) {
        // Without stencil export a fragment shader cannot produce stencil values, so the CPU path
        // takes the whole draw, including the depth half of a GL_DEPTH_STENCIL image. Nothing has
        // been allocated yet, so it can simply return.
        if (!driver->query_cap(driver, PIPE_CAP_SHADER_STENCIL_EXPORT)) {
            stencil_on_cpu(st, x, y, width, height, format, type, &unpack, pixels);
            return;
        }
        write_stencil = true;
        write_depth = format == GL_DEPTH_STENCIL;
    } else if (format == GL_DEPTH_COMPONENT) {
        write_depth = true;
    }
    if (write_depth || write_stencil) {
        v = st_drawpix_zs_variant(st, write_depth, write_stencil);
        vs = st_drawpix_passthrough_vs(st, true);
        // The depth and stencil programs do not sample a colour. A depth image still yields
        // coloured fragments, so the current raster colour travels with the vertices; for colour
        // images the pointer stays null.
        color = ctx->raster.raster_color;
    } else {
        // A false result leaves views[1] null, so there is no reference to drop on this return.
        if (!st_drawpix_color_setup(st, &v, &vs, views, &num_views)) return;
    }
    // Only views[1] can hold a reference here, the one st_drawpix_color_setup took on the colour
    // map; views[0] is filled in later.
    if (v == nullptr || v->driver_shader == nullptr || vs == nullptr) {
        pipe_sampler_view_set_ref(&views[1], nullptr);
        return;
    }
    st_pixel_upload_constants(st, v);
    pipe_resource *tex = make_texture(st, width, height, format, type, &unpack, pixels);
    if (tex != nullptr) {
        // Unit 0 samples the texture in its own format: the colours, or the depth for the depth
        // and stencil programs.
        views[0] = st_view_for_resource(st->pipe, tex, tex->format);
        if (views[0] != nullptr) {
            // Stencil is read through a second view of the same texture, in the stencil-only
            // counterpart of its format, matching unit 1 in st_drawpix_zs_program. If that format
            // or view is not available the quad is skipped, since the program would sample an
            // empty unit.
            if (write_stencil) {
                pipe_sampler_view_set_ref(&views[1], nullptr);
                const pipe_format sf = util_format_stencil_part(tex->format);
                views[1] = sf != PIPE_FORMAT_NONE ? st_view_for_resource(st->pipe, tex, sf) : nullptr;
                num_views = 2;
            }
            if (!write_stencil || views[1] != nullptr)
                st_drawpix_textured_quad(st, x, y, ctx->raster.raster_pos[2], width, height, views, num_views, vs,
                                         v->driver_shader, color, false, write_depth, write_stencil);
        }
    }
    // Common exit for success and for failures from make_texture onwards. Entries never filled are
    // still null, and tex is null if the texture could not be made.
    for (pipe_sampler_view *&view : views) pipe_sampler_view_set_ref(&view, nullptr);
    pipe_resource_set_ref(&tex, nullptr);
}

}  // namespace

// Recognises exactly the two-instruction program that copies the input colour to the output
// unchanged. The test is strict on purpose of correctness: a saturate, swizzle, negation or
// partial write mask alters the result. A longer program with the same effect is answered false,
// which only sends st_drawpix_program_for to the general combining path.
bool st_program_is_passthrough(const gl_stage_program *p) {
    if (p->num_instructions != 2) return false;
    const gl_program_instruction &mov = p->instructions[0];
    return mov.opcode == OPCODE_MOV && mov.dst.file == PROGRAM_OUTPUT && mov.dst.index == RESULT_COLOR &&
           mov.dst.write_mask == WRITEMASK_XYZW && mov.src[0].file == PROGRAM_INPUT && mov.src[0].index == COLOR0 &&
           mov.src[0].swizzle == SWIZZLE_NOOP && mov.src[0].negate == 0 && !mov.flags.saturate &&
           p->instructions[1].opcode == OPCODE_END;
}

// Builds the program on first use and caches it by what it writes: 1 for stencil, 2 for depth, 3
// for both. The cache keeps the reference that st_pixel_release drops, so callers must not release
// the result as their own. A failed creation is not cached and is tried again on the next call.
gl_stage_program *st_drawpix_zs_program(st_tracker_context *st, bool write_depth, bool write_stencil) {
    st_pixel_state *px = st->pixel;
    const uint32_t index = (write_depth ? 2u : 0u) + (write_stencil ? 1u : 0u);
    if (px->zs_programs[index] != nullptr) return px->zs_programs[index];
    // The count must equal what is emitted below, as n indexes the array without a check. Depth
    // takes a TEX and a MOV, stencil one TEX, and END one more: 4 for both, 2 for stencil alone.
    gl_stage_program *p = new_fragment_program(st->ctx, 1 + (write_depth ? 2 : 0) + (write_stencil ? 1 : 0));
    if (p == nullptr) return nullptr;
    gl_program_instruction *inst = p->instructions;
    uint32_t n = 0;
    // Emits one texture fetch and records its unit in samplers_used and textures_used. Each result
    // takes its value from the channel in its mask, Z for depth and Y for stencil.
    auto tex = [&](uint32_t result, uint32_t mask, uint32_t unit) {
        inst[n].opcode = OPCODE_TEX;
        inst[n].src[0] = prog_src_reg(PROGRAM_INPUT, TEXCOORD0);
        inst[n].flags.tex_unit = unit;
        inst[n].flags.tex_target = TEXTURE_2D_INDEX;
        prog_set_dst(&inst[n++], PROGRAM_OUTPUT, result, mask);
        p->samplers_used |= 1u << unit;
        p->textures_used[unit] = 1u << TEXTURE_2D_INDEX;
    };
    if (write_depth) {
        tex(RESULT_DEPTH, WRITEMASK_Z, 0);
        inst[n].opcode = OPCODE_MOV;
        inst[n].src[0] = prog_src_reg(PROGRAM_INPUT, COLOR0);
        prog_set_dst(&inst[n++], PROGRAM_OUTPUT, RESULT_COLOR);
        p->outputs_written |= (uint64_t{1} << RESULT_DEPTH) | (uint64_t{1} << RESULT_COLOR);
    }
    if (write_stencil) {
        tex(RESULT_STENCIL, WRITEMASK_Y, 1);
        p->outputs_written |= uint64_t{1} << RESULT_STENCIL;
    }
    // n now stands at the last reserved instruction. The input mask names both texcoord and colour
    // even when only stencil is written; the vertex shader chosen for this path supplies both.
    inst[n].opcode = OPCODE_END;
    p->inputs_read = (uint64_t{1} << COLOR0) | (uint64_t{1} << TEXCOORD0);
    px->zs_programs[index] = p;
    return p;
}

// Returns a new program that applies the pixel-transfer operations to the image and then does the
// work of the given one, or null on failure. GLSL programs are rebuilt from their visitor; others
// are joined with the cached transfer program at instruction level.
gl_stage_program *st_drawpix_program_for(st_tracker_context *st, gl_stage_program *program) {
    gl_context_record *ctx = st->ctx;
    glsl_to_zirc_visitor **visitor = st_program_glsl_to_zirc(program);
    if (visitor != nullptr && *visitor != nullptr) {
        gl_stage_program *p = ctx->driver.NewProgram(ctx, GL_FRAGMENT_PROGRAM_ARB, 0);
        if (p == nullptr) return nullptr;
        const bool maps = ctx->pixel.map_color != 0;
        st_pixel_state *px = st->pixel;
        // The colour map texture is created on the first draw that needs it. Failure is not
        // reported here: the view stays null, and st_drawpix_color_setup then refuses the draw.
        if (maps && px->colormap_texture == nullptr) {
            px->colormap_texture = st_new_colormap_texture(ctx);
            if (px->colormap_texture != nullptr && px->colormap_view == nullptr)
                px->colormap_view = st_view_for_resource(st->pipe, px->colormap_texture, px->colormap_texture->format);
        }
        if (!st_glsl_drawpix_variant(p, *visitor, scale_or_bias(ctx), maps)) {
            _vorn_release_program(ctx, p);
            return nullptr;
        }
        return p;
    }
    gl_stage_program *xfer = st->pixel->xfer_program;
    if (xfer == nullptr) return nullptr;
    // A program that only passes its colour on adds nothing after the transfer step, so the
    // transfer program alone is enough. It is cloned because the original stays in st->pixel for
    // later draws, while each branch here hands out a separate program.
    if (st_program_is_passthrough(program)) return _vorn_clone_program(ctx, xfer);
    return _vorn_combine_programs(ctx, xfer, program);
}

st_fragment_variant *st_drawpix_color_variant(st_tracker_context *st) {
    gl_context_record *ctx = st->ctx;
    uint8_t flags = KEY_DRAWPIX;
    if (scale_or_bias(ctx)) flags |= KEY_SCALE_BIAS;
    if (ctx->pixel.map_color) flags |= KEY_MAP_COLOR;
    // Clamping is done in one place only: here in the shader when clamp_frag_color_in_shader is
    // set, otherwise by the rasterizer flag in st_drawpix_textured_quad. Both tests must stay
    // complementary.
    if (st->clamp_frag_color_in_shader && ctx->color.clamp_fragment_effective) flags |= KEY_CLAMP_COLOR;
    return find_variant(st, flags);
}

st_fragment_variant *st_drawpix_zs_variant(st_tracker_context *st, bool write_depth, bool write_stencil) {
    uint8_t flags = KEY_DRAWPIX;
    if (write_depth) flags |= KEY_WRITE_DEPTH;
    if (write_stencil) flags |= KEY_WRITE_STENCIL;
    return find_variant(st, flags);
}

// Returns the shared vertex shader, built on first use and kept until st_pixel_release. The order
// of the semantics must match the vertex layout, position, texcoord, then colour; the two-output
// form leaves out the last one. If creation fails null is returned and the next call tries again.
void *st_drawpix_passthrough_vs(st_tracker_context *st, bool with_color) {
    void *&vs = st->pixel->passthrough_vs[with_color ? 1 : 0];
    if (vs == nullptr) {
        const uint32_t names[3] = {ZIRC_SEMANTIC_POSITION,
                                   st->cap_texcoord_semantic ? ZIRC_SEMANTIC_TEXCOORD : ZIRC_SEMANTIC_GENERIC,
                                   ZIRC_SEMANTIC_COLOR};
        const uint32_t indices[3] = {0, 0, 0};
        vs = util_shader_vs_passthrough(st->pipe, with_color ? 3 : 2, names, indices, nullptr);
    }
    return vs;
}

bool st_drawpix_color_setup(st_tracker_context *st, st_fragment_variant **v, void **vs, pipe_sampler_view **views,
                            uint32_t *num_views) {
    *v = st_drawpix_color_variant(st);
    *vs = st_drawpix_passthrough_vs(st, false);
    // The variant looks the colour map up on unit 1: without its texture nothing is drawn.
    if (!st->pixel->map_color) return true;
    if (st->pixel->colormap_view == nullptr) return false;
    // Takes a reference of its own, so the caller can drop both views alike once the quad is
    // drawn, without affecting the cached one.
    pipe_sampler_view_set_ref(&views[1], st->pixel->colormap_view);
    *num_views = 2;
    return true;
}

// Maps the whole of level 0 for writing. The unpack buffer must already be mapped: if the texture
// is null or cannot be mapped, both that mapping and the texture are released and *texture becomes
// null. On success the caller has to unmap the returned mapping.
void *st_pixel_map_new_texture(st_tracker_context *st, pipe_resource **texture, const gl_pixel_packing *unpack,
                               pipe_mapping **mapping) {
    pipe_resource *tex = *texture;
    void *p = nullptr;
    if (tex != nullptr) {
        const pipe_region box{0, 0, 0, static_cast<int32_t>(tex->width), static_cast<int32_t>(tex->height), 1};
        p = st->pipe->map_resource(st->pipe, tex, 0, PIPE_MAP_WRITE, &box, mapping);
    }
    if (p == nullptr) {
        _vorn_pbo_unmap_for_unpack(st->ctx, unpack);
        pipe_resource_set_ref(texture, nullptr);
    }
    return p;
}

// A single-level texture of the tracker's internal target. That target may be a rectangle one,
// which is why st_drawpix_textured_quad checks for it before scaling the texture coordinates.
pipe_resource *st_drawpix_alloc_texture(st_tracker_context *st, uint32_t width, uint32_t height, pipe_format format,
                                        uint32_t bind) {
    return st_texture_create(st, st->internal_target, format, 0, width, height, 1, 1, 0, bind);
}

void st_drawpix_textured_quad(st_tracker_context *st, int32_t x, int32_t y, float z, int32_t width, int32_t height,
                              pipe_sampler_view **views, uint32_t num_views, void *vs, void *fs, const float *color,
                              bool invert, bool write_depth, bool write_stencil) {
    gl_context_record *ctx = st->ctx;
    cso_binder *cso = st->cso;
    const gl_frame_buffer *fb = ctx->draw_buffer;
    const float W = static_cast<float>(fb->width), H = static_cast<float>(fb->height);
    // The sizes are divisors below, so an empty framebuffer is turned away first.
    if (W <= 0.0f || H <= 0.0f) return;
    const float zoom_x = ctx->pixel.zoom_x, zoom_y = ctx->pixel.zoom_y;
    // Window coordinates run downwards in a user framebuffer under this viewport.
    float wy = static_cast<float>(y);
    if (fb->name != 0) {
        // Truncated like a conversion to int, without its range limit.
        wy = H - truncf(static_cast<float>(y) + static_cast<float>(height) * zoom_y);
        // With H = 100, y = 10, height = 20 and zoom 1, wy becomes 70 and its far edge 90. The
        // viewport turns these into rows 30 and 10, so the first image row belongs to the far edge
        // and the texture has to be flipped as well.
        invert = !invert;
    }
    // A negative zoom needs no special case: x = 50, width = 10 and zoom_x = -1 give edges at 50
    // and 40, which mirrors the image.
    const float wx0 = static_cast<float>(x), wx1 = static_cast<float>(x) + static_cast<float>(width) * zoom_x;
    const float wy1 = wy + static_cast<float>(height) * zoom_y;
    const pipe_resource *tex = views[0]->texture;
    const bool normalized = tex->target != PIPE_TARGET_RECT;
    // Share of the texture covered by the image: 100 pixels in a texture 128 wide end at 0.78125.
    // Rectangle textures are addressed in texels, so there the value is 100 itself.
    const float S = normalized ? static_cast<float>(width) / static_cast<float>(tex->width) : static_cast<float>(width);
    const float T = normalized ? static_cast<float>(height) / static_cast<float>(tex->height) : static_cast<float>(height);
    // Window to clip coordinates: in a framebuffer 800 wide, pixel 200 becomes -0.5.
    // st_pixel_quad_draw sets the viewport that reverses this, so it must be given the same W and
    // H.
    const float x0 = wx0 / W * 2.0f - 1.0f, x1 = wx1 / W * 2.0f - 1.0f;
    const float y0 = wy / H * 2.0f - 1.0f, y1 = wy1 / H * 2.0f - 1.0f;
    const float t_lo = invert ? T : 0.0f, t_hi = invert ? 0.0f : T;
    const float corners[4][4] = {{x0, y0, 0.0f, t_lo}, {x1, y0, S, t_lo}, {x1, y1, S, t_hi}, {x0, y1, 0.0f, t_hi}};
    uint32_t offset = 0;
    pipe_resource *vbuf = nullptr;
    // Done before any state is saved, so a failed allocation can return without a restore.
    if (!st_pixel_quad_vertices(st, corners, z, color, false, &vbuf, &offset)) return;

    st_pixel_quad_save(cso, write_stencil);
    // Starts from zero rather than from the application's rasterizer state. Only colour clamping,
    // the first viewport's scissor and depth clipping are carried over.
    pipe_raster_desc raster{};
    if (!st->clamp_frag_color_in_shader && ctx->color.clamp_fragment_effective)
        raster.flags |= PIPE_RASTER_CLAMP_FRAGMENT_COLOR;
    if (ctx->scissor.scissor_enable_flags & 1) raster.flags |= PIPE_RASTER_SCISSOR;
    raster.flags |= PIPE_RASTER_HALF_PIXEL_CENTER | PIPE_RASTER_WINDOW_ORIENTATION;
    if (!ctx->transform.depth_clamp) raster.flags |= PIPE_RASTER_DEPTH_CLIP;
    cso_bind_rasterizer(cso, &raster);
    // Only stencil draws replace these two states. A depth or colour image keeps the depth,
    // stencil and blend state already bound, so its fragments are tested and blended like any
    // others.
    if (write_stencil) {
        pipe_depth_stencil_alpha_desc dsa{};
        uint32_t s = 0;
        s = pipe_bits_set(s, PIPE_STENCIL_ENABLED, 1);
        s = pipe_bits_set(s, PIPE_STENCIL_FUNC, PIPE_FUNC_ALWAYS);
        s = pipe_bits_set(s, PIPE_STENCIL_FAIL_OP, PIPE_STENCIL_OP_KEEP);
        s = pipe_bits_set(s, PIPE_STENCIL_ZFAIL_OP, PIPE_STENCIL_OP_KEEP);
        // Replace stores the value exported by the shader. With the test always passing, and the
        // depth test either always passing or not enabled, each fragment reaches this operation.
        // The write mask still holds back bits: a mask of 0x0f leaves the upper four as they were.
        s = pipe_bits_set(s, PIPE_STENCIL_ZPASS_OP, PIPE_STENCIL_OP_REPLACE);
        s = pipe_bits_set(s, PIPE_STENCIL_WRITEMASK, ctx->stencil.write_mask[0] & 0xffu);
        dsa.stencil[0] = s;
        if (write_depth) {
            dsa.depth = pipe_bits_set(dsa.depth, PIPE_DEPTH_ENABLED, 1);
            dsa.depth = pipe_bits_set(dsa.depth, PIPE_DEPTH_FUNC, PIPE_FUNC_ALWAYS);
            dsa.depth = pipe_bits_set(dsa.depth, PIPE_DEPTH_WRITEMASK, ctx->depth.depth_mask ? 1 : 0);
        }
        cso_bind_depth_stencil_alpha(cso, &dsa);
        const pipe_blend_desc blend{};  // no colour channel written
        cso_bind_blend(cso, &blend);
    }
    pipe_sampler_desc sampler{};
    sampler.word = pipe_bits_set(sampler.word, PIPE_SAMPLER_WRAP_S, PIPE_TEX_WRAP_CLAMP);
    sampler.word = pipe_bits_set(sampler.word, PIPE_SAMPLER_WRAP_T, PIPE_TEX_WRAP_CLAMP);
    sampler.word = pipe_bits_set(sampler.word, PIPE_SAMPLER_WRAP_R, PIPE_TEX_WRAP_CLAMP);
    sampler.word = pipe_bits_set(sampler.word, PIPE_SAMPLER_MIP_FILTER, PIPE_TEX_MIPFILTER_NONE);
    if (normalized) sampler.word = pipe_bits_set(sampler.word, PIPE_SAMPLER_NORMALIZED_COORDS, 1);
    // Both units share one sampler description, as they differ only in the view bound to them.
    const pipe_sampler_desc *descs[2] = {&sampler, &sampler};
    cso_bind_samplers(cso, PIPE_SHADER_FRAGMENT, num_views > 1 ? 2 : 1, descs);
    cso_bind_sampler_views(cso, PIPE_SHADER_FRAGMENT, num_views, views);
    st_pixel_quad_draw(cso, vs, fs, W, H, true, vbuf, offset, PIPE_PRIM_QUADS);
    pipe_resource_set_ref(&vbuf, nullptr);
    st_pixel_quad_restore(cso, write_stencil);
}

// Trims a rectangle to 0..max on both axes and advances the source skips by what is cut off at the
// low side. False means nothing is left; the x values may then already have been changed, so the
// caller must not go on using them.
bool st_pixel_clip_rect(int32_t *x, int32_t *y, int32_t *width, int32_t *height, int64_t max_width,
                        int64_t max_height, int32_t *skip_x, int32_t *skip_y) {
    // In 64 bits: a position at INT_MIN or a skip near INT_MAX overflows 32. A skip pushed
    // past the int range lies beyond any image (or source rectangle): nothing is left.
    auto axis = [](int32_t *p, int32_t *size, int64_t max, int32_t *skip) {
        int64_t pos = *p, extent = *size, skipped = *skip;
        // With position -3, size 10, skip 0 and a maximum of 8, this gives position 0, size 7 and
        // skip 3, and the test below cuts nothing more. Position 5 with size 10 instead loses 7 at
        // the high end, leaving 3 and the skip unchanged.
        if (pos < 0) {
            skipped -= pos;
            extent += pos;
            pos = 0;
        }
        if (pos + extent > max) extent = max - pos;
        if (extent <= 0 || skipped > INT32_MAX) return false;
        *p = static_cast<int32_t>(pos);
        *size = static_cast<int32_t>(extent);
        *skip = static_cast<int32_t>(skipped);
        return true;
    };
    return axis(x, width, max_width, skip_x) && axis(y, height, max_height, skip_y);
}

// Writes four vertices of 12 floats, 48 bytes each: position, texture coordinates and colour, the
// last two swapped when color_second is set. On success the buffer reference belongs to the
// caller, and offset tells where the vertices start in it. A null colour is written as zeros.
bool st_pixel_quad_vertices(st_tracker_context *st, const float corners[4][4], float z, const float *color,
                            bool color_second, pipe_resource **buffer, uint32_t *offset) {
    void *memory = nullptr;
    if (util_uploader_alloc(st->vertex_uploader, 0, 4 * 48, offset, buffer, &memory) != 0) return false;
    auto *vert = static_cast<float *>(memory);
    const float none[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (uint32_t i = 0; i < 4; ++i, vert += 12) {
        const float *c = corners[i];
        // Depth goes from 0..1 to -1..1, which the viewport's scale and translate of 0.5 undo:
        // 0.25 becomes -0.5 and then 0.25 again.
        const float position[4] = {c[0], c[1], z * 2.0f - 1.0f, 1.0f}, texcoord[4] = {c[2], c[3], 0.0f, 1.0f};
        memcpy(vert, position, sizeof position);
        memcpy(vert + (color_second ? 8 : 4), texcoord, sizeof texcoord);
        memcpy(vert + (color_second ? 4 : 8), color != nullptr ? color : none, sizeof none);
    }
    util_uploader_unmap(st->vertex_uploader);
    return true;
}

// Saves the state the quad is about to overwrite. Each call needs a matching st_pixel_quad_restore
// with the same flag, or the depth-stencil and blend states would be left replaced, or restored
// without having been saved.
void st_pixel_quad_save(cso_binder *cso, bool depth_stencil_blend) {
    cso_save_rasterizer(cso);
    cso_save_viewport(cso);
    cso_save_fragment_samplers(cso);
    cso_save_fragment_views(cso);
    cso_save_fragment_shader(cso);
    st_save_vertex_stages(cso);
    if (depth_stencil_blend) {
        cso_save_depth_stencil_alpha(cso);
        cso_save_blend(cso);
    }
}

void st_pixel_quad_restore(cso_binder *cso, bool depth_stencil_blend) {
    cso_restore_rasterizer(cso);
    cso_restore_viewport(cso);
    cso_restore_fragment_samplers(cso);
    cso_restore_fragment_views(cso);
    cso_restore_fragment_shader(cso);
    st_restore_vertex_stages(cso);
    if (depth_stencil_blend) {
        cso_restore_depth_stencil_alpha(cso);
        cso_restore_blend(cso);
    }
}

// Binds the shaders, viewport and vertex buffer and draws the four vertices. It neither saves nor
// restores anything, so it belongs between st_pixel_quad_save and st_pixel_quad_restore.
void st_pixel_quad_draw(cso_binder *cso, void *vs, void *fs, float width, float height, bool y_down,
                        pipe_resource *buffer, uint32_t offset, pipe_prim mode) {
    cso_bind_fragment_shader(cso, fs);
    cso_bind_vertex_shader(cso, vs);
    // The application's tessellation and geometry stages are taken out, since they would otherwise
    // process the quad.
    cso_bind_tess_control_shader(cso, nullptr);
    cso_bind_tess_eval_shader(cso, nullptr);
    cso_bind_geometry_shader(cso, nullptr);
    pipe_viewport_transform vp{};
    vp.scale[0] = width * 0.5f;
    // The negative scale turns the picture over: for a height of 600 and y_down, clip y of -1
    // lands on row 600 and +1 on row 0.
    vp.scale[1] = y_down ? height * -0.5f : height * 0.5f;
    vp.scale[2] = 0.5f;
    vp.translate[0] = width * 0.5f;
    vp.translate[1] = height * 0.5f;
    vp.translate[2] = 0.5f;
    cso_bind_viewport(cso, &vp);
    const uint32_t aux = cso_aux_vertex_buffer_slot(cso);
    // Offsets 0, 16 and 32 with a stride of 48 describe the vertices written by
    // st_pixel_quad_vertices; the two must be changed together. All three attributes are bound
    // even for the vertex shader without colour.
    const pipe_vertex_attribute layout[3] = {{0, 0, aux, PIPE_FORMAT_R32G32B32A32_FLOAT},
                                             {16, 0, aux, PIPE_FORMAT_R32G32B32A32_FLOAT},
                                             {32, 0, aux, PIPE_FORMAT_R32G32B32A32_FLOAT}};
    cso_bind_vertex_elements(cso, 3, layout);
    cso_bind_stream_outputs(cso, 0, nullptr, nullptr);
    pipe_vertex_buffer_binding vb{};
    vb.stride = 48;
    vb.buffer_offset = offset;
    vb.buffer = buffer;
    cso_bind_vertex_buffers(cso, aux, 1, &vb);
    pipe_draw_request req{};
    req.mode = mode;
    req.count = 4;
    req.instance_count = 1;
    req.max_index = 3;
    cso_draw(cso, &req);
}

// Uploads the constants the variant reads: its own list if it has one, otherwise that of the
// program it came from. This overwrites the constants bound for normal drawing, hence the dirty
// bit.
void st_pixel_upload_constants(st_tracker_context *st, st_fragment_variant *v) {
    gl_stage_program *fp = st->last_programs[1];
    gl_param_list *list = v->parameters != nullptr ? v->parameters : (fp != nullptr ? fp->parameters : nullptr);
    st_upload_constants(st, list, PIPE_SHADER_FRAGMENT);
    // The program's own constants go back at the next validation.
    st->dirty |= ST_NEW_FRAGMENT_PROGRAM;
}

// Zeroed memory is what the lazily built members rely on, as a null entry means not created yet.
// If the bitmap part fails, the state stays allocated in st->pixel, where st_pixel_release can
// find it.
bool st_pixel_init(st_tracker_context *st) {
    st->pixel = static_cast<st_pixel_state *>(calloc(1, sizeof(st_pixel_state)));
    if (st->pixel == nullptr) return false;
    return st_bitmap_init(st);
}

// Frees what the draw paths have cached. It does nothing when st->pixel is null, which covers a
// failed allocation in st_pixel_init as well as a second call. The bitmap part goes first, while
// st->pixel still exists.
void st_pixel_release(st_tracker_context *st) {
    st_pixel_state *px = st->pixel;
    if (px == nullptr) return;
    gl_context_record *ctx = st->ctx;
    st_bitmap_release(st);
    for (gl_stage_program *&p : px->zs_programs) _vorn_reference_program(ctx, &p, nullptr);
    for (void *&vs : px->passthrough_vs)
        if (vs != nullptr) cso_free_vertex_shader(st->cso, vs);
    if (px->xfer_cache != nullptr) _vorn_program_cache_destroy(ctx, px->xfer_cache);
    pipe_sampler_view_set_ref(&px->colormap_view, nullptr);
    pipe_resource_set_ref(&px->colormap_texture, nullptr);
    free(px);
    st->pixel = nullptr;
}

void st_install_pixel_hooks(gl_driver_hooks *h) {
    h->DrawPixels = st_DrawPixels;
    h->CopyPixels = st_CopyPixels;
    st_install_bitmap_hook(h);
}
