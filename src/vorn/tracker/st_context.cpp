// Creation and destruction of the tracker context with its GL context, the driver-hook
// table, flush and finish, and the reset-status hook.
#include "vorn/tracker/st_context.h"

#include <mutex>
#include <stdlib.h>
#include <string.h>

#include "dispatch/install_context.h"
#include "pipe/p_context.h"
#include "pipe/p_driver.h"
#include "pipe/p_refcount.h"
#include "pipe/util/cso_binder.h"
#include "pipe/util/u_uploader.h"
#include "util/debug_options.h"
#include "util/scoped_lock.h"
#include "vorn/main/accum.h"
#include "vorn/main/context.h"
#include "vorn/main/dlist.h"
#include "vorn/main/hash.h"
#include "vorn/main/sampler.h"
#include "vorn/main/stage_program.h"
#include "vorn/main/version.h"
#include "vorn/tracker/st_atom.h"
#include "vorn/tracker/st_atom_updates.h"
#include "vorn/tracker/st_cb_blit.h"
#include "vorn/tracker/st_cb_bufferobjects.h"
#include "vorn/tracker/st_cb_clear.h"
#include "vorn/tracker/st_cb_drawpixels.h"
#include "vorn/tracker/st_cb_drawtex.h"
#include "vorn/tracker/st_cb_eglimage.h"
#include "vorn/tracker/st_cb_vdpau.h"
#include "vorn/tracker/st_cb_feedback.h"
#include "vorn/tracker/st_cb_perfmon.h"
#include "vorn/tracker/st_cb_queryobj.h"
#include "vorn/tracker/st_cb_readpixels.h"
#include "vorn/tracker/st_cb_texture.h"
#include "vorn/tracker/st_cb_strings.h"
#include "vorn/tracker/st_draw.h"
#include "vorn/tracker/st_extensions.h"
#include "vorn/tracker/st_format.h"
#include "vorn/tracker/st_framebuffer.h"
#include "vorn/tracker/st_program.h"
#include "vorn/tracker/st_renderbuffer.h"
#include "vorn/tracker/st_texture.h"
#include "vorn/vbo/vbo_context.h"

namespace {

// VORN_MVP_DP4, read once per process.
bool mvp_dp4() {
    // The value is read on the first call and kept, so changing the variable later in the process
    // has no effect. If two threads create contexts at once, one runs the lambda while the other
    // waits in call_once, so neither reads the flag before it is set.
    static std::once_flag once;
    static bool value;
    std::call_once(once, [] { value = debug_get_bool_option("VORN_MVP_DP4"); });
    return value;
}

// Work is submitted through st_flush_context before the front buffer is shown, because in the
// other order the window could be shown without the rendering just queued.
void st_Flush(gl_context_record *ctx) {
    st_tracker_context *st = ctx->st_context;
    st_flush_context(st, nullptr, 0);
    st_frame_buffer *fb = st_frame_buffer_of(ctx->draw_buffer);
    // With no tracker framebuffer behind the draw buffer there is no drawable to show, and the
    // flush above is all that is needed.
    if (fb == nullptr) return;
    gl_render_buffer *front = fb->base.attachment[BUFFER_INDEX_FRONT_LEFT].renderbuffer;
    if (front != nullptr && front->defined)
        fb->drawable->show_attachment(&st->iface, fb->drawable, ST_ATTACHMENT_FRONT_LEFT);
}

// Translates the driver's reset codes into GL's. Any other code, including 0, becomes 0, which is
// GL_NO_ERROR. The hook is installed only for drivers with PIPE_CAP_DEVICE_RESET_STATUS, so
// query_reset_status is not called on the others.
GLenum st_GetGraphicsResetStatus(gl_context_record *ctx) {
    switch (ctx->st_context->pipe->query_reset_status(ctx->st_context->pipe)) {
    case 1: return GL_GUILTY_CONTEXT_RESET_ARB;
    case 2: return GL_INNOCENT_CONTEXT_RESET_ARB;
    case 3: return GL_UNKNOWN_CONTEXT_RESET_ARB;
    default: return 0;
    }
}

// Serves both normal destruction and the failure paths of create_tracker_context, so it must
// accept a half-built tracker whose remaining fields are still zero from calloc. After
// st_destroy_context, vbo_context_destroy and st_pixel_release run here a second time, and both
// must tolerate that. The GL context and the pipe context are left to the caller.
void destroy_tracker_parts(st_tracker_context *st) {
    vbo_context_destroy(st->ctx);
    // A null binder means creation stopped early, before st_pixel_init was reached, so these three
    // releases are skipped. Otherwise they run while the binder still exists, which is why it is
    // freed near the end.
    if (st->cso != nullptr) st_clear_state_release(st);
    if (st->cso != nullptr) st_drawtex_release(st);
    if (st->cso != nullptr) st_pixel_release(st);
    st_feedback_release(st);
    st_perfmon_release(st);
    st_draw_release(st);
    // Uploaders can be null here: the index and constant ones are made only for drivers that
    // cannot read user memory for those buffers.
    if (st->vertex_uploader != nullptr) util_uploader_free(st->vertex_uploader);
    if (st->index_uploader != nullptr) util_uploader_free(st->index_uploader);
    if (st->constant_uploader != nullptr) util_uploader_free(st->constant_uploader);
    if (st->cso != nullptr) cso_binder_free(st->cso);
    free(st);
}

// Gives up the tracker's references to the bound surfaces. Every colour slot is walked, not just
// those in use, since setting an empty slot to null is harmless. The pipe context should already
// have been given empty render targets.
void release_framebuffer_state(st_tracker_context *st) {
    for (pipe_surface *&s : st->framebuffer.cbufs) pipe_surface_set_ref(&s, nullptr);
    pipe_surface_set_ref(&st->framebuffer.zsbuf, nullptr);
}

// Builds the tracker for a context the core has already set up. On failure it returns null with
// ctx->st_context cleared and its own parts freed, while ctx and pipe still belong to the caller.
st_tracker_context *create_tracker_context(gl_context_record *ctx, pipe_context *pipe,
                                           const st_config_options *options) {
    auto *st = static_cast<st_tracker_context *>(calloc(1, sizeof(st_tracker_context)));
    if (st == nullptr) return nullptr;
    if (options != nullptr) st->options = *options;
    st->ctx = ctx;
    st->vertex_limit = UINT32_MAX;
    // The link is made before the vertex module is created, so code reached from there can already
    // find the tracker. Each failure path below has to clear it again.
    ctx->st_context = st;
    st->pipe = pipe;
    // The vertex-array module: its immediate-mode store and the flush hooks; every draw it
    // makes comes to st_draw_prims.
    if (!vbo_context_create(ctx)) {
        // Only the zeroed record exists at this point, so a plain free is enough and
        // destroy_tracker_parts is not needed.
        ctx->st_context = nullptr;
        free(st);
        return nullptr;
    }
    ctx->vbo_context->draw_prims = st_draw_prims;
    // These fields give the core the tracker's own dirty bits, so that a change made in the core
    // can mark the dependent tracker state. A texture buffer change, for example, marks
    // ST_NEW_SAMPLER_VIEWS.
    ctx->array.driver_array_flag = ST_NEW_VERTEX_ARRAYS;
    ctx->buffers.driver_flags.uniform_buffer = ST_NEW_UNIFORM_BUFFER;
    ctx->buffers.driver_flags.texture_buffer = ST_NEW_SAMPLER_VIEWS;
    // A block moved to another binding point (glUniformBlockBinding) reads another buffer, and
    // new default tessellation levels are sent by their own atom.
    ctx->glsl.new_uniform_buffer_flag = ST_NEW_UNIFORM_BUFFER;
    ctx->glsl.new_default_tess_levels_flag = ST_NEW_TESS_STATE;
    // Everything starts dirty, because nothing has been sent to the new pipe context and the first
    // validation must send it all.
    st->dirty_core = ~0u;
    st->dirty = ~uint64_t{0};
    pipe_driver *driver = pipe->driver;
    st->vertex_uploader = util_uploader_new(pipe, 65536, 4, PIPE_BIND_VERTEX_BUFFER);
    // The index and constant uploaders stay null when the driver takes user memory directly.
    // Constant uploads use the driver's own offset alignment instead of the fixed 4 bytes used for
    // vertices and indices.
    if (!driver->query_cap(driver, PIPE_CAP_USER_INDEX_BUFFERS))
        st->index_uploader = util_uploader_new(pipe, 131072, 4, PIPE_BIND_INDEX_BUFFER);
    if (!driver->query_cap(driver, PIPE_CAP_USER_CONSTANT_BUFFERS))
        st->constant_uploader = util_uploader_new(
            pipe, 131072, static_cast<uint32_t>(driver->query_cap(driver, PIPE_CAP_CONSTANT_BUFFER_OFFSET_ALIGNMENT)),
            PIPE_BIND_CONSTANT_BUFFER);
    st->cso = cso_binder_new(pipe);
    st_clear_state_init(&st->clear);
    st_draw_setup(st);
    if (st->vertex_uploader == nullptr || st->cso == nullptr) {
        // The tracker is detached before its parts are freed, so the core teardown that
        // st_new_gl_context then runs sees a null st_context, not a dangling one.
        ctx->st_context = nullptr;
        destroy_tracker_parts(st);
        return nullptr;
    }
    st->prefer_blit_transfers = driver->query_cap(driver, PIPE_CAP_BLIT_TRANSFERS) != 0;
    st->has_time_elapsed = driver->query_cap(driver, PIPE_CAP_TIME_ELAPSED_QUERY) != 0;
    st->cap_texcoord_semantic = driver->query_cap(driver, PIPE_CAP_TEXCOORD_SEMANTIC) != 0;
    // Without NPOT support a 2D texture needs power-of-two sizes, so an internal 100x60 image
    // would not fit one. The rectangle target accepts such sizes but is addressed in texels, not
    // in 0 to 1 coordinates.
    st->internal_target = driver->query_cap(driver, PIPE_CAP_NPOT_TEXTURES) ? PIPE_TARGET_2D : PIPE_TARGET_RECT;
    if (!st_pixel_init(st)) {
        ctx->st_context = nullptr;
        destroy_tracker_parts(st);
        return nullptr;
    }
    ctx->maintain_tnl_program = 1;
    ctx->maintain_texenv_program = 1;
    // Limits are filled first because the extension setup takes them as input.
    st_init_limits(driver, &ctx->limits, &ctx->extensions);
    st_init_extensions(driver, &ctx->limits, &ctx->extensions, &st->options, ctx->have_dxtn_library != 0);
    st_perfmon_init(st);
    // A driver with unclamped colours that cannot clamp them itself has them clamped in the
    // shaders; a core context then offers no unclamped colours at all.
    if (driver->query_cap(driver, PIPE_CAP_VERTEX_COLOR_UNCLAMPED)) {
        // For example, a driver that can clamp vertex colours but not fragment colours gets 0 here
        // and 1 on the next line. In a core context that single 1 is enough to reset both flags
        // and withdraw ARB_color_buffer_float.
        st->clamp_vert_color_in_shader = !driver->query_cap(driver, PIPE_CAP_VERTEX_COLOR_CLAMPING);
        st->clamp_frag_color_in_shader = !driver->query_cap(driver, PIPE_CAP_FRAGMENT_COLOR_CLAMPING);
        if (ctx->api == API_OPENGL_CORE && (st->clamp_vert_color_in_shader || st->clamp_frag_color_in_shader)) {
            st->clamp_vert_color_in_shader = st->clamp_frag_color_in_shader = 0;
            ctx->extensions.ARB_color_buffer_float = 0;
        }
    }
    // The larger of the two point-size limits becomes the general one: 64 plain and 255
    // antialiased give 255.
    ctx->limits.max_point_size = ctx->limits.max_point_size > ctx->limits.max_point_size_aa
                                     ? ctx->limits.max_point_size
                                     : ctx->limits.max_point_size_aa;
    // The version is settled only after the limits and extensions have their final values,
    // including the ARB_color_buffer_float change above. A result of 0 means no version can be
    // offered for this API, and creation fails.
    _vorn_settle_version(ctx);
    if (ctx->version == 0) {
        ctx->st_context = nullptr;
        destroy_tracker_parts(st);
        return nullptr;
    }
    // The execute table, the entries of the begin/end table that stay callable between
    // glBegin and glEnd (copied from the filled execute table), and the save table.
    _vorn_install_dispatch_tables(ctx);
    dispatch_install_immediate_defaults(ctx, vbo_immediate_entries(ctx), &ctx->list.entry_table);
    return st;
}

}  // namespace

// Fills a table that the caller has zeroed, so a hook not assigned here or by the install helpers
// stays null.
void st_install_driver_hooks(pipe_driver *driver, gl_driver_hooks *h) {
    h->GetString = st_GetString;
    h->NotifyStateChange = st_note_dirty_state;
    h->Finish = st_Flush;
    h->Flush = st_Flush;
    h->Clear = st_Clear;
    h->Accum = _vorn_accum;
    h->MapRenderbufferRegion = st_MapRenderbufferRegion;
    h->UnmapRenderbufferRegion = st_UnmapRenderbufferRegion;
    st_install_program_hooks(h);
    h->Viewport = st_Viewport;
    h->DrawBuffers = st_DrawBuffers;
    h->ReadBuffer = st_ReadBuffer;
    h->NewRenderbuffer = st_NewRenderbuffer;
    h->BeginRenderToTexture = st_BeginRenderToTexture;
    h->EndRenderToTexture = st_EndRenderToTexture;
    h->CheckFramebufferSupport = st_CheckFramebufferSupport;
    h->NewSamplerObject = _vorn_new_sampler_object;
    h->DeleteSampler = _vorn_delete_sampler_object;
    st_install_buffer_hooks(h);
    st_install_texture_hooks(h);
    st_install_format_hooks(h);
    st_install_query_hooks(h);
    st_install_feedback_hooks(h);
    st_install_copy_image_hooks(h);
    st_install_perfmon_hooks(h);
    st_install_blit_hook(h);
    st_install_drawtex_hook(h);
    st_install_pixel_hooks(h);
    st_install_egl_image_hooks(h);
    st_install_vdpau_hooks(h);
    h->ReadPixels = st_ReadPixels;
    // A new context starts with no glBegin open.
    h->exec_primitive[0] = h->exec_primitive[1] = VORN_OUTSIDE_BEGIN_END;
    if (driver->query_cap(driver, PIPE_CAP_DEVICE_RESET_STATUS)) h->GetGraphicsResetStatus = st_GetGraphicsResetStatus;
}

// Creates the core context and its tracker as a pair and returns the tracker, from which the core
// context is reached through st->ctx. When this returns null the pipe context is untouched and
// still the caller's. After success it belongs to the tracker, and st_destroy_context destroys it.
st_tracker_context *st_new_gl_context(uint32_t api, pipe_context *pipe, const gl_visual_config *visual,
                                      st_tracker_context *shared, const st_config_options *options) {
    // The table lives on this stack frame, so the core must not keep its address after setup.
    gl_driver_hooks hooks{};
    st_install_driver_hooks(pipe->driver, &hooks);
    auto *ctx = static_cast<gl_context_record *>(calloc(1, sizeof(gl_context_record)));
    if (ctx == nullptr) return nullptr;
    if (!_vorn_setup_context(ctx, api, visual, shared != nullptr ? shared->ctx : nullptr, &hooks)) {
        free(ctx);
        return nullptr;
    }
    // Written after the core's setup, so that defaults filled in there cannot overwrite it.
    if (mvp_dp4()) ctx->limits.compiler_options[STAGE_VERTEX].mvp_with_dp4 = 1;
    st_tracker_context *st = create_tracker_context(ctx, pipe, options);
    if (st == nullptr) {
        _vorn_teardown_context(ctx);
        free(ctx);
        return nullptr;
    }
    return st;
}

namespace {

// The views this context made of shared textures go with it: no texture keeps a view whose
// context is gone.
void drop_context_views(st_tracker_context *st) {
    gl_context_record *ctx = st->ctx;
    // The context's own bindings are let go first, before the walk over the textures themselves.
    st_release_bound_sampler_views(st);
    if (ctx->shared == nullptr) return;
    // Held until the function returns, so it also covers the renderbuffer and framebuffer walks.
    // The lock order is therefore tex_mutex first, then a table's lock, and code holding a table
    // lock must not wait for tex_mutex.
    util_scoped_lock guard(&ctx->shared->tex_mutex);
    // The callbacks capture nothing, so they convert to plain function pointers. The tracker
    // reaches them through the user argument instead.
    auto drop = [](GLuint, void *data, void *user) {
        st_texture_drop_context_view(static_cast<st_tracker_context *>(user),
                                     st_tracker_texture_of(static_cast<gl_tex_object *>(data)));
    };
    // Each walk under its table lock: other contexts of the group make and delete objects
    // meanwhile.
    auto walk = [st](gl_name_table *table, gl_name_table_callback callback) {
        if (table == nullptr) return;
        _vorn_HashLock(table);
        _vorn_HashForEachLocked(table, callback, st);
        _vorn_HashUnlock(table);
    };
    walk(ctx->shared->tex_objects, drop);
    // Likewise the surfaces it made of shared renderbuffers, in their table and attached to
    // shared framebuffers (reserved names hold the core's placeholders, which have no surface).
    auto drop_surface = [](GLuint, void *data, void *user) {
        auto *rb = static_cast<gl_render_buffer *>(data);
        if (rb != _vorn_placeholder_renderbuffer)
            st_renderbuffer_drop_context_surface(static_cast<st_tracker_context *>(user), rb);
    };
    // A renderbuffer whose name was deleted can live on while a framebuffer still has it attached,
    // and the table walk would miss it. One that is both named and attached is visited twice, so
    // dropping its surface must be repeatable.
    auto drop_attached = [](GLuint, void *data, void *user) {
        auto *fb = static_cast<gl_frame_buffer *>(data);
        if (fb == _vorn_placeholder_framebuffer) return;
        for (gl_fb_attachment &a : fb->attachment)
            if (a.renderbuffer != nullptr && a.renderbuffer != _vorn_placeholder_renderbuffer)
                st_renderbuffer_drop_context_surface(static_cast<st_tracker_context *>(user), a.renderbuffer);
    };
    walk(ctx->shared->render_buffers, drop_surface);
    walk(ctx->shared->frame_buffers, drop_attached);
    // Default, placeholder and proxy textures are visited directly, as they are not reached by
    // name through the texture table. The proxies belong to this context, the other two to the
    // share group.
    for (uint32_t i = 0; i < NUM_TEXTURE_TARGETS; ++i) {
        for (gl_tex_object *obj : {ctx->shared->default_tex[i], ctx->shared->placeholder_tex[i], ctx->texture.proxy_tex[i]})
            if (obj != nullptr) st_texture_drop_context_view(st, st_tracker_texture_of(obj));
    }
}

}  // namespace

// Takes the tracker, its GL context and its pipe context down together. Both pointers are copied
// out first because st is freed before they are.
void st_destroy_context(st_tracker_context *st) {
    gl_context_record *ctx = st->ctx;
    pipe_context *pipe = st->pipe;
    // Mapped video surfaces are unmapped while the views and the vertex module still exist.
    _vorn_vdpau_finish(ctx);
    drop_context_views(st);
    // The last programs go first (their deletion frees variants through this context), then
    // this context's variants of shared programs; the core's teardown, whose hooks may still
    // reach the tracker, runs before the tracker's own parts are freed.
    for (gl_stage_program *&p : st->last_programs) _vorn_reference_program(ctx, &p, nullptr);
    st_pixel_release(st);
    st_destroy_all_variants(st);
    // The vertex-array module lets go of its buffers while the shared objects still exist.
    vbo_context_destroy(ctx);
    _vorn_teardown_context(ctx);
    // Empty render targets are bound before the surface references are dropped, so the pipe
    // context does not keep pointing at surfaces that may be freed.
    pipe_framebuffer_desc none{};
    pipe->set_render_targets(pipe, &none);
    release_framebuffer_state(st);
    // Cleared only now, since hooks called during the core's teardown still find the tracker
    // through it.
    ctx->st_context = nullptr;
    destroy_tracker_parts(st);
    // The pipe context goes after the tracker's parts, because the uploaders and the state binder
    // were created on it and are released through it.
    pipe->destroy_context(pipe);
    free(ctx);
}

// Pushes queued work down one layer at a time: stored vertices, then current attribute values,
// then cached bitmaps, and finally the pipe context's own commands. Anything still held above the
// pipe when it is flushed would be missing from the submission and from its fence. A null fence
// pointer means the caller does not want one.
void st_flush_context(st_tracker_context *st, pipe_fence_handle **fence, uint32_t flags) {
    gl_context_record *ctx = st->ctx;
    if (ctx->driver.pending_flush[0] & VORN_FLUSH_STORED_VERTICES)
        ctx->driver.FlushVertices(ctx, VORN_FLUSH_STORED_VERTICES);
    // The bits are read again here because the first FlushVertices call may have changed them.
    if (ctx->driver.pending_flush[0] & VORN_FLUSH_UPDATE_CURRENT)
        ctx->driver.FlushVertices(ctx, VORN_FLUSH_UPDATE_CURRENT);
    st_bitmap_cache_flush(st);
    st->pipe->flush_context(st->pipe, fence, flags);
}

// Flushes, then blocks without a time limit until the driver reports the fence reached.
void st_finish_context(st_tracker_context *st) {
    pipe_fence_handle *fence = nullptr;
    st_flush_context(st, &fence, 0);
    // If the driver hands back no fence there is nothing to wait on. Otherwise the reference
    // received from the flush is given up after the wait by assigning null, without which each
    // finish would leak a fence.
    if (fence != nullptr) {
        pipe_driver *driver = st->pipe->driver;
        driver->wait_fence(driver, fence, PIPE_TIMEOUT_INFINITE);
        driver->assign_fence(driver, &fence, nullptr);
    }
}
