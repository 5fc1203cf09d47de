// GL_APPLE_object_purgeable: the purgeable flag of buffers, textures and renderbuffers, with
// the optional driver hooks; without them the flag is the whole effect and storage is never
// discarded.
#include "vorn/main/purgeable.h"

#include "vorn/main/buffer_binding.h"
#include "vorn/main/buffer_object.h"
#include "vorn/main/context.h"
#include "vorn/main/framebuffer.h"
#include "vorn/main/errors.h"
#include "vorn/main/hash.h"
#include "vorn/main/shared.h"
#include "vorn/main/texture_object.h"

namespace {

// The object of a purgeable call: its flag and the driver's answer for each direction.
struct purgeable_object {
    // Points at the flag inside the object itself, so a write through it changes the object.
    // Callers test it for null only after find_object has returned true.
    uint8_t *flag = nullptr;  // null: no object of that name
    // Only the buffer case sets this. A reserved renderbuffer name leaves flag null instead, so it
    // is reported like a name that does not exist.
    bool reserved = false;    // a buffer name reserved but never bound
    // find_object sets both function pointers whenever it sets flag, so a caller that has found
    // flag non-null may call them unchecked.
    GLenum (*purge)(gl_context_record *ctx, void *object, GLenum option) = nullptr;
    GLenum (*unpurge)(gl_context_record *ctx, void *object, GLenum option) = nullptr;
    // Untyped so that one struct serves three object types. The purge and unpurge functions cast
    // it back, so all three must come from the same case of find_object.
    void *object = nullptr;
    const char *unpurged_gap = "  ";  // the message of textures has one blank, the others two
};

// Without a hook a GL_RELEASED_APPLE request still answers GL_VOLATILE_APPLE, because no storage
// was released.
GLenum buffer_purge(gl_context_record *ctx, void *o, GLenum option) {
    return ctx->driver.BufferObjectPurgeable != nullptr
               ? ctx->driver.BufferObjectPurgeable(ctx, static_cast<gl_buffer *>(o), option)
               : GL_VOLATILE_APPLE;
}
// Without a hook the option is echoed: GL_RETAINED_APPLE gives GL_RETAINED_APPLE, and
// GL_UNDEFINED_APPLE gives GL_UNDEFINED_APPLE even though the contents were kept.
GLenum buffer_unpurge(gl_context_record *ctx, void *o, GLenum option) {
    return ctx->driver.BufferObjectUnpurgeable != nullptr
               ? ctx->driver.BufferObjectUnpurgeable(ctx, static_cast<gl_buffer *>(o), option)
               : option;
}
GLenum renderbuffer_purge(gl_context_record *ctx, void *o, GLenum option) {
    return ctx->driver.RenderbufferPurgeable != nullptr
               ? ctx->driver.RenderbufferPurgeable(ctx, static_cast<gl_render_buffer *>(o), option)
               : GL_VOLATILE_APPLE;
}
GLenum renderbuffer_unpurge(gl_context_record *ctx, void *o, GLenum option) {
    return ctx->driver.RenderbufferUnpurgeable != nullptr
               ? ctx->driver.RenderbufferUnpurgeable(ctx, static_cast<gl_render_buffer *>(o), option)
               : option;
}
GLenum texture_purge(gl_context_record *ctx, void *o, GLenum option) {
    return ctx->driver.TextureObjectPurgeable != nullptr
               ? ctx->driver.TextureObjectPurgeable(ctx, static_cast<gl_tex_object *>(o), option)
               : GL_VOLATILE_APPLE;
}
GLenum texture_unpurge(gl_context_record *ctx, void *o, GLenum option) {
    return ctx->driver.TextureObjectUnpurgeable != nullptr
               ? ctx->driver.TextureObjectUnpurgeable(ctx, static_cast<gl_tex_object *>(o), option)
               : option;
}

// False for a type this system does not know; *out describes the named object.
bool find_object(gl_context_record *ctx, GLenum type, GLuint name, purgeable_object *out) {
    // There are two kinds of failure. An unknown type returns false, which callers report as
    // GL_INVALID_ENUM; a known type with no such object returns true with flag still null, which
    // they report as GL_INVALID_VALUE.
    switch (type) {
    case GL_BUFFER_OBJECT_APPLE: {
        auto *b = static_cast<gl_buffer *>(_vorn_HashFind(ctx->shared->buffer_objects, name));
        if (b == nullptr) return true;
        // The placeholder is passed on with a non-null flag, so a caller that means to set the
        // flag must check reserved first.
        out->reserved = b == _vorn_buffer_placeholder();
        out->flag = &b->purgeable;
        out->object = b;
        out->purge = buffer_purge;
        out->unpurge = buffer_unpurge;
        return true;
    }
    case GL_TEXTURE: {
        auto *t = static_cast<gl_tex_object *>(_vorn_HashFind(ctx->shared->tex_objects, name));
        if (t == nullptr) return true;
        out->flag = &t->purgeable;
        out->object = t;
        out->purge = texture_purge;
        out->unpurge = texture_unpurge;
        out->unpurged_gap = " ";
        return true;
    }
    case GL_RENDERBUFFER: {
        auto *rb = static_cast<gl_render_buffer *>(_vorn_HashFind(ctx->shared->render_buffers, name));
        // A reserved name holds the shared placeholder: no object, and a flag never changed.
        if (rb == nullptr || rb == _vorn_placeholder_renderbuffer) return true;
        out->flag = &rb->purgeable;
        out->object = rb;
        out->purge = renderbuffer_purge;
        out->unpurge = renderbuffer_unpurge;
        return true;
    }
    default: return false;
    }
}

// Does the lookup and the state change once the entry point has checked name and option. The
// checks run from type to existence to reserved name to current state, and the first that fails
// decides the error; the flag changes only after all have passed.
GLenum purgeable_type_result(gl_context_record *ctx, GLenum type, GLuint name, GLenum option) {
    purgeable_object o;
    if (!find_object(ctx, type, name, &o)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glObjectPurgeable(name = 0x%x) invalid type: %d", name, type);
        return 0;
    }
    if (o.flag == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glObjectPurgeable(name = 0x%x)", name);
        return 0;
    }
    // The placeholder is shared by every reserved name: its flag must never change.
    if (o.reserved) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glObjectPurgeable(buffer 0)");
        return 0;
    }
    // This failure returns GL_VOLATILE_APPLE rather than 0, whatever the option: a second
    // GL_RELEASED_APPLE request on the same buffer records the error and still answers
    // GL_VOLATILE_APPLE.
    if (*o.flag) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glObjectPurgeable(name = 0x%x) is already purgeable", name);
        return GL_VOLATILE_APPLE;
    }
    *o.flag = 1;
    // The flag is already 1 when the driver runs, and stays 1 whatever the driver answers.
    return o.purge(ctx, o.object, option);
}

}  // namespace

GLenum GLAPIENTRY _vorn_ObjectPurgeableAPPLE(GLenum type, GLuint name, GLenum option) {
    gl_context_record *ctx = vorn_current();
    if (vorn_inside_begin_end(ctx)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "Inside glBegin/glEnd");
        return 0;
    }
    // Zero is refused before option and type are looked at, so a zero name with a bad option gives
    // GL_INVALID_VALUE, not GL_INVALID_ENUM.
    if (name == 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glObjectPurgeable(name = 0x%x)", name);
        return 0;
    }
    if (option != GL_RELEASED_APPLE && option != GL_VOLATILE_APPLE) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glObjectPurgeable(name = 0x%x) invalid option: %d", name, option);
        return 0;
    }
    const GLenum result = purgeable_type_result(ctx, type, name, option);
    // An unknown type is kept out of the override below so that it still returns 0. For a texture
    // name that does not exist, GL_VOLATILE_APPLE records GL_INVALID_VALUE yet returns
    // GL_VOLATILE_APPLE, while GL_RELEASED_APPLE returns 0.
    const bool known_type = type == GL_BUFFER_OBJECT_APPLE || type == GL_TEXTURE || type == GL_RENDERBUFFER;
    // A volatile request answers volatile whatever became of it.
    return known_type && option == GL_VOLATILE_APPLE ? GL_VOLATILE_APPLE : result;
}

// The reverse of the purge call, with its own pair of options. Each error returns 0 here, and on
// success the result of the object's unpurge function is returned unchanged.
GLenum GLAPIENTRY _vorn_ObjectUnpurgeableAPPLE(GLenum type, GLuint name, GLenum option) {
    gl_context_record *ctx = vorn_current();
    if (vorn_inside_begin_end(ctx)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "Inside glBegin/glEnd");
        return 0;
    }
    if (name == 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glObjectUnpurgeable(name = 0x%x)", name);
        return 0;
    }
    if (option != GL_RETAINED_APPLE && option != GL_UNDEFINED_APPLE) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glObjectUnpurgeable(name = 0x%x) invalid option: %d", name,
                           option);
        return 0;
    }
    purgeable_object o;
    if (!find_object(ctx, type, name, &o)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glObjectUnpurgeable(name = 0x%x) invalid type: %d", name, type);
        return 0;
    }
    if (o.flag == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glObjectUnpurgeable(name = 0x%x)", name);
        return 0;
    }
    // Purge and unpurge must alternate: after one purge, the first unpurge clears the flag and a
    // second one ends here with GL_INVALID_OPERATION.
    if (!*o.flag) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glObjectUnpurgeable(name = 0x%x) object is%salready \"unpurged\"",
                           name, o.unpurged_gap);
        return 0;
    }
    *o.flag = 0;
    // The flag is cleared before the driver is asked, so even an answer of GL_UNDEFINED_APPLE
    // leaves the object unpurgeable.
    return o.unpurge(ctx, o.object, option);
}

// Reads the flag without changing it or calling the driver. On every error path params is left
// unwritten, so the caller's old value remains.
void GLAPIENTRY _vorn_GetObjectParameterivAPPLE(GLenum type, GLuint name, GLenum pname, GLint *params) {
    gl_context_record *ctx = vorn_current();
    if (name == 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glGetObjectParameteriv(name = 0x%x)", name);
        return;
    }
    purgeable_object o;
    if (!find_object(ctx, type, name, &o)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glGetObjectParameteriv(name = 0x%x) invalid type: %d", name, type);
        return;
    }
    if (o.flag == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glGetObjectParameteriv(name = 0x%x) invalid object", name);
        return;
    }
    // Checked after the lookup, so a bad pname on a missing object reports GL_INVALID_VALUE for
    // the name rather than GL_INVALID_ENUM.
    if (pname != GL_PURGEABLE_APPLE) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glGetObjectParameteriv(name = 0x%x) invalid enum: %d", name, pname);
        return;
    }
    *params = *o.flag;
}
