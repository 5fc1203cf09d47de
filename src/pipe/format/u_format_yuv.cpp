// Subsampled 4:2:2 formats: two pixels per 32-bit block sharing two of their channels.
#include "pipe/format/u_format_conv.h"
#include "pipe/format/u_format_special.h"
#include "pipe/format/u_format_yuv.h"

// Converts between RGB and Y, U, V values, in float and in 8-bit integer arithmetic, and builds
// the row routines of the 4:2:2 formats on top. Each 4-byte block holds one own channel per pixel
// plus two channels shared by the pair. Unpacking looks up the byte positions for the layout,
// picks the pixel's own byte and rebuilds RGBA with opaque alpha. Packing encodes two neighbours,
// averages the shared channels and writes the whole block. The layout is a template parameter, so
// the choice between plain RGB and YUV is made at compile time.
void yuv_from_rgb_float(float r, float g, float b, uint8_t &y, uint8_t &u, uint8_t &v) {
    auto clamp01 = [](float x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); };
    r = clamp01(r);
    g = clamp01(g);
    b = clamp01(b);
    // A NaN passes the clamp and truncates to the low byte 0.
    y = static_cast<uint8_t>(16 + util_trunc_to_i32(255.0f * (0.257f * r + 0.504f * g + 0.098f * b)));
    // The weights sum to zero, so greys land on 128. Full blue gives 255 * 0.439 = 111.9, cut to
    // 111 and stored as 239; full yellow gives -111 and 17.
    u = static_cast<uint8_t>(128 + util_trunc_to_i32(255.0f * (0.439f * b - 0.148f * r - 0.291f * g)));
    v = static_cast<uint8_t>(128 + util_trunc_to_i32(255.0f * (0.439f * r - 0.368f * g - 0.071f * b)));
}

// Expands luma 16..235 to the full range: y = 235 with u = v = 128 gives 219 * 1.1643835 / 255,
// about 1.0. The result is not clamped, so y = 0 yields about -0.073 in each channel.
void rgb_float_from_yuv(uint8_t y, uint8_t u, uint8_t v, float rgb[3]) {
    const float k = static_cast<float>(1.0 / 255.0);
    const float yp = static_cast<float>(y - 16) * 1.1643835f;
    const float up = static_cast<float>(u - 128), vp = static_cast<float>(v - 128);
    rgb[0] = (yp + 1.596f * vp) * k;
    rgb[1] = (yp - 0.391f * up - 0.813f * vp) * k;
    rgb[2] = (yp + 2.018f * up) * k;
}

// Integer form with weights scaled by 256; the added 128 is half a unit, for rounding. White gives
// 220 * 255 + 128 = 56228, shifted to 219, plus 16 is 235. The U and V weights each sum to zero,
// so greys give 128.
void yuv_from_rgb_8unorm(int r, int g, int b, uint8_t &y, uint8_t &u, uint8_t &v) {
    // Arithmetic right shifts of possibly negative sums, written as floor divisions.
    auto sra8 = [](int x) { return x >= 0 ? x >> 8 : -((-x + 255) >> 8); };
    y = static_cast<uint8_t>(sra8(66 * r + 129 * g + 25 * b + 128) + 16);
    u = static_cast<uint8_t>(sra8(112 * b - 38 * r - 74 * g + 128) + 128);
    v = static_cast<uint8_t>(sra8(112 * r - 94 * g - 18 * b + 128) + 128);
}

void rgb_8unorm_from_yuv(uint8_t y, uint8_t u, uint8_t v, uint8_t rgb[3]) {
    // The negative branch rounds towards minus infinity: -257 becomes -((257 + 255) >> 8) = -2.
    auto sra8 = [](int x) { return x >= 0 ? x >> 8 : -((-x + 255) >> 8); };
    // Needed because many byte triples lie outside RGB: y = 255 with neutral chroma reaches 278
    // before the clamp.
    auto clamp = [](int x) { return static_cast<uint8_t>(x < 0 ? 0 : (x > 255 ? 255 : x)); };
    const int yp = y - 16, up = u - 128, vp = v - 128;
    rgb[0] = clamp(sra8(298 * yp + 409 * vp + 128));
    rgb[1] = clamp(sra8(298 * yp - 100 * up - 208 * vp + 128));
    rgb[2] = clamp(sra8(298 * yp + 516 * up + 128));
}

namespace {

constexpr bool is_yuv(subsampled_kind k) { return k == subsampled_kind::uyvy || k == subsampled_kind::yuyv; }

// Byte positions in the block: the per-pixel channel of pixels 0 and 1 and the two shared
// channels (R and B, or U and V).
struct block_map {
    uint8_t own0, own1, shared_a, shared_b;
};
// The entries follow the field order own0, own1, shared_a, shared_b. For uyvy, {1, 3, 0, 2} means
// U in byte 0, the first Y in 1, V in 2 and the second Y in 3.
constexpr block_map map_of(subsampled_kind k) {
    switch (k) {
    case subsampled_kind::r8g8_b8g8: return {1, 3, 0, 2};
    case subsampled_kind::g8r8_g8b8: return {0, 2, 1, 3};
    case subsampled_kind::uyvy: return {1, 3, 0, 2};
    default: return {0, 2, 1, 3};
    }
}

// Rounds halves up: 10 and 11 give 11. The sum is computed as int, so 255 + 255 + 1 does not wrap.
uint8_t avg(uint8_t a, uint8_t b) { return static_cast<uint8_t>((a + b + 1) >> 1); }
const float k255 = static_cast<float>(1.0 / 255.0);

// i is 0 or 1 and selects only the own byte; both pixels of a block read the same shared pair. YUV
// results may fall outside 0..1.
template <subsampled_kind K>
void decode_f(const uint8_t *blk, unsigned i, float *o) {
    constexpr block_map m = map_of(K);
    const uint8_t own = blk[i ? m.own1 : m.own0];
    if constexpr (is_yuv(K)) {
        rgb_float_from_yuv(own, blk[m.shared_a], blk[m.shared_b], o);
    } else {
        o[0] = blk[m.shared_a] * k255;
        o[1] = own * k255;
        o[2] = blk[m.shared_b] * k255;
    }
    o[3] = 1.0f;
}

// The 8-bit counterpart of decode_f: RGB layouts copy their bytes unchanged, while YUV layouts go
// through the clamped integer conversion.
template <subsampled_kind K>
void decode_8(const uint8_t *blk, unsigned i, uint8_t *o) {
    constexpr block_map m = map_of(K);
    const uint8_t own = blk[i ? m.own1 : m.own0];
    if constexpr (is_yuv(K)) {
        rgb_8unorm_from_yuv(own, blk[m.shared_a], blk[m.shared_b], o);
    } else {
        o[0] = blk[m.shared_a];
        o[1] = own;
        o[2] = blk[m.shared_b];
    }
    o[3] = 255;
}

// Per pixel: own channel and the two shared channels before averaging.
template <subsampled_kind K, typename T>
void encode_pixel(const T *p, uint8_t &own, uint8_t &a, uint8_t &b) {
    if constexpr (is_yuv(K)) {
        if constexpr (sizeof(T) == 1) yuv_from_rgb_8unorm(p[0], p[1], p[2], own, a, b);
        else yuv_from_rgb_float(p[0], p[1], p[2], own, a, b);
    } else {
        if constexpr (sizeof(T) == 1) {
            own = p[1];
            a = p[0];
            b = p[2];
        } else {
            own = util_float_to_unorm8(p[1]);
            a = util_float_to_unorm8(p[0]);
            b = util_float_to_unorm8(p[2]);
        }
    }
}

template <subsampled_kind K, typename T>
void encode_block(uint8_t *blk, const T *p0, const T *p1) {
    constexpr block_map m = map_of(K);
    uint8_t own0, a0, b0;
    encode_pixel<K>(p0, own0, a0, b0);
    blk[m.own0] = own0;
    // A null p1 marks the unpaired last pixel of an odd-width row. Its shared channels are stored
    // without averaging, and the missing neighbour's own byte is zeroed so that the whole block is
    // defined.
    if (!p1) {
        blk[m.shared_a] = a0;
        blk[m.shared_b] = b0;
        blk[m.own1] = 0;
        return;
    }
    uint8_t own1, a1, b1;
    encode_pixel<K>(p1, own1, a1, b1);
    blk[m.own1] = own1;
    if constexpr (!is_yuv(K) && sizeof(T) == 4) {
        // Shared RGB channels are averaged as floats before the one conversion.
        blk[m.shared_a] = util_float_to_unorm8((p0[0] + p1[0]) * 0.5f);
        blk[m.shared_b] = util_float_to_unorm8((p0[2] + p1[2]) * 0.5f);
    } else {
        // YUV and 8-bit sources average the bytes already encoded for each pixel.
        blk[m.shared_a] = avg(a0, a1);
        blk[m.shared_b] = avg(b0, b1);
    }
}

// Strides are in bytes while p counts elements, so 4-byte types divide by 4; their strides should
// be multiples of 4.
template <typename W>
W *next_row(W *p, unsigned stride) {
    return sizeof(W) == 1 ? p + stride : p + stride / 4;
}

// Pixel x lies in block x / 2: pixel 5 reads the block at byte 8 as its second pixel. An odd width
// leaves the last block's second pixel unread.
template <subsampled_kind K, typename W, typename Dec>
void unpack_rows(W *dst, unsigned ds, const uint8_t *src, unsigned ss, unsigned w, unsigned h, Dec dec) {
    for (unsigned y = 0; y < h; ++y) {
        for (unsigned x = 0; x < w; ++x) dec(src + (x / 2) * 4, x & 1, dst + 4 * x);
        src += ss;
        dst = next_row(dst, ds);
    }
}

// Whole blocks are written, so a width of 5 fills three blocks, 12 bytes per row, the last with a
// null second pixel.
template <subsampled_kind K, typename W>
void pack_rows(uint8_t *dst, unsigned ds, const W *src, unsigned ss, unsigned w, unsigned h) {
    for (unsigned y = 0; y < h; ++y) {
        for (unsigned x = 0; x < w; x += 2)
            encode_block<K>(dst + (x / 2) * 4, src + 4 * x, x + 1 < w ? src + 4 * (x + 1) : nullptr);
        dst += ds;
        src = next_row(src, ss);
    }
}

}  // namespace

template <subsampled_kind K>
void util_subsampled_ops<K>::unpack_rgba_8unorm(uint8_t *d, unsigned ds, const uint8_t *s,
                                                unsigned ss, unsigned w, unsigned h) {
    unpack_rows<K>(d, ds, s, ss, w, h, decode_8<K>);
}
template <subsampled_kind K>
void util_subsampled_ops<K>::pack_rgba_8unorm(uint8_t *d, unsigned ds, const uint8_t *s,
                                              unsigned ss, unsigned w, unsigned h) {
    pack_rows<K>(d, ds, s, ss, w, h);
}
template <subsampled_kind K>
void util_subsampled_ops<K>::fetch_rgba_8unorm(uint8_t *, const uint8_t *, unsigned, unsigned) {}
template <subsampled_kind K>
void util_subsampled_ops<K>::unpack_rgba_float(float *d, unsigned ds, const uint8_t *s,
                                               unsigned ss, unsigned w, unsigned h) {
    unpack_rows<K>(d, ds, s, ss, w, h, decode_f<K>);
}
template <subsampled_kind K>
void util_subsampled_ops<K>::pack_rgba_float(uint8_t *d, unsigned ds, const float *s,
                                             unsigned ss, unsigned w, unsigned h) {
    pack_rows<K>(d, ds, s, ss, w, h);
}
// s already points at the block, and i & 1 selects the pixel in it. The row index is ignored
// because a block is one row tall.
template <subsampled_kind K>
void util_subsampled_ops<K>::fetch_rgba_float(float *d, const uint8_t *s, unsigned i, unsigned) {
    decode_f<K>(s, i & 1, d);
}

// The member templates are defined in this source file, so users elsewhere link against these
// instantiations; a further kind needs its own line here.
template struct util_subsampled_ops<subsampled_kind::uyvy>;
template struct util_subsampled_ops<subsampled_kind::yuyv>;
template struct util_subsampled_ops<subsampled_kind::r8g8_b8g8>;
template struct util_subsampled_ops<subsampled_kind::g8r8_g8b8>;
