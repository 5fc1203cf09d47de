// glGet*i_v: the indexed state queries, their checks and conversions.
#include <cstring>
#include <type_traits>

#include "vorn/main/buffer_object.h"
#include "vorn/main/context.h"
#include "vorn/main/enums.h"
#include "vorn/main/errors.h"
#include "vorn/main/get_convert.h"
#include "vorn/main/get_values.h"
#include "vorn/main/object_common.h"
#include "vorn/main/texture_object.h"
#include "vorn/vbo/array_object.h"
#include "vorn/vbo/array_state.h"

namespace {

// Which check an indexed pname reports first when both fail.
enum class check_order : uint8_t { index_first, gate_first };

// The conditions one pname has to meet: index must be below limit, and gate must be true, meaning
// the context offers the state at all. order matters only when both fail, since the two failures
// record different errors.
struct indexed_check {
    uint32_t limit;
    bool gate;
    check_order order;
};

// Name 0 is how GL reports that no buffer is bound.
int32_t bound_name(const gl_buffer *b) { return b != nullptr ? static_cast<int32_t>(b->name) : 0; }

// A negative limit becomes 0, which rejects every index. A bare cast would turn -1 into 4294967295
// and let nearly every index through.
uint32_t as_limit(int32_t v) { return v < 0 ? 0u : static_cast<uint32_t>(v); }

// The texture target a binding pname reads; 0 for a pname that is not a binding.
GLenum binding_target(GLenum pname) {
    // Used twice for the same pname, once by the gate and once by the read, so both look at the
    // same target.
    switch (pname) {
    case GL_TEXTURE_BINDING_1D: return GL_TEXTURE_1D;
    case GL_TEXTURE_BINDING_2D: return GL_TEXTURE_2D;
    case GL_TEXTURE_BINDING_3D: return GL_TEXTURE_3D;
    case GL_TEXTURE_BINDING_RECTANGLE: return GL_TEXTURE_RECTANGLE;
    case GL_TEXTURE_BINDING_CUBE_MAP: return GL_TEXTURE_CUBE_MAP;
    case GL_TEXTURE_BINDING_1D_ARRAY: return GL_TEXTURE_1D_ARRAY;
    case GL_TEXTURE_BINDING_2D_ARRAY: return GL_TEXTURE_2D_ARRAY;
    case GL_TEXTURE_BINDING_BUFFER: return GL_TEXTURE_BUFFER;
    case GL_TEXTURE_BINDING_CUBE_MAP_ARRAY: return GL_TEXTURE_CUBE_MAP_ARRAY;
    case GL_TEXTURE_BINDING_2D_MULTISAMPLE: return GL_TEXTURE_2D_MULTISAMPLE;
    case GL_TEXTURE_BINDING_2D_MULTISAMPLE_ARRAY: return GL_TEXTURE_2D_MULTISAMPLE_ARRAY;
    default: return 0;
    }
}

// Units the indexed texture and sampler bindings reach: the larger of the image-unit and
// coordinate-unit limits.
uint32_t binding_unit_limit(const gl_limits &lim) {
    // With 32 image units and 8 coordinate units the result is 32. It is not cut to the size of
    // the binding arrays, which is why the sampler and texture reads test the index again.
    const uint32_t units = as_limit(lim.max_combined_texture_image_units);
    const uint32_t coords = as_limit(lim.max_texture_coord_units);
    return units > coords ? units : coords;
}
// A limit never reaches past the record's own arrays.
uint32_t as_limit(int32_t v, uint32_t slots) { return as_limit(v) < slots ? as_limit(v) : slots; }

// Returns the value type and fills the scratch value, or records the error and returns
// GETV_INVALID.
uint8_t _vorn_find_indexed_value(gl_context_record *ctx, const char *func, GLenum pname, GLuint index,
                                 get_scratch *s) {
    // Works in two passes over pname. The first switch only chooses limit, gate and order; the
    // common tests then record an error if needed; the second switch reads the state, relying on
    // those tests for its array indexing. A new pname needs a case in both switches.
    const auto &ext = ctx->extensions;
    const auto &lim = ctx->limits;
    // Each case that leaves the switch by break replaces this value. As it stands it would refuse
    // every index with GL_INVALID_VALUE, since no index is below 0.
    indexed_check check{0, false, check_order::index_first};
    switch (pname) {
    case GL_DEPTH_RANGE:
    case GL_VIEWPORT:
    // The gate is constant here, so a bad index is the only way these three can fail.
    case GL_SCISSOR_BOX: check = {as_limit(lim.max_viewports, VORN_MAX_VIEWPORT_SLOTS), true, check_order::index_first}; break;
    case GL_BLEND:
    case GL_COLOR_WRITEMASK:
        // Per-buffer blend enables and colour masks depend on EXT_draw_buffers2, whereas the
        // per-buffer factors and equations below depend on ARB_draw_buffers_blend. A context may
        // therefore answer one group and refuse the other.
        check = {as_limit(lim.max_draw_buffers, VORN_MAX_DRAW_BUFFER_SLOTS), ext.EXT_draw_buffers2 != 0, check_order::index_first};
        break;
    case GL_BLEND_SRC: case GL_BLEND_SRC_RGB: case GL_BLEND_DST: case GL_BLEND_DST_RGB:
    case GL_BLEND_SRC_ALPHA: case GL_BLEND_DST_ALPHA: case GL_BLEND_EQUATION: case GL_BLEND_EQUATION_ALPHA:
        check = {as_limit(lim.max_draw_buffers, VORN_MAX_DRAW_BUFFER_SLOTS), ext.ARB_draw_buffers_blend != 0, check_order::index_first};
        break;
    case GL_SAMPLER_BINDING:
        // Outside a core context this records GL_INVALID_ENUM whatever the index is, because the
        // gate is reported first.
        check = {binding_unit_limit(lim), ctx->api == API_OPENGL_CORE, check_order::gate_first};
        break;
    case GL_TEXTURE_BINDING_1D: case GL_TEXTURE_BINDING_2D: case GL_TEXTURE_BINDING_3D:
    case GL_TEXTURE_BINDING_RECTANGLE: case GL_TEXTURE_BINDING_CUBE_MAP: case GL_TEXTURE_BINDING_1D_ARRAY:
    case GL_TEXTURE_BINDING_2D_ARRAY: case GL_TEXTURE_BINDING_BUFFER: case GL_TEXTURE_BINDING_CUBE_MAP_ARRAY:
    case GL_TEXTURE_BINDING_2D_MULTISAMPLE: case GL_TEXTURE_BINDING_2D_MULTISAMPLE_ARRAY:
        // Core contexts only, and only for the targets the context offers.
        check = {binding_unit_limit(lim),
                 ctx->api == API_OPENGL_CORE && _vorn_texture_target_index(ctx, binding_target(pname)) >= 0,
                 check_order::gate_first};
        break;
    case GL_VERTEX_BINDING_DIVISOR:
        // The divisor needs instanced arrays on top of a desktop context; offset and stride below
        // need only the desktop context.
        check = {vbo_max_vertex_attribs(ctx), vorn_is_desktop(ctx) && ext.ARB_instanced_arrays,
                 check_order::gate_first};
        break;
    case GL_VERTEX_BINDING_OFFSET:
    case GL_VERTEX_BINDING_STRIDE:
        check = {vbo_max_vertex_attribs(ctx), vorn_is_desktop(ctx), check_order::gate_first};
        break;
    case GL_TRANSFORM_FEEDBACK_BUFFER_BINDING:
    case GL_TRANSFORM_FEEDBACK_BUFFER_START:
    case GL_TRANSFORM_FEEDBACK_BUFFER_SIZE:
        // This limit is not cut to the array size, so the reads below compare the index with
        // VORN_MAX_XFB_BUFFERS themselves.
        check = {as_limit(lim.max_transform_feedback_buffers), ext.EXT_transform_feedback != 0,
                 check_order::index_first};
        break;
    case GL_UNIFORM_BUFFER_BINDING:
    case GL_UNIFORM_BUFFER_START:
    case GL_UNIFORM_BUFFER_SIZE:
        // Cutting the limit to the number of slots lets the reads index uniform_blocks directly,
        // with no second test.
        check = {as_limit(lim.max_uniform_buffer_bindings, VORN_MAX_UNIFORM_BLOCK_BINDINGS),
                 ext.ARB_uniform_buffer_object != 0, check_order::index_first};
        break;
    case GL_ATOMIC_COUNTER_BUFFER_BINDING:
    case GL_ATOMIC_COUNTER_BUFFER_START:
    case GL_ATOMIC_COUNTER_BUFFER_SIZE:
        // Unlike the uniform buffer names, these report the closed gate first: without the
        // extension even an out-of-range index gives GL_INVALID_ENUM.
        check = {as_limit(lim.max_atomic_buffer_bindings, VORN_MAX_ATOMIC_COUNTER_BINDINGS),
                 ext.ARB_shader_atomic_counters != 0, check_order::gate_first};
        break;
    // There is a single 32-bit mask word, so only index 0 passes.
    case GL_SAMPLE_MASK_VALUE: check = {1, ext.ARB_texture_multisample != 0, check_order::index_first}; break;
    case GL_IMAGE_BINDING_NAME: case GL_IMAGE_BINDING_LEVEL: case GL_IMAGE_BINDING_LAYERED:
    case GL_IMAGE_BINDING_LAYER: case GL_IMAGE_BINDING_ACCESS: case GL_IMAGE_BINDING_FORMAT:
        // Two ways open the gate: the extension on a desktop context, or an ES context of version
        // 3.1 or later, where image units are part of the core API.
        check = {as_limit(lim.max_image_units, VORN_MAX_IMAGE_UNITS),
                 (vorn_is_desktop(ctx) && ext.ARB_shader_image_load_store) ||
                     (ctx->api == API_OPENGLES2 && ctx->version >= 31),
                 check_order::gate_first};
        break;
    case GL_MAX_COMPUTE_WORK_GROUP_COUNT:
    case GL_MAX_COMPUTE_WORK_GROUP_SIZE:
        // The index selects a dimension of the work group: 0 for x, 1 for y, 2 for z.
        check = {3, vorn_is_desktop(ctx) && ext.ARB_compute_shader, check_order::gate_first};
        break;
    default:
        // A pname without an indexed form fails here, before its index is looked at.
        _vorn_record_error(ctx, GL_INVALID_ENUM, "%s(pname=%s)", func, _vorn_lookup_enum_name(pname));
        return GETV_INVALID;
    }
    // The limit is exclusive: with a limit of 16, index 15 passes and 16 fails. The index is
    // unsigned, so one comparison is enough.
    const bool index_bad = index >= check.limit;
    // "Index first" reports a bad index even when the gate is closed as well.
    if (index_bad && (check.order == check_order::index_first || check.gate)) {
        // With gate_first this point is reached only when the gate is open; a closed gate falls
        // through to the GL_INVALID_ENUM below.
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(pname=%s)", func, _vorn_lookup_enum_name(pname));
        return GETV_INVALID;
    }
    if (!check.gate) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "%s(pname=%s)", func, _vorn_lookup_enum_name(pname));
        return GETV_INVALID;
    }
    // May be null, so each transform feedback read tests it and answers 0 in that case.
    const gl_xfb_object *xfb = ctx->xfb.current;
    switch (pname) {
    case GL_DEPTH_RANGE:
        // Kept in double precision; get_indexed treats this type specially and does not hand it to
        // get_convert.
        s->d[0] = ctx->viewports[index].near_val;
        s->d[1] = ctx->viewports[index].far_val;
        return GETV_DOUBLEN_2;
    case GL_VIEWPORT:
        // Viewport values are floats, and glGetIntegeri_v receives them rounded through
        // from_float. The scissor box below is stored as integers and needs no rounding.
        s->f[0] = ctx->viewports[index].x;
        s->f[1] = ctx->viewports[index].y;
        s->f[2] = ctx->viewports[index].width;
        s->f[3] = ctx->viewports[index].height;
        return GETV_FLOAT_4;
    case GL_SCISSOR_BOX:
        s->i[0] = ctx->scissor.scissor_rect[index].x;
        s->i[1] = ctx->scissor.scissor_rect[index].y;
        s->i[2] = ctx->scissor.scissor_rect[index].width;
        s->i[3] = ctx->scissor.scissor_rect[index].height;
        return GETV_INT_4;
    // One word holds the enables of all draw buffers, one bit each: with blend_enabled equal to 5,
    // indices 0 and 2 answer 1 and index 1 answers 0.
    case GL_BLEND: s->i[0] = (ctx->color.blend_enabled >> index) & 1u; return GETV_INT;
    case GL_COLOR_WRITEMASK:
        // Any nonzero mask component is reported as 1, so the caller sees plain flags whatever the
        // stored bits are.
        for (int c = 0; c < 4; c++) s->i[c] = ctx->color.color_mask[index][c] ? 1 : 0;
        return GETV_INT_4;
    // The names without a suffix answer with the RGB factor; the alpha factor has its own pname.
    case GL_BLEND_SRC:
    case GL_BLEND_SRC_RGB: s->i[0] = static_cast<int32_t>(ctx->color.blend[index].src_rgb); return GETV_INT;
    case GL_BLEND_DST:
    case GL_BLEND_DST_RGB: s->i[0] = static_cast<int32_t>(ctx->color.blend[index].dst_rgb); return GETV_INT;
    case GL_BLEND_SRC_ALPHA: s->i[0] = static_cast<int32_t>(ctx->color.blend[index].src_a); return GETV_INT;
    case GL_BLEND_DST_ALPHA: s->i[0] = static_cast<int32_t>(ctx->color.blend[index].dst_a); return GETV_INT;
    case GL_BLEND_EQUATION: s->i[0] = static_cast<int32_t>(ctx->color.blend[index].equation_rgb); return GETV_INT;
    case GL_BLEND_EQUATION_ALPHA: s->i[0] = static_cast<int32_t>(ctx->color.blend[index].equation_a); return GETV_INT;
    case GL_SAMPLER_BINDING: {
        // The limit comes from the context's unit counts, which may exceed this array. A unit
        // beyond it reads as unbound and gives 0, not an error.
        const gl_sampler *bound = index < VORN_MAX_SAMPLER_UNITS ? ctx->sampler_bindings.unit[index] : nullptr;
        s->i[0] = bound != nullptr ? static_cast<int32_t>(bound->name) : 0;
        return GETV_INT;
    }
    case GL_TEXTURE_BINDING_1D: case GL_TEXTURE_BINDING_2D: case GL_TEXTURE_BINDING_3D:
    case GL_TEXTURE_BINDING_RECTANGLE: case GL_TEXTURE_BINDING_CUBE_MAP: case GL_TEXTURE_BINDING_1D_ARRAY:
    case GL_TEXTURE_BINDING_2D_ARRAY: case GL_TEXTURE_BINDING_BUFFER: case GL_TEXTURE_BINDING_CUBE_MAP_ARRAY:
    case GL_TEXTURE_BINDING_2D_MULTISAMPLE: case GL_TEXTURE_BINDING_2D_MULTISAMPLE_ARRAY: {
        // Cannot be negative here: the gate already required an index of 0 or more for the same
        // target, so it can be used as a subscript below.
        const int32_t target = _vorn_texture_target_index(ctx, binding_target(pname));
        // The same second test as for samplers, this time against the number of texture units.
        const gl_tex_object *t = index < VORN_MAX_TEXTURE_UNITS ? ctx->texture.units[index].bindings[target] : nullptr;
        s->i[0] = t != nullptr ? static_cast<int32_t>(t->name) : 0;
        return GETV_INT;
    }
    case GL_VERTEX_BINDING_DIVISOR:
    case GL_VERTEX_BINDING_OFFSET:
    case GL_VERTEX_BINDING_STRIDE: {
        // Generic attributes start at VBO_ATTRIB_GENERIC0 in the binding array, so the caller's
        // index 0 maps to that slot and not to slot 0.
        const gl_array_buffer_binding &b = ctx->array.vao->bindings[VBO_ATTRIB_GENERIC0 + index];
        if (pname == GL_VERTEX_BINDING_DIVISOR) s->i[0] = static_cast<int32_t>(b.instance_divisor);
        else if (pname == GL_VERTEX_BINDING_OFFSET) s->i[0] = static_cast<int32_t>(static_cast<uint32_t>(b.offset));
        else s->i[0] = b.stride;
        return GETV_INT;
    }
    case GL_TRANSFORM_FEEDBACK_BUFFER_BINDING:
        s->i[0] = xfb != nullptr && index < VORN_MAX_XFB_BUFFERS ? static_cast<int32_t>(xfb->buffer_names[index]) : 0;
        return GETV_INT;
    case GL_TRANSFORM_FEEDBACK_BUFFER_START:
        // Start and size use the 64-bit member and type, so glGetInteger64i_v gets the full value
        // while glGetIntegeri_v gets it clamped to the 32-bit range.
        s->i64[0] = xfb != nullptr && index < VORN_MAX_XFB_BUFFERS ? xfb->offset[index] : 0;
        return GETV_INT64;
    case GL_TRANSFORM_FEEDBACK_BUFFER_SIZE:
        s->i64[0] = xfb != nullptr && index < VORN_MAX_XFB_BUFFERS ? xfb->requested_size[index] : 0;
        return GETV_INT64;
    // An empty slot has a null buffer, which bound_name turns into 0.
    case GL_UNIFORM_BUFFER_BINDING: s->i[0] = bound_name(ctx->buffers.uniform_blocks[index].buffer); return GETV_INT;
    case GL_UNIFORM_BUFFER_START:
        s->i[0] = static_cast<int32_t>(ctx->buffers.uniform_blocks[index].offset);
        return GETV_INT;
    case GL_UNIFORM_BUFFER_SIZE:
        s->i[0] = static_cast<int32_t>(ctx->buffers.uniform_blocks[index].size);
        return GETV_INT;
    case GL_ATOMIC_COUNTER_BUFFER_BINDING:
        s->i[0] = bound_name(ctx->buffers.atomic_counters[index].buffer);
        return GETV_INT;
    // Stored as 64 bits, which makes get_convert read i64 and not i; member and returned type have
    // to change together.
    case GL_ATOMIC_COUNTER_BUFFER_START: s->i64[0] = ctx->buffers.atomic_counters[index].offset; return GETV_INT64;
    case GL_ATOMIC_COUNTER_BUFFER_SIZE: s->i64[0] = ctx->buffers.atomic_counters[index].size; return GETV_INT64;
    // The mask is returned as a signed integer with the same bits, so 0xFFFFFFFF reads back as -1.
    case GL_SAMPLE_MASK_VALUE: s->i[0] = static_cast<int32_t>(ctx->multisample.sample_mask_value); return GETV_INT;
    case GL_IMAGE_BINDING_NAME: {
        const gl_tex_object *t = ctx->image_units[index].texture;
        s->i[0] = t != nullptr ? static_cast<int32_t>(t->name) : 0;
        return GETV_INT;
    }
    case GL_IMAGE_BINDING_LEVEL: s->i[0] = ctx->image_units[index].level; return GETV_INT;
    // The one answer kept in the byte member: GETV_BOOLEAN makes get_convert read a single byte.
    case GL_IMAGE_BINDING_LAYERED: s->b = ctx->image_units[index].layered; return GETV_BOOLEAN;
    case GL_IMAGE_BINDING_LAYER: s->i[0] = ctx->image_units[index].layer; return GETV_INT;
    // GETV_ENUM converts exactly like GETV_INT, so the enum value reaches the caller unscaled.
    case GL_IMAGE_BINDING_ACCESS: s->i[0] = static_cast<int32_t>(ctx->image_units[index].access); return GETV_ENUM;
    case GL_IMAGE_BINDING_FORMAT: s->i[0] = static_cast<int32_t>(ctx->image_units[index].format); return GETV_ENUM;
    // The first switch capped the index at 2, which keeps it inside the three dimensions.
    case GL_MAX_COMPUTE_WORK_GROUP_COUNT: s->i[0] = lim.max_compute_work_group_count[index]; return GETV_INT;
    case GL_MAX_COMPUTE_WORK_GROUP_SIZE: s->i[0] = lim.max_compute_work_group_size[index]; return GETV_INT;
    // Reached only by a pname that has a case in the first switch but none here. No error is
    // recorded then, and the caller's params stay unwritten.
    default: return GETV_INVALID;
    }
}

// The indexed forms write nothing for some types: booleans and 64-bit integers of floats.
template <typename Out>
void get_indexed(GLenum pname, GLuint index, typename Out::type *params, const char *func, bool floats_ok) {
    gl_context_record *ctx = vorn_current();
    get_scratch scratch;
    std::memset(&scratch, 0, sizeof scratch);
    const uint8_t type = _vorn_find_indexed_value(ctx, func, pname, index, &scratch);
    // A null params is tested only after the lookup, so a bad pname or index is still recorded as
    // an error.
    if (type == GETV_INVALID || params == nullptr) return;
    // FLOAT_4 and DOUBLEN_2 are the only floating-point types the indexed lookup returns, so these
    // two tests cover the viewport and the depth range. The query ends silently, with params
    // unchanged.
    if (!floats_ok && (type == GETV_FLOAT_4 || type == GETV_DOUBLEN_2)) return;
    get_found found{type, &scratch};
    // Depth ranges are not scaled here: near 0.0 and far 1.0 give 0 and 1, where get_convert would
    // give 0 and 2147483647. This test must stay ahead of the general DOUBLEN_2 branch below,
    // which would truncate.
    if (type == GETV_DOUBLEN_2 && std::is_same_v<Out, get_out_int>) {
        // Rounded after conversion to single precision, like the float forms.
        for (int k = 0; k < 2; k++) params[k] = Out::from_float(static_cast<float>(scratch.d[k]));
        return;
    }
    // Only the float and double outputs get this far with a depth range: the integer form returned
    // above, and the boolean and 64-bit forms stopped at floats_ok.
    if (type == GETV_DOUBLEN_2) {
        for (int k = 0; k < 2; k++) params[k] = static_cast<typename Out::type>(scratch.d[k]);
        return;
    }
    get_convert<Out>(found, params);
}

}  // namespace

// Passing false means a viewport or depth range query leaves params untouched without an error; a
// bad pname or index is still recorded.
void GLAPIENTRY _vorn_GetBooleani_v(GLenum pname, GLuint index, GLboolean *params) {
    get_indexed<get_out_boolean>(pname, index, params, "glGetBooleani_v", false);
}
// Floating-point state is accepted here and rounded to integers.
void GLAPIENTRY _vorn_GetIntegeri_v(GLenum pname, GLuint index, GLint *params) {
    get_indexed<get_out_int>(pname, index, params, "glGetIntegeri_v", true);
}
// Refuses floating-point state like the boolean form, so a viewport can be read as integers only
// through glGetIntegeri_v.
void GLAPIENTRY _vorn_GetInteger64i_v(GLenum pname, GLuint index, GLint64 *params) {
    get_indexed<get_out_int64>(pname, index, params, "glGetInteger64i_v", false);
}
// The viewport comes back unchanged; the depth range is narrowed from double to float.
void GLAPIENTRY _vorn_GetFloati_v(GLenum pname, GLuint index, GLfloat *params) {
    get_indexed<get_out_float>(pname, index, params, "glGetFloati_v", true);
}
// The depth range keeps its full stored precision in this form.
void GLAPIENTRY _vorn_GetDoublei_v(GLenum pname, GLuint index, GLdouble *params) {
    get_indexed<get_out_double>(pname, index, params, "glGetDoublei_v", true);
}
