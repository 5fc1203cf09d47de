// Texture views: the checks of glTextureView in their order and the view's level images.
#include "vorn/main/textureview.h"

#include "vorn/main/context.h"
#include "vorn/main/enums.h"
#include "vorn/main/errors.h"
#include "vorn/main/texture_image.h"
#include "vorn/main/texture_object.h"

namespace {

struct view_class_row {
    GLenum view_class;
    GLenum formats[17];  // 0-terminated
};

constexpr view_class_row view_classes[] = {
    {GL_VIEW_CLASS_128_BITS, {GL_RGBA32F, GL_RGBA32UI, GL_RGBA32I}},
    {GL_VIEW_CLASS_96_BITS, {GL_RGB32F, GL_RGB32UI, GL_RGB32I}},
    {GL_VIEW_CLASS_64_BITS,
     {GL_RGBA16F, GL_RG32F, GL_RGBA16UI, GL_RG32UI, GL_RGBA16I, GL_RG32I, GL_RGBA16, GL_RGBA16_SNORM}},
    {GL_VIEW_CLASS_48_BITS, {GL_RGB16, GL_RGB16_SNORM, GL_RGB16F, GL_RGB16UI, GL_RGB16I}},
    {GL_VIEW_CLASS_32_BITS,
     {GL_RG16F, GL_R11F_G11F_B10F, GL_R32F, GL_RGB10_A2UI, GL_RGBA8UI, GL_RG16UI, GL_R32UI, GL_RGBA8I, GL_RG16I,
      GL_R32I, GL_RGB10_A2, GL_RGBA8, GL_RG16, GL_RGBA8_SNORM, GL_RG16_SNORM, GL_SRGB8_ALPHA8, GL_RGB9_E5}},
    {GL_VIEW_CLASS_24_BITS, {GL_RGB8, GL_RGB8_SNORM, GL_SRGB8, GL_RGB8UI, GL_RGB8I}},
    {GL_VIEW_CLASS_16_BITS,
     {GL_R16F, GL_RG8UI, GL_R16UI, GL_RG8I, GL_R16I, GL_RG8, GL_R16, GL_RG8_SNORM, GL_R16_SNORM}},
    {GL_VIEW_CLASS_8_BITS, {GL_R8UI, GL_R8I, GL_R8, GL_R8_SNORM}},
    {GL_VIEW_CLASS_RGTC1_RED, {GL_COMPRESSED_RED_RGTC1, GL_COMPRESSED_SIGNED_RED_RGTC1}},
    {GL_VIEW_CLASS_RGTC2_RG, {GL_COMPRESSED_RG_RGTC2, GL_COMPRESSED_SIGNED_RG_RGTC2}},
    {GL_VIEW_CLASS_BPTC_UNORM, {0x8E8C, 0x8E8D}},
    {GL_VIEW_CLASS_BPTC_FLOAT, {0x8E8E, 0x8E8F}},
};
constexpr view_class_row s3tc_view_classes[] = {
    {GL_VIEW_CLASS_S3TC_DXT1_RGB, {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 0x8C4C}},
    {GL_VIEW_CLASS_S3TC_DXT1_RGBA, {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0x8C4D}},
    {GL_VIEW_CLASS_S3TC_DXT3_RGBA, {0x83F2, 0x8C4E}},
    {GL_VIEW_CLASS_S3TC_DXT5_RGBA, {0x83F3, 0x8C4F}},
};

template <size_t N>
GLenum find_class(const view_class_row (&rows)[N], GLenum f) {
    for (const view_class_row &r : rows)
        for (GLenum g : r.formats) {
            if (g == 0) break;
            if (g == f) return r.view_class;
        }
    return GL_FALSE;
}

bool legal_view_target(GLenum source, GLenum target) {
    switch (source) {
    case GL_TEXTURE_1D: case GL_TEXTURE_1D_ARRAY: return target == GL_TEXTURE_1D || target == GL_TEXTURE_1D_ARRAY;
    case GL_TEXTURE_2D: return target == GL_TEXTURE_2D || target == GL_TEXTURE_2D_ARRAY;
    case GL_TEXTURE_3D: return target == GL_TEXTURE_3D;
    case GL_TEXTURE_RECTANGLE: return target == GL_TEXTURE_RECTANGLE;
    case GL_TEXTURE_CUBE_MAP: case GL_TEXTURE_2D_ARRAY: case GL_TEXTURE_CUBE_MAP_ARRAY:
        return target == GL_TEXTURE_2D || target == GL_TEXTURE_CUBE_MAP || target == GL_TEXTURE_2D_ARRAY ||
               target == GL_TEXTURE_CUBE_MAP_ARRAY;
    case GL_TEXTURE_2D_MULTISAMPLE: case GL_TEXTURE_2D_MULTISAMPLE_ARRAY:
        return target == GL_TEXTURE_2D_MULTISAMPLE || target == GL_TEXTURE_2D_MULTISAMPLE_ARRAY;
    default: return false;
    }
}

bool _vorn_view_initialize_images(gl_context_record *ctx, GLenum target, gl_tex_object *obj, GLuint levels, GLint w, GLint h,
                                  GLint d, GLenum internal_format, uint32_t format) {
    obj->target = target;
    const uint32_t faces = _vorn_num_faces(target);
    bool ok = true;
    for (GLuint level = 0; level < levels && ok; ++level) {
        for (uint32_t f = 0; f < faces; ++f) {
            gl_tex_image *image = _vorn_texture_image_obtain(
                ctx, obj, faces == 6 ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + f : target, GLint(level));
            if (image == nullptr) {
                _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glTexStorage");
                ok = false;
                break;
            }
            _vorn_init_teximage_fields(ctx, image, w, h, d, 0, GLint(internal_format), format);
        }
        if (h > 1 && target != GL_TEXTURE_1D_ARRAY) h /= 2;
        if (d > 1 && target != GL_TEXTURE_2D_ARRAY && target != GL_TEXTURE_CUBE_MAP_ARRAY) d /= 2;
        if (w >= 2) w /= 2;
    }
    obj->target = 0;
    return ok;
}

}  // namespace

GLenum _vorn_lookup_view_class(const gl_context_record *ctx, GLenum f) {
    if (GLenum c = find_class(view_classes, f); c != GL_FALSE) return c;
    if (ctx->extensions.EXT_texture_compression_s3tc && ctx->extensions.EXT_texture_sRGB)
        return find_class(s3tc_view_classes, f);
    return GL_FALSE;
}

void GLAPIENTRY _vorn_TextureView(GLuint texture, GLenum target, GLuint origtexture, GLenum internalformat,
                                  GLuint minlevel, GLuint numlevels, GLuint minlayer, GLuint numlayers) {
    gl_context_record *ctx = vorn_current();
    gl_tex_object *src = origtexture != 0 ? _vorn_lookup_texture(ctx, origtexture) : nullptr;
    if (src == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glTextureView(origtexture = %u)", origtexture);
        return;
    }
    if (!src->immutable) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glTextureView(origtexture not immutable)");
        return;
    }
    if (texture == 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glTextureView(texture = 0)");
        return;
    }
    gl_tex_object *view = _vorn_lookup_texture(ctx, texture);
    if (view == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glTextureView(texture = %u non-gen name)", texture);
        return;
    }
    if (view->target != 0) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glTextureView(texture = %u already bound)", texture);
        return;
    }
    if (!legal_view_target(src->target, target)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glTextureView(illegal target=%s)", enum_name(target));
        return;
    }
    // Sums in 64 bits: a huge min level or layer must not wrap into range.
    const uint64_t new_min_level = uint64_t{src->min_level} + minlevel;
    if (new_min_level >= uint64_t{src->min_level} + src->num_levels) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glTextureView(new minlevel (%d) > orig minlevel (%d) + orig numlevels (%d))",
                           int(new_min_level), int(src->min_level), int(src->num_levels));
        return;
    }
    const uint64_t new_min_layer = uint64_t{src->min_layer} + minlayer;
    if (new_min_layer >= uint64_t{src->min_layer} + src->num_layers) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glTextureView(new minlayer (%d) > orig minlayer (%d) + orig numlayers (%d))",
                           int(new_min_layer), int(src->min_layer), int(src->num_layers));
        return;
    }
    const gl_tex_image *first = src->images[0][0];
    const GLenum orig_format = first != nullptr ? GLenum(first->internal_format) : GL_NONE;
    if (orig_format != internalformat &&
        (_vorn_lookup_view_class(ctx, orig_format) == GL_FALSE ||
         _vorn_lookup_view_class(ctx, orig_format) != _vorn_lookup_view_class(ctx, internalformat))) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glTextureView(internalformat %s not compatible with origtexture %s)",
                           enum_name(internalformat), enum_name(orig_format));
        return;
    }
    const uint32_t format = ctx->driver.SelectTextureFormat(ctx, target, GLint(internalformat), GL_NONE, GL_NONE);
    if (format == 0) return;
    const GLuint layers_left = src->num_layers - minlayer;
    const GLuint new_layers = numlayers < layers_left ? numlayers : layers_left;
    const gl_tex_image *size_image = src->target == GL_TEXTURE_CUBE_MAP && minlayer < 6
                                         ? src->images[minlayer][minlevel < VORN_MAX_TEXTURE_LEVELS ? minlevel : 0]
                                         : src->images[0][minlevel < VORN_MAX_TEXTURE_LEVELS ? minlevel : 0];
    if (size_image == nullptr) return;
    GLint w = GLint(size_image->width), h = GLint(size_image->height), d = GLint(size_image->depth);
    switch (target) {
    case GL_TEXTURE_1D: h = 1; break;
    case GL_TEXTURE_2D: case GL_TEXTURE_RECTANGLE: case GL_TEXTURE_CUBE_MAP: case GL_TEXTURE_2D_MULTISAMPLE: d = 1; break;
    case GL_TEXTURE_1D_ARRAY: h = GLint(new_layers); break;
    case GL_TEXTURE_2D_ARRAY: case GL_TEXTURE_CUBE_MAP_ARRAY: case GL_TEXTURE_2D_MULTISAMPLE_ARRAY: d = GLint(new_layers); break;
    default: break;
    }
    if (!_vorn_legal_texture_dimensions(ctx, target, 0, w, h, d, 0)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glTextureView(invalid width or height or depth)");
        return;
    }
    if (ctx->driver.CheckProxyTexImage != nullptr && !ctx->driver.CheckProxyTexImage(ctx, target, 0, format, w, h, d)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glTextureView(invalid texture size)");
        return;
    }
    switch (target) {
    case GL_TEXTURE_1D: case GL_TEXTURE_2D: case GL_TEXTURE_3D: case GL_TEXTURE_RECTANGLE: case GL_TEXTURE_2D_MULTISAMPLE:
        if (numlayers != 1) {
            _vorn_record_error(ctx, GL_INVALID_VALUE, "glTextureView(numlayers %d != 1)", int(numlayers));
            return;
        }
        break;
    case GL_TEXTURE_CUBE_MAP: case GL_TEXTURE_CUBE_MAP_ARRAY:
        if (target == GL_TEXTURE_CUBE_MAP && new_layers != 6) {
            _vorn_record_error(ctx, GL_INVALID_VALUE, "glTextureView(clamped numlayers %d != 6)", int(new_layers));
            return;
        }
        if (target == GL_TEXTURE_CUBE_MAP_ARRAY && new_layers % 6 != 0) {
            _vorn_record_error(ctx, GL_INVALID_VALUE, "glTextureView(clamped numlayers %d is not a multiple of 6)",
                               int(new_layers));
            return;
        }
        if (size_image->width != size_image->height) {
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "glTextureView(origtexture width (%d) != height (%d))",
                               int(size_image->width), int(size_image->height));
            return;
        }
        break;
    default: break;
    }
    const GLuint levels_left = src->num_levels - minlevel;
    const GLuint new_levels = numlevels < levels_left ? numlevels : levels_left;
    if (!_vorn_view_initialize_images(ctx, target, view, new_levels, w, h, d, internalformat, format)) return;
    view->min_level = GLuint(new_min_level);
    view->min_layer = GLuint(new_min_layer);
    view->num_levels = new_levels;
    view->num_layers = new_layers;
    view->immutable = true;
    view->immutable_levels = src->immutable_levels;
    view->target = target;
    view->target_index = _vorn_texture_target_index(ctx, target);
    if (ctx->driver.TextureView != nullptr) ctx->driver.TextureView(ctx, view, src);
}
