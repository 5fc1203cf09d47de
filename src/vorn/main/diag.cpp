// Developer diagnostics of the core: the state-bit print, PPM files of client images.
#include "vorn/main/diag.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "vorn/main/errors.h"

namespace {

// Off until a developer calls _vorn_set_diagnostic_dumps. It is atomic, so one thread may flip it
// while another tests it. write_ppm and _vorn_write_texture_level both read it before doing any
// work.
std::atomic<bool> g_dumps_enabled{false};

// Labels of the new-state bits in the order of the line; bit 19 has none.
constexpr struct {
    uint32_t bit;
    const char *label;
} kStateLabels[] = {
    {0, "ctx->ModelView, "},    {1, "ctx->Projection, "},     {2, "ctx->TextureMatrix, "},
    {3, "ctx->Color, "},        {4, "ctx->Depth, "},          {5, "ctx->Eval/EvalMap, "},
    {6, "ctx->Fog, "},          {7, "ctx->Hint, "},           {8, "ctx->Light, "},
    {9, "ctx->Line, "},         {10, "ctx->Pixel, "},         {11, "ctx->Point, "},
    {12, "ctx->Polygon, "},     {13, "ctx->PolygonStipple, "}, {14, "ctx->Scissor, "},
    {15, "ctx->Stencil, "},     {16, "ctx->Texture, "},       {17, "ctx->Transform, "},
    {18, "ctx->Viewport, "},    {20, "ctx->Array, "},         {21, "ctx->RenderMode, "},
    {22, "ctx->Visual, ctx->DrawBuffer,, "},
};

// Float to byte: negative (sign bit) 0, at least 1.0 255, else x 255 rounded to even.
GLubyte float_to_ubyte(float f) {
    // The tests look at the raw bits, so NaN needs no branch of its own: with the sign bit clear
    // it sorts above 1.0 and gives 255, with the sign bit set it gives 0. Negative zero also
    // leaves at the first test.
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    if (bits & 0x80000000u) return 0;
    if (bits >= 0x3F800000u) return 255;  // 1.0 and above, NaN included
    // What remains lies in [0, 1), so the product stays below 255.5 and the cast cannot overflow.
    // For example 0.5 gives 127.5, which rounds to the even 128 in the default rounding mode.
    return static_cast<GLubyte>(std::nearbyint(f * 255.0f));
}

// width x height x comps, or 0 when it does not fit.
size_t image_bytes(GLuint width, GLuint height, size_t comps) {
    const size_t w = width, h = height;
    // Dividing first keeps the test itself from overflowing. The zero checks guard the divisions,
    // and an empty image also yields 0, which the caller treats like an image that does not fit.
    if (w != 0 && h > SIZE_MAX / w) return 0;
    if (w * h != 0 && comps > SIZE_MAX / (w * h)) return 0;
    return w * h * comps;
}

}  // namespace

void _vorn_set_diagnostic_dumps(bool enabled) { g_dumps_enabled.store(enabled); }
bool _vorn_diagnostic_dumps_enabled() { return g_dumps_enabled.load(); }

void _vorn_print_state_bits(gl_context_record *ctx, const char *msg, uint32_t state) {
    // The 22 here, the loop bound, the rows of kStateLabels and the label conversions in the
    // format string must stay equal; a new label means changing them together.
    const char *label[22];
    // The bit number comes from the table, not from i, because row 19 holds bit 20. A state of
    // 0x100005 has bits 0, 2 and 20 set and prints the ModelView, TextureMatrix and Array labels;
    // clear bits contribute empty strings.
    for (size_t i = 0; i < 22; i++)
        label[i] = (state >> kStateLabels[i].bit) & 1u ? kStateLabels[i].label : "";
    _vorn_debug_print(ctx, "%s: (0x%x) %s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s\n", msg, state, label[0],
                      label[1], label[2], label[3], label[4], label[5], label[6], label[7], label[8], label[9],
                      label[10], label[11], label[12], label[13], label[14], label[15], label[16], label[17],
                      label[18], label[19], label[20], label[21]);
}

void write_ppm(const char *filename, const GLubyte *buffer, int width, int height, int comps, int rcomp,
               int gcomp, int bcomp, bool invert) {
    // Tested before the file is opened, so a call with the switch off neither creates nor
    // truncates anything.
    if (!_vorn_diagnostic_dumps_enabled() || filename == nullptr || buffer == nullptr) return;
    // Component indexes below comps keep the reads inside their pixel. A width or height of 0
    // passes and leaves a file with a header and no pixels.
    if (width < 0 || height < 0 || comps < 1 || rcomp < 0 || gcomp < 0 || bcomp < 0 || rcomp >= comps ||
        gcomp >= comps || bcomp >= comps)
        return;
    FILE *f = std::fopen(filename, "w");
    if (f == nullptr) {
        std::fprintf(stderr, "Unable to create %s in write_ppm()\n", filename);
        return;
    }
    std::fprintf(f, "P6\n");
    std::fprintf(f, "# ppm-file created by rasview\n");
    std::fprintf(f, "%i %i\n", width, height);
    std::fprintf(f, "255\n");
    std::fclose(f);
    // The header is text, but the pixels are raw bytes that must not go through newline
    // translation, hence the second open in binary mode. It has to append, since "wb" would wipe
    // the header just written.
    f = std::fopen(filename, "ab");
    if (f == nullptr) return;
    const size_t w = static_cast<size_t>(width);
    for (int y = 0; y < height; y++) {
        // With invert and a height of 4, the rows are read in the order 3, 2, 1, 0.
        const size_t row = static_cast<size_t>(invert ? height - 1 - y : y);
        for (size_t x = 0; x < w; x++) {
            // The offset is computed in size_t: a 40000 x 40000 image of 4 components spans 6.4
            // billion bytes, beyond the range of int.
            const GLubyte *p = buffer + (row * w + x) * static_cast<size_t>(comps);
            const GLubyte rgb[3] = {p[rcomp], p[gcomp], p[bcomp]};
            std::fwrite(rgb, 1, 3, f);
        }
    }
    std::fclose(f);
}

void _vorn_dump_image(gl_context_record *ctx, const char *filename, const void *image, GLuint width,
                      GLuint height, GLenum format, GLenum type) {
    // write_ppm takes int sizes, so larger values are turned away before the casts below can make
    // them negative.
    if (width > INT32_MAX || height > INT32_MAX) return;
    const int w = static_cast<int>(width), h = static_cast<int>(height);
    const GLubyte *bytes = static_cast<const GLubyte *>(image);
    if (type == GL_UNSIGNED_BYTE) {
        switch (format) {
        // The three numbers after the component count say where red, green and blue sit in a
        // pixel. BGRA swaps the first and last, and GL_RED repeats index 0 to give grey. A null
        // image is caught in write_ppm.
        case GL_RGBA: write_ppm(filename, bytes, w, h, 4, 0, 1, 2, true); return;
        case GL_BGRA: write_ppm(filename, bytes, w, h, 4, 2, 1, 0, true); return;
        case GL_LUMINANCE_ALPHA: write_ppm(filename, bytes, w, h, 2, 1, 0, 0, true); return;
        case GL_RED: write_ppm(filename, bytes, w, h, 1, 0, 0, 0, true); return;
        default: break;
        }
    } else if (type == GL_FLOAT && (format == GL_RGBA || format == GL_RED)) {
        const size_t comps = format == GL_RGBA ? 4 : 1;
        const size_t n = image_bytes(width, height, comps);
        // This path reads the image itself before write_ppm could reject it, so it needs its own
        // null test.
        if (n == 0 || image == nullptr) return;
        std::unique_ptr<GLubyte[]> buf(new (std::nothrow) GLubyte[n]);
        if (!buf) return;
        const float *src = static_cast<const float *>(image);
        for (size_t i = 0; i < n; i++) buf[i] = float_to_ubyte(src[i]);
        write_ppm(filename, buf.get(), w, h, static_cast<int>(comps), 0, comps == 4 ? 1 : 0, comps == 4 ? 2 : 0,
                  true);
        return;
    }
    _vorn_report_implementation_error(ctx, "Unsupported format 0x%x / type 0x%x in _vorn_dump_image()", format,
                                      type);
}
