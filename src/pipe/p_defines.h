// Enumerations, flag bits, capability numbers and limits of the pipe-driver interface.
#pragma once
#include <stdint.h>

// The full list of formats is generated into "pipe/format/u_format.h"; records only need
// the type.
enum pipe_format : uint32_t;

// Limits shared by the state tracker, the pipe utilities, the vertex pipeline and the driver.
constexpr uint32_t PIPE_MAX_COLOR_BUFS = 8;
constexpr uint32_t PIPE_MAX_CLIP_PLANES = 8;
// Matches the limit of 4 targets per draw given at pipe_context.bind_stream_output_targets.
constexpr uint32_t PIPE_MAX_SO_BUFFERS = 4;
constexpr uint32_t PIPE_MAX_SO_OUTPUTS = 64;
// Must equal PIPE_SHADER_TYPES below. Nothing checks this, so a new stage has to change both.
constexpr uint32_t PIPE_MAX_SHADER_STAGES = 6;
// Samplers and sampler views have separate limits. Slot 20 is in range for a view but not for a
// sampler.
constexpr uint32_t PIPE_MAX_SAMPLERS = 18;
constexpr uint32_t PIPE_MAX_SHADER_SAMPLER_VIEWS = 32;
constexpr uint32_t PIPE_MAX_CONSTANT_BUFFERS = 32;
constexpr uint32_t PIPE_MAX_SHADER_INPUTS = 32;
constexpr uint32_t PIPE_MAX_SHADER_OUTPUTS = 32;
constexpr uint32_t PIPE_MAX_ATTRIBS = 32;
constexpr uint32_t PIPE_MAX_VERTEX_BUFFERS = 32;
constexpr uint32_t PIPE_MAX_VIEWPORTS = 16;
// A polygon stipple pattern is 32 by 32 pixels, as in OpenGL.
constexpr uint32_t PIPE_MAX_STIPPLE_ROWS = 32;

enum pipe_texture_target : uint32_t {
    PIPE_TARGET_BUFFER = 0,
    PIPE_TARGET_1D = 1,
    PIPE_TARGET_2D = 2,
    PIPE_TARGET_3D = 3,
    PIPE_TARGET_CUBE = 4,
    PIPE_TARGET_RECT = 5,
    PIPE_TARGET_1D_ARRAY = 6,
    PIPE_TARGET_2D_ARRAY = 7,
    PIPE_TARGET_CUBE_ARRAY = 8,
    // One past the last target. It serves as a table size or range check and is not a target
    // itself.
    PIPE_TARGET_COUNT = 9,
};

// The one-byte base type fixes the size of any record field of this type, so it is part of the
// record layout.
enum pipe_usage : uint8_t {
    PIPE_USAGE_DEFAULT = 0,
    PIPE_USAGE_IMMUTABLE = 1,
    PIPE_USAGE_DYNAMIC = 2,
    PIPE_USAGE_STREAM = 3,
    PIPE_USAGE_STAGING = 4,
};

// Bind flags of pipe_resource.bind.
constexpr uint32_t PIPE_BIND_DEPTH_STENCIL = 0x1;
// Each bind flag is a bit of its own, so a resource with several roles combines them with OR. The
// values are not consecutive; don't derive one from another by counting.
constexpr uint32_t PIPE_BIND_RENDER_TARGET = 0x2;
constexpr uint32_t PIPE_BIND_SAMPLER_VIEW = 0x8;
constexpr uint32_t PIPE_BIND_VERTEX_BUFFER = 0x10;
constexpr uint32_t PIPE_BIND_INDEX_BUFFER = 0x20;
constexpr uint32_t PIPE_BIND_CONSTANT_BUFFER = 0x40;
constexpr uint32_t PIPE_BIND_DISPLAY_TARGET = 0x80;
constexpr uint32_t PIPE_BIND_READBACK = 0x200;
constexpr uint32_t PIPE_BIND_STREAM_OUTPUT = 0x400;
constexpr uint32_t PIPE_BIND_COMMAND_ARGS = 0x20000;
constexpr uint32_t PIPE_BIND_SCANOUT = 0x40000;
constexpr uint32_t PIPE_BIND_SHARED = 0x80000;
// The window-system bits together.
constexpr uint32_t PIPE_BIND_WINDOW_SYSTEM_MASK =
    PIPE_BIND_DISPLAY_TARGET | PIPE_BIND_SCANOUT | PIPE_BIND_SHARED;
// 0x80 | 0x40000 | 0x80000 gives 0xC0080. The check stops the build if one of the three flags
// changes its value.
static_assert(PIPE_BIND_WINDOW_SYSTEM_MASK == 0xC0080);

// pipe_resource.flags: mapping behaviour the caller asks for.
constexpr uint32_t PIPE_RESOURCE_FLAG_MAP_PERSISTENT = 0x1;
// These resource flags have other values than the map flags of similar name. Passed as map usage,
// 0x1 and 0x2 would mean read and write.
constexpr uint32_t PIPE_RESOURCE_FLAG_MAP_COHERENT = 0x2;

// Map flags (pipe_mapping.usage, pipe_context.map_resource).
constexpr uint32_t PIPE_MAP_READ = 0x1;
constexpr uint32_t PIPE_MAP_WRITE = 0x2;
constexpr uint32_t PIPE_MAP_READ_WRITE = PIPE_MAP_READ | PIPE_MAP_WRITE;
// From here on the flags modify a mapping. They start above the low byte, so they combine with the
// read and write bits without overlap.
constexpr uint32_t PIPE_MAP_DISCARD_RANGE = 0x100;
constexpr uint32_t PIPE_MAP_DONTBLOCK = 0x200;
constexpr uint32_t PIPE_MAP_UNSYNCHRONIZED = 0x400;
constexpr uint32_t PIPE_MAP_FLUSH_EXPLICIT = 0x800;
constexpr uint32_t PIPE_MAP_DISCARD_WHOLE_RESOURCE = 0x1000;
constexpr uint32_t PIPE_MAP_PERSISTENT = 0x2000;
constexpr uint32_t PIPE_MAP_COHERENT = 0x4000;

// The values from points to patches equal OpenGL's primitive mode numbers, so inserting or
// reordering entries would break that match.
enum pipe_prim : uint32_t {
    PIPE_PRIM_POINTS = 0,
    PIPE_PRIM_LINES = 1,
    PIPE_PRIM_LINE_LOOP = 2,
    PIPE_PRIM_LINE_STRIP = 3,
    PIPE_PRIM_TRIANGLES = 4,
    PIPE_PRIM_TRIANGLE_STRIP = 5,
    PIPE_PRIM_TRIANGLE_FAN = 6,
    PIPE_PRIM_QUADS = 7,
    PIPE_PRIM_QUAD_STRIP = 8,
    PIPE_PRIM_POLYGON = 9,
    PIPE_PRIM_LINES_ADJACENCY = 10,
    PIPE_PRIM_LINE_STRIP_ADJACENCY = 11,
    PIPE_PRIM_TRIANGLES_ADJACENCY = 12,
    PIPE_PRIM_TRIANGLE_STRIP_ADJACENCY = 13,
    PIPE_PRIM_PATCHES = 14,
    PIPE_PRIM_COUNT = 15,
};

// The primitive that a type draws as: points, lines or triangles. Every value that is not
// a point or line type reduces to triangles, values out of range included.
constexpr pipe_prim pipe_reduced_prim(uint32_t prim) {
    switch (prim) {
    case PIPE_PRIM_POINTS:
        return PIPE_PRIM_POINTS;
    case PIPE_PRIM_LINES:
    case PIPE_PRIM_LINE_LOOP:
    case PIPE_PRIM_LINE_STRIP:
    case PIPE_PRIM_LINES_ADJACENCY:
    case PIPE_PRIM_LINE_STRIP_ADJACENCY:
        return PIPE_PRIM_LINES;
    // Catches the triangle types, quads, quad strips, polygons and patches, and also
    // PIPE_PRIM_COUNT and above. A new line type has to be added to the cases above, or it would
    // silently count as triangles.
    default:
        return PIPE_PRIM_TRIANGLES;
    }
}

// The numbers do not follow the order of the pipeline: fragment is 1, ahead of geometry and
// tessellation. Don't compare them to find which stage runs first.
enum pipe_shader_stage : uint32_t {
    PIPE_SHADER_VERTEX = 0,
    PIPE_SHADER_FRAGMENT = 1,
    PIPE_SHADER_GEOMETRY = 2,
    PIPE_SHADER_TESS_CTRL = 3,
    PIPE_SHADER_TESS_EVAL = 4,
    PIPE_SHADER_COMPUTE = 5,
    // The number of stages, for sizing per-stage tables.
    PIPE_SHADER_TYPES = 6,
};

// Compare functions of depth, stencil, alpha and shadow tests.
enum pipe_compare_func : uint32_t {
    // The values work as bits: 1 for less, 2 for equal, 4 for greater. So LEQUAL is 1 | 2 = 3 and
    // NOTEQUAL is 1 | 4 = 5. The opposite test is 7 minus the value, such as LESS (1) and GEQUAL
    // (6).
    PIPE_FUNC_NEVER = 0,
    PIPE_FUNC_LESS = 1,
    PIPE_FUNC_EQUAL = 2,
    PIPE_FUNC_LEQUAL = 3,
    PIPE_FUNC_GREATER = 4,
    PIPE_FUNC_NOTEQUAL = 5,
    PIPE_FUNC_GEQUAL = 6,
    PIPE_FUNC_ALWAYS = 7,
};

enum pipe_stencil_op : uint32_t {
    PIPE_STENCIL_OP_KEEP = 0,
    PIPE_STENCIL_OP_ZERO = 1,
    PIPE_STENCIL_OP_REPLACE = 2,
    // The plain increment and decrement stop at the ends of the range, while the WRAP forms go
    // round. With 8 stencil bits, 255 plus one stays 255 here and becomes 0 with INCR_WRAP.
    PIPE_STENCIL_OP_INCR = 3,
    PIPE_STENCIL_OP_DECR = 4,
    PIPE_STENCIL_OP_INCR_WRAP = 5,
    PIPE_STENCIL_OP_DECR_WRAP = 6,
    PIPE_STENCIL_OP_INVERT = 7,
};

// Sampler-view swizzle selectors, 3 bits per channel (red in bits 0-2 ... alpha in 9-11).
enum pipe_swizzle : uint32_t {
    PIPE_SWIZZLE_X = 0,
    PIPE_SWIZZLE_Y = 1,
    PIPE_SWIZZLE_Z = 2,
    PIPE_SWIZZLE_W = 3,
    // Selectors 4 and 5 yield the constants 0 and 1 instead of a channel of the texture. Values 6
    // and 7 fit the three bits but have no name.
    PIPE_SWIZZLE_0 = 4,
    PIPE_SWIZZLE_1 = 5,
};
// Each selector is cut to three bits so that it can't spill into its neighbour, which also means
// that 8 turns into 0, the X selector.
constexpr uint32_t pipe_swizzle_word(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return (r & 7u) | ((g & 7u) << 3) | ((b & 7u) << 6) | ((a & 7u) << 9);
}
// Inverse of pipe_swizzle_word for one channel. For the identity word 0x688 and channel 2, 0x688
// >> 6 is 26, and 26 & 7 is 2, the Z selector. The channel number wraps, so 4 reads red again.
constexpr uint32_t pipe_swizzle_channel(uint32_t word, uint32_t channel) {
    return (word >> (3u * (channel & 3u))) & 7u;
}
// Works out as 0 | 1 << 3 | 2 << 6 | 3 << 9 = 0x688. A zeroed word is not the identity: it selects
// X for all four channels.
constexpr uint32_t PIPE_SWIZZLE_IDENTITY =
    pipe_swizzle_word(PIPE_SWIZZLE_X, PIPE_SWIZZLE_Y, PIPE_SWIZZLE_Z, PIPE_SWIZZLE_W);

// Clear-buffer bits of pipe_context.clear_buffers: colour buffer i is bit 2 + i.
constexpr uint32_t PIPE_CLEAR_DEPTH = 0x1;
constexpr uint32_t PIPE_CLEAR_STENCIL = 0x2;
constexpr uint32_t PIPE_CLEAR_DEPTHSTENCIL = PIPE_CLEAR_DEPTH | PIPE_CLEAR_STENCIL;
constexpr uint32_t PIPE_CLEAR_COLOR0 = 0x4;
// Bits 2 to 9, one for each of the 8 colour buffers. It is written out as a number, so a change of
// PIPE_MAX_COLOR_BUFS must be repeated here.
constexpr uint32_t PIPE_CLEAR_COLOR = 0x3FC;
// Buffer 0 gives 0x4 and buffer 7 gives 0x200. Larger indices give 0, since buffer 8 would land on
// 0x400, outside PIPE_CLEAR_COLOR, and a shift by 32 or more is undefined.
constexpr uint32_t pipe_clear_color_bit(uint32_t i) { return i < PIPE_MAX_COLOR_BUFS ? 0x4u << i : 0u; }

// Blit channel mask bits.
constexpr uint32_t PIPE_MASK_R = 0x1;
constexpr uint32_t PIPE_MASK_G = 0x2;
constexpr uint32_t PIPE_MASK_B = 0x4;
constexpr uint32_t PIPE_MASK_A = 0x8;
constexpr uint32_t PIPE_MASK_RGBA = 0xF;
// Depth and stencil follow the four colour bits here, unlike in the clear bits, where depth is
// 0x1. The two sets of masks can't be exchanged.
constexpr uint32_t PIPE_MASK_Z = 0x10;
constexpr uint32_t PIPE_MASK_S = 0x20;
constexpr uint32_t PIPE_MASK_ZS = PIPE_MASK_Z | PIPE_MASK_S;

enum pipe_tex_filter : uint32_t {
    PIPE_TEX_FILTER_NEAREST = 0,
    PIPE_TEX_FILTER_LINEAR = 1,
};

// The fixed 32-bit base type lets any 32-bit number be converted to this type. The overlay relies
// on it when it passes on query types reported by the driver.
enum pipe_query_kind : uint32_t {
    PIPE_QUERY_OCCLUSION_COUNTER = 0,
    PIPE_QUERY_OCCLUSION_PREDICATE = 1,
    PIPE_QUERY_TIMESTAMP = 2,
    PIPE_QUERY_TIMESTAMP_DISJOINT = 3,
    PIPE_QUERY_TIME_ELAPSED = 4,
    PIPE_QUERY_PRIMITIVES_GENERATED = 5,
    PIPE_QUERY_PRIMITIVES_EMITTED = 6,
    PIPE_QUERY_SO_STATISTICS = 7,
    PIPE_QUERY_SO_OVERFLOW_PREDICATE = 8,
    PIPE_QUERY_GPU_FINISHED = 9,
    // Yields several consecutive 64-bit counters, so a reader also needs an index to choose one,
    // as hud_sample_query does.
    PIPE_QUERY_PIPELINE_STATISTICS = 10,
    PIPE_QUERY_TYPES = 11,
};

// Render-condition modes; the two "wait" modes wait for the query result.
enum pipe_render_cond_mode : uint32_t {
    // Bit 0 means don't wait and bit 1 means by region, so mode 3 is both. Zero, the default of a
    // cleared record, waits.
    PIPE_RENDER_COND_WAIT = 0,
    PIPE_RENDER_COND_NO_WAIT = 1,
    PIPE_RENDER_COND_BY_REGION_WAIT = 2,
    PIPE_RENDER_COND_BY_REGION_NO_WAIT = 3,
};

// pipe_context.memory_barrier flags.
constexpr uint32_t PIPE_BARRIER_MAPPED_BUFFER = 0x1;

// pipe_context.query_reset_status answers.
enum pipe_reset_status : int32_t {
    // The hook returns a plain int32_t with these values. It may be null, so test it before
    // asking.
    PIPE_NO_RESET = 0,
    PIPE_GUILTY_CONTEXT_RESET = 1,
    PIPE_INNOCENT_CONTEXT_RESET = 2,
    PIPE_UNKNOWN_CONTEXT_RESET = 3,
};

// Integer capabilities (pipe_driver.query_cap). Numbers left out have no name: no part of
// the system asks them.
enum pipe_cap : uint32_t {
    PIPE_CAP_NPOT_TEXTURES = 0,
    PIPE_CAP_TWO_SIDED_STENCIL = 1,
    PIPE_CAP_MAX_DUAL_SOURCE_RENDER_TARGETS = 2,
    PIPE_CAP_ANISOTROPIC_FILTER = 3,
    PIPE_CAP_POINT_SPRITE = 4,
    PIPE_CAP_MAX_RENDER_TARGETS = 5,
    PIPE_CAP_OCCLUSION_QUERY = 6,
    PIPE_CAP_TIME_ELAPSED_QUERY = 7,
    PIPE_CAP_SHADOW_MAPS = 8,
    PIPE_CAP_TEXTURE_SWIZZLE = 9,
    // The level limits count mipmap levels, not texels. A full chain of n levels starts at 2^(n-1)
    // texels, so 15 levels mean 16,384.
    PIPE_CAP_MAX_TEXTURE_2D_LEVELS = 10,
    PIPE_CAP_MAX_TEXTURE_3D_LEVELS = 11,
    PIPE_CAP_MAX_TEXTURE_CUBE_LEVELS = 12,
    PIPE_CAP_MIRROR_CLAMP_WRAP = 13,
    PIPE_CAP_SEPARATE_BLEND_EQUATIONS = 14,
    PIPE_CAP_SHADER_TEXTURE_LOD = 15,
    PIPE_CAP_MAX_STREAM_OUTPUT_BUFFERS = 16,
    PIPE_CAP_PRIMITIVE_RESTART = 17,
    PIPE_CAP_PER_TARGET_BLEND_ENABLE = 18,
    PIPE_CAP_PER_TARGET_BLEND_FUNCS = 19,
    PIPE_CAP_MAX_TEXTURE_ARRAY_LAYERS = 20,
    PIPE_CAP_FRAG_COORD_ORIGIN_UPPER_LEFT = 21,
    PIPE_CAP_FRAG_COORD_ORIGIN_LOWER_LEFT = 22,
    // Both origins and both pixel centres are asked separately, so a driver can report either or
    // both of a pair. The first pixel's centre is at 0.5 with half integers and at 0 with
    // integers.
    PIPE_CAP_FRAG_COORD_CENTER_HALF_INTEGER = 23,
    PIPE_CAP_FRAG_COORD_CENTER_INTEGER = 24,
    PIPE_CAP_DEPTH_CLAMP = 25,
    PIPE_CAP_SHADER_STENCIL_EXPORT = 26,
    PIPE_CAP_INSTANCE_ID = 27,
    PIPE_CAP_INSTANCE_DIVISOR = 28,
    PIPE_CAP_FRAGMENT_COLOR_CLAMPING = 29,
    PIPE_CAP_MIXED_COLOR_FORMATS = 30,
    PIPE_CAP_SEAMLESS_CUBE_MAP = 31,
    PIPE_CAP_SEAMLESS_CUBE_MAP_PER_TEXTURE = 32,
    // The lower limit is normally negative, so the answer has to be treated as signed.
    PIPE_CAP_MIN_TEXEL_OFFSET = 33,
    PIPE_CAP_MAX_TEXEL_OFFSET = 34,
    PIPE_CAP_CONDITIONAL_RENDER = 35,
    PIPE_CAP_TEXTURE_BARRIER = 36,
    PIPE_CAP_MAX_STREAM_OUTPUT_SEPARATE_COMPONENTS = 37,
    PIPE_CAP_MAX_STREAM_OUTPUT_INTERLEAVED_COMPONENTS = 38,
    PIPE_CAP_STREAM_OUTPUT_PAUSE_RESUME = 39,
    PIPE_CAP_SWITCH_40 = 40,
    PIPE_CAP_VERTEX_COLOR_UNCLAMPED = 41,
    PIPE_CAP_VERTEX_COLOR_CLAMPING = 42,
    PIPE_CAP_GLSL_FEATURE_LEVEL = 43,
    PIPE_CAP_QUADS_FOLLOW_PROVOKING_VERTEX = 44,
    PIPE_CAP_USER_VERTEX_BUFFERS = 45,  // low bit: vertex buffers may live in caller memory
    // This and the next two restrict offset, stride and attribute offset separately. Where one is
    // set, the value must be a multiple of 4: a stride of 12 fits, 14 does not.
    PIPE_CAP_VERTEX_BUFFER_OFFSET_4BYTE_ALIGNED_ONLY = 46,
    PIPE_CAP_VERTEX_BUFFER_STRIDE_4BYTE_ALIGNED_ONLY = 47,
    PIPE_CAP_VERTEX_ELEMENT_SRC_OFFSET_4BYTE_ALIGNED_ONLY = 48,
    PIPE_CAP_USER_INDEX_BUFFERS = 50,
    PIPE_CAP_USER_CONSTANT_BUFFERS = 51,
    PIPE_CAP_CONSTANT_BUFFER_OFFSET_ALIGNMENT = 52,
    PIPE_CAP_START_INSTANCE = 53,
    PIPE_CAP_TIMESTAMP_QUERY = 54,
    PIPE_CAP_TEXTURE_MULTISAMPLE = 55,
    PIPE_CAP_MIN_MAP_BUFFER_ALIGNMENT = 56,
    PIPE_CAP_CUBE_MAP_ARRAYS = 57,
    PIPE_CAP_TEXTURE_BUFFER_OBJECTS = 58,
    PIPE_CAP_TEXTURE_BUFFER_OFFSET_ALIGNMENT = 59,
    PIPE_CAP_TEXCOORD_SEMANTIC = 60,
    PIPE_CAP_BLIT_TRANSFERS = 61,
    PIPE_CAP_PIPELINE_STATISTICS_QUERY = 62,
    PIPE_CAP_SWITCH_63 = 63,
    PIPE_CAP_MAX_TEXTURE_BUFFER_SIZE = 64,
    PIPE_CAP_MAX_VIEWPORTS = 65,
    PIPE_CAP_FRAMEBUFFER_OBJECTS = 67,
    PIPE_CAP_VS_LAYER_VIEWPORT = 68,
    PIPE_CAP_MAX_GS_OUTPUT_VERTICES = 69,
    PIPE_CAP_MAX_GS_TOTAL_OUTPUT_COMPONENTS = 70,
    PIPE_CAP_MAX_GATHER_COMPONENTS = 71,
    PIPE_CAP_PERSISTENT_COHERENT_MAPS = 73,
    PIPE_CAP_FAKE_MULTISAMPLE = 74,
    PIPE_CAP_TEXTURE_QUERY_LOD = 75,
    PIPE_CAP_MIN_GATHER_OFFSET = 76,
    PIPE_CAP_MAX_GATHER_OFFSET = 77,
    PIPE_CAP_SAMPLE_SHADING = 78,
    PIPE_CAP_GATHER_OFFSET_ARRAYS = 79,
    PIPE_CAP_MAX_VERTEX_STREAMS = 81,
    PIPE_CAP_INDIRECT_DRAW = 82,
    PIPE_CAP_DERIVATIVE_CONTROL = 83,
    // In MiB because a byte count soon outgrows 32 bits: 8 GiB is 8,192 here but 8,589,934,592 in
    // bytes.
    PIPE_CAP_MEMORY_SIZE_MIB = 87,
    PIPE_CAP_INVERTED_CONDITIONAL_RENDER = 89,
    PIPE_CAP_MAX_VERTEX_ATTRIB_STRIDE = 90,
    PIPE_CAP_TEXTURE_VIEWS = 91,
    PIPE_CAP_CLIP_CONTROL = 92,
    PIPE_CAP_SWITCH_93 = 93,
    PIPE_CAP_POLYGON_OFFSET_CLAMP = 94,
    PIPE_CAP_PINNED_MEMORY = 96,
    PIPE_CAP_DEVICE_RESET_STATUS = 97,
    PIPE_CAP_MAX_PATCH_VARYINGS = 98,
    PIPE_CAP_FLOAT_TEXTURE_LINEAR = 99,
    PIPE_CAP_HALF_FLOAT_TEXTURE_LINEAR = 100,
    PIPE_CAP_DEPTH_BOUNDS_TEST = 101,
    // One past the highest number, not the number of names, since the list has gaps such as 49 and
    // 84 to 86. A table of this size has entries without a name.
    PIPE_CAP_COUNT = 102,
};

// Float capabilities (pipe_driver.query_capf).
enum pipe_capf : uint32_t {
    PIPE_CAPF_MAX_LINE_WIDTH = 0,
    PIPE_CAPF_MAX_LINE_WIDTH_AA = 1,
    PIPE_CAPF_MAX_POINT_SIZE = 2,
    PIPE_CAPF_MAX_POINT_SIZE_AA = 3,
    PIPE_CAPF_MAX_TEXTURE_ANISOTROPY = 4,
    PIPE_CAPF_MAX_TEXTURE_LOD_BIAS = 5,
};

// Per-stage capabilities (pipe_driver.query_shader_cap). The switches have a meaning only
// through how the state tracker and the driver agree to use them.
enum pipe_shader_cap : uint32_t {
    PIPE_SHADER_CAP_MAX_INSTRUCTIONS = 0,  // 0: the stage is not supported
    PIPE_SHADER_CAP_MAX_ALU_INSTRUCTIONS = 1,
    PIPE_SHADER_CAP_MAX_TEX_INSTRUCTIONS = 2,
    PIPE_SHADER_CAP_MAX_TEX_INDIRECTIONS = 3,
    PIPE_SHADER_CAP_MAX_CONTROL_FLOW_DEPTH = 4,  // 0: no loops
    PIPE_SHADER_CAP_MAX_INPUTS = 5,
    PIPE_SHADER_CAP_MAX_OUTPUTS = 6,
    PIPE_SHADER_CAP_MAX_CONSTANT_BUFFER_SIZE = 7,  // bytes
    // Counts buffers, whereas the size before it is in bytes per buffer. At 16 bytes for a
    // four-component vector, 65,536 bytes hold 4,096 vectors.
    PIPE_SHADER_CAP_MAX_CONSTANT_BUFFERS = 8,
    PIPE_SHADER_CAP_MAX_TEMPORARIES = 9,
    PIPE_SHADER_CAP_SWITCH_10 = 10,
    PIPE_SHADER_CAP_SWITCH_11 = 11,
    PIPE_SHADER_CAP_SWITCH_12 = 12,
    PIPE_SHADER_CAP_SWITCH_13 = 13,
    PIPE_SHADER_CAP_SWITCH_14 = 14,
    PIPE_SHADER_CAP_SWITCH_15 = 15,
    PIPE_SHADER_CAP_SWITCH_16 = 16,
    PIPE_SHADER_CAP_INTEGERS = 17,
    // The 18 is the number of the question, not its answer. That PIPE_MAX_SAMPLERS is also 18 has
    // no bearing on it.
    PIPE_SHADER_CAP_MAX_SAMPLERS = 18,
    PIPE_SHADER_CAP_SWITCH_19 = 19,
    PIPE_SHADER_CAP_SWITCH_20 = 20,
    PIPE_SHADER_CAP_MAX_SAMPLER_VIEWS = 21,
    PIPE_SHADER_CAP_DOUBLES = 22,
    PIPE_SHADER_CAP_SWITCH_23 = 23,
    PIPE_SHADER_CAP_SWITCH_24 = 24,
    PIPE_SHADER_CAP_SWITCH_25 = 25,
    PIPE_SHADER_CAP_SWITCH_26 = 26,
    PIPE_SHADER_CAP_MAX_UNROLL_ITERATIONS = 27,
    // This list has no gaps, so the value is both the table size and the number of capabilities.
    PIPE_SHADER_CAP_COUNT = 28,
};
