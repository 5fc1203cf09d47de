// Draw-texture rectangles (glDrawTex*OES): the arguments become floats, are checked, and the
// driver draws the rectangle with the vertex-program override set.
#include "vorn/main/drawtex.h"

#include "dispatch/dispatch_protos.h"
#include "vorn/main/context.h"
#include "vorn/main/errors.h"
#include "vorn/main/hint.h"
#include "vorn/main/state_update.h"

// Brings the float, integer and short argument forms together in one routine that checks them and
// calls the driver. Short forms go through the integer entry point, which converts to float. Array
// forms read five values in the order x, y, z, width, height. The extension is checked before the
// size, and a failed check returns before the vertex-program override is touched.
void _vorn_draw_texture_rect(gl_context_record *ctx, GLfloat x, GLfloat y, GLfloat z, GLfloat width, GLfloat height) {
    if (!ctx->extensions.OES_draw_texture) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glDrawTex(unsupported)");
        return;
    }
    if (width <= 0.0f || height <= 0.0f) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glDrawTex(width or height <= 0)");
        return;
    }
    _vorn_set_vertex_program_override(ctx, true);
    // Runs after the override is set, so that the derived state the driver sees takes it into
    // account.
    if (ctx->new_state != 0) _vorn_update_state(ctx);
    if (ctx->driver.DrawTex != nullptr) ctx->driver.DrawTex(ctx, x, y, z, width, height);
    _vorn_set_vertex_program_override(ctx, false);
}

void GLAPIENTRY _vorn_DrawTexfOES(GLfloat x, GLfloat y, GLfloat z, GLfloat width, GLfloat height) {
    _vorn_draw_texture_rect(vorn_current(), x, y, z, width, height);
}

void GLAPIENTRY _vorn_DrawTexfvOES(const GLfloat *coords) {
    _vorn_draw_texture_rect(vorn_current(), coords[0], coords[1], coords[2], coords[3], coords[4]);
}

void GLAPIENTRY _vorn_DrawTexiOES(GLint x, GLint y, GLint z, GLint width, GLint height) {
    // Floats hold integers exactly only up to 16777216, so 16777217 arrives as 16777216.
    _vorn_draw_texture_rect(vorn_current(), static_cast<GLfloat>(x), static_cast<GLfloat>(y), static_cast<GLfloat>(z),
                            static_cast<GLfloat>(width), static_cast<GLfloat>(height));
}

void GLAPIENTRY _vorn_DrawTexivOES(const GLint *coords) {
    _vorn_DrawTexiOES(coords[0], coords[1], coords[2], coords[3], coords[4]);
}

void GLAPIENTRY _vorn_DrawTexsOES(GLshort x, GLshort y, GLshort z, GLshort width, GLshort height) {
    // Every 16-bit value survives the trip through int to float unchanged.
    _vorn_DrawTexiOES(x, y, z, width, height);
}

void GLAPIENTRY _vorn_DrawTexsvOES(const GLshort *coords) {
    _vorn_DrawTexiOES(coords[0], coords[1], coords[2], coords[3], coords[4]);
}
