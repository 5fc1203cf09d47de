// The program optimizer over the instruction array of a stage program. Every pass models
// straight-line code only and gives up at relative addressing of temporaries, subroutine
// calls or flow control, as each pass describes.
#include "vorn/program/prog_optimize.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vorn/main/stage_program.h"

namespace {

// Shrinks a stage program in place by repeating a set of passes until a round reports no change.
// The passes share two questions: which components a source really reads, and whether a
// temporary's value is read again before it is overwritten. Passes that delete code mark
// instructions in a flag array first and remove them together at the end, so indices hold while a
// pass runs. Moves are bypassed before dead code is sought, because that is what leaves them
// unread. Registers are renumbered at the end of each round.
constexpr uint32_t MAX_OUTPUTS = 64;

// An opcode beyond the table counts as having no sources and no destination, so the table is never
// indexed out of range.
uint32_t num_src(uint32_t opcode) { return opcode < OPCODE_COUNT ? gl_program_opcode_info[opcode].num_src : 0; }
bool has_dst(uint32_t opcode) { return opcode < OPCODE_COUNT && gl_program_opcode_info[opcode].num_dst > 0; }

// END is in the list too, so scans over straight-line code also stop at the end of the program.
bool is_flow(uint32_t opcode) {
    switch (opcode) {
    case OPCODE_BGNLOOP: case OPCODE_BGNSUB: case OPCODE_CAL: case OPCODE_CONT: case OPCODE_ELSE:
    case OPCODE_END: case OPCODE_ENDIF: case OPCODE_ENDLOOP: case OPCODE_ENDSUB: case OPCODE_IF:
    case OPCODE_RET:
        return true;
    default:
        return false;
    }
}

// Selectors for the constants 0 and 1 name no component, so they cannot index another swizzle.
bool all_xyzw(uint32_t swizzle) {
    for (uint32_t c = 0; c < 4; ++c)
        if (swizzle_selector(swizzle, c) > SWIZZLE_W) return false;
    return true;
}

gl_program_src_reg empty_src() { return prog_src_reg(PROGRAM_UNDEFINED, 0); }

}  // namespace

// Works out the channels the opcode uses, then maps them through the swizzle to register
// components. A MUL writing xy with a source swizzled wzyx reads w and z, mask 12. The dst_mask
// argument narrows the componentwise opcodes only.
uint32_t _vorn_src_read_mask(const gl_program_instruction *inst, uint32_t s, uint32_t dst_mask) {
    uint32_t channels;
    // Updating the condition codes uses the whole result, whatever the write mask says, so every
    // channel counts as needed.
    if (inst->flags.cond_update) {
        channels = WRITEMASK_XYZW;
    } else {
        switch (inst->opcode) {
        case OPCODE_ABS: case OPCODE_ADD: case OPCODE_CMP: case OPCODE_FLR: case OPCODE_FRC:
        case OPCODE_LRP: case OPCODE_MAD: case OPCODE_MAX: case OPCODE_MIN: case OPCODE_MOV:
        case OPCODE_MUL: case OPCODE_SEQ: case OPCODE_SGE: case OPCODE_SGT: case OPCODE_SLE:
        case OPCODE_SLT: case OPCODE_SNE: case OPCODE_SSG: case OPCODE_SUB:
            channels = inst->dst.write_mask & dst_mask;
            break;
        case OPCODE_COS: case OPCODE_EX2: case OPCODE_LOG: case OPCODE_POW: case OPCODE_RCP:
        case OPCODE_RSQ: case OPCODE_SIN:
            channels = WRITEMASK_X;
            break;
        case OPCODE_DP2:
            channels = WRITEMASK_X | WRITEMASK_Y;
            break;
        case OPCODE_DP3: case OPCODE_XPD:
            channels = WRITEMASK_XYZ;
            break;
        // Opcodes not listed are taken to read everything; too wide a mask only costs an
        // optimization, while too narrow a one would delete live code.
        default:
            channels = WRITEMASK_XYZW;
            break;
        }
    }
    uint32_t read = 0;
    for (uint32_t c = 0; c < 4; ++c) {
        if (!(channels & (1u << c))) continue;
        const uint32_t sel = swizzle_selector(inst->src[s].swizzle, c);
        if (sel <= SWIZZLE_W) read |= 1u << sel;
    }
    return read;
}

// Scans forward from start for what happens first to the masked components of one temporary.
// Partial writes take components out of the mask: with xy asked for, a write of x leaves y, and a
// later write of y then answers NEXT_USE_WRITE.
gl_next_use _vorn_find_next_use(const gl_stage_program *prog, uint32_t start, uint32_t index, uint32_t mask) {
    for (uint32_t i = start; i < prog->num_instructions; ++i) {
        const gl_program_instruction &inst = prog->instructions[i];
        if (is_flow(inst.opcode)) return inst.opcode == OPCODE_END ? NEXT_USE_END : NEXT_USE_FLOW;
        for (uint32_t s = 0; s < num_src(inst.opcode); ++s) {
            const gl_program_src_reg &src = inst.src[s];
            // A relative operand could reach the register in question, so it counts as a read
            // whatever its index says.
            if (src.rel_addr) return NEXT_USE_READ;
            // Sources are tested before the destination because an instruction reads its operands
            // before it writes its result.
            if (src.file == PROGRAM_TEMP && static_cast<uint32_t>(src.index) == index &&
                (_vorn_src_read_mask(&inst, s, WRITEMASK_XYZW) & mask))
                return NEXT_USE_READ;
        }
        if (has_dst(inst.opcode) && inst.dst.file == PROGRAM_TEMP && inst.dst.index == index) {
            mask &= ~inst.dst.write_mask;
            if (mask == 0) return NEXT_USE_WRITE;
        }
    }
    return NEXT_USE_END;
}

uint32_t _vorn_remove_flagged_instructions(gl_stage_program *prog, const uint8_t *flags) {
    uint32_t removed = 0;
    // Runs are removed from the last to the first so that earlier indices stay valid.
    int64_t i = static_cast<int64_t>(prog->num_instructions) - 1;
    // The index is signed and 64 bits wide so that it can step to -1 when the run at the start is
    // removed. Flags 0,1,1,0,1 delete one instruction at 4, then two at 1, and return 3.
    while (i >= 0) {
        if (!flags[i]) {
            --i;
            continue;
        }
        const int64_t last = i;
        while (i >= 0 && flags[i]) --i;
        const uint32_t first = static_cast<uint32_t>(i + 1);
        const uint32_t count = static_cast<uint32_t>(last - i);
        if (!_vorn_delete_instructions(prog, first, count)) break;  // the old array stays
        removed += count;
    }
    return removed;
}

// Looks for a CMP that keeps its own old destination value through the third source although
// nothing was written there yet. CMP T1.xy, T0, C1, T1 as the first write of T1 becomes MOV T1.xy,
// C1.
void _vorn_remove_reads_without_writes(gl_stage_program *prog) {
    uint8_t output_written[MAX_OUTPUTS] = {};
    // The bound check below lets the index OPT_MAX_TEMPS through, so the array needs one element
    // more.
    std::vector<uint8_t> temp_written(OPT_MAX_TEMPS + 1, 0);
    for (uint32_t i = 0; i < prog->num_instructions; ++i) {
        gl_program_instruction &inst = prog->instructions[i];
        // What has been written so far is known only along straight-line code. Rewrites already
        // made stay, since they rest on earlier instructions alone.
        if (is_flow(inst.opcode) || inst.dst.rel_addr) return;
        if (!has_dst(inst.opcode)) continue;
        uint8_t *written;
        if (inst.dst.file == PROGRAM_OUTPUT) {
            if (inst.dst.index >= MAX_OUTPUTS) return;
            written = &output_written[inst.dst.index];
        } else if (inst.dst.file == PROGRAM_TEMP) {
            if (inst.dst.index > OPT_MAX_TEMPS) return;
            written = &temp_written[inst.dst.index];
        } else {
            continue;
        }
        // The old mask is saved before the update; testing the new one would make every
        // destination look already written.
        const uint32_t before = *written;
        *written = static_cast<uint8_t>(before | inst.dst.write_mask);
        if (inst.opcode != OPCODE_CMP || (before & inst.dst.write_mask) != 0) continue;
        const gl_program_src_reg &third = inst.src[2];
        if (third.file != inst.dst.file || static_cast<uint32_t>(third.index) != inst.dst.index || third.rel_addr)
            continue;
        // The third source must read exactly the components being written, or the claim that they
        // hold nothing yet would not cover all it reads.
        if (inst.dst.write_mask != _vorn_src_read_mask(&inst, 2, WRITEMASK_XYZW)) continue;
        // The kept channels were never written: the move of the second source is the result.
        inst.opcode = OPCODE_MOV;
        inst.src[0] = inst.src[1];
        inst.src[1] = empty_src();
        inst.src[2] = empty_src();
    }
}

// Lets later instructions read a move's source directly instead of its destination. The move
// itself stays; once nothing reads its result, the dead code passes take it out.
void _vorn_remove_extra_move_use(gl_stage_program *prog) {
    const uint32_t n = prog->num_instructions;
    for (uint32_t i = 0; i + 1 < n; ++i) {
        // The move is copied, so its operands stay fixed while the instructions after it are
        // rewritten.
        const gl_program_instruction m = prog->instructions[i];
        const gl_program_src_reg &ms = m.src[0];
        // Only a plain, unconditional copy qualifies. A modifier or clamp on the move would be
        // lost if readers skipped it.
        if (m.opcode != OPCODE_MOV || m.flags.cond_update || ms.rel_addr || ms.abs || ms.negate || ms.has_index2 ||
            m.dst.file != PROGRAM_TEMP || m.dst.rel_addr || m.dst.cond_mask != COND_TR || m.flags.saturate)
            continue;
        uint32_t live = m.dst.write_mask;  // channels of the destination still holding m's value
        for (uint32_t j = i + 1; j < n && live != 0; ++j) {
            gl_program_instruction &inst = prog->instructions[j];
            if (is_flow(inst.opcode)) break;
            for (uint32_t s = 0; s < num_src(inst.opcode); ++s) {
                gl_program_src_reg &src = inst.src[s];
                if (src.file != PROGRAM_TEMP || static_cast<uint32_t>(src.index) != m.dst.index || src.rel_addr ||
                    src.abs || !all_xyzw(src.swizzle))
                    continue;
                // A use that needs even one component overwritten since the move must keep reading
                // the temporary.
                if (_vorn_src_read_mask(&inst, s, WRITEMASK_XYZW) & ~live) continue;
                // The two swizzles are composed: after MOV T1, T0.yzwx a use of T1.xxyy becomes
                // T0.yyzz. The use keeps its own negate bits, which stay right because the move
                // has none.
                uint32_t swizzle = 0;
                for (uint32_t c = 0; c < 4; ++c)
                    swizzle |= swizzle_selector(ms.swizzle, swizzle_selector(src.swizzle, c)) << (3 * c);
                src.file = ms.file;
                src.index = ms.index;
                src.swizzle = swizzle;
            }
            if (!has_dst(inst.opcode)) continue;
            // This runs after the sources are handled, so an instruction that reads and overwrites
            // the temporary still gets its read redirected.
            if (inst.dst.file == PROGRAM_TEMP && (inst.dst.index == m.dst.index || inst.dst.rel_addr))
                live &= ~inst.dst.write_mask;
            // Writing the move's source ends the equality for the channels taken from it. With a
            // source of T0.yzwx, a write to T0.y kills only channel x.
            if (inst.dst.file == ms.file &&
                (inst.dst.index == static_cast<uint32_t>(ms.index) || inst.dst.rel_addr)) {
                for (uint32_t c = 0; c < 4; ++c) {
                    const uint32_t sel = swizzle_selector(ms.swizzle, c);
                    if ((live & (1u << c)) && sel <= SWIZZLE_W && (inst.dst.write_mask & (1u << sel)))
                        live &= ~(1u << c);
                }
            }
        }
    }
}

// Collects the components read anywhere in the program, in any order, so loops and branches need
// no special care. Writes to components nobody reads are then dropped.
bool _vorn_remove_dead_code_global(gl_stage_program *prog) {
    const uint32_t n = prog->num_instructions;
    std::vector<uint8_t> read(OPT_MAX_TEMPS, 0);
    for (uint32_t i = 0; i < n; ++i) {
        const gl_program_instruction &inst = prog->instructions[i];
        for (uint32_t s = 0; s < num_src(inst.opcode); ++s) {
            const gl_program_src_reg &src = inst.src[s];
            if (src.file != PROGRAM_TEMP) continue;
            // An unknown index could read any temporary, so nothing may be called unread. No
            // instruction has been changed at this point.
            if (src.rel_addr || src.index < 0 || static_cast<uint32_t>(src.index) >= OPT_MAX_TEMPS) return false;
            read[src.index] |= static_cast<uint8_t>(_vorn_src_read_mask(&inst, s, WRITEMASK_XYZW));
        }
        if (has_dst(inst.opcode) && inst.dst.file == PROGRAM_TEMP) {
            if (inst.dst.rel_addr || inst.dst.index >= OPT_MAX_TEMPS) return false;
            // The condition codes depend on the full result, so marking all components as read
            // keeps the write mask whole.
            if (inst.flags.cond_update) read[inst.dst.index] |= WRITEMASK_XYZW;
        }
    }
    std::vector<uint8_t> flags(n, 0);
    for (uint32_t i = 0; i < n; ++i) {
        gl_program_instruction &inst = prog->instructions[i];
        if (!has_dst(inst.opcode) || inst.dst.file != PROGRAM_TEMP) continue;
        // A partly read result loses only its unread channels: a MUL writing xyzw of which only x
        // is read now writes x. Narrowing alone does not count as progress; the function reports
        // only removed instructions.
        inst.dst.write_mask &= read[inst.dst.index];
        if (inst.dst.write_mask == 0) flags[i] = 1;
    }
    return _vorn_remove_flagged_instructions(prog, flags.data()) > 0;
}

namespace {

// Folds the move m into its producer p when p's result is read only by m.
bool merge_mov_into_inst(gl_program_instruction *p, const gl_program_instruction *m) {
    // The move may read only components the producer writes; others would still hold an older
    // value that the merged instruction does not supply.
    if (_vorn_src_read_mask(m, 0, WRITEMASK_XYZW) & ~p->dst.write_mask) return false;
    switch (p->opcode) {
    case OPCODE_ABS: case OPCODE_ADD: case OPCODE_MAD: case OPCODE_MAX: case OPCODE_MIN:
    case OPCODE_MOV: case OPCODE_MUL: case OPCODE_SUB: {
        // A channel the move fills with the constant 0 or 1 cannot come out of the producer's
        // arithmetic.
        for (uint32_t c = 0; c < 4; ++c)
            if ((m->dst.write_mask & (1u << c)) && swizzle_selector(m->src[0].swizzle, c) > SWIZZLE_W)
                return false;
        // Componentwise sources are rearranged to follow the move. For ADD T1, T2, T3 and MOV
        // T0.x, T1.w, channel x of each source takes the selector that channel w had, and its
        // negate bit moves along. Channels the move does not write are left at selector x.
        for (uint32_t s = 0; s < num_src(p->opcode); ++s) {
            gl_program_src_reg &src = p->src[s];
            uint32_t swizzle = 0, negate = 0;
            for (uint32_t c = 0; c < 4; ++c) {
                if (!(m->dst.write_mask & (1u << c))) continue;
                const uint32_t from = swizzle_selector(m->src[0].swizzle, c);
                swizzle |= swizzle_selector(src.swizzle, from) << (3 * c);
                negate |= ((src.negate >> from) & 1u) << c;
            }
            src.swizzle = swizzle;
            src.negate = negate;
        }
        break;
    }
    // One value in every channel. LOG is not among them: its channels differ.
    case OPCODE_COS: case OPCODE_DP2: case OPCODE_DP3: case OPCODE_DP4: case OPCODE_EX2:
    case OPCODE_POW: case OPCODE_RCP: case OPCODE_RSQ: case OPCODE_SIN:
        break;
    default:
        // For other opcodes nothing is known about how channels relate, so only a full result
        // moved without rearrangement is accepted.
        if (m->src[0].swizzle != SWIZZLE_NOOP || p->dst.write_mask != WRITEMASK_XYZW) return false;
        break;
    }
    // Saturation is joined, not replaced, because a clamp on either instruction must survive in
    // the merged one.
    p->flags.saturate |= m->flags.saturate;
    p->dst.file = m->dst.file;
    p->dst.index = m->dst.index;
    p->dst.write_mask = m->dst.write_mask;
    p->dst.cond_mask = m->dst.cond_mask;
    p->dst.cond_swizzle = m->dst.cond_swizzle;
    return true;
}

}  // namespace

// Joins a computation into a temporary with the move that directly follows it, so the computation
// writes the move's destination itself.
bool _vorn_remove_extra_moves(gl_stage_program *prog) {
    const uint32_t n = prog->num_instructions;
    std::vector<uint8_t> flags(n, 0);
    // Moves inside loops, branches or subroutines are skipped, since the next-use scan cannot
    // follow control flow.
    int32_t depth = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const gl_program_instruction &m = prog->instructions[i];
        switch (m.opcode) {
        case OPCODE_BGNLOOP: case OPCODE_BGNSUB: case OPCODE_IF:
            ++depth;
            continue;
        case OPCODE_ENDIF: case OPCODE_ENDLOOP: case OPCODE_ENDSUB:
            --depth;
            continue;
        default:
            break;
        }
        const gl_program_src_reg &ms = m.src[0];
        if (m.opcode != OPCODE_MOV || i == 0 || depth != 0 || m.flags.cond_update || ms.file != PROGRAM_TEMP ||
            ms.rel_addr || ms.negate || ms.abs || ms.has_index2 || m.dst.rel_addr || m.dst.cond_mask != COND_TR)
            continue;
        // Steps back over moves already folded. In ADD T1; MOV T2, T1; MOV T3, T2 the ADD first
        // takes over T2, and the second move then finds the ADD and turns its destination into T3.
        uint32_t p = i - 1;
        while (p > 0 && flags[p]) --p;
        gl_program_instruction &prev = prog->instructions[p];
        if (flags[p] || !has_dst(prev.opcode) || prev.dst.file != PROGRAM_TEMP ||
            prev.dst.index != static_cast<uint32_t>(ms.index) || prev.dst.rel_addr || prev.dst.cond_mask != COND_TR)
            continue;
        // The producer stops writing its temporary after the merge, so no instruction past the
        // move may still read it.
        const gl_next_use next = _vorn_find_next_use(prog, i + 1, prev.dst.index, prev.dst.write_mask);
        if (next != NEXT_USE_WRITE && next != NEXT_USE_END) continue;
        if (merge_mov_into_inst(&prev, &m)) flags[i] = 1;
    }
    return _vorn_remove_flagged_instructions(prog, flags.data()) > 0;
}

// Removes writes to temporaries that are overwritten or reach the end before any read, such as the
// first of two MOVs to T1 with no use between them.
bool _vorn_remove_dead_code_local(gl_stage_program *prog) {
    const uint32_t n = prog->num_instructions;
    std::vector<uint8_t> flags(n, 0);
    for (uint32_t i = 0; i < n; ++i) {
        const gl_program_instruction &inst = prog->instructions[i];
        // Giving up is possible at any point of the scan, because instructions are only flagged
        // until the loop is done.
        if (inst.dst.rel_addr) return false;
        for (uint32_t s = 0; s < num_src(inst.opcode); ++s)
            if (inst.src[s].rel_addr) return false;
        if (is_flow(inst.opcode)) continue;
        if (!has_dst(inst.opcode) || inst.dst.file != PROGRAM_TEMP) continue;
        const gl_next_use next = _vorn_find_next_use(prog, i + 1, inst.dst.index, inst.dst.write_mask);
        // A read or a flow instruction ahead keeps the write: past a branch the scan cannot tell
        // who needs the value.
        if (next == NEXT_USE_WRITE || next == NEXT_USE_END) flags[i] = 1;
    }
    return _vorn_remove_flagged_instructions(prog, flags.data()) > 0;
}

namespace {

// The stretch of instruction indices, both ends included, over which a register is treated as
// occupied.
struct live_interval {
    uint32_t reg;
    uint32_t start, end;
};

// Runs from the BGNLOOP instruction to the index in its branch_target, which must therefore be set
// before this pass runs.
struct open_loop {
    uint32_t start, end;
};

}  // namespace

// Linear-scan allocation: finds one interval per temporary, then walks the intervals by start and
// gives each the lowest free register. Intervals 0-2, 1-4 and 3-5 get registers 0, 1 and 0, so
// three temporaries become two. The instructions are untouched until the whole mapping is known.
void _vorn_reallocate_registers(gl_stage_program *prog) {
    constexpr uint32_t UNSET = ~0u;
    std::vector<uint32_t> start(OPT_MAX_TEMPS, UNSET), end(OPT_MAX_TEMPS, 0);
    std::vector<open_loop> loops;
    bool abandon = false;
    // Takes either a source or a destination, with the other pointer null, and widens that
    // temporary's interval to instruction i.
    auto note = [&](const gl_program_src_reg *src, const gl_program_dst_reg *dst, uint32_t i) {
        const uint32_t file = src != nullptr ? src->file : dst->file;
        if (file != PROGRAM_TEMP) return;
        const bool rel = src != nullptr ? src->rel_addr : dst->rel_addr;
        const int64_t index = src != nullptr ? int64_t{src->index} : int64_t{dst->index};
        if (rel || index < 0 || index >= OPT_MAX_TEMPS) {
            // The lambda cannot return from the enclosing function, so it sets a flag that the
            // loop and the check after it test.
            abandon = true;
            return;
        }
        uint32_t b = i, e = i;
        // A register first seen inside a loop counts as occupied from the start of the outermost
        // one, since the body may run again.
        if (!loops.empty() && loops[0].start < i && i < loops[0].end) b = loops[0].start;
        // A value from before a loop must last through all its iterations. With T1 written at 2
        // and read at 6 in a loop from 5 to 9, the interval becomes 2 to 9. Loops are tried from
        // the outermost in, so the widest fitting end wins.
        for (const open_loop &loop : loops) {
            if (start[index] != UNSET && loop.start > start[index]) {
                e = loop.end;
                break;
            }
        }
        if (start[index] == UNSET) start[index] = b;
        end[index] = e;
    };
    for (uint32_t i = 0; i < prog->num_instructions && !abandon; ++i) {
        const gl_program_instruction &inst = prog->instructions[i];
        if (inst.opcode == OPCODE_BGNLOOP)
            loops.push_back({i, static_cast<uint32_t>(inst.branch_target)});
        else if (inst.opcode == OPCODE_ENDLOOP && !loops.empty())
            loops.pop_back();
        else if (inst.opcode == OPCODE_CAL)
            return;
        // All three source slots are noted, whether or not the opcode uses them, so unused ones
        // have to be marked undefined to be ignored.
        for (const gl_program_src_reg &src : inst.src) note(&src, nullptr, i);
        note(nullptr, &inst.dst, i);
    }
    if (abandon) return;
    std::vector<live_interval> intervals;
    for (uint32_t t = 0; t < OPT_MAX_TEMPS; ++t)
        if (start[t] != UNSET) intervals.push_back({t, start[t], end[t]});
    std::sort(intervals.begin(), intervals.end(),
              [](const live_interval &a, const live_interval &b) { return a.start < b.start; });

    std::vector<uint8_t> used(OPT_MAX_TEMPS, 0);
    std::vector<int32_t> map(OPT_MAX_TEMPS, -1);
    std::vector<live_interval> active;  // sorted by end; reg holds the new register
    int32_t highest = -1;
    for (const live_interval &iv : intervals) {
        // The comparison is strict: a register last used at instruction 4 is not handed to an
        // interval that starts at 4.
        while (!active.empty() && active.front().end < iv.start) {
            used[active.front().reg] = 0;
            active.erase(active.begin());
        }
        uint32_t reg = 0;
        while (reg < OPT_MAX_TEMPS && used[reg]) ++reg;
        // Leaving here is harmless because the map has not been applied to any instruction.
        if (reg == OPT_MAX_TEMPS) return;
        used[reg] = 1;
        map[iv.reg] = static_cast<int32_t>(reg);
        highest = std::max(highest, static_cast<int32_t>(reg));
        // Inserting by end keeps the interval that expires first at the front, the only place
        // where the expiry loop looks.
        auto at = std::upper_bound(active.begin(), active.end(), iv.end,
                                   [](uint32_t e, const live_interval &a) { return e < a.end; });
        active.insert(at, {reg, iv.start, iv.end});
    }
    // Without a saving in registers the program keeps its numbering. A program without temporaries
    // also leaves here, since 0 >= 0.
    if (static_cast<size_t>(highest + 1) >= intervals.size()) return;
    for (uint32_t i = 0; i < prog->num_instructions; ++i) {
        gl_program_instruction &inst = prog->instructions[i];
        // Every temporary operand met here was noted above and has an interval, so its map entry
        // is never -1.
        for (uint32_t s = 0; s < num_src(inst.opcode); ++s)
            if (inst.src[s].file == PROGRAM_TEMP) inst.src[s].index = map[inst.src[s].index];
        if (has_dst(inst.opcode) && inst.dst.file == PROGRAM_TEMP)
            inst.dst.index = static_cast<uint32_t>(map[inst.dst.index]);
    }
    prog->num_temporaries = static_cast<uint32_t>(highest + 1);
}

void _vorn_optimize_program(gl_stage_program *prog) {
    // Runs once, ahead of the loop, so that it sees the conditional writes before other passes
    // change the masks it compares.
    _vorn_remove_reads_without_writes(prog);
    bool changed;
    do {
        _vorn_remove_extra_move_use(prog);
        changed = _vorn_remove_dead_code_global(prog);
        // The |= operator does not short-circuit, so each pass runs in every round even when an
        // earlier one made progress.
        changed |= _vorn_remove_extra_moves(prog);
        changed |= _vorn_remove_dead_code_local(prog);
        // A folded instruction can leave its old operands unread, which the next round cleans up.
        // Folding does not repeat on its own output, because MOV is not among the opcodes it
        // handles.
        changed |= _vorn_constant_fold(prog);
        // Renumbering does not count as a change, so it cannot keep the loop going by itself.
        _vorn_reallocate_registers(prog);
    } while (changed);
}
