// The built-in simple shaders: text programs assembled and checked, and builder programs.
#include "pipe/zirc/zirc_simple_shaders.h"

#include <cstdio>
#include <cstring>

#include "pipe/p_context.h"
#include "pipe/p_state.h"
#include "pipe/zirc/zirc_asm.h"
#include "pipe/zirc/zirc_check.h"
#include "pipe/zirc/zirc_ureg.h"
#include "util/bounded_printf.h"

namespace {

// Builds small utility shaders for a pipe context and returns the driver's shader object, or null
// when a step it checks fails. Programs take one of two routes: fixed or formatted text goes
// through from_text, which assembles, validates and constructs, while the others are emitted
// instruction by instruction into a ureg_builder and end in finish. The fragment shaders that
// sample or fetch a texture take their coordinate from GENERIC[0], so the vertex shader paired
// with them has to write it there. No state is kept between calls, and each call makes a new
// shader object.
constexpr uint32_t text_token_capacity = 1000;

enum class stage { vertex, geometry, fragment };

// Zeroing the descriptor leaves its other fields, such as stream output, empty. When called from
// from_text, the tokens lie in that function's stack frame, so the pointer is good only until the
// driver's constructor returns.
void *construct(pipe_context *pipe, stage s, const zirc_token *tokens) {
    pipe_shader_desc desc;
    std::memset(&desc, 0, sizeof desc);
    desc.tokens = tokens;
    switch (s) {
    case stage::vertex: return pipe->new_vertex_shader(pipe, &desc);
    case stage::geometry: return pipe->new_geometry_shader(pipe, &desc);
    default: return pipe->new_fragment_shader(pipe, &desc);
    }
}

// Validation runs only on tokens that assembled, because of the short circuit, and nothing reaches
// the driver unless both steps succeed. With echo_on_failure the rejected text goes to standard
// output.
void *from_text(pipe_context *pipe, stage s, const char *text, bool echo_on_failure = false) {
    zirc_token tokens[text_token_capacity];
    zirc_asm_state state;
    zirc_asm_init(&state, text, tokens, text_token_capacity);
    if (!zirc_asm_run(&state) || !zirc_validate_tokens(tokens)) {
        if (echo_on_failure) std::puts(text);
        return nullptr;
    }
    return construct(pipe, s, tokens);
}

const char *target_name(uint32_t target) {
    // The bound protects the name table. An unknown target still yields text, and it is then up to
    // the assembler to accept or refuse the word.
    return target < ZIRC_TEXTURE_COUNT ? zirc_texture_names[target] : "UNKNOWN";
}

const char *return_name(uint32_t t) { return t == ZIRC_RETURN_UINT ? "UINT" : t == ZIRC_RETURN_SINT ? "SINT" : "FLOAT"; }

// View and sampler share one unit number, and the view gets the same return type for its four
// channels. Only the sampler is returned, as that is the operand the texture instructions take.
ureg_src_ref declare_sampled_view(ureg_builder *b, uint32_t unit, uint32_t target, uint32_t t) {
    ureg_declare_sampler_view(b, unit, target, t, t, t, t);
    return ureg_declare_sampler(b, unit);
}

ureg_src_ref generic_input(ureg_builder *b) {
    return ureg_declare_fs_input_simple(b, ZIRC_SEMANTIC_GENERIC, 0, ZIRC_INTERPOLATE_LINEAR);
}

// Callers make this their last step and do not touch the builder afterwards, since it is handed
// over to be turned into a shader and freed.
void *finish(ureg_builder *b, pipe_context *pipe, const pipe_stream_output_info *so = nullptr) {
    ureg_put_end(b);
    return ureg_make_shader_and_free(b, pipe, so);
}

// Samples unit 0 (of `return_type`) and writes the channels in `mask` to output `semantic`;
// the colour output gets opaque black.
void *copy_one_channel(pipe_context *pipe, uint32_t target, uint32_t return_type, uint32_t semantic,
                       uint32_t mask) {
    ureg_builder *b = ureg_builder_new_plain(ZIRC_PROCESSOR_FRAGMENT);
    if (!b) return nullptr;
    const ureg_src_ref sampler = declare_sampled_view(b, 0, target, return_type);
    const ureg_src_ref in = generic_input(b);
    const ureg_dst_ref color = ureg_declare_output_single(b, ZIRC_SEMANTIC_COLOR, 0);
    const ureg_dst_ref out = ureg_declare_output_single(b, semantic, 0);
    ureg_MOV(b, color, ureg_imm4f(b, 0, 0, 0, 1));
    // The mask limits the write to the one channel that carries the value; the remaining channels
    // of the output stay unwritten.
    ureg_TEX(b, ureg_dst_masked(out, mask), target, in, sampler);
    return finish(b, pipe);
}

}  // namespace

// Copies the instance number to LAYER, so a single instanced draw can cover several layers:
// instance 3 lands in layer 3 when numbering starts at 0.
void *util_shader_vs_set_layer(pipe_context *pipe) {
    return from_text(pipe, stage::vertex,
                     "VERT\nDCL IN[0]\nDCL IN[1]\nDCL SV[0], INSTANCEID\nDCL OUT[0], POSITION\nDCL OUT[1], "
                     "GENERIC[0]\nDCL OUT[2], LAYER\nMOV OUT[0], IN[0]\nMOV OUT[1], IN[1]\nMOV OUT[2], SV[0]\nEND\n");
}

// Sends the instance number on as GENERIC[1].x instead of writing the layer itself.
// util_shader_gs_set_layer reads that same slot, so the two shaders form a pair.
void *util_shader_vs_pass_instance(pipe_context *pipe) {
    return from_text(pipe, stage::vertex,
                     "VERT\nDCL IN[0]\nDCL IN[1]\nDCL SV[0], INSTANCEID\nDCL OUT[0], POSITION\nDCL OUT[1], "
                     "GENERIC[0]\nDCL OUT[2], GENERIC[1]\nMOV OUT[0], IN[0]\nMOV OUT[1], IN[1]\nMOV OUT[2].x, "
                     "SV[0].xxxx\nEND\n");
}

// Passes one triangle through and sets LAYER from GENERIC[1].x. The three outputs are written
// again before each of the three EMITs, so each vertex carries its own position, coordinate and
// layer.
void *util_shader_gs_set_layer(pipe_context *pipe) {
    return from_text(pipe, stage::geometry,
                     "GEOM\nPROPERTY GS_INPUT_PRIMITIVE TRIANGLES\nPROPERTY GS_OUTPUT_PRIMITIVE TRIANGLE_STRIP\n"
                     "PROPERTY GS_MAX_OUTPUT_VERTICES 3\nPROPERTY GS_INVOCATIONS 1\nDCL IN[][0], POSITION\n"
                     "DCL IN[][1], GENERIC[0]\nDCL IN[][2], GENERIC[1]\nDCL OUT[0], POSITION\nDCL OUT[1], "
                     "GENERIC[0]\nDCL OUT[2], LAYER\nIMM[0] INT32 {0, 0, 0, 0}\nMOV OUT[0], IN[0][0]\nMOV "
                     "OUT[1], IN[0][1]\nMOV OUT[2].x, IN[0][2].xxxx\nEMIT IMM[0].xxxx\nMOV OUT[0], IN[1][0]\n"
                     "MOV OUT[1], IN[1][1]\nMOV OUT[2].x, IN[1][2].xxxx\nEMIT IMM[0].xxxx\nMOV OUT[0], "
                     "IN[2][0]\nMOV OUT[1], IN[2][1]\nMOV OUT[2].x, IN[2][2].xxxx\nEMIT IMM[0].xxxx\nEND\n");
}

// The input is declared CONSTANT, so it is not interpolated across the primitive. A semantic
// outside the name table falls back to GENERIC, and the property line is left out altogether when
// write_all_cbufs is false.
void *util_shader_fs_passthrough(pipe_context *pipe, uint32_t semantic, bool write_all_cbufs) {
    char text[256];
    util_bounded_printf(text, sizeof text, "FRAG\n%sDCL IN[0], %s[0], %s\nDCL OUT[0], COLOR[0]\nMOV OUT[0], IN[0]\nEND\n",
                        write_all_cbufs ? "PROPERTY FS_COLOR0_WRITES_ALL_CBUFS 1\n" : "",
                        semantic < ZIRC_SEMANTIC_COUNT ? zirc_semantic_names[semantic] : "GENERIC", "CONSTANT");
    return from_text(pipe, stage::fragment, text);
}

// The strings are pasted straight into the program, so they must be valid assembler words;
// write_mask is either empty or starts with a dot, such as ".z". F2U turns the coordinate into the
// integers TXF needs, and its w channel selects the sample. The target appears in both the view
// and the TXF, and both come from the same name.
void *util_shader_fs_fetch_msaa(pipe_context *pipe, uint32_t target, const char *return_type,
                                const char *output, const char *write_mask) {
    char text[512];
    const char *t = target_name(target);
    util_bounded_printf(text, sizeof text,
                        "FRAG\nDCL IN[0], GENERIC[0], LINEAR\nDCL SAMP[0]\nDCL SVIEW[0], %s, %s\nDCL OUT[0], %s\n"
                        "DCL TEMP[0]\nF2U TEMP[0], IN[0]\nTXF OUT[0]%s, TEMP[0], SAMP[0], %s\nEND\n",
                        t, return_type, output, write_mask, t);
    return from_text(pipe, stage::fragment, text, true);
}

void *util_shader_fs_fetch_msaa_color(pipe_context *pipe, uint32_t target, uint32_t return_type) {
    return util_shader_fs_fetch_msaa(pipe, target, return_name(return_type), "COLOR[0]", "");
}

// Depth leaves a fragment shader in the z channel of POSITION, hence the .z mask; the stencil
// variant below writes y of STENCIL and fetches as UINT.
void *util_shader_fs_fetch_msaa_depth(pipe_context *pipe, uint32_t target) {
    return util_shader_fs_fetch_msaa(pipe, target, "FLOAT", "POSITION", ".z");
}

void *util_shader_fs_fetch_msaa_stencil(pipe_context *pipe, uint32_t target) {
    return util_shader_fs_fetch_msaa(pipe, target, "UINT", "STENCIL", ".y");
}

// Both fetches share one converted coordinate, and so the same texel and sample. The caller binds
// depth to unit 0 and stencil to unit 1, with the same target for both.
void *util_shader_fs_fetch_msaa_depth_stencil(pipe_context *pipe, uint32_t target) {
    char text[512];
    const char *t = target_name(target);
    util_bounded_printf(text, sizeof text,
                        "FRAG\nDCL IN[0], GENERIC[0], LINEAR\nDCL SAMP[0..1]\nDCL OUT[0], POSITION\nDCL OUT[1], "
                        "STENCIL\nDCL TEMP[0]\nF2U TEMP[0], IN[0]\nTXF OUT[0].z, TEMP[0], SAMP[0], %s\nTXF "
                        "OUT[1].y, TEMP[0], SAMP[1], %s\nEND\n",
                        t, t);
    return from_text(pipe, stage::fragment, text);
}

// Input i is copied to the output named by names[i] and indices[i]: with names POSITION, GENERIC
// and indices 0, 0, input 1 feeds GENERIC[0]. Both arrays need as many entries as count, up to the
// limit of 32, beyond which the rest are dropped. A null so means no stream output.
void *util_shader_vs_passthrough(pipe_context *pipe, uint32_t count, const uint32_t *names,
                                 const uint32_t *indices, const pipe_stream_output_info *so) {
    ureg_builder *b = ureg_builder_new_plain(ZIRC_PROCESSOR_VERTEX);
    if (!b) return nullptr;
    if (count > 32) count = 32;
    for (uint32_t i = 0; i < count; ++i) {
        const ureg_src_ref in = ureg_declare_vs_input(b, i);
        ureg_MOV(b, ureg_declare_output_single(b, names[i], indices[i]), in);
    }
    return finish(b, pipe, so);
}

void *util_shader_vs_passthrough_plain(pipe_context *pipe, uint32_t count, const uint32_t *names,
                                       const uint32_t *indices) {
    return util_shader_vs_passthrough(pipe, count, names, indices, nullptr);
}

void *util_shader_fs_sample_texture(pipe_context *pipe, uint32_t target, uint32_t return_type) {
    ureg_builder *b = ureg_builder_new_plain(ZIRC_PROCESSOR_FRAGMENT);
    if (!b) return nullptr;
    const ureg_src_ref sampler = declare_sampled_view(b, 0, target, return_type);
    const ureg_src_ref in = generic_input(b);
    const ureg_dst_ref out = ureg_declare_output_single(b, ZIRC_SEMANTIC_COLOR, 0);
    // Buffer textures have no filtered lookup, so they are read with a texel fetch.
    if (target == ZIRC_TEXTURE_BUFFER)
        ureg_TXF(b, out, ZIRC_TEXTURE_BUFFER, in, sampler);
    else
        ureg_TEX(b, out, target, in, sampler);
    return finish(b, pipe);
}

void *util_shader_fs_sample_texture_interp(pipe_context *pipe, uint32_t target, uint32_t interpolation,
                                           uint32_t return_type) {
    return util_shader_fs_sample_texture(pipe, target, return_type);  // the input is always LINEAR
}

void *util_shader_fs_copy_depth(pipe_context *pipe, uint32_t target) {
    // Bit 2 of the mask is z, the channel that holds depth in POSITION.
    return copy_one_channel(pipe, target, ZIRC_RETURN_FLOAT, ZIRC_SEMANTIC_POSITION, 0x4);
}

void *util_shader_fs_copy_stencil(pipe_context *pipe, uint32_t target) {
    // Bit 1 of the mask is y, the channel that holds the stencil value. Stencil is an integer, so
    // the view must be UINT.
    return copy_one_channel(pipe, target, ZIRC_RETURN_UINT, ZIRC_SEMANTIC_STENCIL, 0x2);
}

// Does the work of the two copies above in one pass, with depth on unit 0 and stencil on unit 1.
// The views differ in return type, which is why one unit cannot serve both.
void *util_shader_fs_copy_depth_stencil(pipe_context *pipe, uint32_t target) {
    ureg_builder *b = ureg_builder_new_plain(ZIRC_PROCESSOR_FRAGMENT);
    if (!b) return nullptr;
    const ureg_src_ref depth_sampler = declare_sampled_view(b, 0, target, ZIRC_RETURN_FLOAT);
    const ureg_src_ref stencil_sampler = declare_sampled_view(b, 1, target, ZIRC_RETURN_UINT);
    const ureg_src_ref in = generic_input(b);
    const ureg_dst_ref color = ureg_declare_output_single(b, ZIRC_SEMANTIC_COLOR, 0);
    const ureg_dst_ref depth = ureg_declare_output_single(b, ZIRC_SEMANTIC_POSITION, 0);
    const ureg_dst_ref stencil = ureg_declare_output_single(b, ZIRC_SEMANTIC_STENCIL, 0);
    ureg_MOV(b, color, ureg_imm4f(b, 0, 0, 0, 1));
    ureg_TEX(b, ureg_dst_masked(depth, 0x4), target, in, depth_sampler);
    ureg_TEX(b, ureg_dst_masked(stencil, 0x2), target, in, stencil_sampler);
    return finish(b, pipe);
}

void *util_shader_fs_empty(pipe_context *pipe) {
    ureg_builder *b = ureg_builder_new_plain(ZIRC_PROCESSOR_FRAGMENT);
    if (!b) return nullptr;
    return finish(b, pipe);
}

// Writes the same input to colour outputs 0 to count - 1; a count of 3 gives three MOVs, and a
// count of 0 declares no output.
void *util_shader_fs_clone_input(pipe_context *pipe, uint32_t count, uint32_t semantic, uint32_t interpolation) {
    ureg_builder *b = ureg_builder_new_plain(ZIRC_PROCESSOR_FRAGMENT);
    if (!b) return nullptr;
    const ureg_src_ref in = ureg_declare_fs_input_simple(b, semantic, 0, interpolation);
    for (uint32_t i = 0; i < count; ++i) ureg_MOV(b, ureg_declare_output_single(b, ZIRC_SEMANTIC_COLOR, i), in);
    return finish(b, pipe);
}

namespace {

// Samples are summed with a float ADD, so integer texels are converted in place first; otherwise
// their bits would be read as floats. Float texels need no instruction.
void convert_fetched(ureg_builder *b, ureg_dst_ref value, uint32_t return_type) {
    if (return_type == ZIRC_RETURN_UINT) ureg_U2F(b, value, ureg_src_of_dst(value));
    else if (return_type == ZIRC_RETURN_SINT) ureg_I2F(b, value, ureg_src_of_dst(value));
}

// Undoes convert_fetched after averaging, so the output has the type the texture was declared
// with. Both must be given the same return_type.
void write_result(ureg_builder *b, ureg_dst_ref out, ureg_src_ref sum, uint32_t return_type) {
    if (return_type == ZIRC_RETURN_UINT) ureg_F2U(b, out, sum);
    else if (return_type == ZIRC_RETURN_SINT) ureg_F2I(b, out, sum);
    else ureg_MOV(b, out, sum);
}

// The sample count must not be zero. Four samples give 0.25.
float reciprocal(uint32_t samples) { return static_cast<float>(1.0 / static_cast<double>(samples)); }

}  // namespace

// Averages all samples of one texel. The loop runs while the program is built, not in the shader,
// so 4 samples emit four fetches and four additions.
void *util_shader_fs_resolve_msaa(pipe_context *pipe, uint32_t target, uint32_t samples, uint32_t return_type) {
    ureg_builder *b = ureg_builder_new_plain(ZIRC_PROCESSOR_FRAGMENT);
    if (!b) return nullptr;
    const ureg_src_ref sampler = declare_sampled_view(b, 0, target, return_type);
    const ureg_src_ref in = generic_input(b);
    const ureg_dst_ref out = ureg_declare_output_single(b, ZIRC_SEMANTIC_COLOR, 0);
    const ureg_dst_ref sum = ureg_declare_temporary(b);
    const ureg_dst_ref coord = ureg_declare_temporary(b);
    const ureg_dst_ref value = ureg_declare_temporary(b);
    // The first ADD reads this register, so it has to hold zero beforehand.
    ureg_MOV(b, sum, ureg_imm1f(b, 0.0f));
    ureg_F2U(b, coord, in);
    for (uint32_t i = 0; i < samples; ++i) {
        // Mask 0x8 is the w channel, where TXF takes the sample number. It must come after the F2U
        // above, which writes all four channels of coord.
        ureg_MOV(b, ureg_dst_masked(coord, 0x8), ureg_imm1u(b, i));
        ureg_TXF(b, value, target, ureg_src_of_dst(coord), sampler);
        convert_fetched(b, value, return_type);
        ureg_ADD(b, sum, ureg_src_of_dst(sum), ureg_src_of_dst(value));
    }
    // Turns the sum into the mean: samples of 1, 1, 0 and 0 add up to 2, and 2 * 0.25 = 0.5.
    ureg_MUL(b, sum, ureg_src_of_dst(sum), ureg_imm1f(b, reciprocal(samples)));
    write_result(b, out, ureg_src_of_dst(sum), return_type);
    return finish(b, pipe);
}

// Resolves a 2 by 2 block of texels, each averaged over its samples, then blends the four means by
// the fractional part of the coordinate. This gives bilinear filtering for a texture that can only
// be fetched texel by texel.
void *util_shader_fs_resolve_msaa_linear(pipe_context *pipe, uint32_t target, uint32_t samples,
                                         uint32_t return_type) {
    ureg_builder *b = ureg_builder_new_plain(ZIRC_PROCESSOR_FRAGMENT);
    if (!b) return nullptr;
    const ureg_src_ref sampler = declare_sampled_view(b, 0, target, return_type);
    const ureg_src_ref in = generic_input(b);
    const ureg_dst_ref out = ureg_declare_output_single(b, ZIRC_SEMANTIC_COLOR, 0);
    ureg_dst_ref sum[4], coord[4];
    for (auto &s : sum) s = ureg_declare_temporary(b);
    for (auto &c : coord) c = ureg_declare_temporary(b);
    const ureg_dst_ref value = ureg_declare_temporary(b);
    const ureg_dst_ref top = ureg_declare_temporary(b);
    const ureg_dst_ref bottom = ureg_declare_temporary(b);
    for (auto &s : sum) ureg_MOV(b, s, ureg_imm1f(b, 0.0f));
    ureg_F2U(b, coord[0], in);
    // Bit 0 of the array index is the step in x and bit 1 the step in y, so coord[3] is the
    // diagonal neighbour. The blends at the end depend on this order.
    ureg_UADD(b, coord[1], ureg_src_of_dst(coord[0]), ureg_imm2u(b, 1, 0));
    ureg_UADD(b, coord[2], ureg_src_of_dst(coord[0]), ureg_imm2u(b, 0, 1));
    ureg_UADD(b, coord[3], ureg_src_of_dst(coord[0]), ureg_imm2u(b, 1, 1));
    for (uint32_t i = 0; i < samples; ++i) {
        // One value register serves all fetches, so each result must be converted and added before
        // the next fetch overwrites it.
        for (uint32_t c = 0; c < 4; ++c) {
            ureg_MOV(b, ureg_dst_masked(coord[c], 0x8), ureg_imm1u(b, i));
            ureg_TXF(b, value, target, ureg_src_of_dst(coord[c]), sampler);
            convert_fetched(b, value, return_type);
            ureg_ADD(b, sum[c], ureg_src_of_dst(sum[c]), ureg_src_of_dst(value));
        }
    }
    for (auto &s : sum) ureg_MUL(b, s, ureg_src_of_dst(s), ureg_imm1f(b, reciprocal(samples)));
    // The fetches are done, so value is reused for the blend weights: an x of 10.25 fetched texels
    // 10 and 11 and gives a weight of 0.25.
    ureg_FRC(b, value, in);
    const ureg_src_ref v = ureg_src_of_dst(value);
    // LRP gives its second operand the weight and its third the remainder: at 0.25 the row is 0.25
    // * sum[1] + 0.75 * sum[0].
    ureg_LRP(b, top, ureg_src_scalar(v, 0), ureg_src_of_dst(sum[1]), ureg_src_of_dst(sum[0]));
    ureg_LRP(b, bottom, ureg_src_scalar(v, 0), ureg_src_of_dst(sum[3]), ureg_src_of_dst(sum[2]));
    // Overwrites the weights with the final colour, so both row blends have to come first. v still
    // refers to this register, which is how write_result picks up the blended colour.
    ureg_LRP(b, value, ureg_src_scalar(v, 1), ureg_src_of_dst(bottom), ureg_src_of_dst(top));
    write_result(b, out, v, return_type);
    return finish(b, pipe);
}
