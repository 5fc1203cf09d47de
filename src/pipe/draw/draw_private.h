// The draw module's own records: the module, middle ends, front end and vertex programs.
#pragma once
#include <stdint.h>
#include <string.h>

#include "os/os_vector_calls.h"
#include "pipe/draw/draw_context.h"
#include "pipe/zirc/zirc_interp.h"
#include "pipe/zirc/zirc_scan.h"

struct translate;
struct translate_desc;
struct translate_cache;
struct draw_frontend;
struct draw_clip_test;

// Path flags of a run: which steps the middle end must do.
constexpr uint32_t DRAW_PATH_SHADE = 1;
constexpr uint32_t DRAW_PATH_CLIP = 2;
constexpr uint32_t DRAW_PATH_PIPELINE = 4;

constexpr uint32_t DRAW_SLOT_NONE = 0xFFFFFFFFu;
// Vertices a middle end is offered at most per linear segment.
constexpr uint32_t DRAW_MAX_SHADE_VERTICES = 4096;
constexpr uint32_t DRAW_SEGMENT_MAX = 1024;
// Vertices an indexed run longer than a segment may span to be shaded once as one range:
// its draw elements are 16 bits wide.
constexpr uint32_t DRAW_RANGE_MAX_VERTICES = 65535;

// A vertex-processing path. Slot order is fixed; slot 5 stays empty.
struct draw_middle_end {
    void (*prepare)(draw_middle_end *me, uint32_t prim, uint32_t path_flags, uint32_t *max_vertices);
    void (*bind_parameters)(draw_middle_end *me);
    void (*run)(draw_middle_end *me, const uint32_t *fetch_elts, uint32_t fetch_count,
                const uint16_t *draw_elts, uint32_t draw_count, uint32_t flags);
    void (*run_linear)(draw_middle_end *me, uint32_t start, uint32_t count, uint32_t flags);
    bool (*run_linear_elts)(draw_middle_end *me, uint32_t start, uint32_t count, const uint16_t *draw_elts,
                            uint32_t draw_count, uint32_t flags);
    void *unused;
    void (*finish)(draw_middle_end *me);
    void (*destroy)(draw_middle_end *me);
    draw_module *draw;
};

draw_middle_end *draw_new_fetch_emit_middle_end(draw_module *draw);
draw_middle_end *draw_new_fused_middle_end(draw_module *draw);
draw_middle_end *draw_new_shade_middle_end(draw_module *draw);
// Where the fused path sends the draws its variants cannot serve.
void draw_fused_set_fallback(draw_middle_end *fused, draw_middle_end *fallback);

// The vertex-split front end.
struct draw_frontend {
    void (*prepare)(draw_frontend *fe, uint32_t prim, draw_middle_end *me, uint32_t path_flags);
    void (*run)(draw_frontend *fe, uint32_t start, uint32_t count);
    void (*flush)(draw_frontend *fe, uint32_t flags);
    void (*destroy)(draw_frontend *fe);
    draw_module *draw;
    uint32_t prim;
    draw_middle_end *middle;
    uint32_t max_vertices;
    uint16_t segment_size;
    uint32_t fetch_elts[DRAW_SEGMENT_MAX];
    uint16_t draw_elts[DRAW_SEGMENT_MAX];
    uint16_t identity[DRAW_SEGMENT_MAX];
    uint32_t cache_values[256];
    uint16_t cache_positions[256];
    uint8_t has_max_fetch;
    uint16_t fetch_count;
    uint16_t draw_count;
    // Draw elements of a run shaded as one range, grown to the longest such run.
    uint16_t *range_elts;
    uint32_t range_capacity;
};
draw_frontend *draw_new_frontend(draw_module *draw);

// The (first, step) pair that whole primitives of a type advance by; 0 step: no trimming.
struct draw_prim_step {
    uint32_t first;
    uint32_t step;
};
draw_prim_step draw_prim_trim_step(uint32_t prim);
// Count trimmed to whole primitives.
uint32_t draw_trim_count(uint32_t prim, uint32_t count);
// Primitives a run of n vertices of this type makes.
uint32_t draw_prims_for_vertices(uint32_t prim, uint32_t n);

// A vertex program as the module keeps it.
struct draw_vs_variant;
constexpr uint32_t DRAW_VS_VARIANT_CACHE = 16;
struct draw_vertex_program {
    draw_module *draw;
    zirc_token *tokens;
    pipe_stream_output_info stream_output;
    zirc_shader_summary info;
    uint32_t position_output;
    uint32_t viewport_index_output;
    uint32_t edgeflag_output;
    uint32_t clipvertex_output;
    uint32_t clipdistance_output[2];
    uint32_t culldistance_output[2];
    draw_vs_variant *variants[DRAW_VS_VARIANT_CACHE];
    uint32_t variant_count;
    uint32_t last_replaced;
    zirc_interp *machine;
    // Derived once at creation.
    uint32_t num_inputs;  // input registers 0 .. num_inputs - 1
    uint32_t num_outputs;  // output registers 0 .. num_outputs - 1
    uint32_t instance_id_input;  // an input of the instance-id semantic, or DRAW_SLOT_NONE
    uint32_t sv_instance_id, sv_vertex_id, sv_vertex_id_nobase, sv_base_vertex;  // system-value slots
    uint8_t color_output[DRAW_MAX_SHADER_OUTPUTS];  // colour and back-colour outputs (clamped)
};

// Key of a fused fetch-shade-emit variant; compared over 8 + 24 x element count bytes.
struct draw_vs_variant_element {
    uint32_t input_format;
    uint32_t input_buffer;
    uint32_t input_offset;
    uint32_t zero;
    uint32_t emit_format;
    uint32_t output;  // low 8 bits output slot, upper 24 bits byte offset in the vertex
};
struct draw_vs_variant_key {
    uint32_t output_stride;
    uint32_t word;  // byte 0 elements, 1 inputs, 2 outputs; bit 24 viewport, 25 clip, 26-30 constant buffers
    draw_vs_variant_element element[32];
};
constexpr uint32_t draw_vs_variant_key_size(const draw_vs_variant_key &key) {
    return 8 + 24 * (key.word & 0xFFu);
}

struct draw_vs_variant {
    draw_vs_variant_key key;
    draw_vertex_program *program;
    draw_module *draw;
    translate *fetch;
    translate *emit;
    uint32_t temp_stride;
    float point_size;
    void *temp;  // reusable scratch for one segment, grown at most to the largest segment seen
    uint32_t temp_capacity;  // vertices
};
draw_vs_variant *draw_vs_lookup_variant(draw_vertex_program *program, const draw_vs_variant_key *key);
void draw_vs_variant_set_buffer(draw_vs_variant *variant, uint32_t slot, const void *data, uint32_t stride,
                                uint32_t max_index);
void draw_vs_variant_run_linear(draw_vs_variant *variant, uint32_t start, uint32_t count, void *output);
void draw_vs_variant_run_elts(draw_vs_variant *variant, const uint32_t *elts, uint32_t count, void *output);

// Binds the program's tokens to the machine when they are not bound already.
void draw_vs_prepare(draw_vertex_program *program);
// Runs the program in place over count vertices of the given stride whose 16-byte slots
// start at slot_offset: input j is read from slot j and output j written there. The
// vertex ids are the fetched indices (elts, or start + i). With a clip test (whose lanes
// function is set, slot_offset DRAW_VERTEX_HEADER_SIZE) the position goes through it in
// lanes instead of being stored as it is; the result is then whether any vertex has a clip
// mask (always false without one).
// With an emit target (and a clip test), output j goes to the target's vertices at offset[j]
// instead (not at all for DRAW_SLOT_NONE), the position through the test's window lanes: the
// vertices then take no header, clip positions or outputs, and their inputs stay.
struct draw_vs_emit_target {
    uint8_t *vertices;
    uint32_t stride;
    uint32_t offset[DRAW_MAX_SHADER_OUTPUTS];
};
bool draw_vs_run(draw_vertex_program *program, uint8_t *verts, uint32_t count, uint32_t stride,
                 uint32_t slot_offset, const uint32_t *elts, uint32_t start, const draw_clip_test *clip,
                 const draw_vs_emit_target *target = nullptr);

// A geometry program as the module keeps it.
constexpr uint32_t DRAW_GS_PRIMITIVE_COUNTS = 1024;
struct draw_geometry_program {
    draw_module *draw;
    zirc_interp *machine;  // the module's geometry machine
    zirc_token *tokens;
    pipe_stream_output_info stream_output;
    zirc_shader_summary info;
    uint32_t num_outputs;
    uint32_t position_output;
    uint32_t viewport_index_output;
    uint32_t clipdistance_output[2];
    uint32_t culldistance_output[2];
    uint32_t max_output_vertices;  // 32 when the program does not say
    uint32_t primitive_boundary;  // max output vertices + 1
    uint32_t input_prim, output_prim;
    uint32_t invocations;
    uint32_t sv_invocation_id;  // system-value slot, or DRAW_SLOT_NONE
    uint32_t primitive_id;  // input primitives assembled in this instance
    uint32_t *counts;  // the module's per-primitive vertex counts
    uint32_t *lengths;  // output primitive lengths, grown as needed
    size_t length_capacity;  // bytes
    uint8_t *output;  // output vertices, grown as needed
    size_t output_capacity;  // bytes
};
// Runs the program over a shaded run; false (and empty results) when nothing can be made.
bool draw_gs_run(draw_geometry_program *gs, const draw_vertex_info *in, const draw_prim_info *prims,
                 const zirc_shader_summary *vs_info, draw_vertex_info *out_verts, draw_prim_info *out_prims);

// The primitive assembler, one per module.
struct draw_prim_assembler;
draw_prim_assembler *draw_new_prim_assembler(draw_module *draw);
void draw_free_prim_assembler(draw_prim_assembler *assembler);  // null is ignored
void draw_reset_primitive_ids(draw_prim_assembler *assembler);
// Whether the fragment program reads a primitive id that no geometry program writes.
bool draw_primitive_ids_needed(const draw_module *draw);
// Whether a shaded run of this type goes through the assembler.
bool draw_prim_assembler_needed(const draw_module *draw, uint32_t prim);
// Adds the primitive-id output when ids are needed; part of the extra-output preparation.
void draw_prim_assembler_id_slot(draw_prim_assembler *assembler);
// Copies each primitive of the input run into one linear run of the reduced type; false when
// the output storage cannot be had (the run is then dropped). The outputs stay valid until
// the next call.
bool draw_assemble_prims(draw_prim_assembler *assembler, const draw_prim_info *in_prims,
                         const draw_vertex_info *in_verts, draw_prim_info *out_prims, draw_vertex_info *out_verts);

// The fetch step of the shade pipeline.
struct draw_fetch {
    draw_module *draw;
    translate *current;
    uint32_t vertex_size;
    translate_cache *cache;
};
draw_fetch *draw_new_fetch(draw_module *draw);
void draw_free_fetch(draw_fetch *fetch);
void draw_fetch_prepare(draw_fetch *fetch, uint32_t input_count, uint32_t vertex_size, uint32_t instance_id_input);
void draw_fetch_run(draw_fetch *fetch, const uint32_t *elts, uint32_t count, void *output);
void draw_fetch_run_linear(draw_fetch *fetch, uint32_t start, uint32_t count, void *output);

// The clip test and viewport transform.
constexpr uint32_t DRAW_CLIP_XY = 1;
constexpr uint32_t DRAW_CLIP_Z = 2;
constexpr uint32_t DRAW_CLIP_HALF_Z = 4;
constexpr uint32_t DRAW_CLIP_USER = 8;
constexpr uint32_t DRAW_CLIP_VIEWPORT = 16;
constexpr uint32_t DRAW_CLIP_EDGEFLAG = 32;
constexpr uint32_t DRAW_CLIP_GUARD_XY = 64;
using draw_clip_test_fn = bool (*)(draw_clip_test *test, const draw_vertex_info *verts,
                                   const draw_prim_info *prims);
// The same test for the n (1 to 4) vertices at first, stride apart, whose positions are still
// the lanes of the program's output register: writes each vertex's header, clip and pre-clip
// positions and its position slot (mapped when it needs no clipping) exactly as run does, and
// returns the clip masks of the n vertices or-ed together. It runs once per four vertices
// from the shaded run, which has saved the vector registers already: in the vector convention
// (os_vector_calls.h) it saves none of its own.
using draw_clip_lanes_fn = uint32_t (OS_VECTOR_CALLS *)(const draw_clip_test *test, const zirc_reg &position, uint8_t *first,
                                        uint32_t stride, uint32_t position_slot, uint32_t n);
// A run of a vertex program of the transform form (zirc_vertex_transform) from fetched module
// vertices (inputs in their slots, count vertices rounded up to four in the buffer) into the
// vertices of an emit target: the transformed input at in + position_input of each vertex, the
// position stored at position_at of each target vertex, copy k's 16 bytes from from[k] to at[k]
// (clamped to [0, 1] where clamp[k] is set).
struct draw_transform_run {
    zirc_channel rows[4];
    const uint8_t *in;
    uint32_t in_stride;
    uint32_t position_input;
    uint8_t *out;
    uint32_t out_stride;
    uint32_t position_at;
    uint32_t count;
    uint32_t copy_count;
    uint32_t from[DRAW_MAX_SHADER_OUTPUTS];
    uint32_t at[DRAW_MAX_SHADER_OUTPUTS];
    bool clamp[DRAW_MAX_SHADER_OUTPUTS];
};
// Runs the transform and the window lanes of the clip test over the run, group of four by group
// of four: what the program's lanes followed by window_lanes store, and the same result. In the
// vector convention as the lanes functions: its caller, the shaded run, saves the registers.
using draw_transform_lanes_fn = uint32_t (OS_VECTOR_CALLS *)(const draw_clip_test *test, const draw_transform_run &run);
struct draw_clip_test {
    draw_module *draw;
    uint32_t flags;
    draw_clip_test_fn run;
    // Null unless the flags are frustum planes and the viewport only (no user planes, no edge
    // flags). It also assumes no viewport index and no clip distances: the caller checks those.
    draw_clip_lanes_fn lanes;
    // The same masks, storing only the mapped positions (the position slot is not used).
    draw_clip_lanes_fn window_lanes;
    // Set where window_lanes is.
    draw_transform_lanes_fn window_transform;
};
// Whether a shaded run of the current vertex program may take the clip test in lanes while it
// is shaded: test->lanes is set and the program's outputs go straight to the clip test.
bool draw_clip_test_in_lanes(const draw_clip_test *test, uint32_t prim);
void draw_clip_test_prepare(draw_clip_test *test, bool clip_xy, bool clip_z, bool clip_user, bool guard_band,
                            bool bypass_viewport, bool half_z, bool edge_flags);

// The emit step of the shade pipeline.
struct draw_emit {
    draw_module *draw;
    translate *current;
    translate_cache *cache;
    uint32_t prim;
    const draw_emit_layout *layout;
};
draw_emit *draw_new_emit(draw_module *draw);
void draw_free_emit(draw_emit *emit);
void draw_emit_prepare(draw_emit *emit, uint32_t prim, uint32_t *max_vertices);
void draw_emit_run(draw_emit *emit, const draw_vertex_info *verts, const draw_prim_info *prims);
// Draws the n elements of one run of prim through the back end in calls of at most its index
// limit, cut where the type's primitives can start again (lists at whole primitives, strips
// after an even number of them with the shared vertices repeated); other types in one call.
void draw_backend_draw_elements(vbuf_backend *be, uint32_t prim, const uint16_t *elts, uint32_t n);
void draw_emit_run_linear(draw_emit *emit, const draw_vertex_info *verts, const draw_prim_info *prims);
// The pipe format an emit format converts to (PIPE_FORMAT_NONE for none).
pipe_format draw_emit_pipe_format(uint32_t emit);

// Stream output: the description of the last vertex stage when it has outputs and a target
// is bound, else null; prepare flushes the back end when it is active; run writes a shaded
// run into the targets and reports the written and generated primitive counts.
const pipe_stream_output_info *draw_so_info(const draw_module *draw);
bool draw_so_prepare(draw_module *draw);
void draw_so_run(draw_module *draw, const draw_vertex_info *verts, const draw_prim_info *prims);
// Without stream output (none bound, or transform feedback paused) the primitives are still
// generated: counts them for the primitives-generated query, as the capture would.
void draw_so_count_generated(draw_module *draw, const draw_prim_info *prims);

struct draw_fragment_info {
    pipe_shader_desc desc;
    zirc_shader_summary info;
};

struct draw_viewport {
    float scale[3];
    float translate[3];
};

struct draw_vertex_data {
    const void *ptr;
    uint32_t size;
};

// Stage slots of the module, in the order its stage array keeps them.
enum draw_stage_slot : uint32_t {
    DRAW_STAGE_VALIDATE,
    DRAW_STAGE_FLATSHADE,
    DRAW_STAGE_CLIPPER,
    DRAW_STAGE_CULL,
    DRAW_STAGE_TWOSIDE,
    DRAW_STAGE_OFFSET,
    DRAW_STAGE_UNFILLED,
    DRAW_STAGE_STIPPLE,
    DRAW_STAGE_AAPOINT,
    DRAW_STAGE_AALINE,
    DRAW_STAGE_POLY_STIPPLE,  // never filled
    DRAW_STAGE_WIDE_LINE,
    DRAW_STAGE_WIDE_POINT,
    DRAW_STAGE_COUNT,
};

enum draw_middle_slot : uint32_t { DRAW_ME_FETCH_EMIT, DRAW_ME_FUSED, DRAW_ME_SHADE, DRAW_ME_COUNT };

struct draw_module {
    pipe_context *pipe;
    draw_prim_stage *first;
    draw_prim_stage *stages[DRAW_STAGE_COUNT];
    draw_prim_stage *final_stage;
    float wide_point_threshold;
    float wide_line_threshold;
    uint8_t wide_point_sprites;
    uint8_t line_stipple;
    uint8_t point_sprites;
    vbuf_backend *backend;

    draw_frontend *prepared_frontend;
    uint32_t prepared_prim, prepared_path, prepared_elt_size;
    uint8_t rebind_parameters;
    draw_middle_end *middle[DRAW_ME_COUNT];
    draw_frontend *frontend;

    pipe_vertex_buffer_binding vertex_buffers[PIPE_MAX_VERTEX_BUFFERS];
    uint32_t vertex_buffer_count;
    uint32_t max_fetch_index;
    pipe_vertex_attribute layout[PIPE_MAX_ATTRIBS];
    uint32_t layout_count;
    const void *index_data;
    uint32_t index_size;
    uint32_t draw_elt_size;
    uint32_t max_elt_position;
    int32_t index_bias;
    uint32_t min_index, max_index;
    draw_vertex_data vertex_data[PIPE_MAX_VERTEX_BUFFERS];
    const void *vs_constants[PIPE_MAX_CONSTANT_BUFFERS];
    uint32_t vs_constant_sizes[PIPE_MAX_CONSTANT_BUFFERS];
    const void *gs_constants[PIPE_MAX_CONSTANT_BUFFERS];
    uint32_t gs_constant_sizes[PIPE_MAX_CONSTANT_BUFFERS];
    float (*plane)[4];
    uint8_t fse_forced, fse_disabled;
    uint8_t bypass_clip_xy, bypass_clip_z, guard_band_xy_requested, bypass_clip_points;
    uint8_t quads_last;
    uint8_t flushing;
    uint8_t suspend_flushing;
    uint8_t clip_xy, clip_z, clip_user, guard_band_xy, guard_band_points;
    uint8_t force_passthrough;
    uint8_t dump_vs;
    uint8_t float_depth;
    double mrd;
    const pipe_raster_desc *raster;
    void *raster_handle;
    void *raster_variants[2][2];
    uint32_t raster_variant_kept[2][2];  // the application's flags each variant was made with
    draw_viewport viewports[PIPE_MAX_VIEWPORTS];
    uint8_t identity_viewport, bypass_viewport;

    draw_vertex_program *vs;
    uint32_t vs_outputs, vs_position, vs_edgeflag, vs_clipvertex, vs_clipdistance[2];
    zirc_interp *vs_machine;
    zirc_sampler *vs_sampler;
    translate *last_fetch;
    translate_cache *fetch_cache;
    translate *last_emit;
    translate_cache *emit_cache;

    draw_geometry_program *gs;
    draw_prim_assembler *assembler;
    zirc_interp *gs_machine;
    uint32_t *gs_primitive_counts;  // DRAW_GS_PRIMITIVE_COUNTS entries, filled by EMIT and ENDPRIM
    zirc_sampler *gs_sampler;
    draw_fragment_info *fs;

    pipe_stream_output_target *so_targets[PIPE_MAX_SO_BUFFERS];
    uint32_t so_target_count;

    float planes[6 + PIPE_MAX_CLIP_PLANES][4];
    uint32_t extra_count;
    uint32_t extra_names[DRAW_MAX_EXTRA_OUTPUTS];
    uint32_t extra_indices[DRAW_MAX_EXTRA_OUTPUTS];
    uint32_t extra_slots[DRAW_MAX_EXTRA_OUTPUTS];
    uint32_t instance_id, start_instance;

    pipe_sampler_view *sampler_views[PIPE_SHADER_TYPES][PIPE_MAX_SHADER_SAMPLER_VIEWS];
    uint32_t sampler_view_count[PIPE_SHADER_TYPES];
    void *samplers[PIPE_SHADER_TYPES][PIPE_MAX_SAMPLERS];
    uint32_t sampler_count[PIPE_SHADER_TYPES];
    draw_pipeline_statistics statistics;
    uint8_t collect_statistics;

    // The run the primitive pipeline is working on (for draw_clear_vertex_ids).
    draw_vertex *pipeline_verts;
    uint32_t pipeline_vertex_stride;
    uint32_t pipeline_vertex_count;
};

// Clip flags from the bypass settings, the raster description and the vertex program.
void draw_update_clip_flags(draw_module *draw);
// Whether the vertex program declares window-space positions.
bool draw_vs_window_space_position(const draw_module *draw);
// Runs one primitive range through the prepared front end.
void draw_run_range(draw_module *draw, uint32_t prim, uint32_t start, uint32_t count);
// The 16-byte vertex size slots of the current last stage, extra outputs included.
uint32_t draw_current_vertex_size(const draw_module *draw);

// The element at a position of index data of 1, 2 or 4 bytes per element.
inline uint32_t draw_read_element(const void *data, uint32_t size, uint32_t position) {
    const uint8_t *p = static_cast<const uint8_t *>(data);
    if (size == 1) return p[position];
    if (size == 2) {
        uint16_t v;
        memcpy(&v, p + size_t{position} * 2, 2);
        return v;
    }
    uint32_t v;
    memcpy(&v, p + size_t{position} * 4, 4);
    return v;
}

// Smallest and largest of count elements of 1, 2 or 4 bytes (all ones and 0 for none).
void draw_element_bounds(const void *data, uint32_t size, uint32_t count, uint32_t *lo, uint32_t *hi);
// Each element minus lo as a 16-bit draw element (span below 65,536); false when an element
// lies outside lo .. lo + span, whose offsets are then of no use.
bool draw_element_offsets(const void *data, uint32_t size, uint32_t count, uint32_t lo, uint32_t span,
                          uint16_t *out);

// Points every vertex buffer of the module at its data for the following runs of t.
void draw_bind_translate_buffers(draw_module *draw, translate *t);
// The converter description from post-transform slots into a back-end layout.
void draw_emit_layout_desc(const draw_emit_layout *layout, translate_desc *desc);

// Flush with the back-end flag unless flushing is suspended.
inline void draw_flush_backend(draw_module *draw) {
    if (!draw->suspend_flushing) draw_flush_module(draw, DRAW_FLUSH_BACKEND);
}
