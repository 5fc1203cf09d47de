// Renderbuffer objects: the renderable-format table, names, binding, storage and parameter
// queries, by target and by name.
#include <algorithm>

#include "dispatch/dispatch_protos.h"
#include "vorn/main/context.h"
#include "vorn/main/enums.h"
#include "vorn/main/errors.h"
#include "vorn/main/fbobject.h"
#include "vorn/main/format_classes.h"
#include "vorn/main/formats.h"
#include "vorn/main/hash.h"
#include "vorn/main/hint.h"
#include "vorn/main/shared.h"
#include "util/scoped_lock.h"

namespace {

// When a renderbuffer internal format is renderable.
enum class rb_gate : uint8_t {
    // Opens for every context, so only formats that all the supported APIs accept belong here.
    always,
    desktop,
    desktop_or_es3,
    // Desktop contexts pass through the ARB_ES2_compatibility flag, ES contexts without it.
    es_or_es2_compat,
    es,
    // The version half applies to desktop and ES alike; the extension half counts in the
    // compatibility profile only.
    version30_or_compat_depth_float,
    desktop_rg,
    // Wider than desktop_rg: ES2 contexts pass too, provided the driver exposes the red/green
    // formats. It covers the 8-bit normalized R8 and RG8, while the 16-bit ones stay desktop only.
    not_es1_rg,
    rg_float_or_es3,
    float_or_es3,
    desktop_float,
    compat_float_fbo,
    packed_float_or_es3,
    compat_fbo,
    version30_or_rg_integer,
    version30_or_integer,
    desktop_integer,
    // Separate from the other integer gates because GL_RGB10_A2UI depends on its own extension,
    // ARB_texture_rgb10_a2ui, and not on EXT_texture_integer.
    rgb10_a2ui_or_es3,
    compat_integer_fbo,
    desktop_snorm,
    compat_snorm_fbo,
};

// One accepted internal format, the base format it reduces to, and the condition under which a
// context may use it.
struct rb_format_row {
    GLenum internal_format;
    // Kept in the renderbuffer once storage is allocated. The size queries use it to decide which
    // channels the application may see, so it must name the channels that were asked for, not
    // those the driver happens to store.
    GLenum base_format;
    rb_gate gate;
};

// The lookup stops at the first row with a matching internal format, even when that row's gate is
// closed. Each format therefore needs a single row, and a condition with several alternatives has
// to be one gate: a second row for the same format would never be reached.
constexpr rb_format_row kRenderbufferFormats[] = {
    {GL_STENCIL_INDEX8, GL_STENCIL_INDEX, rb_gate::always},
    {GL_STENCIL_INDEX, GL_STENCIL_INDEX, rb_gate::desktop},
    {GL_STENCIL_INDEX1, GL_STENCIL_INDEX, rb_gate::desktop},
    {GL_STENCIL_INDEX4, GL_STENCIL_INDEX, rb_gate::desktop},
    {GL_STENCIL_INDEX16, GL_STENCIL_INDEX, rb_gate::desktop},
    {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, rb_gate::always},
    {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, rb_gate::always},
    {GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT, rb_gate::desktop},
    {GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT, rb_gate::desktop},
    {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, rb_gate::always},
    {GL_DEPTH_STENCIL, GL_DEPTH_STENCIL, rb_gate::desktop},
    {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, rb_gate::version30_or_compat_depth_float},
    {GL_DEPTH32F_STENCIL8, GL_DEPTH_STENCIL, rb_gate::version30_or_compat_depth_float},
    {GL_RGBA4, GL_RGBA, rb_gate::always},
    {GL_RGB5_A1, GL_RGBA, rb_gate::always},
    {GL_RGBA8, GL_RGBA, rb_gate::always},
    {GL_BGRA8_EXT, GL_RGBA, rb_gate::es},
    {GL_BGRA_EXT, GL_RGBA, rb_gate::es},
    {GL_RGBA, GL_RGBA, rb_gate::desktop},
    {GL_RGBA2, GL_RGBA, rb_gate::desktop},
    {GL_RGBA12, GL_RGBA, rb_gate::desktop},
    {GL_RGBA16, GL_RGBA, rb_gate::desktop},
    {GL_RGB10_A2, GL_RGBA, rb_gate::desktop_or_es3},
    {GL_SRGB8_ALPHA8, GL_RGBA, rb_gate::desktop_or_es3},
    {GL_RGB8, GL_RGB, rb_gate::always},
    {GL_RGB, GL_RGB, rb_gate::desktop},
    {GL_R3_G3_B2, GL_RGB, rb_gate::desktop},
    {GL_RGB4, GL_RGB, rb_gate::desktop},
    {GL_RGB5, GL_RGB, rb_gate::desktop},
    {GL_RGB10, GL_RGB, rb_gate::desktop},
    {GL_RGB12, GL_RGB, rb_gate::desktop},
    {GL_RGB16, GL_RGB, rb_gate::desktop},
    {GL_SRGB8, GL_RGB, rb_gate::desktop},
    {GL_RGB565, GL_RGB, rb_gate::es_or_es2_compat},
    {GL_RED, GL_RED, rb_gate::desktop_rg},
    {GL_R16, GL_RED, rb_gate::desktop_rg},
    {GL_R8, GL_RED, rb_gate::not_es1_rg},
    {GL_RG, GL_RG, rb_gate::desktop_rg},
    {GL_RG16, GL_RG, rb_gate::desktop_rg},
    {GL_RG8, GL_RG, rb_gate::not_es1_rg},
    {GL_R16F, GL_RED, rb_gate::rg_float_or_es3},
    {GL_R32F, GL_RED, rb_gate::rg_float_or_es3},
    {GL_RG16F, GL_RG, rb_gate::rg_float_or_es3},
    {GL_RG32F, GL_RG, rb_gate::rg_float_or_es3},
    {GL_RGBA16F, GL_RGBA, rb_gate::float_or_es3},
    {GL_RGBA32F, GL_RGBA, rb_gate::float_or_es3},
    {GL_RGB16F, GL_RGB, rb_gate::desktop_float},
    {GL_RGB32F, GL_RGB, rb_gate::desktop_float},
    {GL_ALPHA16F_ARB, GL_ALPHA, rb_gate::compat_float_fbo},
    {GL_ALPHA32F_ARB, GL_ALPHA, rb_gate::compat_float_fbo},
    {GL_LUMINANCE16F_ARB, GL_LUMINANCE, rb_gate::compat_float_fbo},
    {GL_LUMINANCE32F_ARB, GL_LUMINANCE, rb_gate::compat_float_fbo},
    {GL_LUMINANCE_ALPHA16F_ARB, GL_LUMINANCE_ALPHA, rb_gate::compat_float_fbo},
    {GL_LUMINANCE_ALPHA32F_ARB, GL_LUMINANCE_ALPHA, rb_gate::compat_float_fbo},
    {GL_INTENSITY16F_ARB, GL_INTENSITY, rb_gate::compat_float_fbo},
    {GL_INTENSITY32F_ARB, GL_INTENSITY, rb_gate::compat_float_fbo},
    {GL_R11F_G11F_B10F, GL_RGB, rb_gate::packed_float_or_es3},
    {GL_ALPHA, GL_ALPHA, rb_gate::compat_fbo},
    {GL_ALPHA4, GL_ALPHA, rb_gate::compat_fbo},
    {GL_ALPHA8, GL_ALPHA, rb_gate::compat_fbo},
    {GL_ALPHA12, GL_ALPHA, rb_gate::compat_fbo},
    {GL_ALPHA16, GL_ALPHA, rb_gate::compat_fbo},
    {GL_LUMINANCE, GL_LUMINANCE, rb_gate::compat_fbo},
    {GL_LUMINANCE4, GL_LUMINANCE, rb_gate::compat_fbo},
    {GL_LUMINANCE8, GL_LUMINANCE, rb_gate::compat_fbo},
    {GL_LUMINANCE12, GL_LUMINANCE, rb_gate::compat_fbo},
    {GL_LUMINANCE16, GL_LUMINANCE, rb_gate::compat_fbo},
    {GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, rb_gate::compat_fbo},
    {GL_LUMINANCE4_ALPHA4, GL_LUMINANCE_ALPHA, rb_gate::compat_fbo},
    {GL_LUMINANCE6_ALPHA2, GL_LUMINANCE_ALPHA, rb_gate::compat_fbo},
    {GL_LUMINANCE8_ALPHA8, GL_LUMINANCE_ALPHA, rb_gate::compat_fbo},
    {GL_LUMINANCE12_ALPHA4, GL_LUMINANCE_ALPHA, rb_gate::compat_fbo},
    {GL_LUMINANCE12_ALPHA12, GL_LUMINANCE_ALPHA, rb_gate::compat_fbo},
    {GL_LUMINANCE16_ALPHA16, GL_LUMINANCE_ALPHA, rb_gate::compat_fbo},
    {GL_INTENSITY, GL_INTENSITY, rb_gate::compat_fbo},
    {GL_INTENSITY4, GL_INTENSITY, rb_gate::compat_fbo},
    {GL_INTENSITY8, GL_INTENSITY, rb_gate::compat_fbo},
    {GL_INTENSITY12, GL_INTENSITY, rb_gate::compat_fbo},
    {GL_INTENSITY16, GL_INTENSITY, rb_gate::compat_fbo},
    {GL_R8I, GL_RED, rb_gate::version30_or_rg_integer},
    {GL_R8UI, GL_RED, rb_gate::version30_or_rg_integer},
    {GL_R16I, GL_RED, rb_gate::version30_or_rg_integer},
    {GL_R16UI, GL_RED, rb_gate::version30_or_rg_integer},
    {GL_R32I, GL_RED, rb_gate::version30_or_rg_integer},
    {GL_R32UI, GL_RED, rb_gate::version30_or_rg_integer},
    {GL_RG8I, GL_RG, rb_gate::version30_or_rg_integer},
    {GL_RG8UI, GL_RG, rb_gate::version30_or_rg_integer},
    {GL_RG16I, GL_RG, rb_gate::version30_or_rg_integer},
    {GL_RG16UI, GL_RG, rb_gate::version30_or_rg_integer},
    {GL_RG32I, GL_RG, rb_gate::version30_or_rg_integer},
    {GL_RG32UI, GL_RG, rb_gate::version30_or_rg_integer},
    {GL_RGBA8I, GL_RGBA, rb_gate::version30_or_integer},
    {GL_RGBA8UI, GL_RGBA, rb_gate::version30_or_integer},
    {GL_RGBA16I, GL_RGBA, rb_gate::version30_or_integer},
    {GL_RGBA16UI, GL_RGBA, rb_gate::version30_or_integer},
    {GL_RGBA32I, GL_RGBA, rb_gate::version30_or_integer},
    {GL_RGBA32UI, GL_RGBA, rb_gate::version30_or_integer},
    {GL_RGB8I, GL_RGB, rb_gate::desktop_integer},
    {GL_RGB8UI, GL_RGB, rb_gate::desktop_integer},
    {GL_RGB16I, GL_RGB, rb_gate::desktop_integer},
    {GL_RGB16UI, GL_RGB, rb_gate::desktop_integer},
    {GL_RGB32I, GL_RGB, rb_gate::desktop_integer},
    {GL_RGB32UI, GL_RGB, rb_gate::desktop_integer},
    {GL_RGB10_A2UI, GL_RGBA, rb_gate::rgb10_a2ui_or_es3},
    {GL_ALPHA8I_EXT, GL_ALPHA, rb_gate::compat_integer_fbo},
    {GL_ALPHA8UI_EXT, GL_ALPHA, rb_gate::compat_integer_fbo},
    {GL_ALPHA16I_EXT, GL_ALPHA, rb_gate::compat_integer_fbo},
    {GL_ALPHA16UI_EXT, GL_ALPHA, rb_gate::compat_integer_fbo},
    {GL_ALPHA32I_EXT, GL_ALPHA, rb_gate::compat_integer_fbo},
    {GL_ALPHA32UI_EXT, GL_ALPHA, rb_gate::compat_integer_fbo},
    {GL_LUMINANCE8I_EXT, GL_LUMINANCE, rb_gate::compat_integer_fbo},
    {GL_LUMINANCE8UI_EXT, GL_LUMINANCE, rb_gate::compat_integer_fbo},
    {GL_LUMINANCE16I_EXT, GL_LUMINANCE, rb_gate::compat_integer_fbo},
    {GL_LUMINANCE16UI_EXT, GL_LUMINANCE, rb_gate::compat_integer_fbo},
    {GL_LUMINANCE32I_EXT, GL_LUMINANCE, rb_gate::compat_integer_fbo},
    {GL_LUMINANCE32UI_EXT, GL_LUMINANCE, rb_gate::compat_integer_fbo},
    {GL_LUMINANCE_ALPHA8I_EXT, GL_LUMINANCE_ALPHA, rb_gate::compat_integer_fbo},
    {GL_LUMINANCE_ALPHA8UI_EXT, GL_LUMINANCE_ALPHA, rb_gate::compat_integer_fbo},
    {GL_LUMINANCE_ALPHA16I_EXT, GL_LUMINANCE_ALPHA, rb_gate::compat_integer_fbo},
    {GL_LUMINANCE_ALPHA16UI_EXT, GL_LUMINANCE_ALPHA, rb_gate::compat_integer_fbo},
    {GL_LUMINANCE_ALPHA32I_EXT, GL_LUMINANCE_ALPHA, rb_gate::compat_integer_fbo},
    {GL_LUMINANCE_ALPHA32UI_EXT, GL_LUMINANCE_ALPHA, rb_gate::compat_integer_fbo},
    {GL_INTENSITY8I_EXT, GL_INTENSITY, rb_gate::compat_integer_fbo},
    {GL_INTENSITY8UI_EXT, GL_INTENSITY, rb_gate::compat_integer_fbo},
    {GL_INTENSITY16I_EXT, GL_INTENSITY, rb_gate::compat_integer_fbo},
    {GL_INTENSITY16UI_EXT, GL_INTENSITY, rb_gate::compat_integer_fbo},
    {GL_INTENSITY32I_EXT, GL_INTENSITY, rb_gate::compat_integer_fbo},
    {GL_INTENSITY32UI_EXT, GL_INTENSITY, rb_gate::compat_integer_fbo},
    {GL_RED_SNORM, GL_RED, rb_gate::desktop_snorm},
    {GL_R8_SNORM, GL_RED, rb_gate::desktop_snorm},
    {GL_R16_SNORM, GL_RED, rb_gate::desktop_snorm},
    {GL_RG_SNORM, GL_RG, rb_gate::desktop_snorm},
    {GL_RG8_SNORM, GL_RG, rb_gate::desktop_snorm},
    {GL_RG16_SNORM, GL_RG, rb_gate::desktop_snorm},
    {GL_RGB_SNORM, GL_RGB, rb_gate::desktop_snorm},
    {GL_RGB8_SNORM, GL_RGB, rb_gate::desktop_snorm},
    {GL_RGB16_SNORM, GL_RGB, rb_gate::desktop_snorm},
    {GL_RGBA_SNORM, GL_RGBA, rb_gate::desktop_snorm},
    {GL_RGBA8_SNORM, GL_RGBA, rb_gate::desktop_snorm},
    {GL_RGBA16_SNORM, GL_RGBA, rb_gate::desktop_snorm},
    {GL_ALPHA_SNORM, GL_ALPHA, rb_gate::compat_snorm_fbo},
    {GL_ALPHA8_SNORM, GL_ALPHA, rb_gate::compat_snorm_fbo},
    {GL_ALPHA16_SNORM, GL_ALPHA, rb_gate::compat_snorm_fbo},
    {GL_LUMINANCE_SNORM, GL_LUMINANCE, rb_gate::desktop_snorm},
    {GL_LUMINANCE8_SNORM, GL_LUMINANCE, rb_gate::desktop_snorm},
    {GL_LUMINANCE16_SNORM, GL_LUMINANCE, rb_gate::desktop_snorm},
    {GL_LUMINANCE_ALPHA_SNORM, GL_LUMINANCE_ALPHA, rb_gate::desktop_snorm},
    {GL_LUMINANCE8_ALPHA8_SNORM, GL_LUMINANCE_ALPHA, rb_gate::desktop_snorm},
    {GL_LUMINANCE16_ALPHA16_SNORM, GL_LUMINANCE_ALPHA, rb_gate::desktop_snorm},
    {GL_INTENSITY_SNORM, GL_INTENSITY, rb_gate::desktop_snorm},
    {GL_INTENSITY8_SNORM, GL_INTENSITY, rb_gate::desktop_snorm},
    {GL_INTENSITY16_SNORM, GL_INTENSITY, rb_gate::desktop_snorm},
};

// Answers for the context as it is at the time of the call, from its API, version and extension
// flags; nothing is cached. An extension flag alone is often not enough, since a driver may set it
// in a context whose API does not offer those formats, which is why most cases pair it with an API
// test.
bool gate_open(const gl_context_record *ctx, rb_gate gate) {
    const gl_extensions &e = ctx->extensions;
    const bool desktop = vorn_is_desktop(ctx);
    const bool compat = ctx->api == API_OPENGL_COMPAT;
    // ES2 and ES3 contexts share one API value, so the version has to tell them apart; 30 stands
    // for 3.0.
    const bool es3 = ctx->api == API_OPENGLES2 && ctx->version >= 30;
    switch (gate) {
    case rb_gate::always: return true;
    case rb_gate::desktop: return desktop;
    case rb_gate::desktop_or_es3: return desktop || es3;
    case rb_gate::es: return vorn_is_gles(ctx);
    case rb_gate::es_or_es2_compat: return vorn_is_gles(ctx) || e.ARB_ES2_compatibility;
    // There is no API test on the version, so desktop 3.0 and ES 3.0 both pass. A compatibility
    // context at 2.1 passes only with ARB_depth_buffer_float.
    case rb_gate::version30_or_compat_depth_float: return ctx->version >= 30 || (compat && e.ARB_depth_buffer_float);
    case rb_gate::desktop_rg: return desktop && e.ARB_texture_rg;
    // ES3 gets no shortcut here: it needs the ARB_texture_rg flag like ES2 and desktop.
    case rb_gate::not_es1_rg: return ctx->api != API_OPENGLES && e.ARB_texture_rg;
    case rb_gate::rg_float_or_es3: return (desktop && e.ARB_texture_rg && e.ARB_texture_float) || es3;
    case rb_gate::float_or_es3: return (desktop && e.ARB_texture_float) || es3;
    case rb_gate::desktop_float: return desktop && e.ARB_texture_float;
    case rb_gate::compat_float_fbo: return compat && e.ARB_texture_float && e.ARB_framebuffer_object;
    case rb_gate::packed_float_or_es3: return (desktop && e.EXT_packed_float) || es3;
    case rb_gate::compat_fbo: return compat && e.ARB_framebuffer_object;
    case rb_gate::version30_or_rg_integer:
        // Below 3.0 the single and dual channel integer formats need both extensions, one for the
        // channel layout and one for the integer type. The RGBA integer formats below need only
        // the second.
        return ctx->version >= 30 || (desktop && e.ARB_texture_rg && e.EXT_texture_integer);
    case rb_gate::version30_or_integer: return ctx->version >= 30 || (desktop && e.EXT_texture_integer);
    case rb_gate::desktop_integer: return desktop && e.EXT_texture_integer;
    case rb_gate::rgb10_a2ui_or_es3: return (desktop && e.ARB_texture_rgb10_a2ui) || es3;
    case rb_gate::compat_integer_fbo: return compat && e.EXT_texture_integer && e.ARB_framebuffer_object;
    case rb_gate::desktop_snorm: return desktop && e.EXT_texture_snorm;
    case rb_gate::compat_snorm_fbo: return compat && e.EXT_texture_snorm && e.ARB_framebuffer_object;
    }
    // The switch has no default, so a compiler can warn when a new gate lacks a case. A value that
    // matches no case counts as closed, which makes the format not renderable.
    return false;
}

// Creates a renderbuffer and stores it under the name holding the shared and table locks;
// the table's entry is its first reference.
gl_render_buffer *_vorn_allocate_renderbuffer(gl_context_record *ctx, GLuint name, const char *caller) {
    // The driver's own constructor is preferred, so that it can return a larger object of its own;
    // the default one serves drivers that install no hook.
    gl_render_buffer *rb = ctx->driver.NewRenderbuffer != nullptr ? ctx->driver.NewRenderbuffer(ctx, name)
                                                                   : _vorn_renderbuffer_new_default(ctx, name);
    // On failure nothing is stored, so the name keeps whatever entry it had in the table, be it
    // none or the placeholder.
    if (rb == nullptr) {
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "%s", caller);
        return nullptr;
    }
    // The count is set before the object is published in the table. Relaxed order is enough
    // because no other thread can reach the object yet, and the locks taken below make the write
    // visible to those that find it later.
    rb->ref_count.store(1, std::memory_order_relaxed);
    util_scoped_lock shared(&ctx->shared->lock);
    _vorn_HashLock(ctx->shared->render_buffers);
    _vorn_HashStoreUnlocked(ctx->shared->render_buffers, name, rb);
    _vorn_HashUnlock(ctx->shared->render_buffers);
    return rb;
}

// Shared body of both bind entries. A name reserved by glGenRenderbuffers has the placeholder in
// the table and gets its real object here, on first bind. allow_user_names decides what happens to
// a name that was never generated: true creates an object for it, false makes it an error.
void bind_renderbuffer(GLenum target, GLuint name, bool allow_user_names) {
    gl_context_record *ctx = vorn_current();
    if (target != GL_RENDERBUFFER) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glBindRenderbufferEXT(target)");
        return;
    }
    // Zero is the unbind request. It needs no lookup, and so no shared lock.
    if (name == 0) {
        _vorn_renderbuffer_set_ref(&ctx->bound_renderbuffer, nullptr);
        return;
    }
    // Find, create and store under one lock: two contexts binding a new name make one object.
    util_scoped_lock shared(&ctx->shared->lock);
    gl_render_buffer *rb = _vorn_lookup_renderbuffer(ctx, name);
    // Only a missing entry is refused. The placeholder passes this test, because its presence
    // proves that the name was generated.
    if (rb == nullptr && !allow_user_names) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glBindRenderbuffer(buffer)");
        return;
    }
    // Storing the new object under the same name replaces the placeholder, so a later bind from
    // any context of the share group finds the real object.
    if (rb == nullptr || rb == _vorn_placeholder_renderbuffer) rb = _vorn_allocate_renderbuffer(ctx, name, "glBindRenderbufferEXT");
    // Rebinding the current object skips the reference count work.
    if (ctx->bound_renderbuffer != rb) _vorn_renderbuffer_set_ref(&ctx->bound_renderbuffer, rb);
}

// Reserves n consecutive names. With objects set, each name gets a real renderbuffer at once;
// otherwise it gets the placeholder, and bind_renderbuffer creates the object later.
void create_renderbuffers(GLsizei n, GLuint *names, bool objects) {
    gl_context_record *ctx = vorn_current();
    const char *caller = objects ? "glCreateRenderbuffers" : "glGenRenderbuffers";
    if (n < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(n<0)", caller);
        return;
    }
    // Tested before any name is taken, so a call with nowhere to write its result reserves
    // nothing.
    if (names == nullptr || n == 0) return;
    gl_name_table *table = ctx->shared->render_buffers;
    // Held from the search for free names until the last one is stored. If it were dropped in
    // between, another context could be handed the same block.
    util_scoped_lock shared(&ctx->shared->lock);
    const GLuint first = _vorn_HashFindFreeKeyBlock(table, static_cast<GLuint>(n));
    for (GLsizei i = 0; i < n; ++i) {
        // The block is contiguous: with n = 3 and first = 5 the caller receives 5, 6 and 7.
        const GLuint name = first + static_cast<GLuint>(i);
        names[i] = name;
        if (objects) {
            // _vorn_allocate_renderbuffer takes the shared lock again; it is recursive.
            (void)_vorn_allocate_renderbuffer(ctx, name, caller);
        } else {
            _vorn_HashLock(table);
            // All reserved names share this one placeholder object, so it has to be recognised by
            // its address and must not be treated as a renderbuffer with state of its own.
            _vorn_HashStoreUnlocked(table, name, _vorn_placeholder_renderbuffer);
            _vorn_HashUnlock(table);
        }
    }
}

// Callback for the walk over the framebuffer table, with the renderbuffer passed as user. It
// clears the stored status of a framebuffer that has the renderbuffer attached, since a
// completeness result found with the old storage no longer holds.
void _vorn_invalidate_framebuffers_using(GLuint, void *data, void *user) {
    auto *fb = static_cast<gl_frame_buffer *>(data);
    // Reserved names have only the placeholder behind them, and name 0 marks a framebuffer the
    // application did not create; neither can hold an application's attachment.
    if (fb == nullptr || fb == _vorn_placeholder_framebuffer || fb->name == 0) return;
    for (const gl_fb_attachment &att : fb->attachment) {
        if (att.type == GL_RENDERBUFFER && att.renderbuffer == user) {
            // The status belongs to the framebuffer as a whole, so the first matching attachment
            // settles it, even if the renderbuffer is attached at both depth and stencil.
            fb->status = 0;
            return;
        }
    }
}

// Resolves the target for the storage entries that work on the current binding. A null result
// means the error has already been recorded, so callers just return. The target is judged first: a
// wrong target gives GL_INVALID_ENUM even when nothing is bound.
gl_render_buffer *bound_renderbuffer(gl_context_record *ctx, GLenum target, const char *caller) {
    if (target != GL_RENDERBUFFER) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "%s(target)", caller);
        return nullptr;
    }
    if (ctx->bound_renderbuffer == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(no renderbuffer bound)", caller);
        return nullptr;
    }
    return ctx->bound_renderbuffer;
}

// Counterpart of bound_renderbuffer for the entries that take a name. A name that was generated
// but never bound counts as invalid here, because only the placeholder stands behind it. The
// pointer comes without a reference of its own.
gl_render_buffer *named_renderbuffer(gl_context_record *ctx, GLuint name, const char *caller) {
    gl_render_buffer *rb = _vorn_lookup_renderbuffer(ctx, name);
    if (rb == nullptr || rb == _vorn_placeholder_renderbuffer) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(invalid renderbuffer %u)", caller, name);
        return nullptr;
    }
    return rb;
}


// Common to the query by target and the query by name. On an unknown or unavailable pname it
// records GL_INVALID_ENUM and leaves *value untouched.
void _vorn_get_renderbuffer_parameter(gl_context_record *ctx, const gl_render_buffer *rb, GLenum pname, GLint *value,
                                      const char *caller) {
    switch (pname) {
    case GL_RENDERBUFFER_WIDTH: *value = static_cast<GLint>(rb->width); return;
    case GL_RENDERBUFFER_HEIGHT: *value = static_cast<GLint>(rb->height); return;
    case GL_RENDERBUFFER_INTERNAL_FORMAT: *value = static_cast<GLint>(rb->internal_format); return;
    case GL_RENDERBUFFER_SAMPLES:
        // The sample count can be queried only where multisampled renderbuffers are part of the
        // API. Elsewhere the case breaks out to the same error as an unknown pname.
        if ((vorn_is_desktop(ctx) && ctx->extensions.ARB_framebuffer_object) ||
            (ctx->api == API_OPENGLES2 && ctx->version >= 30)) {
            *value = static_cast<GLint>(rb->samples);
            return;
        }
        break;
    // The base format is asked first because the driver may store more channels than were
    // requested. If a GL_RGB8 renderbuffer is kept in a format with 8 alpha bits, its base format
    // GL_RGB has no alpha, so the alpha size is reported as 0 and not 8.
    case GL_RENDERBUFFER_RED_SIZE: case GL_RENDERBUFFER_GREEN_SIZE: case GL_RENDERBUFFER_BLUE_SIZE:
    case GL_RENDERBUFFER_ALPHA_SIZE: case GL_RENDERBUFFER_DEPTH_SIZE: case GL_RENDERBUFFER_STENCIL_SIZE:
        *value = _vorn_base_format_has_channel(rb->base_format, pname)
                     ? _vorn_get_format_bits(static_cast<int32_t>(rb->format), pname)
                     : 0;
        return;
    default: break;
    }
    _vorn_record_error(ctx, GL_INVALID_ENUM, "%s(invalid pname=%s)", caller, enum_name(pname));
}

}  // namespace

// Returns 0 both for a format that is not in the table and for one whose gate is closed, so
// callers can't tell the two apart. For example, GL_RGBA16F in an ES3 context gives GL_RGBA, while
// GL_RGB16F there gives 0, because its gate asks for a desktop context.
GLenum _vorn_renderbuffer_base_format(const gl_context_record *ctx, GLenum internal_format) {
    for (const rb_format_row &r : kRenderbufferFormats)
        if (r.internal_format == internal_format) return gate_open(ctx, r.gate) ? r.base_format : 0;
    return 0;
}

// May return the placeholder, so a caller that needs a real object has to compare against it as
// well as against null. It adds no reference: the pointer is good only as long as the table or
// another holder keeps the object alive.
gl_render_buffer *_vorn_lookup_renderbuffer(gl_context_record *ctx, GLuint name) {
    if (name == 0) return nullptr;
    return static_cast<gl_render_buffer *>(_vorn_HashFind(ctx->shared->render_buffers, name));
}

// Lookup for callers that need a real object: null and the placeholder both become
// GL_INVALID_OPERATION with the caller's name in the message, and a null return means the error is
// already recorded.
gl_render_buffer *_vorn_lookup_renderbuffer_err(gl_context_record *ctx, GLuint name, const char *caller) {
    gl_render_buffer *rb = _vorn_lookup_renderbuffer(ctx, name);
    if (rb == nullptr || rb == _vorn_placeholder_renderbuffer) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(non-existent renderbuffer %u)", caller, name);
        return nullptr;
    }
    return rb;
}

// All storage entries end here. Every argument is checked before anything is changed, so a call
// with a bad format, size or sample count leaves the renderbuffer as it was. Running out of memory
// is different: the old storage is given up by then.
void _vorn_renderbuffer_storage(gl_context_record *ctx, gl_render_buffer *rb, GLenum internal_format,
                                GLsizei width, GLsizei height, GLsizei samples, const char *caller) {
    const GLenum base = _vorn_renderbuffer_base_format(ctx, internal_format);
    if (base == 0) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "%s(internalFormat=%s)", caller, enum_name(internal_format));
        return;
    }
    // Zero and the limit itself are both accepted: with a limit of 4096, a width of 4096 passes
    // and 4097 is an error.
    if (width < 0 || width > ctx->limits.max_renderbuffer_size) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(invalid width %d)", caller, width);
        return;
    }
    if (height < 0 || height > ctx->limits.max_renderbuffer_size) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(invalid height %d)", caller, height);
        return;
    }
    // Entries without a samples argument pass this marker. It means no multisampling and skips the
    // sample count check, whereas a 0 given by the application through a multisample entry is
    // still validated.
    if (samples == VORN_SINGLE_SAMPLE_MARKER) {
        samples = 0;
    } else {
        if (samples < 0) {
            _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(samples)", caller);
            return;
        }
        // The validator returns the GL error to raise, or 0 if the count is acceptable for this
        // format; the error code is passed on unchanged.
        if (const GLenum err = _vorn_validate_sample_count(ctx, GL_RENDERBUFFER, internal_format, samples)) {
            _vorn_record_error(ctx, err, "%s(samples)", caller);
            return;
        }
    }
    // Vertices still queued were issued against the old storage, so they have to be drawn before
    // it is replaced.
    vorn_flush_stored_vertices(ctx);
    ctx->new_state |= DIRTY_BUFFERS;
    const GLuint w = static_cast<GLuint>(width), h = static_cast<GLuint>(height), s = static_cast<GLuint>(samples);
    // Asking again for identical storage keeps the present allocation. After a failed allocation
    // this test can't match, because internal_format is then 0 and no row of the table has that
    // value, so a retry does reach the driver.
    if (rb->internal_format == internal_format && rb->width == w && rb->height == h && rb->samples == s) return;

    // Cleared so that the format of the old storage can't be mistaken for that of the new one. The
    // sample count is set before the hook runs, since it is not among the hook's arguments and can
    // be read only from the object.
    rb->format = VORN_FORMAT_NONE;
    rb->samples = s;
    // Width and height are not written here on success: the hook has to store them in the object,
    // along with the format it chose. The early return above and the size queries both rely on
    // that.
    if (rb->alloc_storage != nullptr && rb->alloc_storage(ctx, rb, internal_format, w, h)) {
        rb->internal_format = internal_format;
        rb->base_format = base;
    } else {
        // A failed allocation leaves no storage: never old storage under the new size.
        rb->width = rb->height = 0;
        rb->format = VORN_FORMAT_NONE;
        rb->internal_format = 0;
        rb->base_format = 0;
        rb->samples = 0;
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "%s", caller);
    }
    // Under the table lock: other threads of the share group create and delete framebuffers.
    if (rb->attached_ever) {
        _vorn_HashLock(ctx->shared->frame_buffers);
        _vorn_HashForEachLocked(ctx->shared->frame_buffers, _vorn_invalidate_framebuffers_using, rb);
        _vorn_HashUnlock(ctx->shared->frame_buffers);
    }
}

// True only once an object exists: a name from glGenRenderbuffers that was never bound still has
// the placeholder and gives GL_FALSE, while one from glCreateRenderbuffers gives GL_TRUE at once.
// Name 0 gives GL_FALSE without an error.
GLboolean GLAPIENTRY _vorn_IsRenderbuffer(GLuint renderbuffer) {
    gl_context_record *ctx = vorn_current();
    if (vorn_inside_begin_end(ctx)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "Inside glBegin/glEnd");
        return GL_FALSE;
    }
    gl_render_buffer *rb = _vorn_lookup_renderbuffer(ctx, renderbuffer);
    return rb != nullptr && rb != _vorn_placeholder_renderbuffer ? GL_TRUE : GL_FALSE;
}

// ES lets the application pick its own names, so an unknown name creates an object there; on
// desktop it must have been generated first.
void GLAPIENTRY _vorn_BindRenderbuffer(GLenum target, GLuint renderbuffer) {
    bind_renderbuffer(target, renderbuffer, vorn_is_gles(vorn_current()));
}

// The EXT version of the call accepts names chosen by the application in every API.
void GLAPIENTRY _vorn_BindRenderbufferEXT(GLenum target, GLuint renderbuffer) {
    bind_renderbuffer(target, renderbuffer, true);
}

// Only reserves the names; the objects come into being at first bind.
void GLAPIENTRY _vorn_GenRenderbuffers(GLsizei n, GLuint *renderbuffers) {
    create_renderbuffers(n, renderbuffers, false);
}

// The objects exist on return, so the named entries accept these names without a bind first.
void GLAPIENTRY _vorn_CreateRenderbuffers(GLsizei n, GLuint *renderbuffers) {
    create_renderbuffers(n, renderbuffers, true);
}

// Deleting frees the name at once, but the object lives on while others refer to it, such as
// another context's binding or a framebuffer that is not bound here. The references of this
// context go first, then the table entry, then the table's own reference, which therefore keeps
// the object alive during the earlier steps.
void GLAPIENTRY _vorn_DeleteRenderbuffers(GLsizei n, const GLuint *renderbuffers) {
    gl_context_record *ctx = vorn_current();
    if (n < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glDeleteRenderbuffers(n < 0)");
        return;
    }
    // Queued vertices may still render to a renderbuffer that is about to be detached, so they are
    // drawn first.
    vorn_flush_stored_vertices(ctx);
    ctx->new_state |= DIRTY_BUFFERS;
    if (renderbuffers == nullptr) return;
    for (GLsizei i = 0; i < n; ++i) {
        gl_render_buffer *rb = _vorn_lookup_renderbuffer(ctx, renderbuffers[i]);
        // Zero, unknown names and repeats are skipped silently. For the list {7, 7} the first
        // round removes 7 from the table and the second finds nothing.
        if (rb == nullptr) continue;
        if (rb != _vorn_placeholder_renderbuffer) {
            if (ctx->bound_renderbuffer == rb) _vorn_renderbuffer_set_ref(&ctx->bound_renderbuffer, nullptr);
            // Only the bound framebuffers let go of it; others keep their attachments.
            gl_frame_buffer *draw = ctx->draw_buffer, *read = ctx->read_buffer;
            if (draw != nullptr && draw->name != 0) _vorn_detach_from_framebuffer(ctx, draw, rb);
            // One framebuffer is often bound for both drawing and reading; the comparison keeps it
            // from being processed twice. Name 0 is left out, as its buffers are not attachments
            // made by the application.
            if (read != nullptr && read != draw && read->name != 0) _vorn_detach_from_framebuffer(ctx, read, rb);
        }
        {
            // Reserved names are removed as well, so they become free again. The inner scope ends
            // the lock before the reference is dropped, so destroying the object does not happen
            // under it.
            util_scoped_lock shared(&ctx->shared->lock);
            _vorn_HashRemove(ctx->shared->render_buffers, renderbuffers[i]);
        }
        if (rb != _vorn_placeholder_renderbuffer) {
            // The local pointer takes over the reference that the table entry stood for, and
            // setting it to null releases that reference. The placeholder is excluded because
            // reserving a name took no reference on it.
            gl_render_buffer *table_ref = rb;
            _vorn_renderbuffer_set_ref(&table_ref, nullptr);
        }
    }
}

// Works on the current binding and asks for single-sample storage by passing the marker in place
// of a count.
void GLAPIENTRY _vorn_RenderbufferStorage(GLenum target, GLenum internalformat, GLsizei width, GLsizei height) {
    gl_context_record *ctx = vorn_current();
    if (gl_render_buffer *rb = bound_renderbuffer(ctx, target, "glRenderbufferStorage"))
        _vorn_renderbuffer_storage(ctx, rb, internalformat, width, height, VORN_SINGLE_SAMPLE_MARKER,
                                   "glRenderbufferStorage");
}

// Here the count comes from the application, so even 0 goes through validation; if accepted, it is
// stored as 0, the same as for glRenderbufferStorage.
void GLAPIENTRY _vorn_RenderbufferStorageMultisample(GLenum target, GLsizei samples, GLenum internalformat,
                                                     GLsizei width, GLsizei height) {
    gl_context_record *ctx = vorn_current();
    if (gl_render_buffer *rb = bound_renderbuffer(ctx, target, "glRenderbufferStorageMultisample"))
        _vorn_renderbuffer_storage(ctx, rb, internalformat, width, height, samples, "glRenderbufferStorageMultisample");
}

// Addresses the object by name and leaves the current binding alone.
void GLAPIENTRY _vorn_NamedRenderbufferStorage(GLuint renderbuffer, GLenum internalformat, GLsizei width,
                                               GLsizei height) {
    gl_context_record *ctx = vorn_current();
    if (gl_render_buffer *rb = named_renderbuffer(ctx, renderbuffer, "glNamedRenderbufferStorage"))
        _vorn_renderbuffer_storage(ctx, rb, internalformat, width, height, VORN_SINGLE_SAMPLE_MARKER,
                                   "glNamedRenderbufferStorage");
}

// Same path as the multisample call by target, with only the way of finding the object changed.
void GLAPIENTRY _vorn_NamedRenderbufferStorageMultisample(GLuint renderbuffer, GLsizei samples, GLenum internalformat,
                                                          GLsizei width, GLsizei height) {
    gl_context_record *ctx = vorn_current();
    if (gl_render_buffer *rb = named_renderbuffer(ctx, renderbuffer, "glNamedRenderbufferStorageMultisample"))
        _vorn_renderbuffer_storage(ctx, rb, internalformat, width, height, samples,
                                   "glNamedRenderbufferStorageMultisample");
}

// Gives the bound renderbuffer the storage of an EGL image. Extension, target and binding are
// checked in that order, and the image handle itself is left to the driver hook. The queued
// vertices are flushed first, as in _vorn_renderbuffer_storage, because the storage under them is
// about to change.
void GLAPIENTRY _vorn_EGLImageTargetRenderbufferStorageOES(GLenum target, GLeglImageOES image) {
    gl_context_record *ctx = vorn_current();
    if (!ctx->extensions.OES_EGL_image) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glEGLImageTargetRenderbufferStorageOES(unsupported)");
        return;
    }
    if (target != GL_RENDERBUFFER) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "EGLImageTargetRenderbufferStorageOES");
        return;
    }
    if (ctx->bound_renderbuffer == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "EGLImageTargetRenderbufferStorageOES");
        return;
    }
    vorn_flush_stored_vertices(ctx);
    ctx->new_state |= DIRTY_BUFFERS;
    if (ctx->driver.EGLImageTargetRenderbufferStorage != nullptr)
        ctx->driver.EGLImageTargetRenderbufferStorage(ctx, ctx->bound_renderbuffer, image);
}

// Checks target and binding itself, then shares the pname handling with the query by name. On an
// error params is not written.
void GLAPIENTRY _vorn_GetRenderbufferParameteriv(GLenum target, GLenum pname, GLint *params) {
    gl_context_record *ctx = vorn_current();
    if (target != GL_RENDERBUFFER) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glGetRenderbufferParameterivEXT(target)");
        return;
    }
    if (ctx->bound_renderbuffer == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glGetRenderbufferParameterivEXT(no renderbuffer bound)");
        return;
    }
    _vorn_get_renderbuffer_parameter(ctx, ctx->bound_renderbuffer, pname, params, "glGetRenderbufferParameteriv");
}

// Needs a real object: a name that was only reserved has no parameters to report and gives
// GL_INVALID_OPERATION, as an unknown name does.
void GLAPIENTRY _vorn_GetNamedRenderbufferParameteriv(GLuint renderbuffer, GLenum pname, GLint *params) {
    gl_context_record *ctx = vorn_current();
    gl_render_buffer *rb = _vorn_lookup_renderbuffer(ctx, renderbuffer);
    if (rb == nullptr || rb == _vorn_placeholder_renderbuffer) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glGetNamedRenderbufferParameteriv(invalid renderbuffer %i)",
                           static_cast<int>(renderbuffer));
        return;
    }
    _vorn_get_renderbuffer_parameter(ctx, rb, pname, params, "glGetNamedRenderbufferParameteriv");
}
