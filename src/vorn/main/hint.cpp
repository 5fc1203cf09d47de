// glHint, the multisample setters and the sample-count validation.
#include "vorn/main/hint.h"

#include "vorn/main/ff_api.h"
#include "vorn/main/ff_common.h"
#include "vorn/main/format_classes.h"
#include "vorn/main/framebuffer.h"
#include "vorn/main/state_update.h"

// Writes the defaults directly, without marking state dirty or calling the driver's Hint hook,
// unlike _vorn_Hint.
void _vorn_hint_state_init(gl_context_record *ctx) {
    gl_hint_state *h = &ctx->hint;
    h->hint_perspective_correction = GL_DONT_CARE;
    h->hint_point_smooth = GL_DONT_CARE;
    h->hint_line_smooth = GL_DONT_CARE;
    h->hint_polygon_smooth = GL_DONT_CARE;
    h->hint_fog = GL_DONT_CARE;
    h->hint_texture_compression = GL_DONT_CARE;
    h->hint_generate_mipmap = GL_DONT_CARE;
    h->hint_fragment_shader_derivative = GL_DONT_CARE;
}

// Multisampling starts enabled, as GL specifies. A coverage value of 1.0 and a mask with all bits
// set exclude no sample, should those two tests be switched on later.
void _vorn_multisample_state_init(gl_context_record *ctx) {
    gl_multisample_state *m = &ctx->multisample;
    m->multisample_enabled = 1;
    m->multisample_active = 0;
    m->sample_alpha_to_coverage = 0;
    m->sample_alpha_to_one = 0;
    m->sample_coverage = 0;
    m->sample_coverage_invert = 0;
    m->sample_shading = 0;
    m->sample_mask_enabled = 0;
    m->sample_coverage_value = 1.0f;
    m->min_sample_shading = 0.0f;
    m->sample_mask_value = 0xFFFFFFFFu;
}

namespace {

// One bit per API, so that hint_slot can test a target against a set of APIs with a single mask.
enum : uint32_t { API_C = 1, API_E1 = 2, API_E2 = 4, API_K = 8 };

// An API other than the three named ones counts as API_K.
uint32_t api_bit(const gl_context_record *ctx) {
    switch (ctx->api) {
    case API_OPENGL_COMPAT: return API_C;
    case API_OPENGLES: return API_E1;
    case API_OPENGLES2: return API_E2;
    default: return API_K;
    }
}

// Which APIs accept each hint target, and where it is stored.
GLenum *hint_slot(gl_context_record *ctx, GLenum target) {
    gl_hint_state *h = &ctx->hint;
    const uint32_t api = api_bit(ctx);
    switch (target) {
    case GL_PERSPECTIVE_CORRECTION_HINT: return (api & (API_C | API_E1)) ? &h->hint_perspective_correction : nullptr;
    case GL_POINT_SMOOTH_HINT: return (api & (API_C | API_E1)) ? &h->hint_point_smooth : nullptr;
    // Null tells _vorn_Hint that the target is not accepted. Here ES1 passes (2 & 11 is 2), while
    // ES2 does not (4 & 11 is 0).
    case GL_LINE_SMOOTH_HINT: return (api & (API_C | API_E1 | API_K)) ? &h->hint_line_smooth : nullptr;
    case GL_POLYGON_SMOOTH_HINT: return (api & (API_C | API_K)) ? &h->hint_polygon_smooth : nullptr;
    case GL_FOG_HINT: return (api & (API_C | API_E1)) ? &h->hint_fog : nullptr;
    case GL_GENERATE_MIPMAP_HINT: return (api & (API_C | API_E1 | API_E2)) ? &h->hint_generate_mipmap : nullptr;
    case GL_TEXTURE_COMPRESSION_HINT: return (api & (API_C | API_K)) ? &h->hint_texture_compression : nullptr;
    // The one target that depends on an extension as well as on the API.
    case GL_FRAGMENT_SHADER_DERIVATIVE_HINT:
        return ((api & (API_C | API_E2 | API_K)) && ctx->extensions.ARB_fragment_shader)
                   ? &h->hint_fragment_shader_derivative
                   : nullptr;
    default: return nullptr;
    }
}

}  // namespace

void GLAPIENTRY _vorn_Hint(GLenum target, GLenum mode) {
    gl_context_record *ctx = vorn_current();
    // The mode is checked before the target, so a call with both wrong reports the mode.
    if (mode != GL_DONT_CARE && mode != GL_FASTEST && mode != GL_NICEST) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glHint(mode)");
        return;
    }
    GLenum *slot = hint_slot(ctx, target);
    if (slot == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glHint(target)");
        return;
    }
    // Setting the current value again ends here, with no dirty state and no driver call.
    if (*slot == mode) return;
    // Runs after all checks and before the store, so a rejected call changes nothing and the
    // prologue still sees the old value.
    ff_prologue(ctx, DIRTY_HINT);
    *slot = mode;
    if (ctx->driver.Hint) ctx->driver.Hint(ctx, target, mode);
}

void GLAPIENTRY _vorn_SampleCoverage(GLfloat value, GLboolean invert) {
    gl_context_record *ctx = vorn_current();
    ff_prologue(ctx, DIRTY_MULTISAMPLE);
    // Out-of-range values are clamped, not rejected: 2.5 is stored as 1.0 and -1 as 0.0.
    ctx->multisample.sample_coverage_value = ff_clampf(value, 0.0f, 1.0f);
    ctx->multisample.sample_coverage_invert = invert;
}

void GLAPIENTRY _vorn_SampleMaski(GLuint index, GLbitfield mask) {
    gl_context_record *ctx = vorn_current();
    if (!ctx->extensions.ARB_texture_multisample) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glSampleMaski");
        return;
    }
    // Only mask word 0 is stored, which covers 32 samples, so any other index is an error.
    if (index != 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glSampleMaski(index)");
        return;
    }
    ff_prologue(ctx, DIRTY_MULTISAMPLE);
    ctx->multisample.sample_mask_value = mask;
}

void GLAPIENTRY _vorn_MinSampleShading(GLfloat value) {
    gl_context_record *ctx = vorn_current();
    // An ES context is refused even when the extension flag is set.
    if (!ctx->extensions.ARB_sample_shading || vorn_is_gles(ctx)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glMinSampleShading");
        return;
    }
    ff_prologue(ctx, DIRTY_MULTISAMPLE);
    ctx->multisample.min_sample_shading = ff_clampf(value, 0.0f, 1.0f);
}

// The checks run from the most specific rule to the general limit, and the first that applies
// decides. The order also picks the error: a renderbuffer above max_samples gets GL_INVALID_VALUE
// before the driver is asked, while a count the driver doesn't support gets GL_INVALID_OPERATION.
GLenum _vorn_validate_sample_count(const gl_context_record *ctx, GLenum target, GLenum internal_format,
                                   GLsizei samples) {
    const bool integer = _vorn_gl_format_is_integer(internal_format);
    // Applies to ES 3.0 exactly; with version 31 an integer format goes on to the limits below. A
    // count of 0 passes in both.
    if (ctx->api == API_OPENGLES2 && ctx->version == 30 && integer && samples > 0) return GL_INVALID_OPERATION;
    // A renderbuffer never takes more samples than GL_MAX_SAMPLES, whatever the driver's
    // per-format answer below (which names one sample when it has no multisampling at all).
    if (target == GL_RENDERBUFFER && static_cast<uint32_t>(samples) > static_cast<uint32_t>(ctx->limits.max_samples))
        return GL_INVALID_VALUE;
    if (ctx->extensions.ARB_internalformat_query && ctx->driver.QuerySampleCounts != nullptr) {
        // The driver's answer is final and the limits further down are not consulted. Its first
        // entry is taken as the largest count: with {8, 4, 2}, 8 passes and 16 fails. No entries
        // give a maximum of -1, so even 0 samples is refused. The hook must not write more than 16
        // entries.
        GLint counts[16] = {};
        const size_t n = ctx->driver.QuerySampleCounts(const_cast<gl_context_record *>(ctx), target, internal_format,
                                                       counts);
        const GLint max = n > 0 ? counts[0] : -1;
        return samples > max ? GLenum{GL_INVALID_OPERATION} : GLenum{0};
    }
    if (ctx->extensions.ARB_texture_multisample) {
        // The integer limit holds for every target. The depth and colour limits hold for
        // multisample textures only; a non-integer renderbuffer goes on to the general limit at
        // the end.
        if (integer) return samples > ctx->limits.max_integer_samples ? GLenum{GL_INVALID_OPERATION} : GLenum{0};
        if (target == GL_TEXTURE_2D_MULTISAMPLE || target == GL_TEXTURE_2D_MULTISAMPLE_ARRAY) {
            const int32_t max = _vorn_gl_format_is_depth_or_stencil(internal_format)
                                    ? ctx->limits.max_depth_texture_samples
                                    : ctx->limits.max_color_texture_samples;
            return samples > max ? GLenum{GL_INVALID_OPERATION} : GLenum{0};
        }
    }
    // Compared unsigned: a negative count fails here too.
    return static_cast<uint32_t>(samples) > static_cast<uint32_t>(ctx->limits.max_samples) ? GLenum{GL_INVALID_VALUE}
                                                                                            : GLenum{0};
}

void _vorn_set_vertex_program_override(gl_context_record *ctx, bool overridden) {
    const uint8_t v = overridden ? 1 : 0;
    // Returning early when nothing changes keeps DIRTY_PROGRAM from being raised for no reason, as
    // pixel paths may set and clear this around their drawing.
    if (ctx->vertex_program_overridden == v) return;
    ctx->new_state |= DIRTY_PROGRAM;
    ctx->vertex_program_overridden = v;
}

void GLAPIENTRY _vorn_GetMultisamplefv(GLenum pname, GLuint index, GLfloat *val) {
    gl_context_record *ctx = vorn_current();
    // Pending buffer changes are settled first, because the framebuffer's sample count is read
    // below.
    if (ctx->new_state & DIRTY_BUFFERS) _vorn_update_state(ctx);
    if (pname != GL_SAMPLE_POSITION) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glGetMultisamplefv(pname)");
        return;
    }
    gl_frame_buffer *fb = ctx->draw_buffer;
    const int32_t samples = fb != nullptr ? fb->visual.samples : 0;
    // The signed test comes first so that the cast can't turn a negative count into a huge limit.
    // With 4 samples, indices 0 to 3 pass; with none, or with no framebuffer, every index is an
    // error, so fb is not null past this point.
    if (samples <= 0 || index >= static_cast<uint32_t>(samples)) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glGetMultisamplefv(index)");
        return;
    }
    ctx->driver.GetSampleLocation(ctx, fb, index, val);
    // Name 0 is the window-system framebuffer, whose y axis is flipped here: a y of 0.25 is
    // returned as 0.75, and x stays as it is.
    if (fb->name == 0) val[1] = 1.0f - val[1];
}
