// The primitive pipeline: the stage record, the primitive record and the shared routines.
#pragma once
#include <stdint.h>
#include <stdlib.h>

#include "pipe/draw/draw_vertex.h"
#include "pipe/p_state.h"
#include "pipe/zirc/zirc_token.h"

struct draw_module;

// Flags of a draw_prim_header.
constexpr uint16_t DRAW_PRIM_EDGE0 = 1;  // vertex 0 to 1 is an edge of the incoming polygon
constexpr uint16_t DRAW_PRIM_EDGE1 = 2;  // vertex 1 to 2
constexpr uint16_t DRAW_PRIM_EDGE2 = 4;  // vertex 2 to 0
constexpr uint16_t DRAW_PRIM_EDGES = 7;
constexpr uint16_t DRAW_PRIM_RESET_STIPPLE = 8;  // restart the line-stipple pattern first

// One point, line or triangle as it flows from stage to stage. Stages build their own on
// the stack and never keep a pointer to one after the call.
struct draw_prim_header {
    float det;  // signed doubled window area, written by the cull stage; 0 otherwise
    uint16_t flags;
    uint16_t pad;
    draw_vertex *v[3];
};

// One stage of the chain. Stage kinds extend it with fields that follow these.
struct draw_prim_stage {
    draw_module *draw;
    draw_prim_stage *next;
    const char *name;
    draw_vertex **temporaries;  // scratch vertices owned by the stage, or null
    uint32_t temporary_count;
    void (*emit_point)(draw_prim_stage *stage, draw_prim_header *header);
    void (*emit_line)(draw_prim_stage *stage, draw_prim_header *header);
    void (*emit_triangle)(draw_prim_stage *stage, draw_prim_header *header);
    void (*flush_stage)(draw_prim_stage *stage, uint32_t flags);
    void (*restart_line_stipple)(draw_prim_stage *stage);
    void (*destroy_stage)(draw_prim_stage *stage);
};

// Flush flags, shared with draw_flush_module.
constexpr uint32_t DRAW_FLUSH_PARAMETER_CHANGE = 1;
constexpr uint32_t DRAW_FLUSH_STATE_CHANGE = 2;
constexpr uint32_t DRAW_FLUSH_BACKEND = 4;

// Creation of the stages the module always has; false when one cannot be made.
bool draw_create_prim_stages(draw_module *draw);
void draw_destroy_prim_stages(draw_module *draw);
draw_prim_stage *draw_new_validate_stage(draw_module *draw);
draw_prim_stage *draw_new_clipper_stage(draw_module *draw);
draw_prim_stage *draw_new_cull_stage(draw_module *draw);
draw_prim_stage *draw_new_twoside_stage(draw_module *draw);
draw_prim_stage *draw_new_offset_stage(draw_module *draw);
draw_prim_stage *draw_new_flatshade_stage(draw_module *draw);
draw_prim_stage *draw_new_unfilled_stage(draw_module *draw);
draw_prim_stage *draw_new_stipple_stage(draw_module *draw);
draw_prim_stage *draw_new_wide_line_stage(draw_module *draw);
draw_prim_stage *draw_new_wide_point_stage(draw_module *draw);
// Output slots of the smooth-point and smooth-line stages: the position, and with smoothing
// on the added coordinate output (an extra GENERIC output).
void draw_aapoint_output_slots(draw_module *draw, draw_prim_stage *stage);
void draw_aaline_output_slots(draw_module *draw, draw_prim_stage *stage);
// The fragment program rewritten for smooth points (line false) or lines: the colour alpha
// is scaled by the coverage read through an added GENERIC input. A new token array (free
// with zirc_free_tokens) or null; sets the sampler slot the line form samples and the
// GENERIC index of the added input.
zirc_token *draw_aa_rewrite_fragment_tokens(const zirc_token *tokens, bool line, uint32_t *free_sampler,
                                            uint32_t *generic_index);
// Adds the front-face output the unfilled stage writes, when the fragment program reads it.
void draw_unfilled_face_slot(draw_module *draw, draw_prim_stage *stage);

// Whether a draw of this type must pass through the stages.
bool draw_needs_prim_pipeline(draw_module *draw, const pipe_raster_desc *raster, uint32_t prim);
// Decompose a run into points, lines and triangles and feed the first stage.
void draw_run_prim_pipeline(draw_module *draw, const draw_vertex_info *verts, const draw_prim_info *prims);
void draw_run_prim_pipeline_linear(draw_module *draw, const draw_vertex_info *verts,
                                   const draw_prim_info *prims);
void draw_flush_prim_pipeline(draw_module *draw, uint32_t flags);

// Every output slot of a post-transform vertex: the last vertex stage's and the extra ones.
constexpr uint32_t DRAW_MAX_SLOTS = DRAW_MAX_SHADER_OUTPUTS + DRAW_MAX_EXTRA_OUTPUTS;
// The interpolation (a ZIRC_INTERPOLATE_* mode) the fragment stage gives each output slot of
// the current last vertex stage and each extra output: the fragment program's declaration of
// the same semantic, the raster's flat shading for colours it leaves to it, perspective for
// slots it does not read. Layer and viewport index are constant.
void draw_output_interpolation(const draw_module *draw, uint8_t modes[DRAW_MAX_SLOTS]);

// Scratch vertices of DRAW_MAX_VERTEX_SIZE bytes each, allocated once per stage.
bool draw_alloc_stage_temps(draw_prim_stage *stage, uint32_t count);
void draw_free_stage_temps(draw_prim_stage *stage);
// Copies the used bytes of a vertex into temporary i, with the vertex id cleared.
draw_vertex *draw_stage_copy_vertex(draw_prim_stage *stage, const draw_vertex *v, uint32_t i);
// Hand a primitive unchanged to the next stage.
void draw_pass_point(draw_prim_stage *stage, draw_prim_header *header);
void draw_pass_line(draw_prim_stage *stage, draw_prim_header *header);
void draw_pass_triangle(draw_prim_stage *stage, draw_prim_header *header);
void draw_pass_restart(draw_prim_stage *stage);
// Frees a stage's temporaries and its record.
void draw_destroy_stage(draw_prim_stage *stage);
// A zeroed stage record of kind T (whose first member is the draw_prim_stage) with the
// pass-through hooks, draw_destroy_stage and `temps` scratch vertices; null on failure.
template <typename T>
T *draw_alloc_stage(draw_module *draw, const char *name, uint32_t temps) {
    auto *s = static_cast<T *>(calloc(1, sizeof(T)));
    if (!s) return nullptr;
    draw_prim_stage &b = s->base;
    b.draw = draw;
    b.name = name;
    b.emit_point = draw_pass_point;
    b.emit_line = draw_pass_line;
    b.emit_triangle = draw_pass_triangle;
    b.restart_line_stipple = draw_pass_restart;
    b.destroy_stage = draw_destroy_stage;
    if (!draw_alloc_stage_temps(&b, temps)) {
        free(s);
        return nullptr;
    }
    return s;
}
// Marks every stage temporary and every vertex of the current run as not yet emitted.
void draw_clear_vertex_ids(draw_module *draw);
