// The depth, stencil and alpha quad stage: a chooser picks pass-through, the general test or
// a depth fast path per format and depth function at the first batch after each begin.
#include <string.h>

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "pipe/format/u_format.h"
#include "pipe/rastello/rastello_context.h"
#include "pipe/rastello/rastello_fs_variant.h"
#include "pipe/rastello/rastello_quad_lanes.h"
#include "util/unique_buf.h"

namespace {

// Tests 2x2 pixel quads against the depth and stencil tile, narrows their masks and hands the
// quads it keeps to the next stage. Each begin puts depth_choose in the run pointer; the first
// batch replaces it with the function that fits the context's state, and later batches call that
// function directly, so the state must hold until the next begin. The testing paths look up one
// tile, at the batch's first quad, so a batch must not span tiles or layers. They collect the kept
// pointers in the stage's own array, which the next batch overwrites. The run functions cast the
// base pointer back to the whole record, so base must stay the first member.
struct depth_stage {
    rastello_quad_stage base;
    // The runs write up to count pointers here, so a batch may hold at most RASTELLO_SETUP_QUADS
    // quads.
    rastello_quad *kept[RASTELLO_SETUP_QUADS];
};

// Quad depth to the stored integer: scaled and truncated. Values outside [0, 1] (and NaN)
// saturate instead of overflowing the conversion.
uint32_t depth_to_unorm(double z, double scale) {
    // Negated so that NaN, for which z > 0.0 is false, returns 0 together with zero and the
    // negatives.
    if (!(z > 0.0)) return 0;
    // In double, a float's 24-bit significand times 16777215 needs at most 48 bits, so the 16- and
    // 24-bit results are cut from the exact product. With scale 65535, 0.5 gives 32767.5 and is
    // stored as 32767.
    const double v = z * scale;
    return v >= scale ? static_cast<uint32_t>(scale) : static_cast<uint32_t>(v);
}

// The comparison functions on integers (depth, stencil) and floats (alpha).
template <typename T>
bool compare(uint32_t func, T a, T b) {
    switch (func) {
    case PIPE_FUNC_NEVER: return false;
    case PIPE_FUNC_LESS: return a < b;
    case PIPE_FUNC_EQUAL: return a == b;
    case PIPE_FUNC_LEQUAL: return a <= b;
    case PIPE_FUNC_GREATER: return a > b;
    case PIPE_FUNC_NOTEQUAL: return a != b;
    case PIPE_FUNC_GEQUAL: return a >= b;
    // Covers PIPE_FUNC_ALWAYS and any value not listed.
    default: return true;
    }
}

uint8_t stencil_op(uint32_t op, uint8_t s, uint8_t ref) {
    switch (op) {
    case PIPE_STENCIL_OP_ZERO: return 0;
    case PIPE_STENCIL_OP_REPLACE: return ref;
    case PIPE_STENCIL_OP_INCR: return s == 255 ? 255 : uint8_t(s + 1);
    case PIPE_STENCIL_OP_DECR: return s == 0 ? 0 : uint8_t(s - 1);
    // The cast does the wrapping: 255 + 1 becomes 0 here, and 0 - 1 becomes 255 in the case below.
    case PIPE_STENCIL_OP_INCR_WRAP: return uint8_t(s + 1);
    case PIPE_STENCIL_OP_DECR_WRAP: return uint8_t(s - 1);
    case PIPE_STENCIL_OP_INVERT: return uint8_t(~s);
    default: return s;
    }
}

// Per-quad working record of the general test.
struct zs_work {
    pipe_format format;
    rastello_tile *tile;
    // Lane order, shared with the quad's mask bits: 0 is the first pixel, 1 its right neighbour, 2
    // and 3 the same columns one row down.
    uint32_t index[4];  // pixel positions in the tile
    // Depths in this record are plain integers in the low bits whatever the pixel layout, or the
    // float's bits for the float formats, so depth_test needs no format.
    uint32_t stored_z[4];
    uint32_t quad_z[4];
    uint8_t stored_s[4];
    uint8_t refs[4];
    bool has_depth, has_stencil;
};

// The pixel layout is a template argument: the general test is instantiated per format
// and chosen once, so no pixel decodes the format.
template <uint32_t F>
void read_zs(zs_work &w) {
    for (int i = 0; i < 4; ++i) {
        const uint32_t p = w.index[i];
        uint32_t z = 0;
        uint8_t s = 0;
        switch (F) {
        case PIPE_FORMAT_Z16_UNORM: z = w.tile->z16[p]; break;
        case PIPE_FORMAT_Z32_UNORM:
        case PIPE_FORMAT_Z32_FLOAT: z = w.tile->z32[p]; break;
        // Depth in the low 24 bits, stencil in the top byte: 0x80123456 gives z 0x123456 and s
        // 0x80. S8_UINT_Z24 below is the reverse, with the stencil in the low byte.
        case PIPE_FORMAT_Z24_UNORM_S8_UINT: z = w.tile->z32[p] & 0xFFFFFFu, s = uint8_t(w.tile->z32[p] >> 24); break;
        case PIPE_FORMAT_Z24X8_UNORM: z = w.tile->z32[p] & 0xFFFFFFu; break;
        case PIPE_FORMAT_S8_UINT_Z24_UNORM: z = w.tile->z32[p] >> 8, s = uint8_t(w.tile->z32[p]); break;
        case PIPE_FORMAT_X8Z24_UNORM: z = w.tile->z32[p] >> 8; break;
        case PIPE_FORMAT_S8_UINT: s = w.tile->z8[p]; break;
        case PIPE_FORMAT_Z32_FLOAT_S8X24_UINT:
            z = static_cast<uint32_t>(w.tile->z64[p]), s = uint8_t(w.tile->z64[p] >> 32);
            break;
        default: break;
        }
        w.stored_z[i] = z;
        w.stored_s[i] = s;
    }
}

template <uint32_t F>
void write_zs(zs_work &w, uint32_t mask) {
    for (int i = 0; i < 4; ++i) {
        // Depth and stencil share a word in the packed formats, so a selected pixel is rebuilt
        // from both record fields. read_zs must have filled the record for the same quad first, or
        // the part that no test changed would be lost.
        if (!(mask & (1u << i))) continue;
        const uint32_t p = w.index[i], z = w.stored_z[i], s = w.stored_s[i];
        switch (F) {
        case PIPE_FORMAT_Z16_UNORM: w.tile->z16[p] = uint16_t(z); break;
        case PIPE_FORMAT_Z32_UNORM:
        case PIPE_FORMAT_Z32_FLOAT: w.tile->z32[p] = z; break;
        case PIPE_FORMAT_Z24_UNORM_S8_UINT: w.tile->z32[p] = (z & 0xFFFFFFu) | (s << 24); break;
        case PIPE_FORMAT_Z24X8_UNORM: w.tile->z32[p] = z & 0xFFFFFFu; break;
        case PIPE_FORMAT_S8_UINT_Z24_UNORM: w.tile->z32[p] = (z << 8) | s; break;
        case PIPE_FORMAT_X8Z24_UNORM: w.tile->z32[p] = z << 8; break;
        case PIPE_FORMAT_S8_UINT: w.tile->z8[p] = uint8_t(s); break;
        case PIPE_FORMAT_Z32_FLOAT_S8X24_UINT:
            // Clears the low 40 bits, 32 of depth and 8 of stencil, and leaves the upper 24 bits
            // of the word as they were.
            w.tile->z64[p] = (w.tile->z64[p] & ~uint64_t(0xFFFFFFFFFFu)) | z | (uint64_t(s) << 32);
            break;
        default: break;
        }
    }
}

// A float depth buffer holds the window depth clamped to [0,1] as the fixed-point ones do (a
// shader's depth or an offset may leave the range); NaN becomes 0. Non-negative floats order
// as their bits, so the tests compare the words.
inline uint32_t float_depth_bits(float z) {
    // The order of the comparisons also turns -0 into +0. The bits of -0 are 0x80000000, which as
    // an unsigned word would sort above 1.0 (0x3F800000).
    const float c = z > 0.0f ? (z < 1.0f ? z : 1.0f) : 0.0f;
    return std::bit_cast<uint32_t>(c);
}

template <uint32_t F>
uint32_t convert_z(float z) {
    switch (F) {
    case PIPE_FORMAT_Z16_UNORM: return depth_to_unorm(z, 65535.0);
    case PIPE_FORMAT_Z32_UNORM: return depth_to_unorm(z, 4294967295.0);
    case PIPE_FORMAT_Z32_FLOAT:
    case PIPE_FORMAT_Z32_FLOAT_S8X24_UINT: return float_depth_bits(z);
    // The 24-bit formats, whose largest value is 2^24 - 1 = 16777215.
    default: return depth_to_unorm(z, 16777215.0);
    }
}

// Depth test of the pixels in mask; returns the passing ones and stores them when writing.
uint32_t depth_test(zs_work &w, uint32_t func, bool write, uint32_t mask) {
    uint32_t pass = 0;
    for (int i = 0; i < 4; ++i)
        if ((mask & (1u << i)) && compare<uint32_t>(func, w.quad_z[i], w.stored_z[i])) pass |= 1u << i;
    // Only the record changes here; the tile keeps its old depths until the caller runs write_zs.
    if (write)
        for (int i = 0; i < 4; ++i)
            if (pass & (1u << i)) w.stored_z[i] = w.quad_z[i];
    return pass;
}

void apply_stencil(zs_work &w, uint32_t pixels, uint32_t op, uint32_t wmask) {
    // Leaving early for KEEP changes no result, since stencil_op would return s and the merge
    // below would give s again.
    if (op == PIPE_STENCIL_OP_KEEP) return;
    for (int i = 0; i < 4; ++i) {
        if (!(pixels & (1u << i))) continue;
        const uint8_t s = w.stored_s[i], n = stencil_op(op, s, w.refs[i]);
        // Bits outside the write mask keep their old value: s 0xA5, n 0x3C and mask 0x0F give 0x0C
        // | 0xA0 = 0xAC.
        w.stored_s[i] = uint8_t((n & wmask) | (s & ~wmask));
    }
}

// Stencil test with the depth test inside it; returns the surviving mask.
uint32_t stencil_test(zs_work &w, const pipe_depth_stencil_alpha_desc *dsa, uint32_t word, uint32_t mask) {
    const uint32_t func = pipe_bits_get(word, PIPE_STENCIL_FUNC), vm = pipe_bits_get(word, PIPE_STENCIL_VALUEMASK);
    const uint32_t wm = pipe_bits_get(word, PIPE_STENCIL_WRITEMASK);
    // The covered pixels fall into three separate groups, so each gets exactly one stencil
    // operation. With mask 1111, a stencil pass of 0111 and a depth pass of 0011, lane 3 takes the
    // fail operation, lane 2 the depth-fail one, lanes 0 and 1 the depth-pass one, and 0011 is
    // returned.
    uint32_t pass = 0;
    for (int i = 0; i < 4; ++i)
        if ((mask & (1u << i)) && compare<uint32_t>(func, w.refs[i] & vm, w.stored_s[i] & vm)) pass |= 1u << i;
    // Must come before the early return below: pixels that fail the stencil test may still change
    // the stored stencil, even when none passes.
    apply_stencil(w, mask & ~pass, pipe_bits_get(word, PIPE_STENCIL_FAIL_OP), wm);
    if (!pass) return 0;
    if (pipe_bits_get(dsa->depth, PIPE_DEPTH_ENABLED)) {
        const uint32_t zpass = depth_test(w, pipe_bits_get(dsa->depth, PIPE_DEPTH_FUNC),
                                          pipe_bits_get(dsa->depth, PIPE_DEPTH_WRITEMASK) != 0, pass);
        apply_stencil(w, pass & ~zpass, pipe_bits_get(word, PIPE_STENCIL_ZFAIL_OP), wm);
        apply_stencil(w, zpass, pipe_bits_get(word, PIPE_STENCIL_ZPASS_OP), wm);
        return zpass;
    }
    // Without a depth test, the pixels that pass the stencil test count as passing depth too.
    apply_stencil(w, pass, pipe_bits_get(word, PIPE_STENCIL_ZPASS_OP), wm);
    return pass;
}

OS_VECTOR_CALLS void finish(rastello_quad_stage *s, rastello_quad **quads, uint32_t n) {
    rastello_context *ctx = s->ctx;
    if (ctx->active_queries) {
        if (!n) return;
        // Counted from the masks as the tests left them, so this has to run after alpha, stencil
        // and depth.
        for (uint32_t i = 0; i < n; ++i) ctx->samples_passed += rastello_mask_count(quads[i]->mask);
    }
    if (n) s->next->run(s->next, quads, n);
}

// Goes quad by quad through alpha test, read_zs, the new depths, the tests and write_zs. The kept
// array is packed in place twice: the alpha pass leaves n quads in it, then the test loop reads at
// i and writes at out, which never gets ahead of i.
template <uint32_t F>
OS_VECTOR_CALLS void depth_general(rastello_quad_stage *s, rastello_quad **quads, uint32_t count) {
    rastello_context *ctx = s->ctx;
    auto *st = reinterpret_cast<depth_stage *>(s);
    const pipe_depth_stencil_alpha_desc *dsa = ctx->depth_stencil;
    uint32_t n = 0;
    // Alpha test on colour 0's alpha.
    if (pipe_bits_get(dsa->alpha, PIPE_ALPHA_ENABLED)) {
        const uint32_t func = pipe_bits_get(dsa->alpha, PIPE_ALPHA_FUNC);
        for (uint32_t i = 0; i < count; ++i) {
            rastello_quad *q = quads[i];
            uint32_t keep = 0;
            // All four lanes are compared, covered or not; the and with the mask afterwards drops
            // the results of uncovered ones.
            for (int l = 0; l < 4; ++l)
                if (compare<float>(func, q->color[0][3][l], dsa->alpha_ref)) keep |= 1u << l;
            q->mask &= keep;
            if (q->mask) st->kept[n++] = q;
        }
    } else {
        for (uint32_t i = 0; i < count; ++i) st->kept[n++] = quads[i];
    }
    const bool depth_on = pipe_bits_get(dsa->depth, PIPE_DEPTH_ENABLED);
    const bool stencil_on = pipe_bits_get(dsa->stencil[0], PIPE_STENCIL_ENABLED);
    // Leaves before the tile look-up, which reads kept[0] and needs a depth buffer. It still goes
    // through finish, so that an active query counts samples when there is nothing to test.
    if (!ctx->zsbuf || (!depth_on && !stencil_on) || n == 0) {
        finish(s, st->kept, n);
        return;
    }
    zs_work w{};
    w.format = ctx->zsbuf->format;
    w.has_stencil = F == PIPE_FORMAT_Z24_UNORM_S8_UINT || F == PIPE_FORMAT_S8_UINT_Z24_UNORM || F == PIPE_FORMAT_S8_UINT ||
                    F == PIPE_FORMAT_Z32_FLOAT_S8X24_UINT;
    w.tile = rastello_tile_cache_get(ctx->zsbuf_cache, uint32_t(st->kept[0]->x0), uint32_t(st->kept[0]->y0),
                                     st->kept[0]->layer);
    // With depth clipping off, depths can lie outside the viewport's range, so they are clamped to
    // it before conversion. Without a rasterizer state clipping counts as on, as in depth_choose.
    const bool clamp = ctx->rasterizer && !(ctx->rasterizer->flags & PIPE_RASTER_DEPTH_CLIP);
    const float zn = ctx->viewport.translate[2] - ctx->viewport.scale[2];
    const float zf = ctx->viewport.translate[2] + ctx->viewport.scale[2];
    // The range may be reversed: translate 0.5 with scale -0.5 gives zn 1 and zf 0, which are
    // swapped to 0 and 1.
    const float zmin = zn < zf ? zn : zf, zmax = zn < zf ? zf : zn;
    const rastello_fs_variant *v = ctx->fs_variant;
    const bool shader_depth = v && v->summary.fs_writes_depth;
    const bool shader_stencil = v && v->summary.fs_writes_stencil && w.has_stencil;
    const bool write = pipe_bits_get(dsa->depth, PIPE_DEPTH_WRITEMASK);
    const uint32_t func = pipe_bits_get(dsa->depth, PIPE_DEPTH_FUNC);
    uint32_t out = 0;
    for (uint32_t i = 0; i < n; ++i) {
        rastello_quad *q = st->kept[i];
        const uint32_t bx = uint32_t(q->x0) % RASTELLO_TILE_SIZE, by = uint32_t(q->y0) % RASTELLO_TILE_SIZE;
        // 64 is the tile's row length. A quad at x0 70, y0 2 has bx 6 and by 2, so its pixels are
        // 134, 135, 198 and 199. This needs even x0 and y0: from column 63, adding 1 would land at
        // the start of the next row.
        w.index[0] = by * 64 + bx, w.index[1] = w.index[0] + 1, w.index[2] = w.index[0] + 64, w.index[3] = w.index[0] + 65;
        read_zs<F>(w);
        if (depth_on) {
            float z[4];
            if (shader_depth) {
                memcpy(z, q->depth, sizeof(z));
            } else {
                const zirc_plane_coef &k = *q->pos_coef;
                // a0 is the plane's value at the window origin, so the quad's position gives its
                // first pixel's depth directly, and the other lanes add one step in x, in y or in
                // both.
                const float z0 = k.a0[2] + k.dadx[2] * q->x0 + k.dady[2] * q->y0;
                z[0] = z0, z[1] = z0 + k.dadx[2], z[2] = z0 + k.dady[2], z[3] = z0 + k.dadx[2] + k.dady[2];
            }
            for (int l = 0; l < 4; ++l) {
                float zz = z[l];
                // A NaN fails both comparisons and goes through unchanged; convert_z then makes it
                // 0.
                if (clamp) zz = zz < zmin ? zmin : (zz > zmax ? zmax : zz);
                w.quad_z[l] = convert_z<F>(zz);
            }
        }
        if (stencil_on) {
            // Back-facing quads use the second stencil state only when it is enabled, otherwise
            // the first one serves both faces. The reference value follows the state chosen, not
            // the facing.
            const bool back = q->facing && pipe_bits_get(dsa->stencil[1], PIPE_STENCIL_ENABLED);
            const uint32_t word = back ? dsa->stencil[1] : dsa->stencil[0];
            const uint8_t ref = ctx->stencil_ref[back ? 1 : 0];
            for (int l = 0; l < 4; ++l) w.refs[l] = shader_stencil ? q->stencil[l] : ref;
            // The mask from before the test is kept for write_zs, because pixels that fail may
            // have a new stencil value. Their depth in the record is still the stored one, so
            // writing them back leaves it unchanged.
            const uint32_t before = q->mask;
            q->mask = stencil_test(w, dsa, word, before);
            write_zs<F>(w, before);
            // The quad stays in the batch even when its mask has become 0, unlike in the
            // depth-only branch below.
            st->kept[out++] = q;
        } else {
            // Depth is on here, since the early return above took the case with both tests off, so
            // quad_z has been filled for this quad.
            const uint32_t pass = depth_test(w, func, write, q->mask);
            if (!pass) continue;
            if (write) write_zs<F>(w, pass);
            q->mask = pass;
            st->kept[out++] = q;
        }
    }
    finish(s, st->kept, out);
}

using run_fn = void (OS_VECTOR_CALLS *)(rastello_quad_stage *, rastello_quad **, uint32_t);

// Turns the run-time format into the template argument. A format added to read_zs, write_zs and
// convert_z needs a case here as well, or it ends in the instance that touches no pixel.
run_fn choose_general(pipe_format f) {
    switch (f) {
    case PIPE_FORMAT_Z16_UNORM: return depth_general<PIPE_FORMAT_Z16_UNORM>;
    case PIPE_FORMAT_Z32_UNORM: return depth_general<PIPE_FORMAT_Z32_UNORM>;
    case PIPE_FORMAT_Z32_FLOAT: return depth_general<PIPE_FORMAT_Z32_FLOAT>;
    case PIPE_FORMAT_Z24_UNORM_S8_UINT: return depth_general<PIPE_FORMAT_Z24_UNORM_S8_UINT>;
    case PIPE_FORMAT_Z24X8_UNORM: return depth_general<PIPE_FORMAT_Z24X8_UNORM>;
    case PIPE_FORMAT_S8_UINT_Z24_UNORM: return depth_general<PIPE_FORMAT_S8_UINT_Z24_UNORM>;
    case PIPE_FORMAT_X8Z24_UNORM: return depth_general<PIPE_FORMAT_X8Z24_UNORM>;
    case PIPE_FORMAT_S8_UINT: return depth_general<PIPE_FORMAT_S8_UINT>;
    case PIPE_FORMAT_Z32_FLOAT_S8X24_UINT: return depth_general<PIPE_FORMAT_Z32_FLOAT_S8X24_UINT>;
    default: return depth_general<0>;  // neither read nor written
    }
}

OS_VECTOR_CALLS void depth_pass_through(rastello_quad_stage *s, rastello_quad **quads, uint32_t count) {
    s->next->run(s->next, quads, count);
}

// The 16-bit path of one depth function: each quad's depth from the plane at its own
// position, as the general test takes it, so a long batch does not drift from it.
template <uint32_t FUNC>
OS_VECTOR_CALLS void depth16(rastello_quad_stage *s, rastello_quad **quads, uint32_t count) {
    // Relies on the state rastello_depth_writes_only accepts: there is no look at the write mask,
    // alpha, stencil, queries or depth clamp here, and a passing depth is stored at once.
    rastello_context *ctx = s->ctx;
    auto *st = reinterpret_cast<depth_stage *>(s);
    if (!count) return;
    const rastello_quad *q0 = quads[0];
    rastello_tile *tile = rastello_tile_cache_get(ctx->zsbuf_cache, uint32_t(q0->x0), uint32_t(q0->y0), q0->layer);
    uint32_t out = 0;
    for (uint32_t i = 0; i < count; ++i) {
        rastello_quad *q = quads[i];
        const zirc_plane_coef &k = *q->pos_coef;
        const float z0 = k.a0[2] + k.dadx[2] * q->x0 + k.dady[2] * q->y0;
        const float z[4] = {z0, z0 + k.dadx[2], z0 + k.dady[2], z0 + k.dadx[2] + k.dady[2]};
        const uint32_t bx = uint32_t(q->x0) % RASTELLO_TILE_SIZE, by = uint32_t(q->y0) % RASTELLO_TILE_SIZE;
        uint16_t *row0 = &tile->z16[by * 64 + bx];
        uint16_t *px[4] = {row0, row0 + 1, row0 + 64, row0 + 65};
        uint32_t pass = 0;
        for (int l = 0; l < 4; ++l) {
            if (!(q->mask & (1u << l))) continue;
            const uint16_t nz = uint16_t(depth_to_unorm(z[l], 65535.0));
            if (compare<uint16_t>(FUNC, nz, *px[l])) {
                *px[l] = nz;
                pass |= 1u << l;
            }
        }
        // Stored before the test for an empty mask, so a quad that drops out is left with mask 0.
        q->mask = pass;
        if (pass) st->kept[out++] = q;
    }
    // Calls the next stage without finish, as this path is chosen only while no query is active.
    if (out) s->next->run(s->next, st->kept, out);
}

#if defined(__SSE2__)
// The 24-bit depth test and write of one quad (rows row0 and row0 + 64), four lanes at once;
// covered is all ones in the lanes of the quad's mask. Depths are below 2^24, so the signed
// compares order them as unsigned ones. Returns the passing lanes' mask.
template <uint32_t FUNC>
uint32_t depth24_lanes(__m128 z, __m128i covered, uint32_t *row0, uint32_t kept_bits) {
    const __m128i nz = rastello_depth24_unorm(z);
    const __m128i stored = rastello_load_quad32(row0);
    // Drops the top byte, stencil or unused, so that only depths are compared.
    const __m128i sz = _mm_and_si128(stored, _mm_set1_epi32(0xFFFFFF));
    const __m128i ones = _mm_set1_epi32(-1);
    __m128i cmp;
    switch (FUNC) {
    case PIPE_FUNC_NEVER: cmp = _mm_setzero_si128(); break;
    case PIPE_FUNC_LESS: cmp = _mm_cmpgt_epi32(sz, nz); break;
    case PIPE_FUNC_EQUAL: cmp = _mm_cmpeq_epi32(nz, sz); break;
    // SSE2 compares 32-bit integers only for equal and signed greater, so "less or equal" is the
    // inverse of nz > sz, and GEQUAL and NOTEQUAL are built the same way.
    case PIPE_FUNC_LEQUAL: cmp = _mm_xor_si128(_mm_cmpgt_epi32(nz, sz), ones); break;
    case PIPE_FUNC_GREATER: cmp = _mm_cmpgt_epi32(nz, sz); break;
    case PIPE_FUNC_NOTEQUAL: cmp = _mm_xor_si128(_mm_cmpeq_epi32(nz, sz), ones); break;
    case PIPE_FUNC_GEQUAL: cmp = _mm_xor_si128(_mm_cmpgt_epi32(sz, nz), ones); break;
    default: cmp = ones; break;
    }
    const __m128i ok = _mm_and_si128(cmp, covered);
    // nz has no bit above the low 24, so a plain or joins the parts. Stored 0x80FFFFFF with nz
    // 0x123456 becomes 0x80123456 when kept_bits is 0xFF000000, and 0x00123456 when it is 0.
    const __m128i written = _mm_or_si128(nz, _mm_and_si128(stored, _mm_set1_epi32(int32_t(kept_bits))));
    // Selects whole lanes: all four words are stored back, those of failing or uncovered pixels
    // with the value just loaded.
    const __m128i result = _mm_or_si128(_mm_and_si128(ok, written), _mm_andnot_si128(ok, stored));
    rastello_store_quad32(row0, result);
    // Every lane of ok is all ones or all zeros, so its sign bit is the result, with lane 0 in bit
    // 0 as in the quad's mask.
    return uint32_t(_mm_movemask_ps(_mm_castsi128_ps(ok)));
}

// The 24-bit formats' batch: the quads' depths from the shared position plane, the scalar
// path's z0 = a0 + dadx x0 + dady y0 and its lane sums ((z0 + dadx) + dady) in one vector.
template <uint32_t F, uint32_t FUNC>
uint32_t depth24_batch(rastello_quad **quads, uint32_t count, rastello_tile *tile, rastello_quad **kept) {
    constexpr uint32_t kept_bits = F == PIPE_FORMAT_Z24_UNORM_S8_UINT ? 0xFF000000u : 0u;  // stencil stays
    // Reads the first quad, so count must not be 0; depth32 returns before the call in that case.
    const zirc_plane_coef &k = *quads[0]->pos_coef;  // shared by every quad of the setup
    const float a0 = k.a0[2], dzdx = k.dadx[2], dzdy = k.dady[2];
    const __m128 step_x = _mm_setr_ps(0.0f, dzdx, 0.0f, dzdx), step_y = _mm_setr_ps(0.0f, 0.0f, dzdy, dzdy);
    uint32_t out = 0;
    for (uint32_t i = 0; i < count; ++i) {
        rastello_quad *q = quads[i];
        const float z0 = a0 + dzdx * float(q->x0) + dzdy * float(q->y0);
        // The additions keep the scalar order, x step first and then y step, because float sums
        // round differently in another order and the same surface could then fail an EQUAL test.
        const __m128 z = _mm_add_ps(_mm_add_ps(_mm_set1_ps(z0), step_x), step_y);
        const __m128i covered = rastello_lanes_of_mask(q->mask);
        const uint32_t bx = uint32_t(q->x0) % RASTELLO_TILE_SIZE, by = uint32_t(q->y0) % RASTELLO_TILE_SIZE;
        const uint32_t pass = depth24_lanes<FUNC>(z, covered, &tile->z32[by * 64 + bx], kept_bits);
        q->mask = pass;
        // Written without a branch on the result: the pointer is stored in any case, but out
        // advances only for a passing quad, so the next quad overwrites a rejected one. Masks 3, 0
        // and 5 leave the first and third quads and out at 2.
        kept[out] = q;
        out += pass != 0;
    }
    return out;
}
#endif

// The common 32-bit depth buffers with the depth test writing and nothing else to do (no
// alpha or stencil test, no query, depth clipping on, depth from the position): the general
// test's arithmetic straight on the tile words, without the per-quad record (the 24-bit
// formats a quad at a time in vector registers).
template <uint32_t F, uint32_t FUNC>
OS_VECTOR_CALLS void depth32(rastello_quad_stage *s, rastello_quad **quads, uint32_t count) {
    // The z32 words and the two bit masks below fit only these three layouts.
    static_assert(F == PIPE_FORMAT_Z24_UNORM_S8_UINT || F == PIPE_FORMAT_Z24X8_UNORM || F == PIPE_FORMAT_Z32_FLOAT);
    if (!count) return;
    rastello_context *ctx = s->ctx;
    auto *st = reinterpret_cast<depth_stage *>(s);
    rastello_tile *tile = rastello_tile_cache_get(ctx->zsbuf_cache, uint32_t(quads[0]->x0), uint32_t(quads[0]->y0),
                                                  quads[0]->layer);
    constexpr uint32_t depth_bits = F == PIPE_FORMAT_Z32_FLOAT ? 0xFFFFFFFFu : 0xFFFFFFu;
    constexpr uint32_t kept_bits = F == PIPE_FORMAT_Z24_UNORM_S8_UINT ? 0xFF000000u : 0u;  // stencil stays
    uint32_t out = 0;
#if defined(__SSE2__)
    // With SSE2 the loop below serves only the float format; without it, all three formats go
    // through the loop.
    if constexpr (F != PIPE_FORMAT_Z32_FLOAT) {
        out = depth24_batch<F, FUNC>(quads, count, tile, st->kept);
        if (out) s->next->run(s->next, st->kept, out);
        return;
    }
#endif
    for (uint32_t i = 0; i < count; ++i) {
        rastello_quad *q = quads[i];
        const zirc_plane_coef &k = *q->pos_coef;
        const float z0 = k.a0[2] + k.dadx[2] * q->x0 + k.dady[2] * q->y0;
        const float z[4] = {z0, z0 + k.dadx[2], z0 + k.dady[2], z0 + k.dadx[2] + k.dady[2]};
        const uint32_t bx = uint32_t(q->x0) % RASTELLO_TILE_SIZE, by = uint32_t(q->y0) % RASTELLO_TILE_SIZE;
        uint32_t *row0 = &tile->z32[by * 64 + bx];
        uint32_t *px[4] = {row0, row0 + 1, row0 + 64, row0 + 65};
        // Without branches on the data: depths of random triangles pass and fail at random.
        uint32_t pass = 0;
        for (int l = 0; l < 4; ++l) {
            uint32_t nz;
            if (F == PIPE_FORMAT_Z32_FLOAT) {
                nz = float_depth_bits(z[l]);
            } else {
                // depth_to_unorm(z, 16777215) as selects: not above 0 (or NaN) gives 0.
                const double d = z[l];
                double v = d > 0.0 ? d * 16777215.0 : 0.0;
                v = v < 16777215.0 ? v : 16777215.0;
                // Truncates as depth_to_unorm does: 0.25 gives 4194303.75 and is stored as
                // 4194303.
                nz = static_cast<uint32_t>(v);
            }
            const uint32_t stored = *px[l];
            // The stored stencil bits are masked off for the comparison, then put back from stored
            // in the word written.
            const bool ok = ((q->mask >> l) & 1u) && compare<uint32_t>(FUNC, nz, stored & depth_bits);
            *px[l] = ok ? (nz & depth_bits) | (stored & kept_bits) : stored;
            pass |= uint32_t(ok) << l;
        }
        q->mask = pass;  // as the 24-bit lanes leave it, also in the quads that leave the batch
        if (!pass) continue;
        st->kept[out++] = q;
    }
    if (out) s->next->run(s->next, st->kept, out);
}

template <uint32_t F>
run_fn choose_depth32(uint32_t func) {
    switch (func) {
    case PIPE_FUNC_LESS: return depth32<F, PIPE_FUNC_LESS>;
    case PIPE_FUNC_EQUAL: return depth32<F, PIPE_FUNC_EQUAL>;
    case PIPE_FUNC_LEQUAL: return depth32<F, PIPE_FUNC_LEQUAL>;
    case PIPE_FUNC_GREATER: return depth32<F, PIPE_FUNC_GREATER>;
    case PIPE_FUNC_NOTEQUAL: return depth32<F, PIPE_FUNC_NOTEQUAL>;
    case PIPE_FUNC_GEQUAL: return depth32<F, PIPE_FUNC_GEQUAL>;
    // Meant for ALWAYS. NEVER must not get here, as it would be treated as ALWAYS;
    // rastello_depth_writes_only refuses it before this choice is made.
    default: return depth32<F, PIPE_FUNC_ALWAYS>;
    }
}

OS_VECTOR_CALLS void depth_choose(rastello_quad_stage *s, rastello_quad **quads, uint32_t count) {
    rastello_context *ctx = s->ctx;
    const pipe_depth_stencil_alpha_desc *dsa = ctx->depth_stencil;
    const bool depth_on = pipe_bits_get(dsa->depth, PIPE_DEPTH_ENABLED);
    const bool stencil_on = pipe_bits_get(dsa->stencil[0], PIPE_STENCIL_ENABLED);
    const bool depth_clip = !ctx->rasterizer || (ctx->rasterizer->flags & PIPE_RASTER_DEPTH_CLIP);
    const uint32_t func = pipe_bits_get(dsa->depth, PIPE_DEPTH_FUNC);
    // Set first as the fallback, so a branch below that assigns nothing leaves the general test in
    // place.
    s->run = choose_general(ctx->zsbuf ? ctx->zsbuf->format : pipe_format(0));
    if (pipe_bits_get(dsa->alpha, PIPE_ALPHA_ENABLED)) {
        // general
    } else if ((!ctx->zsbuf || !depth_on) && (!ctx->zsbuf || !stencil_on) && !ctx->active_queries && depth_clip) {
        // Possible only when no depth or stencil work applies. An active query needs finish to
        // count its samples, and with depth clipping off the general test is kept.
        s->run = depth_pass_through;
    } else if (rastello_depth_writes_only(ctx)) {
        // zsbuf is not null here, since rastello_depth_writes_only has checked it.
        switch (ctx->zsbuf->format) {
        case PIPE_FORMAT_Z24_UNORM_S8_UINT: s->run = choose_depth32<PIPE_FORMAT_Z24_UNORM_S8_UINT>(func); break;
        case PIPE_FORMAT_Z24X8_UNORM: s->run = choose_depth32<PIPE_FORMAT_Z24X8_UNORM>(func); break;
        case PIPE_FORMAT_Z32_FLOAT: s->run = choose_depth32<PIPE_FORMAT_Z32_FLOAT>(func); break;
        case PIPE_FORMAT_Z16_UNORM:
            switch (func) {
            case PIPE_FUNC_LESS: s->run = depth16<PIPE_FUNC_LESS>; break;
            case PIPE_FUNC_EQUAL: s->run = depth16<PIPE_FUNC_EQUAL>; break;
            case PIPE_FUNC_LEQUAL: s->run = depth16<PIPE_FUNC_LEQUAL>; break;
            case PIPE_FUNC_GREATER: s->run = depth16<PIPE_FUNC_GREATER>; break;
            case PIPE_FUNC_NOTEQUAL: s->run = depth16<PIPE_FUNC_NOTEQUAL>; break;
            case PIPE_FUNC_GEQUAL: s->run = depth16<PIPE_FUNC_GEQUAL>; break;
            default: s->run = depth16<PIPE_FUNC_ALWAYS>; break;
            }
            break;
        default: break;  // the general test
        }
    }
    // The batch that caused the choice still has to be drawn, so it goes through the function just
    // chosen.
    s->run(s, quads, count);
}

void depth_begin(rastello_quad_stage *s) {
    // State may have changed since the last batch, so the earlier choice is dropped and made again
    // at the next one.
    s->run = depth_choose;
    s->next->begin(s->next);
}

// Frees this stage's record alone; the next stage is not destroyed from here.
void depth_destroy(rastello_quad_stage *s) { free(s); }

}  // namespace

// Tells whether the state needs only a depth test that writes. The early stage relies on it too,
// so accepting more states here means extending depth16, depth32 and the early stage's fused runs
// with it. The buffer's format is not checked; callers switch on it themselves.
bool rastello_depth_writes_only(const rastello_context *ctx) {
    const pipe_depth_stencil_alpha_desc *dsa = ctx->depth_stencil;
    const rastello_fs_variant *v = ctx->fs_variant;
    const bool depth_clip = !ctx->rasterizer || (ctx->rasterizer->flags & PIPE_RASTER_DEPTH_CLIP);
    return dsa && !pipe_bits_get(dsa->alpha, PIPE_ALPHA_ENABLED) && !(v && v->summary.fs_writes_depth) && ctx->zsbuf &&
           pipe_bits_get(dsa->depth, PIPE_DEPTH_ENABLED) && pipe_bits_get(dsa->depth, PIPE_DEPTH_WRITEMASK) &&
           !ctx->active_queries && depth_clip && !pipe_bits_get(dsa->stencil[0], PIPE_STENCIL_ENABLED) &&
           pipe_bits_get(dsa->depth, PIPE_DEPTH_FUNC) != PIPE_FUNC_NEVER;
}

rastello_quad_stage *rastello_new_depth_test_stage(rastello_context *ctx) {
    // Zeroed memory leaves next null, so the stage must be linked into a chain before begin or run
    // is called.
    auto *st = static_cast<depth_stage *>(util_zalloc(sizeof(depth_stage)));
    if (!st) return nullptr;
    st->base.ctx = ctx;
    st->base.begin = depth_begin;
    // Set here as well as in depth_begin, so the pointer is valid from the start.
    st->base.run = depth_choose;
    st->base.destroy = depth_destroy;
    return &st->base;
}

// Compares function pointers, so the answer holds only once a batch has made the choice: straight
// after begin, run is depth_choose and this returns false.
bool rastello_depth_passes_through(const rastello_quad_stage *s) { return s->run == depth_pass_through; }
