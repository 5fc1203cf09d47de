// The draw entry: instances, primitive-restart runs, trimming and the middle-end choice.
#include <string.h>

#include "pipe/draw/draw_private.h"
#include "pipe/util/u_draw.h"
#include "pipe/util/u_math.h"

namespace {

// Turns one draw request into trimmed vertex ranges run through a front end. draw_vbo copies the
// request, publishes its per-draw state on the module and, per instance, sends draw_run_range
// either the whole range or the pieces between restart indices. draw_run_range drops incomplete
// trailing primitives, picks a path and middle end, and prepares the front end again only when
// primitive, path or element size differ from the last run. That cached preparation lives in the
// module and outlasts the draw. The table gives, per primitive type, the vertices of the first
// primitive and those each further one adds.
constexpr draw_prim_step k_prim_steps[] = {
    {1, 1},  // points
    {2, 2},  // lines
    {2, 1},  // line loop
    {2, 1},  // line strip
    {3, 3},  // triangles
    {3, 1},  // triangle strip
    {3, 1},  // triangle fan
    {4, 4},  // quads
    {4, 2},  // quad strip
    {3, 1},  // polygon
    {4, 4},  // lines with adjacency
    {4, 1},  // line strip with adjacency
    {6, 6},  // triangles with adjacency
    {6, 2},  // triangle strip with adjacency
};

// Elements 0 1 2 R 3 4 5 from start 0, with R the restart index, give the runs (0, 3) and (4, 3).
// Each piece is trimmed on its own, so leftover vertices never join the next piece.
void run_restart_split(draw_module *draw, const pipe_draw_request &req) {
    const uint32_t size = draw->draw_elt_size;
    if (size == 0) {
        draw_run_range(draw, req.mode, req.start, req.count);
        return;
    }
    if (size != 1 && size != 2 && size != 4) return;
    uint64_t run_start = req.start;
    // The sum is kept in 64 bits because start plus count can pass 2^32.
    const uint64_t end = uint64_t{req.start} + req.count;
    for (uint64_t p = req.start; p < end; ++p) {
        // Positions from max_elt_position on are not read here; they count as ordinary elements of
        // the run.
        if (p < draw->max_elt_position &&
            draw_read_element(draw->index_data, size, static_cast<uint32_t>(p)) == req.restart_index) {
            // Leading or adjacent restart indices leave an empty piece, which is skipped.
            if (p > run_start)
                draw_run_range(draw, req.mode, static_cast<uint32_t>(run_start), static_cast<uint32_t>(p - run_start));
            run_start = p + 1;
        }
    }
    if (end > run_start)
        draw_run_range(draw, req.mode, static_cast<uint32_t>(run_start), static_cast<uint32_t>(end - run_start));
}

uint32_t choose_path(draw_module *draw, uint32_t prim) {
    if (draw->force_passthrough) return 0;
    uint32_t flags = 0;
    if (!draw->backend || draw_needs_prim_pipeline(draw, draw->raster, prim)) flags |= DRAW_PATH_PIPELINE;
    if ((draw->clip_xy || draw->clip_z || draw->clip_user) && !draw->fse_forced) flags |= DRAW_PATH_CLIP;
    // The shade bit is set on every route but the forced one, so path 0 means pass-through and
    // nothing else.
    return flags | DRAW_PATH_SHADE;
}

}  // namespace

draw_prim_step draw_prim_trim_step(uint32_t prim) {
    return prim < sizeof k_prim_steps / sizeof k_prim_steps[0] ? k_prim_steps[prim] : draw_prim_step{0, 0};
}

// Eight triangle vertices become 6, since (8 - 3) % 3 = 2 are left over; seven quad-strip vertices
// become 6. An unknown type has step 0 and keeps its count.
uint32_t draw_trim_count(uint32_t prim, uint32_t count) {
    const draw_prim_step s = draw_prim_trim_step(prim);
    if (s.step == 0) return count;
    if (count < s.first) return 0;
    return count - (count - s.first) % s.step;
}

uint32_t draw_prims_for_vertices(uint32_t prim, uint32_t n) {
    switch (prim) {
    case PIPE_PRIM_POINTS: return n;
    case PIPE_PRIM_LINES: return n / 2;
    case PIPE_PRIM_LINE_LOOP: return n >= 2 ? n : 0;
    case PIPE_PRIM_LINE_STRIP: return n >= 2 ? n - 1 : 0;
    case PIPE_PRIM_TRIANGLES: return n / 3;
    case PIPE_PRIM_TRIANGLE_STRIP:
    case PIPE_PRIM_TRIANGLE_FAN: return n >= 3 ? n - 2 : 0;
    case PIPE_PRIM_QUADS:
    case PIPE_PRIM_LINES_ADJACENCY: return n / 4;
    case PIPE_PRIM_QUAD_STRIP: return n >= 4 ? (n - 2) / 2 : 0;
    case PIPE_PRIM_LINE_STRIP_ADJACENCY: return n >= 4 ? n - 3 : 0;
    case PIPE_PRIM_TRIANGLES_ADJACENCY: return n / 6;
    // Ten vertices give (10 - 6) / 2 + 1 = 3 triangles.
    case PIPE_PRIM_TRIANGLE_STRIP_ADJACENCY: return n >= 6 ? (n - 6) / 2 + 1 : 0;
    default: return n > 2 ? 1 : 0;
    }
}

void draw_run_range(draw_module *draw, uint32_t prim, uint32_t start, uint32_t count) {
    count = draw_trim_count(prim, count);
    if (count == 0 || count < draw_prim_trim_step(prim).first) return;
    const uint32_t path = choose_path(draw, prim);
    draw_middle_end *me;
    if (path == 0) me = draw->middle[DRAW_ME_FETCH_EMIT];
    else if (path == DRAW_PATH_SHADE && !draw->fse_disabled && !draw_so_info(draw) && !draw->gs) me = draw->middle[DRAW_ME_FUSED];
    else me = draw->middle[DRAW_ME_SHADE];

    if (draw->prepared_frontend) {
        if (draw->prepared_prim == prim && draw->prepared_path == path) {
            if (draw->prepared_elt_size == draw->draw_elt_size) {
                if (draw->rebind_parameters) {
                    draw->rebind_parameters = 0;
                    me->bind_parameters(me);
                }
                draw->prepared_frontend->run(draw->prepared_frontend, start, count);
                return;
            }
            // Only the element size changed, so flushing the front end is enough; a new primitive
            // or path flushes the whole module.
            draw->prepared_frontend->flush(draw->prepared_frontend, DRAW_FLUSH_STATE_CHANGE);
        } else if (!draw->suspend_flushing) {
            draw_flush_module(draw, DRAW_FLUSH_STATE_CHANGE);
        }
    }
    // Stages and the assembler add their outputs before the middle end sizes its vertices.
    draw_prepare_extra_outputs(draw);
    draw_frontend *fe = draw->frontend;
    fe->prepare(fe, prim, me, path);
    draw->prepared_elt_size = draw->draw_elt_size;
    draw->prepared_frontend = fe;
    draw->prepared_prim = prim;
    draw->prepared_path = path;
    if (draw->rebind_parameters) {
        draw->rebind_parameters = 0;
        me->bind_parameters(me);
    }
    fe->run(fe, start, count);
}

void draw_vbo(draw_module *draw, const pipe_draw_request *request) {
    // Every return below restores the caller's floating-point mode.
    util_fp_flush_scope fp_mode;
    // A private copy, because a count taken from stream output is written into it below.
    pipe_draw_request req = *request;
    if (req.count_from_stream_output) {
        const uint32_t stride = draw->vertex_buffers[0].stride;
        if (stride == 0) return;  // no defined count without a vertex size
        // With 100 bytes written and a stride of 24 the draw has 4 vertices and max_index 3.
        req.count = req.count_from_stream_output->bytes_written / stride;
        req.max_index = req.count - 1;
    }
    draw->index_bias = req.index_bias;
    draw->min_index = req.min_index;
    draw->max_index = req.max_index;
    // Size 0 marks a non-indexed draw, which run_restart_split passes on whole.
    draw->draw_elt_size = req.indexed ? draw->index_size : 0;
    const uint32_t max = util_draw_max_index(draw->vertex_buffers, draw->layout, draw->layout_count, &req);
    if (max == 0) return;
    if (draw->collect_statistics) memset(&draw->statistics, 0, sizeof draw->statistics);
    draw->max_fetch_index = max - 1;
    for (uint32_t i = 0; i < req.instance_count; ++i) {
        draw->start_instance = req.start_instance;
        // The id counts from 0 without the start instance; it saturates once start plus i no
        // longer fits 32 bits.
        draw->instance_id = uint64_t{req.start_instance} + i > 0xFFFFFFFFull ? 0xFFFFFFFFu : i;
        draw_reset_instance_counters(draw);
        if (req.primitive_restart) run_restart_split(draw, req);
        else draw_run_range(draw, req.mode, req.start, req.count);
    }
    if (draw->collect_statistics && draw->backend && draw->backend->add_pipeline_statistics)
        draw->backend->add_pipeline_statistics(draw->backend, &draw->statistics);
}
