// Tests of the interpreter machine: binding, operands, flow control, kill, geometry output,
// fragment inputs, textures, and programs that try to reach outside the machine.
#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>

#include "pipe/util/cpu_test_util.h"
#include "pipe/zirc/zirc_interp_internal.h"
#include "pipe/zirc/zirc_interp_math.h"
#include "pipe/zirc/zirc_ureg.h"
#include "zirc_interp_test_util.h"

namespace {

// ---- machine and binding ----

// Constant buffer 0 as the shading tests start from it (they change the values and announce
// them with zirc_interp_set_constants), and two input planes whose channels differ and slope
// apart in x and y.
struct shading_constants {
    float values[4][4] = {{0.3f, 0.5f, 0.8f, 0.0f}, {1.5f, 0.0f, 0.0f, 0.0f}, {3.0f, 0.5f, -2.0f, 0.25f},
                          {0.5f, 0.1f, 2.0f, -1.5f}};
    const void *buffers[32] = {values};
    uint32_t sizes[32] = {sizeof values};
    zirc_plane_coef planes[2];
    shading_constants() {
        for (int r = 0; r < 2; ++r)
            for (int ch = 0; ch < 4; ++ch) {
                planes[r].a0[ch] = 0.1f * static_cast<float>(ch + 1) - 0.2f * static_cast<float>(r);
                planes[r].dadx[ch] = 0.013f * static_cast<float>(ch + r + 1);
                planes[r].dady[ch] = -0.007f * static_cast<float>(2 * ch + 1);
            }
    }
    shading_constants(const shading_constants &) = delete;  // buffers points into the record
    shading_constants &operator=(const shading_constants &) = delete;
};

// The four machines of zirc_interp_run_pairs: m, its twin, the twin's twin and that one's;
// false when one of them could not be made.
bool four_machines(zirc_interp *m, zirc_interp *ms[4]) {
    ms[0] = m;
    for (int k = 1; k < 4; ++k)
        if (!(ms[k] = zirc_interp_twin(ms[k - 1]))) return false;
    return true;
}

// Quad (x, y): the lanes' positions and w, front facing.
void place_quad(zirc_interp *m, float x, float y) {
    for (int l = 0; l < 4; ++l) {
        m->quad_pos.c[0].f[l] = x + static_cast<float>(l & 1);
        m->quad_pos.c[1].f[l] = y + static_cast<float>(l >> 1);
        m->quad_pos.c[3].f[l] = 1.0f + 0.01f * (x + static_cast<float>(l));
    }
    m->face = 1.0f;
}


TEST(ZircInterp, BindNullThenProgramAndSkippedOpcodes) {
    zirc_machine mc;
    zirc_interp_bind_program(mc.m, nullptr, nullptr);
    ASSERT_TRUE(mc.load("VERT\nDCL IN[0]\nDCL OUT[0], GENERIC[0]\nMOV OUT[0], IN[0]\nEND"));
    const uint32_t v[4] = {fb(1), fb(2), fb(3), fb(4)};
    mc.input(0, v);
    EXPECT_EQ(mc.run(), ~0u);
    EXPECT_EQ(mc.out(0, 2).f[3], 4.0f);
    EXPECT_EQ(mc.m->vertex_output_count, 1u);

    // Opcode 218 and above are passed over; the next instruction runs.
    zirc_machine skip;
    ASSERT_TRUE(skip.load("VERT\nDCL IN[0]\nDCL OUT[0], GENERIC[0]\nDTRUNC OUT[0], IN[0]\nMOV OUT[0].x, IN[0]\nEND"));
    skip.input(0, v);
    skip.out(0, 1).u[0] = 9;
    skip.run();
    EXPECT_EQ(skip.out(0, 0).f[0], 1.0f);
    EXPECT_EQ(skip.out(0, 1).u[0], 9u);

    zirc_machine counts;
    ASSERT_TRUE(counts.load("VERT\nDCL OUT[0..1], GENERIC[0]\nDCL OUT[3], GENERIC[5]\nEND"));
    EXPECT_EQ(counts.m->vertex_output_count, 3u);
    zirc_interp_free(nullptr);
}

TEST(ZircInterp, ReservedConstantsAndGeometryBuffersGrowOnce) {
    zirc_machine mc;
    EXPECT_EQ(mc.m->temps[4096].c[1].u[2], 0x7FFFFFFFu);
    EXPECT_EQ(mc.m->temps[4097].c[3].f[0], -128.0f);
    EXPECT_EQ(mc.m->temps[4099].c[0].f[3], 0.5f);
    EXPECT_EQ(mc.m->address_reg, &mc.m->temps[4104]);
    ASSERT_TRUE(mc.load("VERT\nEND"));
    EXPECT_EQ(mc.m->input_capacity, 80u);
    ASSERT_TRUE(mc.load("GEOM\nEND"));
    zirc_reg *in = mc.m->inputs;
    EXPECT_EQ(mc.m->output_capacity, 12288u);
    ASSERT_TRUE(mc.load("GEOM\nEND"));
    EXPECT_EQ(mc.m->inputs, in);
}

// Every register of the four machines of a fragment program, and of a geometry machine's grown
// buffers, starts a cache line: the four-machine runs touch one line per register whatever the
// heap gave the blocks before (at its 16 bytes the same pass ran 13% apart by the sizes of
// unrelated blocks).
TEST(ZircInterp, MachinesAndRegisterArraysStartOnLines) {
    const auto on_line = [](const void *p) { return reinterpret_cast<uintptr_t>(p) % 64 == 0; };
    zirc_machine mc;
    ASSERT_TRUE(mc.load("FRAG\nDCL IN[0], GENERIC[0], LINEAR\nDCL OUT[0], COLOR\nIMM[0] FLT32 {1, 2, 3, 4}\n"
                        "IMM[1] FLT32 {5, 6, 7, 8}\nADD OUT[0], IN[0], IMM[1]\nMUL OUT[0], OUT[0], IMM[0]\nEND"));
    zirc_interp *ms[4];
    ASSERT_TRUE(four_machines(mc.m, ms));
    for (int k = 0; k < 4; ++k) {
        EXPECT_TRUE(on_line(ms[k])) << "machine " << k;
        EXPECT_TRUE(on_line(ms[k]->inputs)) << "machine " << k;
        EXPECT_TRUE(on_line(ms[k]->outputs)) << "machine " << k;
        ASSERT_NE(ms[k]->immediates, nullptr);
        EXPECT_TRUE(on_line(ms[k]->immediates)) << "machine " << k;
    }
    zirc_machine gs;
    ASSERT_TRUE(gs.load("GEOM\nEND"));
    EXPECT_TRUE(on_line(gs.m->inputs));
    EXPECT_TRUE(on_line(gs.m->outputs));
}

// ---- operands ----

TEST(ZircInterp, ConstantBufferBounds) {
    zirc_machine mc;
    ASSERT_TRUE(mc.load("VERT\nDCL CONST[0..1]\nDCL ADDR[0]\nDCL OUT[0..4], GENERIC[0]\n"
                        "MOV OUT[0], CONST[0].wwww\nMOV OUT[1], CONST[1]\nMOV OUT[2], CONST[3][0]\n"
                        "MOV OUT[3], CONST[ADDR[0].x]\nMOV OUT[4], CONST[ADDR[0].x+1]\nEND"));
    float buf[4] = {1, 2, 3, 4};
    float buf3[4] = {5, 6, 7, 8};
    const void *buffers[32] = {buf, nullptr, nullptr, buf3};
    uint32_t sizes[32] = {16, 0, 0, 16};
    zirc_interp_set_constants(mc.m, buffers, sizes);
    mc.m->temps[4104].c[0].i[0] = 0;
    mc.m->temps[4104].c[0].i[1] = -1;
    mc.m->temps[4104].c[0].i[2] = 1 << 30;  // index * 16 overflows 32 bits
    mc.m->temps[4104].c[0].i[3] = INT_MAX;
    mc.run();
    EXPECT_EQ(mc.out(0, 0).f[0], 4.0f);
    EXPECT_EQ(mc.out(1, 0).u[0], 0u);
    EXPECT_EQ(mc.out(2, 1).f[2], 6.0f);
    EXPECT_EQ(mc.out(3, 2).f[0], 3.0f);
    EXPECT_EQ(mc.out(3, 0).u[1], 0u);
    EXPECT_EQ(mc.out(3, 0).u[2], 0u);
    EXPECT_EQ(mc.out(3, 0).u[3], 0u);
    EXPECT_EQ(mc.out(4, 0).u[1], fb(1));  // -1 + 1
    EXPECT_EQ(mc.out(4, 0).u[3], 0u);     // INT_MAX + 1 wraps negative
}

// Runs read the constants as they were when last set, with modifiers, also past the registers
// the machine copies when they are set (the program names 300 distinct ones).
TEST(ZircInterp, ConstantsFollowTheBufferAtEachSet) {
    std::string text = "VERT\nDCL CONST[0..299]\nDCL TEMP[0]\nDCL OUT[0..1], GENERIC[0]\n"
                       "MOV TEMP[0], -CONST[0].yyyy\n";
    for (int i = 1; i < 300; ++i) text += "ADD TEMP[0], TEMP[0], CONST[" + std::to_string(i) + "].xxxx\n";
    text += "MOV OUT[0], TEMP[0]\nMOV OUT[1], |CONST[299]|\nEND";
    zirc_machine mc;
    ASSERT_TRUE(mc.load(text.c_str()));
    std::vector<float> buf(300 * 4);
    for (int i = 0; i < 300; ++i) buf[4 * i] = static_cast<float>(i);
    buf[1] = 2.0f;
    buf[4 * 299 + 2] = -3.0f;
    const void *buffers[32] = {buf.data()};
    uint32_t sizes[32] = {static_cast<uint32_t>(buf.size() * sizeof(float))};
    zirc_interp_set_constants(mc.m, buffers, sizes);
    mc.run();
    EXPECT_EQ(mc.out(0, 3).f[2], 44850.0f - 2.0f);  // 1 + ... + 299, minus CONST[0].y
    EXPECT_EQ(mc.out(1, 2).f[1], 3.0f);
    for (int i = 0; i < 300; ++i) buf[4 * i] = 1.0f;
    buf[1] = 0.0f;
    zirc_interp_set_constants(mc.m, buffers, sizes);
    mc.run();
    EXPECT_EQ(mc.out(0, 0).f[0], 299.0f);
    sizes[0] = 4 * 4 * 299 + 4;  // only CONST[299].x remains inside the buffer
    zirc_interp_set_constants(mc.m, buffers, sizes);
    mc.run();
    EXPECT_EQ(mc.out(1, 0).f[3], 1.0f);
    EXPECT_EQ(mc.out(1, 2).u[0], 0u);
    zirc_interp_set_constants(mc.m, nullptr, nullptr);
    mc.run();
    EXPECT_EQ(mc.out(0, 1).u[0], 0u);
}

TEST(ZircInterp, IndirectAddressingStaysInsideFiles) {
    zirc_machine mc;
    ASSERT_TRUE(mc.load("VERT\nDCL IN[0]\nDCL TEMP[0..3]\nDCL ADDR[0]\nDCL OUT[0..1], GENERIC[0]\n"
                        "MOV TEMP[1], IN[0]\nMOV TEMP[0], IN[0].wwww\nARL ADDR[0].x, IN[0]\n"
                        "MOV OUT[0], TEMP[ADDR[0].x]\nMOV OUT[1], IN[ADDR[0].x]\nMOV TEMP[ADDR[0].x+2], IN[0]\n"
                        "MOV OUT[ADDR[0].x], IN[0]\nMOV IMM[0], IN[0]\nEND"));
    // Lane indices: 1, huge, negative, and out of the temporaries.
    const uint32_t v[4] = {fb(1), fb(1e9f), fb(-70000.0f), fb(4200.0f)};
    mc.input(0, v);
    mc.run();
    EXPECT_EQ(mc.out(0, 0).f[0], 1.0f);  // TEMP[1] lane 0
    EXPECT_EQ(mc.out(0, 0).u[1], 0u);    // outside the file: zeros
    EXPECT_EQ(mc.out(0, 0).u[2], 0u);
    EXPECT_EQ(mc.out(0, 0).u[3], 0u);      // TEMP[4200] lies past the machine's 4,108 temporaries
    // An indirect destination adds each lane's own offset: lane 0 stores into TEMP[3] and
    // OUT[1]; the other lanes' registers lie outside the files, so they store nothing.
    EXPECT_EQ(mc.temp(3, 0).f[0], 1.0f);
    EXPECT_EQ(mc.temp(3, 0).u[1], 0u);
    EXPECT_EQ(mc.out(1, 0).f[0], 1.0f);
    EXPECT_EQ(mc.out(1, 0).u[2], 0u);  // still the zeros IN[-70000] read
}

TEST(ZircInterp, IndirectDestinationAddressesEachLane) {
    zirc_machine mc;
    ASSERT_TRUE(mc.load("VERT\nDCL IN[0]\nDCL TEMP[0..3]\nDCL ADDR[0]\nDCL OUT[0], GENERIC[0]\n"
                        "MOV TEMP[0], IN[0].yyyy\nMOV TEMP[1], IN[0].yyyy\nMOV TEMP[2], IN[0].yyyy\nMOV TEMP[3], IN[0].yyyy\n"
                        "UARL ADDR[0].x, IN[0].xxxx\nMOV_SAT TEMP[ADDR[0].x].x, IN[0].zzzz\n"
                        "ADD OUT[0].x, TEMP[0].xxxx, TEMP[1].xxxx\nADD OUT[0].x, OUT[0].xxxx, TEMP[2].xxxx\n"
                        "ADD OUT[0].x, OUT[0].xxxx, TEMP[3].xxxx\nEND"));
    // Lane l writes register 3 - l: every lane sees 1.0 (saturated 2.0) in one register of four.
    mc.input_channel(0, 0, 3, 2, 1, 0);
    mc.input_channel(0, 1, 0, 0, 0, 0);
    mc.input_channel(0, 2, fb(2.0f), fb(2.0f), fb(2.0f), fb(2.0f));
    mc.run();
    for (int l = 0; l < 4; ++l) {
        EXPECT_EQ(mc.out(0, 0).f[l], 1.0f) << l;
        for (int r = 0; r < 4; ++r) EXPECT_EQ(mc.temp(r, 0).f[l], r == 3 - l ? 1.0f : 0.0f) << "lane " << l << " TEMP[" << r << "]";
    }
}

// Indirect constant reads with the offsets in a temporary or an address register and a fixed
// buffer: each lane reads the register its own offset names, one register for all lanes when
// the offsets agree, and 0 outside the buffer.
TEST(ZircInterp, IndirectConstantReadsByLane) {
    zirc_machine mc;
    ASSERT_TRUE(mc.load("VERT\nDCL CONST[0..3]\nDCL TEMP[0..1]\nDCL ADDR[0]\nDCL OUT[0..2], GENERIC[0]\n"
                        "MOV OUT[0], CONST[TEMP[1].y+1]\nMOV OUT[1], CONST[3][ADDR[0].x]\nMOV OUT[2], CONST[TEMP[1].x].zzzz\nEND"));
    const float buf0[3][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
    const float buf3[2][4] = {{-1, -2, -3, -4}, {-5, -6, -7, -8}};
    const void *buffers[32] = {buf0, nullptr, nullptr, buf3};
    uint32_t sizes[32] = {sizeof buf0, 0, 0, sizeof buf3};
    zirc_interp_set_constants(mc.m, buffers, sizes);
    const int32_t by_lane[4] = {0, 1, 2, 100}, address[4] = {1, 0, 1, 0};
    for (int l = 0; l < 4; ++l) {
        mc.temp(1, 0).i[l] = by_lane[l];
        mc.temp(1, 1).i[l] = 1;
        mc.m->temps[ZIRC_INTERP_TEMP_ADDRESS].c[0].i[l] = address[l];
    }
    mc.run();
    for (int l = 0; l < 4; ++l) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(mc.out(0, c).f[l], buf0[2][c]) << "lane " << l;
            EXPECT_EQ(mc.out(1, c).f[l], buf3[address[l]][c]) << "lane " << l;
        }
        EXPECT_EQ(mc.out(2, 0).f[l], by_lane[l] < 3 ? buf0[by_lane[l]][2] : 0.0f) << "lane " << l;
    }
}

TEST(ZircInterp, IndirectReadOutsideExecMaskUsesIndexZero) {
    zirc_machine mc;
    ASSERT_TRUE(mc.load("VERT\nDCL IN[0]\nDCL TEMP[0..2]\nDCL ADDR[0]\nDCL OUT[0], GENERIC[0]\n"
                        "MOV TEMP[0], IN[0].xxxx\nMOV TEMP[2], IN[0].yyyy\nARL ADDR[0].x, IN[0].zzzz\n"
                        "IF IN[0].wwww\nMOV OUT[0], TEMP[ADDR[0].x]\nENDIF\nEND"));
    mc.input_channel(0, 0, fb(10), fb(10), fb(10), fb(10));
    mc.input_channel(0, 1, fb(20), fb(20), fb(20), fb(20));
    mc.input_channel(0, 2, fb(2), fb(2), fb(2), fb(2));
    mc.input_channel(0, 3, fb(1), fb(0), fb(1), fb(0));
    for (int l = 0; l < 4; ++l) mc.out(0, 0).u[l] = 0;
    mc.run();
    EXPECT_EQ(mc.out(0, 0).f[0], 20.0f);
    EXPECT_EQ(mc.out(0, 0).u[1], 0u);  // masked: unchanged
    EXPECT_EQ(mc.out(0, 0).f[2], 20.0f);
}

TEST(ZircInterp, NullFileSystemValuesAndOverlap) {
    zirc_machine mc;
    ASSERT_TRUE(mc.load("VERT\nDCL SV[0], INSTANCEID\nDCL OUT[0], GENERIC[0]\nMOV NULL[0], SV[0]\n"
                        "MOV OUT[0], SV[0].yxzw\nEND"));
    mc.run();  // applies the declaration
    const uint32_t slot = mc.m->system_value_slot[ZIRC_SEMANTIC_INSTANCEID];
    for (int l = 0; l < 4; ++l) mc.m->system_values[slot].u[l] = 100u + l;
    mc.run();
    EXPECT_EQ(mc.out(0, 0).u[2], 102u);  // the swizzle does not apply to system values
    EXPECT_EQ(mc.out(0, 1).u[2], 102u);

    bool ok = false;
    auto t = zirc_test_assemble("FRAG\nMOV TEMP[0], TEMP[0].yxwz", &ok);
    zirc_parser p;
    zirc_parse_init(&p, t.data());
    zirc_parse_next(&p);
    EXPECT_TRUE(zirc_check_channel_overlap(&p.item.insn));
    t = zirc_test_assemble("FRAG\nMOV TEMP[0], TEMP[0].xyzw", &ok);
    zirc_parse_init(&p, t.data());
    zirc_parse_next(&p);
    EXPECT_FALSE(zirc_check_channel_overlap(&p.item.insn));
    t = zirc_test_assemble("FRAG\nMOV TEMP[0].x, TEMP[0].yyyy", &ok);
    zirc_parse_init(&p, t.data());
    zirc_parse_next(&p);
    EXPECT_FALSE(zirc_check_channel_overlap(&p.item.insn));
}

// ---- flow control ----

TEST(ZircInterp, IfElseConditions) {
    zirc_machine mc;
    ASSERT_TRUE(mc.load("VERT\nDCL IN[0]\nDCL OUT[0], GENERIC[0]\nIMM[0] FLT32 {1, 2, 0, 0}\n"
                        "IF IN[0].xxxx\nMOV OUT[0].x, IMM[0].xxxx\nELSE\nMOV OUT[0].x, IMM[0].yyyy\nENDIF\n"
                        "UIF IN[0].yyyy\nMOV OUT[0].y, IMM[0].xxxx\nELSE\nMOV OUT[0].y, IMM[0].yyyy\nENDIF\nEND"));
    mc.input_channel(0, 0, fb(__builtin_nanf("")), fb(-0.0f), fb(0.0f), fb(3));
    mc.input_channel(0, 1, ib(INT_MIN), 0, 1, 0);
    mc.run();
    EXPECT_EQ(mc.out(0, 0).f[0], 1.0f);
    EXPECT_EQ(mc.out(0, 0).f[1], 2.0f);
    EXPECT_EQ(mc.out(0, 0).f[2], 2.0f);
    EXPECT_EQ(mc.out(0, 0).f[3], 1.0f);
    EXPECT_EQ(mc.out(0, 1).f[0], 1.0f);
    EXPECT_EQ(mc.out(0, 1).f[1], 2.0f);
    EXPECT_EQ(mc.out(0, 1).f[2], 1.0f);
}

TEST(ZircInterp, DivergentLoopWithBreakAndContinue) {
    // Lane l counts to IN.x[l] (1, 3, 0, 5); odd counter values are skipped with CONT.
    zirc_machine mc;
    ASSERT_TRUE(mc.load("VERT\nDCL IN[0]\nDCL TEMP[0..1]\nDCL OUT[0], GENERIC[0]\nIMM[0] FLT32 {1, 2, 0, 0}\n"
                        "MOV TEMP[0], IMM[0].zzzz\nMOV OUT[0], IMM[0].zzzz\n"
                        "BGNLOOP\n"
                        "  SGE TEMP[1].x, TEMP[0].xxxx, IN[0].xxxx\n"
                        "  IF TEMP[1].xxxx\n    BRK\n  ENDIF\n"
                        "  ADD TEMP[0].x, TEMP[0].xxxx, IMM[0].xxxx\n"
                        "  ADD OUT[0].x, OUT[0].xxxx, IMM[0].xxxx\n"
                        "  FRC TEMP[1].y, TEMP[0].xxxx\n"
                        "  MUL TEMP[1].y, TEMP[0].xxxx, IMM[0].yyyy\n"
                        "  SLT TEMP[1].z, OUT[0].xxxx, IMM[0].yyyy\n"
                        "  IF TEMP[1].zzzz\n    CONT\n  ENDIF\n"
                        "  ADD OUT[0].y, OUT[0].yyyy, IMM[0].xxxx\n"
                        "ENDLOOP\nEND"));
    mc.input_channel(0, 0, fb(1), fb(3), fb(0), fb(5));
    mc.run();
    const float iterations[4] = {1, 3, 0, 5};
    for (int l = 0; l < 4; ++l) {
        EXPECT_EQ(mc.out(0, 0).f[l], iterations[l]) << l;
        EXPECT_EQ(mc.out(0, 1).f[l], iterations[l] > 1 ? iterations[l] - 1 : 0) << l;
    }
    EXPECT_EQ(mc.m->loop_stack.depth, 0);
    EXPECT_EQ(mc.m->loop_mask, 0xFu);
}

TEST(ZircInterp, BreakcOutsideExecMask) {
    zirc_machine mc;
    ASSERT_TRUE(mc.load("VERT\nDCL IN[0]\nDCL OUT[0], GENERIC[0]\nIMM[0] FLT32 {1, 3, 0, 0}\n"
                        "IMM[1] UINT32 {1, 0, 0, 0}\nMOV OUT[0], IMM[0].zzzz\n"
                        "BGNLOOP\n  ADD OUT[0].x, OUT[0].xxxx, IMM[0].xxxx\n  SGE OUT[0].y, OUT[0].xxxx, IMM[0].yyyy\n"
                        "  IF OUT[0].yyyy\n    BRK\n  ENDIF\n"
                        "  IF IN[0].xxxx\n    BREAKC IMM[1].xxxx\n  ENDIF\nENDLOOP\nEND"));
    mc.input_channel(0, 0, fb(1), fb(0), fb(0), fb(1));
    mc.run();
    EXPECT_EQ(mc.out(0, 0).f[0], 1.0f);
    EXPECT_EQ(mc.out(0, 0).f[1], 3.0f);
    EXPECT_EQ(mc.out(0, 0).f[2], 3.0f);
    EXPECT_EQ(mc.out(0, 0).f[3], 1.0f);
}

TEST(ZircInterp, SwitchFallThroughAndBreakInIf) {
    zirc_machine mc;
    ASSERT_TRUE(mc.load("VERT\nDCL IN[0]\nDCL OUT[0], GENERIC[0]\nIMM[0] UINT32 {0, 1, 2, 3}\n"
                        "IMM[1] FLT32 {1, 0, 0, 0}\n"
                        "MOV OUT[0], IMM[1].yyyy\n"
                        "SWITCH IN[0].xxxx\n"
                        "CASE IMM[0].xxxx\n  MOV OUT[0].x, IMM[1].xxxx\n"          // no BRK: falls through
                        "CASE IMM[0].yyyy\n  MOV OUT[0].y, IMM[1].xxxx\n"
                        "  IF IN[0].yyyy\n    BRK\n  ENDIF\n"
                        "  MOV OUT[0].z, IMM[1].xxxx\n  BRK\n"
                        "DEFAULT\n  MOV OUT[0].w, IMM[1].xxxx\n  BRK\n"
                        "ENDSWITCH\nEND"));
    // Lanes: selector 0, 1, 1, 7; lane 2 takes the IF, so the BRK stops lanes 1 and 2 both.
    mc.input_channel(0, 0, 0, 1, 1, 7);
    mc.input_channel(0, 1, 0, 0, fb(1), 0);
    mc.run();
    const float x[4] = {1, 0, 0, 0}, y[4] = {1, 1, 1, 0}, z[4] = {0, 0, 0, 0}, w[4] = {0, 0, 0, 1};
    for (int l = 0; l < 4; ++l) {
        EXPECT_EQ(mc.out(0, 0).f[l], x[l]) << l;
        EXPECT_EQ(mc.out(0, 1).f[l], y[l]) << l;
        EXPECT_EQ(mc.out(0, 2).f[l], z[l]) << l;
        EXPECT_EQ(mc.out(0, 3).f[l], w[l]) << l;
    }

    zirc_machine none;
    ASSERT_TRUE(none.load("VERT\nDCL OUT[0], GENERIC[0]\nIMM[0] UINT32 {5, 0, 0, 0}\nIMM[1] FLT32 {1, 2, 0, 0}\n"
                          "MOV OUT[0], IMM[1].zzzz\nSWITCH IMM[0].xxxx\nCASE IMM[0].yyyy\nMOV OUT[0].x, IMM[1].xxxx\n"
                          "ENDSWITCH\nMOV OUT[0].y, IMM[1].yyyy\nEND"));
    none.run();
    EXPECT_EQ(none.out(0, 0).f[0], 0.0f);
    EXPECT_EQ(none.out(0, 1).f[0], 2.0f);
}

TEST(ZircInterp, CallsAndDivergentReturns) {
    zirc_machine mc;
    ASSERT_TRUE(mc.load("VERT\nDCL IN[0]\nDCL OUT[0], GENERIC[0]\nIMM[0] FLT32 {1, 2, 0, 0}\n"
                        "  0: MOV OUT[0], IMM[0].zzzz\n"
                        "  1: CAL :4\n"
                        "  2: ADD OUT[0].w, OUT[0].wwww, IMM[0].xxxx\n"
                        "  3: END\n"
                        "  4: BGNSUB\n"
                        "  5: MOV OUT[0].x, IMM[0].xxxx\n"
                        "  6: IF IN[0].xxxx\n"
                        "  7: RET\n"
                        "  8: ENDIF\n"
                        "  9: MOV OUT[0].y, IMM[0].xxxx\n"
                        " 10: RET\n"
                        " 11: ENDSUB\n"));
    mc.input_channel(0, 0, fb(1), fb(1), fb(0), fb(0));
    mc.run();
    for (int l = 0; l < 4; ++l) {
        EXPECT_EQ(mc.out(0, 0).f[l], 1.0f);
        EXPECT_EQ(mc.out(0, 1).f[l], l < 2 ? 0.0f : 1.0f) << l;
        EXPECT_EQ(mc.out(0, 3).f[l], 1.0f) << l;  // every lane is back in the caller
    }
    EXPECT_EQ(mc.m->func_mask, 0xFu);
}

TEST(ZircInterp, ReturnFromMainInsideLoopAndNextRunStartsClean) {
    zirc_machine mc;
    ASSERT_TRUE(mc.load("VERT\nDCL OUT[0], GENERIC[0]\nIMM[0] FLT32 {1, 0, 0, 0}\nMOV OUT[0], IMM[0].yyyy\n"
                        "BGNLOOP\nIF IMM[0].xxxx\nADD OUT[0].x, OUT[0].xxxx, IMM[0].xxxx\nRET\nENDIF\nENDLOOP\nEND"));
    mc.run();
    EXPECT_EQ(mc.out(0, 0).f[0], 1.0f);
    EXPECT_EQ(mc.m->cond_stack.depth, 0);
    EXPECT_EQ(mc.m->loop_start_stack.depth, 0);
    mc.run();
    EXPECT_EQ(mc.out(0, 0).f[0], 1.0f);
}

TEST(ZircInterp, KillMasks) {
    zirc_machine mc;
    ASSERT_TRUE(mc.load("FRAG\nDCL TEMP[0]\nIMM[0] FLT32 {0, 1, 0, 0}\nIF IMM[0].xxxx\nKILL\nENDIF\n"
                        "KILL_IF TEMP[0].xxxx\nEND"));
    mc.temp(0, 0).f[0] = -1.0f;
    mc.temp(0, 0).f[1] = 1.0f;
    mc.temp(0, 0).f[2] = -2.0f;
    mc.temp(0, 0).f[3] = -0.0f;
    EXPECT_EQ(mc.run(), ~0x5u);
    mc.temp(0, 0).f[0] = __builtin_nanf("");
    mc.temp(0, 0).f[2] = 3.0f;
    EXPECT_EQ(mc.run(), ~0u);
}

// ---- geometry output ----

TEST(ZircInterp, GeometryEmitLimits) {
    zirc_machine mc;
    ASSERT_TRUE(mc.load("GEOM\nPROPERTY GS_INPUT_PRIMITIVE POINTS\nPROPERTY GS_OUTPUT_PRIMITIVE POINTS\n"
                        "PROPERTY GS_MAX_OUTPUT_VERTICES 3\nDCL IN[][0], POSITION\nDCL OUT[0], POSITION\n"
                        "DCL OUT[1], GENERIC[0]\nIMM[0] FLT32 {1, 2, 3, 4}\n"
                        "MOV OUT[0], IMM[0].xxxx\nEMIT IMM[0].xxxx\nMOV OUT[0], IMM[0].yyyy\nEMIT IMM[0].xxxx\n"
                        "MOV OUT[0], IMM[0].zzzz\nEMIT IMM[0].xxxx\nMOV OUT[0], IMM[0].wwww\nEMIT IMM[0].xxxx\n"
                        "ENDPRIM IMM[0].xxxx\nENDPRIM IMM[0].xxxx\nMOV OUT[1], OUT[0]\nEMIT IMM[0].xxxx\nEND"));
    uint32_t counts[8] = {};
    zirc_interp_set_primitive_counts(mc.m, counts, 8);
    mc.run();
    EXPECT_EQ(zirc_interp_primitive_index(mc.m), 3u);
    EXPECT_EQ(counts[0], 3u);
    EXPECT_EQ(counts[1], 0u);  // two ENDPRIMs with no EMIT between them
    EXPECT_EQ(counts[2], 1u);
    EXPECT_EQ(mc.m->vertex_output_count, 2u);
    EXPECT_EQ(mc.out(0, 0).f[0], 1.0f);
    EXPECT_EQ(mc.out(2, 0).f[0], 2.0f);
    EXPECT_EQ(mc.out(4, 0).f[0], 3.0f);
    EXPECT_EQ(mc.out(7, 0).f[0], 1.0f);  // a read of OUT[0] does not add output_base
    // Only lane 0 runs in a geometry program.
    EXPECT_EQ(mc.m->exec_mask, 0x1u);

    // A tiny count array: primitives past it are not started and nothing is written past it.
    uint32_t one[1] = {};
    zirc_interp_set_primitive_counts(mc.m, one, 1);
    mc.run();
    EXPECT_EQ(zirc_interp_primitive_index(mc.m), 1u);  // one primitive, counted without a write past the array
    EXPECT_EQ(one[0], 3u);

    // A count array stored directly, as the vertex pipeline does, has the documented 1,024 entries.
    uint32_t direct[ZIRC_INTERP_PRIMITIVE_COUNTS] = {};
    mc.m->primitive_counts = direct;
    mc.m->primitive_count_capacity = 0;
    mc.run();
    EXPECT_EQ(zirc_interp_primitive_index(mc.m), 3u);
    EXPECT_EQ(direct[0], 3u);
}

TEST(ZircInterp, GeometryOutputBufferIsNotOverrun) {
    // Each vertex is 4,000 registers: only three fit the 12,288 of the output buffer.
    ureg_builder *b = ureg_builder_new_plain(ZIRC_PROCESSOR_GEOMETRY);
    ureg_set_property(b, ZIRC_PROPERTY_GS_MAX_OUTPUT_VERTICES, 100);
    const ureg_dst_ref out = ureg_declare_output_array(b, ZIRC_SEMANTIC_GENERIC, 0, 1, 4000);
    const ureg_src_ref one = ureg_imm1f(b, 1.0f);
    for (int v = 0; v < 4; ++v) {
        ureg_MOV(b, ureg_dst_ref_make(ZIRC_FILE_OUTPUT, 3999), one);
        ureg_add_instruction(b, ZIRC_OPCODE_EMIT, nullptr, 0, &one, 1);
    }
    (void)out;
    ureg_put_end(b);
    const zirc_token *tokens = ureg_finalize(b);
    ASSERT_NE(tokens, nullptr);
    zirc_interp *m = zirc_interp_new();
    zirc_interp_bind_program(m, tokens, nullptr);
    uint32_t counts[4] = {};
    zirc_interp_set_primitive_counts(m, counts, 4);
    for (int run = 0; run < 2; ++run) zirc_interp_run(m);
    EXPECT_EQ(m->vertex_output_count, 4000u);
    EXPECT_EQ(counts[0], 3u);
    EXPECT_EQ(zirc_interp_output_base(m), 12000u);
    zirc_interp_free(m);
    ureg_builder_free(b);
}

// ---- fragment inputs ----

TEST(ZircInterp, FragmentInterpolationAndFace) {
    zirc_machine mc;
    ASSERT_TRUE(mc.load("FRAG\nDCL IN[0], GENERIC[0], CONSTANT\nDCL IN[1], GENERIC[1], LINEAR\n"
                        "DCL IN[2], GENERIC[2], PERSPECTIVE\nDCL IN[3], COLOR, COLOR\nDCL IN[4], FACE, CONSTANT\nEND"));
    zirc_plane_coef coefs[5];
    for (auto &c : coefs)
        for (int ch = 0; ch < 4; ++ch) {
            c.a0[ch] = 1.0f;
            c.dadx[ch] = 2.0f;
            c.dady[ch] = 4.0f;
        }
    zirc_interp_set_plane_coefs(mc.m, coefs, 5);
    for (int l = 0; l < 4; ++l) {
        mc.m->quad_pos.c[0].f[l] = 10.0f + (l & 1);
        mc.m->quad_pos.c[1].f[l] = 20.0f + (l >> 1);
        mc.m->quad_pos.c[3].f[l] = 2.0f;
    }
    mc.m->face = -1.0f;
    mc.run();
    const float linear[4] = {101, 103, 105, 107};
    for (int l = 0; l < 4; ++l) {
        EXPECT_EQ(mc.m->inputs[0].c[2].f[l], 1.0f);
        EXPECT_EQ(mc.m->inputs[1].c[2].f[l], linear[l]);
        EXPECT_EQ(mc.m->inputs[2].c[2].f[l], linear[l] / 2.0f);
        EXPECT_EQ(mc.m->inputs[3].c[0].f[l], linear[l] / 2.0f);
        EXPECT_EQ(mc.m->inputs[4].c[0].f[l], -1.0f);
    }
    mc.m->flat_color_interp = 1;
    mc.run();
    EXPECT_EQ(mc.m->inputs[3].c[0].f[3], 1.0f);
    // Fewer plane records than inputs: the others are left alone, nothing is read past them.
    zirc_interp_set_plane_coefs(mc.m, coefs, 1);
    mc.m->inputs[2].c[0].f[0] = 42.0f;
    mc.run();
    EXPECT_EQ(mc.m->inputs[2].c[0].f[0], 42.0f);
}

// Two quads run as a pair on a machine and its twin, and four quads run as two pairs (the
// twin's twin and its twin), give each quad's single-run results bit for bit: inputs,
// constants, kills, derivatives, merged and folded instructions, the transcendentals (their
// pair forms on eight lanes where the processor has AVX2) at the edges of their paths, and
// flow control that the quads take alike or apart (a branch on a constant, a branch and a
// loop on inputs that differ between the quads). The twins follow new constants and a new
// program.
TEST(ZircInterp, PairedRunsShadeAsSingleRuns) {
    const char *const programs[] = {
        "FRAG\nDCL IN[0], GENERIC[0], PERSPECTIVE\nDCL IN[1], COLOR, COLOR\nDCL OUT[0], COLOR\nDCL CONST[0..1]\n"
        "DCL TEMP[0..3]\nIMM[0] FLT32 {0.5, 16.0, 0.0, 1.0}\n"
        "DP3 TEMP[0].x, IN[0], IN[0]\nRSQ TEMP[0].x, TEMP[0].xxxx\nMUL TEMP[1].xyz, IN[0], TEMP[0].xxxx\n"
        "DP3 TEMP[2].x, TEMP[1], CONST[0]\nMAX TEMP[2].x, TEMP[2].xxxx, IMM[0].zzzz\n"
        "POW TEMP[2].y, TEMP[2].xxxx, IMM[0].yyyy\nMUL TEMP[3], IN[1], CONST[1].xxxx\n"
        "MAD TEMP[3], TEMP[3], TEMP[2].xxxx, TEMP[2].yyyy\nDDX TEMP[0].y, IN[0].xxxx\nDDY TEMP[0].z, IN[0].yyyy\n"
        "ADD TEMP[3].xy, TEMP[3], TEMP[0].yzzz\nADD TEMP[0].w, IN[0].zzzz, -IMM[0].xxxx\nKILL_IF TEMP[0].wwww\n"
        "MOV OUT[0].xyz, TEMP[3]\nMOV OUT[0].w, IMM[0].wwww\nEND",
        "FRAG\nDCL IN[0], GENERIC[0], LINEAR\nDCL OUT[0], COLOR\nDCL CONST[0]\nDCL TEMP[0]\n"
        "FRC TEMP[0], IN[0]\nMUL OUT[0], TEMP[0], CONST[0]\nEND",
        // Uniform: the quads step together through the branch.
        "FRAG\nDCL IN[0], GENERIC[0], PERSPECTIVE\nDCL OUT[0], COLOR\nDCL CONST[0..1]\nDCL TEMP[0..1]\n"
        "IMM[0] FLT32 {1.0, 0.0, 0.0, 0.0}\nMUL TEMP[0], IN[0], CONST[0]\nIF CONST[1].xxxx\n"
        "ADD TEMP[0], TEMP[0], IMM[0].xxxx\nELSE\nMUL TEMP[0], TEMP[0], TEMP[0]\nENDIF\nMOV OUT[0], TEMP[0]\nEND",
        // Apart: the first quad's lanes skip the branch, the second's take it; the loop runs
        // until a count that depends on the position.
        "FRAG\nDCL IN[0], GENERIC[0], PERSPECTIVE\nDCL OUT[0], COLOR\nDCL TEMP[0..2]\n"
        "IMM[0] FLT32 {1.0, 0.25, 8.0, 0.0}\nSLT TEMP[1].x, IMM[0].yyyy, IN[0].xxxx\nMOV TEMP[0], IN[0]\n"
        "IF TEMP[1].xxxx\nMUL TEMP[0], TEMP[0], IN[0].yyyy\nKILL\nENDIF\nMOV TEMP[2].x, IMM[0].wwww\n"
        "MUL TEMP[2].y, IN[0].xxxx, IMM[0].zzzz\n"
        "BGNLOOP\nADD TEMP[2].x, TEMP[2].xxxx, IMM[0].xxxx\nMAD TEMP[0], TEMP[0], IMM[0].yyyy, IN[0]\n"
        "SGE TEMP[1].y, TEMP[2].xxxx, TEMP[2].yyyy\nBREAKC TEMP[1].yyyy\nSGE TEMP[1].z, TEMP[2].xxxx, IMM[0].zzzz\n"
        "BREAKC TEMP[1].zzzz\nENDLOOP\nMOV OUT[0], TEMP[0]\nEND",
        // A plain ADD and MUL of one channel with trailing MOVs on two NaNs of other payloads in
        // round 1 (y and z): the result has the first source's.
        "FRAG\nDCL IN[0], GENERIC[0], PERSPECTIVE\nDCL OUT[0], COLOR\nDCL OUT[1], GENERIC[0]\nDCL CONST[0..3]\n"
        "DCL TEMP[0..2]\nMAD TEMP[0], IN[0], CONST[2], CONST[3]\nMOV TEMP[1], IN[0]\nMOV TEMP[2], IN[0]\n"
        "ADD TEMP[1].x, TEMP[0].yyyy, TEMP[0].zzzz\nMOV OUT[0], TEMP[1]\nMUL TEMP[2].y, TEMP[0].zzzz, TEMP[0].yyyy\n"
        "MOV OUT[1], TEMP[2]\nEND",
        // EX2, LG2 and POW of one channel, a pow's LG2, MUL and EX2, and the same in two
        // channels with a trailing MOV, on values from the position scaled and offset by
        // constants: NaN payloads, infinities, subnormals and exp2's window edges in round 1.
        "FRAG\nDCL IN[0], GENERIC[0], PERSPECTIVE\nDCL OUT[0], COLOR\nDCL OUT[1], GENERIC[0]\nDCL CONST[0..3]\n"
        "DCL TEMP[0..4]\nMAD TEMP[0], IN[0], CONST[2], CONST[3]\nEX2 TEMP[1].x, TEMP[0].xxxx\n"
        "LG2 TEMP[1].y, TEMP[0].yyyy\nPOW TEMP[1].z, TEMP[0].zzzz, TEMP[0].wwww\nLG2 TEMP[2].x, TEMP[0].wwww\n"
        "MUL TEMP[2].x, TEMP[2].xxxx, TEMP[0].zzzz\nEX2 TEMP[1].w, TEMP[2].xxxx\nLG2 TEMP[3].xy, TEMP[0].xxxx\n"
        "MUL TEMP[3].z, TEMP[0].yyyy, TEMP[3].yyyy\nEX2 TEMP[4].yw, TEMP[3].zzzz\nMOV TEMP[2].yzw, TEMP[4].wyww\n"
        "MOV OUT[0], TEMP[1]\nMOV OUT[1], TEMP[2]\nEND",
        // SIN and COS of one channel and of two with a trailing MOV, on the same values: lanes
        // past the double-precision reduction (and infinities, NaNs) beside lanes inside it.
        "FRAG\nDCL IN[0], GENERIC[0], PERSPECTIVE\nDCL OUT[0], COLOR\nDCL OUT[1], GENERIC[0]\nDCL CONST[0..3]\n"
        "DCL TEMP[0..3]\nIMM[0] FLT32 {1e7, 0.0, 0.0, 0.0}\nMAD TEMP[0], IN[0], CONST[2], CONST[3]\n"
        "SIN TEMP[1].x, TEMP[0].xxxx\nCOS TEMP[1].y, TEMP[0].yyyy\nMUL TEMP[3].x, TEMP[0].zzzz, IMM[0].xxxx\n"
        "SIN TEMP[1].z, TEMP[3].xxxx\nCOS TEMP[1].w, TEMP[0].wwww\nSIN TEMP[2].xy, TEMP[0].zzzz\n"
        "MOV TEMP[2].zw, TEMP[1].xxxy\nMOV OUT[0], TEMP[1]\nMOV OUT[1], TEMP[2]\nEND",
        // ASIN, ACOS, ATAN, ATAN2 and TAN of one channel, ATAN2 of two with a trailing MOV.
        "FRAG\nDCL IN[0], GENERIC[0], PERSPECTIVE\nDCL OUT[0], COLOR\nDCL OUT[1], GENERIC[0]\nDCL CONST[0..3]\n"
        "DCL TEMP[0..3]\nMAD TEMP[0], IN[0], CONST[2], CONST[3]\nASIN TEMP[1].x, TEMP[0].xxxx\n"
        "ACOS TEMP[1].y, TEMP[0].yyyy\nATAN TEMP[1].z, TEMP[0].zzzz\nATAN2 TEMP[1].w, TEMP[0].wwww, TEMP[0].xxxx\n"
        "ATAN2 TEMP[2].xy, TEMP[0].yyyy, TEMP[0].zzzz\nTAN TEMP[2].w, TEMP[0].xxxx\nMOV TEMP[2].z, TEMP[1].xxxy\n"
        "MOV OUT[0], TEMP[1]\nMOV OUT[1], TEMP[2]\nEND",
    };
    shading_constants constants;
    float (&consts)[4][4] = constants.values;
    const void *const *const buffers = constants.buffers;
    const uint32_t *const sizes = constants.sizes;
    const zirc_plane_coef *const coefs = constants.planes;
    const auto place = [](zirc_interp *m, float x, float y) {
        for (int l = 0; l < 4; ++l) {
            m->quad_pos.c[0].f[l] = x + static_cast<float>(l & 1);
            m->quad_pos.c[1].f[l] = y + static_cast<float>(l >> 1);
            m->quad_pos.c[3].f[l] = 1.0f + 0.01f * (x + static_cast<float>(l));
        }
        m->face = 1.0f;
    };
    const float at[4][2] = {{4.0f, 6.0f}, {30.0f, 2.0f}, {12.0f, 40.0f}, {0.0f, 18.0f}};
    zirc_machine mc;
    zirc_interp *m = mc.m;
    zirc_interp_set_plane_coefs(m, coefs, 2);
    zirc_interp_set_constants(m, buffers, sizes);
    // With AVX2 the pairs' transcendentals take their eight-lane forms; without it, their
    // four-lane ones (the binds after the reset choose them).
    for (const util_cpuid_source *cpu : {util_native_cpuid_source(), featureless_cpuid_source()}) {
        util_cpu_features_reset_for_testing(cpu);
        SCOPED_TRACE(cpu == featureless_cpuid_source() ? "featureless" : "native");
        for (const char *program : programs) {
            ASSERT_TRUE(mc.load(program));
            for (int round = 0; round < 2; ++round) {
                if (round == 1) {  // new contents in the same buffer, announced with set_constants
                    consts[0][1] = -0.25f;
                    consts[1][0] = 3.0f;
                    const uint32_t scales[4] = {0u, fb(1e-39f), 0u, fb(-1e30f)};
                    const uint32_t offsets[4] = {fb(-160.25f), 0x7FA00001u, 0xFFC00002u, fb(__builtin_inff())};
                    std::memcpy(consts[2], scales, sizeof scales);
                    std::memcpy(consts[3], offsets, sizeof offsets);
                    zirc_interp_set_constants(m, buffers, sizes);
                }
                uint32_t single[4][4][4], single_second[4][4][4], single_alive[4];
                for (int q = 0; q < 4; ++q) {
                    place(m, at[q][0], at[q][1]);
                    single_alive[q] = zirc_interp_run(m);
                    std::memcpy(single[q], &m->outputs[0], sizeof single[q]);
                    std::memcpy(single_second[q], &m->outputs[1], sizeof single_second[q]);
                }
                zirc_interp *twin = zirc_interp_twin(m);
                ASSERT_NE(twin, nullptr) << program;
                place(m, at[0][0], at[0][1]);
                place(twin, at[1][0], at[1][1]);
                uint32_t alive[2];
                zirc_interp_run_pair(m, twin, alive);
                EXPECT_EQ(alive[0], single_alive[0]);
                EXPECT_EQ(alive[1], single_alive[1]);
                // The first and last programs kill one quad's pixels and keep the other's.
                if (program == programs[0] || program == programs[3]) {
                    EXPECT_NE(single_alive[0] & 0xF, single_alive[1] & 0xF);
                }
                EXPECT_EQ(std::memcmp(single[0], &m->outputs[0], sizeof single[0]), 0) << program << " round " << round;
                EXPECT_EQ(std::memcmp(single[1], &twin->outputs[0], sizeof single[1]), 0) << program << " round " << round;
                EXPECT_EQ(std::memcmp(single_second[1], &twin->outputs[1], sizeof single_second[1]), 0)
                    << program << " round " << round;
                zirc_interp *const third = zirc_interp_twin(twin);
                ASSERT_NE(third, nullptr) << program;
                zirc_interp *const fourth = zirc_interp_twin(third);
                ASSERT_NE(fourth, nullptr) << program;
                zirc_interp *const ms[4] = {m, twin, third, fourth};
                for (int q = 0; q < 4; ++q) place(ms[q], at[q][0], at[q][1]);
                uint32_t alive4[4];
                zirc_interp_run_pairs(ms, alive4);
                for (int q = 0; q < 4; ++q) {
                    EXPECT_EQ(alive4[q], single_alive[q]) << program << " quad " << q;
                    EXPECT_EQ(std::memcmp(single[q], &ms[q]->outputs[0], sizeof single[q]), 0)
                        << program << " round " << round << " quad " << q << " of four";
                    EXPECT_EQ(std::memcmp(single_second[q], &ms[q]->outputs[1], sizeof single_second[q]), 0)
                        << program << " round " << round << " quad " << q << " of four";
                }
            }
        }
    }
    util_cpu_features_reset_for_testing(util_native_cpuid_source());
}

// Four machines on a straight program step through one compact record per instruction for the
// four (the plain and direct handlers of the common float operations): each gives the bits a
// single run gives, for every such operation at one to four channels, sources read as they are,
// with modifiers, swizzled from the destination itself, from inputs, constants, immediates and
// values computed once from constants, results into temporaries and outputs, and the sequences
// pow lowers to, with and without AVX2; in round 1 NaN payloads, infinities, subnormals and
// zeros of both signs. Each program reads only channels it wrote. Binding the next program (a
// new bind of every machine) makes the records again.
TEST(ZircInterp, FourMachineStraightRunsGiveTheSingleRunsBits) {
    const char *const head =
        "FRAG\nDCL IN[0], GENERIC[0], PERSPECTIVE\nDCL IN[1], GENERIC[1], PERSPECTIVE\nDCL OUT[0], COLOR\n"
        "DCL OUT[1], GENERIC[0]\nDCL OUT[2], GENERIC[1]\nDCL CONST[0..3]\nDCL TEMP[0..7]\n"
        "IMM[0] FLT32 {0.5, -2.0, 0.0, 1.0}\nMOV OUT[0], IMM[0].zzzz\nMOV OUT[1], IMM[0].zzzz\nMOV OUT[2], IMM[0].zzzz\n"
        "MAD TEMP[0], IN[0], CONST[2], CONST[3]\n";
    const char *const bodies[] = {
        // A light's normalize, dot and scale: direct ADD of three channels with a negated
        // source, DP3 and RSQ of one, plain MUL of three by a replicated channel.
        "ADD TEMP[1].xyz, CONST[0].xyzz, -TEMP[0].xyzz\nDP3 TEMP[2].x, TEMP[1].xyzz, TEMP[1].xyzz\n"
        "RSQ TEMP[2].x, TEMP[2].xxxx\nMUL TEMP[1].xyz, TEMP[1].xyzz, TEMP[2].xxxx\n"
        "DP3 TEMP[3].x, IN[1].xyzz, TEMP[1].xyzz\nMAX TEMP[3].x, TEMP[3].xxxx, IMM[0].zzzz\n"
        "MAD TEMP[4].xyz, TEMP[1].xyzz, TEMP[3].xxxx, IN[1].xyzz\nMOV OUT[0].xyz, TEMP[4]\nMOV OUT[1].xyz, TEMP[1]\n"
        "MOV OUT[2].x, TEMP[2]\n",
        // Every channel count of the plain operations, a source swizzled from the destination.
        "MUL TEMP[1], TEMP[0].wzyx, TEMP[0]\nADD TEMP[2].xy, TEMP[1].yxxx, IN[1]\nSUB TEMP[2].zw, TEMP[0], IMM[0].xxxy\n"
        "MIN TEMP[3].xyz, TEMP[0], IN[1].zyxw\nMAX TEMP[3].w, TEMP[1].xxxx, TEMP[0].wwww\n"
        "MAD TEMP[4].xy, TEMP[0].zwxy, TEMP[1], TEMP[2]\nDP4 TEMP[4].zw, TEMP[0], TEMP[1]\n"
        "RCP TEMP[5].xyz, TEMP[0].yyyy\nSQRT TEMP[5].w, TEMP[0].zzzz\nMOV TEMP[6].yzw, TEMP[0].xxyz\n"
        "MOV TEMP[6].x, TEMP[5].wwww\nADD TEMP[7], TEMP[3], TEMP[4]\nMOV OUT[0], TEMP[7]\nMOV OUT[1], TEMP[5]\n"
        "MOV OUT[2], TEMP[6]\n",
        // The direct forms: absolute values and negations at each channel count, straight into
        // outputs.
        "ADD OUT[0], |TEMP[0]|, -IN[1]\nSUB TEMP[1].x, -TEMP[0].yyyy, |IN[1].xxxx|\nMUL TEMP[1].yz, -|TEMP[0]|, IN[1]\n"
        "MAD TEMP[1].w, -TEMP[0].xxxx, IN[1].wwww, -IMM[0].yyyy\nMIN TEMP[2].xyz, -TEMP[0], |IN[1]|\n"
        "MAX TEMP[2].w, |TEMP[0].zzzz|, -IMM[0].wwww\nMOV TEMP[3], -TEMP[0].yzwx\nMOV TEMP[4].xy, |TEMP[0]|\n"
        "MOV TEMP[4].zw, -|IN[1].xxyy|\nMOV OUT[1], TEMP[1]\nADD OUT[2], TEMP[2], TEMP[3]\nMOV OUT[0].xy, TEMP[4].zwzw\n",
        // Every operand in the temporaries (each machine's one region start for all of them),
        // the destination also a source, swizzled and with modifiers, at each channel count.
        "MOV TEMP[1], TEMP[0].yzwx\nMUL TEMP[1].xyz, TEMP[1].zxyy, TEMP[1]\nADD TEMP[1].w, TEMP[1].xxxx, -TEMP[0].wwww\n"
        "SUB TEMP[2], |TEMP[1]|, -TEMP[0].wzyx\nMAD TEMP[2].xy, TEMP[2].yxxx, TEMP[1], TEMP[2]\n"
        "MAD TEMP[2].zw, -TEMP[2], |TEMP[1].xxyy|, TEMP[0]\nMIN TEMP[3].xyz, TEMP[2], -TEMP[1].zyxw\n"
        "MAX TEMP[3].w, TEMP[3].xxxx, TEMP[2].wwww\nDP3 TEMP[3].y, TEMP[3], TEMP[3].zxyw\nDP4 TEMP[4], TEMP[3], TEMP[2]\n"
        "RSQ TEMP[4].x, TEMP[4].xxxx\nRCP TEMP[4].yz, TEMP[4].wwww\nSQRT TEMP[4].w, TEMP[1].wwww\n"
        "MOV TEMP[5].xy, -|TEMP[4].zwzw|\nMUL TEMP[5].zw, TEMP[5].xxyy, TEMP[4]\nADD TEMP[5].x, TEMP[5].wwww, TEMP[5]\n"
        "MOV OUT[0], TEMP[3]\nMOV OUT[1], TEMP[4]\nMOV OUT[2], TEMP[5]\n",
        // Normalisations (a dot product, the RSQ of its channel and a MUL by the root, done by
        // one record): DP3 and DP4, the root the MUL's second and first source, one to four
        // channels, the RSQ in place and apart, the MUL's other source the register the dot
        // product and the root were just stored in, its destination one of its sources; and
        // a MUL of the root by itself, which stays three records.
        "MOV TEMP[1], TEMP[0].wzyx\nMOV TEMP[3], TEMP[0].yxwz\nMOV TEMP[5], TEMP[1]\nMOV TEMP[6], TEMP[0]\n"
        "DP3 TEMP[2].x, TEMP[1], TEMP[1]\nRSQ TEMP[2].x, TEMP[2].xxxx\nMUL TEMP[1].xyz, TEMP[1], TEMP[2].xxxx\n"
        "DP4 TEMP[3].y, TEMP[0], TEMP[1]\nRSQ TEMP[3].w, TEMP[3].yyyy\nMUL TEMP[4], TEMP[3].wwww, TEMP[3]\n"
        "DP3 TEMP[5].z, TEMP[0].xyzz, TEMP[4]\nRSQ TEMP[5].x, TEMP[5].zzzz\nMUL TEMP[5].y, TEMP[4].xxxx, TEMP[5].xxxx\n"
        "DP3 TEMP[6].w, TEMP[4], TEMP[4]\nRSQ TEMP[6].w, TEMP[6].wwww\nMUL TEMP[6].xy, TEMP[6].wwww, TEMP[0].zwzw\n"
        "DP3 TEMP[7].x, TEMP[0], TEMP[0]\nRSQ TEMP[7].y, TEMP[7].xxxx\nMUL TEMP[7].zw, TEMP[7].yyyy, TEMP[7].yyyy\n"
        "ADD OUT[0], TEMP[1], TEMP[4]\nADD OUT[1], TEMP[5], TEMP[6]\nADD OUT[2], TEMP[7], TEMP[3]\n",
        // A light's clamped cosines (a dot product, the MAX of its channel and another one,
        // and a MUL by it, done by one record, or the first two alone): the MAX's other source
        // an immediate, a temporary, the dot product's own channel; the MUL's factor first and
        // second, its other source the register just stored into; and a MAX with the dot
        // product's channel second, which keeps its records.
        "MOV TEMP[1], TEMP[0].yzwx\nMOV TEMP[3], TEMP[0]\nMOV TEMP[5], TEMP[1].wzyx\n"
        "DP3 TEMP[2].x, TEMP[0], TEMP[1]\nMAX TEMP[2].x, TEMP[2].xxxx, IMM[0].zzzz\nMUL TEMP[4].xyz, TEMP[2].xxxx, TEMP[1]\n"
        "MOV TEMP[4].w, TEMP[2].xxxx\nDP4 TEMP[3].z, TEMP[1], TEMP[4]\nMAX TEMP[3].y, TEMP[3].zzzz, TEMP[1].wwww\n"
        "MUL TEMP[3].xw, TEMP[3], TEMP[3].yyyy\nDP3 TEMP[5].w, TEMP[4], TEMP[0]\nMAX TEMP[5].w, TEMP[5].wwww, TEMP[5].wwww\n"
        "DP3 TEMP[6].x, TEMP[1], TEMP[3]\nMAX TEMP[6].y, IMM[0].zzzz, TEMP[6].xxxx\nMUL TEMP[6].zw, TEMP[0], TEMP[6].yyyy\n"
        "ADD OUT[0], TEMP[4], TEMP[3]\nMOV OUT[1], TEMP[5]\nMOV OUT[2], TEMP[6]\n",
        // Vectors made and normalised (an ADD or SUB of three channels, the DP3 of the vector
        // with itself, the RSQ of its channel and a MUL of the vector by the root, done by one
        // record): plain and direct sums and differences with negated and absolute sources
        // from the inputs, immediates and temporaries, the root the MUL's second and first
        // source, the RSQ in place and apart, the MUL storing into the vector and apart, the
        // sum storing into its own source.
        "ADD TEMP[1].xyz, IN[1].xyzz, -TEMP[0].xyzz\nDP3 TEMP[2].x, TEMP[1].xyzz, TEMP[1].xyzz\n"
        "RSQ TEMP[2].y, TEMP[2].xxxx\nMUL TEMP[3].xyz, TEMP[1].xyzz, TEMP[2].yyyy\n"
        "SUB TEMP[4].xyz, TEMP[0].yzww, IMM[0].xyww\nDP3 TEMP[4].w, TEMP[4].xyzz, TEMP[4].xyzz\n"
        "RSQ TEMP[2].z, TEMP[4].wwww\nMUL TEMP[4].xyz, TEMP[2].zzzz, TEMP[4].xyzz\n"
        "ADD TEMP[5].xyz, |TEMP[0].wzyx|, TEMP[3].xyzz\nDP3 TEMP[6].x, TEMP[5].xyzz, TEMP[5].xyzz\n"
        "RSQ TEMP[6].x, TEMP[6].xxxx\nMUL TEMP[5].xyz, TEMP[5].xyzz, TEMP[6].xxxx\n"
        "MOV TEMP[7], TEMP[0].zxyw\nSUB TEMP[7].xyz, -IN[1].zyxx, TEMP[7].xyzz\nDP3 TEMP[7].w, TEMP[7].xyzz, TEMP[7].xyzz\n"
        "RSQ TEMP[7].w, TEMP[7].wwww\nMUL TEMP[7].xyz, TEMP[7].wwww, TEMP[7].xyzz\n"
        "MOV OUT[0].xyz, TEMP[1]\nMOV OUT[0].w, TEMP[2].xxxx\nADD OUT[1].xyz, TEMP[3], TEMP[5]\nMOV OUT[1].w, TEMP[6].xxxx\n"
        "ADD OUT[2], TEMP[4], TEMP[7]\n",
        // A record between a vector's sum and its normalisation: independent of the sum (a
        // SQRT of another register) it runs before the sum, which then makes one record with the
        // normalisation; reading the sum's channels, or storing into one, it keeps its place.
        "ADD TEMP[1].xyz, CONST[0].xyzz, -TEMP[0].xyzz\nSQRT TEMP[3].x, TEMP[0].wwww\nDP3 TEMP[2].z, TEMP[1].xyzz, TEMP[1].xyzz\n"
        "RSQ TEMP[2].y, TEMP[2].zzzz\nMUL TEMP[1].xyz, TEMP[1].xyzz, TEMP[2].yyyy\n"
        "ADD TEMP[4].xyz, TEMP[0].wzyx, TEMP[1].xyzz\nMUL TEMP[3].y, TEMP[4].xxxx, TEMP[0].yyyy\n"
        "DP3 TEMP[5].x, TEMP[4].xyzz, TEMP[4].xyzz\nRSQ TEMP[5].y, TEMP[5].xxxx\nMUL TEMP[4].xyz, TEMP[4].xyzz, TEMP[5].yyyy\n"
        "ADD TEMP[6].xyz, TEMP[0], TEMP[1]\nMUL TEMP[6].x, TEMP[0].wwww, TEMP[0].zzzz\n"
        "DP3 TEMP[7].x, TEMP[6].xyzz, TEMP[6].xyzz\nRSQ TEMP[7].x, TEMP[7].xxxx\nMUL TEMP[6].xyz, TEMP[6].xyzz, TEMP[7].xxxx\n"
        "ADD OUT[2].xyz, TEMP[6], TEMP[1]\nMOV OUT[0].xyz, TEMP[1]\nMOV OUT[0].w, TEMP[3].xxxx\nMOV OUT[1].xyz, TEMP[4]\n"
        "MOV OUT[1].w, TEMP[3].yyyy\nMOV OUT[2].w, TEMP[7].xxxx\n",
        // Sums and normalisations that keep their records: the DP3 or the RSQ storing into the
        // vector (the MUL reads what they stored), a saturated sum, a MUL reading the vector's
        // channels swizzled.
        "ADD TEMP[1].xyz, TEMP[0], IN[1]\nDP3 TEMP[1].x, TEMP[1].xyzz, TEMP[1].xyzz\nRSQ TEMP[2].x, TEMP[1].xxxx\n"
        "MUL TEMP[3].xyz, TEMP[1].xyzz, TEMP[2].xxxx\nADD TEMP[4].xyz, TEMP[0].wzyx, IMM[0].xyzz\n"
        "DP3 TEMP[5].x, TEMP[4].xyzz, TEMP[4].xyzz\nRSQ TEMP[4].y, TEMP[5].xxxx\nMUL TEMP[4].xyz, TEMP[4].xyzz, TEMP[4].yyyy\n"
        "ADD_SAT TEMP[6].xyz, TEMP[0], IN[1]\nDP3 TEMP[6].w, TEMP[6].xyzz, TEMP[6].xyzz\nRSQ TEMP[7].x, TEMP[6].wwww\n"
        "MUL TEMP[7].yzw, TEMP[6].xxyz, TEMP[7].xxxx\nADD OUT[0].xyz, TEMP[1], TEMP[3]\nMOV OUT[0].w, TEMP[2].xxxx\n"
        "MOV OUT[1].xyz, TEMP[4]\nMOV OUT[1].w, TEMP[5].xxxx\nMOV OUT[2].x, TEMP[6].wwww\nADD OUT[2].yzw, TEMP[7], TEMP[6]\n",
        // Clamped cosines raised to a power and scales by it (a DP3, a MAX, the pow's LG2, MUL
        // and EX2, and a MUL by the power, done by one record): the MAX's other source an
        // immediate, a temporary and the dot product's own channel; the exponent an immediate,
        // a temporary and the MAX's channel, the logarithm the MUL's second and first source;
        // the power the final MUL's second and first source, of two, three and four channels,
        // its other source a constant, a swizzled temporary and its own destination (whose w is
        // the power); each step in place and apart.
        "MOV TEMP[1], TEMP[0].yzwx\n"
        "DP3 TEMP[2].x, TEMP[0], TEMP[1]\nMAX TEMP[2].x, TEMP[2].xxxx, IMM[0].zzzz\nLG2 TEMP[2].x, TEMP[2].xxxx\n"
        "MUL TEMP[2].x, IMM[0].yyyy, TEMP[2].xxxx\nEX2 TEMP[2].x, TEMP[2].xxxx\nMUL TEMP[3].xyz, CONST[0].xyzz, TEMP[2].xxxx\n"
        "DP3 TEMP[4].y, TEMP[1], TEMP[0].wzyx\nMAX TEMP[4].z, TEMP[4].yyyy, TEMP[1].wwww\nLG2 TEMP[4].w, TEMP[4].zzzz\n"
        "MUL TEMP[4].x, TEMP[4].wwww, TEMP[0].xxxx\nEX2 TEMP[5].w, TEMP[4].xxxx\nMUL TEMP[5].xyz, TEMP[5].wwww, TEMP[0].zwxy\n"
        "DP3 TEMP[6].x, TEMP[1], TEMP[1]\nMAX TEMP[6].x, TEMP[6].xxxx, TEMP[6].xxxx\nLG2 TEMP[6].y, TEMP[6].xxxx\n"
        "MUL TEMP[6].z, TEMP[6].yyyy, TEMP[6].xxxx\nEX2 TEMP[6].w, TEMP[6].zzzz\nMUL TEMP[6], TEMP[6], TEMP[6].wwww\n"
        "DP3 TEMP[7].x, TEMP[0], TEMP[0]\nMAX TEMP[7].x, TEMP[7].xxxx, IMM[0].zzzz\nLG2 TEMP[7].x, TEMP[7].xxxx\n"
        "MUL TEMP[7].x, IMM[0].xxxx, TEMP[7].xxxx\nEX2 TEMP[7].x, TEMP[7].xxxx\nMUL TEMP[7].yz, TEMP[7].xxxx, TEMP[1].zzzz\n"
        "ADD OUT[2], TEMP[6], TEMP[7].xyzx\nMOV OUT[0].xyz, TEMP[3]\nMOV OUT[0].w, TEMP[2].xxxx\nADD OUT[1], TEMP[4], TEMP[5]\n",
        // Powers of clamped cosines that keep their records: a saturated final MUL, a dot
        // product of an input, and a final MUL of the power by itself.
        "DP3 TEMP[1].x, TEMP[0], TEMP[0]\nMAX TEMP[1].x, TEMP[1].xxxx, IMM[0].zzzz\nLG2 TEMP[1].x, TEMP[1].xxxx\n"
        "MUL TEMP[1].x, IMM[0].yyyy, TEMP[1].xxxx\nEX2 TEMP[1].x, TEMP[1].xxxx\nMUL_SAT TEMP[2].xyz, CONST[0].xyzz, TEMP[1].xxxx\n"
        "DP3 TEMP[3].x, TEMP[0], IN[1]\nMAX TEMP[3].x, TEMP[3].xxxx, IMM[0].zzzz\nLG2 TEMP[3].y, TEMP[3].xxxx\n"
        "MUL TEMP[3].z, TEMP[3].yyyy, IMM[0].xxxx\nEX2 TEMP[3].w, TEMP[3].zzzz\nMUL TEMP[3].xy, TEMP[3].wwww, TEMP[0]\n"
        "DP3 TEMP[4].x, TEMP[0], TEMP[0].yzwx\nMAX TEMP[4].x, TEMP[4].xxxx, IMM[0].zzzz\nLG2 TEMP[4].x, TEMP[4].xxxx\n"
        "MUL TEMP[4].x, IMM[0].yyyy, TEMP[4].xxxx\nEX2 TEMP[4].x, TEMP[4].xxxx\nMUL TEMP[5].xy, TEMP[4].xxxx, TEMP[4].xxxx\n"
        "MOV OUT[0].xyz, TEMP[2]\nMOV OUT[0].w, TEMP[1].xxxx\nMOV OUT[1].xy, TEMP[5]\nMOV OUT[1].zw, TEMP[4].xxxx\n"
        "MOV OUT[2], TEMP[3]\n",
        // Lights' attenuations 1 / (MAD(MUL(a, d), d, MAD(b, d, c))), done by one record: from
        // finite, NaN and infinite distances, the MADs' third source an immediate, the second
        // MAD and the RCP storing in place and into the distance's register; and a chain whose
        // first MAD stores into the MUL's channel, which keeps its records.
        "MUL TEMP[1].x, CONST[1].xxxx, TEMP[0].xxxx\nMAD TEMP[1].y, CONST[0].yyyy, TEMP[0].xxxx, IMM[0].wwww\n"
        "MAD TEMP[1].z, TEMP[1].xxxx, TEMP[0].xxxx, TEMP[1].yyyy\nRCP TEMP[1].w, TEMP[1].zzzz\n"
        "MOV TEMP[2], TEMP[0]\nMUL TEMP[3].x, TEMP[2].yyyy, CONST[1].xxxx\nMAD TEMP[3].y, CONST[0].yyyy, TEMP[2].yyyy, IMM[0].yyyy\n"
        "MAD TEMP[2].y, TEMP[3].xxxx, TEMP[2].yyyy, TEMP[3].yyyy\nRCP TEMP[2].y, TEMP[2].yyyy\n"
        "MUL TEMP[6].x, CONST[1].xxxx, TEMP[0].xxxx\nMAD TEMP[6].x, CONST[0].yyyy, TEMP[0].yyyy, IMM[0].wwww\n"
        "MAD TEMP[6].y, TEMP[6].xxxx, TEMP[0].xxxx, TEMP[6].xxxx\nRCP TEMP[6].z, TEMP[6].yyyy\n"
        "MOV OUT[0], TEMP[1]\nMOV OUT[1].xy, TEMP[3].xyxy\nMOV OUT[1].zw, TEMP[2].yyyy\nMOV OUT[2].xyz, TEMP[6]\n",
        // Attenuations whose sum is zero (the RCP of 0) and whose distance is infinite in the
        // second round (of infinity), and one with a negated source, which keeps its records.
        "MUL TEMP[4].x, CONST[0].xxxx, TEMP[0].zzzz\nMAD TEMP[4].y, CONST[0].xxxx, TEMP[0].zzzz, IMM[0].zzzz\n"
        "MAD TEMP[4].z, TEMP[4].xxxx, CONST[0].yyyy, TEMP[4].yyyy\nRCP TEMP[4].w, TEMP[4].zzzz\n"
        "MUL TEMP[5].x, TEMP[0].wwww, TEMP[0].wwww\nMAD TEMP[5].y, TEMP[0].wwww, CONST[1].xxxx, IMM[0].xxxx\n"
        "MAD TEMP[5].z, TEMP[5].xxxx, TEMP[0].wwww, TEMP[5].yyyy\nRCP TEMP[5].w, TEMP[5].zzzz\n"
        "MUL TEMP[7].x, -CONST[1].xxxx, TEMP[0].xxxx\nMAD TEMP[7].y, CONST[0].yyyy, TEMP[0].xxxx, IMM[0].wwww\n"
        "MAD TEMP[7].z, TEMP[7].xxxx, TEMP[0].xxxx, TEMP[7].yyyy\nRCP TEMP[7].w, TEMP[7].zzzz\n"
        "MOV OUT[0], TEMP[4]\nMOV OUT[1], TEMP[5]\nMOV OUT[2], TEMP[7]\n",
        // A range check's comparisons, absolute values, clamps and selects by them, the
        // select's values from registers and an immediate.
        "FSGE TEMP[1], TEMP[0], IN[1]\nUCMP TEMP[2], TEMP[1], TEMP[0], IN[1].wzyx\nABS TEMP[3].x, TEMP[0]\n"
        "MOV_SAT TEMP[3].y, TEMP[0].zzzz\n"
        "FSLT TEMP[3].zw, IN[1], TEMP[0]\nFSNE TEMP[4].x, TEMP[0].yyyy, IMM[0].zzzz\n"
        "UCMP TEMP[4].yzw, TEMP[3].wwzz, IMM[0], TEMP[2]\nMOV OUT[0], TEMP[2]\nMOV OUT[1], TEMP[3]\nMOV OUT[2], TEMP[4]\n",
        // The float compares to 1.0 and 0.0, a conversion and the integer operations of counters
        // and indices, on the bits of the float values.
        "SLT TEMP[1], TEMP[0], IN[1]\nSGE TEMP[2], IN[1].yzwx, TEMP[0]\nI2F TEMP[3].xy, TEMP[0]\n"
        "UADD TEMP[3].zw, TEMP[0], IN[1]\nUMUL TEMP[4].x, TEMP[0].yyyy, IN[1].zzzz\nISGE TEMP[4].yz, TEMP[0], IN[1]\n"
        "ISLT TEMP[4].w, IN[1].xxxx, TEMP[0].wwww\nMOV OUT[0], TEMP[1]\nADD OUT[1], TEMP[2], TEMP[3]\nMOV OUT[2], TEMP[4]\n",
        // Values computed once from the constants (read from their own registers) beside ones
        // from the inputs.
        "MUL TEMP[1], CONST[0], CONST[1].xxxx\nADD TEMP[2], TEMP[1], IMM[0].yyyy\nMAD TEMP[3], TEMP[0], TEMP[2], TEMP[1]\n"
        "DP3 TEMP[4], TEMP[2], IN[1]\nMOV OUT[0], TEMP[3]\nMOV OUT[1], TEMP[4]\nMOV OUT[2], TEMP[2]\n",
        // The sequences pow lowers to, the LG2's result first and second in the MUL, of one and
        // of several channels, the second with the MUL's other source from an immediate.
        "MAX TEMP[1], TEMP[0], IMM[0].zzzz\nLG2 TEMP[2].x, TEMP[1].xxxx\nMUL TEMP[2].x, TEMP[2].xxxx, TEMP[0].yyyy\n"
        "EX2 TEMP[2].x, TEMP[2].xxxx\nLG2 TEMP[3].yz, TEMP[1].zzzz\nMUL TEMP[3].w, IMM[0].yyyy, TEMP[3].zzzz\n"
        "EX2 TEMP[4].xyw, TEMP[3].wwww\nADD TEMP[5].xyw, TEMP[2].xxxx, TEMP[4]\nMOV OUT[0].xyw, TEMP[5]\n"
        "MOV OUT[1].yzw, TEMP[3]\nMOV OUT[2].xyw, TEMP[4]\n",
        // Transcendentals of one to four channels, one of two sources, sources from inputs,
        // immediates and temporaries, results into outputs and temporaries.
        "SIN TEMP[1].xyz, TEMP[0].zzzz\nCOS TEMP[1].w, IN[1].xxxx\nTAN OUT[1].xy, TEMP[0].wwww\n"
        "ASIN TEMP[2].x, IMM[0].xxxx\nACOS TEMP[2].yzw, TEMP[1].xxxx\nATAN TEMP[3], TEMP[0].yyyy\n"
        "ATAN2 OUT[1].zw, TEMP[0].xxxx, IN[1].yyyy\nEX2 TEMP[4].xy, TEMP[0].wwww\nLG2 TEMP[4].zw, TEMP[1].wwww\n"
        "POW TEMP[5].xyz, TEMP[0].zzzz, IMM[0].xxxx\nMOV TEMP[5].w, TEMP[3].xxxx\n"
        "ADD OUT[2], TEMP[2], TEMP[4]\nMAD OUT[0], TEMP[5], TEMP[3], TEMP[1]\n",
    };
    shading_constants constants;
    float (&consts)[4][4] = constants.values;
    const void *const *const buffers = constants.buffers;
    const uint32_t *const sizes = constants.sizes;
    const zirc_plane_coef *const coefs = constants.planes;
    const float at[4][2] = {{4.0f, 6.0f}, {30.0f, 2.0f}, {12.0f, 40.0f}, {0.0f, 18.0f}};
    zirc_machine mc;
    zirc_interp *m = mc.m;
    zirc_interp_set_plane_coefs(m, coefs, 2);
    // With AVX2 the pows take their eight-lane forms on the pairs of machines; without it, the
    // four-lane ones (the binds after the reset choose them).
    for (const util_cpuid_source *cpu : {util_native_cpuid_source(), featureless_cpuid_source()}) {
        util_cpu_features_reset_for_testing(cpu);
        SCOPED_TRACE(cpu == featureless_cpuid_source() ? "featureless" : "native");
        for (const char *body : bodies) {
            const std::string program = std::string(head) + body + "END";
            ASSERT_TRUE(mc.load(program.c_str()));
            consts[0][1] = 0.5f;
            consts[1][0] = 1.5f;
            const float first_scales[4] = {3.0f, 0.5f, -2.0f, 0.25f}, first_offsets[4] = {0.5f, 0.1f, 2.0f, -1.5f};
            std::memcpy(consts[2], first_scales, sizeof first_scales);
            std::memcpy(consts[3], first_offsets, sizeof first_offsets);
            zirc_interp_set_constants(m, buffers, sizes);
            for (int round = 0; round < 2; ++round) {
                if (round == 1) {
                    consts[0][1] = -0.0f;
                    consts[1][0] = 3.0f;
                    const uint32_t scales[4] = {0u, fb(1e-39f), 0x80000000u, fb(-1e30f)};
                    const uint32_t offsets[4] = {fb(-160.25f), 0x7FA00001u, 0xFFC00002u, fb(__builtin_inff())};
                    std::memcpy(consts[2], scales, sizeof scales);
                    std::memcpy(consts[3], offsets, sizeof offsets);
                    zirc_interp_set_constants(m, buffers, sizes);
                }
                uint32_t single[4][3][4][4], single_alive[4];
                for (int q = 0; q < 4; ++q) {
                    place_quad(m, at[q][0], at[q][1]);
                    single_alive[q] = zirc_interp_run(m);
                    std::memcpy(single[q], &m->outputs[0], sizeof single[q]);
                }
                zirc_interp *ms[4];
                ASSERT_TRUE(four_machines(m, ms));
                for (int q = 0; q < 4; ++q) place_quad(ms[q], at[q][0], at[q][1]);
                uint32_t alive[4];
                zirc_interp_run_pairs(ms, alive);
                // The run went through the compact records, and they do some of the work.
                ASSERT_NE(m->wide, nullptr) << body;
                const auto compact = [](const zirc_wide_insn &w) { return w.run != nullptr; };
                EXPECT_TRUE(std::any_of(m->wide, m->wide + m->wide_count, compact)) << body;
                // The programs with the normalisation of TEMP[1] by TEMP[2] have fewer records than
                // straight instructions.
                uint32_t straight = 0;
                for (uint32_t i = 0; i < m->straight_end; i = m->prepared[i].straight_next) ++straight;
                if (std::strstr(body, "RSQ TEMP[2].x, TEMP[2].xxxx")) {
                    EXPECT_LT(m->wide_count, straight) << body;
                }
                // A vector made and normalised, and a light's attenuation, are one record each:
                // one record of an ADD or SUB, and one of a MUL, standing for four instructions.
                // The records standing for `length` instructions that start with one of `opcodes`.
                const auto records_of = [&](uint32_t length, std::initializer_list<uint32_t> opcodes) {
                    uint32_t found = 0;
                    for (uint32_t n = 0; n < m->wide_count; ++n) {
                        const uint32_t next = n + 1 < m->wide_count ? m->wide[n + 1].index : m->straight_end;
                        const uint32_t op = m->prepared[m->wide[n].index].opcode;
                        if (next - m->wide[n].index == length && std::find(opcodes.begin(), opcodes.end(), op) != opcodes.end())
                            ++found;
                    }
                    return found;
                };
                const auto four_of = [&](std::initializer_list<uint32_t> opcodes) { return records_of(4, opcodes) > 0; };
                // Of the three records between a sum and its normalisation, only the SQRT runs first.
                if (std::strstr(body, "SQRT TEMP[3].x, TEMP[0].wwww")) {
                    uint32_t moved = 0, joined = 0;
                    for (uint32_t n = 0; n + 2 < m->wide_count; ++n) {
                        const zirc_wide_insn *const w = &m->wide[n];
                        if (w[1].index + 1 != w[0].index) continue;
                        ++moved;
                        // The SQRT, then one record of the sum and the three instructions after it.
                        joined += m->prepared[w[0].index].opcode == ZIRC_OPCODE_SQRT &&
                                  m->prepared[w[1].index].opcode == ZIRC_OPCODE_ADD && w[2].index == w[0].index + 4;
                    }
                    EXPECT_EQ(moved, 1u) << body;
                    EXPECT_EQ(joined, 1u) << body;
                }
                // Each clamped cosine's power and its scale: one record of a DP3 for six instructions.
                if (std::strstr(body, "MUL TEMP[7].yz, TEMP[7].xxxx, TEMP[1].zzzz")) {
                    EXPECT_EQ(records_of(6, {ZIRC_OPCODE_DP3}), 4u) << body;
                }
                if (std::strstr(body, "MUL_SAT TEMP[2].xyz, CONST[0].xyzz, TEMP[1].xxxx")) {
                    EXPECT_EQ(records_of(6, {ZIRC_OPCODE_DP3}), 0u) << body;
                }
                if (std::strstr(body, "DP3 TEMP[2].x, TEMP[1].xyzz, TEMP[1].xyzz")) {
                    EXPECT_TRUE(four_of({ZIRC_OPCODE_ADD, ZIRC_OPCODE_SUB})) << body;
                }
                if (std::strstr(body, "RCP TEMP[1].w, TEMP[1].zzzz") || std::strstr(body, "RCP TEMP[4].w, TEMP[4].zzzz")) {
                    EXPECT_TRUE(four_of({ZIRC_OPCODE_MUL})) << body;
                }
                // The compares, selects, absolute values, clamps, conversions and integer steps
                // have compact records of their own (but where a trailing MOV joins them).
                for (uint32_t n = 0; n < m->wide_count; ++n) {
                    const zirc_exec_insn &e = m->prepared[m->wide[n].index];
                    static constexpr uint32_t own[] = {ZIRC_OPCODE_FSGE, ZIRC_OPCODE_FSLT, ZIRC_OPCODE_FSNE, ZIRC_OPCODE_UCMP,
                                                       ZIRC_OPCODE_ABS,  ZIRC_OPCODE_SLT,  ZIRC_OPCODE_SGE,  ZIRC_OPCODE_I2F,
                                                       ZIRC_OPCODE_UADD, ZIRC_OPCODE_UMUL, ZIRC_OPCODE_ISGE, ZIRC_OPCODE_ISLT};
                    const bool listed = std::find(std::begin(own), std::end(own), e.opcode) != std::end(own) ||
                                        (e.opcode == ZIRC_OPCODE_MOV && e.saturate);
                    if (listed && !e.then) {
                        EXPECT_NE(m->wide[n].run, nullptr) << body << " record " << n;
                    }
                }
                for (int q = 0; q < 4; ++q) {
                    EXPECT_EQ(alive[q], single_alive[q]);
                    EXPECT_EQ(std::memcmp(single[q], &ms[q]->outputs[0], sizeof single[q]), 0)
                        << body << " round " << round << " quad " << q;
                }
            }
        }
    }
    util_cpu_features_reset_for_testing(util_native_cpuid_source());
}

// An ADD or MUL whose sources carry modifiers keeps the first source's NaN (after its
// modifiers) where both are NaN, as the plain forms do, alone and on four machines; SUB, MIN
// and MAX with modifiers give what a - b, a < b ? a : b and a > b ? a : b give.
TEST(ZircInterp, DirectOperationsKeepTheInstructionsNaNRules) {
    // TEMP[0] = 0 * position + CONST[0]: x the quiet NaN 0x7FE00001, y the quiet NaN 0xFFC00002,
    // z = 0 + -0.0 = +0.0 and w = +0.0.
    const char *const program =
        "FRAG\nDCL IN[0], GENERIC[0], PERSPECTIVE\nDCL OUT[0], COLOR\nDCL OUT[1], GENERIC[0]\nDCL CONST[0..1]\n"
        "DCL TEMP[0]\nMAD TEMP[0], IN[0], CONST[1], CONST[0]\n"
        "ADD OUT[0].x, -TEMP[0].xxxx, TEMP[0].yyyy\nMUL OUT[0].y, |TEMP[0].yyyy|, -TEMP[0].xxxx\n"
        "ADD OUT[0].z, TEMP[0].yyyy, -TEMP[0].xxxx\nMUL OUT[0].w, -TEMP[0].xxxx, |TEMP[0].yyyy|\n"
        "SUB OUT[1].x, -TEMP[0].yyyy, TEMP[0].xxxx\nMIN OUT[1].y, -TEMP[0].wwww, TEMP[0].zzzz\n"
        "MAX OUT[1].z, TEMP[0].zzzz, -TEMP[0].wwww\nMAX OUT[1].w, -TEMP[0].xxxx, TEMP[0].wwww\nEND";
    const uint32_t expected[2][4] = {{0xFFE00001u, 0x7FC00002u, 0xFFC00002u, 0xFFE00001u},
                                     // -y - x: the first NaN; min(-0, +0) and max(+0, -0): the
                                     // second source, whichever zero it is; max(NaN, 0): the second.
                                     {0x7FC00002u, 0x00000000u, 0x80000000u, 0x00000000u}};
    const uint32_t consts[2][4] = {{0x7FE00001u, 0xFFC00002u, 0x80000000u, 0u}, {0u, 0u, 0u, 0u}};
    const void *buffers[32] = {consts};
    uint32_t sizes[32] = {sizeof consts};
    zirc_plane_coef coef{};
    for (int ch = 0; ch < 4; ++ch) coef.a0[ch] = coef.dadx[ch] = coef.dady[ch] = 0.5f;
    zirc_machine mc;
    zirc_interp *m = mc.m;
    zirc_interp_set_plane_coefs(m, &coef, 1);
    zirc_interp_set_constants(m, buffers, sizes);
    ASSERT_TRUE(mc.load(program));
    const auto check = [&](zirc_interp *q, const char *form) {
        for (int o = 0; o < 2; ++o)
            for (int c = 0; c < 4; ++c)
                for (int l = 0; l < 4; ++l)
                    EXPECT_EQ(q->outputs[o].c[c].u[l], expected[o][c]) << form << " output " << o << " channel " << c;
    };
    place_quad(m, 2.0f, 6.0f);
    zirc_interp_run(m);
    check(m, "alone");
    zirc_interp *ms[4];
    ASSERT_TRUE(four_machines(m, ms));
    for (int q = 0; q < 4; ++q) place_quad(ms[q], 2.0f * static_cast<float>(q), 6.0f);
    uint32_t alive[4];
    zirc_interp_run_pairs(ms, alive);
    for (zirc_interp *q : ms) check(q, "four machines");
}

// An EX2, LG2, POW or trigonometric function of one channel, or a pow's LG2, MUL and EX2, with
// the ADD or MUL right after it that reads its result, is done by one handler whose pair form
// on AVX2 hands the result on in a register, and (but for a pow's sequence) by one compact
// record on four machines: each program gives the bits of the same instructions kept apart by
// a NOP (each by its own handler, run alone), alone, in a pair and in two pairs, with and
// without AVX2, and so does the program kept apart. The result in either source of the step
// or in both, the step's trailing MOV or none, and lanes at the edges: NaN payloads (the
// step's other source a NaN of another payload in some lanes, where the order of the operands
// picks the result), infinities, subnormals, zeros of both signs, negative and large values.
TEST(ZircInterp, TranscendentalStepsGiveTheBitsOfTheirInstructions) {
    // '|' marks the step: removed for the program that folds it, a NOP there for the other.
    const char *const bodies[] = {
        "EX2 TEMP[1].x, TEMP[0].xxxx\n|ADD TEMP[0].x, TEMP[1].xxxx, IN[1].xxxx\nMOV OUT[0], TEMP[0]\n",
        "LG2 TEMP[1].y, TEMP[0].yyyy\n|MUL TEMP[0].y, IN[1].yyyy, TEMP[1].yyyy\nADD OUT[0], TEMP[0], TEMP[1]\n",
        "POW TEMP[1].z, TEMP[0].zzzz, IN[1].zzzz\n|ADD TEMP[0].z, TEMP[1].zzzz, TEMP[1].zzzz\nMOV OUT[0], TEMP[0]\n",
        // A pow's sequence, the MUL's first source the logarithm, then the other.
        "LG2 TEMP[1].x, TEMP[0].wwww\nMUL TEMP[1].y, TEMP[1].xxxx, IN[1].wwww\nEX2 TEMP[1].z, TEMP[1].yyyy\n"
        "|MUL TEMP[0].w, IN[1].xxxx, TEMP[1].zzzz\nADD OUT[0], TEMP[0], TEMP[1]\n",
        "LG2 TEMP[1].w, TEMP[0].xxxx\nMUL TEMP[1].w, IN[1].yyyy, TEMP[1].wwww\nEX2 TEMP[0].x, TEMP[1].wwww\n"
        "|ADD TEMP[0].x, TEMP[0].xxxx, IN[1].zzzz\nMOV OUT[0], TEMP[0]\n",
        "SIN TEMP[1].x, TEMP[0].zzzz\n|ADD TEMP[0].x, TEMP[1].xxxx, IN[1].xxxx\nMOV OUT[0], TEMP[0]\n",
        "COS TEMP[1].w, TEMP[0].yyyy\n|MUL TEMP[0].w, IN[1].wwww, TEMP[1].wwww\nMOV OUT[0], TEMP[0]\n",
        "ASIN TEMP[1].y, TEMP[0].xxxx\n|ADD TEMP[0].y, IN[1].yyyy, TEMP[1].yyyy\nMOV OUT[0], TEMP[0]\n",
        "ATAN2 TEMP[1].z, TEMP[0].wwww, IN[1].xxxx\n|MUL TEMP[0].z, TEMP[1].zzzz, TEMP[1].zzzz\nMOV OUT[0], TEMP[0]\n",
        "TAN TEMP[1].x, TEMP[0].yyyy\n|ADD TEMP[0].x, TEMP[1].xxxx, IN[1].wwww\nMOV OUT[0], TEMP[0]\n",
        // Steps with no MOV after them to fold in: the result first, second and both.
        "ACOS TEMP[1].z, TEMP[0].xxxx\n|MUL TEMP[0].z, TEMP[1].zzzz, IN[1].zzzz\nADD OUT[0], TEMP[0], TEMP[1]\n",
        "ATAN TEMP[1].w, TEMP[0].wwww\n|ADD TEMP[0].w, IN[1].xxxx, TEMP[1].wwww\nADD OUT[0], TEMP[0], TEMP[1]\n",
        "SIN TEMP[1].y, TEMP[0].zzzz\n|MUL TEMP[0].y, TEMP[1].yyyy, TEMP[1].yyyy\nADD OUT[0], TEMP[0], TEMP[1]\n",
    };
    // Lane values of IN[0] and IN[1], taken in turn over the machines, channels and lanes.
    const uint32_t edges[] = {fb(0.0f), fb(-0.0f), fb(1.0f), fb(-1.0f), fb(0.5f), fb(2.0f), fb(1e-39f), fb(-1e-39f),
                              fb(1e30f), fb(-1e30f), fb(__builtin_inff()), fb(-__builtin_inff()), 0x7FA00001u,
                              0xFFC00002u, fb(127.5f), fb(-149.5f), fb(-160.25f), fb(129.0f), fb(3.0f), fb(0.3f),
                              fb(-2.5f), fb(16.0f), fb(1.17549435e-38f)};
    const uint32_t others[] = {0x7FC00005u, fb(2.0f), fb(-0.5f), fb(0.0f), 0xFFA00007u, fb(__builtin_inff()), fb(1.0f)};
    constexpr uint32_t edge_count = sizeof edges / sizeof edges[0], other_count = sizeof others / sizeof others[0];
    const char *const head = "FRAG\nDCL IN[0], GENERIC[0], CONSTANT\nDCL IN[1], GENERIC[1], CONSTANT\n"
                             "DCL OUT[0], COLOR\nDCL TEMP[0..1]\nMOV TEMP[0], IN[0]\nMOV TEMP[1], IN[1]\n";
    const auto load_inputs = [&](zirc_interp *m, uint32_t quad, uint32_t round) {
        for (uint32_t c = 0; c < 4; ++c)
            for (uint32_t l = 0; l < 4; ++l) {
                const uint32_t i = round * 7 + quad * 16 + c * 4 + l;
                m->inputs[0].c[c].u[l] = edges[i % edge_count];
                m->inputs[1].c[c].u[l] = others[(i / 3) % other_count];
            }
    };
    struct outputs {
        uint32_t u[4][4][4];  // OUT[0] of each quad: [quad][channel][lane]
    };
    for (const util_cpuid_source *cpu : {util_native_cpuid_source(), featureless_cpuid_source()}) {
        util_cpu_features_reset_for_testing(cpu);
        SCOPED_TRACE(cpu == featureless_cpuid_source() ? "featureless" : "native");
        for (const char *body : bodies) {
            const std::string text(body);
            const size_t mark = text.find('|');
            const uint32_t step = 2 + static_cast<uint32_t>(std::count(text.begin(), text.begin() + mark, '\n'));
            const std::string folded = head + text.substr(0, mark) + text.substr(mark + 1) + "END";
            const std::string apart = head + text.substr(0, mark) + "NOP\n" + text.substr(mark + 1) + "END";
            for (uint32_t round = 0; round < 3; ++round) {
                // Each program alone, in pairs and in two pairs; the first is the one all match.
                outputs got[2][3]{};
                for (uint32_t fold = 0; fold < 2; ++fold) {
                    zirc_machine mc;
                    ASSERT_TRUE(mc.load((fold ? folded : apart).c_str()));
                    // The step is folded into the transcendental's handler, or has its own after the NOP.
                    EXPECT_EQ(mc.m->prepared[step + 1 - fold].merged, fold) << (fold ? folded : apart);
                    for (uint32_t q = 0; q < 4; ++q) {
                        load_inputs(mc.m, q, round);
                        zirc_interp_run(mc.m);
                        std::memcpy(got[fold][0].u[q], &mc.m->outputs[0], sizeof got[fold][0].u[q]);
                    }
                    zirc_interp *ms[4] = {mc.m};
                    for (uint32_t k = 1; k < 4; ++k) {
                        ms[k] = zirc_interp_twin(ms[k - 1]);
                        ASSERT_NE(ms[k], nullptr);
                    }
                    uint32_t alive[4];
                    for (uint32_t q = 0; q < 4; q += 2) {
                        load_inputs(ms[0], q, round);
                        load_inputs(ms[1], q + 1, round);
                        zirc_interp_run_pair(ms[0], ms[1], alive);
                        for (uint32_t k = 0; k < 2; ++k)
                            std::memcpy(got[fold][1].u[q + k], &ms[k]->outputs[0], sizeof got[fold][1].u[q]);
                    }
                    for (uint32_t q = 0; q < 4; ++q) load_inputs(ms[q], q, round);
                    zirc_interp_run_pairs(ms, alive);
                    for (uint32_t q = 0; q < 4; ++q)
                        std::memcpy(got[fold][2].u[q], &ms[q]->outputs[0], sizeof got[fold][2].u[q]);
                    // The four quads ran the transcendental (with its step where it is folded,
                    // and the MOV folded into the step) by its compact record; a pow's sequence
                    // folded with its step has none.
                    const bool pow_step = fold && text.find("EX2") != std::string::npos && text.find("LG2") == 0;
                    ASSERT_NE(mc.m->wide, nullptr);
                    const zirc_wide_insn *const w =
                        std::find_if(mc.m->wide, mc.m->wide + mc.m->wide_count, [](const zirc_wide_insn &r) { return r.index == 2; });
                    ASSERT_NE(w, mc.m->wide + mc.m->wide_count);
                    EXPECT_EQ(w->run != nullptr, !pow_step) << (fold ? folded : apart);
                }
                const char *const runs[3] = {"alone", "in a pair", "in two pairs"};
                for (uint32_t fold = 0; fold < 2; ++fold)
                    for (uint32_t run = 0; run < 3; ++run)
                        for (uint32_t q = 0; q < 4; ++q)
                            for (uint32_t c = 0; c < 4; ++c)
                                for (uint32_t l = 0; l < 4; ++l)
                                    ASSERT_EQ(got[fold][run].u[q][c][l], got[0][0].u[q][c][l])
                                        << (fold ? folded : apart) << "round " << round << ", quad " << q << ", channel "
                                        << c << ", lane " << l << ", " << runs[run];
            }
        }
    }
    util_cpu_features_reset_for_testing(util_native_cpuid_source());
}

// Programs with flow run their blocks in fast forms where every lane is live and skip them
// where none is: each program's outputs and kills follow the instructions' rules lane by lane
// (written out below in C), alone and in a pair, with the quads' lanes taking their paths
// alike or apart. IN[0] is linear over the quad: channel c of lane l at quad x0 is
// c + x0 + (l & 1) + 2 * (l >> 1).
TEST(ZircInterp, FlowProgramsFollowTheRulesLaneByLane) {
    struct lanes {
        float in[4][4];  // [lane][channel]
        float out[4][4];
        uint32_t alive = 0xF;
    };
    using rule = void (*)(lanes &q, const uint32_t (*k)[4]);
    static const struct {
        const char *name;
        const char *body;  // after the common declarations
        rule expect;
    } cases[] = {
        // A loop over a uniform count (CONST[0].x) reading an array of constants through the
        // address register, as the GLSL translation writes it; counts past the buffer read 0.
        {"uniform loop, indexed constants",
         "IMM[0] INT32 {0, 1, 0, 0}\n"
         "MOV TEMP[0], IN[0]\nMOV TEMP[1].x, IMM[0].xxxx\nBGNLOOP\nISGE TEMP[2].x, TEMP[1].xxxx, CONST[0].xxxx\n"
         "UIF TEMP[2].xxxx\nBRK\nENDIF\nUARL ADDR[0].x, TEMP[1].xxxx\nMOV TEMP[3], CONST[ADDR[0].x+1]\n"
         "MAD TEMP[0], TEMP[0], TEMP[3], -TEMP[3].wwww\nUADD TEMP[1].x, TEMP[1].xxxx, IMM[0].yyyy\nENDLOOP\n"
         "MOV OUT[0], TEMP[0]\nEND",
         [](lanes &q, const uint32_t (*k)[4]) {
             for (int l = 0; l < 4; ++l) {
                 float t[4];
                 std::memcpy(t, q.in[l], sizeof t);
                 for (int32_t i = 0; i < static_cast<int32_t>(k[0][0]); ++i) {
                     float c[4] = {0, 0, 0, 0};
                     if (i + 1 < 4)
                         for (int ch = 0; ch < 4; ++ch) c[ch] = std::bit_cast<float>(k[i + 1][ch]);
                     for (int ch = 0; ch < 4; ++ch) t[ch] = t[ch] * c[ch] + -c[3];
                 }
                 std::memcpy(q.out[l], t, sizeof t);
             }
         }},
        // A branch on a constant (CONST[0].y), with a negated operand on one side.
        {"uniform branch",
         "IMM[0] FLT32 {2.0, 1.0, 0.0, 0.0}\n"
         "UIF CONST[0].yyyy\nMUL TEMP[0], IN[0], IMM[0].xxxx\nELSE\nADD TEMP[0], IN[0], -IMM[0].yyyy\nENDIF\n"
         "MOV OUT[0], TEMP[0]\nEND",
         [](lanes &q, const uint32_t (*k)[4]) {
             for (int l = 0; l < 4; ++l)
                 for (int ch = 0; ch < 4; ++ch) q.out[l][ch] = k[0][1] ? q.in[l][ch] * 2.0f : q.in[l][ch] + -1.0f;
         }},
        // A loop that each lane leaves at its own count (IN[0].x), skipping odd steps with CONT.
        {"divergent loop, break and continue",
         "IMM[0] FLT32 {1.0, 0.5, 0.0, 0.0}\n"
         "MOV TEMP[0], IMM[0].zzzz\nMOV TEMP[1].x, IMM[0].zzzz\nBGNLOOP\nADD TEMP[1].x, TEMP[1].xxxx, IMM[0].xxxx\n"
         "SLT TEMP[2].x, IN[0].xxxx, TEMP[1].xxxx\nIF TEMP[2].xxxx\nBRK\nENDIF\n"
         "MUL TEMP[2].y, TEMP[1].xxxx, IMM[0].yyyy\nFRC TEMP[2].y, TEMP[2].yyyy\nIF TEMP[2].yyyy\nCONT\nENDIF\n"
         "ADD TEMP[0], TEMP[0], IN[0]\nENDLOOP\nMOV OUT[0], TEMP[0]\nEND",
         [](lanes &q, const uint32_t (*)[4]) {
             for (int l = 0; l < 4; ++l) {
                 float t[4] = {0, 0, 0, 0};
                 for (float i = 1.0f; !(q.in[l][0] < i); i += 1.0f)
                     if (static_cast<int>(i) % 2 == 0)
                         for (int ch = 0; ch < 4; ++ch) t[ch] += q.in[l][ch];
                 std::memcpy(q.out[l], t, sizeof t);
             }
         }},
        // A call that calls another; both return early for some lanes.
        {"nested calls, early returns",
         "IMM[0] FLT32 {1.0, 2.0, 3.5, 10.0}\n"
         "  0: MOV TEMP[0], IN[0]\n  1: CAL :5\n  2: MUL TEMP[0], TEMP[0], IMM[0].yyyy\n  3: MOV OUT[0], TEMP[0]\n  4: END\n"
         "  5: BGNSUB\n  6: ADD TEMP[0].x, TEMP[0].xxxx, IMM[0].xxxx\n  7: CAL :14\n"
         "  8: SLT TEMP[1].x, IMM[0].zzzz, TEMP[0].xxxx\n  9: IF TEMP[1].xxxx\n 10: RET\n 11: ENDIF\n"
         " 12: ADD TEMP[0].y, TEMP[0].yyyy, -TEMP[0].xxxx\n 13: RET\n"
         " 14: BGNSUB\n 15: MUL TEMP[0].z, TEMP[0].zzzz, TEMP[0].xxxx\n 16: SLT TEMP[1].y, TEMP[0].wwww, IMM[0].wwww\n"
         " 17: IF TEMP[1].yyyy\n 18: RET\n 19: ENDIF\n 20: ADD TEMP[0].w, TEMP[0].wwww, IMM[0].wwww\n 21: RET\n 22: ENDSUB\n",
         [](lanes &q, const uint32_t (*)[4]) {
             for (int l = 0; l < 4; ++l) {
                 float t[4];
                 std::memcpy(t, q.in[l], sizeof t);
                 t[0] = t[0] + 1.0f;
                 t[2] = t[2] * t[0];
                 if (!(t[3] < 10.0f)) t[3] = t[3] + 10.0f;
                 if (!(3.5f < t[0])) t[1] = t[1] + -t[0];
                 for (int ch = 0; ch < 4; ++ch) q.out[l][ch] = t[ch] * 2.0f;
             }
         }},
        // A kill inside a loop: a lane is killed at the first step below its IN[0].x.
        {"kill inside a loop",
         "IMM[0] FLT32 {1.0, 3.0, 0.0, 0.0}\n"
         "MOV TEMP[0], IN[0]\nMOV TEMP[1].x, IMM[0].zzzz\nBGNLOOP\nADD TEMP[1].x, TEMP[1].xxxx, IMM[0].xxxx\n"
         "SGE TEMP[2].x, TEMP[1].xxxx, IMM[0].yyyy\nIF TEMP[2].xxxx\nBRK\nENDIF\n"
         "ADD TEMP[2].y, TEMP[1].xxxx, -IN[0].xxxx\nKILL_IF TEMP[2].yyyy\nADD TEMP[0], TEMP[0], TEMP[1].xxxx\nENDLOOP\n"
         "MOV OUT[0], TEMP[0]\nEND",
         [](lanes &q, const uint32_t (*)[4]) {
             for (int l = 0; l < 4; ++l) {
                 for (int ch = 0; ch < 4; ++ch) q.out[l][ch] = q.in[l][ch] + 1.0f + 2.0f;
                 if (1.0f + -q.in[l][0] < 0.0f || 2.0f + -q.in[l][0] < 0.0f) q.alive &= ~(1u << l);
             }
         }},
        // Derivatives of what a loop computed: x from lanes 3 and 2, y from lanes 2 and 0.
        {"derivatives after a loop",
         "IMM[0] FLT32 {1.0, 4.0, 0.5, 0.0}\n"
         "MOV TEMP[0], IN[0]\nMOV TEMP[1].x, IMM[0].wwww\nBGNLOOP\nADD TEMP[1].x, TEMP[1].xxxx, IMM[0].xxxx\n"
         "SGE TEMP[2].x, TEMP[1].xxxx, IMM[0].yyyy\nIF TEMP[2].xxxx\nBRK\nENDIF\nMUL TEMP[3], TEMP[0], TEMP[0]\n"
         "MAD TEMP[0], TEMP[3], IMM[0].zzzz, IN[0]\nENDLOOP\nDDX TEMP[3], TEMP[0]\nDDY TEMP[2], TEMP[0]\n"
         "ADD OUT[0], TEMP[3], TEMP[2]\nEND",
         [](lanes &q, const uint32_t (*)[4]) {
             float t[4][4];
             for (int l = 0; l < 4; ++l)
                 for (int ch = 0; ch < 4; ++ch) {
                     t[l][ch] = q.in[l][ch];
                     for (int i = 1; i < 4; ++i) t[l][ch] = (t[l][ch] * t[l][ch]) * 0.5f + q.in[l][ch];
                 }
             for (int l = 0; l < 4; ++l)
                 for (int ch = 0; ch < 4; ++ch) q.out[l][ch] = (t[3][ch] - t[2][ch]) + (t[2][ch] - t[0][ch]);
         }},
    };
    const char *const head = "FRAG\nDCL IN[0], GENERIC[0], LINEAR\nDCL OUT[0], COLOR\nDCL CONST[0..3]\nDCL TEMP[0..3]\n"
                             "DCL ADDR[0]\n";
    zirc_plane_coef coef;
    for (int ch = 0; ch < 4; ++ch) {
        coef.a0[ch] = static_cast<float>(ch);
        coef.dadx[ch] = 1.0f;
        coef.dady[ch] = 2.0f;
    }
    // CONST[0]: the loop count and the branch's selector (integers); CONST[1..3]: the array.
    uint32_t k[4][4] = {{2, 1, 0, 0}, {fb(0.5f), fb(2.0f), fb(1.5f), fb(0.25f)}, {fb(3.0f), fb(-1.0f), fb(0.5f), fb(2.0f)},
                        {fb(-0.5f), fb(4.0f), fb(1.0f), fb(-2.0f)}};
    const void *buffers[32] = {k};
    uint32_t sizes[32] = {sizeof k};
    const auto place = [](zirc_interp *m, float x0) {
        for (int l = 0; l < 4; ++l) {
            m->quad_pos.c[0].f[l] = x0 + static_cast<float>(l & 1);
            m->quad_pos.c[1].f[l] = static_cast<float>(l >> 1);
            m->quad_pos.c[3].f[l] = 1.0f;
        }
        m->face = 1.0f;
    };
    const float quad_x[2] = {0.0f, 2.0f};
    // Constants per round: counts 2, 5 (past the array: zeros) and 0; the branch both ways.
    const uint32_t rounds[3][2] = {{2, 1}, {5, 0}, {0, 1}};
    zirc_machine mc;
    zirc_interp *m = mc.m;
    zirc_interp_set_plane_coefs(m, &coef, 1);
    for (const auto &tc : cases) {
        ASSERT_TRUE(mc.load((std::string(head) + tc.body).c_str())) << tc.name;
        EXPECT_NE(m->fast, nullptr) << tc.name;  // a program with flow has blocks
        for (const auto &round : rounds) {
            k[0][0] = round[0];
            k[0][1] = round[1];
            zirc_interp_set_constants(m, buffers, sizes);
            lanes want[2];
            for (int q = 0; q < 2; ++q) {
                for (int l = 0; l < 4; ++l)
                    for (int ch = 0; ch < 4; ++ch)
                        want[q].in[l][ch] = static_cast<float>(ch) + quad_x[q] + static_cast<float>(l & 1) +
                                            2.0f * static_cast<float>(l >> 1);
                tc.expect(want[q], k);
            }
            const auto check = [&](const zirc_interp *machine, uint32_t alive, int q, const char *how) {
                EXPECT_EQ(alive & 0xF, want[q].alive) << tc.name << ", " << how << ", quad " << q << ", count " << round[0];
                for (int l = 0; l < 4; ++l)
                    for (int ch = 0; ch < 4; ++ch)
                        EXPECT_EQ(machine->outputs[0].c[ch].u[l], fb(want[q].out[l][ch]))
                            << tc.name << ", " << how << ", quad " << q << ", lane " << l << ", channel " << ch << ", count "
                            << round[0];
            };
            for (int q = 0; q < 2; ++q) {
                place(m, quad_x[q]);
                check(m, zirc_interp_run(m), q, "alone");
            }
            zirc_interp *twin = zirc_interp_twin(m);
            ASSERT_NE(twin, nullptr) << tc.name;
            place(m, quad_x[0]);
            place(twin, quad_x[1]);
            uint32_t alive[2];
            zirc_interp_run_pair(m, twin, alive);
            check(m, alive[0], 0, "pair");
            check(twin, alive[1], 1, "pair");
        }
    }
}

// A loop that never ends spends its budget: it makes exactly ZIRC_LOOP_BUDGET more steps
// after the first, and its machine is marked. A pair's or two pairs' marks go to the first
// machine, from which the draw takes them, as from one machine alone.
TEST(ZircInterp, AnEndlessLoopSpendsItsBudgetAndMarksTheFirstMachine) {
    zirc_machine mc;
    ASSERT_TRUE(mc.load("FRAG\nDCL OUT[0], COLOR\nDCL TEMP[0]\nIMM[0] UINT32 {1, 0, 0, 0}\n"
                        "MOV TEMP[0], IMM[0].yyyy\nBGNLOOP\nUADD TEMP[0].x, TEMP[0].xxxx, IMM[0].xxxx\nENDLOOP\n"
                        "MOV OUT[0], TEMP[0]\nEND"));
    const uint32_t steps = ZIRC_LOOP_BUDGET + 1;
    zirc_interp_run(mc.m);
    EXPECT_EQ(mc.m->outputs[0].c[0].u[0], steps);
    ASSERT_TRUE(zirc_interp_take_budget_spent(mc.m));
    EXPECT_FALSE(zirc_interp_take_budget_spent(mc.m));
    zirc_interp *twin = zirc_interp_twin(mc.m);
    ASSERT_NE(twin, nullptr);
    uint32_t alive[2];
    zirc_interp_run_pair(mc.m, twin, alive);
    EXPECT_EQ(twin->outputs[0].c[0].u[3], steps);
    EXPECT_EQ(twin->loop_budget_spent, 0);
    EXPECT_TRUE(zirc_interp_take_budget_spent(mc.m));
    zirc_interp *const third = zirc_interp_twin(twin);
    ASSERT_NE(third, nullptr);
    zirc_interp *const fourth = zirc_interp_twin(third);
    ASSERT_NE(fourth, nullptr);
    zirc_interp *const ms[4] = {mc.m, twin, third, fourth};
    uint32_t alive4[4];
    zirc_interp_run_pairs(ms, alive4);
    EXPECT_EQ(fourth->outputs[0].c[0].u[1], steps);
    EXPECT_TRUE(zirc_interp_take_budget_spent(mc.m));
}

// Each loop counts its own steps from each entry, and a loop that spends its budget leaves
// the loops around it and later runs their own: an inner loop of 5 steps entered 2^22 times
// (more steps in all than one budget) ends in full, and after an inner loop that never ends
// (cut once per outer step) the outer loop still counts its 2 steps.
TEST(ZircInterp, NestedLoopsCountTheirOwnSteps) {
    struct row {
        const char *name;
        uint32_t outer, inner;  // steps of each loop (UINT32_MAX: never ends)
        uint32_t want;          // TEMP[0].x, one per inner step
        bool spent;
    };
    const row rows[] = {
        {"2^22 x 5", 1u << 22, 5, 5u << 22, false},
        {"2 x endless", 2, UINT32_MAX, 2 * (ZIRC_LOOP_BUDGET + 1), true},
        {"3 x 4", 3, 4, 12, false},  // after a run that spent its budget
    };
    // TEMP[1].x counts the outer steps, TEMP[1].y the inner ones.
    zirc_machine mc;
    ASSERT_TRUE(mc.load("FRAG\nDCL OUT[0], COLOR\nDCL CONST[0]\nDCL TEMP[0..2]\nIMM[0] UINT32 {1, 0, 0, 0}\n"
                        "MOV TEMP[0], IMM[0].yyyy\nMOV TEMP[1], IMM[0].yyyy\nBGNLOOP\n"
                        "USGE TEMP[2].x, TEMP[1].xxxx, CONST[0].xxxx\nUIF TEMP[2].xxxx\nBRK\nENDIF\n"
                        "MOV TEMP[1].y, IMM[0].yyyy\nBGNLOOP\n"
                        "USGE TEMP[2].y, TEMP[1].yyyy, CONST[0].yyyy\nUIF TEMP[2].yyyy\nBRK\nENDIF\n"
                        "UADD TEMP[0].x, TEMP[0].xxxx, IMM[0].xxxx\nUADD TEMP[1].y, TEMP[1].yyyy, IMM[0].xxxx\nENDLOOP\n"
                        "UADD TEMP[1].x, TEMP[1].xxxx, IMM[0].xxxx\nENDLOOP\nMOV OUT[0], TEMP[0]\nEND"));
    for (const row &r : rows) {
        uint32_t constants[4] = {r.outer, r.inner, 0, 0};
        const void *buffers[ZIRC_INTERP_CONST_BUFFERS] = {constants};
        uint32_t sizes[ZIRC_INTERP_CONST_BUFFERS] = {sizeof constants};
        zirc_interp_set_constants(mc.m, buffers, sizes);
        zirc_interp_run(mc.m);
        EXPECT_EQ(mc.m->outputs[0].c[0].u[0], r.want) << r.name;
        EXPECT_EQ(zirc_interp_take_budget_spent(mc.m), r.spent) << r.name;
    }
}

// The plane of the four-machine flow tests: IN[0].x is x / 8, so that the quad at x = 8k
// (place_numbered_quad) takes k as its number; IN[0].y differs lane by lane and quad by quad.
zirc_plane_coef numbered_quad_plane() {
    zirc_plane_coef coef{};
    coef.dadx[0] = 0.125f;
    coef.a0[1] = 0.1f;
    coef.dadx[1] = 0.02f;
    coef.dady[1] = 1.0f;
    coef.a0[2] = -1.0f;
    coef.dady[2] = 0.75f;
    coef.a0[3] = 2.0f;
    return coef;
}
void place_numbered_quad(zirc_interp *m, int32_t k) {
    for (int l = 0; l < 4; ++l) {
        m->quad_pos.c[0].f[l] = 8.0f * static_cast<float>(k) + static_cast<float>(l & 1);
        m->quad_pos.c[1].f[l] = static_cast<float>(l >> 1);
        m->quad_pos.c[3].f[l] = 1.0f;
    }
    m->face = 1.0f;
}

// Four quads of a program with flow run on four machines as two pairs, each pair together
// while its quads share a path and each machine alone once they part. Each quad gets the
// outputs and kills of its run alone bit for bit, whichever machine takes the quad that goes
// its own way. TEMP[0].x is the quad's number k (0 .. 3, the same in its four lanes), IN[0].y
// differs lane by lane; the sampler's texels depend only on the coordinates, as the draws' do.
TEST(ZircInterp, FourMachineFlowRunsShadeAsSingleRuns) {
    static const struct {
        const char *name;
        const char *body;  // after the common head, which sets TEMP[0].x = k
        uint32_t killed;  // bit k: quad k loses some lanes (and keeps others)
        bool spends_budget;  // quad 3 never leaves its loop
    } cases[] = {
        // Quads 0 and 1 take the IF, 2 and 3 the ELSE; derivatives after the paths join.
        {"branch on the quad",
         "SLT TEMP[1].x, TEMP[0].xxxx, IMM[0].yyyy\nUIF TEMP[1].xxxx\nMUL TEMP[2], IN[0], IN[0].yyyy\n"
         "ADD TEMP[2].x, TEMP[2].xxxx, TEMP[0].xxxx\nELSE\nADD TEMP[2], IN[0], -TEMP[0].xxxx\nENDIF\n"
         "DDX TEMP[3], TEMP[2]\nDDY TEMP[2].zw, TEMP[2]\nADD OUT[0], TEMP[2], TEMP[3]\nEND", 0, false},
        // Only quad 2 takes the branch, and kills some of its lanes there.
        {"one quad branches and kills",
         "SEQ TEMP[1].x, TEMP[0].xxxx, IMM[0].yyyy\nMOV TEMP[2], IN[0]\nIF TEMP[1].xxxx\n"
         "MAD TEMP[2], TEMP[2], IMM[0].zzzz, IN[0].yyyy\nADD TEMP[1].y, IN[0].yyyy, -IMM[0].wwww\nKILL_IF TEMP[1].yyyy\n"
         "ENDIF\nMUL OUT[0], TEMP[2], TEMP[2]\nEND", 1u << 2, false},
        // A tested loop of k + 1 steps: the quads leave it one by one.
        {"loop count by quad",
         "MOV TEMP[2], IN[0]\nMOV TEMP[1].x, IMM[0].xxxx\nADD TEMP[1].z, TEMP[0].xxxx, IMM[0].zzzz\nBGNLOOP\n"
         "SGE TEMP[1].y, TEMP[1].xxxx, TEMP[1].zzzz\nIF TEMP[1].yyyy\nBRK\nENDIF\n"
         "MAD TEMP[2], TEMP[2], IMM[1].xxxx, IN[0]\nADD TEMP[1].x, TEMP[1].xxxx, IMM[0].zzzz\nENDLOOP\n"
         "DDY TEMP[3], TEMP[2]\nADD OUT[0], TEMP[2], TEMP[3]\nEND", 0, false},
        // The same loop, whose steps stop at a count that differs lane by lane in quad 3 only.
        {"loop count by lane in one quad",
         "MOV TEMP[2], IN[0]\nMOV TEMP[1].x, IMM[0].xxxx\nADD TEMP[1].z, TEMP[0].xxxx, IMM[0].zzzz\n"
         "SEQ TEMP[1].w, TEMP[0].xxxx, IMM[1].yyyy\nMAD TEMP[1].z, TEMP[1].wwww, IN[0].yyyy, TEMP[1].zzzz\nBGNLOOP\n"
         "SGE TEMP[1].y, TEMP[1].xxxx, TEMP[1].zzzz\nIF TEMP[1].yyyy\nBRK\nENDIF\n"
         "MAD TEMP[2], TEMP[2], IMM[1].xxxx, IN[0]\nADD TEMP[1].x, TEMP[1].xxxx, IMM[0].zzzz\nENDLOOP\n"
         "MOV OUT[0], TEMP[2]\nEND", 0, false},
        // A discard inside the loop, in quad 1 only, from its second step on, in some lanes.
        {"kill in one quad's loop",
         "MOV TEMP[2], IN[0]\nMOV TEMP[1].x, IMM[0].xxxx\nSEQ TEMP[1].w, TEMP[0].xxxx, IMM[0].zzzz\nBGNLOOP\n"
         "SGE TEMP[1].y, TEMP[1].xxxx, IMM[1].yyyy\nIF TEMP[1].yyyy\nBRK\nENDIF\nADD TEMP[2], TEMP[2], IN[0].yyyy\n"
         "MUL TEMP[1].z, TEMP[1].wwww, TEMP[1].xxxx\nMAD TEMP[1].z, -TEMP[1].zzzz, IMM[1].xxxx, IN[0].yyyy\n"
         "KILL_IF TEMP[1].zzzz\nADD TEMP[1].x, TEMP[1].xxxx, IMM[0].zzzz\nENDLOOP\nMOV OUT[0], TEMP[2]\nEND", 1u << 1, false},
        // Texels fetched in a loop of k + 1 steps, at coordinates moving with the step.
        {"fetches in a loop count by quad",
         "MOV TEMP[2], IMM[0].xxxx\nMOV TEMP[1].x, IMM[0].xxxx\nADD TEMP[1].z, TEMP[0].xxxx, IMM[0].zzzz\nBGNLOOP\n"
         "SGE TEMP[1].y, TEMP[1].xxxx, TEMP[1].zzzz\nIF TEMP[1].yyyy\nBRK\nENDIF\n"
         "MAD TEMP[3].xy, TEMP[1].xxxx, IMM[1].xxxx, IN[0]\nTEX TEMP[3], TEMP[3], SAMP[0], 2D\n"
         "ADD TEMP[2], TEMP[2], TEMP[3]\nADD TEMP[1].x, TEMP[1].xxxx, IMM[0].zzzz\nENDLOOP\nMOV OUT[0], TEMP[2]\nEND", 0, false},
        // Quad 3 never leaves its loop: it spends its budget, the others' results stay exact.
        {"budget spent by one quad",
         "MOV TEMP[2], IN[0]\nMOV TEMP[1].x, IMM[0].xxxx\nADD TEMP[1].z, TEMP[0].xxxx, IMM[0].zzzz\n"
         "SEQ TEMP[1].w, TEMP[0].xxxx, IMM[1].yyyy\nMAD TEMP[1].z, TEMP[1].wwww, IMM[1].zzzz, TEMP[1].zzzz\nBGNLOOP\n"
         "SGE TEMP[1].y, TEMP[1].xxxx, TEMP[1].zzzz\nIF TEMP[1].yyyy\nBRK\nENDIF\n"
         "ADD TEMP[2], TEMP[2], IN[0]\nADD TEMP[1].x, TEMP[1].xxxx, IMM[0].zzzz\nENDLOOP\nMOV OUT[0], TEMP[2]\nEND", 0,
         true},
    };
    // IN[0].x is x / 8: quads at x = 8k take k as their number.
    const char *const head = "FRAG\nDCL IN[0], GENERIC[0], LINEAR\nDCL OUT[0], COLOR\nDCL TEMP[0..3]\nDCL SAMP[0]\n"
                             "IMM[0] FLT32 {0.0, 2.0, 1.0, 0.6}\nIMM[1] FLT32 {0.5, 3.0, 1e30, 0.0}\n"
                             "FLR TEMP[0].x, IN[0].xxxx\n";
    const zirc_plane_coef coef = numbered_quad_plane();
    struct coordinate_sampler {
        zirc_sampler base{};
        coordinate_sampler() {
            base.sample_quad = [](zirc_sampler *, uint32_t, uint32_t, const float s[4], const float t[4], const float *,
                                  const float *, const float *, const float (*)[2][4], const int8_t *, zirc_sample_control,
                                  float rgba[4][4]) {
                for (int c = 0; c < 4; ++c)
                    for (int l = 0; l < 4; ++l) rgba[c][l] = s[l] * static_cast<float>(c + 1) - t[l];
            };
        }
    } sampler;
    const auto place = place_numbered_quad;
    zirc_machine mc;
    zirc_interp *m = mc.m;
    for (const auto &tc : cases) {
        ASSERT_TRUE(mc.load((std::string(head) + tc.body).c_str(), &sampler.base)) << tc.name;
        zirc_interp_set_plane_coefs(m, &coef, 1);
        zirc_interp_set_constants(m, nullptr, nullptr);
        // Each quad alone.
        uint32_t single[4][4][4], single_alive[4];
        for (int32_t k = 0; k < 4; ++k) {
            place(m, k);
            single_alive[k] = zirc_interp_run(m);
            std::memcpy(single[k], &m->outputs[0], sizeof single[k]);
            EXPECT_EQ(zirc_interp_take_budget_spent(m), tc.spends_budget && k == 3) << tc.name << ", quad " << k;
            const uint32_t lanes = single_alive[k] & 0xF;
            EXPECT_EQ(lanes != 0xF && lanes != 0, ((tc.killed >> k) & 1) != 0) << tc.name << ", quad " << k;
        }
        // Machine j takes quad (j + turn) % 4: the quads that part fall on the same pair and
        // on different ones.
        for (int32_t turn = 0; turn < 4; ++turn) {
            // As for each batch of a draw: the twins take the first machine's state.
            zirc_interp *const twin = zirc_interp_twin(m);
            ASSERT_NE(twin, nullptr) << tc.name;
            zirc_interp *const third = zirc_interp_twin(twin);
            ASSERT_NE(third, nullptr) << tc.name;
            zirc_interp *const fourth = zirc_interp_twin(third);
            ASSERT_NE(fourth, nullptr) << tc.name;
            zirc_interp *const ms[4] = {m, twin, third, fourth};
            for (int32_t j = 0; j < 4; ++j) place(ms[j], (j + turn) % 4);
            uint32_t alive[4];
            zirc_interp_run_pairs(ms, alive);
            // A quad that spends its budget changes no other quad's run, on its pair or the other.
            for (int32_t j = 0; j < 4; ++j) {
                const int32_t k = (j + turn) % 4;
                EXPECT_EQ(alive[j], single_alive[k]) << tc.name << ", machine " << j << ", quad " << k;
                EXPECT_EQ(std::memcmp(single[k], &ms[j]->outputs[0], sizeof single[k]), 0)
                    << tc.name << ", machine " << j << ", quad " << k;
            }
            // The draw takes the mark from the first machine.
            EXPECT_EQ(zirc_interp_take_budget_spent(m), tc.spends_budget) << tc.name;
        }
    }
}

// Loops whose exit tests read only values the same in every lane of every quad (immediates,
// constants and what is made from them alone) run their flow once for the four machines of a
// batch, the instructions of such values on the first machine only: each quad gets the outputs
// and kills of its run alone bit for bit, for every program of the table (loops counted by
// constants beside loops counted lane by lane, registers reused for values of each lane after
// a loop, an index the same in every lane in one run and not in the next, kills and
// derivatives inside the loop), and the loops the search finds are the ones counted by
// constants. TEMP[0].x is the quad's number, IN[0].y differs lane by lane.
TEST(ZircInterp, UniformLoopsShadeFourQuadsAsSingleRuns) {
    static const struct {
        const char *name;
        const char *body;  // after the common head, which sets TEMP[0].x = k
        uint32_t uniform_loops;
        // Whether the first uniform loop replays as one straight run of compact records (with
        // a count the loop ends at its test; the pairs' forms otherwise).
        bool flat = false;
        // Whether the main program is only blocks and uniform loops, which a batch steps
        // through without the general loop.
        bool only = false;
        // Whether a record of the flat run reads the copied values by the form for sources in
        // its destination's region or the flat values (else by the form for any regions).
        bool shared = false;
    } cases[] = {
        // The shape of u[i] in a loop: the counter, the element and a copy nothing reads, the
        // counter read after the loop.
        {"indexed constants, a copy nothing reads, the counter after the loop",
         "MOV TEMP[2], IN[0]\nMOV TEMP[1].x, IMM[2].xxxx\nBGNLOOP\nISGE TEMP[3].x, TEMP[1].xxxx, CONST[0].xxxx\n"
         "UIF TEMP[3].xxxx\nBRK\nENDIF\nUARL ADDR[0].x, TEMP[1].xxxx\nMOV TEMP[3], CONST[ADDR[0].x+1]\n"
         "MOV TEMP[4], TEMP[3]\nMAD TEMP[2], TEMP[2], TEMP[3].xxxx, TEMP[3].yyyy\n"
         "UADD TEMP[1].x, TEMP[1].xxxx, IMM[2].yyyy\nENDLOOP\nI2F TEMP[1].y, TEMP[1].xxxx\n"
         "ADD OUT[0], TEMP[2], TEMP[1].yyyy\nEND", 1, true, true, true},
        // The element as the first and last sources around the machine's register, and beside
        // an input, which lies in a region of its own.
        {"elements around a register of each lane",
         "MOV TEMP[2], IN[0]\nMOV TEMP[1].x, IMM[2].xxxx\nBGNLOOP\nISGE TEMP[4].x, TEMP[1].xxxx, CONST[0].xxxx\n"
         "UIF TEMP[4].xxxx\nBRK\nENDIF\nUARL ADDR[0].x, TEMP[1].xxxx\nMOV TEMP[3], CONST[ADDR[0].x+1]\n"
         "MAD TEMP[2], TEMP[3].xxxx, TEMP[2], TEMP[3].yyyy\nUADD TEMP[1].x, TEMP[1].xxxx, IMM[2].yyyy\nENDLOOP\n"
         "MOV OUT[0], TEMP[2]\nEND", 1, true, true, true},
        // Values computed once (left out of the blocks around the loop as NOPs), read in the
        // loop and after it.
        {"values computed once in the blocks around the loop",
         "MOV TEMP[2], IN[0]\nMOV TEMP[5], IMM[0].zyxw\nMOV TEMP[1].x, IMM[2].xxxx\nBGNLOOP\nISGE TEMP[4].x, TEMP[1].xxxx, CONST[0].xxxx\n"
         "UIF TEMP[4].xxxx\nBRK\nENDIF\nUARL ADDR[0].x, TEMP[1].xxxx\nMOV TEMP[3], CONST[ADDR[0].x+1]\n"
         "MAD TEMP[2], TEMP[2], TEMP[3].xxxx, TEMP[3].yyyy\nADD TEMP[2], TEMP[2], TEMP[5]\n"
         "UADD TEMP[1].x, TEMP[1].xxxx, IMM[2].yyyy\nENDLOOP\nMUL TEMP[4], IMM[1], IMM[0].wzyx\nADD TEMP[2], TEMP[2], TEMP[4]\n"
         "MOV OUT[0], TEMP[2]\nEND", 1, true, true, true},
        {"elements beside an input",
         "MOV TEMP[2], IN[0]\nMOV TEMP[1].x, IMM[2].xxxx\nBGNLOOP\nISGE TEMP[4].x, TEMP[1].xxxx, CONST[0].xxxx\n"
         "UIF TEMP[4].xxxx\nBRK\nENDIF\nUARL ADDR[0].x, TEMP[1].xxxx\nMOV TEMP[3], CONST[ADDR[0].x+1]\n"
         "MAD TEMP[2], TEMP[3].zzzz, IN[0], TEMP[2]\nUADD TEMP[1].x, TEMP[1].xxxx, IMM[2].yyyy\nENDLOOP\n"
         "MOV OUT[0], TEMP[2]\nEND", 1, true, true},
        // The element read after the loop, in a condition past the block after it, plainly and
        // by a derivative of a copy stored under the condition (the quad's other lanes keep the
        // loop's last element): the flat run sets it again.
        {"the element read after the loop under a condition",
         "MOV TEMP[2], IN[0]\nMOV TEMP[1].x, IMM[2].xxxx\nBGNLOOP\nISGE TEMP[4].x, TEMP[1].xxxx, CONST[0].xxxx\n"
         "UIF TEMP[4].xxxx\nBRK\nENDIF\nUARL ADDR[0].x, TEMP[1].xxxx\nMOV TEMP[3], CONST[ADDR[0].x+1]\n"
         "MAD TEMP[2], TEMP[2], TEMP[3].xxxx, TEMP[3].yyyy\nUADD TEMP[1].x, TEMP[1].xxxx, IMM[2].yyyy\nENDLOOP\n"
         "SLT TEMP[5].x, IN[0].yyyy, IMM[0].wwww\nIF TEMP[5].xxxx\nADD TEMP[2], TEMP[2], TEMP[3]\nENDIF\n"
         "MOV OUT[0], TEMP[2]\nEND", 1, true, false, true},
        {"the element's derivative after the loop, a copy stored under a condition",
         "MOV TEMP[2], IN[0]\nMOV TEMP[1].x, IMM[2].xxxx\nBGNLOOP\nISGE TEMP[4].x, TEMP[1].xxxx, CONST[0].xxxx\n"
         "UIF TEMP[4].xxxx\nBRK\nENDIF\nUARL ADDR[0].x, TEMP[1].xxxx\nMOV TEMP[3], CONST[ADDR[0].x+1]\n"
         "MAD TEMP[2], TEMP[2], TEMP[3].xxxx, TEMP[3].yyyy\nUADD TEMP[1].x, TEMP[1].xxxx, IMM[2].yyyy\nENDLOOP\n"
         "SLT TEMP[5].x, IN[0].xxxx, IMM[0].zzzz\nIF TEMP[5].xxxx\nMOV TEMP[3].x, IN[0].yyyy\nDDX TEMP[4], TEMP[3]\n"
         "ADD TEMP[2], TEMP[2], TEMP[4]\nENDIF\nMOV OUT[0], TEMP[2]\nEND", 1, true, false, true},
        // The first loop's test register holds a value of each lane after it; a second loop
        // counted by another constant reads it.
        {"registers reused after a loop, a second loop",
         "MOV TEMP[2], IN[0]\nMOV TEMP[1].x, IMM[2].xxxx\nBGNLOOP\nISGE TEMP[3].x, TEMP[1].xxxx, CONST[0].xxxx\n"
         "UIF TEMP[3].xxxx\nBRK\nENDIF\nADD TEMP[2], TEMP[2], IN[0].yyyy\nUADD TEMP[1].x, TEMP[1].xxxx, IMM[2].yyyy\n"
         "ENDLOOP\nMUL TEMP[3], IN[0], IN[0]\nMOV TEMP[1].x, IMM[2].xxxx\nBGNLOOP\n"
         "ISGE TEMP[1].z, TEMP[1].xxxx, CONST[0].yyyy\nUIF TEMP[1].zzzz\nBRK\nENDIF\nMAD TEMP[2], TEMP[2], IMM[1].xxxx, TEMP[3]\n"
         "UADD TEMP[1].x, TEMP[1].xxxx, IMM[2].yyyy\nENDLOOP\nMOV OUT[0], TEMP[2]\nEND", 2, true, true},
        // The element read in the second block from copies the first block makes: by a dot
        // product reading all four channels, as a pow's exponent and as an addend.
        {"elements read by a dot product, a pow and a multiply-add",
         "MOV TEMP[2], IN[0]\nMOV TEMP[1].x, IMM[2].xxxx\nBGNLOOP\nUARL ADDR[0].x, TEMP[1].xxxx\n"
         "MOV TEMP[3], CONST[ADDR[0].x+1]\nISGE TEMP[4].x, TEMP[1].xxxx, CONST[0].xxxx\nUIF TEMP[4].xxxx\nBRK\nENDIF\n"
         "DP3 TEMP[5].x, TEMP[2], TEMP[3]\nMAX TEMP[5].x, TEMP[5].xxxx, IMM[0].xxxx\nLG2 TEMP[5].y, TEMP[5].xxxx\n"
         "MUL TEMP[5].y, TEMP[5].yyyy, TEMP[3].wwww\nEX2 TEMP[5].y, TEMP[5].yyyy\nMAD TEMP[2], TEMP[2], TEMP[5].yyyy, TEMP[3]\n"
         "UADD TEMP[1].x, TEMP[1].xxxx, IMM[2].yyyy\nENDLOOP\nADD OUT[0], TEMP[2], TEMP[3]\nEND", 1, true, true, true},
        // Copied elements read by transcendentals of each lane: as a step's other source, as
        // atan2's second source.
        {"elements read by transcendentals and their steps",
         "MOV TEMP[2], IN[0]\nMOV TEMP[1].x, IMM[2].xxxx\nBGNLOOP\nUARL ADDR[0].x, TEMP[1].xxxx\n"
         "MOV TEMP[3], CONST[ADDR[0].x+1]\nISGE TEMP[4].x, TEMP[1].xxxx, CONST[0].xxxx\nUIF TEMP[4].xxxx\nBRK\nENDIF\n"
         "MUL TEMP[5].x, TEMP[2].xxxx, TEMP[3].xxxx\nSIN TEMP[5].x, TEMP[5].xxxx\nMUL TEMP[5].x, TEMP[5].xxxx, TEMP[3].yyyy\n"
         "ATAN2 TEMP[5].y, TEMP[2].yyyy, TEMP[3].zzzz\nMAD TEMP[2], TEMP[2], TEMP[5].xxxx, TEMP[5].yyyy\n"
         "UADD TEMP[1].x, TEMP[1].xxxx, IMM[2].yyyy\nENDLOOP\nADD OUT[0], TEMP[2], TEMP[3]\nEND", 1, true, true, true},
        // The element read before the block copies it: the previous iteration's, or the value of
        // each lane the register held before the loop.
        {"an element read before its copy in the iteration",
         "MOV TEMP[2], IN[0]\nMOV TEMP[3], IN[0].yxwz\nMOV TEMP[1].x, IMM[2].xxxx\nBGNLOOP\n"
         "ISGE TEMP[4].x, TEMP[1].xxxx, CONST[0].xxxx\nUIF TEMP[4].xxxx\nBRK\nENDIF\nMAD TEMP[2], TEMP[2], TEMP[3].xxxx, TEMP[3]\n"
         "UARL ADDR[0].x, TEMP[1].xxxx\nMOV TEMP[3], CONST[ADDR[0].x+1]\nUADD TEMP[1].x, TEMP[1].xxxx, IMM[2].yyyy\nENDLOOP\n"
         "MOV OUT[0], TEMP[2]\nEND", 1, false, true},
        // A channel of the copied register stored by each lane after the copy, and a source
        // reading a copied channel beside one of each lane.
        {"a copied register stored by each lane",
         "MOV TEMP[2], IN[0]\nMOV TEMP[3], IN[0].wzyx\nMOV TEMP[1].x, IMM[2].xxxx\nBGNLOOP\nISGE TEMP[4].x, TEMP[1].xxxx, CONST[0].xxxx\n"
         "UIF TEMP[4].xxxx\nBRK\nENDIF\nUARL ADDR[0].x, TEMP[1].xxxx\nMOV TEMP[3], CONST[ADDR[0].x+1]\n"
         "ADD TEMP[3].z, TEMP[3].zzzz, IN[0].yyyy\nMAD TEMP[2], TEMP[2], TEMP[3].xxxx, TEMP[3].zzzz\n"
         "UADD TEMP[1].x, TEMP[1].xxxx, IMM[2].yyyy\nENDLOOP\nADD OUT[0], TEMP[2], TEMP[3].zzzz\nEND", 1, false, true},
        // Channels of the copied element and of the test's register stored by each lane after
        // their copies and read after those stores, none read after the loop: one straight run,
        // those reads from the machines' own registers.
        {"copied channels stored by each lane, not read after the loop",
         "MOV TEMP[2], IN[0]\nMOV TEMP[1].x, IMM[2].xxxx\nBGNLOOP\nISGE TEMP[4].x, TEMP[1].xxxx, CONST[0].xxxx\n"
         "UIF TEMP[4].xxxx\nBRK\nENDIF\nUARL ADDR[0].x, TEMP[1].xxxx\nMOV TEMP[3], CONST[ADDR[0].x+1]\n"
         "ADD TEMP[3].z, TEMP[3].zzzz, IN[0].yyyy\nMUL TEMP[4].x, TEMP[3].xxxx, IN[0].yyyy\n"
         "MAD TEMP[2], TEMP[2], TEMP[4].xxxx, TEMP[3].zzzz\nADD TEMP[2], TEMP[2], TEMP[3].yyyy\n"
         "UADD TEMP[1].x, TEMP[1].xxxx, IMM[2].yyyy\nENDLOOP\nMOV OUT[0], TEMP[2]\nEND", 1, true, true, true},
        {"a source reading a copied channel and one of each lane",
         "MOV TEMP[2], IN[0]\nMOV TEMP[3], IN[0]\nMOV TEMP[1].x, IMM[2].xxxx\nBGNLOOP\n"
         "ISGE TEMP[4].x, TEMP[1].xxxx, CONST[0].xxxx\nUIF TEMP[4].xxxx\nBRK\nENDIF\nUARL ADDR[0].x, TEMP[1].xxxx\n"
         "MOV TEMP[3].xy, CONST[ADDR[0].x+1]\nMAD TEMP[2], TEMP[2], TEMP[3].xxzz, TEMP[3].yyww\n"
         "UADD TEMP[1].x, TEMP[1].xxxx, IMM[2].yyyy\nENDLOOP\nADD OUT[0], TEMP[2], TEMP[3]\nEND", 1, false, true},
        // A register of each lane stored over only by the second block, read after the loop:
        // a count of 0 leaves it as each lane had it.
        {"a register stored only by the second block, read after the loop",
         "MOV TEMP[2], IN[0]\nMOV TEMP[3], IN[0].wzyx\nMOV TEMP[1].x, IMM[2].xxxx\nBGNLOOP\n"
         "ISGE TEMP[4].x, TEMP[1].xxxx, CONST[0].xxxx\nUIF TEMP[4].xxxx\nBRK\nENDIF\nUARL ADDR[0].x, TEMP[1].xxxx\n"
         "MOV TEMP[3], CONST[ADDR[0].x+1]\nADD TEMP[2], TEMP[2], IN[0].yyyy\nUADD TEMP[1].x, TEMP[1].xxxx, IMM[2].yyyy\n"
         "ENDLOOP\nADD OUT[0], TEMP[2], TEMP[3]\nEND", 1, true, true},
        // A loop counted by a constant, then one counted lane by lane, in one program.
        {"a bound per lane beside a uniform bound",
         "MOV TEMP[2], IN[0]\nMOV TEMP[1].x, IMM[2].xxxx\nBGNLOOP\nISGE TEMP[3].x, TEMP[1].xxxx, CONST[0].xxxx\n"
         "UIF TEMP[3].xxxx\nBRK\nENDIF\nMAD TEMP[2], TEMP[2], IMM[1].xxxx, CONST[1]\nUADD TEMP[1].x, TEMP[1].xxxx, IMM[2].yyyy\n"
         "ENDLOOP\nFLR TEMP[1].w, IN[0].yyyy\nADD TEMP[1].w, TEMP[1].wwww, TEMP[0].xxxx\nMOV TEMP[1].x, IMM[0].xxxx\nBGNLOOP\n"
         "SGE TEMP[1].y, TEMP[1].xxxx, TEMP[1].wwww\nIF TEMP[1].yyyy\nBRK\nENDIF\nADD TEMP[2], TEMP[2], IN[0].yyyy\n"
         "ADD TEMP[1].x, TEMP[1].xxxx, IMM[0].zzzz\nENDLOOP\nMOV OUT[0], TEMP[2]\nEND", 1, true},
        // The element read at the counter plus CONST[0].z times a number of each lane: the same
        // in every lane when the constant is 0, apart when it is 1; past the buffer it reads 0.
        {"an index uniform in one run and per lane in the next",
         "MOV TEMP[2], IN[0]\nFLR TEMP[5].x, IN[0].yyyy\nF2U TEMP[5].x, TEMP[5].xxxx\nMOV TEMP[1].x, IMM[2].xxxx\nBGNLOOP\n"
         "ISGE TEMP[3].x, TEMP[1].xxxx, CONST[0].xxxx\nUIF TEMP[3].xxxx\nBRK\nENDIF\n"
         "UMUL TEMP[4].x, CONST[0].zzzz, TEMP[5].xxxx\nUADD TEMP[4].x, TEMP[4].xxxx, TEMP[1].xxxx\n"
         "UARL ADDR[0].x, TEMP[4].xxxx\nMOV TEMP[3], CONST[ADDR[0].x+1]\nMAD TEMP[2], TEMP[2], TEMP[3], TEMP[3].wzyx\n"
         "UADD TEMP[1].x, TEMP[1].xxxx, IMM[2].yyyy\nENDLOOP\nMOV OUT[0], TEMP[2]\nEND", 1, false, true},
        // Derivatives of a value of each lane and a kill of some lanes inside the loop.
        {"derivatives and a kill inside the loop",
         "MUL TEMP[2], IN[0], IN[0]\nMOV TEMP[1].x, IMM[2].xxxx\nBGNLOOP\nISGE TEMP[3].x, TEMP[1].xxxx, CONST[0].xxxx\n"
         "UIF TEMP[3].xxxx\nBRK\nENDIF\nDDX TEMP[3], TEMP[2]\nDDY TEMP[4], TEMP[2]\nMAD TEMP[2], TEMP[3], IMM[1].xxxx, TEMP[4]\n"
         "ADD TEMP[4].x, IN[0].yyyy, -IMM[1].yyyy\nKILL_IF TEMP[4].xxxx\nUADD TEMP[1].x, TEMP[1].xxxx, IMM[2].yyyy\n"
         "ENDLOOP\nMOV OUT[0], TEMP[2]\nEND", 1, false, true},
        // A cross product of one channel reads two others of its sources: lanes apart there.
        {"an operation reading channels outside its write mask",
         "MOV TEMP[2], IN[0]\nMOV TEMP[4].x, IMM[0].zzzz\nMOV TEMP[4].yzw, IN[0]\nMOV TEMP[1].x, IMM[2].xxxx\nBGNLOOP\n"
         "ISGE TEMP[3].x, TEMP[1].xxxx, CONST[0].xxxx\nUIF TEMP[3].xxxx\nBRK\nENDIF\nXPD TEMP[5].x, TEMP[4], CONST[1]\n"
         "ADD TEMP[2], TEMP[2], TEMP[5].xxxx\nUADD TEMP[1].x, TEMP[1].xxxx, IMM[2].yyyy\nENDLOOP\nMOV OUT[0], TEMP[2]\nEND", 1, false, true},
        // Conditions of each lane after the second block, one nested in another, storing into
        // registers the uniform bit operations store into and reading them; the counter made
        // after the conditions; a channel a condition stores into read after the loop.
        {"conditions after the second block",
         "MOV TEMP[2], IN[0]\nMOV TEMP[1].x, IMM[2].xxxx\nBGNLOOP\nISGE TEMP[3].x, TEMP[1].xxxx, CONST[0].xxxx\n"
         "UIF TEMP[3].xxxx\nBRK\nENDIF\nSHL TEMP[3].x, TEMP[1].xxxx, IMM[2].yyyy\nXOR TEMP[3].x, TEMP[3].xxxx, TEMP[1].xxxx\n"
         "U2F TEMP[3].y, TEMP[3].xxxx\nMUL TEMP[3].y, TEMP[3].yyyy, CONST[1].yyyy\nMOV TEMP[4].x, TEMP[3].yyyy\n"
         "SLT TEMP[5].x, IN[0].yyyy, TEMP[3].yyyy\nIF TEMP[5].xxxx\nMAD TEMP[2], TEMP[2], IMM[1].xxxx, TEMP[3].yyyy\n"
         "SLT TEMP[5].y, TEMP[2].xxxx, IMM[0].zzzz\nIF TEMP[5].yyyy\nMOV TEMP[4].x, IN[0].yyyy\nENDIF\nELSE\n"
         "ADD TEMP[2], TEMP[2], TEMP[4].xxxx\nMOV TEMP[3].y, IN[0].xxxx\nENDIF\nADD TEMP[2].x, TEMP[2].xxxx, TEMP[4].xxxx\n"
         "UADD TEMP[1].x, TEMP[1].xxxx, IMM[2].yyyy\nENDLOOP\nADD OUT[0], TEMP[2], TEMP[3].yyyy\nEND", 1, false, true},
        // A uniform channel stored, read by each lane, stored again and read again in one
        // block, and stored twice in a row where only the second store is read.
        {"a uniform channel stored again after each lane reads it",
         "MOV TEMP[2], IN[0]\nMOV TEMP[1].x, IMM[2].xxxx\nBGNLOOP\nISGE TEMP[3].x, TEMP[1].xxxx, CONST[0].xxxx\n"
         "UIF TEMP[3].xxxx\nBRK\nENDIF\nI2F TEMP[4].x, TEMP[1].xxxx\nMUL TEMP[4].x, TEMP[4].xxxx, CONST[1].yyyy\n"
         "ADD TEMP[2], TEMP[2], TEMP[4].xxxx\nADD TEMP[4].x, TEMP[4].xxxx, CONST[1].zzzz\nMUL TEMP[4].y, TEMP[4].xxxx, TEMP[4].xxxx\n"
         "MOV TEMP[4].y, CONST[2].wwww\nMAD TEMP[2], TEMP[2], IMM[1].xxxx, TEMP[4].xyxy\n"
         "UADD TEMP[1].x, TEMP[1].xxxx, IMM[2].yyyy\nENDLOOP\nMOV OUT[0], TEMP[2]\nEND", 1, false, true},
        // Conditions after the second block beside a single uniform instruction (the
        // counter's element) and many of each lane: run pair by pair, not as a uniform loop.
        {"conditions after the second block, little uniform work",
         "MOV TEMP[2], IN[0]\nMOV TEMP[1].x, IMM[2].xxxx\nBGNLOOP\nISGE TEMP[3].x, TEMP[1].xxxx, CONST[0].xxxx\n"
         "UIF TEMP[3].xxxx\nBRK\nENDIF\nADD TEMP[2], TEMP[2], IN[0].yyyy\nMUL TEMP[4], TEMP[2], TEMP[2]\n"
         "MAD TEMP[4], TEMP[4], IMM[1].xxxx, IN[0]\nADD TEMP[2], TEMP[2], -TEMP[4]\nMUL TEMP[4], TEMP[2], IN[0].yyyy\n"
         "SLT TEMP[5].x, TEMP[4].xxxx, IN[0].yyyy\nIF TEMP[5].xxxx\nMOV TEMP[2].y, IMM[0].wwww\nADD TEMP[2].z, TEMP[2].zzzz, TEMP[4].xxxx\n"
         "MUL TEMP[2].w, TEMP[2].wwww, IMM[1].yyyy\nENDIF\nUADD TEMP[1].x, TEMP[1].xxxx, IMM[2].yyyy\nENDLOOP\n"
         "MOV OUT[0], TEMP[2]\nEND", 0},
        // A break inside a condition after the second block: lanes leave the loop apart.
        {"a break of each lane after the second block",
         "MOV TEMP[2], IN[0]\nMOV TEMP[1].x, IMM[2].xxxx\nBGNLOOP\nISGE TEMP[3].x, TEMP[1].xxxx, CONST[0].xxxx\n"
         "UIF TEMP[3].xxxx\nBRK\nENDIF\nADD TEMP[2], TEMP[2], IN[0].yyyy\nSGE TEMP[5].x, TEMP[2].xxxx, IMM[0].yyyy\n"
         "IF TEMP[5].xxxx\nMOV TEMP[2].y, IMM[0].wwww\nBRK\nENDIF\nUADD TEMP[1].x, TEMP[1].xxxx, IMM[2].yyyy\nENDLOOP\n"
         "MOV OUT[0], TEMP[2]\nEND", 0},
        // A counted loop inside a condition of each quad, and one whose counter starts at a
        // value of each quad: neither is uniform.
        {"loops not made by every lane alike",
         "MOV TEMP[2], IN[0]\nSLT TEMP[5].x, TEMP[0].xxxx, IMM[0].yyyy\nIF TEMP[5].xxxx\nMOV TEMP[1].x, IMM[2].xxxx\nBGNLOOP\n"
         "ISGE TEMP[3].x, TEMP[1].xxxx, CONST[0].xxxx\nUIF TEMP[3].xxxx\nBRK\nENDIF\nADD TEMP[2], TEMP[2], IN[0].yyyy\n"
         "UADD TEMP[1].x, TEMP[1].xxxx, IMM[2].yyyy\nENDLOOP\nENDIF\nF2I TEMP[1].x, TEMP[0].xxxx\nBGNLOOP\n"
         "ISGE TEMP[3].x, TEMP[1].xxxx, CONST[0].xxxx\nUIF TEMP[3].xxxx\nBRK\nENDIF\nMAD TEMP[2], TEMP[2], IMM[1].xxxx, IN[0]\n"
         "UADD TEMP[1].x, TEMP[1].xxxx, IMM[2].yyyy\nENDLOOP\nMOV OUT[0], TEMP[2]\nEND", 0},
    };
    // IN[0].x is x / 8: quads at x = 8k take k as their number.
    const char *const head = "FRAG\nDCL IN[0], GENERIC[0], LINEAR\nDCL OUT[0], COLOR\nDCL CONST[0..4]\nDCL TEMP[0..5]\n"
                             "DCL ADDR[0]\nIMM[0] FLT32 {0.0, 2.0, 1.0, 0.6}\nIMM[1] FLT32 {0.5, 0.75, 1e30, 0.0}\n"
                             "IMM[2] INT32 {0, 1, 0, 0}\nFLR TEMP[0].x, IN[0].xxxx\n";
    const zirc_plane_coef coef = numbered_quad_plane();
    const auto place = place_numbered_quad;
    // CONST[0]: the loops' counts and the index spread (integers); CONST[1..4]: the array.
    uint32_t k[5][4] = {{0, 0, 0, 0},
                        {fb(0.5f), fb(0.25f), fb(-1.5f), fb(2.0f)},
                        {fb(1.5f), fb(-0.5f), fb(0.125f), fb(3.0f)},
                        {fb(-0.75f), fb(1.0f), fb(4.0f), fb(-2.0f)},
                        {fb(2.5f), fb(0.0625f), fb(-3.0f), fb(0.5f)}};
    const void *buffers[ZIRC_INTERP_CONST_BUFFERS] = {k};
    uint32_t sizes[ZIRC_INTERP_CONST_BUFFERS] = {sizeof k};
    // Counts of the two loops and the spread: a count past the array (its reads give 0), none,
    // one iteration.
    const uint32_t rounds[][3] = {{3, 2, 0}, {3, 2, 1}, {6, 1, 1}, {0, 0, 0}, {4, 3, 0}, {1, 0, 0}};
    zirc_machine mc;
    zirc_interp *m = mc.m;
    for (const auto &tc : cases) {
        ASSERT_TRUE(mc.load((std::string(head) + tc.body).c_str())) << tc.name;
        EXPECT_EQ(m->uniform_loops, tc.uniform_loops) << tc.name;
        EXPECT_EQ(m->uniform_only != 0, tc.only) << tc.name;
        zirc_interp_set_plane_coefs(m, &coef, 1);
        for (const auto &round : rounds) {
            for (uint32_t c = 0; c < 3; ++c) k[0][c] = round[c];
            zirc_interp_set_constants(m, buffers, sizes);
            uint32_t single[4][4][4], single_alive[4];
            for (int32_t q = 0; q < 4; ++q) {
                place(m, q);
                single_alive[q] = zirc_interp_run(m);
                std::memcpy(single[q], &m->outputs[0], sizeof single[q]);
            }
            zirc_interp *ms[4] = {m};
            for (uint32_t j = 1; j < 4; ++j) {
                ms[j] = zirc_interp_twin(ms[j - 1]);
                ASSERT_NE(ms[j], nullptr) << tc.name;
            }
            // Machine j takes quad (j + turn) % 4.
            for (int32_t turn = 0; turn < 4; ++turn) {
                for (int32_t j = 0; j < 4; ++j) place(ms[j], (j + turn) % 4);
                uint32_t alive[4];
                zirc_interp_run_pairs(ms, alive);
                for (int32_t j = 0; j < 4; ++j) {
                    const int32_t q = (j + turn) % 4;
                    EXPECT_EQ(alive[j], single_alive[q]) << tc.name << ", machine " << j << ", quad " << q;
                    EXPECT_EQ(std::memcmp(single[q], &ms[j]->outputs[0], sizeof single[q]), 0)
                        << tc.name << ", machine " << j << ", quad " << q << ", counts " << round[0] << " " << round[1]
                        << ", spread " << round[2];
                }
            }
            if (m->uniform_loops && round[0] > 0) {
                const zirc_uniform_trace &t = m->uniform_traces[0];
                EXPECT_EQ(t.flat != nullptr, tc.flat) << tc.name << ", counts " << round[0] << " " << round[1] << ", spread " << round[2];
                bool shared = false;
                for (uint32_t n = 0; n < t.flat_count && t.flat; ++n) {
                    uint32_t sources = 0;
                    bool by_channel = false;
                    const zirc_wide_forms forms = zirc_interp_wide_handler(m->fast[t.flat[n].index], &sources, &by_channel);
                    shared = shared || (forms.flat && t.flat[n].run == forms.flat);
                }
                EXPECT_EQ(shared, tc.shared) << tc.name << ", counts " << round[0] << " " << round[1];
            }
        }
    }
}

// A uniform loop that never ends spends its budget once for the four machines: each makes
// exactly ZIRC_LOOP_BUDGET more steps after the first and the mark goes to the first machine.
TEST(ZircInterp, AnEndlessUniformLoopSpendsItsBudgetOnce) {
    zirc_machine mc;
    ASSERT_TRUE(mc.load("FRAG\nDCL OUT[0], COLOR\nDCL CONST[0]\nDCL TEMP[0..2]\nIMM[0] UINT32 {1, 0, 0, 0}\n"
                        "MOV TEMP[0], IMM[0].yyyy\nMOV TEMP[1], IMM[0].yyyy\nBGNLOOP\n"
                        "USGE TEMP[2].x, TEMP[1].xxxx, CONST[0].xxxx\nUIF TEMP[2].xxxx\nBRK\nENDIF\n"
                        "UADD TEMP[0].x, TEMP[0].xxxx, IMM[0].xxxx\nUADD TEMP[1].x, TEMP[1].xxxx, CONST[0].yyyy\nENDLOOP\n"
                        "MOV OUT[0], TEMP[0]\nEND"));
    ASSERT_EQ(mc.m->uniform_loops, 1u);
    EXPECT_TRUE(mc.m->uniform_only);  // the batch steps through its blocks and the loop alone
    uint32_t constants[4] = {1, 0, 0, 0};  // the counter never reaches 1
    const void *buffers[ZIRC_INTERP_CONST_BUFFERS] = {constants};
    uint32_t sizes[ZIRC_INTERP_CONST_BUFFERS] = {sizeof constants};
    zirc_interp_set_constants(mc.m, buffers, sizes);
    zirc_interp *ms[4] = {mc.m};
    for (uint32_t j = 1; j < 4; ++j) {
        ms[j] = zirc_interp_twin(ms[j - 1]);
        ASSERT_NE(ms[j], nullptr);
    }
    uint32_t alive[4];
    zirc_interp_run_pairs(ms, alive);
    for (uint32_t j = 0; j < 4; ++j)
        for (int l = 0; l < 4; ++l) EXPECT_EQ(ms[j]->outputs[0].c[0].u[l], ZIRC_LOOP_BUDGET + 1) << "machine " << j;
    for (uint32_t j = 1; j < 4; ++j) EXPECT_EQ(ms[j]->loop_budget_spent, 0) << "machine " << j;
    EXPECT_TRUE(zirc_interp_take_budget_spent(mc.m));
}

// The channels whose values when a uniform loop is left no later read sees, which the loop's
// flat run does not set again: every read of them follows a store in its block, or the block
// right after the loop stores them first. A derivative reads the quad's other lanes, which a
// store under a condition leaves; an indirect read may name any register.
TEST(ZircInterp, ChannelsDeadAfterAUniformLoop) {
    const char *const head = "FRAG\nDCL IN[0], GENERIC[0], LINEAR\nDCL OUT[0], COLOR\nDCL CONST[0..4]\nDCL TEMP[0..5]\n"
                             "DCL ADDR[0]\nIMM[0] FLT32 {0.0, 2.0, 1.0, 0.6}\nIMM[1] INT32 {0, 1, 0, 0}\nMOV TEMP[2], IN[0]\n"
                             "MOV TEMP[1].x, IMM[1].xxxx\nBGNLOOP\nISGE TEMP[3].x, TEMP[1].xxxx, CONST[0].xxxx\nUIF TEMP[3].xxxx\n"
                             "BRK\nENDIF\nUARL ADDR[0].x, TEMP[1].xxxx\n";
    const char *const element = "MOV TEMP[3], CONST[ADDR[0].x+1]\nMAD TEMP[2], TEMP[2], TEMP[3].xxxx, TEMP[3].yyyy\n";
    const char *const step = "UADD TEMP[1].x, TEMP[1].xxxx, IMM[1].yyyy\nENDLOOP\n";
    const int32_t address = static_cast<int32_t>(ZIRC_INTERP_TEMP_ADDRESS);
    static const struct {
        const char *name;
        bool element_first;  // the element stored before the multiply-add reads it
        const char *after;   // the program after the loop
        int32_t slot;
        uint8_t dead;
    } cases[] = {
        {"the element, read after its store", true, "MOV OUT[0], TEMP[2]\nEND", 3, 0xF},
        {"the address register", true, "MOV OUT[0], TEMP[2]\nEND", address, 0xF},
        {"the counter, read by the next test", true, "MOV OUT[0], TEMP[2]\nEND", 1, 0xE},
        {"the counter, stored right after the loop", true,
         "MOV TEMP[1].x, IN[0].yyyy\nADD TEMP[4].x, TEMP[1].xxxx, IN[0].xxxx\nADD OUT[0], TEMP[2], TEMP[4].xxxx\nEND", 1, 0xF},
        {"the counter, read right after the loop", true,
         "I2F TEMP[4].x, TEMP[1].xxxx\nMOV TEMP[1].x, IN[0].yyyy\nADD OUT[0], TEMP[2], TEMP[4].xxxx\nEND", 1, 0xE},
        {"the element, read before its store in the iteration", false, "MOV OUT[0], TEMP[2]\nEND", 3, 0xC},
        {"the element stored under a condition, then added", true,
         "SLT TEMP[5].x, IN[0].xxxx, IMM[0].wwww\nIF TEMP[5].xxxx\nMOV TEMP[3], IN[0]\nADD TEMP[4], TEMP[3], TEMP[3]\nENDIF\n"
         "ADD OUT[0], TEMP[2], TEMP[4]\nEND", 3, 0xF},
        {"the element stored under a condition, then its derivative", true,
         "SLT TEMP[5].x, IN[0].xxxx, IMM[0].wwww\nIF TEMP[5].xxxx\nMOV TEMP[3], IN[0]\nDDX TEMP[4], TEMP[3]\nENDIF\n"
         "ADD OUT[0], TEMP[2], TEMP[4]\nEND", 3, 0x0},
        {"an indirect read of the temporaries", true, "MOV TEMP[4], TEMP[ADDR[0].x+2]\nADD OUT[0], TEMP[2], TEMP[4]\nEND", 3, 0x0},
    };
    zirc_machine mc;
    for (const auto &tc : cases) {
        const std::string body = tc.element_first ? std::string(element)
                                                  : std::string("MAD TEMP[2], TEMP[2], TEMP[3].xxxx, TEMP[3].yyyy\n"
                                                                "MOV TEMP[3], CONST[ADDR[0].x+1]\n");
        ASSERT_TRUE(mc.load((std::string(head) + body + step + tc.after).c_str())) << tc.name;
        const zirc_exec_insn *loop = nullptr;
        for (uint32_t n = 0; n < mc.m->instruction_count && !loop; ++n)
            if (mc.m->prepared[n].opcode == ZIRC_OPCODE_BGNLOOP) loop = &mc.m->prepared[n];
        ASSERT_NE(loop, nullptr) << tc.name;
        uint8_t dead[ZIRC_INTERP_TEMP_COUNT];
        zirc_interp_dead_after_loop(mc.m, *loop, dead);
        EXPECT_EQ(dead[tc.slot], tc.dead) << tc.name;
    }
}

// Uniform loops one after another, each reading an element of the constant array per
// iteration into a value of each lane (v = v * 3 + CONST[j + 1].x, then v + 1 after the loop):
// the traces keep what the loops record, not room for every loop's longest run, so a bind
// holds no trace words; the batch after the first replays every kept trace; a loop whose
// trace would pass ZIRC_TRACE_KEPT_WORDS runs unreplayed. Every lane's result is the C loop's.
TEST(ZircInterp, UniformLoopsInARowKeepWhatTheyRecord) {
    static const struct {
        const char *name;
        uint32_t loops;
        uint32_t count;  // iterations of each loop (CONST[0].x)
        bool last_kept;  // whether the last loop's trace is kept and replayed
    } cases[] = {
        {"many short loops", 2000, 5, true},
        {"long loops past the traces' common bound", 80, 60000, false},
    };
    zirc_machine mc;
    zirc_interp *m = mc.m;
    uint32_t k[9][4] = {};
    for (uint32_t j = 0; j < 8; ++j) k[j + 1][0] = 0x9e3779b9u * (j + 1);
    const void *buffers[ZIRC_INTERP_CONST_BUFFERS] = {k};
    uint32_t sizes[ZIRC_INTERP_CONST_BUFFERS] = {sizeof k};
    const zirc_plane_coef coef = numbered_quad_plane();
    for (const auto &tc : cases) {
        std::string text = "FRAG\nDCL IN[0], GENERIC[0], LINEAR\nDCL OUT[0], COLOR\nDCL CONST[0..8]\nDCL TEMP[0..5]\nDCL ADDR[0]\n"
                           "IMM[0] UINT32 {0, 1, 3, 0}\nIMM[1] FLT32 {8.0, 0.0, 0.0, 0.0}\n"
                           "MUL TEMP[5].x, IN[0].xxxx, IMM[1].xxxx\nF2U TEMP[2].x, TEMP[5].xxxx\n";
        for (uint32_t i = 0; i < tc.loops; ++i)
            text += "MOV TEMP[1].x, IMM[0].xxxx\nBGNLOOP\nUSGE TEMP[3].x, TEMP[1].xxxx, CONST[0].xxxx\nUIF TEMP[3].xxxx\nBRK\n"
                    "ENDIF\nUARL ADDR[0].x, TEMP[1].xxxx\nMOV TEMP[4].x, CONST[ADDR[0].x+1].xxxx\n"
                    "UMAD TEMP[2].x, TEMP[2].xxxx, IMM[0].zzzz, TEMP[4].xxxx\nUADD TEMP[1].x, TEMP[1].xxxx, IMM[0].yyyy\n"
                    "ENDLOOP\nUADD TEMP[2].x, TEMP[2].xxxx, IMM[0].yyyy\n";
        text += "MOV OUT[0], TEMP[2]\nEND";
        ASSERT_TRUE(mc.load(text.c_str())) << tc.name;
        ASSERT_EQ(m->uniform_loops, tc.loops) << tc.name;
        EXPECT_EQ(m->uniform_trace_kept, 0u) << tc.name;
        zirc_interp_set_plane_coefs(m, &coef, 1);
        k[0][0] = tc.count;
        zirc_interp_set_constants(m, buffers, sizes);
        zirc_interp *ms[4] = {m};
        for (uint32_t j = 1; j < 4; ++j) {
            ms[j] = zirc_interp_twin(ms[j - 1]);
            ASSERT_NE(ms[j], nullptr) << tc.name;
        }
        // The batch that records the traces, then one that replays them, other quads each.
        for (int32_t batch = 0; batch < 2; ++batch) {
            for (int32_t j = 0; j < 4; ++j) place_numbered_quad(ms[j], 4 * batch + j);
            uint32_t alive[4];
            zirc_interp_run_pairs(ms, alive);
            for (int32_t j = 0; j < 4; ++j)
                for (int32_t l = 0; l < 4; ++l) {
                    uint32_t v = 8u * static_cast<uint32_t>(4 * batch + j) + static_cast<uint32_t>(l & 1);
                    for (uint32_t i = 0; i < tc.loops; ++i) {
                        for (uint32_t it = 0; it < tc.count; ++it) v = v * 3u + (it < 8 ? k[it + 1][0] : 0u);
                        v += 1u;
                    }
                    ASSERT_EQ(ms[j]->outputs[0].c[0].u[l], v) << tc.name << ", batch " << batch << ", quad " << j << ", lane " << l;
                }
            EXPECT_EQ(m->uniform_traces[0].recorded, 1u) << tc.name << ", batch " << batch;
            EXPECT_EQ(m->uniform_traces[tc.loops - 1].recorded, tc.last_kept ? 1u : 0u) << tc.name << ", batch " << batch;
        }
        // Each iteration records at most the element's channel and the counter, and the exit
        // a few registers more.
        EXPECT_LE(m->uniform_trace_kept, static_cast<uint64_t>(tc.loops) * (2u * tc.count + 8u)) << tc.name;
        EXPECT_LE(m->uniform_trace_kept, ZIRC_TRACE_KEPT_WORDS) << tc.name;
    }
}

// The perspective division is left out only where w is 1.0 in every lane; channels outside
// the declared usage keep their contents.
TEST(ZircInterp, PerspectiveInputsByLaneAndUsage) {
    zirc_machine mc;
    ASSERT_TRUE(mc.load("FRAG\nDCL IN[0].xz, GENERIC[0], PERSPECTIVE\nEND"));
    zirc_plane_coef coef;
    for (int ch = 0; ch < 4; ++ch) {
        coef.a0[ch] = 1.0f + ch;
        coef.dadx[ch] = 0.1f;
        coef.dady[ch] = 0.3f;
    }
    zirc_interp_set_plane_coefs(mc.m, &coef, 1);
    const struct {
        float w[4];
    } cases[] = {{{1, 1, 1, 1}}, {{1, 1, 1, 2}}, {{3, 1, 1, 1}}, {{1, -1, 1, 1}}};
    for (const auto &tc : cases) {
        for (int l = 0; l < 4; ++l) {
            mc.m->quad_pos.c[0].f[l] = 7.0f + (l & 1);
            mc.m->quad_pos.c[1].f[l] = 5.0f + (l >> 1);
            mc.m->quad_pos.c[3].f[l] = tc.w[l];
            mc.m->inputs[0].c[1].f[l] = mc.m->inputs[0].c[3].f[l] = 42.0f;
        }
        mc.run();
        for (int ch : {0, 2}) {
            const float v = (coef.a0[ch] + coef.dadx[ch] * 7.0f) + coef.dady[ch] * 5.0f;
            const float lanes[4] = {v, v + coef.dadx[ch], v + coef.dady[ch], (v + coef.dadx[ch]) + coef.dady[ch]};
            for (int l = 0; l < 4; ++l) EXPECT_EQ(mc.m->inputs[0].c[ch].f[l], lanes[l] / tc.w[l]) << ch << l << tc.w[l];
        }
        for (int l = 0; l < 4; ++l) {
            EXPECT_EQ(mc.m->inputs[0].c[1].f[l], 42.0f);
            EXPECT_EQ(mc.m->inputs[0].c[3].f[l], 42.0f);
        }
    }
}

// A program without flow control takes the straight run and its plain handlers; the same
// instructions inside a taken UIF take the general ones. Both give the same bits, also when the
// destination is among the sources with another swizzle; a NaN agrees with any NaN, as GL
// leaves the sign and payload of a NaN result open (the compiler may order an addition's
// operands either way).
TEST(ZircInterp, StraightAndSteeredRunsAgree) {
    const char *lines[] = {
        "MOV TEMP[0], TEMP[0].yxwz",
        "MOV TEMP[0].xw, IN[0].zzxy",
        "ADD TEMP[0].yz, TEMP[0].zyxw, IN[1]",
        "SUB TEMP[0], IN[1], TEMP[0].wzyx",
        "MUL TEMP[0], IN[0], IN[1].wzyx",
        "MAD TEMP[0].xyw, IN[0], TEMP[0].wwzz, IN[1]",
        "MIN TEMP[0], TEMP[0], IN[1]",
        "MAX TEMP[0].zw, IN[1], TEMP[0].xxyy",
        "SLT TEMP[0], IN[0], TEMP[0].yzwx",
        "SGE TEMP[0].x, IN[0], IN[1]",
        // A range check's absolute value, comparisons of all bits and the select between two
        // values by them (a NaN compares false, a negative zero equal).
        "ABS TEMP[0].xz, IN[0].wzyx",
        "FSGE TEMP[0], IN[0], IN[1].yxwz",
        "FSLT TEMP[0].yw, TEMP[0], IN[0]",
        "FSNE TEMP[0].x, IN[0].yyyy, IN[2].zzzz",
        "FSGE TEMP[1], IN[0], IN[1]\nUCMP TEMP[0], TEMP[1], IN[0], IN[2].wzyx",
        "FSLT TEMP[0].z, IN[1].wwww, IN[2]\nUCMP TEMP[0].xz, TEMP[0].zzzz, IMM[1], TEMP[0]\nMOV TEMP[0].w, TEMP[0].xxxx",
        "MOV_SAT TEMP[0], IN[1].yxwz",
        "MOV_SAT TEMP[0].yw, TEMP[0].xxzz\nMOV_SAT TEMP[0].x, IN[0].zzzz",
        "DP3 TEMP[0].yw, TEMP[0], IN[0]",
        "DP4 TEMP[0], IN[1], TEMP[0].zwxy",
        "DP3 TEMP[0], IMM[1], CONST[0]",
        "MAD TEMP[0], -IN[0], |IN[1]|, TEMP[0]",
        "ADD_SAT TEMP[0], IN[0], IN[1]",
        // The scalar operations: channel x of the sources into every written channel.
        "RSQ TEMP[0].yw, IN[1].yyyy",
        "RCP TEMP[0], IN[2].wwww",
        "SQRT TEMP[0].xz, IN[0].wwww",
        "EX2 TEMP[0], TEMP[0].wwww",
        "LG2 TEMP[0].xyz, IN[1].zzzz",
        "POW TEMP[0], IN[2].xxxx, TEMP[0].yyyy",
        "RSQ TEMP[0].x, IN[1].yyyy\nMOV TEMP[0].yzw, TEMP[0].xxxx",
        // Consecutive MOVs into one register: merged when the second reads nothing the first wrote.
        "MOV TEMP[0].xy, IN[1].xyyy\nMOV TEMP[0].w, IN[1].wwww",
        "MOV TEMP[0].x, IN[0].yyyy\nMOV TEMP[0].yz, TEMP[0].wwyy\nMOV TEMP[0].w, IN[2].xxxx",
        "MOV TEMP[0].x, IN[0].yyyy\nMOV TEMP[0].y, TEMP[0].xxxx",
        // A MOV after an operation is done by the operation's handler, after its stores.
        "ADD TEMP[0], IN[0], IN[1]\nMOV TEMP[0].xy, TEMP[0].yxxx",
        "DP3 TEMP[0].z, IN[0], IN[1]\nMOV TEMP[0].xw, TEMP[0].zzzz",
        // MADs adding to what the instruction before wrote are done by its handler, channel by
        // channel: a transform, sums through another register, a partial last step, a MOV after,
        // a run longer than one handler takes, and reads of the chain's registers at the own
        // channel (allowed) or at others (the chain stops there).
        "MUL TEMP[0], IN[0].xxxx, CONST[0]\nMAD TEMP[0], IN[0].yyyy, IN[1], TEMP[0]\n"
        "MAD TEMP[0], IN[0].zzzz, IN[2], TEMP[0]\nMAD TEMP[0], IN[0].wwww, IN[1].wzyx, TEMP[0]",
        "ADD TEMP[1], IN[0], IN[1]\nMAD TEMP[0], IN[1].yyyy, IN[2], TEMP[1]\nMAD TEMP[1], IN[0], IN[2], TEMP[0]\n"
        "MAD TEMP[0], TEMP[1], IN[2].xxxx, TEMP[1]",
        "MAD TEMP[0], IN[0], IN[1], IN[2]\nMAD TEMP[0].xz, IN[2].zzzz, IN[1], TEMP[0]",
        "MUL TEMP[0], IN[0].xxxx, IN[1]\nMAD TEMP[0], IN[0].yyyy, IN[2], TEMP[0]\nMOV TEMP[0].yw, TEMP[0].xxzz",
        "MUL TEMP[0], IN[0], IN[1]\nMAD TEMP[0], IN[1], IN[2], TEMP[0]\nMAD TEMP[0], IN[2], IN[0], TEMP[0]\n"
        "MAD TEMP[0], IN[0], IN[0], TEMP[0]\nMAD TEMP[0], IN[1], IN[1], TEMP[0]",
        "ADD TEMP[0], TEMP[0], IN[1]\nMAD TEMP[0], TEMP[0], IN[2], TEMP[0]",
        "MUL TEMP[1], IN[0], TEMP[0]\nMAD TEMP[0], IN[1], IN[2], TEMP[1]",
        "ADD TEMP[0], IN[0], IN[1]\nMAD TEMP[0], TEMP[0].yzwx, IN[1], TEMP[0]",
        "MUL TEMP[1], IN[0], TEMP[0].wzyx\nMAD TEMP[0], IN[1], IN[2], TEMP[1]",
    };
    const uint32_t in0[4] = {fb(1.5f), fb(-0.0f), 0x7FC00000u, fb(-3.25f)};
    const uint32_t in1[4] = {fb(2.0f), fb(0.75f), fb(-8.0f), 0x7F800000u};
    const uint32_t in2[4] = {fb(0.5f), fb(-1.0f), fb(4.0f), fb(0.0f)};
    const float consts[4] = {0.5f, -2.0f, 3.0f, 7.0f};
    for (const char *line : lines) {
        uint32_t got[2][4][4];
        for (int steered = 0; steered < 2; ++steered) {
            std::string text = "VERT\nDCL IN[0..2]\nDCL CONST[0]\nDCL TEMP[0..1]\nDCL OUT[0], GENERIC[0]\n"
                               "IMM[0] FLT32 {1.0, 1.0, 1.0, 1.0}\nIMM[1] FLT32 {0.25, -1.5, 2.0, 9.0}\n"
                               "MOV TEMP[0], IN[2].wzyx\n";
            text += steered ? std::string("UIF IMM[0].xxxx\n") + line + "\nENDIF\n" : std::string(line) + "\n";
            text += "MOV OUT[0], TEMP[0]\nEND";
            zirc_machine mc;
            ASSERT_TRUE(mc.load(text.c_str()));
            EXPECT_EQ(mc.m->straight, steered ? 0 : 1) << line;
            const void *buffers[32] = {consts};
            uint32_t sizes[32] = {sizeof consts};
            zirc_interp_set_constants(mc.m, buffers, sizes);
            for (uint32_t c = 0; c < 4; ++c) {
                mc.input_channel(0, c, in0[c], in0[(c + 1) & 3], in0[(c + 2) & 3], in0[(c + 3) & 3]);
                mc.input_channel(1, c, in1[c], in1[(c + 3) & 3], in1[(c + 2) & 3], in1[(c + 1) & 3]);
                mc.input_channel(2, c, in2[c], in2[(c + 2) & 3], in2[(c + 1) & 3], in2[(c + 3) & 3]);
            }
            mc.run();
            for (int c = 0; c < 4; ++c)
                for (int l = 0; l < 4; ++l) got[steered][c][l] = mc.out(0, c).u[l];
        }
        for (int c = 0; c < 4; ++c)
            for (int l = 0; l < 4; ++l) {
                const bool both_nan = std::isnan(std::bit_cast<float>(got[0][c][l])) &&
                                      std::isnan(std::bit_cast<float>(got[1][c][l]));
                EXPECT_TRUE(both_nan || got[0][c][l] == got[1][c][l])
                    << line << "\nchannel " << c << " lane " << l << ": " << std::hex << got[0][c][l] << " " << got[1][c][l];
            }
    }
}

// The LG2, MUL and EX2 a pow lowers to are done by one handler when each reads what the one
// before wrote, as they are, in the channel it wrote: then every register they write holds the
// bits of the three handlers run one after the other (the same program with a MOV of another
// register after each step, which keeps them apart), in a straight run, in a block and in a
// pair, and the bench's form (one register throughout) gives exp2(log2(x) * y) as the math
// functions compute it. A negated or swizzled operand, a MUL of two channels or of the
// logarithm by itself, a MUL of another register, a saturated step or a reader in between
// keep the steps apart, with the same bits.
TEST(ZircInterp, PowSequencesAreOneHandlerWithTheStepsBits) {
    struct pow_case {
        const char *lines[3];
        const char *after;  // an instruction after the EX2, or ""
        bool one_handler;
    };
    const pow_case cases[] = {
        {{"LG2 TEMP[2].x, TEMP[0].xxxx", "MUL TEMP[2].x, CONST[0].xxxx, TEMP[2].xxxx", "EX2 TEMP[2].x, TEMP[2].xxxx"}, "", true},
        {{"LG2 TEMP[2].y, TEMP[0].zzzz", "MUL TEMP[2].z, TEMP[1].wwww, TEMP[2].yyyy", "EX2 TEMP[3].xw, TEMP[2].zzzz"}, "", true},
        {{"LG2 TEMP[2].xyz, TEMP[0].wwww", "MUL TEMP[3].y, TEMP[2].yyyy, TEMP[1].xxxx", "EX2 TEMP[2], TEMP[3].yyyy"},
         "MOV TEMP[3].xzw, TEMP[2].wzyx", true},
        {{"LG2 TEMP[2].x, TEMP[0].yyyy", "MUL TEMP[2].x, TEMP[2].xxxx, TEMP[2].wwww", "EX2 TEMP[2].yz, TEMP[2].xxxx"}, "", true},
        {{"LG2 TEMP[2].x, TEMP[0].xxxx", "MUL TEMP[2].x, -TEMP[2].xxxx, TEMP[1].xxxx", "EX2 TEMP[2].x, TEMP[2].xxxx"}, "", false},
        {{"LG2 TEMP[2].x, TEMP[0].xxxx", "MUL TEMP[2].x, TEMP[2].xxxx, TEMP[1].xxxx", "EX2 TEMP[2].x, -TEMP[2].xxxx"}, "", false},
        {{"LG2 TEMP[2].x, -TEMP[0].xxxx", "MUL TEMP[2].x, TEMP[2].xxxx, TEMP[1].xxxx", "EX2 TEMP[2].x, TEMP[2].xxxx"}, "", false},
        {{"LG2 TEMP[2].x, TEMP[0].xxxx", "MUL TEMP[2].x, TEMP[2].xxxx, TEMP[1].xxxx", "EX2 TEMP[2].x, TEMP[2].yyyy"}, "", false},
        {{"LG2 TEMP[2].x, TEMP[0].xxxx", "MUL TEMP[2].x, TEMP[2].yyyy, TEMP[1].xxxx", "EX2 TEMP[2].x, TEMP[2].xxxx"}, "", false},
        {{"LG2 TEMP[2].x, TEMP[0].xxxx", "MUL TEMP[2].xy, TEMP[2].xxxx, TEMP[1]", "EX2 TEMP[2].x, TEMP[2].xxxx"}, "", false},
        {{"LG2 TEMP[2].x, TEMP[0].xxxx", "MUL TEMP[2].x, TEMP[2].xxxx, TEMP[2].xxxx", "EX2 TEMP[2].x, TEMP[2].xxxx"}, "", false},
        {{"LG2 TEMP[2].x, TEMP[0].xxxx", "MUL TEMP[2].x, TEMP[3].xxxx, TEMP[1].xxxx", "EX2 TEMP[2].x, TEMP[2].xxxx"}, "", false},
        {{"LG2 TEMP[2].x, TEMP[0].xxxx", "MUL TEMP[3].x, TEMP[2].xxxx, TEMP[1].xxxx", "EX2 TEMP[2].x, TEMP[2].xxxx"}, "", false},
        {{"LG2 TEMP[2].x, TEMP[0].xxxx", "MUL_SAT TEMP[2].x, TEMP[2].xxxx, TEMP[1].xxxx", "EX2 TEMP[2].x, TEMP[2].xxxx"}, "", false},
        {{"LG2 TEMP[2].x, TEMP[0].xxxx", "ADD TEMP[3].x, TEMP[2].xxxx, TEMP[1].xxxx\nMUL TEMP[2].x, TEMP[2].xxxx, TEMP[1].xxxx",
          "EX2 TEMP[2].x, TEMP[2].xxxx"}, "", false},
    };
    // Positive, subnormal, zero, negative, infinite and NaN bases; exponents of either sign,
    // zero and large. No lane multiplies a NaN by a NaN, whose result's payload GL leaves open.
    const float x[4][4] = {{0.5f, 3.7f, 1e-40f, 0.0f}, {-1.0f, __builtin_inff(), 1.0f, 1e30f},
                           {2.0f, 0.97f, 7.25f, __builtin_nanf("")}, {1.5f, 1e-3f, -0.0f, 65536.0f}};
    const float y[4][4] = {{0.97f, 2.0f, -3.5f, 0.0f}, {160.0f, -0.5f, 1.0f, 12.0f},
                           {-200.0f, 0.25f, 3.0f, -1.0f}, {2.5f, 0.0f, 40.0f, -7.0f}};
    const float k[4] = {0.97f, -2.0f, 33.0f, 0.5f};
    auto program = [](const pow_case &c, bool apart, bool block) {
        std::string text = "FRAG\nDCL CONST[0]\nDCL TEMP[0..4]\nIMM[0] INT32 {1, 0, 0, 0}\n";
        if (block) text += "UIF IMM[0].xxxx\n";
        for (const char *line : c.lines) text += std::string(line) + "\n" + (apart ? "MOV TEMP[4].x, TEMP[4].yyyy\n" : "");
        if (*c.after) text += std::string(c.after) + "\n";
        if (block) text += "ENDIF\n";
        return text + "END";
    };
    struct run_result {
        uint32_t bits[2][2][4][4];  // machine, register TEMP[2 + r], channel, lane
        bool one_handler;
    };
    auto run = [&](const pow_case &c, bool apart, bool block, bool pair) {
        run_result r{};
        zirc_machine mc;
        EXPECT_TRUE(mc.load(program(c, apart, block).c_str()));
        const void *buffers[32] = {k};
        uint32_t sizes[32] = {sizeof k};
        zirc_interp_set_constants(mc.m, buffers, sizes);
        zirc_interp *twin = pair ? zirc_interp_twin(mc.m) : nullptr;
        EXPECT_TRUE(!pair || twin);
        zirc_interp *machines[2] = {mc.m, twin};
        for (int w = 0; w < 2; ++w) {
            if (!machines[w]) continue;
            for (uint32_t ch = 0; ch < 4; ++ch)
                for (int l = 0; l < 4; ++l) {
                    // The twin takes the lanes in another order.
                    const int lane = w ? 3 - l : l;
                    machines[w]->temps[0].c[ch].f[l] = x[ch][lane];
                    machines[w]->temps[1].c[ch].f[l] = y[ch][lane];
                    machines[w]->temps[2].c[ch].f[l] = y[(ch + 1) & 3][lane];
                    machines[w]->temps[3].c[ch].f[l] = x[(ch + 2) & 3][lane];
                }
        }
        uint32_t alive[2];
        if (twin) zirc_interp_run_pair(mc.m, twin, alive);
        else mc.run();
        for (int w = 0; w < 2; ++w)
            for (int reg = 0; reg < 2; ++reg)
                for (int ch = 0; ch < 4; ++ch)
                    for (int l = 0; l < 4; ++l)
                        r.bits[w][reg][ch][l] = machines[w] ? machines[w]->temps[2 + reg].c[ch].u[w ? 3 - l : l] : 0u;
        const zirc_exec_insn *p = block ? mc.m->fast : mc.m->prepared;
        r.one_handler = p[block ? 1 : 0].opcode == ZIRC_OPCODE_LG2 && p[block ? 2 : 1].merged && p[block ? 3 : 2].merged;
        return r;
    };
    for (const pow_case &c : cases) {
        const std::string name = std::string(c.lines[0]) + " / " + c.lines[1] + " / " + c.lines[2];
        const run_result steps = run(c, true, false, false);
        EXPECT_FALSE(steps.one_handler) << name;
        for (const bool block : {false, true})
            for (const bool pair : {false, true}) {
                const run_result joined = run(c, false, block, pair);
                EXPECT_EQ(joined.one_handler, c.one_handler) << name << (block ? ", block" : "") << (pair ? ", pair" : "");
                for (int w = 0; w < (pair ? 2 : 1); ++w)
                    for (int reg = 0; reg < 2; ++reg)
                        for (int ch = 0; ch < 4; ++ch)
                            for (int l = 0; l < 4; ++l)
                                EXPECT_EQ(joined.bits[w][reg][ch][l], steps.bits[0][reg][ch][l])
                                    << name << (block ? ", block" : "") << (pair ? ", pair" : "") << (w ? ", twin" : "")
                                    << ": TEMP[" << 2 + reg << "] channel " << ch << " lane " << l;
            }
    }
    // The first case from the math functions: exp2(k * log2(x)), what each step stores.
    const run_result first = run(cases[0], false, false, false);
    alignas(16) float logarithm[4], product[4], power[4];
    _mm_store_ps(logarithm, zirc_math::log2_ps(_mm_loadu_ps(x[0])));
    for (int l = 0; l < 4; ++l) product[l] = k[0] * logarithm[l];
    _mm_store_ps(power, zirc_math::exp2_ps(_mm_load_ps(product)));
    for (int l = 0; l < 4; ++l) EXPECT_EQ(first.bits[0][0][0][l], fb(power[l])) << "lane " << l;
}

// A constant register addressed by a UARL right before the MOV that reads it (one handler for
// both in straight runs and blocks): whole words inside the buffer are read, the others read 0,
// through the swizzle and the negation, for the same offset in every lane and for offsets
// that differ between lanes, in a straight run, in a block and in a pair.
TEST(ZircInterp, AddressedConstantsReadWholeWordsInsideTheBuffer) {
    const uint32_t buffer[7] = {fb(1.0f), fb(2.0f), fb(3.0f), fb(4.0f), fb(5.0f), fb(6.0f), fb(7.0f)};  // 1 3/4 registers
    const auto word = [&](int32_t reg, uint32_t comp) {
        const int64_t w = int64_t(reg) * 4 + comp;
        return reg >= 0 && w < 7 ? buffer[w] : 0u;
    };
    const int32_t offsets[][4] = {{-1, -1, -1, -1}, {0, 0, 0, 0}, {5, 5, 5, 5}, {-1, 0, 1, -2}};
    const uint32_t swizzle[4] = {3, 2, 1, 0};  // .wzyx
    for (const bool block : {false, true}) {
        const std::string text = std::string("FRAG\nDCL CONST[0..1]\nDCL TEMP[0..1]\nDCL ADDR[0]\nIMM[0] INT32 {1, 0, 0, 0}\n") +
                                 (block ? "UIF IMM[0].xxxx\n" : "") + "UARL ADDR[0].x, TEMP[0].xxxx\n" +
                                 "MOV TEMP[1], -CONST[ADDR[0].x+1].wzyx\n" + (block ? "ENDIF\n" : "") + "END";
        zirc_machine mc;
        ASSERT_TRUE(mc.load(text.c_str()));
        const void *buffers[32] = {buffer};
        uint32_t sizes[32] = {sizeof buffer};
        zirc_interp_set_constants(mc.m, buffers, sizes);
        zirc_interp *twin = zirc_interp_twin(mc.m);
        ASSERT_NE(twin, nullptr);
        for (size_t k = 0; k < std::size(offsets); ++k) {
            const int32_t *lane_offsets = offsets[k], *twin_offsets = offsets[(k + 1) % std::size(offsets)];
            for (int pass = 0; pass < 2; ++pass) {  // alone, then as a pair with the twin
                for (int l = 0; l < 4; ++l) {
                    mc.temp(0, 0).i[l] = lane_offsets[l];
                    twin->temps[0].c[0].i[l] = twin_offsets[l];
                }
                uint32_t alive[2];
                if (pass == 0) mc.run();
                else zirc_interp_run_pair(mc.m, twin, alive);
                for (int who = 0; who < (pass == 0 ? 1 : 2); ++who) {
                    const zirc_interp *m = who == 0 ? mc.m : twin;
                    const int32_t *o = who == 0 ? lane_offsets : twin_offsets;
                    for (uint32_t c = 0; c < 4; ++c)
                        for (int l = 0; l < 4; ++l)
                            EXPECT_EQ(m->temps[1].c[c].u[l], word(o[l] + 1, swizzle[c]) ^ 0x80000000u)
                                << (block ? "block" : "straight") << ", offsets " << k << (pass ? ", pair" : "")
                                << (who ? " twin" : "") << ", channel " << c << ", lane " << l;
                }
            }
        }
    }
}

// ---- textures ----

struct fake_sampler {
    zirc_sampler base;
    int samples = 0, fetches = 0, queries = 0;
    uint32_t view = 0, unit = 0, fetch_unit = 0;
    float s[4], t[4], p[4], c0[4], c1[4];
    bool had_derivs = false;
    float derivs[3][2][4];
    int8_t offsets[3];
    zirc_sample_control control;
    int32_t ii[4], jj[4], level[4], query_level = 0;

    static fake_sampler *of(zirc_sampler *s) { return reinterpret_cast<fake_sampler *>(s); }
    static void fill(float rgba[4][4]) {
        for (int c = 0; c < 4; ++c)
            for (int l = 0; l < 4; ++l) rgba[c][l] = static_cast<float>(10 * (c + 1) + l);
    }
    fake_sampler() {
        base.sample_quad = [](zirc_sampler *z, uint32_t view, uint32_t unit, const float s[4], const float t[4],
                              const float p[4], const float c0[4], const float c1[4], const float (*d)[2][4],
                              const int8_t off[3], zirc_sample_control control, float rgba[4][4]) {
            fake_sampler *f = of(z);
            ++f->samples;
            f->view = view;
            f->unit = unit;
            std::memcpy(f->s, s, 16);
            std::memcpy(f->t, t, 16);
            std::memcpy(f->p, p, 16);
            std::memcpy(f->c0, c0, 16);
            std::memcpy(f->c1, c1, 16);
            f->had_derivs = d != nullptr;
            if (d) std::memcpy(f->derivs, d, sizeof f->derivs);
            std::memcpy(f->offsets, off, 3);
            f->control = control;
            fill(rgba);
        };
        base.query_dimensions = [](zirc_sampler *z, uint32_t view, int32_t level, int32_t dims[4]) {
            fake_sampler *f = of(z);
            ++f->queries;
            f->query_level = level;
            if (level > 3) return;  // beyond the levels: writes nothing
            dims[0] = 64 >> level;
            dims[1] = 32 >> level;
            dims[2] = 1;
            dims[3] = 4;
        };
        base.fetch_texels = [](zirc_sampler *z, uint32_t view, const int32_t i[4], const int32_t j[4], const int32_t k[4],
                               const int32_t level[4], const int8_t off[3], float rgba[4][4]) {
            fake_sampler *f = of(z);
            ++f->fetches;
            f->fetch_unit = view;
            std::memcpy(f->ii, i, 16);
            std::memcpy(f->jj, j, 16);
            std::memcpy(f->level, level, 16);
            fill(rgba);
        };
    }
};

TEST(ZircInterp, TexturesPassArgumentsAsLaidOut) {
    fake_sampler fs;
    zirc_machine mc;
    ASSERT_TRUE(mc.load("FRAG\nDCL TEMP[0..3]\nDCL SAMP[0..3]\nDCL ADDR[0]\n"
                        "TXP TEMP[1], TEMP[0], SAMP[1], 2D\n", &fs.base));
    for (int l = 0; l < 4; ++l) {
        mc.temp(0, 0).f[l] = 8.0f;
        mc.temp(0, 1).f[l] = 4.0f;
        mc.temp(0, 3).f[l] = l == 2 ? 0.0f : 2.0f;
    }
    mc.run();
    EXPECT_EQ(fs.samples, 1);
    EXPECT_EQ(fs.unit, 1u);
    EXPECT_EQ(fs.s[0], 4.0f);
    EXPECT_EQ(fs.s[2], 8.0f);  // w = 0 keeps the undivided coordinate
    EXPECT_EQ(fs.t[1], 2.0f);
    EXPECT_EQ(fs.c1[0], 0.0f);
    EXPECT_EQ(mc.temp(1, 2).f[3], 33.0f);

    struct tex_case {
        const char *line;
        zirc_sample_control control;
        float c1;
    } cases[] = {
        {"TEX TEMP[1], TEMP[0], SAMP[0], 2D", ZIRC_SAMPLE_IMPLICIT, 0.0f},
        {"TXB TEMP[1], TEMP[0], SAMP[0], 2D", ZIRC_SAMPLE_BIAS, 2.0f},
        {"TXL TEMP[1], TEMP[0], SAMP[0], 2D", ZIRC_SAMPLE_LEVEL, 2.0f},
        {"TXL2 TEMP[1], TEMP[0], TEMP[2], SAMP[0], CUBEARRAY", ZIRC_SAMPLE_LEVEL, 5.0f},
        {"TG4 TEMP[1], TEMP[0], TEMP[2], SAMP[0], 2D", ZIRC_SAMPLE_GATHER, 5.0f},
        {"TEX2 TEMP[1], TEMP[0], TEMP[2], SAMP[0], SHADOWCUBEARRAY", ZIRC_SAMPLE_IMPLICIT, 5.0f},
    };
    for (const tex_case &c : cases) {
        zirc_machine t;
        fake_sampler f;
        const std::string text = std::string("FRAG\nDCL TEMP[0..2]\nDCL SAMP[0]\n") + c.line + "\nEND";
        ASSERT_TRUE(t.load(text.c_str(), &f.base));
        for (int l = 0; l < 4; ++l) {
            t.temp(0, 3).f[l] = 2.0f;
            t.temp(2, 0).f[l] = 5.0f;
            t.temp(0, 2).f[l] = 7.0f;
        }
        t.run();
        EXPECT_EQ(f.control, c.control) << c.line;
        EXPECT_EQ(f.c1[0], c.c1) << c.line;
    }
    // TXL2 on a cube array: the layer from w of source 0 in c0.
    zirc_machine cube;
    fake_sampler fc;
    ASSERT_TRUE(cube.load("FRAG\nTXL2 TEMP[1], TEMP[0], TEMP[2], SAMP[0], CUBEARRAY\nEND", &fc.base));
    for (int l = 0; l < 4; ++l) cube.temp(0, 3).f[l] = 6.0f;
    cube.run();
    EXPECT_EQ(fc.c0[0], 6.0f);
}

TEST(ZircInterp, TextureUnitsOffsetsQueriesAndMaskedCalls) {
    fake_sampler fs;
    zirc_machine mc;
    ASSERT_TRUE(mc.load("FRAG\nDCL TEMP[0..3]\nDCL ADDR[0]\nDCL SVIEW[0], 2D, FLOAT\nIMM[0] INT32 {1, -1, 0, 0}\n"
                        "IMM[1] FLT32 {0, 0, 0, 0}\n"
                        "IF IMM[1].xxxx\nTEX TEMP[1], TEMP[0], SAMP[0], 2D\nENDIF\n"
                        "TEX TEMP[1], TEMP[0], SAMP[ADDR[0].x+1], 2D, IMM[0].xyz\n"
                        "TXQ TEMP[2], TEMP[3], SAMP[0], 2D\n"
                        "TXF TEMP[0], TEMP[3], SAMP[2], 2D, IMM[0].xyz, IMM[0].xyz\n"
                        "SAMPLE_I TEMP[3], TEMP[3], SVIEW[0].zyxw\nEND",
                        &fs.base));
    for (int l = 0; l < 4; ++l) {
        mc.m->temps[4104].c[0].i[l] = 2 + l;  // lane 0's unit for every lane
        mc.temp(3, 0).i[l] = l;               // TXQ levels differ per lane
        mc.temp(3, 3).i[l] = 0;
    }
    mc.run();
    EXPECT_EQ(fs.samples, 1);  // the TEX of the branch no lane takes is skipped with its block
    EXPECT_EQ(fs.unit, 3u);    // SAMP[ADDR[0].x+1] with lane 0's address 2
    EXPECT_EQ(fs.offsets[0], 1);
    EXPECT_EQ(fs.offsets[1], -1);
    EXPECT_EQ(fs.offsets[2], 0);
    EXPECT_EQ(fs.queries, 4);  // each lane's own level
    for (int l = 0; l < 4; ++l) {
        EXPECT_EQ(mc.temp(2, 0).i[l], 64 >> l);
        EXPECT_EQ(mc.temp(2, 1).i[l], 32 >> l);
    }
    EXPECT_EQ(mc.temp(2, 3).i[1], 4);
    EXPECT_EQ(mc.temp(1, 0).f[0], 10.0f);  // the masked TEX left its destination alone
    EXPECT_EQ(mc.temp(3, 0).f[2], 32.0f);  // SAMPLE_I .zyxw: blue into x
    EXPECT_EQ(fs.fetches, 2);

    zirc_machine off2;
    fake_sampler f2;
    ASSERT_TRUE(off2.load("FRAG\nIMM[0] INT32 {1, -1, 3, 0}\nTEX TEMP[1], TEMP[0], SAMP[0], 2D, IMM[0].xyz, IMM[0].zzz\nEND",
                          &f2.base));
    off2.run();
    EXPECT_EQ(f2.offsets[0], 0);
    EXPECT_EQ(f2.offsets[2], 0);

    // TXQ beyond the levels: the hook writes nothing and zeros are stored. One level in every
    // lane (level 1): one query, its sizes in every lane of the written channels.
    zirc_machine q;
    fake_sampler fq;
    ASSERT_TRUE(q.load("FRAG\nIMM[0] INT32 {9, 1, 0, 0}\nTXQ TEMP[2], IMM[0], SAMP[0], 2D\n"
                       "TXQ TEMP[3].yw, IMM[0].yyyy, SAMP[1], 2D\nEND", &fq.base));
    q.temp(2, 0).i[0] = 77;
    for (int l = 0; l < 4; ++l) q.temp(3, 0).i[l] = -7;
    q.run();
    EXPECT_EQ(q.temp(2, 0).i[0], 0);
    EXPECT_EQ(fq.queries, 2);
    EXPECT_EQ(fq.query_level, 1);
    for (int l = 0; l < 4; ++l) {
        EXPECT_EQ(q.temp(3, 0).i[l], -7);
        EXPECT_EQ(q.temp(3, 1).i[l], 16);
        EXPECT_EQ(q.temp(3, 3).i[l], 4);
    }

    // No sampler bound: texture instructions read zeros.
    zirc_machine none;
    ASSERT_TRUE(none.load("FRAG\nTEX TEMP[1], TEMP[0], SAMP[0], 2D\nTXQ TEMP[2], TEMP[0], SAMP[0], 2D\nEND"));
    none.temp(1, 0).f[0] = 5.0f;
    none.run();
    EXPECT_EQ(none.temp(1, 0).f[0], 0.0f);
}

// TEX from a register with modifiers and write masks, with every lane live and inside a branch
// only some lanes take: the hook sees the modified coordinates (t reads 0 for 1D), the written
// channels take the sampled values in the live lanes, every other channel and lane keeps its own.
TEST(ZircInterp, TexturesFromRegistersTakeModifiersAndMasks) {
    static const struct {
        const char *line;
        float s, t;        // what the hook receives in lane 1 for TEMP[0] = (3, -5, ...)
        float twin_s;      // s for the twin's TEMP[0] = (-3, 5, ...)
        uint32_t written;  // channels of TEMP[1] the instruction writes
    } cases[] = {
        {"TEX TEMP[1], TEMP[0], SAMP[2], 2D", 3.0f, -5.0f, -3.0f, 0xF},
        {"TEX TEMP[1].xyz, -TEMP[0], SAMP[2], 2D", -3.0f, 5.0f, 3.0f, 0x7},
        {"TEX TEMP[1].yw, |TEMP[0].yxzw|, SAMP[2], 2D", 5.0f, 3.0f, 5.0f, 0xA},
        {"TEX TEMP[1].x, TEMP[0], SAMP[2], 1D", 3.0f, 0.0f, -3.0f, 0x1},
    };
    for (const auto &c : cases)
        for (const bool branch : {false, true}) {
            fake_sampler fs;
            zirc_machine mc;
            // The branch is taken by lanes 1 and 3 (TEMP[2].x nonzero there).
            const std::string text = std::string("FRAG\nDCL TEMP[0..2]\nDCL SAMP[0..2]\n") +
                                     (branch ? "IF TEMP[2].xxxx\n" : "") + c.line + "\n" + (branch ? "ENDIF\n" : "") + "END";
            ASSERT_TRUE(mc.load(text.c_str(), &fs.base)) << c.line;
            for (int l = 0; l < 4; ++l) {
                mc.temp(0, 0).f[l] = 3.0f;
                mc.temp(0, 1).f[l] = -5.0f;
                mc.temp(2, 0).f[l] = (l & 1) ? 1.0f : 0.0f;
                for (int ch = 0; ch < 4; ++ch) mc.temp(1, ch).f[l] = -1.0f;
            }
            mc.run();
            const uint32_t live = branch ? 0xAu : 0xFu;
            EXPECT_EQ(fs.samples, 1) << c.line;
            EXPECT_EQ(fs.unit, 2u) << c.line;
            EXPECT_EQ(fs.control, ZIRC_SAMPLE_IMPLICIT) << c.line;
            EXPECT_EQ(fs.s[1], c.s) << c.line;
            EXPECT_EQ(fs.t[1], c.t) << c.line;
            EXPECT_EQ(fs.offsets[0] | fs.offsets[1] | fs.offsets[2], 0) << c.line;
            for (int ch = 0; ch < 4; ++ch)
                for (int l = 0; l < 4; ++l) {
                    const bool stored = (c.written & (1u << ch)) && (live & (1u << l));
                    EXPECT_EQ(mc.temp(1, ch).f[l], stored ? static_cast<float>(10 * (ch + 1) + l) : -1.0f)
                        << c.line << (branch ? " in a branch" : "") << ", channel " << ch << ", lane " << l;
                }
            if (branch) continue;
            // In a pair each machine samples its own coordinates and stores into its own register.
            zirc_interp *twin = zirc_interp_twin(mc.m);
            ASSERT_NE(twin, nullptr) << c.line;
            for (int l = 0; l < 4; ++l) {
                twin->temps[0].c[0].f[l] = -3.0f;
                twin->temps[0].c[1].f[l] = 5.0f;
                mc.temp(1, 0).f[l] = twin->temps[1].c[0].f[l] = -1.0f;
            }
            uint32_t alive[2];
            zirc_interp_run_pair(mc.m, twin, alive);
            EXPECT_EQ(fs.samples, 3) << c.line;
            EXPECT_EQ(fs.s[1], c.twin_s) << c.line;  // the twin's, sampled second
            EXPECT_EQ(mc.temp(1, 0).f[2], (c.written & 1) ? 12.0f : -1.0f) << c.line;
            EXPECT_EQ(twin->temps[1].c[0].f[2], (c.written & 1) ? 12.0f : -1.0f) << c.line;
        }
}

// The conditions of IF and UIF lane by lane: a float is false at +0 and -0 and true at NaN; an
// integer is false only with every bit clear (the bits of -0.0 are true).
TEST(ZircInterp, ConditionsTestFloatsAndIntegers) {
    const uint32_t lanes[4] = {0x00000000u, 0x80000000u, 0x7FC00000u, 0x3F800000u};
    static const struct {
        const char *op;
        uint32_t taken;
    } cases[] = {{"IF", 0xC}, {"UIF", 0xE}};
    for (const auto &c : cases) {
        zirc_machine mc;
        const std::string text = std::string("FRAG\nDCL TEMP[0..1]\nIMM[0] FLT32 {2.0, 5.0, 0.0, 0.0}\nMOV TEMP[1].x, IMM[0].yyyy\n") +
                                 c.op + " TEMP[0].xxxx\nMOV TEMP[1].x, IMM[0].xxxx\nELSE\nMOV TEMP[1].x, IMM[0].zzzz\nENDIF\nEND";
        ASSERT_TRUE(mc.load(text.c_str())) << c.op;
        for (int l = 0; l < 4; ++l) mc.temp(0, 0).u[l] = lanes[l];
        mc.run();
        for (int l = 0; l < 4; ++l) EXPECT_EQ(mc.temp(1, 0).f[l], (c.taken >> l) & 1 ? 2.0f : 0.0f) << c.op << ", lane " << l;
    }
}

TEST(ZircInterp, GradientsAndSampleViews) {
    fake_sampler fs;
    zirc_machine mc;
    ASSERT_TRUE(mc.load("FRAG\nDCL SVIEW[1], 3D, FLOAT\nDCL SVIEW[2], 2D, FLOAT\n"
                        "TXD TEMP[1], TEMP[0], TEMP[2], TEMP[3], SAMP[4], 2D\n"
                        "SAMPLE_C TEMP[1], TEMP[0], SVIEW[1], SAMP[3], TEMP[2]\n"
                        "SAMPLE_D TEMP[1], TEMP[0], SVIEW[2].wzyx, SAMP[3], TEMP[2], TEMP[3]\n"
                        "SAMPLE TEMP[4], TEMP[0], SVIEW[7], SAMP[3]\nEND",
                        &fs.base));
    for (int l = 0; l < 4; ++l)
        for (int c = 0; c < 4; ++c) {
            mc.temp(0, c).f[l] = 1.0f + c;
            mc.temp(2, c).f[l] = 10.0f + c;
            mc.temp(3, c).f[l] = 20.0f + c;
        }
    mc.temp(4, 0).f[0] = 99.0f;
    mc.run();
    EXPECT_EQ(fs.samples, 3);  // the SAMPLE on an undeclared view is not sampled
    EXPECT_EQ(mc.temp(4, 0).f[0], 99.0f);
    EXPECT_TRUE(fs.had_derivs);
    EXPECT_EQ(fs.control, ZIRC_SAMPLE_GRADIENTS);
    EXPECT_EQ(fs.view, 2u);
    EXPECT_EQ(fs.unit, 3u);
    EXPECT_EQ(fs.derivs[1][0][0], 11.0f);  // t from channel y of the x-derivative source
    EXPECT_EQ(fs.derivs[1][1][0], 21.0f);
    EXPECT_EQ(fs.p[0], 3.0f);
    EXPECT_EQ(mc.temp(1, 0).f[0], 40.0f);  // .wzyx: alpha into x
}

// ---- programs that try to reach outside the machine ----

std::string nested(const char *open, const char *close, int depth, const char *body) {
    std::string s = "VERT\nDCL OUT[0], GENERIC[0]\nIMM[0] FLT32 {1, 0, 0, 0}\n";
    for (int i = 0; i < depth; ++i) s += std::string(open) + "\n";
    s += std::string(body) + "\n";
    for (int i = 0; i < depth; ++i) s += std::string(close) + "\n";
    return s + "END\n";
}

TEST(ZircInterp, DeepNestingStopsTheRun) {
    for (int depth : {32, 33, 70}) {
        zirc_machine ifs;
        ASSERT_TRUE(ifs.load(nested("IF IMM[0].xxxx", "ENDIF", depth, "MOV OUT[0], IMM[0].xxxx").c_str()));
        ifs.out(0, 0).f[0] = 0.0f;
        ifs.run();
        EXPECT_EQ(ifs.out(0, 0).f[0], depth <= 32 ? 1.0f : 0.0f) << depth;
        zirc_machine loops;
        ASSERT_TRUE(loops.load(nested("BGNLOOP", "BRK\nENDLOOP", depth, "MOV OUT[0], IMM[0].xxxx").c_str()));
        loops.run();
        zirc_machine switches;
        ASSERT_TRUE(switches.load(nested("SWITCH IMM[0].yyyy\nDEFAULT", "ENDSWITCH", depth, "MOV OUT[0], IMM[0].xxxx").c_str()));
        switches.run();
        // A loop's exit test one condition deeper than the IFs around it: the run stops at it
        // when it does not fit the condition stack.
        zirc_machine exit_test;
        ASSERT_TRUE(exit_test.load(nested("IF IMM[0].xxxx", "ENDIF", depth - 1,
                                          "BGNLOOP\nIF IMM[0].xxxx\nBRK\nENDIF\nENDLOOP\nMOV OUT[0], IMM[0].xxxx").c_str()));
        exit_test.out(0, 0).f[0] = 0.0f;
        exit_test.run();
        EXPECT_EQ(exit_test.out(0, 0).f[0], depth <= 32 ? 1.0f : 0.0f) << depth;
    }
    // Unbounded recursion ends when the call stack is full.
    zirc_machine rec;
    ASSERT_TRUE(rec.load("VERT\nCAL :2\nEND\nCAL :2\nRET\n"));
    rec.run();
    EXPECT_EQ(rec.m->subroutine_stack.depth, 0);
    // Unmatched closers and labels outside the program.
    zirc_machine odd;
    ASSERT_TRUE(odd.load("VERT\nENDIF\nENDLOOP\nENDSWITCH\nENDSUB\nELSE\nCAL :5000\nEND\n"));
    EXPECT_EQ(odd.run(), ~0u);
    zirc_machine no_end;
    ASSERT_TRUE(no_end.load("VERT\nNOP\n"));
    no_end.run();
    zirc_machine empty;
    empty.run();
}

TEST(ZircInterp, ManyImmediatesAndWideIndices) {
    std::string text = "VERT\nDCL OUT[0], GENERIC[0]\n";
    for (int i = 0; i < 600; ++i) text += "IMM[" + std::to_string(i) + "] FLT32 {" + std::to_string(i) + ", 0, 0, 0}\n";
    text += "MOV OUT[0].x, IMM[511].xxxx\nMOV OUT[0].y, IMM[599].xxxx\nMOV OUT[0].z, TEMP[65535]\n"
            "MOV OUT[0].w, IN[40000]\nMOV TEMP[40000], IMM[1]\nMOV OUT[40000], IMM[1]\nMOV ADDR[9], IMM[1]\nEND";
    zirc_machine mc;
    ASSERT_TRUE(mc.load(text.c_str()));
    EXPECT_EQ(mc.m->immediate_count, 600u);  // every immediate is kept
    for (uint32_t c = 0; c < 4; ++c) mc.out(0, c).u[0] = 7;
    mc.run();
    EXPECT_EQ(mc.out(0, 0).f[0], 511.0f);
    EXPECT_EQ(mc.out(0, 1).f[0], 599.0f);
    EXPECT_EQ(mc.out(0, 2).u[0], 0u);  // TEMP[65535] is TEMP[-1]: outside, zero
    EXPECT_EQ(mc.out(0, 3).u[0], 0u);
}

// Values computed from sizes and constants alone (textureSize, 1 / size, a constant times an
// immediate) are computed once and read by every run, and follow a change of the sampler's
// bindings (its serial) and of the constants; a store read only among per-lane values after a
// branch stays in the runs.
TEST(ZircInterp, UniformValuesFollowSamplerAndConstants) {
    struct sized_sampler {
        zirc_sampler base;
        int32_t width = 4;
        int queries = 0;
    } ss;
    ss.base.query_dimensions = [](zirc_sampler *z, uint32_t, int32_t, int32_t dims[4]) {
        auto *self = reinterpret_cast<sized_sampler *>(z);
        ++self->queries;
        dims[0] = self->width, dims[1] = 2, dims[2] = 0, dims[3] = 1;
    };
    zirc_machine mc;
    ASSERT_TRUE(mc.load("FRAG\nDCL IN[0], GENERIC[0], CONSTANT\nDCL OUT[0], GENERIC[0]\nDCL CONST[0]\nDCL TEMP[0..2]\n"
                        "IMM[0] INT32 {0, 0, 0, 0}\nIMM[1] FLT32 {2.0, 0.0, 0.0, 0.0}\n"
                        "TXQ TEMP[0].xy, IMM[0].xxxx, SAMP[0], 2D\nI2F TEMP[0].xy, TEMP[0].xyyy\n"
                        "RCP TEMP[1].x, TEMP[0].xxxx\nMUL TEMP[1].y, CONST[0].xxxx, IMM[1].xxxx\n"
                        "MOV TEMP[2].x, TEMP[1].yyyy\nIF IN[0].zzzz\nMOV TEMP[2].x, IN[0].wwww\nENDIF\n"
                        "MUL OUT[0].x, IN[0].xxxx, TEMP[1].xxxx\nADD OUT[0].y, IN[0].yyyy, TEMP[1].yyyy\n"
                        "MOV OUT[0].z, TEMP[2].xxxx\nEND",
                        &ss.base));
    float k[4] = {3.0f, 0, 0, 0};
    const void *buffers[32] = {k};
    uint32_t sizes[32] = {16};
    zirc_interp_set_constants(mc.m, buffers, sizes);
    struct step {
        int32_t width;
        bool rebind;     // the owner counts its serial up
        float constant;  // given through zirc_interp_set_constants when it changes
        float x_scale;   // 1 / width
    };
    const step steps[] = {
        {4, false, 3.0f, 0.25f}, {4, false, 3.0f, 0.25f},    {8, true, 3.0f, 0.125f},
        {8, false, 5.0f, 0.125f}, {16, true, -1.0f, 0.0625f}, {16, false, -1.0f, 0.0625f},
    };
    for (size_t n = 0; n < std::size(steps); ++n) {
        const step &st = steps[n];
        ss.width = st.width;
        if (st.rebind) ++ss.base.serial;
        if (st.constant != k[0]) {
            k[0] = st.constant;
            zirc_interp_set_constants(mc.m, buffers, sizes);
        }
        mc.input_channel(0, 0, fb(8.0f), fb(16.0f), fb(-4.0f), fb(1.0f));
        mc.input_channel(0, 1, fb(1.0f), fb(1.0f), fb(1.0f), fb(1.0f));
        mc.input_channel(0, 2, fb(0.0f), fb(1.0f), fb(0.0f), fb(1.0f));  // lanes 1 and 3 take the branch
        mc.input_channel(0, 3, fb(9.0f), fb(9.0f), fb(9.0f), fb(9.0f));
        mc.run();
        const float in_x[4] = {8.0f, 16.0f, -4.0f, 1.0f};
        for (int l = 0; l < 4; ++l) {
            EXPECT_EQ(mc.out(0, 0).f[l], in_x[l] * st.x_scale) << "step " << n << " lane " << l;
            EXPECT_EQ(mc.out(0, 1).f[l], 1.0f + 2.0f * st.constant) << "step " << n << " lane " << l;
            EXPECT_EQ(mc.out(0, 2).f[l], (l & 1) ? 9.0f : 2.0f * st.constant) << "step " << n << " lane " << l;
        }
    }
    // One query for the first run and one for each change of the constants or the serial.
    EXPECT_EQ(ss.queries, 4);
}

}  // namespace

// ---- runs of convolution taps ----

// A sampler whose unit 0 is read by a batch's direct fetch: texels are a function of the
// coordinates, and fetch_many keeps the largest number of quads one call read.
struct tap_sampler {
    zirc_sampler base;
    zirc_quad_fetch direct[ZIRC_INTERP_SAMPLER_VIEWS] = {};
    uint32_t most = 0;

    static void texel(const float s[4], const float t[4], float rgba[4][4]) {
        for (int c = 0; c < 4; ++c)
            for (int l = 0; l < 4; ++l) rgba[c][l] = s[l] * static_cast<float>(c + 1) - t[l] * 0.375f + static_cast<float>(c);
    }
    tap_sampler() {
        base.sample_quad = [](zirc_sampler *, uint32_t, uint32_t, const float s[4], const float t[4], const float *,
                              const float *, const float *, const float (*)[2][4], const int8_t *, zirc_sample_control,
                              float rgba[4][4]) { texel(s, t, rgba); };
        base.query_dimensions = [](zirc_sampler *, uint32_t, int32_t, int32_t dims[4]) {
            dims[0] = dims[1] = 8;
            dims[2] = dims[3] = 1;
        };
        base.fetch_texels = [](zirc_sampler *, uint32_t, const int32_t *, const int32_t *, const int32_t *, const int32_t *,
                               const int8_t *, float rgba[4][4]) { std::memset(rgba, 0, 4 * sizeof rgba[0]); };
        direct[0].level = this;
        direct[0].fetch = [](const void *, const float s[4], const float t[4], float rgba[4][4]) { texel(s, t, rgba); };
        direct[0].fetch_pair = [](const void *, const float sa[4], const float ta[4], float ra[4][4], const float sb[4],
                                  const float tb[4], float rb[4][4]) {
            texel(sa, ta, ra);
            texel(sb, tb, rb);
        };
        direct[0].fetch_many = [](const void *level, uint32_t count, const float (*s)[4], const float (*t)[4],
                                  float (*rgba)[4][4]) {
            auto *self = static_cast<tap_sampler *>(const_cast<void *>(level));
            self->most = count > self->most ? count : self->most;
            for (uint32_t q = 0; q < count; ++q) texel(s[q], t[q], rgba[q]);
        };
        base.direct = direct;
        base.direct_mask = 1;
    }
};

// Taps (an ADD of an offset to TEMP[6], the TEX of the sum, the MAD of the texel and a weight
// into the sums in TEMP[0]) one after the other are done as a run, all their quads read by one
// fetch, when no tap reads what the run writes but its own coordinates and texels as they are;
// the others are done tap by tap. Either way every register ends as the instructions one by one
// leave it, alone and in a pair, with the fetch of many quads or without it: the reference is the
// same program with a MOV after each tap, which keeps every tap apart.
TEST(ZircInterp, RunsOfTapsLeaveWhatTheTapsOneByOneLeave) {
    const auto tap = [](const char *offset, const char *coords, const char *weight) {
        return std::string("ADD TEMP[2].xy, TEMP[6].xyyy, ") + offset + "\nTEX TEMP[2].xyz, " + coords +
               ", SAMP[0], 2D\nMAD TEMP[0].xyz, TEMP[2].xyzz, " + weight + ", TEMP[0].xyzz\n";
    };
    const std::string t1 = tap("CONST[0].xyyy", "TEMP[2].xyyy", "CONST[2].xxxx");
    const std::string t2 = tap("-CONST[0].xyyy", "TEMP[2].xyyy", "CONST[2].yyyy");
    const std::string t3 = tap("CONST[1].xyyy", "TEMP[2].xyyy", "CONST[2].zzzz");
    const std::string t4 = tap("-CONST[1].xyyy", "TEMP[2].xyyy", "CONST[2].wwww");
    const struct {
        const char *what;
        std::vector<std::string> taps;
        bool run;  // all four taps in one run
    } cases[] = {
        {"four taps alike", {t1, t2, t3, t4}, true},
        {"the last tap into other registers",
         {t1, t2, t3,
          "ADD TEMP[1].xy, TEMP[6].xyyy, -CONST[1].xyyy\nTEX TEMP[1].xyz, TEMP[1].xyyy, SAMP[0], 2D\n"
          "MAD TEMP[0].xyz, TEMP[1].xyzz, CONST[2].wwww, TEMP[0].xyzz\n"},
         true},
        {"four channels",
         {"ADD TEMP[2].xy, TEMP[6].xyyy, CONST[0].xyyy\nTEX TEMP[2], TEMP[2].xyyy, SAMP[0], 2D\n"
          "MAD TEMP[0], TEMP[2], CONST[2].xxxx, TEMP[0]\n",
          "ADD TEMP[2].xy, TEMP[6].xyyy, CONST[1].xyyy\nTEX TEMP[2], TEMP[2].xyyy, SAMP[0], 2D\n"
          "MAD TEMP[0], TEMP[2].wzyx, CONST[2].yyyy, TEMP[0]\n",
          "ADD TEMP[2].xy, TEMP[6].xyyy, -CONST[1].xyyy\nTEX TEMP[2], TEMP[2].xyyy, SAMP[0], 2D\n"
          "MAD TEMP[0], TEMP[2], CONST[2].zzzz, TEMP[0]\n",
          "ADD TEMP[2].xy, TEMP[6].xyyy, -CONST[0].xyyy\nTEX TEMP[2], TEMP[2].xyyy, SAMP[0], 2D\n"
          "MAD TEMP[0], TEMP[2], CONST[2].wwww, TEMP[0]\n"},
         true},
        {"offsets the hoist computes between the taps",
         {t1, "MUL TEMP[4].x, CONST[1].xxxx, CONST[3].xxxx\n" + tap("TEMP[4].xxxx", "TEMP[2].xyyy", "CONST[2].yyyy"), t3,
          t4},
         true},
        {"an offset and a weight read from what later taps write",
         {tap("TEMP[3].xyyy", "TEMP[2].xyyy", "TEMP[3].wwww"), t2,
          "ADD TEMP[2].xy, TEMP[6].xyyy, CONST[1].xyyy\nTEX TEMP[3], TEMP[2].xyyy, SAMP[0], 2D\n"
          "MAD TEMP[0].xyz, TEMP[3].xyzz, CONST[2].zzzz, TEMP[0].xyzz\n",
          t4},
         true},
        {"a weight read from its own texels",
         {t1, t2,
          "ADD TEMP[2].xy, TEMP[6].xyyy, CONST[1].xyyy\nTEX TEMP[3], TEMP[2].xyyy, SAMP[0], 2D\n"
          "MAD TEMP[0].xyz, TEMP[3].xyzz, TEMP[3].wwww, TEMP[0].xyzz\n",
          t4},
         false},
        {"swizzled coordinates", {t1, tap("-CONST[0].xyyy", "TEMP[2].yxxx", "CONST[2].yyyy"), t3, t4}, false},
        {"negated coordinates", {t1, tap("-CONST[0].xyyy", "-TEMP[2].xyyy", "CONST[2].yyyy"), t3, t4}, false},
        {"an offset read from the sums", {t1, t2, tap("TEMP[0].xyyy", "TEMP[2].xyyy", "CONST[2].zzzz"), t4}, false},
        {"an offset read from the coordinates before",
         {t1,
          "ADD TEMP[2].xy, TEMP[2].xyyy, CONST[1].xyyy\nTEX TEMP[2].xyz, TEMP[2].xyyy, SAMP[0], 2D\n"
          "MAD TEMP[0].xyz, TEMP[2].xyzz, CONST[2].yyyy, TEMP[0].xyzz\n",
          t3, t4},
         false},
        {"a weight read from a texel of the run",
         {"ADD TEMP[2].xy, TEMP[6].xyyy, CONST[0].xyyy\nTEX TEMP[3], TEMP[2].xyyy, SAMP[0], 2D\n"
          "MAD TEMP[0].xyz, TEMP[3].xyzz, CONST[2].xxxx, TEMP[0].xyzz\n",
          tap("-CONST[0].xyyy", "TEMP[2].xyyy", "TEMP[3].wwww"), t3, t4},
         false},
        {"other channels of the sums",
         {t1,
          "ADD TEMP[2].xy, TEMP[6].xyyy, -CONST[0].xyyy\nTEX TEMP[2].xyz, TEMP[2].xyyy, SAMP[0], 2D\n"
          "MAD TEMP[0].xy, TEMP[2].xyzz, CONST[2].yyyy, TEMP[0].xyzz\n",
          t3, t4},
         false},
        {"sums added from another register",
         {t1,
          "ADD TEMP[2].xy, TEMP[6].xyyy, -CONST[0].xyyy\nTEX TEMP[2].xyz, TEMP[2].xyyy, SAMP[0], 2D\n"
          "MAD TEMP[0].xyz, TEMP[2].xyzz, CONST[2].yyyy, TEMP[7].xyzz\n",
          t3, t4},
         false},
    };
    const float consts[4][4] = {{0.125f, 0.0f, 0, 0}, {0.0f, -0.25f, 0, 0}, {0.5f, 0.25f, 3.0f, -1.5f}, {2.0f, 0, 0, 0}};
    const void *buffers[32] = {consts};
    uint32_t sizes[32] = {sizeof consts};
    // TEMP[6] the coordinates, TEMP[7] and the sums their own values, per quad.
    const auto place = [](zirc_interp *m, float x) {
        for (uint32_t r = 0; r < 8; ++r)
            for (int c = 0; c < 4; ++c)
                for (int l = 0; l < 4; ++l)
                    m->temps[r].c[c].f[l] = static_cast<float>(r) * 0.0625f + x * static_cast<float>(c + 1) +
                                            0.03125f * static_cast<float>(l);
    };
    const float quad_x[2] = {0.75f, -1.5f};
    const std::string head = "FRAG\nDCL OUT[0], COLOR\nDCL SAMP[0]\nDCL SVIEW[0], 2D, FLOAT\nDCL CONST[0..3]\nDCL TEMP[0..7]\n";
    for (const auto &tc : cases) {
        std::string fused = head, apart = head;
        for (const std::string &t : tc.taps) {
            fused += t;
            apart += t + "MOV TEMP[5], TEMP[6]\n";
        }
        fused += "MOV TEMP[5], TEMP[6]\nMOV OUT[0], TEMP[0]\nEND";
        apart += "MOV OUT[0], TEMP[0]\nEND";
        tap_sampler fs;
        zirc_machine ref, mc;
        ASSERT_TRUE(ref.load(apart.c_str(), &fs.base));
        ASSERT_TRUE(mc.load(fused.c_str(), &fs.base));
        zirc_interp_set_constants(ref.m, buffers, sizes);
        zirc_interp_set_constants(mc.m, buffers, sizes);
        zirc_reg want[2][8];
        for (int q = 0; q < 2; ++q) {
            place(ref.m, quad_x[q]);
            ref.run();
            std::memcpy(want[q], ref.m->temps, sizeof want[q]);
        }
        fs.most = 0;
        place(mc.m, quad_x[0]);
        mc.run();
        EXPECT_EQ(std::memcmp(want[0], mc.m->temps, sizeof want[0]), 0) << tc.what;
        EXPECT_EQ(fs.most == 4, tc.run) << tc.what << ": " << fs.most << " quads in one fetch";
        zirc_interp *twin = zirc_interp_twin(mc.m);
        ASSERT_NE(twin, nullptr) << tc.what;
        place(mc.m, quad_x[0]);
        place(twin, quad_x[1]);
        uint32_t alive[2];
        fs.most = 0;
        zirc_interp_run_pair(mc.m, twin, alive);
        EXPECT_EQ(std::memcmp(want[0], mc.m->temps, sizeof want[0]), 0) << tc.what << " in a pair";
        EXPECT_EQ(std::memcmp(want[1], twin->temps, sizeof want[1]), 0) << tc.what << " in a pair";
        EXPECT_EQ(fs.most == 8, tc.run) << tc.what << " in a pair: " << fs.most << " quads in one fetch";
        // Without the fetch of many quads, a run does its taps one by one.
        fs.direct[0].fetch_many = nullptr;
        place(mc.m, quad_x[0]);
        mc.run();
        EXPECT_EQ(std::memcmp(want[0], mc.m->temps, sizeof want[0]), 0) << tc.what << " tap by tap";
        place(mc.m, quad_x[0]);
        place(twin, quad_x[1]);
        zirc_interp_run_pair(mc.m, twin, alive);
        EXPECT_EQ(std::memcmp(want[0], mc.m->temps, sizeof want[0]), 0) << tc.what << " tap by tap in a pair";
        EXPECT_EQ(std::memcmp(want[1], twin->temps, sizeof want[1]), 0) << tc.what << " tap by tap in a pair";
    }
}

// A TEX of one or two coordinates on four machines at once (its compact record, or the
// machines' own forms where it has none) leaves every register as each quad's run alone does:
// straight programs and uniform loops with taps, coordinates from inputs, registers and a
// loop's uniform values, write masks, the destination the coordinates' register, modifiers,
// two units, every quad on its own footprint (minified by a scale), with the unit's two-quad
// fetch, with it and its four-quad fetch of one channel (which a TEX of one written channel
// takes), with only its one-quad fetch, and through the sample hook, whose texels depend on the
// quad's derivatives as a mipmapped sampler's level does.
TEST(ZircInterp, FourMachineTapsShadeAsSingleRuns) {
    enum class path { pairs, channels, quads, hook };
    struct lod_sampler {
        zirc_sampler base{};
        zirc_quad_fetch direct[ZIRC_INTERP_SAMPLER_VIEWS] = {};
        uint32_t channel_calls = 0;
        static void texel(const float s[4], const float t[4], float rgba[4][4]) {
            const float level = std::fabs(s[1] - s[0]) + std::fabs(t[2] - t[0]);
            for (int c = 0; c < 4; ++c)
                for (int l = 0; l < 4; ++l)
                    rgba[c][l] = s[l] * static_cast<float>(c + 1) - t[l] * 0.375f + static_cast<float>(c) +
                                 level * static_cast<float>(c + 2);
        }
        explicit lod_sampler(path p) {
            base.sample_quad = [](zirc_sampler *, uint32_t unit, uint32_t, const float s[4], const float t[4], const float *,
                                  const float *, const float *, const float (*)[2][4], const int8_t *, zirc_sample_control,
                                  float rgba[4][4]) {
                texel(s, t, rgba);
                for (int l = 0; l < 4; ++l) rgba[3][l] += static_cast<float>(unit) * 16.0f;
            };
            direct[0].level = this;
            direct[0].fetch = [](const void *, const float s[4], const float t[4], float rgba[4][4]) { texel(s, t, rgba); };
            if (p == path::pairs || p == path::channels)
                direct[0].fetch_pair = [](const void *, const float sa[4], const float ta[4], float ra[4][4], const float sb[4],
                                          const float tb[4], float rb[4][4]) {
                    texel(sa, ta, ra);
                    texel(sb, tb, rb);
                };
            if (p == path::channels)
                direct[0].fetch_channel4 = [](const void *level, const float *const s[4], const float *const t[4],
                                              uint32_t channel, float *const out[4]) {
                    ++static_cast<lod_sampler *>(const_cast<void *>(level))->channel_calls;
                    float rgba[4][4][4];
                    for (int q = 0; q < 4; ++q) texel(s[q], t[q], rgba[q]);
                    for (int q = 0; q < 4; ++q) std::memcpy(out[q], rgba[q][channel], sizeof rgba[q][channel]);
                };
            base.direct = direct;
            base.direct_mask = p == path::hook ? 0u : 1u;
        }
    };
    const struct {
        const char *name;
        const char *body;
        bool compact;  // every TEX has a compact record (with the two-quad fetch: a flat loop)
        bool one_channel;  // its TEX writes one channel
    } cases[] = {
        {"from an input", "TEX TEMP[1], IN[0].xyyy, SAMP[0], 2D\nMOV OUT[0], TEMP[1]\n", true, false},
        {"minified into its coordinates",
         "MUL TEMP[0].xy, IN[0].xyyy, CONST[0].xxxx\nTEX TEMP[0], TEMP[0].xyyy, SAMP[0], 2D\nADD OUT[0], TEMP[0], IN[0]\n", true, false},
        {"write masks and swizzles, one coordinate",
         "MOV TEMP[0], IN[0].yxzw\nTEX TEMP[1].yw, TEMP[0].yxzw, SAMP[0], 1D\nTEX TEMP[1].xz, TEMP[0], SAMP[0], 2D\n"
         "MOV OUT[0], TEMP[1]\n",
         true, false},
        {"a unit without the batch's fetch",
         "TEX TEMP[1], IN[0].xyyy, SAMP[1], 2D\nTEX TEMP[2], IN[0].yxxx, SAMP[0], 2D\nADD OUT[0], TEMP[1], TEMP[2]\n", true, false},
        {"negated coordinates", "TEX TEMP[1], -IN[0].xyyy, SAMP[0], 2D\nMOV OUT[0], TEMP[1]\n", false, false},
        {"taps in a uniform loop",
         "MOV TEMP[2], IN[0]\nMOV TEMP[1].x, IMM[0].xxxx\nBGNLOOP\nISGE TEMP[3].x, TEMP[1].xxxx, CONST[0].yyyy\n"
         "UIF TEMP[3].xxxx\nBRK\nENDIF\nI2F TEMP[4].x, TEMP[1].xxxx\nMUL TEMP[4].yz, TEMP[4].xxxx, CONST[1].xxyy\n"
         "ADD TEMP[6].xy, TEMP[4].yzzz, IN[0].xyyy\nTEX TEMP[5], TEMP[6].xyyy, SAMP[0], 2D\n"
         "MUL TEMP[5], TEMP[5], CONST[1].zzzz\nADD TEMP[2], TEMP[2], TEMP[5]\nUADD TEMP[1].x, TEMP[1].xxxx, IMM[0].yyyy\nENDLOOP\n"
         "MOV OUT[0], TEMP[2]\n",
         true, false},
        {"a tap of a loop's uniform values",
         "MOV TEMP[2], IN[0]\nMOV TEMP[1].x, IMM[0].xxxx\nBGNLOOP\nISGE TEMP[3].x, TEMP[1].xxxx, CONST[0].yyyy\n"
         "UIF TEMP[3].xxxx\nBRK\nENDIF\nI2F TEMP[4].x, TEMP[1].xxxx\nMUL TEMP[4].yz, TEMP[4].xxxx, CONST[1].xxyy\n"
         "TEX TEMP[5], TEMP[4].yzzz, SAMP[0], 2D\nMAD TEMP[2], TEMP[5], IN[0].xxxx, TEMP[2]\n"
         "UADD TEMP[1].x, TEMP[1].xxxx, IMM[0].yyyy\nENDLOOP\nMOV OUT[0], TEMP[2]\n",
         false, false},
        {"one channel into its coordinates",
         "MUL TEMP[0].xy, IN[0].xyyy, CONST[0].xxxx\nTEX TEMP[0].y, TEMP[0].xyyy, SAMP[0], 2D\nADD OUT[0], TEMP[0], IN[0]\n", true,
         true},
        {"one channel in a uniform loop",
         "MOV TEMP[2], IN[0]\nMOV TEMP[1].x, IMM[0].xxxx\nBGNLOOP\nISGE TEMP[3].x, TEMP[1].xxxx, CONST[0].yyyy\n"
         "UIF TEMP[3].xxxx\nBRK\nENDIF\nI2F TEMP[4].x, TEMP[1].xxxx\nMUL TEMP[4].yz, TEMP[4].xxxx, CONST[1].xxyy\n"
         "ADD TEMP[6].xy, TEMP[4].yzzz, IN[0].xyyy\nTEX TEMP[5].z, TEMP[6].xyyy, SAMP[0], 2D\n"
         "ADD TEMP[2].x, TEMP[2].xxxx, TEMP[5].zzzz\nUADD TEMP[1].x, TEMP[1].xxxx, IMM[0].yyyy\nENDLOOP\n"
         "MOV OUT[0], TEMP[2]\n",
         true, true},
    };
    const char *const head = "FRAG\nDCL IN[0], GENERIC[0], LINEAR\nDCL OUT[0], COLOR\nDCL SAMP[0]\nDCL SAMP[1]\nDCL SVIEW[0], 2D, FLOAT\n"
                             "DCL SVIEW[1], 2D, FLOAT\n"
                             "DCL CONST[0..1]\nDCL TEMP[0..6]\nIMM[0] INT32 {0, 1, 0, 0}\n";
    const zirc_plane_coef coef = numbered_quad_plane();
    // CONST[0].x: the minifying scale; .y: the loops' count (an integer); CONST[1]: the taps'
    // steps and weight.
    uint32_t k[2][4] = {{fb(64.0f), 3, 0, 0}, {fb(0.375f), fb(-0.25f), fb(0.5f), 0}};
    const void *buffers[ZIRC_INTERP_CONST_BUFFERS] = {k};
    uint32_t sizes[ZIRC_INTERP_CONST_BUFFERS] = {sizeof k};
    for (const path p : {path::pairs, path::channels, path::quads, path::hook}) {
        lod_sampler sampler(p);
        const char *const how = p == path::pairs      ? "two-quad fetch"
                                : p == path::channels ? "four-quad fetch of a channel"
                                : p == path::quads    ? "one-quad fetch"
                                                      : "sample hook";
        for (const auto &tc : cases) {
            zirc_machine mc;
            zirc_interp *const m = mc.m;
            ASSERT_TRUE(mc.load((std::string(head) + tc.body + "END").c_str(), &sampler.base)) << tc.name;
            zirc_interp_set_plane_coefs(m, &coef, 1);
            zirc_interp_set_constants(m, buffers, sizes);
            zirc_reg single[4][8], single_out[4];
            uint32_t single_alive[4];
            for (int32_t q = 0; q < 4; ++q) {
                place_numbered_quad(m, q);
                single_alive[q] = zirc_interp_run(m);
                std::memcpy(single[q], m->temps, sizeof single[q]);
                single_out[q] = m->outputs[0];
            }
            zirc_interp *ms[4];
            ASSERT_TRUE(four_machines(m, ms)) << tc.name;
            // Machine j takes quad (j + turn) % 4; the second round replays a recorded loop.
            for (int32_t turn = 0; turn < 8; ++turn) {
                for (int32_t j = 0; j < 4; ++j) place_numbered_quad(ms[j], (j + turn) % 4);
                uint32_t alive[4];
                zirc_interp_run_pairs(ms, alive);
                for (int32_t j = 0; j < 4; ++j) {
                    const int32_t q = (j + turn) % 4;
                    EXPECT_EQ(alive[j], single_alive[q]) << tc.name << ", " << how << ", machine " << j;
                    EXPECT_EQ(std::memcmp(single[q], ms[j]->temps, sizeof single[q]), 0)
                        << tc.name << ", " << how << ", machine " << j << ", quad " << q << ", turn " << turn;
                    EXPECT_EQ(std::memcmp(&single_out[q], &ms[j]->outputs[0], sizeof single_out[q]), 0)
                        << tc.name << ", " << how << ", machine " << j << ", quad " << q << ", turn " << turn;
                }
            }
            // Only a TEX of one written channel reads through the four-quad fetch, and it does.
            EXPECT_EQ(sampler.channel_calls != 0, p == path::channels && tc.one_channel) << tc.name << ", " << how;
            sampler.channel_calls = 0;
            if (m->uniform_loops) {
                if ((p == path::pairs || p == path::channels) && tc.compact) {
                    EXPECT_NE(m->uniform_traces[0].flat, nullptr) << tc.name << ", " << how;
                }
                continue;
            }
            ASSERT_NE(m->wide, nullptr) << tc.name;
            for (uint32_t n = 0; n < m->wide_count; ++n) {
                const zirc_exec_insn &e = m->prepared[m->wide[n].index];
                if (e.opcode == ZIRC_OPCODE_TEX) {
                    EXPECT_EQ(m->wide[n].run != nullptr, tc.compact) << tc.name << ", " << how << ", record " << n;
                }
            }
        }
    }
}
