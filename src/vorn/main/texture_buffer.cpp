// Buffer textures: the buffer-texture format table and the attachment of a buffer range to a
// GL_TEXTURE_BUFFER texture object.
#include "vorn/main/texture_buffer.h"

#include <cinttypes>

#include "vorn/main/buffer_binding.h"
#include "vorn/main/buffer_object.h"
#include "vorn/main/context.h"
#include "vorn/main/errors.h"
#include "vorn/main/formats.h"
#include "vorn/main/texture_object.h"

namespace {

// Which contexts may use a row of the format table; group_open turns this into a yes or no.
enum class texbuffer_group : uint8_t { compat, rgb32, all };

// One accepted internal format with the format stored for it. Lookups return 0 for "not allowed",
// so a row's own format must not be 0.
struct texbuffer_row {
    GLenum internal_format;
    uint32_t format;
    texbuffer_group group;
};

// Pastes the short name onto VORN_FORMAT_ and qualifies the group, which keeps the rows short. It
// is undefined right after the table.
#define ROW(gl, f, g) {gl, VORN_FORMAT_##f, texbuffer_group::g}
// The lookup scans from the top and stops at the first row with a matching internal format, so
// each internal format should appear once; a second row with another group would never be reached.
constexpr texbuffer_row kTexBufferFormats[] = {
    // Outside core profile only.
    ROW(GL_ALPHA8, A_UNORM8, compat), ROW(GL_ALPHA16, A_UNORM16, compat),
    ROW(GL_LUMINANCE8, L_UNORM8, compat), ROW(GL_LUMINANCE16, L_UNORM16, compat),
    ROW(GL_LUMINANCE8_ALPHA8, L8A8_UNORM, compat), ROW(GL_LUMINANCE16_ALPHA16, L16A16_UNORM, compat),
    ROW(GL_INTENSITY8, I_UNORM8, compat), ROW(GL_INTENSITY16, I_UNORM16, compat),
    ROW(GL_ALPHA32F_ARB, A_FLOAT32, compat), ROW(GL_INTENSITY32F_ARB, I_FLOAT32, compat),
    ROW(GL_LUMINANCE32F_ARB, L_FLOAT32, compat), ROW(GL_LUMINANCE_ALPHA32F_ARB, LA_FLOAT32, compat),
    ROW(GL_ALPHA16F_ARB, A_FLOAT16, compat), ROW(GL_INTENSITY16F_ARB, I_FLOAT16, compat),
    ROW(GL_LUMINANCE16F_ARB, L_FLOAT16, compat), ROW(GL_LUMINANCE_ALPHA16F_ARB, LA_FLOAT16, compat),
    ROW(GL_ALPHA32UI_EXT, A_UINT32, compat), ROW(GL_INTENSITY32UI_EXT, I_UINT32, compat),
    ROW(GL_LUMINANCE32UI_EXT, L_UINT32, compat), ROW(GL_LUMINANCE_ALPHA32UI_EXT, LA_UINT32, compat),
    ROW(GL_ALPHA16UI_EXT, A_UINT16, compat), ROW(GL_INTENSITY16UI_EXT, I_UINT16, compat),
    ROW(GL_LUMINANCE16UI_EXT, L_UINT16, compat), ROW(GL_LUMINANCE_ALPHA16UI_EXT, LA_UINT16, compat),
    ROW(GL_ALPHA8UI_EXT, A_UINT8, compat), ROW(GL_INTENSITY8UI_EXT, I_UINT8, compat),
    ROW(GL_LUMINANCE8UI_EXT, L_UINT8, compat), ROW(GL_LUMINANCE_ALPHA8UI_EXT, LA_UINT8, compat),
    ROW(GL_ALPHA32I_EXT, A_SINT32, compat), ROW(GL_INTENSITY32I_EXT, I_SINT32, compat),
    ROW(GL_LUMINANCE32I_EXT, L_SINT32, compat), ROW(GL_LUMINANCE_ALPHA32I_EXT, LA_SINT32, compat),
    ROW(GL_ALPHA16I_EXT, A_SINT16, compat), ROW(GL_INTENSITY16I_EXT, I_SINT16, compat),
    ROW(GL_LUMINANCE16I_EXT, L_SINT16, compat), ROW(GL_LUMINANCE_ALPHA16I_EXT, LA_SINT16, compat),
    ROW(GL_ALPHA8I_EXT, A_SINT8, compat), ROW(GL_INTENSITY8I_EXT, I_SINT8, compat),
    ROW(GL_LUMINANCE8I_EXT, L_SINT8, compat), ROW(GL_LUMINANCE_ALPHA8I_EXT, LA_SINT8, compat),
    // Core profile with the RGB32 extension only.
    ROW(GL_RGB32F, RGB_FLOAT32, rgb32), ROW(GL_RGB32UI, RGB_UINT32, rgb32), ROW(GL_RGB32I, RGB_SINT32, rgb32),
    // Every context.
    ROW(GL_RGBA8, R8G8B8A8_UNORM, all), ROW(GL_RGBA16, RGBA_UNORM16, all), ROW(GL_R8, R_UNORM8, all),
    ROW(GL_R16, R_UNORM16, all), ROW(GL_RG8, R8G8_UNORM, all), ROW(GL_RG16, R16G16_UNORM, all),
    ROW(GL_R16F, R_FLOAT16, all), ROW(GL_R32F, R_FLOAT32, all), ROW(GL_RG16F, RG_FLOAT16, all),
    ROW(GL_RG32F, RG_FLOAT32, all), ROW(GL_R8I, R_SINT8, all), ROW(GL_R8UI, R_UINT8, all),
    ROW(GL_R16I, R_SINT16, all), ROW(GL_R16UI, R_UINT16, all), ROW(GL_R32I, R_SINT32, all),
    ROW(GL_R32UI, R_UINT32, all), ROW(GL_RG8I, RG_SINT8, all), ROW(GL_RG8UI, RG_UINT8, all),
    ROW(GL_RG16I, RG_SINT16, all), ROW(GL_RG16UI, RG_UINT16, all), ROW(GL_RG32I, RG_SINT32, all),
    ROW(GL_RG32UI, RG_UINT32, all), ROW(GL_RGBA32F, RGBA_FLOAT32, all), ROW(GL_RGBA16F, RGBA_FLOAT16, all),
    ROW(GL_RGBA32UI, RGBA_UINT32, all), ROW(GL_RGBA16UI, RGBA_UINT16, all), ROW(GL_RGBA8UI, RGBA_UINT8, all),
    ROW(GL_RGBA32I, RGBA_SINT32, all), ROW(GL_RGBA16I, RGBA_SINT16, all), ROW(GL_RGBA8I, RGBA_SINT8, all),
};
#undef ROW

// Compat and rgb32 exclude each other, since one needs a context outside core profile and the
// other needs core. _vorn_texture_buffer_range refuses contexts outside core, so the compat rows
// matter to format lookups and not to attachments.
bool group_open(const gl_context_record *ctx, texbuffer_group g) {
    switch (g) {
    case texbuffer_group::compat: return ctx->api != API_OPENGL_CORE;
    case texbuffer_group::rgb32: return ctx->api == API_OPENGL_CORE && ctx->extensions.ARB_texture_buffer_object_rgb32;
    case texbuffer_group::all: return true;
    }
    // Reached only by a value outside the enumerators; such a group is treated as closed.
    return false;
}

// A real buffer for a non-zero name: true with *out set (null for name 0), false after the error.
bool find_buffer(gl_context_record *ctx, GLuint name, gl_buffer **out, const char *caller) {
    *out = nullptr;
    // Name 0 is a valid request to detach, so it succeeds with a null buffer. Callers must
    // therefore test both the result and the pointer.
    if (name == 0) return true;
    *out = _vorn_buffer_object_lookup_checked(ctx, name, caller);
    return *out != nullptr;
}

bool target_is_buffer(gl_context_record *ctx, GLenum target, const char *caller) {
    if (target == GL_TEXTURE_BUFFER) return true;
    _vorn_record_error(ctx, GL_INVALID_ENUM, "%s(texture target is not GL_TEXTURE_BUFFER)", caller);
    return false;
}

// Shared body of the calls that work on the texture bound to a target. The buffer name and range
// are tested before the texture is looked up, so with several bad arguments the buffer error is
// the one recorded.
void tex_buffer(GLenum target, GLenum internal_format, GLuint name, bool range, int64_t offset, int64_t size,
                const char *caller) {
    gl_context_record *ctx = vorn_current();
    if (!target_is_buffer(ctx, target, caller)) return;
    gl_buffer *b = nullptr;
    if (!find_buffer(ctx, name, &b, caller)) return;
    // The range is tested only when a buffer is attached. On a detach, offset and size are
    // ignored, whatever their values.
    if (b != nullptr && range && !_vorn_texbuffer_range_ok(ctx, b, offset, size, caller)) return;
    gl_tex_object *texture = _vorn_get_current_tex_object(ctx, GL_TEXTURE_BUFFER);
    if (texture == nullptr) {
        // Outside core profile the target has no binding: report why, as the attachment would.
        if (ctx->api != API_OPENGL_CORE) _vorn_texture_buffer_range(ctx, nullptr, internal_format, b, 0, 0, caller);
        return;
    }
    // A detach stores a zero range. A call without a range stores size -1, meaning the whole
    // buffer; no range call can store that, because _vorn_texbuffer_range_ok refuses sizes of 0
    // and below.
    if (b == nullptr) offset = size = 0;
    else if (!range) offset = 0, size = -1;
    _vorn_texture_buffer_range(ctx, texture, internal_format, b, offset, size, caller);
}

// Same steps as tex_buffer, but the texture comes from its name, so its target can only be tested
// once the object is found. An unknown name gives GL_INVALID_OPERATION, an object of another
// target GL_INVALID_ENUM.
void texture_buffer(GLuint texture_name, GLenum internal_format, GLuint name, bool range, int64_t offset,
                    int64_t size, const char *caller) {
    gl_context_record *ctx = vorn_current();
    gl_buffer *b = nullptr;
    if (!find_buffer(ctx, name, &b, caller)) return;
    if (b != nullptr && range && !_vorn_texbuffer_range_ok(ctx, b, offset, size, caller)) return;
    gl_tex_object *texture = _vorn_lookup_texture(ctx, texture_name);
    if (texture == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(texture)", caller);
        return;
    }
    if (!target_is_buffer(ctx, texture->target, caller)) return;
    if (b == nullptr) offset = size = 0;
    else if (!range) offset = 0, size = -1;
    _vorn_texture_buffer_range(ctx, texture, internal_format, b, offset, size, caller);
}

}  // namespace

// A matching row whose group is closed ends the search with 0, the same answer as for an unknown
// format.
uint32_t _vorn_texbuffer_format(const gl_context_record *ctx, GLenum internal_format) {
    for (const texbuffer_row &row : kTexBufferFormats)
        if (row.internal_format == internal_format) return group_open(ctx, row.group) ? row.format : 0;
    return 0;
}

// Table membership depends on the profile; this adds the extension tests by data type and by
// channels. GL_R32F, for example, is in the table for every context, but needs both
// ARB_texture_float and ARB_texture_rg here.
uint32_t _vorn_validate_texbuffer_format(const gl_context_record *ctx, GLenum internal_format) {
    const uint32_t format = _vorn_texbuffer_format(ctx, internal_format);
    if (format == 0) return 0;
    const int32_t id = static_cast<int32_t>(format);
    const GLenum type = _vorn_format_datatype_of(id);
    if ((type == GL_FLOAT || type == GL_HALF_FLOAT) && !ctx->extensions.ARB_texture_float) return 0;
    const GLenum base = _vorn_format_base_format_of(id);
    if ((base == GL_RED || base == GL_RG) && !ctx->extensions.ARB_texture_rg) return 0;
    if (base == GL_RGB && !ctx->extensions.ARB_texture_buffer_object_rgb32) return 0;
    return format;
}

bool _vorn_texbuffer_range_ok(gl_context_record *ctx, const gl_buffer *b, int64_t offset, int64_t size,
                              const char *caller) {
    // This test must come first: with offset known to be non-negative, the subtraction in the
    // buffer size test below cannot overflow.
    if (offset < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(offset=%" PRId64 " < 0)", caller, offset);
        return false;
    }
    if (size <= 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(size=%" PRId64 " <= 0)", caller, size);
        return false;
    }
    // Written as a subtraction because offset + size could overflow 64 bits. For a buffer of 1024
    // bytes and offset 256, size 768 passes and 769 fails. An offset past the end makes the right
    // side negative, so every positive size fails.
    if (size > b->size - offset) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(offset=%" PRId64 " + size=%" PRId64 " > buffer_size=%" PRId64 ")",
                           caller, offset, size, b->size);
        return false;
    }
    const int64_t alignment = ctx->limits.texture_buffer_offset_alignment;
    // An alignment limit of 0 turns the test off and also avoids a division by zero.
    if (alignment > 0 && offset % alignment != 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(invalid offset alignment)", caller);
        return false;
    }
    return true;
}

// Common end of all four entry points. Everything is checked before anything is changed, so a
// refused call leaves the old attachment whole. The offset and size are stored as given; testing
// them is the caller's job.
void _vorn_texture_buffer_range(gl_context_record *ctx, gl_tex_object *texture, GLenum internal_format,
                                gl_buffer *b, int64_t offset, int64_t size, const char *caller) {
    // This test must stay ahead of every use of texture: outside core profile tex_buffer passes a
    // null texture just to have this error recorded.
    if (ctx->api != API_OPENGL_CORE || !ctx->extensions.ARB_texture_buffer_object) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION,
                           "%s(ARB_texture_buffer_object is not implemented for the compatibility profile)", caller);
        return;
    }
    // The format is checked on a detach too, so detaching with a bad internal format is an error
    // and keeps the buffer attached.
    const uint32_t format = _vorn_validate_texbuffer_format(ctx, internal_format);
    if (format == 0) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "%s(internalFormat 0x%x)", caller, internal_format);
        return;
    }
    // Stored vertices belong to draws made before this call, so they are flushed while the old
    // attachment is still in place.
    vorn_flush_stored_vertices(ctx);
    _vorn_lock_texture(ctx);
    // The buffer, both formats and the range change under one lock, so another holder of the lock
    // does not see a new buffer with an old range. The reference is moved only when the buffer
    // differs.
    if (texture->buffer != b) _vorn_buffer_object_set_ref(ctx, &texture->buffer, b);
    texture->buffer_internal_format = internal_format;
    texture->buffer_format = format;
    texture->buffer_offset = offset;
    texture->buffer_size = size;
    _vorn_unlock_texture(ctx);
    ctx->driver_dirty_bits |= ctx->buffers.driver_flags.texture_buffer;
    // The bit is only ever added here; a detach does not remove it, so it tells that the buffer
    // was attached at some time, not that it still is.
    if (b != nullptr) b->usage_history |= VORN_BUFFER_USAGE_TEXTURE;
}

// Passes range as false, so the zero offset and size are placeholders that tex_buffer replaces.
void GLAPIENTRY _vorn_TexBuffer(GLenum target, GLenum internal_format, GLuint buffer) {
    tex_buffer(target, internal_format, buffer, false, 0, 0, "glTexBuffer");
}

void GLAPIENTRY _vorn_TexBufferRange(GLenum target, GLenum internal_format, GLuint buffer, GLintptr offset,
                                     GLsizeiptr size) {
    tex_buffer(target, internal_format, buffer, true, offset, size, "glTexBufferRange");
}

void GLAPIENTRY _vorn_TextureBuffer(GLuint texture, GLenum internal_format, GLuint buffer) {
    texture_buffer(texture, internal_format, buffer, false, 0, 0, "glTextureBuffer");
}

void GLAPIENTRY _vorn_TextureBufferRange(GLuint texture, GLenum internal_format, GLuint buffer, GLintptr offset,
                                         GLsizeiptr size) {
    texture_buffer(texture, internal_format, buffer, true, offset, size, "glTextureBufferRange");
}
