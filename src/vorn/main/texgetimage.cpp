// Texture image read-back: the checks of the read-back calls in their fixed order, the run
// per cube face, and the software read-back through image-slice mappings.
#include "vorn/main/texgetimage.h"

#include <string.h>

#include <algorithm>
#include <bit>

#include "util/unique_buf.h"

#include "vorn/main/buffer_object.h"
#include "vorn/main/client_formats.h"
#include "vorn/main/client_image.h"
#include "vorn/main/context.h"
#include "vorn/main/enums.h"
#include "vorn/main/errors.h"
#include "vorn/main/format_classes.h"
#include "vorn/main/format_zs.h"
#include "vorn/main/formats.h"
#include "vorn/main/image_convert.h"
#include "vorn/main/pbo.h"
#include "vorn/main/pixel_store.h"
#include "vorn/main/span.h"
#include "vorn/main/texcompress.h"
#include "vorn/main/texstore.h"
#include "vorn/main/texture_image.h"
#include "vorn/main/texture_object.h"

namespace {

// Used by the by-target calls, where a cube map is read one face at a time. The by-name calls skip
// this test and take the target from the object.
bool readback_target_is_legal(const gl_context_record *ctx, GLenum target) {
    const gl_extensions &e = ctx->extensions;
    switch (target) {
    case GL_TEXTURE_1D: case GL_TEXTURE_2D: case GL_TEXTURE_3D: return true;
    case GL_TEXTURE_RECTANGLE: return e.ARB_texture_rectangle;
    case GL_TEXTURE_1D_ARRAY: case GL_TEXTURE_2D_ARRAY: return e.EXT_texture_array;
    case GL_TEXTURE_CUBE_MAP_ARRAY: return e.ARB_texture_cube_map_array;
    default: return _vorn_is_cube_face(target) && e.ARB_texture_cube_map;
    }
}

// For GL_TEXTURE_CUBE_MAP z is the face number; for a face target the face comes from the target,
// so GL_TEXTURE_CUBE_MAP_NEGATIVE_Y gives images[3] and z is not used. Other targets use
// images[0]. The result is null for a level or face out of range, which lets whole_image_size call
// this before the level has been checked.
gl_tex_image *readback_select_image(gl_tex_object *obj, GLenum target, GLint level, GLint z) {
    if (level < 0 || level >= static_cast<GLint>(VORN_MAX_TEXTURE_LEVELS)) return nullptr;
    if (target == GL_TEXTURE_CUBE_MAP) return z >= 0 && z < 6 ? obj->images[z][level] : nullptr;
    return obj->images[_vorn_is_cube_face(target) ? target - GL_TEXTURE_CUBE_MAP_POSITIVE_X : 0][level];
}

// True when the call must end: an error was recorded, or there is nothing to read.
bool readback_check_region(gl_context_record *ctx, gl_tex_object *obj, GLenum target, GLint level, GLint x, GLint y, GLint z,
                           GLsizei w, GLsizei h, GLsizei d, const char *caller) {
    // Records the error with the caller's name as first format argument and returns true, so each
    // failed check is a single return.
    const auto fail = [&](GLenum err, const char *fmt, auto... args) {
        _vorn_record_error(ctx, err, fmt, caller, args...);
        return true;
    };
    // The sign tests must come first: the bounds tests further down cast these values to unsigned,
    // where -1 would become 4294967295.
    if (x < 0) return fail(GL_INVALID_VALUE, "%s(xoffset = %d)", x);
    if (y < 0) return fail(GL_INVALID_VALUE, "%s(yoffset = %d)", y);
    if (z < 0) return fail(GL_INVALID_VALUE, "%s(zoffset = %d)", z);
    if (w < 0) return fail(GL_INVALID_VALUE, "%s(width = %d)", w);
    if (h < 0) return fail(GL_INVALID_VALUE, "%s(height = %d)", h);
    if (d < 0) return fail(GL_INVALID_VALUE, "%s(depth = %d)", d);
    if (target == GL_TEXTURE_1D) {
        if (y != 0) return fail(GL_INVALID_VALUE, "%s(1D, yoffset = %d)", y);
        if (h > 1) return fail(GL_INVALID_VALUE, "%s(1D, height = %d)", h);
    }
    if (target == GL_TEXTURE_1D || target == GL_TEXTURE_2D || target == GL_TEXTURE_RECTANGLE ||
        target == GL_TEXTURE_1D_ARRAY) {
        if (z != 0) return fail(GL_INVALID_VALUE, "%s(zoffset = %d)", z);
        if (d > 1) return fail(GL_INVALID_VALUE, "%s(depth = %d)", d);
    }
    if (target == GL_TEXTURE_CUBE_MAP) {
        // The sum as reported saturates: both may be near INT_MAX.
        if (int64_t{z} + d > 6)
            return fail(GL_INVALID_VALUE, "%s(zoffset + depth = %d)",
                        static_cast<GLint>(std::min<int64_t>(int64_t{z} + d, INT32_MAX)));
        // Every requested face must exist, because the per-face run later dereferences each
        // without a test. The sum check above keeps f within 0..5.
        for (GLint f = z; f < z + d; ++f)
            if (readback_select_image(obj, target, level, f) == nullptr)
                return fail(GL_INVALID_OPERATION, "%s(missing cube face)");
    }
    const gl_tex_image *image = readback_select_image(obj, target, level, z);
    // A whole-image request for an undefined image arrives here with all sizes 0, since
    // whole_image_size found nothing to measure. Testing for the image before the empty-size
    // return at the end makes it an error instead of a silent no-op.
    if (image == nullptr) return fail(GL_INVALID_OPERATION, "%s(missing image)");
    // The sum is formed in 64 bits: x = 2147483647 with w = 1 gives 2147483648 and fails the test,
    // where a 32-bit signed sum would overflow.
    if (uint64_t(uint32_t(x)) + uint32_t(w) > image->width)
        return fail(GL_INVALID_VALUE, "%s(xoffset %d + width %d > %u)", x, w, image->width);
    if (uint64_t(uint32_t(y)) + uint32_t(h) > image->height)
        return fail(GL_INVALID_VALUE, "%s(yoffset %d + height %d > %u)", y, h, image->height);
    // Cube maps are left out because z and d count faces there, already limited to 6, and not
    // layers of one image.
    if (target != GL_TEXTURE_CUBE_MAP && uint64_t(uint32_t(z)) + uint32_t(d) > image->depth)
        return fail(GL_INVALID_VALUE, "%s(zoffset %d + depth %d > %u)", z, d, image->depth);
    int bw = 1, bh = 1;
    _vorn_format_block_size(static_cast<int32_t>(image->format), &bw, &bh);
    // Block formats are read in whole blocks, so offsets must be block multiples and a partial
    // block is allowed just at the image edge. With 4-wide blocks and an image 10 wide, x = 8 with
    // w = 2 passes because 8 + 2 = 10, while x = 4 with w = 2 fails.
    if (bw > 1 || bh > 1) {
        if (x % bw != 0) return fail(GL_INVALID_VALUE, "%s(xoffset = %d)", x);
        if (target != GL_TEXTURE_1D && target != GL_TEXTURE_1D_ARRAY && y % bh != 0)
            return fail(GL_INVALID_VALUE, "%s(yoffset = %d)", y);
        if (w % bw != 0 && uint32_t(x + w) != image->width) return fail(GL_INVALID_VALUE, "%s(width = %d)", w);
        if (h % bh != 0 && uint32_t(y + h) != image->height) return fail(GL_INVALID_VALUE, "%s(height = %d)", h);
    }
    // An empty region is legal: the call ends here without an error. The size computations that
    // follow can therefore rely on nonzero sizes.
    return w == 0 || h == 0 || d == 0;
}

// The first two checks of both read-back kinds; level_text names the level in the message.
bool check_object_and_level(gl_context_record *ctx, const gl_tex_object *obj, GLenum target, GLint level,
                            const char *level_text, const char *caller) {
    // An object whose target is still 0 has no texture type yet, so the level limit below, which
    // depends on the target, would have no meaning for it.
    if (obj->target == 0) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(invalid texture)", caller);
        return true;
    }
    if (level < 0 || level >= _vorn_max_texture_levels(ctx, target)) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(%s = %d)", caller, level_text, level);
        return true;
    }
    return false;
}

// True means the call must end, either with an error recorded or quietly because there is nowhere
// to write. The order of the checks decides which error a call with several faults reports:
// object, level, format and type, region, buffer bounds, mapped buffer, format mismatch. The
// region check must precede the format checks, which dereference the image it has proved to exist.
bool readback_check_request(gl_context_record *ctx, gl_tex_object *obj, GLenum target, GLint level, GLint x, GLint y, GLint z,
                            GLsizei w, GLsizei h, GLsizei d, GLenum format, GLenum type, GLsizei buf_size, void *pixels,
                            const char *caller) {
    if (check_object_and_level(ctx, obj, target, level, "level", caller)) return true;
    if (GLenum err = _vorn_check_format_and_type(ctx, format, type); err != 0) {
        _vorn_record_error(ctx, err, "%s(format/type)", caller);
        return true;
    }
    if (readback_check_region(ctx, obj, target, level, x, y, z, w, h, d, caller)) return true;
    const GLuint dims = target == GL_TEXTURE_3D ? 3 : 2;
    // With a pack buffer bound, pixels is an offset into that buffer; without one it is a client
    // pointer and buf_size is the limit. The two cases share this test but report different
    // messages.
    if (!_vorn_pbo_access_in_bounds(dims, &ctx->pack, w, h, d, format, type, buf_size, pixels)) {
        if (_vorn_packing_has_buffer(&ctx->pack))
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(out of bounds PBO access)", caller);
        else
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(out of bounds access: bufSize (%d) is too small)",
                               caller, buf_size);
        return true;
    }
    // A pack buffer the application has mapped cannot be written by the read-back, unless the
    // mapping was made with GL_MAP_PERSISTENT_BIT, which permits use while mapped.
    if (_vorn_packing_has_buffer(&ctx->pack) && vorn_buffer_is_mapped(ctx->pack.buffer_obj) &&
        !(ctx->pack.buffer_obj->mappings[VORN_MAP_USER].access & GL_MAP_PERSISTENT_BIT)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(PBO is mapped)", caller);
        return true;
    }
    // Cannot be null: the region check looked up the same level and z and ended the call if
    // nothing was there. For cube maps the first requested face supplies the format for all of
    // them.
    const gl_tex_image *image = readback_select_image(obj, target, level, z);
    const GLenum base = _vorn_format_desc_of(static_cast<int32_t>(image->format))->base_format;
    const GLenum data_type = _vorn_format_datatype_of(static_cast<int32_t>(image->format));
    const bool base_color = _vorn_gl_format_is_color(base);
    const bool base_depth = base == GL_DEPTH_COMPONENT || base == GL_DEPTH_STENCIL;
    bool mismatch = false;
    if (_vorn_gl_format_is_color(format) && !base_color) mismatch = true;
    // Reading depth alone is allowed from a depth or a depth-stencil texture; reading both
    // together needs a depth-stencil one, tested further down.
    if (_vorn_gl_format_is_depth(format) && !_vorn_gl_format_is_depth_stencil(format) && !base_depth) mismatch = true;
    if (format == GL_STENCIL_INDEX) {
        if (!ctx->extensions.ARB_texture_stencil8) {
            _vorn_record_error(ctx, GL_INVALID_ENUM, "%s(format=GL_STENCIL_INDEX)", caller);
            return true;
        }
        if (base != GL_STENCIL_INDEX && base != GL_DEPTH_STENCIL) mismatch = true;
    } else {
        if (format == GL_YCBCR_VORN && base != GL_YCBCR_VORN) mismatch = true;
        if (_vorn_gl_format_is_depth_stencil(format) && base != GL_DEPTH_STENCIL) mismatch = true;
        // Integer client formats pair with integer storage and no other: GL_RGBA_INTEGER from a
        // normalised texture is a mismatch, and so is GL_RGBA from an unsigned integer one.
        // Stencil reads take the other branch and skip this rule.
        if (_vorn_gl_format_is_integer(format) != (data_type == GL_INT || data_type == GL_UNSIGNED_INT)) mismatch = true;
    }
    if (mismatch) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(format mismatch)", caller);
        return true;
    }
    // No pack buffer and no client memory: nothing to write into. Tested after the format
    // checks, so that a mismatch is reported whatever the pointer.
    return !_vorn_packing_has_buffer(&ctx->pack) && pixels == nullptr;
}

// Expects a request that passed readback_check_request, since images are used without null tests.
// Stored vertices are flushed first, and the texture stays locked across all faces.
void readback_run_per_face(gl_context_record *ctx, gl_tex_object *obj, GLenum target, GLint level, GLint x, GLint y, GLint z,
                           GLsizei w, GLsizei h, GLsizei d, GLenum format, GLenum type, void *pixels) {
    vorn_flush_stored_vertices(ctx);
    _vorn_lock_texture(ctx);
    if (target == GL_TEXTURE_CUBE_MAP) {
        // A cube map is stored as six separate images, so each face is one driver call with z 0
        // and depth 1, and the destination is advanced here. For z = 2 and d = 3, faces 2, 3 and 4
        // go to p, p + step and p + 2 * step. With a pack buffer p is an offset, and the same
        // arithmetic holds.
        const int64_t step = _vorn_client_image_slice_stride(&ctx->pack, w, h, format, type);
        auto *p = static_cast<GLubyte *>(pixels);
        for (GLint f = z; f < z + d; ++f) {
            ctx->driver.GetTexSubImage(ctx, x, y, 0, w, h, 1, format, type, p, obj->images[f][level]);
            p += step;
        }
    } else {
        ctx->driver.GetTexSubImage(ctx, x, y, z, w, h, d, format, type, pixels, readback_select_image(obj, target, level, z));
    }
    _vorn_unlock_texture(ctx);
}

// Sizes stay 0 if the image does not exist or the level is out of range; the request checks then
// report the error. A cube map takes its size from face 0 and a depth of 6, and the region check
// verifies that the other faces exist.
void whole_image_size(gl_tex_object *obj, GLenum target, GLint level, GLsizei *w, GLsizei *h, GLsizei *d) {
    const gl_tex_image *image = readback_select_image(obj, target, level, 0);
    *w = *h = *d = 0;
    if (image == nullptr) return;
    *w = static_cast<GLsizei>(image->width);
    *h = static_cast<GLsizei>(image->height);
    *d = target == GL_TEXTURE_CUBE_MAP ? 6 : static_cast<GLsizei>(image->depth);
}

// The target is validated before the object lookup. The size is measured before the level is
// checked, which works because a bad level yields zero sizes, and the request check then rejects
// it.
void get_by_target(GLenum target, GLint level, GLenum format, GLenum type, GLsizei buf_size, void *pixels,
                   const char *caller) {
    gl_context_record *ctx = vorn_current();
    if (!readback_target_is_legal(ctx, target)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "%s", caller);
        return;
    }
    gl_tex_object *obj = _vorn_get_current_tex_object(ctx, target);
    if (obj == nullptr) return;
    GLsizei w, h, d;
    whole_image_size(obj, target, level, &w, &h, &d);
    if (readback_check_request(ctx, obj, target, level, 0, 0, 0, w, h, d, format, type, buf_size, pixels, caller)) return;
    readback_run_per_face(ctx, obj, target, level, 0, 0, 0, w, h, d, format, type, pixels);
}

// True when the call must end: an error was recorded, or there is nothing to read.
bool compressed_readback_check_request(gl_context_record *ctx, gl_tex_object *obj, GLenum target, GLint level, GLint x,
                                       GLint y, GLint z, GLsizei w, GLsizei h, GLsizei d, GLsizei buf_size, void *pixels,
                                       const char *caller) {
    // Follows the order of the uncompressed path, but there is no client format to match; the
    // texture must be block-compressed instead. The region check also ends empty reads, so the
    // size formula below does not subtract 1 from zero slices.
    if (check_object_and_level(ctx, obj, target, level, "bad level", caller)) return true;
    if (readback_check_region(ctx, obj, target, level, x, y, z, w, h, d, caller)) return true;
    const gl_tex_image *image = readback_select_image(obj, target, level, z);
    const int32_t format = static_cast<int32_t>(image->format);
    if (!_vorn_format_is_block_compressed(format)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(texture is not compressed)", caller);
        return true;
    }
    const GLuint dims = _vorn_get_texture_dimensions(ctx, obj->target);
    if (!_vorn_check_compressed_pixel_store(ctx, dims, &ctx->pack, caller)) return true;
    compressed_pixel_store store;
    _vorn_compute_compressed_pixel_store(dims, format, w, h, d, &ctx->pack, &store);
    // Bytes from the start of the destination to the end of the last row written; that last row
    // counts its copied bytes and not a full stride. With no skip, copy_rows 2, copy_slices 3,
    // slice_rows 2 and both row sizes 16, it is (2 + 2 * 2 - 1) * 16 + 16 = 96.
    const uint64_t size = store.skip_bytes +
                          (uint64_t{store.copy_rows} + uint64_t{store.copy_slices - 1} * store.slice_rows - 1) *
                              store.row_stride_bytes +
                          store.copy_row_bytes;
    if (_vorn_packing_has_buffer(&ctx->pack)) {
        // Here pixels is a byte offset into the pack buffer, so offset plus size must fit the
        // buffer. buf_size plays no part in this branch.
        if (reinterpret_cast<uintptr_t>(pixels) + size > static_cast<uint64_t>(ctx->pack.buffer_obj->size)) {
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(out of bounds PBO access)", caller);
            return true;
        }
        if (vorn_buffer_is_mapped(ctx->pack.buffer_obj) &&
            !(ctx->pack.buffer_obj->mappings[VORN_MAP_USER].access & GL_MAP_PERSISTENT_BIT)) {
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(PBO is mapped)", caller);
            return true;
        }
        // Returns before the null test at the end, because a null pointer with a pack buffer means
        // offset 0 and is a valid destination.
        return false;
    }
    // The cast relies on get_compressed having raised a negative buf_size to 0; otherwise -1 would
    // become a huge limit and the test would pass.
    if (size > static_cast<uint64_t>(buf_size)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(out of bounds access: bufSize (%d) is too small)", caller,
                           buf_size);
        return true;
    }
    // Without a pack buffer a null pointer leaves nothing to write into, and the call ends
    // quietly.
    return pixels == nullptr;
}

void compressed_readback_run_per_face(gl_context_record *ctx, gl_tex_object *obj, GLenum target, GLint level, GLint x, GLint y,
                                      GLint z, GLsizei w, GLsizei h, GLsizei d, void *pixels) {
    vorn_flush_stored_vertices(ctx);
    gl_tex_image *first = readback_select_image(obj, target, level, z);
    // This return comes before the lock is taken, so it needs no matching unlock.
    if (first == nullptr || first->width == 0 || first->height == 0 || first->depth == 0) return;
    // A driver without its own hook gets the software read-back; both take the same arguments, so
    // the code below does not distinguish them.
    auto *hook = ctx->driver.GetCompressedTexSubImage != nullptr ? ctx->driver.GetCompressedTexSubImage
                                                                 : _vorn_read_compressed_texture_image_sw;
    _vorn_lock_texture(ctx);
    if (target == GL_TEXTURE_CUBE_MAP) {
        compressed_pixel_store store;
        _vorn_compute_compressed_pixel_store(2, static_cast<int32_t>(first->format), w, h, d, &ctx->pack, &store);
        // Distance between faces in the destination, using the padded slice height and row stride
        // instead of the copied sizes: slice_rows 4 and row_stride_bytes 32 put the faces 128
        // bytes apart. Each face is passed to the hook as a one-slice image at z 0.
        const uint64_t step = uint64_t{store.slice_rows} * store.row_stride_bytes;
        auto *p = static_cast<GLubyte *>(pixels);
        for (GLint f = z; f < z + d; ++f, p += step)
            hook(ctx, obj->images[f][level], x, y, 0, w, h, 1, p);
    } else {
        hook(ctx, first, x, y, z, w, h, d, pixels);
    }
    _vorn_unlock_texture(ctx);
}

void get_compressed(gl_context_record *ctx, gl_tex_object *obj, GLenum target, GLint level, bool whole, GLint x,
                    GLint y, GLint z, GLsizei w, GLsizei h, GLsizei d, GLsizei buf_size, void *pixels,
                    const char *caller) {
    // For a whole-image read the sizes passed in are placeholders and are replaced here; the
    // offsets must already be 0. A sub-image read keeps the caller's region.
    if (whole) whole_image_size(obj, target, level, &w, &h, &d);
    // The later size comparison is unsigned, so a negative value has to become 0, which then fails
    // as too small.
    if (buf_size < 0) buf_size = 0;
    if (compressed_readback_check_request(ctx, obj, target, level, x, y, z, w, h, d, buf_size, pixels, caller)) return;
    compressed_readback_run_per_face(ctx, obj, target, level, x, y, z, w, h, d, pixels);
}

void get_compressed_by_target(GLenum target, GLint level, GLsizei buf_size, void *pixels, const char *caller) {
    gl_context_record *ctx = vorn_current();
    if (!readback_target_is_legal(ctx, target)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "%s", caller);
        return;
    }
    gl_tex_object *obj = _vorn_get_current_tex_object(ctx, target);
    if (obj == nullptr) return;
    get_compressed(ctx, obj, target, level, true, 0, 0, 0, 0, 0, 0, buf_size, pixels, caller);
}

void get_compressed_by_name(GLuint texture, GLint level, bool whole, GLint x, GLint y, GLint z, GLsizei w, GLsizei h,
                            GLsizei d, GLsizei buf_size, void *pixels) {
    // Both by-name calls report under one name.
    static const char caller[] = "glGetCompressedTextureImage";
    gl_context_record *ctx = vorn_current();
    gl_tex_object *obj = _vorn_lookup_texture(ctx, texture);
    if (obj == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(texture)", caller);
        return;
    }
    // The target comes from the object, so a cube map arrives as GL_TEXTURE_CUBE_MAP and z and d
    // select faces. The by-target calls pass a single face target instead.
    get_compressed(ctx, obj, obj->target, level, whole, x, y, z, w, h, d, buf_size, pixels, caller);
}

// Which stored channel each client channel reads: the channels a base format lacks read 0,
// alpha reads 1; luminance and intensity read as red.
void readback_swizzle(GLenum base, uint8_t map[4]) {
    const uint8_t zero = VORN_SWIZZLE_ZERO, one = VORN_SWIZZLE_ONE;
    // Starts from the identity map, and each case overrides the channels its base format lacks.
    // GL_LUMINANCE_ALPHA becomes {0, zero, zero, 3}, so a client reading GL_RGBA gets (L, 0, 0,
    // A). Base formats without a case, such as GL_RGBA and the depth formats, keep the identity.
    map[0] = 0, map[1] = 1, map[2] = 2, map[3] = 3;
    switch (base) {
    case GL_RED: case GL_LUMINANCE: case GL_INTENSITY: map[1] = map[2] = zero, map[3] = one; break;
    case GL_LUMINANCE_ALPHA: map[1] = map[2] = zero; break;
    case GL_ALPHA: map[0] = map[1] = map[2] = zero; break;
    case GL_RG: map[2] = zero, map[3] = one; break;
    case GL_RGB: map[3] = one; break;
    default: break;
    }
}

}  // namespace

namespace {

// What a read-back produces: the client format picks the row conversion.
enum class readback_kind { color, depth, depth_stencil, stencil, ycbcr };

// Anything not named here counts as colour, including the integer colour formats.
readback_kind kind_of(GLenum format) {
    switch (format) {
    case GL_DEPTH_COMPONENT: return readback_kind::depth;
    case GL_DEPTH_STENCIL: return readback_kind::depth_stencil;
    case GL_STENCIL_INDEX: return readback_kind::stencil;
    case GL_YCBCR_VORN: return readback_kind::ycbcr;
    default: return readback_kind::color;
    }
}

// Stored stencil values in the client type, unchanged by the index transfer operations.
void write_stencil_row(uint32_t n, GLenum type, const uint8_t *s, GLubyte *dst, bool swap) {
    for (uint32_t i = 0; i < n; ++i) {
        switch (type) {
        // A signed byte holds at most 127, so the top bit is dropped to keep the value
        // non-negative: 200 (0xC8) becomes 72 (0x48).
        case GL_BYTE: dst[i] = static_cast<GLubyte>(s[i] & 0x7F); break;
        case GL_UNSIGNED_SHORT:
        case GL_SHORT: {
            uint16_t v = s[i];
            if (swap) _vorn_swap_u16(&v, 1);
            // Copied with memcpy because the pack settings or the client's pointer may leave dst
            // unaligned for 16-bit or 32-bit stores.
            memcpy(dst + 2 * i, &v, 2);
            break;
        }
        case GL_UNSIGNED_INT:
        case GL_INT:
        case GL_FLOAT: {
            // For GL_FLOAT the index is converted to a float value and its bits are taken as an
            // integer, so stencil 5 is written as 5.0f and the byte swap can treat all 4-byte
            // types alike.
            uint32_t v = type == GL_FLOAT ? std::bit_cast<uint32_t>(static_cast<float>(s[i])) : s[i];
            if (swap) _vorn_swap_u32(&v, 1);
            memcpy(dst + 4 * i, &v, 4);
            break;
        }
        default: dst[i] = s[i]; break;
        }
    }
}

// YCbCr pairs are copied; the two bytes of each pair swap when the stored order and the
// client type disagree, and once more with the swap-bytes flag.
void write_ycbcr_row(uint32_t n, int32_t stored, GLenum type, const GLubyte *src, GLubyte *dst, bool swap) {
    memcpy(dst, src, size_t{n} * 2);
    const bool reversed = (stored == VORN_FORMAT_YCBCR && type == GL_UNSIGNED_SHORT_8_8_REV_APPLE) ||
                          (stored == VORN_FORMAT_YCBCR_REV && type == GL_UNSIGNED_SHORT_8_8_APPLE);
    // Two swaps cancel, hence the inequality: VORN_FORMAT_YCBCR read as
    // GL_UNSIGNED_SHORT_8_8_REV_APPLE with swap-bytes set is a plain copy, while either condition
    // alone swaps each of the n 16-bit pairs.
    if (reversed != swap) _vorn_swap_u16(reinterpret_cast<uint16_t *>(dst), n);
}

}  // namespace

// Software read-back of one image with the parameters of the driver's GetTexSubImage hook. It maps
// the destination, chooses one row conversion for the whole call, then maps, converts and unmaps
// one slice at a time. It makes no checks of the region or format, so the request must have been
// checked before. An error in the middle leaves the slices already written in place.
void _vorn_read_texture_image_sw(gl_context_record *ctx, GLint x, GLint y, GLint z, GLsizei width, GLsizei height,
                                 GLsizei depth, GLenum format, GLenum type, void *pixels, gl_tex_image *image) {
    const GLenum target = image->tex_object->target;
    const GLuint dims = target == GL_TEXTURE_3D || target == GL_TEXTURE_2D_ARRAY || target == GL_TEXTURE_CUBE_MAP_ARRAY ? 3 : 2;
    GLubyte *dst = static_cast<GLubyte *>(_vorn_pbo_map_for_pack(ctx, &ctx->pack, pixels));
    // Null means the buffer could not be mapped, or there is neither a buffer nor a client
    // pointer. The first is an error; the second ends quietly.
    if (dst == nullptr) {
        if (_vorn_packing_has_buffer(&ctx->pack)) _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glGetTexImage");
        return;
    }
    // A 1D array keeps its layers in rows: each row is a slice.
    GLint slices = depth, slice0 = z;
    // The assignments run left to right and height must be read before it becomes 1. With y = 2
    // and height = 3, the loop maps slices 2, 3 and 4, each one row high and read from row 0.
    if (target == GL_TEXTURE_1D_ARRAY) slices = height, slice0 = y, height = 1, y = 0;
    const int32_t stored = static_cast<int32_t>(image->format);
    // Colours come back as stored: an sRGB format reads through its linear twin.
    const int32_t source = _vorn_srgb_format_to_linear(stored);
    const int32_t client = _vorn_format_for_gl_format_and_type(format, type);
    const GLenum base = _vorn_format_desc_of(stored)->base_format;
    const readback_kind kind = kind_of(format);
    const bool swap = ctx->pack.swap_bytes;
    uint8_t map[4];
    // The base format of the image takes precedence over that of its storage. A GL_RGB texture
    // kept in a format with an alpha channel must still read alpha as 1, whatever the stored bytes
    // hold.
    readback_swizzle(image->base_format != 0 ? image->base_format : base, map);
    const bool identity = map[0] == 0 && map[1] == 1 && map[2] == 2 && map[3] == 3;
    const int32_t row_stride = _vorn_client_image_row_stride(&ctx->pack, width, format, type);
    // Rows can be copied when no channel is remapped and the stored layout equals the client's.
    // The comparison uses the linear twin, so an sRGB texture can qualify. Byte swapping is left
    // out of the match and applied after the copy.
    const bool plain = identity && _vorn_format_matches_gl_format_type(source, format, type, false);
    // A compressed slice is decoded into RGBA floats first, through the format's texel fetch.
    const bool compressed = kind == readback_kind::color && _vorn_format_is_block_compressed(stored);
    util_unique_buf staging;
    if (compressed || (!plain && (kind == readback_kind::depth || kind == readback_kind::stencil))) {
        // A compressed slice needs four 4-byte floats per texel, 16 bytes, so 64 x 64 takes 65536.
        // Depth and stencil need a single row; the float-sized row also suffices for stencil,
        // which uses one byte per texel. The buffer is reused for every slice and released on
        // return.
        const size_t bytes = compressed ? size_t{static_cast<uint32_t>(width)} * static_cast<uint32_t>(height) * 16
                                        : size_t{static_cast<uint32_t>(width)} * sizeof(float);
        staging.reset(util_zalloc(bytes));
        if (staging == nullptr) {
            _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glGetTexImage()");
            // The pack destination was mapped above, so this early return has to unmap it itself.
            _vorn_pbo_unmap_for_pack(ctx, &ctx->pack);
            return;
        }
    }
    const uint32_t w = static_cast<uint32_t>(width);
    // Leaving this loop with break, as the error paths do, still reaches the unmapping of the pack
    // destination after it; a return would skip that.
    for (GLint s = 0; s < slices; ++s) {
        GLubyte *src = nullptr;
        GLint src_stride = 0;
        ctx->driver.MapTextureImageSlice(ctx, image, static_cast<GLuint>(slice0 + s), static_cast<GLuint>(x),
                                         static_cast<GLuint>(y), w, static_cast<GLuint>(height), GL_MAP_READ_BIT,
                                         &src, &src_stride);
        if (src == nullptr) {
            _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glGetTexImage");
            break;
        }
        // A layer of a 1D array is a row in client memory, so layer s is addressed as row s of a
        // single 2D image that is slices rows high. For the other targets s is the image index.
        GLubyte *out = target == GL_TEXTURE_1D_ARRAY
                           ? dst + _vorn_client_image_address(2, &ctx->pack, width, slices, format, type, 0, s, 0)
                           : dst + _vorn_client_image_address(dims, &ctx->pack, width, height, format, type, s, 0, 0);
        // The row offset is computed in signed 64 bits, so a large slice does not overflow the
        // product and a negative stride still gives the right address.
        const auto src_row = [&](GLint r) { return src + int64_t{r} * src_stride; };
        const auto out_row = [&](GLint r) { return out + int64_t{r} * row_stride; };
        bool ok = true;
        bool swapped = false;  // the row conversion already applied the swap-bytes flag
        if (plain) {
            // The stored layout is the client layout: rows are copied as they are.
            const size_t row_bytes = size_t{w} * _vorn_format_block_bytes(stored);
            for (GLint r = 0; r < height; ++r) memcpy(out_row(r), src_row(r), row_bytes);
        } else if (kind == readback_kind::depth) {
            // Depth goes through the depth scale and bias of the pack path, which also swaps.
            auto *zrow = static_cast<float *>(staging.get());
            for (GLint r = 0; r < height; ++r) {
                _vorn_unpack_float_z_row(stored, w, src_row(r), zrow);
                _vorn_pack_depth_span(ctx, w, out_row(r), type, zrow, &ctx->pack);
            }
            swapped = true;
        } else if (kind == readback_kind::depth_stencil) {
            for (GLint r = 0; r < height; ++r) _vorn_unpack_depth_stencil_row(stored, w, src_row(r), type, out_row(r));
            if (swap) {
                // GL_FLOAT_32_UNSIGNED_INT_24_8_REV has two 32-bit words per texel, a float and
                // the stencil word; the other case has one. A row of 10 texels is swapped as 20
                // words or as 10.
                const uint32_t words = type == GL_FLOAT_32_UNSIGNED_INT_24_8_REV ? 2 * w : w;
                for (GLint r = 0; r < height; ++r) _vorn_swap_u32(reinterpret_cast<uint32_t *>(out_row(r)), words);
            }
            swapped = true;
        } else if (kind == readback_kind::stencil) {
            auto *srow = static_cast<uint8_t *>(staging.get());
            for (GLint r = 0; r < height; ++r) {
                // Stencil goes through a row of bytes first, whatever the stored format, so
                // write_stencil_row has to deal with the client type alone.
                _vorn_unpack_ubyte_s_row(stored, w, src_row(r), srow);
                write_stencil_row(w, type, srow, out_row(r), swap);
            }
            swapped = true;
        } else if (kind == readback_kind::ycbcr) {
            for (GLint r = 0; r < height; ++r) write_ycbcr_row(w, stored, type, src_row(r), out_row(r), swap);
            swapped = true;
        } else if (compressed) {
            auto *rgba = static_cast<float *>(staging.get());
            // Decoded as the linear twin, so sRGB values come out as stored, without
            // linearisation. The result is tightly packed, hence the source stride of 16 bytes per
            // texel in the conversion below.
            _vorn_decompress_image(source, width, height, src, src_stride, rgba);
            ok = _vorn_convert_image_format(out, client, row_stride, rgba, VORN_FORMAT_RGBA_FLOAT32,
                                            int64_t{width} * 16, size_t(width), size_t(height),
                                            identity ? nullptr : map);
        } else {
            // Uncompressed colour converts straight from the mapped slice to the client layout. A
            // null map means no channel remapping.
            ok = _vorn_convert_image_format(out, client, row_stride, src, source, src_stride, size_t(width),
                                            size_t(height), identity ? nullptr : map);
        }
        // Unmapped before the result is examined, so a failed conversion does not leave the slice
        // mapped.
        ctx->driver.UnmapTextureImageSlice(ctx, image, static_cast<GLuint>(slice0 + s));
        if (!ok) {
            _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glGetTexImage");
            break;
        }
        const int size = _vorn_gl_packed_type_size(type);
        // Runs for the copied rows and the colour conversions, which have not yet applied the
        // flag; swapping the others again would undo their swap. Types of one byte need nothing.
        if (swap && !swapped && (size == 2 || size == 4)) {
            // Counts the elements to swap in a row, not texels. For 10 texels of GL_RGBA with
            // GL_UNSIGNED_SHORT, 8 bytes each, it is 10 * 8 / 2 = 40; for a packed 16-bit type it
            // is 10 * 2 / 2 = 10.
            const uint32_t count = static_cast<uint32_t>(int64_t{width} * _vorn_gl_bytes_per_pixel(format, type) / size);
            for (GLint r = 0; r < height; ++r) {
                GLubyte *row = out_row(r);
                if (size == 2) _vorn_swap_u16(reinterpret_cast<uint16_t *>(row), count);
                if (size == 4) _vorn_swap_u32(reinterpret_cast<uint32_t *>(row), count);
            }
        }
    }
    // Reached on success and after a break, so each successful mapping of the destination is
    // released once.
    _vorn_pbo_unmap_for_pack(ctx, &ctx->pack);
}

void GLAPIENTRY _vorn_GetTexImage(GLenum target, GLint level, GLenum format, GLenum type, void *pixels) {
    // This call has no size argument, so the largest GLsizei takes its place in the shared bounds
    // check.
    get_by_target(target, level, format, type, INT32_MAX, pixels, "glGetTexImage");
}

void GLAPIENTRY _vorn_GetnTexImageARB(GLenum target, GLint level, GLenum format, GLenum type, GLsizei buf_size,
                                      void *pixels) {
    // A negative size is treated as 0, so a non-empty read into client memory fails as too small
    // instead of being checked against a negative limit.
    get_by_target(target, level, format, type, buf_size < 0 ? 0 : buf_size, pixels, "glGetnTexImageARB");
}

void GLAPIENTRY _vorn_GetTextureImage(GLuint texture, GLint level, GLenum format, GLenum type, GLsizei buf_size,
                                      void *pixels) {
    gl_context_record *ctx = vorn_current();
    gl_tex_object *obj = _vorn_lookup_texture(ctx, texture);
    if (obj == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(texture)", "glGetTextureImage");
        return;
    }
    GLsizei w, h, d;
    // By name, a cube map is read whole: the depth becomes 6 and the faces are written one after
    // another. An object that has no target yet is rejected by the request check that follows.
    whole_image_size(obj, obj->target, level, &w, &h, &d);
    if (buf_size < 0) buf_size = 0;
    if (readback_check_request(ctx, obj, obj->target, level, 0, 0, 0, w, h, d, format, type, buf_size, pixels,
                               "glGetTextureImage"))
        return;
    readback_run_per_face(ctx, obj, obj->target, level, 0, 0, 0, w, h, d, format, type, pixels);
}

// The region comes from the caller instead of the image, so the region check does the real work
// here. For a cube map zoffset is the first face and depth the number of faces: zoffset 4 with
// depth 2 reads the last two.
void GLAPIENTRY _vorn_GetTextureSubImage(GLuint texture, GLint level, GLint xoffset, GLint yoffset, GLint zoffset,
                                         GLsizei width, GLsizei height, GLsizei depth, GLenum format, GLenum type,
                                         GLsizei buf_size, void *pixels) {
    gl_context_record *ctx = vorn_current();
    gl_tex_object *obj = _vorn_lookup_texture(ctx, texture);
    if (obj == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(texture)", "glGetTextureSubImage");
        return;
    }
    if (buf_size < 0) buf_size = 0;
    if (readback_check_request(ctx, obj, obj->target, level, xoffset, yoffset, zoffset, width, height, depth, format, type,
                               buf_size, pixels, "glGetTextureSubImage"))
        return;
    readback_run_per_face(ctx, obj, obj->target, level, xoffset, yoffset, zoffset, width, height, depth, format, type, pixels);
}

void GLAPIENTRY _vorn_GetCompressedTexImage(GLenum target, GLint level, void *pixels) {
    get_compressed_by_target(target, level, INT32_MAX, pixels, "glGetCompressedTexImage");
}

void GLAPIENTRY _vorn_GetnCompressedTexImageARB(GLenum target, GLint level, GLsizei buf_size, void *pixels) {
    // A negative buf_size is passed on unchanged, because get_compressed clamps it for both the
    // by-target and the by-name calls.
    get_compressed_by_target(target, level, buf_size, pixels, "glGetnCompressedTexImageARB");
}

void GLAPIENTRY _vorn_GetCompressedTextureImage(GLuint texture, GLint level, GLsizei buf_size, void *pixels) {
    // The zero region is ignored in favour of the level's full size, because the whole flag is
    // set.
    get_compressed_by_name(texture, level, true, 0, 0, 0, 0, 0, 0, buf_size, pixels);
}

void GLAPIENTRY _vorn_GetCompressedTextureSubImage(GLuint texture, GLint level, GLint xoffset, GLint yoffset,
                                                   GLint zoffset, GLsizei width, GLsizei height, GLsizei depth,
                                                   GLsizei buf_size, void *pixels) {
    // With the whole flag clear, the caller's region is used as given and must meet the block
    // alignment rules of readback_check_region.
    get_compressed_by_name(texture, level, false, xoffset, yoffset, zoffset, width, height, depth, buf_size, pixels);
}
