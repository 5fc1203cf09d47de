// Stage program records: initialisers, the core's allocation, freeing, counted references,
// and the context's program state.
#include "vorn/main/stage_program.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "vorn/main/ati_fragment_shader.h"
#include "vorn/main/context.h"
#include "util/debug_options.h"
#include "vorn/main/errors.h"
#include "vorn/main/shared.h"
#include "vorn/program/prog_cache.h"
#include "vorn/program/prog_instruction.h"
#include "vorn/program/prog_parameter.h"

// Builds, counts, edits and frees stage program records, and sets up and tears down the program
// state of a context. A new record starts with one reference; slots then change hands through
// _vorn_reference_program, and the last release goes to the driver's DeleteProgram hook. The
// instruction editors build a second array and swap it in, so a failed allocation leaves the
// program as it was. The placeholder below is recognised by its address and stays outside both
// counting and freeing.
gl_stage_program _vorn_placeholder_program;

// Clears just the base part, so fields a derived record adds keep their contents; init_target
// clears those first. The single starting reference belongs to the caller.
gl_stage_program *_vorn_init_stage_program(gl_stage_program *prog, GLenum target, GLuint id) {
    std::memset(static_cast<void *>(prog), 0, sizeof(gl_stage_program));
    prog->id = id;
    prog->ref_count = 1;
    prog->target = target;
    prog->format = GL_PROGRAM_FORMAT_ASCII_ARB;
    // Identity map: sampler i reads texture unit i until something reassigns it.
    for (uint32_t i = 0; i < VORN_MAX_SAMPLERS; ++i) prog->sampler_units[i] = static_cast<uint8_t>(i);
    return prog;
}

namespace {

// Passing null through lets alloc_target hand over an unchecked calloc result, so running out of
// memory surfaces as a null program. T must convert to gl_stage_program, and since
// _vorn_free_stage_program frees through the base pointer, that base has to sit at the start of T.
template <typename T>
gl_stage_program *init_target(T *prog, GLenum target, GLuint id) {
    if (prog == nullptr) return nullptr;
    std::memset(static_cast<void *>(prog), 0, sizeof(T));
    return _vorn_init_stage_program(prog, target, id);
}

template <typename T>
gl_stage_program *alloc_target(GLenum target, GLuint id) {
    return init_target(static_cast<T *>(calloc(1, sizeof(T))), target, id);
}

}  // namespace

gl_stage_program *_vorn_init_vertex_stage_program(gl_vertex_stage_program *p, GLenum t, GLuint id) {
    return init_target(p, t, id);
}
gl_stage_program *_vorn_init_fragment_stage_program(gl_fragment_stage_program *p, GLenum t, GLuint id) {
    return init_target(p, t, id);
}
gl_stage_program *_vorn_init_tess_ctrl_stage_program(gl_tess_ctrl_stage_program *p, GLenum t, GLuint id) {
    return init_target(p, t, id);
}
gl_stage_program *_vorn_init_tess_eval_stage_program(gl_tess_eval_stage_program *p, GLenum t, GLuint id) {
    return init_target(p, t, id);
}
gl_stage_program *_vorn_init_geometry_stage_program(gl_geometry_stage_program *p, GLenum t, GLuint id) {
    return init_target(p, t, id);
}
gl_stage_program *_vorn_init_compute_stage_program(gl_compute_stage_program *p, GLenum t, GLuint id) {
    return init_target(p, t, id);
}

gl_stage_program *_vorn_new_program(gl_context_record *ctx, GLenum target, GLuint id) {
    switch (target) {
    case GL_VERTEX_PROGRAM_ARB: return alloc_target<gl_vertex_stage_program>(target, id);
    // Both fragment targets share one record type; the record still keeps the exact target it was
    // asked for.
    case GL_FRAGMENT_PROGRAM_ARB:
    case GL_FRAGMENT_PROGRAM_NV: return alloc_target<gl_fragment_stage_program>(target, id);
    case GL_TESS_CONTROL_PROGRAM_NV: return alloc_target<gl_tess_ctrl_stage_program>(target, id);
    case GL_TESS_EVALUATION_PROGRAM_NV: return alloc_target<gl_tess_eval_stage_program>(target, id);
    case GL_GEOMETRY_PROGRAM_NV: return alloc_target<gl_geometry_stage_program>(target, id);
    case GL_COMPUTE_PROGRAM_NV: return alloc_target<gl_compute_stage_program>(target, id);
    default:
        _vorn_report_implementation_error(ctx, "bad target in _vorn_new_program");
        return nullptr;
    }
}

// Does not look at the reference count, so the caller must know that nobody still holds the
// program. The instructions go before the record because their count is read from it.
void _vorn_free_stage_program(gl_context_record *ctx, gl_stage_program *prog) {
    if (prog == nullptr || prog == &_vorn_placeholder_program) return;
    free(prog->string);
    free(prog->local_params);
    _vorn_instructions_free(prog->instructions, prog->num_instructions);
    if (prog->parameters != nullptr) _vorn_parameter_list_free(prog->parameters);
    free(prog);
}

void _vorn_release_program(gl_context_record *ctx, gl_stage_program *prog) {
    if (prog == nullptr || prog == &_vorn_placeholder_program) return;
    // fetch_sub returns the value before the subtraction, so 1 means this call dropped the last
    // reference. With two threads releasing a count of 2, one sees 2 and the other sees 1, and the
    // program is deleted once.
    if (std::atomic_ref<int32_t>(prog->ref_count).fetch_sub(1) == 1) ctx->driver.DeleteProgram(ctx, prog);
}

void _vorn_reference_program(gl_context_record *ctx, gl_stage_program **slot, gl_stage_program *prog) {
    // Rebinding the same program leaves its count alone.
    if (*slot == prog) return;
    if (prog != nullptr && prog != &_vorn_placeholder_program)
        std::atomic_ref<int32_t>(prog->ref_count).fetch_add(1);
    // The slot is overwritten before the old program is released, so a delete hook that runs from
    // here no longer finds the dying program in this slot.
    gl_stage_program *old = *slot;
    *slot = prog;
    _vorn_release_program(ctx, old);
}

namespace {

// A new array of count records built from the program's runs, comments duplicated; null
// when it cannot be allocated.
gl_program_instruction *instruction_array(uint32_t count) {
    // calloc may return null for a size of zero, which callers would take for a failure. Asking
    // for at least one record keeps an emptied program distinct from exhausted memory.
    return static_cast<gl_program_instruction *>(calloc(count > 0 ? count : 1, sizeof(gl_program_instruction)));
}

// Takes ownership of insts. The old array must be freed while num_instructions still holds its
// length, so the count is updated last.
void replace_instructions(gl_stage_program *prog, gl_program_instruction *insts, uint32_t count) {
    _vorn_instructions_free(prog->instructions, prog->num_instructions);
    prog->instructions = insts;
    prog->num_instructions = count;
}

}  // namespace

// With 5 instructions, start 2 and count 3, the new array has 8: old 0-1 stay, 2-4 are blank, and
// old 2-4 land at 5-7. A branch to 2 becomes 5, while a branch to 1 is unchanged. A start equal to
// the length appends; a larger one returns false.
bool _vorn_insert_instructions(gl_stage_program *prog, uint32_t start, uint32_t count) {
    const uint32_t old = prog->num_instructions;
    if (start > old) return false;
    gl_program_instruction *insts = instruction_array(old + count);
    if (insts == nullptr) return false;
    // Targets are adjusted in the old array, before copying, so the copies carry the new values.
    // This waits until the allocation has succeeded, because a later failure would leave the
    // program half edited.
    for (uint32_t i = 0; i < old; ++i) {
        gl_program_instruction &inst = prog->instructions[i];
        if (inst.branch_target > 0 && static_cast<uint32_t>(inst.branch_target) >= start)
            inst.branch_target += static_cast<int32_t>(count);
    }
    _vorn_instructions_copy(insts, prog->instructions, start);
    _vorn_instructions_init(insts + start, count);
    _vorn_instructions_copy(insts + start + count, prog->instructions + start, old - start);
    replace_instructions(prog, insts, old + count);
    return true;
}

bool _vorn_delete_instructions(gl_stage_program *prog, uint32_t start, uint32_t count) {
    const uint32_t old = prog->num_instructions;
    // Comparing count with old - start avoids the wraparound that start + count could suffer in 32
    // bits.
    if (start > old || count > old - start) return false;
    gl_program_instruction *insts = instruction_array(old - count);
    if (insts == nullptr) return false;
    // Removing 2 instructions at 4 turns a branch to 7 into 5. A branch to 4 keeps its number and
    // now reaches what used to be instruction 6.
    for (uint32_t i = 0; i < old; ++i) {
        gl_program_instruction &inst = prog->instructions[i];
        if (inst.branch_target > 0 && static_cast<uint32_t>(inst.branch_target) > start)
            inst.branch_target -= static_cast<int32_t>(count);
    }
    _vorn_instructions_copy(insts, prog->instructions, start);
    _vorn_instructions_copy(insts + start, prog->instructions + start + count, old - start - count);
    replace_instructions(prog, insts, old - count);
    return true;
}

void _vorn_find_used_temporaries(const gl_stage_program *prog, uint8_t used[256]) {
    std::memset(used, 0, 256);
    // The bounds test keeps negative or large indices from writing outside the 256-byte table.
    auto mark = [used](uint32_t file, int32_t index) {
        if (file == PROGRAM_TEMP && index >= 0 && index < 256) used[index] = 1;
    };
    for (uint32_t i = 0; i < prog->num_instructions; ++i) {
        const gl_program_instruction &inst = prog->instructions[i];
        // An opcode outside the table is treated as OPCODE_NOP so that the operand count lookup
        // stays in bounds.
        const uint32_t op = inst.opcode < OPCODE_COUNT ? inst.opcode : OPCODE_NOP;
        mark(inst.dst.file, static_cast<int32_t>(inst.dst.index));
        for (uint32_t s = 0; s < gl_program_opcode_info[op].num_src; ++s) mark(inst.src[s].file, inst.src[s].index);
    }
}

int32_t _vorn_find_free_register(const uint8_t used[256], int32_t start) {
    // A negative start searches from 0; a start of 256 or more finds nothing and gives -1.
    for (int32_t i = start < 0 ? 0 : start; i < 256; ++i)
        if (used[i] == 0) return i;
    return -1;
}

namespace {

// The default shader (id 0) belongs to the share group; a bound one holds a reference.
void release_ati_shader(gl_ati_fragment_shader *s) {
    // The id test comes before the decrement, so the count of the default shader is never touched
    // here. This count is a plain integer, unlike the atomic one on programs.
    if (s != nullptr && s->id != 0 && --s->ref_count <= 0) _vorn_delete_ati_fragment_shader(s);
}

}  // namespace

// The old string is freed before the new one is copied, so text must not point into the current
// error string.
void _vorn_set_program_error(gl_context_record *ctx, int32_t position, const char *text) {
    ctx->program.error_position = position;
    free(const_cast<char *>(ctx->program_error_string));
    ctx->program_error_string = strdup(text != nullptr ? text : "");
}

char *_vorn_find_line_column(const char *text, int32_t position, int32_t *line, int32_t *column) {
    const char *line_start = text;
    int32_t n = 1;
    const char *p = text;
    for (int32_t i = 0; i < position && *p != '\0'; ++i, ++p) {
        if (*p == '\n') {
            ++n;
            line_start = p + 1;
        }
    }
    *line = n;
    *column = static_cast<int32_t>(p - line_start) + 1;
    const char *line_end = std::strchr(line_start, '\n');
    const size_t length = line_end != nullptr ? static_cast<size_t>(line_end - line_start) : std::strlen(line_start);
    char *copy = static_cast<char *>(malloc(length + 1));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, line_start, length);
    copy[length] = '\0';
    return copy;
}

// Expects ctx->shared to be in place, and the error string and program slots to be null or valid,
// since the calls below release what they find there.
bool _vorn_init_program_state(gl_context_record *ctx) {
    gl_program_state *ps = &ctx->program;
    _vorn_set_program_error(ctx, -1, "");
    ps->vertex.enabled = 0;
    // OpenGL ES 2 has no switch for shader-written point size, so it starts enabled there; the
    // other APIs start with it off.
    ps->vertex.point_size_enabled = ctx->api == API_OPENGLES2 ? 1 : 0;
    ps->vertex.two_side_enabled = 0;
    ps->fragment.enabled = 0;
    // VORN_MVP_DP4 is read once per process (the option cache).
    ctx->limits.compiler_options[STAGE_VERTEX].mvp_with_dp4 = debug_option_bool(debug_option::vorn_mvp_dp4) ? 1 : 0;
    _vorn_update_default_program_refs(ctx);
    ps->vertex.cache = _vorn_program_cache_create();
    ps->fragment.cache = _vorn_program_cache_create();
    // On false, whatever was set up remains; _vorn_free_program_state accepts a missing cache.
    return ps->vertex.cache != nullptr && ps->fragment.cache != nullptr;
}

void _vorn_update_default_program_refs(gl_context_record *ctx) {
    gl_program_state *ps = &ctx->program;
    _vorn_reference_program(ctx, &ps->vertex.current, ctx->shared->default_vertex_program);
    _vorn_reference_program(ctx, &ps->fragment.current, ctx->shared->default_fragment_program);
    release_ati_shader(ps->ati.current);
    // Stored without raising a count, which matches release_ati_shader skipping id 0.
    ps->ati.current = ctx->shared->default_ati_shader;
}

// Needs a working driver table, since dropping a last reference calls DeleteProgram. Every pointer
// released here is set to null, so a second call finds nothing to do.
void _vorn_free_program_state(gl_context_record *ctx) {
    gl_program_state *ps = &ctx->program;
    release_ati_shader(ps->ati.current);
    ps->ati.current = nullptr;
    free(const_cast<char *>(ctx->program_error_string));
    ctx->program_error_string = nullptr;
    _vorn_reference_program(ctx, &ps->vertex.current, nullptr);
    _vorn_reference_program(ctx, &ps->vertex.effective, nullptr);
    _vorn_reference_program(ctx, &ps->vertex.generated, nullptr);
    _vorn_reference_program(ctx, &ps->fragment.current, nullptr);
    _vorn_reference_program(ctx, &ps->fragment.effective, nullptr);
    if (ps->vertex.cache != nullptr) _vorn_program_cache_destroy(ctx, ps->vertex.cache);
    ps->vertex.cache = nullptr;
    if (ps->fragment.cache != nullptr) _vorn_program_cache_destroy(ctx, ps->fragment.cache);
    ps->fragment.cache = nullptr;
}
