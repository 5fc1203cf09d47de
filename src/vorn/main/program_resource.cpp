// Program resources and the program-interface queries, uniform blocks and atomic counter
// buffers, and the uniform queries by index. Every lookup is a linear walk of the list.
#include "vorn/main/program_resource.h"

#include <cstring>

#include "glsl/glsl_types.h"
#include "glsl/ir.h"
#include "vorn/main/context.h"
#include "vorn/main/enums.h"
#include "vorn/main/errors.h"
#include "vorn/main/shader_api.h"
#include "vorn/main/uniforms.h"

namespace {

// True for the six per-stage interfaces that list subroutine functions. Resources of these types
// carry a gl_subroutine_function in data, so a true result decides which cast
// _vorn_get_resource_name applies.
bool is_subroutine_iface(GLenum i) {
    switch (i) {
    case GL_VERTEX_SUBROUTINE: case GL_TESS_CONTROL_SUBROUTINE: case GL_TESS_EVALUATION_SUBROUTINE:
    case GL_GEOMETRY_SUBROUTINE: case GL_FRAGMENT_SUBROUTINE: case GL_COMPUTE_SUBROUTINE: return true;
    default: return false;
    }
}
// True for the six per-stage interfaces that list subroutine uniforms. Their data is a
// gl_uniform_storage_entry, the same as for GL_UNIFORM, which is why uniform() may be applied to
// them after this test.
bool is_subroutine_uniform_iface(GLenum i) {
    switch (i) {
    case GL_VERTEX_SUBROUTINE_UNIFORM: case GL_TESS_CONTROL_SUBROUTINE_UNIFORM:
    case GL_TESS_EVALUATION_SUBROUTINE_UNIFORM: case GL_GEOMETRY_SUBROUTINE_UNIFORM:
    case GL_FRAGMENT_SUBROUTINE_UNIFORM: case GL_COMPUTE_SUBROUTINE_UNIFORM: return true;
    default: return false;
    }
}
// Gives the index into prog->linked_shaders for a subroutine uniform interface. Zero is both the
// vertex stage and the default for unrelated enums, so a caller has to check
// is_subroutine_uniform_iface first, as the GL_COMPATIBLE_SUBROUTINES case does.
uint32_t _vorn_stage_of_subroutine_uniform_interface(GLenum i) {
    switch (i) {
    case GL_TESS_CONTROL_SUBROUTINE_UNIFORM: return 1;
    case GL_TESS_EVALUATION_SUBROUTINE_UNIFORM: return 2;
    case GL_GEOMETRY_SUBROUTINE_UNIFORM: return 3;
    case GL_FRAGMENT_SUBROUTINE_UNIFORM: return 4;
    case GL_COMPUTE_SUBROUTINE_UNIFORM: return 5;
    default: return 0;
    }
}
// Uses the same stage numbering as linked_shaders and the stage_references bits: 0 vertex, 1 and 2
// tessellation, 3 geometry, 4 fragment, 5 compute. An enum that is no stage reference gives 6, one
// past the last stage here.
uint32_t _vorn_stage_of_reference_enum(GLenum prop) {
    switch (prop) {
    case GL_REFERENCED_BY_VERTEX_SHADER: return 0;
    case GL_REFERENCED_BY_TESS_CONTROL_SHADER: return 1;
    case GL_REFERENCED_BY_TESS_EVALUATION_SHADER: return 2;
    case GL_REFERENCED_BY_GEOMETRY_SHADER: return 3;
    case GL_REFERENCED_BY_FRAGMENT_SHADER: return 4;
    case GL_REFERENCED_BY_COMPUTE_SHADER: return 5;
    default: return 6;
    }
}

// Versions are held as major * 10 + minor, so 40 is OpenGL 4.0. Subroutines need a core context;
// there the extension bit can stand in for the version.
bool has_subroutines(const gl_context_record *ctx) {
    return ctx->api == API_OPENGL_CORE && (ctx->version >= 40 || ctx->extensions.ARB_shader_subroutine);
}
bool has_geometry(const gl_context_record *ctx) { return vorn_is_desktop(ctx) && ctx->version >= 32; }
// Desktop support depends on the extension bit in a core context, ES support on version 3.1 (31).
// This gates the compute subroutine interfaces and also the GL_REFERENCED_BY_COMPUTE_SHADER
// property.
bool has_compute(const gl_context_record *ctx) {
    return (ctx->api == API_OPENGL_CORE && ctx->extensions.ARB_compute_shader) ||
           (ctx->api == API_OPENGLES2 && ctx->version >= 31);
}
bool has_tessellation(const gl_context_record *ctx) {
    return ctx->api == API_OPENGL_CORE && ctx->extensions.ARB_tessellation_shader;
}

// This accessor and the three after it cast the untyped data pointer without a check. The caller
// must have established from r->type which record is behind it; a wrong pick reads one structure
// as another.
const ir_variable *variable(const gl_program_resource *r) { return static_cast<const ir_variable *>(r->data); }
const gl_uniform_storage_entry *uniform(const gl_program_resource *r) {
    return static_cast<const gl_uniform_storage_entry *>(r->data);
}
const gl_uniform_block_entry *block(const gl_program_resource *r) {
    return static_cast<const gl_uniform_block_entry *>(r->data);
}
const gl_atomic_buffer_entry *buffer(const gl_program_resource *r) {
    return static_cast<const gl_atomic_buffer_entry *>(r->data);
}

// Decides whether an array resource is reported with "[0]" after its name. Transform feedback
// varyings are not, nor are inputs with stage bit 3 (geometry) set, where the array dimension runs
// over the vertices of the primitive. The name length and the name copy both ask here, so the two
// answers agree.
bool takes_suffix(const gl_program_resource *r) {
    if (r->type == GL_TRANSFORM_FEEDBACK_VARYING) return false;
    return !(r->type == GL_PROGRAM_INPUT && (r->stage_references & (1u << 3)));
}

// Tells whether one linked stage uses the resource. The three kinds of record keep this
// differently: atomic buffers have a per-stage count, uniform blocks a per-stage index table, and
// the rest a bit mask. index is read for uniform blocks alone and must be the block's position in
// prog->uniform_blocks, as _vorn_resource_index returns it.
bool _vorn_resource_referenced(const gl_glsl_program *prog, const gl_program_resource *r, GLuint index, uint32_t stage) {
    // The range test has to come first, since stage is used as an array index right after it. A
    // stage without a linked shader references nothing, whatever the masks say.
    if (stage >= VORN_SHADER_STAGES || prog->linked_shaders[stage] == nullptr) return false;
    if (r->type == GL_ATOMIC_COUNTER_BUFFER) return buffer(r)->stage_refs[stage] != 0;
    if (r->type == GL_UNIFORM_BLOCK)
        return prog->stage_block_index[stage] != nullptr && prog->stage_block_index[stage][index] != -1;
    return (r->stage_references >> stage) & 1;
}

}  // namespace

// These reserved varying names steer the transform feedback layout and capture no variable, so the
// index query answers GL_INVALID_INDEX for them. The comparison is exact: "gl_SkipComponents5" is
// not a marker.
bool _vorn_is_xfb_marker_name(const char *name) {
    static const char *const markers[] = {"gl_NextBuffer", "gl_SkipComponents1", "gl_SkipComponents2",
                                          "gl_SkipComponents3", "gl_SkipComponents4"};
    for (const char *m : markers)
        if (strcmp(name, m) == 0) return true;
    return false;
}

// The six general interfaces are accepted in every context. A subroutine interface needs
// subroutine support and, for stages other than vertex and fragment, support for the stage itself
// as well. Unknown enums give false, which the entry points turn into their own GL error.
bool _vorn_is_interface_supported(const gl_context_record *ctx, GLenum iface) {
    switch (iface) {
    case GL_UNIFORM: case GL_UNIFORM_BLOCK: case GL_PROGRAM_INPUT: case GL_PROGRAM_OUTPUT:
    case GL_TRANSFORM_FEEDBACK_VARYING: case GL_ATOMIC_COUNTER_BUFFER: return true;
    case GL_VERTEX_SUBROUTINE: case GL_FRAGMENT_SUBROUTINE: case GL_VERTEX_SUBROUTINE_UNIFORM:
    case GL_FRAGMENT_SUBROUTINE_UNIFORM: return has_subroutines(ctx);
    case GL_TESS_CONTROL_SUBROUTINE: case GL_TESS_EVALUATION_SUBROUTINE: case GL_TESS_CONTROL_SUBROUTINE_UNIFORM:
    case GL_TESS_EVALUATION_SUBROUTINE_UNIFORM: return has_tessellation(ctx) && has_subroutines(ctx);
    case GL_GEOMETRY_SUBROUTINE: case GL_GEOMETRY_SUBROUTINE_UNIFORM: return has_geometry(ctx) && has_subroutines(ctx);
    case GL_COMPUTE_SUBROUTINE: case GL_COMPUTE_SUBROUTINE_UNIFORM: return has_compute(ctx) && has_subroutines(ctx);
    default: return false;
    }
}

// Returns a pointer into the program's own records, not a copy, so it is good only while those
// records live. Atomic counter buffers have no name and give null; callers that walk mixed lists
// must expect that. No "[0]" is added here.
const char *_vorn_get_resource_name(const gl_program_resource *r) {
    switch (r->type) {
    case GL_UNIFORM: return uniform(r)->name;
    case GL_UNIFORM_BLOCK: return block(r)->name;
    case GL_ATOMIC_COUNTER_BUFFER: return nullptr;
    case GL_PROGRAM_INPUT:
        // The zero-based vertex id is reported under the API's name.
        if (variable(r)->mode() == ir_var_system_value && variable(r)->location == 2) return "gl_VertexID";
        return variable(r)->name;
    case GL_PROGRAM_OUTPUT: return variable(r)->name;
    case GL_TRANSFORM_FEEDBACK_VARYING: return static_cast<const gl_xfb_varying_entry *>(r->data)->name;
    default:
        if (is_subroutine_iface(r->type)) return static_cast<const gl_subroutine_function *>(r->data)->name;
        if (is_subroutine_uniform_iface(r->type)) {
            // The stored name of a subroutine uniform starts with nine characters the application
            // must not see, so the result points past them. A name of nine characters or fewer is
            // returned whole, which keeps the pointer from passing the terminator.
            const char *n = uniform(r)->name;
            return strlen(n) > 9 ? n + 9 : n;
        }
        return nullptr;
    }
}

// Zero means "not an array", which is different from an array of one element: float a[1] as an
// output gives 1 and is named "a[0]", a plain float gives 0 and is named "a". GL_ARRAY_SIZE turns
// the zero into 1 for the application.
uint32_t _vorn_resource_array_size(const gl_program_resource *r) {
    switch (r->type) {
    case GL_UNIFORM: return uniform(r)->array_elements;
    case GL_PROGRAM_INPUT:
    case GL_PROGRAM_OUTPUT: return variable(r)->type->is_array() ? variable(r)->type->length : 0;
    case GL_TRANSFORM_FEEDBACK_VARYING: {
        // A captured size of 1 counts as no array, so only sizes from 2 up are passed on.
        const int32_t size = static_cast<const gl_xfb_varying_entry *>(r->data)->size;
        return size >= 2 ? static_cast<uint32_t>(size) : 0;
    }
    default: return is_subroutine_uniform_iface(r->type) ? uniform(r)->array_elements : 0;
    }
}

// Length without the terminator; the queries add 1 themselves. An array "lights" gives 6 + 3 = 9
// here, and GL_NAME_LENGTH then reports 10, the buffer size that _vorn_copy_resource_name needs to
// write "lights[0]" in full.
uint32_t _vorn_resource_name_length(const gl_program_resource *r) {
    const char *name = _vorn_get_resource_name(r);
    const uint32_t n = name != nullptr ? static_cast<uint32_t>(strlen(name)) : 0;
    return n + (_vorn_resource_array_size(r) != 0 && takes_suffix(r) ? 3 : 0);
}

// Turns a list entry into the index the application uses. A null resource gives GL_INVALID_INDEX,
// so a failed name lookup can be passed straight in.
GLuint _vorn_resource_index(const gl_glsl_program *prog, const gl_program_resource *res) {
    if (res == nullptr) return GL_INVALID_INDEX;
    // Blocks and atomic buffers are numbered by their position in the program's own arrays, not by
    // their order in the resource list. Other code indexes uniform_blocks and stage_block_index
    // with the same number, so the two must stay equal.
    if (res->type == GL_UNIFORM_BLOCK) return static_cast<GLuint>(block(res) - prog->uniform_blocks);
    if (res->type == GL_ATOMIC_COUNTER_BUFFER) return static_cast<GLuint>(buffer(res) - prog->atomic_buffers);
    GLuint n = 0;
    // Other types are numbered by counting earlier entries of the same type. In a list of uniform,
    // input, uniform, the last entry is uniform 1. The match is tested before counting, so an
    // entry does not count itself.
    for (uint32_t i = 0; i < prog->num_resources; ++i) {
        if (&prog->resources[i] == res) return n;
        if (prog->resources[i].type == res->type) ++n;
    }
    return GL_INVALID_INDEX;
}

// The inverse of _vorn_resource_index, and it must follow the same two numbering rules. An index
// past the last resource of the interface gives null, which callers report as GL_INVALID_VALUE.
const gl_program_resource *_vorn_find_resource_by_index(const gl_glsl_program *prog, GLenum iface, GLuint index) {
    GLuint n = 0;
    for (uint32_t i = 0; i < prog->num_resources; ++i) {
        const gl_program_resource *r = &prog->resources[i];
        if (r->type != iface) continue;
        if (iface == GL_UNIFORM_BLOCK || iface == GL_ATOMIC_COUNTER_BUFFER) {
            if (_vorn_resource_index(prog, r) == index) return r;
        } else if (n++ == index) {
            return r;
        }
    }
    return nullptr;
}

// Finds the first entry of the interface whose name is a prefix of the query and is followed by
// something acceptable. *array_index is written only when a subscript was parsed, so callers set
// it to 0 beforehand; it may be null if the subscript does not matter.
const gl_program_resource *_vorn_find_resource_by_name(const gl_glsl_program *prog, GLenum iface, const char *name,
                                                       uint32_t *array_index) {
    if (iface == GL_ATOMIC_COUNTER_BUFFER) return nullptr;
    for (uint32_t i = 0; i < prog->num_resources; ++i) {
        const gl_program_resource *r = &prog->resources[i];
        if (r->type != iface) continue;
        const char *full = _vorn_get_resource_name(r);
        if (full == nullptr) continue;
        const size_t len = strlen(full);
        // A prefix match alone is not enough. Looking up "color" against an entry "col" passes
        // this test, but the next character is 'o', so the entry is rejected below and the walk
        // goes on.
        if (strncmp(name, full, len) != 0) continue;
        // The prefix matched, so name has at least len characters and name[len] is at worst the
        // terminator.
        const char next = name[len];
        // A block is found by its whole name only: an element of a block array carries its
        // subscript ("BlockC[0]"), and a subscript after a block that is no array names nothing.
        if (iface == GL_UNIFORM_BLOCK) {
            if (next == '\0') return r;
            continue;
        }
        // Inputs and outputs must match up to the end or a subscript; for other interfaces a '.'
        // after the matched part is accepted too.
        const bool inout = iface == GL_PROGRAM_INPUT || iface == GL_PROGRAM_OUTPUT;
        if (next == '\0' || (next == '.' && !inout)) return r;
        if (next == '[') {
            const char *end = nullptr;
            // A negative result means the text has no valid subscript at its end. Then this entry
            // does not match, but a later one with a longer name still may. No bounds check
            // against the array is made here; _vorn_resource_location does that.
            const int64_t sub = _vorn_parse_subscript_suffix(name, &end);
            if (sub < 0) continue;
            if (array_index != nullptr) *array_index = static_cast<uint32_t>(sub);
            return r;
        }
    }
    return nullptr;
}

// Returns the location of one element, or -1 if it has none. The program argument is unused. name
// is needed only for the "gl_" test, so it may be the queried name or the stored one.
GLint _vorn_resource_location(const gl_glsl_program *, const gl_program_resource *r, const char *name,
                              uint32_t array_index) {
    // Names starting with "gl_" belong to built-ins, which have no location an application could
    // use.
    if (strncmp(name, "gl_", 3) == 0) return -1;
    switch (r->type) {
    case GL_PROGRAM_INPUT:
    case GL_PROGRAM_OUTPUT: {
        const ir_variable *v = variable(r);
        // Element 0 is allowed for a variable that is no array, so "a" and "a[0]" give the same
        // answer. For an array of 4, indices 0 to 3 pass and 4 gives -1.
        if (array_index > 0 && array_index >= (v->type->is_array() ? v->type->length : 0)) return -1;
        // Stored locations are offset by 17 for inputs and by 4 for outputs, and the offset is
        // taken off here. An input stored at 19 with array_index 1 is reported as 19 + 1 - 17 = 3.
        return v->location + static_cast<GLint>(array_index) - (r->type == GL_PROGRAM_INPUT ? 17 : 4);
    }
    case GL_UNIFORM: {
        const gl_uniform_storage_entry *u = uniform(r);
        // Built-in uniforms, members of a uniform block and atomic counters are not set through
        // glUniform*, so they have no location. -1 in either index field means the uniform belongs
        // to no block or buffer.
        if (u->builtin || u->block_index != -1 || u->atomic_buffer_index != -1) return -1;
        break;
    }
    default:
        if (!is_subroutine_uniform_iface(r->type)) return -1;
        break;
    }
    // Reached by ordinary uniforms of the default block and by subroutine uniforms; both keep a
    // uniform storage entry in data.
    const gl_uniform_storage_entry *u = uniform(r);
    if (array_index > 0 && array_index >= u->array_elements) return -1;
    // Array elements occupy consecutive locations: with remap_location 5, element 2 is at 7.
    return u->remap_location + static_cast<GLint>(array_index);
}

// Joins the name lookup and the location step, carrying the parsed subscript from one to the
// other. index stays 0 for a name without a subscript. Unknown names give -1 and record no GL
// error.
GLint _vorn_resource_location_by_name(const gl_glsl_program *prog, GLenum iface, const char *name) {
    uint32_t index = 0;
    const gl_program_resource *r = _vorn_find_resource_by_name(prog, iface, name, &index);
    return r != nullptr ? _vorn_resource_location(prog, r, name, index) : -1;
}

// Gives the dual-source blend index of a fragment output. An output not referenced by the fragment
// stage gives -1, as does an unknown name.
GLint _vorn_resource_location_index(const gl_glsl_program *prog, const char *name) {
    const gl_program_resource *r = _vorn_find_resource_by_name(prog, GL_PROGRAM_OUTPUT, name, nullptr);
    if (r == nullptr || !(r->stage_references & (1u << STAGE_FRAGMENT))) return -1;
    return static_cast<GLint>(variable(r)->dual_source_index());
}

// Shared by the name queries. The index is checked before the size, so a call with both wrong
// reports the index. On false a GL error has been recorded and neither name nor *length has been
// touched. length may be null.
bool _vorn_copy_resource_name(gl_context_record *ctx, const gl_glsl_program *prog, GLenum iface, GLuint index,
                              GLsizei buf_size, GLsizei *length, GLchar *name, const char *caller) {
    const gl_program_resource *r = _vorn_find_resource_by_index(prog, iface, index);
    if (r == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(index %u)", caller, index);
        return false;
    }
    if (buf_size < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(bufSize %d)", caller, buf_size);
        return false;
    }
    GLsizei n = 0;
    _vorn_copy_bounded_string(name, buf_size, &n, _vorn_get_resource_name(r));
    if (name != nullptr && buf_size > 0 && _vorn_resource_array_size(r) != 0 && takes_suffix(r)) {
        const char suffix[] = "[0]";
        GLsizei added = 0;
        // One byte is held back for the terminator, so the suffix may be cut. For "lights" n is 6:
        // a buffer of 10 takes all of "[0]" and ends with n = 9, while a buffer of 8 takes just
        // "[" and ends with n = 7.
        while (added < 3 && n + added + 1 < buf_size) {
            name[n + added] = suffix[added];
            ++added;
        }
        name[n + added] = '\0';
        n += added;
    }
    // The reported length leaves out the terminator and counts the part of the suffix that fitted.
    if (length != nullptr) *length = n;
    return true;
}

// Evaluates one property of one resource. At most room values are stored, but the return value is
// the full number the property has, so it can be larger than room and the caller has to clamp it.
// Failure returns 0 after recording an error.
uint32_t _vorn_get_resource_property(gl_context_record *ctx, const gl_glsl_program *prog,
                                     const gl_program_resource *r, GLenum prop, GLint *values, uint32_t room,
                                     const char *caller) {
    const GLenum t = r->type;
    const bool is_uniform = t == GL_UNIFORM;
    const bool inout = t == GL_PROGRAM_INPUT || t == GL_PROGRAM_OUTPUT;
    const bool typed = is_uniform || inout || t == GL_TRANSFORM_FEEDBACK_VARYING;
    const bool buffer_like = t == GL_UNIFORM_BLOCK || t == GL_ATOMIC_COUNTER_BUFFER;
    const GLuint index = _vorn_resource_index(prog, r);
    uint32_t count = 0;
    // Counts every value but stores only those that fit. This lets list properties run to their
    // end without their own bounds checks.
    auto put = [&](GLint v) {
        if (count < room) values[count] = v;
        ++count;
    };
    // These two flags pick the error. An unknown property clears known and gives GL_INVALID_ENUM;
    // a known one that does not fit the resource type leaves applies false and gives
    // GL_INVALID_OPERATION. The cases assign applies inside their if conditions on purpose.
    bool applies = false;
    bool known = true;
    switch (prop) {
    case GL_NAME_LENGTH:
        if ((applies = t != GL_ATOMIC_COUNTER_BUFFER)) put(static_cast<GLint>(_vorn_resource_name_length(r)) + 1);
        break;
    case GL_TYPE:
        if ((applies = typed)) {
            if (is_uniform) put(static_cast<GLint>(uniform(r)->type->gl_type_enum));
            else if (inout) put(static_cast<GLint>(variable(r)->type->without_array()->gl_type_enum));
            else put(static_cast<GLint>(static_cast<const gl_xfb_varying_entry *>(r->data)->gl_type));
        }
        break;
    case GL_ARRAY_SIZE:
        if ((applies = typed)) {
            const uint32_t n = _vorn_resource_array_size(r);
            put(static_cast<GLint>(n > 0 ? n : 1));
        }
        break;
    case GL_OFFSET: if ((applies = is_uniform)) put(uniform(r)->offset); break;
    case GL_BLOCK_INDEX: if ((applies = is_uniform)) put(uniform(r)->block_index); break;
    case GL_ARRAY_STRIDE: if ((applies = is_uniform)) put(uniform(r)->array_stride); break;
    case GL_MATRIX_STRIDE: if ((applies = is_uniform)) put(uniform(r)->matrix_stride); break;
    case GL_IS_ROW_MAJOR: if ((applies = is_uniform)) put(uniform(r)->row_major ? 1 : 0); break;
    case GL_ATOMIC_COUNTER_BUFFER_INDEX: if ((applies = is_uniform)) put(uniform(r)->atomic_buffer_index); break;
    case GL_BUFFER_BINDING:
        if ((applies = buffer_like))
            put(static_cast<GLint>(t == GL_UNIFORM_BLOCK ? block(r)->binding : buffer(r)->binding));
        break;
    case GL_BUFFER_DATA_SIZE:
        if ((applies = buffer_like))
            put(static_cast<GLint>(t == GL_UNIFORM_BLOCK ? block(r)->data_size : buffer(r)->minimum_size));
        break;
    // The count and the list share one walk so that they agree: an application sizes its buffer
    // from the first and then fills it with the second.
    case GL_NUM_ACTIVE_VARIABLES:
    case GL_ACTIVE_VARIABLES: {
        if (!(applies = buffer_like)) break;
        const bool list = prop == GL_ACTIVE_VARIABLES;
        uint32_t found = 0;
        if (t == GL_UNIFORM_BLOCK) {
            const gl_uniform_block_entry *b = block(r);
            for (uint32_t m = 0; m < b->member_count; ++m) {
                // Block members are matched to uniform resources by name. A member without an
                // entry in the resource list is not active and is left out of both the count and
                // the index list.
                const gl_program_resource *u = _vorn_find_resource_by_name(prog, GL_UNIFORM, b->members[m].index_name, nullptr);
                if (u == nullptr) continue;
                ++found;
                if (list) put(static_cast<GLint>(_vorn_resource_index(prog, u)));
            }
        } else {
            const gl_atomic_buffer_entry *a = buffer(r);
            found = a->uniform_count;
            // Atomic buffers already store the indices of their uniforms, so no lookup is needed.
            // With list false the loop body does not run and only the count is reported.
            for (uint32_t k = 0; list && k < a->uniform_count; ++k) put(static_cast<GLint>(a->uniform_indices[k]));
        }
        if (!list) put(static_cast<GLint>(found));
        break;
    }
    case GL_REFERENCED_BY_COMPUTE_SHADER:
        // Without compute support this property is treated as an unknown enum. With it, the case
        // falls through and is answered like the other stages.
        if (!has_compute(ctx)) {
            known = false;
            break;
        }
        [[fallthrough]];
    case GL_REFERENCED_BY_VERTEX_SHADER:
    case GL_REFERENCED_BY_TESS_CONTROL_SHADER:
    case GL_REFERENCED_BY_TESS_EVALUATION_SHADER:
    case GL_REFERENCED_BY_GEOMETRY_SHADER:
    case GL_REFERENCED_BY_FRAGMENT_SHADER:
        if ((applies = is_uniform || inout || buffer_like)) put(_vorn_resource_referenced(prog, r, index, _vorn_stage_of_reference_enum(prop)) ? 1 : 0);
        break;
    case GL_LOCATION:
        // Passing the stored name lets the location step recognise built-ins, which then report -1
        // as their value and not an error.
        if ((applies = is_uniform || inout)) put(_vorn_resource_location(prog, r, _vorn_get_resource_name(r), 0));
        break;
    case GL_LOCATION_INDEX:
        if ((applies = t == GL_PROGRAM_OUTPUT)) put(static_cast<GLint>(variable(r)->dual_source_index()));
        break;
    case GL_IS_PER_PATCH:
        if ((applies = inout)) put((variable(r)->qualifiers & ir_var_bits::patch) ? 1 : 0);
        break;
    case GL_NUM_COMPATIBLE_SUBROUTINES:
        if ((applies = is_subroutine_uniform_iface(t))) put(static_cast<GLint>(uniform(r)->compatible_subroutine_count));
        break;
    case GL_COMPATIBLE_SUBROUTINES: {
        if (!(applies = is_subroutine_uniform_iface(t))) break;
        const gl_shader *sh = prog->linked_shaders[_vorn_stage_of_subroutine_uniform_interface(t)];
        if (sh == nullptr) break;
        for (uint32_t f = 0; f < sh->linked.num_subroutine_functions; ++f) {
            const gl_subroutine_function &fn = sh->linked.subroutine_functions[f];
            // A function may list several subroutine types. The inner break leaves only the type
            // loop, so a function is reported once, and the outer loop goes on to the next
            // function. The value is its position in the stage's function list.
            for (int32_t k = 0; k < fn.num_compat_types; ++k)
                if (fn.types[k] == uniform(r)->type) {
                    put(static_cast<GLint>(f));
                    break;
                }
        }
        break;
    }
    default: known = false; break;
    }
    if (!known || !applies) {
        _vorn_record_error(ctx, known ? GL_INVALID_OPERATION : GL_INVALID_ENUM, "%s(%s prop %s)", caller,
                           _vorn_lookup_enum_name(t), _vorn_lookup_enum_name(prop));
        return 0;
    }
    return count;
}

// ---- interface queries ----

namespace {

// The shared buffer of the enum-name lookup is overwritten by the next lookup: copy first.
void record_pname_error(gl_context_record *ctx, GLenum iface, GLenum pname) {
    char first[64];
    snprintf(first, sizeof first, "%s", _vorn_lookup_enum_name(iface));
    _vorn_record_error(ctx, GL_INVALID_OPERATION, "glGetProgramInterfaceiv(%s pname %s)", first,
                       _vorn_lookup_enum_name(pname));
}

}  // namespace

// Computes one number over all resources of an interface. The loop runs before pname is checked,
// and the second switch then rejects combinations that make no sense, so *params is written only
// when the query is valid.
void GLAPIENTRY _vorn_GetProgramInterfaceiv(GLuint program, GLenum iface, GLenum pname, GLint *params) {
    gl_context_record *ctx = vorn_current();
    gl_glsl_program *prog = _vorn_lookup_glsl_program_err(ctx, program, "glGetProgramInterfaceiv");
    if (prog == nullptr) return;
    if (params == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glGetProgramInterfaceiv(params NULL)");
        return;
    }
    if (!_vorn_is_interface_supported(ctx, iface)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glGetProgramInterfaceiv(%s)", _vorn_lookup_enum_name(iface));
        return;
    }
    // Stays 0 if the program has no resource of this interface, which is also the answer for the
    // maximum queries.
    GLint value = 0;
    for (uint32_t i = 0; i < prog->num_resources; ++i) {
        const gl_program_resource *r = &prog->resources[i];
        if (r->type != iface) continue;
        GLint v;
        switch (pname) {
        // The count is kept as a running maximum: each match offers value + 1, so three matches
        // give 1, 2, 3.
        case GL_ACTIVE_RESOURCES: v = value + 1; break;
        // The terminator is counted per resource, so an interface without resources reports 0 and
        // not 1.
        case GL_MAX_NAME_LENGTH: v = static_cast<GLint>(_vorn_resource_name_length(r)) + 1; break;
        case GL_MAX_NUM_ACTIVE_VARIABLES:
            v = static_cast<GLint>(iface == GL_UNIFORM_BLOCK ? block(r)->member_count
                                   : iface == GL_ATOMIC_COUNTER_BUFFER ? buffer(r)->uniform_count
                                                                       : 0);
            break;
        case GL_MAX_NUM_COMPATIBLE_SUBROUTINES:
            v = is_subroutine_uniform_iface(iface) ? static_cast<GLint>(uniform(r)->compatible_subroutine_count) : 0;
            break;
        default: v = 0; break;
        }
        if (v > value) value = v;
    }
    switch (pname) {
    case GL_ACTIVE_RESOURCES: break;
    case GL_MAX_NAME_LENGTH:
        // Atomic counter buffers have no names, so asking for their longest name is an error and
        // not an answer of 0.
        if (iface == GL_ATOMIC_COUNTER_BUFFER) return record_pname_error(ctx, iface, pname);
        break;
    case GL_MAX_NUM_ACTIVE_VARIABLES:
        if (iface != GL_UNIFORM_BLOCK && iface != GL_ATOMIC_COUNTER_BUFFER) return record_pname_error(ctx, iface, pname);
        break;
    case GL_MAX_NUM_COMPATIBLE_SUBROUTINES:
        if (!is_subroutine_uniform_iface(iface)) return record_pname_error(ctx, iface, pname);
        break;
    default:
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glGetProgramInterfaceiv(pname %s)", _vorn_lookup_enum_name(pname));
        return;
    }
    *params = value;
}

GLuint GLAPIENTRY _vorn_GetProgramResourceIndex(GLuint program, GLenum iface, const GLchar *name) {
    gl_context_record *ctx = vorn_current();
    gl_glsl_program *prog = _vorn_lookup_glsl_program_err(ctx, program, "glGetProgramResourceIndex");
    if (prog == nullptr || name == nullptr) return GL_INVALID_INDEX;
    // Buffers without names cannot be looked up by name, so the atomic counter interface is
    // refused here although it is supported for other queries.
    if (!_vorn_is_interface_supported(ctx, iface) || iface == GL_ATOMIC_COUNTER_BUFFER) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glGetProgramResourceIndex(%s)", _vorn_lookup_enum_name(iface));
        return GL_INVALID_INDEX;
    }
    if (iface == GL_TRANSFORM_FEEDBACK_VARYING && _vorn_is_xfb_marker_name(name)) return GL_INVALID_INDEX;
    uint32_t sub = 0;
    const gl_program_resource *r = _vorn_find_resource_by_name(prog, iface, name, &sub);
    // Only the whole resource or its first element has an index: "a" and "a[0]" give the same one,
    // while "a[2]" is found but answered with GL_INVALID_INDEX.
    return r != nullptr && sub == 0 ? _vorn_resource_index(prog, r) : GL_INVALID_INDEX;
}

void GLAPIENTRY _vorn_GetProgramResourceName(GLuint program, GLenum iface, GLuint index, GLsizei bufSize,
                                             GLsizei *length, GLchar *name) {
    gl_context_record *ctx = vorn_current();
    gl_glsl_program *prog = _vorn_lookup_glsl_program_err(ctx, program, "glGetProgramResourceName");
    if (prog == nullptr || name == nullptr) return;
    if (iface == GL_ATOMIC_COUNTER_BUFFER || !_vorn_is_interface_supported(ctx, iface)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glGetProgramResourceName(%s)", _vorn_lookup_enum_name(iface));
        return;
    }
    _vorn_copy_resource_name(ctx, prog, iface, index, bufSize, length, name, "glGetProgramResourceName");
}

void GLAPIENTRY _vorn_GetProgramResourceiv(GLuint program, GLenum iface, GLuint index, GLsizei propCount,
                                           const GLenum *props, GLsizei bufSize, GLsizei *length, GLint *params) {
    gl_context_record *ctx = vorn_current();
    gl_glsl_program *prog = _vorn_lookup_glsl_program_err(ctx, program, "glGetProgramResourceiv");
    if (prog == nullptr || params == nullptr) return;
    if (propCount <= 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glGetProgramResourceiv(propCount <= 0)");
        return;
    }
    // An empty buffer ends the call without an error, before index is looked at.
    if (bufSize == 0) return;
    const gl_program_resource *r = _vorn_find_resource_by_index(prog, iface, index);
    if (r == nullptr || bufSize < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glGetProgramResourceiv(%s index %d bufSize %d)",
                           _vorn_lookup_enum_name(iface), static_cast<int>(index), bufSize);
        return;
    }
    uint32_t written = 0;
    const uint32_t room = static_cast<uint32_t>(bufSize);
    // Values of all properties are packed one after another. With bufSize 3 and properties of 1
    // and 5 values, the second stores 2 and written stops at 3. Properties after a full buffer are
    // not evaluated, so they raise no error either.
    for (GLsizei p = 0; p < propCount && written < room; ++p) {
        const uint32_t n =
            _vorn_get_resource_property(ctx, prog, r, props[p], params + written, room - written, "glGetProgramResourceiv");
        if (n == 0) return;  // the property failed: length stays unwritten
        // n may be larger than the space left, since the property call counts values it did not
        // store. Without the clamp, written would pass room and the subtraction above would wrap
        // around.
        written += n < room - written ? n : room - written;
    }
    if (length != nullptr) *length = static_cast<GLsizei>(written);
}

namespace {

// The lookup with errors, and "%s(program not linked)" for a program whose link failed.
gl_glsl_program *_vorn_lookup_linked_program(gl_context_record *ctx, GLuint program, const char *caller) {
    gl_glsl_program *prog = _vorn_lookup_glsl_program_err(ctx, program, caller);
    if (prog != nullptr && !prog->link_status) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(program not linked)", caller);
        return nullptr;
    }
    return prog;
}

}  // namespace

// Locations exist only after a successful link, so an unlinked program is an error here, unlike in
// the index and name queries. A name that is not found gives -1 without an error.
GLint GLAPIENTRY _vorn_GetProgramResourceLocation(GLuint program, GLenum iface, const GLchar *name) {
    gl_context_record *ctx = vorn_current();
    gl_glsl_program *prog = _vorn_lookup_linked_program(ctx, program, "glGetProgramResourceLocation");
    if (prog == nullptr || name == nullptr) return -1;
    // These are the interfaces whose resources can have locations. The first three are supported
    // in every context; only the subroutine uniforms need the context check.
    const bool ok = iface == GL_UNIFORM || iface == GL_PROGRAM_INPUT || iface == GL_PROGRAM_OUTPUT ||
                    (is_subroutine_uniform_iface(iface) && _vorn_is_interface_supported(ctx, iface));
    if (!ok) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glGetProgramResourceLocation(%s %s)", _vorn_lookup_enum_name(iface), name);
        return -1;
    }
    return _vorn_resource_location_by_name(prog, iface, name);
}

GLint GLAPIENTRY _vorn_GetProgramResourceLocationIndex(GLuint program, GLenum iface, const GLchar *name) {
    gl_context_record *ctx = vorn_current();
    gl_glsl_program *prog = _vorn_lookup_linked_program(ctx, program, "glGetProgramResourceLocationIndex");
    if (prog == nullptr || name == nullptr) return -1;
    if (iface != GL_PROGRAM_OUTPUT) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glGetProgramResourceLocationIndex(%s)", _vorn_lookup_enum_name(iface));
        return -1;
    }
    // Unlike glGetFragDataIndex, "gl_" names are searched like any other.
    return _vorn_resource_location_index(prog, name);
}

// ---- uniform queries by index ----

void GLAPIENTRY _vorn_GetActiveUniform(GLuint program, GLuint index, GLsizei maxLength, GLsizei *length, GLint *size,
                                       GLenum *type, GLchar *name) {
    gl_context_record *ctx = vorn_current();
    const char *caller = "glGetActiveUniform";
    // The size is checked before the program is looked up, so a negative maxLength is reported
    // even if the program name is wrong as well.
    if (maxLength < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glGetActiveUniform(maxLength < 0)");
        return;
    }
    gl_glsl_program *prog = _vorn_lookup_glsl_program_err(ctx, program, caller);
    if (prog == nullptr) return;
    const gl_program_resource *r = _vorn_find_resource_by_index(prog, GL_UNIFORM, index);
    if (r == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glGetActiveUniform(index)");
        return;
    }
    // The copy step writes *length too, so with a null name length stays untouched. type and size
    // are optional on their own and do not depend on it.
    if (name != nullptr) _vorn_copy_resource_name(ctx, prog, GL_UNIFORM, index, maxLength, length, name, caller);
    GLint v = 0;
    if (type != nullptr && _vorn_get_resource_property(ctx, prog, r, GL_TYPE, &v, 1, caller) != 0)
        *type = static_cast<GLenum>(v);
    if (size != nullptr && _vorn_get_resource_property(ctx, prog, r, GL_ARRAY_SIZE, &v, 1, caller) != 0) *size = v;
}

void GLAPIENTRY _vorn_GetActiveUniformsiv(GLuint program, GLsizei count, const GLuint *indices, GLenum pname,
                                          GLint *params) {
    gl_context_record *ctx = vorn_current();
    const char *caller = "glGetActiveUniformsiv";
    if (count < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glGetActiveUniformsiv(uniformCount < 0)");
        return;
    }
    gl_glsl_program *prog = _vorn_lookup_glsl_program_err(ctx, program, caller);
    if (prog == nullptr) return;
    // Translates the older GL_UNIFORM_* names to the property enums, so both query families are
    // answered by _vorn_get_resource_property.
    static const struct {
        GLenum pname, prop;
    } map[] = {{GL_UNIFORM_TYPE, GL_TYPE},
               {GL_UNIFORM_SIZE, GL_ARRAY_SIZE},
               {GL_UNIFORM_NAME_LENGTH, GL_NAME_LENGTH},
               {GL_UNIFORM_BLOCK_INDEX, GL_BLOCK_INDEX},
               {GL_UNIFORM_OFFSET, GL_OFFSET},
               {GL_UNIFORM_ARRAY_STRIDE, GL_ARRAY_STRIDE},
               {GL_UNIFORM_MATRIX_STRIDE, GL_MATRIX_STRIDE},
               {GL_UNIFORM_IS_ROW_MAJOR, GL_IS_ROW_MAJOR},
               {GL_UNIFORM_ATOMIC_COUNTER_BUFFER_INDEX, GL_ATOMIC_COUNTER_BUFFER_INDEX}};
    // An unlisted pname leaves prop at 0, which matches no case in the property switch and so ends
    // in GL_INVALID_ENUM. With a count of 0 the call returns first and raises no error for it.
    GLenum prop = 0;
    for (const auto &m : map)
        if (m.pname == pname) prop = m.prop;
    if (count == 0) return;
    // All indices are checked before anything is written, so one bad index leaves params
    // completely unchanged.
    for (GLsizei i = 0; i < count; ++i) {
        if (_vorn_find_resource_by_index(prog, GL_UNIFORM, indices[i]) == nullptr) {
            _vorn_record_error(ctx, GL_INVALID_VALUE, "glGetActiveUniformsiv(index)");
            return;
        }
    }
    for (GLsizei i = 0; i < count; ++i) {
        const gl_program_resource *r = _vorn_find_resource_by_index(prog, GL_UNIFORM, indices[i]);
        // A pname that fails does so on the first index, and the return keeps the same error from
        // being raised again for the others.
        if (_vorn_get_resource_property(ctx, prog, r, prop, &params[i], 1, caller) == 0) return;
    }
}

void GLAPIENTRY _vorn_GetActiveUniformName(GLuint program, GLuint index, GLsizei bufSize, GLsizei *length,
                                           GLchar *name) {
    gl_context_record *ctx = vorn_current();
    const char *caller = "glGetActiveUniformName";
    if (!ctx->extensions.ARB_uniform_buffer_object) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s", caller);
        return;
    }
    if (bufSize < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glGetActiveUniformName(bufSize %d < 0)", bufSize);
        return;
    }
    gl_glsl_program *prog = _vorn_lookup_glsl_program_err(ctx, program, caller);
    if (prog != nullptr) _vorn_copy_resource_name(ctx, prog, GL_UNIFORM, index, bufSize, length, name, caller);
}

// ---- uniform blocks and atomic counter buffers ----

namespace {

// Common path of the uniform block and atomic buffer queries: finds the resource by index,
// translates pname to a property, and lets _vorn_get_resource_property write the answer and check
// that the property suits the resource.
void _vorn_get_block_or_buffer_param(gl_context_record *ctx, const gl_glsl_program *prog, GLenum iface, GLuint index,
                                     GLenum pname, GLint *params, const char *caller) {
    const gl_program_resource *r = _vorn_find_resource_by_index(prog, iface, index);
    if (r == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(bufferindex %d)", caller, static_cast<int>(index));
        return;
    }
    GLenum prop;
    switch (pname) {
    case GL_UNIFORM_BLOCK_BINDING: case GL_ATOMIC_COUNTER_BUFFER_BINDING: prop = GL_BUFFER_BINDING; break;
    case GL_UNIFORM_BLOCK_DATA_SIZE: case GL_ATOMIC_COUNTER_BUFFER_DATA_SIZE: prop = GL_BUFFER_DATA_SIZE; break;
    // Has no atomic counterpart, since those buffers are unnamed; used on one, the property step
    // answers with GL_INVALID_OPERATION.
    case GL_UNIFORM_BLOCK_NAME_LENGTH: prop = GL_NAME_LENGTH; break;
    case GL_UNIFORM_BLOCK_ACTIVE_UNIFORMS: case GL_ATOMIC_COUNTER_BUFFER_ACTIVE_ATOMIC_COUNTERS:
        prop = GL_NUM_ACTIVE_VARIABLES;
        break;
    case GL_UNIFORM_BLOCK_ACTIVE_UNIFORM_INDICES: case GL_ATOMIC_COUNTER_BUFFER_ACTIVE_ATOMIC_COUNTER_INDICES:
        prop = GL_ACTIVE_VARIABLES;
        break;
    case GL_UNIFORM_BLOCK_REFERENCED_BY_VERTEX_SHADER: case GL_ATOMIC_COUNTER_BUFFER_REFERENCED_BY_VERTEX_SHADER:
        prop = GL_REFERENCED_BY_VERTEX_SHADER;
        break;
    case GL_UNIFORM_BLOCK_REFERENCED_BY_TESS_CONTROL_SHADER:
    case GL_ATOMIC_COUNTER_BUFFER_REFERENCED_BY_TESS_CONTROL_SHADER: prop = GL_REFERENCED_BY_TESS_CONTROL_SHADER; break;
    case GL_UNIFORM_BLOCK_REFERENCED_BY_TESS_EVALUATION_SHADER:
    case GL_ATOMIC_COUNTER_BUFFER_REFERENCED_BY_TESS_EVALUATION_SHADER:
        prop = GL_REFERENCED_BY_TESS_EVALUATION_SHADER;
        break;
    case GL_UNIFORM_BLOCK_REFERENCED_BY_GEOMETRY_SHADER: case GL_ATOMIC_COUNTER_BUFFER_REFERENCED_BY_GEOMETRY_SHADER:
        prop = GL_REFERENCED_BY_GEOMETRY_SHADER;
        break;
    case GL_UNIFORM_BLOCK_REFERENCED_BY_FRAGMENT_SHADER: case GL_ATOMIC_COUNTER_BUFFER_REFERENCED_BY_FRAGMENT_SHADER:
        prop = GL_REFERENCED_BY_FRAGMENT_SHADER;
        break;
    default:
        _vorn_record_error(ctx, GL_INVALID_ENUM, "%s(pname 0x%x (%s))", caller, pname, _vorn_lookup_enum_name(pname));
        return;
    }
    // The application sized params for the answer (GL_ACTIVE_VARIABLES: the active count).
    _vorn_get_resource_property(ctx, prog, r, prop, params, UINT32_MAX, caller);
}

}  // namespace

GLuint GLAPIENTRY _vorn_GetUniformBlockIndex(GLuint program, const GLchar *name) {
    gl_context_record *ctx = vorn_current();
    if (!ctx->extensions.ARB_uniform_buffer_object) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glGetUniformBlockIndex");
        return GL_INVALID_INDEX;
    }
    gl_glsl_program *prog = _vorn_lookup_glsl_program_err(ctx, program, "glGetUniformBlockIndex");
    if (prog == nullptr || name == nullptr) return GL_INVALID_INDEX;
    // A failed lookup passes null on, which _vorn_resource_index turns into GL_INVALID_INDEX. An
    // element of a block array must be asked for with its subscript.
    return _vorn_resource_index(prog, _vorn_find_resource_by_name(prog, GL_UNIFORM_BLOCK, name, nullptr));
}

// Changes the binding point of a block after linking. The program-wide entry and the copy in each
// linked stage are both updated, so that queries and drawing see the same value.
void GLAPIENTRY _vorn_UniformBlockBinding(GLuint program, GLuint index, GLuint binding) {
    gl_context_record *ctx = vorn_current();
    if (!ctx->extensions.ARB_uniform_buffer_object) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glUniformBlockBinding");
        return;
    }
    gl_glsl_program *prog = _vorn_lookup_glsl_program_err(ctx, program, "glUniformBlockBinding");
    if (prog == nullptr) return;
    if (index >= prog->num_uniform_blocks) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glUniformBlockBinding(block index %u >= %u)", index,
                           prog->num_uniform_blocks);
        return;
    }
    const GLuint limit = static_cast<GLuint>(ctx->limits.max_uniform_buffer_bindings);
    if (binding >= limit) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glUniformBlockBinding(block binding %u >= %u)", binding, limit);
        return;
    }
    gl_uniform_block_entry &b = prog->uniform_blocks[index];
    // An unchanged binding returns before the flush and the dirty bit, so repeating the call on
    // each frame costs little.
    if (b.binding == binding) return;
    // Vertices already stored were issued under the old binding, so they are flushed before the
    // entry changes. Flushing later would draw them with the new buffer.
    vorn_flush_stored_vertices(ctx);
    ctx->driver_dirty_bits |= ctx->glsl.new_uniform_buffer_flag;
    b.binding = binding;
    for (uint32_t s = 0; s < VORN_SHADER_STAGES; ++s) {
        const int32_t *table = prog->stage_block_index[s];
        gl_shader *sh = prog->linked_shaders[s];
        // The table maps the program-wide block index to the stage's own. If table[2] is 0 for a
        // stage, block 2 is entry 0 of its list; a negative entry means the stage does not use the
        // block, and it is skipped.
        if (table == nullptr || sh == nullptr || table[index] < 0) continue;
        if (static_cast<uint32_t>(table[index]) < sh->linked.num_uniform_blocks)
            sh->linked.uniform_blocks[table[index]]->binding = binding;
    }
}

void GLAPIENTRY _vorn_GetActiveUniformBlockiv(GLuint program, GLuint index, GLenum pname, GLint *params) {
    gl_context_record *ctx = vorn_current();
    const char *caller = "glGetActiveUniformBlockiv";
    if (!ctx->extensions.ARB_uniform_buffer_object) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s", caller);
        return;
    }
    gl_glsl_program *prog = _vorn_lookup_glsl_program_err(ctx, program, caller);
    if (prog != nullptr) _vorn_get_block_or_buffer_param(ctx, prog, GL_UNIFORM_BLOCK, index, pname, params, caller);
}

// Atomic buffers have their own extension bit; apart from that, this takes the same path as the
// uniform block query. Here index is the position in prog->atomic_buffers.
void GLAPIENTRY _vorn_GetActiveAtomicCounterBufferiv(GLuint program, GLuint index, GLenum pname, GLint *params) {
    gl_context_record *ctx = vorn_current();
    const char *caller = "glGetActiveAtomicCounterBufferiv";
    if (!ctx->extensions.ARB_shader_atomic_counters) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s", caller);
        return;
    }
    gl_glsl_program *prog = _vorn_lookup_glsl_program_err(ctx, program, caller);
    if (prog != nullptr) _vorn_get_block_or_buffer_param(ctx, prog, GL_ATOMIC_COUNTER_BUFFER, index, pname, params, caller);
}

void GLAPIENTRY _vorn_GetActiveUniformBlockName(GLuint program, GLuint index, GLsizei bufSize, GLsizei *length,
                                                GLchar *name) {
    gl_context_record *ctx = vorn_current();
    const char *caller = "glGetActiveUniformBlockName";
    if (!ctx->extensions.ARB_uniform_buffer_object) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s", caller);
        return;
    }
    if (bufSize < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glGetActiveUniformBlockName(bufSize %d < 0)", bufSize);
        return;
    }
    gl_glsl_program *prog = _vorn_lookup_glsl_program_err(ctx, program, caller);
    // A null name ends the call quietly before the index is checked, and *length is not written.
    if (prog == nullptr || name == nullptr) return;
    _vorn_copy_resource_name(ctx, prog, GL_UNIFORM_BLOCK, index, bufSize, length, name, caller);
}
