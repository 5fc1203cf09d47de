// Texture copies from the read framebuffer: glCopyTexImage1D/2D define an image, the
// glCopyTex(ture)SubImage family replaces a region; the core validates and clips, the
// driver's CopyTexSubImage hook moves the pixels.
#include "dispatch/dispatch_protos.h"
#include "vorn/main/context.h"
#include "vorn/main/enums.h"
#include "vorn/main/errors.h"
#include "vorn/main/extensions.h"
#include "vorn/main/fbobject.h"
#include "vorn/main/format_classes.h"
#include "vorn/main/formats.h"
#include "vorn/main/object_common.h"
#include "vorn/main/readpix.h"
#include "vorn/main/state_update.h"
#include "vorn/main/teximage.h"
#include "vorn/main/texture_image.h"
#include "vorn/main/texture_object.h"

namespace {

// Copies pixels from the read framebuffer into a texture image, either by defining the image anew
// or by overwriting part of an existing one. Both paths start with prologue, which brings pending
// work and state up to date, then run their own list of checks, and do the texture work under the
// texture lock. The rectangle travels as a copy_region holding the destination offsets and the
// source rectangle, so that clipping can move both together. clip_copy_region and
// _vorn_copy_by_slice are shared by the two paths. The public entry points at the end just pack
// their arguments and choose between the bound texture and one given by name.
struct copy_region {
    GLint xoffset, yoffset, zoffset;
    GLint x, y;
    GLsizei width, height;
};

// Clips the source rectangle to the read framebuffer, moving the destination with it; false
// when nothing is left. Sums are taken in 64 bits; a rectangle wholly left of or below the
// framebuffer ends before the destination moves (a start near INT_MIN would overflow it).
bool clip_copy_region(const gl_frame_buffer *fb, copy_region *r) {
    if (int64_t{r->x} + r->width <= 0 || int64_t{r->y} + r->height <= 0) return false;
    // The part cut from the left of the source is skipped in the destination too, so the remaining
    // pixels land where they would have without clipping. With x = -3, width = 10 and xoffset = 2,
    // the result is x = 0, width = 7 and xoffset = 5.
    if (r->x < 0) {
        r->xoffset -= r->x;
        r->width += r->x;
        r->x = 0;
    }
    if (r->y < 0) {
        r->yoffset -= r->y;
        r->height += r->y;
        r->y = 0;
    }
    // On the far side the size shrinks and the offsets stay. With a framebuffer 100 wide, x = 95
    // and width = 10 leave 5. A start beyond the edge, such as x = 120, gives -20, which the final
    // test turns into false.
    if (int64_t{r->x} + r->width > fb->width) r->width = static_cast<GLsizei>(int64_t{fb->width} - r->x);
    if (int64_t{r->y} + r->height > fb->height) r->height = static_cast<GLsizei>(int64_t{fb->height} - r->y);
    return r->width > 0 && r->height > 0;
}

// The image's own format decides the source: with depth bits the depth attachment is read,
// otherwise the colour read buffer. The result can be null, which _vorn_copy_by_slice accepts by
// copying nothing.
gl_render_buffer *copy_source(gl_context_record *ctx, const gl_tex_image *image) {
    gl_frame_buffer *fb = ctx->read_buffer;
    if (_vorn_get_format_bits(static_cast<int32_t>(image->format), GL_DEPTH_BITS) > 0)
        return fb->attachment[BUFFER_INDEX_DEPTH].renderbuffer;
    return fb->color_read_renderbuffer;
}

// Hands the clipped region to the driver; 1D array images one row per layer.
void _vorn_copy_by_slice(gl_context_record *ctx, gl_tex_image *image, GLuint dims, gl_render_buffer *rb,
                         const copy_region &r) {
    if (ctx->driver.CopyTexSubImage == nullptr || rb == nullptr) return;
    // In a 1D array the destination y is a layer, so each source row goes out as a copy one row
    // high with the layer passed as the slice. With yoffset = 2, y = 10 and height = 3, rows 10,
    // 11 and 12 go to layers 2, 3 and 4.
    if (image->tex_object->target == GL_TEXTURE_1D_ARRAY) {
        for (GLsizei i = 0; i < r.height; ++i)
            ctx->driver.CopyTexSubImage(ctx, 2, image, r.xoffset, 0, r.yoffset + i, rb, r.x, r.y + i, r.width, 1);
        return;
    }
    ctx->driver.CopyTexSubImage(ctx, dims, image, r.xoffset, r.yoffset, r.zoffset, rb, r.x, r.y, r.width, r.height);
}

// Must run before the checks. They read ctx->read_buffer and its colour read renderbuffer, which
// could be out of date while buffer changes are pending. Stored vertices are flushed first so that
// earlier drawing comes before the copy.
void prologue(gl_context_record *ctx) {
    vorn_flush_stored_vertices(ctx);
    if (ctx->new_state & (DIRTY_BUFFERS | DIRTY_PIXEL)) _vorn_update_state(ctx);
}

// The checks of a user read framebuffer shared by both copy families.
bool read_framebuffer_usable(gl_context_record *ctx, const char *fmt_incomplete, const char *fmt_multisample,
                             const char *name, GLuint dims) {
    gl_frame_buffer *fb = ctx->read_buffer;
    // Name 0 is the window system's framebuffer, which skips the completeness and sample tests
    // made for framebuffer objects.
    if (fb->name == 0) return true;
    // A status of 0 means that completeness has not been worked out yet, so the test runs now and
    // its result is read right after.
    if (fb->status == 0) _vorn_framebuffer_completeness_test(ctx, fb);
    if (fb->status != GL_FRAMEBUFFER_COMPLETE) {
        // The two callers use different message formats: one takes the caller's name as a string,
        // the other the number of dimensions. A null name selects the second, so the format
        // strings passed in must match that choice.
        if (name != nullptr) _vorn_record_error(ctx, GL_INVALID_FRAMEBUFFER_OPERATION, fmt_incomplete, name);
        else _vorn_record_error(ctx, GL_INVALID_FRAMEBUFFER_OPERATION, fmt_incomplete, dims);
        return false;
    }
    if (fb->visual.samples > 0) {
        if (name != nullptr) _vorn_record_error(ctx, GL_INVALID_OPERATION, fmt_multisample, name);
        else _vorn_record_error(ctx, GL_INVALID_OPERATION, fmt_multisample, dims);
        return false;
    }
    return true;
}

// Both ranges include their end values. The check for ES 3 contexts in copyteximage_error_check
// uses this to refuse such internal formats as the target of a copy.
bool is_snorm_enum(GLenum f) { return (f >= 0x8F90 && f <= 0x8F9B) || (f >= 0x9010 && f <= 0x901B); }

// True when an error was recorded.
bool copyteximage_error_check(gl_context_record *ctx, GLuint dims, GLenum target, GLint level, GLenum internal_format,
                              GLint border) {
    const int d = static_cast<int>(dims);
    // Returns at the first failure, so the order of the tests decides which error is recorded.
    // Some tests also prepare for later ones, such as the null test of the source renderbuffer
    // before its formats are read.
    if (!_vorn_legal_texsubimage_target(ctx, dims, target, false)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glCopyTexImage%uD(target=%s)", dims, enum_name(target));
        return true;
    }
    if (level < 0 || level >= _vorn_max_texture_levels(ctx, target)) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glCopyTexImage%dD(level=%d)", d, level);
        return true;
    }
    if (!read_framebuffer_usable(ctx, "glCopyTexImage%dD(invalid readbuffer)", "glCopyTexImage%dD(multisample FBO)",
                                 nullptr, dims))
        return true;
    // A border of 0 is accepted everywhere. A border of 1 needs a compatibility context and a
    // target other than a rectangle texture.
    if (border < 0 || border > 1 || (border == 1 && (ctx->api != API_OPENGL_COMPAT || target == GL_TEXTURE_RECTANGLE))) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glCopyTexImage%dD(border=%d)", d, border);
        return true;
    }
    // Before ES 3.0 just the five unsized formats listed below are accepted. In other contexts the
    // test rests on the base format alone, where a negative result means that the internal format
    // is not known.
    const bool es_below_30 = ctx->api == API_OPENGLES || (ctx->api == API_OPENGLES2 && ctx->version < 30);
    const GLint base = _vorn_base_internal_format(ctx, static_cast<GLint>(internal_format));
    if ((es_below_30 && internal_format != GL_ALPHA && internal_format != GL_RGB && internal_format != GL_RGBA &&
         internal_format != GL_LUMINANCE && internal_format != GL_LUMINANCE_ALPHA) ||
        base < 0) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glCopyTexImage%dD(internalFormat=%s)", d, enum_name(internal_format));
        return true;
    }
    const gl_render_buffer *rb = _vorn_source_renderbuffer_for_format(ctx, internal_format);
    if (rb == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glCopyTexImage%dD(read buffer)", d);
        return true;
    }
    const bool color = _vorn_gl_format_is_color(internal_format);
    const GLint rb_base = _vorn_base_internal_format(ctx, static_cast<GLint>(rb->internal_format));
    // The source must have a usable base format when a colour image is asked for. Depth and
    // stencil requests skip this test.
    if (color && rb_base <= 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glCopyTexImage%dD(internalFormat=%s)", d, enum_name(internal_format));
        return true;
    }
    // On ES a copy may drop components but not invent them: GL_RGB from a GL_RGBA buffer passes,
    // while GL_RGBA from a GL_RGB buffer is refused because 4 is more than 3. Depth formats are
    // refused on either side, and alpha or luminance-alpha needs a GL_RGBA source.
    if (vorn_is_gles(ctx)) {
        const GLenum b = static_cast<GLenum>(base), rbb = static_cast<GLenum>(rb_base);
        if (_vorn_base_format_component_count(b) > _vorn_base_format_component_count(rbb) || b == GL_DEPTH_COMPONENT ||
            b == GL_DEPTH_STENCIL || rbb == GL_DEPTH_COMPONENT || rbb == GL_DEPTH_STENCIL ||
            ((b == GL_ALPHA || b == GL_LUMINANCE_ALPHA) && rbb != GL_RGBA) || internal_format == GL_RGB9_E5) {
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "glCopyTexImage%dD(internalFormat=%s)", d,
                               enum_name(internal_format));
            return true;
        }
    }
    if (vorn_is_es3(ctx)) {
        const bool src_srgb = ctx->extensions.ARB_framebuffer_sRGB &&
                              _vorn_format_color_encoding(static_cast<int32_t>(rb->format)) == GL_SRGB;
        // An sRGB format is recognised by its linear counterpart being a different value:
        // GL_SRGB8_ALPHA8 maps to another format, while GL_RGBA8 maps to itself. Source and
        // destination must then agree, since this copy is not allowed to change the encoding.
        const bool dst_srgb = _vorn_gl_srgb_format_to_linear(internal_format) != internal_format;
        if (src_srgb != dst_srgb) {
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "glCopyTexImage%dD(srgb usage mismatch)", d);
            return true;
        }
        if (is_snorm_enum(internal_format)) {
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "glCopyTexImage%dD(internalFormat=%s)", d,
                               enum_name(internal_format));
            return true;
        }
    }
    if (!renderbuffer_exists(ctx, ctx->read_buffer, static_cast<GLenum>(base), true)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glCopyTexImage%dD(missing readbuffer)", d);
        return true;
    }
    if (color) {
        // Integer and non-integer colours do not mix in any API. The two tests after this one
        // apply to ES alone and also demand the same signedness and the same normalised or
        // non-normalised kind.
        const bool dst_int = _vorn_gl_format_is_integer(internal_format);
        const bool src_int = _vorn_gl_format_is_integer(rb->internal_format);
        if (dst_int != src_int) {
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "glCopyTexImage%dD(integer vs non-integer)", d);
            return true;
        }
        if (vorn_is_gles(ctx) && dst_int &&
            _vorn_gl_format_is_unsigned_integer(internal_format) != _vorn_gl_format_is_unsigned_integer(rb->internal_format)) {
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "glCopyTexImage%dD(signed vs unsigned integer)", d);
            return true;
        }
        if (vorn_is_gles(ctx) &&
            _vorn_is_unorm_color_internal_format(internal_format) != _vorn_is_unorm_color_internal_format(rb->internal_format)) {
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "glCopyTexImage%dD(unorm vs non-unorm)", d);
            return true;
        }
    }
    // A compressed internal format needs a target that can hold it, an encoder for it, since the
    // source pixels are uncompressed, and no border.
    if (_vorn_is_supported_compressed_format(ctx, internal_format)) {
        if (!_vorn_target_can_be_compressed(ctx, target, internal_format)) {
            _vorn_record_error(ctx, GL_INVALID_ENUM, "glCopyTexImage%dD(target)", d);
            return true;
        }
        if (_vorn_is_compressed_only_format(internal_format)) {
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "glCopyTexImage%dD(no compression for format)", d);
            return true;
        }
        if (border != 0) {
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "glCopyTexImage%dD(border!=0)", d);
            return true;
        }
    }
    // Storage that was fixed as immutable cannot be redefined, and this call would replace the
    // image. A null object passes here and ends the caller quietly later on.
    const gl_tex_object *obj = _vorn_get_current_tex_object(ctx, target);
    if (obj != nullptr && obj->immutable) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glCopyTexImage%dD(immutable texture)", d);
        return true;
    }
    return false;
}

// All refusals come before the lock is taken and before the old image is touched, so a rejected
// call leaves the texture as it was. Past that point the image is redefined: old storage released,
// fields set, new storage allocated, pixels copied.
void _vorn_copyteximage(gl_context_record *ctx, GLuint dims, GLenum target, GLint level, GLenum internal_format, GLint x,
                        GLint y, GLsizei width, GLsizei height, GLint border) {
    prologue(ctx);
    if (copyteximage_error_check(ctx, dims, target, level, internal_format, border)) return;
    const GLint ifmt = static_cast<GLint>(internal_format);
    if (!_vorn_legal_texture_dimensions(ctx, target, level, width, height, 1, border)) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glCopyTexImage%uD(invalid width or height)", dims);
        return;
    }
    gl_tex_object *obj = _vorn_get_current_tex_object(ctx, target);
    if (obj == nullptr) return;
    const uint32_t stored = _vorn_select_texture_format(ctx, obj, target, level, ifmt, 0, 0);
    // The result is not null here, because copyteximage_error_check made the same lookup and
    // already refused a missing source.
    const gl_render_buffer *src = _vorn_source_renderbuffer_for_format(ctx, internal_format);
    if (vorn_is_es3(ctx)) {
        if (_vorn_gl_format_is_base_format(internal_format) && src->internal_format == GL_RGB10_A2) {
            _vorn_record_error(ctx, GL_INVALID_OPERATION,
                               "glCopyTexImage%uD(Reading from GL_RGB10_A2 buffer and writing to unsized internal format)",
                               dims);
            return;
        }
        // With a sized format on ES 3, each channel present on both sides must keep its bit count.
        // A red channel of 8 bits in the chosen format against 10 in the source is refused, while
        // a channel with 0 bits on either side is passed over.
        if (!_vorn_gl_format_is_base_format(internal_format)) {
            for (GLenum bits : {GLenum{GL_RED_BITS}, GLenum{GL_GREEN_BITS}, GLenum{GL_BLUE_BITS}, GLenum{GL_ALPHA_BITS}}) {
                const int a = _vorn_get_format_bits(static_cast<int32_t>(stored), bits);
                const int b = _vorn_get_format_bits(static_cast<int32_t>(src->format), bits);
                if (a != 0 && b != 0 && a != b) {
                    _vorn_record_error(ctx, GL_INVALID_OPERATION, "glCopyTexImage%uD(componenet size changed in internal format)",
                                       dims);
                    return;
                }
            }
        }
    }
    // The driver is asked whether the image would fit while the existing one is still in place.
    // The sizes are the requested ones, before any border is taken off.
    if (ctx->driver.CheckProxyTexImage != nullptr &&
        !ctx->driver.CheckProxyTexImage(ctx, _vorn_proxy_target(ctx, target), level, stored, width, height, 1)) {
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glCopyTexImage%uD(image too large)", dims);
        return;
    }
    // When borders are not stored, the source rectangle shrinks to the interior. A 34 by 34 copy
    // at (0, 0) with border 1 becomes 32 by 32 at (1, 1). A 1D copy keeps its y and its height of
    // 1.
    if (border == 1 && ctx->limits.strip_texture_border) {
        x += 1;
        width -= 2;
        if (dims == 2) {
            y += 1;
            height -= 2;
        }
        border = 0;
    }
    // No path returns between here and the unlock at the end. Failures inside are handled by
    // nesting, so keep it that way or release the lock before leaving.
    _vorn_lock_texture(ctx);
    gl_tex_image *image = _vorn_texture_image_obtain(ctx, obj, target, level);
    if (image == nullptr) {
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glCopyTexImage%uD", dims);
    } else {
        // The old buffer is released before the next call overwrites the fields that describe it.
        ctx->driver.FreeTextureImageBuffer(ctx, image);
        _vorn_init_teximage_fields(ctx, image, width, height, 1, border, ifmt, stored);
        // A width or height of 0 is valid and defines an empty image: its fields are set, but
        // nothing is allocated or copied.
        if (width != 0 && height != 0) {
            if (!ctx->driver.AllocTextureImageBuffer(ctx, image)) {
                _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glCopyTexImage%uD", dims);
            } else {
                copy_region r{0, 0, 0, x, y, width, height};
                // Destination offsets start at 0 and move just through clipping, so texels whose
                // source lies outside the framebuffer are not written. The mipmap check follows
                // even when nothing was left to copy, because the level itself has been redefined.
                if (clip_copy_region(ctx->read_buffer, &r)) _vorn_copy_by_slice(ctx, image, dims, copy_source(ctx, image), r);
                _vorn_check_gen_mipmap(ctx, target, obj, level);
            }
        }
        // Runs after a failed allocation as well, since the image's fields have changed by then
        // and framebuffers using this texture must take notice.
        _vorn_update_fbo_texture(ctx, obj);
        _vorn_texture_object_mark_dirty(ctx, obj);
    }
    _vorn_unlock_texture(ctx);
}

// True when an error was recorded.
bool copytexsubimage_error_check(gl_context_record *ctx, GLuint dims, gl_tex_object *obj, GLenum target, GLint level,
                                 const copy_region &r, const char *caller) {
    // Expects the region as the application gave it, before border shifts and clipping, so that
    // the messages and limits refer to the caller's own numbers.
    if (!read_framebuffer_usable(ctx, "%s(invalid readbuffer)", "%s(multisample FBO)", caller, dims)) return true;
    if (level < 0 || level >= _vorn_max_texture_levels(ctx, target)) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(level=%d)", caller, level);
        return true;
    }
    if (obj == nullptr) {
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "%s()", caller);
        return true;
    }
    // A partial copy needs an image that already exists at this level, as this path does not
    // create or resize one.
    const gl_tex_image *image = _vorn_select_tex_image(obj, target, level);
    if (image == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(invalid texture image)", caller);
        return true;
    }
    if (_vorn_subtexture_dimensions_error(ctx, dims, image, r.xoffset, r.yoffset, r.zoffset, r.width, r.height, 1,
                                          caller))
        return true;
    const GLenum ifmt = static_cast<GLenum>(image->internal_format);
    // The image may be stored compressed as long as its format can be encoded from plain pixels.
    // Formats that accept just ready-made compressed data are refused.
    if (_vorn_format_is_block_compressed(static_cast<int32_t>(image->format)) && _vorn_is_compressed_only_format(ifmt)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(no compression for format)", caller);
        return true;
    }
    if (ifmt == GL_YCBCR_VORN) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s()", caller);
        return true;
    }
    if (!renderbuffer_exists(ctx, ctx->read_buffer, image->base_format, true)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(missing readbuffer, format=0x%x)", caller, image->base_format);
        return true;
    }
    if (_vorn_gl_format_is_color(ifmt)) {
        const gl_render_buffer *rb = ctx->read_buffer->color_read_renderbuffer;
        // A missing colour read buffer is reported under the same error as an integer mismatch.
        // Testing for null first also protects the format lookup beside it.
        if (rb == nullptr || _vorn_format_is_integer_color(static_cast<int32_t>(rb->format)) !=
                                 _vorn_format_is_integer_color(static_cast<int32_t>(image->format))) {
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(integer vs non-integer)", caller);
            return true;
        }
    }
    return false;
}

// Takes the region by value, so the shifts and clipping below do not reach the caller's copy.
void _vorn_copy_texture_sub_image(gl_context_record *ctx, GLuint dims, gl_tex_object *obj, GLenum target, GLint level,
                                  copy_region r, const char *caller) {
    prologue(ctx);
    if (copytexsubimage_error_check(ctx, dims, obj, target, level, r, caller)) return;
    _vorn_lock_texture(ctx);
    // The lookup is not tested again, because the checks above already refused a level without an
    // image.
    gl_tex_image *image = _vorn_select_tex_image(obj, target, level);
    const GLint b = static_cast<GLint>(image->border);
    // Public offsets count from the interior, while the stored image begins at its border. With
    // border 1, an offset of -1 becomes 0. Layer numbers have no border, so y of a 1D array and z
    // of 2D and cube map arrays stay as they are.
    r.xoffset += b;
    if (dims >= 2 && target != GL_TEXTURE_1D_ARRAY) r.yoffset += b;
    if (dims == 3 && target != GL_TEXTURE_2D_ARRAY && target != GL_TEXTURE_CUBE_MAP_ARRAY) r.zoffset += b;
    // Unlike the defining path, this one leaves the mipmap check out when clipping removed
    // everything, since no texel of the level has changed.
    if (clip_copy_region(ctx->read_buffer, &r)) {
        _vorn_copy_by_slice(ctx, image, dims, copy_source(ctx, image), r);
        _vorn_check_gen_mipmap(ctx, target, obj, level);
    }
    _vorn_unlock_texture(ctx);
}

// Decides which targets go with a copy of the given dimensions, by API and extensions.
// Two-dimensional copies name one cube face. A whole cube map is accepted just for
// three-dimensional copies by texture name, where zoffset selects the face.
bool legal_copy_sub_target(const gl_context_record *ctx, GLuint dims, GLenum target, bool by_name) {
    const gl_extensions &e = ctx->extensions;
    const bool desktop = vorn_is_desktop(ctx);
    switch (dims) {
    case 1: return target == GL_TEXTURE_1D && desktop;
    case 2:
        if (target == GL_TEXTURE_2D) return true;
        if (target == GL_TEXTURE_RECTANGLE) return desktop && e.ARB_texture_rectangle;
        if (_vorn_is_cube_face(target)) return e.ARB_texture_cube_map;
        return target == GL_TEXTURE_1D_ARRAY && desktop && e.EXT_texture_array;
    default:
        if (target == GL_TEXTURE_3D) return true;
        if (target == GL_TEXTURE_2D_ARRAY) return (desktop && e.EXT_texture_array) || vorn_is_es3(ctx);
        if (target == GL_TEXTURE_CUBE_MAP_ARRAY) return e.ARB_texture_cube_map_array;
        return by_name && target == GL_TEXTURE_CUBE_MAP;
    }
}

// The target is checked before the lookup, because it is what selects the bound texture. If no
// object is found the function returns without recording an error itself.
void copy_sub_by_target(GLuint dims, GLenum target, GLint level, copy_region r, const char *caller) {
    gl_context_record *ctx = vorn_current();
    if (!legal_copy_sub_target(ctx, dims, target, false)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "%s(invalid target %s)", caller, enum_name(target));
        return;
    }
    gl_tex_object *obj = _vorn_get_current_tex_object(ctx, target);
    if (obj == nullptr) return;
    _vorn_copy_texture_sub_image(ctx, dims, obj, target, level, r, caller);
}

void copy_sub_by_name(GLuint dims, GLuint texture, GLint level, copy_region r, const char *caller) {
    gl_context_record *ctx = vorn_current();
    gl_tex_object *obj = _vorn_lookup_texture_err(ctx, texture, caller);
    if (obj == nullptr) return;
    // The target comes from the object and not from the caller, so an error here means that the
    // texture's kind does not fit the number of dimensions of the function that was called.
    GLenum target = obj->target;
    if (!legal_copy_sub_target(ctx, dims, target, true)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "%s(invalid target %s)", caller, enum_name(target));
        return;
    }
    if (target == GL_TEXTURE_CUBE_MAP) {
        // A cube map copies into face zoffset as a two-dimensional image.
        if (r.zoffset < 0 || r.zoffset > 5) {
            _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(zoffset)", caller);
            return;
        }
        // The six face targets are consecutive values, so the offset can be added directly:
        // zoffset 3 gives GL_TEXTURE_CUBE_MAP_NEGATIVE_Y. zoffset is then cleared and dims set to
        // 2, since the face is a plain 2D image and the offset would otherwise count twice.
        target = GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(r.zoffset);
        r.zoffset = 0;
        dims = 2;
    }
    _vorn_copy_texture_sub_image(ctx, dims, obj, target, level, r, caller);
}

}  // namespace

void GLAPIENTRY _vorn_CopyTexImage1D(GLenum target, GLint level, GLenum internalformat, GLint x, GLint y,
                                     GLsizei width, GLint border) {
    // A 1D image is defined as one row, so the height is fixed at 1 and the shared path needs no
    // special case for it.
    _vorn_copyteximage(vorn_current(), 1, target, level, internalformat, x, y, width, 1, border);
}

void GLAPIENTRY _vorn_CopyTexImage2D(GLenum target, GLint level, GLenum internalformat, GLint x, GLint y,
                                     GLsizei width, GLsizei height, GLint border) {
    _vorn_copyteximage(vorn_current(), 2, target, level, internalformat, x, y, width, height, border);
}

void GLAPIENTRY _vorn_CopyTexSubImage1D(GLenum target, GLint level, GLint xoffset, GLint x, GLint y, GLsizei width) {
    // The one-row rectangle lets the shared clipping work unchanged: a y outside the read
    // framebuffer leaves nothing to copy.
    copy_sub_by_target(1, target, level, {xoffset, 0, 0, x, y, width, 1}, "glCopyTexSubImage1D");
}

void GLAPIENTRY _vorn_CopyTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y,
                                        GLsizei width, GLsizei height) {
    copy_sub_by_target(2, target, level, {xoffset, yoffset, 0, x, y, width, height}, "glCopyTexSubImage2D");
}

void GLAPIENTRY _vorn_CopyTexSubImage3D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint zoffset,
                                        GLint x, GLint y, GLsizei width, GLsizei height) {
    // The copy writes a single slice. zoffset picks the slice or layer, while width and height
    // describe the rectangle within it.
    copy_sub_by_target(3, target, level, {xoffset, yoffset, zoffset, x, y, width, height}, "glCopyTexSubImage3D");
}

void GLAPIENTRY _vorn_CopyTextureSubImage1D(GLuint texture, GLint level, GLint xoffset, GLint x, GLint y,
                                            GLsizei width) {
    copy_sub_by_name(1, texture, level, {xoffset, 0, 0, x, y, width, 1}, "glCopyTextureSubImage1D");
}

void GLAPIENTRY _vorn_CopyTextureSubImage2D(GLuint texture, GLint level, GLint xoffset, GLint yoffset, GLint x,
                                            GLint y, GLsizei width, GLsizei height) {
    copy_sub_by_name(2, texture, level, {xoffset, yoffset, 0, x, y, width, height}, "glCopyTextureSubImage2D");
}

void GLAPIENTRY _vorn_CopyTextureSubImage3D(GLuint texture, GLint level, GLint xoffset, GLint yoffset, GLint zoffset,
                                            GLint x, GLint y, GLsizei width, GLsizei height) {
    // This is the one entry point that accepts a whole cube map; copy_sub_by_name then turns
    // zoffset into a face.
    copy_sub_by_name(3, texture, level, {xoffset, yoffset, zoffset, x, y, width, height}, "glCopyTextureSubImage3D");
}
