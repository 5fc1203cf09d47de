// The texture state of a context: 192 units with their bindings, the proxy objects, the
// active unit, and the per-unit choice of the object that is sampled.
#pragma once
#include <stdint.h>

#include "gl/vorn_gl.h"
#include "vorn/main/shared.h"
#include "vorn/main/texenv.h"

struct gl_context_record;
struct gl_tex_object;
struct gl_buffer;

constexpr uint32_t VORN_MAX_TEXTURE_UNITS = 192;

struct gl_tex_unit {
    uint32_t enabled;     // bit i: target index i enabled for fixed-function texturing
    uint32_t bound_mask;  // target indexes bound to a non-default object
    gl_tex_object *bindings[NUM_TEXTURE_TARGETS];  // counted
    gl_tex_object *current;                        // counted: the object sampled, or null
    // Derived with the current object: the classic environment mode as combine state, and
    // the combine in effect (the environment's own for GL_COMBINE and GL_COMBINE4_NV, else
    // the derived one; null when the mode and base format define none).
    gl_tex_env_combine derived_combine;
    gl_tex_env_combine *current_combine;
};

struct gl_texture_state {
    uint32_t active_unit;
    uint8_t cube_map_seamless;
    gl_tex_object *proxy_tex[NUM_TEXTURE_TARGETS];
    gl_buffer *buffer;  // GL_TEXTURE_BUFFER binding (counted)
    uint32_t enabled_coord_units;
    int32_t highest_enabled_unit;  // -1 for none
    int32_t units_in_use;          // one above the highest unit that ever held a binding
    gl_tex_unit units[VORN_MAX_TEXTURE_UNITS];
};

bool _vorn_texture_state_init(gl_context_record *ctx);
void _vorn_texture_state_free(gl_context_record *ctx);
// After a switch to another share group: every unit binds the new group's defaults.
void _vorn_texture_state_rebind_defaults(gl_context_record *ctx);
// Chooses, for each unit, the object that is sampled: the current programs' samplers first
// (an incomplete texture reads the placeholder of its target), then, without a fragment
// program, the fixed-function enables (an incomplete texture leaves the unit off).
void _vorn_update_texture_unit_bindings(gl_context_record *ctx);
// The combine state a classic environment mode (GL_REPLACE, GL_MODULATE, GL_DECAL, GL_BLEND,
// GL_ADD) stands for with the texture's base format; false, after an implementation error,
// for a mode or base format the classic environment does not define.
bool _vorn_calculate_derived_texenv(gl_tex_env_combine *state, GLenum mode, GLenum base_format);
// The unit below the unit limit, or null after "%s(unit=%s)".
gl_tex_unit *_vorn_texture_unit_or_error(gl_context_record *ctx, GLuint unit, const char *caller);
// The larger of the coordinate units and the combined image units.
uint32_t _vorn_texture_unit_limit(const gl_context_record *ctx);

void GLAPIENTRY _vorn_ActiveTexture(GLenum texture);
void GLAPIENTRY _vorn_ClientActiveTexture(GLenum texture);
