// Instructions of a fragment program whose operands are the same in every lane of every run
// (immediates, constants, the sizes of a bound texture, and values computed only from those):
// computed once, at the first run after a bind, new constants or a change of the sampler's
// bindings, into registers of their own that the instructions reading them read in place.
#include <cstdlib>
#include <cstring>

#include "pipe/zirc/zirc_interp_internal.h"
#include "util/aligned_memory.h"

namespace {

// Operations done lane by lane from their sources alone: an instruction of these reading only
// values that are the same in every lane computes the same value in every lane.
bool lanewise(uint32_t opcode) {
    switch (opcode) {
    case ZIRC_OPCODE_MOV: case ZIRC_OPCODE_RCP: case ZIRC_OPCODE_RSQ: case ZIRC_OPCODE_SQRT:
    case ZIRC_OPCODE_MUL: case ZIRC_OPCODE_ADD: case ZIRC_OPCODE_SUB: case ZIRC_OPCODE_MAD:
    case ZIRC_OPCODE_DP2: case ZIRC_OPCODE_DP3: case ZIRC_OPCODE_DP4: case ZIRC_OPCODE_MIN:
    case ZIRC_OPCODE_MAX: case ZIRC_OPCODE_DIV: case ZIRC_OPCODE_ABS: case ZIRC_OPCODE_FLR:
    case ZIRC_OPCODE_FRC: case ZIRC_OPCODE_I2F: case ZIRC_OPCODE_U2F: case ZIRC_OPCODE_F2I:
    case ZIRC_OPCODE_F2U: case ZIRC_OPCODE_UADD: case ZIRC_OPCODE_UMUL: case ZIRC_OPCODE_EX2:
    case ZIRC_OPCODE_LG2: case ZIRC_OPCODE_POW: case ZIRC_OPCODE_SIN: case ZIRC_OPCODE_COS:
    case ZIRC_OPCODE_ASIN: case ZIRC_OPCODE_ACOS: case ZIRC_OPCODE_ATAN: case ZIRC_OPCODE_ATAN2: case ZIRC_OPCODE_TAN:
        return true;
    default: return false;
    }
}

// Instructions that change which instructions run other than IF, ELSE, ENDIF, loops, BRK,
// CONT and END: a program with any of them is left as it is.
bool unsupported_flow(uint32_t opcode) {
    switch (opcode) {
    case ZIRC_OPCODE_CAL: case ZIRC_OPCODE_CALLNZ: case ZIRC_OPCODE_RET: case ZIRC_OPCODE_BGNSUB:
    case ZIRC_OPCODE_ENDSUB: case ZIRC_OPCODE_SWITCH: case ZIRC_OPCODE_CASE: case ZIRC_OPCODE_DEFAULT:
    case ZIRC_OPCODE_ENDSWITCH: case ZIRC_OPCODE_PUSHA: case ZIRC_OPCODE_POPA:
        return true;
    default: return false;
    }
}

uint32_t num_src(const zirc_decoded_insn &insn) {
    const uint32_t n = zirc_get(insn.insn_word, ZIRC_INSN_NUM_SRC);
    return n < 5 ? n : 5;
}

// A temporary named directly (no address, no second index), or -1.
int32_t direct_temp_src(const zirc_decoded_operand &op) {
    const zirc_token r = op.register_word;
    if (zirc_get(r, ZIRC_SRC_FILE) != ZIRC_FILE_TEMPORARY || zirc_get(r, ZIRC_SRC_INDIRECT) || zirc_get(r, ZIRC_SRC_DIMENSION))
        return -1;
    return zirc_get_s16(r, ZIRC_SRC_INDEX);
}

// Reaching definitions per temporary channel, as one value a program point: the instruction
// whose store every path to the point last passed, or one of these.
constexpr int32_t kUnreached = -3, kEntry = -2, kMany = -1;
constexpr uint32_t kMaxHoisted = 256;  // instructions computed once at most, which bounds the analysis
int32_t join(int32_t a, int32_t b) { return a == kUnreached ? b : (b == kUnreached || a == b ? a : kMany); }

struct analysis {
    uint32_t count;     // instructions
    uint32_t channels;  // 4 a temporary
    int32_t *in;        // count x channels: the value at the start of each instruction
    int32_t *succ;      // count x 2: the instructions run next (-1: none)
    uint8_t *writes;    // count x channels: the channels each instruction stores
};

// The flow graph of IF, ELSE, ENDIF, loops, BRK and CONT; false when they do not nest.
bool build_flow(const zirc_interp *m, analysis &a) {
    constexpr uint32_t kDepth = 64;
    uint32_t ifs[kDepth], loops[kDepth], n_ifs = 0, n_loops = 0;
    int32_t *const match = static_cast<int32_t *>(std::malloc(sizeof(int32_t) * a.count));
    if (!match) return false;
    bool ok = true;
    for (uint32_t n = 0; n < a.count && ok; ++n) {
        match[n] = -1;
        switch (zirc_insn_opcode(&m->instructions[n])) {
        case ZIRC_OPCODE_IF: case ZIRC_OPCODE_UIF:
            if (n_ifs == kDepth) ok = false;
            else ifs[n_ifs++] = n;
            break;
        case ZIRC_OPCODE_ELSE:
            if (!n_ifs) ok = false;
            else match[ifs[n_ifs - 1]] = static_cast<int32_t>(n), ifs[n_ifs - 1] = n;
            break;
        case ZIRC_OPCODE_ENDIF:
            if (!n_ifs) ok = false;
            else match[ifs[--n_ifs]] = static_cast<int32_t>(n);
            break;
        case ZIRC_OPCODE_BGNLOOP:
            if (n_loops == kDepth) ok = false;
            else loops[n_loops++] = n;
            break;
        case ZIRC_OPCODE_ENDLOOP:
            if (!n_loops) ok = false;
            else match[n] = static_cast<int32_t>(loops[--n_loops]), match[loops[n_loops]] = static_cast<int32_t>(n);
            break;
        default: break;
        }
    }
    ok = ok && n_ifs == 0 && n_loops == 0;
    // BRK and CONT leave for their innermost loop's ENDLOOP.
    n_loops = 0;
    for (uint32_t n = 0; n < a.count && ok; ++n) {
        const uint32_t opcode = zirc_insn_opcode(&m->instructions[n]);
        int32_t *const s = &a.succ[2 * n];
        s[0] = n + 1 < a.count ? static_cast<int32_t>(n + 1) : -1;
        s[1] = -1;
        switch (opcode) {
        case ZIRC_OPCODE_IF: case ZIRC_OPCODE_UIF: s[1] = match[n] + 1; break;  // past the ELSE, or past the ENDIF
        case ZIRC_OPCODE_ELSE: s[0] = match[n]; break;
        case ZIRC_OPCODE_BGNLOOP: loops[n_loops++] = static_cast<uint32_t>(match[n]); break;
        case ZIRC_OPCODE_ENDLOOP: --n_loops; s[1] = match[n] + 1; break;
        case ZIRC_OPCODE_BRK: case ZIRC_OPCODE_CONT: case ZIRC_OPCODE_BREAKC:
            if (!n_loops) {
                ok = false;
                break;
            }
            if (opcode == ZIRC_OPCODE_BRK) s[0] = static_cast<int32_t>(loops[n_loops - 1]) + 1;
            else if (opcode == ZIRC_OPCODE_CONT) s[0] = static_cast<int32_t>(loops[n_loops - 1]);
            else s[1] = static_cast<int32_t>(loops[n_loops - 1]) + 1;
            break;
        case ZIRC_OPCODE_END: s[0] = -1; break;
        default: break;
        }
        for (int k = 0; k < 2; ++k)
            if (s[k] >= static_cast<int32_t>(a.count)) s[k] = -1;
    }
    std::free(match);
    return ok;
}

// The values at the start of every instruction, passes over the program until none changes.
void reach(analysis &a) {
    const uint32_t C = a.channels;
    for (uint32_t i = 0; i < a.count * C; ++i) a.in[i] = kUnreached;
    for (uint32_t c = 0; c < C; ++c) a.in[c] = kEntry;
    int32_t *const out = a.in + static_cast<size_t>(a.count) * C;  // one scratch row past the table
    for (bool changed = true; changed;) {
        changed = false;
        for (uint32_t n = 0; n < a.count; ++n) {
            const int32_t *row = &a.in[static_cast<size_t>(n) * C];
            if (row[0] == kUnreached) continue;  // every channel is reached together
            for (uint32_t c = 0; c < C; ++c) out[c] = a.writes[static_cast<size_t>(n) * C + c] ? static_cast<int32_t>(n) : row[c];
            for (int k = 0; k < 2; ++k) {
                const int32_t s = a.succ[2 * n + k];
                if (s < 0) continue;
                int32_t *const to = &a.in[static_cast<size_t>(s) * C];
                for (uint32_t c = 0; c < C; ++c) {
                    const int32_t v = join(to[c], out[c]);
                    if (v != to[c]) to[c] = v, changed = true;
                }
            }
        }
    }
}

// Whether a source is the same in every lane without reading a temporary: an immediate or a
// constant named directly.
bool uniform_file(const zirc_decoded_operand &op) {
    const zirc_token r = op.register_word;
    if (zirc_get(r, ZIRC_SRC_INDIRECT)) return false;
    if (zirc_get(r, ZIRC_SRC_DIMENSION) && zirc_get(op.dimension_word, ZIRC_DIM_INDIRECT)) return false;
    const uint32_t file = zirc_get(r, ZIRC_SRC_FILE);
    return file == ZIRC_FILE_IMMEDIATE || file == ZIRC_FILE_CONSTANT;
}

// Whether the program's operands name temporaries only directly (a temporary read through an
// address, used as one, or read as texel offsets would escape the per-channel analysis).
bool temps_named_directly(const zirc_interp *m) {
    for (uint32_t n = 0; n < m->instruction_count; ++n) {
        const zirc_decoded_insn &insn = m->instructions[n];
        if (unsupported_flow(zirc_insn_opcode(&insn))) return false;
        for (uint32_t d = 0; d < 2; ++d) {
            const zirc_token r = insn.dst[d].register_word;
            if (zirc_get(r, ZIRC_DST_INDIRECT) && zirc_get(insn.dst[d].indirect_word, ZIRC_IND_FILE) == ZIRC_FILE_TEMPORARY)
                return false;
            if (zirc_get(r, ZIRC_DST_FILE) == ZIRC_FILE_TEMPORARY && (zirc_get(r, ZIRC_DST_INDIRECT) || zirc_get(r, ZIRC_DST_DIMENSION)))
                return false;
        }
        for (uint32_t s = 0; s < 5; ++s) {
            const zirc_decoded_operand &op = insn.src[s];
            const zirc_token r = op.register_word;
            if (zirc_get(r, ZIRC_SRC_INDIRECT) && zirc_get(op.indirect_word, ZIRC_IND_FILE) == ZIRC_FILE_TEMPORARY) return false;
            if (zirc_get(r, ZIRC_SRC_FILE) == ZIRC_FILE_TEMPORARY && (zirc_get(r, ZIRC_SRC_INDIRECT) || zirc_get(r, ZIRC_SRC_DIMENSION)))
                return false;
        }
        if (zirc_get(insn.insn_word, ZIRC_INSN_TEXTURE)) {
            const uint32_t offsets = zirc_get(insn.texture_word, ZIRC_TEXTURE_NUM_OFFSETS);
            for (uint32_t k = 0; k < offsets && k < 4; ++k)
                if (zirc_get(insn.texel_offsets[k], ZIRC_OFFSET_FILE) == ZIRC_FILE_TEMPORARY) return false;
        }
    }
    return true;
}

// An instruction computed once when its sources are: lane-wise operations, and size queries
// through a fixed unit, with one destination, a temporary named directly, and no predicate.
bool hoistable_form(const zirc_decoded_insn &insn) {
    const uint32_t opcode = zirc_insn_opcode(&insn);
    if (zirc_get(insn.insn_word, ZIRC_INSN_PREDICATE) || zirc_get(insn.insn_word, ZIRC_INSN_NUM_DST) != 1) return false;
    if (zirc_get(insn.dst[0].register_word, ZIRC_DST_FILE) != ZIRC_FILE_TEMPORARY) return false;
    if (opcode == ZIRC_OPCODE_TXQ)
        return !zirc_get(insn.src[1].register_word, ZIRC_SRC_INDIRECT) &&
               zirc_get(insn.texture_word, ZIRC_TEXTURE_NUM_OFFSETS) == 0;
    return lanewise(opcode);
}

// Readers whose sources may be redirected: they read each lane's own value and nothing else
// of the register (no neighbouring lanes, as derivatives and implicit levels do).
bool redirectable_reader(uint32_t opcode) {
    return lanewise(opcode) || opcode == ZIRC_OPCODE_IF || opcode == ZIRC_OPCODE_UIF || opcode == ZIRC_OPCODE_KILL_IF ||
           opcode == ZIRC_OPCODE_TXQ;
}

// The stores of the instructions computed once, one bit per instruction and channel, that
// reach the start of each instruction: a store reaches a point when some path from it gets
// there without another store to its channel.
struct store_bits {
    uint32_t bits = 0, words = 0;
    int32_t *def = nullptr;      // bit -> its instruction
    int32_t *first = nullptr;    // temporary channel -> its first bit (-1: none)
    int32_t *next = nullptr;     // bit -> the next bit of its channel (-1: none)
    uint32_t *channel = nullptr; // bit -> its temporary channel
    uint64_t *in = nullptr;      // count x words
    ~store_bits() { std::free(def), std::free(first), std::free(next), std::free(channel), std::free(in); }
    bool has(uint32_t n, uint32_t b) const { return (in[static_cast<size_t>(n) * words + b / 64] >> (b % 64)) & 1u; }
};

bool reach_stores(const analysis &a, const int32_t *slot, store_bits &sb) {
    const uint32_t C = a.channels;
    for (uint32_t n = 0; n < a.count; ++n)
        if (slot[n] >= 0)
            for (uint32_t c = 0; c < C; ++c) sb.bits += a.writes[static_cast<size_t>(n) * C + c];
    sb.words = (sb.bits + 63) / 64;
    sb.def = static_cast<int32_t *>(std::malloc(sizeof(int32_t) * (sb.bits + 1)));
    sb.next = static_cast<int32_t *>(std::malloc(sizeof(int32_t) * (sb.bits + 1)));
    sb.channel = static_cast<uint32_t *>(std::malloc(sizeof(uint32_t) * (sb.bits + 1)));
    sb.first = static_cast<int32_t *>(std::malloc(sizeof(int32_t) * C));
    sb.in = static_cast<uint64_t *>(std::calloc((static_cast<size_t>(a.count) + 1) * (sb.words ? sb.words : 1), sizeof(uint64_t)));
    if (!sb.def || !sb.next || !sb.channel || !sb.first || !sb.in) return false;
    for (uint32_t c = 0; c < C; ++c) sb.first[c] = -1;
    uint32_t b = 0;
    for (uint32_t n = 0; n < a.count; ++n)
        if (slot[n] >= 0)
            for (uint32_t c = 0; c < C; ++c)
                if (a.writes[static_cast<size_t>(n) * C + c]) {
                    sb.def[b] = static_cast<int32_t>(n), sb.channel[b] = c, sb.next[b] = sb.first[c];
                    sb.first[c] = static_cast<int32_t>(b++);
                }
    uint64_t *const out = sb.in + static_cast<size_t>(a.count) * sb.words;  // one scratch row past the table
    for (bool changed = true; changed;) {
        changed = false;
        for (uint32_t n = 0; n < a.count; ++n) {
            std::memcpy(out, &sb.in[static_cast<size_t>(n) * sb.words], sizeof(uint64_t) * sb.words);
            for (uint32_t k = 0; k < sb.bits; ++k) {
                const uint64_t bit = uint64_t{1} << (k % 64);
                if (sb.def[k] == static_cast<int32_t>(n)) out[k / 64] |= bit;
                else if (a.writes[static_cast<size_t>(n) * C + sb.channel[k]]) out[k / 64] &= ~bit;
            }
            for (int k = 0; k < 2; ++k) {
                const int32_t to = a.succ[2 * n + k];
                if (to < 0) continue;
                uint64_t *const row = &sb.in[static_cast<size_t>(to) * sb.words];
                for (uint32_t w = 0; w < sb.words; ++w)
                    if (out[w] & ~row[w]) row[w] |= out[w], changed = true;
            }
        }
    }
    return true;
}

}  // namespace

void zirc_interp_free_hoisted(zirc_interp *m) {
    std::free(m->hoisted);
    util_aligned_free(m->hoist_regs);
    m->hoisted = nullptr;
    m->hoist_regs = nullptr;
    m->hoisted_count = 0;
}

void zirc_interp_hoist(zirc_interp *m) {
    zirc_interp_free_hoisted(m);
    const uint32_t count = m->instruction_count;
    if (m->processor != ZIRC_PROCESSOR_FRAGMENT || count == 0 || count > 1024 || !temps_named_directly(m)) return;
    int32_t temps = 0;
    for (uint32_t n = 0; n < count; ++n) {
        const zirc_decoded_insn &insn = m->instructions[n];
        for (uint32_t s = 0; s < 5; ++s)
            if (const int32_t t = direct_temp_src(insn.src[s]); t >= temps) temps = t + 1;
        for (uint32_t d = 0; d < 2; ++d)
            if (zirc_get(insn.dst[d].register_word, ZIRC_DST_FILE) == ZIRC_FILE_TEMPORARY)
                if (const int32_t t = zirc_get_s16(insn.dst[d].register_word, ZIRC_DST_INDEX); t >= temps) temps = t + 1;
    }
    if (temps == 0 || static_cast<uint32_t>(temps) > ZIRC_INTERP_PROGRAM_TEMPS) return;
    const uint32_t C = 4u * static_cast<uint32_t>(temps);
    if (static_cast<uint64_t>(count) * C > (1u << 18)) return;  // the analysis would take too long at a bind
    analysis a{count, C, nullptr, nullptr, nullptr};
    a.in = static_cast<int32_t *>(std::malloc(sizeof(int32_t) * (static_cast<size_t>(count) + 1) * C));
    a.succ = static_cast<int32_t *>(std::malloc(sizeof(int32_t) * 2 * count));
    a.writes = static_cast<uint8_t *>(std::calloc(static_cast<size_t>(count) * C, 1));
    int32_t *const slot = static_cast<int32_t *>(std::malloc(sizeof(int32_t) * count));
    uint8_t *const kept = static_cast<uint8_t *>(std::calloc(count, 1));
    uint8_t *const used = static_cast<uint8_t *>(std::calloc(count, 1));
    uint8_t *const read = static_cast<uint8_t *>(std::calloc(count, 1));
    auto done = [&] {
        std::free(a.in), std::free(a.succ), std::free(a.writes), std::free(slot), std::free(kept), std::free(used);
        std::free(read);
    };
    if (!a.in || !a.succ || !a.writes || !slot || !kept || !used || !read || !build_flow(m, a)) return done();
    for (uint32_t n = 0; n < count; ++n) {
        const zirc_decoded_insn &insn = m->instructions[n];
        for (uint32_t d = 0; d < 2; ++d) {
            const zirc_token r = insn.dst[d].register_word;
            if (zirc_get(r, ZIRC_DST_FILE) != ZIRC_FILE_TEMPORARY) continue;
            const int32_t t = zirc_get_s16(r, ZIRC_DST_INDEX);
            if (t < 0) continue;
            for (uint32_t c = 0; c < 4; ++c)
                if (zirc_get(r, ZIRC_DST_WRITE_MASK) & (1u << c)) a.writes[static_cast<size_t>(n) * C + 4u * t + c] = 1;
        }
    }
    reach(a);

    // In program order: an instruction is computed once when every channel of every source is
    // an immediate, a constant, or a temporary whose only reaching store is one computed once.
    uint32_t hoisted = 0;
    for (uint32_t n = 0; n < count; ++n) slot[n] = -1;
    for (uint32_t n = 0; n < count && hoisted < kMaxHoisted; ++n) {
        const zirc_decoded_insn &insn = m->instructions[n];
        const int32_t *row = &a.in[static_cast<size_t>(n) * C];
        if (row[0] == kUnreached || !hoistable_form(insn)) continue;
        bool uniform = true;
        const uint32_t sources = zirc_insn_opcode(&insn) == ZIRC_OPCODE_TXQ ? 1 : num_src(insn);
        for (uint32_t s = 0; s < sources && uniform; ++s) {
            if (uniform_file(insn.src[s])) continue;
            const int32_t t = direct_temp_src(insn.src[s]);
            if (t < 0) {
                uniform = false;
                break;
            }
            for (uint32_t c = 0; c < 4 && uniform; ++c) {
                const int32_t d = row[4u * t + zirc_src_swizzle(insn.src[s].register_word, c)];
                uniform = d >= 0 && slot[d] >= 0;
            }
        }
        if (uniform) slot[n] = static_cast<int32_t>(hoisted++);
    }
    store_bits stores;
    if (hoisted == 0 || !reach_stores(a, slot, stores)) return done();
    zirc_reg *const regs = static_cast<zirc_reg *>(util_aligned_alloc(sizeof(zirc_reg) * hoisted, ZIRC_REG_ALIGNMENT));
    zirc_exec_insn *const records = static_cast<zirc_exec_insn *>(std::malloc(sizeof(zirc_exec_insn) * hoisted));
    if (!regs || !records) {
        util_aligned_free(regs);
        std::free(records);
        return done();
    }
    std::memset(regs, 0, sizeof(zirc_reg) * hoisted);

    // Every reader of a value computed once reads its register instead, when it may: when that
    // value is the only one reaching it. A store some reader still needs in the temporary
    // (one it may see among others, or one it cannot be pointed away from) stays in the
    // program too.
    for (uint32_t n = 0; n < count; ++n) {
        const zirc_decoded_insn &insn = m->instructions[n];
        const int32_t *row = &a.in[static_cast<size_t>(n) * C];
        if (row[0] == kUnreached) continue;
        const bool may_redirect = redirectable_reader(zirc_insn_opcode(&insn));
        zirc_exec_insn &e = m->prepared[n];
        for (uint32_t s = 0; s < 5; ++s) {
            const int32_t t = direct_temp_src(insn.src[s]);
            if (t < 0) continue;
            for (uint32_t c = 0; c < 4; ++c) {
                const uint32_t from = zirc_src_swizzle(insn.src[s].register_word, c);
                const int32_t d = row[4u * t + from];
                const bool redirect = d >= 0 && slot[d] >= 0 && may_redirect && s < num_src(insn) &&
                                      e.src[s].kind == ZIRC_SRC_DIRECT;
                if (redirect) {
                    e.src[s].channel[c] = &regs[slot[d]].c[from];
                    used[d] = 1;
                }
                for (int32_t b = stores.first[4u * t + from]; b >= 0; b = stores.next[b]) {
                    if (!stores.has(n, static_cast<uint32_t>(b))) continue;
                    read[stores.def[b]] = 1;
                    if (!redirect) kept[stores.def[b]] = 1;
                }
            }
        }
    }
    // Those no reader reads in their registers and that stay in the runs are not computed
    // beforehand: every call of a sampler hook stays where the program makes it.
    uint32_t computed = 0;
    for (uint32_t n = 0; n < count; ++n) {
        if (slot[n] < 0) continue;
        zirc_exec_insn &e = m->prepared[n];
        zirc_exec_insn h = e;
        h.handler = zirc_interp_handler(e.opcode);
        h.pair = nullptr;
        h.dst[0].base = regs[slot[n]].c;
        h.dst[0].kind = ZIRC_DST_DIRECT;
        h.plain_store = !h.saturate;
        // Removed from the runs when no reader needs the temporary (and some reader reads it,
        // so that a store nothing reads stays where it was).
        if (kept[n] || !read[n]) {
            if (used[n]) records[computed++] = h;
            continue;
        }
        records[computed++] = h;
        e.opcode = ZIRC_OPCODE_NOP;
        e.handler = zirc_interp_handler(ZIRC_OPCODE_NOP);
        e.pair = nullptr;
        e.write_mask = 0;
        e.channel_count = 0;
        e.plain_store = 0;
    }
    m->hoisted = records;
    m->hoist_regs = regs;
    m->hoisted_count = computed;
    done();
}

void zirc_interp_run_hoisted(zirc_interp *m) {
    int32_t next = 0;
    const uint32_t saved = m->exec_mask;
    m->exec_mask = 0xF;
    for (uint32_t k = 0; k < m->hoisted_count; ++k) m->hoisted[k].handler(m, m->hoisted[k], &next, 0);
    m->exec_mask = saved;
    m->hoist_sampler_serial = m->sampler ? m->sampler->serial : 0;
}
