// The four-machine program of a straight fragment program: compact records made from the
// four machines' prepared instructions.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "pipe/zirc/zirc_interp_internal.h"
#include "util/aligned_memory.h"
#include "util/unique_buf.h"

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

// The records a compact record is made from: the straight run's (prepared) or the blocks'
// fast forms.
const zirc_exec_insn *records_of(const zirc_interp *m, bool fast) { return fast ? m->fast : m->prepared; }

// The record of a pow's sequence from instruction i (zirc_wide_insn::log); false when the four
// machines' records do not have one form at one offset in each.
bool pow_record(zirc_interp *const ms[4], const machine_spans &s, bool fast, uint32_t i, bool log_first, zirc_wide_insn *w) {
    const zirc_exec_insn &e = records_of(ms[0], fast)[i], &mul = (&e)[1], &ex2 = (&e)[2];
    for (uint32_t k = 1; k < 4; ++k) {
        const zirc_exec_insn *const o = &records_of(ms[k], fast)[i];
        if (o[0].handler != e.handler || o[0].channel_count != e.channel_count || o[1].channels[0] != mul.channels[0] ||
            o[2].channel_count != ex2.channel_count)
            return false;
    }
    const uint32_t c = mul.channels[0];
    const void *p[4];
    for (uint32_t k = 0; k < 4; ++k) p[k] = records_of(ms[k], fast)[i].src[0].channel[0];
    if (!p[0] || !locate(s, p, false, &w->region[0], &w->src[0][0])) return false;
    for (uint32_t k = 0; k < 4; ++k) p[k] = records_of(ms[k], fast)[i + 1].src[log_first ? 1 : 0].channel[c];
    if (!p[0] || !locate(s, p, false, &w->region[1], &w->src[1][0])) return false;
    for (uint32_t n = 0; n < e.channel_count; ++n) {
        for (uint32_t k = 0; k < 4; ++k) p[k] = &records_of(ms[k], fast)[i].dst[0].base[e.channels[n]];
        if (!locate_store(s, p, n == 0, w, &w->log[n])) return false;
    }
    for (uint32_t k = 0; k < 4; ++k) p[k] = &records_of(ms[k], fast)[i + 1].dst[0].base[c];
    if (!locate_store(s, p, false, w, &w->product)) return false;
    for (uint32_t n = 0; n < ex2.channel_count; ++n) {
        for (uint32_t k = 0; k < 4; ++k) p[k] = &records_of(ms[k], fast)[i + 2].dst[0].base[ex2.channels[n]];
        if (!locate_store(s, p, false, w, &w->dst[n])) return false;
    }
    w->log_count = e.channel_count;
    w->power_count = ex2.channel_count;
    return true;
}

// The record of the transcendental at instruction i of the shape `shape`
// (zirc_wide_math_shape); false when the four machines' records do not have one form at one
// offset in each.
bool math_record(zirc_interp *const ms[4], const machine_spans &s, bool fast, uint32_t i, const zirc_wide_math_shape &shape,
                 zirc_wide_insn *w) {
    const zirc_exec_insn &e = records_of(ms[0], fast)[i];
    const ptrdiff_t step = shape.step ? shape.step - &e : 0;
    for (uint32_t k = 1; k < 4; ++k) {
        const zirc_exec_insn *const o = &records_of(ms[k], fast)[i];
        if (o->handler != e.handler || o->channel_count != e.channel_count) return false;
    }
    const void *p[4];
    // Reads: the transcendental's sources, then the step's other one.
    for (uint32_t n = 0; n < 3; ++n) {
        if (n == 1 && shape.sources < 2) continue;
        if (n == 2 && (!shape.step || shape.from_result == 3u)) continue;
        for (uint32_t k = 0; k < 4; ++k) {
            const zirc_exec_insn *const o = &records_of(ms[k], fast)[i];
            const zirc_exec_insn &g = o[step];
            p[k] = n < 2 ? o->src[n].channel[0] : g.src[shape.from_result == 1u ? 1 : 0].channel[g.channels[0]];
        }
        if (!p[0] || !locate(s, p, false, &w->region[n], &w->src[n][0])) return false;
    }
    for (uint32_t n = 0; n < e.channel_count; ++n) {
        for (uint32_t k = 0; k < 4; ++k) p[k] = &records_of(ms[k], fast)[i].dst[0].base[e.channels[n]];
        if (!locate_store(s, p, n == 0, w, &w->dst[n])) return false;
    }
    if (shape.step) {
        for (uint32_t k = 0; k < 4; ++k) {
            const zirc_exec_insn &g = records_of(ms[k], fast)[i + step];
            p[k] = &g.dst[0].base[g.channels[0]];
        }
        if (!locate_store(s, p, false, w, &w->dst[1])) return false;
        // The step's trailing MOV by each machine's own record: in a straight run, where no
        // flat replay moves its reads.
        if (shape.step->then && fast) return false;
        w->then_move = shape.step->then ? 1 : 0;
    }
    w->channel_count = e.channel_count;
    return true;
}

// The record of a TEX of `coords` coordinates at instruction i (zirc_interp_wide_tex_handler);
// false when the four machines' records do not have one form at one offset in each, or a
// coordinate has a modifier.
bool tex_record(zirc_interp *const ms[4], const machine_spans &s, bool fast, uint32_t i, uint32_t coords, zirc_wide_insn *w) {
    const zirc_exec_insn &e = records_of(ms[0], fast)[i];
    for (uint32_t k = 0; k < 4; ++k) {
        const zirc_exec_insn &o = records_of(ms[k], fast)[i];
        if (o.handler != e.handler || o.channel_count != e.channel_count || !o.src[0].plain ||
            zirc_interp_sample_unit(o) != zirc_interp_sample_unit(e))
            return false;
    }
    const uint32_t unit = zirc_interp_sample_unit(e);
    if (unit > UINT8_MAX) return false;
    for (uint32_t r = 0; r < coords; ++r) {
        const void *p[4];
        for (uint32_t k = 0; k < 4; ++k) p[k] = records_of(ms[k], fast)[i].src[0].channel[r];
        uint8_t region = 0;
        if (!p[0] || !locate(s, p, false, &region, &w->src[0][r])) return false;
        if (r > 0 && region != w->region[0]) return false;
        w->region[0] = region;
    }
    for (uint32_t n = 0; n < e.channel_count; ++n) {
        const void *p[4];
        for (uint32_t k = 0; k < 4; ++k) p[k] = &records_of(ms[k], fast)[i].dst[0].base[e.channels[n]];
        if (!locate_store(s, p, n == 0, w, &w->dst[n])) return false;
        w->channels[n] = e.channels[n];
    }
    w->and_mask[0] = 0xFFFFFFFFu;
    w->unit = static_cast<uint8_t>(unit);
    w->fast = fast ? 1 : 0;
    w->channel_count = e.channel_count;
    return true;
}

// Instruction i's compact record (from the fast forms or the straight run's records; after:
// the records of its run or block after it), its handler null when the four machines' records
// do not have one form at one offset in each.
zirc_wide_insn wide_record(zirc_interp *const ms[4], const machine_spans &s, bool fast, uint32_t i, uint32_t after) {
    zirc_wide_insn w{};
    w.index = i;
    const zirc_exec_insn &e = records_of(ms[0], fast)[i];
    bool log_first = false;
    if (const zirc_wide_handler pow = zirc_interp_wide_pow_handler(e, after, &log_first)) {
        if (pow_record(ms, s, fast, i, log_first, &w)) w.run = pow;
        return w;
    }
    uint32_t coords = 0;
    if (const zirc_wide_handler tex = zirc_interp_wide_tex_handler(e, &coords)) {
        if (tex_record(ms, s, fast, i, coords, &w)) w.run = tex;
        return w;
    }
    zirc_wide_math_shape shape;
    if (const zirc_wide_handler math = zirc_interp_wide_math_handler(e, after, &shape)) {
        if (math_record(ms, s, fast, i, shape, &w)) w.run = math;
        return w;
    }
    uint32_t sources = 0;
    bool by_channel = false;
    const zirc_wide_forms forms = zirc_interp_wide_handler(e, &sources, &by_channel);
    if (!forms.any) return w;
    for (uint32_t k = 1; k < 4; ++k) {
        const zirc_exec_insn &o = records_of(ms[k], fast)[i];
        if (o.handler != e.handler || o.channel_count != e.channel_count) return w;
    }
    for (uint32_t n = 0; n < sources; ++n) {
        w.and_mask[n] = e.src[n].and_mask;
        w.xor_mask[n] = e.src[n].xor_mask;
        for (uint32_t k = 1; k < 4; ++k) {
            const zirc_exec_src &o = records_of(ms[k], fast)[i].src[n];
            if (o.and_mask != w.and_mask[n] || o.xor_mask != w.xor_mask[n]) return w;
        }
        // A source that lies in no region leaves the instruction to its own forms.
        const uint32_t reads = by_channel ? 4u : e.channel_count;
        for (uint32_t r = 0; r < reads; ++r) {
            const uint32_t c = by_channel ? r : e.channels[r];
            const void *p[4];
            for (uint32_t k = 0; k < 4; ++k) p[k] = records_of(ms[k], fast)[i].src[n].channel[c];
            uint8_t region = 0;
            if (!p[0] || !locate(s, p, false, &region, &w.src[n][r])) return w;
            if (r > 0 && region != w.region[n]) return w;
            w.region[n] = region;
        }
    }
    for (uint32_t k = 0; k < e.channel_count; ++k) {
        const void *p[4];
        for (uint32_t j = 0; j < 4; ++j) p[j] = &records_of(ms[j], fast)[i].dst[0].base[e.channels[k]];
        uint8_t region = 0;
        if (!locate(s, p, true, &region, &w.dst[k])) return w;
        if (k > 0 && region != w.region[3]) return w;
        w.region[3] = region;
    }
    bool one_region = true;
    for (uint32_t n = 0; n < sources; ++n) one_region = one_region && w.region[n] == w.region[3];
    w.run = one_region ? forms.one_region : forms.any;
    return w;
}

// A fused record whose handler is run, all in a's destination's region, with a dot product's
// step from compact records a (the DP3 or DP4) and b (the RSQ or MAX): the dot product's reads
// and channel, the MAX's other read and the step's channel.
zirc_wide_insn dot_step_fields(const zirc_wide_insn &a, const zirc_wide_insn &b, zirc_wide_handler run) {
    zirc_wide_insn f{};
    f.run = run;
    f.index = a.index;
    for (uint8_t &r : f.region) r = a.region[3];
    for (uint32_t k = 0; k < 4; ++k) {
        f.src[0][k] = a.src[0][k];
        f.src[1][k] = a.src[1][k];
    }
    f.log[0] = a.dst[0];
    f.step_region = b.region[1];
    f.step_source = b.src[1][0];
    f.product = b.dst[0];
    return f;
}

// The one compact record of compact records a, b and, when it is not null, c of a straight run
// (in that order) that make a dot product's step (zirc_interp_wide_dot_step_handler): all in
// one region but the second source of a MAX, b's first source the channel a wrote, and exactly
// one of c's sources that channel of b's in every read; false when they are not such records.
bool dot_step_record(const zirc_interp *m, const zirc_wide_insn &a, const zirc_wide_insn &b, const zirc_wide_insn *c,
                     zirc_wide_insn *fused) {
    if (!a.run || !b.run || (c && !c->run)) return false;
    const zirc_exec_insn &dot = m->prepared[a.index], &step = m->prepared[b.index];
    const zirc_exec_insn *const scale = c ? &m->prepared[c->index] : nullptr;
    const uint8_t region = a.region[3];
    if (a.region[0] != region || a.region[1] != region || b.region[0] != region || b.region[3] != region) return false;
    if (b.src[0][0] != a.dst[0]) return false;
    bool reads_step[2] = {false, false};
    uint32_t other = 0;
    if (c) {
        if (c->region[0] != region || c->region[1] != region || c->region[3] != region) return false;
        if (scale->channel_count == 0 || scale->channel_count > 4) return false;
        reads_step[0] = reads_step[1] = true;
        for (uint32_t n = 0; n < 2; ++n)
            for (uint32_t k = 0; k < scale->channel_count; ++k) reads_step[n] = reads_step[n] && c->src[n][k] == b.dst[0];
        if (reads_step[0] == reads_step[1]) return false;
        other = reads_step[0] ? 1u : 0u;
    }
    const zirc_wide_handler run = zirc_interp_wide_dot_step_handler(dot, step, scale, reads_step[0]);
    if (!run) return false;
    zirc_wide_insn f = dot_step_fields(a, b, run);
    for (uint32_t k = 0; c && k < scale->channel_count; ++k) {
        f.src[2][k] = c->src[other][k];
        f.dst[k] = c->dst[k];
    }
    *fused = f;
    return true;
}

// The one compact record of compact records a, b, c and d of a straight run (in that order)
// that raise a clamped cosine to a power and scale by it (zirc_interp_wide_dot_power_handler):
// a's operands, b's first source and store, c's source and stores and d's operands in one
// region, b's first source the channel a wrote, c's source the channel b wrote, and exactly one
// of d's sources the channel c's EX2 wrote in every read; false when they are not such records.
bool dot_power_record(const zirc_interp *m, const zirc_wide_insn &a, const zirc_wide_insn &b, const zirc_wide_insn &c,
                      const zirc_wide_insn &d, zirc_wide_insn *fused) {
    if (!a.run || !b.run || !c.run || !d.run) return false;
    const zirc_exec_insn *const p = m->prepared;
    const zirc_exec_insn &scale = p[d.index];
    if (p[c.index].opcode != ZIRC_OPCODE_LG2 || c.log_count != 1 || c.power_count != 1) return false;
    if (scale.channel_count == 0 || scale.channel_count > 4) return false;
    const uint8_t region = a.region[3];
    const uint8_t used[] = {a.region[0], a.region[1], b.region[0], b.region[3], c.region[0],
                            c.region[3], d.region[0], d.region[1], d.region[3]};
    for (const uint8_t r : used)
        if (r != region) return false;
    if (b.src[0][0] != a.dst[0] || c.src[0][0] != b.dst[0]) return false;
    bool reads_power[2] = {true, true};
    for (uint32_t n = 0; n < 2; ++n)
        for (uint32_t k = 0; k < scale.channel_count; ++k) reads_power[n] = reads_power[n] && d.src[n][k] == c.dst[0];
    if (reads_power[0] == reads_power[1]) return false;
    const zirc_wide_handler run = zirc_interp_wide_dot_power_handler(p[a.index], p[b.index], p[c.index], scale, reads_power[0]);
    if (!run) return false;
    const uint32_t other = reads_power[0] ? 1u : 0u;
    zirc_wide_insn f = dot_step_fields(a, b, run);
    f.log[1] = c.log[0];
    f.exponent_region = c.region[1];
    f.exponent_source = c.src[1][0];
    f.log[2] = c.product;
    f.log[3] = c.dst[0];
    for (uint32_t k = 0; k < scale.channel_count; ++k) {
        f.src[2][k] = d.src[other][k];
        f.dst[k] = d.dst[k];
    }
    *fused = f;
    return true;
}

// The one compact record of compact records a, b, c and d of a straight run (in that order)
// that make a vector and normalise it (zirc_interp_wide_made_normalize_handler): a's stores and
// the others' operands in one region, b's sources both the channels a wrote, c's the channel b
// wrote, d's sources the channel c wrote and the channels a wrote, and neither b nor c storing
// into a's channels (the MUL takes them from a's registers); false when they are not such
// records.
bool made_normalize_record(const zirc_interp *m, const zirc_wide_insn &a, const zirc_wide_insn &b, const zirc_wide_insn &c,
                           const zirc_wide_insn &d, zirc_wide_insn *fused) {
    if (!a.run || !b.run || !c.run || !d.run) return false;
    const uint8_t region = a.region[3];
    const uint8_t used[] = {b.region[0], b.region[1], b.region[3], c.region[0], c.region[3], d.region[0], d.region[1], d.region[3]};
    for (const uint8_t r : used)
        if (r != region) return false;
    bool reads_root[2] = {true, true}, reads_sum[2] = {true, true};
    for (uint32_t k = 0; k < 3; ++k) {
        if (b.src[0][k] != a.dst[k] || b.src[1][k] != a.dst[k] || b.dst[0] == a.dst[k] || c.dst[0] == a.dst[k]) return false;
        for (uint32_t n = 0; n < 2; ++n) {
            reads_root[n] = reads_root[n] && d.src[n][k] == c.dst[0];
            reads_sum[n] = reads_sum[n] && d.src[n][k] == a.dst[k];
        }
    }
    if (c.src[0][0] != b.dst[0] || !((reads_root[0] && reads_sum[1]) || (reads_root[1] && reads_sum[0]))) return false;
    const zirc_exec_insn *const p = m->prepared;
    const bool root_first = reads_root[0] && reads_sum[1];
    const zirc_wide_handler run =
        zirc_interp_wide_made_normalize_handler(p[a.index], p[b.index], p[c.index], p[d.index], root_first);
    if (!run) return false;
    zirc_wide_insn f{};
    f.run = run;
    f.index = a.index;
    f.region[0] = a.region[0];
    f.region[1] = a.region[1];
    f.region[2] = region;
    f.region[3] = region;
    for (uint32_t n = 0; n < 2; ++n) {
        f.and_mask[n] = a.and_mask[n];
        f.xor_mask[n] = a.xor_mask[n];
    }
    for (uint32_t k = 0; k < 3; ++k) {
        f.src[0][k] = a.src[0][k];
        f.src[1][k] = a.src[1][k];
        f.log[1 + k] = a.dst[k];
        f.dst[k] = d.dst[k];
    }
    f.log[0] = b.dst[0];
    f.product = c.dst[0];
    *fused = f;
    return true;
}

// The one compact record of compact records a, b, c and d of a straight run (in that order)
// that make a light's attenuation (zirc_interp_wide_attenuation_handler): every operand in one
// region but b's third source, c's first source the channel a wrote and its third the one b
// wrote (b not storing into a's), d's source the channel c wrote; false when they are not such
// records.
bool attenuation_record(const zirc_interp *m, const zirc_wide_insn &a, const zirc_wide_insn &b, const zirc_wide_insn &c,
                        const zirc_wide_insn &d, zirc_wide_insn *fused) {
    if (!a.run || !b.run || !c.run || !d.run) return false;
    const uint8_t region = a.region[3];
    const uint8_t used[] = {a.region[0], a.region[1], b.region[0], b.region[1], b.region[3], c.region[0],
                            c.region[1],  c.region[2], c.region[3], d.region[0], d.region[3]};
    for (const uint8_t r : used)
        if (r != region) return false;
    if (c.src[0][0] != a.dst[0] || c.src[2][0] != b.dst[0] || b.dst[0] == a.dst[0] || d.src[0][0] != c.dst[0]) return false;
    const zirc_exec_insn *const p = m->prepared;
    const zirc_wide_handler run = zirc_interp_wide_attenuation_handler(p[a.index], p[b.index], p[c.index], p[d.index]);
    if (!run) return false;
    zirc_wide_insn f{};
    f.run = run;
    f.index = a.index;
    for (uint8_t &r : f.region) r = region;
    f.src[0][0] = a.src[0][0];
    f.src[1][0] = a.src[1][0];
    f.src[0][1] = b.src[0][0];
    f.src[1][1] = b.src[1][0];
    f.step_region = b.region[2];
    f.step_source = b.src[2][0];
    f.src[0][2] = c.src[1][0];
    f.log[0] = a.dst[0];
    f.log[1] = b.dst[0];
    f.log[2] = c.dst[0];
    f.product = d.dst[0];
    *fused = f;
    return true;
}

// The channels a compact record of one instruction's own plain or direct forms reads and
// stores, as addresses in machine m; false for any other record (a pow's sequence, a TEX, a
// transcendental, a fused record, none).
struct record_channels {
    const char *reads[12];
    const char *stores[4];
    uint32_t read_count;
    uint32_t store_count;
};
bool channels_of(const zirc_interp *m, const zirc_wide_insn &w, record_channels *c) {
    if (!w.run) return false;
    const zirc_exec_insn &e = m->prepared[w.index];
    bool log_first = false, by_channel = false;
    uint32_t sources = 0;
    zirc_wide_math_shape shape;
    if (zirc_interp_wide_pow_handler(e, 2, &log_first) || zirc_interp_wide_tex_handler(e, &sources) ||
        zirc_interp_wide_math_handler(e, 2, &shape))
        return false;
    const zirc_wide_forms forms = zirc_interp_wide_handler(e, &sources, &by_channel);
    if (w.run != forms.any && w.run != forms.one_region) return false;
    const char *start[ZIRC_WIDE_REGIONS];
    size_t size[ZIRC_WIDE_REGIONS];
    region_spans(m, start, size);
    const uint32_t reads = by_channel ? 4u : e.channel_count;
    if (sources > 3 || reads > 4 || e.channel_count > 4) return false;
    c->read_count = 0;
    for (uint32_t n = 0; n < sources; ++n)
        for (uint32_t r = 0; r < reads; ++r) c->reads[c->read_count++] = start[w.region[n]] + w.src[n][r];
    c->store_count = e.channel_count;
    for (uint32_t k = 0; k < e.channel_count; ++k) c->stores[k] = start[w.region[3]] + w.dst[k];
    return true;
}

// Whether compact records a and b (in that order) may run as b then a: each of one
// instruction's own forms, neither reading nor storing into a channel the other stores into.
bool independent(const zirc_interp *m, const zirc_wide_insn &a, const zirc_wide_insn &b) {
    record_channels x, y;
    if (!channels_of(m, a, &x) || !channels_of(m, b, &y)) return false;
    const auto meets = [](const char *p, const char *q) { return p < q + sizeof(zirc_channel) && q < p + sizeof(zirc_channel); };
    const auto touches = [&](const record_channels &stored, const record_channels &other) {
        for (uint32_t k = 0; k < stored.store_count; ++k) {
            for (uint32_t r = 0; r < other.read_count; ++r)
                if (meets(stored.stores[k], other.reads[r])) return true;
            for (uint32_t j = 0; j < other.store_count; ++j)
                if (meets(stored.stores[k], other.stores[j])) return true;
        }
        return false;
    };
    return !touches(x, y) && !touches(y, x);
}

// The one record of the records from wide[n] on that a fused record stands for, and their
// count; 0 when none starts there.
uint32_t fuse_at(const zirc_interp *m, const zirc_wide_insn *wide, uint32_t n, uint32_t count, zirc_wide_insn *fused) {
    if (n + 3 < count && (dot_power_record(m, wide[n], wide[n + 1], wide[n + 2], wide[n + 3], fused) ||
                          made_normalize_record(m, wide[n], wide[n + 1], wide[n + 2], wide[n + 3], fused) ||
                          attenuation_record(m, wide[n], wide[n + 1], wide[n + 2], wide[n + 3], fused)))
        return 4;
    if (n + 2 < count && dot_step_record(m, wide[n], wide[n + 1], &wide[n + 2], fused)) return 3;
    if (n + 1 < count && dot_step_record(m, wide[n], wide[n + 1], nullptr, fused)) return 2;
    return 0;
}

// The straight run's compact records with each clamped cosine's power, made normalisation,
// attenuation and dot product's step made one record; the count left. A record that starts
// none, followed by one independent of it after which it would start one, runs after that one
// (the length beside a vector's normalisation, between the vector and the next one made). A
// straight program's records are only walked in order, so those after a fused one move up.
uint32_t fuse_straight(const zirc_interp *m, zirc_wide_insn *wide, uint32_t count) {
    uint32_t out = 0;
    for (uint32_t n = 0; n < count;) {
        zirc_wide_insn fused;
        if (const uint32_t length = fuse_at(m, wide, n, count, &fused)) {
            wide[out++] = fused;
            n += length;
            continue;
        }
        if (n + 1 < count && independent(m, wide[n], wide[n + 1])) {
            std::swap(wide[n], wide[n + 1]);
            if (const uint32_t length = fuse_at(m, wide, n + 1, count, &fused)) {
                wide[out++] = wide[n];
                wide[out++] = fused;
                n += 1 + length;
                continue;
            }
            std::swap(wide[n], wide[n + 1]);
        }
        wide[out++] = wide[n++];
    }
    return out;
}

// The records of the uniform loops' replay steps of m's program (one per step, in the order
// of zirc_interp::uniform_steps): those of values of each lane made from their fast forms, the
// others left without a handler (their copies are set from the trace).
void loop_step_records(zirc_interp *const ms[4], const machine_spans &s, zirc_wide_insn *wide) {
    const zirc_interp *const m = ms[0];
    for (uint32_t n = 0; n < m->instruction_count; ++n) {
        const zirc_exec_insn &e = m->prepared[n];
        if (e.opcode != ZIRC_OPCODE_BGNLOOP || !e.lane_uniform) continue;
        const zirc_uniform_trace &t = m->uniform_traces[e.trace];
        // The first block ends at the exit test, the second where the conditions start.
        for (uint32_t k = t.steps_first; k < t.steps_end; ++k) {
            const zirc_uniform_step &step = m->uniform_steps[k];
            const uint32_t end = k < t.steps_middle ? e.loop_test : e.loop_tail;
            if (step.lanes) {
                wide[k] = wide_record(ms, s, true, step.record, end - step.record - 1);
            } else {
                wide[k] = zirc_wide_insn{};
                wide[k].index = step.record;
            }
        }
    }
}


// Whether the instruction reads a temporary or address channel of `bits` (bit c of bits[slot]
// for channel c of register slot `slot`), or may read one through an address.
bool reads_any(const zirc_decoded_insn &insn, const uint8_t *bits) {
    const auto hit = [&](uint32_t file, int32_t index, uint32_t channel) {
        const int32_t slot = zirc_interp_register_slot(file, index);
        return slot >= 0 && ((bits[slot] >> channel) & 1u);
    };
    const auto addressed = [&](zirc_token ind) {
        return hit(zirc_get(ind, ZIRC_IND_FILE), zirc_get_s16(ind, ZIRC_IND_INDEX), zirc_get(ind, ZIRC_IND_SWIZZLE));
    };
    const uint32_t dsts = zirc_get(insn.insn_word, ZIRC_INSN_NUM_DST), sources = zirc_get(insn.insn_word, ZIRC_INSN_NUM_SRC);
    for (uint32_t k = 0; k < dsts && k < 2; ++k)
        if (zirc_get(insn.dst[k].register_word, ZIRC_DST_INDIRECT) && addressed(insn.dst[k].indirect_word)) return true;
    for (uint32_t k = 0; k < sources && k < 5; ++k) {
        const zirc_decoded_operand &op = insn.src[k];
        const zirc_token r = op.register_word;
        const uint32_t file = zirc_get(r, ZIRC_SRC_FILE);
        const bool registers = file == ZIRC_FILE_TEMPORARY || file == ZIRC_FILE_ADDRESS;
        if (zirc_get(r, ZIRC_SRC_INDIRECT) && (registers || addressed(op.indirect_word))) return true;
        if (zirc_get(r, ZIRC_SRC_DIMENSION) && zirc_get(op.dimension_word, ZIRC_DIM_INDIRECT) &&
            addressed(op.dimension_indirect_word))
            return true;
        if (!registers) continue;
        for (uint32_t c = 0; c < 4; ++c)
            if (hit(file, zirc_get_s16(r, ZIRC_SRC_INDEX), zirc_src_swizzle(r, c))) return true;
    }
    return false;
}

// Whether an instruction from `from` on (to `to`, or the program's END) reads a channel of
// `bits` before an instruction every lane makes (outside conditions and loops) stores into it;
// left: ZIRC_INTERP_TEMP_COUNT bytes of scratch.
bool read_before_stored(const zirc_interp *m, uint32_t from, uint32_t to, const uint8_t *bits, uint8_t *left) {
    std::memcpy(left, bits, ZIRC_INTERP_TEMP_COUNT);
    uint32_t depth = 0;
    for (uint32_t i = from; i < to && i < m->instruction_count; ++i) {
        const uint32_t opcode = m->prepared[i].opcode;
        if (opcode == ZIRC_OPCODE_END) break;
        if (reads_any(m->instructions[i], left)) return true;
        if (opcode == ZIRC_OPCODE_IF || opcode == ZIRC_OPCODE_UIF || opcode == ZIRC_OPCODE_SWITCH || opcode == ZIRC_OPCODE_BGNLOOP)
            ++depth;
        else if ((opcode == ZIRC_OPCODE_ENDIF || opcode == ZIRC_OPCODE_ENDSWITCH || opcode == ZIRC_OPCODE_ENDLOOP) && depth)
            --depth;
        else if (depth == 0)
            zirc_interp_visit_stores(m, i, [&](uint32_t slot, uint32_t mask) { left[slot] = static_cast<uint8_t>(left[slot] & ~mask); });
    }
    return false;
}

// The reads of each source (zirc_wide_insn::src) the compact record of fast record i makes
// (after: the records of its block after it).
void source_reads(const zirc_exec_insn &e, uint32_t after, uint32_t reads[3]) {
    bool log_first = false, by_channel = false;
    uint32_t sources = 0;
    reads[0] = reads[1] = reads[2] = 0;
    if (zirc_interp_wide_pow_handler(e, after, &log_first)) {
        reads[0] = reads[1] = 1;  // the LG2's source and the MUL's other one
        return;
    }
    if (zirc_interp_wide_tex_handler(e, &sources)) {
        reads[0] = sources;  // the coordinates, channels by number
        return;
    }
    zirc_wide_math_shape shape;
    if (zirc_interp_wide_math_handler(e, after, &shape)) {
        reads[0] = 1;
        reads[1] = shape.sources > 1 ? 1 : 0;
        reads[2] = shape.step && shape.from_result != 3u ? 1 : 0;
        return;
    }
    zirc_interp_wide_handler(e, &sources, &by_channel);
    for (uint32_t n = 0; n < sources && n < 3; ++n) reads[n] = by_channel ? 4u : e.channel_count;
}

// The channels the flat run of the loop at `loop` with trace t sets when it ends, as the replay
// leaves them (the copies of the second block of the last full iteration from word `second`,
// then those of the last first block from word `final_word`, then those made when the loop is
// left), each once with its last word, those no later read sees (zirc_interp_dead_after_loop)
// left out; their count in t.flat_restore_count. `latest` is scratch of ZIRC_INTERP_TEMP_COUNT
// x 4 stamped entries whose stamps are at most t.iterations + 1. Null without memory.
template <typename Latest>
void *flat_restores(const zirc_interp *m, const zirc_exec_insn &loop, zirc_uniform_trace &t, uint32_t final_word, uint32_t second,
                    Latest *latest) {
    const util_unique_buf dead_block(util_alloc(ZIRC_INTERP_TEMP_COUNT));
    auto *const dead = static_cast<uint8_t *>(dead_block.get());
    if (!dead) return nullptr;
    zirc_interp_dead_after_loop(m, loop, dead);
    const zirc_uniform_step *const steps = m->uniform_steps;
    const uint32_t exits = zirc_interp_exit_copies(m, loop, t.iterations);
    // Visits each copy in the replay's order with the word it takes.
    const auto each = [&](auto visit) {
        const auto block = [&](uint32_t first, uint32_t end, uint32_t word) {
            for (uint32_t k = first; k < end; ++k) {
                if (steps[k].lanes) continue;
                for (uint32_t e = steps[k].copy_first; e < steps[k].copy_first + steps[k].copy_count; ++e)
                    for (uint32_t mask = m->uniform_copies[e].mask & 0xFu; mask; mask &= mask - 1)
                        visit(m->uniform_copies[e].slot, static_cast<uint32_t>(__builtin_ctz(mask)), word++);
            }
            return word;
        };
        if (t.iterations) block(t.steps_middle, t.steps_end, second);
        uint32_t word = block(t.steps_first, t.steps_middle, final_word);
        for (uint32_t e = loop.copy_first; e < loop.copy_first + exits; ++e)
            for (uint32_t mask = m->uniform_copies[e].mask & 0xFu; mask; mask &= mask - 1)
                visit(m->uniform_copies[e].slot, static_cast<uint32_t>(__builtin_ctz(mask)), word++);
    };
    uint32_t most = 0;
    each([&](uint32_t, uint32_t, uint32_t) { ++most; });
    void *const block = util_alloc(static_cast<size_t>(most ? most : 1) * sizeof(zirc_flat_restore));
    auto *const list = static_cast<zirc_flat_restore *>(block);
    if (!list) return nullptr;
    const uint32_t stamp = t.iterations + 2;  // past the stamps of every iteration
    uint32_t count = 0;
    each([&](uint32_t slot, uint32_t channel, uint32_t word) {
        if ((dead[slot] >> channel) & 1u) return;
        Latest &l = latest[slot * 4u + channel];
        if (l.stamp == stamp) {
            list[l.value].word = word;
            return;
        }
        l = {stamp, static_cast<int32_t>(count)};
        list[count++] = zirc_flat_restore{static_cast<uint16_t>(slot), static_cast<uint8_t>(channel), word};
    });
    t.flat_restore_count = count;
    return block;
}

// The handler of a flat run's record w of fast record e whose sources were moved to the flat
// values: the flat form when every other source lies in the destination's region, else the
// form for any regions (the handlers of other kinds read each region's start themselves).
void flat_form(const zirc_exec_insn &e, zirc_wide_insn *w) {
    uint32_t sources = 0;
    bool by_channel = false;
    const zirc_wide_forms forms = zirc_interp_wide_handler(e, &sources, &by_channel);
    if (!forms.any || (w->run != forms.one_region && w->run != forms.any)) return;
    bool moved = false, flat = true;
    for (uint32_t n = 0; n < sources && n < 3; ++n) {
        moved = moved || w->region[n] == ZIRC_WIDE_FLAT;
        flat = flat && (w->region[n] == ZIRC_WIDE_FLAT || w->region[n] == w->region[3]);
    }
    if (moved) w->run = flat ? forms.flat : forms.any;
}

// The flat run of the loop at `loop` with trace t (zirc_interp_flat_ready) into t.flat and
// t.flat_values; false when it has none (nothing is kept).
bool make_flat(zirc_interp *const ms[4], const zirc_exec_insn &loop, zirc_uniform_trace &t) {
    const zirc_interp *const m = ms[0];
    if (!m->wide || loop.loop_tail != loop.loop_end) return false;
    const zirc_uniform_step *const steps = m->uniform_steps;
    // The channels the copies set (kept beside the trace's search state, which is not on the
    // stack for its size), and the words of each block's copies in an iteration.
    const util_unique_buf copied_block(util_zalloc(ZIRC_INTERP_TEMP_COUNT));
    auto *const copied = static_cast<uint8_t *>(copied_block.get());
    if (!copied) return false;
    uint32_t words[2] = {0, 0}, lanes[2] = {0, 0};
    for (uint32_t k = t.steps_first; k < t.steps_end; ++k) {
        const uint32_t block = k < t.steps_middle ? 0 : 1;
        if (steps[k].lanes) {
            if (!m->wide[k].run) return false;
            ++lanes[block];
            continue;
        }
        for (uint32_t j = steps[k].copy_first; j < steps[k].copy_first + steps[k].copy_count; ++j) {
            const zirc_uniform_copy &c = m->uniform_copies[j];
            copied[c.slot] = static_cast<uint8_t>(copied[c.slot] | c.mask);
            words[block] += static_cast<uint32_t>(__builtin_popcount(c.mask & 0xFu));
        }
    }
    // Records of each lane store into channels a copy also sets only where no instruction
    // outside the loop reads them: the run leaves such a channel as the last copy set it, not
    // as the record did after it (the values each iteration reads are followed below).
    const util_unique_buf shared_block(util_zalloc(2u * ZIRC_INTERP_TEMP_COUNT));
    auto *const shared = static_cast<uint8_t *>(shared_block.get());
    if (!shared) return false;
    bool clear = true, any_shared = false;
    for (uint32_t k = t.steps_first; k < t.steps_end && clear; ++k) {
        if (!steps[k].lanes) continue;
        const uint32_t record = steps[k].record;
        for (uint32_t i = record; i < m->fast[record].straight_next && clear; ++i)
            clear = zirc_interp_visit_stores(m, i, [&](uint32_t slot, uint32_t mask) {
                shared[slot] = static_cast<uint8_t>(shared[slot] | (copied[slot] & mask));
                any_shared = any_shared || (copied[slot] & mask);
            });
    }
    uint32_t begin = 0;  // the loop's BGNLOOP
    while (begin < loop.loop_end && !(m->prepared[begin].opcode == ZIRC_OPCODE_BGNLOOP && m->prepared[begin].loop_end == loop.loop_end))
        ++begin;
    // After the loop, and from the start of the next run up to the loop.
    if (clear && any_shared)
        clear = !read_before_stored(m, loop.loop_end + 1, m->instruction_count, shared, shared + ZIRC_INTERP_TEMP_COUNT) &&
                !read_before_stored(m, 0, begin, shared, shared + ZIRC_INTERP_TEMP_COUNT);
    if (!clear) return false;
    const uint64_t count = static_cast<uint64_t>(t.iterations) * (lanes[0] + lanes[1]) + lanes[0];
    const uint64_t values = static_cast<uint64_t>(t.iterations) * (words[0] + words[1]) + words[0];
    if (count == 0 || count > ZIRC_FLAT_RECORDS) return false;
    // The value index of the latest copy of each channel in iteration j, set when its stamp is
    // j + 1 (the array is not cleared between iterations); -1 where a record of each lane stored
    // into the channel after it, so that the machines' own register holds the value.
    struct latest_copy {
        uint32_t stamp;
        int32_t value;
    };
    util_unique_buf flat_block(util_alloc(static_cast<size_t>(count) * sizeof(zirc_wide_insn)));
    util_unique_aligned values_block(util_aligned_alloc(static_cast<size_t>(values ? values : 1) * sizeof(zirc_channel), 16));
    const util_unique_buf latest_block(util_zalloc(ZIRC_INTERP_TEMP_COUNT * 4u * sizeof(latest_copy)));
    auto *const flat = static_cast<zirc_wide_insn *>(flat_block.get());
    auto *const channels = static_cast<zirc_channel *>(values_block.get());
    auto *const latest = static_cast<latest_copy *>(latest_block.get());
    if (!flat || !channels || !latest) return false;
    const uint32_t *const trace_words = t.words;
    for (uint64_t w = 0; w < values; ++w)
        for (uint32_t l = 0; l < 4; ++l) channels[w].u[l] = trace_words[w];
    constexpr size_t temps = offsetof(zirc_interp, temps);
    uint32_t made = 0, at = 0;
    bool ok = true;
    for (uint32_t j = 0; j <= t.iterations && ok; ++j) {
        const uint32_t end = j < t.iterations ? t.steps_end : t.steps_middle;
        for (uint32_t k = t.steps_first; k < end && ok; ++k) {
            if (!steps[k].lanes) {
                for (uint32_t e = steps[k].copy_first; e < steps[k].copy_first + steps[k].copy_count; ++e) {
                    const zirc_uniform_copy &c = m->uniform_copies[e];
                    for (uint32_t mask = c.mask & 0xFu; mask; mask &= mask - 1)
                        latest[c.slot * 4u + static_cast<uint32_t>(__builtin_ctz(mask))] = {j + 1, static_cast<int32_t>(at++)};
                }
                continue;
            }
            zirc_wide_insn w = m->wide[k];
            uint32_t reads[3];
            source_reads(m->fast[w.index], (k < t.steps_middle ? loop.loop_test : loop.loop_tail) - w.index - 1, reads);
            // A source in the machine's registers reading copied channels reads their values:
            // all its reads, each copied earlier in the iteration.
            for (uint32_t n = 0; n < 3 && ok; ++n) {
                if (w.region[n] != ZIRC_WIDE_MACHINE) continue;
                uint32_t hits = 0;
                int32_t moved[4];
                for (uint32_t r = 0; r < reads[n]; ++r) {
                    const int64_t off = static_cast<int64_t>(w.src[n][r]) - static_cast<int64_t>(temps);
                    if (off < 0 || off >= static_cast<int64_t>(sizeof(zirc_reg) * ZIRC_INTERP_TEMP_COUNT)) continue;
                    const uint32_t slot = static_cast<uint32_t>(off) / sizeof(zirc_reg);
                    const uint32_t c = (static_cast<uint32_t>(off) % sizeof(zirc_reg)) / sizeof(zirc_channel);
                    if (!((copied[slot] >> c) & 1u)) continue;
                    const latest_copy &copy = latest[slot * 4u + c];
                    if (copy.stamp != j + 1) ok = false;
                    if (copy.value < 0) continue;  // a record of each lane's store, in the machines
                    moved[r] = copy.value * static_cast<int32_t>(sizeof(zirc_channel));
                    ++hits;
                }
                if (!ok || hits == 0) continue;
                if (hits != reads[n]) {
                    ok = false;
                    continue;
                }
                w.region[n] = ZIRC_WIDE_FLAT;
                for (uint32_t r = 0; r < reads[n]; ++r) w.src[n][r] = moved[r];
            }
            if (ok) flat_form(m->fast[w.index], &w);
            // Its stores into copied channels, read from the machines after it.
            for (uint32_t i = w.index; i < m->fast[w.index].straight_next; ++i)
                zirc_interp_visit_stores(m, i, [&](uint32_t slot, uint32_t mask) {
                    for (uint32_t bits = copied[slot] & mask & 0xFu; bits; bits &= bits - 1)
                        latest[slot * 4u + static_cast<uint32_t>(__builtin_ctz(bits))] = {j + 1, -1};
                });
            flat[made++] = w;
        }
        at = (j + 1) * (words[0] + words[1]);
    }
    if (!ok) return false;
    const uint32_t final_word = t.iterations * (words[0] + words[1]);
    util_unique_buf restores_block(flat_restores(m, loop, t, final_word, t.iterations ? final_word - words[1] : 0, latest));
    if (!restores_block) return false;
    t.flat = static_cast<zirc_wide_insn *>(flat_block.release());
    t.flat_count = made;
    t.flat_values = static_cast<zirc_channel *>(values_block.release());
    t.flat_final = final_word;
    t.flat_second = t.iterations ? final_word - words[1] : 0;
    t.flat_restores = static_cast<zirc_flat_restore *>(restores_block.release());
    return true;
}

}  // namespace

void zirc_interp_free_flat(zirc_interp *m) {
    for (uint32_t n = 0; n < m->uniform_loops && m->uniform_traces; ++n) {
        zirc_uniform_trace &t = m->uniform_traces[n];
        std::free(t.flat);
        util_aligned_free(t.flat_values);
        std::free(t.flat_restores);
        t.flat = nullptr;
        t.flat_values = nullptr;
        t.flat_restores = nullptr;
        t.flat_count = 0;
        t.flat_restore_count = 0;
        t.flat_recorded = 0;
    }
}

const zirc_uniform_trace *zirc_interp_flat_ready(zirc_interp *const ms[4], const zirc_exec_insn &loop) {
    zirc_uniform_trace &t = ms[0]->uniform_traces[loop.trace];
    if (t.flat_recorded != t.recorded) {
        std::free(t.flat);
        util_aligned_free(t.flat_values);
        std::free(t.flat_restores);
        t.flat = nullptr;
        t.flat_values = nullptr;
        t.flat_restores = nullptr;
        t.flat_count = 0;
        t.flat_restore_count = 0;
        t.flat_recorded = t.recorded;
        if (!make_flat(ms, loop, t)) return nullptr;
    }
    return t.flat ? &t : nullptr;
}

void zirc_interp_free_wide(zirc_interp *m) {
    zirc_interp_free_flat(m);
    std::free(m->wide);
    std::free(m->wide_blocks);
    m->wide = nullptr;
    m->wide_blocks = nullptr;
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
    const bool steps = !m->straight;
    uint32_t count = 0;
    if (steps) {
        if (!m->uniform_loops || !m->uniform_steps || !m->fast) return false;
        count = m->uniform_step_count;
        for (uint32_t i = 0; i < m->instruction_count; ++i)
            for (uint32_t k = i; k < program[i].block_end; k = m->fast[k].straight_next) ++count;
    } else {
        for (uint32_t i = 0; i < m->straight_end; i = program[i].straight_next) ++count;
    }
    if (count == 0) return false;
    auto *wide = static_cast<zirc_wide_insn *>(std::malloc(static_cast<size_t>(count) * sizeof(zirc_wide_insn)));
    auto *blocks = steps ? static_cast<uint32_t *>(std::malloc(m->instruction_count * sizeof(uint32_t))) : nullptr;
    if (!wide || (steps && !blocks)) {
        // No memory: the pairs' forms run, and no later batch asks again.
        std::free(wide);
        std::free(blocks);
        return false;
    }
    machine_spans s{};
    for (uint32_t k = 0; k < 4; ++k) region_spans(ms[k], s.start[k], s.size[k]);
    if (steps) {
        loop_step_records(ms, s, wide);
        uint32_t n = m->uniform_step_count;
        for (uint32_t i = 0; i < m->instruction_count; ++i) {
            const uint32_t end = program[i].block_end;
            blocks[i] = end ? n : UINT32_MAX;
            for (uint32_t k = i; k < end; k = m->fast[k].straight_next) wide[n++] = wide_record(ms, s, true, k, end - k - 1);
        }
        m->wide_blocks = blocks;
    } else {
        uint32_t n = 0;
        for (uint32_t i = 0; i < m->straight_end; i = program[i].straight_next)
            wide[n++] = wide_record(ms, s, false, i, m->straight_end - i - 1);
        count = fuse_straight(m, wide, count);
    }
    m->wide = wide;
    m->wide_count = count;
    return true;
}
