// Colour-array conversion and rectangle clipping. Sums of coordinates and extents are formed
// in 64 bits, so rectangles near the ends of the 32-bit range clip instead of wrapping.
#include "vorn/main/pixel_clip.h"

#include <stdlib.h>
#include <string.h>

#include "pipe/format/u_format_conv.h"
#include "util/numeric.h"
#include "vorn/main/context.h"
#include "vorn/main/errors.h"
#include "vorn/main/framebuffer.h"
#include "vorn/main/pixel.h"
#include "vorn/main/pixel_store.h"

namespace {

// Converts arrays of four-component colours between three element types, and trims pixel
// rectangles to the framebuffer before they are drawn, read, copied or blitted. Rectangle clipping
// rests on clip_axis, which handles one axis at a time and edits the caller's values in place,
// moving the image skips so that the remaining pixels still come from the right place. Blits may
// scale or flip, so they clip one rectangle's end and move the matching end of the other in
// proportion.
uint32_t element_size(GLenum type) { return type == GL_UNSIGNED_BYTE ? 4 : type == GL_UNSIGNED_SHORT ? 8 : 16; }

// The type written: the source's own when both are equal, else per source type the one tested
// destination type or the remaining third one.
GLenum effective_destination(GLenum src, GLenum dst) {
    // These choices must match the branches of _vorn_convert_colors, which uses the result to size
    // its copy back. A destination outside the three types falls to the last choice: from unsigned
    // bytes it gives float.
    if (src == dst) return src;
    if (src == GL_UNSIGNED_BYTE) return dst == GL_UNSIGNED_SHORT ? GL_UNSIGNED_SHORT : GL_FLOAT;
    if (src == GL_UNSIGNED_SHORT) return dst == GL_UNSIGNED_BYTE ? GL_UNSIGNED_BYTE : GL_FLOAT;
    return dst == GL_UNSIGNED_BYTE ? GL_UNSIGNED_BYTE : GL_UNSIGNED_SHORT;
}

// One axis of a rectangle against [lo, hi): the start moves up to lo (the skip by as much),
// the extent is cut at hi; false when nothing is left.
bool clip_axis(GLint lo, GLint hi, GLint *pos, GLsizei *size, GLint *skip) {
    // With lo 0, hi 100, start -10 and size 50, the start becomes 0, the size 40, and the skip
    // grows by 10. A rectangle wholly below lo is left with a size of zero or less and is rejected
    // at the end.
    if (*pos < lo) {
        const int64_t cut = int64_t(lo) - *pos;
        if (skip) *skip = static_cast<GLint>(*skip + cut);
        *size = static_cast<GLsizei>(*size - cut);
        *pos = lo;
    }
    // A start beyond hi makes the extent negative: start 120 with hi 100 gives -20, so the
    // function returns false. The caller's values have been changed even then.
    if (int64_t(*pos) + *size > hi) *size = static_cast<GLsizei>(int64_t(hi) - *pos);
    return *size > 0;
}

// The scaled difference rounded to nearest, halves away from zero.
GLint scaled(float t, GLint diff) {
    // Adding half in the direction of the sign before truncating rounds symmetrically: t 0.5 with
    // diff -5 gives -2.5, then -3.0, so -3. Flipped and unflipped blits thus round alike.
    const float v = t * static_cast<float>(diff);
    return diff > 0 ? util_trunc_to_i32(v + 0.5f) : diff < 0 ? util_trunc_to_i32(v - 0.5f) : 0;
}

}  // namespace

void _vorn_clamped_float4_to_ubyte4(GLubyte dst[4], const GLfloat src[4]) {
    for (int c = 0; c < 4; ++c) dst[c] = util_float_to_unorm8(src[c]);
}

// Equal element types are copied; an in-place conversion goes through a zero-filled work
// area, so elements left out by the mask never receive undefined bytes.
void _vorn_convert_colors(GLenum src_type, const void *src, GLenum dst_type, void *dst, uint32_t count,
                          const GLubyte *mask) {
    // Only the source type is checked; an unlisted destination type is handled as
    // effective_destination describes.
    if (src_type != GL_UNSIGNED_BYTE && src_type != GL_UNSIGNED_SHORT && src_type != GL_FLOAT) {
        _vorn_report_implementation_error(nullptr, "Invalid datatype in _vorn_convert_colors");
        return;
    }
    // Only identical pointers count as in place, so the two arrays must otherwise not overlap. The
    // work area allows 16 bytes per colour, the size of four floats, and at least one colour, so
    // that a null result means failure even when count is 0.
    const bool in_place = src == dst;
    void *work = in_place ? calloc(count ? count : 1, 16) : nullptr;
    // Without the work area the array is left unconverted, and no error is raised.
    if (in_place && !work) return;
    void *out = in_place ? work : dst;
    const size_t src_size = element_size(src_type);
    for (uint32_t i = 0; i < count; ++i) {
        // With separate arrays a masked-out colour keeps whatever the destination held; in place
        // it is replaced by zeros when the work area is copied back.
        if (mask && !mask[i]) continue;
        const auto *s = static_cast<const uint8_t *>(src) + i * src_size;
        if (src_type == dst_type) {
            memcpy(static_cast<uint8_t *>(out) + i * src_size, s, src_size);
            continue;
        }
        if (src_type == GL_UNSIGNED_BYTE) {
            if (dst_type == GL_UNSIGNED_SHORT) {
                auto *d = static_cast<GLushort *>(out) + 4 * i;
                // Multiplying by 257 repeats the byte in both halves, so 255 becomes 65535 and 128
                // becomes 32896.
                for (int c = 0; c < 4; ++c) d[c] = static_cast<GLushort>(s[c] * 257);
            } else {
                auto *d = static_cast<GLfloat *>(out) + 4 * i;
                for (int c = 0; c < 4; ++c) d[c] = static_cast<float>(s[c]) / 255.0f;
            }
        } else if (src_type == GL_UNSIGNED_SHORT) {
            GLushort v[4];
            // Copied into a local array because s is a byte pointer, which need not be read as
            // wider elements directly.
            memcpy(v, s, sizeof v);
            if (dst_type == GL_UNSIGNED_BYTE) {
                auto *d = static_cast<GLubyte *>(out) + 4 * i;
                // Keeps the high byte, which exactly reverses the multiplication by 257: 32896
                // gives 128 again.
                for (int c = 0; c < 4; ++c) d[c] = static_cast<GLubyte>(v[c] >> 8);
            } else {
                auto *d = static_cast<GLfloat *>(out) + 4 * i;
                for (int c = 0; c < 4; ++c) d[c] = static_cast<float>(v[c]) * (1.0f / 65535.0f);
            }
        } else {
            GLfloat v[4];
            memcpy(v, s, sizeof v);
            if (dst_type == GL_UNSIGNED_BYTE) {
                _vorn_clamped_float4_to_ubyte4(static_cast<GLubyte *>(out) + 4 * i, v);
            } else {
                auto *d = static_cast<GLushort *>(out) + 4 * i;
                for (int c = 0; c < 4; ++c) {
                    float x = v[c];
                    x = x < 0.0f ? 0.0f : x > 1.0f ? 1.0f : x;
                    // A NaN passes through both clamp comparisons unchanged; the self-comparison
                    // turns it into 0 before the cast.
                    d[c] = x == x ? static_cast<GLushort>(util_round_nearest_even(x * 65535.0f)) : 0;
                }
            }
        }
    }
    if (in_place) {
        // The amount follows the type written, so an in-place widening needs room for the result:
        // bytes to floats grows each colour from 4 to 16 bytes.
        memcpy(dst, work, size_t(count) * element_size(effective_destination(src_type, dst_type)));
        free(work);
    }
}

bool _vorn_clip_draw_pixels_rect(const gl_context_record *ctx, GLint *x, GLint *y, GLsizei *width, GLsizei *height,
                                 gl_pixel_packing *unpack) {
    const gl_frame_buffer *fb = ctx->draw_buffer;
    // Must come before clipping. A row length of 0 means "as wide as the image", and width is
    // about to shrink: an image 100 wide cut to 60 still has rows 100 pixels apart.
    if (unpack->row_length == 0) unpack->row_length = *width;
    if (!clip_axis(fb->xmin, fb->xmax, x, width, &unpack->skip_pixels)) return false;
    // Any zoom_y other than 1.0 takes the downward path below, which counts one framebuffer row
    // per image row and so fits a zoom of -1.
    if (ctx->pixel.zoom_y == 1.0f) return clip_axis(fb->ymin, fb->ymax, y, height, &unpack->skip_rows);
    // The image runs downward from y.
    if (*y > fb->ymax) {
        // With y 110, ymax 100 and height 30, the first 10 rows are skipped, leaving 20 rows from
        // y 100.
        const int64_t cut = int64_t(*y) - fb->ymax;
        unpack->skip_rows = static_cast<GLint>(unpack->skip_rows + cut);
        *height = static_cast<GLsizei>(*height - cut);
        *y = fb->ymax;
    }
    // Here y is the exclusive upper edge. With y 100, height 20 and ymin 90, the height becomes
    // 10; the decrement below then names the first row drawn, 99, and the last is 90.
    if (int64_t(*y) - *height < fb->ymin) *height = static_cast<GLsizei>(int64_t(*y) - fb->ymin);
    *y -= 1;
    return *height > 0;
}

bool _vorn_clip_read_pixels_rect(const gl_context_record *, const gl_frame_buffer *fb, GLint *x, GLint *y,
                                 GLsizei *width, GLsizei *height, gl_pixel_packing *pack) {
    // Fixed before the width is cut, for the same reason as in the draw case.
    if (pack->row_length == 0) pack->row_length = *width;
    return clip_axis(0, fb->width, x, width, &pack->skip_pixels) && clip_axis(0, fb->height, y, height, &pack->skip_rows);
}

bool _vorn_clip_copy_source_rect(const gl_context_record *ctx, GLint *dst_x, GLint *dst_y, GLint *src_x,
                                 GLint *src_y, GLsizei *width, GLsizei *height) {
    // The clip moves the source start in place, so the originals are kept to shift the destination
    // equally: source x -5 moved to 0 takes destination x 20 to 25. The destination itself is not
    // clipped here.
    const GLint sx = *src_x, sy = *src_y;
    const gl_frame_buffer *fb = ctx->read_buffer;
    if (!clip_axis(0, fb->width, src_x, width, nullptr) || !clip_axis(0, fb->height, src_y, height, nullptr))
        return false;
    *dst_x += *src_x - sx;
    *dst_y += *src_y - sy;
    return true;
}

// The maxima are exclusive, and null skips are passed because no client image has to follow the
// cut.
bool _vorn_clip_rect_to_size(GLint x_max, GLint y_max, GLint *x, GLint *y, GLsizei *width, GLsizei *height) {
    return clip_axis(0, x_max, x, width, nullptr) && clip_axis(0, y_max, y, height, nullptr);
}

// Clips q to the upper bound and moves the matching end of p: p 0..100 and q 0..200 with bound 100
// give t 0.5, so q ends at 100 and p at 50. The second branch serves a flipped q. The ends of q
// must differ and must not both lie beyond the bound, or t is no fraction of the span.
void _vorn_blit_clip_high_end(GLint *p0, GLint *p1, GLint *q0, GLint *q1, GLint bound) {
    if (*q1 > bound) {
        const float t = static_cast<float>(bound - *q0) / static_cast<float>(*q1 - *q0);
        *q1 = bound;
        *p1 = *p0 + scaled(t, *p1 - *p0);
    } else if (*q0 > bound) {
        const float t = static_cast<float>(bound - *q1) / static_cast<float>(*q0 - *q1);
        *q0 = bound;
        *p0 = *p1 + scaled(t, *p0 - *p1);
    }
}

// Mirrors the high-end case: p 0..100 and q -50..50 with bound 0 give t 0.5, so q starts at 0 and
// p at 50.
void _vorn_blit_clip_low_end(GLint *p0, GLint *p1, GLint *q0, GLint *q1, GLint bound) {
    if (*q0 < bound) {
        const float t = static_cast<float>(bound - *q0) / static_cast<float>(*q1 - *q0);
        *q0 = bound;
        *p0 = *p0 + scaled(t, *p1 - *p0);
    } else if (*q1 < bound) {
        const float t = static_cast<float>(bound - *q1) / static_cast<float>(*q0 - *q1);
        *q1 = bound;
        *p1 = *p1 + scaled(t, *p0 - *p1);
    }
}

bool _vorn_clip_blit_rects(const gl_context_record *, const gl_frame_buffer *read, const gl_frame_buffer *draw,
                           GLint *src_x0, GLint *src_y0, GLint *src_x1, GLint *src_y1, GLint *dst_x0, GLint *dst_y0,
                           GLint *dst_x1, GLint *dst_y1) {
    // Rejects a span of zero length, which would divide by zero in the clip helpers, and one lying
    // wholly on one side. Ends may come in either order, so both are tested against each bound.
    auto empty = [](GLint a, GLint b, GLint lo, GLint hi) { return a == b || (a <= lo && b <= lo) || (a >= hi && b >= hi); };
    if (empty(*dst_x0, *dst_x1, draw->xmin, draw->xmax) || empty(*dst_y0, *dst_y1, draw->ymin, draw->ymax) ||
        empty(*src_x0, *src_x1, 0, read->width) || empty(*src_y0, *src_y1, 0, read->height))
        return false;
    // The destination is clipped to the draw bounds first, pulling the source along.
    _vorn_blit_clip_high_end(src_x0, src_x1, dst_x0, dst_x1, draw->xmax);
    _vorn_blit_clip_high_end(src_y0, src_y1, dst_y0, dst_y1, draw->ymax);
    _vorn_blit_clip_low_end(src_x0, src_x1, dst_x0, dst_x1, draw->xmin);
    _vorn_blit_clip_low_end(src_y0, src_y1, dst_y0, dst_y1, draw->ymin);
    // The roles swap: the source is now cut to the read buffer, from 0 to its full size, and the
    // destination follows.
    _vorn_blit_clip_high_end(dst_x0, dst_x1, src_x0, src_x1, read->width);
    _vorn_blit_clip_high_end(dst_y0, dst_y1, src_y0, src_y1, read->height);
    _vorn_blit_clip_low_end(dst_x0, dst_x1, src_x0, src_x1, 0);
    _vorn_blit_clip_low_end(dst_y0, dst_y1, src_y0, src_y1, 0);
    return true;
}
