// Shader and GLSL program objects: default hooks, creation, counted references, lookups,
// deletion, attach and detach, and the freeing of link results.
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "util/name_index_map.h"
#include "util/pool.h"
#include "util/pool_string.h"
#include "vorn/main/context.h"
#include "vorn/main/errors.h"
#include "vorn/main/hash.h"
#include "vorn/main/program_pipeline.h"
#include "vorn/main/shader_api.h"
#include "vorn/main/shared.h"
#include "vorn/main/stage_program.h"

namespace {

// Shaders and programs are shared between contexts on different threads: their counts
// change atomically, and a count that reached zero is never raised again.
bool take_ref(int32_t *count) {
    // A failed exchange reloads n with the current count, so the loop tries again with the fresh
    // value and stops as soon as another thread has brought it to 0. The result is false only when
    // the object is already on its way to being deleted.
    std::atomic_ref<int32_t> c(*count);
    int32_t n = c.load();
    while (n > 0)
        if (c.compare_exchange_weak(n, n + 1)) return true;
    return false;
}
// True when this drop released the last reference.
bool drop_ref(int32_t *count) { return std::atomic_ref<int32_t>(*count).fetch_sub(1) == 1; }

// Shaders and programs share this one table and one range of names, which is why each lookup has
// to check which kind of object it found.
gl_name_table *shader_table(const gl_context_record *ctx) { return ctx->shared->shader_objects; }

// The last reference and the name go together under the table lock, and references are
// taken under it too: a lookup on another thread either takes its reference first or no
// longer finds the name.
template <typename T>
bool drop_named_ref(gl_context_record *ctx, T *obj) {
    gl_name_table *table = shader_table(ctx);
    _vorn_HashLock(table);
    const bool last = drop_ref(&obj->ref_count);
    // An object with name 0 is treated as having no table entry, so there is nothing to remove for
    // it.
    if (last && obj->name != 0) _vorn_HashRemoveUnlocked(table, obj->name);
    _vorn_HashUnlock(table);
    // The caller deletes the object only after the lock has been given up. That order matters:
    // deleting a program releases its attached shaders, and each release takes this same lock
    // again.
    return last;
}

// Safe to call only while the object's memory is known to exist, since the count is read through
// obj. To go from a name to a reference, use lookup_ref, which does the search and the increment
// under one lock.
template <typename T>
bool take_named_ref(gl_context_record *ctx, T *obj) {
    gl_name_table *table = shader_table(ctx);
    _vorn_HashLock(table);
    const bool taken = take_ref(&obj->ref_count);
    _vorn_HashUnlock(table);
    return taken;
}

// Drops one reference and runs the driver's delete hook if it was the last. The caller must not
// touch sh afterwards, and a null pointer is accepted.
void release_shader(gl_context_record *ctx, gl_shader *sh) {
    if (sh != nullptr && drop_named_ref(ctx, sh)) ctx->driver.DeleteShaderObject(ctx, sh);
}

void release_program(gl_context_record *ctx, gl_glsl_program *prog) {
    if (prog != nullptr && drop_named_ref(ctx, prog)) ctx->driver.DeleteProgramObject(ctx, prog);
}

// The object stored under a name (shader or program), or null.
void *find_object(gl_context_record *ctx, GLuint name) {
    // Returns a borrowed pointer: no reference is taken, so nothing here keeps the object alive
    // once the search is done.
    return name != 0 ? _vorn_HashFind(shader_table(ctx), name) : nullptr;
}

bool is_es(const gl_context_record *ctx) { return vorn_is_gles(ctx); }

}  // namespace

// ---- default hooks ----

gl_shader *_vorn_new_shader(gl_context_record *, GLuint name, GLenum type) {
    auto *sh = static_cast<gl_shader *>(pool_zalloc(nullptr, sizeof(gl_shader)));
    if (sh == nullptr) return nullptr;
    sh->type = type;
    sh->stage = _vorn_shader_stage_from_type(type);
    sh->name = name;
    // This first reference belongs to the name. _vorn_delete_shader gives it up, and attached
    // programs hold their own on top of it.
    sh->ref_count = 1;
    return sh;
}

// Expects zeroed memory: the attachment list, the link results and their counts are not set here
// and must already be null or 0. Allocation failures are not reported either, so the caller has to
// check the maps and the log, as _vorn_new_glsl_program does.
void _vorn_init_glsl_program(gl_glsl_program *prog) {
    prog->tag = VORN_GLSL_PROGRAM_TAG;
    prog->ref_count = 1;
    prog->attrib_bindings = name_index_map_new();
    prog->frag_data_bindings = name_index_map_new();
    prog->frag_data_index_bindings = name_index_map_new();
    prog->xfb_buffer_mode = GL_INTERLEAVED_ATTRIBS;
    prog->stage_results.gs_vertices_out = 0;
    prog->stage_results.gs_input_type = GL_TRIANGLES;
    prog->stage_results.gs_output_type = GL_TRIANGLE_STRIP;
    prog->info_log = pool_strdup(prog, "");
}

gl_glsl_program *_vorn_new_glsl_program(gl_context_record *, GLuint name) {
    auto *prog = static_cast<gl_glsl_program *>(pool_zalloc(nullptr, sizeof(gl_glsl_program)));
    if (prog == nullptr) return nullptr;
    prog->name = name;
    _vorn_init_glsl_program(prog);
    if (prog->info_log == nullptr || prog->attrib_bindings == nullptr || prog->frag_data_bindings == nullptr ||
        prog->frag_data_index_bindings == nullptr) {
        // A null context is enough here, because a newly zeroed program has no attached or linked
        // shaders whose release would need one.
        _vorn_free_glsl_program_data(nullptr, prog);
        pool_free(prog);
        return nullptr;
    }
    return prog;
}

void _vorn_delete_shader_object(gl_context_record *ctx, gl_shader *sh) {
    free(sh->source);
    free(sh->label);
    // Has to come before pool_free, since the slot that holds the reference lies inside the
    // shader's own memory.
    _vorn_reference_program(ctx, &sh->program, nullptr);
    pool_free(sh);
}

void _vorn_delete_glsl_program_object(gl_context_record *ctx, gl_glsl_program *prog) {
    _vorn_free_glsl_program_data(ctx, prog);
    pool_free(prog);
}

// Returns the program to its unlinked state while keeping what the application set up: attached
// shaders, location bindings and transform feedback names. Every pointer is nulled and every count
// zeroed, so clearing twice in a row does no harm.
void _vorn_clear_program_link_results(gl_context_record *, gl_glsl_program *prog) {
    for (uint32_t i = 0; i < prog->num_uniform_storage; ++i) {
        // Driver storage comes from malloc, not from the pool, so it must be freed one entry at a
        // time while the array that points to it still exists.
        free(prog->uniform_storage[i].driver_storage);
        prog->uniform_storage[i].driver_storage = nullptr;
        prog->uniform_storage[i].driver_storage_count = 0;
    }
    pool_free(prog->uniform_storage);
    prog->uniform_storage = nullptr;
    prog->num_uniform_storage = 0;
    prog->num_hidden_uniforms = 0;
    pool_free(prog->uniform_remap);
    prog->uniform_remap = nullptr;
    prog->num_uniform_remap = 0;
    name_index_map_delete(prog->uniform_names);
    prog->uniform_names = nullptr;
    pool_free(prog->info_log);
    // The log becomes an empty string instead of null, the same state that _vorn_init_glsl_program
    // leaves it in.
    prog->info_log = pool_strdup(prog, "");
    pool_free(prog->uniform_blocks);
    prog->uniform_blocks = nullptr;
    prog->num_uniform_blocks = 0;
    // The loop variable is a reference to the pointer, so that the null is stored in the program
    // and not in a copy.
    for (int32_t *&table : prog->stage_block_index) {
        pool_free(table);
        table = nullptr;
    }
    pool_free(prog->atomic_buffers);
    prog->atomic_buffers = nullptr;
    prog->num_atomic_buffers = 0;
    pool_free(prog->resources);
    prog->resources = nullptr;
    prog->num_resources = 0;
}

// Frees what the program owns but not the program itself; the caller still has to do that. Fields
// are reset as they are freed because _vorn_free_shader_objects runs this once for each program,
// and the default delete hook then runs it again on the same object.
void _vorn_free_glsl_program_data(gl_context_record *ctx, gl_glsl_program *prog) {
    _vorn_clear_program_link_results(ctx, prog);
    name_index_map_delete(prog->attrib_bindings);
    name_index_map_delete(prog->frag_data_bindings);
    name_index_map_delete(prog->frag_data_index_bindings);
    prog->attrib_bindings = prog->frag_data_bindings = prog->frag_data_index_bindings = nullptr;
    // This may be the last reference to a shader that the application has already deleted, in
    // which case the shader is freed here.
    for (uint32_t i = 0; i < prog->num_attached; ++i) release_shader(ctx, prog->attached[i]);
    free(prog->attached);
    prog->attached = nullptr;
    prog->num_attached = 0;
    for (uint32_t i = 0; i < prog->xfb_varying_count; ++i) free(prog->xfb_varying_names[i]);
    free(prog->xfb_varying_names);
    prog->xfb_varying_names = nullptr;
    prog->xfb_varying_count = 0;
    for (gl_shader *&linked : prog->linked_shaders) {
        // Linked shaders go straight to the delete hook without any counting, as they belong to
        // this program alone.
        if (linked != nullptr && ctx != nullptr) ctx->driver.DeleteShaderObject(ctx, linked);
        linked = nullptr;
    }
    free(prog->label);
    prog->label = nullptr;
}

namespace {

// Skips shaders. They are freed in the second pass, once the programs have let go of them.
void free_program_data_cb(GLuint, void *data, void *user) {
    auto *ctx = static_cast<gl_context_record *>(user);
    if (vorn_is_glsl_program(data)) _vorn_free_glsl_program_data(ctx, static_cast<gl_glsl_program *>(data));
}
// Calls the delete hook whatever the reference count is, since the whole table is being torn down.
void free_object_cb(GLuint, void *data, void *user) {
    auto *ctx = static_cast<gl_context_record *>(user);
    if (vorn_is_glsl_program(data))
        ctx->driver.DeleteProgramObject(ctx, static_cast<gl_glsl_program *>(data));
    else
        ctx->driver.DeleteShaderObject(ctx, static_cast<gl_shader *>(data));
}

}  // namespace

void _vorn_free_shader_objects(gl_context_record *ctx, gl_name_table *table) {
    // Program data first: it drops the references into shaders that are freed next.
    _vorn_HashForEach(table, free_program_data_cb, ctx);
    _vorn_HashDeleteAll(table, free_object_cb, ctx);
}

// ---- references and lookups ----

void _vorn_ref_shader(gl_context_record *ctx, gl_shader **slot, gl_shader *sh) {
    // Storing the same object again must not touch the count.
    if (*slot == sh) return;
    // If the count has already reached zero, the object is being deleted and the slot ends up
    // null. Callers that need the reference have to look at the slot afterwards, as attach_shader
    // does.
    if (sh != nullptr && !take_named_ref(ctx, sh)) sh = nullptr;
    gl_shader *old = *slot;
    *slot = sh;
    // The old object is released only after the slot has its new value, so the slot never points
    // to freed memory.
    release_shader(ctx, old);
}

void _vorn_ref_glsl_program(gl_context_record *ctx, gl_glsl_program **slot, gl_glsl_program *prog) {
    if (*slot == prog) return;
    if (prog != nullptr && !take_named_ref(ctx, prog)) prog = nullptr;
    gl_glsl_program *old = *slot;
    *slot = prog;
    release_program(ctx, old);
}

gl_shader *_vorn_lookup_shader(gl_context_record *ctx, GLuint name) {
    void *obj = find_object(ctx, name);
    // A name that belongs to a program gives null, exactly like an unknown name, and no error is
    // recorded. The _err variants tell the two cases apart.
    return obj != nullptr && !vorn_is_glsl_program(obj) ? static_cast<gl_shader *>(obj) : nullptr;
}

gl_glsl_program *_vorn_lookup_glsl_program(gl_context_record *ctx, GLuint name) {
    void *obj = find_object(ctx, name);
    return vorn_is_glsl_program(obj) ? static_cast<gl_glsl_program *>(obj) : nullptr;
}

namespace {

template <typename T>
T *lookup_ref(gl_context_record *ctx, GLuint name, bool want_program) {
    if (name == 0) return nullptr;
    gl_name_table *table = shader_table(ctx);
    _vorn_HashLock(table);
    void *obj = _vorn_HashFindUnlocked(table, name);
    T *found = obj != nullptr && vorn_is_glsl_program(obj) == want_program ? static_cast<T *>(obj) : nullptr;
    // Uses take_ref directly because the table lock is already held here; take_named_ref would try
    // to lock it a second time.
    if (found != nullptr && !take_ref(&found->ref_count)) found = nullptr;
    _vorn_HashUnlock(table);
    return found;
}

}  // namespace

// On success the caller owns one reference and has to drop it, for example by setting its slot to
// null through _vorn_ref_shader.
gl_shader *_vorn_lookup_shader_ref(gl_context_record *ctx, GLuint name) { return lookup_ref<gl_shader>(ctx, name, false); }
gl_glsl_program *_vorn_lookup_glsl_program_ref(gl_context_record *ctx, GLuint name) {
    return lookup_ref<gl_glsl_program>(ctx, name, true);
}

gl_shader *_vorn_lookup_shader_err(gl_context_record *ctx, GLuint name, const char *caller) {
    void *obj = find_object(ctx, name);
    if (obj == nullptr) {
        // GL asks for two different errors: GL_INVALID_VALUE for a name that is neither a shader
        // nor a program, and GL_INVALID_OPERATION for a name of the wrong kind. Name 0 counts as
        // unknown. The returned pointer carries no reference.
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s", caller);
        return nullptr;
    }
    if (vorn_is_glsl_program(obj)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s", caller);
        return nullptr;
    }
    return static_cast<gl_shader *>(obj);
}

gl_glsl_program *_vorn_lookup_glsl_program_err(gl_context_record *ctx, GLuint name, const char *caller) {
    void *obj = find_object(ctx, name);
    if (obj == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s", caller);
        return nullptr;
    }
    if (!vorn_is_glsl_program(obj)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s", caller);
        return nullptr;
    }
    return static_cast<gl_glsl_program *>(obj);
}

// Copies at most size - 1 characters and always terminates the result when there is room for
// anything. With size 4, "color" becomes "col" and length is set to 3, which leaves out the
// terminator. With a null dst or a size of 0 nothing is written and length is 0.
void _vorn_copy_bounded_string(char *dst, GLsizei size, GLsizei *length, const char *src) {
    GLsizei n = 0;
    if (src != nullptr && dst != nullptr && size > 0) {
        while (n < size - 1 && src[n] != '\0') {
            dst[n] = src[n];
            ++n;
        }
    }
    if (dst != nullptr && size > 0) dst[n] = '\0';
    if (length != nullptr) *length = n;
}

bool _vorn_is_shader_stage_supported(const gl_context_record *ctx, GLenum type) {
    // Without a context the question is only whether type is a known shader stage, so every listed
    // enum is accepted.
    const bool any = ctx == nullptr;
    switch (type) {
    case GL_VERTEX_SHADER: return any || ctx->extensions.ARB_vertex_shader;
    case GL_FRAGMENT_SHADER: return any || ctx->extensions.ARB_fragment_shader;
    case GL_GEOMETRY_SHADER: return any || (vorn_is_desktop(ctx) && ctx->version >= 32);
    case GL_TESS_CONTROL_SHADER:
    case GL_TESS_EVALUATION_SHADER:
        return any || (ctx->api == API_OPENGL_CORE && ctx->extensions.ARB_tessellation_shader);
    case GL_COMPUTE_SHADER: return any || ctx->extensions.ARB_compute_shader;
    default: return false;
    }
}

// ---- creation and deletion ----

GLuint _vorn_create_shader(gl_context_record *ctx, GLenum type) {
    if (!_vorn_is_shader_stage_supported(ctx, type)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "CreateShader(type)");
        return 0;
    }
    gl_name_table *table = shader_table(ctx);
    // The lock is held from the search for a free name until the object is stored, so two contexts
    // cannot be given the same name. The driver's creation hook therefore runs under the lock and
    // must not take it itself.
    _vorn_HashLock(table);
    const GLuint name = _vorn_HashFindFreeKeyBlock(table, 1);
    // Name 0 means that no free name was found; the hook is then skipped and the call ends in the
    // out-of-memory error.
    gl_shader *sh = name != 0 ? ctx->driver.NewShaderObject(ctx, name, type) : nullptr;
    if (sh != nullptr) _vorn_HashStoreUnlocked(table, name, sh);
    _vorn_HashUnlock(table);
    // A name that maps to nothing would be unusable: report the failure instead.
    if (sh == nullptr) {
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glCreateShader");
        return 0;
    }
    return name;
}

GLuint _vorn_create_glsl_program(gl_context_record *ctx) {
    gl_name_table *table = shader_table(ctx);
    // The same locking rule as in _vorn_create_shader: the name is chosen and filled in one locked
    // step.
    _vorn_HashLock(table);
    const GLuint name = _vorn_HashFindFreeKeyBlock(table, 1);
    gl_glsl_program *prog = name != 0 ? ctx->driver.NewProgramObject(ctx, name) : nullptr;
    if (prog != nullptr) _vorn_HashStoreUnlocked(table, name, prog);
    _vorn_HashUnlock(table);
    if (prog == nullptr) {
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glCreateProgram");
        return 0;
    }
    return name;
}

void _vorn_delete_shader(gl_context_record *ctx, GLuint name) {
    gl_shader *sh = _vorn_lookup_shader_err(ctx, name, "glDeleteShader");
    // The flag makes a second delete do nothing. Without it, each repeated call would drop one
    // more reference and could free a shader that a program still uses.
    if (sh == nullptr || sh->delete_pending) return;
    sh->delete_pending = 1;
    // An attached shader outlives this call. With one program holding it the count goes from 2 to
    // 1 and the name is still found; detaching it then brings the count to 0, which removes the
    // name and frees the shader.
    release_shader(ctx, sh);
}

void _vorn_delete_glsl_program(gl_context_record *ctx, GLuint name) {
    gl_glsl_program *prog = _vorn_lookup_glsl_program_err(ctx, name, "glDeleteProgram");
    if (prog == nullptr || prog->delete_pending) return;
    // As with shaders, the name's reference may be given up only once; a program that is still
    // referenced elsewhere stays in the table until the last holder releases it.
    prog->delete_pending = 1;
    release_program(ctx, prog);
}

GLuint GLAPIENTRY _vorn_CreateShader(GLenum type) { return _vorn_create_shader(vorn_current(), type); }
GLhandleARB GLAPIENTRY _vorn_CreateShaderObjectARB(GLenum type) { return _vorn_create_shader(vorn_current(), type); }
GLuint GLAPIENTRY _vorn_CreateProgram(void) { return _vorn_create_glsl_program(vorn_current()); }
GLhandleARB GLAPIENTRY _vorn_CreateProgramObjectARB(void) { return _vorn_create_glsl_program(vorn_current()); }

void GLAPIENTRY _vorn_DeleteShader(GLuint name) {
    // Deleting name 0 is silently ignored in GL. The test has to come first, because the lookup
    // further down would record GL_INVALID_VALUE for it.
    if (name == 0) return;
    gl_context_record *ctx = vorn_current();
    vorn_flush_stored_vertices(ctx);
    _vorn_delete_shader(ctx, name);
}

void GLAPIENTRY _vorn_DeleteProgram(GLuint name) {
    if (name == 0) return;
    gl_context_record *ctx = vorn_current();
    vorn_flush_stored_vertices(ctx);
    _vorn_delete_glsl_program(ctx, name);
}

void GLAPIENTRY _vorn_DeleteObjectARB(GLhandleARB name) {
    if (name == 0) return;
    gl_context_record *ctx = vorn_current();
    vorn_flush_stored_vertices(ctx);
    void *obj = find_object(ctx, name);
    // An unknown name is ignored here, whereas glDeleteShader and glDeleteProgram record an error
    // for it.
    if (obj == nullptr) return;
    if (vorn_is_glsl_program(obj))
        _vorn_delete_glsl_program(ctx, name);
    else
        _vorn_delete_shader(ctx, name);
}

GLboolean GLAPIENTRY _vorn_IsShader(GLuint name) {
    // Still true after glDeleteShader for as long as some program keeps the shader attached,
    // because the name leaves the table only with the last reference.
    return _vorn_lookup_shader(vorn_current(), name) != nullptr ? GL_TRUE : GL_FALSE;
}
GLboolean GLAPIENTRY _vorn_IsProgram(GLuint name) {
    return _vorn_lookup_glsl_program(vorn_current(), name) != nullptr ? GL_TRUE : GL_FALSE;
}

GLhandleARB GLAPIENTRY _vorn_GetHandleARB(GLenum pname) {
    gl_context_record *ctx = vorn_current();
    if (pname != GL_PROGRAM_OBJECT_ARB) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glGetHandleARB");
        return 0;
    }
    const gl_glsl_program *active = _vorn_active_program(ctx);
    // Having no active program is not an error; the answer is then handle 0.
    return active != nullptr ? active->name : 0;
}

// ---- attach and detach ----

namespace {

void attach_shader(gl_context_record *ctx, GLuint program, GLuint shader) {
    const char *caller = "glAttachShader";
    gl_glsl_program *prog = _vorn_lookup_glsl_program_err(ctx, program, caller);
    if (prog == nullptr) return;
    gl_shader *sh = _vorn_lookup_shader_err(ctx, shader, caller);
    if (sh == nullptr) return;
    for (uint32_t i = 0; i < prog->num_attached; ++i) {
        // The same shader can never be attached twice, and on ES a program takes at most one
        // shader of each type. On desktop GL several shaders of one type are allowed.
        if (prog->attached[i] == sh || (is_es(ctx) && prog->attached[i]->type == sh->type)) {
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s", caller);
            return;
        }
    }
    void *grown = realloc(prog->attached, (prog->num_attached + 1) * sizeof(gl_shader *));
    if (grown == nullptr) {
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "%s", caller);
        return;
    }
    // Stored at once, since realloc may have moved the list and freed the old block.
    prog->attached = static_cast<gl_shader **>(grown);
    // The new slot holds garbage after realloc. It has to be null before _vorn_ref_shader, which
    // would otherwise compare it with sh and release whatever it seemed to point to.
    prog->attached[prog->num_attached] = nullptr;
    _vorn_ref_shader(ctx, &prog->attached[prog->num_attached], sh);
    // The count grows only if the reference was really taken. If not, the spare slot lies beyond
    // num_attached and the next attach reuses it.
    if (prog->attached[prog->num_attached] != nullptr) ++prog->num_attached;
}

void detach_shader(gl_context_record *ctx, GLuint program, GLuint shader) {
    const char *caller = "glDetachShader";
    gl_glsl_program *prog = _vorn_lookup_glsl_program_err(ctx, program, caller);
    if (prog == nullptr) return;
    // One past the last valid position stands for "not found".
    uint32_t at = prog->num_attached;
    for (uint32_t i = 0; i < prog->num_attached; ++i)
        if (prog->attached[i]->name == shader) at = i;
    if (at == prog->num_attached) {
        // A name that exists but is not attached is GL_INVALID_OPERATION; a name that does not
        // exist at all is GL_INVALID_VALUE.
        const GLenum err = find_object(ctx, shader) != nullptr ? GL_INVALID_OPERATION : GL_INVALID_VALUE;
        _vorn_record_error(ctx, err, "glDetachShader(shader)");
        return;
    }
    const uint32_t n = prog->num_attached - 1;
    // The shorter list is built before the program is changed, so running out of memory leaves the
    // attachments intact. At least one slot is requested because malloc(0) may return null, which
    // would look like a failure when the last shader is detached.
    auto *list = static_cast<gl_shader **>(malloc((n > 0 ? n : 1) * sizeof(gl_shader *)));
    if (list == nullptr) {
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "%s", caller);
        return;
    }
    uint32_t j = 0;
    for (uint32_t i = 0; i < prog->num_attached; ++i)
        if (i != at) list[j++] = prog->attached[i];
    gl_shader *gone = prog->attached[at];
    free(prog->attached);
    prog->attached = list;
    prog->num_attached = n;
    // Comes last because it may free the shader, and by now the program no longer points to it.
    release_shader(ctx, gone);
}

}  // namespace

void GLAPIENTRY _vorn_AttachShader(GLuint program, GLuint shader) { attach_shader(vorn_current(), program, shader); }
void GLAPIENTRY _vorn_AttachObjectARB(GLhandleARB program, GLhandleARB shader) {
    attach_shader(vorn_current(), program, shader);
}
void GLAPIENTRY _vorn_DetachShader(GLuint program, GLuint shader) { detach_shader(vorn_current(), program, shader); }
void GLAPIENTRY _vorn_DetachObjectARB(GLhandleARB program, GLhandleARB shader) {
    detach_shader(vorn_current(), program, shader);
}
