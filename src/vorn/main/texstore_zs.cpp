// The depth and stencil store: client depth, stencil and depth-stencil rows written into the
// nine depth and stencil formats through the depth and stencil span unpackers, which apply
// depth scale and bias and the stencil index transfer.
#include <string.h>

#include <array>

#include "util/unique_buf.h"
#include "vorn/main/client_image.h"
#include "vorn/main/context.h"
#include "vorn/main/formats.h"
#include "vorn/main/span.h"
#include "vorn/main/texcompress.h"
#include "vorn/main/texstore.h"

namespace {

// The arguments of one store call, bundled so that every routine in the table has the same
// signature. It owns nothing: the pointers must stay valid until the routine returns.
struct zs_request {
    gl_context_record *ctx;
    GLuint dims;
    int32_t dst_stride;
    GLubyte **dst_slices;
    GLint width, height, depth;
    GLenum format, type;
    const GLubyte *src;
    const gl_pixel_packing *packing;

    // Goes through the packing for each row, so skips, row length and alignment are honoured
    // without the store routines knowing about them.
    const GLubyte *src_row(GLint k, GLint r) const {
        return src + _vorn_client_image_address(dims, packing, width, height, format, type, k, r, 0);
    }
    // Slices are reached through separate pointers and need not be adjacent in memory.
    GLubyte *dst_row(GLint k, GLint r) const { return dst_slices[k] + int64_t{r} * dst_stride; }
    uint32_t n() const { return static_cast<uint32_t>(width); }
    // The max argument is the integer value that full depth maps to, so it has to match the width
    // of the stored depth field.
    void depth_span(GLenum dst_type, void *dst, uint32_t max, GLint k, GLint r) const {
        _vorn_unpack_depth_span(ctx, n(), dst_type, dst, max, type, src_row(k, r), packing);
    }
    void stencil_span(GLenum dst_type, void *dst, GLint k, GLint r) const {
        _vorn_unpack_stencil_span(ctx, n(), dst_type, dst, type, src_row(k, r), packing, ctx->pixel_transfer_ops);
    }
};

// Visits rows slice by slice; a depth or height of zero makes no calls.
template <typename F>
void each_row(const zs_request &q, F f) {
    for (GLint k = 0; k < q.depth; ++k)
        for (GLint r = 0; r < q.height; ++r) f(k, r);
}

// Depth straight into the row at the row's own type and range.
template <GLenum Type, uint32_t Max, unsigned Shift>
bool store_depth_plain(const zs_request &q) {
    each_row(q, [&](GLint k, GLint r) {
        GLubyte *row = q.dst_row(k, r);
        q.depth_span(Type, row, Max, k, r);
        // The unpacker leaves 24-bit depth in the low bits, so formats that keep it high are
        // shifted in place afterwards: 0xFFFFFF becomes 0xFFFFFF00, with zero in the unused byte.
        if constexpr (Shift != 0) {
            for (uint32_t i = 0; i < q.n(); ++i) {
                uint32_t v;
                // memcpy reads and writes the word without requiring the row to be aligned to 4
                // bytes.
                memcpy(&v, row + 4 * size_t{i}, 4);
                v <<= Shift;
                memcpy(row + 4 * size_t{i}, &v, 4);
            }
        }
    });
    return true;
}

// 24-bit depth and 8-bit stencil in one word; DepthShift 8 puts depth high and stencil low,
// 0 puts depth low and stencil high. A depth-only or stencil-only source keeps the other field.
template <unsigned DepthShift>
bool store_packed_depth_stencil(const zs_request &q) {
    // Scratch space for a single row, reused for each row and freed on return. Both buffers are
    // allocated even if only one field is written, and a failure returns before any texel changes.
    util_unique_buf depth_buf(util_alloc(size_t{q.n()} * 4)), stencil_buf(util_alloc(size_t{q.n()}));
    if (!depth_buf || !stencil_buf) return false;
    auto *z = static_cast<uint32_t *>(depth_buf.get());
    auto *s = static_cast<uint8_t *>(stencil_buf.get());
    constexpr unsigned stencil_shift = DepthShift == 8 ? 0 : 24;
    constexpr uint32_t depth_mask = 0xFFFFFFu << DepthShift, stencil_mask = 0xFFu << stencil_shift;
    // A combined depth-stencil source is neither of the two formats, so both flags are true for
    // it.
    const bool write_depth = q.format != GL_STENCIL_INDEX, write_stencil = q.format != GL_DEPTH_COMPONENT;
    each_row(q, [&](GLint k, GLint r) {
        if (write_depth) q.depth_span(GL_UNSIGNED_INT, z, 0xFFFFFF, k, r);
        if (write_stencil) q.stencil_span(GL_UNSIGNED_BYTE, s, k, r);
        GLubyte *row = q.dst_row(k, r);
        for (uint32_t i = 0; i < q.n(); ++i) {
            uint32_t v;
            // The old word is loaded first because a field absent from the source must survive, so
            // the destination has to be readable and hold its current texels.
            memcpy(&v, row + 4 * size_t{i}, 4);
            // Depth 0x123456 with stencil 0x7F ends up as 0x1234567F when DepthShift is 8, and as
            // 0x7F123456 when it is 0.
            if (write_depth) v = (v & ~depth_mask) | ((z[i] & 0xFFFFFFu) << DepthShift);
            if (write_stencil) v = (v & ~stencil_mask) | (uint32_t{s[i]} << stencil_shift);
            memcpy(row + 4 * size_t{i}, &v, 4);
        }
    });
    return true;
}

// The stored texel is a single stencil byte, so the span is unpacked straight into the row without
// scratch space.
bool store_stencil8(const zs_request &q) {
    each_row(q, [&](GLint k, GLint r) { q.stencil_span(GL_UNSIGNED_BYTE, q.dst_row(k, r), k, r); });
    return true;
}

// {float depth, stencil word} pairs; each span writes its half of every pair.
bool store_depth32f_stencil8(const zs_request &q) {
    each_row(q, [&](GLint k, GLint r) {
        GLubyte *row = q.dst_row(k, r);
        // Both spans get the start of the same row; the pair type passed as destination type tells
        // each unpacker where its half lies. A source with one component skips the other call,
        // leaving that half as it was.
        if (q.format != GL_STENCIL_INDEX) q.depth_span(GL_FLOAT_32_UNSIGNED_INT_24_8_REV, row, 0xFFFFFFFFu, k, r);
        if (q.format != GL_DEPTH_COMPONENT) q.stencil_span(GL_FLOAT_32_UNSIGNED_INT_24_8_REV, row, k, r);
    });
    return true;
}

using zs_store = bool (*)(const zs_request &);

// Indexed by format number. Entries not assigned here stay null, which the entry point takes as a
// format it does not store.
constexpr std::array<zs_store, VORN_FORMAT_COUNT> build_table() {
    std::array<zs_store, VORN_FORMAT_COUNT> t{};
    t[VORN_FORMAT_Z_UNORM32] = store_depth_plain<GL_UNSIGNED_INT, 0xFFFFFFFFu, 0>;
    t[VORN_FORMAT_Z_FLOAT32] = store_depth_plain<GL_FLOAT, 0xFFFFFFFFu, 0>;
    t[VORN_FORMAT_Z24_UNORM_X8_UINT] = store_depth_plain<GL_UNSIGNED_INT, 0xFFFFFFu, 0>;
    // Differs from the entry above only in the shift, which moves depth to the high 24 bits.
    t[VORN_FORMAT_X8_UINT_Z24_UNORM] = store_depth_plain<GL_UNSIGNED_INT, 0xFFFFFFu, 8>;
    t[VORN_FORMAT_Z_UNORM16] = store_depth_plain<GL_UNSIGNED_SHORT, 0xFFFFu, 0>;
    t[VORN_FORMAT_S8_UINT_Z24_UNORM] = store_packed_depth_stencil<8>;
    t[VORN_FORMAT_Z24_UNORM_S8_UINT] = store_packed_depth_stencil<0>;
    t[VORN_FORMAT_S_UINT8] = store_stencil8;
    t[VORN_FORMAT_Z32_FLOAT_S8X24_UINT] = store_depth32f_stencil8;
    return t;
}
constexpr std::array<zs_store, VORN_FORMAT_COUNT> kStoreTable = build_table();

}  // namespace

bool _vorn_depth_stencil_texstore(gl_context_record *ctx, GLuint dims, GLenum, int32_t dst_format, int32_t dst_stride,
                                  GLubyte **dst_slices, GLint width, GLint height, GLint depth, GLenum src_format,
                                  GLenum src_type, const void *src, const gl_pixel_packing *packing) {
    // The range test must come first, since it guards the table index after it.
    if (dst_format < 0 || dst_format >= VORN_FORMAT_COUNT || kStoreTable[static_cast<size_t>(dst_format)] == nullptr)
        return false;
    const zs_request q{ctx,    dims,   dst_stride, dst_slices, width, height, depth, src_format, src_type,
                       static_cast<const GLubyte *>(src), packing};
    // False from here means that the scratch rows of a packed format could not be allocated; the
    // other routines return true.
    return kStoreTable[static_cast<size_t>(dst_format)](q);
}
