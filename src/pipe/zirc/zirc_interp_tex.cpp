// Interpreter texture instructions: arguments gathered per target and passed to zirc_sampler.
#include <cstring>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "pipe/zirc/zirc_interp_internal.h"

namespace {

// The sample hook's five arguments (s, t, p, c0, c1): channels read in place where the
// source allows it, else resolved into scratch; those an instruction does not give read 0.
constexpr zirc_channel k_zero_channel{};
struct tex_args {
    const zirc_channel *a[5] = {&k_zero_channel, &k_zero_channel, &k_zero_channel, &k_zero_channel, &k_zero_channel};
    zirc_channel scratch[5];

    ZIRC_INLINE void read(zirc_interp *m, const zirc_exec_insn &e, uint32_t slot, uint32_t s, uint32_t c) {
        a[slot] = zirc_source(m, e.src[s], c, false, &scratch[slot]);
    }
    // The projective divide works on a copy: the register keeps its value.
    void divide(uint32_t slot, const zirc_channel &q);
};

OS_VECTOR_CALLS uint32_t indirect_unit(zirc_interp *m, const zirc_decoded_operand &op) {
    zirc_channel v;
    const zirc_token ind = op.indirect_word;
    const int32_t idx = zirc_get_s16(ind, ZIRC_IND_INDEX);
    const int32_t first[4] = {idx, idx, idx, idx}, zero[4] = {0, 0, 0, 0};
    zirc_interp_read_channel(m, zirc_get(ind, ZIRC_IND_FILE), zirc_get(ind, ZIRC_IND_SWIZZLE), first, zero, &v);
    return v.u[0];  // lane 0 whatever exec_mask holds
}

ZIRC_INLINE uint32_t zirc_interp_sampler_unit(zirc_interp *m, const zirc_exec_insn &e, uint32_t s) {
    const zirc_decoded_operand &op = e.insn->src[s];
    const uint32_t unit = static_cast<uint32_t>(zirc_get_s16(op.register_word, ZIRC_SRC_INDEX));
    return zirc_get(op.register_word, ZIRC_SRC_INDIRECT) ? unit + indirect_unit(m, op) : unit;
}

OS_VECTOR_CALLS void read_offsets(zirc_interp *m, const zirc_exec_insn &e, int8_t out[3]) {
    const zirc_token t = e.insn->texel_offsets[0];
    const int32_t idx = zirc_get_s16(t, ZIRC_OFFSET_INDEX);
    const int32_t first[4] = {idx, idx, idx, idx}, zero[4] = {0, 0, 0, 0};
    const zirc_field sw[3] = {ZIRC_OFFSET_SWIZZLE_X, ZIRC_OFFSET_SWIZZLE_Y, ZIRC_OFFSET_SWIZZLE_Z};
    for (int c = 0; c < 3; ++c) {
        zirc_channel v;
        zirc_interp_read_channel(m, zirc_get(t, ZIRC_OFFSET_FILE), zirc_get(t, sw[c]), first, zero, &v);
        out[c] = static_cast<int8_t>(static_cast<uint8_t>(v.u[0] & 0xFFu));
    }
}

ZIRC_INLINE void zirc_interp_texel_offsets(zirc_interp *m, const zirc_exec_insn &e, int8_t out[3]) {
    out[0] = out[1] = out[2] = 0;
    if (zirc_get(e.insn->texture_word, ZIRC_TEXTURE_NUM_OFFSETS) == 1) read_offsets(m, e, out);
}

OS_VECTOR_CALLS void read(zirc_interp *m, const zirc_exec_insn &e, uint32_t s, uint32_t c, bool integer, zirc_channel *out) {
    zirc_interp_read_source(m, e.src[s], c, integer, out);
}

OS_VECTOR_CALLS void store_swizzled(zirc_interp *m, const zirc_exec_insn &e, const float rgba[4][4], const zirc_exec_src *swizzle) {
    zirc_channel r[4];
    for (uint32_t c = 0; c < 4; ++c) {
        const uint32_t from = swizzle ? swizzle->swizzle[c] : c;
        std::memcpy(r[c].f, rgba[from], sizeof r[c].f);
    }
    for (uint32_t c = 0; c < 4; ++c)
        if (e.write_mask & (1u << c)) zirc_interp_write_channel(m, e, 0, c, r[c]);
}

ZIRC_INLINE void store_rgba(zirc_interp *m, const zirc_exec_insn &e, const float rgba[4][4], const zirc_exec_src *swizzle) {
    if (!swizzle && e.plain_store && m->exec_mask == 0xFu) {
        // A register, every lane written: all four channels at once, or the written ones.
        if (e.write_mask == 0xFu) {
            std::memcpy(e.dst[0].base, rgba, sizeof(zirc_channel) * 4);
            return;
        }
        for (uint32_t k = 0; k < e.channel_count; ++k)
            std::memcpy(e.dst[0].base[e.channels[k]].f, rgba[e.channels[k]], sizeof(zirc_channel));
        return;
    }
    store_swizzled(m, e, rgba, swizzle);
}

// Samples through hook 0; without a sampler every channel reads 0.
ZIRC_INLINE void sample(zirc_interp *m, uint32_t view, uint32_t unit, tex_args &args, const float (*derivs)[2][4],
            const int8_t offsets[3], zirc_sample_control control, float rgba[4][4]) {
    std::memset(rgba, 0, sizeof(float) * 16);
    if (m->sampler && m->sampler->sample_quad)
        m->sampler->sample_quad(m->sampler, view, unit, args.a[0]->f, args.a[1]->f, args.a[2]->f, args.a[3]->f,
                                args.a[4]->f, derivs, offsets, control, rgba);
}

// The projective divide of the four lanes; a zero divisor keeps the coordinate.
void divide_lanes(zirc_channel &c, const zirc_channel &q) {
#if defined(__SSE2__)
    const __m128 x = _mm_loadu_ps(c.f), d = _mm_loadu_ps(q.f);
    const __m128 keep = _mm_cmpeq_ps(d, _mm_setzero_ps());
    _mm_storeu_ps(c.f, _mm_or_ps(_mm_and_ps(keep, x), _mm_andnot_ps(keep, _mm_div_ps(x, d))));
#else
    for (int l = 0; l < 4; ++l)
        if (q.f[l] != 0.0f) c.f[l] = c.f[l] / q.f[l];
#endif
}

void tex_args::divide(uint32_t slot, const zirc_channel &q) {
    if (a[slot] != &scratch[slot]) scratch[slot] = *a[slot];
    divide_lanes(scratch[slot], q);
    a[slot] = &scratch[slot];
}

bool unit_divisor(const zirc_channel &q) {
#if defined(__SSE2__)
    return _mm_movemask_ps(_mm_cmpeq_ps(_mm_loadu_ps(q.f), _mm_set1_ps(1.0f))) == 0xF;
#else
    return q.f[0] == 1.0f && q.f[1] == 1.0f && q.f[2] == 1.0f && q.f[3] == 1.0f;
#endif
}

OS_VECTOR_CALLS void exec_tex(zirc_interp *m, const zirc_exec_insn &e) {
    uint32_t sampler_src = 1;
    zirc_sample_control control = ZIRC_SAMPLE_IMPLICIT;
    bool projected = false, modifier = true;
    switch (e.opcode) {
    case ZIRC_OPCODE_TEX: modifier = false; break;
    case ZIRC_OPCODE_TXP: projected = true; break;
    case ZIRC_OPCODE_TXB: control = ZIRC_SAMPLE_BIAS; break;
    case ZIRC_OPCODE_TXL: control = ZIRC_SAMPLE_LEVEL; break;
    case ZIRC_OPCODE_TEX2: sampler_src = 2; modifier = false; break;
    case ZIRC_OPCODE_TXB2: sampler_src = 2; control = ZIRC_SAMPLE_BIAS; break;
    case ZIRC_OPCODE_TXL2: sampler_src = 2; control = ZIRC_SAMPLE_LEVEL; break;
    default: sampler_src = 2; control = ZIRC_SAMPLE_GATHER; break;  // TG4
    }
    const uint32_t unit = zirc_interp_sampler_unit(m, e, sampler_src);
    int8_t offsets[3];
    zirc_interp_texel_offsets(m, e, offsets);
    int32_t ref = -1;
    const uint32_t n = zirc_texture_coord_count(zirc_get(e.insn->texture_word, ZIRC_TEXTURE_TARGET), &ref);
    tex_args args;
    zirc_channel q{};
    if (modifier) {
        // The fourth operand (bias, level or divisor) goes to c1 first; a reference read
        // later from the same place replaces it.
        if (sampler_src == 1) args.read(m, e, 4, 0, 3);
        else args.read(m, e, 4, 1, 0);
        if (projected) {
            q = *args.a[4];
            args.a[4] = &k_zero_channel;
            // A divisor of 1 in every lane (the fixed-function case) leaves the coordinates
            // as they are: only the samplers read them, and they treat every NaN alike.
            if (unit_divisor(q)) projected = false;
        }
    }
    for (uint32_t i = 0; i < n && i < 4; ++i) {
        args.read(m, e, i, 0, i);
        if (projected) args.divide(i, q);
    }
    if (ref >= 0) {
        args.read(m, e, static_cast<uint32_t>(ref), static_cast<uint32_t>(ref) / 4, static_cast<uint32_t>(ref) % 4);
        if (projected) args.divide(static_cast<uint32_t>(ref), q);
    }
    float rgba[4][4];
    sample(m, unit, unit, args, nullptr, offsets, control, rgba);
    store_rgba(m, e, rgba, nullptr);
}

// TEX of one or two coordinates (no reference) from a register, through a fixed unit without
// texel offsets, stored into a register as it is: the common texture() of a fragment program.
// With every lane live zirc_interp_sample_live does it; otherwise exec_tex does.
template <uint32_t Coords>
OS_VECTOR_CALLS void tex_direct(zirc_interp *m, const zirc_exec_insn &e, int32_t *, int32_t) {
    if (m->exec_mask != 0xFu) return exec_tex(m, e);
    zirc_interp_sample_live<Coords>(m, e);
}
template <uint32_t Coords>
OS_VECTOR_CALLS void tex_direct_pair(zirc_interp *ma, const zirc_exec_insn &a, zirc_interp *mb, const zirc_exec_insn &b) {
    if (ma->exec_mask != 0xFu || mb->exec_mask != 0xFu) return zirc_pair_of<tex_direct<Coords>>(ma, a, mb, b);
    zirc_interp_sample_live_pair<Coords>(ma, a, mb, b);
}

// That TEX on the four machines of a compact record: with every lane of each live, one sampler
// and, for one written channel, the unit's four-quad fetch of a channel, the four quads through
// it; else with its two-quad fetch, both pairs through it; with every lane live but neither,
// each quad by itself; else each machine by its own form (which takes the lanes off).
template <uint32_t Coords>
OS_VECTOR_CALLS void wide_tex(const zirc_wide_insn &w, const zirc_wide_bases &bases) {
    zirc_interp *ms[4];
    bool live = true;
    for (uint32_t k = 0; k < 4; ++k) {
        ms[k] = reinterpret_cast<zirc_interp *>(bases[k][ZIRC_WIDE_MACHINE]);
        live = live && ms[k]->exec_mask == 0xFu;
    }
    if (!live) {
        for (uint32_t k = 0; k < 4; ++k) {
            const zirc_exec_insn &e = (w.fast ? ms[k]->fast : ms[k]->prepared)[w.index];
            int32_t next = 0;
            e.handler(ms[k], e, &next, static_cast<int32_t>(w.index));
        }
        return;
    }
    const float *s[4], *t[4];
    for (uint32_t k = 0; k < 4; ++k) {
        s[k] = reinterpret_cast<const float *>(bases[k][w.region[0]] + w.src[0][0]);
        t[k] = Coords == 2 ? reinterpret_cast<const float *>(bases[k][w.region[0]] + w.src[0][1]) : zirc_zero_reg.c[0].f;
    }
    const auto store = [&](uint32_t k, const float rgba[4][4]) {
        char *const base = bases[k][w.region[3]];
        for (uint32_t n = 0; n < w.channel_count; ++n) std::memcpy(base + w.dst[n], rgba[w.channels[n]], sizeof(zirc_channel));
    };
    zirc_sampler *const zs = ms[0]->sampler;
    const uint32_t unit = w.unit;
    bool direct = zs && unit < ZIRC_INTERP_SAMPLER_VIEWS && ((zs->direct_mask >> unit) & 1u);
    for (uint32_t k = 1; k < 4; ++k) direct = direct && ms[k]->sampler == zs;
    if (direct && w.channel_count == 1 && zs->direct[unit].fetch_channel4) {
        float *out[4];
        for (uint32_t k = 0; k < 4; ++k) out[k] = reinterpret_cast<float *>(bases[k][w.region[3]] + w.dst[0]);
        zs->direct[unit].fetch_channel4(zs->direct[unit].level, s, t, w.channels[0], out);
        return;
    }
    alignas(16) float rgba[2][4][4];
    if (!direct || !zs->direct[unit].fetch_pair) {
        for (uint32_t k = 0; k < 4; ++k) {
            zirc_interp_sample_at(ms[k]->sampler, unit, s[k], t[k], rgba[0]);
            store(k, rgba[0]);
        }
        return;
    }
    for (uint32_t k = 0; k < 4; k += 2) {
        zs->direct[unit].fetch_pair(zs->direct[unit].level, s[k], t[k], rgba[0], s[k + 1], t[k + 1], rgba[1]);
        store(k, rgba[0]);
        store(k + 1, rgba[1]);
    }
}

// TEX (REF: the fourth channel is a shadow view's reference) or TXL (the fourth channel is the
// level) of three coordinates from a register, through a fixed unit without texel offsets,
// stored into a register as it is: texture() and textureLod() of a cube map or a 2-D array.
// With every lane live the batch's fetch_dir of the unit reads it when it has one, else the
// sample hook; otherwise exec_tex does it.
// Such an instruction's five sampling arguments (s, t, p, c0, c1), read in place or into scratch.
template <bool REF, bool LEVEL>
ZIRC_INLINE void tex_dir_args(const zirc_exec_insn &e, zirc_channel scratch[4], const float *out[5]) {
    const zirc_channel *const zero = &zirc_zero_reg.c[0];
    const zirc_channel *w = REF || LEVEL ? zirc_source_direct(e.src[0], 3, false, &scratch[3]) : zero;
    out[0] = zirc_source_direct(e.src[0], 0, false, &scratch[0])->f;
    out[1] = zirc_source_direct(e.src[0], 1, false, &scratch[1])->f;
    out[2] = zirc_source_direct(e.src[0], 2, false, &scratch[2])->f;
    out[3] = (REF ? w : zero)->f;
    out[4] = (LEVEL ? w : zero)->f;
}
template <bool REF, bool LEVEL>
OS_VECTOR_CALLS void tex_dir(zirc_interp *m, const zirc_exec_insn &e, int32_t *, int32_t) {
    if (m->exec_mask != 0xFu) return exec_tex(m, e);
    zirc_channel scratch[4];
    const float *a[5];
    tex_dir_args<REF, LEVEL>(e, scratch, a);
    const zirc_sample_control control = LEVEL ? ZIRC_SAMPLE_LEVEL : ZIRC_SAMPLE_IMPLICIT;
    const uint32_t unit = zirc_interp_sample_unit(e);
    alignas(16) float rgba[4][4];
    zirc_sampler *const zs = m->sampler;
    if (zs && unit < ZIRC_INTERP_SAMPLER_VIEWS && ((zs->direct_mask >> unit) & 1u) && zs->direct[unit].fetch_dir) {
        zs->direct[unit].fetch_dir(zs->direct[unit].level, a[0], a[1], a[2], a[3], a[4], control, rgba);
    } else {
        static constexpr int8_t no_offsets[3] = {0, 0, 0};
        std::memset(rgba, 0, sizeof rgba);
        if (zs && zs->sample_quad) zs->sample_quad(zs, unit, unit, a[0], a[1], a[2], a[3], a[4], nullptr, no_offsets, control, rgba);
    }
    zirc_interp_store_sampled(e, rgba);
}
// That instruction on both machines of a pair: through the unit's fetch_dir_pair when every lane
// of both is live and the batch has one, else on each machine in turn.
template <bool REF, bool LEVEL>
OS_VECTOR_CALLS void tex_dir_pair(zirc_interp *ma, const zirc_exec_insn &a, zirc_interp *mb, const zirc_exec_insn &b) {
    zirc_sampler *const zs = ma->sampler;
    const uint32_t unit = zirc_interp_sample_unit(a);
    if (ma->exec_mask != 0xFu || mb->exec_mask != 0xFu || !zs || zs != mb->sampler || unit >= ZIRC_INTERP_SAMPLER_VIEWS ||
        !((zs->direct_mask >> unit) & 1u) || !zs->direct[unit].fetch_dir_pair)
        return zirc_pair_of<tex_dir<REF, LEVEL>>(ma, a, mb, b);
    zirc_channel scratch[2][4];
    const float *args[2][5];
    tex_dir_args<REF, LEVEL>(a, scratch[0], args[0]);
    tex_dir_args<REF, LEVEL>(b, scratch[1], args[1]);
    alignas(16) float rgba[2][4][4];
    zs->direct[unit].fetch_dir_pair(zs->direct[unit].level, args, LEVEL ? ZIRC_SAMPLE_LEVEL : ZIRC_SAMPLE_IMPLICIT, rgba);
    zirc_interp_store_sampled(a, rgba[0]);
    zirc_interp_store_sampled(b, rgba[1]);
}

OS_VECTOR_CALLS void read_gradients(zirc_interp *m, const zirc_exec_insn &e, uint32_t dx_src, uint32_t count, float d[3][2][4]) {
    std::memset(d, 0, sizeof(float) * 24);
    for (uint32_t k = 0; k < count; ++k) {
        zirc_channel x, y;
        read(m, e, dx_src, k, false, &x);
        read(m, e, dx_src + 1, k, false, &y);
        std::memcpy(d[k][0], x.f, sizeof x.f);
        std::memcpy(d[k][1], y.f, sizeof y.f);
    }
}

OS_VECTOR_CALLS void exec_txd(zirc_interp *m, const zirc_exec_insn &e) {
    uint32_t coords, derivs;
    switch (zirc_get(e.insn->texture_word, ZIRC_TEXTURE_TARGET)) {
    case ZIRC_TEXTURE_1D: coords = 1; derivs = 1; break;
    case ZIRC_TEXTURE_SHADOW1D: case ZIRC_TEXTURE_1D_ARRAY: case ZIRC_TEXTURE_SHADOW1D_ARRAY: coords = 3; derivs = 1; break;
    case ZIRC_TEXTURE_2D: case ZIRC_TEXTURE_RECT: coords = 2; derivs = 2; break;
    case ZIRC_TEXTURE_SHADOW2D: case ZIRC_TEXTURE_SHADOWRECT: case ZIRC_TEXTURE_2D_ARRAY:
    case ZIRC_TEXTURE_SHADOW2D_ARRAY: coords = 4; derivs = 2; break;
    case ZIRC_TEXTURE_3D: case ZIRC_TEXTURE_CUBE: case ZIRC_TEXTURE_SHADOWCUBE: case ZIRC_TEXTURE_CUBE_ARRAY:
        coords = 4; derivs = 3; break;
    default: return;  // other targets: no sample, destination unchanged
    }
    const uint32_t unit = zirc_interp_sampler_unit(m, e, 3);
    int8_t offsets[3];
    zirc_interp_texel_offsets(m, e, offsets);
    tex_args args;
    for (uint32_t i = 0; i < coords; ++i) args.read(m, e, i, 0, i);
    float d[3][2][4];
    read_gradients(m, e, 1, derivs, d);
    float rgba[4][4];
    sample(m, unit, unit, args, d, offsets, ZIRC_SAMPLE_GRADIENTS, rgba);
    store_rgba(m, e, rgba, nullptr);
}

OS_VECTOR_CALLS void exec_txf(zirc_interp *m, const zirc_exec_insn &e) {
    const uint32_t unit = zirc_interp_sampler_unit(m, e, 1);
    int8_t offsets[3];
    zirc_interp_texel_offsets(m, e, offsets);
    const bool sample_i = e.opcode == ZIRC_OPCODE_SAMPLE_I;
    const uint32_t target = sample_i ? (unit < ZIRC_INTERP_SAMPLER_VIEWS ? m->view_targets[unit] & 0xFFu : ZIRC_TEXTURE_UNKNOWN)
                                     : zirc_get(e.insn->texture_word, ZIRC_TEXTURE_TARGET);
    uint32_t coords = 0;
    switch (target) {
    case ZIRC_TEXTURE_3D: case ZIRC_TEXTURE_2D_ARRAY: case ZIRC_TEXTURE_SHADOW2D_ARRAY: case ZIRC_TEXTURE_2D_ARRAY_MSAA:
        coords = 3; break;
    case ZIRC_TEXTURE_2D: case ZIRC_TEXTURE_RECT: case ZIRC_TEXTURE_SHADOW2D: case ZIRC_TEXTURE_SHADOWRECT:
    case ZIRC_TEXTURE_1D_ARRAY: case ZIRC_TEXTURE_SHADOW1D_ARRAY: case ZIRC_TEXTURE_2D_MSAA:
        coords = 2; break;
    case ZIRC_TEXTURE_BUFFER: case ZIRC_TEXTURE_1D: case ZIRC_TEXTURE_SHADOW1D: coords = 1; break;
    default: coords = 0; break;  // coordinates stay 0
    }
    zirc_channel c[3]{}, level;
    for (uint32_t i = 0; i < coords; ++i) read(m, e, 0, i, true, &c[i]);
    read(m, e, 0, 3, true, &level);
    float rgba[4][4];
    std::memset(rgba, 0, sizeof rgba);
    if (m->sampler && m->sampler->fetch_texels)
        m->sampler->fetch_texels(m->sampler, unit, c[0].i, c[1].i, c[2].i, level.i, offsets, rgba);
    store_rgba(m, e, rgba, sample_i ? &e.src[1] : nullptr);
}

OS_VECTOR_CALLS void exec_txq(zirc_interp *m, const zirc_exec_insn &e) {
    const uint32_t unit = zirc_interp_sampler_unit(m, e, 1);
    zirc_channel level;
    read(m, e, 0, 0, true, &level);
    // The level is each lane's own: one query per distinct level of the quad.
    zirc_channel r[4];
    for (int l = 0; l < 4; ++l) {
        if (l > 0 && level.i[l] == level.i[l - 1]) {
            for (uint32_t c = 0; c < 4; ++c) r[c].i[l] = r[c].i[l - 1];
            continue;
        }
        int32_t dims[4] = {0, 0, 0, 0};  // a hook that writes nothing leaves zeros
        if (m->sampler && m->sampler->query_dimensions) m->sampler->query_dimensions(m->sampler, unit, level.i[l], dims);
        for (uint32_t c = 0; c < 4; ++c) r[c].i[l] = dims[c];
    }
    for (uint32_t c = 0; c < 4; ++c)
        if (e.write_mask & (1u << c)) zirc_interp_write_channel(m, e, 0, c, r[c]);
}

// TXQ from a register through a fixed unit, stored into a register as it is (textureSize):
// with every lane live and one level in all four lanes, one query gives every lane's sizes;
// otherwise exec_txq does it.
OS_VECTOR_CALLS void txq_direct(zirc_interp *m, const zirc_exec_insn &e, int32_t *, int32_t) {
    zirc_channel scratch;
    const zirc_channel *level = zirc_source_direct(e.src[0], 0, true, &scratch);
    if (m->exec_mask != 0xFu || level->i[0] != level->i[1] || level->i[0] != level->i[2] || level->i[0] != level->i[3])
        return exec_txq(m, e);
    const uint32_t unit = static_cast<uint32_t>(zirc_get_s16(e.insn->src[1].register_word, ZIRC_SRC_INDEX));
    int32_t dims[4] = {0, 0, 0, 0};  // a hook that writes nothing leaves zeros
    if (m->sampler && m->sampler->query_dimensions) m->sampler->query_dimensions(m->sampler, unit, level->i[0], dims);
    for (uint32_t k = 0; k < e.channel_count; ++k) {
        const uint32_t c = e.channels[k];
        _mm_store_si128(reinterpret_cast<__m128i *>(e.dst[0].base[c].i), _mm_set1_epi32(dims[c]));
    }
}

uint32_t view_target(const zirc_interp *m, uint32_t view) {
    return view < ZIRC_INTERP_SAMPLER_VIEWS ? m->view_targets[view] & 0xFFu : ZIRC_TEXTURE_UNKNOWN;
}

OS_VECTOR_CALLS void exec_sample(zirc_interp *m, const zirc_exec_insn &e) {
    const uint32_t view = static_cast<uint32_t>(zirc_get_s16(e.insn->src[1].register_word, ZIRC_SRC_INDEX));
    const uint32_t unit = static_cast<uint32_t>(zirc_get_s16(e.insn->src[2].register_word, ZIRC_SRC_INDEX));
    int8_t offsets[3];
    zirc_interp_texel_offsets(m, e, offsets);
    zirc_sample_control control = ZIRC_SAMPLE_IMPLICIT;
    bool compare = false, lod = false;
    switch (e.opcode) {
    case ZIRC_OPCODE_SAMPLE_B: control = ZIRC_SAMPLE_BIAS; lod = true; break;
    case ZIRC_OPCODE_SAMPLE_L: control = ZIRC_SAMPLE_LEVEL; lod = true; break;
    case ZIRC_OPCODE_SAMPLE_C: compare = true; break;
    case ZIRC_OPCODE_SAMPLE_C_LZ: control = ZIRC_SAMPLE_BASE_LEVEL; compare = true; break;
    default: break;
    }
    uint32_t coords;
    switch (view_target(m, view)) {
    case ZIRC_TEXTURE_1D: coords = 1; break;
    case ZIRC_TEXTURE_2D: case ZIRC_TEXTURE_RECT: case ZIRC_TEXTURE_1D_ARRAY: coords = 2; break;
    case ZIRC_TEXTURE_3D: case ZIRC_TEXTURE_CUBE: case ZIRC_TEXTURE_2D_ARRAY: coords = 3; break;
    case ZIRC_TEXTURE_CUBE_ARRAY: coords = 4; break;
    default: return;
    }
    tex_args args;
    for (uint32_t i = 0; i < coords; ++i) args.read(m, e, i, 0, i);
    // The level or bias goes to c1; a reference to p for 1D and 2D views, c0 for 3D ones,
    // c1 for cube arrays.
    if (lod) args.read(m, e, 4, 3, 0);
    else if (compare) args.read(m, e, coords == 1 ? 2 : coords, 3, 0);
    float rgba[4][4];
    sample(m, view, unit, args, nullptr, offsets, control, rgba);
    store_rgba(m, e, rgba, &e.src[1]);
}

OS_VECTOR_CALLS void exec_sample_d(zirc_interp *m, const zirc_exec_insn &e) {
    const uint32_t view = static_cast<uint32_t>(zirc_get_s16(e.insn->src[1].register_word, ZIRC_SRC_INDEX));
    const uint32_t unit = static_cast<uint32_t>(zirc_get_s16(e.insn->src[2].register_word, ZIRC_SRC_INDEX));
    int8_t offsets[3];
    zirc_interp_texel_offsets(m, e, offsets);
    uint32_t coords, derivs;
    switch (view_target(m, view)) {
    case ZIRC_TEXTURE_1D: case ZIRC_TEXTURE_1D_ARRAY: coords = 2; derivs = 1; break;
    case ZIRC_TEXTURE_2D: case ZIRC_TEXTURE_RECT: case ZIRC_TEXTURE_2D_ARRAY: coords = 3; derivs = 2; break;
    case ZIRC_TEXTURE_3D: case ZIRC_TEXTURE_CUBE: case ZIRC_TEXTURE_CUBE_ARRAY: coords = 4; derivs = 3; break;
    default: return;
    }
    tex_args args;
    for (uint32_t i = 0; i < coords; ++i) args.read(m, e, i, 0, i);
    float d[3][2][4];
    read_gradients(m, e, 3, derivs, d);
    float rgba[4][4];
    sample(m, view, unit, args, d, offsets, ZIRC_SAMPLE_GRADIENTS, rgba);
    store_rgba(m, e, rgba, &e.src[1]);
}

}  // namespace

OS_VECTOR_CALLS void zirc_interp_texture(zirc_interp *m, const zirc_exec_insn &e) {
    switch (e.opcode) {
    case ZIRC_OPCODE_TXD: exec_txd(m, e); break;
    case ZIRC_OPCODE_TXF: case ZIRC_OPCODE_SAMPLE_I: exec_txf(m, e); break;
    case ZIRC_OPCODE_TXQ: case ZIRC_OPCODE_SVIEWINFO: exec_txq(m, e); break;
    case ZIRC_OPCODE_SAMPLE: case ZIRC_OPCODE_SAMPLE_B: case ZIRC_OPCODE_SAMPLE_L: case ZIRC_OPCODE_SAMPLE_C:
    case ZIRC_OPCODE_SAMPLE_C_LZ: exec_sample(m, e); break;
    case ZIRC_OPCODE_SAMPLE_D: exec_sample_d(m, e); break;
    default: exec_tex(m, e); break;
    }
}

bool zirc_interp_samples_live(const zirc_exec_insn &e, uint32_t coords) {
    return coords == 1 ? e.handler == tex_direct<1> : coords == 2 && e.handler == tex_direct<2>;
}

uint32_t zirc_interp_direct_units(const zirc_interp *m) {
    uint32_t units = 0;
    for (uint32_t n = 0; n < m->instruction_count; ++n) {
        const zirc_exec_insn &e = m->prepared[n];
        if (e.handler == tex_direct<1> || e.handler == tex_direct<2> || e.handler == tex_dir<false, false> ||
            e.handler == tex_dir<true, false> || e.handler == tex_dir<false, true>) {
            const int32_t unit = zirc_get_s16(e.insn->src[1].register_word, ZIRC_SRC_INDEX);
            if (unit < 0 || unit >= static_cast<int32_t>(ZIRC_INTERP_SAMPLER_VIEWS)) return 0;
            units |= 1u << unit;
            continue;
        }
        switch (e.opcode) {
        case ZIRC_OPCODE_TXQ: case ZIRC_OPCODE_SVIEWINFO: break;  // sizes only
        case ZIRC_OPCODE_TEX: case ZIRC_OPCODE_TXP: case ZIRC_OPCODE_TXB: case ZIRC_OPCODE_TXL:
        case ZIRC_OPCODE_TEX2: case ZIRC_OPCODE_TXB2: case ZIRC_OPCODE_TXL2: case ZIRC_OPCODE_TG4:
        case ZIRC_OPCODE_TXD: case ZIRC_OPCODE_TXF: case ZIRC_OPCODE_SAMPLE_I: case ZIRC_OPCODE_SAMPLE:
        case ZIRC_OPCODE_SAMPLE_B: case ZIRC_OPCODE_SAMPLE_L: case ZIRC_OPCODE_SAMPLE_C: case ZIRC_OPCODE_SAMPLE_C_LZ:
        case ZIRC_OPCODE_SAMPLE_D:
            return 0;
        default: break;
        }
    }
    return units;
}

zirc_exec_forms zirc_interp_texture_handler(const zirc_exec_insn &e) {
    if (!e.plain_store || e.src[0].kind != ZIRC_SRC_DIRECT) return {};
    if (e.opcode == ZIRC_OPCODE_TXQ && !zirc_get(e.insn->src[1].register_word, ZIRC_SRC_INDIRECT))
        return {txq_direct, zirc_pair_of<txq_direct>};
    if (e.opcode != ZIRC_OPCODE_TEX && e.opcode != ZIRC_OPCODE_TXL) return {};
    if (zirc_get(e.insn->texture_word, ZIRC_TEXTURE_NUM_OFFSETS) != 0) return {};
    if (zirc_get(e.insn->src[1].register_word, ZIRC_SRC_INDIRECT)) return {};
    int32_t ref = -1;
    const uint32_t target = zirc_get(e.insn->texture_word, ZIRC_TEXTURE_TARGET);
    const uint32_t n = zirc_texture_coord_count(target, &ref);
    const bool dir = target == ZIRC_TEXTURE_CUBE || target == ZIRC_TEXTURE_2D_ARRAY || target == ZIRC_TEXTURE_SHADOWCUBE ||
                     target == ZIRC_TEXTURE_SHADOW2D_ARRAY;
    if (e.opcode == ZIRC_OPCODE_TXL) {
        if (!dir || ref >= 0) return {};
        return {tex_dir<false, true>, tex_dir_pair<false, true>};
    }
    if (dir) {
        if (ref < 0) return {tex_dir<false, false>, tex_dir_pair<false, false>};
        if (ref == 3) return {tex_dir<true, false>, tex_dir_pair<true, false>};
        return {};
    }
    if (ref >= 0) return {};
    if (n == 1) return {tex_direct<1>, tex_direct_pair<1>};
    if (n == 2) return {tex_direct<2>, tex_direct_pair<2>};
    return {};
}

zirc_wide_handler zirc_interp_wide_tex_handler(const zirc_exec_insn &e, uint32_t *coords) {
    if (!e.handler || e.channel_count == 0) return nullptr;
    if (e.handler == tex_direct<1>) {
        *coords = 1;
        return wide_tex<1>;
    }
    if (e.handler == tex_direct<2>) {
        *coords = 2;
        return wide_tex<2>;
    }
    return nullptr;
}
