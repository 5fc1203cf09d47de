// Lights, light model, material, colour material, shade model and provoking vertex.
#pragma once
#include <cstdint>

#include "gl/vorn_gl.h"

struct gl_context_record;

constexpr uint32_t VORN_MAX_LIGHT_SLOTS = 8;
constexpr uint32_t LIGHT_FLAG_SPOT = 0x1;
constexpr uint32_t LIGHT_FLAG_POSITIONAL = 0x4;

// Material attribute indexes: attribute i corresponds to material bit 1 << i.
enum : uint32_t {
    MAT_ATTRIB_FRONT_AMBIENT = 0, MAT_ATTRIB_BACK_AMBIENT, MAT_ATTRIB_FRONT_DIFFUSE,
    MAT_ATTRIB_BACK_DIFFUSE, MAT_ATTRIB_FRONT_SPECULAR, MAT_ATTRIB_BACK_SPECULAR,
    MAT_ATTRIB_FRONT_EMISSION, MAT_ATTRIB_BACK_EMISSION, MAT_ATTRIB_FRONT_SHININESS,
    MAT_ATTRIB_BACK_SHININESS, MAT_ATTRIB_FRONT_INDEXES, MAT_ATTRIB_BACK_INDEXES,
    MAT_ATTRIB_COUNT
};

struct gl_light {
    gl_light *next, *prev;          // links of the enabled-light list
    float ambient[4];               // GL_AMBIENT
    float diffuse[4];               // GL_DIFFUSE
    float specular[4];              // GL_SPECULAR
    float eye_position[4];          // GL_POSITION, eye coordinates
    float spot_direction[4];        // GL_SPOT_DIRECTION, eye coordinates (3 used)
    float spot_exponent;            // GL_SPOT_EXPONENT
    float spot_cutoff;              // GL_SPOT_CUTOFF, degrees
    float cos_cutoff;               // derived: cosine of the cutoff, never below 0
    float constant_attenuation, linear_attenuation, quadratic_attenuation;
    uint8_t enabled;                // GL_LIGHTi
    uint32_t light_flags;           // LIGHT_FLAG_*
    // Derived by the lighting update.
    float position[4];
    float vp_direction[3];
    float half_vector[3];
    float norm_spot_direction[4];
    float directional_spot_attenuation;
    float ambient_product[2][3];
    float diffuse_product[2][3];
    float specular_product[2][3];
};

struct gl_light_model {
    float ambient[4];       // GL_LIGHT_MODEL_AMBIENT
    uint8_t local_viewer;   // GL_LIGHT_MODEL_LOCAL_VIEWER
    uint8_t two_side;       // GL_LIGHT_MODEL_TWO_SIDE
    GLenum color_control;   // GL_LIGHT_MODEL_COLOR_CONTROL
};

struct gl_material {
    float attrib[MAT_ATTRIB_COUNT][4];
};

// The light block, saved with GL_LIGHTING_BIT.
struct gl_light_state {
    gl_light lights[VORN_MAX_LIGHT_SLOTS];
    gl_light_model model;
    gl_material material;
    uint8_t enabled;                  // GL_LIGHTING
    uint8_t color_material_enabled;   // GL_COLOR_MATERIAL
    GLenum shade_model;               // GL_SHADE_MODEL
    GLenum provoking_vertex;          // GL_PROVOKING_VERTEX
    GLenum color_material_face;       // GL_COLOR_MATERIAL_FACE
    GLenum color_material_mode;       // GL_COLOR_MATERIAL_PARAMETER
    uint32_t color_material_bitmask;  // material bits that follow the current colour
    uint8_t clamp_vertex_effective;   // derived vertex-colour clamp
    GLenum clamp_vertex;              // GL_CLAMP_VERTEX_COLOR setting
    uint8_t need_eye_coords;          // derived
    uint8_t need_vertices;            // derived
    gl_light enabled_list;            // head of the enabled-light list (links only)
    float base_color[2][3];           // derived: front, back
};

// Context-wide lighting values outside the light block.
struct gl_lighting_space {
    float eye_z_dir[3];
    float modelview_inverse_scale;
    uint8_t need_eye_coords;
    uint8_t force_eye_coords;
};

// Integer colour to float: (2i + 1) / (2^32 - 2).
float _vorn_int_to_float_color(GLint i);
// Float colour to integer query value: (int)(c * 2147483647.0), truncated, range-safe.
GLint _vorn_float_color_to_int(float c);

void _vorn_init_lighting(gl_context_record *ctx);
void _vorn_light(gl_context_record *ctx, uint32_t index, GLenum pname, const float *params);
uint32_t _vorn_material_attr_mask(gl_context_record *ctx, GLenum face, GLenum pname, uint32_t legal,
                                  const char *caller);
void _vorn_apply_color_material(gl_context_record *ctx, const float color[4]);
void _vorn_update_material(gl_context_record *ctx, uint32_t bitmask);
void _vorn_update_lighting(gl_context_record *ctx);
void _vorn_update_lighting_space(gl_context_record *ctx, uint32_t new_state);
void _vorn_update_modelview_scale(gl_context_record *ctx);
void _vorn_compute_light_positions(gl_context_record *ctx);
void _vorn_allow_light_in_model_space(gl_context_record *ctx, bool allow);
// Enabled-light list, maintained by glEnable/glDisable of GL_LIGHTi.
void _vorn_light_list_enable(gl_context_record *ctx, uint32_t index, bool enable);
