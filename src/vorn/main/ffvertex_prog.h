// The fixed-function vertex program generator: the state key, the generator and the
// cached lookup the derived-state update calls.
#pragma once
#include <cstdint>

struct gl_context_record;
struct gl_stage_program;

// Light i and texture unit i of the key.
struct ffvp_unit_key {
    uint32_t light_on : 1;
    uint32_t light_directional : 1;
    uint32_t spot_off : 1;
    uint32_t light_attenuated : 1;
    uint32_t unit_enabled : 1;
    uint32_t texture_matrix : 1;
    uint32_t point_coord_replace : 1;
    uint32_t texgen_on : 4;
    uint32_t texgen_mode_s : 4;  // 0 none, 1 object linear, 2 eye linear, 3 sphere, 4 reflection, 5 normal
    uint32_t texgen_mode_t : 4;
    uint32_t texgen_mode_r : 4;
    uint32_t texgen_mode_q : 4;
};

// Twelve words, compared and hashed as 48 bytes: always clear it whole before filling.
struct ffvp_state_key {
    uint32_t color_material_mask : 12;
    uint32_t lighting : 1;
    uint32_t local_viewer : 1;
    uint32_t two_side : 1;
    uint32_t shininess_zero : 1;
    uint32_t eye_coords : 1;
    uint32_t normalize : 1;
    uint32_t rescale_normals : 1;
    uint32_t fog_from_depth : 1;
    uint32_t fog_distance : 2;  // 0 radial, 1 eye plane, 2 absolute eye plane
    uint32_t separate_specular : 1;
    uint32_t point_attenuated : 1;
    uint32_t point_size_array : 1;
    uint32_t any_texturing : 1;
    uint32_t fs_inputs : 12;  // varying slots the fragment stage reads
    uint64_t vertex_inputs;   // attributes that arrive per vertex
    ffvp_unit_key unit[8];
};
static_assert(sizeof(ffvp_state_key) == 48);

// Fills the key from the context's fixed-function state.
void ffvp_key_from_state(gl_context_record *ctx, ffvp_state_key *key);
// Generates into an empty program. False when the program could not be completed (out of
// temporaries or memory, reported); the program is then incomplete and must not be used.
[[nodiscard]] bool ffvp_generate(const ffvp_state_key *key, gl_stage_program *prog, bool mvp_with_dp4,
                                 uint32_t max_temps);
// The program for the current state, cached by its key; null when none could be made.
gl_stage_program *_vorn_ff_vertex_program_for_state(gl_context_record *ctx);
