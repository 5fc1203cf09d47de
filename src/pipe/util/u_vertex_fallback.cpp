// The vertex fallback: element records cached by attribute list, the caller's and the
// driver's vertex-buffer slots, and the per-draw translation into spare slots and uploads.
#include "pipe/util/u_vertex_fallback.h"

#include <stdlib.h>
#include <string.h>

#include <bit>

#include "pipe/draw/translate.h"
#include "pipe/p_context.h"
#include "pipe/p_driver.h"
#include "pipe/p_refcount.h"
#include "pipe/util/cso_cache.h"
#include "pipe/util/u_draw.h"
#include "pipe/util/u_transfer.h"
#include "pipe/util/u_uploader.h"

namespace {

constexpr int kOutOfMemory = -3;
// Marks a kind without a slot. Slot 0 is valid, so zeroed memory cannot stand for none; slot
// numbers lie below 32 and never equal this value.
constexpr uint32_t kNoSlot = 0xFFFFFFFFu;

// Each family's formats by channel count; a format the driver cannot fetch is read as the
// 32-bit float format with as many channels.
constexpr pipe_format kFloat32[4] = {PIPE_FORMAT_R32_FLOAT, PIPE_FORMAT_R32G32_FLOAT,
                                     PIPE_FORMAT_R32G32B32_FLOAT, PIPE_FORMAT_R32G32B32A32_FLOAT};
// FAMILY(16, UNORM) lists the R16, R16G16, R16G16B16 and R16G16B16A16 UNORM formats, so column c
// holds the format with c + 1 channels.
#define FAMILY(a, b)                                                                           \
    {PIPE_FORMAT_R##a##_##b, PIPE_FORMAT_R##a##G##a##_##b, PIPE_FORMAT_R##a##G##a##B##a##_##b, \
     PIPE_FORMAT_R##a##G##a##B##a##A##a##_##b}
// Columns line up with kFloat32, which the probe relies on to swap a format for one of equal
// channel count. The 32-bit float formats are absent, so a replacement is never itself replaced.
constexpr pipe_format kFallbackFamilies[][4] = {
    FAMILY(32, FIXED),    FAMILY(16, FLOAT),    FAMILY(64, FLOAT),    FAMILY(32, UNORM),
    FAMILY(32, SNORM),    FAMILY(32, USCALED),  FAMILY(32, SSCALED),  FAMILY(16, UNORM),
    FAMILY(16, SNORM),    FAMILY(16, USCALED),  FAMILY(16, SSCALED),  FAMILY(8, UNORM),
    FAMILY(8, SNORM),     FAMILY(8, USCALED),   FAMILY(8, SSCALED),
};
#undef FAMILY

uint32_t bit(uint32_t slot) { return 1u << slot; }
uint32_t lowest_slot(uint32_t mask) { return static_cast<uint32_t>(std::countr_zero(mask)); }
// The shift runs in 64 bits so that a count of 32 gives a full mask; first 2 and count 3 give 7 <<
// 2 = 0x1C.
uint32_t range_mask(uint32_t first, uint32_t count) {
    return static_cast<uint32_t>(((uint64_t{1} << count) - 1) << first);
}
uint32_t align4(uint32_t v) { return (v + 3u) & ~3u; }

// Never 0: formats out of range, without a description or with blocks under 8 bits count as one
// byte, so sizes and read ranges stay positive.
uint32_t block_bytes(pipe_format format) {
    const util_format_desc *desc = format < PIPE_FORMAT_COUNT ? util_format_get_desc(format) : nullptr;
    uint32_t bytes = desc != nullptr ? desc->block_bits / 8 : 0;
    return bytes > 0 ? bytes : 1;
}

// Offset and stride are left alone; a slot counts as empty by its two pointers only.
void clear_binding(pipe_vertex_buffer_binding *b) {
    pipe_resource_set_ref(&b->buffer, nullptr);
    b->user_buffer = nullptr;
}

// ---- Element records ----

void free_elements(pipe_context *context, void *object) {
    auto *e = static_cast<u_vertex_fallback_elements *>(object);
    if (e == nullptr) return;
    if (e->driver_layout != nullptr) context->free_vertex_layout(context, e->driver_layout);
    free(e);
}

// Tells the trim which records to spare; data is the fallback registered with the trim callback in
// u_vertex_fallback_new.
bool elements_in_use(cso_state_kind, const void *object, void *data) {
    const auto *fb = static_cast<const u_vertex_fallback *>(data);
    return object == fb->elements || object == fb->saved_elements;
}

// The current and saved records survive a trim: the driver may hold their layouts.
void trim_elements(cso_chained_hash *table, cso_state_kind kind, int32_t max_size, void *data) {
    cso_state_cache_trim_sparing(table, kind, max_size, elements_in_use, data);
}

// Sorts the attribute list into per-buffer masks that later draws combine with the slot masks. For
// example, two attributes reading buffer 0, one of them in need of conversion, set bit 0 in both
// incompatible_any and compatible_any, so neither of the _all masks has it: the buffer must be
// translated and also reach the driver as it is.
u_vertex_fallback_elements *create_elements(u_vertex_fallback *fb, uint32_t count,
                                            const pipe_vertex_attribute *attributes) {
    auto *e = static_cast<u_vertex_fallback_elements *>(calloc(1, sizeof(u_vertex_fallback_elements)));
    if (e == nullptr) return nullptr;
    const bool aligned_offsets = !(fb->caps.flags & U_VERTEX_UNALIGNED_ELEMENT_OFFSETS);
    pipe_vertex_attribute driver_list[PIPE_MAX_ATTRIBS];
    e->count = count;
    for (uint32_t i = 0; i < count; ++i) {
        const pipe_vertex_attribute &a = attributes[i];
        e->attributes[i] = a;
        driver_list[i] = a;
        const uint32_t s = bit(a.vertex_buffer_index & 31u);
        // The caller's size is kept for upload_buffers, which copies source bytes; native_sizes
        // serves the translated layout.
        e->source_sizes[i] = block_bytes(a.src_format);
        e->used_mask |= s;
        if (a.instance_divisor == 0) e->per_vertex_mask |= s;
        const pipe_format native = a.src_format < PIPE_FORMAT_COUNT ? fb->caps.format_map[a.src_format]
                                                                    : a.src_format;
        driver_list[i].src_format = native;
        e->native_formats[i] = native;
        e->native_sizes[i] = block_bytes(native);
        // A format swap, or an offset off a 4-byte boundary where the driver needs one, sends the
        // element through translation.
        if (native != a.src_format || (aligned_offsets && a.src_offset % 4 != 0)) {
            e->incompatible_elements |= bit(i);
            e->incompatible_any |= s;
        } else {
            e->compatible_any |= s;
        }
        // Sizes rounded up to 4 keep the running output offsets in translate_begin aligned: a
        // 6-byte element takes 8, so the next starts at a multiple of 4.
        if (aligned_offsets) {
            e->native_sizes[i] = align4(e->native_sizes[i]);
            driver_list[i].src_offset = align4(a.src_offset);
        }
    }
    e->compatible_all = e->used_mask & ~e->incompatible_any;
    // Buffers read by converted elements only; their driver slots are free for translated data,
    // and caller memory behind them needs no separate upload.
    e->incompatible_all = e->used_mask & ~e->compatible_any;
    e->driver_layout = fb->context->new_vertex_layout(fb->context, count, driver_list);
    return e;
}

// ---- Driver slots ----

// Gives the driver slot what the caller's binding allows as it stands: its resource when the
// driver can read it, nothing when the slot is misaligned or in caller memory the driver
// cannot read. Answers the slot's bit for the misaligned and user masks.
void link_driver_slot(u_vertex_fallback *fb, uint32_t s, uint32_t *misaligned, uint32_t *user) {
    const pipe_vertex_buffer_binding &c = fb->caller_slots[s];
    pipe_vertex_buffer_binding &d = fb->driver_slots[s];
    // The stride is copied even when the slot ends up empty, since upload_buffers later sets only
    // the buffer and its offset.
    d.buffer_offset = c.buffer_offset;
    d.stride = c.stride;
    const uint32_t flags = fb->caps.flags;
    // The first matching case wins: misaligned caller memory gets only the misaligned bit and is
    // read by translation, not upload. A driver that needs aligned strides has stride 6 turned
    // away here, since 6 % 4 is 2.
    if (c.buffer == nullptr && c.user_buffer == nullptr) {
        clear_binding(&d);
    } else if ((!(flags & U_VERTEX_UNALIGNED_BUFFER_OFFSETS) && c.buffer_offset % 4 != 0) ||
               (!(flags & U_VERTEX_UNALIGNED_STRIDES) && c.stride % 4 != 0)) {
        clear_binding(&d);
        *misaligned |= bit(s);
    } else if (c.user_buffer != nullptr && !(flags & U_VERTEX_USER_BUFFERS)) {
        clear_binding(&d);
        *user |= bit(s);
    } else {
        pipe_resource_set_ref(&d.buffer, c.buffer);
        d.user_buffer = c.user_buffer;
    }
}

void send_vertex_buffers(u_vertex_fallback *fb) {
    // The driver gets one run from the lowest to the highest dirty slot, clean ones between
    // included. Dirty mask 0b10100 gives first 2 and count 32 - 27 - 2 = 3. With nothing dirty,
    // count is 0.
    const uint32_t dirty = fb->dirty_mask;
    const uint32_t first = dirty != 0 ? lowest_slot(dirty) : 0;
    const uint32_t count = dirty != 0 ? 32u - static_cast<uint32_t>(std::countl_zero(dirty)) - first : 0;
    fb->context->bind_vertex_buffers(fb->context, first, count, fb->driver_slots + first);
    fb->dirty_mask = 0;
}

// ---- Index data ----

// The count indices from start on, in caller memory or a read mapping (released by the
// caller); null when there are none or they lie outside the index buffer.
const void *map_indices(u_vertex_fallback *fb, uint32_t start, uint32_t count, pipe_mapping **mapping) {
    const pipe_index_binding &ib = fb->index;
    *mapping = nullptr;
    // Computed in 64 bits so that the sums cannot wrap: offset 4, start 3 and 2-byte indices give
    // byte 10. Once the range is known to end inside the buffer, the casts below lose nothing.
    const uint64_t first = ib.offset + uint64_t{start} * ib.index_size;
    const uint64_t bytes = uint64_t{count} * ib.index_size;
    // Caller memory comes without a size, so its range is the caller's to get right. The mapping
    // stays null here, which is why callers test it before they unmap.
    if (ib.user_buffer != nullptr) return static_cast<const uint8_t *>(ib.user_buffer) + first;
    if (ib.buffer == nullptr || bytes == 0 || first + bytes > ib.buffer->width) return nullptr;
    return util_map_buffer_range(fb->context, ib.buffer, static_cast<uint32_t>(first),
                                 static_cast<uint32_t>(bytes), PIPE_MAP_READ, mapping);
}

template <typename T>
void scan_bounds(const T *indices, uint32_t count, bool restart, uint32_t restart_index,
                 uint32_t *lo, uint32_t *hi) {
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t v = indices[i];
        // Indices are widened to 32 bits before the comparison, so restart_index has to be given
        // at index width: 0xFFFF for 16-bit indices, not 0xFFFFFFFF.
        if (restart && v == restart_index) continue;
        if (v < *lo) *lo = v;
        if (v > *hi) *hi = v;
    }
}

// Smallest and largest index of the draw (restart indices skipped); false when the indices
// cannot be read. No index other than restart ones leaves lo above hi.
bool index_bounds(u_vertex_fallback *fb, const pipe_draw_request &r, uint32_t *lo, uint32_t *hi) {
    const uint32_t size = fb->index.index_size;
    // Other index sizes are not scanned; the draw then counts as reading vertex 0 only.
    if (size != 1 && size != 2 && size != 4) {
        *lo = *hi = 0;
        return true;
    }
    *lo = 0xFFFFFFFFu;
    *hi = 0;
    if (r.count == 0) return true;
    pipe_mapping *mapping;
    const void *p = map_indices(fb, r.start, r.count, &mapping);
    if (p == nullptr) return false;
    const bool restart = r.primitive_restart != 0;
    if (size == 1) scan_bounds(static_cast<const uint8_t *>(p), r.count, restart, r.restart_index, lo, hi);
    else if (size == 2) scan_bounds(static_cast<const uint16_t *>(p), r.count, restart, r.restart_index, lo, hi);
    else scan_bounds(static_cast<const uint32_t *>(p), r.count, restart, r.restart_index, lo, hi);
    if (mapping != nullptr) fb->context->unmap_resource(fb->context, mapping);
    return true;
}

// Scanning indices takes time, so bounds are wanted only when a slot that advances per vertex has
// to be copied or converted. Instance and stride-0 slots have ranges that do not depend on the
// indices.
bool needs_index_bounds(const u_vertex_fallback *fb) {
    const u_vertex_fallback_elements *e = fb->elements;
    return ((e->incompatible_any | fb->misaligned_mask | fb->user_mask) & e->per_vertex_mask &
            e->used_mask & fb->nonzero_stride_mask) != 0;
}

// Whether some per-vertex buffer goes to the driver as it stands (unrolling would copy it).
bool has_untouched_buffers(const u_vertex_fallback *fb) {
    // Tests compatible_all because a buffer with even one converted element is read by translation
    // anyway.
    const u_vertex_fallback_elements *e = fb->elements;
    return (~fb->misaligned_mask & ~fb->user_mask & e->per_vertex_mask & e->compatible_all &
            e->used_mask & fb->nonzero_stride_mask) != 0;
}

// ---- Translation ----

struct kind_range {
    // First vertex or instance to convert and how many; translate_buffers needs number to be at
    // least 1 because it uses number - 1.
    uint32_t start, number;
};

struct draw_range {
    uint32_t start, count, min_index;  // the draw's indices when unrolling
};

// Converts one kind's slots into one uploaded slice bound at the kind's slot.
int translate_buffers(u_vertex_fallback *fb, const translate_desc &desc, uint32_t kind_mask,
                      uint32_t kind_slot, kind_range range, const draw_range &draw, bool unroll) {
    translate *tr = translate_cache_find(fb->translators, &desc);
    if (tr == nullptr) return kOutOfMemory;
    pipe_context *ctx = fb->context;
    pipe_mapping *mappings[PIPE_MAX_VERTEX_BUFFERS] = {};
    int status = 0;
    for (uint32_t mask = kind_mask; mask != 0 && status == 0; mask &= mask - 1) {
        const uint32_t s = lowest_slot(mask);
        const pipe_vertex_buffer_binding &vb = fb->caller_slots[s];
        // Bytes one vertex of this slot spans for the kind's elements.
        uint64_t need = 0;
        // Elements at offset 0 with 12 bytes and at offset 12 with 4 bytes give need = 16. That
        // can be less than the stride, so the last vertex may end before a full stride does.
        for (uint32_t i = 0; i < desc.nr_elements; ++i) {
            const translate_element &el = desc.element[i];
            if (el.input_buffer != s) continue;
            const uint64_t end = uint64_t{el.input_offset} + block_bytes(el.input_format);
            if (end > need) need = end;
        }
        // Moves the source to the draw's first vertex or instance, so the linear run can start at
        // 0.
        const uint64_t offset = vb.buffer_offset + uint64_t{vb.stride} * range.start;
        const uint8_t *source = nullptr;
        uint32_t max_index = 0xFFFFFFFFu;
        // Caller memory has no known length, so max_index stays at its largest value for it.
        if (vb.user_buffer != nullptr) {
            source = static_cast<const uint8_t *>(vb.user_buffer) + offset;
        } else if (vb.buffer != nullptr && offset < vb.buffer->width) {
            // Only the bytes the kind's vertices span, cut at the end of the resource; reads
            // past the last whole vertex read that vertex again.
            uint64_t length = uint64_t{vb.stride} * (range.number - 1) + need;
            // Stride 32, 10 vertices and need 16 ask for 304 bytes. If only 200 remain, last
            // becomes (200 - 16) / 32 = 5, so vertices 6 to 9 repeat vertex 5.
            if (length > vb.buffer->width - offset) length = vb.buffer->width - offset;
            if (length < need) {
                status = kOutOfMemory;
                break;
            }
            source = static_cast<const uint8_t *>(util_map_buffer_range(
                ctx, vb.buffer, static_cast<uint32_t>(offset), static_cast<uint32_t>(length),
                PIPE_MAP_READ, &mappings[s]));
            if (source == nullptr) {
                status = kOutOfMemory;
                break;
            }
            const uint64_t last = vb.stride != 0 ? (length - need) / vb.stride : 0;
            max_index = static_cast<uint32_t>(last < 0xFFFFFFFFu ? last : 0xFFFFFFFFu);
            // Unrolling passes the draw's own indices, which start at min_index, so the limit
            // moves up by it; a sum that wraps becomes the largest value.
            if (unroll) max_index = max_index + draw.min_index < max_index ? 0xFFFFFFFFu : max_index + draw.min_index;
        } else {
            status = kOutOfMemory;  // nothing to read: the draw cannot be made
            break;
        }
        // The source already points at vertex min_index + index_bias. With stride 16, no buffer
        // offset, min_index 1000 and bias 5 it stands at byte 16080; moved back by 16000, index
        // 1000 reads byte 16080 again. The step is done on integers because the result may point
        // before the mapping.
        if (unroll) {
            // Indices address the buffer from its start: move back by the smallest one.
            source = reinterpret_cast<const uint8_t *>(reinterpret_cast<uintptr_t>(source) -
                                                       uintptr_t{vb.stride} * draw.min_index);
        }
        tr->set_buffer(tr, s, source, vb.stride, max_index, max_index);
    }

    uint32_t out_offset = 0;
    pipe_resource *out_buffer = nullptr;
    if (status == 0) {
        void *out = nullptr;
        // Unrolling writes one vertex per index, repeats included; the linear run writes each
        // vertex of the range once.
        const uint32_t number = unroll ? draw.count : range.number;
        const uint64_t size = uint64_t{desc.output_stride} * number;
        // Passed as the smallest slice offset, so that subtracting it afterwards cannot go below
        // zero. With output stride 16 and start 100, skip is 1600: a slice at 4096 is bound at
        // 2496, and vertex 100 reads byte 4096.
        const uint64_t skip = unroll ? 0 : uint64_t{desc.output_stride} * range.start;
        if (size + skip > 0xFFFFFFFFu) {
            status = kOutOfMemory;
        } else {
            status = util_uploader_alloc(fb->uploader, static_cast<uint32_t>(skip),
                                         static_cast<uint32_t>(size), &out_offset, &out_buffer, &out);
        }
        if (status == 0 && unroll) {
            pipe_mapping *index_mapping;
            const void *indices = map_indices(fb, draw.start, draw.count, &index_mapping);
            if (indices == nullptr) {
                status = kOutOfMemory;
            } else {
                switch (fb->index.index_size) {
                case 4: tr->run_indexed32(tr, static_cast<const uint32_t *>(indices), draw.count, 0, 0, out); break;
                case 2: tr->run_indexed16(tr, static_cast<const uint16_t *>(indices), draw.count, 0, 0, out); break;
                default: tr->run_indexed8(tr, static_cast<const uint8_t *>(indices), draw.count, 0, 0, out); break;
                }
                if (index_mapping != nullptr) ctx->unmap_resource(ctx, index_mapping);
            }
        } else if (status == 0) {
            tr->run_linear(tr, 0, number, 0, 0, out);
            // Vertex numbers of the draw address the slice.
            out_offset -= static_cast<uint32_t>(skip);
        }
    }
    // Reached on success and failure alike, so source mappings taken before a break are released
    // too.
    for (pipe_mapping *m : mappings)
        if (m != nullptr) ctx->unmap_resource(ctx, m);
    if (status == 0) {
        pipe_vertex_buffer_binding &d = fb->driver_slots[kind_slot];
        // The slot takes its own reference; the one from the uploader is dropped below in either
        // case.
        pipe_resource_set_ref(&d.buffer, out_buffer);
        d.user_buffer = nullptr;
        d.buffer_offset = out_offset;
        d.stride = desc.output_stride;
    }
    pipe_resource_set_ref(&out_buffer, nullptr);
    return status;
}

// Gives the kind slots back to the caller's bindings and marks them for sending.
void release_kind_slots(u_vertex_fallback *fb) {
    // The answers are dropped: the caller's bindings have not changed, so the fallback's own masks
    // already hold these bits.
    uint32_t misaligned = 0, user = 0;
    for (uint32_t &slot : fb->kind_slots) {
        if (slot == kNoSlot) continue;
        link_driver_slot(fb, slot, &misaligned, &user);
        fb->dirty_mask |= bit(slot);
        slot = kNoSlot;
    }
}

// Sorts the translated attributes into vertex, instance and constant kinds, gives each kind in use
// a spare driver slot, converts its data and binds a substitute layout that reads from those
// slots. The elements field keeps the caller's record, from which translate_end restores the
// layout. A failure after slots were assigned gives them back before returning.
int translate_begin(u_vertex_fallback *fb, const kind_range ranges[U_VERTEX_KIND_COUNT],
                    const draw_range &draw, bool unroll) {
    const u_vertex_fallback_elements *e = fb->elements;
    const uint32_t misaligned = fb->misaligned_mask & e->used_mask;
    uint32_t mask[U_VERTEX_KIND_COUNT] = {};
    for (uint32_t i = 0; i < e->count; ++i) {
        const pipe_vertex_attribute &a = e->attributes[i];
        const uint32_t b = bit(a.vertex_buffer_index & 31u);
        const bool needs = (e->incompatible_elements & bit(i)) || (misaligned & b);
        // Stride 0 is tested before the divisor, since such a buffer supplies one value whatever
        // the divisor is.
        if (fb->caller_slots[a.vertex_buffer_index & 31u].stride == 0) {
            if (needs) mask[U_VERTEX_KIND_CONSTANT] |= b;
        } else if (a.instance_divisor != 0) {
            if (needs) mask[U_VERTEX_KIND_INSTANCE] |= b;
        } else if (needs || unroll) {
            // Unrolling renumbers the vertices, so compatible per-vertex buffers must be converted
            // too; constants and instance data do not depend on vertex numbers.
            mask[U_VERTEX_KIND_VERTEX] |= b;
        }
    }

    // Free slots: ones only translated attributes read, empty ones and misaligned ones.
    uint32_t candidates = e->incompatible_all | ~fb->enabled_mask | misaligned;
    uint32_t slots[U_VERTEX_KIND_COUNT] = {kNoSlot, kNoSlot, kNoSlot};
    for (uint32_t k = 0; k < U_VERTEX_KIND_COUNT; ++k) {
        if (mask[k] == 0) continue;
        // Nothing has been recorded in kind_slots yet, so this return leaves the driver slots as
        // they were.
        if (candidates == 0) return kOutOfMemory;
        slots[k] = lowest_slot(candidates);
        // Clears the bit just taken so that the next kind gets another slot: candidates 0b0110
        // give slot 1, then slot 2.
        candidates &= candidates - 1;
    }
    for (uint32_t k = 0; k < U_VERTEX_KIND_COUNT; ++k) {
        fb->kind_slots[k] = slots[k];
        if (slots[k] != kNoSlot) fb->dirty_mask |= bit(slots[k]);
    }

    translate_desc desc[U_VERTEX_KIND_COUNT] = {};
    // Remember each attribute's kind and place in the packed vertex for the substitute list, which
    // is built after the data is converted.
    uint32_t kind_of[PIPE_MAX_ATTRIBS], output_offset[PIPE_MAX_ATTRIBS];
    for (uint32_t i = 0; i < e->count; ++i) {
        const pipe_vertex_attribute &a = e->attributes[i];
        const uint32_t b = bit(a.vertex_buffer_index & 31u);
        kind_of[i] = kNoSlot;
        // Attributes that need no conversion keep their own slot, and kind_of stays kNoSlot for
        // them.
        if (!(e->incompatible_elements & bit(i)) && !(misaligned & b) &&
            !(unroll && (mask[U_VERTEX_KIND_VERTEX] & b)))
            continue;
        uint32_t k = 0;
        while (k < U_VERTEX_KIND_COUNT && !(mask[k] & b)) ++k;
        // The element's input offset has 24 bits.
        if (k == U_VERTEX_KIND_COUNT || a.src_offset >= (1u << 24)) {
            release_kind_slots(fb);
            return kOutOfMemory;
        }
        translate_desc &d = desc[k];
        translate_element &el = d.element[d.nr_elements++];
        el.kind = TRANSLATE_ELEMENT_ATTRIBUTE;
        el.input_format = a.src_format;
        el.output_format = e->native_formats[i];
        el.input_buffer = a.vertex_buffer_index & 31u;
        el.input_offset = a.src_offset;
        // The source is stepped row by row; the divisor goes into the substitute layout instead,
        // where the driver applies it.
        el.instance_divisor = 0;
        // Elements are packed in list order: native sizes 12 and 8 give offsets 0 and 12 and a
        // stride of 20.
        el.output_offset = d.output_stride;
        kind_of[i] = k;
        output_offset[i] = d.output_stride;
        d.output_stride += e->native_sizes[i];
    }

    for (uint32_t k = 0; k < U_VERTEX_KIND_COUNT; ++k) {
        if (desc[k].nr_elements == 0) continue;
        const int status = translate_buffers(fb, desc[k], mask[k], slots[k], ranges[k], draw,
                                             unroll && k == U_VERTEX_KIND_VERTEX);
        if (status != 0) {
            release_kind_slots(fb);
            return status;
        }
        // One converted vertex serves the whole draw, so the stride that translate_buffers set is
        // replaced by 0.
        if (k == U_VERTEX_KIND_CONSTANT) fb->driver_slots[slots[k]].stride = 0;
    }

    for (uint32_t i = 0; i < e->count; ++i) {
        const pipe_vertex_attribute &a = e->attributes[i];
        if (kind_of[i] == kNoSlot) {
            fb->substitute[i] = a;
            continue;
        }
        fb->substitute[i] = {output_offset[i], a.instance_divisor, slots[kind_of[i]], e->native_formats[i]};
    }
    // Besides finding the record, this call binds its driver layout when it differs from the
    // current one. It comes last, so the earlier failures have no layout to undo.
    if (u_vertex_fallback_find_elements(fb, e->count, fb->substitute) == nullptr) {
        release_kind_slots(fb);
        return kOutOfMemory;
    }
    // Set only once every step has succeeded. While it holds, upload_buffers reads the substitute
    // list and the draw owes a call to translate_end.
    fb->translating = true;
    return 0;
}

// Only the layout goes to the driver at once; the restored slots are marked dirty and sent by a
// later draw.
void translate_end(u_vertex_fallback *fb) {
    fb->context->use_vertex_layout(fb->context, fb->elements->driver_layout);
    fb->translating = false;
    release_kind_slots(fb);
}

// Copies the caller-memory vertices the draw reads into uploaded buffers.
int upload_buffers(u_vertex_fallback *fb, uint32_t start_vertex, uint32_t vertex_count,
                   uint32_t first_instance, uint32_t instance_count) {
    const u_vertex_fallback_elements *e = fb->elements;
    // While translating, the substitute list shows which caller slots are still read directly.
    const pipe_vertex_attribute *list = fb->translating ? fb->substitute : e->attributes;
    uint64_t begin[PIPE_MAX_VERTEX_BUFFERS], end[PIPE_MAX_VERTEX_BUFFERS];
    uint32_t have = 0;
    for (uint32_t i = 0; i < e->count; ++i) {
        const uint32_t s = list[i].vertex_buffer_index & 31u;
        const pipe_vertex_buffer_binding &vb = fb->caller_slots[s];
        // A kind slot's driver side holds the converted slice while caller_slots still shows the
        // caller's buffer, so uploading there would replace the slice.
        if (s == fb->kind_slots[0] || s == fb->kind_slots[1] || s == fb->kind_slots[2] ||
            vb.user_buffer == nullptr)
            continue;
        uint64_t first = uint64_t{vb.buffer_offset} + list[i].src_offset;
        uint64_t size = e->source_sizes[i];
        const uint32_t d = list[i].instance_divisor;
        if (vb.stride == 0) {
            // One element serves every vertex.
        } else if (d > 0) {
            first += uint64_t{vb.stride} * first_instance;
            // Instances within one divisor step share an element, so the count is rounded up: 10
            // instances with divisor 4 read 3 elements, which adds 2 strides to size.
            size += uint64_t{vb.stride} * ((uint64_t{instance_count} + d - 1) / d - 1);
        } else {
            // A count of 0 has no last vertex, and vertex_count - 1 would wrap.
            if (vertex_count == 0) continue;
            first += uint64_t{vb.stride} * start_vertex;
            size += uint64_t{vb.stride} * (vertex_count - 1);
        }
        if (!(have & bit(s))) {
            begin[s] = first;
            end[s] = first + size;
            have |= bit(s);
        } else {
            // Attributes interleaved in one buffer share one copy: ranges 0 to 112 and 12 to 116
            // merge into 0 to 116.
            if (first < begin[s]) begin[s] = first;
            if (first + size > end[s]) end[s] = first + size;
        }
    }
    for (; have != 0; have &= have - 1) {
        const uint32_t s = lowest_slot(have);
        if (end[s] > 0xFFFFFFFFu) return kOutOfMemory;
        const uint32_t start = static_cast<uint32_t>(begin[s]);
        const uint32_t size = static_cast<uint32_t>(end[s] - begin[s]);
        pipe_vertex_buffer_binding &d = fb->driver_slots[s];
        uint32_t offset;
        void *p;
        // Asking for an offset of at least start keeps offset - start from going negative. With
        // start 400 and a slice at 1024, the binding's offset is 624, and byte 400 of the caller's
        // memory is found at 1024.
        const int status = util_uploader_alloc(fb->uploader, start, size, &offset, &d.buffer, &p);
        if (status != 0) return status;
        memcpy(p, static_cast<const uint8_t *>(fb->caller_slots[s].user_buffer) + start, size);
        d.user_buffer = nullptr;
        d.buffer_offset = offset - start;
    }
    return 0;
}

}  // namespace

// ---- Probe, creation and destruction ----

bool u_vertex_fallback_probe_caps(pipe_driver *driver, u_vertex_fallback_caps *caps) {
    // Formats outside the families stay mapped to themselves, whether or not the driver supports
    // them.
    for (uint32_t f = 0; f < PIPE_FORMAT_COUNT; ++f) caps->format_map[f] = static_cast<pipe_format>(f);
    bool needed = false;
    for (const auto &family : kFallbackFamilies) {
        for (uint32_t c = 0; c < 4; ++c) {
            if (driver->supports_format(driver, family[c], PIPE_TARGET_BUFFER, 0, PIPE_BIND_VERTEX_BUFFER))
                continue;
            caps->format_map[family[c]] = kFloat32[c];
            needed = true;
        }
    }
    uint32_t flags = 0;
    // The three alignment caps name restrictions, so an answer of 0 sets the flag; the one for
    // user buffers is an ability and is tested the other way round.
    if (driver->query_cap(driver, PIPE_CAP_VERTEX_BUFFER_OFFSET_4BYTE_ALIGNED_ONLY) == 0)
        flags |= U_VERTEX_UNALIGNED_BUFFER_OFFSETS;
    if (driver->query_cap(driver, PIPE_CAP_VERTEX_BUFFER_STRIDE_4BYTE_ALIGNED_ONLY) == 0)
        flags |= U_VERTEX_UNALIGNED_STRIDES;
    if (driver->query_cap(driver, PIPE_CAP_VERTEX_ELEMENT_SRC_OFFSET_4BYTE_ALIGNED_ONLY) == 0)
        flags |= U_VERTEX_UNALIGNED_ELEMENT_OFFSETS;
    if (driver->query_cap(driver, PIPE_CAP_USER_VERTEX_BUFFERS) & 1) flags |= U_VERTEX_USER_BUFFERS;
    caps->flags = flags;
    // True when at least one format is replaced or one flag is missing, that is, when some draws
    // may need the fallback.
    return needed || flags != U_VERTEX_ALL_CAPS;
}

u_vertex_fallback *u_vertex_fallback_new(pipe_context *context, const u_vertex_fallback_caps *caps,
                                         uint32_t aux_slot) {
    auto *fb = static_cast<u_vertex_fallback *>(calloc(1, sizeof(u_vertex_fallback)));
    if (fb == nullptr) return nullptr;
    fb->caps = *caps;
    fb->context = context;
    fb->aux_slot = aux_slot;
    // Zeroed memory would name slot 0, which is a valid slot.
    for (uint32_t &slot : fb->kind_slots) slot = kNoSlot;
    fb->element_cache = cso_state_cache_new();
    fb->translators = translate_cache_create();
    // Slices aligned to 4 suit drivers that take only 4-byte aligned offsets; new buffers are at
    // least 1 MiB.
    fb->uploader = util_uploader_new(context, 1u << 20, 4, PIPE_BIND_VERTEX_BUFFER);
    if (fb->element_cache == nullptr || fb->translators == nullptr || fb->uploader == nullptr) {
        u_vertex_fallback_free(fb);
        return nullptr;
    }
    cso_state_cache_set_trim_callback(fb->element_cache, trim_elements, fb);
    return fb;
}

void u_vertex_fallback_free(u_vertex_fallback *fb) {
    if (fb == nullptr) return;
    pipe_context *ctx = fb->context;
    pipe_driver *driver = ctx->driver;
    // The answer is signed and may exceed the slot array: it is capped at the array's size, and 0
    // or less skips the unbinding.
    int32_t n = driver->query_shader_cap(driver, PIPE_SHADER_VERTEX, PIPE_SHADER_CAP_MAX_INPUTS);
    if (n > static_cast<int32_t>(PIPE_MAX_VERTEX_BUFFERS)) n = PIPE_MAX_VERTEX_BUFFERS;
    // The driver's bindings go first, while the resources behind them are still referenced here.
    ctx->bind_index_buffer(ctx, nullptr);
    pipe_resource_set_ref(&fb->index.buffer, nullptr);
    if (n > 0) ctx->bind_vertex_buffers(ctx, 0, static_cast<uint32_t>(n), nullptr);
    for (uint32_t s = 0; s < PIPE_MAX_VERTEX_BUFFERS; ++s) {
        // Caller and driver slots hold separate references, even when both name one resource.
        pipe_resource_set_ref(&fb->caller_slots[s].buffer, nullptr);
        pipe_resource_set_ref(&fb->driver_slots[s].buffer, nullptr);
    }
    pipe_resource_set_ref(&fb->saved_aux.buffer, nullptr);
    translate_cache_free(fb->translators);
    if (fb->uploader != nullptr) util_uploader_free(fb->uploader);
    // Frees every element record and its driver layout.
    fb->elements = fb->saved_elements = nullptr;
    cso_state_cache_free(fb->element_cache);
    free(fb);
}

// ---- Elements ----

u_vertex_fallback_elements *u_vertex_fallback_find_elements(u_vertex_fallback *fb, uint32_t count,
                                                            const pipe_vertex_attribute *attributes) {
    if (count > PIPE_MAX_ATTRIBS) count = PIPE_MAX_ATTRIBS;
    // The key is the count followed by the raw attribute bytes, so lists match only when equal
    // byte for byte, any padding included. The array is zeroed and fits the longest list.
    uint8_t key[4 + sizeof(pipe_vertex_attribute) * PIPE_MAX_ATTRIBS] = {};
    const size_t key_bytes = 4 + sizeof(pipe_vertex_attribute) * count;
    memcpy(key, &count, 4);
    if (count > 0) memcpy(key + 4, attributes, key_bytes - 4);
    const uint32_t hash = cso_hash_key_words(key, key_bytes);
    u_vertex_fallback_elements *e = nullptr;
    cso_chained_hash_iter it =
        cso_cache_find_template(fb->element_cache, hash, CSO_KIND_VERTEX_ELEMENTS, key, key_bytes);
    if (!cso_chained_hash_iter_at_end(it)) {
        auto *record = static_cast<cso_state_record *>(cso_chained_hash_iter_value(it));
        e = static_cast<u_vertex_fallback_elements *>(
            cso_state_record_tail_of(record, CSO_KIND_VERTEX_ELEMENTS)->object);
    } else {
        cso_state_record *record = cso_state_record_alloc(CSO_KIND_VERTEX_ELEMENTS);
        if (record == nullptr) return nullptr;
        memcpy(cso_state_record_description(record), key, key_bytes);
        e = create_elements(fb, count, attributes);
        if (e == nullptr) {
            cso_state_record_free(record, CSO_KIND_VERTEX_ELEMENTS);
            return nullptr;
        }
        cso_state_record_tail *tail = cso_state_record_tail_of(record, CSO_KIND_VERTEX_ELEMENTS);
        tail->object = e;
        // The record now owns the elements; the hook and the context are what releasing the driver
        // layout takes.
        tail->free_hook = free_elements;
        tail->context = fb->context;
        if (cso_state_cache_insert(fb->element_cache, hash, CSO_KIND_VERTEX_ELEMENTS, record).node == nullptr) {
            cso_state_record_free(record, CSO_KIND_VERTEX_ELEMENTS);
            return nullptr;
        }
    }
    // The record already in use has its layout bound, so it is not sent again. The test needs the
    // old value of elements, which u_vertex_fallback_set_elements replaces only after this call.
    if (e != fb->elements) fb->context->use_vertex_layout(fb->context, e->driver_layout);
    return e;
}

int u_vertex_fallback_set_elements(u_vertex_fallback *fb, uint32_t count,
                                   const pipe_vertex_attribute *attributes) {
    u_vertex_fallback_elements *e = u_vertex_fallback_find_elements(fb, count, attributes);
    // On failure the previous elements and their layout stay in force.
    if (e == nullptr) return kOutOfMemory;
    fb->elements = e;
    return 0;
}

// Keeps a pointer only; elements_in_use protects the record from trimming until the restore.
void u_vertex_fallback_save_elements(u_vertex_fallback *fb) { fb->saved_elements = fb->elements; }

void u_vertex_fallback_restore_elements(u_vertex_fallback *fb) {
    // A null saved record is restored as no layout. The saved pointer is cleared at the end, so
    // each restore needs its own save.
    if (fb->saved_elements != fb->elements) {
        fb->elements = fb->saved_elements;
        fb->context->use_vertex_layout(fb->context, fb->elements ? fb->elements->driver_layout : nullptr);
    }
    fb->saved_elements = nullptr;
}

// ---- Buffers ----

void u_vertex_fallback_set_vertex_buffers(u_vertex_fallback *fb, uint32_t first, uint32_t count,
                                          const pipe_vertex_buffer_binding *bindings) {
    if (first >= PIPE_MAX_VERTEX_BUFFERS) return;
    // Written as a subtraction so that first + count cannot wrap.
    if (count > PIPE_MAX_VERTEX_BUFFERS - first) count = PIPE_MAX_VERTEX_BUFFERS - first;
    const uint32_t m = range_mask(first, count);
    fb->user_mask &= ~m;
    fb->misaligned_mask &= ~m;
    fb->nonzero_stride_mask &= ~m;
    fb->enabled_mask &= ~m;
    if (bindings == nullptr) {
        // Unbinding reaches the driver at once below, so nothing is left to send for these slots
        // at the next draw.
        fb->dirty_mask &= ~m;
        for (uint32_t s = first; s < first + count; ++s) {
            clear_binding(&fb->caller_slots[s]);
            clear_binding(&fb->driver_slots[s]);
        }
        fb->context->bind_vertex_buffers(fb->context, first, count, nullptr);
        return;
    }
    uint32_t enabled = 0, nonzero = 0, misaligned = 0, user = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t s = first + i;
        const pipe_vertex_buffer_binding &src = bindings[i];
        pipe_vertex_buffer_binding &c = fb->caller_slots[s];
        pipe_resource_set_ref(&c.buffer, src.buffer);
        c.user_buffer = src.user_buffer;
        c.buffer_offset = src.buffer_offset;
        c.stride = src.stride;
        if (c.buffer != nullptr || c.user_buffer != nullptr) {
            enabled |= bit(s);
            if (c.stride != 0) nonzero |= bit(s);
        }
        // Must follow the copy above, as link_driver_slot reads the caller slot.
        link_driver_slot(fb, s, &misaligned, &user);
    }
    fb->enabled_mask |= enabled;
    fb->nonzero_stride_mask |= nonzero;
    fb->misaligned_mask |= misaligned;
    fb->user_mask |= user;
    fb->dirty_mask |= m;  // empty slots are sent as empty
}

void u_vertex_fallback_set_index_buffer(u_vertex_fallback *fb, const pipe_index_binding *binding) {
    if (binding != nullptr) {
        pipe_resource_set_ref(&fb->index.buffer, binding->buffer);
        fb->index.index_size = binding->index_size;
        fb->index.offset = binding->offset;
        fb->index.user_buffer = binding->user_buffer;
    } else {
        // Dropped before the struct is overwritten, or the reference would be lost.
        pipe_resource_set_ref(&fb->index.buffer, nullptr);
        fb->index = {};
    }
    // Unlike vertex buffers, the index binding goes to the driver at once; the copy kept here
    // serves index_bounds and unrolling.
    fb->context->bind_index_buffer(fb->context, binding);
}

// Holds its own reference, so the buffer survives a rebinding of the slot until the restore.
void u_vertex_fallback_save_aux_buffer(u_vertex_fallback *fb) {
    const pipe_vertex_buffer_binding &c = fb->caller_slots[fb->aux_slot & 31u];
    pipe_resource_set_ref(&fb->saved_aux.buffer, c.buffer);
    fb->saved_aux.user_buffer = c.user_buffer;
    fb->saved_aux.buffer_offset = c.buffer_offset;
    fb->saved_aux.stride = c.stride;
}

void u_vertex_fallback_restore_aux_buffer(u_vertex_fallback *fb) {
    // Rebinding takes a reference of its own, so the saved one can be dropped after it.
    u_vertex_fallback_set_vertex_buffers(fb, fb->aux_slot, 1, &fb->saved_aux);
    clear_binding(&fb->saved_aux);
}

// ---- Drawing ----

void u_vertex_fallback_draw(u_vertex_fallback *fb, const pipe_draw_request *request) {
    pipe_context *ctx = fb->context;
    const u_vertex_fallback_elements *e = fb->elements;
    const uint32_t used = e != nullptr ? e->used_mask : 0;
    uint32_t user = fb->user_mask & used;
    const uint32_t misaligned = fb->misaligned_mask & used;
    // Without elements the used masks are 0, so this path takes that case too, and e is not null
    // below it. Dirty slots that the layout does not read are no reason to send.
    if (misaligned == 0 && user == 0 && (e == nullptr || e->incompatible_elements == 0)) {
        if (fb->dirty_mask & used) send_vertex_buffers(fb);
        ctx->draw(ctx, request);
        return;
    }

    pipe_draw_request info = *request;
    // The ranges are worked out on the CPU, so an indirect draw's values have to be read into info
    // first.
    if (info.indirect != nullptr && !util_draw_resolve_indirect(ctx, request, &info)) return;
    // Nothing to draw; the ranges below need at least one vertex and one instance.
    if (info.count == 0 || info.instance_count == 0) return;

    uint32_t start_vertex = 0, vertex_count = 0, min_index = 0;
    bool bounded = false;
    if (!info.indexed) {
        start_vertex = info.start;
        vertex_count = info.count;
    } else if (needs_index_bounds(fb)) {
        uint32_t lo, hi;
        // A max_index of all ones means the caller gave no bounds, and the index data is scanned;
        // otherwise the caller's bounds are taken first.
        if (info.max_index != 0xFFFFFFFFu) {
            lo = info.min_index;
            hi = info.max_index;
        } else if (!index_bounds(fb, info, &lo, &hi)) {
            return;
        }
        if (lo > hi) return;  // only restart indices: nothing is drawn
        // A base that moves the smallest index before the buffer's start reads nothing valid.
        if (int64_t{lo} + info.index_bias < 0) return;
        // The bias may be negative and is added modulo 2^32: lo 10 and bias -4 give start_vertex
        // 6. Indices 10 to 19 give a vertex_count of 10.
        start_vertex = lo + static_cast<uint32_t>(info.index_bias);
        vertex_count = hi + 1 - lo;
        min_index = lo;
        bounded = true;
    }

    bool unroll = false;
    // Unrolling pays when few indices span many vertices: 6 indices over 1000 vertices convert 6
    // instead of 1000, while 10 over 40 stay indexed because the surplus of 30 is not above 32.
    // The result is a draw without indices, which cannot carry restart indices.
    if (bounded && !info.primitive_restart && vertex_count > uint64_t{2} * info.count &&
        vertex_count - info.count > 32 && !has_untouched_buffers(fb)) {
        unroll = true;
        // Translation reads these buffers itself, so they need no upload.
        user &= ~(fb->nonzero_stride_mask & e->per_vertex_mask);
        if (info.max_index != 0xFFFFFFFFu) {
            // Unrolled vertices are read by index from the caller's buffers: the bounds the
            // caller gave must hold, or the copy would read outside them.
            uint32_t lo, hi;
            if (!index_bounds(fb, info, &lo, &hi) || lo < info.min_index || hi > info.max_index) return;
        }
    }

    if (unroll || misaligned != 0 || e->incompatible_elements != 0) {
        // Constants need one vertex, read at the buffer's own offset, so their range is fixed at
        // {0, 1}.
        const kind_range ranges[U_VERTEX_KIND_COUNT] = {
            {start_vertex, vertex_count}, {info.start_instance, info.instance_count}, {0, 1}};
        // A failed translation has already given its slots back, so the draw is simply dropped.
        if (translate_begin(fb, ranges, {info.start, info.count, min_index}, unroll) != 0) return;
        if (unroll) {
            // The converted slice holds the vertices in index order from 0, with the bias already
            // applied, so the draw becomes a plain run of count vertices.
            info.indexed = 0;
            info.index_bias = 0;
            info.min_index = 0;
            info.max_index = info.count - 1;
            info.start = 0;
        }
        // Left in user are buffers that at least one attribute still reads straight from caller
        // memory.
        user &= ~(misaligned | e->incompatible_all);
    }

    if (user != 0) {
        if (upload_buffers(fb, start_vertex, vertex_count, info.start_instance, info.instance_count) != 0) {
            if (fb->translating) translate_end(fb);
            return;
        }
        // The fallback's user_mask keeps the bits, so the next draw copies the memory anew and
        // sees what the caller has changed since.
        fb->dirty_mask |= user;
    }

    // Slices written through a non-persistent mapping are flushed by this call, so it has to come
    // before the draw that reads them.
    util_uploader_unmap(fb->uploader);
    send_vertex_buffers(fb);
    ctx->draw(ctx, &info);
    // Returns to the caller's layout and slots, so that the next draw starts from the caller's own
    // bindings.
    if (fb->translating) translate_end(fb);
}
