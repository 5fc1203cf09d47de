// Immutable texture storage: validation in its fixed order, the level images, the driver's
// allocation and the view state of the new storage.
#include "vorn/main/texstorage.h"

#include "vorn/main/context.h"
#include "vorn/main/enums.h"
#include "vorn/main/errors.h"
#include "vorn/main/fbobject.h"
#include "vorn/main/format_classes.h"
#include "vorn/main/formats.h"
#include "vorn/main/hash.h"
#include "vorn/main/shared.h"
#include "vorn/main/teximage.h"
#include "vorn/main/texture_image.h"
#include "vorn/main/texture_object.h"

namespace {

bool legal_texobj_target(gl_context_record *ctx, GLuint dims, GLenum target) {
    const gl_extensions &e = ctx->extensions;
    if (ctx->api == API_OPENGLES2 && ctx->version >= 30 && target != GL_TEXTURE_2D && target != GL_TEXTURE_CUBE_MAP &&
        target != GL_TEXTURE_3D && target != GL_TEXTURE_2D_ARRAY)
        return false;
    switch (dims) {
    case 1: return target == GL_TEXTURE_1D || target == GL_PROXY_TEXTURE_1D;
    case 2:
        switch (target) {
        case GL_TEXTURE_2D: case GL_PROXY_TEXTURE_2D: return true;
        case GL_TEXTURE_RECTANGLE: case GL_PROXY_TEXTURE_RECTANGLE: return e.ARB_texture_rectangle;
        case GL_TEXTURE_CUBE_MAP: case GL_PROXY_TEXTURE_CUBE_MAP: return e.ARB_texture_cube_map;
        case GL_TEXTURE_1D_ARRAY: case GL_PROXY_TEXTURE_1D_ARRAY: return e.EXT_texture_array;
        default: return false;
        }
    case 3:
        switch (target) {
        case GL_TEXTURE_3D: case GL_PROXY_TEXTURE_3D: return true;
        case GL_TEXTURE_2D_ARRAY: case GL_PROXY_TEXTURE_2D_ARRAY: return e.EXT_texture_array;
        case GL_TEXTURE_CUBE_MAP_ARRAY: case GL_PROXY_TEXTURE_CUBE_MAP_ARRAY: return e.ARB_texture_cube_map_array;
        default: return false;
        }
    default:
        _vorn_report_implementation_error(ctx, "invalid dims=%u in legal_texobj_target()", dims);
        return false;
    }
}

uint32_t faces_of(GLenum target) { return _vorn_num_faces(target); }
GLenum face_target(GLenum target, uint32_t f) {
    return faces_of(target) == 6 ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + f : target;
}

bool init_level_images(gl_context_record *ctx, gl_tex_object *obj, GLenum target, GLsizei levels, GLsizei w,
                       GLsizei h, GLsizei d, GLenum internal_format, uint32_t format) {
    const bool layers_in_height = target == GL_TEXTURE_1D_ARRAY || target == GL_PROXY_TEXTURE_1D_ARRAY;
    const bool layers_in_depth = target == GL_TEXTURE_2D_ARRAY || target == GL_PROXY_TEXTURE_2D_ARRAY ||
                                 target == GL_TEXTURE_CUBE_MAP_ARRAY || target == GL_PROXY_TEXTURE_CUBE_MAP_ARRAY;
    for (GLsizei level = 0; level < levels; ++level) {
        for (uint32_t f = 0; f < faces_of(target); ++f) {
            gl_tex_image *image = _vorn_texture_image_obtain(ctx, obj, face_target(target, f), level);
            if (image == nullptr) {
                _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glTexStorage");
                return false;
            }
            _vorn_init_teximage_fields(ctx, image, w, h, d, 0, static_cast<GLint>(internal_format), format);
        }
        if (w > 1) w /= 2;
        if (h > 1 && !layers_in_height) h /= 2;
        if (d > 1 && !layers_in_depth) d /= 2;
    }
    return true;
}

void clear_level_images(gl_context_record *ctx, gl_tex_object *obj, GLenum target) {
    for (GLint level = 0; level < static_cast<GLint>(VORN_MAX_TEXTURE_LEVELS); ++level)
        for (uint32_t f = 0; f < faces_of(target); ++f) {
            gl_tex_image *image = _vorn_texture_image_obtain(ctx, obj, face_target(target, f), level);
            if (image == nullptr) {
                _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glTexStorage");
                return;
            }
            _vorn_init_teximage_fields(ctx, image, 0, 0, 0, 0, GL_NONE, VORN_FORMAT_NONE);
        }
}

// True after an error.
bool _vorn_validate_texture_storage(gl_context_record *ctx, gl_tex_object *obj, GLuint dims, GLenum target, GLsizei levels,
                                    GLenum internal_format, GLsizei w, GLsizei h, GLsizei d, const char *suffix) {
    const auto fail = [&](GLenum err, const char *what) {
        _vorn_record_error(ctx, err, "glTex%sStorage%uD(%s)", suffix, dims, what);
        return true;
    };
    if (w < 1 || h < 1 || d < 1) return fail(GL_INVALID_VALUE, "width, height or depth < 1");
    if (_vorn_is_supported_compressed_format(ctx, internal_format) &&
        !_vorn_target_can_be_compressed(ctx, target, internal_format)) {
        _vorn_record_error(ctx, vorn_is_gles(ctx) ? GL_INVALID_OPERATION : GL_INVALID_ENUM,
                           "glTex%sStorage%dD(internalformat = %s)", suffix, dims, enum_name(internal_format));
        return true;
    }
    if (levels < 1) return fail(GL_INVALID_VALUE, "levels < 1");
    if (levels > _vorn_max_texture_levels(ctx, target)) return fail(GL_INVALID_OPERATION, "levels too large");
    if (static_cast<GLuint>(levels) > _vorn_mip_level_count_for_size(target, w, h, d))
        return fail(GL_INVALID_OPERATION, "too many levels for max texture dimension");
    if (!_vorn_is_proxy_target(target)) {
        if (obj == nullptr || obj->name == 0) return fail(GL_INVALID_OPERATION, "texture object 0");
        if (obj->immutable) return fail(GL_INVALID_OPERATION, "immutable");
    }
    const char *caller = *suffix ? "glTextureStorage" : "glTexStorage";
    return !_vorn_check_base_format_for_target(ctx, target, static_cast<GLint>(internal_format), dims, caller);
}

void _vorn_allocate_texture_storage(gl_context_record *ctx, GLuint dims, gl_tex_object *obj, GLenum target, GLsizei levels,
                                    GLenum internal_format, GLsizei w, GLsizei h, GLsizei d, bool dsa) {
    const char *suffix = dsa ? "ture" : "";
    if (_vorn_validate_texture_storage(ctx, obj, dims, target, levels, internal_format, w, h, d, suffix)) return;
    const uint32_t format = ctx->driver.SelectTextureFormat(ctx, target, static_cast<GLint>(internal_format), GL_NONE, GL_NONE);
    const bool dims_ok = _vorn_legal_texture_dimensions(ctx, target, 0, w, h, d, 0);
    const bool size_ok = ctx->driver.CheckProxyTexImage == nullptr ||
                         ctx->driver.CheckProxyTexImage(ctx, target, 0, format, w, h, d);
    if (_vorn_is_proxy_target(target)) {
        if (dims_ok && size_ok)
            init_level_images(ctx, obj, target, levels, w, h, d, internal_format, format);
        else
            clear_level_images(ctx, obj, target);
        return;
    }
    if (!dims_ok) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glTex%sStorage%uD(invalid width, height or depth)", suffix, dims);
        return;
    }
    if (!size_ok) {
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glTex%sStorage%uD(texture too large)", suffix, dims);
        return;
    }
    if (!init_level_images(ctx, obj, target, levels, w, h, d, internal_format, format)) return;
    if (!ctx->driver.AllocTexStorage(ctx, obj, levels, w, h, d)) {
        clear_level_images(ctx, obj, target);
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glTex%sStorage%uD", suffix, dims);
        return;
    }
    const bool multisample = target == GL_TEXTURE_2D_MULTISAMPLE || target == GL_TEXTURE_2D_MULTISAMPLE_ARRAY;
    obj->immutable = true;
    obj->es_packed_10bit = 0;
    _vorn_update_fbo_texture(ctx, obj);
    obj->immutable_levels = multisample ? 1 : levels;
    obj->num_levels = static_cast<GLuint>(obj->immutable_levels);
    obj->min_level = 0;
    obj->min_layer = 0;
    const gl_tex_image *first = obj->images[0][0];
    switch (target) {
    case GL_TEXTURE_CUBE_MAP: obj->num_layers = 6; break;
    case GL_TEXTURE_1D_ARRAY: obj->num_layers = first->height; break;
    case GL_TEXTURE_2D_ARRAY: case GL_TEXTURE_CUBE_MAP_ARRAY: case GL_TEXTURE_2D_MULTISAMPLE_ARRAY:
        obj->num_layers = first->depth;
        break;
    default: obj->num_layers = 1; break;
    }
    _vorn_texture_object_mark_dirty(ctx, obj);
}

void tex_storage(GLuint dims, GLenum target, GLsizei levels, GLenum internal_format, GLsizei w, GLsizei h, GLsizei d) {
    gl_context_record *ctx = vorn_current();
    if (!legal_texobj_target(ctx, dims, target)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glTexStorage%uD(illegal target=%s)", dims, enum_name(target));
        return;
    }
    if (!_vorn_storage_format_is_sized(ctx, internal_format)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glTexStorage%uD(internalformat = %s)", dims, enum_name(internal_format));
        return;
    }
    gl_tex_object *obj = _vorn_get_current_tex_object(ctx, target);
    if (obj == nullptr) return;
    _vorn_allocate_texture_storage(ctx, dims, obj, target, levels, internal_format, w, h, d, false);
}

void texture_storage(GLuint dims, GLuint texture, GLsizei levels, GLenum internal_format, GLsizei w, GLsizei h,
                     GLsizei d) {
    gl_context_record *ctx = vorn_current();
    if (!_vorn_storage_format_is_sized(ctx, internal_format)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glTextureStorage%uD(internalformat = %s)", dims,
                           enum_name(internal_format));
        return;
    }
    gl_tex_object *obj = static_cast<gl_tex_object *>(_vorn_HashFind(ctx->shared->tex_objects, texture));
    if (obj == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glTextureStorage%uD(texture = %d)", dims, texture);
        return;
    }
    if (!legal_texobj_target(ctx, dims, obj->target)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glTextureStorage%uD(illegal target=%s)", dims, enum_name(obj->target));
        return;
    }
    _vorn_allocate_texture_storage(ctx, dims, obj, obj->target, levels, internal_format, w, h, d, true);
}

}  // namespace

bool _vorn_storage_format_is_sized(const gl_context_record *ctx, GLenum f) {
    switch (f) {
    case GL_DEPTH_COMPONENT: case GL_RED: case GL_ALPHA: case GL_RGB: case GL_RGBA: case GL_LUMINANCE:
    case GL_LUMINANCE_ALPHA: case GL_INTENSITY: case GL_RG: case GL_BGRA: case GL_DEPTH_STENCIL:
    case GL_COMPRESSED_ALPHA: case GL_COMPRESSED_LUMINANCE: case GL_COMPRESSED_LUMINANCE_ALPHA:
    case GL_COMPRESSED_INTENSITY: case GL_COMPRESSED_RGB: case GL_COMPRESSED_RGBA: case GL_COMPRESSED_SRGB:
    case GL_COMPRESSED_SRGB_ALPHA: case GL_COMPRESSED_SLUMINANCE: case GL_COMPRESSED_SLUMINANCE_ALPHA: return false;
    default:
        if (f >= 0x8D94 && f <= 0x8D9D) return false;
        return _vorn_base_internal_format(ctx, static_cast<GLint>(f)) > 0;
    }
}

GLboolean _vorn_alloc_texture_storage_default(gl_context_record *ctx, gl_tex_object *obj, GLsizei levels, GLsizei,
                                              GLsizei, GLsizei) {
    for (GLsizei level = 0; level < levels; ++level)
        for (uint32_t f = 0; f < faces_of(obj->target); ++f) {
            gl_tex_image *image = obj->images[f][level];
            if (image != nullptr && !ctx->driver.AllocTextureImageBuffer(ctx, image)) return GL_FALSE;
        }
    return GL_TRUE;
}

void GLAPIENTRY _vorn_TexStorage1D(GLenum target, GLsizei levels, GLenum internal_format, GLsizei width) {
    tex_storage(1, target, levels, internal_format, width, 1, 1);
}
void GLAPIENTRY _vorn_TexStorage2D(GLenum target, GLsizei levels, GLenum internal_format, GLsizei width,
                                   GLsizei height) {
    tex_storage(2, target, levels, internal_format, width, height, 1);
}
void GLAPIENTRY _vorn_TexStorage3D(GLenum target, GLsizei levels, GLenum internal_format, GLsizei width,
                                   GLsizei height, GLsizei depth) {
    tex_storage(3, target, levels, internal_format, width, height, depth);
}
void GLAPIENTRY _vorn_TextureStorage1D(GLuint texture, GLsizei levels, GLenum internal_format, GLsizei width) {
    texture_storage(1, texture, levels, internal_format, width, 1, 1);
}
void GLAPIENTRY _vorn_TextureStorage2D(GLuint texture, GLsizei levels, GLenum internal_format, GLsizei width,
                                       GLsizei height) {
    texture_storage(2, texture, levels, internal_format, width, height, 1);
}
void GLAPIENTRY _vorn_TextureStorage3D(GLuint texture, GLsizei levels, GLenum internal_format, GLsizei width,
                                       GLsizei height, GLsizei depth) {
    texture_storage(3, texture, levels, internal_format, width, height, depth);
}
void GLAPIENTRY _vorn_TextureStorage1DEXT(GLuint, GLenum, GLsizei, GLenum, GLsizei) {
    _vorn_record_error(vorn_current(), GL_INVALID_OPERATION, "glTextureStorage1DEXT not supported");
}
void GLAPIENTRY _vorn_TextureStorage2DEXT(GLuint, GLenum, GLsizei, GLenum, GLsizei, GLsizei) {
    _vorn_record_error(vorn_current(), GL_INVALID_OPERATION, "glTextureStorage2DEXT not supported");
}
void GLAPIENTRY _vorn_TextureStorage3DEXT(GLuint, GLenum, GLsizei, GLenum, GLsizei, GLsizei, GLsizei) {
    _vorn_record_error(vorn_current(), GL_INVALID_OPERATION, "glTextureStorage3DEXT not supported");
}
