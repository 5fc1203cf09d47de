// glReadPixels: the driver-blit path and the fallback to the core's software read.
#include "vorn/tracker/st_cb_readpixels.h"

#include <string.h>

#include "pipe/format/u_format.h"
#include "pipe/p_context.h"
#include "pipe/p_driver.h"
#include "pipe/p_refcount.h"
#include "pipe/util/u_blitter.h"
#include "vorn/main/buffer_object.h"
#include "vorn/main/client_image.h"
#include "vorn/main/context.h"
#include "vorn/main/formats.h"
#include "vorn/main/pbo.h"
#include "vorn/main/pixel_store.h"
#include "vorn/main/readpix.h"
#include "vorn/tracker/st_atom.h"
#include "vorn/tracker/st_cb_drawpixels.h"
#include "vorn/tracker/st_context.h"
#include "vorn/tracker/st_format.h"
#include "vorn/tracker/st_renderbuffer.h"

namespace {

// Serves glReadPixels by having the driver blit the requested rectangle into a staging texture
// that already has the client's texel layout, then copying its rows to the pack destination.
// st_ReadPixels brings pipe state and cached bitmaps up to date, then asks blit_destination for
// the staging texture; a null answer sends the request to the core's generic read. The format
// helpers turn luminance and intensity into red formats for the blit's source side. st_ReadPixels
// owns the staging texture and drops its reference on each way out.
pipe_format luminance_to_red(pipe_format f) {
    switch (f) {
    case PIPE_FORMAT_L8_UNORM: return PIPE_FORMAT_R8_UNORM;
    case PIPE_FORMAT_L8A8_UNORM: return PIPE_FORMAT_R8A8_UNORM;
    case PIPE_FORMAT_L16_UNORM: return PIPE_FORMAT_R16_UNORM;
    case PIPE_FORMAT_L16A16_UNORM: return PIPE_FORMAT_R16A16_UNORM;
    case PIPE_FORMAT_L4A4_UNORM: return PIPE_FORMAT_R4A4_UNORM;
    case PIPE_FORMAT_L8_SNORM: return PIPE_FORMAT_R8_SNORM;
    case PIPE_FORMAT_L8A8_SNORM: return PIPE_FORMAT_R8A8_SNORM;
    case PIPE_FORMAT_L16_SNORM: return PIPE_FORMAT_R16_SNORM;
    case PIPE_FORMAT_L16A16_SNORM: return PIPE_FORMAT_R16A16_SNORM;
    case PIPE_FORMAT_L16_FLOAT: return PIPE_FORMAT_R16_FLOAT;
    case PIPE_FORMAT_L16A16_FLOAT: return PIPE_FORMAT_R16A16_FLOAT;
    case PIPE_FORMAT_L32_FLOAT: return PIPE_FORMAT_R32_FLOAT;
    case PIPE_FORMAT_L32A32_FLOAT: return PIPE_FORMAT_R32A32_FLOAT;
    case PIPE_FORMAT_L8_UINT: return PIPE_FORMAT_R8_UINT;
    case PIPE_FORMAT_L8A8_UINT: return PIPE_FORMAT_R8A8_UINT;
    case PIPE_FORMAT_L8_SINT: return PIPE_FORMAT_R8_SINT;
    case PIPE_FORMAT_L8A8_SINT: return PIPE_FORMAT_R8A8_SINT;
    case PIPE_FORMAT_L16_UINT: return PIPE_FORMAT_R16_UINT;
    case PIPE_FORMAT_L16A16_UINT: return PIPE_FORMAT_R16A16_UINT;
    case PIPE_FORMAT_L16_SINT: return PIPE_FORMAT_R16_SINT;
    case PIPE_FORMAT_L16A16_SINT: return PIPE_FORMAT_R16A16_SINT;
    case PIPE_FORMAT_L32_UINT: return PIPE_FORMAT_R32_UINT;
    case PIPE_FORMAT_L32A32_UINT: return PIPE_FORMAT_R32A32_UINT;
    case PIPE_FORMAT_L32_SINT: return PIPE_FORMAT_R32_SINT;
    case PIPE_FORMAT_L32A32_SINT: return PIPE_FORMAT_R32A32_SINT;
    case PIPE_FORMAT_LATC1_UNORM: return PIPE_FORMAT_RGTC1_UNORM;
    case PIPE_FORMAT_LATC1_SNORM: return PIPE_FORMAT_RGTC1_SNORM;
    // NONE tells blit_destination that no red format can stand in, and it then gives up on the
    // blit.
    case PIPE_FORMAT_LATC2_UNORM:
    case PIPE_FORMAT_LATC2_SNORM: return PIPE_FORMAT_NONE;
    default: return f;
    }
}

// Intensity repeats one value in all four components, so a single red channel carries the whole
// texel. Other formats pass through, which lets this run after luminance_to_red: L8 becomes R8
// there and stays R8 here.
pipe_format intensity_to_red(pipe_format f) {
    switch (f) {
    case PIPE_FORMAT_I8_UNORM: return PIPE_FORMAT_R8_UNORM;
    case PIPE_FORMAT_I16_UNORM: return PIPE_FORMAT_R16_UNORM;
    case PIPE_FORMAT_I8_SNORM: return PIPE_FORMAT_R8_SNORM;
    case PIPE_FORMAT_I16_SNORM: return PIPE_FORMAT_R16_SNORM;
    case PIPE_FORMAT_I16_FLOAT: return PIPE_FORMAT_R16_FLOAT;
    case PIPE_FORMAT_I32_FLOAT: return PIPE_FORMAT_R32_FLOAT;
    case PIPE_FORMAT_I8_UINT: return PIPE_FORMAT_R8_UINT;
    case PIPE_FORMAT_I8_SINT: return PIPE_FORMAT_R8_SINT;
    case PIPE_FORMAT_I16_UINT: return PIPE_FORMAT_R16_UINT;
    case PIPE_FORMAT_I16_SINT: return PIPE_FORMAT_R16_SINT;
    case PIPE_FORMAT_I32_UINT: return PIPE_FORMAT_R32_UINT;
    case PIPE_FORMAT_I32_SINT: return PIPE_FORMAT_R32_SINT;
    default: return f;
    }
}

// 64 & 63 is 0, while 96 & 95 is 64. The v > 0 test is needed because 0 would pass the bit test.
bool is_power_of_two(GLsizei v) { return v > 0 && (v & (v - 1)) == 0; }

// Reading signed-integer data as unsigned, or the reverse, converts per value.
bool st_int_sign_mismatch(const gl_render_buffer *rb, GLenum type) {
    // GL_INT data read as GL_UNSIGNED_BYTE is a mismatch; read as GL_SHORT it is not. Data that is
    // neither GL_INT nor GL_UNSIGNED_INT gives false.
    const GLenum data = _vorn_format_datatype_of(static_cast<int32_t>(rb->format));
    if (data == GL_INT) return type == GL_UNSIGNED_BYTE || type == GL_UNSIGNED_SHORT || type == GL_UNSIGNED_INT;
    if (data == GL_UNSIGNED_INT) return type == GL_BYTE || type == GL_SHORT || type == GL_INT;
    return false;
}

// Never returns 0: an unknown format or an empty block size counts as 1 byte.
uint32_t util_format_block_bytes(pipe_format f) {
    const util_format_desc *d = util_format_get_desc(f);
    if (d == nullptr) return 1;
    const uint32_t bytes = util_format_get_blocksize(f);
    return bytes > 0 ? bytes : 1;
}

// GL_DEPTH_STENCIL does not get this far, since blit_destination refuses it, so one aspect per
// request is enough.
uint32_t blit_mask(GLenum format) {
    switch (format) {
    case GL_DEPTH_COMPONENT: return PIPE_MASK_Z;
    case GL_STENCIL_INDEX: return PIPE_MASK_S;
    default: return PIPE_MASK_RGBA;
    }
}

// The staging texture the driver blits into, or null when the request is not a plain copy
// the driver can make.
pipe_resource *blit_destination(st_tracker_context *st, gl_render_buffer *rb, GLsizei width, GLsizei height,
                                GLenum format, GLenum type, const gl_pixel_packing *pack, pipe_format *src_out) {
    gl_context_record *ctx = st->ctx;
    pipe_driver *driver = st->pipe->driver;
    st_tracker_renderbuffer *srb = st_renderbuffer_of(rb);
    if (!st->prefer_blit_transfers || format == GL_DEPTH_STENCIL || srb->texture == nullptr) return nullptr;
    // The staging texture is exactly width by height, so without NPOT support 64 by 32 can be
    // blitted and 100 by 32 goes to the core.
    if (!driver->query_cap(driver, PIPE_CAP_NPOT_TEXTURES) && !(is_power_of_two(width) && is_power_of_two(height)))
        return nullptr;
    const int32_t id = static_cast<int32_t>(rb->format);
    const uint32_t array_format = _vorn_format_array_format_of(id);
    const GLenum base = array_format != 0 ? _vorn_array_format_base_format(array_format) : _vorn_format_base_format_of(id);
    // Storage can hold more channels than the renderbuffer promises, such as RGB kept in an RGBA
    // format. A plain blit would then return the stored alpha where the client must see 1.
    if (base != rb->base_format) return nullptr;
    // Storage that already has the client's layout gains nothing from a converting blit, so the
    // core reads it.
    if (_vorn_format_matches_gl_format_type(id, format, type, pack->swap_bytes)) return nullptr;
    if (_vorn_readpixels_needs_conversion(ctx, format, type, true) || st_int_sign_mismatch(rb, type)) return nullptr;
    // The linear twin keeps sRGB values encoded as stored instead of decoding them. The red
    // formats make luminance read as (L, 0, 0, 1) rather than repeating it in green and blue.
    const pipe_format src = intensity_to_red(luminance_to_red(util_format_linear_twin(srb->texture->format)));
    if (src == PIPE_FORMAT_NONE ||
        !driver->supports_format(driver, src, srb->texture->target, srb->texture->nr_samples, PIPE_BIND_SAMPLER_VIEW))
        return nullptr;
    const uint32_t bind = (format == GL_DEPTH_COMPONENT ? PIPE_BIND_DEPTH_STENCIL : PIPE_BIND_RENDER_TARGET) |
                          PIPE_BIND_READBACK;
    // The match has to be exact, byte order included, because the rows are later copied with
    // memcpy and no per-texel work.
    const pipe_format dst = st_find_layout_match_format(st, bind, format, type, pack->swap_bytes);
    if (dst == PIPE_FORMAT_NONE) return nullptr;
    pipe_resource templ{};
    templ.target = PIPE_TARGET_2D;
    templ.format = dst;
    templ.width = static_cast<uint32_t>(width);
    templ.height = static_cast<uint32_t>(height);
    templ.depth = templ.array_size = 1;
    templ.usage = PIPE_USAGE_STAGING;
    templ.bind = bind;
    *src_out = src;
    return driver->new_resource(driver, &templ);
}

}  // namespace

// Must stay the same mapping that blit_destination applies to its source.
pipe_format st_readback_source_format(pipe_format format) {
    return intensity_to_red(luminance_to_red(util_format_linear_twin(format)));
}

void st_ReadPixels(gl_context_record *ctx, GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                   GLenum type, const gl_pixel_packing *pack, void *pixels) {
    st_tracker_context *st = ctx->st_context;
    gl_render_buffer *rb = _vorn_source_renderbuffer_for_format(ctx, format);
    // Both steps come before either read path, or bitmaps still waiting in the cache would be
    // absent from the result.
    st_sync_pipe_state(st);
    st_bitmap_cache_flush(st);
    pipe_format src = PIPE_FORMAT_NONE;
    pipe_resource *staging =
        rb != nullptr && width > 0 && height > 0 ? blit_destination(st, rb, width, height, format, type, pack, &src)
                                                 : nullptr;
    if (staging != nullptr) {
        pipe_context *pipe = st->pipe;
        st_tracker_renderbuffer *srb = st_renderbuffer_of(rb);
        pipe_blit_desc blit{};
        blit.src.resource = srb->texture;
        // A renderbuffer over one level or layer of a texture gets both from its surface; without
        // a surface, level 0 and layer 0 are read.
        blit.src.level = srb->surface != nullptr ? srb->surface->u.tex.level : 0;
        blit.src.format = src;
        const int32_t layer = srb->surface != nullptr ? srb->surface->u.tex.first_layer : 0;
        blit.src.box = pipe_region{x, y, layer, width, height, 1};
        // Window-system framebuffers keep their rows top down: read them flipped.
        if (ctx->read_buffer->name == 0) {
            // With a height of 100, y = 10 and 20 rows, the box starts at 90 and runs -20,
            // covering rows 90 down to 70.
            blit.src.box.y = static_cast<int32_t>(rb->height) - y;
            blit.src.box.height = -height;
        }
        blit.dst.resource = staging;
        blit.dst.format = staging->format;
        blit.dst.box = pipe_region{0, 0, 0, width, height, 1};
        blit.mask = blit_mask(format);
        blit.filter = PIPE_TEX_FILTER_NEAREST;
        pipe->blit(pipe, &blit);

        auto *dest = static_cast<uint8_t *>(_vorn_pbo_map_for_pack(ctx, pack, pixels));
        if (dest == nullptr) {
            pipe_resource_set_ref(&staging, nullptr);
            return;
        }
        pipe_mapping *mapping = nullptr;
        const pipe_region box{0, 0, 0, width, height, 1};
        const auto *map = static_cast<const uint8_t *>(pipe->map_resource(pipe, staging, 0, PIPE_MAP_READ, &box, &mapping));
        if (map != nullptr) {
            // Counts texel bytes without padding: 5 texels of 4 bytes copy 20, so client bytes
            // between rows stay untouched.
            const size_t row_bytes = static_cast<size_t>(width) * util_format_block_bytes(staging->format);
            for (GLsizei i = 0; i < height; ++i) {
                // The address is worked out for each row so that the pack settings apply, while
                // the source advances by the mapping's own stride.
                memcpy(dest + _vorn_client_image_address(2, pack, width, height, format, type, 0, i, 0), map, row_bytes);
                map += mapping->stride;
            }
            pipe->unmap_resource(pipe, mapping);
            _vorn_pbo_unmap_for_pack(ctx, pack);
            pipe_resource_set_ref(&staging, nullptr);
            return;
        }
        // The staging texture could not be mapped. The pack destination is released first because
        // the generic read starts again from the original pixels argument.
        _vorn_pbo_unmap_for_pack(ctx, pack);
        pipe_resource_set_ref(&staging, nullptr);
    }
    _vorn_read_pixels_generic(ctx, x, y, width, height, format, type, pack, pixels);
}
