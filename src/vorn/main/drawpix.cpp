// The raster pixel operations glDrawPixels, glCopyPixels and glBitmap, the GL side: validation,
// the render-mode split (the driver draws, feedback writes a token and the raster vertex,
// selection does nothing) and the raster-position advance of glBitmap.
#include <cmath>

#include "dispatch/dispatch_protos.h"
#include "vorn/main/buffer_object.h"
#include "vorn/main/client_formats.h"
#include "vorn/main/context.h"
#include "vorn/main/enums.h"
#include "vorn/main/errors.h"
#include "vorn/main/fbobject.h"
#include "vorn/main/format_classes.h"
#include "vorn/main/hint.h"
#include "vorn/main/object_common.h"
#include "vorn/main/pbo.h"
#include "vorn/main/readpix.h"

namespace {

// Draws pixel rectangles and bitmaps at the current raster position. The entry points fetch the
// current context, flush stored vertices and reject negative sizes before testing anything else.
// They then validate the draw state and branch on the render mode: rendering calls a driver hook
// if one is set, and feedback goes through one shared helper. Pixel draws and copies hold the
// vertex-program override while they validate and draw, whereas bitmaps run without it. Only
// bitmaps change the raster position, and they do so after drawing, so the driver still sees the
// old one.
void feedback_output(gl_context_record *ctx, GLenum token) {
    vorn_flush_current(ctx);
    // The token goes in ahead of the vertex because a feedback reader uses it to tell what the
    // following values are. Feedback data is all floats, hence the cast, and only texture
    // coordinate set 0 is written.
    _vorn_feedback_token(ctx, static_cast<float>(token));
    _vorn_write_feedback_vertex(ctx, ctx->raster.raster_pos, ctx->raster.raster_color, ctx->raster.raster_tex_coords[0]);
}

// Sets the vertex-program override for the operation's lifetime and clears it on every exit.
class override_scope {
public:
    explicit override_scope(gl_context_record *ctx) : ctx_(ctx) { _vorn_set_vertex_program_override(ctx, true); }
    // This clears the override rather than restoring an earlier value, so scopes must not be
    // nested: the inner one would switch it off for the rest of the outer one.
    ~override_scope() { _vorn_set_vertex_program_override(ctx_, false); }
    // A copy would clear the override when it died, while the original scope was still running.
    override_scope(const override_scope &) = delete;
    override_scope &operator=(const override_scope &) = delete;

private:
    gl_context_record *ctx_;
};

// The unpack buffer's checks; true when the pixels may be read.
bool unpack_buffer_ok(gl_context_record *ctx, GLsizei width, GLsizei height, GLenum format, GLenum type,
                      const void *pixels, const char *caller) {
    const gl_buffer *b = ctx->unpack.buffer_obj;
    // With no buffer bound, or the one named 0, pixels is a plain client pointer and there is
    // nothing to check.
    if (b == nullptr || b->name == 0) return true;
    // With a buffer bound, pixels is a byte offset into it, so the whole rectangle has to fit
    // between that offset and the buffer's end.
    if (!_vorn_pbo_access_in_bounds(2, &ctx->unpack, width, height, 1, format, type, 2147483647, pixels)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(invalid PBO access)", caller);
        return false;
    }
    // GL lets commands use a buffer during a persistent mapping; any other user mapping must be
    // undone first.
    if (vorn_buffer_is_mapped(b) && !(b->mappings[VORN_MAP_USER].access & GL_MAP_PERSISTENT_BIT)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(PBO is mapped)", caller);
        return false;
    }
    return true;
}

// floor(v) as an integer, saturating where v does not fit.
GLint floor_to_int(float v) { return vorn_float_to_int_trunc(std::floor(v)); }

}  // namespace

void GLAPIENTRY _vorn_DrawPixels(GLsizei width, GLsizei height, GLenum format, GLenum type, const void *pixels) {
    gl_context_record *ctx = vorn_current();
    // Vertices queued earlier must be drawn first, or they would land on top of pixels issued
    // after them.
    vorn_flush_stored_vertices(ctx);
    if (width < 0 || height < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glDrawPixels(width or height < 0)");
        return;
    }
    // Set before validation so that the draw state is checked with the override in place; each
    // return below clears it.
    override_scope scope(ctx);
    if (!_vorn_validate_draw_state(ctx, "glDrawPixels")) return;
    // Tested ahead of the general format and type check, so an integer format yields
    // GL_INVALID_OPERATION whatever its type.
    if (_vorn_gl_format_is_integer(format)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glDrawPixels(integer format)");
        return;
    }
    if (const GLenum err = _vorn_check_format_and_type(ctx, format, type)) {
        _vorn_record_error(ctx, err, "glDrawPixels(invalid format %s and/or type %s)", enum_name(format), enum_name(type));
        return;
    }
    if (format == GL_COLOR_INDEX) {
        // Index pixels become colours through these three maps, so an empty one leaves a channel
        // without a value. The alpha map is not required.
        if (ctx->pixel_maps[VORN_PIXEL_MAP_I_TO_R].size == 0 || ctx->pixel_maps[VORN_PIXEL_MAP_I_TO_G].size == 0 ||
            ctx->pixel_maps[VORN_PIXEL_MAP_I_TO_B].size == 0) {
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "glDrawPixels(drawing color index pixels into RGB buffer)");
            return;
        }
    } else if (format == GL_STENCIL_INDEX || format == GL_DEPTH_COMPONENT || format == GL_DEPTH_STENCIL) {
        if (!renderbuffer_exists(ctx, ctx->draw_buffer, format, false)) {
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "glDrawPixels(missing dest buffer)");
            return;
        }
    }
    // Comes after the checks, so a bad call still records its error even when nothing would be
    // drawn. It also precedes the mode switch, so feedback gets no token here.
    if (ctx->rasterizer_discard || !ctx->raster.raster_pos_valid) return;
    switch (ctx->feedback.render_mode) {
    case GL_RENDER:
        // Only rendering skips empty rectangles; in feedback mode a 0 by 0 call still writes its
        // token and vertex.
        if (width == 0 || height == 0) return;
        if (!unpack_buffer_ok(ctx, width, height, format, type, pixels, "glDrawPixels")) return;
        if (ctx->driver.DrawPixels != nullptr)
            ctx->driver.DrawPixels(ctx, vorn_round_float_to_int(ctx->raster.raster_pos[0]),
                                   vorn_round_float_to_int(ctx->raster.raster_pos[1]), width, height, format, type,
                                   &ctx->unpack, pixels);
        return;
    case GL_FEEDBACK: feedback_output(ctx, GL_DRAW_PIXEL_TOKEN); return;
    default: return;
    }
}

void GLAPIENTRY _vorn_CopyPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum type) {
    gl_context_record *ctx = vorn_current();
    vorn_flush_stored_vertices(ctx);
    if (width < 0 || height < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glCopyPixels(width or height < 0)");
        return;
    }
    if (type != GL_COLOR && type != GL_DEPTH && type != GL_STENCIL && type != GL_DEPTH_STENCIL) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glCopyPixels(type=%s)", enum_name(type));
        return;
    }
    override_scope scope(ctx);
    if (!_vorn_validate_draw_state(ctx, "glCopyPixels")) return;
    gl_frame_buffer *read = ctx->read_buffer;
    if (read == nullptr || read->status != GL_FRAMEBUFFER_COMPLETE) {
        _vorn_record_error(ctx, GL_INVALID_FRAMEBUFFER_OPERATION, "glCopyPixels(incomplete framebuffer)");
        return;
    }
    // Only framebuffer objects, which have a nonzero name, are refused for being multisampled;
    // framebuffer 0 passes.
    if (read->name != 0 && read->visual.samples > 0) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glCopyPixels(multisample FBO)");
        return;
    }
    // Both ends must hold the kind of data copied: GL_DEPTH, for example, needs a depth buffer in
    // the read and in the draw framebuffer.
    if (!renderbuffer_exists(ctx, read, type, true) || !renderbuffer_exists(ctx, ctx->draw_buffer, type, false)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glCopyPixels(missing source or dest buffer)");
        return;
    }
    // Empty copies end here for every render mode, so unlike glDrawPixels they write no feedback
    // token.
    if (ctx->rasterizer_discard || !ctx->raster.raster_pos_valid || width == 0 || height == 0) return;
    switch (ctx->feedback.render_mode) {
    case GL_RENDER:
        if (ctx->driver.CopyPixels != nullptr)
            ctx->driver.CopyPixels(ctx, x, y, width, height, vorn_round_float_to_int(ctx->raster.raster_pos[0]),
                                   vorn_round_float_to_int(ctx->raster.raster_pos[1]), type);
        return;
    case GL_FEEDBACK: feedback_output(ctx, GL_COPY_PIXEL_TOKEN); return;
    default: return;
    }
}

void GLAPIENTRY _vorn_Bitmap(GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig, GLfloat xmove,
                             GLfloat ymove, const GLubyte *bitmap) {
    gl_context_record *ctx = vorn_current();
    vorn_flush_stored_vertices(ctx);
    if (width < 0 || height < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glBitmap(width or height < 0)");
        return;
    }
    // Tested before the draw state, so an invalid raster position ends the call with no further
    // error and no move.
    if (!ctx->raster.raster_pos_valid) return;
    if (!_vorn_validate_draw_state(ctx, "glBitmap")) return;
    if (ctx->rasterizer_discard) return;
    switch (ctx->feedback.render_mode) {
    case GL_RENDER:
        // An empty bitmap draws nothing but still reaches the move below, which lets callers shift
        // the raster position with a 0 by 0 bitmap.
        if (width > 0 && height > 0) {
            // The small bias keeps a position just under a whole pixel from dropping to the one
            // before: 9.99995 with xorig 0 becomes 10.00005 and floors to 10, not 9.
            const GLint x = floor_to_int(ctx->raster.raster_pos[0] + 0.0001f - xorig);
            const GLint y = floor_to_int(ctx->raster.raster_pos[1] + 0.0001f - yorig);
            // Returns instead of breaking, so a failed buffer check also leaves the raster
            // position where it was.
            if (!unpack_buffer_ok(ctx, width, height, GL_COLOR_INDEX, GL_BITMAP, bitmap, "glBitmap")) return;
            if (ctx->driver.Bitmap != nullptr) ctx->driver.Bitmap(ctx, x, y, width, height, &ctx->unpack, bitmap);
        }
        break;
    case GL_FEEDBACK: feedback_output(ctx, GL_BITMAP_TOKEN); break;
    default: break;
    }
    // The move keeps its fraction, so two moves of 0.5 add up to a full pixel. Selection mode
    // moves too.
    ctx->raster.raster_pos[0] += xmove;
    ctx->raster.raster_pos[1] += ymove;
}
