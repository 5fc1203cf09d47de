// The texture tile cache: 32x32 tiles of a view's texture converted once to four 32-bit
// values per texel, in 16 entries of four ways a set.
#include <string.h>

#include "pipe/format/u_format.h"
#include "pipe/format/u_format_tile.h"
#include "pipe/p_refcount.h"
#include "pipe/rastello/rastello_resource.h"
#include "pipe/rastello/rastello_texture.h"
#include "util/aligned_memory.h"

namespace {

void unmap(rastello_texture_tile_cache *tc) {
    if (tc->mapping) tc->context->unmap_resource(tc->context, tc->mapping);
    tc->mapping = nullptr;
    tc->data = nullptr;
}

// Holds the mapping of one level and layer (a 1D array's level holds all its layers); data
// stays null when the level does not exist or cannot be mapped.
void map_level(rastello_texture_tile_cache *tc, uint32_t level, uint32_t z) {
    pipe_resource *tex = tc->texture;
    if (!tex || (tc->data && tc->mapped_level == level && tc->mapped_layer == int32_t(z))) return;
    unmap(tc);
    const bool array1d = tex->target == PIPE_TARGET_1D_ARRAY;
    const int32_t w = int32_t(tex->width >> level ? tex->width >> level : 1);
    const int32_t h = array1d ? int32_t(tex->array_size) : int32_t(tex->height >> level ? tex->height >> level : 1);
    const pipe_region box{0, 0, array1d ? 0 : int32_t(z), w, h, 1};
    void *p = level <= tex->last_level
                  ? tc->context->map_resource(tc->context, tex, level, PIPE_MAP_READ | PIPE_MAP_UNSYNCHRONIZED, &box,
                                              &tc->mapping)
                  : nullptr;
    tc->data = static_cast<const uint8_t *>(p);
    if (!p) tc->mapping = nullptr;
    tc->mapped_level = level;
    tc->mapped_layer = int32_t(z);
}

// A buffer texture's tile: up to 32 rows of RASTELLO_TEX_BUFFER_ROW elements of the view's
// format, read from the buffer's bytes. The buffer resource's own format is bytes, so the tile
// reads of images, which copy in the resource's format, do not apply; elements past the buffer
// read as zero.
void read_buffer_tile(const rastello_texture_tile_cache *tc, uint32_t x, uint32_t y, rastello_tex_tile *e) {
    memset(e->texels, 0, sizeof(e->texels));
    const util_format_desc *d = util_format_get_desc(tc->format);
    const uint32_t bs = util_format_get_blocksize(tc->format);
    if (!tc->data || !d || bs == 0 || bs > 16 || d->block_width != 1) return;
    const uint64_t elements = tc->texture->width / bs;
    uint8_t packed[RASTELLO_TEX_TILE_SIZE * 16];
    for (uint32_t r = 0; r < RASTELLO_TEX_TILE_SIZE; ++r) {
        const uint64_t first = uint64_t(y + r) * RASTELLO_TEX_BUFFER_ROW + x;
        if (first >= elements) break;
        const uint64_t left = elements - first;
        const uint32_t n = left < RASTELLO_TEX_TILE_SIZE ? uint32_t(left) : RASTELLO_TEX_TILE_SIZE;
        memcpy(packed, tc->data + first * bs, size_t(n) * bs);
        float *dst = e->texels[r * RASTELLO_TEX_TILE_SIZE];
        if (tc->pure_uint) {
            if (d->unpack_rgba_uint)
                d->unpack_rgba_uint(reinterpret_cast<uint32_t *>(dst), RASTELLO_TEX_TILE_SIZE * 16, packed, n * bs, n, 1);
        } else if (tc->pure_sint) {
            if (d->unpack_rgba_sint)
                d->unpack_rgba_sint(reinterpret_cast<int32_t *>(dst), RASTELLO_TEX_TILE_SIZE * 16, packed, n * bs, n, 1);
        } else {
            util_tile_raw_to_rgba(tc->format, packed, n, 1, dst, RASTELLO_TEX_TILE_SIZE * 4);
        }
    }
}

// Every entry's key invalid, and no last tile; the entries stay unallocated until a load.
void forget_tiles(rastello_texture_tile_cache *tc) {
    if (tc->entries)
        for (uint32_t i = 0; i < RASTELLO_TEX_TILE_ENTRIES; ++i) tc->entries[i].key = RASTELLO_TEX_KEY_INVALID, tc->entries[i].used = 0;
    tc->last_tile = &rastello_tex_no_tile;
}

}  // namespace

rastello_tex_tile rastello_tex_no_tile = {RASTELLO_TEX_KEY_INVALID, 0, {}};

rastello_texture_tile_cache *rastello_tex_cache_create(pipe_context *context) {
    auto *tc = static_cast<rastello_texture_tile_cache *>(util_aligned_zalloc(sizeof(rastello_texture_tile_cache), 64));
    if (!tc) return nullptr;
    tc->context = context;
    tc->last_tile = &rastello_tex_no_tile;
    tc->mapped_layer = -1;
    return tc;
}

void rastello_tex_cache_destroy(rastello_texture_tile_cache *tc) {
    if (!tc) return;
    unmap(tc);
    pipe_resource_set_ref(&tc->texture, nullptr);
    util_aligned_free(tc->entries);
    util_aligned_free(tc);
}

bool rastello_tex_format_reads_depth(pipe_format format) {
    const util_format_desc *d = util_format_get_desc(format);
    return d && d->colorspace == UTIL_FORMAT_COLORSPACE_ZS &&
           !(d->swizzle[0] == UTIL_FORMAT_SWIZZLE_NONE && d->swizzle[1] == UTIL_FORMAT_SWIZZLE_NONE);
}

bool rastello_tex_format_reads_integers(pipe_format format) {
    return !rastello_tex_format_reads_depth(format) &&
           (util_format_test_pure_uint(format) || util_format_test_pure_sint(format));
}

bool rastello_tex_cache_matches_view(const rastello_texture_tile_cache *tc, const pipe_sampler_view *view) {
    return view->texture == tc->texture && view->format == tc->format &&
           pipe_swizzle_channel(view->swizzle, 0) == tc->swizzle[0] &&
           pipe_swizzle_channel(view->swizzle, 1) == tc->swizzle[1] &&
           pipe_swizzle_channel(view->swizzle, 2) == tc->swizzle[2] &&
           pipe_swizzle_channel(view->swizzle, 3) == tc->swizzle[3];
}

void rastello_tex_cache_invalidate(rastello_texture_tile_cache *tc) {
    if (tc->entries)
        for (uint32_t i = 0; i < RASTELLO_TEX_TILE_ENTRIES; ++i) tc->entries[i].key |= RASTELLO_TEX_KEY_INVALID;
    tc->mapped_layer = -1;
}

void rastello_tex_cache_set_view(rastello_texture_tile_cache *tc, const pipe_sampler_view *view) {
    if (view && rastello_tex_cache_matches_view(tc, view)) return;
    pipe_resource_set_ref(&tc->texture, view ? view->texture : nullptr);
    unmap(tc);
    if (view) {
        for (uint32_t c = 0; c < 4; ++c) tc->swizzle[c] = pipe_swizzle_channel(view->swizzle, c);
        tc->format = view->format;
        tc->depth_stencil = rastello_tex_format_reads_depth(view->format);
        tc->pure_uint = !tc->depth_stencil && util_format_test_pure_uint(view->format);
        tc->pure_sint = !tc->depth_stencil && util_format_test_pure_sint(view->format);
        tc->seen_modified = tc->texture ? rastello_resource_of(tc->texture)->modified : 0;
    }
    forget_tiles(tc);
    tc->mapped_layer = -1;
}

rastello_tex_tile *rastello_tex_cache_get_tile(rastello_texture_tile_cache *tc, uint64_t key) {
    if (!tc->entries) {
        tc->entries = static_cast<rastello_tex_tile *>(
            util_aligned_alloc(sizeof(rastello_tex_tile) * RASTELLO_TEX_TILE_ENTRIES, 64));
        if (!tc->entries) return tc->last_tile = &rastello_tex_no_tile;
        forget_tiles(tc);
    }
    // A key's home entry first, then the other ways of its set; a miss takes the way used
    // least lately. The ways keep the tiles that one footprint reads at once (two levels of a
    // trilinear lookup, the corner of four tiles) from evicting one another.
    const uint32_t home = rastello_tex_key_slot(key), set = home % RASTELLO_TEX_TILE_SETS;
    const uint64_t now = ++tc->uses;
    rastello_tex_tile *e = &tc->entries[home];
    for (uint32_t way = 0; e->key != key && way < RASTELLO_TEX_TILE_ENTRIES / RASTELLO_TEX_TILE_SETS; ++way) {
        rastello_tex_tile *other = &tc->entries[set + way * RASTELLO_TEX_TILE_SETS];
        if (other->key == key) e = other;
    }
    if (e->key == key) {
        e->used = now;
        tc->last_tile = e;
        return e;
    }
    for (uint32_t way = 0; way < RASTELLO_TEX_TILE_ENTRIES / RASTELLO_TEX_TILE_SETS; ++way) {
        rastello_tex_tile *other = &tc->entries[set + way * RASTELLO_TEX_TILE_SETS];
        if (other->used < e->used) e = other;
    }
    e->used = now;
    const uint32_t level = uint32_t(key >> 32) & 0xFu, z = uint32_t(key >> 18) & 0x3FFFu;
    map_level(tc, level, z);
    // Without a mapping the tile reads as zero rather than as stale texels.
    const uint32_t x = uint32_t(key & 0x1FFu) * RASTELLO_TEX_TILE_SIZE, y = uint32_t((key >> 9) & 0x1FFu) * RASTELLO_TEX_TILE_SIZE;
    if (tc->texture->target == PIPE_TARGET_BUFFER) {
        read_buffer_tile(tc, x, y, e);
    } else if (!tc->data) {
        memset(e->texels, 0, sizeof(e->texels));
    } else if (tc->pure_uint) {
        util_tile_read_uint_as(tc->mapping, tc->data, x, y, RASTELLO_TEX_TILE_SIZE, RASTELLO_TEX_TILE_SIZE, tc->format,
                               reinterpret_cast<uint32_t *>(e->texels));
    } else if (tc->pure_sint) {
        util_tile_read_sint_as(tc->mapping, tc->data, x, y, RASTELLO_TEX_TILE_SIZE, RASTELLO_TEX_TILE_SIZE, tc->format,
                               reinterpret_cast<int32_t *>(e->texels));
    } else {
        util_tile_read_rgba_as(tc->mapping, tc->data, x, y, RASTELLO_TEX_TILE_SIZE, RASTELLO_TEX_TILE_SIZE, tc->format,
                               &e->texels[0][0]);
    }
    e->key = key;
    tc->last_tile = e;
    return e;
}

const uint8_t *rastello_tex_cache_remap(rastello_texture_tile_cache *tc, uint32_t level, uint32_t z, uint32_t *stride) {
    map_level(tc, level, z);
    *stride = tc->data ? tc->mapping->stride : 0;
    return tc->data;
}
