// Texture clears: the object and image checks, the clear value converted once per image into
// its stored format, and the per-image (per-face for cube maps) clear hook calls.
#include "vorn/main/texclear.h"

#include "util/scoped_lock.h"
#include "vorn/main/client_formats.h"
#include "vorn/main/context.h"
#include "vorn/main/enums.h"
#include "vorn/main/errors.h"
#include "vorn/main/format_classes.h"
#include "vorn/main/formats.h"
#include "vorn/main/teximage.h"
#include "vorn/main/texstore.h"
#include "vorn/main/texture_image.h"
#include "vorn/main/texture_object.h"

namespace {

// One converted texel per image; 16 bytes hold the widest stored texel.
struct clear_value {
    // _vorn_clear_value_check fills these bytes and the clear hook reads them raw; the alignment
    // suits components of whatever width the stored format has.
    alignas(16) GLubyte bytes[16];
};

// Null means the error is already recorded, so a caller just returns. The tests run in order: name
// 0, a name the lookup does not find, then an object that has no target yet.
gl_tex_object *_vorn_clear_tex_object(gl_context_record *ctx, const char *caller, GLuint texture) {
    if (texture == 0) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(zero texture)", caller);
        return nullptr;
    }
    gl_tex_object *obj = _vorn_lookup_texture(ctx, texture);
    if (obj == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(non-gen name)", caller);
        return nullptr;
    }
    // Without a target there is no telling whether a level holds one image or six faces, so such
    // an object stops here.
    if (obj->target == 0) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(unbound tex)", caller);
        return nullptr;
    }
    return obj;
}

// The images of the level (six faces of a cube map, else one); 0 after an error.
int _vorn_clear_tex_images(gl_context_record *ctx, const char *caller, gl_tex_object *obj, GLint level,
                           gl_tex_image *images[6]) {
    // This test has to come before the loop, which uses level as an array index.
    if (level < 0 || level >= static_cast<GLint>(VORN_MAX_TEXTURE_LEVELS)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(invalid level)", caller);
        return 0;
    }
    // Only the first count entries of images are written, so callers must not read beyond them. A
    // face that is missing halfway leaves the array partly filled, and the 0 returned tells the
    // caller to ignore it.
    const int count = obj->target == GL_TEXTURE_CUBE_MAP ? 6 : 1;
    for (int f = 0; f < count; ++f) {
        images[f] = obj->images[f][level];
        if (images[f] == nullptr) {
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(invalid level)", caller);
            return 0;
        }
    }
    return count;
}

// Converts one client texel into the image's stored format; false after an error.
bool _vorn_clear_value_check(gl_context_record *ctx, const char *caller, const gl_tex_image *image, GLenum format,
                             GLenum type, const void *data, clear_value *value) {
    // Two formats are in play: stored drives the conversion, ifmt the comparison with the client's
    // format. The compression test looks at both, so an image requested as compressed is refused
    // even when its storage is not.
    const int32_t stored = static_cast<int32_t>(image->format);
    const GLenum ifmt = static_cast<GLenum>(image->internal_format);
    if (image->tex_object->target == GL_TEXTURE_BUFFER) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(buffer texture)", caller);
        return false;
    }
    if (_vorn_format_is_block_compressed(stored) || _vorn_is_supported_compressed_format(ctx, ifmt)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(compressed texture)", caller);
        return false;
    }
    // The checker supplies the error code, so this failure need not be GL_INVALID_OPERATION like
    // the others here.
    if (const GLenum err = _vorn_check_format_and_type(ctx, format, type); err != 0) {
        _vorn_record_error(ctx, err, "%s(incompatible format = %s, type = %s)", caller, enum_name(format),
                           enum_name(type));
        return false;
    }
    if (!_vorn_formats_agree(ifmt, format)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(incompatible internalFormat = %s, format = %s)", caller,
                           enum_name(ifmt), enum_name(format));
        return false;
    }
    // Compares two yes/no answers, so a mismatch in either direction fails: integer data for a
    // non-integer image, or the reverse. Contexts without integer textures skip the test.
    if ((ctx->version >= 30 || ctx->extensions.EXT_texture_integer) &&
        _vorn_format_is_integer_color(stored) != _vorn_gl_format_is_integer(format)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(integer/non-integer format mismatch)", caller);
        return false;
    }
    // Null data asks for a clear to zero. The conversion still runs, on these zeros, so a format
    // that cannot be stored is reported just as with real data; 16 bytes cover four 32-bit
    // components.
    static const GLubyte zeros[16] = {};
    GLubyte *slice = value->bytes;
    // Stores a 1x1x1 image straight into value->bytes through slice. The row stride can be 0
    // because there is no second row to step to.
    if (!_vorn_texstore_dispatch(ctx, 1, image->base_format, stored, 0, &slice, 1, 1, 1, format, type,
                                 data != nullptr ? data : zeros, &ctx->default_packing)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(invalid format)", caller);
        return false;
    }
    return true;
}

// A null value stands for zero and reaches the hook as null. Coordinates count from the stored
// origin with the border included, so callers shift them first.
void clear_region(gl_context_record *ctx, gl_tex_image *image, GLint x, GLint y, GLint z, GLsizei w, GLsizei h,
                  GLsizei d, const clear_value *value) {
    auto *hook = ctx->driver.ClearTexSubImage != nullptr ? ctx->driver.ClearTexSubImage : _vorn_clear_texsubimage_default;
    hook(ctx, image, x, y, z, w, h, d, value != nullptr ? value->bytes : nullptr);
}

}  // namespace

void GLAPIENTRY _vorn_ClearTexImage(GLuint texture, GLint level, GLenum format, GLenum type, const void *data) {
    static const char caller[] = "glClearTexImage";
    gl_context_record *ctx = vorn_current();
    gl_tex_object *obj = _vorn_clear_tex_object(ctx, caller, texture);
    if (obj == nullptr) return;
    vorn_texture_lock lock(ctx);  // from the image lookup to the last hook call
    gl_tex_image *images[6];
    const int count = _vorn_clear_tex_images(ctx, caller, obj, level, images);
    if (count == 0) return;
    clear_value values[6];
    // Each image gets its own value because faces may be stored in different formats. All
    // conversions finish before the first clear, so a failure on a later face leaves the texture
    // untouched.
    for (int i = 0; i < count; ++i)
        if (!_vorn_clear_value_check(ctx, caller, images[i], format, type, data, &values[i])) return;
    // Hook offsets count from the stored origin, so the whole image starts at 0 with its border.
    for (int i = 0; i < count; ++i)
        clear_region(ctx, images[i], 0, 0, 0, static_cast<GLsizei>(images[i]->width),
                     static_cast<GLsizei>(images[i]->height), static_cast<GLsizei>(images[i]->depth),
                     data != nullptr ? &values[i] : nullptr);
}

void GLAPIENTRY _vorn_ClearTexSubImage(GLuint texture, GLint level, GLint xoffset, GLint yoffset, GLint zoffset,
                                       GLsizei width, GLsizei height, GLsizei depth, GLenum format, GLenum type,
                                       const void *data) {
    static const char caller[] = "glClearTexSubImage";
    gl_context_record *ctx = vorn_current();
    gl_tex_object *obj = _vorn_clear_tex_object(ctx, caller, texture);
    if (obj == nullptr) return;
    vorn_texture_lock lock(ctx);  // from the image lookup to the last hook call
    gl_tex_image *images[6];
    const int count = _vorn_clear_tex_images(ctx, caller, obj, level, images);
    if (count == 0) return;
    // Only the dimensions that have a border take it: rows of 1-D arrays are layers, and
    // only 3-D images have border slices. Sums are 64-bit, so no offset plus size wraps.
    const GLenum target = obj->target;
    const int64_t border = images[0]->border;
    // Client offsets put 0 at the first texel inside the border. With a stored width of 66 and a
    // border of 1, xoffset may go down to -1 and xoffset + width up to 65.
    const int64_t bx = border, by = target == GL_TEXTURE_1D || target == GL_TEXTURE_1D_ARRAY ? 0 : border;
    const int64_t bz = target == GL_TEXTURE_3D ? border : 0;
    // On a cube map z counts faces, hence the limit of 6; otherwise it is the stored depth less
    // the far border slice.
    const int64_t z_max = count == 1 ? int64_t{images[0]->depth} - bz : 6;
    if (xoffset < -bx || yoffset < -by || zoffset < -bz || width < 0 || height < 0 || depth < 0 ||
        int64_t{xoffset} + width > int64_t{images[0]->width} - bx ||
        int64_t{yoffset} + height > int64_t{images[0]->height} - by || int64_t{zoffset} + depth > z_max) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glClearSubTexImage(invalid dimensions)");
        return;
    }
    // From here the offsets count from the stored origin: in the example above -1 becomes 0. The
    // range test needs the unshifted values, so it comes first.
    xoffset += static_cast<GLint>(bx);
    yoffset += static_cast<GLint>(by);
    zoffset += static_cast<GLint>(bz);
    if (count == 1) {
        clear_value value;
        if (!_vorn_clear_value_check(ctx, caller, images[0], format, type, data, &value)) return;
        clear_region(ctx, images[0], xoffset, yoffset, zoffset, width, height, depth,
                     data != nullptr ? &value : nullptr);
        return;
    }
    clear_value values[6];
    // values is indexed by face number and filled only for the selected faces: zoffset 2 with
    // depth 3 converts and clears faces 2, 3 and 4. Each face is a 2-D image, so its hook call
    // gets z 0 and depth 1.
    for (GLint f = zoffset; f < zoffset + depth; ++f)
        if (!_vorn_clear_value_check(ctx, caller, images[f], format, type, data, &values[f])) return;
    for (GLint f = zoffset; f < zoffset + depth; ++f)
        clear_region(ctx, images[f], xoffset, yoffset, 0, width, height, 1, data != nullptr ? &values[f] : nullptr);
}
