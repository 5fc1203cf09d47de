// Array state and the pointer entry points: classic and generic pointers, separate formats
// and bindings with their direct-state-access forms, enables, queries, interleaved arrays,
// the compiled-array lock, the restart index and the multi-draw forwarders.
#include "vorn/vbo/array_state.h"

#include <inttypes.h>
#include <string.h>

#include "dispatch/dispatch_accessors.h"
#include "vorn/main/buffer_binding.h"
#include "vorn/main/buffer_indexed.h"
#include "vorn/main/buffer_object.h"
#include "vorn/main/context.h"
#include "vorn/main/enums.h"
#include "vorn/main/errors.h"
#include "vorn/main/hash.h"
#include "vorn/vbo/array_element.h"
#include "vorn/vbo/array_object.h"

// Holds the vertex-array state changes behind the GL pointer, format, binding, divisor and enable
// calls. Each attribute has a format record naming a binding, and each binding holds a buffer
// reference, offset, stride and divisor plus a mask of the attributes reading it. Entry points
// pick an array object and validate, then go through a few small mutators that skip unchanged
// values and report through mark_changed. The classic and generic pointer calls set format and
// binding together in update_array, while the separate calls change one side at a time. Legal
// types are bit masks, intersected with what the context supports.
uint32_t vbo_max_vertex_attribs(const gl_context_record *ctx) {
    const int32_t n = ctx->limits.program[STAGE_VERTEX].max_attribs;
    // The limit is clamped to 0..16. A negative limit becomes 0, which makes the index tests built
    // on it refuse each index.
    return n < 0 ? 0 : (n > 16 ? 16 : static_cast<uint32_t>(n));
}

// Gives each vertex type one bit, so an entry point can state its legal types as a mask. A result
// of 0 means the type is unknown or unsupported, and update_attrib_format refuses it with
// GL_INVALID_ENUM.
uint32_t _vorn_vertex_type_bit(const gl_context_record *ctx, GLenum type) {
    switch (type) {
    case GL_BOOL: return 0x1;
    case GL_BYTE: return 0x2;
    case GL_UNSIGNED_BYTE: return 0x4;
    case GL_SHORT: return 0x8;
    case GL_UNSIGNED_SHORT: return 0x10;
    case GL_INT: return 0x20;
    case GL_UNSIGNED_INT: return 0x40;
    case GL_HALF_FLOAT: return ctx->extensions.ARB_half_float_vertex ? 0x80 : 0;
    case GL_FLOAT: return 0x100;
    case GL_DOUBLE: return 0x200;
    // GL_FIXED has one bit for ES and another for desktop, so a mask can admit it in one and not
    // in the other: 0x7BFE holds only the desktop bit, 0x7FFE both.
    case GL_FIXED: return vorn_is_gles(ctx) ? 0x400 : 0x800;
    case GL_UNSIGNED_INT_2_10_10_10_REV: return 0x1000;
    case GL_INT_2_10_10_10_REV: return 0x2000;
    case GL_UNSIGNED_INT_10F_11F_11F_REV: return 0x4000;
    default: return 0;
    }
}

// Works out which type bits this context supports and caches them. Zero can mean "not computed"
// because no branch yields an empty mask. Version and extensions are read on the first call for an
// API, so a later change to them has no effect until legal_types is zeroed.
uint32_t _vorn_context_vertex_types(gl_context_record *ctx) {
    gl_array_state &s = ctx->array;
    if (s.legal_types != 0 && s.legal_types_api == ctx->api) return s.legal_types;
    uint32_t mask;
    if (vorn_is_gles(ctx)) {
        // 0x51F admits the 8-bit and 16-bit types, float and ES fixed. ES 3.0 adds 32-bit
        // integers, half float and the two 2_10_10_10 types. Double, 0x200, is in neither mask, so
        // ES refuses it in each pointer and format call.
        mask = ctx->version >= 30 ? 0x35FF : 0x51F;
    } else {
        // Both masks leave out the ES fixed bit 0x400. They differ in 0x800, desktop GL_FIXED,
        // which needs ARB_ES2_compatibility.
        mask = ctx->extensions.ARB_ES2_compatibility ? 0x7BFF : 0x73FF;
        if (!ctx->extensions.ARB_vertex_type_2_10_10_10_rev) mask &= ~0x3000u;
        if (!ctx->extensions.ARB_vertex_type_10f_11f_11f_rev) mask &= ~0x4000u;
    }
    s.legal_types = mask;
    s.legal_types_api = ctx->api;
    return mask;
}

// Fixed-index restart takes precedence over the application's index: with GL_UNSIGNED_SHORT the
// answer is 0xFFFF whatever restart_index holds. An unknown type falls back to restart_index.
uint32_t _vorn_restart_index_for_type(const gl_context_record *ctx, GLenum type) {
    if (ctx->array.fixed_index_restart) {
        switch (type) {
        case GL_UNSIGNED_BYTE: return 0xFF;
        case GL_UNSIGNED_SHORT: return 0xFFFF;
        case GL_UNSIGNED_INT: return 0xFFFFFFFFu;
        default: break;
        }
    }
    return ctx->array.restart_index;
}

namespace {

constexpr uint32_t kPacked2101010 = 0x3000;

bool is_packed_2101010(GLenum type) {
    return type == GL_INT_2_10_10_10_REV || type == GL_UNSIGNED_INT_2_10_10_10_REV;
}

bool bgra_on(const gl_context_record *ctx) { return ctx->extensions.ARB_vertex_array_bgra != 0; }

// The limit applies to core contexts from 4.4 on; elsewhere a large stride is accepted. The limit
// value itself is allowed.
bool stride_above_limit(const gl_context_record *ctx, GLsizei stride) {
    return ctx->api == API_OPENGL_CORE && ctx->version >= 44 && stride > ctx->limits.max_vertex_attrib_stride;
}

// A core context may not specify arrays on the default object, so callers turn a true result into
// GL_INVALID_OPERATION.
bool default_bound_in_core(const gl_context_record *ctx) {
    return ctx->api == API_OPENGL_CORE && ctx->array.vao == ctx->array.default_vao;
}

// Every array change also reaches glArrayElement's lists at once: they would otherwise keep
// reading an old pointer until the next derived-state update.
void mark_changed(gl_context_record *ctx, gl_array_object *vao, uint64_t attribs) {
    // Callers that change a binding pass its whole attrib_mask, because each attribute reading
    // that binding is affected. The mask may be empty; the dirty flag is raised even so.
    vao->changed_mask |= attribs;
    ctx->new_state |= DIRTY_ARRAY;
    _vorn_array_element_invalidate(ctx, DIRTY_ARRAY);
}

// Filled by position in brace lists, so a change to the field order must be made at each list as
// well. A size_max of 5 is a marker, not a count: it says the call also takes GL_BGRA as size.
struct format_args {
    uint32_t legal;
    int32_t size_min, size_max;
    GLint size;
    GLenum type;
    bool normalized, integer, doubles;
    uint64_t relative_offset;
};

// Checks a format and then stores it. The tests all come before the first write, so a refused call
// leaves the record as it was. Their order decides which error is reported: a bad type together
// with a bad size gives GL_INVALID_ENUM.
bool update_attrib_format(gl_context_record *ctx, const char *name, gl_array_object *vao, uint32_t attrib,
                          format_args a) {
    const uint32_t legal = a.legal & _vorn_context_vertex_types(ctx);
    int32_t size_max = a.size_max;
    // ES takes no GL_BGRA size. Lowering the marker to 4 sends GL_BGRA to the plain range test,
    // which refuses it with GL_INVALID_VALUE.
    if (vorn_is_gles(ctx) && size_max == 5) size_max = 4;
    const uint32_t bit = _vorn_vertex_type_bit(ctx, a.type);
    if (bit == 0 || (bit & legal) == 0) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "%s(type = %s)", name, _vorn_lookup_enum_name(a.type));
        return false;
    }
    GLenum format = GL_RGBA;
    GLint size = a.size;
    // GL_BGRA arrives in the size argument. It needs normalized data of unsigned bytes or a
    // 2_10_10_10 type, and is stored as four components with the order in format, so later code
    // sees a usable size.
    if (bgra_on(ctx) && size_max == 5 && size == GL_BGRA) {
        const bool type_ok = a.type == GL_UNSIGNED_BYTE ||
                             (ctx->extensions.ARB_vertex_type_2_10_10_10_rev && is_packed_2101010(a.type));
        if (!type_ok) {
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(size=GL_BGRA and type=%s)", name,
                               _vorn_lookup_enum_name(a.type));
            return false;
        }
        if (!a.normalized) {
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(size=GL_BGRA and normalized=GL_FALSE)", name);
            return false;
        }
        format = GL_BGRA;
        size = 4;
    } else if (size < a.size_min || size > size_max || size > 4) {
        // The separate test against 4 matters when size_max is the marker 5: a literal size of 5
        // would pass the range test without it.
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(size=%d)", name, size);
        return false;
    }
    // The packed types hold four components in one word, so size 3 is refused here though it
    // passed the range test. A BGRA array gets through, its size having been set to 4 above.
    if (ctx->extensions.ARB_vertex_type_2_10_10_10_rev && is_packed_2101010(a.type) && size != 4) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(size=%d)", name, size);
        return false;
    }
    // The limit itself is a legal offset. Pointer calls arrive with offset 0, so this test
    // concerns the separate format calls.
    if (a.relative_offset > static_cast<uint32_t>(ctx->limits.max_vertex_attrib_relative_offset)) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(relativeOffset=%d > GL_MAX_VERTEX_ATTRIB_RELATIVE_OFFSET)",
                           name, static_cast<int>(a.relative_offset));
        return false;
    }
    if (ctx->extensions.ARB_vertex_type_10f_11f_11f_rev && a.type == GL_UNSIGNED_INT_10F_11F_11F_REV && size != 3) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(size=%d)", name, size);
        return false;
    }
    gl_array_attrib_format &f = vao->formats[attrib];
    f.size = size;
    f.type = a.type;
    f.format = format;
    f.normalized = a.normalized;
    f.integer = a.integer;
    f.doubles = a.doubles;
    f.relative_offset = a.relative_offset;
    // Kept for update_array, which uses it as the step when the application gives stride 0. Three
    // GL_FLOAT components make 12 bytes.
    f.element_size = static_cast<uint32_t>(vbo_vertex_attrib_byte_size(size, a.type));
    mark_changed(ctx, vao, VBO_ATTRIB_BIT(attrib));
    return true;
}

// Moves an attribute to another binding. The rule kept here is that an attribute's bit is set in
// the mask of the binding its format names and cleared in the one it left; mark_changed relies on
// those masks.
void vertex_attrib_binding(gl_context_record *ctx, gl_array_object *vao, uint32_t attrib, uint32_t binding) {
    gl_array_attrib_format &f = vao->formats[attrib];
    if (f.binding_index == binding) return;
    vorn_flush_stored_vertices(ctx);
    // The old bit has to be cleared while f.binding_index still names the old binding.
    vao->bindings[f.binding_index].attrib_mask &= ~VBO_ATTRIB_BIT(attrib);
    vao->bindings[binding].attrib_mask |= VBO_ATTRIB_BIT(attrib);
    f.binding_index = binding;
    mark_changed(ctx, vao, VBO_ATTRIB_BIT(attrib));
}

// Replaces what a binding points at. buffer must not be null, since other code reads the name
// through it; client memory is represented by the null buffer object.
void bind_vertex_buffer(gl_context_record *ctx, gl_array_object *vao, uint32_t index, gl_buffer *buffer,
                        int64_t offset, int32_t stride) {
    gl_array_buffer_binding &b = vao->bindings[index];
    // A repeated bind with the same three values ends here, without a flush or a dirty flag.
    if (b.buffer == buffer && b.offset == offset && b.stride == stride) return;
    vorn_flush_stored_vertices(ctx);
    // The binding holds a counted reference, so the pointer is exchanged through the helper; a
    // plain assignment would leave the counts wrong.
    _vorn_buffer_object_set_ref(ctx, &b.buffer, buffer);
    b.offset = offset;
    b.stride = stride;
    mark_changed(ctx, vao, b.attrib_mask);
}

// The divisor belongs to the binding, so one call changes the stepping of each attribute that
// reads it.
void vertex_binding_divisor(gl_context_record *ctx, gl_array_object *vao, uint32_t index, uint32_t divisor) {
    gl_array_buffer_binding &b = vao->bindings[index];
    if (b.instance_divisor == divisor) return;
    vorn_flush_stored_vertices(ctx);
    b.instance_divisor = divisor;
    mark_changed(ctx, vao, b.attrib_mask);
}

// Common part of the pointer calls: it sets format, binding, buffer, offset and stride of one
// attribute of the bound object. The error tests and the format update come first, so a refused
// call reaches none of the binding changes.
void update_array(gl_context_record *ctx, const char *name, uint32_t attrib, format_args a, GLsizei stride,
                  const void *ptr) {
    gl_array_object *vao = ctx->array.vao;
    if (default_bound_in_core(ctx)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(no array object bound)", name);
        return;
    }
    if (stride < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(stride=%d)", name, stride);
        return;
    }
    if (stride_above_limit(ctx, stride)) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(stride=%d > GL_MAX_VERTEX_ATTRIB_STRIDE)", name, stride);
        return;
    }
    // A buffer_only object cannot read client memory, so a non-null pointer needs a named array
    // buffer bound. A null pointer is let through.
    if (ptr != nullptr && vao->buffer_only && !vorn_is_named_buffer(ctx->array.array_buffer)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(non-VBO array)", name);
        return;
    }
    // A pointer call puts the whole address into the binding's offset, so the format's own offset
    // is zero.
    a.relative_offset = 0;
    // On false the error has been recorded already.
    if (!update_attrib_format(ctx, name, vao, attrib, a)) return;
    // Puts the attribute back on the binding of its own number, undoing an earlier
    // glVertexAttribBinding. Without this the buffer bound below would go to a binding the
    // attribute does not read.
    vertex_attrib_binding(ctx, vao, attrib, attrib);
    gl_array_attrib_format &f = vao->formats[attrib];
    // The values as given are kept for queries; the binding gets the working ones below.
    f.user_stride = stride;
    f.client_pointer = static_cast<const uint8_t *>(ptr);
    mark_changed(ctx, vao, VBO_ATTRIB_BIT(attrib));
    // Stride 0 means tightly packed. Three floats with stride 0 get an effective stride of 12,
    // while user_stride stays 0. This must follow the format update, which sets element_size.
    const int32_t effective = stride != 0 ? stride : static_cast<int32_t>(f.element_size);
    // With a named buffer bound, ptr is a byte offset into it; without one it is a client address.
    // Both are stored in the same offset field.
    bind_vertex_buffer(ctx, vao, attrib, ctx->array.array_buffer,
                       static_cast<int64_t>(reinterpret_cast<uintptr_t>(ptr)), effective);
}

// A classic pointer entry: flush, then the common update with the desktop or ES 1 types.
void classic_pointer(const char *name, uint32_t attrib, uint32_t desktop_types, uint32_t es1_types, int32_t size_min,
                     int32_t size_max, GLint size, GLenum type, GLsizei stride, bool normalized, const void *ptr) {
    gl_context_record *ctx = vorn_current();
    vorn_flush_stored_vertices(ctx);
    const uint32_t legal = ctx->api == API_OPENGLES ? es1_types : desktop_types;
    // The last three values mean not integer, not double and no relative offset, which holds for
    // each classic array.
    update_array(ctx, name, attrib, {legal, size_min, size_max, size, type, normalized, false, false, 0}, stride,
                 ptr);
}

// The flag in the format record and the bit in enabled_mask say the same thing and must change
// together.
void enable_attrib(gl_context_record *ctx, gl_array_object *vao, uint32_t attrib, bool on) {
    gl_array_attrib_format &f = vao->formats[attrib];
    if ((f.enabled != 0) == on) return;
    vorn_flush_stored_vertices(ctx);
    f.enabled = on ? 1 : 0;
    if (on) vao->enabled_mask |= VBO_ATTRIB_BIT(attrib);
    else vao->enabled_mask &= ~VBO_ATTRIB_BIT(attrib);
    mark_changed(ctx, vao, VBO_ATTRIB_BIT(attrib));
}

// The attribute of a client-array capability in this context, or -1.
int32_t client_array_attrib(const gl_context_record *ctx, GLenum cap) {
    switch (cap) {
    case GL_VERTEX_ARRAY: return VBO_ATTRIB_POS;
    case GL_NORMAL_ARRAY: return VBO_ATTRIB_NORMAL;
    case GL_COLOR_ARRAY: return VBO_ATTRIB_COLOR0;
    case GL_SECONDARY_COLOR_ARRAY: return VBO_ATTRIB_COLOR1;
    case GL_FOG_COORDINATE_ARRAY: return VBO_ATTRIB_FOG;
    case GL_INDEX_ARRAY: return VBO_ATTRIB_COLOR_INDEX;
    case GL_EDGE_FLAG_ARRAY: return VBO_ATTRIB_EDGEFLAG;
    // Texture coordinates are the one capability that depends on the client active unit. The mask
    // keeps the slot within eight: unit 9 would land on slot 1.
    case GL_TEXTURE_COORD_ARRAY: return static_cast<int32_t>(VBO_ATTRIB_TEX0 + (ctx->array.client_active_texture & 7));
    case GL_POINT_SIZE_ARRAY_OES: return VBO_ATTRIB_POINT_SIZE;
    default: return -1;
    }
}

// restart_in_effect is derived from the two restart switches, so this has to run after either of
// them changes.
void update_restart_in_effect(gl_context_record *ctx) {
    ctx->array.restart_in_effect = ctx->array.restart_enabled || ctx->array.fixed_index_restart;
}

}  // namespace

// Serves glEnableClientState, glDisableClientState and glInterleavedArrays. Besides the arrays it
// accepts GL_PRIMITIVE_RESTART_NV, which is context state and not part of the array object. The
// driver hook runs only when the state has really changed.
void _vorn_set_client_array_enable(gl_context_record *ctx, GLenum cap, GLboolean state) {
    const bool on = state != GL_FALSE;
    const int32_t attrib = client_array_attrib(ctx, cap);
    const bool restart_nv = cap == GL_PRIMITIVE_RESTART_NV && ctx->extensions.NV_primitive_restart;
    // client_array_attrib answers -1 for the restart capability too, so the error needs both tests
    // to fail.
    if (attrib < 0 && !restart_nv) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "gl%sClientState(%s)", state ? "Enable" : "Disable",
                           _vorn_lookup_enum_name(cap));
        return;
    }
    gl_array_object *vao = ctx->array.vao;
    if (restart_nv) {
        if ((ctx->array.restart_enabled != 0) == on) return;
        vorn_flush_stored_vertices(ctx);
        // No attribute changes here, so mark_changed does not fit; its dirty flag and list
        // invalidation are repeated by hand.
        ctx->new_state |= DIRTY_ARRAY;
        _vorn_array_element_invalidate(ctx, DIRTY_ARRAY);
        ctx->array.restart_enabled = on ? 1 : 0;
        update_restart_in_effect(ctx);
    } else {
        const uint32_t a = static_cast<uint32_t>(attrib);
        // enable_attrib makes the same test but returns nothing, so it is made here as well to
        // keep an unchanged state from reaching the driver hook.
        if ((vao->formats[a].enabled != 0) == on) return;
        enable_attrib(ctx, vao, a, on);
    }
    if (ctx->driver.Enable != nullptr) ctx->driver.Enable(ctx, cap, state);
}

// Switches one of the two restart flags. A cap other than GL_PRIMITIVE_RESTART_FIXED_INDEX selects
// restart_enabled without a check, so the caller must have validated it.
void _vorn_set_primitive_restart(gl_context_record *ctx, GLenum cap, GLboolean state) {
    uint8_t &flag = cap == GL_PRIMITIVE_RESTART_FIXED_INDEX ? ctx->array.fixed_index_restart : ctx->array.restart_enabled;
    // Reduced to 0 or 1 so that the comparison with the stored flag holds for a nonzero state
    // other than 1.
    const uint8_t on = state ? 1 : 0;
    if (flag == on) return;
    vorn_flush_stored_vertices(ctx);
    ctx->new_state |= DIRTY_TRANSFORM;
    flag = on;
    update_restart_in_effect(ctx);
    if (ctx->driver.Enable != nullptr) ctx->driver.Enable(ctx, cap, state);
}

// Tells whether a client array is on. known says whether the capability exists in this API at all;
// when it is false the result is false as well, and the caller must look at known to tell the two
// apart.
bool _vorn_client_array_enabled(const gl_context_record *ctx, GLenum cap, bool *known) {
    *known = false;
    const bool compat = ctx->api == API_OPENGL_COMPAT, es1 = ctx->api == API_OPENGLES;
    switch (cap) {
    case GL_VERTEX_ARRAY:
    case GL_NORMAL_ARRAY:
    case GL_COLOR_ARRAY:
    case GL_TEXTURE_COORD_ARRAY: *known = compat || es1; break;
    case GL_INDEX_ARRAY:
    case GL_EDGE_FLAG_ARRAY:
    case GL_FOG_COORDINATE_ARRAY:
    case GL_SECONDARY_COLOR_ARRAY: *known = compat; break;
    case GL_POINT_SIZE_ARRAY_OES: *known = es1; break;
    case GL_PRIMITIVE_RESTART_NV:
        *known = compat && ctx->extensions.NV_primitive_restart;
        // Returns here because restart has no attribute slot: client_array_attrib would give -1,
        // which cannot index formats.
        return *known && ctx->array.restart_enabled;
    default: return false;
    }
    // Each capability that reaches this point has a slot in client_array_attrib, so the index is
    // not negative. A new case above needs one there too.
    return *known && ctx->array.vao->formats[client_array_attrib(ctx, cap)].enabled;
}

// Returns the pointer as the application last gave it, which is a byte offset if a buffer was
// bound at the time. An unknown pname gives null and records no error.
void *_vorn_client_array_pointer(const gl_context_record *ctx, GLenum pname) {
    uint32_t a;
    switch (pname) {
    case GL_VERTEX_ARRAY_POINTER: a = VBO_ATTRIB_POS; break;
    case GL_NORMAL_ARRAY_POINTER: a = VBO_ATTRIB_NORMAL; break;
    case GL_COLOR_ARRAY_POINTER: a = VBO_ATTRIB_COLOR0; break;
    case GL_SECONDARY_COLOR_ARRAY_POINTER: a = VBO_ATTRIB_COLOR1; break;
    case GL_FOG_COORDINATE_ARRAY_POINTER: a = VBO_ATTRIB_FOG; break;
    case GL_INDEX_ARRAY_POINTER: a = VBO_ATTRIB_COLOR_INDEX; break;
    case GL_EDGE_FLAG_ARRAY_POINTER: a = VBO_ATTRIB_EDGEFLAG; break;
    case GL_TEXTURE_COORD_ARRAY_POINTER: a = VBO_ATTRIB_TEX0 + (ctx->array.client_active_texture & 7); break;
    case GL_POINT_SIZE_ARRAY_POINTER_OES: a = VBO_ATTRIB_POINT_SIZE; break;
    default: return nullptr;
    }
    return const_cast<uint8_t *>(ctx->array.vao->formats[a].client_pointer);
}

namespace {
// The name of the buffer of the binding an attribute reads (0: client memory).
int32_t array_buffer_name(const gl_array_object *vao, uint32_t attrib) {
    // A binding number out of range or a missing buffer answers 0, the same as client memory.
    const uint32_t binding = vao->formats[attrib].binding_index;
    const gl_buffer *buffer = binding < VBO_ARRAY_ATTRIBS ? vao->bindings[binding].buffer : nullptr;
    return buffer != nullptr ? static_cast<int32_t>(buffer->name) : 0;
}
}  // namespace

// Writes one integer for an array pname of the bound object. out is written in each case, with 0
// for an unknown pname, so a caller cannot tell "unknown" from a real 0.
void _vorn_array_query_value(const gl_context_record *ctx, GLenum pname, int32_t *out) {
    const gl_array_object *vao = ctx->array.vao;
    const gl_array_attrib_format &tex = vao->formats[VBO_ATTRIB_TEX0 + (ctx->array.client_active_texture & 7)];
    const gl_array_attrib_format &color = vao->formats[VBO_ATTRIB_COLOR0];
    switch (pname) {
    // The stored size of a BGRA array is 4, so the token is restored from format; the secondary
    // colour size below does the same.
    case GL_COLOR_ARRAY_SIZE: *out = color.format == GL_BGRA ? GL_BGRA : color.size; break;
    case GL_TEXTURE_COORD_ARRAY: *out = tex.enabled; break;
    case GL_TEXTURE_COORD_ARRAY_SIZE: *out = tex.size; break;
    case GL_TEXTURE_COORD_ARRAY_TYPE: *out = static_cast<int32_t>(tex.type); break;
    case GL_TEXTURE_COORD_ARRAY_STRIDE: *out = tex.user_stride; break;
    case GL_CLIENT_ACTIVE_TEXTURE: *out = static_cast<int32_t>(GL_TEXTURE0 + ctx->array.client_active_texture); break;
    case GL_ARRAY_BUFFER_BINDING:
        *out = ctx->array.array_buffer != nullptr ? static_cast<int32_t>(ctx->array.array_buffer->name) : 0;
        break;
    case GL_ELEMENT_ARRAY_BUFFER_BINDING: *out = static_cast<int32_t>(vao->element_buffer->name); break;
    case GL_SECONDARY_COLOR_ARRAY_SIZE: {
        const gl_array_attrib_format &color1 = vao->formats[VBO_ATTRIB_COLOR1];
        *out = color1.format == GL_BGRA ? GL_BGRA : color1.size;
        break;
    }
    case GL_VERTEX_ARRAY_BUFFER_BINDING: *out = array_buffer_name(vao, VBO_ATTRIB_POS); break;
    case GL_NORMAL_ARRAY_BUFFER_BINDING: *out = array_buffer_name(vao, VBO_ATTRIB_NORMAL); break;
    case GL_COLOR_ARRAY_BUFFER_BINDING: *out = array_buffer_name(vao, VBO_ATTRIB_COLOR0); break;
    case GL_SECONDARY_COLOR_ARRAY_BUFFER_BINDING: *out = array_buffer_name(vao, VBO_ATTRIB_COLOR1); break;
    case GL_FOG_COORDINATE_ARRAY_BUFFER_BINDING: *out = array_buffer_name(vao, VBO_ATTRIB_FOG); break;
    case GL_INDEX_ARRAY_BUFFER_BINDING: *out = array_buffer_name(vao, VBO_ATTRIB_COLOR_INDEX); break;
    case GL_EDGE_FLAG_ARRAY_BUFFER_BINDING: *out = array_buffer_name(vao, VBO_ATTRIB_EDGEFLAG); break;
    case GL_POINT_SIZE_ARRAY_BUFFER_BINDING_OES: *out = array_buffer_name(vao, VBO_ATTRIB_POINT_SIZE); break;
    case GL_TEXTURE_COORD_ARRAY_BUFFER_BINDING:
        *out = array_buffer_name(vao, VBO_ATTRIB_TEX0 + (ctx->array.client_active_texture & 7));
        break;
    default: *out = 0; break;
    }
}

// ---- classic pointers ----

void GLAPIENTRY _vorn_VertexPointer(GLint size, GLenum type, GLsizei stride, const void *ptr) {
    // 0x33A8 admits short, int, half float, float, double and both 2_10_10_10 types. The ES 1 mask
    // 0x50A admits byte, short, float and fixed.
    classic_pointer("glVertexPointer", VBO_ATTRIB_POS, 0x33A8, 0x50A, 2, 4, size, type, stride, false, ptr);
}
void GLAPIENTRY _vorn_NormalPointer(GLenum type, GLsizei stride, const void *ptr) {
    // A normal has three components, so the call takes no size and passes 3 as minimum, maximum
    // and value. Integer normals are normalized, and 0x33AA adds byte to the position types.
    classic_pointer("glNormalPointer", VBO_ATTRIB_NORMAL, 0x33AA, 0x50A, 3, 3, 3, type, stride, true, ptr);
}
void GLAPIENTRY _vorn_ColorPointer(GLint size, GLenum type, GLsizei stride, const void *ptr) {
    // ES 1 takes only four-component colours; desktop also allows three. The maximum of 5 admits
    // GL_BGRA on desktop and is lowered to 4 for ES.
    const int32_t size_min = vorn_current()->api == API_OPENGLES ? 4 : 3;
    // 0x33FE admits the integer types from byte to unsigned int, half float, float, double and the
    // 2_10_10_10 types. In ES 1, 0x584 leaves unsigned byte, half float, float and fixed, less
    // whatever the context mask removes.
    classic_pointer("glColorPointer", VBO_ATTRIB_COLOR0, 0x33FE, 0x584, size_min, 5, size, type, stride, true, ptr);
}
void GLAPIENTRY _vorn_SecondaryColorPointer(GLint size, GLenum type, GLsizei stride, const void *ptr) {
    classic_pointer("glSecondaryColorPointer", VBO_ATTRIB_COLOR1, 0x33FE, 0x33FE, 3, 5, size, type, stride, true, ptr);
}
void GLAPIENTRY _vorn_FogCoordPointer(GLenum type, GLsizei stride, const void *ptr) {
    // One component of half float, float or double, not normalized.
    classic_pointer("glFogCoordPointer", VBO_ATTRIB_FOG, 0x380, 0x380, 1, 1, 1, type, stride, false, ptr);
}
void GLAPIENTRY _vorn_IndexPointer(GLenum type, GLsizei stride, const void *ptr) {
    // 0x32C admits unsigned byte, short, int, float and double. The values are used as they are,
    // without normalizing.
    classic_pointer("glIndexPointer", VBO_ATTRIB_COLOR_INDEX, 0x32C, 0x32C, 1, 1, 1, type, stride, false, ptr);
}
void GLAPIENTRY _vorn_EdgeFlagPointer(GLsizei stride, const void *ptr) {
    // Edge flags have no type argument; they are one unsigned byte each, the single type in mask
    // 0x4.
    classic_pointer("glEdgeFlagPointer", VBO_ATTRIB_EDGEFLAG, 0x4, 0x4, 1, 1, 1, GL_UNSIGNED_BYTE, stride, false, ptr);
}
void GLAPIENTRY _vorn_TexCoordPointer(GLint size, GLenum type, GLsizei stride, const void *ptr) {
    gl_context_record *ctx = vorn_current();
    const int32_t size_min = ctx->api == API_OPENGLES ? 2 : 1;
    // The unit is read when the pointer is set, so a later change of the client active texture
    // does not move this array.
    const uint32_t attrib = VBO_ATTRIB_TEX0 + (ctx->array.client_active_texture & 7);
    classic_pointer("glTexCoordPointer", attrib, 0x33A8, 0x50A, size_min, 4, size, type, stride, false, ptr);
}
void GLAPIENTRY _vorn_PointSizePointerOES(GLenum type, GLsizei stride, const void *ptr) {
    gl_context_record *ctx = vorn_current();
    if (ctx->api != API_OPENGLES) {
        // classic_pointer is not reached on this path, so the flush it would have made is done
        // here before the error.
        vorn_flush_stored_vertices(ctx);
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glPointSizePointer(ES 1.x only)");
        return;
    }
    classic_pointer("glPointSizePointer", VBO_ATTRIB_POINT_SIZE, 0x500, 0x500, 1, 1, 1, type, stride, false, ptr);
}
namespace {

// The EXT forms take the count of elements the array holds: unused, but never negative.
bool ext_count_ok(GLsizei count, const char *name) {
    // A count of 0 is accepted. On a false result the error is recorded and the caller does
    // nothing more.
    if (count >= 0) return true;
    gl_context_record *ctx = vorn_current();
    vorn_flush_stored_vertices(ctx);
    _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(count=%d < 0)", name, count);
    return false;
}

}  // namespace

void GLAPIENTRY _vorn_VertexPointerEXT(GLint size, GLenum type, GLsizei stride, GLsizei count, const void *ptr) {
    // Once the count has passed it is dropped, and the errors that follow carry the name of the
    // plain call.
    if (ext_count_ok(count, "glVertexPointerEXT")) _vorn_VertexPointer(size, type, stride, ptr);
}
void GLAPIENTRY _vorn_NormalPointerEXT(GLenum type, GLsizei stride, GLsizei count, const void *ptr) {
    if (ext_count_ok(count, "glNormalPointerEXT")) _vorn_NormalPointer(type, stride, ptr);
}
void GLAPIENTRY _vorn_ColorPointerEXT(GLint size, GLenum type, GLsizei stride, GLsizei count, const void *ptr) {
    if (ext_count_ok(count, "glColorPointerEXT")) _vorn_ColorPointer(size, type, stride, ptr);
}
void GLAPIENTRY _vorn_IndexPointerEXT(GLenum type, GLsizei stride, GLsizei count, const void *ptr) {
    if (ext_count_ok(count, "glIndexPointerEXT")) _vorn_IndexPointer(type, stride, ptr);
}
void GLAPIENTRY _vorn_TexCoordPointerEXT(GLint size, GLenum type, GLsizei stride, GLsizei count, const void *ptr) {
    if (ext_count_ok(count, "glTexCoordPointerEXT")) _vorn_TexCoordPointer(size, type, stride, ptr);
}
void GLAPIENTRY _vorn_EdgeFlagPointerEXT(GLsizei stride, GLsizei count, const GLboolean *ptr) {
    if (ext_count_ok(count, "glEdgeFlagPointerEXT")) _vorn_EdgeFlagPointer(stride, ptr);
}

// ---- generic pointers ----

void GLAPIENTRY _vorn_VertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                                          const void *ptr) {
    gl_context_record *ctx = vorn_current();
    // The index must be tested here, before it is added to VBO_ATTRIB_GENERIC0, because
    // update_array uses the sum as an array index unchecked.
    if (index >= vbo_max_vertex_attribs(ctx)) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glVertexAttribPointerARB(index)");
        return;
    }
    // 0x7FFE admits each known type except GL_BOOL, narrowed later to what the context supports.
    // Sizes run from 1 to 4, and GL_BGRA is admitted by the 5.
    update_array(ctx, "glVertexAttribPointer", VBO_ATTRIB_GENERIC0 + index,
                 {0x7FFE, 1, 5, size, type, normalized != GL_FALSE, false, false, 0}, stride, ptr);
}
void GLAPIENTRY _vorn_VertexAttribIPointer(GLuint index, GLint size, GLenum type, GLsizei stride, const void *ptr) {
    gl_context_record *ctx = vorn_current();
    if (index >= vbo_max_vertex_attribs(ctx)) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glVertexAttribIPointer(index)");
        return;
    }
    // 0x7E covers the six integer types from byte to unsigned int. The integer flag marks values
    // kept as integers, and a maximum of 4 shuts out GL_BGRA.
    update_array(ctx, "glVertexAttribIPointer", VBO_ATTRIB_GENERIC0 + index,
                 {0x7E, 1, 4, size, type, false, true, false, 0}, stride, ptr);
}
void GLAPIENTRY _vorn_VertexAttribLPointer(GLuint index, GLint size, GLenum type, GLsizei stride, const void *ptr) {
    gl_context_record *ctx = vorn_current();
    if (index >= vbo_max_vertex_attribs(ctx)) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glVertexAttribLPointer(index)");
        return;
    }
    // 0x200 is GL_DOUBLE alone. No ES context mask contains that bit, so the call ends in
    // GL_INVALID_ENUM there.
    update_array(ctx, "glVertexAttribLPointer", VBO_ATTRIB_GENERIC0 + index,
                 {0x200, 1, 4, size, type, true, false, true, 0}, stride, ptr);
}

// ---- separate formats and bindings ----

namespace {

// The object of a non-DSA format or binding call; null after the "No array object bound" error.
gl_array_object *bound_object(gl_context_record *ctx, const char *name) {
    if (default_bound_in_core(ctx)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(No array object bound)", name);
        return nullptr;
    }
    return ctx->array.vao;
}

void attrib_format(gl_context_record *ctx, gl_array_object *vao, const char *name, GLuint attribindex,
                   format_args a) {
    // A null object means the lookup or the begin/end test has failed before this, so there is
    // nothing to add.
    if (vao == nullptr) return;
    if (attribindex >= vbo_max_vertex_attribs(ctx)) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(attribindex=%u > GL_MAX_VERTEX_ATTRIBS)", name, attribindex);
        return;
    }
    // The flush comes before the format is rewritten, because update_attrib_format does not flush
    // on its own.
    vorn_flush_stored_vertices(ctx);
    update_attrib_format(ctx, name, vao, VBO_ATTRIB_GENERIC0 + attribindex, a);
}

// Begin/end test, then the non-DSA object (dsa false) or the looked-up one.
gl_array_object *format_object(gl_context_record *ctx, bool dsa, GLuint vaobj, const char *name) {
    // The begin/end test comes first, so inside glBegin the object is not even looked up.
    if (vorn_check_inside_begin_end(ctx)) return nullptr;
    return dsa ? _vorn_vao_lookup_for_dsa(ctx, vaobj, name) : bound_object(ctx, name);
}

// Differs from glVertexAttribPointer in its type mask: 0x7BFE lacks the ES fixed bit, so an ES
// context refuses GL_FIXED here.
format_args float_format(GLint size, GLenum type, GLboolean normalized, GLuint offset) {
    return {0x7BFE, 1, 5, size, type, normalized != GL_FALSE, false, false, offset};
}
// Same types and sizes as glVertexAttribIPointer, with the caller's relative offset in place of 0.
format_args int_format(GLint size, GLenum type, GLuint offset) {
    return {0x7E, 1, 4, size, type, false, true, false, offset};
}
// Accepts GL_DOUBLE only, one to four components, and sets the doubles flag.
format_args double_format(GLint size, GLenum type, GLuint offset) {
    return {0x200, 1, 4, size, type, false, false, true, offset};
}

// The buffer a binding call names: the binding's own, the null buffer object, or the buffer of
// that name (a generated name gets its record as glBindBuffer would give it); null after the
// error.
gl_buffer *binding_buffer(gl_context_record *ctx, const gl_array_buffer_binding &b, GLuint name, const char *caller) {
    // Rebinding the buffer already in place needs no table lookup. With name 0 this also catches a
    // binding that holds the null buffer object.
    if (b.buffer != nullptr && b.buffer->name == name) return b.buffer;
    if (name == 0) return vbo_null_buffer(ctx);
    gl_buffer *buffer = _vorn_lookup_buffer(ctx, name);
    // The helper may replace the looked-up pointer through its argument, so buffer has to be read
    // after the call and only when it succeeds.
    return _vorn_buffer_bind_ensure_object(ctx, name, &buffer, caller) ? buffer : nullptr;
}

// Holds the shared buffer-name table's lock while a multi-bind looks its names up.
class buffer_table_lock {
public:
    // The lock is taken on construction and released on destruction, so an early return or a
    // continue in the loop cannot leave it held.
    explicit buffer_table_lock(gl_context_record *ctx) : table_(ctx->shared->buffer_objects) { _vorn_HashLock(table_); }
    ~buffer_table_lock() { _vorn_HashUnlock(table_); }
    // A copy would unlock the table a second time when destroyed.
    buffer_table_lock(const buffer_table_lock &) = delete;
    buffer_table_lock &operator=(const buffer_table_lock &) = delete;

private:
    // Borrowed from the shared state, not owned; kept so that the destructor unlocks the same
    // table.
    gl_name_table *table_;
};

// Shared by glBindVertexBuffer and its direct-state-access form. vao must not be null; both
// callers test that. The binding number counts from 0 and is moved to the generic slots after its
// range test.
void bind_vertex_buffer_common(gl_context_record *ctx, gl_array_object *vao, GLuint bindingindex, GLuint buffer,
                               GLintptr offset, GLsizei stride, const char *name) {
    if (vorn_check_inside_begin_end(ctx)) return;
    if (bindingindex >= static_cast<uint32_t>(ctx->limits.max_vertex_attrib_bindings)) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(bindingindex=%u > GL_MAX_VERTEX_ATTRIB_BINDINGS)", name,
                           bindingindex);
        return;
    }
    if (offset < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(offset=%" PRId64 " < 0)", name, static_cast<int64_t>(offset));
        return;
    }
    if (stride < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(stride=%d < 0)", name, stride);
        return;
    }
    if (stride_above_limit(ctx, stride)) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(stride=%d > GL_MAX_VERTEX_ATTRIB_STRIDE)", name, stride);
        return;
    }
    const uint32_t index = VBO_ATTRIB_GENERIC0 + bindingindex;
    // The buffer is resolved last because that step can create a record for a generated name; a
    // call refused for its index, offset or stride has no such effect.
    gl_buffer *b = binding_buffer(ctx, vao->bindings[index], buffer, name);
    if (b == nullptr) return;
    bind_vertex_buffer(ctx, vao, index, b, offset, stride);
}

// Binds a run of buffers in one call. A bad count or range refuses the whole call, whereas an
// error in one entry skips that entry and the others still take effect.
void bind_vertex_buffers_common(gl_context_record *ctx, gl_array_object *vao, GLuint first, GLsizei count,
                                const GLuint *buffers, const GLintptr *offsets, const GLsizei *strides,
                                const char *name) {
    if (vorn_check_inside_begin_end(ctx)) return;
    if (count < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(count=%d < 0)", name, count);
        return;
    }
    const uint32_t max = static_cast<uint32_t>(ctx->limits.max_vertex_attrib_bindings);
    // The sum is made in 64 bits: first 4294967295 with count 1 would wrap to 0 in 32 bits and
    // pass. A negative count was refused above, so it cannot lower the sum.
    if (int64_t{first} + count > int64_t{max}) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION,
                           "%s(first=%u + count=%d > the value of GL_MAX_VERTEX_ATTRIB_BINDINGS=%u)", name, first,
                           count, max);
        return;
    }
    // Stored vertices are drawn before the buffer table's lock is taken, not under it.
    vorn_flush_stored_vertices(ctx);
    // Held until the function returns, so the names of one call are looked up under a single lock.
    const buffer_table_lock hold(ctx);
    for (GLsizei i = 0; i < count; ++i) {
        const uint32_t index = VBO_ATTRIB_GENERIC0 + first + static_cast<uint32_t>(i);
        // A null buffers array resets the whole range to the null buffer object with offset 0 and
        // stride 16; offsets and strides are not read then and may be null too.
        if (buffers == nullptr) {
            bind_vertex_buffer(ctx, vao, index, vbo_null_buffer(ctx), 0, 16);
            continue;
        }
        const uint32_t u = static_cast<uint32_t>(i);
        // offsets and strides are read and checked even where the buffer name is 0, so both must
        // have count entries whenever buffers is given.
        if (offsets[i] < 0) {
            _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(offsets[%u]=%" PRId64 " < 0)", name, u,
                               static_cast<int64_t>(offsets[i]));
            continue;
        }
        if (strides[i] < 0) {
            _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(strides[%u]=%d < 0)", name, u, strides[i]);
            continue;
        }
        if (stride_above_limit(ctx, strides[i])) {
            _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(strides[%u]=%d > GL_MAX_VERTEX_ATTRIB_STRIDE)", name, u,
                               strides[i]);
            continue;
        }
        const gl_array_buffer_binding &cur = vao->bindings[index];
        gl_buffer *b;
        // Name 0 and the buffer already bound are settled without a lookup; the remaining names go
        // to a lookup made while the table lock is held.
        if (buffers[i] == 0) b = vbo_null_buffer(ctx);
        else if (cur.buffer != nullptr && cur.buffer->name == buffers[i]) b = cur.buffer;
        else b = _vorn_multibind_buffer_lookup(ctx, buffers, u, name);
        // The lookup gave no buffer for this name, so the binding keeps what it had and the loop
        // goes on.
        if (b == nullptr) continue;
        bind_vertex_buffer(ctx, vao, index, b, offsets[i], strides[i]);
    }
}

// The two indices have separate limits: attribindex against the attribute count and bindingindex
// against the binding count.
void attrib_binding(gl_context_record *ctx, gl_array_object *vao, GLuint attribindex, GLuint bindingindex,
                    const char *name) {
    if (vorn_check_inside_begin_end(ctx)) return;
    if (attribindex >= vbo_max_vertex_attribs(ctx)) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(attribindex=%u >= GL_MAX_VERTEX_ATTRIBS)", name, attribindex);
        return;
    }
    if (bindingindex >= static_cast<uint32_t>(ctx->limits.max_vertex_attrib_bindings)) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(bindingindex=%u >= GL_MAX_VERTEX_ATTRIB_BINDINGS)", name,
                           bindingindex);
        return;
    }
    // Both numbers count from the first generic slot, so attribute 2 on binding 5 becomes
    // GENERIC0+2 reading GENERIC0+5.
    vertex_attrib_binding(ctx, vao, VBO_ATTRIB_GENERIC0 + attribindex, VBO_ATTRIB_GENERIC0 + bindingindex);
}

void binding_divisor(gl_context_record *ctx, gl_array_object *vao, GLuint bindingindex, GLuint divisor,
                     const char *name) {
    if (vorn_check_inside_begin_end(ctx)) return;
    // The extension is tested before the index, so without it even a bad index reports
    // GL_INVALID_OPERATION.
    if (!ctx->extensions.ARB_instanced_arrays) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s()", name);
        return;
    }
    if (bindingindex >= static_cast<uint32_t>(ctx->limits.max_vertex_attrib_bindings)) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(bindingindex=%u > GL_MAX_VERTEX_ATTRIB_BINDINGS)", name,
                           bindingindex);
        return;
    }
    vertex_binding_divisor(ctx, vao, VBO_ATTRIB_GENERIC0 + bindingindex, divisor);
}

void switch_generic(gl_context_record *ctx, gl_array_object *vao, GLuint index, bool on, const char *name) {
    // Null comes from a failed direct-state-access lookup; the call ends without a second error.
    if (vao == nullptr) return;
    if (index >= vbo_max_vertex_attribs(ctx)) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(index)", name);
        return;
    }
    enable_attrib(ctx, vao, VBO_ATTRIB_GENERIC0 + index, on);
}

}  // namespace

void GLAPIENTRY _vorn_VertexAttribFormat(GLuint attribindex, GLint size, GLenum type, GLboolean normalized,
                                         GLuint relativeoffset) {
    gl_context_record *ctx = vorn_current();
    // The object is resolved as an argument, so its errors come before the index and format
    // checks. The 0 is a placeholder that is not read when dsa is false.
    attrib_format(ctx, format_object(ctx, false, 0, "glVertexAttribFormat"), "glVertexAttribFormat", attribindex,
                  float_format(size, type, normalized, relativeoffset));
}
void GLAPIENTRY _vorn_VertexArrayAttribFormat(GLuint vaobj, GLuint attribindex, GLint size, GLenum type,
                                              GLboolean normalized, GLuint relativeoffset) {
    gl_context_record *ctx = vorn_current();
    // With dsa true the named object is changed and the bound one is left alone.
    attrib_format(ctx, format_object(ctx, true, vaobj, "glVertexArrayAttribFormat"), "glVertexArrayAttribFormat",
                  attribindex, float_format(size, type, normalized, relativeoffset));
}
void GLAPIENTRY _vorn_VertexAttribIFormat(GLuint attribindex, GLint size, GLenum type, GLuint relativeoffset) {
    gl_context_record *ctx = vorn_current();
    attrib_format(ctx, format_object(ctx, false, 0, "glVertexAttribIFormat"), "glVertexAttribIFormat", attribindex,
                  int_format(size, type, relativeoffset));
}
void GLAPIENTRY _vorn_VertexArrayAttribIFormat(GLuint vaobj, GLuint attribindex, GLint size, GLenum type,
                                               GLuint relativeoffset) {
    gl_context_record *ctx = vorn_current();
    attrib_format(ctx, format_object(ctx, true, vaobj, "glVertexArrayAttribIFormat"), "glVertexArrayAttribIFormat",
                  attribindex, int_format(size, type, relativeoffset));
}
void GLAPIENTRY _vorn_VertexAttribLFormat(GLuint attribindex, GLint size, GLenum type, GLuint relativeoffset) {
    gl_context_record *ctx = vorn_current();
    attrib_format(ctx, format_object(ctx, false, 0, "glVertexAttribLFormat"), "glVertexAttribLFormat", attribindex,
                  double_format(size, type, relativeoffset));
}
void GLAPIENTRY _vorn_VertexArrayAttribLFormat(GLuint vaobj, GLuint attribindex, GLint size, GLenum type,
                                               GLuint relativeoffset) {
    gl_context_record *ctx = vorn_current();
    attrib_format(ctx, format_object(ctx, true, vaobj, "glVertexArrayAttribLFormat"), "glVertexArrayAttribLFormat",
                  attribindex, double_format(size, type, relativeoffset));
}

void GLAPIENTRY _vorn_BindVertexBuffer(GLuint bindingindex, GLuint buffer, GLintptr offset, GLsizei stride) {
    gl_context_record *ctx = vorn_current();
    // In a core context the default object is refused here, before the begin/end test in the
    // common part.
    gl_array_object *vao = bound_object(ctx, "glBindVertexBuffer");
    if (vao != nullptr) bind_vertex_buffer_common(ctx, vao, bindingindex, buffer, offset, stride, "glBindVertexBuffer");
}
void GLAPIENTRY _vorn_VertexArrayVertexBuffer(GLuint vaobj, GLuint bindingindex, GLuint buffer, GLintptr offset,
                                              GLsizei stride) {
    gl_context_record *ctx = vorn_current();
    // The lookup takes the place of the bound-object test, so this form works whatever object is
    // bound.
    gl_array_object *vao = _vorn_vao_lookup_for_dsa(ctx, vaobj, "glVertexArrayVertexBuffer");
    if (vao != nullptr)
        bind_vertex_buffer_common(ctx, vao, bindingindex, buffer, offset, stride, "glVertexArrayVertexBuffer");
}
void GLAPIENTRY _vorn_BindVertexBuffers(GLuint first, GLsizei count, const GLuint *buffers, const GLintptr *offsets,
                                        const GLsizei *strides) {
    gl_context_record *ctx = vorn_current();
    gl_array_object *vao = bound_object(ctx, "glBindVertexBuffers");
    if (vao != nullptr)
        bind_vertex_buffers_common(ctx, vao, first, count, buffers, offsets, strides, "glBindVertexBuffers");
}
void GLAPIENTRY _vorn_VertexArrayVertexBuffers(GLuint vaobj, GLuint first, GLsizei count, const GLuint *buffers,
                                               const GLintptr *offsets, const GLsizei *strides) {
    gl_context_record *ctx = vorn_current();
    gl_array_object *vao = _vorn_vao_lookup_for_dsa(ctx, vaobj, "glVertexArrayVertexBuffers");
    if (vao != nullptr)
        bind_vertex_buffers_common(ctx, vao, first, count, buffers, offsets, strides, "glVertexArrayVertexBuffers");
}
void GLAPIENTRY _vorn_VertexAttribBinding(GLuint attribindex, GLuint bindingindex) {
    gl_context_record *ctx = vorn_current();
    gl_array_object *vao = bound_object(ctx, "glVertexAttribBinding");
    if (vao != nullptr) attrib_binding(ctx, vao, attribindex, bindingindex, "glVertexAttribBinding");
}
void GLAPIENTRY _vorn_VertexArrayAttribBinding(GLuint vaobj, GLuint attribindex, GLuint bindingindex) {
    gl_context_record *ctx = vorn_current();
    gl_array_object *vao = _vorn_vao_lookup_for_dsa(ctx, vaobj, "glVertexArrayAttribBinding");
    if (vao != nullptr) attrib_binding(ctx, vao, attribindex, bindingindex, "glVertexArrayAttribBinding");
}
void GLAPIENTRY _vorn_VertexBindingDivisor(GLuint bindingindex, GLuint divisor) {
    gl_context_record *ctx = vorn_current();
    gl_array_object *vao = bound_object(ctx, "glVertexBindingDivisor");
    if (vao != nullptr) binding_divisor(ctx, vao, bindingindex, divisor, "glVertexBindingDivisor");
}
void GLAPIENTRY _vorn_VertexArrayBindingDivisor(GLuint vaobj, GLuint bindingindex, GLuint divisor) {
    gl_context_record *ctx = vorn_current();
    gl_array_object *vao = _vorn_vao_lookup_for_dsa(ctx, vaobj, "glVertexArrayBindingDivisor");
    if (vao != nullptr) binding_divisor(ctx, vao, bindingindex, divisor, "glVertexArrayBindingDivisor");
}
// The older form sets the divisor through an attribute. It is the same as
// glVertexAttribBinding(index, index) followed by glVertexBindingDivisor(index, divisor).
void GLAPIENTRY _vorn_VertexAttribDivisor(GLuint index, GLuint divisor) {
    gl_context_record *ctx = vorn_current();
    if (!ctx->extensions.ARB_instanced_arrays) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glVertexAttribDivisor()");
        return;
    }
    if (index >= vbo_max_vertex_attribs(ctx)) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glVertexAttribDivisor(index = %u)", index);
        return;
    }
    gl_array_object *vao = ctx->array.vao;
    // Must come before the divisor: if attribute 1 read binding 4, setting the divisor of binding
    // 1 alone would not affect it. Other attributes on binding 4 keep their divisor.
    vertex_attrib_binding(ctx, vao, VBO_ATTRIB_GENERIC0 + index, VBO_ATTRIB_GENERIC0 + index);
    vertex_binding_divisor(ctx, vao, VBO_ATTRIB_GENERIC0 + index, divisor);
}

void GLAPIENTRY _vorn_EnableVertexAttribArray(GLuint index) {
    gl_context_record *ctx = vorn_current();
    // The two current-object forms and the two named-object forms meet in switch_generic, which
    // checks the index once for the four.
    switch_generic(ctx, ctx->array.vao, index, true, "glEnableVertexAttribArray");
}
void GLAPIENTRY _vorn_DisableVertexAttribArray(GLuint index) {
    gl_context_record *ctx = vorn_current();
    switch_generic(ctx, ctx->array.vao, index, false, "glDisableVertexAttribArray");
}
void GLAPIENTRY _vorn_EnableVertexArrayAttrib(GLuint vaobj, GLuint index) {
    gl_context_record *ctx = vorn_current();
    switch_generic(ctx, _vorn_vao_lookup_for_dsa(ctx, vaobj, "glEnableVertexArrayAttrib"), index, true,
                   "glEnableVertexArrayAttrib");
}
void GLAPIENTRY _vorn_DisableVertexArrayAttrib(GLuint vaobj, GLuint index) {
    gl_context_record *ctx = vorn_current();
    switch_generic(ctx, _vorn_vao_lookup_for_dsa(ctx, vaobj, "glDisableVertexArrayAttrib"), index, false,
                   "glDisableVertexArrayAttrib");
}

// Both calls add nothing of their own; capability checks, the flush and the driver hook are in the
// shared function.
void GLAPIENTRY _vorn_EnableClientState(GLenum cap) { _vorn_set_client_array_enable(vorn_current(), cap, GL_TRUE); }
void GLAPIENTRY _vorn_DisableClientState(GLenum cap) { _vorn_set_client_array_enable(vorn_current(), cap, GL_FALSE); }
