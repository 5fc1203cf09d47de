// Program state variables: five-token references to GL state, their values, dirty bits and names.
#pragma once
#include <cstdint>

struct gl_context_record;
struct gl_param_list;

enum gl_state_token : int32_t {
    STATEVAR_MATERIAL = 100,
    STATEVAR_LIGHT,
    STATEVAR_LIGHTMODEL_AMBIENT,
    STATEVAR_LIGHTMODEL_SCENECOLOR,
    STATEVAR_LIGHTPROD,
    STATEVAR_TEXGEN,
    STATEVAR_FOG_COLOR,
    STATEVAR_FOG_PARAMS,
    STATEVAR_CLIPPLANE,
    STATEVAR_POINT_SIZE,
    STATEVAR_POINT_ATTENUATION,
    STATEVAR_MODELVIEW_MATRIX,
    STATEVAR_PROJECTION_MATRIX,
    STATEVAR_MVP_MATRIX,
    STATEVAR_TEXTURE_MATRIX,
    STATEVAR_PROGRAM_MATRIX,
    STATEVAR_MATRIX_INVERSE,
    STATEVAR_MATRIX_TRANSPOSE,
    STATEVAR_MATRIX_INVTRANS,
    STATEVAR_AMBIENT,
    STATEVAR_DIFFUSE,
    STATEVAR_SPECULAR,
    STATEVAR_EMISSION,
    STATEVAR_SHININESS,
    STATEVAR_HALF_VECTOR,
    STATEVAR_POSITION,
    STATEVAR_ATTENUATION,
    STATEVAR_SPOT_DIRECTION,
    STATEVAR_SPOT_CUTOFF,
    STATEVAR_TEXGEN_EYE_S,
    STATEVAR_TEXGEN_EYE_T,
    STATEVAR_TEXGEN_EYE_R,
    STATEVAR_TEXGEN_EYE_Q,
    STATEVAR_TEXGEN_OBJECT_S,
    STATEVAR_TEXGEN_OBJECT_T,
    STATEVAR_TEXGEN_OBJECT_R,
    STATEVAR_TEXGEN_OBJECT_Q,
    STATEVAR_TEXENV_COLOR,
    STATEVAR_NUM_SAMPLES,
    STATEVAR_DEPTH_RANGE,
    STATEVAR_VERTEX_PROGRAM,
    STATEVAR_FRAGMENT_PROGRAM,
    STATEVAR_ENV,
    STATEVAR_LOCAL,
    STATEVAR_INTERNAL,
    STATEVAR_CURRENT_ATTRIB,
    STATEVAR_CURRENT_ATTRIB_MAYBE_VP_CLAMPED,
    STATEVAR_NORMAL_SCALE,
    STATEVAR_TEXRECT_SCALE,
    STATEVAR_FOG_PARAMS_OPTIMIZED,
    STATEVAR_POINT_SIZE_CLAMPED,
    STATEVAR_LIGHT_SPOT_DIR_NORMALIZED,
    STATEVAR_LIGHT_POSITION,
    STATEVAR_LIGHT_POSITION_NORMALIZED,
    STATEVAR_LIGHT_HALF_VECTOR,
    STATEVAR_PT_SCALE,
    STATEVAR_PT_BIAS,
    STATEVAR_FB_SIZE,
    STATEVAR_FB_WPOS_Y_TRANSFORM,
};
static_assert(STATEVAR_FB_WPOS_Y_TRANSFORM == 158);

// Writes the current value of the reference; selectors that fill fewer components leave
// the rest of value as it was. Matrix references of several rows write 4 floats per row.
void _vorn_fetch_state(gl_context_record *ctx, const int32_t state[5], float *value);
// The new-state bits that can change the value.
uint32_t make_state_flags(const int32_t state[5]);
// The display name, newly allocated (the caller frees it); null when out of memory.
char *_vorn_program_state_string(const int32_t state[5]);
// Fetches every state entry of the list into its value slot; null does nothing.
void _vorn_refresh_state_parameters(gl_context_record *ctx, gl_param_list *list);
