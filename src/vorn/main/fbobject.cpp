// Framebuffer objects as named objects: names, binding to the draw and read targets,
// creation and deletion, the status query, default geometry, invalidate and discard.
#include "dispatch/dispatch_protos.h"
#include "vorn/main/context.h"
#include "vorn/main/enums.h"
#include "vorn/main/errors.h"
#include "vorn/main/fbobject.h"
#include "vorn/main/hash.h"
#include "vorn/main/object_common.h"
#include "vorn/main/shared.h"
#include "util/scoped_lock.h"

namespace {

// A driver hook takes precedence over the built-in constructor. Either path may give null, and
// both callers turn that into GL_OUT_OF_MEMORY.
gl_frame_buffer *new_framebuffer(gl_context_record *ctx, GLuint name) {
    return ctx->driver.NewFramebuffer != nullptr ? ctx->driver.NewFramebuffer(ctx, name)
                                                 : _vorn_user_framebuffer_new(ctx, name);
}

// Tells the driver that rendering into the textures of a framebuffer is over. It must run while fb
// is still referenced, so the bind code calls it before it swaps the pointer.
void end_render_to_texture(gl_context_record *ctx, gl_frame_buffer *fb) {
    if (fb == nullptr || ctx->driver.EndRenderToTexture == nullptr) return;
    // A window-system framebuffer (name 0) is skipped unless the driver can attach its
    // renderbuffers to texture images, as it has nothing to finish otherwise.
    if (fb->name == 0 && ctx->driver.AttachRenderbufferToTexImage == nullptr) return;
    for (gl_fb_attachment &att : fb->attachment)
        if (att.renderbuffer != nullptr && att.renderbuffer->needs_end_render_to_texture)
            ctx->driver.EndRenderToTexture(ctx, att.renderbuffer);
}

// Counterpart of end_render_to_texture, run for a framebuffer about to become the draw target.
// Window-system framebuffers are left out, and so is a framebuffer bound for reading, since
// nothing is rendered into it.
void begin_render_to_texture(gl_context_record *ctx, gl_frame_buffer *fb) {
    if (fb == nullptr || fb->name == 0 || ctx->driver.BeginRenderToTexture == nullptr) return;
    for (gl_fb_attachment &att : fb->attachment) {
        // A slot qualifies when it holds a texture and its wrapper renderbuffer already points at
        // a texture image. Plain renderbuffers and empty slots drop out here.
        if (att.texture == nullptr || att.renderbuffer == nullptr || att.renderbuffer->tex_image == nullptr) continue;
        // The image must exist and the slot's layer must lie within it; an incomplete attachment
        // is passed over without an error.
        if (_vorn_attachment_renders_to_texture(&att)) ctx->driver.BeginRenderToTexture(ctx, fb, &att);
    }
}

// Shared path of the bind calls and of deletion. It resolves the name to one object per target,
// swaps the context's pointers where they differ, then tells the driver once. allow_user_names
// decides whether a name that was not generated first may create an object.
void _vorn_bind_framebuffer_common(gl_context_record *ctx, GLenum target, GLuint name, bool allow_user_names) {
    bool bind_read, bind_draw;
    switch (target) {
    case GL_READ_FRAMEBUFFER: bind_read = true, bind_draw = false; break;
    case GL_DRAW_FRAMEBUFFER: bind_read = false, bind_draw = true; break;
    case GL_FRAMEBUFFER: bind_read = bind_draw = true; break;
    default: _vorn_record_error(ctx, GL_INVALID_ENUM, "glBindFramebufferEXT(target)"); return;
    }
    gl_frame_buffer *new_draw, *new_read;
    // Name 0 stands for the context's own window-system buffers. Draw and read can be different
    // objects here, while a user framebuffer serves as both. No shared table is involved, so no
    // lock is taken.
    if (name == 0) {
        new_draw = ctx->winsys_draw_buffer;
        new_read = ctx->winsys_read_buffer;
    } else {
        // Find, create and store under one lock: two contexts binding a new name make one object.
        util_scoped_lock shared(&ctx->shared->lock);
        gl_frame_buffer *fb = _vorn_lookup_framebuffer(ctx, name);
        // A generated name finds the placeholder, which is not null, so it passes this test even
        // when user names are refused. An unknown name is the case that fails.
        if (fb == nullptr && !allow_user_names) {
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "glBindFramebuffer(buffer)");
            return;
        }
        // The first bind of a name creates the real object. For a generated name, the store below
        // replaces the placeholder under the same key, so later lookups from contexts sharing the
        // table find this object.
        if (fb == nullptr || fb == _vorn_placeholder_framebuffer) {
            fb = new_framebuffer(ctx, name);
            if (fb == nullptr) {
                _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glBindFramebufferEXT");
                return;
            }
            _vorn_HashStore(ctx->shared->frame_buffers, name, fb);
        }
        new_draw = new_read = fb;
    }
    // Rebinding what is already bound leaves this false: no flush, no dirty state and no driver
    // call. With GL_FRAMEBUFFER the two sides are judged apart, so it can happen that just one of
    // them changes.
    bool changed = false;
    if (bind_read && ctx->read_buffer != new_read) {
        // Vertices stored so far belong to the old binding, so they are flushed before the pointer
        // moves.
        vorn_flush_stored_vertices(ctx);
        ctx->new_state |= DIRTY_BUFFERS;
        // Must come before the reference moves: dropping the old reference may free the
        // framebuffer this call walks through.
        end_render_to_texture(ctx, ctx->read_buffer);
        _vorn_framebuffer_set_ref(&ctx->read_buffer, new_read);
        changed = true;
    }
    if (bind_draw && ctx->draw_buffer != new_draw) {
        vorn_flush_stored_vertices(ctx);
        ctx->new_state |= DIRTY_BUFFERS;
        // Rendering into the old target's textures is finished before it starts on the new one's,
        // so a texture attached to both is ended first and then begun again.
        end_render_to_texture(ctx, ctx->draw_buffer);
        begin_render_to_texture(ctx, new_draw);
        _vorn_framebuffer_set_ref(&ctx->draw_buffer, new_draw);
        changed = true;
    }
    // Runs after both pointers are updated, so the driver sees the context in its new state. Both
    // objects are passed even if the target names one, so the driver has to go by target.
    if (changed && ctx->driver.BindFramebuffer != nullptr)
        ctx->driver.BindFramebuffer(ctx, target, new_draw, new_read);
}

// Shared by the Gen and Create calls. With objects false a name is merely reserved by storing the
// placeholder, and the first bind makes the object; with objects true each name gets a real
// framebuffer at once.
void _vorn_create_framebuffers(GLsizei n, GLuint *names, bool objects) {
    gl_context_record *ctx = vorn_current();
    const char *caller = objects ? "glCreateFramebuffers" : "glGenFramebuffers";
    if (n < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(n < 0)", caller);
        return;
    }
    // A null array or a count of zero is a silent no-op, without an error and without reserving
    // names.
    if (names == nullptr || n == 0) return;
    gl_name_table *table = ctx->shared->frame_buffers;
    // Held from the search for free names until the last store, including the early return.
    // Otherwise another context of the share group could be given the same block in between.
    util_scoped_lock shared(&ctx->shared->lock);
    // The block is consecutive: with first = 5 and n = 3 the caller receives 5, 6 and 7.
    const GLuint first = _vorn_HashFindFreeKeyBlock(table, static_cast<GLuint>(n));
    for (GLsizei i = 0; i < n; ++i) {
        const GLuint name = first + static_cast<GLuint>(i);
        names[i] = name;
        // One placeholder object is shared by all reserved names, so code that finds it must not
        // change it, bind it or release it as if it were a framebuffer.
        gl_frame_buffer *fb = _vorn_placeholder_framebuffer;
        if (objects) {
            fb = new_framebuffer(ctx, name);
            if (fb == nullptr) {
                _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "%s", caller);
                return;
            }
        }
        // The table lock nests inside the shared lock and covers just the store, so the driver's
        // constructor above does not run under it. Keep this order of the two locks elsewhere to
        // avoid a deadlock.
        _vorn_HashLock(table);
        _vorn_HashStoreUnlocked(table, name, fb);
        _vorn_HashUnlock(table);
    }
}

// Guard for the four default-geometry entry points. It records the error itself, so a caller
// simply returns on false.
bool no_attachments_supported(gl_context_record *ctx, const char *message) {
    if (ctx->extensions.ARB_framebuffer_no_attachments) return true;
    _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s", message);
    return false;
}

// Picks the field and its upper limit by pname, then checks and stores in one place. The caller
// has already ruled out the window-system framebuffer and a null fb.
void _vorn_set_framebuffer_parameter(gl_context_record *ctx, gl_frame_buffer *fb, GLenum pname, GLint value,
                                     const char *caller) {
    GLuint *field;
    int32_t max;
    switch (pname) {
    case GL_FRAMEBUFFER_DEFAULT_WIDTH: field = &fb->default_width, max = ctx->limits.max_framebuffer_width; break;
    case GL_FRAMEBUFFER_DEFAULT_HEIGHT: field = &fb->default_height, max = ctx->limits.max_framebuffer_height; break;
    case GL_FRAMEBUFFER_DEFAULT_LAYERS: field = &fb->default_layers, max = ctx->limits.max_framebuffer_layers; break;
    case GL_FRAMEBUFFER_DEFAULT_SAMPLES: field = &fb->default_samples, max = ctx->limits.max_framebuffer_samples; break;
    case GL_FRAMEBUFFER_DEFAULT_FIXED_SAMPLE_LOCATIONS:
        // A flag has no limit to compare with, so it is stored here and skips the range check
        // below.
        fb->default_fixed_sample_locations = static_cast<GLuint>(value);
        return;
    default: _vorn_record_error(ctx, GL_INVALID_ENUM, "%s(pname=0x%x)", caller, pname); return;
    }
    // The limit itself is allowed: with a maximum of 32 layers, 32 is stored while 33 and -1 are
    // refused and the old value stays. The sign must be tested before the cast, as -1 would become
    // 4294967295.
    if (value < 0 || value > max) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s", caller);
        return;
    }
    *field = static_cast<GLuint>(value);
}

// Reads back what the setter stored. An unknown pname records an error and leaves *value
// untouched.
void get_framebuffer_parameter(gl_context_record *ctx, const gl_frame_buffer *fb, GLenum pname, GLint *value,
                               const char *caller) {
    switch (pname) {
    case GL_FRAMEBUFFER_DEFAULT_WIDTH: *value = static_cast<GLint>(fb->default_width); return;
    case GL_FRAMEBUFFER_DEFAULT_HEIGHT: *value = static_cast<GLint>(fb->default_height); return;
    case GL_FRAMEBUFFER_DEFAULT_LAYERS: *value = static_cast<GLint>(fb->default_layers); return;
    case GL_FRAMEBUFFER_DEFAULT_SAMPLES: *value = static_cast<GLint>(fb->default_samples); return;
    case GL_FRAMEBUFFER_DEFAULT_FIXED_SAMPLE_LOCATIONS:
        *value = static_cast<GLint>(fb->default_fixed_sample_locations);
        return;
    default: _vorn_record_error(ctx, GL_INVALID_ENUM, "%s(pname=0x%x)", caller, pname);
    }
}

// Argument check behind the four invalidate calls. It stops at the first error and changes no
// framebuffer contents; a list that passes has no further effect. The legal enums depend on
// whether fb is a window-system framebuffer or a user object, and on the API of the context.
void _vorn_validate_invalidate(gl_context_record *ctx, const gl_frame_buffer *fb, GLsizei n, const GLenum *attachments,
                               GLsizei width, GLsizei height, const char *caller) {
    if (n < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(numAttachments < 0)", caller);
        return;
    }
    if (width < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(width < 0)", caller);
        return;
    }
    if (height < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(height < 0)", caller);
        return;
    }
    // A null list with a positive count ends quietly before the loop would read from it.
    if (n > 0 && attachments == nullptr) return;
    const bool compat = ctx->api == API_OPENGL_COMPAT;
    for (GLsizei i = 0; i < n; ++i) {
        const GLenum a = attachments[i];
        bool ok = false;
        // Window-system buffers are named by GL_COLOR, GL_DEPTH and GL_STENCIL in every API. The
        // left and right buffers need desktop GL, and the accumulation and auxiliary buffers need
        // the compatibility profile.
        if (fb->name == 0) {
            switch (a) {
            case GL_ACCUM: case GL_AUX0: case GL_AUX1: case GL_AUX2: case GL_AUX3: ok = compat; break;
            case GL_COLOR: case GL_DEPTH: case GL_STENCIL: ok = true; break;
            case GL_FRONT_LEFT: case GL_FRONT_RIGHT: case GL_BACK_LEFT: case GL_BACK_RIGHT:
                ok = vorn_is_desktop(ctx);
                break;
            default: break;
            }
        } else {
            // A separate copy is tested so that a, the enum the caller passed, is still what the
            // error message prints.
            GLenum color = a;
            if (a == GL_DEPTH_ATTACHMENT || a == GL_STENCIL_ATTACHMENT) {
                ok = true;
            } else if (a == GL_DEPTH_STENCIL_ATTACHMENT && (vorn_is_desktop(ctx) || vorn_is_es3(ctx))) {
                ok = true;
            } else {
                // Without depth-stencil attachments the enum counts as a colour number beyond the limit.
                if (a == GL_DEPTH_STENCIL_ATTACHMENT) color = GL_COLOR_ATTACHMENT15 + 1;
                if (color >= GL_COLOR_ATTACHMENT0 && color <= GL_COLOR_ATTACHMENT15 + 1) {
                    // A colour number beyond the limit is a different error from an unknown enum.
                    // With 8 attachments, GL_COLOR_ATTACHMENT3 passes, GL_COLOR_ATTACHMENT9 gives
                    // GL_INVALID_OPERATION since 9 >= 8, and an enum outside the range falls
                    // through to GL_INVALID_ENUM.
                    if (color - GL_COLOR_ATTACHMENT0 >= static_cast<GLenum>(ctx->limits.max_color_attachments)) {
                        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(attachment >= max. color attachments)",
                                           caller);
                        return;
                    }
                    ok = true;
                }
            }
        }
        if (!ok) {
            _vorn_record_error(ctx, GL_INVALID_ENUM, "%s(invalid attachment %s)", caller, enum_name(a));
            return;
        }
    }
}

}  // namespace

// Gives null for name 0 and for an unknown name, but the shared placeholder for a name that was
// generated and not yet bound. Callers must compare with the placeholder before they use the
// fields; _vorn_lookup_framebuffer_err does that for them.
gl_frame_buffer *_vorn_lookup_framebuffer(gl_context_record *ctx, GLuint name) {
    if (name == 0) return nullptr;
    return static_cast<gl_frame_buffer *>(_vorn_HashFind(ctx->shared->frame_buffers, name));
}

// After a null return the error is already recorded, so callers leave without adding one of their
// own.
gl_frame_buffer *_vorn_lookup_framebuffer_err(gl_context_record *ctx, GLuint name, const char *caller) {
    gl_frame_buffer *fb = _vorn_lookup_framebuffer(ctx, name);
    if (fb == nullptr || fb == _vorn_placeholder_framebuffer) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(non-existent framebuffer %u)", caller, name);
        return nullptr;
    }
    return fb;
}

// GL_FRAMEBUFFER means the draw binding here, although binding with it sets both. The separate
// draw and read targets exist on desktop GL and ES 3; elsewhere they give null, which the callers
// report as GL_INVALID_ENUM.
gl_frame_buffer *_vorn_framebuffer_for_target(const gl_context_record *ctx, GLenum target) {
    const bool separate = vorn_is_desktop(ctx) || vorn_is_es3(ctx);
    switch (target) {
    case GL_FRAMEBUFFER: return ctx->draw_buffer;
    case GL_DRAW_FRAMEBUFFER: return separate ? ctx->draw_buffer : nullptr;
    case GL_READ_FRAMEBUFFER: return separate ? ctx->read_buffer : nullptr;
    default: return nullptr;
    }
}

// Returns 0 when called between glBegin and glEnd, and a status enum otherwise. Shared by the
// target and the named query.
GLenum _vorn_framebuffer_status(gl_context_record *ctx, gl_frame_buffer *fb) {
    if (vorn_inside_begin_end(ctx)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "Inside glBegin/glEnd");
        return 0;
    }
    // Window-system framebuffers are not run through the completeness test. They count as
    // complete, except for the special object that stands in when there is no usable one.
    if (fb->name == 0) return fb == _vorn_incomplete_framebuffer ? GL_FRAMEBUFFER_UNDEFINED : GL_FRAMEBUFFER_COMPLETE;
    // A complete result is cached, while any other status is tested again on each query. Code that
    // changes an attachment of a complete framebuffer must therefore reset its status, or the old
    // answer is returned.
    if (fb->status != GL_FRAMEBUFFER_COMPLETE) _vorn_framebuffer_completeness_test(ctx, fb);
    return fb->status;
}

GLboolean GLAPIENTRY _vorn_IsFramebuffer(GLuint framebuffer) {
    gl_context_record *ctx = vorn_current();
    if (vorn_inside_begin_end(ctx)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "Inside glBegin/glEnd");
        return GL_FALSE;
    }
    gl_frame_buffer *fb = _vorn_lookup_framebuffer(ctx, framebuffer);
    // A name that was generated but not yet bound still holds the placeholder, so it does not
    // count as a framebuffer.
    return fb != nullptr && fb != _vorn_placeholder_framebuffer ? GL_TRUE : GL_FALSE;
}

void GLAPIENTRY _vorn_BindFramebuffer(GLenum target, GLuint framebuffer) {
    gl_context_record *ctx = vorn_current();
    // ES lets an application bind names it made up itself; desktop GL insists that they were
    // generated first.
    _vorn_bind_framebuffer_common(ctx, target, framebuffer, vorn_is_gles(ctx));
}

void GLAPIENTRY _vorn_BindFramebufferEXT(GLenum target, GLuint framebuffer) {
    // The EXT call creates an object for an unknown name in every API.
    _vorn_bind_framebuffer_common(vorn_current(), target, framebuffer, true);
}

void GLAPIENTRY _vorn_GenFramebuffers(GLsizei n, GLuint *framebuffers) { _vorn_create_framebuffers(n, framebuffers, false); }

void GLAPIENTRY _vorn_CreateFramebuffers(GLsizei n, GLuint *framebuffers) { _vorn_create_framebuffers(n, framebuffers, true); }

// Unbinds each framebuffer from this context, takes its name out of the table and then drops the
// table's reference. Unknown names are ignored without an error.
void GLAPIENTRY _vorn_DeleteFramebuffers(GLsizei n, const GLuint *framebuffers) {
    gl_context_record *ctx = vorn_current();
    if (n < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glDeleteFramebuffers(n < 0)");
        return;
    }
    // Stored vertices may still be meant for a framebuffer in the list, so they go out before
    // anything is unbound.
    vorn_flush_stored_vertices(ctx);
    ctx->new_state |= DIRTY_BUFFERS;
    if (framebuffers == nullptr) return;
    for (GLsizei i = 0; i < n; ++i) {
        gl_frame_buffer *fb = _vorn_lookup_framebuffer(ctx, framebuffers[i]);
        // Covers name 0 and unknown names, and also repeats: for the list 5, 5 the first pass
        // removes the name and the second finds nothing.
        if (fb == nullptr) continue;
        // A deleted framebuffer that is bound here gives way to the window-system buffer. Draw and
        // read are handled apart, since either one may hold it. The placeholder cannot match,
        // because binding replaces it with a real object.
        if (fb == ctx->draw_buffer) _vorn_bind_framebuffer_common(ctx, GL_DRAW_FRAMEBUFFER, 0, true);
        if (fb == ctx->read_buffer) _vorn_bind_framebuffer_common(ctx, GL_READ_FRAMEBUFFER, 0, true);
        {
            util_scoped_lock shared(&ctx->shared->lock);
            // The name goes before the reference does, so the table does not keep a pointer to an
            // object that may just have been freed. The lock is released again before the
            // reference is dropped.
            _vorn_HashRemove(ctx->shared->frame_buffers, framebuffers[i]);
        }
        // Another context may still have it bound: it lives until that binding goes.
        if (fb != _vorn_placeholder_framebuffer) _vorn_framebuffer_set_ref(&fb, nullptr);
    }
}

GLenum GLAPIENTRY _vorn_CheckFramebufferStatus(GLenum target) {
    gl_context_record *ctx = vorn_current();
    gl_frame_buffer *fb = _vorn_framebuffer_for_target(ctx, target);
    if (fb == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glCheckFramebufferStatus(invalid target %s)", enum_name(target));
        return 0;
    }
    return _vorn_framebuffer_status(ctx, fb);
}

// For a nonzero name the target is checked but has no influence on the result. For name 0 it
// selects the window-system read or draw buffer.
GLenum GLAPIENTRY _vorn_CheckNamedFramebufferStatus(GLuint framebuffer, GLenum target) {
    gl_context_record *ctx = vorn_current();
    if (target != GL_DRAW_FRAMEBUFFER && target != GL_FRAMEBUFFER && target != GL_READ_FRAMEBUFFER) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glCheckNamedFramebufferStatus(invalid target %s)", enum_name(target));
        return 0;
    }
    gl_frame_buffer *fb;
    if (framebuffer == 0)
        fb = target == GL_READ_FRAMEBUFFER ? ctx->winsys_read_buffer : ctx->winsys_draw_buffer;
    else
        fb = _vorn_lookup_framebuffer_err(ctx, framebuffer, "glCheckNamedFramebufferStatus");
    return fb != nullptr ? _vorn_framebuffer_status(ctx, fb) : 0;
}

void GLAPIENTRY _vorn_FramebufferParameteri(GLenum target, GLenum pname, GLint param) {
    gl_context_record *ctx = vorn_current();
    if (!no_attachments_supported(ctx, "glFramebufferParameteriv not supported (ARB_framebuffer_no_attachments not implemented)"))
        return;
    gl_frame_buffer *fb = _vorn_framebuffer_for_target(ctx, target);
    if (fb == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glFramebufferParameteri(target=0x%x)", target);
        return;
    }
    // The default geometry belongs to framebuffer objects, so a target bound to the window-system
    // buffer is refused.
    if (fb->name == 0) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glFramebufferParameteri");
        return;
    }
    _vorn_set_framebuffer_parameter(ctx, fb, pname, param, "glFramebufferParameteri");
}

void GLAPIENTRY _vorn_NamedFramebufferParameteri(GLuint framebuffer, GLenum pname, GLint param) {
    gl_context_record *ctx = vorn_current();
    if (!no_attachments_supported(ctx, "glNamedFramebufferParameteri(ARB_framebuffer_no_attachments not implemented)"))
        return;
    // Name 0 needs no test of its own here: the lookup reports it as non-existent.
    if (gl_frame_buffer *fb = _vorn_lookup_framebuffer_err(ctx, framebuffer, "glNamedFramebufferParameteri"))
        _vorn_set_framebuffer_parameter(ctx, fb, pname, param, "glNamedFramebufferParameteriv");
}

void GLAPIENTRY _vorn_GetFramebufferParameteriv(GLenum target, GLenum pname, GLint *params) {
    gl_context_record *ctx = vorn_current();
    if (!no_attachments_supported(ctx, "glGetFramebufferParameteriv not supported (ARB_framebuffer_no_attachments not implemented)"))
        return;
    gl_frame_buffer *fb = _vorn_framebuffer_for_target(ctx, target);
    if (fb == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glGetFramebufferParameteriv(target=0x%x)", target);
        return;
    }
    if (fb->name == 0) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glGetFramebufferParameteriv");
        return;
    }
    get_framebuffer_parameter(ctx, fb, pname, params, "glGetFramebufferParameteriv");
}

void GLAPIENTRY _vorn_GetNamedFramebufferParameteriv(GLuint framebuffer, GLenum pname, GLint *params) {
    gl_context_record *ctx = vorn_current();
    if (!no_attachments_supported(ctx, "glNamedFramebufferParameteriv(ARB_framebuffer_no_attachments not implemented)"))
        return;
    // Unlike the query by target, this one accepts name 0 and reads the fields of the
    // window-system draw buffer.
    const gl_frame_buffer *fb = framebuffer == 0
                                    ? ctx->winsys_draw_buffer
                                    : _vorn_lookup_framebuffer_err(ctx, framebuffer, "glGetNamedFramebufferParameteriv");
    if (fb != nullptr) get_framebuffer_parameter(ctx, fb, pname, params, "glGetNamedFramebufferParameteriv");
}

void GLAPIENTRY _vorn_InvalidateFramebuffer(GLenum target, GLsizei numAttachments, const GLenum *attachments) {
    gl_context_record *ctx = vorn_current();
    gl_frame_buffer *fb = _vorn_framebuffer_for_target(ctx, target);
    if (fb == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glInvalidateFramebuffer(invalid target %s)", enum_name(target));
        return;
    }
    // The whole framebuffer is meant, so there is no size from the caller. The validator looks at
    // nothing but the sign of the two sizes, and these constants pass.
    _vorn_validate_invalidate(ctx, fb, numAttachments, attachments, 16384, 16384, "glInvalidateFramebuffer");
}

// The x and y offsets are unnamed because they play no part: any position is accepted, and just a
// negative width or height is an error.
void GLAPIENTRY _vorn_InvalidateSubFramebuffer(GLenum target, GLsizei numAttachments, const GLenum *attachments,
                                               GLint, GLint, GLsizei width, GLsizei height) {
    gl_context_record *ctx = vorn_current();
    gl_frame_buffer *fb = _vorn_framebuffer_for_target(ctx, target);
    if (fb == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glInvalidateSubFramebuffer(invalid target %s)", enum_name(target));
        return;
    }
    _vorn_validate_invalidate(ctx, fb, numAttachments, attachments, width, height, "glInvalidateSubFramebuffer");
}

void GLAPIENTRY _vorn_InvalidateNamedFramebufferData(GLuint framebuffer, GLsizei numAttachments,
                                                     const GLenum *attachments) {
    gl_context_record *ctx = vorn_current();
    const char *caller = "glInvalidateNamedFramebufferData";
    // Name 0 means the window-system draw buffer. With a null result the lookup has already
    // recorded the error.
    const gl_frame_buffer *fb =
        framebuffer == 0 ? ctx->winsys_draw_buffer : _vorn_lookup_framebuffer_err(ctx, framebuffer, caller);
    if (fb != nullptr) _vorn_validate_invalidate(ctx, fb, numAttachments, attachments, 16384, 16384, caller);
}

void GLAPIENTRY _vorn_InvalidateNamedFramebufferSubData(GLuint framebuffer, GLsizei numAttachments,
                                                        const GLenum *attachments, GLint, GLint, GLsizei width,
                                                        GLsizei height) {
    gl_context_record *ctx = vorn_current();
    const char *caller = "glInvalidateNamedFramebufferSubData";
    const gl_frame_buffer *fb =
        framebuffer == 0 ? ctx->winsys_draw_buffer : _vorn_lookup_framebuffer_err(ctx, framebuffer, caller);
    if (fb != nullptr) _vorn_validate_invalidate(ctx, fb, numAttachments, attachments, width, height, caller);
}

// Has its own, narrower list of enums than the invalidate calls, and unlike them it passes the
// request on to the driver.
void GLAPIENTRY _vorn_DiscardFramebufferEXT(GLenum target, GLsizei numAttachments, const GLenum *attachments) {
    gl_context_record *ctx = vorn_current();
    gl_frame_buffer *fb = _vorn_framebuffer_for_target(ctx, target);
    if (fb == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glDiscardFramebufferEXT(target %s)", enum_name(target));
        return;
    }
    if (numAttachments < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glDiscardFramebufferEXT(numAttachments < 0)");
        return;
    }
    if (numAttachments > 0 && attachments == nullptr) return;
    // The whole list is checked before the driver hears of it, so one bad entry means that nothing
    // is discarded.
    for (GLsizei i = 0; i < numAttachments; ++i) {
        const GLenum a = attachments[i];
        // A user framebuffer accepts colour attachment 0 as its single colour entry;
        // GL_COLOR_ATTACHMENT1 is an invalid enum here whatever the context's limit is.
        const bool ok = fb->name == 0
                            ? a == GL_COLOR || a == GL_DEPTH || a == GL_STENCIL
                            : a == GL_COLOR_ATTACHMENT0 || a == GL_DEPTH_ATTACHMENT || a == GL_STENCIL_ATTACHMENT;
        if (!ok) {
            _vorn_record_error(ctx, GL_INVALID_ENUM, "glDiscardFramebufferEXT(attachment %s)", enum_name(a));
            return;
        }
    }
    // A count of 0 gets here too, possibly with a null list, so a driver hook must go by the
    // count.
    if (ctx->driver.DiscardFramebuffer != nullptr) ctx->driver.DiscardFramebuffer(ctx, target, numAttachments, attachments);
}
