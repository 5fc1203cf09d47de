// glReadPixels and the software read paths. Reads map the renderbuffer region through the
// driver, clip against the framebuffer on a private copy of the pack record, and write the
// client image addressed by the client-image helpers.
#include "vorn/main/readpix.h"

#include <string.h>

#include <memory>
#include <type_traits>
#include <vector>

#include "util/unique_buf.h"
#include "vorn/main/buffer_object.h"
#include "vorn/main/client_formats.h"
#include "vorn/main/client_image.h"
#include "vorn/main/context.h"
#include "vorn/main/enums.h"
#include "vorn/main/errors.h"
#include "vorn/main/format_classes.h"
#include "vorn/main/format_zs.h"
#include "vorn/main/formats.h"
#include "vorn/main/fbobject.h"
#include "vorn/main/framebuffer.h"
#include "vorn/main/image_convert.h"
#include "vorn/main/pbo.h"
#include "vorn/main/pixel_clip.h"
#include "vorn/main/pixel.h"
#include "vorn/main/pixel_transfer.h"
#include "vorn/main/span.h"
#include "vorn/main/state_update.h"

namespace {

// Serves pixel reads in two layers. The entry point flushes, updates state, checks the arguments
// and hands the rectangle to the driver's ReadPixels hook. The generic software read clips the
// rectangle, maps a bound pack buffer and tries a plain row copy; where that does not apply, a
// stencil, depth, depth-stencil or colour routine converts the pixels. A path that fails after
// recording its error counts as finished, so no other path tries again. Separate helpers decide
// which transfer steps a read needs and how RGB is summed to luminance.
constexpr GLsizei no_limit = 2147483647;

// The combined depth-stencil formats are listed too, so a GL_DEPTH_STENCIL read gets the depth
// attachment as its source renderbuffer.
bool is_depth_format(GLenum format) {
    switch (format) {
    case GL_DEPTH_COMPONENT: case GL_DEPTH_COMPONENT16: case GL_DEPTH_COMPONENT24: case GL_DEPTH_COMPONENT32:
    case GL_DEPTH_STENCIL: case GL_DEPTH24_STENCIL8: case GL_DEPTH_COMPONENT32F: case GL_DEPTH32F_STENCIL8:
        return true;
    default:
        return false;
    }
}

// An attachment of type GL_NONE gives null, whatever its renderbuffer field still holds.
gl_render_buffer *attached(const gl_frame_buffer *fb, uint32_t index) {
    const gl_fb_attachment &a = fb->attachment[index];
    return a.type == GL_NONE ? nullptr : a.renderbuffer;
}

// True when shift, offset or map could change a stencil value on its way to the client, which
// rules out copying it unchanged.
bool stencil_transfer(const gl_context_record *ctx) {
    return ctx->pixel.index_shift != 0 || ctx->pixel.index_offset != 0 || ctx->pixel.map_stencil;
}

// Every colour attachment is fixed point (unsigned or signed normalized).
bool all_color_fixed_point(const gl_frame_buffer *fb) {
    // Depth, stencil and accumulation buffers do not count. With no colour attachment the loop
    // finds nothing against it, and the answer is true.
    for (uint32_t i = 0; i < BUFFER_INDEX_COUNT; ++i) {
        if (i == BUFFER_INDEX_DEPTH || i == BUFFER_INDEX_STENCIL || i == BUFFER_INDEX_ACCUM) continue;
        const gl_render_buffer *rb = attached(fb, i);
        if (!rb) continue;
        const GLenum t = _vorn_format_datatype_of(static_cast<int32_t>(rb->format));
        if (t != GL_UNSIGNED_NORMALIZED && t != GL_SIGNED_NORMALIZED) return false;
    }
    return true;
}

// Negative ids are array formats, which take their own lookup; named formats are never negative
// and use the descriptor table.
GLenum base_format_of(int32_t format) {
    return format < 0 ? _vorn_array_format_base_format(static_cast<uint32_t>(format))
                      : _vorn_format_desc_of(format)->base_format;
}

// A luminance read of these sources is the sum R + G + B, so channels cannot simply be copied.
// Callers strip the integer part from format first, as only the plain luminance enums match here.
bool _vorn_luminance_from_rgb_needed(GLenum src_base, GLenum format) {
    return (src_base == GL_RG || src_base == GL_RGB || src_base == GL_RGBA) &&
           (format == GL_LUMINANCE || format == GL_LUMINANCE_ALPHA);
}

// A mapped renderbuffer region, released on every path out of scope.
struct mapped_region {
    // Both pointers are borrowed and must outlive the object. map stays null when the driver
    // cannot map the region, and then nothing is unmapped; stride is the byte distance between
    // rows.
    gl_context_record *ctx;
    gl_render_buffer *rb;
    GLubyte *map = nullptr;
    GLint stride = 0;
    mapped_region(gl_context_record *c, gl_render_buffer *r, GLint x, GLint y, GLsizei w, GLsizei h) : ctx(c), rb(r) {
        ctx->driver.MapRenderbufferRegion(ctx, rb, GLuint(x), GLuint(y), GLuint(w), GLuint(h), GL_MAP_READ_BIT, &map,
                                          &stride);
    }
    ~mapped_region() { release(); }
    // Unmaps now, for paths that release two regions in a fixed order.
    void release() {
        if (map) ctx->driver.UnmapRenderbufferRegion(ctx, rb);
        // Clearing map makes a later release, such as the one in the destructor, do nothing.
        map = nullptr;
    }
    // A copy would unmap the same region a second time.
    mapped_region(const mapped_region &) = delete;
    mapped_region &operator=(const mapped_region &) = delete;
};

// A failed mapping ends the read path with GL_OUT_OF_MEMORY.
bool map_failed(gl_context_record *ctx, const mapped_region &m) {
    if (m.map) return false;
    _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glReadPixels");
    return true;
}

// Address of the first client row; most paths then step from it by the row stride.
GLubyte *row0(const gl_pixel_packing *p, void *pixels, GLsizei width, GLsizei height, GLenum format, GLenum type) {
    return static_cast<GLubyte *>(pixels) + _vorn_client_image_address(2, p, width, height, format, type, 0, 0, 0);
}

// Copies whole rows when the stored bytes are already what the client asked for. True means the
// read is finished, even after a failed mapping whose error is recorded; false leaves the work to
// the converting paths.
bool readback_copy_rows(gl_context_record *ctx, GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                        GLenum type, void *pixels, const gl_pixel_packing *p) {
    gl_render_buffer *rb = _vorn_source_renderbuffer_for_format(ctx, format);
    if (!rb) return false;
    const int32_t id = static_cast<int32_t>(rb->format);
    // Three things rule a copy out: transfer or clamping work, storage whose base format differs
    // from the logical one (an RGB buffer kept in an RGBA format would expose its stored alpha),
    // and a client layout or byte order unlike the storage.
    if (_vorn_readpixels_needs_conversion(ctx, format, type, false) || rb->base_format != base_format_of(id) ||
        !_vorn_format_matches_gl_format_type(id, format, type, p->swap_bytes))
        return false;
    const int64_t stride = _vorn_client_image_row_stride(p, width, format, type);
    GLubyte *dst = row0(p, pixels, width, height, format, type);
    mapped_region m(ctx, rb, x, y, width, height);
    if (map_failed(ctx, m)) return true;
    const size_t bytes = size_t(width) * _vorn_format_block_bytes(id);
    const GLubyte *src = m.map;
    // Only width pixels are copied for each row, so client padding between rows keeps its
    // contents.
    for (GLsizei j = 0; j < height; ++j, src += m.stride, dst += stride) memcpy(dst, src, bytes);
    return true;
}

void readback_depth(gl_context_record *ctx, GLint x, GLint y, GLsizei width, GLsizei height, GLenum type,
                    void *pixels, const gl_pixel_packing *p) {
    gl_render_buffer *rb = attached(ctx->read_buffer, BUFFER_INDEX_DEPTH);
    if (!rb) return;
    const int32_t id = static_cast<int32_t>(rb->format);
    const int64_t stride = _vorn_client_image_row_stride(p, width, GL_DEPTH_COMPONENT, type);
    GLubyte *dst = row0(p, pixels, width, height, GL_DEPTH_COMPONENT, type);
    mapped_region m(ctx, rb, x, y, width, height);
    if (map_failed(ctx, m)) return;
    const GLubyte *src = m.map;
    // Writes integers straight from storage, because a float's 24-bit mantissa cannot hold every
    // 32-bit depth value. This needs identity scale and bias, native byte order and a normalized
    // source.
    if (type == GL_UNSIGNED_INT && ctx->pixel.depth_scale == 1.0f && ctx->pixel.depth_bias == 0.0f &&
        !p->swap_bytes && _vorn_format_datatype_of(id) == GL_UNSIGNED_NORMALIZED) {
        for (GLsizei j = 0; j < height; ++j, src += m.stride, dst += stride)
            _vorn_unpack_uint_z_row(id, uint32_t(width), src, reinterpret_cast<uint32_t *>(dst));
        return;
    }
    // One row of floats is reused for the whole image. The pack call gets the context and the pack
    // record to produce the client's type.
    std::vector<float> z(static_cast<size_t>(width));
    for (GLsizei j = 0; j < height; ++j, src += m.stride, dst += stride) {
        _vorn_unpack_float_z_row(id, uint32_t(width), src, z.data());
        _vorn_pack_depth_span(ctx, uint32_t(width), dst, type, z.data(), p);
    }
}

void readback_stencil(gl_context_record *ctx, GLint x, GLint y, GLsizei width, GLsizei height, GLenum type,
                      void *pixels, const gl_pixel_packing *p) {
    gl_render_buffer *rb = attached(ctx->read_buffer, BUFFER_INDEX_STENCIL);
    if (!rb) return;
    mapped_region m(ctx, rb, x, y, width, height);
    if (map_failed(ctx, m)) return;
    std::vector<uint8_t> s(static_cast<size_t>(width));
    const GLubyte *src = m.map;
    for (GLsizei j = 0; j < height; ++j, src += m.stride) {
        // Stencil passes through one byte per pixel whatever the storage format, and the pack call
        // turns the bytes into the client type.
        _vorn_unpack_ubyte_s_row(static_cast<int32_t>(rb->format), uint32_t(width), src, s.data());
        GLubyte *dst = static_cast<GLubyte *>(pixels) +
                       _vorn_client_image_address(2, p, width, height, GL_STENCIL_INDEX, type, 0, j, 0);
        _vorn_pack_index_span(ctx, uint32_t(width), type, dst, s.data(), p);
    }
}

// GL_UNSIGNED_INT_24_8 from one combined 24/8 renderbuffer: one row conversion, no floats.
bool readback_packed_z24s8(gl_context_record *ctx, GLint x, GLint y, GLsizei width, GLsizei height,
                           GLubyte *dst, int64_t stride) {
    // The caller has checked that both attachments exist, so depth is used without a null test.
    gl_render_buffer *depth = attached(ctx->read_buffer, BUFFER_INDEX_DEPTH);
    const int32_t id = static_cast<int32_t>(depth->format);
    // Both attachments must be one renderbuffer in one of the two 24/8 layouts. False sends the
    // caller on to the split path.
    if (depth != attached(ctx->read_buffer, BUFFER_INDEX_STENCIL) ||
        (id != VORN_FORMAT_S8_UINT_Z24_UNORM && id != VORN_FORMAT_Z24_UNORM_S8_UINT))
        return false;
    mapped_region m(ctx, depth, x, y, width, height);
    // True although nothing was read: the error is recorded, and false would start a second
    // attempt on another path.
    if (map_failed(ctx, m)) return true;
    const GLubyte *src = m.map;
    for (GLsizei j = 0; j < height; ++j, src += m.stride, dst += stride)
        _vorn_unpack_uint_24_8_depth_stencil_row(id, uint32_t(width), src, reinterpret_cast<uint32_t *>(dst));
    return true;
}

// GL_UNSIGNED_INT_24_8 from a normalized depth buffer and a separate stencil buffer: the depth
// words go straight into the client row and the stencil bytes replace their low 8 bits.
bool readback_split_z24s8(gl_context_record *ctx, GLint x, GLint y, GLsizei width, GLsizei height,
                          GLubyte *dst, int64_t stride) {
    gl_render_buffer *depth = attached(ctx->read_buffer, BUFFER_INDEX_DEPTH);
    gl_render_buffer *stencil = attached(ctx->read_buffer, BUFFER_INDEX_STENCIL);
    const int32_t zid = static_cast<int32_t>(depth->format), sid = static_cast<int32_t>(stencil->format);
    // Depth that is not normalized, such as float, goes to the general path instead.
    if (_vorn_format_datatype_of(zid) != GL_UNSIGNED_NORMALIZED) return false;
    mapped_region dm(ctx, depth, x, y, width, height);
    if (map_failed(ctx, dm)) return true;
    mapped_region sm(ctx, stencil, x, y, width, height);
    if (!sm.map) {
        // Depth is unmapped before the error is recorded; its destructor later finds map null and
        // does nothing.
        dm.release();
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glReadPixels");
        return true;
    }
    util_unique_buf s_buf(util_alloc(size_t(width)));
    if (!s_buf) {
        dm.release();
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glReadPixels");
        return true;
    }
    auto *s = static_cast<uint8_t *>(s_buf.get());
    const GLubyte *dsrc = dm.map, *ssrc = sm.map;
    for (GLsizei j = 0; j < height; ++j, dsrc += dm.stride, ssrc += sm.stride, dst += stride) {
        auto *words = reinterpret_cast<uint32_t *>(dst);
        _vorn_unpack_uint_z_row(zid, uint32_t(width), dsrc, words);
        _vorn_unpack_ubyte_s_row(sid, uint32_t(width), ssrc, s);
        // The unpacked word carries depth in its upper 24 bits: 0x12345678 with stencil 0xAB
        // becomes 0x123456AB.
        for (GLsizei i = 0; i < width; ++i) words[i] = (words[i] & 0xFFFFFF00u) | s[i];
    }
    // Releasing by hand unmaps depth before stencil. The destructors alone would run in reverse
    // order and unmap stencil first.
    dm.release();
    return true;
}

void readback_depth_stencil(gl_context_record *ctx, GLint x, GLint y, GLsizei width, GLsizei height, GLenum type,
                            void *pixels, const gl_pixel_packing *p) {
    gl_render_buffer *depth = attached(ctx->read_buffer, BUFFER_INDEX_DEPTH);
    gl_render_buffer *stencil = attached(ctx->read_buffer, BUFFER_INDEX_STENCIL);
    if (!depth || !stencil) return;
    // Any scale, bias, shift, offset or map forces the general path, as the 24/8 shortcuts move
    // values unchanged.
    const bool transfer = !_vorn_depth_transfer_is_identity(ctx) || stencil_transfer(ctx);
    const int64_t stride = _vorn_client_image_row_stride(p, width, GL_DEPTH_STENCIL, type);
    GLubyte *dst = row0(p, pixels, width, height, GL_DEPTH_STENCIL, type);
    // The packed form is tried first and the split form only after it answers false. True from
    // either ends the read, also after a failed mapping.
    if (type == GL_UNSIGNED_INT_24_8 && !transfer && !p->swap_bytes &&
        (readback_packed_z24s8(ctx, x, y, width, height, dst, stride) ||
         readback_split_z24s8(ctx, x, y, width, height, dst, stride)))
        return;
    mapped_region dm(ctx, depth, x, y, width, height);
    if (map_failed(ctx, dm)) return;
    // For a combined buffer both pointers walk the same mapping with the same stride, so it is not
    // mapped twice.
    const GLubyte *dsrc = dm.map, *ssrc = dm.map;
    GLint sstride = dm.stride;
    std::unique_ptr<mapped_region> sm;
    // A separate stencil buffer needs its own mapping; it is held by pointer because it exists
    // only in this case.
    if (stencil != depth) {
        sm = std::make_unique<mapped_region>(ctx, stencil, x, y, width, height);
        if (!sm->map) {
            dm.release();
            _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glReadPixels");
            return;
        }
        ssrc = sm->map;
        sstride = sm->stride;
    }
    std::vector<float> z(static_cast<size_t>(width));
    std::vector<uint8_t> s(static_cast<size_t>(width));
    for (GLsizei j = 0; j < height; ++j, dsrc += dm.stride, ssrc += sstride, dst += stride) {
        // On the general path depth travels as float and stencil as bytes, and the two meet again
        // in the pack call.
        _vorn_unpack_float_z_row(static_cast<int32_t>(depth->format), uint32_t(width), dsrc, z.data());
        _vorn_unpack_ubyte_s_row(static_cast<int32_t>(stencil->format), uint32_t(width), ssrc, s.data());
        _vorn_pack_depth_stencil_span(ctx, uint32_t(width), type, reinterpret_cast<uint32_t *>(dst), z.data(), s.data(), p);
    }
    dm.release();
}

// GL_UNSIGNED_NORMALIZED is not among these values, so readback_color tests for it separately.
bool source_type_unsigned(GLenum t) {
    return t == GL_UNSIGNED_BYTE || t == GL_UNSIGNED_SHORT || t == GL_UNSIGNED_INT || (t >= 0x8032 && t <= 0x8036) ||
           (t >= 0x8362 && t <= 0x8368) || t == 0x85BA || t == 0x85BB;
}

// Converts in one step when there is no transfer work and no luminance sum. Otherwise the pixels
// pass through an intermediate image with four 32-bit channels. The source stays mapped until
// return, as both routes read from it.
void readback_color(gl_context_record *ctx, GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                    GLenum type, void *pixels, const gl_pixel_packing *p) {
    gl_render_buffer *rb = ctx->read_buffer->color_read_renderbuffer;
    if (!rb) return;
    const int32_t id = static_cast<int32_t>(rb->format);
    const GLenum requested_base = _vorn_base_format_without_integer(format);
    const uint32_t mask = _vorn_readback_transfer_mask(ctx, id, format, type, false);
    const bool integer = _vorn_gl_format_is_integer(format);
    const int64_t stride = _vorn_client_image_row_stride(p, width, format, type);
    GLubyte *dst = row0(p, pixels, width, height, format, type);
    const int32_t client_format = _vorn_format_for_gl_format_and_type(format, type);
    const bool luminance = _vorn_luminance_from_rgb_needed(rb->base_format, requested_base);
    mapped_region m(ctx, rb, x, y, width, height);
    if (map_failed(ctx, m)) return;
    // sRGB storage is read under its linear counterpart, so the client gets the stored, encoded
    // values and no decoding takes place.
    const int32_t read_format = _vorn_srgb_format_to_linear(id);
    uint8_t swizzle_store[4];
    const uint8_t *rebase = nullptr;
    static const uint8_t lum[4] = {0, 4, 4, 5}, lum_alpha[4] = {0, 4, 4, 3};
    // The swizzle makes the result follow the renderbuffer's base format where its storage has
    // other channels. A null rebase passes the channels through unchanged.
    if (rb->base_format == GL_LUMINANCE || rb->base_format == GL_INTENSITY) rebase = lum;
    else if (rb->base_format == GL_LUMINANCE_ALPHA) rebase = lum_alpha;
    else if (rb->base_format != base_format_of(read_format) &&
             _vorn_rebase_swizzle_for_base_format(rb->base_format, swizzle_store))
        rebase = swizzle_store;
    const size_t w = size_t(width), h = size_t(height);
    // Integer formats have mask 0, so only a luminance sum sends them the long way round.
    if (mask == 0 && !luminance) {
        if (!_vorn_convert_image_format(dst, client_format, stride, m.map, read_format, m.stride, w, h, rebase))
            _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glReadPixels");
    } else {
        // An integer intermediate keeps the signedness of the source: 4000000000 would not fit a
        // signed 32-bit channel.
        const bool src_unsigned = source_type_unsigned(_vorn_format_datatype_of(id)) ||
                                  _vorn_format_datatype_of(id) == GL_UNSIGNED_NORMALIZED;
        const int32_t inter_id = !integer ? VORN_FORMAT_RGBA_FLOAT32 : src_unsigned ? VORN_FORMAT_RGBA_UINT32 : VORN_FORMAT_RGBA_SINT32;
        const int32_t inter = static_cast<int32_t>(_vorn_format_array_format_of(inter_id));
        // Four channels of four bytes make 16 bytes per pixel, with no padding between rows.
        const int64_t inter_stride = int64_t(width) * 16;
        util_unique_buf own;
        GLubyte *image = dst;
        // When the client wants exactly this layout, its own image serves as the intermediate and
        // the second conversion is skipped. A luminance request cannot match, since the
        // intermediate has four channels.
        const bool in_place = inter == client_format && inter_stride == stride;
        if (!in_place) {
            own.reset(util_alloc(w * h * 16));
            if (!own) {
                _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glReadPixels");
                return;
            }
            image = static_cast<GLubyte *>(own.get());
        }
        if (!_vorn_convert_image_format(image, inter, inter_stride, m.map, read_format, m.stride, w, h, rebase)) {
            _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glReadPixels");
            return;
        }
        // The cast to float holds because mask is nonzero only for non-integer formats, and their
        // intermediate is the float one.
        if (mask) _vorn_rgba_transfer_ops_apply(ctx, mask, uint32_t(w * h), reinterpret_cast<float(*)[4]>(image));
        if (!in_place) {
            if (!luminance) {
                if (!_vorn_convert_image_format(dst, client_format, stride, image, inter, inter_stride, w, h, nullptr))
                    _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glReadPixels");
            } else if (integer) {
                const bool src_signed = inter_id == VORN_FORMAT_RGBA_SINT32;
                const GLubyte *src_row = image;
                GLubyte *dst_row = dst;
                // Rows are summed one at a time because the client stride may include padding that
                // the intermediate lacks.
                for (size_t j = 0; j < h; ++j, src_row += inter_stride, dst_row += stride)
                    _vorn_sum_rgb_to_luminance_int(uint32_t(w), src_row, src_signed, dst_row, format, type);
            } else {
                // One float per pixel for luminance, two with alpha. The sums go to a tightly
                // packed buffer first and are then converted to the client's type and stride.
                const size_t comps = format == GL_LUMINANCE_ALPHA ? 2 : 1;
                util_unique_buf lum_buf(util_alloc(w * h * comps * sizeof(float)));
                if (!lum_buf) {
                    _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glReadPixels");
                    return;
                }
                auto *l = static_cast<float *>(lum_buf.get());
                _vorn_sum_rgb_to_luminance_float(uint32_t(w * h), reinterpret_cast<const float(*)[4]>(image), l, format, mask);
                if (!_vorn_convert_image_format(dst, client_format, stride, l, _vorn_format_for_gl_format_and_type(format, GL_FLOAT),
                                                int64_t(width) * int64_t(comps) * 4, w, h, nullptr))
                    _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glReadPixels");
            }
        }
    }
    // Swapping comes last and works in place, because the conversions above were not told about
    // the client's byte order.
    if (p->swap_bytes) _vorn_swap_image_rows(format, type, p, width, height, dst, dst);
}

}  // namespace

// Picks the buffer a read of this format comes from, or null when there is none. Whatever is
// neither colour nor depth is looked up as stencil, and GL_DEPTH_STENCIL yields only its depth
// half.
gl_render_buffer *_vorn_source_renderbuffer_for_format(gl_context_record *ctx, GLenum format) {
    gl_frame_buffer *fb = ctx->read_buffer;
    if (!fb) return nullptr;
    if (_vorn_gl_format_is_color(format)) return fb->color_read_renderbuffer;
    if (is_depth_format(format)) return attached(fb, BUFFER_INDEX_DEPTH);
    return attached(fb, BUFFER_INDEX_STENCIL);
}

bool renderbuffer_exists(gl_context_record *ctx, gl_frame_buffer *fb, GLenum format, bool reading) {
    if (!fb) return false;
    // Status 0 means the framebuffer has not been tested yet; the test has to run before the
    // status is compared.
    if (fb->status == 0) _vorn_framebuffer_completeness_test(ctx, fb);
    if (fb->status != GL_FRAMEBUFFER_COMPLETE) return false;
    switch (format) {
    case GL_DEPTH_STENCIL:
        // Both halves must be attached. The source lookup reports only the depth half, so a
        // missing stencil buffer is noticed here.
        return fb->attachment[BUFFER_INDEX_DEPTH].type != GL_NONE && fb->attachment[BUFFER_INDEX_STENCIL].type != GL_NONE;
    case GL_DEPTH_COMPONENT: case GL_DEPTH: return fb->attachment[BUFFER_INDEX_DEPTH].type != GL_NONE;
    case GL_STENCIL_INDEX: case GL_STENCIL: return fb->attachment[BUFFER_INDEX_STENCIL].type != GL_NONE;
    // Every colour buffer holds RGBA: colour indices can be drawn into it (through the
    // index-to-RGBA maps) but never read from it.
    case GL_COLOR_INDEX: return !reading;
    default:
        // GL_COLOR is the copy type of glCopyPixels.
        if (format == GL_COLOR || _vorn_gl_format_is_color(format)) return !reading || fb->color_read_renderbuffer != nullptr;
        _vorn_report_implementation_error(ctx, "Unexpected format 0x%x in renderbuffer_exists", format);
        return false;
    }
}

// Forms a pair with _vorn_preferred_read_type: the entry point lets an ES 2 API context read
// exactly this pair without the other ES checks, so change both together. Without a read buffer an
// error is recorded and 0 returned.
GLenum _vorn_preferred_read_format(gl_context_record *ctx) {
    const gl_render_buffer *rb = ctx->read_buffer ? ctx->read_buffer->color_read_renderbuffer : nullptr;
    if (!rb) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_FORMAT: no GL_READ_BUFFER)");
        return 0;
    }
    const int32_t id = static_cast<int32_t>(rb->format);
    if (id == VORN_FORMAT_B8G8R8A8_UNORM) return GL_BGRA;
    if (id == VORN_FORMAT_B5G6R5_UNORM) return GL_BGR;
    const GLenum t = _vorn_format_datatype_of(id);
    return t == GL_INT || t == GL_UNSIGNED_INT ? GL_RGBA_INTEGER : GL_RGBA;
}

GLenum _vorn_preferred_read_type(gl_context_record *ctx) {
    const gl_render_buffer *rb = ctx->read_buffer ? ctx->read_buffer->color_read_renderbuffer : nullptr;
    if (!rb) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_TYPE: no GL_READ_BUFFER)");
        return 0;
    }
    const int32_t id = static_cast<int32_t>(rb->format);
    if (id == VORN_FORMAT_B5G6R5_UNORM) return GL_UNSIGNED_SHORT_5_6_5_REV;
    const GLenum t = _vorn_format_datatype_of(id);
    // Integer and float data report their own datatype; normalized data falls back to one byte,
    // signed or unsigned like the source.
    if (t == GL_INT || t == GL_UNSIGNED_INT || t == GL_FLOAT) return t;
    return t == GL_SIGNED_NORMALIZED ? GL_BYTE : GL_UNSIGNED_BYTE;
}

// Returns 0 for an allowed pair, otherwise the error for the caller to record. GL_INVALID_ENUM
// marks a type that a depth or stencil format never accepts; the other refusals are
// GL_INVALID_OPERATION.
GLenum _vorn_es3_readpixels_check(GLenum format, GLenum type, const gl_render_buffer *rb) {
    const GLenum internal = rb->internal_format;
    const GLenum data_type = _vorn_format_datatype_of(static_cast<int32_t>(rb->format));
    const bool float_depth = internal == GL_DEPTH_COMPONENT32F || internal == GL_DEPTH32F_STENCIL8;
    const bool uint_format = _vorn_gl_format_is_unsigned_integer(internal);
    const bool int_format = !uint_format && (internal == GL_RG_INTEGER || internal == GL_R8I || internal == GL_R16I ||
                                             internal == GL_R32I || internal == GL_RG8I || internal == GL_RG16I ||
                                             internal == GL_RG32I || (internal >= 0x8D82 && internal <= 0x8D9D));
    switch (format) {
    case GL_RGBA:
        if (type == GL_UNSIGNED_BYTE && data_type == GL_UNSIGNED_NORMALIZED) return 0;
        if (type == GL_FLOAT && data_type == GL_FLOAT) return 0;
        if (type == GL_UNSIGNED_INT_2_10_10_10_REV && internal == GL_RGB10_A2) return 0;
        if (type == GL_UNSIGNED_BYTE && internal == GL_RGB10_A2UI) return 0;
        return GL_INVALID_OPERATION;
    case GL_BGRA:
        return type == GL_UNSIGNED_BYTE || type == GL_UNSIGNED_SHORT_4_4_4_4_REV || type == GL_UNSIGNED_SHORT_1_5_5_5_REV
                   ? 0 : GL_INVALID_OPERATION;
    case GL_RGBA_INTEGER:
        return (type == GL_INT && int_format) || (type == GL_UNSIGNED_INT && uint_format) ? 0 : GL_INVALID_OPERATION;
    case GL_DEPTH_COMPONENT:
        // Fixed-point depth goes with the integer types and float depth with GL_FLOAT. The crossed
        // pairs are known types that do not suit this buffer, hence the different error.
        if (type == GL_UNSIGNED_SHORT || type == GL_UNSIGNED_INT || type == GL_UNSIGNED_INT_24_8)
            return float_depth ? GL_INVALID_OPERATION : 0;
        if (type == GL_FLOAT) return float_depth ? 0 : GL_INVALID_OPERATION;
        return GL_INVALID_ENUM;
    case GL_DEPTH_STENCIL:
        if (type == GL_UNSIGNED_INT_24_8) return float_depth ? GL_INVALID_OPERATION : 0;
        if (type == GL_FLOAT_32_UNSIGNED_INT_24_8_REV) return float_depth ? 0 : GL_INVALID_OPERATION;
        return GL_INVALID_ENUM;
    case GL_STENCIL_INDEX:
        return type == GL_UNSIGNED_BYTE ? 0 : GL_INVALID_ENUM;
    default:
        return GL_INVALID_OPERATION;
    }
}

// Works out the transfer steps for a colour read, where 0 means that values go out as stored.
// Depth and stencil have their own scale, shift and maps, handled elsewhere, and integer colours
// are neither scaled nor clamped.
uint32_t _vorn_readback_transfer_mask(gl_context_record *ctx, int32_t src_format, GLenum format, GLenum type,
                                      bool driver_copy) {
    if (format == GL_STENCIL_INDEX || format == GL_DEPTH_COMPONENT || format == GL_DEPTH_STENCIL ||
        _vorn_gl_format_is_integer(format))
        return 0;
    uint32_t mask = ctx->pixel_transfer_ops;
    // Under GL_FIXED_ONLY one colour attachment that is not normalized is enough to turn clamping
    // off, even if another one is being read. A missing read buffer counts as fixed point.
    const GLenum clamp_state = ctx->color.clamp_read;
    const bool clamp = clamp_state == GL_TRUE ||
                       (clamp_state == GL_FIXED_ONLY && (!ctx->read_buffer || all_color_fixed_point(ctx->read_buffer)));
    const bool float_type = type == GL_FLOAT || type == GL_HALF_FLOAT;
    // A software read clamps for each non-float type, while a driver copy adds the clamp only for
    // float types with clamping on. GL_UNSIGNED_BYTE with clamping off therefore gets the flag in
    // software but not with driver_copy.
    if (driver_copy ? clamp && float_type : clamp || !float_type) mask |= TRANSFER_OP_CLAMP;
    // Stored unsigned normalized values already lie in 0 to 1, so the clamp is dropped. A
    // luminance sum still needs it: 0.8 + 0.7 + 0.5 is 2.0.
    if (_vorn_format_datatype_of(src_format) == GL_UNSIGNED_NORMALIZED && src_format >= 0 &&
        !_vorn_luminance_from_rgb_needed(base_format_of(src_format), _vorn_base_format_without_integer(format)))
        mask &= ~TRANSFER_OP_CLAMP;
    return mask;
}

// Tells whether pixel state alone forbids handing out stored values; whether the layouts match is
// a separate question that readback_copy_rows asks. The depth-stencil case expects a read buffer
// to be present.
bool _vorn_readpixels_needs_conversion(gl_context_record *ctx, GLenum format, GLenum type, bool driver_copy) {
    const bool depth_change = !_vorn_depth_transfer_is_identity(ctx);
    switch (format) {
    case GL_STENCIL_INDEX: return stencil_transfer(ctx);
    case GL_DEPTH_COMPONENT: return depth_change;
    case GL_DEPTH_STENCIL: {
        const gl_frame_buffer *fb = ctx->read_buffer;
        const gl_fb_attachment &d = fb->attachment[BUFFER_INDEX_DEPTH], &s = fb->attachment[BUFFER_INDEX_STENCIL];
        // Only a renderbuffer shared by both attachments holds the two values side by side;
        // separate buffers have to be merged pixel by pixel.
        const bool same = d.type == GL_RENDERBUFFER && s.type == GL_RENDERBUFFER && d.renderbuffer == s.renderbuffer;
        return !same || depth_change || stencil_transfer(ctx);
    }
    default: {
        gl_render_buffer *rb = _vorn_source_renderbuffer_for_format(ctx, format);
        if (!rb) return false;
        if (_vorn_luminance_from_rgb_needed(rb->base_format, _vorn_base_format_without_integer(format))) return true;
        return _vorn_readback_transfer_mask(ctx, static_cast<int32_t>(rb->format), format, type, driver_copy) != 0;
    }
    }
}

// Adds the channels without weights: (0.5, 0.25, 0.5) gives 1.25, or 1.0 when the mask asks for a
// clamp. dst needs room for n floats, or 2n with alpha. Alpha is passed on unchanged, as
// readback_color has already applied the transfer steps to it.
void _vorn_sum_rgb_to_luminance_float(uint32_t n, const float (*rgba)[4], float *dst, GLenum format,
                                      uint32_t transfer_ops) {
    const bool clamp = (transfer_ops & TRANSFER_OP_CLAMP) != 0;
    for (uint32_t i = 0; i < n; ++i) {
        float l = rgba[i][0] + rgba[i][1] + rgba[i][2];
        if (clamp) l = l < 0.0f ? 0.0f : l > 1.0f ? 1.0f : l;
        if (format == GL_LUMINANCE_ALPHA) {
            dst[2 * i] = l;
            dst[2 * i + 1] = rgba[i][3];
        } else {
            dst[i] = l;
        }
    }
}

int64_t _vorn_saturate_luminance_int(int64_t sum, bool src_signed, bool dst_signed, uint32_t bits) {
    // These starting bounds serve a signed source with an unsigned destination, where a negative
    // sum becomes 0. Unsigned sources get an open lower end below, since their sum cannot be
    // negative.
    int64_t lo = 0, hi = UINT32_MAX;
    if (src_signed && dst_signed) lo = INT32_MIN, hi = INT32_MAX;
    else if (!src_signed && dst_signed) lo = INT64_MIN, hi = INT32_MAX;
    else if (!src_signed) lo = INT64_MIN;
    // Narrow types tighten the range further. With bits = 8, a sum of 100 + 100 + 100 = 300
    // becomes 127 for a signed destination and 255 for an unsigned one. An unsigned destination
    // sets no lower bound here, so the one chosen above stands.
    if (bits < 32) {
        const int64_t dlo = dst_signed ? -(int64_t(1) << (bits - 1)) : INT64_MIN;
        const int64_t dhi = dst_signed ? (int64_t(1) << (bits - 1)) - 1 : (int64_t(1) << bits) - 1;
        lo = lo > dlo ? lo : dlo;
        hi = hi < dhi ? hi : dhi;
    }
    return sum < lo ? lo : sum > hi ? hi : sum;
}

// alpha arrives as raw bits and is read as signed only for a signed source. For an 8-bit unsigned
// destination, 0xFFFFFFFF gives 255 from an unsigned source, but 0 from a signed one, where it
// means -1.
int64_t _vorn_saturate_alpha_int(uint32_t alpha, bool src_signed, bool dst_signed, uint32_t bits) {
    // The shifts are done in 64 bits, so that bits = 32 gives 4294967295 for umax without
    // overflow.
    const int64_t smax = (int64_t(1) << (bits - 1)) - 1, umax = (int64_t(1) << bits) - 1;
    if (!src_signed) {
        const int64_t a = alpha;
        const int64_t hi = dst_signed ? smax : umax;
        return a > hi ? hi : a;
    }
    const int64_t a = int32_t(alpha);
    if (dst_signed) return a < -smax - 1 ? -smax - 1 : a > smax ? smax : a;
    return a < 0 ? 0 : a > umax ? umax : a;
}

namespace {

template <typename T>
void sum_luminance_int(uint32_t n, const uint8_t *rgba, bool src_signed, void *dst, bool with_alpha) {
    constexpr bool dst_signed = std::is_signed_v<T>;
    constexpr uint32_t bits = 8 * sizeof(T);
    auto *out = static_cast<uint8_t *>(dst);
    const size_t step = with_alpha ? 2 : 1;
    for (uint32_t i = 0; i < n; ++i) {
        // Channels are moved with memcpy, so neither image has to be aligned for its element type.
        uint32_t c[4];
        memcpy(c, rgba + 16 * size_t(i), sizeof c);
        // The 64-bit sum holds three full 32-bit channels; three times 4294967295 would wrap in 32
        // bits.
        const int64_t sum = src_signed ? int64_t(int32_t(c[0])) + int32_t(c[1]) + int32_t(c[2])
                                       : int64_t(c[0]) + c[1] + c[2];
        // Alpha is worked out for plain luminance too, but step then limits the copy to the first
        // element.
        T v[2] = {T(_vorn_saturate_luminance_int(sum, src_signed, dst_signed, bits)),
                  T(_vorn_saturate_alpha_int(c[3], src_signed, dst_signed, bits))};
        memcpy(out + step * i * sizeof(T), v, step * sizeof(T));
    }
}

}  // namespace

// Picks the output element type from the client type. rgba holds n pixels of 16 bytes each; a
// format or type not handled here leaves dst untouched.
void _vorn_sum_rgb_to_luminance_int(uint32_t n, const void *rgba, bool src_signed, void *dst, GLenum format,
                                    GLenum type) {
    if (format != GL_LUMINANCE_INTEGER_EXT && format != GL_LUMINANCE_ALPHA_INTEGER_EXT) return;
    const bool a = format == GL_LUMINANCE_ALPHA_INTEGER_EXT;
    const auto *src = static_cast<const uint8_t *>(rgba);
    switch (type) {
    case GL_BYTE: sum_luminance_int<int8_t>(n, src, src_signed, dst, a); break;
    case GL_UNSIGNED_BYTE: sum_luminance_int<uint8_t>(n, src, src_signed, dst, a); break;
    case GL_SHORT: sum_luminance_int<int16_t>(n, src, src_signed, dst, a); break;
    case GL_UNSIGNED_SHORT: sum_luminance_int<uint16_t>(n, src, src_signed, dst, a); break;
    case GL_INT: sum_luminance_int<int32_t>(n, src, src_signed, dst, a); break;
    case GL_UNSIGNED_INT: sum_luminance_int<uint32_t>(n, src, src_signed, dst, a); break;
    default: break;
    }
}

void _vorn_read_pixels_generic(gl_context_record *ctx, GLint x, GLint y, GLsizei width, GLsizei height,
                               GLenum format, GLenum type, const gl_pixel_packing *packing, void *pixels) {
    // Clipping adjusts the pack record along with the rectangle, so it works on a copy and the
    // caller's record stays as it was.
    gl_pixel_packing p = *packing;
    if (ctx->new_state) _vorn_update_state(ctx);
    // False means that no pixel of the rectangle is left to read, and the client image is not
    // touched.
    if (!_vorn_clip_read_pixels_rect(ctx, ctx->read_buffer, &x, &y, &width, &height, &p)) return;
    const bool bound = _vorn_packing_has_buffer(&p);
    if (bound) {
        // With a pack buffer bound, pixels is a byte offset and not an address: 256 means 256
        // bytes from the start of the mapping. The whole buffer is mapped, through the internal
        // slot and not the application's.
        auto *base = static_cast<GLubyte *>(ctx->driver.MapBufferRange(ctx, 0, p.buffer_obj->size, GL_MAP_WRITE_BIT,
                                                                       p.buffer_obj, VORN_MAP_INTERNAL));
        if (!base) {
            _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glReadPixels");
            return;
        }
        pixels = base + reinterpret_cast<uintptr_t>(pixels);
    }
    // A null pointer without a pack buffer reads nothing. Otherwise only a false answer from the
    // row copy starts one of the converting paths.
    if (pixels && !readback_copy_rows(ctx, x, y, width, height, format, type, pixels, &p)) {
        switch (format) {
        case GL_STENCIL_INDEX: readback_stencil(ctx, x, y, width, height, type, pixels, &p); break;
        case GL_DEPTH_COMPONENT: readback_depth(ctx, x, y, width, height, type, pixels, &p); break;
        case GL_DEPTH_STENCIL: readback_depth_stencil(ctx, x, y, width, height, type, pixels, &p); break;
        default: readback_color(ctx, x, y, width, height, format, type, pixels, &p); break;
        }
    }
    // Reached after each of the read paths, failed ones included, so the buffer is not left
    // mapped.
    if (bound) ctx->driver.UnmapBuffer(ctx, p.buffer_obj, VORN_MAP_INTERNAL);
}

void GLAPIENTRY _vorn_ReadnPixelsARB(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                                     GLsizei buf_size, void *pixels) {
    gl_context_record *ctx = vorn_current();
    // Geometry still queued has to be flushed first, or the read would miss it.
    vorn_flush_stored_vertices(ctx);
    vorn_flush_current(ctx);
    if (width < 0 || height < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glReadPixels(width=%d height=%d)", width, height);
        return;
    }
    // State is brought up to date before the framebuffer checks, which read derived values such as
    // the status and the colour read buffer.
    if (ctx->new_state) _vorn_update_state(ctx);
    gl_frame_buffer *fb = ctx->read_buffer;
    if (!fb || fb->status != GL_FRAMEBUFFER_COMPLETE) {
        _vorn_record_error(ctx, GL_INVALID_FRAMEBUFFER_OPERATION, "glReadPixels(incomplete framebuffer)");
        return;
    }
    gl_render_buffer *rb = _vorn_source_renderbuffer_for_format(ctx, format);
    if (!rb) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glReadPixels(read buffer)");
        return;
    }
    if (vorn_is_gles(ctx)) {
        // On the ES 2 API the pair reported as preferred skips the ES tables below; it still has
        // to pass the general format and type check.
        const bool preferred = ctx->api == API_OPENGLES2 && _vorn_gl_format_is_color(format) &&
                               format == _vorn_preferred_read_format(ctx) && type == _vorn_preferred_read_type(ctx);
        if (!preferred) {
            GLenum err;
            if (ctx->version >= 30) {
                err = _vorn_es3_readpixels_check(format, type, rb);
            } else {
                err = _vorn_check_es_format_and_type(ctx, format, type, 2);
                // Before ES 3, float and half-float reads are refused even where the format check
                // lets them through.
                if (!err && (type == GL_FLOAT || type == GL_HALF_FLOAT_OES)) err = GL_INVALID_OPERATION;
            }
            if (err) {
                _vorn_record_error(ctx, err, "glReadPixels(invalid format %s and/or type %s)",
                                   _vorn_lookup_enum_name(format), _vorn_lookup_enum_name(type));
                return;
            }
        }
    }
    if (const GLenum err = _vorn_check_format_and_type(ctx, format, type)) {
        _vorn_record_error(ctx, err, "glReadPixels(invalid format %s and/or type %s)", _vorn_lookup_enum_name(format),
                           _vorn_lookup_enum_name(type));
        return;
    }
    // Only framebuffers with a nonzero name are refused here; a multisampled default framebuffer
    // goes on to the later checks.
    if (fb->name != 0 && fb->visual.samples > 0) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glReadPixels(multisample FBO)");
        return;
    }
    // Goes further than the source lookup above: a depth-stencil read with only a depth attachment
    // got past that one and stops here.
    if (!renderbuffer_exists(ctx, fb, format, true)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glReadPixels(no readbuffer)");
        return;
    }
    // Integer buffers are read with integer formats and all others with non-integer ones; a
    // mismatch in either direction is an error.
    if (ctx->extensions.EXT_texture_integer && _vorn_gl_format_is_color(format)) {
        const gl_render_buffer *crb = fb->color_read_renderbuffer;
        const bool src_integer = crb && _vorn_format_is_integer_color(static_cast<int32_t>(crb->format));
        if (src_integer != _vorn_gl_format_is_integer(format)) {
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "glReadPixels(integer / non-integer format mismatch");
            return;
        }
    }
    // A negative size is no room at all: refused for every rectangle, an empty one too, and
    // also when a pack buffer (which the bounds check below measures instead) is bound.
    if (buf_size < 0) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glReadnPixelsARB(out of bounds access: bufSize (%d) is too small)",
                           buf_size);
        return;
    }
    // Placed after the argument checks, so an empty rectangle with a bad format still reports its
    // error.
    if (width == 0 || height == 0) return;
    // The whole rectangle is measured before any clipping, so a request can fail here although its
    // visible part would fit.
    if (!_vorn_pbo_access_in_bounds(2, &ctx->pack, width, height, 1, format, type, buf_size, pixels)) {
        if (_vorn_packing_has_buffer(&ctx->pack))
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "glReadPixels(out of bounds PBO access)");
        else
            _vorn_record_error(ctx, GL_INVALID_OPERATION,
                               "glReadnPixelsARB(out of bounds access: bufSize (%d) is too small)", buf_size);
        return;
    }
    if (_vorn_packing_has_buffer(&ctx->pack)) {
        const gl_buffer_map_slot &user = ctx->pack.buffer_obj->mappings[VORN_MAP_USER];
        // A persistent mapping may stay open while GL uses the buffer; any other application
        // mapping blocks the read.
        if (user.pointer && !(user.access & GL_MAP_PERSISTENT_BIT)) {
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "glReadPixels(PBO is mapped)");
            return;
        }
    }
    // The rectangle is passed on unclipped together with the context's own pack record, which is
    // why the generic read clips on a copy.
    ctx->driver.ReadPixels(ctx, x, y, width, height, format, type, &ctx->pack, pixels);
}

void GLAPIENTRY _vorn_ReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                                 void *pixels) {
    // The largest GLsizei stands in for a buffer size, so both calls share the same checks and
    // only the bounded one can name a smaller limit.
    _vorn_ReadnPixelsARB(x, y, width, height, format, type, no_limit, pixels);
}
