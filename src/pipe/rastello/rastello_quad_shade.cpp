// The shading quad stage, the fragment-shader variants it runs and the choice of the chain.
#include <string.h>

#include <xmmintrin.h>

#include "pipe/rastello/rastello_context.h"
#include "pipe/rastello/rastello_fs_variant.h"
#include "pipe/util/u_stipple.h"
#include "pipe/zirc/zirc_parse.h"
#include "util/unique_buf.h"

namespace {

void variant_prepare(rastello_fs_variant *v, zirc_interp *m, zirc_sampler *sampler) {
    zirc_interp_bind_program(m, v->program, sampler);
}

}  // namespace

namespace {

// The quad's position and facing into the machine, for a run.
void load_quad(zirc_interp *m, const rastello_quad *q) {
    const float x = static_cast<float>(q->x0), y = static_cast<float>(q->y0);
    // z and w of the pixels from the position plane; x and y are the pixel positions.
    zirc_plane_lanes(*q->pos_coef, x, y, &m->quad_pos);
    _mm_store_ps(m->quad_pos.c[0].f, _mm_add_ps(_mm_set1_ps(x), _mm_setr_ps(0.0f, 1.0f, 0.0f, 1.0f)));
    _mm_store_ps(m->quad_pos.c[1].f, _mm_add_ps(_mm_set1_ps(y), _mm_setr_ps(0.0f, 0.0f, 1.0f, 1.0f)));
    m->face = q->facing ? -1.0f : 1.0f;
}

bool take_outputs(rastello_fs_variant *v, const zirc_interp *m, rastello_quad *q, uint32_t alive);

}  // namespace

bool rastello_fs_run_interpreted(rastello_fs_variant *v, zirc_interp *m, rastello_quad *q) {
    load_quad(m, q);
    return take_outputs(v, m, q, zirc_interp_run(m));
}

namespace {

// The run's lane mask and outputs into the quad; false when no pixel is left.
bool take_outputs(rastello_fs_variant *v, const zirc_interp *m, rastello_quad *q, uint32_t alive) {
    q->mask &= alive;
    if (!q->mask) return false;
    for (uint32_t k = 0; k < v->color_bound; ++k) {
        const int32_t o = v->color_output[k];
        if (o >= 0) memcpy(q->color[k], &m->outputs[o], sizeof(q->color[k]));
    }
    if (v->depth_output >= 0) memcpy(q->depth, m->outputs[v->depth_output].c[2].f, sizeof(q->depth));
    if (v->stencil_output >= 0)
        for (int l = 0; l < 4; ++l) q->stencil[l] = static_cast<uint8_t>(m->outputs[v->stencil_output].c[1].u[l]);
    return true;
}

// The stage sampler's quad fetches for the units the bound program may take them for, set for
// one batch of runs (the views and samplers stay as they are through it) and cleared after it.
struct quad_fetch_scope {
    rastello_stage_sampler *ss = nullptr;
    explicit quad_fetch_scope(const zirc_interp *m) {
        if (!m->direct_units || !m->sampler || m->sampler->sample_quad != rastello_stage_sample_quad) return;
        ss = reinterpret_cast<rastello_stage_sampler *>(m->sampler);
        rastello_begin_quad_fetches(ss, m->direct_units);
    }
    ~quad_fetch_scope() {
        if (ss) rastello_end_quad_fetches(ss);
    }
    quad_fetch_scope(const quad_fetch_scope &) = delete;
    quad_fetch_scope &operator=(const quad_fetch_scope &) = delete;
};

// The interpreted run over a batch: for a program without flow, or one with uniform loops, four
// quads at a time on the machine, its twin and the twins after it (the pairs of another program
// with flow run one after the other, which two machines do as well), then two at a time on the
// machine and its twin, each quad as zirc_interp_run would shade it alone.
uint32_t run_interpreted_batch(rastello_fs_variant *v, zirc_interp *m, rastello_quad **quads, uint32_t count,
                               rastello_quad **kept) {
    const quad_fetch_scope fetches(m);
    uint32_t n = 0, i = 0;
    zirc_interp *twin = count >= 2 ? zirc_interp_twin(m) : nullptr;
    zirc_interp *const third = twin && (m->straight || m->uniform_loops) && count >= 4 ? zirc_interp_twin(twin) : nullptr;
    zirc_interp *const fourth = third ? zirc_interp_twin(third) : nullptr;
    if (fourth) {
        zirc_interp *const ms[4] = {m, twin, third, fourth};
        for (; i + 3 < count; i += 4) {
            for (uint32_t k = 0; k < 4; ++k) load_quad(ms[k], quads[i + k]);
            uint32_t alive[4];
            zirc_interp_run_pairs(ms, alive);
            // The first quad always goes on: later stages take their tile and plane from it.
            for (uint32_t k = 0; k < 4; ++k)
                if (take_outputs(v, ms[k], quads[i + k], alive[k]) || i + k == 0) kept[n++] = quads[i + k];
        }
    }
    if (twin) {
        for (; i + 1 < count; i += 2) {
            load_quad(m, quads[i]);
            load_quad(twin, quads[i + 1]);
            uint32_t alive[2];
            zirc_interp_run_pair(m, twin, alive);
            // The first quad always goes on: later stages take their tile and plane from it.
            if (take_outputs(v, m, quads[i], alive[0]) || i == 0) kept[n++] = quads[i];
            if (take_outputs(v, twin, quads[i + 1], alive[1])) kept[n++] = quads[i + 1];
        }
    }
    for (; i < count; ++i)
        if (rastello_fs_run_interpreted(v, m, quads[i]) || i == 0) kept[n++] = quads[i];
    return n;
}

// The bits a copied channel reads: the lanes of an input, or an immediate or constant word
// in every lane.
__m128i copied_source(const rastello_copy_channel &s, const zirc_reg *inputs, const zirc_interp *m) {
    switch (s.kind) {
    case RASTELLO_COPY_INPUT: return _mm_load_si128(reinterpret_cast<const __m128i *>(inputs[s.slot].c[s.channel].u));
    case RASTELLO_COPY_IMMEDIATE: return _mm_set1_epi32(static_cast<int32_t>(s.bits));
    default: {
        // Whole words inside the buffer only; anything else reads 0.
        uint32_t word = 0;
        const uint64_t at = static_cast<uint64_t>(s.index) * 16u + s.channel * 4u;
        const auto *data = static_cast<const uint8_t *>(m->const_buffers[s.buffer]);
        if (data && at + 4u <= m->const_sizes[s.buffer]) memcpy(&word, data + at, 4);
        return _mm_set1_epi32(static_cast<int32_t>(word));
    }
    }
}

// A copied channel's lanes with the MOV's modifiers and clamp, as the machine applies them:
// the modifiers on the bits, the clamp v < 0 ? 0 : (v > 1 ? 1 : v), which keeps NaN and -0.
__m128 copied_lanes(const rastello_copy_channel &s, __m128i bits) {
    bits = _mm_xor_si128(_mm_and_si128(bits, _mm_set1_epi32(static_cast<int32_t>(s.and_mask))),
                         _mm_set1_epi32(static_cast<int32_t>(s.xor_mask)));
    const __m128 v = _mm_castsi128_ps(bits);
    if (!s.saturate) return v;
    const __m128 one = _mm_set1_ps(1.0f), above = _mm_cmpgt_ps(v, one);
    const __m128 out = _mm_or_ps(_mm_cmplt_ps(v, _mm_setzero_ps()), above);
    return _mm_or_ps(_mm_andnot_ps(out, v), _mm_and_ps(above, one));
}

uint32_t resolved_mode(const rastello_copy_input &in, const zirc_interp *m) {
    return rastello_fs_copy_mode(in, m->flat_color_interp);
}

// The fixed-function colour programs, colour 0 input 0 whole: flat, the same lanes in every
// quad; otherwise each quad interpolates straight into its colour. The first quad always
// goes on: later stages take their tile and plane from it.
uint32_t copy_one_input(const zirc_plane_coef &k, uint32_t mode, rastello_quad **quads, uint32_t count,
                        rastello_quad **kept) {
    uint32_t n = 0;
    if (mode == ZIRC_INTERPOLATE_CONSTANT) {
        __m128 l[4];
        zirc_interpolate_lanes_ps(k, mode, 0.0f, 0.0f, _mm_setzero_ps(), false, l);
        for (uint32_t i = 0; i < count; ++i) {
            rastello_quad *q = quads[i];
            if (!q->mask && i != 0) continue;
            kept[n++] = q;
            if (!q->mask) continue;
            for (int ch = 0; ch < 4; ++ch) _mm_store_ps(q->color[0][ch], l[ch]);
        }
        return n;
    }
    // w by the linear rule of zirc_plane_lanes: its lanes v, v + dadx, v + dady and
    // (v + dadx) + dady as two vector steps whose other lanes add -0 (which keeps every value).
    const zirc_plane_coef &pos = *quads[0]->pos_coef;  // shared by every quad of the setup
    const __m128 w_a0 = _mm_set1_ps(pos.a0[3]), w_dx = _mm_set1_ps(pos.dadx[3]), w_dy = _mm_set1_ps(pos.dady[3]);
    const __m128 w_step_x = _mm_setr_ps(-0.0f, pos.dadx[3], -0.0f, pos.dadx[3]);
    const __m128 w_step_y = _mm_setr_ps(-0.0f, -0.0f, pos.dady[3], pos.dady[3]);
    const bool perspective = mode == ZIRC_INTERPOLATE_PERSPECTIVE;
    // In registers: the stores into the quads could alias the plane for the compiler.
    const __m128 a0 = _mm_loadu_ps(k.a0), dx = _mm_loadu_ps(k.dadx), dy = _mm_loadu_ps(k.dady);
    for (uint32_t i = 0; i < count; ++i) {
        rastello_quad *q = quads[i];
        if (!q->mask && i != 0) continue;
        kept[n++] = q;
        if (!q->mask) continue;
        const float x = static_cast<float>(q->x0), y = static_cast<float>(q->y0);
        __m128 w = _mm_setzero_ps();
        bool divide = false;
        if (perspective) {
            const __m128 w0 = _mm_add_ps(_mm_add_ps(w_a0, _mm_mul_ps(w_dx, _mm_set1_ps(x))), _mm_mul_ps(w_dy, _mm_set1_ps(y)));
            w = _mm_add_ps(_mm_add_ps(w0, w_step_x), w_step_y);
            divide = zirc_perspective_divides_ps(w);
        }
        __m128 l[4];
        zirc_plane_lanes_ps(a0, dx, dy, x, y, l);
        if (divide)  // as zirc_interpolate_lanes_ps divides
            for (int ch = 0; ch < 4; ++ch) l[ch] = _mm_div_ps(l[ch], w);
        for (int ch = 0; ch < 4; ++ch) _mm_store_ps(q->color[0][ch], l[ch]);
    }
    return n;
}

// The run of a copy program over a batch of one primitive's quads: the inputs it reads
// interpolated by the machine's rules, then each colour channel taken from its source. What
// is the same in every quad (inputs interpolated as constants, immediates, constants) is
// found once for the batch; the rest per quad. No pixel is killed.
uint32_t copy_batch(rastello_fs_variant *v, zirc_interp *m, rastello_quad **quads, uint32_t count, rastello_quad **kept) {
    const rastello_fs_copy &c = v->copy;
    const zirc_plane_coef *coefs = m->plane_coefs;
    const uint32_t planes = m->plane_coef_count ? m->plane_coef_count : ZIRC_INTERP_INPUTS;
    uint32_t n = 0;
    // Without a plane record for each input the machine keeps older values: it runs then.
    if (c.input_count && (!coefs || planes < c.input_end)) {
        for (uint32_t i = 0; i < count; ++i)
            if (rastello_fs_run_interpreted(v, m, quads[i]) || i == 0) kept[n++] = quads[i];
        return n;
    }
    if (const rastello_copy_input *in = rastello_fs_copied_input(v))
        return copy_one_input(coefs[in->reg], resolved_mode(*in, m), quads, count, kept);
    alignas(16) zirc_reg inputs[RASTELLO_COPY_INPUTS];
    uint8_t modes[RASTELLO_COPY_INPUTS];
    uint32_t varying = 0;  // input slots interpolated per quad
    bool perspective = false;
    for (uint32_t i = 0; i < c.input_count; ++i) {
        const uint32_t mode = resolved_mode(c.inputs[i], m);
        modes[i] = uint8_t(mode);
        if (mode == ZIRC_INTERPOLATE_CONSTANT) zirc_interpolate_lanes(coefs[c.inputs[i].reg], mode, 0.0f, 0.0f, {}, false, &inputs[i]);
        else varying |= 1u << i;
        perspective |= mode == ZIRC_INTERPOLATE_PERSPECTIVE;
    }
    // The channels that read no varying input, and for each colour the channels taken per quad.
    alignas(16) float same[PIPE_MAX_COLOR_BUFS][4][4];
    uint8_t per_quad[PIPE_MAX_COLOR_BUFS] = {};
    for (uint32_t k = 0; k < v->color_bound; ++k) {
        if (v->color_output[k] < 0) continue;
        if (c.whole[k] >= 0 && !(varying >> c.whole[k] & 1u)) {
            memcpy(same[k], &inputs[c.whole[k]], sizeof(same[k]));
            continue;
        }
        for (uint32_t ch = 0; ch < 4; ++ch) {
            const rastello_copy_channel &e = c.color[k][ch];
            if (e.kind == RASTELLO_COPY_INPUT && (varying >> e.slot & 1u)) per_quad[k] |= uint8_t(1u << ch);
            else _mm_store_ps(same[k][ch], copied_lanes(e, copied_source(e, inputs, m)));
        }
    }
    // Flat: every quad takes the same colours.
    if (!varying && v->color_bound == 1) {
        const __m128 s0 = _mm_load_ps(same[0][0]), s1 = _mm_load_ps(same[0][1]);
        const __m128 s2 = _mm_load_ps(same[0][2]), s3 = _mm_load_ps(same[0][3]);
        for (uint32_t i = 0; i < count; ++i) {
            rastello_quad *q = quads[i];
            if (!q->mask && i != 0) continue;
            kept[n++] = q;  // the first quad always: later stages take their tile and plane from it
            if (!q->mask) continue;
            _mm_store_ps(q->color[0][0], s0), _mm_store_ps(q->color[0][1], s1);
            _mm_store_ps(q->color[0][2], s2), _mm_store_ps(q->color[0][3], s3);
        }
        return n;
    }
    for (uint32_t i = 0; i < count; ++i) {
        rastello_quad *q = quads[i];
        if (!q->mask) {
            if (i == 0) kept[n++] = q;  // later stages take their tile and plane from it
            continue;
        }
        kept[n++] = q;
        const float x = static_cast<float>(q->x0), y = static_cast<float>(q->y0);
        __m128 w = _mm_setzero_ps();
        bool divide = false;
        if (perspective) {
            __m128 pos[4];
            zirc_plane_lanes_ps(*q->pos_coef, x, y, pos);
            w = pos[3];
            divide = zirc_perspective_divides_ps(w);
        }
        for (uint32_t j = 0; j < c.input_count; ++j) {
            if (!(varying >> j & 1u)) continue;
            __m128 l[4];
            zirc_interpolate_lanes_ps(coefs[c.inputs[j].reg], modes[j], x, y, w, divide, l);
            for (int ch = 0; ch < 4; ++ch) _mm_store_ps(inputs[j].c[ch].f, l[ch]);
        }
        for (uint32_t k = 0; k < v->color_bound; ++k) {
            if (v->color_output[k] < 0) continue;
            const int32_t whole = per_quad[k] ? c.whole[k] : -1;
            for (uint32_t ch = 0; ch < 4; ++ch) {
                const rastello_copy_channel &e = c.color[k][ch];
                const __m128 lanes = whole >= 0               ? _mm_load_ps(inputs[whole].c[ch].f)
                                     : per_quad[k] >> ch & 1u ? copied_lanes(e, copied_source(e, inputs, m))
                                                              : _mm_load_ps(same[k][ch]);
                _mm_store_ps(q->color[k][ch], lanes);
            }
        }
    }
    return n;
}

// One quad through the batch run; false when no pixel is left.
bool copy_run(rastello_fs_variant *v, zirc_interp *m, rastello_quad *q) {
    rastello_quad *kept;
    copy_batch(v, m, &q, 1, &kept);
    return q->mask != 0;
}

}  // namespace

uint32_t rastello_fs_copy_mode(const rastello_copy_input &in, bool flat) {
    if (in.mode != ZIRC_INTERPOLATE_COLOR) return in.mode;
    return flat ? ZIRC_INTERPOLATE_CONSTANT : ZIRC_INTERPOLATE_PERSPECTIVE;
}

const rastello_copy_input *rastello_fs_copied_input(const rastello_fs_variant *v) {
    const rastello_fs_copy &c = v->copy;
    return v->copies_only && v->color_bound == 1 && c.input_count == 1 && c.whole[0] == 0 ? &c.inputs[0] : nullptr;
}

bool rastello_fs_colour_only(const rastello_fs_variant *v, zirc_parser *p) {
    const zirc_shader_summary &sum = v->summary;
    if (sum.has_kill || sum.fs_writes_depth || sum.fs_writes_stencil || v->depth_output >= 0 || v->stencil_output >= 0)
        return false;
    return zirc_parse_init(p, v->program) && zirc_get(p->processor, ZIRC_PROCESSOR) == ZIRC_PROCESSOR_FRAGMENT;
}

bool rastello_fs_input_decl_of(const zirc_decoded_decl &d, rastello_fs_input_decl *in) {
    const uint32_t first = zirc_decl_first(&d), last = zirc_decl_last(&d);
    if (first >= ZIRC_INTERP_INPUTS) return false;  // outside the input file: never filled
    in->first = first;
    in->end = last < ZIRC_INTERP_INPUTS ? last + 1 : ZIRC_INTERP_INPUTS;
    in->usage = static_cast<uint8_t>(zirc_get(d.decl_word, ZIRC_DECL_USAGE_MASK));
    in->face = zirc_get(d.semantic_word, ZIRC_SEMANTIC_NAME) == ZIRC_SEMANTIC_FACE && zirc_get(d.decl_word, ZIRC_DECL_SEMANTIC);
    in->mode = static_cast<uint8_t>(zirc_get(d.interp_word, ZIRC_INTERP_MODE));
    return in->face || (in->mode <= ZIRC_INTERPOLATE_COLOR && in->usage != 0 && in->end > in->first);
}

namespace {

// ---- the decision, once per variant: is the program a copy program? ----

constexpr uint32_t COPY_MAX_DECLS = 32;
constexpr uint32_t COPY_MAX_IMMEDIATES = 32;
constexpr uint32_t COPY_MAX_MOVS = 32;

struct copy_scan {
    rastello_fs_input_decl decls[COPY_MAX_DECLS];
    uint32_t decl_count = 0;
    uint32_t imm_values[COPY_MAX_IMMEDIATES][4];
    uint8_t imm_count_of[COPY_MAX_IMMEDIATES];
    uint32_t imm_count = 0;
    zirc_decoded_insn movs[COPY_MAX_MOVS];
    uint32_t mov_count = 0;
};

// Records an input declaration the machine fills from; false when there are too many.
bool scan_input_decl(copy_scan *s, const zirc_decoded_decl &d) {
    rastello_fs_input_decl in;
    if (!rastello_fs_input_decl_of(d, &in)) return true;
    if (s->decl_count == COPY_MAX_DECLS) return false;
    s->decls[s->decl_count++] = in;
    return true;
}

// The source of one colour channel read through a MOV's source operand; false for anything
// the copy run does not reproduce exactly.
bool copy_source(const copy_scan &s, rastello_fs_copy *c, const zirc_decoded_operand &op, uint32_t dst_channel,
                 bool saturate, rastello_copy_channel *out) {
    const zirc_token r = op.register_word;
    if (zirc_get(r, ZIRC_SRC_INDIRECT)) return false;
    const uint32_t file = zirc_get(r, ZIRC_SRC_FILE);
    const int32_t index = zirc_get_s16(r, ZIRC_SRC_INDEX);
    const uint32_t channel = zirc_src_swizzle(r, dst_channel);
    if (index < 0) return false;
    *out = rastello_copy_channel{};
    out->channel = static_cast<uint8_t>(channel);
    out->saturate = saturate;
    // MOV is untyped: its modifiers act on the float bits.
    out->and_mask = zirc_get(r, ZIRC_SRC_ABSOLUTE) ? 0x7FFFFFFFu : 0xFFFFFFFFu;
    out->xor_mask = zirc_get(r, ZIRC_SRC_NEGATE) ? 0x80000000u : 0u;
    const bool dimension = zirc_get(r, ZIRC_SRC_DIMENSION);
    switch (file) {
    case ZIRC_FILE_INPUT: {
        if (dimension) return false;
        const rastello_fs_input_decl *found = nullptr;
        for (uint32_t i = 0; i < s.decl_count; ++i) {
            const rastello_fs_input_decl &d = s.decls[i];
            if (uint32_t(index) < d.first || uint32_t(index) >= (d.face ? d.first + 1 : d.end)) continue;
            if (found || d.face) return false;  // one plain interpolated declaration per register
            found = &d;
        }
        if (!found || !(found->usage & (1u << channel))) return false;  // a channel no declaration fills
        uint32_t slot = 0;
        while (slot < c->input_count && c->inputs[slot].reg != uint32_t(index)) ++slot;
        if (slot == c->input_count) {
            if (slot == RASTELLO_COPY_INPUTS) return false;
            c->inputs[slot] = {static_cast<uint16_t>(index), found->mode};
            ++c->input_count;
            if (uint32_t(index) + 1 > c->input_end) c->input_end = uint32_t(index) + 1;
        }
        out->kind = RASTELLO_COPY_INPUT;
        out->slot = static_cast<uint8_t>(slot);
        return true;
    }
    case ZIRC_FILE_IMMEDIATE:
        if (dimension || uint32_t(index) >= s.imm_count || channel >= s.imm_count_of[index]) return false;
        out->kind = RASTELLO_COPY_IMMEDIATE;
        out->bits = s.imm_values[index][channel];
        return true;
    case ZIRC_FILE_CONSTANT: {
        if (dimension && zirc_get(op.dimension_word, ZIRC_DIM_INDIRECT)) return false;
        const int32_t d = dimension ? zirc_get_s16(op.dimension_word, ZIRC_DIM_INDEX) : 0;
        if (d < 0 || d >= static_cast<int32_t>(ZIRC_INTERP_CONST_BUFFERS)) return false;
        out->kind = RASTELLO_COPY_CONSTANT;
        out->buffer = static_cast<uint32_t>(d);
        out->index = index;
        return true;
    }
    default: return false;
    }
}

// Fills v->copy and returns true when the variant's program is a copy program: its
// instructions up to the first END are MOVs from inputs, immediates or constants into outputs
// (or NOPs), every channel of every colour output is written, and nothing is killed and no
// depth or stencil is written.
bool plan_copy(rastello_fs_variant *v) {
    zirc_parser p;
    if (!rastello_fs_colour_only(v, &p)) return false;
    auto *s = static_cast<copy_scan *>(util_zalloc(sizeof(copy_scan)));
    if (!s) return false;
    util_unique_buf owned(s);
    bool ended = false;
    while (!zirc_parse_end_of_tokens(&p)) {
        const zirc_token first = v->program[p.position];
        zirc_parse_next(&p);
        switch (zirc_get(first, ZIRC_ITEM_TYPE)) {
        case ZIRC_TOKEN_DECLARATION:
            if (zirc_decl_file(&p.item.decl) == ZIRC_FILE_INPUT && !scan_input_decl(s, p.item.decl)) return false;
            break;
        case ZIRC_TOKEN_IMMEDIATE: {
            if (s->imm_count == COPY_MAX_IMMEDIATES) break;  // later ones are not read by a plan
            uint32_t n = zirc_get(p.item.imm.imm_word, ZIRC_IMM_NR_TOKENS);
            n = n ? n - 1 : 0;
            if (n > 4) n = 4;
            for (uint32_t c = 0; c < n; ++c) s->imm_values[s->imm_count][c] = p.item.imm.values[c];
            s->imm_count_of[s->imm_count++] = static_cast<uint8_t>(n);
            break;
        }
        case ZIRC_TOKEN_INSTRUCTION: {
            if (ended) break;
            const zirc_decoded_insn &insn = p.item.insn;
            const uint32_t op = zirc_insn_opcode(&insn);
            if (op == ZIRC_OPCODE_END) {
                ended = true;
            } else if (op == ZIRC_OPCODE_MOV) {
                if (s->mov_count == COPY_MAX_MOVS || zirc_get(insn.insn_word, ZIRC_INSN_PREDICATE) ||
                    zirc_get(insn.insn_word, ZIRC_INSN_NUM_DST) != 1 || zirc_get(insn.insn_word, ZIRC_INSN_NUM_SRC) != 1)
                    return false;
                s->movs[s->mov_count++] = insn;
            } else if (op != ZIRC_OPCODE_NOP) {
                return false;
            }
            break;
        }
        default: break;
        }
    }
    // Immediates are all declared before the instructions are resolved, in declaration order.
    rastello_fs_copy c{};
    uint8_t written[PIPE_MAX_COLOR_BUFS] = {};
    for (uint32_t i = 0; i < s->mov_count; ++i) {
        const zirc_decoded_insn &insn = s->movs[i];
        const zirc_token d = insn.dst[0].register_word;
        if (zirc_get(d, ZIRC_DST_FILE) == ZIRC_FILE_NULL) continue;
        if (zirc_get(d, ZIRC_DST_FILE) != ZIRC_FILE_OUTPUT || zirc_get(d, ZIRC_DST_INDIRECT) ||
            zirc_get(d, ZIRC_DST_DIMENSION))
            return false;
        const int32_t reg = zirc_get_s16(d, ZIRC_DST_INDEX);
        int32_t k = -1;
        for (uint32_t j = 0; j < v->color_bound; ++j)
            if (v->color_output[j] == reg) k = static_cast<int32_t>(j);
        if (k < 0) continue;  // an output the quad does not take
        const uint32_t mask = zirc_get(d, ZIRC_DST_WRITE_MASK);
        for (uint32_t ch = 0; ch < 4; ++ch) {
            if (!(mask & (1u << ch))) continue;
            if (!copy_source(*s, &c, insn.src[0], ch, zirc_get(insn.insn_word, ZIRC_INSN_SATURATE), &c.color[k][ch]))
                return false;
            written[k] |= uint8_t(1u << ch);
        }
    }
    // A channel no MOV writes would take what the output register held before.
    for (uint32_t k = 0; k < v->color_bound; ++k) {
        if (v->color_output[k] >= 0 && written[k] != 0xF) return false;
        c.whole[k] = -1;
        bool whole = v->color_output[k] >= 0;
        for (uint32_t ch = 0; ch < 4 && whole; ++ch) {
            const rastello_copy_channel &e = c.color[k][ch];
            whole = e.kind == RASTELLO_COPY_INPUT && e.slot == c.color[k][0].slot && e.channel == ch && !e.saturate &&
                    e.and_mask == 0xFFFFFFFFu && e.xor_mask == 0;
        }
        if (whole) c.whole[k] = static_cast<int8_t>(c.color[k][0].slot);
    }
    v->copy = c;
    return true;
}

// The output registers of colour k, depth and stencil, from the program's output
// declarations: registers no declaration names have no role.
void find_output_roles(rastello_fs_variant *v) {
    for (int8_t &o : v->color_output) o = -1;
    v->depth_output = v->stencil_output = -1;
    zirc_parser p;
    if (!zirc_parse_init(&p, v->program)) return;
    while (!zirc_parse_end_of_tokens(&p)) {
        const zirc_token first_word = v->program[p.position];
        zirc_parse_next(&p);
        if (zirc_get(first_word, ZIRC_ITEM_TYPE) != ZIRC_TOKEN_DECLARATION) continue;
        const zirc_decoded_decl &d = p.item.decl;
        if (zirc_decl_file(&d) != ZIRC_FILE_OUTPUT) continue;
        const uint32_t last = zirc_decl_last(&d);
        for (uint32_t i = zirc_decl_first(&d); i <= last && i < ZIRC_SCAN_MAX_IO; ++i) {
            const uint32_t name = v->summary.output_names[i], index = v->summary.output_name_indices[i];
            if (name == ZIRC_SEMANTIC_COLOR && index < PIPE_MAX_COLOR_BUFS) {
                v->color_output[index] = int8_t(i);
                if (index >= v->color_bound) v->color_bound = uint8_t(index + 1);
            } else if (name == ZIRC_SEMANTIC_POSITION) {
                v->depth_output = int8_t(i);
            } else if (name == ZIRC_SEMANTIC_STENCIL) {
                v->stencil_output = int8_t(i);
            }
        }
    }
}

void variant_destroy(rastello_fs_variant *v, zirc_interp *m) {
    if (m && m->tokens == v->program) zirc_interp_bind_program(m, nullptr, nullptr);
    zirc_free_tokens(v->program);
    free(v);
}

struct shade_stage {
    rastello_quad_stage base;
    rastello_quad *kept[RASTELLO_SETUP_QUADS];
    rastello_fs_texture_found found;       // of the fused texture run
    rastello_fs_texture_columns *columns;  // made at the first fused run
    // What rastello_blend_runs_pairs8 gave for the blend stage's run blend_run (null: not
    // asked yet), so that a batch compares one pointer.
    decltype(rastello_quad_stage::run) blend_run;
    bool blend_pairs;
    uint32_t blend_order, blend_mode;
};

// State changes flush the draw module first, so the constants stay the same for every batch
// between two begins.
void shade_begin(rastello_quad_stage *s) {
    rastello_context *ctx = s->ctx;
    reinterpret_cast<shade_stage *>(s)->found.valid = false;
    zirc_interp_set_constants(ctx->fs_machine, ctx->const_data[PIPE_SHADER_FRAGMENT], ctx->const_size[PIPE_SHADER_FRAGMENT]);
    s->next->begin(s->next);
}

OS_VECTOR_CALLS void shade_run(rastello_quad_stage *s, rastello_quad **quads, uint32_t count) {
    rastello_context *ctx = s->ctx;
    zirc_interp *m = ctx->fs_machine;
    rastello_fs_variant *v = ctx->fs_variant;
    if (!v || count == 0) return;
    auto *st = reinterpret_cast<shade_stage *>(s);
    zirc_interp_set_plane_coefs(m, quads[0]->coef, RASTELLO_SETUP_MAX_INPUTS);
    m->flat_color_interp = ctx->rasterizer && (ctx->rasterizer->flags & PIPE_RASTER_FLATSHADE);
    if (ctx->active_statistics_queries)
        for (uint32_t i = 0; i < count; ++i) ctx->stats[RASTELLO_STAT_PS_INVOCATIONS] += rastello_mask_count(quads[i]->mask);
    if (v->run_blend8) {
        // The depth stage decides at its first batch whether it passes quads through; before
        // that batch the fused run is not taken.
        const rastello_quad_stage *next = s->next;
        if (next == ctx->depth_stage && rastello_depth_passes_through(next)) next = next->next;
        if (next == ctx->blend_stage) {
            if (next->run != st->blend_run) {
                st->blend_run = next->run;
                st->blend_pairs = rastello_blend_runs_pairs8(next, &st->blend_order, &st->blend_mode);
            }
            if (st->blend_pairs) {
                if (!st->columns) st->columns = rastello_new_fs_texture_columns();
                if (v->run_blend8(v, m, quads, count, ctx->cbuf_cache[0], st->blend_order, st->blend_mode, &st->found, st->columns))
                    return;
            }
        }
    }
    uint32_t n = 0;
    if (v->run_batch) {
        n = v->run_batch(v, m, quads, count, st->kept);
    } else {
        for (uint32_t i = 0; i < count; ++i) {
            rastello_quad *q = quads[i];
            // The first quad always goes on: later stages take their tile and plane from it.
            if (v->run(v, m, q) || i == 0) st->kept[n++] = q;
        }
    }
    if (n) s->next->run(s->next, st->kept, n);
}

void shade_destroy(rastello_quad_stage *s) {
    rastello_free_fs_texture_columns(reinterpret_cast<shade_stage *>(s)->columns);
    free(s);
}

}  // namespace

rastello_fs_variant *rastello_find_fs_variant(rastello_shader *shader, bool stipple) {
    for (rastello_fs_variant *v = shader->variants; v; v = v->next)
        if (v->key_stipple == stipple) return v;
    auto *v = static_cast<rastello_fs_variant *>(util_zalloc(sizeof(rastello_fs_variant)));
    if (!v) return nullptr;
    v->prepare = variant_prepare;
    v->run = rastello_fs_run_interpreted;
    v->destroy = variant_destroy;
    v->key_stipple = stipple;
    if (stipple) {
        v->program = util_add_stipple_to_fragment_shader(shader->tokens, &v->stipple_sampler_unit);
    } else {
        v->program = zirc_copy_tokens(shader->tokens);
    }
    if (!v->program) {
        free(v);
        return nullptr;
    }
    zirc_scan_shader(v->program, &v->summary);
    find_output_roles(v);
    v->run_batch = run_interpreted_batch;
    if (plan_copy(v)) {
        v->copies_only = 1;
        v->run = copy_run;
        v->run_batch = copy_batch;
    } else if (rastello_plan_fs_texture(v)) {
        v->run = rastello_fs_texture_run_for_cpu();
        v->run_batch = rastello_fs_texture_batch_for_cpu();
        v->run_blend8 = rastello_fs_texture_blend8_for_cpu();
    }
    v->next = shader->variants;
    shader->variants = v;
    return v;
}

rastello_quad_stage *rastello_new_shade_stage(rastello_context *ctx) {
    auto *st = static_cast<shade_stage *>(util_zalloc(sizeof(shade_stage)));
    if (!st) return nullptr;
    st->base.ctx = ctx;
    st->base.begin = shade_begin;
    st->base.run = shade_run;
    st->base.destroy = shade_destroy;
    return &st->base;
}

void rastello_choose_quad_chain(rastello_context *ctx) {
    const pipe_depth_stencil_alpha_desc *dsa = ctx->depth_stencil;
    const rastello_fs_variant *v = ctx->fs_variant;
    const bool early = dsa && pipe_bits_get(dsa->depth, PIPE_DEPTH_ENABLED) && ctx->zsbuf &&
                       !pipe_bits_get(dsa->alpha, PIPE_ALPHA_ENABLED) && v && !v->summary.has_kill &&
                       !v->summary.fs_writes_depth && !v->summary.fs_writes_stencil;
    if (early) {
        ctx->early_stage->next = ctx->depth_stage;
        ctx->depth_stage->next = ctx->shade_stage;
        ctx->shade_stage->next = ctx->blend_stage;
        ctx->first_stage = ctx->early_stage;
    } else {
        ctx->shade_stage->next = ctx->depth_stage;
        ctx->depth_stage->next = ctx->blend_stage;
        ctx->first_stage = ctx->shade_stage;
    }
}
