// Framebuffer attachments: attachment slots, renderbuffer and texture attachment (through a
// wrapper renderbuffer), detaching deleted objects, the glFramebufferTexture* and
// glFramebufferRenderbuffer families and the attachment queries.
#include "dispatch/dispatch_protos.h"
#include "vorn/main/context.h"
#include "vorn/main/enums.h"
#include "vorn/main/errors.h"
#include "vorn/main/fbobject.h"
#include "vorn/main/format_classes.h"
#include "vorn/main/formats.h"
#include "vorn/main/hash.h"
#include "vorn/main/object_common.h"
#include "vorn/main/shared.h"
#include "vorn/main/texture_image.h"
#include "vorn/main/texture_object.h"
#include "util/scoped_lock.h"

namespace {

// Attaches texture images and renderbuffers to framebuffer objects, detaches them and answers
// queries about the slots. Entry points resolve the framebuffer, shared helpers check texture,
// target, level and layer, and only then is a slot changed, so a call refused by these checks
// leaves the attachments alone. A texture slot also owns a reference to a wrapper renderbuffer
// that carries the image's format and size. Changing a slot resets the framebuffer's status to 0
// so that it is tested again. When an attached texture's image changes, a walk over the share
// group updates the wrappers and raises a flag that a context later consumes to renew its render
// targets.
const gl_tex_image *slot_image(const gl_fb_attachment *att) {
    if (att->texture == nullptr || att->cube_face >= VORN_MAX_FACES || att->level >= VORN_MAX_TEXTURE_LEVELS)
        return nullptr;
    return att->texture->images[att->cube_face][att->level];
}

// A texture attachment's wrapper describes the image it stands for.
void wrapper_take_image(gl_render_buffer *rb, const gl_tex_image *image) {
    rb->base_format = image->base_format;
    rb->format = image->format;
    rb->internal_format = static_cast<GLenum>(image->internal_format);
    rb->width = image->width2;
    rb->height = image->height2;
    rb->depth = image->depth2;
    rb->samples = image->num_samples;
    // A plain pointer with no reference taken here, so the wrapper has to be refreshed when the
    // texture gets another image.
    rb->tex_image = const_cast<gl_tex_image *>(image);
}

// The table walk passes one user pointer, so the calling context and the changed texture travel
// together in this record.
struct texture_change {
    gl_context_record *ctx;
    const gl_tex_object *tex;
};

// Table walk: a framebuffer object holding the changed texture takes the new image sizes and
// formats into its wrappers and is tested again. Its render targets are renewed by the context
// that next draws or reads with it (_vorn_refresh_framebuffer), on that context's pipe.
void texture_changed_in_framebuffer(GLuint, void *data, void *user) {
    auto *fb = static_cast<gl_frame_buffer *>(data);
    const auto *change = static_cast<const texture_change *>(user);
    if (fb == nullptr || fb == _vorn_placeholder_framebuffer || fb->name == 0) return;
    bool holds = false;
    for (gl_fb_attachment &att : fb->attachment) {
        // A slot without a wrapper has nothing to refresh; its wrapper is made by
        // _vorn_update_texture_wrapper.
        if (att.type != GL_TEXTURE || att.texture != change->tex || att.renderbuffer == nullptr) continue;
        // If the attached level has no image now, the wrapper keeps its old values, but the
        // framebuffer still counts as a holder and is tested again.
        if (const gl_tex_image *image = slot_image(&att)) wrapper_take_image(att.renderbuffer, image);
        holds = true;
    }
    if (!holds) return;
    fb->status = 0;
    // The release store pairs with the acquire exchange in _vorn_renew_texture_attachments: a
    // context that sees the 1 also sees the wrapper fields written above.
    fb->textures_changed.store(1, std::memory_order_release);
    gl_context_record *ctx = change->ctx;
    // Only the calling context's state is marked here. Other contexts that use this framebuffer
    // learn of the change through the flag.
    if (fb == ctx->draw_buffer || fb == ctx->read_buffer) ctx->new_state |= DIRTY_BUFFERS;
}

// The wrapper's mark is set in _vorn_update_texture_wrapper when the driver has this hook. Must
// run while the slot still holds the wrapper, since the hook receives it.
void end_render_to_texture(gl_context_record *ctx, gl_fb_attachment *att) {
    if (att->renderbuffer != nullptr && att->renderbuffer->needs_end_render_to_texture &&
        ctx->driver.EndRenderToTexture != nullptr)
        ctx->driver.EndRenderToTexture(ctx, att->renderbuffer);
}

void _vorn_set_renderbuffer_attachment(gl_context_record *ctx, gl_fb_attachment *att, gl_render_buffer *rb) {
    // Removal comes first so that the old texture and wrapper references are released; it also
    // sets type and complete, which the lines below then overwrite.
    _vorn_remove_attachment(ctx, att);
    att->type = GL_RENDERBUFFER;
    att->layered = 0;
    // Removal left the slot marked complete, as an empty slot is; a new attachment has not been
    // tested yet.
    att->complete = 0;
    _vorn_renderbuffer_set_ref(&att->renderbuffer, rb);
}

void _vorn_set_texture_attachment(gl_context_record *ctx, gl_frame_buffer *fb, gl_fb_attachment *att, gl_tex_object *tex,
                                  GLenum textarget, GLuint level, GLuint layer, bool layered) {
    // Ends rendering into the old image before level, face or layer change, because the same
    // wrapper may go on to describe another image.
    end_render_to_texture(ctx, att);
    // Re-attaching another level or layer of the same texture keeps the wrapper.
    if (att->texture != tex) {
        _vorn_remove_attachment(ctx, att);
        att->type = GL_TEXTURE;
        _vorn_texture_object_set_ref(&att->texture, tex);
    }
    fb->status = 0;
    att->level = level;
    // Stores the face as an index from 0 to 5: GL_TEXTURE_CUBE_MAP_POSITIVE_Z minus the positive X
    // value is 4. Targets that are no cube face store 0.
    att->cube_face = _vorn_is_cube_face(textarget) ? textarget - GL_TEXTURE_CUBE_MAP_POSITIVE_X : 0;
    att->zoffset = layer;
    att->layered = layered ? 1 : 0;
    att->complete = 0;
    // Has to be last, since it finds the image through the texture, face and level just stored and
    // checks the layer against it.
    _vorn_update_texture_wrapper(ctx, fb, att);
}

// The destination slot shares the source's texture and wrapper.
void _vorn_share_texture_attachment(gl_frame_buffer *fb, uint32_t dst, uint32_t src) {
    gl_fb_attachment &d = fb->attachment[dst];
    const gl_fb_attachment &s = fb->attachment[src];
    if (d.texture != s.texture) _vorn_texture_object_set_ref(&d.texture, s.texture);
    // After this both slots hold the same wrapper pointer, which is how the combined depth and
    // stencil query recognises that they match.
    if (d.renderbuffer != s.renderbuffer) _vorn_renderbuffer_set_ref(&d.renderbuffer, s.renderbuffer);
    d.type = s.type;
    d.complete = s.complete;
    d.level = s.level;
    d.zoffset = s.zoffset;
}

// Lets separate depth and stencil calls for one image end up sharing a wrapper, as a single
// combined call would.
bool same_texture_image(const gl_fb_attachment &att, const gl_tex_object *tex, GLenum textarget, GLuint level,
                        GLuint layer) {
    const GLuint face = _vorn_is_cube_face(textarget) ? textarget - GL_TEXTURE_CUBE_MAP_POSITIVE_X : 0;
    return att.type == GL_TEXTURE && att.texture == tex && att.level == level && att.cube_face == face &&
           att.zoffset == layer;
}

// A null texture means detach. The checks that record errors come before the lock and before any
// state changes; texture, level and layer must already have been validated by the caller.
void _vorn_attach_texture(gl_context_record *ctx, gl_frame_buffer *fb, GLenum attachment, gl_tex_object *tex,
                          GLenum textarget, GLint level, GLuint layer, bool layered, const char *caller) {
    // Name 0 is the window system's framebuffer, whose buffers cannot be replaced by the
    // application.
    if (fb->name == 0) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(window-system framebuffer)", caller);
        return;
    }
    gl_fb_attachment *att = _vorn_framebuffer_attachment_slot(ctx, fb, attachment);
    if (att == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "%s(invalid attachment %s)", caller, enum_name(attachment));
        return;
    }
    // Vertices stored so far belong to the old attachments, so they must be flushed before a slot
    // changes.
    vorn_flush_stored_vertices(ctx);
    ctx->new_state |= DIRTY_BUFFERS;
    // Held until the function returns, so that both halves of a depth and stencil change happen
    // under one lock.
    util_scoped_lock guard(&fb->lock);
    const GLuint lvl = static_cast<GLuint>(level);
    if (tex != nullptr) {
        // If the stencil slot already holds this very image, depth joins its wrapper instead of
        // getting a second one; the next branch does the same in the other direction.
        if (attachment == GL_DEPTH_ATTACHMENT &&
            same_texture_image(fb->attachment[BUFFER_INDEX_STENCIL], tex, textarget, lvl, layer)) {
            _vorn_share_texture_attachment(fb, BUFFER_INDEX_DEPTH, BUFFER_INDEX_STENCIL);
        } else if (attachment == GL_STENCIL_ATTACHMENT &&
                   same_texture_image(fb->attachment[BUFFER_INDEX_DEPTH], tex, textarget, lvl, layer)) {
            _vorn_share_texture_attachment(fb, BUFFER_INDEX_STENCIL, BUFFER_INDEX_DEPTH);
        } else {
            _vorn_set_texture_attachment(ctx, fb, att, tex, textarget, lvl, layer, layered);
            // The slot lookup returned the depth slot for the combined point, so stencil is made
            // to share what was just attached there.
            if (attachment == GL_DEPTH_STENCIL_ATTACHMENT)
                _vorn_share_texture_attachment(fb, BUFFER_INDEX_STENCIL, BUFFER_INDEX_DEPTH);
        }
        // Without this mark _vorn_update_fbo_texture returns at once and later image changes would
        // not reach the wrapper.
        tex->render_to_texture = 1;
    } else {
        _vorn_remove_attachment(ctx, att);
        // The removal above covered only the depth slot; the combined point has to clear stencil
        // as well.
        if (attachment == GL_DEPTH_STENCIL_ATTACHMENT)
            _vorn_remove_attachment(ctx, &fb->attachment[BUFFER_INDEX_STENCIL]);
    }
    fb->status = 0;
}

// A null renderbuffer detaches. The framebuffer's lock is not taken here, because the default path
// below takes it itself.
void _vorn_attach_renderbuffer(gl_context_record *ctx, gl_frame_buffer *fb, GLenum attachment, gl_render_buffer *rb,
                               const char *caller) {
    if (fb->name == 0) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(window-system framebuffer)", caller);
        return;
    }
    if (_vorn_framebuffer_attachment_slot(ctx, fb, attachment) == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "%s(invalid attachment %s)", caller, enum_name(attachment));
        return;
    }
    // A renderbuffer without storage has no format to judge yet and is let through. One with
    // storage must combine depth and stencil, because it will fill both slots.
    if (attachment == GL_DEPTH_STENCIL_ATTACHMENT && rb != nullptr && rb->format != VORN_FORMAT_NONE &&
        _vorn_format_base_format_of(static_cast<int32_t>(rb->format)) != GL_DEPTH_STENCIL) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(renderbuffer is not DEPTH_STENCIL format)", caller);
        return;
    }
    vorn_flush_stored_vertices(ctx);
    ctx->new_state |= DIRTY_BUFFERS;
    // A driver hook replaces the default completely, so updating the slots and the status is then
    // the hook's job.
    if (ctx->driver.FramebufferRenderbuffer != nullptr)
        ctx->driver.FramebufferRenderbuffer(ctx, fb, attachment, rb);
    else
        _vorn_framebuffer_renderbuffer_default(ctx, fb, attachment, rb);
    // Follows the attachment change so that the visual is derived from the new slots.
    _vorn_derive_framebuffer_visual(ctx, fb);
}

// ---- texture checks; each records its error with the caller name first ----

bool lookup_texture(gl_context_record *ctx, GLuint name, GLenum error, const char *caller, gl_tex_object **out) {
    *out = nullptr;
    // Name 0 succeeds with a null texture, which later means detach; callers therefore test the
    // pointer before they check its target.
    if (name == 0) return true;
    gl_tex_object *tex = _vorn_lookup_texture(ctx, name);
    // A texture object whose target is still 0 is treated as non-existent, just like an unknown
    // name.
    if (tex == nullptr || tex->target == 0) {
        _vorn_record_error(ctx, error, "%s(non-existent texture %u)", caller, name);
        return false;
    }
    *out = tex;
    return true;
}

// Works in two steps: the textarget must be one this form and this context accept, and it must
// then agree with the texture's own target. Passing GL_TEXTURE_2D to the 1D form fails the first
// step, while passing it with a cube map to the 2D form fails the second.
bool check_texture_target_for_dims(gl_context_record *ctx, const gl_tex_object *tex, GLuint dims, GLenum textarget,
                                   const char *caller) {
    const gl_extensions &e = ctx->extensions;
    bool ok = false;
    if (dims == 1) {
        ok = textarget == GL_TEXTURE_1D || (textarget == GL_TEXTURE_1D_ARRAY && e.EXT_texture_array);
    } else if (dims == 2) {
        switch (textarget) {
        case GL_TEXTURE_2D: ok = true; break;
        // Rectangle textures are refused on ES even if the flag is on.
        case GL_TEXTURE_RECTANGLE: ok = !vorn_is_gles(ctx) && e.ARB_texture_rectangle; break;
        case GL_TEXTURE_CUBE_MAP_POSITIVE_X: case GL_TEXTURE_CUBE_MAP_NEGATIVE_X:
        case GL_TEXTURE_CUBE_MAP_POSITIVE_Y: case GL_TEXTURE_CUBE_MAP_NEGATIVE_Y:
        case GL_TEXTURE_CUBE_MAP_POSITIVE_Z: case GL_TEXTURE_CUBE_MAP_NEGATIVE_Z: ok = e.ARB_texture_cube_map; break;
        // The flag alone is not enough on ES: versions below 30 are refused.
        case GL_TEXTURE_2D_ARRAY: ok = e.EXT_texture_array && !(vorn_is_gles(ctx) && ctx->version < 30); break;
        case GL_TEXTURE_2D_MULTISAMPLE: case GL_TEXTURE_2D_MULTISAMPLE_ARRAY:
            ok = (!vorn_is_gles(ctx) && e.ARB_texture_multisample) || vorn_is_es31(ctx);
            break;
        default: break;
        }
    } else {
        ok = textarget == GL_TEXTURE_3D;
    }
    if (!ok) {
        // ES names the accepted targets of each form: another one is an unknown enum there.
        _vorn_record_error(ctx, vorn_is_gles(ctx) ? GL_INVALID_ENUM : GL_INVALID_OPERATION, "%s(invalid textarget %s)",
                           caller, enum_name(textarget));
        return false;
    }
    // A cube map is attached one face at a time in these forms, so its textarget names a face and
    // never equals the texture's own target.
    const bool match = tex->target == GL_TEXTURE_CUBE_MAP ? _vorn_is_cube_face(textarget) : tex->target == textarget;
    if (!match) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(mismatched texture target)", caller);
        return false;
    }
    return true;
}

// Negative layers are refused first, so the later comparisons can use unsigned values. The upper
// bound depends on the texture target, not on the size of the attached image.
bool check_layer(gl_context_record *ctx, GLenum target, GLint layer, const char *caller) {
    if (layer < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(layer %u < 0)", caller, static_cast<unsigned>(layer));
        return false;
    }
    const uint32_t l = static_cast<uint32_t>(layer);
    switch (target) {
    case GL_TEXTURE_3D: {
        const int32_t levels = ctx->limits.max_3d_texture_levels;
        // The deepest 3-D texture has 2^(levels - 1) slices: 12 levels allow layers 0 to 2047. A
        // level count outside 1 to 32 gives 0, which refuses every layer and keeps the shift
        // defined.
        const uint32_t max = levels >= 1 && levels <= 32 ? 1u << (levels - 1) : 0;
        if (l >= max) {
            _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(invalid layer %u)", caller, l);
            return false;
        }
        return true;
    }
    case GL_TEXTURE_CUBE_MAP:
        // For a cube map the layer selects a face, so 0 to 5 are accepted.
        if (l >= 6) {
            _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(layer %u >= 6)", caller, l);
            return false;
        }
        return true;
    case GL_TEXTURE_1D_ARRAY: case GL_TEXTURE_2D_ARRAY: case GL_TEXTURE_CUBE_MAP_ARRAY:
    case GL_TEXTURE_2D_MULTISAMPLE_ARRAY:
        if (l >= static_cast<uint32_t>(ctx->limits.max_array_texture_layers)) {
            _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(layer %u >= GL_MAX_ARRAY_TEXTURE_LAYERS)", caller, l);
            return false;
        }
        return true;
    // Other targets have no layer limit to apply, so any non-negative value passes.
    default: return true;
    }
}

bool check_level(gl_context_record *ctx, GLenum target, GLint level, const char *caller) {
    // Levels count from 0 and the limit is exclusive: with a maximum of 15 levels, 14 is the last
    // one accepted.
    if (level < 0 || level >= _vorn_max_texture_levels(ctx, target)) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(invalid level %d)", caller, level);
        return false;
    }
    return true;
}

bool check_layer_texture_target(gl_context_record *ctx, GLenum target, const char *caller) {
    switch (target) {
    case GL_TEXTURE_3D: case GL_TEXTURE_1D_ARRAY: case GL_TEXTURE_2D_ARRAY: case GL_TEXTURE_CUBE_MAP_ARRAY:
    case GL_TEXTURE_2D_MULTISAMPLE_ARRAY: return true;
    case GL_TEXTURE_CUBE_MAP:
        // Picking a cube map face by layer number is accepted only in a core profile; elsewhere it
        // ends in the error below.
        if (ctx->api == API_OPENGL_CORE) return true;
        break;
    default: break;
    }
    _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(invalid texture target %s)", caller, enum_name(target));
    return false;
}

// Whether the target attaches layered; false after recording an error for other targets.
bool check_layered_texture_target(gl_context_record *ctx, GLenum target, bool *layered, const char *caller) {
    switch (target) {
    case GL_TEXTURE_3D: case GL_TEXTURE_1D_ARRAY: case GL_TEXTURE_2D_ARRAY: case GL_TEXTURE_CUBE_MAP:
    case GL_TEXTURE_CUBE_MAP_ARRAY: case GL_TEXTURE_2D_MULTISAMPLE_ARRAY: *layered = true; return true;
    // These targets hold a single image per level, so they attach without layers.
    case GL_TEXTURE_1D: case GL_TEXTURE_2D: case GL_TEXTURE_RECTANGLE: case GL_TEXTURE_2D_MULTISAMPLE:
        *layered = false;
        return true;
    default: break;
    }
    _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(invalid texture target %s)", caller, enum_name(target));
    return false;
}

// glFramebufferTexture1D/2D/3D on a resolved framebuffer.
void framebuffer_texture_dims(gl_context_record *ctx, gl_frame_buffer *fb, GLuint dims, GLenum attachment,
                              GLenum textarget, GLuint texture, GLint level, GLint layer, const char *caller) {
    gl_tex_object *tex;
    if (!lookup_texture(ctx, texture, GL_INVALID_OPERATION, caller, &tex)) return;
    if (tex != nullptr) {
        if (!check_texture_target_for_dims(ctx, tex, dims, textarget, caller)) return;
        // Only the 3D form takes a layer from the application; the 1D and 2D forms always pass 0.
        if (dims == 3 && !check_layer(ctx, tex->target, layer, caller)) return;
    }
    if (!check_level(ctx, textarget, level, caller)) return;
    // The cast loses nothing for a real texture, because check_layer has already refused negative
    // layers; a detach does not use the layer.
    _vorn_attach_texture(ctx, fb, attachment, tex, textarget, level, dims == 3 ? static_cast<GLuint>(layer) : 0, false,
                         caller);
}

// This form has no textarget parameter, so one is derived from the texture. For texture 0 both
// derived values stay 0 and level and layer go unchecked.
void framebuffer_texture_layer(gl_context_record *ctx, gl_frame_buffer *fb, GLenum attachment, GLuint texture,
                               GLint level, GLint layer, const char *caller) {
    gl_tex_object *tex;
    if (!lookup_texture(ctx, texture, GL_INVALID_OPERATION, caller, &tex)) return;
    GLenum textarget = 0;
    GLuint zoffset = 0;
    if (tex != nullptr) {
        if (!check_layer_texture_target(ctx, tex->target, caller) || !check_layer(ctx, tex->target, layer, caller) ||
            !check_level(ctx, tex->target, level, caller))
            return;
        if (tex->target == GL_TEXTURE_CUBE_MAP) {
            // Turns the layer into a face: layer 3 becomes GL_TEXTURE_CUBE_MAP_NEGATIVE_Y.
            // check_layer has already limited it to 0 to 5, and the stored layer offset stays 0.
            textarget = GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(layer);
        } else {
            zoffset = static_cast<GLuint>(layer);
        }
    }
    _vorn_attach_texture(ctx, fb, attachment, tex, textarget, level, zoffset, false, caller);
}

void framebuffer_texture(gl_context_record *ctx, gl_frame_buffer *fb, GLenum attachment, GLuint texture, GLint level,
                         const char *caller) {
    gl_tex_object *tex;
    // An unknown texture is GL_INVALID_VALUE in this family, while the other two texture families
    // pass GL_INVALID_OPERATION.
    if (!lookup_texture(ctx, texture, GL_INVALID_VALUE, caller, &tex)) return;
    bool layered = false;
    if (tex != nullptr) {
        if (!check_layered_texture_target(ctx, tex->target, &layered, caller) ||
            !check_level(ctx, tex->target, level, caller))
            return;
    }
    // No face or layer is selected here: textarget and layer go in as 0, and the layered mark
    // tells whether the whole level is attached.
    _vorn_attach_texture(ctx, fb, attachment, tex, 0, level, 0, layered, caller);
}

// ---- attachment queries ----

// Targets whose attachments name a layer: 3-D slices and the layers of every array kind.
bool has_layers(GLenum target) {
    switch (target) {
    case GL_TEXTURE_3D: case GL_TEXTURE_1D_ARRAY: case GL_TEXTURE_2D_ARRAY: case GL_TEXTURE_CUBE_MAP_ARRAY:
    case GL_TEXTURE_2D_MULTISAMPLE_ARRAY: return true;
    default: return false;
    }
}

GLenum component_type(const gl_render_buffer *rb, GLenum attachment) {
    const int32_t id = static_cast<int32_t>(rb->format);
    if (id == VORN_FORMAT_S_UINT8) return GL_INDEX;
    // This format holds float depth and integer stencil together, so the answer depends on which
    // attachment was asked about.
    if (id == VORN_FORMAT_Z32_FLOAT_S8X24_UINT) return attachment == GL_STENCIL_ATTACHMENT ? GLenum{GL_INDEX} : GLenum{GL_FLOAT};
    return _vorn_format_datatype_of(id);
}

// Checks the framebuffer kind, then the slot, then the combined point, and only then looks at
// pname; that order decides which error is recorded. On an error the value is left unwritten.
void _vorn_get_attachment_parameter(gl_context_record *ctx, gl_frame_buffer *fb, GLenum attachment, GLenum pname,
                                    GLint *value, const char *caller) {
    const bool desktop = vorn_is_desktop(ctx);
    const bool es3 = vorn_is_es3(ctx);
    const bool fbo = ctx->extensions.ARB_framebuffer_object;
    const bool winsys = fb->name == 0;
    gl_fb_attachment *att;
    if (winsys) {
        // The window system's framebuffer can be queried only on desktop GL with framebuffer
        // object support, or on ES 3.
        if (!((desktop && fbo) || es3)) {
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(window-system framebuffer)", caller);
            return;
        }
        // ES 3 knows just these three names for the default framebuffer, so desktop names such as
        // GL_FRONT_LEFT stop here.
        if (es3 && attachment != GL_BACK && attachment != GL_DEPTH && attachment != GL_STENCIL) {
            _vorn_record_error(ctx, GL_INVALID_ENUM, "%s(invalid attachment %s)", caller, enum_name(attachment));
            return;
        }
        att = _vorn_window_system_attachment_slot(ctx, fb, attachment);
    } else {
        att = _vorn_framebuffer_attachment_slot(ctx, fb, attachment);
    }
    if (att == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "%s(invalid attachment %s)", caller, enum_name(attachment));
        return;
    }
    if (attachment == GL_DEPTH_STENCIL_ATTACHMENT) {
        // Depth and stencil may have different component types, so the combined point has no
        // single answer.
        if (pname == GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE) {
            _vorn_record_error(ctx, GL_INVALID_OPERATION,
                               "%s(GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE is invalid for depth+stencil attachment)",
                               caller);
            return;
        }
        // Comparing renderbuffers also works for textures, because a shared texture attachment
        // uses one wrapper in both slots. Once they match, the depth slot can answer for both.
        if (fb->attachment[BUFFER_INDEX_DEPTH].renderbuffer != fb->attachment[BUFFER_INDEX_STENCIL].renderbuffer) {
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(DEPTH/STENCIL attachments differ)", caller);
            return;
        }
    }
    // An empty attachment answers only its object name: other pnames are GL_INVALID_OPERATION
    // on desktop GL and ES 3.0, GL_INVALID_ENUM on ES 2.0.
    const GLenum soft_error = desktop || es3 ? GL_INVALID_OPERATION : GL_INVALID_ENUM;
    auto invalid = [&](GLenum error) {
        _vorn_record_error(ctx, error, "%s(invalid pname %s)", caller, enum_name(pname));
    };
    const GLenum type = att->type;
    // One condition serves both the channel sizes and the colour encoding.
    const bool sizes_available = (desktop && fbo) || es3;
    // Queries that describe an image: GL_NONE slots give the soft error.
    auto image_query = [&]() -> bool {
        if (type == GL_NONE) {
            invalid(soft_error);
            return false;
        }
        return true;
    };
    switch (pname) {
    case GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE:
        // An empty colour slot of the window system's framebuffer still reports
        // GL_FRAMEBUFFER_DEFAULT; only its depth and stencil slots can report GL_NONE.
        if (type == GL_NONE)
            *value = winsys && att != &fb->attachment[BUFFER_INDEX_DEPTH] && att != &fb->attachment[BUFFER_INDEX_STENCIL]
                         ? GL_FRAMEBUFFER_DEFAULT
                         : GL_NONE;
        else
            *value = winsys ? GL_FRAMEBUFFER_DEFAULT : static_cast<GLint>(type);
        return;
    case GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME:
        // An empty slot answers 0 on desktop GL and ES 3 and is an error elsewhere.
        if (type == GL_NONE) {
            if (desktop || es3) *value = 0;
            else invalid(GL_INVALID_ENUM);
        } else if (winsys && es3) {
            // ES names no object behind the default framebuffer's buffers.
            invalid(GL_INVALID_ENUM);
        } else if (type == GL_RENDERBUFFER) {
            *value = static_cast<GLint>(att->renderbuffer->name);
        } else {
            *value = static_cast<GLint>(att->texture->name);
        }
        return;
    case GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL:
    case GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_CUBE_MAP_FACE:
    case GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LAYER:
    case GL_FRAMEBUFFER_ATTACHMENT_LAYERED:
        // Whether the context knows the pname at all is decided before the slot is looked at, so
        // an unsupported pname gives GL_INVALID_ENUM even on an empty slot.
        if ((pname == GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LAYER && ctx->api == API_OPENGLES) ||
            (pname == GL_FRAMEBUFFER_ATTACHMENT_LAYERED && !vorn_has_geometry_shaders(ctx)))
            return invalid(GL_INVALID_ENUM);
        if (!image_query()) return;
        // Level, face and layer exist only for textures; a renderbuffer attachment makes these
        // pnames invalid.
        if (type != GL_TEXTURE) return invalid(GL_INVALID_ENUM);
        if (pname == GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL) *value = static_cast<GLint>(att->level);
        else if (pname == GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_CUBE_MAP_FACE)
            *value = att->texture->target == GL_TEXTURE_CUBE_MAP
                         ? static_cast<GLint>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + att->cube_face)
                         : 0;
        else if (pname == GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LAYER)
            *value = has_layers(att->texture->target) ? static_cast<GLint>(att->zoffset) : 0;
        else *value = att->layered;
        return;
    case GL_FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING:
        if (!sizes_available) return invalid(GL_INVALID_ENUM);
        if (!image_query()) return;
        // A texture slot can lack its wrapper after a failed allocation; the query then returns
        // with the value unwritten and records nothing.
        if (att->renderbuffer == nullptr) return;
        *value = ctx->extensions.ARB_framebuffer_sRGB
                     ? static_cast<GLint>(_vorn_format_color_encoding(static_cast<int32_t>(att->renderbuffer->format)))
                     : GL_LINEAR;
        return;
    case GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE:
        if (!((ctx->api == API_OPENGL_COMPAT && fbo) || ctx->api == API_OPENGL_CORE || es3))
            return invalid(GL_INVALID_ENUM);
        if (!image_query()) return;
        if (att->renderbuffer == nullptr) return;
        *value = static_cast<GLint>(component_type(att->renderbuffer, attachment));
        return;
    case GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE: case GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE:
    case GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE: case GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE:
    case GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE: case GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE: {
        if (!sizes_available) return invalid(GL_INVALID_ENUM);
        if (!image_query()) return;
        int32_t format;
        GLenum base;
        // A renderbuffer answers from its own format, while a texture answers from its image and
        // not from the wrapper.
        if (type == GL_RENDERBUFFER && att->renderbuffer != nullptr) {
            format = static_cast<int32_t>(att->renderbuffer->format);
            base = att->renderbuffer->base_format;
        } else if (type == GL_TEXTURE && att->texture != nullptr) {
            const gl_tex_image *image = _vorn_select_tex_image(
                att->texture, att->texture->target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X : att->texture->target,
                static_cast<GLint>(att->level));
            // A level without an image has no channels, so the size is 0 and no error is recorded.
            if (image == nullptr) {
                *value = 0;
                return;
            }
            format = static_cast<int32_t>(image->format);
            base = image->base_format;
        } else {
            // A slot whose type promises an object it does not hold is an internal fault, so it is
            // reported as such and not as a GL error.
            _vorn_report_implementation_error(ctx, "%s: invalid FBO attachment structure", caller);
            return;
        }
        *value = _vorn_base_format_has_channel(base, pname) ? _vorn_get_format_bits(format, pname) : 0;
        return;
    }
    default: return invalid(GL_INVALID_ENUM);
    }
}

}  // namespace

// Returns null for a point this context does not offer, which the attach and query functions turn
// into GL_INVALID_ENUM. It records nothing itself.
gl_fb_attachment *_vorn_framebuffer_attachment_slot(const gl_context_record *ctx, gl_frame_buffer *fb,
                                                    GLenum attachment) {
    switch (attachment) {
    case GL_DEPTH_ATTACHMENT: return &fb->attachment[BUFFER_INDEX_DEPTH];
    case GL_DEPTH_STENCIL_ATTACHMENT:
        // The combined point yields only the depth slot, so each caller that changes attachments
        // has to treat the stencil slot separately. On ES below 3 the point does not exist.
        return vorn_is_desktop(ctx) || vorn_is_es3(ctx) ? &fb->attachment[BUFFER_INDEX_DEPTH] : nullptr;
    case GL_STENCIL_ATTACHMENT: return &fb->attachment[BUFFER_INDEX_STENCIL];
    default: break;
    }
    if (attachment < GL_COLOR_ATTACHMENT0 || attachment > GL_COLOR_ATTACHMENT15) return nullptr;
    const uint32_t i = attachment - GL_COLOR_ATTACHMENT0;
    // Limited by the context and by the array size, so the index stays inside the slots: with a
    // limit of 8, GL_COLOR_ATTACHMENT7 is the last one accepted.
    if (i >= static_cast<uint32_t>(ctx->limits.max_color_attachments) || i >= VORN_MAX_COLOR_ATTACHMENTS) return nullptr;
    // ES 1 has a single colour attachment.
    if (ctx->api == API_OPENGLES && i > 0) return nullptr;
    return &fb->attachment[BUFFER_INDEX_COLOR0 + i];
}

gl_fb_attachment *_vorn_window_system_attachment_slot(const gl_context_record *ctx, gl_frame_buffer *fb,
                                                      GLenum attachment) {
    // ES calls the default colour buffer GL_BACK even when there is no back buffer, so a
    // single-buffered visual maps to the front-left slot.
    if (vorn_is_es3(ctx) && attachment == GL_BACK) {
        const bool double_buffered = ctx->draw_buffer != nullptr && ctx->draw_buffer->visual.double_buffer;
        return &fb->attachment[double_buffered ? BUFFER_INDEX_BACK_LEFT : BUFFER_INDEX_FRONT_LEFT];
    }
    switch (attachment) {
    case GL_FRONT_LEFT: return &fb->attachment[BUFFER_INDEX_FRONT_LEFT];
    case GL_FRONT_RIGHT: return &fb->attachment[BUFFER_INDEX_FRONT_RIGHT];
    case GL_BACK_LEFT: return &fb->attachment[BUFFER_INDEX_BACK_LEFT];
    case GL_BACK_RIGHT: return &fb->attachment[BUFFER_INDEX_BACK_RIGHT];
    // The slot counts as present only when the visual has exactly one auxiliary buffer.
    case GL_AUX0: return fb->visual.num_aux_buffers == 1 ? &fb->attachment[BUFFER_INDEX_AUX0] : nullptr;
    case GL_DEPTH: return &fb->attachment[BUFFER_INDEX_DEPTH];
    case GL_STENCIL: return &fb->attachment[BUFFER_INDEX_STENCIL];
    default: return nullptr;
    }
}

// Tells whether the slot selects an existing, non-empty image and a layer inside it. A slot
// without a texture gives false, because slot_image returns null.
bool _vorn_attachment_renders_to_texture(const gl_fb_attachment *att) {
    const gl_tex_image *image = slot_image(att);
    if (image == nullptr || image->width == 0 || image->height == 0 || image->depth == 0) return false;
    // A 1-D array keeps its layers in the height: an image of height 4 accepts layers 0 to 3.
    // Other targets count them in the depth.
    return att->zoffset < (att->texture->target == GL_TEXTURE_1D_ARRAY ? image->height : image->depth);
}

// May be called on an empty slot, where no reference is dropped. The type must be read before it
// is reset, because it tells which references the slot holds.
void _vorn_remove_attachment(gl_context_record *ctx, gl_fb_attachment *att) {
    end_render_to_texture(ctx, att);
    if (att->type == GL_TEXTURE) _vorn_texture_object_set_ref(&att->texture, nullptr);
    // A texture slot holds two references, the texture and its wrapper, so both types release the
    // renderbuffer.
    if (att->type == GL_TEXTURE || att->type == GL_RENDERBUFFER) _vorn_renderbuffer_set_ref(&att->renderbuffer, nullptr);
    att->type = GL_NONE;
    // An empty slot counts as complete, so it does not by itself make the framebuffer incomplete.
    att->complete = 1;
}

// Creates the wrapper on first use and afterwards only refreshes it, so it serves both a new
// attachment and a renewal after the texture changed.
void _vorn_update_texture_wrapper(gl_context_record *ctx, gl_frame_buffer *fb, gl_fb_attachment *att) {
    const gl_tex_image *image = slot_image(att);
    if (att->renderbuffer == nullptr) {
        gl_render_buffer *rb = ctx->driver.NewRenderbuffer != nullptr
                                   ? ctx->driver.NewRenderbuffer(ctx, VORN_TEXTURE_WRAPPER_NAME)
                                   : _vorn_renderbuffer_new_default(ctx, VORN_TEXTURE_WRAPPER_NAME);
        // The slot keeps its texture but has no wrapper after this, which is why other functions
        // test the wrapper for null.
        if (rb == nullptr) {
            _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glFramebufferTexture()");
            return;
        }
        _vorn_renderbuffer_set_ref(&att->renderbuffer, rb);
        // The image memory belongs to the texture, so the wrapper must not be able to allocate
        // storage of its own.
        rb->alloc_storage = nullptr;
        rb->needs_end_render_to_texture = ctx->driver.EndRenderToTexture != nullptr;
    }
    // A texture may be attached before its level has an image. The wrapper then waits, and
    // _vorn_update_fbo_texture fills it once the image is defined.
    if (image == nullptr) return;
    wrapper_take_image(att->renderbuffer, image);
    // The driver is told only after the wrapper describes the image, and only if the layer lies
    // inside it.
    if (_vorn_attachment_renders_to_texture(att) && ctx->driver.BeginRenderToTexture != nullptr)
        ctx->driver.BeginRenderToTexture(ctx, fb, att);
}

// Accepts a texture or a renderbuffer and compares by address, so one call clears each slot that
// uses the object. The object must not be null, as an empty slot's null texture pointer would
// match it.
bool _vorn_detach_from_framebuffer(gl_context_record *ctx, gl_frame_buffer *fb, const void *object) {
    bool detached = false;
    for (gl_fb_attachment &att : fb->attachment) {
        // The type test on the renderbuffer side keeps texture wrappers from being taken for
        // attached renderbuffers.
        if (att.texture == object || (att.type == GL_RENDERBUFFER && att.renderbuffer == object)) {
            _vorn_remove_attachment(ctx, &att);
            detached = true;
        }
    }
    if (detached) fb->status = 0;
    return detached;
}

void _vorn_framebuffer_renderbuffer_default(gl_context_record *ctx, gl_frame_buffer *fb, GLenum attachment,
                                            gl_render_buffer *rb) {
    util_scoped_lock guard(&fb->lock);
    // The slot is looked up again here, because this function receives only the attachment name;
    // an unknown name returns without an error.
    gl_fb_attachment *att = _vorn_framebuffer_attachment_slot(ctx, fb, attachment);
    if (att == nullptr) return;
    if (rb != nullptr) {
        _vorn_set_renderbuffer_attachment(ctx, att, rb);
        // One renderbuffer fills both slots for the combined point, and each slot takes its own
        // reference.
        if (attachment == GL_DEPTH_STENCIL_ATTACHMENT)
            _vorn_set_renderbuffer_attachment(ctx, &fb->attachment[BUFFER_INDEX_STENCIL], rb);
        rb->attached_ever = 1;
    } else {
        _vorn_remove_attachment(ctx, att);
        if (attachment == GL_DEPTH_STENCIL_ATTACHMENT)
            _vorn_remove_attachment(ctx, &fb->attachment[BUFFER_INDEX_STENCIL]);
    }
    fb->status = 0;
}

void _vorn_update_fbo_texture(gl_context_record *ctx, gl_tex_object *tex) {
    // Textures never attached to a framebuffer object stop here, which spares ordinary texture
    // uploads the walk over the whole table.
    if (tex == nullptr || !tex->render_to_texture) return;
    // Every framebuffer object of the share group, bound or not, in this context or another.
    texture_change change{ctx, tex};
    gl_name_table *table = ctx->shared->frame_buffers;
    // The table stays locked for the whole walk, so framebuffers cannot be added or removed
    // meanwhile. The change record lives on this stack frame and is needed only until the walk
    // ends.
    _vorn_HashLock(table);
    _vorn_HashForEachLocked(table, texture_changed_in_framebuffer, &change);
    _vorn_HashUnlock(table);
}

void _vorn_renew_texture_attachments(gl_context_record *ctx, gl_frame_buffer *fb) {
    // The exchange reads and clears the flag in one step, before the renewal: a change that
    // arrives during the loop raises it again and is not lost. If two contexts race, only one gets
    // the 1.
    if (fb == nullptr || fb->name == 0 || fb->textures_changed.exchange(0, std::memory_order_acq_rel) == 0) return;
    // Goes through the calling context's driver hooks, which the table walk deliberately leaves
    // alone.
    for (gl_fb_attachment &att : fb->attachment)
        if (att.type == GL_TEXTURE && att.renderbuffer != nullptr) _vorn_update_texture_wrapper(ctx, fb, &att);
}

// Only looks at the flag and leaves it set, so asking does not use up the renewal that
// _vorn_renew_texture_attachments performs.
bool _vorn_framebuffer_textures_changed(const gl_frame_buffer *fb) {
    return fb != nullptr && fb->name != 0 && fb->textures_changed.load(std::memory_order_acquire) != 0;
}

// ---- entry points ----

void GLAPIENTRY _vorn_FramebufferTexture1D(GLenum target, GLenum attachment, GLenum textarget, GLuint texture,
                                           GLint level) {
    gl_context_record *ctx = vorn_current();
    // The target selects a framebuffer bound in this context; null means the target is not one the
    // context accepts.
    gl_frame_buffer *fb = _vorn_framebuffer_for_target(ctx, target);
    if (fb == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "%s(invalid target %s)", "glFramebufferTexture1D", enum_name(target));
        return;
    }
    framebuffer_texture_dims(ctx, fb, 1, attachment, textarget, texture, level, 0, "glFramebufferTexture1D");
}

void GLAPIENTRY _vorn_FramebufferTexture2D(GLenum target, GLenum attachment, GLenum textarget, GLuint texture,
                                           GLint level) {
    gl_context_record *ctx = vorn_current();
    gl_frame_buffer *fb = _vorn_framebuffer_for_target(ctx, target);
    if (fb == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "%s(invalid target %s)", "glFramebufferTexture2D", enum_name(target));
        return;
    }
    // The 2D form also covers cube map faces, rectangle and multisample textures; it has no layer
    // parameter, so 0 is passed.
    framebuffer_texture_dims(ctx, fb, 2, attachment, textarget, texture, level, 0, "glFramebufferTexture2D");
}

void GLAPIENTRY _vorn_FramebufferTexture3D(GLenum target, GLenum attachment, GLenum textarget, GLuint texture,
                                           GLint level, GLint zoffset) {
    gl_context_record *ctx = vorn_current();
    gl_frame_buffer *fb = _vorn_framebuffer_for_target(ctx, target);
    if (fb == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "%s(invalid target %s)", "glFramebufferTexture3D", enum_name(target));
        return;
    }
    // Here zoffset is a real argument, and it is checked against the 3-D texture limit before it
    // is stored.
    framebuffer_texture_dims(ctx, fb, 3, attachment, textarget, texture, level, zoffset, "glFramebufferTexture3D");
}

void GLAPIENTRY _vorn_FramebufferTextureLayer(GLenum target, GLenum attachment, GLuint texture, GLint level,
                                              GLint layer) {
    gl_context_record *ctx = vorn_current();
    gl_frame_buffer *fb = _vorn_framebuffer_for_target(ctx, target);
    if (fb == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glFramebufferTextureLayer(invalid target %s)", enum_name(target));
        return;
    }
    framebuffer_texture_layer(ctx, fb, attachment, texture, level, layer, "glFramebufferTextureLayer");
}

void GLAPIENTRY _vorn_NamedFramebufferTextureLayer(GLuint framebuffer, GLenum attachment, GLuint texture, GLint level,
                                                   GLint layer) {
    gl_context_record *ctx = vorn_current();
    gl_frame_buffer *fb = _vorn_lookup_framebuffer_err(ctx, framebuffer, "glNamedFramebufferTextureLayer");
    // The named form differs only in how the framebuffer is found; a failed lookup returns without
    // a further error here.
    if (fb != nullptr) framebuffer_texture_layer(ctx, fb, attachment, texture, level, layer, "glNamedFramebufferTextureLayer");
}

void GLAPIENTRY _vorn_FramebufferTexture(GLenum target, GLenum attachment, GLuint texture, GLint level) {
    gl_context_record *ctx = vorn_current();
    // Checked before the target, so a context without geometry shaders gets GL_INVALID_OPERATION
    // whatever the arguments are.
    if (!vorn_has_geometry_shaders(ctx)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "unsupported function (glFramebufferTexture) called");
        return;
    }
    gl_frame_buffer *fb = _vorn_framebuffer_for_target(ctx, target);
    if (fb == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glFramebufferTexture(invalid target %s)", enum_name(target));
        return;
    }
    framebuffer_texture(ctx, fb, attachment, texture, level, "FramebufferTexture");
}

void GLAPIENTRY _vorn_NamedFramebufferTexture(GLuint framebuffer, GLenum attachment, GLuint texture, GLint level) {
    gl_context_record *ctx = vorn_current();
    if (!vorn_has_geometry_shaders(ctx)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "unsupported function (glNamedFramebufferTexture) called");
        return;
    }
    gl_frame_buffer *fb = _vorn_lookup_framebuffer_err(ctx, framebuffer, "glNamedFramebufferTexture");
    // Shares the checks of the bound form; only the caller name in the error texts differs.
    if (fb != nullptr) framebuffer_texture(ctx, fb, attachment, texture, level, "glNamedFramebufferTexture");
}

void GLAPIENTRY _vorn_FramebufferRenderbuffer(GLenum target, GLenum attachment, GLenum renderbuffertarget,
                                              GLuint renderbuffer) {
    gl_context_record *ctx = vorn_current();
    gl_frame_buffer *fb = _vorn_framebuffer_for_target(ctx, target);
    if (fb == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glFramebufferRenderbuffer(invalid target %s)", enum_name(target));
        return;
    }
    // Comes before the name lookup, so a wrong renderbuffertarget is reported even if the
    // renderbuffer name is bad too.
    if (renderbuffertarget != GL_RENDERBUFFER) {
        _vorn_record_error(ctx, GL_INVALID_ENUM,
                           "glFramebufferRenderbuffer(renderbuffertarget is not GL_RENDERBUFFER)");
        return;
    }
    gl_render_buffer *rb = nullptr;
    // Name 0 leaves the pointer null, which means detach. A null from a non-zero name is a failed
    // lookup and must return, or it would detach the current attachment.
    if (renderbuffer != 0) {
        rb = _vorn_lookup_renderbuffer_err(ctx, renderbuffer, "glFramebufferRenderbuffer");
        if (rb == nullptr) return;
    }
    _vorn_attach_renderbuffer(ctx, fb, attachment, rb, "glFramebufferRenderbuffer");
}

void GLAPIENTRY _vorn_NamedFramebufferRenderbuffer(GLuint framebuffer, GLenum attachment, GLenum renderbuffertarget,
                                                   GLuint renderbuffer) {
    gl_context_record *ctx = vorn_current();
    gl_frame_buffer *fb = _vorn_lookup_framebuffer_err(ctx, framebuffer, "glNamedFramebufferRenderbuffer");
    // A failed framebuffer lookup ends the call before renderbuffertarget is checked.
    if (fb == nullptr) return;
    if (renderbuffertarget != GL_RENDERBUFFER) {
        _vorn_record_error(ctx, GL_INVALID_ENUM,
                           "glNamedFramebufferRenderbuffer(renderbuffertarget is not GL_RENDERBUFFER)");
        return;
    }
    gl_render_buffer *rb = nullptr;
    if (renderbuffer != 0) {
        rb = _vorn_lookup_renderbuffer_err(ctx, renderbuffer, "glNamedFramebufferRenderbuffer");
        // Stops here for the same reason as in the bound form: going on with null would remove the
        // existing attachment.
        if (rb == nullptr) return;
    }
    _vorn_attach_renderbuffer(ctx, fb, attachment, rb, "glNamedFramebufferRenderbuffer");
}

void GLAPIENTRY _vorn_GetFramebufferAttachmentParameteriv(GLenum target, GLenum attachment, GLenum pname,
                                                          GLint *params) {
    gl_context_record *ctx = vorn_current();
    gl_frame_buffer *fb = _vorn_framebuffer_for_target(ctx, target);
    if (fb == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glGetFramebufferAttachmentParameteriv(invalid target %s)",
                           enum_name(target));
        return;
    }
    // The parameter query does the remaining checks, and it writes through params only when it has
    // an answer.
    _vorn_get_attachment_parameter(ctx, fb, attachment, pname, params, "glGetFramebufferAttachmentParameteriv");
}

void GLAPIENTRY _vorn_GetNamedFramebufferAttachmentParameteriv(GLuint framebuffer, GLenum attachment, GLenum pname,
                                                               GLint *params) {
    gl_context_record *ctx = vorn_current();
    const char *caller = "glGetNamedFramebufferAttachmentParameteriv";
    // Name 0 stands for the window system's draw framebuffer in this query, so it bypasses the
    // lookup by name.
    gl_frame_buffer *fb = framebuffer == 0 ? ctx->winsys_draw_buffer : _vorn_lookup_framebuffer_err(ctx, framebuffer, caller);
    if (fb != nullptr) _vorn_get_attachment_parameter(ctx, fb, attachment, pname, params, caller);
}
