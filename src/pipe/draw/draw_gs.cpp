// Geometry programs: creation and binding, input-primitive assembly, one interpreter run
// per input primitive, and the collected output vertices and primitive lengths.
#include <stdlib.h>
#include <string.h>

#include <initializer_list>

#include "pipe/draw/draw_private.h"

namespace {

// Gives the first output with this semantic name and index. The second bound keeps the search
// inside the summary's arrays when a program has more outputs than they hold.
uint32_t find_output(const zirc_shader_summary &s, uint32_t name, uint32_t index) {
    for (uint32_t i = 0; i < s.output_count && i < ZIRC_SCAN_MAX_IO; ++i)
        if (s.output_names[i] == name && s.output_name_indices[i] == index) return i;
    return DRAW_SLOT_NONE;
}

uint32_t property(const zirc_shader_summary &s, uint32_t p) { return s.property_values[p]; }

// Grows a buffer to at least `bytes`; false when the allocation fails.
bool reserve(void **buffer, size_t *capacity, size_t bytes) {
    // Buffers only grow, so a large draw's storage serves later, smaller ones.
    if (bytes <= *capacity) return true;
    // The new block is taken before the old one is freed, so a failure leaves buffer and capacity
    // as they were. Old contents are not copied, so the caller must fill the buffer anew.
    void *p = malloc(bytes);
    if (!p) return false;
    free(*buffer);
    *buffer = p;
    *capacity = bytes;
    return true;
}

// The state of one draw_gs_run call. Each input primitive goes through prim, which loads the
// registers, runs the program and appends the results at out; the two counters become the sizes of
// the draw passed on.
struct gs_run {
    draw_geometry_program *gs;
    zirc_interp *m;
    const draw_vertex_info *in;
    const zirc_shader_summary *vs_info;
    uint32_t out_vertex_size;
    uint8_t *out;  // next output vertex
    uint8_t *out_end;
    uint32_t emitted_vertices, emitted_primitives;

    // The vertex program's output slot of each geometry input, or DRAW_SLOT_NONE.
    uint32_t input_source[ZIRC_SCAN_MAX_IO];

    void fetch(const uint32_t *indices, uint32_t n) {
        const zirc_shader_summary &gi = gs->info;
        const uint32_t inputs = gi.input_count < 32 ? gi.input_count : 32;
        // Can't wrap, because draw_gs_run returns early when there are no vertices.
        const uint32_t max_index = in->count - 1;
        for (uint32_t v = 0; v < n; ++v) {
            // An index past the end reads the last vertex: with 8 vertices, index 12 reads vertex
            // 7.
            const draw_vertex *src = draw_vertex_at(in->verts, in->stride, indices[v] < max_index ? indices[v] : max_index);
            for (uint32_t j = 0; j < inputs; ++j) {
                // Every vertex has 32 input registers whatever the program uses, so input 1 of
                // vertex 2 is register 65.
                zirc_reg &r = m->inputs[v * 32 + j];
                // An input that no vertex program output feeds keeps these zeros.
                float value[4] = {0, 0, 0, 0};
                if (gi.input_names[j] == ZIRC_SEMANTIC_PRIMID) {
                    uint32_t id = gs->primitive_id;
                    // The id's bits are copied, not converted to float, so that the program can
                    // read them as an integer.
                    for (float &f : value) memcpy(&f, &id, 4);
                } else if (input_source[j] != DRAW_SLOT_NONE) {
                    memcpy(value, draw_vertex_slot(src, input_source[j]), 16);
                }
                // Only lane 0 is filled, and run reads only lane 0 back: one primitive is
                // processed at a time.
                for (uint32_t c = 0; c < 4; ++c) r.c[c].f[0] = value[c];
            }
        }
    }

    // Runs the program on the fetched primitive and copies out what it emitted.
    void run() {
        zirc_interp_run(m);
        uint32_t prims = zirc_interp_primitive_index(m);
        // With counts of 4, 4 and 2 and an index of 2, the third primitive was begun but not
        // ended, and prims becomes 3.
        if (prims < DRAW_GS_PRIMITIVE_COUNTS && gs->counts[prims] != 0) ++prims;  // a primitive left open
        if (prims > DRAW_GS_PRIMITIVE_COUNTS) prims = DRAW_GS_PRIMITIVE_COUNTS;
        const uint32_t outputs = m->vertex_output_count;
        uint32_t budget = gs->max_output_vertices;  // vertices one run may add to the buffer
        uint32_t reg = 0;
        for (uint32_t p = 0; p < prims; ++p) {
            uint32_t c = gs->counts[p];
            // The limit covers the whole run: with a limit of 6, primitives of 4 and 4 vertices
            // become 4 and 2, and later ones are skipped.
            if (c > budget) c = budget;
            budget -= c;
            // Empty primitives get no length. Every recorded one thus uses up budget, so a run
            // adds no more lengths than its vertex limit, which the room test in draw_gs_run
            // relies on.
            if (c == 0) continue;
            gs->lengths[emitted_primitives++] = c;
            // The machine's outputs lie end to end across primitives, so reg is not reset between
            // them: with 3 outputs, the fifth vertex starts at register 12. The end test keeps the
            // copy inside the space computed for the draw.
            for (uint32_t k = 0; k < c && out + out_vertex_size <= out_end; ++k, reg += outputs) {
                draw_vertex *dst = reinterpret_cast<draw_vertex *>(out);
                // Slots that the copy below doesn't reach stay zero.
                memset(dst, 0, out_vertex_size);
                dst->header = DRAW_VERTEX_HEADER_INIT;
                const uint32_t slots = outputs < gs->num_outputs ? outputs : gs->num_outputs;
                for (uint32_t j = 0; j < slots && reg + j < m->output_capacity; ++j) {
                    float *d = draw_vertex_slot(dst, j);
                    for (uint32_t ch = 0; ch < 4; ++ch) d[ch] = m->outputs[reg + j].c[ch].f[0];
                }
                out += out_vertex_size;
                ++emitted_vertices;
            }
        }
    }

    // The id is raised after the fetch, so the first primitive after a reset reads 0. It lives in
    // the program and counts on across draws until draw_reset_instance_counters.
    void prim(const uint32_t *indices, uint32_t n) {
        fetch(indices, n);
        ++gs->primitive_id;
        run();
    }
};

// Calls out(positions, n) for each input primitive of the draw's type over n vertices;
// positions count from the run's first vertex.
template <typename Out>
void assemble(uint32_t type, uint32_t n, uint32_t split, bool first_pv, Out out) {
    // Six positions are enough for the largest primitive, a triangle with adjacency. The array is
    // reused storage on the stack, so out must not keep the pointer.
    auto emit = [&](std::initializer_list<uint32_t> idx) {
        uint32_t v[6], k = 0;
        for (uint32_t i : idx) v[k++] = i;
        out(v, k);
    };
    switch (type) {
    case PIPE_PRIM_POINTS:
        for (uint32_t i = 0; i < n; ++i) emit({i});
        break;
    case PIPE_PRIM_LINES:
        for (uint32_t i = 1; i < n; i += 2) emit({i - 1, i});
        break;
    case PIPE_PRIM_LINE_STRIP:
    case PIPE_PRIM_LINE_LOOP:
        if (n < 2) break;
        for (uint32_t i = 1; i < n; ++i) emit({i - 1, i});
        // The closing line is added only when split is 0, so a piece of a divided loop isn't
        // closed on itself.
        if (type == PIPE_PRIM_LINE_LOOP && split == 0) emit({n - 1, 0});
        break;
    case PIPE_PRIM_TRIANGLES:
        for (uint32_t i = 2; i < n; i += 3) emit({i - 2, i - 1, i});
        break;
    case PIPE_PRIM_TRIANGLE_STRIP:
        for (uint32_t i = 2; i < n; ++i) {
            // Odd triangles swap two vertices to keep the winding of the even ones. The provoking
            // vertex decides which two: at i = 3 the result is 1, 3, 2 when it comes first and 2,
            // 1, 3 when it comes last.
            if (i % 2 == 0) emit({i - 2, i - 1, i});
            else if (first_pv) emit({i - 2, i, i - 1});
            else emit({i - 1, i - 2, i});
        }
        break;
    case PIPE_PRIM_TRIANGLE_FAN:
        for (uint32_t i = 2; i < n; ++i) {
            // The provoking vertex must be one that changes per triangle, so with the first-vertex
            // rule the centre goes last: 1, 2, 0 in place of 0, 1, 2, with the same winding.
            if (first_pv) emit({i - 1, i, 0});
            else emit({0, i - 1, i});
        }
        break;
    case PIPE_PRIM_LINES_ADJACENCY:
        for (uint32_t i = 3; i < n; i += 4) emit({i - 3, i - 2, i - 1, i});
        break;
    case PIPE_PRIM_LINE_STRIP_ADJACENCY:
        for (uint32_t i = 3; i < n; ++i) emit({i - 3, i - 2, i - 1, i});
        break;
    case PIPE_PRIM_TRIANGLES_ADJACENCY:
        for (uint32_t i = 5; i < n; i += 6) emit({i - 5, i - 4, i - 3, i - 2, i - 1, i});
        break;
    case PIPE_PRIM_TRIANGLE_STRIP_ADJACENCY:
        // (vertex 1, adjacent of edge 1-2, vertex 2, adjacent of edge 2-3, vertex 3, adjacent of edge 3-1).
        for (uint32_t t = 0; 2 * t + 5 < n; ++t) {
            // Triangle corners are the even positions, and the odd ones are adjacent vertices.
            // With 8 vertices, triangle 0 is 0, 1, 2, 6, 4, 3; triangle 1 has b = 2 and no
            // position 8, so ahead is 7 and the last-vertex order is 4, 0, 2, 5, 6, 7.
            const uint32_t b = 2 * t;
            const uint32_t ahead = b + 6 < n ? b + 6 : b + 5;  // the last triangle has no vertex past it
            // Only the first triangle takes its first adjacent vertex from position 1; later ones
            // use the corner b - 2 of the triangle before.
            if (t == 0) emit({b, b + 1, b + 2, ahead, b + 4, b + 3});
            else if (t % 2 == 0) emit({b, b - 2, b + 2, ahead, b + 4, b + 3});
            else if (!first_pv) emit({b + 2, b - 2, b, b + 3, b + 4, ahead});
            else emit({b, b + 3, b + 4, ahead, b + 2, b - 2});  // odd triangles start at their second vertex
        }
        break;
    default:
        break;  // quads, quad strips and polygons give no input primitives
    }
}

}  // namespace

// Returns null when there are no tokens or an allocation fails. The result owns its token copy,
// while the machine and the count array are the module's and shared by its geometry programs.
draw_geometry_program *draw_new_geometry_shader(draw_module *draw, const pipe_shader_desc *desc) {
    if (!desc || !desc->tokens) return nullptr;
    auto *gs = static_cast<draw_geometry_program *>(calloc(1, sizeof(draw_geometry_program)));
    if (!gs) return nullptr;
    gs->tokens = zirc_copy_tokens(desc->tokens);
    if (!gs->tokens) {
        free(gs);
        return nullptr;
    }
    gs->draw = draw;
    gs->machine = draw->gs_machine;
    gs->counts = draw->gs_primitive_counts;
    gs->stream_output = desc->stream_output;
    zirc_scan_shader(gs->tokens, &gs->info);
    const zirc_shader_summary &s = gs->info;
    gs->num_outputs = s.output_count;
    gs->position_output = find_output(s, ZIRC_SEMANTIC_POSITION, 0);
    gs->viewport_index_output = DRAW_SLOT_NONE;
    // The first output of this name is taken whatever its semantic index.
    for (uint32_t i = 0; i < s.output_count && i < ZIRC_SCAN_MAX_IO; ++i)
        if (s.output_names[i] == ZIRC_SEMANTIC_VIEWPORT_INDEX) {
            gs->viewport_index_output = i;
            break;
        }
    for (uint32_t i = 0; i < 2; ++i) {
        gs->clipdistance_output[i] = find_output(s, ZIRC_SEMANTIC_CLIPDIST, i);
        // Without clip distances, the position slot stands in for them. Missing cull distances
        // stay DRAW_SLOT_NONE.
        if (gs->clipdistance_output[i] == DRAW_SLOT_NONE) gs->clipdistance_output[i] = gs->position_output;
        gs->culldistance_output[i] = find_output(s, ZIRC_SEMANTIC_CULLDIST, i);
    }
    gs->max_output_vertices = property(s, ZIRC_PROPERTY_GS_MAX_OUTPUT_VERTICES);
    // A program that states no limit gets 32 vertices per run.
    if (gs->max_output_vertices == 0) gs->max_output_vertices = 32;
    // One more than the limit; draw_gs_run reserves this many vertices for each run.
    gs->primitive_boundary = gs->max_output_vertices + 1;
    gs->input_prim = property(s, ZIRC_PROPERTY_GS_INPUT_PRIM);
    gs->output_prim = property(s, ZIRC_PROPERTY_GS_OUTPUT_PRIM);
    gs->invocations = property(s, ZIRC_PROPERTY_GS_INVOCATIONS);
    // At least one invocation, or the loop in draw_gs_run would never run the program.
    if (gs->invocations == 0) gs->invocations = 1;
    gs->sv_invocation_id = DRAW_SLOT_NONE;
    for (uint32_t i = 0; i < s.system_value_count && i < ZIRC_INTERP_SYSTEM_VALUES; ++i)
        if (s.system_value_names[i] == ZIRC_SEMANTIC_INVOCATIONID) gs->sv_invocation_id = i;
    return gs;
}

void draw_use_geometry_shader(draw_module *draw, draw_geometry_program *gs) {
    // Queued vertices belong to the old program and must be drawn before it is replaced.
    draw_flush_module(draw, DRAW_FLUSH_STATE_CHANGE);
    draw->gs = gs;
    // The shared machine is bound again only when it holds another program's tokens. Passing null
    // leaves its binding alone.
    if (gs && gs->machine->tokens != gs->tokens) zirc_interp_bind_program(gs->machine, gs->tokens, draw->gs_sampler);
    draw_update_clip_flags(draw);
}

void draw_delete_geometry_shader(draw_module *draw, draw_geometry_program *gs) {
    if (!gs) return;
    // Unbinding through draw_use_geometry_shader also flushes work that still needs this program.
    if (draw->gs == gs) draw_use_geometry_shader(draw, nullptr);
    // The machine may hold these tokens even when the program is no longer current, and must let
    // go of them before they are freed.
    if (gs->machine && gs->machine->tokens == gs->tokens) zirc_interp_bind_program(gs->machine, nullptr, nullptr);
    free(gs->lengths);
    free(gs->output);
    free(gs->tokens);
    free(gs);
}

// The geometry program and the assembler number primitives separately, so both counters go back.
void draw_reset_instance_counters(draw_module *draw) {
    if (draw->gs) draw->gs->primitive_id = 0;
    if (draw->assembler) draw_reset_primitive_ids(draw->assembler);
}

// Sizes the buffers, runs the program over all input primitives and describes the result as a new
// draw. The output points into buffers owned by the program, so it lasts only until the program's
// next run or its deletion.
bool draw_gs_run(draw_geometry_program *gs, const draw_vertex_info *in, const draw_prim_info *prims,
                 const zirc_shader_summary *vs_info, draw_vertex_info *out_verts, draw_prim_info *out_prims) {
    draw_module *draw = gs->draw;
    zirc_interp *m = gs->machine;
    *out_verts = {};
    *out_prims = {};
    if (in->count == 0 || !m->tokens) return false;
    const uint32_t slots = draw_total_outputs(draw);
    const uint32_t vertex_size = draw_vertex_size(slots);
    const uint32_t count = prims->count;
    uint32_t input_prims = draw_prims_for_vertices(gs->input_prim, count);
    const uint32_t by_draw = draw_prims_for_vertices(prims->prim, count);
    // The draw's type and the program's declared input type can give different counts; the larger
    // one sizes the buffers.
    if (by_draw > input_prims) input_prims = by_draw;
    const uint32_t max_out_prims = draw_prims_for_vertices(gs->output_prim, gs->max_output_vertices);
    // Worked out in 64 bits: 100 input primitives, a limit of 4 (boundary 5), one invocation and
    // 64-byte vertices need 32,000 bytes.
    const uint64_t out_bytes = uint64_t{input_prims} * gs->primitive_boundary * gs->invocations * vertex_size;
    const uint64_t length_count =
        uint64_t{gs->invocations} * (input_prims * uint64_t{max_out_prims} > 1 ? input_prims * uint64_t{max_out_prims} : 1);
    // Draws needing more than 2^31 bytes of vertices or 2^28 lengths are refused before anything
    // is allocated.
    if (out_bytes > (uint64_t{1} << 31) || length_count > (uint64_t{1} << 28)) return false;
    // A draw without input primitives still gets room for one vertex, so the size passed is not
    // zero.
    if (!reserve(reinterpret_cast<void **>(&gs->output), &gs->output_capacity, out_bytes ? out_bytes : vertex_size))
        return false;
    // Each run adds at most max output vertices in at most that many primitives.
    const uint64_t lengths_needed = uint64_t{gs->invocations} * input_prims * gs->max_output_vertices + 1;
    const uint64_t lengths = length_count > lengths_needed ? length_count : lengths_needed;
    if (!reserve(reinterpret_cast<void **>(&gs->lengths), &gs->length_capacity, lengths * sizeof(uint32_t)))
        return false;

    // Positional, in the order of the gs_run fields. The end comes from this draw's size and not
    // from the capacity, which may be larger after an earlier draw.
    gs_run r{gs, m, in, vs_info, vertex_size, gs->output, gs->output + out_bytes, 0, 0, {}};
    const zirc_shader_summary &gi = gs->info;
    for (uint32_t j = 0; j < ZIRC_SCAN_MAX_IO; ++j) {
        r.input_source[j] = DRAW_SLOT_NONE;
        if (j >= gi.input_count || !vs_info) continue;
        // Inputs are matched to vertex program outputs by semantic name and index, not by
        // position; the first match wins.
        for (uint32_t k = 0; k < vs_info->output_count && k < ZIRC_SCAN_MAX_IO; ++k)
            if (vs_info->output_names[k] == gi.input_names[j] && vs_info->output_name_indices[k] == gi.input_name_indices[j]) {
                r.input_source[j] = k;
                break;
            }
    }
    zirc_interp_set_constants(m, draw->gs_constants, draw->gs_constant_sizes);
    // The machine stores the vertex count of each primitive here, and gs_run::run reads them after
    // every run.
    zirc_interp_set_primitive_counts(m, gs->counts, DRAW_GS_PRIMITIVE_COUNTS);
    m->max_output_vertices = gs->max_output_vertices;  // the program's limit, 32 when it names none
    const bool first_pv = draw->raster && (draw->raster->flags & PIPE_RASTER_FLATSHADE_FIRST);
    // The whole draw is repeated for each invocation, so the output is ordered by invocation first
    // and input primitive second.
    for (uint32_t inv = 0; inv < gs->invocations; ++inv) {
        if (gs->sv_invocation_id != DRAW_SLOT_NONE)
            for (uint32_t &lane : m->system_values[gs->sv_invocation_id].u) lane = inv;
        assemble(prims->prim, count, prims->flags, first_pv, [&](const uint32_t *idx, uint32_t n) {
                     uint32_t resolved[6];
                     // Positions become vertex numbers: with start 10, position 2 is vertex 12 in
                     // a linear draw and elements[12] in an indexed one.
                     for (uint32_t k = 0; k < n; ++k)
                         resolved[k] = prims->linear ? prims->start + idx[k] : prims->elements[prims->start + idx[k]];
                     // Leaves only the lambda, so this primitive is skipped and the loop goes on.
                     // The test assumes the worst case, one length for every vertex a run may
                     // emit.
                     if (r.emitted_primitives + gs->max_output_vertices > lengths) return;
                     if (draw->collect_statistics) ++draw->statistics.gs_invocations;
                     r.prim(resolved, n);
                 });
    }
    // Each recorded length is turned into a number of primitives of the output type, so a strip
    // isn't counted as one.
    if (draw->collect_statistics)
        for (uint32_t p = 0; p < r.emitted_primitives; ++p)
            draw->statistics.gs_primitives += draw_prims_for_vertices(gs->output_prim, gs->lengths[p]);
    out_verts->verts = reinterpret_cast<draw_vertex *>(gs->output);
    out_verts->vertex_size = vertex_size;
    out_verts->stride = vertex_size;
    out_verts->count = r.emitted_vertices;
    // The emitted vertices lie in drawing order, so the new draw needs no elements, and the
    // lengths alone divide it into primitives.
    out_prims->linear = 1;
    out_prims->start = 0;
    out_prims->elements = nullptr;
    out_prims->count = r.emitted_vertices;
    out_prims->prim = gs->output_prim;
    out_prims->flags = 0;
    out_prims->primitive_lengths = gs->lengths;
    out_prims->primitive_count = r.emitted_primitives;
    return true;
}
