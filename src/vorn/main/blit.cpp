// Framebuffer blits, the GL side: glBlit(Named)Framebuffer validate the framebuffers, filter,
// mask and buffer pairs, drop the bits of missing buffers and hand the rest to the driver.
#include "dispatch/dispatch_protos.h"
#include "vorn/main/context.h"
#include "vorn/main/enums.h"
#include "vorn/main/errors.h"
#include "vorn/main/fbobject.h"
#include "vorn/main/format_classes.h"
#include "vorn/main/formats.h"
#include "vorn/main/object_common.h"

namespace {

// GL_INT and GL_UNSIGNED_INT are classes of their own; every other data type is one class.
GLenum datatype_class(const gl_render_buffer *rb) {
    // Float and normalized formats both yield GL_NONE, so this check lets them be blitted to each
    // other, while a GL_INT source pairs only with a GL_INT destination.
    const GLenum t = _vorn_format_datatype_of(static_cast<int32_t>(rb->format));
    return t == GL_INT || t == GL_UNSIGNED_INT ? t : GL_NONE;
}

int bits_of(const gl_render_buffer *rb, GLenum pname) {
    return _vorn_get_format_bits(static_cast<int32_t>(rb->format), pname);
}

// Decides whether a multisample blit may pair these two buffers. sRGB and linear variants of one
// format count as equal, in either of two tests: the storage formats, then the internal formats.
bool resolve_formats_match(const gl_render_buffer *read, const gl_render_buffer *draw) {
    if (_vorn_srgb_format_to_linear(static_cast<int32_t>(read->format)) ==
        _vorn_srgb_format_to_linear(static_cast<int32_t>(draw->format)))
        return true;
    // Buffers stored differently still match when their internal formats agree. An unsized base
    // format is turned into a sized one first, so that both sides compare in the same form.
    return _vorn_gl_srgb_format_to_linear(_vorn_base_format_to_sized_format(read->internal_format)) ==
           _vorn_gl_srgb_format_to_linear(_vorn_base_format_to_sized_format(draw->internal_format));
}

int32_t abs_diff(GLint a, GLint b) {
    // Widened before the subtraction, because the distance between two GLints can exceed 32 bits.
    // For a = 2147483647 and b = -1, d is 2147483648 and the result is held at INT32_MAX.
    const int64_t d = int64_t{a} - b;
    return d < 0 ? static_cast<int32_t>(-d > INT32_MAX ? INT32_MAX : -d) : static_cast<int32_t>(d > INT32_MAX ? INT32_MAX : d);
}

// Shared body of both entry points. Checks run from framebuffer state to filter, mask, each buffer
// kind and finally the regions; the first failure records one error and returns before the driver
// is reached. Bits of missing buffers are cleared from mask on the way.
void _vorn_blit_validate_and_run(gl_context_record *ctx, gl_frame_buffer *read, gl_frame_buffer *draw, GLint sx0, GLint sy0,
                                 GLint sx1, GLint sy1, GLint dx0, GLint dy0, GLint dx1, GLint dy1, GLbitfield mask,
                                 GLenum filter, const char *caller) {
    // Vertices still queued belong to draws issued before the blit, so they are flushed before the
    // framebuffers are examined or copied.
    vorn_flush_stored_vertices(ctx);
    // The status, sample counts and colour buffer pointers read below are derived state, so the
    // refresh has to come before those reads.
    _vorn_refresh_draw_read_framebuffers(ctx, read, draw);
    _vorn_update_framebuffer_bounds(ctx, draw);
    if (read == nullptr || draw == nullptr) return;
    // Takes only formats with a single %s, which receives the caller. Messages that also name the
    // filter call _vorn_record_error directly.
    auto fail = [&](GLenum error, const char *format) { _vorn_record_error(ctx, error, format, caller); };
    if (draw->status != GL_FRAMEBUFFER_COMPLETE || read->status != GL_FRAMEBUFFER_COMPLETE)
        return fail(GL_INVALID_FRAMEBUFFER_OPERATION, "%s(incomplete draw/read buffers)");
    // The two scaled filters are legal only with the extension; without it they fall into the
    // invalid-filter error below.
    const bool scaled = filter == GL_SCALED_RESOLVE_FASTEST_EXT || filter == GL_SCALED_RESOLVE_NICEST_EXT;
    if (filter != GL_NEAREST && filter != GL_LINEAR && !(scaled && ctx->extensions.EXT_framebuffer_multisample_blit_scaled)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "%s(invalid filter %s)", caller, enum_name(filter));
        return;
    }
    const int32_t read_samples = read->visual.samples, draw_samples = draw->visual.samples;
    // A scaled resolve needs a multisampled source and a single-sampled destination: 4 to 0
    // samples passes, while 4 to 4 and 0 to 0 fail.
    if (scaled && !(read_samples > 0 && draw_samples == 0)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(%s: invalid samples)", caller, enum_name(filter));
        return;
    }
    if (mask & ~GLbitfield{GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT})
        return fail(GL_INVALID_VALUE, "%s(invalid mask bits set)");
    // This looks at the mask as the caller passed it, so a depth bit with GL_LINEAR is an error
    // even when there is no depth buffer to copy.
    if ((mask & (GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT)) && filter != GL_NEAREST)
        return fail(GL_INVALID_OPERATION, "%s(depth/stencil requires GL_NEAREST filter)");
    const bool es3 = vorn_is_es3(ctx);
    const bool multisample = read_samples > 0 || draw_samples > 0;

    if (mask & GL_COLOR_BUFFER_BIT) {
        const gl_render_buffer *src = read->color_read_renderbuffer;
        // A missing colour source or an empty draw list is no error: the bit is dropped and the
        // other buffers are still blitted.
        if (src == nullptr || draw->num_color_draw_buffers == 0) {
            mask &= ~GLbitfield{GL_COLOR_BUFFER_BIT};
        } else {
            // One source is copied to several destinations, so each of them must be compatible.
            // The loop is bounded by the array size as well as by the count.
            for (uint32_t i = 0; i < draw->num_color_draw_buffers && i < VORN_MAX_FB_DRAW_BUFFERS; ++i) {
                const gl_render_buffer *dst = draw->color_draw_buffers[i];
                // A null entry is a draw buffer slot with nothing attached; it takes no part in
                // the checks.
                if (dst == nullptr) continue;
                if (es3 && dst == src)
                    return fail(GL_INVALID_OPERATION, "%s(source and destination color buffer cannot be the same)");
                if (datatype_class(src) != datatype_class(dst))
                    return fail(GL_INVALID_OPERATION, "%s(color buffer datatypes mismatch)");
                if (multisample && !resolve_formats_match(src, dst))
                    return fail(GL_INVALID_OPERATION, "%s(bad src/dst multisample pixel formats)");
            }
            // Integer values cannot be interpolated, so any filter but GL_NEAREST is refused for
            // them. Testing the source is enough, since the loop has already matched the class of
            // each destination present.
            if (filter != GL_NEAREST && datatype_class(src) != GL_NONE)
                return fail(GL_INVALID_OPERATION, "%s(integer color type)");
        }
    }
    if (mask & GL_STENCIL_BUFFER_BIT) {
        const gl_render_buffer *src = read->attachment[BUFFER_INDEX_STENCIL].renderbuffer;
        const gl_render_buffer *dst = draw->attachment[BUFFER_INDEX_STENCIL].renderbuffer;
        if (src == nullptr || dst == nullptr) {
            mask &= ~GLbitfield{GL_STENCIL_BUFFER_BIT};
        } else {
            if (es3 && src == dst)
                return fail(GL_INVALID_OPERATION, "%s(source and destination stencil buffer cannot be the same)");
            if (bits_of(src, GL_STENCIL_BITS) != bits_of(dst, GL_STENCIL_BITS))
                return fail(GL_INVALID_OPERATION, "%s(stencil attachment format mismatch)");
            // Depth bits matter only when both buffers are packed depth-stencil. A source with 24
            // depth bits and a stencil-only destination pass, since dd is 0; 24 against 32 fails.
            const int sd = bits_of(src, GL_DEPTH_BITS), dd = bits_of(dst, GL_DEPTH_BITS);
            if (sd > 0 && dd > 0 &&
                (sd != dd || _vorn_format_datatype_of(static_cast<int32_t>(src->format)) !=
                                 _vorn_format_datatype_of(static_cast<int32_t>(dst->format))))
                return fail(GL_INVALID_OPERATION, "%s(stencil attachment depth format mismatch)");
        }
    }
    if (mask & GL_DEPTH_BUFFER_BIT) {
        const gl_render_buffer *src = read->attachment[BUFFER_INDEX_DEPTH].renderbuffer;
        const gl_render_buffer *dst = draw->attachment[BUFFER_INDEX_DEPTH].renderbuffer;
        if (src == nullptr || dst == nullptr) {
            mask &= ~GLbitfield{GL_DEPTH_BUFFER_BIT};
        } else {
            if (es3 && src == dst)
                return fail(GL_INVALID_OPERATION, "%s(source and destination depth buffer cannot be the same)");
            // Equal bit counts are not enough: a 32-bit float and a 32-bit normalized depth buffer
            // differ in data type and are refused.
            if (bits_of(src, GL_DEPTH_BITS) != bits_of(dst, GL_DEPTH_BITS) ||
                _vorn_format_datatype_of(static_cast<int32_t>(src->format)) !=
                    _vorn_format_datatype_of(static_cast<int32_t>(dst->format)))
                return fail(GL_INVALID_OPERATION, "%s(depth attachment format mismatch)");
            // The mirror of the stencil case: stencil sizes are compared only when both sides have
            // stencil, so depth-only to depth-stencil is accepted.
            const int ss = bits_of(src, GL_STENCIL_BITS), ds = bits_of(dst, GL_STENCIL_BITS);
            if (ss > 0 && ds > 0 && ss != ds) return fail(GL_INVALID_OPERATION, "%s(depth attachment stencil bits mismatch)");
        }
    }
    if (es3) {
        if (draw_samples > 0) return fail(GL_INVALID_OPERATION, "%s(destination samples must be 0)");
        // ES 3 wants identical rectangles for a resolve. Copying (0,0)-(64,64) to (16,0)-(80,64)
        // fails here, though the desktop branch accepts it because both are 64 by 64.
        if (read_samples > 0 && (sx0 != dx0 || sy0 != dy0 || sx1 != dx1 || sy1 != dy1))
            return fail(GL_INVALID_OPERATION, "%s(bad src/dst multisample region)");
    } else {
        // Either side may be single-sampled: 4 to 0 and 0 to 4 pass, 4 to 8 does not.
        if (read_samples > 0 && draw_samples > 0 && read_samples != draw_samples)
            return fail(GL_INVALID_OPERATION, "%s(mismatched samples)");
        // Absolute sizes are compared, so a mirrored region is allowed but a stretched one is not.
        // The scaled filters are exempt, as stretching is their purpose.
        if (multisample && (filter == GL_NEAREST || filter == GL_LINEAR) &&
            (abs_diff(sx1, sx0) != abs_diff(dx1, dx0) || abs_diff(sy1, sy0) != abs_diff(dy1, dy0)))
            return fail(GL_INVALID_OPERATION, "%s(bad src/dst multisample region sizes)");
    }
    // Placed after validation so that a faulty call reports its error even when there is nothing
    // to copy. The mask may have become 0 through the dropped bits.
    if (mask == 0 || sx0 == sx1 || sy0 == sy1 || dx0 == dx1 || dy0 == dy1) return;
    if (ctx->driver.BlitFramebuffer != nullptr)
        ctx->driver.BlitFramebuffer(ctx, read, draw, sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, mask, filter);
}

// Name 0 is the window-system framebuffer; others must exist and have been bound once.
bool named_blit_framebuffer(gl_context_record *ctx, GLuint name, gl_frame_buffer *winsys, gl_frame_buffer **out) {
    if (name == 0) {
        *out = winsys;
        return true;
    }
    *out = _vorn_lookup_framebuffer_err(ctx, name, "glBlitNamedFramebuffer");
    // On a null result the entry point returns without starting the blit.
    return *out != nullptr;
}

}  // namespace

// Corners may come in either order, since mirrored blits swap them. Bounds are inclusive: x ranges
// 0 to 10 and 10 to 20 count as overlapping, because 10 < 10 is false; 0 to 10 and 11 to 20 do
// not.
bool _vorn_blit_regions_overlap(GLint sx0, GLint sy0, GLint sx1, GLint sy1, GLint dx0, GLint dy0, GLint dx1, GLint dy1) {
    auto lo = [](GLint a, GLint b) { return a < b ? a : b; };
    auto hi = [](GLint a, GLint b) { return a > b ? a : b; };
    if (hi(sx0, sx1) < lo(dx0, dx1) || hi(dx0, dx1) < lo(sx0, sx1)) return false;
    if (hi(sy0, sy1) < lo(dy0, dy1) || hi(dy0, dy1) < lo(sy0, sy1)) return false;
    return true;
}

void GLAPIENTRY _vorn_BlitFramebuffer(GLint srcX0, GLint srcY0, GLint srcX1, GLint srcY1, GLint dstX0, GLint dstY0,
                                      GLint dstX1, GLint dstY1, GLbitfield mask, GLenum filter) {
    gl_context_record *ctx = vorn_current();
    _vorn_blit_validate_and_run(ctx, ctx->read_buffer, ctx->draw_buffer, srcX0, srcY0, srcX1, srcY1, dstX0, dstY0, dstX1,
                                dstY1, mask, filter, "glBlitFramebuffer");
}

void GLAPIENTRY _vorn_BlitNamedFramebuffer(GLuint readFramebuffer, GLuint drawFramebuffer, GLint srcX0, GLint srcY0,
                                           GLint srcX1, GLint srcY1, GLint dstX0, GLint dstY0, GLint dstX1,
                                           GLint dstY1, GLbitfield mask, GLenum filter) {
    gl_context_record *ctx = vorn_current();
    gl_frame_buffer *read, *draw;
    // The read name is resolved first, so when both names are bad only the read one is looked up.
    // Each pointer is set before it is used, because a failed lookup returns here.
    if (!named_blit_framebuffer(ctx, readFramebuffer, ctx->winsys_read_buffer, &read)) return;
    if (!named_blit_framebuffer(ctx, drawFramebuffer, ctx->winsys_draw_buffer, &draw)) return;
    _vorn_blit_validate_and_run(ctx, read, draw, srcX0, srcY0, srcX1, srcY1, dstX0, dstY0, dstX1, dstY1, mask, filter,
                                "glBlitNamedFramebuffer");
}
