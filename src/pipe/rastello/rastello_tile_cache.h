// rastello_tile_cache: 64x64 working tiles of a colour or depth-stencil surface, written back
// when evicted or flushed, with whole-surface clears recorded as one bit per tile.
#pragma once
#include <stdint.h>

#include "pipe/p_state.h"

struct rastello_context;

constexpr uint32_t RASTELLO_TILE_SIZE = 64;
// Entries are indexed by tile position within the surface (layer, row, column), so every tile
// of a surface of up to 1024 tiles (2048 x 2048, 2560 x 1440, 1920 x 1080 and all smaller
// windows and FBOs) has its own entry and a frame drawn in any order converts each tile at
// most once in and once out per flush. Larger surfaces wrap the index: tiles 1024 positions
// apart share an entry. Buffers are allocated on first use, so a small surface holds few.
constexpr uint32_t RASTELLO_TILE_ENTRIES = 1024;
constexpr uint32_t RASTELLO_TILE_INVALID = 1u << 16;
constexpr uint32_t RASTELLO_TILE_CLEAR_BYTES_PER_LAYER = 8192;  // 256 x 256 tiles, one bit each

// 64 KB: 64 x 64 pixels of four 32-bit channels (colour), or the surface's own depth-stencil
// pixels of 1, 2, 4 or 8 bytes. Colour tiles of 8-bit surfaces (rastello_tile_packed8) hold
// the surface's own 4-byte pixels and take only their first RASTELLO_TILE_PACKED8_BYTES;
// depth-stencil tiles take 64 x 64 of their pixels (rastello_tile_cache.tile_bytes).
union alignas(64) rastello_tile {
    float color[RASTELLO_TILE_SIZE][RASTELLO_TILE_SIZE][4];
    uint32_t ucolor[RASTELLO_TILE_SIZE][RASTELLO_TILE_SIZE][4];
    uint8_t z8[RASTELLO_TILE_SIZE * RASTELLO_TILE_SIZE];
    uint16_t z16[RASTELLO_TILE_SIZE * RASTELLO_TILE_SIZE];
    uint32_t z32[RASTELLO_TILE_SIZE * RASTELLO_TILE_SIZE];
    uint64_t z64[RASTELLO_TILE_SIZE * RASTELLO_TILE_SIZE];
    uint8_t bytes[65536];
};
static_assert(sizeof(rastello_tile) == 65536);
constexpr uint32_t RASTELLO_TILE_PACKED8_BYTES = RASTELLO_TILE_SIZE * RASTELLO_TILE_SIZE * 4;

enum class rastello_tile_kind : uint8_t { rgba_float, rgba_uint, rgba_sint, raw, packed8 };

// A direct conversion between float tiles and 4-byte pixels of 8-bit normalized channels,
// found once per surface by probing the format's own pack and unpack routines: each stored
// byte is one channel converted, or a constant.
struct rastello_tile_unorm8 {
    uint8_t pack_ok, unpack_ok;
    int8_t pack_src[4];  // tile channel of each stored byte, or -1
    uint8_t pack_const[4];
    int8_t unpack_src[4];  // stored byte of each tile channel, or -1
    float unpack_const[4];
};

// Colour tiles of surfaces with the direct 8-bit mapping in the RGBA, BGRA, RGBX or BGRX
// byte orders hold the surface's own pixels (one 32-bit word each, byte b in bits 8b..8b+7):
// reading a tile in and writing it back are copies, and a tile is a quarter of a float one.
// Whatever goes into such a tile is rounded to 8 bits as the surface stores it, so drawing
// reads the same destination whether a tile stayed cached or went through the surface.
// Bytes that hold no channel always carry the value the format writes there; channels the
// surface does not store read back as value[c].
enum rastello_packed8_order : uint8_t { RASTELLO_PACKED8_RGBA = 1, RASTELLO_PACKED8_BGRA, RASTELLO_PACKED8_RGBX, RASTELLO_PACKED8_BGRX };
struct rastello_tile_packed8 {
    uint8_t on;
    uint8_t order;        // rastello_packed8_order
    uint8_t constant;     // channels with no byte
    uint8_t shift[4];     // of each stored channel: its byte's position in the pixel word
    uint32_t fixed_mask;  // the bits of the bytes that hold no channel
    uint32_t fixed;       // and their value
    float value[4];
};

// The pixels of a packed tile: row y, column x at [y][x]. Only the first
// RASTELLO_TILE_PACKED8_BYTES of such a tile's buffer are allocated.
inline uint32_t (*rastello_tile_pixels8(rastello_tile *t))[RASTELLO_TILE_SIZE] {
    return reinterpret_cast<uint32_t (*)[RASTELLO_TILE_SIZE]>(static_cast<void *>(t));
}

// An entry: its tile's address (RASTELLO_TILE_INVALID when it holds none) and its buffer
// (allocated on first use). Side by side, a lookup reads one cache line.
struct rastello_tile_slot {
    rastello_tile *tile;
    uint32_t address;
};

struct rastello_tile_cache {
    rastello_context *ctx;
    pipe_surface *surface;  // the context holds the reference
    pipe_mapping **mappings;  // one per layer
    void **maps;
    uint32_t layers;
    uint32_t tile_columns, tiles_per_layer;  // of the bound surface, for the entry index
    // Entries from entries_used on hold no tile (a clear and a flush go over the others), and
    // the bytes of each layer's part of a bit set that hold the bound surface's tile rows.
    uint32_t entries_used, flag_row_bytes;
    rastello_tile_slot slots[RASTELLO_TILE_ENTRIES];
    // Four bit sets of clear_flags_size bytes each, one bit per possible tile (in one
    // allocation, clear_flags first, settled_flags below last): pending clears of whole
    // pixels to the clear value; pending clears of one part of a combined depth-stencil pixel (the bits outside
    // part_keep take part_value's, the others are kept); and tiles whose bits inside
    // uniform_keep all hold uniform_value's in the surface, as of their last write-back or
    // clear (tiles held in entries may have changed since). With that knowledge a clear of
    // depth alone is a fill of whole pixels, with no read of the surface.
    uint8_t *clear_flags;
    uint8_t *part_flags;
    uint8_t *uniform_flags;  // settled_flags follow
    uint32_t clear_flags_size;
    uint32_t clear_color[4];
    uint64_t clear_value;
    uint64_t part_keep, part_value;
    uint8_t parts_pending;
    uint64_t uniform_keep;  // the bits a clear of depth alone keeps; 0 for other formats
    uint64_t uniform_value;
    // Every tile held has uniform_value's bits inside uniform_keep (a draw that may write
    // stencil clears it): a clear of depth alone turns those tiles into whole clears.
    uint8_t held_uniform;
    uint32_t uniform_seen;  // the resource's write-mapping count the uniform flags hold for
    // The fourth bit set: tiles whose every pixel in the surface holds
    // settled_pattern, as the row write-back last stored it there. A pending clear of such a
    // tile to the same pattern is not stored again: the surface already holds its bytes.
    // Known only while the resource's modification count is settled_seen (every write
    // mapping and every other write-back of the resource raises it), and only for surfaces
    // of the library's own storage (not display targets, whose pixels the window system
    // owns, nor the caller's memory).
    uint8_t *settled_flags;
    uint8_t settled_pattern[16];
    uint32_t settled_seen;
    uint8_t settled_own;  // the surface's storage is the library's
    uint8_t depth_stencil;
    rastello_tile_kind kind;
    uint32_t pixel_bytes;  // of the surface format
    uint32_t tile_bytes;    // of a tile buffer in the bound surface's layout
    uint32_t buffer_bytes;  // of the entries' buffers, as allocated
    // The entries' buffers in one block of pages, taken at the first tile load: entry i's
    // buffer at slab + i * buffer_bytes, for the slab_entries first entries (enough for
    // every entry the surfaces bound since can use). An entry takes a buffer of its own only
    // when the slab could not be had.
    uint8_t *slab;
    uint32_t slab_entries;
    uint32_t entries_needed;  // by the bound surface: its tiles, at most RASTELLO_TILE_ENTRIES
    rastello_tile_unorm8 unorm8;
    rastello_tile_packed8 packed8;
    // Float tiles: channels the format does not store read back as a constant (0 or 1), and
    // a clear fills them with it, as reading the cleared surface would.
    uint8_t absent;
    float absent_value[4];
    // The cache's tiles are kept for its surface's resource (see rastello_tile_cache_keep);
    // read and written by the owning context only.
    uint8_t kept;
    rastello_tile *spare;
    uint32_t last_address;
    rastello_tile *last_tile;
};

inline uint32_t rastello_tile_address(uint32_t x, uint32_t y, uint32_t layer) {
    return (x / RASTELLO_TILE_SIZE) | ((y / RASTELLO_TILE_SIZE) << 8) | ((layer & 0xFFu) << 17);
}

rastello_tile_cache *rastello_tile_cache_create(rastello_context *ctx);
void rastello_tile_cache_destroy(rastello_tile_cache *tc);
void rastello_tile_cache_set_surface(rastello_tile_cache *tc, pipe_surface *surface);
// The entry of a tile address: its position in the surface, wrapped to the entry count.
inline uint32_t rastello_tile_entry(const rastello_tile_cache *tc, uint32_t address) {
    const uint32_t col = address & 0xFFu, row = (address >> 8) & 0xFFu, layer = (address >> 17) & 0xFFu;
    return (layer * tc->tiles_per_layer + row * tc->tile_columns + col) % RASTELLO_TILE_ENTRIES;
}
// The entry of a tile not held takes it: the tile the entry held goes back to the surface, the
// new one's pixels come in, or the clear value.
rastello_tile *rastello_tile_cache_load(rastello_tile_cache *tc, uint32_t address);
inline rastello_tile *rastello_tile_cache_lookup(rastello_tile_cache *tc, uint32_t address) {
    const rastello_tile_slot &slot = tc->slots[rastello_tile_entry(tc, address)];
    if (slot.address != address) [[unlikely]] return rastello_tile_cache_load(tc, address);
    tc->last_address = address;  // a valid address always has its buffer
    tc->last_tile = slot.tile;
    return slot.tile;
}
// The tile at an address made once for several look-ups (a batch's depth and colour tiles).
inline rastello_tile *rastello_tile_cache_get_at(rastello_tile_cache *tc, uint32_t address) {
    if (address == tc->last_address) return tc->last_tile;
    return rastello_tile_cache_lookup(tc, address);
}
inline rastello_tile *rastello_tile_cache_get(rastello_tile_cache *tc, uint32_t x, uint32_t y, uint32_t layer) {
    return rastello_tile_cache_get_at(tc, rastello_tile_address(x, y, layer));
}
// Starts fetching the cache line at p. An instruction the compiler keeps: a loop of nothing
// but __builtin_prefetch counts as without effect and may be removed whole.
inline void rastello_prefetch_line(const uint8_t *p) {
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetcht0 %0" : : "m"(*p));
#else
    __builtin_prefetch(p, 1);
#endif
}

// Starts fetching the rows of pixels x0..x1, y0..y1 (inclusive, x0 <= x1 and y0 <= y1, inside
// the one tile at address) of a tile already held, so that the misses of a primitive about to
// be drawn overlap other work; a tile not held is left alone. Inline: a triangle's setup names
// one or two tiles of two caches, a few rows each.
inline void rastello_tile_cache_prefetch(const rastello_tile_cache *tc, uint32_t address, uint32_t x0, uint32_t y0,
                                         uint32_t x1, uint32_t y1) {
    const rastello_tile_slot &slot = tc->slots[rastello_tile_entry(tc, address)];
    // An entry holds a buffer whenever its address is valid.
    if (slot.address != address) return;
    const bool own_pixels = tc->depth_stencil || tc->kind == rastello_tile_kind::packed8;
    const uint32_t pixel_bytes = own_pixels ? tc->pixel_bytes : sizeof(slot.tile->color[0][0]);
    const uint32_t row_bytes = pixel_bytes * RASTELLO_TILE_SIZE;
    // Buffers and rows start on cache lines, so every row has its pixels in the same lines:
    // each of them is fetched once.
    const uint32_t first_line = (x0 % RASTELLO_TILE_SIZE) * pixel_bytes / 64 * 64;
    const uint32_t extent = ((x1 % RASTELLO_TILE_SIZE) + 1) * pixel_bytes - 1 - first_line;  // bytes past the first line's start
    const uint8_t *const row0 = slot.tile->bytes + (y0 % RASTELLO_TILE_SIZE) * row_bytes + first_line;
    const uint8_t *const end = row0 + (y1 - y0 + 1) * row_bytes;
    if (extent < 64) {
        for (const uint8_t *row = row0; row != end; row += row_bytes) rastello_prefetch_line(row);
    } else if (extent < 128) {
        for (const uint8_t *row = row0; row != end; row += row_bytes) rastello_prefetch_line(row), rastello_prefetch_line(row + 64);
    } else {
        for (const uint8_t *row = row0; row != end; row += row_bytes)
            for (uint32_t off = 0; off <= extent; off += 64) rastello_prefetch_line(row + off);
    }
}
void rastello_tile_cache_flush(rastello_tile_cache *tc);
// At a flush of its context, a depth-stencil cache over the library's own storage may keep
// its tiles instead of writing them: the next clear usually discards them, and a depth
// buffer is seldom read. The resource then names the cache, and whatever reads or writes
// the storage from any context or thread settles it first (rastello_resource_settle), which
// writes the tiles as the flush would have. True when kept; otherwise nothing is done.
bool rastello_tile_cache_keep(rastello_tile_cache *tc);
// The owning context takes its kept tiles back before it uses the cache again (every
// entry point of the cache does; a draw does before it looks tiles up). Tiles written by a
// settle in the meantime are gone from the cache.
void rastello_tile_cache_resume(rastello_tile_cache *tc);
// Writes the tiles a cache kept for the resource, if any, so that its storage holds every
// pixel drawn: called before the storage is mapped, bound for drawing or sampled.
void rastello_resource_settle(pipe_resource *resource);
void rastello_tile_cache_clear(rastello_tile_cache *tc, const uint32_t color[4], uint64_t value);
// The bits of a combined depth-stencil format (4 or 8 bytes a pixel) that a clear of only
// depth (keep_stencil) or only stencil keeps; 0 for formats without both parts.
uint64_t rastello_zs_keep_bits(pipe_format format, bool keep_stencil);
// Clears the bits outside keep of every pixel of a depth-stencil surface of 4 or 8 bytes a
// pixel to value's (value has no bits inside keep), keeping the others: recorded like a
// clear, applied as tiles are used or at the flush. False, with nothing done, when the cache
// cannot (no mapped surface, another pixel size).
bool rastello_tile_cache_clear_part(rastello_tile_cache *tc, uint64_t keep, uint64_t value);
