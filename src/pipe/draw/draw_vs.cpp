// Vertex programs on the interpreter: creation and binding, the fetch step, four-lane
// shading and the fused fetch-shade-emit variants.
#include <stdlib.h>
#include <string.h>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "pipe/draw/draw_private.h"
#include "pipe/draw/translate.h"
#include "pipe/zirc/zirc_parse.h"
#include "pipe/zirc/zirc_print.h"

namespace {

// Runs vertex programs four vertices at a time and moves their data between vertex buffers,
// interpreter registers and output vertices. A program is scanned once at creation, and the slots
// found then steer later runs. Fetching goes through cached translate objects into 16-byte slots,
// which draw_vs_run loads into register lanes, shades and stores back in place or into an emit
// target. A variant joins fetch, shading, viewport work and emit over its own scratch buffer.
// Programs share the module's interpreter, so each run first makes sure that its own tokens are
// bound.
uint32_t find_output(const zirc_shader_summary &s, uint32_t name, uint32_t index) {
    for (uint32_t i = 0; i < s.output_count && i < ZIRC_SCAN_MAX_IO; ++i)
        if (s.output_names[i] == name && s.output_name_indices[i] == index) return i;
    return DRAW_SLOT_NONE;
}

// The result indexes the machine's system_values array, hence the second bound on the search.
uint32_t find_system_value(const zirc_shader_summary &s, uint32_t name) {
    for (uint32_t i = 0; i < s.system_value_count && i < ZIRC_INTERP_SYSTEM_VALUES; ++i)
        if (s.system_value_names[i] == name) return i;
    return DRAW_SLOT_NONE;
}

// Registers can be used beyond the declared count: a highest index of 5 with 3 declared gives 6.
// The cap holds for inputs too, and for outputs it keeps the plan array in draw_vs_run within
// bounds.
uint32_t register_count(const zirc_shader_summary &s, zirc_file file, uint32_t declared) {
    const int32_t hi = s.highest_index[file];
    uint32_t n = hi >= 0 ? static_cast<uint32_t>(hi) + 1 : 0;
    if (declared > n) n = declared;
    return n < DRAW_MAX_SHADER_OUTPUTS ? n : DRAW_MAX_SHADER_OUTPUTS;
}

// Frees only what the variant owns. Its fetch and emit translates come from the module's caches
// and may serve other variants.
void destroy_variant(draw_vs_variant *v) {
    if (!v) return;
    free(v->temp);
    free(v);
}

// The first channel that is not void decides. Pure integers keep an integer register format so
// that their bits reach the shader unconverted; everything else, an unknown format included, is
// fetched as float.
pipe_format fetch_output_format(pipe_format input) {
    const util_format_desc *d = util_format_get_desc(input);
    if (d) {
        for (uint32_t c = 0; c < 4; ++c) {
            if (d->channel[c].type == UTIL_FORMAT_TYPE_VOID) continue;
            if (d->channel[c].pure_integer)
                return d->channel[c].type == UTIL_FORMAT_TYPE_SIGNED ? PIPE_FORMAT_R32G32B32A32_SINT
                                                                      : PIPE_FORMAT_R32G32B32A32_UINT;
            break;
        }
    }
    return PIPE_FORMAT_R32G32B32A32_FLOAT;
}

// Room for count vertices (rounded up to whole lanes of four) in a reusable buffer.
bool reserve_temp(void **buffer, uint32_t *capacity, uint32_t count, uint32_t stride) {
    // Five vertices reserve room for 8. Capacity counts vertices, not bytes, so a buffer must be
    // used with the same stride each time.
    const uint32_t need = (count + 3u) & ~3u;
    if (need <= *capacity) return true;
    // The new block is obtained before the old one is freed, so a failure leaves buffer and
    // capacity as they were. Old contents are not carried over.
    void *p = malloc(size_t{need} * stride);
    if (!p) return false;
    free(*buffer);
    *buffer = p;
    *capacity = need;
    return true;
}

}  // namespace

namespace {

// The largest index whose every attribute lies inside the slot's mapped bytes, when the
// driver told the module how many there are; all ones when nothing limits it. A slot too
// small for one vertex gives no data at all.
uint32_t slot_max_index(const draw_module *draw, uint32_t slot, bool *empty) {
    *empty = false;
    const uint32_t size = draw->vertex_data[slot].size;
    const pipe_vertex_buffer_binding &b = draw->vertex_buffers[slot];
    // A missing mapping or a size of 0 means that the limit is unknown, not that the slot is
    // empty.
    if (!draw->vertex_data[slot].ptr || size == 0) return 0xFFFFFFFFu;
    uint64_t end = 0;
    for (uint32_t i = 0; i < draw->layout_count; ++i) {
        const pipe_vertex_attribute &a = draw->layout[i];
        if (a.vertex_buffer_index != slot) continue;
        const util_format_desc *d = util_format_get_desc(a.src_format);
        // The end of this attribute inside a vertex; the largest end over the slot's attributes is
        // what one vertex needs, which can be less than the stride.
        const uint64_t e = uint64_t{a.src_offset} + (d ? d->block_bits / 8 : 0);
        if (e > end) end = e;
    }
    const uint64_t need = uint64_t{b.buffer_offset} + end;
    if (need > size) {
        *empty = true;
        return 0;
    }
    // With stride 0 each index reads the same bytes, which were just found to fit.
    if (b.stride == 0) return 0xFFFFFFFFu;
    // With 100 bytes, buffer offset 4, attributes ending at byte 28 and stride 32, need is 32 and
    // the result is (100 - 32) / 32 = 2. Vertex 2 ends at byte 4 + 64 + 28 = 96, while vertex 3
    // would end at 128.
    const uint64_t max = (size - need) / b.stride;
    return max < 0xFFFFFFFFull ? static_cast<uint32_t>(max) : 0xFFFFFFFFu;
}

// Slot data of n vertices (four floats each, stride apart) into the lanes of a register.
void gather_lanes(zirc_reg &r, const uint8_t *v, uint32_t stride, uint32_t n) {
#if defined(__SSE__)
    if (n == 4) {
        // Vertex slots need not be 16-byte aligned, as a module vertex has a 36-byte header, so
        // these loads are unaligned. The register side uses aligned stores and relies on the
        // alignment of zirc_reg.
        __m128 a = _mm_loadu_ps(reinterpret_cast<const float *>(v));
        __m128 b = _mm_loadu_ps(reinterpret_cast<const float *>(v + stride));
        __m128 c = _mm_loadu_ps(reinterpret_cast<const float *>(v + 2 * size_t{stride}));
        __m128 d = _mm_loadu_ps(reinterpret_cast<const float *>(v + 3 * size_t{stride}));
        // Before the transpose each row is one vertex's x y z w; after it each row is one
        // component across four vertices, as the registers want it.
        _MM_TRANSPOSE4_PS(a, b, c, d);
        _mm_store_ps(r.c[0].f, a);
        _mm_store_ps(r.c[1].f, b);
        _mm_store_ps(r.c[2].f, c);
        _mm_store_ps(r.c[3].f, d);
        return;
    }
#endif
    // A short last group fills only its first n lanes. The others keep older values, which does no
    // harm because the scatter functions also store just n lanes.
    for (uint32_t lane = 0; lane < n; ++lane) {
        float in[4];
        memcpy(in, v + size_t{lane} * stride, 16);
        for (int k = 0; k < 4; ++k) r.c[k].f[lane] = in[k];
    }
}

// The lanes of a register back into the slot data of n vertices.
void scatter_lanes(const zirc_reg &r, uint8_t *v, uint32_t stride, uint32_t n) {
#if defined(__SSE__)
    if (n == 4) {
        __m128 a = _mm_load_ps(r.c[0].f), b = _mm_load_ps(r.c[1].f), c = _mm_load_ps(r.c[2].f),
               d = _mm_load_ps(r.c[3].f);
        _MM_TRANSPOSE4_PS(a, b, c, d);
        _mm_storeu_ps(reinterpret_cast<float *>(v), a);
        _mm_storeu_ps(reinterpret_cast<float *>(v + stride), b);
        _mm_storeu_ps(reinterpret_cast<float *>(v + 2 * size_t{stride}), c);
        _mm_storeu_ps(reinterpret_cast<float *>(v + 3 * size_t{stride}), d);
        return;
    }
#endif
    // Writing stops after n vertices, so the tail of a run does not touch memory behind its last
    // vertex.
    for (uint32_t lane = 0; lane < n; ++lane) {
        const float out[4] = {r.c[0].f[lane], r.c[1].f[lane], r.c[2].f[lane], r.c[3].f[lane]};
        memcpy(v + size_t{lane} * stride, out, 16);
    }
}

// As scatter_lanes, each component clamped to [0, 1]; a NaN passes unchanged.
void scatter_lanes_clamped(const zirc_reg &r, uint8_t *v, uint32_t stride, uint32_t n) {
    // Clamping goes through a copy, which leaves the machine's output register unchanged.
    zirc_reg clamped;
#if defined(__SSE__)
    // max(0, c) is 0 only when 0 > c and min(1, .) is 1 only when 1 < c: an unordered compare
    // is false, so a NaN comes through both as it is, and -0 stays -0.
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    for (uint32_t k = 0; k < 4; ++k)
        _mm_store_ps(clamped.c[k].f, _mm_min_ps(one, _mm_max_ps(zero, _mm_load_ps(r.c[k].f))));
#else
    for (uint32_t k = 0; k < 4; ++k) {
        for (uint32_t lane = 0; lane < 4; ++lane) {
            float c = r.c[k].f[lane];
            if (c < 0.0f) c = 0.0f;
            else if (c > 1.0f) c = 1.0f;
            clamped.c[k].f[lane] = c;
        }
    }
#endif
    scatter_lanes(clamped, v, stride, n);
}

}  // namespace

// The fetch functions call this before every run, because the buffers and max_fetch_index belong
// to the current draw while the translate object is kept across draws.
void draw_bind_translate_buffers(draw_module *draw, translate *t) {
    for (uint32_t slot = 0; slot < draw->vertex_buffer_count; ++slot) {
        const pipe_vertex_buffer_binding &b = draw->vertex_buffers[slot];
        // Mapped data takes precedence over the binding's user pointer.
        const void *data = draw->vertex_data[slot].ptr ? draw->vertex_data[slot].ptr : b.user_buffer;
        bool empty;
        // Per-instance elements are bounded by the buffer alone; per-vertex ones also by the
        // draw's vertex range, which leaves the instance attributes out.
        const uint32_t max_instance = slot_max_index(draw, slot, &empty);
        const uint32_t max_vertex = max_instance < draw->max_fetch_index ? max_instance : draw->max_fetch_index;
        // A slot without data, or too small for one vertex, is bound as null rather than as an
        // offset from nothing.
        const uint8_t *p = data && !empty ? static_cast<const uint8_t *>(data) + b.buffer_offset : nullptr;
        t->set_buffer(t, slot, p, b.stride, max_vertex, max_instance);
    }
}

// ---- programs ----

draw_vertex_program *draw_new_vertex_shader(draw_module *draw, const pipe_shader_desc *desc) {
    if (!desc || !desc->tokens) return nullptr;
    if (draw->dump_vs) zirc_print_tokens(desc->tokens);
    // Zeroed memory gives the program an empty variant list and a replacement cursor of 0.
    auto *vs = static_cast<draw_vertex_program *>(calloc(1, sizeof(draw_vertex_program)));
    if (!vs) return nullptr;
    vs->draw = draw;
    // The program keeps its own copy of the tokens, released in draw_delete_vertex_shader. The
    // address of this copy also serves as the program's identity on the shared interpreter.
    vs->tokens = zirc_copy_tokens(desc->tokens);
    if (!vs->tokens) {
        free(vs);
        return nullptr;
    }
    zirc_scan_shader(vs->tokens, &vs->info);
    vs->stream_output = desc->stream_output;
    vs->machine = draw->vs_machine;
    const zirc_shader_summary &s = vs->info;
    vs->position_output = find_output(s, ZIRC_SEMANTIC_POSITION, 0);
    vs->edgeflag_output = find_output(s, ZIRC_SEMANTIC_EDGEFLAG, 0);
    vs->clipvertex_output = find_output(s, ZIRC_SEMANTIC_CLIPVERTEX, 0);
    // A program that writes no clip vertex has its user planes tested against the position.
    if (vs->clipvertex_output == DRAW_SLOT_NONE) vs->clipvertex_output = vs->position_output;
    vs->viewport_index_output = DRAW_SLOT_NONE;
    // Unlike the lookups above, this takes the first viewport-index output whatever its semantic
    // index.
    for (uint32_t i = 0; i < s.output_count && i < ZIRC_SCAN_MAX_IO; ++i)
        if (s.output_names[i] == ZIRC_SEMANTIC_VIEWPORT_INDEX) {
            vs->viewport_index_output = i;
            break;
        }
    for (uint32_t i = 0; i < 2; ++i) {
        // Without a written distance the slot names the position: "no distances present".
        vs->clipdistance_output[i] = find_output(s, ZIRC_SEMANTIC_CLIPDIST, i);
        if (vs->clipdistance_output[i] == DRAW_SLOT_NONE) vs->clipdistance_output[i] = vs->position_output;
        // Cull distances have no such fallback: a missing one stays DRAW_SLOT_NONE.
        vs->culldistance_output[i] = find_output(s, ZIRC_SEMANTIC_CULLDIST, i);
    }
    vs->num_inputs = register_count(s, ZIRC_FILE_INPUT, s.input_count);
    vs->num_outputs = register_count(s, ZIRC_FILE_OUTPUT, s.output_count);
    vs->instance_id_input = DRAW_SLOT_NONE;
    // The instance id can arrive as an ordinary input, filled by the fetch step, or as a system
    // value, filled in draw_vs_run. Both are recorded separately.
    for (uint32_t i = 0; i < s.input_count && i < ZIRC_SCAN_MAX_IO; ++i)
        if (s.input_names[i] == ZIRC_SEMANTIC_INSTANCEID) {
            vs->instance_id_input = i;
            break;
        }
    vs->sv_instance_id = s.reads_instance_id ? find_system_value(s, ZIRC_SEMANTIC_INSTANCEID) : DRAW_SLOT_NONE;
    vs->sv_vertex_id = s.reads_vertex_id ? find_system_value(s, ZIRC_SEMANTIC_VERTEXID) : DRAW_SLOT_NONE;
    vs->sv_vertex_id_nobase =
        s.reads_vertex_id_nobase ? find_system_value(s, ZIRC_SEMANTIC_VERTEXID_NOBASE) : DRAW_SLOT_NONE;
    vs->sv_base_vertex = s.reads_base_vertex ? find_system_value(s, ZIRC_SEMANTIC_BASEVERTEX) : DRAW_SLOT_NONE;
    // Front and back colors are marked here, so that draw_vs_run can clamp them when the raster
    // state asks for it.
    for (uint32_t i = 0; i < s.output_count && i < DRAW_MAX_SHADER_OUTPUTS; ++i)
        vs->color_output[i] = s.output_names[i] == ZIRC_SEMANTIC_COLOR || s.output_names[i] == ZIRC_SEMANTIC_BCOLOR;
    return vs;
}

void draw_use_vertex_shader(draw_module *draw, draw_vertex_program *vs) {
    // The flush has to come before the switch, while the module still holds the program that the
    // pending work was set up with.
    draw_flush_module(draw, DRAW_FLUSH_STATE_CHANGE);
    draw->vs = vs;
    if (!vs) {
        draw->vs_outputs = 0;
        return;
    }
    // The module keeps copies of these slots, so they must be refreshed together with the program
    // pointer.
    draw->vs_outputs = vs->num_outputs;
    draw->vs_position = vs->position_output;
    draw->vs_edgeflag = vs->edgeflag_output;
    draw->vs_clipvertex = vs->clipvertex_output;
    draw->vs_clipdistance[0] = vs->clipdistance_output[0];
    draw->vs_clipdistance[1] = vs->clipdistance_output[1];
    draw_vs_prepare(vs);
    draw_update_clip_flags(draw);
    draw->bypass_viewport = draw_vs_window_space_position(draw) || draw->identity_viewport;
}

void draw_delete_vertex_shader(draw_module *draw, draw_vertex_program *vs) {
    if (!vs) return;
    // A bound program is unbound first, which also flushes, so the module is not left pointing at
    // freed memory.
    if (draw->vs == vs) draw_use_vertex_shader(draw, nullptr);
    for (uint32_t i = 0; i < vs->variant_count; ++i) destroy_variant(vs->variants[i]);
    // The interpreter recognizes a program by its token address. Left bound, it would hold a
    // dangling pointer, and a later program whose tokens landed at that address would be taken as
    // already bound.
    if (vs->machine && vs->machine->tokens == vs->tokens) zirc_interp_bind_program(vs->machine, nullptr, nullptr);
    zirc_free_tokens(vs->tokens);
    free(vs);
}

// Binding is skipped when the machine already holds these tokens, so calling this before every run
// costs one comparison.
void draw_vs_prepare(draw_vertex_program *vs) {
    if (vs->machine->tokens != vs->tokens) zirc_interp_bind_program(vs->machine, vs->tokens, vs->draw->vs_sampler);
}

namespace {

// How a run stores one output of every group of four vertices, chosen once for the run.
enum class output_store : uint8_t { plain, clamped, clipped };
// One store per group of four. The register pointer stays valid for the whole run, since the
// machine rewrites the same output registers for each group.
struct output_step {
    const zirc_reg *reg;
    uint32_t at;    // byte offset in the group's first vertex
    uint32_t slot;  // the position's slot for the clip test of module vertices
    output_store store;
};

// The run of the program's transform form into an emit target, when the bound program has
// the form, reads only fetched inputs and writes every output the target takes.
bool transform_run_of(draw_vertex_program *vs, const uint8_t *verts, uint32_t count, uint32_t stride,
                      uint32_t slot_offset, const draw_vs_emit_target &target, bool clamp, draw_transform_run *run) {
    zirc_vertex_transform form;
    // The form must write the program's position and read it from an input that the fetch step
    // supplies; otherwise the interpreter does the run.
    if (!zirc_interp_vertex_transform(vs->machine, &form) || form.output != vs->position_output ||
        form.input >= vs->num_inputs)
        return false;
    uint32_t stored = 1;  // the position
    run->copy_count = 0;
    for (uint32_t k = 0; k < form.copy_count; ++k) {
        const uint32_t j = form.copy_input[k], o = form.copy_output[k];
        if (j >= vs->num_inputs) return false;
        // A copied output that the target does not take needs no store and is left out of the
        // tally.
        if (o >= vs->num_outputs || target.offset[o] == DRAW_SLOT_NONE) continue;
        run->from[run->copy_count] = slot_offset + 16 * j;
        run->at[run->copy_count] = target.offset[o];
        run->clamp[run->copy_count] = clamp && vs->color_output[o];
        ++run->copy_count;
        ++stored;
    }
    // The form must cover exactly what the target takes. If the target takes the position and two
    // more outputs but the form copies only one of them, 2 differs from 3 and the interpreter runs
    // instead.
    uint32_t taken = 0;
    for (uint32_t j = 0; j < vs->num_outputs; ++j) taken += target.offset[j] != DRAW_SLOT_NONE;
    if (stored != taken) return false;
    memcpy(run->rows, form.rows, sizeof form.rows);
    run->in = verts;
    run->in_stride = stride;
    run->position_input = slot_offset + 16 * form.input;
    run->out = target.vertices;
    run->out_stride = target.stride;
    run->position_at = target.offset[vs->position_output];
    run->count = count;
    return true;
}

}  // namespace

// Inputs are read from verts at slot_offset. Without a target the outputs overwrite them there, so
// the stride must have room for the larger of both sets. The result is true when the clip step
// reported a nonzero mask; without a clip test it is false.
bool draw_vs_run(draw_vertex_program *vs, uint8_t *verts, uint32_t count, uint32_t stride, uint32_t slot_offset,
                 const uint32_t *elts, uint32_t start, const draw_clip_test *clip, const draw_vs_emit_target *target) {
    draw_module *draw = vs->draw;
    zirc_interp *m = vs->machine;
    draw_vs_prepare(vs);
    zirc_interp_set_constants(m, draw->vs_constants, draw->vs_constant_sizes);
    // All four lanes get the same value, as a run belongs to a single instance.
    if (vs->sv_instance_id != DRAW_SLOT_NONE)
        for (uint32_t &lane : m->system_values[vs->sv_instance_id].u) lane = draw->instance_id;
    const uint32_t bias = static_cast<uint32_t>(draw->index_bias);
    const uint32_t inputs = vs->num_inputs, outputs = vs->num_outputs;
    const bool clamp = draw->raster && (draw->raster->flags & PIPE_RASTER_CLAMP_VERTEX_COLOR);
    // The short cut needs both an emit target and a clip test that offers a window transform. If
    // the program does not fit the form, the general loop below does the work.
    if (target && clip && clip->window_transform) {
        draw_transform_run run;
        if (transform_run_of(vs, verts, count, stride, slot_offset, *target, clamp, &run))
            return clip->window_transform(clip, run) != 0;
    }
    const uint32_t clipped_output = clip ? vs->position_output : DRAW_SLOT_NONE;
    // Tested once here so that programs without these values skip the per-lane loop entirely.
    const bool vertex_ids = vs->sv_vertex_id != DRAW_SLOT_NONE || vs->sv_vertex_id_nobase != DRAW_SLOT_NONE ||
                            vs->sv_base_vertex != DRAW_SLOT_NONE;
    // Outputs go to the emit target's vertices where there is one, else back into the
    // module's vertices, each output in its own slot; the clip test stores the position.
    output_step plan[DRAW_MAX_SHADER_OUTPUTS];
    // Outputs that the target leaves out do not advance the step count, so their plan entry is
    // reused by the next output.
    uint32_t steps = 0;
    for (uint32_t j = 0; j < outputs; ++j) {
        output_step &step = plan[steps];
        step.reg = &m->outputs[j];
        step.slot = 0;
        if (target) {
            step.at = target->offset[j];
            if (step.at == DRAW_SLOT_NONE) continue;
        } else {
            step.at = slot_offset + 16 * j;
        }
        if (j == clipped_output) {
            step.store = output_store::clipped;
            if (!target) {
                // For module vertices the clip routine gets the start of the vertex and the
                // position's slot, since it needs the header as well as the slot; for a target it
                // gets the position's own address.
                step.at = 0;
                step.slot = j;
            }
        } else {
            step.store = clamp && vs->color_output[j] ? output_store::clamped : output_store::plain;
        }
        ++steps;
    }
    uint8_t *const out_first = target ? target->vertices : verts;
    const uint32_t out_stride = target ? target->stride : stride;
    const draw_clip_lanes_fn clip_lanes = !clip ? nullptr : target ? clip->window_lanes : clip->lanes;
    uint32_t masks = 0;
    // Six vertices run as a group of 4 and a group of 2.
    for (uint32_t o = 0; o < count; o += 4) {
        const uint32_t n = count - o < 4 ? count - o : 4;
        uint8_t *group = verts + size_t{o} * stride + slot_offset;
        for (uint32_t lane = 0; vertex_ids && lane < n; ++lane) {
            // The vertex id is the fetched index, the element plus the draw's base vertex.
            const uint32_t index = elts ? elts[o + lane] : start + o + lane;
            // With element 5 and base vertex 100 the fetched index is 105: the vertex id is 105,
            // the id without base is 5 and the base is 100. Unsigned wraparound makes this hold
            // for negative biases too.
            if (vs->sv_vertex_id != DRAW_SLOT_NONE) m->system_values[vs->sv_vertex_id].u[lane] = index;
            if (vs->sv_vertex_id_nobase != DRAW_SLOT_NONE)
                m->system_values[vs->sv_vertex_id_nobase].u[lane] = index - bias;
            if (vs->sv_base_vertex != DRAW_SLOT_NONE) m->system_values[vs->sv_base_vertex].u[lane] = bias;
        }
        // All inputs are in registers before any output is stored, which is what lets outputs
        // replace inputs in the same memory.
        for (uint32_t j = 0; j < inputs; ++j) gather_lanes(m->inputs[j], group + 16 * j, stride, n);
        zirc_interp_run(m);
        uint8_t *const out = out_first + size_t{o} * out_stride;
        for (uint32_t k = 0; k < steps; ++k) {
            const output_step &step = plan[k];
            switch (step.store) {
            case output_store::plain: scatter_lanes(*step.reg, out + step.at, out_stride, n); break;
            case output_store::clamped: scatter_lanes_clamped(*step.reg, out + step.at, out_stride, n); break;
            case output_store::clipped:
                masks |= clip_lanes(clip, *step.reg, out + step.at, out_stride, step.slot, n);
                break;
            }
        }
    }
    return masks != 0;
}

// ---- fetch ----

draw_fetch *draw_new_fetch(draw_module *draw) {
    auto *f = static_cast<draw_fetch *>(calloc(1, sizeof(draw_fetch)));
    if (!f) return nullptr;
    f->draw = draw;
    f->cache = translate_cache_create();
    if (!f->cache) {
        free(f);
        return nullptr;
    }
    return f;
}

// Translate objects go with the cache, so current is not freed by itself.
void draw_free_fetch(draw_fetch *f) {
    if (!f) return;
    translate_cache_free(f->cache);
    free(f);
}

// Must run before the fetch functions, and again when the layout, input count or vertex size
// changes. It describes the fetch and selects a matching translate object.
void draw_fetch_prepare(draw_fetch *f, uint32_t input_count, uint32_t vertex_size, uint32_t instance_id_input) {
    draw_module *draw = f->draw;
    translate_desc desc{};
    desc.output_stride = vertex_size;
    uint32_t n = draw->layout_count + (instance_id_input != DRAW_SLOT_NONE ? 1 : 0);
    // Inputs beyond the attributes the layout supplies get no element, and attributes beyond the
    // program's inputs are not fetched.
    if (input_count < n) n = input_count;
    if (n > TRANSLATE_MAX_ELEMENTS) n = TRANSLATE_MAX_ELEMENTS;
    uint32_t attribute = 0;
    for (uint32_t i = 0; i < n; ++i) {
        translate_element &e = desc.element[i];
        // Input i lands in slot i, wherever an instance-id input sits among them.
        e.output_offset = DRAW_VERTEX_HEADER_SIZE + DRAW_VERTEX_SLOT_SIZE * i;
        if (i == instance_id_input) {
            e.kind = TRANSLATE_ELEMENT_INSTANCE_ID;
            e.input_format = PIPE_FORMAT_R32_USCALED;
            e.output_format = PIPE_FORMAT_R32_USCALED;
            continue;
        }
        // The attribute counter moves only for real attributes. With the instance id at input 1,
        // inputs 0 and 2 take layout entries 0 and 1.
        const pipe_vertex_attribute &a = draw->layout[attribute++];
        e.kind = TRANSLATE_ELEMENT_ATTRIBUTE;
        e.input_format = a.src_format;
        e.input_buffer = a.vertex_buffer_index & 0xFFu;
        e.input_offset = a.src_offset & 0xFFFFFFu;
        e.instance_divisor = a.instance_divisor;
        e.output_format = fetch_output_format(a.src_format);
    }
    desc.nr_elements = n;
    f->vertex_size = vertex_size;
    // Repeated preparation with an equal description keeps the current object and avoids the cache
    // lookup.
    if (f->current && translate_desc_key_equal(f->current->desc, desc)) return;
    // If no object can be had, current becomes null and the run functions return without writing.
    f->current = translate_cache_find(f->cache, &desc);
}

void draw_fetch_run(draw_fetch *f, const uint32_t *elts, uint32_t count, void *output) {
    if (!f->current) return;
    draw_bind_translate_buffers(f->draw, f->current);
    f->current->run_indexed32(f->current, elts, count, f->draw->start_instance, f->draw->instance_id, output);
}

void draw_fetch_run_linear(draw_fetch *f, uint32_t start, uint32_t count, void *output) {
    if (!f->current) return;
    draw_bind_translate_buffers(f->draw, f->current);
    f->current->run_linear(f->current, start, count, f->draw->start_instance, f->draw->instance_id, output);
}

// ---- fused variants ----

namespace {

// A one-entry shortcut in front of the cache. The last pointer moves only on success, so a failed
// lookup does not lose the previous object.
translate *find_cached(translate **last, translate_cache *cache, const translate_desc &desc) {
    if (*last && translate_desc_key_equal((*last)->desc, desc)) return *last;
    translate *t = translate_cache_find(cache, &desc);
    if (t) *last = t;
    return t;
}

// Builds two translations around the shader: vertex buffers to scratch slots, and scratch slots to
// the back end's layout. The variant starts without scratch memory; variant_run allocates it on
// demand.
draw_vs_variant *create_variant(draw_vertex_program *vs, const draw_vs_variant_key &key) {
    draw_module *draw = vs->draw;
    auto *v = static_cast<draw_vs_variant *>(calloc(1, sizeof(draw_vs_variant)));
    if (!v) return nullptr;
    memcpy(&v->key, &key, draw_vs_variant_key_size(key));
    v->program = vs;
    v->draw = draw;
    // The key word holds the input count in bits 8-15 and the output count in bits 16-23;
    // variant_run reads bits 24 and 25 as viewport and clip.
    const uint32_t inputs = (key.word >> 8) & 0xFFu, outputs = (key.word >> 16) & 0xFFu;
    uint32_t slots = draw_total_outputs(draw);
    // Outputs replace inputs in the scratch vertex, so it is sized for the larger set: 3 inputs
    // and 5 outputs give 5 slots, a stride of 80 bytes.
    if (inputs > slots) slots = inputs;
    v->temp_stride = slots * 16;

    translate_desc fetch{};
    fetch.output_stride = v->temp_stride;
    fetch.nr_elements = inputs;
    for (uint32_t i = 0; i < inputs; ++i) {
        translate_element &e = fetch.element[i];
        e.kind = TRANSLATE_ELEMENT_ATTRIBUTE;
        e.input_format = static_cast<pipe_format>(key.element[i].input_format);
        e.input_buffer = key.element[i].input_buffer & 0xFFu;
        e.input_offset = key.element[i].input_offset & 0xFFFFFFu;
        e.output_format = PIPE_FORMAT_R32G32B32A32_FLOAT;
        // Scratch vertices have no header, so slot i starts at 16 * i and variant_run passes a
        // slot offset of 0.
        e.output_offset = 16 * i;
    }
    translate_desc emit{};
    emit.output_stride = key.output_stride;
    emit.nr_elements = outputs;
    for (uint32_t j = 0; j < outputs; ++j) {
        translate_element &e = emit.element[j];
        const uint32_t format = key.element[j].emit_format;
        e.kind = TRANSLATE_ELEMENT_ATTRIBUTE;
        if (format == EMIT_1F_PSIZE) {
            // Point size is read from buffer 1, which variant_run binds with stride 0 so that
            // every vertex gets the same value.
            e.input_buffer = 1;
            e.input_format = PIPE_FORMAT_R32_FLOAT;
            e.output_format = PIPE_FORMAT_R32_FLOAT;
        } else {
            // The low byte of output is the source slot and the bits above it the destination
            // offset: 0x1003 reads scratch byte 48 and writes at byte 16 of the emitted vertex.
            e.input_offset = (key.element[j].output & 0xFFu) * 16;
            e.input_format = PIPE_FORMAT_R32G32B32A32_FLOAT;
            e.output_format = draw_emit_pipe_format(format);
        }
        e.output_offset = key.element[j].output >> 8;
    }
    v->fetch = find_cached(&draw->last_fetch, draw->fetch_cache, fetch);
    v->emit = find_cached(&draw->last_emit, draw->emit_cache, emit);
    if (!v->fetch || !v->emit) {
        free(v);
        return nullptr;
    }
    return v;
}

// Fetches, shades, applies the viewport and emits, in that order. The vertex buffers must have
// been bound on the fetch object beforehand, through draw_vs_variant_set_buffer.
void variant_run(draw_vs_variant *v, const uint32_t *elts, uint32_t start, uint32_t count, void *output) {
    draw_module *draw = v->draw;
    if (!reserve_temp(&v->temp, &v->temp_capacity, count, v->temp_stride)) return;
    uint8_t *temp = static_cast<uint8_t *>(v->temp);
    if (elts) v->fetch->run_indexed32(v->fetch, elts, count, draw->start_instance, draw->instance_id, temp);
    else v->fetch->run_linear(v->fetch, start, count, draw->start_instance, draw->instance_id, temp);
    // No clip test is passed, so the return value carries nothing and is ignored; the outputs land
    // back in the scratch vertices.
    draw_vs_run(v->program, temp, count, v->temp_stride, 0, elts, start, nullptr);
    const bool clip = (v->key.word >> 25) & 1u, viewport = (v->key.word >> 24) & 1u;
    const uint32_t pos = v->program->position_output, vpi = v->program->viewport_index_output;
    if ((clip || viewport) && pos != DRAW_SLOT_NONE) {
        for (uint32_t i = 0; i < count; ++i) {
            float *p = reinterpret_cast<float *>(temp + size_t{i} * v->temp_stride + 16 * pos);
            uint32_t index = 0;
            if (vpi != DRAW_SLOT_NONE) {
                // The index is copied as raw bits because the shader writes an integer into a
                // float slot. Values out of range select viewport 0.
                memcpy(&index, temp + size_t{i} * v->temp_stride + 16 * vpi, 4);
                if (index >= PIPE_MAX_VIEWPORTS) index = 0;
            }
            const draw_viewport &vp = draw->viewports[index];
            if (clip) {
                // The clip bit selects the perspective divide together with the viewport. With x =
                // 2, w = 4, scale 100 and translate 100, x becomes 2 * 0.25 * 100 + 100 = 150, and
                // w is replaced by its reciprocal 0.25.
                const float r = 1.0f / p[3];
                p[0] = p[0] * r * vp.scale[0] + vp.translate[0];
                p[1] = p[1] * r * vp.scale[1] + vp.translate[1];
                p[2] = p[2] * r * vp.scale[2] + vp.translate[2];
                p[3] = r;
            } else {
                // With only the viewport bit set the position is scaled and moved but not divided,
                // and w is left alone.
                p[0] = p[0] * vp.scale[0] + vp.translate[0];
                p[1] = p[1] * vp.scale[1] + vp.translate[1];
                p[2] = p[2] * vp.scale[2] + vp.translate[2];
            }
        }
    }
    // Kept in the variant because the emit step is given its address, not its value.
    v->point_size = draw->raster ? draw->raster->point_size : 1.0f;
    // Rebound for every run, as the scratch buffer can move when it grows and the emit object may
    // be shared. No index limit is needed: the run below reads just the count vertices reserved
    // above.
    v->emit->set_buffer(v->emit, 0, temp, v->temp_stride, 0xFFFFFFFFu, 0xFFFFFFFFu);
    v->emit->set_buffer(v->emit, 1, &v->point_size, 0, 0xFFFFFFFFu, 0xFFFFFFFFu);
    v->emit->run_linear(v->emit, 0, count, draw->start_instance, draw->instance_id, output);
}

}  // namespace

// A returned variant stays valid only until a later lookup replaces it or the program is deleted,
// so callers should not hold on to it across lookups.
draw_vs_variant *draw_vs_lookup_variant(draw_vertex_program *vs, const draw_vs_variant_key *key) {
    const uint32_t size = draw_vs_variant_key_size(*key);
    for (uint32_t i = 0; i < vs->variant_count; ++i)
        if (memcmp(&vs->variants[i]->key, key, size) == 0) return vs->variants[i];
    // The new variant is built before any old one is dropped, so a failure leaves the cache
    // unchanged.
    draw_vs_variant *v = create_variant(vs, *key);
    if (!v) return nullptr;
    if (vs->variant_count < DRAW_VS_VARIANT_CACHE) {
        vs->variants[vs->variant_count++] = v;
    } else {
        // A full cache is replaced in rotation. The cursor starts at 0 and is advanced first, so
        // entry 1 is the first to go.
        vs->last_replaced = (vs->last_replaced + 1) % DRAW_VS_VARIANT_CACHE;
        destroy_variant(vs->variants[vs->last_replaced]);
        vs->variants[vs->last_replaced] = v;
    }
    return v;
}

void draw_vs_variant_set_buffer(draw_vs_variant *v, uint32_t slot, const void *data, uint32_t stride,
                                uint32_t max_index) {
    // One limit serves both per-vertex and per-instance elements here, unlike in
    // draw_bind_translate_buffers.
    v->fetch->set_buffer(v->fetch, slot, data, stride, max_index, max_index);
}

void draw_vs_variant_run_linear(draw_vs_variant *v, uint32_t start, uint32_t count, void *output) {
    variant_run(v, nullptr, start, count, output);
}

void draw_vs_variant_run_elts(draw_vs_variant *v, const uint32_t *elts, uint32_t count, void *output) {
    // The start of 0 is unused: with an element list, both fetch and vertex ids follow the
    // elements.
    variant_run(v, elts, 0, count, output);
}
