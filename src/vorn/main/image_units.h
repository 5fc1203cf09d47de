// Image units: one texture level (or layer) bound per unit for shader image load and store,
// the image formats a unit accepts, glBindImageTexture and glBindImageTextures.
#pragma once
#include <stdint.h>

#include "gl/vorn_gl.h"

struct gl_context_record;
struct gl_tex_object;

constexpr uint32_t VORN_MAX_IMAGE_UNITS = 192;

struct gl_image_unit {
    gl_tex_object *texture;  // counted
    int32_t level;
    uint8_t layered;
    int32_t layer;
    int32_t effective_layer;  // 0 when layered, else layer
    GLenum access;
    GLenum format;           // GL internal format
    uint32_t actual_format;  // vorn_format_id of format
};

// The stored format of an image internal format, 0 for others.
uint32_t _vorn_image_unit_format(GLenum internal_format);
// Compatibility class 1 to 11 of a stored format, 0 for others.
int _vorn_image_format_class(uint32_t format);
bool _vorn_image_format_allowed(const gl_context_record *ctx, GLenum internal_format);
gl_image_unit _vorn_default_image_unit(const gl_context_record *ctx);
void _vorn_init_image_units(gl_context_record *ctx);
// Drops every unit's texture reference (context teardown).
void _vorn_free_image_units(gl_context_record *ctx);
// Units that hold the texture return to the default state.
void _vorn_unbind_image_units_of(gl_context_record *ctx, const gl_tex_object *texture);
bool _vorn_image_unit_is_valid(gl_context_record *ctx, const gl_image_unit *unit);

void GLAPIENTRY _vorn_BindImageTexture(GLuint unit, GLuint texture, GLint level, GLboolean layered, GLint layer,
                                       GLenum access, GLenum format);
void GLAPIENTRY _vorn_BindImageTextures(GLuint first, GLsizei count, const GLuint *textures);
