// Surface helpers on mapped memory: packing, region copies, CPU clears, blit-as-copy.
#include "pipe/util/u_surface.h"

#include <math.h>
#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "pipe/p_context.h"
#include "pipe/util/u_pitched.h"

namespace {

// Row of 32-bit pixels: (pixel & keep) | value, four pixels at a time where SSE2 is there
// (a clear of one part of a combined depth-stencil buffer costs about a plain fill).
void keep_bits_fill(uint8_t *row, uint32_t width, uint32_t value, uint32_t keep) {
    // One index runs through all the loops, each taking what the wider one left: 23 pixels go as
    // 16, 4 and 3. value must have no bits inside keep, since it is ORed over the kept bits.
    uint32_t i = 0;
#if defined(__SSE2__)
    const __m128i k = _mm_set1_epi32(int32_t(keep)), v = _mm_set1_epi32(int32_t(value));
    // A cache line per step, its four loads first, and the line eight lines on prefetched:
    // the loop waits on memory, so it keeps several reads in flight.
    for (; i + 16 <= width; i += 16) {
        __m128i *p = reinterpret_cast<__m128i *>(row + 4 * i);
        // An address past the row (a hint: it never faults) made without pointer arithmetic.
        _mm_prefetch(reinterpret_cast<const char *>(reinterpret_cast<uintptr_t>(row + 4 * i) + 512), _MM_HINT_T0);
        // Unaligned loads and stores, because the row starts wherever the mapped box does.
        const __m128i a = _mm_loadu_si128(p), b = _mm_loadu_si128(p + 1), c = _mm_loadu_si128(p + 2),
                      d = _mm_loadu_si128(p + 3);
        _mm_storeu_si128(p, _mm_or_si128(_mm_and_si128(a, k), v));
        _mm_storeu_si128(p + 1, _mm_or_si128(_mm_and_si128(b, k), v));
        _mm_storeu_si128(p + 2, _mm_or_si128(_mm_and_si128(c, k), v));
        _mm_storeu_si128(p + 3, _mm_or_si128(_mm_and_si128(d, k), v));
    }
    for (; i + 4 <= width; i += 4) {
        __m128i *p = reinterpret_cast<__m128i *>(row + 4 * i);
        _mm_storeu_si128(p, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(p), k), v));
    }
#endif
    // The last 0 to 3 pixels, or the whole row without SSE2.
    for (; i < width; ++i) {
        uint32_t old;
        memcpy(&old, row + 4 * i, 4);
        old = (old & keep) | value;
        memcpy(row + 4 * i, &old, 4);
    }
}

uint8_t float_to_ubyte(float v) {
    uint32_t bits;
    memcpy(&bits, &v, 4);
    if (bits & 0x80000000u) return 0;  // negative, -0.0 included
    if (v >= 1.0f) return 255;
    // Round to nearest: the low byte of the float bits of v * 255/256 + 32768.
    float f = v * (255.0f / 256.0f) + 32768.0f;
    // Between 32768 and 65536 the last bit of a float is worth 1/256, so after the addition the
    // low byte holds v * 255, rounded. For 0.5 that is 127.5, a tie that goes to the even 128 in
    // the default rounding mode.
    memcpy(&bits, &f, 4);
    return static_cast<uint8_t>(bits & 0xFF);
}

// memcpy, so that out needs no particular alignment.
void store_u32(void *out, uint32_t v) { memcpy(out, &v, 4); }
void store_u16(void *out, uint32_t v) {
    uint16_t h = static_cast<uint16_t>(v);
    memcpy(out, &h, 2);
}

// Rounds to nearest in the current mode into the range; out of range gives 0.
int64_t round_in_range(double v, double lo, double hi) {
    double r = nearbyint(v);
    // Written as a negated test so that NaN, which fails both comparisons, gives 0 as well and
    // does not reach the cast.
    if (!(r >= lo && r <= hi)) return 0;
    return static_cast<int64_t>(r);
}

uint32_t block_bytes(const util_format_desc *d) {
    // Formats of less than 8 bits per block count as one byte, so the result is at least 1.
    return d->block_bits / 8 ? d->block_bits / 8 : 1;
}

bool has_depth(const util_format_desc *d) {
    // Depth-stencil formats carry depth in swizzle 0 and stencil in swizzle 1; a part the format
    // lacks is marked NONE.
    return d->colorspace == UTIL_FORMAT_COLORSPACE_ZS && d->swizzle[0] != UTIL_FORMAT_SWIZZLE_NONE;
}
bool has_stencil(const util_format_desc *d) {
    return d->colorspace == UTIL_FORMAT_COLORSPACE_ZS && d->swizzle[1] != UTIL_FORMAT_SWIZZLE_NONE;
}

}  // namespace

// Writes one pixel to out, which needs room for a block of the format, 16 bytes for four floats.
// The listed formats are packed by hand and the others go through the format's own pack function.
void util_pack_color_value(const float rgba[4], pipe_format format, void *out) {
    const util_format_desc *d = util_format_get_desc(format);
    uint8_t r = 0, g = 0, b = 0, a = 0;
    if (d != nullptr) {
        uint32_t red_size = 0;
        // A swizzle below 4 names a stored channel; other values stand for constants or nothing
        // and must not index channel.
        if ((d->colorspace == UTIL_FORMAT_COLORSPACE_RGB ||
             d->colorspace == UTIL_FORMAT_COLORSPACE_SRGB) &&
            d->swizzle[0] < 4)
            red_size = d->channel[d->swizzle[0]].size;
        // A byte is precise enough for channels of up to 8 bits. With a wider red channel the
        // bytes stay 0 and the float cases below read rgba directly.
        if (red_size <= 8) {
            r = float_to_ubyte(rgba[0]);
            g = float_to_ubyte(rgba[1]);
            b = float_to_ubyte(rgba[2]);
            a = float_to_ubyte(rgba[3]);
        }
    }
    switch (format) {
    // The shifts build a 32-bit word whose low byte, blue here, comes first in memory on a
    // little-endian machine. Opaque red is 0xFFFF0000. The X formats write ones into the unused
    // byte.
    case PIPE_FORMAT_B8G8R8A8_UNORM: store_u32(out, uint32_t{a} << 24 | r << 16 | g << 8 | b); return;
    case PIPE_FORMAT_B8G8R8X8_UNORM: store_u32(out, 0xFFu << 24 | r << 16 | g << 8 | b); return;
    case PIPE_FORMAT_A8R8G8B8_UNORM: store_u32(out, uint32_t{b} << 24 | g << 16 | r << 8 | a); return;
    case PIPE_FORMAT_X8R8G8B8_UNORM: store_u32(out, uint32_t{b} << 24 | g << 16 | r << 8 | 0xFFu); return;
    case PIPE_FORMAT_X8B8G8R8_UNORM: store_u32(out, uint32_t{r} << 24 | g << 16 | b << 8 | 0xFFu); return;
    case PIPE_FORMAT_A8B8G8R8_UNORM: store_u32(out, uint32_t{r} << 24 | g << 16 | b << 8 | a); return;
    case PIPE_FORMAT_B5G5R5A1_UNORM:
        // Each channel keeps the top bits of its byte: alpha of 128 or more gives 1, and red 255
        // gives 31.
        store_u16(out, (a >> 7) << 15 | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
        return;
    case PIPE_FORMAT_B5G5R5X1_UNORM:
        store_u16(out, 1u << 15 | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
        return;
    case PIPE_FORMAT_B4G4R4A4_UNORM:
        store_u16(out, (a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | (b >> 4));
        return;
    case PIPE_FORMAT_B5G6R5_UNORM:
        // With r 255, g 128 and b 0 this is 31 << 11 | 32 << 5 = 0xFC00.
        store_u16(out, (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
        return;
    case PIPE_FORMAT_L8_UNORM:
    case PIPE_FORMAT_I8_UNORM:
        *static_cast<uint8_t *>(out) = r;
        return;
    case PIPE_FORMAT_A8_UNORM:
        *static_cast<uint8_t *>(out) = a;
        return;
    case PIPE_FORMAT_R32G32B32_FLOAT:
        // Copied as they are, without the clamp to 0 to 1 that the byte conversion applies.
        memcpy(out, rgba, 12);
        return;
    case PIPE_FORMAT_R32G32B32A32_FLOAT:
        memcpy(out, rgba, 16);
        return;
    default:
        // A single pixel, so both strides can be 0. Without a pack function nothing is written and
        // out keeps what the caller put there.
        if (d != nullptr && d->pack_rgba_float != nullptr)
            d->pack_rgba_float(static_cast<uint8_t *>(out), 0, rgba, 0, 1, 1);
        return;
    }
}

// Expects depth in 0 to 1: the limits given to round_in_range are those of the integer conversion,
// not of the format's depth field. Stencil bits come out as 0, so util_pack_depth_stencil_value
// can OR them in.
uint32_t util_pack_depth_value(pipe_format format, double depth) {
    // Zero depth is all zero bits in each format here. -0.0 compares equal too, so its sign bit
    // does not reach a float buffer.
    if (depth == 0.0) return 0;
    switch (format) {
    case PIPE_FORMAT_Z16_UNORM:
        if (depth == 1.0) return 0xFFFF;
        // 0.5 gives 32767.5, which the default rounding mode takes to the even 32768.
        return static_cast<uint32_t>(round_in_range(depth * 65535.0, -2147483648.0, 2147483647.0));
    case PIPE_FORMAT_Z32_UNORM:
        if (depth == 1.0) return 0xFFFFFFFFu;
        // Results pass 2^31, hence the 64-bit limits. The upper one is the largest double below
        // 2^63, which keeps the cast to int64_t defined.
        return static_cast<uint32_t>(round_in_range(depth * 4294967295.0, -9223372036854775808.0,
                                                    9223372036854774784.0));
    case PIPE_FORMAT_Z32_FLOAT: {
        float f = static_cast<float>(depth);
        uint32_t bits;
        memcpy(&bits, &f, 4);
        return bits;
    }
    case PIPE_FORMAT_Z24_UNORM_S8_UINT:
    case PIPE_FORMAT_Z24X8_UNORM:
        if (depth == 1.0) return 0xFFFFFF;
        // Depth fills the low 24 bits and leaves the top byte 0: 0.5 becomes 0x800000.
        return static_cast<uint32_t>(round_in_range(depth * 16777215.0, -2147483648.0, 2147483647.0));
    case PIPE_FORMAT_S8_UINT_Z24_UNORM:
    case PIPE_FORMAT_X8Z24_UNORM:
        if (depth == 1.0) return 0xFFFFFF00u;
        // The same 24-bit number, moved above the low byte: 0.5 becomes 0x80000000.
        return static_cast<uint32_t>(round_in_range(depth * 16777215.0, -2147483648.0, 2147483647.0))
               << 8;
    default:
        return 0;
    }
}

uint64_t util_pack_depth_stencil_value(pipe_format format, double depth, uint32_t stencil) {
    switch (format) {
    case PIPE_FORMAT_Z32_FLOAT_S8X24_UINT: {
        float f = depth == 0.0 ? 0.0f : static_cast<float>(depth);
        uint32_t bits;
        memcpy(&bits, &f, 4);
        // The float takes the low 32 bits and stencil bits 32 to 39: depth 1.0 with stencil 0x80
        // is 0x803F800000. The mask stops a larger stencil value from spilling into the bits
        // above.
        return uint64_t{bits} | uint64_t{stencil & 0xFFu} << 32;
    }
    case PIPE_FORMAT_Z24_UNORM_S8_UINT:
        // Depth 1.0 with stencil 1 is 0x01FFFFFF.
        return util_pack_depth_value(format, depth) | (stencil & 0xFFu) << 24;
    case PIPE_FORMAT_S8_UINT_Z24_UNORM:
    case PIPE_FORMAT_S8_UINT:
        // For S8_UINT the depth call ends in its default case and returns 0, which leaves just the
        // stencil byte.
        return util_pack_depth_value(format, depth) | (stencil & 0xFFu);
    default:
        return util_pack_depth_value(format, depth);
    }
}

// Copies with both resources mapped at once. The size comes from src_box and there is no scaling
// or conversion, so the two formats need the same block size. The buffer path uses memcpy, so its
// two ranges must not overlap.
void util_copy_region_cpu(pipe_context *ctx, pipe_resource *dst, uint32_t dst_level,
                          uint32_t dstx, uint32_t dsty, uint32_t dstz, pipe_resource *src,
                          uint32_t src_level, const pipe_region *src_box) {
    if (dst == nullptr || src == nullptr) return;
    pipe_mapping *src_map = nullptr;
    const uint8_t *from = static_cast<const uint8_t *>(
        ctx->map_resource(ctx, src, src_level, PIPE_MAP_READ, src_box, &src_map));
    // The source is mapped first, so a failure here leaves the destination untouched.
    if (from == nullptr) return;
    pipe_region dst_box{static_cast<int32_t>(dstx), static_cast<int32_t>(dsty),
                        static_cast<int32_t>(dstz), src_box->width, src_box->height,
                        src_box->depth};
    pipe_mapping *dst_map = nullptr;
    // The whole box is about to be overwritten, so the driver is told that its old contents can
    // go.
    uint8_t *to = static_cast<uint8_t *>(ctx->map_resource(
        ctx, dst, dst_level, PIPE_MAP_WRITE | PIPE_MAP_DISCARD_RANGE, &dst_box, &dst_map));
    if (to != nullptr) {
        // Between two buffers the width is a count of bytes and there are no rows. If either side
        // is a texture, the copy goes by pixels of the destination's format.
        if (dst->target != PIPE_TARGET_BUFFER || src->target != PIPE_TARGET_BUFFER) {
            util_copy_box_layers(to, dst->format, dst_map->stride, dst_map->layer_stride,
                                 static_cast<uint32_t>(src_box->width),
                                 static_cast<uint32_t>(src_box->height),
                                 static_cast<uint32_t>(src_box->depth), from, src_map->stride,
                                 src_map->layer_stride);
        } else if (src_box->width > 0) {
            // The test above matters for the cast: a negative width would turn into a huge size_t.
            memcpy(to, from, static_cast<size_t>(src_box->width));
        }
        ctx->unmap_resource(ctx, dst_map);
    }
    // Also reached when the destination could not be mapped, so the source mapping is released on
    // that path too.
    ctx->unmap_resource(ctx, src_map);
}

// The four words of color are raw bits, read as signed, unsigned or float according to the surface
// format. The value is packed once and then repeated over the rectangle in each layer of the
// surface.
void util_fill_render_target(pipe_context *ctx, pipe_surface *surface, const uint32_t color[4],
                             uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    pipe_resource *res = surface->texture;
    if (res == nullptr) return;
    const util_format_desc *d = util_format_get_desc(surface->format);
    if (d == nullptr) return;
    uint32_t level = 0;
    uint32_t layers = 1;
    pipe_region box{};
    if (res->target == PIPE_TARGET_BUFFER) {
        uint32_t bytes = block_bytes(d);
        // Buffers are mapped by bytes while the surface counts elements: first_element 10, x 2 and
        // 4-byte pixels start at byte 48. y and height play no part for a buffer.
        box = {static_cast<int32_t>((surface->u.buf.first_element + x) * bytes), 0, 0,
               static_cast<int32_t>(width * bytes), 1, 1};
    } else {
        level = surface->u.tex.level;
        // last_layer is inclusive: layers 2 to 4 make 3.
        layers = static_cast<uint32_t>(surface->u.tex.last_layer - surface->u.tex.first_layer + 1);
        box = {static_cast<int32_t>(x), static_cast<int32_t>(y), surface->u.tex.first_layer,
               static_cast<int32_t>(width), static_cast<int32_t>(height),
               static_cast<int32_t>(layers)};
    }
    pipe_mapping *map = nullptr;
    uint8_t *dst = static_cast<uint8_t *>(ctx->map_resource(ctx, res, level, PIPE_MAP_WRITE, &box, &map));
    if (dst == nullptr) return;
    // Room for four 32-bit channels, zeroed so that a format without a pack function is filled
    // with zeros.
    uint8_t pixel[16] = {};
    // Integer formats are told apart first, because the same words read as floats would be
    // entirely different values.
    if (util_format_test_pure_sint(surface->format) && d->pack_rgba_sint != nullptr) {
        int32_t v[4];
        memcpy(v, color, sizeof v);
        d->pack_rgba_sint(pixel, 0, v, 0, 1, 1);
    } else if (util_format_test_pure_uint(surface->format) && d->pack_rgba_uint != nullptr) {
        d->pack_rgba_uint(pixel, 0, color, 0, 1, 1);
    } else {
        float f[4];
        memcpy(f, color, sizeof f);
        util_pack_color_value(f, surface->format, pixel);
    }
    if (res->target == PIPE_TARGET_BUFFER)
        util_fill_box_layers(dst, surface->format, map->stride, map->layer_stride, width, 1, 1, pixel);
    else
        util_fill_box_layers(dst, surface->format, map->stride, map->layer_stride, width, height,
                             layers, pixel);
    ctx->unmap_resource(ctx, map);
}

// Clears depth, stencil or both. If one part of a combined format is asked for, each pixel is read
// back to preserve the other; otherwise whole pixels are overwritten. Level and layers come from
// u.tex, so the surface has to be a texture one.
void util_fill_depth_stencil(pipe_context *ctx, pipe_surface *surface, uint32_t clear_flags,
                             double depth, uint32_t stencil, uint32_t x, uint32_t y,
                             uint32_t width, uint32_t height) {
    pipe_resource *res = surface->texture;
    if (res == nullptr) return;
    const util_format_desc *d = util_format_get_desc(surface->format);
    if (d == nullptr) return;
    uint32_t asked = clear_flags & (PIPE_CLEAR_DEPTH | PIPE_CLEAR_STENCIL);
    // Decided before mapping, because keeping old bits needs a mapping that can be read.
    bool rmw = (asked == PIPE_CLEAR_DEPTH || asked == PIPE_CLEAR_STENCIL) && has_depth(d) &&
               has_stencil(d);
    uint32_t layers = static_cast<uint32_t>(surface->u.tex.last_layer - surface->u.tex.first_layer + 1);
    pipe_region box{static_cast<int32_t>(x), static_cast<int32_t>(y), surface->u.tex.first_layer,
                    static_cast<int32_t>(width), static_cast<int32_t>(height),
                    static_cast<int32_t>(layers)};
    pipe_mapping *map = nullptr;
    uint8_t *dst = static_cast<uint8_t *>(ctx->map_resource(
        ctx, res, surface->u.tex.level, rmw ? PIPE_MAP_READ_WRITE : PIPE_MAP_WRITE, &box, &map));
    if (dst == nullptr) return;
    // Holds the bits of both parts; the rmw branches below mask out the one to preserve.
    uint64_t packed = util_pack_depth_stencil_value(surface->format, depth, stencil);
    uint32_t bytes = block_bytes(d);
    bool clearing_depth = asked == PIPE_CLEAR_DEPTH;
    for (uint32_t z = 0; z < layers; ++z) {
        // The product is taken in size_t, since stride times layer can pass 32 bits in a large
        // image.
        uint8_t *layer = dst + static_cast<size_t>(map->layer_stride) * z;
        for (uint32_t r = 0; r < height; ++r) {
            uint8_t *row = layer + static_cast<size_t>(map->stride) * r;
            switch (bytes) {
            case 1:
                memset(row, static_cast<int>(packed & 0xFF), width);
                break;
            case 2:
                for (uint32_t i = 0; i < width; ++i) store_u16(row + 2 * i, static_cast<uint32_t>(packed));
                break;
            case 4: {
                uint32_t v = static_cast<uint32_t>(packed);
                if (!rmw) {
                    for (uint32_t i = 0; i < width; ++i) store_u32(row + 4 * i, v);
                    break;
                }
                // keep: the bits of the part that is not cleared.
                bool z24s8 = surface->format == PIPE_FORMAT_Z24_UNORM_S8_UINT;
                // Z24_UNORM_S8_UINT has its stencil in the top byte; otherwise the low byte is
                // taken, as in S8_UINT_Z24_UNORM.
                uint32_t keep = clearing_depth ? (z24s8 ? 0xFF000000u : 0x000000FFu)
                                               : (z24s8 ? 0x00FFFFFFu : 0xFFFFFF00u);
                // Masked first because keep_bits_fill ORs the value in. Clearing stencil to 0x80
                // in Z24_UNORM_S8_UINT turns 0x12ABCDEF into 0x80ABCDEF.
                keep_bits_fill(row, width, v & ~keep, keep);
                break;
            }
            case 8:
                for (uint32_t i = 0; i < width; ++i) {
                    uint64_t w = packed;
                    if (rmw) {
                        uint64_t old;
                        memcpy(&old, row + 8 * i, 8);
                        // Depth is the low 32 bits and stencil the byte above. The top 24 bits
                        // belong to neither mask, so they come from the old pixel.
                        uint64_t replace = clearing_depth ? 0xFFFFFFFFull : 0xFFull << 32;
                        w = (packed & replace) | (old & ~replace);
                    }
                    memcpy(row + 8 * i, &w, 8);
                }
                break;
            default:
                break;
            }
        }
    }
    ctx->unmap_resource(ctx, map);
}

// Gives the channels a blit must write to replace whole pixels. Color formats answer RGBA even if
// they store fewer channels, so util_try_blit_as_copy then asks for the full color mask.
uint32_t util_format_channel_mask(pipe_format format) {
    const util_format_desc *d = util_format_get_desc(format);
    if (d == nullptr) return 0;
    if (d->colorspace != UTIL_FORMAT_COLORSPACE_ZS) return PIPE_MASK_RGBA;
    bool z = has_depth(d), s = has_stencil(d);
    if (z && s) return PIPE_MASK_ZS;
    if (z) return PIPE_MASK_Z;
    if (s) return PIPE_MASK_S;
    return PIPE_MASK_RGBA;
}

// A box that ends exactly at the level's edge fits. Negative box sizes are not tested here;
// util_try_blit_as_copy turns them away before it calls.
bool util_region_inside_level(const pipe_resource *r, const pipe_region *box, uint32_t level) {
    auto m = [level](uint32_t v) {
        // Sizes halve per level, rounding down, but not below 1: 100 is 12 at level 3 and 1 at
        // level 7. Shifting by 32 or more is undefined, hence the test on level.
        uint32_t s = level < 32 ? v >> level : 0;
        return s ? s : 1u;
    };
    int64_t w, h, d;
    switch (r->target) {
    // A buffer's width is used as it is, whatever the level.
    case PIPE_TARGET_BUFFER: w = r->width; h = 1; d = 1; break;
    case PIPE_TARGET_1D: w = m(r->width); h = 1; d = 1; break;
    case PIPE_TARGET_2D:
    case PIPE_TARGET_RECT: w = m(r->width); h = m(r->height); d = 1; break;
    case PIPE_TARGET_3D: w = m(r->width); h = m(r->height); d = m(r->depth); break;
    // Here z counts the six faces.
    case PIPE_TARGET_CUBE: w = m(r->width); h = m(r->height); d = 6; break;
    // Array layers do not shrink from level to level, unlike the depth of a 3D texture.
    case PIPE_TARGET_1D_ARRAY: w = m(r->width); h = 1; d = r->array_size; break;
    case PIPE_TARGET_2D_ARRAY:
    case PIPE_TARGET_CUBE_ARRAY: w = m(r->width); h = m(r->height); d = r->array_size; break;
    default: w = 1; h = 1; d = 1; break;
    }
    // In 64 bits: the sums cannot wrap.
    return box->x >= 0 && box->y >= 0 && box->z >= 0 &&
           int64_t{box->x} + box->width <= w && int64_t{box->y} + box->height <= h &&
           int64_t{box->z} + box->depth <= d;
}

// Returns true once the copy has been issued. It returns false, with nothing done, when the blit
// needs more than a raw copy can give, and the caller then has to carry it out another way.
bool util_try_blit_as_copy(pipe_context *ctx, const pipe_blit_request *blit) {
    pipe_resource *dst = blit->dst.resource, *src = blit->src.resource;
    if (dst == nullptr || src == nullptr) return false;
    // A view format that differs from the resource's own asks for reinterpretation, which the copy
    // call has no parameter for.
    if (src->format != blit->src.format || dst->format != blit->dst.format) return false;
    const util_format_desc *sd = util_format_get_desc(blit->src.format);
    const util_format_desc *dd = util_format_get_desc(blit->dst.format);
    if (sd == nullptr || dd == nullptr || !util_format_bits_compatible(sd, dd)) return false;
    uint32_t need = util_format_channel_mask(blit->dst.format);
    // A copy replaces whole pixels. A depth-only blit to a combined format lacks the stencil part
    // of the mask and is refused, as copying would overwrite stencil.
    if ((blit->mask & need) != need) return false;
    if (blit->filter != PIPE_TEX_FILTER_NEAREST || blit->scissor_enable) return false;
    const pipe_region &s = blit->src.box, &d = blit->dst.box;
    // Negative sizes mean a mirrored blit and unequal ones a scaled blit.
    if (s.width < 0 || s.height < 0 || s.depth < 0 || s.width != d.width ||
        s.height != d.height || s.depth != d.depth)
        return false;
    // Boxes that reach outside a level are refused rather than clipped.
    if (!util_region_inside_level(src, &s, blit->src.level) ||
        !util_region_inside_level(dst, &d, blit->dst.level))
        return false;
    // 0 and 1 both mean a single sample, so they have to compare equal.
    uint32_t ss = src->nr_samples ? src->nr_samples : 1, ds = dst->nr_samples ? dst->nr_samples : 1;
    if (ss != ds || blit->alpha_blend) return false;
    // The region test has shown x, y and z to be 0 or more, so the casts keep their values.
    ctx->copy_resource_region(ctx, dst, blit->dst.level, static_cast<uint32_t>(d.x),
                              static_cast<uint32_t>(d.y), static_cast<uint32_t>(d.z), src,
                              blit->src.level, &s);
    return true;
}
