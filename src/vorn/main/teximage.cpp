// Texture image specification: validation in its fixed order, the image records, and the
// upload hooks.
#include "vorn/main/teximage.h"

#include <stdio.h>

#include "util/scoped_lock.h"
#include "vorn/main/client_formats.h"
#include "vorn/main/client_image.h"
#include "vorn/main/compressed_teximage.h"
#include "vorn/main/context.h"
#include "vorn/main/enums.h"
#include "vorn/main/errors.h"
#include "vorn/main/fbobject.h"
#include "vorn/main/format_classes.h"
#include "vorn/main/formats.h"
#include "vorn/main/pbo.h"
#include "vorn/main/pixel_store.h"
#include "vorn/main/shared.h"
#include "vorn/main/state_update.h"
#include "vorn/main/texcompress.h"
#include "vorn/main/texture_image.h"
#include "vorn/main/texture_object.h"

namespace {

// ES float and half-float client data of an unsized format picks the sized float format.
GLint es_float_internal_format(GLenum format, GLenum type) {
    // Only `GL_FLOAT` and `GL_HALF_FLOAT_OES` lead to a sized format. With another type the client
    // format comes back unchanged, so an unsized `GL_RGBA` upload of bytes stays `GL_RGBA`.
    const bool f = type == GL_FLOAT, h = type == GL_HALF_FLOAT_OES;
    if (!f && !h) return static_cast<GLint>(format);
    switch (format) {
    // `GL_RGBA` with `GL_FLOAT` gives `GL_RGBA32F`; with `GL_HALF_FLOAT_OES` it gives
    // `GL_RGBA16F`. Once past the test above, exactly one of the two flags is set, so testing `f`
    // alone is enough.
    case GL_ALPHA: return f ? GL_ALPHA32F_ARB : GL_ALPHA16F_ARB;
    case GL_RGB: return f ? GL_RGB32F : GL_RGB16F;
    case GL_RGBA: return f ? GL_RGBA32F : GL_RGBA16F;
    case GL_LUMINANCE: return f ? GL_LUMINANCE32F_ARB : GL_LUMINANCE16F_ARB;
    case GL_LUMINANCE_ALPHA: return f ? GL_LUMINANCE_ALPHA32F_ARB : GL_LUMINANCE_ALPHA16F_ARB;
    // A format without a case here, such as a depth format, keeps its unsized enum even with float
    // data.
    default: return static_cast<GLint>(format);
    }
}

// An ES image given with an unsized format and a float type holds the sized float format
// es_float_internal_format chose; its sub-images take the format and type the image took,
// so they are checked against the unsized format it was specified with.
GLint es_specified_internal_format(const gl_tex_object *obj, const gl_tex_image *image, GLenum format, GLenum type) {
    // The flags live on the texture object, not on the image, so they only say that some upload to
    // this object was unsized float. The next test ties that to this particular image.
    const bool unsized_float = (type == GL_FLOAT && obj->is_float) || (type == GL_HALF_FLOAT_OES && obj->is_half_float);
    // An image uploaded as `GL_RGBA` with `GL_FLOAT` is recorded as `GL_RGBA32F`. A sub-image with
    // the same format and type maps to `GL_RGBA32F` again, matches, and is checked as `GL_RGBA`.
    // One with `GL_RGB` maps to `GL_RGB32F`, does not match, and is checked against the recorded
    // `GL_RGBA32F`.
    if (unsized_float && image->internal_format != static_cast<GLint>(format) &&
        image->internal_format == es_float_internal_format(format, type))
        return static_cast<GLint>(format);
    return image->internal_format;
}

// Tests whether client data of `format` can fill an image of `internal_format`, looking only at
// the class of each enum: colour, depth or YCbCr. Integer against non-integer colour is left to
// the callers, which test it separately with `integer_checks_apply`.
bool formats_agree(GLenum internal_format, GLenum format) {
    // Colour index data is let through for colour images because GL turns indices into colours
    // through the pixel maps during the transfer.
    if (_vorn_gl_format_is_color(internal_format) && !_vorn_gl_format_is_color(format) && format != GL_COLOR_INDEX)
        return false;
    // Depth texels, with or without stencil, go with every depth internal format (with or
    // without stencil) and with no other one.
    const auto holds_depth = [](GLenum f) { return _vorn_gl_format_is_depth(f) || _vorn_gl_format_is_depth_stencil(f); };
    // `GL_DEPTH24_STENCIL8` with `GL_DEPTH_COMPONENT` passes, as both sides hold depth.
    // `GL_DEPTH_COMPONENT24` with `GL_RGBA` gets past the colour test, which looks only at colour
    // internal formats, and is refused here.
    if (holds_depth(internal_format) != holds_depth(format)) return false;
    // YCbCr has to be on both sides or on neither, so code that runs after this check may look at
    // the internal format alone.
    if ((internal_format == GL_YCBCR_VORN) != (format == GL_YCBCR_VORN)) return false;
    return true;
}

// Integer textures exist from version 3.0 on or with the extension. In other contexts the integer
// mismatch tests of both validators are skipped.
bool integer_checks_apply(const gl_context_record *ctx) {
    return ctx->version >= 30 || ctx->extensions.EXT_texture_integer;
}

// The ES format checks shared by image and sub-image validation; true after an error.
bool es_format_error(gl_context_record *ctx, GLuint dims, GLenum format, GLenum type, GLint internal_format,
                     const char *call) {
    if (!vorn_is_gles(ctx)) return false;
    // ES 3 checks format, type and internal format as one combination, so this branch decides
    // alone and does not go on to the older check below.
    if (ctx->api == API_OPENGLES2 && ctx->version >= 30) {
        const GLenum err = _vorn_check_es3_format_type_internalformat(ctx, format, type, static_cast<GLenum>(internal_format));
        if (err != 0) {
            _vorn_record_error(ctx, err, "%s(format = %s, type = %s, internalformat = %s)", call, enum_name(format),
                               enum_name(type), enum_name(static_cast<uint32_t>(internal_format)));
            return true;
        }
        return false;
    }
    // Earlier ES contexts check the format and type pair together with the number of dimensions;
    // the internal format plays no part here. `_vorn_teximage_error_check` compares it with the
    // format itself.
    const GLenum err = _vorn_check_es_format_and_type(ctx, format, type, dims);
    if (err != 0) {
        _vorn_record_error(ctx, err, "%s(format = %s, type = %s)", call, enum_name(format), enum_name(type));
        return true;
    }
    return false;
}

// Performs a sub-image upload that has already been validated. It takes the texture lock itself,
// so callers must not hold it, and a cube map upload by name locks and unlocks once for each face.
// Offsets arrive in GL terms, where -1 can address the border, and are shifted to count from the
// first stored texel.
void _vorn_texsubimage(gl_context_record *ctx, GLuint dims, gl_tex_object *obj, gl_tex_image *image, GLenum target,
                       GLint level, GLint x, GLint y, GLint z, GLsizei width, GLsizei height, GLsizei depth,
                       GLenum format, GLenum type, const void *pixels) {
    // Vertices stored so far belong to draws issued before this call, so they have to go out
    // before the texels change.
    vorn_flush_stored_vertices(ctx);
    if (ctx->new_state & DIRTY_PIXEL) _vorn_update_state(ctx);
    _vorn_lock_texture(ctx);
    // An empty region is legal: it takes and releases the lock but reaches neither the driver nor
    // mipmap generation.
    if (width > 0 && height > 0 && depth > 0) {
        // With a border of 1, a client x of -1 becomes 0, the border texel, and a client x of 0
        // becomes 1. Without a border the offsets stay as they are.
        const GLint b = static_cast<GLint>(image->border);
        x += b;
        // In a 1D array y selects a layer, and layers have no border, so shifting it would write
        // to the wrong layer.
        if (dims > 1 && obj->target != GL_TEXTURE_1D_ARRAY) y += b;
        // The same holds for z, which is a layer or a face for these targets; only a true 3D image
        // has border slices in depth.
        if (dims > 2 && obj->target != GL_TEXTURE_2D_ARRAY && obj->target != GL_TEXTURE_CUBE_MAP_ARRAY &&
            obj->target != GL_TEXTURE_CUBE_MAP)
            z += b;
        ctx->driver.TexSubImage(ctx, dims, image, x, y, z, width, height, depth, format, type, pixels, &ctx->unpack);
        // The new texels may belong to the base level, in which case the levels derived from it
        // are rebuilt while the lock is still held.
        _vorn_check_gen_mipmap(ctx, target, obj, level);
    }
    _vorn_unlock_texture(ctx);
}

}  // namespace

// Common path of `glTexImage` and `glCompressedTexImage` for 1, 2 and 3 dimensions. It validates,
// picks the stored format, tests the size, and then either fills in the proxy image or replaces
// the real one under the texture lock. The order decides which error a bad call reports: target
// first, then the argument checks, then dimensions, then memory. Apart from the paletted path,
// `format` and `type` matter only for uncompressed calls and `image_size` only for compressed
// ones.
void _vorn_teximage(gl_context_record *ctx, bool compressed, GLuint dims, GLenum target, GLint level,
                    GLint internal_format, GLsizei width, GLsizei height, GLsizei depth, GLint border, GLenum format,
                    GLenum type, GLsizei image_size, const void *pixels) {
    const char *word = compressed ? "glCompressedTexImage" : "glTexImage";
    vorn_flush_stored_vertices(ctx);
    if (!_vorn_legal_teximage_target(ctx, dims, target)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "%s%uD(target=%s)", word, dims, enum_name(target));
        return;
    }
    // Both checkers return true on an error, in which case the call ends here with the texture
    // unchanged.
    if (compressed ? _vorn_compressed_teximage_error_check(ctx, dims, target, level, internal_format, width, height,
                                                           depth, border, image_size, pixels)
                   : _vorn_teximage_error_check(ctx, dims, target, level, internal_format, format, type, width,
                                                height, depth, border, pixels))
        return;
    // Paletted images of ES 1 leave the common path before a stored format is chosen, and
    // `_vorn_paletted_teximage2d` does the rest of the work.
    if (compressed && ctx->api == API_OPENGLES && dims == 2 && _vorn_is_paletted_format(static_cast<GLenum>(internal_format))) {
        _vorn_paletted_teximage2d(ctx, target, level, static_cast<GLenum>(internal_format), width, height, pixels);
        return;
    }
    gl_tex_object *obj = _vorn_get_current_tex_object(ctx, target);
    if (obj == nullptr) return;
    uint32_t stored;
    if (compressed) {
        stored = static_cast<uint32_t>(_vorn_format_from_compressed_enum(static_cast<GLenum>(internal_format)));
    } else {
        // Assigned on every uncompressed ES upload, not just set, so a later upload with another
        // type clears it again.
        if (vorn_is_gles(ctx))
            obj->es_packed_10bit = internal_format == static_cast<GLint>(format) && type == GL_UNSIGNED_INT_2_10_10_10_REV;
        // In ES, an internal format equal to the client format is unsized. The object remembers
        // that float data was given, and the internal format is swapped for its sized form:
        // `GL_RGBA` with `GL_FLOAT` goes on as `GL_RGBA32F`. That value reaches both format
        // selection and the image record, which is why `es_specified_internal_format` has to map
        // it back for sub-images.
        if (vorn_is_gles(ctx) && internal_format == static_cast<GLint>(format)) {
            if (type == GL_FLOAT) obj->is_float = true;
            if (type == GL_HALF_FLOAT || type == GL_HALF_FLOAT_OES) obj->is_half_float = true;
            internal_format = es_float_internal_format(format, type);
        }
        stored = _vorn_select_texture_format(ctx, obj, target, level, internal_format, format, type);
    }
    // Both results are worked out before either is acted on, because a proxy and a real target
    // answer a failure differently. The sizes tested still include the border, as it is stripped
    // further down.
    const bool dims_ok = _vorn_legal_texture_dimensions(ctx, target, level, width, height, depth, border);
    // The driver is asked about the proxy form of the target even for a real upload; a driver
    // without this hook accepts any size.
    const bool size_ok = ctx->driver.CheckProxyTexImage == nullptr ||
                         ctx->driver.CheckProxyTexImage(ctx, _vorn_proxy_target(ctx, target), level, stored, width,
                                                        height, depth);
    // A proxy call only asks whether an image would fit. The answer lies in the proxy image's
    // fields, filled in on success and cleared on failure, so an image that is too large raises no
    // GL error here. No texels are read and the texture lock is not taken.
    if (_vorn_is_proxy_target(target)) {
        gl_tex_image *image = _vorn_get_proxy_tex_image(ctx, target, level);
        if (image == nullptr) return;
        if (dims_ok && size_ok)
            _vorn_init_teximage_fields(ctx, image, width, height, depth, border, internal_format, stored);
        else
            _vorn_clear_teximage_fields(image);
        return;
    }
    if (!dims_ok) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s%uD(invalid width or height or depth)", word, dims);
        return;
    }
    if (!size_ok) {
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "%s%uD(image too large: %d x %d x %d, %s format)", word, dims,
                           width, height, depth, enum_name(static_cast<uint32_t>(internal_format)));
        return;
    }
    // Stripping the border changes the skips and the row length, so it works on a copy; the
    // client's own unpack state has to survive the call.
    gl_pixel_packing unpack = ctx->unpack;
    if (border == 1 && ctx->limits.strip_texture_border) {
        // From here on the sizes are those of the interior, and `unpack` steps over the border
        // texels in client memory. The border is then recorded as 0, so later sub-image offsets
        // are not shifted.
        _vorn_strip_texture_border(target, &width, &height, &depth, &ctx->unpack, &unpack);
        border = 0;
    }
    // Pending pixel transfer state is brought up to date before the upload hook runs, and before
    // the lock is taken.
    if (ctx->new_state & DIRTY_PIXEL) _vorn_update_state(ctx);
    _vorn_lock_texture(ctx);
    // Finds the image record for this target and level or makes one, so null means that memory ran
    // out. The error is recorded inside the lock and control still reaches the single unlock at
    // the end.
    gl_tex_image *image = _vorn_texture_image_obtain(ctx, obj, target, level);
    if (image == nullptr) {
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "%s%uD", word, dims);
    } else {
        // The old storage is released before the fields change, while the record still describes
        // that storage. The upload hooks then work from the new fields.
        ctx->driver.FreeTextureImageBuffer(ctx, image);
        _vorn_init_teximage_fields(ctx, image, width, height, depth, border, internal_format, stored);
        // An image with a zero dimension is legal and replaces the old one, but has no texels to
        // hand over. The bookkeeping after this block runs for it too.
        if (width > 0 && height > 0 && depth > 0) {
            if (compressed)
                ctx->driver.CompressedTexImage(ctx, dims, image, image_size, pixels);
            else
                ctx->driver.TexImage(ctx, dims, image, format, type, pixels, &unpack);
        }
        // These steps follow the upload because they depend on the new image: lower levels are
        // generated from its texels, the object is marked so that its state is looked at again,
        // and framebuffers that have the texture attached pick up the changed image.
        _vorn_check_gen_mipmap(ctx, target, obj, level);
        _vorn_texture_object_mark_dirty(ctx, obj);
        _vorn_update_fbo_texture(ctx, obj);
    }
    _vorn_unlock_texture(ctx);
}

namespace {

// Sub-image upload to the texture bound to `target`. Cube maps are addressed here one face at a
// time, through the face's own target, so no loop over faces is needed as in
// `texsubimage_by_name`.
void texsubimage_by_target(GLuint dims, GLenum target, GLint level, GLint x, GLint y, GLint z, GLsizei width,
                           GLsizei height, GLsizei depth, GLenum format, GLenum type, const void *pixels,
                           const char *caller) {
    gl_context_record *ctx = vorn_current();
    if (!_vorn_legal_texsubimage_target(ctx, dims, target, false)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glTexSubImage%uD(target=%s)", dims, enum_name(target));
        return;
    }
    gl_tex_object *obj = _vorn_get_current_tex_object(ctx, target);
    if (obj == nullptr) return;
    if (_vorn_texsubimage_error_check(ctx, dims, obj, target, level, x, y, z, width, height, depth, format, type,
                                      pixels, caller))
        return;
    // The error check has looked up this same target and level and refused a missing image, so the
    // lookup yields an image here.
    _vorn_texsubimage(ctx, dims, obj, _vorn_select_tex_image(obj, target, level), target, level, x, y, z, width,
                      height, depth, format, type, pixels);
}

// Sub-image upload to a texture given by name, with the target taken from the object. A whole cube
// map is treated as a stack of six layers: `zoffset` is the first face and `depth` the number of
// faces.
void texsubimage_by_name(GLuint dims, GLuint texture, GLint level, GLint x, GLint y, GLint z, GLsizei width,
                         GLsizei height, GLsizei depth, GLenum format, GLenum type, const void *pixels,
                         const char *caller) {
    gl_context_record *ctx = vorn_current();
    gl_tex_object *obj = _vorn_lookup_texture(ctx, texture);
    if (obj == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glTextureSubImage%uD(texture)", dims);
        return;
    }
    if (!_vorn_legal_texsubimage_target(ctx, dims, obj->target, true)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "%s(target=%s)", caller, enum_name(obj->target));
        return;
    }
    if (_vorn_texsubimage_error_check(ctx, dims, obj, obj->target, level, x, y, z, width, height, depth, format,
                                      type, pixels, caller))
        return;
    // `images` is indexed by face and then level; a texture that is not a cube map keeps its
    // images at face 0.
    if (obj->target != GL_TEXTURE_CUBE_MAP) {
        _vorn_texsubimage(ctx, dims, obj, obj->images[0][level], obj->target, level, x, y, z, width, height, depth,
                          format, type, pixels);
        return;
    }
    // The error check looked at face 0 only. The loop below uses that one size and format for the
    // other faces, so the faces must agree at this level before any of them is written.
    if (!_vorn_cube_level_complete(obj, level)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glTextureSubImage%uD(cube map incomplete)", dims);
        return;
    }
    // Distance in bytes from one face's data to the next, as the unpack state lays it out. For 16
    // x 16 `GL_RGBA` bytes with default packing it is 16 * 16 * 4 = 1024.
    const int64_t slice = _vorn_client_image_slice_stride(&ctx->unpack, width, height, format, type);
    const GLubyte *p = static_cast<const GLubyte *>(pixels);
    // With z = 2 and depth = 3 this updates faces 2, 3 and 4, that is +Y, -Y and +Z. Each is a
    // separate upload with z 0 and depth 1, since the face is already chosen by the image and the
    // target.
    for (GLint face = z; face < z + depth; ++face) {
        _vorn_texsubimage(ctx, 3, obj, obj->images[face][level], GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, level, x, y,
                          0, width, height, 1, format, type, p);
        // With an unpack buffer bound, `pixels` is an offset and a null value means offset 0, so
        // it must advance as well. Without a buffer, null means no data and has to stay null.
        if (p != nullptr || _vorn_packing_has_buffer(&ctx->unpack)) p += slice;
    }
}

}  // namespace

// Checks the arguments of an uncompressed image call and returns true once an error is recorded.
// The first failing test decides the error code, so moving a test changes what a call with several
// faults reports. Size limits are not tested here: `_vorn_teximage` does that afterwards, because
// proxies handle them without an error.
bool _vorn_teximage_error_check(gl_context_record *ctx, GLuint dims, GLenum target, GLint level,
                                GLint internal_format, GLenum format, GLenum type, GLint width, GLint height,
                                GLint depth, GLint border, const void *pixels) {
    // The limit is a count of levels, so a target with 15 levels takes levels 0 to 14.
    if (level < 0 || level >= _vorn_max_texture_levels(ctx, target)) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glTexImage%dD(level=%d)", dims, level);
        return true;
    }
    // Borders exist only in the compatibility profile, and not for rectangle textures even there.
    if (border < 0 || border > 1 ||
        (border == 1 && (ctx->api != API_OPENGL_COMPAT || target == GL_TEXTURE_RECTANGLE ||
                         target == GL_PROXY_TEXTURE_RECTANGLE))) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glTexImage%dD(border=%d)", dims, border);
        return true;
    }
    if (width < 0 || height < 0 || depth < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glTexImage%dD(width, height or depth < 0)", dims);
        return true;
    }
    if (GLenum err = _vorn_check_format_and_type(ctx, format, type); err != 0) {
        // ES 1.x reports an unknown format or type as `GL_INVALID_VALUE`; other errors and other
        // contexts keep the code they have.
        if (vorn_is_gles(ctx) && ctx->version < 20 && err == GL_INVALID_ENUM) err = GL_INVALID_VALUE;
        _vorn_record_error(ctx, err, "glTexImage%dD(incompatible format = %s, type = %s)", dims, enum_name(format),
                           enum_name(type));
        return true;
    }
    // A negative base format means the internal format is unknown to this context. This is settled
    // before the later checks, which take the enum to be a valid one.
    if (_vorn_base_internal_format(ctx, internal_format) < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glTexImage%dD(internalFormat=%s)", dims,
                           enum_name(static_cast<uint32_t>(internal_format)));
        return true;
    }
    // `es_format_error` also serves sub-images, whose caller names come ready made, so the full
    // call name is built here. "glTexImage3D" takes 13 bytes with its terminator.
    char call[24];
    snprintf(call, sizeof call, "glTexImage%uD", dims);
    if (es_format_error(ctx, dims, format, type, internal_format, call)) return true;
    // ES 1.1 and 2.0 convert nothing: the internal format is the pixel data's format.
    if (vorn_is_gles(ctx) && ctx->version < 30 && static_cast<GLenum>(internal_format) != format) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glTexImage%dD(internalFormat = %s, format = %s)", dims,
                           enum_name(static_cast<uint32_t>(internal_format)), enum_name(format));
        return true;
    }
    if (!_vorn_check_pbo_access(ctx, dims, &ctx->unpack, width, height, depth, format, type, pixels,
                                "glTexImage"))
        return true;
    // From here the internal format is compared as an enum; the base format test has already ruled
    // out values that are no format.
    const GLenum ifmt = static_cast<GLenum>(internal_format);
    if (!formats_agree(ifmt, format)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glTexImage%dD(incompatible internalFormat = %s, format = %s)",
                           dims, enum_name(ifmt), enum_name(format));
        return true;
    }
    // `formats_agree` has made sure that the client format is YCbCr too, so only type, target and
    // border are left to test.
    if (ifmt == GL_YCBCR_VORN) {
        // A YCbCr image is one 2-D or rectangle image of byte pairs, without a border.
        char message[100];
        // The tests form one chain, so the first failure sets both the code and the text.
        // `message` is read only when `error` is set, which is why it needs no initial value.
        GLenum error = GL_NO_ERROR;
        if (type != GL_UNSIGNED_SHORT_8_8_APPLE && type != GL_UNSIGNED_SHORT_8_8_REV_APPLE) {
            error = GL_INVALID_ENUM;
            snprintf(message, sizeof message, "glTexImage%dD(format/type YCBCR mismatch)", dims);
        } else if (target != GL_TEXTURE_2D && target != GL_PROXY_TEXTURE_2D && target != GL_TEXTURE_RECTANGLE &&
                   target != GL_PROXY_TEXTURE_RECTANGLE) {
            error = GL_INVALID_ENUM;
            snprintf(message, sizeof message, "glTexImage%dD(bad target for YCbCr texture)", dims);
        } else if (border != 0) {
            error = GL_INVALID_VALUE;
            snprintf(message, sizeof message, "glTexImage%dD(format=GL_YCBCR_VORN and border=%d)", dims, border);
        }
        if (error != GL_NO_ERROR) {
            _vorn_record_error(ctx, error, "%s", message);
            return true;
        }
    }
    if (!_vorn_check_base_format_for_target(ctx, target, internal_format, dims, "glTexImage")) return true;
    // True when the internal format asks for compressed storage this context supports, though the
    // texels arrive uncompressed. Such a request needs a target that can be compressed and no
    // border.
    const bool compressed = _vorn_is_supported_compressed_format(ctx, ifmt);
    if (compressed && !_vorn_target_can_be_compressed(ctx, target, ifmt)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glTexImage%dD(target can't be compressed)", dims);
        return true;
    }
    // A compressed-only format (paletted, ETC1) has no uncompressed upload, also where the
    // context does not offer its compression (ETC1 on desktop): nothing could store the texels.
    if (_vorn_is_compressed_only_format(ifmt)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glTexImage%dD(no compression for format)", dims);
        return true;
    }
    if (compressed && border != 0) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glTexImage%dD(border!=0)", dims);
        return true;
    }
    // Integer texels are not converted to or from normalized or float ones: `GL_RGBA8UI` needs an
    // integer format such as `GL_RGBA_INTEGER`, and `GL_RGBA8` must not have one.
    if (integer_checks_apply(ctx) && _vorn_gl_format_is_integer(format) != _vorn_gl_format_is_integer(ifmt)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glTexImage%dD(integer/non-integer format mismatch)", dims);
        return true;
    }
    // The storage of an immutable texture cannot be respecified. Proxies are exempt, as they have
    // no storage to replace.
    if (!_vorn_is_proxy_target(target) && !_vorn_is_mutable_texture(ctx, target)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glTexImage%dD(immutable texture)", dims);
        return true;
    }
    return false;
}

// Returns true when the target can hold the base format of `internal_format`, and otherwise
// records an error and returns false. That is the opposite sense to the `error_check` functions.
// Only depth, depth-stencil and stencil formats are restricted; others pass at once.
bool _vorn_check_base_format_for_target(gl_context_record *ctx, GLenum target, GLint internal_format, GLuint dims,
                                        const char *caller) {
    const GLint base = _vorn_base_internal_format(ctx, internal_format);
    if (base != GL_DEPTH_COMPONENT && base != GL_DEPTH_STENCIL && base != GL_STENCIL_INDEX) return true;
    // Depth cube maps need version 3.0 or one of two extensions, the second of which counts only
    // in ES 2 contexts.
    const bool cube = ctx->version >= 30 || ctx->extensions.EXT_gpu_shader4 ||
                      (ctx->api == API_OPENGLES2 && ctx->extensions.OES_depth_texture_cube_map);
    bool ok;
    switch (target) {
    case GL_TEXTURE_1D: case GL_PROXY_TEXTURE_1D: case GL_TEXTURE_2D: case GL_PROXY_TEXTURE_2D:
    case GL_TEXTURE_RECTANGLE: case GL_PROXY_TEXTURE_RECTANGLE: case GL_TEXTURE_1D_ARRAY:
    case GL_PROXY_TEXTURE_1D_ARRAY: case GL_TEXTURE_2D_ARRAY: case GL_PROXY_TEXTURE_2D_ARRAY: ok = true; break;
    case GL_TEXTURE_CUBE_MAP: case GL_PROXY_TEXTURE_CUBE_MAP: ok = cube; break;
    // Cube map arrays follow their own extension, not the `cube` condition.
    case GL_TEXTURE_CUBE_MAP_ARRAY: case GL_PROXY_TEXTURE_CUBE_MAP_ARRAY: ok = ctx->extensions.ARB_texture_cube_map_array; break;
    // A real cube map image is given by one of its six face targets, and these land here. Anything
    // else, 3D textures included, is refused for depth.
    default: ok = _vorn_is_cube_face(target) && cube; break;
    }
    if (!ok) _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s%uD(bad target for depth texture)", caller, dims);
    return ok;
}

// Checks a sub-image upload for both the by-target and the by-name calls, returning true once an
// error is recorded. Unlike the full image check it compares the client data with an existing
// image, so the image has to be found before the format tests can run.
bool _vorn_texsubimage_error_check(gl_context_record *ctx, GLuint dims, gl_tex_object *obj, GLenum target,
                                   GLint level, GLint xoffset, GLint yoffset, GLint zoffset, GLint width,
                                   GLint height, GLint depth, GLenum format, GLenum type, const void *pixels,
                                   const char *caller) {
    if (obj == nullptr) {
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "%s()", caller);
        return true;
    }
    if (level < 0 || level >= _vorn_max_texture_levels(ctx, target)) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(level=%d)", caller, level);
        return true;
    }
    // A by-name cube map upload checks against face 0; its faces are tested as a whole later.
    const gl_tex_image *image = _vorn_select_tex_image(obj, target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X : target, level);
    // A sub-image can only change a level that has been specified already.
    if (image == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(invalid texture image)", caller);
        return true;
    }
    if (GLenum err = _vorn_check_format_and_type(ctx, format, type); err != 0) {
        _vorn_record_error(ctx, err, "%s(incompatible format = %s, type = %s)", caller, enum_name(format), enum_name(type));
        return true;
    }
    // The ES tables are asked about the format the client specified, not the sized float one in
    // the record. Otherwise an update of an unsized float image with its own format and type could
    // be refused.
    if (es_format_error(ctx, dims, format, type, es_specified_internal_format(obj, image, format, type), caller))
        return true;
    if (!_vorn_check_pbo_access(ctx, dims, &ctx->unpack, width, height, depth, format, type, pixels, caller))
        return true;
    if (_vorn_subtexture_dimensions_error(ctx, dims, image, xoffset, yoffset, zoffset, width, height, depth, caller))
        return true;
    // Both conditions count. An image whose internal format is compressed-only but whose texels
    // are stored uncompressed can still be updated with plain texels; one actually stored in
    // blocks cannot.
    if (_vorn_format_is_block_compressed(static_cast<int32_t>(image->format)) &&
        _vorn_is_compressed_only_format(static_cast<GLenum>(image->internal_format))) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(no compression for format)", caller);
        return true;
    }
    // This looks at the stored format, where the full image check looks at the internal format
    // enum, because the image already exists.
    if (integer_checks_apply(ctx) &&
        _vorn_format_is_integer_color(static_cast<int32_t>(image->format)) != _vorn_gl_format_is_integer(format)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(integer/non-integer format mismatch)", caller);
        return true;
    }
    return false;
}

// Shrinks the sizes to the interior of a bordered image and sets up `out` so that the unpacking
// skips the border texels. A 66 x 34 2D image becomes 64 x 32 with a row length of 66, one pixel
// skipped in each row and one row skipped at the start. `in` is left unchanged.
void _vorn_strip_texture_border(GLenum target, GLsizei *width, GLsizei *height, GLsizei *depth,
                                const gl_pixel_packing *in, gl_pixel_packing *out) {
    *out = *in;
    // A row length of 0 means "as wide as the image". It has to be pinned to the full width before
    // the width shrinks, or each row after the first would start two texels too early. The image
    // height is pinned for the same reason.
    if (out->row_length == 0) out->row_length = *width;
    if (out->image_height == 0) out->image_height = *height;
    out->skip_pixels += 1;
    *width -= 2;
    // A 1D image has height 1 and so no border rows. The height of a 1D array counts layers, which
    // have no border either.
    if (*height >= 3 && target != GL_TEXTURE_1D_ARRAY) {
        out->skip_rows += 1;
        *height -= 2;
    }
    // Only 3D images have border slices: 2D and cube images come with depth 1, and for the array
    // targets the depth counts layers.
    if (*depth >= 3 && target != GL_TEXTURE_2D_ARRAY && target != GL_TEXTURE_CUBE_MAP_ARRAY) {
        out->skip_images += 1;
        *depth -= 2;
    }
}

// Gives other source files access to the helper, which has internal linkage in the unnamed
// namespace.
bool _vorn_formats_agree(GLenum internal_format, GLenum format) { return formats_agree(internal_format, format); }

// Chooses the format in which the texels will be stored. The driver decides, except where a
// matching lower level has already settled it. The replacement for DXT changes only the local
// copy, so the image record keeps the internal format that the client asked for.
uint32_t _vorn_select_texture_format(gl_context_record *ctx, gl_tex_object *obj, GLenum target, GLint level,
                                     GLint internal_format, GLenum format, GLenum type) {
    if (level > 0) {
        // Levels with the same internal format should share one stored format, or the texture
        // could not be used as one mipmap chain. Level 3 thus takes the format of level 2 if that
        // level exists, is not empty and was given the same internal format.
        const gl_tex_image *prev = _vorn_select_tex_image(obj, target, level - 1);
        if (prev != nullptr && prev->width > 0 && prev->internal_format == internal_format) return prev->format;
    }
    // Without the DXT library texels cannot be compressed to DXT here, so a generic compressed
    // format is requested instead. The swap is limited to calls with a client format that differs
    // from the internal one, which is where compression would be needed.
    if (internal_format != static_cast<GLint>(format) && format != 0 && !ctx->have_dxtn_library) {
        GLint replacement = 0;
        if (internal_format == GL_COMPRESSED_RGB_S3TC_DXT1_EXT) replacement = GL_COMPRESSED_RGB;
        if (internal_format == GL_COMPRESSED_RGBA_S3TC_DXT1_EXT || internal_format == GL_COMPRESSED_RGBA_S3TC_DXT3_EXT ||
            internal_format == GL_COMPRESSED_RGBA_S3TC_DXT5_EXT)
            replacement = GL_COMPRESSED_RGBA;
        if (replacement != 0) {
            _vorn_print_warning(ctx, "DXT compression requested (%s), but libtxc_dxtn library not installed.  Using %s instead.",
                                enum_name(static_cast<uint32_t>(internal_format)), enum_name(static_cast<uint32_t>(replacement)));
            internal_format = replacement;
        }
    }
    // Level 0, and a level whose predecessor is missing, empty or of another internal format, is
    // decided by the driver.
    return ctx->driver.SelectTextureFormat(ctx, target, internal_format, format, type);
}

// Rebuilds the lower levels when automatic generation is on and the base level was the one
// written. With base level 0 and max level 4, an upload to level 0 triggers it and one to level 1
// does not. If base and max level are equal there is nothing to fill. The callers here hold the
// texture lock.
void _vorn_check_gen_mipmap(gl_context_record *ctx, GLenum target, gl_tex_object *obj, GLint level) {
    if (obj->generate_mipmap && level == obj->base_level && level < obj->max_level && ctx->driver.GenerateMipmap != nullptr) {
        ctx->driver.GenerateMipmap(ctx, target, obj);
        // Levels made here may be attached to framebuffers: they take the new images.
        _vorn_update_fbo_texture(ctx, obj);
    }
}

void GLAPIENTRY _vorn_TexImage1D(GLenum target, GLint level, GLint internal_format, GLsizei width, GLint border,
                                 GLenum format, GLenum type, const void *pixels) {
    // Unused dimensions are passed as 1, not 0, because the common path takes a zero in any
    // dimension for an empty image and uploads nothing. The image size of 0 is not read for
    // uncompressed calls.
    _vorn_teximage(vorn_current(), false, 1, target, level, internal_format, width, 1, 1, border, format, type, 0,
                   pixels);
}
void GLAPIENTRY _vorn_TexImage2D(GLenum target, GLint level, GLint internal_format, GLsizei width, GLsizei height,
                                 GLint border, GLenum format, GLenum type, const void *pixels) {
    _vorn_teximage(vorn_current(), false, 2, target, level, internal_format, width, height, 1, border, format, type,
                   0, pixels);
}
void GLAPIENTRY _vorn_TexImage3D(GLenum target, GLint level, GLint internal_format, GLsizei width, GLsizei height,
                                 GLsizei depth, GLint border, GLenum format, GLenum type, const void *pixels) {
    _vorn_teximage(vorn_current(), false, 3, target, level, internal_format, width, height, depth, border, format,
                   type, 0, pixels);
}
void GLAPIENTRY _vorn_TexSubImage1D(GLenum target, GLint level, GLint xoffset, GLsizei width, GLenum format,
                                    GLenum type, const void *pixels) {
    // Height and depth are 1 so that the region counts as non-empty, and the unused offsets are 0.
    texsubimage_by_target(1, target, level, xoffset, 0, 0, width, 1, 1, format, type, pixels, "glTexSubImage1D");
}
void GLAPIENTRY _vorn_TexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width,
                                    GLsizei height, GLenum format, GLenum type, const void *pixels) {
    texsubimage_by_target(2, target, level, xoffset, yoffset, 0, width, height, 1, format, type, pixels,
                          "glTexSubImage2D");
}
void GLAPIENTRY _vorn_TexSubImage3D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint zoffset,
                                    GLsizei width, GLsizei height, GLsizei depth, GLenum format, GLenum type,
                                    const void *pixels) {
    texsubimage_by_target(3, target, level, xoffset, yoffset, zoffset, width, height, depth, format, type, pixels,
                          "glTexSubImage3D");
}
void GLAPIENTRY _vorn_TextureSubImage1D(GLuint texture, GLint level, GLint xoffset, GLsizei width, GLenum format,
                                        GLenum type, const void *pixels) {
    // The by-name forms do not touch the texture bindings: the object is looked up from its name
    // and supplies the target.
    texsubimage_by_name(1, texture, level, xoffset, 0, 0, width, 1, 1, format, type, pixels, "glTextureSubImage1D");
}
void GLAPIENTRY _vorn_TextureSubImage2D(GLuint texture, GLint level, GLint xoffset, GLint yoffset, GLsizei width,
                                        GLsizei height, GLenum format, GLenum type, const void *pixels) {
    texsubimage_by_name(2, texture, level, xoffset, yoffset, 0, width, height, 1, format, type, pixels,
                        "glTextureSubImage2D");
}
void GLAPIENTRY _vorn_TextureSubImage3D(GLuint texture, GLint level, GLint xoffset, GLint yoffset, GLint zoffset,
                                        GLsizei width, GLsizei height, GLsizei depth, GLenum format, GLenum type,
                                        const void *pixels) {
    // This is the form that can reach several faces of a cube map in one call, since only here do
    // `zoffset` and `depth` come from the client.
    texsubimage_by_name(3, texture, level, xoffset, yoffset, zoffset, width, height, depth, format, type, pixels,
                        "glTextureSubImage3D");
}

// Makes an external EGL image the storage of level 0 of the bound texture. Target, handle and
// immutability are checked before the old storage is released, so a refused call leaves the
// texture as it was.
void GLAPIENTRY _vorn_EGLImageTargetTexture2DOES(GLenum target, GLeglImageOES image_handle) {
    gl_context_record *ctx = vorn_current();
    vorn_flush_stored_vertices(ctx);
    // Each target depends on its own extension, and the external target is accepted in ES contexts
    // only. Any other target is an invalid enum.
    const bool target_ok = target == GL_TEXTURE_2D ? ctx->extensions.OES_EGL_image != 0
                           : target == GL_TEXTURE_EXTERNAL_OES
                               ? vorn_is_gles(ctx) && ctx->extensions.OES_EGL_image_external != 0
                               : false;
    if (!target_ok) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glEGLImageTargetTexture2D(target=%d)", static_cast<int>(target));
        return;
    }
    if (image_handle == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glEGLImageTargetTexture2D(image=%p)", image_handle);
        return;
    }
    if (ctx->new_state & DIRTY_PIXEL) _vorn_update_state(ctx);
    gl_tex_object *obj = _vorn_get_current_tex_object(ctx, target);
    if (obj == nullptr) return;
    _vorn_lock_texture(ctx);
    // Tested under the lock. The error branches do not return early, so all paths from here meet
    // at the one unlock.
    if (obj->immutable) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glEGLImageTargetTexture2D(texture is immutable)");
    } else if (gl_tex_image *image = _vorn_texture_image_obtain(ctx, obj, target, 0); image == nullptr) {
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glEGLImageTargetTexture2D");
    } else {
        // The driver makes the external image the storage of level 0; what the handle names is its own.
        ctx->driver.FreeTextureImageBuffer(ctx, image);
        if (ctx->driver.EGLImageTargetTexture2D != nullptr)
            ctx->driver.EGLImageTargetTexture2D(ctx, target, obj, image, image_handle);
        // The object's storage has changed, so state derived from the earlier image must not be
        // reused.
        _vorn_texture_object_mark_dirty(ctx, obj);
    }
    _vorn_unlock_texture(ctx);
}
