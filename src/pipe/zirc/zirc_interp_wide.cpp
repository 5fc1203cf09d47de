// The four-machine program of a straight fragment program: compact records made from the
// four machines' prepared instructions.
#include <cstdint>
#include <cstdlib>

#include "pipe/zirc/zirc_interp_internal.h"

namespace {

// The start of each region of machine m and its size in bytes.
void region_spans(const zirc_interp *m, const char *start[ZIRC_WIDE_REGIONS], size_t size[ZIRC_WIDE_REGIONS]) {
    start[ZIRC_WIDE_MACHINE] = reinterpret_cast<const char *>(m);
    size[ZIRC_WIDE_MACHINE] = sizeof(zirc_interp);
    start[ZIRC_WIDE_INPUTS] = reinterpret_cast<const char *>(m->inputs);
    size[ZIRC_WIDE_INPUTS] = static_cast<size_t>(m->input_capacity) * sizeof(zirc_reg);
    start[ZIRC_WIDE_OUTPUTS] = reinterpret_cast<const char *>(m->outputs);
    size[ZIRC_WIDE_OUTPUTS] = static_cast<size_t>(m->output_capacity) * sizeof(zirc_reg);
    start[ZIRC_WIDE_IMMEDIATES] = reinterpret_cast<const char *>(m->immediates);
    size[ZIRC_WIDE_IMMEDIATES] = static_cast<size_t>(m->immediate_count) * sizeof(zirc_reg);
    start[ZIRC_WIDE_HOISTED] = reinterpret_cast<const char *>(m->hoist_regs);
    size[ZIRC_WIDE_HOISTED] = m->hoist_regs ? static_cast<size_t>(m->hoisted_count) * sizeof(zirc_reg) : 0;
    start[ZIRC_WIDE_ZERO] = reinterpret_cast<const char *>(&zirc_zero_reg);
    size[ZIRC_WIDE_ZERO] = sizeof(zirc_reg);
}

struct machine_spans {
    const char *start[4][ZIRC_WIDE_REGIONS];
    size_t size[4][ZIRC_WIDE_REGIONS];
};

// The region and offset at which each machine's own pointer p[k] lies, the same for the four
// (so that the region's start of machine k plus the offset is p[k]); false when there is none.
bool locate(const machine_spans &s, const void *const p[4], bool stored, uint8_t *region, int32_t *offset) {
    for (uint32_t r = 0; r < ZIRC_WIDE_REGIONS; ++r) {
        if (stored && r == ZIRC_WIDE_ZERO) continue;  // the four share it: only read
        bool same = true;
        intptr_t at = 0;
        for (uint32_t k = 0; k < 4 && same; ++k) {
            const uintptr_t q = reinterpret_cast<uintptr_t>(p[k]), first = reinterpret_cast<uintptr_t>(s.start[k][r]);
            if (!s.start[k][r] || q < first || q - first + sizeof(zirc_channel) > s.size[k][r]) {
                same = false;
                break;
            }
            const intptr_t d = static_cast<intptr_t>(q - first);
            if (k == 0) at = d;
            same = d == at;
        }
        if (same) {
            *region = static_cast<uint8_t>(r);
            *offset = static_cast<int32_t>(at);
            return true;
        }
    }
    return false;
}

// Where the four machines' stores of one pointer each lie, in the region of the record's
// earlier stores (the first one sets it).
bool locate_store(const machine_spans &s, const void *const p[4], bool first, zirc_wide_insn *w, int32_t *offset) {
    uint8_t region = 0;
    if (!locate(s, p, true, &region, offset) || (!first && region != w->region[3])) return false;
    w->region[3] = region;
    return true;
}

// The record of a pow's sequence from instruction i (zirc_wide_insn::log); false when the four
// machines' records do not have one form at one offset in each.
bool pow_record(zirc_interp *const ms[4], const machine_spans &s, uint32_t i, bool log_first, zirc_wide_insn *w) {
    const zirc_exec_insn &e = ms[0]->prepared[i], &mul = (&e)[1], &ex2 = (&e)[2];
    for (uint32_t k = 1; k < 4; ++k) {
        const zirc_exec_insn *const o = &ms[k]->prepared[i];
        if (o[0].handler != e.handler || o[0].channel_count != e.channel_count || o[1].channels[0] != mul.channels[0] ||
            o[2].channel_count != ex2.channel_count)
            return false;
    }
    const uint32_t c = mul.channels[0];
    const void *p[4];
    for (uint32_t k = 0; k < 4; ++k) p[k] = ms[k]->prepared[i].src[0].channel[0];
    if (!p[0] || !locate(s, p, false, &w->region[0], &w->src[0][0])) return false;
    for (uint32_t k = 0; k < 4; ++k) p[k] = ms[k]->prepared[i + 1].src[log_first ? 1 : 0].channel[c];
    if (!p[0] || !locate(s, p, false, &w->region[1], &w->src[1][0])) return false;
    for (uint32_t n = 0; n < e.channel_count; ++n) {
        for (uint32_t k = 0; k < 4; ++k) p[k] = &ms[k]->prepared[i].dst[0].base[e.channels[n]];
        if (!locate_store(s, p, n == 0, w, &w->log[n])) return false;
    }
    for (uint32_t k = 0; k < 4; ++k) p[k] = &ms[k]->prepared[i + 1].dst[0].base[c];
    if (!locate_store(s, p, false, w, &w->product)) return false;
    for (uint32_t n = 0; n < ex2.channel_count; ++n) {
        for (uint32_t k = 0; k < 4; ++k) p[k] = &ms[k]->prepared[i + 2].dst[0].base[ex2.channels[n]];
        if (!locate_store(s, p, false, w, &w->dst[n])) return false;
    }
    w->log_count = e.channel_count;
    w->power_count = ex2.channel_count;
    return true;
}

// Instruction i's compact record, its handler null when the four machines' records do not
// have one form at one offset in each.
zirc_wide_insn wide_record(zirc_interp *const ms[4], const machine_spans &s, uint32_t i) {
    zirc_wide_insn w{};
    w.index = i;
    const zirc_exec_insn &e = ms[0]->prepared[i];
    bool log_first = false;
    const uint32_t after = ms[0]->straight_end - i - 1;
    if (const zirc_wide_handler pow = zirc_interp_wide_pow_handler(e, after, &log_first)) {
        if (pow_record(ms, s, i, log_first, &w)) w.run = pow;
        return w;
    }
    uint32_t sources = 0;
    bool by_channel = false;
    const zirc_wide_handler run = zirc_interp_wide_handler(e, &sources, &by_channel);
    if (!run) return w;
    for (uint32_t k = 1; k < 4; ++k) {
        const zirc_exec_insn &o = ms[k]->prepared[i];
        if (o.handler != e.handler || o.channel_count != e.channel_count) return w;
    }
    for (uint32_t n = 0; n < sources; ++n) {
        w.and_mask[n] = e.src[n].and_mask;
        w.xor_mask[n] = e.src[n].xor_mask;
        for (uint32_t k = 1; k < 4; ++k) {
            const zirc_exec_src &o = ms[k]->prepared[i].src[n];
            if (o.and_mask != w.and_mask[n] || o.xor_mask != w.xor_mask[n]) return w;
        }
        // A source that lies in no region leaves the instruction to its own forms.
        const uint32_t reads = by_channel ? 4u : e.channel_count;
        for (uint32_t r = 0; r < reads; ++r) {
            const uint32_t c = by_channel ? r : e.channels[r];
            const void *p[4];
            for (uint32_t k = 0; k < 4; ++k) p[k] = ms[k]->prepared[i].src[n].channel[c];
            uint8_t region = 0;
            if (!p[0] || !locate(s, p, false, &region, &w.src[n][r])) return w;
            if (r > 0 && region != w.region[n]) return w;
            w.region[n] = region;
        }
    }
    for (uint32_t k = 0; k < e.channel_count; ++k) {
        const void *p[4];
        for (uint32_t j = 0; j < 4; ++j) p[j] = &ms[j]->prepared[i].dst[0].base[e.channels[k]];
        uint8_t region = 0;
        if (!locate(s, p, true, &region, &w.dst[k])) return w;
        if (k > 0 && region != w.region[3]) return w;
        w.region[3] = region;
    }
    w.run = run;
    return w;
}

}  // namespace

void zirc_interp_free_wide(zirc_interp *m) {
    std::free(m->wide);
    m->wide = nullptr;
    m->wide_count = 0;
    for (uint32_t k = 0; k < 4; ++k) {
        m->wide_machines[k] = nullptr;
        m->wide_binds[k] = 0;
    }
}

bool zirc_interp_wide_ready(zirc_interp *const ms[4]) {
    zirc_interp *const m = ms[0];
    bool current = true;
    for (uint32_t k = 0; k < 4; ++k) current = current && m->wide_machines[k] == ms[k] && m->wide_binds[k] == ms[k]->bind_serial;
    if (current) return m->wide != nullptr;
    zirc_interp_free_wide(m);
    for (uint32_t k = 0; k < 4; ++k) {
        m->wide_machines[k] = ms[k];
        m->wide_binds[k] = ms[k]->bind_serial;
    }
    const zirc_exec_insn *const program = m->prepared;
    uint32_t count = 0;
    for (uint32_t i = 0; i < m->straight_end; i = program[i].straight_next) ++count;
    if (count == 0) return false;
    auto *wide = static_cast<zirc_wide_insn *>(std::malloc(static_cast<size_t>(count) * sizeof(zirc_wide_insn)));
    if (!wide) return false;  // no memory: the pairs' forms run, and no later batch asks again
    machine_spans s{};
    for (uint32_t k = 0; k < 4; ++k) region_spans(ms[k], s.start[k], s.size[k]);
    uint32_t n = 0;
    for (uint32_t i = 0; i < m->straight_end; i = program[i].straight_next) wide[n++] = wide_record(ms, s, i);
    m->wide = wide;
    m->wide_count = count;
    return true;
}
