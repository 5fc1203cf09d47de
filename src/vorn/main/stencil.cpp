// Stencil function, operation and mask setters, two-side stencil and the derived stencil flags.
#include "vorn/main/stencil.h"

#include "vorn/main/ff_api.h"
#include "vorn/main/ff_common.h"

// Keeps the stencil settings in three slots and derives from them the flags that say what the
// stencil test really does. Slot 0 is the front face, slot 1 the back face written by the plain
// and separate setters, and slot 2 the back face written while glActiveStencilFaceEXT has selected
// GL_BACK. Setters validate first, then call ff_prologue with DIRTY_STENCIL, store, and finally
// tell the driver if it has a hook. That dirty bit makes the derived-state update call
// _vorn_update_stencil, which compares slot 0 with the slot named by back_face. Initialisation
// gives the slots equal values, so the faces start out identical.
void _vorn_init_stencil_state(gl_context_record *ctx) {
    gl_stencil_state *s = &ctx->stencil;
    s->enabled = 0;
    s->test_two_side = 0;
    s->active_face = 0;
    s->effective_enabled = 0;
    s->write_enabled = 0;
    s->effective_two_side = 0;
    s->back_face = 1;
    for (int i = 0; i < 3; i++) {
        s->func[i] = GL_ALWAYS;
        s->fail_op[i] = GL_KEEP;
        s->zpass_op[i] = GL_KEEP;
        s->zfail_op[i] = GL_KEEP;
        s->ref[i] = 0;
        s->value_mask[i] = 0xFF;
        s->write_mask[i] = 0xFF;
    }
    s->clear = 0;
}

namespace {

// The eight comparison enums are consecutive, from GL_NEVER (0x0200) to GL_ALWAYS (0x0207), so a
// range test is enough.
bool valid_func(GLenum f) { return f >= GL_NEVER && f <= GL_ALWAYS; }

// Unlike the comparison functions, the operation enums are scattered over the GL number space
// (GL_ZERO is 0, GL_KEEP 0x1E00, GL_INCR_WRAP 0x8507), so they are listed one by one.
bool valid_op(GLenum op) {
    switch (op) {
    case GL_KEEP: case GL_ZERO: case GL_REPLACE: case GL_INCR: case GL_DECR: case GL_INVERT:
    case GL_INCR_WRAP: case GL_DECR_WRAP:
        return true;
    default: return false;
    }
}

bool valid_face(GLenum f) { return f == GL_FRONT || f == GL_BACK || f == GL_FRONT_AND_BACK; }

// Setters use this to detect a call that changes nothing and return before the prologue and the
// driver call. All three values must match.
bool func_slot_is(const gl_stencil_state *s, int i, GLenum func, GLint ref, GLuint mask) {
    return s->func[i] == func && s->ref[i] == ref && s->value_mask[i] == mask;
}
// ref is stored exactly as given; no clamping to the stencil depth takes place here.
void func_slot_set(gl_stencil_state *s, int i, GLenum func, GLint ref, GLuint mask) {
    s->func[i] = func;
    s->ref[i] = ref;
    s->value_mask[i] = mask;
}
bool op_slot_is(const gl_stencil_state *s, int i, GLenum fail, GLenum zfail, GLenum zpass) {
    return s->fail_op[i] == fail && s->zfail_op[i] == zfail && s->zpass_op[i] == zpass;
}
void op_slot_set(gl_stencil_state *s, int i, GLenum fail, GLenum zfail, GLenum zpass) {
    s->fail_op[i] = fail;
    s->zfail_op[i] = zfail;
    s->zpass_op[i] = zpass;
}

}  // namespace

// The target depends on active_face: 2 changes slot 2 alone, 0 changes slots 0 and 1 together. An
// invalid func records an error and leaves the state as it was.
void GLAPIENTRY _vorn_StencilFunc(GLenum func, GLint ref, GLuint mask) {
    gl_context_record *ctx = vorn_current();
    gl_stencil_state *s = &ctx->stencil;
    if (!valid_func(func)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glStencilFunc(func)");
        return;
    }
    if (s->active_face != 0) {
        if (func_slot_is(s, 2, func, ref, mask)) return;
        ff_prologue(ctx, DIRTY_STENCIL);
        func_slot_set(s, 2, func, ref, mask);
        // Slot 2 matters to the driver only while two-sided testing is on. With it off, the value
        // is just remembered.
        if (s->test_two_side && ctx->driver.StencilFuncSeparate) ctx->driver.StencilFuncSeparate(ctx, GL_BACK, func, ref, mask);
        return;
    }
    // Both slots must match before the call can be skipped, since the separate setters may have
    // made them differ.
    if (func_slot_is(s, 0, func, ref, mask) && func_slot_is(s, 1, func, ref, mask)) return;
    ff_prologue(ctx, DIRTY_STENCIL);
    func_slot_set(s, 0, func, ref, mask);
    func_slot_set(s, 1, func, ref, mask);
    // With two-sided testing on, the driver's back face belongs to slot 2, so only GL_FRONT is
    // announced even though slot 1 was stored too. Otherwise both faces follow this call.
    if (ctx->driver.StencilFuncSeparate)
        ctx->driver.StencilFuncSeparate(ctx, s->test_two_side ? GL_FRONT : GL_FRONT_AND_BACK, func, ref, mask);
}

// Follows the same slot choice as _vorn_StencilFunc. Every bit pattern is a legal mask, so there
// is nothing to validate.
void GLAPIENTRY _vorn_StencilMask(GLuint mask) {
    gl_context_record *ctx = vorn_current();
    gl_stencil_state *s = &ctx->stencil;
    if (s->active_face != 0) {
        if (s->write_mask[2] == mask) return;
        ff_prologue(ctx, DIRTY_STENCIL);
        s->write_mask[2] = mask;
        if (s->test_two_side && ctx->driver.StencilMaskSeparate) ctx->driver.StencilMaskSeparate(ctx, GL_BACK, mask);
        return;
    }
    if (s->write_mask[0] == mask && s->write_mask[1] == mask) return;
    ff_prologue(ctx, DIRTY_STENCIL);
    s->write_mask[0] = s->write_mask[1] = mask;
    if (ctx->driver.StencilMaskSeparate)
        ctx->driver.StencilMaskSeparate(ctx, s->test_two_side ? GL_FRONT : GL_FRONT_AND_BACK, mask);
}

// The operations are checked in argument order and the first bad one decides the error text.
// Nothing is stored until all three have passed.
void GLAPIENTRY _vorn_StencilOp(GLenum fail, GLenum zfail, GLenum zpass) {
    gl_context_record *ctx = vorn_current();
    gl_stencil_state *s = &ctx->stencil;
    if (!valid_op(fail)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glStencilOp(sfail)");
        return;
    }
    if (!valid_op(zfail)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glStencilOp(zfail)");
        return;
    }
    if (!valid_op(zpass)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glStencilOp(zpass)");
        return;
    }
    // From here on the slot choice and the driver's face argument work as in _vorn_StencilFunc.
    if (s->active_face != 0) {
        if (op_slot_is(s, 2, fail, zfail, zpass)) return;
        ff_prologue(ctx, DIRTY_STENCIL);
        op_slot_set(s, 2, fail, zfail, zpass);
        if (s->test_two_side && ctx->driver.StencilOpSeparate) ctx->driver.StencilOpSeparate(ctx, GL_BACK, fail, zfail, zpass);
        return;
    }
    if (op_slot_is(s, 0, fail, zfail, zpass) && op_slot_is(s, 1, fail, zfail, zpass)) return;
    ff_prologue(ctx, DIRTY_STENCIL);
    op_slot_set(s, 0, fail, zfail, zpass);
    op_slot_set(s, 1, fail, zfail, zpass);
    if (ctx->driver.StencilOpSeparate)
        ctx->driver.StencilOpSeparate(ctx, s->test_two_side ? GL_FRONT : GL_FRONT_AND_BACK, fail, zfail, zpass);
}

// Addresses slots 0 and 1 directly, whatever active_face says, and leaves slot 2 alone. There is
// no test for unchanged values, so each valid call runs the prologue and reaches the driver hook.
void GLAPIENTRY _vorn_StencilFuncSeparate(GLenum face, GLenum func, GLint ref, GLuint mask) {
    gl_context_record *ctx = vorn_current();
    gl_stencil_state *s = &ctx->stencil;
    if (!valid_face(face)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glStencilFuncSeparate(face)");
        return;
    }
    if (!valid_func(func)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glStencilFuncSeparate(func)");
        return;
    }
    ff_prologue(ctx, DIRTY_STENCIL);
    // Testing for the opposite face lets GL_FRONT_AND_BACK pass both conditions: it fills slots 0
    // and 1, GL_FRONT only slot 0 and GL_BACK only slot 1.
    if (face != GL_BACK) func_slot_set(s, 0, func, ref, mask);
    if (face != GL_FRONT) func_slot_set(s, 1, func, ref, mask);
    if (ctx->driver.StencilFuncSeparate) ctx->driver.StencilFuncSeparate(ctx, face, func, ref, mask);
}

void GLAPIENTRY _vorn_StencilMaskSeparate(GLenum face, GLuint mask) {
    gl_context_record *ctx = vorn_current();
    gl_stencil_state *s = &ctx->stencil;
    if (!valid_face(face)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glStencilaMaskSeparate(face)");
        return;
    }
    // As in the function setter, repeated values are not filtered out, and active_face plays no
    // part.
    ff_prologue(ctx, DIRTY_STENCIL);
    if (face != GL_BACK) s->write_mask[0] = mask;
    if (face != GL_FRONT) s->write_mask[1] = mask;
    if (ctx->driver.StencilMaskSeparate) ctx->driver.StencilMaskSeparate(ctx, face, mask);
}

// The face is checked last, so a call with both a bad operation and a bad face reports the
// operation. Unlike the other two separate setters, this one skips slots that already hold the
// requested values.
void GLAPIENTRY _vorn_StencilOpSeparate(GLenum face, GLenum sfail, GLenum zfail, GLenum zpass) {
    gl_context_record *ctx = vorn_current();
    gl_stencil_state *s = &ctx->stencil;
    if (!valid_op(sfail)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glStencilOpSeparate(sfail)");
        return;
    }
    if (!valid_op(zfail)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glStencilOpSeparate(zfail)");
        return;
    }
    if (!valid_op(zpass)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glStencilOpSeparate(zpass)");
        return;
    }
    if (!valid_face(face)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glStencilOpSeparate(face)");
        return;
    }
    bool changed = false;
    // Each face is compared on its own and the prologue runs just ahead of the store it covers. If
    // both faces change, it runs twice.
    if (face != GL_BACK && !op_slot_is(s, 0, sfail, zfail, zpass)) {
        ff_prologue(ctx, DIRTY_STENCIL);
        op_slot_set(s, 0, sfail, zfail, zpass);
        changed = true;
    }
    if (face != GL_FRONT && !op_slot_is(s, 1, sfail, zfail, zpass)) {
        ff_prologue(ctx, DIRTY_STENCIL);
        op_slot_set(s, 1, sfail, zfail, zpass);
        changed = true;
    }
    // The driver gets the caller's face even if only one slot changed. With GL_FRONT_AND_BACK and
    // slot 0 already matching, only slot 1 is written, yet announcing both is correct because they
    // now hold the same operations.
    if (changed && ctx->driver.StencilOpSeparate) ctx->driver.StencilOpSeparate(ctx, face, sfail, zfail, zpass);
}

// Sets both faces at once with separate comparison functions but a shared ref and mask. Slot 2 and
// active_face are not consulted.
void GLAPIENTRY _vorn_StencilFuncSeparateATI(GLenum frontfunc, GLenum backfunc, GLint ref, GLuint mask) {
    gl_context_record *ctx = vorn_current();
    gl_stencil_state *s = &ctx->stencil;
    if (!valid_func(frontfunc)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glStencilFuncSeparateATI(frontfunc)");
        return;
    }
    if (!valid_func(backfunc)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glStencilFuncSeparateATI(backfunc)");
        return;
    }
    if (func_slot_is(s, 0, frontfunc, ref, mask) && func_slot_is(s, 1, backfunc, ref, mask)) return;
    ff_prologue(ctx, DIRTY_STENCIL);
    func_slot_set(s, 0, frontfunc, ref, mask);
    func_slot_set(s, 1, backfunc, ref, mask);
    // One driver call carries a single function, so the two faces are announced separately.
    if (ctx->driver.StencilFuncSeparate) {
        ctx->driver.StencilFuncSeparate(ctx, GL_FRONT, frontfunc, ref, mask);
        ctx->driver.StencilFuncSeparate(ctx, GL_BACK, backfunc, ref, mask);
    }
}

// Chooses which slot the non-separate setters write from now on. It changes no stencil value
// itself, so it neither runs the prologue nor calls the driver.
void GLAPIENTRY _vorn_ActiveStencilFaceEXT(GLenum face) {
    gl_context_record *ctx = vorn_current();
    if (!ctx->extensions.EXT_stencil_two_side) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glActiveStencilFaceEXT");
        return;
    }
    // valid_face would be too wide here, because GL_FRONT_AND_BACK cannot name a single active
    // face.
    if (face != GL_FRONT && face != GL_BACK) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glActiveStencilFaceEXT(face)");
        return;
    }
    // GL_BACK selects slot 2, not 1, which keeps this back-face state apart from what the separate
    // setters store.
    ctx->stencil.active_face = face == GL_FRONT ? 0 : 2;
}

void GLAPIENTRY _vorn_ClearStencil(GLint s) { vorn_current()->stencil.clear = s; }

// Expects the stencil depth of the draw buffer, 0 when there is none. The three flags are computed
// in order, since each uses the ones before it; with 0 bits all of them end up 0.
void _vorn_update_stencil(gl_context_record *ctx, uint32_t stencil_bits) {
    gl_stencil_state *s = &ctx->stencil;
    s->effective_enabled = (s->enabled && stencil_bits > 0) ? 1 : 0;
    // back_face picks the slot that counts as the back face, so differences in the other back slot
    // have no effect.
    const int b = s->back_face;
    const bool differ = s->func[b] != s->func[0] || s->fail_op[b] != s->fail_op[0] || s->zpass_op[b] != s->zpass_op[0] ||
                        s->zfail_op[b] != s->zfail_op[0] || s->ref[b] != s->ref[0] ||
                        s->value_mask[b] != s->value_mask[0] || s->write_mask[b] != s->write_mask[0];
    // Two-sided work is reported only if the faces really differ; identical settings are treated
    // as one-sided.
    s->effective_two_side = (s->effective_enabled && differ) ? 1 : 0;
    // The back mask counts only when the faces differ. With stencil enabled, a front mask of 0 and
    // a back mask of 0xFF, the masks alone make the faces differ, so effective_two_side is 1 and
    // writing is on.
    s->write_enabled = (s->effective_enabled && (s->write_mask[0] != 0 || (s->effective_two_side && s->write_mask[b] != 0))) ? 1 : 0;
}
