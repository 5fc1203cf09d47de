// The anti-aliasing stages for a driver that rasterizes only aliased triangles.
//
// "aapoint" turns a smooth point into a square whose corners carry a coordinate from -1 to +1;
// "aaline" turns a smooth line into a strip of six triangles carrying a texture coordinate
// into a small alpha texture. Both sit on the pipe context's fragment-shader hooks, keep a
// copy of every fragment program's tokens and, on first need, rewrite it so that the colour
// output's alpha is scaled by the coverage; the rewritten program is bound only while smooth
// points or lines are drawn. aaline also sits on the fragment sampler hooks, to put its
// texture in a free slot and give the application's samplers and views back afterwards.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <initializer_list>

#include "pipe/draw/draw_private.h"
#include "pipe/p_context.h"
#include "pipe/p_driver.h"
#include "pipe/p_refcount.h"
#include "pipe/util/u_draw_quad.h"
#include "pipe/zirc/zirc_parse.h"
#include "pipe/zirc/zirc_transform.h"

namespace {

constexpr uint32_t kAalineSamplers = 18;
constexpr uint32_t kAalineViews = 32;
// Room beyond the program's own token count for what the rewrite adds. The point form needs more,
// as it computes the coverage with ten instructions, whereas the line form fetches it from a
// texture.
constexpr uint32_t kAapointExtraWords = 200;
constexpr uint32_t kAalineExtraWords = 53;

const pipe_raster_desc &raster_of(const draw_module *draw) {
    static const pipe_raster_desc k_none{};
    return draw->raster ? *draw->raster : k_none;
}

// Runs a pipe call with the module's flushing suspended, so that the stage's own state
// changes do not flush the primitives it is drawing.
template <typename F>
void suspended(draw_module *draw, F &&call) {
    // The former value is put back instead of 0, so calls can be nested.
    const uint8_t was = draw->suspend_flushing;
    draw->suspend_flushing = 1;
    call();
    draw->suspend_flushing = was;
}

// Undoes draw_bind_raster_variant by binding the raster state the module has on record.
void rebind_raster(draw_module *draw) { draw_bind_stage_raster(draw, draw->raster_handle); }

// ---- token building ----

void set_bits(uint32_t *mask, uint32_t first, uint32_t last) {
    // Registers from 32 up are not recorded, which also keeps the shift within the width of the
    // mask.
    for (uint32_t i = first; i <= last && i < 32; ++i) *mask |= 1u << i;
}


// A linearly interpolated GENERIC input read on all four channels.
zirc_decoded_decl generic_input(uint32_t reg, uint32_t generic_index) {
    zirc_decoded_decl in = zirc_decl_register(ZIRC_FILE_INPUT, reg);
    in.decl_word = zirc_set(in.decl_word, ZIRC_DECL_USAGE_MASK, 0xF);
    // The flag bits say that the semantic and interpolation words filled in below belong to the
    // declaration.
    in.decl_word = zirc_set(in.decl_word, ZIRC_DECL_SEMANTIC, 1);
    in.decl_word = zirc_set(in.decl_word, ZIRC_DECL_INTERPOLATE, 1);
    in.semantic_word = zirc_set(zirc_set(0, ZIRC_SEMANTIC_NAME, ZIRC_SEMANTIC_GENERIC), ZIRC_SEMANTIC_INDEX, generic_index);
    in.interp_word = zirc_set(0, ZIRC_INTERP_MODE, ZIRC_INTERPOLATE_LINEAR);
    return in;
}

// Channel masks and swizzles of the operands below.
constexpr uint32_t X = 1, Y = 2, Z = 4, W = 8, XYZ = 7, XYZW = 15;
// SXYZW is not a channel but the value that tells src to leave the swizzle as it is.
enum : uint32_t { SX = 0, SY = 1, SZ = 2, SW = 3, SXYZW = 4 };

zirc_token dst(uint32_t file, uint32_t index, uint32_t mask) {
    return zirc_set(zirc_set(zirc_set(ZIRC_DEFAULT_DST, ZIRC_DST_FILE, file), ZIRC_DST_INDEX, index),
                    ZIRC_DST_WRITE_MASK, mask);
}

// A source operand; `channel` SXYZW reads .xyzw, else the one channel replicated.
zirc_token src(uint32_t file, uint32_t index, uint32_t channel = SXYZW, bool negate = false) {
    zirc_token w = zirc_src_register(file, index);
    if (channel != SXYZW)
        for (zirc_field f : {ZIRC_SRC_SWIZZLE_X, ZIRC_SRC_SWIZZLE_Y, ZIRC_SRC_SWIZZLE_Z, ZIRC_SRC_SWIZZLE_W})
            w = zirc_set(w, f, channel);
    return negate ? zirc_set(w, ZIRC_SRC_NEGATE, 1) : w;
}

// A destination word of 0 means that the instruction has none, as with KILL_IF. The instruction
// goes directly to the writer and not through aa_on_instruction, so the added code can write the
// colour output without being redirected.
void write_insn(zirc_transform_state *s, uint32_t opcode, zirc_token d, std::initializer_list<zirc_token> srcs) {
    zirc_decoded_insn insn = zirc_insn_of(opcode, d ? 1u : 0u, static_cast<uint32_t>(srcs.size()));
    if (d) insn.dst[0].register_word = d;
    uint32_t i = 0;
    for (zirc_token w : srcs) insn.src[i++].register_word = w;
    s->write_instruction(s, &insn);
}

// Lowest register 0-31 whose bit is clear in the mask (32 when none is).
uint32_t lowest_clear(uint32_t mask) {
    uint32_t r = 0;
    while (r < 32 && ((mask >> r) & 1u)) ++r;
    return r;
}

// What both rewrites gather from the declarations, after the transform state.
struct aa_rewrite {
    // The hooks get a pointer to this member and cast it to the whole record, so it has to stay at
    // offset 0.
    zirc_transform_state base;  // first: the hooks reach the rewrite through it
    uint32_t temps_used;
    uint32_t samplers_used;
    uint8_t has_views;
    int32_t free_sampler;
    int32_t color_output;
    int32_t max_input;
    int32_t max_generic;
    int32_t tmp0;        // aapoint: the coverage temporary; aaline: the texture temporary
    int32_t color_temp;
};
aa_rewrite *of(zirc_transform_state *s) { return reinterpret_cast<aa_rewrite *>(s); }

// Records what the program uses and copies each declaration unchanged. The first-instruction hooks
// choose free registers from these records, so they depend on all declarations having come by
// before.
void aa_on_declaration(zirc_transform_state *s, zirc_decoded_decl *decl) {
    aa_rewrite *r = of(s);
    const uint32_t first = zirc_decl_first(decl), last = zirc_decl_last(decl);
    const bool has_semantic = zirc_get(decl->decl_word, ZIRC_DECL_SEMANTIC) != 0;
    // A declaration without a semantic gets a name that matches none of the tests below.
    const uint32_t name = has_semantic ? zirc_get(decl->semantic_word, ZIRC_SEMANTIC_NAME) : ~0u;
    const int32_t index = static_cast<int32_t>(zirc_get(decl->semantic_word, ZIRC_SEMANTIC_INDEX));
    switch (zirc_decl_file(decl)) {
    case ZIRC_FILE_OUTPUT:
        if (name == ZIRC_SEMANTIC_COLOR && index == 0) r->color_output = static_cast<int32_t>(first);
        break;
    case ZIRC_FILE_INPUT:
        // A declaration may cover a range, so its last register counts: inputs 2 to 4 raise the
        // maximum to 4.
        if (static_cast<int32_t>(last) > r->max_input) r->max_input = static_cast<int32_t>(last);
        if (name == ZIRC_SEMANTIC_GENERIC && index > r->max_generic) r->max_generic = index;
        break;
    case ZIRC_FILE_TEMPORARY: set_bits(&r->temps_used, first, last); break;
    case ZIRC_FILE_SAMPLER: set_bits(&r->samplers_used, first, last); break;
    case ZIRC_FILE_SAMPLER_VIEW: r->has_views = 1; break;
    default: break;
    }
    s->write_declaration(s, decl);
}

// Writes to the colour output go to the colour temporary; the end code writes the output.
void aa_on_instruction(zirc_transform_state *s, zirc_decoded_insn *insn) {
    aa_rewrite *r = of(s);
    const uint32_t n = zirc_get(insn->insn_word, ZIRC_INSN_NUM_DST);
    // A program without colour output 0 has nothing to redirect, and its instructions pass
    // unchanged.
    for (uint32_t i = 0; i < n && i < 2 && r->color_output >= 0; ++i) {
        zirc_token &w = insn->dst[i].register_word;
        if (zirc_get(w, ZIRC_DST_FILE) == ZIRC_FILE_OUTPUT &&
            zirc_get(w, ZIRC_DST_INDEX) == static_cast<uint32_t>(r->color_output)) {
            // The final colour is not known until the end of the program, so writes are collected
            // in a temporary. The end hook then scales the alpha once, even if the program writes
            // the colour several times.
            w = zirc_set(w, ZIRC_DST_FILE, ZIRC_FILE_TEMPORARY);
            w = zirc_set(w, ZIRC_DST_INDEX, static_cast<uint32_t>(r->color_temp));
        }
    }
    s->write_instruction(s, insn);
}

// Both maxima start at -1, so a program with no inputs gets input 0 and GENERIC 0, and one using
// inputs 0 to 3 gets input 4.
uint32_t added_input(const aa_rewrite *r) { return static_cast<uint32_t>(r->max_input + 1); }
uint32_t added_generic(const aa_rewrite *r) { return static_cast<uint32_t>(r->max_generic + 1); }

// Puts the coverage computation in front of the program's own code. The result stays in the w
// channel of tmp0, which the program itself does not use, until the end hook reads it.
void aapoint_first_instruction(zirc_transform_state *s) {
    aa_rewrite *r = of(s);
    r->tmp0 = static_cast<int32_t>(lowest_clear(r->temps_used));
    // The temporary just chosen is marked as taken so that the two differ: if the program uses 0
    // to 2, they become 3 and 4.
    r->color_temp = static_cast<int32_t>(lowest_clear(r->temps_used | (1u << (r->tmp0 & 31))));
    zirc_decoded_decl in = generic_input(added_input(r), added_generic(r));
    s->write_declaration(s, &in);
    for (int32_t t : {r->tmp0, r->color_temp}) {
        zirc_decoded_decl d = zirc_decl_register(ZIRC_FILE_TEMPORARY, static_cast<uint32_t>(t));
        s->write_declaration(s, &d);
    }
    // IN.xy is the coordinate, IN.z the squared radius of full coverage k, IN.w is 1.
    const uint32_t T = static_cast<uint32_t>(r->tmp0), I = added_input(r);
    constexpr uint32_t TF = ZIRC_FILE_TEMPORARY, IF = ZIRC_FILE_INPUT;
    // Squares x and y; the next instruction adds them up to the squared distance from the centre,
    // which is 0 in the middle and 1 on the circle.
    write_insn(s, ZIRC_OPCODE_MUL, dst(TF, T, X | Y), {src(IF, I), src(IF, I)});
    write_insn(s, ZIRC_OPCODE_ADD, dst(TF, T, X), {src(TF, T, SX), src(TF, T, SY)});  // d2
    write_insn(s, ZIRC_OPCODE_SGT, dst(TF, T, Y), {src(TF, T, SX), src(IF, I, SW)});  // outside
    // The comparison gave 1 outside the circle, and the negated value is below zero only there, so
    // those fragments are discarded. At a corner of the square the squared distance is 2.
    write_insn(s, ZIRC_OPCODE_KILL_IF, 0, {src(TF, T, SY, true)});
    write_insn(s, ZIRC_OPCODE_SUB, dst(TF, T, Z), {src(IF, I, SW), src(IF, I, SZ)});  // 1 - k
    write_insn(s, ZIRC_OPCODE_RCP, dst(TF, T, Z), {src(TF, T, SZ)});
    write_insn(s, ZIRC_OPCODE_SUB, dst(TF, T, Y), {src(IF, I, SW), src(TF, T, SX)});  // 1 - d2
    // Coverage falls from 1 at the core to 0 on the circle as (1 - d2) / (1 - k). With k = 0.5625
    // and d2 = 0.78125 it is 0.21875 / 0.4375 = 0.5.
    write_insn(s, ZIRC_OPCODE_MUL, dst(TF, T, W), {src(TF, T, SY), src(TF, T, SZ)});  // coverage
    // The y channel is used again here, so this has to come after the multiplication that reads 1
    // - d2 from it.
    write_insn(s, ZIRC_OPCODE_SLE, dst(TF, T, Y), {src(TF, T, SX), src(IF, I, SZ)});  // in the core
    // Inside the core the formula above would exceed 1, so the constant 1 in IN.w is selected
    // there instead.
    write_insn(s, ZIRC_OPCODE_CMP, dst(TF, T, W), {src(TF, T, SY, true), src(IF, I, SW), src(TF, T, SW)});
}

// Copies the colour and scales its alpha by the coverage held in `coverage`.
void write_color_with_coverage(zirc_transform_state *s, zirc_token coverage) {
    const aa_rewrite *r = of(s);
    if (r->color_output < 0) return;
    const uint32_t out = static_cast<uint32_t>(r->color_output), ct = static_cast<uint32_t>(r->color_temp);
    // The program's colour is copied as it is; only alpha is scaled. The coverage operand is read
    // in its w channel, where the point code leaves its result and where the fetch for lines
    // returns the texture's alpha.
    write_insn(s, ZIRC_OPCODE_MOV, dst(ZIRC_FILE_OUTPUT, out, XYZ), {src(ZIRC_FILE_TEMPORARY, ct)});
    write_insn(s, ZIRC_OPCODE_MUL, dst(ZIRC_FILE_OUTPUT, out, W), {src(ZIRC_FILE_TEMPORARY, ct), coverage});
}

void aapoint_end_instruction(zirc_transform_state *s) {
    write_color_with_coverage(s, src(ZIRC_FILE_TEMPORARY, static_cast<uint32_t>(of(s)->tmp0)));
}

void aaline_first_instruction(zirc_transform_state *s) {
    aa_rewrite *r = of(s);
    const uint32_t free_unit = lowest_clear(r->samplers_used);
    // Takes the lowest sampler unit the program does not declare: with units 0, 1 and 3 in use
    // that is unit 2. The result stays within the saved sampler array, with the last unit as the
    // limit.
    r->free_sampler = free_unit >= kAalineSamplers ? static_cast<int32_t>(kAalineSamplers - 1) : static_cast<int32_t>(free_unit);
    r->color_temp = static_cast<int32_t>(lowest_clear(r->temps_used));
    // Marks the colour temporary as taken so that the texture temporary is a different register.
    r->tmp0 = static_cast<int32_t>(lowest_clear(r->temps_used | (1u << (r->color_temp & 31))));
    zirc_decoded_decl in = generic_input(added_input(r), added_generic(r));
    s->write_declaration(s, &in);
    const uint32_t unit = static_cast<uint32_t>(r->free_sampler);
    zirc_decoded_decl samp = zirc_decl_register(ZIRC_FILE_SAMPLER, unit);
    s->write_declaration(s, &samp);
    // A sampler view is declared only when the program declares views itself, so the added texture
    // follows the program's own style.
    if (r->has_views) {
        zirc_decoded_decl view = zirc_decl_register(ZIRC_FILE_SAMPLER_VIEW, unit);
        zirc_token w = zirc_set(0, ZIRC_SVIEW_TARGET, ZIRC_TEXTURE_2D);
        for (zirc_field f : {ZIRC_SVIEW_RETURN_X, ZIRC_SVIEW_RETURN_Y, ZIRC_SVIEW_RETURN_Z, ZIRC_SVIEW_RETURN_W})
            w = zirc_set(w, f, ZIRC_RETURN_FLOAT);
        view.sampler_view_word = w;
        s->write_declaration(s, &view);
    }
    for (int32_t t : {r->tmp0, r->color_temp}) {
        zirc_decoded_decl d = zirc_decl_register(ZIRC_FILE_TEMPORARY, static_cast<uint32_t>(t));
        s->write_declaration(s, &d);
    }
}

// Fetches the coverage just before the colour is written. The program's own code does not need it,
// so nothing is added ahead of that code except declarations.
void aaline_end_instruction(zirc_transform_state *s) {
    aa_rewrite *r = of(s);
    // Without a colour output there is no alpha to scale, and the fetch would be wasted.
    if (r->color_output < 0) return;
    zirc_decoded_insn tex = zirc_insn_of(ZIRC_OPCODE_TEX, 1, 2);
    tex.insn_word = zirc_set(tex.insn_word, ZIRC_INSN_TEXTURE, 1);
    tex.texture_word = zirc_set(0, ZIRC_TEXTURE_TARGET, ZIRC_TEXTURE_2D);
    tex.dst[0].register_word = dst(ZIRC_FILE_TEMPORARY, static_cast<uint32_t>(r->tmp0), XYZW);
    tex.src[0].register_word = src(ZIRC_FILE_INPUT, added_input(r));
    tex.src[1].register_word = src(ZIRC_FILE_SAMPLER, static_cast<uint32_t>(r->free_sampler));
    s->write_instruction(s, &tex);
    write_color_with_coverage(s, src(ZIRC_FILE_TEMPORARY, static_cast<uint32_t>(r->tmp0)));
}

// Rewrites tokens into a new array of their count plus `extra` words; null on failure.
// `r` receives what the transform learnt (the free sampler, the largest GENERIC index).
zirc_token *rewrite(const zirc_token *tokens, uint32_t extra, bool line, aa_rewrite *r) {
    if (!tokens) return nullptr;
    const uint32_t capacity = zirc_token_count(tokens) + extra;
    zirc_token *out = zirc_alloc_tokens(capacity);
    if (!out) return nullptr;
    *r = aa_rewrite{};
    // -1 stands for "not seen": it marks a missing colour output and makes the first added input
    // and GENERIC index 0.
    r->color_output = r->max_input = r->max_generic = r->tmp0 = r->color_temp = -1;
    r->base.on_declaration = aa_on_declaration;
    r->base.on_instruction = aa_on_instruction;
    r->base.on_first_instruction = line ? aaline_first_instruction : aapoint_first_instruction;
    r->base.on_end_instruction = line ? aaline_end_instruction : aapoint_end_instruction;
    if (zirc_transform_shader(tokens, out, capacity, &r->base) < 0) {
        zirc_free_tokens(out);
        return nullptr;
    }
    return out;
}

// What the wrapped new_fragment_shader hooks give the state tracker.
struct aa_fs_wrapper {
    // Copied because the smooth variant is built later, when the caller's tokens may no longer
    // exist. Without tokens the wrapper still works, but no smooth variant can be made from it.
    pipe_shader_desc desc;  // tokens: the stage's own copy
    void *driver_shader;
    // Null until the variant is first needed. The two fields after it have meaning only once it is
    // set.
    void *smooth_shader;
    uint32_t sampler_unit;   // aaline only
    uint32_t generic_index;
};

aa_fs_wrapper *new_wrapper(pipe_context *pipe, const pipe_shader_desc *desc,
                           void *(*saved_new)(pipe_context *, const pipe_shader_desc *)) {
    auto *w = static_cast<aa_fs_wrapper *>(calloc(1, sizeof(aa_fs_wrapper)));
    if (!w) return nullptr;
    w->desc.tokens = desc && desc->tokens ? zirc_copy_tokens(desc->tokens) : nullptr;
    // Goes through the hook found at installation. If the other smoothing stage was installed
    // earlier, that hook is its own, and this pointer then refers to a wrapper of that stage.
    w->driver_shader = saved_new(pipe, desc);
    if (!w->driver_shader) {  // the caller learns of the failure instead of holding an empty wrapper
        zirc_free_tokens(const_cast<zirc_token *>(w->desc.tokens));
        free(w);
        return nullptr;
    }
    return w;
}

void free_wrapper(pipe_context *pipe, aa_fs_wrapper *w, void (*saved_free)(pipe_context *, void *)) {
    // Both shaders came from the saved creation hook, so they have to go back through the saved
    // free hook and not through the one now in the context.
    if (w->driver_shader) saved_free(pipe, w->driver_shader);
    if (w->smooth_shader) saved_free(pipe, w->smooth_shader);
    zirc_free_tokens(const_cast<zirc_token *>(w->desc.tokens));
    free(w);
}

// Makes the wrapper's smooth shader through the saved creation hook; false when it cannot.
bool make_smooth_shader(pipe_context *pipe, aa_fs_wrapper *w, bool line,
                        void *(*saved_new)(pipe_context *, const pipe_shader_desc *)) {
    // The variant is made once per wrapper and kept until the wrapper is freed. A failure is not
    // remembered, so the next call tries again.
    if (w->smooth_shader) return true;
    uint32_t unit = 0, generic = 0;
    zirc_token *tokens = draw_aa_rewrite_fragment_tokens(w->desc.tokens, line, &unit, &generic);
    if (!tokens) return false;
    pipe_shader_desc desc = w->desc;
    desc.tokens = tokens;
    w->smooth_shader = saved_new(pipe, &desc);
    // The tokens serve the creation call only and are released whether or not it succeeded.
    zirc_free_tokens(tokens);
    if (!w->smooth_shader) return false;
    // Set after success only, so the unit and index always belong to an existing smooth shader.
    w->sampler_unit = unit;
    w->generic_index = generic;
    return true;
}

// ---- aapoint ----

struct aapoint_stage {
    // Must stay the first member: the chain hands the hooks a pointer to it, and as_aapoint casts
    // that back to the whole stage.
    draw_prim_stage base;
    float radius;
    // Output slot of a per-vertex size, or negative when the radius from the raster state applies.
    int32_t size_slot;
    uint32_t coord_slot;
    uint32_t pos_slot;
    aa_fs_wrapper *current;
    void *(*saved_new_fs)(pipe_context *, const pipe_shader_desc *);
    void (*saved_use_fs)(pipe_context *, void *);
    void (*saved_free_fs)(pipe_context *, void *);
};
aapoint_stage *as_aapoint(draw_prim_stage *s) { return reinterpret_cast<aapoint_stage *>(s); }
aapoint_stage *aapoint_of(pipe_context *pipe) {
    // The hooks receive only the context, so the stage is found through its module. The result is
    // null when the slot is empty, and the hooks check for that.
    return pipe->draw_module ? as_aapoint(pipe->draw_module->stages[DRAW_STAGE_AAPOINT]) : nullptr;
}

// Replaces the point by a square of two triangles. It relies on the slots and state set up by
// aapoint_first_point and needs four temporaries, one per corner.
void aapoint_point(draw_prim_stage *s, draw_prim_header *h) {
    aapoint_stage *st = as_aapoint(s);
    const draw_vertex *v = h->v[0];
    // A per-vertex size is a diameter and is halved for each point; otherwise the radius worked
    // out at the first point is used.
    const float r = st->size_slot >= 0 ? 0.5f * draw_vertex_slot(v, static_cast<uint32_t>(st->size_slot))[0] : st->radius;
    // This is (1 - 1/r) squared: the circle one pixel inside the edge, measured in units of the
    // radius. For r = 4 it is 1 - 0.5 + 0.0625 = 0.5625, so the fade to transparent is one pixel
    // wide.
    const float k = 1.0f - 2.0f / r + 1.0f / (r * r);
    static constexpr float kCorner[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    draw_vertex *c[4];
    for (uint32_t i = 0; i < 4; ++i) {
        c[i] = draw_stage_copy_vertex(s, v, i);
        float *p = draw_vertex_slot(c[i], st->pos_slot);
        // Each copy starts at the point's centre and is moved to its corner: centre (10, 10) with
        // r = 4 gives (6, 6), (14, 6), (14, 14) and (6, 14).
        p[0] += kCorner[i][0] * r;
        p[1] += kCorner[i][1] * r;
        float *t = draw_vertex_slot(c[i], st->coord_slot);
        t[0] = kCorner[i][0];
        t[1] = kCorner[i][1];
        t[2] = k;
        t[3] = 1.0f;
    }
    // The two triangles share the diagonal from corner 0 to corner 2 and have the same winding.
    draw_prim_header t0{0.0f, 0, 0, {c[0], c[1], c[2]}};
    s->next->emit_triangle(s->next, &t0);
    draw_prim_header t1{0.0f, 0, 0, {c[0], c[2], c[3]}};
    s->next->emit_triangle(s->next, &t1);
}

// Does the setup for a batch of smooth points, then replaces itself with aapoint_point so that
// later points skip it. aapoint_flush puts it back.
void aapoint_first_point(draw_prim_stage *s, draw_prim_header *h) {
    aapoint_stage *st = as_aapoint(s);
    draw_module *draw = s->draw;
    pipe_context *pipe = draw->pipe;
    const float size = raster_of(draw).point_size;
    // Sizes up to 2 get a radius of 1, where k is 0 and the whole disc is fade. A size of 6 gives
    // a radius of 3.
    st->radius = size <= 2.0f ? 1.0f : size * 0.5f;
    if (aa_fs_wrapper *w = st->current) {
        // The shader change must not flush the module, which is in the middle of emitting this
        // very point. If no variant can be made, the square is drawn with the shader already
        // bound.
        if (make_smooth_shader(pipe, w, false, st->saved_new_fs))
            suspended(draw, [&] { st->saved_use_fs(pipe, w->smooth_shader); });
    }
    draw_aapoint_output_slots(draw, s);
    draw_bind_raster_variant(draw);
    s->emit_point = aapoint_point;
    aapoint_point(s, h);
}

void aapoint_flush(draw_prim_stage *s, uint32_t flags) {
    aapoint_stage *st = as_aapoint(s);
    draw_module *draw = s->draw;
    pipe_context *pipe = draw->pipe;
    // The next point after a flush has to set up again, since the state may have changed and the
    // smooth program is unbound below.
    s->emit_point = aapoint_first_point;
    // Later stages may still hold triangles made from smooth points, so they are flushed while the
    // smooth program is bound. Restoring the shader first would draw them without coverage.
    s->next->flush_stage(s->next, flags);
    suspended(draw, [&] { st->saved_use_fs(pipe, st->current ? st->current->driver_shader : nullptr); });
    rebind_raster(draw);
    // Drops the coordinate output added for the batch; the next setup adds it again.
    draw->extra_count = 0;
}

void aapoint_destroy(draw_prim_stage *s) {
    aapoint_stage *st = as_aapoint(s);
    pipe_context *pipe = s->draw->pipe;
    // The hooks are put back only if they were saved, so a stage that never took them over leaves
    // the context alone.
    if (st->saved_new_fs) {
        pipe->new_fragment_shader = st->saved_new_fs;
        pipe->use_fragment_shader = st->saved_use_fs;
        pipe->free_fragment_shader = st->saved_free_fs;
    }
    draw_destroy_stage(s);
}

void *aapoint_new_fs(pipe_context *pipe, const pipe_shader_desc *desc) {
    aapoint_stage *st = aapoint_of(pipe);
    return st ? new_wrapper(pipe, desc, st->saved_new_fs) : nullptr;
}
void aapoint_use_fs(pipe_context *pipe, void *shader) {
    aapoint_stage *st = aapoint_of(pipe);
    if (!st) return;
    // The wrapper is remembered and the driver gets its own shader. The smooth variant is bound
    // only when a smooth point arrives.
    st->current = static_cast<aa_fs_wrapper *>(shader);
    st->saved_use_fs(pipe, st->current ? st->current->driver_shader : nullptr);
}
void aapoint_free_fs(pipe_context *pipe, void *shader) {
    aapoint_stage *st = aapoint_of(pipe);
    if (!st || !shader) return;
    // Forgets the wrapper before it is freed, so that a later point or flush does not use it.
    if (st->current == shader) st->current = nullptr;
    free_wrapper(pipe, static_cast<aa_fs_wrapper *>(shader), st->saved_free_fs);
}

// ---- aaline ----

struct aaline_stage {
    draw_prim_stage base;
    float half_width;
    uint32_t coord_slot;
    uint32_t pos_slot;
    void *sampler;
    pipe_resource *texture;
    pipe_sampler_view *view;
    uint32_t sampler_count;
    uint32_t view_count;
    aa_fs_wrapper *current;
    // What the application has bound, kept up to date by aaline_use_samplers. The stage's own
    // sampler is put into its unit here while lines are drawn.
    void *saved_samplers[kAalineSamplers];
    // Holds a reference on each view, which aaline_destroy releases.
    pipe_sampler_view *saved_views[kAalineViews];
    void *(*saved_new_fs)(pipe_context *, const pipe_shader_desc *);
    void (*saved_use_fs)(pipe_context *, void *);
    void (*saved_free_fs)(pipe_context *, void *);
    void (*saved_use_samplers)(pipe_context *, pipe_shader_stage, uint32_t, uint32_t, void **);
    void (*saved_bind_views)(pipe_context *, pipe_shader_stage, uint32_t, uint32_t, pipe_sampler_view **);
};
aaline_stage *as_aaline(draw_prim_stage *s) { return reinterpret_cast<aaline_stage *>(s); }
aaline_stage *aaline_of(pipe_context *pipe) {
    return pipe->draw_module ? as_aaline(pipe->draw_module->stages[DRAW_STAGE_AALINE]) : nullptr;
}

// Builds a box around the line from four copies of each end, eight temporaries in all, and emits
// it as three quads: a cap, the body and another cap. The texture coordinates stretch the alpha
// texture over it so that its border falls on the outline.
void aaline_line(draw_prim_stage *s, draw_prim_header *h) {
    aaline_stage *st = as_aaline(s);
    const float *a = draw_vertex_slot(h->v[0], st->pos_slot), *b = draw_vertex_slot(h->v[1], st->pos_slot);
    // For a line of zero length atan2 gives 0, so it still becomes a small horizontal box and not
    // a division by zero.
    const double angle = atan2(double(b[1]) - double(a[1]), double(b[0]) - double(a[0]));
    const float c = static_cast<float>(cos(angle)), sn = static_cast<float>(sin(angle));
    // The box reaches half the line width to each side and a quarter of it beyond each end.
    const float across = st->half_width, along = st->half_width * 0.5f;
    // (along, across) offsets of the four copies at each end, and their coordinates.
    static constexpr float kOffset[4][2] = {{-1, 1}, {-1, -1}, {1, 1}, {1, -1}};
    // The first coordinate rises to 0.5 over the first cap, stays there along the body and reaches
    // 1 over the last cap. The fade at the ends therefore keeps its length however long the line
    // is, and the body samples the middle of the texture.
    static constexpr float kCoord[8][2] = {{0, 0}, {0, 1}, {0.5f, 0}, {0.5f, 1}, {0.5f, 0}, {0.5f, 1}, {1, 0}, {1, 1}};
    draw_vertex *v[8];
    for (uint32_t i = 0; i < 8; ++i) {
        v[i] = draw_stage_copy_vertex(s, h->v[i / 4], i);
        const float X = kOffset[i % 4][0] * along, Y = kOffset[i % 4][1] * across;
        float *p = draw_vertex_slot(v[i], st->pos_slot);
        // Turns the offset into the direction of the line. For a horizontal line from (10, 10) to
        // (20, 10) with a half width of 2, the first copy lands at (9, 12) and the last at (21,
        // 8).
        p[0] += X * c - Y * sn;
        p[1] += X * sn + Y * c;
        float *t = draw_vertex_slot(v[i], st->coord_slot);
        t[0] = kCoord[i][0];
        t[1] = kCoord[i][1];
        t[2] = 0.0f;
        t[3] = 1.0f;
    }
    // Each triangle shares an edge with the one before it, so the strip has no gaps.
    static constexpr uint8_t kTriangles[6][3] = {{2, 1, 0}, {3, 1, 2}, {4, 3, 2}, {5, 3, 4}, {6, 5, 4}, {7, 5, 6}};
    for (const auto &t : kTriangles) {
        draw_prim_header tri{0.0f, 0, 0, {v[t[0]], v[t[1]], v[t[2]]}};
        s->next->emit_triangle(s->next, &tri);
    }
}

// Sets up shader, texture, sampler and raster state at the first smooth line, then lets
// aaline_line take over until the next flush.
void aaline_first_line(draw_prim_stage *s, draw_prim_header *h) {
    aaline_stage *st = as_aaline(s);
    draw_module *draw = s->draw;
    pipe_context *pipe = draw->pipe;
    const float width = raster_of(draw).line_width;
    // Widths up to 2.2 are drawn with a half width of 1.1, which leaves thin lines room for their
    // faded border. A width of 5 gives 2.5.
    st->half_width = double(width) <= 2.2 ? 1.1f : 0.5f * width;
    aa_fs_wrapper *w = st->current;
    if (!w || !make_smooth_shader(pipe, w, true, st->saved_new_fs)) {
        // Without a smooth program the box would have no coverage, so lines are passed on as they
        // are until a flush restores the setup hook.
        s->emit_line = draw_pass_line;
        draw_pass_line(s, h);
        return;
    }
    suspended(draw, [&] { st->saved_use_fs(pipe, w->smooth_shader); });
    draw_aaline_output_slots(draw, s);
    const uint32_t u = w->sampler_unit;
    st->saved_samplers[u] = st->sampler;
    // Takes a reference, so the stage's view and the copy in the array are released independently.
    pipe_sampler_view_set_ref(&st->saved_views[u], st->view);
    uint32_t n = st->sampler_count > st->view_count ? st->sampler_count : st->view_count;
    // The range has to cover both saved counts and the stage's own unit: two samplers, three views
    // and unit 3 give n = 4.
    if (n < u + 1) n = u + 1;
    suspended(draw, [&] {
        // Calls the saved hooks directly. Going through the context would reach
        // aaline_use_samplers, which would record this temporary binding as the application's.
        st->saved_use_samplers(pipe, PIPE_SHADER_FRAGMENT, 0, n, st->saved_samplers);
        st->saved_bind_views(pipe, PIPE_SHADER_FRAGMENT, 0, n, st->saved_views);
    });
    draw_bind_raster_variant(draw);
    s->emit_line = aaline_line;
    aaline_line(s, h);
}

void aaline_flush(draw_prim_stage *s, uint32_t flags) {
    aaline_stage *st = as_aaline(s);
    draw_module *draw = s->draw;
    pipe_context *pipe = draw->pipe;
    s->emit_line = aaline_first_line;
    // As with points, the triangles held further down are drawn while the smooth program and its
    // texture are still bound.
    s->next->flush_stage(s->next, flags);
    suspended(draw, [&] {
        st->saved_use_fs(pipe, st->current ? st->current->driver_shader : nullptr);
        st->saved_use_samplers(pipe, PIPE_SHADER_FRAGMENT, 0, st->sampler_count, st->saved_samplers);
        st->saved_bind_views(pipe, PIPE_SHADER_FRAGMENT, 0, st->sampler_count, st->saved_views);
    });
    rebind_raster(draw);
    draw->extra_count = 0;
}

void aaline_destroy(draw_prim_stage *s) {
    aaline_stage *st = as_aaline(s);
    pipe_context *pipe = s->draw->pipe;
    // Also runs for a stage whose texture setup failed halfway, so each object may be null at this
    // point.
    for (pipe_sampler_view *&v : st->saved_views) pipe_sampler_view_set_ref(&v, nullptr);
    if (st->sampler) pipe->free_sampler_state(pipe, st->sampler);
    pipe_sampler_view_set_ref(&st->view, nullptr);
    pipe_resource_set_ref(&st->texture, nullptr);
    if (st->saved_new_fs) {
        pipe->new_fragment_shader = st->saved_new_fs;
        pipe->use_fragment_shader = st->saved_use_fs;
        pipe->free_fragment_shader = st->saved_free_fs;
        pipe->use_sampler_states = st->saved_use_samplers;
        pipe->bind_sampler_views = st->saved_bind_views;
    }
    draw_destroy_stage(s);
}

void *aaline_new_fs(pipe_context *pipe, const pipe_shader_desc *desc) {
    aaline_stage *st = aaline_of(pipe);
    return st ? new_wrapper(pipe, desc, st->saved_new_fs) : nullptr;
}
void aaline_use_fs(pipe_context *pipe, void *shader) {
    aaline_stage *st = aaline_of(pipe);
    if (!st) return;
    // Remembered for the next smooth line, while the driver is given the plain shader.
    st->current = static_cast<aa_fs_wrapper *>(shader);
    st->saved_use_fs(pipe, st->current ? st->current->driver_shader : nullptr);
}
void aaline_free_fs(pipe_context *pipe, void *shader) {
    aaline_stage *st = aaline_of(pipe);
    if (!st || !shader) return;
    // The stage must not keep a pointer to a wrapper that is freed on the next line.
    if (st->current == shader) st->current = nullptr;
    free_wrapper(pipe, static_cast<aa_fs_wrapper *>(shader), st->saved_free_fs);
}
void aaline_use_samplers(pipe_context *pipe, pipe_shader_stage stage, uint32_t first, uint32_t count, void **states) {
    aaline_stage *st = aaline_of(pipe);
    if (!st) return;
    if (stage == PIPE_SHADER_FRAGMENT) {
        // No more entries are remembered than the array holds, but the driver still receives the
        // full count.
        const uint32_t n = count < kAalineSamplers ? count : kAalineSamplers;
        for (uint32_t i = 0; i < n; ++i) st->saved_samplers[i] = states ? states[i] : nullptr;
        st->sampler_count = n;
    }
    // Calls for other shader stages are forwarded without being recorded, since the smooth program
    // replaces only the fragment shader.
    st->saved_use_samplers(pipe, stage, first, count, states);
}
void aaline_bind_views(pipe_context *pipe, pipe_shader_stage stage, uint32_t first, uint32_t count,
                       pipe_sampler_view **views) {
    aaline_stage *st = aaline_of(pipe);
    if (!st) return;
    if (stage == PIPE_SHADER_FRAGMENT) {
        // A null array unbinds, so the references held for those slots are dropped. The second
        // condition keeps the index inside the saved array.
        for (uint32_t i = 0; i < count && first + i < kAalineViews; ++i)
            pipe_sampler_view_set_ref(&st->saved_views[first + i], views ? views[i] : nullptr);
        st->view_count = count < kAalineViews ? count : kAalineViews;
    }
    st->saved_bind_views(pipe, stage, first, count, views);
}

// The 32 x 32 alpha texture with four levels: 35 on the border, 255 inside.
bool make_alpha_texture(aaline_stage *st, pipe_context *pipe) {
    pipe_resource templ{};
    templ.target = PIPE_TARGET_2D;
    templ.format = PIPE_FORMAT_A8_UNORM;
    templ.width = 32;
    templ.height = 32;
    templ.depth = 1;
    templ.array_size = 1;
    templ.last_level = 3;
    templ.bind = PIPE_BIND_SAMPLER_VIEW;
    st->texture = pipe->driver->new_resource(pipe->driver, &templ);
    if (!st->texture) return false;
    pipe_sampler_view vt;
    util_sampler_view_template_fill(&vt, st->texture, PIPE_FORMAT_A8_UNORM, PIPE_SWIZZLE_0);
    vt.swizzle = pipe_swizzle_word(PIPE_SWIZZLE_X, PIPE_SWIZZLE_Y, PIPE_SWIZZLE_Z, PIPE_SWIZZLE_W);
    st->view = pipe->new_sampler_view(pipe, st->texture, &vt);
    if (!st->view) return false;
    // The border is one texel wide at each level, so its share grows as the size goes from 32 to
    // 4. A narrow line samples a small level and still gets a fade of visible width.
    for (uint32_t level = 0; level <= 3; ++level) {
        const int32_t size = 32 >> level;
        pipe_region box{0, 0, 0, size, size, 1};
        pipe_mapping *mapping = nullptr;
        auto *data = static_cast<uint8_t *>(pipe->map_resource(pipe, st->texture, level, PIPE_MAP_WRITE, &box, &mapping));
        if (!data) return false;
        for (int32_t i = 0; i < size; ++i)
            for (int32_t j = 0; j < size; ++j) {
                const bool border = i == 0 || j == 0 || i == size - 1 || j == size - 1;
                // Rows are placed by the stride of the mapping, which may be larger than the row
                // itself. A value of 35 is an alpha of about 0.14.
                data[size_t(i) * mapping->stride + size_t(j)] =
                    size == 1 ? 255 : size == 2 ? 200 : border ? 35 : 255;
            }
        pipe->unmap_resource(pipe, mapping);
    }
    pipe_sampler_desc d{};
    // The box uses coordinates of exactly 0 and 1. Clamping keeps the filter from mixing in texels
    // of the opposite side there.
    uint32_t w = pipe_bits_set(0, PIPE_SAMPLER_WRAP_S, PIPE_TEX_WRAP_CLAMP_TO_EDGE);
    w = pipe_bits_set(w, PIPE_SAMPLER_WRAP_T, PIPE_TEX_WRAP_CLAMP_TO_EDGE);
    w = pipe_bits_set(w, PIPE_SAMPLER_WRAP_R, PIPE_TEX_WRAP_CLAMP_TO_EDGE);
    // Linear filtering blends the border into the inside, which gives the gradual edge.
    w = pipe_bits_set(w, PIPE_SAMPLER_MIN_FILTER, PIPE_TEX_FILTER_LINEAR);
    w = pipe_bits_set(w, PIPE_SAMPLER_MIP_FILTER, PIPE_TEX_MIPFILTER_LINEAR);
    w = pipe_bits_set(w, PIPE_SAMPLER_MAG_FILTER, PIPE_TEX_FILTER_LINEAR);
    w = pipe_bits_set(w, PIPE_SAMPLER_NORMALIZED_COORDS, 1);
    d.word = w;
    d.min_lod = 0.0f;
    // Matches the last of the four levels filled above.
    d.max_lod = 3.0f;
    st->sampler = pipe->new_sampler_state(pipe, &d);
    return st->sampler != nullptr;
}

}  // namespace

void draw_aapoint_output_slots(draw_module *draw, draw_prim_stage *stage) {
    aapoint_stage *st = as_aapoint(stage);
    // Set even without smoothing; the other slots are touched only when smooth points are on.
    st->pos_slot = draw_position_output(draw);
    const uint32_t f = raster_of(draw).flags;
    if (!(f & PIPE_RASTER_POINT_SMOOTH)) return;
    // The smooth program picks the generic its coverage comes in: made before the slot is
    // chosen, so that the vertices are shaded with the slot the first point writes.
    if (st->current) make_smooth_shader(draw->pipe, st->current, false, st->saved_new_fs);
    const int32_t slot = draw_add_extra_output(draw, ZIRC_SEMANTIC_GENERIC, st->current ? st->current->generic_index : 0);
    st->coord_slot = slot >= 0 ? static_cast<uint32_t>(slot) : st->pos_slot;
    // Starts from "none", so a slot found under an earlier state is not used after per-vertex
    // sizes are switched off.
    st->size_slot = -1;
    if (f & PIPE_RASTER_POINT_SIZE_PER_VERTEX) st->size_slot = draw_find_output_slot(draw, ZIRC_SEMANTIC_PSIZE, 0);
}

void draw_aaline_output_slots(draw_module *draw, draw_prim_stage *stage) {
    aaline_stage *st = as_aaline(stage);
    st->pos_slot = draw_position_output(draw);
    if (!(raster_of(draw).flags & PIPE_RASTER_LINE_SMOOTH)) return;
    // As for points, the program is made first because its GENERIC index decides which output is
    // added.
    if (st->current) make_smooth_shader(draw->pipe, st->current, true, st->saved_new_fs);
    const int32_t slot = draw_add_extra_output(draw, ZIRC_SEMANTIC_GENERIC, st->current ? st->current->generic_index : 0);
    st->coord_slot = slot >= 0 ? static_cast<uint32_t>(slot) : st->pos_slot;
}

bool draw_install_aapoint_stage(draw_module *draw, pipe_context *pipe) {
    // Has to be set for the hooks installed below, which find their stage through it.
    pipe->draw_module = draw;
    // Four temporaries, one for each corner written by aapoint_point.
    aapoint_stage *st = draw_alloc_stage<aapoint_stage>(draw, "aapoint", 4);
    if (!st) return false;
    st->base.emit_point = aapoint_first_point;
    st->base.flush_stage = aapoint_flush;
    st->base.destroy_stage = aapoint_destroy;
    st->size_slot = -1;
    // Saved before they are replaced. Hooks of a stage installed earlier are saved just the same,
    // so calls pass through both stages.
    st->saved_new_fs = pipe->new_fragment_shader;
    st->saved_use_fs = pipe->use_fragment_shader;
    st->saved_free_fs = pipe->free_fragment_shader;
    pipe->new_fragment_shader = aapoint_new_fs;
    pipe->use_fragment_shader = aapoint_use_fs;
    pipe->free_fragment_shader = aapoint_free_fs;
    // Filling the slot is what activates the stage: build_chain links it for smooth points, and
    // wide_points then leaves those points to it.
    draw->stages[DRAW_STAGE_AAPOINT] = &st->base;
    return true;
}

bool draw_install_aaline_stage(draw_module *draw, pipe_context *pipe) {
    pipe->draw_module = draw;
    // Eight temporaries, four for each end of the line.
    aaline_stage *st = draw_alloc_stage<aaline_stage>(draw, "aaline", 8);
    if (!st) return false;
    st->base.emit_line = aaline_first_line;
    st->base.flush_stage = aaline_flush;
    st->base.destroy_stage = aaline_destroy;
    // Done before the hooks are taken over, so that a failure leaves the context's functions as
    // they were.
    if (!make_alpha_texture(st, pipe)) {
        aaline_destroy(&st->base);  // the hooks are not saved yet: nothing is written back
        return false;
    }
    st->saved_new_fs = pipe->new_fragment_shader;
    st->saved_use_fs = pipe->use_fragment_shader;
    st->saved_free_fs = pipe->free_fragment_shader;
    st->saved_use_samplers = pipe->use_sampler_states;
    st->saved_bind_views = pipe->bind_sampler_views;
    pipe->new_fragment_shader = aaline_new_fs;
    pipe->use_fragment_shader = aaline_use_fs;
    pipe->free_fragment_shader = aaline_free_fs;
    pipe->use_sampler_states = aaline_use_samplers;
    pipe->bind_sampler_views = aaline_bind_views;
    draw->stages[DRAW_STAGE_AALINE] = &st->base;
    return true;
}

zirc_token *draw_aa_rewrite_fragment_tokens(const zirc_token *tokens, bool line, uint32_t *free_sampler,
                                            uint32_t *generic_index) {
    aa_rewrite r;
    zirc_token *out = rewrite(tokens, line ? kAalineExtraWords : kAapointExtraWords, line, &r);
    // The record is read only on success, as it may not have been filled in otherwise. On failure
    // the caller's two results stay as they were.
    if (out) {
        *free_sampler = line ? static_cast<uint32_t>(r.free_sampler) : 0;
        *generic_index = added_generic(&r);
    }
    return out;
}
