// The stipple texture, its view and sampler, and the fragment-shader stipple prolog.
#include "pipe/util/u_stipple.h"

#include <string.h>

#include <initializer_list>

#include "pipe/format/u_format.h"
#include "pipe/p_context.h"
#include "pipe/p_driver.h"
#include "pipe/util/u_draw_quad.h"
#include "pipe/zirc/zirc_parse.h"
#include "pipe/zirc/zirc_scan.h"
#include "pipe/zirc/zirc_transform.h"

namespace {

// Words the prolog adds at most: declarations of IN, SAMP, SVIEW and TEMP, the immediate
// and three instructions, with room to spare.
constexpr uint32_t kExtraWords = 53;

// State of one rewrite: the declaration and immediate hooks fill it and on_first_instruction reads
// it to build the prolog. It lives on the stack of util_add_stipple_to_fragment_shader for a
// single zirc_transform_shader call.
struct stipple_rewrite {
    zirc_transform_state base;  // first: the hooks reach the rewrite through it
    uint32_t temps_declared;
    int32_t position_input;
    // Stays -1 while no input is declared, so highest_input + 1 is a free register even in a
    // shader without inputs.
    int32_t highest_input;
    uint32_t samplers_declared;
    int32_t free_sampler;
    uint32_t immediate_count;
    uint32_t fixed_unit;
    uint8_t use_fixed_unit;
    zirc_shader_summary summary;
};

stipple_rewrite *of(zirc_transform_state *s) {
    return reinterpret_cast<stipple_rewrite *>(s);
}

// The modulo keeps the shift below 32, and the second test ends the loop after 32 steps, when
// every bit is set. Registers 2 to 4 set 0x1C.
void set_bits(uint32_t *mask, uint32_t first, uint32_t last) {
    for (uint32_t i = first; i <= last && i - first < 32; ++i) *mask |= 1u << (i % 32);
}

void on_declaration(zirc_transform_state *s, zirc_decoded_decl *decl) {
    stipple_rewrite *r = of(s);
    uint32_t first = zirc_decl_first(decl), last = zirc_decl_last(decl);
    switch (zirc_decl_file(decl)) {
    case ZIRC_FILE_SAMPLER:
        set_bits(&r->samplers_declared, first, last);
        break;
    case ZIRC_FILE_INPUT:
        // A declaration can span several registers, so the end of its range counts: inputs 0 to 3
        // leave 3 here and a new input goes to 4.
        if (static_cast<int32_t>(last) > r->highest_input) r->highest_input = static_cast<int32_t>(last);
        // Without a semantic word the name reads as 0, that is POSITION.
        if (zirc_get(decl->semantic_word, ZIRC_SEMANTIC_NAME) == ZIRC_SEMANTIC_POSITION)
            r->position_input = static_cast<int32_t>(first);
        break;
    case ZIRC_FILE_TEMPORARY:
        set_bits(&r->temps_declared, first, last);
        break;
    default:
        break;
    }
    // The hook writes the declaration on itself, so the shader keeps it beside those the prolog
    // adds.
    s->write_declaration(s, decl);
}

void on_immediate(zirc_transform_state *s, zirc_decoded_imm *imm) {
    // Immediates are numbered in the order they are written, so the count is also the index of the
    // next one.
    ++of(s)->immediate_count;
    s->write_immediate(s, imm);
}


// Writes the prolog: missing declarations, the scale, then MUL, TEX and KILL_IF. The shader's
// declarations and immediates must have passed through the hooks by now, since free registers and
// indices come from what those recorded.
void on_first_instruction(zirc_transform_state *s) {
    stipple_rewrite *r = of(s);
    int32_t free_unit = 0;
    while (free_unit < 32 && (r->samplers_declared >> free_unit) & 1u) ++free_unit;
    // The lowest clear bit is the free unit, capped at 17. With samplers 0, 1 and 3 declared it is
    // 2.
    r->free_sampler = free_unit > 17 ? 17 : free_unit;

    uint32_t position;
    // A shader that already declares the position keeps its register; otherwise a new input is
    // added after the highest one.
    if (r->position_input >= 0) {
        position = static_cast<uint32_t>(r->position_input);
    } else {
        position = static_cast<uint32_t>(r->highest_input + 1);
        zirc_decoded_decl in = zirc_decl_register(ZIRC_FILE_INPUT, position);
        // These two bits announce the semantic and interpolation words filled in below.
        in.decl_word = zirc_set(in.decl_word, ZIRC_DECL_SEMANTIC, 1);
        in.decl_word = zirc_set(in.decl_word, ZIRC_DECL_INTERPOLATE, 1);
        in.semantic_word = zirc_set(zirc_set(0, ZIRC_SEMANTIC_NAME, ZIRC_SEMANTIC_POSITION),
                                    ZIRC_SEMANTIC_INDEX, 1);
        in.interp_word = zirc_set(0, ZIRC_INTERP_MODE, ZIRC_INTERPOLATE_LINEAR);
        s->write_declaration(s, &in);
    }

    // The fixed unit is 0, from the zeroed struct, and applies when the caller gave no place to
    // report a unit.
    uint32_t unit = r->use_fixed_unit ? r->fixed_unit : static_cast<uint32_t>(r->free_sampler);
    zirc_decoded_decl samp = zirc_decl_register(ZIRC_FILE_SAMPLER, unit);
    s->write_declaration(s, &samp);
    // A view is declared just for shaders that use views themselves, and it takes the same number
    // as the sampler.
    if (r->summary.highest_index[ZIRC_FILE_SAMPLER_VIEW] != -1) {
        zirc_decoded_decl view = zirc_decl_register(ZIRC_FILE_SAMPLER_VIEW, unit);
        zirc_token w = zirc_set(0, ZIRC_SVIEW_TARGET, ZIRC_TEXTURE_2D);
        w = zirc_set(w, ZIRC_SVIEW_RETURN_X, ZIRC_RETURN_FLOAT);
        w = zirc_set(w, ZIRC_SVIEW_RETURN_Y, ZIRC_RETURN_FLOAT);
        w = zirc_set(w, ZIRC_SVIEW_RETURN_Z, ZIRC_RETURN_FLOAT);
        w = zirc_set(w, ZIRC_SVIEW_RETURN_W, ZIRC_RETURN_FLOAT);
        view.sampler_view_word = w;
        s->write_declaration(s, &view);
    }
    // TEMP 0 is the scratch register of all three instructions. A shader that declares it can
    // share it, because the prolog is done with it before the shader's own first instruction.
    if ((r->temps_declared & 1u) == 0) {
        zirc_decoded_decl temp = zirc_decl_register(ZIRC_FILE_TEMPORARY, 0);
        s->write_declaration(s, &temp);
    }

    // One stipple texel per pixel: the window position times 1/32.
    zirc_decoded_imm imm = zirc_default_imm();
    // Five tokens: the immediate word and its four floats.
    imm.imm_word = zirc_set(zirc_set(imm.imm_word, ZIRC_IMM_NR_TOKENS, 5), ZIRC_IMM_DATA_TYPE,
                            ZIRC_IMM_FLOAT32);
    const float values[4] = {0.03125f, 0.03125f, 1.0f, 1.0f};
    memcpy(imm.values, values, sizeof values);
    s->write_immediate(s, &imm);
    // The shader's own immediates hold 0 to n - 1, so the one just written is n. It went out
    // through write_immediate and not through the hook, so the count does not include it.
    uint32_t n = r->immediate_count;

    // Window x 40.5 becomes 1.265625; the sampler's repeat wrap leaves 0.265625, which times 32 is
    // 8.5, so texel column 8.
    zirc_decoded_insn mul = zirc_insn_of(ZIRC_OPCODE_MUL, 1, 2);
    mul.dst[0].register_word = zirc_set(ZIRC_DEFAULT_DST, ZIRC_DST_FILE, ZIRC_FILE_TEMPORARY);
    mul.src[0].register_word = zirc_src_register(ZIRC_FILE_INPUT, position);
    mul.src[1].register_word = zirc_src_register(ZIRC_FILE_IMMEDIATE, n);
    s->write_instruction(s, &mul);

    zirc_decoded_insn tex = zirc_insn_of(ZIRC_OPCODE_TEX, 1, 2);
    tex.insn_word = zirc_set(tex.insn_word, ZIRC_INSN_TEXTURE, 1);
    tex.texture_word = zirc_set(0, ZIRC_TEXTURE_TARGET, ZIRC_TEXTURE_2D);
    tex.dst[0].register_word = zirc_set(ZIRC_DEFAULT_DST, ZIRC_DST_FILE, ZIRC_FILE_TEMPORARY);
    tex.src[0].register_word = zirc_src_register(ZIRC_FILE_TEMPORARY, 0);
    tex.src[1].register_word = zirc_src_register(ZIRC_FILE_SAMPLER, unit);
    s->write_instruction(s, &tex);

    // Discard where the sampled alpha is above 0, that is where the pattern bit is clear.
    zirc_decoded_insn kill = zirc_insn_of(ZIRC_OPCODE_KILL_IF, 0, 1);
    // KILL_IF discards when a component is below 0, so alpha is put in all four and negated: texel
    // 255 reads as 1.0 and turns into -1.0, while texel 0 stays zero and the fragment survives.
    zirc_token w = zirc_src_register(ZIRC_FILE_TEMPORARY, 0);
    for (zirc_field f : {ZIRC_SRC_SWIZZLE_X, ZIRC_SRC_SWIZZLE_Y, ZIRC_SRC_SWIZZLE_Z, ZIRC_SRC_SWIZZLE_W})
        w = zirc_set(w, f, 3);
    kill.src[0].register_word = zirc_set(w, ZIRC_SRC_NEGATE, 1);
    s->write_instruction(s, &kill);
}

}  // namespace

zirc_token *util_add_stipple_to_fragment_shader(const zirc_token *tokens, uint32_t *unit) {
    uint32_t capacity = zirc_token_count(tokens) + kExtraWords;
    zirc_token *out = zirc_alloc_tokens(capacity);
    if (out == nullptr) return nullptr;
    stipple_rewrite r{};
    // Register 0 is a valid answer, so -1 stands for none found.
    r.position_input = -1;
    r.highest_input = -1;
    r.use_fixed_unit = unit == nullptr ? 1 : 0;
    // The scan has to precede the transform: the first-instruction hook reads the summary to
    // decide on a view.
    zirc_scan_shader(tokens, &r.summary);
    r.base.on_declaration = on_declaration;
    r.base.on_immediate = on_immediate;
    r.base.on_first_instruction = on_first_instruction;
    // On failure the partly written program is freed here and *unit keeps its old value.
    if (zirc_transform_shader(tokens, out, capacity, &r.base) < 0) {
        zirc_free_tokens(out);
        return nullptr;
    }
    // Read after the transform, because the first-instruction hook is what picks the unit.
    if (unit != nullptr) *unit = static_cast<uint32_t>(r.free_sampler);
    return out;
}

void util_fill_stipple_texture(pipe_context *pipe, pipe_resource *texture,
                               const uint32_t pattern[32]) {
    pipe_region box{0, 0, 0, 32, 32, 1};
    pipe_mapping *mapping = nullptr;
    uint8_t *data = static_cast<uint8_t *>(
        pipe->map_resource(pipe, texture, 0, PIPE_MAP_WRITE, &box, &mapping));
    if (data == nullptr) return;
    // Rows lie stride bytes apart, which can be more than 32. The word 0x80000000 gives 0 in
    // column 0 and 255 in the other 31 columns.
    for (uint32_t i = 0; i < 32; ++i)
        for (uint32_t j = 0; j < 32; ++j)
            data[i * mapping->stride + j] = (pattern[i] >> (31 - j)) & 1u ? 0 : 255;
    pipe->unmap_resource(pipe, mapping);
}

pipe_resource *util_new_stipple_texture(pipe_context *pipe, const uint32_t pattern[32]) {
    pipe_resource templ{};
    templ.target = PIPE_TARGET_2D;
    // One byte per texel, as the fill writes it, and it is read back as the alpha that the prolog
    // tests.
    templ.format = PIPE_FORMAT_A8_UNORM;
    templ.width = 32;
    templ.height = 32;
    templ.depth = 1;
    templ.array_size = 1;
    templ.bind = PIPE_BIND_SAMPLER_VIEW;
    pipe_resource *tex = pipe->driver->new_resource(pipe->driver, &templ);
    if (tex != nullptr) util_fill_stipple_texture(pipe, tex, pattern);
    return tex;
}

pipe_sampler_view *util_new_stipple_sampler_view(pipe_context *pipe, pipe_resource *texture) {
    pipe_sampler_view templ;
    util_sampler_view_template_zero(&templ, texture, texture->format);
    return pipe->new_sampler_view(pipe, texture, &templ);
}

void *util_new_stipple_sampler(pipe_context *pipe) {
    pipe_sampler_desc d{};
    // Coordinates pass 1.0 beyond pixel 32, and repeat makes the pattern tile the window from
    // there.
    uint32_t w = pipe_bits_set(0, PIPE_SAMPLER_WRAP_S, PIPE_TEX_WRAP_REPEAT);
    w = pipe_bits_set(w, PIPE_SAMPLER_WRAP_T, PIPE_TEX_WRAP_REPEAT);
    w = pipe_bits_set(w, PIPE_SAMPLER_WRAP_R, PIPE_TEX_WRAP_REPEAT);
    // Nearest, since a blend of set and clear texels would have an alpha above 0 and discard
    // fragments whose own bit is set.
    w = pipe_bits_set(w, PIPE_SAMPLER_MIN_FILTER, PIPE_TEX_FILTER_NEAREST);
    w = pipe_bits_set(w, PIPE_SAMPLER_MAG_FILTER, PIPE_TEX_FILTER_NEAREST);
    w = pipe_bits_set(w, PIPE_SAMPLER_MIP_FILTER, PIPE_TEX_MIPFILTER_NONE);
    w = pipe_bits_set(w, PIPE_SAMPLER_NORMALIZED_COORDS, 1);
    d.word = w;
    return pipe->new_sampler_state(pipe, &d);
}
