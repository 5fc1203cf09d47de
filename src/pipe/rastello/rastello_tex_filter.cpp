// Image filters (one lane at one level), mip filters (four lanes over the selected levels),
// the power-of-two fast paths, seamless cube lookups and the anisotropic EWA filter.
#include <math.h>
#include <string.h>

#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

#include "pipe/format/u_format_conv.h"
#include "pipe/rastello/rastello_resource.h"
#include "pipe/rastello/rastello_tex_texel8.h"
#include "pipe/rastello/rastello_tex_wrap4.h"
#include "pipe/rastello/rastello_texture.h"
#include "pipe/util/u_cpu_detect.h"

namespace {

inline uint32_t level_size(uint32_t size0, uint32_t level) {
    const uint32_t v = level < 32 ? size0 >> level : 0;
    return v ? v : 1;
}
inline int32_t level_w(const rastello_sampler_view *v, uint32_t l) { return int32_t(level_size(v->base.texture->width, l)); }
inline int32_t level_h(const rastello_sampler_view *v, uint32_t l) { return int32_t(level_size(v->base.texture->height, l)); }
inline int32_t level_d(const rastello_sampler_view *v, uint32_t l) { return int32_t(level_size(v->base.texture->depth, l)); }
inline int32_t clampi(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline float frac(float x) { return x - floorf(x); }
inline int32_t off(const rastello_img_args *a, int i) { return a->offsets ? a->offsets[i] : 0; }

inline void copy4(float out[4], const float *in) { memcpy(out, in, 16); }
inline void border(const rastello_sampler *s, float out[4]) { memcpy(out, s->desc.border_color, 16); }
inline void lerp4(float w, const float *a, const float *b, float out[4]) {
    for (int c = 0; c < 4; ++c) out[c] = a[c] + w * (b[c] - a[c]);
}

// One texel through the view's tile cache, or the border colour outside the image.
inline const float *texel(rastello_sampler_view *v, const rastello_sampler *s, int32_t x, int32_t y, int32_t z,
                          uint32_t level, int32_t w, int32_t h, float *tmp) {
    if (x < 0 || y < 0 || x >= w || y >= h) {
        border(s, tmp);
        return tmp;
    }
    return rastello_tex_cache_texel(v->cache, uint32_t(x), uint32_t(y), uint32_t(z), level);
}

// The layer a 2D lookup reads: the view's first layer (2D views of array textures).
inline int32_t first_layer(const rastello_sampler_view *v) { return v->base.u.tex.first_layer; }

// Gather: channel comp (through the view swizzle) of four texels in the order
// (i0, j1), (i1, j1), (i1, j0), (i0, j0).
void gather4(const rastello_sampler_view *v, uint32_t comp, const float *t00, const float *t10, const float *t01,
             const float *t11, float out[4]) {
    const uint32_t sw = pipe_swizzle_channel(v->base.swizzle, comp & 3u);
    const float *order[4] = {t01, t11, t10, t00};
    for (int k = 0; k < 4; ++k) out[k] = sw < 4 ? order[k][sw] : (sw == PIPE_SWIZZLE_1 ? v->one : 0.0f);
}

void bilinear(const rastello_sampler_view *v, const rastello_img_args *a, float wi, float wj, const float *t00,
              const float *t10, const float *t01, const float *t11, float out[4]) {
    if (a->gather) {
        gather4(v, a->gather_comp, t00, t10, t01, t11, out);
        return;
    }
    float r0[4], r1[4];
    lerp4(wi, t00, t10, r0);
    lerp4(wi, t01, t11, r1);
    lerp4(wj, r0, r1, out);
}

// ---- 1D ----
void img_1d_nearest(rastello_sampler_view *v, const rastello_sampler *s, const rastello_img_args *a, float out[4]) {
    const int32_t w = level_w(v, a->level);
    float tmp[4];
    copy4(out, texel(v, s, s->nearest_texcoord_s(a->s, w, off(a, 0)), 0, 0, a->level, w, 1, tmp));
}
void img_1d_linear(rastello_sampler_view *v, const rastello_sampler *s, const rastello_img_args *a, float out[4]) {
    const int32_t w = level_w(v, a->level);
    int32_t i0, i1;
    float wi, t0[4], t1[4];
    s->linear_texcoord_s(a->s, w, off(a, 0), &i0, &i1, &wi);
    lerp4(wi, texel(v, s, i0, 0, 0, a->level, w, 1, t0), texel(v, s, i1, 0, 0, a->level, w, 1, t1), out);
}
void img_1d_array_nearest(rastello_sampler_view *v, const rastello_sampler *s, const rastello_img_args *a, float out[4]) {
    const int32_t w = level_w(v, a->level), layer = rastello_array_layer(v, a->t);
    float tmp[4];
    copy4(out, texel(v, s, s->nearest_texcoord_s(a->s, w, off(a, 0)), layer, 0, a->level, w, 0x7FFFFFFF, tmp));
}
void img_1d_array_linear(rastello_sampler_view *v, const rastello_sampler *s, const rastello_img_args *a, float out[4]) {
    const int32_t w = level_w(v, a->level), layer = rastello_array_layer(v, a->t);
    int32_t i0, i1;
    float wi, t0[4], t1[4];
    s->linear_texcoord_s(a->s, w, off(a, 0), &i0, &i1, &wi);
    lerp4(wi, texel(v, s, i0, layer, 0, a->level, w, 0x7FFFFFFF, t0), texel(v, s, i1, layer, 0, a->level, w, 0x7FFFFFFF, t1),
          out);
}

// ---- 2D, 2D array, cube without seams ----
template <int KIND>  // 0: 2D (first layer), 1: 2D array (layer from p), 2: cube (face), 3: cube array
int32_t layer_of(const rastello_sampler_view *v, const rastello_img_args *a) {
    switch (KIND) {
    case 0: return first_layer(v);
    case 1: return rastello_array_layer(v, a->p);
    case 2: return first_layer(v) + int32_t(a->face);
    default: {
        const int32_t fl = v->base.u.tex.first_layer, ll = v->base.u.tex.last_layer;
        const int32_t first_face = clampi(util_trunc_to_i32_sat(floorf(a->p * 6.0f + float(fl) + 0.5f)), fl, ll - 5 > fl ? ll - 5 : fl);
        return first_face + int32_t(a->face);
    }
    }
}

template <int KIND>
void img_2d_nearest(rastello_sampler_view *v, const rastello_sampler *s, const rastello_img_args *a, float out[4]) {
    const int32_t w = level_w(v, a->level), h = level_h(v, a->level);
    int32_t i, j;
    if (KIND == 2 && pipe_bits_get(s->desc.word, PIPE_SAMPLER_SEAMLESS_CUBE_MAP)) {
        i = rastello_get_nearest_wrap(PIPE_TEX_WRAP_CLAMP_TO_EDGE, true)(a->s, w, off(a, 0));
        j = rastello_get_nearest_wrap(PIPE_TEX_WRAP_CLAMP_TO_EDGE, true)(a->t, h, off(a, 1));
    } else {
        i = s->nearest_texcoord_s(a->s, w, off(a, 0));
        j = s->nearest_texcoord_t(a->t, h, off(a, 1));
    }
    float tmp[4];
    copy4(out, texel(v, s, i, j, layer_of<KIND>(v, a), a->level, w, h, tmp));
}

// The seamless cube lookup: indices outside a face move to the adjacent face.
const float *cube_seamless_texel(rastello_sampler_view *v, int32_t face, int32_t x, int32_t y, uint32_t level, int32_t size,
                                 int32_t base_layer) {
    const int32_t n = size - 1;
    int32_t f = face, tx = x, ty = y;
    if (x >= 0 && x <= n && y >= 0 && y <= n) {
        // inside
    } else {
        const int32_t yc = clampi(y, 0, n);
        if (x < 0 || x > n) {
            const bool lo = x < 0;
            switch (face) {
            case 0: f = lo ? 4 : 5, tx = lo ? n : 0, ty = yc; break;
            case 1: f = lo ? 5 : 4, tx = lo ? n : 0, ty = yc; break;
            case 2: f = lo ? 1 : 0, tx = lo ? yc : n - yc, ty = 0; break;
            case 3: f = lo ? 1 : 0, tx = lo ? n - yc : yc, ty = n; break;
            case 4: f = lo ? 1 : 0, tx = lo ? n : 0, ty = yc; break;
            default: f = lo ? 0 : 1, tx = lo ? n : 0, ty = yc; break;
            }
        } else {
            const bool lo = y < 0;
            switch (face) {
            case 0: f = lo ? 2 : 3, tx = n, ty = lo ? n - x : x; break;
            case 1: f = lo ? 2 : 3, tx = 0, ty = lo ? x : n - x; break;
            case 2: f = lo ? 5 : 4, tx = lo ? n - x : x, ty = 0; break;
            case 3: f = lo ? 4 : 5, tx = lo ? x : n - x, ty = n; break;
            case 4: f = lo ? 2 : 3, tx = x, ty = lo ? n : 0; break;
            default: f = lo ? 2 : 3, tx = n - x, ty = lo ? 0 : n; break;
            }
        }
    }
    tx = clampi(tx, 0, n);
    ty = clampi(ty, 0, n);
    return rastello_tex_cache_texel(v->cache, uint32_t(tx), uint32_t(ty), uint32_t(base_layer + f), level);
}

template <int KIND>
void img_2d_linear(rastello_sampler_view *v, const rastello_sampler *s, const rastello_img_args *a, float out[4]) {
    const int32_t w = level_w(v, a->level), h = level_h(v, a->level);
    int32_t i0, i1, j0, j1;
    float wi, wj;
    const bool seamless = (KIND == 2 || KIND == 3) && pipe_bits_get(s->desc.word, PIPE_SAMPLER_SEAMLESS_CUBE_MAP);
    if (seamless) {
        rastello_get_linear_wrap(PIPE_TEX_WRAP_CLAMP_TO_BORDER, true)(a->s, w, off(a, 0), &i0, &i1, &wi);
        rastello_get_linear_wrap(PIPE_TEX_WRAP_CLAMP_TO_BORDER, true)(a->t, h, off(a, 1), &j0, &j1, &wj);
        const int32_t layer = layer_of<KIND>(v, a), base = layer - int32_t(a->face);
        const float *t00 = cube_seamless_texel(v, int32_t(a->face), i0, j0, a->level, w, base);
        float c00[4], c10[4], c01[4], c11[4];
        copy4(c00, t00);
        copy4(c10, cube_seamless_texel(v, int32_t(a->face), i1, j0, a->level, w, base));
        copy4(c01, cube_seamless_texel(v, int32_t(a->face), i0, j1, a->level, w, base));
        copy4(c11, cube_seamless_texel(v, int32_t(a->face), i1, j1, a->level, w, base));
        bilinear(v, a, wi, wj, c00, c10, c01, c11, out);
        return;
    }
    s->linear_texcoord_s(a->s, w, off(a, 0), &i0, &i1, &wi);
    s->linear_texcoord_t(a->t, h, off(a, 1), &j0, &j1, &wj);
    const int32_t z = layer_of<KIND>(v, a);
    float t00[4], t10[4], t01[4], t11[4], tmp[4];
    copy4(t00, texel(v, s, i0, j0, z, a->level, w, h, tmp));
    copy4(t10, texel(v, s, i1, j0, z, a->level, w, h, tmp));
    copy4(t01, texel(v, s, i0, j1, z, a->level, w, h, tmp));
    copy4(t11, texel(v, s, i1, j1, z, a->level, w, h, tmp));
    bilinear(v, a, wi, wj, t00, t10, t01, t11, out);
}

// ---- 3D ----
void img_3d_nearest(rastello_sampler_view *v, const rastello_sampler *s, const rastello_img_args *a, float out[4]) {
    const int32_t w = level_w(v, a->level), h = level_h(v, a->level), d = level_d(v, a->level);
    const int32_t i = s->nearest_texcoord_s(a->s, w, off(a, 0)), j = s->nearest_texcoord_t(a->t, h, off(a, 1));
    const int32_t k = s->nearest_texcoord_p(a->p, d, off(a, 2));
    float tmp[4];
    if (k < 0 || k >= d) border(s, out);
    else copy4(out, texel(v, s, i, j, k, a->level, w, h, tmp));
}
void img_3d_linear(rastello_sampler_view *v, const rastello_sampler *s, const rastello_img_args *a, float out[4]) {
    const int32_t w = level_w(v, a->level), h = level_h(v, a->level), d = level_d(v, a->level);
    int32_t i0, i1, j0, j1, k0, k1;
    float wi, wj, wk;
    s->linear_texcoord_s(a->s, w, off(a, 0), &i0, &i1, &wi);
    s->linear_texcoord_t(a->t, h, off(a, 1), &j0, &j1, &wj);
    s->linear_texcoord_p(a->p, d, off(a, 2), &k0, &k1, &wk);
    float slice[2][4];
    for (int n = 0; n < 2; ++n) {
        const int32_t k = n ? k1 : k0;
        float t[4][4], tmp[4];
        const int32_t xs[4] = {i0, i1, i0, i1}, ys[4] = {j0, j0, j1, j1};
        for (int q = 0; q < 4; ++q) {
            if (k < 0 || k >= d) border(s, t[q]);
            else copy4(t[q], texel(v, s, xs[q], ys[q], k, a->level, w, h, tmp));
        }
        float r0[4], r1[4];
        lerp4(wi, t[0], t[1], r0);
        lerp4(wi, t[2], t[3], r1);
        lerp4(wj, r0, r1, slice[n]);
    }
    lerp4(wk, slice[0], slice[1], out);
}

// ---- power-of-two 2D fast paths ----
inline int32_t pot_size(uint32_t pot, uint32_t level) { return level > pot ? 1 : 1 << (pot - level); }

void img_pot_repeat_nearest(rastello_sampler_view *v, const rastello_sampler *, const rastello_img_args *a, float out[4]) {
    const int32_t W = pot_size(v->xpot, a->level), H = pot_size(v->ypot, a->level);
    const int32_t i = rastello_ifloor(float(W) * a->s + float(off(a, 0))) & (W - 1);
    const int32_t j = rastello_ifloor(float(H) * a->t + float(off(a, 1))) & (H - 1);
    copy4(out, rastello_tex_cache_texel(v->cache, uint32_t(i), uint32_t(j), uint32_t(first_layer(v)), a->level));
}
void img_pot_clamp_nearest(rastello_sampler_view *v, const rastello_sampler *, const rastello_img_args *a, float out[4]) {
    const int32_t W = pot_size(v->xpot, a->level), H = pot_size(v->ypot, a->level);
    const int32_t i = clampi(rastello_ifloor(float(W) * a->s + float(off(a, 0))), 0, W - 1);
    const int32_t j = clampi(rastello_ifloor(float(H) * a->t + float(off(a, 1))), 0, H - 1);
    copy4(out, rastello_tex_cache_texel(v->cache, uint32_t(i), uint32_t(j), uint32_t(first_layer(v)), a->level));
}
void img_pot_repeat_linear(rastello_sampler_view *v, const rastello_sampler *, const rastello_img_args *a, float out[4]) {
    const int32_t W = pot_size(v->xpot, a->level), H = pot_size(v->ypot, a->level);
    const float u = float(W) * a->s - 0.5f + float(off(a, 0)), w = float(H) * a->t - 0.5f + float(off(a, 1));
    const int32_t fu = rastello_ifloor(u), fv = rastello_ifloor(w);
    const int32_t i0 = fu & (W - 1), j0 = fv & (H - 1);
    const float wi = u - float(fu), wj = w - float(fv);
    const uint32_t z = uint32_t(first_layer(v));
    const int32_t lim_x = (W < 32 ? W : 32) - 1, lim_y = (H < 32 ? H : 32) - 1;
    if ((i0 % 32) < lim_x && (j0 % 32) < lim_y) {
        // The 2x2 footprint lies in one tile: one lookup for the four texels.
        const float *t00 = rastello_tex_cache_texel(v->cache, uint32_t(i0), uint32_t(j0), z, a->level);
        const float *t10 = t00 + 4, *t01 = t00 + 4 * RASTELLO_TEX_TILE_SIZE, *t11 = t01 + 4;
        bilinear(v, a, wi, wj, t00, t10, t01, t11, out);
        return;
    }
    const int32_t i1 = (i0 + 1) & (W - 1), j1 = (j0 + 1) & (H - 1);
    float t00[4], t10[4], t01[4], t11[4];
    copy4(t00, rastello_tex_cache_texel(v->cache, uint32_t(i0), uint32_t(j0), z, a->level));
    copy4(t10, rastello_tex_cache_texel(v->cache, uint32_t(i1), uint32_t(j0), z, a->level));
    copy4(t01, rastello_tex_cache_texel(v->cache, uint32_t(i0), uint32_t(j1), z, a->level));
    copy4(t11, rastello_tex_cache_texel(v->cache, uint32_t(i1), uint32_t(j1), z, a->level));
    bilinear(v, a, wi, wj, t00, t10, t01, t11, out);
}

// ---- mip filters ----

inline void lane_args(rastello_sampler_view *v, const float *s, const float *t, const float *p, const int8_t *offsets,
                      int j, uint32_t level, rastello_img_args *a) {
    a->s = s[j], a->t = t[j], a->p = p[j];
    a->level = level;
    a->face = v->faces[j];
    a->offsets = offsets;
}
inline void store_lane(float rgba[4][4], int j, const float c[4]) {
    for (int k = 0; k < 4; ++k) rgba[k][j] = c[k];
}
void lod_of(rastello_sampler_view *v, const rastello_sampler *sm, const float *s, const float *t, const float *p,
            const float *c1, const rastello_filter_args *args, float lod[4]) {
    const bool needs_lambda = args->control == ZIRC_SAMPLE_IMPLICIT || args->control == ZIRC_SAMPLE_BIAS ||
                              args->control == ZIRC_SAMPLE_GRADIENTS;
    if (args->control == ZIRC_SAMPLE_GRADIENTS && args->derivatives) {
        // Explicit derivatives belong to each lane (unrelated vertices in the vertex stage).
        for (int j = 0; j < 4; ++j) {
            float lane[4];
            rastello_compute_lod(sm, args->control, rastello_lambda_explicit(v, args->derivatives, j), c1, lane);
            lod[j] = lane[j];
        }
        return;
    }
    float lambda = 0.0f;
    if (needs_lambda && v->compute_lambda)
        lambda = v->compute_lambda(v, args->deriv_s ? args->deriv_s : s, args->deriv_t ? args->deriv_t : t, p);
    rastello_compute_lod(sm, args->control, lambda, c1, lod);
}
inline uint32_t first_level(const rastello_sampler_view *v) { return v->base.u.tex.first_level; }
inline uint32_t last_level(const rastello_sampler_view *v) { return v->base.u.tex.last_level; }
inline uint32_t gather_comp(const float *c1) {
    uint32_t b;
    memcpy(&b, &c1[0], 4);
    return b & 3u;
}

// The anisotropic weight table: built once per process.
std::once_flag g_weight_once;
float g_weights[1024];

}  // namespace

rastello_img_filter_fn rastello_get_img_filter(const rastello_sampler_view *view, const rastello_sampler *sampler,
                                               uint32_t filter, bool gather) {
    const bool linear = filter == PIPE_TEX_FILTER_LINEAR;
    switch (view->base.target) {
    case PIPE_TARGET_BUFFER:
    case PIPE_TARGET_1D: return linear ? img_1d_linear : img_1d_nearest;
    case PIPE_TARGET_2D:
    case PIPE_TARGET_RECT: {
        const uint32_t ws = pipe_bits_get(sampler->desc.word, PIPE_SAMPLER_WRAP_S);
        if (!gather && view->pot2d && ws == pipe_bits_get(sampler->desc.word, PIPE_SAMPLER_WRAP_T) &&
            pipe_bits_get(sampler->desc.word, PIPE_SAMPLER_NORMALIZED_COORDS)) {
            if (ws == PIPE_TEX_WRAP_REPEAT) return linear ? img_pot_repeat_linear : img_pot_repeat_nearest;
            if (ws == PIPE_TEX_WRAP_CLAMP) return linear ? img_2d_linear<0> : img_pot_clamp_nearest;
        }
        return linear ? img_2d_linear<0> : img_2d_nearest<0>;
    }
    case PIPE_TARGET_3D: return linear ? img_3d_linear : img_3d_nearest;
    case PIPE_TARGET_CUBE: return linear ? img_2d_linear<2> : img_2d_nearest<2>;
    case PIPE_TARGET_1D_ARRAY: return linear ? img_1d_array_linear : img_1d_array_nearest;
    case PIPE_TARGET_2D_ARRAY: return linear ? img_2d_linear<1> : img_2d_nearest<1>;
    case PIPE_TARGET_CUBE_ARRAY: return linear ? img_2d_linear<3> : img_2d_nearest<3>;
    default: return img_1d_nearest;
    }
}

namespace {

enum class mip_kind { none, nearest, linear };

#if defined(__SSE2__)
// ---- views of four 8-bit unorm channels a texel (bytes4), read from the stored bytes ----

// Each lane's four corners at one level: the stored texels, -1 where a corner lies outside
// the level (it reads the border colour), and the weights; a nearest lane's corners are its one
// texel.
struct bytes4_pass {
    alignas(16) int32_t texel[4][4];  // corner (i0 j0, i1 j0, i0 j1, i1 j1), lane
    alignas(16) int32_t outside[4][4];
    alignas(16) float wi[4], wj[4];
    alignas(16) int32_t nearest[4];  // -1 for a nearest lane
};

// Lane j's texel coordinates and weights at a level of w x h texels, those of the image filter
// the per-lane path would call (img_pot_repeat_* for power-of-two repeat 2D views, else the
// sampler's wrap functions).
struct bytes4_coords {
    alignas(16) int32_t i0[4], i1[4], j0[4], j1[4];
    alignas(16) float wi[4], wj[4];
};
void bytes4_lane_coords(const rastello_sampler *sm, bool pot_repeat, int32_t w, int32_t h, bool linear, float s, float t,
                        const int8_t *offsets, int j, bytes4_coords *c) {
    const int32_t ou = offsets ? offsets[0] : 0, ov = offsets ? offsets[1] : 0;
    int32_t i0, i1, j0, j1;
    float wi = 0.0f, wj = 0.0f;
    if (pot_repeat && linear) {
        const float u = float(w) * s - 0.5f + float(ou), uv = float(h) * t - 0.5f + float(ov);
        const int32_t fu = rastello_ifloor(u), fv = rastello_ifloor(uv);
        i0 = fu & (w - 1), j0 = fv & (h - 1), i1 = (i0 + 1) & (w - 1), j1 = (j0 + 1) & (h - 1);
        wi = u - float(fu), wj = uv - float(fv);
    } else if (pot_repeat) {
        i0 = i1 = rastello_ifloor(float(w) * s + float(ou)) & (w - 1);
        j0 = j1 = rastello_ifloor(float(h) * t + float(ov)) & (h - 1);
    } else if (linear) {
        sm->linear_texcoord_s(s, w, ou, &i0, &i1, &wi);
        sm->linear_texcoord_t(t, h, ov, &j0, &j1, &wj);
    } else {
        i0 = i1 = sm->nearest_texcoord_s(s, w, ou);
        j0 = j1 = sm->nearest_texcoord_t(t, h, ov);
    }
    c->i0[j] = i0, c->i1[j] = i1, c->j0[j] = j0, c->j1[j] = j1, c->wi[j] = wi, c->wj[j] = wj;
}

// img_pot_repeat_linear's and img_pot_repeat_nearest's coordinates of four lanes on a size.
template <bool LINEAR>
void pot_repeat_lanes(__m128 s, int32_t size, int32_t off, __m128i *i0, __m128i *i1, __m128 *w) {
    const __m128i mask = _mm_set1_epi32(size - 1);
    if (LINEAR) {
        const __m128 u = _mm_add_ps(_mm_sub_ps(_mm_mul_ps(_mm_set1_ps(float(size)), s), _mm_set1_ps(0.5f)), _mm_set1_ps(float(off)));
        const __m128i f = rastello_tex8::ifloor_lanes(u);
        *i0 = _mm_and_si128(f, mask);
        *i1 = _mm_and_si128(_mm_add_epi32(*i0, _mm_set1_epi32(1)), mask);
        *w = _mm_sub_ps(u, _mm_cvtepi32_ps(f));
    } else {
        *i0 = _mm_and_si128(
            rastello_tex8::ifloor_lanes(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(float(size)), s), _mm_set1_ps(float(off)))), mask);
    }
}

// The four lanes' coordinates at one level and filter through the vector forms of the wraps
// (of the power-of-two repeat filters where bytes4_lane_coords takes them); false when a wrap has
// none (or a repeat lane lies far outside), for bytes4_lane_coords.
template <bool LINEAR>
bool bytes4_vector_coords(const rastello_sampler *sm, bool pot_repeat, int32_t w, int32_t h, const float *s, const float *t,
                          const int8_t *offsets, bytes4_coords *c) {
    const uint32_t ws = pipe_bits_get(sm->desc.word, PIPE_SAMPLER_WRAP_S), wt = pipe_bits_get(sm->desc.word, PIPE_SAMPLER_WRAP_T);
    __m128i i0, i1 = _mm_setzero_si128(), j0, j1 = _mm_setzero_si128();
    __m128 wi = _mm_setzero_ps(), wj = _mm_setzero_ps();
    if (pot_repeat) {
        pot_repeat_lanes<LINEAR>(_mm_loadu_ps(s), w, offsets ? offsets[0] : 0, &i0, &i1, &wi);
        pot_repeat_lanes<LINEAR>(_mm_loadu_ps(t), h, offsets ? offsets[1] : 0, &j0, &j1, &wj);
    } else if (!rastello_wrap4::wrap_lanes<LINEAR>(ws, _mm_loadu_ps(s), w, offsets ? offsets[0] : 0, &i0, &i1, &wi) ||
               !rastello_wrap4::wrap_lanes<LINEAR>(wt, _mm_loadu_ps(t), h, offsets ? offsets[1] : 0, &j0, &j1, &wj)) {
        return false;
    }
    if (!LINEAR) i1 = i0, j1 = j0;
    _mm_store_si128(reinterpret_cast<__m128i *>(c->i0), i0);
    _mm_store_si128(reinterpret_cast<__m128i *>(c->i1), i1);
    _mm_store_si128(reinterpret_cast<__m128i *>(c->j0), j0);
    _mm_store_si128(reinterpret_cast<__m128i *>(c->j1), j1);
    _mm_store_ps(c->wi, wi);
    _mm_store_ps(c->wj, wj);
    return true;
}

// Lane j's corners read from a stored level of w x h texels (rows stride bytes apart).
void bytes4_lane_texels(const uint8_t *base, size_t stride, int32_t w, int32_t h, bool linear, const bytes4_coords &c, int j,
                        bytes4_pass *q) {
    const int32_t xs[4] = {c.i0[j], c.i1[j], c.i0[j], c.i1[j]}, ys[4] = {c.j0[j], c.j0[j], c.j1[j], c.j1[j]};
    for (int k = 0; k < 4; ++k) {
        const bool inside = xs[k] >= 0 && ys[k] >= 0 && xs[k] < w && ys[k] < h;
        q->texel[k][j] = inside ? int32_t(rastello_tex8::load_texel(base + size_t(ys[k]) * stride + size_t(xs[k]) * 4)) : 0;
        q->outside[k][j] = inside ? 0 : -1;
    }
    q->wi[j] = c.wi[j], q->wj[j] = c.wj[j];
    q->nearest[j] = linear ? 0 : -1;
}

// The corners of four lanes at one stored level (rows stride bytes apart, below 2^15, as the
// level's height) from their vector coordinates: each index held to the level for the load,
// the lanes whose index it moved reading the border colour, and the byte offsets in one 16-bit
// multiply-add.
void bytes4_vector_texels(const uint8_t *base, int32_t stride, int32_t w, int32_t h, int corners, const bytes4_coords &c,
                          bytes4_pass *q) {
    const __m128i k = _mm_set1_epi32(int32_t(uint32_t(stride) << 16 | 4u)), zero = _mm_setzero_si128();
    const __m128i lw = _mm_set1_epi32(w - 1), lh = _mm_set1_epi32(h - 1);
    const int32_t *xs[4] = {c.i0, c.i1, c.i0, c.i1}, *ys[4] = {c.j0, c.j0, c.j1, c.j1};
    const int32_t none[4] = {0, 0, 0, 0};
    for (int n = 0; n < corners; ++n) {
        const __m128i x = _mm_load_si128(reinterpret_cast<const __m128i *>(xs[n]));
        const __m128i y = _mm_load_si128(reinterpret_cast<const __m128i *>(ys[n]));
        const __m128i xc = rastello_wrap4::min_epi32(rastello_wrap4::max_epi32(x, zero), lw);
        const __m128i yc = rastello_wrap4::min_epi32(rastello_wrap4::max_epi32(y, zero), lh);
        const __m128i outside = _mm_or_si128(_mm_xor_si128(_mm_cmpeq_epi32(x, xc), _mm_set1_epi32(-1)),
                                             _mm_xor_si128(_mm_cmpeq_epi32(y, yc), _mm_set1_epi32(-1)));
        alignas(16) int32_t o[4];
        _mm_store_si128(reinterpret_cast<__m128i *>(o), _mm_madd_epi16(_mm_or_si128(xc, _mm_slli_epi32(yc, 16)), k));
        _mm_store_si128(reinterpret_cast<__m128i *>(q->texel[n]), rastello_tex8::gather_lanes(base, o, none));
        _mm_store_si128(reinterpret_cast<__m128i *>(q->outside[n]), outside);
    }
    memcpy(q->wi, c.wi, sizeof(q->wi));
    memcpy(q->wj, c.wj, sizeof(q->wj));
}

// One pass of the four lanes, each at its level (levels[j], ~0u for a lane the pass skips) and
// filter; false when a level is not stored.
bool bytes4_read(const rastello_sampler_view *v, const rastello_resource *r, const rastello_sampler *sm, bool pot_repeat,
                 const int32_t layers[4], const uint32_t levels[4], const bool linear[4], const float *s, const float *t,
                 const int8_t *offsets, bytes4_pass *q) {
    bytes4_coords c;
    const bool same = levels[1] == levels[0] && levels[2] == levels[0] && levels[3] == levels[0] && linear[1] == linear[0] &&
                      linear[2] == linear[0] && linear[3] == linear[0] && layers[1] == layers[0] && layers[2] == layers[0] &&
                      layers[3] == layers[0];
    if (same && levels[0] <= v->base.texture->last_level && levels[0] < RASTELLO_MAX_LEVELS &&
        pipe_bits_get(sm->desc.word, PIPE_SAMPLER_NORMALIZED_COORDS) && r->row_stride[levels[0]] < 32768) {
        const int32_t w = level_w(v, levels[0]), h = level_h(v, levels[0]);
        if (h <= 32768 && (linear[0] ? bytes4_vector_coords<true>(sm, pot_repeat, w, h, s, t, offsets, &c)
                                     : bytes4_vector_coords<false>(sm, pot_repeat, w, h, s, t, offsets, &c))) {
            bytes4_vector_texels(r->storage + rastello_image_offset(r, levels[0], uint32_t(layers[0])),
                                 int32_t(r->row_stride[levels[0]]), w, h, linear[0] ? 4 : 1, c, q);
            const int32_t nearest = linear[0] ? 0 : -1;
            for (int j = 0; j < 4; ++j) q->nearest[j] = nearest;
            return true;
        }
    }
    for (int j = 0; j < 4; ++j) {
        const uint32_t level = levels[j];
        if (level == ~0u) continue;
        if (level > v->base.texture->last_level || level >= RASTELLO_MAX_LEVELS) return false;
        const int32_t w = level_w(v, level), h = level_h(v, level);
        bytes4_lane_coords(sm, pot_repeat, w, h, linear[j], s[j], t[j], offsets, j, &c);
        bytes4_lane_texels(r->storage + rastello_image_offset(r, level, uint32_t(layers[j])), r->row_stride[level], w, h,
                           linear[j], c, j, q);
    }
    return true;
}

// The pass's four lanes by channel: each corner converted as the format's unpack does (the
// byte times the float nearest 1/255; 1 for an X channel) or the border colour, then the
// bilinear blend of the per-lane filter, operation for operation; a nearest lane takes its
// texel as it is.
void bytes4_blend(const rastello_sampler_view *v, const rastello_sampler *sm, const bytes4_pass &q, __m128 out[4]) {
    const __m128 wi = _mm_load_ps(q.wi), wj = _mm_load_ps(q.wj);
    const __m128 nearest = _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i *>(q.nearest)));
    // Four nearest lanes read only their first corner.
    const int corners = _mm_movemask_ps(nearest) == 0xF ? 1 : 4;
    for (int ch = 0; ch < 4; ++ch) {
        const uint32_t shift = rastello_bytes4_shift[v->bytes4][ch];
        const __m128 border = _mm_castsi128_ps(_mm_set1_epi32(int32_t(sm->desc.border_color[ch])));  // the colour's bits
        __m128 c[4];
        for (int k = 0; k < corners; ++k) {
            const __m128i t = _mm_load_si128(reinterpret_cast<const __m128i *>(q.texel[k]));
            const __m128 value =
                shift == RASTELLO_BYTES4_ONE
                    ? _mm_set1_ps(1.0f)
                    : _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(_mm_srl_epi32(t, _mm_cvtsi32_si128(int(shift))), _mm_set1_epi32(0xFF))),
                                 _mm_set1_ps(util_unorm8_to_float(1)));
            const __m128 m = _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i *>(q.outside[k])));
            c[k] = _mm_or_ps(_mm_and_ps(m, border), _mm_andnot_ps(m, value));
        }
        if (corners == 1) {
            out[ch] = c[0];
            continue;
        }
        const __m128 r0 = rastello_tex8::lerp_lanes(wi, c[0], c[1]), r1 = rastello_tex8::lerp_lanes(wi, c[2], c[3]);
        const __m128 b = rastello_tex8::lerp_lanes(wj, r0, r1);
        out[ch] = _mm_or_ps(_mm_and_ps(nearest, c[0]), _mm_andnot_ps(nearest, b));
    }
}

// mip_run for a bytes4 view: each lane's levels and filters as mip_run chooses them, the
// texels read from the stored bytes and blended four lanes at once (bytes4_lane, bytes4_blend),
// then the levels' blend by the level fraction (lerp4's operations) where mip_run reads two
// levels. False (nothing written) when the texture has no storage (a display target), a level
// is not stored, or the lookup is a seamless cube's.
template <mip_kind K, bool SELECT>
bool bytes4_quad(rastello_sampler_view *v, const rastello_sampler *sm, const float *s, const float *t, const float *p,
                 const float *c1, const rastello_filter_args *args, float (*rgba)[4]) {
    const rastello_resource *r = rastello_resource_of(v->base.texture);
    const pipe_texture_target target = v->base.target;
    if (!r->storage || (target == PIPE_TARGET_CUBE && pipe_bits_get(sm->desc.word, PIPE_SAMPLER_SEAMLESS_CUBE_MAP)))
        return false;
    float lod[4] = {0, 0, 0, 0};
    if (SELECT) lod_of(v, sm, s, t, p, c1, args, lod);
    const uint32_t F = first_level(v), La = last_level(v);
    const bool min_linear = sm->min_img_filter == PIPE_TEX_FILTER_LINEAR;
    const bool mag_linear = pipe_bits_get(sm->desc.word, PIPE_SAMPLER_MAG_FILTER) == PIPE_TEX_FILTER_LINEAR;
    const uint32_t ws = pipe_bits_get(sm->desc.word, PIPE_SAMPLER_WRAP_S);
    const bool pot_repeat = v->pot2d && ws == PIPE_TEX_WRAP_REPEAT && ws == pipe_bits_get(sm->desc.word, PIPE_SAMPLER_WRAP_T) &&
                            pipe_bits_get(sm->desc.word, PIPE_SAMPLER_NORMALIZED_COORDS);
    bytes4_pass a, b;
    alignas(16) float f[4] = {0, 0, 0, 0};
    alignas(16) int32_t two[4] = {0, 0, 0, 0};  // -1 for a lane that blends two levels
    int32_t layers[4];
    uint32_t first[4], second[4];
    bool linear[4];
    bool any_two = false;
    for (int j = 0; j < 4; ++j) {
        layers[j] = target == PIPE_TARGET_2D_ARRAY ? rastello_array_layer(v, p[j])
                    : target == PIPE_TARGET_CUBE   ? first_layer(v) + int32_t(v->faces[j])
                                                   : first_layer(v);
        uint32_t level = F;
        linear[j] = min_linear;
        if (SELECT && lod[j] < 0.0f) {
            linear[j] = mag_linear;
        } else if (K == mip_kind::nearest) {
            const int64_t l = int64_t(F) + util_trunc_to_i32_sat(double(lod[j]) + 0.5);
            level = uint32_t(l < int64_t(La) ? l : La);
        } else if (K == mip_kind::linear) {
            const int64_t l0 = int64_t(F) + util_trunc_to_i32_sat(lod[j]);
            level = uint32_t(l0 < int64_t(La) ? l0 : La);
            if (l0 < int64_t(La) && frac(lod[j]) != 0.0f) {
                f[j] = frac(lod[j]);
                two[j] = -1;
                any_two = true;
            }
        }
        first[j] = level;
        second[j] = two[j] ? level + 1 : ~0u;
    }
    // Four lanes of one layer, level, filter and level fraction, without offsets: the quad
    // fetch's vector kernels.
    bool one_choice = !args->offsets || (args->offsets[0] == 0 && args->offsets[1] == 0);
    for (int j = 1; j < 4; ++j)
        one_choice = one_choice && layers[j] == layers[0] && first[j] == first[0] && linear[j] == linear[0] && f[j] == f[0];
    if (one_choice && rastello_bytes4_quad_at(v, sm, uint32_t(layers[0]), first[0], linear[0], f[0], s, t, rgba)) return true;
    if (!bytes4_read(v, r, sm, pot_repeat, layers, first, linear, s, t, args->offsets, &a) ||
        (any_two && !bytes4_read(v, r, sm, pot_repeat, layers, second, linear, s, t, args->offsets, &b)))
        return false;
    // A lane of one level takes its first level's corners as its second (its blend keeps the first).
    if (any_two)
        for (int j = 0; j < 4; ++j)
            if (!two[j]) {
                for (int c = 0; c < 4; ++c) b.texel[c][j] = a.texel[c][j], b.outside[c][j] = a.outside[c][j];
                b.wi[j] = a.wi[j], b.wj[j] = a.wj[j], b.nearest[j] = a.nearest[j];
            }
    __m128 ca[4];
    bytes4_blend(v, sm, a, ca);
    if (any_two) {
        __m128 cb[4];
        bytes4_blend(v, sm, b, cb);
        const __m128 fv = _mm_load_ps(f), m = _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i *>(two)));
        for (int c = 0; c < 4; ++c)
            ca[c] = _mm_or_ps(_mm_and_ps(m, rastello_tex8::lerp_lanes(fv, ca[c], cb[c])), _mm_andnot_ps(m, ca[c]));
    }
    for (int c = 0; c < 4; ++c) _mm_storeu_ps(rgba[c], ca[c]);
    return true;
}
#endif

// One walk over the four lanes for every mip filter but the anisotropic one. SELECT: the
// level of detail chooses between the magnification filter (lod < 0) and the
// minification filter; without it the one filter runs at the first level.
template <mip_kind K, bool SELECT, bool POT, rastello_img_filter_fn FIXED = nullptr>
void mip_run(rastello_sampler_view *v, const rastello_sampler *sm, rastello_img_filter_fn min, rastello_img_filter_fn mag,
             const float *s, const float *t, const float *p, const float *c1, const rastello_filter_args *args,
             float (*rgba)[4]) {
#if defined(__SSE2__)
    if (v->bytes4 && args->control != ZIRC_SAMPLE_GATHER && bytes4_quad<K, SELECT>(v, sm, s, t, p, c1, args, rgba)) return;
#endif
    float lod[4] = {0, 0, 0, 0};
    if (SELECT) lod_of(v, sm, s, t, p, c1, args, lod);
    if (POT) min = mag = img_pot_repeat_linear;
    // A filter known when the function is made is called directly (and inlined).
    auto run = [&](rastello_img_filter_fn f, const rastello_img_args *args_, float *out) {
        if constexpr (FIXED != nullptr) FIXED(v, sm, args_, out);
        else f(v, sm, args_, out);
    };
    rastello_img_args a{};
    a.gather = args->control == ZIRC_SAMPLE_GATHER;
    a.gather_comp = uint8_t(gather_comp(c1));
    const uint32_t F = first_level(v), La = last_level(v);
    for (int j = 0; j < 4; ++j) {
        float c[4];
        if (SELECT && lod[j] < 0.0f) {
            lane_args(v, s, t, p, args->offsets, j, F, &a);
            run(mag, &a, c);
        } else if (K == mip_kind::none) {
            lane_args(v, s, t, p, args->offsets, j, F, &a);
            run(min, &a, c);
        } else if (K == mip_kind::nearest) {
            const int64_t l = int64_t(F) + util_trunc_to_i32_sat(double(lod[j]) + 0.5);
            lane_args(v, s, t, p, args->offsets, j, uint32_t(l < int64_t(La) ? l : La), &a);
            run(min, &a, c);
        } else {
            const int64_t l0 = int64_t(F) + util_trunc_to_i32_sat(lod[j]);
            // At a level fraction of 0 the blend gives the first level's value: the second
            // level is not read.
            if (l0 < int64_t(La) && frac(lod[j]) != 0.0f) {
                float c0[4], c1v[4];
                lane_args(v, s, t, p, args->offsets, j, uint32_t(l0), &a);
                run(min, &a, c0);
                a.level = uint32_t(l0 + 1);
                run(min, &a, c1v);
                lerp4(frac(lod[j]), c0, c1v, c);
            } else {
                lane_args(v, s, t, p, args->offsets, j, uint32_t(l0 < int64_t(La) ? l0 : La), &a);
                run(min, &a, c);
            }
        }
        store_lane(rgba, j, c);
    }
}

}  // namespace

OS_VECTOR_CALLS void rastello_mip_filter_none(rastello_sampler_view *v, const rastello_sampler *sm, rastello_img_filter_fn min,
                              rastello_img_filter_fn mag, const float *s, const float *t, const float *p, const float *,
                              const float *c1, const rastello_filter_args *args, float (*rgba)[4]) {
    mip_run<mip_kind::none, true, false>(v, sm, min, mag, s, t, p, c1, args, rgba);
}

OS_VECTOR_CALLS void rastello_mip_filter_none_no_select(rastello_sampler_view *v, const rastello_sampler *sm, rastello_img_filter_fn min,
                                        rastello_img_filter_fn mag, const float *s, const float *t, const float *p,
                                        const float *, const float *c1, const rastello_filter_args *args,
                                        float (*rgba)[4]) {
    mip_run<mip_kind::none, false, false>(v, sm, min, mag, s, t, p, c1, args, rgba);
}

#if defined(__SSE2__)
namespace {

// The stored level of an 8-bit power-of-two view for the bilinear vector kernel, with its size
// and row stride; null for a display target or a level too large for the kernel's offsets.
const uint8_t *direct_level(const rastello_sampler_view *v, const rastello_resource *r, uint32_t level, int32_t *W,
                            int32_t *H, int32_t *stride) {
    *W = level > v->xpot ? 1 : 1 << (v->xpot - level);
    *H = level > v->ypot ? 1 : 1 << (v->ypot - level);
    *stride = int32_t(r->row_stride[level]);
    if (!r->storage || r->row_stride[level] >= 32768 || *H > 32768) return nullptr;
    return r->storage + rastello_image_offset(r, level, uint32_t(v->base.u.tex.first_layer));
}

// The kernel of the mip filters' vector paths, whole (flattened) and out of line in the
// sampling chain's convention.
template <rastello_texel8 L>
[[gnu::noinline, gnu::flatten]] OS_VECTOR_CALLS void pot_linear_of(const uint8_t *data, int32_t W, int32_t H, int32_t stride,
                                                     const rastello_filter_args *args, __m128 s, __m128 t, __m128 out[4]) {
    const float ou = float(args->offsets ? args->offsets[0] : 0), ov = float(args->offsets ? args->offsets[1] : 0);
    rastello_tex8::pot_linear<L>(data, W, H, stride, ou, ov, s, t, out);
}

// GL_LINEAR_MIPMAP_NEAREST (magnification and minification both bilinear) of an 8-bit
// power-of-two repeating view whose four lanes choose the same level: the bilinear vector
// kernel on that level, which each lane's path (mip_run) would read with img_pot_repeat_linear.
bool mip_nearest_texel8(rastello_sampler_view *v, const rastello_sampler *sm, const float *s, const float *t, const float *p,
                        const float *c1, const rastello_filter_args *args, float (*rgba)[4]) {
    const pipe_resource *tex = v->base.texture;
    if (!tex || args->control == ZIRC_SAMPLE_GATHER) return false;
    float lod[4];
    lod_of(v, sm, s, t, p, c1, args, lod);
    const uint32_t F = first_level(v), La = last_level(v);
    uint32_t level[4];
    for (int j = 0; j < 4; ++j) {
        // mip_run's choice: the base level when magnified, else the nearest level up to the last.
        const int64_t l = int64_t(F) + util_trunc_to_i32_sat(double(lod[j]) + 0.5);
        level[j] = lod[j] < 0.0f ? F : uint32_t(l < int64_t(La) ? l : La);
    }
    if (level[1] != level[0] || level[2] != level[0] || level[3] != level[0] || level[0] > tex->last_level) return false;
    int32_t W, H, stride;
    const uint8_t *data = direct_level(v, rastello_resource_of(tex), level[0], &W, &H, &stride);
    if (!data) return false;
    __m128 out[4];
    if (v->texel8 == RASTELLO_TEXEL8_RGBA)
        pot_linear_of<RASTELLO_TEXEL8_RGBA>(data, W, H, stride, args, _mm_loadu_ps(s), _mm_loadu_ps(t), out);
    else
        pot_linear_of<RASTELLO_TEXEL8_BGRA>(data, W, H, stride, args, _mm_loadu_ps(s), _mm_loadu_ps(t), out);
    for (int c = 0; c < 4; ++c) _mm_storeu_ps(rgba[c], out[c]);
    return true;
}

// Trilinear filtering of an 8-bit power-of-two view whose four lanes minify onto the same
// pair of levels (the common case: the level of detail is the quad's): the vector bilinear
// kernel on both levels straight from the stored bytes, then the levels' blend by the
// fraction of the level of detail, lane for lane the operations of the per-lane path
// (img_pot_repeat_linear on levels l0 and l0 + 1, then lerp4). False, with nothing written,
// when the lanes need the per-lane path.
bool trilinear_texel8(rastello_sampler_view *v, const rastello_sampler *sm, const float *s, const float *t, const float *p,
                      const float *c1, const rastello_filter_args *args, float (*rgba)[4]) {
    const pipe_resource *tex = v->base.texture;
    const rastello_resource *r = tex ? rastello_resource_of(tex) : nullptr;
    if (!r || !r->storage) return false;
    float lod[4];
    lod_of(v, sm, s, t, p, c1, args, lod);
    const __m128 l = _mm_loadu_ps(lod);
    // Every lane minified (a NaN fails too) and inside the range the truncation keeps exact.
    if (_mm_movemask_ps(_mm_and_ps(_mm_cmpge_ps(l, _mm_setzero_ps()), _mm_cmplt_ps(l, _mm_set1_ps(64.0f)))) != 0xF) return false;
    const __m128i whole = _mm_cvttps_epi32(l);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(whole, _mm_shuffle_epi32(whole, 0))) != 0xFFFF) return false;
    const uint32_t l0 = first_level(v) + uint32_t(_mm_cvtsi128_si32(whole));
    if (l0 >= last_level(v) || l0 + 1 > tex->last_level) return false;
    const uint8_t *data[2];
    int32_t W[2], H[2], stride[2];
    for (uint32_t k = 0; k < 2; ++k)
        if (!(data[k] = direct_level(v, r, l0 + k, &W[k], &H[k], &stride[k]))) return false;
    const __m128 ss = _mm_loadu_ps(s), tt = _mm_loadu_ps(t);
    __m128 a[4], b[4];
    if (v->texel8 == RASTELLO_TEXEL8_RGBA) {
        pot_linear_of<RASTELLO_TEXEL8_RGBA>(data[0], W[0], H[0], stride[0], args, ss, tt, a);
        pot_linear_of<RASTELLO_TEXEL8_RGBA>(data[1], W[1], H[1], stride[1], args, ss, tt, b);
    } else {
        pot_linear_of<RASTELLO_TEXEL8_BGRA>(data[0], W[0], H[0], stride[0], args, ss, tt, a);
        pot_linear_of<RASTELLO_TEXEL8_BGRA>(data[1], W[1], H[1], stride[1], args, ss, tt, b);
    }
    const __m128 f = _mm_sub_ps(l, _mm_cvtepi32_ps(whole));  // frac: floor is the truncation here
    for (int c = 0; c < 4; ++c) _mm_storeu_ps(rgba[c], rastello_tex8::lerp_lanes(f, a[c], b[c]));
    return true;
}

}  // namespace
#endif

OS_VECTOR_CALLS void rastello_mip_filter_nearest(rastello_sampler_view *v, const rastello_sampler *sm, rastello_img_filter_fn min,
                                 rastello_img_filter_fn mag, const float *s, const float *t, const float *p,
                                 const float *, const float *c1, const rastello_filter_args *args, float (*rgba)[4]) {
#if defined(__SSE2__)
    if (v->texel8 && min == mag && min == img_pot_repeat_linear && mip_nearest_texel8(v, sm, s, t, p, c1, args, rgba)) return;
#endif
    mip_run<mip_kind::nearest, true, false>(v, sm, min, mag, s, t, p, c1, args, rgba);
}

OS_VECTOR_CALLS void rastello_mip_filter_linear(rastello_sampler_view *v, const rastello_sampler *sm, rastello_img_filter_fn min,
                                rastello_img_filter_fn mag, const float *s, const float *t, const float *p, const float *,
                                const float *c1, const rastello_filter_args *args, float (*rgba)[4]) {
    mip_run<mip_kind::linear, true, false>(v, sm, min, mag, s, t, p, c1, args, rgba);
}


OS_VECTOR_CALLS void rastello_mip_filter_linear_2d_pot(rastello_sampler_view *v, const rastello_sampler *sm, rastello_img_filter_fn min,
                                       rastello_img_filter_fn mag, const float *s, const float *t, const float *p,
                                       const float *, const float *c1, const rastello_filter_args *args,
                                       float (*rgba)[4]) {
#if defined(__SSE2__)
    if (v->texel8 && trilinear_texel8(v, sm, s, t, p, c1, args, rgba)) return;
#endif
    mip_run<mip_kind::linear, true, true, img_pot_repeat_linear>(v, sm, min, mag, s, t, p, c1, args, rgba);
}

namespace {

// The texel coordinates and weights of img_pot_repeat_linear for the four lanes of a quad,
// operation for operation (rastello_ifloor included), so the bits are the same.
struct pot_linear_lanes {
    alignas(16) int32_t i0[4], j0[4];
    alignas(16) float wi[4], wj[4];
};

#if defined(__SSE2__)
inline void pot_linear_coords(const float *s, const float *t, float fw, float fh, float ou, float ov, int32_t W,
                              int32_t H, pot_linear_lanes *o) {
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 u = _mm_add_ps(_mm_sub_ps(_mm_mul_ps(_mm_set1_ps(fw), _mm_loadu_ps(s)), half), _mm_set1_ps(ou));
    const __m128 w = _mm_add_ps(_mm_sub_ps(_mm_mul_ps(_mm_set1_ps(fh), _mm_loadu_ps(t)), half), _mm_set1_ps(ov));
    const __m128i fu = rastello_tex8::ifloor_lanes(u), fv = rastello_tex8::ifloor_lanes(w);
    _mm_store_si128(reinterpret_cast<__m128i *>(o->i0), _mm_and_si128(fu, _mm_set1_epi32(W - 1)));
    _mm_store_si128(reinterpret_cast<__m128i *>(o->j0), _mm_and_si128(fv, _mm_set1_epi32(H - 1)));
    _mm_store_ps(o->wi, _mm_sub_ps(u, _mm_cvtepi32_ps(fu)));
    _mm_store_ps(o->wj, _mm_sub_ps(w, _mm_cvtepi32_ps(fv)));
}
struct pot_linear_out {
    __m128 lane[4];
    void bilinear(int j, float wi, float wj, const float *t00, const float *t10, const float *t01, const float *t11) {
        const __m128 vi = _mm_set1_ps(wi);
        const __m128 r0 = rastello_tex8::lerp_lanes(vi, _mm_loadu_ps(t00), _mm_loadu_ps(t10));
        const __m128 r1 = rastello_tex8::lerp_lanes(vi, _mm_loadu_ps(t01), _mm_loadu_ps(t11));
        lane[j] = rastello_tex8::lerp_lanes(_mm_set1_ps(wj), r0, r1);
    }
    void store(float (*rgba)[4]) {
        _MM_TRANSPOSE4_PS(lane[0], lane[1], lane[2], lane[3]);
        for (int k = 0; k < 4; ++k) _mm_storeu_ps(rgba[k], lane[k]);
    }
};
#else
inline void pot_linear_coords(const float *s, const float *t, float fw, float fh, float ou, float ov, int32_t W,
                              int32_t H, pot_linear_lanes *o) {
    for (int j = 0; j < 4; ++j) {
        const float u = fw * s[j] - 0.5f + ou, w = fh * t[j] - 0.5f + ov;
        const int32_t fu = rastello_ifloor(u), fv = rastello_ifloor(w);
        o->i0[j] = fu & (W - 1), o->j0[j] = fv & (H - 1);
        o->wi[j] = u - float(fu), o->wj[j] = w - float(fv);
    }
}
struct pot_linear_out {
    float lane[4][4];
    void bilinear(int j, float wi, float wj, const float *t00, const float *t10, const float *t01, const float *t11) {
        float r0[4], r1[4];
        lerp4(wi, t00, t10, r0);
        lerp4(wi, t01, t11, r1);
        lerp4(wj, r0, r1, lane[j]);
    }
    void store(float (*rgba)[4]) {
        for (int j = 0; j < 4; ++j) store_lane(rgba, j, lane[j]);
    }
};
#endif

}  // namespace

// The four lanes of a quad share the level, the image size and the layer: these are read
// once, the coordinates of the four lanes are computed together and each lane's footprint is
// weighted over its four channels at once.
OS_VECTOR_CALLS void rastello_mip_filter_none_pot_linear(rastello_sampler_view *v, const rastello_sampler *sm, rastello_img_filter_fn min,
                                         rastello_img_filter_fn mag, const float *s, const float *t, const float *p,
                                         const float *, const float *c1, const rastello_filter_args *args,
                                         float (*rgba)[4]) {
    if (args->control == ZIRC_SAMPLE_GATHER) {
        mip_run<mip_kind::none, false, false, img_pot_repeat_linear>(v, sm, min, mag, s, t, p, c1, args, rgba);
        return;
    }
    const uint32_t level = first_level(v);
    const int32_t W = pot_size(v->xpot, level), H = pot_size(v->ypot, level);
    const float ou = float(args->offsets ? args->offsets[0] : 0), ov = float(args->offsets ? args->offsets[1] : 0);
    const uint32_t z = uint32_t(first_layer(v));
    const int32_t lim_x = (W < 32 ? W : 32) - 1, lim_y = (H < 32 ? H : 32) - 1;
    rastello_texture_tile_cache *cache = v->cache;
    pot_linear_lanes c;
    pot_linear_coords(s, t, float(W), float(H), ou, ov, W, H, &c);
    pot_linear_out out;
    for (int j = 0; j < 4; ++j) {
        const int32_t i0 = c.i0[j], j0 = c.j0[j];
        if ((i0 & 31) < lim_x && (j0 & 31) < lim_y) {
            // The 2x2 footprint lies in one tile: one lookup for the four texels.
            const float *t00 = rastello_tex_cache_texel(cache, uint32_t(i0), uint32_t(j0), z, level);
            const float *t01 = t00 + 4 * RASTELLO_TEX_TILE_SIZE;
            out.bilinear(j, c.wi[j], c.wj[j], t00, t00 + 4, t01, t01 + 4);
            continue;
        }
        // Each lookup may replace the tile an earlier one points into: copy as it goes.
        const int32_t i1 = (i0 + 1) & (W - 1), j1 = (j0 + 1) & (H - 1);
        float q[4][4];
        copy4(q[0], rastello_tex_cache_texel(cache, uint32_t(i0), uint32_t(j0), z, level));
        copy4(q[1], rastello_tex_cache_texel(cache, uint32_t(i1), uint32_t(j0), z, level));
        copy4(q[2], rastello_tex_cache_texel(cache, uint32_t(i0), uint32_t(j1), z, level));
        copy4(q[3], rastello_tex_cache_texel(cache, uint32_t(i1), uint32_t(j1), z, level));
        out.bilinear(j, c.wi[j], c.wj[j], q[0], q[1], q[2], q[3]);
    }
    out.store(rgba);
}

namespace {

// The byte offsets of a quad's nearest texels in the stored level.
struct texel8_quad {
    alignas(16) int32_t o0[4];
};

#if defined(__SSE2__)
template <rastello_texel8 L>
void texel8_store(const __m128i t, float (*rgba)[4]) {
    _mm_storeu_ps(rgba[0], rastello_tex8::channel<rastello_tex8::shift[L][0]>(t));
    _mm_storeu_ps(rgba[1], rastello_tex8::channel<rastello_tex8::shift[L][1]>(t));
    _mm_storeu_ps(rgba[2], rastello_tex8::channel<rastello_tex8::shift[L][2]>(t));
    _mm_storeu_ps(rgba[3], rastello_tex8::channel<rastello_tex8::shift[L][3]>(t));
}
template <rastello_texel8 L>
void texel8_nearest(const uint8_t *data, const texel8_quad &q, float (*rgba)[4]) {
    const int32_t zero[4] = {0, 0, 0, 0};
    texel8_store<L>(rastello_tex8::gather_lanes(data, q.o0, zero), rgba);
}
#else
inline float texel8_channel(uint32_t t, uint32_t shift) { return util_unorm8_to_float(uint8_t(t >> shift)); }
template <rastello_texel8 L>
void texel8_nearest(const uint8_t *data, const texel8_quad &q, float (*rgba)[4]) {
    for (int j = 0; j < 4; ++j) {
        const uint32_t t = rastello_tex8::load_texel(data + q.o0[j]);
        for (int c = 0; c < 4; ++c) rgba[c][j] = texel8_channel(t, rastello_tex8::shift[L][c]);
    }
}
#endif

}  // namespace

// The sample hook's nearest texels clamped to the edge of a texel8 view's first level, read
// from the stored bytes with the scalar rule's operations. Byte offsets are 32-bit: levels of
// 2 GiB and more take the general path.
namespace {

// The first level of a texel8 view as the single-level paths read it (rastello_texel8_level).
using texel8_level = rastello_texel8_level;

// The byte offsets of the nearest texels of a quad clamped to the edge of a w x h level, the
// four lanes at once: u = s * w + offset (multiplied, then added, as the scalar rule does),
// clamped to [0.5, w - 0.5] (NaN to 0.5), whose truncation is the scalar rule's index: 0 below
// 0.5, w - 1 above w - 0.5, else the floor. The terms come from the level (nearest_edge_terms).
[[gnu::always_inline]] inline void nearest_clamp_edge_offsets(const texel8_level *l, const float *s, const float *t, int32_t out[4]) {
#if defined(__SSE2__)
    const __m128 half = _mm_set1_ps(0.5f);
    const auto index = [half](const float *c, const float *size, const float *off, const float *high) {
        const __m128 u = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(c), _mm_load_ps(size)), _mm_load_ps(off));
        // max returns its second operand when the first is NaN.
        return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(u, half), _mm_load_ps(high)));
    };
    const __m128i i = index(s, l->scale_s, l->off_s, l->high_s), j = index(t, l->scale_t, l->off_t, l->high_t);
    const __m128i madd = _mm_load_si128(reinterpret_cast<const __m128i *>(l->madd));
    if (l->madd[0]) {
        // Column and row below 2^15 in the halves of each lane: 4 * i + stride * j at once.
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_madd_epi16(_mm_or_si128(i, _mm_slli_epi32(j, 16)), madd));
        return;
    }
    int32_t ii[4], jj[4];
    _mm_storeu_si128(reinterpret_cast<__m128i *>(ii), i);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(jj), j);
    for (int k = 0; k < 4; ++k) out[k] = jj[k] * int32_t(l->stride) + 4 * ii[k];
#else
    const rastello_wrap_nearest_fn edge = rastello_get_nearest_wrap(PIPE_TEX_WRAP_CLAMP_TO_EDGE, true);
    for (int k = 0; k < 4; ++k) out[k] = edge(t[k], l->h, l->o1) * int32_t(l->stride) + 4 * edge(s[k], l->w, l->o0);
#endif
}

// False when the level cannot be mapped or its rows do not fit the 32-bit offsets.
inline bool map_texel8_level(rastello_sampler_view *v, const int8_t *offsets, texel8_level *l) {
    l->level = first_level(v);
    l->data = rastello_tex_cache_map(v->cache, l->level, uint32_t(first_layer(v)), &l->stride);
    l->w = level_w(v, l->level);
    l->h = level_h(v, l->level);
    l->o0 = offsets ? offsets[0] : 0;
    l->o1 = offsets ? offsets[1] : 0;
    return l->data && uint64_t(l->stride) * uint32_t(l->h) <= uint64_t(INT32_MAX);
}

// The four-lane terms of the nearest lookups clamped to the edge of a mapped level.
void nearest_edge_terms(texel8_level *l) {
    const bool halves = l->w <= 32768 && l->h <= 32768 && l->stride <= 32767;
    for (int k = 0; k < 4; ++k) {
        l->scale_s[k] = float(l->w), l->scale_t[k] = float(l->h);
        l->off_s[k] = float(l->o0), l->off_t[k] = float(l->o1);
        l->high_s[k] = float(l->w) - 0.5f, l->high_t[k] = float(l->h) - 0.5f;
        l->madd[k] = halves ? int32_t(4u | (l->stride << 16)) : 0;
    }
}

// The nearest texels clamped to the edge of a mapped level (the common case of render targets
// read back as textures): a function that calls nothing, so that where registers are saved by
// the callee (Windows x64) it needs none of them saved.
// Level is a texel8_level; the signature is that of a batch's quad fetch (zirc_quad_fetch).
template <rastello_texel8 L>
[[gnu::noinline]] OS_VECTOR_CALLS void nearest_edge_quad(const void *level, const float *s, const float *t, float (*rgba)[4]) {
    const texel8_level *l = static_cast<const texel8_level *>(level);
    texel8_quad q;
    nearest_clamp_edge_offsets(l, s, t, q.o0);
    texel8_nearest<L>(l->data, q, rgba);
}

// Two quads' nearest texels clamped to the edge of a mapped level, as two calls of
// nearest_edge_quad give them: the eight texel loads in flight together (zirc_quad_fetch::fetch_pair).
template <rastello_texel8 L>
[[gnu::noinline]] OS_VECTOR_CALLS void nearest_edge_pair(const void *level, const float *sa, const float *ta,
                                                         float (*ra)[4], const float *sb, const float *tb, float (*rb)[4]) {
    const texel8_level *l = static_cast<const texel8_level *>(level);
    texel8_quad qa, qb;
    nearest_clamp_edge_offsets(l, sa, ta, qa.o0);
    nearest_clamp_edge_offsets(l, sb, tb, qb.o0);
#if defined(__SSE2__)
    const int32_t zero[4] = {0, 0, 0, 0};
    const __m128i xa = rastello_tex8::gather_lanes(l->data, qa.o0, zero), xb = rastello_tex8::gather_lanes(l->data, qb.o0, zero);
    texel8_store<L>(xa, ra);
    texel8_store<L>(xb, rb);
#else
    texel8_nearest<L>(l->data, qa, ra);
    texel8_nearest<L>(l->data, qb, rb);
#endif
}

// count quads' nearest texels clamped to the edge of a mapped level, as as many calls of
// nearest_edge_quad give them: a convolution's taps in one call (zirc_quad_fetch::fetch_many).
template <rastello_texel8 L>
[[gnu::noinline]] OS_VECTOR_CALLS void nearest_edge_many(const void *level, uint32_t count, const float (*s)[4],
                                                         const float (*t)[4], float (*rgba)[4][4]) {
    const texel8_level *l = static_cast<const texel8_level *>(level);
    for (uint32_t k = 0; k < count; ++k) {
        texel8_quad q;
        nearest_clamp_edge_offsets(l, s[k], t[k], q.o0);
        texel8_nearest<L>(l->data, q, rgba[k]);
    }
}

// The level of a sampler with direct_edge_nearest set, mapped, then its quad: the general
// path holds many vector values for its bilinear footprints, and where vector registers are
// saved by the callee a function saves and restores every one it uses on each call, whichever
// path it takes. In the convention of nearest_edge_quad, which it calls: a function of the
// other convention would save every vector register around that call.
[[gnu::noinline]] OS_VECTOR_CALLS bool sample_texel8_nearest_edge(rastello_sampler_view *v, const float *s,
                                                                  const float *t, const int8_t *offsets,
                                                                  float (*rgba)[4]) {
    texel8_level l;
    if (!map_texel8_level(v, offsets, &l)) return false;
    nearest_edge_terms(&l);
    if (v->texel8 == RASTELLO_TEXEL8_RGBA) nearest_edge_quad<RASTELLO_TEXEL8_RGBA>(&l, s, t, rgba);
    else nearest_edge_quad<RASTELLO_TEXEL8_BGRA>(&l, s, t, rgba);
    return true;
}

}  // namespace

#if defined(__SSE2__)
namespace {
// The 128-bit kernels over a quad's coordinates in memory, each in a function of its own so
// that the dispatch below holds no vector values: where vector registers are saved by the
// callee (Windows x64), every path through a function pays for the registers any path uses.
template <rastello_texel8 L, bool LINEAR>
[[gnu::noinline]] void pot_quad(const uint8_t *data, int32_t W, int32_t H, int32_t stride, float ou, float ov,
                                const float *s, const float *t, float (*rgba)[4]) {
    __m128 out[4];
    if constexpr (LINEAR)
        rastello_tex8::pot_linear<L>(data, W, H, stride, ou, ov, _mm_loadu_ps(s), _mm_loadu_ps(t), out);
    else
        rastello_tex8::pot_nearest<L>(data, W, H, stride, ou, ov, _mm_loadu_ps(s), _mm_loadu_ps(t), out);
    for (int c = 0; c < 4; ++c) _mm_storeu_ps(rgba[c], out[c]);
}
}  // namespace
#endif

#if defined(__x86_64__) || defined(__i386__)
namespace {
// The 256-bit kernel of processors with AVX2 over a quad's coordinates in memory.
template <rastello_texel8 L>
[[gnu::target("avx2")]] void pot_linear_avx2_quad(const uint8_t *data, int32_t W, int32_t H, int32_t stride, float ou,
                                                  float ov, const float *s, const float *t, float (*rgba)[4]) {
    __m128 out[4];
    rastello_tex8::pot_linear_avx2<L>(data, W, H, stride, ou, ov, _mm_loadu_ps(s), _mm_loadu_ps(t), out);
    for (int c = 0; c < 4; ++c) _mm_storeu_ps(rgba[c], out[c]);
}
}  // namespace
#endif

// Power-of-two views through repeat bilinear samplers (the common textured case) go
// straight to the vector filter (its 256-bit form on processors with AVX2), and through repeat
// nearest samplers to the vector lookup; the row pitch and height bounds of their 16-bit offset
// arithmetic also keep every byte offset below 2^30.
namespace {
[[gnu::noinline]] bool sample_texel8_filtered(rastello_sampler_view *v, const rastello_sampler *sm, const float *s,
                                              const float *t, const int8_t *offsets, float (*rgba)[4]) {
#if defined(__SSE2__)
    int32_t W, H, stride;
    if (const uint8_t *data = rastello_tex8::pot_linear_level(v, sm, &W, &H, &stride)) {
        const float ou = float(offsets ? offsets[0] : 0), ov = float(offsets ? offsets[1] : 0);
#if defined(__x86_64__) || defined(__i386__)
        if (util_get_cpu_features()->flags & CPU_FEATURE_AVX2) {
            if (v->texel8 == RASTELLO_TEXEL8_RGBA) pot_linear_avx2_quad<RASTELLO_TEXEL8_RGBA>(data, W, H, stride, ou, ov, s, t, rgba);
            else pot_linear_avx2_quad<RASTELLO_TEXEL8_BGRA>(data, W, H, stride, ou, ov, s, t, rgba);
            return true;
        }
#endif
        if (v->texel8 == RASTELLO_TEXEL8_RGBA) pot_quad<RASTELLO_TEXEL8_RGBA, true>(data, W, H, stride, ou, ov, s, t, rgba);
        else pot_quad<RASTELLO_TEXEL8_BGRA, true>(data, W, H, stride, ou, ov, s, t, rgba);
        return true;
    }
    if (const uint8_t *data = rastello_tex8::pot_direct_level<false>(v, sm, &W, &H, &stride)) {
        const float ou = float(offsets ? offsets[0] : 0), ov = float(offsets ? offsets[1] : 0);
        if (v->texel8 == RASTELLO_TEXEL8_RGBA) pot_quad<RASTELLO_TEXEL8_RGBA, false>(data, W, H, stride, ou, ov, s, t, rgba);
        else pot_quad<RASTELLO_TEXEL8_BGRA, false>(data, W, H, stride, ou, ov, s, t, rgba);
        return true;
    }
#else
    (void)v, (void)sm, (void)s, (void)t, (void)offsets, (void)rgba;
#endif
    return false;
}
}  // namespace

// Each case in a function of its own, reached by a jump: this dispatch saves no register, and
// a case saves only those it uses.
OS_VECTOR_CALLS bool rastello_sample_texel8(rastello_sampler_view *v, const rastello_sampler *sm, const float *s,
                                            const float *t, const int8_t *offsets, float (*rgba)[4]) {
    if (sm->direct_edge_nearest) return sample_texel8_nearest_edge(v, s, t, offsets, rgba);
    return sample_texel8_filtered(v, sm, s, t, offsets, rgba);
}

bool rastello_texel8_quad_fetch(rastello_sampler_view *v, const rastello_sampler *sm, rastello_texel8_level *level,
                                zirc_quad_fetch *fetch) {
    // The conditions under which rastello_stage_sample_quad takes sample_texel8_nearest_edge.
    if (!v->texel8 || !sm->direct2d || !sm->direct_edge_nearest || !map_texel8_level(v, nullptr, level)) return false;
    nearest_edge_terms(level);
    const bool rgba = v->texel8 == RASTELLO_TEXEL8_RGBA;
    fetch->fetch = rgba ? nearest_edge_quad<RASTELLO_TEXEL8_RGBA> : nearest_edge_quad<RASTELLO_TEXEL8_BGRA>;
    fetch->fetch_pair = rgba ? nearest_edge_pair<RASTELLO_TEXEL8_RGBA> : nearest_edge_pair<RASTELLO_TEXEL8_BGRA>;
    fetch->fetch_many = rgba ? nearest_edge_many<RASTELLO_TEXEL8_RGBA> : nearest_edge_many<RASTELLO_TEXEL8_BGRA>;
    fetch->level = level;
    return true;
}

bool rastello_img_filter_is_pot_repeat_linear(rastello_img_filter_fn f) { return f == img_pot_repeat_linear; }

void rastello_quad_lod(rastello_sampler_view *v, const rastello_sampler *sm, const float *s, const float *t, const float *p,
                       const float *c1, const rastello_filter_args *args, float lod[4]) {
    lod_of(v, sm, s, t, p, c1, args, lod);
}

void rastello_create_filter_table() {
    std::call_once(g_weight_once, [] {
        for (int i = 0; i < 1024; ++i) g_weights[i] = float(exp(-2.0 * double(i) / 1023.0));
    });
}

// Half extent of the footprint box in texels at most this large: a degenerate ellipse
// cannot make one lane loop over an unbounded region.
constexpr double EWA_MAX_HALF_EXTENT = 64.0;

OS_VECTOR_CALLS void rastello_mip_filter_linear_aniso(rastello_sampler_view *v, const rastello_sampler *sm, rastello_img_filter_fn min,
                                      rastello_img_filter_fn mag, const float *s, const float *t, const float *p,
                                      const float *, const float *c1, const rastello_filter_args *args,
                                      float (*rgba)[4]) {
    const uint32_t F = first_level(v), La = last_level(v);
    const float W = float(level_w(v, F)), H = float(level_h(v, F));
    const zirc_sample_control ctl = args->control;
    // The footprint of each lane: its explicit gradients, or the quad's derivatives in the
    // fragment stage (of the coordinates the derivatives are taken of); other stages have
    // no implicit derivatives, so their level of detail is the bias alone.
    const bool explicit_grads = ctl == ZIRC_SAMPLE_GRADIENTS && args->derivatives;
    const bool implicit = !explicit_grads && v->compute_lambda != rastello_lambda_zero;
    const float *ds = args->deriv_s ? args->deriv_s : s, *dt = args->deriv_t ? args->deriv_t : t;
    const float n_aniso = float(pipe_bits_get(sm->desc.word, PIPE_SAMPLER_MAX_ANISOTROPY));
    const float W0 = float(v->base.texture->width), H0 = float(v->base.texture->height);
    rastello_img_args a{};
    for (int j = 0; j < 4; ++j) {
        float dudx = 0, dudy = 0, dvdx = 0, dvdy = 0;
        if (explicit_grads) {
            const float (*d)[2][4] = args->derivatives;
            dudx = d[0][0][j] * W, dudy = d[0][1][j] * W, dvdx = d[1][0][j] * H, dvdy = d[1][1][j] * H;
        } else if (implicit) {
            dudx = (ds[3] - ds[2]) * W, dudy = (ds[0] - ds[2]) * W, dvdx = (dt[3] - dt[2]) * H, dvdy = (dt[0] - dt[2]) * H;
        }
        // The footprint's lambda alone: rastello_compute_lod adds the biases.
        float lambda = 0.0f;
        if ((explicit_grads || implicit) &&
            (ctl == ZIRC_SAMPLE_IMPLICIT || ctl == ZIRC_SAMPLE_BIAS || ctl == ZIRC_SAMPLE_GRADIENTS)) {
            const float px = dudx * dudx + dvdx * dvdx, py = dudy * dudy + dvdy * dvdy;
            const float pmax = px > py ? px : py;
            float pmin = px > py ? py : px;
            if (n_aniso * n_aniso < pmax / pmin) pmin = pmax / (n_aniso * n_aniso);
            lambda = 0.5f * rastello_fast_log2(pmin);
        }
        float lod[4] = {0, 0, 0, 0};
        if (ctl != ZIRC_SAMPLE_GATHER && ctl <= ZIRC_SAMPLE_GRADIENTS) rastello_compute_lod(sm, ctl, lambda, c1, lod);
        float c[4];
        // A magnified lane (negative level of detail) takes the magnification filter at the
        // first level, as in the other mip filters: the anisotropic footprint is for
        // minification only, so a magnified nearest texture keeps its texels.
        if (lod[j] < 0.0f) {
            lane_args(v, s, t, p, args->offsets, j, F, &a);
            mag(v, sm, &a, c);
            store_lane(rgba, j, c);
            continue;
        }
        int64_t l0 = int64_t(F) + util_trunc_to_i32_sat(lod[j]);
        if (l0 < int64_t(F)) l0 = F;
        if (l0 >= int64_t(La)) {
            lane_args(v, s, t, p, args->offsets, j, La, &a);
            min(v, sm, &a, c);
            store_lane(rgba, j, c);
            continue;
        }
        const uint32_t L = uint32_t(l0);
        const double scale = 1.0 / double(uint64_t{1} << (L < 63 ? L : 63));
        const double w = level_w(v, L), h = level_h(v, L);
        const double ux = dudx * scale, vx = dvdx * scale, uy = dudy * scale, vy = dvdy * scale;
        double A = vx * vx + vy * vy + 1, B = -2 * (ux * vx + uy * vy), C = ux * ux + uy * uy + 1;
        const double Fv = A * C - B * B / 4, d = 4 * A * C - B * B;
        double box_u = 2 / d * sqrt(d * C * Fv), box_v = 2 / d * sqrt(A * d * Fv);
        if (!(box_u < EWA_MAX_HALF_EXTENT)) box_u = EWA_MAX_HALF_EXTENT;
        if (!(box_v < EWA_MAX_HALF_EXTENT)) box_v = EWA_MAX_HALF_EXTENT;
        const double k = 1023.0 / Fv;
        A *= k, B *= k, C *= k;
        const double ddA = 2 * A;
        const double tex_u = W0 * scale * s[j] - 0.5, tex_v = H0 * scale * t[j] - 0.5;
        const int32_t umin = util_trunc_to_i32_sat(floor(tex_u - box_u)), umax = util_trunc_to_i32_sat(ceil(tex_u + box_u));
        const int32_t vmin = util_trunc_to_i32_sat(floor(tex_v - box_v)), vmax = util_trunc_to_i32_sat(ceil(tex_v + box_v));
        const double U = umin - tex_u;
        float sum[4] = {0, 0, 0, 0};
        float weights = 0.0f;
        for (int32_t vv = vmin; vv <= vmax; ++vv) {
            const double V = vv - tex_v;
            double dq = A * (2 * U + 1) + B * V;
            double q = (C * V + B * U) * V + A * U * U;
            for (int32_t uu = umin; uu <= umax; ++uu) {
                if (q < 1024.0) {
                    const float wt = g_weights[q > 0 ? int32_t(q) : 0];
                    float cc[4];
                    a.s = float(uu / w), a.t = float(vv / h), a.p = p[j];
                    a.level = L, a.face = v->faces[j], a.offsets = args->offsets;
                    min(v, sm, &a, cc);
                    for (int n = 0; n < 4; ++n) sum[n] += wt * cc[n];
                    weights += wt;
                }
                q += dq;
                dq += ddA;
            }
        }
        if (!(weights > 0.0f)) {
            lane_args(v, s, t, p, args->offsets, j, L, &a);
            min(v, sm, &a, c);
        } else {
            for (int n = 0; n < 4; ++n) c[n] = sum[n] / weights;
        }
        store_lane(rgba, j, c);
    }
}
