// Fragment-program throughput of the ZIRC interpreter: a texture-free lighting program of
// about thirty instructions run over many quads, single operations (a multiply-add beside
// exp2, log2 and pow) over the same quads, and sixteen multiply-adds of uniform array elements
// on four quads at once, written straight and in a loop to a uniform count; reports quads per
// second.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "pipe/zirc/zirc_asm.h"
#include "pipe/zirc/zirc_interp.h"

namespace {

// Per-fragment Blinn-Phong with one directional light, fog and an alpha test.
const char lighting_program[] =
    "FRAG\n"
    "DCL IN[0], GENERIC[0], PERSPECTIVE\n"  // normal
    "DCL IN[1], GENERIC[1], PERSPECTIVE\n"  // eye-space position
    "DCL IN[2], COLOR, COLOR\n"             // vertex colour
    "DCL OUT[0], COLOR\n"
    "DCL CONST[0..5]\n"  // light direction, half vector, ambient, diffuse, specular, fog
    "DCL TEMP[0..5]\n"
    "IMM[0] FLT32 {0.0000, 1.0000, 16.0000, 0.5000}\n"
    "DP3 TEMP[0].x, IN[0], IN[0]\n"
    "RSQ TEMP[0].x, TEMP[0].xxxx\n"
    "MUL TEMP[0].xyz, IN[0], TEMP[0].xxxx\n"
    "DP3 TEMP[1].x, TEMP[0], CONST[0]\n"
    "MAX TEMP[1].x, TEMP[1].xxxx, IMM[0].xxxx\n"
    "DP3 TEMP[2].x, IN[1], IN[1]\n"
    "RSQ TEMP[2].x, TEMP[2].xxxx\n"
    "MUL TEMP[2].xyz, IN[1], TEMP[2].xxxx\n"
    "ADD TEMP[3].xyz, CONST[0], -TEMP[2]\n"
    "DP3 TEMP[3].w, TEMP[3], TEMP[3]\n"
    "RSQ TEMP[3].w, TEMP[3].wwww\n"
    "MUL TEMP[3].xyz, TEMP[3], TEMP[3].wwww\n"
    "DP3 TEMP[4].x, TEMP[0], TEMP[3]\n"
    "MAX TEMP[4].x, TEMP[4].xxxx, IMM[0].xxxx\n"
    "POW TEMP[4].y, TEMP[4].xxxx, IMM[0].zzzz\n"
    "SLT TEMP[4].z, IMM[0].xxxx, TEMP[1].xxxx\n"
    "MUL TEMP[4].y, TEMP[4].yyyy, TEMP[4].zzzz\n"
    "MUL TEMP[5], CONST[3], IN[2]\n"
    "MAD TEMP[5], TEMP[5], TEMP[1].xxxx, CONST[2]\n"
    "MAD TEMP[5].xyz, CONST[4], TEMP[4].yyyy, TEMP[5]\n"
    "MIN TEMP[5], TEMP[5], IMM[0].yyyy\n"
    "MOV TEMP[2].w, -IN[1].zzzz\n"
    "MUL TEMP[2].w, TEMP[2].wwww, CONST[5].xxxx\n"
    "EX2 TEMP[2].w, -TEMP[2].wwww\n"
    "MOV_SAT TEMP[2].w, TEMP[2].wwww\n"
    "LRP TEMP[5].xyz, TEMP[2].wwww, TEMP[5], CONST[5].yzww\n"
    "ADD TEMP[1].y, TEMP[5].wwww, -IMM[0].wwww\n"
    "KILL_IF TEMP[1].yyyy\n"
    "MOV OUT[0], TEMP[5]\n"
    "END\n";

// One operation per fragment on interpolated inputs: the cost of an operation beside MAD.
#define SINGLE_OP_PROGRAM(op)                                                     \
    "FRAG\nDCL IN[0], GENERIC[0], PERSPECTIVE\nDCL IN[1], GENERIC[1], PERSPECTIVE\n" \
    "DCL IN[2], COLOR, COLOR\nDCL OUT[0], COLOR\nDCL TEMP[0]\n" op "MOV OUT[0], TEMP[0]\nEND\n"
// Indexed by the benchmark argument together with single_op_names, so both arrays keep the same
// order, and a new entry also needs the DenseRange below widened.
const char *const single_op_programs[] = {
    SINGLE_OP_PROGRAM("MAD TEMP[0], IN[0], IN[1], IN[2]\n"),
    SINGLE_OP_PROGRAM("EX2 TEMP[0], IN[0].xxxx\n"),
    SINGLE_OP_PROGRAM("LG2 TEMP[0], IN[0].xxxx\n"),
    SINGLE_OP_PROGRAM("POW TEMP[0], IN[0].xxxx, IN[1].xxxx\n"),
};
const char *const single_op_names[] = {"MAD", "EX2", "LG2", "POW"};

// Assembles the program text, gives one interpreter its constants and input planes, then times it
// quad by quad over a tile. The same constants and planes serve every program passed in, each of
// which declares three inputs.
void run_fragments(benchmark::State &state, const char *program) {
    std::vector<zirc_token> tokens(2048);
    if (!zirc_text_to_tokens(program, tokens.data(), static_cast<uint32_t>(tokens.size()))) {
        // Nothing has been allocated by hand yet, so this exit has no interpreter to free; it must
        // return before the timing loop is entered.
        state.SkipWithError("the program did not assemble");
        return;
    }
    zirc_interp *m = zirc_interp_new();
    zirc_interp_bind_program(m, tokens.data(), nullptr);
    // Row i is CONST[i]. The ambient alpha of 1 decides the alpha test: the diffuse term added to
    // it is clamped to at least 0, so alpha is at least 1, MIN brings it to 1, and 1 - 0.5 is not
    // negative. KILL_IF therefore drops no fragment.
    alignas(16) static const float constants[6][4] = {
        {0.267f, 0.534f, 0.801f, 0}, {0, 0, 1, 0}, {0.1f, 0.1f, 0.1f, 1}, {0.8f, 0.7f, 0.6f, 1},
        {0.5f, 0.5f, 0.5f, 1}, {0.02f, 0.5f, 0.6f, 0.7f}};
    // Only buffer 0 is filled; the initialisers leave the other 31 pointers null and their sizes
    // 0. Sizes are in bytes, here 6 * 16 = 96.
    const void *buffers[32] = {constants};
    uint32_t sizes[32] = {sizeof constants};
    zirc_interp_set_constants(m, buffers, sizes);
    zirc_plane_coef coefs[3];
    for (uint32_t r = 0; r < 3; ++r)
        for (uint32_t c = 0; c < 4; ++c) {
            // Each input component is a plane over x and y. IN[0].x is 0.2 + 0.001x - 0.0007y,
            // which at x = 0, y = 63 is still about 0.156, so LG2 and POW get a positive operand
            // across the tile.
            coefs[r].a0[c] = 0.2f + 0.1f * static_cast<float>(r + c);
            coefs[r].dadx[c] = 0.001f * static_cast<float>(c + 1);
            coefs[r].dady[c] = -0.0007f * static_cast<float>(r + 1);
        }
    // Overrides the 0.2 + 0.1 * (2 + 3) = 0.7 that the loop gave the vertex colour's alpha, so it
    // has to come after the loop.
    coefs[2].a0[3] = 1.0f;
    zirc_interp_set_plane_coefs(m, coefs, 3);
    uint32_t live = 0;
    int64_t quads = 0;
    for (auto _ : state) {
        // One 64x64-pixel tile of quads per iteration.
        for (uint32_t y = 0; y < 64; y += 2) {
            for (uint32_t x = 0; x < 64; x += 2) {
                // Lane l is one pixel of the quad: bit 0 of l steps right and bit 1 steps down.
                // For x = 6, y = 2 the lanes are (6,2), (7,2), (6,3) and (7,3). Writing these
                // positions is part of the timed work.
                for (int l = 0; l < 4; ++l) {
                    m->quad_pos.c[0].f[l] = static_cast<float>(x + (l & 1));
                    m->quad_pos.c[1].f[l] = static_cast<float>(y + (l >> 1));
                    m->quad_pos.c[3].f[l] = 1.0f;
                }
                // The low four bits of each result are summed only to give DoNotOptimize a value
                // that depends on every run; the total itself has no meaning and may wrap.
                live += zirc_interp_run(m) & 0xFu;
            }
        }
        // A 64-pixel side holds 32 quads of 2 pixels, so one iteration is 1,024 quads.
        quads += 32 * 32;
    }
    benchmark::DoNotOptimize(live);
    state.SetItemsProcessed(quads);
    state.counters["quads_per_second"] = benchmark::Counter(static_cast<double>(quads), benchmark::Counter::kIsRate);
    zirc_interp_free(m);
}
void ZircFragmentLighting(benchmark::State &state) { run_fragments(state, lighting_program); }
BENCHMARK(ZircFragmentLighting)->Unit(benchmark::kMicrosecond);

void ZircFragmentSingleOp(benchmark::State &state) {
    state.SetLabel(single_op_names[state.range(0)]);
    run_fragments(state, single_op_programs[state.range(0)]);
}
// DenseRange includes both ends, giving the four indices 0 to 3.
BENCHMARK(ZircFragmentSingleOp)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// x = x * u[i].x + u[i].y sixteen times, u a constant array at CONST[1..16] and the count at
// CONST[0].x: in a loop as the GLSL compiler emits it, and written straight.
const char array_loop_program[] =
    "FRAG\nDCL IN[0], GENERIC[0], PERSPECTIVE\nDCL OUT[0], COLOR\nDCL CONST[0..16]\nDCL TEMP[0..2]\nDCL ADDR[0]\n"
    "IMM[0] INT32 {0, 1, 0, 0}\nMOV TEMP[0].x, IN[0].xxxx\nMOV TEMP[1].x, IMM[0].xxxx\nBGNLOOP\n"
    "ISGE TEMP[2].x, TEMP[1].xxxx, CONST[0].xxxx\nUIF TEMP[2].xxxx\nBRK\nENDIF\nUARL ADDR[0].x, TEMP[1].xxxx\n"
    "MOV TEMP[2], CONST[ADDR[0].x+1]\nMAD TEMP[0].x, TEMP[0].xxxx, TEMP[2].xxxx, TEMP[2].yyyy\n"
    "UADD TEMP[1].x, TEMP[1].xxxx, IMM[0].yyyy\nENDLOOP\nMOV OUT[0], TEMP[0].xxxx\nEND\n";

std::string array_straight_program() {
    std::string s = "FRAG\nDCL IN[0], GENERIC[0], PERSPECTIVE\nDCL OUT[0], COLOR\nDCL CONST[0..16]\nDCL TEMP[0]\n"
                    "MOV TEMP[0].x, IN[0].xxxx\n";
    for (int i = 1; i <= 16; ++i)
        s += "MAD TEMP[0].x, TEMP[0].xxxx, CONST[" + std::to_string(i) + "].xxxx, CONST[" + std::to_string(i) + "].yyyy\n";
    return s + "MOV OUT[0], TEMP[0].xxxx\nEND\n";
}

// Like run_fragments, but advances four interpreters together over neighbouring quads, with a
// single input plane.
void run_four_quads(benchmark::State &state, const char *program) {
    std::vector<zirc_token> tokens(4096);
    if (!zirc_text_to_tokens(program, tokens.data(), static_cast<uint32_t>(tokens.size()))) {
        state.SkipWithError("the program did not assemble");
        return;
    }
    zirc_interp *m = zirc_interp_new();
    zirc_interp_bind_program(m, tokens.data(), nullptr);
    // Declared as integers because the loop program compares CONST[0].x with ISGE. The count must
    // be the integer 16; the bits of 16.0f would read as 1,098,907,648 and the loop would run on
    // far past the array.
    alignas(16) static uint32_t constants[17][4];
    constants[0][0] = 16;
    for (uint32_t i = 1; i <= 16; ++i) {
        // Factors run from 0.901 to 0.916 and addends from 0 to 0.06, so a value that starts below
        // 1 stays below 1: 0.916 * 1 + 0.06 = 0.976. The memcpy calls store the float bits in the
        // integer array without breaking aliasing rules.
        const float factor = 0.9f + 0.001f * static_cast<float>(i), addend = 0.01f * static_cast<float>(i % 7);
        std::memcpy(&constants[i][0], &factor, 4);
        std::memcpy(&constants[i][1], &addend, 4);
    }
    const void *buffers[32] = {constants};
    uint32_t sizes[32] = {sizeof constants};
    zirc_interp_set_constants(m, buffers, sizes);
    zirc_plane_coef coef{};
    coef.a0[0] = 0.25f;
    coef.dadx[0] = 0.001f;
    coef.dady[0] = 0.0007f;
    zirc_interp_set_plane_coefs(m, &coef, 1);
    zirc_interp *ms[4] = {m};
    // Each twin is made from the one before it. Only m is given the program, constants and planes,
    // so any further setup of m belongs above this loop. Both exits from here on free m alone.
    for (uint32_t j = 1; j < 4; ++j)
        if (!(ms[j] = zirc_interp_twin(ms[j - 1]))) {
            state.SkipWithError("no twin");
            zirc_interp_free(m);
            return;
        }
    uint32_t live = 0;
    int64_t quads = 0;
    for (auto _ : state) {
        // One 64x64-pixel tile per iteration, four quads side by side in each batch.
        for (uint32_t y = 0; y < 64; y += 2) {
            // Steps by four quads of 2 pixels: 8 batches a row, 32 rows and 4 quads a batch give
            // the same 1,024 quads per iteration as the single-quad run.
            for (uint32_t x = 0; x < 64; x += 8) {
                for (uint32_t j = 0; j < 4; ++j)
                    for (int l = 0; l < 4; ++l) {
                        // Interpreter j covers the quad 2j pixels to the right: for x = 8, j = 3,
                        // l = 1 the pixel is at 8 + 6 + 1 = 15.
                        ms[j]->quad_pos.c[0].f[l] = static_cast<float>(x + 2 * j + (l & 1));
                        ms[j]->quad_pos.c[1].f[l] = static_cast<float>(y + (l >> 1));
                        ms[j]->quad_pos.c[3].f[l] = 1.0f;
                    }
                uint32_t alive[4];
                zirc_interp_run_pairs(ms, alive);
                live += alive[0] & 0xFu;
            }
        }
        quads += 32 * 32;
    }
    benchmark::DoNotOptimize(live);
    state.SetItemsProcessed(quads);
    state.counters["quads_per_second"] = benchmark::Counter(static_cast<double>(quads), benchmark::Counter::kIsRate);
    zirc_interp_free(m);
}
// The temporary string lives until the end of the full expression, so the pointer stays valid for
// the whole run.
void ZircFourQuadArrayStraight(benchmark::State &state) { run_four_quads(state, array_straight_program().c_str()); }
BENCHMARK(ZircFourQuadArrayStraight)->Unit(benchmark::kMicrosecond);
void ZircFourQuadArrayLoop(benchmark::State &state) { run_four_quads(state, array_loop_program); }
BENCHMARK(ZircFourQuadArrayLoop)->Unit(benchmark::kMicrosecond);

}  // namespace

// Stands outside the unnamed namespace because it defines the program's main.
BENCHMARK_MAIN();
