// glGetInternalformativ: validation, the driver's sample counts, and the bounded copy out.
#include "vorn/main/internalformat_query.h"

#include "vorn/main/context.h"
#include "vorn/main/enums.h"
#include "vorn/main/errors.h"
#include "vorn/main/fbobject.h"
#include "vorn/main/format_classes.h"

namespace {

// Renderbuffers are accepted in every context. The two multisample texture targets need either
// desktop GL with the extension or ES 3.1 and later.
bool target_accepted(const gl_context_record *ctx, GLenum target) {
    if (target == GL_RENDERBUFFER) return true;
    if (target != GL_TEXTURE_2D_MULTISAMPLE && target != GL_TEXTURE_2D_MULTISAMPLE_ARRAY) return false;
    return (vorn_is_desktop(ctx) && ctx->extensions.ARB_texture_multisample) ||
           (ctx->api == API_OPENGLES2 && ctx->version >= 31);
}

// A driver hook replaces the default answer completely. The result is capped at 16, the size of
// the counts array, so the copy loop of the caller cannot read past its end.
size_t sample_counts(gl_context_record *ctx, GLenum target, GLenum internal_format, int counts[16]) {
    const size_t n = ctx->driver.QuerySampleCounts != nullptr
                         ? ctx->driver.QuerySampleCounts(ctx, target, internal_format, counts)
                         : _vorn_default_sample_counts(ctx, target, internal_format, counts);
    return n < 16 ? n : 16;
}

}  // namespace

size_t _vorn_default_sample_counts(gl_context_record *, GLenum, GLenum, int samples[16]) {
    samples[0] = 1;
    return 1;
}

void GLAPIENTRY _vorn_GetInternalformativ(GLenum target, GLenum internal_format, GLenum pname, GLsizei buf_size,
                                          GLint *params) {
    gl_context_record *ctx = vorn_current();
    if (vorn_inside_begin_end(ctx)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "Inside glBegin/glEnd");
        return;
    }
    if (!ctx->extensions.ARB_internalformat_query) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glGetInternalformativ");
        return;
    }
    if (!target_accepted(ctx, target)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glGetInternalformativ(target=%s)", enum_name(target));
        return;
    }
    // The unsized GL_RGB and GL_RGBA are let through by name; every other format must have a
    // renderbuffer base format.
    if (internal_format != GL_RGB && internal_format != GL_RGBA &&
        _vorn_renderbuffer_base_format(ctx, internal_format) == 0) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glGetInternalformativ(internalformat=%s)", enum_name(internal_format));
        return;
    }
    if (buf_size < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glGetInternalformativ(target=%s)", enum_name(target));
        return;
    }
    int answer[16] = {};
    size_t count = 0;
    switch (pname) {
    case GL_SAMPLES: count = sample_counts(ctx, target, internal_format, answer); break;
    case GL_NUM_SAMPLE_COUNTS: {
        // ES 3.0 has no multisampled integer formats.
        const bool none = ctx->api == API_OPENGLES2 && ctx->version >= 30 && _vorn_gl_format_is_integer(internal_format);
        // The list itself goes to a scratch array, because only its length is the answer. Count is
        // 1 even when that length is 0, so the zero is still written out.
        int counts[16] = {};
        answer[0] = none ? 0 : static_cast<int>(sample_counts(ctx, target, internal_format, counts));
        count = 1;
        break;
    }
    default:
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glGetInternalformativ(pname=%s)", enum_name(pname));
        return;
    }
    // A null pointer with a non-zero size gives a warning and no GL error; with size 0 the call
    // quietly writes nothing.
    if (buf_size != 0 && params == nullptr) {
        _vorn_print_warning(ctx, "glGetInternalformativ(bufSize = %d, but params = NULL)", buf_size);
        return;
    }
    // The smaller of the two sizes wins: three sample counts with buf_size 2 write two values, and
    // entries of params beyond those copied keep their contents.
    for (size_t i = 0; i < count && i < static_cast<size_t>(buf_size); ++i) params[i] = answer[i];
}
