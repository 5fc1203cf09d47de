// Queries of the GL-side format table: channel depths, sizes, client views and the
// array-format lookup.
#include "vorn/main/formats.h"

#include <atomic>
#include <thread>

#include "util/open_hash.h"
#include "vorn/main/errors.h"
#include "vorn/main/formats_testing.h"

namespace {

// One entry per format id, read by index in _vorn_format_to_type_and_comps.
struct vorn_type_and_comps {
    GLenum type;
    int comps;
};
// mode 0: either byte order, 1: only without byte swapping, 2: only with it.
struct vorn_format_match {
    GLenum format;
    GLenum type;
    uint8_t mode;
};
// The run of format_match_entries that belongs to one format id: entries first to first + count -
// 1. A count of 0 means that no client format and type pair matches the id.
struct vorn_format_match_span {
    uint16_t first;
    uint16_t count;
};

#include "vorn/main/format_decisions.inc"

// The cast turns a negative id into a large unsigned number, so one comparison rejects both ends.
// The per-id arrays have no fallback row as _vorn_format_desc_of does, so this test has to come
// before they are indexed.
bool valid(int32_t id) { return static_cast<uint32_t>(id) < VORN_FORMAT_COUNT; }

}  // namespace

// Counts the channels whose width is not zero, so a row with 24 depth bits and 8 stencil bits
// answers 2.
int _vorn_format_component_count(int32_t id) {
    const vorn_format_desc *d = _vorn_format_desc_of(id);
    const uint8_t bits[8] = {d->red_bits, d->green_bits, d->blue_bits, d->alpha_bits,
                             d->luminance_bits, d->intensity_bits, d->depth_bits, d->stencil_bits};
    int n = 0;
    for (uint8_t b : bits) n += b != 0;
    return n;
}

// Answers the widest of the eight channels: 5, 6 and 5 bits give 6, and a row with no channel bits
// gives 0.
int _vorn_format_max_channel_bits(int32_t id) {
    const vorn_format_desc *d = _vorn_format_desc_of(id);
    const uint8_t bits[8] = {d->red_bits, d->green_bits, d->blue_bits, d->alpha_bits,
                             d->luminance_bits, d->intensity_bits, d->depth_bits, d->stencil_bits};
    int m = 0;
    for (uint8_t b : bits) m = b > m ? b : m;
    return m;
}

// Luminance supplies red, green and blue, while intensity supplies alpha as well, so the alpha
// case leaves luminance out. A channel outside 0 to 3 is fed by nothing.
bool _vorn_format_feeds_color_channel(int32_t id, int channel) {
    const vorn_format_desc *d = _vorn_format_desc_of(id);
    switch (channel) {
    case 0: return d->red_bits + d->intensity_bits + d->luminance_bits > 0;
    case 1: return d->green_bits + d->intensity_bits + d->luminance_bits > 0;
    case 2: return d->blue_bits + d->intensity_bits + d->luminance_bits > 0;
    case 3: return d->alpha_bits + d->intensity_bits > 0;
    default: return false;
    }
}

// The visual, texture, attachment and renderbuffer names of one channel share a case and read the
// same field. An unknown pname is reported and answers 0, which callers cannot tell from an absent
// channel.
int _vorn_get_format_bits(int32_t id, GLenum pname) {
    const vorn_format_desc *d = _vorn_format_desc_of(id);
    switch (pname) {
    case GL_INDEX_BITS: return 0;
    case GL_RED_BITS: case GL_TEXTURE_RED_SIZE: case GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE:
    case GL_RENDERBUFFER_RED_SIZE:
        return d->red_bits;
    case GL_GREEN_BITS: case GL_TEXTURE_GREEN_SIZE: case GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE:
    case GL_RENDERBUFFER_GREEN_SIZE:
        return d->green_bits;
    case GL_BLUE_BITS: case GL_TEXTURE_BLUE_SIZE: case GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE:
    case GL_RENDERBUFFER_BLUE_SIZE:
        return d->blue_bits;
    case GL_ALPHA_BITS: case GL_TEXTURE_ALPHA_SIZE: case GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE:
    case GL_RENDERBUFFER_ALPHA_SIZE:
        return d->alpha_bits;
    // Luminance and intensity show only under their own names; a luminance row does not report its
    // width as red bits.
    case GL_TEXTURE_LUMINANCE_SIZE: return d->luminance_bits;
    case GL_TEXTURE_INTENSITY_SIZE: return d->intensity_bits;
    case GL_DEPTH_BITS: case GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE: case GL_TEXTURE_DEPTH_SIZE:
    case GL_RENDERBUFFER_DEPTH_SIZE:
        return d->depth_bits;
    case GL_STENCIL_BITS: case GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE: case GL_TEXTURE_STENCIL_SIZE:
    case GL_RENDERBUFFER_STENCIL_SIZE:
        return d->stencil_bits;
    default:
        _vorn_report_implementation_error(nullptr, "bad pname in _vorn_get_format_bits()");
        return 0;
    }
}

GLenum _vorn_format_base_format_of(int32_t code) {
    // Bit 31 is set in every array-format code, so such a code is negative as int32_t and goes
    // back to uint32_t unchanged for decoding.
    if (code < 0) return _vorn_array_format_base_format(static_cast<uint32_t>(code));
    return _vorn_format_desc_of(code)->base_format;
}

// A row counts as sRGB when its linear twin is a different row; linear rows are their own twin. An
// id outside the table answers GL_LINEAR without touching the array.
GLenum _vorn_format_color_encoding(int32_t id) {
    return valid(id) && format_linear_twin[id] != id ? GL_SRGB : GL_LINEAR;
}

// An id outside the table comes back unchanged.
int32_t _vorn_srgb_format_to_linear(int32_t id) { return valid(id) ? format_linear_twin[id] : id; }

int32_t _vorn_compressed_format_to_plain(int32_t id) { return valid(id) ? format_plain_equivalent[id] : id; }

uint64_t _vorn_image_byte_size64(int32_t id, int width, int height, int depth) {
    const vorn_format_desc *d = _vorn_format_desc_of(id);
    const uint64_t w = static_cast<uint64_t>(static_cast<int64_t>(width));
    const uint64_t h = static_cast<uint64_t>(static_cast<int64_t>(height));
    const uint64_t z = static_cast<uint64_t>(static_cast<int64_t>(depth));
    // Rows without blocks take the direct product, which also keeps block sizes of 0 by 0 out of
    // the divisions below.
    if (d->block_width <= 1 && d->block_height <= 1) return w * d->bytes_per_block * h * z;
    const uint64_t bw = d->block_width, bh = d->block_height;
    // Adding the block size less one rounds up: a 5x5 image in 4x4 blocks of 8 bytes takes 2 * 2 *
    // 8 = 32 bytes per slice.
    return ((w + bw - 1) / bw) * ((h + bh - 1) / bh) * d->bytes_per_block * z;
}

uint32_t _vorn_image_byte_size(int32_t id, int width, int height, int depth) {
    // Without this test the unsigned casts below would read a width of -1 as 4294967295.
    if (width < 0 || height < 0 || depth < 0) return 0;
    const vorn_format_desc *d = _vorn_format_desc_of(id);
    // Each factor fits 32 bits, so the products below cannot wrap 64 bits before the check.
    const uint64_t w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
    // Raising a block size of 0 to 1 keeps the divisions defined and lets plain and block rows
    // share one formula.
    const uint64_t bw = d->block_width > 1 ? d->block_width : 1, bh = d->block_height > 1 ? d->block_height : 1;
    const uint64_t row = ((w + bw - 1) / bw) * d->bytes_per_block;
    const uint64_t plane = row * ((h + bh - 1) / bh);
    const uint64_t size = plane * static_cast<uint32_t>(depth);
    return size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
}

// For a block-compressed row this is one row of blocks, not of texels: width 5 with 4x4 blocks of
// 8 bytes gives 16. A negative width gives 0.
uint32_t _vorn_format_row_bytes(int32_t id, int width) { return _vorn_image_byte_size(id, width, 1, 1); }

void _vorn_format_to_type_and_comps(int32_t id, GLenum *type, int *components) {
    // Both outputs stay untouched for an id outside the table, so the caller must have set them
    // beforehand. The NONE id is reported but still gets its entry written.
    if (!valid(id)) return;
    if (id == VORN_FORMAT_NONE)
        _vorn_report_implementation_error(nullptr, "bad format %s in _vorn_format_to_type_and_comps",
                                          _vorn_format_name_of(id));
    *type = format_type_comps[id].type;
    *components = format_type_comps[id].comps;
}

bool _vorn_format_matches_gl_format_type(int32_t id, GLenum format, GLenum type, bool swap_bytes) {
    if (!valid(id)) return false;
    const vorn_format_match_span span = format_match_spans[id];
    // The first entry with this format and type decides; a later one for the same pair is not
    // reached.
    for (unsigned i = span.first; i < span.first + span.count; ++i) {
        const vorn_format_match &m = format_match_entries[i];
        // For a non-zero mode the two comparisons must agree: mode 1 without swapping is true ==
        // true, mode 2 with swapping is false == false, and the other two combinations fail.
        if (m.format == format && m.type == type)
            return m.mode == 0 || (m.mode == 1) == !swap_bytes;
    }
    return false;
}

// Infers the base format from the channel count and from which of R, G, B and A read a stored
// component (selectors 0 to 3) rather than a constant.
GLenum _vorn_array_format_base_format(uint32_t code) {
    uint8_t s[4];
    _vorn_array_format_swizzle(code, s);
    switch (_vorn_array_format_channel_count(code)) {
    case 1:
        // Red does not read component 0, so the first channel with a stored selector names the
        // format: {4, 4, 4, 0} is alpha only.
        if (s[0] != 0) {
            if (s[0] <= 3) return GL_RED;
            if (s[1] <= 3) return GL_GREEN;
            if (s[2] <= 3) return GL_BLUE;
            return GL_ALPHA;
        }
        // Here red reads component 0. If green and blue read it too, alpha settles the case: {0,
        // 0, 0, 5} is luminance, {0, 0, 0, 0} is intensity and any other alpha is red.
        if (s[1] != 0 || s[2] != 0) return GL_RED;
        if (s[3] == 5) return GL_LUMINANCE;
        if (s[3] != 0) return GL_RED;
        return GL_INTENSITY;
    case 2:
        // Green repeating red's component means luminance with alpha, in either storage order: {0,
        // 0, 0, 1} and {1, 1, 1, 0}. {0, 1, 4, 5} is RG.
        if (s[0] == 0) return s[1] == 0 ? GL_LUMINANCE_ALPHA : GL_RG;
        return s[1] == 1 ? GL_LUMINANCE_ALPHA : GL_RG;
    case 3: return GL_RGB;
    default: return GL_RGBA;
    }
}

// Renumbers the stored components in the selectors and leaves the other fields of the code alone:
// {0, 1, 2, 3} becomes {3, 2, 1, 0}, and with two channels {0, 1, 4, 5} becomes {1, 0, 4, 5}.
uint32_t _vorn_array_format_reverse_channels(uint32_t code) {
    const int n = _vorn_array_format_channel_count(code);
    if (n == 1) return code;
    // A selector has three bits, so eight entries cover each value; those from 4 up map to
    // themselves because constants do not move.
    static constexpr uint8_t two[8] = {1, 0, 2, 3, 4, 5, 6, 7};
    static constexpr uint8_t four[8] = {3, 2, 1, 0, 4, 5, 6, 7};
    const uint8_t *map = n == 2 ? two : four;
    uint8_t s[4];
    _vorn_array_format_swizzle(code, s);
    _vorn_array_format_set_swizzle(&code, map[s[0]], map[s[1]], map[s[2]], map[s[3]]);
    return code;
}

// ---- the array-format lookup ----

namespace {

enum : int { LOOKUP_NOT_BUILT = 0, LOOKUP_BUILDING = 1, LOOKUP_BUILT = 2 };
// Guards lookup_table. One thread moves it from not built to building, and only that thread then
// moves it on to built or back.
std::atomic<int> lookup_state{LOOKUP_NOT_BUILT};
std::atomic<open_hash_table *> lookup_table{nullptr};
// A one-shot flag: the build that reads it also clears it.
std::atomic<bool> lookup_fail_next{false};

// Keys are codes cast to pointers, so comparing the pointers compares the codes and nothing is
// dereferenced.
bool same_key(const void *a, const void *b) { return a == b; }
const void *key_of(uint32_t code) { return reinterpret_cast<const void *>(static_cast<uintptr_t>(code)); }

open_hash_table *format_array_format_table_init() {
    if (lookup_fail_next.exchange(false)) return nullptr;
    open_hash_table *table = open_hash_table_create(nullptr, nullptr, same_key);
    if (table == nullptr) return nullptr;
    // Starts at 1 because row 0 is the NONE row, which must not answer for a code.
    for (int32_t id = 1; id < VORN_FORMAT_COUNT; ++id) {
        const uint32_t code = vorn_format_table[id].array_format;
        // Skipping a code that is already present makes the lowest id win when several rows share
        // it. The code serves as its own hash.
        if (code == 0 || open_hash_table_search_hashed(table, code, key_of(code)) != nullptr) continue;
        // The id itself travels in the data pointer, so entries own no memory;
        // _vorn_format_for_array_format casts it back.
        void *data = reinterpret_cast<void *>(static_cast<intptr_t>(id));
        if (open_hash_table_insert_hashed(table, code, key_of(code), data) == nullptr) {
            open_hash_table_destroy(table, nullptr);
            return nullptr;
        }
    }
    return table;
}

// Builds the lookup once. A failed build records GL_OUT_OF_MEMORY and puts the state back
// to "not built" itself, so that exactly one later caller builds it again.
const open_hash_table *get_lookup() {
    int state = lookup_state.load(std::memory_order_acquire);
    if (state != LOOKUP_BUILT) {
        int expected = LOOKUP_NOT_BUILT;
        if (lookup_state.compare_exchange_strong(expected, LOOKUP_BUILDING, std::memory_order_acq_rel)) {
            open_hash_table *table = format_array_format_table_init();
            if (table == nullptr) {
                lookup_state.store(LOOKUP_NOT_BUILT, std::memory_order_release);
                _vorn_report_out_of_memory("format_array_format_table_init");
                return nullptr;
            }
            // The table is stored before the state, so a thread that sees LOOKUP_BUILT also sees
            // the pointer.
            lookup_table.store(table, std::memory_order_release);
            lookup_state.store(LOOKUP_BUILT, std::memory_order_release);
        } else {
            while (lookup_state.load(std::memory_order_acquire) == LOOKUP_BUILDING) std::this_thread::yield();
        }
    }
    // A thread that waited on a failed build gets null here and does not retry within this call.
    return lookup_table.load(std::memory_order_acquire);
}

}  // namespace

// A failed build and an unknown code both answer VORN_FORMAT_NONE; only the recorded error tells
// them apart.
int32_t _vorn_format_for_array_format(uint32_t array_code) {
    const open_hash_table *table = get_lookup();
    if (table == nullptr) return VORN_FORMAT_NONE;
    const open_hash_table_entry *e = open_hash_table_search_hashed(table, array_code, key_of(array_code));
    return e ? static_cast<int32_t>(reinterpret_cast<intptr_t>(e->data)) : VORN_FORMAT_NONE;
}

void _vorn_format_lookup_test_fail_next_build() { lookup_fail_next.store(true); }

// No lookup may run at the same time, since readers hold the bare table pointer that is destroyed
// here.
void _vorn_format_lookup_test_reset() {
    if (open_hash_table *t = lookup_table.exchange(nullptr)) open_hash_table_destroy(t, nullptr);
    lookup_state.store(LOOKUP_NOT_BUILT);
}
