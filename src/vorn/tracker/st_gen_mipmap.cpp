// glGenerateMipmap in the tracker: room for the levels in the object's resource, the levels
// of plain colour formats box-filtered straight in the mapped storage, the rest built by
// blitting each from the one above (the core's CPU builder when the driver
// cannot), and the level images pointed at the resource.
#include "vorn/tracker/st_gen_mipmap.h"

#include "pipe/format/u_format.h"
#include "pipe/p_context.h"
#include "pipe/p_defines.h"
#include "pipe/p_refcount.h"
#include "pipe/util/u_draw_quad.h"
#include "vorn/main/context.h"
#include "vorn/main/errors.h"
#include "vorn/main/mipmap.h"
#include "vorn/tracker/st_cb_texture.h"
#include "vorn/tracker/st_context.h"
#include "vorn/tracker/st_mipmap_box.h"
#include "vorn/tracker/st_texture.h"

// Generates mipmap levels inside a texture's resource and then updates the core's level images to
// match. The level count bounds the work, and the resource is enlarged first if it holds too few
// levels. The work then passes through up to three builders: a box filter on mapped memory reports
// how far it got, a blit continues from there, and the core's builder steps in if the blit fails.
// Each level is made from the one above it, so the order of levels matters throughout.
uint32_t st_mipmap_level_count(gl_context_record *, gl_tex_object *obj, GLenum target) {
    const uint32_t face = _vorn_tex_target_to_face(target);
    const int32_t base = obj->base_level;
    if (base < 0 || base >= static_cast<int32_t>(VORN_MAX_TEXTURE_LEVELS) || obj->images[face][base] == nullptr)
        return 0;
    // Counts from level 0, not from base: a base level of 2 whose image allows 7 levels gives 9,
    // and a max_level of 5 cuts that to 6. The sums are 64-bit because max_level + 1 could
    // overflow an int32_t.
    int64_t n = int64_t{obj->images[face][base]->max_num_levels} + base;
    if (int64_t{obj->max_level} + 1 < n) n = int64_t{obj->max_level} + 1;
    if (obj->immutable && int64_t{obj->num_levels} < n) n = obj->num_levels;
    return n > 0 ? static_cast<uint32_t>(n) : 0;
}

namespace {

// Unmaps at the end of the scope.
class scoped_mapping {
public:
    scoped_mapping(pipe_context *pipe, pipe_resource *r, uint32_t level, uint32_t usage, const pipe_region &box)
        : pipe_(pipe), data_(static_cast<uint8_t *>(pipe->map_resource(pipe, r, level, usage, &box, &mapping_))) {}
    // A copy would unmap the same mapping twice.
    scoped_mapping(const scoped_mapping &) = delete;
    scoped_mapping &operator=(const scoped_mapping &) = delete;
    ~scoped_mapping() {
        // Null data means the map call failed, so there is nothing to unmap.
        if (data_ != nullptr) pipe_->unmap_resource(pipe_, mapping_);
    }
    uint8_t *data() const { return data_; }
    // Valid only once data() has been found non-null.
    const pipe_mapping &mapping() const { return *mapping_; }

private:
    pipe_context *pipe_;
    // Must be declared before data_. Members are initialised in declaration order, and data_'s
    // initialiser writes this pointer through the map call; the other way round, the nullptr would
    // overwrite it.
    pipe_mapping *mapping_ = nullptr;
    uint8_t *data_;
};

// Does level + 1 halve level in each dimension larger than 1?
bool halves(const pipe_resource *r, uint32_t level) {
    // An 8 x 1 level followed by 4 x 1 passes, since a dimension of 1 has to stay 1. A width of 5
    // followed by 2 fails because 2 * 2 is not 5, and 1 x 1 fails because nothing is left to
    // halve.
    const uint32_t w = st_minify(r->width, level), h = st_minify(r->height, level);
    const uint32_t w1 = st_minify(r->width, level + 1), h1 = st_minify(r->height, level + 1);
    return (w > 1 || h > 1) && (w == 1 ? w1 == 1 : 2 * w1 == w) && (h == 1 ? h1 == 1 : 2 * h1 == h);
}

// Box-filters the levels after base, for the layers given: those that halve the one above
// with the 2 x 2 mean, the others (an odd dimension) with the area weights of their footprint.
// Returns the first level the blit still has to build from.
uint32_t box_filter_levels(pipe_context *pipe, pipe_resource *r, uint32_t base, uint32_t last, uint32_t first_layer,
                           uint32_t last_layer) {
    // Returning base means nothing was filtered, so the blit builds the whole chain.
    if (r->nr_samples > 1 || (r->target != PIPE_TARGET_2D && r->target != PIPE_TARGET_2D_ARRAY &&
                              r->target != PIPE_TARGET_CUBE && r->target != PIPE_TARGET_CUBE_ARRAY))
        return base;
    const st_box_format f = st_box_format_of(r->format);
    if (f.kind == st_box_kind::none) return base;
    // Both layer bounds are inclusive, so equal bounds mean one layer.
    const int32_t layers = static_cast<int32_t>(last_layer - first_layer + 1);
    uint32_t level = base;
    for (; level < last; ++level) {
        const uint32_t sw = st_minify(r->width, level), sh = st_minify(r->height, level);
        const uint32_t dw = st_minify(r->width, level + 1), dh = st_minify(r->height, level + 1);
        const pipe_region src_box{0, 0, static_cast<int32_t>(first_layer), static_cast<int32_t>(sw),
                                  static_cast<int32_t>(sh), layers};
        const pipe_region dst_box{0, 0, static_cast<int32_t>(first_layer), static_cast<int32_t>(dw),
                                  static_cast<int32_t>(dh), layers};
        // Both mappings end with the iteration, so the level just written is unmapped before the
        // next pass maps it for reading.
        const scoped_mapping src(pipe, r, level, PIPE_MAP_READ, src_box);
        // Stopping here leaves level as the last complete one, which is where the blit takes over.
        if (src.data() == nullptr) break;
        // The old contents of the range may be discarded, so the filter has to write the whole
        // box.
        const scoped_mapping dst(pipe, r, level + 1, PIPE_MAP_WRITE | PIPE_MAP_DISCARD_RANGE, dst_box);
        if (dst.data() == nullptr) break;
        const bool halving = halves(r, level);
        bool done = true;
        for (int32_t layer = 0; layer < layers && done; ++layer) {
            // Widened before multiplying so that the byte offset is computed in size_t.
            uint8_t *d = dst.data() + size_t(layer) * dst.mapping().layer_stride;
            const uint8_t *s = src.data() + size_t(layer) * src.mapping().layer_stride;
            if (halving) st_box_level(d, dst.mapping().stride, s, src.mapping().stride, sw, sh, dw, dh, f);
            else done = st_box_level_weighted(d, dst.mapping().stride, s, src.mapping().stride, sw, sh, dw, dh, f);
        }
        // Without scratch for a weighted level the blit builds it, and the rest, from here.
        if (!done) break;
    }
    // Equal to last when the chain is finished. With base 0 and last 3, a failed map while making
    // level 2 returns 1, and the blit then makes levels 2 and 3.
    return level;
}

void st_GenerateMipmap(gl_context_record *ctx, GLenum target, gl_tex_object *texture) {
    st_tracker_context *st = ctx->st_context;
    st_tracker_texture *obj = st_tracker_texture_of(texture);
    if (obj->resource == nullptr) return;
    const uint32_t n = st_mipmap_level_count(ctx, texture, target);
    if (n <= 1) return;
    const uint32_t base = static_cast<uint32_t>(texture->base_level);
    const uint32_t last = n - 1;
    obj->last_level = last;
    if (!texture->immutable) {
        pipe_resource *old = obj->resource;
        // A resource with enough levels is kept. Otherwise a larger one of the same size and
        // format replaces it, and if that allocation fails the old one stays in place.
        if (old->last_level < last) {
            pipe_resource *bigger = st_texture_create(st, old->target, old->format, last, old->width, old->height,
                                                      old->depth, old->array_size, 0, old->bind);
            if (bigger != nullptr) {
                // The images still hold the old resource; completion copies them across.
                obj->resource = bigger;
                pipe_resource_set_ref(&old, nullptr);
                // These views refer to the resource that was just replaced.
                st_texture_release_all_sampler_views(obj);
            }
        }
        st_texture_complete_storage(ctx, texture);
        if (obj->resource == nullptr) return;
    }
    // Read again here because the resource may have been replaced above.
    pipe_resource *r = obj->resource;
    uint32_t first_layer = 0, last_layer = 0;
    if (target == GL_TEXTURE_3D) {
        // The layers of a 3D texture are its depth slices at the base level: depth 16 with base 1
        // gives layers 0 to 7.
        last_layer = st_minify(r->depth, base) - 1;
    } else if (target == GL_TEXTURE_1D_ARRAY || target == GL_TEXTURE_2D_ARRAY || target == GL_TEXTURE_CUBE_MAP_ARRAY) {
        last_layer = r->array_size - 1;
    } else if (r->target == PIPE_TARGET_CUBE) {
        // For a cube map one call covers just the face that target names.
        first_layer = last_layer = _vorn_tex_target_to_face(target);
    }
    const uint32_t blit_from = box_filter_levels(st->pipe, r, base, last, first_layer, last_layer);
    // Skipped when the box filter reached last. Unlike the blit, the core's builder is given no
    // starting level.
    if (blit_from < last && !util_make_mipmaps_by_blit(st->pipe, r, r->format, blit_from, last, first_layer, last_layer))
        _vorn_generate_mipmap_levels(ctx, target, texture);

    const uint32_t face = _vorn_tex_target_to_face(target);
    for (uint32_t level = base + 1; level <= last && level < VORN_MAX_TEXTURE_LEVELS; ++level) {
        // From the second pass on, this is the image set up by the previous one, so border and
        // formats carry down from the base image.
        const gl_tex_image *src = texture->images[face][level - 1];
        gl_tex_image *dst = _vorn_texture_image_obtain(ctx, texture, target, static_cast<GLint>(level));
        if (src == nullptr || dst == nullptr) {
            _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "generating mipmaps");
            return;
        }
        // The image's old storage goes before its fields are set and it is pointed at r.
        ctx->driver.FreeTextureImageBuffer(ctx, dst);
        const uint32_t w = st_minify(r->width, level);
        // Array layers do not shrink with the level. A 1D array 64 wide with 6 layers is 32 x 6 at
        // level 1, because its layer count is stored as the height.
        const uint32_t h = texture->target == GL_TEXTURE_1D_ARRAY ? r->array_size : st_minify(r->height, level);
        const uint32_t d = texture->target == GL_TEXTURE_2D_ARRAY || texture->target == GL_TEXTURE_CUBE_MAP_ARRAY
                               ? r->array_size
                               : st_minify(r->depth, level);
        _vorn_init_teximage_fields(ctx, dst, static_cast<GLint>(w), static_cast<GLint>(h), static_cast<GLint>(d),
                                   static_cast<GLint>(src->border), src->internal_format, src->format);
        // Each level image takes its own reference to the shared resource.
        pipe_resource_set_ref(&st_tracker_texture_image_of(dst)->resource, r);
    }
}

}  // namespace

void st_install_mipmap_hooks(gl_driver_hooks *h) { h->GenerateMipmap = st_GenerateMipmap; }
