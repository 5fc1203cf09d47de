// The fixed-function vertex program generator: keys, cache reuse, program forms and failures.
#include <gtest/gtest.h>

#include <vector>

#include "dispatch/dispatch_protos.h"
#include "ff_fixture.h"
#include "vorn/main/ffvertex_prog.h"
#include "vorn/main/format_ids.h"
#include "vorn/main/stage_program.h"
#include "vorn/main/state_update.h"
#include "vorn/main/texture_image.h"
#include "vorn/main/texture_object.h"
#include "vorn/main/texture_state.h"
#include "vorn/program/prog_cache.h"
#include "vorn/program/prog_instruction.h"
#include "vorn/program/prog_parameter.h"
#include "vorn/program/prog_statevars.h"

namespace {

class FFVertexProgram : public FFTest {};

// The list includes the closing END instruction, because num_instructions counts it.
std::vector<uint32_t> opcodes(const gl_stage_program *p) {
    std::vector<uint32_t> ops;
    for (uint32_t i = 0; i < p->num_instructions; ++i) ops.push_back(p->instructions[i].opcode);
    return ops;
}

// The cache is keyed by the state the generator depends on, so equal state must give back the same
// pointer, not merely an equal program. Changing the fog source and restoring it must find the
// first entry again.
TEST_F(FFVertexProgram, EqualKeysReuseTheCachedProgram) {
    ff_context c;
    gl_program_lookup_cache *cache = c.ctx->program.vertex.cache;
    gl_stage_program *first = _vorn_ff_vertex_program_for_state(c.ctx);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(_vorn_ff_vertex_program_for_state(c.ctx), first);
    EXPECT_EQ(cache->last_hit->program, first);
    // A change of the key makes a new program; changing back finds the first one.
    _vorn_Fogi(GL_FOG_COORDINATE_SOURCE, GL_FOG_COORDINATE);
    gl_stage_program *second = _vorn_ff_vertex_program_for_state(c.ctx);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    _vorn_Fogi(GL_FOG_COORDINATE_SOURCE, GL_FRAGMENT_DEPTH);
    EXPECT_EQ(_vorn_ff_vertex_program_for_state(c.ctx), first);
    // Two distinct keys were looked up in all, so the return to the first state added no third
    // entry.
    EXPECT_EQ(cache->entry_count, 2u);
}

TEST_F(FFVertexProgram, PositionFormsFollowTheDotProductOption) {
    ffvp_state_key key;
    ff_context c;
    ffvp_key_from_state(c.ctx, &key);
    // With no fragment inputs wanted, the program is reduced to the position transform and END,
    // which makes the opcode list exact.
    key.fs_inputs = 0;
    // Four dot products each use one matrix row. The multiply-add form sums the matrix columns
    // scaled by the position's components, so it asks for the transposed matrix, and the modifier
    // token records that.
    struct {
        bool dp4;
        std::vector<uint32_t> ops;
        int32_t modifier;
    } const rows[] = {
        {true, {OPCODE_DP4, OPCODE_DP4, OPCODE_DP4, OPCODE_DP4, OPCODE_END}, 0},
        {false, {OPCODE_MUL, OPCODE_MAD, OPCODE_MAD, OPCODE_MAD, OPCODE_END}, STATEVAR_MATRIX_TRANSPOSE},
    };
    for (const auto &r : rows) {
        gl_stage_program *p = _vorn_new_program(c.ctx, GL_VERTEX_PROGRAM_ARB, 0);
        ASSERT_TRUE(ffvp_generate(&key, p, r.dp4, 256));
        EXPECT_EQ(opcodes(p), r.ops) << r.dp4;
        ASSERT_EQ(p->parameters->count, 4u);
        // The four parameters are the rows of the matrix in use, so entry 3 must name the MVP
        // matrix with row 3.
        EXPECT_EQ(p->parameters->entries[3].state_tokens[0], STATEVAR_MVP_MATRIX);
        EXPECT_EQ(p->parameters->entries[3].state_tokens[2], 3);
        EXPECT_EQ(p->parameters->entries[3].state_tokens[4], r.modifier);
        // The fourth instruction completes the position and writes it straight to the output,
        // without a final move.
        EXPECT_EQ(p->instructions[3].dst.file, uint32_t(PROGRAM_OUTPUT));
        _vorn_free_stage_program(c.ctx, p);
    }
}

TEST_F(FFVertexProgram, OnlyTheReadTextureCoordinatesAreWritten) {
    ff_context c;
    ffvp_state_key key;
    ffvp_key_from_state(c.ctx, &key);
    // Bit 4 stands for the first texture coordinate, the one varying the fragment side is said to
    // read here.
    key.fs_inputs = 1u << 4;
    struct {
        uint64_t per_vertex;
        uint32_t source_file;
    } const rows[] = {{0x101, PROGRAM_INPUT}, {0x1, PROGRAM_STATE}};
    for (const auto &r : rows) {
        key.vertex_inputs = r.per_vertex;
        gl_stage_program *p = _vorn_new_program(c.ctx, GL_VERTEX_PROGRAM_ARB, 0);
        ASSERT_TRUE(ffvp_generate(&key, p, true, 256));
        // Four dot products, one move and END make six instructions, which puts the move at index
        // 4.
        ASSERT_EQ(p->num_instructions, 6u);
        const gl_program_instruction &mov = p->instructions[4];
        EXPECT_EQ(mov.opcode, uint32_t(OPCODE_MOV));
        EXPECT_EQ(mov.dst.index, 4u);
        EXPECT_EQ(mov.src[0].file, r.source_file);
        EXPECT_EQ(p->inputs_read, r.per_vertex);  // only per-vertex attributes are inputs
        // 0x11 is bit 0 for the position plus bit 4 for the texture coordinate.
        EXPECT_EQ(p->outputs_written, 0x11u);
        _vorn_free_stage_program(c.ctx, p);
    }
    // With coordinate replacement on points, nothing is written for the unit.
    _vorn_Enable(GL_POINT_SPRITE);
    c.ctx->point.point_coord_replace[0] = 1;
    // Coordinate generation is enabled as well, to show that point replacement wins over it: only
    // the position bit is left in the outputs.
    _vorn_TexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    _vorn_Enable(GL_TEXTURE_GEN_S);
    ffvp_key_from_state(c.ctx, &key);
    // Building the key from the context fills in every field again, so the wanted inputs have to
    // be set once more.
    key.fs_inputs = 1u << 4;
    gl_stage_program *p = _vorn_new_program(c.ctx, GL_VERTEX_PROGRAM_ARB, 0);
    ASSERT_TRUE(ffvp_generate(&key, p, true, 256));
    EXPECT_EQ(p->outputs_written, 0x1u);
    _vorn_free_stage_program(c.ctx, p);
}

TEST_F(FFVertexProgram, FeedbackModeWritesColourAndFirstTextureCoordinate) {
    ff_context c;
    gl_stage_program *fp = _vorn_new_program(c.ctx, GL_FRAGMENT_PROGRAM_ARB, 0);
    // The context takes its own reference, after which the creation reference is given up; the
    // program then lives as long as the context keeps it.
    _vorn_reference_program(c.ctx, &c.ctx->program.fragment.effective, fp);
    _vorn_release_program(c.ctx, fp);
    c.ctx->feedback.render_mode = GL_FEEDBACK;
    ffvp_state_key key;
    ffvp_key_from_state(c.ctx, &key);
    // Feedback needs the primary colour and the first texture coordinate, bits 1 and 4, whatever
    // the installed fragment program reads.
    EXPECT_EQ(key.fs_inputs, (1u << 1) | (1u << 4));
}

TEST_F(FFVertexProgram, OutOfTemporariesFailsTheGenerationNotTheProcess) {
    ff_context c;
    c.ctx->maintain_tnl_program = 1;
    // Two-sided lighting with a light enabled needs more than three temporaries, so this limit
    // forces the generator to run out.
    c.ctx->limits.program[STAGE_VERTEX].max_temps = 3;
    _vorn_Enable(GL_LIGHTING);
    _vorn_Enable(GL_LIGHT0);
    _vorn_LightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
    // The count is taken before the attempt; an unfinished program left behind would raise it.
    const int live = test_driver.live_objects;
    EXPECT_EQ(_vorn_ff_vertex_program_for_state(c.ctx), nullptr);
    // A failure is not cached. The later call with the larger limit therefore generates afresh
    // instead of finding a null result.
    EXPECT_EQ(c.ctx->program.vertex.cache->entry_count, 0u);
    EXPECT_EQ(test_driver.live_objects, live);  // the incomplete program was deleted
    // The draw is refused with an error instead.
    EXPECT_FALSE(_vorn_validate_draw_state(c.ctx, "glDrawArrays"));
    EXPECT_EQ(c.take_error(), GLenum(GL_OUT_OF_MEMORY));
    // With enough temporaries the same state generates.
    c.ctx->limits.program[STAGE_VERTEX].max_temps = 256;
    EXPECT_NE(_vorn_ff_vertex_program_for_state(c.ctx), nullptr);
}

// The unit keys follow the sampled texture of each unit, and the texture-rectangle scale
// state reads its level-0 size; without a current texture the scale is left unwritten.
TEST_F(FFVertexProgram, UnitKeysAndRectangleScaleFollowTheCurrentTexture) {
    ff_context c;
    ffvp_state_key key;
    ffvp_key_from_state(c.ctx, &key);
    EXPECT_EQ(key.unit[1].unit_enabled, 0u);
    EXPECT_EQ(key.any_texturing, 0u);
    // The third token selects texture unit 1, the unit that receives the rectangle texture below.
    const int32_t scale_state[5] = {STATEVAR_INTERNAL, STATEVAR_TEXRECT_SCALE, 1, 0, 0};
    // The array starts at -1, a value the scale cannot have, so a fetch that writes nothing can be
    // told from one that writes zero.
    float scale[4] = {-1, -1, -1, -1};
    _vorn_fetch_state(c.ctx, scale_state, scale);
    EXPECT_EQ(scale[0], -1.0f);

    _vorn_ActiveTexture(GL_TEXTURE1);
    _vorn_BindTexture(GL_TEXTURE_RECTANGLE, 3);
    gl_tex_object *rect = _vorn_get_current_tex_object(c.ctx, GL_TEXTURE_RECTANGLE);
    ASSERT_NE(rect, nullptr);
    gl_tex_image *image = _vorn_texture_image_obtain(c.ctx, rect, GL_TEXTURE_RECTANGLE, 0);
    ASSERT_NE(image, nullptr);
    // The level-0 image is described as 8 by 5 without uploading any pixels, since only its size
    // is read here.
    _vorn_init_teximage_fields(c.ctx, image, 8, 5, 1, 0, GL_RGBA8, VORN_FORMAT_R8G8B8A8_UNORM);
    // Nearest filtering samples level 0 alone, the one level this test fills in.
    rect->sampler.min_filter = GL_NEAREST;
    _vorn_Enable(GL_TEXTURE_RECTANGLE);
    // The current texture of a unit is settled by this update, not by the enable itself, so it
    // must run before the key or the scale is read.
    _vorn_update_texture_unit_bindings(c.ctx);
    ASSERT_EQ(c.ctx->texture.units[1].current, rect);
    ffvp_key_from_state(c.ctx, &key);
    EXPECT_EQ(key.unit[0].unit_enabled, 0u);
    EXPECT_EQ(key.unit[1].unit_enabled, 1u);
    EXPECT_EQ(key.any_texturing, 1u);
    _vorn_fetch_state(c.ctx, scale_state, scale);
    // The scale is one over the width and the height, 1/8 and 1/5, with 0 and 1 filling the last
    // two components.
    EXPECT_EQ(scale[0], static_cast<float>(1.0 / 8.0));
    EXPECT_EQ(scale[1], static_cast<float>(1.0 / 5.0));
    EXPECT_EQ(scale[2], 0.0f);
    EXPECT_EQ(scale[3], 1.0f);
    _vorn_Disable(GL_TEXTURE_RECTANGLE);
    _vorn_update_texture_unit_bindings(c.ctx);
}

// An enabled point-size array of the bound vertex-array object copies the size per vertex.
TEST_F(FFVertexProgram, PointSizeArrayWritesThePointSize) {
    ff_context c(API_OPENGLES);
    ffvp_state_key key;
    ffvp_key_from_state(c.ctx, &key);
    EXPECT_EQ(key.point_size_array, 0u);
    // The array is enabled on the bound vertex-array object, so the key has to be built again to
    // pick it up.
    _vorn_EnableClientState(GL_POINT_SIZE_ARRAY_OES);
    ffvp_key_from_state(c.ctx, &key);
    EXPECT_EQ(key.point_size_array, 1u);
    gl_stage_program *p = _vorn_new_program(c.ctx, GL_VERTEX_PROGRAM_ARB, 0);
    ASSERT_TRUE(ffvp_generate(&key, p, true, 256));
    // Output bit 12 is the point size and input bit 16 the point-size array, so the program both
    // reads the array and writes the result.
    EXPECT_NE(p->outputs_written & (uint64_t{1} << 12), 0u);
    EXPECT_NE(p->inputs_read & (uint64_t{1} << 16), 0u);
    _vorn_free_stage_program(c.ctx, p);
}

}  // namespace
