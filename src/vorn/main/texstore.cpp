// The texel store and the software upload defaults.
#include "vorn/main/texstore.h"

#include <stdlib.h>
#include <string.h>

#include "util/unique_buf.h"
#include "vorn/main/client_formats.h"
#include "vorn/main/client_image.h"
#include "vorn/main/context.h"
#include "vorn/main/errors.h"
#include "vorn/main/formats.h"
#include "vorn/main/image_convert.h"
#include "vorn/main/pbo.h"
#include "vorn/main/pixel_store.h"
#include "vorn/main/pixel_transfer.h"
#include "vorn/main/stipple.h"
#include "vorn/main/texture_image.h"
#include "vorn/main/texture_object.h"

namespace {

bool is_depth_or_stencil_base(GLenum base) {
    switch (base) {
    case GL_STENCIL_INDEX: case GL_DEPTH_COMPONENT: case GL_DEPTH_COMPONENT16: case GL_DEPTH_COMPONENT24:
    case GL_DEPTH_COMPONENT32: case GL_DEPTH_STENCIL: case GL_DEPTH24_STENCIL8: case GL_DEPTH_COMPONENT32F:
    case GL_DEPTH32F_STENCIL8: case GL_STENCIL_INDEX1: case GL_STENCIL_INDEX4: case GL_STENCIL_INDEX8:
    case GL_STENCIL_INDEX16: return true;
    default: return false;
    }
}

GLenum dst_base_format(int32_t dst_format) {
    return dst_format < 0 ? _vorn_array_format_base_format(static_cast<uint32_t>(dst_format))
                          : _vorn_format_desc_of(dst_format)->base_format;
}

// YCbCr pairs are copied as they are; the two bytes of each pair swap when exactly one (or all
// three) of the client's reversed type, the reversed stored order and the swap-bytes flag hold.
bool store_ycbcr_texels(GLuint dims, int32_t dst_format, int32_t dst_stride, GLubyte **dst_slices, GLint width,
                        GLint height, GLint depth, GLenum src_format, GLenum src_type, const void *src,
                        const gl_pixel_packing *packing) {
    _vorn_texstore_plain_copy(dims, dst_format, dst_stride, dst_slices, width, height, depth, src_format, src_type,
                              src, packing);
    const int flips = (src_type == GL_UNSIGNED_SHORT_8_8_REV_APPLE ? 1 : 0) +
                      (dst_format == VORN_FORMAT_YCBCR_REV ? 1 : 0) + (packing->swap_bytes ? 1 : 0);
    if (flips % 2 == 1)
        for (GLint k = 0; k < depth; ++k)
            for (GLint r = 0; r < height; ++r)
                _vorn_swap_u16(reinterpret_cast<uint16_t *>(dst_slices[k] + int64_t{r} * dst_stride),
                               static_cast<uint32_t>(width));
    return true;
}

// The colour path: the converter writes each slice from the client image, through an RGBA
// float staging image when transfer operations apply. Colour indexes become an 8-bit RGBA
// image through the index maps first.
bool store_color_texels(gl_context_record *ctx, GLuint dims, GLenum base_format, int32_t dst_format,
                        int32_t dst_stride, GLubyte **dst_slices, GLint width, GLint height, GLint depth,
                        GLenum src_format, GLenum src_type, const void *src, const gl_pixel_packing *packing) {
    if (dst_format == VORN_FORMAT_YCBCR || dst_format == VORN_FORMAT_YCBCR_REV)
        return store_ycbcr_texels(dims, dst_format, dst_stride, dst_slices, width, height, depth, src_format, src_type,
                                  src, packing);
    util_unique_buf indexed;
    bool transferred = false;
    if (src_format == GL_COLOR_INDEX) {
        indexed.reset(_vorn_build_temp_ubyte_rgba_image(ctx, dims, src, src_format, src_type, width, height, depth,
                                                        packing, ctx->pixel_transfer_ops));
        if (!indexed) return false;
        src = indexed.get();
        src_format = GL_RGBA;
        src_type = GL_UNSIGNED_BYTE;
        packing = &ctx->default_packing;
        transferred = true;
    }
    util_unique_buf swapped;
    if (packing->swap_bytes) {
        const int size = _vorn_gl_packed_type_size(src_type);
        if (size == 2 || size == 4) {
            const int64_t slice = _vorn_client_image_slice_stride(packing, width, height, src_format, src_type);
            const int64_t end = _vorn_client_image_address(dims, packing, width, height, src_format, src_type,
                                                           depth - 1, height - 1, 0) +
                                _vorn_client_image_row_stride(packing, width, src_format, src_type);
            if (slice < 0 || end <= 0) return false;
            swapped.reset(util_alloc(static_cast<size_t>(end)));
            if (!swapped) return false;
            for (GLint k = 0; k < depth; ++k) {
                const int64_t at = _vorn_client_image_address(dims, packing, width, height, src_format, src_type, k, 0, 0);
                _vorn_swap_image_rows(src_format, src_type, packing, width, height,
                                      static_cast<GLubyte *>(swapped.get()) + at,
                                      static_cast<const GLubyte *>(src) + at);
            }
            src = swapped.get();
        }
    }
    int64_t src_stride = _vorn_client_image_row_stride(packing, width, src_format, src_type);
    // Client images lie one image stride apart: the image height when the packing sets one.
    int64_t image_stride = _vorn_client_image_slice_stride(packing, width, height, src_format, src_type);
    int32_t src_layout = _vorn_format_for_gl_format_and_type(src_format, src_type);
    const int32_t linear = _vorn_srgb_format_to_linear(dst_format);
    const GLubyte *first = static_cast<const GLubyte *>(src) +
                           _vorn_client_image_address(dims, packing, width, height, src_format, src_type, 0, 0, 0);
    util_unique_buf staging;
    if (!transferred && _vorn_texstore_transfer_ops_needed(ctx, base_format, linear)) {
        const size_t pixels = size_t(width) * size_t(height) * size_t(depth);
        staging.reset(util_alloc(pixels * 16));
        if (!staging) return false;
        auto *rgba = static_cast<float (*)[4]>(staging.get());
        for (GLint k = 0; k < depth; ++k)
            if (!_vorn_convert_image_format(rgba + size_t(k) * width * height, VORN_ARRAY_RGBA_FLOAT32, int64_t{16} * width,
                                            first + k * image_stride, src_layout, src_stride, width, height, nullptr))
                return false;
        _vorn_rgba_transfer_ops_apply(ctx, ctx->pixel_transfer_ops, static_cast<uint32_t>(pixels), rgba);
        first = static_cast<const GLubyte *>(staging.get());
        src_stride = int64_t{16} * width;
        image_stride = src_stride * height;
        src_layout = VORN_ARRAY_RGBA_FLOAT32;
    }
    uint8_t swizzle[4];
    const bool rebase = dst_base_format(linear) != base_format && _vorn_rebase_swizzle_for_base_format(base_format, swizzle);
    for (GLint k = 0; k < depth; ++k) {
        if (!_vorn_convert_image_format(dst_slices[k], linear, dst_stride, first, src_layout, src_stride, width, height,
                                        rebase ? swizzle : nullptr))
            return false;
        first += image_stride;
    }
    return true;
}

}  // namespace

bool _vorn_texstore_transfer_ops_needed(const gl_context_record *ctx, GLenum base_format, int32_t dst_format) {
    if (base_format == GL_STENCIL_INDEX) return false;
    if (base_format == GL_DEPTH_COMPONENT || base_format == GL_DEPTH_STENCIL)
        return !(ctx->pixel.depth_scale == 1.0f) || !(ctx->pixel.depth_bias == 0.0f);
    const GLenum type = _vorn_format_datatype_of(dst_format);
    if (type == GL_INT || type == GL_UNSIGNED_INT) return false;
    return ctx->pixel_transfer_ops != 0;
}

bool _vorn_texstore_is_plain_copy(const gl_context_record *ctx, GLenum base_format, int32_t dst_format,
                                  GLenum src_format, GLenum src_type, const gl_pixel_packing *packing) {
    if (_vorn_texstore_transfer_ops_needed(ctx, base_format, dst_format)) return false;
    if (base_format != dst_base_format(dst_format)) return false;
    if (!_vorn_format_matches_gl_format_type(dst_format, src_format, src_type, packing->swap_bytes)) return false;
    if ((base_format == GL_DEPTH_COMPONENT || base_format == GL_DEPTH_STENCIL) &&
        (src_type == GL_FLOAT || src_type == GL_FLOAT_32_UNSIGNED_INT_24_8_REV))
        return false;
    return true;
}

void _vorn_texstore_plain_copy(GLuint dims, int32_t dst_format, int32_t dst_stride, GLubyte **dst_slices,
                               GLint width, GLint height, GLint depth, GLenum src_format, GLenum src_type,
                               const void *src, const gl_pixel_packing *packing) {
    const int64_t src_stride = _vorn_client_image_row_stride(packing, width, src_format, src_type);
    const int64_t image_stride = _vorn_client_image_slice_stride(packing, width, height, src_format, src_type);
    const GLubyte *first = static_cast<const GLubyte *>(src) +
                           _vorn_client_image_address(dims, packing, width, height, src_format, src_type, 0, 0, 0);
    const size_t row_bytes = size_t(width) * _vorn_format_block_bytes(dst_format);
    for (GLint k = 0; k < depth; ++k) {
        const GLubyte *s = first + k * image_stride;
        GLubyte *d = dst_slices[k];
        if (dst_stride == src_stride && src_stride == static_cast<int64_t>(row_bytes)) {
            memcpy(d, s, row_bytes * size_t(height));
            continue;
        }
        for (GLint r = 0; r < height; ++r) memcpy(d + int64_t{r} * dst_stride, s + r * src_stride, row_bytes);
    }
}

bool _vorn_texstore_dispatch(gl_context_record *ctx, GLuint dims, GLenum base_format, int32_t dst_format,
                             int32_t dst_stride, GLubyte **dst_slices, GLint width, GLint height, GLint depth,
                             GLenum src_format, GLenum src_type, const void *src, const gl_pixel_packing *packing) {
    if (_vorn_texstore_is_plain_copy(ctx, base_format, dst_format, src_format, src_type, packing)) {
        _vorn_texstore_plain_copy(dims, dst_format, dst_stride, dst_slices, width, height, depth, src_format,
                                  src_type, src, packing);
        return true;
    }
    if (is_depth_or_stencil_base(base_format))
        return _vorn_depth_stencil_texstore(ctx, dims, base_format, dst_format, dst_stride, dst_slices, width, height,
                                            depth, src_format, src_type, src, packing);
    if (dst_format >= 0 && _vorn_format_is_block_compressed(dst_format))
        return _vorn_compressed_texstore(ctx, dims, base_format, dst_format, dst_stride, dst_slices, width, height,
                                         depth, src_format, src_type, src, packing);
    return store_color_texels(ctx, dims, base_format, dst_format, dst_stride, dst_slices, width, height, depth,
                              src_format, src_type, src, packing);
}

void _vorn_store_texsubimage(gl_context_record *ctx, gl_tex_image *image, GLint x, GLint y, GLint z,
                             GLsizei width, GLsizei height, GLsizei depth, GLenum format, GLenum type,
                             const void *pixels, const gl_pixel_packing *packing, const char *caller) {
    const bool keep_other = (format == GL_DEPTH_COMPONENT || format == GL_STENCIL_INDEX) &&
                            _vorn_format_desc_of(static_cast<int32_t>(image->format))->base_format == GL_DEPTH_STENCIL;
    const GLbitfield mode = keep_other ? (GL_MAP_READ_BIT | GL_MAP_WRITE_BIT) : (GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
    const GLenum target = image->tex_object->target;
    GLuint dims = 2;
    if (target == GL_TEXTURE_1D) dims = 1;
    if (target == GL_TEXTURE_3D || target == GL_TEXTURE_2D_ARRAY || target == GL_TEXTURE_CUBE_MAP_ARRAY) dims = 3;
    const GLubyte *src = static_cast<const GLubyte *>(
        _vorn_map_teximage_source(ctx, dims, width, height, depth, format, type, pixels, packing, caller));
    if (src == nullptr) return;
    GLint slices = 1, slice0 = 0;
    int64_t slice_stride = 0;
    switch (target) {
    case GL_TEXTURE_1D: case GL_TEXTURE_2D: case GL_TEXTURE_RECTANGLE: case GL_TEXTURE_CUBE_MAP:
    case GL_TEXTURE_EXTERNAL_OES: case GL_TEXTURE_2D_MULTISAMPLE: break;
    case GL_TEXTURE_1D_ARRAY:
        slices = height;
        slice0 = y;
        height = 1;
        y = 0;
        slice_stride = _vorn_client_image_row_stride(packing, width, format, type);
        break;
    case GL_TEXTURE_3D: case GL_TEXTURE_2D_ARRAY: case GL_TEXTURE_CUBE_MAP_ARRAY: case GL_TEXTURE_2D_MULTISAMPLE_ARRAY:
        slices = depth;
        slice0 = z;
        slice_stride = _vorn_client_image_slice_stride(packing, width, height, format, type);
        break;
    default:
        _vorn_report_implementation_error(ctx, "Unexpected target 0x%x in store_texsubimage()", target);
        _vorn_unmap_teximage_source(ctx, packing);
        return;
    }
    bool ok = true;
    for (GLint s = 0; s < slices && ok; ++s) {
        GLubyte *map = nullptr;
        GLint stride = 0;
        ctx->driver.MapTextureImageSlice(ctx, image, static_cast<GLuint>(slice0 + s), static_cast<GLuint>(x),
                                         static_cast<GLuint>(y), static_cast<GLuint>(width),
                                         static_cast<GLuint>(height), mode, &map, &stride);
        if (map == nullptr) {
            ok = false;
            break;
        }
        ok = _vorn_texstore_dispatch(ctx, dims, image->base_format, static_cast<int32_t>(image->format), stride, &map,
                                     width, height, 1, format, type, src, packing);
        ctx->driver.UnmapTextureImageSlice(ctx, image, static_cast<GLuint>(slice0 + s));
        src += slice_stride;
    }
    if (!ok) _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "%s", caller);
    _vorn_unmap_teximage_source(ctx, packing);
}

void _vorn_store_teximage_default(gl_context_record *ctx, GLuint dims, gl_tex_image *image, GLenum format,
                                  GLenum type, const void *pixels, const gl_pixel_packing *packing) {
    if (image->width == 0 || image->height == 0 || image->depth == 0) return;
    if (!ctx->driver.AllocTextureImageBuffer(ctx, image)) {
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glTexImage%uD", dims);
        return;
    }
    _vorn_store_texsubimage(ctx, image, 0, 0, 0, static_cast<GLsizei>(image->width),
                            static_cast<GLsizei>(image->height), static_cast<GLsizei>(image->depth), format, type,
                            pixels, packing, "glTexImage");
}

void _vorn_store_texsubimage_default(gl_context_record *ctx, GLuint, gl_tex_image *image, GLint x, GLint y, GLint z,
                                     GLsizei width, GLsizei height, GLsizei depth, GLenum format, GLenum type,
                                     const void *pixels, const gl_pixel_packing *packing) {
    _vorn_store_texsubimage(ctx, image, x, y, z, width, height, depth, format, type, pixels, packing,
                            "glTexSubImage");
}
