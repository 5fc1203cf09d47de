// The four-machine compact records of a transcendental of one source channel (EX2, LG2, POW,
// SIN, COS, TAN, ASIN, ACOS, ATAN, ATAN2), alone or with the ADD or MUL step joined to it.
#include "pipe/util/u_cpu_detect.h"
#include "pipe/zirc/zirc_interp_internal.h"
#include "pipe/zirc/zirc_interp_math.h"

namespace {

constexpr bool two_sources(uint32_t opcode) { return opcode == ZIRC_OPCODE_POW || opcode == ZIRC_OPCODE_ATAN2; }

// The operation's body on the lanes of namespace L: the functions the machines' own handlers
// call (zirc_math::sin_ps and the others are lanes4's), so each lane gets their bits.
#define ZIRC_WIDE_MATH_BODY(L)                                                       \
    if constexpr (Opcode == ZIRC_OPCODE_EX2) return L::exp2(x);                      \
    else if constexpr (Opcode == ZIRC_OPCODE_LG2) return L::log2(x);                 \
    else if constexpr (Opcode == ZIRC_OPCODE_POW) return L::pow(x, y);               \
    else if constexpr (Opcode == ZIRC_OPCODE_SIN) return L::sin_cos<0>(x);           \
    else if constexpr (Opcode == ZIRC_OPCODE_COS) return L::sin_cos<1>(x);           \
    else if constexpr (Opcode == ZIRC_OPCODE_TAN) return L::tan(x);                  \
    else if constexpr (Opcode == ZIRC_OPCODE_ASIN) return L::asin_acos<false>(x);    \
    else if constexpr (Opcode == ZIRC_OPCODE_ACOS) return L::asin_acos<true>(x);     \
    else if constexpr (Opcode == ZIRC_OPCODE_ATAN) return L::atan(x);                \
    else return L::atan2(x, y);

template <uint32_t Opcode> ZIRC_INLINE __m128 body4(__m128 x, __m128 y) { ZIRC_WIDE_MATH_BODY(zirc_math::lanes4) }

ZIRC_INLINE float *wide_at(char *const *b, uint8_t region, int32_t offset) {
    return reinterpret_cast<float *>(b[region] + offset);
}

// The step's trailing MOV on the machine of bases b, by that machine's record of the step.
ZIRC_INLINE void move_after(const zirc_wide_insn &w, char *const *b) {
    zirc_interp_move_then(reinterpret_cast<const zirc_interp *>(b[ZIRC_WIDE_MACHINE])->prepared[w.index + 1]);
}

// Each machine in turn by the four-lane body, as its own handler does it: the transcendental's
// stores, then the step's (StepOp 0: none) with the result from the register, the operation
// keeping its first source's NaN where both are NaN (add_mul_plain).
template <uint32_t Opcode, uint32_t StepOp, uint32_t FromResult>
OS_VECTOR_CALLS void wide_math4(const zirc_wide_insn &w, const zirc_wide_bases &bases) {
    for (uint32_t m = 0; m < 4; ++m) {
        char *const *const b = bases[m];
        const __m128 x = _mm_load_ps(wide_at(b, w.region[0], w.src[0][0]));
        const __m128 y = two_sources(Opcode) ? _mm_load_ps(wide_at(b, w.region[1], w.src[1][0])) : x;
        const __m128 r = body4<Opcode>(x, y);
        for (uint32_t k = 0; k < w.channel_count; ++k) _mm_store_ps(wide_at(b, w.region[3], w.dst[k]), r);
        if constexpr (StepOp != 0) {
            const __m128 o = FromResult == 3u ? r : _mm_load_ps(wide_at(b, w.region[2], w.src[2][0]));
            const __m128 p = FromResult & 1u ? r : o, q = FromResult & 2u ? r : o;
            const __m128 v = StepOp == ZIRC_OPCODE_ADD ? zirc_math::lanes4::add_keep(p, q) : zirc_math::lanes4::mul_keep(p, q);
            _mm_store_ps(wide_at(b, w.region[3], w.dst[1]), v);
            if (w.then_move) move_after(w, b);
        }
    }
}

#if ZIRC_MATH_LANES8
using zirc_math::lanes16::vf;

template <uint32_t Opcode> [[gnu::target("avx2"), gnu::always_inline]] inline vf body16(vf x, vf y) {
    ZIRC_WIDE_MATH_BODY(zirc_math::lanes16)
}

// The four machines' lanes at one offset as sixteen lanes, machine m's at 4m, and back.
[[gnu::target("avx2"), gnu::always_inline]] inline vf load16(const zirc_wide_bases &bases, uint8_t region, int32_t offset) {
    return {_mm256_loadu2_m128(wide_at(bases[1], region, offset), wide_at(bases[0], region, offset)),
            _mm256_loadu2_m128(wide_at(bases[3], region, offset), wide_at(bases[2], region, offset))};
}
[[gnu::target("avx2"), gnu::always_inline]] inline void store16(const zirc_wide_bases &bases, uint8_t region, int32_t offset,
                                                               vf v) {
    _mm256_storeu2_m128(wide_at(bases[1], region, offset), wide_at(bases[0], region, offset), v.lo);
    _mm256_storeu2_m128(wide_at(bases[3], region, offset), wide_at(bases[2], region, offset), v.hi);
}

// wide_math4 with the four quads in one body of sixteen lanes: the four machines' sources read
// first (each machine's stores reach only its own registers, and the sources are no channel
// the stores write), then each store made on the four, then each machine's MOV.
template <uint32_t Opcode, uint32_t StepOp, uint32_t FromResult>
[[gnu::target("avx2")]] OS_VECTOR_CALLS void wide_math16(const zirc_wide_insn &w, const zirc_wide_bases &bases) {
    const vf x = load16(bases, w.region[0], w.src[0][0]);
    const vf y = two_sources(Opcode) ? load16(bases, w.region[1], w.src[1][0]) : x;
    const vf o = StepOp == 0 || FromResult == 3u ? x : load16(bases, w.region[2], w.src[2][0]);
    const vf r = body16<Opcode>(x, y);
    for (uint32_t k = 0; k < w.channel_count; ++k) store16(bases, w.region[3], w.dst[k], r);
    if constexpr (StepOp != 0) {
        const vf p = FromResult & 1u ? r : o, q = FromResult & 2u ? r : o;
        const vf v = StepOp == ZIRC_OPCODE_ADD ? zirc_math::lanes16::add_keep(p, q) : zirc_math::lanes16::mul_keep(p, q);
        store16(bases, w.region[3], w.dst[1], v);
        if (w.then_move)
            for (uint32_t m = 0; m < 4; ++m) move_after(w, bases[m]);
    }
}
#endif
#undef ZIRC_WIDE_MATH_BODY

template <uint32_t Opcode, uint32_t StepOp, uint32_t FromResult>
zirc_wide_handler math_form() {
#if ZIRC_MATH_LANES8
    if (util_get_cpu_features()->flags & CPU_FEATURE_AVX2) return wide_math16<Opcode, StepOp, FromResult>;
#endif
    return wide_math4<Opcode, StepOp, FromResult>;
}

template <uint32_t Opcode>
zirc_wide_handler math_form(uint32_t step_op, uint32_t from_result) {
    if (step_op == 0) return math_form<Opcode, 0, 0>();
    const bool add = step_op == ZIRC_OPCODE_ADD;
    switch (from_result) {
    case 1: return add ? math_form<Opcode, ZIRC_OPCODE_ADD, 1>() : math_form<Opcode, ZIRC_OPCODE_MUL, 1>();
    case 2: return add ? math_form<Opcode, ZIRC_OPCODE_ADD, 2>() : math_form<Opcode, ZIRC_OPCODE_MUL, 2>();
    default: return add ? math_form<Opcode, ZIRC_OPCODE_ADD, 3>() : math_form<Opcode, ZIRC_OPCODE_MUL, 3>();
    }
}

}  // namespace

zirc_wide_handler zirc_interp_wide_math_handler(const zirc_exec_insn &e, uint32_t after, zirc_wide_math_shape *shape) {
    *shape = {};
    switch (e.opcode) {
    case ZIRC_OPCODE_EX2: case ZIRC_OPCODE_LG2: case ZIRC_OPCODE_POW: case ZIRC_OPCODE_SIN: case ZIRC_OPCODE_COS:
    case ZIRC_OPCODE_TAN: case ZIRC_OPCODE_ASIN: case ZIRC_OPCODE_ACOS: case ZIRC_OPCODE_ATAN: case ZIRC_OPCODE_ATAN2:
        break;
    default: return nullptr;
    }
    if (!e.handler || e.chain || e.channel_count == 0) return nullptr;
    bool pow = false, log_first = false;
    uint32_t from_result = 0;
    const zirc_exec_insn *step = zirc_interp_step_of(e, after, true, &pow, &log_first, &from_result);
    // Only where e's handler is the form these records stand for: the step form (not a pow's
    // sequence, whose LG2 has its own record) or the plain one without the trailing MOV.
    if (!step || pow || e.handler != zirc_interp_step_handler(e, after, true).single) {
        if (e.then || e.handler != zirc_interp_plain_handler(e).single) return nullptr;
        step = nullptr;
        from_result = 0;
    }
    shape->sources = two_sources(e.opcode) ? 2 : 1;
    shape->step = step;
    shape->from_result = from_result;
    const uint32_t step_op = step ? step->opcode : 0;
    switch (e.opcode) {
    case ZIRC_OPCODE_EX2: return math_form<ZIRC_OPCODE_EX2>(step_op, from_result);
    case ZIRC_OPCODE_LG2: return math_form<ZIRC_OPCODE_LG2>(step_op, from_result);
    case ZIRC_OPCODE_POW: return math_form<ZIRC_OPCODE_POW>(step_op, from_result);
    case ZIRC_OPCODE_SIN: return math_form<ZIRC_OPCODE_SIN>(step_op, from_result);
    case ZIRC_OPCODE_COS: return math_form<ZIRC_OPCODE_COS>(step_op, from_result);
    case ZIRC_OPCODE_TAN: return math_form<ZIRC_OPCODE_TAN>(step_op, from_result);
    case ZIRC_OPCODE_ASIN: return math_form<ZIRC_OPCODE_ASIN>(step_op, from_result);
    case ZIRC_OPCODE_ACOS: return math_form<ZIRC_OPCODE_ACOS>(step_op, from_result);
    case ZIRC_OPCODE_ATAN: return math_form<ZIRC_OPCODE_ATAN>(step_op, from_result);
    default: return math_form<ZIRC_OPCODE_ATAN2>(step_op, from_result);
    }
}
