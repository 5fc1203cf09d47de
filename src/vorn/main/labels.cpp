// Object labels: finding an object's label slot, storing and reading labels.
#include "vorn/main/labels.h"

#include <stdlib.h>
#include <string.h>

#include "util/scoped_lock.h"
#include "vorn/main/buffer_binding.h"
#include "vorn/main/buffer_object.h"
#include "vorn/main/context.h"
#include "vorn/main/dlist.h"
#include "vorn/main/errors.h"
#include "vorn/main/enums.h"
#include "vorn/main/framebuffer.h"
#include "vorn/main/hash.h"
#include "vorn/main/shared.h"
#include "vorn/main/sync.h"
#include "vorn/main/query.h"
#include "vorn/main/program_pipeline.h"
#include "vorn/main/sampler.h"
#include "vorn/main/shader_api.h"
#include "vorn/main/texture_object.h"
#include "vorn/main/transform_feedback.h"
#include "vorn/vbo/vbo_types.h"

namespace {

// What name 0 means for an identifier.
enum class name_zero : uint8_t { not_found, rejected, default_object };

// The label slot of the named object of one kind, or null when there is no such object;
// may take a reference into ref that keeps the object alive for the call.
typedef char **(*label_lookup_fn)(gl_context_record *ctx, GLuint name, vorn_label_ref *ref);

// A generated name not yet bound holds the shared placeholder, which has no label of its own.
char **framebuffer_label(gl_context_record *ctx, GLuint name, vorn_label_ref *) {
    auto *fb = static_cast<gl_frame_buffer *>(_vorn_HashFind(ctx->shared->frame_buffers, name));
    return fb != nullptr && fb != _vorn_placeholder_framebuffer ? &fb->label : nullptr;
}

char **renderbuffer_label(gl_context_record *ctx, GLuint name, vorn_label_ref *) {
    auto *rb = static_cast<gl_render_buffer *>(_vorn_HashFind(ctx->shared->render_buffers, name));
    return rb != nullptr && rb != _vorn_placeholder_renderbuffer ? &rb->label : nullptr;
}

char **query_label(gl_context_record *ctx, GLuint name, vorn_label_ref *) {
    gl_query *q = _vorn_lookup_query(ctx, name);
    return q != nullptr ? &q->label : nullptr;
}

// Samplers are shared: the call holds a reference so that a deletion elsewhere cannot free
// the record under it.
char **sampler_label(gl_context_record *ctx, GLuint name, vorn_label_ref *ref) {
    // The reference is stored in ref and not released here; the destructor of vorn_label_ref gives
    // it back when the entry point returns.
    ref->sampler = _vorn_lookup_sampler_ref(ctx, name);
    return ref->sampler != nullptr ? &ref->sampler->label : nullptr;
}

char **xfb_label(gl_context_record *ctx, GLuint name, vorn_label_ref *) {
    // The default object is kept outside the name table, so name 0 has to be answered separately.
    // This is the one lookup that is ever called with name 0.
    auto *x = name == 0 ? ctx->xfb.default_object
                        : static_cast<gl_xfb_object *>(_vorn_HashFind(ctx->xfb.xfb_table, name));
    return x != nullptr ? &x->label : nullptr;
}

char **list_label(gl_context_record *ctx, GLuint name, vorn_label_ref *) {
    // A name glGenLists reserved is an empty list, which can hold a label.
    gl_list_record *list = _vorn_lookup_or_make_list(ctx, name);
    return list != nullptr ? &list->label : nullptr;
}

// Vertex-array objects belong to one context: no other thread can delete them.
char **vao_label(gl_context_record *ctx, GLuint name, vorn_label_ref *) {
    auto *vao = static_cast<gl_array_object *>(_vorn_HashFind(ctx->array.vao_table, name));
    // A record whose exists flag is clear counts as no object, just as the placeholders do for
    // framebuffers and buffers.
    return vao != nullptr && vao->exists ? &vao->label : nullptr;
}

char **texture_label(gl_context_record *ctx, GLuint name, vorn_label_ref *) {
    gl_tex_object *t = _vorn_lookup_texture(ctx, name);
    return t != nullptr ? &t->label : nullptr;
}

// A reserved name (the placeholder) has no object and so no label.
char **buffer_label(gl_context_record *ctx, GLuint name, vorn_label_ref *) {
    gl_buffer *b = _vorn_lookup_buffer(ctx, name);
    return b != nullptr && b != _vorn_buffer_placeholder() ? &b->label : nullptr;
}

// Shaders and programs are shared: the call holds a reference, as for samplers.
char **shader_label(gl_context_record *ctx, GLuint name, vorn_label_ref *ref) {
    ref->shader = _vorn_lookup_shader_ref(ctx, name);
    return ref->shader != nullptr ? &ref->shader->label : nullptr;
}

char **program_label(gl_context_record *ctx, GLuint name, vorn_label_ref *ref) {
    ref->program = _vorn_lookup_glsl_program_ref(ctx, name);
    return ref->program != nullptr ? &ref->program->label : nullptr;
}

// Pipelines belong to one context.
char **pipeline_label(gl_context_record *ctx, GLuint name, vorn_label_ref *) {
    gl_program_pipeline *pipe = _vorn_lookup_program_pipeline(ctx, name);
    return pipe != nullptr ? &pipe->label : nullptr;
}

// A row tells _vorn_find_label how to treat one identifier. Of the zero values only default_object
// changes the path taken; not_found and rejected both end in GL_INVALID_VALUE for name 0.
struct label_kind {
    GLenum identifier;
    bool compat_only;
    name_zero zero;
    label_lookup_fn lookup;
};

// One row per identifier; each kind's lookup reads the records through the code that owns them.
constexpr label_kind label_kinds[] = {
    {GL_TEXTURE, false, name_zero::not_found, texture_label},
    {GL_VERTEX_ARRAY, false, name_zero::rejected, vao_label},
    {GL_BUFFER, false, name_zero::rejected, buffer_label},
    {GL_SHADER, false, name_zero::rejected, shader_label},
    {GL_PROGRAM, false, name_zero::rejected, program_label},
    {GL_QUERY, false, name_zero::not_found, query_label},
    {GL_PROGRAM_PIPELINE, false, name_zero::rejected, pipeline_label},
    {GL_SAMPLER, false, name_zero::rejected, sampler_label},
    {GL_DISPLAY_LIST, true, name_zero::not_found, list_label},
    {GL_FRAMEBUFFER, false, name_zero::rejected, framebuffer_label},
    {GL_RENDERBUFFER, false, name_zero::rejected, renderbuffer_label},
    {GL_TRANSFORM_FEEDBACK, false, name_zero::default_object, xfb_label},
};
// The lookup is called without a null test, so a row added without one must fail at compile time.
static_assert([] {
    for (const label_kind &kind : label_kinds)
        if (kind.lookup == nullptr) return false;
    return true;
}(), "every label kind has its lookup");

}  // namespace

// Gives back whichever references the call took. A slot or label address points into one of these
// objects, so the vorn_label_ref must outlive every use of it.
vorn_label_ref::~vorn_label_ref() {
    if (sampler != nullptr) _vorn_ref_sampler(ctx, &sampler, nullptr);
    if (sync != nullptr) _vorn_unref_sync(ctx, sync);
    if (shader != nullptr) _vorn_ref_shader(ctx, &shader, nullptr);
    if (program != nullptr) _vorn_ref_glsl_program(ctx, &program, nullptr);
}

// On success ref->slot is the address of the object's label pointer, which can itself be null when
// no label is set. On failure the error is already recorded and the caller just returns. Pass a
// fresh ref: for most kinds name 0 skips the lookup, and the slot is then expected to be null
// still.
bool _vorn_find_label(gl_context_record *ctx, GLenum identifier, GLuint name, const char *caller,
                      vorn_label_ref *ref) {
    for (const label_kind &kind : label_kinds) {
        if (kind.identifier != identifier) continue;
        // Leaving the loop here reports GL_INVALID_ENUM, so outside the compatibility profile a
        // display list looks like an unknown identifier.
        if (kind.compat_only && ctx->api != API_OPENGL_COMPAT) break;
        if (name != 0 || kind.zero == name_zero::default_object)
            ref->slot = kind.lookup(ctx, name, ref);
        if (ref->slot == nullptr) _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(name = %u)", caller, name);
        return ref->slot != nullptr;
    }
    _vorn_record_error(ctx, GL_INVALID_ENUM, "%s(identifier = %s)", caller, _vorn_lookup_enum_name(identifier));
    return false;
}

// Null text removes the label. Otherwise a length of 0 or more is taken as given, so 0 stores an
// empty string, and a negative length means the text is terminated.
void _vorn_store_label(gl_context_record *ctx, char **label, const GLchar *text, GLsizei length,
                       const char *caller) {
    char *copy = nullptr;
    if (text != nullptr) {
        size_t copy_length;
        if (length >= 0) {
            // The length must be strictly below the limit, leaving room for the terminator within
            // VORN_MAX_LABEL_LENGTH. Both length errors return before the swap, so the old label
            // stays.
            if (length >= VORN_MAX_LABEL_LENGTH) {
                _vorn_record_error(ctx, GL_INVALID_VALUE,
                                   "%s(length=%d, which is not less than GL_MAX_LABEL_LENGTH=%d)", caller,
                                   length, VORN_MAX_LABEL_LENGTH);
                return;
            }
            copy_length = static_cast<size_t>(length);
        } else {
            // The text is measured first, and the limit is compared as size_t so that a very long
            // text is not narrowed before the test.
            const size_t n = strlen(text);
            if (n >= static_cast<size_t>(VORN_MAX_LABEL_LENGTH)) {
                _vorn_record_error(ctx, GL_INVALID_VALUE,
                                   "%s(label length=%d, which is not less than GL_MAX_LABEL_LENGTH=%d)",
                                   caller, static_cast<int>(n), VORN_MAX_LABEL_LENGTH);
                return;
            }
            copy_length = n;
        }
        // The text need not be terminated: exactly copy_length characters are taken.
        copy = static_cast<char *>(malloc(copy_length + 1));
        if (copy != nullptr) {
            memcpy(copy, text, copy_length);
            copy[copy_length] = '\0';
        }
    }
    // Only the swap is locked; the old text is freed once no reader can reach it.
    char *old;
    {
        util_scoped_lock guard(&ctx->shared->lock);
        old = *label;
        *label = copy;
    }
    free(old);
}

// The copy is made under the same lock that guards the swap in _vorn_store_label. That function
// frees the old text after its swap, so reading the label outside the lock could touch freed
// memory.
void _vorn_read_label(gl_context_record *ctx, char *const *slot, GLchar *buffer, GLsizei *length,
                      GLsizei buf_size) {
    util_scoped_lock guard(&ctx->shared->lock);
    const char *label = *slot;
    GLsizei n = label != nullptr ? static_cast<GLsizei>(strlen(label)) : 0;
    // Without a buffer the full length is reported, which lets a caller find the size it needs.
    // With a buffer but buf_size 0, nothing is written to it and the length is 0.
    if (buffer != nullptr) {
        if (buf_size > 0) {
            // One byte is kept for the terminator. A label of 7 characters with buf_size 4 gives 3
            // characters, the terminator and a length of 3; with buf_size 8 it fits whole.
            if (buf_size <= n) n = buf_size - 1;
            // An object without a label has n equal to 0, so the copy is skipped and the buffer
            // receives an empty string.
            if (label != nullptr) memcpy(buffer, label, static_cast<size_t>(n));
            buffer[n] = '\0';
        } else {
            n = 0;
        }
    }
    if (length != nullptr) *length = n;
}

void GLAPIENTRY _vorn_ObjectLabel(GLenum identifier, GLuint name, GLsizei length, const GLchar *label) {
    gl_context_record *ctx = vorn_current();
    if (ctx == nullptr) return;
    const char *caller = "glObjectLabel";
    // Declared before the lookup and alive until the function returns, so the object found cannot
    // be freed while its label is being stored.
    vorn_label_ref ref(ctx);
    if (_vorn_find_label(ctx, identifier, name, caller, &ref)) _vorn_store_label(ctx, ref.slot, label, length, caller);
}

void GLAPIENTRY _vorn_GetObjectLabel(GLenum identifier, GLuint name, GLsizei buf_size,
                                     GLsizei *length, GLchar *label) {
    gl_context_record *ctx = vorn_current();
    if (ctx == nullptr) return;
    // Checked before the lookup, so a negative size leaves label and length untouched and is the
    // only error recorded.
    if (buf_size < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glGetObjectLabel(bufSize = %d)", buf_size);
        return;
    }
    vorn_label_ref ref(ctx);
    if (_vorn_find_label(ctx, identifier, name, "glGetObjectLabel", &ref))
        _vorn_read_label(ctx, ref.slot, label, length, buf_size);
}

void GLAPIENTRY _vorn_ObjectPtrLabel(const void *ptr, GLsizei length, const GLchar *label) {
    gl_context_record *ctx = vorn_current();
    if (ctx == nullptr) return;
    vorn_label_ref ref(ctx);
    // Sync objects are identified by pointer and not by name, so they bypass the table of kinds.
    // The pointer comes from the application and is used only after this call has accepted it and
    // returned a reference.
    ref.sync = _vorn_ref_sync_if_valid(ctx, ptr);
    if (ref.sync == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glObjectPtrLabel (not a valid sync object)");
        return;
    }
    // The label address is taken from the sync itself, since ref.slot is filled only by
    // _vorn_find_label.
    _vorn_store_label(ctx, &ref.sync->label, label, length, "glObjectPtrLabel");
}

void GLAPIENTRY _vorn_GetObjectPtrLabel(const void *ptr, GLsizei buf_size, GLsizei *length,
                                        GLchar *label) {
    gl_context_record *ctx = vorn_current();
    if (ctx == nullptr) return;
    if (buf_size < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glGetObjectPtrLabel(bufSize = %d)", buf_size);
        return;
    }
    vorn_label_ref ref(ctx);
    // The reference keeps the sync alive through the read below, and ref releases it on return.
    ref.sync = _vorn_ref_sync_if_valid(ctx, ptr);
    if (ref.sync == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glGetObjectPtrLabel (not a valid sync object)");
        return;
    }
    _vorn_read_label(ctx, &ref.sync->label, label, length, buf_size);
}
