// The fixed-function fragment shader generator: programs built from keys, linked by a small
// stand-in for the link driver (the slots a linker gives the built-in varyings, sampler units
// from the explicit bindings) and the tracker's link hook, then run on the interpreter
// against a double-precision reference of the texture environment, colour sum and fog.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "../tracker/st_glsl_to_zirc_fixture.h"
#include "glsl/glsl_program_object.h"
#include "glsl/glsl_shader_object.h"
#include "glsl/ir.h"
#include "pipe/zirc/zirc_token.h"
#include "pipe/zirc/zirc_ureg.h"
#include "util/pool.h"
#include "util/pool_string.h"
#include "vorn/main/stage_program.h"
#include "vorn/program/ff_fragment_shader.h"
#include "vorn/main/glsl_link.h"
#include "vorn/program/link_services.h"
#include "vorn/program/prog_cache.h"
#include "vorn/program/prog_parameter.h"
#include "vorn/program/prog_statevars.h"
#include "vorn/tracker/st_glsl_link.h"
#include "vorn/tracker/st_program.h"

namespace {

// The linker for these tests: the slots of the built-in varyings and the sampler units of the
// generated uniforms.
void fixture_link(gl_context_record *, gl_glsl_program *prog) {
    gl_shader *shader = prog->attached[0];
    // The link driver cleared the results before calling: room for the sampler uniforms.
    if (!prog->uniform_storage)
        prog->uniform_storage = static_cast<gl_uniform_storage_entry *>(pool_zalloc_array(prog, sizeof(gl_uniform_storage_entry), 16));
    // The map must exist before the sampler loop below puts names into it.
    if (!prog->uniform_names) prog->uniform_names = name_index_map_new();
    // run() relies on these numbers when it feeds the inputs: 1 is the colour, 2 the secondary
    // colour, 3 the fog coordinate and 4 the first texture coordinate. The 2 of gl_FragColor does
    // not clash with that of gl_SecondaryColor, as one is an output and the other an input.
    static const struct {
        const char *name;
        int32_t slot;
    } slots[] = {{"gl_Color", 1}, {"gl_SecondaryColor", 2}, {"gl_FogFragCoord", 3}, {"gl_TexCoord", 4},
                 {"gl_FragColor", 2}};
    // Walks the top level of the shader's IR up to the tail sentinel. Nodes that are not variable
    // declarations are passed over.
    for (exec_node *n = shader->ir->head(); !n->is_tail_sentinel(); n = n->next) {
        ir_variable *var = ir_instruction::from_link(n)->as_variable();
        if (var == nullptr) continue;
        for (const auto &s : slots)
            if (strcmp(var->name, s.name) == 0) var->location = s.slot;
        // Unsized built-in arrays take the size their highest index needs, as a link sizes them.
        if (var->type->is_array() && var->type->length == 0)
            var->type = glsl_type_lookup_array(var->type->element, uint32_t(var->max_access) + 1);
        if (var->mode() == ir_var_uniform && strncmp(var->name, "sampler_", 8) == 0) {
            // Takes the next free entry and then counts it, so the first sampler has index 0. The
            // storage has room for 16.
            const uint32_t index = prog->num_uniform_storage++;
            gl_uniform_storage_entry *u = &prog->uniform_storage[index];
            u->name = pool_strdup(prog, var->name);
            u->type = var->type;
            // Each stage is first marked as not using the sampler; then slot 4, the same index as
            // in linked_shaders below, gets the unit from the explicit binding.
            for (gl_opaque_slot &o : u->sampler_slot) o = {255, 0};
            u->sampler_slot[4] = {static_cast<uint8_t>(var->binding), 1};
            // The map holds index + 1, so the first uniform is stored as 1 and not as 0.
            prog->uniform_names->put(index + 1, var->name);
        }
    }
    prog->linked_shaders[4] = shader;  // the driver's link hook (the tracker's) translates it next
}
const gl_glsl_linker_ops fixture_linker{fixture_link, nullptr};

// Frees a program made by the test's program hook, with its one shader.
void free_program(gl_context_record *ctx, gl_glsl_program *p) {
    // A program may arrive here with no shader attached, and attached is then null.
    gl_shader *s = p->attached != nullptr ? p->attached[0] : nullptr;
    // The shader's reference to its stage program has to be dropped while the shader's memory
    // still exists.
    if (s != nullptr) _vorn_reference_program(ctx, &s->program, nullptr);
    // The name map and the attached array are not pool memory, so they are released by hand while
    // the program that points to them is still valid. The log, the uniform storage and the uniform
    // names were allocated under the program and go with it.
    name_index_map_delete(p->uniform_names);
    free(p->attached);
    pool_free(s);
    pool_free(p);
}

// Holds what a test needs to generate and link programs: a context, the test linker in place of
// the installed one, and the programs built so far, which it owns.
struct generator_case {
    core_front_context fx{API_OPENGL_COMPAT, 450, 45};
    // Members are initialised in the order declared, so the old linker is saved here before the
    // next member's initialiser replaces it. Swapping the two lines would save the test linker
    // instead.
    const gl_glsl_linker_ops *saved_linker = _vorn_get_glsl_linker();
    bool linker_installed = (_vorn_set_glsl_linker(&fixture_linker), true);
    std::vector<gl_glsl_program *> programs;
    gl_context_record *ctx() { return fx.ctx.get(); }

    generator_case() {
        gl_limits &l = fx.ctx->limits;
        l.native_integers = 1;
        l.uniform_boolean_true = ~0u;
        l.max_texture_units = 8;
        l.max_texture_coord_units = 8;
        l.program[STAGE_FRAGMENT].max_texture_image_units = 16;
        // The tracker's hooks go in first. The object hooks set below are written to the same
        // table afterwards, so they are the ones that stay.
        st_install_program_hooks(&fx.ctx->driver);
        // The allocation is zeroed, so just the fields that must not be zero are set. The count
        // starts at 1 for the reference handed to the caller.
        fx.ctx->driver.NewShaderObject = [](gl_context_record *, GLuint, GLenum type) {
            auto *s = static_cast<gl_shader *>(pool_zalloc(nullptr, sizeof(gl_shader)));
            s->type = type;
            s->stage = _vorn_shader_stage_from_type(type);
            s->ref_count = 1;
            return s;
        };
        fx.ctx->driver.NewProgramObject = [](gl_context_record *, GLuint name) {
            auto *p = static_cast<gl_glsl_program *>(pool_zalloc(nullptr, sizeof(gl_glsl_program)));
            // The tag marks the object as a program, which a zeroed allocation would not do.
            p->tag = VORN_GLSL_PROGRAM_TAG;
            p->name = name;
            p->ref_count = 1;
            p->info_log = pool_strdup(p, "");
            p->uniform_storage = static_cast<gl_uniform_storage_entry *>(
                pool_zalloc_array(p, sizeof(gl_uniform_storage_entry), 16));
            p->uniform_names = name_index_map_new();
            return p;
        };
        // Cached programs are not made through build() and so are missing from the programs list;
        // this hook is how they are released.
        fx.ctx->driver.DeleteProgramObject = free_program;
    }
    // The programs are freed in the body, while the context member still exists. The saved linker
    // then goes back, so later tests in the process do not link with this one.
    ~generator_case() {
        for (gl_glsl_program *p : programs) free_program(ctx(), p);
        _vorn_set_glsl_linker(saved_linker);
    }
    // The result stays owned by this object and lives until its destructor, so a caller must not
    // free it. A null result is passed on and not recorded.
    gl_glsl_program *build(const ff_texenv_key &key) {
        gl_glsl_program *p = ff_texenv_build_program(ctx(), &key);
        if (p != nullptr) programs.push_back(p);
        return p;
    }
};

// Every texel of a unit has the colour the test picks for the unit.
struct constant_sampler {
    zirc_sampler base{};
    // Static, because the hooks below are lambdas without captures and can reach nothing of an
    // instance. The reference reads the same table, so both sides use the same texels.
    static inline float color[2][4] = {{0.25f, 0.5f, 0.75f, 0.5f}, {0.6f, 0.1f, 0.4f, 0.9f}};
    // The layout is channel first and then the four pixels of a quad, so one channel value fills a
    // row. Units above 1 get the colour of unit 1.
    static void fill(uint32_t unit, float rgba[4][4]) {
        const float *texel = color[unit < 2 ? unit : 1];
        for (int c = 0; c < 4; ++c)
            for (int l = 0; l < 4; ++l) rgba[c][l] = texel[c];
    }
    constant_sampler() {
        // Coordinates, level and offsets are ignored. A test therefore checks which unit is
        // sampled and how the result is combined, not where the texture is read.
        base.sample_quad = [](zirc_sampler *, uint32_t unit, uint32_t, const float *, const float *, const float *,
                              const float *, const float *, const float (*)[2][4], const int8_t *, zirc_sample_control,
                              float rgba[4][4]) { fill(unit, rgba); };
        base.query_dimensions = [](zirc_sampler *, uint32_t, int32_t, int32_t dims[4]) {
            for (int i = 0; i < 4; ++i) dims[i] = 1;
        };
        base.fetch_texels = [](zirc_sampler *, uint32_t unit, const int32_t *, const int32_t *, const int32_t *,
                               const int32_t *, const int8_t *, float rgba[4][4]) { fill(unit, rgba); };
    }
};

// Builds a key with one enabled unit, whose terms are texture, previous, constant, constant. The
// counts say how many of them the mode reads; the rest are filled in as well and do no harm.
ff_texenv_key one_unit_key(uint32_t rgb_mode, uint32_t alpha_mode, uint32_t rgb_count, uint32_t alpha_count) {
    ff_texenv_key key{};
    FF_KEY_UNIT_COUNT.set(&key.header[0], 1);
    FF_KEY_UNIT_MASK.set(&key.header[0], 1);
    FF_KEY_INPUTS_AVAILABLE.set(&key.header[0], FF_INPUT_COLOR0 | FF_INPUT_TEX0);
    // At least one draw buffer is needed here, for with none the generated main is empty.
    FF_KEY_DRAW_BUFFER_COUNT.set(&key.header[1], 1);
    ff_texenv_unit_key &u = key.units[0];
    FF_UNIT_ENABLED.set(&u.word, 1);
    FF_UNIT_TARGET_INDEX.set(&u.word, 10);
    FF_UNIT_RGB_MODE.set(&u.word, rgb_mode);
    FF_UNIT_ALPHA_MODE.set(&u.word, alpha_mode);
    FF_UNIT_RGB_TERM_COUNT.set(&u.word, rgb_count);
    FF_UNIT_ALPHA_TERM_COUNT.set(&u.word, alpha_count);
    const uint8_t sources[4] = {FF_SRC_TEXTURE, FF_SRC_PREVIOUS, FF_SRC_CONSTANT, FF_SRC_CONSTANT};
    for (int i = 0; i < 4; ++i) {
        // Terms 0 and 1 read the colour and terms 2 and 3 the alpha. For interpolate this makes
        // the weight the alpha of the constant.
        u.rgb_terms[i] = {sources[i], i < 2 ? FF_OPERAND_SRC_COLOR : FF_OPERAND_SRC_ALPHA};
        u.alpha_terms[i] = {sources[i], FF_OPERAND_SRC_ALPHA};
    }
    return key;
}

// Lists the translated instructions as mnemonics parted by blanks and marks a saturating one with
// _SAT, so one string comparison covers the choice of instructions, their order and their
// clamping.
std::string opcodes(const glsl_to_zirc_visitor *v) {
    std::string text;
    for (const exec_node *n = v->insn_list.head(); !n->is_tail_sentinel(); n = n->next) {
        const auto *insn = static_cast<const st_zirc_insn *>(n);
        if (!text.empty()) text += " ";
        text += zirc_opcode_mnemonic(insn->opcode);
        if (insn->saturate) text += "_SAT";
    }
    return text;
}

// Runs the program's fragment stage with a primary colour, texture coordinate (0.5, 0.5, 0, 1),
// secondary colour and fog coordinate; the colour result comes back.
struct run_result {
    // Stays false until a run has gone through, so the zeros in rgba cannot pass for a black
    // result.
    bool ok = false;
    float rgba[4] = {};
};
run_result run(generator_case &g, gl_glsl_program *p, const float color[4], const float secondary[4], float fogc) {
    run_result r;
    gl_shader *s = p->attached[0];
    if (s->program == nullptr) return r;
    // Two things can be missing: the slot, if the stage program has none, and the translation in
    // it. Both give a result that is not ok.
    glsl_to_zirc_visitor **slot = st_program_glsl_to_zirc(s->program);
    if (slot == nullptr || *slot == nullptr) return r;
    // Copies fog and environment colours from the context into the program's parameters. State set
    // after this point would not reach the run.
    _vorn_refresh_state_parameters(g.ctx(), s->program->parameters);
    std::vector<uint32_t> in, out;
    // Fills in with the varying slot of each input register. The tokens belong to this function,
    // which frees them once the outputs have been read.
    zirc_token *tokens = zirc_make_stage_tokens(g.ctx(), *slot, s->program, &in, &out);
    if (tokens == nullptr) return r;
    // Declared before the machine, which is given a pointer to it, so it is destroyed after the
    // machine.
    constant_sampler sampler;
    zirc_run machine;
    machine.bind(tokens, s->program, &sampler.base);
    const float texcoord[4] = {0.5f, 0.5f, 0.0f, 1.0f};
    const float fog[4] = {fogc, 0.0f, 0.0f, 1.0f};
    for (uint32_t reg = 0; reg < in.size(); ++reg) {
        // The slots are those set by fixture_link. What is not 1, 2 or 3 gets the texture
        // coordinate, so both units see the same one.
        const float *value = in[reg] == 1 ? color : in[reg] == 2 ? secondary : in[reg] == 3 ? fog : texcoord;
        machine.input(reg, value);
    }
    machine.run();
    for (unsigned c = 0; c < 4; ++c) r.rgba[c] = machine.out(0, c);
    r.ok = true;
    ureg_free_tokens(tokens);
    return r;
}

TEST(FfFragmentProgram, ModulateIsOneUnclampedProductOfTextureAndColour) {
    generator_case g;
    gl_glsl_program *p = g.build(one_unit_key(FF_MODE_MODULATE, FF_MODE_MODULATE, 2, 2));
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->link_status) << p->info_log;
    const glsl_to_zirc_visitor *v = *st_program_glsl_to_zirc(p->attached[0]->program);
    // Two moves build the projective coordinate, one takes the product to the colour output.
    EXPECT_EQ(opcodes(v), "MOV MOV TXP MUL MOV END");
    // Blue is 2.0 on purpose: 0.75 * 2.0 = 1.5, which a clamp anywhere on the way would cut to
    // 1.0.
    const float color[4] = {0.5f, 1.0f, 2.0f, 1.0f}, none[4] = {};
    const run_result r = run(g, p, color, none, 0.0f);
    ASSERT_TRUE(r.ok);
    for (unsigned c = 0; c < 4; ++c)
        EXPECT_NEAR(r.rgba[c], double(constant_sampler::color[0][c]) * double(color[c]), 1e-6) << c;
}

TEST(FfFragmentProgram, NoColourBufferGivesAnEmptyMain) {
    generator_case g;
    ff_texenv_key key = one_unit_key(FF_MODE_MODULATE, FF_MODE_MODULATE, 2, 2);
    // Apart from this count the key is that of the test above, so the missing body is due to the
    // draw buffers alone.
    FF_KEY_DRAW_BUFFER_COUNT.set(&key.header[1], 0);
    gl_glsl_program *p = g.build(key);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->link_status) << p->info_log;
    EXPECT_EQ(opcodes(*st_program_glsl_to_zirc(p->attached[0]->program)), "END");
}

double clamp01(double x) { return x < 0 ? 0 : x > 1 ? 1 : x; }

// The texture environment of units 0 and 1, colour sum and fog in double precision.
struct reference {
    // The key is borrowed and must outlive this object. Arrays with two rows are indexed by unit,
    // and the colours are r, g, b, a.
    const ff_texenv_key *key;
    double tex[2][4], color[4], env[2][4], secondary[4], fog_color[4];
    double fogc, start, end, density;

    // A unit referred to but not enabled samples zero.
    const double *texture(uint32_t n) const {
        // Static, so the pointer returned stays valid after the call.
        static const double zero[4] = {};
        return n < 2 && FF_UNIT_ENABLED.get(key->units[n].word) ? tex[n] : zero;
    }
    const double *source(uint8_t s, uint32_t u, const double *previous) const {
        switch (s) {
        case FF_SRC_TEXTURE: return texture(u);
        case FF_SRC_CONSTANT: return env[u];
        case FF_SRC_PRIMARY_COLOR: return color;
        case FF_SRC_PREVIOUS: return previous;
        // A source may name a texture unit directly, whichever unit is being worked out. The
        // subtraction takes FF_SRC_TEXTURE0 as 1, so FF_SRC_TEXTURE0 + 1 gives unit 1. An unknown
        // source gives null.
        default: return s >= FF_SRC_TEXTURE0 && s <= FF_SRC_TEXTURE0 + 7 ? texture(s - 1u) : nullptr;
        }
    }
    double operand(const ff_texenv_term &t, uint32_t u, const double *previous, int c) const {
        const double *s = source(t.source, u, previous);
        // A null source reads as zero before the operand is applied, so a one-minus operand still
        // turns it into 1.0.
        const double v = s == nullptr ? 0.0 : s[c], a = s == nullptr ? 0.0 : s[3];
        switch (t.operand) {
        case FF_OPERAND_SRC_COLOR: return v;
        case FF_OPERAND_ONE_MINUS_SRC_COLOR: return 1.0 - v;
        case FF_OPERAND_SRC_ALPHA: return a;
        case FF_OPERAND_ONE_MINUS_SRC_ALPHA: return 1.0 - a;
        case FF_OPERAND_ONE: return 1.0;
        default: return 0.0;
        }
    }
    double combine(uint32_t mode, const ff_texenv_term *terms, uint32_t u, const double *previous, int c) const {
        double a[4];
        // Works out four terms whatever the mode uses. Terms that a key leaves unset are zero and
        // are not read by its mode.
        for (int i = 0; i < 4; ++i) a[i] = operand(terms[i], u, previous, c);
        switch (mode) {
        case FF_MODE_REPLACE: return a[0];
        case FF_MODE_MODULATE: return a[0] * a[1];
        case FF_MODE_ADD: return a[0] + a[1];
        case FF_MODE_ADD_SIGNED: return a[0] + a[1] - 0.5;
        // The third term is the weight of the first. Red in the "interpolate" row is 0.25 * 0.25 +
        // 0.2 * 0.75 = 0.2125.
        case FF_MODE_INTERPOLATE: return a[0] * a[2] + a[1] * (1.0 - a[2]);
        case FF_MODE_SUBTRACT: return a[0] - a[1];
        case FF_MODE_MODULATE_ADD_ATI: return a[0] * a[2] + a[1];
        case FF_MODE_ADD_PRODUCTS: return a[0] * a[1] + a[2] * a[3];
        case FF_MODE_DOT3_RGB:
        case FF_MODE_DOT3_RGBA: {
            // Both operands are expanded from 0..1 to -1..1 and summed over r, g and b, so each
            // channel gets the same value. Texture (0.25, 0.5, 0.75) with colour (0.2, 0.4, 0.6)
            // gives 0.3 + 0 + 0.1 = 0.4.
            double d = 0;
            for (int k = 0; k < 3; ++k)
                d += (2 * operand(terms[0], u, previous, k) - 1) * (2 * operand(terms[1], u, previous, k) - 1);
            return d;
        }
        default: return a[0];
        }
    }
    void unit(uint32_t n, const double *previous, double out[4]) const {
        const ff_texenv_unit_key &u = key->units[n];
        const uint32_t rgb_mode = FF_UNIT_RGB_MODE.get(u.word), alpha_mode = FF_UNIT_ALPHA_MODE.get(u.word);
        const uint32_t rgb_shift = FF_UNIT_RGB_SHIFT.get(u.word), alpha_shift = FF_UNIT_ALPHA_SHIFT.get(u.word);
        for (int c = 0; c < 4; ++c) {
            // DOT3_RGBA writes alpha as well, from the rgb terms and with the rgb shift; the alpha
            // mode is then ignored.
            const bool rgb = c < 3 || rgb_mode == FF_MODE_DOT3_RGBA;
            const uint32_t mode = rgb ? rgb_mode : alpha_mode;
            double x = combine(mode, rgb ? u.rgb_terms : u.alpha_terms, n, previous, c);
            const uint32_t shift = rgb ? rgb_shift : alpha_shift;
            // With no shift on either side a result is clamped only if its mode asks for it. As
            // soon as one side has a shift, both are clamped after scaling, also the side whose
            // shift is 0. Blue in "modulate, shifts (2, 2)" is 0.75 * 0.6 * 4 = 1.8 and ends as 1.
            if (rgb_shift == 0 && alpha_shift == 0)
                x = ff_texenv_mode_clamps(mode) ? clamp01(x) : x;
            else
                x = clamp01((shift == 0 && ff_texenv_mode_clamps(mode) ? clamp01(x) : x) * double(1u << shift));
            out[c] = x;
        }
    }
    void run(double out[4]) const {
        double previous[4];
        // The first enabled unit sees the primary colour as its previous result.
        memcpy(previous, color, sizeof previous);
        for (uint32_t n = 0; n < 2 && n < FF_KEY_UNIT_COUNT.get(key->header[0]); ++n) {
            // A disabled unit passes the previous result on unchanged.
            if (!FF_UNIT_ENABLED.get(key->units[n].word)) continue;
            // Written to a separate array, since later channels still read the old values: the
            // alpha operand and the dot products need channels other than their own.
            double next[4];
            unit(n, previous, next);
            memcpy(previous, next, sizeof previous);
        }
        memcpy(out, previous, sizeof previous);
        // The colour sum touches rgb alone, is not clamped, and comes before fog.
        if (FF_KEY_SEPARATE_SPECULAR.get(key->header[0]))
            for (int c = 0; c < 3; ++c) out[c] += secondary[c];
        if (FF_KEY_FOG_ENABLED.get(key->header[0])) {
            const uint32_t mode = FF_KEY_FOG_MODE.get(key->header[0]);
            // Mode 0 is linear, 1 exponential and 2 squared exponential. With coordinate 0.5, end
            // 2 and density 0.75 the factors are 1.5 / 2 = 0.75, exp(-0.375), about 0.687, and
            // exp(-0.140625), about 0.869. A factor of 1 means no fog; alpha is left alone.
            const double f = clamp01(mode == 0 ? (end - fogc) / (end - start)
                                     : mode == 1 ? exp(-density * fogc)
                                                 : exp(-(density * fogc) * (density * fogc)));
            for (int c = 0; c < 3; ++c) out[c] = fog_color[c] * (1.0 - f) + out[c] * f;
        }
    }
};

// Builds the key's program with the test's colours, fog and environment colours, runs it and
// compares it with the reference.
void expect_matches_reference(const char *name, const ff_texenv_key &key) {
    const float color[4] = {0.2f, 0.4f, 0.6f, 0.8f}, secondary[4] = {0.1f, 0.2f, 0.3f, 0.0f};
    const float env[2][4] = {{0.9f, 0.3f, 0.1f, 0.25f}, {0.35f, 0.7f, 0.5f, 0.6f}};
    const float fog_color[4] = {1.0f, 0.5f, 0.25f, 1.0f};
    const float fogc = 0.5f;
    generator_case g;
    gl_fog_state &fog = g.ctx()->fog;
    fog.start = 0.0f;
    fog.end = 2.0f;
    fog.density = 0.75f;
    // The clamped and the unclamped colour get the same value, so the result does not depend on
    // which of them the program reads. The environment colours below are treated alike.
    memcpy(fog.color, fog_color, sizeof fog_color);
    memcpy(fog.color_unclamped, fog_color, sizeof fog_color);
    for (uint32_t u = 0; u < 2; ++u) {
        memcpy(g.ctx()->texture_env[u].env_color, env[u], sizeof env[u]);
        memcpy(g.ctx()->texture_env[u].env_color_unclamped, env[u], sizeof env[u]);
    }
    gl_glsl_program *p = g.build(key);
    // An ASSERT leaves this helper only, so the caller's loop goes on with its next row; that is
    // why each message carries the name.
    ASSERT_NE(p, nullptr) << name;
    ASSERT_TRUE(p->link_status) << name << ": " << p->info_log;
    const run_result out = run(g, p, color, secondary, fogc);
    ASSERT_TRUE(out.ok) << name;
    reference ref{};
    ref.key = &key;
    for (int c = 0; c < 4; ++c) {
        for (uint32_t u = 0; u < 2; ++u) {
            // Taken from the sampler's own table, so changing a texel colour there changes the
            // expected value with it.
            ref.tex[u][c] = constant_sampler::color[u][c];
            ref.env[u][c] = env[u][c];
        }
        ref.color[c] = color[c];
        ref.secondary[c] = secondary[c];
        ref.fog_color[c] = fog_color[c];
    }
    ref.fogc = fogc;
    ref.start = fog.start;
    ref.end = fog.end;
    ref.density = fog.density;
    double v[4];
    ref.run(v);
    // The program works in single precision and the reference in double, so they are compared
    // within 1e-5.
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(out.rgba[c], v[c], 1e-5) << name << " component " << c;
}

TEST(FfFragmentProgram, KeysOnTheInterpreterMatchTheReference) {
    struct row {
        const char *name;
        uint32_t rgb_mode, alpha_mode, rgb_count, alpha_count, rgb_shift, alpha_shift;
        bool colour_sum;
        int fog_mode;  // -1 off
        uint8_t source1;
    };
    // The counts are the number of terms a mode reads: one for replace, two for modulate, three
    // for interpolate, four for the sum of two products. The shifts are powers of two, so 1
    // doubles and 2 multiplies by four.
    const row rows[] = {
        {"replace", FF_MODE_REPLACE, FF_MODE_REPLACE, 1, 1, 0, 0, false, -1, FF_SRC_PREVIOUS},
        {"add", FF_MODE_ADD, FF_MODE_ADD, 2, 2, 0, 0, false, -1, FF_SRC_PREVIOUS},
        {"add signed", FF_MODE_ADD_SIGNED, FF_MODE_ADD_SIGNED, 2, 2, 0, 0, false, -1, FF_SRC_PREVIOUS},
        {"interpolate", FF_MODE_INTERPOLATE, FF_MODE_INTERPOLATE, 3, 3, 0, 0, false, -1, FF_SRC_PREVIOUS},
        {"subtract, shifts (1, 0)", FF_MODE_SUBTRACT, FF_MODE_MODULATE, 2, 2, 1, 0, false, -1, FF_SRC_PREVIOUS},
        {"modulate, shifts (2, 2)", FF_MODE_MODULATE, FF_MODE_MODULATE, 2, 2, 2, 2, false, -1, FF_SRC_PREVIOUS},
        {"dot3 rgb", FF_MODE_DOT3_RGB, FF_MODE_MODULATE, 2, 2, 0, 0, false, -1, FF_SRC_PREVIOUS},
        {"dot3 rgba", FF_MODE_DOT3_RGBA, FF_MODE_MODULATE, 2, 2, 0, 0, false, -1, FF_SRC_PREVIOUS},
        {"modulate add", FF_MODE_MODULATE_ADD_ATI, FF_MODE_MODULATE_ADD_ATI, 3, 3, 0, 0, false, -1, FF_SRC_PREVIOUS},
        {"combine4 add", FF_MODE_ADD_PRODUCTS, FF_MODE_ADD_PRODUCTS, 4, 4, 0, 0, false, -1, FF_SRC_PREVIOUS},
        {"modulate constant", FF_MODE_MODULATE, FF_MODE_MODULATE, 2, 2, 0, 0, false, -1, FF_SRC_CONSTANT},
        {"replace, sum, linear fog", FF_MODE_REPLACE, FF_MODE_REPLACE, 1, 1, 0, 0, true, 0, FF_SRC_PREVIOUS},
        {"modulate, exp fog", FF_MODE_MODULATE, FF_MODE_MODULATE, 2, 2, 0, 0, false, 1, FF_SRC_PREVIOUS},
        {"modulate, sum, exp2 fog", FF_MODE_MODULATE, FF_MODE_MODULATE, 2, 2, 0, 0, true, 2, FF_SRC_PREVIOUS},
    };
    for (const row &r : rows) {
        ff_texenv_key key = one_unit_key(r.rgb_mode, r.alpha_mode, r.rgb_count, r.alpha_count);
        ff_texenv_unit_key &u = key.units[0];
        FF_UNIT_RGB_SHIFT.set(&u.word, r.rgb_shift);
        FF_UNIT_ALPHA_SHIFT.set(&u.word, r.alpha_shift);
        // Replaces the second term for rgb and alpha alike. Only the "modulate constant" row
        // changes it from what one_unit_key had set.
        u.rgb_terms[1].source = u.alpha_terms[1].source = r.source1;
        // The set of available inputs grows with the features: the colour sum needs the secondary
        // colour and fog needs its coordinate. The full set is written to the key at the end, over
        // the one from one_unit_key.
        uint32_t inputs = FF_INPUT_COLOR0 | FF_INPUT_TEX0;
        if (r.colour_sum) {
            FF_KEY_SEPARATE_SPECULAR.set(&key.header[0], 1);
            inputs |= FF_INPUT_COLOR1;
        }
        if (r.fog_mode >= 0) {
            FF_KEY_FOG_ENABLED.set(&key.header[0], 1);
            FF_KEY_FOG_MODE.set(&key.header[0], static_cast<uint32_t>(r.fog_mode));
            inputs |= FF_INPUT_FOGC;
        }
        FF_KEY_INPUTS_AVAILABLE.set(&key.header[0], inputs);
        expect_matches_reference(r.name, key);
    }
}

TEST(FfFragmentProgram, TwoUnitKeysOnTheInterpreterMatchTheReference) {
    // One unit, with the same mode, count, shift and sources for rgb and alpha. There are three
    // sources, so the fourth term of the key stays zero.
    struct unit_row {
        bool enabled;
        uint32_t mode, count, shift;
        uint8_t sources[3];
    };
    struct row {
        const char *name;
        unit_row units[2];
    };
    constexpr uint8_t T = FF_SRC_TEXTURE, T0 = FF_SRC_TEXTURE0, T1 = FF_SRC_TEXTURE0 + 1, K = FF_SRC_CONSTANT,
                      C = FF_SRC_PRIMARY_COLOR, P = FF_SRC_PREVIOUS;
    // In the last row unit 0 is off: its texture reads zero and the previous result is still the
    // primary colour, so adding the two must give the primary colour back. The second and fourth
    // rows have unit 1 read texture 0, and the third has unit 0 read texture 1.
    const row rows[] = {
        {"modulate, then add the previous",
         {{true, FF_MODE_MODULATE, 2, 0, {T, P, K}}, {true, FF_MODE_ADD, 2, 0, {T, P, K}}}},
        {"unit 1 modulates texture 0 by its constant",
         {{true, FF_MODE_REPLACE, 1, 0, {T, P, K}}, {true, FF_MODE_MODULATE, 2, 0, {T0, K, K}}}},
        {"unit 0 reads texture 1, unit 1 subtracts at scale 2",
         {{true, FF_MODE_MODULATE, 2, 0, {T1, C, K}}, {true, FF_MODE_SUBTRACT, 2, 1, {P, T, K}}}},
        {"interpolate texture 0 and the previous by texture 1",
         {{true, FF_MODE_ADD_SIGNED, 2, 0, {T, C, K}}, {true, FF_MODE_INTERPOLATE, 3, 0, {T0, P, T1}}}},
        {"a disabled unit's texture reads zero",
         {{false, FF_MODE_MODULATE, 2, 0, {T, P, K}}, {true, FF_MODE_ADD, 2, 0, {T0, P, K}}}},
    };
    for (const row &r : rows) {
        ff_texenv_key key{};
        FF_KEY_UNIT_COUNT.set(&key.header[0], 2);
        FF_KEY_INPUTS_AVAILABLE.set(&key.header[0], FF_INPUT_COLOR0 | FF_INPUT_TEX0 | FF_INPUT_TEX0 << 1);
        FF_KEY_DRAW_BUFFER_COUNT.set(&key.header[1], 1);
        for (uint32_t n = 0; n < 2; ++n) {
            const unit_row &ur = r.units[n];
            // A disabled unit keeps its zeroed words and its mask bit stays clear, while the unit
            // count remains 2. The count is thus the range to look through and not the number of
            // enabled units.
            if (!ur.enabled) continue;
            FF_KEY_UNIT_MASK.set(&key.header[0], FF_KEY_UNIT_MASK.get(key.header[0]) | 1u << n);
            ff_texenv_unit_key &u = key.units[n];
            FF_UNIT_ENABLED.set(&u.word, 1);
            FF_UNIT_TARGET_INDEX.set(&u.word, 10);
            FF_UNIT_RGB_MODE.set(&u.word, ur.mode);
            FF_UNIT_ALPHA_MODE.set(&u.word, ur.mode);
            FF_UNIT_RGB_TERM_COUNT.set(&u.word, ur.count);
            FF_UNIT_ALPHA_TERM_COUNT.set(&u.word, ur.count);
            FF_UNIT_RGB_SHIFT.set(&u.word, ur.shift);
            FF_UNIT_ALPHA_SHIFT.set(&u.word, ur.shift);
            for (int i = 0; i < 3; ++i) {
                // The third term reads alpha, so a texture used as an interpolation weight gives
                // one weight for r, g and b.
                u.rgb_terms[i] = {ur.sources[i], i < 2 ? FF_OPERAND_SRC_COLOR : FF_OPERAND_SRC_ALPHA};
                u.alpha_terms[i] = {ur.sources[i], FF_OPERAND_SRC_ALPHA};
            }
        }
        expect_matches_reference(r.name, key);
    }
}

TEST(FfFragmentProgram, EqualStatesShareOneCachedProgram) {
    generator_case g;
    gl_context_record *ctx = g.ctx();
    // The cache is created by hand, and these programs are not added to the list in
    // generator_case, so they are not freed a second time by its destructor.
    ctx->program.fragment.cache = _vorn_program_cache_create();
    ASSERT_NE(ctx->program.fragment.cache, nullptr);
    gl_glsl_program *a = _vorn_ff_fragment_shader_for_state(ctx);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->link_status) << a->info_log;
    // Nothing changed between the calls, so the second must find the first program in the cache
    // and return the same pointer.
    EXPECT_EQ(_vorn_ff_fragment_shader_for_state(ctx), a);
    // No colour buffer: the alpha test alone asks for a body.
    EXPECT_EQ(opcodes(*st_program_glsl_to_zirc(a->attached[0]->program)), "END");
    // The alpha test is part of the key, so this asks for another program.
    ctx->color.alpha_enabled = 1;
    gl_glsl_program *b = _vorn_ff_fragment_shader_for_state(ctx);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b, a);
    EXPECT_NE(opcodes(*st_program_glsl_to_zirc(b->attached[0]->program)), "END");
    // Going back to the first state must find the first program again, which shows that adding the
    // second did not push it out.
    ctx->color.alpha_enabled = 0;
    EXPECT_EQ(_vorn_ff_fragment_shader_for_state(ctx), a);
    // The cache owns both and deletes them with itself.
    _vorn_program_cache_destroy(ctx, ctx->program.fragment.cache);
    // The destroyed cache must not stay reachable through the context, which lives on until the
    // end of the test.
    ctx->program.fragment.cache = nullptr;
}

}  // namespace
