// The bind-time search for values the same in every lane of every quad of a fragment program's
// run (uniform), and for the counted loops whose exit test reads only such values.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "pipe/zirc/zirc_interp_internal.h"

namespace {

// One byte per temporary or address register, bit c for channel c: set while every store into
// that channel the program makes is of a uniform value with every lane storing.
struct uniform_channels {
    uint8_t bits[ZIRC_INTERP_TEMP_COUNT];
};

// The register slot of a temporary or address register (the address file lies in the reserved
// temporaries), or -1 for any other file or an index outside the machine's array.
int32_t channel_slot(uint32_t file, int32_t index) {
    if (file == ZIRC_FILE_TEMPORARY)
        return index >= 0 && index < static_cast<int32_t>(ZIRC_INTERP_PROGRAM_TEMPS) ? index : -1;
    if (file == ZIRC_FILE_ADDRESS)
        return index >= 0 && index < static_cast<int32_t>(ZIRC_INTERP_TEMP_COUNT - ZIRC_INTERP_TEMP_ADDRESS)
                   ? static_cast<int32_t>(ZIRC_INTERP_TEMP_ADDRESS) + index : -1;
    return -1;
}

bool channel_uniform(const uniform_channels &u, uint32_t file, int32_t index, uint32_t channel) {
    const int32_t slot = channel_slot(file, index);
    return slot >= 0 && ((u.bits[slot] >> (channel & 3u)) & 1u);
}

// Operations whose result in a lane depends only on their sources in that lane: one result
// register, channel by channel or one value replicated. Derivatives read the quad's other
// lanes, so they are left out.
bool lane_operation(uint32_t opcode) {
    if (opcode == ZIRC_OPCODE_DDX || opcode == ZIRC_OPCODE_DDY || opcode == ZIRC_OPCODE_DDX_FINE ||
        opcode == ZIRC_OPCODE_DDY_FINE)
        return false;
    const zirc_opcode_info *info = zirc_opcode_info_lookup(opcode);
    return info && info->num_dst == 1 && !info->is_tex && !info->is_branch &&
           (info->output_mode == ZIRC_OUTPUT_PER_CHANNEL || info->output_mode == ZIRC_OUTPUT_REPLICATE);
}

// Whether source s of insn reads a uniform value in each of the four channels its swizzle
// names: all four, since some operations read channels outside their write mask (a cross
// product, a pack, a double's second word).
bool source_uniform(const uniform_channels &u, const zirc_decoded_insn &insn, uint32_t s) {
    const zirc_decoded_operand &op = insn.src[s];
    const zirc_token r = op.register_word;
    const uint32_t file = zirc_get(r, ZIRC_SRC_FILE);
    const bool indirect = zirc_get(r, ZIRC_SRC_INDIRECT) != 0;
    if (file == ZIRC_FILE_IMMEDIATE) return !indirect;
    if (file == ZIRC_FILE_CONSTANT) {
        // The same buffers in every machine; an index read from a uniform channel is one
        // register for every lane.
        if (zirc_get(r, ZIRC_SRC_DIMENSION) && zirc_get(op.dimension_word, ZIRC_DIM_INDIRECT)) return false;
        if (!indirect) return true;
        const zirc_token ind = op.indirect_word;
        return channel_uniform(u, zirc_get(ind, ZIRC_IND_FILE), zirc_get_s16(ind, ZIRC_IND_INDEX),
                               zirc_get(ind, ZIRC_IND_SWIZZLE));
    }
    if ((file != ZIRC_FILE_TEMPORARY && file != ZIRC_FILE_ADDRESS) || indirect || zirc_get(r, ZIRC_SRC_DIMENSION))
        return false;
    const int32_t index = zirc_get_s16(r, ZIRC_SRC_INDEX);
    for (uint32_t c = 0; c < 4; ++c)
        if (!channel_uniform(u, file, index, zirc_src_swizzle(r, c))) return false;
    return true;
}

// Whether the instruction stores a uniform value into a temporary or address register.
bool instruction_uniform(const uniform_channels &u, const zirc_decoded_insn &insn) {
    const uint32_t opcode = zirc_insn_opcode(&insn);
    if (!lane_operation(opcode) || zirc_get(insn.insn_word, ZIRC_INSN_PREDICATE)) return false;
    const zirc_token d = insn.dst[0].register_word;
    if (zirc_get(d, ZIRC_DST_INDIRECT) || zirc_get(d, ZIRC_DST_DIMENSION) ||
        channel_slot(zirc_get(d, ZIRC_DST_FILE), zirc_get_s16(d, ZIRC_DST_INDEX)) < 0)
        return false;
    const uint32_t sources = zirc_get(insn.insn_word, ZIRC_INSN_NUM_SRC);
    for (uint32_t s = 0; s < sources && s < 5; ++s)
        if (!source_uniform(u, insn, s)) return false;
    return true;
}

// Sets (uniform) or clears the channels an instruction's destinations store into; an indirect
// store into a file clears the whole file.
void apply_stores(uniform_channels &u, const zirc_decoded_insn &insn, bool uniform) {
    const uint32_t dsts = zirc_get(insn.insn_word, ZIRC_INSN_NUM_DST);
    for (uint32_t k = 0; k < dsts && k < 2; ++k) {
        const zirc_token d = insn.dst[k].register_word;
        const uint32_t file = zirc_get(d, ZIRC_DST_FILE);
        if (file != ZIRC_FILE_TEMPORARY && file != ZIRC_FILE_ADDRESS) continue;
        if (zirc_get(d, ZIRC_DST_INDIRECT)) {
            const int32_t first = channel_slot(file, 0);
            const uint32_t count = file == ZIRC_FILE_TEMPORARY ? ZIRC_INTERP_PROGRAM_TEMPS
                                                               : ZIRC_INTERP_TEMP_COUNT - ZIRC_INTERP_TEMP_ADDRESS;
            std::memset(u.bits + first, 0, count);
            continue;
        }
        const int32_t slot = channel_slot(file, zirc_get_s16(d, ZIRC_DST_INDEX));
        if (slot < 0) continue;
        const uint8_t mask = static_cast<uint8_t>(zirc_get(d, ZIRC_DST_WRITE_MASK));
        u.bits[slot] = static_cast<uint8_t>(uniform && k == 0 ? u.bits[slot] | mask : u.bits[slot] & ~mask);
    }
}

// One instruction stored by every lane: uniform where its values are.
void step(uniform_channels &u, const zirc_decoded_insn &insn) { apply_stores(u, insn, instruction_uniform(u, insn)); }

bool opens(uint32_t opcode) {
    return opcode == ZIRC_OPCODE_IF || opcode == ZIRC_OPCODE_UIF || opcode == ZIRC_OPCODE_SWITCH || opcode == ZIRC_OPCODE_BGNLOOP;
}
bool closes(uint32_t opcode) {
    return opcode == ZIRC_OPCODE_ENDIF || opcode == ZIRC_OPCODE_ENDSWITCH || opcode == ZIRC_OPCODE_ENDLOOP;
}

// The instruction closing the condition, switch or loop opened at n, or count when none does.
uint32_t region_end(const zirc_interp *m, uint32_t n) {
    uint32_t open = 0;
    for (uint32_t k = n; k < m->instruction_count; ++k) {
        const uint32_t opcode = m->prepared[k].opcode;
        if (opens(opcode)) ++open;
        if (closes(opcode) && --open == 0) return k;
    }
    return m->instruction_count;
}

// Clears the channels the instructions first .. last store into (a part of the program some
// lanes may leave out or make more often than others).
void clear_region(const zirc_interp *m, uniform_channels &u, uint32_t first, uint32_t last) {
    for (uint32_t k = first; k <= last && k < m->instruction_count; ++k) apply_stores(u, m->instructions[k], false);
}

// The instructions first .. end - 1, every lane making them, except in the conditions among
// them, which clear what they store into.
void step_range(const zirc_interp *m, uniform_channels &u, uint32_t first, uint32_t end) {
    for (uint32_t k = first; k < end; ++k) {
        if (opens(m->prepared[k].opcode)) {
            const uint32_t last = region_end(m, k);
            clear_region(m, u, k, last);
            k = last;
            continue;
        }
        step(u, m->instructions[k]);
    }
}

// Programs the search does not follow: a subroutine call or a return (lanes leave the main
// program where others go on), or no counted loop at all.
bool searchable(const zirc_interp *m) {
    bool loops = false;
    for (uint32_t n = 0; n < m->instruction_count; ++n) {
        const uint32_t opcode = m->prepared[n].opcode;
        if (opcode == ZIRC_OPCODE_END) break;
        if (opcode == ZIRC_OPCODE_CAL || opcode == ZIRC_OPCODE_RET) return false;
        loops = loops || m->prepared[n].loop_end != 0;
    }
    return loops;
}

// Calls mark(file, index, channel mask) for the registers an instruction reads, or reads and
// stores into; an indirect operand of the temporary or address files calls all() instead (it
// may name any of them) and ends the visit.
template <typename Mark, typename All>
void visit_used(const zirc_decoded_insn &insn, bool stores, Mark mark, All all) {
    const uint32_t dsts = zirc_get(insn.insn_word, ZIRC_INSN_NUM_DST), sources = zirc_get(insn.insn_word, ZIRC_INSN_NUM_SRC);
    for (uint32_t k = 0; k < dsts && k < 2; ++k) {
        const zirc_token d = insn.dst[k].register_word;
        const uint32_t file = zirc_get(d, ZIRC_DST_FILE);
        if (zirc_get(d, ZIRC_DST_INDIRECT)) {
            if (stores && (file == ZIRC_FILE_TEMPORARY || file == ZIRC_FILE_ADDRESS)) return all();
            const zirc_token ind = insn.dst[k].indirect_word;
            mark(zirc_get(ind, ZIRC_IND_FILE), zirc_get_s16(ind, ZIRC_IND_INDEX), 1u << zirc_get(ind, ZIRC_IND_SWIZZLE));
        }
        if (stores) mark(file, zirc_get_s16(d, ZIRC_DST_INDEX), zirc_get(d, ZIRC_DST_WRITE_MASK));
    }
    for (uint32_t k = 0; k < sources && k < 5; ++k) {
        const zirc_decoded_operand &op = insn.src[k];
        const zirc_token r = op.register_word;
        const uint32_t file = zirc_get(r, ZIRC_SRC_FILE);
        if (zirc_get(r, ZIRC_SRC_INDIRECT)) {
            if (file == ZIRC_FILE_TEMPORARY || file == ZIRC_FILE_ADDRESS) return all();
            const zirc_token ind = op.indirect_word;
            mark(zirc_get(ind, ZIRC_IND_FILE), zirc_get_s16(ind, ZIRC_IND_INDEX), 1u << zirc_get(ind, ZIRC_IND_SWIZZLE));
        }
        if (zirc_get(r, ZIRC_SRC_DIMENSION) && zirc_get(op.dimension_word, ZIRC_DIM_INDIRECT)) {
            const zirc_token ind = op.dimension_indirect_word;
            mark(zirc_get(ind, ZIRC_IND_FILE), zirc_get_s16(ind, ZIRC_IND_INDEX), 1u << zirc_get(ind, ZIRC_IND_SWIZZLE));
        }
        for (uint32_t c = 0; c < 4; ++c) mark(file, zirc_get_s16(r, ZIRC_SRC_INDEX), 1u << zirc_src_swizzle(r, c));
    }
}

// Marks the temporary and address channels an instruction reads, or reads and stores into
// (an indirect operand of those files marks all of them).
void mark_used(uniform_channels &u, const zirc_decoded_insn &insn, bool stores = true) {
    visit_used(
        insn, stores,
        [&](uint32_t file, int32_t index, uint32_t mask) {
            if (const int32_t slot = channel_slot(file, index); slot >= 0) u.bits[slot] = static_cast<uint8_t>(u.bits[slot] | mask);
        },
        [&] { std::memset(u.bits, 0xF, sizeof(u.bits)); });
}

// Whether an instruction reads or stores into the channels `bits` of register slot `slot`.
bool touches(const zirc_decoded_insn &insn, int32_t slot, uint32_t bits) {
    bool hit = false;
    visit_used(
        insn, true, [&](uint32_t file, int32_t index, uint32_t mask) { hit = hit || (channel_slot(file, index) == slot && (mask & bits)); },
        [&] { hit = true; });
    return hit;
}

// Whether the channel `bit` of register slot `slot`, which instruction k of the uniform record
// at `record` stores, is stored again by a uniform record before `end` with no record of
// another kind reading or storing into it in between: the later record's copy then sets it on
// the other machines before anything there reads it, so k's copy is not needed. A block has
// no exit between its records, so nothing after the loop sees the channel in between either.
bool stored_again(const zirc_interp *m, uint32_t record, uint32_t k, uint32_t end, int32_t slot, uint32_t bit) {
    for (uint32_t i = record; i < end; i = m->fast[i].straight_next) {
        const bool uniform = m->fast[i].lane_uniform != 0;
        for (uint32_t j = i > k + 1 ? i : k + 1; j < m->fast[i].straight_next; ++j) {
            if (!uniform) {
                if (touches(m->instructions[j], slot, bit)) return false;
                continue;
            }
            if (m->fast[j].opcode == ZIRC_OPCODE_NOP) continue;
            const zirc_token d = m->instructions[j].dst[0].register_word;
            if (channel_slot(zirc_get(d, ZIRC_DST_FILE), zirc_get_s16(d, ZIRC_DST_INDEX)) == slot &&
                (zirc_get(d, ZIRC_DST_WRITE_MASK) & bit))
                return true;
        }
    }
    return false;
}

void mark_read(uniform_channels &u, const zirc_decoded_insn &insn) { mark_used(u, insn, false); }

// Appends a copy entry (the array has room for two per instruction: each instruction of a
// uniform loop adds at most one at its record and one at the loop).
void add_copy(zirc_interp *m, uint32_t *used, uint32_t slot, uint8_t mask, bool second = false) {
    m->uniform_copies[(*used)++] = zirc_uniform_copy{static_cast<uint16_t>(slot), mask, static_cast<uint8_t>(second)};
}

struct search_state {
    uniform_channels cur, entry, head, exit;
    uniform_channels first;  // the channels the uniform records of a loop's first block store
    uniform_channels read;  // the channels any instruction of the program reads
    // The register slots the loop being searched reads or stores into, ascending: the loop's
    // states (entry, head, exit, first) are kept and compared only there, since the loop
    // changes no other slot, so that a program of many loops costs in proportion to its
    // loops' sizes, not to the register file per loop. seen[slot] == mark while it is listed.
    uint16_t slots[ZIRC_INTERP_TEMP_COUNT];
    uint32_t slot_count;
    uint32_t seen[ZIRC_INTERP_TEMP_COUNT];
    uint32_t mark;
};

// Lists in s.slots the register slots the instructions first .. last read or store into
// (every slot when one of them names its file indirectly).
void find_slots(const zirc_interp *m, search_state &s, uint32_t first, uint32_t last) {
    ++s.mark;
    s.slot_count = 0;
    bool all = false;
    for (uint32_t k = first; k <= last && k < m->instruction_count && !all; ++k)
        visit_used(
            m->instructions[k], true,
            [&](uint32_t file, int32_t index, uint32_t) {
                const int32_t slot = channel_slot(file, index);
                if (slot < 0 || s.seen[slot] == s.mark) return;
                s.seen[slot] = s.mark;
                s.slots[s.slot_count++] = static_cast<uint16_t>(slot);
            },
            [&] { all = true; });
    if (all) {
        s.slot_count = ZIRC_INTERP_TEMP_COUNT;
        for (uint32_t r = 0; r < ZIRC_INTERP_TEMP_COUNT; ++r) s.slots[r] = static_cast<uint16_t>(r);
        return;
    }
    std::sort(s.slots, s.slots + s.slot_count);
}

// to = from at the listed slots.
void copy_slots(const search_state &s, uniform_channels &to, const uniform_channels &from) {
    for (uint32_t i = 0; i < s.slot_count; ++i) to.bits[s.slots[i]] = from.bits[s.slots[i]];
}
void clear_slots(const search_state &s, uniform_channels &u) {
    for (uint32_t i = 0; i < s.slot_count; ++i) u.bits[s.slots[i]] = 0;
}

// The instructions the records of the block first .. end - 1 do (NOPs left out), those of
// uniform records in *uniform and the others in *lanes.
void count_work(const zirc_interp *m, uint32_t first, uint32_t end, uint32_t *uniform, uint32_t *lanes) {
    for (uint32_t i = first; i < end; i = m->fast[i].straight_next)
        for (uint32_t k = i; k < m->fast[i].straight_next; ++k)
            if (m->fast[k].opcode != ZIRC_OPCODE_NOP) ++*(m->fast[i].lane_uniform ? uniform : lanes);
}

// Whether a loop with conditions after its second block (tail .. end - 1), its records marked,
// gains by running on four machines at once. Otherwise its machines run it pair by pair, by
// the general handlers: four machines' records and registers crowd the caches, which costs
// more than the uniform records save unless they are a good part of an iteration (a loop of 4
// uniform instructions beside 35 of each lane ran 7% slower on four, one of 45 beside 62 ran
// 30% faster).
bool worth_four(const zirc_interp *m, const uint32_t ranges[2][2], uint32_t tail, uint32_t end) {
    uint32_t uniform = 0, lanes = 0;
    for (uint32_t r = 0; r < 2; ++r) count_work(m, ranges[r][0], ranges[r][1], &uniform, &lanes);
    for (uint32_t k = tail; k < end; ++k)
        if (const uint32_t block = m->prepared[k].block_end) {
            count_work(m, k, block, &uniform, &lanes);
            k = block - 1;
        }
    return 4u * uniform >= lanes;
}

// The counted loop at n, entered by every lane with the channels s.cur: whether its exit test
// reads a uniform value in every iteration. The channels at the loop's start are those at its
// entry less those an iteration leaves otherwise (narrowed until they hold); on true s.cur
// holds the channels after the loop (left at the test, or with the budget spent after the
// second block) and the blocks' records are marked; on false s.cur is as it was.
bool uniform_loop(zirc_interp *m, uint32_t n, search_state &s, uint32_t *used) {
    const zirc_exec_insn &e = m->prepared[n];
    const uint32_t test = e.loop_test, tail = e.loop_tail, end = e.loop_end;
    find_slots(m, s, n, end);
    copy_slots(s, s.entry, s.cur);
    copy_slots(s, s.head, s.cur);
    bool tested = false;
    for (;;) {
        copy_slots(s, s.cur, s.head);
        for (uint32_t k = n + 1; k < test; ++k) step(s.cur, m->instructions[k]);
        tested = source_uniform(s.cur, m->instructions[test], 0);
        copy_slots(s, s.exit, s.cur);
        step_range(m, s.cur, test + 3, end);
        bool narrowed = false;
        for (uint32_t i = 0; i < s.slot_count; ++i) {
            const uint32_t r = s.slots[i];
            const uint8_t kept = static_cast<uint8_t>(s.head.bits[r] & s.cur.bits[r]);
            narrowed = narrowed || kept != s.head.bits[r];
            s.head.bits[r] = kept;
        }
        if (!narrowed) break;
    }
    if (!tested) {
        copy_slots(s, s.cur, s.entry);
        return false;
    }
    // The records of the blocks from the channels at the loop's start: one whose instructions
    // all store uniform values (or were left out as NOPs) is done by one machine of a batch.
    // The conditions after the second block (tail on) are made by every machine.
    copy_slots(s, s.cur, s.head);
    const uint32_t ranges[2][2] = {{n + 1, test}, {test + 3, tail}};
    for (const auto &range : ranges) {
        for (uint32_t i = range[0]; i < range[1]; i = m->fast[i].straight_next) {
            bool all = true;
            for (uint32_t k = i; k < m->fast[i].straight_next; ++k) {
                const bool uniform = instruction_uniform(s.cur, m->instructions[k]);
                all = all && (uniform || m->fast[k].opcode == ZIRC_OPCODE_NOP);
                apply_stores(s.cur, m->instructions[k], uniform);
            }
            m->fast[i].lane_uniform = all;
        }
    }
    if (tail != end && !worth_four(m, ranges, tail, end)) {
        for (const auto &range : ranges)
            for (uint32_t i = range[0]; i < range[1]; i = m->fast[i].straight_next) m->fast[i].lane_uniform = 0;
        copy_slots(s, s.cur, s.entry);
        return false;
    }
    // The channels the other records read or store into (s.head from here on): those stores of
    // uniform records are copied right after them (but where a later uniform record of the same
    // block stores the channel again first), the rest once when the loop is left.
    clear_slots(s, s.head);
    for (const auto &range : ranges)
        for (uint32_t i = range[0]; i < range[1]; i = m->fast[i].straight_next)
            if (!m->fast[i].lane_uniform)
                for (uint32_t k = i; k < m->fast[i].straight_next; ++k) mark_used(s.head, m->instructions[k]);
    for (uint32_t k = tail; k < end; ++k) mark_used(s.head, m->instructions[k]);
    clear_slots(s, s.entry);  // the channels copied when the loop is left
    for (const auto &range : ranges) {
        for (uint32_t i = range[0]; i < range[1]; i = m->fast[i].straight_next) {
            zirc_exec_insn &f = m->fast[i];
            if (!f.lane_uniform) continue;
            f.copy_first = *used;
            bool read = false;
            for (uint32_t k = i; k < f.straight_next; ++k) {
                const zirc_token d = m->instructions[k].dst[0].register_word;
                const int32_t slot = channel_slot(zirc_get(d, ZIRC_DST_FILE), zirc_get_s16(d, ZIRC_DST_INDEX));
                read = read || (m->fast[k].opcode != ZIRC_OPCODE_NOP && (s.read.bits[slot] & zirc_get(d, ZIRC_DST_WRITE_MASK)));
            }
            if (!read) {
                // Stores nothing reads (a copy left behind by the compiler): not made at all.
                f.lane_uniform = ZIRC_UNIFORM_UNREAD;
                f.copy_count = 0;
                continue;
            }
            for (uint32_t k = i; k < f.straight_next; ++k) {
                if (m->fast[k].opcode == ZIRC_OPCODE_NOP) continue;
                const zirc_token d = m->instructions[k].dst[0].register_word;
                const int32_t slot = channel_slot(zirc_get(d, ZIRC_DST_FILE), zirc_get_s16(d, ZIRC_DST_INDEX));
                const uint8_t mask = static_cast<uint8_t>(zirc_get(d, ZIRC_DST_WRITE_MASK));
                uint8_t now = static_cast<uint8_t>(mask & s.head.bits[slot]);
                s.entry.bits[slot] = static_cast<uint8_t>(s.entry.bits[slot] | (mask & ~now));
                for (uint32_t c = 0; c < 4; ++c)
                    if ((now >> c) & 1u && stored_again(m, i, k, range[1], slot, 1u << c))
                        now = static_cast<uint8_t>(now & ~(1u << c));
                if (now) add_copy(m, used, static_cast<uint32_t>(slot), now);
            }
            f.copy_count = *used - f.copy_first;
        }
    }
    // Those the first block stores are stored before the loop is left at any test; the others
    // only by a run of the second block, after them.
    clear_slots(s, s.first);
    for (uint32_t i = n + 1; i < test; i = m->fast[i].straight_next)
        if (m->fast[i].lane_uniform == 1)
            for (uint32_t k = i; k < m->fast[i].straight_next; ++k) {
                if (m->fast[k].opcode == ZIRC_OPCODE_NOP) continue;
                const zirc_token d = m->instructions[k].dst[0].register_word;
                const int32_t slot = channel_slot(zirc_get(d, ZIRC_DST_FILE), zirc_get_s16(d, ZIRC_DST_INDEX));
                if (slot >= 0) s.first.bits[slot] = static_cast<uint8_t>(s.first.bits[slot] | zirc_get(d, ZIRC_DST_WRITE_MASK));
            }
    zirc_exec_insn &loop = m->prepared[n];
    loop.copy_first = *used;
    for (uint32_t i = 0; i < s.slot_count; ++i)
        if (const uint8_t both = static_cast<uint8_t>(s.entry.bits[s.slots[i]] & s.first.bits[s.slots[i]]))
            add_copy(m, used, s.slots[i], both);
    for (uint32_t i = 0; i < s.slot_count; ++i)
        if (const uint8_t later = static_cast<uint8_t>(s.entry.bits[s.slots[i]] & ~s.first.bits[s.slots[i]]))
            add_copy(m, used, s.slots[i], later, true);
    loop.copy_count = *used - loop.copy_first;
    for (uint32_t i = 0; i < s.slot_count; ++i) s.cur.bits[s.slots[i]] &= s.exit.bits[s.slots[i]];
    return true;
}

// The words the copies of the entries [first, first + count) of m->uniform_copies take.
uint32_t copy_words(const zirc_interp *m, uint32_t first, uint32_t count) {
    uint32_t words = 0;
    for (uint32_t k = first; k < first + count; ++k) words += static_cast<uint32_t>(__builtin_popcount(m->uniform_copies[k].mask));
    return words;
}

// The words one run of the block first .. end - 1 of a uniform loop records.
uint32_t block_words(const zirc_interp *m, uint32_t first, uint32_t end) {
    uint32_t words = 0;
    for (uint32_t i = first; i < end; i = m->fast[i].straight_next)
        if (m->fast[i].lane_uniform == 1) words += copy_words(m, m->fast[i].copy_first, m->fast[i].copy_count);
    return words;
}

// The records of the block first .. end - 1 of a uniform loop a replay does: those of values
// of each lane and the uniform ones with copies, as steps from m->uniform_steps + *at on (or
// only counted, without the array).
void add_steps(zirc_interp *m, uint32_t first, uint32_t end, uint32_t *at) {
    for (uint32_t i = first; i < end; i = m->fast[i].straight_next) {
        const zirc_exec_insn &f = m->fast[i];
        if (f.lane_uniform == ZIRC_UNIFORM_UNREAD || (f.lane_uniform && f.copy_count == 0)) continue;
        if (m->uniform_steps) m->uniform_steps[*at] = zirc_uniform_step{i, f.copy_first, f.copy_count, f.lane_uniform ? 0u : 1u};
        ++*at;
    }
}

// The replay steps of every uniform loop; false without memory.
bool find_steps(zirc_interp *m) {
    uint32_t count = 0;
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            m->uniform_steps = static_cast<zirc_uniform_step *>(std::malloc((count ? count : 1) * sizeof(zirc_uniform_step)));
            if (!m->uniform_steps) return false;
        }
        uint32_t at = 0;
        for (uint32_t n = 0; n < m->instruction_count; ++n) {
            const zirc_exec_insn &e = m->prepared[n];
            if (e.opcode != ZIRC_OPCODE_BGNLOOP || !e.lane_uniform) continue;
            zirc_uniform_trace &t = m->uniform_traces[e.trace];
            t.steps_first = at;
            add_steps(m, n + 1, e.loop_test, &at);
            t.steps_middle = at;
            add_steps(m, e.loop_test + 3, e.loop_tail, &at);
            t.steps_end = at;
        }
        count = at;
    }
    m->uniform_step_count = count;
    return true;
}

// A trace for each uniform loop, in loop order, with room for as many iterations as fit in
// ZIRC_TRACE_WORDS, its replay steps and the words the loops record into, as many as the
// largest trace takes; false without memory. The traces' own words are made when they are
// recorded.
bool find_traces(zirc_interp *m) {
    m->uniform_traces = static_cast<zirc_uniform_trace *>(std::calloc(m->uniform_loops, sizeof(zirc_uniform_trace)));
    if (!m->uniform_traces) return false;
    uint32_t loop = 0, largest = 0;
    for (uint32_t n = 0; n < m->instruction_count; ++n) {
        zirc_exec_insn &e = m->prepared[n];
        if (e.opcode != ZIRC_OPCODE_BGNLOOP || !e.lane_uniform) continue;
        const uint64_t first = block_words(m, n + 1, e.loop_test), second = block_words(m, e.loop_test + 3, e.loop_tail);
        const uint64_t wanted = (first + second) * ZIRC_TRACE_WORDS + first + copy_words(m, e.copy_first, e.copy_count);
        zirc_uniform_trace &t = m->uniform_traces[loop];
        t.capacity = static_cast<uint32_t>(wanted < ZIRC_TRACE_WORDS ? wanted : ZIRC_TRACE_WORDS);
        largest = t.capacity > largest ? t.capacity : largest;
        e.trace = loop++;
    }
    m->uniform_trace_words = static_cast<uint32_t *>(std::malloc((largest ? largest : 1) * sizeof(uint32_t)));
    m->uniform_trace_kept = 0;
    if (!m->uniform_trace_words || !find_steps(m)) {
        std::free(m->uniform_traces);
        std::free(m->uniform_trace_words);
        m->uniform_traces = nullptr;
        m->uniform_trace_words = nullptr;
        return false;
    }
    return true;
}

// The reads and stores of instruction k (of the record at `record` of a block) for the dead
// channels' search: reads(slot, mask, across) for each register it reads (across: it reads the
// quad's other lanes too, whose values a store under the lane mask may have left, as
// derivatives and texture fetches with implicit derivatives do), then stores(slot, mask) for
// each it stores into whole (left out for a record not made, a predicated instruction and an
// indirect store); false for an indirect read or store of those files.
template <typename Reads, typename Stores>
bool visit_block_insn(const zirc_interp *m, uint32_t record, uint32_t k, Reads reads, Stores stores) {
    const zirc_decoded_insn &insn = m->instructions[k];
    const uint32_t opcode = zirc_insn_opcode(&insn);
    const zirc_opcode_info *info = zirc_opcode_info_lookup(opcode);
    const bool across = !info || info->is_tex || opcode == ZIRC_OPCODE_DDX || opcode == ZIRC_OPCODE_DDY ||
                        opcode == ZIRC_OPCODE_DDX_FINE || opcode == ZIRC_OPCODE_DDY_FINE;
    bool direct = true;
    visit_used(
        insn, false,
        [&](uint32_t file, int32_t index, uint32_t mask) {
            if (const int32_t slot = channel_slot(file, index); slot >= 0) reads(static_cast<uint32_t>(slot), mask, across);
        },
        [&] { direct = false; });
    if (!direct) return false;
    const bool made = m->prepared[k].opcode != ZIRC_OPCODE_NOP && (!m->fast || m->fast[k].opcode != ZIRC_OPCODE_NOP) &&
                      !(m->fast && m->fast[record].lane_uniform == ZIRC_UNIFORM_UNREAD) &&
                      !zirc_get(insn.insn_word, ZIRC_INSN_PREDICATE);
    return zirc_interp_visit_stores(m, k, [&](uint32_t slot, uint32_t mask) {
        if (made) stores(slot, mask);
    });
}

// Whether the main program up to its END is only blocks and uniform loops (a block at each
// instruction the one before it does not take), so that a batch goes from one to the next
// without the general loop's checks.
bool uniform_only(const zirc_interp *m) {
    for (uint32_t n = 0; n < m->instruction_count;) {
        const zirc_exec_insn &e = m->prepared[n];
        if (e.opcode == ZIRC_OPCODE_END) return true;
        if (e.block_end) {
            n = e.block_end;
        } else if (e.opcode == ZIRC_OPCODE_BGNLOOP && e.lane_uniform) {
            n = e.loop_end + 1;
        } else {
            return false;
        }
    }
    return false;
}

}  // namespace

int32_t zirc_interp_register_slot(uint32_t file, int32_t index) { return channel_slot(file, index); }

void zirc_interp_dead_after_loop(const zirc_interp *m, const zirc_exec_insn &loop, uint8_t dead[ZIRC_INTERP_TEMP_COUNT]) {
    std::memset(dead, 0, ZIRC_INTERP_TEMP_COUNT);
    if (!m->fast) return;
    // The channels some instruction may read before its block stores them (a block's steering
    // instruction reads under the block's masks, after its stores). The lane masks change only
    // at steering instructions, and every jump lands on one or right after one, so a store of
    // the block reaches each later read of it in every live lane.
    uniform_channels open{}, stored{};
    const auto visit = [&](uint32_t record, uint32_t k) {
        return visit_block_insn(
            m, record, k,
            [&](uint32_t slot, uint32_t mask, bool across) {
                open.bits[slot] = static_cast<uint8_t>(open.bits[slot] | (across ? mask : mask & ~stored.bits[slot]));
            },
            [&](uint32_t slot, uint32_t mask) { stored.bits[slot] = static_cast<uint8_t>(stored.bits[slot] | mask); });
    };
    for (uint32_t n = 0; n < m->instruction_count;) {
        std::memset(stored.bits, 0, sizeof(stored.bits));
        const uint32_t end = m->prepared[n].block_end;
        if (!end) {
            if (!visit(n, n)) return;
            ++n;
            continue;
        }
        for (uint32_t i = n; i < end; i = m->fast[i].straight_next)
            for (uint32_t k = i; k < m->fast[i].straight_next; ++k)
                if (!visit(i, k)) return;
        if (end < m->instruction_count && !visit(end, end)) return;
        n = end + 1;
    }
    // The block right after the loop: what it stores before reading.
    uniform_channels first{}, read_first{};
    const uint32_t after = loop.loop_end + 1;
    if (after < m->instruction_count && m->prepared[after].block_end) {
        const uint32_t end = m->prepared[after].block_end;
        for (uint32_t i = after; i < end; i = m->fast[i].straight_next)
            for (uint32_t k = i; k < m->fast[i].straight_next; ++k) {
                const bool direct = visit_block_insn(
                    m, i, k,
                    [&](uint32_t slot, uint32_t mask, bool across) {
                        read_first.bits[slot] = static_cast<uint8_t>(read_first.bits[slot] | (across ? mask : mask & ~first.bits[slot]));
                    },
                    [&](uint32_t slot, uint32_t mask) { first.bits[slot] = static_cast<uint8_t>(first.bits[slot] | (mask & ~read_first.bits[slot])); });
                if (!direct) return;
            }
    }
    for (uint32_t r = 0; r < ZIRC_INTERP_TEMP_COUNT; ++r) dead[r] = static_cast<uint8_t>((~open.bits[r] | first.bits[r]) & 0xFu);
}

bool zirc_interp_keep_trace(zirc_interp *m, zirc_uniform_trace &t, uint32_t count) {
    // At least one word, so that a replay always reads from an area of its own.
    const uint32_t need = count ? count : 1;
    if (need > t.room) {
        if (m->uniform_trace_kept - t.room + need > ZIRC_TRACE_KEPT_WORDS) return false;
        auto *const grown = static_cast<uint32_t *>(std::realloc(t.words, need * sizeof(uint32_t)));
        if (!grown) return false;
        m->uniform_trace_kept = m->uniform_trace_kept - t.room + need;
        t.words = grown;
        t.room = need;
    }
    if (count) std::memcpy(t.words, m->uniform_trace_words, count * sizeof(uint32_t));
    return true;
}

void zirc_interp_free_uniform(zirc_interp *m) {
    zirc_interp_free_flat(m);
    for (uint32_t n = 0; n < m->uniform_loops && m->uniform_traces; ++n) std::free(m->uniform_traces[n].words);
    m->uniform_trace_kept = 0;
    m->uniform_loops = 0;
    m->uniform_step_count = 0;
    m->uniform_only = 0;
    std::free(m->uniform_copies);
    std::free(m->uniform_traces);
    std::free(m->uniform_trace_words);
    std::free(m->uniform_steps);
    m->uniform_copies = nullptr;
    m->uniform_traces = nullptr;
    m->uniform_trace_words = nullptr;
    m->uniform_steps = nullptr;
}

void zirc_interp_find_uniform(zirc_interp *m) {
    zirc_interp_free_uniform(m);
    for (uint32_t n = 0; n < m->instruction_count; ++n) m->prepared[n].lane_uniform = 0;
    if (m->fast)
        for (uint32_t n = 0; n < m->instruction_count; ++n) m->fast[n].lane_uniform = 0;
    if (m->processor != ZIRC_PROCESSOR_FRAGMENT || !m->fast || !searchable(m)) return;
    auto *s = static_cast<search_state *>(std::malloc(sizeof(search_state)));
    m->uniform_copies = static_cast<zirc_uniform_copy *>(std::malloc(2u * m->instruction_count * sizeof(zirc_uniform_copy)));
    if (!s || !m->uniform_copies) {
        // No memory for the search: every loop runs as before.
        std::free(s);
        std::free(m->uniform_copies);
        m->uniform_copies = nullptr;
        return;
    }
    uint32_t used = 0;
    s->mark = 0;
    std::memset(s->seen, 0, sizeof(s->seen));
    std::memset(s->read.bits, 0, sizeof(s->read.bits));
    for (uint32_t n = 0; n < m->instruction_count; ++n) mark_read(s->read, m->instructions[n]);
    // A temporary read before the run stores into it holds what the machine's last run left.
    std::memset(s->cur.bits, 0, sizeof(s->cur.bits));
    // The main program in order: instructions every lane makes step the channels; a condition,
    // a switch or a loop other than a uniform counted loop clears what it stores into.
    for (uint32_t n = 0; n < m->instruction_count; ++n) {
        const uint32_t opcode = m->prepared[n].opcode;
        if (opcode == ZIRC_OPCODE_END) break;
        if (opcode == ZIRC_OPCODE_BGNLOOP && m->prepared[n].loop_end && uniform_loop(m, n, *s, &used)) {
            m->prepared[n].lane_uniform = 1;
            ++m->uniform_loops;
            n = m->prepared[n].loop_end;
            continue;
        }
        if (opens(opcode)) {
            const uint32_t last = region_end(m, n);
            clear_region(m, s->cur, n, last);
            n = last;
            continue;
        }
        step(s->cur, m->instructions[n]);
    }
    std::free(s);
    if (!m->uniform_loops || !find_traces(m)) {
        // No uniform loop, or no memory for the traces: every loop runs as before.
        std::free(m->uniform_copies);
        m->uniform_copies = nullptr;
        for (uint32_t n = 0; n < m->instruction_count; ++n) m->prepared[n].lane_uniform = 0;
        m->uniform_loops = 0;
        return;
    }
    m->uniform_only = uniform_only(m);
}
