// Texture coordinates: wrap functions per wrap mode, level-of-detail functions and the
// level of detail per sampling control code, and the cube-face selection.
#include <math.h>
#include <string.h>

#include "pipe/rastello/rastello_texture.h"
#include "pipe/util/u_math.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

inline float frac(float x) { return x - util_floorf(x); }
inline int32_t wrap_mod(int32_t i, int32_t size) {
    // Wraps every index from -1024 x size on.
    return int32_t((uint32_t(1024 * size) + uint32_t(i)) % uint32_t(size));
}
inline int32_t clampi(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }
// NaN takes the low bound, so a clamped coordinate is always inside the range.
inline float clampf(float v, float lo, float hi) { return v >= lo ? (v > hi ? hi : v) : lo; }

// ---- nearest, normalized ----
int32_t nearest_repeat(float s, int32_t size, int32_t off) { return wrap_mod(rastello_ifloor(s * float(size)) + off, size); }
int32_t nearest_clamp(float s, int32_t size, int32_t off) {
    const float u = s * float(size) + float(off);
    if (!(u > 0.0f)) return 0;  // NaN included, here and below
    if (u >= float(size)) return size - 1;
    return rastello_ifloor(u);
}
int32_t nearest_clamp_edge(float s, int32_t size, int32_t off) {
    const float u = s * float(size) + float(off);
    if (!(u >= 0.5f)) return 0;
    if (u > float(size) - 0.5f) return size - 1;
    return rastello_ifloor(u);
}
int32_t nearest_clamp_border(float s, int32_t size, int32_t off) {
    const float u = s * float(size) + float(off);
    if (!(u > -0.5f)) return -1;
    if (u >= float(size) + 0.5f) return size;
    return rastello_ifloor(u);
}
float mirror_frac(float s) {
    float f = frac(s);
    if (rastello_ifloor(s) & 1) f = 1.0f - f;
    return f;
}
// Mirrored repeat, nearest, on whole texels: i = floor(u) taken modulo the period 2 size
// (non-negative), the period's second half mirrored (2 size - 1 - r). Working on the integer keeps
// a coordinate on an exact texel edge inside a mirrored period on the texel its floor names;
// mirroring the fraction first would move it to the neighbour.
int32_t mirror_index(int32_t i, int32_t size) {
    const int32_t period = 2 * size;
    int32_t r = i % period;
    if (r < 0) r += period;
    return r < size ? r : period - 1 - r;
}
int32_t nearest_mirror_repeat(float s, int32_t size, int32_t off) { return mirror_index(rastello_ifloor(s * float(size)) + off, size); }
int32_t nearest_mirror_clamp(float s, int32_t size, int32_t off) {
    const float u = fabsf(s * float(size) + float(off));
    if (!(u > 0.0f)) return 0;
    if (u >= float(size)) return size - 1;
    return rastello_ifloor(u);
}
int32_t nearest_mirror_clamp_edge(float s, int32_t size, int32_t off) {
    const float u = fabsf(s * float(size) + float(off));
    if (!(u >= 0.5f)) return 0;
    if (u > float(size) - 0.5f) return size - 1;
    return rastello_ifloor(u);
}
int32_t nearest_mirror_clamp_border(float s, int32_t size, int32_t off) {
    const float u = fabsf(s * float(size) + float(off));
    if (!(u <= float(size) + 0.5f)) return size;
    return rastello_ifloor(u);
}

// ---- linear, normalized ----
void linear_repeat(float s, int32_t size, int32_t off, int32_t *i0, int32_t *i1, float *w) {
    const float u = s * float(size) - 0.5f;
    *i0 = wrap_mod(rastello_ifloor(u) + off, size);
    *i1 = wrap_mod(*i0 + 1, size);
    *w = frac(u);
}
void linear_clamp(float s, int32_t size, int32_t off, int32_t *i0, int32_t *i1, float *w) {
    const float u = clampf(s * float(size) + float(off), 0.0f, float(size)) - 0.5f;
    *i0 = rastello_ifloor(u);
    *i1 = *i0 + 1;
    *w = frac(u);
}
void linear_clamp_edge(float s, int32_t size, int32_t off, int32_t *i0, int32_t *i1, float *w) {
    linear_clamp(s, size, off, i0, i1, w);
    if (*i0 < 0) *i0 = 0;
    if (*i1 > size - 1) *i1 = size - 1;
}
void linear_clamp_border(float s, int32_t size, int32_t off, int32_t *i0, int32_t *i1, float *w) {
    const float u = clampf(s * float(size) + float(off), -0.5f, float(size) + 0.5f) - 0.5f;
    *i0 = rastello_ifloor(u);
    *i1 = *i0 + 1;
    *w = frac(u);
}
void linear_mirror_repeat(float s, int32_t size, int32_t off, int32_t *i0, int32_t *i1, float *w) {
    const float f = mirror_frac(s + float(off) / float(size));
    const float u = clampf(float(size) * f, 0.0f, float(size)) - 0.5f;  // f is NaN for infinite s
    *i0 = rastello_ifloor(u);
    *i1 = *i0 + 1;
    if (*i0 < 0) *i0 = 0;
    if (*i1 > size - 1) *i1 = size - 1;
    *w = frac(u);
}
void linear_mirror_clamp(float s, int32_t size, int32_t off, int32_t *i0, int32_t *i1, float *w) {
    const float u0 = fabsf(s * float(size) + float(off));
    const float u = (u0 < float(size) ? u0 : float(size)) - 0.5f;
    *i0 = rastello_ifloor(u);
    *i1 = *i0 + 1;
    *w = frac(u);
}
void linear_mirror_clamp_edge(float s, int32_t size, int32_t off, int32_t *i0, int32_t *i1, float *w) {
    linear_mirror_clamp(s, size, off, i0, i1, w);
    if (*i0 < 0) *i0 = 0;
    if (*i1 > size - 1) *i1 = size - 1;
}
void linear_mirror_clamp_border(float s, int32_t size, int32_t off, int32_t *i0, int32_t *i1, float *w) {
    const float u = clampf(fabsf(s * float(size) + float(off)), -0.5f, float(size) + 0.5f) - 0.5f;
    *i0 = rastello_ifloor(u);
    *i1 = *i0 + 1;
    *w = frac(u);
}

// ---- unnormalized: texel coordinates ----
int32_t nearest_unnorm_clamp(float s, int32_t size, int32_t off) { return clampi(rastello_ifloor(s) + off, 0, size - 1); }
int32_t nearest_unnorm_clamp_edge(float s, int32_t size, int32_t off) {
    return rastello_ifloor(clampf(s + float(off), 0.5f, float(size) - 0.5f));
}
int32_t nearest_unnorm_clamp_border(float s, int32_t size, int32_t off) {
    return rastello_ifloor(clampf(s + float(off), -0.5f, float(size) + 0.5f));
}
void linear_unnorm_clamp(float s, int32_t size, int32_t off, int32_t *i0, int32_t *i1, float *w) {
    const float u = clampf(s + float(off) - 0.5f, 0.0f, float(size) - 1.0f);
    *i0 = rastello_ifloor(u);
    *i1 = *i0 + 1;
    *w = frac(u);
}
void linear_unnorm_clamp_edge(float s, int32_t size, int32_t off, int32_t *i0, int32_t *i1, float *w) {
    const float u = clampf(s + float(off), 0.5f, float(size) - 0.5f) - 0.5f;
    *i0 = rastello_ifloor(u);
    *i1 = *i0 + 1 < size - 1 ? *i0 + 1 : size - 1;
    *w = frac(u);
}
void linear_unnorm_clamp_border(float s, int32_t size, int32_t off, int32_t *i0, int32_t *i1, float *w) {
    const float u = clampf(s + float(off), -0.5f, float(size) + 0.5f) - 0.5f;
    *i0 = rastello_ifloor(u);
    *i1 = *i0 + 1 < size - 1 ? *i0 + 1 : size - 1;
    *w = frac(u);
}

constexpr rastello_wrap_nearest_fn nearest_table[8] = {
    nearest_repeat,        nearest_clamp,        nearest_clamp_edge,        nearest_clamp_border,
    nearest_mirror_repeat, nearest_mirror_clamp, nearest_mirror_clamp_edge, nearest_mirror_clamp_border,
};
constexpr rastello_wrap_linear_fn linear_table[8] = {
    linear_repeat,        linear_clamp,        linear_clamp_edge,        linear_clamp_border,
    linear_mirror_repeat, linear_mirror_clamp, linear_mirror_clamp_edge, linear_mirror_clamp_border,
};

inline uint32_t level_size(uint32_t size0, uint32_t level) {
    const uint32_t v = level < 32 ? size0 >> level : 0;
    return v ? v : 1;
}

}  // namespace

rastello_wrap_nearest_fn rastello_get_nearest_wrap(uint32_t wrap, bool normalized) {
    if (normalized) return nearest_table[wrap & 7u];
    if (wrap == PIPE_TEX_WRAP_CLAMP_TO_EDGE) return nearest_unnorm_clamp_edge;
    if (wrap == PIPE_TEX_WRAP_CLAMP_TO_BORDER) return nearest_unnorm_clamp_border;
    return nearest_unnorm_clamp;
}

rastello_wrap_linear_fn rastello_get_linear_wrap(uint32_t wrap, bool normalized) {
    if (normalized) return linear_table[wrap & 7u];
    if (wrap == PIPE_TEX_WRAP_CLAMP_TO_EDGE) return linear_unnorm_clamp_edge;
    if (wrap == PIPE_TEX_WRAP_CLAMP_TO_BORDER) return linear_unnorm_clamp_border;
    return linear_unnorm_clamp;
}

float rastello_lambda_1d(const rastello_sampler_view *v, const float *s, const float *, const float *) {
    const pipe_resource *t = v->base.texture;
    return rastello_fast_log2(rastello_rho_axis(s, level_size(t->width, v->base.u.tex.first_level)));
}

float rastello_lambda_2d(const rastello_sampler_view *v, const float *s, const float *t, const float *) {
    const pipe_resource *tex = v->base.texture;
    const uint32_t f = v->base.u.tex.first_level;
    return rastello_quad_lambda_2d(s, t, level_size(tex->width, f), level_size(tex->height, f));
}

float rastello_lambda_3d(const rastello_sampler_view *v, const float *s, const float *t, const float *p) {
    const pipe_resource *tex = v->base.texture;
    const uint32_t f = v->base.u.tex.first_level;
    float r = rastello_rho_axis(s, level_size(tex->width, f));
    const float rt = rastello_rho_axis(t, level_size(tex->height, f)), rp = rastello_rho_axis(p, level_size(tex->depth, f));
    if (rt > r) r = rt;
    if (rp > r) r = rp;
    return rastello_fast_log2(r);
}

float rastello_lambda_zero(const rastello_sampler_view *, const float *, const float *, const float *) { return 0.0f; }

float rastello_lambda_explicit(const rastello_sampler_view *v, const float (*d)[2][4], int lane) {
    const pipe_resource *tex = v->base.texture;
    const uint32_t f = v->base.u.tex.first_level;
    uint32_t axes;
    switch (v->base.target) {
    case PIPE_TARGET_BUFFER:
    case PIPE_TARGET_1D:
    case PIPE_TARGET_1D_ARRAY: axes = 1; break;
    case PIPE_TARGET_3D: axes = 3; break;
    default: axes = v->base.target > PIPE_TARGET_CUBE_ARRAY ? 1 : 2; break;
    }
    const uint32_t sizes[3] = {level_size(tex->width, f), level_size(tex->height, f), level_size(tex->depth, f)};
    float rho = 0.0f;
    for (uint32_t k = 0; k < axes; ++k) {
        const float dx = fabsf(d[k][0][lane]), dy = fabsf(d[k][1][lane]);
        const float r = (dx > dy ? dx : dy) * float(sizes[k]);
        if (r > rho) rho = r;
    }
    return rastello_fast_log2(rho);
}

void rastello_compute_lod(const rastello_sampler *sampler, zirc_sample_control control, float lambda, const float c1[4],
                          float lod[4]) {
    // lambda' = lambda + the sum of the biases (the texture's, the unit's and a shader's),
    // clamped to the largest bias; an explicit level of detail is lambda itself, and the
    // texture's bias still counts.
    const float bias = sampler->lod_bias;
    auto clamp = [sampler](float v) { return rastello_clamp_lod(sampler, v); };
    switch (control) {
    case ZIRC_SAMPLE_IMPLICIT:
    case ZIRC_SAMPLE_GRADIENTS: {
        const float l = clamp(lambda + bias);
        lod[0] = lod[1] = lod[2] = lod[3] = l;
        break;
    }
    case ZIRC_SAMPLE_BIAS:
        for (int i = 0; i < 4; ++i) lod[i] = clamp(lambda + rastello_clamp_lod_bias(sampler->desc.lod_bias + c1[i]));
        break;
    case ZIRC_SAMPLE_LEVEL:
        for (int i = 0; i < 4; ++i) lod[i] = clamp(c1[i] + bias);
        break;
    case ZIRC_SAMPLE_BASE_LEVEL:
    case ZIRC_SAMPLE_GATHER: lod[0] = lod[1] = lod[2] = lod[3] = clamp(bias); break;
    default: lod[0] = lod[1] = lod[2] = lod[3] = 0.0f; break;
    }
}

namespace {

// The face of direction (x, y, z) by its major axis (ties go X, then Y, then Z) and the
// direction's coordinates on that face, in [0, 1] over the face.
uint32_t cube_face(float x, float y, float z) {
    const float ax = fabsf(x), ay = fabsf(y), az = fabsf(z);
    if (ax >= ay && ax >= az) return x >= 0.0f ? 0 : 1;
    if (ay >= ax && ay >= az) return y >= 0.0f ? 2 : 3;
    return z >= 0.0f ? 4 : 5;
}
// The face's (sc, tc, ma) of a vector: linear, so it maps directions and their derivatives alike.
// T: a float, or the four lanes of a quad (lanes4); negation flips the sign bit in both.
template <class T>
[[gnu::always_inline]] inline void cube_face_axes(uint32_t face, T x, T y, T z, T *sc, T *tc, T *ma) {
    switch (face) {
    case 0: *sc = -z, *tc = -y, *ma = x; break;
    case 1: *sc = z, *tc = -y, *ma = x; break;
    case 2: *sc = x, *tc = z, *ma = y; break;
    case 3: *sc = x, *tc = -z, *ma = y; break;
    case 4: *sc = x, *tc = -y, *ma = z; break;
    default: *sc = -x, *tc = -y, *ma = z; break;
    }
}
void cube_face_coords(uint32_t face, float x, float y, float z, float *s, float *t) {
    float sc, tc, ma;
    cube_face_axes(face, x, y, z, &sc, &tc, &ma);
    const float half = 0.5f / fabsf(ma);
    *s = sc * half + 0.5f;
    *t = tc * half + 0.5f;
}
// Explicit derivatives of direction (x, y, z) of lane j projected onto the lane's face:
// with s = (sc / |ma| + 1) / 2, ds = (dsc |ma| - sc d|ma|) / (2 ma^2), and t alike.
void cube_face_derivatives(uint32_t face, float x, float y, float z, const float (*d)[2][4], int j,
                           float (*out)[2][4]) {
    float sc, tc, ma;
    cube_face_axes(face, x, y, z, &sc, &tc, &ma);
    const float am = fabsf(ma), inv = 0.5f / (ma * ma);
    for (int a = 0; a < 2; ++a) {
        float dsc, dtc, dma;
        cube_face_axes(face, d[0][a][j], d[1][a][j], d[2][a][j], &dsc, &dtc, &dma);
        const float dam = ma < 0.0f ? -dma : dma;
        out[0][a][j] = (dsc * am - sc * dam) * inv;
        out[1][a][j] = (dtc * am - tc * dam) * inv;
        out[2][a][j] = 0.0f;
    }
}

}  // namespace

// Each lane samples the face its own direction points at; the level of detail of the quad
// comes from the four directions projected onto the one face of their mean, so that lanes
// on different faces (a primitive's edge, helper lanes) still give one smooth level.
#if defined(__SSE2__)
namespace {

struct lanes4 {
    __m128 v;
    lanes4 operator-() const { return {_mm_xor_ps(v, _mm_set1_ps(-0.0f))}; }
};
// cube_face_coords of four lanes on one face, operation for operation (inline: the vectors stay
// in registers in either calling convention).
[[gnu::always_inline]] inline void cube_face_lanes(uint32_t face, lanes4 x, lanes4 y, lanes4 z, float *s, float *t) {
    lanes4 sc, tc, ma;
    cube_face_axes(face, x, y, z, &sc, &tc, &ma);
    const __m128 half = _mm_div_ps(_mm_set1_ps(0.5f), _mm_andnot_ps(_mm_set1_ps(-0.0f), ma.v));
    _mm_storeu_ps(s, _mm_add_ps(_mm_mul_ps(sc.v, half), _mm_set1_ps(0.5f)));
    _mm_storeu_ps(t, _mm_add_ps(_mm_mul_ps(tc.v, half), _mm_set1_ps(0.5f)));
}
// The one face of four directions by cube_face's rule (ordered compares, as its own are), or 6
// where the lanes' faces differ.
[[gnu::always_inline]] inline uint32_t cube_face_of_lanes(__m128 x, __m128 y, __m128 z) {
    const __m128 sign = _mm_set1_ps(-0.0f), zero = _mm_setzero_ps();
    const __m128 ax = _mm_andnot_ps(sign, x), ay = _mm_andnot_ps(sign, y), az = _mm_andnot_ps(sign, z);
    const __m128 on_x = _mm_and_ps(_mm_cmpge_ps(ax, ay), _mm_cmpge_ps(ax, az));
    const __m128 on_y = _mm_andnot_ps(on_x, _mm_and_ps(_mm_cmpge_ps(ay, ax), _mm_cmpge_ps(ay, az)));
    const int mx = _mm_movemask_ps(on_x), my = _mm_movemask_ps(on_y);
    const auto by_sign = [zero](__m128 c, uint32_t positive) {
        const int m = _mm_movemask_ps(_mm_cmpge_ps(c, zero));
        return m == 0xF ? positive : (m == 0 ? positive + 1 : 6u);
    };
    if (mx == 0xF) return by_sign(x, 0);
    if (my == 0xF) return by_sign(y, 2);
    if (mx == 0 && my == 0) return by_sign(z, 4);
    return 6;
}

}  // namespace
#endif

void rastello_cube_quad(const float s[4], const float t[4], const float p[4], uint32_t faces[4], float fs[4], float ft[4],
                        float qs[4], float qt[4]) {
    const uint32_t quad_face = cube_face(s[0] + s[1] + s[2] + s[3], t[0] + t[1] + t[2] + t[3], p[0] + p[1] + p[2] + p[3]);
#if defined(__SSE2__)
    // Four lanes on one face (the common quad) in vectors.
    const lanes4 x{_mm_loadu_ps(s)}, y{_mm_loadu_ps(t)}, z{_mm_loadu_ps(p)};
    if (const uint32_t face = cube_face_of_lanes(x.v, y.v, z.v); face < 6) {
        faces[0] = faces[1] = faces[2] = faces[3] = face;
        cube_face_lanes(face, x, y, z, fs, ft);
        if (face == quad_face) {
            memcpy(qs, fs, 4 * sizeof(float));
            memcpy(qt, ft, 4 * sizeof(float));
        } else {
            cube_face_lanes(quad_face, x, y, z, qs, qt);
        }
        return;
    }
#endif
    for (int j = 0; j < 4; ++j) {
        const uint32_t face = cube_face(s[j], t[j], p[j]);
        faces[j] = face;
        cube_face_coords(face, s[j], t[j], p[j], &fs[j], &ft[j]);
        if (face == quad_face) qs[j] = fs[j], qt[j] = ft[j];  // the same operations
        else cube_face_coords(quad_face, s[j], t[j], p[j], &qs[j], &qt[j]);
    }
}

OS_VECTOR_CALLS void rastello_sample_cube(rastello_sampler_view *view, const rastello_sampler *sampler, const float s[4],
                          const float t[4], const float p[4], const float c0[4], const float c1[4],
                          const rastello_filter_args *args, float rgba[4][4]) {
    float ss[4], tt[4], qs[4], qt[4];
    rastello_cube_quad(s, t, p, view->faces, ss, tt, qs, qt);
    const float *pp = c0;
    rastello_filter_args lane_args = *args;
    lane_args.deriv_s = qs;
    lane_args.deriv_t = qt;
    // Explicit gradients are of the direction; the level of detail is of the face coordinates.
    float face_d[3][2][4];
    if (args->control == ZIRC_SAMPLE_GRADIENTS && args->derivatives) {
        for (int j = 0; j < 4; ++j) cube_face_derivatives(view->faces[j], s[j], t[j], p[j], args->derivatives, j, face_d);
        lane_args.derivatives = face_d;
    }
    rastello_sample_mip(view, sampler, ss, tt, pp, c0, c1, &lane_args, rgba);
}
