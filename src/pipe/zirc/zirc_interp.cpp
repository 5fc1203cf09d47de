// The interpreter machine: creation, binding (decode once), the run loop and declarations.
#include "pipe/zirc/zirc_interp.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include <emmintrin.h>
#include <xmmintrin.h>

#include "pipe/util/u_math.h"
#include "pipe/zirc/zirc_interp_internal.h"
#include "util/aligned_memory.h"

namespace {

zirc_reg *alloc_regs(uint32_t count) {
    void *p = util_aligned_alloc(static_cast<size_t>(count) * sizeof(zirc_reg), ZIRC_REG_ALIGNMENT);
    return static_cast<zirc_reg *>(p);
}

void fill_const(zirc_channel *c, uint32_t bits) {
    for (int l = 0; l < 4; ++l) c->u[l] = bits;
}

void fill_constf(zirc_channel *c, float f) {
    for (int l = 0; l < 4; ++l) c->f[l] = f;
}

void store_reserved_constants(zirc_interp *m) {
    zirc_reg &k = m->temps[ZIRC_INTERP_TEMP_CONST];
    fill_const(&k.c[0], 0);
    fill_const(&k.c[1], 0x7FFFFFFFu);
    fill_const(&k.c[2], 0x80000000u);
    fill_const(&k.c[3], 0xFFFFFFFFu);
    zirc_reg &f = m->temps[ZIRC_INTERP_TEMP_CONSTF];
    fill_constf(&f.c[0], 1.0f);
    fill_constf(&f.c[1], 2.0f);
    fill_constf(&f.c[2], 128.0f);
    fill_constf(&f.c[3], -128.0f);
    fill_constf(&m->temps[ZIRC_INTERP_TEMP_STATE].c[3], 3.0f);
    fill_constf(&m->temps[ZIRC_INTERP_TEMP_HALF].c[0], 0.5f);
}

// Room for needed entries in a decoded array, doubling (from 10): a program of n instructions
// costs n steps of decoding whatever realloc does, also where it copies every time.
template <typename T>
bool grow(T **array, uint32_t *capacity, uint32_t needed) {
    if (needed <= *capacity) return true;
    uint32_t cap = *capacity ? *capacity : 10;
    while (cap < needed) cap = cap <= UINT32_MAX / 2 ? cap * 2 : needed;
    void *p = std::realloc(*array, static_cast<size_t>(cap) * sizeof(T));
    if (!p) return false;
    *array = static_cast<T *>(p);
    *capacity = cap;
    return true;
}

// Room for needed registers in an aligned register array, doubling; the contents move.
bool grow_regs(zirc_reg **array, uint32_t *capacity, uint32_t needed) {
    if (needed <= *capacity) return true;
    const uint32_t cap = *capacity ? *capacity * 2 : 16;
    zirc_reg *p = alloc_regs(cap);
    if (!p) return false;
    if (*capacity) std::memcpy(p, *array, static_cast<size_t>(*capacity) * sizeof(zirc_reg));
    util_aligned_free(*array);
    *array = p;
    *capacity = cap;
    return true;
}

void free_program(zirc_interp *m) {
    util_aligned_free(m->immediates);
    m->immediates = nullptr;
    m->immediate_count = 0;
    std::free(m->instructions);
    std::free(m->declarations);
    std::free(m->prepared);
    std::free(m->fast);
    m->fast = nullptr;
    std::free(m->input_fills);
    m->input_fills = nullptr;
    zirc_interp_free_hoisted(m);
    zirc_interp_free_wide(m);
    m->input_fill_count = 0;
    m->straight = 0;
    zirc_interp_free_uniform(m);
    m->direct_units = 0;
    m->straight_end = 0;
    m->instructions = nullptr;
    m->declarations = nullptr;
    m->prepared = nullptr;
    m->instruction_count = 0;
    m->const_stage_count = 0;
    m->declaration_count = 0;
}

}  // namespace

zirc_interp *zirc_interp_new() {
    void *p = util_aligned_alloc(sizeof(zirc_interp), ZIRC_REG_ALIGNMENT);
    if (!p) return nullptr;
    std::memset(p, 0, sizeof(zirc_interp));
    auto *m = static_cast<zirc_interp *>(p);
    m->inputs = alloc_regs(ZIRC_INTERP_INPUTS);
    m->outputs = alloc_regs(ZIRC_INTERP_OUTPUTS);
    if (!m->inputs || !m->outputs) {
        zirc_interp_free(m);
        return nullptr;
    }
    // Zeroed rather than left uninitialised: a lane a batch does not fill reads zeros.
    std::memset(m->inputs, 0, ZIRC_INTERP_INPUTS * sizeof(zirc_reg));
    std::memset(m->outputs, 0, ZIRC_INTERP_OUTPUTS * sizeof(zirc_reg));
    m->input_capacity = ZIRC_INTERP_INPUTS;
    m->output_capacity = ZIRC_INTERP_OUTPUTS;
    m->address_reg = &m->temps[ZIRC_INTERP_TEMP_ADDRESS];
    m->predicate_reg = &m->temps[ZIRC_INTERP_TEMP_PREDICATE];
    m->max_geometry_outputs = ZIRC_INTERP_GS_OUTPUTS;
    store_reserved_constants(m);
    return m;
}

void zirc_interp_free(zirc_interp *m) {
    if (!m) return;
    zirc_interp_free(m->twin);
    free_program(m);
    util_aligned_free(m->inputs);
    util_aligned_free(m->outputs);
    util_aligned_free(m);
}

void zirc_interp_set_constants(zirc_interp *m, const void *const *buffers, const uint32_t *sizes) {
    for (uint32_t i = 0; i < ZIRC_INTERP_CONST_BUFFERS; ++i) {
        m->const_buffers[i] = buffers ? buffers[i] : nullptr;
        m->const_sizes[i] = (buffers && buffers[i] && sizes) ? sizes[i] : 0;
    }
    m->const_stage_dirty = 1;
    ++m->const_serial;
}

void zirc_interp_set_plane_coefs(zirc_interp *m, const zirc_plane_coef *coefs, uint32_t count) {
    m->plane_coefs = coefs;
    m->plane_coef_count = count;
}

void zirc_interp_set_primitive_counts(zirc_interp *m, uint32_t *counts, uint32_t capacity) {
    m->primitive_counts = counts;
    m->primitive_count_capacity = capacity;
}

namespace {
void apply_bind_declarations(zirc_interp *m);
}  // namespace

void zirc_interp_bind_program(zirc_interp *m, const zirc_token *tokens, zirc_sampler *sampler) {
    util_init_math_tables();
    ++m->bind_serial;
    m->tokens = tokens;
    m->sampler = sampler;
    if (!tokens) {
        free_program(m);
        return;
    }
    zirc_parser parser;
    if (!zirc_parse_init(&parser, tokens)) return;
    m->processor = zirc_get(parser.processor, ZIRC_PROCESSOR);
    m->vertex_output_count = 0;

    bool buffers_replaced = false;
    if (m->processor == ZIRC_PROCESSOR_GEOMETRY && !m->has_geometry_buffers) {
        zirc_reg *in = alloc_regs(ZIRC_INTERP_GS_INPUTS);
        zirc_reg *out = alloc_regs(ZIRC_INTERP_GS_OUTPUTS);
        if (!in || !out) {
            util_aligned_free(in);
            util_aligned_free(out);
            return;
        }
        std::memset(in, 0, ZIRC_INTERP_GS_INPUTS * sizeof(zirc_reg));
        std::memset(out, 0, ZIRC_INTERP_GS_OUTPUTS * sizeof(zirc_reg));
        util_aligned_free(m->inputs);
        util_aligned_free(m->outputs);
        m->inputs = in;
        m->outputs = out;
        m->input_capacity = ZIRC_INTERP_GS_INPUTS;
        m->output_capacity = ZIRC_INTERP_GS_OUTPUTS;
        m->has_geometry_buffers = 1;
        buffers_replaced = true;
    }

    uint32_t decl_cap = 10, insn_cap = 10, decls = 0, insns = 0, imm_cap = 0, imms = 0;
    zirc_reg *imm = nullptr;
    auto *decl = static_cast<zirc_decoded_decl *>(std::malloc(decl_cap * sizeof(zirc_decoded_decl)));
    auto *insn = static_cast<zirc_decoded_insn *>(std::malloc(insn_cap * sizeof(zirc_decoded_insn)));
    if (!decl || !insn) {
        std::free(decl);
        std::free(insn);
        // The previous program stays, unless its prepared operands point into the arrays
        // just replaced: then nothing runs.
        if (buffers_replaced) free_program(m);
        return;
    }
    bool failed = false;
    while (!failed && !zirc_parse_end_of_tokens(&parser)) {
        const zirc_token first = tokens[parser.position];
        zirc_parse_next(&parser);
        switch (zirc_get(first, ZIRC_ITEM_TYPE)) {
        case ZIRC_TOKEN_DECLARATION: {
            if (!grow(&decl, &decl_cap, decls + 1)) {
                failed = true;
                break;
            }
            const zirc_decoded_decl &d = parser.item.decl;
            if (zirc_decl_file(&d) == ZIRC_FILE_OUTPUT && zirc_decl_first(&d) <= zirc_decl_last(&d))
                m->vertex_output_count += zirc_decl_last(&d) - zirc_decl_first(&d) + 1;
            decl[decls++] = d;
            break;
        }
        case ZIRC_TOKEN_IMMEDIATE: {
            // Every immediate is kept; channels past its values read zeros.
            if (!grow_regs(&imm, &imm_cap, imms + 1)) {
                failed = true;
                break;
            }
            const zirc_decoded_imm &item = parser.item.imm;
            uint32_t n = zirc_get(item.imm_word, ZIRC_IMM_NR_TOKENS);
            n = n ? n - 1 : 0;
            if (n > 4) n = 4;
            zirc_reg &r = imm[imms++];
            r = zirc_reg{};
            for (uint32_t c = 0; c < n; ++c) fill_const(&r.c[c], item.values[c]);
            break;
        }
        case ZIRC_TOKEN_INSTRUCTION:
            if (!grow(&insn, &insn_cap, insns + 1)) {
                failed = true;
                break;
            }
            insn[insns++] = parser.item.insn;
            break;
        case ZIRC_TOKEN_PROPERTY:
            if (m->processor == ZIRC_PROCESSOR_GEOMETRY &&
                zirc_get(parser.item.prop.prop_word, ZIRC_PROP_NAME) == ZIRC_PROPERTY_GS_MAX_OUTPUT_VERTICES)
                m->max_output_vertices = parser.item.prop.values[0];
            break;
        default: break;
        }
    }
    auto *prepared = failed ? nullptr : static_cast<zirc_exec_insn *>(std::malloc((insns ? insns : 1) * sizeof(zirc_exec_insn)));
    auto *fills = failed ? nullptr
                         : static_cast<zirc_input_fill *>(std::malloc((decls ? decls : 1) * sizeof(zirc_input_fill)));
    if (!prepared || !fills) {
        // Out of memory while decoding: nothing runs rather than half a program.
        std::free(prepared);
        std::free(fills);
        std::free(decl);
        std::free(insn);
        util_aligned_free(imm);
        free_program(m);
        return;
    }
    free_program(m);
    m->immediates = imm;
    m->immediate_count = imms;
    m->declarations = decl;
    m->declaration_count = decls;
    m->instructions = insn;
    m->instruction_count = insns;
    m->prepared = prepared;
    m->input_fills = fills;
    zirc_interp_prepare(m);
    // Staged by the first run: the buffers may be set after the bind.
    m->const_stage_dirty = 1;
    apply_bind_declarations(m);
}

// ---- declarations: at the bind, and the fragment inputs at the start of each run ----

namespace {

ZIRC_INLINE void store_channels(zirc_reg &out, const zirc_reg &lanes, uint32_t usage) {
    if (usage == 0xF) {
        out = lanes;
        return;
    }
    for (uint32_t c = 0; c < 4; ++c)
        if (usage & (1u << c)) out.c[c] = lanes.c[c];
}

OS_VECTOR_CALLS void fill_inputs(zirc_interp *m) {
    const zirc_plane_coef *coefs = m->plane_coefs;
    const uint32_t planes = zirc_plane_capacity(m);
    const float x0 = m->quad_pos.c[0].f[0], y0 = m->quad_pos.c[1].f[0];
    const zirc_channel &w = m->quad_pos.c[3];
    const bool divide = zirc_perspective_divides(w);
    for (uint32_t i = 0; i < m->input_fill_count; ++i) {
        const zirc_input_fill &f = m->input_fills[i];
        uint32_t mode = f.mode;
        if (mode == ZIRC_FILL_FACE) {
            fill_constf(&m->inputs[f.first].c[0], m->face);
            continue;
        }
        if (mode == ZIRC_INTERPOLATE_COLOR)
            mode = m->flat_color_interp ? ZIRC_INTERPOLATE_CONSTANT : ZIRC_INTERPOLATE_PERSPECTIVE;
        if (!coefs) continue;
        // Registers without a plane record are left as they are.
        const uint32_t end = f.end < planes ? f.end : planes;
        for (uint32_t r = f.first; r < end; ++r) {
            zirc_reg lanes;
            zirc_interpolate_lanes(coefs[r], mode, x0, y0, w, divide, &lanes);
            store_channels(m->inputs[r], lanes, f.usage);
        }
    }
}

void apply_declaration(zirc_interp *m, const zirc_decoded_decl &d) {
    const uint32_t file = zirc_decl_file(&d);
    const uint32_t first = zirc_decl_first(&d);
    if (file == ZIRC_FILE_SAMPLER_VIEW) {
        if (first < ZIRC_INTERP_SAMPLER_VIEWS) m->view_targets[first] = d.sampler_view_word;
    } else if (file == ZIRC_FILE_SYSTEM_VALUE) {
        const uint32_t name = zirc_get(d.semantic_word, ZIRC_SEMANTIC_NAME);
        // Only slots the system-value array holds are recorded, so callers never write past it.
        if (name < ZIRC_SEMANTIC_COUNT && first < ZIRC_INTERP_SYSTEM_VALUES) m->system_value_slot[name] = first;
    }
}

// A fragment input declaration as the runs fill it; false when it fills nothing.
bool decode_input(const zirc_interp *m, const zirc_decoded_decl &d, zirc_input_fill *f) {
    const uint32_t first = zirc_decl_first(&d), last = zirc_decl_last(&d);
    if (first >= m->input_capacity) return false;  // outside the input file: left alone
    f->first = static_cast<uint16_t>(first);
    f->end = static_cast<uint16_t>(last < m->input_capacity ? last + 1 : m->input_capacity);
    f->usage = static_cast<uint8_t>(zirc_get(d.decl_word, ZIRC_DECL_USAGE_MASK));
    if (zirc_get(d.semantic_word, ZIRC_SEMANTIC_NAME) == ZIRC_SEMANTIC_FACE && zirc_get(d.decl_word, ZIRC_DECL_SEMANTIC)) {
        f->mode = ZIRC_FILL_FACE;  // channel x of the first register only, whatever the mask
        return true;
    }
    const uint32_t mode = zirc_get(d.interp_word, ZIRC_INTERP_MODE);
    if (mode > ZIRC_INTERPOLATE_COLOR || f->usage == 0 || f->end <= f->first) return false;
    f->mode = static_cast<uint8_t>(mode);
    return true;
}

// Sampler views and system values do not change between runs: they are applied at the bind,
// and the fragment inputs, which depend on the quad, are decoded for the runs.
void apply_bind_declarations(zirc_interp *m) {
    m->input_fill_count = 0;
    for (uint32_t i = 0; i < m->declaration_count; ++i) {
        const zirc_decoded_decl &d = m->declarations[i];
        if (zirc_decl_file(&d) == ZIRC_FILE_INPUT) {
            if (m->processor == ZIRC_PROCESSOR_FRAGMENT && decode_input(m, d, &m->input_fills[m->input_fill_count]))
                ++m->input_fill_count;
        } else {
            apply_declaration(m, d);
        }
    }
}

}  // namespace

namespace {

// The state every run starts from, the fragment inputs of its quad and the staged constants.
ZIRC_INLINE void begin_run(zirc_interp *m) {
    zirc_interp_kill_mask(m) = 0;
    zirc_interp_output_base(m) = 0;
    uint32_t lanes = 0xF;
    if (m->processor == ZIRC_PROCESSOR_GEOMETRY) {
        lanes = 0x1;
        zirc_interp_primitive_index(m) = 0;
        if (m->primitive_counts) m->primitive_counts[0] = 0;
    }
    m->cond_mask = m->loop_mask = m->cont_mask = m->func_mask = m->exec_mask = lanes;
    m->switch_state.mask = lanes;
    m->break_kind = 0;
    m->aborted = false;
    m->loop_budget = ZIRC_LOOP_BUDGET;
    if (m->input_fill_count) fill_inputs(m);
    const bool staged = m->const_stage_dirty;
    if (staged) {
        zirc_interp_stage_constants(m);
        m->const_stage_dirty = 0;
    }
    if (m->hoisted_count && (staged || (m->sampler && m->sampler->serial != m->hoist_sampler_serial)))
        zirc_interp_run_hoisted(m);
}

}  // namespace

namespace {

// One step of the general loop: the instruction at *next, which sets the index after it.
ZIRC_INLINE void step(zirc_interp *m, int32_t *next) {
    const int32_t current = (*next)++;
    const zirc_exec_insn &e = m->prepared[current];
    e.handler(m, e, next, current);
}

// The run ends at END, at a RET of the main program, when the next index leaves the program
// (a label past the end, a missing END) or when a stack would overflow; a negative index
// leaves too.
ZIRC_INLINE bool running(const zirc_interp *m, int32_t next) {
    return static_cast<uint32_t>(next) < m->instruction_count && !m->aborted;
}

// The fast forms of the block first .. end - 1 (every lane live).
ZIRC_INLINE void run_fast_block(zirc_interp *m, uint32_t first, uint32_t end) {
    const zirc_exec_insn *const fast = m->fast;
    int32_t next = 0;  // no instruction of a block steers
    for (uint32_t i = first; i < end; i = fast[i].straight_next) fast[i].handler(m, fast[i], &next, static_cast<int32_t>(i));
}

// The fast forms of the block first .. end - 1 on both machines of a pair (every lane of both
// live), instruction by instruction.
ZIRC_INLINE void run_fast_block_pair(zirc_interp *ma, zirc_interp *mb, uint32_t first, uint32_t end) {
    const zirc_exec_insn *const fa = ma->fast, *const fb = mb->fast;
    int32_t next = 0;  // no instruction of a block steers
    for (uint32_t i = first; i < end; i = fa[i].straight_next) {
        if (const zirc_exec_pair_handler pair = fa[i].pair) {
            pair(ma, fa[i], mb, fb[i]);
            continue;
        }
        fa[i].handler(ma, fa[i], &next, static_cast<int32_t>(i));
        fb[i].handler(mb, fb[i], &next, static_cast<int32_t>(i));
    }
}

// The block first .. end - 1 by the lane mask it starts with: the fast forms with every lane
// live, nothing with none (each of its instructions would store nothing), else the general
// handlers one by one.
OS_VECTOR_CALLS void run_block(zirc_interp *m, uint32_t first, uint32_t end) {
    if (m->exec_mask == 0xF) return run_fast_block(m, first, end);
    if (m->exec_mask == 0) return;
    int32_t next = static_cast<int32_t>(first);
    while (static_cast<uint32_t>(next) < end) step(m, &next);
}

// A tested loop (zirc_exec_insn::loop_test) whose exit test was just found to hold in
// the lanes `lanes` of m, every lane having been live in every step so far: with all of them
// the loop is left as the BRK and ENDLOOP leave it (the masks back as they were before it);
// otherwise the general handlers go on from the test, with the masks and the loop's start
// pushed as the BGNLOOP at `current` pushes them and the `left` iterations of its budget.
OS_VECTOR_CALLS int32_t leave_tested_loop(zirc_interp *m, const zirc_exec_insn &e, int32_t current, uint32_t lanes,
                                          uint32_t left) {
    if (lanes == 0xF) return static_cast<int32_t>(e.loop_end) + 1;
    zirc_interp_enter_loop(m, current, left);
    return static_cast<int32_t>(e.loop_test);
}

// One more step of a loop run by its fast forms, as its ENDLOOP takes it with lanes live: true
// when `left` has one (taken), else the machine is marked and the loop ends. The count is the
// loop's own (from ZIRC_LOOP_BUDGET), so an enclosing loop's stays as it was.
ZIRC_INLINE bool take_step(zirc_interp *m, uint32_t &left) {
    if (left == 0) {
        m->loop_budget_spent = 1;
        return false;
    }
    --left;
    return true;
}

// Both machines of a pair at a tested loop, every lane of both live: the loop's blocks run
// pair by pair while the test holds in no lane of either; each machine then goes on as its own
// handlers would, from where it stands.
OS_VECTOR_CALLS void run_tested_loop_pair(zirc_interp *ma, zirc_interp *mb, const zirc_exec_insn &e, int32_t current, int32_t *na,
                          int32_t *nb) {
    const uint32_t first = static_cast<uint32_t>(current) + 1, test = e.loop_test, end = e.loop_end;
    uint32_t left_a = ZIRC_LOOP_BUDGET, left_b = ZIRC_LOOP_BUDGET;
    for (;;) {
        run_fast_block_pair(ma, mb, first, test);
        const uint32_t la = zirc_interp_test_lanes(ma, ma->prepared[test]);
        const uint32_t lb = zirc_interp_test_lanes(mb, mb->prepared[test]);
        if ((la | lb) != 0) {
            *na = leave_tested_loop(ma, e, current, la, left_a);
            *nb = leave_tested_loop(mb, e, current, lb, left_b);
            return;
        }
        run_fast_block_pair(ma, mb, test + 3, end);
        const bool a = take_step(ma, left_a), b = take_step(mb, left_b);
        if (a && b) continue;
        // A spent budget: that machine leaves the loop, the other takes its next step by the
        // general handlers.
        *na = a ? (zirc_interp_enter_loop(ma, current, left_a), static_cast<int32_t>(first)) : static_cast<int32_t>(end) + 1;
        *nb = b ? (zirc_interp_enter_loop(mb, current, left_b), static_cast<int32_t>(first)) : static_cast<int32_t>(end) + 1;
        return;
    }
}

// Copies the registers of the `count` entries of ms[0]->uniform_copies from `first` on from
// ms[0] into ms[1..3]; while a trace is recorded (*words not null) their channels are appended
// to it, one word each (every lane holds it), or the recording is dropped when they would
// pass `limit`.
ZIRC_INLINE void copy_uniform(zirc_interp *const ms[4], uint32_t first, uint32_t count, uint32_t **words,
                              const uint32_t *limit) {
    const zirc_uniform_copy *const copies = ms[0]->uniform_copies + first;
    for (uint32_t k = 0; k < count; ++k) {
        const zirc_reg &from = ms[0]->temps[copies[k].slot];
        const uint32_t mask = copies[k].mask;
        for (uint32_t j = 1; j < 4; ++j) {
            zirc_reg &to = ms[j]->temps[copies[k].slot];
            if (mask == 0xF) {
                to = from;
                continue;
            }
            for (uint32_t c = 0; c < 4; ++c)
                if (mask & (1u << c)) to.c[c] = from.c[c];
        }
        if (!*words) continue;
        for (uint32_t c = 0; c < 4; ++c) {
            if (!(mask & (1u << c))) continue;
            if (*words == limit) {
                *words = nullptr;
                break;
            }
            *(*words)++ = from.c[c].u[0];
        }
    }
}

// The same registers set on all four machines from a trace's words (each word in every lane);
// returns the word after the last one read. The machines' registers are taken once, and the
// words are read through a local pointer, which no store into a register can change.
ZIRC_INLINE const uint32_t *replay_uniform(zirc_interp *const ms[4], uint32_t first, uint32_t count, const uint32_t *words) {
    const zirc_uniform_copy *const copies = ms[0]->uniform_copies + first;
    zirc_reg *const t0 = ms[0]->temps, *const t1 = ms[1]->temps, *const t2 = ms[2]->temps, *const t3 = ms[3]->temps;
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t slot = copies[k].slot;
        for (uint32_t mask = copies[k].mask & 0xFu; mask; mask &= mask - 1) {
            const uint32_t c = static_cast<uint32_t>(__builtin_ctz(mask));
            const __m128i v = _mm_set1_epi32(static_cast<int32_t>(*words++));
            _mm_store_si128(reinterpret_cast<__m128i *>(t0[slot].c[c].u), v);
            _mm_store_si128(reinterpret_cast<__m128i *>(t1[slot].c[c].u), v);
            _mm_store_si128(reinterpret_cast<__m128i *>(t2[slot].c[c].u), v);
            _mm_store_si128(reinterpret_cast<__m128i *>(t3[slot].c[c].u), v);
        }
    }
    return words;
}

// A record of a uniform loop's block that is not marked lane_uniform, on both pairs.
ZIRC_INLINE void run_lane_record(zirc_interp *const ms[4], uint32_t i) {
    const zirc_exec_insn &a = ms[0]->fast[i];
    if (const zirc_exec_pair_handler pair = a.pair) {
        pair(ms[0], a, ms[1], ms[1]->fast[i]);
        pair(ms[2], ms[2]->fast[i], ms[3], ms[3]->fast[i]);
        return;
    }
    int32_t next = 0;  // no instruction of a block steers
    for (uint32_t j = 0; j < 4; ++j) ms[j]->fast[i].handler(ms[j], ms[j]->fast[i], &next, static_cast<int32_t>(i));
}

// The block first .. end - 1 of a uniform loop on the four machines, every lane of each live:
// a record marked lane_uniform once, on ms[0], then the stores the other records need copied
// to the other machines (each would store the same values), or not at all when nothing reads
// its stores; the other records on both pairs. Records the copies as copy_uniform does.
OS_VECTOR_CALLS void run_uniform_block(zirc_interp *const ms[4], uint32_t first, uint32_t end, uint32_t **words,
                                       const uint32_t *limit) {
    const zirc_exec_insn *const f0 = ms[0]->fast;
    int32_t next = 0;  // no instruction of a block steers
    for (uint32_t i = first; i < end; i = f0[i].straight_next) {
        if (f0[i].lane_uniform == ZIRC_UNIFORM_UNREAD) continue;
        if (!f0[i].lane_uniform) {
            run_lane_record(ms, i);
            continue;
        }
        f0[i].handler(ms[0], f0[i], &next, static_cast<int32_t>(i));
        copy_uniform(ms, f0[i].copy_first, f0[i].copy_count, words, limit);
    }
}

// The same block from a trace, by its replay steps first .. end - 1: the uniform records'
// copies set from its words instead, a record of each lane by its compact record when the
// four machines have one (wide, null without), else on both pairs.
OS_VECTOR_CALLS const uint32_t *replay_uniform_block(zirc_interp *const ms[4], uint32_t first, uint32_t end, const uint32_t *words,
                                                    const zirc_wide_insn *wide, const zirc_wide_bases &bases) {
    const zirc_uniform_step *const steps = ms[0]->uniform_steps;
    for (uint32_t k = first; k < end; ++k) {
        if (!steps[k].lanes)
            words = replay_uniform(ms, steps[k].copy_first, steps[k].copy_count, words);
        else if (wide && wide[k].run)
            wide[k].run(wide[k], bases);
        else
            run_lane_record(ms, steps[k].record);
    }
    return words;
}

// The block first .. end - 1 on the four machines, every lane of each live: each record by its
// compact record from `wide` on when the four have one, else on both pairs.
ZIRC_INLINE void run_wide_block(zirc_interp *const ms[4], uint32_t first, uint32_t end, const zirc_wide_insn *wide,
                                const zirc_wide_bases &bases) {
    const zirc_exec_insn *const f0 = ms[0]->fast;
    for (uint32_t i = first; i < end; i = f0[i].straight_next, ++wide) {
        if (wide->run)
            wide->run(*wide, bases);
        else
            run_lane_record(ms, i);
    }
}

// The channels a flat run sets on the four machines (zirc_uniform_trace::flat_restores), each
// from its word of the trace at `words`, in every lane.
ZIRC_INLINE void restore_flat(zirc_interp *const ms[4], const zirc_flat_restore *restores, uint32_t count, const uint32_t *words) {
    zirc_reg *const t0 = ms[0]->temps, *const t1 = ms[1]->temps, *const t2 = ms[2]->temps, *const t3 = ms[3]->temps;
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t slot = restores[k].slot, c = restores[k].channel;
        const __m128i v = _mm_set1_epi32(static_cast<int32_t>(words[restores[k].word]));
        _mm_store_si128(reinterpret_cast<__m128i *>(t0[slot].c[c].u), v);
        _mm_store_si128(reinterpret_cast<__m128i *>(t1[slot].c[c].u), v);
        _mm_store_si128(reinterpret_cast<__m128i *>(t2[slot].c[c].u), v);
        _mm_store_si128(reinterpret_cast<__m128i *>(t3[slot].c[c].u), v);
    }
}

// The conditions of a uniform loop's body, tail .. end - 1 (blocks, IF or UIF, ELSE, ENDIF), on
// the four machines: the same instruction on each in turn, since none of them jumps (a
// condition only sets the masks); a block on a pair with every lane of both live by the pair's
// fast forms, else on each machine by its lanes. The conditions are closed again at end.
OS_VECTOR_CALLS void run_uniform_tail(zirc_interp *const ms[4], uint32_t tail, uint32_t end) {
    const zirc_exec_insn *const a = ms[0]->prepared;
    for (uint32_t i = tail; i < end;) {
        if (const uint32_t block = a[i].block_end) {
            for (uint32_t k = 0; k < 4; k += 2) {
                if (ms[k]->exec_mask == 0xF && ms[k + 1]->exec_mask == 0xF) {
                    run_fast_block_pair(ms[k], ms[k + 1], i, block);
                } else {
                    run_block(ms[k], i, block);
                    run_block(ms[k + 1], i, block);
                }
            }
            i = block;
            continue;
        }
        for (uint32_t k = 0; k < 4; ++k) {
            int32_t next = static_cast<int32_t>(i) + 1;
            ms[k]->prepared[i].handler(ms[k], ms[k]->prepared[i], &next, static_cast<int32_t>(i));
        }
        ++i;
    }
}

// The four machines at the BGNLOOP `current` of a uniform loop, every lane of each live: its
// flow once for the four, the exit tested on ms[0] (its test reads the same value in every
// lane of every machine) and one count of the budget; when it is left the registers only its
// uniform records store into are copied to the other machines. With a trace of the current
// constants the uniform records' values come from it, and the loop makes its recorded
// iterations; without one, the run records it when the loop ends at its test in every lane.
// The batch's compact records (wide, null without) and their bases come from the run: the
// loop's flat run sets the bases' flat region, which no other record reads.
OS_VECTOR_CALLS void run_uniform_loop(zirc_interp *const ms[4], const zirc_exec_insn &e, int32_t current, int32_t next[4],
                                      const zirc_wide_insn *wide, zirc_wide_bases &bases) {
    const uint32_t first = static_cast<uint32_t>(current) + 1, test = e.loop_test, tail = e.loop_tail, end = e.loop_end;
    zirc_uniform_trace &trace = ms[0]->uniform_traces[e.trace];
    if (trace.valid && trace.const_serial == ms[0]->const_serial) {
        const uint32_t *const base = trace.words;
        const uint32_t *words = base;
        if (const zirc_uniform_trace *const flat = wide ? zirc_interp_flat_ready(ms, e) : nullptr) {
            // Every iteration's records of each lane as one straight run, then the copied
            // registers a later read may see, as the replay leaves them.
            for (uint32_t k = 0; k < 4; ++k) bases[k][ZIRC_WIDE_FLAT] = reinterpret_cast<char *>(flat->flat_values);
            const zirc_wide_insn *const records = flat->flat;
            for (uint32_t n = 0; n < flat->flat_count; ++n) records[n].run(records[n], bases);
            restore_flat(ms, flat->flat_restores, flat->flat_restore_count, base);
            for (uint32_t k = 0; k < 4; ++k) next[k] = static_cast<int32_t>(end) + 1;
            return;
        }
        for (uint32_t k = 0; k < trace.iterations; ++k) {
            words = replay_uniform_block(ms, trace.steps_first, trace.steps_middle, words, wide, bases);
            words = replay_uniform_block(ms, trace.steps_middle, trace.steps_end, words, wide, bases);
            if (tail != end) run_uniform_tail(ms, tail, end);
        }
        words = replay_uniform_block(ms, trace.steps_first, trace.steps_middle, words, wide, bases);
        replay_uniform(ms, e.copy_first, zirc_interp_exit_copies(ms[0], e, trace.iterations), words);
        for (uint32_t k = 0; k < 4; ++k) next[k] = static_cast<int32_t>(end) + 1;
        return;
    }
    trace.valid = 0;
    // Recorded into the loops' common words, kept in the trace's own when it is whole.
    uint32_t *const base = ms[0]->uniform_trace_words;
    uint32_t *words = base;
    const uint32_t *const limit = base + trace.capacity;
    uint32_t left = ZIRC_LOOP_BUDGET;
    for (;;) {
        run_uniform_block(ms, first, test, &words, limit);
        if (const uint32_t lanes = zirc_interp_test_lanes(ms[0], ms[0]->prepared[test])) {
            copy_uniform(ms, e.copy_first, zirc_interp_exit_copies(ms[0], e, ZIRC_LOOP_BUDGET - left), &words, limit);
            if (lanes == 0xF && words && zirc_interp_keep_trace(ms[0], trace, static_cast<uint32_t>(words - base))) {
                trace.iterations = ZIRC_LOOP_BUDGET - left;
                trace.const_serial = ms[0]->const_serial;
                trace.valid = 1;
                ++trace.recorded;
            }
            for (uint32_t k = 0; k < 4; ++k)
                next[k] = leave_tested_loop(ms[k], e, current, k == 0 ? lanes : zirc_interp_test_lanes(ms[k], ms[k]->prepared[test]),
                                            left);
            return;
        }
        run_uniform_block(ms, test + 3, tail, &words, limit);
        run_uniform_tail(ms, tail, end);
        if (left == 0) {
            copy_uniform(ms, e.copy_first, e.copy_count, &words, limit);
            for (uint32_t k = 0; k < 4; ++k) {
                ms[k]->loop_budget_spent = 1;
                next[k] = static_cast<int32_t>(end) + 1;
            }
            return;
        }
        --left;
    }
}

// The general loop from instruction next to the end of the run, through the blocks by
// run_block; the stacks are left empty for the next run, however this one ended.
OS_VECTOR_CALLS void finish_run(zirc_interp *m, int32_t next) {
    while (running(m, next)) {
        if (const uint32_t end = m->prepared[next].block_end) {
            run_block(m, static_cast<uint32_t>(next), end);
            next = static_cast<int32_t>(end);
            continue;
        }
        step(m, &next);
    }
    m->cond_stack.depth = m->loop_stack.depth = m->loop_start_stack.depth = m->cont_stack.depth = 0;
    m->switch_stack.depth = m->break_stack.depth = m->func_stack.depth = m->subroutine_stack.depth = 0;
}

}  // namespace

OS_VECTOR_CALLS void zirc_interp_tested_loop(zirc_interp *m, const zirc_exec_insn &e, int32_t *next, int32_t current) {
    if (m->exec_mask != 0xF || !zirc_interp_loop_room(m)) return zirc_interp_enter_loop(m, current, ZIRC_LOOP_BUDGET);
    const uint32_t first = static_cast<uint32_t>(current) + 1, test = e.loop_test, end = e.loop_end;
    uint32_t left = ZIRC_LOOP_BUDGET;
    for (;;) {
        run_fast_block(m, first, test);
        if (const uint32_t lanes = zirc_interp_test_lanes(m, m->prepared[test])) {
            *next = leave_tested_loop(m, e, current, lanes, left);
            return;
        }
        run_fast_block(m, test + 3, end);
        if (!take_step(m, left)) {
            *next = static_cast<int32_t>(end) + 1;
            return;
        }
    }
}

OS_VECTOR_CALLS uint32_t zirc_interp_run(zirc_interp *m) {
    begin_run(m);
    const zirc_exec_insn *const program = m->prepared;
    if (m->straight) {
        // Instruction 0 is never merged: a merged instruction follows the one that does it.
        int32_t next = 0;
        const uint32_t end = m->straight_end;
        for (uint32_t i = 0; i < end; i = program[i].straight_next)
            program[i].handler(m, program[i], &next, static_cast<int32_t>(i));
        return ~zirc_interp_kill_mask(m);
    }
    finish_run(m, 0);
    return ~zirc_interp_kill_mask(m);
}

zirc_interp *zirc_interp_twin(zirc_interp *m) {
    if (m->processor != ZIRC_PROCESSOR_FRAGMENT || !m->tokens || !m->prepared) return nullptr;
    if (!m->twin && !(m->twin = zirc_interp_new())) return nullptr;
    zirc_interp *t = m->twin;
    if (m->twin_bind_serial != m->bind_serial || t->tokens != m->tokens) {
        zirc_interp_bind_program(t, m->tokens, m->sampler);
        // Out of memory while binding, or (never with one program) another preparation: no twin.
        if (!t->prepared || t->instruction_count != m->instruction_count || t->straight != m->straight ||
            t->straight_end != m->straight_end)
            return nullptr;
        // The pair runs both machines' instructions by the first machine's pair forms.
        for (uint32_t i = 0; i < m->straight_end && m->straight; ++i)
            if (t->prepared[i].straight_next != m->prepared[i].straight_next || t->prepared[i].handler != m->prepared[i].handler)
                return nullptr;
        // The pair steps through both machines' blocks together.
        if ((t->fast == nullptr) != (m->fast == nullptr)) return nullptr;
        for (uint32_t i = 0; i < m->instruction_count && m->fast; ++i)
            if (t->prepared[i].block_end != m->prepared[i].block_end || t->fast[i].straight_next != m->fast[i].straight_next ||
                t->fast[i].handler != m->fast[i].handler)
                return nullptr;
        m->twin_bind_serial = m->bind_serial;
        m->twin_const_serial = m->const_serial - 1;  // the bind asks for the constants again
    }
    if (m->twin_const_serial != m->const_serial) {
        zirc_interp_set_constants(t, m->const_buffers, m->const_sizes);
        m->twin_const_serial = m->const_serial;
    }
    t->plane_coefs = m->plane_coefs;
    t->plane_coef_count = m->plane_coef_count;
    t->flat_color_interp = m->flat_color_interp;
    // A loop budget the twin spends goes to m after each run, and the draw takes it from m.
    t->loop_budget_spent = 0;
    std::memcpy(t->system_values, m->system_values, sizeof(t->system_values));
    return t;
}

OS_VECTOR_CALLS void zirc_interp_run_pair(zirc_interp *m, zirc_interp *twin, uint32_t alive[2]) {
    begin_run(m);
    begin_run(twin);
    const zirc_exec_insn *const a = m->prepared, *const b = twin->prepared;
    if (m->straight) {
        // The same program bound to both: the same straight run, the same merged instructions.
        int32_t next = 0;
        const uint32_t end = m->straight_end;
        for (uint32_t i = 0; i < end; i = a[i].straight_next) {
            if (const zirc_exec_pair_handler pair = a[i].pair) {
                pair(m, a[i], twin, b[i]);
                continue;
            }
            a[i].handler(m, a[i], &next, static_cast<int32_t>(i));
            b[i].handler(twin, b[i], &next, static_cast<int32_t>(i));
        }
    } else {
        // Each machine follows its own flow; while both are at the same instruction they step
        // together (a block with every lane of both live interleaved, instruction by
        // instruction, else each machine's block by its own lanes), and once their paths part
        // each finishes alone.
        int32_t na = 0, nb = 0;
        while (na == nb && running(m, na) && running(twin, nb)) {
            if (const uint32_t end = a[na].block_end) {
                const uint32_t first = static_cast<uint32_t>(na);
                if (m->exec_mask == 0xF && twin->exec_mask == 0xF) {
                    run_fast_block_pair(m, twin, first, end);
                } else {
                    run_block(m, first, end);
                    run_block(twin, first, end);
                }
                na = nb = static_cast<int32_t>(end);
                continue;
            }
            if (a[na].loop_end && a[na].loop_tail == a[na].loop_end && m->exec_mask == 0xF && twin->exec_mask == 0xF &&
                zirc_interp_loop_room(m) && zirc_interp_loop_room(twin)) {
                run_tested_loop_pair(m, twin, a[na], na, &na, &nb);
                continue;
            }
            step(m, &na);
            step(twin, &nb);
        }
        finish_run(m, na);
        finish_run(twin, nb);
        // The draw takes a budget the twin spent from m.
        m->loop_budget_spent |= twin->loop_budget_spent;
        twin->loop_budget_spent = 0;
    }
    alive[0] = ~zirc_interp_kill_mask(m);
    alive[1] = ~zirc_interp_kill_mask(twin);
}

namespace {

// The main program of a program of blocks and uniform loops only (zirc_interp::uniform_only)
// on the four machines, every lane of each live (as a run starts): each block by its compact
// records (wide, null without) or both pairs' fast forms, each loop by run_uniform_loop, with
// none of the general loop's checks between them, since a block keeps the lane masks and the
// stacks. True at END, which ends the run as its handler would, the stacks as the run found
// them (empty); false, with n[] where the four stand, when a loop leaves them apart or with
// lanes off (its budget spent, say), for the general loop to go on from there.
OS_VECTOR_CALLS bool run_uniform_only(zirc_interp *const ms[4], const zirc_wide_insn *wide, zirc_wide_bases &bases, int32_t n[4]) {
    const zirc_exec_insn *const a = ms[0]->prepared;
    uint32_t at = 0;
    for (;;) {
        const zirc_exec_insn &e = a[at];
        if (const uint32_t end = e.block_end) {
            if (wide) {
                run_wide_block(ms, at, end, wide + ms[0]->wide_blocks[at], bases);
            } else {
                run_fast_block_pair(ms[0], ms[1], at, end);
                run_fast_block_pair(ms[2], ms[3], at, end);
            }
            at = end;
            continue;
        }
        if (e.opcode == ZIRC_OPCODE_END) return true;
        run_uniform_loop(ms, e, static_cast<int32_t>(at), n, wide, bases);
        bool together = true;
        for (uint32_t k = 0; k < 4; ++k) together = together && n[k] == n[0] && ms[k]->exec_mask == 0xF;
        if (!together) return false;
        at = static_cast<uint32_t>(n[0]);
    }
}

// A program with flow on the four machines: while all four are at the same instruction they
// step together (a block with every lane of each live by both pairs' forms, a uniform loop
// with every lane of each live by run_uniform_loop, another counted loop by each pair's run),
// and once their paths part each finishes alone.
OS_VECTOR_CALLS void run_flow_quads(zirc_interp *const ms[4]) {
    for (uint32_t k = 0; k < 4; ++k) begin_run(ms[k]);
    const zirc_exec_insn *const a = ms[0]->prepared;
    const zirc_wide_insn *const wide = zirc_interp_wide_ready(ms) ? ms[0]->wide : nullptr;
    zirc_wide_bases bases;
    zirc_interp_wide_bases(ms, bases);
    int32_t n[4] = {0, 0, 0, 0};
    if (ms[0]->uniform_only && run_uniform_only(ms, wide, bases, n)) return;
    const auto together = [&] {
        for (uint32_t k = 0; k < 4; ++k)
            if (n[k] != n[0] || !running(ms[k], n[k])) return false;
        return true;
    };
    const auto all_live = [&] {
        for (uint32_t k = 0; k < 4; ++k)
            if (ms[k]->exec_mask != 0xF) return false;
        return true;
    };
    const auto room = [&] {
        for (uint32_t k = 0; k < 4; ++k)
            if (!zirc_interp_loop_room(ms[k])) return false;
        return true;
    };
    while (together()) {
        const int32_t at = n[0];
        if (const uint32_t end = a[at].block_end) {
            if (all_live() && wide) {
                run_wide_block(ms, static_cast<uint32_t>(at), end, wide + ms[0]->wide_blocks[at], bases);
            } else if (all_live()) {
                run_fast_block_pair(ms[0], ms[1], static_cast<uint32_t>(at), end);
                run_fast_block_pair(ms[2], ms[3], static_cast<uint32_t>(at), end);
            } else {
                for (uint32_t k = 0; k < 4; ++k) run_block(ms[k], static_cast<uint32_t>(at), end);
            }
            for (uint32_t k = 0; k < 4; ++k) n[k] = static_cast<int32_t>(end);
            continue;
        }
        if (a[at].loop_end && (a[at].lane_uniform || a[at].loop_tail == a[at].loop_end) && all_live() && room()) {
            if (a[at].lane_uniform) {
                run_uniform_loop(ms, a[at], at, n, wide, bases);
            } else {
                run_tested_loop_pair(ms[0], ms[1], a[at], at, &n[0], &n[1]);
                run_tested_loop_pair(ms[2], ms[3], a[at], at, &n[2], &n[3]);
            }
            continue;
        }
        for (uint32_t k = 0; k < 4; ++k) step(ms[k], &n[k]);
    }
    for (uint32_t k = 0; k < 4; ++k) finish_run(ms[k], n[k]);
}

}  // namespace

OS_VECTOR_CALLS void zirc_interp_run_pairs(zirc_interp *const ms[4], uint32_t alive[4]) {
    if (!ms[0]->straight && ms[0]->uniform_loops) {
        // The draw takes a budget any machine spent from ms[0].
        run_flow_quads(ms);
        for (uint32_t k = 0; k < 4; ++k) alive[k] = ~zirc_interp_kill_mask(ms[k]);
        for (uint32_t k = 1; k < 4; ++k) {
            ms[0]->loop_budget_spent |= ms[k]->loop_budget_spent;
            ms[k]->loop_budget_spent = 0;
        }
        return;
    }
    if (!ms[0]->straight) {
        // Each pair by its own run; the draw takes a budget the second pair spent from ms[0].
        zirc_interp_run_pair(ms[0], ms[1], alive);
        zirc_interp_run_pair(ms[2], ms[3], alive + 2);
        ms[0]->loop_budget_spent |= ms[2]->loop_budget_spent;
        ms[2]->loop_budget_spent = 0;
        return;
    }
    const zirc_exec_insn *p[4];
    for (uint32_t k = 0; k < 4; ++k) {
        begin_run(ms[k]);
        p[k] = ms[k]->prepared;
    }
    // One program on all four: the same straight run, the same merged instructions and handlers.
    int32_t next = 0;
    const auto by_pairs = [&](uint32_t i) OS_VECTOR_CALLS {
        if (const zirc_exec_pair_handler pair = p[0][i].pair) {
            pair(ms[0], p[0][i], ms[1], p[1][i]);
            pair(ms[2], p[2][i], ms[3], p[3][i]);
            return;
        }
        for (uint32_t k = 0; k < 4; ++k) p[k][i].handler(ms[k], p[k][i], &next, static_cast<int32_t>(i));
    };
    if (zirc_interp_wide_ready(ms)) {
        // The compact records, one for the four machines, in the order of the straight run.
        zirc_wide_bases bases;
        zirc_interp_wide_bases(ms, bases);
        const zirc_wide_insn *const wide = ms[0]->wide;
        const uint32_t count = ms[0]->wide_count;
        for (uint32_t n = 0; n < count; ++n) {
            if (wide[n].run) wide[n].run(wide[n], bases);
            else by_pairs(wide[n].index);
        }
    } else {
        const uint32_t end = ms[0]->straight_end;
        for (uint32_t i = 0; i < end; i = p[0][i].straight_next) by_pairs(i);
    }
    for (uint32_t k = 0; k < 4; ++k) alive[k] = ~zirc_interp_kill_mask(ms[k]);
}
