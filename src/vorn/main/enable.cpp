// The capability table behind glEnable, glDisable and glIsEnabled, and the indexed forms.
#include "vorn/main/enable.h"

#include <cstddef>
#include <cstring>

#include "vorn/main/context.h"
#include "vorn/main/debug_output.h"
#include "vorn/main/ff_common.h"
#include "vorn/main/enums.h"
#include "vorn/main/errors.h"
#include "vorn/main/light.h"
#include "vorn/main/matrix_stack.h"
#include "vorn/main/object_common.h"
#include "vorn/vbo/array_state.h"

namespace {

// Context kinds that may switch a capability.
enum : uint8_t { AK_C = 1, AK_E1 = 2, AK_E2 = 4, AK_K = 8, AK_ALL = 15, AK_DESK = AK_C | AK_K };
// Further kinds beyond the mask: ES 3.0 or later, ES 3.1 or later, desktop 3.1 or later.
enum class also : uint8_t { none, es30, es31, desk31_only, es30_or_flag };

// How a capability's state is stored.
enum class cap_kind : uint8_t {
    flag,            // one byte at offset
    mask_all,        // 32-bit mask at offset: all `limit` bits on, or none (blend, scissor)
    bit,             // bit `index` of the 32-bit word at offset
    light,           // light `index`: flag plus the enabled-light list
    color_material,  // flag plus the current colour applied when enabling
    two_side,        // two-sided stencil: flag plus the back-face slot
    multisample,     // through _vorn_update_multisample_enable
    srgb,            // through _vorn_update_srgb_enable
    debug,           // through the debug-output state
    texgen,          // the active unit's texgen enable bits given by `index` (S 1, T 2, R 4, Q 8)
    client_array,    // a client array of the current vertex-array object (the array routine)
    restart,         // primitive restart flag at offset, with the derived restart flag
    texture_target,  // bit `index` (a target index) of the active unit's enabled targets
};

// Names the context limit that caps a row: limit_of turns it into a count, which sizes the full
// mask of a mask_all row and bounds the index of a bit row.
enum class cap_limit : uint8_t { none, draw_buffers, viewports, clip_planes };

// Marks an unused flag slot. It shares the value space of offsets into gl_extensions, so no
// extension flag may sit at offset 65535; ext_on answers false for it.
constexpr uint16_t NO_FLAG = 0xFFFF;
// EXT yields a byte offset inside gl_extensions and AT one inside the whole context record. Both
// are constant expressions, so kCaps needs no context and one table serves them all.
#define EXT(name) static_cast<uint16_t>(offsetof(gl_extensions, name))
#define AT(field) static_cast<uint32_t>(offsetof(gl_context_record, field))

// One capability: who may use it (apis, more, flag, alt_flag), where its value lives (kind,
// offset, index, limit) and what a change triggers (bits, hook_unchanged). Rows are
// brace-initialised by position, so a new or moved field means changing the helpers and the
// literal rows together.
struct cap_row {
    GLenum cap;
    uint8_t apis;
    also more;
    uint16_t flag, alt_flag;  // guarding extension flags: either one enables the capability
    cap_kind kind;
    // Counted from the start of gl_context_record. It stays 0 for kinds that find their state
    // another way (texgen, texture_target, client_array, debug), so such rows must not reach the
    // byte or word accessors.
    uint32_t offset;
    // Read according to kind: a light or clip plane number, a texture target's bit position, or
    // for texgen a mask of one or more bits rather than a position.
    uint8_t index;
    cap_limit limit;
    uint32_t bits;        // gl_new_state_bits set by a change
    bool hook_unchanged;  // an unchanged value still reaches gl_driver_hooks.Enable
};

constexpr cap_row F(GLenum cap, uint8_t apis, uint32_t at, uint32_t bits, uint16_t flag = NO_FLAG,
                    uint16_t alt = NO_FLAG) {
    return {cap, apis, also::none, flag, alt, cap_kind::flag, at, 0, cap_limit::none, bits, false};
}
// Eight planes share the word clip_planes_enabled, one bit each. The rows exist whatever the
// context supports; cap_allowed refuses those at or above max_clip_planes, so with a limit of 6,
// GL_CLIP_DISTANCE0 + 6 is an invalid enum.
constexpr cap_row CLIP(uint8_t i) {
    return {static_cast<GLenum>(GL_CLIP_DISTANCE0 + i), AK_ALL, also::none, NO_FLAG, NO_FLAG, cap_kind::bit,
            AT(transform.clip_planes_enabled), i, cap_limit::clip_planes, DIRTY_TRANSFORM, false};
}
// Each light's flag lies one gl_light further on: LIGHT(2) points at lights[0].enabled plus twice
// sizeof(gl_light), which is lights[2].enabled. The index is kept as well for the enabled-light
// list.
constexpr cap_row LIGHT(uint8_t i) {
    return {static_cast<GLenum>(GL_LIGHT0 + i), AK_C | AK_E1, also::none, NO_FLAG, NO_FLAG,
            cap_kind::light, static_cast<uint32_t>(AT(light.lights[0].enabled) + i * sizeof(gl_light)), i,
            cap_limit::none, DIRTY_LIGHT, false};
}

// Relies on the evaluator enums being consecutive and on map1_enabled and map2_enabled holding one
// byte per map in the same order: MAP1(8) is GL_MAP1_COLOR_4 + 8, GL_MAP1_VERTEX_4, stored in byte
// 8.
constexpr cap_row MAP(GLenum base, uint32_t at, uint8_t i) {
    return {static_cast<GLenum>(base + i), AK_C, also::none, NO_FLAG, NO_FLAG, cap_kind::flag, at + i, 0,
            cap_limit::none, DIRTY_EVAL, false};
}
constexpr cap_row MAP1(uint8_t i) { return MAP(GL_MAP1_COLOR_4, AT(eval.map1_enabled), i); }
constexpr cap_row MAP2(uint8_t i) { return MAP(GL_MAP2_COLOR_4, AT(eval.map2_enabled), i); }
// Passes cap_allowed in every API kind, so the row filters nothing; whether the array exists in
// this context is left to the array routine, which answers _vorn_IsEnabled through `known`.
constexpr cap_row ARRAY(GLenum cap) {
    return {cap, AK_ALL, also::none, NO_FLAG, NO_FLAG, cap_kind::client_array, 0, 0, cap_limit::none, 0, false};
}

// The capabilities whose state exists in the context record.
constexpr cap_row kCaps[] = {
    F(GL_POINT_SMOOTH, AK_C | AK_E1, AT(point.point_smooth), DIRTY_POINT),
    F(GL_LINE_SMOOTH, AK_C | AK_E1 | AK_K, AT(line.line_smooth), DIRTY_LINE),
    F(GL_LINE_STIPPLE, AK_C, AT(line.line_stipple_enabled), DIRTY_LINE),
    F(GL_POLYGON_SMOOTH, AK_DESK, AT(polygon.polygon_smooth), DIRTY_POLYGON),
    F(GL_POLYGON_STIPPLE, AK_C, AT(polygon.polygon_stipple_enabled), DIRTY_POLYGON),
    F(GL_CULL_FACE, AK_ALL, AT(polygon.cull_face_enabled), DIRTY_POLYGON),
    F(GL_LIGHTING, AK_C | AK_E1, AT(light.enabled), DIRTY_LIGHT),
    {GL_COLOR_MATERIAL, AK_C | AK_E1, also::none, NO_FLAG, NO_FLAG, cap_kind::color_material,
     AT(light.color_material_enabled), 0, cap_limit::none, DIRTY_LIGHT, false},
    F(GL_FOG, AK_C | AK_E1, AT(fog.enabled), DIRTY_FOG),
    F(GL_DEPTH_TEST, AK_ALL, AT(depth.depth_test), DIRTY_DEPTH),
    F(GL_STENCIL_TEST, AK_ALL, AT(stencil.enabled), DIRTY_STENCIL),
    F(GL_NORMALIZE, AK_C | AK_E1, AT(transform.normalize), DIRTY_TRANSFORM),
    F(GL_ALPHA_TEST, AK_C | AK_E1, AT(color.alpha_enabled), DIRTY_COLOR),
    F(GL_DITHER, AK_ALL, AT(color.dither), DIRTY_COLOR),
    {GL_BLEND, AK_ALL, also::none, NO_FLAG, NO_FLAG, cap_kind::mask_all, AT(color.blend_enabled), 0,
     cap_limit::draw_buffers, DIRTY_COLOR, true},
    F(GL_INDEX_LOGIC_OP, AK_C, AT(color.index_logic_op_enabled), DIRTY_COLOR),
    F(GL_COLOR_LOGIC_OP, AK_C | AK_E1 | AK_K, AT(color.color_logic_op_enabled), DIRTY_COLOR),
    {GL_SCISSOR_TEST, AK_ALL, also::none, NO_FLAG, NO_FLAG, cap_kind::mask_all,
     AT(scissor.scissor_enable_flags), 0, cap_limit::viewports, DIRTY_SCISSOR, true},
    F(GL_POLYGON_OFFSET_POINT, AK_DESK, AT(polygon.offset_point), DIRTY_POLYGON),
    F(GL_POLYGON_OFFSET_LINE, AK_DESK, AT(polygon.offset_line), DIRTY_POLYGON),
    F(GL_POLYGON_OFFSET_FILL, AK_ALL, AT(polygon.offset_fill), DIRTY_POLYGON),
    CLIP(0), CLIP(1), CLIP(2), CLIP(3), CLIP(4), CLIP(5), CLIP(6), CLIP(7),
    LIGHT(0), LIGHT(1), LIGHT(2), LIGHT(3), LIGHT(4), LIGHT(5), LIGHT(6), LIGHT(7),
    F(GL_RESCALE_NORMAL, AK_C | AK_E1, AT(transform.rescale_normals), DIRTY_TRANSFORM),
    F(GL_AUTO_NORMAL, AK_C, AT(eval.auto_normal), DIRTY_EVAL),
    MAP1(0), MAP1(1), MAP1(2), MAP1(3), MAP1(4), MAP1(5), MAP1(6), MAP1(7), MAP1(8),
    MAP2(0), MAP2(1), MAP2(2), MAP2(3), MAP2(4), MAP2(5), MAP2(6), MAP2(7), MAP2(8),
    ARRAY(GL_VERTEX_ARRAY), ARRAY(GL_NORMAL_ARRAY), ARRAY(GL_COLOR_ARRAY), ARRAY(GL_INDEX_ARRAY),
    ARRAY(GL_TEXTURE_COORD_ARRAY), ARRAY(GL_EDGE_FLAG_ARRAY), ARRAY(GL_FOG_COORDINATE_ARRAY),
    ARRAY(GL_SECONDARY_COLOR_ARRAY), ARRAY(GL_POINT_SIZE_ARRAY_OES),
    {GL_PRIMITIVE_RESTART, AK_DESK, also::desk31_only, NO_FLAG, NO_FLAG, cap_kind::restart,
     AT(array.restart_enabled), 0, cap_limit::none, DIRTY_TRANSFORM, false},
    {GL_PRIMITIVE_RESTART_FIXED_INDEX, 0, also::es30_or_flag, EXT(ARB_ES3_compatibility), NO_FLAG,
     cap_kind::restart, AT(array.fixed_index_restart), 0, cap_limit::none, DIRTY_TRANSFORM, false},
    {GL_MULTISAMPLE, AK_C | AK_E1 | AK_K, also::none, NO_FLAG, NO_FLAG, cap_kind::multisample,
     AT(multisample.multisample_enabled), 0, cap_limit::none, DIRTY_MULTISAMPLE, false},
    F(GL_SAMPLE_ALPHA_TO_COVERAGE, AK_ALL, AT(multisample.sample_alpha_to_coverage), DIRTY_MULTISAMPLE),
    F(GL_SAMPLE_ALPHA_TO_ONE, AK_C | AK_E1 | AK_K, AT(multisample.sample_alpha_to_one), DIRTY_MULTISAMPLE),
    F(GL_SAMPLE_COVERAGE, AK_ALL, AT(multisample.sample_coverage), DIRTY_MULTISAMPLE),
    F(GL_SAMPLE_COVERAGE_INVERT, AK_DESK, AT(multisample.sample_coverage_invert), DIRTY_MULTISAMPLE),
    {GL_DEBUG_OUTPUT, AK_DESK, also::none, NO_FLAG, NO_FLAG, cap_kind::debug, 0, 0, cap_limit::none, 0, true},
    {GL_DEBUG_OUTPUT_SYNCHRONOUS, AK_DESK, also::none, NO_FLAG, NO_FLAG, cap_kind::debug, 0, 0,
     cap_limit::none, 0, true},
    F(GL_COLOR_SUM, AK_C, AT(fog.color_sum_enabled), DIRTY_FOG),
    F(GL_VERTEX_PROGRAM_ARB, AK_C, AT(program.vertex.enabled), DIRTY_PROGRAM, EXT(ARB_vertex_program)),
    F(GL_VERTEX_PROGRAM_POINT_SIZE, AK_DESK, AT(program.vertex.point_size_enabled), DIRTY_PROGRAM),
    F(GL_VERTEX_PROGRAM_TWO_SIDE, AK_C, AT(program.vertex.two_side_enabled), DIRTY_PROGRAM, EXT(ARB_vertex_program)),
    F(GL_FRAGMENT_PROGRAM_ARB, AK_C, AT(program.fragment.enabled), DIRTY_PROGRAM, EXT(ARB_fragment_program)),
    F(GL_FRAGMENT_SHADER_ATI, AK_C, AT(program.ati.enabled), DIRTY_PROGRAM, EXT(ATI_fragment_shader)),
    F(GL_DEPTH_CLAMP, AK_DESK, AT(transform.depth_clamp), DIRTY_TRANSFORM, EXT(ARB_depth_clamp)),
    F(GL_POINT_SPRITE, AK_C | AK_E1, AT(point.point_sprite), DIRTY_POINT, EXT(NV_point_sprite),
      EXT(ARB_point_sprite)),
    F(GL_DEPTH_BOUNDS_TEST_EXT, AK_DESK, AT(depth.bounds_test), DIRTY_DEPTH, EXT(EXT_depth_bounds_test)),
    {GL_STENCIL_TEST_TWO_SIDE_EXT, AK_C, also::none, EXT(EXT_stencil_two_side), NO_FLAG, cap_kind::two_side,
     AT(stencil.test_two_side), 0, cap_limit::none, DIRTY_STENCIL, false},
    F(GL_SAMPLE_SHADING, AK_DESK, AT(multisample.sample_shading), DIRTY_MULTISAMPLE, EXT(ARB_sample_shading)),
    {GL_FRAMEBUFFER_SRGB, AK_DESK, also::none, EXT(ARB_framebuffer_sRGB), NO_FLAG, cap_kind::srgb,
     AT(color.srgb_enabled), 0, cap_limit::none, DIRTY_BUFFERS, false},
    {GL_SAMPLE_MASK, AK_DESK, also::es31, EXT(ARB_texture_multisample), NO_FLAG, cap_kind::flag,
     AT(multisample.sample_mask_enabled), 0, cap_limit::none, DIRTY_MULTISAMPLE, false},
    F(GL_RASTER_POSITION_UNCLIPPED_IBM, AK_C, AT(transform.raster_position_unclipped), DIRTY_TRANSFORM),
    {GL_TEXTURE_1D, AK_C, also::none, NO_FLAG, NO_FLAG, cap_kind::texture_target, 0, TEXTURE_1D_INDEX,
     cap_limit::none, DIRTY_TEXTURE, false},
    {GL_TEXTURE_2D, AK_C | AK_E1, also::none, NO_FLAG, NO_FLAG, cap_kind::texture_target, 0, TEXTURE_2D_INDEX,
     cap_limit::none, DIRTY_TEXTURE, false},
    {GL_TEXTURE_3D, AK_C, also::none, NO_FLAG, NO_FLAG, cap_kind::texture_target, 0, TEXTURE_3D_INDEX,
     cap_limit::none, DIRTY_TEXTURE, false},
    {GL_TEXTURE_CUBE_MAP, AK_C | AK_E1, also::none, EXT(ARB_texture_cube_map), NO_FLAG, cap_kind::texture_target, 0,
     TEXTURE_CUBE_INDEX, cap_limit::none, DIRTY_TEXTURE, false},
    {GL_TEXTURE_RECTANGLE, AK_C, also::none, EXT(ARB_texture_rectangle), NO_FLAG, cap_kind::texture_target, 0,
     TEXTURE_RECT_INDEX, cap_limit::none, DIRTY_TEXTURE, false},
    {GL_TEXTURE_EXTERNAL_OES, AK_E1 | AK_E2, also::none, EXT(OES_EGL_image_external), NO_FLAG,
     cap_kind::texture_target, 0, TEXTURE_EXTERNAL_INDEX, cap_limit::none, DIRTY_TEXTURE, false},
    F(GL_TEXTURE_CUBE_MAP_SEAMLESS, AK_DESK, AT(texture.cube_map_seamless), DIRTY_TEXTURE, EXT(ARB_seamless_cube_map)),
    {GL_TEXTURE_GEN_S, AK_C, also::none, NO_FLAG, NO_FLAG, cap_kind::texgen, 0, 1, cap_limit::none, DIRTY_TEXTURE, false},
    {GL_TEXTURE_GEN_T, AK_C, also::none, NO_FLAG, NO_FLAG, cap_kind::texgen, 0, 2, cap_limit::none, DIRTY_TEXTURE, false},
    {GL_TEXTURE_GEN_R, AK_C, also::none, NO_FLAG, NO_FLAG, cap_kind::texgen, 0, 4, cap_limit::none, DIRTY_TEXTURE, false},
    {GL_TEXTURE_GEN_Q, AK_C, also::none, NO_FLAG, NO_FLAG, cap_kind::texgen, 0, 8, cap_limit::none, DIRTY_TEXTURE, false},
    {GL_TEXTURE_GEN_STR_OES, AK_E1, also::none, NO_FLAG, NO_FLAG, cap_kind::texgen, 0, 7, cap_limit::none,
     DIRTY_TEXTURE, false},
    // Rasterization state: the rasterizer atom turns it into the pipe's discard flag.
    {GL_RASTERIZER_DISCARD, AK_DESK, also::es30, EXT(EXT_transform_feedback), NO_FLAG, cap_kind::flag,
     AT(rasterizer_discard), 0, cap_limit::none, DIRTY_POLYGON, false},
};

#undef EXT
#undef AT

// Linear search in which the first match wins, so a second row for the same enum would never be
// found. Null means the table does not have the capability, and callers must test for it before
// using the row.
const cap_row *find_cap(GLenum cap) {
    for (const cap_row &row : kCaps)
        if (row.cap == cap) return &row;
    return nullptr;
}

// Maps the context to exactly one mask bit. The ES 3.x levels have no bit of their own and are
// handled through `more`; an API value not listed here counts as AK_K.
uint8_t api_bit(const gl_context_record *ctx) {
    switch (ctx->api) {
    case API_OPENGL_COMPAT: return AK_C;
    case API_OPENGLES: return AK_E1;
    case API_OPENGLES2: return AK_E2;
    default: return AK_K;
    }
}

// Reads the extension flag as a raw byte, so the flags in gl_extensions must be one byte wide. The
// NO_FLAG test comes first; without it 65535 would be used as an offset.
bool ext_on(const gl_context_record *ctx, uint16_t offset) {
    return offset != NO_FLAG && reinterpret_cast<const uint8_t *>(&ctx->extensions)[offset] != 0;
}

// Returns a bit count between 0 and 32, whatever the context holds: -1 becomes 0 and 64 becomes
// 32. Callers shift 32-bit words by anything below this result, so the clamp keeps those shifts
// defined.
uint32_t limit_of(const gl_context_record *ctx, cap_limit limit) {
    int32_t n = 0;
    switch (limit) {
    case cap_limit::none: return 32;
    case cap_limit::draw_buffers: n = ctx->limits.max_draw_buffers; break;
    case cap_limit::viewports: n = ctx->limits.max_viewports; break;
    case cap_limit::clip_planes: n = ctx->limits.max_clip_planes; break;
    }
    return n < 0 ? 0 : (n > 32 ? 32 : static_cast<uint32_t>(n));
}

// Combines three tests: API kind, extension flag, and for bit rows the index limit. Example:
// GL_SAMPLE_MASK lists the desktop kinds, an ES 3.1 context gets in through es31, and both still
// need ARB_texture_multisample to be set.
bool cap_allowed(const gl_context_record *ctx, const cap_row &row) {
    bool kind = (row.apis & api_bit(ctx)) != 0;
    switch (row.more) {
    case also::none: break;
    case also::es30: kind = kind || vorn_is_es3(ctx); break;
    case also::es31: kind = kind || vorn_is_es31(ctx); break;
    case also::desk31_only: kind = kind && ctx->version >= 31; break;
    // Returns at once because the flag is an alternative to ES 3.0 here; the checks below would
    // treat it as a further requirement.
    case also::es30_or_flag: return vorn_is_es3(ctx) || ext_on(ctx, row.flag);
    }
    if (!kind) return false;
    // Either flag suffices: GL_POINT_SPRITE passes with NV_point_sprite or ARB_point_sprite. An
    // absent alt_flag reads as off, so a row with one flag depends on that flag alone.
    if (row.flag != NO_FLAG && !ext_on(ctx, row.flag) && !ext_on(ctx, row.alt_flag)) return false;
    if (row.kind == cap_kind::bit && row.index >= limit_of(ctx, row.limit)) return false;
    return true;
}

uint8_t *byte_at(gl_context_record *ctx, uint32_t offset) { return reinterpret_cast<uint8_t *>(ctx) + offset; }

// Copies through memcpy because the field is reached by raw offset; this avoids reading it through
// a pointer of an unrelated type. The field must be 32 bits wide.
uint32_t word_at(const gl_context_record *ctx, uint32_t offset) {
    uint32_t w;
    std::memcpy(&w, reinterpret_cast<const uint8_t *>(ctx) + offset, sizeof w);
    return w;
}
void set_word(gl_context_record *ctx, uint32_t offset, uint32_t w) {
    std::memcpy(reinterpret_cast<uint8_t *>(ctx) + offset, &w, sizeof w);
}

uint32_t all_bits(uint32_t n) { return n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1u; }

// The state the table reads for glIsEnabled; masks report bit 0.
bool read_cap(gl_context_record *ctx, const cap_row &row) {
    switch (row.kind) {
    // Bit 0 stands for draw buffer 0 or viewport 0. After glEnablei(GL_BLEND, 3) alone the word is
    // 8 and glIsEnabled(GL_BLEND) answers false.
    case cap_kind::mask_all: return word_at(ctx, row.offset) & 1u;
    case cap_kind::bit: return (word_at(ctx, row.offset) >> row.index) & 1u;
    case cap_kind::debug: return _vorn_query_debug_int(ctx, row.cap) != 0;
    // Takes every other kind for a byte at offset. Texgen, texture-target and client-array rows
    // have offset 0 and would read the record's first byte, so _vorn_IsEnabled answers them before
    // it calls here.
    default: return *byte_at(ctx, row.offset) != 0;
    }
}

// Must run before the state is written: vertices stored so far belong to the old state and are
// flushed first. Callers reach it after finding a real change, so redundant calls cost neither a
// flush nor a dirty bit.
void prologue(gl_context_record *ctx, uint32_t bits) {
    vorn_flush_stored_vertices(ctx);
    ctx->new_state |= bits;
}

void call_hook(gl_context_record *ctx, GLenum cap, GLboolean state) {
    if (ctx->driver.Enable != nullptr) ctx->driver.Enable(ctx, cap, state);
}

// Stores a changed value with the row's extra work; false when nothing changed.
bool apply_cap(gl_context_record *ctx, const cap_row &row, bool on) {
    switch (row.kind) {
    case cap_kind::flag:
    case cap_kind::light:
    case cap_kind::color_material:
    case cap_kind::two_side:
        if ((*byte_at(ctx, row.offset) != 0) == on) return false;
        prologue(ctx, row.bits);
        // Comes before the read of current_attribs below, which must hold the latest colour when
        // the material takes it over.
        if (row.kind == cap_kind::color_material) vorn_flush_current(ctx);
        *byte_at(ctx, row.offset) = on ? 1 : 0;
        if (row.kind == cap_kind::light) _vorn_light_list_enable(ctx, row.index, on);
        if (row.kind == cap_kind::color_material && on)
            _vorn_apply_color_material(ctx, ctx->current_attribs[VERT_ATTRIB_COLOR0]);
        if (row.kind == cap_kind::two_side) ctx->stencil.back_face = on ? 2 : 1;
        return true;
    case cap_kind::mask_all: {
        // Enabling sets one bit per supported slot: with 8 draw buffers `want` is 0xFF. A word of
        // 0x01 left by the indexed form differs from that, so glEnable still counts as a change.
        const uint32_t want = on ? all_bits(limit_of(ctx, row.limit)) : 0;
        if (word_at(ctx, row.offset) == want) return false;
        prologue(ctx, row.bits);
        set_word(ctx, row.offset, want);
        return true;
    }
    case cap_kind::bit: {
        const uint32_t w = word_at(ctx, row.offset);
        const uint32_t bit = 1u << row.index;
        if (((w & bit) != 0) == on) return false;
        prologue(ctx, row.bits);
        set_word(ctx, row.offset, on ? (w | bit) : (w & ~bit));
        if (on) _vorn_update_clip_plane(ctx, row.index);
        return true;
    }
    default: return false;  // the setters below handle the remaining kinds
    }
}

// The active unit's environment block for the texgen switches; records the unit error.
gl_texture_unit_env *texgen_unit(gl_context_record *ctx, const char *message) {
    const uint32_t unit = ff_active_texture_unit(ctx);
    gl_texture_unit_env *env = _vorn_texture_unit_env(ctx, unit);
    // Two ways to fail: the unit has no environment block, or it lies at or above
    // max_texture_coord_units. Either gives null, with the error recorded unless `message` is
    // null.
    if (env == nullptr || unit >= static_cast<uint32_t>(ctx->limits.max_texture_coord_units)) {
        if (message != nullptr) _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s", message);
        return nullptr;
    }
    return env;
}

// An index equal to the limit is already out of range. Since limit_of never exceeds 32, an index
// accepted here can be used as a shift count on a 32-bit mask.
bool unit_range_ok(gl_context_record *ctx, cap_limit limit, GLuint index, const char *func) {
    if (index < limit_of(ctx, limit)) return true;
    _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(index=%u)", func, index);
    return false;
}

}  // namespace

namespace {

// A flag whose setter tells the driver under its own capability name.
void update_notified_flag(gl_context_record *ctx, uint8_t *flag, uint32_t bits, GLenum cap, GLboolean state) {
    const uint8_t on = state ? 1 : 0;
    if (*flag == on) return;
    prologue(ctx, bits);
    *flag = on;
    call_hook(ctx, cap, state);
}

}  // namespace

// Compares, flushes, stores and calls the hook by itself, so _vorn_switch_capability returns
// straight after it; calling the hook there too would notify the driver twice.
void _vorn_update_multisample_enable(gl_context_record *ctx, GLboolean state) {
    update_notified_flag(ctx, &ctx->multisample.multisample_enabled, DIRTY_MULTISAMPLE, GL_MULTISAMPLE, state);
}

void _vorn_update_srgb_enable(gl_context_record *ctx, GLboolean state) {
    update_notified_flag(ctx, &ctx->color.srgb_enabled, DIRTY_BUFFERS, GL_FRAMEBUFFER_SRGB, state);
}

// Shared path of glEnable and glDisable. Texgen is settled first, then the row is validated, then
// the kinds with setters of their own return from the switch; flags, masks, clip bits, lights,
// colour material and two-sided stencil fall through to apply_cap and the hook.
void _vorn_switch_capability(gl_context_record *ctx, GLenum cap, GLboolean state) {
    const cap_row *row = find_cap(cap);
    if (row != nullptr && row->kind == cap_kind::texgen) {
        // The unit is looked up before the kind test; both errors may be recorded.
        gl_texture_unit_env *env = texgen_unit(ctx, "glEnable/Disable(texcoord unit)");
        if (!cap_allowed(ctx, *row)) {
            _vorn_record_error(ctx, GL_INVALID_ENUM, "gl%s(%s)", state ? "Enable" : "Disable",
                               _vorn_lookup_enum_name(cap));
            return;
        }
        if (env != nullptr) {
            // `index` is a mask here: with S on (1), enabling T (2) gives 3, and disabling S then
            // leaves 2. GL_TEXTURE_GEN_STR_OES switches S, T and R together with the mask 7.
            const uint32_t want = state ? (env->gen_enabled | row->index) : (env->gen_enabled & ~uint32_t{row->index});
            if (want == env->gen_enabled) return;
            prologue(ctx, row->bits);
            env->gen_enabled = want;
        }
        call_hook(ctx, cap, state);
        return;
    }
    if (row == nullptr || !cap_allowed(ctx, *row)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "gl%s(%s)", state ? "Enable" : "Disable",
                           _vorn_lookup_enum_name(cap));
        return;
    }
    const bool on = state != GL_FALSE;
    switch (row->kind) {
    case cap_kind::multisample: _vorn_update_multisample_enable(ctx, state); return;
    case cap_kind::srgb: _vorn_update_srgb_enable(ctx, state); return;
    case cap_kind::debug:
        if (!_vorn_set_debug_flag(ctx, cap, state)) return;
        call_hook(ctx, cap, state);
        return;
    case cap_kind::client_array: _vorn_set_client_array_enable(ctx, cap, state); return;
    case cap_kind::restart: _vorn_set_primitive_restart(ctx, cap, state); return;
    case cap_kind::texture_target: {
        const uint32_t unit = ctx->texture.active_unit;
        if (unit >= static_cast<uint32_t>(ctx->limits.max_texture_units)) {
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "gl%s(texture unit)", state ? "Enable" : "Disable");
            return;
        }
        uint32_t &enabled = ctx->texture.units[unit].enabled;
        // One bit per target, so several targets may be on at once in a unit: adding a target
        // keeps the others, and the hook is skipped when the bit was already as asked.
        const uint32_t want = on ? (enabled | (1u << row->index)) : (enabled & ~(1u << row->index));
        if (want == enabled) return;
        prologue(ctx, row->bits);
        enabled = want;
        call_hook(ctx, cap, state);
        return;
    }
    default: break;
    }
    // apply_cap runs first in any case, as it does the storing. An unchanged value stops here
    // unless the row asks for the hook regardless, as GL_BLEND and GL_SCISSOR_TEST do.
    if (!apply_cap(ctx, *row, on) && !row->hook_unchanged) return;
    call_hook(ctx, cap, state);
}

// Changes one draw buffer's blend bit or one viewport's scissor bit in the same words that the
// plain forms fill completely. Other capabilities are GL_INVALID_ENUM. The dirty bits are the sole
// notice of the change; driver.Enable is not called.
void _vorn_switch_capability_indexed(gl_context_record *ctx, GLenum cap, GLuint index, GLboolean state) {
    const char *func = state ? "glEnablei" : "glDisablei";
    uint32_t offset, bits;
    if (cap == GL_BLEND) {
        if (!ctx->extensions.EXT_draw_buffers2) {
            _vorn_record_error(ctx, GL_INVALID_ENUM, "%s(cap=%s)", func, _vorn_lookup_enum_name(cap));
            return;
        }
        if (!unit_range_ok(ctx, cap_limit::draw_buffers, index, state ? "glEnableIndexed" : "glDisableIndexed"))
            return;
        offset = static_cast<uint32_t>(offsetof(gl_context_record, color.blend_enabled));
        bits = DIRTY_COLOR;
    } else if (cap == GL_SCISSOR_TEST) {
        if (!unit_range_ok(ctx, cap_limit::viewports, index, func)) return;
        offset = static_cast<uint32_t>(offsetof(gl_context_record, scissor.scissor_enable_flags));
        bits = DIRTY_SCISSOR;
    } else {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "%s(cap=%s)", func, _vorn_lookup_enum_name(cap));
        return;
    }
    const uint32_t w = word_at(ctx, offset);
    // `index` is below 32 here thanks to unit_range_ok. Example: with the word at 5, enabling
    // index 1 gives 7, while enabling index 2 returns without a flush.
    const uint32_t bit = 1u << index;
    if (((w & bit) != 0) == (state != GL_FALSE)) return;
    prologue(ctx, bits);
    set_word(ctx, offset, state ? (w | bit) : (w & ~bit));
}

void GLAPIENTRY _vorn_Enable(GLenum cap) { _vorn_switch_capability(vorn_current(), cap, GL_TRUE); }
void GLAPIENTRY _vorn_Disable(GLenum cap) { _vorn_switch_capability(vorn_current(), cap, GL_FALSE); }

bool _vorn_capability_allowed(const gl_context_record *ctx, GLenum cap) {
    const cap_row *row = find_cap(cap);
    return row != nullptr && cap_allowed(ctx, *row);
}

GLboolean GLAPIENTRY _vorn_IsEnabled(GLenum cap) {
    gl_context_record *ctx = vorn_current();
    if (vorn_check_inside_begin_end(ctx)) return GL_FALSE;
    const cap_row *row = find_cap(cap);
    gl_texture_unit_env *env = nullptr;
    if (row != nullptr && row->kind == cap_kind::texgen) {
        env = texgen_unit(ctx, "glIsEnabled(texcoord unit)");
        if (env == nullptr) return GL_FALSE;
    }
    bool known = true;
    bool array_on = false;
    // The array routine reports through `known` whether it recognises the enum; the variable
    // starts true so that other kinds pass the test below.
    if (row != nullptr && row->kind == cap_kind::client_array) array_on = _vorn_client_array_enabled(ctx, cap, &known);
    // GL_PRIMITIVE_RESTART_NV has no row in kCaps and is answered by the array routine. `row` is
    // therefore null for it, and the tests below check for this enum first so that the pointer is
    // not dereferenced.
    if (cap == GL_PRIMITIVE_RESTART_NV) array_on = _vorn_client_array_enabled(ctx, cap, &known);
    if (!known || (cap != GL_PRIMITIVE_RESTART_NV && (row == nullptr || !cap_allowed(ctx, *row)))) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glIsEnabled(%s)", _vorn_lookup_enum_name(cap));
        return GL_FALSE;
    }
    if (cap == GL_PRIMITIVE_RESTART_NV || row->kind == cap_kind::client_array) return array_on ? GL_TRUE : GL_FALSE;
    // All bits of the mask must be on: for GL_TEXTURE_GEN_STR_OES (7), a gen_enabled of 3 answers
    // false and 7 or 15 true.
    if (env != nullptr) return (env->gen_enabled & row->index) == row->index ? GL_TRUE : GL_FALSE;
    if (row->kind == cap_kind::texture_target) {
        const uint32_t unit = ctx->texture.active_unit;
        // Unlike glEnable, the query treats a unit beyond the limit as disabled and records no
        // error.
        if (unit >= static_cast<uint32_t>(ctx->limits.max_texture_units)) return GL_FALSE;
        return (ctx->texture.units[unit].enabled >> row->index) & 1u ? GL_TRUE : GL_FALSE;
    }
    return read_cap(ctx, *row) ? GL_TRUE : GL_FALSE;
}

void GLAPIENTRY _vorn_Enablei(GLenum target, GLuint index) {
    _vorn_switch_capability_indexed(vorn_current(), target, index, GL_TRUE);
}
void GLAPIENTRY _vorn_Disablei(GLenum target, GLuint index) {
    _vorn_switch_capability_indexed(vorn_current(), target, index, GL_FALSE);
}

// Reads one bit of the blend or scissor word: with blend_enabled at 5, index 2 answers true and
// index 1 false. Target errors are found before index errors.
GLboolean GLAPIENTRY _vorn_IsEnabledi(GLenum target, GLuint index) {
    gl_context_record *ctx = vorn_current();
    if (vorn_check_inside_begin_end(ctx)) return GL_FALSE;
    uint32_t word;
    cap_limit limit;
    if (target == GL_BLEND) {
        word = ctx->color.blend_enabled;
        limit = cap_limit::draw_buffers;
    } else if (target == GL_SCISSOR_TEST) {
        word = ctx->scissor.scissor_enable_flags;
        limit = cap_limit::viewports;
    } else {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glIsEnabledIndexed(cap=%s)", _vorn_lookup_enum_name(target));
        return GL_FALSE;
    }
    if (index >= limit_of(ctx, limit)) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glIsEnabledIndexed(index=%u)", index);
        return GL_FALSE;
    }
    return ((word >> index) & 1u) ? GL_TRUE : GL_FALSE;
}
