// BPTC encoding: every BC7 block in mode 4 and every BC6H block with header 00011, with
// endpoints from splitting the block at its average luminance (and, for BC7, alpha).
#include <stddef.h>
#include <string.h>

#include "util/half_float.h"
#include "vorn/main/texcompress_bptc.h"

namespace {

// Cuts an image into 4x4 blocks and writes each as a 16-byte bit stream, lowest bit first. walk
// hands each block, with its width and height inside the image, to a block encoder. That encoder
// averages the texels below the mean and the rest into two endpoints, swaps them if the first
// texel's index would outgrow its field, then writes header, endpoints and indices through a
// bptc_bit_sink. The sink holds the output position and the bits that do not yet fill a byte, so
// fields must be put in stream order and total 128 bits for the last byte to be stored.
struct bptc_bit_sink {
    uint8_t *out;
    uint32_t pending;
    int pending_bits;
};

// The value must have no bits set at or above count: what is left over is ORed into pending and
// would leak into the next field. With 3 bits pending, a 10-bit put completes one byte with 5 bits
// and leaves 5 pending.
void bptc_put_bits(bptc_bit_sink *s, int count, uint32_t value) {
    while (count + s->pending_bits >= 8) {
        *s->out++ = static_cast<uint8_t>(s->pending | (value << s->pending_bits));
        const int used = 8 - s->pending_bits;
        value = used >= 32 ? 0 : value >> used;
        count -= used;
        s->pending = 0;
        s->pending_bits = 0;
    }
    s->pending |= (value << s->pending_bits) & 0xFF;
    s->pending_bits += count;
}

void put_zero_bits(bptc_bit_sink *s, int count) {
    for (; count > 16; count -= 16) bptc_put_bits(s, 16, 0);
    bptc_put_bits(s, count, 0);
}

// The fields add up to 5 + 2 + 1 header bits, 30 colour bits, 12 alpha bits, 31 colour index bits
// and 47 alpha index bits, which is 128. Both w and h must be at least 1, as n is a divisor.
void bc7_encode_block(const uint8_t *src, int stride, int w, int h, uint8_t *dst) {
    auto texel = [&](int x, int y) { return src + y * stride + 4 * x; };
    const int n = w * h;
    int sum_l = 0, sum_a = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t *p = texel(x, y);
            sum_l += p[0] + p[1] + p[2];
            sum_a += p[3];
        }
    const int avg_l = sum_l / n, avg_a = sum_a / n;
    int cnt0 = 0, acnt0 = 0, sum0[3] = {}, sum1[3] = {}, asum0 = 0, asum1 = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t *p = texel(x, y);
            const bool group0 = p[0] + p[1] + p[2] < avg_l;
            cnt0 += group0;
            for (int c = 0; c < 3; ++c) (group0 ? sum0 : sum1)[c] += p[c];
            if (p[3] < avg_a) {
                ++acnt0;
                asum0 += p[3];
            } else {
                asum1 += p[3];
            }
        }
    int e0[4], e1[4];
    for (int c = 0; c < 3; ++c) {
        // The brightest texel is never below the truncated average, so a flat block leaves group 0
        // empty. Both endpoints then become the plain mean, which also avoids dividing by zero.
        if (cnt0 == 0 || cnt0 == n) e0[c] = e1[c] = (sum0[c] + sum1[c]) / n;
        else {
            e0[c] = sum0[c] / cnt0;
            e1[c] = sum1[c] / (n - cnt0);
        }
    }
    if (acnt0 == 0 || acnt0 == n) e0[3] = e1[3] = (asum0 + asum1) / n;
    else {
        e0[3] = asum0 / acnt0;
        e1[3] = asum1 / (n - acnt0);
    }
    // Order the endpoints so that the first texel's indices fit their shortened fields.
    const uint8_t *first = texel(0, 0);
    int l0 = e0[0] + e0[1] + e0[2], l1 = e1[0] + e1[1] + e1[2];
    int mid = (l0 + l1) / 2;
    // The first colour index has one bit, so it must be 0 or 1. With the first texel on the same
    // side of the midpoint as e0, the index is at most 3 / 2, truncated to 1.
    if ((first[0] + first[1] + first[2] <= mid) != (l0 <= mid))
        for (int c = 0; c < 3; ++c) {
            const int t = e0[c];
            e0[c] = e1[c];
            e1[c] = t;
        }
    // Alpha is ordered on its own, since its indices are separate: 7 / 2 truncates to 3, which
    // fits the first texel's two bits.
    mid = (e0[3] + e1[3]) / 2;
    if ((first[3] <= mid) != (e0[3] <= mid)) {
        const int t = e0[3];
        e0[3] = e1[3];
        e1[3] = t;
    }
    bptc_bit_sink s{dst, 0, 0};
    bptc_put_bits(&s, 5, 16);
    bptc_put_bits(&s, 2, 0);
    // A zero selector gives colour the 2-bit indices and alpha the 3-bit ones, the order in which
    // they are written below.
    bptc_put_bits(&s, 1, 0);
    for (int c = 0; c < 3; ++c) {
        bptc_put_bits(&s, 5, static_cast<uint32_t>(e0[c] >> 3));
        bptc_put_bits(&s, 5, static_cast<uint32_t>(e1[c] >> 3));
    }
    bptc_put_bits(&s, 6, static_cast<uint32_t>(e0[3] >> 2));
    bptc_put_bits(&s, 6, static_cast<uint32_t>(e1[3] >> 2));
    l0 = e0[0] + e0[1] + e0[2];
    l1 = e1[0] + e1[1] + e1[2];
    // Equal sums would divide by zero below. Index 0 everywhere takes 1 + 15 * 2 = 31 bits and
    // picks e0.
    if (l0 == l1) {
        put_zero_bits(&s, 31);
    } else {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const uint8_t *p = texel(x, y);
                // Truncation means index 3 is reached only at l1 or beyond. For l0 = 100 and l1 =
                // 400, a sum of 250 gives 150 * 3 / 300 = 1.
                int index = (p[0] + p[1] + p[2] - l0) * 3 / (l1 - l0);
                index = index < 0 ? 0 : (index > 3 ? 3 : index);
                bptc_put_bits(&s, x == 0 && y == 0 ? 1 : 2, static_cast<uint32_t>(index));
            }
            // Texels outside a partial block still own index bits, so they are filled to keep the
            // next row at its place.
            if (w < 4) put_zero_bits(&s, 2 * (4 - w));
        }
        if (h < 4) put_zero_bits(&s, 8 * (4 - h));
    }
    if (e0[3] == e1[3]) {
        put_zero_bits(&s, 47);
    } else {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                int index = (texel(x, y)[3] - e0[3]) * 7 / (e1[3] - e0[3]);
                index = index < 0 ? 0 : (index > 7 ? 7 : index);
                bptc_put_bits(&s, x == 0 && y == 0 ? 2 : 3, static_cast<uint32_t>(index));
            }
            if (w < 4) put_zero_bits(&s, 3 * (4 - w));
        }
        if (h < 4) put_zero_bits(&s, 12 * (4 - h));
    }
}

// Inverts the decoder's final 31/64 (unsigned) or 31/32 (signed) scaling and keeps the top 10
// bits. The input must not exceed 65504: half 0x7BFF gives 1023 or 511, while infinity (0x7C00)
// would give 1024 or 512 and overflow the field.
uint32_t bc6h_quantize_endpoint(float x, bool is_signed) {
    const uint32_t h = util_half_from_float(x);
    if (is_signed) {
        const uint32_t m = h & 0x7FFF;
        uint32_t q = ((m * 32) / 31) / 64;
        // Negative values are stored as 10-bit two's complement, so -511 becomes 0x201.
        if (h & 0x8000) q = (0u - q) & 0x3FF;
        return q;
    }
    if (!(x > 0.0f)) return 0;
    return ((h * 64) / 31) / 64;
}

int32_t trunc_index(float v) {
    // Converting a NaN or out-of-range float to an integer is undefined in C++, so those give
    // index 0.
    if (!(v > -2147483648.0f && v < 2147483648.0f)) return 0;
    return static_cast<int32_t>(v);
}

void bc6h_encode_block(const uint8_t *src, int stride, int w, int h, uint8_t *dst, bool is_signed) {
    struct rgb {
        float v[3];
    };
    auto texel = [&](int x, int y) {
        rgb r;
        memcpy(r.v, src + y * stride + 12 * x, 12);
        return r;
    };
    const int n = w * h;
    float sum = 0.0f;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto p = texel(x, y);
            sum += p.v[0] + p.v[1] + p.v[2];
        }
    const float avg = sum / static_cast<float>(n);
    int cnt0 = 0;
    float sum0[3] = {}, sum1[3] = {};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto p = texel(x, y);
            const bool group0 = p.v[0] + p.v[1] + p.v[2] < avg;
            cnt0 += group0;
            for (int c = 0; c < 3; ++c) (group0 ? sum0 : sum1)[c] += p.v[c];
        }
    float e0[3], e1[3];
    for (int c = 0; c < 3; ++c) {
        if (cnt0 == 0 || cnt0 == n) e0[c] = e1[c] = (sum0[c] + sum1[c]) / static_cast<float>(n);
        else {
            e0[c] = sum0[c] / static_cast<float>(cnt0);
            e1[c] = sum1[c] / static_cast<float>(n - cnt0);
        }
    }
    const float lo = is_signed ? -65504.0f : 0.0f;
    for (float *e : {e0, e1})
        for (int c = 0; c < 3; ++c) {
            // The negated test also catches NaN, which becomes the lower bound, while infinity
            // becomes the largest finite half. This must precede the sums and the quantizer.
            if (!(e[c] <= 65504.0f)) e[c] = e[c] != e[c] ? lo : 65504.0f;
            if (e[c] < lo) e[c] = lo;
        }
    float l0 = e0[0] + e0[1] + e0[2], l1 = e1[0] + e1[1] + e1[2];
    const float mid = (l0 + l1) * 0.5f;
    const auto first = texel(0, 0);
    // The first index has three bits; on e0's side of the midpoint it is at most 15 / 2, truncated
    // to 7. The sums are swapped along with the endpoints because the indices are measured from
    // them.
    if ((first.v[0] + first.v[1] + first.v[2] <= mid) != (l0 <= mid)) {
        for (int c = 0; c < 3; ++c) {
            const float t = e0[c];
            e0[c] = e1[c];
            e1[c] = t;
        }
        const float t = l0;
        l0 = l1;
        l1 = t;
    }
    bptc_bit_sink s{dst, 0, 0};
    bptc_put_bits(&s, 5, 3);
    for (int c = 0; c < 3; ++c) bptc_put_bits(&s, 10, bc6h_quantize_endpoint(e0[c], is_signed));
    for (int c = 0; c < 3; ++c) bptc_put_bits(&s, 10, bc6h_quantize_endpoint(e1[c], is_signed));
    // Mode and endpoints fill 65 bits, so a flat block needs 3 + 15 * 4 = 63 zero index bits and
    // skips the division by zero.
    if (l0 == l1) {
        put_zero_bits(&s, 63);
        return;
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const auto p = texel(x, y);
            int index = trunc_index((p.v[0] + p.v[1] + p.v[2] - l0) * 15.0f / (l1 - l0));
            index = index < 0 ? 0 : (index > 15 ? 15 : index);
            bptc_put_bits(&s, x == 0 && y == 0 ? 3 : 4, static_cast<uint32_t>(index));
        }
        if (w < 4) put_zero_bits(&s, 4 * (4 - w));
    }
    if (h < 4) put_zero_bits(&s, 16 * (4 - h));
}

// Walks the 4x4 blocks; block rows start dst_row_stride apart (packed when it is smaller).
template <typename Encode>
void walk(int width, int height, const uint8_t *src, int src_row_stride, int texel_bytes, uint8_t *dst,
          int dst_row_stride, Encode encode) {
    const int block_row = 16 * ((width + 3) / 4);
    // dst already moves 16 bytes per block, so only the padding after a row is added. A width of
    // 10 makes 3 blocks, 48 bytes; a stride of 64 leaves a gap of 16.
    const ptrdiff_t gap = dst_row_stride >= block_row ? dst_row_stride - block_row : 0;
    for (int y = 0; y < height; y += 4) {
        for (int x = 0; x < width; x += 4, dst += 16) {
            const int w = width - x < 4 ? width - x : 4, h = height - y < 4 ? height - y : 4;
            encode(src + static_cast<ptrdiff_t>(y) * src_row_stride + static_cast<ptrdiff_t>(x) * texel_bytes, w, h, dst);
        }
        dst += gap;
    }
}

}  // namespace

void bc7_encode_image(int width, int height, const uint8_t *src, int src_row_stride, uint8_t *dst, int dst_row_stride) {
    walk(width, height, src, src_row_stride, 4, dst, dst_row_stride,
         [src_row_stride](const uint8_t *s, int w, int h, uint8_t *d) { bc7_encode_block(s, src_row_stride, w, h, d); });
}

// The source stride counts bytes, not floats, which is why the pointer is passed on as bytes.
void bc6h_encode_image(int width, int height, const float *src, int src_row_stride, uint8_t *dst, int dst_row_stride,
                       bool is_signed) {
    walk(width, height, reinterpret_cast<const uint8_t *>(src), src_row_stride, 12, dst, dst_row_stride,
         [src_row_stride, is_signed](const uint8_t *s, int w, int h, uint8_t *d) {
             bc6h_encode_block(s, src_row_stride, w, h, d, is_signed);
         });
}
