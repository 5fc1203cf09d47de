// glRenderMode, feedback and selection buffers, the name stack and the hit records.
#include "vorn/main/feedback.h"

#include "vorn/main/ff_api.h"
#include "vorn/main/ff_common.h"

// The reset covers the whole state, so the two enums have to be set after it.
void _vorn_feedback_select_init(gl_context_record *ctx) {
    gl_feedback_state *f = &ctx->feedback;
    *f = gl_feedback_state{};
    f->render_mode = GL_RENDER;
    f->feedback_type = GL_2D;
}

// The count goes on rising when the buffer is full, which is how _vorn_RenderMode notices an
// overflow. With a size of 4 and 6 tokens, four are stored, the count is 6 and the result is -1.
void _vorn_feedback_token(gl_context_record *ctx, float value) {
    gl_feedback_state *f = &ctx->feedback;
    if (f->feedback_count < f->feedback_buffer_size) f->feedback_buffer[f->feedback_count] = value;
    f->feedback_count++;
}

// Bits of the flags: 1 adds z, 2 adds w, 4 adds the colour and 8 the texture coordinates. With 13
// (1 + 4 + 8) a vertex takes 2 + 1 + 4 + 4 = 11 tokens. The order of the writes is the layout the
// application parses.
void _vorn_write_feedback_vertex(gl_context_record *ctx, const float win[4], const float color[4],
                                 const float texcoord[4]) {
    const uint32_t flags = ctx->feedback.feedback_flags;
    _vorn_feedback_token(ctx, win[0]);
    _vorn_feedback_token(ctx, win[1]);
    if (flags & 1) _vorn_feedback_token(ctx, win[2]);
    if (flags & 2) _vorn_feedback_token(ctx, win[3]);
    if (flags & 4)
        for (int i = 0; i < 4; i++) _vorn_feedback_token(ctx, color[i]);
    if (flags & 8)
        for (int i = 0; i < 4; i++) _vorn_feedback_token(ctx, texcoord[i]);
}

// Widens the depth range of the pending hit. The record itself is written later, when the name
// stack changes or the mode ends.
void _vorn_select_hit_update(gl_context_record *ctx, float z) {
    gl_feedback_state *f = &ctx->feedback;
    f->hit_flag = 1;
    if (z < f->hit_min_z) f->hit_min_z = z;
    if (z > f->hit_max_z) f->hit_max_z = z;
}

// Same rule as for feedback tokens: store while there is room, but count every word.
void _vorn_select_word(gl_context_record *ctx, uint32_t value) {
    gl_feedback_state *f = &ctx->feedback;
    if (f->select_count < f->select_buffer_size) f->select_buffer[f->select_count] = value;
    f->select_count++;
}

namespace {

// Depth times 2^32 in single precision, truncated; products of 2^32 or more saturate. A
// depth below 0 (or NaN) gives 0 rather than an undefined conversion.
uint32_t scale_depth(float z) {
    const float p = z * 4294967296.0f;
    // Written as a negated comparison because any comparison with NaN is false, so NaN lands here
    // too.
    if (!(p > 0.0f)) return 0;
    // Depth 1.0 gives exactly 2^32, one more than the type can hold. Depth 0.5 passes on and gives
    // 2147483648.
    if (p >= 4294967296.0f) return 4294967295u;
    return static_cast<uint32_t>(p);
}

}  // namespace

// A record is the stack depth, the scaled minimum and maximum depth, then the names from the
// bottom up: two names make 5 words. The range is reset afterwards so the next hit starts afresh.
void _vorn_select_write_hit(gl_context_record *ctx) {
    gl_feedback_state *f = &ctx->feedback;
    _vorn_select_word(ctx, f->name_stack_depth);
    _vorn_select_word(ctx, scale_depth(f->hit_min_z));
    _vorn_select_word(ctx, scale_depth(f->hit_max_z));
    for (uint32_t i = 0; i < f->name_stack_depth; i++) _vorn_select_word(ctx, f->name_stack[i]);
    f->select_hits++;
    f->hit_flag = 0;
    f->hit_min_z = 1.0f;
    f->hit_max_z = -1.0f;
}

void GLAPIENTRY _vorn_FeedbackBuffer(GLsizei size, GLenum type, GLfloat *buffer) {
    gl_context_record *ctx = vorn_current();
    gl_feedback_state *f = &ctx->feedback;
    // The buffer cannot be exchanged while tokens are being written to it.
    if (f->render_mode == GL_FEEDBACK) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glFeedbackBuffer");
        return;
    }
    if (size < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glFeedbackBuffer(size<0)");
        return;
    }
    if (buffer == nullptr && size > 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glFeedbackBuffer(buffer==NULL)");
        f->feedback_buffer_size = 0;
        return;
    }
    // Each type is a sum of the bits that _vorn_write_feedback_vertex tests, for example 5 = 1 + 4
    // for z and colour.
    uint32_t flags;
    switch (type) {
    case GL_2D: flags = 0; break;
    case GL_3D: flags = 1; break;
    case GL_3D_COLOR: flags = 5; break;
    case GL_3D_COLOR_TEXTURE: flags = 13; break;
    case GL_4D_COLOR_TEXTURE: flags = 15; break;
    default: _vorn_record_error(ctx, GL_INVALID_ENUM, "glFeedbackBuffer"); return;
    }
    f->feedback_flags = flags;
    ff_prologue(ctx, DIRTY_RENDER_MODE);
    f->feedback_type = type;
    f->feedback_buffer_size = static_cast<uint32_t>(size);
    f->feedback_buffer = buffer;
    f->feedback_count = 0;
}

// Refused in selection mode, where hit records may be going to the current buffer. A new buffer
// starts with no words and no pending hit.
void GLAPIENTRY _vorn_SelectBuffer(GLsizei size, GLuint *buffer) {
    gl_context_record *ctx = vorn_current();
    gl_feedback_state *f = &ctx->feedback;
    if (size < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glSelectBuffer(size)");
        return;
    }
    if (f->render_mode == GL_SELECT) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glSelectBuffer");
        return;
    }
    ff_prologue(ctx, DIRTY_RENDER_MODE);
    // A null buffer is kept with size 0 so that the writing rule never touches it.
    f->select_buffer = buffer;
    f->select_buffer_size = buffer != nullptr ? static_cast<uint32_t>(size) : 0;
    f->select_count = 0;
    f->hit_flag = 0;
    f->hit_min_z = 1.0f;
    f->hit_max_z = 0.0f;
}

void GLAPIENTRY _vorn_PassThrough(GLfloat token) {
    gl_context_record *ctx = vorn_current();
    if (ctx->feedback.render_mode != GL_FEEDBACK) return;
    // Earlier vertices are flushed first so that their tokens come before the marker.
    vorn_flush_stored_vertices(ctx);
    _vorn_feedback_token(ctx, static_cast<float>(GL_PASS_THROUGH_TOKEN));
    _vorn_feedback_token(ctx, token);
}

void GLAPIENTRY _vorn_InitNames() {
    gl_context_record *ctx = vorn_current();
    gl_feedback_state *f = &ctx->feedback;
    vorn_flush_stored_vertices(ctx);
    // The pending hit is written while the old names are still on the stack; clearing the depth
    // first would lose them.
    if (f->render_mode == GL_SELECT && f->hit_flag) _vorn_select_write_hit(ctx);
    ctx->new_state |= DIRTY_RENDER_MODE;
    f->name_stack_depth = 0;
    f->hit_flag = 0;
    f->hit_min_z = 1.0f;
    f->hit_max_z = 0.0f;
}

namespace {

// Runs before a change to the name stack, because a pending hit belongs to the names in force when
// it happened. Callers have already made sure that selection mode is on.
void name_prologue(gl_context_record *ctx) {
    ff_prologue(ctx, DIRTY_RENDER_MODE);
    if (ctx->feedback.hit_flag) _vorn_select_write_hit(ctx);
}

}  // namespace

void GLAPIENTRY _vorn_LoadName(GLuint name) {
    gl_context_record *ctx = vorn_current();
    gl_feedback_state *f = &ctx->feedback;
    if (f->render_mode != GL_SELECT) return;
    // There is no top entry to replace on an empty stack, and depth - 1 would wrap around.
    if (f->name_stack_depth == 0) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glLoadName");
        return;
    }
    name_prologue(ctx);
    f->name_stack[f->name_stack_depth - 1] = name;
}

void GLAPIENTRY _vorn_PushName(GLuint name) {
    gl_context_record *ctx = vorn_current();
    gl_feedback_state *f = &ctx->feedback;
    if (f->render_mode != GL_SELECT) return;
    // Comes before the overflow test, so a pending hit is recorded even if the push then fails.
    name_prologue(ctx);
    if (f->name_stack_depth >= VORN_MAX_NAME_STACK_DEPTH) {
        _vorn_record_error(ctx, GL_STACK_OVERFLOW, "glPushName");
        return;
    }
    f->name_stack[f->name_stack_depth++] = name;
}

void GLAPIENTRY _vorn_PopName() {
    gl_context_record *ctx = vorn_current();
    gl_feedback_state *f = &ctx->feedback;
    if (f->render_mode != GL_SELECT) return;
    name_prologue(ctx);
    if (f->name_stack_depth == 0) {
        _vorn_record_error(ctx, GL_STACK_UNDERFLOW, "glPopName");
        return;
    }
    f->name_stack_depth--;
}

// The return value describes the mode being left: tokens for feedback, hit records for selection,
// -1 if the buffer overflowed, and 0 for plain rendering.
GLint GLAPIENTRY _vorn_RenderMode(GLenum mode) {
    gl_context_record *ctx = vorn_current();
    gl_feedback_state *f = &ctx->feedback;
    if (vorn_check_inside_begin_end(ctx)) return 0;
    ff_prologue(ctx, DIRTY_RENDER_MODE);
    GLint result = 0;
    switch (f->render_mode) {
    case GL_FEEDBACK:
        // A buffer filled exactly is no overflow: size 100 with 100 tokens returns 100, with 101
        // it returns -1.
        result = f->feedback_count > f->feedback_buffer_size ? -1 : static_cast<GLint>(f->feedback_count);
        f->feedback_count = 0;
        break;
    case GL_SELECT:
        // The last hit has no later name change to write it out, so it is added before the words
        // are compared with the size.
        if (f->hit_flag) _vorn_select_write_hit(ctx);
        result = f->select_count > f->select_buffer_size ? -1 : static_cast<GLint>(f->select_hits);
        f->select_count = 0;
        f->select_hits = 0;
        f->name_stack_depth = 0;
        break;
    default: break;
    }
    switch (mode) {
    case GL_RENDER: break;
    case GL_FEEDBACK:
        if (f->feedback_buffer_size == 0) _vorn_record_error(ctx, GL_INVALID_OPERATION, "glRenderMode");
        break;
    case GL_SELECT:
        if (f->select_buffer_size == 0) _vorn_record_error(ctx, GL_INVALID_OPERATION, "glRenderMode");
        break;
    default: _vorn_record_error(ctx, GL_INVALID_ENUM, "glRenderMode"); return 0;
    }
    f->render_mode = mode;
    // The driver is told after render_mode is stored, so its hook already sees the new mode.
    if (ctx->driver.RenderMode) ctx->driver.RenderMode(ctx, mode);
    return result;
}
