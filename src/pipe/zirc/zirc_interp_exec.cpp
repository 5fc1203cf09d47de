// Interpreter instruction semantics: the shapes (per channel, scalar, special, double) and the
// per-lane operations of every arithmetic, comparison, integer, bit and conversion opcode.
#include <cmath>
#include <cstring>
#include <type_traits>

#include "pipe/util/u_cpu_detect.h"
#include "pipe/zirc/zirc_interp_internal.h"
#include "pipe/zirc/zirc_interp_math.h"

namespace {

// ---- conversions without undefined behaviour ----

int32_t f2i(float f) {
    if (!(f >= -2147483648.0f && f < 2147483648.0f)) return INT32_MIN;  // NaN and out of range
    return static_cast<int32_t>(f);
}

uint32_t f2u(float f) {
    // Truncation to 64 bits, low half kept; NaN and values beyond 64 bits give 0, the low
    // half of the most negative 64-bit integer.
    if (!(f > -9223372036854775808.0f && f < 9223372036854775808.0f)) return 0;
    return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(f)));
}

int32_t d2i(double d) {
    if (!(d > -2147483649.0 && d < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(d);
}

uint32_t d2u(double d) {
    if (!(d > -9223372036854775808.0 && d < 9223372036854775808.0)) return 0;
    return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(d)));
}

constexpr uint32_t all_bits = 0xFFFFFFFFu;

// ---- the run-time library's functions the handlers need, without a call per lane ----

float floor_of(float a) { return _mm_cvtss_f32(zirc_math::floor_ps(_mm_set_ss(a))); }

// Correctly rounded, as sqrt and the division are: without the library's error path for
// negative arguments (NaN either way).
double sqrt_of(double a) { return _mm_cvtsd_f64(_mm_sqrt_sd(_mm_set_sd(a), _mm_set_sd(a))); }

uint64_t double_bits(double d) {
    uint64_t u;
    std::memcpy(&u, &d, 8);
    return u;
}
double bits_double(uint64_t u) {
    double d;
    std::memcpy(&d, &u, 8);
    return d;
}

// The largest integer not above a, with a's sign at zero as IEEE floor gives it: adding and
// taking away 2^52 rounds magnitudes below 2^52 to the nearest integer (the rounding mode is
// never changed), then a step down where that lies above a. Larger values, infinities and NaN
// are integers already (or NaN) and come back as they are.
double floor_of(double a) {
    const double mag = a < 0.0 ? -a : a;
    if (!(mag < 4503599627370496.0)) return a;
    double r = (mag + 4503599627370496.0) - 4503599627370496.0;
    if (a < 0.0) r = -r;
    if (r > a) r -= 1.0;
    return r == 0.0 ? (std::signbit(a) ? -0.0 : 0.0) : r;
}

// a * 2^n, rounded once: the scaling is split into steps that stay in the normal range, and
// the steps down by 2^-1022 * 2^53 so that only the last multiplication can round.
double ldexp_of(double a, int32_t n) {
    if (n > 1023) {
        a *= 0x1p1023;
        n -= 1023;
        if (n > 1023) {
            a *= 0x1p1023;
            n = n - 1023 > 1023 ? 1023 : n - 1023;
        }
    } else if (n < -1022) {
        a *= 0x1p-1022 * 0x1p53;
        n += 1022 - 53;
        if (n < -1022) {
            a *= 0x1p-1022 * 0x1p53;
            n = n + 1022 - 53 < -1022 ? -1022 : n + 1022 - 53;
        }
    }
    return a * bits_double(static_cast<uint64_t>(0x3FF + n) << 52);
}

// a = m * 2^e with |m| in [0.5, 1): m, and e in *exponent; zero, infinities and NaN come back as
// they are with e = 0. Subnormals are scaled into the normal range first.
double frexp_of(double a, int32_t *exponent) {
    *exponent = 0;
    if (a == 0.0 || !(a - a == 0.0)) return a;
    int32_t bias = 0;
    if (double_bits(a < 0.0 ? -a : a) < (1ull << 52)) {
        a *= 0x1p64;
        bias = -64;
    }
    const uint64_t b = double_bits(a);
    *exponent = static_cast<int32_t>((b >> 52) & 0x7FF) - 1022 + bias;
    return bits_double((b & ~(0x7FFull << 52)) | (1022ull << 52));
}

uint32_t msb(uint32_t a) { return a ? 31u - static_cast<uint32_t>(__builtin_clz(a)) : all_bits; }

// ---- lanes of a channel as a type ----

template <typename T> T *lanes(zirc_channel &c);
template <> float *lanes<float>(zirc_channel &c) { return c.f; }
template <> int32_t *lanes<int32_t>(zirc_channel &c) { return c.i; }
template <> uint32_t *lanes<uint32_t>(zirc_channel &c) { return c.u; }

template <typename T> const T *clanes(const zirc_channel *c);
template <> const float *clanes<float>(const zirc_channel *c) { return c->f; }
template <> const int32_t *clanes<int32_t>(const zirc_channel *c) { return c->i; }
template <> const uint32_t *clanes<uint32_t>(const zirc_channel *c) { return c->u; }

template <typename T> constexpr bool is_integer = !std::is_same_v<T, float>;

// Per-channel shape: each written channel reads channel c of every source, all channels are
// computed before any is stored, so a source may name the destination with any swizzle.
template <typename S, typename R, int N, typename Op>
ZIRC_INLINE void compute(Op op, const zirc_channel *const a[N], zirc_channel *result) {
    R *r = lanes<R>(*result);
    if constexpr (N == 1) {
        const S *x = clanes<S>(a[0]);
        for (int l = 0; l < 4; ++l) r[l] = op(x[l]);
    } else if constexpr (N == 2) {
        const S *x = clanes<S>(a[0]), *y = clanes<S>(a[1]);
        for (int l = 0; l < 4; ++l) r[l] = op(x[l], y[l]);
    } else if constexpr (N == 3) {
        const S *x = clanes<S>(a[0]), *y = clanes<S>(a[1]), *z = clanes<S>(a[2]);
        for (int l = 0; l < 4; ++l) r[l] = op(x[l], y[l], z[l]);
    } else {
        const S *x = clanes<S>(a[0]), *y = clanes<S>(a[1]), *z = clanes<S>(a[2]), *w = clanes<S>(a[3]);
        for (int l = 0; l < 4; ++l) r[l] = op(x[l], y[l], z[l], w[l]);
    }
}

// The result is stored as it is, every lane is live, and the first n sources are registers
// read as they are (Plain) or registers at least (their modifiers are bit operations).
template <bool Plain>
ZIRC_INLINE bool register_run(const zirc_interp *m, const zirc_exec_insn &e, uint32_t n) {
    const uint32_t want = (1u << n) - 1u;
    const uint32_t have = Plain ? e.plain_sources : e.direct_sources;
    return e.plain_store && (have & want) == want && m->exec_mask == 0xF;
}

// The shape of apply for register sources and a plain store: all channels computed, then stored.
template <typename S, typename R, int N, bool IntegerModifiers, bool Plain, typename Op>
ZIRC_INLINE void apply_registers(const zirc_exec_insn &e, Op op) {
    zirc_channel result[4], scratch[N];
    const zirc_channel *a[N];
    auto fetch = [&](uint32_t c) {
        for (int n = 0; n < N; ++n)
            a[n] = Plain ? e.src[n].channel[c] : zirc_source_direct(e.src[n], c, IntegerModifiers, &scratch[n]);
    };
    if (e.write_mask == 0xF) {  // all four channels: fixed trip counts the compiler unrolls
        for (uint32_t c = 0; c < 4; ++c) {
            fetch(c);
            compute<S, R, N>(op, a, &result[c]);
        }
        for (uint32_t c = 0; c < 4; ++c) e.dst[0].base[c] = result[c];
        return;
    }
    for (uint32_t k = 0; k < e.channel_count; ++k) {
        fetch(e.channels[k]);
        compute<S, R, N>(op, a, &result[k]);
    }
    for (uint32_t k = 0; k < e.channel_count; ++k) e.dst[0].base[e.channels[k]] = result[k];
}

// Per-channel shape: each written channel reads channel c of every source, all channels are
// computed before any is stored, so a source may name the destination with any swizzle.
template <typename S, typename R, int N, bool IntegerModifiers = is_integer<S>, typename Op>
OS_VECTOR_CALLS void apply(zirc_interp *m, const zirc_exec_insn &e, Op op) {
    if (register_run<true>(m, e, N)) return apply_registers<S, R, N, IntegerModifiers, true>(e, op);
    if (register_run<false>(m, e, N)) return apply_registers<S, R, N, IntegerModifiers, false>(e, op);
    zirc_channel result[4], scratch[N];
    const zirc_channel *a[N];
    const uint32_t mask = e.write_mask;
    for (uint32_t c = 0; c < 4; ++c) {
        if (!(mask & (1u << c))) continue;
        for (int n = 0; n < N; ++n) a[n] = zirc_source(m, e.src[n], c, IntegerModifiers, &scratch[n]);
        compute<S, R, N>(op, a, &result[c]);
    }
    for (uint32_t c = 0; c < 4; ++c)
        if (mask & (1u << c)) zirc_interp_write_channel(m, e, 0, c, result[c]);
}

// The per-channel shape of a one-source float operation on four lanes in a register.
template <typename Op>
OS_VECTOR_CALLS void apply_ps(zirc_interp *m, const zirc_exec_insn &e, Op op) {
    zirc_channel result[4], scratch;
    const uint32_t mask = e.write_mask;
    for (uint32_t c = 0; c < 4; ++c) {
        if (!(mask & (1u << c))) continue;
        const zirc_channel *a = zirc_source(m, e.src[0], c, false, &scratch);
        _mm_store_ps(result[c].f, op(_mm_load_ps(a->f)));
    }
    if (e.plain_store && m->exec_mask == 0xF) {
        for (uint32_t k = 0; k < e.channel_count; ++k) e.dst[0].base[e.channels[k]] = result[e.channels[k]];
        return;
    }
    for (uint32_t c = 0; c < 4; ++c)
        if (mask & (1u << c)) zirc_interp_write_channel(m, e, 0, c, result[c]);
}

ZIRC_INLINE void store_replicated(zirc_interp *m, const zirc_exec_insn &e, const zirc_channel &v) {
    if (e.plain_store && m->exec_mask == 0xF) {
        for (uint32_t k = 0; k < e.channel_count; ++k) e.dst[0].base[e.channels[k]] = v;
        return;
    }
    for (uint32_t c = 0; c < 4; ++c)
        if (e.write_mask & (1u << c)) zirc_interp_write_channel(m, e, 0, c, v);
}

// Scalar shape: channel x of the sources, one result for every written channel.
template <int N, typename Op>
OS_VECTOR_CALLS void apply_scalar(zirc_interp *m, const zirc_exec_insn &e, Op op) {
    zirc_channel a, b, r;
    zirc_interp_read_source(m, e.src[0], 0, false, &a);
    if constexpr (N == 2) zirc_interp_read_source(m, e.src[1], 0, false, &b);
    for (int l = 0; l < 4; ++l) {
        if constexpr (N == 2)
            r.f[l] = op(a.f[l], b.f[l]);
        else
            r.f[l] = op(a.f[l]);
    }
    store_replicated(m, e, r);
}

// The scalar shape of an operation on four lanes in a register.
template <int N, typename Op>
OS_VECTOR_CALLS void apply_scalar_ps(zirc_interp *m, const zirc_exec_insn &e, Op op) {
    zirc_channel a, b, r;
    zirc_interp_read_source(m, e.src[0], 0, false, &a);
    if constexpr (N == 2) {
        zirc_interp_read_source(m, e.src[1], 0, false, &b);
        _mm_store_ps(r.f, op(_mm_load_ps(a.f), _mm_load_ps(b.f)));
    } else {
        _mm_store_ps(r.f, op(_mm_load_ps(a.f)));
    }
    store_replicated(m, e, r);
}

OS_VECTOR_CALLS void fetch_channels(zirc_interp *m, const zirc_exec_src &s, uint32_t count, zirc_channel *out) {
    for (uint32_t c = 0; c < count; ++c) zirc_interp_read_source(m, s, c, false, &out[c]);
}

OS_VECTOR_CALLS void exec_dot(zirc_interp *m, const zirc_exec_insn &e, uint32_t n, bool homogeneous, bool add_c) {
    zirc_channel sa[4], sb[4], r;
    const zirc_channel *a[4], *b[4];
    const uint32_t nb = homogeneous ? 4 : n;
    if (e.src[0].plain && e.src[1].plain) {
        for (uint32_t c = 0; c < 4; ++c) {
            a[c] = e.src[0].channel[c];
            b[c] = e.src[1].channel[c];
        }
    } else if (e.src[0].kind == ZIRC_SRC_DIRECT && e.src[1].kind == ZIRC_SRC_DIRECT) {
        for (uint32_t c = 0; c < n; ++c) a[c] = zirc_source_direct(e.src[0], c, false, &sa[c]);
        for (uint32_t c = 0; c < nb; ++c) b[c] = zirc_source_direct(e.src[1], c, false, &sb[c]);
    } else {
        for (uint32_t c = 0; c < n; ++c) a[c] = zirc_source(m, e.src[0], c, false, &sa[c]);
        for (uint32_t c = 0; c < nb; ++c) b[c] = zirc_source(m, e.src[1], c, false, &sb[c]);
    }
    for (int l = 0; l < 4; ++l) r.f[l] = a[0]->f[l] * b[0]->f[l];
    for (uint32_t c = 1; c < n; ++c)
        for (int l = 0; l < 4; ++l) r.f[l] = r.f[l] + a[c]->f[l] * b[c]->f[l];
    if (homogeneous)
        for (int l = 0; l < 4; ++l) r.f[l] = r.f[l] + b[3]->f[l];
    if (add_c) {
        zirc_channel c;
        zirc_interp_read_source(m, e.src[2], 0, false, &c);
        for (int l = 0; l < 4; ++l) r.f[l] = r.f[l] + c.f[l];
    }
    store_replicated(m, e, r);
}

zirc_channel splat(float f) {
    zirc_channel c;
    for (int l = 0; l < 4; ++l) c.f[l] = f;
    return c;
}

OS_VECTOR_CALLS void exec_xpd(zirc_interp *m, const zirc_exec_insn &e) {
    zirc_channel a[3], b[3], r[4];
    fetch_channels(m, e.src[0], 3, a);
    fetch_channels(m, e.src[1], 3, b);
    for (int l = 0; l < 4; ++l) {
        r[0].f[l] = a[1].f[l] * b[2].f[l] - a[2].f[l] * b[1].f[l];
        r[1].f[l] = a[2].f[l] * b[0].f[l] - a[0].f[l] * b[2].f[l];
        r[2].f[l] = a[0].f[l] * b[1].f[l] - a[1].f[l] * b[0].f[l];
    }
    r[3] = splat(1.0f);
    for (uint32_t c = 0; c < 4; ++c)
        if (e.write_mask & (1u << c)) zirc_interp_write_channel(m, e, 0, c, r[c]);
}

OS_VECTOR_CALLS void exec_dst_op(zirc_interp *m, const zirc_exec_insn &e) {
    zirc_channel ay, az, by, bw, r[4];
    zirc_interp_read_source(m, e.src[0], 1, false, &ay);
    zirc_interp_read_source(m, e.src[0], 2, false, &az);
    zirc_interp_read_source(m, e.src[1], 1, false, &by);
    zirc_interp_read_source(m, e.src[1], 3, false, &bw);
    r[0] = splat(1.0f);
    for (int l = 0; l < 4; ++l) r[1].f[l] = ay.f[l] * by.f[l];
    r[2] = az;
    r[3] = bw;
    for (uint32_t c = 0; c < 4; ++c)
        if (e.write_mask & (1u << c)) zirc_interp_write_channel(m, e, 0, c, r[c]);
}

OS_VECTOR_CALLS void exec_lit(zirc_interp *m, const zirc_exec_insn &e) {
    const uint32_t mask = e.write_mask;
    zirc_channel r[4];
    r[0] = r[3] = splat(1.0f);
    if (mask & 0x6) {
        zirc_channel ax;
        zirc_interp_read_source(m, e.src[0], 0, false, &ax);
        for (int l = 0; l < 4; ++l) r[1].f[l] = ax.f[l] > 0.0f ? ax.f[l] : 0.0f;
        if (mask & 0x4) {
            zirc_channel ay, aw;
            zirc_interp_read_source(m, e.src[0], 1, false, &ay);
            zirc_interp_read_source(m, e.src[0], 3, false, &aw);
            zirc_channel p, x;
            for (int l = 0; l < 4; ++l) {
                p.f[l] = ay.f[l] > 0.0f ? ay.f[l] : 0.0f;
                x.f[l] = 128.0f > aw.f[l] ? aw.f[l] : 128.0f;
                x.f[l] = x.f[l] > -128.0f ? x.f[l] : -128.0f;
            }
            _mm_store_ps(r[2].f, zirc_math::pow_ps(_mm_load_ps(p.f), _mm_load_ps(x.f)));
            for (int l = 0; l < 4; ++l) r[2].f[l] = ax.f[l] > 0.0f ? r[2].f[l] : 0.0f;
        }
    }
    for (uint32_t c = 0; c < 4; ++c)
        if (mask & (1u << c)) zirc_interp_write_channel(m, e, 0, c, r[c]);
}

OS_VECTOR_CALLS void exec_exp(zirc_interp *m, const zirc_exec_insn &e) {
    zirc_channel a, r[4];
    zirc_interp_read_source(m, e.src[0], 0, false, &a);
    // 2^floor(a) is exact: exp2 of an integer is.
    const __m128 x = _mm_load_ps(a.f), f = zirc_math::floor_ps(x);
    _mm_store_ps(r[0].f, zirc_math::exp2_ps(f));
    _mm_store_ps(r[1].f, _mm_sub_ps(x, f));
    _mm_store_ps(r[2].f, zirc_math::exp2_ps(x));
    r[3] = splat(1.0f);
    for (uint32_t c = 0; c < 4; ++c)
        if (e.write_mask & (1u << c)) zirc_interp_write_channel(m, e, 0, c, r[c]);
}

OS_VECTOR_CALLS void exec_log(zirc_interp *m, const zirc_exec_insn &e) {
    zirc_channel a, r[4];
    zirc_interp_read_source(m, e.src[0], 0, false, &a);
    const __m128 mag = _mm_andnot_ps(_mm_set1_ps(-0.0f), _mm_load_ps(a.f));
    const __m128 lg = zirc_math::log2_ps(mag), f = zirc_math::floor_ps(lg);
    zirc_channel p;
    _mm_store_ps(p.f, zirc_math::exp2_ps(f));
    _mm_store_ps(r[0].f, f);
    _mm_store_ps(r[2].f, lg);
    for (int l = 0; l < 4; ++l) r[1].f[l] = p.f[l] == 0.0f ? 0.0f : std::fabs(a.f[l]) / p.f[l];
    r[3] = splat(1.0f);
    for (uint32_t c = 0; c < 4; ++c)
        if (e.write_mask & (1u << c)) zirc_interp_write_channel(m, e, 0, c, r[c]);
}

OS_VECTOR_CALLS void exec_scs(zirc_interp *m, const zirc_exec_insn &e) {
    zirc_channel r[4];
    if (e.write_mask & 0x3) {
        zirc_channel a;
        zirc_interp_read_source(m, e.src[0], 0, false, &a);
        const __m128 x = _mm_load_ps(a.f);
        _mm_store_ps(r[0].f, zirc_math::cos_ps(x));
        _mm_store_ps(r[1].f, zirc_math::sin_ps(x));
    }
    r[2] = splat(0.0f);
    r[3] = splat(1.0f);
    for (uint32_t c = 0; c < 4; ++c)
        if (e.write_mask & (1u << c)) zirc_interp_write_channel(m, e, 0, c, r[c]);
}

template <bool Y>
OS_VECTOR_CALLS void exec_ddxy(zirc_interp *m, const zirc_exec_insn &e) {
    zirc_channel result[4];
    for (uint32_t c = 0; c < 4; ++c) {
        if (!(e.write_mask & (1u << c))) continue;
        zirc_channel a;
        zirc_interp_read_source(m, e.src[0], c, false, &a);
        const float d = Y ? a.f[2] - a.f[0] : a.f[3] - a.f[2];
        result[c] = splat(d);
    }
    for (uint32_t c = 0; c < 4; ++c)
        if (e.write_mask & (1u << c)) zirc_interp_write_channel(m, e, 0, c, result[c]);
}

// ---- doubles ----

OS_VECTOR_CALLS void zirc_interp_read_double(zirc_interp *m, const zirc_exec_src &s, uint32_t c0, uint32_t c1, double out[4]) {
    zirc_channel lo, hi;
    zirc_interp_read_operand(m, s, c0, &lo);
    zirc_interp_read_operand(m, s, c1, &hi);
    for (int l = 0; l < 4; ++l) {
        uint64_t bits = (static_cast<uint64_t>(hi.u[l]) << 32) | lo.u[l];
        if (s.absolute) bits &= ~(1ull << 63);
        if (s.negate) bits ^= 1ull << 63;
        std::memcpy(&out[l], &bits, 8);
    }
}

OS_VECTOR_CALLS void zirc_interp_write_double(zirc_interp *m, const zirc_exec_insn &e, uint32_t d, const double v[4], uint32_t c0, int32_t c1) {
    zirc_channel lo, hi;
    for (int l = 0; l < 4; ++l) {
        double x = v[l];
        if (e.saturate) x = x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x);
        uint64_t bits;
        std::memcpy(&bits, &x, 8);
        lo.u[l] = static_cast<uint32_t>(bits);
        hi.u[l] = static_cast<uint32_t>(bits >> 32);
    }
    // Saturation was applied to the double; the 32-bit halves are stored as they are.
    zirc_exec_insn plain = e;
    plain.saturate = 0;
    plain.plain_store = plain.dst[0].kind == ZIRC_DST_DIRECT;
    zirc_interp_write_channel(m, plain, d, c0, lo);
    if (c1 >= 0) zirc_interp_write_channel(m, plain, d, static_cast<uint32_t>(c1), hi);
}

enum class pair_rule { both, either };

bool pair_selected(uint32_t mask, uint32_t p, pair_rule rule) {
    const uint32_t bits = (mask >> (2 * p)) & 3u;
    return rule == pair_rule::both ? bits == 3u : bits != 0u;
}

template <int N, typename Op>
OS_VECTOR_CALLS void apply_double(zirc_interp *m, const zirc_exec_insn &e, pair_rule rule, Op op) {
    for (uint32_t p = 0; p < 2; ++p) {
        if (!pair_selected(e.write_mask, p, rule)) continue;
        double a[N][4], r[4];
        for (int n = 0; n < N; ++n) zirc_interp_read_double(m, e.src[n], 2 * p, 2 * p + 1, a[n]);
        for (int l = 0; l < 4; ++l) {
            if constexpr (N == 1)
                r[l] = op(a[0][l]);
            else if constexpr (N == 2)
                r[l] = op(a[0][l], a[1][l]);
            else
                r[l] = op(a[0][l], a[1][l], a[2][l]);
        }
        zirc_interp_write_double(m, e, 0, r, 2 * p, static_cast<int32_t>(2 * p + 1));
    }
}

template <typename Op>
OS_VECTOR_CALLS void apply_double_compare(zirc_interp *m, const zirc_exec_insn &e, Op op) {
    for (uint32_t p = 0; p < 2; ++p) {
        if (!pair_selected(e.write_mask, p, pair_rule::either)) continue;
        double a[4], b[4];
        zirc_interp_read_double(m, e.src[0], 2 * p, 2 * p + 1, a);
        zirc_interp_read_double(m, e.src[1], 2 * p, 2 * p + 1, b);
        zirc_channel r;
        for (int l = 0; l < 4; ++l) r.u[l] = op(a[l], b[l]) ? all_bits : 0u;
        const uint32_t channel = (e.write_mask & (1u << (2 * p))) ? 2 * p : 2 * p + 1;
        zirc_interp_write_channel(m, e, 0, channel, r);
    }
}

OS_VECTOR_CALLS void exec_dldexp(zirc_interp *m, const zirc_exec_insn &e) {
    for (uint32_t p = 0; p < 2; ++p) {
        if (!pair_selected(e.write_mask, p, pair_rule::either)) continue;
        double a[4], r[4];
        zirc_interp_read_double(m, e.src[0], 2 * p, 2 * p + 1, a);
        zirc_channel n;
        zirc_interp_read_source(m, e.src[1], 2 * p, true, &n);
        for (int l = 0; l < 4; ++l) r[l] = ldexp_of(a[l], n.i[l]);
        zirc_interp_write_double(m, e, 0, r, 2 * p, static_cast<int32_t>(2 * p + 1));
    }
}

OS_VECTOR_CALLS void exec_dfracexp(zirc_interp *m, const zirc_exec_insn &e) {
    const uint32_t exp_mask = e.dst[1].write_mask;
    for (uint32_t p = 0; p < 2; ++p) {
        if (!pair_selected(e.write_mask, p, pair_rule::both)) continue;
        double a[4], r[4];
        zirc_channel ex;
        zirc_interp_read_double(m, e.src[0], 2 * p, 2 * p + 1, a);
        for (int l = 0; l < 4; ++l) {
            r[l] = frexp_of(a[l], &ex.i[l]);
        }
        zirc_interp_write_double(m, e, 0, r, 2 * p, static_cast<int32_t>(2 * p + 1));
        // With an empty mask on the second destination the exponent is not stored.
        if (exp_mask) zirc_interp_write_channel(m, e, 1, static_cast<uint32_t>(__builtin_ctz(exp_mask)), ex);
    }
}

template <typename Src>
OS_VECTOR_CALLS void exec_to_double(zirc_interp *m, const zirc_exec_insn &e) {
    for (uint32_t p = 0; p < 2; ++p) {
        if (!pair_selected(e.write_mask, p, pair_rule::both)) continue;
        zirc_channel a;
        zirc_interp_read_source(m, e.src[0], p, is_integer<Src>, &a);
        double r[4];
        const Src *x = lanes<Src>(a);
        for (int l = 0; l < 4; ++l) r[l] = static_cast<double>(x[l]);
        zirc_interp_write_double(m, e, 0, r, 2 * p, static_cast<int32_t>(2 * p + 1));
    }
}

template <typename Op>
OS_VECTOR_CALLS void exec_from_double(zirc_interp *m, const zirc_exec_insn &e, Op op) {
    uint32_t pair = 0;
    for (uint32_t c = 0; c < 4 && pair < 2; ++c) {
        if (!(e.write_mask & (1u << c))) continue;
        double a[4];
        zirc_interp_read_double(m, e.src[0], 2 * pair, 2 * pair + 1, a);
        zirc_channel r;
        for (int l = 0; l < 4; ++l) r.u[l] = op(a[l]);
        zirc_interp_write_channel(m, e, 0, c, r);
        ++pair;
    }
}

// The per-lane operations that both the general and the straight-run handlers use.
constexpr auto op_mov = [](uint32_t a) { return a; };
constexpr auto op_add = [](float a, float b) { return a + b; };
constexpr auto op_sub = [](float a, float b) { return a - b; };
constexpr auto op_mul = [](float a, float b) { return a * b; };
constexpr auto op_mad = [](float a, float b, float c) { return a * b + c; };
constexpr auto op_min = [](float a, float b) { return a < b ? a : b; };
constexpr auto op_max = [](float a, float b) { return a > b ? a : b; };
constexpr auto op_slt = [](float a, float b) { return a < b ? 1.0f : 0.0f; };
constexpr auto op_sge = [](float a, float b) { return a >= b ? 1.0f : 0.0f; };
constexpr auto op_i2f = [](int32_t a) { return static_cast<float>(a); };
constexpr auto op_uadd = [](int32_t a, int32_t b) { return static_cast<uint32_t>(a) + static_cast<uint32_t>(b); };
constexpr auto op_umul = [](uint32_t a, uint32_t b) { return a * b; };
constexpr auto op_isge = [](int32_t a, int32_t b) { return a >= b ? all_bits : 0u; };
constexpr auto op_islt = [](int32_t a, int32_t b) { return a < b ? all_bits : 0u; };
constexpr auto op_abs = [](float a) { return fabsf(a); };
constexpr auto op_fsge = [](float a, float b) { return a >= b ? all_bits : 0u; };
constexpr auto op_fslt = [](float a, float b) { return a < b ? all_bits : 0u; };
constexpr auto op_fsne = [](float a, float b) { return a != b ? all_bits : 0u; };
constexpr auto op_ucmp = [](uint32_t a, uint32_t b, uint32_t c) { return a != 0 ? b : c; };
// The scalar operations on four lanes at once (always inlined: an out-of-line copy in the Windows
// build would be of the other calling convention than the handlers). Square root and division
// are correctly rounded, so each lane is bit for bit the single-lane 1.0f / sqrtf(a), 1.0f / a,
// sqrtf(a).
constexpr auto op_rcp = [](__m128 a) __attribute__((always_inline)) { return _mm_div_ps(_mm_set1_ps(1.0f), a); };
constexpr auto op_rsq = [](__m128 a) __attribute__((always_inline)) { return _mm_div_ps(_mm_set1_ps(1.0f), _mm_sqrt_ps(a)); };
constexpr auto op_sqrt = [](__m128 a) __attribute__((always_inline)) { return _mm_sqrt_ps(a); };
constexpr auto op_ex2 = [](__m128 a) __attribute__((always_inline)) { return zirc_math::exp2_ps(a); };
constexpr auto op_lg2 = [](__m128 a) __attribute__((always_inline)) { return zirc_math::log2_ps(a); };
constexpr auto op_pow = [](__m128 a, __m128 b) __attribute__((always_inline)) { return zirc_math::pow_ps(a, b); };
constexpr auto op_sin = [](__m128 a) __attribute__((always_inline)) { return zirc_math::sin_ps(a); };
constexpr auto op_cos = [](__m128 a) __attribute__((always_inline)) { return zirc_math::cos_ps(a); };
constexpr auto op_tan = [](__m128 a) __attribute__((always_inline)) { return zirc_math::tan_ps(a); };
constexpr auto op_asin = [](__m128 a) __attribute__((always_inline)) { return zirc_math::asin_ps(a); };
constexpr auto op_acos = [](__m128 a) __attribute__((always_inline)) { return zirc_math::acos_ps(a); };
constexpr auto op_atan = [](__m128 a) __attribute__((always_inline)) { return zirc_math::atan_ps(a); };
constexpr auto op_atan2 = [](__m128 y, __m128 x) __attribute__((always_inline)) { return zirc_math::atan2_ps(y, x); };

uint32_t float_bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

}  // namespace

// Each case gives the handler the run loop calls for the instruction: chosen once at bind,
// so a run goes straight to the operation's own code.
#define ZIRC_HANDLER(...) \
    [](zirc_interp *m, const zirc_exec_insn &e, int32_t *next, int32_t current) OS_VECTOR_CALLS { __VA_ARGS__; }

namespace {
OS_VECTOR_CALLS void run_nothing(zirc_interp *, const zirc_exec_insn &, int32_t *, int32_t) {}
}  // namespace

zirc_exec_handler zirc_interp_handler(uint32_t opcode) {
    using f = float;
    using i = int32_t;
    using u = uint32_t;
    if (opcode > ZIRC_OPCODE_DRSQ && opcode < ZIRC_OPCODE_ASIN) return run_nothing;  // 218 to 222 never run
    switch (opcode) {
    // Per-channel float operations.
    // MOV is untyped: its modifiers act as on floats.
    case ZIRC_OPCODE_MOV: return ZIRC_HANDLER(apply<u, u, 1, false>(m, e, op_mov));
    case ZIRC_OPCODE_ABS: return ZIRC_HANDLER(apply<f, f, 1>(m, e, op_abs));
    case ZIRC_OPCODE_ADD: return ZIRC_HANDLER(apply<f, f, 2>(m, e, op_add));
    case ZIRC_OPCODE_SUB: return ZIRC_HANDLER(apply<f, f, 2>(m, e, op_sub));
    case ZIRC_OPCODE_MUL: return ZIRC_HANDLER(apply<f, f, 2>(m, e, op_mul));
    // A zero divisor gives the IEEE quotient (infinity or NaN), never a trap.
    case ZIRC_OPCODE_DIV: return ZIRC_HANDLER(apply<f, f, 2>(m, e, [](f a, f b) { return a / b; }));
    case ZIRC_OPCODE_MAD: return ZIRC_HANDLER(apply<f, f, 3>(m, e, op_mad));
    case ZIRC_OPCODE_LRP: return ZIRC_HANDLER(apply<f, f, 3>(m, e, [](f a, f b, f c) { return a * (b - c) + c; }));
    case ZIRC_OPCODE_MIN: return ZIRC_HANDLER(apply<f, f, 2>(m, e, op_min));
    case ZIRC_OPCODE_MAX: return ZIRC_HANDLER(apply<f, f, 2>(m, e, op_max));
    case ZIRC_OPCODE_CLAMP:
        return ZIRC_HANDLER(apply<f, f, 3>(m, e, [](f a, f b, f c) { return a < b ? b : (a > c ? c : a); }));
    case ZIRC_OPCODE_CMP: return ZIRC_HANDLER(apply<f, f, 3>(m, e, [](f a, f b, f c) { return a < 0.0f ? b : c; }));
    case ZIRC_OPCODE_SLT: return ZIRC_HANDLER(apply<f, f, 2>(m, e, op_slt));
    case ZIRC_OPCODE_SGE: return ZIRC_HANDLER(apply<f, f, 2>(m, e, op_sge));
    case ZIRC_OPCODE_SGT: return ZIRC_HANDLER(apply<f, f, 2>(m, e, [](f a, f b) { return a > b ? 1.0f : 0.0f; }));
    case ZIRC_OPCODE_SLE: return ZIRC_HANDLER(apply<f, f, 2>(m, e, [](f a, f b) { return a <= b ? 1.0f : 0.0f; }));
    case ZIRC_OPCODE_SEQ: return ZIRC_HANDLER(apply<f, f, 2>(m, e, [](f a, f b) { return a == b ? 1.0f : 0.0f; }));
    case ZIRC_OPCODE_SNE: return ZIRC_HANDLER(apply<f, f, 2>(m, e, [](f a, f b) { return a != b ? 1.0f : 0.0f; }));
    case ZIRC_OPCODE_FSEQ: return ZIRC_HANDLER(apply<f, u, 2>(m, e, [](f a, f b) { return a == b ? all_bits : 0u; }));
    case ZIRC_OPCODE_FSGE: return ZIRC_HANDLER(apply<f, u, 2>(m, e, op_fsge));
    case ZIRC_OPCODE_FSLT: return ZIRC_HANDLER(apply<f, u, 2>(m, e, op_fslt));
    case ZIRC_OPCODE_FSNE: return ZIRC_HANDLER(apply<f, u, 2>(m, e, op_fsne));
    case ZIRC_OPCODE_FLR: return ZIRC_HANDLER(apply_ps(m, e, zirc_math::floor_ps));
    case ZIRC_OPCODE_CEIL: return ZIRC_HANDLER(apply_ps(m, e, zirc_math::ceil_ps));
    case ZIRC_OPCODE_FRC:
        return ZIRC_HANDLER(apply_ps(m, e, [](__m128 a) { return _mm_sub_ps(a, zirc_math::floor_ps(a)); }));
    // Nearest, ties to even, as GLSL's roundEven asks and constant folding computes it (the
    // rounding mode is always to nearest here); floor(a + 0.5) rounded 2.5 up to 3.
    case ZIRC_OPCODE_ROUND: return ZIRC_HANDLER(apply_ps(m, e, zirc_math::round_even_ps));
    case ZIRC_OPCODE_TRUNC: return ZIRC_HANDLER(apply<f, f, 1>(m, e, [](f a) { return static_cast<float>(f2i(a)); }));
    case ZIRC_OPCODE_SSG:
        return ZIRC_HANDLER(apply<f, f, 1>(m, e, [](f a) { return a < 0.0f ? -1.0f : (a > 0.0f ? 1.0f : 0.0f); }));
    case ZIRC_OPCODE_DDX: return ZIRC_HANDLER(exec_ddxy<false>(m, e));
    case ZIRC_OPCODE_DDY: return ZIRC_HANDLER(exec_ddxy<true>(m, e));
    case ZIRC_OPCODE_ARL: return ZIRC_HANDLER(apply<f, i, 1>(m, e, [](f a) { return f2i(floor_of(a)); }));
    case ZIRC_OPCODE_ARR: return ZIRC_HANDLER(apply<f, i, 1>(m, e, [](f a) { return f2i(floor_of(a + 0.5f)); }));
    case ZIRC_OPCODE_F2I: return ZIRC_HANDLER(apply<f, i, 1>(m, e, [](f a) { return f2i(a); }));
    case ZIRC_OPCODE_F2U: return ZIRC_HANDLER(apply<f, u, 1>(m, e, [](f a) { return f2u(a); }));

    // Scalar float operations.
    case ZIRC_OPCODE_RCP: return ZIRC_HANDLER(apply_scalar_ps<1>(m, e, op_rcp));
    case ZIRC_OPCODE_RSQ: return ZIRC_HANDLER(apply_scalar_ps<1>(m, e, op_rsq));
    case ZIRC_OPCODE_SQRT: return ZIRC_HANDLER(apply_scalar_ps<1>(m, e, op_sqrt));
    case ZIRC_OPCODE_EX2: return ZIRC_HANDLER(apply_scalar_ps<1>(m, e, op_ex2));
    case ZIRC_OPCODE_LG2: return ZIRC_HANDLER(apply_scalar_ps<1>(m, e, op_lg2));
    case ZIRC_OPCODE_COS: return ZIRC_HANDLER(apply_scalar_ps<1>(m, e, op_cos));
    case ZIRC_OPCODE_SIN: return ZIRC_HANDLER(apply_scalar_ps<1>(m, e, op_sin));
    case ZIRC_OPCODE_TAN: return ZIRC_HANDLER(apply_scalar_ps<1>(m, e, op_tan));
    case ZIRC_OPCODE_ASIN: return ZIRC_HANDLER(apply_scalar_ps<1>(m, e, op_asin));
    case ZIRC_OPCODE_ACOS: return ZIRC_HANDLER(apply_scalar_ps<1>(m, e, op_acos));
    case ZIRC_OPCODE_ATAN: return ZIRC_HANDLER(apply_scalar_ps<1>(m, e, op_atan));
    case ZIRC_OPCODE_ATAN2: return ZIRC_HANDLER(apply_scalar_ps<2>(m, e, op_atan2));
    case ZIRC_OPCODE_POW: return ZIRC_HANDLER(apply_scalar_ps<2>(m, e, op_pow));

    // Integer and unsigned operations; arithmetic wraps modulo 2^32.
    case ZIRC_OPCODE_I2F: return ZIRC_HANDLER(apply<i, f, 1>(m, e, op_i2f));
    case ZIRC_OPCODE_U2F: return ZIRC_HANDLER(apply<u, f, 1>(m, e, [](u a) { return static_cast<float>(a); }));
    case ZIRC_OPCODE_NOT: return ZIRC_HANDLER(apply<u, u, 1>(m, e, [](u a) { return ~a; }));
    case ZIRC_OPCODE_INEG: return ZIRC_HANDLER(apply<u, u, 1>(m, e, [](u a) { return 0u - a; }));
    case ZIRC_OPCODE_IABS:
        return ZIRC_HANDLER(apply<i, u, 1>(m, e, [](i a) {
            return a < 0 ? 0u - static_cast<u>(a) : static_cast<u>(a);
        }));
    case ZIRC_OPCODE_ISSG: return ZIRC_HANDLER(apply<i, i, 1>(m, e, [](i a) { return a < 0 ? -1 : (a > 0 ? 1 : 0); }));
    case ZIRC_OPCODE_UARL: return ZIRC_HANDLER(apply<u, u, 1>(m, e, op_mov));
    case ZIRC_OPCODE_UADD: return ZIRC_HANDLER(apply<i, u, 2>(m, e, op_uadd));
    case ZIRC_OPCODE_UMUL: return ZIRC_HANDLER(apply<u, u, 2>(m, e, op_umul));
    case ZIRC_OPCODE_UMAD: return ZIRC_HANDLER(apply<u, u, 3>(m, e, [](u a, u b, u c) { return a * b + c; }));
    case ZIRC_OPCODE_IMUL_HI: return ZIRC_HANDLER(apply<i, u, 2>(m, e, [](i a, i b) {
            return static_cast<u>(static_cast<uint64_t>(static_cast<int64_t>(a) * b) >> 32);
        }));
    case ZIRC_OPCODE_UMUL_HI:
        return ZIRC_HANDLER(apply<u, u, 2>(m, e, [](u a, u b) {
            return static_cast<u>((static_cast<uint64_t>(a) * b) >> 32);
        }));
    // Division by zero and INT_MIN / -1 are answered without dividing: IDIV by 0 gives 0,
    // MOD by 0 gives all bits set like UMOD, INT_MIN / -1 wraps to INT_MIN and INT_MIN % -1 is 0.
    case ZIRC_OPCODE_IDIV:
        return ZIRC_HANDLER(apply<i, i, 2>(m, e, [](i a, i b) {
            return b == 0 ? 0 : (b == -1 ? static_cast<i>(0u - static_cast<u>(a)) : a / b);
        }));
    case ZIRC_OPCODE_MOD:
        return ZIRC_HANDLER(apply<i, i, 2>(m, e, [](i a, i b) { return b == 0 ? -1 : (b == -1 ? 0 : a % b); }));
    case ZIRC_OPCODE_UDIV:
        return ZIRC_HANDLER(apply<u, u, 2>(m, e, [](u a, u b) { return b == 0 ? all_bits : a / b; }));
    case ZIRC_OPCODE_UMOD:
        return ZIRC_HANDLER(apply<u, u, 2>(m, e, [](u a, u b) { return b == 0 ? all_bits : a % b; }));
    case ZIRC_OPCODE_IMAX: return ZIRC_HANDLER(apply<i, i, 2>(m, e, [](i a, i b) { return a > b ? a : b; }));
    case ZIRC_OPCODE_IMIN: return ZIRC_HANDLER(apply<i, i, 2>(m, e, [](i a, i b) { return a < b ? a : b; }));
    case ZIRC_OPCODE_UMAX: return ZIRC_HANDLER(apply<u, u, 2>(m, e, [](u a, u b) { return a > b ? a : b; }));
    case ZIRC_OPCODE_UMIN: return ZIRC_HANDLER(apply<u, u, 2>(m, e, [](u a, u b) { return a < b ? a : b; }));
    case ZIRC_OPCODE_ISGE: return ZIRC_HANDLER(apply<i, u, 2>(m, e, op_isge));
    case ZIRC_OPCODE_ISLT: return ZIRC_HANDLER(apply<i, u, 2>(m, e, op_islt));
    case ZIRC_OPCODE_USEQ: return ZIRC_HANDLER(apply<u, u, 2>(m, e, [](u a, u b) { return a == b ? all_bits : 0u; }));
    case ZIRC_OPCODE_USNE: return ZIRC_HANDLER(apply<u, u, 2>(m, e, [](u a, u b) { return a != b ? all_bits : 0u; }));
    case ZIRC_OPCODE_USGE: return ZIRC_HANDLER(apply<u, u, 2>(m, e, [](u a, u b) { return a >= b ? all_bits : 0u; }));
    case ZIRC_OPCODE_USLT: return ZIRC_HANDLER(apply<u, u, 2>(m, e, [](u a, u b) { return a < b ? all_bits : 0u; }));
    case ZIRC_OPCODE_AND: return ZIRC_HANDLER(apply<u, u, 2>(m, e, [](u a, u b) { return a & b; }));
    case ZIRC_OPCODE_OR: return ZIRC_HANDLER(apply<u, u, 2>(m, e, [](u a, u b) { return a | b; }));
    case ZIRC_OPCODE_XOR: return ZIRC_HANDLER(apply<u, u, 2>(m, e, [](u a, u b) { return a ^ b; }));
    case ZIRC_OPCODE_SHL: return ZIRC_HANDLER(apply<u, u, 2>(m, e, [](u a, u b) { return a << (b & 31u); }));
    case ZIRC_OPCODE_ISHR: return ZIRC_HANDLER(apply<i, i, 2>(m, e, [](i a, i b) { return a >> (b & 31); }));
    case ZIRC_OPCODE_USHR: return ZIRC_HANDLER(apply<u, u, 2>(m, e, [](u a, u b) { return a >> (b & 31u); }));
    case ZIRC_OPCODE_UCMP: return ZIRC_HANDLER(apply<u, u, 3>(m, e, op_ucmp));
    case ZIRC_OPCODE_IBFE: return ZIRC_HANDLER(apply<i, i, 3>(m, e, [](i a, i b, i c) {
            const u w = static_cast<u>(c) & 31u, o = static_cast<u>(b) & 31u;
            if (w == 0) return 0;
            if (w + o >= 32) return a >> o;
            return static_cast<i>(static_cast<u>(a) << (32 - w - o)) >> (32 - w);
        }));
    case ZIRC_OPCODE_UBFE: return ZIRC_HANDLER(apply<u, u, 3>(m, e, [](u a, u b, u c) {
            const u w = c & 31u, o = b & 31u;
            if (w == 0) return 0u;
            if (w + o >= 32) return a >> o;
            return (a << (32 - w - o)) >> (32 - w);
        }));
    case ZIRC_OPCODE_BFI: return ZIRC_HANDLER(apply<u, u, 4>(m, e, [](u a, u b, u c, u d) {
            const u w = d & 31u, o = c & 31u, mask = ((1u << w) - 1u) << o;
            return ((b << o) & mask) | (a & ~mask);
        }));
    case ZIRC_OPCODE_BREV: return ZIRC_HANDLER(apply<u, u, 1>(m, e, [](u a) {
            u r = 0;
            for (int b = 0; b < 32; ++b) r |= ((a >> b) & 1u) << (31 - b);
            return r;
        }));
    case ZIRC_OPCODE_POPC:
        return ZIRC_HANDLER(apply<u, u, 1>(m, e, [](u a) { return static_cast<u>(__builtin_popcount(a)); }));
    case ZIRC_OPCODE_LSB:
        return ZIRC_HANDLER(apply<u, u, 1>(m, e, [](u a) { return a ? static_cast<u>(__builtin_ctz(a)) : all_bits; }));
    case ZIRC_OPCODE_UMSB: return ZIRC_HANDLER(apply<u, u, 1>(m, e, [](u a) { return msb(a); }));
    case ZIRC_OPCODE_IMSB:
        return ZIRC_HANDLER(apply<i, u, 1>(m, e, [](i a) {
            return a < 0 ? msb(~static_cast<u>(a)) : msb(static_cast<u>(a));
        }));

    // Special float shapes.
    case ZIRC_OPCODE_DP2: return ZIRC_HANDLER(exec_dot(m, e, 2, false, false));
    case ZIRC_OPCODE_DP3: return ZIRC_HANDLER(exec_dot(m, e, 3, false, false));
    case ZIRC_OPCODE_DP4: return ZIRC_HANDLER(exec_dot(m, e, 4, false, false));
    case ZIRC_OPCODE_DPH: return ZIRC_HANDLER(exec_dot(m, e, 3, true, false));
    case ZIRC_OPCODE_DP2A: return ZIRC_HANDLER(exec_dot(m, e, 2, false, true));
    case ZIRC_OPCODE_XPD: return ZIRC_HANDLER(exec_xpd(m, e));
    case ZIRC_OPCODE_DST: return ZIRC_HANDLER(exec_dst_op(m, e));
    case ZIRC_OPCODE_LIT: return ZIRC_HANDLER(exec_lit(m, e));
    case ZIRC_OPCODE_EXP: return ZIRC_HANDLER(exec_exp(m, e));
    case ZIRC_OPCODE_LOG: return ZIRC_HANDLER(exec_log(m, e));
    case ZIRC_OPCODE_SCS: return ZIRC_HANDLER(exec_scs(m, e));

    // Doubles.
    case ZIRC_OPCODE_DABS:
        return ZIRC_HANDLER(apply_double<1>(m, e, pair_rule::both, [](double a) { return fabs(a); }));
    case ZIRC_OPCODE_DNEG: return ZIRC_HANDLER(apply_double<1>(m, e, pair_rule::both, [](double a) { return -a; }));
    case ZIRC_OPCODE_DRCP:
        return ZIRC_HANDLER(apply_double<1>(m, e, pair_rule::both, [](double a) { return 1.0 / a; }));
    case ZIRC_OPCODE_DSQRT:
        return ZIRC_HANDLER(apply_double<1>(m, e, pair_rule::both, [](double a) { return sqrt_of(a); }));
    case ZIRC_OPCODE_DRSQ:
        return ZIRC_HANDLER(apply_double<1>(m, e, pair_rule::both, [](double a) { return 1.0 / sqrt_of(a); }));
    case ZIRC_OPCODE_DFRAC:
        return ZIRC_HANDLER(apply_double<1>(m, e, pair_rule::both, [](double a) { return a - floor_of(a); }));
    case ZIRC_OPCODE_DADD:
        return ZIRC_HANDLER(apply_double<2>(m, e, pair_rule::either, [](double a, double b) { return a + b; }));
    case ZIRC_OPCODE_DMUL:
        return ZIRC_HANDLER(apply_double<2>(m, e, pair_rule::either, [](double a, double b) { return a * b; }));
    case ZIRC_OPCODE_DMAX:
        return ZIRC_HANDLER(apply_double<2>(m, e, pair_rule::either, [](double a, double b) { return a > b ? a : b; }));
    case ZIRC_OPCODE_DMIN:
        return ZIRC_HANDLER(apply_double<2>(m, e, pair_rule::either, [](double a, double b) { return a < b ? a : b; }));
    case ZIRC_OPCODE_DMAD:
        return ZIRC_HANDLER(
            apply_double<3>(m, e, pair_rule::both, [](double a, double b, double c) { return a * b + c; }));
    case ZIRC_OPCODE_DSLT: return ZIRC_HANDLER(apply_double_compare(m, e, [](double a, double b) { return a < b; }));
    case ZIRC_OPCODE_DSGE: return ZIRC_HANDLER(apply_double_compare(m, e, [](double a, double b) { return a >= b; }));
    case ZIRC_OPCODE_DSEQ: return ZIRC_HANDLER(apply_double_compare(m, e, [](double a, double b) { return a == b; }));
    case ZIRC_OPCODE_DSNE: return ZIRC_HANDLER(apply_double_compare(m, e, [](double a, double b) { return a != b; }));
    case ZIRC_OPCODE_DLDEXP: return ZIRC_HANDLER(exec_dldexp(m, e));
    case ZIRC_OPCODE_DFRACEXP: return ZIRC_HANDLER(exec_dfracexp(m, e));
    case ZIRC_OPCODE_F2D: return ZIRC_HANDLER(exec_to_double<float>(m, e));
    case ZIRC_OPCODE_I2D: return ZIRC_HANDLER(exec_to_double<int32_t>(m, e));
    case ZIRC_OPCODE_U2D: return ZIRC_HANDLER(exec_to_double<uint32_t>(m, e));
    case ZIRC_OPCODE_D2F:
        return ZIRC_HANDLER(exec_from_double(m, e, [](double a) { return float_bits(static_cast<float>(a)); }));
    case ZIRC_OPCODE_D2I:
        return ZIRC_HANDLER(exec_from_double(m, e, [](double a) { return static_cast<uint32_t>(d2i(a)); }));
    case ZIRC_OPCODE_D2U: return ZIRC_HANDLER(exec_from_double(m, e, [](double a) { return d2u(a); }));

    // Textures.
    case ZIRC_OPCODE_TEX: case ZIRC_OPCODE_TXP: case ZIRC_OPCODE_TXB: case ZIRC_OPCODE_TXL:
    case ZIRC_OPCODE_TEX2: case ZIRC_OPCODE_TXB2: case ZIRC_OPCODE_TXL2: case ZIRC_OPCODE_TG4:
    case ZIRC_OPCODE_TXD: case ZIRC_OPCODE_TXF: case ZIRC_OPCODE_SAMPLE_I: case ZIRC_OPCODE_TXQ:
    case ZIRC_OPCODE_SVIEWINFO: case ZIRC_OPCODE_SAMPLE: case ZIRC_OPCODE_SAMPLE_B: case ZIRC_OPCODE_SAMPLE_L:
    case ZIRC_OPCODE_SAMPLE_C: case ZIRC_OPCODE_SAMPLE_C_LZ: case ZIRC_OPCODE_SAMPLE_D:
        return ZIRC_HANDLER(zirc_interp_texture(m, e));

    // Flow control, kill and geometry output.
    case ZIRC_OPCODE_IF: case ZIRC_OPCODE_UIF: case ZIRC_OPCODE_ELSE: case ZIRC_OPCODE_ENDIF:
    case ZIRC_OPCODE_BGNLOOP: case ZIRC_OPCODE_ENDLOOP: case ZIRC_OPCODE_BRK: case ZIRC_OPCODE_CONT:
    case ZIRC_OPCODE_BREAKC: case ZIRC_OPCODE_SWITCH: case ZIRC_OPCODE_CASE: case ZIRC_OPCODE_DEFAULT:
    case ZIRC_OPCODE_ENDSWITCH: case ZIRC_OPCODE_CAL: case ZIRC_OPCODE_RET: case ZIRC_OPCODE_ENDSUB:
    case ZIRC_OPCODE_END: case ZIRC_OPCODE_KILL: case ZIRC_OPCODE_KILL_IF: case ZIRC_OPCODE_EMIT:
    case ZIRC_OPCODE_ENDPRIM:
        return zirc_interp_flow_handler(opcode);

    default:
        return run_nothing;  // operations the machine does not implement change nothing
    }
}

#undef ZIRC_HANDLER

// ---- straight runs: register operands read and stored as they are ----

namespace {

// Both forms of a handler from one body over (m, e): the single form runs it on one machine,
// the pair form on the two machines of a pair, one after the other.
template <typename Body>
zirc_exec_forms forms_of(Body) {
    return {[](zirc_interp *m, const zirc_exec_insn &e, int32_t *, int32_t) OS_VECTOR_CALLS { Body{}(m, e); },
            [](zirc_interp *ma, const zirc_exec_insn &a, zirc_interp *mb, const zirc_exec_insn &b) OS_VECTOR_CALLS {
                Body{}(ma, a);
                Body{}(mb, b);
            }};
}
#define ZIRC_FORMS(...) forms_of([](zirc_interp *m, const zirc_exec_insn &e) OS_VECTOR_CALLS { (void)m; __VA_ARGS__; })

// The trailing MOV (zirc_interp_move_then), by the short name the handlers here use.
ZIRC_INLINE void move_then(const zirc_exec_insn &e) { zirc_interp_move_then(e); }

// The per-channel shape with no lane mask and no operand checks: all written channels are
// computed before any is stored, as in apply. Count is the number of written channels (the
// loops unroll): all four in order, or the first Count of e.channels.
template <uint32_t Count>
ZIRC_INLINE uint32_t written_channel(const zirc_exec_insn &e, uint32_t k) {
    if constexpr (Count == 4) return k;
    else return e.channels[k];
}

template <typename S, typename R, int N, uint32_t Count, bool Then, typename Op>
ZIRC_INLINE void apply_plain(const zirc_exec_insn &e, Op op) {
    zirc_channel result[Count];
    const zirc_channel *a[N];
    zirc_channel *const d = e.dst[0].base;
    for (uint32_t k = 0; k < Count; ++k) {
        for (int n = 0; n < N; ++n) a[n] = e.src[n].channel[written_channel<Count>(e, k)];
        compute<S, R, N>(op, a, &result[k]);
    }
    for (uint32_t k = 0; k < Count; ++k) d[written_channel<Count>(e, k)] = result[k];
    if constexpr (Then) move_then(e);
}

// A plain ADD or MUL: each channel by the instruction that keeps the first source's NaN where
// both are NaN, whatever order the compiler would give the operands of a + b, so that every
// form of the instruction (alone, in a pair, after a transcendental) gives the same bits.
template <uint32_t Opcode, uint32_t Count, bool Then>
ZIRC_INLINE void add_mul_plain(const zirc_exec_insn &e) {
    __m128 result[Count];
    for (uint32_t k = 0; k < Count; ++k) {
        const uint32_t c = written_channel<Count>(e, k);
        const __m128 a = _mm_load_ps(e.src[0].channel[c]->f), b = _mm_load_ps(e.src[1].channel[c]->f);
        result[k] = Opcode == ZIRC_OPCODE_ADD ? zirc_math::lanes4::add_keep(a, b) : zirc_math::lanes4::mul_keep(a, b);
    }
    zirc_channel *const d = e.dst[0].base;
    for (uint32_t k = 0; k < Count; ++k) _mm_store_ps(d[written_channel<Count>(e, k)].f, result[k]);
    if constexpr (Then) move_then(e);
}

template <uint32_t N, uint32_t Count, bool Then>
ZIRC_INLINE void dot_plain(const zirc_exec_insn &e) {
    const zirc_exec_src &a = e.src[0], &b = e.src[1];
    zirc_channel r;
    for (int l = 0; l < 4; ++l) r.f[l] = a.channel[0]->f[l] * b.channel[0]->f[l];
    for (uint32_t c = 1; c < N; ++c)
        for (int l = 0; l < 4; ++l) r.f[l] = r.f[l] + a.channel[c]->f[l] * b.channel[c]->f[l];
    zirc_channel *const d = e.dst[0].base;
    for (uint32_t k = 0; k < Count; ++k) d[written_channel<Count>(e, k)] = r;
    if constexpr (Then) move_then(e);
}

// A plain MUL, ADD or MAD with every channel written, followed by Links plain MADs that each
// add to what the step before wrote (their src[2] is that register, channel for channel): the
// steps are done channel by channel with the running sum kept in a register, one handler call
// for all of them. Every step still stores its channel. Bind forms a chain only when no source
// of a step reads a destination of the chain at another channel than its own, so each read
// sees what it would see after the steps before it; only the last step may skip channels.
template <uint32_t First, uint32_t Links, bool LastFull, bool Then>
ZIRC_INLINE void chain_plain(const zirc_exec_insn &e) {
    using f = float;
    const zirc_exec_insn *const step = &e;  // the links follow e in the prepared array
    for (uint32_t c = 0; c < 4; ++c) {
        // compute and the op_* forms as apply_plain uses them: the same bits, NaNs included.
        zirc_channel sum;
        const zirc_channel *a[3] = {e.src[0].channel[c], e.src[1].channel[c], e.src[2].channel[c]};
        if constexpr (First == ZIRC_OPCODE_MUL) compute<f, f, 2>(op_mul, a, &sum);
        else if constexpr (First == ZIRC_OPCODE_ADD) compute<f, f, 2>(op_add, a, &sum);
        else compute<f, f, 3>(op_mad, a, &sum);
        e.dst[0].base[c] = sum;
        for (uint32_t s = 1; s <= Links; ++s) {
            const zirc_exec_insn &link = step[s];
            if (!LastFull && s == Links && !(link.write_mask & (1u << c))) break;
            const zirc_channel *b[3] = {link.src[0].channel[c], link.src[1].channel[c], &sum};
            compute<f, f, 3>(op_mad, b, &sum);
            link.dst[0].base[c] = sum;
        }
    }
    if constexpr (Then) move_then(e);
}

template <uint32_t First, uint32_t Links, bool Then>
zirc_exec_forms chain_handler(bool last_full) {
#define ZIRC_CHAIN(full) ZIRC_FORMS(chain_plain<First, Links, full, Then>(e))
    return last_full ? ZIRC_CHAIN(true) : ZIRC_CHAIN(false);
#undef ZIRC_CHAIN
}

template <uint32_t First, bool Then>
zirc_exec_forms chain_handler(uint32_t links, bool last_full) {
    switch (links) {
    case 1: return chain_handler<First, 1, Then>(last_full);
    case 2: return chain_handler<First, 2, Then>(last_full);
    case 3: return chain_handler<First, 3, Then>(last_full);
    default: return {};
    }
}

template <bool Then>
zirc_exec_forms chain_handler(const zirc_exec_insn &e) {
    const bool last_full = (&e)[e.chain].write_mask == 0xF;
    switch (e.opcode) {
    case ZIRC_OPCODE_MUL: return chain_handler<ZIRC_OPCODE_MUL, Then>(e.chain, last_full);
    case ZIRC_OPCODE_ADD: return chain_handler<ZIRC_OPCODE_ADD, Then>(e.chain, last_full);
    case ZIRC_OPCODE_MAD: return chain_handler<ZIRC_OPCODE_MAD, Then>(e.chain, last_full);
    default: return {};
    }
}

// The result of a scalar operation stored into every written channel, then the trailing MOV.
template <uint32_t Count, bool Then>
ZIRC_INLINE void store_scalar(const zirc_exec_insn &e, __m128 r) {
    zirc_channel *const d = e.dst[0].base;
    for (uint32_t k = 0; k < Count; ++k) _mm_store_ps(d[written_channel<Count>(e, k)].f, r);
    if constexpr (Then) move_then(e);
}

// The scalar shape with no lane mask and no operand checks: channel x of the sources, one
// result stored into every written channel, as in apply_scalar_ps.
template <int N, uint32_t Count, bool Then, typename Op>
ZIRC_INLINE void scalar_plain(const zirc_exec_insn &e, Op op) {
    __m128 r;
    if constexpr (N == 2)
        r = op(_mm_load_ps(e.src[0].channel[0]->f), _mm_load_ps(e.src[1].channel[0]->f));
    else
        r = op(_mm_load_ps(e.src[0].channel[0]->f));
    store_scalar<Count, Then>(e, r);
}

// The sequence a pow lowers to: a plain LG2, the plain MUL of one channel right after it with
// one source reading what the LG2 wrote, and the plain EX2 right after that reading the MUL's
// channel. Each step is its own handler's body in order (op_lg2, the MUL's product, op_ex2)
// and stores what it stores, but each result goes on to the next step in a register instead of
// through its destination. LogFirst: the MUL's first source is the one the LG2 wrote. The
// product keeps the first source's NaN where both are NaN (zirc_math::lanes4::mul_keep), so the
// four- and eight-lane forms give the same bits there too.
template <bool LogFirst, bool Then>
ZIRC_INLINE void pow_sequence(const zirc_exec_insn &e) {
    const zirc_exec_insn &mul = (&e)[1], &ex2 = (&e)[2];
    const __m128 logarithm = op_lg2(_mm_load_ps(e.src[0].channel[0]->f));
    for (uint32_t k = 0; k < e.channel_count; ++k) _mm_store_ps(e.dst[0].base[e.channels[k]].f, logarithm);
    const uint32_t c = mul.channels[0];
    const __m128 other = _mm_load_ps(mul.src[LogFirst ? 1 : 0].channel[c]->f);
    const __m128 product =
        LogFirst ? zirc_math::lanes4::mul_keep(logarithm, other) : zirc_math::lanes4::mul_keep(other, logarithm);
    _mm_store_ps(mul.dst[0].base[c].f, product);
    const __m128 r = op_ex2(product);
    for (uint32_t k = 0; k < ex2.channel_count; ++k) _mm_store_ps(ex2.dst[0].base[ex2.channels[k]].f, r);
    if constexpr (Then) move_then(ex2);
}

#if ZIRC_MATH_LANES8
// The eight-lane forms on both machines of a pair (every lane of both live, one program): one
// body for the two quads, a's lanes low and b's high, instead of the four-lane body twice. The
// machines' registers are their own, so both quads' sources are read before either's stores,
// which are then made as each machine's own handler makes them. Each lane's bits are those of
// the four-lane forms (zirc_interp_math_lanes.h).
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 pair_lanes(const zirc_channel *a, const zirc_channel *b) {
    return _mm256_loadu2_m128(b->f, a->f);
}
[[gnu::target("avx2"), gnu::always_inline]] inline __m128 low_lanes(__m256 v) { return _mm256_castps256_ps128(v); }
[[gnu::target("avx2"), gnu::always_inline]] inline __m128 high_lanes(__m256 v) { return _mm256_extractf128_ps(v, 1); }

// scalar_plain of an EX2, LG2, POW or trigonometric function; gives the result.
template <uint32_t Opcode, uint32_t Count, bool Then>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 scalar_plain_lanes8(const zirc_exec_insn &a,
                                                                            const zirc_exec_insn &b) {
    const __m256 x = pair_lanes(a.src[0].channel[0], b.src[0].channel[0]);
    __m256 r;
    if constexpr (Opcode == ZIRC_OPCODE_EX2) r = zirc_math::exp2_ps256(x);
    else if constexpr (Opcode == ZIRC_OPCODE_LG2) r = zirc_math::log2_ps256(x);
    else if constexpr (Opcode == ZIRC_OPCODE_SIN) r = zirc_math::sin_ps256(x);
    else if constexpr (Opcode == ZIRC_OPCODE_COS) r = zirc_math::cos_ps256(x);
    else if constexpr (Opcode == ZIRC_OPCODE_TAN) r = zirc_math::tan_ps256(x);
    else if constexpr (Opcode == ZIRC_OPCODE_ASIN) r = zirc_math::asin_ps256(x);
    else if constexpr (Opcode == ZIRC_OPCODE_ACOS) r = zirc_math::acos_ps256(x);
    else if constexpr (Opcode == ZIRC_OPCODE_ATAN) r = zirc_math::atan_ps256(x);
    else if constexpr (Opcode == ZIRC_OPCODE_ATAN2) r = zirc_math::atan2_ps256(x, pair_lanes(a.src[1].channel[0], b.src[1].channel[0]));
    else r = zirc_math::pow_ps256(x, pair_lanes(a.src[1].channel[0], b.src[1].channel[0]));
    store_scalar<Count, Then>(a, low_lanes(r));
    store_scalar<Count, Then>(b, high_lanes(r));
    return r;
}
template <uint32_t Opcode, uint32_t Count, bool Then>
[[gnu::target("avx2")]] OS_VECTOR_CALLS void scalar_plain_pair8(zirc_interp *, const zirc_exec_insn &a, zirc_interp *,
                                                const zirc_exec_insn &b) {
    scalar_plain_lanes8<Opcode, Count, Then>(a, b);
}

// pow_sequence: the MUL's other source is no channel the LG2 writes (zirc_interp_pow_handler),
// so it reads the same before the LG2's stores as after them. Gives the power.
template <bool LogFirst, bool Then>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 pow_sequence_lanes8(const zirc_exec_insn &a,
                                                                            const zirc_exec_insn &b) {
    const zirc_exec_insn &mul_a = (&a)[1], &ex2_a = (&a)[2], &mul_b = (&b)[1], &ex2_b = (&b)[2];
    const uint32_t c = mul_a.channels[0];
    const __m256 logarithm = zirc_math::log2_ps256(pair_lanes(a.src[0].channel[0], b.src[0].channel[0]));
    const __m256 other = pair_lanes(mul_a.src[LogFirst ? 1 : 0].channel[c], mul_b.src[LogFirst ? 1 : 0].channel[c]);
    const __m256 product =
        LogFirst ? zirc_math::lanes8::mul_keep(logarithm, other) : zirc_math::lanes8::mul_keep(other, logarithm);
    const __m256 r = zirc_math::exp2_ps256(product);
    const zirc_exec_insn *const lg2[2] = {&a, &b}, *const mul[2] = {&mul_a, &mul_b}, *const ex2[2] = {&ex2_a, &ex2_b};
    for (uint32_t k = 0; k < 2; ++k) {
        const __m128 lg = k ? high_lanes(logarithm) : low_lanes(logarithm);
        for (uint32_t i = 0; i < lg2[k]->channel_count; ++i) _mm_store_ps(lg2[k]->dst[0].base[lg2[k]->channels[i]].f, lg);
        _mm_store_ps(mul[k]->dst[0].base[c].f, k ? high_lanes(product) : low_lanes(product));
        const __m128 power = k ? high_lanes(r) : low_lanes(r);
        for (uint32_t i = 0; i < ex2[k]->channel_count; ++i) _mm_store_ps(ex2[k]->dst[0].base[ex2[k]->channels[i]].f, power);
        if constexpr (Then) move_then(*ex2[k]);
    }
    return r;
}
template <bool LogFirst, bool Then>
[[gnu::target("avx2")]] OS_VECTOR_CALLS void pow_sequence_pair8(zirc_interp *, const zirc_exec_insn &a, zirc_interp *,
                                                const zirc_exec_insn &b) {
    pow_sequence_lanes8<LogFirst, Then>(a, b);
}

// The step after a transcendental (zirc_interp_step_handler) on both machines of a pair: the
// sources FromResult names (bit s: source s) take the result r from the register instead of
// from the channel it was just stored into, which are the same bits; the others are read
// after the stores before them. The operation keeps the first source's NaN where both are
// NaN, as add_mul_plain does.
template <uint32_t StepOp, uint32_t FromResult, bool Then>
[[gnu::target("avx2"), gnu::always_inline]] inline void step_lanes8(const zirc_exec_insn &a, const zirc_exec_insn &b,
                                                                  __m256 r) {
    const uint32_t c = a.channels[0];
    const __m256 x = FromResult & 1u ? r : pair_lanes(a.src[0].channel[c], b.src[0].channel[c]);
    const __m256 y = FromResult & 2u ? r : pair_lanes(a.src[1].channel[c], b.src[1].channel[c]);
    const __m256 v = StepOp == ZIRC_OPCODE_ADD ? zirc_math::lanes8::add_keep(x, y) : zirc_math::lanes8::mul_keep(x, y);
    _mm_store_ps(a.dst[0].base[c].f, low_lanes(v));
    _mm_store_ps(b.dst[0].base[c].f, high_lanes(v));
    if constexpr (Then) {
        move_then(a);
        move_then(b);
    }
}
template <uint32_t Opcode, uint32_t StepOp, uint32_t FromResult, bool Then>
[[gnu::target("avx2")]] OS_VECTOR_CALLS void scalar_step_pair8(zirc_interp *, const zirc_exec_insn &a, zirc_interp *,
                                               const zirc_exec_insn &b) {
    step_lanes8<StepOp, FromResult, Then>((&a)[1], (&b)[1], scalar_plain_lanes8<Opcode, 1, false>(a, b));
}
template <bool LogFirst, uint32_t StepOp, uint32_t FromResult, bool Then>
[[gnu::target("avx2")]] OS_VECTOR_CALLS void pow_step_pair8(zirc_interp *, const zirc_exec_insn &a, zirc_interp *,
                                            const zirc_exec_insn &b) {
    step_lanes8<StepOp, FromResult, Then>((&a)[3], (&b)[3], pow_sequence_lanes8<LogFirst, false>(a, b));
}
#endif

// forms with their pair form replaced by pair8 where the processor runs AVX2.
zirc_exec_forms with_pair8(zirc_exec_forms forms, zirc_exec_pair_handler pair8) {
    if (pair8 && (util_get_cpu_features()->flags & CPU_FEATURE_AVX2)) forms.pair = pair8;
    return forms;
}

#if ZIRC_MATH_LANES8
template <uint32_t Opcode, uint32_t Count, bool Then>
constexpr zirc_exec_pair_handler scalar_pair8 = scalar_plain_pair8<Opcode, Count, Then>;
template <bool LogFirst, bool Then>
constexpr zirc_exec_pair_handler pow_pair8 = pow_sequence_pair8<LogFirst, Then>;
#else
template <uint32_t Opcode, uint32_t Count, bool Then>
constexpr zirc_exec_pair_handler scalar_pair8 = nullptr;
template <bool LogFirst, bool Then>
constexpr zirc_exec_pair_handler pow_pair8 = nullptr;
#endif

template <uint32_t Count, bool Then>
zirc_exec_forms plain_handler(uint32_t opcode) {
    using f = float;
    using u = uint32_t;
#define ZIRC_PLAIN(...) ZIRC_FORMS(__VA_ARGS__)
    switch (opcode) {
    case ZIRC_OPCODE_MOV: return ZIRC_PLAIN(apply_plain<u, u, 1, Count, Then>(e, op_mov));
    case ZIRC_OPCODE_ADD: return ZIRC_PLAIN(add_mul_plain<ZIRC_OPCODE_ADD, Count, Then>(e));
    case ZIRC_OPCODE_SUB: return ZIRC_PLAIN(apply_plain<f, f, 2, Count, Then>(e, op_sub));
    case ZIRC_OPCODE_MUL: return ZIRC_PLAIN(add_mul_plain<ZIRC_OPCODE_MUL, Count, Then>(e));
    case ZIRC_OPCODE_MAD: return ZIRC_PLAIN(apply_plain<f, f, 3, Count, Then>(e, op_mad));
    case ZIRC_OPCODE_MIN: return ZIRC_PLAIN(apply_plain<f, f, 2, Count, Then>(e, op_min));
    case ZIRC_OPCODE_MAX: return ZIRC_PLAIN(apply_plain<f, f, 2, Count, Then>(e, op_max));
    case ZIRC_OPCODE_SLT: return ZIRC_PLAIN(apply_plain<f, f, 2, Count, Then>(e, op_slt));
    case ZIRC_OPCODE_SGE: return ZIRC_PLAIN(apply_plain<f, f, 2, Count, Then>(e, op_sge));
    case ZIRC_OPCODE_I2F: return ZIRC_PLAIN(apply_plain<int32_t, f, 1, Count, Then>(e, op_i2f));
    case ZIRC_OPCODE_UARL: return ZIRC_PLAIN(apply_plain<u, u, 1, Count, Then>(e, op_mov));
    case ZIRC_OPCODE_UADD: return ZIRC_PLAIN(apply_plain<int32_t, u, 2, Count, Then>(e, op_uadd));
    case ZIRC_OPCODE_UMUL: return ZIRC_PLAIN(apply_plain<u, u, 2, Count, Then>(e, op_umul));
    case ZIRC_OPCODE_ISGE: return ZIRC_PLAIN(apply_plain<int32_t, u, 2, Count, Then>(e, op_isge));
    case ZIRC_OPCODE_ISLT: return ZIRC_PLAIN(apply_plain<int32_t, u, 2, Count, Then>(e, op_islt));
    case ZIRC_OPCODE_ABS: return ZIRC_PLAIN(apply_plain<f, f, 1, Count, Then>(e, op_abs));
    case ZIRC_OPCODE_FSGE: return ZIRC_PLAIN(apply_plain<f, u, 2, Count, Then>(e, op_fsge));
    case ZIRC_OPCODE_FSLT: return ZIRC_PLAIN(apply_plain<f, u, 2, Count, Then>(e, op_fslt));
    case ZIRC_OPCODE_FSNE: return ZIRC_PLAIN(apply_plain<f, u, 2, Count, Then>(e, op_fsne));
    case ZIRC_OPCODE_UCMP: return ZIRC_PLAIN(apply_plain<u, u, 3, Count, Then>(e, op_ucmp));
    case ZIRC_OPCODE_DP3: return ZIRC_PLAIN(dot_plain<3, Count, Then>(e));
    case ZIRC_OPCODE_DP4: return ZIRC_PLAIN(dot_plain<4, Count, Then>(e));
    case ZIRC_OPCODE_RCP: return ZIRC_PLAIN(scalar_plain<1, Count, Then>(e, op_rcp));
    case ZIRC_OPCODE_RSQ: return ZIRC_PLAIN(scalar_plain<1, Count, Then>(e, op_rsq));
    case ZIRC_OPCODE_SQRT: return ZIRC_PLAIN(scalar_plain<1, Count, Then>(e, op_sqrt));
    case ZIRC_OPCODE_EX2:
        return with_pair8(ZIRC_PLAIN(scalar_plain<1, Count, Then>(e, op_ex2)), scalar_pair8<ZIRC_OPCODE_EX2, Count, Then>);
    case ZIRC_OPCODE_LG2:
        return with_pair8(ZIRC_PLAIN(scalar_plain<1, Count, Then>(e, op_lg2)), scalar_pair8<ZIRC_OPCODE_LG2, Count, Then>);
    case ZIRC_OPCODE_POW:
        return with_pair8(ZIRC_PLAIN(scalar_plain<2, Count, Then>(e, op_pow)), scalar_pair8<ZIRC_OPCODE_POW, Count, Then>);
    case ZIRC_OPCODE_SIN:
        return with_pair8(ZIRC_PLAIN(scalar_plain<1, Count, Then>(e, op_sin)), scalar_pair8<ZIRC_OPCODE_SIN, Count, Then>);
    case ZIRC_OPCODE_COS:
        return with_pair8(ZIRC_PLAIN(scalar_plain<1, Count, Then>(e, op_cos)), scalar_pair8<ZIRC_OPCODE_COS, Count, Then>);
    case ZIRC_OPCODE_TAN:
        return with_pair8(ZIRC_PLAIN(scalar_plain<1, Count, Then>(e, op_tan)), scalar_pair8<ZIRC_OPCODE_TAN, Count, Then>);
    case ZIRC_OPCODE_ASIN:
        return with_pair8(ZIRC_PLAIN(scalar_plain<1, Count, Then>(e, op_asin)), scalar_pair8<ZIRC_OPCODE_ASIN, Count, Then>);
    case ZIRC_OPCODE_ACOS:
        return with_pair8(ZIRC_PLAIN(scalar_plain<1, Count, Then>(e, op_acos)), scalar_pair8<ZIRC_OPCODE_ACOS, Count, Then>);
    case ZIRC_OPCODE_ATAN:
        return with_pair8(ZIRC_PLAIN(scalar_plain<1, Count, Then>(e, op_atan)), scalar_pair8<ZIRC_OPCODE_ATAN, Count, Then>);
    case ZIRC_OPCODE_ATAN2:
        return with_pair8(ZIRC_PLAIN(scalar_plain<2, Count, Then>(e, op_atan2)), scalar_pair8<ZIRC_OPCODE_ATAN2, Count, Then>);
    default: return {};
    }
#undef ZIRC_PLAIN
}

constexpr uint32_t plain_source_count(uint32_t opcode) {
    switch (opcode) {
    case ZIRC_OPCODE_MOV: case ZIRC_OPCODE_RCP: case ZIRC_OPCODE_RSQ: case ZIRC_OPCODE_SQRT:
    case ZIRC_OPCODE_EX2: case ZIRC_OPCODE_LG2: case ZIRC_OPCODE_I2F: case ZIRC_OPCODE_UARL:
    case ZIRC_OPCODE_SIN: case ZIRC_OPCODE_COS: case ZIRC_OPCODE_TAN: case ZIRC_OPCODE_ASIN: case ZIRC_OPCODE_ACOS:
    case ZIRC_OPCODE_ATAN: case ZIRC_OPCODE_ABS:
        return 1;
    case ZIRC_OPCODE_MAD: case ZIRC_OPCODE_UCMP: return 3;
    default: return 2;
    }
}

// The per-channel shape for register sources whose modifiers are bit operations and a plain
// store with every lane live: apply's register form without its checks, Count channels
// written as in apply_plain.
template <typename S, typename R, int N, bool IntegerModifiers, uint32_t Count, typename Op>
ZIRC_INLINE void direct_results(const zirc_exec_insn &e, Op op, zirc_channel result[Count]) {
    zirc_channel scratch[N];
    const zirc_channel *a[N];
    for (uint32_t k = 0; k < Count; ++k) {
        for (int n = 0; n < N; ++n)
            a[n] = zirc_source_direct(e.src[n], written_channel<Count>(e, k), IntegerModifiers, &scratch[n]);
        compute<S, R, N>(op, a, &result[k]);
    }
}

template <typename S, typename R, int N, bool IntegerModifiers, uint32_t Count, typename Op>
ZIRC_INLINE void apply_direct(const zirc_exec_insn &e, Op op) {
    zirc_channel result[Count];
    direct_results<S, R, N, IntegerModifiers, Count>(e, op, result);
    for (uint32_t k = 0; k < Count; ++k) e.dst[0].base[written_channel<Count>(e, k)] = result[k];
}

// A direct ADD, SUB, MUL, MIN, MAX or MOV of float registers on four lanes in a register,
// each source's modifiers as bit operations: ADD and MUL keep the first source's NaN where
// both are NaN, as the plain forms do; SUB, MIN and MAX give the bits of a - b, a < b ? a : b
// and a > b ? a : b.
template <uint32_t Opcode>
ZIRC_INLINE __m128 direct_lanes(__m128 a, __m128 b) {
    if constexpr (Opcode == ZIRC_OPCODE_ADD) return zirc_math::lanes4::add_keep(a, b);
    else if constexpr (Opcode == ZIRC_OPCODE_SUB) return _mm_sub_ps(a, b);
    else if constexpr (Opcode == ZIRC_OPCODE_MUL) return zirc_math::lanes4::mul_keep(a, b);
    else if constexpr (Opcode == ZIRC_OPCODE_MIN) return _mm_min_ps(a, b);
    else if constexpr (Opcode == ZIRC_OPCODE_MAX) return _mm_max_ps(a, b);
    else return a;
}
ZIRC_INLINE __m128 modified_lanes(const zirc_channel *v, uint32_t and_mask, uint32_t xor_mask) {
    const __m128i bits = _mm_load_si128(reinterpret_cast<const __m128i *>(v->u));
    return _mm_castsi128_ps(_mm_xor_si128(_mm_and_si128(bits, _mm_set1_epi32(static_cast<int32_t>(and_mask))),
                                          _mm_set1_epi32(static_cast<int32_t>(xor_mask))));
}
constexpr uint32_t direct_sources(uint32_t opcode) { return opcode == ZIRC_OPCODE_MOV ? 1 : 2; }

template <uint32_t Opcode, uint32_t Count>
ZIRC_INLINE void direct_vector(const zirc_exec_insn &e) {
    __m128 r[Count];
    for (uint32_t k = 0; k < Count; ++k) {
        const uint32_t c = written_channel<Count>(e, k);
        const zirc_exec_src &x = e.src[0], &y = e.src[direct_sources(Opcode) - 1];
        const __m128 a = modified_lanes(x.channel[c], x.and_mask, x.xor_mask);
        const __m128 b = direct_sources(Opcode) == 2 ? modified_lanes(y.channel[c], y.and_mask, y.xor_mask) : a;
        r[k] = direct_lanes<Opcode>(a, b);
    }
    for (uint32_t k = 0; k < Count; ++k) _mm_store_ps(e.dst[0].base[written_channel<Count>(e, k)].f, r[k]);
}

template <uint32_t Count>
zirc_exec_forms direct_handler(uint32_t opcode) {
    using f = float;
    using u = uint32_t;
    using i = int32_t;
#define ZIRC_DIRECT(...) ZIRC_FORMS(__VA_ARGS__)
    switch (opcode) {
    case ZIRC_OPCODE_MOV: return ZIRC_DIRECT(direct_vector<ZIRC_OPCODE_MOV, Count>(e));
    case ZIRC_OPCODE_ADD: return ZIRC_DIRECT(direct_vector<ZIRC_OPCODE_ADD, Count>(e));
    case ZIRC_OPCODE_SUB: return ZIRC_DIRECT(direct_vector<ZIRC_OPCODE_SUB, Count>(e));
    case ZIRC_OPCODE_MUL: return ZIRC_DIRECT(direct_vector<ZIRC_OPCODE_MUL, Count>(e));
    case ZIRC_OPCODE_MAD: return ZIRC_DIRECT(apply_direct<f, f, 3, false, Count>(e, op_mad));
    case ZIRC_OPCODE_MIN: return ZIRC_DIRECT(direct_vector<ZIRC_OPCODE_MIN, Count>(e));
    case ZIRC_OPCODE_MAX: return ZIRC_DIRECT(direct_vector<ZIRC_OPCODE_MAX, Count>(e));
    case ZIRC_OPCODE_UADD: return ZIRC_DIRECT(apply_direct<i, u, 2, true, Count>(e, op_uadd));
    default: return {};
    }
#undef ZIRC_DIRECT
}

// A tap of a convolution (a blur's, a filter kernel's): an ADD of two channels (a coordinate
// and its offset, from registers read as they are or with modifiers), the TEX of two
// coordinates right after it and the plain MAD of Count channels right after that (the
// weighted sum), each done by its own handler's body in order, one handler call for the three.
// The pair form does each step on both machines before the next one, the two quads' texels
// read by one fetch.
template <bool PlainAdd>
ZIRC_INLINE void tap_offset(const zirc_exec_insn &e) {
    if constexpr (PlainAdd) apply_plain<float, float, 2, 2, false>(e, op_add);
    else apply_direct<float, float, 2, false, 2>(e, op_add);
}

template <bool PlainAdd, uint32_t Count>
zirc_exec_forms tap_forms() {
    return {[](zirc_interp *m, const zirc_exec_insn &e, int32_t *, int32_t) OS_VECTOR_CALLS {
                tap_offset<PlainAdd>(e);
                zirc_interp_sample_live<2>(m, (&e)[1]);
                apply_plain<float, float, 3, Count, false>((&e)[2], op_mad);
            },
            [](zirc_interp *ma, const zirc_exec_insn &a, zirc_interp *mb, const zirc_exec_insn &b) OS_VECTOR_CALLS {
                tap_offset<PlainAdd>(a);
                tap_offset<PlainAdd>(b);
                zirc_interp_sample_live_pair<2>(ma, (&a)[1], mb, (&b)[1]);
                apply_plain<float, float, 3, Count, false>((&a)[2], op_mad);
                apply_plain<float, float, 3, Count, false>((&b)[2], op_mad);
            }};
}

// A run of taps (zirc_exec_insn::taps of them from e on, each ADD's tap_next records to the
// next one) as fold_taps finds them: every tap's MAD adds into the same sums (its own
// destination), reading texels its TEX writes, its TEX reads its coordinates as they are from
// the two channels its ADD writes, in order, and no ADD's source or MAD's weight reads what
// its own tap or one before it writes. Done tap by tap, the run leaves in the ADDs' and TEXs'
// registers what their stores in order leave, and in the sums the MADs' results in order. So
// the ADDs are done first (their sources do not change), the quads of all taps are read by one
// fetch, the sums are kept in registers, and the ADD and TEX stores are made in order, leaving
// out the taps whose stores later ones write over (tap_stores). Each value comes from the same
// operations on the same operands as the taps' own handlers compute it.
template <uint32_t Machines, uint32_t Count>
ZIRC_INLINE void tap_run(zirc_interp *const ms[Machines], const zirc_exec_insn *const es[Machines]) {
    using f = float;
    const uint32_t taps = es[0]->taps;
    zirc_sampler *const zs = ms[0]->sampler;
    const uint32_t unit = zirc_interp_sample_unit(es[0][1]);
    bool batch = zs && unit < ZIRC_INTERP_SAMPLER_VIEWS && ((zs->direct_mask >> unit) & 1u) && zs->direct[unit].fetch_many;
    for (uint32_t k = 1; k < Machines; ++k) batch = batch && ms[k]->sampler == zs;
    if (!batch) {
        const zirc_exec_insn *p[Machines];
        for (uint32_t k = 0; k < Machines; ++k) p[k] = es[k];
        for (uint32_t t = 0; t < taps; ++t) {
            for (uint32_t k = 0; k < Machines; ++k) tap_offset<false>(*p[k]);
            if constexpr (Machines == 2) zirc_interp_sample_live_pair<2>(ms[0], p[0][1], ms[1], p[1][1]);
            else zirc_interp_sample_live<2>(ms[0], p[0][1]);
            for (uint32_t k = 0; k < Machines; ++k) {
                apply_plain<f, f, 3, Count, false>(p[k][2], op_mad);
                p[k] += p[k]->tap_next;
            }
        }
        return;
    }
    // Quad t * Machines + k: tap t of machine k.
    alignas(16) float s[ZIRC_TAP_RUN_MAX * Machines][4], tc[ZIRC_TAP_RUN_MAX * Machines][4];
    alignas(16) float rgba[ZIRC_TAP_RUN_MAX * Machines][4][4];
    for (uint32_t k = 0; k < Machines; ++k) {
        const zirc_exec_insn *p = es[k];
        for (uint32_t t = 0; t < taps; ++t, p += p->tap_next) {
            zirc_channel offset[2];
            direct_results<f, f, 2, false, 2>(*p, op_add, offset);
            std::memcpy(s[t * Machines + k], offset[0].f, sizeof offset[0]);
            std::memcpy(tc[t * Machines + k], offset[1].f, sizeof offset[1]);
        }
    }
    zs->direct[unit].fetch_many(zs->direct[unit].level, taps * Machines, s, tc, rgba);
    for (uint32_t k = 0; k < Machines; ++k) {
        const zirc_exec_insn *p = es[k];
        const zirc_exec_insn &sums = p[2];
        zirc_channel sum[Count];
        for (uint32_t i = 0; i < Count; ++i) sum[i] = sums.dst[0].base[written_channel<Count>(sums, i)];
        for (uint32_t t = 0; t < taps; ++t, p += p->tap_next) {
            const zirc_exec_insn &add = p[0], &tex = p[1], &mad = p[2];
            const uint32_t q = t * Machines + k;
            for (uint32_t i = 0; i < Count; ++i) {
                const uint32_t c = written_channel<Count>(mad, i);
                zirc_channel texel;
                std::memcpy(texel.f, rgba[q][mad.src[0].swizzle[c]], sizeof texel);
                const zirc_channel *a[3] = {&texel, mad.src[1].channel[c], &sum[i]};
                compute<f, f, 3>(op_mad, a, &sum[i]);
            }
            if (!add.tap_stores) continue;
            std::memcpy(add.dst[0].base[add.channels[0]].f, s[q], sizeof s[q]);
            std::memcpy(add.dst[0].base[add.channels[1]].f, tc[q], sizeof tc[q]);
            zirc_interp_store_sampled(tex, rgba[q]);
        }
        for (uint32_t i = 0; i < Count; ++i) sums.dst[0].base[written_channel<Count>(sums, i)] = sum[i];
    }
}

template <uint32_t Count>
zirc_exec_forms tap_run_forms() {
    return {[](zirc_interp *m, const zirc_exec_insn &e, int32_t *, int32_t) OS_VECTOR_CALLS {
                zirc_interp *const ms[1] = {m};
                const zirc_exec_insn *const es[1] = {&e};
                tap_run<1, Count>(ms, es);
            },
            [](zirc_interp *ma, const zirc_exec_insn &a, zirc_interp *mb, const zirc_exec_insn &b) OS_VECTOR_CALLS {
                zirc_interp *const ms[2] = {ma, mb};
                const zirc_exec_insn *const es[2] = {&a, &b};
                tap_run<2, Count>(ms, es);
            }};
}

}  // namespace

zirc_exec_forms zirc_interp_tap_run_handler(const zirc_exec_insn &e) {
    if (e.taps < 2 || e.taps > ZIRC_TAP_RUN_MAX) return {};
    return (&e)[2].channel_count == 3 ? tap_run_forms<3>() : tap_run_forms<4>();
}

namespace {

// The clamp zirc_interp_write_channel makes of a saturated store, lane by lane: a NaN and a
// negative zero stay as they are.
constexpr auto op_saturate = [](float f) { return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f); };

template <uint32_t Count>
zirc_exec_forms saturate_handler() {
    return ZIRC_FORMS(apply_plain<float, float, 1, Count, false>(e, op_saturate));
}

}  // namespace

zirc_exec_forms zirc_interp_saturate_handler(const zirc_exec_insn &e) {
    if (e.opcode != ZIRC_OPCODE_MOV || !e.saturate || e.dst[0].kind != ZIRC_DST_DIRECT || !(e.plain_sources & 1u) ||
        e.write_mask == 0 || e.then || e.chain)
        return {};
    switch (e.channel_count) {
    case 1: return saturate_handler<1>();
    case 2: return saturate_handler<2>();
    case 3: return saturate_handler<3>();
    default: return saturate_handler<4>();
    }
}

zirc_exec_forms zirc_interp_direct_handler(const zirc_exec_insn &e) {
    const uint32_t want = (1u << plain_source_count(e.opcode)) - 1u;
    if (!e.plain_store || (e.direct_sources & want) != want || e.write_mask == 0) return {};
    switch (e.channel_count) {
    case 1: return direct_handler<1>(e.opcode);
    case 2: return direct_handler<2>(e.opcode);
    case 3: return direct_handler<3>(e.opcode);
    default: return direct_handler<4>(e.opcode);
    }
}

zirc_exec_forms zirc_interp_tap_handler(const zirc_exec_insn &e) {
    const zirc_exec_insn &tex = (&e)[1], &mad = (&e)[2];
    if (e.opcode != ZIRC_OPCODE_ADD || e.then || e.chain || e.channel_count != 2 || !e.plain_store ||
        (e.direct_sources & 3u) != 3u)
        return {};
    if (!zirc_interp_samples_live(tex, 2)) return {};
    if (mad.opcode != ZIRC_OPCODE_MAD || !mad.plain || mad.then || mad.chain || mad.channel_count < 3) return {};
    const bool plain_add = (e.plain_sources & 3u) == 3u;
    if (mad.channel_count == 3) return plain_add ? tap_forms<true, 3>() : tap_forms<false, 3>();
    return plain_add ? tap_forms<true, 4>() : tap_forms<false, 4>();
}

namespace {

// Whether e starts a pow's sequence of the zirc_interp_pow_handler form, and if so whether the
// MUL's first source is the one the LG2 wrote.
bool pow_sequence_at(const zirc_exec_insn &e, bool *log_first) {
    const zirc_exec_insn &mul = (&e)[1], &ex2 = (&e)[2];
    if (e.opcode != ZIRC_OPCODE_LG2 || !e.plain || e.then || e.chain) return false;
    if (mul.opcode != ZIRC_OPCODE_MUL || !mul.plain || mul.then || mul.chain || mul.channel_count != 1) return false;
    if (ex2.opcode != ZIRC_OPCODE_EX2 || !ex2.plain || ex2.chain) return false;
    const uint32_t c = mul.channels[0];
    auto logarithm = [&](const zirc_channel *p) {
        for (uint32_t k = 0; k < e.channel_count; ++k)
            if (p == &e.dst[0].base[e.channels[k]]) return true;
        return false;
    };
    const bool first = logarithm(mul.src[0].channel[c]), second = logarithm(mul.src[1].channel[c]);
    if (first == second || ex2.src[0].channel[0] != &mul.dst[0].base[c]) return false;
    *log_first = first;
    return true;
}

}  // namespace

zirc_exec_forms zirc_interp_pow_handler(const zirc_exec_insn &e) {
    bool first = false;
    if (!pow_sequence_at(e, &first)) return {};
    const zirc_exec_insn &ex2 = (&e)[2];
#define ZIRC_POW(log_first, then) with_pair8(ZIRC_FORMS(pow_sequence<log_first, then>(e)), pow_pair8<log_first, then>)
    if (first) return ex2.then ? ZIRC_POW(true, true) : ZIRC_POW(true, false);
    return ex2.then ? ZIRC_POW(false, true) : ZIRC_POW(false, false);
#undef ZIRC_POW
}

namespace {

#if ZIRC_MATH_LANES8
template <uint32_t Opcode, uint32_t StepOp, uint32_t FromResult, bool Then>
constexpr zirc_exec_pair_handler scalar_step8 = scalar_step_pair8<Opcode, StepOp, FromResult, Then>;
template <bool LogFirst, uint32_t StepOp, uint32_t FromResult, bool Then>
constexpr zirc_exec_pair_handler pow_step8 = pow_step_pair8<LogFirst, StepOp, FromResult, Then>;
#else
template <uint32_t Opcode, uint32_t StepOp, uint32_t FromResult, bool Then>
constexpr zirc_exec_pair_handler scalar_step8 = nullptr;
template <bool LogFirst, uint32_t StepOp, uint32_t FromResult, bool Then>
constexpr zirc_exec_pair_handler pow_step8 = nullptr;
#endif

// The forms of a transcendental of one channel (Opcode; 0: a pow's sequence, LogFirst its
// MUL's order) with the step after it.
template <uint32_t Opcode, bool LogFirst, uint32_t StepOp, uint32_t FromResult, bool Then>
zirc_exec_forms step_forms() {
    if constexpr (Opcode == 0)
        return with_pair8(ZIRC_FORMS(pow_sequence<LogFirst, false>(e); add_mul_plain<StepOp, 1, Then>((&e)[3])),
                          pow_step8<LogFirst, StepOp, FromResult, Then>);
#define ZIRC_STEP(sources, op)                                                                            \
    with_pair8(ZIRC_FORMS(scalar_plain<sources, 1, false>(e, op); add_mul_plain<StepOp, 1, Then>((&e)[1])), \
               scalar_step8<Opcode, StepOp, FromResult, Then>)
    if constexpr (Opcode == ZIRC_OPCODE_EX2) return ZIRC_STEP(1, op_ex2);
    else if constexpr (Opcode == ZIRC_OPCODE_LG2) return ZIRC_STEP(1, op_lg2);
    else if constexpr (Opcode == ZIRC_OPCODE_SIN) return ZIRC_STEP(1, op_sin);
    else if constexpr (Opcode == ZIRC_OPCODE_COS) return ZIRC_STEP(1, op_cos);
    else if constexpr (Opcode == ZIRC_OPCODE_TAN) return ZIRC_STEP(1, op_tan);
    else if constexpr (Opcode == ZIRC_OPCODE_ASIN) return ZIRC_STEP(1, op_asin);
    else if constexpr (Opcode == ZIRC_OPCODE_ACOS) return ZIRC_STEP(1, op_acos);
    else if constexpr (Opcode == ZIRC_OPCODE_ATAN) return ZIRC_STEP(1, op_atan);
    else if constexpr (Opcode == ZIRC_OPCODE_ATAN2) return ZIRC_STEP(2, op_atan2);
    else return ZIRC_STEP(2, op_pow);
#undef ZIRC_STEP
}

template <uint32_t Opcode, bool LogFirst, uint32_t StepOp, uint32_t FromResult>
zirc_exec_forms step_forms(bool then) {
    return then ? step_forms<Opcode, LogFirst, StepOp, FromResult, true>()
                : step_forms<Opcode, LogFirst, StepOp, FromResult, false>();
}
template <uint32_t Opcode, bool LogFirst, uint32_t StepOp>
zirc_exec_forms step_forms(uint32_t from_result, bool then) {
    switch (from_result) {
    case 1: return step_forms<Opcode, LogFirst, StepOp, 1>(then);
    case 2: return step_forms<Opcode, LogFirst, StepOp, 2>(then);
    default: return step_forms<Opcode, LogFirst, StepOp, 3>(then);
    }
}
template <uint32_t Opcode, bool LogFirst>
zirc_exec_forms step_forms(uint32_t step_op, uint32_t from_result, bool then) {
    return step_op == ZIRC_OPCODE_ADD ? step_forms<Opcode, LogFirst, ZIRC_OPCODE_ADD>(from_result, then)
                                      : step_forms<Opcode, LogFirst, ZIRC_OPCODE_MUL>(from_result, then);
}

}  // namespace

namespace {
// The operations of one channel that the step handler takes: each a polynomial on lanes.
bool transcendental(uint32_t opcode) {
    switch (opcode) {
    case ZIRC_OPCODE_EX2: case ZIRC_OPCODE_LG2: case ZIRC_OPCODE_POW: case ZIRC_OPCODE_SIN: case ZIRC_OPCODE_COS:
    case ZIRC_OPCODE_ASIN: case ZIRC_OPCODE_ACOS: case ZIRC_OPCODE_ATAN: case ZIRC_OPCODE_ATAN2: case ZIRC_OPCODE_TAN:
        return true;
    default: return false;
    }
}
}  // namespace

const zirc_exec_insn *zirc_interp_step_of(const zirc_exec_insn &e, uint32_t after, bool folded, bool *pow, bool *log_first,
                                          uint32_t *from_result) {
    // The transcendental's last record (the EX2 of a pow's sequence, when its handler does the
    // sequence: the MUL and the EX2 are merged into it) and the step after it.
    *pow = after >= 3 && pow_sequence_at(e, log_first) && (&e)[1].merged && (&e)[2].merged;
    if (!*pow && (after < 1 || !e.plain || e.chain || !transcendental(e.opcode))) return nullptr;
    const zirc_exec_insn &last = *pow ? (&e)[2] : e, &g = *pow ? (&e)[3] : (&e)[1];
    if (last.then || last.channel_count != 1) return nullptr;
    if ((g.opcode != ZIRC_OPCODE_ADD && g.opcode != ZIRC_OPCODE_MUL) || (g.merged != 0) != folded || !g.plain || g.chain ||
        g.channel_count != 1)
        return nullptr;
    const zirc_channel *const result = &last.dst[0].base[last.channels[0]];
    const uint32_t c = g.channels[0];
    *from_result = (g.src[0].channel[c] == result ? 1u : 0u) | (g.src[1].channel[c] == result ? 2u : 0u);
    return *from_result ? &g : nullptr;
}

zirc_exec_forms zirc_interp_step_handler(const zirc_exec_insn &e, uint32_t after, bool folded) {
    bool pow = false, log_first = false;
    uint32_t from_result = 0;
    const zirc_exec_insn *const step = zirc_interp_step_of(e, after, folded, &pow, &log_first, &from_result);
    if (!step) return {};
    const zirc_exec_insn &g = *step;
    if (pow) {
        return log_first ? step_forms<0, true>(g.opcode, from_result, g.then != nullptr)
                         : step_forms<0, false>(g.opcode, from_result, g.then != nullptr);
    }
    switch (e.opcode) {
    case ZIRC_OPCODE_EX2: return step_forms<ZIRC_OPCODE_EX2, false>(g.opcode, from_result, g.then != nullptr);
    case ZIRC_OPCODE_LG2: return step_forms<ZIRC_OPCODE_LG2, false>(g.opcode, from_result, g.then != nullptr);
    case ZIRC_OPCODE_SIN: return step_forms<ZIRC_OPCODE_SIN, false>(g.opcode, from_result, g.then != nullptr);
    case ZIRC_OPCODE_COS: return step_forms<ZIRC_OPCODE_COS, false>(g.opcode, from_result, g.then != nullptr);
    case ZIRC_OPCODE_TAN: return step_forms<ZIRC_OPCODE_TAN, false>(g.opcode, from_result, g.then != nullptr);
    case ZIRC_OPCODE_ASIN: return step_forms<ZIRC_OPCODE_ASIN, false>(g.opcode, from_result, g.then != nullptr);
    case ZIRC_OPCODE_ACOS: return step_forms<ZIRC_OPCODE_ACOS, false>(g.opcode, from_result, g.then != nullptr);
    case ZIRC_OPCODE_ATAN: return step_forms<ZIRC_OPCODE_ATAN, false>(g.opcode, from_result, g.then != nullptr);
    case ZIRC_OPCODE_ATAN2: return step_forms<ZIRC_OPCODE_ATAN2, false>(g.opcode, from_result, g.then != nullptr);
    default: return step_forms<ZIRC_OPCODE_POW, false>(g.opcode, from_result, g.then != nullptr);
    }
}

zirc_exec_forms zirc_interp_plain_handler(const zirc_exec_insn &e) {
    const uint32_t want = (1u << plain_source_count(e.opcode)) - 1u;
    if (!e.plain_store || (e.plain_sources & want) != want || e.write_mask == 0) return {};
    if (e.chain) return e.then ? chain_handler<true>(e) : chain_handler<false>(e);
    switch (e.channel_count) {
    case 1: return e.then ? plain_handler<1, true>(e.opcode) : plain_handler<1, false>(e.opcode);
    case 2: return e.then ? plain_handler<2, true>(e.opcode) : plain_handler<2, false>(e.opcode);
    case 3: return e.then ? plain_handler<3, true>(e.opcode) : plain_handler<3, false>(e.opcode);
    default: return e.then ? plain_handler<4, true>(e.opcode) : plain_handler<4, false>(e.opcode);
    }
}

// ---- steered handlers: operand forms with handlers of their own ----

namespace {

// Stores channel c of a MOV from a constant register whose four lanes all read word `word`
// (the modifiers as on floats).
ZIRC_INLINE void store_replicated(const zirc_exec_insn &e, uint32_t c, uint32_t word) {
    const zirc_exec_src &s = e.src[0];
    const uint32_t and_mask = s.absolute ? 0x7FFFFFFFu : 0xFFFFFFFFu, xor_mask = s.negate ? 0x80000000u : 0u;
    _mm_store_si128(reinterpret_cast<__m128i *>(e.dst[0].base[c].u),
                    _mm_set1_epi32(static_cast<int32_t>((word & and_mask) ^ xor_mask)));
}

// A MOV from a constant register addressed by an offset every lane shares: each channel is one
// word for the quad, read as the general path reads it (whole words inside the buffer, else 0).
ZIRC_INLINE void mov_constant_at(const zirc_interp *m, const zirc_exec_insn &e, uint32_t offset) {
    const zirc_exec_src &s = e.src[0];
    const int32_t i = static_cast<int32_t>(static_cast<uint32_t>(s.index) + offset);  // wraps, as the lanes' sums do
    const uint32_t r = static_cast<uint32_t>(i) - static_cast<uint32_t>(e.window_first);
    if (e.window && r < e.window_count) {
        // A staged register: its channels already hold each word replicated, read by that rule.
        const __m128i and_mask = _mm_set1_epi32(s.absolute ? 0x7FFFFFFF : -1);
        const __m128i xor_mask = _mm_set1_epi32(s.negate ? INT32_MIN : 0);
        const zirc_reg &staged = e.window[r];
        for (uint32_t k = 0; k < e.channel_count; ++k) {
            const uint32_t c = e.channels[k];
            const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i *>(staged.c[s.swizzle[c]].u));
            _mm_store_si128(reinterpret_cast<__m128i *>(e.dst[0].base[c].u),
                            _mm_xor_si128(_mm_and_si128(v, and_mask), xor_mask));
        }
        return;
    }
    const int32_t d = s.dim;
    // The register's four words, each read when it lies wholly inside the buffer, else 0; a
    // register wholly inside is read word by word where the swizzle points.
    const uint8_t *data = nullptr;
    uint64_t first = 0, size = 0;
    if (i >= 0 && d >= 0 && d < static_cast<int32_t>(ZIRC_INTERP_CONST_BUFFERS) && m->const_buffers[d]) {
        data = static_cast<const uint8_t *>(m->const_buffers[d]);
        first = static_cast<uint64_t>(i) * 16u;
        size = m->const_sizes[d];
    }
    if (data && first + 16u <= size) {
        for (uint32_t k = 0; k < e.channel_count; ++k) {
            const uint32_t c = e.channels[k];
            uint32_t word;
            std::memcpy(&word, data + first + s.swizzle[c] * 4u, 4);
            store_replicated(e, c, word);
        }
        return;
    }
    uint32_t words[4] = {0, 0, 0, 0};
    for (uint32_t c = 0; c < 4 && data; ++c)
        if (first + c * 4u + 4u <= size) std::memcpy(&words[c], data + first + c * 4u, 4);
    for (uint32_t k = 0; k < e.channel_count; ++k) store_replicated(e, e.channels[k], words[s.swizzle[e.channels[k]]]);
}

ZIRC_INLINE bool lanes_equal(const zirc_channel &v) { return v.u[0] == v.u[1] && v.u[0] == v.u[2] && v.u[0] == v.u[3]; }

// A MOV from a constant register addressed by an address or temporary register (a uniform
// array indexed in a loop), stored into a register as it is. With every lane live and the four
// offsets equal, the lanes all read one register (mov_constant_at). Otherwise the general
// handler does it.
OS_VECTOR_CALLS void mov_indexed_constant(zirc_interp *m, const zirc_exec_insn &e, int32_t *, int32_t) {
    const zirc_channel &offset = *e.src[0].address;
    if (m->exec_mask != 0xF || !lanes_equal(offset)) return apply<uint32_t, uint32_t, 1, false>(m, e, op_mov);
    mov_constant_at(m, e, offset.u[0]);
}

// A UARL of one channel followed by e.loads MOVs from constant registers addressed by that
// channel, each but the first after a UARL that stores the same value again (e.then and every
// second record after it: the fields of one element of a uniform array of records): the address
// is stored once, then the MOVs are done in order, by one offset check when every lane is live.
ZIRC_INLINE void address_then_indexed(zirc_interp *m, const zirc_exec_insn &e) {
    const uint32_t c = e.channels[0];
    const zirc_channel offset = *e.src[0].channel[c];
    e.dst[0].base[c] = offset;
    const zirc_exec_insn *const g = e.then;
    if (m->exec_mask != 0xF || !lanes_equal(offset)) {
        for (uint32_t k = 0; k < e.loads; ++k) apply<uint32_t, uint32_t, 1, false>(m, g[2 * k], op_mov);
        return;
    }
    for (uint32_t k = 0; k < e.loads; ++k) {
        const zirc_exec_insn &l = g[2 * k];
        const uint32_t r = static_cast<uint32_t>(l.src[0].index) + offset.u[0] - static_cast<uint32_t>(l.window_first);
        if (e.whole_loads && r < l.window_count) {
            // Every channel of the staged register as it is: copied whole.
            const __m128i *from = reinterpret_cast<const __m128i *>(l.window[r].c);
            __m128i *to = reinterpret_cast<__m128i *>(l.dst[0].base);
            const __m128i v0 = _mm_load_si128(from), v1 = _mm_load_si128(from + 1);
            const __m128i v2 = _mm_load_si128(from + 2), v3 = _mm_load_si128(from + 3);
            _mm_store_si128(to, v0);
            _mm_store_si128(to + 1, v1);
            _mm_store_si128(to + 2, v2);
            _mm_store_si128(to + 3, v3);
            continue;
        }
        mov_constant_at(m, l, offset.u[0]);
    }
}

}  // namespace

zirc_exec_forms zirc_interp_steered_handler(const zirc_exec_insn &e) {
    if (const zirc_exec_forms tex = zirc_interp_texture_handler(e); tex.single) return tex;
    const zirc_exec_src &s = e.src[0];
    if (e.opcode == ZIRC_OPCODE_MOV && e.plain_store && s.kind == ZIRC_SRC_GENERAL && s.address && s.file == ZIRC_FILE_CONSTANT)
        return {mov_indexed_constant, zirc_pair_of<mov_indexed_constant>};
    return {};
}

bool zirc_interp_indexed_constant(const zirc_exec_insn &e) { return e.handler == mov_indexed_constant; }

bool zirc_interp_indexed_by(const zirc_exec_insn &e, const zirc_exec_insn &g) {
    if (e.opcode != ZIRC_OPCODE_UARL || !e.plain || e.chain || e.channel_count != 1) return false;
    return g.handler == mov_indexed_constant && g.src[0].address == &e.dst[0].base[e.channels[0]];
}

bool zirc_interp_whole_indexed(const zirc_exec_insn &g) {
    const zirc_exec_src &s = g.src[0];
    return g.window && g.write_mask == 0xF && !s.absolute && !s.negate && s.swizzle[0] == 0 && s.swizzle[1] == 1 &&
           s.swizzle[2] == 2 && s.swizzle[3] == 3;
}

zirc_exec_forms zirc_interp_address_handler() { return ZIRC_FORMS(address_then_indexed(m, e)); }

// ---- four machines in one call: the plain and direct handlers over compact records ----

namespace {

// One machine's starts of the regions a record's sources and destination lie in, taken once
// per machine before any of its loads and stores: a store through a vector pointer may write
// any memory, so a start read from the bases after it would be read again.
struct wide_starts {
    const char *src[3];
    char *dst;
};

// Read k of source n (zirc_wide_insn::src) and written channel k of the destination.
ZIRC_INLINE const zirc_channel *wide_source(const zirc_wide_insn &w, const wide_starts &b, uint32_t n, uint32_t k) {
    return reinterpret_cast<const zirc_channel *>(b.src[n] + w.src[n][k]);
}
ZIRC_INLINE zirc_channel *wide_dest(const zirc_wide_insn &w, const wide_starts &b, uint32_t k) {
    return reinterpret_cast<zirc_channel *>(b.dst + w.dst[k]);
}

// Each body below is, on one machine, the body of the handler it stands for (add_mul_plain,
// apply_plain, dot_plain, scalar_plain, apply_direct, direct_vector) without the trailing MOV and chain,
// with the operands at the record's offsets: the same operations in the same order, so the
// same bits.
template <uint32_t Opcode, uint32_t Count>
ZIRC_INLINE void wide_add_mul(const zirc_wide_insn &w, const wide_starts &b) {
    __m128 result[Count];
    for (uint32_t k = 0; k < Count; ++k) {
        const __m128 x = _mm_load_ps(wide_source(w, b, 0, k)->f), y = _mm_load_ps(wide_source(w, b, 1, k)->f);
        result[k] = Opcode == ZIRC_OPCODE_ADD ? zirc_math::lanes4::add_keep(x, y) : zirc_math::lanes4::mul_keep(x, y);
    }
    for (uint32_t k = 0; k < Count; ++k) _mm_store_ps(wide_dest(w, b, k)->f, result[k]);
}

// apply_plain (Direct false) or apply_direct (Direct true): every written channel computed
// before any is stored; a direct source's modifiers as bit operations.
template <typename S, typename R, int N, bool Direct, uint32_t Count, typename Op>
ZIRC_INLINE void wide_apply(const zirc_wide_insn &w, const wide_starts &b, Op op) {
    zirc_channel result[Count], scratch[N];
    const zirc_channel *a[N];
    for (uint32_t k = 0; k < Count; ++k) {
        for (int n = 0; n < N; ++n) {
            a[n] = wide_source(w, b, static_cast<uint32_t>(n), k);
            if constexpr (Direct) {
                for (int l = 0; l < 4; ++l) scratch[n].u[l] = (a[n]->u[l] & w.and_mask[n]) ^ w.xor_mask[n];
                a[n] = &scratch[n];
            }
        }
        compute<S, R, N>(op, a, &result[k]);
    }
    for (uint32_t k = 0; k < Count; ++k) *wide_dest(w, b, k) = result[k];
}

template <uint32_t N, uint32_t Count>
ZIRC_INLINE void wide_dot(const zirc_wide_insn &w, const wide_starts &b) {
    zirc_channel r;
    const zirc_channel *x = wide_source(w, b, 0, 0), *y = wide_source(w, b, 1, 0);
    for (int l = 0; l < 4; ++l) r.f[l] = x->f[l] * y->f[l];
    for (uint32_t c = 1; c < N; ++c) {
        x = wide_source(w, b, 0, c), y = wide_source(w, b, 1, c);
        for (int l = 0; l < 4; ++l) r.f[l] = r.f[l] + x->f[l] * y->f[l];
    }
    for (uint32_t k = 0; k < Count; ++k) *wide_dest(w, b, k) = r;
}

template <uint32_t Count, typename Op>
ZIRC_INLINE void wide_scalar(const zirc_wide_insn &w, const wide_starts &b, Op op) {
    const __m128 r = op(_mm_load_ps(wide_source(w, b, 0, 0)->f));
    for (uint32_t k = 0; k < Count; ++k) _mm_store_ps(wide_dest(w, b, k)->f, r);
}

// apply_plain of op_sub, op_min or op_max as the vector operations direct_lanes gives (a - b,
// a < b ? a : b and a > b ? a : b are what SUBPS, MINPS and MAXPS give), the sources read as
// they are: every written channel computed before any is stored.
template <uint32_t Opcode, uint32_t Count>
ZIRC_INLINE void wide_plain_vector(const zirc_wide_insn &w, const wide_starts &b) {
    __m128 r[Count];
    for (uint32_t k = 0; k < Count; ++k)
        r[k] = direct_lanes<Opcode>(_mm_load_ps(wide_source(w, b, 0, k)->f), _mm_load_ps(wide_source(w, b, 1, k)->f));
    for (uint32_t k = 0; k < Count; ++k) _mm_store_ps(wide_dest(w, b, k)->f, r[k]);
}

template <uint32_t Opcode, uint32_t Count>
ZIRC_INLINE void wide_direct_vector(const zirc_wide_insn &w, const wide_starts &b) {
    constexpr uint32_t last = direct_sources(Opcode) - 1;
    __m128 r[Count];
    for (uint32_t k = 0; k < Count; ++k) {
        const __m128 x = modified_lanes(wide_source(w, b, 0, k), w.and_mask[0], w.xor_mask[0]);
        const __m128 y = last ? modified_lanes(wide_source(w, b, last, k), w.and_mask[last], w.xor_mask[last]) : x;
        r[k] = direct_lanes<Opcode>(x, y);
    }
    for (uint32_t k = 0; k < Count; ++k) _mm_store_ps(wide_dest(w, b, k)->f, r[k]);
}

// The four machines one after the other: their registers are their own, and what the four
// share (the zero register) is only read. The body works on a copy of the record, which no
// store can reach, so that its offsets are read once for the four. OneRegion: the sources and
// the destination lie in one region (the record's destination region), whose start is taken
// once per machine for all of them.
template <bool OneRegion, typename Body>
OS_VECTOR_CALLS void wide_machines(const zirc_wide_insn &w, const zirc_wide_bases &bases) {
    const zirc_wide_insn record = w;
    for (uint32_t k = 0; k < 4; ++k) {
        wide_starts b;
        b.dst = bases[k][record.region[3]];
        for (uint32_t n = 0; n < 3; ++n) b.src[n] = OneRegion ? b.dst : bases[k][record.region[n]];
        Body{}(record, b);
    }
}
// A flat run's record: each source in the destination's region or in the flat values, which
// the four machines share and only read, so that a machine takes one region start, as in the
// one-region form.
template <typename Body>
OS_VECTOR_CALLS void wide_machines_flat(const zirc_wide_insn &w, const zirc_wide_bases &bases) {
    const zirc_wide_insn record = w;
    const char *const values = bases[0][ZIRC_WIDE_FLAT];
    bool flat[3];
    for (uint32_t n = 0; n < 3; ++n) flat[n] = record.region[n] == ZIRC_WIDE_FLAT;
    for (uint32_t k = 0; k < 4; ++k) {
        wide_starts b;
        b.dst = bases[k][record.region[3]];
        for (uint32_t n = 0; n < 3; ++n) b.src[n] = flat[n] ? values : b.dst;
        Body{}(record, b);
    }
}
template <typename Body>
zirc_wide_forms wide_of(Body) {
    return {wide_machines<false, Body>, wide_machines<true, Body>, wide_machines_flat<Body>};
}
// A dot product's step: a DP3 or DP4 (N channels) of one channel, then an RSQ of that channel
// or a MAX of it (as its first source) and another register's channel, into one channel, then,
// for Count above 0, a MUL of Count channels by that channel replicated (StepFirst: as its
// first source): the normalisation of a vector, or the clamped cosine of a light and its scale.
// The records' operands lie in one region but the MAX's other source (zirc_wide_insn::step_region).
// On each machine the bodies of wide_dot, wide_scalar or wide_apply and wide_add_mul in order,
// the stores of each made before the reads of the next; the step's source and the MUL's
// factor are the values just stored, taken from the vector registers instead of being read
// back (the processor would wait for its own stores), and the other sources are read after
// the stores, so they see them wherever they lie.
template <uint32_t N, uint32_t Opcode, uint32_t Count, bool StepFirst>
OS_VECTOR_CALLS void wide_dot_step(const zirc_wide_insn &w, const zirc_wide_bases &bases) {
    const zirc_wide_insn record = w;
    for (uint32_t m = 0; m < 4; ++m) {
        char *const d = bases[m][record.region[3]];
        const wide_starts b = {{d, d, d}, d};
        zirc_channel sum;  // as wide_dot
        const zirc_channel *x = wide_source(record, b, 0, 0), *y = wide_source(record, b, 1, 0);
        for (int l = 0; l < 4; ++l) sum.f[l] = x->f[l] * y->f[l];
        for (uint32_t c = 1; c < N; ++c) {
            x = wide_source(record, b, 0, c), y = wide_source(record, b, 1, c);
            for (int l = 0; l < 4; ++l) sum.f[l] = sum.f[l] + x->f[l] * y->f[l];
        }
        const __m128 dot = _mm_load_ps(sum.f);
        _mm_store_ps(reinterpret_cast<float *>(d + record.log[0]), dot);
        __m128 step;
        if constexpr (Opcode == ZIRC_OPCODE_RSQ) {
            step = op_rsq(dot);
        } else {
            // op_max(a, b), a > b ? a : b, is what MAXPS gives: b when either is a NaN or both
            // are zeros.
            step = _mm_max_ps(dot, _mm_load_ps(reinterpret_cast<const float *>(bases[m][record.step_region] + record.step_source)));
        }
        _mm_store_ps(reinterpret_cast<float *>(d + record.product), step);
        __m128 r[Count ? Count : 1];
        for (uint32_t k = 0; k < Count; ++k) {
            const __m128 v = _mm_load_ps(wide_source(record, b, 2, k)->f);
            r[k] = StepFirst ? zirc_math::lanes4::mul_keep(step, v) : zirc_math::lanes4::mul_keep(v, step);
        }
        for (uint32_t k = 0; k < Count; ++k) _mm_store_ps(wide_dest(record, b, k)->f, r[k]);
    }
}

// A vector's normalisation from the ADD or SUB (plain or direct) that makes it: the sum or
// difference of three channels, the DP3 of that vector with itself, the RSQ of the dot
// product's channel and the MUL of the vector by the root (RootFirst: the root as its first
// source). The sum's sources lie in their regions (their modifiers in the record's masks), every
// store in the destination's region: the sum's channels at log[1..3], the dot product's at
// log[0], the root's at product and the MUL's at dst. On each machine the bodies of
// wide_direct_vector, wide_dot, wide_scalar and wide_add_mul in order, each store made before
// the next body; the vector, the dot product and the root are the values just stored, taken
// from the vector registers (the caller has checked that no store in between writes the
// vector's channels).
template <uint32_t Opcode, bool RootFirst>
OS_VECTOR_CALLS void wide_made_normalize(const zirc_wide_insn &w, const zirc_wide_bases &bases) {
    const zirc_wide_insn record = w;
    for (uint32_t m = 0; m < 4; ++m) {
        const wide_starts b = {{bases[m][record.region[0]], bases[m][record.region[1]], nullptr}, bases[m][record.region[3]]};
        char *const d = b.dst;
        __m128 v[3];
        for (uint32_t k = 0; k < 3; ++k)
            v[k] = direct_lanes<Opcode>(modified_lanes(wide_source(record, b, 0, k), record.and_mask[0], record.xor_mask[0]),
                                        modified_lanes(wide_source(record, b, 1, k), record.and_mask[1], record.xor_mask[1]));
        for (uint32_t k = 0; k < 3; ++k) _mm_store_ps(reinterpret_cast<float *>(d + record.log[1 + k]), v[k]);
        // As wide_dot: the running sum's NaN where it and the product are both NaN.
        __m128 dot = zirc_math::lanes4::mul_keep(v[0], v[0]);
        for (uint32_t c = 1; c < 3; ++c) dot = zirc_math::lanes4::add_keep(dot, zirc_math::lanes4::mul_keep(v[c], v[c]));
        _mm_store_ps(reinterpret_cast<float *>(d + record.log[0]), dot);
        const __m128 root = op_rsq(dot);
        _mm_store_ps(reinterpret_cast<float *>(d + record.product), root);
        __m128 r[3];
        for (uint32_t k = 0; k < 3; ++k)
            r[k] = RootFirst ? zirc_math::lanes4::mul_keep(root, v[k]) : zirc_math::lanes4::mul_keep(v[k], root);
        for (uint32_t k = 0; k < 3; ++k) _mm_store_ps(reinterpret_cast<float *>(d + record.dst[k]), r[k]);
    }
}

// A light's attenuation 1 / (MAD(MUL(a, b), c, MAD(d, e, f))): a MUL of one channel, a MAD of
// one channel, a MAD of one channel whose first source is the MUL's channel and whose third is
// the first MAD's, then the RCP of that channel. The MUL's sources at src[0][0] and src[1][0],
// the first MAD's at src[0][1], src[1][1] and step_source (in step_region), the second MAD's
// second source at src[0][2], every other read and every store in the destination's region: the
// MUL's channel at log[0], the first MAD's at log[1], the second's at log[2], the RCP's at
// product. On each machine the bodies of wide_add_mul, wide_apply and wide_scalar in order, each
// store made before the next body's reads; the chained values are taken from the registers they
// were stored from (the caller has checked that the first MAD does not store into the MUL's
// channel).
OS_VECTOR_CALLS void wide_attenuation(const zirc_wide_insn &w, const zirc_wide_bases &bases) {
    const zirc_wide_insn record = w;
    for (uint32_t m = 0; m < 4; ++m) {
        char *const d = bases[m][record.region[3]];
        const wide_starts b = {{d, d, d}, d};
        const auto at = [d](int32_t offset) { return reinterpret_cast<float *>(d + offset); };
        const __m128 product = zirc_math::lanes4::mul_keep(_mm_load_ps(wide_source(record, b, 0, 0)->f),
                                                           _mm_load_ps(wide_source(record, b, 1, 0)->f));
        _mm_store_ps(at(record.log[0]), product);
        zirc_channel first, second, chained[2];
        const zirc_channel *a[3] = {wide_source(record, b, 0, 1), wide_source(record, b, 1, 1),
                                    reinterpret_cast<const zirc_channel *>(bases[m][record.step_region] + record.step_source)};
        compute<float, float, 3>(op_mad, a, &first);
        const __m128 first_lanes = _mm_load_ps(first.f);
        _mm_store_ps(at(record.log[1]), first_lanes);
        _mm_store_ps(chained[0].f, product);
        _mm_store_ps(chained[1].f, first_lanes);
        const zirc_channel *c[3] = {&chained[0], wide_source(record, b, 0, 2), &chained[1]};
        compute<float, float, 3>(op_mad, c, &second);
        const __m128 sum = _mm_load_ps(second.f);
        _mm_store_ps(at(record.log[2]), sum);
        _mm_store_ps(at(record.product), op_rcp(sum));
    }
}

// pow_sequence on each machine; with AVX2, pow_sequence_lanes8 on the two pairs of machines.
// Each reads the MUL's other source before the LG2's stores, which never write it.
template <bool LogFirst>
OS_VECTOR_CALLS void wide_pow(const zirc_wide_insn &w, const zirc_wide_bases &bases) {
    for (uint32_t m = 0; m < 4; ++m) {
        const wide_starts b = {{bases[m][w.region[0]], bases[m][w.region[1]], nullptr}, bases[m][w.region[3]]};
        char *const d = b.dst;
        const __m128 logarithm = op_lg2(_mm_load_ps(wide_source(w, b, 0, 0)->f));
        const __m128 other = _mm_load_ps(wide_source(w, b, 1, 0)->f);
        for (uint32_t k = 0; k < w.log_count; ++k) _mm_store_ps(reinterpret_cast<float *>(d + w.log[k]), logarithm);
        const __m128 product =
            LogFirst ? zirc_math::lanes4::mul_keep(logarithm, other) : zirc_math::lanes4::mul_keep(other, logarithm);
        _mm_store_ps(reinterpret_cast<float *>(d + w.product), product);
        const __m128 r = op_ex2(product);
        for (uint32_t k = 0; k < w.power_count; ++k) _mm_store_ps(reinterpret_cast<float *>(d + w.dst[k]), r);
    }
}

#if ZIRC_MATH_LANES8
template <bool LogFirst>
[[gnu::target("avx2")]] OS_VECTOR_CALLS void wide_pow8(const zirc_wide_insn &w, const zirc_wide_bases &bases) {
    for (uint32_t m = 0; m < 4; m += 2) {
        const wide_starts b0 = {{bases[m][w.region[0]], bases[m][w.region[1]], nullptr}, bases[m][w.region[3]]};
        const wide_starts b1 = {{bases[m + 1][w.region[0]], bases[m + 1][w.region[1]], nullptr}, bases[m + 1][w.region[3]]};
        const __m256 logarithm = zirc_math::log2_ps256(pair_lanes(wide_source(w, b0, 0, 0), wide_source(w, b1, 0, 0)));
        const __m256 other = pair_lanes(wide_source(w, b0, 1, 0), wide_source(w, b1, 1, 0));
        const __m256 product =
            LogFirst ? zirc_math::lanes8::mul_keep(logarithm, other) : zirc_math::lanes8::mul_keep(other, logarithm);
        const __m256 r = zirc_math::exp2_ps256(product);
        for (uint32_t k = 0; k < 2; ++k) {
            char *const d = (k ? b1 : b0).dst;
            const __m128 lg = k ? high_lanes(logarithm) : low_lanes(logarithm);
            for (uint32_t i = 0; i < w.log_count; ++i) _mm_store_ps(reinterpret_cast<float *>(d + w.log[i]), lg);
            _mm_store_ps(reinterpret_cast<float *>(d + w.product), k ? high_lanes(product) : low_lanes(product));
            const __m128 power = k ? high_lanes(r) : low_lanes(r);
            for (uint32_t i = 0; i < w.power_count; ++i) _mm_store_ps(reinterpret_cast<float *>(d + w.dst[i]), power);
        }
    }
}
#endif

// A clamped cosine raised to a power and the scale by it: a DP3 of one channel, a MAX of it (as
// its first source) and another channel, the pow's sequence of that channel (LG2, MUL by the
// exponent, EX2, each of one channel; LogFirst: the logarithm the MUL's first source), then a
// MUL of Count channels by the power (StepFirst: as its first source). The dot product's reads
// and the final MUL's other ones at src[0..2] in the destination's region, the MAX's other read
// at step_source (in step_region), the exponent at exponent_source (in exponent_region); the
// dot product's channel stored at log[0], the MAX's at product, the LG2's at log[1], the MUL's
// at log[2], the EX2's at log[3] and the final MUL's at dst. On each machine the bodies of
// wide_dot, the MAX of wide_dot_step, the pow's steps (wide_pow) and wide_add_mul in order,
// each store made before the next body's reads from memory; the chained values are the ones
// just stored, taken from the vector registers.
ZIRC_INLINE __m128 wide_clamped_dot(const zirc_wide_insn &record, const zirc_wide_bases &bases, uint32_t m) {
    char *const d = bases[m][record.region[3]];
    const wide_starts b = {{d, d, d}, d};
    zirc_channel sum;  // as wide_dot
    const zirc_channel *x = wide_source(record, b, 0, 0), *y = wide_source(record, b, 1, 0);
    for (int l = 0; l < 4; ++l) sum.f[l] = x->f[l] * y->f[l];
    for (uint32_t c = 1; c < 3; ++c) {
        x = wide_source(record, b, 0, c), y = wide_source(record, b, 1, c);
        for (int l = 0; l < 4; ++l) sum.f[l] = sum.f[l] + x->f[l] * y->f[l];
    }
    const __m128 dot = _mm_load_ps(sum.f);
    _mm_store_ps(reinterpret_cast<float *>(d + record.log[0]), dot);
    const __m128 clamped =
        _mm_max_ps(dot, _mm_load_ps(reinterpret_cast<const float *>(bases[m][record.step_region] + record.step_source)));
    _mm_store_ps(reinterpret_cast<float *>(d + record.product), clamped);
    return clamped;
}
ZIRC_INLINE __m128 wide_exponent(const zirc_wide_insn &record, const zirc_wide_bases &bases, uint32_t m) {
    return _mm_load_ps(reinterpret_cast<const float *>(bases[m][record.exponent_region] + record.exponent_source));
}
template <uint32_t Count, bool StepFirst>
ZIRC_INLINE void wide_scale_by(const zirc_wide_insn &record, const zirc_wide_bases &bases, uint32_t m, __m128 power) {
    char *const d = bases[m][record.region[3]];
    const wide_starts b = {{d, d, d}, d};
    __m128 r[Count];
    for (uint32_t k = 0; k < Count; ++k) {
        const __m128 v = _mm_load_ps(wide_source(record, b, 2, k)->f);
        r[k] = StepFirst ? zirc_math::lanes4::mul_keep(power, v) : zirc_math::lanes4::mul_keep(v, power);
    }
    for (uint32_t k = 0; k < Count; ++k) _mm_store_ps(wide_dest(record, b, k)->f, r[k]);
}

template <bool LogFirst, uint32_t Count, bool StepFirst>
OS_VECTOR_CALLS void wide_dot_power(const zirc_wide_insn &w, const zirc_wide_bases &bases) {
    const zirc_wide_insn record = w;
    for (uint32_t m = 0; m < 4; ++m) {
        char *const d = bases[m][record.region[3]];
        const __m128 logarithm = op_lg2(wide_clamped_dot(record, bases, m));
        _mm_store_ps(reinterpret_cast<float *>(d + record.log[1]), logarithm);
        const __m128 other = wide_exponent(record, bases, m);
        const __m128 product =
            LogFirst ? zirc_math::lanes4::mul_keep(logarithm, other) : zirc_math::lanes4::mul_keep(other, logarithm);
        _mm_store_ps(reinterpret_cast<float *>(d + record.log[2]), product);
        const __m128 power = op_ex2(product);
        _mm_store_ps(reinterpret_cast<float *>(d + record.log[3]), power);
        wide_scale_by<Count, StepFirst>(record, bases, m, power);
    }
}

#if ZIRC_MATH_LANES8
// wide_dot_power with the logarithm and the power of each pair of machines in one eight-lane
// body (pow_sequence_lanes8's bits); each machine's stores in its own order.
template <bool LogFirst, uint32_t Count, bool StepFirst>
[[gnu::target("avx2")]] OS_VECTOR_CALLS void wide_dot_power8(const zirc_wide_insn &w, const zirc_wide_bases &bases) {
    const zirc_wide_insn record = w;
    for (uint32_t m = 0; m < 4; m += 2) {
        const __m128 low = wide_clamped_dot(record, bases, m), high = wide_clamped_dot(record, bases, m + 1);
        const __m256 logarithm = zirc_math::log2_ps256(_mm256_set_m128(high, low));
        char *const d[2] = {bases[m][record.region[3]], bases[m + 1][record.region[3]]};
        _mm_store_ps(reinterpret_cast<float *>(d[0] + record.log[1]), low_lanes(logarithm));
        _mm_store_ps(reinterpret_cast<float *>(d[1] + record.log[1]), high_lanes(logarithm));
        const __m256 other = _mm256_set_m128(wide_exponent(record, bases, m + 1), wide_exponent(record, bases, m));
        const __m256 product =
            LogFirst ? zirc_math::lanes8::mul_keep(logarithm, other) : zirc_math::lanes8::mul_keep(other, logarithm);
        _mm_store_ps(reinterpret_cast<float *>(d[0] + record.log[2]), low_lanes(product));
        _mm_store_ps(reinterpret_cast<float *>(d[1] + record.log[2]), high_lanes(product));
        const __m256 power = zirc_math::exp2_ps256(product);
        _mm_store_ps(reinterpret_cast<float *>(d[0] + record.log[3]), low_lanes(power));
        _mm_store_ps(reinterpret_cast<float *>(d[1] + record.log[3]), high_lanes(power));
        // The final MUL on the pair's eight lanes too (SSE code between AVX code would stall).
        const wide_starts b[2] = {{{d[0], d[0], d[0]}, d[0]}, {{d[1], d[1], d[1]}, d[1]}};
        __m256 r[Count];
        for (uint32_t k = 0; k < Count; ++k) {
            const __m256 v = pair_lanes(wide_source(record, b[0], 2, k), wide_source(record, b[1], 2, k));
            r[k] = StepFirst ? zirc_math::lanes8::mul_keep(power, v) : zirc_math::lanes8::mul_keep(v, power);
        }
        for (uint32_t k = 0; k < Count; ++k) {
            _mm_store_ps(wide_dest(record, b[0], k)->f, low_lanes(r[k]));
            _mm_store_ps(wide_dest(record, b[1], k)->f, high_lanes(r[k]));
        }
    }
}
#endif

template <bool LogFirst, uint32_t Count, bool StepFirst>
zirc_wide_handler wide_dot_power_of() {
#if ZIRC_MATH_LANES8
    if (util_get_cpu_features()->flags & CPU_FEATURE_AVX2) return wide_dot_power8<LogFirst, Count, StepFirst>;
#endif
    return wide_dot_power<LogFirst, Count, StepFirst>;
}
template <bool LogFirst, bool StepFirst>
zirc_wide_handler wide_dot_power_of(uint32_t count) {
    switch (count) {
    case 1: return wide_dot_power_of<LogFirst, 1, StepFirst>();
    case 2: return wide_dot_power_of<LogFirst, 2, StepFirst>();
    case 3: return wide_dot_power_of<LogFirst, 3, StepFirst>();
    default: return wide_dot_power_of<LogFirst, 4, StepFirst>();
    }
}

template <bool LogFirst>
zirc_wide_handler wide_pow_of() {
#if ZIRC_MATH_LANES8
    if (util_get_cpu_features()->flags & CPU_FEATURE_AVX2) return wide_pow8<LogFirst>;
#endif
    return wide_pow<LogFirst>;
}

#define ZIRC_WIDE(...) wide_of([](const zirc_wide_insn &w, const wide_starts &b) OS_VECTOR_CALLS { __VA_ARGS__; })

template <uint32_t Count>
zirc_wide_forms wide_plain(uint32_t opcode) {
    using f = float;
    using u = uint32_t;
    switch (opcode) {
    case ZIRC_OPCODE_MOV: return ZIRC_WIDE(wide_apply<u, u, 1, false, Count>(w, b, op_mov));
    case ZIRC_OPCODE_ADD: return ZIRC_WIDE(wide_add_mul<ZIRC_OPCODE_ADD, Count>(w, b));
    case ZIRC_OPCODE_SUB: return ZIRC_WIDE(wide_plain_vector<ZIRC_OPCODE_SUB, Count>(w, b));
    case ZIRC_OPCODE_MUL: return ZIRC_WIDE(wide_add_mul<ZIRC_OPCODE_MUL, Count>(w, b));
    case ZIRC_OPCODE_MAD: return ZIRC_WIDE(wide_apply<f, f, 3, false, Count>(w, b, op_mad));
    case ZIRC_OPCODE_MIN: return ZIRC_WIDE(wide_plain_vector<ZIRC_OPCODE_MIN, Count>(w, b));
    case ZIRC_OPCODE_MAX: return ZIRC_WIDE(wide_plain_vector<ZIRC_OPCODE_MAX, Count>(w, b));
    case ZIRC_OPCODE_SLT: return ZIRC_WIDE(wide_apply<f, f, 2, false, Count>(w, b, op_slt));
    case ZIRC_OPCODE_SGE: return ZIRC_WIDE(wide_apply<f, f, 2, false, Count>(w, b, op_sge));
    case ZIRC_OPCODE_I2F: return ZIRC_WIDE(wide_apply<int32_t, f, 1, false, Count>(w, b, op_i2f));
    case ZIRC_OPCODE_UADD: return ZIRC_WIDE(wide_apply<int32_t, u, 2, false, Count>(w, b, op_uadd));
    case ZIRC_OPCODE_UMUL: return ZIRC_WIDE(wide_apply<u, u, 2, false, Count>(w, b, op_umul));
    case ZIRC_OPCODE_ISGE: return ZIRC_WIDE(wide_apply<int32_t, u, 2, false, Count>(w, b, op_isge));
    case ZIRC_OPCODE_ISLT: return ZIRC_WIDE(wide_apply<int32_t, u, 2, false, Count>(w, b, op_islt));
    case ZIRC_OPCODE_ABS: return ZIRC_WIDE(wide_apply<f, f, 1, false, Count>(w, b, op_abs));
    case ZIRC_OPCODE_FSGE: return ZIRC_WIDE(wide_apply<f, u, 2, false, Count>(w, b, op_fsge));
    case ZIRC_OPCODE_FSLT: return ZIRC_WIDE(wide_apply<f, u, 2, false, Count>(w, b, op_fslt));
    case ZIRC_OPCODE_FSNE: return ZIRC_WIDE(wide_apply<f, u, 2, false, Count>(w, b, op_fsne));
    case ZIRC_OPCODE_UCMP: return ZIRC_WIDE(wide_apply<u, u, 3, false, Count>(w, b, op_ucmp));
    case ZIRC_OPCODE_DP3: return ZIRC_WIDE(wide_dot<3, Count>(w, b));
    case ZIRC_OPCODE_DP4: return ZIRC_WIDE(wide_dot<4, Count>(w, b));
    case ZIRC_OPCODE_RCP: return ZIRC_WIDE(wide_scalar<Count>(w, b, op_rcp));
    case ZIRC_OPCODE_RSQ: return ZIRC_WIDE(wide_scalar<Count>(w, b, op_rsq));
    case ZIRC_OPCODE_SQRT: return ZIRC_WIDE(wide_scalar<Count>(w, b, op_sqrt));
    default: return {};
    }
}

template <uint32_t Count>
zirc_wide_forms wide_direct(uint32_t opcode) {
    using f = float;
    switch (opcode) {
    case ZIRC_OPCODE_MOV: return ZIRC_WIDE(wide_direct_vector<ZIRC_OPCODE_MOV, Count>(w, b));
    case ZIRC_OPCODE_ADD: return ZIRC_WIDE(wide_direct_vector<ZIRC_OPCODE_ADD, Count>(w, b));
    case ZIRC_OPCODE_SUB: return ZIRC_WIDE(wide_direct_vector<ZIRC_OPCODE_SUB, Count>(w, b));
    case ZIRC_OPCODE_MUL: return ZIRC_WIDE(wide_direct_vector<ZIRC_OPCODE_MUL, Count>(w, b));
    case ZIRC_OPCODE_MAD: return ZIRC_WIDE(wide_apply<f, f, 3, true, Count>(w, b, op_mad));
    case ZIRC_OPCODE_MIN: return ZIRC_WIDE(wide_direct_vector<ZIRC_OPCODE_MIN, Count>(w, b));
    case ZIRC_OPCODE_MAX: return ZIRC_WIDE(wide_direct_vector<ZIRC_OPCODE_MAX, Count>(w, b));
    default: return {};
    }
}
// saturate_handler's body.
template <uint32_t Count>
zirc_wide_forms wide_saturate() {
    return ZIRC_WIDE(wide_apply<float, float, 1, false, Count>(w, b, op_saturate));
}
#undef ZIRC_WIDE

template <uint32_t Count>
zirc_wide_forms wide_form(const zirc_exec_insn &e) {
    if (e.handler == plain_handler<Count, false>(e.opcode).single) return wide_plain<Count>(e.opcode);
    if (e.handler == direct_handler<Count>(e.opcode).single) return wide_direct<Count>(e.opcode);
    if (e.handler == saturate_handler<Count>().single) return wide_saturate<Count>();
    return {};
}

}  // namespace

zirc_wide_forms zirc_interp_wide_handler(const zirc_exec_insn &e, uint32_t *sources, bool *by_channel) {
    *sources = plain_source_count(e.opcode);
    // The dot products and the scalar operations read channels 0 .. 3 (or x) whatever they
    // write; the others read, for each written channel, that channel of every source.
    *by_channel = e.opcode == ZIRC_OPCODE_DP3 || e.opcode == ZIRC_OPCODE_DP4 || e.opcode == ZIRC_OPCODE_RCP ||
                  e.opcode == ZIRC_OPCODE_RSQ || e.opcode == ZIRC_OPCODE_SQRT;
    // Only a handler the plain or direct choice makes for e's operation and channel count is
    // one of those bodies: the handler itself tells which.
    if (!e.handler || e.then || e.chain || e.channel_count == 0) return {};
    switch (e.channel_count) {
    case 1: return wide_form<1>(e);
    case 2: return wide_form<2>(e);
    case 3: return wide_form<3>(e);
    default: return wide_form<4>(e);
    }
}

zirc_wide_handler zirc_interp_wide_pow_handler(const zirc_exec_insn &e, uint32_t after, bool *log_first) {
    if (after < 2 || e.opcode != ZIRC_OPCODE_LG2 || !e.handler || (&e)[2].then || !pow_sequence_at(e, log_first) ||
        e.handler != zirc_interp_pow_handler(e).single)
        return nullptr;
    return *log_first ? wide_pow_of<true>() : wide_pow_of<false>();
}

namespace {

template <uint32_t N, uint32_t Opcode, bool StepFirst>
zirc_wide_handler wide_dot_step_of(uint32_t count) {
    switch (count) {
    case 0: return wide_dot_step<N, Opcode, 0, StepFirst>;
    case 1: return wide_dot_step<N, Opcode, 1, StepFirst>;
    case 2: return wide_dot_step<N, Opcode, 2, StepFirst>;
    case 3: return wide_dot_step<N, Opcode, 3, StepFirst>;
    default: return wide_dot_step<N, Opcode, 4, StepFirst>;
    }
}

template <uint32_t N, uint32_t Opcode>
zirc_wide_handler wide_dot_step_of(uint32_t count, bool step_first) {
    return step_first ? wide_dot_step_of<N, Opcode, true>(count) : wide_dot_step_of<N, Opcode, false>(count);
}

// Whether e has the plain handler of its operation and channel count (no modifiers, no
// saturation, no chain or trailing MOV).
bool plain_alone(const zirc_exec_insn &e) {
    if (e.then || e.chain) return false;
    switch (e.channel_count) {
    case 1: return e.handler == plain_handler<1, false>(e.opcode).single;
    case 2: return e.handler == plain_handler<2, false>(e.opcode).single;
    case 3: return e.handler == plain_handler<3, false>(e.opcode).single;
    case 4: return e.handler == plain_handler<4, false>(e.opcode).single;
    default: return false;
    }
}

}  // namespace

zirc_wide_handler zirc_interp_wide_made_normalize_handler(const zirc_exec_insn &sum, const zirc_exec_insn &dot,
                                                          const zirc_exec_insn &root, const zirc_exec_insn &scale, bool root_first) {
    const bool add = sum.opcode == ZIRC_OPCODE_ADD, sub = sum.opcode == ZIRC_OPCODE_SUB;
    if (!(add || sub) || sum.channel_count != 3 || sum.then || sum.chain) return nullptr;
    if (sum.handler != plain_handler<3, false>(sum.opcode).single && sum.handler != direct_handler<3>(sum.opcode).single)
        return nullptr;
    if (dot.opcode != ZIRC_OPCODE_DP3 || root.opcode != ZIRC_OPCODE_RSQ || scale.opcode != ZIRC_OPCODE_MUL) return nullptr;
    if (dot.channel_count != 1 || root.channel_count != 1 || scale.channel_count != 3) return nullptr;
    if (!plain_alone(dot) || !plain_alone(root) || !plain_alone(scale)) return nullptr;
    if (add) return root_first ? wide_made_normalize<ZIRC_OPCODE_ADD, true> : wide_made_normalize<ZIRC_OPCODE_ADD, false>;
    return root_first ? wide_made_normalize<ZIRC_OPCODE_SUB, true> : wide_made_normalize<ZIRC_OPCODE_SUB, false>;
}

zirc_wide_handler zirc_interp_wide_attenuation_handler(const zirc_exec_insn &product, const zirc_exec_insn &first,
                                                       const zirc_exec_insn &second, const zirc_exec_insn &reciprocal) {
    if (product.opcode != ZIRC_OPCODE_MUL || first.opcode != ZIRC_OPCODE_MAD || second.opcode != ZIRC_OPCODE_MAD ||
        reciprocal.opcode != ZIRC_OPCODE_RCP)
        return nullptr;
    for (const zirc_exec_insn *e : {&product, &first, &second, &reciprocal})
        if (e->channel_count != 1 || !plain_alone(*e)) return nullptr;
    return wide_attenuation;
}


zirc_wide_handler zirc_interp_wide_dot_power_handler(const zirc_exec_insn &dot, const zirc_exec_insn &step,
                                                     const zirc_exec_insn &logarithm, const zirc_exec_insn &scale, bool step_first) {
    if (dot.opcode != ZIRC_OPCODE_DP3 || step.opcode != ZIRC_OPCODE_MAX || scale.opcode != ZIRC_OPCODE_MUL) return nullptr;
    if (dot.channel_count != 1 || step.channel_count != 1 || scale.channel_count == 0 || scale.channel_count > 4) return nullptr;
    if (!plain_alone(dot) || !plain_alone(step) || !plain_alone(scale)) return nullptr;
    // The pow's three records, each of one channel, the LG2 with its pow handler.
    bool log_first = false;
    if (!zirc_interp_wide_pow_handler(logarithm, 2, &log_first) || logarithm.channel_count != 1 ||
        (&logarithm)[2].channel_count != 1)
        return nullptr;
    if (log_first) return step_first ? wide_dot_power_of<true, true>(scale.channel_count) : wide_dot_power_of<true, false>(scale.channel_count);
    return step_first ? wide_dot_power_of<false, true>(scale.channel_count) : wide_dot_power_of<false, false>(scale.channel_count);
}

zirc_wide_handler zirc_interp_wide_dot_step_handler(const zirc_exec_insn &dot, const zirc_exec_insn &step,
                                                    const zirc_exec_insn *scale, bool step_first) {
    const bool dp3 = dot.opcode == ZIRC_OPCODE_DP3, dp4 = dot.opcode == ZIRC_OPCODE_DP4;
    const bool rsq = step.opcode == ZIRC_OPCODE_RSQ, max = step.opcode == ZIRC_OPCODE_MAX;
    if (!(dp3 || dp4) || !(rsq || max) || dot.channel_count != 1 || step.channel_count != 1) return nullptr;
    if (!plain_alone(dot) || !plain_alone(step) || (scale && (scale->opcode != ZIRC_OPCODE_MUL || !plain_alone(*scale))))
        return nullptr;
    const uint32_t count = scale ? scale->channel_count : 0;
    if (dp3) return rsq ? wide_dot_step_of<3, ZIRC_OPCODE_RSQ>(count, step_first) : wide_dot_step_of<3, ZIRC_OPCODE_MAX>(count, step_first);
    return rsq ? wide_dot_step_of<4, ZIRC_OPCODE_RSQ>(count, step_first) : wide_dot_step_of<4, ZIRC_OPCODE_MAX>(count, step_first);
}
