// Queries on shader and program objects, info logs, precision formats, binaries, program
// parameters, separable one-shader programs, patch parameters, compute dispatch and the
// transform-feedback varyings of a program.
#include <cstdlib>
#include <cstring>

#include "glsl/glsl_builtin_functions.h"
#include "util/pool.h"
#include "vorn/main/context.h"
#include "vorn/main/enums.h"
#include "vorn/main/errors.h"
#include "vorn/main/glsl_link.h"
#include "vorn/main/program_pipeline.h"
#include "vorn/main/program_resource.h"
#include "vorn/main/shader_api.h"
#include "vorn/main/transform_feedback.h"
#include "vorn/main/uniforms.h"

namespace {

// Gives the buffer size a caller needs for a stored string, terminator included, so "abc" reports
// 4. A null pointer means nothing was stored and reports 0. The shader source length query uses it
// too.
GLint log_length(const char *log) { return log != nullptr ? static_cast<GLint>(strlen(log)) + 1 : 0; }

// Decides whether the transform-feedback pnames exist for this context: compatibility needs the
// extension, core has them at any version, and ES needs 3.0 or later. Where it is false,
// get_programiv answers GL_INVALID_ENUM as for an unknown pname.
bool xfb_queries(const gl_context_record *ctx) {
    return (ctx->api == API_OPENGL_COMPAT && ctx->extensions.EXT_transform_feedback) || ctx->api == API_OPENGL_CORE ||
           (ctx->api == API_OPENGLES2 && ctx->version >= 30);
}
// The version is compared as major times ten plus minor, so 32 stands for desktop GL 3.2, where
// geometry shaders became part of the core specification.
bool geometry_queries(const gl_context_record *ctx) { return vorn_is_desktop(ctx) && ctx->version >= 32; }
// Compatibility contexts are refused even if the extension flag is set, because the api test comes
// first.
bool tess_queries(const gl_context_record *ctx) {
    return ctx->api == API_OPENGL_CORE && ctx->extensions.ARB_tessellation_shader;
}
// Same shape as xfb_queries, but compatibility contexts depend on the uniform buffer extension
// instead.
bool block_queries(const gl_context_record *ctx) {
    return (ctx->api == API_OPENGL_COMPAT && ctx->extensions.ARB_uniform_buffer_object) ||
           ctx->api == API_OPENGL_CORE || (ctx->api == API_OPENGLES2 && ctx->version >= 30);
}

// Guards the fields of stage_results that belong to one stage. It passes when the program is
// linked and the link produced that stage; otherwise it records the error itself, so a caller just
// returns without writing params or recording a second error.
bool need_linked_stage(gl_context_record *ctx, const gl_glsl_program *prog, uint32_t stage, const char *what) {
    if (prog->link_status && prog->linked_shaders[stage] != nullptr) return true;
    _vorn_record_error(ctx, GL_INVALID_OPERATION, "glGetProgramv(linked %s shader required)", what);
    return false;
}

// Shared by glGetProgramiv and the ARB object query. A case that succeeds writes params and
// returns; a case whose feature the context lacks breaks out of the switch and shares the
// GL_INVALID_ENUM at the bottom with unknown names. A new case must therefore return after
// writing, or it would report an error as well. On failure params is left untouched.
void get_programiv(gl_context_record *ctx, GLuint program, GLenum pname, GLint *params) {
    gl_glsl_program *prog = _vorn_lookup_glsl_program_err(ctx, program, "glGetProgramiv(program)");
    if (prog == nullptr) return;
    const gl_program_stage_results &r = prog->stage_results;
    // Hidden uniforms are counted in the storage but not reported to the application. The
    // subtraction is unsigned, so the hidden count must not exceed the total.
    const uint32_t active_uniforms = prog->num_uniform_storage - prog->num_hidden_uniforms;
    switch (pname) {
    case GL_DELETE_STATUS: *params = prog->delete_pending; return;
    case GL_LINK_STATUS: *params = prog->link_status; return;
    case GL_VALIDATE_STATUS: *params = prog->validate_status; return;
    case GL_INFO_LOG_LENGTH: *params = log_length(prog->info_log); return;
    case GL_ATTACHED_SHADERS: *params = static_cast<GLint>(prog->num_attached); return;
    case GL_ACTIVE_ATTRIBUTES: *params = _vorn_count_active_attributes(prog); return;
    case GL_ACTIVE_ATTRIBUTE_MAX_LENGTH: *params = _vorn_longest_attribute_name(prog); return;
    case GL_ACTIVE_UNIFORMS: *params = static_cast<GLint>(active_uniforms); return;
    case GL_ACTIVE_UNIFORM_MAX_LENGTH: {
        GLint longest = 0;
        // Walking just the first active_uniforms entries relies on the hidden ones sitting at the
        // end of uniform_storage; a hidden entry placed earlier would be measured in place of a
        // visible one.
        for (uint32_t i = 0; i < active_uniforms; ++i) {
            const gl_uniform_storage_entry &u = prog->uniform_storage[i];
            // Counts the terminator, plus three characters for the "[0]" suffix that GL reports on
            // array names. An array called lights needs 6 + 1 + 3 = 10, the size of "lights[0]"
            // with its terminator.
            const GLint n = static_cast<GLint>(strlen(u.name)) + 1 + (u.array_elements != 0 ? 3 : 0);
            if (n > longest) longest = n;
        }
        *params = longest;
        return;
    }
    case GL_PROGRAM_BINARY_RETRIEVABLE_HINT:
        // The hint is a valid pname on any desktop context, but on ES it needs 3.0; an older ES
        // context falls through to GL_INVALID_ENUM.
        if (!vorn_is_desktop(ctx) && !(ctx->api == API_OPENGLES2 && ctx->version >= 30)) break;
        *params = prog->binary_retrievable_hint;
        return;
    case GL_PROGRAM_SEPARABLE: *params = prog->separable; return;
    // Zero agrees with glGetProgramBinary here, which has no binary format to offer and refuses
    // every program.
    case GL_PROGRAM_BINARY_LENGTH: *params = 0; return;
    case GL_TRANSFORM_FEEDBACK_BUFFER_MODE:
        if (!xfb_queries(ctx)) break;
        *params = static_cast<GLint>(prog->xfb_buffer_mode);
        return;
    case GL_TRANSFORM_FEEDBACK_VARYINGS:
        // This count and the longest name below come from the list stored by
        // _vorn_TransformFeedbackVaryings, whereas _vorn_GetTransformFeedbackVarying reads the
        // program's resources.
        if (!xfb_queries(ctx)) break;
        *params = static_cast<GLint>(prog->xfb_varying_count);
        return;
    case GL_TRANSFORM_FEEDBACK_VARYING_MAX_LENGTH: {
        if (!xfb_queries(ctx)) break;
        // Starting from 0 makes a program with no varyings report 0 rather than 1 for a lone
        // terminator.
        GLint longest = 0;
        for (uint32_t i = 0; i < prog->xfb_varying_count; ++i) {
            const GLint n = static_cast<GLint>(strlen(prog->xfb_varying_names[i])) + 1;
            if (n > longest) longest = n;
        }
        *params = longest;
        return;
    }
    case GL_ACTIVE_UNIFORM_BLOCKS:
        if (!block_queries(ctx)) break;
        *params = static_cast<GLint>(prog->num_uniform_blocks);
        return;
    case GL_ACTIVE_UNIFORM_BLOCK_MAX_NAME_LENGTH: {
        if (!block_queries(ctx)) break;
        GLint longest = 0;
        for (uint32_t i = 0; i < prog->num_uniform_blocks; ++i) {
            // Block names are measured as stored, with the terminator added and no array suffix,
            // unlike the uniform names above.
            const GLint n = static_cast<GLint>(strlen(prog->uniform_blocks[i].name)) + 1;
            if (n > longest) longest = n;
        }
        *params = longest;
        return;
    }
    case GL_GEOMETRY_VERTICES_OUT:
    case GL_GEOMETRY_INPUT_TYPE:
    case GL_GEOMETRY_OUTPUT_TYPE:
    case GL_GEOMETRY_SHADER_INVOCATIONS:
        if (!geometry_queries(ctx)) break;
        // The invocation count has a requirement of its own beyond geometry shaders, so this test
        // comes before the link test: without ARB_gpu_shader5 the pname is unknown, whatever state
        // the program is in.
        if (pname == GL_GEOMETRY_SHADER_INVOCATIONS && !ctx->extensions.ARB_gpu_shader5) break;
        // Availability is settled before link state, so a context without geometry shaders gives
        // GL_INVALID_ENUM and one with them gives GL_INVALID_OPERATION for a program lacking the
        // stage.
        if (!need_linked_stage(ctx, prog, STAGE_GEOMETRY, "geometry")) return;
        *params = static_cast<GLint>(pname == GL_GEOMETRY_VERTICES_OUT    ? r.gs_vertices_out
                                     : pname == GL_GEOMETRY_INPUT_TYPE  ? r.gs_input_type
                                     : pname == GL_GEOMETRY_OUTPUT_TYPE ? r.gs_output_type
                                                                        : r.gs_invocations);
        return;
    case GL_TESS_CONTROL_OUTPUT_VERTICES:
        if (!tess_queries(ctx)) break;
        if (!need_linked_stage(ctx, prog, STAGE_TESS_CTRL, "tessellation control")) return;
        *params = static_cast<GLint>(r.tcs_vertices_out);
        return;
    case GL_TESS_GEN_MODE:
    case GL_TESS_GEN_SPACING:
    case GL_TESS_GEN_VERTEX_ORDER:
    case GL_TESS_GEN_POINT_MODE:
        if (!tess_queries(ctx)) break;
        // These four values are declared by the evaluation shader, so that is the stage required
        // here; the output vertex count above needs the control stage instead.
        if (!need_linked_stage(ctx, prog, STAGE_TESS_EVAL, "tessellation evaluation")) return;
        *params = static_cast<GLint>(pname == GL_TESS_GEN_MODE           ? r.tes_primitive_mode
                                     : pname == GL_TESS_GEN_SPACING      ? r.tes_spacing
                                     : pname == GL_TESS_GEN_VERTEX_ORDER ? r.tes_vertex_order
                                                                         : r.tes_point_mode);
        return;
    case GL_COMPUTE_WORK_GROUP_SIZE:
        if (!vorn_is_desktop(ctx) || !ctx->extensions.ARB_compute_shader) break;
        // Link state and stage are tested separately, instead of through need_linked_stage, so
        // that each failure has its own message. Both are GL_INVALID_OPERATION.
        if (!prog->link_status) {
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "glGetProgramiv(program not linked)");
            return;
        }
        if (prog->linked_shaders[STAGE_COMPUTE] == nullptr) {
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "glGetProgramiv(no compute shaders)");
            return;
        }
        // The one query here that writes three integers, x, y and z. Whoever calls get_programiv
        // with this pname must supply room for all three, which is why
        // _vorn_GetObjectParameterfvARB passes an array of three.
        for (int i = 0; i < 3; ++i) params[i] = static_cast<GLint>(r.cs_local_size[i]);
        return;
    case GL_ACTIVE_ATOMIC_COUNTER_BUFFERS:
        if (!ctx->extensions.ARB_shader_atomic_counters) break;
        *params = static_cast<GLint>(prog->num_atomic_buffers);
        return;
    default: break;
    }
    _vorn_record_error(ctx, GL_INVALID_ENUM, "glGetProgramiv(pname=%s)", _vorn_lookup_enum_name(pname));
}

// Shader counterpart of get_programiv, also reached from the ARB object query. It needs no context
// tests, since none of its pnames depends on an extension or version here.
void get_shaderiv(gl_context_record *ctx, GLuint shader, GLenum pname, GLint *params) {
    gl_shader *sh = _vorn_lookup_shader_err(ctx, shader, "glGetShaderiv");
    if (sh == nullptr) return;
    switch (pname) {
    case GL_SHADER_TYPE: *params = static_cast<GLint>(sh->type); return;
    case GL_DELETE_STATUS: *params = sh->delete_pending; return;
    case GL_COMPILE_STATUS: *params = sh->compile_status; return;
    case GL_INFO_LOG_LENGTH: *params = log_length(sh->info_log); return;
    // Source length follows the log rule: terminator included, and 0 while no source is stored.
    case GL_SHADER_SOURCE_LENGTH: *params = log_length(sh->source); return;
    default: _vorn_record_error(ctx, GL_INVALID_ENUM, "glGetShaderiv(pname)");
    }
}

void program_info_log(gl_context_record *ctx, GLuint program, GLsizei size, GLsizei *length, GLchar *log) {
    // The size is checked before the name is looked up, so a call with both a negative size and a
    // bad name reports GL_INVALID_VALUE for the size.
    if (size < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glGetProgramInfoLog(bufSize < 0)");
        return;
    }
    gl_glsl_program *prog = _vorn_lookup_glsl_program_err(ctx, program, "glGetProgramInfoLog(program)");
    // The stored log is handed over with the caller's size and length pointer; the copy helper
    // does the bounding and the length reporting for every string query here.
    if (prog != nullptr) _vorn_copy_bounded_string(log, size, length, prog->info_log);
}

void shader_info_log(gl_context_record *ctx, GLuint shader, GLsizei size, GLsizei *length, GLchar *log) {
    if (size < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glGetShaderInfoLog(bufSize < 0)");
        return;
    }
    gl_shader *sh = _vorn_lookup_shader_err(ctx, shader, "glGetShaderInfoLog(shader)");
    if (sh != nullptr) _vorn_copy_bounded_string(log, size, length, sh->info_log);
}

}  // namespace

void GLAPIENTRY _vorn_GetProgramiv(GLuint program, GLenum pname, GLint *params) {
    get_programiv(vorn_current(), program, pname, params);
}
void GLAPIENTRY _vorn_GetShaderiv(GLuint shader, GLenum pname, GLint *params) {
    get_shaderiv(vorn_current(), shader, pname, params);
}
void GLAPIENTRY _vorn_GetProgramInfoLog(GLuint program, GLsizei bufSize, GLsizei *length, GLchar *infoLog) {
    program_info_log(vorn_current(), program, bufSize, length, infoLog);
}
void GLAPIENTRY _vorn_GetShaderInfoLog(GLuint shader, GLsizei bufSize, GLsizei *length, GLchar *infoLog) {
    shader_info_log(vorn_current(), shader, bufSize, length, infoLog);
}

void GLAPIENTRY _vorn_GetShaderSource(GLuint shader, GLsizei bufSize, GLsizei *length, GLchar *source) {
    gl_context_record *ctx = vorn_current();
    if (bufSize < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glGetShaderSource(bufSize < 0)");
        return;
    }
    // As with the info logs, a failed lookup records its own error and leaves the caller's buffer
    // and length alone.
    gl_shader *sh = _vorn_lookup_shader_err(ctx, shader, "glGetShaderSource");
    if (sh != nullptr) _vorn_copy_bounded_string(source, bufSize, length, sh->source);
}

namespace {

// Both names of the query report their errors as glGetAttachedShaders.
void get_attached_shaders(gl_context_record *ctx, GLuint program, GLsizei maxCount, GLsizei *count, GLuint *shaders) {
    if (maxCount < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glGetAttachedShaders(maxCount < 0)");
        return;
    }
    gl_glsl_program *prog = _vorn_lookup_glsl_program_err(ctx, program, "glGetAttachedShaders");
    if (prog == nullptr) return;
    GLsizei n = 0;
    // Stops at whichever is smaller, the caller's room or the number attached. With maxCount 2 and
    // three shaders attached it writes two names and reports 2. A maxCount of 0 writes no names,
    // so shaders is not touched.
    for (; n < maxCount && static_cast<uint32_t>(n) < prog->num_attached; ++n) shaders[n] = prog->attached[n]->name;
    // The caller may pass null when it does not want the count. What is reported is the number
    // written, not the number attached; GL_ATTACHED_SHADERS gives the latter.
    if (count != nullptr) *count = n;
}

}  // namespace

void GLAPIENTRY _vorn_GetAttachedShaders(GLuint program, GLsizei maxCount, GLsizei *count, GLuint *shaders) {
    get_attached_shaders(vorn_current(), program, maxCount, count, shaders);
}

// The handle is passed on as a program name, so a handle that names a shader meets the program
// lookup and its error.
void GLAPIENTRY _vorn_GetAttachedObjectsARB(GLhandleARB container, GLsizei maxCount, GLsizei *count,
                                            GLhandleARB *objects) {
    get_attached_shaders(vorn_current(), container, maxCount, count, objects);
}

void GLAPIENTRY _vorn_GetInfoLogARB(GLhandleARB obj, GLsizei maxLength, GLsizei *length, GLcharARB *infoLog) {
    gl_context_record *ctx = vorn_current();
    // An ARB handle does not say which kind of object it names, so both kinds are tried, programs
    // first. The lookups used for probing are the plain ones; the helpers then look the name up
    // again with their error-reporting variant.
    if (_vorn_lookup_glsl_program(ctx, obj) != nullptr)
        program_info_log(ctx, obj, maxLength, length, infoLog);
    else if (_vorn_lookup_shader(ctx, obj) != nullptr)
        shader_info_log(ctx, obj, maxLength, length, infoLog);
    else
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glGetInfoLogARB");
}

void GLAPIENTRY _vorn_GetObjectParameterivARB(GLhandleARB obj, GLenum pname, GLint *params) {
    gl_context_record *ctx = vorn_current();
    // Probes in the same order as _vorn_GetInfoLogARB, but a handle matching neither kind is
    // GL_INVALID_VALUE here and GL_INVALID_OPERATION there.
    if (_vorn_lookup_glsl_program(ctx, obj) != nullptr) {
        // The object type must be answered here, because get_programiv has no case for it and
        // would record GL_INVALID_ENUM.
        if (pname == GL_OBJECT_TYPE_ARB)
            *params = GL_PROGRAM_OBJECT_ARB;
        else
            get_programiv(ctx, obj, pname, params);
    } else if (_vorn_lookup_shader(ctx, obj) != nullptr) {
        if (pname == GL_OBJECT_TYPE_ARB)
            *params = GL_SHADER_OBJECT_ARB;
        else
            get_shaderiv(ctx, obj, pname, params);
    } else {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glGetObjectParameterivARB");
    }
}

void GLAPIENTRY _vorn_GetObjectParameterfvARB(GLhandleARB obj, GLenum pname, GLfloat *params) {
    gl_context_record *ctx = vorn_current();
    // Three entries because the work group size query writes that many integers; a single integer
    // would be overrun. Zeroing gives the conversion below a defined value even if the query
    // writes nothing.
    GLint values[3] = {0, 0, 0};
    // The integer query returns no status, so the context's error value is sampled before the call
    // and compared afterwards to detect a failure.
    const GLenum before = ctx->error_value;
    _vorn_GetObjectParameterivARB(obj, pname, values);
    // With no error pending beforehand, a changed error value means the query failed and params
    // stays untouched. If an error was already pending, the comparison cannot tell, so the value
    // is stored regardless.
    if (ctx->error_value == before || before != GL_NO_ERROR) params[0] = static_cast<GLfloat>(values[0]);
}

void GLAPIENTRY _vorn_GetShaderPrecisionFormat(GLenum shadertype, GLenum precisiontype, GLint *range, GLint *precision) {
    gl_context_record *ctx = vorn_current();
    // Both enums are resolved to pointers before anything is written, so an invalid shadertype or
    // precisiontype leaves range and precision as they were. Vertex and fragment are the two
    // stages accepted.
    const gl_program_limits *limits;
    switch (shadertype) {
    case GL_VERTEX_SHADER: limits = &ctx->limits.program[STAGE_VERTEX]; break;
    case GL_FRAGMENT_SHADER: limits = &ctx->limits.program[STAGE_FRAGMENT]; break;
    default: _vorn_record_error(ctx, GL_INVALID_ENUM, "glGetShaderPrecisionFormat(shadertype)"); return;
    }
    const gl_precision *p;
    switch (precisiontype) {
    case GL_LOW_FLOAT: p = &limits->low_float; break;
    case GL_MEDIUM_FLOAT: p = &limits->medium_float; break;
    case GL_HIGH_FLOAT: p = &limits->high_float; break;
    case GL_LOW_INT: p = &limits->low_int; break;
    case GL_MEDIUM_INT: p = &limits->medium_int; break;
    case GL_HIGH_INT: p = &limits->high_int; break;
    default: _vorn_record_error(ctx, GL_INVALID_ENUM, "glGetShaderPrecisionFormat(precisiontype)"); return;
    }
    // range receives two values, the minimum and then the maximum, while precision receives one.
    range[0] = p->range_min;
    range[1] = p->range_max;
    *precision = p->precision;
}

// The built-in function shader is rebuilt by the next compile that needs it; its release
// takes the builder's lock, so a compile running on another thread keeps what it uses.
void GLAPIENTRY _vorn_ReleaseShaderCompiler(void) { glsl_builtin_functions_release(); }

// ---- binaries and parameters ----

void GLAPIENTRY _vorn_ShaderBinary(GLsizei count, const GLuint *, GLenum, const void *, GLsizei length) {
    // No binary format is accepted, so every call ends in an error: negative sizes are reported
    // first, anything else is blamed on the format. The shader names and the data are not looked
    // at, hence the unnamed parameters.
    gl_context_record *ctx = vorn_current();
    if (count < 0 || length < 0)
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glShaderBinary(count or length < 0)");
    else
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glShaderBinary(format)");
}

void GLAPIENTRY _vorn_GetProgramBinary(GLuint program, GLsizei bufSize, GLsizei *length, GLenum *, void *) {
    gl_context_record *ctx = vorn_current();
    if (bufSize < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glGetProgramBinary(bufSize < 0)");
        return;
    }
    gl_glsl_program *prog = _vorn_lookup_glsl_program_err(ctx, program, "glGetProgramBinary");
    if (prog == nullptr) return;
    // Both branches record GL_INVALID_OPERATION and differ in the message: an unlinked program is
    // told apart from a linked one for which there is no format to write.
    if (!prog->link_status)
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glGetProgramBinary(program %u not linked)", program);
    else
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glGetProgramBinary(driver supports zero binary formats)");
    // Reached after either refusal, so a caller that reads length sees that no bytes were written.
    // The early returns above leave length unchanged.
    if (length != nullptr) *length = 0;
}

void GLAPIENTRY _vorn_ProgramBinary(GLuint program, GLenum, const void *, GLsizei length) {
    gl_context_record *ctx = vorn_current();
    gl_glsl_program *prog = _vorn_lookup_glsl_program_err(ctx, program, "glProgramBinary");
    if (prog == nullptr) return;
    if (length < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glProgramBinary(length < 0)");
        return;
    }
    // Loading a binary replaces the program's previous link result, and a refused load counts as a
    // failed link. Queries that need a linked program will refuse this one until it is linked
    // again. A negative length returns earlier and keeps the old status.
    prog->link_status = 0;
    _vorn_record_error(ctx, GL_INVALID_ENUM, "glProgramBinary");
}

void GLAPIENTRY _vorn_ProgramParameteri(GLuint program, GLenum pname, GLint value) {
    gl_context_record *ctx = vorn_current();
    gl_glsl_program *prog = _vorn_lookup_glsl_program_err(ctx, program, "glProgramParameteri");
    if (prog == nullptr) return;
    // The switch picks which flag to set, so the range check and the store below are written once
    // for both parameters.
    uint8_t *flag;
    switch (pname) {
    case GL_PROGRAM_BINARY_RETRIEVABLE_HINT: flag = &prog->binary_retrievable_hint; break;
    case GL_PROGRAM_SEPARABLE: flag = &prog->separable; break;
    default:
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glProgramParameteri(pname=%s)", _vorn_lookup_enum_name(pname));
        return;
    }
    // The unsigned cast lets one comparison reject negatives too: -1 becomes 4294967295, which is
    // greater than 1. Only 0 and 1 reach the store, so narrowing to uint8_t loses nothing.
    if (static_cast<GLuint>(value) > 1) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glProgramParameteri(pname=%s, value=%d): value must be 0 or 1.",
                           _vorn_lookup_enum_name(pname), value);
        return;
    }
    *flag = static_cast<uint8_t>(value);
}

// Runs create, compile, attach, link and detach as one call, using the same entry points an
// application would. The shader is temporary and is deleted on each path that created it; the
// program's name is what the caller keeps.
GLuint GLAPIENTRY _vorn_CreateShaderProgramv(GLenum type, GLsizei count, const GLchar *const *strings) {
    gl_context_record *ctx = vorn_current();
    const GLuint shader = _vorn_create_shader(ctx, type);
    // A zero shader name means creation failed, and the function then returns 0 without looking at
    // count. A negative count is noticed after the shader exists, so the shader has to be deleted
    // before returning.
    if (shader != 0 && count < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glCreateShaderProgram (count < 0)");
        _vorn_delete_shader(ctx, shader);
        return 0;
    }
    GLuint program = 0;
    if (shader != 0) {
        _vorn_ShaderSource(shader, count, strings, nullptr);
        _vorn_compile_shader(ctx, shader);
        program = _vorn_create_glsl_program(ctx);
        gl_glsl_program *prog = _vorn_lookup_glsl_program(ctx, program);
        gl_shader *sh = _vorn_lookup_shader(ctx, shader);
        if (prog != nullptr && sh != nullptr) {
            // Set before linking, so that the link already sees the program as separable.
            prog->separable = 1;
            // A failed compile skips the link but still returns the program, so a nonzero result
            // does not mean success; the caller has to query GL_LINK_STATUS.
            if (sh->compile_status) {
                _vorn_AttachShader(program, shader);
                _vorn_link_program(ctx, program);
                // Detached before the deletion below, because GL keeps a deleted shader alive for
                // as long as it is attached to a program.
                _vorn_DetachShader(program, shader);
            }
            // The shader's name is never returned, so its compile messages can reach the caller
            // only through the program's log. They are copied before the shader is deleted, for a
            // failed compile as well as a successful one.
            if (sh->info_log != nullptr) _vorn_append_info_log(prog, sh->info_log);
        }
        _vorn_delete_shader(ctx, shader);
    }
    return program;
}

// ---- patches and compute ----

namespace {

bool tessellation_available(const gl_context_record *ctx) {
    return ctx->api == API_OPENGL_CORE && ctx->extensions.ARB_tessellation_shader;
}

}  // namespace

// The tests form a chain, so at most one error is recorded: missing support, then a wrong pname,
// then the range. The limit is inclusive; with a maximum of 32, both 1 and 32 are stored, while 0
// and 33 are refused.
void GLAPIENTRY _vorn_PatchParameteri(GLenum pname, GLint value) {
    gl_context_record *ctx = vorn_current();
    const char *caller = "glPatchParameteri";
    if (!tessellation_available(ctx)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s", caller);
    } else if (pname != GL_PATCH_VERTICES) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "%s", caller);
    } else if (value < 1 || value > ctx->limits.max_patch_vertices) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s", caller);
    } else {
        ctx->patch.vertices = value;
    }
}

void GLAPIENTRY _vorn_PatchParameterfv(GLenum pname, const GLfloat *values) {
    gl_context_record *ctx = vorn_current();
    const char *caller = "glPatchParameterfv";
    if (!tessellation_available(ctx)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s", caller);
        return;
    }
    // The switch sets the destination and the element count together, four outer or two inner
    // levels. The copy below trusts n, so it must match the size of the array chosen.
    float *levels;
    int n;
    switch (pname) {
    case GL_PATCH_DEFAULT_OUTER_LEVEL: levels = ctx->patch.default_outer_level, n = 4; break;
    case GL_PATCH_DEFAULT_INNER_LEVEL: levels = ctx->patch.default_inner_level, n = 2; break;
    default: _vorn_record_error(ctx, GL_INVALID_ENUM, "%s", caller); return;
    }
    // Vertices already stored belong to draws issued under the old levels, so they are flushed
    // before the levels change. Flushing after the copy would draw them with the new values.
    vorn_flush_stored_vertices(ctx);
    memcpy(levels, values, static_cast<size_t>(n) * sizeof(float));
    // Tells the driver that the default levels changed, so that it picks them up again.
    ctx->driver_dirty_bits |= ctx->glsl.new_default_tess_levels_flag;
}

void GLAPIENTRY _vorn_DispatchCompute(GLuint x, GLuint y, GLuint z) {
    gl_context_record *ctx = vorn_current();
    if (!ctx->extensions.ARB_compute_shader) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "unsupported function (glDispatchCompute) called");
        return;
    }
    // Gathered into an array so that one loop checks the three axes against their own limits, and
    // the same array can be passed to the driver.
    const GLuint groups[3] = {x, y, z};
    for (int i = 0; i < 3; ++i) {
        // The comparison is unsigned, and a count equal to the limit passes. The first axis over
        // its limit ends the call, and indexing "xyz" names it: a failure at i = 1 reports
        // num_groups_y. A count of zero is accepted.
        if (groups[i] > static_cast<GLuint>(ctx->limits.max_compute_work_group_count[i])) {
            _vorn_record_error(ctx, GL_INVALID_VALUE, "glDispatchCompute(num_groups_%c)", "xyz"[i]);
            return;
        }
    }
    // Runs after the argument checks and before the program is read. On failure the call ends here
    // with no further error from this function.
    if (!_vorn_validate_draw_state(ctx, "glDispatchCompute")) return;
    const gl_glsl_program *cs = ctx->glsl.own.current_program[STAGE_COMPUTE];
    // Two cases share one error: no program is current for compute, or the current one was linked
    // without a compute stage.
    if (cs == nullptr || cs->linked_shaders[STAGE_COMPUTE] == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glDispatchCompute(no active compute shader)");
        return;
    }
    // The extension is on only with a driver that dispatches.
    if (ctx->driver.DispatchCompute != nullptr) ctx->driver.DispatchCompute(ctx, groups);
}

void GLAPIENTRY _vorn_DispatchComputeIndirect(GLintptr) {
    gl_context_record *ctx = vorn_current();
    if (!ctx->extensions.ARB_compute_shader)
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "unsupported function (glDispatchComputeIndirect) called");
}

// ---- transform-feedback varyings ----

namespace {

// These two name a program object and nothing else: every other name is GL_INVALID_VALUE.
gl_glsl_program *xfb_program(gl_context_record *ctx, GLuint program, const char *caller) {
    gl_glsl_program *prog = _vorn_lookup_glsl_program(ctx, program);
    if (prog == nullptr) _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(program=%u)", caller, program);
    return prog;
}

}  // namespace

void GLAPIENTRY _vorn_TransformFeedbackVaryings(GLuint program, GLsizei count, const GLchar *const *varyings,
                                                GLenum bufferMode) {
    gl_context_record *ctx = vorn_current();
    // The test concerns the context's current transform-feedback object, not the program named in
    // the call: while that object is active the varyings of every program are refused.
    const gl_xfb_object *x = ctx->xfb.current;
    if (x != nullptr && x->active) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glTransformFeedbackVaryings(current object is active)");
        return;
    }
    if (bufferMode != GL_INTERLEAVED_ATTRIBS && bufferMode != GL_SEPARATE_ATTRIBS) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glTransformFeedbackVaryings(bufferMode)");
        return;
    }
    const GLsizei buffers = ctx->limits.max_transform_feedback_buffers;
    // In separate mode each varying takes a buffer of its own, so count may not exceed the buffer
    // limit. In interleaved mode varyings share buffers and count has no upper bound here.
    if (count < 0 || (bufferMode == GL_SEPARATE_ATTRIBS && count > buffers)) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glTransformFeedbackVaryings(count=%d)", count);
        return;
    }
    gl_glsl_program *prog = xfb_program(ctx, program, "glTransformFeedbackVaryings");
    if (prog == nullptr) return;
    // Every name is read: a null entry is refused like a missing program rather than read.
    for (GLsizei i = 0; i < count; ++i) {
        // A null array is acceptable when count is 0, since the loop body then does not run; that
        // call clears the program's list.
        if (varyings == nullptr || varyings[i] == nullptr) {
            _vorn_record_error(ctx, GL_INVALID_VALUE, "glTransformFeedbackVaryings(count=%d)", count);
            return;
        }
    }
    if (ctx->extensions.ARB_transform_feedback3) {
        if (bufferMode == GL_INTERLEAVED_ATTRIBS) {
            // Starts at 1 because the first buffer is in use before any marker; each gl_NextBuffer
            // moves on to another. With a limit of 4, three markers give 4 and pass, while four
            // give 5 and are refused.
            GLsizei next_buffers = 1;
            for (GLsizei i = 0; i < count; ++i) next_buffers += strcmp(varyings[i], "gl_NextBuffer") == 0 ? 1 : 0;
            if (next_buffers > buffers) {
                _vorn_record_error(ctx, GL_INVALID_OPERATION,
                                   "glTransformFeedbackVaryings(too many gl_NextBuffer occurences)");
                return;
            }
        } else {
            for (GLsizei i = 0; i < count; ++i) {
                // Marker names steer the layout inside interleaved buffers, so in separate mode,
                // where each name has its own buffer, they are refused.
                if (_vorn_is_xfb_marker_name(varyings[i])) {
                    _vorn_record_error(ctx, GL_INVALID_OPERATION, "glTransformFeedbackVaryings(SEPARATE_ATTRIBS,varying=%s)",
                                       varyings[i]);
                    return;
                }
            }
        }
    }
    // The arguments have all been checked by now, so a refused call leaves the previous list
    // intact. Pointer and count are reset together, so the program holds a consistent empty list
    // if the allocation below fails.
    for (uint32_t i = 0; i < prog->xfb_varying_count; ++i) free(prog->xfb_varying_names[i]);
    free(prog->xfb_varying_names);
    prog->xfb_varying_names = nullptr;
    prog->xfb_varying_count = 0;
    // At least one element is requested because calloc may return null for zero, which would be
    // mistaken for running out of memory. The zero fill also matters to the cleanup, which frees
    // every slot.
    auto **names = static_cast<char **>(calloc(count > 0 ? static_cast<size_t>(count) : 1, sizeof(char *)));
    bool ok = names != nullptr;
    // Each name is duplicated because the caller's strings need not outlive the call. The loop
    // stops at the first failed copy.
    for (GLsizei i = 0; ok && i < count; ++i) ok = (names[i] = strdup(varyings[i])) != nullptr;
    if (!ok) {
        // Slots past the failed copy are still null from calloc, and free accepts null, so the
        // whole range can be walked. The program is left with no varyings and its earlier buffer
        // mode.
        for (GLsizei i = 0; names != nullptr && i < count; ++i) free(names[i]);
        free(names);
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glTransformFeedbackVaryings()");
        return;
    }
    // From here the program owns the array and its strings; the next successful call frees them.
    prog->xfb_varying_names = names;
    prog->xfb_varying_count = static_cast<uint32_t>(count);
    prog->xfb_buffer_mode = bufferMode;
}

void GLAPIENTRY _vorn_GetTransformFeedbackVarying(GLuint program, GLuint index, GLsizei bufSize, GLsizei *length,
                                                  GLsizei *size, GLenum *type, GLchar *name) {
    gl_context_record *ctx = vorn_current();
    const char *caller = "glGetTransformFeedbackVarying";
    gl_glsl_program *prog = xfb_program(ctx, program, caller);
    if (prog == nullptr) return;
    // The index selects among the program's transform-feedback resources, not the names array, so
    // an index is valid only if such a resource exists.
    const gl_program_resource *r = _vorn_find_resource_by_index(prog, GL_TRANSFORM_FEEDBACK_VARYING, index);
    if (r == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glGetTransformFeedbackVarying(index=%u)", index);
        return;
    }
    _vorn_copy_bounded_string(name, bufSize, length, _vorn_get_resource_name(r));
    // Shared by both property reads below. Each output is optional and is written only when its
    // read returns nonzero, so a failed read leaves the caller's variable unchanged.
    GLint v = 0;
    if (type != nullptr && _vorn_get_resource_property(ctx, prog, r, GL_TYPE, &v, 1, caller) != 0)
        *type = static_cast<GLenum>(v);
    if (size != nullptr && _vorn_get_resource_property(ctx, prog, r, GL_ARRAY_SIZE, &v, 1, caller) != 0) *size = v;
}
