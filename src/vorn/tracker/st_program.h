// The tracker's program records, the program hooks, and the shader variants translated for a
// (tracker context, key) pair and kept in a list on each program.
#pragma once
#include <stdint.h>

#include "pipe/p_state.h"
#include "vorn/main/stage_program.h"

struct gl_context_record;
struct gl_driver_hooks;
struct gl_param_list;
struct st_tracker_context;

constexpr uint32_t ST_VERTEX_ATTRIBS = 33;
constexpr uint32_t ST_VARYING_SLOTS = 58;
// The vertex result slot of the point size (gl_PointSize, result.pointsize).
constexpr uint32_t ST_VARYING_SLOT_PSIZ = 12;

struct st_vertex_key {
    st_tracker_context *st;
    uint8_t passthrough_edgeflags;
    uint8_t clamp_color;
    uint8_t pad[6];
};

struct draw_vertex_program;

struct st_vertex_variant {
    st_vertex_key key;
    pipe_shader_desc desc;
    void *driver_shader;
    draw_vertex_program *draw_shader;  // for the tracker's own draw module, made on first use
    st_vertex_variant *next;
    uint32_t num_inputs;
};

struct st_fragment_key {
    st_tracker_context *st;
    // bit 0 glBitmap, bit 1 glDrawPixels, bit 2 pixel scale or bias, bit 3 colour map, bit 4
    // write depth, bit 5 write stencil, bit 6 clamp fragment colour, bit 7 per-sample shading
    uint8_t flags;
    uint8_t pad[7];
};

struct st_fragment_variant {
    st_fragment_key key;
    pipe_shader_desc desc;
    void *driver_shader;
    gl_param_list *parameters;  // owned: the constants of a glBitmap or glDrawPixels program
    int32_t bitmap_sampler;     // the unit a glBitmap variant reads the bitmap through, or -1
    st_fragment_variant *next;
};

struct st_stage_variant {
    st_tracker_context *st;
    void *driver_shader;
    st_stage_variant *next;
};

class glsl_to_zirc_visitor;

struct st_vertex_program {
    gl_vertex_stage_program base;
    glsl_to_zirc_visitor *glsl_to_zirc;  // owned: the program's translation from GLSL, or null
    int32_t input_to_index[ST_VERTEX_ATTRIBS];  // -1 for attributes not read
    uint32_t index_to_input[ST_VERTEX_ATTRIBS + 1];
    uint32_t num_inputs;
    uint32_t result_to_output[ST_VARYING_SLOTS + 1];
    uint32_t output_semantic_name[ST_VARYING_SLOTS + 1];
    uint32_t output_semantic_index[ST_VARYING_SLOTS + 1];
    uint32_t num_outputs;
    st_vertex_variant *variants;
};

struct st_fragment_program {
    gl_fragment_stage_program base;
    glsl_to_zirc_visitor *glsl_to_zirc;
    st_fragment_variant *variants;
};

struct st_geometry_program {
    gl_geometry_stage_program base;
    glsl_to_zirc_visitor *glsl_to_zirc;
    st_stage_variant *variants;
};
struct st_tess_ctrl_program {
    gl_tess_ctrl_stage_program base;
    glsl_to_zirc_visitor *glsl_to_zirc;
    st_stage_variant *variants;
};
struct st_tess_eval_program {
    gl_tess_eval_stage_program base;
    glsl_to_zirc_visitor *glsl_to_zirc;
    st_stage_variant *variants;
};

void st_install_program_hooks(gl_driver_hooks *hooks);
// The slot holding a tracker program's GLSL translation; null for a program of another
// record (compute and the core's own records).
glsl_to_zirc_visitor **st_program_glsl_to_zirc(gl_stage_program *program);

st_vertex_variant *st_find_vertex_variant(st_tracker_context *st, st_vertex_program *vp, const st_vertex_key *key);
st_fragment_variant *st_find_fragment_variant(st_tracker_context *st, st_fragment_program *fp,
                                              const st_fragment_key *key);
// The geometry or tessellation variant of the context, translated and listed on first use;
// null when the program has no translation or it fails.
st_stage_variant *st_find_stage_variant(st_tracker_context *st, gl_stage_program *program);
// Translates a new fragment variant (not listed); null when translation fails.
st_fragment_variant *st_create_fragment_variant(st_tracker_context *st, st_fragment_program *fp,
                                                const st_fragment_key *key);
// The fragment-stage semantic and interpolation of a varying slot.
void st_fs_input_semantic(uint32_t slot, bool texcoord_semantic, uint32_t *name, uint32_t *index, uint32_t *interp);
// Where a shading-language fragment input of the slot is interpolated: at the sample, at the
// centroid or at the pixel centre (ZIRC_INTERP_LOC_*), as its qualifiers in the linked stage say.
uint32_t st_fs_input_location(const gl_fragment_stage_program *program, uint32_t slot);
// Frees every variant of the program, whichever context made it, through that context.
void st_release_program_variants(gl_stage_program *program);
// Removes from every program of the shared tables the variants made for this context.
void st_destroy_all_variants(st_tracker_context *st);
// The vertex-stage semantic of a varying slot.
void st_vs_output_semantic(uint32_t slot, bool texcoord_semantic, uint32_t *name, uint32_t *index);
