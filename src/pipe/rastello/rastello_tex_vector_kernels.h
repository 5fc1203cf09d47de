// The kernels of the vector path's quad fetch of 2D views: the one-level kernel (every lane at
// the view's first level through one filter) and the mip kernel (each quad's levels and filter
// chosen by its level of detail), for each wrap kind and layout, with the general quad's
// operations, so the same bits. Included only by the kernel units the build generates, one for
// each wrap kind and mip filter (rastello_tex_vector_lanes.h names their entries), so that they
// compile apart and in parallel.
#pragma once
#include "pipe/rastello/rastello_tex_vector_lanes.h"

#if defined(__SSE2__)
namespace rastello_vector {

// One level of the record's view through one filter into out, four lanes at once: the indices
// and weights of the wraps (the power-of-two repeat filters' over a power-of-two repeating view),
// the texels read at base (w x h texels, madd_bits as texels_at takes them), the border colour
// where a corner lies outside, and the bilinear blend; the general quad's pass for such lanes.
// false where a wrap has no vector form for these lanes.
template <bool F16C, bool LINEAR, one_wrap W>
inline bool level_indices(const rastello_vector_state &r, int32_t w, int32_t h, const float *s, const float *t,
                          lane_indices *out) {
    lane_indices &n = *out;
    if constexpr (W == one_wrap::mirror) {
        n.i1 = n.j1 = _mm_setzero_si128();
        n.wi = n.wj = _mm_setzero_ps();
        // The mirror of wrap_lanes without texel offsets.
        rastello_wrap4::mirror_lanes<LINEAR>(_mm_loadu_ps(s), w, 0, &n.i0, &n.i1, &n.wi);
        rastello_wrap4::mirror_lanes<LINEAR>(_mm_loadu_ps(t), h, 0, &n.j0, &n.j1, &n.wj);
    } else if constexpr (W == one_wrap::edge) {
#if defined(__x86_64__) || defined(__i386__)
        if constexpr (F16C && LINEAR) {
            edge_axis(_mm_loadu_ps(s), w, &n.i0, &n.i1, &n.wi);
            edge_axis(_mm_loadu_ps(t), h, &n.j0, &n.j1, &n.wj);
        } else
#endif
        {
            // The clamp to edge always has a vector form.
            indices_of<LINEAR>(false, PIPE_TEX_WRAP_CLAMP_TO_EDGE, PIPE_TEX_WRAP_CLAMP_TO_EDGE, w, h, 0, 0, s, t, &n);
        }
    } else {
        return indices_of<LINEAR>(r.pot_repeat, r.ws, r.wt, w, h, 0, 0, s, t, &n);
    }
    return true;
}

// One level of the record's view through one filter into out: level_indices' lanes, the texels
// read at base (w x h texels, madd_bits as texels_at takes them), the border colour where a
// corner lies outside, and the bilinear blend. false where a wrap has no vector form for these
// lanes.
template <bool F16C, vector_decode D, int CH, bool LINEAR, one_wrap W>
inline bool level_lanes(const rastello_vector_state &r, const uint8_t *base, int32_t w, int32_t h, int32_t madd_bits, const float *s,
                        const float *t, __m128 out[4]) {
    lane_indices n;
    if (!level_indices<F16C, LINEAR, W>(r, w, h, s, t, &n)) return false;
    // Where a wrap clamps to the border, each corner's lanes inside the level (i0 j0, i1 j0,
    // i0 j1, i1 j1); the others read texel (0, 0), then take the border colour, and where no
    // corner of any lane is inside, no texel is read.
    __m128i inside[4];
    __m128 border[4];
    bool all_inside = true, none_inside = false;
    if constexpr (W == one_wrap::border) {
        const __m128i x0 = inside_axis(n.i0, w), y0 = inside_axis(n.j0, h);
        inside[0] = _mm_and_si128(x0, y0);
        __m128i all = inside[0], any = inside[0];
        if constexpr (LINEAR) {
            const __m128i x1 = inside_axis(n.i1, w), y1 = inside_axis(n.j1, h);
            inside[1] = _mm_and_si128(x1, y0), inside[2] = _mm_and_si128(x0, y1), inside[3] = _mm_and_si128(x1, y1);
            all = _mm_and_si128(_mm_and_si128(all, inside[1]), _mm_and_si128(inside[2], inside[3]));
            any = _mm_or_si128(_mm_or_si128(any, inside[1]), _mm_or_si128(inside[2], inside[3]));
        }
        all_inside = _mm_movemask_epi8(all) == 0xFFFF;
        none_inside = _mm_movemask_epi8(any) == 0;
        for (int ch = 0; ch < 4; ++ch) border[ch] = _mm_castsi128_ps(set1(int32_t(r.sampler->desc.border_color[ch])));
    }
    const __m128i madd = set1(madd_bits);
    const auto corner = [&](int k, __m128i i, __m128i j, __m128 channels[4]) {
        if constexpr (W == one_wrap::border) {
            if (none_inside) {
                for (int ch = 0; ch < 4; ++ch) channels[ch] = border[ch];
                return;
            }
            i = _mm_and_si128(i, inside[k]), j = _mm_and_si128(j, inside[k]);
        }
        corner_texels c;
        texels_at(base, madd, i, j, &c);
        decode_corner<F16C, D, CH>(c, channels);
        if constexpr (W == one_wrap::border) {
            if (!all_inside)
                for (int ch = 0; ch < 4; ++ch) channels[ch] = select_ps(_mm_castsi128_ps(inside[k]), channels[ch], border[ch]);
        }
    };
    if constexpr (LINEAR) {
#if defined(__x86_64__) || defined(__i386__)
        if constexpr (F16C && D == vector_decode::half && CH == 4) {
            if (all_inside && _mm_movemask_epi8(_mm_cmpeq_epi32(n.i1, _mm_add_epi32(n.i0, set1(1)))) == 0xFFFF) {
                half4_adjacent(base, madd, n, out);
                return true;
            }
        }
#endif
        __m128 k[4][4];  // corner, channel
        corner(0, n.i0, n.j0, k[0]);
        corner(1, n.i1, n.j0, k[1]);
        corner(2, n.i0, n.j1, k[2]);
        corner(3, n.i1, n.j1, k[3]);
        bilinear(n.wi, n.wj, k, out);
    } else {
        corner(0, n.i0, n.j0, out);
    }
    return true;
}

// A quad of the one-level kernel: every lane reads the first level through the minification
// filter, without compare; where a wrap has no vector form for these lanes, what vector_fetch
// gives.
template <bool F16C, vector_decode D, int CH, bool LINEAR, one_wrap W>
inline void one_level_quad(const rastello_vector_state &r, const float *s, const float *t, float (*rgba)[4]) {
    __m128 out[4];
    if (!level_lanes<F16C, D, CH, LINEAR, W>(r, r.base, r.w, r.h, r.madd, s, t, out)) return vector_fetch(&r, s, t, rgba);
    store_swizzled(r.view, out, rgba);
}

// Result channel `channel` of a nearest one-level quad as one_level_quad gives it, sw the
// stored channel the view's swizzle names for it (below 4): the lane's one texel read for that
// channel alone, or the border colour's channel where the texel lies outside the level.
template <bool F16C, vector_decode D, int CH, one_wrap W>
inline __m128 one_level_channel(const rastello_vector_state &r, const float *s, const float *t, uint32_t channel, uint32_t sw) {
    lane_indices n;
    if (!level_indices<F16C, false, W>(r, r.w, r.h, s, t, &n)) {
        alignas(16) float rgba[4][4];
        vector_fetch(&r, s, t, rgba);
        return _mm_load_ps(rgba[channel & 3u]);
    }
    corner_texels c;
    if constexpr (W == one_wrap::border) {
        const __m128i inside = _mm_and_si128(inside_axis(n.i0, r.w), inside_axis(n.j0, r.h));
        const int in = _mm_movemask_epi8(inside);
        const __m128 border = _mm_castsi128_ps(set1(int32_t(r.sampler->desc.border_color[sw])));
        if (in == 0) return border;
        texels_at(r.base, set1(r.madd), _mm_and_si128(n.i0, inside), _mm_and_si128(n.j0, inside), &c);
        const __m128 v = decode_corner_channel<F16C, D, CH>(c, sw);
        return in == 0xFFFF ? v : select_ps(_mm_castsi128_ps(inside), v, border);
    } else {
        texels_at(r.base, set1(r.madd), n.i0, n.j0, &c);
        return decode_corner_channel<F16C, D, CH>(c, sw);
    }
}

// Four nearest one-level quads' result channel `channel` (zirc_quad_fetch::fetch_channel4):
// the coordinates copied before any store, a channel the swizzle makes 0 or one without a
// texel read.
template <bool F16C, vector_decode D, int CH, one_wrap W>
inline void one_level_channel4(const void *record, const float *const s[4], const float *const t[4], uint32_t channel,
                               float *const out[4]) {
    const rastello_vector_state r = *static_cast<const rastello_vector_state *>(record);
    alignas(16) float sc[4][4], tc[4][4];
    for (int k = 0; k < 4; ++k) {
        memcpy(sc[k], s[k], sizeof sc[k]);
        memcpy(tc[k], t[k], sizeof tc[k]);
    }
    const rastello_sampler_view *const v = r.view;
    const uint32_t sw = v->need_swizzle ? pipe_swizzle_channel(v->base.swizzle, channel & 3u) : (channel & 3u);
    __m128 value[4];
    if (sw >= 4) {
        const __m128 fixed = sw == PIPE_SWIZZLE_1 ? _mm_set1_ps(v->one) : _mm_setzero_ps();
        for (int k = 0; k < 4; ++k) value[k] = fixed;
    } else {
        for (int k = 0; k < 4; ++k) value[k] = one_level_channel<F16C, D, CH, W>(r, sc[k], tc[k], channel, sw);
    }
    for (int k = 0; k < 4; ++k) _mm_storeu_ps(out[k], value[k]);
}

// What a quad of the mip kernel reads: its one level of detail as implicit sampling gives the
// four lanes (the view's lambda function, rastello_lambda_2d taken inline, then the sampler's
// bias and clamps, as rastello_quad_lod computes it), and the level and filter the general
// quad's vector_levels chooses for it, with the fraction of the blend with the next level (0
// where that level is not read: there the general quad too reads one level). A level of detail
// past vector_levels' bound (the general quad's to serve) leaves ok false.
struct mip_choice {
    uint32_t level;
    bool linear, ok;
    float f;
};
template <vector_mip M>
inline mip_choice choose_mip(const rastello_vector_state &r, const float *s, const float *t) {
    static constexpr float zeros[4] = {0, 0, 0, 0};
    const rastello_vector_level *levels = r.levels;
    const rastello_sampler_view *v = r.view;
    const float lambda = r.lambda_2d          ? rastello_quad_lambda_2d(s, t, uint32_t(levels[r.first].w), uint32_t(levels[r.first].h))
                         : v->compute_lambda ? v->compute_lambda(v, s, t, zeros)
                                             : 0.0f;
    const float l = rastello_clamp_lod(r.sampler, lambda + r.sampler->lod_bias);
    mip_choice c{r.first, bool(r.min_linear), l < 1048576.0f, 0.0f};
    if (l < 0.0f) {
        c.linear = r.mag_linear;
    } else if constexpr (M == vector_mip::nearest) {
        // The rounding in double precision, as vector_levels takes it.
        const uint32_t n = r.first + uint32_t(util_trunc_to_i32_sat(double(l) + 0.5));
        c.level = n < r.last ? n : r.last;
    } else if constexpr (M == vector_mip::linear) {
        // The fraction lod - floor(lod) (the floor is the truncation of this lod).
        const int32_t whole = util_trunc_to_i32_sat(l);
        const uint32_t n = r.first + uint32_t(whole);
        c.level = n < r.last ? n : r.last;
        if (n < r.last) c.f = l - float(whole);
    }
    return c;
}

// A quad of the mip kernel at its choice: the level's lanes and, where the fraction is not 0,
// the next level's, blended as the general quad blends them; where the choice is not ok or a
// wrap has no vector form for the lanes, what vector_fetch gives.
template <bool F16C, vector_decode D, int CH, one_wrap W>
inline void mip_read(const rastello_vector_state &r, const mip_choice &c, const float *s, const float *t, float (*rgba)[4]) {
    const auto lanes = [&](uint32_t at, __m128 o[4]) {
        const rastello_vector_level &lv = r.levels[at];
        return c.linear ? level_lanes<F16C, D, CH, true, W>(r, lv.base, lv.w, lv.h, lv.madd, s, t, o)
                        : level_lanes<F16C, D, CH, false, W>(r, lv.base, lv.w, lv.h, lv.madd, s, t, o);
    };
    __m128 out[4];
    if (!c.ok || !lanes(c.level, out)) return vector_fetch(&r, s, t, rgba);
    if (c.f != 0.0f) {
        __m128 next[4];
        if (!lanes(c.level + 1, next)) return vector_fetch(&r, s, t, rgba);
        const __m128 fv = _mm_set1_ps(c.f);
        for (int ch = 0; ch < 4; ++ch) out[ch] = rastello_tex8::lerp_lanes(fv, out[ch], next[ch]);
    }
    store_swizzled(r.view, out, rgba);
}

// The quads of a kernel: K::quad<F16C>(state, s, t, rgba) reads one, K::two<F16C> two and
// K::run<F16C> a run of them.
template <vector_decode D, int CH, bool LINEAR, one_wrap W>
struct one_level_kernel {
    template <bool F16C>
    static inline void quad(const rastello_vector_state &r, const float *s, const float *t, float (*rgba)[4]) {
        one_level_quad<F16C, D, CH, LINEAR, W>(r, s, t, rgba);
    }
    template <bool F16C>
    static inline void two(const rastello_vector_state &r, const float *sa, const float *ta, float (*ra)[4], const float *sb,
                           const float *tb, float (*rb)[4]) {
        one_level_quad<F16C, D, CH, LINEAR, W>(r, sa, ta, ra);
        one_level_quad<F16C, D, CH, LINEAR, W>(r, sb, tb, rb);
    }
    template <bool F16C>
    static inline void run(const rastello_vector_state &r, uint32_t count, const float (*s)[4], const float (*t)[4],
                           float (*rgba)[4][4]) {
        for (uint32_t k = 0; k < count; ++k) one_level_quad<F16C, D, CH, LINEAR, W>(r, s[k], t[k], rgba[k]);
    }
};
// The mip kernel's choices are made ahead of the reads (both quads' of a pair, the next quad's
// of a run), so that a quad's level of detail and level are found while the texels of the one
// before are read.
template <vector_decode D, int CH, vector_mip M, one_wrap W>
struct mip_kernel {
    template <bool F16C>
    static inline void quad(const rastello_vector_state &r, const float *s, const float *t, float (*rgba)[4]) {
        mip_read<F16C, D, CH, W>(r, choose_mip<M>(r, s, t), s, t, rgba);
    }
    template <bool F16C>
    static inline void two(const rastello_vector_state &r, const float *sa, const float *ta, float (*ra)[4], const float *sb,
                           const float *tb, float (*rb)[4]) {
        const mip_choice a = choose_mip<M>(r, sa, ta), b = choose_mip<M>(r, sb, tb);
        mip_read<F16C, D, CH, W>(r, a, sa, ta, ra);
        mip_read<F16C, D, CH, W>(r, b, sb, tb, rb);
    }
    template <bool F16C>
    static inline void run(const rastello_vector_state &r, uint32_t count, const float (*s)[4], const float (*t)[4],
                           float (*rgba)[4][4]) {
        if (!count) return;
        mip_choice c = choose_mip<M>(r, s[0], t[0]);
        for (uint32_t k = 0; k + 1 < count; ++k) {
            const mip_choice next = choose_mip<M>(r, s[k + 1], t[k + 1]);
            mip_read<F16C, D, CH, W>(r, c, s[k], t[k], rgba[k]);
            c = next;
        }
        mip_read<F16C, D, CH, W>(r, c, s[count - 1], t[count - 1], rgba[count - 1]);
    }
};

template <class K, bool F16C>
inline void kernel_run(const void *record, uint32_t count, const float (*s)[4], const float (*t)[4], float (*rgba)[4][4]) {
    // A copy the stores into rgba cannot reach: the build lets any store alias any load, and
    // the state's sizes and their vectors are then made once a run, not once a quad.
    const rastello_vector_state r = *static_cast<const rastello_vector_state *>(record);
    K::template run<F16C>(r, count, s, t, rgba);
}
template <class K, bool F16C>
inline void kernel_two(const void *record, const float *sa, const float *ta, float (*ra)[4], const float *sb, const float *tb,
                       float (*rb)[4]) {
    K::template two<F16C>(*static_cast<const rastello_vector_state *>(record), sa, ta, ra, sb, tb, rb);
}

// A kernel's fetches (one quad, two, a run of them), each whole in one function; the F16C
// builds (with AVX, which every processor with F16C has), for half floats on processors that
// have it, detected at run time.
template <class K>
[[gnu::flatten]] OS_VECTOR_CALLS void kernel_one(const void *record, const float *s, const float *t, float (*rgba)[4]) {
    K::template quad<false>(*static_cast<const rastello_vector_state *>(record), s, t, rgba);
}
template <class K>
[[gnu::flatten]] OS_VECTOR_CALLS void kernel_pair(const void *record, const float *sa, const float *ta, float (*ra)[4],
                                                  const float *sb, const float *tb, float (*rb)[4]) {
    kernel_two<K, false>(record, sa, ta, ra, sb, tb, rb);
}
template <class K>
[[gnu::flatten]] OS_VECTOR_CALLS void kernel_many(const void *record, uint32_t count, const float (*s)[4], const float (*t)[4],
                                                  float (*rgba)[4][4]) {
    kernel_run<K, false>(record, count, s, t, rgba);
}
#if defined(__x86_64__) || defined(__i386__)
template <class K>
[[gnu::target("avx,f16c"), gnu::flatten]] OS_VECTOR_CALLS void kernel_one_f16c(const void *record, const float *s,
                                                                                const float *t, float (*rgba)[4]) {
    K::template quad<true>(*static_cast<const rastello_vector_state *>(record), s, t, rgba);
}
template <class K>
[[gnu::target("avx,f16c"), gnu::flatten]] OS_VECTOR_CALLS void kernel_pair_f16c(const void *record, const float *sa,
                                                                                 const float *ta, float (*ra)[4],
                                                                                 const float *sb, const float *tb,
                                                                                 float (*rb)[4]) {
    kernel_two<K, true>(record, sa, ta, ra, sb, tb, rb);
}
template <class K>
[[gnu::target("avx,f16c"), gnu::flatten]] OS_VECTOR_CALLS void kernel_many_f16c(const void *record, uint32_t count,
                                                                                 const float (*s)[4], const float (*t)[4],
                                                                                 float (*rgba)[4][4]) {
    kernel_run<K, true>(record, count, s, t, rgba);
}
#endif
template <vector_decode D, int CH, one_wrap W>
[[gnu::flatten]] OS_VECTOR_CALLS void kernel_four(const void *record, const float *const s[4], const float *const t[4],
                                                  uint32_t channel, float *const out[4]) {
    one_level_channel4<false, D, CH, W>(record, s, t, channel, out);
}
#if defined(__x86_64__) || defined(__i386__)
template <vector_decode D, int CH, one_wrap W>
[[gnu::target("avx,f16c"), gnu::flatten]] OS_VECTOR_CALLS void kernel_four_f16c(const void *record, const float *const s[4],
                                                                                 const float *const t[4], uint32_t channel,
                                                                                 float *const out[4]) {
    one_level_channel4<true, D, CH, W>(record, s, t, channel, out);
}
#endif

// The nearest one-level kernel's fetch of one result channel of four quads, F16C where
// set_fetches takes it for the layout.
template <vector_decode D, int CH, one_wrap W>
void set_channel_fetch(bool f16c, zirc_quad_fetch *fetch) {
#if defined(__x86_64__) || defined(__i386__)
    if constexpr (D == vector_decode::half) {
        if (f16c) {
            fetch->fetch_channel4 = kernel_four_f16c<D, CH, W>;
            return;
        }
    }
#endif
    (void)f16c;
    fetch->fetch_channel4 = kernel_four<D, CH, W>;
}

// The fetches of kernel K for a layout: the F16C builds where f16c is set for half floats and,
// where WIDE, for the layout whatever it is (the AVX encodings and the clamp to edge's SSE4.1
// form, the same operations on the same values).
template <class K, vector_decode D, bool WIDE = false>
void set_fetches(bool f16c, zirc_quad_fetch *fetch) {
#if defined(__x86_64__) || defined(__i386__)
    if constexpr (WIDE || D == vector_decode::half) {
        if (f16c) {
            fetch->fetch = kernel_one_f16c<K>;
            fetch->fetch_pair = kernel_pair_f16c<K>;
            fetch->fetch_many = kernel_many_f16c<K>;
            return;
        }
    }
#endif
    (void)f16c;
    fetch->fetch = kernel_one<K>;
    fetch->fetch_pair = kernel_pair<K>;
    fetch->fetch_many = kernel_many<K>;
}

template <one_wrap W, vector_mip M, vector_family L>
void set_kernel(const vector_format_row &row, bool linear, bool f16c, zirc_quad_fetch *fetch) {
    by_layout(row, [&]<vector_decode D, int CH>() {
        if constexpr (family_of(D) != L) {
            (void)linear, (void)f16c, (void)fetch;  // the caller picks the unit of the row's family
        } else if constexpr (M != vector_mip::none) {
            (void)linear;
            // The 8-bit layouts' mip kernels take the wide builds too.
            set_fetches<mip_kernel<D, CH, M, W>, D, D == vector_decode::unorm8>(f16c, fetch);
        } else if (linear) {
            set_fetches<one_level_kernel<D, CH, true, W>, D>(f16c, fetch);
        } else {
            set_fetches<one_level_kernel<D, CH, false, W>, D>(f16c, fetch);
            set_channel_fetch<D, CH, W>(f16c, fetch);
        }
    });
}

}  // namespace rastello_vector

// The entry of one generated kernel unit: wrap kind W's kernels of mip filter M for the layouts
// of family L.
#define RASTELLO_VECTOR_UNIT(W, M, L) \
    template void set_kernel<one_wrap::W, vector_mip::M, vector_family::L>(const vector_format_row &, bool, bool, zirc_quad_fetch *);
#endif
