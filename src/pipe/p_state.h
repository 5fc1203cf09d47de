// Records that cross the pipe-driver interface: objects with reference counts, bindings,
// draw and blit requests and the state descriptions copied by the driver.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "pipe/p_defines.h"

struct pipe_driver;
struct pipe_context;

// Header shared by buffers and textures. Also the template given to the creation hooks,
// where the reference count and the driver are ignored.
struct pipe_resource {
    int32_t reference;  // changed only through the set_ref helpers (interlocked)
    pipe_driver *driver;
    pipe_texture_target target;
    pipe_format format;
    uint32_t width;  // bytes for a buffer
    uint32_t height;  // 1 for a buffer
    uint32_t depth;
    uint32_t array_size;
    uint8_t last_level;
    uint8_t nr_samples;  // 0 and 1 both mean one sample
    pipe_usage usage;
    uint32_t bind;
    uint32_t flags;
};

// A view of one level and a layer range of a texture, or an element range of a buffer,
// for rendering. The template given to new_surface carries the format and the range.
struct pipe_surface {
    int32_t reference;
    pipe_resource *texture;  // held reference
    pipe_context *context;  // creator; frees the surface
    pipe_format format;
    uint32_t width;
    uint32_t height;
    union {
        struct {
            uint32_t level;
            uint16_t first_layer;
            uint16_t last_layer;
        } tex;
        struct {
            uint32_t first_element;
            uint32_t last_element;
        } buf;
    } u;
};

// A view of a resource for sampling.
struct pipe_sampler_view {
    int32_t reference;
    pipe_texture_target target;
    pipe_format format;
    pipe_resource *texture;  // held reference
    pipe_context *context;  // creator; frees the view
    union {
        struct {
            uint16_t first_layer;
            uint16_t last_layer;
            uint8_t first_level;
            uint8_t last_level;
        } tex;
        struct {
            uint32_t first_element;
            uint32_t last_element;
        } buf;
    } u;
    uint32_t swizzle;  // pipe_swizzle_word: 3 bits per channel, red first
};

// A box; z is the layer or slice. For a buffer, x is the byte offset.
struct pipe_region {
    int32_t x, y, z;
    int32_t width, height, depth;
};

// One mapped box of a resource.
struct pipe_mapping {
    pipe_resource *resource;  // held reference
    uint32_t level;
    uint32_t usage;  // PIPE_MAP_* flags
    pipe_region box;
    uint32_t stride;  // bytes between rows
    uint32_t layer_stride;  // bytes between layers or slices
};

// A stream-output destination.
struct pipe_stream_output_target {
    int32_t reference;
    pipe_resource *buffer;  // held reference
    pipe_context *context;  // creator; frees the target
    uint32_t buffer_offset;
    uint32_t buffer_size;
    void *storage;  // filled by the driver before each draw
    uint32_t bytes_written;
};

// A draw's wrap bits: its primitive goes on in the next draw (an immediate-mode store that
// filled before glEnd), or goes on from the previous one. The draws of one primitive come one
// after the other, under the same state.
constexpr uint32_t PIPE_DRAW_WRAP_NEXT = 1u;
constexpr uint32_t PIPE_DRAW_WRAP_PREVIOUS = 2u;

// One draw. All counts and indices are unsigned 32-bit unless marked.
struct pipe_draw_request {
    uint8_t indexed;
    pipe_prim mode;
    uint32_t start;
    uint32_t count;
    uint32_t start_instance;
    uint32_t instance_count;
    uint32_t wrap;  // PIPE_DRAW_WRAP_* bits
    int32_t index_bias;
    uint32_t min_index;
    uint32_t max_index;  // all bits set when the caller gives no bound
    uint8_t primitive_restart;
    uint32_t restart_index;
    pipe_stream_output_target *count_from_stream_output;
    pipe_resource *indirect;
    uint32_t indirect_offset;
};

// One stream-output entry: bits 0-7 output slot, 8-9 first component, 10-12 component
// count, 13-15 target buffer, 16-31 word offset in the target's vertex. The second word is
// not read.
struct pipe_stream_output_entry {
    uint32_t word;
    uint32_t unused;
};
constexpr uint32_t pipe_so_register_index(pipe_stream_output_entry e) { return e.word & 0xFFu; }
constexpr uint32_t pipe_so_start_component(pipe_stream_output_entry e) { return (e.word >> 8) & 3u; }
constexpr uint32_t pipe_so_num_components(pipe_stream_output_entry e) { return (e.word >> 10) & 7u; }
constexpr uint32_t pipe_so_output_buffer(pipe_stream_output_entry e) { return (e.word >> 13) & 7u; }
constexpr uint32_t pipe_so_dst_offset(pipe_stream_output_entry e) { return e.word >> 16; }
constexpr pipe_stream_output_entry pipe_so_entry(uint32_t reg, uint32_t first, uint32_t count,
                                                 uint32_t buffer, uint32_t offset) {
    return {(reg & 0xFFu) | ((first & 3u) << 8) | ((count & 7u) << 10) | ((buffer & 7u) << 13) |
                ((offset & 0xFFFFu) << 16),
            0};
}

struct pipe_stream_output_info {
    uint32_t num_outputs;  // 0: no stream output
    uint32_t stride[PIPE_MAX_SO_BUFFERS];  // 32-bit words per vertex
    pipe_stream_output_entry output[PIPE_MAX_SO_OUTPUTS];
};

// Given to the shader-creation hooks. The token count is the header size (low 8 bits of
// the first word) plus the body size (upper 24 bits). A geometry-shader description with
// null tokens carries only stream output.
struct pipe_shader_desc {
    const uint32_t *tokens;
    pipe_stream_output_info stream_output;
};

struct pipe_vertex_buffer_binding {
    uint32_t stride;
    uint32_t buffer_offset;
    pipe_resource *buffer;  // or null
    const void *user_buffer;  // caller memory, or null
};

struct pipe_vertex_attribute {
    uint32_t src_offset;
    uint32_t instance_divisor;
    uint32_t vertex_buffer_index;
    pipe_format src_format;
};

struct pipe_index_binding {
    uint32_t index_size;  // 1, 2 or 4
    uint32_t offset;
    pipe_resource *buffer;  // or null
    const void *user_buffer;  // or null
};

struct pipe_constant_binding {
    pipe_resource *buffer;  // or null
    uint32_t buffer_offset;
    uint32_t buffer_size;
    const void *user_buffer;  // or null
};

// Compared bytewise by the binder: build it from a zeroed record.
struct pipe_framebuffer_desc {
    uint32_t width;
    uint32_t height;
    uint32_t nr_cbufs;
    pipe_surface *cbufs[PIPE_MAX_COLOR_BUFS];
    pipe_surface *zsbuf;
};

struct pipe_image_view {
    pipe_resource *resource;
    pipe_format format;
};

// Rasterizer state: a flag word (PIPE_RASTER_* bits), then the values.
struct pipe_raster_desc {
    uint32_t flags;
    uint8_t clip_plane_enable;
    uint8_t line_stipple_factor;  // factor minus one
    uint16_t line_stipple_pattern;
    uint32_t sprite_coord_enable;  // bit k: texture coordinate k; bit 8: point coordinate
    float line_width;
    float point_size;
    float offset_units;
    float offset_scale;
    float offset_clamp;
};
static_assert(sizeof(pipe_raster_desc) == 32);

constexpr uint32_t PIPE_RASTER_FLATSHADE = 1u << 0;
constexpr uint32_t PIPE_RASTER_LIGHT_TWOSIDE = 1u << 1;
constexpr uint32_t PIPE_RASTER_CLAMP_VERTEX_COLOR = 1u << 2;
constexpr uint32_t PIPE_RASTER_CLAMP_FRAGMENT_COLOR = 1u << 3;
constexpr uint32_t PIPE_RASTER_FRONT_CCW = 1u << 4;
constexpr uint32_t PIPE_RASTER_CULL_SHIFT = 5;  // 2 bits: 1 front, 2 back, 3 both
constexpr uint32_t PIPE_RASTER_FILL_FRONT_SHIFT = 7;  // 2 bits: 0 fill, 1 line, 2 point
constexpr uint32_t PIPE_RASTER_FILL_BACK_SHIFT = 9;
constexpr uint32_t PIPE_RASTER_OFFSET_POINT = 1u << 11;
constexpr uint32_t PIPE_RASTER_OFFSET_LINE = 1u << 12;
constexpr uint32_t PIPE_RASTER_OFFSET_TRI = 1u << 13;
constexpr uint32_t PIPE_RASTER_SCISSOR = 1u << 14;
constexpr uint32_t PIPE_RASTER_POLY_SMOOTH = 1u << 15;
constexpr uint32_t PIPE_RASTER_POLY_STIPPLE = 1u << 16;
constexpr uint32_t PIPE_RASTER_POINT_SMOOTH = 1u << 17;
constexpr uint32_t PIPE_RASTER_SPRITE_COORD_LOWER_LEFT = 1u << 18;
constexpr uint32_t PIPE_RASTER_POINT_QUAD = 1u << 19;
constexpr uint32_t PIPE_RASTER_POINT_TRI_CLIP = 1u << 20;
constexpr uint32_t PIPE_RASTER_POINT_SIZE_PER_VERTEX = 1u << 21;
constexpr uint32_t PIPE_RASTER_MULTISAMPLE = 1u << 22;
constexpr uint32_t PIPE_RASTER_LINE_SMOOTH = 1u << 23;
constexpr uint32_t PIPE_RASTER_LINE_STIPPLE = 1u << 24;
constexpr uint32_t PIPE_RASTER_FLATSHADE_FIRST = 1u << 26;
constexpr uint32_t PIPE_RASTER_HALF_PIXEL_CENTER = 1u << 27;
constexpr uint32_t PIPE_RASTER_WINDOW_ORIENTATION = 1u << 28;
constexpr uint32_t PIPE_RASTER_DISCARD = 1u << 29;
constexpr uint32_t PIPE_RASTER_DEPTH_CLIP = 1u << 30;
constexpr uint32_t PIPE_RASTER_CLIP_HALFZ = 1u << 31;

// Depth, stencil and alpha test state.
struct pipe_depth_stencil_alpha_desc {
    uint32_t depth;  // bit 0 test, bit 1 writes, bits 2-4 compare function
    float depth_bounds_min;  // not read by the driver
    float depth_bounds_max;
    uint32_t stencil[2];  // front, back: see the PIPE_STENCIL_* fields
    uint32_t alpha;  // bit 0 test, bits 1-3 compare function
    float alpha_ref;
};
static_assert(sizeof(pipe_depth_stencil_alpha_desc) == 28);

// Bit fields of the depth-stencil-alpha words: (shift, width).
struct pipe_bits {
    uint8_t shift;
    uint8_t width;
};
constexpr uint32_t pipe_bits_get(uint32_t word, pipe_bits f) {
    return (word >> f.shift) & ((1u << f.width) - 1u);
}
constexpr uint32_t pipe_bits_set(uint32_t word, pipe_bits f, uint32_t v) {
    const uint32_t m = ((1u << f.width) - 1u) << f.shift;
    return (word & ~m) | ((v << f.shift) & m);
}
constexpr pipe_bits PIPE_DEPTH_ENABLED{0, 1};
constexpr pipe_bits PIPE_DEPTH_WRITEMASK{1, 1};
constexpr pipe_bits PIPE_DEPTH_FUNC{2, 3};
constexpr pipe_bits PIPE_STENCIL_ENABLED{0, 1};
constexpr pipe_bits PIPE_STENCIL_FUNC{1, 3};
constexpr pipe_bits PIPE_STENCIL_FAIL_OP{4, 3};
constexpr pipe_bits PIPE_STENCIL_ZPASS_OP{7, 3};
constexpr pipe_bits PIPE_STENCIL_ZFAIL_OP{10, 3};
constexpr pipe_bits PIPE_STENCIL_VALUEMASK{13, 8};
constexpr pipe_bits PIPE_STENCIL_WRITEMASK{21, 8};
constexpr pipe_bits PIPE_ALPHA_ENABLED{0, 1};
constexpr pipe_bits PIPE_ALPHA_FUNC{1, 3};

// Blend state: a header word and one word per render target.
struct pipe_blend_desc {
    uint32_t header;  // bit 0 independent blend, bit 1 logic op, bits 2-5 logic function
    uint32_t rt[PIPE_MAX_COLOR_BUFS];
};
static_assert(sizeof(pipe_blend_desc) == 36);
constexpr pipe_bits PIPE_BLEND_INDEPENDENT{0, 1};
constexpr pipe_bits PIPE_BLEND_LOGICOP_ENABLE{1, 1};
constexpr pipe_bits PIPE_BLEND_LOGICOP_FUNC{2, 4};
constexpr pipe_bits PIPE_BLEND_RT_ENABLE{0, 1};
constexpr pipe_bits PIPE_BLEND_RT_RGB_FUNC{1, 3};
constexpr pipe_bits PIPE_BLEND_RT_RGB_SRC{4, 5};
constexpr pipe_bits PIPE_BLEND_RT_RGB_DST{9, 5};
constexpr pipe_bits PIPE_BLEND_RT_ALPHA_FUNC{14, 3};
constexpr pipe_bits PIPE_BLEND_RT_ALPHA_SRC{17, 5};
constexpr pipe_bits PIPE_BLEND_RT_ALPHA_DST{22, 5};
constexpr pipe_bits PIPE_BLEND_RT_COLORMASK{27, 4};

// Sampler state: a first word and the level-of-detail values and border colour.
struct pipe_sampler_desc {
    uint32_t word;
    float lod_bias;
    float min_lod;
    float max_lod;
    uint32_t border_color[4];
};
static_assert(sizeof(pipe_sampler_desc) == 32);
constexpr pipe_bits PIPE_SAMPLER_WRAP_S{0, 3};
constexpr pipe_bits PIPE_SAMPLER_WRAP_T{3, 3};
constexpr pipe_bits PIPE_SAMPLER_WRAP_R{6, 3};
constexpr pipe_bits PIPE_SAMPLER_MIN_FILTER{9, 2};
constexpr pipe_bits PIPE_SAMPLER_MIP_FILTER{11, 2};  // 0 nearest, 1 linear, 2 none
constexpr pipe_bits PIPE_SAMPLER_MAG_FILTER{13, 2};
constexpr pipe_bits PIPE_SAMPLER_COMPARE_MODE{15, 1};
constexpr pipe_bits PIPE_SAMPLER_COMPARE_FUNC{16, 3};
constexpr pipe_bits PIPE_SAMPLER_NORMALIZED_COORDS{19, 1};
constexpr pipe_bits PIPE_SAMPLER_MAX_ANISOTROPY{20, 6};
constexpr pipe_bits PIPE_SAMPLER_SEAMLESS_CUBE_MAP{26, 1};

enum pipe_tex_wrap : uint32_t {
    PIPE_TEX_WRAP_REPEAT = 0,
    PIPE_TEX_WRAP_CLAMP = 1,
    PIPE_TEX_WRAP_CLAMP_TO_EDGE = 2,
    PIPE_TEX_WRAP_CLAMP_TO_BORDER = 3,
    PIPE_TEX_WRAP_MIRROR_REPEAT = 4,
    PIPE_TEX_WRAP_MIRROR_CLAMP = 5,
    PIPE_TEX_WRAP_MIRROR_CLAMP_TO_EDGE = 6,
    PIPE_TEX_WRAP_MIRROR_CLAMP_TO_BORDER = 7,
};
enum pipe_tex_mipfilter : uint32_t {
    PIPE_TEX_MIPFILTER_NEAREST = 0,
    PIPE_TEX_MIPFILTER_LINEAR = 1,
    PIPE_TEX_MIPFILTER_NONE = 2,
};

// A blit. The channel mask takes PIPE_MASK_* bits.
struct pipe_blit_desc {
    struct {
        pipe_resource *resource;
        uint32_t level;
        pipe_region box;
        pipe_format format;
    } dst, src;
    uint32_t mask;
    pipe_tex_filter filter;
    uint8_t scissor_enable;
    uint16_t scissor[4];  // min x, min y, max x, max y
    uint8_t render_condition_enable;
    uint8_t alpha_blend;  // keeps the blit off the plain-copy shortcut
    // The source's rows run bottom-up in the caller's coordinates (a window's buffer): a
    // nearest blit's sample point on an exact row boundary then takes the row below it.
    uint8_t src_flipped;
};
using pipe_blit_request = pipe_blit_desc;

// A scissor rectangle; the maxima are exclusive.
struct pipe_scissor_rect {
    uint16_t minx, miny, maxx, maxy;
};

struct pipe_viewport_transform {
    float scale[3];
    float translate[3];
};

struct pipe_clip_planes {
    float ucp[PIPE_MAX_CLIP_PLANES][4];
};

struct pipe_poly_stipple {
    uint32_t stipple[PIPE_MAX_STIPPLE_ROWS];
};

// What pipe_context.read_query_result writes, by query kind.
union pipe_query_value {
    uint8_t b;  // occlusion predicate, stream-output overflow predicate, GPU finished
    uint64_t u64;  // occlusion counter, timestamp, time elapsed, primitives generated / emitted
    struct {
        uint64_t primitives_written;
        uint64_t primitives_generated;
    } so_statistics;
    struct {
        uint64_t frequency;
        uint8_t disjoint;
    } timestamp_disjoint;
    uint64_t pipeline_statistics[11];
};

// Opaque objects handed out by the driver.
struct pipe_query;
struct pipe_fence_handle;
struct draw_module;

// Description of a driver-specific query (pipe_driver.enumerate_driver_queries).
struct pipe_driver_query_info {
    const char *name;
    uint32_t query_type;
    uint64_t max_value;
    uint32_t group_id;
};

struct pipe_driver_query_group_info {
    const char *name;
    uint32_t max_active_queries;
    uint32_t num_queries;
};
