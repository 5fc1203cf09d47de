// glPushAttrib / glPopAttrib: one table row per attribute group, saved as node chains.
#include "vorn/main/attrib.h"

#include <cstdlib>
#include <cstring>

#include "vorn/main/enable.h"
#include "vorn/main/ff_api.h"
#include "vorn/main/framebuffer.h"
#include "vorn/main/ff_common.h"
#include "vorn/main/texenv.h"
#include "vorn/main/texture_attrib.h"
#include "vorn/vbo/attrib_groups.h"

namespace {

// ---- Saved records ----

struct current_save {
    // Copied whole with sizeof of this member in both directions, so its dimensions have to match
    // ctx->current_attribs exactly. Changing one without the other would read or write past an
    // array.
    float attribs[VORN_ATTRIB_COUNT][8];
    gl_raster_pos_state raster;
};

// Plain flags gathered from many state groups, so that one GL_ENABLE_BIT push can undo enables
// without touching the values beside them: depth_test is kept here, for example, but the depth
// function is not. A new capability needs three edits that agree: a field here, a read in
// save_enable and a restore_cap in restore_enable.
struct enable_save {
    // blend_bits is a mask, not a flag: bit i is the blend enable of draw buffer i. Eight bits are
    // kept, which is why both the save and the later comparison mask the current value with 0xFF.
    uint8_t alpha_test, blend_bits, color_material, cull_face, depth_clamp, depth_test, dither, fog;
    uint8_t lights[VORN_MAX_LIGHT_SLOTS];
    uint8_t lighting, line_smooth, line_stipple, index_logic_op, color_logic_op;
    uint8_t normalize, rescale_normal, raster_unclipped, point_smooth, point_sprite;
    uint8_t offset_point, offset_line, offset_fill, polygon_smooth, polygon_stipple;
    uint8_t stencil_test, stencil_two_side, multisample, alpha_to_coverage, alpha_to_one, sample_coverage;
    uint8_t framebuffer_srgb;
    uint8_t vertex_program, program_point_size, vertex_program_two_side, fragment_program;
    // Masks with bit i for clip plane i and for scissor rectangle i, taken over from the context
    // unchanged.
    uint32_t clip_planes, scissor_bits;
    // Per fixed-function unit: the target-enable bits and the coordinate-generation bits.
    uint32_t texture_targets[VORN_MAX_TEXTURE_ENV_UNITS], texture_gen[VORN_MAX_TEXTURE_ENV_UNITS];
    vbo_enable_save vertex_input;  // evaluator and primitive-restart enables
};

// The draw buffer selection belongs to the framebuffer object and not to ctx->color, so copying
// the colour state alone would lose it.
struct color_save {
    gl_color_state color;
    GLenum draw_buffers[VORN_MAX_FB_DRAW_BUFFERS];  // of the draw framebuffer
};

struct transform_save {
    gl_transform_state transform;
};

struct viewport_save {
    gl_viewport_rect viewports[VORN_MAX_VIEWPORT_SLOTS];
};

struct polygon_save {
    gl_polygon_state polygon;  // the stipple rows are saved separately
};

struct stipple_save {
    uint32_t rows[32];
};

// ---- Capability switch ----

// The enable setters of glEnable/glDisable, called directly; they do nothing when unchanged.
void set_cap(gl_context_record *ctx, GLenum cap, uint32_t state) {
    // Any nonzero state counts as on, so callers may pass a masked bit directly. For clip plane 5
    // the caller passes clip_planes_enabled & 32, and the value 32 becomes GL_TRUE here.
    _vorn_switch_capability(ctx, cap, state ? GL_TRUE : GL_FALSE);
}
// Sets a capability to its saved flag only when that differs from the current one, so a pop
// never names a capability whose extension is off when nothing changed.
void restore_cap(gl_context_record *ctx, GLenum cap, uint32_t saved, uint32_t current) {
    // Both sides are reduced to true or false before comparing, so a saved 4 and a current 1 count
    // as equal and no call is made.
    if ((saved != 0) != (current != 0)) set_cap(ctx, cap, saved);
}
// For capabilities with one flag per index; the restores here use it for GL_BLEND per draw buffer.
// As in set_cap, nonzero means on.
void set_cap_indexed(gl_context_record *ctx, GLenum cap, uint32_t index, uint32_t state) {
    _vorn_switch_capability_indexed(ctx, cap, index, state ? GL_TRUE : GL_FALSE);
}

// Turns a signed limit into a loop bound that also fits a fixed array. With 8 slots, a limit of -1
// gives 0, a limit of 4 gives 4 and a limit of 16 gives 8, so loops using it never index past the
// slots.
uint32_t clamp_count(int32_t n, uint32_t slots) {
    if (n <= 0) return 0;
    return static_cast<uint32_t>(n) < slots ? static_cast<uint32_t>(n) : slots;
}

// Bounds the texture loops in both save_enable and restore_texture_enables. They have to agree: a
// unit that was restored but not saved would be compared with the zeros from calloc and switched
// off.
uint32_t fixed_function_units(const gl_context_record *ctx) {
    return clamp_count(ctx->limits.max_texture_units, VORN_MAX_TEXTURE_ENV_UNITS);
}

// ---- Save and restore per group ----

void *dup_block(const void *src, size_t bytes) {
    // A flat byte copy: pointers inside the source would be copied, not what they point to. The
    // block comes from malloc because free_chain releases it with free, and null tells
    // _vorn_PushAttrib that memory ran out.
    void *p = std::malloc(bytes);
    if (p != nullptr) std::memcpy(p, src, bytes);
    return p;
}

// The whole accumulation state is copied, but the restore below puts back just the clear colour,
// through its setter.
void *save_accum(gl_context_record *ctx) { return dup_block(&ctx->accum, sizeof ctx->accum); }
void restore_accum(gl_context_record *ctx, const void *data) {
    const auto *a = static_cast<const gl_accum_state *>(data);
    _vorn_ClearAccum(a->accum_clear_color[0], a->accum_clear_color[1], a->accum_clear_color[2],
                     a->accum_clear_color[3]);
}

// Without a draw framebuffer each draw buffer entry is stored as GL_NONE. The zero fill also gives
// the block defined contents before the copies.
void *save_color(gl_context_record *ctx) {
    auto *s = static_cast<color_save *>(std::calloc(1, sizeof(color_save)));
    if (s == nullptr) return nullptr;
    s->color = ctx->color;
    for (uint32_t i = 0; i < VORN_MAX_FB_DRAW_BUFFERS; i++)
        s->draw_buffers[i] = ctx->draw_buffer != nullptr ? ctx->draw_buffer->color_draw_buffer[i] : GL_NONE;
    return s;
}

// Several saved draw buffers go back through glDrawBuffers, a single one through glDrawBuffer.
void restore_draw_buffers(gl_context_record *ctx, const GLenum *saved) {
    // The selection goes to the framebuffer bound at the time of the pop, which need not be the
    // one it was saved from.
    if (ctx->draw_buffer == nullptr) return;  // a context without a drawable has none
    const uint32_t n = clamp_count(ctx->limits.max_draw_buffers, VORN_MAX_FB_DRAW_BUFFERS);
    bool several = false;
    // Starts at 1 because slot 0 alone does not need the list form. A saved {GL_BACK, GL_NONE,
    // ...} goes through glDrawBuffer, which accepts names covering more than one buffer, such as
    // GL_FRONT_AND_BACK, that glDrawBuffers rejects. A saved {GL_NONE, GL_COLOR_ATTACHMENT1} has a
    // second entry in use, so the full list of n goes back.
    for (uint32_t i = 1; i < n; i++) several |= saved[i] != GL_NONE;
    if (several) _vorn_DrawBuffers(static_cast<GLsizei>(n), saved);
    else _vorn_DrawBuffer(saved[0]);
}

// Replays the saved state through the GL entry points, so their own change tracking applies. The
// read clamp is the exception and is written straight into the context. Calls that depend on an
// extension are guarded, since naming an unsupported feature would leave a GL error behind after
// an ordinary pop.
void restore_color(gl_context_record *ctx, const void *data) {
    const auto *save = static_cast<const color_save *>(data);
    const gl_color_state *c = &save->color;
    const uint32_t n = clamp_count(ctx->limits.max_draw_buffers, VORN_MAX_DRAW_BUFFER_SLOTS);
    _vorn_ClearIndex(static_cast<float>(c->clear_index));
    _vorn_ClearColor(c->clear_color[0].f, c->clear_color[1].f, c->clear_color[2].f, c->clear_color[3].f);
    _vorn_IndexMask(c->index_mask);
    // Without per-buffer masks there is a single write mask, held in slot 0, and glColorMask
    // applies it to all draw buffers. With them, each buffer gets its own row back.
    if (!ctx->extensions.EXT_draw_buffers2) {
        _vorn_ColorMask(c->color_mask[0][0], c->color_mask[0][1], c->color_mask[0][2], c->color_mask[0][3]);
    } else {
        for (uint32_t i = 0; i < n; i++)
            _vorn_ColorMaski(i, c->color_mask[i][0], c->color_mask[i][1], c->color_mask[i][2], c->color_mask[i][3]);
    }
    restore_draw_buffers(ctx, save->draw_buffers);
    set_cap(ctx, GL_ALPHA_TEST, c->alpha_enabled);
    // The unclamped reference is used because floating-point colour buffers allow values outside 0
    // to 1. Restoring from a clamped value would turn a saved 2.5 into 1.0.
    _vorn_AlphaFunc(c->alpha_func, c->alpha_ref_unclamped);
    // Compares the whole mask once, then sets buffer by buffer. With a saved mask of 5 and n = 4,
    // buffers 0 and 2 are enabled and buffers 1 and 3 disabled. Without indexed blending, bit 0
    // stands for the single blend flag.
    if (c->blend_enabled != ctx->color.blend_enabled) {
        if (ctx->extensions.EXT_draw_buffers2) {
            for (uint32_t i = 0; i < n; i++) set_cap_indexed(ctx, GL_BLEND, i, (c->blend_enabled >> i) & 1u);
        } else {
            set_cap(ctx, GL_BLEND, c->blend_enabled & 1u);
        }
    }
    // Either flag alone sends both the functions and the equations back per buffer. When neither
    // is set, all buffers share one setting, so slot 0 is enough and the ordinary setters spread
    // it.
    if (c->blend_func_per_buffer || c->blend_equation_per_buffer) {
        for (uint32_t i = 0; i < n; i++) {
            const gl_blend_buffer &b = c->blend[i];
            _vorn_BlendFuncSeparateiARB(i, b.src_rgb, b.dst_rgb, b.src_a, b.dst_a);
            _vorn_BlendEquationSeparateiARB(i, b.equation_rgb, b.equation_a);
        }
    } else {
        const gl_blend_buffer &b = c->blend[0];
        _vorn_BlendFuncSeparate(b.src_rgb, b.dst_rgb, b.src_a, b.dst_a);
        // Equal equations go back through the plain setter, so the separate form is used just when
        // the colour and alpha equations really differ.
        if (b.equation_rgb == b.equation_a) _vorn_BlendEquation(b.equation_rgb);
        else _vorn_BlendEquationSeparate(b.equation_rgb, b.equation_a);
    }
    // Unclamped for the same reason as the alpha reference: components outside 0 to 1 have to
    // survive a push and pop.
    _vorn_BlendColor(c->blend_color_unclamped[0], c->blend_color_unclamped[1], c->blend_color_unclamped[2],
                     c->blend_color_unclamped[3]);
    _vorn_LogicOp(c->logic_op);
    set_cap(ctx, GL_COLOR_LOGIC_OP, c->color_logic_op_enabled);
    set_cap(ctx, GL_INDEX_LOGIC_OP, c->index_logic_op_enabled);
    set_cap(ctx, GL_DITHER, c->dither);
    if (ctx->extensions.ARB_color_buffer_float) _vorn_ClampColor(GL_CLAMP_FRAGMENT_COLOR, c->clamp_fragment);
    // Stored directly, without a setter or a dirty bit. The three values accepted are those
    // glClampColor allows; anything else leaves the current clamp alone and records
    // GL_INVALID_ENUM, and the rest of the restore goes on.
    if (c->clamp_read == GL_FALSE || c->clamp_read == GL_TRUE || c->clamp_read == GL_FIXED_ONLY)
        ctx->color.clamp_read = c->clamp_read;
    else
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glClampColorARB(clamp)");
    if (ctx->extensions.ARB_framebuffer_sRGB) set_cap(ctx, GL_FRAMEBUFFER_SRGB, c->srgb_enabled);
}

// The flush comes before the copy, so the saved attributes are those the context holds once it is
// done. malloc without zeroing is enough because both members are written in full.
void *save_current(gl_context_record *ctx) {
    vorn_flush_current(ctx);
    auto *s = static_cast<current_save *>(std::malloc(sizeof(current_save)));
    if (s == nullptr) return nullptr;
    std::memcpy(s->attribs, ctx->current_attribs, sizeof s->attribs);
    s->raster = ctx->raster;
    return s;
}
void restore_current(gl_context_record *ctx, const void *data) {
    // Flushed before comparing and copying, so that the comparison sees up-to-date values and the
    // restored ones are written last.
    vorn_flush_current(ctx);
    const auto *s = static_cast<const current_save *>(data);
    // The draw path takes current values as constant attributes, rebuilt on this bit: without
    // it a draw after the pop would still use the values set after the push.
    if (std::memcmp(ctx->current_attribs, s->attribs, sizeof s->attribs) != 0) ctx->new_state |= DIRTY_CURRENT_ATTRIB;
    // The comparison before this copy is on bytes, not on float values. 0.0 and -0.0 therefore
    // count as a change, which costs an extra rebuild and nothing else. It has to run before the
    // copy, which makes both sides equal.
    std::memcpy(ctx->current_attribs, s->attribs, sizeof s->attribs);
    // The raster position goes back as already computed state. Sending it through glRasterPos
    // would transform it again with whatever matrices are current at the pop.
    ctx->raster = s->raster;
}

// Depth state is one flat record, so a byte copy is the whole save; the restore replays it through
// the setters.
void *save_depth(gl_context_record *ctx) { return dup_block(&ctx->depth, sizeof ctx->depth); }
void restore_depth(gl_context_record *ctx, const void *data) {
    const auto *d = static_cast<const gl_depth_state *>(data);
    _vorn_DepthFunc(d->depth_func);
    _vorn_ClearDepth(d->depth_clear);
    set_cap(ctx, GL_DEPTH_TEST, d->depth_test);
    _vorn_DepthMask(d->depth_mask);
    // The bounds enable and range are replayed just when the extension exists, because the
    // capability name is an error otherwise.
    if (ctx->extensions.EXT_depth_bounds_test) {
        set_cap(ctx, GL_DEPTH_BOUNDS_TEST_EXT, d->bounds_test);
        _vorn_DepthBoundsEXT(d->bounds_min, d->bounds_max);
    }
}

// Collects the flags from the separate state groups into one record. The calloc matters for the
// texture arrays, whose entries past the supported units are never written below.
void *save_enable(gl_context_record *ctx) {
    auto *e = static_cast<enable_save *>(std::calloc(1, sizeof(enable_save)));
    if (e == nullptr) return nullptr;
    e->alpha_test = ctx->color.alpha_enabled;
    e->blend_bits = static_cast<uint8_t>(ctx->color.blend_enabled & 0xFFu);
    e->clip_planes = ctx->transform.clip_planes_enabled;
    e->color_material = ctx->light.color_material_enabled;
    e->cull_face = ctx->polygon.cull_face_enabled;
    e->depth_clamp = ctx->transform.depth_clamp;
    e->depth_test = ctx->depth.depth_test;
    e->dither = ctx->color.dither;
    e->fog = ctx->fog.enabled;
    // All light slots are saved, whatever the context's limit is. The restore walks only the
    // lights within max_lights, so the extra entries are never used to name a light that does not
    // exist.
    for (uint32_t i = 0; i < VORN_MAX_LIGHT_SLOTS; i++) e->lights[i] = ctx->light.lights[i].enabled;
    e->lighting = ctx->light.enabled;
    e->line_smooth = ctx->line.line_smooth;
    e->line_stipple = ctx->line.line_stipple_enabled;
    e->index_logic_op = ctx->color.index_logic_op_enabled;
    e->color_logic_op = ctx->color.color_logic_op_enabled;
    e->normalize = ctx->transform.normalize;
    e->raster_unclipped = ctx->transform.raster_position_unclipped;
    e->point_smooth = ctx->point.point_smooth;
    e->point_sprite = ctx->point.point_sprite;
    e->offset_point = ctx->polygon.offset_point;
    e->offset_line = ctx->polygon.offset_line;
    e->offset_fill = ctx->polygon.offset_fill;
    e->polygon_smooth = ctx->polygon.polygon_smooth;
    e->polygon_stipple = ctx->polygon.polygon_stipple_enabled;
    e->rescale_normal = ctx->transform.rescale_normals;
    e->scissor_bits = ctx->scissor.scissor_enable_flags;
    e->stencil_test = ctx->stencil.enabled;
    e->stencil_two_side = ctx->stencil.test_two_side;
    e->multisample = ctx->multisample.multisample_enabled;
    e->alpha_to_coverage = ctx->multisample.sample_alpha_to_coverage;
    e->alpha_to_one = ctx->multisample.sample_alpha_to_one;
    e->sample_coverage = ctx->multisample.sample_coverage;
    e->framebuffer_srgb = ctx->color.srgb_enabled;
    e->vertex_program = ctx->program.vertex.enabled;
    e->program_point_size = ctx->program.vertex.point_size_enabled;
    e->vertex_program_two_side = ctx->program.vertex.two_side_enabled;
    e->fragment_program = ctx->program.fragment.enabled;
    // Two masks per unit: the enabled targets come from the texture unit and the coordinate
    // generation from the separate texture environment array, both indexed by the same unit
    // number.
    for (uint32_t u = 0; u < fixed_function_units(ctx); u++) {
        e->texture_targets[u] = ctx->texture.units[u].enabled;
        e->texture_gen[u] = ctx->texture_env[u].gen_enabled;
    }
    // Evaluator and primitive-restart enables are filled in by the vertex module, which also takes
    // them back in restore_enable.
    vbo_enable_save_state(ctx, &e->vertex_input);
    return e;
}

// Works on the flags directly, one rectangle at a time. With saved 0b0011 and current 0b0110, bit
// 1 agrees and is skipped, bit 0 is set and bit 2 is cleared. Bits at or above the viewport limit
// keep their current value. restore_scissor uses it too, after the rectangles.
void restore_scissor_bits(gl_context_record *ctx, uint32_t saved) {
    const uint32_t n = clamp_count(ctx->limits.max_viewports, VORN_MAX_VIEWPORT_SLOTS);
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t bit = 1u << i;
        if ((saved & bit) == (ctx->scissor.scissor_enable_flags & bit)) continue;
        // Runs for each differing bit before the flag is written, and not at all when the masks
        // already agree within the limit.
        ff_prologue(ctx, DIRTY_SCISSOR);
        ctx->scissor.scissor_enable_flags = (ctx->scissor.scissor_enable_flags & ~bit) | (saved & bit);
    }
}

// The target enables and coordinate generation of each fixed-function unit, switched on the
// unit itself; the active unit is the same afterwards.
void restore_texture_enables(gl_context_record *ctx, const enable_save *e) {
    // Remembered before the loop, because texture enables act on the active unit and the loop has
    // to move it. A pop that left it moved would redirect the application's next texture calls.
    const uint32_t active = ctx->texture.active_unit;
    struct target_bit {
        GLenum cap;
        uint32_t index;
        bool available;
    };
    // Pairs each GL target with its bit position in the unit's enable mask. The last two depend on
    // extensions and are skipped when absent, since enabling or disabling an unknown target is
    // itself a GL error.
    const target_bit targets[] = {
        {GL_TEXTURE_1D, TEXTURE_1D_INDEX, true},
        {GL_TEXTURE_2D, TEXTURE_2D_INDEX, true},
        {GL_TEXTURE_3D, TEXTURE_3D_INDEX, true},
        {GL_TEXTURE_RECTANGLE, TEXTURE_RECT_INDEX, ctx->extensions.ARB_texture_rectangle != 0},
        {GL_TEXTURE_CUBE_MAP, TEXTURE_CUBE_INDEX, ctx->extensions.ARB_texture_cube_map != 0},
    };
    bool switched = false;
    for (uint32_t u = 0; u < fixed_function_units(ctx); u++) {
        const uint32_t enabled = ctx->texture.units[u].enabled, gen = ctx->texture_env[u].gen_enabled;
        // A unit whose two masks both match is passed over without being made active, so a pop
        // that changes no texture enables issues no glActiveTexture call at all.
        if (e->texture_targets[u] == enabled && e->texture_gen[u] == gen) continue;
        _vorn_ActiveTexture(GL_TEXTURE0 + u);
        switched = true;
        if (e->texture_targets[u] != enabled)
            for (const target_bit &t : targets)
                if (t.available) set_cap(ctx, t.cap, (e->texture_targets[u] >> t.index) & 1u);
        if (e->texture_gen[u] != gen) {
            const GLenum coords[4] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q};
            // The array order fixes the bit meaning: bit 0 is S, bit 1 T, bit 2 R and bit 3 Q. A
            // saved mask of 3 therefore turns S and T on and R and Q off.
            for (uint32_t c = 0; c < 4; c++) set_cap(ctx, coords[c], (e->texture_gen[u] >> c) & 1u);
        }
    }
    if (switched) _vorn_ActiveTexture(GL_TEXTURE0 + active);
}

// Compares each saved flag with the live one and switches just the differences. This keeps the pop
// from naming capabilities that the context's profile or extensions lack, as those flags have
// normally stayed the same since the push.
void restore_enable(gl_context_record *ctx, const void *data) {
    const auto *e = static_cast<const enable_save *>(data);
    restore_cap(ctx, GL_ALPHA_TEST, e->alpha_test, ctx->color.alpha_enabled);
    // The current mask is cut to eight bits like the saved one. Otherwise a higher bit would make
    // the two differ on every pop.
    if (e->blend_bits != (ctx->color.blend_enabled & 0xFFu)) {
        if (ctx->extensions.EXT_draw_buffers2) {
            const uint32_t n = clamp_count(ctx->limits.max_draw_buffers, VORN_MAX_DRAW_BUFFER_SLOTS);
            for (uint32_t i = 0; i < n; i++) set_cap_indexed(ctx, GL_BLEND, i, (e->blend_bits >> i) & 1u);
        } else {
            set_cap(ctx, GL_BLEND, e->blend_bits & 1u);
        }
    }
    const uint32_t planes = clamp_count(ctx->limits.max_clip_planes, VORN_MAX_CLIP_PLANE_SLOTS);
    // Plane i is bit i in both masks, so each is shifted down to a single 0 or 1 before the
    // comparison.
    for (uint32_t i = 0; i < planes; i++)
        restore_cap(ctx, GL_CLIP_DISTANCE0 + i, (e->clip_planes >> i) & 1u,
                    (ctx->transform.clip_planes_enabled >> i) & 1u);
    restore_cap(ctx, GL_COLOR_MATERIAL, e->color_material, ctx->light.color_material_enabled);
    restore_cap(ctx, GL_CULL_FACE, e->cull_face, ctx->polygon.cull_face_enabled);
    restore_cap(ctx, GL_DEPTH_CLAMP, e->depth_clamp, ctx->transform.depth_clamp);
    restore_cap(ctx, GL_DEPTH_TEST, e->depth_test, ctx->depth.depth_test);
    restore_cap(ctx, GL_DITHER, e->dither, ctx->color.dither);
    restore_cap(ctx, GL_FOG, e->fog, ctx->fog.enabled);
    restore_cap(ctx, GL_LIGHTING, e->lighting, ctx->light.enabled);
    const uint32_t lights = clamp_count(ctx->limits.max_lights, VORN_MAX_LIGHT_SLOTS);
    for (uint32_t i = 0; i < lights; i++) restore_cap(ctx, GL_LIGHT0 + i, e->lights[i], ctx->light.lights[i].enabled);
    restore_cap(ctx, GL_LINE_SMOOTH, e->line_smooth, ctx->line.line_smooth);
    restore_cap(ctx, GL_LINE_STIPPLE, e->line_stipple, ctx->line.line_stipple_enabled);
    restore_cap(ctx, GL_INDEX_LOGIC_OP, e->index_logic_op, ctx->color.index_logic_op_enabled);
    restore_cap(ctx, GL_COLOR_LOGIC_OP, e->color_logic_op, ctx->color.color_logic_op_enabled);
    restore_cap(ctx, GL_NORMALIZE, e->normalize, ctx->transform.normalize);
    restore_cap(ctx, GL_RESCALE_NORMAL, e->rescale_normal, ctx->transform.rescale_normals);
    restore_cap(ctx, GL_RASTER_POSITION_UNCLIPPED_IBM, e->raster_unclipped, ctx->transform.raster_position_unclipped);
    restore_cap(ctx, GL_POINT_SMOOTH, e->point_smooth, ctx->point.point_smooth);
    // Either extension provides the GL_POINT_SPRITE name, so one of them is enough; with neither,
    // the flag is left alone.
    if (ctx->extensions.NV_point_sprite || ctx->extensions.ARB_point_sprite)
        restore_cap(ctx, GL_POINT_SPRITE, e->point_sprite, ctx->point.point_sprite);
    restore_cap(ctx, GL_POLYGON_OFFSET_POINT, e->offset_point, ctx->polygon.offset_point);
    restore_cap(ctx, GL_POLYGON_OFFSET_LINE, e->offset_line, ctx->polygon.offset_line);
    restore_cap(ctx, GL_POLYGON_OFFSET_FILL, e->offset_fill, ctx->polygon.offset_fill);
    restore_cap(ctx, GL_POLYGON_SMOOTH, e->polygon_smooth, ctx->polygon.polygon_smooth);
    restore_cap(ctx, GL_POLYGON_STIPPLE, e->polygon_stipple, ctx->polygon.polygon_stipple_enabled);
    // The masks are compared whole first, so the common case of unchanged scissor enables skips
    // the loop.
    if (e->scissor_bits != ctx->scissor.scissor_enable_flags) restore_scissor_bits(ctx, e->scissor_bits);
    restore_cap(ctx, GL_STENCIL_TEST, e->stencil_test, ctx->stencil.enabled);
    if (ctx->extensions.EXT_stencil_two_side)
        restore_cap(ctx, GL_STENCIL_TEST_TWO_SIDE_EXT, e->stencil_two_side, ctx->stencil.test_two_side);
    restore_cap(ctx, GL_MULTISAMPLE, e->multisample, ctx->multisample.multisample_enabled);
    restore_cap(ctx, GL_SAMPLE_ALPHA_TO_COVERAGE, e->alpha_to_coverage, ctx->multisample.sample_alpha_to_coverage);
    restore_cap(ctx, GL_SAMPLE_ALPHA_TO_ONE, e->alpha_to_one, ctx->multisample.sample_alpha_to_one);
    restore_cap(ctx, GL_SAMPLE_COVERAGE, e->sample_coverage, ctx->multisample.sample_coverage);
    vbo_enable_restore_state(ctx, &e->vertex_input);
    restore_cap(ctx, GL_VERTEX_PROGRAM_ARB, e->vertex_program, ctx->program.vertex.enabled);
    restore_cap(ctx, GL_PROGRAM_POINT_SIZE, e->program_point_size, ctx->program.vertex.point_size_enabled);
    restore_cap(ctx, GL_VERTEX_PROGRAM_TWO_SIDE, e->vertex_program_two_side, ctx->program.vertex.two_side_enabled);
    restore_cap(ctx, GL_FRAGMENT_PROGRAM_ARB, e->fragment_program, ctx->program.fragment.enabled);
    restore_cap(ctx, GL_FRAMEBUFFER_SRGB, e->framebuffer_srgb, ctx->color.srgb_enabled);
    // Texture enables need their own routine because they belong to units, not to the context as a
    // whole.
    restore_texture_enables(ctx, e);
    // Marked even when no flag differed, so the next validation after popping this group rebuilds
    // all derived state.
    ctx->new_state |= DIRTY_ALL;
}

void *save_fog(gl_context_record *ctx) { return dup_block(&ctx->fog, sizeof ctx->fog); }
void restore_fog(gl_context_record *ctx, const void *data) {
    const auto *f = static_cast<const gl_fog_state *>(data);
    set_cap(ctx, GL_FOG, f->enabled);
    _vorn_Fogfv(GL_FOG_COLOR, f->color);
    _vorn_Fogf(GL_FOG_DENSITY, f->density);
    _vorn_Fogf(GL_FOG_START, f->start);
    _vorn_Fogf(GL_FOG_END, f->end);
    _vorn_Fogf(GL_FOG_INDEX, f->index);
    // The mode is an enum but goes through the integer setter; GL_LINEAR, GL_EXP and GL_EXP2 all
    // fit a GLint unchanged.
    _vorn_Fogi(GL_FOG_MODE, static_cast<GLint>(f->mode));
}

void *save_hint(gl_context_record *ctx) { return dup_block(&ctx->hint, sizeof ctx->hint); }
void restore_hint(gl_context_record *ctx, const void *data) {
    const auto *h = static_cast<const gl_hint_state *>(data);
    _vorn_Hint(GL_PERSPECTIVE_CORRECTION_HINT, h->hint_perspective_correction);
    _vorn_Hint(GL_POINT_SMOOTH_HINT, h->hint_point_smooth);
    _vorn_Hint(GL_LINE_SMOOTH_HINT, h->hint_line_smooth);
    _vorn_Hint(GL_POLYGON_SMOOTH_HINT, h->hint_polygon_smooth);
    _vorn_Hint(GL_FOG_HINT, h->hint_fog);
    _vorn_Hint(GL_TEXTURE_COMPRESSION_HINT, h->hint_texture_compression);
}

void *save_lighting(gl_context_record *ctx) {
    // Flushed before the copy, so the saved lighting record, material included, is the one in
    // force after the flush.
    vorn_flush_current(ctx);
    return dup_block(&ctx->light, sizeof ctx->light);
}
// Replays lights, light model and colour material through setters, then copies the material itself
// last. That order matters, because enabling GL_COLOR_MATERIAL makes the material follow the
// current colour and would overwrite a material restored earlier.
void restore_lighting(gl_context_record *ctx, const void *data) {
    const auto *ls = static_cast<const gl_light_state *>(data);
    set_cap(ctx, GL_LIGHTING, ls->enabled);
    gl_matrix *mv = ctx->matrix.modelview.top;
    // Brings a stale modelview matrix up to date before the light values are handed over.
    if (_vorn_matrix_is_dirty(mv)) _vorn_matrix_update(mv);
    const uint32_t n = clamp_count(ctx->limits.max_lights, VORN_MAX_LIGHT_SLOTS);
    for (uint32_t i = 0; i < n; i++) {
        const gl_light &l = ls->lights[i];
        set_cap(ctx, GL_LIGHT0 + i, l.enabled);
        _vorn_light(ctx, i, GL_AMBIENT, l.ambient);
        _vorn_light(ctx, i, GL_DIFFUSE, l.diffuse);
        _vorn_light(ctx, i, GL_SPECULAR, l.specular);
        // The saved position is already in eye space. glLightfv multiplies a position by the
        // modelview matrix, so going through that entry point would transform it a second time;
        // the internal setter takes the stored value instead.
        _vorn_light(ctx, i, GL_POSITION, l.eye_position);
        _vorn_light(ctx, i, GL_SPOT_DIRECTION, l.spot_direction);
        // Scalar parameters are passed by address because the setter takes a float pointer for
        // vectors and single values alike.
        _vorn_light(ctx, i, GL_SPOT_EXPONENT, &l.spot_exponent);
        _vorn_light(ctx, i, GL_SPOT_CUTOFF, &l.spot_cutoff);
        _vorn_light(ctx, i, GL_CONSTANT_ATTENUATION, &l.constant_attenuation);
        _vorn_light(ctx, i, GL_LINEAR_ATTENUATION, &l.linear_attenuation);
        _vorn_light(ctx, i, GL_QUADRATIC_ATTENUATION, &l.quadratic_attenuation);
    }
    _vorn_LightModelfv(GL_LIGHT_MODEL_AMBIENT, ls->model.ambient);
    _vorn_LightModelf(GL_LIGHT_MODEL_LOCAL_VIEWER, ls->model.local_viewer ? 1.0f : 0.0f);
    _vorn_LightModelf(GL_LIGHT_MODEL_TWO_SIDE, ls->model.two_side ? 1.0f : 0.0f);
    // Sent as a float because that is what this setter takes. The enum values are far below 2^24,
    // so the conversion is exact.
    _vorn_LightModelf(GL_LIGHT_MODEL_COLOR_CONTROL, static_cast<float>(ls->model.color_control));
    _vorn_ShadeModel(ls->shade_model);
    // The face and mode are set before the enable, so that tracking, once on, follows the restored
    // properties and not those chosen after the push.
    _vorn_ColorMaterial(ls->color_material_face, ls->color_material_mode);
    set_cap(ctx, GL_COLOR_MATERIAL, ls->color_material_enabled);
    // The material goes back without a setter; the lighting constants are rebuilt on this bit.
    if (std::memcmp(&ctx->light.material, &ls->material, sizeof ls->material) != 0) ctx->new_state |= DIRTY_LIGHT;
    // Overwrites whatever colour tracking wrote during the calls above. The comparison just before
    // it has to see the old contents, so the two cannot be swapped.
    std::memcpy(&ctx->light.material, &ls->material, sizeof ls->material);
    if (ctx->extensions.ARB_color_buffer_float) _vorn_ClampColor(GL_CLAMP_VERTEX_COLOR, ls->clamp_vertex);
}

void *save_line(gl_context_record *ctx) { return dup_block(&ctx->line, sizeof ctx->line); }
void restore_line(gl_context_record *ctx, const void *data) {
    const auto *l = static_cast<const gl_line_state *>(data);
    set_cap(ctx, GL_LINE_SMOOTH, l->line_smooth);
    set_cap(ctx, GL_LINE_STIPPLE, l->line_stipple_enabled);
    _vorn_LineStipple(l->line_stipple_factor, l->line_stipple_pattern);
    _vorn_LineWidth(l->line_width);
}

void *save_point(gl_context_record *ctx) { return dup_block(&ctx->point, sizeof ctx->point); }
// Restores the size and smoothing for all contexts, then the distance parameters and the sprite
// state where the extensions provide them. Each optional part has its own guard, because the
// matching enums are errors without the feature.
void restore_point(gl_context_record *ctx, const void *data) {
    const auto *p = static_cast<const gl_point_state *>(data);
    _vorn_PointSize(p->point_size);
    set_cap(ctx, GL_POINT_SMOOTH, p->point_smooth);
    if (ctx->extensions.ARB_point_parameters) {
        _vorn_PointParameterfv(GL_POINT_DISTANCE_ATTENUATION, p->point_attenuation);
        _vorn_PointParameterf(GL_POINT_SIZE_MIN, p->point_size_min);
        _vorn_PointParameterf(GL_POINT_SIZE_MAX, p->point_size_max);
        _vorn_PointParameterf(GL_POINT_FADE_THRESHOLD_SIZE, p->point_fade_threshold);
    }
    if (ctx->extensions.NV_point_sprite || ctx->extensions.ARB_point_sprite) {
        // Each unit's coordinate-replace flag goes back to its own saved value through the
        // texture-environment setter; the active unit is not touched.
        const uint32_t units = clamp_count(ctx->limits.max_texture_units, VORN_MAX_COORD_REPLACE_UNITS);
        for (uint32_t u = 0; u < units; u++) {
            // The setter reads a float vector, so the flag goes in the first element and the rest
            // are zero.
            const GLfloat flag[4] = {p->point_coord_replace[u] ? 1.0f : 0.0f, 0, 0, 0};
            _vorn_set_coord_replace(ctx, u, GL_COORD_REPLACE, flag);
        }
        set_cap(ctx, GL_POINT_SPRITE, p->point_sprite);
        if (ctx->extensions.NV_point_sprite)
            _vorn_PointParameteri(GL_POINT_SPRITE_R_MODE_NV, static_cast<GLint>(p->point_sprite_r_mode));
        // GL_POINT_SPRITE_COORD_ORIGIN arrived with OpenGL 2.0, so a compatibility context needs
        // version 20 or higher, while a core context always has it. The check sits inside the
        // point sprite guard, so both conditions have to hold.
        if ((ff_is_compat(ctx) && ctx->version >= 20) || ff_is_core(ctx))
            _vorn_PointParameterf(GL_POINT_SPRITE_COORD_ORIGIN, static_cast<float>(p->point_sprite_origin));
    }
}

// The block includes the stipple rows, as they are part of the same record, but restore_polygon
// leaves them alone. They return only with GL_POLYGON_STIPPLE_BIT; popping GL_POLYGON_BIT alone
// keeps the current pattern.
void *save_polygon(gl_context_record *ctx) { return dup_block(&ctx->polygon, sizeof ctx->polygon); }
void restore_polygon(gl_context_record *ctx, const void *data) {
    const auto *p = static_cast<const gl_polygon_state *>(data);
    _vorn_CullFace(p->cull_face_mode);
    _vorn_FrontFace(p->front_face);
    // The core profile accepts nothing but GL_FRONT_AND_BACK here, so front and back modes are the
    // same there and the front one stands for both. Elsewhere each face may have its own mode.
    if (ff_is_core(ctx)) {
        _vorn_PolygonMode(GL_FRONT_AND_BACK, p->polygon_front_mode);
    } else {
        _vorn_PolygonMode(GL_FRONT, p->polygon_front_mode);
        _vorn_PolygonMode(GL_BACK, p->polygon_back_mode);
    }
    // Factor, units and clamp go back in one call, so the clamp is not lost as it would be through
    // plain glPolygonOffset, which has no argument for it.
    _vorn_polygon_offset_set(ctx, p->offset_factor, p->offset_units, p->offset_clamp);
    set_cap(ctx, GL_POLYGON_SMOOTH, p->polygon_smooth);
    set_cap(ctx, GL_POLYGON_STIPPLE, p->polygon_stipple_enabled);
    set_cap(ctx, GL_CULL_FACE, p->cull_face_enabled);
    set_cap(ctx, GL_POLYGON_OFFSET_POINT, p->offset_point);
    set_cap(ctx, GL_POLYGON_OFFSET_LINE, p->offset_line);
    set_cap(ctx, GL_POLYGON_OFFSET_FILL, p->offset_fill);
}

void *save_stipple(gl_context_record *ctx) {
    return dup_block(ctx->polygon.polygon_stipple, sizeof ctx->polygon.polygon_stipple);
}
void restore_stipple(gl_context_record *ctx, const void *data) {
    // Copied raw and not sent through glPolygonStipple, which would unpack the pattern according
    // to the current pixel-store settings. Because no setter runs, the dirty bit and the driver
    // hook below have to be raised by hand.
    std::memcpy(ctx->polygon.polygon_stipple, data, sizeof ctx->polygon.polygon_stipple);
    ctx->new_state |= DIRTY_POLYGON_STIPPLE;
    if (ctx->driver.PolygonStipple)
        ctx->driver.PolygonStipple(ctx, reinterpret_cast<const GLubyte *>(ctx->polygon.polygon_stipple));
}

// The read buffer travels with the pixel group: the push saves the read framebuffer's colour
// read buffer, the pop selects it again with glReadBuffer's rules. The record's own field
// mirrors the window-system framebuffer's read buffer, which that selection keeps up to date.
void *save_pixel(gl_context_record *ctx) {
    auto *saved = static_cast<gl_pixel_attrib *>(dup_block(&ctx->pixel, sizeof ctx->pixel));
    // The copy carries the field that mirrors the window system's read buffer, so it is replaced
    // with the value of the framebuffer actually bound for reading. Without a read framebuffer the
    // copied field stays as it is.
    if (saved && ctx->read_buffer) saved->read_buffer = ctx->read_buffer->color_read_buffer;
    return saved;
}
void restore_pixel(gl_context_record *ctx, const void *data) {
    // Kept aside because the copy on the next line overwrites the field with the saved selection,
    // which may belong to another framebuffer.
    const GLenum window_read_buffer = ctx->pixel.read_buffer;
    std::memcpy(&ctx->pixel, data, sizeof ctx->pixel);
    // Without a read framebuffer the record's field is the whole read-buffer state.
    if (ctx->read_buffer != nullptr) {
        const GLenum saved = ctx->pixel.read_buffer;
        // The mirror is put back before the selection. If an application framebuffer is bound for
        // reading, or glReadBuffer rejects the saved value, the field still describes the window
        // system's framebuffer.
        ctx->pixel.read_buffer = window_read_buffer;
        _vorn_ReadBuffer(saved);
    }
    ctx->new_state |= DIRTY_PIXEL;
}

void *save_scissor(gl_context_record *ctx) { return dup_block(&ctx->scissor, sizeof ctx->scissor); }
// Stores each rectangle first and the enable flags afterwards. The rectangles go back for all
// supported viewports, whether or not their scissor test is enabled, so a later enable finds the
// saved values.
void restore_scissor(gl_context_record *ctx, const void *data) {
    const auto *s = static_cast<const gl_scissor_state *>(data);
    const uint32_t n = clamp_count(ctx->limits.max_viewports, VORN_MAX_VIEWPORT_SLOTS);
    for (uint32_t i = 0; i < n; i++) {
        const gl_scissor_rect &r = s->scissor_rect[i];
        _vorn_store_scissor_rect(ctx, i, r.x, r.y, r.width, r.height);
        if (ctx->driver.Scissor) ctx->driver.Scissor(ctx);
    }
    restore_scissor_bits(ctx, s->scissor_enable_flags);
}

void *save_stencil(gl_context_record *ctx) { return dup_block(&ctx->stencil, sizeof ctx->stencil); }
void restore_stencil(gl_context_record *ctx, const void *data) {
    const auto *s = static_cast<const gl_stencil_state *>(data);
    set_cap(ctx, GL_STENCIL_TEST, s->enabled);
    _vorn_ClearStencil(s->clear);
    if (ctx->extensions.EXT_stencil_two_side) {
        set_cap(ctx, GL_STENCIL_TEST_TWO_SIDE_EXT, s->test_two_side);
        // The active face is itself saved state. The per-face setters below name their face
        // explicitly, so they do not depend on it.
        _vorn_ActiveStencilFaceEXT(s->active_face ? GL_BACK : GL_FRONT);
    }
    // Index 0 of each saved array is the front face and index 1 the back. The separate setters let
    // the two differ; the combined ones would give both faces the same values.
    for (int face = 0; face < 2; face++) {
        const GLenum f = face == 0 ? GL_FRONT : GL_BACK;
        _vorn_StencilFuncSeparate(f, s->func[face], s->ref[face], s->value_mask[face]);
        _vorn_StencilMaskSeparate(f, s->write_mask[face]);
        _vorn_StencilOpSeparate(f, s->fail_op[face], s->zfail_op[face], s->zpass_op[face]);
    }
}

void *save_transform(gl_context_record *ctx) { return dup_block(&ctx->transform, sizeof ctx->transform); }
// Puts back the matrix mode, clip planes and vertex transform flags. Clip planes take the most
// care: the eye-space plane is saved state, while the clip-space plane is derived from it and has
// to be recomputed when the eye plane changes.
void restore_transform(gl_context_record *ctx, const void *data) {
    const auto *t = static_cast<const gl_transform_state *>(data);
    _vorn_MatrixMode(t->matrix_mode);
    gl_matrix *p = ctx->matrix.projection.top;
    // Clip-space planes depend on the projection matrix, so a stale one is updated before the loop
    // can derive any plane from it.
    if (_vorn_matrix_is_dirty(p)) _vorn_matrix_update(p);
    const uint32_t n = clamp_count(ctx->limits.max_clip_planes, VORN_MAX_CLIP_PLANE_SLOTS);
    for (uint32_t i = 0; i < n; i++) {
        // A plane that stays enabled gets no enable call, so a changed eye plane marks the
        // transform group and recomputes its clip-space plane here.
        float *eye = ctx->transform.eye_planes[i];
        const bool changed = std::memcmp(eye, t->eye_planes[i], sizeof t->eye_planes[i]) != 0;
        if (changed) ctx->new_state |= DIRTY_TRANSFORM;
        // Written before the enable call, so that a plane being switched on finds its restored
        // equation already in place. The saved equation is in eye space and is copied directly,
        // because glClipPlane would transform it by the current modelview matrix.
        std::memcpy(eye, t->eye_planes[i], sizeof t->eye_planes[i]);
        const uint32_t bit = 1u << i;
        // Read before the switch, because set_cap may change the mask. Comparing the state before
        // and after tells a plane that stayed on from one that was just turned on or off.
        const bool was_enabled = (ctx->transform.clip_planes_enabled & bit) != 0;
        set_cap(ctx, GL_CLIP_DISTANCE0 + i, t->clip_planes_enabled & bit);
        // Covers the one case the enable call does not: the plane was on, is still on and its
        // equation changed. With saved and current both enabled and equal equations, nothing is
        // recomputed.
        if (changed && was_enabled && (ctx->transform.clip_planes_enabled & bit)) _vorn_update_clip_plane(ctx, i);
        if (ctx->driver.ClipPlane) ctx->driver.ClipPlane(ctx, GL_CLIP_DISTANCE0 + i, t->eye_planes[i]);
    }
    restore_cap(ctx, GL_NORMALIZE, t->normalize, ctx->transform.normalize);
    restore_cap(ctx, GL_RESCALE_NORMAL, t->rescale_normals, ctx->transform.rescale_normals);
    restore_cap(ctx, GL_DEPTH_CLAMP, t->depth_clamp, ctx->transform.depth_clamp);
    if (ctx->extensions.ARB_clip_control) _vorn_ClipControl(t->clip_origin, t->clip_depth_mode);
}

// Copies the whole viewport array, not a single record, so the restore reads it back as an array
// indexed by viewport.
void *save_viewport(gl_context_record *ctx) { return dup_block(ctx->viewports, sizeof ctx->viewports); }
void restore_viewport(gl_context_record *ctx, const void *data) {
    const auto *v = static_cast<const gl_viewport_rect *>(data);
    const uint32_t n = clamp_count(ctx->limits.max_viewports, VORN_MAX_VIEWPORT_SLOTS);
    for (uint32_t i = 0; i < n; i++) {
        // Stores position and size only; the depth range of the same viewport is handled
        // separately below.
        _vorn_store_viewport_rect(ctx, i, v[i].x, v[i].y, v[i].width, v[i].height);
        if (ctx->driver.Viewport) ctx->driver.Viewport(ctx);
        gl_viewport_rect &cur = ctx->viewports[i];
        // The dirty bit is raised just when the range differs. The values are clamped to 0 to 1 on
        // the way in, the same range glDepthRange enforces, while the driver hook after this block
        // runs in either case.
        if (cur.near_val != v[i].near_val || cur.far_val != v[i].far_val) {
            cur.near_val = ff_clampd(v[i].near_val, 0.0, 1.0);
            cur.far_val = ff_clampd(v[i].far_val, 0.0, 1.0);
            ctx->new_state |= DIRTY_VIEWPORT;
        }
        if (ctx->driver.DepthRange) ctx->driver.DepthRange(ctx);
    }
}

void *save_multisample(gl_context_record *ctx) { return dup_block(&ctx->multisample, sizeof ctx->multisample); }
void restore_multisample(gl_context_record *ctx, const void *data) {
    const auto *m = static_cast<const gl_multisample_state *>(data);
    set_cap(ctx, GL_MULTISAMPLE, m->multisample_enabled);
    set_cap(ctx, GL_SAMPLE_COVERAGE, m->sample_coverage);
    set_cap(ctx, GL_SAMPLE_ALPHA_TO_COVERAGE, m->sample_alpha_to_coverage);
    set_cap(ctx, GL_SAMPLE_ALPHA_TO_ONE, m->sample_alpha_to_one);
    _vorn_SampleCoverage(m->sample_coverage_value, m->sample_coverage_invert);
}

// The list base is a single integer, yet it gets its own heap block because every node has to own
// something free_chain can release.
void *save_list(gl_context_record *ctx) {
    auto *base = static_cast<uint32_t *>(std::calloc(1, sizeof(uint32_t)));
    if (base != nullptr) *base = ctx->list.list_base;
    return base;
}
void restore_list(gl_context_record *ctx, const void *data) { ctx->list.list_base = *static_cast<const uint32_t *>(data); }


// Ties a glPushAttrib bit to its two functions. save returns a block from malloc or calloc that
// the node then owns, and null means out of memory, so a group with nothing to store still has to
// return a block. restore only reads the block and must not free it.
struct attrib_group {
    uint32_t bit;
    void *(*save)(gl_context_record *);
    void (*restore)(gl_context_record *, const void *);
};

// Push order; a pop meets the groups in reverse.
constexpr attrib_group kGroups[] = {
    {GL_ACCUM_BUFFER_BIT, save_accum, restore_accum},
    {GL_COLOR_BUFFER_BIT, save_color, restore_color},
    {GL_CURRENT_BIT, save_current, restore_current},
    {GL_DEPTH_BUFFER_BIT, save_depth, restore_depth},
    {GL_ENABLE_BIT, save_enable, restore_enable},
    {GL_EVAL_BIT, vbo_eval_attrib_save, vbo_eval_attrib_restore},
    {GL_FOG_BIT, save_fog, restore_fog},
    {GL_HINT_BIT, save_hint, restore_hint},
    {GL_LIGHTING_BIT, save_lighting, restore_lighting},
    {GL_LINE_BIT, save_line, restore_line},
    {GL_LIST_BIT, save_list, restore_list},
    {GL_PIXEL_MODE_BIT, save_pixel, restore_pixel},
    {GL_POINT_BIT, save_point, restore_point},
    {GL_POLYGON_BIT, save_polygon, restore_polygon},
    {GL_POLYGON_STIPPLE_BIT, save_stipple, restore_stipple},
    {GL_SCISSOR_BIT, save_scissor, restore_scissor},
    {GL_STENCIL_BUFFER_BIT, save_stencil, restore_stencil},
    {GL_TEXTURE_BIT, _vorn_texture_attrib_save, _vorn_texture_attrib_restore},
    {GL_TRANSFORM_BIT, save_transform, restore_transform},
    {GL_VIEWPORT_BIT, save_viewport, restore_viewport},
    {GL_MULTISAMPLE_BIT, save_multisample, restore_multisample},
};

// A linear search over the short table. Null means that the kind has no row, which the pop reports
// instead of calling through it.
const attrib_group *find_group(uint32_t kind) {
    for (const attrib_group &g : kGroups)
        if (g.bit == kind) return &g;
    return nullptr;
}

// Puts a saved block in front of the chain; frees the block when no node can be made.
bool prepend(gl_context_record *ctx, gl_attrib_node **head, uint32_t kind, void *data) {
    // Takes ownership of data whatever happens: on success it belongs to the node, on failure it
    // is freed here, so the caller must not touch it after a false result.
    auto *node = static_cast<gl_attrib_node *>(std::malloc(sizeof(gl_attrib_node)));
    if (node == nullptr) {
        std::free(data);
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glPushAttrib");
        return false;
    }
    node->kind = kind;
    node->data = data;
    // Linking at the front is what reverses the order. Pushing depth and then viewport gives the
    // chain viewport, depth, and the pop restores them in that order.
    node->next = *head;
    *head = node;
    return true;
}

void free_chain(gl_attrib_node *node) {
    while (node != nullptr) {
        // Read before the node is freed, since the link would be gone afterwards. A null chain is
        // simply an empty loop.
        gl_attrib_node *next = node->next;
        std::free(node->data);
        std::free(node);
        node = next;
    }
}

}  // namespace

// Counterpart of prepend for callers that allocated dst themselves and want it filled from src.
// dst has to be a malloc block of at least bytes, not overlapping src. It passes to the chain on
// success and is freed on failure, so the caller must not use it after a false result.
bool _vorn_attrib_node_prepend_copy(gl_context_record *ctx, gl_attrib_node **head, uint32_t kind, size_t bytes,
                                    const void *src, void *dst) {
    auto *node = static_cast<gl_attrib_node *>(std::malloc(sizeof(gl_attrib_node)));
    if (node == nullptr) {
        std::free(dst);
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glPushAttrib");
        return false;
    }
    // Done after the node exists, so a failed allocation costs no copy and leaves the chain as it
    // was.
    std::memcpy(dst, src, bytes);
    node->kind = kind;
    node->data = dst;
    node->next = *head;
    *head = node;
    return true;
}

// Saves the groups named in mask as one chain and stores it in the next stack slot. The chain is
// built in a local and the depth moves only at the end, so the stack never shows a half-built
// entry.
void GLAPIENTRY _vorn_PushAttrib(GLbitfield mask) {
    gl_context_record *ctx = vorn_current();
    gl_attrib_stack_state *st = &ctx->attrib;
    // Checked before anything is allocated, so an overflowing push changes nothing but the error
    // state.
    if (st->attrib_stack_depth >= VORN_MAX_ATTRIB_STACK_DEPTH) {
        _vorn_record_error(ctx, GL_STACK_OVERFLOW, "glPushAttrib");
        return;
    }
    gl_attrib_node *head = nullptr;
    // A push with no groups still has to be matched by a pop. The marker node makes the chain
    // non-null, so the depth goes up and the next pop removes this entry and not the one below it.
    if (mask == 0) {
        void *zero = std::calloc(1, sizeof(uint32_t));
        if (zero == nullptr) _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glPushAttrib");
        else prepend(ctx, &head, VORN_ATTRIB_KIND_EMPTY_MASK, zero);
    }
    for (const attrib_group &g : kGroups) {
        // The table is walked, not the bits of the mask, so the save order is the same for any
        // combination.
        if (!(mask & g.bit)) continue;
        void *data = g.save(ctx);
        if (data == nullptr) {
            _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glPushAttrib");
            break;
        }
        // prepend has already recorded the error and freed the block, so stopping is all that is
        // left to do.
        if (!prepend(ctx, &head, g.bit, data)) break;
    }
    // After running out of memory midway, the groups saved so far are still pushed, and the
    // matching pop restores those. If nothing was saved, the depth does not move.
    if (head != nullptr) st->attrib_stack[st->attrib_stack_depth++] = head;
}

// Takes the top chain off the stack, restores its groups one by one and frees it. The restores run
// as ordinary state changes, so each group ends with the same bookkeeping as if the application
// had set the values itself.
void GLAPIENTRY _vorn_PopAttrib() {
    gl_context_record *ctx = vorn_current();
    gl_attrib_stack_state *st = &ctx->attrib;
    // Stored vertices were issued under the state set after the push, so they have to go out
    // before any restore changes it.
    vorn_flush_stored_vertices(ctx);
    if (st->attrib_stack_depth == 0) {
        _vorn_record_error(ctx, GL_STACK_UNDERFLOW, "glPopAttrib");
        return;
    }
    gl_attrib_node *node = st->attrib_stack[--st->attrib_stack_depth];
    // The slot is cleared before the restores start; from here on the local pointer is the one
    // owner of the chain.
    st->attrib_stack[st->attrib_stack_depth] = nullptr;
    for (gl_attrib_node *n = node; n != nullptr; n = n->next) {
        // The marker of an empty push has no table row and would be reported as a bad flag without
        // this check.
        if (n->kind == VORN_ATTRIB_KIND_EMPTY_MASK) continue;
        const attrib_group *g = find_group(n->kind);
        // An unknown kind is reported and skipped, and the remaining groups are still restored.
        if (g == nullptr) _vorn_report_implementation_error(ctx, "Bad attrib flag in PopAttrib");
        else g->restore(ctx, n->data);
    }
    free_chain(node);
}

// Drops all saved entries without restoring them, for when the saved values no longer matter. It
// leaves the depth at 0 and the used slots null, so calling it again does nothing.
void _vorn_attrib_stack_release(gl_context_record *ctx) {
    gl_attrib_stack_state *st = &ctx->attrib;
    while (st->attrib_stack_depth > 0) {
        --st->attrib_stack_depth;
        free_chain(st->attrib_stack[st->attrib_stack_depth]);
        st->attrib_stack[st->attrib_stack_depth] = nullptr;
    }
}
