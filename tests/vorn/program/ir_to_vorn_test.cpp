// GLSL IR to program instructions: front-end shaders translated and listed, the warnings and
// the constructs that fail the link.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "../tracker/st_glsl_to_zirc_fixture.h"
#include "capture_stream.h"
#include "util/pool.h"
#include "vorn/main/limits.h"
#include "vorn/main/stage_program.h"
#include "vorn/program/ir_to_vorn.h"
#include "vorn/program/prog_parameter.h"
#include "vorn/program/prog_print.h"

namespace {

// Translates GLSL IR into program instructions and compares the printed listing or the logged
// message with exact text. Table cases go through the front end in zirc_fixture, whose translate
// call comes first, and then hand the shader's IR to ir_to_vorn_translate_ir for the same program.
// Constructs that are to be refused are built node by node in bare_main instead. The fixture's log
// and linked flag carry the outcome of both routes, so a case uses its own fixture.
std::string listing_of(const gl_stage_program *p) {
    return captured([p](FILE *f) { _vorn_write_program_listing(f, p); });
}

// The explicit locations fix the register numbers in the listings: a, b and c at 0, 1 and 2 print
// as INPUT[26], INPUT[27] and INPUT[28], and o at 0 prints as OUTPUT[4].
constexpr const char *io2 = "#version 330\n#extension GL_ARB_separate_shader_objects : require\nlayout(location=0) in vec4 a; layout(location=1) in vec4 b;\n"
                            "layout(location=2) in vec4 c; layout(location=0) out vec4 o;\n";

struct vorn_case {
    const char *name;
    const char *source;  // after io2 unless it starts with a version line
    const char *listing;
};

// The listings pin down instruction choice as well as operands. In pow(a.xxzz, b.yyww) the x and y
// results share the pair (a.x, b.y) and z and w share (a.z, b.w), so two scalar POWs with masks xy
// and zw are enough. A dot of two scalars is a plain product and becomes MUL. In the branch case
// the IF at 2 names the ELSE at 4, which in turn names the ENDIF at 7.
const vorn_case vorn_cases[] = {
    {"ConstantColourIsOneMove", "#version 120\nvoid main() { gl_FragColor = vec4(0.25, 0.5, 0.75, 1.0); }\n",
     "  0: MOV OUTPUT[2], CONST[0];\n  1: END\n"},
    {"MultiplyAddIsOneMad", "void main() { o = a + b * c; }",
     "  0: MAD TEMP[1], INPUT[27], INPUT[28], INPUT[26];\n  1: MOV OUTPUT[4], TEMP[1];\n  2: END\n"},
    {"PowerPerSelectorPair", "void main() { o = pow(a.xxzz, b.yyww); }",
     "  0: POW TEMP[1].xy, INPUT[26].xxxx, INPUT[27].yyyy;\n  1: POW TEMP[1].zw, INPUT[26].zzzz, INPUT[27].wwww;\n"
     "  2: MOV OUTPUT[4], TEMP[1];\n  3: END\n"},
    {"BranchTargets", "void main() { o = a; if (a.x > b.x) o = b; else o = a * 2.0; }",
     "  0: MOV OUTPUT[4], INPUT[26];\n  1: SGT TEMP[1].x, INPUT[26].xxxx, INPUT[27].xxxx;\n"
     "  2: IF TEMP[1].xxxx;  # (if false, goto 4);\n  3:    MOV OUTPUT[4], INPUT[27];\n  4: ELSE; # (goto 7)\n"
     "  5:    MUL TEMP[2], INPUT[26], CONST[0].xxxx;\n  6:    MOV OUTPUT[4], TEMP[2];\n  7: ENDIF;\n  8: END\n"},
    {"OneComponentDotIsAProduct", "void main() { o = vec4(dot(a.x, b.y)); }",
     "  0: MUL TEMP[1].x, INPUT[26].xxxx, INPUT[27].yyyy;\n  1: MOV OUTPUT[4], TEMP[1].xxxx;\n  2: END\n"},
};

class VornListing : public testing::TestWithParam<vorn_case> {};

TEST_P(VornListing, Matches) {
    zirc_fixture f;
    // Set before the front end runs, because the same options serve both steps: a limit of 8
    // leaves the one-level if of the branch case in place instead of flattening it.
    f.fx.ctx->limits.compiler_options[4].max_if_depth = 8;
    // A body that starts with '#' brings its own version line and is used whole; putting io2 in
    // front would give it a second one.
    const std::string source =
        GetParam().source[0] == '#' ? std::string(GetParam().source) : std::string(io2) + GetParam().source + "\n";
    ASSERT_TRUE(f.translate(source.c_str())) << f.log;
    ASSERT_TRUE(ir_to_vorn_translate_ir(f.fx.ctx.get(), f.program, &f.view, &f.fx.ctx->limits.compiler_options[4],
                                        f.shader->ir))
        << f.log;
    EXPECT_EQ(listing_of(f.program), std::string("# Fragment Program/Shader 1\n") + GetParam().listing);
    // An exact empty log means that no case may warn, even though its translation succeeds.
    EXPECT_EQ(f.log, "");
}

INSTANTIATE_TEST_SUITE_P(IrToVorn, VornListing, testing::ValuesIn(vorn_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(IrToVorn, IfsThatCannotBeFlattenedWarn) {
    zirc_fixture f;
    f.fx.ctx->limits.compiler_options[4].max_if_depth = 8;  // the lowering keeps the if
    ASSERT_TRUE(f.translate((std::string(io2) + "void main() { o = a; if (a.x > b.x) o = b; }\n").c_str()));
    // A copy, so the limit drops to 0 for the translator alone. The front end has already run with
    // 8 and kept the if, which now reaches a translator that is told to allow none.
    gl_compiler_options options = f.fx.ctx->limits.compiler_options[4];
    options.max_if_depth = 0;
    // Leaves just the translator's message for the exact comparison below.
    f.log.clear();
    ASSERT_TRUE(ir_to_vorn_translate_ir(f.fx.ctx.get(), f.program, &f.view, &options, f.shader->ir));
    EXPECT_NE(listing_of(f.program).find("IF "), std::string::npos);
    EXPECT_EQ(f.log, "warning: Couldn't flatten if-statement.  This will likely result in software rasterization.\n");
    // The message is a warning: the IF is still emitted and the link stays good.
    EXPECT_TRUE(f.linked);
}

// A "main" of one statement into output o (slot 4).
struct bare_main {
    zirc_fixture f;
    // Declared ahead of out and sig, since members are initialised in declaration order and both
    // of those allocate from this pool.
    void *mem = pool_new_context();
    exec_node_list list;
    ir_variable *out = ir_new<ir_variable>(mem, &glsl_type_vec4, "o", ir_var_shader_out);
    ir_function_signature *sig = ir_new<ir_function_signature>(mem, &glsl_type_void);
    bare_main() {
        out->location = 4;
        auto *main = ir_new<ir_function>(mem, "main");
        main->add_signature(sig);
        list.append_node(out);
        list.append_node(main);
        // Sized for the whole fragment record although it is held through the base pointer, and
        // zeroed before the init call, so the instruction count starts at 0.
        f.program = static_cast<gl_stage_program *>(calloc(1, sizeof(gl_fragment_stage_program)));
        _vorn_init_stage_program(f.program, GL_FRAGMENT_PROGRAM_ARB, 1);
        f.program->parameters = _vorn_parameter_list_create(4);
    }
    ~bare_main() { pool_free(mem); }
    // The mask 0xF writes all four components whatever the value's type is, which lets the cases
    // below place an int or a double on the right-hand side.
    void assign(ir_rvalue *value) { sig->body.append_node(ir_new<ir_assignment>(mem, ir_new<ir_dereference_variable>(mem, out), value, nullptr, 0xFu)); }
    // Passes the hand-built list in place of a shader's IR, and null for the compiler options.
    bool translate() { return ir_to_vorn_translate_ir(f.fx.ctx.get(), f.program, &f.view, nullptr, &list); }
};

TEST(IrToVorn, ConstructsWithoutInstructionsFailTheLink) {
    {
        // Each block builds its own bare_main, so the log compared below holds one message and the
        // linked flag starts afresh.
        bare_main b;
        b.assign(ir_new<ir_expression>(b.mem, ir_op_bit_and, &glsl_type_int, ir_constant::from_int(b.mem, 6),
                                       ir_constant::from_int(b.mem, 3)));
        EXPECT_FALSE(b.translate());
        EXPECT_EQ(b.f.log, "error: integer bit operations have no program instruction\n");
        EXPECT_FALSE(b.f.linked);
        // A refused translation leaves no partial code in the program.
        EXPECT_EQ(b.f.program->num_instructions, 0u);
    }
    {
        bare_main b;
        b.assign(ir_constant::from_double(b.mem, 2.5));
        EXPECT_FALSE(b.translate());
        EXPECT_EQ(b.f.log, "error: double-precision constants have no program instruction\n");
    }
    {
        bare_main b;
        b.sig->body.append_node(ir_new<ir_barrier>(b.mem));
        EXPECT_FALSE(b.translate());
        EXPECT_EQ(b.f.log, "error: barriers have no program instruction\n");
    }
    {
        bare_main b;
        // The parameter is never added to the signature or to the list, so the translator meets a
        // reference to a variable it has no register for and names it in the error.
        auto *param = ir_new<ir_variable>(b.mem, &glsl_type_vec4, "p", ir_var_function_in);
        b.assign(ir_new<ir_dereference_variable>(b.mem, param));
        EXPECT_FALSE(b.translate());
        EXPECT_EQ(b.f.log, "error: failed to make storage for p\n");
    }
}

}  // namespace
