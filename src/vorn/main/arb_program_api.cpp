// The assembly vertex and fragment program entry points: names, binding, program text,
// environment and local parameters, and the program queries.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vorn/main/context.h"
#include "vorn/main/errors.h"
#include "vorn/main/hash.h"
#include "vorn/main/program_pipeline.h"
#include "vorn/main/shared.h"
#include "vorn/main/stage_program.h"
#include "vorn/program/arb_program.h"
#include "vorn/program/prog_print.h"
#include "dispatch/dispatch_protos.h"

namespace {

// Each call picks its working state by target: the bound program slot, the stage limits and the
// parameter arrays of the current context. Program names live in a table reached through
// ctx->shared, where a generated name maps to a placeholder until its first bind creates the real
// program. Text loading, local parameters and program queries act on whatever program is bound to
// the target, so a bind comes before them, while environment parameters belong to the context and
// outlive a change of program. Calls that alter state flush stored vertices and set dirty bits as
// well as storing the new value.
bool usable_target(const gl_context_record *ctx, GLenum target) {
    return (target == GL_VERTEX_PROGRAM_ARB && ctx->extensions.ARB_vertex_program) ||
           (target == GL_FRAGMENT_PROGRAM_ARB && ctx->extensions.ARB_fragment_program);
}

// Returns the address of the slot rather than the program, so that a bind can replace its content.
// A target other than the vertex one selects the fragment slot, so callers must validate the
// target first.
gl_stage_program **current_slot(gl_context_record *ctx, GLenum target) {
    return target == GL_VERTEX_PROGRAM_ARB ? &ctx->program.vertex.current : &ctx->program.fragment.current;
}

// Shares the two-way choice of current_slot: an unvalidated target would silently read the
// fragment limits.
const gl_program_limits &stage_limits(const gl_context_record *ctx, GLenum target) {
    return ctx->limits.program[target == GL_VERTEX_PROGRAM_ARB ? STAGE_VERTEX : STAGE_FRAGMENT];
}

// The result points to rows of four floats, so indexing it once steps over a whole parameter and
// yields a float pointer to its x component.
float (*env_params(gl_context_record *ctx, GLenum target))[4] {
    return target == GL_VERTEX_PROGRAM_ARB ? ctx->program.vertex.env_params : ctx->program.fragment.env_params;
}

// Clamps the signed limit to 0 through VORN_MAX_PROGRAM_ENV_PARAMS. A limit of -1 becomes 0, which
// makes every index out of range instead of turning into a huge unsigned bound.
uint32_t max_env_params(const gl_context_record *ctx, GLenum target) {
    const int32_t n = stage_limits(ctx, target).max_env_params;
    const uint32_t cap = VORN_MAX_PROGRAM_ENV_PARAMS;
    return n < 0 ? 0 : static_cast<uint32_t>(n) < cap ? static_cast<uint32_t>(n) : cap;
}

// The upper clamp matters here because the local block is allocated with exactly
// VORN_MAX_PROGRAM_LOCAL_PARAMS rows; a larger limit would otherwise admit indices beyond it.
uint32_t max_local_params(const gl_context_record *ctx, GLenum target) {
    const int32_t n = stage_limits(ctx, target).max_local_params;
    const uint32_t cap = VORN_MAX_PROGRAM_LOCAL_PARAMS;
    return n < 0 ? 0 : static_cast<uint32_t>(n) < cap ? static_cast<uint32_t>(n) : cap;
}

// Must run before a parameter is written, so that vertices already stored are flushed while the
// old constants are in place. The setters call it ahead of their argument checks, so a refused
// call also flushes and marks the constants dirty.
void constants_changed(gl_context_record *ctx) {
    vorn_flush_stored_vertices(ctx);
    ctx->new_state |= DIRTY_PROGRAM_CONSTANTS;
}

// The environment slot of target and index, or null after recording the error.
float *env_slot(gl_context_record *ctx, const char *caller, GLenum target, GLuint index) {
    // The target is tested before the index because the limit lookup treats any non-vertex value
    // as fragment.
    if (!usable_target(ctx, target)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "%s(target)", caller);
        return nullptr;
    }
    // The bound is exclusive: with a maximum of 96, index 95 passes and index 96 is refused.
    if (index >= max_env_params(ctx, target)) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(index)", caller);
        return nullptr;
    }
    return env_params(ctx, target)[index];
}

// The local slot of the target's current program, its block allocated zeroed on first use;
// null after an error (GL_OUT_OF_MEMORY when the block cannot be allocated).
float *_vorn_get_local_param_slot(gl_context_record *ctx, const char *caller, GLenum target, GLuint index) {
    if (!usable_target(ctx, target)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "%s(target)", caller);
        return nullptr;
    }
    // The limit comes from the stage, not from the bound program, so the accepted range is the
    // same whichever program is current.
    const uint32_t max = max_local_params(ctx, target);
    if (index >= max) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(index)", caller);
        return nullptr;
    }
    gl_stage_program *prog = *current_slot(ctx, target);
    // With no program in the slot the result is null and no error is recorded; callers then leave
    // their data untouched.
    if (prog == nullptr) return nullptr;
    // Queries reach this allocation as well as setters, so reading a parameter that was never set
    // returns zeros from the fresh block.
    if (prog->local_params == nullptr) {
        // Sized like the state fetch's block, so either may allocate it first.
        prog->local_params = static_cast<float(*)[4]>(calloc(VORN_MAX_PROGRAM_LOCAL_PARAMS, sizeof(float[4])));
        if (prog->local_params == nullptr) {
            // Reported, unlike a silent refusal: the value would otherwise be lost unnoticed.
            _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "%s", caller);
            return nullptr;
        }
    }
    // The pointer lies inside one contiguous block, which lets the multi-parameter setter copy
    // several rows starting from it.
    return prog->local_params[index];
}

// Double is the common argument type for the float and double entry points. A float survives the
// trip through double unchanged, while a true double is rounded to float precision here.
void store4(float *slot, double x, double y, double z, double w) {
    slot[0] = static_cast<float>(x);
    slot[1] = static_cast<float>(y);
    slot[2] = static_cast<float>(z);
    slot[3] = static_cast<float>(w);
}

// Shared path of the single environment setters. The caller string only labels the error message,
// and a null slot means the error has already been recorded.
void set_env(GLenum target, GLuint index, double x, double y, double z, double w, const char *caller) {
    gl_context_record *ctx = vorn_current();
    constants_changed(ctx);
    if (float *slot = env_slot(ctx, caller, target, index)) store4(slot, x, y, z, w);
}

// Shared path of the single local setters, which all report errors under one fixed name. The value
// goes to the program currently bound to the target, so it stays with that program when another is
// bound.
void set_local(GLenum target, GLuint index, double x, double y, double z, double w) {
    gl_context_record *ctx = vorn_current();
    constants_changed(ctx);
    if (float *slot = _vorn_get_local_param_slot(ctx, "glProgramLocalParameterARB", target, index)) store4(slot, x, y, z, w);
}

void release_program(gl_context_record *ctx, gl_stage_program *prog) { _vorn_release_program(ctx, prog); }

}  // namespace

void GLAPIENTRY _vorn_GenProgramsARB(GLsizei n, GLuint *ids) {
    gl_context_record *ctx = vorn_current();
    if (n < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glGenPrograms");
        return;
    }
    // Leaves before any name is reserved, since the caller would have no way to learn which names
    // were taken.
    if (ids == nullptr) return;
    gl_name_table *table = ctx->shared->programs;
    // The lock spans both the search and the stores. Released in between, another context sharing
    // the table could claim part of the same block.
    _vorn_HashLock(table);
    const GLuint first = _vorn_HashFindFreeKeyBlock(table, static_cast<GLuint>(n));
    // The placeholder marks a name as taken without creating a program. The target is not known
    // yet; the first bind supplies it.
    for (GLsizei i = 0; i < n; ++i) _vorn_HashStoreUnlocked(table, first + i, &_vorn_placeholder_program);
    _vorn_HashUnlock(table);
    // Names are consecutive: with first 5 and n 3 the caller receives 5, 6 and 7.
    for (GLsizei i = 0; i < n; ++i) ids[i] = first + static_cast<GLuint>(i);
}

GLboolean GLAPIENTRY _vorn_IsProgramARB(GLuint id) {
    gl_context_record *ctx = vorn_current();
    if (vorn_check_inside_begin_end(ctx)) return GL_FALSE;
    if (id == 0) return GL_FALSE;
    void *p = _vorn_HashFind(ctx->shared->programs, id);
    // A name that was generated but not yet bound still maps to the placeholder and is therefore
    // not reported as a program.
    return p != nullptr && p != &_vorn_placeholder_program ? GL_TRUE : GL_FALSE;
}

void GLAPIENTRY _vorn_BindProgramARB(GLenum target, GLuint id) {
    gl_context_record *ctx = vorn_current();
    if (!usable_target(ctx, target)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glBindProgramARB(target)");
        return;
    }
    gl_stage_program *prog;
    // Id 0 selects the shared default program for the target, so unbinding means switching to that
    // default rather than emptying the slot.
    if (id == 0) {
        prog = target == GL_VERTEX_PROGRAM_ARB ? ctx->shared->default_vertex_program
                                               : ctx->shared->default_fragment_program;
    } else {
        prog = static_cast<gl_stage_program *>(_vorn_HashFind(ctx->shared->programs, id));
        // A name absent from the table is treated like a generated one: binding it creates the
        // program, so generating names first is optional.
        if (prog == nullptr || prog == &_vorn_placeholder_program) {
            // A missing driver hook ends in the same out-of-memory error as a failed creation, and
            // the current binding stays as it was.
            prog = ctx->driver.NewProgram != nullptr ? ctx->driver.NewProgram(ctx, target, id) : nullptr;
            if (prog == nullptr) {
                _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glBindProgramARB");
                return;
            }
            // Stores the real program under the same id, replacing the placeholder if there was
            // one, so later binds and queries find it.
            _vorn_HashStore(ctx->shared->programs, id, prog);
        } else if (prog->target != target) {
            // A program keeps the target it was created with. Binding a vertex program's name to
            // the fragment target ends here, before the slot is touched.
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "glBindProgramARB(target mismatch)");
            return;
        }
    }
    gl_stage_program **slot = current_slot(ctx, target);
    // Rebinding the program already in the slot returns before the flush, so redundant binds cost
    // no state change. The comparison is by id, and the two default programs are kept apart by
    // having separate slots.
    if (*slot != nullptr && prog != nullptr && (*slot)->id == prog->id) return;
    // The flush precedes the swap so that stored vertices are handled with the program they were
    // issued under. Constants are marked dirty too, because local parameters belong to the program
    // being replaced.
    vorn_flush_stored_vertices(ctx);
    ctx->new_state |= DIRTY_PROGRAM | DIRTY_PROGRAM_CONSTANTS;
    _vorn_reference_program(ctx, slot, prog);
    // The optional driver hook runs last, once the dirty bits are set and the slot has been
    // switched.
    if (ctx->driver.BindProgram != nullptr) ctx->driver.BindProgram(ctx, target, prog);
}

void GLAPIENTRY _vorn_DeleteProgramsARB(GLsizei n, const GLuint *ids) {
    gl_context_record *ctx = vorn_current();
    vorn_flush_stored_vertices(ctx);
    if (n < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glDeleteProgramsNV");
        return;
    }
    if (ids == nullptr) return;
    gl_name_table *table = ctx->shared->programs;
    for (GLsizei i = 0; i < n; ++i) {
        // Zero and unknown names are skipped without an error. This also covers duplicates: for
        // the list 4, 4 the second lookup finds nothing, because the first pass removed the name.
        if (ids[i] == 0) continue;
        auto *prog = static_cast<gl_stage_program *>(_vorn_HashFind(table, ids[i]));
        if (prog == nullptr) continue;
        // Just the name is dropped here. The placeholder is one object shared by all reserved
        // names and must not be released.
        if (prog == &_vorn_placeholder_program) {
            _vorn_HashRemove(table, ids[i]);
            continue;
        }
        // current_slot would take any other target for fragment, so this test has to come before
        // it. Returning leaves the rest of the list unprocessed.
        if (prog->target != GL_VERTEX_PROGRAM_ARB && prog->target != GL_FRAGMENT_PROGRAM_ARB) {
            _vorn_report_implementation_error(ctx, "bad target in glDeleteProgramsNV");
            return;
        }
        // Binding the default first takes the program out of this context's slot, so the slot does
        // not go on pointing at a deleted program.
        if (*current_slot(ctx, prog->target) == prog) _vorn_BindProgramARB(prog->target, 0);
        _vorn_HashRemove(table, ids[i]);
        // Released after its name is removed, so no lookup through the table can return the
        // program once its release has begun.
        release_program(ctx, prog);
    }
}

void GLAPIENTRY _vorn_ProgramStringARB(GLenum target, GLenum format, GLsizei len, const void *string) {
    gl_context_record *ctx = vorn_current();
    // The flush comes first because the parser below works on the bound program in place, and
    // stored vertices may still depend on its old text.
    vorn_flush_stored_vertices(ctx);
    ctx->new_state |= DIRTY_PROGRAM;
    if (!ctx->extensions.ARB_vertex_program && !ctx->extensions.ARB_fragment_program) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glProgramStringARB()");
        return;
    }
    // Format is examined before target, so a call with both wrong reports the format.
    if (format != GL_PROGRAM_FORMAT_ASCII_ARB) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glProgramStringARB(format)");
        return;
    }
    if (!usable_target(ctx, target)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glProgramStringARB(target)");
        return;
    }
    // Application text is checked before it is read.
    if (len < 0 || string == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, len < 0 ? "glProgramStringARB(len)" : "glProgramStringARB(string)");
        return;
    }
    gl_stage_program *prog = *current_slot(ctx, target);
    if (prog == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glProgramStringARB(no program)");
        return;
    }
    // Both parsers receive the bound program itself as their destination. They return no status
    // here; the outcome is read from the context's error position.
    if (target == GL_VERTEX_PROGRAM_ARB)
        _vorn_arb_vertex_program_from_string(ctx, target, string, len, prog);
    else
        _vorn_arb_fragment_program_from_string(ctx, target, string, len, prog);
    // A position of -1 means the text was accepted; any other value counts as a parse failure.
    bool failed = ctx->program.error_position != -1;
    // The driver is asked only after a successful parse, and without a hook the parsed program is
    // accepted as it is.
    if (!failed && ctx->driver.NotifyProgramString != nullptr && !ctx->driver.NotifyProgramString(ctx, target, prog)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glProgramStringARB(rejected by driver");
        failed = true;
    }
    const gl_program_pipeline *pipe = ctx->pipeline.current;
    // The dump is controlled by a flag on the current pipeline object. It runs for failed programs
    // as well, so the offending source can be inspected.
    if (pipe != nullptr && (pipe->flags & GLSL_DUMP)) {
        const char *kind = target == GL_VERTEX_PROGRAM_ARB ? "vertex" : "fragment";
        // The precision argument limits printing to len characters, since the application's text
        // need not end in a null byte.
        fprintf(stderr, "ARB_%s_program source for program %d:\n%.*s\n", kind, static_cast<int>(prog->id),
                static_cast<int>(len), static_cast<const char *>(string));
        if (failed) {
            fprintf(stderr, "ARB_%s_program %d failed to compile.\n", kind, static_cast<int>(prog->id));
        } else {
            // The instruction listing is printed only for an accepted program; after a failure
            // there is just the source and a notice.
            fprintf(stderr, "Vorn IR for ARB_%s_program %d:\n", kind, static_cast<int>(prog->id));
            _vorn_write_program_listing(stderr, prog);
            fprintf(stderr, "\n");
        }
        fflush(stderr);
    }
}

void GLAPIENTRY _vorn_ProgramEnvParameter4fARB(GLenum target, GLuint index, GLfloat x, GLfloat y, GLfloat z,
                                               GLfloat w) {
    set_env(target, index, x, y, z, w, "glProgramEnvParameter");
}
void GLAPIENTRY _vorn_ProgramEnvParameter4dARB(GLenum target, GLuint index, GLdouble x, GLdouble y, GLdouble z,
                                               GLdouble w) {
    set_env(target, index, x, y, z, w, "glProgramEnvParameter");
}
// All four values are read before target and index are checked, so p must point to four doubles
// even if the call is then refused.
void GLAPIENTRY _vorn_ProgramEnvParameter4dvARB(GLenum target, GLuint index, const GLdouble *p) {
    set_env(target, index, p[0], p[1], p[2], p[3], "glProgramEnvParameter");
}
void GLAPIENTRY _vorn_ProgramEnvParameter4fvARB(GLenum target, GLuint index, const GLfloat *p) {
    set_env(target, index, p[0], p[1], p[2], p[3], "glProgramEnvParameter4fv");
}

void GLAPIENTRY _vorn_ProgramEnvParameters4fvEXT(GLenum target, GLuint index, GLsizei count, const GLfloat *params) {
    gl_context_record *ctx = vorn_current();
    constants_changed(ctx);
    // Unlike a null slot in the single setters, a zero count is an error here rather than a call
    // with no effect.
    if (count <= 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glProgramEnvParameters4fv(count)");
        return;
    }
    if (!usable_target(ctx, target)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glProgramEnvParameters4fv(target)");
        return;
    }
    // The sum is formed in 64 bits. Index 4294967295 with count 1 gives 4294967296 and is refused,
    // where a 32-bit sum would wrap to 0 and pass.
    if (uint64_t{index} + static_cast<uint64_t>(count) > max_env_params(ctx, target)) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glProgramEnvParameters4fv(index + count)");
        return;
    }
    // Parameters are contiguous rows of four floats, so one copy covers them all; three parameters
    // are 48 bytes with 4-byte floats.
    std::memcpy(env_params(ctx, target)[index], params, sizeof(float[4]) * static_cast<size_t>(count));
}

// A read changes nothing, so there is no flush and no dirty bit. After an error params is left
// unwritten.
void GLAPIENTRY _vorn_GetProgramEnvParameterfvARB(GLenum target, GLuint index, GLfloat *params) {
    gl_context_record *ctx = vorn_current();
    if (const float *slot = env_slot(ctx, "glGetProgramEnvParameterfv", target, index))
        std::memcpy(params, slot, sizeof(float[4]));
}

void GLAPIENTRY _vorn_GetProgramEnvParameterdvARB(GLenum target, GLuint index, GLdouble *params) {
    gl_context_record *ctx = vorn_current();
    // Copied element by element because each float has to be widened to double; a byte copy would
    // be wrong for the differing sizes.
    if (const float *slot = env_slot(ctx, "glGetProgramEnvParameterdv", target, index))
        for (int i = 0; i < 4; ++i) params[i] = slot[i];
}

void GLAPIENTRY _vorn_ProgramLocalParameter4fARB(GLenum target, GLuint index, GLfloat x, GLfloat y, GLfloat z,
                                                 GLfloat w) {
    set_local(target, index, x, y, z, w);
}
// As with the environment vectors, p is read before any check and must hold four values.
void GLAPIENTRY _vorn_ProgramLocalParameter4fvARB(GLenum target, GLuint index, const GLfloat *p) {
    set_local(target, index, p[0], p[1], p[2], p[3]);
}
void GLAPIENTRY _vorn_ProgramLocalParameter4dARB(GLenum target, GLuint index, GLdouble x, GLdouble y, GLdouble z,
                                                 GLdouble w) {
    set_local(target, index, x, y, z, w);
}
void GLAPIENTRY _vorn_ProgramLocalParameter4dvARB(GLenum target, GLuint index, const GLdouble *p) {
    set_local(target, index, p[0], p[1], p[2], p[3]);
}

void GLAPIENTRY _vorn_ProgramLocalParameters4fvEXT(GLenum target, GLuint index, GLsizei count, const GLfloat *params) {
    gl_context_record *ctx = vorn_current();
    constants_changed(ctx);
    if (count < 1) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glProgramLocalParameters4fv(count)");
        return;
    }
    // This covers the target and the first index, and may allocate the block; the end of the range
    // is tested separately below.
    float *slot = _vorn_get_local_param_slot(ctx, "glProgramLocalParameters4fvEXT", target, index);
    if (slot == nullptr) return;
    // With a maximum of 256, index 254 and count 3 reach 257 and are refused, although index 254
    // alone is valid. Nothing has been copied at that point.
    if (uint64_t{index} + static_cast<uint64_t>(count) > max_local_params(ctx, target)) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glProgramLocalParameters4fvEXT(index + count)");
        return;
    }
    std::memcpy(slot, params, sizeof(float[4]) * static_cast<size_t>(count));
}

// May allocate the program's zeroed parameter block although it only reads, through the shared
// slot lookup.
void GLAPIENTRY _vorn_GetProgramLocalParameterfvARB(GLenum target, GLuint index, GLfloat *params) {
    gl_context_record *ctx = vorn_current();
    if (const float *slot = _vorn_get_local_param_slot(ctx, "glGetProgramLocalParameterfvARB", target, index))
        std::memcpy(params, slot, sizeof(float[4]));
}

void GLAPIENTRY _vorn_GetProgramLocalParameterdvARB(GLenum target, GLuint index, GLdouble *params) {
    gl_context_record *ctx = vorn_current();
    if (const float *slot = _vorn_get_local_param_slot(ctx, "glGetProgramLocalParameterdvARB", target, index))
        for (int i = 0; i < 4; ++i) params[i] = slot[i];
}

void GLAPIENTRY _vorn_GetProgramivARB(GLenum target, GLenum pname, GLint *params) {
    gl_context_record *ctx = vorn_current();
    if (!usable_target(ctx, target)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glGetProgramivARB(target)");
        return;
    }
    const gl_stage_program *p = *current_slot(ctx, target);
    const gl_program_limits &l = stage_limits(ctx, target);
    // The placeholder stands in for an empty slot, so the cases below can read fields without
    // testing for null.
    if (p == nullptr) p = &_vorn_placeholder_program;
    auto count = [](uint32_t v) { return static_cast<GLint>(v); };
    const bool fragment = target == GL_FRAGMENT_PROGRAM_ARB;
    switch (pname) {
    // The length leaves out the terminating null and equals the number of bytes that
    // glGetProgramStringARB copies.
    case GL_PROGRAM_LENGTH_ARB: *params = p->string != nullptr ? static_cast<GLint>(strlen(p->string)) : 0; return;
    case GL_PROGRAM_BINDING_ARB: *params = static_cast<GLint>(p->id); return;
    case GL_PROGRAM_FORMAT_ARB: *params = static_cast<GLint>(p->format); return;
    case GL_PROGRAM_INSTRUCTIONS_ARB: *params = count(p->num_instructions); return;
    case GL_PROGRAM_TEMPORARIES_ARB: *params = count(p->num_temporaries); return;
    case GL_PROGRAM_PARAMETERS_ARB: *params = count(p->num_parameters); return;
    case GL_PROGRAM_ATTRIBS_ARB: *params = count(p->num_attributes); return;
    case GL_PROGRAM_ADDRESS_REGISTERS_ARB: *params = count(p->num_address_regs); return;
    case GL_PROGRAM_NATIVE_INSTRUCTIONS_ARB: *params = count(p->num_native_instructions); return;
    case GL_PROGRAM_NATIVE_TEMPORARIES_ARB: *params = count(p->num_native_temporaries); return;
    case GL_PROGRAM_NATIVE_PARAMETERS_ARB: *params = count(p->num_native_parameters); return;
    case GL_PROGRAM_NATIVE_ATTRIBS_ARB: *params = count(p->num_native_attributes); return;
    case GL_PROGRAM_NATIVE_ADDRESS_REGISTERS_ARB: *params = count(p->num_native_address_regs); return;
    // From here to the native limit cases the answer comes from the stage limits and does not
    // depend on which program is bound.
    case GL_MAX_PROGRAM_INSTRUCTIONS_ARB: *params = l.max_instructions; return;
    case GL_MAX_PROGRAM_TEMPORARIES_ARB: *params = l.max_temps; return;
    case GL_MAX_PROGRAM_PARAMETERS_ARB: *params = l.max_parameters; return;
    case GL_MAX_PROGRAM_ATTRIBS_ARB: *params = l.max_attribs; return;
    case GL_MAX_PROGRAM_ADDRESS_REGISTERS_ARB: *params = l.max_address_regs; return;
    case GL_MAX_PROGRAM_LOCAL_PARAMETERS_ARB: *params = l.max_local_params; return;
    case GL_MAX_PROGRAM_ENV_PARAMETERS_ARB: *params = l.max_env_params; return;
    case GL_MAX_PROGRAM_NATIVE_INSTRUCTIONS_ARB: *params = l.max_native_instructions; return;
    case GL_MAX_PROGRAM_NATIVE_TEMPORARIES_ARB: *params = l.max_native_temps; return;
    case GL_MAX_PROGRAM_NATIVE_PARAMETERS_ARB: *params = l.max_native_parameters; return;
    case GL_MAX_PROGRAM_NATIVE_ATTRIBS_ARB: *params = l.max_native_attribs; return;
    case GL_MAX_PROGRAM_NATIVE_ADDRESS_REGISTERS_ARB: *params = l.max_native_address_regs; return;
    // Id 0, the default program, answers 0 without asking the driver. Other programs get the
    // driver's verdict, or 1 when it has no hook for the question.
    case GL_PROGRAM_UNDER_NATIVE_LIMITS_ARB:
        if (p->id == 0)
            *params = 0;
        else if (ctx->driver.ProgramWithinNativeLimits != nullptr)
            *params = ctx->driver.ProgramWithinNativeLimits(ctx, target, const_cast<gl_stage_program *>(p));
        else
            *params = 1;
        return;
    default: break;
    }
    // ALU and texture counts exist for the fragment target only. The same names asked of the
    // vertex target skip this switch and end in the invalid-enum error.
    if (fragment) {
        switch (pname) {
        case GL_PROGRAM_ALU_INSTRUCTIONS_ARB: *params = count(p->num_alu_instructions); return;
        case GL_PROGRAM_TEX_INSTRUCTIONS_ARB: *params = count(p->num_tex_instructions); return;
        case GL_PROGRAM_TEX_INDIRECTIONS_ARB: *params = count(p->num_tex_indirections); return;
        case GL_PROGRAM_NATIVE_ALU_INSTRUCTIONS_ARB: *params = count(p->num_native_alu_instructions); return;
        case GL_PROGRAM_NATIVE_TEX_INSTRUCTIONS_ARB: *params = count(p->num_native_tex_instructions); return;
        case GL_PROGRAM_NATIVE_TEX_INDIRECTIONS_ARB: *params = count(p->num_native_tex_indirections); return;
        case GL_MAX_PROGRAM_ALU_INSTRUCTIONS_ARB: *params = l.max_alu_instructions; return;
        case GL_MAX_PROGRAM_TEX_INSTRUCTIONS_ARB: *params = l.max_tex_instructions; return;
        case GL_MAX_PROGRAM_TEX_INDIRECTIONS_ARB: *params = l.max_tex_indirections; return;
        case GL_MAX_PROGRAM_NATIVE_ALU_INSTRUCTIONS_ARB: *params = l.max_native_alu_instructions; return;
        case GL_MAX_PROGRAM_NATIVE_TEX_INSTRUCTIONS_ARB: *params = l.max_native_tex_instructions; return;
        case GL_MAX_PROGRAM_NATIVE_TEX_INDIRECTIONS_ARB: *params = l.max_native_tex_indirections; return;
        default: break;
        }
    }
    _vorn_record_error(ctx, GL_INVALID_ENUM, "glGetProgramivARB(pname)");
}

void GLAPIENTRY _vorn_GetProgramStringARB(GLenum target, GLenum pname, void *string) {
    gl_context_record *ctx = vorn_current();
    if (target != GL_VERTEX_PROGRAM_ARB && target != GL_FRAGMENT_PROGRAM_ARB) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glGetProgramStringARB(target)");
        return;
    }
    if (pname != GL_PROGRAM_STRING_ARB) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glGetProgramStringARB(pname)");
        return;
    }
    const gl_stage_program *p = *current_slot(ctx, target);
    // Placed after the enum checks, so a bad target or pname is still reported when the
    // destination is null.
    if (string == nullptr) return;
    // Copies the text without its terminating null, so the caller must take the length from
    // GL_PROGRAM_LENGTH_ARB. A program without text yields a single null byte instead.
    if (p != nullptr && p->string != nullptr)
        std::memcpy(string, p->string, strlen(p->string));
    else
        *static_cast<char *>(string) = '\0';
}
