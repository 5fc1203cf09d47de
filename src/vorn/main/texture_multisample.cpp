// Multisample textures: glTexImage2D/3DMultisample and glTex(ture)Storage2D/3DMultisample
// define the one image of a 2D multisample (array) texture or its proxy.
#include "vorn/main/texture_multisample.h"

#include <string.h>

#include "vorn/main/context.h"
#include "vorn/main/enums.h"
#include "vorn/main/errors.h"
#include "vorn/main/fbobject.h"
#include "vorn/main/formats.h"
#include "vorn/main/hint.h"
#include "vorn/main/texstorage.h"
#include "vorn/main/texture_image.h"
#include "vorn/main/texture_object.h"

namespace {

// Defines the single level of a multisample texture, either as an image that can be redefined or
// as immutable storage. The GL entry points find the texture by the active unit's binding or by
// name and pass it to one shared body, the storage calls by way of a size test. For a real target
// that body frees the old buffer, fills the image record and asks the driver for storage; a proxy
// target stops once its record is filled or cleared. Errors are recorded on the context and end
// the call, and the old buffer is released only after the checks have passed.
bool multisample_supported(const gl_context_record *ctx) {
    return (vorn_is_desktop(ctx) && ctx->extensions.ARB_texture_multisample) ||
           (ctx->api == API_OPENGLES2 && ctx->version >= 31);
}

void fill_image(gl_context_record *ctx, gl_tex_image *image, GLsizei w, GLsizei h, GLsizei d, GLenum internal_format,
                uint32_t format, GLsizei samples, bool fixed) {
    // Multisample images have no border, hence the 0 after the depth.
    _vorn_init_teximage_fields(ctx, image, w, h, d, 0, static_cast<GLint>(internal_format), format,
                               static_cast<GLuint>(samples), fixed);
}

void clear_image(gl_context_record *ctx, gl_tex_image *image) {
    // The zero width is what makes the completeness test fail the base level of such an image.
    _vorn_init_teximage_fields(ctx, image, 0, 0, 0, 0, 0, VORN_FORMAT_NONE, 0, true);
}

// The view of immutable multisample storage: its one level, and its layers.
void set_storage_view(gl_tex_object *obj, GLenum target, GLsizei depth) {
    // The completeness test caps the last level of an immutable texture at num_levels - 1, which
    // is 0 here. An array made with depth 8 gets num_layers 8.
    obj->immutable_levels = 1;
    obj->num_levels = 1;
    obj->min_level = 0;
    obj->min_layer = 0;
    obj->num_layers = target == GL_TEXTURE_2D_MULTISAMPLE_ARRAY ? static_cast<uint32_t>(depth) : 1;
}

void storage_call(gl_context_record *ctx, GLuint dims, gl_tex_object *obj, GLenum target, GLsizei samples,
                  GLenum internal_format, GLsizei w, GLsizei h, GLsizei d, GLboolean fixed, const char *caller) {
    // The 2D calls test width and height only; depth is 1 for them.
    if (w < 1 || h < 1 || (dims == 3 && d < 1)) {
        // Zero sizes are errors for storage only; the image calls bypass this function and may
        // define an image of size 0. Immutable storage therefore reaches the allocation step with
        // positive sizes.
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glTexStorage%uDMultisample(width=%d,height=%d,depth=%d)", dims, w,
                           h, d);
        return;
    }
    _vorn_texture_image_multisample(ctx, dims, obj, target, samples, internal_format, w, h, d, fixed != GL_FALSE,
                                    true, caller);
}

// The texture bound to a multisample target, or null: the checks of the shared body then
// report a wrong target or a context without multisample textures.
gl_tex_object *bound_texture(gl_context_record *ctx, GLuint dims, GLenum target) {
    // The target is tested first because _vorn_get_current_tex_object reports an implementation
    // error for a target it does not know, while a wrong enum from the application must end as a
    // GL error.
    return _vorn_check_multisample_target(dims, target, false) ? _vorn_get_current_tex_object(ctx, target) : nullptr;
}

// Name 0 and unknown names both give null and one recorded error, so the callers only have to skip
// their work. The returned pointer is not counted.
gl_tex_object *named_texture(gl_context_record *ctx, GLuint texture, const char *caller) {
    gl_tex_object *obj = _vorn_lookup_texture(ctx, texture);
    if (obj == nullptr) _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(texture)", caller);
    return obj;
}

}  // namespace

// A named object that was never bound arrives with target 0 and is refused here, as is a dimension
// count other than 2 or 3.
bool _vorn_check_multisample_target(GLuint dims, GLenum target, bool by_name) {
    if (dims == 2) return target == GL_TEXTURE_2D_MULTISAMPLE || (!by_name && target == GL_PROXY_TEXTURE_2D_MULTISAMPLE);
    if (dims == 3)
        return target == GL_TEXTURE_2D_MULTISAMPLE_ARRAY ||
               (!by_name && target == GL_PROXY_TEXTURE_2D_MULTISAMPLE_ARRAY);
    return false;
}

bool _vorn_is_renderable_texture_format(const gl_context_record *ctx, GLenum internal_format) {
    // The renderbuffer rules of the context decide, and a base format of 0 means that they do not
    // accept the format.
    const GLenum base = _vorn_renderbuffer_base_format(ctx, internal_format);
    return base != 0 && (base != GL_STENCIL_INDEX || ctx->extensions.ARB_texture_stencil8);
}

void _vorn_texture_image_multisample(gl_context_record *ctx, GLuint dims, gl_tex_object *obj, GLenum target,
                                     GLsizei samples, GLenum internal_format, GLsizei w, GLsizei h, GLsizei d,
                                     bool fixed, bool immutable, const char *caller) {
    // Matches glTextureStorage2DMultisample but not glTexStorage2DMultisample. The result decides
    // whether proxies are accepted and which error a wrong target gives, so the caller strings are
    // part of the logic.
    const bool by_name = strstr(caller, "ture") != nullptr;
    if (!multisample_supported(ctx)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(unsupported)", caller);
        return;
    }
    if (samples < 1) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(samples < 1)", caller);
        return;
    }
    if (!_vorn_check_multisample_target(dims, target, by_name)) {
        _vorn_record_error(ctx, by_name ? GL_INVALID_OPERATION : GL_INVALID_ENUM, "%s(target)", caller);
        return;
    }
    if (immutable && !_vorn_storage_format_is_sized(ctx, internal_format)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "%s(internalformat=%s not legal for immutable-format)", caller,
                           enum_name(internal_format));
        return;
    }
    if (!_vorn_is_renderable_texture_format(ctx, internal_format)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "%s(internalformat=%s)", caller, enum_name(internal_format));
        return;
    }
    const bool proxy = _vorn_is_proxy_target(target);
    bool samples_ok = true;
    if (const GLenum err = _vorn_validate_sample_count(ctx, target, internal_format, samples); err != 0) {
        // A proxy only learns that the count is not acceptable.
        if (!proxy) {
            _vorn_record_error(ctx, err, "%s(samples)", caller);
            return;
        }
        samples_ok = false;
    }
    // This stands before the plain null test, so a missing object is an error for storage but ends
    // an image call without a further one.
    if (immutable && (obj == nullptr || obj->name == 0)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(texture object 0)", caller);
        return;
    }
    if (obj == nullptr) return;
    gl_tex_image *image = _vorn_texture_image_obtain(ctx, obj, target, 0);
    if (image == nullptr) {
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "%s()", caller);
        return;
    }
    const uint32_t format =
        ctx->driver.SelectTextureFormat(ctx, target, static_cast<GLint>(internal_format), GL_NONE, GL_NONE);
    // Both size tests run before the paths part: a proxy shows either failure as an emptied image,
    // a real target as GL_INVALID_VALUE for the limits or GL_OUT_OF_MEMORY for the memory. A
    // driver without CheckProxyTexImage adds no limit.
    const bool dims_ok = _vorn_legal_texture_dimensions(ctx, target, 0, w, h, d, 0);
    const bool size_ok = ctx->driver.CheckProxyTexImage == nullptr ||
                         ctx->driver.CheckProxyTexImage(ctx, target, 0, format, w, h, d);
    // A proxy only learns that sizes do not fit; negative sizes are errors for it too.
    if (proxy && w >= 0 && h >= 0 && d >= 0) {
        if (samples_ok && dims_ok && size_ok) fill_image(ctx, image, w, h, d, internal_format, format, samples, fixed);
        else clear_image(ctx, image);
        return;
    }
    if (!dims_ok) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(invalid width or height)", caller);
        return;
    }
    if (!size_ok) {
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "%s(texture too large)", caller);
        return;
    }
    if (obj->immutable) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(immutable)", caller);
        return;
    }
    // The old buffer goes while the record still describes it; the next step overwrites that
    // description.
    ctx->driver.FreeTextureImageBuffer(ctx, image);
    // Filled before the allocation, because AllocTexStorage is passed neither the format nor the
    // sample count. An image with a zero size skips the allocation and keeps this record.
    fill_image(ctx, image, w, h, d, internal_format, format, samples, fixed);
    // Storage the driver cannot make leaves an empty image and is reported as out of memory.
    if (w > 0 && h > 0 && d > 0 && !ctx->driver.AllocTexStorage(ctx, obj, 1, w, h, d)) {
        clear_image(ctx, image);
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "%s", caller);
        return;
    }
    // Set only once the storage exists, so a failed allocation leaves the texture open to another
    // attempt.
    if (immutable) {
        obj->immutable = true;
        set_storage_view(obj, target, d);
    }
    _vorn_texture_object_mark_dirty(ctx, obj);
    _vorn_update_fbo_texture(ctx, obj);
}

void GLAPIENTRY _vorn_TexImage2DMultisample(GLenum target, GLsizei samples, GLenum internal_format, GLsizei width,
                                            GLsizei height, GLboolean fixed) {
    gl_context_record *ctx = vorn_current();
    _vorn_texture_image_multisample(ctx, 2, bound_texture(ctx, 2, target), target, samples, internal_format, width,
                                    height, 1, fixed != GL_FALSE, false, "glTexImage2DMultisample");
}

void GLAPIENTRY _vorn_TexImage3DMultisample(GLenum target, GLsizei samples, GLenum internal_format, GLsizei width,
                                            GLsizei height, GLsizei depth, GLboolean fixed) {
    gl_context_record *ctx = vorn_current();
    _vorn_texture_image_multisample(ctx, 3, bound_texture(ctx, 3, target), target, samples, internal_format, width,
                                    height, depth, fixed != GL_FALSE, false, "glTexImage3DMultisample");
}

void GLAPIENTRY _vorn_TexStorage2DMultisample(GLenum target, GLsizei samples, GLenum internal_format, GLsizei width,
                                              GLsizei height, GLboolean fixed) {
    gl_context_record *ctx = vorn_current();
    storage_call(ctx, 2, bound_texture(ctx, 2, target), target, samples, internal_format, width, height, 1, fixed,
                 "glTexStorage2DMultisample");
}

void GLAPIENTRY _vorn_TexStorage3DMultisample(GLenum target, GLsizei samples, GLenum internal_format, GLsizei width,
                                              GLsizei height, GLsizei depth, GLboolean fixed) {
    gl_context_record *ctx = vorn_current();
    storage_call(ctx, 3, bound_texture(ctx, 3, target), target, samples, internal_format, width, height, depth,
                 fixed, "glTexStorage3DMultisample");
}

void GLAPIENTRY _vorn_TextureStorage2DMultisample(GLuint texture, GLsizei samples, GLenum internal_format,
                                                  GLsizei width, GLsizei height, GLboolean fixed) {
    gl_context_record *ctx = vorn_current();
    // The target comes from the object, so a 2D array texture given to this call fails the target
    // check of the shared body with GL_INVALID_OPERATION.
    if (gl_tex_object *obj = named_texture(ctx, texture, "glTextureStorage2DMultisample"))
        storage_call(ctx, 2, obj, obj->target, samples, internal_format, width, height, 1, fixed,
                     "glTextureStorage2DMultisample");
}

void GLAPIENTRY _vorn_TextureStorage3DMultisample(GLuint texture, GLsizei samples, GLenum internal_format,
                                                  GLsizei width, GLsizei height, GLsizei depth, GLboolean fixed) {
    gl_context_record *ctx = vorn_current();
    if (gl_tex_object *obj = named_texture(ctx, texture, "glTextureStorage3DMultisample"))
        storage_call(ctx, 3, obj, obj->target, samples, internal_format, width, height, depth, fixed,
                     "glTextureStorage3DMultisample");
}
