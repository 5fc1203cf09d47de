// Front-end IR translated to the intermediate form and to ZIRC tokens for the tests.
#include "st_glsl_to_zirc_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gl/vorn_gl.h"
#include "glsl/glsl_compile.h"
#include "glsl/ir_optimization.h"
#include "pipe/zirc/zirc_check.h"
#include "pipe/zirc/zirc_ureg.h"
#include "util/pool.h"
#include "vorn/program/prog_parameter.h"
#include "vorn/program/prog_print.h"

namespace {

// Compiles a GLSL source for one stage, supplies the link results the translator needs, and turns
// the IR into the visitor's instruction list. From there listing and opcodes print the list as
// text, while make_tokens builds ZIRC tokens that a zirc_run can bind and execute. translate has
// to run first, because it creates the program and the visitor that the other methods read. The
// callbacks in view answer the translator's questions about uniforms and samplers from the
// fixture's uniform_names and samplers.
const char *file_name(int32_t file) {
    switch (file) {
    case ST_ZIRC_FILE_ARRAY: return "ARRAY";
    case ST_ZIRC_FILE_IMMEDIATE: return "IMM";
    case PROGRAM_UNDEFINED: return "UNDEF";
    default: return _vorn_reg_file_label(static_cast<uint32_t>(file));
    }
}

// One operand: "FILE[index]" with its mask or swizzle text.
void append_register(std::string *text, int32_t file, int32_t index, const char *suffix) {
    char buf[64];
    // An array operand packs the array number into the upper 16 bits of the index and the element,
    // raised by ST_ZIRC_ARRAY_BIAS, into the lower 16. Array 2 with element 3 prints as
    // ARRAY[2+3]; taking the bias off as a signed number lets an element below zero print too.
    if (file == ST_ZIRC_FILE_ARRAY)
        snprintf(buf, sizeof buf, "ARRAY[%d+%d]%s", index >> 16, (index & 0xFFFF) - static_cast<int32_t>(ST_ZIRC_ARRAY_BIAS), suffix);
    else
        snprintf(buf, sizeof buf, "%s[%d]%s", file_name(file), index, suffix);
    text->append(buf);
}

// Which stage program record a stage number makes.
gl_stage_program *new_stage_program(int stage) {
    // Indexed by stage number, from 0 for vertex to 4 for fragment and 5 for compute. Nothing
    // checks the range, so the caller must stay within it.
    static constexpr GLenum targets[6] = {GL_VERTEX_PROGRAM_ARB, GL_TESS_CONTROL_PROGRAM_NV, GL_TESS_EVALUATION_PROGRAM_NV,
                                          GL_GEOMETRY_PROGRAM_NV, GL_FRAGMENT_PROGRAM_ARB, GL_COMPUTE_PROGRAM_NV};
    // The record of the stage's own kind, as the core makes it.
    gl_stage_program *p = _vorn_new_program(nullptr, targets[stage], 1);
    // translate adds uniforms to this list and zirc_run::bind reads its values, so it has to exist
    // even for a shader without uniforms.
    if (p != nullptr && p->parameters == nullptr) p->parameters = _vorn_parameter_list_create(4);
    return p;
}

// Returns the position plus one, so that 0 can mean "not found": the first name gives 1.
uint32_t find_uniform_cb(void *program, const char *name) {
    auto *f = static_cast<zirc_fixture *>(program);
    auto it = std::find(f->uniform_names.begin(), f->uniform_names.end(), name);
    return it == f->uniform_names.end() ? 0 : static_cast<uint32_t>(it - f->uniform_names.begin()) + 1;
}

// The index counts from zero, unlike the answer of find_uniform_cb, and must lie within
// uniform_names.
bool sampler_unit_cb(void *program, uint32_t index, uint32_t stage, uint8_t *unit) {
    auto *f = static_cast<zirc_fixture *>(program);
    auto it = f->samplers.find(f->uniform_names[index]);
    // Only the fragment stage, 4, has samplers here. On this path *unit is left untouched.
    if (it == f->samplers.end() || stage != 4) return false;
    *unit = it->second.first;
    // The stored flag is the answer, so a test can have the lookup fail even though a unit was
    // written.
    return it->second.second;
}

// The slots the linker would give the built-in varyings and results.
int32_t builtin_location(const char *name) {
    // Slot 0 appears three times without a clash, because fragment inputs, fragment results and
    // vertex outputs are numbered separately.
    static const struct {
        const char *name;
        int32_t slot;
    } rows[] = {{"gl_FragCoord", 0}, {"gl_FrontFacing", 22}, {"gl_FragColor", 2}, {"gl_FragDepth", 0},
                {"gl_Position", 0}, {"gl_PointSize", 12}};
    for (const auto &r : rows)
        if (std::strcmp(r.name, name) == 0) return r.slot;
    return -1;
}

}  // namespace

zirc_fixture::zirc_fixture(bool native_integers) : fx(API_OPENGL_COMPAT, 450, 45) {
    gl_limits &l = fx.ctx->limits;
    l.native_integers = native_integers;
    // True is all ones with native integers; otherwise it is 0x3F800000, the bit pattern of 1.0f.
    l.uniform_boolean_true = native_integers ? ~0u : 0x3F800000u;
    l.program[STAGE_FRAGMENT].max_texture_image_units = 16;
    l.max_draw_buffers = 8;
    // The callbacks get this pointer back as their void argument, so the fixture must stay at the
    // same address while view is in use.
    view.program = this;
    view.append_log = [](void *p, const char *text) { static_cast<zirc_fixture *>(p)->log += text; };
    view.set_unlinked = [](void *p) { static_cast<zirc_fixture *>(p)->linked = false; };
    view.find_uniform = find_uniform_cb;
    view.sampler_unit = sampler_unit_cb;
    view.block_count[4] = 0;
    view.block_sizes[4] = block_sizes;
}

// The visitor goes before the program and the shader it points to. The context is still alive
// here, since members are destroyed after this body, and program is null if no translation got
// that far.
zirc_fixture::~zirc_fixture() {
    ureg_free_tokens(tokens);
    v.reset();
    if (program != nullptr) _vorn_free_stage_program(fx.ctx.get(), program);
    pool_free(shader);
}

// Returns false after a failed or empty compile, which also fails the test, and otherwise returns
// the translator's result. Call it once per fixture, because shader and program are set without
// releasing earlier ones.
bool zirc_fixture::translate(const char *source, int stage) {
    static constexpr GLenum types[6] = {GL_VERTEX_SHADER, GL_TESS_CONTROL_SHADER, GL_TESS_EVALUATION_SHADER,
                                        GL_GEOMETRY_SHADER, GL_FRAGMENT_SHADER, GL_COMPUTE_SHADER};
    shader = static_cast<gl_shader *>(pool_zalloc(nullptr, sizeof(gl_shader)));
    shader->type = types[stage];
    shader->stage = static_cast<uint32_t>(stage);
    shader->ref_count = 1;
    shader->source = const_cast<char *>(source);
    glsl_compile_shader_source(fx.compiler(), shader);
    // The text belongs to the caller and is lent for the compile only, so the shader must not keep
    // pointing at it.
    shader->source = nullptr;
    if (!shader->compile_status || shader->ir == nullptr || shader->ir->is_empty()) {
        ADD_FAILURE() << "compile failed: " << (shader->info_log ? shader->info_log : "");
        return false;
    }
    exec_node_list *ir = shader->ir;
    // The lowering the link hook runs, as far as this tree has the passes.
    if (inline_functions) do_function_inlining(ir);
    const gl_compiler_options &options = fx.ctx->limits.compiler_options[stage];
    // Each lowering can leave new work for the others, so the rounds go on until one changes
    // nothing. The results are joined with |=, which runs every pass even when an earlier one made
    // progress.
    for (bool progress = true; progress;) {
        progress = lower_jumps(ir, options.emit_no_main_return, options.emit_no_cont, options.emit_no_loops);
        if (inline_functions) progress |= glsl_common_passes_round(ir, true, false, &options, fx.ctx->limits.native_integers);
        progress |= lower_if_to_cond_assign(ir, static_cast<int>(options.max_if_depth));
    }
    program = new_stage_program(stage);
    // The first free slots: 17 for vertex attributes, 4 for fragment outputs, and 26 for varyings
    // between stages.
    int32_t next_in = stage == 0 ? 17 : 26, next_out = stage == 4 ? 4 : 26;
    // The link results this translation reads: varying slots and uniform parameters.
    for (exec_node *n = ir->head(); !n->is_tail_sentinel(); n = n->next) {
        ir_variable *var = ir_instruction::from_link(n)->as_variable();
        if (var == nullptr) continue;
        if (var->location < 0 && builtin_location(var->name) >= 0) var->location = builtin_location(var->name);
        const int32_t slots = std::max(1, st_zirc_type_slots(var->type));
        // Takes the current slot and moves the counter past the variable: with next_in at 26, a
        // four-slot input gets location 26 and the next one gets 30. A location that is already
        // set is kept.
        if (var->location < 0 && var->mode() == ir_var_shader_in) var->location = (next_in += slots) - slots;
        if (var->location < 0 && var->mode() == ir_var_shader_out) var->location = (next_out += slots) - slots;
        if (var->mode() == ir_var_uniform && std::strncmp(var->name, "gl_", 3) != 0) {
            if (var->type->without_array()->is_sampler()) {
                // A sampler takes no constant space, so it gets no parameter. Its place in
                // uniform_names is the index the sampler callback receives.
                uniform_names.push_back(var->name);
                continue;
            }
            // The size counts components, four to a slot, so even a single float reserves 4. The
            // index returned by the list becomes the uniform's location.
            const uint32_t size = static_cast<uint32_t>(std::max(1, st_zirc_type_slots(var->type))) * 4;
            var->location = _vorn_parameter_list_add(program->parameters, PROGRAM_UNIFORM, var->name, size,
                                                     var->type->gl_type_enum, nullptr, nullptr);
        }
    }
    v = std::make_unique<glsl_to_zirc_visitor>();
    v->ctx = fx.ctx.get();
    v->stage_program = program;
    v->glsl_program = &view;
    v->linked_shader = shader;
    v->compiler_options = &options;
    v->glsl_version = 450;
    v->has_native_integers = fx.ctx->limits.native_integers;
    v->has_sqrt = true;
    // The result is kept instead of returning at once, so the masks and samplers below are
    // recorded after a failed translation too.
    const bool ok = st_glsl_translate_ir(v.get(), ir, stage);
    // The inputs read and outputs written: the variables that got storage.
    for (exec_node *n = v->storage_list.head(); !n->is_tail_sentinel(); n = n->next) {
        const auto *s = static_cast<const st_zirc_storage *>(n);
        if (s->file != PROGRAM_INPUT && s->file != PROGRAM_OUTPUT) continue;
        // One bit is set per slot: an input at index 26 that takes two slots sets bits 26 and 27.
        // A variable that got no storage leaves its bit clear.
        uint64_t &mask = s->file == PROGRAM_INPUT ? program->inputs_read : program->outputs_written;
        for (int i = 0; i < std::max(1, st_zirc_type_slots(s->var->type)); ++i) mask |= uint64_t{1} << (s->index + i);
    }
    st_zirc_record_samplers(v.get(), program);
    return ok;
}

// Prints one instruction per line, destinations before sources, in the style of "MOV_SAT
// ARRAY[1+0].x, IMM[0].xxxx".
std::string zirc_fixture::listing() const {
    std::string text;
    for (const exec_node *n = v->insn_list.head(); !n->is_tail_sentinel(); n = n->next) {
        const auto *insn = static_cast<const st_zirc_insn *>(n);
        text += zirc_opcode_mnemonic(insn->opcode);
        if (insn->saturate) text += "_SAT";
        bool first = true;
        auto sep = [&]() {
            text += first ? " " : ", ";
            first = false;
        };
        for (unsigned d = 0; d < st_zirc_dst_count(insn) && d < 2; ++d) {
            const st_zirc_dst &r = insn->dst[d];
            // The array has room for the dot, four letters and the terminator, and its unset bytes
            // are zero, so the text always ends properly. Mask 0x5 gives ".xz"; a full mask is
            // left out of the line.
            char mask[6] = ".";
            for (unsigned c = 0, n = 1; c < 4; ++c)
                if (r.write_mask & (1 << c)) mask[n++] = "xyzw"[c];
            sep();
            append_register(&text, r.file, r.index, r.write_mask == WRITEMASK_XYZW ? "" : mask);
        }
        for (unsigned s = 0; s < st_zirc_src_count(insn) && s < 4; ++s) {
            const st_zirc_src &r = insn->src[s];
            char swizzle[6] = ".";
            // Selectors 0 to 3 name components, 4 and 5 the constants 0 and 1, and the last two
            // values print as a question mark.
            for (unsigned c = 0; c < 4; ++c) swizzle[c + 1] = "xyzw01??"[st_zirc_selector(r.swizzle, c)];
            sep();
            // The minus sign appears only when all four components are negated, so a partial
            // negation does not show in the listing.
            if ((r.negate & 0xF) == 0xF) text.append("-");
            append_register(&text, r.file, r.index, swizzle);
        }
        text += "\n";
    }
    return text;
}

// Leaves out operands and the _SAT suffix, for tests that compare only the order of operations.
std::string zirc_fixture::opcodes() const {
    std::string text;
    for (const exec_node *n = v->insn_list.head(); !n->is_tail_sentinel(); n = n->next) {
        if (!text.empty()) text += " ";
        text += zirc_opcode_mnemonic(static_cast<const st_zirc_insn *>(n)->opcode);
    }
    return text;
}

// Packs the used slots into consecutive registers and returns tokens the caller must free, or null
// after failing the test. With output bits 0 and 4 set, output_slots becomes {0, 4} and slot 4
// maps to register 1.
zirc_token *zirc_make_stage_tokens(gl_context_record *ctx, const glsl_to_zirc_visitor *v,
                                   const gl_stage_program *program, std::vector<uint32_t> *input_slots_out,
                                   std::vector<uint32_t> *output_slots_out, bool check_tokens) {
    std::vector<uint32_t> &input_slots = *input_slots_out, &output_slots = *output_slots_out;
    uint32_t input_map[64], output_map[64];
    // ~0u marks a slot that has no register.
    std::fill(std::begin(input_map), std::end(input_map), ~0u);
    std::fill(std::begin(output_map), std::end(output_map), ~0u);
    std::vector<uint8_t> in_names, in_indices, out_names, out_indices;
    std::vector<uint32_t> interp;
    // Every target other than vertex is handled as a fragment program.
    const bool vertex = program->target == GL_VERTEX_PROGRAM_ARB;
    const uint32_t processor = vertex ? ZIRC_PROCESSOR_VERTEX : ZIRC_PROCESSOR_FRAGMENT;
    input_slots.clear();
    output_slots.clear();
    for (uint32_t s = 0; s < 64; ++s) {
        if (program->inputs_read & (uint64_t{1} << s)) {
            input_map[s] = static_cast<uint32_t>(input_slots.size());
            input_slots.push_back(s);
            in_names.push_back(s == 0 ? ZIRC_SEMANTIC_POSITION : s == 22 ? ZIRC_SEMANTIC_FACE : ZIRC_SEMANTIC_GENERIC);
            in_indices.push_back(static_cast<uint8_t>(s));
            // Inputs do not vary across pixels, which fits the zero gradients set by
            // zirc_run::input.
            interp.push_back(ZIRC_INTERPOLATE_CONSTANT);
        }
        if (program->outputs_written & (uint64_t{1} << s)) {
            output_map[s] = static_cast<uint32_t>(output_slots.size());
            output_slots.push_back(s);
            if (vertex) {
                out_names.push_back(s == 0 ? ZIRC_SEMANTIC_POSITION : s == 3 ? ZIRC_SEMANTIC_FOG : ZIRC_SEMANTIC_GENERIC);
                out_indices.push_back(static_cast<uint8_t>(s));
            } else {
                out_names.push_back(s == 0 ? ZIRC_SEMANTIC_POSITION : ZIRC_SEMANTIC_COLOR);
                // Outputs from slot 4 up are numbered colours, so slot 5 is colour 1. A lower
                // slot, such as 2 for gl_FragColor, gets index 0.
                out_indices.push_back(static_cast<uint8_t>(s >= 4 ? s - 4 : 0));
            }
        }
    }
    ureg_builder *u = ureg_builder_new_plain(processor);
    const int rc = st_translate_program(ctx, processor, u, v, program,
                                        static_cast<uint32_t>(input_slots.size()), input_map, input_slots.data(),
                                        in_names.data(), in_indices.data(), interp.data(), nullptr,
                                        static_cast<uint32_t>(output_slots.size()), output_map, output_slots.data(),
                                        out_names.data(), out_indices.data(), false, false);
    EXPECT_EQ(rc, 0);
    // The tokens are taken out of the builder before it is freed, so that they outlive it.
    zirc_token *tokens = rc == 0 ? ureg_take_tokens(u) : nullptr;
    ureg_builder_free(u);
    if (tokens == nullptr) {
        ADD_FAILURE() << "no tokens";
        return nullptr;
    }
    if (check_tokens) {
        EXPECT_TRUE(zirc_validate_tokens(tokens));
    }
    return tokens;
}

// The fixture owns the result: the pointer is good until the next call or the end of the fixture.
const zirc_token *zirc_fixture::make_tokens() {
    ureg_free_tokens(tokens);
    tokens = zirc_make_stage_tokens(fx.ctx.get(), v.get(), program, &input_slots, &output_slots, check_tokens);
    return tokens;
}

void zirc_run::bind(const zirc_token *tokens, const gl_stage_program *program, zirc_sampler *sampler) {
    zirc_interp_bind_program(m, tokens, sampler);
    // Only constant buffer 0 is used, and the remaining entries are null with size 0. Each
    // parameter entry counts as 16 bytes, so three entries make 48.
    const void *buffers[ZIRC_INTERP_CONST_BUFFERS] = {program->parameters->values};
    const uint32_t sizes[ZIRC_INTERP_CONST_BUFFERS] = {program->parameters->count * 16};
    zirc_interp_set_constants(m, buffers, sizes);
}

// reg is the packed register number, not the varying slot; input_slots tells which slot a register
// holds.
void zirc_run::input(uint32_t reg, const float value[4]) {
    for (unsigned c = 0; c < 4; ++c) {
        coefs[reg].a0[c] = value[c];
        coefs[reg].dadx[c] = coefs[reg].dady[c] = 0.0f;
    }
    // The whole array is handed over each time, so inputs set by earlier calls stay in force.
    zirc_interp_set_plane_coefs(m, coefs, ZIRC_INTERP_INPUTS);
}
