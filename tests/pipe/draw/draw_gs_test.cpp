// Tests of geometry programs in the draw module: input assembly, emitted vertices and
// primitive lengths, the vertex limit, primitive ids and unmatched inputs.
#include "draw_test_util.h"

namespace {

// Runs small geometry programs through the draw module and checks which primitives come out,
// telling them apart by the x of a generic output. The fixture assembles the program text, binds
// the result behind a pass-through vertex program and ends the chain in a recording stage. Each
// test then draws, flushes and compares the recorded ids; the flush must come before the recorder
// is read.
struct gs_fixture : draw_fixture {
    recording_stage *rec = nullptr;
    draw_geometry_program *gs = nullptr;
    std::vector<zirc_token> tokens;
    explicit gs_fixture(const char *text, uint32_t slots = 3) {
        // With clipping bypassed, primitives reach the recorder uncut, so the ids are exactly
        // those the geometry program emitted.
        draw_set_clip_bypass(draw, true, true, false, false);
        rec = use_recording_stage(slots);
        use_program(k_passthrough_vs);
        bool ok = false;
        tokens = zirc_test_assemble(text, &ok);
        EXPECT_TRUE(ok) << text;
        pipe_shader_desc desc{};
        desc.tokens = tokens.data();
        gs = draw_new_geometry_shader(draw, &desc);
        EXPECT_NE(gs, nullptr);
        draw_use_geometry_shader(draw, gs);
    }
    // This body runs before the tokens member and the base fixture are destroyed, so the program
    // is deleted while its tokens and the module still exist.
    ~gs_fixture() { draw_delete_geometry_shader(draw, gs); }
    // A vertex is eight floats in two attributes, position and then a generic whose x is the
    // vertex index; ids() reads that index back.
    void draw_run(uint32_t prim, uint32_t count) {
        use_vertices(grid_vertices(count), 8, 2);
        run(prim, 0, count);
        flush();
    }
    std::vector<std::vector<float>> ids() const { return recorded_generic_x(rec); }
};

// Copies the vertices unchanged and in input order, so the recorded ids show the order in which
// input assembly delivered them.
const char *const k_copy_triangle_gs =
    "GEOM\nPROPERTY GS_INPUT_PRIMITIVE TRIANGLES\nPROPERTY GS_OUTPUT_PRIMITIVE TRIANGLE_STRIP\n"
    "PROPERTY GS_MAX_OUTPUT_VERTICES 3\nDCL IN[][0], POSITION\nDCL IN[][1], GENERIC[0]\n"
    "DCL OUT[0], POSITION\nDCL OUT[1], GENERIC[0]\nIMM[0] UINT32 {0, 0, 0, 0}\n"
    "MOV OUT[0], IN[0][0]\nMOV OUT[1], IN[0][1]\nEMIT IMM[0].xxxx\n"
    "MOV OUT[0], IN[1][0]\nMOV OUT[1], IN[1][1]\nEMIT IMM[0].xxxx\n"
    "MOV OUT[0], IN[2][0]\nMOV OUT[1], IN[2][1]\nEMIT IMM[0].xxxx\nENDPRIM IMM[0].xxxx\nEND";

// The second strip triangle has its first two vertices swapped to keep the winding: 1, 2, 3
// arrives as 2, 1, 3, with the newest vertex still last.
TEST(DrawGeometry, InputPrimitivesFollowTheDrawType) {
    const struct {
        uint32_t prim, count;
        std::vector<std::vector<float>> ids;
    } cases[] = {
        {PIPE_PRIM_TRIANGLES, 6, {{0, 1, 2}, {3, 4, 5}}},
        {PIPE_PRIM_TRIANGLE_STRIP, 4, {{0, 1, 2}, {2, 1, 3}}},
        {PIPE_PRIM_TRIANGLE_FAN, 4, {{0, 1, 2}, {0, 2, 3}}},
        {PIPE_PRIM_QUADS, 4, {}},  // quads give a geometry program nothing
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "prim " << c.prim);
        gs_fixture f(k_copy_triangle_gs);
        f.draw_run(c.prim, c.count);
        EXPECT_EQ(f.ids(), c.ids);
    }
}

TEST(DrawGeometry, EmitsPastTheLimitAreDropped) {
    // Four EMITs against a limit of three; one point per emitted vertex.
    gs_fixture f("GEOM\nPROPERTY GS_INPUT_PRIMITIVE POINTS\nPROPERTY GS_OUTPUT_PRIMITIVE POINTS\n"
                 "PROPERTY GS_MAX_OUTPUT_VERTICES 3\nDCL IN[][0], POSITION\nDCL OUT[0], POSITION\n"
                 "DCL OUT[1], GENERIC[0]\nDCL TEMP[0]\nIMM[0] FLT32 {0, 1, 2, 3}\n"
                 "MOV OUT[0], IN[0][0]\nMOV OUT[1], IMM[0].xxxx\nEMIT IMM[0].xxxx\n"
                 "MOV OUT[0], IN[0][0]\nMOV OUT[1], IMM[0].yyyy\nEMIT IMM[0].xxxx\n"
                 "MOV OUT[0], IN[0][0]\nMOV OUT[1], IMM[0].zzzz\nEMIT IMM[0].xxxx\n"
                 "MOV OUT[0], IN[0][0]\nMOV OUT[1], IMM[0].wwww\nEMIT IMM[0].xxxx\nENDPRIM IMM[0].xxxx\nEND");
    f.draw_run(PIPE_PRIM_POINTS, 2);
    // The limit counts per input primitive: each of the two points gets 0, 1 and 2 through and
    // loses its fourth emit, so six points are recorded, not eight.
    EXPECT_EQ(f.ids(), (std::vector<std::vector<float>>{{0}, {1}, {2}, {0}, {1}, {2}}));
    EXPECT_EQ(f.gs->max_output_vertices, 3u);
}

TEST(DrawGeometry, LineLoopsCloseAndUnwrittenInputsReadZero) {
    // One point per input line: generic x = the line's first vertex, slot 2 = an input nobody writes.
    gs_fixture f("GEOM\nPROPERTY GS_INPUT_PRIMITIVE LINES\nPROPERTY GS_OUTPUT_PRIMITIVE POINTS\n"
                 "DCL IN[][0], POSITION\nDCL IN[][1], GENERIC[0]\nDCL IN[][2], GENERIC[7]\n"
                 "DCL OUT[0], POSITION\nDCL OUT[1], GENERIC[0]\nDCL OUT[2], GENERIC[1]\nIMM[0] UINT32 {0, 0, 0, 0}\n"
                 "MOV OUT[0], IN[0][0]\nMOV OUT[1], IN[0][1]\nMOV OUT[2], IN[1][2]\nEMIT IMM[0].xxxx\n"
                 "ENDPRIM IMM[0].xxxx\nEND");
    EXPECT_EQ(f.gs->max_output_vertices, 32u);  // no property: 32
    // One more than the vertex limit: 32 + 1.
    EXPECT_EQ(f.gs->primitive_boundary, 33u);
    // A line loop of four vertices drawn whole is four lines.
    f.draw_run(PIPE_PRIM_LINE_LOOP, 4);
    // The last id comes from the closing line, which runs from vertex 3 back to vertex 0.
    EXPECT_EQ(f.ids(), (std::vector<std::vector<float>>{{0}, {1}, {2}, {3}}));
    for (const recorded_prim &p : f.rec->prims) EXPECT_EQ(p.slots[0][2], (std::vector<float>{0, 0, 0, 0}));
}

TEST(DrawGeometry, PrimitiveIdsRestartPerInstance) {
    gs_fixture f("GEOM\nPROPERTY GS_INPUT_PRIMITIVE LINES\nPROPERTY GS_OUTPUT_PRIMITIVE POINTS\n"
                 "PROPERTY GS_MAX_OUTPUT_VERTICES 1\nDCL IN[][0], POSITION\nDCL IN[1], PRIM_ID\n"
                 "DCL OUT[0], POSITION\nDCL OUT[1], GENERIC[0]\nIMM[0] UINT32 {0, 0, 0, 0}\n"
                 "MOV OUT[0], IN[0][0]\nU2F OUT[1], IN[1]\nEMIT IMM[0].xxxx\nENDPRIM IMM[0].xxxx\nEND");
    f.use_vertices(grid_vertices(4), 8, 2);
    // Four vertices make two lines, drawn for two instances, so the ids run 0, 1 and start again
    // at 0. The program's U2F turns the integer id into a float that ids() can compare.
    f.run(PIPE_PRIM_LINES, 0, 4, false, 2);
    f.flush();
    EXPECT_EQ(f.ids(), (std::vector<std::vector<float>>{{0}, {1}, {0}, {1}}));
}

}  // namespace
