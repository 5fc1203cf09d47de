// Texture costs in the tracker: a texture-atom pass over unchanged textures beside a bare walk
// of the same units, glTexSubImage2D of 1024x1024 RGBA8 beside memcpy of its bytes, and the
// pixel paths: glBitmap 8x13 glyphs beside expanding the same glyphs into bytes, glDrawPixels
// of 512x512 RGBA8 beside memcpy of its bytes.
#include <benchmark/benchmark.h>

#include <string.h>

#include <vector>

#include "../../tests/vorn/tracker/st_fixture.h"
#include "dispatch/dispatch_accessors.h"
#include "dispatch/dispatch_protos.h"
#include "vorn/main/client_image.h"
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

// A 512 x 512 window drawing the fragment colour through an assembly program.
struct pixel_context {
    st_bound_context b{PIPE_FORMAT_Z24_UNORM_S8_UINT, 512};
    pixel_context() {
        const char *fp = "!!ARBfp1.0\nMOV result.color, fragment.color;\nEND\n";
        _vorn_BindProgramARB(GL_FRAGMENT_PROGRAM_ARB, 1);
        _vorn_ProgramStringARB(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(strlen(fp)),
                               fp);
        _vorn_Enable(GL_FRAGMENT_PROGRAM_ARB);
        _vorn_PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    }
};

constexpr int32_t kGlyphsPerLine = 64;  // one full bitmap cache

std::vector<GLubyte> glyph_bits() {
    std::vector<GLubyte> g(13);
    for (size_t r = 0; r < g.size(); ++r) g[r] = static_cast<GLubyte>(0x81 | (0x40 >> (r % 6)));
    return g;
}

// One line of 8x13 glyphs drawn and finished per iteration: items are glyphs.
void BM_Bitmap_8x13_Glyphs(benchmark::State &state) {
    pixel_context p;
    const std::vector<GLubyte> g = glyph_bits();
    int32_t line = 0;
    for (auto _ : state) {
        _vorn_WindowPos2i(0, 20 * (line++ % 24));
        for (int32_t i = 0; i < kGlyphsPerLine; ++i) _vorn_Bitmap(8, 13, 0, 0, 8, 0, g.data());
        _vorn_Finish();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kGlyphsPerLine);
}

// The baseline: the same glyphs expanded into a 512 x 32 byte mask, nothing drawn.
void BM_Bitmap_8x13_ExpandOnly(benchmark::State &state) {
    const std::vector<GLubyte> g = glyph_bits();
    gl_pixel_packing unpack{};
    unpack.alignment = 1;
    std::vector<GLubyte> mask(512 * 32);
    for (auto _ : state) {
        memset(mask.data(), 0xff, mask.size());
        for (int32_t i = 0; i < kGlyphsPerLine; ++i)
            _vorn_bitmap_to_byte_mask(8, 13, &unpack, g.data(), mask.data() + 9 * 512 + 8 * i, 512);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kGlyphsPerLine);
}

constexpr GLsizei kImage = 512;

// Items are pixels: items per second / 1e6 is megapixels per second.
void BM_DrawPixels_512_RGBA8(benchmark::State &state) {
    pixel_context p;
    std::vector<uint8_t> image(size_t{kImage} * kImage * 4, 0x7f);
    for (auto _ : state) {
        _vorn_WindowPos2i(0, 0);
        _vorn_DrawPixels(kImage, kImage, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
        _vorn_Finish();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kImage * kImage);
}

void BM_Memcpy_512_RGBA8(benchmark::State &state) {
    std::vector<uint8_t> src(size_t{kImage} * kImage * 4, 0x7f), dst(src.size());
    for (auto _ : state) {
        memcpy(dst.data(), src.data(), src.size());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kImage * kImage);
}

BENCHMARK(BM_TextureUnitWalkFloor);
BENCHMARK(BM_TextureAtomUnchanged);
BENCHMARK(BM_SamplerAtomUnchanged);
BENCHMARK(BM_TexSubImage2D_1024_RGBA8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memcpy_1024_RGBA8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Bitmap_8x13_Glyphs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Bitmap_8x13_ExpandOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawPixels_512_RGBA8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memcpy_512_RGBA8)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
