// The depth-stencil-alpha, rasterizer and blend atoms: fixed-function state as constant
// state descriptions, each rebuilt from zero so that equal GL state gives equal bytes.
#include <algorithm>
#include <string.h>

#include "pipe/p_context.h"
#include "pipe/util/cso_binder.h"
#include "vorn/main/context.h"
#include "vorn/main/framebuffer.h"
#include "vorn/tracker/st_atom_updates.h"
#include "vorn/tracker/st_context.h"
#include "vorn/tracker/st_program.h"

namespace {

// GL comparison functions map by their low three bits (GL_NEVER 0x200 ... GL_ALWAYS 0x207).
uint32_t compare_func(GLenum f) { return f & 7u; }

// Unknown operations fall back to keep, so an unexpected enum leaves the stencil buffer unchanged.
// The codes are the packed values that stencil_word stores in its three operation fields.
uint32_t stencil_op(GLenum op) {
    switch (op) {
    case GL_KEEP: return 0;
    case GL_ZERO: return 1;
    case GL_REPLACE: return 2;
    case GL_INCR: return 3;
    case GL_DECR: return 4;
    case GL_INCR_WRAP: return 5;
    case GL_DECR_WRAP: return 6;
    case GL_INVERT: return 7;
    default: return 0;
    }
}

// Packs one face's stencil state into a word. The face argument indexes the per-face arrays, so
// the caller passes 0 for the front and s.back_face for the back. The enable bit is set
// unconditionally, which means the caller must already have checked that stencil testing is on and
// that the buffer has stencil bits.
uint32_t stencil_word(const gl_stencil_state &s, uint32_t face) {
    uint32_t w = 0;
    w = pipe_bits_set(w, PIPE_STENCIL_ENABLED, 1);
    w = pipe_bits_set(w, PIPE_STENCIL_FUNC, compare_func(s.func[face]));
    w = pipe_bits_set(w, PIPE_STENCIL_FAIL_OP, stencil_op(s.fail_op[face]));
    w = pipe_bits_set(w, PIPE_STENCIL_ZFAIL_OP, stencil_op(s.zfail_op[face]));
    w = pipe_bits_set(w, PIPE_STENCIL_ZPASS_OP, stencil_op(s.zpass_op[face]));
    // Masks are cut to eight bits, the widest stencil value handled here. A GL mask of ~0 becomes
    // 0xff, so masks that differ only in higher bits give equal words.
    w = pipe_bits_set(w, PIPE_STENCIL_VALUEMASK, s.value_mask[face] & 0xff);
    w = pipe_bits_set(w, PIPE_STENCIL_WRITEMASK, s.write_mask[face] & 0xff);
    return w;
}

// GL clamps the reference to the range of the stencil buffer when it is used, not when it is set,
// so the clamp depends on the current framebuffer. With 4 bits the maximum is 15, so 300 becomes
// 15 and -1 becomes 0; from 8 bits up the maximum is 255. The caller passes a bit count above
// zero.
uint8_t clamp_ref(GLint ref, int32_t bits) {
    const int32_t max = bits >= 8 ? 255 : (1 << bits) - 1;
    return static_cast<uint8_t>(std::clamp(ref, 0, max));
}

// Fill is 0 and also the answer for any other enum. The edge-flag step in st_update_rasterizer
// relies on this, since it takes a nonzero mode to mean lines or points.
uint32_t fill_mode(GLenum m) { return m == GL_LINE ? 1u : m == GL_POINT ? 2u : 0u; }

// Framebuffer name 0 is the window system's framebuffer; application framebuffer objects have
// nonzero names. A missing draw buffer counts as not a window, which selects the flipped
// orientation choices in st_update_rasterizer.
bool drawing_to_window(const gl_context_record *ctx) {
    return ctx->draw_buffer != nullptr && ctx->draw_buffer->name == 0;
}

// The order of the codes matters: st_update_blend recognises minimum and maximum by testing for a
// code of 3 or more.
uint32_t blend_equation(GLenum e) {
    switch (e) {
    case GL_FUNC_ADD: return 0;
    case GL_FUNC_SUBTRACT: return 1;
    case GL_FUNC_REVERSE_SUBTRACT: return 2;
    case GL_MIN: return 3;
    case GL_MAX: return 4;
    default: return 0;
    }
}

// An inverted factor is its plain partner plus 16: GL_SRC_COLOR is 2 and GL_ONE_MINUS_SRC_COLOR
// 18, and GL_ZERO is 17 as the inverse of GL_ONE. GL_SRC_ALPHA_SATURATE (6) has no inverse in GL,
// so 22 does not occur.
uint32_t blend_factor(GLenum f) {
    switch (f) {
    case GL_ONE: return 1;
    case GL_SRC_COLOR: return 2;
    case GL_SRC_ALPHA: return 3;
    case GL_DST_ALPHA: return 4;
    case GL_DST_COLOR: return 5;
    case GL_SRC_ALPHA_SATURATE: return 6;
    case GL_CONSTANT_COLOR: return 7;
    case GL_CONSTANT_ALPHA: return 8;
    case GL_SRC1_COLOR: return 9;
    case GL_SRC1_ALPHA: return 10;
    case GL_ZERO: return 17;
    case GL_ONE_MINUS_SRC_COLOR: return 18;
    case GL_ONE_MINUS_SRC_ALPHA: return 19;
    case GL_ONE_MINUS_DST_ALPHA: return 20;
    case GL_ONE_MINUS_DST_COLOR: return 21;
    case GL_ONE_MINUS_CONSTANT_COLOR: return 23;
    case GL_ONE_MINUS_CONSTANT_ALPHA: return 24;
    case GL_ONE_MINUS_SRC1_COLOR: return 25;
    case GL_ONE_MINUS_SRC1_ALPHA: return 26;
    default: return 0;
    }
}

// The code is the operation's truth table: bit 2*s+d holds the result for source bit s and
// destination bit d. GL_AND yields 1 only for s=1, d=1, so it is bit 3, or 8; GL_XOR yields 1 for
// the two unequal pairs, bits 1 and 2, or 6. An unknown operation acts as GL_COPY.
uint32_t logic_op(GLenum op) {
    switch (op) {
    case GL_CLEAR: return 0;
    case GL_AND: return 8;
    case GL_AND_REVERSE: return 4;
    case GL_COPY: return 12;
    case GL_AND_INVERTED: return 2;
    case GL_NOOP: return 10;
    case GL_XOR: return 6;
    case GL_OR: return 14;
    case GL_NOR: return 1;
    case GL_EQUIV: return 9;
    case GL_INVERT: return 5;
    case GL_OR_REVERSE: return 13;
    case GL_COPY_INVERTED: return 3;
    case GL_OR_INVERTED: return 11;
    case GL_NAND: return 7;
    case GL_SET: return 15;
    default: return 12;
    }
}

// Red is bit 0 and alpha bit 3, and any nonzero byte counts as enabled. A mask of {1, 1, 0, 1}
// gives 1 + 2 + 8 = 11.
uint32_t color_mask_bits(const uint8_t m[4]) {
    return (m[0] ? 1u : 0u) | (m[1] ? 2u : 0u) | (m[2] ? 4u : 0u) | (m[3] ? 8u : 0u);
}

}  // namespace

// Depends on the draw buffer as well as on the GL state, because missing depth or stencil bits
// turn the tests off and the stencil bit count limits the references. It must therefore run again
// when the framebuffer changes.
void st_update_depth_stencil(st_tracker_context *st) {
    gl_context_record *ctx = st->ctx;
    pipe_depth_stencil_alpha_desc d{};
    const gl_frame_buffer *fb = ctx->draw_buffer;
    const int32_t depth_bits = fb != nullptr ? fb->visual.depth_bits : 0;
    const int32_t stencil_bits = fb != nullptr ? fb->visual.stencil_bits : 0;
    // GL treats the depth test as passing when there is no depth buffer, so without depth bits the
    // whole depth word stays zero.
    if (depth_bits > 0) {
        if (ctx->depth.depth_test) {
            d.depth = pipe_bits_set(d.depth, PIPE_DEPTH_ENABLED, 1);
            // The write mask is set only inside the enabled test, as GL writes no depth while the
            // test is off, whatever glDepthMask says.
            d.depth = pipe_bits_set(d.depth, PIPE_DEPTH_WRITEMASK, ctx->depth.depth_mask ? 1 : 0);
            d.depth = pipe_bits_set(d.depth, PIPE_DEPTH_FUNC, compare_func(ctx->depth.depth_func));
        }
        // The bounds are copied only while their test is on, so values left over from an earlier
        // use do not make two equivalent descriptions differ.
        if (ctx->depth.bounds_test) {
            d.depth |= 1u << 5;
            d.depth_bounds_min = ctx->depth.bounds_min;
            d.depth_bounds_max = ctx->depth.bounds_max;
        }
    }
    uint8_t refs[2] = {0, 0};
    const gl_stencil_state &s = ctx->stencil;
    if (s.enabled && stencil_bits > 0) {
        d.stencil[0] = stencil_word(s, 0);
        refs[0] = clamp_ref(s.ref[0], stencil_bits);
        if (s.effective_two_side) {
            d.stencil[1] = stencil_word(s, s.back_face);
            refs[1] = clamp_ref(s.ref[s.back_face], stencil_bits);
        } else {
            // With one-sided stencil the back word repeats the front one with its enable bit
            // cleared, and the back reference follows the front. A set enable bit on word 1 is
            // what marks two-sided testing.
            d.stencil[1] = pipe_bits_set(d.stencil[0], PIPE_STENCIL_ENABLED, 0);
            refs[1] = refs[0];
        }
    }
    if (ctx->color.alpha_enabled) {
        d.alpha = pipe_bits_set(d.alpha, PIPE_ALPHA_ENABLED, 1);
        d.alpha = pipe_bits_set(d.alpha, PIPE_ALPHA_FUNC, compare_func(ctx->color.alpha_func));
        d.alpha_ref = ctx->color.alpha_ref;
    }
    // The description is stored in the tracker context first, and the binder is given that stored
    // copy rather than the local one.
    st->depth_stencil_alpha = d;
    cso_bind_depth_stencil_alpha(st->cso, &st->depth_stencil_alpha);
    // The binder remembers the pair the pipe holds: the clear and the pixel paths set theirs
    // through it too, so a copy of our own would miss their changes.
    cso_bind_stencil_ref(st->cso, refs);
}

namespace {

// The program's point size counts only with GL_PROGRAM_POINT_SIZE on; the generated
// fixed-function program writes one exactly when it computes attenuated or array sizes.
bool program_point_size(const gl_vertex_program_state &vp) {
    // Without a vertex program the fixed size from the GL point state applies. For an
    // application's own program the GL switch decides; for the generated one, its written outputs
    // do.
    if (vp.effective == nullptr) return false;
    if (vp.effective != vp.generated) return vp.point_size_enabled != 0;
    return (vp.effective->outputs_written & (uint64_t{1} << ST_VARYING_SLOT_PSIZ)) != 0;
}

}  // namespace

// Besides the polygon, line and point state, the result depends on whether drawing goes to a
// window and on the clip origin, since both change which way up the image is. A change of draw
// buffer therefore needs this atom too.
void st_update_rasterizer(st_tracker_context *st) {
    gl_context_record *ctx = st->ctx;
    pipe_raster_desc r{};
    uint32_t f = 0;
    const bool window = drawing_to_window(ctx);
    const bool upper_left = ctx->transform.clip_origin == GL_UPPER_LEFT;
    if (ctx->light.shade_model == GL_FLAT) f |= PIPE_RASTER_FLATSHADE;
    if (ctx->two_side_lighting) f |= PIPE_RASTER_LIGHT_TWOSIDE;
    // Colour clamping is left to the rasterizer only when the shader variants do not already do
    // it.
    if (ctx->light.clamp_vertex_effective && !st->clamp_vert_color_in_shader) f |= PIPE_RASTER_CLAMP_VERTEX_COLOR;
    if (ctx->color.clamp_fragment_effective && !st->clamp_frag_color_in_shader) f |= PIPE_RASTER_CLAMP_FRAGMENT_COLOR;
    // Each vertical flip reverses the apparent winding. GL_CCW stays counter-clockwise for a
    // window with the lower-left origin and turns clockwise for a framebuffer object; a
    // framebuffer object with the upper-left origin flips twice and is counter-clockwise again.
    bool ccw = ctx->polygon.front_face == GL_CCW;
    if (upper_left) ccw = !ccw;
    if (!window) ccw = !ccw;
    if (ccw) f |= PIPE_RASTER_FRONT_CCW;

    // Bit 0 culls front faces and bit 1 back faces, so 3 culls both. The fill mode steps below
    // test these bits separately.
    uint32_t cull = 0;
    if (ctx->polygon.cull_face_enabled) {
        switch (ctx->polygon.cull_face_mode) {
        case GL_FRONT: cull = 1; break;
        case GL_BACK: cull = 2; break;
        case GL_FRONT_AND_BACK: cull = 3; break;
        default: break;
        }
    }
    uint32_t front = fill_mode(ctx->polygon.polygon_front_mode);
    uint32_t back = fill_mode(ctx->polygon.polygon_back_mode);
    // In this mode a face drawn as lines or points is culled altogether. With the front filled and
    // the back as lines, cull gains bit 1, and the next step then sets the back mode to fill as
    // well.
    if (st->edgeflag_culls_prims) {
        if (front != 0) cull |= 1;
        if (back != 0) cull |= 2;
    }
    // The mode of a culled face has no effect, so it takes the mode of the other face. Culling the
    // front with front lines and back fill gives fill for both, which avoids descriptions that
    // differ for nothing.
    if (cull & 1) front = back;
    if (cull & 2) back = front;
    f |= cull << PIPE_RASTER_CULL_SHIFT;
    f |= front << PIPE_RASTER_FILL_FRONT_SHIFT;
    f |= back << PIPE_RASTER_FILL_BACK_SHIFT;
    if (ctx->polygon.offset_point) f |= PIPE_RASTER_OFFSET_POINT;
    if (ctx->polygon.offset_line) f |= PIPE_RASTER_OFFSET_LINE;
    if (ctx->polygon.offset_fill) f |= PIPE_RASTER_OFFSET_TRI;
    // The offset values are copied when at least one primitive kind uses them; otherwise they stay
    // zero and cannot split equal states.
    if (f & (PIPE_RASTER_OFFSET_POINT | PIPE_RASTER_OFFSET_LINE | PIPE_RASTER_OFFSET_TRI)) {
        r.offset_units = ctx->polygon.offset_units;
        r.offset_scale = ctx->polygon.offset_factor;
        r.offset_clamp = ctx->polygon.offset_clamp;
    }
    if (ctx->scissor.scissor_enable_flags & 1u) f |= PIPE_RASTER_SCISSOR;
    if (ctx->polygon.polygon_smooth) f |= PIPE_RASTER_POLY_SMOOTH;
    if (ctx->polygon.polygon_stipple_enabled) f |= PIPE_RASTER_POLY_STIPPLE;
    const gl_point_state &p = ctx->point;
    // Sprites take precedence over smooth points, as a sprite is drawn as a full quad.
    if (p.point_smooth && !p.point_sprite) f |= PIPE_RASTER_POINT_SMOOTH;
    if (p.point_sprite) {
        f |= PIPE_RASTER_POINT_QUAD;
        // The flag is set for an upper-left sprite origin in a framebuffer object and for a
        // lower-left origin in a window, because the two kinds of target have opposite vertical
        // directions.
        if ((p.point_sprite_origin == GL_UPPER_LEFT) == !window) f |= PIPE_RASTER_SPRITE_COORD_LOWER_LEFT;
        for (uint32_t u = 0; u < VORN_MAX_COORD_REPLACE_UNITS && u < 8; ++u)
            if (p.point_coord_replace[u]) r.sprite_coord_enable |= 1u << u;
    }
    const bool program_size = program_point_size(ctx->program.vertex);
    if (program_size) f |= PIPE_RASTER_POINT_SIZE_PER_VERTEX;
    if (ctx->multisample.multisample_enabled) f |= PIPE_RASTER_MULTISAMPLE;
    if (ctx->line.line_smooth) f |= PIPE_RASTER_LINE_SMOOTH;
    if (ctx->line.line_stipple_enabled) f |= PIPE_RASTER_LINE_STIPPLE;
    if (ctx->light.provoking_vertex == GL_FIRST_VERTEX_CONVENTION) f |= PIPE_RASTER_FLATSHADE_FIRST;
    f |= PIPE_RASTER_HALF_PIXEL_CENTER;
    // Set when exactly one of the two holds: a window with the lower-left origin, or a framebuffer
    // object with the upper-left origin.
    if (window != upper_left) f |= PIPE_RASTER_WINDOW_ORIENTATION;
    if (ctx->rasterizer_discard) f |= PIPE_RASTER_DISCARD;
    // Depth clamping replaces clipping against the near and far planes, so the clip flag is its
    // inverse.
    if (!ctx->transform.depth_clamp) f |= PIPE_RASTER_DEPTH_CLIP;
    if (ctx->transform.clip_depth_mode == GL_ZERO_TO_ONE) f |= PIPE_RASTER_CLIP_HALFZ;
    r.flags = f;
    r.clip_plane_enable = static_cast<uint8_t>(ctx->transform.clip_planes_enabled & 0xff);
    r.line_stipple_pattern = ctx->line.line_stipple_pattern;
    // The repeat factor is stored minus one so that GL's range of 1 to 256 fits in a byte: 1
    // becomes 0 and 256 becomes 255.
    r.line_stipple_factor = static_cast<uint8_t>(std::clamp(ctx->line.line_stipple_factor, 1, 256) - 1);
    const gl_limits &l = ctx->limits;
    r.line_width = ctx->line.line_smooth ? std::clamp(ctx->line.line_width, l.min_line_width_aa, l.max_line_width_aa)
                                         : std::clamp(ctx->line.line_width, l.min_line_width, l.max_line_width);
    // A size written by the program overrides this one, so it is passed unclamped. Otherwise the
    // upper limit is raised to at least the lower one, since std::clamp is undefined when its
    // bounds are reversed.
    r.point_size = program_size ? p.point_size
                                : std::clamp(p.point_size, l.min_point_size, std::max(l.min_point_size, l.max_point_size));
    st->rasterizer = r;
    cso_bind_rasterizer(st->cso, &st->rasterizer);
}

void st_update_blend(st_tracker_context *st) {
    gl_context_record *ctx = st->ctx;
    const gl_color_state &c = ctx->color;
    pipe_blend_desc b{};
    // At least one entry is kept, so entry 0 can be filled even if the limit is zero; the upper
    // bound is eight.
    const uint32_t n = std::clamp<uint32_t>(static_cast<uint32_t>(ctx->limits.max_draw_buffers), 1u, 8u);
    const uint32_t low_n = n >= 32 ? ~0u : (1u << n) - 1;
    // blend_enabled has one bit per draw buffer. With n = 4, values 0 and 0xf are uniform, while
    // 0x5 enables buffers 0 and 2 alone and needs separate entries. Differing functions, equations
    // or, below, colour masks have the same effect.
    bool independent = (c.blend_enabled != 0 && c.blend_enabled != low_n) || c.blend_func_per_buffer ||
                       c.blend_equation_per_buffer;
    for (uint32_t i = 1; i < n; ++i)
        if (memcmp(c.color_mask[i], c.color_mask[0], 4) != 0) independent = true;
    // When the buffers agree, entry 0 speaks for all of them and the others stay zero, so equal
    // state gives equal bytes.
    const uint32_t entries = independent ? n : 1;
    if (independent) b.header = pipe_bits_set(b.header, PIPE_BLEND_INDEPENDENT, 1);
    // In GL an enabled logic operation replaces blending, so the blend factors are not even looked
    // at in that case.
    if (c.color_logic_op_enabled) {
        b.header = pipe_bits_set(b.header, PIPE_BLEND_LOGICOP_ENABLE, 1);
        b.header = pipe_bits_set(b.header, PIPE_BLEND_LOGICOP_FUNC, logic_op(c.logic_op));
    } else if (c.blend_enabled != 0) {
        for (uint32_t i = 0; i < entries; ++i) {
            // Without per-buffer blend functions, the settings of buffer 0 apply to the other
            // buffers, though each still has its own enable bit.
            const gl_blend_buffer &bb = c.blend[ctx->extensions.ARB_draw_buffers_blend ? i : 0];
            uint32_t w = pipe_bits_set(0, PIPE_BLEND_RT_ENABLE, (c.blend_enabled >> i) & 1u);
            const uint32_t eq_rgb = blend_equation(bb.equation_rgb), eq_a = blend_equation(bb.equation_a);
            // Minimum and maximum ignore their factors: send one and one.
            const bool rgb_minmax = eq_rgb >= 3, a_minmax = eq_a >= 3;
            w = pipe_bits_set(w, PIPE_BLEND_RT_RGB_FUNC, eq_rgb);
            w = pipe_bits_set(w, PIPE_BLEND_RT_RGB_SRC, rgb_minmax ? 1 : blend_factor(bb.src_rgb));
            w = pipe_bits_set(w, PIPE_BLEND_RT_RGB_DST, rgb_minmax ? 1 : blend_factor(bb.dst_rgb));
            w = pipe_bits_set(w, PIPE_BLEND_RT_ALPHA_FUNC, eq_a);
            w = pipe_bits_set(w, PIPE_BLEND_RT_ALPHA_SRC, a_minmax ? 1 : blend_factor(bb.src_a));
            w = pipe_bits_set(w, PIPE_BLEND_RT_ALPHA_DST, a_minmax ? 1 : blend_factor(bb.dst_a));
            b.rt[i] = w;
        }
    }
    // Colour masks apply with blending off or a logic operation on, so they are added after both
    // branches, to entries that may still be zero.
    for (uint32_t i = 0; i < entries; ++i)
        b.rt[i] = pipe_bits_set(b.rt[i], PIPE_BLEND_RT_COLORMASK, color_mask_bits(c.color_mask[i]));
    if (c.dither) b.header |= 1u << 6;
    // The alpha-to-coverage and alpha-to-one settings have no effect in GL while multisampling is
    // off.
    if (ctx->multisample.multisample_enabled) {
        if (ctx->multisample.sample_alpha_to_coverage) b.header |= 1u << 7;
        if (ctx->multisample.sample_alpha_to_one) b.header |= 1u << 8;
    }
    st->blend = b;
    cso_bind_blend(st->cso, &st->blend);
    // The blend colour goes to the pipe directly, so repeats are filtered here. The sent flag
    // forces the first upload, which the comparison alone would skip if the stored copy already
    // equalled GL's initial colour.
    if (memcmp(st->blend_color, c.blend_color, sizeof st->blend_color) != 0 || !st->blend_color_sent) {
        memcpy(st->blend_color, c.blend_color, sizeof st->blend_color);
        st->blend_color_sent = 1;
        st->pipe->set_blend_constant(st->pipe, st->blend_color);
    }
}
