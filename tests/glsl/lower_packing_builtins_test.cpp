// Packing built-ins lowering, checked by value against constant evaluation.
#include <string>

#include "glsl/ir_optimization.h"
#include "ir_pass_test_util.h"
#include "util/pool.h"

namespace {

// Builds the IR text that both tests run: a uniform x, an output o and one assignment of the
// built-in applied to x. The write mask follows the output type: x for uint, xy for vec2, and xyzw
// for anything else, so a new output type of another size needs its own branch. With packHalf2x16,
// vec2 and uint the last statement is (assign (x) (var_ref o) (expression uint packHalf2x16
// (var_ref x))).
std::string pack_program(const char *op, const char *in_type, const char *out_type) {
    return std::string("(declare (uniform) ") + in_type + " x) (declare (shader_out) " + out_type +
           " o) (assign (" + (std::string(out_type) == "uint" ? "x" : std::string(out_type) == "vec2" ? "xy" : "xyzw") +
           ") (var_ref o) (expression " + out_type + " " + op + " (var_ref x)))";
}

// The lowered program's output for one input.
std::string lowered_output(const std::string &program, const ir_test_inputs &inputs) {
    void *ctx = pool_new_context();
    exec_node_list list;
    std::string error;
    // A program that cannot be read returns this text, which equals none of the expected words, so
    // the caller's comparison fails.
    std::string out = "read error";
    if (ir_test_read(ctx, program.c_str(), &list, &error)) {
        lower_packing_builtins(&list);
        out = ir_test_run(&list, inputs, {"o"});
    }
    // The result is held in a std::string outside the pool, so it stays valid after the context is
    // freed.
    pool_free(ctx);
    return out;
}

// The expected words are literals, so this test still catches an error that the lowering and
// constant evaluation have in common.
TEST(LowerPacking, KnownWords) {
    struct row {
        const char *op, *in_type;
        std::vector<float> in;
        const char *want;
    };
    // The first component lands in the lowest bits: 1.0 is half 3C00 and -2.0 is C000, giving
    // c0003c00. 65504 is the largest finite half, 7BFF, while 65520 rounds up to infinity, 7C00.
    // For unorm bytes 0.5 * 255 = 127.5 becomes 80, and 2.0 clamps to FF like 1.0.
    const row rows[] = {
        {"packHalf2x16", "vec2", {1.0f, -2.0f}, " c0003c00"},
        {"packHalf2x16", "vec2", {65504.0f, 65520.0f}, " 7c007bff"},
        {"packUnorm4x8", "vec4", {0.0f, 0.5f, 1.0f, 2.0f}, " ffff8000"},
    };
    for (const row &r : rows) {
        std::vector<uint32_t> words;
        for (float f : r.in) words.push_back(float_words({f})[0]);
        // The type comes from the number of values, so a row must hold two or four of them and
        // in_type must agree.
        const glsl_type_desc *t = r.in.size() == 2 ? &glsl_type_vec2 : &glsl_type_vec4;
        EXPECT_EQ(lowered_output(pack_program(r.op, r.in_type, "uint"), {{"x", {t, words}}}), r.want) << r.op;
    }
}

TEST(LowerPacking, SameBitsAsConstantEvaluation) {
    // NaN packs to some NaN half (the lowering's 0x7FFF, evaluation keeps the mantissa) and to an
    // undefined snorm value, so it is checked only where the results are defined alike.
    const float specials[] = {0.0f, -0.0f, 1e-40f, -1e-40f, 6e-8f, 3e-5f, 0.5f, -0.5f, 1.5f, 65504.0f, 65520.0f, 1e9f,
                              -1.0f, 0.999f, __builtin_inff(), -__builtin_inff()};
    struct op_row {
        const char *op, *in_type, *out_type;
        // Component count of the vector side: the input when packing, the output when unpacking.
        unsigned width;
    };
    const op_row packs[] = {{"packHalf2x16", "vec2", "uint", 2},   {"packUnorm2x16", "vec2", "uint", 2},
                            {"packSnorm2x16", "vec2", "uint", 2},  {"packUnorm4x8", "vec4", "uint", 4},
                            {"packSnorm4x8", "vec4", "uint", 4}};
    for (const op_row &p : packs) {
        std::vector<ir_test_inputs> inputs;
        for (float a : specials)
            for (float b : {0.25f, -0.75f, 2.0f}) {
                std::vector<uint32_t> words = float_words({a, b});
                // The four-component form puts the special value in the second lane and its
                // negation in the third, so both signs are packed away from the lowest byte.
                if (p.width == 4) words = float_words({b, a, -a, 0.5f});
                inputs.push_back({{"x", {p.width == 2 ? &glsl_type_vec2 : &glsl_type_vec4, words}}});
            }
        if (std::string(p.op).find("Unorm") != std::string::npos) {
            const float nan = __builtin_nanf("");
            inputs.push_back({{"x", {p.width == 2 ? &glsl_type_vec2 : &glsl_type_vec4,
                                     p.width == 2 ? float_words({nan, 0.5f}) : float_words({nan, 0.5f, nan, 1.0f})}}});
        }
        SCOPED_TRACE(p.op);
        expect_same_values(pack_program(p.op, p.in_type, p.out_type).c_str(), lower_packing_builtins, inputs, {"o"});
    }
    // As halves these words include both infinities, subnormals (0001, 03FF) and NaNs. As snorm16,
    // 8000 is -32768, which clamps to the same -1.0 that 8001 gives.
    const uint32_t words[] = {0u, 0x3C00C000u, 0x7BFF7C00u, 0x00017FFFu, 0x80008001u, 0xFC007E00u, 0x12345678u, 0xFFFFFFFFu,
                              0x03FF8400u, 0xFC000001u};
    const op_row unpacks[] = {{"unpackHalf2x16", "uint", "vec2", 2},  {"unpackUnorm2x16", "uint", "vec2", 2},
                              {"unpackSnorm2x16", "uint", "vec2", 2}, {"unpackUnorm4x8", "uint", "vec4", 4},
                              {"unpackSnorm4x8", "uint", "vec4", 4}};
    for (const op_row &u : unpacks) {
        std::vector<ir_test_inputs> inputs;
        for (uint32_t w : words) {
            // NaN halves unpack to some NaN (the lowering's 0x7FFFFFFF): only the defined words.
            const bool nan_half = (w & 0x7C00u) == 0x7C00u && (w & 0x3FFu) != 0;
            // The same NaN test as for the low half, with both masks moved up 16 bits: exponent
            // all ones and a non-zero mantissa.
            const bool nan_high = (w & 0x7C000000u) == 0x7C000000u && (w & 0x3FF0000u) != 0;
            // Three of the ten words hold a NaN half (00017FFF, FC007E00, FFFFFFFF) and are
            // skipped here. The norm formats read the bits as plain integers, so they take all
            // ten.
            if (std::string(u.op) == "unpackHalf2x16" && (nan_half || nan_high)) continue;
            inputs.push_back({{"x", {&glsl_type_uint, {w}}}});
        }
        SCOPED_TRACE(u.op);
        expect_same_values(pack_program(u.op, u.in_type, u.out_type).c_str(), lower_packing_builtins, inputs, {"o"});
    }
}

}  // namespace
