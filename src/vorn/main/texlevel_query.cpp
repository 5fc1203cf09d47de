// Texture level queries: glGetTex(ture)LevelParameterfv/iv over one image, or over the buffer
// of a buffer texture.
#include "vorn/main/texlevel_query.h"

#include "vorn/main/buffer_object.h"
#include "vorn/main/context.h"
#include "vorn/main/enums.h"
#include "vorn/main/errors.h"
#include "vorn/main/format_classes.h"
#include "vorn/main/formats.h"
#include "vorn/main/texcompress.h"
#include "vorn/main/texture_image.h"
#include "vorn/main/texture_object.h"

namespace {

// The call names of the messages: "glGetTex%sLevelParameter%cv" with "" or "ture".
struct level_call {
    const char *infix;
    char kind;  // 'f' or 'i'
};

// Decides whether a target can be queried in this context. It records no error itself; its two
// callers do that. The by_name flag changes a single answer: GL_TEXTURE_CUBE_MAP as a whole is
// accepted for a named texture, while the target forms have to pick one face, such as
// GL_TEXTURE_CUBE_MAP_NEGATIVE_Y.
bool _vorn_level_query_target_ok(const gl_context_record *ctx, GLenum target, bool by_name) {
    const gl_extensions &e = ctx->extensions;
    switch (target) {
    case GL_TEXTURE_1D: case GL_TEXTURE_2D: case GL_TEXTURE_3D: case GL_PROXY_TEXTURE_1D: case GL_PROXY_TEXTURE_2D:
    case GL_PROXY_TEXTURE_3D: return true;
    case GL_TEXTURE_RECTANGLE: case GL_PROXY_TEXTURE_RECTANGLE: return e.ARB_texture_rectangle;
    case GL_PROXY_TEXTURE_CUBE_MAP: return e.ARB_texture_cube_map;
    case GL_TEXTURE_CUBE_MAP: return by_name && e.ARB_texture_cube_map;
    case GL_TEXTURE_1D_ARRAY: case GL_PROXY_TEXTURE_1D_ARRAY: case GL_TEXTURE_2D_ARRAY: case GL_PROXY_TEXTURE_2D_ARRAY:
        return e.EXT_texture_array;
    // Buffer textures pass only in a core context of version 3.1 or later, so in a compatibility
    // context both query forms answer GL_INVALID_ENUM for them.
    case GL_TEXTURE_BUFFER: return ctx->api == API_OPENGL_CORE && ctx->version >= 31;
    case GL_TEXTURE_CUBE_MAP_ARRAY: case GL_PROXY_TEXTURE_CUBE_MAP_ARRAY: return e.ARB_texture_cube_map_array;
    case GL_TEXTURE_2D_MULTISAMPLE: case GL_PROXY_TEXTURE_2D_MULTISAMPLE: case GL_TEXTURE_2D_MULTISAMPLE_ARRAY:
    case GL_PROXY_TEXTURE_2D_MULTISAMPLE_ARRAY: return e.ARB_texture_multisample;
    // The single cube faces arrive here, because each face has its own image; whatever is left is
    // refused.
    default: return _vorn_is_cube_face(target) && e.ARB_texture_cube_map;
    }
}

// Luminance and intensity sizes: the format's bits, or for formats that hold them in red
// and green the smaller of those.
GLint luminance_bits(int32_t format, GLenum pname) {
    const int bits = _vorn_get_format_bits(format, pname);
    // A format that reports its own luminance or intensity bits is answered directly; zero means
    // the value has to be derived from the colour channels.
    if (bits != 0) return bits;
    const int r = _vorn_get_format_bits(format, GL_TEXTURE_RED_SIZE), g = _vorn_get_format_bits(format, GL_TEXTURE_GREEN_SIZE);
    // With 8 red bits and 16 green bits the answer is 8. A format with no green bits gives 0,
    // since the smaller count wins.
    return r < g ? r : g;
}

// The two helpers below return one of these instead of recording errors, so that
// _vorn_level_param_query can put the right call name in the message. On either bad value nothing
// has been written to out.
enum class answer { ok, bad_enum, bad_operation };

// Answers a pname from one stored image. The level must already be in range and the target must
// not be the whole cube map, because both are used as array indices here without a check;
// _vorn_level_param_query sees to both.
answer level_param_of_image(gl_context_record *ctx, const gl_tex_object *obj, GLenum target, GLint level,
                            GLenum pname, GLint *out) {
    const bool compat = ctx->api == API_OPENGL_COMPAT;
    const gl_extensions &e = ctx->extensions;
    // Stands in for a level that has no image yet, so that the switch needs no null checks: sizes,
    // border and samples read as 0 and the internal format as GL_RGBA.
    gl_tex_image blank{};
    blank.internal_format = GL_RGBA;
    // Cube faces are consecutive enums, so the face index is the distance from positive X:
    // GL_TEXTURE_CUBE_MAP_NEGATIVE_Y gives 3. Other targets keep their images in slot 0.
    const gl_tex_image *found = obj->images[_vorn_is_cube_face(target) ? target - GL_TEXTURE_CUBE_MAP_POSITIVE_X : 0][level];
    // An image record that exists but has no stored format counts as undefined too.
    const gl_tex_image *image = found != nullptr && found->format != VORN_FORMAT_NONE ? found : &blank;
    const int32_t format = static_cast<int32_t>(image->format);
    const bool compressed = _vorn_format_is_block_compressed(format);
    // Tests the base format, not the stored one. A driver may store RGB in a format that has alpha
    // bits, and the alpha size must still read 0 then.
    const auto channel = [&](GLenum p) { return _vorn_base_format_has_channel(image->base_format, p); };
    switch (pname) {
    case GL_TEXTURE_WIDTH: *out = static_cast<GLint>(image->width); return answer::ok;
    case GL_TEXTURE_HEIGHT: *out = static_cast<GLint>(image->height); return answer::ok;
    case GL_TEXTURE_DEPTH: *out = static_cast<GLint>(image->depth); return answer::ok;
    case GL_TEXTURE_INTERNAL_FORMAT:
        if (compressed) {
            *out = static_cast<GLint>(_vorn_compressed_format_to_glenum(ctx, format));
        } else {
            // The image is not stored compressed, though the application may have asked for a
            // compressed internal format. In that case the base format is reported, so the answer
            // does not claim a compression that is not there; a zero base means the requested
            // format is returned as it was given.
            const GLenum base = _vorn_base_of_compressed_internal_format(static_cast<GLenum>(image->internal_format));
            *out = base != 0 ? static_cast<GLint>(base) : image->internal_format;
        }
        return answer::ok;
    case GL_TEXTURE_BORDER:
        if (!compat) return answer::bad_enum;
        *out = static_cast<GLint>(image->border);
        return answer::ok;
    case GL_TEXTURE_RED_SIZE: case GL_TEXTURE_GREEN_SIZE: case GL_TEXTURE_BLUE_SIZE: case GL_TEXTURE_ALPHA_SIZE:
        *out = channel(pname) ? _vorn_get_format_bits(format, pname) : 0;
        return answer::ok;
    case GL_TEXTURE_LUMINANCE_SIZE: case GL_TEXTURE_INTENSITY_SIZE:
        if (!compat) return answer::bad_enum;
        *out = channel(pname) ? luminance_bits(format, pname) : 0;
        return answer::ok;
    // Depth and stencil sizes come straight from the stored format, without the base format test
    // that the colour sizes go through.
    case GL_TEXTURE_DEPTH_SIZE:
        if (!e.ARB_depth_texture) return answer::bad_enum;
        *out = _vorn_get_format_bits(format, pname);
        return answer::ok;
    case GL_TEXTURE_STENCIL_SIZE: *out = _vorn_get_format_bits(format, pname); return answer::ok;
    case GL_TEXTURE_SHARED_SIZE:
        // The shared exponent size is known from version 3.0 on, or earlier through the extension.
        if (ctx->version < 30 && !e.EXT_texture_shared_exponent) return answer::bad_enum;
        *out = format == VORN_FORMAT_R9G9B9E5_FLOAT ? 5 : 0;
        return answer::ok;
    case GL_TEXTURE_COMPRESSED_IMAGE_SIZE:
        // A byte size exists only for a real compressed image. Uncompressed images and proxy
        // targets are a GL_INVALID_OPERATION and not a bad pname, because the pname itself is
        // valid.
        if (!compressed || _vorn_is_proxy_target(target)) return answer::bad_operation;
        *out = static_cast<GLint>(_vorn_image_byte_size(format, static_cast<int>(image->width),
                                                        static_cast<int>(image->height),
                                                        static_cast<int>(image->depth)));
        return answer::ok;
    case GL_TEXTURE_COMPRESSED: *out = compressed ? 1 : 0; return answer::ok;
    // Luminance and intensity types must pass two tests: the compatibility profile here, then
    // ARB_texture_float after the fall through.
    case GL_TEXTURE_LUMINANCE_TYPE: case GL_TEXTURE_INTENSITY_TYPE:
        if (!compat) return answer::bad_enum;
        [[fallthrough]];
    case GL_TEXTURE_RED_TYPE: case GL_TEXTURE_GREEN_TYPE: case GL_TEXTURE_BLUE_TYPE: case GL_TEXTURE_ALPHA_TYPE:
    case GL_TEXTURE_DEPTH_TYPE:
        if (!e.ARB_texture_float) return answer::bad_enum;
        *out = channel(pname) ? static_cast<GLint>(_vorn_format_datatype_of(format)) : GL_NONE;
        return answer::ok;
    case GL_TEXTURE_SAMPLES:
        if (!e.ARB_texture_multisample) return answer::bad_enum;
        *out = static_cast<GLint>(image->num_samples);
        return answer::ok;
    case GL_TEXTURE_FIXED_SAMPLE_LOCATIONS:
        if (!e.ARB_texture_multisample) return answer::bad_enum;
        *out = image->fixed_sample_locations ? 1 : 0;
        return answer::ok;
    default: return answer::bad_enum;
    }
}

// Answers for a buffer texture, which has no images: the values come from the attached buffer and
// the format and range kept in the texture object. The level plays no part.
answer level_param_of_buffer(const gl_context_record *ctx, const gl_tex_object *obj, GLenum pname, GLint *out) {
    const gl_buffer *b = obj->buffer;
    // With no buffer attached, the internal format answers 1 and the other pnames 0. This comes
    // before the switch, so the extension checks below do not apply then.
    if (b == nullptr || b->name == 0) {
        *out = pname == GL_TEXTURE_INTERNAL_FORMAT ? 1 : 0;
        return answer::ok;
    }
    const int32_t format = static_cast<int32_t>(obj->buffer_format);
    const GLenum base = _vorn_format_base_format_of(format);
    // Worked out once for the size and type cases below. The inner switch passes on only pnames
    // that stand for a channel; the others give false without a call to the channel test.
    const bool has_channel = [&] {
        switch (pname) {
        case GL_TEXTURE_RED_SIZE: case GL_TEXTURE_GREEN_SIZE: case GL_TEXTURE_BLUE_SIZE: case GL_TEXTURE_ALPHA_SIZE:
        case GL_TEXTURE_LUMINANCE_SIZE: case GL_TEXTURE_INTENSITY_SIZE: case GL_TEXTURE_RED_TYPE:
        case GL_TEXTURE_GREEN_TYPE: case GL_TEXTURE_BLUE_TYPE: case GL_TEXTURE_ALPHA_TYPE:
        case GL_TEXTURE_LUMINANCE_TYPE: case GL_TEXTURE_INTENSITY_TYPE: case GL_TEXTURE_DEPTH_TYPE:
            return _vorn_base_format_has_channel(base, pname);
        default: return false;
        }
    }();
    switch (pname) {
    case GL_TEXTURE_WIDTH: *out = static_cast<GLint>(b->size); return answer::ok;
    case GL_TEXTURE_HEIGHT: case GL_TEXTURE_DEPTH: case GL_TEXTURE_BORDER: case GL_TEXTURE_COMPRESSED:
    case GL_TEXTURE_SHARED_SIZE: *out = 0; return answer::ok;
    case GL_TEXTURE_INTERNAL_FORMAT: *out = static_cast<GLint>(obj->buffer_internal_format); return answer::ok;
    // A negative format has no bit counts to look up, so the size cases test for it before they
    // call the format helpers, and answer 0.
    case GL_TEXTURE_RED_SIZE: case GL_TEXTURE_GREEN_SIZE: case GL_TEXTURE_BLUE_SIZE: case GL_TEXTURE_ALPHA_SIZE:
        *out = has_channel && format >= 0 ? _vorn_get_format_bits(format, pname) : 0;
        return answer::ok;
    case GL_TEXTURE_LUMINANCE_SIZE: case GL_TEXTURE_INTENSITY_SIZE:
        *out = has_channel && format >= 0 ? luminance_bits(format, pname) : 0;
        return answer::ok;
    case GL_TEXTURE_DEPTH_SIZE: case GL_TEXTURE_STENCIL_SIZE:
        *out = format >= 0 ? _vorn_get_format_bits(format, pname) : 0;
        return answer::ok;
    case GL_TEXTURE_RED_TYPE: case GL_TEXTURE_GREEN_TYPE: case GL_TEXTURE_BLUE_TYPE: case GL_TEXTURE_ALPHA_TYPE:
    case GL_TEXTURE_LUMINANCE_TYPE: case GL_TEXTURE_INTENSITY_TYPE: case GL_TEXTURE_DEPTH_TYPE:
        if (!ctx->extensions.ARB_texture_float) return answer::bad_enum;
        *out = has_channel && format >= 0 ? static_cast<GLint>(_vorn_format_datatype_of(format)) : GL_NONE;
        return answer::ok;
    // A buffer texture is never compressed, so this is the same GL_INVALID_OPERATION that an
    // uncompressed image gives.
    case GL_TEXTURE_COMPRESSED_IMAGE_SIZE: return answer::bad_operation;
    case GL_TEXTURE_BUFFER_DATA_STORE_BINDING: *out = static_cast<GLint>(b->name); return answer::ok;
    case GL_TEXTURE_BUFFER_OFFSET:
        if (!ctx->extensions.ARB_texture_buffer_range) return answer::bad_enum;
        *out = static_cast<GLint>(obj->buffer_offset);
        return answer::ok;
    // A stored size of -1 means the whole buffer, and the answer then follows the buffer's present
    // size: for a 4096-byte buffer it is 4096, while an explicit range of 256 answers 256.
    case GL_TEXTURE_BUFFER_SIZE:
        if (!ctx->extensions.ARB_texture_buffer_range) return answer::bad_enum;
        *out = static_cast<GLint>(obj->buffer_size == -1 ? b->size : obj->buffer_size);
        return answer::ok;
    default: return answer::bad_enum;
    }
}

// False after an error; nothing is written then.
bool _vorn_level_param_query(gl_context_record *ctx, const gl_tex_object *obj, GLenum target, GLint level, GLenum pname,
                             GLint *out, level_call call) {
    if (ctx->texture.active_unit >= static_cast<uint32_t>(ctx->limits.max_combined_texture_image_units)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION,
                           "glGetTex%sLevelParameter%cv(current unit >= max combined texture units)", call.infix,
                           call.kind);
        return false;
    }
    // Besides giving the GL error, this bound keeps the level usable as an index into the image
    // array.
    if (level < 0 || level >= _vorn_max_texture_levels(ctx, target)) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glGetTex%sLevelParameter%cv(level out of range)", call.infix,
                           call.kind);
        return false;
    }
    // Only the by-name form can bring the whole cube map this far, and it is answered from the
    // positive X face. The level limit above was taken from the original target.
    const GLenum face_target = target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X : target;
    const answer a = target == GL_TEXTURE_BUFFER ? level_param_of_buffer(ctx, obj, pname, out)
                                                 : level_param_of_image(ctx, obj, face_target, level, pname, out);
    if (a == answer::ok) return true;
    // The helpers have only two ways to fail, so whatever is not bad_enum is reported as
    // GL_INVALID_OPERATION.
    _vorn_record_error(ctx, a == answer::bad_enum ? GL_INVALID_ENUM : GL_INVALID_OPERATION,
                       "glGetTex%sLevelParameter%cv(pname=%s)", call.infix, call.kind, enum_name(pname));
    return false;
}

// Path of the two glGetTexLevelParameter calls. The target is checked before the texture is looked
// up, and a null texture ends the call without a further error from here.
bool by_target(GLenum target, GLint level, GLenum pname, GLint *out, char kind) {
    gl_context_record *ctx = vorn_current();
    if (!_vorn_level_query_target_ok(ctx, target, false)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glGetTex%sLevelParameter%cv(target=%s)", "", kind, enum_name(target));
        return false;
    }
    const gl_tex_object *obj = _vorn_get_current_tex_object(ctx, target);
    return obj != nullptr && _vorn_level_param_query(ctx, obj, target, level, pname, out, {"", kind});
}

// Path of the two glGetTextureLevelParameter calls. The target comes from the texture object, so
// an unsuitable one is reported only after the name has been found.
bool by_name(GLuint texture, GLint level, GLenum pname, GLint *out, char kind) {
    gl_context_record *ctx = vorn_current();
    const gl_tex_object *obj = _vorn_lookup_texture(ctx, texture);
    if (obj == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(texture)",
                           kind == 'f' ? "glGetTextureLevelParameterfv" : "glGetTextureLevelParameteriv");
        return false;
    }
    if (!_vorn_level_query_target_ok(ctx, obj->target, true)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glGetTex%sLevelParameter%cv(target=%s)", "ture", kind,
                           enum_name(obj->target));
        return false;
    }
    return _vorn_level_param_query(ctx, obj, obj->target, level, pname, out, {"ture", kind});
}

}  // namespace

// The four entry points share one pattern: the query fills a local integer and params is written
// only on success, so the caller's memory keeps its contents after an error. The float forms
// convert that integer, and values above 2^24 may be rounded.
void GLAPIENTRY _vorn_GetTexLevelParameterfv(GLenum target, GLint level, GLenum pname, GLfloat *params) {
    GLint v = 0;
    if (by_target(target, level, pname, &v, 'f')) *params = static_cast<GLfloat>(v);
}
void GLAPIENTRY _vorn_GetTexLevelParameteriv(GLenum target, GLint level, GLenum pname, GLint *params) {
    GLint v = 0;
    if (by_target(target, level, pname, &v, 'i')) *params = v;
}
void GLAPIENTRY _vorn_GetTextureLevelParameterfv(GLuint texture, GLint level, GLenum pname, GLfloat *params) {
    GLint v = 0;
    if (by_name(texture, level, pname, &v, 'f')) *params = static_cast<GLfloat>(v);
}
void GLAPIENTRY _vorn_GetTextureLevelParameteriv(GLuint texture, GLint level, GLenum pname, GLint *params) {
    GLint v = 0;
    if (by_name(texture, level, pname, &v, 'i')) *params = v;
}
