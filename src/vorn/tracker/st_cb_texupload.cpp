// Texture uploads, read-back and copies: a driver blit through a staging texture when the
// driver converts by blitting and the data allows it, else the core's CPU paths over the
// slice mappings.
#include <stdlib.h>
#include <string.h>

#include "pipe/format/u_format.h"
#include "pipe/format/u_format_tile.h"
#include "pipe/p_context.h"
#include "pipe/p_driver.h"
#include "pipe/p_refcount.h"
#include "pipe/util/u_blitter.h"
#include "util/unique_buf.h"
#include "vorn/main/client_formats.h"
#include "vorn/main/client_image.h"
#include "vorn/main/context.h"
#include "vorn/main/errors.h"
#include "vorn/main/format_classes.h"
#include "vorn/main/formats.h"
#include "vorn/main/image_convert.h"
#include "vorn/main/pbo.h"
#include "vorn/main/pixel_transfer.h"
#include "vorn/main/texgetimage.h"
#include "vorn/main/texstore.h"
#include "vorn/tracker/st_cb_readpixels.h"
#include "vorn/tracker/st_cb_texture.h"
#include "vorn/tracker/st_context.h"
#include "vorn/tracker/st_format.h"
#include "vorn/tracker/st_renderbuffer.h"
#include "vorn/tracker/st_texture.h"

namespace {

// The first layer of an image within the resource it holds.
uint32_t image_layer(const st_tracker_texture_image *image) {
    // Only immutable objects add min_layer, because they may begin partway into the resource. Face
    // 2 of an object whose min_layer is 6 gives layer 8; with a mutable object it is just 2.
    const gl_tex_object *obj = image->base.tex_object;
    return image->base.face + (obj->immutable ? obj->min_layer : 0);
}

// A transfer covers an arbitrary rectangle of some faces, while a cube resource must be square
// with its faces in sixes. The staging copy therefore drops the cube layout: a 16x8 piece of one
// face becomes a plain 2-D texture.
GLenum staging_target(GLenum target) {
    if (target == GL_TEXTURE_CUBE_MAP || _vorn_is_cube_face(target)) return GL_TEXTURE_2D;
    if (target == GL_TEXTURE_CUBE_MAP_ARRAY) return GL_TEXTURE_2D_ARRAY;
    return target;
}

// Callers compare the result with the image's own base format. When the two differ, for example a
// GL_RGB image held in a format with alpha, a raw blit would treat the extra channel as real data,
// so both blit paths refuse.
GLenum stored_base_format(int32_t id) {
    const uint32_t array_format = _vorn_format_array_format_of(id);
    return array_format != 0 ? _vorn_array_format_base_format(array_format) : _vorn_format_base_format_of(id);
}

// Returns a new single-level texture whose one reference belongs to the caller, or null, which
// callers take as a cue for the CPU path. Without the driver's NPOT support a 100x64 transfer gets
// null, since 100 is no power of two; the layer count is not tested.
pipe_resource *new_staging(st_tracker_context *st, GLenum gl_target, pipe_format format, uint32_t bind, uint32_t w,
                           uint32_t h, uint32_t d) {
    pipe_driver *driver = st->pipe->driver;
    const GLenum target = staging_target(gl_target);
    const st_pipe_dims p = st_gl_dims_to_pipe(target, w, h, d);
    if (!driver->query_cap(driver, PIPE_CAP_NPOT_TEXTURES) &&
        !(_vorn_is_pow_two(p.width) && _vorn_is_pow_two(p.height) && _vorn_is_pow_two(p.depth)))
        return nullptr;
    // Value-initialised, so fields not set below stay zero; the transfers use level 0 alone.
    pipe_resource templ{};
    templ.target = st_gl_target_to_pipe(target);
    templ.format = format;
    templ.width = p.width;
    templ.height = p.height;
    templ.depth = p.depth;
    templ.array_size = p.array_size;
    templ.usage = PIPE_USAGE_STAGING;
    templ.bind = bind;
    return driver->new_resource(driver, &templ);
}

// Client rows of (w, h, d) in staging terms: 1-D arrays keep their layers in GL rows.
struct staging_box {
    // Extent of the transfer, used both for the staging box at the origin and for the box in the
    // image's resource.
    uint32_t rows, layers;
    // Where the box starts in the image, before image_layer() is added to z.
    int32_t y, z;
};
// Uploading y = 3, h = 4 to a 1-D array gives {1, 4, 0, 3}: one row in each of four layers,
// beginning at layer 3. For other targets the values pass through unchanged.
staging_box to_staging_box(GLenum target, GLint y, GLint z, GLsizei h, GLsizei d) {
    if (target == GL_TEXTURE_1D_ARRAY) return {1, static_cast<uint32_t>(h), 0, y};
    return {static_cast<uint32_t>(h), static_cast<uint32_t>(d), y, z};
}

// Copies the client rows unconverted into a staging texture and lets the driver convert while
// blitting into the image. True means the request is finished, also when it ended in an error;
// false means the image is untouched and the caller must store the data another way.
bool blit_upload(gl_context_record *ctx, st_tracker_texture_image *image, GLint x, GLint y, GLint z, GLsizei w,
                 GLsizei h, GLsizei d, GLenum format, GLenum type, const void *pixels, const gl_pixel_packing *unpack) {
    st_tracker_context *st = ctx->st_context;
    pipe_context *pipe = st->pipe;
    pipe_driver *driver = pipe->driver;
    pipe_resource *dst = image->resource;
    const int32_t id = static_cast<int32_t>(image->base.format);
    // A block-compressed image goes through its encoder, also when the resource holds it decoded.
    if (!st->prefer_blit_transfers || dst == nullptr || format == GL_DEPTH_STENCIL ||
        _vorn_format_is_block_compressed(id))
        return false;
    // If the stored format already has the client's layout there is nothing for a blit to convert,
    // so the staging detour is skipped.
    if (stored_base_format(id) != image->base.base_format ||
        _vorn_format_matches_gl_format_type(id, format, type, unpack->swap_bytes))
        return false;
    const pipe_format dst_format = st_readback_source_format(dst->format);
    // GL_DEPTH_STENCIL was turned away above, so depth here means depth alone, and the driver must
    // be able to write the destination as a depth target instead of a colour one.
    const uint32_t dst_bind = format == GL_DEPTH_COMPONENT ? PIPE_BIND_DEPTH_STENCIL : PIPE_BIND_RENDER_TARGET;
    if (dst_format == PIPE_FORMAT_NONE || !driver->supports_format(driver, dst_format, dst->target, dst->nr_samples, dst_bind))
        return false;
    // The staging format has to have exactly the memory layout of (format, type), and storing into
    // it must amount to a plain copy under the current state. The memcpy of rows below relies on
    // both tests.
    const pipe_format src_format = st_find_layout_match_format(st, PIPE_BIND_SAMPLER_VIEW, format, type, unpack->swap_bytes);
    if (src_format == PIPE_FORMAT_NONE ||
        !_vorn_texstore_is_plain_copy(ctx, image->base.base_format, st_pipe_format_to_vorn(src_format), format, type,
                                      unpack))
        return false;
    const GLenum target = image->base.tex_object->target;
    // Made before the client data is mapped, so that a failure here has nothing to unmap.
    pipe_resource *staging = new_staging(st, target, src_format, PIPE_BIND_SAMPLER_VIEW, static_cast<uint32_t>(w),
                                         static_cast<uint32_t>(h), static_cast<uint32_t>(d));
    if (staging == nullptr) return false;
    const auto *src = static_cast<const uint8_t *>(
        _vorn_map_teximage_source(ctx, 3, w, h, d, format, type, pixels, unpack, "glTexSubImage"));
    // Returning false here would send the same bad source through the CPU path, so the request
    // counts as handled.
    if (src == nullptr) {
        pipe_resource_set_ref(&staging, nullptr);
        return true;  // the mapper recorded the error
    }
    const staging_box b = to_staging_box(target, y, z, h, d);
    const pipe_region whole{0, 0, 0, w, static_cast<int32_t>(b.rows), static_cast<int32_t>(b.layers)};
    pipe_mapping *mapping = nullptr;
    // The old contents may be discarded because the loops below fill the whole box.
    auto *map = static_cast<uint8_t *>(
        pipe->map_resource(pipe, staging, 0, PIPE_MAP_WRITE | PIPE_MAP_DISCARD_WHOLE_RESOURCE, &whole, &mapping));
    if (map == nullptr) {
        _vorn_unmap_teximage_source(ctx, unpack);
        pipe_resource_set_ref(&staging, nullptr);
        return false;
    }
    // Bytes of texels in a row, without padding: 5 texels of 4 bytes copy 20 bytes, whatever the
    // two strides are. The product is formed in size_t so that it cannot wrap at 32 bits.
    const size_t row_bytes = size_t{static_cast<uint32_t>(w)} * util_format_get_blocksize(src_format);
    for (uint32_t layer = 0; layer < b.layers; ++layer) {
        for (uint32_t row = 0; row < b.rows; ++row) {
            // 1-D arrays: layer i is GL row i of the single client image.
            const bool rows_are_layers = target == GL_TEXTURE_1D_ARRAY;
            // The result is a byte offset from the mapped source, worked out from the unpack
            // state. Layer 2, row 5 of a 3-D upload is image 2, row 5; layer 2 of a 1-D array is
            // image 0, row 2.
            const int64_t at = _vorn_client_image_address(3, unpack, w, h, format, type,
                                                          rows_are_layers ? 0 : static_cast<GLint>(layer),
                                                          rows_are_layers ? static_cast<GLint>(layer) : static_cast<GLint>(row), 0);
            // The destination steps by the strides the driver reported for this mapping, which
            // need not equal the client's.
            memcpy(map + size_t{layer} * mapping->layer_stride + size_t{row} * mapping->stride, src + at, row_bytes);
        }
    }
    // The writes must be finished before the blit reads the staging texture, and the client source
    // is no longer needed once its rows are copied.
    pipe->unmap_resource(pipe, mapping);
    _vorn_unmap_teximage_source(ctx, unpack);
    pipe_blit_desc blit{};
    blit.src.resource = staging;
    blit.src.level = 0;
    blit.src.format = src_format;
    blit.src.box = whole;
    blit.dst.resource = dst;
    blit.dst.level = st_texture_image_level(image);
    blit.dst.format = dst_format;
    // The box counts layers of the whole resource, not of the image: z = 0 on face 4 of an object
    // with min_layer 6 lands in layer 10. Leaving out image_layer() would overwrite another face.
    blit.dst.box = {x, b.y, b.z + static_cast<int32_t>(image_layer(image)), w, static_cast<int32_t>(b.rows),
                    static_cast<int32_t>(b.layers)};
    blit.mask = st_blit_mask_for_formats(format, image->base.base_format);
    // Source and destination boxes have the same size, so nearest filtering takes texel for texel
    // with no blending.
    blit.filter = PIPE_TEX_FILTER_NEAREST;
    pipe->blit(pipe, &blit);
    pipe_resource_set_ref(&staging, nullptr);
    return true;
}

// The blit path comes first; whatever it declines goes to the core's store over slice mappings, so
// unsupported combinations still work.
void st_TexSubImage(gl_context_record *ctx, GLuint, gl_tex_image *image, GLint x, GLint y, GLint z, GLsizei w,
                    GLsizei h, GLsizei d, GLenum format, GLenum type, const void *pixels, const gl_pixel_packing *unpack) {
    if (blit_upload(ctx, st_tracker_texture_image_of(image), x, y, z, w, h, d, format, type, pixels, unpack)) return;
    _vorn_store_texsubimage(ctx, image, x, y, z, w, h, d, format, type, pixels, unpack, "glTexSubImage");
}

// Specifies a whole image. The order matters: leaving an outside resource may choose the image's
// format again, storage is allocated for that format, and only then can contents be stored as a
// sub-image covering everything.
void st_TexImage(gl_context_record *ctx, GLuint dims, gl_tex_image *image, GLenum format, GLenum type,
                 const void *pixels, const gl_pixel_packing *unpack) {
    st_teximage_leave_surface(ctx, image, format, type);
    // An image with a zero dimension is valid and has no texels, so it gets neither storage nor an
    // error.
    if (image->width == 0 || image->height == 0 || image->depth == 0) return;
    if (!ctx->driver.AllocTextureImageBuffer(ctx, image)) {
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glTexImage%uD", dims);
        return;
    }
    // A null pointer without an unpack buffer specifies the image without contents.
    if (pixels == nullptr && !_vorn_packing_has_buffer(unpack)) return;
    st_TexSubImage(ctx, dims, image, 0, 0, 0, static_cast<GLsizei>(image->width), static_cast<GLsizei>(image->height),
                   static_cast<GLsizei>(image->depth), format, type, pixels, unpack);
}

// Compressed data stored block rows for block rows into every slice of the image, laid out
// by the unpack state's compressed block values.
void st_CompressedTexImage(gl_context_record *ctx, GLuint dims, gl_tex_image *image, GLsizei image_size,
                           const void *data) {
    // Block data comes with no client format and type to choose from, hence GL_NONE for both.
    st_teximage_leave_surface(ctx, image, GL_NONE, GL_NONE);
    if (image->width == 0 || image->height == 0 || image->depth == 0) return;
    _vorn_store_compressed_image_default(ctx, dims, image, image_size, data);
}

// The substitute a compressed resource is read back through when no layout matches.
GLenum readback_substitute(gl_context_record *ctx, pipe_format format) {
    // The substitute must be able to hold the decoded values: signed formats need a signed one to
    // keep negatives, float formats a float one to keep values beyond 1. GL_NONE, also given when
    // the needed extension is off, makes blit_readback() give up and leaves the read to the CPU
    // path.
    switch (format) {
    case PIPE_FORMAT_DXT1_RGB: case PIPE_FORMAT_DXT1_RGBA: case PIPE_FORMAT_DXT3_RGBA: case PIPE_FORMAT_DXT5_RGBA:
    case PIPE_FORMAT_RGTC1_UNORM: case PIPE_FORMAT_RGTC2_UNORM: case PIPE_FORMAT_ETC1_RGB8:
    case PIPE_FORMAT_BPTC_RGBA_UNORM: return GL_RGBA8;
    case PIPE_FORMAT_RGTC1_SNORM: case PIPE_FORMAT_RGTC2_SNORM:
        return ctx->extensions.EXT_texture_snorm ? GL_RGBA8_SNORM : GL_NONE;
    case PIPE_FORMAT_BPTC_RGB_FLOAT: case PIPE_FORMAT_BPTC_RGB_UFLOAT:
        return ctx->extensions.ARB_texture_float ? GL_RGBA32F : GL_NONE;
    default: return GL_NONE;
    }
}

// Mirrors blit_upload(): the driver blits the image into a staging texture, whose rows are then
// copied or converted to the client. False asks the caller to read everything again on the CPU,
// which also overwrites rows a failed conversion may have left behind.
bool blit_readback(gl_context_record *ctx, GLint x, GLint y, GLint z, GLsizei w, GLsizei h, GLsizei d, GLenum format,
                   GLenum type, void *pixels, st_tracker_texture_image *image) {
    st_tracker_context *st = ctx->st_context;
    pipe_context *pipe = st->pipe;
    pipe_driver *driver = pipe->driver;
    st_tracker_texture *obj = st_tracker_texture_of(image->base.tex_object);
    const int32_t id = static_cast<int32_t>(image->base.format);
    const gl_pixel_packing *pack = &ctx->pack;
    // Compressed images try the blit even where the driver does not prefer it, since the driver
    // then does the decoding. Uploads do the opposite and refuse them.
    if (!(st->prefer_blit_transfers || _vorn_format_is_block_compressed(id))) return false;
    // Reads that involve stencil are left to the CPU path, as the blit below moves either colour
    // or depth.
    if (image->resource == nullptr || obj->resource == nullptr || format == GL_DEPTH_STENCIL || format == GL_STENCIL_INDEX)
        return false;
    if (stored_base_format(id) != image->base.base_format ||
        _vorn_format_matches_gl_format_type(id, format, type, pack->swap_bytes))
        return false;
    pipe_resource *src = image->resource;
    // An outside resource is viewed in the object's surface format, which may differ from the
    // format of the resource itself.
    const pipe_format src_format = st_readback_source_format(obj->surface_based ? obj->surface_format : src->format);
    if (src_format == PIPE_FORMAT_NONE ||
        !driver->supports_format(driver, src_format, src->target, src->nr_samples, PIPE_BIND_SAMPLER_VIEW))
        return false;
    const uint32_t bind =
        (format == GL_DEPTH_COMPONENT ? PIPE_BIND_DEPTH_STENCIL : PIPE_BIND_RENDER_TARGET) | PIPE_BIND_READBACK;
    pipe_format dst_format = st_find_layout_match_format(st, bind, format, type, pack->swap_bytes);
    // True when staging rows are byte for byte what the client asked for. Otherwise the staging
    // texture holds a substitute, and its rows pass through floats.
    const bool exact = dst_format != PIPE_FORMAT_NONE;
    // Substitutes are tried just for formats with blocks wider than one texel. Reading DXT1 into a
    // client layout no renderable format matches goes through GL_RGBA8; an uncompressed image in
    // the same position returns false.
    if (!exact && util_format_get_desc(src->format) != nullptr && util_format_get_desc(src->format)->block_width > 1) {
        const GLenum substitute = readback_substitute(ctx, src->format);
        if (substitute != GL_NONE)
            dst_format = st_choose_pipe_format(st, substitute, format, type, PIPE_TARGET_2D, 0, bind, false);
    }
    if (dst_format == PIPE_FORMAT_NONE) return false;
    const GLenum target = obj->base.target;
    pipe_resource *staging = new_staging(st, target, dst_format, bind, static_cast<uint32_t>(w), static_cast<uint32_t>(h),
                                         static_cast<uint32_t>(d));
    if (staging == nullptr) return false;
    const staging_box b = to_staging_box(target, y, z, h, d);
    const pipe_region whole{0, 0, 0, w, static_cast<int32_t>(b.rows), static_cast<int32_t>(b.layers)};
    pipe_blit_desc blit{};
    blit.src.resource = src;
    blit.src.level = st_texture_image_level(image);
    blit.src.format = src_format;
    // Placed as in the upload: the image's position plus its first layer in the resource.
    blit.src.box = {x, b.y, b.z + static_cast<int32_t>(image_layer(image)), w, static_cast<int32_t>(b.rows),
                    static_cast<int32_t>(b.layers)};
    blit.dst.resource = staging;
    blit.dst.format = dst_format;
    blit.dst.box = whole;
    blit.mask = st_blit_mask_for_formats(image->base.base_format, format == GL_DEPTH_COMPONENT ? GL_DEPTH_COMPONENT : GL_RGBA);
    blit.filter = PIPE_TEX_FILTER_NEAREST;
    pipe->blit(pipe, &blit);

    bool done = false;
    // With a pack buffer bound, pixels is an offset into it and not an address, so writes must go
    // through the pointer returned here. Null skips the copy and leaves done false.
    auto *dst = static_cast<uint8_t *>(_vorn_pbo_map_for_pack(ctx, pack, pixels));
    pipe_mapping *mapping = nullptr;
    const auto *map = dst == nullptr ? nullptr
                                     : static_cast<const uint8_t *>(
                                           pipe->map_resource(pipe, staging, 0, PIPE_MAP_READ, &whole, &mapping));
    const bool rows_are_layers = target == GL_TEXTURE_1D_ARRAY;
    if (map != nullptr) {
        // Used by the converting path alone; an exact match copies bytes and never looks at it.
        const int32_t client = _vorn_format_for_gl_format_and_type(format, type);
        // One row of four floats per texel, reused for all rows: 4096 bytes for a width of 256. If
        // the allocation fails, done stays false and the CPU path takes over.
        float *rgba = exact ? nullptr : static_cast<float *>(malloc(size_t{static_cast<uint32_t>(w)} * 4 * sizeof(float)));
        if (exact || rgba != nullptr) {
            // Set before the loops and cleared by the first conversion that fails, which also ends
            // both loops.
            done = true;
            const size_t row_bytes = size_t{static_cast<uint32_t>(w)} * util_format_get_blocksize(dst_format);
            for (uint32_t layer = 0; layer < b.layers && done; ++layer) {
                for (uint32_t row = 0; row < b.rows && done; ++row) {
                    // Same addressing as in the upload, but with the pack state: for 1-D arrays
                    // the layer number is the client row.
                    const int64_t at = _vorn_client_image_address(
                        3, pack, w, h, format, type, rows_are_layers ? 0 : static_cast<GLint>(layer),
                        rows_are_layers ? static_cast<GLint>(layer) : static_cast<GLint>(row), 0);
                    if (exact) {
                        memcpy(dst + at, map + size_t{layer} * mapping->layer_stride + size_t{row} * mapping->stride,
                               row_bytes);
                        continue;
                    }
                    // The base pointer already selects the layer, so the tile reader needs just
                    // the row within it; it works on a copy of the mapping.
                    pipe_mapping layer_mapping = *mapping;
                    util_tile_read_rgba_as(&layer_mapping, map + size_t{layer} * mapping->layer_stride, 0, row,
                                           static_cast<unsigned>(w), 1, dst_format, rgba);
                    // Both strides can be 0 because a single row is converted per call.
                    done = _vorn_convert_image_format(dst + at, client, 0, rgba, VORN_ARRAY_RGBA_FLOAT32, 0,
                                                      static_cast<size_t>(w), 1, nullptr);
                }
            }
        }
        // Null for exact matches, which free() accepts.
        free(rgba);
        pipe->unmap_resource(pipe, mapping);
    }
    if (dst != nullptr) _vorn_pbo_unmap_for_pack(ctx, pack);
    pipe_resource_set_ref(&staging, nullptr);
    return done;
}

void st_GetTexSubImage(gl_context_record *ctx, GLint x, GLint y, GLint z, GLsizei w, GLsizei h, GLsizei d,
                       GLenum format, GLenum type, void *pixels, gl_tex_image *image) {
    if (blit_readback(ctx, x, y, z, w, h, d, format, type, pixels, st_tracker_texture_image_of(image))) return;
    _vorn_read_texture_image_sw(ctx, x, y, z, w, h, d, format, type, pixels, image);
}

// Copies through CPU mappings of both sides when a blit cannot give the right result. Depth goes
// row by row as integers, colour as one rectangle of floats that the core's texstore converts to
// the image's format.
void fallback_copy_texsubimage(gl_context_record *ctx, st_tracker_renderbuffer *rb, st_tracker_texture_image *image,
                               GLenum base_format, GLint dst_x, GLint dst_y, GLint slice, GLint src_x, GLint src_y,
                               GLsizei w, GLsizei h) {
    st_tracker_context *st = ctx->st_context;
    pipe_context *pipe = st->pipe;
    // Framebuffer 0 is the window's, whose rows are stored top down while GL counts from the
    // bottom.
    const bool flip = ctx->read_buffer != nullptr && ctx->read_buffer->name == 0;
    // With height 100, src_y = 10 and h = 20 the mapped rows are 70 to 89. GL's lowest row, 10, is
    // stored row 89, the last one mapped, so the copies below must also run backwards.
    if (flip) src_y = static_cast<GLint>(rb->base.height) - src_y - h;
    const GLenum target = image->base.tex_object->target;
    const bool rows_are_layers = target == GL_TEXTURE_1D_ARRAY;
    pipe_surface *surface = st_renderbuffer_surface(st, &rb->base);
    if (surface == nullptr) return;
    const pipe_region box{src_x, src_y, surface->u.tex.first_layer, w, h, 1};
    pipe_mapping *src_map = nullptr;
    const auto *src = static_cast<const uint8_t *>(
        pipe->map_resource(pipe, rb->texture, surface->u.tex.level, PIPE_MAP_READ, &box, &src_map));
    const bool depth = base_format == GL_DEPTH_COMPONENT || base_format == GL_DEPTH_STENCIL;
    uint32_t usage = PIPE_MAP_WRITE;
    // Where the texels hold more than depth, such as stencil, writing depth alone has to preserve
    // the remaining bits, so the old contents must be readable in the mapping.
    if (base_format == GL_DEPTH_COMPONENT && util_format_test_depth_or_stencil(image->resource->format) &&
        util_format_get_desc(image->resource->format)->nr_channels > 1)
        usage = PIPE_MAP_READ_WRITE;
    pipe_mapping *dst_map = nullptr;
    const uint32_t rows = rows_are_layers ? 1 : static_cast<uint32_t>(h);
    // For 1-D arrays dst_y names a layer, not a row, so it becomes the slice and the row offset is
    // 0. The unmap at the end must use this same index.
    const uint32_t first_slice = rows_are_layers ? static_cast<uint32_t>(dst_y) : static_cast<uint32_t>(slice);
    auto *dst = src == nullptr ? nullptr
                               : static_cast<uint8_t *>(st_texture_image_map(
                                     st, image, usage, static_cast<uint32_t>(dst_x), rows_are_layers ? 0 : static_cast<uint32_t>(dst_y),
                                     first_slice, static_cast<uint32_t>(w), rows, &dst_map));
    // One error covers a failure on either side; whichever mapping did succeed is released at the
    // end.
    if (src == nullptr || dst == nullptr) {
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glTexSubImage");
    } else if (depth) {
        // 1-D array images hold one source row per layer; the mapping covers one layer, so
        // layers are reached through its layer stride.
        util_unique_buf row_buf(malloc(size_t{static_cast<uint32_t>(w)} * sizeof(uint32_t)));
        auto *z = static_cast<uint32_t *>(row_buf.get());
        if (z == nullptr) {
            _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glCopyTexSubImage()");
        } else {
            // A scale of 1 and a bias of 0 change nothing, so the pass over the row is skipped.
            const bool scale = ctx->pixel.depth_scale != 1.0f || ctx->pixel.depth_bias != 0.0f;
            for (GLsizei r = 0; r < h; ++r) {
                // In the flipped example with h = 20, destination row 0 reads mapped row 19 and
                // row 19 reads row 0.
                const unsigned from = flip ? static_cast<unsigned>(h - 1 - r) : static_cast<unsigned>(r);
                util_tile_read_z(src_map, src, from, static_cast<unsigned>(w), z);
                if (scale) _vorn_depth_scale_bias_uint(ctx, static_cast<uint32_t>(w), z);
                if (rows_are_layers)
                    util_tile_write_z(dst_map, dst + size_t{static_cast<uint32_t>(r)} * dst_map->layer_stride, 0,
                                      static_cast<unsigned>(w), z);
                else
                    util_tile_write_z(dst_map, dst, static_cast<unsigned>(r), static_cast<unsigned>(w), z);
            }
        }
    } else {
        // Four floats per texel for the whole rectangle: 64x64 needs 16384 floats, 65536 bytes.
        const size_t n = size_t{static_cast<uint32_t>(w)} * static_cast<uint32_t>(h) * 4;
        util_unique_buf rgba_buf(malloc(n * sizeof(float)));
        auto *rgba = static_cast<float *>(rgba_buf.get());
        if (rgba == nullptr) {
            _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glTexSubImage");
        } else {
            // Reading through the linear twin takes sRGB values as stored, without decoding them
            // on the way.
            util_tile_read_rgba_as(src_map, src, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h),
                                   util_format_linear_twin(rb->texture->format), rgba);
            // The floats are tightly packed, so the application's unpack state must not apply.
            // Starting from the default packing and setting invert makes the store take the rows
            // in reverse, which is the flip the depth branch does by hand.
            gl_pixel_packing unpack = ctx->default_packing;
            unpack.invert = flip;
            // For 1-D arrays the next source row belongs to the next layer, so the layer stride
            // serves as the row stride.
            const int32_t stride = static_cast<int32_t>(rows_are_layers ? dst_map->layer_stride : dst_map->stride);
            GLubyte *slices[1] = {dst};
            if (!_vorn_texstore_dispatch(ctx, 2, image->base.base_format, static_cast<int32_t>(image->base.format),
                                         stride, slices, w, h, 1, GL_RGBA, GL_FLOAT, rgba, &unpack))
                _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glTexSubImage");
        }
    }
    // Released in reverse order of mapping; either side may be absent after a failure above.
    if (dst != nullptr) st_texture_image_unmap(st, image, first_slice);
    if (src_map != nullptr) pipe->unmap_resource(pipe, src_map);
}

// Copies from the read renderbuffer with a single blit when the bits can move without pixel
// transfer, and otherwise through fallback_copy_texsubimage().
void st_CopyTexSubImage(gl_context_record *ctx, GLuint, gl_tex_image *texture_image, GLint dst_x, GLint dst_y,
                        GLint slice, gl_render_buffer *render_buffer, GLint src_x, GLint src_y, GLsizei w, GLsizei h) {
    st_tracker_context *st = ctx->st_context;
    st_tracker_renderbuffer *rb = render_buffer != nullptr ? st_renderbuffer_of(render_buffer) : nullptr;
    st_tracker_texture_image *image = st_tracker_texture_image_of(texture_image);
    // Without a surface to read or a resource to write there is nothing to copy, and no error is
    // recorded.
    if (rb == nullptr || rb->surface == nullptr || rb->texture == nullptr || image->resource == nullptr) return;
    pipe_context *pipe = st->pipe;
    pipe_driver *driver = pipe->driver;
    const GLenum image_base = texture_image->base_format;
    const int32_t id = static_cast<int32_t>(texture_image->format);
    const pipe_format dst_format = st_readback_source_format(image->resource->format);
    const bool zs = image_base == GL_DEPTH_COMPONENT || image_base == GL_DEPTH_STENCIL;
    // A blit applies no pixel transfer operations and sees stored channels, not GL's base format.
    // Hence both sides must store just what their base format says: a GL_RGB renderbuffer kept
    // with an alpha channel would otherwise pass its stored alpha to an RGBA texture, where GL
    // expects 1.
    const bool blit_ok =
        !_vorn_texstore_transfer_ops_needed(ctx, image_base, id) && stored_base_format(id) == image_base &&
        stored_base_format(static_cast<int32_t>(render_buffer->format)) == render_buffer->base_format &&
        dst_format != PIPE_FORMAT_NONE &&
        driver->supports_format(driver, dst_format, image->resource->target, image->resource->nr_samples,
                                zs ? PIPE_BIND_DEPTH_STENCIL : PIPE_BIND_RENDER_TARGET);
    if (!blit_ok) {
        fallback_copy_texsubimage(ctx, rb, image, image_base, dst_x, dst_y, slice, src_x, src_y, w, h);
        return;
    }
    // Same test as in the fallback, but here the blit itself does the mirroring.
    const bool flip = ctx->read_buffer != nullptr && ctx->read_buffer->name == 0;
    pipe_blit_desc blit{};
    blit.src.resource = rb->texture;
    blit.src.level = rb->surface->u.tex.level;
    blit.src.format = util_format_linear_twin(rb->surface->format);
    // A negative height walks the source upwards. With height 100, src_y = 10 and h = 20 the box
    // starts at 90 and extends by -20, covering rows 89 down to 70, the same rows the fallback
    // maps.
    blit.src.box = {src_x, flip ? static_cast<GLint>(render_buffer->height) - src_y : src_y,
                    rb->surface->u.tex.first_layer, w, flip ? -h : h, 1};
    blit.dst.resource = image->resource;
    blit.dst.level = st_texture_image_level(image);
    blit.dst.format = dst_format;
    // The slice is relative to the image, so the image's first layer in the resource is added.
    blit.dst.box = {dst_x, dst_y, static_cast<int32_t>(image_layer(image)) + slice, w, h, 1};
    blit.mask = st_blit_mask_for_formats(render_buffer->base_format, image_base);
    blit.filter = PIPE_TEX_FILTER_NEAREST;
    pipe->blit(pipe, &blit);
}

}  // namespace

// Fills the transfer entries alone. st_TexImage() also calls AllocTextureImageBuffer through the
// same table, so that entry must be set before the first image is specified.
void st_install_texture_transfer_hooks(gl_driver_hooks *h) {
    h->TexImage = st_TexImage;
    h->TexSubImage = st_TexSubImage;
    h->GetTexSubImage = st_GetTexSubImage;
    h->CopyTexSubImage = st_CopyTexSubImage;
    h->CompressedTexImage = st_CompressedTexImage;
    // Partial compressed stores and compressed reads do not respecify the image, so the core's
    // functions are installed directly, with no step that leaves an outside resource.
    h->CompressedTexSubImage = _vorn_store_compressed_subimage_default;
    h->GetCompressedTexSubImage = _vorn_read_compressed_texture_image_sw;
}
