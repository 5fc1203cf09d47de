// Object labels: finding an object's label slot, storing and reading labels.
#include "vorn/main/labels.h"

#include <stdlib.h>
#include <string.h>

#include "vorn/main/buffer_binding.h"
#include "vorn/main/buffer_object.h"
#include "vorn/main/context.h"
#include "vorn/main/errors.h"
#include "vorn/main/enums.h"
#include "vorn/main/framebuffer.h"
#include "vorn/main/hash.h"
#include "vorn/main/shared.h"
#include "vorn/main/sync.h"
#include "vorn/main/query.h"
#include "vorn/main/sampler.h"
#include "vorn/main/texture_object.h"
#include "vorn/main/transform_feedback.h"

namespace {

// What name 0 means for an identifier.
enum class name_zero : uint8_t { not_found, rejected, default_object };

// The label slot of the named object of one kind, or null when there is no such object.
typedef char **(*label_lookup_fn)(gl_context_record *ctx, GLuint name);

char **framebuffer_label(gl_context_record *ctx, GLuint name) {
    auto *fb = static_cast<gl_frame_buffer *>(_vorn_HashFind(ctx->shared->frame_buffers, name));
    return fb != nullptr ? &fb->label : nullptr;
}

char **query_label(gl_context_record *ctx, GLuint name) {
    gl_query *q = _vorn_lookup_query(ctx, name);
    return q != nullptr ? &q->label : nullptr;
}

char **sampler_label(gl_context_record *ctx, GLuint name) {
    gl_sampler *s = _vorn_lookup_sampler(ctx, name);
    return s != nullptr ? &s->label : nullptr;
}

char **xfb_label(gl_context_record *ctx, GLuint name) {
    auto *x = name == 0 ? ctx->xfb.default_object
                        : static_cast<gl_xfb_object *>(_vorn_HashFind(ctx->xfb.xfb_table, name));
    return x != nullptr ? &x->label : nullptr;
}

char **texture_label(gl_context_record *ctx, GLuint name) {
    gl_tex_object *t = _vorn_lookup_texture(ctx, name);
    return t != nullptr ? &t->label : nullptr;
}

// A reserved name (the placeholder) has no object and so no label.
char **buffer_label(gl_context_record *ctx, GLuint name) {
    gl_buffer *b = _vorn_lookup_buffer(ctx, name);
    return b != nullptr && b != _vorn_buffer_placeholder() ? &b->label : nullptr;
}

struct label_kind {
    GLenum identifier;
    bool compat_only;
    name_zero zero;
    label_lookup_fn lookup;  // null: the kind's objects have not joined, nothing is found
};

// One row per identifier; a kind's lookup joins with the code that owns its records.
constexpr label_kind label_kinds[] = {
    {GL_TEXTURE, false, name_zero::not_found, texture_label},
    {GL_VERTEX_ARRAY, false, name_zero::rejected, nullptr},
    {GL_BUFFER, false, name_zero::rejected, buffer_label},
    {GL_SHADER, false, name_zero::rejected, nullptr},
    {GL_PROGRAM, false, name_zero::rejected, nullptr},
    {GL_QUERY, false, name_zero::not_found, query_label},
    {GL_PROGRAM_PIPELINE, false, name_zero::rejected, nullptr},
    {GL_SAMPLER, false, name_zero::rejected, sampler_label},
    {GL_DISPLAY_LIST, true, name_zero::not_found, nullptr},
    {GL_FRAMEBUFFER, false, name_zero::rejected, framebuffer_label},
    {GL_RENDERBUFFER, false, name_zero::rejected, nullptr},
    {GL_TRANSFORM_FEEDBACK, false, name_zero::default_object, xfb_label},
};

}  // namespace

char **_vorn_find_label(gl_context_record *ctx, GLenum identifier, GLuint name, const char *caller) {
    for (const label_kind &kind : label_kinds) {
        if (kind.identifier != identifier) continue;
        if (kind.compat_only && ctx->api != API_OPENGL_COMPAT) break;
        char **slot = nullptr;
        if (kind.lookup != nullptr && (name != 0 || kind.zero == name_zero::default_object))
            slot = kind.lookup(ctx, name);
        if (slot == nullptr) _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(name = %u)", caller, name);
        return slot;
    }
    _vorn_record_error(ctx, GL_INVALID_ENUM, "%s(identifier = %s)", caller, _vorn_lookup_enum_name(identifier));
    return nullptr;
}

void _vorn_store_label(gl_context_record *ctx, char **label, const GLchar *text, GLsizei length,
                       const char *caller) {
    if (text == nullptr) {
        free(*label);
        *label = nullptr;
        return;
    }
    size_t copy_length;
    if (length >= 0) {
        if (length >= VORN_MAX_LABEL_LENGTH) {
            _vorn_record_error(ctx, GL_INVALID_VALUE,
                               "%s(length=%d, which is not less than GL_MAX_LABEL_LENGTH=%d)", caller,
                               length, VORN_MAX_LABEL_LENGTH);
            return;
        }
        copy_length = static_cast<size_t>(length);
    } else {
        const size_t n = strlen(text);
        if (n >= static_cast<size_t>(VORN_MAX_LABEL_LENGTH)) {
            _vorn_record_error(ctx, GL_INVALID_VALUE,
                               "%s(label length=%d, which is not less than GL_MAX_LABEL_LENGTH=%d)",
                               caller, static_cast<int>(n), VORN_MAX_LABEL_LENGTH);
            return;
        }
        copy_length = n;
    }
    free(*label);
    // The text need not be terminated: exactly copy_length characters are taken.
    *label = static_cast<char *>(malloc(copy_length + 1));
    if (*label == nullptr) return;
    memcpy(*label, text, copy_length);
    (*label)[copy_length] = '\0';
}

void _vorn_read_label(const char *label, GLchar *buffer, GLsizei *length, GLsizei buf_size) {
    GLsizei n = label != nullptr ? static_cast<GLsizei>(strlen(label)) : 0;
    if (buffer != nullptr) {
        if (buf_size > 0) {
            if (buf_size <= n) n = buf_size - 1;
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
    char **slot = _vorn_find_label(ctx, identifier, name, caller);
    if (slot != nullptr) _vorn_store_label(ctx, slot, label, length, caller);
}

void GLAPIENTRY _vorn_GetObjectLabel(GLenum identifier, GLuint name, GLsizei buf_size,
                                     GLsizei *length, GLchar *label) {
    gl_context_record *ctx = vorn_current();
    if (ctx == nullptr) return;
    if (buf_size < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glGetObjectLabel(bufSize = %d)", buf_size);
        return;
    }
    char **slot = _vorn_find_label(ctx, identifier, name, "glGetObjectLabel");
    if (slot != nullptr) _vorn_read_label(*slot, label, length, buf_size);
}

void GLAPIENTRY _vorn_ObjectPtrLabel(const void *ptr, GLsizei length, const GLchar *label) {
    gl_context_record *ctx = vorn_current();
    if (ctx == nullptr) return;
    if (!_vorn_sync_is_valid(ctx, ptr)) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glObjectPtrLabel (not a valid sync object)");
        return;
    }
    auto *sync = static_cast<gl_fence_sync *>(const_cast<void *>(ptr));
    _vorn_store_label(ctx, &sync->label, label, length, "glObjectPtrLabel");
}

void GLAPIENTRY _vorn_GetObjectPtrLabel(const void *ptr, GLsizei buf_size, GLsizei *length,
                                        GLchar *label) {
    gl_context_record *ctx = vorn_current();
    if (ctx == nullptr) return;
    if (buf_size < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glGetObjectPtrLabel(bufSize = %d)", buf_size);
        return;
    }
    if (!_vorn_sync_is_valid(ctx, ptr)) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glGetObjectPtrLabel (not a valid sync object)");
        return;
    }
    const auto *sync = static_cast<const gl_fence_sync *>(ptr);
    _vorn_read_label(sync->label, label, length, buf_size);
}
