// Attribute and fragment-data locations: bindings recorded for the next link, and the
// location queries over the linked program's input and output resources.
//
// Internal locations are offset from the API's: generic attribute 0 is input location 17,
// colour output 0 is output location 4. The binding maps keep the internal numbers.
#include <cstring>

#include "glsl/ir.h"
#include "util/name_index_map.h"
#include "vorn/main/context.h"
#include "vorn/main/errors.h"
#include "vorn/main/program_resource.h"
#include "vorn/main/shader_api.h"
#include "vorn/main/uniforms.h"

namespace {

// Added when a binding is stored and subtracted again in match_variable, so both directions have
// to use the same constant. An attribute bound to index 3 is kept as 20, and a linked location of
// 20 is reported as 3.
constexpr int32_t FIRST_GENERIC_ATTRIB = 17;
constexpr int32_t FIRST_COLOR_OUTPUT = 4;
// Must stay within the 0 to 2 range that is_active_attribute accepts, or _vorn_GetActiveAttrib
// would never reach the renaming that depends on it.
constexpr uint32_t SYSTEM_VALUE_VERTEX_ID_ZERO_BASE = 2;

bool builtin_name(const char *name) { return strncmp(name, "gl_", 3) == 0; }

// Input and output resources describe the linker's variables.
const ir_variable *resource_variable(const gl_program_resource &r) { return static_cast<const ir_variable *>(r.data); }

// An input whose location is still -1 was given no slot by the linker and is not counted as
// active.
bool is_active_attribute(const ir_variable *v) {
    if (v->mode() == ir_var_shader_in) return v->location != -1;
    // A system value's location holds its system-value number: vertex id, instance id and
    // the zero-based vertex id count as attributes.
    return v->mode() == ir_var_system_value && v->location >= 0 && v->location <= 2;
}

// Zero for a non-array makes every subscript above 0 out of range in match_variable.
uint32_t array_length(const glsl_type_desc *t) { return t->is_array() ? t->length : 0; }

// The first resource of the interface whose name the query matches (subscripts allowed),
// with its location: -1 for "gl_" names and out-of-range subscripts.
const ir_variable *match_variable(const gl_glsl_program *prog, GLenum interface, const char *name, int32_t offset,
                                  int32_t *location, const gl_program_resource **res) {
    for (uint32_t i = 0; i < prog->num_resources; ++i) {
        const gl_program_resource &r = prog->resources[i];
        if (r.type != interface) continue;
        const ir_variable *v = resource_variable(r);
        const size_t len = strlen(v->name);
        // A match on the first len characters also proves that name is at least len long, so
        // reading name[len] next stays inside the string. For the variable "color", the query
        // "colors" passes here but is dropped below, because name[5] is 's'.
        if (strncmp(name, v->name, len) != 0) continue;
        int64_t index = 0;
        if (name[len] == '[') {
            const char *end = nullptr;
            index = _vorn_parse_subscript_suffix(name, &end);
            // The parsed base name has to end exactly where the variable's name ends; a malformed
            // subscript gives a negative index and the search moves on to the next resource.
            if (index < 0 || end != name + len) continue;
        } else if (name[len] != '\0') {
            continue;
        }
        if (res != nullptr) *res = &r;
        // With an array of 4 at internal location 19 and the attribute offset 17, "a[2]" gives 19
        // + 2 - 17 = 4, while "a[4]" gives -1. The variable is still returned in the second case,
        // so callers must test the location as well as the pointer.
        if (builtin_name(name) || (index > 0 && static_cast<uint64_t>(index) >= array_length(v->type)))
            *location = -1;
        else
            *location = v->location + static_cast<int32_t>(index) - offset;
        return v;
    }
    return nullptr;
}

bool has_vertex_stage(const gl_glsl_program *prog) {
    return prog->link_status && prog->linked_shaders[STAGE_VERTEX] != nullptr;
}

}  // namespace

GLint _vorn_count_active_attributes(const gl_glsl_program *prog) {
    if (!has_vertex_stage(prog)) return 0;
    GLint n = 0;
    for (uint32_t i = 0; i < prog->num_resources; ++i) {
        const gl_program_resource &r = prog->resources[i];
        // The same conditions select resources in _vorn_longest_attribute_name and
        // _vorn_GetActiveAttrib. Change them together, or the count would no longer match the
        // range of indices that can be queried.
        if (r.type == GL_PROGRAM_INPUT && (r.stage_references & 1) && is_active_attribute(resource_variable(r))) ++n;
    }
    return n;
}

GLint _vorn_longest_attribute_name(const gl_glsl_program *prog) {
    if (!has_vertex_stage(prog)) return 0;
    GLint longest = 0;
    for (uint32_t i = 0; i < prog->num_resources; ++i) {
        const gl_program_resource &r = prog->resources[i];
        // Inactive inputs are left out, as GL_ACTIVE_ATTRIBUTES and glGetActiveAttrib do.
        if (r.type != GL_PROGRAM_INPUT || !(r.stage_references & 1) || !is_active_attribute(resource_variable(r)))
            continue;
        // The extra one is for the terminating null, so "pos" counts as 4. With no active
        // attribute the result stays 0.
        const GLint n = static_cast<GLint>(strlen(resource_variable(r)->name)) + 1;
        if (n > longest) longest = n;
    }
    return longest;
}

void GLAPIENTRY _vorn_BindAttribLocation(GLuint program, GLuint index, const GLchar *name) {
    gl_context_record *ctx = vorn_current();
    gl_glsl_program *prog = _vorn_lookup_glsl_program_err(ctx, program, "glBindAttribLocation");
    // A bad program has already had its error recorded by the lookup; a null name is ignored
    // without one.
    if (prog == nullptr || name == nullptr) return;
    if (builtin_name(name)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glBindAttribLocation(illegal name)");
        return;
    }
    if (index >= static_cast<GLuint>(ctx->limits.program[STAGE_VERTEX].max_attribs)) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glBindAttribLocation(index)");
        return;
    }
    // The name is not checked against the program's variables, so a binding may be made before any
    // shader is attached.
    prog->attrib_bindings->put(index + FIRST_GENERIC_ATTRIB, name);
}

void GLAPIENTRY _vorn_BindFragDataLocationIndexed(GLuint program, GLuint colorNumber, GLuint index, const GLchar *name) {
    gl_context_record *ctx = vorn_current();
    gl_glsl_program *prog = _vorn_lookup_glsl_program_err(ctx, program, "glBindFragDataLocationIndexed");
    if (prog == nullptr || name == nullptr) return;
    if (builtin_name(name)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glBindFragDataLocationIndexed(illegal name)");
        return;
    }
    if (index > 1) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glBindFragDataLocationIndexed(index)");
        return;
    }
    // Index 0 and index 1 are the two colour inputs of dual-source blending, and each has its own
    // limit on colour numbers.
    const int32_t limit = index == 0 ? ctx->limits.max_draw_buffers : ctx->limits.max_dual_source_draw_buffers;
    // A negative limit is raised to 0 before the cast; otherwise it would turn into a huge
    // unsigned number and let every colorNumber through.
    if (colorNumber >= static_cast<GLuint>(limit < 0 ? 0 : limit)) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glBindFragDataLocationIndexed(colorNumber)");
        return;
    }
    // Both maps are written only after all checks have passed, so a rejected call leaves the
    // earlier location and index bindings as they were.
    prog->frag_data_bindings->put(colorNumber + FIRST_COLOR_OUTPUT, name);
    prog->frag_data_index_bindings->put(index, name);
}

void GLAPIENTRY _vorn_BindFragDataLocation(GLuint program, GLuint colorNumber, const GLchar *name) {
    _vorn_BindFragDataLocationIndexed(program, colorNumber, 0, name);
}

GLint GLAPIENTRY _vorn_GetAttribLocation(GLuint program, const GLchar *name) {
    gl_context_record *ctx = vorn_current();
    gl_glsl_program *prog = _vorn_lookup_glsl_program_err(ctx, program, "glGetAttribLocation");
    if (prog == nullptr) return -1;
    if (!prog->link_status) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glGetAttribLocation(program not linked)");
        return -1;
    }
    // A program linked without a vertex stage is not an error here; the answer is simply -1.
    if (name == nullptr || prog->linked_shaders[STAGE_VERTEX] == nullptr) return -1;
    int32_t location = -1;
    if (match_variable(prog, GL_PROGRAM_INPUT, name, FIRST_GENERIC_ATTRIB, &location, nullptr) == nullptr) return -1;
    // A matched variable can still come out negative: a system value at location 1 gives 1 - 17 =
    // -16. All such results are reported as the API's single "no location" value, -1.
    return location < 0 ? -1 : location;
}

void GLAPIENTRY _vorn_GetActiveAttrib(GLuint program, GLuint index, GLsizei maxLength, GLsizei *length, GLint *size,
                                      GLenum *type, GLchar *name) {
    gl_context_record *ctx = vorn_current();
    // Checked ahead of the program lookup, so a negative maxLength is the error recorded even when
    // the program name is bad too.
    if (maxLength < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glGetActiveAttrib(maxLength < 0)");
        return;
    }
    gl_glsl_program *prog = _vorn_lookup_glsl_program_err(ctx, program, "glGetActiveAttrib");
    if (prog == nullptr) return;
    if (!prog->link_status) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glGetActiveAttrib(program not linked)");
        return;
    }
    if (prog->linked_shaders[STAGE_VERTEX] == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glGetActiveAttrib(no vertex shader)");
        return;
    }
    // Indices count the active attributes, so that they agree with GL_ACTIVE_ATTRIBUTES.
    const ir_variable *found = nullptr;
    for (uint32_t i = 0, n = 0; i < prog->num_resources && found == nullptr; ++i) {
        const gl_program_resource &r = prog->resources[i];
        if (r.type != GL_PROGRAM_INPUT || !(r.stage_references & 1) || !is_active_attribute(resource_variable(r)))
            continue;
        // n advances only on active attributes. If the inputs are active A, inactive B and active
        // C, index 1 finds C.
        if (n++ == index) found = resource_variable(r);
    }
    if (found == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glGetActiveAttrib(index)");
        return;
    }
    // The application is shown the name gl_VertexID for the zero-based vertex id, not the internal
    // variable's own name.
    const bool zero_based_id = found->mode() == ir_var_system_value &&
                               found->location == static_cast<int32_t>(SYSTEM_VALUE_VERTEX_ID_ZERO_BASE);
    if (name != nullptr) _vorn_copy_bounded_string(name, maxLength, length, zero_based_id ? "gl_VertexID" : found->name);
    const glsl_type_desc *t = found->type;
    // Arrays report their element count here and their element type below: an array of three vec4
    // gives size 3 and type GL_FLOAT_VEC4.
    if (size != nullptr) *size = t->is_array() ? static_cast<GLint>(t->length) : 1;
    if (type != nullptr) *type = t->without_array()->gl_type_enum;
}

namespace {

// The checks shared by the fragment-output queries: the program, linked, with a name that
// is not a "gl_" name and a fragment stage. Null when the query answers -1.
const gl_glsl_program *fragment_output_query(gl_context_record *ctx, GLuint program, const GLchar *name,
                                             const char *caller) {
    // Null comes back both with an error recorded (bad program, not linked, "gl_" name) and
    // without one (null name, no fragment stage). Callers answer -1 either way and must not record
    // a second error.
    const gl_glsl_program *prog = _vorn_lookup_glsl_program_err(ctx, program, caller);
    if (prog == nullptr) return nullptr;
    if (!prog->link_status) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(program not linked)", caller);
        return nullptr;
    }
    if (name == nullptr) return nullptr;
    if (builtin_name(name)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(illegal name)", caller);
        return nullptr;
    }
    return prog->linked_shaders[STAGE_FRAGMENT] != nullptr ? prog : nullptr;
}

}  // namespace

GLint GLAPIENTRY _vorn_GetFragDataLocation(GLuint program, const GLchar *name) {
    const gl_glsl_program *prog = fragment_output_query(vorn_current(), program, name, "glGetFragDataLocation");
    int32_t location = -1;
    // An output at internal location 5 is reported as 5 - 4 = 1. As in _vorn_GetAttribLocation, a
    // match with a negative location still answers -1.
    if (prog == nullptr || match_variable(prog, GL_PROGRAM_OUTPUT, name, FIRST_COLOR_OUTPUT, &location, nullptr) == nullptr)
        return -1;
    return location < 0 ? -1 : location;
}

GLint GLAPIENTRY _vorn_GetFragDataIndex(GLuint program, const GLchar *name) {
    const gl_glsl_program *prog = fragment_output_query(vorn_current(), program, name, "glGetFragDataIndex");
    // The index is not a location, so no offset is subtracted from it.
    return prog != nullptr ? _vorn_resource_location_index(prog, name) : -1;
}
