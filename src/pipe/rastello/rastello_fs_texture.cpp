// The texture fragment-shader variant: the fixed-function texture programs (GL_REPLACE and
// GL_MODULATE of one 2-D unit) run without the machine, with the machine's bits.
#include "pipe/rastello/rastello_fs_texture.h"

#include <string.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>

#include <emmintrin.h>
#include <xmmintrin.h>

#include "pipe/rastello/rastello_blend8.h"
#include "pipe/rastello/rastello_fs_variant.h"
#include "pipe/rastello/rastello_resource.h"
#include "pipe/rastello/rastello_tex_texel8.h"
#include "pipe/rastello/rastello_texture.h"
#include "pipe/util/u_cpu_detect.h"
#include "pipe/zirc/zirc_parse.h"
#include "util/aligned_memory.h"

namespace {

// ---- the decision, once per variant ----

constexpr uint32_t IDENTITY = 0xE4;  // swizzle x, y, z, w
constexpr uint32_t TEXTURE_MAX_INSNS = 5;

struct texture_scan {
    rastello_fs_input_decl decls[16];
    uint32_t decl_count = 0;
    bool too_many_decls = false;
    zirc_decoded_insn insns[TEXTURE_MAX_INSNS];
    uint32_t insn_count = 0;
};

void scan_input_decl(texture_scan *s, const zirc_decoded_decl &d) {
    rastello_fs_input_decl in;
    if (!rastello_fs_input_decl_of(d, &in)) return;
    if (s->decl_count == sizeof s->decls / sizeof s->decls[0]) {
        s->too_many_decls = true;
        return;
    }
    s->decls[s->decl_count++] = in;
}

// The interpolation mode of input register reg when exactly one plain interpolated
// declaration fills it, and fills every channel of channels; -1 otherwise.
int32_t input_mode(const texture_scan &s, uint32_t reg, uint32_t channels) {
    const rastello_fs_input_decl *found = nullptr;
    for (uint32_t i = 0; i < s.decl_count; ++i) {
        const rastello_fs_input_decl &d = s.decls[i];
        if (reg < d.first || reg >= (d.face ? d.first + 1 : d.end)) continue;
        if (found || d.face) return -1;
        found = &d;
    }
    if (!found || (found->usage & channels) != channels) return -1;
    return found->mode;
}

bool plain_insn(const zirc_decoded_insn &insn, uint32_t opcode, uint32_t num_src) {
    const zirc_token w = insn.insn_word;
    return zirc_insn_opcode(&insn) == opcode && !zirc_get(w, ZIRC_INSN_SATURATE) && !zirc_get(w, ZIRC_INSN_PREDICATE) &&
           !zirc_get(w, ZIRC_INSN_LABEL) && zirc_get(w, ZIRC_INSN_NUM_DST) == 1 &&
           zirc_get(w, ZIRC_INSN_NUM_SRC) == num_src;
}

// The destination is register index of file with exactly the write mask.
bool dst_is(const zirc_decoded_insn &insn, uint32_t file, int32_t index, uint32_t mask) {
    const zirc_token d = insn.dst[0].register_word;
    return zirc_get(d, ZIRC_DST_FILE) == file && !zirc_get(d, ZIRC_DST_INDIRECT) && !zirc_get(d, ZIRC_DST_DIMENSION) &&
           zirc_get_s16(d, ZIRC_DST_INDEX) == index && zirc_get(d, ZIRC_DST_WRITE_MASK) == mask;
}

// Source src of file, without modifiers, reads channel c through the swizzle for every c of
// channels (swizzle gives, per channel, the channel read); its register index, or -1.
int32_t src_index(const zirc_decoded_insn &insn, uint32_t src, uint32_t file, uint32_t channels, uint32_t swizzle) {
    const zirc_token r = insn.src[src].register_word;
    if (zirc_get(r, ZIRC_SRC_FILE) != file || zirc_get(r, ZIRC_SRC_INDIRECT) || zirc_get(r, ZIRC_SRC_DIMENSION) ||
        zirc_get(r, ZIRC_SRC_ABSOLUTE) || zirc_get(r, ZIRC_SRC_NEGATE))
        return -1;
    for (uint32_t c = 0; c < 4; ++c)
        if ((channels & (1u << c)) && zirc_src_swizzle(r, c) != ((swizzle >> (2 * c)) & 3u)) return -1;
    const int32_t index = zirc_get_s16(r, ZIRC_SRC_INDEX);
    return index;
}

// Matches the instructions (up to the first END) against the generator's shapes.
bool match_texture(const rastello_fs_variant *v, const texture_scan &s, rastello_fs_texture *p) {
    if (s.insn_count != 4 && s.insn_count != 5) return false;
    const zirc_decoded_insn *in = s.insns;
    // MOV TEMP[a].xy, IN[t].xy
    if (!plain_insn(in[0], ZIRC_OPCODE_MOV, 1)) return false;
    const int32_t a = zirc_get_s16(in[0].dst[0].register_word, ZIRC_DST_INDEX);
    if (a < 0 || uint32_t(a) >= ZIRC_INTERP_PROGRAM_TEMPS || !dst_is(in[0], ZIRC_FILE_TEMPORARY, a, 0x3)) return false;
    const int32_t t = src_index(in[0], 0, ZIRC_FILE_INPUT, 0x3, IDENTITY);
    // MOV TEMP[a].w, IN[t].w
    if (t < 0 || !plain_insn(in[1], ZIRC_OPCODE_MOV, 1) || !dst_is(in[1], ZIRC_FILE_TEMPORARY, a, 0x8) ||
        src_index(in[1], 0, ZIRC_FILE_INPUT, 0x8, IDENTITY) != t)
        return false;
    // TXP TEMP[a], TEMP[a].xy_w, SAMP[u], 2D (or RECT), no texel offsets
    const zirc_decoded_insn &tex = in[2];
    if (!plain_insn(tex, ZIRC_OPCODE_TXP, 2) || !zirc_get(tex.insn_word, ZIRC_INSN_TEXTURE) ||
        !dst_is(tex, ZIRC_FILE_TEMPORARY, a, 0xF) || src_index(tex, 0, ZIRC_FILE_TEMPORARY, 0xB, IDENTITY) != a)
        return false;
    const uint32_t target = zirc_get(tex.texture_word, ZIRC_TEXTURE_TARGET);
    int32_t ref = -1;
    if ((target != ZIRC_TEXTURE_2D && target != ZIRC_TEXTURE_RECT) || zirc_texture_coord_count(target, &ref) != 2 ||
        ref >= 0 || zirc_get(tex.texture_word, ZIRC_TEXTURE_NUM_OFFSETS) != 0)
        return false;
    const int32_t unit = src_index(tex, 1, ZIRC_FILE_SAMPLER, 0, IDENTITY);
    if (unit < 0) return false;
    // [MUL TEMP[a], TEMP[a], IN[c] or CONST[c]] (the current colour when no array gives one)
    uint32_t next = 3;
    int32_t c = -1;
    bool constant = false;
    if (s.insn_count == 5) {
        const zirc_decoded_insn &mul = in[3];
        if (!plain_insn(mul, ZIRC_OPCODE_MUL, 2) || !dst_is(mul, ZIRC_FILE_TEMPORARY, a, 0xF) ||
            src_index(mul, 0, ZIRC_FILE_TEMPORARY, 0xF, IDENTITY) != a)
            return false;
        c = src_index(mul, 1, ZIRC_FILE_INPUT, 0xF, IDENTITY);
        if (c < 0) {
            c = src_index(mul, 1, ZIRC_FILE_CONSTANT, 0xF, IDENTITY);
            constant = true;
        }
        if (c < 0) return false;
        next = 4;
    }
    // MOV OUT[colour 0], TEMP[a]
    if (v->color_bound != 1 || v->color_output[0] < 0 || !plain_insn(in[next], ZIRC_OPCODE_MOV, 1) ||
        !dst_is(in[next], ZIRC_FILE_OUTPUT, v->color_output[0], 0xF) ||
        src_index(in[next], 0, ZIRC_FILE_TEMPORARY, 0xF, IDENTITY) != a)
        return false;
    const int32_t coord_mode = input_mode(s, uint32_t(t), 0xB);
    const int32_t color_mode = c >= 0 && !constant ? input_mode(s, uint32_t(c), 0xF) : int32_t(ZIRC_INTERPOLATE_CONSTANT);
    if (coord_mode < 0 || color_mode < 0) return false;
    *p = rastello_fs_texture{};
    p->coord_reg = uint16_t(t);
    p->coord_mode = uint8_t(coord_mode);
    p->unit = uint32_t(unit);
    p->input_end = uint32_t(t) + 1;
    if (c >= 0) {
        p->modulate = 1;
        p->color_reg = uint16_t(c);
        p->color_mode = uint8_t(color_mode);
        p->color_constant = constant;
        if (!constant && uint32_t(c) + 1 > p->input_end) p->input_end = uint32_t(c) + 1;
    }
    auto divided = [](int32_t mode) { return mode == ZIRC_INTERPOLATE_PERSPECTIVE || mode == ZIRC_INTERPOLATE_COLOR; };
    p->perspective = divided(coord_mode) || (c >= 0 && !constant && divided(color_mode));
    return true;
}

// ---- the run ----

// The projective divide of the texture instruction: each lane divided where its divisor is
// not 0, nothing divided when every divisor is 1.
inline void project(__m128 *s, __m128 *t, __m128 q) {
    if (_mm_movemask_ps(_mm_cmpeq_ps(q, _mm_set1_ps(1.0f))) == 0xF) return;
    const __m128 keep = _mm_cmpeq_ps(q, _mm_setzero_ps());
    *s = _mm_or_ps(_mm_and_ps(keep, *s), _mm_andnot_ps(keep, _mm_div_ps(*s, q)));
    *t = _mm_or_ps(_mm_and_ps(keep, *t), _mm_andnot_ps(keep, _mm_div_ps(*t, q)));
}

// The sample hook's call for a 2-D coordinate, channels in texel[]. The stage sampler's
// 8-bit texels are read straight where its hook would take them, the power-of-two repeat
// bilinear ones into registers (with the 256-bit kernel in the AVX2 run).
template <bool AVX2>
[[gnu::always_inline]] inline void sample(zirc_sampler *zs, uint32_t unit, __m128 s, __m128 t, __m128 texel[4]) {
    static const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    static const int8_t offsets[3] = {0, 0, 0};
    if (!zs || !zs->sample_quad) {
        for (int c = 0; c < 4; ++c) texel[c] = _mm_setzero_ps();
        return;
    }
    alignas(16) float st[2][4], rgba[4][4];
    _mm_store_ps(st[0], s);
    _mm_store_ps(st[1], t);
    bool done = false;
    rastello_stage_sampler *stage = nullptr;
    if (zs->sample_quad == rastello_stage_sample_quad && unit < PIPE_MAX_SHADER_SAMPLER_VIEWS && unit < PIPE_MAX_SAMPLERS) {
        auto *ss = stage = reinterpret_cast<rastello_stage_sampler *>(zs);
        rastello_sampler_view *v = &ss->views[unit];
        const rastello_sampler *sm = ss->samplers[unit];
        if (sm && v->texel8 && sm->direct2d) {
            int32_t W, H, stride;
            if (const uint8_t *data = rastello_tex8::pot_linear_level(v, sm, &W, &H, &stride)) {
                const bool rgba8 = v->texel8 == RASTELLO_TEXEL8_RGBA;
#if RASTELLO_FS_TEXTURE_AVX2
                if constexpr (AVX2) {
                    if (rgba8) rastello_tex8::pot_linear_avx2<RASTELLO_TEXEL8_RGBA>(data, W, H, stride, 0.0f, 0.0f, s, t, texel);
                    else rastello_tex8::pot_linear_avx2<RASTELLO_TEXEL8_BGRA>(data, W, H, stride, 0.0f, 0.0f, s, t, texel);
                    return;
                }
#endif
                if (rgba8) rastello_tex8::pot_linear<RASTELLO_TEXEL8_RGBA>(data, W, H, stride, 0.0f, 0.0f, s, t, texel);
                else rastello_tex8::pot_linear<RASTELLO_TEXEL8_BGRA>(data, W, H, stride, 0.0f, 0.0f, s, t, texel);
                return;
            }
            if (const uint8_t *data = rastello_tex8::pot_direct_level<false>(v, sm, &W, &H, &stride)) {
                if (v->texel8 == RASTELLO_TEXEL8_RGBA)
                    rastello_tex8::pot_nearest<RASTELLO_TEXEL8_RGBA>(data, W, H, stride, 0.0f, 0.0f, s, t, texel);
                else
                    rastello_tex8::pot_nearest<RASTELLO_TEXEL8_BGRA>(data, W, H, stride, 0.0f, 0.0f, s, t, texel);
                return;
            }
            done = rastello_sample_texel8(v, sm, st[0], st[1], offsets, rgba);
        }
    }
    // The stage sampler's own chain is entered past its hook, in the chain's convention.
    if (!done && stage)
        rastello_stage_sample_view(stage, unit, unit, st[0], st[1], zero, zero, zero, nullptr, offsets, ZIRC_SAMPLE_IMPLICIT, rgba);
    else if (!done)
        zs->sample_quad(zs, unit, unit, st[0], st[1], zero, zero, zero, nullptr, offsets, ZIRC_SAMPLE_IMPLICIT, rgba);
    for (int c = 0; c < 4; ++c) texel[c] = _mm_load_ps(rgba[c]);
}

// Register index of constant buffer 0 as the machine reads it: whole words inside the
// buffer, 0 for the others.
inline __m128 constant_color(const zirc_interp *m, uint32_t index) {
    const uint8_t *data = static_cast<const uint8_t *>(m->const_buffers[0]);
    const uint64_t first = uint64_t(index) * 16u;
    if (data && first + 16u <= m->const_sizes[0]) return _mm_loadu_ps(reinterpret_cast<const float *>(data + first));
    alignas(16) uint32_t words[4] = {0, 0, 0, 0};
    for (uint32_t c = 0; c < 4; ++c)
        if (data && first + c * 4u + 4u <= m->const_sizes[0]) memcpy(&words[c], data + first + c * 4u, 4);
    return _mm_load_ps(reinterpret_cast<const float *>(words));
}

// The run; the AVX2 instance is compiled for that processor (VEX encoding, the 256-bit
// texel kernel), with the same float operations.
template <bool AVX2>
[[gnu::always_inline]] inline bool texture_run(rastello_fs_variant *v, zirc_interp *m, rastello_quad *q) {
    const rastello_fs_texture &p = v->texture;
    const zirc_plane_coef *coefs = m->plane_coefs;
    const uint32_t planes = m->plane_coef_count ? m->plane_coef_count : ZIRC_INTERP_INPUTS;
    // Without a plane record for each input the machine keeps older values: it runs then.
    if (!coefs || planes < p.input_end) return rastello_fs_run_interpreted(v, m, q);
    if (!q->mask) return false;
    const float x = static_cast<float>(q->x0), y = static_cast<float>(q->y0);
    zirc_channel w{};
    bool divide = false;
    if (p.perspective) {
        zirc_reg pos;
        zirc_plane_lanes(*q->pos_coef, x, y, &pos);
        w = pos.c[3];
        divide = zirc_perspective_divides(w);
    }
    auto resolve = [m](uint32_t mode) {
        if (mode != ZIRC_INTERPOLATE_COLOR) return mode;
        return uint32_t(m->flat_color_interp ? ZIRC_INTERPOLATE_CONSTANT : ZIRC_INTERPOLATE_PERSPECTIVE);
    };
    zirc_reg coord;
    zirc_interpolate_lanes(coefs[p.coord_reg], resolve(p.coord_mode), x, y, w, divide, &coord);
    __m128 s = _mm_load_ps(coord.c[0].f), t = _mm_load_ps(coord.c[1].f);
    project(&s, &t, _mm_load_ps(coord.c[3].f));
    __m128 texel[4];
    sample<AVX2>(m->sampler, p.unit, s, t, texel);
    float(*out)[4] = q->color[0];
    if (p.modulate && p.color_constant) {
        const __m128 color = constant_color(m, p.color_reg);
        texel[0] = _mm_mul_ps(texel[0], _mm_shuffle_ps(color, color, 0x00));
        texel[1] = _mm_mul_ps(texel[1], _mm_shuffle_ps(color, color, 0x55));
        texel[2] = _mm_mul_ps(texel[2], _mm_shuffle_ps(color, color, 0xAA));
        texel[3] = _mm_mul_ps(texel[3], _mm_shuffle_ps(color, color, 0xFF));
    } else if (p.modulate) {
        zirc_reg color;
        zirc_interpolate_lanes(coefs[p.color_reg], resolve(p.color_mode), x, y, w, divide, &color);
        for (int c = 0; c < 4; ++c) texel[c] = _mm_mul_ps(texel[c], _mm_load_ps(color.c[c].f));
    }
    for (int c = 0; c < 4; ++c) _mm_storeu_ps(out[c], texel[c]);
    return true;
}

// ---- the batch run ----

// The stored level a batch's quads are sampled from by the vector kernels, found once for the
// batch as sample() finds it for each quad; DIRECT_NONE leaves every quad to sample().
// DIRECT_FETCH: the unit's bytes4 quad fetch (rastello_bytes4_quad_fetch), for the mipmapped
// and other views of four 8-bit channels the kernels here do not read.
// DIRECT_MIP_*: the fused run's kinds of mipmapped views (find_mip), read by rows.
enum direct_kind : uint8_t {
    DIRECT_NONE, DIRECT_LINEAR_RGBA, DIRECT_LINEAR_BGRA, DIRECT_NEAREST_RGBA, DIRECT_NEAREST_BGRA, DIRECT_FETCH,
    DIRECT_MIP_RGBA, DIRECT_MIP_BGRA
};
struct direct_level {
    uint8_t kind = DIRECT_NONE;
    const uint8_t *data = nullptr;
    int32_t W = 0, H = 0, stride = 0;
    const pipe_resource *texture = nullptr;
    uint32_t modified = 0;  // the texture's count of writes when found
    const zirc_quad_fetch *fetch = nullptr;  // DIRECT_FETCH's
};

inline direct_level find_direct_level(zirc_sampler *zs, uint32_t unit) {
    direct_level d;
    if (!zs || zs->sample_quad != rastello_stage_sample_quad || unit >= PIPE_MAX_SHADER_SAMPLER_VIEWS ||
        unit >= PIPE_MAX_SAMPLERS)
        return d;
    auto *ss = reinterpret_cast<rastello_stage_sampler *>(zs);
    rastello_sampler_view *v = &ss->views[unit];
    const rastello_sampler *sm = ss->samplers[unit];
    if (!sm || !v->texel8 || !sm->direct2d) return d;
    const bool rgba8 = v->texel8 == RASTELLO_TEXEL8_RGBA;
    if ((d.data = rastello_tex8::pot_linear_level(v, sm, &d.W, &d.H, &d.stride)))
        d.kind = rgba8 ? DIRECT_LINEAR_RGBA : DIRECT_LINEAR_BGRA;
    else if ((d.data = rastello_tex8::pot_direct_level<false>(v, sm, &d.W, &d.H, &d.stride)))
        d.kind = rgba8 ? DIRECT_NEAREST_RGBA : DIRECT_NEAREST_BGRA;
    d.texture = v->base.texture;
    d.modified = d.texture ? rastello_resource_of(d.texture)->modified : 0;
    return d;
}

template <bool AVX2, uint8_t KIND>
[[gnu::always_inline]] inline void sample_batch(const direct_level &d, zirc_sampler *zs, uint32_t unit, __m128 s, __m128 t,
                                                __m128 texel[4]) {
#if RASTELLO_FS_TEXTURE_AVX2
    if constexpr (AVX2 && KIND == DIRECT_LINEAR_RGBA) {
        rastello_tex8::pot_linear_avx2<RASTELLO_TEXEL8_RGBA>(d.data, d.W, d.H, d.stride, 0.0f, 0.0f, s, t, texel);
        return;
    } else if constexpr (AVX2 && KIND == DIRECT_LINEAR_BGRA) {
        rastello_tex8::pot_linear_avx2<RASTELLO_TEXEL8_BGRA>(d.data, d.W, d.H, d.stride, 0.0f, 0.0f, s, t, texel);
        return;
    }
#endif
    if constexpr (KIND == DIRECT_LINEAR_RGBA)
        rastello_tex8::pot_linear<RASTELLO_TEXEL8_RGBA>(d.data, d.W, d.H, d.stride, 0.0f, 0.0f, s, t, texel);
    else if constexpr (KIND == DIRECT_LINEAR_BGRA)
        rastello_tex8::pot_linear<RASTELLO_TEXEL8_BGRA>(d.data, d.W, d.H, d.stride, 0.0f, 0.0f, s, t, texel);
    else if constexpr (KIND == DIRECT_NEAREST_RGBA)
        rastello_tex8::pot_nearest<RASTELLO_TEXEL8_RGBA>(d.data, d.W, d.H, d.stride, 0.0f, 0.0f, s, t, texel);
    else if constexpr (KIND == DIRECT_NEAREST_BGRA)
        rastello_tex8::pot_nearest<RASTELLO_TEXEL8_BGRA>(d.data, d.W, d.H, d.stride, 0.0f, 0.0f, s, t, texel);
    else
        sample<AVX2>(zs, unit, s, t, texel);
}

// The plane of one input in registers, for the linear rule of zirc_plane_lanes: the four
// channels' first lanes (a0 + dadx x0) + dady y0 in one vector, then for a channel c its
// lanes v, v + dadx, v + dady and (v + dadx) + dady as two vector steps whose other lanes
// add -0 (which keeps every value, -0 and NaN included).
struct plane_regs {
    __m128 a0, dx, dy;
    __m128 step_x[4], step_y[4];
};
inline plane_regs plane_regs_of(const zirc_plane_coef &k) {
    plane_regs r;
    r.a0 = _mm_loadu_ps(k.a0), r.dx = _mm_loadu_ps(k.dadx), r.dy = _mm_loadu_ps(k.dady);
    for (int c = 0; c < 4; ++c) {
        r.step_x[c] = _mm_setr_ps(-0.0f, k.dadx[c], -0.0f, k.dadx[c]);
        r.step_y[c] = _mm_setr_ps(-0.0f, -0.0f, k.dady[c], k.dady[c]);
    }
    return r;
}
template <int C>
[[gnu::always_inline]] inline __m128 plane_channel(const plane_regs &r, __m128 first) {
    const __m128 v = _mm_shuffle_ps(first, first, _MM_SHUFFLE(C, C, C, C));
    return _mm_add_ps(_mm_add_ps(v, r.step_x[C]), r.step_y[C]);
}
[[gnu::always_inline]] inline __m128 plane_first(const plane_regs &r, __m128 x, __m128 y) {
    return _mm_add_ps(_mm_add_ps(r.a0, _mm_mul_ps(r.dx, x)), _mm_mul_ps(r.dy, y));
}

// Channel c of a plane is the same in every lane of every quad when its steps are zeros and
// a0 is not -0: (a0 + 0 x) + 0 y and each step add a zero of either sign to a0 or to the
// value itself.
inline bool plane_is_flat(const zirc_plane_coef &k, uint32_t channels) {
    for (uint32_t c = 0; c < 4; ++c) {
        if (!(channels & (1u << c))) continue;
        uint32_t a;
        memcpy(&a, &k.a0[c], 4);
        if (k.dadx[c] != 0.0f || k.dady[c] != 0.0f || a == 0x80000000u) return false;
    }
    return true;
}
// Channel c of a plane is exactly 1.0 everywhere.
inline bool plane_is_one(const zirc_plane_coef &k, uint32_t c) { return k.a0[c] == 1.0f && plane_is_flat(k, 1u << c); }

enum color_kind : uint8_t { COLOR_NONE, COLOR_SAME, COLOR_PLANE };

#if RASTELLO_FS_TEXTURE_AVX2
// The planes of plane_regs for two quads side by side in 256-bit vectors (quad a in the low
// half): per channel a0, dadx and dady in every lane and the two steps of each half.
struct pair_planes {
    __m256 a0[4], dx[4], dy[4], step_x[4], step_y[4];
};
[[gnu::target("avx2")]] inline pair_planes pair_planes_of(const zirc_plane_coef &k) {
    pair_planes r;
    for (int c = 0; c < 4; ++c) {
        r.a0[c] = _mm256_set1_ps(k.a0[c]), r.dx[c] = _mm256_set1_ps(k.dadx[c]), r.dy[c] = _mm256_set1_ps(k.dady[c]);
        const float x = k.dadx[c], y = k.dady[c];
        r.step_x[c] = _mm256_setr_ps(-0.0f, x, -0.0f, x, -0.0f, x, -0.0f, x);
        r.step_y[c] = _mm256_setr_ps(-0.0f, -0.0f, y, y, -0.0f, -0.0f, y, y);
    }
    return r;
}
// A colour the same everywhere, each channel in every lane of a 256-bit vector.
struct pair_color {
    __m256 c[4];
};
[[gnu::target("avx2")]] inline pair_color pair_color_of(__m128 same) {
    alignas(16) float v[4];
    _mm_store_ps(v, same);
    return pair_color{{_mm256_set1_ps(v[0]), _mm256_set1_ps(v[1]), _mm256_set1_ps(v[2]), _mm256_set1_ps(v[3])}};
}
// Channel c of the plane over both quads, each lane by the operations of plane_first and
// plane_channel.
template <int C>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 pair_channel(const pair_planes &r, __m256 x, __m256 y) {
    const __m256 v = _mm256_add_ps(_mm256_add_ps(r.a0[C], _mm256_mul_ps(r.dx[C], x)), _mm256_mul_ps(r.dy[C], y));
    return _mm256_add_ps(_mm256_add_ps(v, r.step_x[C]), r.step_y[C]);
}
// The colours of two quads through the eight-lane kernels, with linear_quads' results for
// each (a's in the low lanes).
// BOUNDED: the coordinates lie inside the floor's bounds (coords_bounded).
template <uint8_t KIND, uint8_t COLOR, bool BOUNDED = false>
[[gnu::target("avx2"), gnu::always_inline]] inline void pair_texels(const rastello_tex8::level8 &d, const pair_planes &st,
                                                                   const pair_planes &col, const pair_color &same,
                                                                   const rastello_quad *a, const rastello_quad *b, __m256 texel[4]) {
    // x0 and y0 of both quads converted at once (as each one's static_cast), then spread over
    // the lanes of their half.
    const __m128 ab = _mm_cvtepi32_ps(_mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(&a->x0)),
                                                         _mm_loadl_epi64(reinterpret_cast<const __m128i *>(&b->x0))));
    const __m256 both = _mm256_set_m128(ab, ab);
    const __m256 x = _mm256_permutevar_ps(both, _mm256_setr_epi32(0, 0, 0, 0, 2, 2, 2, 2));
    const __m256 y = _mm256_permutevar_ps(both, _mm256_setr_epi32(1, 1, 1, 1, 3, 3, 3, 3));
    const __m256 s = pair_channel<0>(st, x, y), t = pair_channel<1>(st, x, y);
    if constexpr (KIND == DIRECT_LINEAR_RGBA)
        rastello_tex8::pot_linear8_avx2<RASTELLO_TEXEL8_RGBA, BOUNDED>(d, s, t, texel);
    else if constexpr (KIND == DIRECT_LINEAR_BGRA)
        rastello_tex8::pot_linear8_avx2<RASTELLO_TEXEL8_BGRA, BOUNDED>(d, s, t, texel);
    else if constexpr (KIND == DIRECT_NEAREST_RGBA)
        rastello_tex8::pot_nearest8_avx2<RASTELLO_TEXEL8_RGBA, BOUNDED>(d, s, t, texel);
    else
        rastello_tex8::pot_nearest8_avx2<RASTELLO_TEXEL8_BGRA, BOUNDED>(d, s, t, texel);
    if constexpr (COLOR == COLOR_SAME) {
        for (int c = 0; c < 4; ++c) texel[c] = _mm256_mul_ps(texel[c], same.c[c]);
    } else if constexpr (COLOR == COLOR_PLANE) {
        texel[0] = _mm256_mul_ps(texel[0], pair_channel<0>(col, x, y));
        texel[1] = _mm256_mul_ps(texel[1], pair_channel<1>(col, x, y));
        texel[2] = _mm256_mul_ps(texel[2], pair_channel<2>(col, x, y));
        texel[3] = _mm256_mul_ps(texel[3], pair_channel<3>(col, x, y));
    }
}
template <uint8_t KIND, uint8_t COLOR>
[[gnu::target("avx2"), gnu::always_inline]] inline void pair_quads(const rastello_tex8::level8 &d, const pair_planes &st,
                                                                  const pair_planes &col, const pair_color &same, rastello_quad *a,
                                                                  rastello_quad *b) {
    __m256 texel[4];
    pair_texels<KIND, COLOR>(d, st, col, same, a, b, texel);
    for (int c = 0; c < 4; ++c) _mm256_storeu2_m128(b->color[0][c], a->color[0][c], texel[c]);
}
// The leading quads of a batch two at a time while both have pixels (those of a large
// primitive's inside all do): how many were done.
template <uint8_t KIND, uint8_t COLOR>
[[gnu::target("avx2")]] uint32_t pair_run(const direct_level &d, const zirc_plane_coef &coord, const zirc_plane_coef &color_plane,
                                          __m128 same, rastello_quad **quads, uint32_t count) {
    const pair_planes st = pair_planes_of(coord);
    pair_planes col{};
    if constexpr (COLOR == COLOR_PLANE) col = pair_planes_of(color_plane);
    const rastello_tex8::level8 lv = rastello_tex8::level8_of(d.data, d.W, d.H, d.stride);
    const pair_color c = pair_color_of(same);
    uint32_t i = 0;
    for (; i + 1 < count && quads[i]->mask && quads[i + 1]->mask; i += 2)
        pair_quads<KIND, COLOR>(lv, st, col, c, quads[i], quads[i + 1]);
    return i;
}

template <int MODE, int ORDER, uint8_t KIND, uint8_t COLOR, bool SRC01, bool BOUNDED>
[[gnu::target("avx2"), gnu::always_inline]] inline void pair_blend_quads(const rastello_tex8::level8 &d, const pair_planes &st,
                                                                        const pair_planes &col, const pair_color &same,
                                                                        const rastello_quad *a, const rastello_quad *b,
                                                                        rastello_tile *tile, const rastello_tile_packed8 &pk) {
    __m256 texel[4];
    pair_texels<KIND, COLOR, BOUNDED>(d, st, col, same, a, b, texel);
    uint32_t *pa = rastello_blend8::tile_quad(tile, a), *pb = rastello_blend8::tile_quad(tile, b);
    __m128i wa, wb;
    rastello_blend8::blend_pair<MODE, ORDER, SRC01>(pa, pb, texel, pk, &wa, &wb);
    rastello_blend8::store_quad(pa, a->mask, wa);
    if (b != a) rastello_blend8::store_quad(pb, b->mask, wb);
}
// Every quad of a batch with pixels, two at a time, shaded and blended into the packed tile
// by rastello_blend8::blend_pair, as the blend stage would blend the colours pair_quads gives:
// a quad left over goes with itself, two at one place (which the quads of one primitive never
// are) one after the other. SRC01: the colours lie in [+0, 1] (a nearest texel, every byte
// over 255, or a bilinear one of bounded coordinates, times a colour in [+0, 1]), which the
// blend's clamp keeps. BOUNDED: as pair_texels. The level's vectors and the packed record are
// made once, as locals: the stores into the tile could otherwise be the fields they come from,
// read again for every pair.
template <int MODE, int ORDER, uint8_t KIND, uint8_t COLOR, bool SRC01, bool BOUNDED>
[[gnu::target("avx2")]] OS_VECTOR_CALLS void pair_blend_run(const rastello_fs_texture_found &f, rastello_quad **quads,
                                                            uint32_t count, rastello_tile *tile,
                                                            const rastello_tile_packed8 &packed) {
    const rastello_tex8::level8 d = rastello_tex8::level8_of(f.data, f.W, f.H, f.stride);
    const rastello_tile_packed8 pk = packed;
    const zirc_plane_coef &coord = f.planes[0], &color_plane = f.planes[1];
    const __m128 same = _mm_load_ps(f.same);
    const pair_color c = pair_color_of(same);
    const pair_planes st = pair_planes_of(coord);
    pair_planes col{};
    if constexpr (COLOR == COLOR_PLANE) col = pair_planes_of(color_plane);
    uint32_t i = 0;
    for (;;) {
        while (i < count && !quads[i]->mask) ++i;
        if (i == count) break;
        const rastello_quad *a = quads[i++];
        while (i < count && !quads[i]->mask) ++i;
        const rastello_quad *b = i < count ? quads[i++] : a;
        if (b != a && a->x0 == b->x0 && a->y0 == b->y0) {
            pair_blend_quads<MODE, ORDER, KIND, COLOR, SRC01, BOUNDED>(d, st, col, c, a, a, tile, pk);
            pair_blend_quads<MODE, ORDER, KIND, COLOR, SRC01, BOUNDED>(d, st, col, c, b, b, tile, pk);
        } else {
            pair_blend_quads<MODE, ORDER, KIND, COLOR, SRC01, BOUNDED>(d, st, col, c, a, b, tile, pk);
        }
    }
}

// ---- separable batches by rows ----
//
// Where s does not change along y and t not along x (dady of s and dadx of t are zeros of
// either sign), pair_channel gives every pixel of a tile column the same s and every pixel of
// a tile row the same t, up to the sign of a zero: the term dady y (or dadx x) and the steps
// that add a zero or -0 leave any other value as it is, and W s - 1/2 is -1/2 for either
// zero. The floor, weight and texel index of s are then those of the column and those of t
// those of the row, so the first blend of the bilinear filter, a + wi (b - a) of the texels
// (i0, j) and (i1, j), is one value for every pixel of a column that reads texel row j: made
// once per column and texel row, each pixel takes the second blend of two of them. The same
// operations on the same values as pair_blend_run, so the same bits.

// The covered pixels of a batch in its tile: bit x of bits[y] is pixel (x, y), for the rows
// of the quad rows in rows (bit r: rows 2r and 2r + 1; the others are not set); the groups
// of eight columns the pixels lie in.
struct rows_cover {
    uint64_t bits[RASTELLO_TILE_SIZE];
    uint32_t rows, group_first, group_end;
};
// False when two quads cover one pixel (one primitive's quads never do; pair_blend_run
// blends such quads one after the other) or none has a pixel. A quad row's bits are
// gathered in registers while its quads follow each other; a leading run of whole quads
// side by side in one quad row of the tile (a large primitive's inside) is taken by their
// places and masks alone.
OS_VECTOR_CALLS bool cover_of(rastello_quad *const *quads, uint32_t count, rows_cover *c) {
    uint32_t rows = 0, y = 0, i = 0;
    uint64_t top = 0, bottom = 0, any = 0;
    if (const rastello_quad *q = quads[0]; q->mask == 15u && !((q->x0 | q->y0) & 1)) {
        const uint32_t x = uint32_t(q->x0) % RASTELLO_TILE_SIZE;
        const uint32_t end = std::min<uint32_t>(count, (RASTELLO_TILE_SIZE - x) / 2);
        // x0 and y0 as one word, x0 low: the next quad's is 2 more (a carry into y0 would
        // make it odd, which no quad's is).
        auto place = [](const rastello_quad *p) { return uint64_t(uint32_t(p->y0)) << 32 | uint32_t(p->x0); };
        const uint64_t first = place(q);
        for (i = 1; i < end && quads[i]->mask == 15u; ++i)
            if (place(quads[i]) != first + 2u * i) break;
        y = uint32_t(q->y0) % RASTELLO_TILE_SIZE;
        top = bottom = (~uint64_t(0) >> (RASTELLO_TILE_SIZE - 2 * i)) << x;
    }
    auto flush = [&] {
        if (!(top | bottom)) return true;
        const uint32_t r = y / 2;
        any |= top | bottom;
        if (rows >> r & 1u) {
            if ((c->bits[y] & top) | (c->bits[y + 1] & bottom)) return false;
            c->bits[y] |= top, c->bits[y + 1] |= bottom;
        } else {
            rows |= 1u << r;
            c->bits[y] = top, c->bits[y + 1] = bottom;
        }
        return true;
    };
    for (; i < count; ++i) {
        const rastello_quad *q = quads[i];
        const uint32_t m = q->mask;
        if (!m) continue;
        const uint32_t x = uint32_t(q->x0) % RASTELLO_TILE_SIZE, qy = uint32_t(q->y0) % RASTELLO_TILE_SIZE;
        if ((x | qy) & 1u) return false;
        if (qy != y) {
            if (!flush()) return false;
            y = qy, top = bottom = 0;
        }
        const uint64_t t = uint64_t(m & 3u) << x, b = uint64_t(m >> 2 & 3u) << x;
        if ((top & t) | (bottom & b)) return false;
        top |= t, bottom |= b;
    }
    if (!flush() || !any) return false;
    c->rows = rows;
    c->group_first = uint32_t(std::countr_zero(any)) / 8;
    c->group_end = (64u - uint32_t(std::countl_zero(any)) + 7) / 8;
    return true;
}

constexpr uint32_t ROW_SLOTS = 4;

// A tile column's coordinates: per column the weight wi, the byte offset 4 i0 and the offset
// from it to i1. A group of eight columns whose four columns of each half read texels within
// four of a row (from byte offset window[g][h], inside the row) takes them from one 16-byte
// load a half by the byte shuffle pick[g] (the second texels by pick[g] plus 4); kind[g] is
// 0 then. For the bilinear filter, one whose halves read within eight texels of a row (a
// minified level's) takes each half's from one 32-byte load from window[g][h] by the word
// permutation words[g] (the second texels by words[g] plus 1): kind 3. Else kind is 1 when
// every i1 is i0 + 1, else 2. Made from the plane's s (a0, dadx, dady),
// the tile's x, the level's width and the filter, and kept for the tile column's next
// batches. For the nearest filter i0 is the texel's column (wi and di are not made), and a
// group reads within one window when each half's four columns do (kind 0), else kind is 1.
struct rows_columns {
    float a0, dadx, dady;
    int32_t tx, W;
    bool made, nearest;
    alignas(32) float wi[RASTELLO_TILE_SIZE];
    alignas(32) int32_t i0[RASTELLO_TILE_SIZE];
    alignas(32) int32_t di[RASTELLO_TILE_SIZE];
    alignas(32) uint8_t pick[RASTELLO_TILE_SIZE / 8][32];
    alignas(32) int32_t words[RASTELLO_TILE_SIZE / 8][8];
    int32_t window[RASTELLO_TILE_SIZE / 8][2];
    uint8_t kind[RASTELLO_TILE_SIZE / 8];
    // The first blends of texel rows over these columns in ROW_SLOTS slots, row j in slot
    // j % ROW_SLOTS (rows j and j + 1 never share one), channel-major, made over the groups
    // [from, to) of the stored texels at texels (with stride, byte order and the texture's
    // count of writes then): kept while those are the same, as the columns are.
    const uint8_t *texels;
    const pipe_resource *texture;
    uint32_t modified;
    int32_t stride;
    uint8_t order;
    int32_t tag[ROW_SLOTS];
    uint8_t from[ROW_SLOTS], to[ROW_SLOTS];
    alignas(32) float first[ROW_SLOTS][4][RASTELLO_TILE_SIZE];
};

}  // namespace

// The columns of the last tiles of the tile columns of each remainder modulo COLUMN_ENTRIES / 2,
// by slot: a large primitive's batches go across a row of tiles, each a row of quads of its tile.
// Two slots per tile column, so that the two levels a trilinear batch reads (levels of
// either parity) keep theirs; each slot's records lie together (slot 1 in the second half),
// so that the one-level runs, which take slot 0 alone, go over adjacent records.
constexpr uint32_t COLUMN_ENTRIES = 64;
// Per tile column the log2 of the quads' scales of s on a mipmapped view's first level (see
// mip_rows_blend_run), from s's plane (a0, dadx, dady), the tile's x and the level's width.
struct lambda_columns {
    float a0, dadx, dady;
    int32_t tx, W;
    bool made;
    alignas(32) float ls[RASTELLO_TILE_SIZE];
};
struct rastello_fs_texture_columns {
    rows_columns entry[COLUMN_ENTRIES];
    lambda_columns lambda[COLUMN_ENTRIES / 2];
};

namespace {

// Per tile row of a batch: wj, j0 and j1.
struct rows_filter {
    alignas(32) float wj[RASTELLO_TILE_SIZE];
    alignas(32) int32_t j0[RASTELLO_TILE_SIZE];
    alignas(32) int32_t j1[RASTELLO_TILE_SIZE];
};

// The floor's index and the weight of a bounded coordinate as pot_linear8_avx2 makes them.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 weight_of(__m256 size, __m256 s, __m256i mask, __m256i *index) {
    const __m256 u = _mm256_sub_ps(_mm256_mul_ps(size, s), _mm256_set1_ps(0.5f));
    const __m256 f = _mm256_floor_ps(u);
    *index = _mm256_and_si256(_mm256_cvttps_epi32(f), mask);
    return _mm256_sub_ps(u, f);
}

// The texel index of a bounded coordinate by the nearest filter as pot_nearest8_avx2 makes it.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i nearest_index_of(__m256 size, __m256 s, __m256i mask) {
    return _mm256_and_si256(_mm256_cvttps_epi32(_mm256_floor_ps(_mm256_mul_ps(size, s))), mask);
}

// The columns' s and the rows' t as pair_channel makes them for a pixel there: (a0 + dadx x0)
// + dady y0 of its quad's corner, then the step of its place in the quad (the steps of -0
// left out: they keep every value); any row's y0 for a column, any column's x0 for a row.
// The columns of the tile come from cache when they were made from the same values (the
// same bits) for the same filter, else they are made there.
template <bool NEAREST>
[[gnu::target("avx2")]] inline rows_columns *columns_of(const rastello_tex8::level8 &d, int32_t W, const zirc_plane_coef &k,
                                                              const rastello_quad *first, rastello_fs_texture_columns *cache,
                                                              uint32_t slot = 0) {
    const int32_t tx = first->x0 & ~int32_t(RASTELLO_TILE_SIZE - 1);
    rows_columns *f = &cache->entry[(slot & 1) * (COLUMN_ENTRIES / 2) + uint32_t(tx) / RASTELLO_TILE_SIZE % (COLUMN_ENTRIES / 2)];
    const float key[3] = {k.a0[0], k.dadx[0], k.dady[0]};
    if (f->made && f->nearest == NEAREST && f->tx == tx && f->W == W && memcmp(&f->a0, key, sizeof key) == 0) return f;
    f->a0 = key[0], f->dadx = key[1], f->dady = key[2], f->tx = tx, f->W = W, f->made = true, f->nearest = NEAREST;
    f->texels = nullptr;
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), even = _mm256_set1_epi32(~1);
    const __m256 s_step = _mm256_blend_ps(_mm256_set1_ps(-0.0f), _mm256_set1_ps(k.dadx[0]), 0xAA);  // odd columns
    const __m256 any_y = _mm256_set1_ps(static_cast<float>(first->y0));
    // Byte 4 n of each word in all four bytes.
    const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12, 0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12);
    for (uint32_t g = 0; g < RASTELLO_TILE_SIZE / 8; ++g) {
        const __m256 x = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_add_epi32(_mm256_set1_epi32(tx + int32_t(8 * g)), lanes), even));
        const __m256 v = _mm256_add_ps(_mm256_add_ps(_mm256_set1_ps(k.a0[0]), _mm256_mul_ps(_mm256_set1_ps(k.dadx[0]), x)),
                                       _mm256_mul_ps(_mm256_set1_ps(k.dady[0]), any_y));
        __m256i i0;
        if constexpr (NEAREST) {
            i0 = nearest_index_of(d.w, _mm256_add_ps(v, s_step), d.mw);
        } else {
            _mm256_store_ps(f->wi + 8 * g, weight_of(d.w, _mm256_add_ps(v, s_step), d.mw, &i0));
            const __m256i i1 = _mm256_and_si256(_mm256_add_epi32(i0, d.one), d.mw);
            _mm256_store_si256(reinterpret_cast<__m256i *>(f->di + 8 * g), _mm256_slli_epi32(_mm256_sub_epi32(i1, i0), 2));
        }
        _mm256_store_si256(reinterpret_cast<__m256i *>(f->i0 + 8 * g), _mm256_slli_epi32(i0, 2));
        // The least and greatest i0 of each half in all its lanes.
        __m256i lo = _mm256_min_epi32(i0, _mm256_shuffle_epi32(i0, _MM_SHUFFLE(2, 3, 0, 1)));
        __m256i hi = _mm256_max_epi32(i0, _mm256_shuffle_epi32(i0, _MM_SHUFFLE(2, 3, 0, 1)));
        lo = _mm256_min_epi32(lo, _mm256_shuffle_epi32(lo, _MM_SHUFFLE(1, 0, 3, 2)));
        hi = _mm256_max_epi32(hi, _mm256_shuffle_epi32(hi, _MM_SHUFFLE(1, 0, 3, 2)));
        // The bilinear filter's window holds i1 = i0 + 1 too; the nearest one's only i0.
        const __m256i far = _mm256_or_si256(_mm256_cmpgt_epi32(_mm256_sub_epi32(hi, lo), _mm256_set1_epi32(NEAREST ? 3 : 2)),
                                            _mm256_cmpgt_epi32(_mm256_add_epi32(lo, _mm256_set1_epi32(4)), _mm256_set1_epi32(W)));
        const bool wraps = !NEAREST && _mm256_movemask_epi8(_mm256_cmpeq_epi32(i0, d.mw)) != 0;
        // The eight-texel window holds i0 and i1 = i0 + 1 of each column.
        const __m256i far8 = _mm256_or_si256(_mm256_cmpgt_epi32(_mm256_sub_epi32(hi, lo), _mm256_set1_epi32(6)),
                                             _mm256_cmpgt_epi32(_mm256_add_epi32(lo, _mm256_set1_epi32(8)), _mm256_set1_epi32(W)));
        f->kind[g] = wraps ? 2 : !_mm256_movemask_epi8(far) ? 0 : !NEAREST && !_mm256_movemask_epi8(far8) ? 3 : 1;
        _mm256_store_si256(reinterpret_cast<__m256i *>(f->words[g]), _mm256_sub_epi32(i0, lo));
        const __m256i at = _mm256_slli_epi32(_mm256_sub_epi32(i0, lo), 2);  // the texel's first byte in its window
        _mm256_store_si256(reinterpret_cast<__m256i *>(f->pick[g]),
                           _mm256_add_epi32(_mm256_shuffle_epi8(at, spread), _mm256_set1_epi32(0x03020100)));
        f->window[g][0] = 4 * _mm256_extract_epi32(lo, 0), f->window[g][1] = 4 * _mm256_extract_epi32(lo, 4);
    }
    return f;
}
// For the nearest filter j0 is the texel's row (wj and j1 are not made).
template <bool NEAREST>
[[gnu::target("avx2")]] inline void rows_coords(const rastello_tex8::level8 &d, const zirc_plane_coef &k, const rastello_quad *first,
                                                const rows_cover &c, rows_filter *f) {
    const int32_t ty = first->y0 & ~int32_t(RASTELLO_TILE_SIZE - 1);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), even = _mm256_set1_epi32(~1);
    const __m256 t_step = _mm256_blend_ps(_mm256_set1_ps(-0.0f), _mm256_set1_ps(k.dady[1]), 0xAA);  // odd rows
    const __m256 any_x = _mm256_set1_ps(static_cast<float>(first->x0));
    const uint32_t y_first = 2u * uint32_t(std::countr_zero(c.rows)), y_end = 64u - 2u * uint32_t(std::countl_zero(c.rows));
    for (uint32_t g = y_first / 8; g < (y_end + 7) / 8; ++g) {
        const __m256 y = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_add_epi32(_mm256_set1_epi32(ty + int32_t(8 * g)), lanes), even));
        const __m256 v = _mm256_add_ps(_mm256_add_ps(_mm256_set1_ps(k.a0[1]), _mm256_mul_ps(_mm256_set1_ps(k.dadx[1]), any_x)),
                                       _mm256_mul_ps(_mm256_set1_ps(k.dady[1]), y));
        if constexpr (NEAREST) {
            _mm256_store_si256(reinterpret_cast<__m256i *>(f->j0 + 8 * g), nearest_index_of(d.h, _mm256_add_ps(v, t_step), d.mh));
            continue;
        }
        __m256i j0;
        _mm256_store_ps(f->wj + 8 * g, weight_of(d.h, _mm256_add_ps(v, t_step), d.mh, &j0));
        _mm256_store_si256(reinterpret_cast<__m256i *>(f->j0 + 8 * g), j0);
        _mm256_store_si256(reinterpret_cast<__m256i *>(f->j1 + 8 * g), _mm256_and_si256(_mm256_add_epi32(j0, d.one), d.mh));
    }
}

// The first blends of texel row j over the batch's columns, from its slot when made there.
// Called twice per tile row from rows_blend_run and not inlined there: in its convention.
template <rastello_texel8 L>
[[gnu::target("avx2")]] OS_VECTOR_CALLS inline float (*first_blends(const rastello_tex8::level8 &d, int32_t stride, const rows_cover &c,
                                                    rows_columns *cols, int32_t j))[RASTELLO_TILE_SIZE] {
    rows_columns &col = *cols;
    const uint32_t slot = uint32_t(j) % ROW_SLOTS;
    float(*out)[RASTELLO_TILE_SIZE] = col.first[slot];
    if (col.tag[slot] == j && col.from[slot] <= c.group_first && col.to[slot] >= c.group_end) return out;
    // The groups made before are made again with the batch's (the same values).
    const uint32_t first = col.tag[slot] == j ? std::min<uint32_t>(col.from[slot], c.group_first) : c.group_first;
    const uint32_t end = col.tag[slot] == j ? std::max<uint32_t>(col.to[slot], c.group_end) : c.group_end;
    col.tag[slot] = j, col.from[slot] = uint8_t(first), col.to[slot] = uint8_t(end);
    const uint8_t *const row = d.data + ptrdiff_t(j) * stride;
    for (uint32_t g = first; g < end; ++g) {
        __m256i t0, t1;
        if (col.kind[g] == 0) {
            const __m256i w = _mm256_inserti128_si256(
                _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(row + col.window[g][0]))),
                _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + col.window[g][1])), 1);
            const __m256i pick = _mm256_load_si256(reinterpret_cast<const __m256i *>(col.pick[g]));
            t0 = _mm256_shuffle_epi8(w, pick), t1 = _mm256_shuffle_epi8(w, _mm256_add_epi32(pick, _mm256_set1_epi32(0x04040404)));
        } else if (col.kind[g] == 3) {
            const __m256i w0 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(row + col.window[g][0]));
            const __m256i w1 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(row + col.window[g][1]));
            const __m256i at = _mm256_load_si256(reinterpret_cast<const __m256i *>(col.words[g]));
            const __m256i next = _mm256_add_epi32(at, _mm256_set1_epi32(1));
            t0 = _mm256_blend_epi32(_mm256_permutevar8x32_epi32(w0, at), _mm256_permutevar8x32_epi32(w1, at), 0xF0);
            t1 = _mm256_blend_epi32(_mm256_permutevar8x32_epi32(w0, next), _mm256_permutevar8x32_epi32(w1, next), 0xF0);
        } else {
            const __m256i o = _mm256_add_epi32(_mm256_set1_epi32(j * stride), _mm256_load_si256(reinterpret_cast<const __m256i *>(col.i0 + 8 * g)));
            if (col.kind[g] == 1) {
                rastello_tex8::pair8_avx2(d.data, o, &t0, &t1);
            } else {
                t0 = rastello_tex8::gather8_avx2(d.data, o);
                t1 = rastello_tex8::gather8_avx2(d.data, _mm256_add_epi32(o, _mm256_load_si256(reinterpret_cast<const __m256i *>(col.di + 8 * g))));
            }
        }
        const __m256 wi = _mm256_load_ps(col.wi + 8 * g);
        _mm256_store_ps(out[0] + 8 * g, rastello_tex8::lerp8_avx2(wi, rastello_tex8::channel_rows<rastello_tex8::shift[L][0]>(t0),
                                                                rastello_tex8::channel_rows<rastello_tex8::shift[L][0]>(t1)));
        _mm256_store_ps(out[1] + 8 * g, rastello_tex8::lerp8_avx2(wi, rastello_tex8::channel_rows<rastello_tex8::shift[L][1]>(t0),
                                                                rastello_tex8::channel_rows<rastello_tex8::shift[L][1]>(t1)));
        _mm256_store_ps(out[2] + 8 * g, rastello_tex8::lerp8_avx2(wi, rastello_tex8::channel_rows<rastello_tex8::shift[L][2]>(t0),
                                                                rastello_tex8::channel_rows<rastello_tex8::shift[L][2]>(t1)));
        _mm256_store_ps(out[3] + 8 * g, rastello_tex8::lerp8_avx2(wi, rastello_tex8::channel_rows<rastello_tex8::shift[L][3]>(t0),
                                                                rastello_tex8::channel_rows<rastello_tex8::shift[L][3]>(t1)));
    }
    return out;
}

// The first blends a record of columns keeps are those of the stored texels at texels (with
// stride, byte order and the texture's count of writes): for others they are dropped.
inline void keep_first_blends_of(rows_columns *col, const uint8_t *texels, const pipe_resource *texture, uint32_t modified,
                                 int32_t stride, rastello_texel8 L) {
    if (col->texels == texels && col->texture == texture && col->modified == modified && col->stride == stride && col->order == L)
        return;
    col->texels = texels, col->texture = texture, col->modified = modified;
    col->stride = stride, col->order = uint8_t(L);
    for (uint32_t n = 0; n < ROW_SLOTS; ++n) col->tag[n] = -1;
}

// The tile's rows of a cover are wanted last, after the coordinates and texels: their lines
// are asked for first.
inline void prefetch_cover(rastello_tile *tile, const rows_cover &c) {
    for (uint32_t rows = c.rows; rows; rows &= rows - 1) {
        const uint32_t *row = rastello_tile_pixels8(tile)[2u * uint32_t(std::countr_zero(rows))];
        for (uint32_t g = c.group_first & ~1u; g < c.group_end; g += 2) {
            _mm_prefetch(reinterpret_cast<const char *>(row + 8 * g), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char *>(row + RASTELLO_TILE_SIZE + 8 * g), _MM_HINT_T0);
        }
    }
}

// The covered pixels m (bit n: pixel n) of eight words at p set to w.
[[gnu::target("avx2"), gnu::always_inline]] inline void store_group(uint32_t *p, uint32_t m, __m256i w) {
    auto *v = reinterpret_cast<__m256i *>(p);
    if (m == 0xFFu) {
        _mm256_storeu_si256(v, w);
        return;
    }
    const __m256i bit = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    _mm256_maskstore_epi32(reinterpret_cast<int *>(p), _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(int32_t(m)), bit), bit), w);
}

// pair_blend_run for a separable batch (its coordinates bounded, its colour the same
// everywhere and in [+0, 1]) by rows of its tile, eight pixels at a time: the texel of each
// pixel the second blend of its column's first blends of rows j0 and j1, times the colour,
// blended by rastello_blend8::blend_words, the covered pixels stored. False, with nothing
// done, for a batch whose quads overlap or without a record of columns (columns null).
template <int MODE, int ORDER, rastello_texel8 L>
[[gnu::target("avx2")]] OS_VECTOR_CALLS bool rows_blend_run(const rastello_fs_texture_found &found, rastello_quad **quads,
                                                            uint32_t count, rastello_tile *tile,
                                                            const rastello_tile_packed8 &packed,
                                                            rastello_fs_texture_columns *columns) {
    direct_level level;
    level.kind = found.kind, level.data = found.data, level.W = found.W, level.H = found.H, level.stride = found.stride;
    level.texture = found.resource, level.modified = found.modified;
    const zirc_plane_coef &coord = found.planes[0];
    const __m128 same = _mm_load_ps(found.same);
    rows_cover c;
    if (!columns || !cover_of(quads, count, &c)) return false;
    prefetch_cover(tile, c);
    const rastello_tex8::level8 d = rastello_tex8::level8_of(level.data, level.W, level.H, level.stride);
    const rastello_tile_packed8 pk = packed;
    const pair_color color = pair_color_of(same);
    rows_columns *col = columns_of<false>(d, level.W, coord, quads[0], columns);
    keep_first_blends_of(col, level.data, level.texture, level.modified, level.stride, L);
    rows_filter f;
    rows_coords<false>(d, coord, quads[0], c, &f);
    for (uint32_t rows = c.rows; rows; rows &= rows - 1)
        for (uint32_t y = 2u * uint32_t(std::countr_zero(rows)), y_end = y + 2; y < y_end; ++y) {
        const uint64_t bits = c.bits[y];
        if (!bits) continue;
        const float(*r0)[RASTELLO_TILE_SIZE] = first_blends<L>(d, level.stride, c, col, f.j0[y]);
        const float(*r1)[RASTELLO_TILE_SIZE] = first_blends<L>(d, level.stride, c, col, f.j1[y]);
        const __m256 wj = _mm256_set1_ps(f.wj[y]);
        uint32_t *const pixels = rastello_tile_pixels8(tile)[y];
        for (uint32_t g = c.group_first; g < c.group_end; ++g) {
            const uint32_t m = uint32_t(bits >> (8 * g)) & 0xFFu;
            if (!m) continue;
            __m256 texel[4];
            for (int k = 0; k < 4; ++k)
                texel[k] = _mm256_mul_ps(rastello_tex8::lerp8_avx2(wj, _mm256_load_ps(r0[k] + 8 * g), _mm256_load_ps(r1[k] + 8 * g)),
                                         color.c[k]);
            uint32_t *const p = pixels + 8 * g;
            store_group(p, m, rastello_blend8::blend_words<MODE, ORDER, true>(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)), texel, pk));
        }
    }
    return true;
}

// The same for the nearest filter: every pixel of a tile row reads the texel row of its t,
// every pixel of a tile column the texel column of its s (as for the bilinear filter, the
// term of the other direction and the steps of a zero leave the value as it is, up to the
// sign of a zero, whose floor is the same), so a row of eight pixels takes its texels at
// its column's offsets from one row's first byte, converted and multiplied by the colour as
// pot_nearest8_avx2 and pair_texels do: the same bits.
template <int MODE, int ORDER, rastello_texel8 L>
[[gnu::target("avx2")]] OS_VECTOR_CALLS bool nearest_rows_blend_run(const rastello_fs_texture_found &found, rastello_quad **quads,
                                                                    uint32_t count, rastello_tile *tile,
                                                                    const rastello_tile_packed8 &packed,
                                                                    rastello_fs_texture_columns *columns) {
    rows_cover c;
    if (!columns || !cover_of(quads, count, &c)) return false;
    prefetch_cover(tile, c);
    const rastello_tex8::level8 d = rastello_tex8::level8_of(found.data, found.W, found.H, found.stride);
    const rastello_tile_packed8 pk = packed;
    const pair_color color = pair_color_of(_mm_load_ps(found.same));
    const rows_columns *col = columns_of<true>(d, found.W, found.planes[0], quads[0], columns);
    rows_filter f;
    rows_coords<true>(d, found.planes[0], quads[0], c, &f);
    for (uint32_t rows = c.rows; rows; rows &= rows - 1)
        for (uint32_t y = 2u * uint32_t(std::countr_zero(rows)), y_end = y + 2; y < y_end; ++y) {
            const uint64_t bits = c.bits[y];
            if (!bits) continue;
            const uint8_t *const row = found.data + ptrdiff_t(f.j0[y]) * found.stride;
            uint32_t *const pixels = rastello_tile_pixels8(tile)[y];
            for (uint32_t g = c.group_first; g < c.group_end; ++g) {
                const uint32_t m = uint32_t(bits >> (8 * g)) & 0xFFu;
                if (!m) continue;
                __m256i t;
                if (col->kind[g] == 0) {
                    const __m256i w = _mm256_inserti128_si256(
                        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(row + col->window[g][0]))),
                        _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + col->window[g][1])), 1);
                    t = _mm256_shuffle_epi8(w, _mm256_load_si256(reinterpret_cast<const __m256i *>(col->pick[g])));
                } else {
                    t = rastello_tex8::gather8_avx2(row, _mm256_load_si256(reinterpret_cast<const __m256i *>(col->i0 + 8 * g)));
                }
                __m256 texel[4];
                texel[0] = _mm256_mul_ps(rastello_tex8::channel_rows<rastello_tex8::shift[L][0]>(t), color.c[0]);
                texel[1] = _mm256_mul_ps(rastello_tex8::channel_rows<rastello_tex8::shift[L][1]>(t), color.c[1]);
                texel[2] = _mm256_mul_ps(rastello_tex8::channel_rows<rastello_tex8::shift[L][2]>(t), color.c[2]);
                texel[3] = _mm256_mul_ps(rastello_tex8::channel_rows<rastello_tex8::shift[L][3]>(t), color.c[3]);
                uint32_t *const p = pixels + 8 * g;
                store_group(p, m, rastello_blend8::blend_words<MODE, ORDER, true>(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)), texel, pk));
            }
        }
    return true;
}

// ---- mipmapped separable batches by rows ----
//
// A batch of a mipmapped view (find_mip) goes by rows where a level's does (separable, its
// coordinates bounded on the first level, the largest, so on every level, and its colour the
// same everywhere, in [+0, 1]): each pixel's value at a level is that level's rows_blend_run
// texel, and the levels are those the bytes4 fetch's choose() takes for its quad, checked
// first to be the same for every quad of the batch (else the batch goes the stages' way,
// nothing done). The blend of two levels is lerp4's, by the quad's own fraction.
//
// choose() takes the log2 (rastello_fast_log2) of the larger of the quad's scales |s3 - s2| W
// and |t0 - t2| H (rastello_quad_lambda_2d; the other differences are 0 as s does not change
// along y nor t along x). The first depends on the quad's column alone, the second on its row
// alone: the term of the other direction adds a zero, which changes no value but the sign of a
// zero, which the absolute value drops. The table's log2 does not decrease (its entries,
// log2(1 + i / 65536) rounded, do not, and its last, 1, is the next exponent's first), so the
// log2 of the larger scale is the larger of the column's and the row's log2. The bias and the
// clamp to an ordered range keep the order too, and so does the choice of the levels: those of
// the batch's least and greatest level of detail bound those of every quad.

// rastello_fast_log2 of eight lanes, by the same table and operations.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 fast_log2_avx2(__m256 x) {
    const __m256i bits = _mm256_castps_si256(x);
    const __m256i e = _mm256_and_si256(_mm256_srli_epi32(bits, 23), _mm256_set1_epi32(255));
    const __m256i at = _mm256_srli_epi32(_mm256_add_epi32(_mm256_and_si256(bits, _mm256_set1_epi32(0x7FFFFF)), _mm256_set1_epi32(64)), 7);
    const __m256 v = _mm256_add_ps(_mm256_cvtepi32_ps(_mm256_sub_epi32(e, _mm256_set1_epi32(127))),
                                   _mm256_i32gather_ps(util_log2_table, at, 4));
    return _mm256_blendv_ps(_mm256_set1_ps(-127.0f), v, _mm256_cmp_ps(x, _mm256_setzero_ps(), _CMP_GT_OQ));
}

// rastello_clamp_lod of eight lanes: v < lo ? lo : (v < hi ? v : hi), NaN giving 0.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 clamp_lod_avx2(__m256 v, __m256 lo, __m256 hi) {
    __m256 l = _mm256_blendv_ps(hi, v, _mm256_cmp_ps(v, hi, _CMP_LT_OQ));
    l = _mm256_blendv_ps(l, lo, _mm256_cmp_ps(v, lo, _CMP_LT_OQ));
    return _mm256_and_ps(l, _mm256_cmp_ps(l, l, _CMP_ORD_Q));
}

// The levels choose() takes at level of detail l, as one number that grows with them: -1 for
// magnification (the first level), else twice the level, plus 1 where the linear mip filter
// blends it with the next one.
template <bool LINEAR>
inline int64_t mip_choice(const rastello_fs_texture_found &f, float l) {
    if (l < 0.0f) return -1;
    if constexpr (LINEAR) {
        const int64_t n = int64_t(f.first_level) + util_trunc_to_i32_sat(l);
        return n < int64_t(f.last_level) ? 2 * n + 1 : 2 * int64_t(f.last_level);
    } else {
        const int64_t n = int64_t(f.first_level) + util_trunc_to_i32_sat(double(l) + 0.5);
        return 2 * (n < int64_t(f.last_level) ? n : int64_t(f.last_level));
    }
}

// Per pixel column of the batch's tile the log2 of its quad's scale of s on the first level of
// width W, its lanes 2 and 3 (and 0) made as pair_channel makes them (at the batch's first y0:
// any gives the same scale); from cache when made from the same values.
[[gnu::target("avx2")]] inline const lambda_columns *lambda_columns_of(const zirc_plane_coef &k, const rastello_quad *first,
                                                                     int32_t W, rastello_fs_texture_columns *cache) {
    const int32_t tx = first->x0 & ~int32_t(RASTELLO_TILE_SIZE - 1);
    lambda_columns *f = &cache->lambda[uint32_t(tx) / RASTELLO_TILE_SIZE % (COLUMN_ENTRIES / 2)];
    const float key[3] = {k.a0[0], k.dadx[0], k.dady[0]};
    if (f->made && f->tx == tx && f->W == W && memcmp(&f->a0, key, sizeof key) == 0) return f;
    f->a0 = key[0], f->dadx = key[1], f->dady = key[2], f->tx = tx, f->W = W, f->made = true;
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), even = _mm256_set1_epi32(~1);
    const __m256 negative_zero = _mm256_set1_ps(-0.0f);
    const __m256 a0 = _mm256_set1_ps(k.a0[0]), dx = _mm256_set1_ps(k.dadx[0]), dy = _mm256_set1_ps(k.dady[0]);
    const __m256 y = _mm256_set1_ps(static_cast<float>(first->y0)), size = _mm256_set1_ps(float(W));
    for (uint32_t g = 0; g < RASTELLO_TILE_SIZE / 8; ++g) {
        const __m256 x = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_add_epi32(_mm256_set1_epi32(tx + int32_t(8 * g)), lanes), even));
        const __m256 v = _mm256_add_ps(_mm256_add_ps(a0, _mm256_mul_ps(dx, x)), _mm256_mul_ps(dy, y));
        const __m256 s0 = _mm256_add_ps(_mm256_add_ps(v, negative_zero), negative_zero);
        const __m256 s2 = _mm256_add_ps(_mm256_add_ps(v, negative_zero), dy);
        const __m256 s3 = _mm256_add_ps(_mm256_add_ps(v, dx), dy);
        const __m256 ddx = _mm256_andnot_ps(negative_zero, _mm256_sub_ps(s3, s2));
        const __m256 ddy = _mm256_andnot_ps(negative_zero, _mm256_sub_ps(s0, s2));
        const __m256 rho = _mm256_mul_ps(_mm256_blendv_ps(ddy, ddx, _mm256_cmp_ps(ddx, ddy, _CMP_GT_OQ)), size);
        _mm256_store_ps(f->ls + 8 * g, fast_log2_avx2(rho));
    }
    return f;
}

// One level's columns, rows and slot record for a batch.
struct mip_level_rows {
    rastello_tex8::level8 d;
    int32_t stride;
    rows_columns *col;
    rows_filter f;
};
template <rastello_texel8 L>
[[gnu::target("avx2")]] inline void mip_level_rows_of(const rastello_fs_texture_found &found, uint32_t level, const rows_cover &c,
                                                      const rastello_quad *first, rastello_fs_texture_columns *columns,
                                                      mip_level_rows *r) {
    const rastello_bytes4_level &lv = found.levels[level];
    r->d = rastello_tex8::level8_of(lv.data, lv.w, lv.h, lv.stride);
    r->stride = lv.stride;
    r->col = columns_of<false>(r->d, lv.w, found.planes[0], first, columns, level);
    keep_first_blends_of(r->col, lv.data, found.resource, found.modified, lv.stride, L);
    rows_coords<false>(r->d, found.planes[0], first, c, &r->f);
}

// rows_blend_run for the mipmapped kinds (LINEAR: GL_LINEAR_MIPMAP_LINEAR, else
// GL_LINEAR_MIPMAP_NEAREST): each pixel's texel the blend of its levels' texels (or its one
// level's), times the colour (TINT; else the colour is 1 in every channel, whose product
// keeps every texel as it is), written by rastello_blend8::blend_words. False, with nothing
// done, for a batch it does not take.
template <int MODE, int ORDER, rastello_texel8 L, bool LINEAR, bool TINT>
[[gnu::target("avx2")]] OS_VECTOR_CALLS bool mip_rows_blend_run(const rastello_fs_texture_found &found, rastello_quad **quads,
                                                                uint32_t count, rastello_tile *tile,
                                                                const rastello_tile_packed8 &packed,
                                                                rastello_fs_texture_columns *columns) {
    rows_cover c;
    if (!columns || !cover_of(quads, count, &c)) return false;
    const zirc_plane_coef &k = found.planes[0];
    const rastello_quad *first = quads[0];
    const rastello_sampler *sm = found.sampler;
    const rastello_bytes4_level &top = found.levels[found.first_level];
    const int32_t ty = first->y0 & ~int32_t(RASTELLO_TILE_SIZE - 1);
    const float *const ls = lambda_columns_of(k, first, top.w, columns)->ls;
    __m256 least = _mm256_set1_ps(INFINITY), most = _mm256_set1_ps(-INFINITY);
    for (uint32_t g = c.group_first; g < c.group_end; ++g) {
        const __m256 l = _mm256_load_ps(ls + 8 * g);
        least = _mm256_min_ps(least, l), most = _mm256_max_ps(most, l);
    }
    alignas(32) float lanes_least[8], lanes_most[8];
    _mm256_store_ps(lanes_least, least);
    _mm256_store_ps(lanes_most, most);
    float lo_s = INFINITY, hi_s = -INFINITY;
    for (int n = 0; n < 8; ++n) lo_s = std::min(lo_s, lanes_least[n]), hi_s = std::max(hi_s, lanes_most[n]);
    // Per quad row the log2 of its scale of t, from its quad's lanes as pair_channel makes them
    // (at the batch's first x0).
    float lt[RASTELLO_TILE_SIZE / 2];
    float lo_t = INFINITY, hi_t = -INFINITY;
    for (uint32_t rows = c.rows; rows; rows &= rows - 1) {
        const uint32_t r = uint32_t(std::countr_zero(rows));
        const float x = static_cast<float>(first->x0), y = static_cast<float>(ty + int32_t(2 * r));
        const float v = (k.a0[1] + k.dadx[1] * x) + k.dady[1] * y;
        const float t[4] = {(v + -0.0f) + -0.0f, (v + k.dadx[1]) + -0.0f, (v + -0.0f) + k.dady[1], (v + k.dadx[1]) + k.dady[1]};
        lt[r] = rastello_fast_log2(rastello_rho_axis(t, uint32_t(top.h)));
        lo_t = std::min(lo_t, lt[r]), hi_t = std::max(hi_t, lt[r]);
    }
    const float bias = sm->lod_bias;
    const int64_t choice = mip_choice<LINEAR>(found, rastello_clamp_lod(sm, std::max(lo_s, lo_t) + bias));
    if (choice != mip_choice<LINEAR>(found, rastello_clamp_lod(sm, std::max(hi_s, hi_t) + bias))) return false;
    const uint32_t level = choice < 0 ? found.first_level : uint32_t(choice / 2);
    const bool two = LINEAR && choice > 0 && (choice & 1);
    prefetch_cover(tile, c);
    const rastello_tile_packed8 pk = packed;
    const pair_color color = pair_color_of(_mm_load_ps(found.same));
    mip_level_rows a, b;
    mip_level_rows_of<L>(found, level, c, first, columns, &a);
    if (two) mip_level_rows_of<L>(found, level + 1, c, first, columns, &b);
    // The fractions of a quad row's pixels, made once for its two rows.
    alignas(32) float fraction[RASTELLO_TILE_SIZE];
    for (uint32_t rows = c.rows; rows; rows &= rows - 1) {
        if (two) {
            const __m256 vbias = _mm256_set1_ps(bias), lt_r = _mm256_set1_ps(lt[std::countr_zero(rows)]);
            const __m256 lo = _mm256_set1_ps(sm->desc.min_lod), hi = _mm256_set1_ps(sm->desc.max_lod);
            for (uint32_t g = c.group_first; g < c.group_end; ++g) {
                const __m256 l = clamp_lod_avx2(_mm256_add_ps(_mm256_max_ps(_mm256_load_ps(ls + 8 * g), lt_r), vbias), lo, hi);
                _mm256_store_ps(fraction + 8 * g, _mm256_sub_ps(l, _mm256_floor_ps(l)));
            }
        }
        for (uint32_t y = 2u * uint32_t(std::countr_zero(rows)), y_end = y + 2; y < y_end; ++y) {
            const uint64_t bits = c.bits[y];
            if (!bits) continue;
            const float(*a0)[RASTELLO_TILE_SIZE] = first_blends<L>(a.d, a.stride, c, a.col, a.f.j0[y]);
            const float(*a1)[RASTELLO_TILE_SIZE] = first_blends<L>(a.d, a.stride, c, a.col, a.f.j1[y]);
            const __m256 wja = _mm256_set1_ps(a.f.wj[y]);
            const float(*b0)[RASTELLO_TILE_SIZE] = nullptr;
            const float(*b1)[RASTELLO_TILE_SIZE] = nullptr;
            __m256 wjb = _mm256_setzero_ps();
            if (two) {
                b0 = first_blends<L>(b.d, b.stride, c, b.col, b.f.j0[y]);
                b1 = first_blends<L>(b.d, b.stride, c, b.col, b.f.j1[y]);
                wjb = _mm256_set1_ps(b.f.wj[y]);
            }
            uint32_t *const pixels = rastello_tile_pixels8(tile)[y];
            for (uint32_t g = c.group_first; g < c.group_end; ++g) {
                const uint32_t m = uint32_t(bits >> (8 * g)) & 0xFFu;
                if (!m) continue;
                __m256 texel[4];
                for (int n = 0; n < 4; ++n)
                    texel[n] = rastello_tex8::lerp8_avx2(wja, _mm256_load_ps(a0[n] + 8 * g), _mm256_load_ps(a1[n] + 8 * g));
                if (two) {
                    const __m256 f = _mm256_load_ps(fraction + 8 * g);
                    for (int n = 0; n < 4; ++n)
                        texel[n] = rastello_tex8::lerp8_avx2(
                            f, texel[n], rastello_tex8::lerp8_avx2(wjb, _mm256_load_ps(b0[n] + 8 * g), _mm256_load_ps(b1[n] + 8 * g)));
                }
                if constexpr (TINT)
                    for (int n = 0; n < 4; ++n) texel[n] = _mm256_mul_ps(texel[n], color.c[n]);
                uint32_t *const p = pixels + 8 * g;
                store_group(p, m, rastello_blend8::blend_words<MODE, ORDER, true>(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)), texel, pk));
            }
        }
    }
    return true;
}
#endif

// The quads of a batch whose coordinate is interpolated by the linear rule (no division: a
// linear input, or a perspective one where every w is 1) and whose divisor q is 1 in every
// lane, so that the projective divide leaves s and t as they are: each quad's s and t
// straight in channel-major lanes, the texel sampled and multiplied by the colour.
template <bool AVX2, uint8_t KIND, uint8_t COLOR>
[[gnu::always_inline]] inline uint32_t linear_quads(const direct_level &d, zirc_sampler *zs, uint32_t unit, const zirc_plane_coef &coord,
                      const zirc_plane_coef &color_plane, __m128 same, rastello_quad **quads, uint32_t count,
                      rastello_quad **kept) {
    const plane_regs st = plane_regs_of(coord);
    plane_regs col{};
    if constexpr (COLOR == COLOR_PLANE) col = plane_regs_of(color_plane);
    uint32_t n = 0, i = 0;
#if RASTELLO_FS_TEXTURE_AVX2
    if constexpr (AVX2 && KIND != DIRECT_NONE && KIND != DIRECT_FETCH) {
        n = i = pair_run<KIND, COLOR>(d, coord, color_plane, same, quads, count);
        for (uint32_t k = 0; k < i; ++k) kept[k] = quads[k];
    }
#endif
    // The texel multiplied by the colour into the quad's colour 0.
    auto finish = [&](rastello_quad *q, __m128 texel[4]) {
        const __m128 x = _mm_set1_ps(static_cast<float>(q->x0)), y = _mm_set1_ps(static_cast<float>(q->y0));
        if constexpr (COLOR == COLOR_SAME) {
            texel[0] = _mm_mul_ps(texel[0], _mm_shuffle_ps(same, same, 0x00));
            texel[1] = _mm_mul_ps(texel[1], _mm_shuffle_ps(same, same, 0x55));
            texel[2] = _mm_mul_ps(texel[2], _mm_shuffle_ps(same, same, 0xAA));
            texel[3] = _mm_mul_ps(texel[3], _mm_shuffle_ps(same, same, 0xFF));
        } else if constexpr (COLOR == COLOR_PLANE) {
            const __m128 c = plane_first(col, x, y);
            texel[0] = _mm_mul_ps(texel[0], plane_channel<0>(col, c));
            texel[1] = _mm_mul_ps(texel[1], plane_channel<1>(col, c));
            texel[2] = _mm_mul_ps(texel[2], plane_channel<2>(col, c));
            texel[3] = _mm_mul_ps(texel[3], plane_channel<3>(col, c));
        }
        float(*out)[4] = q->color[0];
        for (int c = 0; c < 4; ++c) _mm_storeu_ps(out[c], texel[c]);
    };
    // DIRECT_FETCH: two live quads at a time through the fetch's pair form (one vector of
    // eight lanes where they read the same levels), the last one alone.
    rastello_quad *pending = nullptr;
    alignas(16) float pending_st[2][4];
    for (; i < count; ++i) {
        rastello_quad *q = quads[i];
        if (!q->mask) {
            if (i == 0) kept[n++] = q;
            continue;
        }
        kept[n++] = q;
        const __m128 x = _mm_set1_ps(static_cast<float>(q->x0)), y = _mm_set1_ps(static_cast<float>(q->y0));
        const __m128 first = plane_first(st, x, y);
        __m128 texel[4];
        if constexpr (KIND == DIRECT_FETCH) {
            alignas(16) float qst[2][4];
            _mm_store_ps(qst[0], plane_channel<0>(st, first));
            _mm_store_ps(qst[1], plane_channel<1>(st, first));
            if (!pending) {
                pending = q;
                memcpy(pending_st, qst, sizeof(qst));
                continue;
            }
            alignas(16) float ra[4][4], rb[4][4];
            d.fetch->fetch_pair(d.fetch->level, pending_st[0], pending_st[1], ra, qst[0], qst[1], rb);
            for (int c = 0; c < 4; ++c) texel[c] = _mm_load_ps(ra[c]);
            finish(pending, texel);
            pending = nullptr;
            for (int c = 0; c < 4; ++c) texel[c] = _mm_load_ps(rb[c]);
        } else {
            sample_batch<AVX2, KIND>(d, zs, unit, plane_channel<0>(st, first), plane_channel<1>(st, first), texel);
        }
        finish(q, texel);
    }
    if (pending) {
        alignas(16) float ra[4][4];
        d.fetch->fetch(d.fetch->level, pending_st[0], pending_st[1], ra);
        __m128 texel[4];
        for (int c = 0; c < 4; ++c) texel[c] = _mm_load_ps(ra[c]);
        finish(pending, texel);
    }
    return n;
}

template <bool AVX2, uint8_t COLOR>
[[gnu::always_inline]] inline uint32_t linear_quads_of(const direct_level &d, zirc_sampler *zs, uint32_t unit, const zirc_plane_coef &coord,
                         const zirc_plane_coef &color_plane, __m128 same, rastello_quad **quads, uint32_t count,
                         rastello_quad **kept) {
    switch (d.kind) {
    case DIRECT_LINEAR_RGBA:
        return linear_quads<AVX2, DIRECT_LINEAR_RGBA, COLOR>(d, zs, unit, coord, color_plane, same, quads, count, kept);
    case DIRECT_LINEAR_BGRA:
        return linear_quads<AVX2, DIRECT_LINEAR_BGRA, COLOR>(d, zs, unit, coord, color_plane, same, quads, count, kept);
    case DIRECT_NEAREST_RGBA:
        return linear_quads<AVX2, DIRECT_NEAREST_RGBA, COLOR>(d, zs, unit, coord, color_plane, same, quads, count, kept);
    case DIRECT_NEAREST_BGRA:
        return linear_quads<AVX2, DIRECT_NEAREST_BGRA, COLOR>(d, zs, unit, coord, color_plane, same, quads, count, kept);
    case DIRECT_FETCH: return linear_quads<AVX2, DIRECT_FETCH, COLOR>(d, zs, unit, coord, color_plane, same, quads, count, kept);
    default: return linear_quads<AVX2, DIRECT_NONE, COLOR>(d, zs, unit, coord, color_plane, same, quads, count, kept);
    }
}

// What texture_run finds per quad, found once for a batch of one primitive's quads: the
// planes, their interpolation and a colour the same everywhere. linear: the quads can go by
// linear_quads; planes: the machine's plane records cover the inputs (else it runs).
struct batch_plan {
    bool planes = false, linear = false;
    uint8_t color = COLOR_NONE;
    __m128 same = _mm_setzero_ps();
    const zirc_plane_coef *coord = nullptr, *color_plane = nullptr;
};
inline batch_plan plan_batch(const rastello_fs_variant *v, const zirc_interp *m, rastello_quad *const *quads) {
    const rastello_fs_texture &p = v->texture;
    const zirc_plane_coef *coefs = m->plane_coefs;
    const uint32_t planes = m->plane_coef_count ? m->plane_coef_count : ZIRC_INTERP_INPUTS;
    batch_plan b;
    if (!coefs || planes < p.input_end) return b;
    b.planes = true;
    auto resolve = [m](uint32_t mode) {
        if (mode != ZIRC_INTERPOLATE_COLOR) return mode;
        return uint32_t(m->flat_color_interp ? ZIRC_INTERPOLATE_CONSTANT : ZIRC_INTERPOLATE_PERSPECTIVE);
    };
    // Every w is 1 when the position plane's w is: the perspective inputs are not divided.
    const bool w_one = plane_is_one(*quads[0]->pos_coef, 3);
    auto undivided = [&](uint32_t mode) {
        return mode == ZIRC_INTERPOLATE_LINEAR || (mode == ZIRC_INTERPOLATE_PERSPECTIVE && w_one);
    };
    b.coord = &coefs[p.coord_reg];
    b.linear = undivided(resolve(p.coord_mode)) && plane_is_one(*b.coord, 3);
    b.color_plane = &coefs[p.modulate && !p.color_constant ? p.color_reg : p.coord_reg];
    if (p.modulate && p.color_constant) {
        b.color = COLOR_SAME;
        b.same = constant_color(m, p.color_reg);
    } else if (p.modulate) {
        const uint32_t mode = resolve(p.color_mode);
        if (mode == ZIRC_INTERPOLATE_CONSTANT || (undivided(mode) && plane_is_flat(*b.color_plane, 0xF))) {
            b.color = COLOR_SAME;
            b.same = _mm_loadu_ps(b.color_plane->a0);
        } else if (undivided(mode)) {
            b.color = COLOR_PLANE;
        } else {
            b.linear = false;
        }
    }
    return b;
}

// A batch of one primitive's quads by linear_quads where its plan allows it, else one by one
// by texture_run.
template <bool AVX2>
[[gnu::always_inline]] inline uint32_t texture_batch(rastello_fs_variant *v, zirc_interp *m, rastello_quad **quads,
                                                     uint32_t count, rastello_quad **kept) {
    const rastello_fs_texture &p = v->texture;
    const batch_plan b = plan_batch(v, m, quads);
    uint32_t n = 0;
    if (!b.planes) {
        for (uint32_t i = 0; i < count; ++i)
            if (rastello_fs_run_interpreted(v, m, quads[i]) || i == 0) kept[n++] = quads[i];
        return n;
    }
    if (!b.linear) {
        for (uint32_t i = 0; i < count; ++i)
            if (texture_run<AVX2>(v, m, quads[i]) || i == 0) kept[n++] = quads[i];
        return n;
    }
    direct_level d = find_direct_level(m->sampler, p.unit);
    rastello_bytes4_fetch record;
    zirc_quad_fetch fetch{};
    if (d.kind == DIRECT_NONE && m->sampler && m->sampler->sample_quad == rastello_stage_sample_quad &&
        p.unit < PIPE_MAX_SHADER_SAMPLER_VIEWS && p.unit < PIPE_MAX_SAMPLERS && p.unit < ZIRC_INTERP_SAMPLER_VIEWS &&
        rastello_bytes4_quad_fetch(reinterpret_cast<rastello_stage_sampler *>(m->sampler), p.unit, &record, &fetch)) {
        d.kind = DIRECT_FETCH;
        d.fetch = &fetch;
    }
    switch (b.color) {
    case COLOR_SAME:
        return linear_quads_of<AVX2, COLOR_SAME>(d, m->sampler, p.unit, *b.coord, *b.color_plane, b.same, quads, count, kept);
    case COLOR_PLANE:
        return linear_quads_of<AVX2, COLOR_PLANE>(d, m->sampler, p.unit, *b.coord, *b.color_plane, b.same, quads, count, kept);
    default:
        return linear_quads_of<AVX2, COLOR_NONE>(d, m->sampler, p.unit, *b.coord, *b.color_plane, b.same, quads, count, kept);
    }
}

#if RASTELLO_FS_TEXTURE_AVX2
// The coordinates s and t of every lane of the quads with 0 <= x0 < X, 0 <= y0 < Y (X and Y
// multiples of the tile size, or the bounds of one tile) are finite and W s and H t (less a
// half for the linear filter) lie strictly inside the floor's bounds of +-4194303: the
// plane's magnitudes at the farthest corner, in double, with a margin far past the rounding
// of the plane's float operations.
inline bool coords_bounded_to(const zirc_plane_coef &k, double x, double y, int32_t W, int32_t H) {
    for (int c = 0; c < 2; ++c) {
        const double size = c ? H : W;
        const double bound = std::fabs(double(k.a0[c])) + std::fabs(double(k.dadx[c])) * x + std::fabs(double(k.dady[c])) * y;
        if (!(bound * size * 1.001 + 1.0 < 4194303.0)) return false;  // infinities and NaN fail too
    }
    return true;
}
// The same over the batch's tile (where every quad lies, as the tile it is blended into).
inline bool coords_bounded(const zirc_plane_coef &k, const rastello_quad *first, int32_t W, int32_t H) {
    const int64_t tx = first->x0 & ~int64_t(RASTELLO_TILE_SIZE - 1), ty = first->y0 & ~int64_t(RASTELLO_TILE_SIZE - 1);
    const double x = double(std::max(std::abs(tx), std::abs(tx + RASTELLO_TILE_SIZE)));
    const double y = double(std::max(std::abs(ty), std::abs(ty + RASTELLO_TILE_SIZE)));
    return coords_bounded_to(k, x, y, W, H);
}

// The rows run of a mipmapped kind.
template <int MODE, int ORDER, rastello_texel8 L, bool LINEAR>
rastello_fs_rows_blend_fn mip_rows_of(bool tint) {
    return tint ? mip_rows_blend_run<MODE, ORDER, L, LINEAR, true> : mip_rows_blend_run<MODE, ORDER, L, LINEAR, false>;
}
template <int MODE, int ORDER>
rastello_fs_rows_blend_fn mip_rows_of(const rastello_fs_texture_found &f) {
    const bool tint = !(f.same[0] == 1.0f && f.same[1] == 1.0f && f.same[2] == 1.0f && f.same[3] == 1.0f);
    if (f.kind == DIRECT_MIP_RGBA)
        return f.mip_linear ? mip_rows_of<MODE, ORDER, RASTELLO_TEXEL8_RGBA, true>(tint)
                            : mip_rows_of<MODE, ORDER, RASTELLO_TEXEL8_RGBA, false>(tint);
    return f.mip_linear ? mip_rows_of<MODE, ORDER, RASTELLO_TEXEL8_BGRA, true>(tint)
                        : mip_rows_of<MODE, ORDER, RASTELLO_TEXEL8_BGRA, false>(tint);
}

// The runs of a level kind: with bounded coordinates the bounds of the floor change nothing,
// and a bilinear texel lies in [+0, 1]: its texels do, each weight in [+0, 1] (u minus its
// floor), and a + w (b - a) rounds to between +0 and 1 (a + (1 - a) rounded is at most
// 1 + 2^-25). A nearest texel lies there whatever the coordinates. unit: the colour is the
// same everywhere, with no sign bit and at most 1 (so not NaN). The plain store takes only
// the runs whose colours lie in [+0, 1]; a run it has not is left null (the batch then goes
// the stages' way).
template <int MODE, int ORDER, uint8_t COLOR>
void choose_runs(rastello_fs_texture_found *f, bool unit) {
    constexpr bool STORE = MODE == RASTELLO_BLEND8_STORE;
    f->run[0] = f->run[1] = nullptr;
    f->rows = nullptr;
    // A separable batch (s constant along y, t along x: see rows_blend_run) of bounded
    // coordinates and a colour in [+0, 1] goes by rows.
    if constexpr (COLOR == COLOR_SAME) {
        if (unit && f->planes_read && f->planes[0].dady[0] == 0.0f && f->planes[0].dadx[1] == 0.0f) {
            if (f->kind == DIRECT_LINEAR_RGBA) f->rows = rows_blend_run<MODE, ORDER, RASTELLO_TEXEL8_RGBA>;
            if (f->kind == DIRECT_LINEAR_BGRA) f->rows = rows_blend_run<MODE, ORDER, RASTELLO_TEXEL8_BGRA>;
            if (f->kind == DIRECT_NEAREST_RGBA) f->rows = nearest_rows_blend_run<MODE, ORDER, RASTELLO_TEXEL8_RGBA>;
            if (f->kind == DIRECT_NEAREST_BGRA) f->rows = nearest_rows_blend_run<MODE, ORDER, RASTELLO_TEXEL8_BGRA>;
            if (f->kind == DIRECT_MIP_RGBA || f->kind == DIRECT_MIP_BGRA) f->rows = mip_rows_of<MODE, ORDER>(*f);
        }
    }
    switch (f->kind) {
    case DIRECT_LINEAR_RGBA:
        if constexpr (!STORE) f->run[0] = pair_blend_run<MODE, ORDER, DIRECT_LINEAR_RGBA, COLOR, false, false>;
        if (unit) f->run[1] = pair_blend_run<MODE, ORDER, DIRECT_LINEAR_RGBA, COLOR, true, true>;
        break;
    case DIRECT_LINEAR_BGRA:
        if constexpr (!STORE) f->run[0] = pair_blend_run<MODE, ORDER, DIRECT_LINEAR_BGRA, COLOR, false, false>;
        if (unit) f->run[1] = pair_blend_run<MODE, ORDER, DIRECT_LINEAR_BGRA, COLOR, true, true>;
        break;
    case DIRECT_NEAREST_RGBA:
        if (unit) f->run[0] = pair_blend_run<MODE, ORDER, DIRECT_NEAREST_RGBA, COLOR, true, false>;
        else if constexpr (!STORE) f->run[0] = pair_blend_run<MODE, ORDER, DIRECT_NEAREST_RGBA, COLOR, false, false>;
        if (unit) f->run[1] = pair_blend_run<MODE, ORDER, DIRECT_NEAREST_RGBA, COLOR, true, true>;
        break;
    case DIRECT_NEAREST_BGRA:
        if (unit) f->run[0] = pair_blend_run<MODE, ORDER, DIRECT_NEAREST_BGRA, COLOR, true, false>;
        else if constexpr (!STORE) f->run[0] = pair_blend_run<MODE, ORDER, DIRECT_NEAREST_BGRA, COLOR, false, false>;
        if (unit) f->run[1] = pair_blend_run<MODE, ORDER, DIRECT_NEAREST_BGRA, COLOR, true, true>;
        break;
    default: break;  // the mipmapped kinds go by rows only
    }
}
template <int MODE, int ORDER>
void choose_color_runs(rastello_fs_texture_found *f, bool unit) {
    if (f->color == COLOR_SAME) choose_runs<MODE, ORDER, COLOR_SAME>(f, unit);
    else choose_runs<MODE, ORDER, COLOR_PLANE>(f, unit);
}
template <int ORDER>
void choose_mode_runs(rastello_fs_texture_found *f, bool unit, uint32_t mode) {
    if (mode == RASTELLO_BLEND8_ALPHA) choose_color_runs<RASTELLO_BLEND8_ALPHA, ORDER>(f, unit);
    else if (mode == RASTELLO_BLEND8_STORE) choose_color_runs<RASTELLO_BLEND8_STORE, ORDER>(f, unit);
    else choose_color_runs<RASTELLO_BLEND8_ADD, ORDER>(f, unit);
}

// The key of a batch: what find() reads, each plane by its bytes.
[[gnu::target("avx2")]] inline bool same_plane(const zirc_plane_coef &a, const zirc_plane_coef &b) {
    const __m256i x = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(&a)),
                                       _mm256_loadu_si256(reinterpret_cast<const __m256i *>(&b)));
    const __m128i y = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(a.dady)),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i *>(b.dady)));
    return _mm256_testz_si256(x, x) && _mm_testz_si128(y, y);
}
[[gnu::target("avx2")]] inline bool found_holds(const rastello_fs_texture_found &f, const rastello_fs_variant *v,
                                                const zirc_interp *m, const rastello_quad *first, uint32_t order, uint32_t mode) {
    if (!f.valid || f.variant != v || f.coefs != m->plane_coefs || f.pos != first->pos_coef ||
        f.plane_count != m->plane_coef_count || f.flat != uint8_t(m->flat_color_interp) || f.order != order ||
        f.mode != mode)
        return false;
    if (f.texture && !(f.texture->data == f.mapped && f.texture->mapped_level == f.mapped_level &&
                       f.texture->mapped_layer == f.mapped_layer && f.texture->mapping->stride == f.mapped_stride))
        return false;
    if (!f.planes_read) return true;  // no planes, or too few: the key says so
    const rastello_fs_texture &p = v->texture;
    return same_plane(f.planes[2], *first->pos_coef) && same_plane(f.planes[0], f.coefs[p.coord_reg]) &&
           same_plane(f.planes[1], f.coefs[p.modulate && !p.color_constant ? p.color_reg : p.coord_reg]);
}

// The mipmapped views the rows run reads: 2-D RGBA8 or BGRA8 of power-of-two levels through
// GL_REPEAT (the bytes4 fetch's set-up checks that both axes share it, maps the first level and
// checks every level's storage), linear minification and magnification, either mip filter,
// the view's lambda function rastello_lambda_2d, and a level-of-detail range in order (so
// that the clamp to it never lowers a level of detail that grows). The levels and sampler go
// into f; false for every other view.
bool find_mip(zirc_sampler *zs, uint32_t unit, rastello_fs_texture_found *f) {
    if (!zs || zs->sample_quad != rastello_stage_sample_quad || unit >= PIPE_MAX_SHADER_SAMPLER_VIEWS ||
        unit >= PIPE_MAX_SAMPLERS || unit >= ZIRC_INTERP_SAMPLER_VIEWS)
        return false;
    auto *ss = reinterpret_cast<rastello_stage_sampler *>(zs);
    const rastello_sampler_view *v = &ss->views[unit];
    const rastello_sampler *sm = ss->samplers[unit];
    if (!sm || (v->bytes4 != RASTELLO_BYTES4_RGBA && v->bytes4 != RASTELLO_BYTES4_BGRA) || !v->pot2d ||
        (sm->mip_filter != rastello_mip_filter_linear && sm->mip_filter != rastello_mip_filter_nearest) ||
        pipe_bits_get(sm->desc.word, PIPE_SAMPLER_WRAP_S) != PIPE_TEX_WRAP_REPEAT || !(sm->desc.min_lod <= sm->desc.max_lod))
        return false;
    rastello_bytes4_fetch r;
    zirc_quad_fetch fetch{};
    if (!rastello_bytes4_quad_fetch(ss, unit, &r, &fetch) || !r.select || !r.lambda_2d || !r.min_linear || !r.mag_linear)
        return false;
    f->kind = v->bytes4 == RASTELLO_BYTES4_RGBA ? DIRECT_MIP_RGBA : DIRECT_MIP_BGRA;
    f->sampler = sm;
    f->first_level = r.first;
    f->last_level = r.last;
    f->mip_linear = sm->mip_filter == rastello_mip_filter_linear;
    for (uint32_t l = r.first; l <= r.last; ++l) f->levels[l] = r.levels[l];
    const rastello_bytes4_level &top = r.levels[r.first];
    f->data = top.data;
    f->W = top.w, f->H = top.h, f->stride = top.stride;
    f->resource = v->base.texture;
    f->modified = rastello_resource_of(v->base.texture)->modified;
    return true;
}

// Finds the plan, the level and the runs of a batch (as every batch found them before the
// record kept them) and keys them. Not inlined: taken once per state, it would otherwise
// widen the frame and the code of every batch's run.
[[gnu::noinline]] void find(rastello_fs_texture_found *f, const rastello_fs_variant *v, zirc_interp *m, rastello_quad *const *quads,
          const rastello_tile_cache *tc, uint32_t order, uint32_t mode) {
    const rastello_quad *first = quads[0];
    const rastello_fs_texture &p = v->texture;
    f->valid = true;
    f->variant = v;
    f->coefs = m->plane_coefs;
    f->pos = first->pos_coef;
    f->plane_count = m->plane_coef_count;
    f->flat = uint8_t(m->flat_color_interp);
    f->order = uint8_t(order);
    f->mode = uint8_t(mode);
    f->texture = nullptr;
    f->taken = false;
    f->planes_read = false;
    if (f->coefs) {
        const uint32_t planes = f->plane_count ? f->plane_count : ZIRC_INTERP_INPUTS;
        if (planes < p.input_end) return;
        f->planes_read = true;
        f->planes[0] = f->coefs[p.coord_reg];
        f->planes[1] = f->coefs[p.modulate && !p.color_constant ? p.color_reg : p.coord_reg];
        f->planes[2] = *first->pos_coef;
    }
    const batch_plan b = plan_batch(v, m, quads);
    if (!b.linear) return;
    const direct_level d = find_direct_level(m->sampler, p.unit);
    if (d.kind != DIRECT_NONE) {
        f->kind = d.kind;
        f->data = d.data;
        f->W = d.W, f->H = d.H, f->stride = d.stride;
        f->resource = d.texture, f->modified = d.modified;
    } else if (!find_mip(m->sampler, p.unit, f)) {
        return;
    }
    // The level was just mapped: its cache holds the mapping until it maps another.
    f->texture = reinterpret_cast<rastello_stage_sampler *>(m->sampler)->views[p.unit].cache;
    f->mapped = f->texture->data;
    f->mapped_level = f->texture->mapped_level;
    f->mapped_layer = f->texture->mapped_layer;
    f->mapped_stride = f->texture->mapping->stride;
    f->taken = true;
    // The texel alone (GL_REPLACE) is the texel times 1: the same bits, NaN included.
    f->color = b.color == COLOR_NONE ? uint8_t(COLOR_SAME) : b.color;
    _mm_store_ps(f->same, b.color == COLOR_NONE ? _mm_set1_ps(1.0f) : b.same);
    bool unit = f->color == COLOR_SAME;
    for (int k = 0; k < 4; ++k) unit = unit && !std::signbit(f->same[k]) && f->same[k] <= 1.0f;
    if (order == RASTELLO_PACKED8_RGBA) choose_mode_runs<RASTELLO_PACKED8_RGBA>(f, unit, mode);
    else choose_mode_runs<RASTELLO_PACKED8_BGRA>(f, unit, mode);
    // The bounds over the whole surface's tiles, when they hold there.
    const uint32_t x = tc->tile_columns * RASTELLO_TILE_SIZE;
    const uint32_t y = tc->tile_columns ? tc->tiles_per_layer / tc->tile_columns * RASTELLO_TILE_SIZE : 0;
    const bool all = unit && coords_bounded_to(f->planes[0], double(x), double(y), f->W, f->H);
    f->bounded_x = all ? x : 0;
    f->bounded_y = all ? y : 0;
}
#endif

}  // namespace

bool rastello_plan_fs_texture(rastello_fs_variant *v) {
    zirc_parser p;
    if (!rastello_fs_colour_only(v, &p)) return false;
    texture_scan s;
    bool ended = false;
    while (!zirc_parse_end_of_tokens(&p)) {
        const zirc_token first = v->program[p.position];
        zirc_parse_next(&p);
        switch (zirc_get(first, ZIRC_ITEM_TYPE)) {
        case ZIRC_TOKEN_DECLARATION:
            if (zirc_decl_file(&p.item.decl) == ZIRC_FILE_INPUT) scan_input_decl(&s, p.item.decl);
            break;
        case ZIRC_TOKEN_INSTRUCTION:
            if (ended) break;
            if (zirc_insn_opcode(&p.item.insn) == ZIRC_OPCODE_END) {
                ended = true;
                break;
            }
            if (s.insn_count == TEXTURE_MAX_INSNS) return false;
            s.insns[s.insn_count++] = p.item.insn;
            break;
        default: break;
        }
    }
    if (!ended || s.too_many_decls) return false;
    rastello_fs_texture plan;
    if (!match_texture(v, s, &plan)) return false;
    v->texture = plan;
    return true;
}

bool rastello_fs_texture_run(rastello_fs_variant *v, zirc_interp *m, rastello_quad *q) {
    return texture_run<false>(v, m, q);
}

#if RASTELLO_FS_TEXTURE_AVX2
[[gnu::target("avx2"), gnu::flatten]] bool rastello_fs_texture_run_avx2(rastello_fs_variant *v, zirc_interp *m, rastello_quad *q) {
    return texture_run<true>(v, m, q);
}
#endif

uint32_t rastello_fs_texture_batch(rastello_fs_variant *v, zirc_interp *m, rastello_quad **quads, uint32_t count,
                                   rastello_quad **kept) {
    return texture_batch<false>(v, m, quads, count, kept);
}

#if RASTELLO_FS_TEXTURE_AVX2
[[gnu::target("avx2"), gnu::flatten]] uint32_t rastello_fs_texture_batch_avx2(rastello_fs_variant *v, zirc_interp *m, rastello_quad **quads,
                                                                uint32_t count, rastello_quad **kept) {
    return texture_batch<true>(v, m, quads, count, kept);
}
#endif

#if RASTELLO_FS_TEXTURE_AVX2
[[gnu::target("avx2")]] OS_VECTOR_CALLS bool rastello_fs_texture_blend8_avx2(rastello_fs_variant *v, zirc_interp *m,
                                                                            rastello_quad **quads, uint32_t count,
                                                                            rastello_tile_cache *tc, uint32_t order,
                                                                            uint32_t mode, rastello_fs_texture_found *found,
                                                                            rastello_fs_texture_columns *columns) {
    if (!count) return false;
    const rastello_quad *first = quads[0];
    if (!found_holds(*found, v, m, first, order, mode)) find(found, v, m, quads, tc, order, mode);
    if (!found->taken) return false;
    rastello_tile *tile = rastello_tile_cache_get(tc, uint32_t(first->x0), uint32_t(first->y0), first->layer);
    // The two rows below the batch's in its tile, which the primitive's next span reads, are
    // fetched while this batch runs: the tiles along a span are too far apart for the
    // processor to see the pattern.
    const uint32_t row = uint32_t(first->y0) % RASTELLO_TILE_SIZE + 2;
    if (row < RASTELLO_TILE_SIZE) {
        uint32_t from = uint32_t(first->x0) % RASTELLO_TILE_SIZE, to = uint32_t(quads[count - 1]->x0) % RASTELLO_TILE_SIZE;
        if (to < from) std::swap(from, to);
        uint32_t(*pixels)[RASTELLO_TILE_SIZE] = rastello_tile_pixels8(tile);
        for (uint32_t x = from & ~15u; x <= to; x += 16) {
            rastello_prefetch_line(reinterpret_cast<const uint8_t *>(&pixels[row][x]));
            rastello_prefetch_line(reinterpret_cast<const uint8_t *>(&pixels[row + 1][x]));
        }
    }
    const bool bounded = (found->run[1] || found->rows) &&
                         ((uint32_t(first->x0) < found->bounded_x && uint32_t(first->y0) < found->bounded_y) ||
                          coords_bounded(found->planes[0], first, found->W, found->H));
    if (bounded && found->rows && found->rows(*found, quads, count, tile, tc->packed8, columns)) return true;
    if (!found->run[bounded]) return false;
    found->run[bounded](*found, quads, count, tile, tc->packed8);
    return true;
}
#endif

rastello_fs_texture_columns *rastello_new_fs_texture_columns() {
#if RASTELLO_FS_TEXTURE_AVX2
    return static_cast<rastello_fs_texture_columns *>(util_aligned_zalloc(sizeof(rastello_fs_texture_columns), 32));
#else
    return nullptr;  // no fused run here
#endif
}
void rastello_free_fs_texture_columns(rastello_fs_texture_columns *c) { util_aligned_free(c); }

rastello_fs_blend8_fn rastello_fs_texture_blend8_for_cpu() {
#if RASTELLO_FS_TEXTURE_AVX2
    util_detect_cpu_features();
    if (util_get_cpu_features()->flags & CPU_FEATURE_AVX2) return rastello_fs_texture_blend8_avx2;
#endif
    return nullptr;
}

rastello_fs_batch_fn rastello_fs_texture_batch_for_cpu() {
#if RASTELLO_FS_TEXTURE_AVX2
    util_detect_cpu_features();
    if (util_get_cpu_features()->flags & CPU_FEATURE_AVX2) return rastello_fs_texture_batch_avx2;
#endif
    return rastello_fs_texture_batch;
}

rastello_fs_run_fn rastello_fs_texture_run_for_cpu() {
#if RASTELLO_FS_TEXTURE_AVX2
    util_detect_cpu_features();
    if (util_get_cpu_features()->flags & CPU_FEATURE_AVX2) return rastello_fs_texture_run_avx2;
#endif
    return rastello_fs_texture_run;
}
