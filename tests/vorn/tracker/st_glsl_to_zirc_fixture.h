// Front-end IR translated to the intermediate form and to ZIRC tokens: a compiled shader, its
// stage program, a link view filled from the test, a short listing of the intermediate list,
// and an interpreter run of the tokens.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../core_front_fixture.h"
#include "glsl/glsl_shader_object.h"
#include "pipe/zirc/zirc_interp.h"
#include "vorn/main/stage_program.h"
#include "vorn/tracker/st_glsl_to_zirc.h"

struct zirc_fixture {
    core_front_context fx;
    gl_shader *shader = nullptr;
    gl_stage_program *program = nullptr;
    std::unique_ptr<glsl_to_zirc_visitor> v;
    std::string log;
    bool linked = true;
    // Sampler uniforms: name -> {unit, active in the fragment stage}.
    std::map<std::string, std::pair<uint8_t, bool>> samplers;
    std::vector<std::string> uniform_names;
    st_glsl_link_view view{};
    uint32_t block_sizes[4] = {};
    zirc_token *tokens = nullptr;
    // Inline calls and run the common pass round; off, calls stay and become subroutines.
    bool inline_functions = true;
    // make_tokens runs the ZIRC sanity checker on its result.
    bool check_tokens = true;

    explicit zirc_fixture(bool native_integers = true);
    ~zirc_fixture();
    zirc_fixture(const zirc_fixture &) = delete;
    zirc_fixture &operator=(const zirc_fixture &) = delete;

    // Compiles, lowers and translates a shader of the stage (4 fragment, 0 vertex); false with
    // a failure message when any step fails.
    bool translate(const char *source, int stage = 4);
    // The intermediate list, one instruction per line: "ADD TEMP[0].xy, INPUT[26].xxyy, IMM[0].xxxx".
    std::string listing() const;
    // The opcodes of the list, space separated.
    std::string opcodes() const;
    // Tokens of the translated fragment or vertex stage: inputs and outputs in slot order
    // (colour results of a fragment stage; position, fog and generic outputs of a vertex
    // stage); null after a failure message.
    const zirc_token *make_tokens();
    // The inputs and outputs in register order, as make_tokens declared them.
    std::vector<uint32_t> input_slots, output_slots;
};

// Tokens of a translated fragment or vertex stage, made as zirc_fixture::make_tokens makes
// them; the slots in register order come back. Freed with ureg_free_tokens; null after a
// failure message.
zirc_token *zirc_make_stage_tokens(gl_context_record *ctx, const glsl_to_zirc_visitor *v,
                                   const gl_stage_program *program, std::vector<uint32_t> *input_slots,
                                   std::vector<uint32_t> *output_slots, bool check_tokens = true);

// Runs the bound tokens on four lanes: inputs[i] feeds register i (same value in every lane
// unless per_lane is given), constants from the program's parameter values.
struct zirc_run {
    zirc_interp *m = zirc_interp_new();
    zirc_plane_coef coefs[ZIRC_INTERP_INPUTS] = {};
    ~zirc_run() { zirc_interp_free(m); }
    void bind(const zirc_token *tokens, const gl_stage_program *program, zirc_sampler *sampler = nullptr);
    void input(uint32_t reg, const float value[4]);
    void run() { zirc_interp_run(m); }
    float out(uint32_t reg, unsigned c, unsigned lane = 0) const { return m->outputs[reg].c[c].f[lane]; }
};
