// Texture costs in the tracker: a texture-atom pass over unchanged textures beside a bare walk
// of the same units, and glTexSubImage2D of 1024x1024 RGBA8 beside memcpy of its bytes.
#include <benchmark/benchmark.h>

#include <string.h>

#include <vector>

#include "../../tests/vorn/tracker/st_fixture.h"
#include "dispatch/dispatch_accessors.h"
#include "dispatch/dispatch_protos.h"
#include "vorn/main/stage_program.h"
#include "vorn/main/state_update.h"
#include "vorn/main/texture_state.h"
#include "vorn/tracker/st_atom_updates.h"

#define GL(Name) dispatch_get_##Name(dispatch_current_table())

namespace {

constexpr uint32_t kUnits = 4;

// A context whose fragment stage samples complete 2-D textures on units 0-3.
struct sampling_context {
    st_bound_context b;
    gl_stage_program *fp;
    sampling_context() {
        gl_context_record *ctx = b.st->ctx;
        fp = ctx->driver.NewProgram(ctx, GL_FRAGMENT_PROGRAM_ARB, 0);
        fp->samplers_used = (1u << kUnits) - 1;
        for (uint32_t i = 0; i < kUnits; ++i) {
            fp->textures_used[i] = 1u << TEXTURE_2D_INDEX;
            GLuint name = 0;
            GL(GenTextures)(1, &name);
            GL(ActiveTexture)(GL_TEXTURE0 + i);
            GL(BindTexture)(GL_TEXTURE_2D, name);
            GL(Enable)(GL_TEXTURE_2D);
            GL(TexParameteri)(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            GL(TexImage2D)(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        }
        GL(ActiveTexture)(GL_TEXTURE0);
        _vorn_reference_program(ctx, &ctx->program.fragment.effective, fp);
        _vorn_update_state(ctx);
        st_update_texture(b.st);
        st_update_sampler(b.st);
    }
    ~sampling_context() {
        _vorn_reference_program(b.st->ctx, &b.st->ctx->program.fragment.effective, nullptr);
        _vorn_release_program(b.st->ctx, fp);
    }
};

// The floor: the same units walked, each texture and its resource read.
void BM_TextureUnitWalkFloor(benchmark::State &state) {
    sampling_context s;
    gl_context_record *ctx = s.b.st->ctx;
    for (auto _ : state) {
        for (uint32_t i = 0; i < kUnits; ++i) {
            gl_tex_object *tex = ctx->texture.units[s.fp->sampler_units[i]].current;
            benchmark::DoNotOptimize(tex);
        }
        benchmark::ClobberMemory();
    }
}

void BM_TextureAtomUnchanged(benchmark::State &state) {
    sampling_context s;
    pipe_sampler_view *first = s.b.st->sampler_views[PIPE_SHADER_FRAGMENT][0];
    for (auto _ : state) st_update_texture(s.b.st);
    // Nothing changed: the pass kept the view it made at set-up.
    state.counters["view_kept"] = s.b.st->sampler_views[PIPE_SHADER_FRAGMENT][0] == first ? 1 : 0;
}

void BM_SamplerAtomUnchanged(benchmark::State &state) {
    sampling_context s;
    for (auto _ : state) st_update_sampler(s.b.st);
}

constexpr GLsizei kSide = 1024;

void BM_TexSubImage2D_1024_RGBA8(benchmark::State &state) {
    st_bound_context b;
    std::vector<uint8_t> texels(size_t{kSide} * kSide * 4, 0x5a);
    GLuint name = 0;
    GL(GenTextures)(1, &name);
    GL(BindTexture)(GL_TEXTURE_2D, name);
    GL(TexParameteri)(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    GL(TexImage2D)(GL_TEXTURE_2D, 0, GL_RGBA8, kSide, kSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    for (auto _ : state) {
        GL(TexSubImage2D)(GL_TEXTURE_2D, 0, 0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(texels.size()));
}

void BM_Memcpy_1024_RGBA8(benchmark::State &state) {
    std::vector<uint8_t> src(size_t{kSide} * kSide * 4, 0x5a), dst(src.size());
    for (auto _ : state) {
        memcpy(dst.data(), src.data(), src.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(src.size()));
}

BENCHMARK(BM_TextureUnitWalkFloor);
BENCHMARK(BM_TextureAtomUnchanged);
BENCHMARK(BM_SamplerAtomUnchanged);
BENCHMARK(BM_TexSubImage2D_1024_RGBA8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memcpy_1024_RGBA8)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
