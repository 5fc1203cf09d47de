// Assembly programs: parsing a typical 40-instruction fragment program through
// glProgramStringARB, against copying the same text (strlen and memcpy) as the floor.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "../../tests/vorn/main/test_driver.h"
#include "dispatch/dispatch_protos.h"

namespace {

// Texture fetches, lighting-style arithmetic with parameters, swizzles and masks.
std::string fragment_program() {
    // Declarations come first because the assembly language requires a name to be declared before
    // an instruction uses it. Names such as ambient and envp are not used by the instructions, but
    // their declarations are still parsed.
    std::string t =
        "!!ARBfp1.0\n"
        "# a typical per-pixel lighting program\n"
        "PARAM light = program.local[0];\n"
        "PARAM ambient = state.lightmodel.ambient;\n"
        "PARAM half = { 0.5, 0.5, 0.5, 1.0 };\n"
        "PARAM envp[2] = { program.env[0..1] };\n"
        "ATTRIB tc = fragment.texcoord[0];\n"
        "TEMP base, norm, l, h, d, s, col, tmp;\n";
    const char *body[] = {
        "TEX base, tc, texture[0], 2D;\n",
        "TEX norm, fragment.texcoord[1], texture[1], 2D;\n",
        "MAD norm, norm, {2, 2, 2, 2}, {-1, -1, -1, -1};\n",
        "DP3 tmp.x, norm, norm;\n",
        "RSQ tmp.x, tmp.x;\n",
        "MUL norm.xyz, norm, tmp.x;\n",
        "SUB l, light, fragment.position;\n",
        "DP3 tmp.y, l, l;\n",
        "RSQ tmp.y, tmp.y;\n",
        "MUL l.xyz, l, tmp.y;\n",
    };
    // Counts instructions, not lines of text. Three full passes over the ten body lines and eight
    // lines of a fourth give 38, and the MAX_SAT and MOV below bring the total to 40. END is not
    // an instruction.
    uint32_t n = 0;
    while (n < 38) {
        for (const char *line : body) {
            // Leaves the inner loop in the middle of a pass; the outer condition then ends the
            // while loop as well.
            if (n == 38) break;
            // Alternate the texture lines with arithmetic so the sampler targets stay consistent.
            if (n >= 10 && std::strncmp(line, "TEX", 3) == 0) line = "ADD h, l, half;\n";
            t += line;
            ++n;
        }
    }
    t += "MAX_SAT d.x, tmp.x, {0, 0, 0, 0};\n";
    t += "MOV result.color, base;\n";
    t += "END\n";
    return t;
}

// Holds a current context with program 1 bound as the fragment program. Both steps are needed
// before a parse, since _vorn_ProgramStringARB takes no context argument and loads its text into
// the bound program. The destructor destroys the context first and then clears the current one.
struct arb_context {
    gl_context_record *ctx = test_create_context();
    arb_context() {
        _vorn_make_current(ctx, nullptr, nullptr);
        _vorn_BindProgramARB(GL_FRAGMENT_PROGRAM_ARB, 1);
    }
    ~arb_context() {
        _vorn_destroy_context(ctx);
        _vorn_make_current(nullptr, nullptr, nullptr);
    }
};

void BM_parse_fragment_program(benchmark::State &state) {
    arb_context c;
    const std::string text = fragment_program();
    for (auto _ : state) {
        // Each iteration loads the same text into the same bound program, so the time includes
        // replacing the previous result.
        _vorn_ProgramStringARB(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB,
                               static_cast<GLsizei>(text.size()), text.data());
        benchmark::DoNotOptimize(c.ctx->program.fragment.current->instructions);
    }
    // An error position of -1 means the last string was accepted. One check after the loop is
    // enough because all iterations parse the same text, and it stays out of the measured time.
    if (c.ctx->program.error_position != -1) state.SkipWithError("the program did not parse");
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_parse_fragment_program);

// The floor: measuring and copying the text once per program.
void BM_copy_program_text(benchmark::State &state) {
    const std::string text = fragment_program();
    // The extra byte holds the terminating NUL, which the memcpy below copies as well.
    std::vector<char> copy(text.size() + 1);
    for (auto _ : state) {
        const size_t len = std::strlen(text.c_str());
        std::memcpy(copy.data(), text.c_str(), len + 1);
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_copy_program_text);

}  // namespace

BENCHMARK_MAIN();
