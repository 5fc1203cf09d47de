// glGenerateMipmap in the tracker: room for the levels in the object's resource, the levels
// that halve exactly in 8-bit colour formats box-filtered straight in the mapped storage, the
// rest built by blitting each from the one above (the core's CPU builder when the driver
// cannot), and the level images pointed at the resource.
#include "vorn/tracker/st_gen_mipmap.h"

#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
#include "vorn/tracker/st_texture.h"

uint32_t st_mipmap_level_count(gl_context_record *, gl_tex_object *obj, GLenum target) {
    const uint32_t face = _vorn_tex_target_to_face(target);
    const int32_t base = obj->base_level;
    if (base < 0 || base >= static_cast<int32_t>(VORN_MAX_TEXTURE_LEVELS) || obj->images[face][base] == nullptr)
        return 0;
    int64_t n = int64_t{obj->images[face][base]->max_num_levels} + base;
    if (int64_t{obj->max_level} + 1 < n) n = int64_t{obj->max_level} + 1;
    if (obj->immutable && int64_t{obj->num_levels} < n) n = obj->num_levels;
    return n > 0 ? static_cast<uint32_t>(n) : 0;
}

namespace {

// How a format's 32-bit texels are box-filtered byte by byte: the bytes of unorm channels are
// averaged, the bytes of padding channels get the value the format's packer writes there.
struct box8_format {
    bool usable = false;
    uint32_t fixed_mask = 0;  // bytes taken from fixed_bits rather than averaged
    uint32_t fixed_bits = 0;
};

// Four 8-bit channels, unorm or padding, in one 32-bit block, in a linear colour space (sRGB
// levels are averaged in linear light and stay on the blit).
box8_format box8_format_of(pipe_format format) {
    box8_format out;
    const util_format_desc *d = util_format_get_desc(format);
    if (d == nullptr || d->layout != UTIL_FORMAT_LAYOUT_PLAIN || d->colorspace != UTIL_FORMAT_COLORSPACE_RGB ||
        d->block_width != 1 || d->block_height != 1 || d->block_bits != 32 || d->nr_channels != 4 ||
        d->pack_rgba_8unorm == nullptr)
        return out;
    bool any_unorm = false;
    for (uint32_t i = 0; i < 4; ++i) {
        const util_format_channel_desc &c = d->channel[i];
        if (c.size != 8 || c.shift % 8 != 0) return out;
        if (c.type == UTIL_FORMAT_TYPE_VOID) continue;
        if (c.type != UTIL_FORMAT_TYPE_UNSIGNED || !c.normalized || c.pure_integer) return out;
        any_unorm = true;
    }
    if (!any_unorm) return out;
    // The padding bytes are those the packer writes the same for black and for white; when it
    // copies something into them the format is not taken.
    const uint8_t zeros[4] = {0, 0, 0, 0}, ones[4] = {255, 255, 255, 255};
    uint8_t packed_zeros[4] = {}, packed_ones[4] = {};
    d->pack_rgba_8unorm(packed_zeros, 4, zeros, 4, 1, 1);
    d->pack_rgba_8unorm(packed_ones, 4, ones, 4, 1, 1);
    uint32_t void_bytes = 0;
    for (uint32_t i = 0; i < 4; ++i)
        if (d->channel[i].type == UTIL_FORMAT_TYPE_VOID) void_bytes |= 0xffu << d->channel[i].shift;
    for (uint32_t b = 0; b < 4; ++b) {
        const uint32_t byte_mask = 0xffu << (8 * b);
        const bool fixed = packed_zeros[b] == packed_ones[b];
        if (fixed != ((void_bytes & byte_mask) != 0)) return out;
        if (fixed) {
            out.fixed_mask |= byte_mask;
            out.fixed_bits |= uint32_t{packed_zeros[b]} << (8 * b);
        }
    }
    out.usable = true;
    return out;
}

// One level made from the one above by the box rule, row by row: each byte the mean of the
// 2 x 2 bytes above it, rounded half up; a dimension of 1 reads its one row or column twice,
// which gives the 2 x 1 and 1 x 2 means with the same rounding.
void box8_level(uint8_t *dst, size_t dst_stride, const uint8_t *src, size_t src_stride, uint32_t src_width,
                uint32_t src_height, uint32_t width, uint32_t height, const box8_format &f) {
    const size_t step = src_width > 1 ? 8 : 4, pair = src_width > 1 ? 4 : 0;
    uint8_t fixed_mask[4], fixed_bits[4];
    memcpy(fixed_mask, &f.fixed_mask, 4);
    memcpy(fixed_bits, &f.fixed_bits, 4);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t *r0 = src + size_t{src_height > 1 ? 2 * y : y} * src_stride;
        const uint8_t *r1 = src_height > 1 ? r0 + src_stride : r0;
        uint8_t *out = dst + size_t{y} * dst_stride;
        uint32_t x = 0;
#if defined(__SSE2__)
        if (src_width > 1) {
            const __m128i zero = _mm_setzero_si128(), two = _mm_set1_epi16(2);
            const __m128i keep = _mm_set1_epi32(static_cast<int>(~f.fixed_mask));
            const __m128i bits = _mm_set1_epi32(static_cast<int>(f.fixed_bits));
            // Four texels out of eight pairs: column sums in 16-bit lanes, then the neighbours.
            for (; x + 4 <= width; x += 4) {
                const uint8_t *p0 = r0 + size_t{x} * 8, *p1 = r1 + size_t{x} * 8;
                const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p0));
                const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p0 + 16));
                const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p1));
                const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p1 + 16));
                const __m128i c0 = _mm_add_epi16(_mm_unpacklo_epi8(a0, zero), _mm_unpacklo_epi8(b0, zero));
                const __m128i c1 = _mm_add_epi16(_mm_unpackhi_epi8(a0, zero), _mm_unpackhi_epi8(b0, zero));
                const __m128i c2 = _mm_add_epi16(_mm_unpacklo_epi8(a1, zero), _mm_unpacklo_epi8(b1, zero));
                const __m128i c3 = _mm_add_epi16(_mm_unpackhi_epi8(a1, zero), _mm_unpackhi_epi8(b1, zero));
                const __m128i s01 = _mm_add_epi16(_mm_unpacklo_epi64(c0, c1), _mm_unpackhi_epi64(c0, c1));
                const __m128i s23 = _mm_add_epi16(_mm_unpacklo_epi64(c2, c3), _mm_unpackhi_epi64(c2, c3));
                const __m128i m01 = _mm_srli_epi16(_mm_add_epi16(s01, two), 2);
                const __m128i m23 = _mm_srli_epi16(_mm_add_epi16(s23, two), 2);
                const __m128i texels = _mm_or_si128(_mm_and_si128(_mm_packus_epi16(m01, m23), keep), bits);
                _mm_storeu_si128(reinterpret_cast<__m128i *>(out + size_t{x} * 4), texels);
            }
        }
#endif
        for (; x < width; ++x) {
            const uint8_t *p0 = r0 + x * step, *p1 = r1 + x * step;
            for (uint32_t b = 0; b < 4; ++b) {
                const uint32_t sum = uint32_t{p0[b]} + p0[pair + b] + p1[b] + p1[pair + b] + 2;
                out[size_t{x} * 4 + b] =
                    static_cast<uint8_t>(((sum >> 2) & ~uint32_t{fixed_mask[b]}) | fixed_bits[b]);
            }
        }
    }
}

// Unmaps at the end of the scope.
class scoped_mapping {
public:
    scoped_mapping(pipe_context *pipe, pipe_resource *r, uint32_t level, uint32_t usage, const pipe_region &box)
        : pipe_(pipe), data_(static_cast<uint8_t *>(pipe->map_resource(pipe, r, level, usage, &box, &mapping_))) {}
    scoped_mapping(const scoped_mapping &) = delete;
    scoped_mapping &operator=(const scoped_mapping &) = delete;
    ~scoped_mapping() {
        if (data_ != nullptr) pipe_->unmap_resource(pipe_, mapping_);
    }
    uint8_t *data() const { return data_; }
    const pipe_mapping &mapping() const { return *mapping_; }

private:
    pipe_context *pipe_;
    pipe_mapping *mapping_ = nullptr;
    uint8_t *data_;
};

// Does level + 1 halve level in each dimension larger than 1?
bool halves(const pipe_resource *r, uint32_t level) {
    const uint32_t w = st_minify(r->width, level), h = st_minify(r->height, level);
    const uint32_t w1 = st_minify(r->width, level + 1), h1 = st_minify(r->height, level + 1);
    return (w > 1 || h > 1) && (w == 1 ? w1 == 1 : 2 * w1 == w) && (h == 1 ? h1 == 1 : 2 * h1 == h);
}

// Box-filters the levels after base while each halves the one above, for the layers given.
// Returns the first level the blit still has to build from.
uint32_t box_filter_levels(pipe_context *pipe, pipe_resource *r, uint32_t base, uint32_t last, uint32_t first_layer,
                           uint32_t last_layer) {
    if (r->nr_samples > 1 || (r->target != PIPE_TARGET_2D && r->target != PIPE_TARGET_2D_ARRAY &&
                              r->target != PIPE_TARGET_CUBE && r->target != PIPE_TARGET_CUBE_ARRAY))
        return base;
    const box8_format f = box8_format_of(r->format);
    if (!f.usable) return base;
    const int32_t layers = static_cast<int32_t>(last_layer - first_layer + 1);
    uint32_t level = base;
    for (; level < last && halves(r, level); ++level) {
        const uint32_t sw = st_minify(r->width, level), sh = st_minify(r->height, level);
        const uint32_t dw = st_minify(r->width, level + 1), dh = st_minify(r->height, level + 1);
        const pipe_region src_box{0, 0, static_cast<int32_t>(first_layer), static_cast<int32_t>(sw),
                                  static_cast<int32_t>(sh), layers};
        const pipe_region dst_box{0, 0, static_cast<int32_t>(first_layer), static_cast<int32_t>(dw),
                                  static_cast<int32_t>(dh), layers};
        const scoped_mapping src(pipe, r, level, PIPE_MAP_READ, src_box);
        if (src.data() == nullptr) break;
        const scoped_mapping dst(pipe, r, level + 1, PIPE_MAP_WRITE | PIPE_MAP_DISCARD_RANGE, dst_box);
        if (dst.data() == nullptr) break;
        for (int32_t layer = 0; layer < layers; ++layer)
            box8_level(dst.data() + size_t(layer) * dst.mapping().layer_stride, dst.mapping().stride,
                       src.data() + size_t(layer) * src.mapping().layer_stride, src.mapping().stride, sw, sh, dw, dh,
                       f);
    }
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
        if (old->last_level < last) {
            pipe_resource *bigger = st_texture_create(st, old->target, old->format, last, old->width, old->height,
                                                      old->depth, old->array_size, 0, old->bind);
            if (bigger != nullptr) {
                // The images still hold the old resource; completion copies them across.
                obj->resource = bigger;
                pipe_resource_set_ref(&old, nullptr);
                st_texture_release_all_sampler_views(obj);
            }
        }
        st_texture_complete_storage(ctx, texture);
        if (obj->resource == nullptr) return;
    }
    pipe_resource *r = obj->resource;
    uint32_t first_layer = 0, last_layer = 0;
    if (target == GL_TEXTURE_3D) {
        last_layer = st_minify(r->depth, base) - 1;
    } else if (target == GL_TEXTURE_1D_ARRAY || target == GL_TEXTURE_2D_ARRAY || target == GL_TEXTURE_CUBE_MAP_ARRAY) {
        last_layer = r->array_size - 1;
    } else if (r->target == PIPE_TARGET_CUBE) {
        first_layer = last_layer = _vorn_tex_target_to_face(target);
    }
    const uint32_t blit_from = box_filter_levels(st->pipe, r, base, last, first_layer, last_layer);
    if (blit_from < last && !util_make_mipmaps_by_blit(st->pipe, r, r->format, blit_from, last, first_layer, last_layer))
        _vorn_generate_mipmap_levels(ctx, target, texture);

    const uint32_t face = _vorn_tex_target_to_face(target);
    for (uint32_t level = base + 1; level <= last && level < VORN_MAX_TEXTURE_LEVELS; ++level) {
        const gl_tex_image *src = texture->images[face][level - 1];
        gl_tex_image *dst = _vorn_texture_image_obtain(ctx, texture, target, static_cast<GLint>(level));
        if (src == nullptr || dst == nullptr) {
            _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "generating mipmaps");
            return;
        }
        ctx->driver.FreeTextureImageBuffer(ctx, dst);
        const uint32_t w = st_minify(r->width, level);
        const uint32_t h = texture->target == GL_TEXTURE_1D_ARRAY ? r->array_size : st_minify(r->height, level);
        const uint32_t d = texture->target == GL_TEXTURE_2D_ARRAY || texture->target == GL_TEXTURE_CUBE_MAP_ARRAY
                               ? r->array_size
                               : st_minify(r->depth, level);
        _vorn_init_teximage_fields(ctx, dst, static_cast<GLint>(w), static_cast<GLint>(h), static_cast<GLint>(d),
                                   static_cast<GLint>(src->border), src->internal_format, src->format);
        pipe_resource_set_ref(&st_tracker_texture_image_of(dst)->resource, r);
    }
}

}  // namespace

void st_install_mipmap_hooks(gl_driver_hooks *h) { h->GenerateMipmap = st_GenerateMipmap; }
