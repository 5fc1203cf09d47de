// The vertex program form the draw module runs over whole vertex runs without the
// interpreter's loop, found in the bound program's prepared instructions.
#include <cstdint>

#include "pipe/zirc/zirc_interp_internal.h"

namespace {

// The index of the register of regs[0 .. count - 1] whose channel c is p, or -1.
int32_t register_at(const zirc_channel *p, const zirc_reg *regs, uint32_t count, uint32_t c) {
    if (!regs) return -1;
    const uintptr_t a = reinterpret_cast<uintptr_t>(p), r = reinterpret_cast<uintptr_t>(regs);
    if (a < r || a >= r + size_t{count} * sizeof(zirc_reg)) return -1;
    const uintptr_t offset = a - r;
    if (offset % sizeof(zirc_reg) != c * sizeof(zirc_channel)) return -1;
    return static_cast<int32_t>(offset / sizeof(zirc_reg));
}

// Whether p is a channel of a register no instruction writes: a staged constant or an immediate.
bool fixed_channel(const zirc_interp *m, const zirc_channel *p) {
    for (uint32_t c = 0; c < 4; ++c)
        if (register_at(p, m->const_stage, m->const_stage_count, c) >= 0 ||
            register_at(p, m->immediates, m->immediate_count, c) >= 0)
            return true;
    return false;
}

// The output a record stores every channel of, as it is; -1 for any other destination.
int32_t whole_output(const zirc_interp *m, const zirc_exec_insn &e) {
    if (!e.plain_store || e.write_mask != 0xF || e.dst[0].kind != ZIRC_DST_DIRECT) return -1;
    return register_at(e.dst[0].base, m->outputs, m->output_capacity, 0);
}

// The input a plain MOV of a whole register copies, or -1.
int32_t copied_input(const zirc_interp *m, const zirc_exec_insn &e) {
    if (e.opcode != ZIRC_OPCODE_MOV || !e.plain || e.chain || e.then || !(e.plain_sources & 1u)) return -1;
    const int32_t j = register_at(e.src[0].channel[0], m->inputs, m->input_capacity, 0);
    for (uint32_t c = 1; c < 4 && j >= 0; ++c)
        if (e.src[0].channel[c] != &m->inputs[j].c[c]) return -1;
    return j;
}

struct outputs_written {
    uint64_t bits[(ZIRC_INTERP_OUTPUTS + 63) / 64];
    // Marks output k; false when it was written before (or lies past the file).
    bool mark(int32_t k) {
        if (k < 0 || static_cast<uint32_t>(k) >= ZIRC_INTERP_OUTPUTS) return false;
        uint64_t &word = bits[k / 64];
        const uint64_t bit = uint64_t{1} << (k % 64);
        if (word & bit) return false;
        word |= bit;
        return true;
    }
};

bool add_copy(const zirc_interp *m, const zirc_exec_insn &e, outputs_written *written, zirc_vertex_transform *form) {
    const int32_t j = copied_input(m, e), k = whole_output(m, e);
    if (j < 0 || !written->mark(k)) return false;
    form->copy_input[form->copy_count] = static_cast<uint8_t>(j);
    form->copy_output[form->copy_count] = static_cast<uint8_t>(k);
    ++form->copy_count;
    return true;
}

// Whether the chain at e is the transform; fills the form's input, output and rows.
bool add_transform(const zirc_interp *m, const zirc_exec_insn &e, outputs_written *written,
                   zirc_vertex_transform *form) {
    if (e.opcode != ZIRC_OPCODE_MUL || !e.plain || e.chain != 3) return false;
    int32_t input = -1;
    for (uint32_t s = 0; s < 4; ++s) {
        const zirc_exec_insn &step = (&e)[s];
        if (step.write_mask != 0xF || !step.plain_store) return false;
        for (uint32_t c = 0; c < 4; ++c) {
            const int32_t j = register_at(step.src[0].channel[c], m->inputs, m->input_capacity, s);
            if (j < 0 || (input >= 0 && j != input) || !fixed_channel(m, step.src[1].channel[c])) return false;
            input = j;
            form->rows[s].u[c] = step.src[1].channel[c]->u[0];
        }
        const bool temporary = step.dst[0].kind == ZIRC_DST_DIRECT &&
                               register_at(step.dst[0].base, m->temps, ZIRC_INTERP_PROGRAM_TEMPS, 0) >= 0;
        if (s < 3 && !temporary) return false;
    }
    const int32_t output = whole_output(m, (&e)[3]);
    if (!written->mark(output)) return false;
    form->input = static_cast<uint32_t>(input);
    form->output = static_cast<uint32_t>(output);
    return !e.then || add_copy(m, *e.then, written, form);
}

}  // namespace

bool zirc_interp_vertex_transform(zirc_interp *m, zirc_vertex_transform *form) {
    if (!m->prepared || !m->straight || m->processor != ZIRC_PROCESSOR_VERTEX) return false;
    // The rows are read from the staged constants, as the run would read them.
    if (m->const_stage_dirty) {
        zirc_interp_stage_constants(m);
        m->const_stage_dirty = 0;
    }
    outputs_written written{};
    form->copy_count = 0;
    bool transform = false;
    const zirc_exec_insn *const p = m->prepared;
    for (uint32_t i = 0; i < m->straight_end; i = p[i].straight_next) {
        if (p[i].chain) {
            if (transform || !add_transform(m, p[i], &written, form)) return false;
            transform = true;
        } else if (!add_copy(m, p[i], &written, form)) {
            return false;
        }
    }
    return transform;
}
