// The channels of lane-wise results that no later instruction reads on any path, found by one
// backward walk over the intermediate list (loops walked until what is live at their start
// settles): a projected position's depth that only its x, y and w are read of, the channels of
// a scaled value that go on only into the sampled coordinates.
#include <cstdint>
#include <vector>

#include "pipe/zirc/zirc_token.h"
#include "vorn/tracker/st_glsl_to_zirc.h"

namespace {

// The live channels of each temporary, four bits a temporary.
using live_set = std::vector<uint8_t>;

void unite(live_set &into, const live_set &from) {
    for (size_t i = 0; i < into.size(); ++i) into[i] = static_cast<uint8_t>(into[i] | from[i]);
}

bool contains(const live_set &big, const live_set &small) {
    for (size_t i = 0; i < big.size(); ++i)
        if (small[i] & ~big[i]) return false;
    return true;
}

bool has_rel(const st_zirc_src &s) { return s.rel_addr != nullptr || s.rel_addr_2d != nullptr; }
bool has_rel(const st_zirc_dst &d) { return d.rel_addr != nullptr || d.rel_addr_2d != nullptr; }

struct walker {
    std::vector<st_zirc_insn *> list;
    std::vector<int32_t> match;       // a block's other end: IF <-> ENDIF, BGNLOOP <-> ENDLOOP
    std::vector<int32_t> else_of;     // the ELSE of an IF, or -1
    std::vector<uint8_t> dead;        // the dead channels found for each instruction
    size_t temps = 0;
    // The work left, in instruction steps and live-set words: a loop's body is walked again
    // until what is live at its start settles (nested loops multiply their inner bodies'
    // walks, a chain of copies settles one copy a walk), and each condition or loop copies a
    // live set of every temporary. When it runs out the walk stops and the program keeps its
    // channels, so that the pass stays in proportion to the program.
    size_t budget = 0;
    bool out_of_budget = false;

    bool spend(size_t work) {
        if (work > budget) {
            out_of_budget = true;
            budget = 0;
            return false;
        }
        budget -= work;
        return true;
    }
    // Per open loop (innermost last): what is live after it, and at its start as now assumed.
    std::vector<live_set> exits, heads;

    // Whether the operation may lose written channels: a lane-wise one with one plain
    // temporary destination of single words.
    bool narrowable(const st_zirc_insn *insn) const {
        const st_zirc_dst &d = insn->dst[0];
        return st_zirc_lanewise_opcode(insn->opcode) && !insn->saturate && st_zirc_dst_count(insn) == 1 &&
               d.file == PROGRAM_TEMP && d.index >= 0 && static_cast<size_t>(d.index) < temps && !has_rel(d) &&
               d.type != GLSL_KIND_DOUBLE && d.write_mask != 0;
    }

    // Marks live the channels source s reads when the instruction stores `written` (per
    // channel: each written channel reads its own selector; else every selector).
    void read(live_set &live, const st_zirc_src &s, bool per_channel, uint32_t written) const {
        if (s.rel_addr != nullptr) read(live, *s.rel_addr, false, 0xF);
        if (s.rel_addr_2d != nullptr) read(live, *s.rel_addr_2d, false, 0xF);
        if (s.file != PROGRAM_TEMP || s.index < 0 || static_cast<size_t>(s.index) >= temps) return;
        if (s.type == GLSL_KIND_DOUBLE) {
            live[static_cast<size_t>(s.index)] = 0xF;  // a double's swizzle names pairs of words
            return;
        }
        for (unsigned c = 0; c < 4; ++c)
            if (!per_channel || (written & (1u << c)))
                if (const uint32_t sel = st_zirc_selector(s.swizzle, c); sel <= 3)
                    live[static_cast<size_t>(s.index)] = static_cast<uint8_t>(live[static_cast<size_t>(s.index)] | (1u << sel));
    }

    // One instruction, from what is live after it to what is live before it.
    void step(live_set &live, size_t k) {
        st_zirc_insn *insn = list[k];
        uint32_t written = 0xF;
        bool per_channel = false;
        if (narrowable(insn)) {
            const st_zirc_dst &d = insn->dst[0];
            dead[k] = static_cast<uint8_t>(d.write_mask & ~live[static_cast<size_t>(d.index)] & 0xF);
            written = static_cast<uint32_t>(d.write_mask) & ~dead[k] & 0xFu;
            const zirc_opcode_info *info = zirc_opcode_info_lookup(insn->opcode);
            per_channel = info != nullptr && info->output_mode == ZIRC_OUTPUT_PER_CHANNEL;
        }
        // Every lane the instruction runs in stores all its written channels: nothing before
        // it is read there through them.
        const unsigned dsts = st_zirc_dst_count(insn);
        for (unsigned i = 0; i < dsts && i < 2; ++i) {
            const st_zirc_dst &d = insn->dst[i];
            if (d.file == PROGRAM_TEMP && d.index >= 0 && static_cast<size_t>(d.index) < temps && !has_rel(d))
                live[static_cast<size_t>(d.index)] = static_cast<uint8_t>(live[static_cast<size_t>(d.index)] & ~d.write_mask);
        }
        if (written == 0) return;  // goes whole: it reads nothing
        for (const st_zirc_dst &d : insn->dst) {
            if (d.rel_addr != nullptr) read(live, *d.rel_addr, false, 0xF);
            if (d.rel_addr_2d != nullptr) read(live, *d.rel_addr_2d, false, 0xF);
        }
        for (const st_zirc_src &s : insn->src) read(live, s, per_channel, written);
        if (const st_zirc_tex_operands *x = insn->tex) {
            read(live, x->sampler, false, 0xF);
            for (unsigned i = 0; i < x->texel_offset_count && i < 4; ++i) read(live, x->texel_offsets[i], false, 0xF);
        }
    }

    // The instructions first .. last - 1 from what is live after them (live) to before them.
    void walk(live_set &live, int32_t first, int32_t last) {
        for (int32_t k = last - 1; k >= first; --k) {
            if (!spend(1)) return;
            const uint32_t opcode = list[static_cast<size_t>(k)]->opcode;
            if (opcode == ZIRC_OPCODE_ENDIF) {
                const int32_t open = match[static_cast<size_t>(k)], other = else_of[static_cast<size_t>(open)];
                if (!spend(temps)) return;
                live_set taken = live;
                if (other >= 0) {
                    walk(live, other + 1, k);
                    walk(taken, open + 1, other);
                } else {
                    walk(taken, open + 1, k);
                }
                unite(live, taken);
                k = open;
                step(live, static_cast<size_t>(open));  // the condition's source
                continue;
            }
            if (opcode == ZIRC_OPCODE_ENDLOOP) {
                const int32_t open = match[static_cast<size_t>(k)];
                exits.push_back(live);
                heads.emplace_back(temps, uint8_t{0});
                // The body's end goes back to its start: walked again until that settles.
                for (;;) {
                    if (!spend(temps)) return;
                    live_set body = heads.back();
                    walk(body, open + 1, k);
                    if (out_of_budget || contains(heads.back(), body)) break;
                    unite(heads.back(), body);
                }
                live = heads.back();
                exits.pop_back();
                heads.pop_back();
                k = open;
                continue;
            }
            if (opcode == ZIRC_OPCODE_BRK) {
                live = exits.back();
                continue;
            }
            if (opcode == ZIRC_OPCODE_CONT) {
                live = heads.back();
                continue;
            }
            if (opcode == ZIRC_OPCODE_BREAKC) {
                unite(live, exits.back());
                step(live, static_cast<size_t>(k));
                continue;
            }
            if (opcode == ZIRC_OPCODE_END) {
                std::fill(live.begin(), live.end(), uint8_t{0});
                continue;
            }
            step(live, static_cast<size_t>(k));
        }
    }

    // The list and its blocks; false where the walk does not follow the program: calls and
    // subroutines, switches, blocks that do not nest, a temporary addressed by a register.
    bool build(glsl_to_zirc_visitor *v) {
        temps = static_cast<size_t>(v->next_temp_index > 0 ? v->next_temp_index : 0);
        for (exec_node *n = v->insn_list.head(); !n->is_tail_sentinel(); n = n->next) list.push_back(static_cast<st_zirc_insn *>(n));
        match.assign(list.size(), -1);
        else_of.assign(list.size(), -1);
        dead.assign(list.size(), 0);
        std::vector<int32_t> open, loops;
        for (size_t k = 0; k < list.size(); ++k) {
            const st_zirc_insn *insn = list[k];
            const auto at = static_cast<int32_t>(k);
            switch (insn->opcode) {
            case ZIRC_OPCODE_CAL: case ZIRC_OPCODE_BGNSUB: case ZIRC_OPCODE_ENDSUB: case ZIRC_OPCODE_RET:
            case ZIRC_OPCODE_SWITCH: case ZIRC_OPCODE_CASE: case ZIRC_OPCODE_DEFAULT: case ZIRC_OPCODE_ENDSWITCH:
                return false;
            case ZIRC_OPCODE_IF: case ZIRC_OPCODE_UIF: open.push_back(at); break;
            case ZIRC_OPCODE_BGNLOOP:
                open.push_back(at);
                loops.push_back(at);
                break;
            case ZIRC_OPCODE_ELSE:
                if (open.empty() || list[static_cast<size_t>(open.back())]->opcode == ZIRC_OPCODE_BGNLOOP ||
                    else_of[static_cast<size_t>(open.back())] >= 0)
                    return false;
                else_of[static_cast<size_t>(open.back())] = at;
                break;
            case ZIRC_OPCODE_ENDIF:
            case ZIRC_OPCODE_ENDLOOP: {
                if (open.empty()) return false;
                const bool loop = list[static_cast<size_t>(open.back())]->opcode == ZIRC_OPCODE_BGNLOOP;
                if (loop != (insn->opcode == ZIRC_OPCODE_ENDLOOP)) return false;
                match[k] = open.back();
                match[static_cast<size_t>(open.back())] = at;
                open.pop_back();
                if (loop) loops.pop_back();
                break;
            }
            case ZIRC_OPCODE_BRK: case ZIRC_OPCODE_CONT: case ZIRC_OPCODE_BREAKC:
                if (loops.empty()) return false;
                break;
            default: break;
            }
            for (const st_zirc_src &s : insn->src)
                if (s.file == PROGRAM_TEMP && has_rel(s)) return false;
            for (const st_zirc_dst &d : insn->dst)
                if (d.file == PROGRAM_TEMP && has_rel(d)) return false;
        }
        return open.empty();
    }
};

}  // namespace

int st_zirc_remove_dead_channels(glsl_to_zirc_visitor *v) {
    walker w;
    if (!w.build(v) || w.temps == 0) return 0;
    w.budget = 16 * (w.list.size() + w.temps) + (size_t{1} << 16);
    live_set live(w.temps, 0);
    w.walk(live, 0, static_cast<int32_t>(w.list.size()));
    if (w.out_of_budget) return 0;
    int changed = 0;
    for (size_t k = 0; k < w.list.size(); ++k) {
        st_zirc_insn *insn = w.list[k];
        if (w.dead[k] == 0) continue;
        ++changed;
        if ((insn->dst[0].write_mask & ~w.dead[k] & 0xF) == 0) insn->unlink();
        else insn->dst[0].write_mask &= ~w.dead[k];
    }
    return changed;
}
