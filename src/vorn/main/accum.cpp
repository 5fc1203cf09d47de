// glClearAccum, glAccum validation and the signed 16-bit accumulation row arithmetic.
#include "vorn/main/accum.h"

#include <cstring>

#include "vorn/main/cond_render.h"
#include "vorn/main/ff_api.h"
#include "vorn/main/ff_common.h"
#include "vorn/main/framebuffer.h"
#include "vorn/main/state_update.h"

void _vorn_init_accum_state(gl_context_record *ctx) {
    std::memset(ctx->accum.accum_clear_color, 0, sizeof ctx->accum.accum_clear_color);
}

void GLAPIENTRY _vorn_ClearAccum(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
    gl_context_record *ctx = vorn_current();
    const float v[4] = {ff_clampf(r, -1.0f, 1.0f), ff_clampf(g, -1.0f, 1.0f), ff_clampf(b, -1.0f, 1.0f),
                        ff_clampf(a, -1.0f, 1.0f)};
    if (ff_equal4(v, ctx->accum.accum_clear_color)) return;
    std::memcpy(ctx->accum.accum_clear_color, v, sizeof v);
}

namespace {

// The low 16 bits of a value truncated toward zero to 32 bits. Values outside the 32-bit
// range saturate first so that the conversion is always defined.
int16_t low16_of_trunc(float v) {
    const int32_t t = ff_trunc_to_int(v);
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(t) & 0xFFFFu));
}

int16_t wrap_add(int16_t a, int16_t b) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint16_t>(a) + static_cast<uint16_t>(b)));
}

int16_t clear_channel(float c) {
    const int32_t t = ff_trunc_to_int(c * 65535.0f);
    return static_cast<int16_t>((t - 1) / 2);
}

}  // namespace

void _vorn_accum_rows_clear(uint8_t *rows, intptr_t stride, uint32_t width, uint32_t height, const float clear[4]) {
    const int16_t v[4] = {clear_channel(clear[0]), clear_channel(clear[1]), clear_channel(clear[2]),
                          clear_channel(clear[3])};
    for (uint32_t y = 0; y < height; y++, rows += stride) {
        int16_t *row = reinterpret_cast<int16_t *>(rows);
        for (uint32_t x = 0; x < width; x++) std::memcpy(row + 4 * x, v, sizeof v);
    }
}

void _vorn_accum_rows_bias(uint8_t *rows, intptr_t stride, uint32_t width, uint32_t height, float value) {
    const int16_t incr = low16_of_trunc(value * 32767.0f);
    for (uint32_t y = 0; y < height; y++, rows += stride) {
        int16_t *row = reinterpret_cast<int16_t *>(rows);
        for (uint32_t i = 0; i < 4 * width; i++) row[i] = wrap_add(row[i], incr);
    }
}

void _vorn_accum_rows_scale(uint8_t *rows, intptr_t stride, uint32_t width, uint32_t height, float value) {
    for (uint32_t y = 0; y < height; y++, rows += stride) {
        int16_t *row = reinterpret_cast<int16_t *>(rows);
        for (uint32_t i = 0; i < 4 * width; i++) row[i] = low16_of_trunc(static_cast<float>(row[i]) * value);
    }
}

void _vorn_accum_row_load(int16_t *accum, const float *rgba, uint32_t width, float value, bool accumulate) {
    const float scale = value * 32767.0f;
    for (uint32_t i = 0; i < 4 * width; i++) {
        const int16_t v = low16_of_trunc(scale * rgba[i]);
        accum[i] = accumulate ? wrap_add(accum[i], v) : v;
    }
}

void _vorn_accum_row_return(float *rgba, const int16_t *accum, uint32_t width, float value) {
    const float scale = value / 32767.0f;
    for (uint32_t i = 0; i < 4 * width; i++) rgba[i] = static_cast<float>(accum[i]) * scale;
}

void _vorn_clear_accum_buffer(gl_context_record *ctx) {
    // TODO(framebuffers): map the draw framebuffer's accumulation renderbuffer (buffer index 6)
    // over its drawing bounds and run _vorn_accum_rows_clear on it.
    (void)ctx;
}

void _vorn_accum(gl_context_record *ctx, GLenum op, GLfloat value) {
    // TODO(framebuffers): take the accumulation renderbuffer (buffer index 6) of the draw
    // framebuffer, map it and the colour renderbuffers over the drawing bounds and apply the
    // row operations above. Until the framebuffer record has attachments there is none, so
    // every call ends at the warning.
    (void)op;
    (void)value;
    _vorn_print_warning(ctx, "Calling glAccum() without an accumulation buffer");
}

void GLAPIENTRY _vorn_Accum(GLenum op, GLfloat value) {
    gl_context_record *ctx = vorn_current();
    vorn_flush_stored_vertices(ctx);
    if (op != GL_ACCUM && op != GL_LOAD && op != GL_RETURN && op != GL_MULT && op != GL_ADD) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glAccum(op)");
        return;
    }
    if (ctx->draw_buffer == nullptr || !ctx->draw_buffer->visual.have_accum_buffer) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glAccum(no accum buffer)");
        return;
    }
    if (ctx->draw_buffer != ctx->read_buffer) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glAccum(different read/draw buffers)");
        return;
    }
    if (ctx->new_state != 0) _vorn_update_state(ctx);
    if (ctx->draw_buffer != nullptr && ctx->draw_buffer->status != GL_FRAMEBUFFER_COMPLETE) {
        _vorn_record_error(ctx, GL_INVALID_FRAMEBUFFER_OPERATION, "glAccum(incomplete framebuffer)");
        return;
    }
    if (ctx->rasterizer_discard || ctx->feedback.render_mode != GL_RENDER) return;
    _vorn_accum(ctx, op, value);
}
