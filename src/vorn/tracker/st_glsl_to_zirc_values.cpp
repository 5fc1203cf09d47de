// Repeated values over the intermediate list: a lane-wise operation that repeats one made before
// it on every path (the same operation of the same sources, none stored into since) reads that
// one's result instead of computing it again.
#include <cstdint>
#include <vector>

#include "pipe/zirc/zirc_token.h"
#include "vorn/main/stage_program.h"
#include "vorn/tracker/st_glsl_to_zirc.h"

namespace {

st_zirc_insn *insn_of(exec_node *n) { return static_cast<st_zirc_insn *>(n); }

bool same_source(const st_zirc_src &a, const st_zirc_src &b) {
    return a.file == b.file && a.index == b.index && a.index_2d == b.index_2d && a.has_index_2d == b.has_index_2d &&
           a.swizzle == b.swizzle && a.negate == b.negate && a.type == b.type && a.double_high == b.double_high &&
           a.array_id == b.array_id && a.rel_addr == nullptr && b.rel_addr == nullptr && a.rel_addr_2d == nullptr &&
           b.rel_addr_2d == nullptr;
}

// Products and sums of two operands give the same value in either order.
bool commutes(uint32_t opcode) {
    return opcode == ZIRC_OPCODE_MUL || opcode == ZIRC_OPCODE_ADD || opcode == ZIRC_OPCODE_DP2 || opcode == ZIRC_OPCODE_DP3 ||
           opcode == ZIRC_OPCODE_DP4;
}

bool same_value(const st_zirc_insn *a, const st_zirc_insn *b) {
    if (a->opcode != b->opcode || a->saturate != b->saturate || a->dst[0].write_mask != b->dst[0].write_mask ||
        a->dst[0].type != b->dst[0].type)
        return false;
    const unsigned n = st_zirc_src_count(a);
    bool same = true;
    for (unsigned i = 0; i < n && i < 4 && same; ++i) same = same_source(a->src[i], b->src[i]);
    if (same || n != 2 || !commutes(a->opcode)) return same;
    return same_source(a->src[0], b->src[1]) && same_source(a->src[1], b->src[0]);
}

bool reads_temp(const st_zirc_insn *insn, int32_t t) {
    const unsigned n = st_zirc_src_count(insn);
    for (unsigned i = 0; i < n && i < 4; ++i)
        if (insn->src[i].file == PROGRAM_TEMP && insn->src[i].index == t) return true;
    return false;
}

// The files whose operands keep their value for the whole invocation (temporaries aside).
bool fixed_file(int32_t file) {
    return file == ST_ZIRC_FILE_IMMEDIATE || file == PROGRAM_INPUT || file == PROGRAM_CONST || file == PROGRAM_UNIFORM ||
           file == PROGRAM_STATE;
}

// An operation whose value may be reused: lane-wise, of 32-bit values, stored into one temporary
// named directly, from temporaries or fixed files named directly, none of them that temporary.
// Copies are left to copy propagation: one copy in place of another saves nothing and keeps
// the first copy's register alive longer.
bool reusable(const st_zirc_insn *insn) {
    if (!st_zirc_lanewise_opcode(insn->opcode) || insn->opcode == ZIRC_OPCODE_MOV || insn->tex ||
        st_zirc_dst_count(insn) != 1)
        return false;
    const st_zirc_dst &d = insn->dst[0];
    if (d.file != PROGRAM_TEMP || d.rel_addr || d.rel_addr_2d || d.index < 0 || d.type == GLSL_KIND_DOUBLE) return false;
    const unsigned n = st_zirc_src_count(insn);
    for (unsigned i = 0; i < n && i < 4; ++i) {
        const st_zirc_src &s = insn->src[i];
        if (s.rel_addr || s.rel_addr_2d || s.double_high || s.type == GLSL_KIND_DOUBLE ||
            (s.file != PROGRAM_TEMP && !fixed_file(s.file)))
            return false;
    }
    return !reads_temp(insn, d.index);
}

struct available {
    st_zirc_insn *insn;
    int depth;
};

constexpr size_t kWindow = 64;  // the values a walk keeps

// One walk; how many operations now read an earlier one's result. Only an operation that is its
// temporary's one store reads the earlier result: the copy it becomes then serves every reader
// whole, and propagation removes it (a copy into part of a vector built piece by piece would
// stay, and hold the earlier register longer for nothing).
int reuse_values(glsl_to_zirc_visitor *v) {
    std::vector<available> values;
    std::vector<uint32_t> stores(static_cast<size_t>(v->next_temp_index > 0 ? v->next_temp_index : 0), 0);
    for (exec_node *n = v->insn_list.head(); !n->is_tail_sentinel(); n = n->next) {
        const st_zirc_insn *insn = insn_of(n);
        for (unsigned d = 0; d < st_zirc_dst_count(insn) && d < 2; ++d)
            if (insn->dst[d].file == PROGRAM_TEMP && insn->dst[d].index >= 0 &&
                static_cast<size_t>(insn->dst[d].index) < stores.size())
                ++stores[static_cast<size_t>(insn->dst[d].index)];
    }
    auto sole_store = [&](const st_zirc_insn *insn) {
        const size_t t = static_cast<size_t>(insn->dst[0].index);
        return t < stores.size() && stores[t] == 1;
    };
    int depth = 0, reused = 0;
    auto drop_from = [&](int d) {
        size_t k = 0;
        for (const available &a : values)
            if (a.depth < d) values[k++] = a;
        values.resize(k);
    };
    for (exec_node *n = v->insn_list.head(), *next = n->next; !n->is_tail_sentinel(); n = next, next = n->next) {
        st_zirc_insn *insn = insn_of(n);
        switch (insn->opcode) {
        case ZIRC_OPCODE_IF: case ZIRC_OPCODE_UIF: ++depth; continue;
        case ZIRC_OPCODE_ELSE: drop_from(depth); continue;
        case ZIRC_OPCODE_ENDIF: drop_from(depth--); continue;
        case ZIRC_OPCODE_BGNLOOP: case ZIRC_OPCODE_ENDLOOP: case ZIRC_OPCODE_CAL: case ZIRC_OPCODE_BGNSUB:
        case ZIRC_OPCODE_ENDSUB: case ZIRC_OPCODE_RET: case ZIRC_OPCODE_SWITCH: case ZIRC_OPCODE_CASE:
        case ZIRC_OPCODE_DEFAULT: case ZIRC_OPCODE_ENDSWITCH:
            values.clear();
            continue;
        default: break;
        }
        st_zirc_insn *earlier = nullptr;
        if (reusable(insn) && sole_store(insn))
            for (const available &a : values)
                if (same_value(a.insn, insn)) {
                    earlier = a.insn;
                    break;
                }
        // What the instruction stores into ends the values read from or kept in it.
        for (unsigned d = 0; d < st_zirc_dst_count(insn) && d < 2; ++d) {
            const st_zirc_dst &dst = insn->dst[d];
            if (dst.file != PROGRAM_TEMP) continue;
            if (dst.rel_addr || dst.rel_addr_2d || dst.index < 0) {
                values.clear();
                break;
            }
            size_t k = 0;
            for (const available &a : values)
                if (a.insn->dst[0].index != dst.index && !reads_temp(a.insn, dst.index)) values[k++] = a;
            values.resize(k);
        }
        if (earlier == nullptr) {
            if (!reusable(insn)) continue;
            // The most recent values only: repeats lie close together, and the walk stays
            // linear in the list's length.
            if (values.size() == kWindow) values.erase(values.begin());
            values.push_back({insn, depth});
            continue;
        }
        ++reused;
        st_zirc_src from = st_zirc_undef_src();
        from.file = PROGRAM_TEMP;
        from.index = earlier->dst[0].index;
        from.type = earlier->dst[0].type;
        from.swizzle = ST_ZIRC_SWIZZLE_XYZW;
        insn->opcode = ZIRC_OPCODE_MOV;
        insn->saturate = false;
        insn->src[0] = from;
        for (int i = 1; i < 4; ++i) insn->src[i] = st_zirc_undef_src();
    }
    return reused;
}

}  // namespace

void st_zirc_reuse_repeated_values(glsl_to_zirc_visitor *v, int stage) {
    // Each round's copies, once propagated, may make later operations repeat earlier ones.
    for (int round = 0; round < 4 && reuse_values(v) != 0; ++round) {
        if (stage != 1 && stage != 2) st_zirc_propagate_copies(v);
        while (st_zirc_remove_dead_writes(v) != 0) {
        }
    }
}

void st_zirc_remove_self_copies(glsl_to_zirc_visitor *v) {
    for (exec_node *n = v->insn_list.head(), *next = n->next; !n->is_tail_sentinel(); n = next, next = n->next) {
        st_zirc_insn *insn = insn_of(n);
        const st_zirc_dst &d = insn->dst[0];
        const st_zirc_src &s = insn->src[0];
        if (insn->opcode != ZIRC_OPCODE_MOV || insn->saturate || d.file != PROGRAM_TEMP || s.file != PROGRAM_TEMP ||
            d.index != s.index || d.rel_addr || d.rel_addr_2d || s.rel_addr || s.rel_addr_2d || s.negate || s.double_high ||
            s.has_index_2d || d.has_index_2d)
            continue;
        bool same = true;
        for (unsigned c = 0; c < 4 && same; ++c)
            if (d.write_mask & (1 << c)) same = st_zirc_selector(s.swizzle, c) == c;
        if (same) insn->unlink();
    }
}
