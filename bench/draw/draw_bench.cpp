// Vertex-pipeline throughput: vertices per second through fetch-shade-emit for a program
// with four attributes (a transform and three copies), beside a plain copy of the same
// vertex bytes measured in the same run.
#include <benchmark/benchmark.h>

#include <string.h>

#include <vector>

#include "pipe/draw/draw_context.h"
#include "pipe/draw/draw_private.h"
#include "pipe/format/u_format.h"
#include "pipe/zirc/zirc_asm.h"
#include "pipe/zirc/zirc_parse.h"

namespace {

constexpr uint32_t k_vertices = 12000;  // a triangle list
constexpr uint32_t k_vertex_bytes = 64;  // four float4 attributes

// The MUL and MAD lines compute CONST[0]*x + CONST[1]*y + CONST[2]*z + CONST[3]*w, so the
// constants are the columns of the matrix. Each step reads the sum the previous one left in
// TEMP[0], so their order matters.
const char k_program[] =
    "VERT\n"
    "DCL IN[0..3]\n"
    "DCL CONST[0..3]\n"
    "DCL OUT[0], POSITION\nDCL OUT[1], GENERIC[0]\nDCL OUT[2], GENERIC[1]\nDCL OUT[3], COLOR[0]\n"
    "DCL TEMP[0]\n"
    "MUL TEMP[0], CONST[0], IN[0].xxxx\n"
    "MAD TEMP[0], CONST[1], IN[0].yyyy, TEMP[0]\n"
    "MAD TEMP[0], CONST[2], IN[0].zzzz, TEMP[0]\n"
    "MAD OUT[0], CONST[3], IN[0].wwww, TEMP[0]\n"
    "MOV OUT[1], IN[1]\nMOV OUT[2], IN[2]\nMOV OUT[3], IN[3]\n"
    "END\n";

// A back end that owns one buffer of its byte limit and draws nothing.
struct sink_backend : vbuf_backend {
    draw_emit_layout layout{};
    // 1 MiB, well above the largest byte limit passed in this file (65536). map_vertices hands it
    // out without checking a size, so a larger limit needs larger storage.
    std::vector<uint8_t> storage = std::vector<uint8_t>(1 << 20);
    uint64_t drawn = 0;

    // Fills in the base's table of function pointers. The lambdas capture nothing, which is what
    // lets them convert to plain pointers; those that need the object get it back through self().
    explicit sink_backend(uint32_t byte_limit) {
        max_indices = 1024;
        max_vertex_buffer_bytes = byte_limit;
        // Four attributes of four floats give an emitted vertex of 64 bytes. The size is computed
        // after the loop because it depends on the attributes added there.
        for (uint32_t i = 0; i < 4; ++i) layout.attrib[layout.count++] = draw_emit_attrib(0, EMIT_4F, i);
        draw_emit_layout_size(&layout);
        needs_pipeline = nullptr;
        emit_layout = [](vbuf_backend *b) -> const draw_emit_layout * { return &self(b)->layout; };
        // Every reservation succeeds and every map returns the start of the same storage, so a
        // later batch overwrites an earlier one. That is harmless because nothing reads the
        // vertices back.
        reserve_vertices = [](vbuf_backend *, uint16_t, uint16_t) { return true; };
        map_vertices = [](vbuf_backend *b) -> void * { return self(b)->storage.data(); };
        unmap_vertices = [](vbuf_backend *, uint16_t, uint16_t) {};
        set_primitive_type = [](vbuf_backend *, uint32_t) {};
        draw_indexed = [](vbuf_backend *b, const uint16_t *, uint32_t n) { self(b)->drawn += n; };
        draw_sequential = [](vbuf_backend *b, uint32_t, uint32_t n) { self(b)->drawn += n; };
        release_vertices = [](vbuf_backend *) {};
        // The object deletes itself here, so it has to be allocated with new, as bench_module
        // does.
        destroy_backend = [](vbuf_backend *b) { delete self(b); };
        add_stream_output_counts = [](vbuf_backend *, uint32_t, uint32_t) {};
        add_pipeline_statistics = [](vbuf_backend *, const draw_pipeline_statistics *) {};
    }
    // The downcast is unchecked and holds because these hooks are installed on sink_backend
    // objects alone.
    static sink_backend *self(vbuf_backend *b) { return static_cast<sink_backend *>(b); }
};

struct bench_module {
    // Members are initialized in declaration order, so pipe has to stay above draw, whose
    // initializer takes its address.
    pipe_context pipe{};
    draw_module *draw = draw_new_module(&pipe);
    sink_backend *backend;
    draw_vertex_program *vs = nullptr;
    pipe_raster_desc raster{};
    std::vector<float> vertices;
    float constants[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    // Sets up raster state, viewport, back end, program, constants and vertex input, so that run()
    // contains just the draw. With clip false, clipping is switched off in the raster flags and
    // also bypassed in the draw module.
    bench_module(bool clip, uint32_t byte_limit) : backend(new sink_backend(byte_limit)) {
        raster.flags = clip ? PIPE_RASTER_DEPTH_CLIP | PIPE_RASTER_CLIP_HALFZ : 0;
        raster.point_size = 1.0f;
        raster.line_width = 1.0f;
        draw_use_raster_state(draw, &raster, nullptr);
        if (!clip) draw_set_clip_bypass(draw, true, true, false, false);
        const pipe_viewport_transform vp{{320, -240, 0.5f}, {320, 240, 0.5f}};
        draw_set_viewports(draw, 0, 1, &vp);
        draw_set_vbuf_backend(draw, backend);
        draw_set_final_stage(draw, draw_new_vbuf_stage(draw, backend));
        std::vector<zirc_token> tokens(4096);
        zirc_asm_state state;
        zirc_asm_init(&state, k_program, tokens.data(), static_cast<uint32_t>(tokens.size()));
        // A program that fails to assemble leaves vs null and the vertices empty. The benchmarks
        // test vs and skip before they call run().
        if (!zirc_asm_run(&state)) return;
        pipe_shader_desc desc{};
        desc.tokens = tokens.data();
        vs = draw_new_vertex_shader(draw, &desc);
        draw_use_vertex_shader(draw, vs);
        draw_bind_constant_data(draw, PIPE_SHADER_VERTEX, 0, constants, sizeof constants);
        for (uint32_t i = 0; i < k_vertices; ++i) {
            // x and y stay between -0.5 and 0.5, z is 0.5 and w is 1, and the identity matrix
            // leaves them unchanged. All triangles therefore lie inside the clip volume: the
            // clipping benchmark pays for the test but not for cutting triangles.
            const float x = static_cast<float>(i % 97) / 97.0f - 0.5f, y = static_cast<float>(i % 89) / 89.0f - 0.5f;
            vertices.insert(vertices.end(), {x, y, 0.5f, 1, 0.1f, 0.2f, 0.3f, 0.4f, 1, 2, 3, 4, 0.5f, 0.5f, 0.5f, 1});
        }
        // The vertex pointer is taken after the last insertion, since a growing vector moves its
        // storage and would leave an earlier pointer dangling.
        pipe_vertex_buffer_binding vb{};
        vb.stride = k_vertex_bytes;
        vb.user_buffer = vertices.data();
        draw_bind_vertex_buffers(draw, 0, 1, &vb);
        draw_set_vertex_data(draw, 0, vertices.data(), static_cast<uint32_t>(vertices.size() * 4));
        pipe_vertex_attribute attrs[4];
        // The attributes lie one after another at byte offsets 0, 16, 32 and 48, in the order the
        // floats were inserted above.
        for (uint32_t i = 0; i < 4; ++i) attrs[i] = {16 * i, 0, 0, PIPE_FORMAT_R32G32B32A32_FLOAT};
        draw_set_vertex_layout(draw, 4, attrs);
    }
    // The shader is unbound before it is deleted, and the module goes last because both calls need
    // it.
    ~bench_module() {
        draw_use_vertex_shader(draw, nullptr);
        draw_delete_vertex_shader(draw, vs);
        draw_free_module(draw);
    }
    // The flush belongs to the timed work: it keeps vertices still queued after the draw from
    // being charged to the next iteration.
    void run() {
        pipe_draw_request r{};
        r.mode = PIPE_PRIM_TRIANGLES;
        r.count = k_vertices;
        r.instance_count = 1;
        r.max_index = 0xFFFFFFFFu;
        draw_vbo(draw, &r);
        draw_flush_module(draw, DRAW_FLUSH_BACKEND);
    }
};

void report(benchmark::State &state) {
    // kIsRate divides the total by the elapsed time, so 10 iterations count as 120,000 vertices
    // over the time they took.
    state.counters["vertices/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * k_vertices, benchmark::Counter::kIsRate);
}

// Baseline: copying the application's vertex bytes once, nothing else.
void BM_memcpy_vertex_bytes(benchmark::State &state) {
    std::vector<uint8_t> src(size_t{k_vertices} * k_vertex_bytes, 1), dst(src.size());
    for (auto _ : state) {
        memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    report(state);
}
BENCHMARK(BM_memcpy_vertex_bytes);

// The fused path: fetch, shade and emit straight into the back end's buffer.
void BM_fetch_shade_emit(benchmark::State &state) {
    bench_module m(false, static_cast<uint32_t>(state.range(0)));
    if (!m.vs) {
        state.SkipWithError("program did not assemble");
        return;
    }
    for (auto _ : state) m.run();
    // Checked after the loop because the path is known once a draw has been prepared. If another
    // path was taken, the run reports an error rather than a figure under the wrong name.
    if (m.draw->prepared_path != DRAW_PATH_SHADE) state.SkipWithError("not the fused path");
    report(state);
}
// At 64 bytes a vertex, the two limits give room for 64 and 1,024 vertices in a buffer, which
// shows what splitting the draw into small batches costs.
BENCHMARK(BM_fetch_shade_emit)->Arg(4096)->Arg(65536);

// With clipping on: fetch, shade, clip test and emit through the shade pipeline.
void BM_shade_clip_emit(benchmark::State &state) {
    bench_module m(true, 4096);
    if (!m.vs) {
        state.SkipWithError("program did not assemble");
        return;
    }
    for (auto _ : state) m.run();
    report(state);
}
BENCHMARK(BM_shade_clip_emit);

}  // namespace

BENCHMARK_MAIN();
