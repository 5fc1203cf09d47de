// The blend quad stage: logic op or blending against the colour tiles, rebasing to the
// buffer's base format, the colour write mask and the write of covered pixels.
#include <string.h>

#include <bit>

#include "pipe/format/u_format.h"
#include "pipe/format/u_format_conv.h"
#include "pipe/rastello/rastello_blend8.h"
#include "pipe/rastello/rastello_context.h"
#include "pipe/rastello/rastello_fs_variant.h"
#include "pipe/rastello/rastello_quad_lanes.h"
#include "pipe/rastello/rastello_unorm8.h"
#include "pipe/util/u_cpu_detect.h"
#include "util/unique_buf.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

// Which channels a colour buffer's format holds. base_format_of derives the value from the
// format's swizzle; rebase and rebase_lanes use it to replace the channels the format lacks before
// a quad is written.
enum base_format : uint32_t { BASE_RGBA, BASE_RGB, BASE_LUMINANCE, BASE_LUMINANCE_ALPHA, BASE_INTENSITY };

// The stage record with what the chooser learnt about each colour buffer. base has to stay the
// first member: the run functions get a rastello_quad_stage pointer and cast it to blend_stage,
// and destroy frees that same pointer. The arrays are filled by rastello_blend_choose and hold
// until the next choice, so they describe the buffers bound at that time.
struct blend_stage {
    rastello_quad_stage base;
    // Set where the format's first channel is normalized: the source is clamped before a blend,
    // the result after it, and the blend constant is taken from blend_color_clamped.
    uint8_t clamp[PIPE_MAX_COLOR_BUFS];
    uint32_t base_format[PIPE_MAX_COLOR_BUFS];
    // Type of the format's first channel. Only the logic op's float path reads it, to leave the
    // source alone for float buffers.
    uint32_t channel_type[PIPE_MAX_COLOR_BUFS];
};

using quad_color = float[4][4];

// NaN gives 0; written as a maximum then a minimum so that it needs no branch.
inline float clamp01(float v) {
    // The comparison is also false for -0.0, which therefore becomes +0: the result lies in [+0,
    // 1] with no negative zero.
    const float r = v > 0.0f ? v : 0.0f;
    return r < 1.0f ? r : 1.0f;
}

#if defined(__SSE2__)
// clamp01 of four lanes: the maximum and minimum instructions take the second operand for
// NaN, as the selects do.
inline __m128 clamp01_lanes(__m128 v) { return _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(1.0f)); }
#endif

void clamp_quad(quad_color q) {
    for (int c = 0; c < 4; ++c)
        for (int l = 0; l < 4; ++l) q[c][l] = clamp01(q[c][l]);
}

// The four pixels of a quad in its tile: x0 and y0 are even, so all four lie in the tile of
// pixel 0, one pixel (4 floats) and one row (256 floats) apart.
inline float *tile_quad(rastello_tile *t, const rastello_quad *q) {
    // The cast makes the remainder unsigned, so the index is never negative. With 64-pixel tiles,
    // x0 = 70 and y0 = 2 give column 6 of row 2.
    return t->color[uint32_t(q->y0) % RASTELLO_TILE_SIZE][uint32_t(q->x0) % RASTELLO_TILE_SIZE];
}
constexpr uint32_t kPixelOffset[4] = {0, 4, 4 * RASTELLO_TILE_SIZE, 4 * RASTELLO_TILE_SIZE + 4};

// Packed tiles of 8-bit surfaces (rastello_tile_packed8) hold one pixel word each: the
// quad's pixels are [0], [1], [64] and [65] from its first pixel.
inline uint32_t *tile_quad8(rastello_tile *t, const rastello_quad *q) {
    return &rastello_tile_pixels8(t)[uint32_t(q->y0) % RASTELLO_TILE_SIZE][uint32_t(q->x0) % RASTELLO_TILE_SIZE];
}
constexpr uint32_t kPixelOffset8[4] = {0, 1, RASTELLO_TILE_SIZE, RASTELLO_TILE_SIZE + 1};

#if defined(__SSE2__)
// Pixel words to channel-major floats: each stored channel is its byte shifted down, read as
// the surface reads it; channels the surface does not store take their constant.
inline void unpack_quad8(__m128i v, const rastello_tile_packed8 &p, __m128 d[4]) {
    for (int c = 0; c < 4; ++c)
        d[c] = p.constant & (1u << c)
                   ? _mm_set1_ps(p.value[c])
                   : rastello_unorm8_to_float_lanes(
                         _mm_and_si128(_mm_srl_epi32(v, _mm_cvtsi32_si128(p.shift[c])), _mm_set1_epi32(0xFF)));
}
// Channel-major floats to pixel words, each channel rounded as the surface stores it.
inline __m128i pack_quad8(const __m128 s[4], const rastello_tile_packed8 &p) {
    // Starts from the bits of the channels that are not stored, then ORs each stored channel into
    // its own byte. Nothing is masked here, so every lane has to arrive as a plain 0 to 255 and
    // p.fixed has to be zero in the stored bytes.
    __m128i w = _mm_set1_epi32(int32_t(p.fixed));
    for (int c = 0; c < 4; ++c)
        if (!(p.constant & (1u << c)))
            w = _mm_or_si128(w, _mm_sll_epi32(rastello_unorm8_lanes(s[c]), _mm_cvtsi32_si128(p.shift[c])));
    return w;
}
// The same for one byte order known at compile time: red and blue swapped (BGR), alpha
// not stored (X).
template <int ORDER>
constexpr bool kOrderBgr = ORDER == RASTELLO_PACKED8_BGRA || ORDER == RASTELLO_PACKED8_BGRX;
template <int ORDER>
constexpr bool kOrderX = ORDER == RASTELLO_PACKED8_RGBX || ORDER == RASTELLO_PACKED8_BGRX;

template <int ORDER>
inline void unpack_quad8_as(__m128i v, const rastello_tile_packed8 &p, __m128 d[4]) {
    const __m128i ff = _mm_set1_epi32(0xFF);
    // For the word 0xFF804020, lo is 0x20 and hi is 0x80: red and blue in RGBA order, blue and red
    // in BGRA. Green is 0x40 and alpha 0xFF in both.
    const __m128 lo = rastello_unorm8_to_float_lanes(_mm_and_si128(v, ff));
    const __m128 hi = rastello_unorm8_to_float_lanes(_mm_and_si128(_mm_srli_epi32(v, 16), ff));
    d[0] = kOrderBgr<ORDER> ? hi : lo;
    d[1] = rastello_unorm8_to_float_lanes(_mm_and_si128(_mm_srli_epi32(v, 8), ff));
    d[2] = kOrderBgr<ORDER> ? lo : hi;
    // The logical shift by 24 brings in zeros, so the top byte needs no mask.
    d[3] = kOrderX<ORDER> ? _mm_set1_ps(p.value[3]) : rastello_unorm8_to_float_lanes(_mm_srli_epi32(v, 24));
}
// Channels already in [+0, 1]: only the unshifted one needs its other bits cleared.
template <int ORDER>
inline __m128i pack_quad8_as(const __m128 s[4], const rastello_tile_packed8 &p) {
    const __m128i ff = _mm_set1_epi32(0xFF);
    const __m128i r = rastello_unorm8_bits(s[0]), g = rastello_unorm8_bits(s[1]), b = rastello_unorm8_bits(s[2]);
    __m128i w = kOrderBgr<ORDER> ? _mm_or_si128(_mm_slli_epi32(r, 16), _mm_and_si128(b, ff))
                                 : _mm_or_si128(_mm_and_si128(r, ff), _mm_slli_epi32(b, 16));
    // Green moves up by only 8, so bits 8 to 23 of its lane would land in the blue or red and the
    // alpha byte: they have to be zero, and only bits from 24 up may be stray, as those leave the
    // word. A channel outside [+0, 1] would break this and spill into its neighbours.
    w = _mm_or_si128(w, _mm_slli_epi32(g, 8));
    // Without a stored alpha the top byte comes from p.fixed, so source alpha has no effect on the
    // word.
    return _mm_or_si128(w, kOrderX<ORDER> ? _mm_set1_epi32(int32_t(p.fixed)) : _mm_slli_epi32(rastello_unorm8_bits(s[3]), 24));
}

// Calls f.template operator()<ORDER>() for the packed tile's byte order.
template <class F>
inline void with_order8(const rastello_tile_packed8 &p, F &&f) {
    // Turns the order known at run time into a template argument, so that the loops over quads
    // inside f carry no switch. Any value without its own case is taken as BGRX, so call this only
    // for a tile cache whose packed8.on is set.
    switch (p.order) {
    case RASTELLO_PACKED8_RGBA: f.template operator()<RASTELLO_PACKED8_RGBA>(); break;
    case RASTELLO_PACKED8_BGRA: f.template operator()<RASTELLO_PACKED8_BGRA>(); break;
    case RASTELLO_PACKED8_RGBX: f.template operator()<RASTELLO_PACKED8_RGBX>(); break;
    default: f.template operator()<RASTELLO_PACKED8_BGRX>(); break;
    }
}

// Stores the four words at once for a whole quad; otherwise only the pixels whose mask bit is set
// are to change. The test is made per quad, unlike in write_quads8, which decides once for the
// batch.
inline void store_quad8(uint32_t *p0, uint32_t mask, __m128i w) {
    if (mask == 15u) rastello_store_quad32(p0, w);
    else rastello_store_pixels32(p0, mask, w);
}
#endif

// Reads all four pixels whatever the quad's mask and gives them channel-major like the quad's
// colours, so that blending can work lane by lane. Pixels that are not covered are dropped again
// by write_covered.
void read_dest(rastello_tile *t, const rastello_tile_packed8 &pk, const rastello_quad *q, quad_color d) {
    if (pk.on) {
        const uint32_t *p0 = tile_quad8(t, q);
#if defined(__SSE2__)
        __m128 v[4];
        unpack_quad8(rastello_load_quad32(p0), pk, v);
        for (int c = 0; c < 4; ++c) _mm_storeu_ps(d[c], v[c]);
#else
        for (int l = 0; l < 4; ++l) {
            const uint32_t w = p0[kPixelOffset8[l]];
            for (int c = 0; c < 4; ++c)
                d[c][l] = pk.constant & (1u << c) ? pk.value[c] : util_unorm8_to_float(uint8_t(w >> pk.shift[c]));
        }
#endif
        // A packed tile holds pixel words, not floats, so the float path below must not be reached
        // for it.
        return;
    }
    const float *p0 = tile_quad(t, q);
    for (int l = 0; l < 4; ++l) {
        const float *p = p0 + kPixelOffset[l];
        // Turns the tile's pixel-major order (RGBA of one pixel together) into the quad's
        // channel-major order.
        d[0][l] = p[0], d[1][l] = p[1], d[2][l] = p[2], d[3][l] = p[3];
    }
}

// The converse of read_dest: writes only the pixels whose mask bit is set. Float tiles take the
// values as they are, so clamping, rebasing and the colour mask have to be done before the call;
// packed tiles convert to bytes here.
void write_covered(rastello_tile *t, const rastello_tile_packed8 &pk, const rastello_quad *q, const quad_color s) {
    if (pk.on) {
        uint32_t *p0 = tile_quad8(t, q);
#if defined(__SSE2__)
        // Unaligned loads, because s may be a local quad_color, which has only the alignment of a
        // float.
        const __m128 v[4] = {_mm_loadu_ps(s[0]), _mm_loadu_ps(s[1]), _mm_loadu_ps(s[2]), _mm_loadu_ps(s[3])};
        store_quad8(p0, q->mask, pack_quad8(v, pk));
#else
        for (int l = 0; l < 4; ++l) {
            if (!(q->mask & (1u << l))) continue;
            const float px[4] = {s[0][l], s[1][l], s[2][l], s[3][l]};
            p0[kPixelOffset8[l]] = rastello_packed8_pixel(pk, px);
        }
#endif
        return;
    }
    float *p0 = tile_quad(t, q);
    for (int l = 0; l < 4; ++l) {
        if (!(q->mask & (1u << l))) continue;
        float *p = p0 + kPixelOffset[l];
        p[0] = s[0][l], p[1] = s[1][l], p[2] = s[2][l], p[3] = s[3][l];
    }
}

// Float tiles keep four channels whatever the format, so the ones it lacks are filled in before
// the write; a later blend then reads the value the format stands for. A luminance buffer turns
// (0.2, 0.5, 0.7, 0.4) into (0.2, 0.2, 0.2, 1).
void rebase(quad_color q, uint32_t base) {
    if (base == BASE_RGBA) return;
    for (int l = 0; l < 4; ++l) {
        switch (base) {
        case BASE_RGB: q[3][l] = 1.0f; break;
        case BASE_LUMINANCE: q[1][l] = q[2][l] = q[0][l], q[3][l] = 1.0f; break;
        case BASE_LUMINANCE_ALPHA: q[1][l] = q[2][l] = q[0][l]; break;
        case BASE_INTENSITY: q[1][l] = q[2][l] = q[3][l] = q[0][l]; break;
        default: break;
        }
    }
}

// func is the truth table of the operation: for each bit pair the result is bit 2s + d of func. So
// func 8 (binary 1000) is set only for s = d = 1, an AND, and func 12 (1100) is s itself. The
// casts drop the upper bits that ~ sets after promotion to int: ~0x0F becomes 0xF0.
uint8_t logic_op(uint32_t func, uint8_t s, uint8_t d) {
    switch (func) {
    case 0: return 0;
    case 1: return uint8_t(~(s | d));
    case 2: return uint8_t(~s & d);
    case 3: return uint8_t(~s);
    case 4: return uint8_t(s & ~d);
    case 5: return uint8_t(~d);
    case 6: return uint8_t(s ^ d);
    case 7: return uint8_t(~(s & d));
    case 8: return uint8_t(s & d);
    case 9: return uint8_t(~(s ^ d));
    case 10: return d;
    case 11: return uint8_t(~s | d);
    case 12: return s;
    case 13: return uint8_t(s | ~d);
    case 14: return uint8_t(s | d);
    default: return 0xFF;
    }
}

// Replaces s by the result. Both operands go through 8-bit values, and the byte that comes out is
// scaled by 1/255 to a float again.
void logicop_quad(uint32_t func, quad_color s, const quad_color d) {
    for (int c = 0; c < 4; ++c)
        for (int l = 0; l < 4; ++l)
            s[c][l] = float(logic_op(func, util_float_to_unorm8(s[c][l]), util_float_to_unorm8(d[c][l]))) * 0.003921569f;
}

// Factor of channel c (0-2 colour, 3 alpha) of lane l.
float factor(uint32_t code, int c, int l, const quad_color S, const quad_color S1, const quad_color D, const float C[4],
             bool source) {
    const bool a = c == 3;
    switch (code) {
    case 1: return 1.0f;
    case 2: return a ? S[3][l] : S[c][l];
    case 3: return S[3][l];
    case 4: return D[3][l];
    case 5: return a ? D[3][l] : D[c][l];
    // The smaller of source alpha and the room left in destination alpha, for the colour channels
    // only: source alpha 0.75 over destination alpha 0.5 gives min(0.75, 0.5) = 0.5.
    case 6: {
        if (a) return 1.0f;
        const float as = S[3][l], ad = 1.0f - D[3][l];
        return as < ad ? as : ad;
    }
    case 7: return a ? C[3] : C[c];
    case 8: return C[3];
    case 9: return S1 ? (a ? S1[3][l] : S1[c][l]) : 0.0f;
    case 10: return S1 ? S1[3][l] : 0.0f;
    case 17: return 0.0f;
    case 18: return 1.0f - (a ? S[3][l] : S[c][l]);
    case 19: return 1.0f - S[3][l];
    case 20: return 1.0f - D[3][l];
    case 21: return 1.0f - (a ? D[3][l] : D[c][l]);
    case 23: return 1.0f - (a ? C[3] : C[c]);
    case 24: return 1.0f - C[3];
    case 25: return 1.0f - (S1 ? (a ? S1[3][l] : S1[c][l]) : 0.0f);
    case 26: return 1.0f - (S1 ? S1[3][l] : 0.0f);
    // An unknown code gives 0 for the source and 1 for the destination, which under the additive
    // equation leaves the destination as it was.
    default: return source ? 0.0f : 1.0f;
    }
}

// Blends with the factors and equations packed in rt, which are separate for colour and alpha. S
// is both source and result: the result is gathered in out and copied back at the end, so every
// factor is taken from the source before blending.
void blend_quad(uint32_t rt, quad_color S, const quad_color S1, const quad_color D, const float C[4]) {
    quad_color out;
    for (int c = 0; c < 4; ++c) {
        const bool a = c == 3;
        const uint32_t src = pipe_bits_get(rt, a ? PIPE_BLEND_RT_ALPHA_SRC : PIPE_BLEND_RT_RGB_SRC);
        const uint32_t dst = pipe_bits_get(rt, a ? PIPE_BLEND_RT_ALPHA_DST : PIPE_BLEND_RT_RGB_DST);
        const uint32_t eq = pipe_bits_get(rt, a ? PIPE_BLEND_RT_ALPHA_FUNC : PIPE_BLEND_RT_RGB_FUNC);
        for (int l = 0; l < 4; ++l) {
            // With factor codes 3 and 19 and equation 0, a source of 0.8 with alpha 0.25 over a
            // destination of 0.4 gives 0.8 * 0.25 + 0.4 * 0.75 = 0.5.
            const float st = S[c][l] * factor(src, c, l, S, S1, D, C, true);
            const float dt = D[c][l] * factor(dst, c, l, S, S1, D, C, false);
            switch (eq) {
            case 0: out[c][l] = st + dt; break;
            case 1: out[c][l] = st - dt; break;
            case 2: out[c][l] = dt - st; break;
            case 3: out[c][l] = st < dt ? st : dt; break;
            case 4: out[c][l] = st > dt ? st : dt; break;
            // An unknown equation passes the source through unblended.
            default: out[c][l] = S[c][l]; break;
            }
        }
    }
    memcpy(S, out, sizeof(out));
}

#if defined(__SSE2__)
// logic_op on four pixel words at once, with the same numbering of func. The operations act on
// each bit alone, so the byte order of the channels does not matter; bytes that are not stored are
// changed too, and the caller has to put them back.
__m128i logic_op_words(uint32_t func, __m128i s, __m128i d) {
    const __m128i ones = _mm_set1_epi32(-1);
    switch (func) {
    case 0: return _mm_setzero_si128();
    case 1: return _mm_xor_si128(_mm_or_si128(s, d), ones);
    // _mm_andnot_si128 inverts its first operand: this is ~s & d, and case 4 swaps the operands to
    // get s & ~d.
    case 2: return _mm_andnot_si128(s, d);
    case 3: return _mm_xor_si128(s, ones);
    case 4: return _mm_andnot_si128(d, s);
    case 5: return _mm_xor_si128(d, ones);
    case 6: return _mm_xor_si128(s, d);
    case 7: return _mm_xor_si128(_mm_and_si128(s, d), ones);
    case 8: return _mm_and_si128(s, d);
    case 9: return _mm_xor_si128(_mm_xor_si128(s, d), ones);
    case 10: return d;
    case 11: return _mm_or_si128(_mm_xor_si128(s, ones), d);
    case 12: return s;
    case 13: return _mm_or_si128(s, _mm_xor_si128(d, ones));
    case 14: return _mm_or_si128(s, d);
    default: return ones;
    }
}

// A quad without blending into a packed tile, on its bytes: the logic op (func >= 0) of the
// source and destination bytes, then the destination bits in keep put back.
void write_bytes8(uint32_t *p0, uint32_t mask, const quad_color s, const rastello_tile_packed8 &pk, int func,
                  uint32_t keep) {
    const __m128 v[4] = {_mm_loadu_ps(s[0]), _mm_loadu_ps(s[1]), _mm_loadu_ps(s[2]), _mm_loadu_ps(s[3])};
    __m128i w = pack_quad8(v, pk);
    // The destination is read only when its bits are needed: for a logic op, or when keep covers a
    // stored channel. If keep holds just the unstored bits, pack_quad8 has already set them from
    // p.fixed. A logic op alters those bits as well, and the merge with keep restores them.
    if (func >= 0 || (keep & ~pk.fixed_mask)) {
        const __m128i d = rastello_load_quad32(p0), k = _mm_set1_epi32(int32_t(keep));
        if (func >= 0) w = logic_op_words(uint32_t(func), w, d);
        w = _mm_or_si128(_mm_andnot_si128(k, w), _mm_and_si128(k, d));
    }
    store_quad8(p0, mask, w);
}
#endif

// The factor codes that read S1, the second source colour: 9 and 10, and their one-minus forms 25
// and 26.
bool dual_source_factor(uint32_t f) { return f == 9 || f == 10 || f == 25 || f == 26; }

bool raster_clamp(const rastello_context *ctx) { return ctx->rasterizer->flags & PIPE_RASTER_CLAMP_FRAGMENT_COLOR; }

// The variant for every state without one of its own: several buffers, logic ops, partial colour
// masks, any factors and equations. It finishes one buffer for the whole batch before the next, so
// the state of a buffer is decoded once and not per quad.
OS_VECTOR_CALLS void blend_general(rastello_quad_stage *s, rastello_quad **quads, uint32_t count) {
    // quads[0] is read below to find the tile, so an empty batch has to leave here.
    if (!count) return;
    rastello_context *ctx = s->ctx;
    auto *st = reinterpret_cast<blend_stage *>(s);
    const pipe_blend_desc *b = ctx->blend;
    const bool independent = pipe_bits_get(b->header, PIPE_BLEND_INDEPENDENT);
    const bool logicop = pipe_bits_get(b->header, PIPE_BLEND_LOGICOP_ENABLE);
    const uint32_t logic_func = pipe_bits_get(b->header, PIPE_BLEND_LOGICOP_FUNC);
    // The shader may ask for its first colour to go to every buffer. Without a shader variant each
    // buffer takes its own output.
    const bool all_cbufs = ctx->fs_variant &&
                           ctx->fs_variant->summary.property_values[ZIRC_PROPERTY_FS_COLOR0_WRITES_ALL_CBUFS];
    const bool rclamp = raster_clamp(ctx);
    for (uint32_t i = 0; i < ctx->nr_cbufs && i < PIPE_MAX_COLOR_BUFS; ++i) {
        if (!ctx->cbufs[i]) continue;
        // Without independent blending the state of buffer 0 applies to all buffers.
        const uint32_t rt = b->rt[independent ? i : 0];
        // One tile serves the whole batch: all its quads have to lie in the tile and layer of the
        // first. A quad from another tile would be written at its place modulo the tile size in
        // this one.
        rastello_tile *tile = rastello_tile_cache_get(ctx->cbuf_cache[i], uint32_t(quads[0]->x0), uint32_t(quads[0]->y0),
                                                      quads[0]->layer);
        const bool dual = dual_source_factor(pipe_bits_get(rt, PIPE_BLEND_RT_RGB_SRC)) ||
                          dual_source_factor(pipe_bits_get(rt, PIPE_BLEND_RT_RGB_DST)) ||
                          dual_source_factor(pipe_bits_get(rt, PIPE_BLEND_RT_ALPHA_SRC)) ||
                          dual_source_factor(pipe_bits_get(rt, PIPE_BLEND_RT_ALPHA_DST));
        const float *C = st->clamp[i] ? ctx->blend_color_clamped : ctx->blend_color;
        const uint32_t wmask = pipe_bits_get(rt, PIPE_BLEND_RT_COLORMASK);
        const rastello_tile_packed8 &pk = ctx->cbuf_cache[i]->packed8;
        // Packed tiles without blending work on the bytes: the logic op's operands are the
        // bytes the float path converts to (the destination's exactly, as the tile holds only
        // stored values), its result r stored as r / 255 rounds back to r, and masked channels
        // keep their bytes. The base formats of packed surfaces (RGBA, or RGB with alpha not
        // stored) change no stored byte.
        const bool bytes_only = pk.on && (logicop || !pipe_bits_get(rt, PIPE_BLEND_RT_ENABLE));
        // For example, with wmask = 0xE red is masked; if red is stored at shift 0, keep gains
        // 0x000000FF and those bits come from the destination.
        uint32_t keep = 0;  // destination bits that stay: masked channels and unstored bytes
        for (int c = 0; c < 4; ++c)
            if (!(wmask & (1u << c)) && !(pk.constant & (1u << c))) keep |= 0xFFu << pk.shift[c];
        keep |= pk.fixed_mask;
        for (uint32_t k = 0; k < count; ++k) {
            rastello_quad *q = quads[k];
            quad_color S, D;
            const quad_color *S1 = nullptr;
            // S is a copy because the steps below change it in place, while q->color[0] is still
            // needed for the next buffer when all buffers share it.
            if (all_cbufs) {
                memcpy(S, q->color[0], sizeof(S));
            } else {
                memcpy(S, q->color[i], sizeof(S));
                // The second source of a dual-source factor is the output after the buffer's own.
                // For the last buffer there is none within the array, so S1 stays null and reads
                // as 0.
                if (dual && i + 1 < PIPE_MAX_COLOR_BUFS) S1 = &q->color[i + 1];
            }
            if (st->clamp[i] || rclamp) clamp_quad(S);
#if defined(__SSE2__)
            if (bytes_only) {
                // -1 stands for no logic op. Without SSE2 this shortcut is absent and the same
                // state goes through the float path below.
                write_bytes8(tile_quad8(tile, q), q->mask, S, pk, logicop ? int(logic_func) : -1, keep);
                continue;
            }
#endif
            read_dest(tile, pk, q, D);
            // An enabled logic op takes the place of blending. For a float buffer it does nothing
            // and blending is still skipped, so the source is written as it is.
            if (logicop) {
                if (st->channel_type[i] != UTIL_FORMAT_TYPE_FLOAT) logicop_quad(logic_func, S, D);
            } else if (pipe_bits_get(rt, PIPE_BLEND_RT_ENABLE)) {
                blend_quad(rt, S, S1 ? *S1 : nullptr, D, C);
                // A blend of values in [0, 1] can leave that range: 0.75 + 0.5 = 1.25 has to
                // become 1 in a normalized buffer. The rasterizer's clamp concerns the source
                // alone and is not repeated here.
                if (st->clamp[i]) clamp_quad(S);
            }
            rebase(S, st->base_format[i]);
            // The masked channels come last, after the rebase, so that they get back exactly what
            // the tile held: wmask = 0x7 writes red, green and blue and returns destination alpha.
            if (wmask != 0xF)
                for (int c = 0; c < 4; ++c)
                    if (!(wmask & (1u << c))) memcpy(S[c], D[c], sizeof(S[c]));
            write_covered(tile, pk, q, S);
        }
    }
}

// With no colour buffer to write the batch ends here.
OS_VECTOR_CALLS void blend_noop(rastello_quad_stage *, rastello_quad **, uint32_t) {}

#if defined(__SSE2__)
// rebase of a quad held as one channel per register.
inline void rebase_lanes(__m128 v[4], uint32_t base) {
    switch (base) {
    case BASE_RGB: v[3] = _mm_set1_ps(1.0f); break;
    case BASE_LUMINANCE: v[1] = v[2] = v[0], v[3] = _mm_set1_ps(1.0f); break;
    case BASE_LUMINANCE_ALPHA: v[1] = v[2] = v[0]; break;
    case BASE_INTENSITY: v[1] = v[2] = v[3] = v[0]; break;
    default: break;
    }
}
#endif

#if defined(__SSE2__)
// Straight from the quads' colour to pixel words: no destination is read. Without the clamp
// the channels are still brought into [+0, 1] as the conversion reads them. A batch of whole
// quads (the inside of a large primitive) is stored by rows; in any other, whole and part
// quads come in an order no branch predicts (small triangles), so every quad takes the
// branch-free pixel stores.
template <bool CLAMP, int ORDER, bool REBASE>
void write_quads8(rastello_tile *tile, rastello_quad *const *quads, uint32_t count, uint32_t base,
                  const rastello_tile_packed8 &pk) {
    // The AND of all masks is 15 only if each quad is whole. Masks 15, 15 and 7 give 7, and then
    // the two whole quads take the masked store too.
    uint32_t all = 15u;
    for (uint32_t k = 0; k < count; ++k) all &= quads[k]->mask;
    for (uint32_t k = 0; k < count; ++k) {
        const rastello_quad *q = quads[k];
        const auto in = [q](int c) {
            const __m128 x = _mm_loadu_ps(q->color[0][c]);
            return CLAMP ? clamp01_lanes(x) : rastello_unorm8_range(x);
        };
        __m128 v[4] = {in(0), in(1), in(2), in(3)};  // written out: kept in registers
        if (REBASE) rebase_lanes(v, base);
        const __m128i w = pack_quad8_as<ORDER>(v, pk);
        if (all == 15u) rastello_store_quad32(tile_quad8(tile, q), w);
        else rastello_store_pixels32(tile_quad8(tile, q), q->mask, w);
    }
}

// The alpha and additive blends of 8-bit normalized buffers, whose clamp flag is always set.
// Source and destination lie in [+0, 1], so the result is neither negative nor NaN and its
// clamp is the minimum with 1 alone.
template <bool ALPHA, int ORDER, bool REBASE>
void blend_quads8(rastello_tile *tile, rastello_quad *const *quads, uint32_t count, uint32_t base,
                  const rastello_tile_packed8 &pk) {
    const __m128 one = _mm_set1_ps(1.0f);
    for (uint32_t k = 0; k < count; ++k) {
        const rastello_quad *q = quads[k];
        uint32_t *p0 = tile_quad8(tile, q);
        __m128 D[4];
        // All four pixels are loaded and blended whatever the mask; the store keeps the uncovered
        // ones.
        unpack_quad8_as<ORDER>(rastello_load_quad32(p0), pk, D);
        const __m128 as = clamp01_lanes(_mm_loadu_ps(q->color[0][3])), ia = _mm_sub_ps(one, as);
        const auto out = [&](int c) {  // written out below: kept in registers
            const __m128 x = c == 3 ? as : clamp01_lanes(_mm_loadu_ps(q->color[0][c]));
            // Alpha: x = 1 with alpha 0.5 over 0.25 gives 0.5 + 0.125 = 0.625. Additive: 0.75 +
            // 0.5 = 1.25, which the minimum brings to 1. The alpha channel uses the same formula,
            // so source alpha is multiplied by itself there.
            return _mm_min_ps(ALPHA ? _mm_add_ps(_mm_mul_ps(x, as), _mm_mul_ps(D[c], ia)) : _mm_add_ps(x, D[c]), one);
        };
        __m128 C[4] = {out(0), out(1), out(2), out(3)};
        if (REBASE) rebase_lanes(C, base);
        store_quad8(p0, q->mask, pack_quad8_as<ORDER>(C, pk));
    }
}

// The run variants of one packed byte order, chosen when rebasing changes no stored byte
// (RGBA, or RGB with alpha not stored): everything but the tile is settled at the choice.
template <int ORDER, bool CLAMP>
OS_VECTOR_CALLS void single_output8(rastello_quad_stage *s, rastello_quad **quads, uint32_t count) {
    if (!count) return;
    rastello_tile_cache *tc = s->ctx->cbuf_cache[0];
    rastello_tile *tile = rastello_tile_cache_get(tc, uint32_t(quads[0]->x0), uint32_t(quads[0]->y0), quads[0]->layer);
    write_quads8<CLAMP, ORDER, false>(tile, quads, count, BASE_RGBA, tc->packed8);
}
// The template parameters are ORDER then ALPHA, the reverse of blend_quads8 and of the AVX2 loop:
// mixing them up could still compile, as both convert from integers.
template <int ORDER, bool ALPHA>
OS_VECTOR_CALLS void blend_fast8(rastello_quad_stage *s, rastello_quad **quads, uint32_t count) {
    if (!count) return;
    rastello_tile_cache *tc = s->ctx->cbuf_cache[0];
    rastello_tile *tile = rastello_tile_cache_get(tc, uint32_t(quads[0]->x0), uint32_t(quads[0]->y0), quads[0]->layer);
    blend_quads8<ALPHA, ORDER, false>(tile, quads, count, BASE_RGBA, tc->packed8);
}
#endif

#if RASTELLO_BLEND8_AVX2
// The compile-time half of the choice. Whether the processor has AVX2 is tested by
// rastello_blend_choose at run time, and the functions below that carry the avx2 target may run
// only after that test.
#define RASTELLO_BLEND_AVX2 1
// blend_quads8 without rebasing for processors with AVX2: two quads at a time. The quads of
// a batch come from one primitive and never share a pixel; two at the same place would go
// one after the other.
template <bool ALPHA, int ORDER>
[[gnu::target("avx2"), gnu::always_inline]] inline void blend_pair8_avx2(uint32_t *p0, uint32_t *p1, const rastello_quad *q0,
                                                                        const rastello_quad *q1, __m128i *w0, __m128i *w1,
                                                                        const rastello_tile_packed8 &pk) {
    __m256 c[4];
    // _mm256_loadu2_m128 takes the high half first: q0 goes into the low lanes and q1 into the
    // high ones, matching the order of p0, p1 and of w0, w1.
    for (int k = 0; k < 4; ++k) c[k] = _mm256_loadu2_m128(q1->color[0][k], q0->color[0][k]);
    rastello_blend8::blend_pair<ALPHA, ORDER>(p0, p1, c, pk, w0, w1);
}
template <bool ALPHA, int ORDER>
[[gnu::target("avx2")]] void blend_quads8_avx2(rastello_tile *tile, rastello_quad *const *quads, uint32_t count,
                                               const rastello_tile_packed8 &pk) {
    uint32_t k = 0;
    // Testing k + 1 < count rather than k < count - 1 keeps count = 0 from wrapping round. Five
    // quads run as (0, 1) and (2, 3), and quad 4 is left to the loop below.
    for (; k + 1 < count; k += 2) {
        const rastello_quad *q0 = quads[k], *q1 = quads[k + 1];
        // Both destinations are read before either is stored, so a second quad at the same place
        // would blend with the old pixels and overwrite the first one's result. k still points at
        // the first of the two, and the loop below takes both in turn.
        if (q0->x0 == q1->x0 && q0->y0 == q1->y0) break;
        uint32_t *p0 = tile_quad8(tile, q0), *p1 = tile_quad8(tile, q1);
        __m128i w0, w1;
        blend_pair8_avx2<ALPHA, ORDER>(p0, p1, q0, q1, &w0, &w1, pk);
        store_quad8(p0, q0->mask, w0);
        store_quad8(p1, q1->mask, w1);
    }
    for (; k < count; ++k) {  // the last (or each from the first pair at one place): with itself
        const rastello_quad *q = quads[k];
        uint32_t *p0 = tile_quad8(tile, q);
        __m128i w0, w1;
        // The quad fills both halves, so the pair function serves here as well; w1 is a duplicate
        // and is dropped.
        blend_pair8_avx2<ALPHA, ORDER>(p0, p0, q, q, &w0, &w1, pk);
        store_quad8(p0, q->mask, w0);
    }
}
template <int ORDER, bool ALPHA>
[[gnu::target("avx2")]] OS_VECTOR_CALLS void blend_fast8_avx2(rastello_quad_stage *s, rastello_quad **quads, uint32_t count) {
    if (!count) return;
    rastello_tile_cache *tc = s->ctx->cbuf_cache[0];
    rastello_tile *tile = rastello_tile_cache_get(tc, uint32_t(quads[0]->x0), uint32_t(quads[0]->y0), quads[0]->layer);
    blend_quads8_avx2<ALPHA, ORDER>(tile, quads, count, tc->packed8);
}
#else
#define RASTELLO_BLEND_AVX2 0
#endif

// Stores the shader's colour without reading the destination. The chooser keeps it for float tiles
// and for packed ones whose rebase could change a stored byte; otherwise single_output8 takes its
// place.
OS_VECTOR_CALLS void blend_single_output(rastello_quad_stage *s, rastello_quad **quads, uint32_t count) {
    if (!count) return;
    rastello_context *ctx = s->ctx;
    auto *st = reinterpret_cast<blend_stage *>(s);
    rastello_tile *tile = rastello_tile_cache_get(ctx->cbuf_cache[0], uint32_t(quads[0]->x0), uint32_t(quads[0]->y0),
                                                  quads[0]->layer);
    const bool rclamp = raster_clamp(ctx);
    const uint32_t base = st->base_format[0];
    const rastello_tile_packed8 &pk = ctx->cbuf_cache[0]->packed8;
#if defined(__SSE2__)
    if (pk.on) {
        with_order8(pk, [&]<int ORDER>() {
            if (rclamp) write_quads8<true, ORDER, true>(tile, quads, count, base, pk);
            else write_quads8<false, ORDER, true>(tile, quads, count, base, pk);
        });
        return;
    }
#endif
    for (uint32_t k = 0; k < count; ++k) {
        rastello_quad *q = quads[k];
        // With nothing to clamp or rebase the quad's own colours are written directly. The other
        // path works on a copy, which leaves the quad unchanged.
        if (!rclamp && base == BASE_RGBA) {
            write_covered(tile, pk, q, q->color[0]);
            continue;
        }
        quad_color S;
        memcpy(S, q->color[0], sizeof(S));
        if (rclamp) clamp_quad(S);
        rebase(S, base);
        write_covered(tile, pk, q, S);
    }
}

// The additive blend (S + D) and, with ALPHA, the blend S * as + D * (1 - as), for one buffer
// whose colour and alpha share their factors. It covers float tiles and packed tiles that need a
// rebase; blend_fast8 or its AVX2 form replaces it for the others.
template <bool ALPHA>
OS_VECTOR_CALLS void blend_fast(rastello_quad_stage *s, rastello_quad **quads, uint32_t count) {
    if (!count) return;
    rastello_context *ctx = s->ctx;
    auto *st = reinterpret_cast<blend_stage *>(s);
    rastello_tile *tile = rastello_tile_cache_get(ctx->cbuf_cache[0], uint32_t(quads[0]->x0), uint32_t(quads[0]->y0),
                                                  quads[0]->layer);
    // The rasterizer's clamp acts on the source only. In a float buffer with that clamp on, 0.75 +
    // 0.5 stays 1.25.
    const bool clamp_src = st->clamp[0] || raster_clamp(ctx), clamp_dst = st->clamp[0];
    const uint32_t base = st->base_format[0];
    const rastello_tile_packed8 &pk = ctx->cbuf_cache[0]->packed8;
#if defined(__SSE2__)
    if (pk.on) {
        with_order8(pk, [&]<int ORDER>() { blend_quads8<ALPHA, ORDER, true>(tile, quads, count, base, pk); });
        return;
    }
#endif
    for (uint32_t k = 0; k < count; ++k) {
        rastello_quad *q = quads[k];
#if defined(__SSE2__)
        // One channel of the four lanes per register, with the scalar operations below.
        __m128 D[4], C[4];
        const float *p0 = tile_quad(tile, q);
        // Each load takes the RGBA of one pixel. After the transpose D[0] holds the red of all
        // four pixels, D[1] the green and so on, as C does.
        for (int l = 0; l < 4; ++l) D[l] = _mm_loadu_ps(p0 + kPixelOffset[l]);
        _MM_TRANSPOSE4_PS(D[0], D[1], D[2], D[3]);
        for (int c = 0; c < 4; ++c) C[c] = clamp_src ? clamp01_lanes(_mm_loadu_ps(q->color[0][c])) : _mm_loadu_ps(q->color[0][c]);
        if (ALPHA) {
            const __m128 as = C[3], ia = _mm_sub_ps(_mm_set1_ps(1.0f), C[3]);
            for (int c = 0; c < 4; ++c) C[c] = _mm_add_ps(_mm_mul_ps(C[c], as), _mm_mul_ps(D[c], ia));
        } else {
            for (int c = 0; c < 4; ++c) C[c] = _mm_add_ps(C[c], D[c]);
        }
        if (clamp_dst)
            for (int c = 0; c < 4; ++c) C[c] = clamp01_lanes(C[c]);
        rebase_lanes(C, base);
        quad_color S;
        for (int c = 0; c < 4; ++c) _mm_storeu_ps(S[c], C[c]);
        write_covered(tile, pk, q, S);
#else
        quad_color S, D;
        memcpy(S, q->color[0], sizeof(S));
        read_dest(tile, pk, q, D);
        if (clamp_src) clamp_quad(S);
        if (ALPHA) {
            float as[4], ia[4];
            for (int l = 0; l < 4; ++l) as[l] = S[3][l], ia[l] = 1.0f - S[3][l];
            for (int c = 0; c < 4; ++c)
                for (int l = 0; l < 4; ++l) S[c][l] = S[c][l] * as[l] + D[c][l] * ia[l];
        } else {
            for (int c = 0; c < 4; ++c)
                for (int l = 0; l < 4; ++l) S[c][l] = S[c][l] + D[c][l];
        }
        if (clamp_dst) clamp_quad(S);
        rebase(S, base);
        write_covered(tile, pk, q, S);
#endif
    }
}

// Colour spaces other than RGB and sRGB count as RGB. Otherwise the swizzle decides: X X X X is
// intensity, X X X 1 luminance and X X X Y luminance with alpha. Any other swizzle is RGB if alpha
// reads as 1, else RGBA; so a red-only format X 0 0 1 counts as RGB.
uint32_t base_format_of(const util_format_desc *d) {
    if (d->colorspace != UTIL_FORMAT_COLORSPACE_RGB && d->colorspace != UTIL_FORMAT_COLORSPACE_SRGB) return BASE_RGB;
    const uint8_t *sw = d->swizzle;
    if (sw[0] == UTIL_FORMAT_SWIZZLE_X && sw[1] == sw[0] && sw[2] == sw[0]) {
        if (sw[3] == sw[0]) return BASE_INTENSITY;
        if (sw[3] == UTIL_FORMAT_SWIZZLE_1) return BASE_LUMINANCE;
        if (sw[3] == UTIL_FORMAT_SWIZZLE_Y) return BASE_LUMINANCE_ALPHA;
    }
    return sw[3] == UTIL_FORMAT_SWIZZLE_1 ? BASE_RGB : BASE_RGBA;
}

// Buffer 0 has packed 8-bit tiles of a normalized format whose rebase changes no stored
// byte (RGBA, or RGB with alpha not stored): its one-buffer variants work on the pixel words.
bool packed8_keeps_bytes(const rastello_context *ctx) {
    // The tile cache is dereferenced before cbufs[0] is tested, so cache 0 has to exist. Both
    // callers come here only after finding cbufs[0] set.
    const rastello_tile_packed8 &pk = ctx->cbuf_cache[0]->packed8;
    const util_format_desc *d = ctx->cbufs[0] ? util_format_get_desc(ctx->cbufs[0]->format) : nullptr;
    if (!pk.on || !d || !d->channel[0].normalized) return false;
    const uint32_t base = base_format_of(d);
    // Bit 3 of constant means alpha is not stored. If an RGB format did store an alpha byte, the
    // rebase to 1 would change it and the variants without rebase would give another result.
    return base == BASE_RGBA || (base == BASE_RGB && (pk.constant & 8u));
}

// The chooser's condition for the single-output variant.
bool single_output(const rastello_context *ctx) {
    // Shared by rastello_blend_choose and rastello_blend_store8_order, so that the order reported
    // to another stage matches the variant this stage picks.
    const uint32_t rt0 = ctx->blend->rt[0];
    return ctx->nr_cbufs == 1 && ctx->cbufs[0] && !pipe_bits_get(ctx->blend->header, PIPE_BLEND_LOGICOP_ENABLE) &&
           pipe_bits_get(rt0, PIPE_BLEND_RT_COLORMASK) == 0xF && !pipe_bits_get(rt0, PIPE_BLEND_RT_ENABLE);
}

// Installed as run by begin, so it receives the first batch after it: it picks a variant from the
// context's state, puts it into s->run and hands the batch on. Later batches go straight to the
// variant. It reads no quad itself, so an empty batch can make the choice too.
OS_VECTOR_CALLS void rastello_blend_choose(rastello_quad_stage *s, rastello_quad **quads, uint32_t count) {
    rastello_context *ctx = s->ctx;
    auto *st = reinterpret_cast<blend_stage *>(s);
    const pipe_blend_desc *b = ctx->blend;
    const uint32_t rt0 = b->rt[0];
    // The general variant handles every state; the tests below only replace it where a narrower
    // one gives the result.
    s->run = blend_general;
    if (ctx->nr_cbufs == 0) {
        s->run = blend_noop;
    } else if (!pipe_bits_get(b->header, PIPE_BLEND_LOGICOP_ENABLE) && pipe_bits_get(rt0, PIPE_BLEND_RT_COLORMASK) == 0xF &&
               ctx->nr_cbufs == 1) {
        const uint32_t src = pipe_bits_get(rt0, PIPE_BLEND_RT_RGB_SRC), dst = pipe_bits_get(rt0, PIPE_BLEND_RT_RGB_DST);
        if (!ctx->cbufs[0]) {
            s->run = blend_noop;
        } else if (single_output(ctx)) {
            s->run = blend_single_output;
        } else if (src == pipe_bits_get(rt0, PIPE_BLEND_RT_ALPHA_SRC) && dst == pipe_bits_get(rt0, PIPE_BLEND_RT_ALPHA_DST) &&
                   pipe_bits_get(rt0, PIPE_BLEND_RT_RGB_FUNC) == 0 && pipe_bits_get(rt0, PIPE_BLEND_RT_ALPHA_FUNC) == 0) {
            // Codes as in factor(): 1 and 1 add source and destination, 3 and 19 are source alpha
            // and one minus it. Other pairs stay with blend_general.
            if (src == 1 && dst == 1) s->run = blend_fast<false>;
            else if (src == 3 && dst == 19) s->run = blend_fast<true>;
        }
    }
    // Filled in after the variant is picked but before it runs, as the variants read these arrays.
    // The first channel stands for the whole format. A buffer without a format description keeps
    // its earlier entries.
    for (uint32_t i = 0; i < ctx->nr_cbufs && i < PIPE_MAX_COLOR_BUFS; ++i) {
        if (!ctx->cbufs[i]) continue;
        const util_format_desc *d = util_format_get_desc(ctx->cbufs[i]->format);
        if (!d) continue;
        st->clamp[i] = d->channel[0].normalized;
        st->channel_type[i] = d->channel[0].type;
        st->base_format[i] = base_format_of(d);
    }
#if defined(__SSE2__)
    // The variant picked above serves as the record of the choice: its address tells which blend
    // is wanted, and the byte-order version of the same blend replaces it.
    const bool one_fast = s->run == blend_single_output || s->run == blend_fast<true> || s->run == blend_fast<false>;
    if (one_fast && packed8_keeps_bytes(ctx)) {
        const bool rclamp = raster_clamp(ctx);
        const bool avx2 = RASTELLO_BLEND_AVX2 && (util_get_cpu_features()->flags & CPU_FEATURE_AVX2);
        with_order8(ctx->cbuf_cache[0]->packed8, [&]<int ORDER>() {
            if (s->run == blend_single_output) s->run = rclamp ? single_output8<ORDER, true> : single_output8<ORDER, false>;
            else if (s->run == blend_fast<true>) s->run = avx2 ? blend_fast8_avx2<ORDER, true> : blend_fast8<ORDER, true>;
            else s->run = avx2 ? blend_fast8_avx2<ORDER, false> : blend_fast8<ORDER, false>;
        });
    }
#endif
    // The batch that triggered the choice still has to be drawn; without this call its quads would
    // be lost.
    s->run(s, quads, count);
}

// Puts the chooser back, so that changed state is looked at again on the next batch. A state
// change without a begin would leave the old variant and its template choices in use. Nothing is
// passed on to a next stage, and no run variant does so either: the chain ends here.
void rastello_blend_begin(rastello_quad_stage *s) { s->run = rastello_blend_choose; }
void rastello_blend_destroy(rastello_quad_stage *s) { free(s); }

}  // namespace

uint32_t rastello_blend_store8_order(const rastello_context *ctx) {
#if defined(__SSE2__)
    // Answers from the context rather than from s->run, so it can be asked before this stage has
    // seen a batch.
    if (single_output(ctx) && packed8_keeps_bytes(ctx)) return ctx->cbuf_cache[0]->packed8.order;
#endif
    return 0;
}

// Recognises the variant by its address. Before the first batch after a begin, run is still the
// chooser and the answer is false; so it is for orders without stored alpha and for the SSE2
// blends. order and mode are written only when the answer is true.
bool rastello_blend_runs_pairs8(const rastello_quad_stage *s, uint32_t *order, uint32_t *mode) {
#if RASTELLO_BLEND_AVX2
    const auto run = s->run;
    struct {
        decltype(run) fn;
        // One row per variant that may be taken over; a new variant needs a row to be recognised.
        // The store rows tell nothing about the processor, since single_output8 is chosen with or
        // without AVX2.
        uint8_t order, mode;
    } const runs[] = {
        {blend_fast8_avx2<RASTELLO_PACKED8_RGBA, false>, RASTELLO_PACKED8_RGBA, RASTELLO_BLEND8_ADD},
        {blend_fast8_avx2<RASTELLO_PACKED8_BGRA, false>, RASTELLO_PACKED8_BGRA, RASTELLO_BLEND8_ADD},
        {blend_fast8_avx2<RASTELLO_PACKED8_RGBA, true>, RASTELLO_PACKED8_RGBA, RASTELLO_BLEND8_ALPHA},
        {blend_fast8_avx2<RASTELLO_PACKED8_BGRA, true>, RASTELLO_PACKED8_BGRA, RASTELLO_BLEND8_ALPHA},
        // Either clamp: both leave colours in [+0, 1] as they are.
        {single_output8<RASTELLO_PACKED8_RGBA, false>, RASTELLO_PACKED8_RGBA, RASTELLO_BLEND8_STORE},
        {single_output8<RASTELLO_PACKED8_RGBA, true>, RASTELLO_PACKED8_RGBA, RASTELLO_BLEND8_STORE},
        {single_output8<RASTELLO_PACKED8_BGRA, false>, RASTELLO_PACKED8_BGRA, RASTELLO_BLEND8_STORE},
        {single_output8<RASTELLO_PACKED8_BGRA, true>, RASTELLO_PACKED8_BGRA, RASTELLO_BLEND8_STORE},
    };
    for (const auto &r : runs)
        if (run == r.fn) {
            *order = r.order;
            *mode = r.mode;
            return true;
        }
#else
    (void)s, (void)order, (void)mode;
#endif
    return false;
}

// Returns null if the allocation fails. run starts as the chooser, so even a batch before any
// begin makes a choice first. next is left for whoever links the chain.
rastello_quad_stage *rastello_new_blend_stage(rastello_context *ctx) {
    auto *st = static_cast<blend_stage *>(util_zalloc(sizeof(blend_stage)));
    if (!st) return nullptr;
    st->base.ctx = ctx;
    st->base.begin = rastello_blend_begin;
    st->base.run = rastello_blend_choose;
    st->base.destroy = rastello_blend_destroy;
    return &st->base;
}
