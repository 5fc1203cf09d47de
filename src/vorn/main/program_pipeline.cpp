// Program pipeline objects: records, per-context state, binding, stages, queries and
// validation.
#include "vorn/main/program_pipeline.h"

#include <cstdlib>
#include <cstring>

#include "util/pool.h"
#include "util/pool_string.h"
#include "util/scoped_lock.h"
#include "vorn/main/context.h"
#include "vorn/main/enums.h"
#include "vorn/main/errors.h"
#include "vorn/main/hash.h"
#include "vorn/main/shader_api.h"
#include "vorn/main/transform_feedback.h"
#include "vorn/main/uniforms.h"

// Returns a record with one reference, owned by the caller: the name table for generated
// pipelines, the pipeline state for the default one. The zeroed memory gives empty stages, no
// label, no log and a cleared validated flag. Returns null when allocation fails.
gl_program_pipeline *_vorn_create_program_pipeline(GLuint name) {
    auto *pipe = static_cast<gl_program_pipeline *>(pool_zalloc(nullptr, sizeof(gl_program_pipeline)));
    if (pipe == nullptr) return nullptr;
    pipe->name = name;
    InitializeCriticalSection(&pipe->lock);
    pipe->ref_count = 1;
    pipe->flags = _vorn_get_glsl_flags();
    return pipe;
}

// Frees the record without looking at its count, so the caller must know that nobody uses it any
// more. Program references are given back first, while the record still exists.
void _vorn_destroy_program_pipeline(gl_context_record *ctx, gl_program_pipeline *pipe) {
    _vorn_ref_glsl_program(ctx, &pipe->current_fragment_program, nullptr);
    for (gl_glsl_program *&p : pipe->current_program) _vorn_ref_glsl_program(ctx, &p, nullptr);
    _vorn_ref_glsl_program(ctx, &pipe->active_program, nullptr);
    DeleteCriticalSection(&pipe->lock);
    // The label is released with free and the record with pool_free, so a label has to come from
    // malloc or a relative. The two allocators must not be mixed.
    free(pipe->label);
    pool_free(pipe);
}

// Makes slot refer to pipe: the old reference is dropped first, then a new one is taken. A null
// pipe just empties the slot.
void _vorn_ref_program_pipeline(gl_context_record *ctx, gl_program_pipeline **slot, gl_program_pipeline *pipe) {
    if (*slot != nullptr) {
        gl_program_pipeline *old = *slot;
        bool last;
        {
            // The lock covers only the decrement. It has to be released before the record is
            // destroyed, because destruction deletes the very critical section the guard would
            // still have to leave.
            util_scoped_lock guard(&old->lock);
            last = --old->ref_count == 0;
        }
        // The context's own record is embedded in the context, never destroyed here.
        if (last && old != &ctx->glsl.own) _vorn_destroy_program_pipeline(ctx, old);
        *slot = nullptr;
    }
    if (pipe == nullptr) return;
    util_scoped_lock guard(&pipe->lock);
    // A record whose count has reached 0 is on its way out and must not be revived. The error is
    // reported and the slot stays null.
    if (pipe->ref_count == 0) {
        _vorn_report_implementation_error(ctx, "referencing deleted pipeline object");
        return;
    }
    ++pipe->ref_count;
    *slot = pipe;
}

bool _vorn_init_pipeline_state(gl_context_record *ctx) {
    gl_pipeline_state *ps = &ctx->pipeline;
    ps->objects = _vorn_NewHashTable();
    ps->default_pipeline = _vorn_create_program_pipeline(0);
    // On failure whatever was created stays in the state; _vorn_free_pipeline_state checks for
    // null pointers and can clear up a half-built one.
    if (ps->objects == nullptr || ps->default_pipeline == nullptr) return false;
    // The default pipeline now has two references, one from its creation and one from the current
    // slot.
    _vorn_ref_program_pipeline(ctx, &ps->current, ps->default_pipeline);
    return true;
}

namespace {

void destroy_pipeline_cb(GLuint, void *data, void *user) {
    _vorn_destroy_program_pipeline(static_cast<gl_context_record *>(user), static_cast<gl_program_pipeline *>(data));
}

}  // namespace

void _vorn_free_pipeline_state(gl_context_record *ctx) {
    gl_pipeline_state *ps = &ctx->pipeline;
    // The current reference goes first, because it may point at a named pipeline or the default
    // one, and both are destroyed below without regard to their counts. Released later, it would
    // touch freed memory.
    if (ps->current != nullptr) _vorn_ref_program_pipeline(ctx, &ps->current, nullptr);
    // Every pipeline still named goes, whatever its count; the bound slot dies with it.
    ps->bound = nullptr;
    if (ps->objects != nullptr) {
        _vorn_HashDeleteAll(ps->objects, destroy_pipeline_cb, ctx);
        _vorn_DeleteHashTable(ps->objects);
        ps->objects = nullptr;
    }
    if (ps->default_pipeline != nullptr) _vorn_destroy_program_pipeline(ctx, ps->default_pipeline);
    ps->default_pipeline = nullptr;
}

gl_program_pipeline *_vorn_lookup_program_pipeline(gl_context_record *ctx, GLuint name) {
    // Name 0 never finds a record, so entry points that look a pipeline up here treat 0 as unknown
    // and the default pipeline cannot be changed through them.
    if (name == 0) return nullptr;
    return static_cast<gl_program_pipeline *>(_vorn_HashFind(ctx->pipeline.objects, name));
}

// Keeps two things apart: bound is what the application asked for, current is what drawing uses. A
// null pipe selects the default pipeline.
void _vorn_bind_program_pipeline(gl_context_record *ctx, gl_program_pipeline *pipe) {
    gl_pipeline_state *ps = &ctx->pipeline;
    // The bound slot is not counted: the table holds the pipeline until it is deleted, and
    // deletion unbinds it first.
    ps->bound = pipe;
    // While a program set with glUseProgram is in force, the context's own record stays current
    // and takes precedence over the pipeline, so only the bound slot changes.
    if (ps->current == &ctx->glsl.own) return;
    gl_program_pipeline *next = pipe != nullptr ? pipe : ps->default_pipeline;
    // Besides saving work, this keeps the reference call below from dropping and retaking the same
    // record.
    if (next == ps->current) return;
    // Stored vertices belong to the programs in force when they were issued, so they go out before
    // the current record is replaced.
    vorn_flush_stored_vertices(ctx);
    ctx->new_state |= DIRTY_PROGRAM | DIRTY_PROGRAM_CONSTANTS;
    _vorn_ref_program_pipeline(ctx, &ps->current, next);
    if (ctx->driver.UseProgram != nullptr) ctx->driver.UseProgram(ctx, nullptr);
}

// ---- entry points ----

namespace {

bool geometry_supported(const gl_context_record *ctx) { return vorn_is_desktop(ctx) && ctx->version >= 32; }
bool tessellation_supported(const gl_context_record *ctx) {
    return ctx->api == API_OPENGL_CORE && ctx->extensions.ARB_tessellation_shader;
}

// Shared by the Gen and Create entry points. Unlike a scheme that only reserves names, it
// allocates the full records at once for both; they differ just in ever_bound.
void gen_pipelines(GLsizei n, GLuint *names, bool create, const char *caller) {
    gl_context_record *ctx = vorn_current();
    if (n < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s (n < 0)", caller);
        return;
    }
    if (names == nullptr || n == 0) return;
    gl_name_table *table = ctx->pipeline.objects;
    {
        // The lock is held from the search for free names to the last insertion, so that no other
        // user of the table can take a name from the block in between.
        _vorn_HashLock(table);
        // The names are consecutive: for n = 3 and a first free key of 5, the caller gets 5, 6 and
        // 7. A result of 0 means no such block and is reported as out of memory.
        const GLuint first = _vorn_HashFindFreeKeyBlock(table, static_cast<GLuint>(n));
        for (GLsizei i = 0; i < n; ++i) {
            gl_program_pipeline *pipe = first != 0 ? _vorn_create_program_pipeline(first + static_cast<GLuint>(i)) : nullptr;
            if (pipe == nullptr) {
                // The table is unlocked before the error is recorded. Pipelines made in earlier
                // rounds stay in the table, and their names are already in the caller's array.
                _vorn_HashUnlock(table);
                _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "%s", caller);
                return;
            }
            // A generated name is not reported as a pipeline object until first use, whereas a
            // created one is from the start; _vorn_IsProgramPipeline relies on this flag.
            pipe->ever_bound = create ? 1 : 0;
            _vorn_HashStoreUnlocked(table, pipe->name, pipe);
            names[i] = pipe->name;
        }
        _vorn_HashUnlock(table);
    }
}

// A paused transform feedback does not count as running, so pipelines may be switched during a
// pause.
bool xfb_running(const gl_context_record *ctx) {
    const gl_xfb_object *x = ctx->xfb.current;
    return x != nullptr && x->active && !x->paused;
}

}  // namespace

void GLAPIENTRY _vorn_GenProgramPipelines(GLsizei n, GLuint *pipelines) {
    gen_pipelines(n, pipelines, false, "glGenProgramPipelines");
}
void GLAPIENTRY _vorn_CreateProgramPipelines(GLsizei n, GLuint *pipelines) {
    gen_pipelines(n, pipelines, true, "glCreateProgramPipelines");
}

GLboolean GLAPIENTRY _vorn_IsProgramPipeline(GLuint name) {
    const gl_program_pipeline *pipe = _vorn_lookup_program_pipeline(vorn_current(), name);
    return pipe != nullptr && pipe->ever_bound ? GL_TRUE : GL_FALSE;
}

void GLAPIENTRY _vorn_DeleteProgramPipelines(GLsizei n, const GLuint *names) {
    gl_context_record *ctx = vorn_current();
    if (n < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glDeleteProgramPipelines(n<0)");
        return;
    }
    if (names == nullptr) return;
    for (GLsizei i = 0; i < n; ++i) {
        gl_program_pipeline *pipe = _vorn_lookup_program_pipeline(ctx, names[i]);
        // Zero and unknown names are skipped without an error. A name listed twice is harmless, as
        // the second lookup no longer finds it.
        if (pipe == nullptr) continue;
        // Unbound directly: glBindProgramPipeline(0) does nothing while a program's own record
        // (also named 0) is current, and the uncounted bound slot would keep a freed record.
        if (pipe == ctx->pipeline.bound) _vorn_bind_program_pipeline(ctx, nullptr);
        // Removed from the table while the record is still alive, since the key is read from it.
        _vorn_HashRemove(ctx->pipeline.objects, pipe->name);
        // The table's reference is released through a local slot. If nothing else holds the
        // pipeline, this brings its count to 0 and destroys it.
        gl_program_pipeline *table_ref = pipe;
        _vorn_ref_program_pipeline(ctx, &table_ref, nullptr);
    }
}

void GLAPIENTRY _vorn_BindProgramPipeline(GLuint name) {
    gl_context_record *ctx = vorn_current();
    // Tested before the transform feedback check, so binding the name that is already current is
    // no error even while feedback runs.
    if (ctx->pipeline.current != nullptr && ctx->pipeline.current->name == name) return;
    if (xfb_running(ctx)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glBindProgramPipeline(transform feedback active)");
        return;
    }
    gl_program_pipeline *pipe = nullptr;
    if (name != 0) {
        pipe = _vorn_lookup_program_pipeline(ctx, name);
        if (pipe == nullptr) {
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "glBindProgramPipeline(non-gen name)");
            return;
        }
        // Marked before the bind, so the name counts as a pipeline object even if the current
        // record does not change.
        pipe->ever_bound = 1;
    }
    _vorn_bind_program_pipeline(ctx, pipe);
}

// All checks on the stages, the feedback state and the program come before the first stage is
// touched, so a failed call leaves the stage programs unchanged. Program 0 passes a null program
// and empties the chosen stages.
void GLAPIENTRY _vorn_UseProgramStages(GLuint pipeline, GLbitfield stages, GLuint program) {
    gl_context_record *ctx = vorn_current();
    gl_program_pipeline *pipe = _vorn_lookup_program_pipeline(ctx, pipeline);
    if (pipe == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glUseProgramStages(pipeline)");
        return;
    }
    pipe->ever_bound = 1;
    GLbitfield allowed = GL_VERTEX_SHADER_BIT | GL_FRAGMENT_SHADER_BIT;
    if (geometry_supported(ctx)) allowed |= GL_GEOMETRY_SHADER_BIT;
    if (tessellation_supported(ctx)) allowed |= GL_TESS_CONTROL_SHADER_BIT | GL_TESS_EVALUATION_SHADER_BIT;
    // GL_ALL_SHADER_BITS has every bit set and would fail the mask test, so it is let through
    // separately. Any other value may name only stages this context supports.
    if (stages != GL_ALL_SHADER_BITS && (stages & ~allowed) != 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glUseProgramStages(Stages)");
        return;
    }
    // Only the pipeline in use is protected during transform feedback; others may be edited
    // freely.
    if (pipe == ctx->pipeline.current && xfb_running(ctx)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glUseProgramStages(transform feedback active)");
        return;
    }
    gl_glsl_program *prog = nullptr;
    if (program != 0) {
        prog = _vorn_lookup_glsl_program_err(ctx, program, "glUseProgramStages");
        if (prog == nullptr) return;
        if (!prog->link_status) {
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "glUseProgramStages(program not linked)");
            return;
        }
        if (!prog->separable) {
            _vorn_record_error(ctx, GL_INVALID_OPERATION,
                               "glUseProgramStages(program wasn't linked with the PROGRAM_SEPARABLE flag)");
            return;
        }
    }
    static const struct {
        GLbitfield bit;
        uint32_t stage;
    } order[] = {{GL_VERTEX_SHADER_BIT, STAGE_VERTEX},
                 {GL_FRAGMENT_SHADER_BIT, STAGE_FRAGMENT},
                 {GL_GEOMETRY_SHADER_BIT, STAGE_GEOMETRY},
                 {GL_TESS_CONTROL_SHADER_BIT, STAGE_TESS_CTRL},
                 {GL_TESS_EVALUATION_SHADER_BIT, STAGE_TESS_EVAL}};
    for (const auto &o : order) {
        // One call may set several stages, and the driver hook runs once for each stage chosen.
        if (!(stages & o.bit)) continue;
        _vorn_use_stage_program(ctx, o.stage, prog, pipe);
        if (ctx->driver.UseProgram != nullptr) ctx->driver.UseProgram(ctx, prog);
    }
}

// Picks the program that glUniform calls act on while the pipeline is bound. The program name is
// looked up first, so when both names are bad the program is the one reported and the pipeline is
// left untouched.
void GLAPIENTRY _vorn_ActiveShaderProgram(GLuint pipeline, GLuint program) {
    gl_context_record *ctx = vorn_current();
    gl_glsl_program *prog = nullptr;
    if (program != 0) {
        prog = _vorn_lookup_glsl_program_err(ctx, program, "glActiveShaderProgram(program)");
        if (prog == nullptr) return;
    }
    gl_program_pipeline *pipe = _vorn_lookup_program_pipeline(ctx, pipeline);
    if (pipe == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glActiveShaderProgram(pipeline)");
        return;
    }
    pipe->ever_bound = 1;
    if (prog != nullptr && !prog->link_status) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glActiveShaderProgram(program %u not linked)", program);
        return;
    }
    // The pipeline holds a counted reference, so the program record outlives a later deletion of
    // its name. Program 0 releases the old reference and leaves none.
    _vorn_ref_glsl_program(ctx, &pipe->active_program, prog);
}

void GLAPIENTRY _vorn_GetProgramPipelineiv(GLuint pipeline, GLenum pname, GLint *params) {
    gl_context_record *ctx = vorn_current();
    gl_program_pipeline *pipe = _vorn_lookup_program_pipeline(ctx, pipeline);
    if (pipe == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glGetProgramPipelineiv(pipeline)");
        return;
    }
    pipe->ever_bound = 1;
    // An empty slot reads as name 0.
    auto name_of = [](const gl_glsl_program *p) { return p != nullptr ? static_cast<GLint>(p->name) : 0; };
    switch (pname) {
    case GL_ACTIVE_PROGRAM: *params = name_of(pipe->active_program); return;
    case GL_VERTEX_SHADER: *params = name_of(pipe->current_program[STAGE_VERTEX]); return;
    case GL_FRAGMENT_SHADER: *params = name_of(pipe->current_program[STAGE_FRAGMENT]); return;
    case GL_GEOMETRY_SHADER:
        // Leaving the switch by break leads to the GL_INVALID_ENUM error at the end, so an
        // unsupported stage looks like an unknown pname and params is not written.
        if (!geometry_supported(ctx)) break;
        *params = name_of(pipe->current_program[STAGE_GEOMETRY]);
        return;
    case GL_TESS_CONTROL_SHADER:
    case GL_TESS_EVALUATION_SHADER:
        if (!tessellation_supported(ctx)) break;
        *params = name_of(pipe->current_program[pname == GL_TESS_CONTROL_SHADER ? STAGE_TESS_CTRL : STAGE_TESS_EVAL]);
        return;
    case GL_VALIDATE_STATUS: *params = pipe->validated; return;
    // The length counts the terminating zero, so a log of 10 characters gives 11, while a pipeline
    // without a log gives 0.
    case GL_INFO_LOG_LENGTH:
        *params = pipe->info_log != nullptr ? static_cast<GLint>(strlen(pipe->info_log)) + 1 : 0;
        return;
    default: break;
    }
    _vorn_record_error(ctx, GL_INVALID_ENUM, "glGetProgramPipelineiv(pname=%s)", _vorn_lookup_enum_name(pname));
}

namespace {

// Takes over text, which must be pool memory, and frees the log it replaces. Callers allocate with
// the pipeline as pool parent.
void set_log(gl_program_pipeline *pipe, char *text) {
    pool_free(pipe->info_log);
    pipe->info_log = text;
}

// Runs the rules in turn and stops at the first broken one, so the log describes a single problem.
// Empty stages are skipped.
bool pipeline_valid(gl_program_pipeline *pipe) {
    gl_glsl_program *const *cur = pipe->current_program;
    for (uint32_t s = 0; s < VORN_SHADER_STAGES; ++s) {
        const gl_glsl_program *p = cur[s];
        if (p == nullptr) continue;
        for (uint32_t t = 0; t < VORN_SHADER_STAGES; ++t) {
            // A program has to be active for every stage it was linked with. One linked with
            // vertex and fragment shaders but used for the vertex stage alone fails here.
            if (p->linked_shaders[t] != nullptr && (cur[t] == nullptr || cur[t]->name != p->name)) {
                set_log(pipe, pool_asprintf(pipe, "Program %d is not active for all shaders that was linked", p->name));
                return false;
            }
        }
    }
    // A program may not resume at a later stage after another program supplied a stage.
    const gl_glsl_program *prev = nullptr;
    for (uint32_t s = 0; s < VORN_SHADER_STAGES; ++s) {
        const gl_glsl_program *p = cur[s];
        if (p == nullptr) continue;
        if (prev != nullptr && p != prev) {
            for (uint32_t t = s + 1; t < VORN_SHADER_STAGES; ++t) {
                // For example, program A at the vertex stage, B at geometry and A again at
                // fragment: on reaching B, the search ahead finds A and fails. This relies on the
                // stage numbers following pipeline order.
                if (cur[t] == prev) {
                    set_log(pipe, pool_strdup(pipe, "Program is active for multiple shader stages with an "
                                                    "intervening stage provided by another program"));
                    return false;
                }
            }
        }
        prev = p;
    }
    // A fragment program without a vertex program is not refused here; the rule concerns the
    // geometry and tessellation stages.
    if (cur[STAGE_VERTEX] == nullptr &&
        (cur[STAGE_GEOMETRY] != nullptr || cur[STAGE_TESS_CTRL] != nullptr || cur[STAGE_TESS_EVAL] != nullptr)) {
        set_log(pipe, pool_strdup(pipe, "Program lacks a vertex shader"));
        return false;
    }
    for (uint32_t s = 0; s < VORN_SHADER_STAGES; ++s) {
        // Separability was checked when the program was attached, but relinking can change it
        // afterwards, so it is checked again.
        if (cur[s] != nullptr && !cur[s]->separable) {
            set_log(pipe, pool_asprintf(pipe, "Program %d was relinked without PROGRAM_SEPARABLE state", cur[s]->name));
            return false;
        }
    }
    return _vorn_pipeline_samplers_valid(pipe);
}

}  // namespace

// Records the result in the pipeline and returns it. With report false a failure raises no GL
// error, though the flag and the log are still updated.
bool _vorn_validate_program_pipeline(gl_context_record *ctx, gl_program_pipeline *pipe, bool report) {
    // The old result and log are cleared first, so a failure cannot leave an earlier success or
    // message behind.
    pipe->validated = 0;
    set_log(pipe, nullptr);
    if (!pipeline_valid(pipe)) {
        if (report)
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "glValidateProgramPipeline failed to validate the pipeline");
        return false;
    }
    pipe->validated = 1;
    return true;
}

namespace {

void invalidate_if_using(GLuint, void *data, void *user) {
    auto *pipe = static_cast<gl_program_pipeline *>(data);
    for (const gl_glsl_program *p : pipe->current_program)
        if (p == user) pipe->validated = 0;
}

}  // namespace

// Makes named pipelines that use prog validate again. The walk covers the name table, so the
// default pipeline and the context's own record are not visited. The const_cast only serves the
// untyped callback argument, which is compared and not written through.
void _vorn_invalidate_pipelines_using(gl_context_record *ctx, const gl_glsl_program *prog) {
    if (ctx->pipeline.objects != nullptr)
        _vorn_HashForEach(ctx->pipeline.objects, invalidate_if_using, const_cast<gl_glsl_program *>(prog));
}

void GLAPIENTRY _vorn_ValidateProgramPipeline(GLuint pipeline) {
    gl_context_record *ctx = vorn_current();
    gl_program_pipeline *pipe = _vorn_lookup_program_pipeline(ctx, pipeline);
    if (pipe == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glValidateProgramPipeline(pipeline)");
        return;
    }
    // A failed validation becomes a GL error only if the pipeline's name is that of the current
    // record; otherwise the caller learns of it from the validate status and the log.
    _vorn_validate_program_pipeline(ctx, pipe, ctx->pipeline.current != nullptr && pipe->name == ctx->pipeline.current->name);
}

void GLAPIENTRY _vorn_GetProgramPipelineInfoLog(GLuint pipeline, GLsizei bufSize, GLsizei *length, GLchar *infoLog) {
    gl_context_record *ctx = vorn_current();
    gl_program_pipeline *pipe = _vorn_lookup_program_pipeline(ctx, pipeline);
    if (pipe == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glGetProgramPipelineInfoLog(pipeline)");
        return;
    }
    if (bufSize < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glGetProgramPipelineInfoLog(bufSize)");
        return;
    }
    // Without a log the length is reported as 0 and the text buffer is not written.
    if (pipe->info_log == nullptr) {
        if (length != nullptr) *length = 0;
        return;
    }
    _vorn_copy_bounded_string(infoLog, bufSize, length, pipe->info_log);
}
