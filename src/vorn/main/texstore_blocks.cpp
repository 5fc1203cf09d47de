// Compressed block data through image-slice mappings: the client layout of compressed images,
// the compressed upload and read-back defaults, and the software texture clear.
#include <string.h>

#include <type_traits>

#include "vorn/main/buffer_object.h"
#include "vorn/main/context.h"
#include "vorn/main/errors.h"
#include "vorn/main/formats.h"
#include "vorn/main/pbo.h"
#include "vorn/main/pixel_store.h"
#include "vorn/main/texstore.h"
#include "vorn/main/texture_image.h"
#include "vorn/main/texture_object.h"

namespace {

// Rounds up, so a partly filled block at an edge counts as a whole one: 10 texels in blocks of 4
// give (10 + 3) / 4 = 3, and 0 gives 0. The divisor must not be zero, and a + b - 1 has to fit in
// 32 bits.
uint32_t ceil_div(uint32_t a, uint32_t b) { return (a + b - 1) / b; }

// Bytes from the first block copied to the end of the last one.
uint64_t compressed_extent(const compressed_pixel_store &s) {
    // Without this exit, zero slices would wrap copy_slices - 1 to a huge count, and zero rows
    // would take one row off the total.
    if (s.copy_rows == 0 || s.copy_slices == 0) return 0;
    // The last row adds only the bytes copied, not a full stride, so a buffer ending right after
    // the last block still passes. With 3 rows copied, 2 slices of 4 rows, a stride of 32 and 24
    // bytes per row, this is (3 + 4 - 1) * 32 + 24 = 216.
    return (uint64_t{s.copy_rows} + uint64_t{s.copy_slices - 1} * s.slice_rows - 1) * s.row_stride_bytes +
           s.copy_row_bytes;
}

// With a pixel buffer, the blocks the layout reaches must lie inside it: a row length or
// image height beyond the image size would otherwise read or write past the buffer.
bool blocks_inside_buffer(gl_context_record *ctx, const gl_pixel_packing *packing, const void *ptr,
                          const compressed_pixel_store &s, const char *caller) {
    // With client memory there is no size to compare against, so the check applies to buffers
    // only.
    if (!_vorn_packing_has_buffer(packing)) return true;
    // While a buffer is bound, the pointer argument carries a byte offset into it.
    const uint64_t offset = reinterpret_cast<uintptr_t>(ptr);
    const uint64_t end = offset + s.skip_bytes + compressed_extent(s);
    // A huge offset is turned down by itself because adding to it could wrap the end back to a
    // small number.
    if (offset > uint64_t(INT64_MAX) || end > static_cast<uint64_t>(packing->buffer_obj->size)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(invalid PBO access)", caller);
        return false;
    }
    return true;
}

// Gives the dimension count that decides which skips of the pack state count on read-back:
// skip_images is applied only for 3, and cube map faces and 1D arrays fall under 2.
GLuint image_dims(const gl_tex_image *image) {
    switch (image->tex_object->target) {
    case GL_TEXTURE_1D: return 1;
    case GL_TEXTURE_3D: case GL_TEXTURE_2D_ARRAY: case GL_TEXTURE_CUBE_MAP_ARRAY: return 3;
    default: return 2;
    }
}

// Copies the rows of blocks of each slice between the image and client memory laid out by
// the store; a slice that cannot be mapped records GL_OUT_OF_MEMORY and the next one is
// still copied from (or to) its own place.
template <bool Upload>
void copy_block_slices(gl_context_record *ctx, gl_tex_image *image, GLint x, GLint y, GLint z, GLsizei width,
                       GLsizei height, const compressed_pixel_store &store,
                       std::conditional_t<Upload, const GLubyte *, GLubyte *> client, GLuint dims) {
    // Client slices are slice_rows apart, which can exceed the copy_rows taken from each.
    const uint64_t slice_step = uint64_t{store.slice_rows} * store.row_stride_bytes;
    // An upload lets the driver drop the old contents of the mapped region, so nothing may be read
    // through that mapping.
    const GLbitfield mode = Upload ? GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT : GL_MAP_READ_BIT;
    for (uint32_t s = 0; s < store.copy_slices; ++s, client += slice_step) {
        GLubyte *map = nullptr;
        GLint stride = 0;
        // The region is given in texels, while the rows walked below are rows of blocks; the
        // returned stride is therefore the distance between block rows.
        ctx->driver.MapTextureImageSlice(ctx, image, static_cast<GLuint>(z) + s, static_cast<GLuint>(x),
                                         static_cast<GLuint>(y), static_cast<GLuint>(width),
                                         static_cast<GLuint>(height), mode, &map, &stride);
        if (map == nullptr) {
            if constexpr (Upload)
                _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glCompressedTexSubImage%uD", dims);
            else
                _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glGetCompresssedTexImage");
            // Nothing was mapped, so the unmap is skipped too; the loop header still moves the
            // client pointer on by one slice.
            continue;
        }
        for (uint32_t r = 0; r < store.copy_rows; ++r) {
            // The stride is signed and the product is taken in 64 bits, so a mapping whose rows
            // run backwards in memory works as well.
            GLubyte *image_row = map + int64_t{r} * stride;
            auto client_row = client + uint64_t{r} * store.row_stride_bytes;
            // The choice has to be made at compile time: for an upload the client pointer is
            // const, and the other memcpy would not compile.
            if constexpr (Upload)
                memcpy(image_row, client_row, store.copy_row_bytes);
            else
                memcpy(client_row, image_row, store.copy_row_bytes);
        }
        ctx->driver.UnmapTextureImageSlice(ctx, image, static_cast<GLuint>(z) + s);
    }
}

}  // namespace

// Starts from a tightly packed layout taken from the stored format, then lets the compressed block
// parameters of the packing override it. A group of overrides applies only when its block extent
// and the block size are both set. The order matters, since skip_rows needs the final row stride
// and skip_images the final slice_rows.
void _vorn_compute_compressed_pixel_store(GLuint dims, int32_t format, GLsizei width, GLsizei height, GLsizei depth,
                                          const gl_pixel_packing *packing, compressed_pixel_store *out) {
    int bw = 1, bh = 1;
    _vorn_format_block_size(format, &bw, &bh);
    const uint32_t block_bytes = _vorn_format_block_bytes(format);
    const uint32_t w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
    out->skip_bytes = 0;
    // A 10x10 image in 4x4 blocks of 8 bytes gives 3 blocks, so 24 bytes per row, and 3 rows.
    out->copy_row_bytes = out->row_stride_bytes = ceil_div(w, static_cast<uint32_t>(bw)) * block_bytes;
    out->copy_rows = out->slice_rows = ceil_div(h, static_cast<uint32_t>(bh));
    out->copy_slices = static_cast<uint32_t>(depth);
    const uint32_t pbw = static_cast<uint32_t>(packing->compressed_block_width);
    const uint32_t pbh = static_cast<uint32_t>(packing->compressed_block_height);
    const uint32_t pbd = static_cast<uint32_t>(packing->compressed_block_depth);
    const uint32_t size = static_cast<uint32_t>(packing->compressed_block_size);
    if (pbw != 0 && size != 0) {
        // The row length changes only the stride, not the bytes copied: 16 texels in blocks 4 wide
        // and 8 bytes large make a stride of 8 * 4 = 32.
        if (packing->row_length != 0) out->row_stride_bytes = size * ceil_div(static_cast<uint32_t>(packing->row_length), pbw);
        out->skip_bytes = static_cast<uint32_t>(packing->skip_pixels) * size / pbw;
    }
    if (dims > 1 && pbh != 0 && size != 0) {
        // Continuing with a stride of 32 and blocks 4 high, skipping 4 rows of texels adds 4 * 32
        // / 4 = 32 bytes, one row of blocks.
        out->skip_bytes += static_cast<uint32_t>(packing->skip_rows) * out->row_stride_bytes / pbh;
        out->copy_rows = ceil_div(h, pbh);
        if (packing->image_height != 0) out->slice_rows = ceil_div(static_cast<uint32_t>(packing->image_height), pbh);
    }
    if (dims > 2 && pbd != 0 && size != 0)
        out->skip_bytes += static_cast<uint32_t>(packing->skip_images) * out->slice_rows * out->row_stride_bytes / pbd;
}

void _vorn_store_compressed_image_default(gl_context_record *ctx, GLuint dims, gl_tex_image *image,
                                          GLsizei image_size, const void *data) {
    // The compressed path handles two and three dimensions; a 1D call is reported as an
    // implementation error and nothing is allocated.
    if (dims == 1) {
        _vorn_report_implementation_error(ctx, "Unexpected glCompressedTexImage1D call");
        return;
    }
    // Storage must exist before the subimage default maps slices of it.
    if (!ctx->driver.AllocTextureImageBuffer(ctx, image)) {
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glCompressedTexImage%uD", dims);
        return;
    }
    // A null pointer without an unpack buffer specifies the image without contents.
    if (data == nullptr && !_vorn_packing_has_buffer(&ctx->unpack)) return;
    // The upload covers the whole image from its origin. With an unpack buffer bound, a null
    // pointer gets here too and means offset zero.
    _vorn_store_compressed_subimage_default(ctx, dims, image, 0, 0, 0, static_cast<GLsizei>(image->width),
                                            static_cast<GLsizei>(image->height), static_cast<GLsizei>(image->depth),
                                            static_cast<GLenum>(image->format), image_size, data);
}

void _vorn_store_compressed_subimage_default(gl_context_record *ctx, GLuint dims, gl_tex_image *image, GLint x,
                                             GLint y, GLint z, GLsizei width, GLsizei height, GLsizei depth, GLenum,
                                             GLsizei image_size, const void *data) {
    if (dims == 1) {
        _vorn_report_implementation_error(ctx, "Unexpected 1D compressed texsubimage call");
        return;
    }
    compressed_pixel_store store;
    _vorn_compute_compressed_pixel_store(dims, static_cast<int32_t>(image->format), width, height, depth,
                                         &ctx->unpack, &store);
    // Runs before the source is mapped, so a rejected upload leaves nothing to unmap.
    if (!blocks_inside_buffer(ctx, &ctx->unpack, data, store, "glCompressedTexSubImage")) return;
    const auto *src = static_cast<const GLubyte *>(_vorn_map_compressed_teximage_source(ctx, image_size, data, &ctx->unpack));
    if (src == nullptr) return;
    // The skip is added to the mapped pointer here, since the layout keeps it apart from the
    // strides.
    copy_block_slices<true>(ctx, image, x, y, z, width, height, store, src + store.skip_bytes, dims);
    _vorn_unmap_teximage_source(ctx, &ctx->unpack);
}

void _vorn_read_compressed_texture_image_sw(gl_context_record *ctx, gl_tex_image *image, GLint x, GLint y, GLint z,
                                            GLsizei width, GLsizei height, GLsizei depth, void *data) {
    compressed_pixel_store store;
    _vorn_compute_compressed_pixel_store(image_dims(image), static_cast<int32_t>(image->format), width, height, depth,
                                         &ctx->pack, &store);
    if (!blocks_inside_buffer(ctx, &ctx->pack, data, store, "glGetCompressedTexImage")) return;
    auto *dst = static_cast<GLubyte *>(_vorn_pbo_map_for_pack(ctx, &ctx->pack, data));
    if (dst == nullptr) {
        // A null result is an error only when a pack buffer should have been mapped; without one
        // the call just returns.
        if (_vorn_packing_has_buffer(&ctx->pack))
            _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glGetCompresssedTexImage(map PBO failed)");
        return;
    }
    // The last argument only feeds the upload's error text, so a read-back passes 0.
    copy_block_slices<false>(ctx, image, x, y, z, width, height, store, dst + store.skip_bytes, 0);
    _vorn_pbo_unmap_for_pack(ctx, &ctx->pack);
}

void _vorn_clear_texsubimage_default(gl_context_record *ctx, gl_tex_image *image, GLint x, GLint y, GLint z,
                                     GLsizei width, GLsizei height, GLsizei depth, const void *clear_value) {
    if (width <= 0 || height <= 0 || depth <= 0) return;
    // One block is treated as one texel, so this path relies on formats with 1x1 blocks.
    const size_t texel = _vorn_format_block_bytes(static_cast<int32_t>(image->format));
    const auto *value = static_cast<const GLubyte *>(clear_value);
    for (GLsizei k = 0; k < depth; ++k) {
        const GLuint slice = static_cast<GLuint>(z + k);
        GLubyte *map = nullptr;
        GLint stride = 0;
        ctx->driver.MapTextureImageSlice(ctx, image, slice, static_cast<GLuint>(x), static_cast<GLuint>(y),
                                         static_cast<GLuint>(width), static_cast<GLuint>(height), GL_MAP_WRITE_BIT,
                                         &map, &stride);
        if (map == nullptr) {
            _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glClearTex*Image");
            // The first slice that cannot be mapped ends the clear; slices before it stay cleared.
            return;
        }
        for (GLsizei r = 0; r < height; ++r) {
            GLubyte *row = map + int64_t{r} * stride;
            if (value == nullptr) {
                // Only the region's own bytes are written, never the padding up to the next row.
                memset(row, 0, texel * static_cast<size_t>(width));
                continue;
            }
            // The first texel, then doubling copies: a row costs log2(width) copies.
            memcpy(row, value, texel);
            size_t done = texel;
            const size_t total = texel * static_cast<size_t>(width);
            while (done < total) {
                // Copying at most what is already filled keeps source and destination from
                // overlapping, and the remainder caps the last step. For 5 texels of 4 bytes, done
                // goes 4, 8, 16, 20.
                const size_t n = done < total - done ? done : total - done;
                memcpy(row + done, row, n);
                done += n;
            }
        }
        ctx->driver.UnmapTextureImageSlice(ctx, image, slice);
    }
}
