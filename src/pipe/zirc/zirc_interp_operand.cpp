// Interpreter operands: register files, relative and two-dimensional addressing, stores, and
// the bind-time preparation of each instruction's operands.
#include <cstdlib>
#include <cstring>

#include "pipe/zirc/zirc_interp_internal.h"

#define ZIRC_LANES(m) {(m & 1) ? ~0u : 0u, (m & 2) ? ~0u : 0u, (m & 4) ? ~0u : 0u, (m & 8) ? ~0u : 0u}
const zirc_channel zirc_lane_select[16] = {
    {.u = ZIRC_LANES(0)},  {.u = ZIRC_LANES(1)},  {.u = ZIRC_LANES(2)},  {.u = ZIRC_LANES(3)},
    {.u = ZIRC_LANES(4)},  {.u = ZIRC_LANES(5)},  {.u = ZIRC_LANES(6)},  {.u = ZIRC_LANES(7)},
    {.u = ZIRC_LANES(8)},  {.u = ZIRC_LANES(9)},  {.u = ZIRC_LANES(10)}, {.u = ZIRC_LANES(11)},
    {.u = ZIRC_LANES(12)}, {.u = ZIRC_LANES(13)}, {.u = ZIRC_LANES(14)}, {.u = ZIRC_LANES(15)},
};
#undef ZIRC_LANES

const zirc_reg zirc_zero_reg{};

namespace {

// The channel of a register file at a first index i (second index d already folded in), or
// null when the index lies outside the file: such reads give 0 and writes are dropped.
const zirc_channel *file_channel(const zirc_interp *m, uint32_t file, int64_t i, int64_t d, uint32_t s) {
    switch (file) {
    case ZIRC_FILE_INPUT: {
        const int64_t r = d * 32 + i;
        return (r >= 0 && r < m->input_capacity) ? &m->inputs[r].c[s] : nullptr;
    }
    case ZIRC_FILE_OUTPUT: return (i >= 0 && i < m->output_capacity) ? &m->outputs[i].c[s] : nullptr;
    case ZIRC_FILE_TEMPORARY: return (i >= 0 && i < ZIRC_INTERP_TEMP_COUNT) ? &m->temps[i].c[s] : nullptr;
    case ZIRC_FILE_ADDRESS:
        return (i >= 0 && i < ZIRC_INTERP_TEMP_COUNT - ZIRC_INTERP_TEMP_ADDRESS)
                   ? &m->temps[ZIRC_INTERP_TEMP_ADDRESS + i].c[s] : nullptr;
    case ZIRC_FILE_IMMEDIATE: return (i >= 0 && i < m->immediate_count) ? &m->immediates[i].c[s] : nullptr;
    case ZIRC_FILE_PREDICATE: return &m->temps[ZIRC_INTERP_TEMP_PREDICATE].c[s];
    default: return nullptr;
    }
}

void read_indices(zirc_interp *m, zirc_token indirect, int32_t base, int32_t out[4]) {
    zirc_channel offset;
    const int32_t zero[4] = {0, 0, 0, 0};
    const int32_t index[4] = {zirc_get_s16(indirect, ZIRC_IND_INDEX), zirc_get_s16(indirect, ZIRC_IND_INDEX),
                              zirc_get_s16(indirect, ZIRC_IND_INDEX), zirc_get_s16(indirect, ZIRC_IND_INDEX)};
    zirc_interp_read_channel(m, zirc_get(indirect, ZIRC_IND_FILE), zirc_get(indirect, ZIRC_IND_SWIZZLE), index, zero,
                             &offset);
    for (int l = 0; l < 4; ++l) {
        const int32_t sum = static_cast<int32_t>(static_cast<uint32_t>(base) + offset.u[l]);  // wraps, no overflow
        out[l] = (m->exec_mask & (1u << l)) ? sum : 0;
    }
}

}  // namespace

void zirc_interp_read_channel(zirc_interp *m, uint32_t file, uint32_t channel, const int32_t first[4],
                              const int32_t second[4], zirc_channel *out) {
    const uint32_t s = channel & 3;
    const bool same = first[0] == first[1] && first[0] == first[2] && first[0] == first[3] && second[0] == second[1] &&
                      second[0] == second[2] && second[0] == second[3];
    if (same && file == ZIRC_FILE_CONSTANT) {
        // Every lane at one constant (an index uniform over the quad): one word for all four.
        uint32_t value = 0;
        const int32_t i = first[0], d = second[0];
        if (i >= 0 && d >= 0 && d < static_cast<int32_t>(ZIRC_INTERP_CONST_BUFFERS) && m->const_buffers[d]) {
            const uint64_t pos = static_cast<uint64_t>(i) * 4u + s;
            if (pos * 4u + 4u <= m->const_sizes[d])
                std::memcpy(&value, static_cast<const uint8_t *>(m->const_buffers[d]) + pos * 4u, 4);
        }
        for (int l = 0; l < 4; ++l) out->u[l] = value;
        return;
    }
    for (int l = 0; l < 4; ++l) {
        uint32_t value = 0;
        if (file == ZIRC_FILE_CONSTANT) {
            const int32_t i = first[l], d = second[l];
            if (i >= 0 && d >= 0 && d < static_cast<int32_t>(ZIRC_INTERP_CONST_BUFFERS) && m->const_buffers[d]) {
                const uint64_t pos = static_cast<uint64_t>(i) * 4u + s;
                if (pos * 4u + 4u <= m->const_sizes[d])
                    std::memcpy(&value, static_cast<const uint8_t *>(m->const_buffers[d]) + pos * 4u, 4);
            }
        } else if (file == ZIRC_FILE_SYSTEM_VALUE) {
            const int32_t i = first[l];
            if (i >= 0 && i < static_cast<int32_t>(ZIRC_INTERP_SYSTEM_VALUES)) value = m->system_values[i].u[l];
        } else if (const zirc_channel *c = file_channel(m, file, first[l], second[l], s)) {
            value = c->u[l];
        }
        out->u[l] = value;
    }
}

void zirc_interp_read_general(zirc_interp *m, const zirc_exec_src &src, uint32_t channel, zirc_channel *out) {
    if (const zirc_channel *offset = src.address) {
        // Decoded at bind: the lanes' indices are the base plus the offsets (as read_indices
        // forms them), the second index fixed.
        int32_t first[4];
        const int32_t second[4] = {src.dim, src.dim, src.dim, src.dim};
        for (int l = 0; l < 4; ++l) {
            const int32_t sum = static_cast<int32_t>(static_cast<uint32_t>(src.index) + offset->u[l]);  // wraps
            first[l] = (m->exec_mask & (1u << l)) ? sum : 0;
        }
        zirc_interp_read_channel(m, src.file, src.swizzle[channel], first, second, out);
        return;
    }
    const zirc_decoded_operand &op = *src.op;
    const zirc_token r = op.register_word;
    int32_t first[4], second[4] = {0, 0, 0, 0};
    const int32_t index = zirc_get_s16(r, ZIRC_SRC_INDEX);
    if (zirc_get(r, ZIRC_SRC_INDIRECT)) {
        read_indices(m, op.indirect_word, index, first);
    } else {
        for (int l = 0; l < 4; ++l) first[l] = index;
    }
    if (zirc_get(r, ZIRC_SRC_DIMENSION)) {
        const int32_t d = zirc_get_s16(op.dimension_word, ZIRC_DIM_INDEX);
        if (zirc_get(op.dimension_word, ZIRC_DIM_INDIRECT)) {
            read_indices(m, op.dimension_indirect_word, d, second);
        } else {
            for (int l = 0; l < 4; ++l) second[l] = d;
        }
    }
    zirc_interp_read_channel(m, zirc_get(r, ZIRC_SRC_FILE), zirc_src_swizzle(r, channel), first, second, out);
}

void zirc_interp_stage_constants(zirc_interp *m) {
    for (uint32_t n = 0; n < m->const_stage_count; ++n) {
        const uint32_t buffer = m->const_stage_buffer[n];
        const uint8_t *data = static_cast<const uint8_t *>(m->const_buffers[buffer]);
        const uint64_t first = static_cast<uint64_t>(m->const_stage_index[n]) * 16u;
        // Whole-word reads inside the buffer only; anything else reads 0.
        uint32_t words[4] = {0, 0, 0, 0};
        if (data && first + 16u <= m->const_sizes[buffer]) {
            std::memcpy(words, data + first, 16);
        } else {
            for (uint32_t c = 0; c < 4; ++c) {
                const uint64_t at = first + c * 4u;
                if (data && at + 4u <= m->const_sizes[buffer]) std::memcpy(&words[c], data + at, 4);
            }
        }
        zirc_reg &staged = m->const_stage[n];
        for (uint32_t c = 0; c < 4; ++c)
            for (int l = 0; l < 4; ++l) staged.c[c].u[l] = words[c];
    }
}

namespace {

// The channel of register index + offset of the destination's file, or null outside it.
zirc_channel *dest_register(zirc_interp *m, uint32_t file, int64_t index, int64_t offset, uint32_t c) {
    switch (file) {
    case ZIRC_FILE_NULL: return nullptr;  // stores to NULL are dropped: no shared discard channel to race on
    case ZIRC_FILE_TEMPORARY: {
        const int64_t i = index + offset;
        return (i >= 0 && i < ZIRC_INTERP_TEMP_COUNT) ? &m->temps[i].c[c] : nullptr;
    }
    case ZIRC_FILE_OUTPUT: {
        const int64_t i = index + offset + zirc_interp_output_base(m);
        return (i >= 0 && i < m->output_capacity) ? &m->outputs[i].c[c] : nullptr;
    }
    case ZIRC_FILE_ADDRESS:
        return (index >= 0 && index < ZIRC_INTERP_TEMP_COUNT - ZIRC_INTERP_TEMP_ADDRESS)
                   ? &m->temps[ZIRC_INTERP_TEMP_ADDRESS + index].c[c] : nullptr;
    case ZIRC_FILE_PREDICATE:
        return (index >= 0 && index < ZIRC_INTERP_TEMP_COUNT - ZIRC_INTERP_TEMP_PREDICATE)
                   ? &m->temps[ZIRC_INTERP_TEMP_PREDICATE + index].c[c] : nullptr;
    default: return nullptr;
    }
}

}  // namespace

void zirc_interp_dest_lanes(zirc_interp *m, const zirc_exec_dst &dst, uint32_t channel, zirc_channel *targets[4]) {
    const zirc_decoded_operand &op = *dst.op;
    const zirc_token r = op.register_word;
    const uint32_t file = zirc_get(r, ZIRC_DST_FILE);
    const int64_t index = zirc_get_s16(r, ZIRC_DST_INDEX);
    const uint32_t c = channel & 3;
    if (!zirc_get(r, ZIRC_DST_INDIRECT)) {
        targets[0] = targets[1] = targets[2] = targets[3] = dest_register(m, file, index, 0, c);
        return;
    }
    // Each lane adds its own address value (all are read before anything is stored).
    zirc_channel v;
    const zirc_token ind = op.indirect_word;
    const int32_t idx = zirc_get_s16(ind, ZIRC_IND_INDEX);
    const int32_t first[4] = {idx, idx, idx, idx}, zero[4] = {0, 0, 0, 0};
    zirc_interp_read_channel(m, zirc_get(ind, ZIRC_IND_FILE), zirc_get(ind, ZIRC_IND_SWIZZLE), first, zero, &v);
    for (int l = 0; l < 4; ++l) targets[l] = dest_register(m, file, index, v.i[l], c);
}

// ---- preparation at bind ----

namespace {

void prepare_src(zirc_interp *m, const zirc_decoded_operand &op, zirc_exec_src *s) {
    const zirc_token r = op.register_word;
    *s = zirc_exec_src{};
    s->op = &op;
    for (uint32_t c = 0; c < 4; ++c) s->swizzle[c] = static_cast<uint8_t>(zirc_src_swizzle(r, c));
    s->absolute = static_cast<uint8_t>(zirc_get(r, ZIRC_SRC_ABSOLUTE));
    s->negate = static_cast<uint8_t>(zirc_get(r, ZIRC_SRC_NEGATE));
    const uint32_t file = zirc_get(r, ZIRC_SRC_FILE);
    const int32_t index = zirc_get_s16(r, ZIRC_SRC_INDEX);
    const bool indirect = zirc_get(r, ZIRC_SRC_INDIRECT);
    const bool dimension = zirc_get(r, ZIRC_SRC_DIMENSION);
    const bool dim_indirect = dimension && zirc_get(op.dimension_word, ZIRC_DIM_INDIRECT);
    const int32_t d = dimension ? zirc_get_s16(op.dimension_word, ZIRC_DIM_INDEX) : 0;
    s->kind = ZIRC_SRC_GENERAL;
    if (indirect && !dim_indirect) {
        const zirc_token ind = op.indirect_word;
        const uint32_t offset_file = zirc_get(ind, ZIRC_IND_FILE);
        if (offset_file == ZIRC_FILE_ADDRESS || offset_file == ZIRC_FILE_TEMPORARY) {
            const zirc_channel *c =
                file_channel(m, offset_file, zirc_get_s16(ind, ZIRC_IND_INDEX), 0, zirc_get(ind, ZIRC_IND_SWIZZLE));
            s->address = c ? c : zirc_zero_reg.c;
            s->index = index;
            s->dim = d;
            s->file = file;
        }
    }
    if (indirect || dim_indirect) return;
    if (file == ZIRC_FILE_CONSTANT) {
        if (index < 0 || d < 0 || d >= static_cast<int32_t>(ZIRC_INTERP_CONST_BUFFERS)) {
            s->kind = ZIRC_SRC_DIRECT;
            s->base = zirc_zero_reg.c;
            return;
        }
        s->kind = ZIRC_SRC_CONSTANT;
        s->index = index;
        s->buffer = static_cast<uint32_t>(d);
        return;
    }
    if (file == ZIRC_FILE_SYSTEM_VALUE) {
        // One channel per system value: the swizzle does not apply.
        s->kind = ZIRC_SRC_DIRECT;
        s->base = (index >= 0 && index < static_cast<int32_t>(ZIRC_INTERP_SYSTEM_VALUES)) ? &m->system_values[index]
                                                                                          : zirc_zero_reg.c;
        for (auto &sw : s->swizzle) sw = 0;
        return;
    }
    s->kind = ZIRC_SRC_DIRECT;
    const zirc_channel *c = file_channel(m, file, index, d, 0);
    s->base = c ? c : zirc_zero_reg.c;
}

void prepare_dst(zirc_interp *m, const zirc_decoded_operand &op, zirc_exec_dst *dst) {
    const zirc_token r = op.register_word;
    *dst = zirc_exec_dst{};
    dst->op = &op;
    dst->write_mask = static_cast<uint8_t>(zirc_get(r, ZIRC_DST_WRITE_MASK));
    const uint32_t file = zirc_get(r, ZIRC_DST_FILE);
    const int32_t index = zirc_get_s16(r, ZIRC_DST_INDEX);
    dst->kind = ZIRC_DST_GENERAL;
    if (file == ZIRC_FILE_NULL) {
        dst->kind = ZIRC_DST_DISCARD;
        return;
    }
    if (zirc_get(r, ZIRC_DST_INDIRECT) && file != ZIRC_FILE_ADDRESS && file != ZIRC_FILE_PREDICATE) return;
    if (file == ZIRC_FILE_OUTPUT && m->processor == ZIRC_PROCESSOR_GEOMETRY) return;
    zirc_channel *c = nullptr;
    switch (file) {
    case ZIRC_FILE_TEMPORARY:
        if (index >= 0 && index < static_cast<int32_t>(ZIRC_INTERP_TEMP_COUNT)) c = m->temps[index].c;
        break;
    case ZIRC_FILE_OUTPUT:
        if (index >= 0 && static_cast<uint32_t>(index) < m->output_capacity) c = m->outputs[index].c;
        break;
    case ZIRC_FILE_ADDRESS:
        if (index >= 0 && index < static_cast<int32_t>(ZIRC_INTERP_TEMP_COUNT - ZIRC_INTERP_TEMP_ADDRESS))
            c = m->temps[ZIRC_INTERP_TEMP_ADDRESS + index].c;
        break;
    case ZIRC_FILE_PREDICATE:
        if (index >= 0 && index < static_cast<int32_t>(ZIRC_INTERP_TEMP_COUNT - ZIRC_INTERP_TEMP_PREDICATE))
            c = m->temps[ZIRC_INTERP_TEMP_PREDICATE + index].c;
        break;
    default: break;
    }
    if (c) {
        dst->kind = ZIRC_DST_DIRECT;
        dst->base = c;
    } else {
        dst->kind = ZIRC_DST_DISCARD;
    }
}

// Turns a constant source into a DIRECT one reading the staged copy of its register, when the
// stage has room.
void stage_constant(zirc_interp *m, zirc_exec_src *s) {
    if (s->kind != ZIRC_SRC_CONSTANT) return;
    uint32_t n = 0;
    while (n < m->const_stage_count &&
           !(m->const_stage_buffer[n] == s->buffer && m->const_stage_index[n] == s->index))
        ++n;
    if (n == m->const_stage_count) {
        if (n == ZIRC_INTERP_CONST_STAGE) return;
        m->const_stage_buffer[n] = s->buffer;
        m->const_stage_index[n] = s->index;
        ++m->const_stage_count;
    }
    s->kind = ZIRC_SRC_DIRECT;
    s->base = m->const_stage[n].c;
}

// Stages the registers of the constant declaration of buffer `buffer` that holds register
// `index` one after the other, for the MOVs reading that buffer by an address (their window):
// the slot of its first register and the declaration's range, or false when there is none or
// no room for it. Windows already staged by this bind are in windows[0 .. *count - 1].
struct const_window {
    uint32_t buffer, slot;
    int32_t first;
    uint32_t count;
};
bool stage_window(zirc_interp *m, uint32_t buffer, int32_t index, const_window *windows, uint32_t *count,
                  const_window *out) {
    for (uint32_t w = 0; w < *count; ++w)
        if (windows[w].buffer == buffer && index >= windows[w].first &&
            static_cast<int64_t>(index) < static_cast<int64_t>(windows[w].first) + windows[w].count) {
            *out = windows[w];
            return true;
        }
    constexpr uint32_t kWindows = 8;
    if (*count == kWindows) return false;
    for (uint32_t i = 0; i < m->declaration_count; ++i) {
        const zirc_decoded_decl &d = m->declarations[i];
        if (zirc_decl_file(&d) != ZIRC_FILE_CONSTANT) continue;
        const uint32_t b = zirc_get(d.decl_word, ZIRC_DECL_DIMENSION) ? zirc_get(d.dimension_word, ZIRC_DECL_DIM_INDEX_2D) : 0;
        const int32_t first = static_cast<int32_t>(zirc_get(d.range_word, ZIRC_RANGE_FIRST));
        const int32_t last = static_cast<int32_t>(zirc_get(d.range_word, ZIRC_RANGE_LAST));
        if (b != buffer || index < first || index > last) continue;
        const uint32_t n = static_cast<uint32_t>(last - first + 1);
        if (n > ZIRC_INTERP_CONST_STAGE - m->const_stage_count) return false;
        const uint32_t slot = m->const_stage_count;
        for (uint32_t k = 0; k < n; ++k) {
            m->const_stage_buffer[slot + k] = buffer;
            m->const_stage_index[slot + k] = first + static_cast<int32_t>(k);
        }
        m->const_stage_count += n;
        *out = windows[(*count)++] = {buffer, slot, first, n};
        return true;
    }
    return false;
}

// The windows of the MOVs from constant registers addressed by a register (after every
// directly named constant has its slot).
void stage_windows(zirc_interp *m) {
    const_window windows[8];
    uint32_t count = 0;
    for (uint32_t n = 0; n < m->instruction_count; ++n) {
        zirc_exec_insn &e = m->prepared[n];
        const zirc_exec_src &s = e.src[0];
        const_window w;
        if (!zirc_interp_indexed_constant(e) || s.dim < 0 || s.dim >= static_cast<int32_t>(ZIRC_INTERP_CONST_BUFFERS) ||
            !stage_window(m, static_cast<uint32_t>(s.dim), s.index, windows, &count, &w))
            continue;
        e.window = &m->const_stage[w.slot];
        e.window_first = w.first;
        e.window_count = w.count;
    }
}

// Resolves the swizzle of a DIRECT source once, and marks it for in-place reads when it has
// no modifiers.
void finish_src(zirc_exec_src *s) {
    if (s->kind != ZIRC_SRC_DIRECT) return;
    for (uint32_t c = 0; c < 4; ++c) s->channel[c] = &s->base[s->swizzle[c]];
    s->plain = !(s->absolute | s->negate);
    s->and_mask = s->absolute ? 0x7FFFFFFFu : 0xFFFFFFFFu;
    s->xor_mask = s->negate ? 0x80000000u : 0u;
}

}  // namespace

namespace {

// Opcodes that change the lane masks or the next instruction (END aside).
bool steers(uint32_t opcode) {
    switch (opcode) {
    case ZIRC_OPCODE_IF: case ZIRC_OPCODE_UIF: case ZIRC_OPCODE_ELSE: case ZIRC_OPCODE_ENDIF:
    case ZIRC_OPCODE_BGNLOOP: case ZIRC_OPCODE_ENDLOOP: case ZIRC_OPCODE_BRK: case ZIRC_OPCODE_CONT:
    case ZIRC_OPCODE_BREAKC: case ZIRC_OPCODE_SWITCH: case ZIRC_OPCODE_CASE: case ZIRC_OPCODE_DEFAULT:
    case ZIRC_OPCODE_ENDSWITCH: case ZIRC_OPCODE_CAL: case ZIRC_OPCODE_RET: case ZIRC_OPCODE_ENDSUB:
        return true;
    default: return false;
    }
}

// A program runs straight when no instruction before its first END steers: then every lane
// stays live from the first instruction to that END. Geometry programs run one lane and
// close their primitive at END, so they always take the general loop.
void find_straight_run(zirc_interp *m) {
    m->straight = 0;
    m->straight_end = m->instruction_count;
    if (m->processor == ZIRC_PROCESSOR_GEOMETRY) return;
    for (uint32_t n = 0; n < m->instruction_count; ++n) {
        const uint32_t opcode = zirc_insn_opcode(&m->instructions[n]);
        if (opcode == ZIRC_OPCODE_END) {
            m->straight_end = n;
            break;
        }
        if (steers(opcode)) return;
    }
    m->straight = 1;
}

// A plain MOV (register to register, no modifiers, no saturation) of a straight run.
bool plain_move(const zirc_exec_insn &e) {
    return e.opcode == ZIRC_OPCODE_MOV && e.plain_store && (e.plain_sources & 1u) && e.write_mask != 0;
}

// Plain MOVs into other channels of the register the MOV before them wrote, reading none of
// those channels, are done by that MOV: all of its reads come before its stores, so the
// merged copy stores what the MOVs did one after the other. The instructions first .. end - 1
// of p are a run without flow: every lane live from the first to the last.
void merge_moves(zirc_exec_insn *p, uint32_t first, uint32_t end) {
    for (uint32_t n = first; n < end; ++n) {
        zirc_exec_insn &e = p[n];
        if (!plain_move(e)) continue;
        uint32_t k = n + 1;
        for (; k < end; ++k) {
            const zirc_exec_insn &f = p[k];
            if (!plain_move(f) || f.dst[0].base != e.dst[0].base || (f.write_mask & e.write_mask)) break;
            bool reads_written = false;
            for (uint32_t c = 0; c < 4; ++c)
                for (uint32_t w = 0; w < 4; ++w)
                    if ((f.write_mask & (1u << c)) && (e.write_mask & (1u << w)) &&
                        f.src[0].channel[c] == &e.dst[0].base[w])
                        reads_written = true;
            if (reads_written) break;
            for (uint32_t c = 0; c < 4; ++c)
                if (f.write_mask & (1u << c)) e.src[0].channel[c] = f.src[0].channel[c];
            e.write_mask = static_cast<uint8_t>(e.write_mask | f.write_mask);
            p[k].merged = 1;
        }
        if (k == n + 1) continue;
        e.channel_count = 0;
        for (uint32_t c = 0; c < 4; ++c)
            if (e.write_mask & (1u << c)) e.channels[e.channel_count++] = static_cast<uint8_t>(c);
        e.dst[0].write_mask = e.write_mask;
        const zirc_exec_forms forms = zirc_interp_plain_handler(e);
        e.handler = forms.single;
        e.pair = forms.pair;
        n = k - 1;
    }
}

// Whether a pointer is inside the four channels of a register.
bool in_register(const zirc_channel *p, const zirc_channel *reg) {
    const uintptr_t a = reinterpret_cast<uintptr_t>(p), r = reinterpret_cast<uintptr_t>(reg);
    return a >= r && a < r + 4 * sizeof(zirc_channel);
}

// Whether the steps first .. last, done channel by channel, read what they read one after
// the other: a source that reads a destination of the steps reads it at its own channel,
// where every step before it has already stored and no step after it has.
bool channelwise_reads(const zirc_exec_insn *p, uint32_t first, uint32_t last) {
    for (uint32_t s = first; s <= last; ++s) {
        const zirc_exec_insn &e = p[s];
        const uint32_t sources = e.opcode == ZIRC_OPCODE_MAD ? 3 : 2;
        for (uint32_t i = 0; i < sources; ++i)
            for (uint32_t c = 0; c < 4; ++c)
                for (uint32_t t = first; t <= last; ++t) {
                    const zirc_channel *d = p[t].dst[0].base;
                    if (in_register(e.src[i].channel[c], d) && e.src[i].channel[c] != d + c) return false;
                }
    }
    return true;
}

// A plain MUL, ADD or MAD writing every channel, followed by up to three plain MADs that each
// add to the register the step before wrote, is done by one handler (chain_plain): the
// transforms of positions and normals and the sums of the lighting terms. Every step but the
// last writes every channel.
void fold_chains(zirc_exec_insn *p, uint32_t first, uint32_t end) {
    for (uint32_t n = first; n < end; ++n) {
        zirc_exec_insn &e = p[n];
        if (e.merged || !e.plain || e.write_mask != 0xF) continue;
        if (e.opcode != ZIRC_OPCODE_MUL && e.opcode != ZIRC_OPCODE_ADD && e.opcode != ZIRC_OPCODE_MAD) continue;
        uint32_t links = 0;
        while (links < 3 && n + links + 1 < end && p[n + links].write_mask == 0xF) {
            const zirc_exec_insn &prev = p[n + links], &link = p[n + links + 1];
            if (link.merged || !link.plain || link.opcode != ZIRC_OPCODE_MAD) break;
            bool adds_to_prev = true;
            for (uint32_t c = 0; c < 4; ++c)
                if (link.src[2].channel[c] != prev.dst[0].base + c) adds_to_prev = false;
            if (!adds_to_prev || !channelwise_reads(p, n, n + links + 1)) break;
            ++links;
        }
        if (links == 0) continue;
        e.chain = static_cast<uint8_t>(links);
        for (uint32_t k = 1; k <= links; ++k) p[n + k].merged = 1;
        const zirc_exec_forms forms = zirc_interp_plain_handler(e);
        e.handler = forms.single;
        e.pair = forms.pair;
        n += links;
    }
}

// A plain MOV after an instruction with a plain handler is done by that handler, right after
// the instruction's own stores: the same work in the same order, one handler call fewer.
void fold_trailing_moves(zirc_exec_insn *p, uint32_t first, uint32_t end) {
    for (uint32_t n = first; n < end; ++n) {
        zirc_exec_insn &e = p[n];
        if (e.merged || !e.plain) continue;
        uint32_t k = n + 1;
        while (k < end && p[k].merged) ++k;
        if (k == end || !plain_move(p[k])) continue;
        e.then = &p[k];
        const zirc_exec_forms forms = zirc_interp_plain_handler(e);
        e.handler = forms.single;
        e.pair = forms.pair;
        p[k].merged = 1;
        n = k;
    }
}

// Whether instruction g stores into none of the register holding p or the register holding q.
bool writes_neither(const zirc_exec_insn &g, const zirc_channel *p, const zirc_channel *q) {
    for (uint32_t d = 0; d < 2; ++d) {
        const zirc_exec_dst &dst = g.dst[d];
        if (dst.kind == ZIRC_DST_DISCARD) continue;
        if (dst.kind != ZIRC_DST_DIRECT || in_register(p, dst.base) || in_register(q, dst.base)) return false;
    }
    return true;
}

// A UARL right before the MOV that reads a constant register through the address it stores
// (a uniform array indexed in a loop) is done by one handler with that MOV, and with the
// pairs after it of the same UARL again and such a MOV (the fields of one record): the UARLs
// after the first store what it stored, since no MOV of the group writes the register they
// read or the address.
void fold_address_loads(zirc_exec_insn *p, uint32_t first, uint32_t end) {
    for (uint32_t n = first; n + 1 < end; ++n) {
        zirc_exec_insn &e = p[n];
        if (e.merged || e.then || p[n + 1].merged || !zirc_interp_indexed_by(e, p[n + 1])) continue;
        const uint32_t c = e.channels[0];
        const zirc_channel *const source = e.src[0].channel[c], *const address = &e.dst[0].base[c];
        uint32_t loads = 1;
        while (loads < 255 && n + 2 * loads + 1 < end) {
            const zirc_exec_insn &u = p[n + 2 * loads], &g = p[n + 2 * loads + 1];
            if (!writes_neither(p[n + 2 * loads - 1], source, address) || u.merged || g.merged || u.then ||
                !zirc_interp_indexed_by(u, g) || u.channels[0] != c || u.dst[0].base != e.dst[0].base ||
                u.src[0].channel[c] != source)
                break;
            ++loads;
        }
        bool whole = true;
        for (uint32_t k = 0; k < loads; ++k) whole = whole && zirc_interp_whole_indexed(p[n + 2 * k + 1]);
        const zirc_exec_forms forms = zirc_interp_address_handler();
        e.then = &p[n + 1];
        e.whole_loads = whole;
        e.loads = static_cast<uint8_t>(loads);
        e.handler = forms.single;
        e.pair = forms.pair;
        for (uint32_t k = 1; k < 2 * loads; ++k) p[n + k].merged = 1;
        n += 2 * loads - 1;
    }
}

// The registers a run of taps writes besides its sums: each tap's ADD's and TEX's.
struct tap_run_writes {
    const zirc_channel *reg[2 * ZIRC_TAP_RUN_MAX];
    uint32_t count = 0;
    bool holds(const zirc_channel *p) const {
        for (uint32_t i = 0; i < count; ++i)
            if (in_register(p, reg[i])) return true;
        return false;
    }
    void add(const zirc_channel *r) {
        if (!holds(r)) reg[count++] = r;
    }
};

// Whether the tap at a (its ADD, the TEX and MAD after it) has the shape of a tap of a run that
// begins at f (zirc_interp_tap_run_handler): f's unit, the TEX's coordinates read as they are
// from the two channels the ADD writes, in order, and the MAD adding texels the TEX writes into
// f's sums (its own destination, channel for channel, the channels of f's), a register
// neither the ADD nor the TEX writes.
bool tap_run_shape(const zirc_exec_insn &f, const zirc_exec_insn &a) {
    const zirc_exec_insn &t = (&a)[1], &m = (&a)[2];
    const zirc_channel *const sums = (&f)[2].dst[0].base, *const coords = a.dst[0].base, *const texels = t.dst[0].base;
    if (m.dst[0].base != sums || m.write_mask != (&f)[2].write_mask || sums == coords || sums == texels ||
        zirc_interp_sample_unit(t) != zirc_interp_sample_unit((&f)[1]))
        return false;
    if (!t.src[0].plain || t.src[0].channel[0] != &coords[a.channels[0]] || t.src[0].channel[1] != &coords[a.channels[1]])
        return false;
    for (uint32_t k = 0; k < m.channel_count; ++k) {
        const uint32_t c = m.channels[k];
        const zirc_channel *const texel = m.src[0].channel[c];
        // The run reads the texel at the source's swizzle.
        if (m.src[2].channel[c] != &sums[c] || texel != &texels[m.src[0].swizzle[c]] ||
            !((t.write_mask >> m.src[0].swizzle[c]) & 1u))
            return false;
    }
    return true;
}

// Whether the ADD's sources or the MAD's weights of the tap at a read a register of w or the
// register sums.
bool tap_reads(const zirc_exec_insn &a, const tap_run_writes &w, const zirc_channel *sums) {
    const auto seen = [&](const zirc_channel *p) { return w.holds(p) || in_register(p, sums); };
    for (uint32_t s = 0; s < 2; ++s)
        for (uint32_t k = 0; k < 2; ++k)
            if (seen(a.src[s].channel[a.channels[k]])) return true;
    const zirc_exec_insn &m = (&a)[2];
    for (uint32_t k = 0; k < m.channel_count; ++k)
        if (seen(m.src[1].channel[m.channels[k]])) return true;
    return false;
}

// Marks the taps of a run (from the ADD at first, count of them) whose ADD and TEX stores a
// later tap's do not all write over (zirc_exec_insn::tap_stores): the run makes those, in order.
void mark_tap_stores(zirc_exec_insn *first, uint32_t count) {
    zirc_exec_insn *taps[ZIRC_TAP_RUN_MAX];
    taps[0] = first;
    for (uint32_t k = 1; k < count; ++k) taps[k] = taps[k - 1] + taps[k - 1]->tap_next;
    const zirc_channel *reg[2 * ZIRC_TAP_RUN_MAX];
    uint8_t mask[2 * ZIRC_TAP_RUN_MAX];
    uint32_t covered = 0;
    for (uint32_t k = count; k-- > 0;) {
        const zirc_exec_insn *const writes[2] = {taps[k], taps[k] + 1};
        bool kept = false;
        for (const zirc_exec_insn *w : writes) {
            uint32_t have = 0;
            for (uint32_t i = 0; i < covered; ++i)
                if (reg[i] == w->dst[0].base) have |= mask[i];
            kept = kept || (w->write_mask & ~have) != 0;
        }
        taps[k]->tap_stores = kept;
        for (const zirc_exec_insn *w : writes) {
            reg[covered] = w->dst[0].base;
            mask[covered++] = w->write_mask;
        }
    }
}

// An ADD, the TEX right after it and the MAD right after that, a convolution's tap, are done by
// one handler when each has the form zirc_interp_tap_handler asks for. Taps with the shape of
// a run (tap_run_shape), one after the other with only NOPs between them (the instructions the
// hoist leaves out), are done by one handler for all of them when no tap's ADD or weights read
// what it or a tap before it writes. What a later tap writes may be read: the run reads every
// ADD's sources before it stores anything, and each tap's weights before the stores of the
// taps after it.
void fold_taps(zirc_exec_insn *p, uint32_t first, uint32_t end) {
    const auto tap_at = [&](uint32_t n) {
        return n + 2 < end && !p[n].merged && !p[n + 1].merged && !p[n + 2].merged && zirc_interp_tap_handler(p[n]).single;
    };
    for (uint32_t n = first; n + 2 < end; ++n) {
        zirc_exec_insn &e = p[n];
        if (!tap_at(n)) continue;
        const zirc_channel *const sums = p[n + 2].dst[0].base;
        uint32_t taps = 1, last = n;
        tap_run_writes w;
        w.add(e.dst[0].base);
        w.add(p[n + 1].dst[0].base);
        if (tap_run_shape(e, e) && !tap_reads(e, w, sums)) {
            while (taps < ZIRC_TAP_RUN_MAX) {
                uint32_t next = last + 3;
                while (next < end && next - last < 255 && p[next].opcode == ZIRC_OPCODE_NOP) ++next;
                if (next - last >= 255 || !tap_at(next) || !tap_run_shape(e, p[next])) break;
                tap_run_writes grown = w;
                grown.add(p[next].dst[0].base);
                grown.add(p[next + 1].dst[0].base);
                if (tap_reads(p[next], grown, sums)) break;
                w = grown;
                p[last].tap_next = static_cast<uint8_t>(next - last);
                last = next;
                ++taps;
            }
        }
        e.taps = static_cast<uint8_t>(taps > 1 ? taps : 0);
        if (taps > 1) mark_tap_stores(&e, taps);
        const zirc_exec_forms forms = taps > 1 ? zirc_interp_tap_run_handler(e) : zirc_interp_tap_handler(e);
        e.handler = forms.single;
        e.pair = forms.pair;
        e.plain = 0;  // its handler is no longer the plain one: no MOV is folded into it
        for (uint32_t k = n + 1; k < last + 3; ++k) p[k].merged = 1;
        n = last + 2;
    }
}

// A pow's LG2, the MUL right after it and the EX2 right after that, done by one handler when
// each has the form zirc_interp_pow_handler asks for.
void fold_pows(zirc_exec_insn *p, uint32_t first, uint32_t end) {
    for (uint32_t n = first; n + 2 < end; ++n) {
        zirc_exec_insn &e = p[n];
        if (e.merged || p[n + 1].merged || p[n + 2].merged) continue;
        const zirc_exec_forms forms = zirc_interp_pow_handler(e);
        if (!forms.single) continue;
        e.handler = forms.single;
        e.pair = forms.pair;
        p[n + 1].merged = p[n + 2].merged = 1;
        n += 2;
    }
}

// A transcendental (alone, or a pow's sequence folded before) and the ADD or MUL right after it
// that reads its result, done by one handler when they have the form zirc_interp_step_handler
// asks for.
void fold_steps(zirc_exec_insn *p, uint32_t first, uint32_t end) {
    for (uint32_t n = first; n < end; ++n) {
        zirc_exec_insn &e = p[n];
        if (e.merged) continue;
        const zirc_exec_forms forms = zirc_interp_step_handler(e, end - n - 1, false);
        if (!forms.single) continue;
        e.handler = forms.single;
        e.pair = forms.pair;
        // The step: right after e, or after a pow's MUL and EX2.
        uint32_t step = n + 1;
        while (p[step].merged) ++step;
        p[step].merged = 1;
        n = step;
    }
}

// The instructions first .. end - 1 of p, a run without flow, in their fast forms: the plain,
// direct and saturated-move handlers, the merged moves, the chains, the taps, the trailing moves, the pows
// and the transcendentals' steps; straight_next steps from each handler to the next one (end
// after the last).
void fast_forms(zirc_exec_insn *p, uint32_t first, uint32_t end) {
    for (uint32_t n = first; n < end; ++n) {
        if (p[n].opcode == ZIRC_OPCODE_NOP) {
            p[n].merged = 1;  // nothing to do: stepped over (a block's first still runs its handler)
            continue;
        }
        if (const zirc_exec_forms plain = zirc_interp_plain_handler(p[n]); plain.single) {
            p[n].handler = plain.single;
            p[n].pair = plain.pair;
            p[n].plain = 1;
        } else if (const zirc_exec_forms direct = zirc_interp_direct_handler(p[n]); direct.single) {
            p[n].handler = direct.single;
            p[n].pair = direct.pair;
        } else if (const zirc_exec_forms clamp = zirc_interp_saturate_handler(p[n]); clamp.single) {
            p[n].handler = clamp.single;
            p[n].pair = clamp.pair;
        }
    }
    merge_moves(p, first, end);
    fold_chains(p, first, end);
    // Before the trailing moves: a tap's MAD with a MOV folded into it would end a run of taps.
    fold_taps(p, first, end);
    fold_trailing_moves(p, first, end);
    fold_address_loads(p, first, end);
    fold_pows(p, first, end);
    fold_steps(p, first, end);
    uint32_t next = end;
    for (uint32_t n = end; n-- > first;) {
        p[n].straight_next = next;
        if (!p[n].merged) next = n;
    }
}

// Whether an instruction ends a block: it steers, or it is END.
bool ends_block(uint32_t opcode) { return opcode == ZIRC_OPCODE_END || steers(opcode); }

// A program with flow: its blocks (the runs of instructions between the ones that steer, and
// END) get their fast forms in a second array, m->fast, and each block's first instruction in
// m->prepared records where the block ends. A run that reaches a block's first instruction
// with every lane live runs the fast forms (the lane masks cannot change inside a block); with
// no lane live it goes on at the block's end, since every instruction of a block stores under
// the lane mask. Geometry programs run one lane and keep the general loop.
void find_blocks(zirc_interp *m) {
    if (m->processor == ZIRC_PROCESSOR_GEOMETRY || m->instruction_count == 0) return;
    const size_t bytes = static_cast<size_t>(m->instruction_count) * sizeof(zirc_exec_insn);
    auto *fast = static_cast<zirc_exec_insn *>(std::malloc(bytes));
    if (!fast) return;  // no memory for the fast forms: every instruction takes the general loop
    std::memcpy(fast, m->prepared, bytes);
    for (uint32_t n = 0; n < m->instruction_count;) {
        if (ends_block(m->prepared[n].opcode)) {
            ++n;
            continue;
        }
        uint32_t end = n + 1;
        while (end < m->instruction_count && !ends_block(m->prepared[end].opcode)) ++end;
        fast_forms(fast, n, end);
        m->prepared[n].block_end = end;
        n = end;
    }
    m->fast = fast;
}

// An IF or UIF right before BRK and ENDIF takes the handler that does the three. The BRK and
// the ENDIF keep their own handlers, for a CAL that enters at one of them.
void fold_break_tests(zirc_interp *m) {
    zirc_exec_insn *const p = m->prepared;
    for (uint32_t n = 0; n + 2 < m->instruction_count; ++n) {
        if (p[n].opcode != ZIRC_OPCODE_IF && p[n].opcode != ZIRC_OPCODE_UIF) continue;
        if (p[n + 1].opcode == ZIRC_OPCODE_BRK && p[n + 2].opcode == ZIRC_OPCODE_ENDIF)
            p[n].handler = zirc_interp_break_if_handler(p[n].opcode);
    }
}

// From instruction k on: the ENDLOOP closing the loop k lies in when everything before it is
// blocks and conditions (IF or UIF, ELSE, ENDIF) opened and closed there, nested no deeper
// than the condition stack holds; else count. No instruction there jumps: a condition only
// sets the lane masks.
uint32_t conditions_end(const zirc_exec_insn *p, uint32_t count, uint32_t k) {
    uint32_t depth = 0;
    while (k < count) {
        if (p[k].block_end) {
            k = p[k].block_end;
            continue;
        }
        switch (p[k].opcode) {
        case ZIRC_OPCODE_IF: case ZIRC_OPCODE_UIF:
            if (++depth > ZIRC_INTERP_STACK) return count;
            break;
        case ZIRC_OPCODE_ELSE:
            if (depth == 0) return count;
            break;
        case ZIRC_OPCODE_ENDIF:
            if (depth == 0) return count;
            --depth;
            break;
        case ZIRC_OPCODE_ENDLOOP: return depth == 0 ? k : count;
        default: return count;
        }
        ++k;
    }
    return count;
}

// A loop that is a block (or nothing), an exit test (an IF or UIF before BRK and ENDIF), a
// block (or nothing) and its ENDLOOP, the shape of a counted loop, takes the handler that runs
// it by its blocks while the test is the same in every lane (zirc_interp_tested_loop). A loop
// of that shape with conditions after its second block is recorded too (loop_tail before
// loop_end) for the uniform loops' run, and keeps the general handler.
void find_tested_loops(zirc_interp *m) {
    if (!m->fast) return;
    zirc_exec_insn *const p = m->prepared;
    const uint32_t count = m->instruction_count;
    for (uint32_t n = 0; n < count; ++n) {
        if (p[n].opcode != ZIRC_OPCODE_BGNLOOP) continue;
        uint32_t test = n + 1;
        if (test < count && p[test].block_end) test = p[test].block_end;
        if (test + 3 >= count || (p[test].opcode != ZIRC_OPCODE_IF && p[test].opcode != ZIRC_OPCODE_UIF) ||
            p[test + 1].opcode != ZIRC_OPCODE_BRK || p[test + 2].opcode != ZIRC_OPCODE_ENDIF)
            continue;
        uint32_t tail = test + 3;
        if (p[tail].block_end) tail = p[tail].block_end;
        const uint32_t end = conditions_end(p, count, tail);
        if (end >= count) continue;
        p[n].loop_test = test;
        p[n].loop_end = end;
        p[n].loop_tail = tail;
        if (tail == end) p[n].handler = zirc_interp_tested_loop;
    }
}

}  // namespace

void zirc_interp_prepare(zirc_interp *m) {
    m->const_stage_count = 0;
    find_straight_run(m);
    for (uint32_t n = 0; n < m->instruction_count; ++n) {
        const zirc_decoded_insn &insn = m->instructions[n];
        zirc_exec_insn &e = m->prepared[n];
        e.insn = &insn;
        e.merged = e.plain = e.chain = e.loads = e.whole_loads = e.taps = e.tap_next = e.tap_stores = 0;
        e.then = nullptr;
        e.block_end = 0;
        e.loop_test = e.loop_end = e.loop_tail = 0;
        e.window = nullptr;
        e.window_first = 0;
        e.window_count = 0;
        e.straight_next = 0;
        e.opcode = zirc_insn_opcode(&insn);
        e.handler = zirc_interp_handler(e.opcode);
        e.pair = nullptr;
        e.saturate = static_cast<uint8_t>(zirc_get(insn.insn_word, ZIRC_INSN_SATURATE));
        for (uint32_t d = 0; d < 2; ++d) prepare_dst(m, insn.dst[d], &e.dst[d]);
        for (uint32_t s = 0; s < 5; ++s) {
            prepare_src(m, insn.src[s], &e.src[s]);
            stage_constant(m, &e.src[s]);
            finish_src(&e.src[s]);
        }
        e.write_mask = e.dst[0].write_mask;
        e.plain_store = e.dst[0].kind == ZIRC_DST_DIRECT && !e.saturate;
        e.plain_sources = e.direct_sources = 0;
        for (uint32_t s = 0; s < 5; ++s) {
            if (e.src[s].plain) e.plain_sources |= static_cast<uint8_t>(1u << s);
            if (e.src[s].kind == ZIRC_SRC_DIRECT) e.direct_sources |= static_cast<uint8_t>(1u << s);
        }
        e.channel_count = 0;
        for (uint32_t c = 0; c < 4; ++c)
            if (e.write_mask & (1u << c)) e.channels[e.channel_count++] = static_cast<uint8_t>(c);
        if (const zirc_exec_forms steered = zirc_interp_steered_handler(e); steered.single) {
            e.handler = steered.single;
            e.pair = steered.pair;
        }
    }
    stage_windows(m);
    zirc_interp_hoist(m);
    m->direct_units = zirc_interp_direct_units(m);
    fold_break_tests(m);
    if (m->straight)
        fast_forms(m->prepared, 0, m->straight_end);
    else
        find_blocks(m);
    find_tested_loops(m);
    zirc_interp_find_uniform(m);
}

bool zirc_check_channel_overlap(const zirc_decoded_insn *insn) {
    const zirc_token d = insn->dst[0].register_word;
    const uint32_t mask = zirc_get(d, ZIRC_DST_WRITE_MASK);
    if ((mask & (mask - 1)) == 0) return false;
    const uint32_t ns = zirc_get(insn->insn_word, ZIRC_INSN_NUM_SRC);
    for (uint32_t i = 0; i < ns && i < 5; ++i) {
        const zirc_token s = insn->src[i].register_word;
        const bool same = zirc_get(s, ZIRC_SRC_FILE) == zirc_get(d, ZIRC_DST_FILE) &&
                          zirc_get_s16(s, ZIRC_SRC_INDEX) == zirc_get_s16(d, ZIRC_DST_INDEX);
        if (!same && !zirc_get(s, ZIRC_SRC_INDIRECT) && !zirc_get(d, ZIRC_DST_INDIRECT)) continue;
        uint32_t written = 0;
        for (uint32_t c = 0; c < 4; ++c) {
            if (!(mask & (1u << c))) continue;
            if (written & (1u << zirc_src_swizzle(s, c))) return true;
            written |= 1u << c;
        }
    }
    return false;
}
