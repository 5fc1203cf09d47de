// The vertex-array atom: the arrays the current draw reads become pipe vertex buffers and a
// vertex layout.
#include "vorn/tracker/st_atom_array.h"

#include "pipe/format/u_format.h"
#include "pipe/util/cso_binder.h"
#include "vorn/main/buffer_object.h"
#include "vorn/main/context.h"
#include "vorn/tracker/st_atom_updates.h"
#include "vorn/tracker/st_context.h"
#include "vorn/tracker/st_draw.h"
#include "vorn/tracker/st_program.h"
#include "vorn/vbo/context_blocks.h"

namespace {

// Formats of one to four channels of one kind, by channel count.
#define ST_CHANNELS(bits, kind)                                                                   \
    {PIPE_FORMAT_R##bits##_##kind, PIPE_FORMAT_R##bits##G##bits##_##kind,                         \
     PIPE_FORMAT_R##bits##G##bits##B##bits##_##kind, PIPE_FORMAT_R##bits##G##bits##B##bits##A##bits##_##kind}

using channel_row = pipe_format[4];
// Per signed/unsigned width: integer, normalized, scaled.
constexpr channel_row kUnsigned8[3] = {ST_CHANNELS(8, UINT), ST_CHANNELS(8, UNORM), ST_CHANNELS(8, USCALED)};
constexpr channel_row kSigned8[3] = {ST_CHANNELS(8, SINT), ST_CHANNELS(8, SNORM), ST_CHANNELS(8, SSCALED)};
constexpr channel_row kUnsigned16[3] = {ST_CHANNELS(16, UINT), ST_CHANNELS(16, UNORM), ST_CHANNELS(16, USCALED)};
constexpr channel_row kSigned16[3] = {ST_CHANNELS(16, SINT), ST_CHANNELS(16, SNORM), ST_CHANNELS(16, SSCALED)};
constexpr channel_row kUnsigned32[3] = {ST_CHANNELS(32, UINT), ST_CHANNELS(32, UNORM), ST_CHANNELS(32, USCALED)};
constexpr channel_row kSigned32[3] = {ST_CHANNELS(32, SINT), ST_CHANNELS(32, SNORM), ST_CHANNELS(32, SSCALED)};
// Floating-point and fixed types have no integer, normalized or scaled variants, so each is a
// single row indexed by channel count alone.
constexpr channel_row kFloat32 = ST_CHANNELS(32, FLOAT);
constexpr channel_row kFloat64 = ST_CHANNELS(64, FLOAT);
constexpr channel_row kFloat16 = ST_CHANNELS(16, FLOAT);
constexpr channel_row kFixed32 = ST_CHANNELS(32, FIXED);
#undef ST_CHANNELS

// Null means the type has no integer family, which lets st_pipe_vertex_format go on to its
// floating-point and fixed cases.
const channel_row *integer_family(GLenum type) {
    switch (type) {
    case GL_UNSIGNED_BYTE: return kUnsigned8;
    case GL_BYTE: return kSigned8;
    case GL_UNSIGNED_SHORT: return kUnsigned16;
    case GL_SHORT: return kSigned16;
    case GL_UNSIGNED_INT: return kUnsigned32;
    case GL_INT: return kSigned32;
    default: return nullptr;
    }
}

// The array's stride and address as one vertex buffer sees them.
struct array_source {
    const gl_client_array_view *view;
    uint32_t attrib;
};

// Decides how the view's pointer is read: true makes it a byte offset into the buffer object,
// false an address in client memory.
bool in_buffer(const gl_client_array_view *v) { return vorn_is_named_buffer(v->buffer); }

// Attributes of one input; a double-precision array of three or four takes a second one
// 16 bytes further on.
uint32_t add_attributes(const gl_client_array_view *v, uint32_t src_offset, uint32_t buffer_index,
                        pipe_vertex_attribute *out) {
    out[0] = pipe_vertex_attribute{src_offset, v->instance_divisor, buffer_index, PIPE_FORMAT_NONE};
    // The attribute count returned here moves the caller's write position on, so one input can
    // fill two entries; that is why the caller's array holds 2 * ST_VERTEX_ATTRIBS.
    if (!v->doubles) {
        out[0].src_format = st_pipe_vertex_format(v->type, v->size, v->format, v->normalized, v->integer);
        return 1;
    }
    // Doubles are fetched as raw 32-bit pairs, two channels per double, so the bits arrive
    // unconverted. One double is 8 bytes (R32G32), two are 16 (R32G32B32A32).
    out[0].src_format = v->size == 1 ? PIPE_FORMAT_R32G32_UINT : PIPE_FORMAT_R32G32B32A32_UINT;
    if (v->size < 3) return 1;
    // Three doubles take 24 bytes: 16 through the first attribute and the remaining 8 here as
    // R32G32. Four take 32 bytes, so the second attribute is a full 16.
    out[1] = pipe_vertex_attribute{src_offset + 16, v->instance_divisor, buffer_index,
                                   v->size == 3 ? PIPE_FORMAT_R32G32_UINT : PIPE_FORMAT_R32G32B32A32_UINT};
    return 2;
}

// The vertices of an array in a buffer object that lie whole inside the buffer; UINT32_MAX
// for arrays that do not bound a draw (client memory, one element for all, per instance).
uint32_t vertices_held(const gl_client_array_view *v) {
    if (!in_buffer(v) || v->byte_stride <= 0 || v->instance_divisor != 0) return UINT32_MAX;
    const uint64_t size = v->buffer->size > 0 ? static_cast<uint64_t>(v->buffer->size) : 0;
    const uint64_t offset = reinterpret_cast<uintptr_t>(v->pointer);
    // An element size of zero counts as one byte, so an array starting exactly at the end of the
    // buffer still holds no vertex.
    const uint64_t element = v->element_size != 0 ? v->element_size : 1;
    // The offset is tested first because the subtraction is unsigned and would wrap for an array
    // that starts past the end.
    if (offset > size || size - offset < element) return 0;
    // The last vertex needs only its element, not a whole stride. With size 100, offset 4, element
    // 12 and stride 16 this gives 84 / 16 + 1 = 6; the sixth vertex spans bytes 84 to 96.
    const uint64_t n = (size - offset - element) / static_cast<uint64_t>(v->byte_stride) + 1;
    // Capped one below UINT32_MAX, because that value is reserved for arrays that set no limit.
    return n < UINT32_MAX ? static_cast<uint32_t>(n) : UINT32_MAX - 1;
}

}  // namespace

// The packed types are settled first and ignore size and integer, since their layout fixes the
// channels. BGRA order comes next, before the size check, so size is not consulted for it either.
pipe_format st_pipe_vertex_format(GLenum type, int32_t size, GLenum format, bool normalized, bool integer) {
    const bool bgra = format == GL_BGRA;
    switch (type) {
    case GL_UNSIGNED_INT_2_10_10_10_REV:
        if (bgra) return normalized ? PIPE_FORMAT_B10G10R10A2_UNORM : PIPE_FORMAT_B10G10R10A2_USCALED;
        return normalized ? PIPE_FORMAT_R10G10B10A2_UNORM : PIPE_FORMAT_R10G10B10A2_USCALED;
    case GL_INT_2_10_10_10_REV:
        if (bgra) return normalized ? PIPE_FORMAT_B10G10R10A2_SNORM : PIPE_FORMAT_B10G10R10A2_SSCALED;
        return normalized ? PIPE_FORMAT_R10G10B10A2_SNORM : PIPE_FORMAT_R10G10B10A2_SSCALED;
    case GL_UNSIGNED_INT_10F_11F_11F_REV: return PIPE_FORMAT_R11G11B10_FLOAT;
    default: break;
    }
    if (bgra) return PIPE_FORMAT_B8G8R8A8_UNORM;
    if (size < 1 || size > 4) return PIPE_FORMAT_NONE;
    const uint32_t c = static_cast<uint32_t>(size - 1);
    // Integer wins over normalized, and scaled is what remains. GL_SHORT with size 2 and
    // normalized set picks row 1, column 1 of kSigned16, which is R16G16_SNORM.
    if (const channel_row *family = integer_family(type)) return family[integer ? 0 : normalized ? 1 : 2][c];
    switch (type) {
    case GL_FLOAT: return kFloat32[c];
    case GL_DOUBLE: return kFloat64[c];
    case GL_HALF_FLOAT:
    case GL_HALF_FLOAT_OES: return kFloat16[c];
    case GL_FIXED: return kFixed32[c];
    default: return PIPE_FORMAT_NONE;
    }
}

// Reads the variant and program that st_update_vp leaves in slot 0, so that atom has to run first;
// with a stale variant the inputs and their order would not match the bound shader.
void st_update_array(st_tracker_context *st) {
    gl_context_record *ctx = st->ctx;
    const gl_client_array_view *const *arrays = ctx->array.draw_inputs;
    // Reset before the early return, so a draw without input arrays is not bounded by the limit of
    // an earlier one.
    st->vertex_limit = UINT32_MAX;
    if (arrays == nullptr) return;
    st->vertex_setup_failed = 0;
    const auto *variant = static_cast<const st_vertex_variant *>(st->current_variants[0]);
    const auto *vp = reinterpret_cast<const st_vertex_program *>(st->last_programs[0]);
    // Both are checked because st_update_vp clears the variant but keeps the last program when no
    // vertex program is current. Zero inputs then flow through the code below and leave no vertex
    // buffers or elements bound.
    const uint32_t inputs = variant != nullptr && vp != nullptr ? variant->num_inputs : 0;

    pipe_vertex_buffer_binding buffers[ST_VERTEX_ATTRIBS]{};
    pipe_vertex_attribute attribs[2 * ST_VERTEX_ATTRIBS]{};
    uint32_t num_buffers = 0, num_attribs = 0;

    // The tightest array decides: if two arrays hold 6 and 9 whole vertices, the limit is 6.
    // Unbounded arrays return UINT32_MAX and never lower it.
    for (uint32_t j = 0; j < inputs; ++j) {
        const uint32_t held = vertices_held(arrays[vp->index_to_input[j]]);
        if (held < st->vertex_limit) st->vertex_limit = held;
    }

    // One interleaved buffer when every array has the stride and buffer of the first, lies
    // within one stride of it, and all are in buffer objects or all in client memory.
    const gl_client_array_view *first = inputs > 0 ? arrays[vp->index_to_input[0]] : nullptr;
    // The divisor is not compared, since it is stored per attribute and arrays with different
    // divisors can still share one buffer.
    bool interleaved = first != nullptr;
    const uint8_t *base = interleaved ? first->pointer : nullptr;
    for (uint32_t j = 0; interleaved && j < inputs; ++j) {
        const gl_client_array_view *v = arrays[vp->index_to_input[j]];
        // Measured from the first array, which need not be the lowest, so the distance may be
        // negative; base follows the lowest pointer to keep every attribute offset at zero or
        // above.
        const intptr_t distance = v->pointer - first->pointer;
        if (v->byte_stride != first->byte_stride || v->buffer != first->buffer || in_buffer(v) != in_buffer(first) ||
            (distance < 0 ? -distance : distance) > first->byte_stride)
            interleaved = false;
        else if (v->pointer < base)
            base = v->pointer;
    }

    if (interleaved) {
        pipe_vertex_buffer_binding &vb = buffers[0];
        vb.stride = static_cast<uint32_t>(first->byte_stride);
        if (in_buffer(first)) {
            vb.buffer = st_buffer_resource(first->buffer);
            if (vb.buffer == nullptr) {
                // Returning before the cso calls leaves the previously bound buffers and elements
                // in place; the flag records that they do not describe this draw.
                st->vertex_setup_failed = 1;
                return;
            }
            vb.buffer_offset = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(base));
        } else {
            vb.user_buffer = base;
        }
        for (uint32_t j = 0; j < inputs; ++j) {
            const gl_client_array_view *v = arrays[vp->index_to_input[j]];
            // Offsets are relative to base. Arrays at 1012, 1000 and 1024 with stride 32 give base
            // 1000 and offsets 12, 0 and 24, all in buffer 0.
            num_attribs += add_attributes(v, static_cast<uint32_t>(v->pointer - base), 0, &attribs[num_attribs]);
        }
        num_buffers = num_attribs > 0 ? 1 : 0;
    } else {
        for (uint32_t j = 0; j < inputs; ++j) {
            const uint32_t attrib = vp->index_to_input[j];
            const gl_client_array_view *v = arrays[attrib];
            // Buffer slots follow the input number j, while attributes follow num_attribs. If
            // input 0 is an array of four doubles, it fills attributes 0 and 1 from buffer 0, and
            // input 1 becomes attribute 2 from buffer 1.
            pipe_vertex_buffer_binding &vb = buffers[j];
            vb.stride = static_cast<uint32_t>(v->byte_stride);
            if (in_buffer(v)) {
                vb.buffer = st_buffer_resource(v->buffer);
                if (vb.buffer == nullptr) {
                    st->vertex_setup_failed = 1;
                    return;
                }
                vb.buffer_offset = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(v->pointer));
            } else if (v->pointer != nullptr) {
                vb.user_buffer = v->pointer;
            } else {
                // Without an array pointer the input takes the context's current value for that
                // attribute; stride 0 makes every vertex fetch the same one.
                vb.user_buffer = ctx->current_attribs[attrib];
                vb.stride = 0;
            }
            num_attribs += add_attributes(v, 0, j, &attribs[num_attribs]);
        }
        num_buffers = inputs;
    }

    cso_bind_vertex_buffers(st->cso, 0, num_buffers, buffers);
    // Slots left over from a larger previous setup are unbound, so no old buffer stays attached.
    // Going from five buffers to two clears slots 2, 3 and 4.
    if (num_buffers < st->num_vertex_buffers)
        cso_bind_vertex_buffers(st->cso, num_buffers, st->num_vertex_buffers - num_buffers, nullptr);
    st->num_vertex_buffers = num_buffers;
    cso_bind_vertex_elements(st->cso, num_attribs, attribs);
}
