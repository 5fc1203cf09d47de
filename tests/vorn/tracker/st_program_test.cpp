// Shader variants: the generated vertex program's variant bound at validation and reused,
// constants bound with it, and variants of a shared program kept per context and freed
// through the context that made them.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <utility>

#include "pipe/util/cso_binder.h"
#include "pipe/zirc/zirc_token.h"
#include "st_fixture.h"
#include "vorn/main/hash.h"
#include "vorn/main/shared.h"
#include "vorn/program/prog_instruction.h"
#include "vorn/program/prog_parameter.h"
#include "vorn/tracker/st_atom.h"
#include "vorn/tracker/st_program.h"

namespace {

const st_entry_table *table() { return st_get_entry_table(); }

constexpr uint32_t kMask =
    (1u << ST_ATTACHMENT_FRONT_LEFT) | (1u << ST_ATTACHMENT_BACK_LEFT) | (1u << ST_ATTACHMENT_DEPTH_STENCIL);

TEST(ShaderVariants, GeneratedVertexProgramIsTranslatedOnceAndBound) {
    st_fixture f;
    st_context_public *c = f.make(f.request());
    test_drawable d(f.driver, kMask, PIPE_FORMAT_B8G8R8A8_UNORM, PIPE_FORMAT_Z24_UNORM_S8_UINT, 8, 8);
    ASSERT_TRUE(table()->bind_context(table(), c, &d.base, &d.base));
    st_tracker_context *st = f.st(c);
    st_sync_pipe_state(st);
    ASSERT_NE(st->current_variants[0], nullptr);
    auto *v = static_cast<st_vertex_variant *>(st->current_variants[0]);
    EXPECT_EQ(v->key.st, st);
    EXPECT_NE(v->driver_shader, nullptr);
    EXPECT_EQ(st->cso->vertex_shader, v->driver_shader);
    EXPECT_EQ(st->last_programs[0], st->ctx->program.vertex.effective);
    EXPECT_GT(st->constants[PIPE_SHADER_VERTEX].size, 0u);  // the modelview-projection rows

    // Nothing changed: the same variant stays; the program's list holds just it.
    st->dirty |= ST_NEW_VERTEX_PROGRAM;
    st_sync_pipe_state(st);
    EXPECT_EQ(st->current_variants[0], v);
    auto *vp = reinterpret_cast<st_vertex_program *>(st->last_programs[0]);
    EXPECT_EQ(vp->variants, v);
    EXPECT_EQ(v->next, nullptr);
}

TEST(ShaderVariants, VaryingSemanticsFollowTheTexcoordCapability) {
    struct row {
        uint32_t slot;
        bool texcoord;
        uint32_t name, index;
    };
    const row rows[] = {
        {30, true, ZIRC_SEMANTIC_GENERIC, 4}, {30, false, ZIRC_SEMANTIC_GENERIC, 13},
        {5, true, ZIRC_SEMANTIC_TEXCOORD, 1}, {5, false, ZIRC_SEMANTIC_GENERIC, 1},
        {0, false, ZIRC_SEMANTIC_POSITION, 0}, {14, false, ZIRC_SEMANTIC_BCOLOR, 1},
        {18, false, ZIRC_SEMANTIC_CLIPDIST, 1}, {23, false, ZIRC_SEMANTIC_GENERIC, 8},
    };
    for (const row &r : rows) {
        uint32_t name = 99, index = 99;
        st_vs_output_semantic(r.slot, r.texcoord, &name, &index);
        EXPECT_EQ(name, r.name) << r.slot;
        EXPECT_EQ(index, r.index) << r.slot;
    }
}

// A program in the shared table gets one variant per context; destroying a context removes
// only its own, through its own pipe context (ASan checks nothing dangles).
// A vertex program copying input 0 to output 0, stored under the name in the shared table.
gl_stage_program *new_mov_program(gl_context_record *ctx, GLuint name) {
    gl_stage_program *p = ctx->driver.NewProgram(ctx, GL_VERTEX_PROGRAM_ARB, name);
    if (p == nullptr) return nullptr;
    gl_program_instruction insts[2];
    _vorn_instructions_init(insts, 2);
    insts[0].opcode = OPCODE_MOV;
    insts[0].dst.file = PROGRAM_OUTPUT;
    insts[0].dst.index = 0;
    insts[0].dst.write_mask = WRITEMASK_XYZW;
    insts[0].src[0].file = PROGRAM_INPUT;
    insts[0].src[0].index = 0;
    insts[0].src[0].swizzle = SWIZZLE_NOOP;
    insts[1].opcode = OPCODE_END;
    p->instructions = static_cast<gl_program_instruction *>(calloc(2, sizeof(gl_program_instruction)));
    _vorn_instructions_copy(p->instructions, insts, 2);
    p->num_instructions = 2;
    p->inputs_read = 1;
    p->outputs_written = 1;
    p->parameters = _vorn_parameter_list_create(0);
    _vorn_HashStore(ctx->shared->programs, name, p);
    return p;
}

TEST(ShaderVariants, SharedProgramKeepsOneVariantPerContext) {
    st_fixture f;
    st_context_public *a = f.make(f.request());
    st_context_public *b = f.make(f.request(), a);
    gl_context_record *ca = f.st(a)->ctx;
    gl_stage_program *p = new_mov_program(ca, 7);
    ASSERT_NE(p, nullptr);

    auto *vp = reinterpret_cast<st_vertex_program *>(p);
    st_vertex_key ka{}, kb{};
    ka.st = f.st(a);
    kb.st = f.st(b);
    st_vertex_variant *va = st_find_vertex_variant(f.st(a), vp, &ka);
    st_vertex_variant *vb = st_find_vertex_variant(f.st(b), vp, &kb);
    ASSERT_NE(va, nullptr);
    ASSERT_NE(vb, nullptr);
    EXPECT_NE(va, vb);
    EXPECT_EQ(st_find_vertex_variant(f.st(a), vp, &ka), va);
    f.destroy(b);
    ASSERT_EQ(vp->variants, va);
    EXPECT_EQ(va->next, nullptr);
    // The shared table still owns the program; it goes away with the last context.
}

TEST(ShaderVariants, ProgramDeletedWhileBoundElsewhereLosesTheVariantsOfADestroyedContext) {
    st_fixture f;
    st_context_public *a = f.make(f.request());
    st_context_public *b = f.make(f.request(), a);
    gl_context_record *ca = f.st(a)->ctx;
    gl_stage_program *p = new_mov_program(ca, 8);
    ASSERT_NE(p, nullptr);

    // Context a keeps the program bound; b makes a variant of it; the name is deleted.
    gl_stage_program *held = nullptr;
    _vorn_reference_program(ca, &held, p);
    auto *vp = reinterpret_cast<st_vertex_program *>(p);
    st_vertex_key kb{};
    kb.st = f.st(b);
    ASSERT_NE(st_find_vertex_variant(f.st(b), vp, &kb), nullptr);
    _vorn_HashRemove(ca->shared->programs, 8);
    gl_stage_program *table_ref = p;
    _vorn_reference_program(ca, &table_ref, nullptr);

    // b goes first: its variant leaves the program with it, so the program's last release
    // frees nothing through the destroyed context.
    f.destroy(b);
    EXPECT_EQ(vp->variants, nullptr);
    _vorn_reference_program(ca, &held, nullptr);
}

}  // namespace

namespace {

// A fragment program copying the primary colour: one variant per key, the clamp bit keeps
// variants apart, and the atom binds the variant of the effective program.
TEST(ShaderVariants, FragmentProgramVariantsPerKey) {
    st_bound_context b;
    gl_context_record *ctx = b.st->ctx;
    gl_stage_program *p = ctx->driver.NewProgram(ctx, GL_FRAGMENT_PROGRAM_ARB, 0);
    ASSERT_NE(p, nullptr);
    gl_program_instruction insts[2];
    _vorn_instructions_init(insts, 2);
    insts[0].opcode = OPCODE_MOV;
    insts[0].dst.file = PROGRAM_OUTPUT;
    insts[0].dst.index = 2;  // the colour result
    insts[0].dst.write_mask = WRITEMASK_XYZW;
    insts[0].src[0].file = PROGRAM_INPUT;
    insts[0].src[0].index = 1;  // the primary colour
    insts[0].src[0].swizzle = SWIZZLE_NOOP;
    insts[1].opcode = OPCODE_END;
    p->instructions = static_cast<gl_program_instruction *>(calloc(2, sizeof(gl_program_instruction)));
    _vorn_instructions_copy(p->instructions, insts, 2);
    p->num_instructions = 2;
    p->inputs_read = 1u << 1;
    p->outputs_written = 1u << 2;
    p->parameters = _vorn_parameter_list_create(0);

    auto *fp = reinterpret_cast<st_fragment_program *>(p);
    st_fragment_key plain{}, clamped{};
    plain.st = clamped.st = b.st;
    clamped.flags = 0x40;
    st_fragment_variant *a = st_find_fragment_variant(b.st, fp, &plain);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a->driver_shader, nullptr);
    st_fragment_variant *c = st_find_fragment_variant(b.st, fp, &clamped);
    ASSERT_NE(c, nullptr);
    EXPECT_NE(a, c);
    EXPECT_EQ(st_find_fragment_variant(b.st, fp, &plain), a);

    // Made effective, the atom binds its variant; dropping it frees every variant.
    _vorn_reference_program(ctx, &ctx->program.fragment.effective, p);
    _vorn_release_program(ctx, p);  // the effective slot holds the only reference now
    st_sync_pipe_state(b.st);
    EXPECT_EQ(b.st->current_variants[1], a);
    EXPECT_EQ(b.st->cso->fragment_shader, a->driver_shader);
    _vorn_reference_program(ctx, &ctx->program.fragment.effective, nullptr);
    st_sync_pipe_state(b.st);
}

TEST(ShaderVariants, FragmentInputSemantics) {
    struct row {
        uint32_t slot;
        bool texcoord;
        uint32_t name, index, interp;
    };
    const row rows[] = {
        {0, false, ZIRC_SEMANTIC_POSITION, 0, ZIRC_INTERPOLATE_LINEAR},
        {2, false, ZIRC_SEMANTIC_COLOR, 1, ZIRC_INTERPOLATE_COLOR},
        {22, false, ZIRC_SEMANTIC_FACE, 0, ZIRC_INTERPOLATE_CONSTANT},
        {23, true, ZIRC_SEMANTIC_PCOORD, 0, ZIRC_INTERPOLATE_LINEAR},
        {23, false, ZIRC_SEMANTIC_PCOORD, 0, ZIRC_INTERPOLATE_LINEAR},
        {12, false, ZIRC_SEMANTIC_GENERIC, 0, ZIRC_INTERPOLATE_PERSPECTIVE},
        {30, false, ZIRC_SEMANTIC_GENERIC, 13, ZIRC_INTERPOLATE_PERSPECTIVE},
    };
    for (const row &r : rows) {
        uint32_t name = 99, index = 99, interp = 99;
        st_fs_input_semantic(r.slot, r.texcoord, &name, &index, &interp);
        EXPECT_EQ(name, r.name) << r.slot;
        EXPECT_EQ(index, r.index) << r.slot;
        EXPECT_EQ(interp, r.interp) << r.slot;
    }
}

// Shading-language inputs are interpolated where their qualifiers say: sample beats centroid,
// anything else at the pixel centre; slots past the masks stay at the centre.
TEST(ShaderVariants, FragmentInputLocations) {
    gl_fragment_stage_program p{};
    p.centroid_inputs = (uint64_t{1} << 12) | (uint64_t{1} << 13);
    p.sample_inputs = (uint64_t{1} << 13) | (uint64_t{1} << 57);
    const std::pair<uint32_t, uint32_t> rows[] = {
        {0, ZIRC_INTERP_LOC_CENTER}, {12, ZIRC_INTERP_LOC_CENTROID}, {13, ZIRC_INTERP_LOC_SAMPLE},
        {57, ZIRC_INTERP_LOC_SAMPLE}, {14, ZIRC_INTERP_LOC_CENTER}, {64, ZIRC_INTERP_LOC_CENTER},
    };
    for (const auto &[slot, location] : rows) EXPECT_EQ(st_fs_input_location(&p, slot), location) << slot;
}

}  // namespace

namespace {

int32_t (*g_real_query_cap)(pipe_driver *, pipe_cap);
int32_t no_colour_clamping(pipe_driver *d, pipe_cap cap) {
    if (cap == PIPE_CAP_VERTEX_COLOR_UNCLAMPED) return 1;
    if (cap == PIPE_CAP_VERTEX_COLOR_CLAMPING || cap == PIPE_CAP_FRAGMENT_COLOR_CLAMPING) return 0;
    return g_real_query_cap(d, cap);
}

// A driver that cannot clamp colours itself: compatibility contexts clamp in the vertex
// shader (a keyed variant, no rasterizer clamp); core contexts lose unclamped colours.
TEST(ShaderVariants, ColourClampingMovesIntoTheShaderWhenTheDriverCannotClamp) {
    st_fixture f;
    g_real_query_cap = f.driver->query_cap;
    f.driver->query_cap = no_colour_clamping;
    st_context_public *core = f.make(f.request(ST_PROFILE_OPENGL_CORE));
    EXPECT_FALSE(f.st(core)->ctx->extensions.ARB_color_buffer_float);
    EXPECT_FALSE(f.st(core)->clamp_vert_color_in_shader);

    st_context_public *c = f.make(f.request());
    st_tracker_context *st = f.st(c);
    EXPECT_TRUE(st->clamp_vert_color_in_shader);
    EXPECT_TRUE(st->ctx->extensions.ARB_color_buffer_float);
    test_drawable d(f.driver, kMask, PIPE_FORMAT_B8G8R8A8_UNORM, PIPE_FORMAT_Z24_UNORM_S8_UINT, 8, 8);
    ASSERT_TRUE(table()->bind_context(table(), c, &d.base, &d.base));
    st_sync_pipe_state(st);
    auto *v = static_cast<st_vertex_variant *>(st->current_variants[0]);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->key.clamp_color, st->ctx->light.clamp_vertex_effective ? 1 : 0);
    EXPECT_EQ(st->rasterizer.flags & PIPE_RASTER_CLAMP_VERTEX_COLOR, 0u);
    f.driver->query_cap = g_real_query_cap;
}

}  // namespace
