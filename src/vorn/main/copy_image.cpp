// glCopyImageSubData: the raw copy of a texel region between two texture levels (or a
// renderbuffer the driver can show as a texture), checked for alignment, bounds and formats.
#include "vorn/main/copy_image.h"

#include "vorn/main/context.h"
#include "vorn/main/enums.h"
#include "vorn/main/errors.h"
#include "vorn/main/format_classes.h"
#include "vorn/main/formats.h"
#include "vorn/main/framebuffer.h"
#include "vorn/main/hash.h"
#include "vorn/main/shared.h"
#include "vorn/main/texture_image.h"
#include "vorn/main/texture_object.h"
#include "vorn/main/textureview.h"

namespace {

// Validates a copy request step by step and then hands it to the driver one slice at a time. The
// entry point owns two operand records; copy_image fills them through _vorn_copy_image_operand,
// then checks block alignment, source bounds, destination bounds and format compatibility, in that
// order, and the first failure records an error and ends the call. Later steps lean on earlier
// ones: slice_of indexes cube faces with a z that the bounds check has already limited. A
// renderbuffer operand is wrapped in a temporary texture so that the rest of the path sees just
// textures, and the entry point deletes the wrapper on success and on failure alike.
constexpr int32_t kMaxLevels = 15;

// The value none marks a format that is absent from the table. Two absent formats would compare
// equal, so a match has to rule out none before it compares classes.
enum class block_class : uint8_t { none, bits128, bits64 };

struct class_row {
    GLenum format;
    block_class cls;
    bool compressed;
};

// The block-size classes in which a compressed format may be copied to or from plain texels.
constexpr class_row kCopyClasses[] = {
    {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, block_class::bits128, true},
    {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, block_class::bits128, true},
    {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT, block_class::bits128, true},
    {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, block_class::bits128, true},
    {GL_COMPRESSED_RG_RGTC2, block_class::bits128, true},
    {GL_COMPRESSED_SIGNED_RG_RGTC2, block_class::bits128, true},
    {GL_COMPRESSED_RGBA_BPTC_UNORM, block_class::bits128, true},
    {GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM, block_class::bits128, true},
    {GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT, block_class::bits128, true},
    {GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT, block_class::bits128, true},
    {GL_RGBA32UI, block_class::bits128, false},
    {GL_RGBA32I, block_class::bits128, false},
    {GL_RGBA32F, block_class::bits128, false},
    {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, block_class::bits64, true},
    {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, block_class::bits64, true},
    {GL_COMPRESSED_SRGB_S3TC_DXT1_EXT, block_class::bits64, true},
    {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT, block_class::bits64, true},
    {GL_COMPRESSED_RED_RGTC1, block_class::bits64, true},
    {GL_COMPRESSED_SIGNED_RED_RGTC1, block_class::bits64, true},
    {GL_RGBA16F, block_class::bits64, false},
    {GL_RG32F, block_class::bits64, false},
    {GL_RGBA16UI, block_class::bits64, false},
    {GL_RG32UI, block_class::bits64, false},
    {GL_RGBA16I, block_class::bits64, false},
    {GL_RG32I, block_class::bits64, false},
    {GL_RGBA16, block_class::bits64, false},
    {GL_RGBA16_SNORM, block_class::bits64, false},
};

// Scans the table from the top and returns the class of the first row with this format. A format
// without a row gives none, which _vorn_compressed_copy_class_match treats as no match.
block_class class_of(GLenum format) {
    for (const class_row &row : kCopyClasses)
        if (row.format == format) return row.cls;
    return block_class::none;
}

// Single cube faces and buffer textures are not in the list and fall to the default. A cube map is
// named as a whole here, and its faces are chosen by z.
bool target_allowed(GLenum target) {
    switch (target) {
    case GL_RENDERBUFFER:
    case GL_TEXTURE_1D:
    case GL_TEXTURE_1D_ARRAY:
    case GL_TEXTURE_2D:
    case GL_TEXTURE_3D:
    case GL_TEXTURE_CUBE_MAP:
    case GL_TEXTURE_RECTANGLE:
    case GL_TEXTURE_2D_ARRAY:
    case GL_TEXTURE_CUBE_MAP_ARRAY:
    case GL_TEXTURE_2D_MULTISAMPLE:
    case GL_TEXTURE_2D_MULTISAMPLE_ARRAY: return true;
    default: return false;
    }
}

// A renderbuffer shown as a level-0 texture image for the call; the texture is the call's own,
// never in the name table nor bound to a unit.
bool wrap_renderbuffer(gl_context_record *ctx, GLuint name, GLenum *target, GLint level, copy_image_operand *op,
                       const char *prefix) {
    // The renderbuffer table belongs to the shared state, so a name created in another context of
    // the same share group is found as well.
    auto *rb = static_cast<gl_render_buffer *>(_vorn_HashFind(ctx->shared->render_buffers, name));
    if (rb == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glCopyImageSubData(%sName = %u)", prefix, name);
        return false;
    }
    // A name from glGenRenderbuffers that was never bound holds a record of name 0; a driver
    // that cannot show renderbuffers as textures cannot copy them either.
    if (rb->name == 0 || ctx->driver.AttachRenderbufferToTexImage == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glCopyImageSubData(%sName incomplete)", prefix);
        return false;
    }
    // A renderbuffer has a single level, so a level other than 0 is an invalid value rather than
    // an incomplete object.
    if (level != 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glCopyImageSubData(%sLevel = %u)", prefix, level);
        return false;
    }
    *target = rb->samples > 1 ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D;
    // The wrapper is stored in op->temporary before anything else can fail. The entry point
    // deletes whatever it finds there, so the later returns of false need no cleanup of their own.
    op->temporary = ctx->driver.NewTextureObject(ctx, 0, *target);
    if (op->temporary == nullptr) {
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glCopyImageSubData");
        return false;
    }
    op->texture = op->temporary;
    op->image = _vorn_texture_image_obtain(ctx, op->texture, *target, 0);
    if (op->image == nullptr) return false;
    // The size is taken from the renderbuffer itself. copy_image later compares it with the right
    // and top ends of the source rectangle when a size is not a whole number of blocks.
    op->width = rb->width;
    op->height = rb->height;
    // The driver ties the renderbuffer to the wrapper's level-0 image. From then on op->image can
    // go through the same format and bounds checks as the image of an ordinary texture.
    if (!ctx->driver.AttachRenderbufferToTexImage(ctx, rb, op->image)) {
        _vorn_report_implementation_error(ctx, "Failed to create texture from renderbuffer");
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glCopyImageSubData(%sName incomplete)", prefix);
        return false;
    }
    return true;
}

// A block of 1 is never unaligned, and testing that first also keeps a block of 0 away from the
// remainder. With block 4, v = 8 leaves 0 and is aligned, while v = 6 leaves 2 and is not.
bool unaligned(uint32_t v, uint32_t block) { return block > 1 && v % block != 0; }

}  // namespace

// The order of the tests decides which error the application sees: name 0 is reported before a bad
// target, and an incomplete texture before a target that differs from the object's own. op is
// filled at the end, so a texture operand that fails leaves it untouched.
bool _vorn_copy_image_operand(gl_context_record *ctx, GLuint name, GLenum *target, GLint level,
                              copy_image_operand *op, const char *prefix) {
    if (name == 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glCopyImageSubData(%sName = %d)", prefix, 0);
        return false;
    }
    if (!target_allowed(*target)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glCopyImageSubData(%sTarget = %s)", prefix, enum_name(*target));
        return false;
    }
    if (*target == GL_RENDERBUFFER) return wrap_renderbuffer(ctx, name, target, level, op, prefix);
    gl_tex_object *tex = _vorn_lookup_texture(ctx, name);
    if (tex == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glCopyImageSubData(%sName = %u)", prefix, name);
        return false;
    }
    // The completeness test runs first because the two flags read below are its result. Level 0
    // needs just a complete base, while any other level needs the whole mipmap chain to be
    // complete.
    _vorn_test_texobj_completeness(ctx, tex);
    if (!tex->base_complete || (level != 0 && !tex->mipmap_complete)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glCopyImageSubData(%sName incomplete)", prefix);
        return false;
    }
    if (tex->target != *target) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glCopyImageSubData(%sTarget = %s)", prefix, enum_name(*target));
        return false;
    }
    // The range is tested before level is used as an array index. Levels 0 to 14 pass, and 15 is
    // refused.
    if (level < 0 || level >= kMaxLevels) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glCopyImageSubData(%sLevel = %d)", prefix, level);
        return false;
    }
    // Index 0 is the first face of a cube map and the single image list of the other targets. For
    // a cube map this image stands for the whole operand in the size and format checks, and
    // slice_of picks the real face later.
    gl_tex_image *image = tex->images[0][level];
    if (image == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glCopyImageSubData(%sLevel = %u)", prefix, level);
        return false;
    }
    op->texture = tex;
    op->image = image;
    op->width = image->width;
    op->height = image->height;
    return true;
}

// Sizes of 0 pass the sign test, so an empty width or an empty range of array layers is not an
// error. Targets without layers still insist on a depth of exactly 1. The negative tests must stay
// first, since the sums below count on them.
bool _vorn_copy_image_region_ok(gl_context_record *ctx, const gl_tex_image *image, GLint x, GLint y, GLint z,
                                GLsizei width, GLsizei height, GLsizei depth, const char *prefix) {
    if (width < 0 || height < 0 || depth < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glCopyImageSubData(%sWidth, %sHeight, or %sDepth is negative)",
                           prefix, prefix, prefix);
        return false;
    }
    if (x < 0 || y < 0 || z < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glCopyImageSubData(%sX, %sY, or %sZ is negative)", prefix, prefix,
                           prefix);
        return false;
    }
    // All terms are known not negative: 64-bit sums cannot overflow.
    if (int64_t{x} + width > image->width) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glCopyImageSubData(%sX or %sWidth exceeds image bounds)", prefix,
                           prefix);
        return false;
    }
    const GLenum target = image->tex_object->target;
    const bool one_d = target == GL_TEXTURE_1D || target == GL_TEXTURE_1D_ARRAY;
    // One-dimensional images have a single row, so y must be 0 and height 1. A 1D array keeps its
    // layer count in image->height, and comparing y with it would mistake layers for rows.
    if (one_d ? (y != 0 || height != 1) : int64_t{y} + height > image->height) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glCopyImageSubData(%sY or %sHeight exceeds image bounds)", prefix,
                           prefix);
        return false;
    }
    bool z_ok = true;
    // What z counts depends on the target: faces for a cube map, layers held in height for a 1D
    // array, and slices or layers held in depth for the default group. For example, a 2D array of
    // depth 6 accepts z = 4 with depth 2, but refuses depth 3 because 4 + 3 = 7.
    switch (target) {
    case GL_TEXTURE_1D:
    case GL_TEXTURE_2D:
    case GL_TEXTURE_RECTANGLE:
    case GL_TEXTURE_2D_MULTISAMPLE: z_ok = z == 0 && depth == 1; break;
    case GL_TEXTURE_CUBE_MAP: z_ok = int64_t{z} + depth <= 6; break;
    case GL_TEXTURE_1D_ARRAY: z_ok = int64_t{z} + depth <= image->height; break;
    default: z_ok = int64_t{z} + depth <= image->depth; break;
    }
    if (!z_ok) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glCopyImageSubData(%sZ or %sDepth exceeds image bounds)", prefix,
                           prefix);
        return false;
    }
    return true;
}

// The second format must be a plain one, so two different compressed formats do not match here.
// GL_COMPRESSED_RGBA_S3TC_DXT1_EXT matches GL_RGBA16F because both rows are bits64, but it does
// not match GL_RGBA32F, which is bits128.
bool _vorn_compressed_copy_class_match(const gl_context_record *ctx, GLenum compressed, GLenum other) {
    if (_vorn_is_supported_compressed_format(ctx, other)) return false;
    const block_class c = class_of(compressed);
    return c != block_class::none && c == class_of(other);
}

// Tries the cheapest rule first: equal formats, then a shared view class, then a compressed format
// against a plain one. The last rule is not symmetric, so the arguments are swapped when b is the
// compressed side.
bool _vorn_copy_image_formats_match(const gl_context_record *ctx, GLenum a, GLenum b) {
    if (a == b) return true;
    const GLenum class_a = _vorn_lookup_view_class(ctx, a);
    // GL_FALSE means that the format has no view class. Without this test two formats that both
    // lack a class would count as compatible.
    if (class_a != GL_FALSE && class_a == _vorn_lookup_view_class(ctx, b)) return true;
    if (_vorn_is_supported_compressed_format(ctx, a)) return _vorn_compressed_copy_class_match(ctx, a, b);
    if (_vorn_is_supported_compressed_format(ctx, b)) return _vorn_compressed_copy_class_match(ctx, b, a);
    return false;
}

namespace {

// The image and slice of layer i of an operand: cube maps keep their faces as images.
bool slice_of(const copy_image_operand &op, GLint level, GLint z, gl_tex_image **image, GLint *slice) {
    // z is used directly as the face index, which is valid because _vorn_copy_image_region_ok has
    // already held z and depth within six faces. Other targets keep their layers inside one image,
    // so z stays the slice number.
    if (op.texture->target == GL_TEXTURE_CUBE_MAP) {
        *image = op.texture->images[z][level];
        *slice = 0;
    } else {
        *image = op.image;
        *slice = z;
    }
    return *image != nullptr;
}

void copy_image(gl_context_record *ctx, GLuint src_name, GLenum src_target, GLint src_level, GLint src_x,
                GLint src_y, GLint src_z, GLuint dst_name, GLenum dst_target, GLint dst_level, GLint dst_x,
                GLint dst_y, GLint dst_z, GLsizei width, GLsizei height, GLsizei depth, copy_image_operand &src,
                copy_image_operand &dst) {
    // The operands are references owned by the caller. If the destination fails after the source
    // was wrapped, a plain return is enough, because the caller still sees src.temporary.
    if (!_vorn_copy_image_operand(ctx, src_name, &src_target, src_level, &src, "src")) return;
    if (!_vorn_copy_image_operand(ctx, dst_name, &dst_target, dst_level, &dst, "dst")) return;
    int bw = 1, bh = 1, dbw = 1, dbh = 1;
    _vorn_format_block_size(static_cast<int32_t>(src.image->format), &bw, &bh);
    _vorn_format_block_size(static_cast<int32_t>(dst.image->format), &dbw, &dbh);
    // Remainders of the values as unsigned numbers: a negative corner of a compressed image
    // is unaligned before it is negative.
    const auto u = [](int32_t v) { return static_cast<uint32_t>(v); };
    const uint32_t ubw = static_cast<uint32_t>(bw), ubh = static_cast<uint32_t>(bh);
    // The corner must lie on a block boundary. The size may fall short of a whole block just where
    // the rectangle ends exactly at the image's edge: with 4-texel blocks and an image 10 wide,
    // src_x = 4 with width 3 ends at 7 and is refused.
    if (unaligned(u(src_x), ubw) || unaligned(u(src_y), ubh) ||
        (unaligned(u(width), ubw) && int64_t{src_x} + width != src.width) ||
        (unaligned(u(height), ubh) && int64_t{src_y} + height != src.height)) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glCopyImageSubData(unaligned src rectangle)");
        return;
    }
    if (unaligned(u(dst_x), static_cast<uint32_t>(dbw)) || unaligned(u(dst_y), static_cast<uint32_t>(dbh))) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glCopyImageSubData(unaligned dst rectangle)");
        return;
    }
    if (!_vorn_copy_image_region_ok(ctx, src.image, src_x, src_y, src_z, width, height, depth, "src")) return;
    // The destination size is the same number of blocks, measured in the destination's texels. A
    // source width of 8 in 4-texel blocks is 2 blocks, so it covers 2 texels of a plain
    // destination; the reverse copy of 2 plain texels covers 8 compressed ones.
    const GLsizei dst_width = static_cast<GLsizei>(u(width) / ubw * static_cast<uint32_t>(dbw));
    const GLsizei dst_height = static_cast<GLsizei>(u(height) / ubh * static_cast<uint32_t>(dbh));
    if (!_vorn_copy_image_region_ok(ctx, dst.image, dst_x, dst_y, dst_z, dst_width, dst_height, depth, "dst")) return;
    if (!_vorn_copy_image_formats_match(ctx, static_cast<GLenum>(src.image->internal_format),
                                        static_cast<GLenum>(dst.image->internal_format))) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glCopyImageSubData(internalFormat mismatch)");
        return;
    }
    // Source and destination advance together, one driver call per slice. Each side resolves its
    // slice separately, so cube faces can be copied to array layers and the other way round. A
    // depth of 0 makes no call.
    for (GLsizei i = 0; i < depth; ++i) {
        gl_tex_image *si = nullptr, *di = nullptr;
        GLint ss = 0, ds = 0;
        // A cube face missing at the level has nothing to copy from or into.
        if (!slice_of(src, src_level, src_z + i, &si, &ss)) {
            _vorn_record_error(ctx, GL_INVALID_VALUE, "glCopyImageSubData(%sLevel = %u)", "src", src_level);
            return;
        }
        if (!slice_of(dst, dst_level, dst_z + i, &di, &ds)) {
            _vorn_record_error(ctx, GL_INVALID_VALUE, "glCopyImageSubData(%sLevel = %u)", "dst", dst_level);
            return;
        }
        // The width and height passed here are still in source texels; the converted destination
        // size served the bounds check alone. Without the hook the loop copies nothing and records
        // no error.
        if (ctx->driver.CopyImageSubData != nullptr)
            ctx->driver.CopyImageSubData(ctx, si, nullptr, src_x, src_y, ss, di, nullptr, dst_x, dst_y, ds, width,
                                         height);
    }
}

}  // namespace

void GLAPIENTRY _vorn_CopyImageSubData(GLuint src_name, GLenum src_target, GLint src_level, GLint src_x, GLint src_y,
                                       GLint src_z, GLuint dst_name, GLenum dst_target, GLint dst_level, GLint dst_x,
                                       GLint dst_y, GLint dst_z, GLsizei width, GLsizei height, GLsizei depth) {
    gl_context_record *ctx = vorn_current();
    if (!ctx->extensions.ARB_copy_image) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glCopyImageSubData(extension not available)");
        return;
    }
    // Both records start zeroed. When copy_image returns before it reaches an operand, that
    // temporary is null and the cleanup below skips it.
    copy_image_operand src{}, dst{};
    copy_image(ctx, src_name, src_target, src_level, src_x, src_y, src_z, dst_name, dst_target, dst_level, dst_x,
               dst_y, dst_z, width, height, depth, src, dst);
    // The wrappers of renderbuffer operands live for this call only.
    for (gl_tex_object *t : {src.temporary, dst.temporary})
        if (t != nullptr) ctx->driver.DeleteTexture(ctx, t);
}
