// glClearAccum, glAccum validation and the signed 16-bit accumulation row arithmetic.
#include "vorn/main/accum.h"

#include <cstdlib>
#include <cstring>

#include "vorn/main/cond_render.h"
#include "vorn/main/context.h"
#include "vorn/main/errors.h"
#include "vorn/main/format_pack.h"
#include "vorn/main/format_unpack.h"
#include "vorn/main/formats.h"
#include "vorn/main/ff_api.h"
#include "vorn/main/ff_common.h"
#include "vorn/main/framebuffer.h"
#include "vorn/main/state_update.h"

// Keeps the accumulation clear colour and carries out glAccum on a buffer of four signed 16-bit
// channels per pixel. _vorn_Accum checks the call and brings state up to date, then _vorn_accum
// picks the operation and passes it to a helper that maps the draw framebuffer's region. The row
// functions do the arithmetic on mapped memory, while colour pixels travel through temporary rows
// of floats, unpacked for a load and packed for a return. Buffers in a format other than
// VORN_FORMAT_RGBA_SNORM16 are left unchanged.
void _vorn_init_accum_state(gl_context_record *ctx) {
    std::memset(ctx->accum.accum_clear_color, 0, sizeof ctx->accum.accum_clear_color);
}

void GLAPIENTRY _vorn_ClearAccum(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
    gl_context_record *ctx = vorn_current();
    const float v[4] = {ff_clampf(r, -1.0f, 1.0f), ff_clampf(g, -1.0f, 1.0f), ff_clampf(b, -1.0f, 1.0f),
                        ff_clampf(a, -1.0f, 1.0f)};
    // The comparison uses the clamped values, so asking for 2.0 when 1.0 is stored counts as no
    // change.
    if (ff_equal4(v, ctx->accum.accum_clear_color)) return;
    std::memcpy(ctx->accum.accum_clear_color, v, sizeof v);
}

namespace {

// The low 16 bits of a value truncated toward zero to 32 bits. Values outside the 32-bit
// range saturate first so that the conversion is always defined.
int16_t low16_of_trunc(float v) {
    const int32_t t = ff_trunc_to_int(v);
    // Keeps the low bits instead of saturating: 40000.0 becomes -25536.
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(t) & 0xFFFFu));
}

int16_t wrap_add(int16_t a, int16_t b) {
    // Adds as unsigned so that overflow wraps in a defined way: 32767 + 1 gives -32768.
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint16_t>(a) + static_cast<uint16_t>(b)));
}

int16_t clear_channel(float c) {
    // Maps [-1, 1] onto the full signed range: 1.0 gives (65535 - 1) / 2 = 32767, 0.0 gives -1 / 2
    // = 0 because division truncates, and -1.0 gives (-65535 - 1) / 2 = -32768.
    const int32_t t = ff_trunc_to_int(c * 65535.0f);
    return static_cast<int16_t>((t - 1) / 2);
}

}  // namespace

void _vorn_accum_rows_clear(uint8_t *rows, intptr_t stride, uint32_t width, uint32_t height, const float clear[4]) {
    const int16_t v[4] = {clear_channel(clear[0]), clear_channel(clear[1]), clear_channel(clear[2]),
                          clear_channel(clear[3])};
    // The stride is in bytes and signed, so rows may also run towards lower addresses; the row
    // functions below step the same way.
    for (uint32_t y = 0; y < height; y++, rows += stride) {
        int16_t *row = reinterpret_cast<int16_t *>(rows);
        for (uint32_t x = 0; x < width; x++) std::memcpy(row + 4 * x, v, sizeof v);
    }
}

void _vorn_accum_rows_bias(uint8_t *rows, intptr_t stride, uint32_t width, uint32_t height, float value) {
    // The increment is worked out once and added to all four channels, alpha included. A value of
    // 0.5 gives 16383, since 16383.5 is truncated.
    const int16_t incr = low16_of_trunc(value * 32767.0f);
    for (uint32_t y = 0; y < height; y++, rows += stride) {
        int16_t *row = reinterpret_cast<int16_t *>(rows);
        for (uint32_t i = 0; i < 4 * width; i++) row[i] = wrap_add(row[i], incr);
    }
}

void _vorn_accum_rows_scale(uint8_t *rows, intptr_t stride, uint32_t width, uint32_t height, float value) {
    for (uint32_t y = 0; y < height; y++, rows += stride) {
        int16_t *row = reinterpret_cast<int16_t *>(rows);
        // Fractions are cut toward zero and large products wrap: -3 * 0.5 gives -1, and 20000 *
        // 2.0 gives -25536.
        for (uint32_t i = 0; i < 4 * width; i++) row[i] = low16_of_trunc(static_cast<float>(row[i]) * value);
    }
}

void _vorn_accum_row_load(int16_t *accum, const float *rgba, uint32_t width, float value, bool accumulate) {
    const float scale = value * 32767.0f;
    // Runs over channels, not pixels, hence 4 * width. A colour of 1.0 with value 0.5 contributes
    // 16383. When accumulate is false the old contents are never read, which is why the caller can
    // map the buffer for writing only.
    for (uint32_t i = 0; i < 4 * width; i++) {
        const int16_t v = low16_of_trunc(scale * rgba[i]);
        accum[i] = accumulate ? wrap_add(accum[i], v) : v;
    }
}

void _vorn_accum_row_return(float *rgba, const int16_t *accum, uint32_t width, float value) {
    // Undoes the load's scaling and applies value in one factor: 32767 with value 1.0 comes back
    // as about 1.0. Nothing is clamped here, so a value above 1 can give results beyond 1.
    const float scale = value / 32767.0f;
    for (uint32_t i = 0; i < 4 * width; i++) rgba[i] = static_cast<float>(accum[i]) * scale;
}

namespace {

// A renderbuffer region mapped for one operation, unmapped when it goes out of scope.
class mapped_region {
public:
    mapped_region(gl_context_record *ctx, gl_render_buffer *rb, const gl_frame_buffer *fb, GLbitfield mode)
        : ctx_(ctx), rb_(rb) {
        // The mapped area is the framebuffer's bounds, so row 0 is the row at ymin and the first
        // pixel is the one at xmin. Callers must test the object before using a row, because rows_
        // stays null when nothing was mapped.
        ctx->driver.MapRenderbufferRegion(ctx, rb, static_cast<GLuint>(fb->xmin), static_cast<GLuint>(fb->ymin),
                                          static_cast<GLuint>(fb->xmax - fb->xmin),
                                          static_cast<GLuint>(fb->ymax - fb->ymin), mode, &rows_, &stride_);
    }
    ~mapped_region() {
        // A mapping that failed has nothing to undo.
        if (rows_ != nullptr) ctx_->driver.UnmapRenderbufferRegion(ctx_, rb_);
    }
    // A copy would unmap the same region a second time.
    mapped_region(const mapped_region &) = delete;
    mapped_region &operator=(const mapped_region &) = delete;
    // y is widened to a signed type first, so a negative stride gives a negative offset.
    uint8_t *row(uint32_t y) const { return rows_ + static_cast<intptr_t>(y) * stride_; }
    intptr_t stride() const { return stride_; }
    explicit operator bool() const { return rows_ != nullptr; }

private:
    gl_context_record *ctx_;
    gl_render_buffer *rb_;
    GLubyte *rows_ = nullptr;
    GLint stride_ = 0;
};

// Rows of RGBA floats for one operation.
struct float_rows {
    // The width used in the size is the parameter; the member of that name is initialised after
    // data. The allocation can fail, so callers test data before use.
    explicit float_rows(uint32_t width, uint32_t count)
        : data(static_cast<float(*)[4]>(calloc(size_t{width} * count, sizeof(float[4])))), width(width) {}
    ~float_rows() { free(data); }
    float_rows(const float_rows &) = delete;
    float_rows &operator=(const float_rows &) = delete;
    float (*row(uint32_t i) const)[4] { return data + size_t{i} * width; }
    float (*data)[4];
    uint32_t width;
};

gl_render_buffer *accum_renderbuffer(const gl_context_record *ctx) {
    const gl_frame_buffer *fb = ctx->draw_buffer;
    return fb != nullptr ? fb->attachment[BUFFER_INDEX_ACCUM].renderbuffer : nullptr;
}

// Empty or inverted bounds give 0, so the row loops do nothing. Without the test, xmin 10 and xmax
// 4 would turn into 4294967290.
uint32_t region_width(const gl_frame_buffer *fb) { return fb->xmax > fb->xmin ? static_cast<uint32_t>(fb->xmax - fb->xmin) : 0; }
uint32_t region_height(const gl_frame_buffer *fb) { return fb->ymax > fb->ymin ? static_cast<uint32_t>(fb->ymax - fb->ymin) : 0; }

void scale_or_bias(gl_context_record *ctx, gl_render_buffer *accum, float value, bool bias) {
    const gl_frame_buffer *fb = ctx->draw_buffer;
    // Both operations compute the new value from the old one, so the region is mapped for reading
    // as well as writing.
    mapped_region map(ctx, accum, fb, GL_MAP_READ_BIT | GL_MAP_WRITE_BIT);
    if (!map) {
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glAccum");
        return;
    }
    // Returning here still unmaps the region through map's destructor.
    if (accum->format != VORN_FORMAT_RGBA_SNORM16) return;
    if (bias) _vorn_accum_rows_bias(map.row(0), map.stride(), region_width(fb), region_height(fb), value);
    else _vorn_accum_rows_scale(map.row(0), map.stride(), region_width(fb), region_height(fb), value);
}

void load_or_accumulate(gl_context_record *ctx, gl_render_buffer *accum, float value, bool accumulate) {
    const gl_frame_buffer *fb = ctx->draw_buffer;
    gl_render_buffer *color = ctx->read_buffer != nullptr ? ctx->read_buffer->color_read_renderbuffer : nullptr;
    // With no colour buffer to read there is nothing to load, and the call ends without an error.
    if (color == nullptr) return;
    // Only accumulating needs the old contents; a plain load overwrites them.
    mapped_region acc(ctx, accum, fb, accumulate ? GL_MAP_READ_BIT | GL_MAP_WRITE_BIT : GL_MAP_WRITE_BIT);
    if (!acc) {
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glAccum");
        return;
    }
    // The source is mapped with the draw framebuffer's bounds. This fits because _vorn_Accum has
    // already refused different read and draw framebuffers.
    mapped_region src(ctx, color, fb, GL_MAP_READ_BIT);
    if (!src) {
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glAccum");
        return;
    }
    if (accum->format != VORN_FORMAT_RGBA_SNORM16) return;
    const uint32_t width = region_width(fb), height = region_height(fb);
    // A single row is enough, as each one is unpacked and consumed before the next.
    float_rows rgba(width, 1);
    if (rgba.data == nullptr) {
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glAccum");
        return;
    }
    for (uint32_t y = 0; y < height; y++) {
        _vorn_unpack_rgba_row(static_cast<int32_t>(color->format), width, src.row(y), rgba.row(0));
        _vorn_accum_row_load(reinterpret_cast<int16_t *>(acc.row(y)), &rgba.row(0)[0][0], width, value, accumulate);
    }
}

void accum_return(gl_context_record *ctx, gl_render_buffer *accum, float value) {
    const gl_frame_buffer *fb = ctx->draw_buffer;
    mapped_region acc(ctx, accum, fb, GL_MAP_READ_BIT);
    if (!acc) {
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glAccum");
        return;
    }
    const uint32_t width = region_width(fb), height = region_height(fb);
    // Bounded by the array size as well as by the count, so the index stays inside
    // color_draw_buffers.
    for (uint32_t i = 0; i < fb->num_color_draw_buffers && i < VORN_MAX_FB_DRAW_BUFFERS; i++) {
        gl_render_buffer *color = fb->color_draw_buffers[i];
        if (color == nullptr) continue;
        const uint8_t *mask = ctx->color.color_mask[i];
        // One disabled channel is enough to need the destination's old pixels, which then also
        // requires read access to the mapping.
        const bool masking = mask[0] == 0 || mask[1] == 0 || mask[2] == 0 || mask[3] == 0;
        mapped_region dst(ctx, color, fb, masking ? GL_MAP_READ_BIT | GL_MAP_WRITE_BIT : GL_MAP_WRITE_BIT);
        if (!dst) {
            _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glAccum");
            // A failure is recorded for this buffer only; the remaining draw buffers are still
            // processed.
            continue;
        }
        if (accum->format != VORN_FORMAT_RGBA_SNORM16) continue;
        // Row 0 holds the result and row 1 the destination's old pixels, used only when masking.
        float_rows rows(width, 2);
        if (rows.data == nullptr) {
            _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glAccum");
            continue;
        }
        const int32_t format = static_cast<int32_t>(color->format);
        for (uint32_t y = 0; y < height; y++) {
            float(*result)[4] = rows.row(0);
            _vorn_accum_row_return(&result[0][0], reinterpret_cast<const int16_t *>(acc.row(y)), width, value);
            if (masking) {
                // Channels the colour mask keeps come from the destination.
                float(*kept)[4] = rows.row(1);
                _vorn_unpack_rgba_row(format, width, dst.row(y), kept);
                for (uint32_t x = 0; x < width; x++)
                    for (uint32_t c = 0; c < 4; c++)
                        if (mask[c] == 0) result[x][c] = kept[x][c];
            }
            // Packing writes whole pixels, so the kept channels must be merged in before this.
            // With mask {1, 1, 1, 0}, the alpha written back is the one just read from the
            // destination.
            _vorn_pack_rgba_row_from_float(format, width, result, dst.row(y));
        }
    }
}

}  // namespace

void _vorn_clear_accum_buffer(gl_context_record *ctx) {
    gl_render_buffer *accum = accum_renderbuffer(ctx);
    if (accum == nullptr) return;
    const gl_frame_buffer *fb = ctx->draw_buffer;
    // Write access is enough because the clear never looks at the old values.
    mapped_region map(ctx, accum, fb, GL_MAP_WRITE_BIT);
    if (!map) {
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glAccum");
        return;
    }
    if (accum->format != VORN_FORMAT_RGBA_SNORM16) {
        _vorn_print_warning(ctx, "unexpected accum buffer type");
        return;
    }
    _vorn_accum_rows_clear(map.row(0), map.stride(), region_width(fb), region_height(fb), ctx->accum.accum_clear_color);
}

void _vorn_accum(gl_context_record *ctx, GLenum op, GLfloat value) {
    gl_render_buffer *accum = accum_renderbuffer(ctx);
    if (accum == nullptr) {
        _vorn_print_warning(ctx, "Calling glAccum() without an accumulation buffer");
        return;
    }
    // When conditional rendering rules the draw out, the operation is skipped without an error.
    if (!_vorn_check_conditional_render(ctx)) return;
    // A value that is not a number compares unequal and always runs the operation.
    switch (op) {
    case GL_ACCUM:
        // Adding nothing leaves the buffer as it is, so the mapping is avoided; GL_MULT by 1 and
        // GL_ADD of 0 are skipped for the same reason.
        if (value != 0.0f) load_or_accumulate(ctx, accum, value, true);
        break;
    // No shortcut for 0 here or in GL_RETURN: a zero value still has to overwrite the destination
    // with zeros.
    case GL_LOAD: load_or_accumulate(ctx, accum, value, false); break;
    case GL_RETURN: accum_return(ctx, accum, value); break;
    case GL_MULT:
        if (value != 1.0f) scale_or_bias(ctx, accum, value, false);
        break;
    case GL_ADD:
        if (value != 0.0f) scale_or_bias(ctx, accum, value, true);
        break;
    default: _vorn_report_implementation_error(ctx, "invalid mode in _vorn_accum()"); break;
    }
}

void GLAPIENTRY _vorn_Accum(GLenum op, GLfloat value) {
    gl_context_record *ctx = vorn_current();
    // Done ahead of the checks, so it happens even when the call then ends in an error.
    vorn_flush_stored_vertices(ctx);
    if (op != GL_ACCUM && op != GL_LOAD && op != GL_RETURN && op != GL_MULT && op != GL_ADD) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glAccum(op)");
        return;
    }
    if (ctx->draw_buffer == nullptr || !ctx->draw_buffer->visual.have_accum_buffer) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glAccum(no accum buffer)");
        return;
    }
    // The helpers use the draw framebuffer's bounds for the colour source too, so both bindings
    // must be the same object.
    if (ctx->draw_buffer != ctx->read_buffer) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glAccum(different read/draw buffers)");
        return;
    }
    // Pending state is brought up to date before the framebuffer status is read, so the
    // completeness check does not use a stale value.
    if (ctx->new_state != 0) _vorn_update_state(ctx);
    if (ctx->draw_buffer != nullptr && ctx->draw_buffer->status != GL_FRAMEBUFFER_COMPLETE) {
        _vorn_record_error(ctx, GL_INVALID_FRAMEBUFFER_OPERATION, "glAccum(incomplete framebuffer)");
        return;
    }
    // With rasterizer discard on, or in a render mode other than GL_RENDER, a valid call changes
    // no pixels and records no error.
    if (ctx->rasterizer_discard || ctx->feedback.render_mode != GL_RENDER) return;
    _vorn_accum(ctx, op, value);
}
