// Draw-call validation with the exact GL errors of every draw family.
#include "vorn/vbo/draw_validate.h"

#include "vorn/main/buffer_object.h"
#include "vorn/main/context.h"
#include "vorn/main/enums.h"
#include "vorn/main/errors.h"
#include "vorn/vbo/prim_utils.h"
#include "vorn/vbo/program_view.h"

// Decides whether a GL draw call may go on to drawing, and records the GL error where one applies.
// The draw checks test their own arguments and rely on _vorn_validate_prim_mode for the mode
// against the bound programs and transform feedback, and on _vorn_valid_to_render for the
// remaining state. A false result means the draw is skipped, not that an error was recorded: an
// empty draw, for example, returns false silently. The order of the tests decides which error is
// reported when several apply. For ES 3 array draws, validation also uses up transform feedback
// capacity.
const char *const _vorn_draw_mode_names[17] = {
    "GL_POINTS",         "GL_LINES",          "GL_LINE_LOOP",         "GL_LINE_STRIP",
    "GL_TRIANGLES",      "GL_TRIANGLE_STRIP", "GL_TRIANGLE_FAN",      "GL_QUADS",
    "GL_QUAD_STRIP",     "GL_POLYGON",        "GL_LINES_ADJACENCY",   "GL_LINE_STRIP_ADJACENCY",
    "GL_TRIANGLES_ADJACENCY", "GL_TRIANGLE_STRIP_ADJACENCY", "GL_PATCHES", "outside begin/end",
    "unknown state"};

// The table is indexed by the GL enum value itself, so its order must follow the enums: mode 5
// gives GL_TRIANGLE_STRIP, and 17 or more gives the fallback text.
const char *_vorn_draw_mode_name(uint32_t mode) { return mode < 17 ? _vorn_draw_mode_names[mode] : "invalid mode"; }

namespace {

void flush_current(gl_context_record *ctx) { vorn_flush_current(ctx); }

// The primitive a tessellation-evaluation program emits.
GLenum tess_output(const vbo_program_view &p) {
    // Point mode wins over the declared domain, so it has to be tested before tess_eval_mode.
    if (p.tess_eval_point_mode) return GL_POINTS;
    return p.tess_eval_mode == GL_ISOLINES ? GL_LINES : GL_TRIANGLES;
}

// The geometry input that a primitive mode (or tessellation output) needs; 0 never matches.
GLenum geometry_input_for(GLenum mode) {
    // Strips, loops and fans reduce to the separate primitive that a geometry program receives, so
    // GL_TRIANGLE_FAN needs a program whose input is GL_TRIANGLES.
    switch (mode) {
    case GL_POINTS: return GL_POINTS;
    case GL_LINES:
    case GL_LINE_LOOP:
    case GL_LINE_STRIP: return GL_LINES;
    case GL_TRIANGLES:
    case GL_TRIANGLE_STRIP:
    case GL_TRIANGLE_FAN: return GL_TRIANGLES;
    case GL_LINES_ADJACENCY:
    case GL_LINE_STRIP_ADJACENCY: return GL_LINES_ADJACENCY;
    case GL_TRIANGLES_ADJACENCY:
    case GL_TRIANGLE_STRIP_ADJACENCY: return GL_TRIANGLES_ADJACENCY;
    default: return 0;
    }
}

// A paused object counts as inactive, so the mode and capacity tests that depend on this are
// skipped until feedback resumes.
bool xfb_active(const gl_context_record *ctx) {
    const gl_xfb_object *x = ctx->xfb.current;
    return x != nullptr && x->active && !x->paused;
}

bool es3_xfb_active(const gl_context_record *ctx) {
    // Versions are held as major times ten plus minor, so 30 is ES 3.0. Desktop contexts get false
    // here even while feedback runs, which exempts them from the capacity test and from the ban on
    // indexed draws.
    return ctx->api == API_OPENGLES2 && ctx->version >= 30 && xfb_active(ctx);
}

// The ES 3 capacity test of transform feedback; reduces the remaining capacity when it fits.
bool xfb_capacity_ok(gl_context_record *ctx, GLenum mode, GLsizei count, GLsizei instances, const char *message) {
    // Outside ES 3 feedback the draw passes without being counted, and remaining_prims is left
    // alone.
    if (!es3_xfb_active(ctx)) return true;
    gl_xfb_object *x = ctx->xfb.current;
    // The casts to unsigned need count and instances to be non-negative, so callers reject
    // negative values first.
    const uint64_t prims = vbo_count_feedback_prims(mode, static_cast<uint32_t>(count), static_cast<uint32_t>(instances));
    // Comparing before subtracting keeps the unsigned remainder from wrapping. With 10 primitives
    // left, a draw of 6 leaves 4; a second draw of 6 then fails and the 4 stay available.
    if (prims > x->remaining_prims) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s", message);
        return false;
    }
    // This is a side effect of validation: checking the same draw twice would charge it twice.
    // Callers therefore run this test after the others that can record an error.
    x->remaining_prims -= static_cast<uint32_t>(prims);
    return true;
}

// The element buffer belongs to the vertex-array object, so the answer changes with the bound
// object. Without a named buffer, the indices argument is a client memory pointer instead of a
// buffer offset.
bool element_buffer_bound(const gl_context_record *ctx) { return vorn_is_named_buffer(ctx->array.vao->element_buffer); }

}  // namespace

bool _vorn_primitive_mode_allowed(const gl_context_record *ctx, GLenum mode) {
    // The range tests rely on the numeric order of the GL enums and on earlier lines having
    // returned for lower values. GL_QUADS, value 7, thus falls to the next line and passes in a
    // compatibility context only. No error is recorded here; that is left to the caller.
    if (mode <= GL_TRIANGLE_FAN) return true;
    if (mode <= GL_POLYGON) return ctx->api == API_OPENGL_COMPAT;
    if (mode <= GL_TRIANGLE_STRIP_ADJACENCY) return vorn_is_desktop(ctx) && ctx->version >= 32;
    if (mode == GL_PATCHES) return ctx->api == API_OPENGL_CORE && ctx->extensions.ARB_tessellation_shader;
    return false;
}

// An unknown or unavailable mode gives GL_INVALID_ENUM, while a legal mode that conflicts with the
// programs or with transform feedback gives GL_INVALID_OPERATION. The enum test comes first, so
// the later steps deal only with modes this context supports.
bool _vorn_validate_prim_mode(gl_context_record *ctx, GLenum mode, const char *name) {
    if (!_vorn_primitive_mode_allowed(ctx, mode)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "%s(mode=%x)", name, mode);
        return false;
    }
    const vbo_program_view p = vbo_programs(ctx);
    if (p.geometry != nullptr) {
        // With tessellation the geometry program sees the evaluation output, not the mode of the
        // call. A GL_PATCHES draw with isolines and no point mode arrives as GL_LINES, so that
        // must be the declared geometry input.
        const GLenum reaching = p.tess_eval != nullptr ? tess_output(p) : mode;
        // A linked geometry program always declares its input; GL_POINTS is 0.
        if (geometry_input_for(reaching) != p.geometry_input) {
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(mode=%s vs geometry shader input %s)", name,
                               _vorn_draw_mode_name(reaching), _vorn_draw_mode_name(p.geometry_input));
            return false;
        }
    }
    // Either tessellation stage alone is enough to require GL_PATCHES; a control program without
    // an evaluation program is refused later, in _vorn_valid_to_render.
    const bool tess = p.tess_eval != nullptr || p.tess_ctrl != nullptr;
    if (tess && mode != GL_PATCHES) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "only GL_PATCHES valid with tessellation");
        return false;
    }
    if (!tess && mode == GL_PATCHES) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "GL_PATCHES only valid with tessellation");
        return false;
    }
    // Feedback captures what the last active vertex-processing stage emits, so geometry output is
    // considered first, then tessellation output, then the mode of the call.
    if (xfb_active(ctx)) {
        GLenum reaching;
        if (p.geometry != nullptr) {
            // Feedback stores strips as separate primitives, so a GL_TRIANGLE_STRIP output is
            // compared as GL_TRIANGLES.
            switch (p.geometry_output) {
            case GL_POINTS: reaching = GL_POINTS; break;
            case GL_LINE_STRIP: reaching = GL_LINES; break;
            case GL_TRIANGLE_STRIP: reaching = GL_TRIANGLES; break;
            // Zero could not serve as the mismatch value, because GL_POINTS is 0 and would match a
            // feedback mode of points.
            default: reaching = 0xFFFF; break;
            }
        } else if (p.tess_eval != nullptr) {
            reaching = tess_output(p);
        } else {
            // The comparison uses enum order again: GL_LINE_LOOP, value 2, is captured as
            // GL_LINES, and GL_TRIANGLE_FAN, value 6, as GL_TRIANGLES.
            reaching = mode == GL_POINTS ? GL_POINTS : mode <= GL_LINE_STRIP ? GL_LINES : GL_TRIANGLES;
        }
        if (reaching != ctx->xfb.mode) {
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(mode=%s vs transform feedback %s)", name,
                               _vorn_draw_mode_name(mode), _vorn_draw_mode_name(ctx->xfb.mode));
            return false;
        }
    }
    return true;
}

bool _vorn_validate_index_type(gl_context_record *ctx, GLenum type, const char *name) {
    // The same three types are accepted for every API and version.
    if (type == GL_UNSIGNED_BYTE || type == GL_UNSIGNED_SHORT || type == GL_UNSIGNED_INT) return true;
    _vorn_record_error(ctx, GL_INVALID_ENUM, "%s(type = %s)", name, _vorn_lookup_enum_name(type));
    return false;
}

// Has two kinds of refusal: broken state records an error, while a draw that merely has no vertex
// source returns false silently. Callers pass the result on without telling the two apart.
bool _vorn_valid_to_render(gl_context_record *ctx, const char *name) {
    if (!_vorn_validate_draw_state(ctx, name)) return false;
    const vbo_program_view p = vbo_programs(ctx);
    const gl_array_object *vao = ctx->array.vao;
    // The generated fixed-function program is not a current program here: without a user
    // program a compatibility draw needs a position array, and ES 2/3 and core draw nothing.
    const bool program = vbo_user_vertex_program(p);
    switch (ctx->api) {
    case API_OPENGL_COMPAT:
        if (program) return true;
        // Generic attribute 0 can supply positions in a compatibility context, so either array is
        // enough.
        return vao->formats[VBO_ATTRIB_POS].enabled || vao->formats[VBO_ATTRIB_GENERIC0].enabled;
    case API_OPENGLES: return vao->formats[VBO_ATTRIB_POS].enabled != 0;
    case API_OPENGLES2: return program;
    default:
        // The default case includes the core profile, where drawing with the default vertex-array
        // object is an error and not a silent skip.
        if (vao == ctx->array.default_vao) {
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(no VAO bound)", name);
            return false;
        }
        if (p.tess_ctrl != nullptr && p.tess_eval == nullptr) {
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(tess eval shader is missing)", name);
            return false;
        }
        // Reached with valid state; without a user vertex program the draw is dropped and no error
        // is recorded.
        return program;
    }
}

// Tests the count first, then the mode, then the state, and charges feedback capacity last, so a
// refused draw uses none of it.
bool _vorn_validate_draw_arrays(gl_context_record *ctx, GLenum mode, GLsizei count) {
    flush_current(ctx);
    if (count < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glDrawArrays(count)");
        return false;
    }
    if (!_vorn_validate_prim_mode(ctx, mode, "glDrawArrays")) return false;
    if (!_vorn_valid_to_render(ctx, "glDrawArrays")) return false;
    if (!xfb_capacity_ok(ctx, mode, count, 1, "glDrawArrays(exceeds transform feedback size)")) return false;
    // Zero is tested last because an empty draw must still report its errors: a count of 0 with a
    // bad mode records GL_INVALID_ENUM before the draw is skipped.
    return count != 0;
}

bool _vorn_validate_draw_arrays_instanced(gl_context_record *ctx, GLenum mode, GLint first, GLsizei count,
                                          GLsizei instances) {
    flush_current(ctx);
    if (count < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glDrawArraysInstanced(count=%d)", count);
        return false;
    }
    if (first < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glDrawArraysInstanced(start=%d)", first);
        return false;
    }
    if (!_vorn_validate_prim_mode(ctx, mode, "glDrawArraysInstanced")) return false;
    // Tested after the mode, so a call with both a bad mode and a negative instance count reports
    // the mode.
    if (instances < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glDrawArraysInstanced(numInstances=%d)", instances);
        return false;
    }
    // Returns before the state tests, so a draw of zero instances reports no state errors and uses
    // no feedback capacity.
    if (instances == 0) return false;
    if (!_vorn_valid_to_render(ctx, "glDrawArraysInstanced(invalid to render)")) return false;
    if (!xfb_capacity_ok(ctx, mode, count, instances, "glDrawArraysInstanced(exceeds transform feedback size)"))
        return false;
    return count != 0;
}

// Shared by the range and instanced forms, which flush and test their own arguments before calling
// it. The name argument puts the right entry point into the error text.
bool _vorn_validate_draw_elements(gl_context_record *ctx, GLenum mode, GLsizei count, GLenum type,
                                  const void *indices, const char *name) {
    // This comes before the argument tests, so during active ES 3 feedback even a call with a
    // negative count reports GL_INVALID_OPERATION.
    if (es3_xfb_active(ctx)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(transform feedback active)", name);
        return false;
    }
    if (count < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(count)", name);
        return false;
    }
    if (!_vorn_validate_prim_mode(ctx, mode, name) || !_vorn_validate_index_type(ctx, type, name) ||
        !_vorn_valid_to_render(ctx, name))
        return false;
    // With a buffer bound, null is simply offset 0. Without one, it would be a client pointer with
    // no indices behind it, so the draw is dropped silently.
    if (!element_buffer_bound(ctx) && indices == nullptr) return false;
    return count != 0;
}

bool _vorn_validate_draw_range_elements(gl_context_record *ctx, GLenum mode, GLuint start, GLuint end,
                                        GLsizei count, GLenum type, const void *indices) {
    flush_current(ctx);
    // Equal bounds are legal and describe a range of one vertex. The index values themselves are
    // not compared with the range here.
    if (end < start) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glDrawRangeElements(end<start)");
        return false;
    }
    return _vorn_validate_draw_elements(ctx, mode, count, type, indices, "glDrawRangeElements");
}

bool _vorn_validate_draw_elements_instanced(gl_context_record *ctx, GLenum mode, GLsizei count, GLenum type,
                                            const void *indices, GLsizei instances) {
    flush_current(ctx);
    if (instances < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glDrawElementsInstanced(numInstances=%d)", instances);
        return false;
    }
    // Zero instances skip the draw only after the shared checks, so their errors are still
    // recorded, unlike in the instanced array form, which stops before its state tests.
    return _vorn_validate_draw_elements(ctx, mode, count, type, indices, "glDrawElementsInstanced") && instances > 0;
}

bool _vorn_validate_multi_draw_elements(gl_context_record *ctx, GLenum mode, const GLsizei *counts, GLenum type,
                                        const void *const *indices, GLsizei draw_count) {
    flush_current(ctx);
    if (draw_count < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glMultiDrawElements(primcount < 0)");
        return false;
    }
    // All counts are tested before anything else proceeds, so one negative entry rejects the whole
    // call and no earlier draw of the list gets through.
    for (GLsizei i = 0; i < draw_count; ++i) {
        if (counts[i] < 0) {
            _vorn_record_error(ctx, GL_INVALID_VALUE, "glMultiDrawElements(count)");
            return false;
        }
    }
    const char *name = "glMultiDrawElements";
    if (!_vorn_validate_prim_mode(ctx, mode, name) || !_vorn_validate_index_type(ctx, type, name) ||
        !_vorn_valid_to_render(ctx, name))
        return false;
    if (element_buffer_bound(ctx)) return true;
    // Without an element buffer a single null pointer drops the entire list, with no error
    // recorded.
    for (GLsizei i = 0; i < draw_count; ++i)
        if (indices[i] == nullptr) return false;
    // Also reached for a draw_count of 0 and for lists containing zero counts, so a true result
    // does not promise that there is anything to draw.
    return true;
}

bool _vorn_validate_draw_transform_feedback(gl_context_record *ctx, GLenum mode, const gl_xfb_object *xfb,
                                            GLuint stream, GLsizei instances) {
    flush_current(ctx);
    if (!_vorn_validate_prim_mode(ctx, mode, "glDrawTransformFeedback*(mode)")) return false;
    // A name generated but never bound is not an object yet.
    if (xfb == nullptr || !xfb->ever_bound) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glDrawTransformFeedback*(name)");
        return false;
    }
    // stream is unsigned, so this one comparison covers the whole range; with a limit of 4,
    // streams 0 to 3 pass.
    if (stream >= static_cast<uint32_t>(ctx->limits.max_vertex_streams)) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glDrawTransformFeedbackStream*(index>=MaxVertexStream)");
        return false;
    }
    // The vertex count of such a draw comes from a finished feedback pass, so an object that has
    // never ended one has nothing to supply.
    if (!xfb->ended_once) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glDrawTransformFeedback*");
        return false;
    }
    if (instances < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glDrawTransformFeedback*Instanced(numInstances=%d)", instances);
        return false;
    }
    if (instances == 0) return false;
    return _vorn_valid_to_render(ctx, "glDrawTransformFeedback*");
}

namespace {

// The indirect checks on the record range [low, low + bytes); offset is the call's own.
bool indirect_common(gl_context_record *ctx, GLenum mode, GLintptr offset, int64_t low, int64_t bytes,
                     const char *name) {
    if (!_vorn_validate_prim_mode(ctx, mode, name)) return false;
    // Tests the low two bits: offset 8 passes and offset 6 leaves 2. The multi-draw forms require
    // a stride divisible by 4, so an aligned offset also means aligned records.
    if ((offset & 3) != 0) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(indirect is not aligned)", name);
        return false;
    }
    const gl_buffer *b = ctx->array.draw_indirect_buffer;
    if (!vorn_is_named_buffer(b)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s: no buffer bound to DRAW_INDIRECT_BUFFER", name);
        return false;
    }
    // A persistent mapping may stay in place while the buffer is used for drawing; any other
    // mapping by the user blocks the draw.
    if (vorn_buffer_is_mapped(b) && (b->mappings[VORN_MAP_USER].access & GL_MAP_PERSISTENT_BIT) == 0) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(DRAW_INDIRECT_BUFFER is mapped)", name);
        return false;
    }
    // A range that starts before the buffer or ends past it never fits (no overflow).
    if (low < 0 || bytes > b->size || low > b->size - bytes) {
        // For a 64-byte buffer and a 20-byte range, low may be at most 44, so an offset of 48 ends
        // up here. Testing bytes against the size first keeps the subtraction from going negative.
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(DRAW_INDIRECT_BUFFER too small)", name);
        return false;
    }
    return _vorn_valid_to_render(ctx, name);
}

bool elements_indirect_common(gl_context_record *ctx, GLenum mode, GLenum type, GLintptr offset, int64_t low,
                              int64_t bytes, const char *name) {
    // The type and the element buffer are tested before the mode, so a call with a bad type and a
    // bad mode reports the type, the reverse of the direct indexed draws.
    if (!_vorn_validate_index_type(ctx, type, name)) return false;
    if (!element_buffer_bound(ctx)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(no buffer bound to GL_ELEMENT_ARRAY_BUFFER)", name);
        return false;
    }
    return indirect_common(ctx, mode, offset, low, bytes, name);
}

}  // namespace

bool _vorn_validate_draw_indirect(gl_context_record *ctx, GLenum mode, GLintptr offset, int64_t bytes,
                                  const char *name) {
    // A single record starts at the offset of the call, so the offset also serves as the low end
    // of the range.
    return indirect_common(ctx, mode, offset, offset, bytes, name);
}

bool _vorn_validate_draw_elements_indirect(gl_context_record *ctx, GLenum mode, GLenum type, GLintptr offset,
                                           int64_t bytes, const char *name) {
    return elements_indirect_common(ctx, mode, type, offset, offset, bytes, name);
}

namespace {

// The two argument tests of the multi-indirect checks and the bytes the draws need.
bool _vorn_validate_multi_draw_indirect_params(gl_context_record *ctx, GLsizei draw_count, GLsizei stride, int64_t record,
                                               const char *name, int64_t *bytes) {
    flush_current(ctx);
    if (draw_count < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(primcount < 0)", name);
        return false;
    }
    // The C++ remainder keeps the sign of the dividend, so negative strides work too: -6 leaves -2
    // and is rejected, while -32 leaves 0.
    if (stride % 4 != 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(stride %% 4)", name);
        return false;
    }
    *bytes = draw_count == 0 ? 0 : int64_t{stride} * (draw_count - 1) + record;
    return true;
}

// With a negative stride the records lie below the offset: the range starts at the last one.
void record_range(GLintptr offset, GLsizei draw_count, GLsizei stride, int64_t bytes, int64_t record, int64_t *low,
                  int64_t *length) {
    *low = offset;
    *length = bytes;
    // For 3 records of 16 bytes at offset 64 with stride -32, low becomes 0 and the length 80,
    // where the byte count passed in would be -48. A single draw never steps by the stride, so it
    // keeps the offset. Widening to 64 bits before negating and multiplying avoids overflow.
    if (stride < 0 && draw_count > 1) {
        *low = static_cast<int64_t>(offset) + int64_t{stride} * (draw_count - 1);
        *length = -int64_t{stride} * (draw_count - 1) + record;
    }
}

}  // namespace

bool _vorn_validate_multi_draw_arrays_indirect(gl_context_record *ctx, GLenum mode, GLintptr offset,
                                               GLsizei draw_count, GLsizei stride) {
    const char *name = "glMultiDrawArraysIndirect";
    int64_t bytes;
    // bytes is written only on success, so the early return must stay ahead of its use below. The
    // record size here and in record_range must be the same.
    if (!_vorn_validate_multi_draw_indirect_params(ctx, draw_count, stride, 16, name, &bytes)) return false;
    int64_t low, length;
    record_range(offset, draw_count, stride, bytes, 16, &low, &length);
    // The original offset is still passed along for the alignment test, while low and length
    // describe the memory to be read. With a draw_count of 0 the length is 0, but the offset must
    // still lie within the buffer or at its end.
    return indirect_common(ctx, mode, offset, low, length, name);
}

bool _vorn_validate_multi_draw_elements_indirect(gl_context_record *ctx, GLenum mode, GLenum type,
                                                 GLintptr offset, GLsizei draw_count, GLsizei stride) {
    const char *name = "glMultiDrawElementsIndirect";
    int64_t bytes;
    // Works like the array form but with 20-byte records: 3 draws with stride 32 need 32 * 2 + 20
    // = 84 bytes, since the last record needs only its own size.
    if (!_vorn_validate_multi_draw_indirect_params(ctx, draw_count, stride, 20, name, &bytes)) return false;
    int64_t low, length;
    record_range(offset, draw_count, stride, bytes, 20, &low, &length);
    return elements_indirect_common(ctx, mode, type, offset, low, length, name);
}
