// The interpreter's bind-time instruction records and the operand fast paths its files share.
#pragma once

#include <cstdint>
#include <cstring>

#include "os/os_vector_calls.h"
#include "pipe/zirc/zirc_interp.h"

enum zirc_src_kind : uint8_t {
    ZIRC_SRC_DIRECT,    // base points at the register (or at the zero register)
    ZIRC_SRC_CONSTANT,  // a constant-buffer word at a fixed index and buffer
    ZIRC_SRC_GENERAL,   // indirect or dimension-indirect: resolved per lane at run time
};

enum zirc_dst_kind : uint8_t {
    ZIRC_DST_DIRECT,   // base points at the register
    ZIRC_DST_DISCARD,  // NULL file, or a register outside its file: the store is dropped
    ZIRC_DST_GENERAL,  // indirect, or an output of a geometry program (output_base applies)
};

struct zirc_exec_src {
    const zirc_channel *base;
    const zirc_channel *channel[4];  // DIRECT: base with the swizzle applied, one per channel
    const zirc_decoded_operand *op;
    int32_t index;
    uint32_t buffer;
    uint8_t kind;
    uint8_t swizzle[4];
    uint8_t absolute;
    uint8_t negate;
    uint8_t plain;  // DIRECT without modifiers: channel[c] is the value, read in place
    // DIRECT: the float modifiers as bit operations, value = (bits & and_mask) ^ xor_mask.
    uint32_t and_mask;
    uint32_t xor_mask;
    // GENERAL with an indirect first index from an address or temporary register and a fixed
    // second one: the channel the offsets are read from (the zero register when that register
    // lies outside its file), the source's file and its fixed second index; else null.
    const zirc_channel *address;
    int32_t dim;
    uint32_t file;
};

struct zirc_exec_dst {
    zirc_channel *base;
    const zirc_decoded_operand *op;
    uint8_t kind;
    uint8_t write_mask;
};

// zirc_exec_insn::lane_uniform of a uniform loop's record whose stores nothing reads.
constexpr uint8_t ZIRC_UNIFORM_UNREAD = 2;

struct zirc_exec_insn;
// The alignment of a machine and of its register arrays (inputs, outputs, immediates, hoisted
// registers): each register's 64 bytes on one cache line of its own, wherever the heap puts
// the block. At the heap's 16, the four machines' registers fell across lines by the sizes of
// blocks allocated long before (a context's sampler records): the same shading pass through
// the DLL measured 13% slower for 12 KB more allocated at context creation.
constexpr uint32_t ZIRC_REG_ALIGNMENT = 64;

// Runs one instruction; next is the index of the instruction after it, current its own.
// The handlers are a chain of short vector functions called once per instruction and quad:
// they, the run loops that call them and the functions of the interpreter they call take
// OS_VECTOR_CALLS, so that the vector registers are saved once by the caller of a run (the
// shading stage's batch) and not by each handler. A function of the build's own convention
// called from the chain would save them again on each call, and MinGW GCC 12 stops with an
// internal error on some of those.
using zirc_exec_handler = void(OS_VECTOR_CALLS *)(zirc_interp *m, const zirc_exec_insn &e, int32_t *next, int32_t current);
// Runs one instruction of a straight run or block on both machines of a pair (every lane of
// both live): a's record on ma, then b's on mb, in one call instead of two.
using zirc_exec_pair_handler = void(OS_VECTOR_CALLS *)(zirc_interp *ma, const zirc_exec_insn &a, zirc_interp *mb,
                                                       const zirc_exec_insn &b);
// A handler and its pair form; single is null when the instruction has no handler of the kind.
struct zirc_exec_forms {
    zirc_exec_handler single;
    zirc_exec_pair_handler pair;
};

struct zirc_exec_insn {
    zirc_exec_handler handler;  // the operation's code, chosen at bind
    zirc_exec_pair_handler pair;  // straight runs and blocks: handler's pair form, or null
    const zirc_decoded_insn *insn;
    uint32_t opcode;
    uint8_t saturate;
    uint8_t write_mask;    // of the first destination
    uint8_t plain_store;   // the first destination is DIRECT and the result is not saturated
    uint8_t plain_sources;  // bit s: src[s] is plain
    uint8_t direct_sources; // bit s: src[s] is DIRECT
    uint8_t channel_count; // the channels of write_mask, in order
    uint8_t channels[4];
    uint8_t merged;        // straight runs: folded into the instruction before it, which does its work
    uint8_t plain;         // straight runs: has a plain handler
    // Straight runs and blocks: the plain MOV this instruction's handler does next, or for a
    // UARL the MOV from a constant register addressed by it (zirc_interp_address_handler).
    const zirc_exec_insn *then;
    uint8_t chain;         // straight runs: the MADs right after this one that its handler does too
    uint8_t loads;         // zirc_interp_address_handler: the MOVs it does (e.then, then every second record)
    uint8_t whole_loads;   // zirc_interp_address_handler: each of those MOVs is one zirc_interp_whole_indexed accepts
    uint32_t straight_next;  // straight runs and blocks: the next instruction that is not merged (or the end)
    uint32_t block_end;      // programs with flow: at a block's first instruction, one past its last; else 0
    // At a BGNLOOP whose loop is a block (or nothing), an IF or UIF before BRK and ENDIF (its
    // exit test), then a block (or nothing) and the ENDLOOP: the index of the test and of the
    // ENDLOOP (zirc_interp_tested_loop); else 0. Also at a loop whose second block is followed
    // by conditions before its ENDLOOP (IF or UIF, ELSE, ENDIF and blocks, nothing else that
    // steers): those loops keep the general handler and run by their blocks only when uniform.
    uint32_t loop_test;
    uint32_t loop_end;
    // With loop_test set: the index after the second block, where the conditions start
    // (loop_end when there are none, the loops zirc_interp_tested_loop runs).
    uint32_t loop_tail;
    // Straight runs and blocks, at a tap's ADD (zirc_interp_tap_run_handler): the taps from it
    // on its handler does (a run; else 0); the records from it to the next tap's ADD (at a run's
    // taps but its last); whether the run makes its ADD's and TEX's stores (some later tap does
    // not write over them). In the space before dst, which keeps the fields above in their places.
    uint8_t taps;
    uint8_t tap_next;
    uint8_t tap_stores;
    // At a BGNLOOP with loop_test set: its exit test reads only values the same in every lane
    // of every quad of a run (zirc_interp_find_uniform). At a record of such a loop's blocks in
    // m->fast: it and the records merged into it store only such values, into temporaries
    // (ZIRC_UNIFORM_UNREAD: into channels no instruction of the program reads).
    uint8_t lane_uniform;
    // With lane_uniform: the entries of zirc_interp::uniform_copies, from copy_first on, that
    // name the registers a batch copies from its first machine to the others: at a block
    // record right after it (those a record of another kind reads or stores into), at a
    // BGNLOOP when the loop is left (the others the loop's uniform records store into).
    uint32_t copy_count;
    uint32_t copy_first;
    // At a BGNLOOP with lane_uniform: its entry in zirc_interp::uniform_traces.
    uint32_t trace;
    zirc_exec_dst dst[2];
    zirc_exec_src src[5];
    // A MOV from a constant register addressed by a register: the staged copies of registers
    // window_first .. window_first + window_count - 1 of the buffer it reads (those of the
    // declaration its fixed index lies in), one after the other; null when they are not staged.
    const zirc_reg *window;
    int32_t window_first;
    uint32_t window_count;
};

// A fragment input declaration decoded for the runs. Mode: a ZIRC_INTERPOLATE_* value, or
// ZIRC_FILL_FACE (channel x of the first register takes the face value).
constexpr uint8_t ZIRC_FILL_FACE = ZIRC_INTERPOLATE_COUNT;
struct zirc_input_fill {
    uint16_t first;
    uint16_t end;  // one past the last register, inside the input file
    uint8_t mode;
    uint8_t usage;
};

// Per-lane select masks for the sixteen lane masks: lane l is all ones when bit l is set.
extern const zirc_channel zirc_lane_select[16];
extern const zirc_reg zirc_zero_reg;

void zirc_interp_prepare(zirc_interp *m);
void zirc_interp_read_general(zirc_interp *m, const zirc_exec_src &src, uint32_t channel, zirc_channel *out);
// The channel each lane of a destination that is not a plain register stores into (null: the
// lane's store is dropped); an indirect destination is addressed lane by lane.
void zirc_interp_dest_lanes(zirc_interp *m, const zirc_exec_dst &dst, uint32_t channel, zirc_channel *targets[4]);
// Fills the staged constant registers from the current buffers; the first run after a bind or
// after new constants does it.
void zirc_interp_stage_constants(zirc_interp *m);

inline void zirc_apply_modifiers(const zirc_exec_src &src, bool integer, zirc_channel *v) {
    if (integer) {
        if (src.absolute)
            for (int l = 0; l < 4; ++l) v->u[l] = v->i[l] < 0 ? 0u - v->u[l] : v->u[l];
        if (src.negate)
            for (int l = 0; l < 4; ++l) v->u[l] = 0u - v->u[l];
    } else {
        if (src.absolute)
            for (int l = 0; l < 4; ++l) v->u[l] &= 0x7FFFFFFFu;
        if (src.negate)
            for (int l = 0; l < 4; ++l) v->u[l] ^= 0x80000000u;
    }
}

// The operand helpers below sit in every instruction's inner loop: they are always inlined.
#define ZIRC_INLINE inline __attribute__((always_inline))

// The plain MOV folded into the instruction before it (zirc_exec_insn::then), done right after
// that instruction's stores: its sources are read first, then its channels stored.
ZIRC_INLINE void zirc_interp_move_then(const zirc_exec_insn &e) {
    const zirc_exec_insn &g = *e.then;
    if (g.write_mask == 0xF) {
        const zirc_channel v0 = *g.src[0].channel[0], v1 = *g.src[0].channel[1], v2 = *g.src[0].channel[2],
                           v3 = *g.src[0].channel[3];
        g.dst[0].base[0] = v0;
        g.dst[0].base[1] = v1;
        g.dst[0].base[2] = v2;
        g.dst[0].base[3] = v3;
        return;
    }
    zirc_channel v[4];
    for (uint32_t k = 0; k < g.channel_count; ++k) v[k] = *g.src[0].channel[g.channels[k]];
    for (uint32_t k = 0; k < g.channel_count; ++k) g.dst[0].base[g.channels[k]] = v[k];
}

// Channel c of a source without modifiers.
ZIRC_INLINE void zirc_interp_read_operand(zirc_interp *m, const zirc_exec_src &src, uint32_t channel, zirc_channel *out) {
    switch (src.kind) {
    case ZIRC_SRC_DIRECT:
        *out = *src.channel[channel];
        return;
    case ZIRC_SRC_CONSTANT: {
        // Whole-word reads inside the buffer only; anything else reads 0.
        uint32_t word = 0;
        const uint64_t pos = static_cast<uint64_t>(src.index) * 4u + src.swizzle[channel];
        if (pos * 4u + 4u <= m->const_sizes[src.buffer] && m->const_buffers[src.buffer])
            std::memcpy(&word, static_cast<const uint8_t *>(m->const_buffers[src.buffer]) + pos * 4u, 4);
        for (int l = 0; l < 4; ++l) out->u[l] = word;
        return;
    }
    default:
        zirc_interp_read_general(m, src, channel, out);
        return;
    }
}

ZIRC_INLINE void zirc_interp_read_source(zirc_interp *m, const zirc_exec_src &src, uint32_t channel, bool integer,
                                        zirc_channel *out) {
    zirc_interp_read_operand(m, src, channel, out);
    if (src.absolute | src.negate) zirc_apply_modifiers(src, integer, out);
}

// Channel c of a source, read in place when the register can be (a direct operand without
// modifiers), else resolved into scratch.
ZIRC_INLINE const zirc_channel *zirc_source(zirc_interp *m, const zirc_exec_src &src, uint32_t channel, bool integer,
                                            zirc_channel *scratch) {
    if (src.plain) return src.channel[channel];
    zirc_interp_read_source(m, src, channel, integer, scratch);
    return scratch;
}

// Channel c of a DIRECT source: in place without modifiers, else modified into scratch.
ZIRC_INLINE const zirc_channel *zirc_source_direct(const zirc_exec_src &src, uint32_t channel, bool integer,
                                                   zirc_channel *scratch) {
    const zirc_channel *v = src.channel[channel];
    if (src.plain) return v;
    if (integer) {
        *scratch = *v;
        zirc_apply_modifiers(src, true, scratch);
    } else {
        for (int l = 0; l < 4; ++l) scratch->u[l] = (v->u[l] & src.and_mask) ^ src.xor_mask;
    }
    return scratch;
}

// Stores one channel under exec_mask, saturating when the instruction asks for it.
ZIRC_INLINE void zirc_interp_write_channel(zirc_interp *m, const zirc_exec_insn &e, uint32_t d, uint32_t channel,
                                          const zirc_channel &v) {
    if (d == 0 && e.plain_store && m->exec_mask == 0xF) {
        e.dst[0].base[channel] = v;  // the common case: a register, every lane live, no clamping
        return;
    }
    const zirc_exec_dst &dst = e.dst[d];
    zirc_channel *target;
    if (dst.kind == ZIRC_DST_DIRECT) {
        target = &dst.base[channel];
    } else if (dst.kind == ZIRC_DST_DISCARD) {
        return;
    } else {
        zirc_channel *targets[4];
        zirc_interp_dest_lanes(m, dst, channel, targets);
        if (targets[0] != targets[1] || targets[0] != targets[2] || targets[0] != targets[3]) {
            // Lanes addressing different registers store one by one.
            zirc_channel value = v;
            const uint32_t live = m->exec_mask & 0xF;
            for (int l = 0; l < 4; ++l) {
                if (e.saturate) value.f[l] = value.f[l] < 0.0f ? 0.0f : (value.f[l] > 1.0f ? 1.0f : value.f[l]);
                if ((live & (1u << l)) && targets[l]) targets[l]->u[l] = value.u[l];
            }
            return;
        }
        if (!(target = targets[0])) return;
    }
    if (!e.saturate && m->exec_mask == 0xF) {
        *target = v;  // the common case: every lane live, no clamping
        return;
    }
    zirc_channel value = v;
    if (e.saturate) {
        for (int l = 0; l < 4; ++l) {
            const float f = value.f[l];
            value.f[l] = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
        }
    }
    const zirc_channel &sel = zirc_lane_select[m->exec_mask & 0xF];
    for (int l = 0; l < 4; ++l) target->u[l] = (value.u[l] & sel.u[l]) | (target->u[l] & ~sel.u[l]);
}

// Sizes of the caller's arrays: given with the setters, or the documented sizes when the
// caller stored the pointer itself.
inline uint32_t zirc_primitive_capacity(const zirc_interp *m) {
    return m->primitive_count_capacity ? m->primitive_count_capacity : ZIRC_INTERP_PRIMITIVE_COUNTS;
}
inline uint32_t zirc_plane_capacity(const zirc_interp *m) {
    return m->plane_coef_count ? m->plane_coef_count : ZIRC_INTERP_INPUTS;
}

// Flow control, kill, geometry output and textures (zirc_interp_flow.cpp, zirc_interp_tex.cpp).
OS_VECTOR_CALLS void zirc_interp_flow(zirc_interp *m, const zirc_exec_insn &e, int32_t *next, int32_t current);
// The handler of a flow instruction: one of its own for the instructions of loops and
// conditions, zirc_interp_flow for the others.
zirc_exec_handler zirc_interp_flow_handler(uint32_t opcode);
// The handler of an IF or UIF followed by BRK and ENDIF, which does all three and goes on
// after the ENDIF.
zirc_exec_handler zirc_interp_break_if_handler(uint32_t opcode);
OS_VECTOR_CALLS void zirc_interp_texture(zirc_interp *m, const zirc_exec_insn &e);
// The handler of a TEX of one or two coordinates, or a TEX or TXL of a cube map or 2-D array,
// from a register through a fixed unit without offsets, or of a TXQ from a register through a
// fixed unit, stored as it is (it takes zirc_interp_texture's way when a lane is not live); null
// for any other instruction.
zirc_exec_forms zirc_interp_texture_handler(const zirc_exec_insn &e);
// Whether e has the handler zirc_interp_texture_handler gives a TEX of `coords` coordinates.
bool zirc_interp_samples_live(const zirc_exec_insn &e, uint32_t coords);
// That TEX with every lane live: the coordinates go to the sampler as they are read (modifiers
// applied as on floats), through the batch's quad fetch of the unit when it has one, and the
// written channels are stored.
ZIRC_INLINE uint32_t zirc_interp_sample_unit(const zirc_exec_insn &e) {
    return static_cast<uint32_t>(zirc_get_s16(e.insn->src[1].register_word, ZIRC_SRC_INDEX));
}
// The coordinates of such a TEX: s, and t (zeros for one coordinate).
template <uint32_t Coords>
ZIRC_INLINE void zirc_interp_sample_coords(const zirc_exec_insn &e, zirc_channel scratch[2], const zirc_channel **s,
                                           const zirc_channel **t) {
    *s = zirc_source_direct(e.src[0], 0, false, &scratch[0]);
    *t = Coords == 2 ? zirc_source_direct(e.src[0], 1, false, &scratch[1]) : &zirc_zero_reg.c[0];
}
ZIRC_INLINE void zirc_interp_store_sampled(const zirc_exec_insn &e, const float rgba[4][4]) {
    for (uint32_t k = 0; k < e.channel_count; ++k)
        std::memcpy(e.dst[0].base[e.channels[k]].f, rgba[e.channels[k]], sizeof(zirc_channel));
}
// One quad's implicit-level sample of unit at s, t through the batch's direct fetch when the
// unit has one, else the sample hook (zeros without a sampler).
ZIRC_INLINE void zirc_interp_sample_at(zirc_sampler *zs, uint32_t unit, const float s[4], const float t[4], float rgba[4][4]) {
    const zirc_channel *const zero = &zirc_zero_reg.c[0];
    static constexpr int8_t no_offsets[3] = {0, 0, 0};
    if (zs && unit < ZIRC_INTERP_SAMPLER_VIEWS && ((zs->direct_mask >> unit) & 1u)) {
        zs->direct[unit].fetch(zs->direct[unit].level, s, t, rgba);
    } else {
        std::memset(rgba, 0, sizeof(float) * 16);
        if (zs && zs->sample_quad)
            zs->sample_quad(zs, unit, unit, s, t, zero->f, zero->f, zero->f, nullptr, no_offsets, ZIRC_SAMPLE_IMPLICIT, rgba);
    }
}
template <uint32_t Coords>
ZIRC_INLINE void zirc_interp_sample_live(zirc_interp *m, const zirc_exec_insn &e) {
    zirc_channel scratch[2];
    const zirc_channel *s, *t;
    zirc_interp_sample_coords<Coords>(e, scratch, &s, &t);
    alignas(16) float rgba[4][4];
    zirc_interp_sample_at(m->sampler, zirc_interp_sample_unit(e), s->f, t->f, rgba);
    zirc_interp_store_sampled(e, rgba);
}
// That TEX on both machines of a pair (every lane of both live, one program, one sampler):
// through the unit's two-quad fetch when the batch has one, else on each machine in turn.
template <uint32_t Coords>
ZIRC_INLINE void zirc_interp_sample_live_pair(zirc_interp *ma, const zirc_exec_insn &a, zirc_interp *mb,
                                              const zirc_exec_insn &b) {
    zirc_sampler *const zs = ma->sampler;
    const uint32_t unit = zirc_interp_sample_unit(a);
    if (!zs || zs != mb->sampler || unit >= ZIRC_INTERP_SAMPLER_VIEWS || !((zs->direct_mask >> unit) & 1u) ||
        !zs->direct[unit].fetch_pair) {
        zirc_interp_sample_live<Coords>(ma, a);
        zirc_interp_sample_live<Coords>(mb, b);
        return;
    }
    zirc_channel scratch_a[2], scratch_b[2];
    const zirc_channel *sa, *ta, *sb, *tb;
    zirc_interp_sample_coords<Coords>(a, scratch_a, &sa, &ta);
    zirc_interp_sample_coords<Coords>(b, scratch_b, &sb, &tb);
    alignas(16) float ra[4][4], rb[4][4];
    zs->direct[unit].fetch_pair(zs->direct[unit].level, sa->f, ta->f, ra, sb->f, tb->f, rb);
    zirc_interp_store_sampled(a, ra);
    zirc_interp_store_sampled(b, rb);
}
// The units the bound program's TEX may read through zirc_sampler::direct (zirc_interp::direct_units).
uint32_t zirc_interp_direct_units(const zirc_interp *m);
zirc_exec_handler zirc_interp_handler(uint32_t opcode);
// The handler of an instruction of a straight run (every lane live) whose sources are
// registers read as they are and whose result is stored as it is, for the common operations,
// followed by the e.chain MADs after it and then the MOV e.then when those are set; null for
// any other instruction.
zirc_exec_forms zirc_interp_plain_handler(const zirc_exec_insn &e);
// The handler of a saturated MOV of a straight run or block from a register read as it is into
// a register (the clamp of a smoothstep or of a colour); null for any other instruction. Not a
// plain handler: no MOV is folded into it, and it is no plain copy.
zirc_exec_forms zirc_interp_saturate_handler(const zirc_exec_insn &e);
// The handler of a plain LG2 of a straight run or block followed right after it by a plain MUL
// of one channel, one of whose sources (and only one) reads a channel the LG2 wrote, and right
// after that by a plain EX2 of the MUL's channel (what a pow lowers to), none of them with the
// chain or, but for the EX2, the trailing MOV: it does all three in order; null for any other
// instruction.
zirc_exec_forms zirc_interp_pow_handler(const zirc_exec_insn &e);
// The handler of a plain EX2, LG2, POW or trigonometric function of one channel of a straight
// run or block, or of a pow's sequence of the zirc_interp_pow_handler form ending in an EX2 of
// one channel, neither with the trailing MOV, followed right after it by a plain ADD or MUL of
// one channel without the chain with a source that reads the channel the transcendental wrote
// (a step such as exp2(x) - 1.0 or pow(x, k) * s): it does both in order, and its pair form on
// AVX2 hands the result to the step in a register; null for any other instruction. After: the
// records of the run after e; folded: whether the step is merged into e already (the
// handler's question after the folds, which merge it), else not merged.
zirc_exec_forms zirc_interp_step_handler(const zirc_exec_insn &e, uint32_t after, bool folded);
// The step zirc_interp_step_handler(e, after, folded) does after e's transcendental (null
// where it has none): whether the transcendental is a pow's sequence (log_first: its MUL's
// first source is the one the LG2 wrote), and which of the step's sources read the
// transcendental's result (from_result, bit s: source s).
const zirc_exec_insn *zirc_interp_step_of(const zirc_exec_insn &e, uint32_t after, bool folded, bool *pow, bool *log_first,
                                          uint32_t *from_result);
// The handler of an instruction of a straight run or block whose sources are registers with
// or without modifiers and whose result is stored as it is, for the common operations; null
// for any other instruction.
zirc_exec_forms zirc_interp_direct_handler(const zirc_exec_insn &e);
// The handler of an ADD of two channels of a straight run or block whose sources are registers
// with or without modifiers and whose result is stored as it is, followed right after it by a
// TEX with the zirc_interp_samples_live form of two coordinates and then by a plain MAD of
// three or four channels, that does all three in order; null for any other instruction.
zirc_exec_forms zirc_interp_tap_handler(const zirc_exec_insn &e);
// The most taps one run handler does.
constexpr uint32_t ZIRC_TAP_RUN_MAX = 16;
// The handler of e.taps taps from e on (three records each and NOPs between them, every one with the
// zirc_interp_tap_handler form and the run shape fold_taps checks), that does them as one: the
// ADDs first, the quads of all taps read by one call of the unit's zirc_quad_fetch::fetch_many
// when the batch has it, the weighted sums kept in registers and the ADDs' and TEXs' stores made
// in order; tap by tap without that fetch.
zirc_exec_forms zirc_interp_tap_run_handler(const zirc_exec_insn &e);
// The handler of an instruction with an operand form that has a handler of its own (a MOV
// from a constant register addressed by a register, a TEX or TXQ from a register), which
// takes the general handler's way whenever its own does not apply; null for any other
// instruction.
zirc_exec_forms zirc_interp_steered_handler(const zirc_exec_insn &e);
// Whether e is a MOV from a constant register addressed by a register, by the steered handler.
bool zirc_interp_indexed_constant(const zirc_exec_insn &e);
// Whether e is a plain UARL of one channel and g a MOV from a constant register addressed by
// that channel (by the steered handler).
bool zirc_interp_indexed_by(const zirc_exec_insn &e, const zirc_exec_insn &g);
// The handler of such a UARL of a straight run or block that also does the e.loads MOVs at
// e.then, e.then + 2, ...: the MOV right after it, and each MOV after a UARL of the same
// register into the same address as e's, none of them writing either; with e.whole_loads,
// a MOV's register inside its window is copied whole.
zirc_exec_forms zirc_interp_address_handler();
// Whether a MOV from a constant register addressed by a register stores all four channels of
// the register as they are and has a staged window.
bool zirc_interp_whole_indexed(const zirc_exec_insn &g);
void zirc_interp_update_exec(zirc_interp *m);
// Marks the counted loops of a fragment program whose exit tests, and the block records whose
// stores, are of values the same in every lane of every quad of a run: those made only from
// immediates, constants (also at an index of such a value) and such values, by operations of
// one lane, stored by every lane (outside conditions, switches and other loops; a loop's
// conditions after its second block clear what they store), in a program
// without subroutine calls or returns. Sets zirc_interp::uniform_loops. Called by the
// preparation after the counted loops are found.
void zirc_interp_find_uniform(zirc_interp *m);
// The register slot of a temporary or address register (the address file lies in the reserved
// temporaries), or -1 for any other file or an index outside the machine's array.
int32_t zirc_interp_register_slot(uint32_t file, int32_t index);
// Frees the uniform loops' copy lists and traces; no loop is uniform after it.
void zirc_interp_free_uniform(zirc_interp *m);
// Calls mark(slot, write mask) for each temporary or address register instruction k stores
// into; false for an indirect store into those files (it may name any of them).
template <typename Mark>
bool zirc_interp_visit_stores(const zirc_interp *m, uint32_t k, Mark mark) {
    const zirc_decoded_insn &insn = m->instructions[k];
    const uint32_t dsts = zirc_get(insn.insn_word, ZIRC_INSN_NUM_DST);
    for (uint32_t d = 0; d < dsts && d < 2; ++d) {
        const zirc_token r = insn.dst[d].register_word;
        const uint32_t file = zirc_get(r, ZIRC_DST_FILE);
        if (file != ZIRC_FILE_TEMPORARY && file != ZIRC_FILE_ADDRESS) continue;
        if (zirc_get(r, ZIRC_DST_INDIRECT)) return false;
        const int32_t slot = zirc_interp_register_slot(file, zirc_get_s16(r, ZIRC_DST_INDEX));
        if (slot >= 0) mark(static_cast<uint32_t>(slot), zirc_get(r, ZIRC_DST_WRITE_MASK));
    }
    return true;
}
// Sets dead[slot] to the channels of each temporary or address register whose values when the
// uniform loop at `loop` is left no instruction reads, in this run or a later one: each read
// of them anywhere in the program follows a store in its block (or in the block its steering
// instruction ends), or the block right after the loop stores them before reading them. A
// program that reads those files indirectly has none.
void zirc_interp_dead_after_loop(const zirc_interp *m, const zirc_exec_insn &loop, uint8_t dead[ZIRC_INTERP_TEMP_COUNT]);

// A register a uniform loop's batch copies from its first machine to the others: the
// temporary (or address register, in the reserved temporaries) at slot, the channels of mask.
struct zirc_uniform_copy {
    uint16_t slot;
    uint8_t mask;
    // A copy made when the loop is left of channels only its second block stores: made only
    // when that block ran (a loop left at its first test leaves them as each machine had them).
    // After the loop's other copies.
    uint8_t second;
};
// The copies a uniform loop at `loop` makes when it is left after `iterations` runs of its
// second block (zirc_exec_insn::copy_first on).
inline uint32_t zirc_interp_exit_copies(const zirc_interp *m, const zirc_exec_insn &loop, uint32_t iterations) {
    if (iterations) return loop.copy_count;
    uint32_t n = 0;
    while (n < loop.copy_count && !m->uniform_copies[loop.copy_first + n].second) ++n;
    return n;
}

// The values a uniform loop's uniform records copied, iteration by iteration, and those it
// copied when it was left: the same for every batch of quads while the constants stay (they
// are made from immediates and constants only). Recorded by the first batch that runs the loop
// after a bind or new constants (while they fit in `capacity` words of zirc_interp::
// uniform_trace_words, one word a channel), then kept in `words` (room for `room` words, made
// or grown when a trace needs more) and replayed by the batches after it.
struct zirc_uniform_trace {
    uint32_t *words;
    uint32_t room;
    uint32_t capacity;
    uint32_t iterations;  // of the second block; the first block runs one more time
    uint32_t const_serial;  // of the constants recorded with
    uint8_t valid;
    // What a replay does in the first block (zirc_interp::uniform_steps from steps_first to
    // steps_middle) and in the second (to steps_end), in order.
    uint32_t steps_first;
    uint32_t steps_middle;
    uint32_t steps_end;
    // Counted up each time a batch records the trace whole.
    uint32_t recorded;
    // The flat run made for the recording counted by flat_recorded (zirc_interp_flat_ready; 0:
    // none tried), flat_count records, null when the loop has none.
    struct zirc_wide_insn *flat;
    uint32_t flat_count;
    uint32_t flat_recorded;
    zirc_channel *flat_values;
    // The words of the last first block's copies and of the second block's of the iteration
    // before it (with iterations), from the trace's first word.
    uint32_t flat_final;
    uint32_t flat_second;
    // What the flat run leaves in the copied registers of the four machines: each channel a
    // later read may see set once from its last word of the trace (the copies of the last
    // iterations and those made when the loop is left), flat_restore_count of them.
    struct zirc_flat_restore *flat_restores;
    uint32_t flat_restore_count;
};
// One channel a flat run sets on the four machines: the register slot, the channel and the
// word of the trace (from its first) it takes.
struct zirc_flat_restore {
    uint16_t slot;
    uint8_t channel;
    uint32_t word;
};

// One step of a uniform loop's replay: the record at `record` run on every machine by its
// lanes (lanes set: a record of values of each lane), or the copies of the uniform record at
// `record` set from the trace (copy_first and copy_count as in its zirc_exec_insn). Uniform
// records with no copies have no step: kept in one short array, a replay does not walk the
// loop's records.
struct zirc_uniform_step {
    uint32_t record;
    uint32_t copy_first;
    uint32_t copy_count;
    uint32_t lanes;
};
// Keeps the `count` words a uniform loop recorded whole into zirc_interp::uniform_trace_words
// in t.words, growing its area when they need more; false (the trace is not replayed) when the
// traces together would pass ZIRC_TRACE_KEPT_WORDS or without memory.
bool zirc_interp_keep_trace(zirc_interp *m, zirc_uniform_trace &t, uint32_t count);

// Finds the bound fragment program's instructions computed once (zirc_interp::hoisted), points
// their readers at hoist_regs and leaves out of the runs (as NOPs) those whose temporaries no
// reader needs any more. Called by the preparation before the fast forms.
void zirc_interp_hoist(zirc_interp *m);
void zirc_interp_free_hoisted(zirc_interp *m);
// Computes the hoisted instructions from the current constants and sampler.
void zirc_interp_run_hoisted(zirc_interp *m);
// The lanes whose condition of an IF or UIF holds, as bits.
uint32_t zirc_interp_test_lanes(zirc_interp *m, const zirc_exec_insn &e);
// Whether the stacks a BGNLOOP and an IF push have room for one more entry each.
bool zirc_interp_loop_room(const zirc_interp *m);
// What a BGNLOOP at instruction current does: the masks and the loop's start pushed, the loop
// counting its iterations from `budget` (ZIRC_LOOP_BUDGET, less what a fast form already ran).
void zirc_interp_enter_loop(zirc_interp *m, int32_t current, uint32_t budget);
// The handler of a BGNLOOP with loop_test set (zirc_interp.cpp): with every lane live it runs
// the loop's blocks itself while the exit test holds in every lane or in none, and leaves the
// rest of the loop to the general handlers from the test on once it holds in some lanes.
OS_VECTOR_CALLS void zirc_interp_tested_loop(zirc_interp *m, const zirc_exec_insn &e, int32_t *next, int32_t current);

// Four machines bound to one straight program in one call (zirc_interp_run_pairs): one compact
// record per instruction for the four, each operand a byte offset from the start of a region
// (the machine itself, its inputs, outputs, immediates, hoisted registers, or the zero
// register), which every machine has at its own address. The four machines' records take
// zirc_exec_insn's 600 bytes each, four times over, for every instruction of a long program:
// more than the processor's second-level cache holds, so each batch read them from memory.
enum zirc_wide_region : uint8_t {
    ZIRC_WIDE_MACHINE,
    ZIRC_WIDE_INPUTS,
    ZIRC_WIDE_OUTPUTS,
    ZIRC_WIDE_IMMEDIATES,
    ZIRC_WIDE_HOISTED,
    ZIRC_WIDE_ZERO,
    // A uniform loop's values as its flat replay reads them (zirc_uniform_trace::flat_values),
    // the same array for the four: only read.
    ZIRC_WIDE_FLAT,
    ZIRC_WIDE_REGIONS,
};
// The start of each region of each of the four machines, taken at each run.
using zirc_wide_bases = char *[4][ZIRC_WIDE_REGIONS];
struct zirc_wide_insn;
// Does one instruction on the four machines, on each what the instruction's own handler does.
using zirc_wide_handler = void(OS_VECTOR_CALLS *)(const zirc_wide_insn &w, const zirc_wide_bases &bases);
struct zirc_wide_insn {
    zirc_wide_handler run;  // null: the instruction's own forms, on each pair of machines
    uint32_t index;         // of the instruction in zirc_interp::prepared
    uint8_t region[4];      // of src[0..2] and of the destination
    // Read k of source n is at src[n][k] bytes from its region's start, read as (bits &
    // and_mask[n]) ^ xor_mask[n] (the float modifiers; no change for a plain source): channel k
    // for the operations that read channels by number (dot products, scalar operations), else
    // the channel the k-th written channel reads. Written channel k of the destination is at
    // dst[k].
    uint32_t and_mask[3];
    uint32_t xor_mask[3];
    int32_t src[3][4];
    int32_t dst[4];
    // A pow's sequence (LG2, MUL, EX2; zirc_interp_wide_pow_handler): the LG2's source at
    // src[0][0], the MUL's other source at src[1][0], the LG2's written channels at log, the
    // MUL's at product and the EX2's at dst, all in the destination's region.
    int32_t log[4];
    int32_t product;
    uint8_t log_count;
    uint8_t power_count;
    // A 2-D or 1-D TEX (zirc_interp_wide_tex_handler): s and t at src[0][0] and src[0][1], the
    // unit, the fetched channel each written channel k takes, and whether index names a fast
    // form (a block's) or a straight run's record (for the machines' own forms when a quad has
    // lanes off).
    // A transcendental (zirc_interp_wide_math_handler) uses src and dst as zirc_wide_math_shape
    // says, and channel_count for its written channels; then_move: its step has a trailing MOV,
    // which each machine does by its own record of the step (in a straight run, at index + 1).
    uint8_t unit;
    uint8_t fast;
    uint8_t channel_count;
    uint8_t channels[4];
    uint8_t then_move;
    // A dot product's step (zirc_interp_wide_dot_step_handler): the MAX's other source.
    uint8_t step_region;
    int32_t step_source;
    // A clamped cosine's power (zirc_interp_wide_dot_power_handler): the pow's exponent.
    uint8_t exponent_region;
    int32_t exponent_source;
};
// A four-machine handler for operands in any regions, the same for a record whose sources and
// destination all lie in one region (faster: one region start a machine), and for a record of
// a flat run whose sources each lie in the destination's region or in the flat values (the
// flat values' start taken once for the four, since they share it).
struct zirc_wide_forms {
    zirc_wide_handler any;
    zirc_wide_handler one_region;
    zirc_wide_handler flat;
};
// The four-machine handlers of a prepared instruction of a straight run that do on each
// machine what e.handler does: the plain and direct handlers of the common float operations,
// compares, selects and integer steps, and the saturated MOV's, without a chain or trailing
// MOV; null for any other handler. Sources: the sources it reads;
// by_channel: whether its reads are channels by number (zirc_wide_insn::src).
zirc_wide_forms zirc_interp_wide_handler(const zirc_exec_insn &e, uint32_t *sources, bool *by_channel);
// The four-machine handler of a prepared instruction that starts a pow's sequence with
// zirc_interp_pow_handler's handler, without the trailing MOV; null for any other. After: the
// records of the run after e; log_first: the MUL's first source is the one the LG2 wrote.
zirc_wide_handler zirc_interp_wide_pow_handler(const zirc_exec_insn &e, uint32_t after, bool *log_first);
// The four-machine handler of two or three prepared instructions of a straight run: a plain
// DP3 or DP4 of one channel; a plain RSQ of that channel, or a plain MAX of it (as the first
// source) and a channel of another register, into one channel; and, when scale is not null, a
// plain MUL (of one to four channels; step_first: its first source is the step's channel) by
// the step's channel (a normalisation, or a light's clamped cosine and its scale). Their
// compact records lie in one region, but the MAX's other source (checked by the caller):
// zirc_wide_insn::src[0..1] are the dot product's reads, log[0] its channel, step_source the
// MAX's other read, product the step's channel, src[2] the MUL's other reads and dst its
// channels. It does them in order; null for any other instructions.
zirc_wide_handler zirc_interp_wide_dot_step_handler(const zirc_exec_insn &dot, const zirc_exec_insn &step,
                                                    const zirc_exec_insn *scale, bool step_first);
// The four-machine handler of six prepared instructions of a straight run that raise a clamped
// cosine to a power and scale by it: a plain DP3 of one channel, a plain MAX of that channel
// (as its first source) and another one, into one channel, the pow's sequence (LG2, MUL, EX2,
// each of one channel, with zirc_interp_pow_handler's handler at the LG2) of the MAX's channel,
// and a plain MUL of one to four channels by the EX2's channel (step_first: as its first
// source), the chain and the places checked by the caller (zirc_wide_insn::src[0..1] the dot
// product's reads, step_source the MAX's other, exponent_source the pow's exponent, src[2] the
// final MUL's other reads; log[0] the dot product's channel, product the MAX's, log[1..3] the
// LG2's, the MUL's and the EX2's, dst the final MUL's). It does them in order; null for any
// other instructions.
zirc_wide_handler zirc_interp_wide_dot_power_handler(const zirc_exec_insn &dot, const zirc_exec_insn &step,
                                                     const zirc_exec_insn &logarithm, const zirc_exec_insn &scale, bool step_first);
// The four-machine handler of four prepared instructions of a straight run that make a vector
// and normalise it: a plain or direct ADD or SUB of three channels, a plain DP3 of one channel
// reading the sum's channels as both sources, a plain RSQ of that channel and a plain MUL of
// three channels by the root (root_first: as its first source) and the sum's channels (checked
// by the caller, with the stores' places: zirc_wide_insn::src[0..1] and the masks are the sum's
// reads, log[1..3] its channels, log[0] the dot product's, product the root's and dst the
// MUL's). It does them in order; null for any other instructions.
zirc_wide_handler zirc_interp_wide_made_normalize_handler(const zirc_exec_insn &sum, const zirc_exec_insn &dot,
                                                          const zirc_exec_insn &root, const zirc_exec_insn &scale, bool root_first);
// The four-machine handler of four prepared instructions of a straight run that make a light's
// attenuation: a plain MUL, a plain MAD, a plain MAD of the MUL's channel, a source and the first
// MAD's channel, and a plain RCP of that channel, each of one channel (the chain and the places
// checked by the caller: zirc_wide_insn::src[0..1][0] the MUL's reads, src[0..1][1] and
// step_source the first MAD's, src[0][2] the second MAD's second read, log[0..2] the three
// channels and product the RCP's). It does them in order; null for any other instructions.
zirc_wide_handler zirc_interp_wide_attenuation_handler(const zirc_exec_insn &product, const zirc_exec_insn &first,
                                                       const zirc_exec_insn &second, const zirc_exec_insn &reciprocal);
// The four-machine handler of a prepared TEX whose handler is the direct one of one or two
// coordinates (every lane live: the unit's two-quad fetch on each pair); null for any other.
// Coords: the coordinates it reads (channels 0 .. coords - 1 of its first source).
zirc_wide_handler zirc_interp_wide_tex_handler(const zirc_exec_insn &e, uint32_t *coords);
// The operands of a transcendental's compact record: its sources (channel x of each) at
// src[0][0] and, for POW and ATAN2, src[1][0]; its written channels at dst[0 .. channel_count -
// 1]; with a step joined to it (the ADD or MUL of zirc_interp_step_handler, which writes one
// channel), the step's destination at dst[1] and its source that is not the result (where
// from_result names one source) at src[2][0]; every store in the destination's region.
struct zirc_wide_math_shape {
    uint32_t sources;
    const zirc_exec_insn *step;  // null: no step
    uint32_t from_result;        // the step's sources that read the result (bit s: source s)
};
// The four-machine handler of a prepared EX2, LG2, POW or trigonometric function whose handler
// is its plain form without the trailing MOV or its step form (not a pow's sequence; the step
// with or without one), neither with the chain: on every machine what that handler does, with
// AVX2 the four quads' lanes in one body; null for any other. After: the records of the run
// after e.
zirc_wide_handler zirc_interp_wide_math_handler(const zirc_exec_insn &e, uint32_t after, zirc_wide_math_shape *shape);
// Makes ms[0]'s four-machine program for ms[0..3], all bound to one program (the machines of
// zirc_interp_run_pairs), when it is not made for them and their binds yet: the straight run's
// records of a straight program, the replay steps' records of a program with uniform loops
// (zirc_wide_insn::run null for a step of uniform copies). False when there is none (no memory
// for it, or another program), and the pairs' forms run.
bool zirc_interp_wide_ready(zirc_interp *const ms[4]);
// Frees m's four-machine program.
void zirc_interp_free_wide(zirc_interp *m);
// The start of each region of each of the four machines for their compact records.
inline void zirc_interp_wide_bases(zirc_interp *const ms[4], zirc_wide_bases &bases) {
    for (uint32_t k = 0; k < 4; ++k) {
        bases[k][ZIRC_WIDE_MACHINE] = reinterpret_cast<char *>(ms[k]);
        bases[k][ZIRC_WIDE_INPUTS] = reinterpret_cast<char *>(ms[k]->inputs);
        bases[k][ZIRC_WIDE_OUTPUTS] = reinterpret_cast<char *>(ms[k]->outputs);
        bases[k][ZIRC_WIDE_IMMEDIATES] = reinterpret_cast<char *>(ms[k]->immediates);
        bases[k][ZIRC_WIDE_HOISTED] = reinterpret_cast<char *>(ms[k]->hoist_regs);
        bases[k][ZIRC_WIDE_ZERO] = reinterpret_cast<char *>(const_cast<zirc_reg *>(&zirc_zero_reg));
        bases[k][ZIRC_WIDE_FLAT] = nullptr;
    }
}
// The uniform loop at `loop` (a BGNLOOP with lane_uniform) as one straight run of compact records
// for ms[0..3] and the trace ms[0] recorded last (its zirc_uniform_trace::flat), made when it is
// not made for that recording yet: every iteration's records of each lane in order, those reading
// values the uniform records copied reading them from the trace's words instead, one copy of each
// in every lane (zirc_uniform_trace::flat_values), so that no copy is made while it runs. Null
// when the loop has none: conditions after its second block, a record of each lane without a
// compact record, or storing into a channel the uniform records copy that an instruction outside
// the loop reads before storing into it (the run leaves such a channel as its last copy set it),
// a read of a copied channel before its copy or store in the same iteration, or of copied values
// beside other values in one source, more than ZIRC_FLAT_RECORDS records, or no memory.
constexpr uint32_t ZIRC_FLAT_RECORDS = 4096;
const struct zirc_uniform_trace *zirc_interp_flat_ready(zirc_interp *const ms[4], const zirc_exec_insn &loop);
// Frees the flat runs of ms's uniform loops (the records they were made from change).
void zirc_interp_free_flat(zirc_interp *m);

// The pair form of a handler that neither steers nor reads its own index: H on each machine.
template <zirc_exec_handler H>
OS_VECTOR_CALLS void zirc_pair_of(zirc_interp *ma, const zirc_exec_insn &a, zirc_interp *mb, const zirc_exec_insn &b) {
    int32_t next = 0;
    H(ma, a, &next, 0);
    H(mb, b, &next, 0);
}
