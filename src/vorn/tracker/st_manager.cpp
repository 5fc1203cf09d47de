// The entry table offered to the window-system layer: context creation, binding with
// drawables, the current context, procedure lookup and the highest versions, and the public
// operations of every tracker context.
#include <stdlib.h>

#include "dispatch/current.h"
#include "dispatch/noop.h"
#include "dispatch/registry.h"
#include "pipe/p_context.h"
#include "pipe/format/u_format.h"
#include "pipe/p_driver.h"
#include "pipe/p_refcount.h"
#include "util/scoped_lock.h"
#include "vorn/main/context.h"
#include "vorn/main/debug_output.h"
#include "vorn/main/shared.h"
#include "vorn/main/texture_image.h"
#include "vorn/main/texture_object.h"
#include "vorn/main/version.h"
#include "vorn/tracker/st_api.h"
#include "vorn/tracker/st_cb_texture.h"
#include "vorn/tracker/st_context.h"
#include "vorn/tracker/st_extensions.h"
#include "vorn/tracker/st_format.h"
#include "vorn/tracker/st_framebuffer.h"

namespace {

// The cast holds because new_context hands out &st->iface: iface must stay the first member of
// st_tracker_context, or each public operation would work on a shifted pointer.
st_tracker_context *st_of(st_context_public *p) { return reinterpret_cast<st_tracker_context *>(p); }

// The table is a constant and owns nothing, so there is nothing to release here.
void shutdown(const st_entry_table *) {}

// Looks among the dynamic stubs, then the static ones, and last registers the name as a new entry
// point. A name that neither lookup knew can thus still yield a stub, so a non-null result does
// not prove that the function is implemented. The "gl" test reads name[1] only once name[0] has
// matched, so an empty string is refused without reading past its end.
void *lookup_proc(const st_entry_table *, const char *name) {
    if (name == nullptr || name[0] != 'g' || name[1] != 'l') return nullptr;
    if (dispatch_proc p = dispatch_dynamic_stub_by_name(name)) return reinterpret_cast<void *>(p);
    if (dispatch_proc p = dispatch_static_stub_by_name(name)) return reinterpret_cast<void *>(p);
    if (dispatch_dynamic_entry *e = dispatch_add_entry_point(name); e != nullptr && e->stub != nullptr)
        return reinterpret_cast<void *>(e->stub);
    return nullptr;
}

void public_destroy(st_context_public *p) { st_destroy_context(st_of(p)); }

// Only the end-of-frame bit is translated for the context flush, as 1 or 0. The front buffer is
// flushed after the context, and only on request.
void public_flush(st_context_public *p, uint32_t flags, pipe_fence_handle **fence) {
    st_tracker_context *st = st_of(p);
    st_flush_context(st, fence, (flags & ST_FLUSH_END_OF_FRAME) ? 1u : 0u);
    if (flags & ST_FLUSH_FRONT) st_flush_front(st);
}

// A window-system image (a pbuffer's colour texture) becomes level `level` of the texture bound
// to the kind's target on the active unit; a null texture empties that image.
bool public_bind_tex_image(st_context_public *p, uint32_t kind, int32_t level, pipe_format format,
                           pipe_resource *texture) {
    // Indexed by kind, so the order is part of the interface: 0 is 1D and 3 is rectangle, while 4
    // and above are refused below.
    constexpr GLenum targets[] = {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_RECTANGLE};
    if (kind >= sizeof targets / sizeof targets[0] || level < 0 ||
        static_cast<uint32_t>(level) >= VORN_MAX_TEXTURE_LEVELS)
        return false;
    gl_context_record *ctx = st_of(p)->ctx;
    const GLenum target = targets[kind];
    gl_tex_object *texobj = _vorn_get_current_tex_object(ctx, target);
    if (texobj == nullptr) return false;
    st_tracker_texture *obj = st_tracker_texture_of(texobj);
    // Held until the function returns, on the early exit too, so the stamp, the image and the
    // object's resource change together for the contexts sharing these textures.
    util_scoped_lock guard(&ctx->shared->tex_mutex);
    ++ctx->shared->texture_stamp;
    st_texture_become_surface_based(ctx, obj);
    gl_tex_image *image = _vorn_texture_image_obtain(ctx, texobj, target, level);
    if (image == nullptr) return false;
    // These stay zero when texture is null, and the object then records an empty base size.
    uint32_t width0 = 0, height0 = 0, depth0 = 0;
    if (texture != nullptr) {
        const util_format_desc *d = util_format_get_desc(format);
        // A format whose fourth swizzle is the constant one stores no alpha, so the image is
        // described as GL_RGB; otherwise an RGB or sRGB format gives GL_RGBA.
        const bool alpha = d != nullptr && d->swizzle[3] != PIPE_SWIZZLE_1 &&
                           (d->colorspace == UTIL_FORMAT_COLORSPACE_RGB || d->colorspace == UTIL_FORMAT_COLORSPACE_SRGB);
        _vorn_init_teximage_fields(ctx, image, static_cast<GLint>(texture->width), static_cast<GLint>(texture->height), 1,
                                   0, alpha ? GL_RGBA : GL_RGB, static_cast<uint32_t>(st_pipe_format_to_vorn(format)));
        // Level 0 of a chain whose level `level` has the texture's size.
        auto level0 = [level](uint32_t size) { return size <= 1 ? size : size << level; };
        // With level 2 and a texture 64 wide, level 0 is 64 << 2 = 256 wide. A size of 1 stays 1,
        // so a texture of depth 1 does not gain depth at higher levels.
        width0 = level0(texture->width);
        height0 = level0(texture->height);
        depth0 = level0(texture->depth);
    } else {
        ctx->driver.FreeTextureImageBuffer(ctx, image);
        _vorn_clear_teximage_fields(image);
    }
    // Runs for a null texture as well, where it drops the image's reference to its former
    // resource.
    pipe_resource_set_ref(&st_tracker_texture_image_of(image)->resource, texture);
    // The object samples the image's resource: the views of the old one go.
    pipe_resource_set_ref(&obj->resource, texture);
    st_texture_release_all_sampler_views(obj);
    obj->width0 = width0;
    obj->height0 = height0;
    obj->depth0 = depth0;
    obj->surface_format = format;
    // Both completeness results were worked out with the former image, so they are cleared and the
    // texture state is marked dirty.
    texobj->base_complete = texobj->mipmap_complete = 0;
    ctx->new_state |= DIRTY_TEXTURE;
    return true;
}

// The public operation names the destination first, while _vorn_copy_context_state takes the
// source first; the swap is deliberate.
void public_copy_state(st_context_public *dst, st_context_public *src, uint32_t mask) {
    _vorn_copy_context_state(st_of(src)->ctx, st_of(dst)->ctx, mask);
}

bool public_share_lists(st_context_public *p, st_context_public *other) {
    return _vorn_switch_shared_state(st_of(p)->ctx, st_of(other)->ctx);
}

// Refusal is reported through ok, not through the returned 0, so callers must test ok before using
// the value.
uint32_t api_for_profile(int32_t profile, bool *ok) {
    *ok = true;
    switch (profile) {
    case ST_PROFILE_DEFAULT: return API_OPENGL_COMPAT;
    case ST_PROFILE_OPENGL_CORE: return API_OPENGL_CORE;
    case ST_PROFILE_OPENGL_ES1: return API_OPENGLES;
    case ST_PROFILE_OPENGL_ES2: return API_OPENGLES2;
    default: *ok = false; return 0;
    }
}

// Bit n admits profile number n: 3 passes as 1 << 3 = 8 lies in the mask, 4 gives 16 and is
// refused. The same mask is published in the entry table.
constexpr uint32_t kProfileMask = 0xF;

st_context_public *new_context(const st_entry_table *, st_host *host, const st_context_request *req,
                               int32_t *error, st_context_public *shared) {
    // A profile outside the mask is refused with error 2 like any other unknown profile, so
    // that the caller never reads an error it did not get.
    if (req->profile < 0 || req->profile > 31 || !(kProfileMask & (1u << req->profile))) {
        *error = ST_CONTEXT_ERROR_BAD_API;
        return nullptr;
    }
    // The mask admits numbers and api_for_profile maps them; this second test catches a number the
    // mask admits but the switch does not know.
    bool ok;
    uint32_t api = api_for_profile(req->profile, &ok);
    if (!ok) {
        *error = ST_CONTEXT_ERROR_BAD_API;
        return nullptr;
    }
    // A forward-compatible desktop context of 3.0 or later has none of the deprecated
    // functions: it is a core context, as the version override's "3.0FC" makes one.
    if (api == API_OPENGL_COMPAT && (req->flags & ST_CONTEXT_FLAG_FORWARD_COMPATIBLE) && req->major >= 3)
        api = API_OPENGL_CORE;
    // A 3.1 request has no profile; GL lets it be met by a core context of 3.2 or later, and
    // the compatibility contexts here stop at 3.0.
    if (api == API_OPENGL_COMPAT && req->major == 3 && req->minor == 1) api = API_OPENGL_CORE;
    // Until st_new_gl_context succeeds the pipe context belongs to this function, which destroys
    // it on failure. Later failures call only st_destroy_context and must not destroy the pipe a
    // second time.
    pipe_context *pipe = host->driver->new_context(host->driver, nullptr);
    if (pipe == nullptr) {
        *error = ST_CONTEXT_ERROR_NO_MEMORY;
        return nullptr;
    }
    const gl_visual_config visual = st_visual_from_config(&req->visual);
    st_tracker_context *st = st_new_gl_context(api, pipe, &visual, shared != nullptr ? st_of(shared) : nullptr, &req->options);
    if (st == nullptr) {
        *error = ST_CONTEXT_ERROR_NO_MEMORY;
        pipe->destroy_context(pipe);
        return nullptr;
    }
    gl_context_record *ctx = st->ctx;
    if (req->flags & ST_CONTEXT_FLAG_DEBUG) {
        gl_debug_state *debug = _vorn_get_debug_state(ctx);
        if (debug == nullptr) {
            *error = ST_CONTEXT_ERROR_NO_MEMORY;
            st_destroy_context(st);
            return nullptr;
        }
        debug->debug_output = true;
        // Pairs with the successful _vorn_get_debug_state above; the null path returns without it.
        _vorn_release_debug_state(ctx);
        ctx->limits.context_flags |= GL_CONTEXT_FLAG_DEBUG_BIT;
    }
    if (req->flags & ST_CONTEXT_FLAG_FORWARD_COMPATIBLE) ctx->limits.context_flags |= GL_CONTEXT_FLAG_FORWARD_COMPATIBLE_BIT;
    if (req->flags & ST_CONTEXT_FLAG_ROBUST_ACCESS) ctx->limits.context_flags |= GL_CONTEXT_FLAG_ROBUST_ACCESS_BIT_ARB;
    if (req->flags & ST_CONTEXT_FLAG_RESET_NOTIFICATION) ctx->limits.reset_strategy = GL_LOSE_CONTEXT_ON_RESET_ARB;
    // A request for 1.0 accepts whatever version was made. Others compare as major * 10 + minor:
    // 3.2 needs at least 32, and a 3.1 request turned into a core context is met by 33.
    if ((req->major > 1 || req->minor > 0) &&
        ctx->version < static_cast<uint32_t>(req->major * 10 + req->minor)) {
        *error = ST_CONTEXT_ERROR_BAD_VERSION;
        st_destroy_context(st);
        return nullptr;
    }
    // get_param is optional; a host without it leaves viewport invalidation off.
    st->invalidate_on_viewport = host->get_param != nullptr && host->get_param(host, 0) != 0;
    // The caller receives a pointer into st itself, so it stays valid until its destroy operation
    // runs.
    st_context_public *p = &st->iface;
    p->destroy = public_destroy;
    p->flush = public_flush;
    p->bind_tex_image = public_bind_tex_image;
    p->copy_state = public_copy_state;
    p->share_lists = public_share_lists;
    p->cso = st->cso;
    p->pipe = st->pipe;
    p->host = host;
    *error = ST_CONTEXT_SUCCESS;
    return p;
}

// The context's window-system framebuffer when it wraps this drawable, with one more
// reference; else a new one (one reference).
st_frame_buffer *framebuffer_for(st_tracker_context *st, gl_frame_buffer *current, st_drawable *drawable) {
    st_frame_buffer *fb = st_frame_buffer_of(current);
    if (fb != nullptr && fb->drawable == drawable) {
        // Starting from null, the call releases nothing and adds one reference. The local pointer
        // then goes away, but the count stays for the caller to drop.
        gl_frame_buffer *ref = nullptr;
        _vorn_framebuffer_set_ref(&ref, &fb->base);
        return fb;
    }
    return st_frame_buffer_create(st, drawable);
}

// A null context means release. Otherwise each drawable is resolved to a framebuffer, validated
// and made current, and the references taken on the way are dropped at the end.
bool bind_context(const st_entry_table *, st_context_public *p, st_drawable *draw_d, st_drawable *read_d) {
    dispatch_check_multithread();
    if (p == nullptr) {
        gl_context_record *cur = vorn_current();
        // The flush must come before the current context is cleared below. It is skipped for a
        // context without window-system buffers or with another release behaviour.
        if (cur != nullptr && (cur->winsys_draw_buffer != nullptr || cur->winsys_read_buffer != nullptr) &&
            cur->limits.context_release_behavior == GL_CONTEXT_RELEASE_BEHAVIOR_FLUSH)
            _vorn_flush_context(cur);
        dispatch_check_multithread();
        dispatch_set_current_context(nullptr);
        dispatch_set_current_table(nullptr);
        return true;
    }
    st_tracker_context *st = st_of(p);
    gl_context_record *ctx = st->ctx;
    st_frame_buffer *draw = framebuffer_for(st, ctx->winsys_draw_buffer, draw_d);
    st_frame_buffer *read = nullptr;
    // One drawable used for both roles shares one framebuffer. It takes a second reference because
    // the loop at the end drops one for draw and one for read.
    if (read_d == draw_d) {
        if (draw != nullptr) {
            gl_frame_buffer *ref = nullptr;
            _vorn_framebuffer_set_ref(&ref, &draw->base);
            read = draw;
        }
    } else {
        read = framebuffer_for(st, ctx->winsys_read_buffer, read_d);
    }
    bool result;
    if (draw != nullptr && read != nullptr) {
        st_frame_buffer_validate(draw, st);
        if (read != draw) st_frame_buffer_validate(read, st);
        result = _vorn_make_current(ctx, &draw->base, &read->base);
        // Only framebuffers that were bound rebuild the framebuffer state.
        if (result) {
            // One less than the present stamps makes the saved values differ, so the check that
            // follows sees both framebuffers as changed even if they were bound before.
            st->draw_stamp = draw->stamp - 1;
            st->read_stamp = read->stamp - 1;
            st_frame_buffer_check_stamps(st, draw, read);
        }
    } else {
        // If either framebuffer is absent, neither is used: both roles get the incomplete
        // framebuffer.
        result = _vorn_make_current(ctx, _vorn_incomplete_framebuffer, _vorn_incomplete_framebuffer);
    }
    // Runs whether or not the binding succeeded. When draw and read are the same, the list names
    // it twice, matching its two references.
    for (st_frame_buffer *fb : {draw, read})
        if (fb != nullptr) {
            gl_frame_buffer *ref = &fb->base;
            _vorn_framebuffer_set_ref(&ref, nullptr);
        }
    return result;
}

st_context_public *current_context(const st_entry_table *) {
    gl_context_record *ctx = vorn_current();
    return ctx != nullptr && ctx->st_context != nullptr ? &ctx->st_context->iface : nullptr;
}

// Asks the driver about each API directly, so no context has to exist; all four outputs are
// written.
void max_versions(const st_entry_table *, st_host *host, const st_config_options *options, int32_t *core,
                  int32_t *compat, int32_t *es1, int32_t *es2) {
    *core = st_max_version_for_api(host->driver, options, API_OPENGL_CORE);
    *compat = st_max_version_for_api(host->driver, options, API_OPENGL_COMPAT);
    *es1 = st_max_version_for_api(host->driver, options, API_OPENGLES);
    *es2 = st_max_version_for_api(host->driver, options, API_OPENGLES2);
}

// The initialisers are positional, so their order must follow the fields of st_entry_table.
constexpr st_entry_table kEntryTable = {
    "Vorn 11.0.7", 0, kProfileMask, 1, shutdown, max_versions, lookup_proc, new_context, bind_context, current_context,
};

}  // namespace

// The table has static storage: callers may keep the pointer and must not free it.
const st_entry_table *st_get_entry_table() { return &kEntryTable; }
