// FXT1 encoding: images padded to whole 8x4 blocks by repetition, and blocks written in the
// alpha mode (interpolated), the mixed mode with or without transparency, or as one
// all-transparent block.
#include <stddef.h>
#include <string.h>

#include "util/unique_buf.h"
#include "vorn/main/context.h"
#include "vorn/main/errors.h"
#include "vorn/main/texcompress_fxt1.h"

namespace {

using texel4 = uint8_t[4];

// Only four zero bytes count; opaque black (0, 0, 0, 255) does not.
bool transparent_black(const uint8_t *t) { return (t[0] | t[1] | t[2] | t[3]) == 0; }
// Alpha 253 to 255 passes as opaque, while (10, 0, 0, 0) is translucent and so forces its block
// into the alpha mode.
bool translucent(const uint8_t *t) { return !transparent_black(t) && t[3] < 253; }

// The range test precedes the cast because converting an out-of-range float is undefined; NaN
// fails the test too and gives 0.
int32_t trunc_int(float v) {
    if (!(v > -2147483648.0f && v < 2147483648.0f)) return 0;
    return static_cast<int32_t>(v);
}

// Indices of the texels first..last (stepping down) projected on the line V0-V1, highest L.
struct line {
    float iv[4];
    float b;
    int n, L;
    // Folds scale, offset and rounding into iv and b, so that index() needs one dot product. From
    // (0, 0, 0) to (30, 0, 0) with L = 3, iv[0] is 0.1 and b is 0.5: red 20 gives 2.5, so index 2.
    line(const float *v0, const float *v1, int channels, int highest) : n(channels), L(highest) {
        float d[4], dd = 0.0f, dv0 = 0.0f;
        for (int c = 0; c < n; ++c) {
            d[c] = v1[c] - v0[c];
            dd += d[c] * d[c];
        }
        for (int c = 0; c < n; ++c) dv0 = dv0 - d[c] * v0[c];
        // Equal end points make dd zero and iv and b NaN, which trunc_int turns into index 0 for
        // every texel.
        const float q = static_cast<float>(L) / dd;
        for (int c = 0; c < n; ++c) iv[c] = d[c] * q;
        b = dv0 * q + 0.5f;
    }
    uint32_t index(const uint8_t *x) const {
        float dot = 0.0f;
        for (int c = 0; c < n; ++c) dot += static_cast<float>(x[c]) * iv[c];
        const int32_t k = trunc_int(dot + b);
        return static_cast<uint32_t>(k < 0 ? 0 : (k > L ? L : k));
    }
};

// Index word of one half: texel t's index lands at bits 2t (relative to the half).
template <typename Index>
uint32_t half_word(int half, Index index_of) {
    uint32_t w = 0;
    // index_of gets block-wide texel numbers, 16 to 31 for the right half, and must return 0 to 3
    // or it would spill into a neighbour's bits.
    for (int t = 16 * half + 15; t >= 16 * half; --t) w = w * 4 + index_of(t);
    return w;
}

void put_words(uint8_t *dst, uint32_t w0, uint32_t w1, uint64_t hi) {
    const uint32_t w[4] = {w0, w1, static_cast<uint32_t>(hi), static_cast<uint32_t>(hi >> 32)};
    memcpy(dst, w, 16);
}

// Finds the darkest and brightest texel of each half, merges the closest left-right pair into a
// shared end e[1], and indexes each half along the line from its other end to e[1].
void fxt1_encode_alpha_block(uint8_t *dst, const texel4 *in) {
    int minv[2] = {0, 0}, maxv[2] = {0, 0};
    int64_t sums[2] = {0, 0};
    for (int half = 0; half < 2; ++half) {
        int n = 4;
        // When all sums tie, both ends stay on one texel and the search repeats with one channel
        // fewer: (10, 20, 30, 40) and (40, 30, 20, 10) tie at 100, then split into 60 and 90. If
        // every pass ties, the sixteen texels are identical.
        while (minv[half] == maxv[half] && n > 0) {
            int lowest = 2000, highest = -1;
            for (int t = 16 * half; t < 16 * half + 16; ++t) {
                int s = 0;
                for (int c = 0; c < n; ++c) s += in[t][c];
                if (s < lowest) {
                    lowest = s;
                    minv[half] = t;
                }
                if (s > highest) {
                    highest = s;
                    maxv[half] = t;
                }
                sums[half] += s;
            }
            --n;
        }
    }
    float tv[4][4];
    const int cand[4] = {minv[0], maxv[0], minv[1], maxv[1]};
    for (int k = 0; k < 4; ++k)
        for (int c = 0; c < 4; ++c) tv[k][c] = static_cast<float>(in[cand[k]][c]);
    static constexpr int pairs[4][2] = {{0, 2}, {0, 3}, {1, 2}, {1, 3}};
    float best = 1e9f;
    int u = 0, v = 2;
    for (const auto &p : pairs) {
        float d = 0.0f;
        for (int c = 0; c < 4; ++c) d += (tv[p[0]][c] - tv[p[1]][c]) * (tv[p[0]][c] - tv[p[1]][c]);
        if (d < best) {
            best = d;
            u = p[0];
            v = p[1];
        }
    }
    float e[3][4];
    const float sl = static_cast<float>(sums[0]), sr = static_cast<float>(sums[1]);
    for (int c = 0; c < 4; ++c) {
        e[0][c] = tv[u == 0 ? 1 : 0][c];
        // Each half's sum weighs its end: 80 at 1000 and 120 at 3000 give 110. The divisor is
        // nonzero because the block holds a translucent texel, which has a nonzero byte.
        e[1][c] = (tv[u][c] * sl + tv[v][c] * sr) / (sl + sr);
        e[2][c] = tv[v == 2 ? 3 : 2][c];
    }
    uint32_t w0 = 0, w1 = 0;
    // A flat half keeps word 0: index 0 already selects its own colour, e[0] here and e[2] on the
    // right.
    if (minv[0] != maxv[0]) {
        const line l(e[0], e[1], 4, 3);
        w0 = half_word(0, [&](int t) { return l.index(in[t]); });
    }
    if (minv[1] != maxv[1]) {
        const line l(e[2], e[1], 4, 3);
        w1 = half_word(1, [&](int t) { return l.index(in[t]); });
    }
    // The head ends up at bit 60, above three alphas and nine colour fields of 5 bits. The factor
    // 0.125 maps 255 to 31, so no field overflows into the next.
    uint64_t h = 7;
    for (int j = 2; j >= 0; --j) h = h * 32 + static_cast<uint64_t>(trunc_int(e[j][3] * 0.125f));
    for (int j = 2; j >= 0; --j)
        for (int c = 0; c < 3; ++c) h = h * 32 + static_cast<uint64_t>(trunc_int(e[j][c] * 0.125f));
    put_words(dst, w0, w1, h);
}

// The twelve 5-bit colour fields after the 3- or 4-bit head, colours 3 down to 0.
uint64_t mixed_high(uint64_t head, const uint8_t colours[4][3]) {
    uint64_t h = head;
    for (int k = 3; k >= 0; --k)
        for (int c = 0; c < 3; ++c) h = h * 32 + (colours[k][c] >> 3);
    return h;
}

// Index 3 is reserved for transparent black, which leaves 0 to 2 for the line between the darkest
// and brightest other texels.
void fxt1_encode_mixed_transparent_block(uint8_t *dst, const texel4 *in) {
    uint8_t colours[4][3] = {};
    uint32_t words[2];
    for (int half = 0; half < 2; ++half) {
        int lo = -1, hi = -1, lo_s = 0, hi_s = 0;
        for (int t = 16 * half; t < 16 * half + 16; ++t) {
            if (transparent_black(in[t])) continue;
            const int s = in[t][0] + in[t][1] + in[t][2];
            if (lo < 0 || s < lo_s) {
                lo = t;
                lo_s = s;
            }
            if (hi < 0 || s > hi_s) {
                hi = t;
                hi_s = s;
            }
        }
        if (lo < 0) {
            // Sixteen times index 3; the half's two colours keep their initial zeros.
            words[half] = 0xFFFFFFFFu;
            continue;
        }
        for (int c = 0; c < 3; ++c) {
            colours[2 * half][c] = in[lo][c];
            colours[2 * half + 1][c] = in[hi][c];
        }
        if (lo != hi) {
            float a[3], b[3];
            for (int c = 0; c < 3; ++c) {
                a[c] = in[lo][c];
                b[c] = in[hi][c];
            }
            const line l(a, b, 3, 2);
            words[half] = half_word(half, [&](int t) { return transparent_black(in[t]) ? 3u : l.index(in[t]); });
        } else {
            words[half] = half_word(half, [&](int t) { return transparent_black(in[t]) ? 3u : 0u; });
        }
    }
    // Bit 0 marks transparency; bits 2 and 1 restore green bit 2 of colours 3 and 1, which
    // mixed_high shifts out. With both greens 44 the head is 9 | 4 | 2 = 15.
    const uint64_t head = 9 | (colours[3][1] & 4) | ((colours[1][1] >> 1) & 2);
    put_words(dst, words[0], words[1], mixed_high(head, colours));
}

int fxt1_widest_channel(const texel4 *in) {
    int best = 0;
    double best_var = -1.0;
    for (int c = 0; c < 3; ++c) {
        double s = 0.0, s2 = 0.0;
        for (int t = 0; t < 16; ++t) {
            s += in[t][c];
            s2 += static_cast<double>(in[t][c]) * in[t][c];
        }
        // Mean of squares minus squared mean: eight texels at 0 and eight at 100 give 5000 - 2500
        // = 2500. Ties keep the earlier channel.
        const double var = s2 / 16.0 - s * s / 256.0;
        if (var > best_var) {
            best_var = var;
            best = c;
        }
    }
    return best;
}

void fxt1_encode_mixed_opaque_block(uint8_t *dst, const texel4 *in) {
    uint8_t colours[4][3];
    uint32_t words[2];
    for (int half = 0; half < 2; ++half) {
        const texel4 *h = in + 16 * half;
        const int c = fxt1_widest_channel(h);
        int lo = 0, hi = 0;
        for (int t = 1; t < 16; ++t) {
            if (h[t][c] < h[lo][c]) lo = t;
            if (h[t][c] > h[hi][c]) hi = t;
        }
        uint8_t *a = colours[2 * half], *b = colours[2 * half + 1];
        for (int k = 0; k < 3; ++k) {
            a[k] = h[lo][k];
            b[k] = h[hi][k];
        }
        words[half] = 0;
        // If the widest channel is flat, so are the others, and index 0 fits every texel. Equal
        // greens also satisfy the green-bit rule below.
        if (lo == hi) continue;
        float fa[3], fb[3];
        for (int k = 0; k < 3; ++k) {
            fa[k] = a[k];
            fb[k] = b[k];
        }
        const line l(fa, fb, 3, 3);
        uint32_t w = half_word(half, [&](int t) { return l.index(in[t]); });
        // The decoder recovers bit 2 of colour a's green from the first index's high bit.
        if (((w >> 1) & 1) != (((a[1] ^ b[1]) >> 2) & 1)) {
            // Swapping the ends and inverting each index (i becomes 3 - i) keeps the texels'
            // colours but flips that high bit, while the XOR of the greens stays. Greens 8 and 16
            // need a 0 there, so a first index of 2 becomes 1.
            for (int k = 0; k < 3; ++k) {
                const uint8_t t = a[k];
                a[k] = b[k];
                b[k] = t;
            }
            w = ~w;
        }
        words[half] = w;
    }
    // Built after the loop, since a swap may have changed colours 1 and 3.
    const uint64_t head = 8 | (colours[3][1] & 4) | ((colours[1][1] >> 1) & 2);
    put_words(dst, words[0], words[1], mixed_high(head, colours));
}

void fxt1_encode_block(uint8_t *dst, const uint8_t *const rows[4], int comps) {
    texel4 in[32];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 8; ++c) {
            // Numbered per 4x4 half: row 2, column 5 is 16 + 1 + 8 = 25.
            const int t = c < 4 ? c + 4 * r : 16 + (c - 4) + 4 * r;
            const uint8_t *p = rows[r] + c * comps;
            in[t][0] = p[0];
            in[t][1] = p[1];
            in[t][2] = p[2];
            in[t][3] = comps == 4 ? p[3] : 255;
        }
    if (comps == 3) {
        fxt1_encode_mixed_opaque_block(dst, in);
        return;
    }
    bool any_translucent = false, all_clear = true, any_clear = false;
    for (const texel4 &t : in) {
        any_translucent |= translucent(t);
        all_clear &= transparent_black(t);
        any_clear |= transparent_black(t);
    }
    // Translucency is tested first because the mixed mode has no partial alpha; past this test
    // each texel is either clear or near opaque.
    if (any_translucent) fxt1_encode_alpha_block(dst, in);
    else if (all_clear) put_words(dst, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu);
    else if (any_clear) fxt1_encode_mixed_transparent_block(dst, in);
    else fxt1_encode_mixed_opaque_block(dst, in);
}

}  // namespace

// Needs a positive width and height for the modulo. Padding 10x3 to 16x4 fills column 12 from
// column 2 and row 3 from row 0.
void _vorn_tile_image_to_size(int width, int height, int new_width, int new_height, int comps, const uint8_t *src,
                              int src_row_stride, uint8_t *dst) {
    for (int y = 0; y < new_height; ++y)
        for (int x = 0; x < new_width; ++x)
            memcpy(dst + (static_cast<size_t>(y) * new_width + x) * comps,
                   src + static_cast<ptrdiff_t>(y % height) * src_row_stride + static_cast<ptrdiff_t>(x % width) * comps,
                   static_cast<size_t>(comps));
}

bool fxt1_encode_image(int width, int height, int comps, const uint8_t *src, int src_row_stride, uint8_t *dst,
                       int dst_row_stride) {
    if (width <= 0 || height <= 0) return true;
    util_unique_buf padded;
    if (width % 8 != 0 || height % 4 != 0) {
        const int w = (width + 7) & ~7, h = (height + 3) & ~3;
        padded.reset(util_alloc(static_cast<size_t>(w) * h * comps));
        if (!padded) {
            if (gl_context_record *ctx = vorn_current()) _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "texture compression");
            return false;
        }
        _vorn_tile_image_to_size(width, height, w, h, comps, src, src_row_stride, static_cast<uint8_t *>(padded.get()));
        // From here on the loop reads the padded copy, which padded owns until the function
        // returns.
        src = static_cast<const uint8_t *>(padded.get());
        width = w;
        height = h;
        src_row_stride = comps * w;
    }
    const int block_row = 2 * width;
    // A stride below one block row, negative ones included, leaves no gap: the block rows are then
    // written back to back.
    const ptrdiff_t gap = dst_row_stride >= block_row ? dst_row_stride - block_row : 0;
    for (int y = 0; y < height; y += 4) {
        for (int x = 0; x < width; x += 8, dst += 16) {
            const uint8_t *rows[4];
            for (int r = 0; r < 4; ++r) rows[r] = src + static_cast<ptrdiff_t>(y + r) * src_row_stride + x * comps;
            fxt1_encode_block(dst, rows, comps);
        }
        dst += gap;
    }
    return true;
}
