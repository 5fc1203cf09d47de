// Vertex translation throughput: vertices per second of the generated SSE converter beside
// the generic converter on the same layouts, buffers and indices, in the same run.
#include <benchmark/benchmark.h>

#include <string.h>

#include <vector>

#include "pipe/draw/translate.h"

namespace {

// Has to stay at or below 65536, because the indexed runs store vertex numbers in 16 bits.
constexpr uint32_t k_vertices = 4096;

struct bench_layout {
    translate_desc desc;
    uint32_t input_stride;
};

// 3 x float32 position + 4 x unorm8 colour, each to 4 x float32.
bench_layout position_colour() {
    bench_layout l{};
    // 12 bytes of position and 4 of colour make the input stride of 16. Two outputs of four floats
    // make 32, with the colour at byte 16.
    l.input_stride = 16;
    l.desc.output_stride = 32;
    l.desc.nr_elements = 2;
    l.desc.element[0] = {TRANSLATE_ELEMENT_ATTRIBUTE, PIPE_FORMAT_R32G32B32_FLOAT, PIPE_FORMAT_R32G32B32A32_FLOAT, 0, 0, 0, 0};
    l.desc.element[1] = {TRANSLATE_ELEMENT_ATTRIBUTE, PIPE_FORMAT_R8G8B8A8_UNORM, PIPE_FORMAT_R32G32B32A32_FLOAT, 0, 12, 0, 16};
    return l;
}

// Position, normal (16-bit signed normalized) and texture coordinate (float2).
bench_layout position_normal_texcoord() {
    bench_layout l{};
    // The fields take 12 + 6 + 8 = 26 bytes and the stride rounds that up to 28. The texture
    // coordinate starts at byte 18, so its floats are not 4-byte aligned. The outputs end at byte
    // 36 of 48, which leaves a gap between vertices.
    l.input_stride = 28;
    l.desc.output_stride = 48;
    l.desc.nr_elements = 3;
    l.desc.element[0] = {TRANSLATE_ELEMENT_ATTRIBUTE, PIPE_FORMAT_R32G32B32_FLOAT, PIPE_FORMAT_R32G32B32A32_FLOAT, 0, 0, 0, 0};
    l.desc.element[1] = {TRANSLATE_ELEMENT_ATTRIBUTE, PIPE_FORMAT_R16G16B16_SNORM, PIPE_FORMAT_R32G32B32_FLOAT, 0, 12, 0, 16};
    l.desc.element[2] = {TRANSLATE_ELEMENT_ATTRIBUTE, PIPE_FORMAT_R32G32_FLOAT, PIPE_FORMAT_R32G32_FLOAT, 0, 18, 0, 28};
    return l;
}

enum class which { generic, sse };

// Layout, converter and index mode are template arguments, so the choice inside the timed loop is
// a compile-time constant and costs no branch.
template <bench_layout (*Layout)(), which W, bool Indexed>
void BM_Translate(benchmark::State &state) {
    const bench_layout l = Layout();
    translate *t = W == which::sse ? translate_sse_create(&l.desc) : translate_generic_create(&l.desc);
    // A creator may return null for a layout. The run is then skipped before anything is
    // allocated, and there is no converter to release.
    if (!t) {
        state.SkipWithError("no converter for the layout");
        return;
    }
    std::vector<uint8_t> input(size_t{k_vertices} * l.input_stride);
    for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<uint8_t>(i * 37 + 11);
    // Finite floats in the position lanes.
    for (uint32_t v = 0; v < k_vertices; ++v) {
        // Arbitrary bytes can form NaNs or denormals, which may distort the timing. Writing at the
        // start of the vertex suits both layouts because their position is at offset 0.
        const float p[3] = {float(v), 0.5f * float(v), -1.0f};
        memcpy(&input[size_t{v} * l.input_stride], p, sizeof(p));
    }
    std::vector<uint16_t> indices(k_vertices);
    // 7 and 4096 have no common factor, so each vertex is used exactly once, out of order: 0, 7,
    // 14 and so on, until i = 586 gives 4102 % 4096 = 6. The indexed run thus converts as many
    // distinct vertices as the linear one.
    for (uint32_t i = 0; i < k_vertices; ++i) indices[i] = static_cast<uint16_t>((i * 7) % k_vertices);
    std::vector<uint8_t> output(size_t{k_vertices} * l.desc.output_stride);
    // The limits are the highest valid index, not the count: 4095 for 4096 vertices. The buffer
    // has to be set before the first run.
    t->set_buffer(t, 0, input.data(), l.input_stride, k_vertices - 1, k_vertices - 1);
    for (auto _ : state) {
        if (Indexed) t->run_indexed16(t, indices.data(), k_vertices, 0, 0, output.data());
        else t->run_linear(t, 0, k_vertices, 0, 0, output.data());
        benchmark::DoNotOptimize(output.data());
        // Makes the compiler treat the output as read, so the stores of one iteration cannot be
        // dropped because the next overwrites them.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * k_vertices);
    // The converter came from a create call and is owned here, so it is released through its own
    // function pointer after its last use.
    t->release(t);
}

BENCHMARK(BM_Translate<position_colour, which::generic, false>)->Name("PositionColour/Linear/Generic");
BENCHMARK(BM_Translate<position_colour, which::sse, false>)->Name("PositionColour/Linear/Sse");
BENCHMARK(BM_Translate<position_colour, which::generic, true>)->Name("PositionColour/Indexed16/Generic");
BENCHMARK(BM_Translate<position_colour, which::sse, true>)->Name("PositionColour/Indexed16/Sse");
BENCHMARK(BM_Translate<position_normal_texcoord, which::generic, false>)->Name("PositionNormalTexcoord/Linear/Generic");
BENCHMARK(BM_Translate<position_normal_texcoord, which::sse, false>)->Name("PositionNormalTexcoord/Linear/Sse");

}  // namespace

BENCHMARK_MAIN();
