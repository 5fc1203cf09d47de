// glGet*v: descriptor lookup, requirement checks, computed values and the type conversions.
#include <climits>
#include <cstring>

#include "vorn/main/buffer_object.h"
#include "vorn/main/context.h"
#include "vorn/main/debug_output.h"
#include "vorn/main/enable.h"
#include "vorn/main/enums.h"
#include "vorn/main/errors.h"
#include "vorn/main/extensions.h"
#include "vorn/main/ff_common.h"
#include "vorn/main/formats.h"
#include "vorn/main/framebuffer.h"
#include "vorn/main/readpix.h"
#include "vorn/main/get_convert.h"
#include "vorn/main/get_values.h"
#include "vorn/main/hash.h"
#include "vorn/main/object_common.h"
#include "vorn/main/sampler.h"
#include "vorn/main/shared.h"
#include "vorn/main/state_update.h"
#include "vorn/main/texcompress.h"
#include "vorn/main/texture_object.h"
#include "vorn/main/transform_feedback.h"
#include "vorn/vbo/array_state.h"

namespace {

// The offset is a byte offset into ctx->extensions, and each flag there is read as one byte, so a
// nonzero byte means the extension is on. Requirement lists can therefore name an extension by its
// offset alone.
bool ext_flag(const gl_context_record *ctx, uint32_t offset) {
    return reinterpret_cast<const uint8_t *>(&ctx->extensions)[offset] != 0;
}

uint32_t active_texture_unit(const gl_context_record *ctx) { return ff_active_texture_unit(ctx); }

// The name of the object a unit binds for a binding pname.
int32_t texture_binding_name(const gl_context_record *ctx, uint32_t unit, GLenum pname) {
    // The switch picks the binding slot inside the unit. Several texture targets can be bound on
    // one unit at once, so the pname has to select which of them is reported.
    int32_t index;
    switch (pname) {
    case GL_TEXTURE_BINDING_2D: index = TEXTURE_2D_INDEX; break;
    case GL_TEXTURE_BINDING_CUBE_MAP: index = TEXTURE_CUBE_INDEX; break;
    case GL_TEXTURE_BINDING_3D: index = TEXTURE_3D_INDEX; break;
    case GL_TEXTURE_BINDING_1D: index = TEXTURE_1D_INDEX; break;
    case GL_TEXTURE_BINDING_RECTANGLE: index = TEXTURE_RECT_INDEX; break;
    case GL_TEXTURE_BINDING_1D_ARRAY: index = TEXTURE_1D_ARRAY_INDEX; break;
    case GL_TEXTURE_BINDING_2D_ARRAY: index = TEXTURE_2D_ARRAY_INDEX; break;
    case GL_TEXTURE_BINDING_CUBE_MAP_ARRAY: index = TEXTURE_CUBE_ARRAY_INDEX; break;
    case GL_TEXTURE_BINDING_2D_MULTISAMPLE: index = TEXTURE_2D_MULTISAMPLE_INDEX; break;
    case GL_TEXTURE_BINDING_2D_MULTISAMPLE_ARRAY: index = TEXTURE_2D_MULTISAMPLE_ARRAY_INDEX; break;
    case GL_TEXTURE_BINDING_EXTERNAL_OES: index = TEXTURE_EXTERNAL_INDEX; break;
    // GL_TEXTURE_BINDING_BUFFER is the one pname sent here by _vorn_get_custom_value that has no
    // case of its own. A new binding pname added to that caller without a case here would report
    // the buffer texture's name instead.
    default: index = TEXTURE_BUFFER_INDEX; break;
    }
    // The active unit is tested against the array size before indexing. A unit beyond the array
    // and an empty slot both read as name 0, and neither raises an error.
    const gl_tex_object *obj = unit < VORN_MAX_TEXTURE_UNITS ? ctx->texture.units[unit].bindings[index] : nullptr;
    return obj != nullptr ? static_cast<int32_t>(obj->name) : 0;
}
int32_t buffer_name(const gl_buffer *b) { return b != nullptr ? static_cast<int32_t>(b->name) : 0; }

// Walks the REQ_END-terminated list of a descriptor. Entries fall into two groups: conditions,
// which are alternatives so that one true entry is enough, and actions or index checks, which do
// not count towards that result. The walk does not stop at the first true condition, because later
// entries may still have to bring state up to date or refuse an index. False means that a GL error
// has been recorded.
bool _vorn_check_get_requirements(gl_context_record *ctx, const char *func, const gl_get_value_desc *d) {
    bool has_condition = false;
    bool passed = false;
    for (const uint32_t *code = d->requirements; *code != REQ_END; code++) {
        bool cond = false;
        bool is_condition = true;
        // Codes below 0x8000 are extension flag offsets, and codes from 0x8000 up are the REQ_
        // values handled by the switch. This split holds only while the extension offsets stay
        // under 0x8000.
        if (*code < 0x8000) {
            cond = ext_flag(ctx, *code);
        } else {
            switch (*code) {
            case REQ_VERSION_30: cond = ctx->version >= 30; break;
            case REQ_VERSION_31: cond = ctx->version >= 31; break;
            case REQ_VERSION_32: cond = ctx->version >= 32; break;
            case REQ_SAMPLE_SHADING_GATE: cond = vorn_is_desktop(ctx) && ctx->version >= 40; break;
            case REQ_DESKTOP: cond = vorn_is_desktop(ctx); break;
            case REQ_CORE: cond = ctx->api == API_OPENGL_CORE; break;
            case REQ_ES2: cond = ctx->api == API_OPENGLES2; break;
            case REQ_ES3: cond = vorn_is_es3(ctx); break;
            case REQ_ES31: cond = vorn_is_es31(ctx); break;
            case REQ_GLSL_130: cond = ctx->limits.glsl_version >= 130; break;
            // Both parts are tested under a single code because separate list entries would be
            // joined by "or". Listing the extension and geometry shader support separately would
            // let either one alone admit the pname. The four codes that follow combine their parts
            // for the same reason.
            case REQ_UBO_GEOMETRY:
                cond = ctx->extensions.ARB_uniform_buffer_object && vorn_has_geometry_shaders(ctx);
                break;
            case REQ_ATOMICS_GEOMETRY:
                cond = ctx->extensions.ARB_shader_atomic_counters && vorn_has_geometry_shaders(ctx);
                break;
            case REQ_IMAGES_GEOMETRY:
                cond = ctx->extensions.ARB_shader_image_load_store && vorn_has_geometry_shaders(ctx);
                break;
            case REQ_ATOMICS_TESS:
                cond = ctx->extensions.ARB_shader_atomic_counters && vorn_has_tessellation_shaders(ctx);
                break;
            case REQ_IMAGES_TESS:
                cond = ctx->extensions.ARB_shader_image_load_store && vorn_has_tessellation_shaders(ctx);
                break;
            // Not a condition but a step that must run before the value is fetched: fields derived
            // from the framebuffers are stale while DIRTY_BUFFERS is set. Validation is skipped
            // when the bit is clear.
            case REQ_UPDATE_BUFFERS:
                is_condition = false;
                if (ctx->new_state & DIRTY_BUFFERS) _vorn_update_state(ctx);
                break;
            // Clamped colour queries depend on both the framebuffer and the clamp setting, so
            // either dirty bit triggers validation here.
            case REQ_UPDATE_FRAG_CLAMP:
                is_condition = false;
                if (ctx->new_state & (DIRTY_BUFFERS | DIRTY_FRAG_CLAMP)) _vorn_update_state(ctx);
                break;
            // Flushes pending current vertex values, so that a query reading ctx->current_attribs
            // afterwards sees the latest ones.
            case REQ_FLUSH_CURRENT:
                is_condition = false;
                vorn_flush_current(ctx);
                break;
            // The index comes from the distance between the pname and GL_DRAW_BUFFER0. With a
            // limit of 8, GL_DRAW_BUFFER7 gives index 7 and goes on, while index 8 is refused. The
            // refusal returns at once, even when an earlier condition in the list has passed.
            case REQ_DRAW_BUFFER_INDEX: {
                uint32_t index = d->pname - GL_DRAW_BUFFER0;
                if (index >= static_cast<uint32_t>(ctx->limits.max_draw_buffers)) {
                    _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(draw buffer %u)", func, index);
                    return false;
                }
                is_condition = false;
                break;
            }
            // Checks the active unit against the number of texture coordinate sets, which can be
            // smaller than the number of image units. A unit that is valid for binding textures
            // may thus still be refused with GL_INVALID_OPERATION for coordinate state.
            case REQ_TEXTURE_UNIT: {
                uint32_t unit = active_texture_unit(ctx);
                if (unit >= static_cast<uint32_t>(ctx->limits.max_texture_coord_units)) {
                    _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(texture %u)", func, unit);
                    return false;
                }
                is_condition = false;
                break;
            }
            // Works like the draw buffer check but reports GL_INVALID_ENUM, since a clip distance
            // past the limit is treated as an unknown name rather than as a wrong state.
            case REQ_CLIP_DISTANCE_INDEX: {
                uint32_t index = d->pname - GL_CLIP_DISTANCE0;
                if (index >= static_cast<uint32_t>(ctx->limits.max_clip_planes)) {
                    _vorn_record_error(ctx, GL_INVALID_ENUM, "%s(clip distance %u)", func, index);
                    return false;
                }
                is_condition = false;
                break;
            }
            // An unrecognised code is ignored: it neither admits nor refuses the pname. A list
            // holding nothing but such codes passes, because has_condition stays false.
            default: is_condition = false; break;
            }
        }
        if (is_condition) {
            has_condition = true;
            passed = passed || cond;
        }
    }
    // A list made only of actions and index checks passes here. For a list of one extension offset
    // and REQ_VERSION_30, a context of version 31 without the extension passes on its version,
    // while one of version 21 without it gets GL_INVALID_ENUM.
    if (has_condition && !passed) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "%s(pname=%s)", func, _vorn_lookup_enum_name(d->pname));
        return false;
    }
    return true;
}

// The fragment-colour clamping rule of the colour queries.
bool fragment_colors_clamped(const gl_context_record *ctx) {
    // The answer depends on the bound draw framebuffer as well as on the clamp setting, so the
    // same colour query can return different values after another framebuffer is bound.
    return _vorn_resolve_clamp(ctx->color.clamp_fragment, _vorn_framebuffer_clamp_flags(ctx->draw_buffer));
}

// Copies exactly n floats to the start of the scratch float array. The caller must keep n within
// both arrays; the calls here pass 4.
void copy_floats(get_scratch *s, const float *src, int n) { std::memcpy(s->f, src, sizeof(float) * n); }

// The 16 floats are copied in their stored order. Transposed pnames go through the same copy, and
// only the descriptor's type tells the two apart afterwards.
void copy_matrix(get_scratch *s, const gl_matrix *m) { std::memcpy(s->f, m->m, sizeof(float) * 16); }

// The limit is stored as a mipmap level count, and the size follows from it: 15 levels give 1 <<
// 14 = 16384. limit_offset is a byte offset into ctx->limits.
int32_t max_texture_size(const gl_context_record *ctx, int32_t limit_offset) {
    int32_t levels;
    std::memcpy(&levels, reinterpret_cast<const char *>(&ctx->limits) + limit_offset, sizeof levels);
    // Keeps the shift count between 0 and 30, so that the result fits a signed 32-bit integer. A
    // count of 0 or one above 31 reads as size 0.
    if (levels < 1 || levels > 31) return 0;
    return static_cast<int32_t>(1u << (levels - 1));
}

// The stencil slot read by the one-face queries: the face that glActiveStencilFaceEXT
// selected. The back-face queries read slot 1, the face glStencilFuncSeparate sets.
uint32_t stencil_face(const gl_context_record *ctx) { return ctx->stencil.active_face; }

// The reference is stored as the application set it and clamped only when read, because the range
// depends on the stencil bits of the current draw framebuffer. With 8 bits the maximum is 255, so
// 300 reads as 255 and -5 as 0.
int32_t clamped_stencil_ref(const gl_context_record *ctx, uint32_t face) {
    int32_t ref = ctx->stencil.ref[face];
    int32_t bits = ctx->draw_buffer != nullptr ? ctx->draw_buffer->visual.stencil_bits : 0;
    // From 31 bits up the maximum is given directly, which keeps the shift below the width of the
    // type. With no stencil bits or no draw framebuffer the maximum is (1 << 0) - 1 = 0, so the
    // reference reads as 0.
    int32_t max = bits >= 31 ? INT32_MAX : static_cast<int32_t>((1u << bits) - 1);
    if (ref < 0) return 0;
    return ref > max ? max : ref;
}

// Fills the scratch value of a computed pname; false when the pname writes nothing.
bool _vorn_get_custom_value(gl_context_record *ctx, const gl_get_value_desc *d, get_scratch *s) {
    // Several cases below index per-unit state with this value. Arrays that may be shorter than
    // the range of active units are tested in their own case or guarded by the descriptor's
    // requirements.
    const uint32_t unit = active_texture_unit(ctx);
    switch (d->pname) {
    case GL_CURRENT_TEXTURE_COORDS:
        copy_floats(s, ctx->current_attribs[VERT_ATTRIB_TEX0 + unit], 4);
        return true;
    case GL_CURRENT_RASTER_TEXTURE_COORDS:
        copy_floats(s, ctx->raster.raster_tex_coords[unit], 4);
        return true;
    // The edge flag is kept as a float in the current attributes, and only exactly 1.0 counts as
    // true.
    case GL_EDGE_FLAG: s->b = ctx->current_attribs[VERT_ATTRIB_EDGEFLAG][0] == 1.0f; return true;
    case GL_LINE_STIPPLE_PATTERN: s->i[0] = ctx->line.line_stipple_pattern; return true;
    // Fog colour, blend colour and alpha reference are each stored in a clamped and an unclamped
    // form, so the query only chooses between the two.
    case GL_FOG_COLOR:
        copy_floats(s, fragment_colors_clamped(ctx) ? ctx->fog.color : ctx->fog.color_unclamped, 4);
        return true;
    // The clear colour has no stored clamped form and is clamped here, channel by channel: 1.5
    // reads as 1.0 and -0.25 as 0.0 when clamping applies, and both come back unchanged otherwise.
    case GL_COLOR_CLEAR_VALUE: {
        const bool clamp = fragment_colors_clamped(ctx);
        for (int i = 0; i < 4; i++) {
            float c = ctx->color.clear_color[i].f;
            s->f[i] = clamp ? (c < 0.0f ? 0.0f : (c > 1.0f ? 1.0f : c)) : c;
        }
        return true;
    }
    case GL_BLEND_COLOR:
        copy_floats(s, fragment_colors_clamped(ctx) ? ctx->color.blend_color : ctx->color.blend_color_unclamped, 4);
        return true;
    case GL_ALPHA_TEST_REF:
        s->f[0] = fragment_colors_clamped(ctx) ? ctx->color.alpha_ref : ctx->color.alpha_ref_unclamped;
        return true;
    // Written through the double member, so the descriptor's type must be a double type for the
    // converter to read the two values properly. The non-indexed query reports viewport 0.
    case GL_DEPTH_RANGE:
        s->d[0] = ctx->viewports[0].near_val;
        s->d[1] = ctx->viewports[0].far_val;
        return true;
    // Viewport values are passed on as floats, so a fractional origin or size survives until the
    // conversion to the caller's type.
    case GL_VIEWPORT:
        s->f[0] = ctx->viewports[0].x;
        s->f[1] = ctx->viewports[0].y;
        s->f[2] = ctx->viewports[0].width;
        s->f[3] = ctx->viewports[0].height;
        return true;
    case GL_SCISSOR_BOX:
        s->i[0] = ctx->scissor.scissor_rect[0].x;
        s->i[1] = ctx->scissor.scissor_rect[0].y;
        s->i[2] = ctx->scissor.scissor_rect[0].width;
        s->i[3] = ctx->scissor.scissor_rect[0].height;
        return true;
    // Bit i of the flags belongs to scissor box i, and the non-indexed query answers for box 0.
    case GL_SCISSOR_TEST: s->b = ctx->scissor.scissor_enable_flags & 1u; return true;
    // Reports the mask of draw buffer 0, with each channel reduced to 0 or 1 whatever nonzero
    // value is stored.
    case GL_COLOR_WRITEMASK:
        for (int i = 0; i < 4; i++) s->i[i] = ctx->color.color_mask[0][i] ? 1 : 0;
        return true;
    case GL_STENCIL_FUNC: s->i[0] = static_cast<int32_t>(ctx->stencil.func[stencil_face(ctx)]); return true;
    case GL_STENCIL_VALUE_MASK: s->i[0] = static_cast<int32_t>(ctx->stencil.value_mask[stencil_face(ctx)]); return true;
    case GL_STENCIL_FAIL: s->i[0] = static_cast<int32_t>(ctx->stencil.fail_op[stencil_face(ctx)]); return true;
    case GL_STENCIL_PASS_DEPTH_FAIL: s->i[0] = static_cast<int32_t>(ctx->stencil.zfail_op[stencil_face(ctx)]); return true;
    case GL_STENCIL_PASS_DEPTH_PASS: s->i[0] = static_cast<int32_t>(ctx->stencil.zpass_op[stencil_face(ctx)]); return true;
    case GL_STENCIL_WRITEMASK: s->i[0] = static_cast<int32_t>(ctx->stencil.write_mask[stencil_face(ctx)]); return true;
    case GL_STENCIL_REF: s->i[0] = clamped_stencil_ref(ctx, stencil_face(ctx)); return true;
    // Slot 1 is fixed here, so the answer does not change with the active stencil face.
    case GL_STENCIL_BACK_REF: s->i[0] = clamped_stencil_ref(ctx, 1); return true;
    case GL_ACTIVE_STENCIL_FACE_EXT: s->i[0] = ctx->stencil.active_face == 0 ? GL_FRONT : GL_BACK; return true;
    // The two pnames share this code, and d->offset says which depth field of the context to read.
    // The stored depth counts from 0 while GL counts the top matrix as well, so a stack with
    // nothing pushed reads as 1.
    case GL_MODELVIEW_STACK_DEPTH:
    case GL_PROJECTION_STACK_DEPTH: {
        uint32_t depth;
        std::memcpy(&depth, reinterpret_cast<const char *>(ctx) + d->offset, sizeof depth);
        s->i[0] = static_cast<int32_t>(depth + 1);
        return true;
    }
    case GL_TEXTURE_STACK_DEPTH: s->i[0] = static_cast<int32_t>(ctx->matrix.texture[unit].depth + 1); return true;
    case GL_TEXTURE_MATRIX:
    case GL_TRANSPOSE_TEXTURE_MATRIX: copy_matrix(s, ctx->matrix.texture[unit].top); return true;
    case GL_CURRENT_MATRIX_STACK_DEPTH_ARB: s->i[0] = static_cast<int32_t>(ctx->matrix.current->depth + 1); return true;
    case GL_CURRENT_MATRIX_ARB:
    case GL_TRANSPOSE_CURRENT_MATRIX_ARB: copy_matrix(s, ctx->matrix.current->top); return true;
    case GL_MAX_TEXTURE_SIZE:
    case GL_MAX_3D_TEXTURE_SIZE:
    // For these three pnames d->offset counts from ctx->limits, not from the context.
    case GL_MAX_CUBE_MAP_TEXTURE_SIZE: s->i[0] = max_texture_size(ctx, d->offset); return true;
    // The limit is stored in four-component vectors and the query asks for components, so 32 is
    // reported as 128.
    case GL_MAX_VARYING_COMPONENTS: s->i[0] = ctx->limits.max_varying * 4; return true;
    // The opposite conversion: 4096 components are reported as 1024 vectors. Here d->offset is an
    // index into the per-stage limits, not a byte offset.
    case GL_MAX_VERTEX_UNIFORM_VECTORS:
    case GL_MAX_FRAGMENT_UNIFORM_VECTORS:
        s->i[0] = ctx->limits.program[d->offset].max_uniform_components / 4;
        return true;
    case GL_SAMPLER_BINDING: {
        // Reported only while the shared table still knows the name: another context may
        // have deleted it while this unit keeps its reference.
        const gl_sampler *bound = unit < VORN_MAX_SAMPLER_UNITS ? ctx->sampler_bindings.unit[unit] : nullptr;
        s->i[0] = (bound != nullptr && _vorn_lookup_sampler(ctx, bound->name) != nullptr)
                      ? static_cast<int32_t>(bound->name)
                      : 0;
        return true;
    }
    case GL_READ_FRAMEBUFFER_BINDING:
        s->i[0] = ctx->read_buffer != nullptr ? static_cast<int32_t>(ctx->read_buffer->name) : 0;
        return true;
    case GL_READ_BUFFER:
        s->i[0] = ctx->read_buffer != nullptr ? static_cast<int32_t>(ctx->read_buffer->color_read_buffer) : 0;
        return true;
    case GL_RENDERBUFFER_BINDING:
        s->i[0] = ctx->bound_renderbuffer != nullptr ? static_cast<int32_t>(ctx->bound_renderbuffer->name) : 0;
        return true;
    case GL_IMPLEMENTATION_COLOR_READ_FORMAT:
    case GL_IMPLEMENTATION_COLOR_READ_TYPE: {
        // Without a read buffer the answer is an error (already recorded) and nothing is written.
        const GLenum v = d->pname == GL_IMPLEMENTATION_COLOR_READ_FORMAT ? _vorn_preferred_read_format(ctx)
                                                                         : _vorn_preferred_read_type(ctx);
        s->i[0] = static_cast<int32_t>(v);
        // A zero enum marks the failed case. Returning false keeps the zero just put in the
        // scratch from reaching the caller's memory.
        return v != 0;
    }
    case GL_TRANSFORM_FEEDBACK_BINDING:
        s->i[0] = ctx->xfb.current != nullptr ? static_cast<int32_t>(ctx->xfb.current->name) : 0;
        return true;
    // With no current transform feedback object, both the active and the paused query answer
    // false.
    case GL_TRANSFORM_FEEDBACK_BUFFER_ACTIVE: s->b = ctx->xfb.current != nullptr && ctx->xfb.current->active; return true;
    case GL_TRANSFORM_FEEDBACK_BUFFER_PAUSED: s->b = ctx->xfb.current != nullptr && ctx->xfb.current->paused; return true;
    // The version is stored as ten times the major number plus the minor one, so 46 gives 4 here
    // and 6 for the minor query.
    case GL_MAJOR_VERSION: s->i[0] = static_cast<int32_t>(ctx->version / 10); return true;
    case GL_MINOR_VERSION: s->i[0] = static_cast<int32_t>(ctx->version % 10); return true;
    case GL_NUM_EXTENSIONS: s->i[0] = static_cast<int32_t>(_vorn_get_extension_count(ctx)); return true;
    case GL_ACTIVE_TEXTURE: s->i[0] = static_cast<int32_t>(GL_TEXTURE0 + unit); return true;
    case GL_CURRENT_PROGRAM: {
        const gl_glsl_program *p = ctx->glsl.own.active_program;
        s->i[0] = p != nullptr ? static_cast<int32_t>(p->name) : 0;
        return true;
    }
    case GL_PROGRAM_PIPELINE_BINDING:
        s->i[0] = ctx->pipeline.bound != nullptr ? static_cast<int32_t>(ctx->pipeline.bound->name) : 0;
        return true;
    case GL_TEXTURE_BINDING_2D: case GL_TEXTURE_BINDING_CUBE_MAP: case GL_TEXTURE_BINDING_3D:
    case GL_TEXTURE_BINDING_1D: case GL_TEXTURE_BINDING_RECTANGLE: case GL_TEXTURE_BINDING_1D_ARRAY:
    case GL_TEXTURE_BINDING_2D_ARRAY: case GL_TEXTURE_BINDING_CUBE_MAP_ARRAY: case GL_TEXTURE_BINDING_2D_MULTISAMPLE:
    case GL_TEXTURE_BINDING_2D_MULTISAMPLE_ARRAY: case GL_TEXTURE_BINDING_BUFFER: case GL_TEXTURE_BINDING_EXTERNAL_OES:
        s->i[0] = texture_binding_name(ctx, unit, d->pname);
        return true;
    case GL_TEXTURE_BUFFER: s->i[0] = buffer_name(ctx->texture.buffer); return true;
    case GL_TEXTURE_BUFFER_DATA_STORE_BINDING:
    case GL_TEXTURE_BUFFER_FORMAT_ARB: {
        const gl_tex_object *obj =
            unit < VORN_MAX_TEXTURE_UNITS ? ctx->texture.units[unit].bindings[TEXTURE_BUFFER_INDEX] : nullptr;
        // There is no else branch: _vorn_find_get_value has zeroed the scratch, so a unit without
        // a buffer texture reads as 0.
        if (obj != nullptr)
            s->i[0] = d->pname == GL_TEXTURE_BUFFER_FORMAT_ARB ? static_cast<int32_t>(obj->buffer_internal_format)
                                                           : buffer_name(obj->buffer);
        return true;
    }
    // The target enables answer as glIsEnabled does, with its checks; a refused one writes nothing.
    case GL_TEXTURE_1D: case GL_TEXTURE_2D: case GL_TEXTURE_3D: case GL_TEXTURE_RECTANGLE: case GL_TEXTURE_CUBE_MAP:
    case GL_TEXTURE_EXTERNAL_OES:
        // Asked first because a refused target must be kept apart from one that is merely
        // disabled, and the value of _vorn_IsEnabled alone could not show the difference. The
        // message names glIsEnabled, as the calling entry point's name is not passed to this
        // function.
        if (!_vorn_capability_allowed(ctx, d->pname)) {
            _vorn_record_error(ctx, GL_INVALID_ENUM, "glIsEnabled(%s)", _vorn_lookup_enum_name(d->pname));
            return false;
        }
        s->b = _vorn_IsEnabled(d->pname);
        return true;
    case GL_NUM_COMPRESSED_TEXTURE_FORMATS:
        s->i[0] = static_cast<int32_t>(_vorn_enumerate_compressed_formats(ctx, nullptr));
        return true;
    case GL_COMPRESSED_TEXTURE_FORMATS: {
        // A count, then the list.
        GLenum formats[VORN_GET_SCRATCH_INTS - 1];
        // A null list only counts. The count is compared with the room available before the second
        // call fills the array, since that call is given no size. One scratch slot is kept for the
        // count itself.
        const unsigned n = _vorn_enumerate_compressed_formats(ctx, nullptr);
        if (n > VORN_GET_SCRATCH_INTS - 1) return false;
        _vorn_enumerate_compressed_formats(ctx, formats);
        // Slot 0 tells the converter how many values follow. With three formats the scratch holds
        // 3 in slot 0 and the formats in slots 1 to 3.
        s->i[0] = static_cast<int32_t>(n);
        for (unsigned k = 0; k < n; ++k) s->i[k + 1] = static_cast<int32_t>(formats[k]);
        return true;
    }
    case GL_PIXEL_PACK_BUFFER_BINDING: s->i[0] = buffer_name(ctx->pack.buffer_obj); return true;
    case GL_PIXEL_UNPACK_BUFFER_BINDING: s->i[0] = buffer_name(ctx->unpack.buffer_obj); return true;
    case GL_COPY_READ_BUFFER_BINDING: s->i[0] = buffer_name(ctx->buffers.copy_read); return true;
    case GL_COPY_WRITE_BUFFER_BINDING: s->i[0] = buffer_name(ctx->buffers.copy_write); return true;
    case GL_UNIFORM_BUFFER_BINDING: s->i[0] = buffer_name(ctx->buffers.uniform); return true;
    case GL_TRANSFORM_FEEDBACK_BUFFER_BINDING: s->i[0] = buffer_name(ctx->xfb.bound_buffer); return true;
    case GL_ATOMIC_COUNTER_BUFFER_BINDING: s->i[0] = buffer_name(ctx->buffers.atomic_counter); return true;
    case GL_DRAW_INDIRECT_BUFFER_BINDING: s->i[0] = buffer_name(ctx->array.draw_indirect_buffer); return true;
    case GL_DEBUG_LOGGED_MESSAGES_ARB:
    case GL_DEBUG_NEXT_LOGGED_MESSAGE_LENGTH_ARB:
    case GL_DEBUG_GROUP_STACK_DEPTH: s->i[0] = _vorn_query_debug_int(ctx, d->pname); return true;
    case GL_TIMESTAMP:
        // A driver without the hook gives an implementation error and a timestamp of 0. The query
        // still succeeds, so the caller's variable is written.
        if (ctx->driver.GetTimestamp == nullptr) {
            _vorn_report_implementation_error(ctx, "driver doesn't implement GetTimestamp");
            s->i64[0] = 0;
        } else {
            s->i64[0] = static_cast<int64_t>(ctx->driver.GetTimestamp(ctx));
        }
        return true;
    case GL_COLOR_ARRAY_SIZE:
    case GL_TEXTURE_COORD_ARRAY:
    case GL_TEXTURE_COORD_ARRAY_SIZE:
    case GL_TEXTURE_COORD_ARRAY_TYPE:
    case GL_TEXTURE_COORD_ARRAY_STRIDE:
    case GL_CLIENT_ACTIVE_TEXTURE:
    case GL_ARRAY_BUFFER_BINDING:
    case GL_ELEMENT_ARRAY_BUFFER_BINDING:
        _vorn_array_query_value(ctx, d->pname, s->i);
        // The array code answers with integers, but this pname is a boolean, so the result is
        // moved to the boolean member that the converter reads.
        if (d->pname == GL_TEXTURE_COORD_ARRAY) s->b = s->i[0] != 0;
        return true;
    case GL_SECONDARY_COLOR_ARRAY_SIZE:
    case GL_VERTEX_ARRAY_BUFFER_BINDING:
    case GL_NORMAL_ARRAY_BUFFER_BINDING:
    case GL_COLOR_ARRAY_BUFFER_BINDING:
    case GL_TEXTURE_COORD_ARRAY_BUFFER_BINDING:
    case GL_INDEX_ARRAY_BUFFER_BINDING:
    case GL_EDGE_FLAG_ARRAY_BUFFER_BINDING:
    case GL_SECONDARY_COLOR_ARRAY_BUFFER_BINDING:
    case GL_FOG_COORDINATE_ARRAY_BUFFER_BINDING:
    case GL_POINT_SIZE_ARRAY_BUFFER_BINDING_OES: _vorn_array_query_value(ctx, d->pname, s->i); return true;
    case GL_RGBA_SIGNED_COMPONENTS_EXT: {
        // Which channels of colour draw buffer 0 hold signed values; all 0 when it is unsigned.
        const gl_render_buffer *rb = ctx->draw_buffer != nullptr ? ctx->draw_buffer->color_draw_buffers[0] : nullptr;
        const int32_t format = rb != nullptr ? static_cast<int32_t>(rb->format) : 0;
        // An unsigned format or a missing colour buffer skips the block and leaves the four zeros
        // set when the scratch was cleared.
        if (rb != nullptr && _vorn_format_is_signed(format)) {
            const int lum = _vorn_get_format_bits(format, GL_TEXTURE_LUMINANCE_SIZE);
            const int intensity = _vorn_get_format_bits(format, GL_TEXTURE_INTENSITY_SIZE);
            const GLenum channels[3] = {GL_RED_BITS, GL_GREEN_BITS, GL_BLUE_BITS};
            // Luminance feeds red, green and blue, and intensity feeds all four channels, so their
            // bits are added before the test. A signed red-green format gives 1, 1, 0, 0, while a
            // signed luminance-alpha format gives 1, 1, 1, 1.
            for (int k = 0; k < 3; k++) s->i[k] = _vorn_get_format_bits(format, channels[k]) + lum + intensity > 0;
            s->i[3] = _vorn_get_format_bits(format, GL_ALPHA_BITS) + intensity > 0;
        }
        return true;
    }
    default: return false;  // GL_SHADER_BINARY_FORMATS and GL_PROGRAM_BINARY_FORMATS
    }
}

}  // namespace

// Turns a pname into a typed pointer: descriptor lookup for the context's table, requirement
// check, then the address of the value. found->data points either straight into live GL state or
// at the caller's scratch, so it must be used while the scratch exists and before the state
// changes. On false, found must not be read; some of these paths record an error and others simply
// have nothing to write.
bool _vorn_find_get_value(gl_context_record *ctx, const char *func, GLenum pname, get_scratch *scratch,
                          get_found *found) {
    const gl_get_value_desc *d = _vorn_get_value_lookup(_vorn_get_table_kind(ctx), pname);
    if (d == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "%s(pname=%s)", func, _vorn_lookup_enum_name(pname));
        return false;
    }
    // This must come before an address is taken, because the check may validate state or flush
    // current values and so change what the address refers to.
    if (d->requirements != nullptr && !_vorn_check_get_requirements(ctx, func, d)) return false;
    found->type = d->type;
    // Clearing first lets computed values leave out their zero cases, and provides the zeros used
    // when there is no draw framebuffer.
    std::memset(scratch, 0, sizeof *scratch);
    // For a constant the offset field holds the value itself. The type is changed to GETV_INT so
    // that the converter treats it as an ordinary integer.
    if (d->type == GETV_CONST) {
        scratch->i[0] = d->offset;
        found->type = GETV_INT;
        found->data = scratch;
        return true;
    }
    switch (d->location) {
    case LOC_CONTEXT: {
        const char *field = reinterpret_cast<const char *>(ctx) + d->offset;
        // The context field is a pointer to a matrix, not the matrix. The pointer is read first
        // and the 16 floats are then copied, so that found->data leads to floats as it does for
        // other values.
        if (d->type == GETV_MATRIX || d->type == GETV_MATRIX_T) {
            const gl_matrix *m;
            std::memcpy(&m, field, sizeof m);
            copy_matrix(scratch, m);
            found->data = scratch;
        } else {
            found->data = field;
        }
        return true;
    }
    case LOC_BUFFER:
        // Without a draw framebuffer its values read as zero.
        found->data = ctx->draw_buffer != nullptr
                          ? reinterpret_cast<const char *>(ctx->draw_buffer) + d->offset
                          : static_cast<const void *>(scratch);
        return true;
    // The offset counts from the vertex array object that ctx->array.vao points to, so the answer
    // follows the current object.
    case LOC_ARRAY:
        found->data = reinterpret_cast<const char *>(ctx->array.vao) + d->offset;
        return true;
    case LOC_TEXUNIT: {
        const gl_texture_unit_env *unit = _vorn_texture_unit_env(ctx, active_texture_unit(ctx));
        // A unit without this state ends the query with nothing written, and no error is recorded
        // at this point.
        if (unit == nullptr) return false;
        found->data = reinterpret_cast<const char *>(unit) + d->offset;
        return true;
    }
    case LOC_CUSTOM:
        // The type is tested first, so a descriptor marked GETV_INVALID writes nothing and its
        // pname never reaches the switch.
        if (d->type == GETV_INVALID || !_vorn_get_custom_value(ctx, d, scratch)) return false;
        found->data = scratch;
        return true;
    default: return false;
    }
}

// The six entry points share one template. The tag type selects the conversion to the caller's
// type, and the string is the function name used in error messages, so both must match the entry
// point.
void GLAPIENTRY _vorn_GetBooleanv(GLenum pname, GLboolean *params) {
    _vorn_get_state<get_out_boolean>(pname, params, "glGetBooleanv");
}
void GLAPIENTRY _vorn_GetIntegerv(GLenum pname, GLint *params) {
    _vorn_get_state<get_out_int>(pname, params, "glGetIntegerv");
}
void GLAPIENTRY _vorn_GetInteger64v(GLenum pname, GLint64 *params) {
    _vorn_get_state<get_out_int64>(pname, params, "glGetInteger64v");
}
void GLAPIENTRY _vorn_GetFloatv(GLenum pname, GLfloat *params) {
    _vorn_get_state<get_out_float>(pname, params, "glGetFloatv");
}
void GLAPIENTRY _vorn_GetDoublev(GLenum pname, GLdouble *params) {
    _vorn_get_state<get_out_double>(pname, params, "glGetDoublev");
}
// GLfixed is the signed 16.16 format, in which 1.0 is represented as 65536.
void GLAPIENTRY _vorn_GetFixedv(GLenum pname, GLfixed *params) {
    _vorn_get_state<get_out_fixed>(pname, params, "glGetFixedv");
}
