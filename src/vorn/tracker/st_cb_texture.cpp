// Texture hooks: the tracker's object and image records, the pipe resource each object holds
// for all its levels (guessed from the first image, completed before use), image storage,
// slice mappings (ETC blocks decoded at unmap when the driver cannot sample them), proxies,
// immutable storage and views.
#include "vorn/tracker/st_cb_texture.h"

#include <stdlib.h>
#include <string.h>

#include "pipe/format/u_format.h"
#include "pipe/p_context.h"
#include "pipe/p_driver.h"
#include "pipe/p_refcount.h"
#include "pipe/util/u_blitter.h"
#include "vorn/main/buffer_object.h"
#include "vorn/main/context.h"
#include "vorn/main/errors.h"
#include "vorn/main/formats.h"
#include "vorn/main/teximage.h"
#include "vorn/main/texcompress_etc.h"
#include "vorn/tracker/st_cb_bufferobjects.h"
#include "vorn/tracker/st_context.h"
#include "vorn/tracker/st_format.h"
#include "vorn/tracker/st_gen_mipmap.h"
#include "vorn/tracker/st_texture.h"

namespace {

// Keeps texture storage in pipe resources and installs the hooks through which the core reaches
// it. An object normally holds one resource for its whole level chain; an image either shares it
// or keeps its own until st_texture_complete_storage copies it in. Each holder has its own
// reference, so an object can drop its resource while its images keep their texels. Replacing the
// object's resource goes together with releasing its cached sampler views. Views and surface-based
// textures use storage made elsewhere, which completion does not rebuild.
gl_tex_object *st_NewTextureObject(gl_context_record *ctx, GLuint name, GLenum target) {
    auto *obj = static_cast<st_tracker_texture *>(calloc(1, sizeof(st_tracker_texture)));
    if (obj == nullptr) return nullptr;
    _vorn_texture_object_init(ctx, &obj->base, name, target);
    return &obj->base;
}

void st_DeleteTexture(gl_context_record *ctx, gl_tex_object *texture) {
    st_tracker_texture *obj = st_tracker_texture_of(texture);
    // The tracker's references go before the final call, which frees the record holding them. The
    // views are released before their array is freed because the release walks that array.
    pipe_resource_set_ref(&obj->resource, nullptr);
    st_texture_release_all_sampler_views(obj);
    st_texture_free_view_array(obj);
    // The core deletes the images through the hooks and frees the record.
    _vorn_texture_object_destroy(ctx, texture);
}

// The zeroed record means no resource, no block store and no mappings, which the other hooks test
// for. The core receives the embedded base, and st_tracker_texture_image_of gets back from it to
// the record.
gl_tex_image *st_NewTextureImage(gl_context_record *) {
    auto *image = static_cast<st_tracker_texture_image *>(calloc(1, sizeof(st_tracker_texture_image)));
    if (image == nullptr) return nullptr;
    image->base.fixed_sample_locations = true;
    return &image->base;
}

void st_FreeTextureImageBuffer(gl_context_record *ctx, gl_tex_image *texture_image) {
    st_tracker_texture_image *image = st_tracker_texture_image_of(texture_image);
    // A slice still mapped holds a reference to its resource: it is unmapped first; blocks
    // written meanwhile are dropped undecoded.
    pipe_context *pipe = ctx->st_context != nullptr ? ctx->st_context->pipe : nullptr;
    for (uint32_t i = 0; i < image->num_mappings; ++i) {
        st_texture_mapping &m = image->mappings[i];
        if (m.mapping != nullptr && pipe != nullptr) pipe->unmap_resource(pipe, m.mapping);
    }
    // Pointers and counts are reset together because the record can be given storage again:
    // ensure_blocks tests blocks, and the unmap hook tests num_mappings.
    free(image->mappings);
    image->mappings = nullptr;
    image->num_mappings = 0;
    free(image->blocks);
    image->blocks = nullptr;
    image->blocks_slices = 0;
    pipe_resource_set_ref(&image->resource, nullptr);
}

// The buffer is released through the hook table, and the record is freed last because that hook
// still reads its mappings and resource.
void st_DeleteTextureImage(gl_context_record *ctx, gl_tex_image *image) {
    ctx->driver.FreeTextureImageBuffer(ctx, image);
    free(st_tracker_texture_image_of(image));
}

bool is_depth_image(const gl_tex_image *image) {
    return image->base_format == GL_DEPTH_COMPONENT || image->base_format == GL_DEPTH_STENCIL;
}

// GL_NEAREST and GL_LINEAR are the minification filters that stay on one level; the others choose
// among mip levels.
bool uses_mipmaps(GLenum min_filter) { return min_filter != GL_NEAREST && min_filter != GL_LINEAR; }


// The level-0 size from an image at `level`; false when a dimension of 1 leaves it open.
bool guess_base_level_size(GLenum target, uint32_t level, uint32_t *w, uint32_t *h, uint32_t *d) {
    // The sizes are changed in place: a 64 by 32 image at level 2 of a 2D texture becomes 256 by
    // 128.
    if (level == 0) return true;
    switch (target) {
    // The height of a 1D array is its layer count, which does not shrink with the level, so the
    // width alone is scaled.
    case GL_TEXTURE_1D: case GL_TEXTURE_1D_ARRAY: *w <<= level; return true;
    case GL_TEXTURE_2D: case GL_TEXTURE_2D_ARRAY:
        // Minified sizes stop at 1, so a 16 by 1 image at level 2 could belong to a base of 64 by
        // 1, 2 or 4.
        if (*w == 1 || *h == 1) return false;
        *w <<= level;
        *h <<= level;
        return true;
    // Cube faces are square, so a size of 1 leaves less doubt: at level 3 it is taken as a base of
    // 8.
    case GL_TEXTURE_CUBE_MAP: case GL_TEXTURE_CUBE_MAP_ARRAY:
        *w <<= level;
        *h <<= level;
        return true;
    case GL_TEXTURE_3D:
        if (*w == 1 || *h == 1 || *d == 1) return false;
        *w <<= level;
        *h <<= level;
        *d <<= level;
        return true;
    default: return true;
    }
}

// True does not promise a resource: when the level-0 size stays open, the sizes are set to 0 and
// obj->resource is left as it was. False means that the format has no pipe equivalent or that
// creation failed.
bool guess_and_alloc_texture(st_tracker_context *st, st_tracker_texture *obj, const gl_tex_image *image) {
    const GLenum target = obj->base.target;
    uint32_t w = image->width2, h = image->height2, d = image->depth2;
    if (!guess_base_level_size(target, image->level, &w, &h, &d)) {
        obj->width0 = obj->height0 = obj->depth0 = 0;
        return true;
    }
    // The filter is taken as a hint that more levels will follow, unless base and max level are
    // both 0 or the image holds depth. Mipmap generation or an image above level 0 asks for the
    // full chain regardless.
    const bool mip_filter = uses_mipmaps(obj->base.sampler.min_filter) &&
                            (obj->base.base_level != 0 || obj->base.max_level != 0) && !is_depth_image(image);
    const bool full_chain = mip_filter || obj->base.generate_mipmap || image->level > 0;
    // A 256 by 64 2D base has 9 levels, so last_level is 8.
    const uint32_t last_level =
        full_chain ? _vorn_mip_level_count_for_size(target, static_cast<GLsizei>(w), static_cast<GLsizei>(h),
                                                    static_cast<GLsizei>(d)) - 1
                   : 0;
    obj->width0 = w;
    obj->height0 = h;
    obj->depth0 = d;
    const pipe_format format = st_vorn_format_to_pipe(st, static_cast<vorn_format_id>(image->format));
    const st_pipe_dims p = st_gl_dims_to_pipe(target, w, h, d);
    pipe_resource *r = format == PIPE_FORMAT_NONE
                           ? nullptr
                           : st_texture_create(st, st_gl_target_to_pipe(target), format, last_level, p.width, p.height,
                                               p.depth, p.array_size, 0, st_default_bind_flags(st, format));
    pipe_resource_set_ref(&obj->resource, nullptr);
    obj->resource = r;  // the creation reference
    obj->last_level = last_level;
    return r != nullptr;
}

GLboolean st_AllocTextureImageBuffer(gl_context_record *ctx, gl_tex_image *texture_image) {
    st_tracker_context *st = ctx->st_context;
    st_tracker_texture_image *image = st_tracker_texture_image_of(texture_image);
    st_tracker_texture *obj = st_tracker_texture_of(texture_image->tex_object);
    // The resource is reused when it reaches this level and the image fits it; object and image
    // then each hold a reference.
    if (obj->resource != nullptr && obj->last_level >= texture_image->level &&
        st_texture_matches_image(st, obj->resource, texture_image)) {
        pipe_resource_set_ref(&image->resource, obj->resource);
        return GL_TRUE;
    }
    // The resource does not suit the new image. Dropping it here loses no texels of other levels,
    // because their images hold references of their own and are copied over at completion.
    pipe_resource_set_ref(&obj->resource, nullptr);
    st_texture_release_all_sampler_views(obj);
    if (!guess_and_alloc_texture(st, obj, texture_image)) {
        // Finishing outstanding work can let the driver give back memory that work still held, so
        // allocation is tried once more before the error is recorded.
        st_finish_context(st);
        if (!guess_and_alloc_texture(st, obj, texture_image)) {
            _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glTexImage");
            return GL_FALSE;
        }
    }
    // The resource can still be null after a successful call, when the level-0 size could not be
    // told.
    if (obj->resource != nullptr && st_texture_matches_image(st, obj->resource, texture_image)) {
        pipe_resource_set_ref(&image->resource, obj->resource);
        return GL_TRUE;
    }
    // An image that does not fit the object's resource keeps its own until completion.
    const pipe_format format = st_vorn_format_to_pipe(st, static_cast<vorn_format_id>(texture_image->format));
    if (format == PIPE_FORMAT_NONE) return GL_FALSE;
    const GLenum target = obj->base.target;
    const st_pipe_dims p = st_gl_dims_to_pipe(target, texture_image->width, texture_image->height, texture_image->depth);
    // This resource has a single level, so the texels lie at its level 0 whatever level the image
    // has in the texture. copy_image_into_object depends on that.
    pipe_resource *r = st_texture_create(st, st_gl_target_to_pipe(target), format, 0, p.width, p.height, p.depth,
                                         p.array_size, 0, st_default_bind_flags(st, format));
    pipe_resource_set_ref(&image->resource, nullptr);
    image->resource = r;
    return r != nullptr ? GL_TRUE : GL_FALSE;
}

void copy_image_into_object(st_tracker_context *st, st_tracker_texture *obj, uint32_t level,
                            st_tracker_texture_image *image) {
    if (image->resource != nullptr) {
        // An image at level 2 with a single-level resource is copied from level 0 of it; one that
        // sits in a resource with a chain is copied from level 2.
        const uint32_t src_level = image->resource->last_level > 0 ? image->base.level : 0;
        st_texture_copy_levels(st->pipe, obj->resource, level, image->resource, src_level, image->base.face);
        pipe_resource_set_ref(&image->resource, nullptr);
    }
    // Also reached by an image that had no storage: it gets a reference to the object's resource
    // and nothing is copied.
    pipe_resource_set_ref(&image->resource, obj->resource);
}

// Compressed images the resource holds decoded: the blocks the caller writes are decoded into
// the mapping at unmap.
bool stored_decoded(const st_tracker_texture_image *image) {
    if (image->resource == nullptr || !_vorn_format_is_block_compressed(static_cast<int32_t>(image->base.format)))
        return false;
    // A 1 by 1 block under a compressed image format means that the resource holds plain texels,
    // as when ETC2 is kept as RGBA8.
    const util_format_desc *desc = util_format_get_desc(image->resource->format);
    return desc != nullptr && desc->block_width == 1 && desc->block_height == 1;
}

// The block store of such an image, made zeroed at the first mapping.
bool ensure_blocks(st_tracker_texture_image *image) {
    // The store lasts until st_FreeTextureImageBuffer, so blocks written by an earlier mapping are
    // still there for later reads and partial updates.
    if (image->blocks != nullptr) return true;
    const int32_t f = static_cast<int32_t>(image->base.format);
    int bw = 1, bh = 1;
    _vorn_format_block_size(f, &bw, &bh);
    // Partial blocks count as whole ones: with 4 by 4 blocks of 8 bytes, a 10 by 6 image has 3
    // blocks per row, a stride of 24 and a slice of 48 bytes.
    const uint64_t stride = uint64_t{(image->base.width + bw - 1) / static_cast<uint32_t>(bw)} * _vorn_format_block_bytes(f);
    const uint64_t slice = stride * ((image->base.height + bh - 1) / static_cast<uint32_t>(bh));
    const uint32_t slices = image->base.depth > 0 ? image->base.depth : 1;
    // The sizes are stored in 32 bits, so the products are formed in 64 bits and a larger total is
    // refused.
    if (slice * slices > UINT32_MAX) return false;
    image->blocks = static_cast<uint8_t *>(calloc(1, static_cast<size_t>(slice * slices)));
    if (image->blocks == nullptr) return false;
    image->blocks_stride = static_cast<uint32_t>(stride);
    image->blocks_slice_size = static_cast<uint32_t>(slice);
    image->blocks_slices = slices;
    return true;
}

// Plain storage is handed to the caller directly. For an image stored decoded, the caller gets the
// compressed block store, and the real mapping waits in the slice's record until unmap. On failure
// the outputs stay null and 0.
void st_MapTextureImageSlice(gl_context_record *ctx, gl_tex_image *texture_image, GLuint slice, GLuint x, GLuint y,
                             GLuint w, GLuint h, GLbitfield mode, GLubyte **map_out, GLint *row_stride_out) {
    st_tracker_context *st = ctx->st_context;
    st_tracker_texture_image *image = st_tracker_texture_image_of(texture_image);
    *map_out = nullptr;
    *row_stride_out = 0;
    // The read and write bits are masked through untranslated, so the GL and pipe values for them
    // must agree; the invalidate bit is translated by name.
    uint32_t usage = mode & PIPE_MAP_READ_WRITE;
    if (mode & GL_MAP_INVALIDATE_RANGE_BIT) usage |= PIPE_MAP_DISCARD_RANGE;
    const bool decoded = stored_decoded(image);
    // The decoded texels are rewritten from the blocks, so the mapping keeps what it does not cover.
    if (decoded) usage &= ~PIPE_MAP_DISCARD_RANGE;
    // The block store has one slice per unit of depth, so a slice beyond that would give an
    // address outside it.
    if (decoded && (slice >= image->base.depth || !ensure_blocks(image))) return;
    pipe_mapping *mapping = nullptr;
    void *map = st_texture_image_map(st, image, usage, x, y, slice, w, h, &mapping);
    if (map == nullptr) return;
    if (!decoded) {
        *map_out = static_cast<GLubyte *>(map);
        *row_stride_out = static_cast<GLint>(mapping->stride);
        return;
    }
    const int32_t f = static_cast<int32_t>(texture_image->format);
    int bw = 1, bh = 1;
    _vorn_format_block_size(f, &bw, &bh);
    st_texture_mapping &m = image->mappings[st_texture_image_slice_index(image, slice)];
    // With 4 by 4 blocks of 8 bytes, x = 8 and y = 4 lead one block row down and 16 bytes in. The
    // divisions round down, so the address is that of the block containing (x, y).
    m.temp_data = image->blocks + size_t{slice} * image->blocks_slice_size + size_t{y / bh} * image->blocks_stride +
                  size_t{x / bw} * _vorn_format_block_bytes(f);
    m.temp_stride = image->blocks_stride;
    // A reading mapping hands out the blocks as stored and decodes nothing at unmap.
    m.real_data = (mode & GL_MAP_WRITE_BIT) ? map : nullptr;
    // The size is kept because the unmap call receives just the slice, and the decoder needs the
    // width and height written.
    m.x = x;
    m.y = y;
    m.width = w;
    m.height = h;
    *map_out = m.temp_data;
    *row_stride_out = static_cast<GLint>(m.temp_stride);
}

void st_UnmapTextureImageSlice(gl_context_record *ctx, gl_tex_image *texture_image, GLuint slice) {
    st_tracker_context *st = ctx->st_context;
    st_tracker_texture_image *image = st_tracker_texture_image_of(texture_image);
    const uint32_t index = st_texture_image_slice_index(image, slice);
    if (index >= image->num_mappings) return;
    st_texture_mapping &m = image->mappings[index];
    // The three pointers are set together for a writing mapping of an image stored decoded; other
    // mappings go straight to the unmap. Decoding has to come first, while the destination is
    // still mapped.
    if (m.real_data != nullptr && m.temp_data != nullptr && m.mapping != nullptr) {
        auto *dst = static_cast<uint8_t *>(m.real_data);
        const int ds = static_cast<int>(m.mapping->stride);
        const int ss = static_cast<int>(m.temp_stride);
        const int32_t f = static_cast<int32_t>(texture_image->format);
        // ETC1 has a decoder of its own; the ETC2 one is passed the format to tell its variants
        // apart.
        if (f == VORN_FORMAT_ETC1_RGB8)
            _vorn_decode_etc1_rgb8_to_rgba8(dst, ds, m.temp_data, ss, static_cast<int>(m.width), static_cast<int>(m.height));
        else
            _vorn_decode_etc2_to_rgba8(dst, ds, m.temp_data, ss, static_cast<int>(m.width), static_cast<int>(m.height), f);
    }
    // temp_data points into the image's block store, so it is cleared and not freed. Clearing both
    // also keeps a later plain mapping of this slice from being taken for one to decode.
    m.temp_data = nullptr;
    m.real_data = nullptr;
    st_texture_image_unmap(st, image, slice);
}

GLboolean st_CheckProxyTexImage(gl_context_record *ctx, GLenum target, GLint level, uint32_t format, GLint width,
                                GLint height, GLint depth) {
    // An empty image needs no storage and so passes without asking the driver.
    if (width == 0 || height == 0 || depth == 0) return GL_TRUE;
    st_tracker_context *st = ctx->st_context;
    pipe_driver *driver = st->pipe->driver;
    // A driver without this entry point leaves the answer to the core's own memory estimate.
    if (driver->resource_fits == nullptr)
        return _vorn_proxy_image_fits_memory(ctx, target, level, format, width, height, depth) ? GL_TRUE : GL_FALSE;
    const st_pipe_dims p = st_gl_dims_to_pipe(target, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                              static_cast<uint32_t>(depth));
    pipe_resource templ{};
    templ.target = st_gl_target_to_pipe(target);
    templ.format = st_vorn_format_to_pipe(st, static_cast<vorn_format_id>(format));
    templ.width = p.width;
    templ.height = p.height;
    templ.depth = p.depth;
    templ.array_size = p.array_size;
    const gl_tex_object *obj = _vorn_get_current_tex_object(ctx, target);
    // A level above 0 or a mipmapping filter makes the test count a chain: 256 by 64 by 1 gives a
    // last_level of 8. Otherwise one level is tested.
    if (level > 0 || (obj != nullptr && uses_mipmaps(obj->sampler.min_filter))) {
        uint32_t m = static_cast<uint32_t>(width);
        if (static_cast<uint32_t>(height) > m) m = static_cast<uint32_t>(height);
        if (static_cast<uint32_t>(depth) > m) m = static_cast<uint32_t>(depth);
        templ.last_level = static_cast<uint8_t>(_vorn_logbase2(m));
    }
    templ.bind = PIPE_BIND_SAMPLER_VIEW;
    return driver->resource_fits(driver, &templ) ? GL_TRUE : GL_FALSE;
}

// ---- formats that views reinterpret ----
// A view sees the bytes of its storage through a format of its own: the two must agree on
// where each channel lies and how wide it is, and may differ only in what the bits mean.

bool same_arrangement(const util_format_desc *a, const util_format_desc *b) {
    // RGBA8_UNORM and RGBA8_UINT pass, since channel types are not compared here; RGBA8 and BGRA8
    // fail on the swizzle.
    if (a->block_bits != b->block_bits || a->block_width != b->block_width || a->block_height != b->block_height ||
        a->nr_channels != b->nr_channels || a->layout != b->layout)
        return false;
    for (uint32_t i = 0; i < 4; ++i)
        if (a->channel[i].size != b->channel[i].size || a->channel[i].shift != b->channel[i].shift ||
            a->swizzle[i] != b->swizzle[i])
            return false;
    return true;
}

// Each of R, G, B and A is the same constant in both, or comes from a channel of the same
// type and size in both (wherever that channel lies).
bool same_meaning(const util_format_desc *a, const util_format_desc *b) {
    if (a->colorspace != b->colorspace || a->nr_channels != b->nr_channels) return false;
    for (uint32_t i = 0; i < 4; ++i) {
        // Swizzle values below 4 name a channel and the others are constants. An alpha fixed at 1
        // therefore does not match an alpha read from storage.
        const uint8_t sa = a->swizzle[i], sb = b->swizzle[i];
        if ((sa < 4) != (sb < 4)) return false;
        if (sa >= 4) {
            if (sa != sb) return false;
            continue;
        }
        const util_format_channel_desc &ca = a->channel[sa], &cb = b->channel[sb];
        if (ca.type != cb.type || ca.normalized != cb.normalized || ca.pure_integer != cb.pure_integer ||
            ca.size != cb.size)
            return false;
    }
    return true;
}

// Channel c in bytes c: the order every integer and signed format of the view classes has.
bool in_array_order(const util_format_desc *d) {
    // RGBA8 passes; BGRA8 fails at once because its red comes from channel 2.
    if (!d->is_array) return false;
    for (uint32_t c = 0; c < d->nr_channels; ++c)
        if (d->swizzle[c] != c) return false;
    return true;
}

// A supported format meaning what `meaning` means, arranged as `arrangement` (or in array
// order when that is null); `meaning` itself when none is.
pipe_format reinterpreting_format(st_tracker_context *st, pipe_format meaning, pipe_format arrangement,
                                  pipe_texture_target target, uint32_t bind) {
    const util_format_desc *m = util_format_get_desc(meaning);
    const util_format_desc *a = arrangement != PIPE_FORMAT_NONE ? util_format_get_desc(arrangement) : nullptr;
    if (m == nullptr || (arrangement != PIPE_FORMAT_NONE && a == nullptr)) return meaning;
    // A format already arranged as asked is returned before the search, so callers detect a change
    // by comparing the result with what they passed.
    if (a != nullptr ? same_arrangement(m, a) : in_array_order(m)) return meaning;
    pipe_driver *driver = st->pipe->driver;
    // Candidates are tried in enum order, and the first to pass the tests wins.
    for (uint32_t f = 1; f < PIPE_FORMAT_COUNT; ++f) {
        const util_format_desc *d = util_format_get_desc(static_cast<pipe_format>(f));
        if (d == nullptr || !same_meaning(d, m) || !(a != nullptr ? same_arrangement(d, a) : in_array_order(d)))
            continue;
        // The result is written back into the images as a core format id, so a format without one
        // is of no use.
        if (st_pipe_format_to_vorn(static_cast<pipe_format>(f)) == VORN_FORMAT_NONE) continue;
        if (driver->supports_format(driver, static_cast<pipe_format>(f), target, 0, bind))
            return static_cast<pipe_format>(f);
    }
    return meaning;
}

// Rewrites the format id alone, so that later lookups starting from an image follow the format now
// in use. Missing images are skipped.
void set_image_formats(gl_tex_object *texture, uint32_t levels, pipe_format format) {
    const auto id = static_cast<uint32_t>(st_pipe_format_to_vorn(format));
    const uint32_t faces = _vorn_num_faces(texture->target);
    for (uint32_t level = 0; level < levels && level < VORN_MAX_TEXTURE_LEVELS; ++level)
        for (uint32_t face = 0; face < faces; ++face)
            if (gl_tex_image *image = texture->images[face][level]) image->format = id;
}

GLboolean st_AllocTexStorage(gl_context_record *ctx, gl_tex_object *texture, GLsizei levels, GLsizei width,
                             GLsizei height, GLsizei depth) {
    st_tracker_context *st = ctx->st_context;
    st_tracker_texture *obj = st_tracker_texture_of(texture);
    const gl_tex_image *first = texture->images[0][0];
    // The core must have set up the level-0 image beforehand, since the format and sample count
    // are taken from it.
    if (first == nullptr || levels < 1) return GL_FALSE;
    pipe_format format = st_vorn_format_to_pipe(st, static_cast<vorn_format_id>(first->format));
    if (format == PIPE_FORMAT_NONE) return GL_FALSE;
    // Immutable storage may be viewed in any format of its class, and the integer and signed
    // ones exist only in array order: the storage takes that order when it has the choice.
    if (const pipe_format ordered = reinterpreting_format(st, format, PIPE_FORMAT_NONE,
                                                          st_gl_target_to_pipe(texture->target),
                                                          st_default_bind_flags(st, format));
        ordered != format) {
        format = ordered;
        set_image_formats(texture, static_cast<uint32_t>(levels), format);
    }
    // Worked out after the possible change of format, because the flags depend on it.
    const uint32_t bind = st_default_bind_flags(st, format);
    uint32_t samples = first->num_samples;
    if (samples >= 2) {
        pipe_driver *driver = st->pipe->driver;
        const uint32_t max = static_cast<uint32_t>(ctx->limits.max_samples);
        // Finds the lowest supported count not below the request: 3 becomes 4 where the driver has
        // 2, 4 and 8. Passing the context's limit fails the allocation.
        while (samples <= max && !driver->supports_format(driver, format, PIPE_TARGET_2D, samples, PIPE_BIND_SAMPLER_VIEW))
            ++samples;
        if (samples > max) return GL_FALSE;
    }
    obj->width0 = static_cast<uint32_t>(width);
    obj->height0 = static_cast<uint32_t>(height);
    obj->depth0 = static_cast<uint32_t>(depth);
    obj->last_level = static_cast<uint32_t>(levels - 1);
    const st_pipe_dims p = st_gl_dims_to_pipe(texture->target, obj->width0, obj->height0, obj->depth0);
    pipe_resource *r = st_texture_create(st, st_gl_target_to_pipe(texture->target), format, obj->last_level, p.width,
                                         p.height, p.depth, p.array_size, samples, bind);
    pipe_resource_set_ref(&obj->resource, nullptr);
    st_texture_release_all_sampler_views(obj);
    // The object takes over the creation reference, and each image below adds its own.
    obj->resource = r;
    if (r == nullptr) return GL_FALSE;
    const uint32_t faces = _vorn_num_faces(texture->target);
    // With each image already on the shared resource there is nothing to gather later, which is
    // why st_texture_complete_storage returns at once for immutable textures.
    for (int32_t level = 0; level < levels && level < static_cast<int32_t>(VORN_MAX_TEXTURE_LEVELS); ++level)
        for (uint32_t face = 0; face < faces; ++face)
            if (gl_tex_image *image = texture->images[face][level])
                pipe_resource_set_ref(&st_tracker_texture_image_of(image)->resource, r);
    return GL_TRUE;
}

GLboolean st_TextureView(gl_context_record *ctx, gl_tex_object *view, gl_tex_object *source) {
    st_tracker_context *st = ctx->st_context;
    st_tracker_texture *obj = st_tracker_texture_of(view);
    st_tracker_texture *src = st_tracker_texture_of(source);
    // The view takes its own reference, so the texels stay alive even if the source object is
    // deleted.
    pipe_resource_set_ref(&obj->resource, src->resource);
    st_texture_release_all_sampler_views(obj);
    const uint32_t faces = _vorn_num_faces(view->target);
    for (uint32_t level = 0; level < view->num_levels && level < VORN_MAX_TEXTURE_LEVELS; ++level)
        for (uint32_t face = 0; face < faces; ++face)
            if (gl_tex_image *image = view->images[face][level])
                pipe_resource_set_ref(&st_tracker_texture_image_of(image)->resource, obj->resource);
    const gl_tex_image *first = view->images[0][0];
    // The resource keeps the format it was created with, so the view's own format has to be
    // recorded beside it.
    obj->surface_based = 1;
    obj->surface_format = first != nullptr ? st_vorn_format_to_pipe(st, static_cast<vorn_format_id>(first->format))
                                           : PIPE_FORMAT_NONE;
    // The view's format is chosen within the storage's arrangement, so that it reads the same
    // bytes as the same channels (RGBA8 kept as BGRA and viewed as RGBA8UI would swap red
    // and blue).
    if (obj->resource != nullptr && obj->surface_format != PIPE_FORMAT_NONE) {
        const pipe_format f = reinterpreting_format(st, obj->surface_format, obj->resource->format,
                                                    obj->resource->target, PIPE_BIND_SAMPLER_VIEW);
        if (f != obj->surface_format) {
            obj->surface_format = f;
            // Keeps the view's images in step with the format actually picked.
            set_image_formats(view, view->num_levels, f);
        }
    }
    if (first != nullptr) {
        obj->width0 = first->width;
        obj->height0 = first->height;
        obj->depth0 = first->depth;
    }
    // Counted in the view's own levels: a view of 3 levels has a last_level of 2.
    obj->last_level = view->num_levels > 0 ? view->num_levels - 1 : 0;
    return GL_TRUE;
}

}  // namespace

// Asks for sampling plus rendering, as depth-stencil or colour, and settles for sampling alone
// when the driver cannot render to the format.
uint32_t st_default_bind_flags(st_tracker_context *st, pipe_format format) {
    pipe_driver *driver = st->pipe->driver;
    const uint32_t bind = PIPE_BIND_SAMPLER_VIEW | (util_format_test_depth_or_stencil(format)
                                                        ? PIPE_BIND_DEPTH_STENCIL
                                                        : PIPE_BIND_RENDER_TARGET);
    if (driver->supports_format(driver, format, PIPE_TARGET_2D, 0, bind)) return bind;
    // An sRGB format that cannot be rendered to itself still gets the render flag when its linear
    // twin can be.
    const pipe_format linear = util_format_linear_twin(format);
    if (linear != format && driver->supports_format(driver, linear, PIPE_TARGET_2D, 0, bind)) return bind;
    return PIPE_BIND_SAMPLER_VIEW;
}

// Makes the object's resource hold the levels in use and moves images with storage of their own
// into it. It returns false when there is no usable base image or when allocation fails.
bool st_texture_complete_storage(gl_context_record *ctx, gl_tex_object *texture) {
    st_tracker_context *st = ctx->st_context;
    st_tracker_texture *obj = st_tracker_texture_of(texture);
    if (texture->immutable) return true;
    // A filter without mipmaps needs nothing beyond the base level. For an incomplete texture
    // last_level keeps its earlier value.
    if (texture->mipmap_complete || (texture->base_complete && !uses_mipmaps(texture->sampler.min_filter)))
        obj->last_level = uses_mipmaps(texture->sampler.min_filter)
                              ? static_cast<uint32_t>(texture->effective_max_level)
                              : static_cast<uint32_t>(texture->base_level);
    if (texture->target == GL_TEXTURE_BUFFER) {
        gl_buffer *buffer = texture->buffer;
        pipe_resource *r = buffer != nullptr ? st_tracker_buffer_of(buffer)->buffer : nullptr;
        // The buffer can have been given new storage since the last call, and views over the old
        // one must then go.
        if (r != obj->resource) {
            st_texture_release_all_sampler_views(obj);
            pipe_resource_set_ref(&obj->resource, r);
        }
        if (r != nullptr) {
            const uint32_t texel = _vorn_format_block_bytes(static_cast<int32_t>(texture->buffer_format));
            // The width is counted in texels: 4096 bytes at 16 bytes per texel give 256.
            obj->width0 = texel > 0 ? r->width / texel : 0;
            obj->height0 = obj->depth0 = 1;
        }
        return true;
    }
    const int32_t base = texture->base_level;
    if (base < 0 || base >= static_cast<int32_t>(VORN_MAX_TEXTURE_LEVELS) || texture->images[0][base] == nullptr)
        return false;
    st_tracker_texture_image *first = st_tracker_texture_image_of(texture->images[0][base]);
    // The base image's own resource is adopted if it has at least as many levels, so a
    // single-level one does not push out a longer chain.
    if (first->resource != nullptr && first->resource != obj->resource &&
        (obj->resource == nullptr || first->resource->last_level >= obj->resource->last_level)) {
        st_texture_release_all_sampler_views(obj);
        pipe_resource_set_ref(&obj->resource, first->resource);
    }
    // Surface-based storage was not sized from the images, so the comparison and reallocation
    // below do not apply to it.
    if (obj->surface_based) return true;

    const GLenum target = texture->target;
    uint32_t w = first->base.width2, h = first->base.height2, d = first->base.depth2;
    // The resource starts at level 0 even when base_level is higher, so the base image's size is
    // scaled back up first.
    if (guess_base_level_size(target, first->base.level, &w, &h, &d)) {
        obj->width0 = w;
        obj->height0 = h;
        obj->depth0 = d;
    } else if (obj->width0 != 0) {
        // The size settled by an earlier allocation answers what a dimension of 1 leaves open.
        w = obj->width0;
        h = obj->height0;
        d = obj->depth0;
    } else {
        // Nothing told the other dimensions: the ones above 1 are taken to halve each level.
        w = first->base.width2 << first->base.level;
        // A 16 by 1 image at level 2 is taken as a 64 by 1 base.
        h = first->base.height2 > 1 ? first->base.height2 << first->base.level : 1;
        d = first->base.depth2 > 1 && target == GL_TEXTURE_3D ? first->base.depth2 << first->base.level
                                                               : first->base.depth2;
        obj->width0 = w;
        obj->height0 = h;
        obj->depth0 = d;
    }
    const pipe_format format = st_vorn_format_to_pipe(st, static_cast<vorn_format_id>(first->base.format));
    const st_pipe_dims p = st_gl_dims_to_pipe(target, w, h, d);
    const pipe_texture_target ptarget = st_gl_target_to_pipe(target);
    if (pipe_resource *r = obj->resource) {
        // Extra levels do no harm, so last_level may be larger than needed; the other properties
        // have to be equal.
        if (r->target != ptarget || r->format != format || r->last_level < obj->last_level || r->width != p.width ||
            r->height != p.height || r->depth != p.depth || r->nr_samples != first->base.num_samples ||
            r->array_size != p.array_size) {
            st_texture_release_all_sampler_views(obj);
            // Images stored in the old resource keep it alive through their own references until
            // the loop below has copied them.
            pipe_resource_set_ref(&obj->resource, nullptr);
            // The replaced resource may be attached to a framebuffer, so that state is marked for
            // another look.
            st->dirty |= ST_NEW_FRAMEBUFFER;
        }
    }
    if (obj->resource == nullptr) {
        obj->resource = format == PIPE_FORMAT_NONE
                            ? nullptr
                            : st_texture_create(st, ptarget, format, obj->last_level, p.width, p.height, p.depth,
                                                p.array_size, first->base.num_samples,
                                                st_default_bind_flags(st, format));
        if (obj->resource == nullptr) {
            _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glTexImage");
            return false;
        }
    }
    // A cube map has one image per face, while array layers lie together in a single image per
    // level.
    const uint32_t faces = target == GL_TEXTURE_CUBE_MAP ? 6 : 1;
    for (uint32_t face = 0; face < faces; ++face) {
        for (uint32_t level = static_cast<uint32_t>(base); level <= obj->last_level && level < VORN_MAX_TEXTURE_LEVELS;
             ++level) {
            gl_tex_image *core = texture->images[face][level];
            if (core == nullptr) continue;
            st_tracker_texture_image *image = st_tracker_texture_image_of(core);
            // Already in place, so copying would be wasted work.
            if (image->resource == obj->resource) continue;
            // Images whose size does not fit the chain are left with their own storage: with w =
            // 64, level 2 must be 16 wide. Layer counts are compared unshrunk, as the height for
            // 1D arrays and the depth for targets other than 3D.
            if (level == 0 || (core->width2 == st_minify(w, level) && core->height2 == (target == GL_TEXTURE_1D_ARRAY ? h : st_minify(h, level)) &&
                               core->depth2 == (target == GL_TEXTURE_3D ? st_minify(d, level) : d)))
                copy_image_into_object(st, obj, level, image);
        }
    }
    return true;
}

// Turns a surface-based texture back into an ordinary one before the image is specified anew;
// others are left alone.
void st_teximage_leave_surface(gl_context_record *ctx, gl_tex_image *image, GLenum format, GLenum type) {
    st_tracker_texture *obj = st_tracker_texture_of(image->tex_object);
    if (!obj->surface_based) return;
    // Copied before the images are cleared, because the size, border, level, face and internal
    // format are needed again to set the image up.
    const gl_tex_image kept = *image;
    _vorn_texture_object_clear_images(ctx, &obj->base);
    pipe_resource_set_ref(&obj->resource, nullptr);
    st_texture_release_all_sampler_views(obj);
    // Format selection takes the target of a single face: face 2 gives
    // GL_TEXTURE_CUBE_MAP_POSITIVE_Y.
    const GLenum target =
        obj->base.target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + kept.face : obj->base.target;
    const uint32_t chosen = _vorn_select_texture_format(ctx, &obj->base, target, static_cast<GLint>(kept.level),
                                                        kept.internal_format, format, type);
    _vorn_init_teximage_fields(ctx, image, static_cast<GLint>(kept.width), static_cast<GLint>(kept.height),
                               static_cast<GLint>(kept.depth), static_cast<GLint>(kept.border), kept.internal_format,
                               chosen);
    obj->surface_based = 0;
}

// Clears the images and sets the flag but attaches no storage. A second call does nothing, so
// images set up since the first one survive.
void st_texture_become_surface_based(gl_context_record *ctx, st_tracker_texture *obj) {
    if (obj->surface_based) return;
    _vorn_texture_object_clear_images(ctx, &obj->base);
    obj->surface_based = 1;
}

// Drops the references and leaves the array and its count in place for reuse; st_DeleteTexture
// frees the array separately.
void st_texture_release_all_sampler_views(st_tracker_texture *obj) {
    for (uint32_t i = 0; i < obj->num_sampler_views; ++i) pipe_sampler_view_set_ref(&obj->sampler_views[i], nullptr);
}

// The functions in the unnamed namespace are reached from outside through these entries, so a new
// hook takes effect once it is assigned here.
void st_install_texture_hooks(gl_driver_hooks *h) {
    h->NewTextureObject = st_NewTextureObject;
    h->DeleteTexture = st_DeleteTexture;
    h->NewTextureImage = st_NewTextureImage;
    h->DeleteTextureImage = st_DeleteTextureImage;
    h->FreeTextureImageBuffer = st_FreeTextureImageBuffer;
    h->AllocTextureImageBuffer = st_AllocTextureImageBuffer;
    h->MapTextureImageSlice = st_MapTextureImageSlice;
    h->UnmapTextureImageSlice = st_UnmapTextureImageSlice;
    h->CheckProxyTexImage = st_CheckProxyTexImage;
    h->AllocTexStorage = st_AllocTexStorage;
    h->TextureView = st_TextureView;
    // The transfer and mipmap hooks are filled in by their own installers, into the same table.
    st_install_texture_transfer_hooks(h);
    st_install_mipmap_hooks(h);
}
