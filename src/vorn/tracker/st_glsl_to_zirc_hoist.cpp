// Loop-invariant code motion over the intermediate list: the lane-wise operations of a loop's
// body whose sources no iteration changes move in front of the loop, so that each invocation
// computes them once instead of once an iteration.
#include <cstdint>

#include "pipe/zirc/zirc_token.h"
#include "util/pool.h"
#include "vorn/main/stage_program.h"
#include "vorn/tracker/st_glsl_to_zirc.h"

namespace {

st_zirc_insn *insn_of(exec_node *n) { return static_cast<st_zirc_insn *>(n); }

}  // namespace

bool st_zirc_lanewise_opcode(uint32_t opcode) {
    switch (opcode) {
    case ZIRC_OPCODE_MOV: case ZIRC_OPCODE_MUL: case ZIRC_OPCODE_ADD: case ZIRC_OPCODE_SUB: case ZIRC_OPCODE_MAD:
    case ZIRC_OPCODE_FMA: case ZIRC_OPCODE_DP2: case ZIRC_OPCODE_DP3: case ZIRC_OPCODE_DP4: case ZIRC_OPCODE_MIN:
    case ZIRC_OPCODE_MAX: case ZIRC_OPCODE_RCP: case ZIRC_OPCODE_RSQ: case ZIRC_OPCODE_SQRT: case ZIRC_OPCODE_EX2:
    case ZIRC_OPCODE_LG2: case ZIRC_OPCODE_POW: case ZIRC_OPCODE_SIN: case ZIRC_OPCODE_COS: case ZIRC_OPCODE_FLR:
    case ZIRC_OPCODE_FRC: case ZIRC_OPCODE_CEIL: case ZIRC_OPCODE_TRUNC: case ZIRC_OPCODE_ROUND: case ZIRC_OPCODE_ABS:
    case ZIRC_OPCODE_SLT: case ZIRC_OPCODE_SGE: case ZIRC_OPCODE_SEQ: case ZIRC_OPCODE_SNE: case ZIRC_OPCODE_FSLT:
    case ZIRC_OPCODE_FSGE: case ZIRC_OPCODE_FSEQ: case ZIRC_OPCODE_FSNE: case ZIRC_OPCODE_ISLT: case ZIRC_OPCODE_ISGE:
    case ZIRC_OPCODE_USLT: case ZIRC_OPCODE_USGE: case ZIRC_OPCODE_USEQ: case ZIRC_OPCODE_USNE: case ZIRC_OPCODE_UCMP:
    case ZIRC_OPCODE_CMP: case ZIRC_OPCODE_AND: case ZIRC_OPCODE_OR: case ZIRC_OPCODE_XOR: case ZIRC_OPCODE_NOT:
    case ZIRC_OPCODE_SHL: case ZIRC_OPCODE_USHR: case ZIRC_OPCODE_ISHR: case ZIRC_OPCODE_UADD: case ZIRC_OPCODE_UMUL:
    case ZIRC_OPCODE_I2F: case ZIRC_OPCODE_U2F: case ZIRC_OPCODE_F2I: case ZIRC_OPCODE_F2U: case ZIRC_OPCODE_INEG:
    case ZIRC_OPCODE_IMAX: case ZIRC_OPCODE_IMIN: case ZIRC_OPCODE_UMAX: case ZIRC_OPCODE_UMIN: case ZIRC_OPCODE_LRP:
    case ZIRC_OPCODE_SSG:
        return true;
    default: return false;
    }
}

namespace {

// The blocks open around an instruction of a loop's body: inner loops and switches, and
// conditions. An instruction may move when it lies in the body or only in its conditions.
struct nesting {
    int32_t loops = 0, ifs = 0;
    // Steps onto an instruction: whether it lies outside any inner loop or switch.
    bool step(uint32_t opcode) {
        if (opcode == ZIRC_OPCODE_ENDLOOP || opcode == ZIRC_OPCODE_ENDSWITCH) --loops;
        else if (opcode == ZIRC_OPCODE_ENDIF) --ifs;
        const bool body = loops == 0;
        if (opcode == ZIRC_OPCODE_BGNLOOP || opcode == ZIRC_OPCODE_SWITCH) ++loops;
        else if (opcode == ZIRC_OPCODE_IF || opcode == ZIRC_OPCODE_UIF) ++ifs;
        return body;
    }
};

bool has_rel(const st_zirc_src &s) { return s.rel_addr != nullptr || s.rel_addr_2d != nullptr; }

// The files whose operands keep their value for the whole invocation (temporaries aside).
bool fixed_file(int32_t file) {
    return file == ST_ZIRC_FILE_IMMEDIATE || file == PROGRAM_INPUT || file == PROGRAM_CONST || file == PROGRAM_UNIFORM ||
           file == PROGRAM_STATE;
}

// Calls f(temporary) for every temporary the instruction reads: its sources, the registers of
// its indirect operands and its texel offsets.
template <typename F>
void for_each_temp_read(const st_zirc_insn *insn, F &&f) {
    auto src = [&](const st_zirc_src &s) {
        if (s.file == PROGRAM_TEMP) f(s.index);
        if (s.rel_addr && s.rel_addr->file == PROGRAM_TEMP) f(s.rel_addr->index);
        if (s.rel_addr_2d && s.rel_addr_2d->file == PROGRAM_TEMP) f(s.rel_addr_2d->index);
    };
    const unsigned ns = st_zirc_src_count(insn), nd = st_zirc_dst_count(insn);
    for (unsigned i = 0; i < ns && i < 4; ++i) src(insn->src[i]);
    for (unsigned i = 0; i < nd && i < 2; ++i) {
        if (insn->dst[i].rel_addr && insn->dst[i].rel_addr->file == PROGRAM_TEMP) f(insn->dst[i].rel_addr->index);
        if (insn->dst[i].rel_addr_2d && insn->dst[i].rel_addr_2d->file == PROGRAM_TEMP) f(insn->dst[i].rel_addr_2d->index);
    }
    if (const st_zirc_tex_operands *x = insn->tex)
        for (unsigned i = 0; i < x->texel_offset_count && i < 4; ++i) src(x->texel_offsets[i]);
}

// The one temporary a movable instruction stores into, or -1 for an instruction that may not
// move: another operation, a store elsewhere or through an address, a source read through an
// address or from a file whose value may change.
int32_t movable_dst(const st_zirc_insn *insn) {
    if (!st_zirc_lanewise_opcode(insn->opcode) || insn->tex || st_zirc_dst_count(insn) != 1) return -1;
    const st_zirc_dst &d = insn->dst[0];
    if (d.file != PROGRAM_TEMP || d.rel_addr || d.rel_addr_2d || d.index < 0) return -1;
    const unsigned ns = st_zirc_src_count(insn);
    for (unsigned i = 0; i < ns && i < 4; ++i) {
        const st_zirc_src &s = insn->src[i];
        if (has_rel(s) || (s.file != PROGRAM_TEMP && !fixed_file(s.file))) return -1;
    }
    return d.index;
}

// Per-temporary facts about one loop, from one walk of the list; arrays from the visitor's pool.
struct loop_facts {
    int32_t temps = 0;
    uint32_t *writes_in = nullptr;    // stores inside the loop
    uint32_t *movable_in = nullptr;   // of those, by movable instructions outside inner loops
    uint32_t *moved_in = nullptr;     // of those, chosen to move
    uint8_t *outside = nullptr;       // bit 0: stored outside the loop, bit 1: read outside it
    int32_t *last_write = nullptr;    // the last store's position inside the loop (-1: none)
    int32_t *first_read = nullptr;    // the first read's position inside the loop (INT32_MAX: none)
    bool ok = false;

    loop_facts(glsl_to_zirc_visitor *v, int32_t n) : temps(n) {
        const uint64_t t = static_cast<uint64_t>(n);
        writes_in = static_cast<uint32_t *>(pool_zalloc(v->pool, t * sizeof(uint32_t)));
        movable_in = static_cast<uint32_t *>(pool_zalloc(v->pool, t * sizeof(uint32_t)));
        moved_in = static_cast<uint32_t *>(pool_zalloc(v->pool, t * sizeof(uint32_t)));
        outside = static_cast<uint8_t *>(pool_zalloc(v->pool, t));
        last_write = static_cast<int32_t *>(pool_zalloc(v->pool, t * sizeof(int32_t)));
        first_read = static_cast<int32_t *>(pool_zalloc(v->pool, t * sizeof(int32_t)));
        ok = writes_in && movable_in && moved_in && outside && last_write && first_read;
    }
    ~loop_facts() {
        pool_free(writes_in), pool_free(movable_in), pool_free(moved_in), pool_free(outside);
        pool_free(last_write), pool_free(first_read);
    }
    loop_facts(const loop_facts &) = delete;
    loop_facts &operator=(const loop_facts &) = delete;
    bool in_range(int32_t t) const { return t >= 0 && t < temps; }
};

// The instructions of the loop between positions b and e (its BGNLOOP and ENDLOOP) of nodes that
// move: in program order, those outside inner loops whose sources are fixed, or temporaries
// stored in the loop only by instructions that move, and whose temporary is stored only in the
// loop by movable instructions and read only in the loop after all of them (in program order).
// Such a temporary holds the same value after those stores in every iteration, and a read that
// no store of its iteration reaches saw an earlier iteration's value (the same one) or none; so
// it may as well be stored once before the loop. Returns how many were marked in `moves`.
uint32_t choose_moves(st_zirc_insn *const *nodes, int32_t count, int32_t b, int32_t e, loop_facts &f, uint8_t *moves) {
    for (int32_t t = 0; t < f.temps; ++t) {
        f.writes_in[t] = f.movable_in[t] = f.moved_in[t] = 0;
        f.outside[t] = 0;
        f.last_write[t] = -1;
        f.first_read[t] = INT32_MAX;
    }
    nesting around;
    for (int32_t p = 0; p < count; ++p) {
        const st_zirc_insn *insn = nodes[p];
        const bool inside = p > b && p < e;
        moves[p] = 0;
        const bool body = inside && around.step(insn->opcode);
        for_each_temp_read(insn, [&](int32_t t) {
            if (!f.in_range(t)) return;
            if (!inside) f.outside[t] |= 2;
            else if (p < f.first_read[t]) f.first_read[t] = p;
        });
        const unsigned nd = st_zirc_dst_count(insn);
        for (unsigned i = 0; i < nd && i < 2; ++i) {
            const st_zirc_dst &d = insn->dst[i];
            if (d.file != PROGRAM_TEMP || !f.in_range(d.index)) continue;
            if (!inside) {
                f.outside[d.index] |= 1;
                continue;
            }
            ++f.writes_in[d.index];
            f.last_write[d.index] = p;
            if (body && movable_dst(insn) == d.index) ++f.movable_in[d.index];
        }
    }
    // A read at a store's own position reads the value before that store.
    auto kept_temp = [&](int32_t t) {
        return f.outside[t] || f.movable_in[t] != f.writes_in[t] || f.first_read[t] <= f.last_write[t];
    };
    uint32_t moved = 0;
    for (bool changed = true; changed;) {
        changed = false;
        nesting inner;
        for (int32_t p = b + 1; p < e; ++p) {
            const st_zirc_insn *insn = nodes[p];
            if (!inner.step(insn->opcode) || moves[p]) continue;
            const int32_t d = movable_dst(insn);
            // A store under a condition moves only as its temporary's one store: another
            // store left in the loop could otherwise give way to it in a later iteration.
            if (d < 0 || !f.in_range(d) || kept_temp(d) || (inner.ifs > 0 && f.writes_in[d] != 1)) continue;
            bool fixed = true;
            const unsigned ns = st_zirc_src_count(insn);
            for (unsigned i = 0; i < ns && i < 4 && fixed; ++i) {
                const st_zirc_src &s = insn->src[i];
                if (s.file == PROGRAM_TEMP) fixed = f.in_range(s.index) && f.moved_in[s.index] == f.writes_in[s.index];
            }
            if (!fixed) continue;
            moves[p] = 1;
            ++f.moved_in[d];
            ++moved;
            changed = true;
        }
    }
    return moved;
}

constexpr int32_t kMaxLoops = 64;

}  // namespace

void st_zirc_hoist_loop_invariants(glsl_to_zirc_visitor *v) {
    // Subroutines may store into any temporary, and a store through an address into any of a
    // file: programs with either are left as they are.
    if (!v->subroutine_list.is_empty() || v->next_temp_index <= 0) return;
    int32_t count = 0, loops = 0;
    for (exec_node *n = v->insn_list.head(); !n->is_tail_sentinel(); n = n->next) {
        const st_zirc_insn *insn = insn_of(n);
        if (insn->opcode == ZIRC_OPCODE_CAL || insn->opcode == ZIRC_OPCODE_BGNSUB) return;
        for (unsigned i = 0; i < st_zirc_dst_count(insn) && i < 2; ++i)
            if (insn->dst[i].file == PROGRAM_TEMP && (insn->dst[i].rel_addr || insn->dst[i].rel_addr_2d)) return;
        loops += insn->opcode == ZIRC_OPCODE_BGNLOOP;
        ++count;
    }
    // Each loop takes a walk of the list: a bound on the loops keeps a bind's work linear.
    if (loops == 0 || loops > kMaxLoops) return;
    auto *nodes = static_cast<st_zirc_insn **>(pool_zalloc(v->pool, static_cast<uint64_t>(count) * sizeof(st_zirc_insn *)));
    auto *moves = static_cast<uint8_t *>(pool_zalloc(v->pool, static_cast<uint64_t>(count)));
    auto *stack = static_cast<int32_t *>(pool_zalloc(v->pool, static_cast<uint64_t>(loops) * sizeof(int32_t)));
    loop_facts f(v, v->next_temp_index);
    if (nodes && moves && stack && f.ok) {
        // The loops in the order they close, inner ones first: what leaves an inner loop may
        // then leave the loop around it too. Moving keeps the count and order of the loops.
        for (int32_t k = 0; k < loops; ++k) {
            int32_t p = 0, depth = 0, closed = 0, b = -1, e = -1;
            for (exec_node *n = v->insn_list.head(); !n->is_tail_sentinel(); n = n->next, ++p) {
                nodes[p] = insn_of(n);
                if (e >= 0) continue;
                if (nodes[p]->opcode == ZIRC_OPCODE_BGNLOOP) stack[depth++] = p;
                else if (nodes[p]->opcode == ZIRC_OPCODE_ENDLOOP && depth > 0 && closed++ == k) b = stack[depth - 1], e = p;
                else if (nodes[p]->opcode == ZIRC_OPCODE_ENDLOOP && depth > 0) --depth;
            }
            if (b < 0 || choose_moves(nodes, count, b, e, f, moves) == 0) continue;
            for (int32_t q = b + 1; q < e; ++q) {
                if (!moves[q]) continue;
                nodes[q]->unlink();
                nodes[b]->link_before(nodes[q]);
            }
        }
    }
    pool_free(nodes), pool_free(moves), pool_free(stack);
}
