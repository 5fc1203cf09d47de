// The in-memory display target.
#include "pipe/display/display_memory.h"

#include <string.h>

#include <new>

#include "pipe/format/u_format.h"
#include "util/aligned_memory.h"

// Keeps display targets in heap memory and shows them by copying pixels into an image the caller
// can read. Creating a target allocates zeroed, row-aligned pixels; mapping hands out that same
// memory, so whatever is written there is what the next show copies. The ops record carries the
// live target and map counts and the default image, so it must outlive its targets.
struct display_target {
    pipe_format format;
    uint32_t width;
    uint32_t height;
    uint32_t stride;
    uint32_t map_count;
    uint8_t *pixels;
};

namespace {

// Valid because base is the first member of display_memory_ops, so ops must come from
// display_memory_create.
display_memory_ops *self(display_target_ops *ops) { return reinterpret_cast<display_memory_ops *>(ops); }

// Only the formats a window can show: 32-bit BGRA with or without alpha.
bool memory_format_supported(display_target_ops *, uint32_t, pipe_format format) {
    return format == PIPE_FORMAT_B8G8R8A8_UNORM || format == PIPE_FORMAT_B8G8R8X8_UNORM;
}

display_target *memory_create_target(display_target_ops *ops, uint32_t bind, pipe_format format,
                                     uint32_t width, uint32_t height, uint32_t alignment,
                                     uint32_t *stride) {
    // The size limit also keeps the row arithmetic below in 32 bits: 16384 * 4 is 65536.
    if (!memory_format_supported(ops, bind, format) || width == 0 || height == 0 ||
        width > 16384 || height > 16384)
        return nullptr;
    // The rounding mask works only for powers of two, so 0, 8 or 48 become 64. At 64, a width of
    // 100 gives 400 bytes, padded to a stride of 448.
    if (alignment < 16 || (alignment & (alignment - 1))) alignment = 64;
    auto *t = new (std::nothrow) display_target{};
    if (!t) return nullptr;
    // Rows padded to the alignment so that every row starts aligned.
    const uint32_t row = (width * 4 + alignment - 1) & ~(alignment - 1);
    t->pixels = static_cast<uint8_t *>(util_aligned_zalloc(size_t(row) * height, alignment));
    if (!t->pixels) {
        delete t;
        return nullptr;
    }
    t->format = format;
    t->width = width;
    t->height = height;
    t->stride = row;
    if (stride) *stride = row;
    ++self(ops)->live_targets;
    return t;
}

void memory_destroy_target(display_target_ops *ops, display_target *t) {
    if (!t) return;
    util_aligned_free(t->pixels);
    delete t;
    --self(ops)->live_targets;
}

void *memory_map_target(display_target_ops *ops, display_target *t, uint32_t) {
    ++t->map_count;
    ++self(ops)->live_maps;
    return t->pixels;
}

void memory_unmap_target(display_target_ops *ops, display_target *t) {
    // An unmatched unmap is ignored, which keeps the unsigned counts from wrapping below zero.
    if (t->map_count == 0) return;
    --t->map_count;
    --self(ops)->live_maps;
}

void memory_show_target(display_target_ops *ops, display_target *t, void *window_private,
                        const pipe_region *sub_rect) {
    display_memory_image *img =
        window_private ? static_cast<display_memory_image *>(window_private) : &self(ops)->shown;
    // Storage is reset only when the size differs, so a partial show leaves earlier pixels in
    // place around the rectangle.
    if (img->width != t->width || img->height != t->height || img->pixels.size() != size_t(t->width) * t->height * 4) {
        img->width = t->width;
        img->height = t->height;
        img->pixels.assign(size_t(t->width) * t->height * 4, 0);
    }
    img->format = t->format;
    // The sub-rectangle is cut to the target; without one the whole target is copied.
    int32_t x0 = 0, y0 = 0, x1 = int32_t(t->width), y1 = int32_t(t->height);
    if (sub_rect) {
        x0 = sub_rect->x > 0 ? sub_rect->x : 0;
        y0 = sub_rect->y > 0 ? sub_rect->y : 0;
        // Summed in 64 bits so a far edge cannot overflow. With x = -10 and width 30, x0 is 0 and
        // rx is 20, so 20 pixels per row are copied.
        const int64_t rx = int64_t(sub_rect->x) + sub_rect->width, ry = int64_t(sub_rect->y) + sub_rect->height;
        if (rx < x1) x1 = int32_t(rx);
        if (ry < y1) y1 = int32_t(ry);
    }
    // Testing x0 < x1 keeps a rectangle outside the target from turning a negative width into a
    // huge size.
    for (int32_t y = y0; y < y1 && x0 < x1; ++y)
        memcpy(&img->pixels[(size_t(y) * t->width + x0) * 4], t->pixels + size_t(y) * t->stride + size_t(x0) * 4,
               size_t(x1 - x0) * 4);
    ++img->shows;
}

display_target *memory_target_from_handle(display_target_ops *, const pipe_resource *, void *, uint32_t *) {
    return nullptr;
}
bool memory_target_get_handle(display_target_ops *, display_target *, void **) { return false; }

void memory_destroy(display_target_ops *ops) { delete self(ops); }

}  // namespace

display_memory_ops *display_memory_create() {
    // The empty braces zero the live counts, which have no initialisers of their own.
    auto *ops = new (std::nothrow) display_memory_ops{};
    if (!ops) return nullptr;
    ops->base.create_target = memory_create_target;
    ops->base.destroy = memory_destroy;
    ops->base.destroy_target = memory_destroy_target;
    ops->base.format_supported = memory_format_supported;
    ops->base.map_target = memory_map_target;
    ops->base.unmap_target = memory_unmap_target;
    ops->base.show_target = memory_show_target;
    ops->base.target_from_handle = memory_target_from_handle;
    ops->base.target_get_handle = memory_target_get_handle;
    return ops;
}
