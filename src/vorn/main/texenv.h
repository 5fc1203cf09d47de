// Texture environment, combiners and texture-coordinate generation of one texture unit.
#pragma once
#include <cstdint>

#include "gl/vorn_gl.h"

struct gl_context_record;

// Mode bits of texture-coordinate generation.
enum : uint8_t {
    TEXGEN_SPHERE_MAP = 0x01,
    TEXGEN_OBJ_LINEAR = 0x02,
    TEXGEN_EYE_LINEAR = 0x04,
    TEXGEN_REFLECTION_MAP = 0x08,
    TEXGEN_NORMAL_MAP = 0x10,
};

struct gl_texgen {
    GLenum mode;             // GL_TEXTURE_GEN_MODE
    uint8_t mode_bit;        // TEXGEN_* of the mode
    float object_plane[4];   // GL_OBJECT_PLANE
    float eye_plane[4];      // GL_EYE_PLANE, eye coordinates
};

struct gl_tex_env_combine {
    GLenum mode_rgb, mode_a;          // GL_COMBINE_RGB, GL_COMBINE_ALPHA
    GLenum source_rgb[4], source_a[4];
    GLenum operand_rgb[4], operand_a[4];
    uint32_t scale_shift_rgb;         // log2 of GL_RGB_SCALE
    uint32_t scale_shift_a;           // log2 of GL_ALPHA_SCALE
    uint32_t num_args_rgb, num_args_a;  // derived by the texture-unit update
};

// The leading members of a texture unit: environment, coordinate generation, LOD bias and
// combiner state. The texture-unit record begins with this block.
struct gl_texture_unit_env {
    GLenum env_mode;                 // GL_TEXTURE_ENV_MODE
    float env_color[4];              // GL_TEXTURE_ENV_COLOR, clamped
    float env_color_unclamped[4];
    gl_texgen gen[4];                // S, T, R, Q
    uint32_t gen_enabled;            // GL_TEXTURE_GEN_S..Q enable bits 0..3
    float lod_bias;                  // GL_TEXTURE_LOD_BIAS of GL_TEXTURE_FILTER_CONTROL
    gl_tex_env_combine combine;
};

// One block for every texture unit: glTexEnv reaches all combined texture image units (the
// LOD bias of GL_TEXTURE_FILTER_CONTROL applies to every sampled unit).
constexpr uint32_t VORN_MAX_TEXTURE_ENV_UNITS = 192;

void _vorn_init_texture_unit_env(gl_context_record *ctx, gl_texture_unit_env *unit);
// The environment block of a unit, or null beyond the texture units.
gl_texture_unit_env *_vorn_texture_unit_env(gl_context_record *ctx, uint32_t unit);
// The OR of the TEXGEN_* mode bits of every enabled generated coordinate of every unit.
uint32_t _vorn_texgen_mode_mask(const gl_context_record *ctx);
// glTexEnv(GL_POINT_SPRITE, pname, params) applied to the given unit, whatever unit is active:
// checks, stores the coordinate-replace flag when it changes and tells the driver.
void _vorn_set_coord_replace(gl_context_record *ctx, uint32_t unit, GLenum pname, const GLfloat *params);
// The ES 1 combined-coordinate texture-generation form.
void _vorn_texgen_str_oes(GLenum coord, GLenum pname, GLint value);
