// Pipe-object descriptions; format names are the short names of the format table.
#include "pipe/util/u_describe.h"

#include <stdio.h>

#include "pipe/format/u_format.h"

namespace {

// Formats the identifying fields of a pipe object with snprintf, so a small buffer gets a
// shortened text. The resource text is the building block: the surface, view and stream-output
// functions first write it into a local array, then place it as the first item of their own text.
// Two helpers look formats up in the format table and have a fallback for formats it doesn't
// describe. Nothing is kept between calls.
const char *format_name(pipe_format format) {
    const util_format_desc *d = util_format_get_desc(format);
    return d != nullptr ? d->short_name : "???";
}

// ceil(width / block width) x block bytes; the width itself without a description.
unsigned row_bytes(pipe_format format, uint32_t width) {
    const util_format_desc *d = util_format_get_desc(format);
    if (d == nullptr) return width;
    // A block of fewer than 8 bits divides to 0 bytes and is counted as 1, so the row size doesn't
    // become 0.
    unsigned bytes = d->block_bits / 8 ? d->block_bits / 8 : 1;
    // The sum is made in 64 bits so that a width near the 32-bit limit can't wrap. Width 10 with
    // 4-wide blocks of 16 bytes gives 13 / 4 = 3 blocks, so 48.
    return static_cast<unsigned>((uint64_t{width} + d->block_width - 1) / d->block_width * bytes);
}

}  // namespace

void util_describe_object(char *buf, size_t size, const void *object) {
    if (size > 0) snprintf(buf, size, "pipe_object");
}

void util_describe_resource(char *buf, size_t size, const pipe_resource *r) {
    if (size == 0) return;
    const char *f = format_name(r->format);
    switch (r->target) {
    case PIPE_TARGET_BUFFER:
        // A buffer prints its size in bytes, derived from format and width, and leaves out the
        // format name and last level.
        snprintf(buf, size, "pipe_buffer<%u>", row_bytes(r->format, r->width));
        break;
    case PIPE_TARGET_1D:
        snprintf(buf, size, "pipe_texture1d<%u,%s,%u>", r->width, f, r->last_level);
        break;
    case PIPE_TARGET_2D:
        snprintf(buf, size, "pipe_texture2d<%u,%u,%s,%u>", r->width, r->height, f, r->last_level);
        break;
    case PIPE_TARGET_3D:
        snprintf(buf, size, "pipe_texture3d<%u,%u,%u,%s,%u>", r->width, r->height, r->depth, f,
                 r->last_level);
        break;
    case PIPE_TARGET_CUBE:
        snprintf(buf, size, "pipe_texture_cube<%u,%u,%s,%u>", r->width, r->height, f, r->last_level);
        break;
    case PIPE_TARGET_RECT:
        snprintf(buf, size, "pipe_texture_rect<%u,%u,%s>", r->width, r->height, f);
        break;
    default:
        // A target without a case above still gets a text, with its numeric value.
        snprintf(buf, size, "pipe_martian_resource<%u>", static_cast<unsigned>(r->target));
        break;
    }
}

void util_describe_surface(char *buf, size_t size, const pipe_surface *s) {
    if (size == 0) return;
    // Resource text beyond 127 characters is cut here, whatever the size of the caller's buffer.
    // The texture pointer is read without a check, so it must not be null.
    char res[128];
    util_describe_resource(res, sizeof res, s->texture);
    snprintf(buf, size, "pipe_surface<%s,%u,%u,%u>", res, s->u.tex.level, s->u.tex.first_layer,
             s->u.tex.last_layer);
}

void util_describe_sampler_view(char *buf, size_t size, const pipe_sampler_view *v) {
    if (size == 0) return;
    char res[128];
    util_describe_resource(res, sizeof res, v->texture);
    // The second item is the view's own format, which may differ from the resource's format
    // printed inside the first.
    snprintf(buf, size, "pipe_sampler_view<%s,%s>", res, format_name(v->format));
}

void util_describe_image_view(char *buf, size_t size, const pipe_image_view *v) {
    if (size == 0) return;
    char res[128];
    util_describe_resource(res, sizeof res, v->resource);
    snprintf(buf, size, "pipe_image_view<%s,%s>", res, format_name(v->format));
}

void util_describe_stream_output_target(char *buf, size_t size,
                                        const pipe_stream_output_target *t) {
    if (size == 0) return;
    char res[128];
    util_describe_resource(res, sizeof res, t->buffer);
    snprintf(buf, size, "pipe_stream_output_target<%s,%u,%u>", res, t->buffer_offset,
             t->buffer_size);
}
