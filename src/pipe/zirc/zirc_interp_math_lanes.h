// The bodies of exp2, log2, pow and the trigonometric functions written once over a lane width: zirc_interp_math.h includes
// this file inside each width's namespace (four lanes in SSE registers, eight in AVX2 ones),
// whose operations (add, mul, ge, bits, sra, ...) are the same instruction at either width,
// so each lane of an eight-lane result has the bits of the four-lane one. ZIRC_LANES_FN gives
// the width's function attributes.
// No include guard: included once per width.

// 2^x: x = k + f with k the nearest integer and |f| <= 1/2; 2^f from its Taylor polynomial of
// degree 7 (ln 2^n / n!, truncation under 1e-8 relative), then scaled by 2^k in two steps so
// that results of 2^-149 to 2^128 need no special case. The polynomial is exactly 1 at f = 0.
// Lanes below -160 give 0, above 129 infinity (what those bounds give), NaN gives NaN.
ZIRC_LANES_FN vf exp2(vf x) {
    // k by adding and taking away 1.5 * 2^23: for |x| < 2^22 the sum lies where the float step is
    // 1, so it is rounded to an integer, nearest and ties to even (the rounding mode is never
    // changed), and its low bits hold k. Two additions instead of a conversion each way.
    const vf magic = set(12582912.0f);
    const vf biased = add(x, magic);
    const vf f = sub(x, nearest(x));  // nearest(x) is biased - magic where |x| < 2^22
    const vi k = subi(bits(biased), bits(magic));
    // p = 1 + f * s(f), s of degree 6 evaluated in pairs of terms (Estrin's scheme): four
    // dependent steps after f^2 instead of seven, which is what a single quad waits for; the
    // last two roundings are Horner's. At f = 0 the product is 0 and p is 1.
    const vf f2 = mul(f, f), f4 = mul(f2, f2);
    const vf q0 = add(set(6.9314718055994531e-01f), mul(set(2.4022650695910071e-01f), f));
    const vf q1 = add(set(5.5504108664821580e-02f), mul(set(9.6181291076284772e-03f), f));
    const vf q2 = add(set(1.3333558146428443e-03f), mul(set(1.5403530393381606e-04f), f));
    const vf r0 = add(q0, mul(f2, q1));
    const vf r1 = add(q2, mul(f2, set(1.5252733804059841e-05f)));
    const vf sum = add(r0, mul(f4, r1));
    // k in [-160, 129] splits into halves in [-80, 65], each a normal power of two.
    const vi k1 = sra<1>(k), k2 = subi(k, k1);
    const vi bias = seti(127);
    const vf s1 = floats(sll<23>(addi(k1, bias)));
    const vf s2 = floats(sll<23>(addi(k2, bias)));
    // (1 + f * sum) * s1, then * s2: the first scaling is exact, and a scaling by a power of two
    // commutes with rounding while the values stay normal, so it is done as s1 + (f * s1) * sum,
    // f * s1 formed beside the polynomial: one multiplication less on the path from sum. It is
    // the same value: f * s1 is exact (|f| >= 2^-24 where s1 < 1, and s1 >= 2^-80), f * s1 * sum
    // lies above 2^-106 and s1 * (1 + f * sum) inside the normal range, or s1 is 1.
    const vf r = mul(add(s1, mul(mul(f, s1), sum)), s2);
    // The lanes outside [-160, 129] take their results from masks formed beside the polynomial,
    // so the result waits for one choice.
    const vf inside = band(ge(x, set(-160.0f)), le(x, set(129.0f)));
    const vf above = band(gt(x, set(129.0f)), set(__builtin_inff()));
    const vf outside = bor(above, band(unord(x, x), x));
    return blend_into(inside, r, outside);  // outside is 0 where inside is set
}

// log2 x: x = 2^e * m with m in [sqrt(1/2), sqrt(2)); log2 m = 2/ln 2 * atanh(t) with
// t = (m - 1) / (m + 1), |t| < 0.172, from its series to t^9 (truncation under 1e-9). m - 1 is
// exact, and t = 0 at m = 1. Subnormal x is scaled by 2^23 first. 0 gives -infinity, a
// negative x or NaN gives NaN, +infinity gives +infinity.
ZIRC_LANES_FN vf log2(vf x) {
    const vf tiny = lt(x, set(1.17549435e-38f));
    const vf xs = blend(tiny, mul(x, set(8388608.0f)), x);
    // e and m from the bits less those of the float above sqrt(1/2): the exponent field gives up
    // one exactly where the mantissa lies at or below that of sqrt(2)'s float 0x3FB504F3, and
    // adding them back to the mantissa field gives m in [1, sqrt(2)] there and m / 2 above it.
    // Integer steps in place of a comparison and a choice of the halved m.
    const vi above_half_root = seti(0x3F3504F4);
    const vi ix = subi(bits(xs), above_half_root);  // used where x is positive
    const vf m = floats(addi(andi(ix, seti(0x007FFFFF)), above_half_root));
    const vi e = subi(sra<23>(ix), andi(bits(tiny), seti(23)));
    const vf one = set(1.0f);
    const vf t = div(sub(m, one), add(m, one));
    const vf t2 = mul(t, t);
    // 2 / (n ln 2) for n = 1, 3, 5, 7, 9, the terms taken in pairs as in exp2.
    const vf t4 = mul(t2, t2);
    const vf lo = add(set(2.8853900817779268e+00f), mul(set(9.6179669392597570e-01f), t2));
    const vf hi = add(set(5.7707801635558530e-01f), mul(set(4.1219858311113244e-01f), t2));
    const vf top = add(hi, mul(t4, set(3.2059889797532520e-01f)));
    const vf p = add(lo, mul(t4, top));
    const vf r = add(to_float(e), mul(p, t));
    // The lanes the bits above do not cover: 0, negative, infinity and NaN, their results put
    // together beside the polynomial so that the result waits for one choice.
    const vf zero = eq(x, set(0.0f));
    const vf inf = eq(x, set(__builtin_inff()));
    const vf bad = nge(x, set(0.0f));  // negative or NaN
    const vf special =
        bor(bor(band(zero, set(-__builtin_inff())), band(inf, x)), band(bad, set(__builtin_nanf(""))));
    return blend_over(bor(bor(zero, inf), bad), special, r);  // special is 0 in the other lanes
}

// a^b as exp2(b * log2 |a|), with the cases where that product is not the answer: b = 0 or
// a = 1 give 1 (also for NaN or infinite partners); a negative a gives the signed power
// for an integer b and NaN otherwise.
ZIRC_LANES_FN vf pow(vf a, vf b) {
    const vf sign = floats(seti(INT32_MIN));
    const vf r = exp2(mul_keep(b, log2(bandnot(sign, a))));  // b's NaN where both are NaN
    const vf babs = bandnot(sign, b);
    const vi bi = trunc_int(b);
    const vf integer = bor(ge(babs, set(8388608.0f)), eq(to_float(bi), b));
    const vf odd = band(lt(babs, set(16777216.0f)), floats(eqi(andi(bi, seti(1)), seti(1))));
    const vf negative = lt(a, set(0.0f));
    const vf flip = band(band(negative, odd), sign);
    // b = 0 or a = 1 give 1 before a NaN for a negative a and a fractional b: both results and
    // their lanes are put together beside r, which then waits for an XOR, an AND NOT and an OR.
    const vf one = set(1.0f);
    const vf unit = bor(eq(b, set(0.0f)), eq(a, one));
    const vf nan = bandnot(unit, bandnot(integer, negative));
    const vf special = bor(band(unit, one), band(nan, set(__builtin_nanf(""))));
    return bor(bandnot(bor(unit, nan), bxor(r, flip)), special);
}

// Every lane of a mask (lane_mask's value where all are set).
constexpr uint32_t all_lanes = (1u << (sizeof(vf) / 4)) - 1;

// sin x (Shift 0) or cos x (Shift 1) = sin(x + Shift pi/2): x = k pi/2 + r with |r| <= pi/4
// (reduce_half_pi, in double, for |x| < 1.5e6; the lanes beyond it, and infinities, by
// reduce_half_pi_wide), then sin r or cos r by its minimax polynomial on [-pi/4, pi/4] (relative
// error under 2^-23), chosen and signed by the quadrant k + Shift. NaN gives NaN, an infinity NaN.
// Where every lane lies in the first quadrants (reduce_near) the reduction takes fewer steps
// to the same r and k.
// x = k pi/2 + r with |r| <= pi/4 in r and k (see sin_cos).
ZIRC_LANES_FN vf reduce_quadrant(vf x, vi *k) {
    vf r = reduce_half_pi(x, k);
    const vf sign = floats(seti(INT32_MIN));
    const uint32_t wide = lane_mask(ge(bandnot(sign, x), set(1.5e6f)));  // false for NaN
    if (wide != 0) [[unlikely]] {
        constexpr int N = sizeof(vf) / 4;
        float xs[N], rs[N];
        int32_t ks[N];
        store(xs, x);
        store(rs, r);
        storei(ks, *k);
        reduce_half_pi_lanes<N>(xs, rs, ks, wide);
        r = load(rs);
        *k = loadi(ks);
    }
    return r;
}

// The float of pi/4, the least float whose k is 1 (below it k is 0 and reduce_half_pi's r is x
// itself: x less two zero products), and the least float whose k is 2 (3pi/4 rounded up).
constexpr float quarter_pi_float = 0.785398185f;
constexpr float three_quarter_pi_float = 2.35619450f;

// reduce_half_pi's r for lanes whose k is 1 (x in [pi/4, 3pi/4)), by two float subtractions
// (half_pi_float, half_pi_rest) in place of the double ones.
ZIRC_LANES_FN vf reduce_one_quadrant(vf x) { return sub(sub(x, set(half_pi_float)), set(half_pi_rest)); }

// reduce_quadrant where every |x| lies below 3pi/4 (a = |x|), so k is -1, 0 or 1: r is x where
// |x| < pi/4 and otherwise the sign of x on |x| - pi/2 (reduce_one_quadrant), which is the
// general reduction's r for k = +-1 (x + pi/2 is -(|x| - pi/2) in every rounding), without the
// multiplications that form k and k pi/2.
ZIRC_LANES_FN vf reduce_near(vf x, vf a, vi *k) {
    const vf sign = floats(seti(INT32_MIN));
    const vf off = ge(a, set(quarter_pi_float));
    *k = andi(bits(off), bori(sra<31>(bits(x)), seti(1)));  // 1, or -1 for a negative x
    return blend(off, bxor(reduce_one_quadrant(a), band(sign, x)), x);
}

// The reduction for the lanes of x with magnitudes a: near when every lane is below 3pi/4
// (false for NaN), else the general one.
ZIRC_LANES_FN vf reduce_any(vf x, vf a, vi *k) {
    if (lane_mask(lt(a, set(three_quarter_pi_float))) == all_lanes) return reduce_near(x, a, k);
    return reduce_quadrant(x, k);
}

// Whether every lane lies below pi/4 in magnitude (k = 0, r = x: no reduction at all), and
// whether every lane lies in [pi/4, 3pi/4) (k = 1, r = reduce_one_quadrant(x)).
ZIRC_LANES_FN bool first_quadrant(vf a) { return lane_mask(lt(a, set(quarter_pi_float))) == all_lanes; }
ZIRC_LANES_FN bool second_quadrant(vf x) {
    return lane_mask(band(ge(x, set(quarter_pi_float)), lt(x, set(three_quarter_pi_float)))) == all_lanes;
}

// sin r = r + r z (s1 + z (s2 + z s3)) and cos r = 1 - z / 2 + z^2 (c1 + z (c2 + z c3)), z = r^2.
ZIRC_LANES_FN vf sin_of_reduced(vf r, vf z) {
    const vf ps = add(set(-1.6666654611e-1f), mul(z, add(set(8.3321608736e-3f), mul(z, set(-1.9515295891e-4f)))));
    return add(r, mul(mul(r, z), ps));
}
ZIRC_LANES_FN vf cos_of_reduced(vf z) {
    const vf pc = add(set(4.166664568298827e-2f), mul(z, add(set(-1.388731625493765e-3f), mul(z, set(2.443315711809948e-5f)))));
    return add(sub(mul(mul(z, z), pc), mul(set(0.5f), z)), set(1.0f));
}

// sin_cos from the reduced r and k; where the lanes' quadrants agree on their parity, only the
// polynomial they take.
template <int Shift> ZIRC_LANES_FN vf sin_cos_reduced(vf r, vi k) {
    const vf sign = floats(seti(INT32_MIN));
    const vf z = mul(r, r);
    const vi q = addi(k, seti(Shift));
    const vf odd = floats(eqi(andi(q, seti(1)), seti(1)));
    const vf negate = band(floats(sll<30>(q)), sign);  // bit 1 of the quadrant into the sign
    const uint32_t odd_lanes = lane_mask(odd);
    if (odd_lanes == 0) return bxor(sin_of_reduced(r, z), negate);
    if (odd_lanes == all_lanes) return bxor(cos_of_reduced(z), negate);
    return bxor(blend(odd, cos_of_reduced(z), sin_of_reduced(r, z)), negate);
}

// sin_cos by the general reduction alone, whatever the lanes.
template <int Shift> ZIRC_LANES_FN vf sin_cos_general(vf x) {
    vi k;
    const vf r = reduce_quadrant(x, &k);
    return sin_cos_reduced<Shift>(r, k);
}

// In the first quadrant k + Shift is Shift: sin r or cos r itself, unsigned; in the second it
// is 1 + Shift: cos r for sin, -sin r for cos.
template <int Shift> ZIRC_LANES_FN vf sin_cos(vf x) {
    const vf sign = floats(seti(INT32_MIN));
    const vf a = bandnot(sign, x);
    if (first_quadrant(a)) return Shift == 0 ? sin_of_reduced(x, mul(x, x)) : cos_of_reduced(mul(x, x));
    if (second_quadrant(x)) {
        const vf r = reduce_one_quadrant(x);
        return Shift == 0 ? cos_of_reduced(mul(r, r)) : bxor(sin_of_reduced(r, mul(r, r)), sign);
    }
    vi k;
    const vf r = reduce_any(x, a, &k);
    return sin_cos_reduced<Shift>(r, k);
}

// tan x = sin r / cos r, or -cos r / sin r where k is odd, by one division (one reduction for
// both). NaN and infinities give NaN.
ZIRC_LANES_FN vf tan_reduced(vf r, vi k) {
    const vf z = mul(r, r);
    const vf s = sin_of_reduced(r, z), c = cos_of_reduced(z);
    const vf odd = floats(eqi(andi(k, seti(1)), seti(1)));
    const vf sign = floats(seti(INT32_MIN));
    return div(blend(odd, bxor(c, sign), s), blend(odd, s, c));
}
ZIRC_LANES_FN vf tan_general(vf x) {
    vi k;
    const vf r = reduce_quadrant(x, &k);
    return tan_reduced(r, k);
}
ZIRC_LANES_FN vf tan(vf x) {
    const vf a = bandnot(floats(seti(INT32_MIN)), x);
    if (first_quadrant(a)) {
        const vf z = mul(x, x);
        return div(sin_of_reduced(x, z), cos_of_reduced(z));
    }
    if (second_quadrant(x)) {  // k = 1: -cos r / sin r
        const vf r = reduce_one_quadrant(x), z = mul(r, r);
        return div(bxor(cos_of_reduced(z), floats(seti(INT32_MIN))), sin_of_reduced(r, z));
    }
    vi k;
    const vf r = reduce_any(x, a, &k);
    return tan_reduced(r, k);
}

// asin x (Acos false) or acos x (Acos true), from one minimax polynomial of asin on [0, 1/2]
// (relative error under 2^-23): for |x| <= 1/2 asin |x| itself, beyond it through
// asin |x| = pi/2 - 2 asin sqrt((1 - |x|) / 2), the root's argument exact. acos x is pi/2 - asin x
// for |x| <= 1/2, 2 asin sqrt((1 - x) / 2) above and pi - 2 asin sqrt((1 + x) / 2) below.
// |x| > 1 and NaN give NaN. Where the lanes agree on the side of 1/2 (Wide: 0 none beyond it,
// 1 all, 2 some) only that side is computed, by the same steps; where no lane has its sign bit
// set (Positive) the steps that take it off and put it back are left out, as they change
// nothing there.
template <bool Acos, int Wide, bool Positive> ZIRC_LANES_FN vf asin_acos_sides(vf x) {
    const vf sign = floats(seti(INT32_MIN));
    const vf a = Positive ? x : bandnot(sign, x);
    const vf half = set(0.5f);
    const vf wide = gt(a, half);
    const vf root_side = mul(half, sub(set(1.0f), a));
    const vf z = Wide == 0 ? mul(a, a) : Wide == 1 ? root_side : blend(wide, root_side, mul(a, a));
    const vf s = Wide == 0 ? a : Wide == 1 ? root(z) : blend(wide, root(z), a);
    const vf p = add(set(1.6666752422e-1f),
                     mul(z, add(set(7.4953002686e-2f),
                                mul(z, add(set(4.5470025998e-2f), mul(z, add(set(2.4181311049e-2f), mul(z, set(4.2163199048e-2f)))))))));
    const vf c = add(s, mul(mul(s, z), p));  // asin s
    const vf twice = add(c, c);
    if constexpr (!Acos) {
        const vf outer = sub(set(1.5707963705e+00f), twice);
        const vf r = Wide == 0 ? c : Wide == 1 ? outer : blend(wide, outer, c);
        return Positive ? r : bor(r, band(sign, x));
    } else {
        const vf inner = sub(set(1.5707963705e+00f), Positive ? c : bor(c, band(sign, x)));
        const vf outer = Positive ? twice : blend(lt(x, set(0.0f)), sub(set(3.1415927410e+00f), twice), twice);
        return Wide == 0 ? inner : Wide == 1 ? outer : blend(wide, outer, inner);
    }
}
template <bool Acos> ZIRC_LANES_FN vf asin_acos_general(vf x) { return asin_acos_sides<Acos, 2, false>(x); }
template <bool Acos, bool Positive> ZIRC_LANES_FN vf asin_acos_signed(vf x) {
    const uint32_t wide = lane_mask(gt(bandnot(floats(seti(INT32_MIN)), x), set(0.5f)));
    if (wide == 0) return asin_acos_sides<Acos, 0, Positive>(x);
    if (wide == all_lanes) return asin_acos_sides<Acos, 1, Positive>(x);
    return asin_acos_sides<Acos, 2, Positive>(x);
}
template <bool Acos> ZIRC_LANES_FN vf asin_acos(vf x) {
    if (lane_mask(x) == 0) return asin_acos_signed<Acos, true>(x);  // every sign bit clear
    return asin_acos_signed<Acos, false>(x);
}

// atan of t >= 0 (or NaN): t above tan(3 pi/8) counts from pi/2 as -1/t, above tan(pi/8) from
// pi/4 as (t - 1)/(t + 1), by one division for every lane; then the minimax polynomial of atan on
// [-tan(pi/8), tan(pi/8)] (relative error under 2^-23). Infinity gives pi/2. Where every lane
// is in one of the three ranges (Range: 0 the first, 1 the middle, 2 the last, 3 any) only its
// steps are taken; in the first the division by 1 and the addition of a zero base change
// nothing for a number t (t / 1 is t, and the sum, never -0 for t >= 0, keeps its bits), so
// they are left out (NaN lanes take the general steps).
ZIRC_LANES_FN vf atan_reduced(vf u, vf z) {
    const vf p = add(set(-3.33329491539e-1f),
                     mul(z, add(set(1.99777106478e-1f), mul(z, add(set(-1.38776856032e-1f), mul(z, set(8.05374449538e-2f)))))));
    return add(u, mul(mul(u, z), p));
}
template <int Range> ZIRC_LANES_FN vf atan_range(vf t) {
    const vf one = set(1.0f);
    if constexpr (Range == 0) {
        return atan_reduced(t, mul(t, t));
    } else {
        vf u, base;
        if constexpr (Range == 1) {
            u = div(sub(t, one), add(t, one));
            base = set(7.8539818525e-01f);
        } else if constexpr (Range == 2) {
            u = div(set(-1.0f), t);
            base = set(1.5707963705e+00f);
        } else {
            const vf far = gt(t, set(2.414213562373095f));
            const vf mid = bandnot(far, gt(t, set(0.4142135623730950f)));
            const vf num = blend(far, set(-1.0f), blend(mid, sub(t, one), t));
            const vf den = blend(far, t, blend(mid, add(t, one), one));
            u = div(num, den);
            base = blend(far, set(1.5707963705e+00f), band(mid, set(7.8539818525e-01f)));
        }
        return add(base, atan_reduced(u, mul(u, u)));
    }
}
ZIRC_LANES_FN vf atan_positive_general(vf t) { return atan_range<3>(t); }
ZIRC_LANES_FN vf atan_positive(vf t) {
    const uint32_t beyond_first = lane_mask(gt(t, set(0.4142135623730950f)));
    const uint32_t last = lane_mask(gt(t, set(2.414213562373095f)));
    if (beyond_first == 0 && lane_mask(unord(t, t)) == 0) return atan_range<0>(t);
    if (beyond_first == all_lanes && last == 0) return atan_range<1>(t);
    if (last == all_lanes) return atan_range<2>(t);
    return atan_range<3>(t);
}

// atan x, odd: the sign of x on atan |x| (where every sign bit is clear, atan x itself).
ZIRC_LANES_FN vf atan(vf x) {
    if (lane_mask(x) == 0) return atan_positive(x);
    const vf sign = floats(seti(INT32_MIN));
    return bor(atan_positive(bandnot(sign, x)), band(sign, x));
}

// atan(y, x), the angle of (x, y) in [-pi, pi]: atan of the smaller magnitude over the larger
// (in [0, 1]), taken from pi/2 where |y| is the larger and from pi where x is negative (its sign
// bit: -0 too), then given y's sign. As the run-time library's: (0, 0) gives 0 (or pi for x -0),
// both infinite pi/4 of the quadrant; NaN in either gives NaN.
ZIRC_LANES_FN vf atan2(vf y, vf x) {
    const vf sign = floats(seti(INT32_MIN));
    const vf ax = bandnot(sign, x), ay = bandnot(sign, y);
    const vf steep = gt(ay, ax);
    const vf big = blend(steep, ay, ax), small = blend(steep, ax, ay);
    const vf inf = set(__builtin_inff());
    vf t = div(small, big);
    t = blend(band(eq(big, inf), eq(small, inf)), set(1.0f), t);
    t = blend(eq(big, set(0.0f)), set(0.0f), t);
    vf r = atan_positive(t);
    r = blend(steep, sub(set(1.5707963705e+00f), r), r);
    r = blend(floats(sra<31>(bits(x))), sub(set(3.1415927410e+00f), r), r);
    r = bor(bandnot(sign, r), band(sign, y));
    // A NaN argument comes back quieted, y's where both are NaN.
    const vf nan = bor(blend(unord(y, y), y, x), floats(seti(0x00400000)));
    return blend(unord(x, y), nan, r);
}
