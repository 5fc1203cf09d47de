// glGetString, glGetStringi, glGetPointerv, glGetError and glGetGraphicsResetStatusARB.
#include "util/scoped_lock.h"
#include "vorn/main/context.h"
#include "vorn/main/debug_output.h"
#include "vorn/main/errors.h"
#include "vorn/main/extensions.h"
#include "vorn/main/get_string.h"
#include "vorn/main/shared.h"
#include "vorn/vbo/array_state.h"

namespace {

// GL returns its strings as unsigned bytes. Only the pointer type changes: nothing is copied, and
// null stays null.
const GLubyte *ubytes(const char *s) { return reinterpret_cast<const GLubyte *>(s); }

}  // namespace

// Desktop contexts are answered from the GLSL version limit, ES 2 and later from the context
// version: 330 gives "3.30", ES version 31 gives the 3.10 string. A number outside the tables is
// reported as an implementation error and yields null. The results are string literals, so callers
// may keep them but must not free them.
const char *shading_language_version(gl_context_record *ctx) {
    switch (ctx->api) {
    case API_OPENGL_COMPAT:
    case API_OPENGL_CORE:
        switch (ctx->limits.glsl_version) {
        case 120: return "1.20";
        case 130: return "1.30";
        case 140: return "1.40";
        case 150: return "1.50";
        case 330: return "3.30";
        case 400: return "4.00";
        case 410: return "4.10";
        case 420: return "4.20";
        case 430: return "4.30";
        case 440: return "4.40";
        case 450: return "4.50";
        default:
            _vorn_report_implementation_error(ctx, "Invalid GLSL version in shading_language_version()");
            return nullptr;
        }
    case API_OPENGLES2:
        switch (ctx->version) {
        case 20: return "OpenGL ES GLSL ES 1.0.16";
        case 30: return "OpenGL ES GLSL ES 3.00";
        case 31: return "OpenGL ES GLSL ES 3.10";
        default:
            _vorn_report_implementation_error(ctx, "Invalid OpenGL ES version in shading_language_version()");
            return nullptr;
        }
    // API_OPENGLES ends up here, which is why _vorn_GetString tests for that API before calling.
    default:
        _vorn_report_implementation_error(ctx, "Unexpected API value in shading_language_version()");
        return nullptr;
    }
}

// The driver hook is asked before the name is examined, so a non-null answer replaces any of the
// built-in strings and also skips the per-API checks below. Without one, the switch either returns
// a string or breaks to the shared GL_INVALID_ENUM at the end.
const GLubyte *GLAPIENTRY _vorn_GetString(GLenum name) {
    gl_context_record *ctx = vorn_current();
    if (ctx == nullptr) return nullptr;
    if (vorn_check_inside_begin_end(ctx)) return nullptr;
    // An empty slot answers nothing, like a hook that returns null.
    const GLubyte *answer = ctx->driver.GetString != nullptr ? ctx->driver.GetString(ctx, name) : nullptr;
    if (answer != nullptr) return answer;
    switch (name) {
    case GL_VENDOR: return ubytes("Orvel Tane");
    case GL_RENDERER: return ubytes("Vorn");
    case GL_VERSION: return ubytes(ctx->version_string);
    case GL_EXTENSIONS:
        // Core contexts list their extensions one at a time through glGetStringi, so the single
        // long string is refused here.
        if (ctx->api == API_OPENGL_CORE) {
            _vorn_record_error(ctx, GL_INVALID_ENUM, "glGetString(GL_EXTENSIONS)");
            return nullptr;
        }
        return ubytes(ctx->extension_string);
    case GL_PROGRAM_ERROR_STRING_ARB:
        if (ctx->api == API_OPENGL_COMPAT &&
            (ctx->extensions.ARB_fragment_program || ctx->extensions.ARB_vertex_program))
            return ubytes(ctx->program_error_string != nullptr ? ctx->program_error_string : "");
        // Other APIs, and compatibility contexts with neither program extension, leave the switch
        // and get GL_INVALID_ENUM like an unknown name.
        break;
    case GL_SHADING_LANGUAGE_VERSION:
        // If the version is not in the tables, the caller gets null and this function records no
        // GL error of its own.
        if (ctx->api != API_OPENGLES) return ubytes(shading_language_version(ctx));
        break;
    default: break;
    }
    _vorn_record_error(ctx, GL_INVALID_ENUM, "glGetString");
    return nullptr;
}

const GLubyte *GLAPIENTRY _vorn_GetStringi(GLenum name, GLuint index) {
    gl_context_record *ctx = vorn_current();
    if (ctx == nullptr) return nullptr;
    if (vorn_check_inside_begin_end(ctx)) return nullptr;
    // The name is checked before the index, so a wrong name gives GL_INVALID_ENUM even when the
    // index is out of range too.
    if (name != GL_EXTENSIONS) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glGetStringi");
        return nullptr;
    }
    // Valid indices run from 0 to count - 1. With no extensions enabled the count is 0 and every
    // index is refused.
    if (index >= _vorn_get_extension_count(ctx)) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glGetStringi(index=%u)", index);
        return nullptr;
    }
    return ubytes(_vorn_get_enabled_extension(ctx, index));
}

// Each pname is tied to the APIs that have it: a case whose API test fails breaks out of the
// switch and ends in the same GL_INVALID_ENUM as an unknown pname, with params left unwritten.
void GLAPIENTRY _vorn_GetPointerv(GLenum pname, void **params) {
    gl_context_record *ctx = vorn_current();
    // A null params returns before pname is looked at, so this path records no error even for a
    // bad pname.
    if (ctx == nullptr || params == nullptr) return;
    const bool compat = ctx->api == API_OPENGL_COMPAT;
    const bool es1 = ctx->api == API_OPENGLES;
    const bool core = ctx->api == API_OPENGL_CORE;
    switch (pname) {
    case GL_DEBUG_CALLBACK_FUNCTION:
    case GL_DEBUG_CALLBACK_USER_PARAM:
        // ES contexts are turned away here; both desktop profiles pass.
        if (!compat && !core) break;
        *params = _vorn_query_debug_pointer(ctx, pname);
        return;
    case GL_FEEDBACK_BUFFER_POINTER:
        if (!compat) break;
        *params = ctx->feedback.feedback_buffer;
        return;
    case GL_SELECTION_BUFFER_POINTER:
        if (!compat) break;
        *params = ctx->feedback.select_buffer;
        return;
    case GL_INDEX_ARRAY_POINTER:
    case GL_EDGE_FLAG_ARRAY_POINTER:
    case GL_FOG_COORDINATE_ARRAY_POINTER:
    case GL_SECONDARY_COLOR_ARRAY_POINTER:
        if (!compat) break;
        *params = _vorn_client_array_pointer(ctx, pname);
        return;
    case GL_VERTEX_ARRAY_POINTER:
    case GL_NORMAL_ARRAY_POINTER:
    case GL_COLOR_ARRAY_POINTER:
    case GL_TEXTURE_COORD_ARRAY_POINTER:
        // These four arrays exist in ES 1 as well as in compatibility contexts, unlike the group
        // above, which is for compatibility contexts only.
        if (!compat && !es1) break;
        *params = _vorn_client_array_pointer(ctx, pname);
        return;
    case GL_POINT_SIZE_ARRAY_POINTER_OES:
        if (!es1) break;
        *params = _vorn_client_array_pointer(ctx, pname);
        return;
    default: break;
    }
    _vorn_record_error(ctx, GL_INVALID_ENUM, "glGetPointerv");
}

// Returns the pending error and clears it, so a second call in a row gives GL_NO_ERROR unless
// something failed in between.
GLenum GLAPIENTRY _vorn_GetError(void) {
    gl_context_record *ctx = vorn_current();
    if (ctx == nullptr) return GL_NO_ERROR;
    const GLenum error = ctx->error_value;
    // Between glBegin and glEnd the answer is 0 and the clearing below is skipped, so a pending
    // error is not lost to this call.
    if (vorn_check_inside_begin_end(ctx)) return 0;
    ctx->error_value = GL_NO_ERROR;
    // The counter belongs to the error just handed out, so the two are reset together.
    ctx->error_debug_count = 0;
    return error;
}

// Combines the driver's answer for this context with a flag shared by the whole share group. If
// context A gets a reset status from the driver, a context B in the same group with no reset of
// its own gets GL_INNOCENT_CONTEXT_RESET_ARB on its next call, and GL_NO_ERROR on the one after.
GLenum GLAPIENTRY _vorn_GetGraphicsResetStatusARB(void) {
    gl_context_record *ctx = vorn_current();
    if (ctx == nullptr) return GL_NO_ERROR;
    // A context that did not ask for reset notification is told nothing, and neither the driver
    // nor the shared flag is consulted.
    if (ctx->limits.reset_strategy == GL_NO_RESET_NOTIFICATION_ARB) return GL_NO_ERROR;
    if (ctx->driver.GetGraphicsResetStatus == nullptr) return GL_NO_ERROR;
    GLenum status = ctx->driver.GetGraphicsResetStatus(ctx);
    // Contexts of one group may run on different threads, so the shared flag is read and written
    // under the lock. The driver call comes before it and runs without the lock held.
    util_scoped_lock guard(&ctx->shared->lock);
    if (status != GL_NO_ERROR) ctx->shared->share_group_reset = 1;
    else if (ctx->shared->share_group_reset && !ctx->share_group_reset_seen)
        status = GL_INNOCENT_CONTEXT_RESET_ARB;
    // Remembers that this context has been told, including the one that raised the flag itself.
    // Without it, the innocent status would be repeated on every later call.
    ctx->share_group_reset_seen = ctx->shared->share_group_reset;
    return status;
}
