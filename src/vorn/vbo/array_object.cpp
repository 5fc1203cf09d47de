// Vertex-array objects: creation, counted references, binding, deletion, derived views and
// the per-object queries.
#include "vorn/vbo/array_object.h"

#include <stdlib.h>

#include "util/scoped_lock.h"
#include "vorn/main/buffer_binding.h"
#include "vorn/main/buffer_object.h"
#include "vorn/main/context.h"
#include "vorn/main/errors.h"
#include "vorn/main/hash.h"
#include "vorn/main/shared.h"
#include "vorn/vbo/array_element.h"
#include "vorn/vbo/client_attrib.h"
#include "vorn/vbo/vbo_context.h"
#include "vorn/vbo/vbo_save.h"

// Keeps the vertex-array objects of a context: names live in a hash table, objects carry a
// lock-guarded reference count, and the bound slot, the last-found slot and the table each hold a
// reference of their own. Attribute formats and buffer bindings are the source state; the
// client-array views are derived from them for the attributes flagged in changed_mask. The GL
// entry points check their arguments and then work through shared bind, lookup and reference
// helpers. A bind marks what was derived from the old object as stale before that object's
// reference is dropped.
gl_buffer *vbo_null_buffer(const gl_context_record *ctx) { return ctx->shared->null_buffer_obj; }

int32_t vbo_gl_type_size(GLenum type) {
    switch (type) {
    case GL_BOOL:
    case GL_BYTE:
    case GL_UNSIGNED_BYTE: return 1;
    case GL_SHORT:
    case GL_UNSIGNED_SHORT:
    case GL_HALF_FLOAT: return 2;
    case GL_INT:
    case GL_UNSIGNED_INT:
    case GL_FLOAT:
    case GL_FIXED: return 4;
    case GL_DOUBLE: return 8;
    default: return -1;
    }
}

// Packed types hold all components in one 32-bit word and are accepted with a single component
// count, so the result is no multiple of size: GL_UNSIGNED_INT_10F_11F_11F_REV with 3 components
// gives 4, while 3 shorts give 6. An unknown type or a bad pairing gives -1, which has to be ruled
// out before the value is stored as unsigned.
int32_t vbo_vertex_attrib_byte_size(int32_t size, GLenum type) {
    switch (type) {
    case GL_INT_2_10_10_10_REV:
    case GL_UNSIGNED_INT_2_10_10_10_REV: return size == 4 ? 4 : -1;
    case GL_UNSIGNED_INT_10F_11F_11F_REV: return size == 3 ? 4 : -1;
    default: {
        const int32_t s = vbo_gl_type_size(type);
        return s < 0 ? -1 : s * size;
    }
    }
}

namespace {

// Gives attribute a its default format and binding point a as its source. The two are separate,
// and binding_index may name another binding later. The default stride is tightly packed: four
// floats give 16 bytes, the normal's three give 12 and the edge flag's single GL_BOOL gives 1.
void init_attrib(gl_context_record *ctx, gl_array_object *vao, uint32_t a) {
    gl_array_attrib_format &f = vao->formats[a];
    f = gl_array_attrib_format{};
    f.type = GL_FLOAT;
    f.size = 4;
    switch (a) {
    case 1:
    case VBO_ATTRIB_FOG:
    case VBO_ATTRIB_COLOR_INDEX:
    case VBO_ATTRIB_POINT_SIZE: f.size = 1; break;
    case VBO_ATTRIB_NORMAL:
    case VBO_ATTRIB_COLOR1: f.size = 3; break;
    case VBO_ATTRIB_EDGEFLAG:
        f.size = 1;
        f.type = GL_BOOL;
        break;
    default: break;
    }
    f.format = GL_RGBA;
    f.element_size = static_cast<uint32_t>(vbo_vertex_attrib_byte_size(f.size, f.type));
    f.binding_index = a;
    gl_array_buffer_binding &b = vao->bindings[a];
    b.offset = 0;
    b.stride = static_cast<int32_t>(f.element_size);
    b.instance_divisor = 0;
    _vorn_buffer_object_set_ref(ctx, &b.buffer, vbo_null_buffer(ctx));
    b.attrib_mask = VBO_ATTRIB_BIT(a);
}

void unref_buffers(gl_context_record *ctx, gl_array_object *vao) {
    for (uint32_t a = 0; a < VBO_ARRAY_ATTRIBS; ++a) {
        _vorn_buffer_object_set_ref(ctx, &vao->bindings[a].buffer, nullptr);
        _vorn_buffer_object_set_ref(ctx, &vao->views[a].buffer, nullptr);
    }
    _vorn_buffer_object_set_ref(ctx, &vao->element_buffer, nullptr);
}

// Frees without looking at the reference count, so callers must already know that the object is no
// longer held. The buffer references go first, as their slots are inside the memory being freed.
void free_object(gl_context_record *ctx, gl_array_object *vao) {
    unref_buffers(ctx, vao);
    DeleteCriticalSection(&vao->lock);
    free(vao->label);
    free(vao);
}

void delete_in_table(GLuint, void *data, void *user) {
    free_object(static_cast<gl_context_record *>(user), static_cast<gl_array_object *>(data));
}

// The new object of a name, through the driver (or directly while no driver hook exists).
gl_array_object *new_object(gl_context_record *ctx, GLuint name) {
    return ctx->driver.NewArrayObject != nullptr ? ctx->driver.NewArrayObject(ctx, name)
                                                 : _vorn_vao_create(ctx, name);
}

void gen_vertex_arrays(gl_context_record *ctx, GLsizei n, GLuint *names, bool exists, const char *caller) {
    if (n < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(n < 0)", caller);
        return;
    }
    if (names == nullptr) return;
    const GLuint first = _vorn_HashFindFreeKeyBlock(ctx->array.vao_table, static_cast<GLuint>(n));
    for (GLsizei i = 0; i < n; ++i) {
        const GLuint name = first + static_cast<GLuint>(i);
        gl_array_object *vao = new_object(ctx, name);
        if (vao == nullptr) {
            _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "%s", caller);
            return;
        }
        // A name from glGenVertexArrays is only reserved: until its first bind exists is 0, and
        // both glIsVertexArray and the lookup for the direct-access calls treat it as no object.
        // glCreateVertexArrays sets the flag at once.
        vao->exists = exists ? 1 : 0;
        if (name != 0) _vorn_HashStore(ctx->array.vao_table, name, vao);
        names[i] = name;
    }
}

// The end of a bind: the draw inputs are re-derived and the current slot moves.
void bind_object(gl_context_record *ctx, gl_array_object *vao) {
    if (ctx->array.draw_input_kind == VBO_INPUTS_ARRAYS) {
        ctx->array.draw_input_kind = VBO_INPUTS_NONE;
        ctx->array.draw_inputs = nullptr;
    }
    ctx->new_state |= DIRTY_ARRAY;
    // The array inputs point into the old object's views: rebuilt before the next draw even
    // when no state update runs first (the old object may be deleted right away).
    if (ctx->vbo_context != nullptr) ctx->vbo_context->exec.recompute_inputs = 1;
    // The invalidations come before the slot moves, because releasing the old reference can
    // destroy the old object and with it the last reference to its buffers, while the element
    // lists hold plain pointers to them.
    _vorn_array_element_invalidate(ctx, DIRTY_ARRAY);
    _vorn_vao_set_ref(ctx, &ctx->array.vao, vao);
    if (ctx->driver.BindArrayObject != nullptr) ctx->driver.BindArrayObject(ctx, vao);
}

}  // namespace

void _vorn_bind_vertex_array_core(gl_context_record *ctx, GLuint name, bool gen_required) {
    if (ctx->array.vao != nullptr && ctx->array.vao->name == name) return;
    gl_array_object *vao;
    if (name == 0) {
        vao = ctx->array.default_vao;
    } else {
        vao = static_cast<gl_array_object *>(_vorn_HashFind(ctx->array.vao_table, name));
        if (vao == nullptr) {
            if (gen_required) {
                _vorn_record_error(ctx, GL_INVALID_OPERATION, "glBindVertexArray(non-gen name)");
                return;
            }
            vao = new_object(ctx, name);
            if (vao == nullptr) {
                _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glBindVertexArrayAPPLE");
                return;
            }
            _vorn_HashStore(ctx->array.vao_table, name, vao);
        }
        // The first bind settles buffer_only by the entry point used, 1 for glBindVertexArray and
        // 0 for the APPLE one. Later binds find exists set and leave it as it is.
        if (!vao->exists) {
            vao->buffer_only = gen_required ? 1 : 0;
            vao->exists = 1;
        }
    }
    bind_object(ctx, vao);
}

// Expects zeroed memory, as the calloc in _vorn_vao_create gives: label and the view buffers are
// not set up before they are freed or replaced. The one reference set here belongs to the creator;
// for a named object it passes to the table.
void _vorn_vao_init(gl_context_record *ctx, gl_array_object *vao, GLuint name) {
    vao->name = name;
    vao->ref_count = 1;
    InitializeCriticalSection(&vao->lock);
    for (uint32_t a = 0; a < VBO_ARRAY_ATTRIBS; ++a) init_attrib(ctx, vao, a);
    _vorn_buffer_object_set_ref(ctx, &vao->element_buffer, vbo_null_buffer(ctx));
    // Every view is derived from its defaults before the first draw.
    vao->changed_mask = (uint64_t{1} << VBO_ARRAY_ATTRIBS) - 1;
    _vorn_vao_refresh_client_arrays(ctx, vao);
}

gl_array_object *_vorn_vao_create(gl_context_record *ctx, GLuint name) {
    auto *vao = static_cast<gl_array_object *>(calloc(1, sizeof(gl_array_object)));
    if (vao != nullptr) _vorn_vao_init(ctx, vao, name);
    return vao;
}

void _vorn_vao_delete(gl_context_record *ctx, gl_array_object *vao) { free_object(ctx, vao); }

// Repoints a counted slot. The old object is released and the slot cleared first, so a null or
// refused vao leaves the slot null. The count changes under the object's own lock; the slot itself
// has no lock, so it must belong to the calling context.
void _vorn_vao_set_ref(gl_context_record *ctx, gl_array_object **slot, gl_array_object *vao) {
    if (gl_array_object *old = *slot; old != nullptr) {
        bool last;
        {
            util_scoped_lock guard(&old->lock);
            last = --old->ref_count == 0;
        }
        *slot = nullptr;
        // Deletion waits until the guard has left its scope, since free_object destroys the very
        // lock the guard holds.
        if (last) {
            if (ctx->driver.DeleteArrayObject != nullptr) ctx->driver.DeleteArrayObject(ctx, old);
            else _vorn_vao_delete(ctx, old);
        }
    }
    if (vao != nullptr) {
        util_scoped_lock guard(&vao->lock);
        if (vao->ref_count == 0) {
            _vorn_report_implementation_error(ctx, "referencing deleted array object");
            return;
        }
        ++vao->ref_count;
        *slot = vao;
    }
}

void _vorn_vao_view_from_format(gl_context_record *ctx, gl_client_array_view *view,
                                const gl_array_attrib_format *f, const gl_array_buffer_binding *b) {
    view->size = f->size;
    view->type = f->type;
    view->format = f->format;
    view->stride = f->user_stride;
    view->byte_stride = b->stride;
    view->element_size = f->element_size;
    // For a named buffer the pointer field carries a byte offset and not an address: a binding
    // offset of 256 and a relative offset of 12 give 268. For client memory the application's
    // pointer is used and both offsets are ignored.
    view->pointer = vorn_is_named_buffer(b->buffer)
                        ? reinterpret_cast<const uint8_t *>(static_cast<uintptr_t>(b->offset) +
                                                            static_cast<uintptr_t>(f->relative_offset))
                        : f->client_pointer;
    view->enabled = f->enabled;
    view->normalized = f->normalized;
    view->integer = f->integer;
    view->doubles = f->doubles;
    view->instance_divisor = b->instance_divisor;
    _vorn_buffer_object_set_ref(ctx, &view->buffer, b->buffer);
}

void _vorn_vao_refresh_client_arrays(gl_context_record *ctx, gl_array_object *vao) {
    uint64_t mask = vao->changed_mask;
    // Walks the set bits from the lowest up; mask & (mask - 1) clears the one just taken, so
    // 0b10100 handles attributes 2 and 4. A view follows a changed binding only if the bits of the
    // attributes that use it were set in changed_mask.
    while (mask != 0) {
        const uint32_t a = static_cast<uint32_t>(__builtin_ctzll(mask));
        mask &= mask - 1;
        const gl_array_attrib_format &f = vao->formats[a];
        _vorn_vao_view_from_format(ctx, &vao->views[a], &f, &vao->bindings[f.binding_index]);
    }
    vao->changed_mask = 0;
}

gl_array_object *_vorn_vao_lookup_for_dsa(gl_context_record *ctx, GLuint name, const char *caller) {
    if (name == 0) {
        if (ctx->api == API_OPENGL_CORE) {
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(zero is not valid vaobj name in a core profile context)",
                               caller);
            return nullptr;
        }
        return ctx->array.default_vao;
    }
    // Remembers the last object found, so repeated calls on one name skip the hash lookup. The
    // slot is counted, and glDeleteVertexArrays has to clear it, or a deleted name would still be
    // found here.
    if (ctx->array.last_found != nullptr && ctx->array.last_found->name == name) return ctx->array.last_found;
    auto *vao = static_cast<gl_array_object *>(_vorn_HashFind(ctx->array.vao_table, name));
    if (vao == nullptr || !vao->exists) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(non-existent vaobj=%u)", caller, name);
        return nullptr;
    }
    _vorn_vao_set_ref(ctx, &ctx->array.last_found, vao);
    return vao;
}

bool _vorn_array_state_init(gl_context_record *ctx) {
    gl_array_state &s = ctx->array;
    s.default_vao = new_object(ctx, 0);
    if (s.default_vao == nullptr) return false;
    // The default object now has two references, the one it was created with and that of the bound
    // slot. It is not put in the table, so name 0 is resolved through default_vao.
    _vorn_vao_set_ref(ctx, &s.vao, s.default_vao);
    s.locked_first = s.locked_count = 0;
    _vorn_buffer_object_set_ref(ctx, &s.array_buffer, vbo_null_buffer(ctx));
    s.vao_table = _vorn_NewHashTable();
    return s.vao_table != nullptr;
}

void _vorn_array_state_free(gl_context_record *ctx) {
    vbo_client_attrib_release(ctx);
    gl_array_state &s = ctx->array;
    // The bound and last-found references are dropped before the table, whose callback frees
    // objects outright whatever their count; releasing them afterwards would touch freed memory.
    _vorn_vao_set_ref(ctx, &s.vao, nullptr);
    _vorn_vao_set_ref(ctx, &s.last_found, nullptr);
    if (s.default_vao != nullptr) {
        // The default object's own reference is the one it was created with.
        gl_array_object *vao = s.default_vao;
        s.default_vao = nullptr;
        _vorn_vao_set_ref(ctx, &vao, nullptr);
    }
    if (s.vao_table != nullptr) {
        _vorn_HashDeleteAll(s.vao_table, delete_in_table, ctx);
        _vorn_DeleteHashTable(s.vao_table);
        s.vao_table = nullptr;
    }
    _vorn_buffer_object_set_ref(ctx, &s.array_buffer, nullptr);
    _vorn_buffer_object_set_ref(ctx, &s.draw_indirect_buffer, nullptr);
}

void _vorn_vao_copy_client_view(gl_context_record *ctx, gl_client_array_view *dst, const gl_client_array_view *src) {
    // The struct copy would overwrite the counted pointer in dst. Saving it and putting it back
    // lets the set-ref call release the old buffer and count the new one; without this the old
    // reference would leak and the new one would go uncounted.
    gl_buffer *keep = dst->buffer;
    *dst = *src;
    dst->buffer = keep;
    _vorn_buffer_object_set_ref(ctx, &dst->buffer, src->buffer);
}

void _vorn_vao_copy_attrib_format(gl_array_attrib_format *dst, const gl_array_attrib_format *src) { *dst = *src; }

void _vorn_vao_copy_binding(gl_context_record *ctx, gl_array_buffer_binding *dst, const gl_array_buffer_binding *src) {
    gl_buffer *keep = dst->buffer;
    *dst = *src;
    dst->buffer = keep;
    _vorn_buffer_object_set_ref(ctx, &dst->buffer, src->buffer);
}

namespace {

// Carries the switch through the hash-table walk, whose callback gets just one user pointer. Only
// slots that hold from are changed; slots with other buffers keep theirs.
struct null_switch {
    gl_context_record *ctx;
    gl_buffer *from, *to;
    void move(gl_buffer **slot) const {
        if (*slot == from) _vorn_buffer_object_set_ref(ctx, slot, to);
    }
    void move(gl_array_object *vao) const {
        for (uint32_t a = 0; a < VBO_ARRAY_ATTRIBS; ++a) {
            move(&vao->bindings[a].buffer);
            move(&vao->views[a].buffer);
        }
        move(&vao->element_buffer);
    }
};

void switch_in_table(GLuint, void *data, void *user) {
    static_cast<const null_switch *>(user)->move(static_cast<gl_array_object *>(data));
}

}  // namespace

// Moves the context's references from one null buffer to another. The bound and last-found objects
// need no step of their own, as each is either the default object or in the table.
void _vorn_array_switch_null_buffer(gl_context_record *ctx, gl_buffer *from, gl_buffer *to) {
    if (from == to) return;
    null_switch sw{ctx, from, to};
    if (ctx->array.default_vao != nullptr) sw.move(ctx->array.default_vao);
    if (ctx->array.vao_table != nullptr) _vorn_HashForEach(ctx->array.vao_table, switch_in_table, &sw);
    sw.move(&ctx->array.array_buffer);
    sw.move(&ctx->array.draw_indirect_buffer);
    if (vbo_module_context *vbo = ctx->vbo_context; vbo != nullptr) {
        for (gl_client_array_view &v : vbo->current) sw.move(&v.buffer);
        for (gl_client_array_view &v : vbo->exec.store_views) sw.move(&v.buffer);
        sw.move(&vbo->exec.store_buffer);
        if (vbo->save != nullptr)
            for (gl_client_array_view &v : vbo->save->draw_views) sw.move(&v.buffer);
    }
}

// ---- GL entry points ----

void GLAPIENTRY _vorn_GenVertexArrays(GLsizei n, GLuint *names) {
    gen_vertex_arrays(vorn_current(), n, names, false, "glGenVertexArrays");
}

void GLAPIENTRY _vorn_GenVertexArraysAPPLE(GLsizei n, GLuint *names) {
    gen_vertex_arrays(vorn_current(), n, names, false, "glGenVertexArraysAPPLE");
}

void GLAPIENTRY _vorn_CreateVertexArrays(GLsizei n, GLuint *names) {
    gen_vertex_arrays(vorn_current(), n, names, true, "glCreateVertexArrays");
}

void GLAPIENTRY _vorn_BindVertexArray(GLuint name) { _vorn_bind_vertex_array_core(vorn_current(), name, true); }

void GLAPIENTRY _vorn_BindVertexArrayAPPLE(GLuint name) { _vorn_bind_vertex_array_core(vorn_current(), name, false); }

void GLAPIENTRY _vorn_DeleteVertexArrays(GLsizei n, const GLuint *names) {
    gl_context_record *ctx = vorn_current();
    if (n < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glDeleteVertexArray(n)");
        return;
    }
    if (names == nullptr) return;
    for (GLsizei i = 0; i < n; ++i) {
        if (names[i] == 0) continue;
        auto *vao = static_cast<gl_array_object *>(_vorn_HashFind(ctx->array.vao_table, names[i]));
        if (vao == nullptr) continue;
        // A bound object is replaced by the default one, so the context does not keep a deleted
        // object current. The bind, the table removal and the last-found slot are dealt with
        // before the table's own reference is dropped through the local pointer, which deletes the
        // object if nothing else holds it.
        if (vao == ctx->array.vao && vao != ctx->array.default_vao) bind_object(ctx, ctx->array.default_vao);
        _vorn_HashRemove(ctx->array.vao_table, names[i]);
        if (ctx->array.last_found == vao) _vorn_vao_set_ref(ctx, &ctx->array.last_found, nullptr);
        _vorn_vao_set_ref(ctx, &vao, nullptr);
    }
}

GLboolean GLAPIENTRY _vorn_IsVertexArray(GLuint name) {
    gl_context_record *ctx = vorn_current();
    if (vorn_check_inside_begin_end(ctx)) return GL_FALSE;
    if (name == 0) return GL_FALSE;
    auto *vao = static_cast<gl_array_object *>(_vorn_HashFind(ctx->array.vao_table, name));
    return vao != nullptr && vao->exists ? GL_TRUE : GL_FALSE;
}

void GLAPIENTRY _vorn_VertexArrayElementBuffer(GLuint vaobj, GLuint buffer) {
    gl_context_record *ctx = vorn_current();
    if (vorn_check_inside_begin_end(ctx)) return;
    gl_array_object *vao = _vorn_vao_lookup_for_dsa(ctx, vaobj, "glVertexArrayElementBuffer");
    if (vao == nullptr) return;
    // Buffer 0 detaches by storing the null buffer object and not a null pointer, which is why
    // glGetVertexArrayiv can read the name of element_buffer without a test.
    gl_buffer *b = buffer == 0 ? vbo_null_buffer(ctx) : _vorn_buffer_object_lookup_checked(ctx, buffer, "glVertexArrayElementBuffer");
    if (b == nullptr) return;
    if (b != vao->element_buffer) _vorn_buffer_object_set_ref(ctx, &vao->element_buffer, b);
}

void GLAPIENTRY _vorn_GetVertexArrayiv(GLuint vaobj, GLenum pname, GLint *param) {
    gl_context_record *ctx = vorn_current();
    if (vorn_check_inside_begin_end(ctx)) return;
    gl_array_object *vao = _vorn_vao_lookup_for_dsa(ctx, vaobj, "glGetVertexArrayiv");
    if (vao == nullptr) return;
    if (pname != GL_ELEMENT_ARRAY_BUFFER_BINDING) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glGetVertexArrayiv(pname != GL_ELEMENT_ARRAY_BUFFER_BINDING)");
        return;
    }
    *param = static_cast<GLint>(vao->element_buffer->name);
}
