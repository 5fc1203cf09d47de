// Shader source, compile, link, use and validate; the context's GLSL state, the link path
// with its linker seam, and the program checks of drawing.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "glsl/glsl_compile.h"
#include "glsl/glsl_version.h"
#include "glsl/ir_print_visitor.h"
#include "glsl/linker/linker.h"
#include "util/debug_options.h"
#include "util/pool.h"
#include "util/pool_string.h"
#include "vorn/main/compiler_context.h"
#include "vorn/main/context.h"
#include "vorn/main/errors.h"
#include "vorn/main/framebuffer.h"
#include "vorn/main/glsl_link.h"
#include "vorn/main/program_pipeline.h"
#include "vorn/main/shader_api.h"
#include "vorn/main/shared.h"
#include "vorn/main/stage_program.h"
#include "vorn/main/transform_feedback.h"
#include "vorn/main/uniforms.h"
#include "vorn/program/prog_print.h"

// ---- VORN_GLSL ----

uint32_t _vorn_parse_glsl_flags(const char *value) {
    // The words are found as substrings anywhere in the value, so no separator is required and
    // unknown words are ignored. A word that contains another has to be tested first:
    // "dump_on_error" contains "dump", and "nopt" contains "opt". For example, "dump,nopt" gives
    // GLSL_DUMP and GLSL_NO_OPT, while "dump_on_error" gives GLSL_DUMP_ON_ERROR alone.
    if (value == nullptr) return 0;
    auto has = [value](const char *word) { return strstr(value, word) != nullptr; };
    uint32_t flags = 0;
    if (has("dump_on_error"))
        flags |= GLSL_DUMP_ON_ERROR;
    else if (has("dump"))
        flags |= GLSL_DUMP;
    if (has("log")) flags |= GLSL_LOG;
    if (has("nopt"))
        flags |= GLSL_NO_OPT;
    else if (has("opt"))
        flags |= GLSL_OPT;
    if (has("uniform")) flags |= GLSL_UNIFORMS;
    if (has("nopvert")) flags |= GLSL_NOP_VERT;
    if (has("nopfrag")) flags |= GLSL_NOP_FRAG;
    if (has("useprog")) flags |= GLSL_USE_PROG;
    if (has("errors")) flags |= GLSL_REPORT_ERRORS;
    return flags;
}

// The option is read and parsed once per process, by whichever thread gets here first; the others
// wait in call_once and then see the finished value. A change of the option after that has no
// effect, and every context starts from the same flags.
uint32_t _vorn_get_glsl_flags() {
    static std::once_flag once;
    static uint32_t flags;
    std::call_once(once, [] { flags = _vorn_parse_glsl_flags(debug_get_option("VORN_GLSL", nullptr)); });
    return flags;
}

// ---- context state ----

bool _vorn_init_glsl_state(gl_context_record *ctx) {
    // The options of each stage are reset to their defaults except mvp_with_dp4, which is carried
    // across the reset because it was filled in earlier. With no depth limit set here, the unroll
    // limit is 32 iterations.
    for (gl_compiler_options &o : ctx->limits.compiler_options) {
        const uint8_t dp4 = o.mvp_with_dp4;  // set with the program state
        o = gl_compiler_options{};
        o.mvp_with_dp4 = dp4;
        o.max_if_depth = UINT32_MAX;
        o.max_unroll_iterations = 32;
    }
    // The context's embedded pipeline holds the state of glUseProgram, and its flags are the ones
    // the compile, link and use code below consults, whichever pipeline is current.
    gl_program_pipeline *own = &ctx->glsl.own;
    own->flags = _vorn_get_glsl_flags();
    if (own->flags != 0) ctx->limits.compile_state_flag = 1;  // readable temporary names
    // The count also marks the GLSL state as set up: _vorn_free_glsl_state does nothing while it
    // is zero. The lock created next therefore has to exist whenever the count is non-zero.
    own->ref_count = 1;
    InitializeCriticalSection(&own->lock);
    // These are GL's initial tessellation values: three vertices per patch and every default level
    // at 1.0.
    ctx->patch.vertices = 3;
    for (float &l : ctx->patch.default_outer_level) l = 1.0f;
    for (float &l : ctx->patch.default_inner_level) l = 1.0f;
    return true;
}

// Drops every program, pipeline and stage-program reference the context's GLSL state holds, while
// the context can still serve the release calls. The count is cleared last, so a second call
// returns at once and does not delete the lock twice.
void _vorn_free_glsl_state(gl_context_record *ctx) {
    gl_program_pipeline *own = &ctx->glsl.own;
    if (own->ref_count == 0) return;  // set-up failed before the GLSL state
    for (gl_glsl_program *&p : own->current_program) _vorn_ref_glsl_program(ctx, &p, nullptr);
    _vorn_ref_glsl_program(ctx, &own->current_fragment_program, nullptr);
    _vorn_ref_glsl_program(ctx, &own->active_program, nullptr);
    if (ctx->pipeline.current != nullptr) _vorn_ref_program_pipeline(ctx, &ctx->pipeline.current, nullptr);
    // Both arrays hold counted references: effective is filled by
    // _vorn_refresh_glsl_stage_programs and stage_effective by _vorn_select_glsl_programs. The
    // same stage program may sit in both, so each slot is released on its own.
    for (gl_stage_program *&p : ctx->glsl.effective) _vorn_reference_program(ctx, &p, nullptr);
    for (gl_stage_program *&p : ctx->glsl.stage_effective) _vorn_reference_program(ctx, &p, nullptr);
    pool_free(own->info_log);
    own->info_log = nullptr;
    DeleteCriticalSection(&own->lock);
    own->ref_count = 0;
}

gl_glsl_program *_vorn_active_program(gl_context_record *ctx) { return vorn_uniform_target(ctx); }

// The first text becomes a pool child of the program, so the log's memory goes with the program's.
// Later texts are joined directly to the end with no separator, and the log pointer is passed by
// address because growing the string can move it.
void _vorn_append_info_log(gl_glsl_program *prog, const char *text) {
    if (prog->info_log == nullptr) {
        prog->info_log = pool_strdup(prog, text);
        return;
    }
    pool_strcat(&prog->info_log, text);
}

// ---- source and compile ----

void GLAPIENTRY _vorn_ShaderSource(GLuint shader, GLsizei count, const GLchar *const *strings, const GLint *lengths) {
    gl_context_record *ctx = vorn_current();
    const char *caller = "glShaderSourceARB";
    // The name decides first, as GL orders the errors: no object is GL_INVALID_VALUE, a program
    // GL_INVALID_OPERATION, whatever the other arguments are.
    gl_shader *sh = _vorn_lookup_shader_err(ctx, shader, "glShaderSource");
    if (sh == nullptr) return;
    if (count < 0 || (strings == nullptr && count > 0)) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s", caller);
        return;
    }
    // Lengths sum in 64 bits; a total the source buffer cannot hold is out of memory.
    uint64_t total = 0;
    // A null lengths array or a negative entry means the string is zero-terminated. With strings
    // "ab" and "cd" and lengths {-1, 1}, the total is 2 + 1 = 3. Nothing in the shader has changed
    // yet, so an error in this pass leaves the old source in place.
    for (GLsizei i = 0; i < count; ++i) {
        if (strings[i] == nullptr) {
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(null string)", caller);
            return;
        }
        total += lengths != nullptr && lengths[i] >= 0 ? static_cast<uint64_t>(lengths[i]) : strlen(strings[i]);
    }
    // The bound keeps total + 2 within 32 bits, so the allocation size below cannot wrap even
    // where size_t has 32 bits.
    if (total > UINT32_MAX - 2u) {
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "%s", caller);
        return;
    }
    // The two extra bytes hold two terminating zeros. They also make a zero count a valid request:
    // it allocates 2 bytes and stores an empty source, which is different from the null source of
    // a shader that never got one.
    auto *text = static_cast<char *>(malloc(static_cast<size_t>(total) + 2));
    if (text == nullptr) {
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "%s", caller);
        return;
    }
    size_t at = 0;
    for (GLsizei i = 0; i < count; ++i) {
        // The length rule has to stay identical to the one in the sizing loop, or the copies would
        // no longer add up to the allocated total.
        const size_t n = lengths != nullptr && lengths[i] >= 0 ? static_cast<size_t>(lengths[i]) : strlen(strings[i]);
        memcpy(text + at, strings[i], n);
        at += n;
    }
    text[at] = '\0';
    text[at + 1] = '\0';
    // The old source is freed only once the new text is complete. The shader owns the new buffer,
    // which comes from malloc and so is released with free, not through a pool.
    free(sh->source);
    sh->source = text;
    // New source makes the shader uncompiled, so a link is refused until it is compiled again.
    sh->compile_status = 0;
}

// Compile failure is not a GL error: it is kept in compile_status for the application to query.
// Only a bad name records an error, through the lookup. The debug output before and after the
// compile depends on the VORN_GLSL flags.
void _vorn_compile_shader(gl_context_record *ctx, GLuint name) {
    gl_shader *sh = _vorn_lookup_shader_err(ctx, name, "glCompileShader");
    if (sh == nullptr) return;
    const uint32_t flags = ctx->glsl.own.flags;
    // Without source the compiler is not run; the shader is simply marked as failed and still
    // reaches the failure reports below, which is why they allow for a null source and a null log.
    if (sh->source == nullptr) {
        sh->compile_status = 0;
    } else {
        // The source is printed before the compiler runs, so it is already in the log if the
        // compile does not come back.
        if (flags & GLSL_DUMP) {
            _vorn_log_message("GLSL source for %s shader %d:\n", glsl_stage_display_name(static_cast<int32_t>(sh->stage)),
                              sh->name);
            _vorn_log_message("%s\n", sh->source);
        }
        glsl_compiler_context compiler;
        _vorn_fill_compiler_context(ctx, &compiler);
        // The results are left in the shader record itself: the status, info log and IR read below
        // come from this call.
        glsl_compile_shader_source(&compiler, sh);
        // "log": one file per compiled shader, its source, status and log.
        if (flags & GLSL_LOG) _vorn_dump_shader_to_file(sh);
        if (flags & GLSL_DUMP) {
            if (sh->compile_status) {
                _vorn_log_message("GLSL IR for shader %d:\n", sh->name);
                if (sh->ir != nullptr) ir_print_with_types(_vorn_log_stream(), sh->ir, nullptr);
                _vorn_log_message("\n\n");
            } else {
                _vorn_log_message("GLSL shader %d failed to compile.\n", sh->name);
            }
            if (sh->info_log != nullptr && sh->info_log[0] != '\0') {
                _vorn_log_message("GLSL shader %d info log:\n", sh->name);
                _vorn_log_message("%s\n", sh->info_log);
            }
        }
    }
    if (!sh->compile_status) {
        const char *log = sh->info_log != nullptr ? sh->info_log : "";
        // The flag parser sets either GLSL_DUMP or GLSL_DUMP_ON_ERROR, not both, so the source of
        // a failed shader is not printed twice.
        if (flags & GLSL_DUMP_ON_ERROR) {
            _vorn_log_message("GLSL source for %s shader %d:\n", glsl_stage_display_name(static_cast<int32_t>(sh->stage)),
                              sh->name);
            _vorn_log_message("%s\n", sh->source != nullptr ? sh->source : "");
            _vorn_log_message("Info Log:\n%s\n", log);
        }
        if (flags & GLSL_REPORT_ERRORS) _vorn_debug_print(ctx, "Error compiling shader %u:\n%s\n", sh->name, log);
    }
}

void GLAPIENTRY _vorn_CompileShader(GLuint shader) { _vorn_compile_shader(vorn_current(), shader); }

// ---- link ----

namespace {

// Adapts the compiler's linker to the signature of the linker table. The compiler context is
// filled afresh from the GL context for each call and lasts only for that call.
void link_with_compiler(gl_context_record *ctx, gl_glsl_program *prog) {
    glsl_compiler_context compiler;
    _vorn_fill_compiler_context(ctx, &compiler);
    link_program_shaders(&compiler, prog);
}

void build_resources_with_compiler(gl_context_record *ctx, gl_glsl_program *prog) {
    glsl_compiler_context compiler;
    _vorn_fill_compiler_context(ctx, &compiler);
    link_build_resource_list(&compiler, prog);
}

constexpr gl_glsl_linker_ops shading_language_linker{link_with_compiler, build_resources_with_compiler};
// Null selects the built-in linker. The atomic pointer lets one thread change the table while
// another is about to link.
std::atomic<const gl_glsl_linker_ops *> test_linker{nullptr};

}  // namespace

// Only the pointer is kept, so the table must outlive every link that may use it; null brings back
// the built-in linker. A table must supply link_program_shaders, which is called unchecked, but
// may leave build_resource_list null.
void _vorn_set_glsl_linker(const gl_glsl_linker_ops *ops) { test_linker.store(ops); }
const gl_glsl_linker_ops *_vorn_get_glsl_linker() {
    const gl_glsl_linker_ops *ops = test_linker.load();
    return ops != nullptr ? ops : &shading_language_linker;
}

// Runs the link as a chain in which each step happens only while link_status is still 1: compiled
// shaders, the linker, the driver hook, then the resource list. The status starts at 1 and any
// step can clear it. The caller has to flush vertices and mark state as changed, which this
// function does not do.
void _vorn_link_glsl_program(gl_context_record *ctx, gl_glsl_program *prog) {
    // The results of the previous link go first, so a failed relink leaves none of them behind and
    // new log text does not follow old text.
    _vorn_clear_program_link_results(ctx, prog);
    prog->link_status = 1;
    // The loop goes through all the attached shaders even after a failure. A program with nothing
    // attached passes it, which leaves the decision to the linker.
    for (uint32_t i = 0; i < prog->num_attached; ++i) {
        if (!prog->attached[i]->compile_status) {
            _vorn_append_info_log(prog, "error: linking with uncompiled shader");
            prog->link_status = 0;
        }
    }
    const gl_glsl_linker_ops *linker = _vorn_get_glsl_linker();
    if (prog->link_status) linker->link_program_shaders(ctx, prog);
    // A driver without a link hook accepts every linked program.
    if (prog->link_status && ctx->driver.LinkProgram != nullptr && !ctx->driver.LinkProgram(ctx, prog))
        prog->link_status = 0;
    // The resource list comes last, so it is built only for a program that the driver has accepted
    // too.
    if (prog->link_status && linker->build_resource_list != nullptr) linker->build_resource_list(ctx, prog);
    if (ctx->glsl.own.flags & GLSL_DUMP) {
        if (!prog->link_status) fprintf(stderr, "GLSL shader program %d failed to link\n", prog->name);
        if (prog->info_log != nullptr && prog->info_log[0] != '\0') {
            fprintf(stderr, "GLSL shader program %d info log:\n", prog->name);
            fprintf(stderr, "%s\n", prog->info_log);
        }
    }
}

void _vorn_link_program(gl_context_record *ctx, GLuint name) {
    gl_glsl_program *prog = _vorn_lookup_glsl_program_err(ctx, name, "glLinkProgram");
    if (prog == nullptr) return;
    // Relinking would replace the program under a transform feedback that is using it, so the
    // request is refused before anything is flushed or cleared.
    if (_vorn_program_in_use_by_xfb(ctx, prog)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glLinkProgram(transform feedback is using the program)");
        return;
    }
    // Stored vertices belong to draws made with the old link results, so they have to go out
    // before the link replaces those results.
    vorn_flush_stored_vertices(ctx);
    ctx->new_state |= DIRTY_PROGRAM;
    _vorn_link_glsl_program(ctx, prog);
    // This follows the link because the program keeps its address when relinked: pipelines still
    // point to it, but what they knew about it may no longer hold.
    _vorn_invalidate_pipelines_using(ctx, prog);
    if (!prog->link_status && (ctx->glsl.own.flags & GLSL_REPORT_ERRORS))
        _vorn_debug_print(ctx, "Error linking program %u:\n%s\n", prog->name, prog->info_log != nullptr ? prog->info_log : "");
}

void GLAPIENTRY _vorn_LinkProgram(GLuint program) { _vorn_link_program(vorn_current(), program); }

// ---- use ----

gl_stage_program *_vorn_linked_stage_program(const gl_glsl_program *prog, uint32_t stage) {
    // Gives null for no program, a failed link, a stage out of range or a stage the program lacks.
    // The result is borrowed; a caller that keeps it takes its own reference, as
    // _vorn_refresh_glsl_stage_programs does.
    if (prog == nullptr || !prog->link_status || stage >= VORN_SHADER_STAGES) return nullptr;
    const gl_shader *linked = prog->linked_shaders[stage];
    return linked != nullptr ? linked->program : nullptr;
}

// Puts a program into one stage slot of a pipeline, or empties the slot. The stage must be below
// VORN_SHADER_STAGES, since it is used as an index unchecked.
void _vorn_use_stage_program(gl_context_record *ctx, uint32_t stage, gl_glsl_program *prog, gl_program_pipeline *pipe) {
    // A program without this stage counts as none, so using a program with only vertex and
    // fragment shaders empties the geometry slot instead of leaving the previous program there.
    if (prog != nullptr && prog->linked_shaders[stage] == nullptr) prog = nullptr;
    gl_glsl_program **slot = &pipe->current_program[stage];
    // An unchanged slot costs no flush and no state update. A relinked program keeps its address
    // and so stops here too; _vorn_link_program has already set DIRTY_PROGRAM for it.
    if (*slot == prog) return;
    // A pipeline object whose stages change is validated again before its next draw.
    if (pipe->name != 0) pipe->validated = 0;
    // Only the current pipeline affects drawing, so changing another one needs no flush. The flush
    // comes before the slot changes, so that stored vertices are still drawn with the old program.
    if (pipe == ctx->pipeline.current) {
        vorn_flush_stored_vertices(ctx);
        ctx->new_state |= DIRTY_PROGRAM | DIRTY_PROGRAM_CONSTANTS;
    }
    // The cached fragment program is dropped before the slot is overwritten, because the test
    // compares it with the slot's old value. _vorn_refresh_glsl_stage_programs fills it in again
    // at the next state update.
    if (stage == STAGE_FRAGMENT && ctx->pipeline.current != nullptr) {
        gl_glsl_program **frag = &ctx->pipeline.current->current_fragment_program;
        if (*frag != nullptr && *frag == *slot) _vorn_ref_glsl_program(ctx, frag, nullptr);
    }
    _vorn_ref_glsl_program(ctx, slot, prog);
}

// Spreads one program over every stage slot of the context's own pipeline; null empties them all.
// The pipeline should already be current when this runs, because _vorn_use_stage_program flushes
// and marks state only for the current one.
void _vorn_use_glsl_program(gl_context_record *ctx, gl_glsl_program *prog) {
    gl_program_pipeline *own = &ctx->glsl.own;
    for (uint32_t stage = 0; stage < VORN_SHADER_STAGES; ++stage) _vorn_use_stage_program(ctx, stage, prog, own);
    if (prog != nullptr && !prog->link_status) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(program %u not linked)", "glUseProgram", prog->name);
    } else if (own->active_program != prog) {
        _vorn_ref_glsl_program(ctx, &own->active_program, prog);
    }
    // Both this call and the driver hook also run with a null program, when glUseProgram(0) ends
    // program use, so both have to accept null.
    _vorn_apply_subroutine_defaults(prog);
    if (ctx->driver.UseProgram != nullptr) ctx->driver.UseProgram(ctx, prog);
}

namespace {

// The words are indexed by stage number, so their order must match the STAGE_ values. A number of
// 6 or more falls back to "vertex" instead of reading past the table.
const char *stage_word(uint32_t stage) {
    static const char *const words[] = {"vertex", "tess ctrl", "tess eval", "geometry", "fragment", "compute"};
    return stage < 6 ? words[stage] : "vertex";
}

void print_program_use(const gl_glsl_program *prog) {
    printf("Vorn: glUseProgram(%u)\n", prog->name);
    for (uint32_t i = 0; i < prog->num_attached; ++i) {
        const gl_shader *sh = prog->attached[i];
        printf("  %s shader %u, checksum %u\n", stage_word(sh->stage), sh->name, sh->source_checksum);
    }
    // Each format takes exactly one unsigned value. A linked stage that has no stage program
    // prints 0, and a stage without a linked shader prints no row.
    static const struct {
        uint32_t stage;
        const char *fmt;
    } rows[] = {{STAGE_VERTEX, "  vert prog %u\n"},    {STAGE_FRAGMENT, "  frag prog %u\n"},
                {STAGE_GEOMETRY, "  geom prog %u\n"},  {STAGE_TESS_CTRL, "  tesc prog %u\n"},
                {STAGE_TESS_EVAL, "  tese prog %u\n"}};
    for (const auto &row : rows) {
        const gl_shader *linked = prog->linked_shaders[row.stage];
        if (linked != nullptr) printf(row.fmt, linked->program != nullptr ? linked->program->id : 0u);
    }
}

}  // namespace

// All checks for a non-zero name come before the first change, so a rejected call leaves the
// program in use as it was.
void GLAPIENTRY _vorn_UseProgram(GLuint name) {
    gl_context_record *ctx = vorn_current();
    const gl_xfb_object *xfb = ctx->xfb.current;
    // A paused transform feedback permits the change; only an active, unpaused one blocks it, and
    // that includes glUseProgram(0).
    if (xfb != nullptr && xfb->active && !xfb->paused) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glUseProgram(transform feedback active)");
        return;
    }
    if (name != 0) {
        gl_glsl_program *prog = _vorn_lookup_glsl_program_err(ctx, name, "glUseProgram");
        if (prog == nullptr) return;
        if (!prog->link_status) {
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "glUseProgram(program %u not linked)", name);
            return;
        }
        if (ctx->glsl.own.flags & GLSL_USE_PROG) print_program_use(prog);
        // The own pipeline becomes current before its slots are filled, so the slot changes flush
        // vertices and set the dirty bits.
        if (ctx->pipeline.current != &ctx->glsl.own) _vorn_ref_program_pipeline(ctx, &ctx->pipeline.current, &ctx->glsl.own);
        _vorn_use_glsl_program(ctx, prog);
        return;
    }
    // Here the order is reversed: the own pipeline is emptied while it may still be current, so
    // its changes are noticed, and only then does the default pipeline replace it.
    _vorn_use_glsl_program(ctx, nullptr);
    if (ctx->pipeline.current != ctx->pipeline.default_pipeline)
        _vorn_ref_program_pipeline(ctx, &ctx->pipeline.current, ctx->pipeline.default_pipeline);
    // The bound pipeline object is remembered while a program is in use and takes over again
    // afterwards. With pipeline 5 bound, glUseProgram(3) makes the own pipeline current and leaves
    // bound alone; glUseProgram(0) then binds 5 again.
    if (ctx->pipeline.bound != nullptr) _vorn_BindProgramPipeline(ctx->pipeline.bound->name);
}

// ---- validate ----

namespace {

// A program with no uniform storage has no samplers that could clash, so it passes whatever
// samplers_valid holds.
bool _vorn_sampler_uniforms_valid(const gl_glsl_program *prog) { return prog->num_uniform_storage == 0 || prog->samplers_valid; }

}  // namespace

// The outcome goes into validate_status and is not a GL error; only a bad name is. A successful
// validation leaves the info log untouched, while a sampler clash replaces it.
void _vorn_validate_glsl_program(gl_context_record *ctx, GLuint name) {
    gl_glsl_program *prog = _vorn_lookup_glsl_program_err(ctx, name, "glValidateProgram");
    if (prog == nullptr) return;
    bool valid = false;
    const char *message = "";
    if (prog->link_status) {
        valid = _vorn_sampler_uniforms_valid(prog);
        if (!valid) message = "active samplers with a different type refer to the same texture image unit";
    }
    prog->validate_status = valid ? 1 : 0;
    // An unlinked program keeps its link log: it says why the program is not valid.
    if (!valid && prog->link_status) {
        pool_free(prog->info_log);
        prog->info_log = pool_strdup(prog, message);
    }
}

void GLAPIENTRY _vorn_ValidateProgram(GLuint program) { _vorn_validate_glsl_program(vorn_current(), program); }

// ---- drawing ----

bool _vorn_check_program_linked(gl_context_record *ctx, const gl_glsl_program *prog, bool *seen, const char *caller) {
    // The seen flag reports that a program is present, not that it is usable: it is set before the
    // link test. The draw validation uses it to decide whether an assembly program has to be
    // checked in its place.
    if (prog == nullptr) return true;
    if (seen != nullptr) *seen = true;
    if (prog->link_status) return true;
    _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(shader not linked)", caller);
    return false;
}

// Stops at the first failed check and returns false, so the caller can drop the draw.
bool _vorn_validate_program_draw_state(gl_context_record *ctx, const char *caller) {
    gl_program_pipeline *pipe = ctx->pipeline.current;
    if (pipe == nullptr) return true;
    // These two APIs have no assembly programs to fall back on, so only the link status matters.
    // The loop ends before STAGE_COMPUTE because a compute program takes no part in a draw.
    if (ctx->api == API_OPENGLES2 || ctx->api == API_OPENGL_CORE) {
        for (uint32_t stage = 0; stage < STAGE_COMPUTE; ++stage)
            if (!_vorn_check_program_linked(ctx, pipe->current_program[stage], nullptr, caller)) return false;
    } else {
        // A stage fed by a program object skips the assembly checks, so an enabled but empty
        // assembly vertex program does no harm while a linked vertex shader is present.
        bool vertex_object = false, fragment_object = false;
        if (!_vorn_check_program_linked(ctx, pipe->current_program[STAGE_VERTEX], &vertex_object, caller) ||
            !_vorn_check_program_linked(ctx, pipe->current_program[STAGE_FRAGMENT], &fragment_object, caller))
            return false;
        // An enabled assembly program is valid once its current program holds instructions.
        auto invalid = [](uint8_t enabled, const gl_stage_program *p) {
            return enabled && (p == nullptr || p->instructions == nullptr);
        };
        if (!vertex_object && invalid(ctx->program.vertex.enabled, ctx->program.vertex.current)) {
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(vertex program not valid)", caller);
            return false;
        }
        if (!fragment_object) {
            if (invalid(ctx->program.fragment.enabled, ctx->program.fragment.current)) {
                _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(fragment program not valid)", caller);
                return false;
            }
            // Only a fragment shader can write integer colour.
            const gl_clamp_fb_flags *fb = _vorn_framebuffer_clamp_flags(ctx->draw_buffer);
            if (fb != nullptr && fb->has_integer_color) {
                _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(integer format but no fragment shader)", caller);
                return false;
            }
        }
    }
    // Name 0 is not a pipeline object and skips this step. For a pipeline object the validated
    // flag saves repeating the work on each draw; _vorn_use_stage_program clears it when a stage
    // changes.
    if (pipe->name != 0 && !pipe->validated && !_vorn_validate_program_pipeline(ctx, pipe, true)) return false;
    // This covers a program set through glUseProgram, which is the active program of the context's
    // own pipeline. A current pipeline that is also the bound object skips it.
    if (pipe != ctx->pipeline.bound && pipe->active_program != nullptr && !_vorn_sampler_uniforms_valid(pipe->active_program)) {
        char text[100];
        snprintf(text, sizeof text, "active samplers with a different type refer to the same texture image unit");
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s", text);
        return false;
    }
    return true;
}

// ---- program selection ----

namespace {

struct stage_binding {
    uint32_t stage;
    GLenum target;
};
// The order in which changed stages reach the driver.
constexpr stage_binding selection_order[] = {
    {STAGE_GEOMETRY, GL_GEOMETRY_PROGRAM_NV},
    {STAGE_TESS_EVAL, GL_TESS_EVALUATION_PROGRAM_NV},
    {STAGE_TESS_CTRL, GL_TESS_CONTROL_PROGRAM_NV},
    {STAGE_COMPUTE, GL_COMPUTE_PROGRAM_NV},
};

}  // namespace

// Recomputes the stage program of every stage from the current pipeline. It has to run before
// _vorn_select_glsl_programs, which reads the effective array. Without a pipeline, or with an
// unlinked program, the slots become null and their old references are dropped.
void _vorn_refresh_glsl_stage_programs(gl_context_record *ctx) {
    gl_program_pipeline *pipe = ctx->pipeline.current;
    gl_glsl_state *gs = &ctx->glsl;
    for (uint32_t stage = 0; stage < VORN_SHADER_STAGES; ++stage) {
        gl_glsl_program *prog = pipe != nullptr ? pipe->current_program[stage] : nullptr;
        _vorn_reference_program(ctx, &gs->effective[stage], _vorn_linked_stage_program(prog, stage));
    }
    // A non-null effective fragment program can only have come from pipe, so pipe is not null
    // where it is dereferenced here.
    gl_glsl_program *frag = gs->effective[STAGE_FRAGMENT] != nullptr ? pipe->current_program[STAGE_FRAGMENT] : nullptr;
    if (pipe != nullptr && pipe->current_fragment_program != frag)
        _vorn_ref_glsl_program(ctx, &pipe->current_fragment_program, frag);
}

// Compares each effective stage program with the one last handed to the driver and passes on only
// the differences. If only the geometry program changed, BindProgram is called once and
// DIRTY_PROGRAM is returned; with no change the result is 0.
uint32_t _vorn_select_glsl_programs(gl_context_record *ctx) {
    gl_glsl_state *gs = &ctx->glsl;
    uint32_t bits = 0;
    for (const stage_binding &b : selection_order) {
        gl_stage_program *sp = gs->effective[b.stage];
        gl_stage_program **slot = &gs->stage_effective[b.stage];
        // Comparing pointers is enough because the slot holds a reference: the old stage program
        // cannot be freed and its address reused by a new one while it is still recorded here.
        if (sp == *slot) continue;
        _vorn_reference_program(ctx, slot, sp);
        // The program passed is null when the stage has just lost its program, so the hook has to
        // handle that as an unbind.
        if (ctx->driver.BindProgram != nullptr) ctx->driver.BindProgram(ctx, b.target, sp);
        bits |= DIRTY_PROGRAM;
    }
    return bits;
}
