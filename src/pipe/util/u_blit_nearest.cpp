// Nearest-filter blits on mapped memory (colour, and depth-stencil between one format): each
// destination pixel takes the source texel under its centre, worked out in integers so that every row and column of a scaled blit
// picks the same texel the rule gives, with no rounding of an interpolated coordinate.
#include <string.h>

#include "pipe/p_context.h"
#include "pipe/util/u_surface.h"
#include "util/unique_buf.h"

namespace {

int64_t floor_div(int64_t a, int64_t b) {  // b > 0
    const int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

// The texel of destination pixel i (counted from the destination box's start) along one axis:
// floor(s0 + (i + 0.5) * sw / dw), in integers as s0 + floor((2i + 1) * sw / (2 dw)). A source
// whose rows run the other way in the caller's space takes the texel below an exact boundary
// in memory, which is the texel above it in that space.
int64_t source_texel(int64_t i, int32_t s0, int32_t sw, int32_t dw, bool flipped) {
    const int64_t num = (2 * i + 1) * int64_t{sw}, den = 2 * int64_t{dw};
    return int64_t{s0} + (flipped ? -floor_div(-num, den) - 1 : floor_div(num, den));
}

uint32_t level_size(uint32_t v, uint32_t level) {
    const uint32_t s = level < 32 ? v >> level : 0;
    return s ? s : 1;
}

bool plain_pixels(const util_format_desc *d) {
    return d != nullptr && d->layout == UTIL_FORMAT_LAYOUT_PLAIN && d->block_width == 1 && d->block_height == 1 &&
           d->block_bits % 8 == 0;
}

bool is_zs(const util_format_desc *d) { return d->colorspace == UTIL_FORMAT_COLORSPACE_ZS; }

// The blit writes every channel of the destination: all colour channels, or every part of a
// depth or stencil format (a part of a combined buffer keeps the other, which is left to the
// drawn blit).
bool covers_destination(const pipe_blit_request *blit) {
    const uint32_t need = util_format_channel_mask(blit->dst.format);
    return (blit->mask & need) == need;
}

enum class row_kind { copy, as_float, as_uint, as_sint };

// How a row of source pixels becomes a row of destination pixels; false where the pair has
// no conversion here.
bool pick_row_kind(const util_format_desc *sd, const util_format_desc *dd, row_kind *kind) {
    const bool su = util_format_test_pure_uint(sd->format), ss = util_format_test_pure_sint(sd->format);
    const bool du = util_format_test_pure_uint(dd->format), ds = util_format_test_pure_sint(dd->format);
    if (util_format_bits_compatible(sd, dd)) {
        *kind = row_kind::copy;
        return true;
    }
    if (su && du) {
        *kind = row_kind::as_uint;
        return sd->unpack_rgba_uint != nullptr && dd->pack_rgba_uint != nullptr;
    }
    if (ss && ds) {
        *kind = row_kind::as_sint;
        return sd->unpack_rgba_sint != nullptr && dd->pack_rgba_sint != nullptr;
    }
    if (su || ss || du || ds) return false;
    *kind = row_kind::as_float;
    return sd->unpack_rgba_float != nullptr && dd->pack_rgba_float != nullptr;
}

// The run [first, last) of the count destination positions whose source texels (texel[])
// fall inside [0, size); the texels grow or shrink steadily, so the ones
// inside form one run.
void inside_run(const int64_t *texel, int32_t count, uint32_t size, int32_t *first, int32_t *last) {
    *first = count;
    *last = count;
    for (int32_t i = 0; i < count; ++i) {
        const bool in = texel[i] >= 0 && texel[i] < int64_t{size};
        if (in && *first == count) *first = i;
        if (!in && *first != count) {
            *last = i;
            return;
        }
    }
}

}  // namespace

bool util_try_blit_nearest_cpu(pipe_context *ctx, const pipe_blit_request *blit) {
    pipe_resource *dst = blit->dst.resource, *src = blit->src.resource;
    if (dst == nullptr || src == nullptr || blit->filter != PIPE_TEX_FILTER_NEAREST || blit->alpha_blend) return false;
    if (!covers_destination(blit) || src->target == PIPE_TARGET_BUFFER || dst->target == PIPE_TARGET_BUFFER ||
        src->nr_samples > 1 || dst->nr_samples > 1)
        return false;
    const pipe_region &s = blit->src.box, &d = blit->dst.box;
    if (s.depth != 1 || d.depth != 1 || d.width <= 0 || d.height <= 0 || s.width == 0 || s.height == 0 || s.z < 0 ||
        d.z < 0)
        return false;
    const util_format_desc *sd = util_format_get_desc(blit->src.format);
    const util_format_desc *dd = util_format_get_desc(blit->dst.format);
    row_kind kind{};
    if (!plain_pixels(sd) || !plain_pixels(dd)) return false;
    if (is_zs(sd) || is_zs(dd)) {
        // Depth and stencil values are copied as they are stored, between one format only.
        if (!is_zs(sd) || !is_zs(dd) || !util_format_bits_compatible(sd, dd)) return false;
        kind = row_kind::copy;
    } else if (!pick_row_kind(sd, dd, &kind)) {
        return false;
    }
    const uint32_t sw = level_size(src->width, blit->src.level), sh = level_size(src->height, blit->src.level);
    const uint32_t dw = level_size(dst->width, blit->dst.level), dh = level_size(dst->height, blit->dst.level);

    // Destination pixels inside the box, the level and the scissor.
    int64_t x0 = d.x > 0 ? d.x : 0, y0 = d.y > 0 ? d.y : 0;
    int64_t x1 = int64_t{d.x} + d.width, y1 = int64_t{d.y} + d.height;
    x1 = x1 < dw ? x1 : dw;
    y1 = y1 < dh ? y1 : dh;
    if (blit->scissor_enable) {
        x0 = x0 > blit->scissor[0] ? x0 : blit->scissor[0];
        y0 = y0 > blit->scissor[1] ? y0 : blit->scissor[1];
        x1 = x1 < blit->scissor[2] ? x1 : blit->scissor[2];
        y1 = y1 < blit->scissor[3] ? y1 : blit->scissor[3];
    }
    if (x0 >= x1 || y0 >= y1) return true;
    const int32_t cols = static_cast<int32_t>(x1 - x0), rows = static_cast<int32_t>(y1 - y0);

    const size_t src_bytes = sd->block_bits / 8, dst_bytes = dd->block_bits / 8;
    const size_t table_bytes = sizeof(int64_t) * static_cast<size_t>(cols + rows);
    const size_t row_bytes = (src_bytes * static_cast<size_t>(cols) + 15) & ~size_t{15};  // staging stays aligned
    const size_t staging_bytes = kind == row_kind::copy ? 0 : 16 * static_cast<size_t>(cols);
    util_unique_buf scratch(util_alloc(table_bytes + row_bytes + staging_bytes));
    if (!scratch) return false;
    int64_t *col_texel = static_cast<int64_t *>(scratch.get());
    int64_t *row_texel = col_texel + cols;
    uint8_t *gathered = reinterpret_cast<uint8_t *>(row_texel + rows);
    void *staging = gathered + row_bytes;
    for (int32_t i = 0; i < cols; ++i) col_texel[i] = source_texel(x0 + i - d.x, s.x, s.width, d.width, false);
    for (int32_t j = 0; j < rows; ++j)
        row_texel[j] = source_texel(y0 + j - d.y, s.y, s.height, d.height, blit->src_flipped != 0);
    // Pixels whose texel lies outside the source level are left as they are.
    int32_t cx0 = 0, cx1 = 0, cy0 = 0, cy1 = 0;
    inside_run(col_texel, cols, sw, &cx0, &cx1);
    inside_run(row_texel, rows, sh, &cy0, &cy1);
    if (cx0 >= cx1 || cy0 >= cy1) return true;

    const pipe_region src_box{0, 0, s.z, static_cast<int32_t>(sw), static_cast<int32_t>(sh), 1};
    pipe_mapping *src_map = nullptr;
    const uint8_t *from = static_cast<const uint8_t *>(
        ctx->map_resource(ctx, src, blit->src.level, PIPE_MAP_READ, &src_box, &src_map));
    if (from == nullptr) return true;
    const int32_t out_w = cx1 - cx0;
    const pipe_region dst_box{static_cast<int32_t>(x0) + cx0, static_cast<int32_t>(y0) + cy0, d.z, out_w, cy1 - cy0, 1};
    pipe_mapping *dst_map = nullptr;
    uint8_t *to = static_cast<uint8_t *>(ctx->map_resource(ctx, dst, blit->dst.level, PIPE_MAP_WRITE, &dst_box, &dst_map));
    if (to != nullptr) {
        for (int32_t j = cy0; j < cy1; ++j) {
            const uint8_t *src_row = from + static_cast<size_t>(row_texel[j]) * src_map->stride;
            for (int32_t i = cx0; i < cx1; ++i)
                memcpy(gathered + (i - cx0) * src_bytes, src_row + static_cast<size_t>(col_texel[i]) * src_bytes,
                       src_bytes);
            uint8_t *out = to + static_cast<size_t>(j - cy0) * dst_map->stride;
            const unsigned n = static_cast<unsigned>(out_w);
            switch (kind) {
            case row_kind::copy: memcpy(out, gathered, dst_bytes * n); break;
            case row_kind::as_float:
                sd->unpack_rgba_float(static_cast<float *>(staging), 0, gathered, 0, n, 1);
                dd->pack_rgba_float(out, 0, static_cast<const float *>(staging), 0, n, 1);
                break;
            case row_kind::as_uint:
                sd->unpack_rgba_uint(static_cast<uint32_t *>(staging), 0, gathered, 0, n, 1);
                dd->pack_rgba_uint(out, 0, static_cast<const uint32_t *>(staging), 0, n, 1);
                break;
            case row_kind::as_sint:
                sd->unpack_rgba_sint(static_cast<int32_t *>(staging), 0, gathered, 0, n, 1);
                dd->pack_rgba_sint(out, 0, static_cast<const int32_t *>(staging), 0, n, 1);
                break;
            }
        }
        ctx->unmap_resource(ctx, dst_map);
    }
    ctx->unmap_resource(ctx, src_map);
    return true;
}
