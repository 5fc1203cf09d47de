// Transform-feedback objects: per-context names, counted current object, capture state flags.
#include "vorn/main/transform_feedback.h"

#include "vorn/main/buffer_object.h"
#include "vorn/main/context.h"
#include "vorn/main/errors.h"
#include "vorn/main/hash.h"
#include "vorn/main/object_common.h"
#include "vorn/main/program_pipeline.h"

namespace {

// Drops one reference and lets the driver hook destroy the object when the count reaches 0, since
// the driver allocated the record. The object may be gone on return, so callers must not read it
// afterwards.
void release(gl_context_record *ctx, gl_xfb_object *obj) {
    if (--obj->refcount == 0) ctx->driver.DeleteTransformFeedback(ctx, obj);
}

// Name 0 maps to the default object, which is kept outside the table. No error is raised here:
// null means an unknown name or, for 0, a context that has no default object, and the caller
// chooses the error.
gl_xfb_object *lookup(gl_context_record *ctx, GLuint name) {
    if (name == 0) return ctx->xfb.default_object;
    return static_cast<gl_xfb_object *>(_vorn_HashFind(ctx->xfb.xfb_table, name));
}

// Object lookup of the direct-state-access entry points.
gl_xfb_object *lookup_dsa(gl_context_record *ctx, GLuint name, const char *func) {
    // Name 0 is accepted and yields the default object. On null the error is already recorded, so
    // callers just return.
    gl_xfb_object *obj = lookup(ctx, name);
    if (obj == nullptr)
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(xfb=%u: non-generated object name)", func, name);
    return obj;
}

// Shared body of glGen and glCreate. The names come from one consecutive free block, so a first of
// 7 with n = 3 gives 7, 8 and 9. The objects are created at once in both cases; the two calls
// differ in ever_bound and in the name used in errors.
void gen_xfb(GLsizei n, GLuint *names, bool dsa) {
    gl_context_record *ctx = vorn_current();
    const char *func = dsa ? "glCreateTransformFeedbacks" : "glGenTransformFeedbacks";
    if (n < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(n < 0)", func);
        return;
    }
    // The negative check comes first, so a bad n is reported even with a null array. A null array
    // or n = 0 does nothing and reports nothing.
    if (names == nullptr || n == 0) return;
    // A result of 0 means that no run of n free names exists. It cannot be a real name, because 0
    // stands for the default object.
    GLuint first = _vorn_HashFindFreeKeyBlock(ctx->xfb.xfb_table, static_cast<GLuint>(n));
    if (first == 0) {
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "%s", func);
        return;
    }
    for (GLsizei i = 0; i < n; i++) {
        GLuint name = first + static_cast<GLuint>(i);
        gl_xfb_object *obj = ctx->driver.NewTransformFeedback(ctx, name);
        // A failure part way through keeps the objects made so far: their names are already
        // written and stored, and the rest of the array is left untouched.
        if (obj == nullptr) {
            _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "%s", func);
            return;
        }
        names[i] = name;
        _vorn_HashStore(ctx->xfb.xfb_table, name, obj);
        // A created object counts as existing without a bind, so glIsTransformFeedback is true for
        // it right away. A generated one has to wait for its first bind.
        if (dsa) obj->ever_bound = 1;
    }
}

// Carries the program searched for into the table walk and the answer out of it.
struct in_use_walk {
    const gl_glsl_program *program;
    bool found;
};

void in_use_cb(GLuint, void *data, void *user) {
    const gl_xfb_object *obj = static_cast<const gl_xfb_object *>(data);
    in_use_walk *walk = static_cast<in_use_walk *>(user);
    // found is set but not cleared here, so later entries cannot undo a match. A paused object
    // still has active set and therefore counts as using its program.
    if (obj->active && obj->program == walk->program) walk->found = true;
}

void delete_cb(GLuint, void *data, void *user) {
    gl_context_record *ctx = static_cast<gl_context_record *>(user);
    ctx->driver.DeleteTransformFeedback(ctx, static_cast<gl_xfb_object *>(data));
}

}  // namespace

// Points *slot at obj, moving one reference from the old object to the new one. Null for obj just
// empties the slot. *slot must hold null or a counted object on entry, because its old value is
// released.
void _vorn_reference_xfb_object(gl_context_record *ctx, gl_xfb_object **slot, gl_xfb_object *obj) {
    // Take the new reference first: old and new may be one object holding its last reference.
    if (obj != nullptr) {
        // A count of 0 means the object is already being destroyed. It must not be revived, so the
        // slot ends up null instead.
        if (obj->refcount == 0) {
            _vorn_report_implementation_error(ctx, "referencing deleted transform feedback object");
            obj = nullptr;
        } else {
            // Being placed in a slot is what counts as the first bind; glIsTransformFeedback reads
            // this flag.
            obj->ever_bound = 1;
            obj->refcount++;
        }
    }
    gl_xfb_object *old = *slot;
    *slot = obj;
    // The release comes after the slot is rewritten, so the slot does not point at an object while
    // it is being destroyed.
    if (old != nullptr) release(ctx, old);
}

// Sets up the context block. The pointers are nulled before anything is referenced through them,
// because the reference helper releases whatever it finds in the slot.
bool _vorn_init_xfb(gl_context_record *ctx) {
    ctx->xfb.mode = 0;
    ctx->xfb.bound_buffer = nullptr;
    _vorn_buffer_object_set_ref(ctx, &ctx->xfb.bound_buffer, ctx->shared->null_buffer_obj);
    ctx->xfb.xfb_table = _vorn_NewHashTable();
    ctx->xfb.current = nullptr;
    ctx->xfb.default_object = nullptr;
    if (ctx->xfb.xfb_table == nullptr) return false;
    // A driver side without transform feedback leaves the context without a default object.
    if (ctx->driver.NewTransformFeedback == nullptr) return true;
    // The default object has name 0 and does not enter the table, so deleting by name cannot reach
    // it.
    ctx->xfb.default_object = ctx->driver.NewTransformFeedback(ctx, 0);
    if (ctx->xfb.default_object == nullptr) return false;
    // The default object now has a reference for being current on top of the one from its
    // creation, so binding another object does not destroy it.
    _vorn_reference_xfb_object(ctx, &ctx->xfb.current, ctx->xfb.default_object);
    return true;
}

// Tears down without regard to reference counts: table objects go straight to the driver, then the
// default object.
void _vorn_free_xfb(gl_context_record *ctx) {
    if (ctx->xfb.xfb_table != nullptr) {
        _vorn_HashDeleteAll(ctx->xfb.xfb_table, delete_cb, ctx);
        _vorn_DeleteHashTable(ctx->xfb.xfb_table);
        ctx->xfb.xfb_table = nullptr;
    }
    // The default object needs its own delete because the table walk does not visit it.
    if (ctx->xfb.default_object != nullptr) ctx->driver.DeleteTransformFeedback(ctx, ctx->xfb.default_object);
    ctx->xfb.default_object = nullptr;
    // Cleared without a release: the object it named was destroyed above, whether it came from the
    // table or was the default, and its count can no longer be read.
    ctx->xfb.current = nullptr;
}

// True while an object of this context is capturing from the program, paused or not. The default
// object is tested separately because the table walk does not meet it.
bool _vorn_program_in_use_by_xfb(gl_context_record *ctx, const gl_glsl_program *program) {
    in_use_walk walk{program, false};
    _vorn_HashForEach(ctx->xfb.xfb_table, in_use_cb, &walk);
    const gl_xfb_object *d = ctx->xfb.default_object;
    return walk.found || (d != nullptr && d->active && d->program == program);
}

// Goes through the stages from last to first and takes the first one that has a program. With both
// a vertex and a geometry program current, the geometry program is returned.
gl_glsl_program *_vorn_xfb_source_program(const gl_context_record *ctx) {
    const gl_program_pipeline *p = ctx->pipeline.current;
    if (p == nullptr) return nullptr;
    for (uint32_t stage : {STAGE_GEOMETRY, STAGE_TESS_EVAL, STAGE_TESS_CTRL, STAGE_VERTEX})
        if (p->current_program[stage] != nullptr) return p->current_program[stage];
    return nullptr;
}

void GLAPIENTRY _vorn_GenTransformFeedbacks(GLsizei n, GLuint *names) { gen_xfb(n, names, false); }
void GLAPIENTRY _vorn_CreateTransformFeedbacks(GLsizei n, GLuint *names) { gen_xfb(n, names, true); }

// Removes each name from the table at once and drops the creation reference. Zeros and unknown
// names are skipped silently. A name listed twice is harmless, since its second lookup finds
// nothing.
void GLAPIENTRY _vorn_DeleteTransformFeedbacks(GLsizei n, const GLuint *names) {
    gl_context_record *ctx = vorn_current();
    if (n < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glDeleteTransformFeedbacks(n < 0)");
        return;
    }
    if (names == nullptr) return;
    for (GLsizei i = 0; i < n; i++) {
        if (names[i] == 0) continue;
        gl_xfb_object *obj = static_cast<gl_xfb_object *>(_vorn_HashFind(ctx->xfb.xfb_table, names[i]));
        if (obj == nullptr) continue;
        // An active object, even a paused one, stops the whole call. Names earlier in the array
        // are already deleted by then, later ones are not looked at.
        if (obj->active) {
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "glDeleteTransformFeedbacks(object %u is active)",
                               names[i]);
            return;
        }
        // The name becomes free here, even if the object itself should outlive it through another
        // reference.
        _vorn_HashRemove(ctx->xfb.xfb_table, names[i]);
        if (obj == ctx->xfb.current)
            _vorn_reference_xfb_object(ctx, &ctx->xfb.current, ctx->xfb.default_object);
        // Drops the reference from creation. For a current object the count goes from 2 to 1 when
        // the default object replaces it above, then to 0 here, where the driver destroys it.
        release(ctx, obj);
    }
}

// True for names that have been bound or came from glCreate. A name from glGen that was not bound
// yet gives GL_FALSE, as does name 0.
GLboolean GLAPIENTRY _vorn_IsTransformFeedback(GLuint name) {
    gl_context_record *ctx = vorn_current();
    if (vorn_check_inside_begin_end(ctx)) return GL_FALSE;
    if (name == 0) return GL_FALSE;
    gl_xfb_object *obj = static_cast<gl_xfb_object *>(_vorn_HashFind(ctx->xfb.xfb_table, name));
    return (obj != nullptr && obj->ever_bound) ? GL_TRUE : GL_FALSE;
}

void GLAPIENTRY _vorn_BindTransformFeedback(GLenum target, GLuint name) {
    gl_context_record *ctx = vorn_current();
    if (target != GL_TRANSFORM_FEEDBACK) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glBindTransformFeedback(target)");
        return;
    }
    gl_xfb_object *cur = ctx->xfb.current;
    // Switching away is allowed while capture is paused. The paused object keeps active and its
    // program, so it can be bound again later and resumed.
    if (cur != nullptr && cur->active && !cur->paused) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION,
                           "glBindTransformFeedback(transform is active, or not paused)");
        return;
    }
    gl_xfb_object *obj = lookup(ctx, name);
    if (obj == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glBindTransformFeedback(name=%u)", name);
        return;
    }
    // Binding the object that is already current changes nothing, so the count is left alone.
    if (obj != cur) _vorn_reference_xfb_object(ctx, &ctx->xfb.current, obj);
}

// Validates everything before touching state, so a refused call leaves the object and context as
// they were. Then it fixes the usable size of each buffer, records the source program and starts
// the driver.
void GLAPIENTRY _vorn_BeginTransformFeedback(GLenum mode) {
    gl_context_record *ctx = vorn_current();
    gl_glsl_program *source = _vorn_xfb_source_program(ctx);
    if (source == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glBeginTransformFeedback(no program active)");
        return;
    }
    const gl_linked_xfb_info &info = source->linked_xfb;
    if (info.output_count == 0) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glBeginTransformFeedback(no varyings to record)");
        return;
    }
    // Needed below to turn a number of vertices into a number of primitives.
    uint32_t vertices_per_prim;
    switch (mode) {
    case GL_POINTS: vertices_per_prim = 1; break;
    case GL_LINES: vertices_per_prim = 2; break;
    case GL_TRIANGLES: vertices_per_prim = 3; break;
    default: _vorn_record_error(ctx, GL_INVALID_ENUM, "glBeginTransformFeedback(mode)"); return;
    }
    gl_xfb_object *obj = ctx->xfb.current;
    if (obj == nullptr || obj->active) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glBeginTransformFeedback(already active)");
        return;
    }
    // The linked count is capped because it indexes arrays of VORN_MAX_XFB_BUFFERS entries.
    const uint32_t buffers = info.buffer_count < VORN_MAX_XFB_BUFFERS ? info.buffer_count : VORN_MAX_XFB_BUFFERS;
    for (uint32_t i = 0; i < buffers; ++i) {
        // Only the buffers the program writes need a binding; a gap among them refuses the call.
        if (obj->buffer_names[i] == 0) {
            _vorn_record_error(ctx, GL_INVALID_OPERATION,
                               "glBeginTransformFeedback(binding point %d does not have a buffer object bound)",
                               static_cast<int>(i));
            return;
        }
    }

    // Vertices stored so far were issued before capture began, so they go out before active
    // changes.
    vorn_flush_stored_vertices(ctx);
    obj->active = 1;
    ctx->xfb.mode = mode;
    for (uint32_t i = 0; i < VORN_MAX_XFB_BUFFERS; ++i) {
        const gl_buffer *b = obj->buffers[i];
        // Bytes from the offset to the end of the buffer, or 0 with no buffer or an offset at or
        // past the end. The size is read now because the buffer may have been reallocated since it
        // was bound.
        const int64_t available = b != nullptr && b->size > obj->offset[i] ? b->size - obj->offset[i] : 0;
        const int64_t size = obj->requested_size[i] != 0 && obj->requested_size[i] < available
                                 ? obj->requested_size[i]
                                 : available;
        // A requested size of 0 means everything available, and a larger request is cut to it. The
        // result is rounded down to whole 4-byte words: with 1000 bytes, offset 16 and a request
        // of 50 it is 48; with no request it is 984.
        obj->size[i] = size & ~int64_t{3};
    }
    if (ctx->api == API_OPENGLES2 && ctx->version >= 30) {
        // Draws while capturing are refused once the buffers cannot take their primitives.
        uint32_t vertices = 0xFFFFFFFFu;
        for (uint32_t i = 0; i < buffers; ++i) {
            const uint32_t stride = info.buffer_stride[i];
            // Nothing is written to a buffer with stride 0, so it sets no limit, and dividing by
            // it must be avoided.
            if (stride == 0) continue;
            // The stride counts 4-byte words. With 984 usable bytes and a stride of 4 words, 984 /
            // 16 leaves room for 61 vertices.
            const int64_t fit = obj->size[i] / (int64_t{stride} * 4);
            const uint32_t fit32 = static_cast<uint32_t>(static_cast<uint64_t>(fit));
            if (fit32 < vertices) vertices = fit32;
        }
        // The buffer with the least room decides. 61 vertices hold 20 triangles; the odd vertex is
        // dropped by the division.
        obj->remaining_prims = vertices / vertices_per_prim;
    }
    // Kept so that resume can insist on the same program and so that the program counts as in use.
    // Set before the driver hook, which receives the object complete.
    obj->program = source;
    ctx->driver.BeginTransformFeedback(ctx, mode, obj);
}

// Ends a running or a paused capture. The program pointer stays, but it no longer counts as in use
// once active is 0.
void GLAPIENTRY _vorn_EndTransformFeedback() {
    gl_context_record *ctx = vorn_current();
    gl_xfb_object *obj = ctx->xfb.current;
    if (obj == nullptr || !obj->active) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glEndTransformFeedback(not active)");
        return;
    }
    vorn_flush_stored_vertices(ctx);
    obj->active = 0;
    // Cleared too, since the capture may end while paused and the next begin must not start out
    // paused.
    obj->paused = 0;
    obj->ended_once = 1;
    ctx->driver.EndTransformFeedback(ctx, obj);
}

// Leaves active set: the object still owns its capture, and end or resume remains possible.
void GLAPIENTRY _vorn_PauseTransformFeedback() {
    gl_context_record *ctx = vorn_current();
    gl_xfb_object *obj = ctx->xfb.current;
    if (obj == nullptr || !obj->active || obj->paused) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION,
                           "glPauseTransformFeedback(feedback not active or already paused)");
        return;
    }
    // Vertices issued before the pause still belong to the capture, so they are flushed while
    // paused is 0.
    vorn_flush_stored_vertices(ctx);
    obj->paused = 1;
    ctx->driver.PauseTransformFeedback(ctx, obj);
}

void GLAPIENTRY _vorn_ResumeTransformFeedback() {
    gl_context_record *ctx = vorn_current();
    gl_xfb_object *obj = ctx->xfb.current;
    if (obj == nullptr || !obj->active || !obj->paused) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION,
                           "glResumeTransformFeedback(feedback not active or not paused)");
        return;
    }
    // The captured outputs and strides come from the program seen at begin, so the same one must
    // be the source again.
    if (_vorn_xfb_source_program(ctx) != obj->program) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glResumeTransformFeedback(wrong program bound)");
        return;
    }
    // Vertices issued during the pause must go out before capture is switched on again.
    vorn_flush_stored_vertices(ctx);
    obj->paused = 0;
    ctx->driver.ResumeTransformFeedback(ctx, obj);
}

void GLAPIENTRY _vorn_GetTransformFeedbackiv(GLuint xfb, GLenum pname, GLint *param) {
    gl_context_record *ctx = vorn_current();
    gl_xfb_object *obj = lookup_dsa(ctx, xfb, "glGetTransformFeedbackiv");
    if (obj == nullptr) return;
    GLint value;
    switch (pname) {
    case GL_TRANSFORM_FEEDBACK_BUFFER_PAUSED: value = obj->paused; break;
    case GL_TRANSFORM_FEEDBACK_BUFFER_ACTIVE: value = obj->active; break;
    default:
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glGetTransformFeedbackiv(pname=%i)", pname);
        return;
    }
    // A null param is tolerated, but only after the name and pname were checked, so errors are
    // still reported.
    if (param != nullptr) *param = value;
}

void GLAPIENTRY _vorn_GetTransformFeedbacki_v(GLuint xfb, GLenum pname, GLuint index, GLint *param) {
    gl_context_record *ctx = vorn_current();
    gl_xfb_object *obj = lookup_dsa(ctx, xfb, "glGetTransformFeedbacki_v");
    if (obj == nullptr) return;
    // The first test is the limit the context advertises, the second the size of the arrays read
    // below.
    if (index >= static_cast<GLuint>(ctx->limits.max_transform_feedback_buffers) ||
        index >= VORN_MAX_XFB_BUFFERS) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glGetTransformFeedbacki_v(index=%i)", index);
        return;
    }
    if (pname != GL_TRANSFORM_FEEDBACK_BUFFER_BINDING) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glGetTransformFeedbacki_v(pname=%i)", pname);
        return;
    }
    // Answers from the stored name, so it does not depend on the buffer pointer.
    if (param != nullptr) *param = static_cast<GLint>(obj->buffer_names[index]);
}

void GLAPIENTRY _vorn_GetTransformFeedbacki64_v(GLuint xfb, GLenum pname, GLuint index, GLint64 *param) {
    gl_context_record *ctx = vorn_current();
    gl_xfb_object *obj = lookup_dsa(ctx, xfb, "glGetTransformFeedbacki64_v");
    if (obj == nullptr) return;
    if (index >= static_cast<GLuint>(ctx->limits.max_transform_feedback_buffers) ||
        index >= VORN_MAX_XFB_BUFFERS) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glGetTransformFeedbacki64_v(index=%i)", index);
        return;
    }
    GLint64 value;
    switch (pname) {
    case GL_TRANSFORM_FEEDBACK_BUFFER_START: value = obj->offset[index]; break;
    // Returns the size as requested, not the clamped one computed at begin: a request of 50 reads
    // back as 50 even if 48 bytes are used, and 0 means none was given.
    case GL_TRANSFORM_FEEDBACK_BUFFER_SIZE: value = obj->requested_size[index]; break;
    default:
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glGetTransformFeedbacki64_v(pname=%i)", pname);
        return;
    }
    if (param != nullptr) *param = value;
}
