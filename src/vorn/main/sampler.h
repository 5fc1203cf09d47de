// Sampler objects: the gl_sampler record, unit bindings, reference counting and entry points.
#pragma once
#include <cstdint>
#include "gl/vorn_gl.h"

struct gl_context_record;

// Sampling parameters; also embedded in every texture object.
struct gl_sampler {
    uint32_t name;
    int32_t refcount;  // the name table's reference plus one per texture-unit binding
    char *label;
    GLenum wrap_s, wrap_t, wrap_r;
    GLenum min_filter;
    GLenum mag_filter;
    union {
        GLfloat f[4];
        GLint i[4];
        GLuint ui[4];
    } border_color;
    GLfloat min_lod;
    GLfloat max_lod;
    GLfloat lod_bias;
    GLfloat max_anisotropy;
    GLenum compare_mode;
    GLenum compare_func;
    GLenum srgb_decode;
    uint8_t cube_map_seamless;
};

// Units that can hold a sampler: the combined texture-image-unit limit is at most this.
constexpr uint32_t VORN_MAX_SAMPLER_UNITS = 192;

// The sampler bound to each texture unit (counted), null when none. Kept as its own block
// until the texture-unit records carry the slot.
struct gl_sampler_bindings {
    gl_sampler *unit[VORN_MAX_SAMPLER_UNITS];
};

// Fills a zeroed record with the defaults of a new sampler.
void _vorn_init_sampler_object(gl_sampler *sampler, GLuint name);
// The core's own implementations of the sampler hooks, installed by the state tracker.
gl_sampler *_vorn_new_sampler_object(gl_context_record *ctx, GLuint name);
void _vorn_delete_sampler_object(gl_context_record *ctx, gl_sampler *sampler);

void _vorn_ref_sampler(gl_context_record *ctx, gl_sampler **slot, gl_sampler *sampler);
gl_sampler *_vorn_lookup_sampler(gl_context_record *ctx, GLuint name);
// The named sampler with a reference taken in the same step as the lookup (so a deletion on
// another thread cannot free it meanwhile), or null; drop it with _vorn_ref_sampler(slot, null).
gl_sampler *_vorn_lookup_sampler_ref(gl_context_record *ctx, GLuint name);
// Releases this context's unit bindings (context teardown).
void _vorn_free_sampler_bindings(gl_context_record *ctx);

void GLAPIENTRY _vorn_GenSamplers(GLsizei n, GLuint *samplers);
void GLAPIENTRY _vorn_CreateSamplers(GLsizei n, GLuint *samplers);
void GLAPIENTRY _vorn_DeleteSamplers(GLsizei n, const GLuint *samplers);
GLboolean GLAPIENTRY _vorn_IsSampler(GLuint sampler);
void GLAPIENTRY _vorn_BindSampler(GLuint unit, GLuint sampler);
void GLAPIENTRY _vorn_BindSamplers(GLuint first, GLsizei count, const GLuint *samplers);
void GLAPIENTRY _vorn_SamplerParameteri(GLuint sampler, GLenum pname, GLint param);
void GLAPIENTRY _vorn_SamplerParameterf(GLuint sampler, GLenum pname, GLfloat param);
void GLAPIENTRY _vorn_SamplerParameteriv(GLuint sampler, GLenum pname, const GLint *params);
void GLAPIENTRY _vorn_SamplerParameterfv(GLuint sampler, GLenum pname, const GLfloat *params);
void GLAPIENTRY _vorn_SamplerParameterIiv(GLuint sampler, GLenum pname, const GLint *params);
void GLAPIENTRY _vorn_SamplerParameterIuiv(GLuint sampler, GLenum pname, const GLuint *params);
void GLAPIENTRY _vorn_GetSamplerParameteriv(GLuint sampler, GLenum pname, GLint *params);
void GLAPIENTRY _vorn_GetSamplerParameterfv(GLuint sampler, GLenum pname, GLfloat *params);
void GLAPIENTRY _vorn_GetSamplerParameterIiv(GLuint sampler, GLenum pname, GLint *params);
void GLAPIENTRY _vorn_GetSamplerParameterIuiv(GLuint sampler, GLenum pname, GLuint *params);
