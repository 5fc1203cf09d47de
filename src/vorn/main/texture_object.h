// Texture objects: the core record, target indexes, counted references, completeness,
// placeholder textures, and glGen/Create/Bind/Delete/IsTextures with the other object calls.
#pragma once
#include <stdint.h>

#include "gl/vorn_gl.h"
#include "os/os.h"
#include "vorn/main/sampler.h"

struct gl_context_record;
struct gl_tex_image;
struct gl_buffer;

constexpr uint32_t VORN_MAX_TEXTURE_LEVELS = 15;
constexpr uint32_t VORN_MAX_FACES = 6;
constexpr GLenum VORN_DESTROYED_TEXTURE_TARGET = 0x99;

// Driver records begin with this record; _vorn_texture_object_init fills it.
struct gl_tex_object {
    CRITICAL_SECTION lock;  // guards refcount
    int32_t refcount;
    GLuint name;            // 0 for default, proxy and placeholder objects
    char *label;
    GLenum target;          // 0 until the first bind of a glGenTextures name
    int32_t target_index;
    gl_sampler sampler;     // the object's own sampling state
    GLenum depth_mode;
    uint8_t stencil_sampling;
    float priority;
    int32_t base_level;
    int32_t max_level;
    int32_t immutable_levels;
    int32_t effective_max_level;  // derived by the completeness test
    float max_lambda;
    int32_t crop_rect[4];
    GLenum swizzle[4];
    uint32_t packed_swizzle;  // 3-bit codes, red lowest
    uint8_t generate_mipmap;
    uint8_t base_complete;
    uint8_t mipmap_complete;
    uint8_t integer_format;
    uint8_t render_to_texture;
    uint8_t purgeable;
    uint8_t immutable;
    uint8_t is_float;
    uint8_t is_half_float;
    // ES: the last image was an unsized one of 2_10_10_10_REV texels, which GL ES samples but
    // does not render to.
    uint8_t es_packed_10bit;
    uint32_t min_level;  // views
    uint32_t min_layer;
    uint32_t num_levels;
    uint32_t num_layers;
    gl_tex_image *images[VORN_MAX_FACES][VORN_MAX_TEXTURE_LEVELS];
    gl_buffer *buffer;  // counted
    GLenum buffer_internal_format;
    uint32_t buffer_format;
    int64_t buffer_offset;
    int64_t buffer_size;
    int32_t required_texture_image_units;
    GLenum image_format_compatibility_type;
};

constexpr uint32_t VORN_SWIZZLE_IDENTITY = 1672;

// The binding-slot index of a target (0-11), or -1 when the context does not have it.
int32_t _vorn_texture_target_index(const gl_context_record *ctx, GLenum target);
// 6 for the cube map and its proxy, 1 otherwise.
uint32_t _vorn_num_faces(GLenum target);

void _vorn_texture_object_init(gl_context_record *ctx, gl_tex_object *obj, GLuint name, GLenum target);
void _vorn_texture_object_destroy(gl_context_record *ctx, gl_tex_object *obj);
void _vorn_texture_object_copy_attribs(gl_tex_object *dst, const gl_tex_object *src);
void _vorn_texture_object_clear_images(gl_context_record *ctx, gl_tex_object *obj);
void _vorn_texture_object_set_ref(gl_tex_object **slot, gl_tex_object *obj);
gl_tex_object *_vorn_lookup_texture(gl_context_record *ctx, GLuint name);
gl_tex_object *_vorn_lookup_texture_err(gl_context_record *ctx, GLuint name, const char *function);
// Texture lock with the shared texture stamp raised by 1.
void _vorn_lock_texture(gl_context_record *ctx);
void _vorn_unlock_texture(gl_context_record *ctx);
// Holds the texture lock for a scope.
struct vorn_texture_lock {
    gl_context_record *ctx;
    explicit vorn_texture_lock(gl_context_record *c) : ctx(c) { _vorn_lock_texture(ctx); }
    ~vorn_texture_lock() { _vorn_unlock_texture(ctx); }
    vorn_texture_lock(const vorn_texture_lock &) = delete;
    vorn_texture_lock &operator=(const vorn_texture_lock &) = delete;
};
void _vorn_texture_object_mark_dirty(gl_context_record *ctx, gl_tex_object *obj);
// The active unit's object of a texture target, the proxy object of a proxy target.
gl_tex_object *_vorn_get_current_tex_object(gl_context_record *ctx, GLenum target);
void _vorn_test_texobj_completeness(gl_context_record *ctx, gl_tex_object *obj);
bool _vorn_cube_level_complete(const gl_tex_object *obj, int32_t level);
// The shared opaque-black texture of a target index, made once.
gl_tex_object *_vorn_get_placeholder_texture(gl_context_record *ctx, int32_t index);
bool _vorn_is_mutable_texture(gl_context_record *ctx, GLenum target);
// The core creator and deleter of texture objects (the plain driver forms).
gl_tex_object *_vorn_new_texture_object(gl_context_record *ctx, GLuint name, GLenum target);
void _vorn_delete_texture_object(gl_context_record *ctx, gl_tex_object *obj);

void GLAPIENTRY _vorn_GenTextures(GLsizei n, GLuint *textures);
void GLAPIENTRY _vorn_CreateTextures(GLenum target, GLsizei n, GLuint *textures);
void GLAPIENTRY _vorn_BindTexture(GLenum target, GLuint texture);
void GLAPIENTRY _vorn_BindTextureUnit(GLuint unit, GLuint texture);
void GLAPIENTRY _vorn_BindTextures(GLuint first, GLsizei count, const GLuint *textures);
void GLAPIENTRY _vorn_DeleteTextures(GLsizei n, const GLuint *textures);
void GLAPIENTRY _vorn_PrioritizeTextures(GLsizei n, const GLuint *textures, const GLclampf *priorities);
GLboolean GLAPIENTRY _vorn_AreTexturesResident(GLsizei n, const GLuint *textures, GLboolean *residences);
GLboolean GLAPIENTRY _vorn_IsTexture(GLuint texture);
void GLAPIENTRY _vorn_InvalidateTexImage(GLuint texture, GLint level);
void GLAPIENTRY _vorn_InvalidateTexSubImage(GLuint texture, GLint level, GLint xoffset, GLint yoffset,
                                            GLint zoffset, GLsizei width, GLsizei height, GLsizei depth);
