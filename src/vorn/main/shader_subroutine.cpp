// Shader subroutines (default values, selection, stage queries) and the copy of a linked
// stage's layout results into its stage program.
#include <cstring>

#include "vorn/main/context.h"
#include "vorn/main/errors.h"
#include "vorn/main/program_pipeline.h"
#include "vorn/main/program_resource.h"
#include "vorn/main/shader_api.h"
#include "vorn/main/stage_program.h"
#include "vorn/main/uniforms.h"

// Keeps the function selection of subroutine uniforms and answers queries about a stage's
// subroutines. Defaults are written into the uniform storage of linked shaders;
// glUniformSubroutinesuiv later replaces them for the program the current pipeline uses at that
// stage, and both paths then refresh the driver's copy. Queries that take a program name read that
// program's linked stage or search its resources through the stage-to-interface tables. The entry
// points turn the shader type into a stage index first and stop if that fails. A separate step
// copies layout results into a stage program.
GLenum _vorn_subroutine_interface_of_stage(uint32_t stage) {
    static const GLenum table[] = {GL_VERTEX_SUBROUTINE,   GL_TESS_CONTROL_SUBROUTINE, GL_TESS_EVALUATION_SUBROUTINE,
                                   GL_GEOMETRY_SUBROUTINE, GL_FRAGMENT_SUBROUTINE,     GL_COMPUTE_SUBROUTINE};
    return stage < 6 ? table[stage] : table[0];
}

// Indexed by stage number, so the order vertex, tessellation control, tessellation evaluation,
// geometry, fragment, compute must match the other table and the STAGE_ values. A stage of 6 or
// more falls back to the vertex entry.
GLenum _vorn_subroutine_uniform_interface_of_stage(uint32_t stage) {
    static const GLenum table[] = {GL_VERTEX_SUBROUTINE_UNIFORM,   GL_TESS_CONTROL_SUBROUTINE_UNIFORM,
                                   GL_TESS_EVALUATION_SUBROUTINE_UNIFORM, GL_GEOMETRY_SUBROUTINE_UNIFORM,
                                   GL_FRAGMENT_SUBROUTINE_UNIFORM, GL_COMPUTE_SUBROUTINE_UNIFORM};
    return stage < 6 ? table[stage] : table[0];
}

namespace {

// Types are compared by address, so this relies on one shared descriptor per subroutine type. A
// function with an empty type list matches nothing.
bool function_takes(const gl_subroutine_function &f, const glsl_type_desc *type) {
    for (int32_t k = 0; k < f.num_compat_types; ++k)
        if (f.types[k] == type) return true;
    return false;
}

// A plain uniform has array_elements 0 but still owns one storage value, so 0 counts as 1. The
// result is never 0, which lets loops that step by it advance.
uint32_t elements_of(const gl_uniform_storage_entry *u) { return u->array_elements > 0 ? u->array_elements : 1; }

}  // namespace

// Gives the subroutine uniforms of the linked stages a starting selection, replacing whatever was
// stored. An array found at several locations is filled again for each one, with the same value.
void _vorn_apply_subroutine_defaults(gl_glsl_program *prog) {
    if (prog == nullptr) return;
    for (gl_shader *sh : prog->linked_shaders) {
        if (sh == nullptr) continue;
        const gl_linked_shader_data &d = sh->linked;
        for (uint32_t loc = 0; loc < d.num_subroutine_uniform_locations; ++loc) {
            gl_uniform_storage_entry *u = d.subroutine_uniform_remap[loc];
            // A location may have no uniform, and a uniform may have no storage; neither has
            // anything to set.
            if (u == nullptr || u->storage == nullptr) continue;
            uint32_t value = 0;
            // The lowest matching index wins: if functions 1 and 2 both take the type, value
            // becomes 1. Without a match it stays 0.
            for (uint32_t f = 0; f < d.num_subroutine_functions; ++f) {
                if (function_takes(d.subroutine_functions[f], u->type)) {
                    value = f;
                    break;
                }
            }
            for (uint32_t j = 0; j < elements_of(u); ++j) u->storage[j] = value;
            u->initialized = 1;
            _vorn_copy_uniform_to_driver_storage(u, 0, elements_of(u));
        }
    }
}

// static_cast makes no check, so sp must really be the program object of the given stage. The
// tessellation control, fragment and compute cases leave clip_distance_written as it was.
void _vorn_copy_stage_layout_to_program(uint32_t stage, const gl_glsl_program *prog, gl_stage_program *sp) {
    const gl_program_stage_results &r = prog->stage_results;
    switch (stage) {
    case STAGE_VERTEX: sp->clip_distance_written = r.vs_uses_clip_distance; break;
    case STAGE_TESS_CTRL: static_cast<gl_tess_ctrl_stage_program *>(sp)->vertices_out = r.tcs_vertices_out; break;
    case STAGE_TESS_EVAL: {
        auto *p = static_cast<gl_tess_eval_stage_program *>(sp);
        p->primitive_mode = r.tes_primitive_mode;
        p->spacing = r.tes_spacing;
        p->vertex_order = r.tes_vertex_order;
        p->point_mode = r.tes_point_mode;
        sp->clip_distance_written = r.tes_uses_clip_distance;
        break;
    }
    case STAGE_GEOMETRY: {
        auto *p = static_cast<gl_geometry_stage_program *>(sp);
        p->vertices_in = r.gs_vertices_in;
        p->vertices_out = r.gs_vertices_out;
        p->invocations = r.gs_invocations;
        p->input_type = r.gs_input_type;
        p->output_type = r.gs_output_type;
        p->uses_end_primitive = r.gs_uses_end_primitive;
        p->uses_streams = r.gs_uses_streams;
        sp->clip_distance_written = r.gs_uses_clip_distance;
        break;
    }
    case STAGE_FRAGMENT: static_cast<gl_fragment_stage_program *>(sp)->depth_layout = r.fragment_depth_layout; break;
    case STAGE_COMPUTE:
        // The byte count comes from the source array, so local_size must be at least as large.
        memcpy(static_cast<gl_compute_stage_program *>(sp)->local_size, r.cs_local_size, sizeof r.cs_local_size);
        break;
    default: break;
    }
}

namespace {

// The availability test of every subroutine entry point; the stage, or -1 after the error.
int32_t subroutine_stage(gl_context_record *ctx, GLenum shadertype, const char *caller) {
    // Needs a core profile context with version 4.0 (held as 40) or the extension; under another
    // API the extension alone is not enough. The stage is tested as well, since a context can have
    // subroutines but lack a particular stage.
    const bool available =
        ctx->api == API_OPENGL_CORE && (ctx->version >= 40 || ctx->extensions.ARB_shader_subroutine);
    if (!available || !_vorn_is_shader_stage_supported(ctx, shadertype)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s", caller);
        return -1;
    }
    return static_cast<int32_t>(_vorn_shader_stage_from_type(shadertype));
}

// The current pipeline's program for the stage and its linked shader, or null after the error.
gl_shader *current_stage_shader(gl_context_record *ctx, uint32_t stage, gl_glsl_program **prog, const char *caller) {
    // The program is looked up per stage because a pipeline can combine stages of different
    // programs. A missing pipeline, program or linked stage ends in the same error.
    gl_program_pipeline *pipe = ctx->pipeline.current;
    *prog = pipe != nullptr ? pipe->current_program[stage] : nullptr;
    gl_shader *sh = *prog != nullptr ? (*prog)->linked_shaders[stage] : nullptr;
    if (sh == nullptr) _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s", caller);
    return sh;
}

// Counterpart of current_stage_shader for a program given by name, whether or not it is in use.
gl_shader *program_stage_shader(gl_context_record *ctx, GLuint program, uint32_t stage, const char *caller) {
    gl_glsl_program *prog = _vorn_lookup_glsl_program_err(ctx, program, caller);
    if (prog == nullptr) return nullptr;
    gl_shader *sh = prog->linked_shaders[stage];
    if (sh == nullptr) _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s", caller);
    return sh;
}

}  // namespace

// Replaces the whole selection of one stage: indices holds one function index per subroutine
// uniform location. Values given for locations without a uniform are ignored.
void GLAPIENTRY _vorn_UniformSubroutinesuiv(GLenum shadertype, GLsizei count, const GLuint *indices) {
    gl_context_record *ctx = vorn_current();
    const char *caller = "glUniformSubroutinesuiv";
    const int32_t stage = subroutine_stage(ctx, shadertype, caller);
    if (stage < 0) return;
    gl_glsl_program *prog;
    gl_shader *sh = current_stage_shader(ctx, static_cast<uint32_t>(stage), &prog, caller);
    if (sh == nullptr) return;
    const gl_linked_shader_data &d = sh->linked;
    // The negative test comes first because the cast would turn -1 into a huge count. With 4
    // locations, counts of 3 and 5 are both refused, so there are no partial updates.
    if (count < 0 || static_cast<uint32_t>(count) != d.num_subroutine_uniform_locations) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s", caller);
        return;
    }
    if (count == 0) return;
    // Every index is checked before anything is stored: each entry covers its elements at
    // positions i + j of the array.
    for (uint32_t i = 0; i < d.num_subroutine_uniform_locations;) {
        const gl_uniform_storage_entry *u = d.subroutine_uniform_remap[i];
        if (u == nullptr) {
            ++i;
            continue;
        }
        const uint32_t n = elements_of(u);
        for (uint32_t j = 0; j < n && i + j < static_cast<uint32_t>(count); ++j) {
            const GLuint f = indices[i + j];
            // The range test must precede the type test, which uses f as an array index. The two
            // failures also report different errors.
            if (f >= d.num_subroutine_functions) {
                _vorn_record_error(ctx, GL_INVALID_VALUE, "%s", caller);
                return;
            }
            if (!function_takes(d.subroutine_functions[f], u->type)) {
                _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s", caller);
                return;
            }
        }
        // Steps over the whole entry: with a 3-element array at locations 0 to 2 and a plain
        // uniform at 3, i takes the values 0, 3 and 4. This relies on array elements having
        // consecutive locations.
        i += n;
    }
    // Vertices stored so far belong to the old selection, so they are flushed before storage
    // changes. Because this follows the checks, a refused call neither flushes nor marks state
    // dirty.
    vorn_flush_stored_vertices(ctx);
    ctx->new_state |= DIRTY_PROGRAM_CONSTANTS;
    for (uint32_t i = 0; i < d.num_subroutine_uniform_locations;) {
        gl_uniform_storage_entry *u = d.subroutine_uniform_remap[i];
        if (u == nullptr) {
            ++i;
            continue;
        }
        const uint32_t n = elements_of(u);
        for (uint32_t j = 0; j < n && i + j < static_cast<uint32_t>(count); ++j) u->storage[j] = indices[i + j];
        u->initialized = 1;
        _vorn_copy_uniform_to_driver_storage(u, 0, n);
        i += n;
    }
}

void GLAPIENTRY _vorn_GetUniformSubroutineuiv(GLenum shadertype, GLint location, GLuint *params) {
    gl_context_record *ctx = vorn_current();
    const char *caller = "glGetUniformSubroutineuiv";
    const int32_t stage = subroutine_stage(ctx, shadertype, caller);
    if (stage < 0) return;
    gl_glsl_program *prog;
    gl_shader *sh = current_stage_shader(ctx, static_cast<uint32_t>(stage), &prog, caller);
    if (sh == nullptr) return;
    const gl_linked_shader_data &d = sh->linked;
    // The cast makes a negative location a huge number, so one comparison refuses it together with
    // locations past the end.
    if (static_cast<GLuint>(location) >= d.num_subroutine_uniform_locations) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s", caller);
        return;
    }
    const gl_uniform_storage_entry *u = d.subroutine_uniform_remap[location];
    if (u == nullptr) return;
    // The locations of an array share one entry, and the distance from its first location in this
    // stage picks the element: with first 3, location 5 reads storage[2]. A distance outside the
    // array yields 0.
    const uint32_t first = u->subroutine_slot[stage].index;
    const uint32_t at = static_cast<uint32_t>(location) - first;
    *params = at < elements_of(u) ? u->storage[at] : 0;
}

namespace {

// The program and its linked shader for the stage, or null after the error.
gl_glsl_program *stage_program_of(gl_context_record *ctx, GLuint program, GLenum shadertype, uint32_t *stage,
                                  const char *caller) {
    // The stage test runs before the program lookup, so its error takes precedence over a bad
    // program name. The stage output is written on success alone; callers must test the returned
    // program before using it.
    const int32_t s = subroutine_stage(ctx, shadertype, caller);
    if (s < 0) return nullptr;
    gl_glsl_program *prog = _vorn_lookup_glsl_program_err(ctx, program, caller);
    if (prog == nullptr) return nullptr;
    if (prog->linked_shaders[s] == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s", caller);
        return nullptr;
    }
    *stage = static_cast<uint32_t>(s);
    return prog;
}

}  // namespace

GLint GLAPIENTRY _vorn_GetSubroutineUniformLocation(GLuint program, GLenum shadertype, const GLchar *name) {
    gl_context_record *ctx = vorn_current();
    uint32_t stage;
    gl_glsl_program *prog = stage_program_of(ctx, program, shadertype, &stage, "glGetSubroutineUniformLocation");
    // A null name gives -1 with no error recorded here.
    if (prog == nullptr || name == nullptr) return -1;
    return _vorn_resource_location_by_name(prog, _vorn_subroutine_uniform_interface_of_stage(stage), name);
}

GLuint GLAPIENTRY _vorn_GetSubroutineIndex(GLuint program, GLenum shadertype, const GLchar *name) {
    gl_context_record *ctx = vorn_current();
    const char *caller = "glGetSubroutineIndex";
    uint32_t stage;
    gl_glsl_program *prog = stage_program_of(ctx, program, shadertype, &stage, caller);
    if (prog == nullptr) return GL_INVALID_INDEX;
    const gl_program_resource *r =
        name != nullptr ? _vorn_find_resource_by_name(prog, _vorn_subroutine_interface_of_stage(stage), name, nullptr) : nullptr;
    // Unlike the location query, a null or unknown name is an error here. GL_INVALID_INDEX keeps
    // the failure distinct from the valid index 0.
    if (r == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s", caller);
        return GL_INVALID_INDEX;
    }
    return _vorn_resource_index(prog, r);
}

// Picks the stage's interface and leaves the index, buffer size and length handling to
// _vorn_copy_resource_name.
void GLAPIENTRY _vorn_GetActiveSubroutineName(GLuint program, GLenum shadertype, GLuint index, GLsizei bufsize,
                                              GLsizei *length, GLchar *name) {
    gl_context_record *ctx = vorn_current();
    const char *caller = "glGetActiveSubroutineName";
    uint32_t stage;
    gl_glsl_program *prog = stage_program_of(ctx, program, shadertype, &stage, caller);
    if (prog != nullptr)
        _vorn_copy_resource_name(ctx, prog, _vorn_subroutine_interface_of_stage(stage), index, bufsize, length, name, caller);
}

void GLAPIENTRY _vorn_GetActiveSubroutineUniformName(GLuint program, GLenum shadertype, GLuint index, GLsizei bufsize,
                                                     GLsizei *length, GLchar *name) {
    gl_context_record *ctx = vorn_current();
    const char *caller = "glGetActiveSubroutineUniformName";
    uint32_t stage;
    gl_glsl_program *prog = stage_program_of(ctx, program, shadertype, &stage, caller);
    if (prog != nullptr)
        _vorn_copy_resource_name(ctx, prog, _vorn_subroutine_uniform_interface_of_stage(stage), index, bufsize, length,
                                 name, caller);
}

void GLAPIENTRY _vorn_GetActiveSubroutineUniformiv(GLuint program, GLenum shadertype, GLuint index, GLenum pname,
                                                   GLint *values) {
    gl_context_record *ctx = vorn_current();
    const char *caller = "glGetActiveSubroutineUniformiv";
    uint32_t stage;
    gl_glsl_program *prog = stage_program_of(ctx, program, shadertype, &stage, caller);
    if (prog == nullptr) return;
    const gl_program_resource *r = _vorn_find_resource_by_index(prog, _vorn_subroutine_uniform_interface_of_stage(stage), index);
    if (r == nullptr) return;
    const auto *u = static_cast<const gl_uniform_storage_entry *>(r->data);
    // Needs no null test, because stage_program_of has already refused a program without this
    // stage.
    const gl_linked_shader_data &d = prog->linked_shaders[stage]->linked;
    switch (pname) {
    case GL_UNIFORM_SIZE: *values = u->array_elements > 0 ? static_cast<GLint>(u->array_elements) : 1; return;
    // Counts the terminating null and, for an array, 3 more for a trailing "[0]". An array named
    // pick gives 4 + 1 + 3 = 8.
    case GL_UNIFORM_NAME_LENGTH:
        *values = static_cast<GLint>(strlen(_vorn_get_resource_name(r))) + 1 + (u->array_elements > 0 ? 3 : 0);
        return;
    case GL_NUM_COMPATIBLE_SUBROUTINES: *values = static_cast<GLint>(u->compatible_subroutine_count); return;
    // Packs the matching function indexes in ascending order: if functions 0 and 2 fit, values
    // receives 0 and 2. The caller's array must have room for all matches.
    case GL_COMPATIBLE_SUBROUTINES: {
        GLint n = 0;
        for (uint32_t f = 0; f < d.num_subroutine_functions; ++f)
            if (function_takes(d.subroutine_functions[f], u->type)) values[n++] = static_cast<GLint>(f);
        return;
    }
    default: _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s", caller);
    }
}

void GLAPIENTRY _vorn_GetProgramStageiv(GLuint program, GLenum shadertype, GLenum pname, GLint *values) {
    gl_context_record *ctx = vorn_current();
    const char *caller = "glGetProgramStageiv";
    const int32_t stage = subroutine_stage(ctx, shadertype, caller);
    if (stage < 0) return;
    gl_shader *sh = program_stage_shader(ctx, program, static_cast<uint32_t>(stage), caller);
    if (sh == nullptr) return;
    const gl_linked_shader_data &d = sh->linked;
    switch (pname) {
    case GL_ACTIVE_SUBROUTINES: *values = static_cast<GLint>(d.num_subroutine_functions); return;
    case GL_ACTIVE_SUBROUTINE_UNIFORMS: *values = static_cast<GLint>(d.num_subroutine_uniforms); return;
    case GL_ACTIVE_SUBROUTINE_UNIFORM_LOCATIONS: *values = static_cast<GLint>(d.num_subroutine_uniform_locations); return;
    case GL_ACTIVE_SUBROUTINE_MAX_LENGTH: {
        // The terminator is counted per name, so a stage without functions reports 0, not 1.
        GLint longest = 0;
        for (uint32_t f = 0; f < d.num_subroutine_functions; ++f) {
            const GLint n = static_cast<GLint>(strlen(d.subroutine_functions[f].name)) + 1;
            if (n > longest) longest = n;
        }
        *values = longest;
        return;
    }
    case GL_ACTIVE_SUBROUTINE_UNIFORM_MAX_LENGTH: {
        GLint longest = 0;
        // Walks locations, not uniforms, so an array is measured once per element it occupies;
        // that cannot change a maximum.
        for (uint32_t i = 0; i < d.num_subroutine_uniform_locations; ++i) {
            const gl_uniform_storage_entry *u = d.subroutine_uniform_remap[i];
            if (u == nullptr) continue;
            const GLint n = static_cast<GLint>(strlen(u->name)) + 1 + (u->array_elements > 0 ? 3 : 0);
            if (n > longest) longest = n;
        }
        *values = longest;
        return;
    }
    default:
        _vorn_record_error(ctx, GL_INVALID_ENUM, "%s", caller);
        // An unknown query also writes -1, while the earlier failures return with values
        // untouched.
        values[0] = -1;
    }
}
