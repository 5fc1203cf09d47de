// glClear and the glClearBuffer family: validation, the buffer mask and the driver's clear.
#include <cstring>

#include "vorn/main/enums.h"
#include "vorn/main/clear.h"
#include "vorn/main/ff_api.h"
#include "vorn/main/ff_common.h"
#include "vorn/main/formats.h"
#include "vorn/main/framebuffer.h"
#include "vorn/main/state_update.h"

namespace {

// Turns clear requests into one bit mask of buffers and hands that mask to the driver's Clear
// hook. glClear works from the clear values already in the context and leaves out colour and depth
// buffers whose writes are off; the glClearBuffer forms put the call's value into the context for
// the length of one driver call. Both pick colour buffers the same way: a draw-buffer slot gives
// an enum, the enum gives bits, and bits of absent buffers are dropped. Vertices are flushed
// first, and pending state is applied before the draw framebuffer is read. The named forms wrap
// the others in a temporary framebuffer binding.
enum : uint32_t {
    BUFFER_FRONT_LEFT = 1u << 0,
    BUFFER_BACK_LEFT = 1u << 1,
    BUFFER_FRONT_RIGHT = 1u << 2,
    BUFFER_BACK_RIGHT = 1u << 3,
    BUFFER_DEPTH = 1u << 4,
    BUFFER_STENCIL = 1u << 5,
    BUFFER_ACCUM = 1u << 6,
};

// Runs first in glClear and in each glClearBuffer form, so that geometry still held back goes out
// ahead of the clear. Flushed later, earlier draws could land on top of the cleared buffer.
void flush_both(gl_context_record *ctx) {
    vorn_flush_stored_vertices(ctx);
    vorn_flush_current(ctx);
}

void update(gl_context_record *ctx) {
    if (ctx->new_state != 0) _vorn_update_state(ctx);
}

// The colour buffers that exist: a framebuffer object's attached colour slots, or the
// window-system buffers of the draw framebuffer's visual.
uint32_t present_color_buffers(const gl_context_record *ctx) {
    const gl_frame_buffer *fb = ctx->draw_buffer;
    if (fb == nullptr) return 0;
    if (fb->name != 0) {
        uint32_t attached = 0;
        for (uint32_t i = BUFFER_INDEX_COLOR0; i < BUFFER_INDEX_COUNT; ++i)
            if (fb->attachment[i].renderbuffer != nullptr) attached |= 1u << i;
        return attached;
    }
    // Front left counts as present in every window. Double buffering adds bit 1, stereo adds bit
    // 2, and bit 3 needs both: a single-buffered stereo window gives 0x5, a double-buffered stereo
    // one 0xF.
    uint32_t bits = BUFFER_FRONT_LEFT;
    if (fb->visual.double_buffer) bits |= BUFFER_BACK_LEFT;
    if (fb->visual.stereo) bits |= BUFFER_FRONT_RIGHT | (fb->visual.double_buffer ? uint32_t{BUFFER_BACK_RIGHT} : 0u);
    return bits;
}

// Translates a buffer enum to bits, then keeps those that exist, so 0 means there is nothing to
// clear and is not an error. GL_FRONT_AND_BACK on a double-buffered window without stereo starts
// as 0xF and ends as 0x3. GL_NONE falls to the default case and gives 0 too.
uint32_t mask_for_enum(const gl_context_record *ctx, GLenum buffer) {
    const uint32_t present = present_color_buffers(ctx);
    uint32_t m;
    switch (buffer) {
    case GL_FRONT: m = BUFFER_FRONT_LEFT | BUFFER_FRONT_RIGHT; break;
    // On a single-buffered desktop window this yields 0xA, which the final AND with 0x1 reduces to
    // 0; the same window under ES yields 0x1.
    case GL_BACK:
        // OpenGL ES calls the only buffer of a single-buffered window GL_BACK.
        m = vorn_is_gles(ctx) && ctx->draw_buffer->name == 0 && !ctx->draw_buffer->visual.double_buffer
                ? BUFFER_FRONT_LEFT
                : BUFFER_BACK_LEFT | BUFFER_BACK_RIGHT;
        break;
    case GL_LEFT: m = BUFFER_FRONT_LEFT | BUFFER_BACK_LEFT; break;
    case GL_RIGHT: m = BUFFER_FRONT_RIGHT | BUFFER_BACK_RIGHT; break;
    case GL_FRONT_AND_BACK: m = 0xF; break;
    case GL_FRONT_LEFT: m = BUFFER_FRONT_LEFT; break;
    case GL_BACK_LEFT: m = BUFFER_BACK_LEFT; break;
    case GL_FRONT_RIGHT: m = BUFFER_FRONT_RIGHT; break;
    case GL_BACK_RIGHT: m = BUFFER_BACK_RIGHT; break;
    default:
        // Uses the bit numbering of present_color_buffers, so attachment n survives the final AND
        // when that slot has a renderbuffer.
        m = buffer >= GL_COLOR_ATTACHMENT0 && buffer < GL_COLOR_ATTACHMENT0 + VORN_MAX_COLOR_ATTACHMENTS
                ? 1u << (BUFFER_INDEX_COLOR0 + (buffer - GL_COLOR_ATTACHMENT0))
                : 0;
        break;
    }
    return m & present;
}

// The draw-buffer enum of slot i: a framebuffer object's own, the saved state for the window.
GLenum draw_buffer_enum(const gl_context_record *ctx, uint32_t i) {
    const gl_frame_buffer *fb = ctx->draw_buffer;
    // A slot past the framebuffer object's own array reads as GL_NONE, which mask_for_enum turns
    // into an empty mask; the slot limits that callers apply are those of the context, not of this
    // array.
    if (fb != nullptr && fb->name != 0) return i < VORN_MAX_FB_DRAW_BUFFERS ? fb->color_draw_buffer[i] : GLenum{GL_NONE};
    return ctx->color.draw_buffer[i];
}

// Clamps the context's limit to the range 1 to VORN_MAX_DRAW_BUFFER_SLOTS, so slot loops stay
// within the range _vorn_color_buffer_writes_enabled accepts, and a limit of 0 or less still
// leaves slot 0.
uint32_t max_draw_buffers(const gl_context_record *ctx) {
    const int32_t n = ctx->limits.max_draw_buffers;
    if (n <= 0) return 1;
    return static_cast<uint32_t>(n) < VORN_MAX_DRAW_BUFFER_SLOTS ? static_cast<uint32_t>(n) : VORN_MAX_DRAW_BUFFER_SLOTS;
}

}  // namespace

// A write mask counts only for channels the buffer stores. With an RGB renderbuffer and a mask
// enabling alpha alone, the alpha size is 0, the result is false, and glClear leaves the slot out.
bool _vorn_color_buffer_writes_enabled(gl_context_record *ctx, uint32_t i) {
    if (i >= VORN_MAX_DRAW_BUFFER_SLOTS || ctx->draw_buffer == nullptr) return false;
    if (mask_for_enum(ctx, draw_buffer_enum(ctx, i)) == 0) return false;
    const gl_frame_buffer *fb = ctx->draw_buffer;
    const uint8_t *m = ctx->color.color_mask[i];
    // The channels of this draw buffer's own renderbuffer: the attachments of a framebuffer
    // object may differ in format from one another. Luminance feeds red, green and blue,
    // intensity all four.
    const gl_render_buffer *rb = i < fb->num_color_draw_buffers ? fb->color_draw_buffers[i] : nullptr;
    if (rb != nullptr) {
        const int32_t f = static_cast<int32_t>(rb->format);
        const int lum = _vorn_get_format_bits(f, GL_TEXTURE_LUMINANCE_SIZE);
        const int inten = _vorn_get_format_bits(f, GL_TEXTURE_INTENSITY_SIZE);
        const bool present[4] = {_vorn_get_format_bits(f, GL_RED_BITS) + lum + inten > 0,
                                 _vorn_get_format_bits(f, GL_GREEN_BITS) + lum + inten > 0,
                                 _vorn_get_format_bits(f, GL_BLUE_BITS) + lum + inten > 0,
                                 _vorn_get_format_bits(f, GL_ALPHA_BITS) + inten > 0};
        return (m[0] && present[0]) || (m[1] && present[1]) || (m[2] && present[2]) || (m[3] && present[3]);
    }
    // With no renderbuffer recorded for this slot, the channel sizes of the framebuffer's visual
    // decide.
    const gl_visual_config &v = fb->visual;
    return (m[0] && v.red_bits > 0) || (m[1] && v.green_bits > 0) || (m[2] && v.blue_bits > 0) ||
           (m[3] && v.alpha_bits > 0);
}

// The signed result keeps two outcomes apart: -1 for a slot number outside the limit, 0 for a
// valid slot that selects no existing buffer. Test for -1 before casting to unsigned, where it
// would read as all bits set.
int32_t _vorn_color_buffer_mask_for_drawbuffer(gl_context_record *ctx, GLint drawbuffer) {
    if (drawbuffer < 0 || static_cast<uint32_t>(drawbuffer) >= max_draw_buffers(ctx)) return -1;
    return static_cast<int32_t>(mask_for_enum(ctx, draw_buffer_enum(ctx, static_cast<uint32_t>(drawbuffer))));
}

void GLAPIENTRY _vorn_Clear(GLbitfield mask) {
    gl_context_record *ctx = vorn_current();
    flush_both(ctx);
    const GLbitfield known = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_ACCUM_BUFFER_BIT;
    // One unknown bit rejects the whole call: 0x4001 contains the valid colour bit 0x4000, yet
    // nothing is cleared.
    if (mask & ~known) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glClear(0x%x)", mask);
        return;
    }
    if ((mask & GL_ACCUM_BUFFER_BIT) && !ff_is_compat(ctx)) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glClear(GL_ACCUM_BUFFER_BIT)");
        return;
    }
    // Has to precede the reads of status and visual below, so that they reflect state changes
    // still pending.
    update(ctx);
    gl_frame_buffer *fb = ctx->draw_buffer;
    if (fb != nullptr && fb->status != GL_FRAMEBUFFER_COMPLETE) {
        _vorn_record_error(ctx, GL_INVALID_FRAMEBUFFER_OPERATION, "glClear(incomplete framebuffer)");
        return;
    }
    // Discard and the non-rendering modes turn the clear into a silent no-op, but only after the
    // checks above, so a bad call still records its error.
    if (ctx->rasterizer_discard || ctx->feedback.render_mode != GL_RENDER) return;
    if (!ctx->depth.depth_mask) mask &= ~GL_DEPTH_BUFFER_BIT;
    uint32_t buffers = 0;
    if (fb != nullptr) {
        if (mask & GL_COLOR_BUFFER_BIT) {
            // Slots are combined with OR, so two slots naming the same buffer still clear it once.
            const uint32_t n = max_draw_buffers(ctx);
            for (uint32_t i = 0; i < n; i++)
                if (_vorn_color_buffer_writes_enabled(ctx, i)) buffers |= mask_for_enum(ctx, draw_buffer_enum(ctx, i));
        }
        if ((mask & GL_DEPTH_BUFFER_BIT) && fb->visual.have_depth_buffer) buffers |= BUFFER_DEPTH;
        if ((mask & GL_STENCIL_BUFFER_BIT) && fb->visual.have_stencil_buffer) buffers |= BUFFER_STENCIL;
        if ((mask & GL_ACCUM_BUFFER_BIT) && fb->visual.have_accum_buffer) buffers |= BUFFER_ACCUM;
    }
    // The hook is called even when the mask came out as 0; the glClearBuffer paths return before
    // that point.
    if (ctx->driver.Clear) ctx->driver.Clear(ctx, buffers);
}

namespace {

// Clears with the call's values in place of the context's clear values, then puts them back.
// Nothing is cleared while rasterizer discard is on.
template <typename Store>
void clear_with(gl_context_record *ctx, uint32_t buffers, Store store) {
    if (ctx->rasterizer_discard) return;
    // The driver is given only the context and the mask, so the values travel through the context.
    // Whatever a store callback changes must be among these three saved items, or it would outlast
    // the call.
    gl_color_word saved_color[4];
    std::memcpy(saved_color, ctx->color.clear_color, sizeof saved_color);
    const double saved_depth = ctx->depth.depth_clear;
    const GLint saved_stencil = ctx->stencil.clear;
    store();
    if (ctx->driver.Clear) ctx->driver.Clear(ctx, buffers);
    std::memcpy(ctx->color.clear_color, saved_color, sizeof saved_color);
    ctx->depth.depth_clear = saved_depth;
    ctx->stencil.clear = saved_stencil;
}

bool depth_present(const gl_context_record *ctx) {
    return ctx->draw_buffer != nullptr && ctx->draw_buffer->visual.have_depth_buffer;
}
bool stencil_present(const gl_context_record *ctx) {
    return ctx->draw_buffer != nullptr && ctx->draw_buffer->visual.have_stencil_buffer;
}

// The colour path shared by the three vector forms.
template <typename T>
void clear_color_buffer(gl_context_record *ctx, const char *fn, GLint drawbuffer, const T *value) {
    const int32_t m = _vorn_color_buffer_mask_for_drawbuffer(ctx, drawbuffer);
    if (m == -1) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(drawbuffer=%d)", fn, drawbuffer);
        return;
    }
    // A valid slot with no buffer behind it, such as one set to GL_NONE, is ignored without an
    // error.
    if (m == 0) return;
    // The copy is raw, 16 bytes for each of the three value types, so integers keep their exact
    // bits: a GLint of -1 arrives as 0xFFFFFFFF and is not converted to a float.
    clear_with(ctx, static_cast<uint32_t>(m), [&] { std::memcpy(ctx->color.clear_color, value, 4 * sizeof(T)); });
}

}  // namespace

void GLAPIENTRY _vorn_ClearBufferiv(GLenum buffer, GLint drawbuffer, const GLint *value) {
    gl_context_record *ctx = vorn_current();
    flush_both(ctx);
    update(ctx);
    switch (buffer) {
    case GL_COLOR: clear_color_buffer(ctx, "glClearBufferiv", drawbuffer, value); return;
    case GL_STENCIL:
        if (drawbuffer != 0) {
            _vorn_record_error(ctx, GL_INVALID_VALUE, "glClearBufferiv(drawbuffer=%d)", drawbuffer);
            return;
        }
        // The slot number is checked before the buffer's presence, so a wrong drawbuffer is an
        // error even when there is no stencil buffer.
        if (stencil_present(ctx)) clear_with(ctx, BUFFER_STENCIL, [&] { ctx->stencil.clear = value[0]; });
        return;
    case GL_DEPTH:
    case GL_DEPTH_STENCIL:
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glClearBufferiv(buffer=GL_DEPTH || GL_DEPTH_STENCIL)");
        return;
    default: _vorn_record_error(ctx, GL_INVALID_ENUM, "glClearBufferiv(buffer=%s)", enum_name(buffer)); return;
    }
}

void GLAPIENTRY _vorn_ClearBufferuiv(GLenum buffer, GLint drawbuffer, const GLuint *value) {
    gl_context_record *ctx = vorn_current();
    flush_both(ctx);
    update(ctx);
    switch (buffer) {
    case GL_COLOR: clear_color_buffer(ctx, "glClearBufferuiv", drawbuffer, value); return;
    case GL_DEPTH:
    case GL_STENCIL:
        // ES names COLOR alone for this form; desktop GL leaves the others undefined, not errors.
        if (!vorn_is_desktop(ctx)) {
            _vorn_record_error(ctx, GL_INVALID_ENUM, "glClearBufferuiv(buffer=%s)", enum_name(buffer));
            return;
        }
        // On desktop GL the slot number is still checked, but nothing is cleared for these two
        // buffers.
        if (drawbuffer != 0) _vorn_record_error(ctx, GL_INVALID_VALUE, "glClearBufferuiv(drawbuffer=%d)", drawbuffer);
        return;
    default: _vorn_record_error(ctx, GL_INVALID_ENUM, "glClearBufferuiv(buffer=%s)", enum_name(buffer)); return;
    }
}

void GLAPIENTRY _vorn_ClearBufferfv(GLenum buffer, GLint drawbuffer, const GLfloat *value) {
    gl_context_record *ctx = vorn_current();
    flush_both(ctx);
    update(ctx);
    switch (buffer) {
    case GL_COLOR: clear_color_buffer(ctx, "glClearBufferfv", drawbuffer, value); return;
    case GL_DEPTH:
        if (drawbuffer != 0) {
            _vorn_record_error(ctx, GL_INVALID_VALUE, "glClearBufferfv(drawbuffer=%d)", drawbuffer);
            return;
        }
        if (depth_present(ctx))
            clear_with(ctx, BUFFER_DEPTH, [&] { ctx->depth.depth_clear = static_cast<double>(value[0]); });
        return;
    case GL_STENCIL:
        // ES names COLOR and DEPTH alone for this form; desktop GL leaves stencil undefined.
        if (!vorn_is_desktop(ctx)) {
            _vorn_record_error(ctx, GL_INVALID_ENUM, "glClearBufferfv(buffer=%s)", enum_name(buffer));
            return;
        }
        if (drawbuffer != 0) _vorn_record_error(ctx, GL_INVALID_VALUE, "glClearBufferfv(drawbuffer=%d)", drawbuffer);
        return;
    default: _vorn_record_error(ctx, GL_INVALID_ENUM, "glClearBufferfv(buffer=%s)", enum_name(buffer)); return;
    }
}

void GLAPIENTRY _vorn_ClearBufferfi(GLenum buffer, GLint drawbuffer, GLfloat depth, GLint stencil) {
    gl_context_record *ctx = vorn_current();
    flush_both(ctx);
    if (buffer != GL_DEPTH_STENCIL) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glClearBufferfi(buffer=%s)", enum_name(buffer));
        return;
    }
    if (drawbuffer != 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glClearBufferfi(drawbuffer=%d)", drawbuffer);
        return;
    }
    // Tested after the argument checks, so errors are recorded under discard too, and before the
    // state update, which would be wasted work.
    if (ctx->rasterizer_discard) return;
    update(ctx);
    uint32_t buffers = 0;
    if (depth_present(ctx)) buffers |= BUFFER_DEPTH;
    if (stencil_present(ctx)) buffers |= BUFFER_STENCIL;
    if (buffers == 0) return;
    // Both values are stored even if one buffer is missing; the mask decides what is cleared. A
    // framebuffer with depth alone passes 0x10, and the stencil value is put back unused.
    clear_with(ctx, buffers, [&] {
        ctx->depth.depth_clear = static_cast<double>(depth);
        ctx->stencil.clear = stencil;
    });
}

namespace {

// The named clears draw into the named framebuffer for the one call and bind the previous
// draw framebuffer again; binding errors appear under the binding's own messages.
template <typename Clear>
void clear_named_framebuffer(GLuint framebuffer, Clear clear) {
    GLint previous = 0;
    // The old binding is read before the new one replaces it, and is restored by name after the
    // clear, whether or not the clear recorded an error.
    _vorn_GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
    _vorn_BindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    clear();
    _vorn_BindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previous));
}

}  // namespace

// Validation is left to the unnamed form, so its errors carry that form's name, here
// glClearBufferiv.
void GLAPIENTRY _vorn_ClearNamedFramebufferiv(GLuint framebuffer, GLenum buffer, GLint drawbuffer, const GLint *value) {
    clear_named_framebuffer(framebuffer, [&] { _vorn_ClearBufferiv(buffer, drawbuffer, value); });
}

void GLAPIENTRY _vorn_ClearNamedFramebufferuiv(GLuint framebuffer, GLenum buffer, GLint drawbuffer, const GLuint *value) {
    clear_named_framebuffer(framebuffer, [&] { _vorn_ClearBufferuiv(buffer, drawbuffer, value); });
}

void GLAPIENTRY _vorn_ClearNamedFramebufferfv(GLuint framebuffer, GLenum buffer, GLint drawbuffer, const GLfloat *value) {
    clear_named_framebuffer(framebuffer, [&] { _vorn_ClearBufferfv(buffer, drawbuffer, value); });
}

void GLAPIENTRY _vorn_ClearNamedFramebufferfi(GLuint framebuffer, GLenum buffer, GLint, GLfloat depth, GLint stencil) {
    clear_named_framebuffer(framebuffer, [&] { _vorn_ClearBufferfi(buffer, 0, depth, stencil); });
}
