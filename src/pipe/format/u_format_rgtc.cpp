// RGTC block codec and the slots of the RGTC and LATC formats.
#include "pipe/format/u_format_rgtc.h"

#include <stdio.h>

#include <type_traits>

#include "pipe/format/u_format_conv.h"
#include "pipe/format/u_format_special.h"

namespace {

// Palette value of index k for endpoints e0, e1 (int: unsigned or signed form).
template <bool sgn>
int palette(int e0, int e1, unsigned k) {
    if (k == 0) return e0;
    if (k == 1) return e1;
    // The order of the endpoints is the mode switch: e0 > e1 selects eight interpolated values,
    // anything else, equal endpoints included, six values plus the two limits. Encoders must store
    // the endpoints in the matching order.
    if (e0 > e1) {
        // For endpoints 255 and 0, index 2 gives 1530 / 7 = 218 and index 5 gives 765 / 7 = 109.
        // Integer division truncates toward zero, so negative results round upward.
        if (k <= 5) return ((8 - static_cast<int>(k)) * e0 + (static_cast<int>(k) - 1) * e1) / 7;
        if (k == 6) return (2 * e0 + 5 * e1) / 7;
        return (e0 + 6 * e1) / 7;
    }
    // For endpoints 10 and 60, indices 2 to 5 give 20, 30, 40 and 50.
    if (k <= 5) return ((6 - static_cast<int>(k)) * e0 + (static_cast<int>(k) - 1) * e1) / 5;
    if (k == 6) return sgn ? -128 : 0;
    return sgn ? 127 : 255;
}

// The same value without rounding: the interpolations in floating point, as the format
// defines them.
template <bool sgn>
float palette_exact(int e0, int e1, unsigned k) {
    // The weights must be signed: with an unsigned k, a negative endpoint would be converted to a
    // huge unsigned value.
    const int i = static_cast<int>(k);
    if (k < 2) return static_cast<float>(k == 0 ? e0 : e1);
    // The weighted sum is an exact integer and only the division rounds. Endpoints 255 and 0 with
    // index 2 give about 218.571, where palette gives 218.
    if (e0 > e1) return static_cast<float>((8 - i) * e0 + (i - 1) * e1) / 7.0f;
    if (k <= 5) return static_cast<float>((6 - i) * e0 + (i - 1) * e1) / 5.0f;
    if (k == 6) return sgn ? -128.0f : 0.0f;
    return sgn ? 127.0f : 255.0f;
}

// The endpoints and the index of texel (x, y).
template <bool sgn>
void texel_code(unsigned row_width, const uint8_t *data, unsigned x, unsigned y, unsigned bpt, int *e0, int *e1,
                unsigned *idx) {
    // The width is rounded up to whole blocks, and bpt is the number of 8-byte channel blocks
    // stored per 4x4 tile. With row_width 10 and bpt 1, texel (5, 6) is in block 1 * 3 + 1 = 4, at
    // byte 32. A row_width of 0 cancels the row term, leaving y to pick a row inside the block.
    const uint8_t *blk = data + 8u * bpt * ((y / 4) * ((row_width + 3) / 4) + x / 4);
    // Indices take 3 bits each, row by row, after the two endpoint bytes. Texel (1, 1) starts at
    // bit 15, so its low bit is the top bit of byte 3 and the other two are in byte 4.
    const unsigned p = 3 * (4 * (y % 4) + (x % 4));
    const uint8_t lo = blk[2 + p / 8];
    // The last texel starts at bit 45 and fits in byte 7. Without the test, byte 8 would be read,
    // which is past the block.
    const uint8_t hi = 3 + p / 8 < 8 ? blk[3 + p / 8] : 0;
    *idx = static_cast<uint8_t>((lo >> (p % 8)) | (hi << (8 - p % 8))) & 7u;
    *e0 = sgn ? static_cast<int8_t>(blk[0]) : blk[0];
    *e1 = sgn ? static_cast<int8_t>(blk[1]) : blk[1];
}

template <bool sgn>
int fetch(unsigned row_width, const uint8_t *data, unsigned x, unsigned y, unsigned bpt) {
    int e0, e1;
    unsigned idx;
    // The same endpoint and index extraction serves the exact variant, so the two differ only in
    // rounding.
    texel_code<sgn>(row_width, data, x, y, bpt, &e0, &e1, &idx);
    return palette<sgn>(e0, e1, idx);
}

void write_indices(uint8_t *dst, const unsigned idx[16]) {
    uint64_t bits = 0;
    // This is the layout texel_code reads: texel t occupies bits 3t to 3t + 2, lowest byte first.
    // The two endpoint bytes before it are left to the caller.
    for (unsigned t = 0; t < 16; ++t) bits |= uint64_t(idx[t] & 7u) << (3 * t);
    for (unsigned b = 0; b < 6; ++b) dst[2 + b] = static_cast<uint8_t>(bits >> (8 * b));
}

// Candidate C: six-value endpoints refined from the texels; returns its squared error.
template <bool sgn>
uint32_t refine(const int *vals, const unsigned *pos, unsigned n, int mn, int mx, unsigned ic[16],
                int &t0, int &t1) {
    const int lo_limit = sgn ? -128 : 0, hi_limit = sgn ? 127 : 255;
    auto sq = [](int e) { return static_cast<uint32_t>(e * e); };
    // A margin that keeps texels near the limits from setting the endpoints. In the unsigned form,
    // mn 3 and mx 143 give 5: texels up to 5 do not lower t0, and texels from 250 up do not raise
    // t1.
    const int dist = (mx - mn) / 28;
    t0 = hi_limit;
    t1 = lo_limit;
    for (unsigned t = 0; t < n; ++t) {
        const int v = vals[t];
        if (v > t1 && v < hi_limit - dist) t1 = v;
        if (v < t0 && v > dist) t0 = v;
    }
    // Reached when no texel was accepted or the accepted ones do not span a range. The replacement
    // lies one step inside each limit, 1 and 254 in the unsigned form.
    if (t1 <= t0) {
        t0 = lo_limit + 1;
        t1 = hi_limit - 1;
    }
    int e[5];
    // Midpoints between neighbouring palette values, in ascending order. For t0 0 and t1 100 the
    // palette is 0, 20, 40, 60, 80, 100 and the midpoints are 10, 30, 50, 70, 90.
    for (int k = 0; k < 5; ++k) e[k] = ((9 - 2 * k) * t0 + (2 * k + 1) * t1) / 10;
    int lsum = 0, hsum = 0, lcnt = 0, hcnt = 0;
    for (unsigned t = 0; t < n; ++t) {
        const int v = vals[t];
        // Texels that will take a limit code must not pull on the endpoints. In the unsigned form
        // with t0 40 and t1 200, those up to 20 and those above 227 are skipped.
        if (v <= t0 / 2 || v > (t1 + hi_limit) / 2) continue;
        if (v <= e[0]) {
            lsum += v - t0;
            ++lcnt;
        } else if (v > e[4]) {
            hsum += v - t1;
            ++hcnt;
        } else {
            // The distance from the nearest interpolated value. It is added to both sums because
            // such a value depends on both endpoints.
            int r;
            if (v <= e[1]) r = v - (4 * t0 + t1) / 5;
            else if (v <= e[2]) r = v - (3 * t0 + 2 * t1) / 5;
            else if (v <= e[3]) r = v - (2 * t0 + 3 * t1) / 5;
            else r = v - (t0 + 4 * t1) / 5;
            lsum += r;
            hsum += r;
            ++lcnt;
            ++hcnt;
        }
    }
    // With no contributing texel the sum is 0, so dividing by 1 leaves the endpoint in place.
    if (lcnt == 0) lcnt = 1;
    if (hcnt == 0) hcnt = 1;
    // Each endpoint moves by its mean residual: a sum of 12 over 4 texels raises t0 by 3. Clamping
    // the outward side is enough, since t0 above the high limit or t1 below the low one also means
    // t0 >= t1, which drops the candidate.
    t0 += lsum / lcnt;
    if (t0 < lo_limit) t0 = lo_limit;
    t1 += hsum / hcnt;
    if (t1 > hi_limit) t1 = hi_limit;
    // The six-value palette needs e0 < e1; refined endpoints that crossed would be decoded
    // with the eight-value palette, so this candidate is dropped.
    if (t0 >= t1) return 0xFFFFFFFFu;
    // The endpoints have moved, so the earlier midpoints no longer separate the palette values.
    for (int k = 0; k < 5; ++k) e[k] = ((9 - 2 * k) * t0 + (2 * k + 1) * t1) / 10;
    uint32_t ec = 0;
    // Palette indices do not ascend with value: t0 is index 0, the four interpolated values are 2
    // to 5, and t1 is index 1, used when no midpoint matches.
    static const unsigned order[5] = {0, 2, 3, 4, 5};
    for (unsigned t = 0; t < n; ++t) {
        const int v = vals[t];
        unsigned idx;
        if (v <= t0 / 2) {
            idx = 6;
            ec += sq(v);
        } else if (v > (t1 + hi_limit) / 2) {
            idx = 7;
            ec += sq(hi_limit - v);
        } else {
            idx = 1;
            for (int k = 0; k < 5; ++k)
                if (v <= e[k]) {
                    idx = order[k];
                    break;
                }
            // Measured against the truncated palette, so the error is the one the integer decoder
            // will show.
            ec += sq(v - palette<sgn>(t0, t1, idx));
        }
        // vals is packed without gaps, so pos maps each entry back to its place in the 4x4 block.
        ic[pos[t]] = idx;
    }
    return ec;
}

// Encodes one channel by trying up to three candidates and storing the one with the least squared
// error. The costlier ones are tried only when the earlier ones fit badly. w and h must be 1 to 4,
// because the local arrays hold 16 texels.
template <bool sgn, typename T>
void encode(uint8_t *dst, const T *tex, unsigned w, unsigned h) {
    const int lo_limit = sgn ? -128 : 0, hi_limit = sgn ? 127 : 255;
    int vals[16];
    unsigned pos[16], n = 0;
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x) {
            // Rows are four texels apart even in a partial block. Texels outside w by h are not
            // read, and their index stays 0.
            vals[n] = tex[4 * y + x];
            pos[n++] = 4 * y + x;
        }
    // mn and mx cover only values strictly between the limits, because the six-value mode has
    // codes of its own for the limits. If there are no such values, mn stays above mx.
    int mn = hi_limit, mx = lo_limit;
    bool has_lo = false, has_hi = false;
    for (unsigned t = 0; t < n; ++t) {
        const int v = vals[t];
        if (v == lo_limit) has_lo = true;
        else if (v == hi_limit) has_hi = true;
        else {
            if (v < mn) mn = v;
            if (v > mx) mx = v;
        }
    }
    // True when all texels are equal, whether at one limit or at a single value between them.
    // Every index is then 0, which decodes to the first endpoint whatever the second byte holds.
    if ((mn > mx && !(has_lo && has_hi)) || (mn == mx && !has_lo && !has_hi)) {
        dst[0] = static_cast<uint8_t>(tex[0]);
        for (unsigned b = 2; b < 8; ++b) dst[b] = 0;
        return;
    }
    auto sq = [](int e) { return static_cast<uint32_t>(e * e); };
    // Candidate A: eight-value mode, e0 = hi, e1 = lo.
    const int lo = has_lo ? lo_limit : mn, hi = has_hi ? hi_limit : mx;
    // From here on hi is greater than lo, which the eight-value mode needs, since blocks of one
    // value have already returned.
    unsigned ia[16] = {}, ib[16] = {}, ic[16] = {};
    // Candidates not tried keep the largest error and so cannot beat a tried one.
    uint32_t ea = 0, eb = 0xFFFFFFFFu, ec = 0xFFFFFFFFu;
    {
        int c[7];
        // Midpoints in descending order. For hi 140 and lo 0 they run 130, 110, 90 down to 10; a
        // texel of 125 first exceeds 110, takes index 2 and decodes to 120.
        for (int k = 0; k < 7; ++k) c[k] = ((13 - 2 * k) * hi + (2 * k + 1) * lo) / 14;
        static const unsigned order[7] = {0, 2, 3, 4, 5, 6, 7};
        for (unsigned t = 0; t < n; ++t) {
            const int v = vals[t];
            unsigned idx = 1;
            for (int k = 0; k < 7; ++k)
                if (v > c[k]) {
                    idx = order[k];
                    break;
                }
            ia[pos[t]] = idx;
            ea += sq(v - palette<sgn>(hi, lo, idx));
        }
    }
    int t0 = 0, t1 = 0;
    // A block holding only the two limits is exact in candidate A, so mn <= mx holds inside. Equal
    // values are fine, as equal endpoints still select the six-value palette.
    if (ea >= 32) {
        // Candidate B: six-value mode, e0 = mn, e1 = mx.
        eb = 0;
        int d[5];
        for (int k = 0; k < 5; ++k) d[k] = ((9 - 2 * k) * mn + (2 * k + 1) * mx) / 10;
        static const unsigned order[5] = {0, 2, 3, 4, 5};
        for (unsigned t = 0; t < n; ++t) {
            const int v = vals[t];
            unsigned idx;
            // The limits have exact codes in this mode and add no error.
            if (v == lo_limit) idx = 6;
            else if (v == hi_limit) idx = 7;
            else {
                idx = 1;
                for (int k = 0; k < 5; ++k)
                    if (v <= d[k]) {
                        idx = order[k];
                        break;
                    }
                eb += sq(v - palette<sgn>(mn, mx, idx));
            }
            ib[pos[t]] = idx;
        }
        // Refinement runs only when both simpler candidates are poor.
        if (eb > 96 && ea > 96) ec = refine<sgn>(vals, pos, n, mn, mx, ic, t0, t1);
    }
    // Ties go to the earlier candidate. The endpoint order written in each branch must match its
    // index table, because the decoder takes the mode from that order.
    if (ea <= eb && ea <= ec) {
        dst[0] = static_cast<uint8_t>(hi);
        dst[1] = static_cast<uint8_t>(lo);
        write_indices(dst, ia);
    } else if (eb <= ec) {
        dst[0] = static_cast<uint8_t>(mn);
        dst[1] = static_cast<uint8_t>(mx);
        write_indices(dst, ib);
    } else {
        dst[0] = static_cast<uint8_t>(t0);
        dst[1] = static_cast<uint8_t>(t1);
        write_indices(dst, ic);
    }
}

}  // namespace

// Reads one channel. For the second channel of a two-channel format, pass data advanced by 8 bytes
// and a bpt of 2.
void util_rgtc_fetch_texel_u8(unsigned row_width, const uint8_t *data, unsigned x, unsigned y,
                              uint8_t *out, unsigned bpt) {
    *out = static_cast<uint8_t>(fetch<false>(row_width, data, x, y, bpt));
}
void util_rgtc_fetch_texel_s8(unsigned row_width, const uint8_t *data, unsigned x, unsigned y,
                              int8_t *out, unsigned bpt) {
    *out = static_cast<int8_t>(fetch<true>(row_width, data, x, y, bpt));
}
float util_rgtc_fetch_texel_exact(unsigned row_width, const uint8_t *data, unsigned x, unsigned y, bool is_signed,
                                  unsigned bpt) {
    // The result stays in endpoint units, up to 255 or 127; scaling to a normalized float is left
    // to the caller.
    int e0, e1;
    unsigned idx;
    if (is_signed) {
        texel_code<true>(row_width, data, x, y, bpt, &e0, &e1, &idx);
        return palette_exact<true>(e0, e1, idx);
    }
    texel_code<false>(row_width, data, x, y, bpt, &e0, &e1, &idx);
    return palette_exact<false>(e0, e1, idx);
}
void util_rgtc_encode_block_u8(uint8_t *dst, const uint8_t texels[16], unsigned w, unsigned h) {
    encode<false>(dst, texels, w, h);
}
void util_rgtc_encode_block_s8(uint8_t *dst, const int8_t texels[16], unsigned w, unsigned h) {
    encode<true>(dst, texels, w, h);
}

namespace {

// These tests are constexpr so that the templates below can choose their branch at compile time.
constexpr bool is_signed(rgtc_kind k) {
    return k == rgtc_kind::rgtc1_snorm || k == rgtc_kind::rgtc2_snorm || k == rgtc_kind::latc1_snorm ||
           k == rgtc_kind::latc2_snorm;
}
constexpr bool two_channels(rgtc_kind k) {
    return k == rgtc_kind::rgtc2_unorm || k == rgtc_kind::rgtc2_snorm || k == rgtc_kind::latc2_unorm ||
           k == rgtc_kind::latc2_snorm;
}
constexpr bool is_latc(rgtc_kind k) {
    return k == rgtc_kind::latc1_unorm || k == rgtc_kind::latc1_snorm || k == rgtc_kind::latc2_unorm ||
           k == rgtc_kind::latc2_snorm;
}
// Only report uses this, and only for signed kinds, so the default stands for the one signed kind
// left.
constexpr const char *name_of(rgtc_kind k) {
    switch (k) {
    case rgtc_kind::rgtc1_snorm: return "rgtc1_snorm";
    case rgtc_kind::rgtc2_snorm: return "rgtc2_snorm";
    case rgtc_kind::latc1_snorm: return "latc1_snorm";
    default: return "latc2_snorm";
    }
}

// Decoded channel values c[0], c[1] of texel (x, y) of the row of blocks at data.
template <rgtc_kind K>
void fetch_channels(const uint8_t *data, unsigned x, unsigned y, int c[2]) {
    constexpr unsigned bpt = two_channels(K) ? 2 : 1;
    for (unsigned ch = 0; ch < bpt; ++ch) {
        if constexpr (is_signed(K)) {
            int8_t v;
            // The channels are stored as consecutive 8-byte blocks, so channel ch starts 8 * ch
            // bytes in. A row_width of 0 restricts y to the rows of this block.
            util_rgtc_fetch_texel_s8(0, data + 8 * ch, x, y, &v, bpt);
            c[ch] = v;
        } else {
            uint8_t v;
            util_rgtc_fetch_texel_u8(0, data + 8 * ch, x, y, &v, bpt);
            c[ch] = v;
        }
    }
}

// The same as floats in the endpoints' units, the interpolations unrounded: what the float
// slots give, so that 16-bit and float read-backs and the sampler see the exact values.
template <rgtc_kind K>
void fetch_channels_exact(const uint8_t *data, unsigned x, unsigned y, float c[2]) {
    constexpr unsigned bpt = two_channels(K) ? 2 : 1;
    for (unsigned ch = 0; ch < bpt; ++ch) c[ch] = util_rgtc_fetch_texel_exact(0, data + 8 * ch, x, y, is_signed(K), bpt);
}

// Channels to RGBA by the format's mapping; zero and one are the constants of the form.
template <rgtc_kind K, typename T, typename C, typename Conv>
void place(T *o, const C c[2], Conv conv, T zero, T one) {
    const T a = conv(c[0]);
    // LATC spreads the first channel over red, green and blue and puts the second in alpha; the
    // other kinds fill red, then green. A missing second channel becomes one in alpha but zero in
    // green.
    if constexpr (is_latc(K)) {
        o[0] = o[1] = o[2] = a;
        o[3] = two_channels(K) ? conv(c[1]) : one;
    } else {
        o[0] = a;
        o[1] = two_channels(K) ? conv(c[1]) : zero;
        o[2] = zero;
        o[3] = one;
    }
}

// An endpoint-unit value as a normalized float: / 255, or / 127 and at least -1.
template <rgtc_kind K>
float to_f(float v) {
    if constexpr (is_signed(K)) return v <= -127.0f ? -1.0f : v / 127.0f;
    else return v / 255.0f;
}
uint8_t to_u8(int v) { return static_cast<uint8_t>(v); }

template <typename W>
W *row_at(W *base, unsigned stride, unsigned y) {
    // Strides are in bytes. For 4-byte elements the stride is turned into an element count, so it
    // must be a multiple of 4.
    return sizeof(W) == 1 ? base + y * stride : base + y * (stride / 4);
}

constexpr unsigned block_bytes(rgtc_kind k) { return two_channels(k) ? 16 : 8; }

// Decoded blocks are clipped to the rectangle: the caller's memory past it stays untouched.
template <rgtc_kind K, typename W, typename Conv>
void unpack(W *dst, unsigned ds, const uint8_t *src, unsigned ss, unsigned w, unsigned h, Conv conv, W zero, W one) {
    // src advances once per row of blocks, so ss is the size of a block row, while ds is the size
    // of a single texel row.
    for (unsigned by = 0; by < h; by += 4, src += ss) {
        for (unsigned bx = 0; bx < w; bx += 4) {
            const uint8_t *blk = src + (bx / 4) * block_bytes(K);
            // With w 6, the second block writes only columns 4 and 5.
            for (unsigned j = 0; j < 4 && by + j < h; ++j)
                for (unsigned i = 0; i < 4 && bx + i < w; ++i) {
                    // Float output takes the unrounded interpolation, 8-bit output the truncated
                    // one.
                    if constexpr (std::is_same_v<W, float>) {
                        float c[2] = {0.0f, 0.0f};
                        fetch_channels_exact<K>(blk, i, j, c);
                        place<K>(row_at(dst, ds, by + j) + 4 * (bx + i), c, conv, zero, one);
                    } else {
                        int c[2] = {0, 0};
                        fetch_channels<K>(blk, i, j, c);
                        place<K>(row_at(dst, ds, by + j) + 4 * (bx + i), c, conv, zero, one);
                    }
                }
        }
    }
}

// Source texels outside the rectangle are never read; partial blocks are encoded with the
// codec's own partial-block support.
template <rgtc_kind K, typename W, typename Load>
void pack(uint8_t *dst, unsigned ds, const W *src, unsigned ss, unsigned w, unsigned h, Load load) {
    // Matches the mapping in place: the second channel is read from alpha for LATC and from green
    // for RGTC.
    constexpr unsigned second = is_latc(K) ? 3 : 1;
    for (unsigned by = 0; by < h; by += 4, dst += ds) {
        for (unsigned bx = 0; bx < w; bx += 4) {
            // With w 6, the block at bx 4 is 2 texels wide.
            const unsigned bw = w - bx < 4 ? w - bx : 4, bh = h - by < 4 ? h - by : 4;
            int ch[2][16] = {};
            for (unsigned j = 0; j < bh; ++j)
                for (unsigned i = 0; i < bw; ++i) {
                    const W *p = row_at(src, ss, by + j) + 4 * (bx + i);
                    ch[0][4 * j + i] = load(p[0]);
                    // Loaded for one-channel kinds too, but encoded only when the kind has two
                    // channels.
                    ch[1][4 * j + i] = load(p[second]);
                }
            uint8_t *out = dst + (bx / 4) * block_bytes(K);
            for (unsigned c = 0; c < (two_channels(K) ? 2u : 1u); ++c) {
                if constexpr (is_signed(K)) {
                    int8_t t[16];
                    for (int k = 0; k < 16; ++k) t[k] = static_cast<int8_t>(ch[c][k]);
                    util_rgtc_encode_block_s8(out + 8 * c, t, bw, bh);
                } else {
                    uint8_t t[16];
                    for (int k = 0; k < 16; ++k) t[k] = static_cast<uint8_t>(ch[c][k]);
                    util_rgtc_encode_block_u8(out + 8 * c, t, bw, bh);
                }
            }
        }
    }
}

// The 8-bit slots of the signed formats only report their own name.
template <rgtc_kind K>
void report(const char *slot) {
    fprintf(stderr, "util_format_%s_%s\n", name_of(K), slot);
}

}  // namespace

template <rgtc_kind K>
void util_rgtc_ops<K>::unpack_rgba_8unorm(uint8_t *dst, unsigned ds, const uint8_t *src,
                                          unsigned ss, unsigned w, unsigned h) {
    // For signed kinds dst is left unwritten.
    if constexpr (is_signed(K)) report<K>("unpack_rgba_8unorm");
    else unpack<K>(dst, ds, src, ss, w, h, to_u8, uint8_t(0), uint8_t(255));
}
template <rgtc_kind K>
void util_rgtc_ops<K>::pack_rgba_8unorm(uint8_t *dst, unsigned ds, const uint8_t *src,
                                        unsigned ss, unsigned w, unsigned h) {
    // The bytes are already in endpoint units and need no scaling.
    if constexpr (is_signed(K)) report<K>("pack_rgba_8unorm");
    else pack<K>(dst, ds, src, ss, w, h, [](uint8_t b) { return int(b); });
}
template <rgtc_kind K>
void util_rgtc_ops<K>::fetch_rgba_8unorm(uint8_t *dst, const uint8_t *src, unsigned i, unsigned j) {
    if constexpr (is_signed(K)) {
        report<K>("fetch_rgba_8unorm");
    } else {
        // Here src is the block itself, i the column and j the row within it.
        int c[2] = {0, 0};
        fetch_channels<K>(src, i, j, c);
        place<K>(dst, c, to_u8, uint8_t(0), uint8_t(255));
    }
}
template <rgtc_kind K>
void util_rgtc_ops<K>::unpack_rgba_float(float *dst, unsigned ds, const uint8_t *src,
                                         unsigned ss, unsigned w, unsigned h) {
    unpack<K>(dst, ds, src, ss, w, h, to_f<K>, 0.0f, 1.0f);
}
template <rgtc_kind K>
void util_rgtc_ops<K>::pack_rgba_float(uint8_t *dst, unsigned ds, const float *src,
                                       unsigned ss, unsigned w, unsigned h) {
    pack<K>(dst, ds, src, ss, w, h, [](float x) {
        // Values are reduced to 8 bits before encoding, so the encoder measures its errors in
        // endpoint units.
        return is_signed(K) ? int(util_float_to_snorm8(x)) : int(util_float_to_unorm8(x));
    });
}
template <rgtc_kind K>
void util_rgtc_ops<K>::fetch_rgba_float(float *dst, const uint8_t *src, unsigned i, unsigned j) {
    float c[2] = {0.0f, 0.0f};
    fetch_channels_exact<K>(src, i, j, c);
    place<K>(dst, c, to_f<K>, 0.0f, 1.0f);
}

// The member definitions are in this source file, so other translation units link against these
// instantiations. A new kind needs a line here and a place in the kind tests above.
template struct util_rgtc_ops<rgtc_kind::rgtc1_unorm>;
template struct util_rgtc_ops<rgtc_kind::rgtc1_snorm>;
template struct util_rgtc_ops<rgtc_kind::rgtc2_unorm>;
template struct util_rgtc_ops<rgtc_kind::rgtc2_snorm>;
template struct util_rgtc_ops<rgtc_kind::latc1_unorm>;
template struct util_rgtc_ops<rgtc_kind::latc1_snorm>;
template struct util_rgtc_ops<rgtc_kind::latc2_unorm>;
template struct util_rgtc_ops<rgtc_kind::latc2_snorm>;
