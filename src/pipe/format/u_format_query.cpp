// Format predicates, the raw-copy and 8-bit-fit tests, rectangle operations and swizzles.
#include "pipe/format/u_format.h"
#include "pipe/format/u_format_s3tc.h"
#include "pipe/p_defines.h"

namespace {

// Answers questions about pixel formats from their descriptors, moves rectangles between stored
// images and RGBA arrays, and combines or applies channel swizzles. The predicates that take a
// format look up its descriptor on each call and accept a null one: util_format_test_supported
// then answers true, the others false. The functions that take a descriptor, and the rectangle
// functions, read it unchecked, so their callers must pass a known format. No state is kept here;
// the one shared value read is the S3TC availability flag.
const util_format_channel_desc *first_nonvoid(const util_format_desc *d) {
    if (!d) return nullptr;
    // The first channel that is not padding speaks for the whole format, so where channels differ
    // in type the type tests below describe only that one.
    for (const auto &c : d->channel)
        if (c.type != UTIL_FORMAT_TYPE_VOID) return &c;
    return nullptr;
}

bool is_color(const util_format_desc *d) {
    // sRGB counts as colour here. Depth/stencil formats fail this test, and with it every swizzle
    // test and the alpha test.
    return d->colorspace == UTIL_FORMAT_COLORSPACE_RGB || d->colorspace == UTIL_FORMAT_COLORSPACE_SRGB;
}

bool swizzle_is(const util_format_desc *d, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return d && is_color(d) && d->swizzle[0] == r && d->swizzle[1] == g && d->swizzle[2] == b &&
           d->swizzle[3] == a;
}

// Byte offset of block (x, y) of a stored image, in unsigned 32-bit arithmetic.
uint32_t stored_offset(const util_format_desc *d, unsigned stride, unsigned x, unsigned y) {
    // Stride is in bytes per row of blocks. With 64-bit blocks, a stride of 256 and block (3, 2),
    // the offset is 2 * 256 + 3 * 8 = 536.
    return y * stride + x * (d->block_bits / 8);
}

}  // namespace

unsigned util_format_get_blocksize(pipe_format format) {
    const util_format_desc *d = util_format_get_desc(format);
    if (!d) return 1;
    const unsigned bytes = d->block_bits / 8;
    // A block of fewer than 8 bits divides down to 0 bytes; returning 1 lets callers divide by the
    // result.
    return bytes ? bytes : 1;
}

bool util_format_test_float(pipe_format f) {
    const auto *c = first_nonvoid(util_format_get_desc(f));
    return c && c->type == UTIL_FORMAT_TYPE_FLOAT;
}
bool util_format_test_pure_integer(pipe_format f) {
    const auto *c = first_nonvoid(util_format_get_desc(f));
    return c && c->pure_integer;
}
bool util_format_test_pure_uint(pipe_format f) {
    const auto *c = first_nonvoid(util_format_get_desc(f));
    return c && c->pure_integer && c->type == UTIL_FORMAT_TYPE_UNSIGNED;
}
bool util_format_test_pure_sint(pipe_format f) {
    const auto *c = first_nonvoid(util_format_get_desc(f));
    return c && c->pure_integer && c->type == UTIL_FORMAT_TYPE_SIGNED;
}
bool util_format_test_snorm(pipe_format f) {
    const util_format_desc *d = util_format_get_desc(f);
    const auto *c = first_nonvoid(d);
    // A non-null c implies a non-null d, so d may be read after the first test.
    return c && !d->is_mixed && c->type == UTIL_FORMAT_TYPE_SIGNED && c->normalized && !c->pure_integer;
}
bool util_format_test_has_alpha(pipe_format f) {
    const util_format_desc *d = util_format_get_desc(f);
    // Only a constant one counts as missing alpha.
    return d && is_color(d) && d->swizzle[3] != UTIL_FORMAT_SWIZZLE_1;
}
bool util_format_test_luminance(pipe_format f) {
    // Channel 0 feeds red, green and blue while alpha is the constant one. The tests below differ
    // only in this pattern; channel sizes and types play no part.
    return swizzle_is(util_format_get_desc(f), 0, 0, 0, UTIL_FORMAT_SWIZZLE_1);
}
bool util_format_test_luminance_alpha(pipe_format f) {
    return swizzle_is(util_format_get_desc(f), 0, 0, 0, 1);
}
bool util_format_test_intensity(pipe_format f) {
    return swizzle_is(util_format_get_desc(f), 0, 0, 0, 0);
}
bool util_format_test_alpha(pipe_format f) {
    return swizzle_is(util_format_get_desc(f), UTIL_FORMAT_SWIZZLE_0, UTIL_FORMAT_SWIZZLE_0,
                      UTIL_FORMAT_SWIZZLE_0, 0);
}
bool util_format_test_subsampled_422(pipe_format f) {
    const util_format_desc *d = util_format_get_desc(f);
    // Two pixels share one 32-bit block, which is 16 bits per pixel.
    return d && d->layout == UTIL_FORMAT_LAYOUT_SUBSAMPLED && d->block_width == 2 &&
           d->block_height == 1 && d->block_bits == 32;
}
bool util_format_test_depth_or_stencil(pipe_format f) {
    const util_format_desc *d = util_format_get_desc(f);
    return d && d->colorspace == UTIL_FORMAT_COLORSPACE_ZS;
}

bool util_format_test_supported(pipe_format f, uint32_t bind) {
    const util_format_desc *d = util_format_get_desc(f);
    if (!d) return true;
    // The acquire load pairs with a release store of the flag: a thread that reads true also sees
    // what was written before that store.
    if (d->layout == UTIL_FORMAT_LAYOUT_S3TC && !util_format_s3tc_available.load(std::memory_order_acquire))
        return false;
    // Float formats are refused only when a render target is asked for, and the two packed formats
    // named here are let through. The same format with other bind bits passes.
    if ((bind & PIPE_BIND_RENDER_TARGET) && util_format_test_float(f) &&
        f != PIPE_FORMAT_R11G11B10_FLOAT && f != PIPE_FORMAT_R9G9B9E5_FLOAT)
        return false;
    return true;
}

double util_format_min_resolvable_depth(const util_format_desc *d) {
    const uint8_t s = d->swizzle[0];
    // A selector above 3 is a constant and names no channel, so it must not index the channel
    // array.
    if (s <= 3) {
        const util_format_channel_desc &c = d->channel[s];
        if (c.type == UTIL_FORMAT_TYPE_UNSIGNED && c.normalized) {
            // Shifting a 64-bit value by 64 is undefined, hence the separate case. A 16-bit
            // channel gives 65535 and so a step of 1/65535.
            const uint64_t max = c.size >= 64 ? ~uint64_t(0) : (uint64_t(1) << c.size) - 1;
            return 1.0 / static_cast<double>(max);
        }
    }
    // Any other depth channel, such as a float one, gets the step of a 24-bit normalized depth,
    // 1/16777215.
    return 1.0 / static_cast<double>((1u << 24) - 1);
}

bool util_format_bits_compatible(const util_format_desc *src, const util_format_desc *dst) {
    if (src == dst || src->format == dst->format) return true;
    if (src->layout != UTIL_FORMAT_LAYOUT_PLAIN || dst->layout != UTIL_FORMAT_LAYOUT_PLAIN) return false;
    if (src->block_bits != dst->block_bits || src->nr_channels != dst->nr_channels ||
        src->colorspace != dst->colorspace)
        return false;
    // All four slots are compared, padding included, so that every channel sits at the same bits
    // on both sides.
    for (int k = 0; k < 4; ++k)
        if (src->channel[k].size != dst->channel[k].size) return false;
    for (int i = 0; i < 4; ++i) {
        const uint8_t c = dst->swizzle[i];
        // Constants in dst need nothing from src, which makes the test one-sided. A src that
        // stores alpha may be copied to a dst that reads alpha as one, but not the other way
        // round, because dst would then read padding as alpha.
        if (c > 3) continue;
        if (src->swizzle[i] != c) return false;
        if (src->channel[c].type != dst->channel[c].type ||
            src->channel[c].normalized != dst->channel[c].normalized)
            return false;
    }
    return true;
}

bool util_format_test_fits_unorm8(const util_format_desc *d) {
    // Tested before the layout, since an sRGB format with 8-bit or S3TC storage would pass the
    // cases below.
    if (d->colorspace == UTIL_FORMAT_COLORSPACE_SRGB) return false;
    switch (d->layout) {
    case UTIL_FORMAT_LAYOUT_PLAIN:
        for (unsigned k = 0; k < d->nr_channels; ++k) {
            const util_format_channel_desc &c = d->channel[k];
            if (c.type == UTIL_FORMAT_TYPE_VOID) continue;
            // A 5-6-5 format passes; a 10-bit channel, a signed one or an unnormalized integer
            // fails.
            if (!(c.type == UTIL_FORMAT_TYPE_UNSIGNED && c.normalized && c.size <= 8)) return false;
        }
        return true;
    case UTIL_FORMAT_LAYOUT_S3TC:
        return true;
    case UTIL_FORMAT_LAYOUT_RGTC:
        return d->format != PIPE_FORMAT_RGTC1_SNORM && d->format != PIPE_FORMAT_RGTC2_SNORM &&
               d->format != PIPE_FORMAT_LATC1_SNORM && d->format != PIPE_FORMAT_LATC2_SNORM;
    case UTIL_FORMAT_LAYOUT_BPTC:
        return d->format == PIPE_FORMAT_BPTC_RGBA_UNORM;
    default:
        // Remaining layouts are accepted by format name, so a format added to one of them is
        // refused until it is listed here.
        return d->format == PIPE_FORMAT_UYVY || d->format == PIPE_FORMAT_YUYV ||
               d->format == PIPE_FORMAT_R8G8_B8G8_UNORM || d->format == PIPE_FORMAT_G8R8_G8B8_UNORM ||
               d->format == PIPE_FORMAT_R1_UNORM;
    }
}

// Each use defines a read and a write function for one RGBA element type. Only the stored image is
// offset by (x, y), counted in blocks; the RGBA array starts at its first element. Strides go to
// the descriptor's routine unchanged.
#define UTIL_FORMAT_RECT_OPS(kind, type, unpack, pack)                                            \
    void util_format_read_rgba_##kind(pipe_format format, type *dst, unsigned dst_stride,          \
                                      const void *src, unsigned src_stride, unsigned x,            \
                                      unsigned y, unsigned w, unsigned h) {                        \
        const util_format_desc *d = util_format_get_desc(format);                                  \
        const uint8_t *s = static_cast<const uint8_t *>(src) + stored_offset(d, src_stride, x, y); \
        d->unpack(dst, dst_stride, s, src_stride, w, h);                                           \
    }                                                                                              \
    void util_format_write_rgba_##kind(pipe_format format, const type *src, unsigned src_stride,   \
                                       void *dst, unsigned dst_stride, unsigned x, unsigned y,     \
                                       unsigned w, unsigned h) {                                   \
        const util_format_desc *d = util_format_get_desc(format);                                  \
        uint8_t *o = static_cast<uint8_t *>(dst) + stored_offset(d, dst_stride, x, y);             \
        d->pack(o, dst_stride, src, src_stride, w, h);                                             \
    }

UTIL_FORMAT_RECT_OPS(float, float, unpack_rgba_float, pack_rgba_float)
UTIL_FORMAT_RECT_OPS(8unorm, uint8_t, unpack_rgba_8unorm, pack_rgba_8unorm)
UTIL_FORMAT_RECT_OPS(uint, uint32_t, unpack_rgba_uint, pack_rgba_uint)
UTIL_FORMAT_RECT_OPS(sint, int32_t, unpack_rgba_sint, pack_rgba_sint)

// Built in a temporary first: result may be one of the inputs.
void util_format_swizzle_compose(const uint8_t first[4], const uint8_t second[4], uint8_t result[4]) {
    uint8_t out[4];
    // Applying the result equals applying first and then second. With first {2, 1, 0, 3} and
    // second {0, 0, 0, one} the result is {2, 2, 2, one}. Constants in first are carried along by
    // the lookup.
    for (int i = 0; i < 4; ++i) out[i] = second[i] <= 3 ? first[second[i]] : second[i];
    for (int i = 0; i < 4; ++i) result[i] = out[i];
}

void util_format_swizzle_color(uint32_t dst[4], const uint32_t src[4], const uint8_t swizzle[4],
                               bool is_integer) {
    // Collected here so that dst may be the same array as src.
    uint32_t out[4];
    for (int i = 0; i < 4; ++i) {
        const uint8_t s = swizzle[i];
        if (s <= 3) out[i] = src[s];
        else if (s == UTIL_FORMAT_SWIZZLE_1) out[i] = is_integer ? 1u : 0x3F800000u;
        else out[i] = 0;
    }
    for (int i = 0; i < 4; ++i) dst[i] = out[i];
}

void util_format_swizzle_rgba_float(float dst[4], const float src[4], const uint8_t swizzle[4]) {
    // Starting from the old dst means a selector that is neither a channel nor a constant zero or
    // one leaves its component unchanged; dst must therefore hold values on entry.
    float out[4] = {dst[0], dst[1], dst[2], dst[3]};
    for (int i = 0; i < 4; ++i) {
        const uint8_t s = swizzle[i];
        if (s <= 3) out[i] = src[s];
        else if (s == UTIL_FORMAT_SWIZZLE_0) out[i] = 0.0f;
        else if (s == UTIL_FORMAT_SWIZZLE_1) out[i] = 1.0f;
    }
    for (int i = 0; i < 4; ++i) dst[i] = out[i];
}

void util_format_unswizzle_rgba_float(float dst[4], const float src[4], const uint8_t swizzle[4]) {
    // The copy allows dst to be src; otherwise an early write could overwrite a component still to
    // be read.
    float in[4] = {src[0], src[1], src[2], src[3]};
    // Component i goes back to the channel it came from, and constants are dropped. With {0, 0, 0,
    // 1}, channel 0 ends with src[2], the last writer, channel 1 gets src[3], and channels 2 and 3
    // keep their old values.
    for (int i = 0; i < 4; ++i)
        if (swizzle[i] <= 3) dst[swizzle[i]] = in[i];
}
