// Texture image records: lookup and creation inside objects and proxies, target tables,
// field filling, size legality and the sub-region test of the sub-image calls.
#include "vorn/main/texture_image.h"

#include <stdlib.h>

#include "vorn/main/context.h"
#include "vorn/main/errors.h"
#include "vorn/main/format_classes.h"
#include "vorn/main/formats.h"
#include "vorn/main/shared.h"
#include "vorn/main/texture_object.h"
#include "vorn/main/texture_state.h"

namespace {

// OpenGL ES 2 and 3 share one api value, so the version, held as major times ten plus minor, tells
// them apart.
bool is_es3(const gl_context_record *ctx) { return ctx->api == API_OPENGLES2 && ctx->version >= 30; }

// 2^(levels - 1) >> shift, 0 for no levels.
int64_t level_size_limit(int32_t levels, int32_t shift) {
    // Caps the first shift at 30 places. More levels than 31 give 0 and not a huge limit, so a bad
    // limit value refuses sizes.
    if (levels <= 0 || levels > 31) return 0;
    // With 15 levels the result is 16384 at shift 0, 2048 at shift 3, 1 at shift 14 and 0 beyond.
    // The shift is capped at 31 because shifting by the full width of the type is undefined; 31
    // already brings any value here to 0.
    return (int64_t{1} << (levels - 1)) >> (shift > 31 ? 31 : shift);
}

}  // namespace

// The six face enums are consecutive from positive X, so the difference is the face index 0 to 5.
// Every other target gives 0, including the whole cube map, so looking up an image with
// GL_TEXTURE_CUBE_MAP finds face 0.
uint32_t _vorn_tex_target_to_face(GLenum target) {
    return _vorn_is_cube_face(target) ? target - GL_TEXTURE_CUBE_MAP_POSITIVE_X : 0;
}

// Accepts both the plain and the proxy form, so callers need not know which one they hold. All six
// cube faces share the one cube proxy. A target without a proxy is reported and gives 0.
GLenum _vorn_proxy_target(gl_context_record *ctx, GLenum target) {
    switch (target) {
    case GL_TEXTURE_1D: case GL_PROXY_TEXTURE_1D: return GL_PROXY_TEXTURE_1D;
    case GL_TEXTURE_2D: case GL_PROXY_TEXTURE_2D: return GL_PROXY_TEXTURE_2D;
    case GL_TEXTURE_3D: case GL_PROXY_TEXTURE_3D: return GL_PROXY_TEXTURE_3D;
    case GL_TEXTURE_RECTANGLE: case GL_PROXY_TEXTURE_RECTANGLE: return GL_PROXY_TEXTURE_RECTANGLE;
    case GL_TEXTURE_CUBE_MAP: case GL_PROXY_TEXTURE_CUBE_MAP: return GL_PROXY_TEXTURE_CUBE_MAP;
    case GL_TEXTURE_1D_ARRAY: case GL_PROXY_TEXTURE_1D_ARRAY: return GL_PROXY_TEXTURE_1D_ARRAY;
    case GL_TEXTURE_2D_ARRAY: case GL_PROXY_TEXTURE_2D_ARRAY: return GL_PROXY_TEXTURE_2D_ARRAY;
    case GL_TEXTURE_CUBE_MAP_ARRAY: case GL_PROXY_TEXTURE_CUBE_MAP_ARRAY: return GL_PROXY_TEXTURE_CUBE_MAP_ARRAY;
    case GL_TEXTURE_2D_MULTISAMPLE: case GL_PROXY_TEXTURE_2D_MULTISAMPLE: return GL_PROXY_TEXTURE_2D_MULTISAMPLE;
    case GL_TEXTURE_2D_MULTISAMPLE_ARRAY:
    case GL_PROXY_TEXTURE_2D_MULTISAMPLE_ARRAY: return GL_PROXY_TEXTURE_2D_MULTISAMPLE_ARRAY;
    default:
        if (_vorn_is_cube_face(target)) return GL_PROXY_TEXTURE_CUBE_MAP;
        _vorn_report_implementation_error(ctx, "unexpected target in proxy_target()");
        return 0;
    }
}

// Counts the sizes an image call takes, with layers as one of them: a 1D array is 2 and a cube map
// array is 3, while a cube map is 2 because each face is specified as a 2D image. An unexpected
// target is reported and treated as 2.
GLuint _vorn_get_texture_dimensions(gl_context_record *ctx, GLenum target) {
    switch (target) {
    case GL_TEXTURE_1D: case GL_PROXY_TEXTURE_1D: return 1;
    case GL_TEXTURE_2D: case GL_PROXY_TEXTURE_2D: case GL_TEXTURE_RECTANGLE: case GL_PROXY_TEXTURE_RECTANGLE:
    case GL_TEXTURE_CUBE_MAP: case GL_PROXY_TEXTURE_CUBE_MAP: case GL_TEXTURE_1D_ARRAY:
    case GL_PROXY_TEXTURE_1D_ARRAY: case GL_TEXTURE_2D_MULTISAMPLE: case GL_PROXY_TEXTURE_2D_MULTISAMPLE:
    case GL_TEXTURE_EXTERNAL_OES: return 2;
    case GL_TEXTURE_3D: case GL_PROXY_TEXTURE_3D: case GL_TEXTURE_2D_ARRAY: case GL_PROXY_TEXTURE_2D_ARRAY:
    case GL_TEXTURE_CUBE_MAP_ARRAY: case GL_PROXY_TEXTURE_CUBE_MAP_ARRAY: case GL_TEXTURE_2D_MULTISAMPLE_ARRAY:
    case GL_PROXY_TEXTURE_2D_MULTISAMPLE_ARRAY: return 3;
    default:
        if (_vorn_is_cube_face(target)) return 2;
        _vorn_report_implementation_error(ctx, "invalid target 0x%x in get_texture_dimensions()", target);
        return 2;
    }
}

// True where one level holds several slices, faces or layers. Single cube faces are not layered,
// though the whole cube map is.
bool _vorn_texture_target_is_layered(GLenum target) {
    switch (target) {
    case GL_TEXTURE_3D: case GL_PROXY_TEXTURE_3D: case GL_TEXTURE_CUBE_MAP: case GL_PROXY_TEXTURE_CUBE_MAP:
    case GL_TEXTURE_1D_ARRAY: case GL_PROXY_TEXTURE_1D_ARRAY: case GL_TEXTURE_2D_ARRAY:
    case GL_PROXY_TEXTURE_2D_ARRAY: case GL_TEXTURE_CUBE_MAP_ARRAY: case GL_PROXY_TEXTURE_CUBE_MAP_ARRAY:
    case GL_TEXTURE_2D_MULTISAMPLE_ARRAY: case GL_PROXY_TEXTURE_2D_MULTISAMPLE_ARRAY: return true;
    default: return false;
    }
}

bool _vorn_is_proxy_target(GLenum target) {
    switch (target) {
    case GL_PROXY_TEXTURE_1D: case GL_PROXY_TEXTURE_2D: case GL_PROXY_TEXTURE_3D: case GL_PROXY_TEXTURE_CUBE_MAP:
    case GL_PROXY_TEXTURE_RECTANGLE: case GL_PROXY_TEXTURE_1D_ARRAY: case GL_PROXY_TEXTURE_2D_ARRAY:
    case GL_PROXY_TEXTURE_CUBE_MAP_ARRAY: case GL_PROXY_TEXTURE_2D_MULTISAMPLE:
    case GL_PROXY_TEXTURE_2D_MULTISAMPLE_ARRAY: return true;
    default: return false;
    }
}

// Plain array targets only: the proxies are not matched here, unlike in the layered test above,
// and neither are 3D textures or cube maps.
bool _vorn_is_array_target(GLenum target) {
    return target == GL_TEXTURE_1D_ARRAY || target == GL_TEXTURE_2D_ARRAY || target == GL_TEXTURE_CUBE_MAP_ARRAY ||
           target == GL_TEXTURE_2D_MULTISAMPLE_ARRAY;
}

// A result of 0 means the context does not support the target, so callers can use it as a support
// test as well as a level bound. A count of n goes with a base size of 2^(n-1). Rectangle, buffer
// and multisample textures have no mipmaps and give 1.
int32_t _vorn_max_texture_levels(const gl_context_record *ctx, GLenum target) {
    const gl_extensions &e = ctx->extensions;
    const gl_limits &l = ctx->limits;
    switch (target) {
    case GL_TEXTURE_1D: case GL_PROXY_TEXTURE_1D: case GL_TEXTURE_2D: case GL_PROXY_TEXTURE_2D:
        return l.max_texture_levels;
    case GL_TEXTURE_3D: case GL_PROXY_TEXTURE_3D: return l.max_3d_texture_levels;
    case GL_TEXTURE_RECTANGLE: case GL_PROXY_TEXTURE_RECTANGLE: return e.ARB_texture_rectangle ? 1 : 0;
    case GL_TEXTURE_CUBE_MAP: case GL_PROXY_TEXTURE_CUBE_MAP:
        return e.ARB_texture_cube_map ? l.max_cube_texture_levels : 0;
    case GL_TEXTURE_1D_ARRAY: case GL_PROXY_TEXTURE_1D_ARRAY: case GL_TEXTURE_2D_ARRAY:
    case GL_PROXY_TEXTURE_2D_ARRAY: return e.EXT_texture_array ? l.max_texture_levels : 0;
    case GL_TEXTURE_CUBE_MAP_ARRAY: case GL_PROXY_TEXTURE_CUBE_MAP_ARRAY:
        return e.ARB_texture_cube_map_array ? l.max_cube_texture_levels : 0;
    case GL_TEXTURE_BUFFER: return ctx->api == API_OPENGL_CORE && e.ARB_texture_buffer_object ? 1 : 0;
    case GL_TEXTURE_2D_MULTISAMPLE: case GL_PROXY_TEXTURE_2D_MULTISAMPLE: case GL_TEXTURE_2D_MULTISAMPLE_ARRAY:
    case GL_PROXY_TEXTURE_2D_MULTISAMPLE_ARRAY:
        return e.ARB_texture_multisample && (vorn_is_desktop(ctx) || (ctx->api == API_OPENGLES2 && ctx->version >= 31))
                   ? 1
                   : 0;
    default:
        // Faces are tested here since they are recognised by a function and not by case labels;
        // they share the limit of the whole cube map.
        if (_vorn_is_cube_face(target)) return e.ARB_texture_cube_map ? l.max_cube_texture_levels : 0;
        return 0;
    }
}

// Targets for calls that specify a whole image. The proxies are for desktop contexts, except the
// cube map array proxy, which depends only on its extension.
bool _vorn_legal_teximage_target(gl_context_record *ctx, GLuint dims, GLenum target) {
    const gl_extensions &e = ctx->extensions;
    const bool desktop = vorn_is_desktop(ctx);
    switch (dims) {
    case 1: return (target == GL_TEXTURE_1D || target == GL_PROXY_TEXTURE_1D) && desktop;
    case 2:
        switch (target) {
        case GL_TEXTURE_2D: return true;
        case GL_PROXY_TEXTURE_2D: return desktop;
        case GL_TEXTURE_RECTANGLE: case GL_PROXY_TEXTURE_RECTANGLE: return desktop && e.ARB_texture_rectangle;
        case GL_PROXY_TEXTURE_CUBE_MAP: return desktop && e.ARB_texture_cube_map;
        case GL_TEXTURE_1D_ARRAY: case GL_PROXY_TEXTURE_1D_ARRAY: return desktop && e.EXT_texture_array;
        // GL_TEXTURE_CUBE_MAP itself ends up here and is refused, because images are given one
        // face at a time. Its proxy is accepted above, as one test stands for all faces.
        default: return _vorn_is_cube_face(target) && e.ARB_texture_cube_map;
        }
    case 3:
        switch (target) {
        case GL_TEXTURE_3D: return true;
        case GL_PROXY_TEXTURE_3D: return desktop;
        case GL_TEXTURE_2D_ARRAY: return (desktop && e.EXT_texture_array) || is_es3(ctx);
        case GL_PROXY_TEXTURE_2D_ARRAY: return desktop && e.EXT_texture_array;
        case GL_TEXTURE_CUBE_MAP_ARRAY: case GL_PROXY_TEXTURE_CUBE_MAP_ARRAY: return e.ARB_texture_cube_map_array;
        default: return false;
        }
    default:
        _vorn_report_implementation_error(ctx, "invalid dims=%u in legal_teximage_target()", dims);
        return false;
    }
}

// Like the whole-image test, but for writes into existing images, so the proxies drop out in every
// dimension.
bool _vorn_legal_texsubimage_target(gl_context_record *ctx, GLuint dims, GLenum target, bool by_name) {
    const gl_extensions &e = ctx->extensions;
    const bool desktop = vorn_is_desktop(ctx);
    switch (dims) {
    case 1: return target == GL_TEXTURE_1D && desktop;
    case 2:
        switch (target) {
        case GL_TEXTURE_2D: return true;
        case GL_TEXTURE_RECTANGLE: return desktop && e.ARB_texture_rectangle;
        case GL_TEXTURE_1D_ARRAY: return desktop && e.EXT_texture_array;
        default: return _vorn_is_cube_face(target) && e.ARB_texture_cube_map;
        }
    case 3:
        switch (target) {
        case GL_TEXTURE_3D: return true;
        // Only calls that name the texture object may address the cube map as a whole. The z
        // offset then selects faces, which is why _vorn_subtexture_dimensions_error gives such an
        // image a depth of 6.
        case GL_TEXTURE_CUBE_MAP: return by_name;
        case GL_TEXTURE_2D_ARRAY: return (desktop && e.EXT_texture_array) || is_es3(ctx);
        case GL_TEXTURE_CUBE_MAP_ARRAY: return e.ARB_texture_cube_map_array;
        default: return false;  // proxies included: they have no storage to write
        }
    default:
        _vorn_report_implementation_error(ctx, "invalid dims=%u in legal_texsubimage_target()", dims);
        return false;
    }
}

bool _vorn_target_can_be_compressed(const gl_context_record *ctx, GLenum target, GLenum internal_format) {
    const gl_extensions &e = ctx->extensions;
    switch (target) {
    case GL_TEXTURE_2D: case GL_PROXY_TEXTURE_2D: return true;
    case GL_TEXTURE_CUBE_MAP: case GL_PROXY_TEXTURE_CUBE_MAP: return e.ARB_texture_cube_map;
    case GL_TEXTURE_2D_ARRAY: case GL_PROXY_TEXTURE_2D_ARRAY: return e.EXT_texture_array;
    case GL_TEXTURE_CUBE_MAP_ARRAY: case GL_PROXY_TEXTURE_CUBE_MAP_ARRAY: return e.ARB_texture_cube_map_array;
    case GL_TEXTURE_3D:
        // For 3D textures the answer depends on the format as well: only these four consecutive
        // values pass, and only with the BPTC extension. The other targets here ignore
        // internal_format.
        return internal_format >= 0x8E8C && internal_format <= 0x8E8F && e.ARB_texture_compression_bptc;
    default: return _vorn_is_cube_face(target) && e.ARB_texture_cube_map;
    }
}

bool _vorn_is_compressed_only_format(GLenum internal_format) {
    // Relies on the palette formats having consecutive enum values between these two ends.
    return (internal_format >= GL_PALETTE4_RGB8_OES && internal_format <= GL_PALETTE8_RGB5_A1_OES) ||
           internal_format == GL_ETC1_RGB8_OES;
}

// Returns null for a missing object, a level outside the array or an empty slot, so callers need
// only one test. The level is checked against the array size, not against the limit of the
// context.
gl_tex_image *_vorn_select_tex_image(const gl_tex_object *obj, GLenum target, GLint level) {
    if (obj == nullptr || level < 0 || level >= static_cast<GLint>(VORN_MAX_TEXTURE_LEVELS)) return nullptr;
    return obj->images[_vorn_tex_target_to_face(target)][level];
}

// Links both ways: the object points to the image and the image records its owner, level and face.
// Level must already be in range, and an image already in the slot is overwritten without being
// freed, so the slot should be empty.
void _vorn_set_tex_image(gl_tex_object *obj, GLenum target, GLint level, gl_tex_image *image) {
    const uint32_t face = _vorn_tex_target_to_face(target);
    obj->images[face][level] = image;
    image->tex_object = obj;
    image->level = static_cast<uint32_t>(level);
    image->face = face;
}

// Finds the image or creates it on first use. Null means a bad object or level, with no error
// recorded, or a failed allocation, with GL_OUT_OF_MEMORY recorded.
gl_tex_image *_vorn_texture_image_obtain(gl_context_record *ctx, gl_tex_object *obj, GLenum target, GLint level) {
    if (obj == nullptr || level < 0 || level >= static_cast<GLint>(VORN_MAX_TEXTURE_LEVELS)) return nullptr;
    if (gl_tex_image *image = _vorn_select_tex_image(obj, target, level); image != nullptr) return image;
    gl_tex_image *image = ctx->driver.NewTextureImage(ctx);
    if (image == nullptr) {
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "texture image allocation");
        return nullptr;
    }
    _vorn_set_tex_image(obj, target, level, image);
    return image;
}

// Proxy counterpart of the function above. The level is held to the limit of the target as well as
// to the array size, and any proxy, cube maps included, uses face 0 alone. A refused target or
// level gives null with no error, which leaves the reporting to the caller.
gl_tex_image *_vorn_get_proxy_tex_image(gl_context_record *ctx, GLenum target, GLint level) {
    if (level < 0) return nullptr;
    int32_t limit;
    switch (target) {
    case GL_PROXY_TEXTURE_1D: case GL_PROXY_TEXTURE_2D: case GL_PROXY_TEXTURE_1D_ARRAY:
    case GL_PROXY_TEXTURE_2D_ARRAY: limit = ctx->limits.max_texture_levels; break;
    case GL_PROXY_TEXTURE_3D: limit = ctx->limits.max_3d_texture_levels; break;
    case GL_PROXY_TEXTURE_CUBE_MAP: case GL_PROXY_TEXTURE_CUBE_MAP_ARRAY:
        limit = ctx->limits.max_cube_texture_levels;
        break;
    case GL_PROXY_TEXTURE_RECTANGLE: case GL_PROXY_TEXTURE_2D_MULTISAMPLE:
    case GL_PROXY_TEXTURE_2D_MULTISAMPLE_ARRAY: limit = 1; break;
    default: return nullptr;
    }
    if (level >= limit || level >= static_cast<GLint>(VORN_MAX_TEXTURE_LEVELS)) return nullptr;
    gl_tex_object *proxy = _vorn_get_current_tex_object(ctx, target);
    if (proxy == nullptr) return nullptr;
    if (proxy->images[0][level] != nullptr) return proxy->images[0][level];
    gl_tex_image *image = ctx->driver.NewTextureImage(ctx);
    if (image == nullptr) {
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "proxy texture allocation");
        return nullptr;
    }
    proxy->images[0][level] = image;
    image->tex_object = proxy;
    return image;
}

// Rounds down: 64 gives 6 and 100 also gives 6. Both 0 and 1 give 0, so an empty size needs no
// special case.
uint32_t _vorn_logbase2(uint32_t n) {
    uint32_t log = 0;
    while (n > 1) {
        n >>= 1;
        ++log;
    }
    return log;
}

// Length of the full mipmap chain down to size 1, found from the largest size that shrinks from
// level to level. Layer counts do not shrink and are left out: a 1D array 16 wide with 100 layers
// has 5 levels, while a 3D texture of 16 x 16 x 100 has 7.
GLuint _vorn_mip_level_count_for_size(GLenum target, GLsizei width, GLsizei height, GLsizei depth) {
    GLsizei size;
    switch (target) {
    case GL_TEXTURE_1D: case GL_PROXY_TEXTURE_1D: case GL_TEXTURE_1D_ARRAY: case GL_PROXY_TEXTURE_1D_ARRAY:
    case GL_TEXTURE_CUBE_MAP: case GL_PROXY_TEXTURE_CUBE_MAP: case GL_TEXTURE_CUBE_MAP_ARRAY:
    // Cube faces are square, so width alone is enough.
    case GL_PROXY_TEXTURE_CUBE_MAP_ARRAY: size = width; break;
    case GL_TEXTURE_2D: case GL_PROXY_TEXTURE_2D: case GL_TEXTURE_2D_ARRAY: case GL_PROXY_TEXTURE_2D_ARRAY:
        size = width > height ? width : height;
        break;
    case GL_TEXTURE_3D: case GL_PROXY_TEXTURE_3D:
        size = width > height ? width : height;
        if (depth > size) size = depth;
        break;
    default:
        if (_vorn_is_cube_face(target)) {
            size = width;
            break;
        }
        // Rectangle, multisample, buffer and external textures have a single level.
        return 1;
    }
    // A size of 0 still counts as one level.
    return 1 + _vorn_logbase2(size > 0 ? static_cast<uint32_t>(size) : 0);
}

// Fills the description of an image; no storage is allocated here. The image must already be
// linked to its object, because the object's target decides which sizes carry a border and which
// count layers.
void _vorn_init_teximage_fields(gl_context_record *ctx, gl_tex_image *image, GLint width, GLint height,
                                GLint depth, GLint border, GLint internal_format, uint32_t format,
                                GLuint samples, bool fixed_sample_locations) {
    const GLenum target = image->tex_object->target;
    const GLint base = _vorn_base_internal_format(ctx, internal_format);
    // A negative result means the internal format has no base format, and 0 is stored for that.
    image->base_format = base < 0 ? 0 : static_cast<GLenum>(base);
    image->internal_format = internal_format;
    image->border = static_cast<uint32_t>(border);
    image->width = static_cast<uint32_t>(width);
    image->height = static_cast<uint32_t>(height);
    image->depth = static_cast<uint32_t>(depth);
    // The fields ending in 2 are sizes without the border, which lies on both sides: width 66 with
    // border 1 gives 64, and a log2 of 6.
    image->width2 = static_cast<uint32_t>(width - 2 * border);
    image->width_log2 = _vorn_logbase2(image->width2);
    // For a dimension the target does not use: 1 normally, but 0 when the given size is 0, so an
    // empty image stays empty in every product of its sizes.
    const auto one_if = [](GLint v) { return v > 0 ? 1u : 0u; };
    switch (target) {
    case GL_TEXTURE_1D: case GL_TEXTURE_BUFFER: case GL_PROXY_TEXTURE_1D:
        image->height2 = one_if(height);
        image->height_log2 = 0;
        image->depth2 = one_if(depth);
        image->depth_log2 = 0;
        break;
    case GL_TEXTURE_1D_ARRAY: case GL_PROXY_TEXTURE_1D_ARRAY:
        // Here height counts layers, which have no border and no mipmap reduction, so it is taken
        // whole and its log2 stays 0.
        image->height2 = static_cast<uint32_t>(height);
        image->height_log2 = 0;
        image->depth2 = one_if(depth);
        image->depth_log2 = 0;
        break;
    case GL_TEXTURE_2D: case GL_TEXTURE_RECTANGLE: case GL_TEXTURE_CUBE_MAP: case GL_TEXTURE_EXTERNAL_OES:
    case GL_TEXTURE_2D_MULTISAMPLE: case GL_PROXY_TEXTURE_2D: case GL_PROXY_TEXTURE_RECTANGLE:
    case GL_PROXY_TEXTURE_CUBE_MAP: case GL_PROXY_TEXTURE_2D_MULTISAMPLE:
        image->height2 = static_cast<uint32_t>(height - 2 * border);
        image->height_log2 = _vorn_logbase2(image->height2);
        image->depth2 = one_if(depth);
        image->depth_log2 = 0;
        break;
    case GL_TEXTURE_2D_ARRAY: case GL_TEXTURE_2D_MULTISAMPLE_ARRAY: case GL_TEXTURE_CUBE_MAP_ARRAY:
    case GL_PROXY_TEXTURE_2D_ARRAY: case GL_PROXY_TEXTURE_2D_MULTISAMPLE_ARRAY: case GL_PROXY_TEXTURE_CUBE_MAP_ARRAY:
        image->height2 = static_cast<uint32_t>(height - 2 * border);
        image->height_log2 = _vorn_logbase2(image->height2);
        // Depth counts layers, so no border is taken off. Only true 3D textures, below, subtract
        // it from depth.
        image->depth2 = static_cast<uint32_t>(depth);
        image->depth_log2 = 0;
        break;
    case GL_TEXTURE_3D: case GL_PROXY_TEXTURE_3D:
        image->height2 = static_cast<uint32_t>(height - 2 * border);
        image->height_log2 = _vorn_logbase2(image->height2);
        image->depth2 = static_cast<uint32_t>(depth - 2 * border);
        image->depth_log2 = _vorn_logbase2(image->depth2);
        break;
    default:
        _vorn_report_implementation_error(ctx, "invalid target 0x%x in _vorn_init_teximage_fields()", target);
        break;
    }
    // Has to follow the switch, as it reads the borderless sizes set there.
    image->max_num_levels = _vorn_mip_level_count_for_size(target, static_cast<GLsizei>(image->width2),
                                                           static_cast<GLsizei>(image->height2),
                                                           static_cast<GLsizei>(image->depth2));
    image->format = format;
    image->num_samples = samples;
    image->fixed_sample_locations = fixed_sample_locations;
}

// Empties the record but keeps its place. Owner, level and face are carried over the reset, since
// the image stays in its object's slot and would otherwise no longer match it.
void _vorn_clear_teximage_fields(gl_tex_image *image) {
    gl_tex_object *owner = image->tex_object;
    const uint32_t level = image->level, face = image->face;
    *image = gl_tex_image{};
    image->tex_object = owner;
    image->level = level;
    image->face = face;
    // The one field whose empty state is not zero; _vorn_new_texture_image starts with the same
    // value.
    image->fixed_sample_locations = true;
}

void _vorn_clear_texture_image(gl_context_record *ctx, gl_tex_image *image) {
    // The driver frees the storage first, while the record still describes it; after the reset
    // that information is gone. The hook is optional.
    if (ctx->driver.FreeTextureImageBuffer != nullptr) ctx->driver.FreeTextureImageBuffer(ctx, image);
    _vorn_clear_teximage_fields(image);
}

// Tests whether the sizes are legal for the target and level, without recording an error; the
// caller decides what a refusal means. Sizes include the border, and an empty image is legal.
bool _vorn_legal_texture_dimensions(gl_context_record *ctx, GLenum target, GLint level, GLint width,
                                    GLint height, GLint depth, GLint border) {
    // Both borders together, in 64 bits so that the doubling cannot overflow.
    const int64_t b2 = 2 * int64_t{border};
    const bool npot = ctx->extensions.ARB_texture_non_power_of_two;
    const gl_limits &l = ctx->limits;
    // With 15 texture levels, level 2 and border 1, m is 4096 and widths 2 to 4098 pass. For a
    // level past the last, m is 0 and only a size equal to the two borders is left.
    const auto in_range = [&](GLint s, int64_t m) { return s >= b2 && s <= b2 + m; };
    const auto pot = [&](GLint s) {
        // The power-of-two rule applies to the size without border: 66 with border 1 passes as 64.
        // Sizes of 0 are let through, and with the non-power-of-two extension every size is.
        return npot || s <= 0 || _vorn_is_pow_two(static_cast<uint32_t>(s - b2));
    };
    // A negative level is measured as level 0, which keeps the shift defined. Refusing such a
    // level is left to the caller.
    const int32_t shift = level < 0 ? 0 : level;
    switch (target) {
    case GL_TEXTURE_1D: case GL_PROXY_TEXTURE_1D: {
        const int64_t m = level_size_limit(l.max_texture_levels, shift);
        return in_range(width, m) && pot(width);
    }
    case GL_TEXTURE_2D: case GL_PROXY_TEXTURE_2D: case GL_TEXTURE_2D_MULTISAMPLE:
    case GL_PROXY_TEXTURE_2D_MULTISAMPLE: {
        const int64_t m = level_size_limit(l.max_texture_levels, shift);
        return in_range(width, m) && in_range(height, m) && pot(width) && pot(height);
    }
    case GL_TEXTURE_3D: case GL_PROXY_TEXTURE_3D: {
        const int64_t m = level_size_limit(l.max_3d_texture_levels, shift);
        return in_range(width, m) && in_range(height, m) && in_range(depth, m) && pot(width) && pot(height) &&
               pot(depth);
    }
    // Rectangle textures have only level 0 and their own size limit; neither the border nor the
    // power-of-two rule enters here.
    case GL_TEXTURE_RECTANGLE: case GL_PROXY_TEXTURE_RECTANGLE:
        return level == 0 && width >= 0 && width <= l.max_texture_rect_size && height >= 0 &&
               height <= l.max_texture_rect_size;
    case GL_TEXTURE_1D_ARRAY: case GL_PROXY_TEXTURE_1D_ARRAY: {
        const int64_t m = level_size_limit(l.max_texture_levels, shift);
        // Height is the number of layers: it has its own limit, does not shrink with the level and
        // need not be a power of two.
        return in_range(width, m) && height >= 0 && height <= l.max_array_texture_layers && pot(width);
    }
    case GL_TEXTURE_2D_ARRAY: case GL_PROXY_TEXTURE_2D_ARRAY: case GL_TEXTURE_2D_MULTISAMPLE_ARRAY:
    case GL_PROXY_TEXTURE_2D_MULTISAMPLE_ARRAY: {
        const int64_t m = level_size_limit(l.max_texture_levels, shift);
        return in_range(width, m) && in_range(height, m) && depth >= 0 && depth <= l.max_array_texture_layers &&
               pot(width) && pot(height);
    }
    // Depth counts faces over all cubes, so it must be a multiple of 6: two cubes have depth 12.
    // The size limit is that of the base level, so the level is tested on its own.
    case GL_TEXTURE_CUBE_MAP_ARRAY: case GL_PROXY_TEXTURE_CUBE_MAP_ARRAY: {
        const int64_t m = level_size_limit(l.max_cube_texture_levels, 0);
        return in_range(width, m) && in_range(height, m) && depth >= 0 && depth <= l.max_array_texture_layers &&
               depth % 6 == 0 && width == height && level < l.max_cube_texture_levels && pot(width) && pot(height);
    }
    default:
        // A cube map and its single faces follow the same rules, and the faces have no case
        // labels, so all of them are handled here.
        if (target == GL_TEXTURE_CUBE_MAP || target == GL_PROXY_TEXTURE_CUBE_MAP || _vorn_is_cube_face(target)) {
            const int64_t m = level_size_limit(l.max_cube_texture_levels, shift);
            return width == height && in_range(width, m) && in_range(height, m) && pot(width) && pot(height);
        }
        _vorn_report_implementation_error(ctx, "Invalid target in _vorn_legal_texture_dimensions()");
        return false;
    }
}

// Returns true when the region is wrong, after recording the error, and false when it fits. The
// tests stop at the first failure. For fewer dimensions the unused offsets and sizes skip the
// range tests, but the block tests at the end still read the y values, so callers should pass
// values that divide evenly.
bool _vorn_subtexture_dimensions_error(gl_context_record *ctx, GLuint dims, const gl_tex_image *image,
                                       GLint xoffset, GLint yoffset, GLint zoffset, GLsizei width,
                                       GLsizei height, GLsizei depth, const char *func) {
    const GLenum target = image->tex_object->target;
    const int64_t border = image->border;
    // Negative sizes are refused before the sums, where they could make a region that runs past
    // the edge look as if it fitted. A size of 0 is allowed.
    if (width < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(width=%d)", func, width);
        return true;
    }
    if (dims > 1 && height < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(height=%d)", func, height);
        return true;
    }
    if (dims > 2 && depth < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(depth=%d)", func, depth);
        return true;
    }
    // Offsets and sizes are summed in 64 bits: no sum wraps.
    if (xoffset < -border) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(xoffset)", func);
        return true;
    }
    // For an image 64 wide without border, offset 60 with width 4 passes and width 5 fails.
    if (int64_t{xoffset} + width > image->width) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(xoffset+width)", func);
        return true;
    }
    if (dims > 1) {
        // In a 1D array y selects layers, which have no border, so negative offsets are refused
        // there.
        const int64_t y_border = target == GL_TEXTURE_1D_ARRAY ? 0 : border;
        if (yoffset < -y_border) {
            _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(yoffset)", func);
            return true;
        }
        if (int64_t{yoffset} + height > image->height) {
            _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(yoffset+height)", func);
            return true;
        }
    }
    if (dims > 2) {
        const int64_t z_border =
            target == GL_TEXTURE_2D_ARRAY || target == GL_TEXTURE_CUBE_MAP_ARRAY ? 0 : border;
        // A cube map addressed as a whole has its six faces as slices, while the image holds only
        // one of them, so its own depth cannot be used.
        const int64_t image_depth = target == GL_TEXTURE_CUBE_MAP ? 6 : image->depth;
        if (zoffset < -z_border) {
            _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(zoffset)", func);
            return true;
        }
        if (int64_t{zoffset} + depth > image_depth) {
            _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(zoffset+depth)", func);
            return true;
        }
    }
    // Preset to 1 by 1, which stands for uncompressed and skips the tests below.
    int bw = 1, bh = 1;
    _vorn_format_block_size(static_cast<int32_t>(image->format), &bw, &bh);
    if (bw > 1 || bh > 1) {
        const uint32_t ubw = static_cast<uint32_t>(bw), ubh = static_cast<uint32_t>(bh);
        // Compressed data can only be replaced in whole blocks, so the region must begin on a
        // block corner.
        if (static_cast<uint32_t>(xoffset) % ubw != 0 || static_cast<uint32_t>(yoffset) % ubh != 0) {
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(xoffset = %d, yoffset = %d)", func, xoffset, yoffset);
            return true;
        }
        // A partial block is accepted only where the region ends at the image edge. With 4 x 4
        // blocks and an image 10 wide, offset 8 with width 2 passes, but offset 4 with width 2
        // would cut a block and fails.
        if (static_cast<uint32_t>(width) % ubw != 0 && int64_t{xoffset} + width != image->width) {
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(width = %d)", func, width);
            return true;
        }
        if (static_cast<uint32_t>(height) % ubh != 0 && int64_t{yoffset} + height != image->height) {
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(height = %d)", func, height);
            return true;
        }
    }
    return false;
}

// Measures the one image described by the sizes and not a whole mipmap chain.
bool _vorn_proxy_image_fits_memory(gl_context_record *ctx, GLenum target, GLint level, uint32_t format,
                                   GLint width, GLint height, GLint depth) {
    (void)level;
    const uint64_t bytes = _vorn_image_byte_size64(static_cast<int32_t>(format), width, height, depth);
    const uint64_t faces = _vorn_num_faces(target);
    // Bytes are turned into whole mebibytes, rounding down, and then multiplied by the faces: 4096
    // x 4096 at 4 bytes a texel is 64 for a 2D texture and 384 for six faces. The work is in 64
    // bits, since such byte counts can pass 32 bits.
    return (bytes / 1048576u) * faces <= ctx->limits.max_texture_mbytes;
}

// Gives 0 both for a level without an image and for a target without layers, so 0 alone does not
// tell which. The object must not be null, as its target is read first. A cube map array counts
// each face as a layer, and a 3D texture counts the slices of this very level.
GLuint _vorn_texture_level_layer_count(const gl_tex_object *obj, GLint level) {
    const gl_tex_image *image = _vorn_select_tex_image(obj, obj->target, level);
    if (image == nullptr) return 0;
    switch (obj->target) {
    case GL_TEXTURE_1D_ARRAY: return image->height;
    case GL_TEXTURE_3D: case GL_TEXTURE_2D_ARRAY: case GL_TEXTURE_CUBE_MAP_ARRAY:
    case GL_TEXTURE_2D_MULTISAMPLE_ARRAY: return image->depth;
    case GL_TEXTURE_CUBE_MAP: return 6;
    default: return 0;
    }
}

// Returns an image that is all zero apart from the sample location flag and not yet linked to an
// object, or null when out of memory. No error is recorded here; the functions that obtain images
// do that. The record comes from calloc, so it must be released with free.
gl_tex_image *_vorn_new_texture_image(gl_context_record *) {
    auto *image = static_cast<gl_tex_image *>(calloc(1, sizeof(gl_tex_image)));
    if (image != nullptr) image->fixed_sample_locations = true;
    return image;
}

// Releases the storage and then the record itself, where _vorn_clear_texture_image keeps the
// record. The owner's images slot is not touched, so the caller must clear or replace it, or it is
// left pointing at freed memory. Null is accepted.
void _vorn_delete_texture_image(gl_context_record *ctx, gl_tex_image *image) {
    if (image == nullptr) return;
    if (ctx->driver.FreeTextureImageBuffer != nullptr) ctx->driver.FreeTextureImageBuffer(ctx, image);
    free(image);
}
