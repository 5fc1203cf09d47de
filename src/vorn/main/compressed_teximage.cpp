// Compressed texture images: validation of compressed definitions and sub-images in their fixed
// order, the per-face sub-image core, and the expansion of ES 1 paletted images.
#include "vorn/main/compressed_teximage.h"

#include <string.h>

#include "util/unique_buf.h"
#include "vorn/main/context.h"
#include "vorn/main/enums.h"
#include "vorn/main/errors.h"
#include "vorn/main/format_classes.h"
#include "vorn/main/formats.h"
#include "vorn/main/pbo.h"
#include "vorn/main/pixel_store.h"
#include "vorn/main/texcompress.h"
#include "vorn/main/teximage.h"
#include "vorn/main/texstore.h"
#include "vorn/main/texture_image.h"
#include "vorn/main/texture_object.h"

namespace {

// One row per paletted format, in enum order from GL_PALETTE4_RGB8_OES.
struct paletted_row {
    // Handed to glTexImage2D as they stand: format serves as both the internal format and the
    // pixel format, and type describes how one palette entry is packed.
    GLenum format, type;
    // entries is 16 or 256 and decides the index width, 4 or 8 bits. entry_bytes must match format
    // and type, because it is the stride through both the palette and the expanded texels.
    uint32_t entries, entry_bytes;
};
constexpr paletted_row kPaletted[] = {
    {GL_RGB, GL_UNSIGNED_BYTE, 16, 3},          {GL_RGBA, GL_UNSIGNED_BYTE, 16, 4},
    {GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 16, 2},   {GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 16, 2},
    {GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 16, 2}, {GL_RGB, GL_UNSIGNED_BYTE, 256, 3},
    {GL_RGBA, GL_UNSIGNED_BYTE, 256, 4},        {GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 256, 2},
    {GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 256, 2}, {GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 256, 2},
};
// Rows are found by subtracting the first enum, so a missing or extra row would make some formats
// read the wrong row or run past the table.
static_assert(sizeof kPaletted / sizeof kPaletted[0] == GL_PALETTE8_RGB5_A1_OES - GL_PALETTE4_RGB8_OES + 1);

// Does no range check: f must already have passed _vorn_is_paletted_format, or the subtraction
// indexes outside the table.
const paletted_row &paletted_row_of(GLenum f) { return kPaletted[f - GL_PALETTE4_RGB8_OES]; }

// Index bytes of one level of a paletted image.
uint64_t paletted_level_bytes(const paletted_row &row, uint32_t w, uint32_t h) {
    // One operand is widened before the multiply, so the product of two large 32-bit extents does
    // not wrap.
    const uint64_t n = uint64_t{w} * h;
    // With 16 entries two texels share a byte, and the whole level is rounded up once, not each
    // row. A 5x3 level has 15 texels and takes 8 bytes; with 256 entries it takes 15.
    return row.entries == 16 ? (n + 1) / 2 : n;
}

// Halves a base extent i times, rounding down, and stops at 1. A width of 5 gives 5, 2, 1, 1 for
// levels 0 to 3. i must be from 0 to 31, since a wider shift of a 32-bit value is undefined.
uint32_t level_extent(GLsizei size, GLint i) {
    const uint32_t v = static_cast<uint32_t>(size) >> i;
    return v > 0 ? v : 1;
}

// Decides whether a sub-image call of this dimensionality may address target, and records the
// error itself when it may not, so callers simply return. by_name widens the 3-D case to whole
// cube maps and changes the error for rectangle textures.
bool legal_compressed_subimage_target(gl_context_record *ctx, GLuint dims, GLenum target, GLenum format,
                                      bool by_name, const char *caller) {
    const gl_extensions &e = ctx->extensions;
    // No branch handles dims == 1, so one-dimensional calls keep this false and end in the error
    // below.
    bool ok = false;
    if (dims == 2) {
        // A 2-D update addresses one cube face at a time; the whole-cube target is accepted only
        // under dims == 3 by name.
        ok = target == GL_TEXTURE_2D || (_vorn_is_cube_face(target) && e.ARB_texture_cube_map);
    } else if (dims == 3) {
        // A 3-D texture takes only formats from 0x8E8C to 0x8E8F. Here the target is legal and
        // only the pairing with the format is wrong, so this is an invalid operation and returns
        // before the general target error can be recorded as well.
        if (target == GL_TEXTURE_3D && !(format >= 0x8E8C && format <= 0x8E8F)) {
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(invalid target %s for format %s)", caller,
                               enum_name(target), enum_name(format));
            return false;
        }
        // Array targets depend on API, version and extensions. A whole cube map passes only by
        // name, where z and depth then select faces.
        ok = target == GL_TEXTURE_3D ||
             (target == GL_TEXTURE_2D_ARRAY &&
              ((ctx->api == API_OPENGLES2 && ctx->version >= 30) || (vorn_is_desktop(ctx) && e.EXT_texture_array))) ||
             (target == GL_TEXTURE_CUBE_MAP_ARRAY && e.ARB_texture_cube_map_array) ||
             (by_name && target == GL_TEXTURE_CUBE_MAP && e.ARB_texture_cube_map);
    }
    if (!ok) {
        // A rectangle texture reached by name is a real object of an unsuitable kind, hence an
        // invalid operation; other refused targets are reported as a bad enum.
        const GLenum err = by_name && target == GL_TEXTURE_RECTANGLE ? GL_INVALID_OPERATION : GL_INVALID_ENUM;
        _vorn_record_error(ctx, err, "%s(invalid target %s)", caller, enum_name(target));
    }
    return ok;
}

// True when an error was recorded.
bool compressed_subimage_error_check(gl_context_record *ctx, GLuint dims, const gl_tex_object *obj, GLenum target,
                                     GLint level, GLint x, GLint y, GLint z, GLsizei w, GLsizei h, GLsizei d,
                                     GLenum format, GLsizei image_size, const void *data, const char *caller) {
    // Comes first because the size computation further down needs a format the context knows.
    if (!_vorn_is_supported_compressed_format(ctx, format)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "%s(format)", caller);
        return true;
    }
    // Bounds level before it is used to select an image here, and before the by-name path indexes
    // obj->images with it.
    if (level < 0 || level >= _vorn_max_texture_levels(ctx, target)) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(level=%d)", caller, level);
        return true;
    }
    if (!_vorn_check_compressed_pbo_access(ctx, &ctx->unpack, image_size, data, caller)) return true;
    if (!_vorn_check_compressed_pixel_store(ctx, dims, &ctx->unpack, caller)) return true;
    // The size covers all d slices, so for a cube map by name it is the total over the faces being
    // updated.
    const uint32_t expected = _vorn_image_byte_size(_vorn_format_from_compressed_enum(format), w, h, d);
    // The sign is tested before the cast, as -1 would otherwise be compared as 4294967295. The
    // size must match exactly; surplus data is refused too.
    if (image_size < 0 || static_cast<uint32_t>(image_size) != expected) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(size=%d)", caller, image_size);
        return true;
    }
    // A by-name cube map is checked against face 0; its faces are tested as a whole later.
    const gl_tex_image *image =
        _vorn_select_tex_image(obj, target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X : target, level);
    // A sub-image can only update a level that has already been defined. Callers rely on this test
    // when they use the selected image without checking it again.
    if (image == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(invalid texture image)", caller);
        return true;
    }
    // Blocks are copied without conversion, so the caller's format must be the very one the image
    // was defined with.
    if (static_cast<GLenum>(image->internal_format) != format) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(format=0x%x)", caller, format);
        return true;
    }
    if (_vorn_is_compressed_only_format(format)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(format=0x%x cannot be updated)", caller, format);
        return true;
    }
    // The blocks are copied in the image's stored layout, which must be the one the size was
    // checked against.
    if (static_cast<int32_t>(image->format) != _vorn_format_from_compressed_enum(format)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(format=0x%x not stored compressed)", caller, format);
        return true;
    }
    // The region is tested last because its limits come from the image found above. The result is
    // passed on unchanged, true again meaning that an error was recorded.
    return _vorn_subtexture_dimensions_error(ctx, dims, image, x, y, z, w, h, d, caller);
}

// Stores one already validated region into one image. It checks nothing about format, size or
// bounds, so callers must run compressed_subimage_error_check first.
void _vorn_compressed_texsubimage(gl_context_record *ctx, GLuint dims, gl_tex_object *obj, gl_tex_image *image,
                                  GLenum target, GLint level, GLint x, GLint y, GLint z, GLsizei w, GLsizei h, GLsizei d,
                                  GLenum format, GLsizei image_size, const void *data) {
    // Vertices queued by earlier draws must be drawn with the old texels, so they are flushed
    // before the image changes.
    vorn_flush_stored_vertices(ctx);
    _vorn_lock_texture(ctx);
    // An empty region is valid and stores nothing; it also leaves the mipmaps alone.
    if (w > 0 && h > 0 && d > 0) {
        // A driver without its own hook gets the default store, which takes the same arguments.
        auto *hook = ctx->driver.CompressedTexSubImage != nullptr ? ctx->driver.CompressedTexSubImage
                                                                  : _vorn_store_compressed_subimage_default;
        hook(ctx, dims, image, x, y, z, w, h, d, format, image_size, data);
        // Runs after the store, and still under the texture lock, so that levels generated from
        // this one see the new blocks.
        _vorn_check_gen_mipmap(ctx, target, obj, level);
    }
    _vorn_unlock_texture(ctx);
}

// Shared body of the entries that update the texture bound to target. The target is checked first,
// then the arguments against the bound object, and only then is the image touched.
void compressed_subimage_by_target(GLuint dims, GLenum target, GLint level, GLint x, GLint y, GLint z, GLsizei w,
                                   GLsizei h, GLsizei d, GLenum format, GLsizei image_size, const void *data,
                                   const char *caller) {
    gl_context_record *ctx = vorn_current();
    if (!legal_compressed_subimage_target(ctx, dims, target, format, false, caller)) return;
    gl_tex_object *obj = _vorn_get_current_tex_object(ctx, target);
    // No error is recorded here when the lookup gives no object; the call just ends.
    if (obj == nullptr) return;
    if (compressed_subimage_error_check(ctx, dims, obj, target, level, x, y, z, w, h, d, format, image_size, data,
                                        caller))
        return;
    // Selects the same image the check found, so it is known to exist.
    _vorn_compressed_texsubimage(ctx, dims, obj, _vorn_select_tex_image(obj, target, level), target, level, x, y, z, w, h,
                                 d, format, image_size, data);
}

// Shared body of the entries that take a texture name. The target comes from the object, and a
// cube map is updated as a stack of faces, one store per face.
void compressed_subimage_by_name(GLuint dims, GLuint texture, GLint level, GLint x, GLint y, GLint z, GLsizei w,
                                 GLsizei h, GLsizei d, GLenum format, GLsizei image_size, const void *data,
                                 const char *caller) {
    gl_context_record *ctx = vorn_current();
    gl_tex_object *obj = _vorn_lookup_texture(ctx, texture);
    if (obj == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(texture)", caller);
        return;
    }
    if (!legal_compressed_subimage_target(ctx, dims, obj->target, format, true, caller)) return;
    if (compressed_subimage_error_check(ctx, dims, obj, obj->target, level, x, y, z, w, h, d, format, image_size,
                                        data, caller))
        return;
    // Targets other than cube maps keep their levels in face slot 0. The check has already bounded
    // level and found the image.
    if (obj->target != GL_TEXTURE_CUBE_MAP) {
        _vorn_compressed_texsubimage(ctx, dims, obj, obj->images[0][level], obj->target, level, x, y, z, w, h, d, format,
                                     image_size, data);
        return;
    }
    // The check looked at face 0 only, so the level must be complete over the cube before the loop
    // uses the other faces' images.
    if (!_vorn_cube_level_complete(obj, level)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glCompressedTextureSubImage3D(cube map incomplete)");
        return;
    }
    // Faces take consecutive images of the data, each as large as one face region.
    const GLubyte *p = static_cast<const GLubyte *>(data);
    // z is the first face and d the number of faces. With z = 2, d = 3 and 8 bytes per face
    // region, faces 2, 3 and 4 read from byte offsets 0, 8 and 16.
    for (GLint face = z; face < z + d; ++face) {
        const gl_tex_image *image = obj->images[face][level];
        const uint32_t face_bytes = _vorn_image_byte_size(static_cast<int32_t>(image->format), w, h, 1);
        // Each face is stored as a single slice at z 0 with its own face target, so locking and
        // the mipmap check also happen once per face.
        _vorn_compressed_texsubimage(ctx, 3, obj, obj->images[face][level], GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, level, x,
                                     y, 0, w, h, 1, format, static_cast<GLsizei>(face_bytes), p);
        p += face_bytes;
    }
}

}  // namespace

uint32_t _vorn_paletted_image_size(GLint level, GLenum internal_format, GLsizei width, GLsizei height) {
    // Besides other formats, positive levels and negative extents give 0. Paletted levels count
    // downwards: -2 means the data holds levels 0, 1 and 2.
    if (!_vorn_is_paletted_format(internal_format) || level > 0 || width < 0 || height < 0) return 0;
    const paletted_row &row = paletted_row_of(internal_format);
    // The palette is stored once, ahead of the indexes of all levels. For GL_PALETTE4_RGB8_OES at
    // 4x4 and level -2 that is 48 bytes, then 8 + 2 + 1 index bytes, 59 in all.
    uint64_t size = uint64_t{row.entries} * row.entry_bytes;
    // Stopping at 32 keeps the shift in level_extent defined, even for a level the caller has not
    // bounded yet.
    for (GLint i = 0; i <= -level && i < 32; ++i)
        size += paletted_level_bytes(row, level_extent(width, i), level_extent(height, i));
    // Sizes beyond 32 bits are clamped instead of wrapping. The clamped value cannot equal a
    // non-negative GLsizei, so the comparison with imageSize fails as it should.
    return size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
}

bool _vorn_compressed_teximage_error_check(gl_context_record *ctx, GLuint dims, GLenum target, GLint level,
                                           GLint internal_format, GLsizei width, GLsizei height, GLsizei depth,
                                           GLint border, GLsizei image_size, const void *data) {
    const GLenum ifmt = static_cast<GLenum>(internal_format);
    // Records the error and returns true, so that a failed rule can be written as a single return.
    const auto fail = [&](GLenum err, const char *what) {
        _vorn_record_error(ctx, err, "glCompressedTexImage%dD(%s)", dims, what);
        return true;
    };
    // A format the context does not know is an unknown enum before any target rule: ES refuses
    // a known format on a target it does not allow (ETC2 on a 3-D texture) as an operation.
    if (!_vorn_is_supported_compressed_format(ctx, ifmt)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glCompressedTexImage%dD(internalFormat=%s)", dims, enum_name(ifmt));
        return true;
    }
    // The same refusal is a bad enum on desktop GL and an invalid operation on ES.
    if (!_vorn_target_can_be_compressed(ctx, target, ifmt))
        return fail(vorn_is_desktop(ctx) ? GL_INVALID_ENUM : GL_INVALID_OPERATION, "target");
    if (!_vorn_check_compressed_pbo_access(ctx, &ctx->unpack, image_size, data, "glCompressedTexImage")) return true;
    const GLint limit = _vorn_max_texture_levels(ctx, target);
    uint32_t expected;
    // The paletted and ordinary formats differ in the sign of level and in how the expected size
    // is found; the remaining rules are shared.
    if (_vorn_is_paletted_format(ifmt)) {
        // Levels 0 to -level must all exist, so -level stays below the level limit.
        if (level > 0 || level <= -limit) return fail(GL_INVALID_VALUE, "level");
        // The size and the expansion know only width and height, so the one-dimensional and
        // three-dimensional entries are refused.
        if (dims != 2) return fail(GL_INVALID_OPERATION, "compressed paletted textures must be 2D");
        expected = _vorn_paletted_image_size(level, ifmt, width, height);
    } else {
        // Ordinary formats define one level per call, numbered from 0 up to but not including the
        // limit.
        if (level < 0 || level >= limit) return fail(GL_INVALID_VALUE, "level");
        expected = _vorn_image_byte_size(_vorn_format_from_compressed_enum(ifmt), width, height, depth);
    }
    // A negative result means the context has no base format for this internal format.
    if (_vorn_base_internal_format(ctx, internal_format) < 0) return fail(GL_INVALID_ENUM, "internalFormat");
    if (border != 0) return fail(GL_INVALID_VALUE, "border != 0");
    if (!_vorn_check_compressed_pixel_store(ctx, dims, &ctx->unpack, "glCompressedTexImage")) return true;
    // As for sub-images, the sign is tested before the cast and the size must match exactly.
    if (image_size < 0 || static_cast<uint32_t>(image_size) != expected)
        return fail(GL_INVALID_VALUE, "imageSize inconsistant with width/height/format");
    // Proxy targets only ask whether an image would fit and redefine no texture, so immutability
    // does not concern them.
    if (!_vorn_is_proxy_target(target) && !_vorn_is_mutable_texture(ctx, target))
        return fail(GL_INVALID_OPERATION, "immutable texture");
    return false;
}

void _vorn_paletted_teximage2d(gl_context_record *ctx, GLenum target, GLint level, GLenum internal_format,
                               GLsizei width, GLsizei height, const void *data) {
    // Needs a paletted format and a level of 0 or below; neither is tested here.
    const paletted_row &row = paletted_row_of(internal_format);
    const GLubyte *palette = static_cast<const GLubyte *>(data);
    // The indexes start right after the palette. Without data both pointers stay null, and the
    // levels are still defined, with no texels supplied.
    const GLubyte *indexes = palette != nullptr ? palette + size_t{row.entries} * row.entry_bytes : nullptr;
    // The loop may change the application's unpack alignment, so the value is kept to be put back
    // at the end.
    const GLint saved_alignment = ctx->unpack.alignment;
    bool changed = false;
    for (GLint i = 0; i <= -level; ++i) {
        const uint32_t w = level_extent(width, i), h = level_extent(height, i);
        // Expanded rows are packed without padding, which the upload must be told when a row is
        // not a multiple of the alignment. Five 3-byte texels make 15 bytes, and with alignment 4
        // the upload would step 16. Once the alignment is 1 this test no longer fires.
        if ((w * row.entry_bytes) % static_cast<uint32_t>(ctx->unpack.alignment) != 0) {
            _vorn_PixelStorei(GL_UNPACK_ALIGNMENT, 1);
            changed = true;
        }
        // Owned by this iteration and released at its end, which works because glTexImage2D has
        // finished reading the memory when it returns.
        util_unique_buf texels;
        if (indexes != nullptr) {
            const size_t n = size_t{w} * h;
            texels.reset(util_alloc(n * row.entry_bytes));
            if (!texels) {
                _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glCompressedTexImage2D");
                // Leaves the loop instead of returning, so that the alignment is still restored.
                // Levels defined before the failure remain.
                break;
            }
            auto *out = static_cast<GLubyte *>(texels.get());
            // t runs over the whole level, so with 16 entries an odd row ends in mid-byte and the
            // next row goes on from there. The high half comes first: byte 0x3A gives index 3,
            // then index 10.
            for (size_t t = 0; t < n; ++t) {
                const uint32_t index =
                    row.entries == 16 ? (t % 2 == 0 ? indexes[t / 2] >> 4 : indexes[t / 2] & 0xF) : indexes[t];
                memcpy(out + t * row.entry_bytes, palette + size_t{index} * row.entry_bytes, row.entry_bytes);
            }
        }
        // Goes through the ordinary entry point, so every level gets the usual checks and state
        // updates and ends up as an uncompressed image.
        _vorn_TexImage2D(target, i, static_cast<GLint>(row.format), static_cast<GLsizei>(w), static_cast<GLsizei>(h),
                         0, row.format, row.type, texels.get());
        // Moves to the next level's indexes, including the unused half byte of an odd level. The
        // palette pointer stays, as all levels share it.
        if (indexes != nullptr) indexes += paletted_level_bytes(row, w, h);
    }
    if (changed) _vorn_PixelStorei(GL_UNPACK_ALIGNMENT, saved_alignment);
}

// The three definition entries differ only in the dimension count and in the extents they fix at
// 1. The flag true marks the data as compressed, which is why format and type are GL_NONE and
// image_size is passed instead.
void GLAPIENTRY _vorn_CompressedTexImage1D(GLenum target, GLint level, GLenum internal_format, GLsizei width,
                                           GLint border, GLsizei image_size, const void *data) {
    _vorn_teximage(vorn_current(), true, 1, target, level, static_cast<GLint>(internal_format), width, 1, 1, border,
                   GL_NONE, GL_NONE, image_size, data);
}
void GLAPIENTRY _vorn_CompressedTexImage2D(GLenum target, GLint level, GLenum internal_format, GLsizei width,
                                           GLsizei height, GLint border, GLsizei image_size, const void *data) {
    _vorn_teximage(vorn_current(), true, 2, target, level, static_cast<GLint>(internal_format), width, height, 1,
                   border, GL_NONE, GL_NONE, image_size, data);
}
void GLAPIENTRY _vorn_CompressedTexImage3D(GLenum target, GLint level, GLenum internal_format, GLsizei width,
                                           GLsizei height, GLsizei depth, GLint border, GLsizei image_size,
                                           const void *data) {
    _vorn_teximage(vorn_current(), true, 3, target, level, static_cast<GLint>(internal_format), width, height,
                   depth, border, GL_NONE, GL_NONE, image_size, data);
}
// The target check accepts nothing for one dimension, so this entry records GL_INVALID_ENUM
// whatever the target.
void GLAPIENTRY _vorn_CompressedTexSubImage1D(GLenum target, GLint level, GLint xoffset, GLsizei width,
                                              GLenum format, GLsizei image_size, const void *data) {
    compressed_subimage_by_target(1, target, level, xoffset, 0, 0, width, 1, 1, format, image_size, data,
                                  "glCompressedTexSubImage1D");
}
void GLAPIENTRY _vorn_CompressedTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset,
                                              GLsizei width, GLsizei height, GLenum format, GLsizei image_size,
                                              const void *data) {
    compressed_subimage_by_target(2, target, level, xoffset, yoffset, 0, width, height, 1, format, image_size, data,
                                  "glCompressedTexSubImage2D");
}
// zoffset and depth count layers for array targets and slices for 3-D textures.
void GLAPIENTRY _vorn_CompressedTexSubImage3D(GLenum target, GLint level, GLint xoffset, GLint yoffset,
                                              GLint zoffset, GLsizei width, GLsizei height, GLsizei depth,
                                              GLenum format, GLsizei image_size, const void *data) {
    compressed_subimage_by_target(3, target, level, xoffset, yoffset, zoffset, width, height, depth, format,
                                  image_size, data, "glCompressedTexSubImage3D");
}
// No texture passes the one-dimensional target check: the outcome is an error for an unknown name
// as well as for an existing texture.
void GLAPIENTRY _vorn_CompressedTextureSubImage1D(GLuint texture, GLint level, GLint xoffset, GLsizei width,
                                                  GLenum format, GLsizei image_size, const void *data) {
    compressed_subimage_by_name(1, texture, level, xoffset, 0, 0, width, 1, 1, format, image_size, data,
                                "glCompressedTextureSubImage1D");
}
// A cube map object is refused here; its faces are updated through the 3D entry, with zoffset as
// the first face.
void GLAPIENTRY _vorn_CompressedTextureSubImage2D(GLuint texture, GLint level, GLint xoffset, GLint yoffset,
                                                  GLsizei width, GLsizei height, GLenum format, GLsizei image_size,
                                                  const void *data) {
    compressed_subimage_by_name(2, texture, level, xoffset, yoffset, 0, width, height, 1, format, image_size, data,
                                "glCompressedTextureSubImage2D");
}
void GLAPIENTRY _vorn_CompressedTextureSubImage3D(GLuint texture, GLint level, GLint xoffset, GLint yoffset,
                                                  GLint zoffset, GLsizei width, GLsizei height, GLsizei depth,
                                                  GLenum format, GLsizei image_size, const void *data) {
    compressed_subimage_by_name(3, texture, level, xoffset, yoffset, zoffset, width, height, depth, format,
                                image_size, data, "glCompressedTextureSubImage3D");
}
