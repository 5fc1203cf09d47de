// Draw and read buffers: glDrawBuffer(s), glReadBuffer and their named twins, the buffer
// masks of the GL buffer enums and the store of a validated selection in a framebuffer.
#include <algorithm>
#include <bit>

#include "dispatch/dispatch_protos.h"
#include "vorn/main/context.h"
#include "vorn/main/enums.h"
#include "vorn/main/errors.h"
#include "vorn/main/fbobject.h"
#include "vorn/main/object_common.h"

namespace {

// Each bit position is a buffer index, so masks can be intersected with the supported set and
// turned back into indices with countr_zero.
constexpr uint32_t FL = 1u << BUFFER_INDEX_FRONT_LEFT, BL = 1u << BUFFER_INDEX_BACK_LEFT,
                   FR = 1u << BUFFER_INDEX_FRONT_RIGHT, BR = 1u << BUFFER_INDEX_BACK_RIGHT;
// Kept apart from 0, which is the valid mask of GL_NONE. Callers must test for it before
// intersecting with the supported mask, or an unknown enum would look like a valid one.
constexpr uint32_t kInvalidMask = ~0u;

// The buffer mask of a draw-buffer enum; kInvalidMask for an enum that names no buffer.
uint32_t draw_buffer_mask(const gl_context_record *ctx, GLenum buffer) {
    switch (buffer) {
    case GL_NONE: return 0;
    case GL_FRONT_LEFT: return FL;
    case GL_FRONT_RIGHT: return FR;
    case GL_BACK_LEFT: return BL;
    case GL_BACK_RIGHT: return BR;
    case GL_FRONT: return FL | FR;
    case GL_BACK:
        // On desktop GL this names two buffers, which glDrawBuffer accepts but the one-bit test of
        // glDrawBuffers rejects. On OpenGL ES it is a single bit, so it passes both.
        if (vorn_is_desktop(ctx)) return BL | BR;
        return ctx->draw_buffer != nullptr && ctx->draw_buffer->visual.double_buffer ? BL : FL;
    case GL_LEFT: return FL | BL;
    case GL_RIGHT: return FR | BR;
    case GL_FRONT_AND_BACK: return FL | BL | FR | BR;
    case GL_AUX0: return 1u << BUFFER_INDEX_AUX0;
    // These are known enums, so they get a bit instead of kInvalidMask. If that bit is missing
    // from the supported mask, the caller reports GL_INVALID_OPERATION rather than
    // GL_INVALID_ENUM.
    case GL_AUX1: case GL_AUX2: case GL_AUX3: return 1u << BUFFER_INDEX_NONE;
    default:
        if (buffer >= GL_COLOR_ATTACHMENT0 && buffer < GL_COLOR_ATTACHMENT0 + VORN_MAX_COLOR_ATTACHMENTS)
            return 1u << (BUFFER_INDEX_COLOR0 + (buffer - GL_COLOR_ATTACHMENT0));
        return kInvalidMask;
    }
}

// The buffer index of a read-buffer enum on a framebuffer, -1 when it names none.
int32_t read_buffer_index(const gl_context_record *ctx, const gl_frame_buffer *fb, GLenum buffer) {
    // Reading has one source, so enums that cover several buffers resolve to one index: GL_FRONT
    // and GL_LEFT both give front left. GL_FRONT_AND_BACK has no case and ends as -1.
    switch (buffer) {
    case GL_FRONT_LEFT: case GL_FRONT: case GL_LEFT: return BUFFER_INDEX_FRONT_LEFT;
    case GL_BACK:
        // OpenGL ES calls the only buffer of a single-buffered window GL_BACK.
        if (vorn_is_gles(ctx) && fb->name == 0 && !fb->visual.double_buffer) return BUFFER_INDEX_FRONT_LEFT;
        return BUFFER_INDEX_BACK_LEFT;
    case GL_BACK_LEFT: return BUFFER_INDEX_BACK_LEFT;
    case GL_FRONT_RIGHT: case GL_RIGHT: return BUFFER_INDEX_FRONT_RIGHT;
    case GL_BACK_RIGHT: return BUFFER_INDEX_BACK_RIGHT;
    case GL_AUX0: return BUFFER_INDEX_AUX0;
    case GL_AUX1: case GL_AUX2: case GL_AUX3: return BUFFER_INDEX_NONE;
    default:
        if (buffer >= GL_COLOR_ATTACHMENT0 && buffer < GL_COLOR_ATTACHMENT0 + VORN_MAX_COLOR_ATTACHMENTS)
            return static_cast<int32_t>(BUFFER_INDEX_COLOR0 + (buffer - GL_COLOR_ATTACHMENT0));
        return -1;
    }
}

// A negative limit becomes 0 before the unsigned cast, and the upper bound is the size of the
// local mask arrays. Loops bounded by this result therefore stay inside them.
uint32_t max_draw_buffers(const gl_context_record *ctx) {
    return std::min<uint32_t>(static_cast<uint32_t>(std::max(ctx->limits.max_draw_buffers, 0)), VORN_MAX_FB_DRAW_BUFFERS);
}

// Flushes, marks the buffers dirty and, in a compatibility context without ES2 compatibility
// (where draw buffers take part in completeness), makes a user framebuffer be tested again.
void buffers_changed(gl_context_record *ctx, gl_frame_buffer *fb) {
    vorn_flush_stored_vertices(ctx);
    ctx->new_state |= DIRTY_BUFFERS;
    if (ctx->api == API_OPENGL_COMPAT && !ctx->extensions.ARB_ES2_compatibility && fb->name != 0) fb->status = 0;
}

// An unchanged index costs no flush and no dirty bit. For a change, the flush comes before the
// store, so vertices already queued are still drawn to the old buffer.
void set_index(gl_context_record *ctx, gl_frame_buffer *fb, uint32_t i, int32_t index) {
    if (fb->color_draw_buffer_index[i] == index) return;
    buffers_changed(ctx, fb);
    fb->color_draw_buffer_index[i] = index;
}

void notify_draw_buffers(gl_context_record *ctx, gl_frame_buffer *fb, GLsizei n, const GLenum *buffers) {
    // A named call may change a framebuffer that is not bound for drawing. The driver hears only
    // about the bound one.
    if (fb != ctx->draw_buffer) return;
    if (ctx->driver.DrawBuffers != nullptr)
        ctx->driver.DrawBuffers(ctx, n, buffers);
    else if (ctx->driver.DrawBuffer != nullptr)
        ctx->driver.DrawBuffer(ctx, n > 0 ? buffers[0] : GLenum{GL_NONE});
}

// Unlike the array form, one enum may select several buffers here. Each error returns before the
// store, so a failed call keeps the previous selection.
void _vorn_draw_buffer_on_framebuffer(gl_context_record *ctx, gl_frame_buffer *fb, GLenum buffer, const char *caller) {
    vorn_flush_stored_vertices(ctx);
    uint32_t mask = 0;
    if (buffer != GL_NONE) {
        mask = draw_buffer_mask(ctx, buffer);
        if (mask == kInvalidMask) {
            _vorn_record_error(ctx, GL_INVALID_ENUM, "%s(invalid buffer %s)", caller, enum_name(buffer));
            return;
        }
        // Buffers the framebuffer lacks are dropped silently as long as one remains.
        // GL_FRONT_AND_BACK on a double-buffered mono window keeps front left and back left, while
        // GL_BACK on a single-buffered desktop window leaves 0 and fails.
        mask &= _vorn_supported_buffer_mask(ctx, fb);
        if (mask == 0) {
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(invalid buffer %s)", caller, enum_name(buffer));
            return;
        }
    }
    _vorn_set_framebuffer_draw_buffers(ctx, fb, 1, &buffer, &mask);
    notify_draw_buffers(ctx, fb, 1, &buffer);
}

// Validates the whole array into local masks first and stores only at the end, so an error at a
// late element leaves the earlier ones unapplied too.
void _vorn_draw_buffers_on_framebuffer(gl_context_record *ctx, gl_frame_buffer *fb, GLsizei n, const GLenum *buffers, const char *caller) {
    vorn_flush_stored_vertices(ctx);
    if (n < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(n < 0)", caller);
        return;
    }
    // This limit also bounds the writes to masks below. The cast is valid because negative counts
    // have already returned.
    if (static_cast<uint32_t>(n) > max_draw_buffers(ctx)) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(n > maximum number of draw buffers)", caller);
        return;
    }
    if (n > 0 && buffers == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(buffers = NULL)", caller);
        return;
    }
    const bool es2 = ctx->api == API_OPENGLES2;
    // For the window-system framebuffer this API allows exactly one entry, GL_BACK or GL_NONE.
    // Testing n first also keeps buffers[0] from being read when n is 0.
    if (es2 && fb->name == 0 && (n != 1 || (buffers[0] != GL_NONE && buffers[0] != GL_BACK))) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(invalid buffers)", caller);
        return;
    }
    const uint32_t supported = _vorn_supported_buffer_mask(ctx, fb);
    // Starts at zero, so a GL_NONE entry, which the loop skips, keeps an empty mask and later gets
    // index -1.
    uint32_t masks[VORN_MAX_FB_DRAW_BUFFERS] = {};
    uint32_t used = 0;
    for (GLsizei i = 0; i < n; ++i) {
        const GLenum b = buffers[i];
        if (vorn_is_es3(ctx) && b != GL_NONE && b != GL_BACK &&
            !(b >= GL_COLOR_ATTACHMENT0 && b < GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(ctx->limits.max_color_attachments))) {
            _vorn_record_error(ctx, GL_INVALID_ENUM, "glDrawBuffers(buffer)");
            return;
        }
        if (b == GL_NONE) continue;
        // An attachment enum past the limit is a known enum, so it gets its own error before the
        // mask is looked up. With a maximum of 4, GL_COLOR_ATTACHMENT4 to GL_COLOR_ATTACHMENT15
        // give GL_INVALID_OPERATION on a user framebuffer.
        if (fb->name != 0 && b >= GL_COLOR_ATTACHMENT0 + max_draw_buffers(ctx) && b <= GL_COLOR_ATTACHMENT15) {
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(buffers[%d] >= maximum number of draw buffers)", caller,
                               static_cast<int>(i));
            return;
        }
        const uint32_t mask = draw_buffer_mask(ctx, b);
        // Each array element feeds one output, so enums such as GL_FRONT that cover two buffers
        // are rejected even where both exist.
        if (mask == kInvalidMask || std::popcount(mask) > 1) {
            _vorn_record_error(ctx, GL_INVALID_ENUM, "%s(invalid buffer %s)", caller, enum_name(b));
            return;
        }
        // On an ES user framebuffer, element i may only be attachment i or GL_NONE: {GL_NONE,
        // GL_COLOR_ATTACHMENT1} passes, {GL_COLOR_ATTACHMENT1} does not.
        if ((mask & supported) == 0 || (es2 && fb->name != 0 && b != GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i))) {
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(unsupported buffer %s)", caller, enum_name(b));
            return;
        }
        // No buffer may receive two outputs. GL_NONE never gets here, so it may be repeated
        // freely.
        if (used & mask) {
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(duplicated buffer %s)", caller, enum_name(b));
            return;
        }
        used |= mask;
        masks[i] = mask;
    }
    _vorn_set_framebuffer_draw_buffers(ctx, fb, static_cast<uint32_t>(n), buffers, masks);
    notify_draw_buffers(ctx, fb, n, buffers);
}

void _vorn_read_buffer_on_framebuffer(gl_context_record *ctx, gl_frame_buffer *fb, GLenum buffer, const char *caller) {
    vorn_flush_stored_vertices(ctx);
    // GL_NONE skips the validation and stores -1, meaning that there is no read source.
    int32_t index = -1;
    if (buffer != GL_NONE) {
        index = read_buffer_index(ctx, fb, buffer);
        // OpenGL ES reads only GL_BACK and colour attachments.
        const bool attachment = buffer >= GL_COLOR_ATTACHMENT0 && buffer <= GL_COLOR_ATTACHMENT31;
        const bool es_enum = buffer == GL_BACK || attachment;
        // A colour attachment past the implementation's maximum is a buffer that does not
        // exist, not an unknown enum.
        if (attachment && buffer - GL_COLOR_ATTACHMENT0 >= static_cast<GLenum>(std::max(ctx->limits.max_color_attachments, 0))) {
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(invalid buffer %s)", caller, enum_name(buffer));
            return;
        }
        // This follows the attachment limit test on purpose: an attachment too high for
        // read_buffer_index also yields -1, and would otherwise be reported as an unknown enum.
        if (index < 0 || (vorn_is_gles(ctx) && !es_enum)) {
            _vorn_record_error(ctx, GL_INVALID_ENUM, "%s(invalid buffer %s)", caller, enum_name(buffer));
            return;
        }
        // The shift needs a non-negative index, which the previous test guarantees.
        if ((_vorn_supported_buffer_mask(ctx, fb) & (1u << index)) == 0) {
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(invalid buffer %s)", caller, enum_name(buffer));
            return;
        }
    }
    // The context keeps its own copy of the read buffer for the window-system framebuffer only,
    // and only while that one is bound for reading.
    if (fb == ctx->read_buffer && fb->name == 0) ctx->pixel.read_buffer = buffer;
    fb->color_read_buffer = buffer;
    fb->color_read_buffer_index = index;
    ctx->new_state |= DIRTY_BUFFERS;
    if (fb == ctx->read_buffer && ctx->driver.ReadBuffer != nullptr) ctx->driver.ReadBuffer(ctx, buffer);
}

// The framebuffer of a named call: 0 is the window-system one, others must exist.
gl_frame_buffer *named_framebuffer(gl_context_record *ctx, GLuint name, gl_frame_buffer *winsys, const char *caller) {
    return name == 0 ? winsys : _vorn_lookup_framebuffer_err(ctx, name, caller);
}

}  // namespace

// Tells which buffers can be selected at all. A user framebuffer offers every attachment point up
// to the limit, whether or not anything is attached.
uint32_t _vorn_supported_buffer_mask(const gl_context_record *ctx, const gl_frame_buffer *fb) {
    if (fb->name != 0) {
        const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(std::max(ctx->limits.max_color_attachments, 0)),
                                              VORN_MAX_COLOR_ATTACHMENTS);
        // Sets n consecutive bits starting at the first colour attachment: a limit of 8 gives 0xFF
        // shifted up by BUFFER_INDEX_COLOR0.
        return ((1u << n) - 1) << BUFFER_INDEX_COLOR0;
    }
    // Front left is present in every window. A second buffer adds back left, and stereo adds the
    // right-hand counterpart of each.
    uint32_t mask = FL;
    if (fb->visual.stereo) {
        mask |= FR;
        if (fb->visual.double_buffer) mask |= BL | BR;
    } else if (fb->visual.double_buffer) {
        mask |= BL;
    }
    for (int32_t i = 0; i < fb->visual.num_aux_buffers && BUFFER_INDEX_AUX0 + i < BUFFER_INDEX_COUNT; ++i)
        mask |= 1u << (BUFFER_INDEX_AUX0 + static_cast<uint32_t>(i));
    return mask;
}

// Stores a selection without reporting errors. Callers that have validated pass their masks. With
// null masks they are derived here, and an unknown or unsupported enum becomes an empty slot whose
// enum is still recorded.
void _vorn_set_framebuffer_draw_buffers(gl_context_record *ctx, gl_frame_buffer *fb, uint32_t count,
                                        const GLenum *buffers, const uint32_t *masks) {
    const uint32_t max = max_draw_buffers(ctx);
    count = std::min(count, max);
    uint32_t computed[VORN_MAX_FB_DRAW_BUFFERS] = {};
    if (masks == nullptr) {
        const uint32_t supported = _vorn_supported_buffer_mask(ctx, fb);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t m = draw_buffer_mask(ctx, buffers[i]);
            computed[i] = m == kInvalidMask ? 0 : m & supported;
        }
        masks = computed;
    }
    // Only slot 0 can fan out. Testing count first means that masks[0] is not consulted for an
    // empty selection.
    if (count > 0 && std::popcount(masks[0]) > 1) {
        // One enum naming several buffers (GL_FRONT_AND_BACK) draws to each of them.
        uint32_t bits = masks[0], k = 0;
        while (bits != 0 && k < max) {
            // Takes the lowest set bit each time, and the next line clears it. Front left plus
            // back left thus fills slots 0 and 1 and gives a count of 2, the lower buffer index
            // first.
            set_index(ctx, fb, k++, std::countr_zero(bits));
            bits &= bits - 1;
        }
        fb->color_draw_buffer[0] = buffers[0];
        fb->num_color_draw_buffers = k;
        // The application named one enum, so only slot 0 keeps it and the enum clearing below
        // starts at slot 1, even though several indices are in use.
        count = 1;
    } else {
        uint32_t used = 0;
        for (uint32_t i = 0; i < count; ++i) {
            if (masks[i] != 0) {
                set_index(ctx, fb, i, std::countr_zero(masks[i]));
                // The count reaches the last slot in use, not the number of buffers: {GL_NONE,
                // GL_COLOR_ATTACHMENT1, GL_NONE} gives 2, with -1 in slot 0.
                used = i + 1;
            } else {
                set_index(ctx, fb, i, -1);
            }
            fb->color_draw_buffer[i] = buffers[i];
        }
        fb->num_color_draw_buffers = used;
    }
    // Indices and enums are cleared from different starting points, because after a fan-out there
    // are more indices than enums. Without this, slots of a longer earlier selection would stay
    // active.
    for (uint32_t i = fb->num_color_draw_buffers; i < max; ++i) set_index(ctx, fb, i, -1);
    for (uint32_t i = count; i < max; ++i) fb->color_draw_buffer[i] = GL_NONE;
    // The context mirrors the enums of the window-system framebuffer. A slot can differ here even
    // if no index changed, so it flushes and marks the state dirty itself.
    if (fb->name == 0) {
        for (uint32_t i = 0; i < max; ++i) {
            if (ctx->color.draw_buffer[i] == fb->color_draw_buffer[i]) continue;
            buffers_changed(ctx, fb);
            ctx->color.draw_buffer[i] = fb->color_draw_buffer[i];
        }
    }
}

// Quiet counterpart of the read selection above: an enum the framebuffer cannot serve is still
// stored, but with index -1, and no error is recorded and no driver hook called.
void _vorn_set_framebuffer_read_buffer(gl_context_record *ctx, gl_frame_buffer *fb, GLenum buffer) {
    int32_t index = read_buffer_index(ctx, fb, buffer);
    if (index >= 0 && (_vorn_supported_buffer_mask(ctx, fb) & (1u << index)) == 0) index = -1;
    fb->color_read_buffer = buffer;
    fb->color_read_buffer_index = index;
    ctx->new_state |= DIRTY_BUFFERS;
}

void GLAPIENTRY _vorn_DrawBuffer(GLenum buf) {
    gl_context_record *ctx = vorn_current();
    // Works on whatever is bound for drawing, which may be a user framebuffer.
    _vorn_draw_buffer_on_framebuffer(ctx, ctx->draw_buffer, buf, "glDrawBuffer");
}

void GLAPIENTRY _vorn_NamedFramebufferDrawBuffer(GLuint framebuffer, GLenum buf) {
    gl_context_record *ctx = vorn_current();
    const char *caller = "glNamedFramebufferDrawBuffer";
    // Name 0 selects the window-system draw framebuffer even while another one is bound. A failed
    // lookup yields null and the call changes nothing.
    if (gl_frame_buffer *fb = named_framebuffer(ctx, framebuffer, ctx->winsys_draw_buffer, caller))
        _vorn_draw_buffer_on_framebuffer(ctx, fb, buf, caller);
}

void GLAPIENTRY _vorn_DrawBuffers(GLsizei n, const GLenum *bufs) {
    gl_context_record *ctx = vorn_current();
    _vorn_draw_buffers_on_framebuffer(ctx, ctx->draw_buffer, n, bufs, "glDrawBuffers");
}

void GLAPIENTRY _vorn_NamedFramebufferDrawBuffers(GLuint framebuffer, GLsizei n, const GLenum *bufs) {
    gl_context_record *ctx = vorn_current();
    const char *caller = "glNamedFramebufferDrawBuffers";
    if (gl_frame_buffer *fb = named_framebuffer(ctx, framebuffer, ctx->winsys_draw_buffer, caller))
        _vorn_draw_buffers_on_framebuffer(ctx, fb, n, bufs, caller);
}

void GLAPIENTRY _vorn_ReadBuffer(GLenum src) {
    gl_context_record *ctx = vorn_current();
    _vorn_read_buffer_on_framebuffer(ctx, ctx->read_buffer, src, "glReadBuffer");
}

void GLAPIENTRY _vorn_NamedFramebufferReadBuffer(GLuint framebuffer, GLenum src) {
    gl_context_record *ctx = vorn_current();
    const char *caller = "glNamedFramebufferReadBuffer";
    // Here name 0 resolves to the window-system read framebuffer, which the context holds
    // separately from the draw one.
    if (gl_frame_buffer *fb = named_framebuffer(ctx, framebuffer, ctx->winsys_read_buffer, caller))
        _vorn_read_buffer_on_framebuffer(ctx, fb, src, caller);
}
